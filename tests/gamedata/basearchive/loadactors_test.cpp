// The actor load driver: the KSCRIPT lumps of mod folders through ParseScripts and LoadActors, with
// the error counts that stop each phase and the warnings that add up across lumps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "dehsnapshot.h"
#include "gamedatatest.h"

using namespace GameDataTest;

namespace
{
	// Mod folders with one KSCRIPT lump each, mounted as the whole lump directory once the base
	// archive is compiled (so only the mods' lumps are compiled again).
	class ActorLoad : public ::testing::Test
	{
	protected:
		std::filesystem::path Root;

		// The load checks every actor class there is, and the other tests of this program leave
		// classes a load refuses on purpose (a state block's range errors): the suite loads over
		// a registry of its own, as after a restart, and leaves the next suite one without its mods.
		static void SetUpTestSuite() { KccTest::ShutDownScriptRegistry(); }
		static void TearDownTestSuite() { KccTest::ShutDownScriptRegistry(); }

		void SetUp() override
		{
			EnsureBaseArchive();
			// The other tests of this program build states by hand, flagged for no role; the load
			// checks every actor class there is, so those states become usable everywhere.
			for (PClassInfo *cls : PClassInfo::AllClasses)
			{
				const ActorInfo *info = cls->GetActorInfo();
				for (int i = 0; info != nullptr && i < info->NumOwnedStates; i++)
					info->OwnedStates[i].UseFlags = SUF_ACTOR | SUF_OVERLAY | SUF_WEAPON | SUF_ITEM;
			}
			Root = std::filesystem::temp_directory_path() /
			       ("tarvex_loadactors_" +
			        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
			        std::to_string(getpid()));
			std::filesystem::remove_all(Root);
			Sprites = DehSnapshot::TakeSprites();
		}
		void TearDown() override
		{
			std::filesystem::remove_all(Root);
			DehSnapshot::RestoreSprites(Sprites);
		}

		std::vector<FSpriteDef> Sprites;

		void Mount(const std::vector<std::string> &scripts)
		{
			TDynArray<FString> files;
			for (size_t i = 0; i < scripts.size(); i++)
			{
				std::filesystem::path mod = Root / ("mod" + std::to_string(i));
				std::filesystem::create_directories(mod);
				std::ofstream(mod / "KSCRIPT") << "version \"4.13\"\n" << scripts[i];
				files.Push(FString(mod.string().c_str()));
			}
			ASSERT_TRUE(fileSystem.Initialize(files));
		}

		// The full name of the KSCRIPT lump of the index-th mod, as the messages give it.
		std::string ModLump(int index)
		{
			int last = 0, lump = -1;
			for (int i = 0; i <= index; i++)
				lump = fileSystem.FindLump("KSCRIPT", &last);
			return fileSystem.GetLumpFullPath(lump).GetText();
		}
	};
} // namespace

// Warnings are not reset between lumps, so a later lump reports the running total.
TEST_F(ActorLoad, WarningCountsAddUpAcrossLumps)
{
	Mount({"struct LoadWarnA clearscope {}\nstruct LoadWarnB clearscope {}\n",
	       "struct LoadWarnC clearscope {}\n"});
	int lumps = 0;
	ScriptErrorCount = 0;
	ScriptWarningCount = 0;
	EXPECT_EQ(ErrorOf([&] { lumps = ParseScripts(); }), "");
	EXPECT_EQ(lumps, 2);
	EXPECT_NE(Printed.find("2 warnings while compiling " + ModLump(0) + "\n"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("3 warnings while compiling " + ModLump(1) + "\n"), std::string::npos) << Printed;
}

// A lump with errors stops the load after its own compile: no later lump is compiled.
TEST_F(ActorLoad, CompileErrorsStopTheLoadAtTheirLump)
{
	Mount({"struct LoadStopWarn clearscope {}\n"
	       "class LoadStopA : Actor { int a; property P: nosuch; property P: a; }\n",
	       "class LoadStopNever : Actor {}\n"});
	std::string error = ErrorOf([] { LoadActors(); });
	EXPECT_EQ(error, "2 errors, 1 warnings while compiling " + ModLump(0)) << Printed;
	EXPECT_EQ(PClassInfo::FindClass("LoadStopNever"), nullptr);
}

// Errors found while the queued bodies are built are the second phase's; the message names
// KScript when every one of them is in a KScript body.
TEST_F(ActorLoad, BuildErrorsStopTheLoadAfterTheBuild)
{
	Mount({"class LoadBuildA : Actor { void F() { int x = nosuchname; } }\n"});
	std::string error = ErrorOf([] { LoadActors(); });
	EXPECT_EQ(error, "1 errors while compiling KScript function bodies") << Printed;
}

// A placeholder class that nothing defines fails the checks after loading; one marked optional
// becomes a plain actor with a warning.
TEST_F(ActorLoad, UndefinedPlaceholdersAreCheckedAfterLoading)
{
	Mount({"class LoadCheckA : Actor {}\n"});
	PClassInfo *actor = GetActorBaseClass();
	PClassInfo *missing = actor->FindOrCreatePlaceholder(FName("LoadNeverDefined"));
	PClassInfo *optional = actor->FindOrCreatePlaceholder(FName("LoadMaybeDefined"));
	optional->bOptional = true;
	std::string error = ErrorOf([] { LoadActors(); });
	EXPECT_EQ(error, "1 errors during actor postprocessing") << Printed;
	EXPECT_NE(Printed.find("\034GClass LoadNeverDefined referenced but not defined\n"), std::string::npos)
	    << Printed;
	EXPECT_NE(Printed.find("\034IClass LoadMaybeDefined referenced but not defined\n"), std::string::npos)
	    << Printed;
	EXPECT_EQ(optional->ParentClass, actor);
	EXPECT_EQ(optional->Size, actor->Size);
	// Both leave the actor classes, so that later loads in this program do not meet them again.
	for (PClassInfo *cls : {missing, optional})
	{
		cls->ParentClass = PClassInfo::FindClass("Object");
		PClassInfo::LinkGeneration++;
		cls->Size = cls->ParentClass->Size;
	}

	// A clean load lists the actor classes.
	Mount({"class LoadCheckB : LoadCheckA {}\n"});
	EXPECT_EQ(ErrorOf([] { LoadActors(); }), "");
	EXPECT_NE(Printed.find("LoadActors: Load actor definitions.\n"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("script parsing took "), std::string::npos) << Printed;
	EXPECT_TRUE(PClassInfo::bVMOperational);
	bool listed = false;
	for (PClassInfo *cls : AllActorClasses)
		listed |= cls == PClassInfo::FindClass("LoadCheckB");
	EXPECT_TRUE(listed);
}
