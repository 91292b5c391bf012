// The actor flag tables and operations: look-up by plain and qualified names, script-declared
// flags, setting and testing on actors with the level totals in step, the retired flags and
// their replacement values, and the binary-angle native.
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <functional>
#include <new>
#include <utility>
#include <string>

#include "objtest_env.h"
#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/records/actorlinkservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	// Brings up the object model and sorts the flag lists before handing back AActor's class.
	// Tests that read FlagLists directly call it for that side effect alone and ignore the result.
	// Nearly every test goes through it, so both steps have to stand being repeated within one
	// process.
	PClassInfo *ActorClass()
	{
		ObjTest::EnsureObjectModel();
		SortActorFlagLists();
		return RUNTIME_CLASS(AActor);
	}

	// A fresh actor, released from the collector so that the test owns it.
	struct FTestActor
	{
		// Owned by this struct. Functions under test take `actor.Actor`, while the arrow operator
		// gives a test short access to the fields.
		AActor *Actor;
		FTestActor()
		{
			Actor = static_cast<AActor *>(ActorClass()->CreateNew());
			Actor->Release();
		}
		// Runs at the end of the test's scope, so anything the actor still points to, such as a
		// borrowed class or level, has to be put back or outlive it.
		~FTestActor() { delete Actor; }
		AActor *operator->() const { return Actor; }
	};

	// Gives the byte position of a flag word inside AActor, the same measure as `structoffset` and
	// the one GetActorFlagName takes. Expected values thus follow the class layout instead of
	// being written as numbers.
	int Offset(uint32_t AActor::*word)
	{
		AActor *probe = nullptr;
		return int(reinterpret_cast<const char *>(&(probe->*word)) - reinterpret_cast<const char *>(probe));
	}
} // namespace

TEST(ActorFlags, ListsHaveTheirSizesAndAreSortedByName)
{
	ActorClass();
	// The counts are exact, so adding or removing a table entry means changing them here. The 283
	// is used again in FlagNamesByBitAndWord, where it is the index for a bit with no name.
	EXPECT_EQ(FlagLists[0].NumDefs, 283);
	EXPECT_EQ(FlagLists[1].NumDefs, 30);
	EXPECT_EQ(FlagLists[2].NumDefs, 26);
	for (const FFlagList &list : FlagLists)
	{
		// Each name is compared with the one before it and must be strictly greater without regard
		// to case, so two entries that differ only in case fail as well as a misplaced one.
		for (int i = 1; i < list.NumDefs; i++)
			EXPECT_LT(strcasecmp(list.Defs[i - 1].name, list.Defs[i].name), 0) << list.Defs[i].name;
	}
}

TEST(ActorFlags, LookUpByName)
{
	PClassInfo *actor = ActorClass();
	const int flags = Offset(&AActor::flags);
	struct Case
	{
		const char *part1;
		// Null for a plain name; otherwise `part1` is the qualifier and this is the flag's name,
		// as in "actor" and "solid".
		const char *part2;
		bool strict;
		// Three kinds of value: zero or more is the byte offset of the word that holds the flag,
		// -1 is what the definition itself carries when the flag has no word of its own, and -2 is
		// this table's own mark for a null result. With -1, `bit` is a DEPF_ number or 0 and not a
		// mask.
		int offset; // -2: not found
		uint32_t bit;
	};
	// The first three rows find the same definition, which shows that case matters in neither the
	// qualifier nor the name, and that a strict look-up still accepts a built-in flag without a
	// prefix.
	const Case cases[] = {
	    {"SOLID", nullptr, false, flags, AF1_SOLID},
	    {"solid", nullptr, true, flags, AF1_SOLID},
	    {"actor", "solid", false, flags, AF1_SOLID},
	    {"COUNTSECRET", nullptr, false, Offset(&AActor::flags5), AF5_COUNTSECRET},
	    {"E4M6BOSS", nullptr, false, Offset(&AActor::flags8), AF8_E4M6BOSS},
	    {"ISPUFF", nullptr, false, Offset(&AActor::flags9), AF9_ISPUFF},
	    {"DONTBOUNCEONSKY", nullptr, false, Offset(&AActor::BounceFlags), ABF_DONTBOUNCEONSKY},
	    {"CASTSPRITESHADOW", nullptr, false, Offset(&AActor::renderflags), ARF1_CASTSPRITESHADOW},
	    {"STRETCHPIXELS", nullptr, false, Offset(&AActor::renderflags2), ARF2_STRETCHPIXELS},
	    // The main list shadows the ignored DECORATE USESPECIAL.
	    {"USESPECIAL", nullptr, false, Offset(&AActor::flags5), AF5_USESPECIAL},
	    // The old spelling of DONTHARMCLASS.
	    {"DONTHURTSPECIES", nullptr, false, Offset(&AActor::flags4), AF4_DONTHARMCLASS},
	    // Retired flags live in the DECORATE list, which a qualified name never reaches.
	    {"FIREDAMAGE", nullptr, false, -1, DEPF_FIREDAMAGE},
	    {"Actor", "FIREDAMAGE", false, -2, 0},
	    {"MISSILEMORE", nullptr, false, -1, DEPF_MISSILEMORE},
	    {"Actor", "MISSILEEVENMORE", false, -1, DEPF_MISSILEEVENMORE},
	    {"FASTER", nullptr, false, -1, 0},
	    // Run-time state bits are fields only.
	    {"FLY", nullptr, false, -2, 0},
	    {"Inventory", "SOLID", false, -2, 0},
	    {"NOSUCHFLAG", nullptr, false, -2, 0},
	    {"Actor", "NOSUCHFLAG", false, -2, 0},
	};
	for (const Case &c : cases)
	{
		const ActorFlagDef *def = LookupActorFlag(actor, c.part1, c.part2, c.strict);
		const std::string what = std::string(c.part1) + (c.part2 ? std::string(".") + c.part2 : "");
		// Handled apart because there is no definition to compare; the checks further down read
		// through `def`.
		if (c.offset == -2)
		{
			EXPECT_EQ(def, nullptr) << what;
			continue;
		}
		ASSERT_NE(def, nullptr) << what;
		EXPECT_EQ(def->structoffset, c.offset) << what;
		EXPECT_EQ(def->flagbit, c.bit) << what;
	}
	// NOSAVEGAME is the object flag word's bit; the effects byte is one byte wide.
	const ActorFlagDef *nosave = LookupActorFlag(actor, "NOSAVEGAME", nullptr);
	ASSERT_NE(nosave, nullptr);
	EXPECT_EQ(nosave->flagbit, uint32_t(OF_Transient));
	const ActorFlagDef *trail = LookupActorFlag(actor, "ROCKETTRAIL", nullptr);
	ASSERT_NE(trail, nullptr);
	EXPECT_EQ(trail->fieldsize, 1);
	// Classes outside the actor tree have no flags.
	EXPECT_EQ(LookupActorFlag(RUNTIME_CLASS(DObject), "SOLID", nullptr), nullptr);
}

TEST(ActorFlags, ScriptDeclaredFlagsComeFirstAndStrictSkipsUnprefixedOnes)
{
	PClassInfo *actor = ActorClass();
	PClassInfo *cls = actor->CreateDerivedClass(FName("IFlagsScriptFlags"), actor->Size);
	ASSERT_NE(cls, nullptr);
	PClassType *type = NewClassType(cls);
	PField *word = type->AddField(FName("ModFlags"), BuiltinSInt32);
	ASSERT_NE(word, nullptr);
	// Both GLOWING symbols name bit 3 of the same word, so both look-ups give the mask 1 << 3 = 8.
	// They differ in the last argument: the one made with true is the one a strict look-up passes
	// over.
	type->Symbols.AddSymbol(new PPropFlag(FName("@flagdef@GLOWING"), word, 3, true));
	type->Symbols.AddSymbol(new PPropFlag(FName("@flagdef@MOD.GLOWING"), word, 3, false));
	// Without a field the number is not turned into a mask: 14 comes back as 14, with offset -1
	// and the deprecated mark.
	type->Symbols.AddSymbol(new PPropFlag(FName("@flagdef@RETIRED"), nullptr, 14, false));

	const ActorFlagDef *plain = LookupActorFlag(cls, "GLOWING", nullptr);
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->flagbit, 8u);
	EXPECT_EQ(plain->structoffset, int(word->Offset));
	EXPECT_EQ(LookupActorFlag(cls, "GLOWING", nullptr, true), nullptr);
	const ActorFlagDef *qualified = LookupActorFlag(cls, "MOD", "GLOWING", true);
	ASSERT_NE(qualified, nullptr);
	EXPECT_EQ(qualified->flagbit, 8u);
	const ActorFlagDef *retired = LookupActorFlag(cls, "RETIRED", nullptr);
	ASSERT_NE(retired, nullptr);
	EXPECT_EQ(retired->structoffset, -1);
	EXPECT_EQ(retired->flagbit, 14u);
	EXPECT_EQ(retired->varflags, uint32_t(VARF_Deprecated));
	// The parent class does not see its child's flags, and built-in ones stay reachable.
	EXPECT_EQ(LookupActorFlag(actor, "GLOWING", nullptr), nullptr);
	EXPECT_NE(LookupActorFlag(cls, "SHOOTABLE", nullptr), nullptr);
}

// Goes the other way from LookupActorFlag: from a mask and a word's offset to a name. The offset
// is needed because the same mask can belong to different flags in different words.
TEST(ActorFlags, FlagNamesByBitAndWord)
{
	ActorClass();
	int index = -1;
	EXPECT_STREQ(GetActorFlagName(AF1_SOLID, Offset(&AActor::flags), &index), "SOLID");
	EXPECT_LT(index, 283);
	EXPECT_STREQ(FlagLists[0].Defs[index].name, "SOLID");
	// A flags2 bit asked for in the first word is nobody's there.
	EXPECT_STREQ(GetActorFlagName(AF2_DORMANT, Offset(&AActor::flags), &index), "(unknown)");
	// One past the last entry of the first list, whose valid indexes are 0 to 282, so this index
	// must not be used to read `Defs`.
	EXPECT_EQ(index, 283);
	EXPECT_STREQ(GetActorFlagName(AF2_DORMANT, Offset(&AActor::flags2)), "DORMANT");
}

// Flips each flag that has storage in the first and third lists, then flips it back. The starting
// value comes from the actor, so the test works whichever way the defaults have it.
TEST(ActorFlags, EveryStoredFlagSetsAndClearsOnlyItsOwnBit)
{
	FTestActor actor;
	for (int list : {0, 2})
	{
		for (int i = 0; i < FlagLists[list].NumDefs; i++)
		{
			const ActorFlagDef *def = &FlagLists[list].Defs[i];
			// A negative offset means no word in the actor, so there is no bit to read or write.
			if (def->structoffset < 0) continue;
			const auto *bytes = reinterpret_cast<const uint8_t *>(actor.Actor);
			const uint32_t before = TestActorFlagBit(actor.Actor, def);
			// A byte copy of the whole actor, taken before the first write. Once the flip has been
			// undone the actor must match it exactly, so neither call may leave a change behind in
			// another field.
			std::string image(reinterpret_cast<const char *>(bytes), sizeof(AActor));
			SetActorFlagBit(actor.Actor, def, before == 0);
			EXPECT_EQ(TestActorFlagBit(actor.Actor, def) != 0, before == 0) << def->name;
			SetActorFlagBit(actor.Actor, def, before != 0);
			EXPECT_EQ(TestActorFlagBit(actor.Actor, def), before) << def->name;
			EXPECT_EQ(image, std::string(reinterpret_cast<const char *>(bytes), sizeof(AActor))) << def->name;
		}
	}
	// On the class defaults as on an actor.
	PClassInfo *cls = ActorClass();
	if (cls->Defaults != nullptr)
	{
		auto defaults = reinterpret_cast<DObject *>(cls->Defaults);
		const ActorFlagDef *solid = LookupActorFlag(cls, "SOLID", nullptr);
		// The defaults belong to the class and outlast this test, so the old value is kept and
		// written back at the end.
		const uint32_t was = TestActorFlagBit(defaults, solid);
		SetActorFlagBit(defaults, solid, true);
		EXPECT_NE(TestActorFlagBit(defaults, solid), 0u);
		SetActorFlagBit(defaults, solid, was != 0);
	}
}

// MISSILEMORE stands for a factor of 0.5 and MISSILEEVENMORE for 0.125, multiplied into
// `missilechancemult`; both together give 0.0625. Clearing one takes out its share alone: from
// 0.0625, clearing MISSILEMORE leaves 0.125. These are powers of two, so exact comparison holds.
TEST(ActorFlags, MissileChanceFlagsShareOneFactor)
{
	FTestActor actor;
	struct Step
	{
		const char *flag;
		bool set;
		double factor;
		bool more, evenmore;
	};
	// Each step starts from the factor the previous one left, so the order matters. The flags are
	// set and cleared in both orders, and each round ends back at 1.0.
	const Step steps[] = {
	    {"MISSILEMORE", true, 0.5, true, false},       {"MISSILEEVENMORE", true, 0.0625, true, true},
	    {"MISSILEMORE", false, 0.125, false, true},    {"MISSILEEVENMORE", false, 1.0, false, false},
	    {"MISSILEEVENMORE", true, 0.125, false, true}, {"MISSILEMORE", true, 0.0625, true, true},
	    {"MISSILEEVENMORE", false, 0.5, true, false},  {"MISSILEMORE", false, 1.0, false, false},
	};
	// Neither flag is set at 1.0, the state the first step builds on.
	actor->missilechancemult = 1.0;
	for (const Step &s : steps)
	{
		EXPECT_TRUE(SetActorFlagByName(actor.Actor, s.flag, s.set));
		EXPECT_EQ(actor->missilechancemult, s.factor) << s.flag << " " << s.set;
		EXPECT_EQ(CheckActorFlagByName(actor.Actor, "MISSILEMORE"), int(s.more)) << s.flag << " " << s.set;
		EXPECT_EQ(CheckActorFlagByName(actor.Actor, "MISSILEEVENMORE"), int(s.evenmore))
		    << s.flag << " " << s.set;
	}
}

TEST(ActorFlags, RetiredFlagsSetTheValuesThatReplacedThem)
{
	FTestActor actor;
	struct Case
	{
		const char *flag;
		// What the actor must hold after the flag is set and after it is cleared. Clearing writes
		// the ordinary value, which need not be zero: gravity goes back to 1.0 and
		// MinMissileChance to 200.
		std::function<bool(AActor *)> isSet, isClear;
	};
	// Several rows use the same field, and each one leaves it cleared for the next. The mask
	// 0x10EF picks out the bits that make up a bounce style, so the bounce rows compare the style
	// as a whole and ignore other bounce bits.
	const Case cases[] = {
	    {"FIREDAMAGE", [](AActor *a) { return a->DamageType == NAME_Fire; },
	     [](AActor *a) { return a->DamageType == NAME_None; }},
	    {"ICEDAMAGE", [](AActor *a) { return a->DamageType == NAME_Ice; },
	     [](AActor *a) { return a->DamageType == NAME_None; }},
	    {"LOWGRAVITY", [](AActor *a) { return a->Gravity == 0.125; },
	     [](AActor *a) { return a->Gravity == 1.0; }},
	    {"QUARTERGRAVITY", [](AActor *a) { return a->Gravity == 0.25; },
	     [](AActor *a) { return a->Gravity == 1.0; }},
	    {"LONGMELEERANGE", [](AActor *a) { return a->meleethreshold == 196; },
	     [](AActor *a) { return a->meleethreshold == 0; }},
	    {"SHORTMISSILERANGE", [](AActor *a) { return a->maxtargetrange == 896; },
	     [](AActor *a) { return a->maxtargetrange == 0; }},
	    {"HIGHERMPROB", [](AActor *a) { return a->MinMissileChance == 160; },
	     [](AActor *a) { return a->MinMissileChance == 200; }},
	    {"HERETICBOUNCE", [](AActor *a) { return (a->BounceFlags & 0x10EF) == 0xC6; },
	     [](AActor *a) { return (a->BounceFlags & 0x10EF) == 0; }},
	    {"HEXENBOUNCE", [](AActor *a) { return (a->BounceFlags & 0x10EF) == 0x8F; },
	     [](AActor *a) { return (a->BounceFlags & 0x10EF) == 0; }},
	    {"DOOMBOUNCE", [](AActor *a) { return (a->BounceFlags & 0x10EF) == 0xAF; },
	     [](AActor *a) { return (a->BounceFlags & 0x10EF) == 0; }},
	};
	// Bounce bits outside the three styles survive a style change.
	actor->BounceFlags = ABF_DONTBOUNCEONSKY;
	for (const Case &c : cases)
	{
		EXPECT_TRUE(SetActorFlagByName(actor.Actor, c.flag, true)) << c.flag;
		EXPECT_TRUE(c.isSet(actor.Actor)) << c.flag;
		EXPECT_EQ(CheckActorFlagByName(actor.Actor, c.flag), 1) << c.flag;
		EXPECT_TRUE(SetActorFlagByName(actor.Actor, c.flag, false)) << c.flag;
		EXPECT_TRUE(c.isClear(actor.Actor)) << c.flag;
		EXPECT_EQ(CheckActorFlagByName(actor.Actor, c.flag), 0) << c.flag;
	}
	EXPECT_EQ(actor->BounceFlags, uint32_t(ABF_DONTBOUNCEONSKY));
	// Numbers without a meaning do nothing and read as clear.
	for (int number : {0, 16, -1})
	{
		HandleDeprecatedFlags(actor.Actor, true, number);
		EXPECT_FALSE(CheckDeprecatedFlags(actor.Actor, number)) << number;
	}
}

// FIRERESIST is kept as an entry in the class's damage factors and not as a bit in the actor, so
// setting it on one actor changes its class. The test uses a class of its own to keep AActor out
// of it.
TEST(ActorFlags, FireResistanceIsTheClassDamageFactorForFire)
{
	PClassInfo *actorclass = ActorClass();
	PClassInfo *cls = actorclass->CreateDerivedClass(FName("IFlagsFireResist"), actorclass->Size);
	ASSERT_NE(cls, nullptr);
	NewClassType(cls);
	ASSERT_TRUE(AddActorInfoField(cls));
	// The class's metadata block, as the actor loader would give it.
	alignas(ActorInfo) uint8_t meta[sizeof(ActorInfo)];
	// Built in place in a local buffer, so nothing destroys it automatically; the explicit
	// destructor call at the end of the test does.
	auto info = new (meta) ActorInfo;
	cls->Meta = meta;
	// An entry for another damage type comes first, to show that setting the flag adds a Fire
	// entry after it instead of overwriting it.
	info->DamageFactors.Push(std::pair<FName, double>(NAME_Ice, 2.0));

	FTestActor actor;
	actor->SetClass(cls);
	EXPECT_FALSE(CheckActorFlagByName(actor.Actor, "FIRERESIST"));
	EXPECT_TRUE(SetActorFlagByName(actor.Actor, "FIRERESIST", true));
	ASSERT_EQ(info->DamageFactors.Size(), 2u);
	EXPECT_EQ(info->DamageFactors[1].first, FName(NAME_Fire));
	EXPECT_EQ(info->DamageFactors[1].second, 0.5);
	EXPECT_TRUE(CheckActorFlagByName(actor.Actor, "FIRERESIST"));
	EXPECT_TRUE(SetActorFlagByName(actor.Actor, "FIRERESIST", false));
	// Clearing does not remove the entry. It stays in second place with its factor raised from 0.5
	// to 1.0, which reads as not resistant, just as a missing entry does.
	EXPECT_EQ(info->DamageFactors.Size(), 2u);
	EXPECT_EQ(info->DamageFactors[1].second, 1.0);
	EXPECT_FALSE(CheckActorFlagByName(actor.Actor, "FIRERESIST"));

	// The actor is deleted only when the scope ends, after the metadata has been destroyed by
	// hand. It goes back to its first class before that, so that it no longer refers to the class
	// whose metadata is going.
	actor->SetClass(actorclass);
	cls->Meta = nullptr;
	info->~ActorInfo();
}

// Follows one actor through flag changes that should move the level totals, starting from cleared
// flags so that nothing is counted beforehand.
TEST(ActorFlags, CountingFlagsKeepTheLevelTotalsInStep)
{
	FLevelLocals level;
	FTestActor actor;
	actor->Level = &level;
	// Health above zero is what makes COUNTKILL count; the corpse below differs in exactly this.
	actor->health = 100;
	actor->flags = 0;
	EXPECT_TRUE(SetActorFlagByName(actor.Actor, "COUNTKILL", true));
	EXPECT_EQ(level.total_monsters, 1);
	EXPECT_TRUE(SetActorFlagByName(actor.Actor, "FRIENDLY", true));
	// COUNTKILL is still set here, but a friendly monster is left out of the total. That is why
	// clearing FRIENDLY brings the count back to 1 without touching COUNTKILL again.
	EXPECT_EQ(level.total_monsters, 0);
	EXPECT_TRUE(SetActorFlagByName(actor.Actor, "FRIENDLY", false));
	EXPECT_EQ(level.total_monsters, 1);
	EXPECT_TRUE(SetActorFlagByName(actor.Actor, "COUNTITEM", true));
	// A dotted name is accepted in a single string and reaches the same flag as the plain one.
	EXPECT_TRUE(SetActorFlagByName(actor.Actor, "Actor.COUNTSECRET", true));
	EXPECT_EQ(level.total_items, 1);
	EXPECT_EQ(level.total_secrets, 1);

	// A corpse counts as no monster.
	FTestActor corpse;
	corpse->Level = &level;
	corpse->health = 0;
	corpse->flags = 0;
	EXPECT_TRUE(SetActorFlagByName(corpse.Actor, "COUNTKILL", true));
	// Still the 1 from the first actor.
	EXPECT_EQ(level.total_monsters, 1);
	actor->Level = nullptr;
	corpse->Level = nullptr;
}

// Changes to NOBLOCKMAP have to go through the link service, while SOLID is written straight into
// the word. A recording service tells the two apart.
TEST(ActorFlags, LinkFlagsChangeThroughThePlaySimulation)
{
	struct FRecorder : FNullActorLinkService
	{
		int Calls = 0;
		uint32_t Mask = 0;
		void ChangeLinkFlags(AActor *actor, uint32_t mask, bool set) override
		{
			Calls++;
			Mask = mask;
			// Passing the call on makes the change actually happen, so the final check on `flags`
			// can expect both bits.
			FNullActorLinkService::ChangeLinkFlags(actor, mask, set);
		}
	} recorder;
	ActorLinkService.Install(&recorder);
	FTestActor actor;
	actor->flags = 0;
	EXPECT_TRUE(SetActorFlagByName(actor.Actor, "NOBLOCKMAP", true));
	EXPECT_TRUE(SetActorFlagByName(actor.Actor, "SOLID", true));
	// The service is reached through a global and `recorder` is a local, so it is taken out before
	// the scope ends.
	ActorLinkService.Install(nullptr);
	// Two flags were set but only one call arrived, and its mask names NOBLOCKMAP alone.
	EXPECT_EQ(recorder.Calls, 1);
	EXPECT_EQ(recorder.Mask, uint32_t(AF1_NOBLOCKMAP));
	EXPECT_EQ(actor->flags, uint32_t(AF1_NOBLOCKMAP | AF1_SOLID));
}

TEST(ActorFlags, UnknownNamesAreReportedOnlyWhenAskedAndChangeNothing)
{
	FTestActor actor;
	actor->flags = 0;
	const int olddev = DeveloperLevel;
	// A global setting, put back once the messages have been checked.
	DeveloperLevel = 1;
	ObjTest::FCapture capture;
	// The last argument asks for a report. Without it an unknown name gives only the false or 0
	// result and prints nothing.
	EXPECT_FALSE(SetActorFlagByName(actor.Actor, "NOSUCHFLAG", true, false));
	EXPECT_EQ(CheckActorFlagByName(actor.Actor, "NOSUCHFLAG", false), 0);
	EXPECT_EQ(capture.Take(), "");
	EXPECT_FALSE(SetActorFlagByName(actor.Actor, "Actor.NOSUCHFLAG", true, true));
	// Setting and checking word their reports differently, and the name is printed as it was
	// given, qualifier included.
	EXPECT_EQ(capture.Take(), "ACS/DECORATE: 'Actor.NOSUCHFLAG' is not a flag in 'Actor'\n");
	EXPECT_EQ(CheckActorFlagByName(actor.Actor, "NOSUCHFLAG", true), 0);
	EXPECT_EQ(capture.Take(), "Unknown flag 'NOSUCHFLAG' in 'Actor'\n");
	DeveloperLevel = olddev;
	EXPECT_EQ(actor->flags, 0u);
	// A null actor is refused with false, even for a flag that exists.
	EXPECT_FALSE(SetActorFlagByName(nullptr, "SOLID", true));
}

// A full turn is 2^32 units, so 90 degrees is 2^30 = 1073741824, and -90 wraps round to three
// quarters of a turn, 3221225472. The value 36000090 is 100000 turns plus 90 degrees and must give
// the same result as 90.
TEST(ActorFlags, BinaryAngles)
{
	struct Case
	{
		double degrees;
		uint32_t bam;
	};
	const Case cases[] = {
	    {0.0, 0u},
	    {90.0, 1073741824u},
	    {-90.0, 3221225472u},
	    {180.0, 2147483648u},
	    {360.0, 0u},
	    {45.0, 536870912u},
	    {450.0, 1073741824u},
	    {-720.0, 0u},
	    // Far beyond one turn and beyond 32 bits: the low 32 bits of the rounded value.
	    {36000090.0, 1073741824u},
	    {-36000090.0, 3221225472u},
	};
	for (const Case &c : cases)
		EXPECT_EQ(BAM(c.degrees), c.bam) << c.degrees;
}

// Set by the native tables for the natives of actorflagops.cpp.
extern VMFunction *DObject_HandleDeprecatedFlags_VMPtr;
extern VMFunction *DObject_CheckDeprecatedFlags_VMPtr;

TEST(ActorFlags, DeprecatedFlagNativesAbortOnANullSelf)
{
	ActorClass();
	// Has to come before the case table, which copies the two function pointers as they stand at
	// that moment.
	InitGameNativeStructs();
	struct Case
	{
		VMFunction *func;
		int params;
	};
	for (const Case &c :
	     {Case{DObject_HandleDeprecatedFlags_VMPtr, 3}, Case{DObject_CheckDeprecatedFlags_VMPtr, 2}})
	{
		ASSERT_NE(c.func, nullptr);
		// Laid out for the three-parameter native: a null self, the value to set, then the flag
		// number. The two-parameter one has no value to set, so for it the number moves up into
		// the second slot.
		VMValue params[3] = {VMValue(static_cast<void *>(nullptr)), VMValue(1), VMValue(14)};
		if (c.params == 2) params[1] = VMValue(14);
		int result = 0;
		VMReturn ret(&result);
		EXPECT_THROW(VMCall(c.func, params, c.params, &ret, 1), CVMAbortException) << c.params;
	}
}
