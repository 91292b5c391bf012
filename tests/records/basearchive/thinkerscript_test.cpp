// Script classes deriving from the base archive's Thinker: their Tick and PostBeginPlay overrides
// run from the thinker loop, and the natives reach the engine's lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "framework/filesystem/filesystem.h"
#include "framework/compiler/kcccompiler.h"
#include "simulation/records/levellocals.h"
#include "objtest_env.h"
#include "scriptmod.h"
#include "testscope.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	TEST(ThinkerScript, ScriptOverridesRunFromTheThinkerLoop)
	{
		// The base archive and a mod folder with one thinker class, compiled as the start-up does.
		std::filesystem::path mod =
		    std::filesystem::temp_directory_path() / ("tarvex_thinkerscript_" + std::to_string(getpid()));
		std::filesystem::create_directories(mod);
		std::ofstream(mod / "KSCRIPT")
		    << "version \"4.13\"\n"
		       "class ScriptCounter : Thinker\n"
		       "{\n"
		       "\tint ticks, began;\n"
		       "\toverride void PostBeginPlay() { began = ticks + 1; Super.PostBeginPlay(); }\n"
		       "\toverride void Tick()\n"
		       "\t{\n"
		       "\t\tticks++;\n"
		       "\t\tif (ticks == 2) ChangeStatNum(STAT_STATIC);\n"
		       "\t\tSuper.Tick();\n"
		       "\t}\n"
		       "}\n";
		// Into a registry of its own, as a restart compiles: another suite of the program may have
		// compiled the archive already, and every class would be declared twice.
		if (RUNTIME_CLASS(DObject) != nullptr) StopTestRegistry();
		// And down again after it (the level below goes first), for the suites that follow.
		struct FRegistryDown
		{
			~FRegistryDown() { StopTestRegistry(); }
		} down;
		ScriptMod::CompileWithBaseArchive(mod);
		if (HasFatalFailure()) return;

		PClassInfo *cls = PClassInfo::FindClass("ScriptCounter");
		ASSERT_NE(cls, nullptr);
		ASSERT_TRUE(cls->IsDescendantOf(RUNTIME_CLASS(DThinker)));
		FLevelLocals level;
		DThinker *t = level.NewThinker(cls);
		auto field = [t](const char *name)
		{ return *static_cast<int *>(t->GetScriptVariable(FName(name), nullptr)); };

		level.Thinkers.RunThinkers(&level);
		EXPECT_EQ(field("began"), 1);
		EXPECT_EQ(field("ticks"), 1);
		EXPECT_TRUE(t->ObjectFlags & OF_Spawned);
		level.Thinkers.RunThinkers(&level);
		// The second tick moved it to a list that never ticks.
		EXPECT_EQ(field("ticks"), 2);
		EXPECT_EQ(level.Thinkers.FirstThinker(STAT_STATIC), t);
		level.Thinkers.RunThinkers(&level);
		EXPECT_EQ(field("ticks"), 2);
		EXPECT_EQ(ThinkStats.ThinkerCount, 0);

		level.Thinkers.Thinkers[STAT_STATIC].DestroyAll();
		std::filesystem::remove_all(mod);
	}
} // namespace
