// Script classes deriving from the base archive's Actor: they read and write the native fields
// under their script names and second names, their Tick runs from the thinker loop, the
// "GetMaxHealth" hook reaches the native side, and the VM reads a pointer to a destroyed actor
// as null; every member the actor's member table shows to scripts is declared by the base archive
// over that very member.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <fstream>

#include "simulation/records/actor.h"
#include "simulation/records/actormembers.h"
#include "framework/filesystem/filesystem.h"
#include "framework/compiler/kcccompiler.h"
#include "simulation/records/levellocals.h"
#include "objtest_env.h"
#include "enginestart.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	// The base archive and a mod folder with the classes below, compiled once as the start-up
	// does.
	class ActorScript : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Engine.CompileScripts(
			    "version \"4.13\"\n"
			    "class FieldUser : Actor\n"
			    "{\n"
			    "\tint ticks;\n"
			    "\tdouble seen;\n"
			    "\toverride void Tick()\n"
			    "\t{\n"
			    "\t\tticks++;\n"
			    "\t\tx += 1; vely = 2; momz = z + 3;\n"
			    "\t\tScale = (scalex * 2, 0.5);\n"
			    "\t\thealth -= 10; args[2] = 7; Species = 'Imp';\n"
			    "\t\tif (flags & 0x4) flags2 |= 0x10;\n"
			    "\t\tseen = pos.x + Vel.y;\n"
			    "\t\tSuper.Tick();\n"
			    "\t}\n"
			    "\tbool HasTarget() { return target != null; }\n"
			    "\tvoid GoLocal() { EnableNetworking(false); }\n"
			    "\toverride int GetMaxHealth(bool withupgrades) { return withupgrades ? 250 : 200; }\n"
			    "}\n");
		}
		static void TearDownTestSuite() { Engine.Stop(); }

		static inline testsupport::FEngineStart Engine;
	};

	TEST_F(ActorScript, ATickOverrideReadsAndWritesNativeFieldsFromTheThinkerLoop)
	{
		PClassInfo *cls = PClassInfo::FindClass("FieldUser");
		ASSERT_NE(cls, nullptr);
		ASSERT_TRUE(cls->IsDescendantOf(RUNTIME_CLASS(AActor)));
		FLevelLocals level;
		auto *a = static_cast<AActor *>(level.NewThinker(cls));
		a->pos = DVector3(10, 20, 30);
		a->Scale = DVector2(1.5, 1);
		a->health = 100;
		a->flags = AF1_SHOOTABLE;

		level.Thinkers.RunThinkers(&level);
		EXPECT_EQ(*static_cast<int *>(a->GetScriptVariable(FName("ticks"), nullptr)), 1);
		EXPECT_EQ(a->pos, DVector3(11, 20, 30));
		EXPECT_EQ(a->Vel, DVector3(0, 2, 33));
		EXPECT_EQ(a->Scale, DVector2(3, 0.5));
		EXPECT_EQ(a->health, 90);
		EXPECT_EQ(a->args[2], 7);
		EXPECT_EQ(a->Species, FName("Imp"));
		EXPECT_TRUE(a->flags2 & AF2_FLY);
		EXPECT_EQ(*static_cast<double *>(a->GetScriptVariable(FName("seen"), nullptr)), 13.0);
		// The script fields follow the native part.
		EXPECT_GE(cls->Fields.Size(), 1u);
		EXPECT_GT(cls->Size, RUNTIME_CLASS(AActor)->Size);

		level.Thinkers.RunThinkers(&level);
		EXPECT_EQ(*static_cast<int *>(a->GetScriptVariable(FName("ticks"), nullptr)), 2);
		EXPECT_EQ(a->pos.X, 12);
		a->Destroy();
	}

	TEST_F(ActorScript, TheGetMaxHealthHookOfAScriptClassAnswersTheNativeCall)
	{
		auto *a = static_cast<AActor *>(PClassInfo::FindClass("FieldUser")->CreateNew());
		EXPECT_EQ(a->GetMaxHealth(false), 200);
		EXPECT_EQ(a->GetMaxHealth(true), 250);
		a->Destroy();
		auto *plain = static_cast<AActor *>(PClassInfo::FindClass("Actor")->CreateNew());
		EXPECT_EQ(plain->GetMaxHealth(true), 100);
		plain->Destroy();
	}

	TEST_F(ActorScript, AScriptThatDisablesNetworkingOnAnActorIsAborted)
	{
		auto *a = static_cast<AActor *>(PClassInfo::FindClass("FieldUser")->CreateNew());
		a->EnableNetworking(true);
		VMFunction *goLocal = FindFunctionByQualifiedName("FieldUser.GoLocal");
		ASSERT_NE(goLocal, nullptr);
		VMValue params[1] = {VMValue(static_cast<const void *>(a))};
		ObjTest::FCapture capture;
		std::string message;
		try
		{
			VMCall(goLocal, params, 1, nullptr, 0);
			ADD_FAILURE() << "no abort";
		}
		catch (const CVMAbortException &e)
		{
			// The VM prints the message once on its way out of the script frames.
			message = e.what() + capture.Take();
		}
		EXPECT_NE(message.find("Cannot disable networking on Actors. Consider a Thinker instead."),
		          std::string::npos)
		    << message;
		EXPECT_TRUE(a->ObjectFlags & OF_Networked);
		a->Destroy();
	}

	TEST_F(ActorScript, AScriptReadOfADestroyedTargetIsNullAndClearsTheField)
	{
		PClassInfo *cls = PClassInfo::FindClass("FieldUser");
		auto *a = static_cast<AActor *>(cls->CreateNew());
		auto *b = static_cast<AActor *>(cls->CreateNew());
		VMFunction *hasTarget = FindFunctionByQualifiedName("FieldUser.HasTarget");
		ASSERT_NE(hasTarget, nullptr);
		auto call = [&]
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(a))};
			int result = -1;
			VMReturn ret(&result);
			VMCall(hasTarget, params, 1, &ret, 1);
			return result;
		};
		a->target = b;
		EXPECT_EQ(call(), 1);
		b->Destroy();
		EXPECT_EQ(call(), 0);
		EXPECT_EQ(a->target, nullptr);
		a->Destroy();
	}

	// The table's rows that scripts see, with where their members lie in the record.
	struct FScriptMember
	{
		const char *Name;
		size_t Offset;
		size_t Size;
	};
#define TEST_MEMBER_Script(member, scriptname)                                                               \
	{#scriptname, offsetof(AActor, member), sizeof(std::declval<AActor &>().member)},
#define TEST_MEMBER_Hidden(member, scriptname)
#define TEST_MEMBER(member, scriptname, visibility, key, save, property, access)                             \
	TEST_MEMBER_##visibility(member, scriptname)
#define TEST_GROUP(member1, member2, member3, key)
	_Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"");
	const FScriptMember ScriptMembers[] = {TX_ACTOR_MEMBERS(TEST_MEMBER, TEST_GROUP)};
	_Pragma("GCC diagnostic pop");

	TEST_F(ActorScript, EveryMemberTheTableShowsScriptsIsAFieldOfActorOverThatMember)
	{
		PClassInfo *actor = PClassInfo::FindClass("Actor");
		ASSERT_NE(actor, nullptr);
		ASSERT_NE(actor->VMType, nullptr);
		EXPECT_GT(std::size(ScriptMembers), 190u);
		for (const FScriptMember &member : ScriptMembers)
		{
			SCOPED_TRACE(member.Name);
			PSymbol *symbol = actor->VMType->Symbols.FindSymbol(FName(member.Name), false);
			ASSERT_NE(symbol, nullptr);
			ASSERT_TRUE(symbol->IsKindOf(RUNTIME_CLASS(PField)));
			auto *field = static_cast<PField *>(symbol);
			EXPECT_EQ(field->Offset, member.Offset);
			EXPECT_EQ(field->Type->Size, member.Size);
		}
	}
} // namespace
