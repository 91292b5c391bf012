// The "b" + flag fields of the actor class as scripts see them: single bits of the flag words
// to read and write, the retired missile-chance flags through their natives, and the link flags
// that scripts may read but not write.
#include <gtest/gtest.h>

#include "kcc_base_archive.h"
#include "kccbuildtest.h"
#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "framework/utility/engineerrors.h"

using namespace KccTest;

namespace
{
	// The static remembers the BaseArchiveInRegistry value of the last declaration, so each test
	// can call this first, in whatever order the tests run. A second call under the same value
	// returns before DeclareFlagFields; a changed value declares the fields anew.
	void DeclareFieldsOnce()
	{
		static int declaredIn = 0;
		// This comes before the comparison, which has to see the value as the compile leaves it.
		CompileBaseArchive();
		if (declaredIn == BaseArchiveInRegistry) return;
		declaredIn = BaseArchiveInRegistry;
		DeclareFlagFields();
	}

	// Returns null, with the failure already recorded, when the class is unknown, so callers stop
	// at an ASSERT_NE before they touch the actor. The caller deletes what it gets.
	AActor *NewActor(const char *cls)
	{
		PClassInfo *type = PClassInfo::FindClass(FName(cls));
		EXPECT_NE(type, nullptr) << cls;
		if (type == nullptr) return nullptr;
		auto actor = static_cast<AActor *>(type->CreateNew());
		actor->Release();
		return actor;
	}

	void CallWith(VMFunction *f, AActor *self, int value)
	{
		// The receiver goes first, as for a method call. A script bool travels as an int, so the
		// tests pass 1 and 0. The call names no return slots, which suits the void setters.
		VMValue params[2] = {VMValue(static_cast<void *>(self)), VMValue(value)};
		VMCall(f, params, 2, nullptr, 0);
	}
} // namespace

TEST(ActorFlagFields, EveryFlagWithStorageAndTheTwoRetiredOnesHaveAField)
{
	DeclareFieldsOnce();
	PClassType *type = RUNTIME_CLASS(AActor)->VMType;
	ASSERT_NE(type, nullptr);
	for (const char *name : {"bSOLID", "bNOSAVEGAME", "bROCKETTRAIL", "bDONTBOUNCEONSKY", "bFLY",
	                         "bRESPAWNINVUL", "bMISSILEMORE", "bMISSILEEVENMORE"})
	{
		PSymbol *sym = type->Symbols.FindSymbol(FName(name), false);
		EXPECT_TRUE(sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField))) << name;
	}
	// Retired flags replaced by properties, and ignored ones, get no field.
	for (const char *name : {"bFIREDAMAGE", "bFASTER", "bBLUETEAM", "bDONTHURTSPECIES"})
		EXPECT_EQ(type->Symbols.FindSymbol(FName(name), false), nullptr) << name;
	auto more = static_cast<PField *>(type->Symbols.FindSymbol(FName("bMISSILEMORE"), false));
	ASSERT_NE(more, nullptr);
	// The bit number comes to 78. No word of 64 bits or fewer has such a bit, so this number
	// cannot stand for a plain bit of a flag word.
	EXPECT_EQ(more->BitValue, 64 + 14);
	EXPECT_NE(more->Flags & VARF_Deprecated, 0u);
	EXPECT_EQ(more->DeprecationMessage, FString("Use missilechancemult property instead"));
}

TEST(ActorFlagFields, ScriptsReadAndWriteSingleBits)
{
	DeclareFieldsOnce();
	Unit u;
	// One getter or setter stands for each kind of access. Some name the field bare and others
	// through self, and both forms have to reach the same actor.
	ASSERT_EQ(CompileAndBuild(u, "version \"4.13\"\n"
	                             "class FlagFieldUser : Actor\n{\n"
	                             "\tbool IsSolid() { return bSOLID; }\n"
	                             "\tvoid SetSolid(bool on) { bSOLID = on; }\n"
	                             "\tbool HasTrail() { return self.bROCKETTRAIL; }\n"
	                             "\tvoid SetTrail(bool on) { self.bROCKETTRAIL = on; }\n"
	                             "\tbool IsMore() { return bMISSILEMORE; }\n"
	                             "\tvoid SetMore(bool on) { bMISSILEMORE = on; }\n"
	                             "\tvoid SetEvenMore(bool on) { bMISSILEEVENMORE = on; }\n"
	                             "\tbool IsBlockmapless() { return bNOBLOCKMAP; }\n"
	                             "}\n"),
	          0)
	    << Printed;
	AActor *actor = NewActor("FlagFieldUser");
	ASSERT_NE(actor, nullptr);
	// Each word starts with a bit that the setters under test must leave alone: AF1_SHOOTABLE
	// beside AF1_SOLID, and 0x40 in effects. The factor starts at 1.0 so that the products below
	// are easy to follow.
	actor->flags = AF1_SHOOTABLE;
	actor->effects = 0x40;
	actor->missilechancemult = 1.0;

	CallWith(Method(u, "FlagFieldUser", "SetSolid"), actor, 1);
	EXPECT_EQ(actor->flags, uint32_t(AF1_SHOOTABLE | AF1_SOLID));
	EXPECT_EQ(RunScript<int>(Method(u, "FlagFieldUser", "IsSolid"), actor), 1);
	// Clearing is checked on the whole word too: a store that wrote zero over all of flags would
	// lose AF1_SHOOTABLE here.
	CallWith(Method(u, "FlagFieldUser", "SetSolid"), actor, 0);
	EXPECT_EQ(actor->flags, uint32_t(AF1_SHOOTABLE));
	EXPECT_EQ(RunScript<int>(Method(u, "FlagFieldUser", "IsSolid"), actor), 0);

	// The one-byte effects word keeps its other bits.
	CallWith(Method(u, "FlagFieldUser", "SetTrail"), actor, 1);
	// 0x40 | 0x01 = 0x41; a store that did not merge with the old byte would leave 0x01.
	EXPECT_EQ(actor->effects, 0x41);
	EXPECT_EQ(RunScript<int>(Method(u, "FlagFieldUser", "HasTrail"), actor), 1);

	// The retired flags go through the factor they share.
	CallWith(Method(u, "FlagFieldUser", "SetMore"), actor, 1);
	// The factor goes 1.0 to 0.5 for the first flag, then 0.5 * 0.125 = 0.0625 for the second.
	// Clearing the first takes back only its own share, 0.0625 / 0.5 = 0.125. These are powers of
	// two, so comparing doubles for equality is exact.
	EXPECT_EQ(actor->missilechancemult, 0.5);
	EXPECT_EQ(RunScript<int>(Method(u, "FlagFieldUser", "IsMore"), actor), 1);
	CallWith(Method(u, "FlagFieldUser", "SetEvenMore"), actor, 1);
	EXPECT_EQ(actor->missilechancemult, 0.0625);
	CallWith(Method(u, "FlagFieldUser", "SetMore"), actor, 0);
	EXPECT_EQ(actor->missilechancemult, 0.125);
	EXPECT_EQ(RunScript<int>(Method(u, "FlagFieldUser", "IsMore"), actor), 0);

	// The bit is set from native code because a script write to this field does not compile;
	// reading it does.
	actor->flags |= AF1_NOBLOCKMAP;
	EXPECT_EQ(RunScript<int>(Method(u, "FlagFieldUser", "IsBlockmapless"), actor), 1);
	delete actor;
}

TEST(ActorFlagFields, LinkFlagsAreReadOnlyAndUnknownFlagsAreNoFields)
{
	DeclareFieldsOnce();
	// Each source holds a single mistake, so the expected message can come only from the access
	// being tested.
	ExpectReported("version \"4.13\"\nclass FlagFieldWriter : Actor { void F() { bNOBLOCKMAP = true; } }\n",
	               "Expression must be a modifiable value");
	ExpectReported("version \"4.13\"\nclass FlagFieldUnknown : Actor { bool F() { return bNOSUCHFLAG; } }\n",
	               "Unknown identifier 'bNOSUCHFLAG'");
}

TEST(ActorFlagFields, TheTwoUnnamedRetiredFlagsSetScriptVariablesOfTheirClass)
{
	DeclareFieldsOnce();
	Unit u;
	// The class declares both variables itself, since the handlers look them up by name on the
	// actor they are given. Actor has no InterHubAmount, which the end of this test relies on.
	ASSERT_EQ(
	    CompileAndBuild(u, "version \"4.13\"\n"
	                       "class FlagFieldItem : Actor { class<Actor> PickupFlash; int InterHubAmount; }\n"),
	    0)
	    << Printed;
	AActor *item = NewActor("FlagFieldItem");
	ASSERT_NE(item, nullptr);
	HandleDeprecatedFlags(item, true, DEPF_PICKUPFLASH);
	// GetScriptVariable gives the address of the variable, not its value, hence the cast to a
	// pointer to a class pointer and the read through it.
	PClassInfo *flash = *static_cast<PClassInfo **>(item->GetScriptVariable(FName("PickupFlash"), nullptr));
	ASSERT_NE(flash, nullptr);
	EXPECT_EQ(flash->TypeName, FName("PickupFlash"));
	EXPECT_TRUE(CheckDeprecatedFlags(item, DEPF_PICKUPFLASH));
	HandleDeprecatedFlags(item, false, DEPF_PICKUPFLASH);
	EXPECT_FALSE(CheckDeprecatedFlags(item, DEPF_PICKUPFLASH));

	HandleDeprecatedFlags(item, true, DEPF_INTERHUBSTRIP);
	EXPECT_EQ(*static_cast<int32_t *>(item->GetScriptVariable(FName("InterHubAmount"), nullptr)), 0);
	EXPECT_TRUE(CheckDeprecatedFlags(item, DEPF_INTERHUBSTRIP));
	HandleDeprecatedFlags(item, false, DEPF_INTERHUBSTRIP);
	// The flag and the amount run opposite ways: setting the flag stores 0 and clearing it stores
	// 1.
	EXPECT_EQ(*static_cast<int32_t *>(item->GetScriptVariable(FName("InterHubAmount"), nullptr)), 1);
	delete item;

	// A class without the variable is told so, as any missing script variable is.
	AActor *plain = NewActor("Actor");
	ASSERT_NE(plain, nullptr);
	try
	{
		// The call has to leave by the exception; ADD_FAILURE is reached only if it returns. The
		// message names the actor's class and ends in a newline, which the comparison includes.
		HandleDeprecatedFlags(plain, true, DEPF_INTERHUBSTRIP);
		ADD_FAILURE();
	}
	catch (const CRecoverableError &err)
	{
		EXPECT_STREQ(err.what(), "Variable InterHubAmount not found in Actor\n");
	}
	delete plain;
}
