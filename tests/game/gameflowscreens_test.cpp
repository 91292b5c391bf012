// The game flow's calls into the subsystems after it: the screens and cutscenes between levels
// (seen in the real runner's queue of jobs, over the base archive's scripts and a few cutscene
// functions of the test's own), the text screen an exit chooses, the hub snapshots, the demo
// recorder and player at the ticker's command step, the joystick and the inventory requests of
// the command builder.
#include <gtest/gtest.h>

#include "testscope.h"
#include "skipunlessci.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "maptest_helpers.h"
#include "simulation/records/actor.h"
#include "framework/console/buttons.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/cvarhooks.h"
#include "game/demo.h"
#include "fakejoystick.h"
#include "game/framedisplay.h"
#include "musicrequests.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/engineerrors.h"
#include "game/gameflow.h"
#include "gameflowreset.h"
#include "game/gameflowservices.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "game/mainloop.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "game/netcommands.h"
#include "objtest_env.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "game/ticcmdbuilder.h"
#include "simulation/gamedata/teaminfo.h"
#include "game/ticrunner.h"
#include "framework/drawing2d/screenjobrunner.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "modscripts.h"
#include "presentation/menus/intermissioncontroller.h"
#include "presentation/menus/intermissiondefs.h"
#include "presentation/menus/screenjobs.h"
#include "presentation/menus/statusscreen.h"
#include "game/userinfo.h"
#include "framework/scriptruntime/objects/types.h"

// The test's scripts, or a skip where the process has others.
#define REQUIRE_FLOW_SCRIPTS(which)                                                                          \
	do                                                                                                       \
	{                                                                                                        \
		const std::string why = CompileFlowScripts(which);                                                   \
		if (why == OtherScriptsCompiled) GTEST_SKIP() << why;                                                \
		ASSERT_EQ(why, "");                                                                                  \
	} while (0)

namespace
{
	// Cutscene functions of both forms, each adding a job tagged with its cutscene's name, and
	// functions of the wrong forms.
	const char *const FlowScript = R"(version "4.13"
class FlowTagJob : ScreenJob
{
	String Tag;
	static FlowTagJob Make(String tag)
	{
		let job = new("FlowTagJob");
		job.Tag = tag;
		return job;
	}
}

class FlowCuts ui
{
	static void M1Out(ScreenJobRunner runner) { runner.Append(FlowTagJob.Make("M1OUT")); }
	static void M2In(ScreenJobRunner runner, LevelInfo map) { runner.Append(FlowTagJob.Make("M2IN")); }
	static void C1Out(ScreenJobRunner runner, LevelInfo map) { runner.Append(FlowTagJob.Make("C1OUT")); }
	static void C1In(ScreenJobRunner runner) { runner.Append(FlowTagJob.Make("C1IN")); }
	static void C2In(ScreenJobRunner runner) { runner.Append(FlowTagJob.Make("C2IN")); }
	static void Intro(ScreenJobRunner runner) { runner.Append(FlowTagJob.Make("INTRO")); }
	static void Empty(ScreenJobRunner runner) {}
	static void ThreeArgs(ScreenJobRunner runner, int a, int b) {}
	static void WrongTypes(ScreenJobRunner runner, int a) {}
}
)";

	// The base archive's scripts with the test's, compiled once a process; WithoutBuilder takes a
	// base archive whose screen jobs lack the script that places a level's screens in the sequence.
	// Classes, once compiled, stay for the process: a test asking for the other build is skipped
	// (each runs in a process of its own under ctest).
	enum class EFlowScripts
	{
		None,
		Full,
		WithoutBuilder,
	};
	EFlowScripts CompiledScripts = EFlowScripts::None;
	const char *const OtherScriptsCompiled = "this process compiled other scripts before";

	bool RunnerScriptsCompiled()
	{
		return PClassInfo::FindFunction(FName("ScreenJobRunner"), FName("Init")) != nullptr;
	}

	// A copy of the base archive whose screen jobs lack the script that places a level's screens,
	// in `folder`; false when the archive's screen jobs have no such script.
	bool CopyBaseArchiveWithoutBuilder(const std::filesystem::path &folder)
	{
		const std::filesystem::path base = std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex";
		std::filesystem::remove_all(folder);
		std::filesystem::create_directories(folder.parent_path());
		std::filesystem::copy(base, folder, std::filesystem::copy_options::recursive);
		const std::filesystem::path screenjobs = folder / "kscript" / "screenjobs.txt";
		std::ifstream in(screenjobs);
		std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		in.close();
		const size_t builder = text.find("class DoomCutscenes");
		if (builder == std::string::npos) return false;
		std::ofstream(screenjobs, std::ios::trunc) << text.substr(0, builder);
		return true;
	}

	// Empty when the scripts asked for are there; else why not.
	std::string CompileFlowScripts(EFlowScripts which)
	{
		if (CompiledScripts == which) return "";
		if (CompiledScripts != EFlowScripts::None || RunnerScriptsCompiled()) return OtherScriptsCompiled;
		CompiledScripts = which;
		std::string failure;
		if (which == EFlowScripts::WithoutBuilder)
		{
			const std::filesystem::path copy = std::filesystem::temp_directory_path() /
			                                   ("tarvex-flow-base-" + std::to_string(getpid())) / "tarvex";
			if (CopyBaseArchiveWithoutBuilder(copy))
				failure = modscripts::CompileWithMod("tarvex_flow_screens", FlowScript, copy);
			else
				failure = "the base archive's screen jobs have no DoomCutscenes";
			std::filesystem::remove_all(copy.parent_path());
		}
		else
			failure = modscripts::CompileWithMod("tarvex_flow_screens", FlowScript);
		if (!failure.empty()) return failure + "\n" + KccTest::Printed;
		ScreenJob_Init();
		return "";
	}

	// A script field of a job, null when its class has none of that name.
	template <class T> T *FieldOf(DObject *job, const char *name)
	{
		PSymbol *sym = job->GetClass()->FindSymbol(FName(name), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		return reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(job) + static_cast<PField *>(sym)->Offset);
	}

	// What the runner holds, the playing job first: a test job by its tag, any other by its class.
	std::vector<std::string> QueuedJobs()
	{
		std::vector<std::string> queued;
		for (DObject *job : ScreenJob_WaitingJobs())
		{
			const FString *tag = FieldOf<FString>(job, "Tag");
			queued.push_back(tag != nullptr ? tag->GetText() : job->GetClass()->TypeName.GetChars());
		}
		return queued;
	}

	// Ends a job as its own script would.
	void FinishJob(DObject *job)
	{
		int32_t *state = FieldOf<int32_t>(job, "jobstate");
		ASSERT_NE(state, nullptr);
		*state = 2;
	}

	// The text of a text screen's controller.
	std::string ControllerText(DIntermissionController *controller)
	{
		if (controller == nullptr || controller->mDesc == nullptr) return "";
		for (FIntermissionAction *action : controller->mDesc->mActions)
			if (auto *text = dynamic_cast<FIntermissionActionTextscreen *>(action))
				return text->mText.GetText();
		return "";
	}

	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	std::vector<uint8_t> OutgoingOfThisTic()
	{
		int length = 0;
		const uint8_t *bytes = Net_OutgoingBytes(localtic / (dupfactor > 0 ? dupfactor : 1), &length);
		return std::vector<uint8_t>(bytes, bytes + length);
	}

	class GameFlowScreens : public ::testing::Test
	{
	protected:
		PrintStringFunc OldPrint = nullptr;

		void SetUp() override
		{
			ObjTest::EnsureObjectModel();
			World_InstallService();
			maptest::EnsureCVars();
			ButtonTable.Initialize(GameButtonNames, 32);
			ClearMapInfo();
			G_ResetForNewGame();
			G_PrimaryLevel()->FreeLevel(true);
			ResetGameFlowState();
			C_SetCVarFromString("deathmatch", "0");
			Printed.clear();
			OldPrint = SetPrintStringHook(Capture);
			dupfactor = 1;
			Net_ResetOutgoing();
			Net_NewOutTic();
		}

		void TearDown() override
		{
			SetPrintStringHook(OldPrint);
			G_DropScreenJobs();
			testsupport::FFakeJoystick::RemoveAll();
			demorecording = demoplayback = false;
			multiplayer = false;
			ButtonTable.ResetButtonStates();
			G_ClearPendingInput();
			G_ResetForNewGame();
			G_PrimaryLevel()->FreeLevel(true);
			ClearMapInfo();
			C_SetCVarFromString("deathmatch", "0");
		}

		void Mount(const char *wad)
		{
			const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
			TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
			maptest::Mount({path});
		}

		void StartGame(const char *map)
		{
			G_DeferedInitNew(map);
			G_RunTic();
			G_RunTic();
		}

		// Runs the tic that carries out an exit and, where the runner's scripts are compiled (by
		// an earlier test of the process) and the exit plays screens, ends them as their viewer
		// would, so the next map is entered either way.
		static void EnterNextMap()
		{
			G_RunTic();
			if (ScreenJob_Runner() == nullptr) return;
			G_FinishScreenJob();
			G_RunTic();
		}

		static ClusterInfo &AddCluster(int number, uint32_t flags = 0)
		{
			ClusterInfo &cluster = ClusterInfos[ClusterInfos.Push(ClusterInfo())];
			cluster.clusternum = number;
			cluster.flags = flags;
			return cluster;
		}

		static LevelInfo &AddMap(const char *name, int cluster, const char *next)
		{
			LevelInfo &info = AddLevelInfo(name);
			info.cluster = cluster;
			info.NextMap = next;
			return info;
		}

		// The transition from MAP01 to MAP02 with `statusscreen`: how often its completion ran and
		// with what the last time.
		static std::pair<int, bool> TransitionFromMap01ToMap02(DStatusScreen *statusscreen = nullptr)
		{
			std::pair<int, bool> done{0, true};
			G_BuildMapTransition(FindLevelInfo("MAP01", false), FindLevelInfo("MAP02", false), nullptr,
			                     statusscreen,
			                     [&](bool shown)
			                     {
				                     done.first++;
				                     done.second = shown;
			                     });
			return done;
		}

		static AActor *NewActor()
		{
			auto *a = static_cast<AActor *>(G_PrimaryLevel()->NewThinker(RUNTIME_CLASS(AActor), STAT_PLAYER));
			a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			return a;
		}
	};
} // namespace

// ---- the sequence between two levels ----

// The runner over a base archive without its script (none is compiled here; the test comes first,
// before the others compile theirs): the outro, the level's screens and the intro leave nothing
// to play, the transition ends at once with the screens it was handed destroyed, and the missing
// class is said once a run.
TEST_F(GameFlowScreens, WithoutTheRunnersScriptTheRealRunnerEndsATransitionAtOnceAndSaysSo)
{
	// The engine says it once a process: any test run before this one in the process may have
	// made a transition and said it already (ctest runs each test alone).
	if (RunnerScriptsCompiled() || TestRegistryStops > 0) GTEST_SKIP() << OtherScriptsCompiled;
	const testing::UnitTest &run = *testing::UnitTest::GetInstance();
	for (int i = 0; i < run.total_test_suite_count(); i++)
		for (int j = 0; j < run.GetTestSuite(i)->total_test_count(); j++)
		{
			const testing::TestInfo *test = run.GetTestSuite(i)->GetTestInfo(j);
			if (test != run.current_test_info() && test->result()->start_timestamp() != 0)
				GTEST_SKIP() << "other tests ran before in this process";
		}
	AddMap("MAP01", 1, "MAP02").Outro.video = "OUTRO";
	AddMap("MAP02", 2, "MAP03").Intro.function = "Cuts.Intro";
	const char *const told = "The base archive defines no ScreenJobRunner.Init";
	for (int pass = 0; pass < 2; pass++)
	{
		SCOPED_TRACE(pass);
		auto *stats = new DStatusScreen;
		EXPECT_EQ(TransitionFromMap01ToMap02(stats), (std::pair<int, bool>{1, false}));
		EXPECT_EQ(gameaction, GameAction_None);
		EXPECT_TRUE(stats->IsDestroyed()) << "the handed screen is destroyed";
	}
	const size_t first = Printed.find(told);
	EXPECT_NE(first, std::string::npos) << Printed;
	EXPECT_EQ(Printed.find(told, first + 1), std::string::npos) << "said once: " << Printed;
}

TEST_F(GameFlowScreens, ClusterCutscenesPlayOnlyWhenTheClusterChanges)
{
	REQUIRE_FLOW_SCRIPTS(EFlowScripts::Full);
	ClusterInfo &one = AddCluster(1);
	one.Outro.function = "FlowCuts.C1Out";
	one.Intro.function = "FlowCuts.C1In";
	ClusterInfo &two = AddCluster(2);
	two.Intro.function = "FlowCuts.C2In";
	AddMap("MAP01", 1, "MAP02").Outro.function = "FlowCuts.M1Out";
	AddMap("MAP02", 1, "MAP03").Intro.function = "FlowCuts.M2In";
	AddMap("MAP03", 2, "MAP04");

	struct Case
	{
		const char *from, *to;
		std::vector<std::string> played;
	};
	const Case cases[] = {
	    // Inside one cluster only the levels' own cutscenes play around the screens.
	    {"MAP01", "MAP02", {"M1OUT", "M2IN"}},
	    // Into another cluster the cluster's intro stands in for the level's missing one.
	    {"MAP01", "MAP03", {"M1OUT", "C2IN"}},
	    {"MAP02", "MAP03", {"C1OUT", "C2IN"}},
	    // The end of the game: only the way out.
	    {"MAP02", nullptr, {"C1OUT"}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::string(c.from) + " to " + (c.to != nullptr ? c.to : "the end"));
		int completions = 0;
		gameaction = GameAction_None;
		G_BuildMapTransition(FindLevelInfo(c.from, false),
		                     c.to != nullptr ? FindLevelInfo(c.to, false) : nullptr, nullptr, nullptr,
		                     [&](bool) { completions++; });
		EXPECT_EQ(QueuedJobs(), c.played);
		EXPECT_EQ(gameaction, GameAction_StartCutscene);
		EXPECT_EQ(completions, 0);
		G_FinishScreenJob();
		EXPECT_EQ(completions, 1);
		EXPECT_EQ(ScreenJob_Runner(), nullptr);
		// A second end (a late net command) finds nothing left to run.
		G_FinishScreenJob();
		EXPECT_EQ(completions, 1);
	}

	// Back inside the cluster, where neither level has a cutscene, the cluster's own are not
	// played: there is nothing to show.
	int completions = 0;
	G_BuildMapTransition(FindLevelInfo("MAP02", false), FindLevelInfo("MAP01", false), nullptr, nullptr,
	                     [&](bool) { completions++; });
	EXPECT_EQ(ScreenJob_Runner(), nullptr);
	EXPECT_EQ(completions, 1);

	// An outro defined as "none" silences the cluster's as well.
	FindLevelInfo("MAP02", false)->Outro.function = "None";
	G_BuildMapTransition(FindLevelInfo("MAP02", false), FindLevelInfo("MAP03", false), nullptr, nullptr,
	                     nullptr);
	EXPECT_EQ(QueuedJobs(), std::vector<std::string>{"C2IN"});
	G_FinishScreenJob();
}

TEST_F(GameFlowScreens, ATransitionWithNothingToShowCompletesAtOnce)
{
	REQUIRE_FLOW_SCRIPTS(EFlowScripts::Full);
	AddMap("MAP01", 1, "MAP02").Outro.function = "FlowCuts.Empty";
	AddMap("MAP02", 1, "MAP03");
	EXPECT_EQ(TransitionFromMap01ToMap02(), (std::pair<int, bool>{1, false}));
	EXPECT_EQ(ScreenJob_Runner(), nullptr) << "the empty runner is dropped";
	EXPECT_EQ(gameaction, GameAction_None);
}

// The type a cutscene builder must take second is one pointer type to the struct "MapRecord",
// the same one each time it is looked up.
TEST_F(GameFlowScreens, TheMapRecordTypeIsAPointerToTheMapRecordStruct)
{
	G_InitMapRecordType();
	ASSERT_NE(MapRecordPointerType, nullptr);
	PType *first = MapRecordPointerType;
	G_InitMapRecordType();
	EXPECT_EQ(MapRecordPointerType, first);
	EXPECT_EQ(MapRecordPointerType, NewPointer(NewStruct(FName("MapRecord"), nullptr, true)));
	EXPECT_STREQ(static_cast<PPointer *>(MapRecordPointerType)->PointedType->DescriptiveName(),
	             "NativeStruct<MapRecord>");
}

TEST_F(GameFlowScreens, BrokenCutsceneFunctionsAreRecoverableErrors)
{
	REQUIRE_FLOW_SCRIPTS(EFlowScripts::Full);
	AddMap("MAP01", 1, "MAP02");
	const struct
	{
		const char *outro;
		const char *message;
	} cases[] = {
	    {"FlowCuts.ThreeArgs",
	     "Bad map-cutscene function FlowCuts.ThreeArgs. Must receive precisely two arguments."},
	    {"FlowCuts.WrongTypes",
	     "Bad cutscene function FlowCuts.WrongTypes. Must receive ScreenJobRunner and LevelInfo reference."},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.outro);
		FindLevelInfo("MAP01", false)->Outro.function = c.outro;
		try
		{
			G_BuildMapTransition(FindLevelInfo("MAP01", false), nullptr, nullptr, nullptr, nullptr);
			ADD_FAILURE() << "no error for " << c.message;
		}
		catch (const CRecoverableError &error)
		{
			EXPECT_STREQ(error.what(), c.message);
		}
	}
}

// A base archive whose screen jobs lack the script that places a level's screens in the sequence:
// the transition stops with an error, and the screens it was handed go.
TEST_F(GameFlowScreens, AMissingBuilderOfTheLevelsScreensIsARecoverableError)
{
	REQUIRE_FLOW_SCRIPTS(EFlowScripts::WithoutBuilder);
	AddMap("MAP01", 1, "MAP02");
	auto *stats = new DStatusScreen;
	try
	{
		G_BuildMapTransition(FindLevelInfo("MAP01", false), nullptr, nullptr, stats, nullptr);
		ADD_FAILURE() << "no error";
	}
	catch (const CRecoverableError &error)
	{
		EXPECT_STREQ(error.what(), "Script function 'DoomCutscenes.BuildMapTransition' not found");
	}
	EXPECT_TRUE(stats->IsDestroyed());
}

TEST_F(GameFlowScreens, AnExitPlaysItsScreensInTheCutsceneStateAndTheirEndEntersTheNextMap)
{
	REQUIRE_FLOW_SCRIPTS(EFlowScripts::Full);
	Mount("freedoom2.wad");
	AddCluster(1).ExitText = "Leaving the base.";
	AddCluster(2).EnterText = "The city awaits.";
	AddMap("MAP01", 1, "MAP02");
	AddMap("MAP02", 2, "MAP03");
	StartGame("MAP01");
	FLevelLocals *level = G_PrimaryLevel();
	G_ExitLevel(level, 0, false);
	G_RunTic();
	// The statistics, then the next cluster's enter text, placed by the runner's script.
	EXPECT_EQ(QueuedJobs(), (std::vector<std::string>{"StatusScreenJob", "IntermissionScreenJob"}));
	EXPECT_NE(ScreenJob_CurrentStatusScreen(), nullptr);
	EXPECT_EQ(gamestate, GameState_Cutscene);
	EXPECT_STREQ(level->MapName.GetText(), "MAP01");

	// The screens play on, and no end goes out while they do.
	for (int tic = 0; tic < 3; tic++)
	{
		G_RunTic();
		EXPECT_TRUE(OutgoingOfThisTic().empty()) << tic;
	}
	TDynArray<DObject *> jobs = ScreenJob_WaitingJobs();
	ASSERT_EQ(jobs.Size(), 2u);
	FinishJob(jobs[0]);
	G_RunTic();
	EXPECT_STREQ(ControllerText(ScreenJob_CurrentController()).c_str(), "The city awaits.");
	EXPECT_TRUE(OutgoingOfThisTic().empty());

	// The sequence's end goes out as a net command, written in the tic the runner reports it, and
	// only once while the command is on its way.
	FinishJob(jobs[1]);
	G_RunTic();
	EXPECT_EQ(OutgoingOfThisTic(), std::vector<uint8_t>{NetEndScreenJob});
	for (int tic = 0; tic < 3; tic++)
		G_RunTic();
	const std::vector<uint8_t> sent = OutgoingOfThisTic();
	ASSERT_EQ(sent, std::vector<uint8_t>{NetEndScreenJob});
	const uint8_t *cursor = sent.data() + 1;
	Net_ExecuteCommand(NetEndScreenJob, &cursor, sent.data() + sent.size(), 0);
	EXPECT_EQ(gameaction, GameAction_WorldDone);
	G_RunTic();
	EXPECT_STREQ(level->MapName.GetText(), "MAP02");
	EXPECT_EQ(gamestate, GameState_Level);
}

TEST_F(GameFlowScreens, AnErrorDropsARunningSequenceWithItsCompletion)
{
	REQUIRE_FLOW_SCRIPTS(EFlowScripts::Full);
	AddMap("MAP01", 1, "MAP02").Outro.function = "FlowCuts.M1Out";
	int completions = 0;
	G_BuildMapTransition(FindLevelInfo("MAP01", false), nullptr, nullptr, nullptr,
	                     [&](bool) { completions++; });
	ASSERT_EQ(gameaction, GameAction_StartCutscene);
	ASSERT_NE(ScreenJob_Runner(), nullptr);
	D_ErrorCleanup();
	EXPECT_EQ(ScreenJob_Runner(), nullptr);
	// The end command of the sequence, still on its way, finds nothing to carry on.
	G_FinishScreenJob();
	EXPECT_EQ(completions, 0);
	EXPECT_EQ(gameaction, GameAction_FullConsole);
}

TEST_F(GameFlowScreens, AnEpisodesIntroHoldsTheNewGameUntilItEnds)
{
	REQUIRE_FLOW_SCRIPTS(EFlowScripts::Full);
	EpisodeInfo &episode = EpisodeInfos[EpisodeInfos.Push(EpisodeInfo())];
	episode.MapName = "MAP01";
	FNewGameStartup startup;
	// An intro with nothing to show asks for the new game at once.
	episode.Intro.function = "FlowCuts.Empty";
	G_DeferedInitNew(&startup);
	EXPECT_EQ(gameaction, GameAction_NewGameNextTic);
	EXPECT_EQ(ScreenJob_Runner(), nullptr);

	episode.Intro.function = "FlowCuts.Intro";
	gameaction = GameAction_None;
	G_DeferedInitNew(&startup);
	EXPECT_EQ(QueuedJobs(), std::vector<std::string>{"INTRO"});
	EXPECT_EQ(gameaction, GameAction_StartCutscene);
	G_FinishScreenJob();
	EXPECT_EQ(gameaction, GameAction_NewGameNextTic);
	EXPECT_STREQ(newgamemapname.GetText(), "MAP01");
}

TEST_F(GameFlowScreens, ASlideshowWithNothingToShowReturnsToTheLevelAndEndsConversations)
{
	gamestate = GameState_Finale;
	G_StartSlideshow(G_PrimaryLevel(), NAME_None);
	EXPECT_EQ(gamestate, GameState_Level);
	EXPECT_EQ(gameaction, GameAction_EndConversations);
}

// The pages may have had songs of their own; the level's comes back when they end, and the level
// is shown again without a wipe from the slideshow's last picture.
TEST_F(GameFlowScreens, TheEndOfASlideshowPlaysTheLevelsSongAgainWithoutAWipe)
{
	FMusicRequests music;
	FLevelLocals *level = G_PrimaryLevel();
	const FString oldMusic = level->Music;
	level->Music = "D_RUNNIN";
	ASSERT_TRUE(S_ChangeMusic("D_READ_M", 0, true, false));
	gamestate = GameState_Cutscene;
	const int32_t oldWipe = wipe_from_state;
	wipe_from_state = GameState_Cutscene;
	G_StartSlideshow(level, NAME_None);
	EXPECT_EQ(music.Playing(), "D_RUNNIN");
	EXPECT_EQ(wipe_from_state, GameState_Level);
	level->Music = oldMusic;
	wipe_from_state = oldWipe;
}

// ---- the text screen of an exit ----

TEST_F(GameFlowScreens, TheExitTextScreenComesFromTheExitsEntryOrTheClusters)
{
	gameinfo.defaultendsequence = FName("Inter_Cast");
	ClusterInfo &one = AddCluster(1);
	one.ExitText = "C1 exit";
	ClusterInfo &two = AddCluster(2);
	two.EnterText = "C2 enter";
	ClusterInfo &three = AddCluster(3);
	(void)three;
	LevelInfo &map01 = AddMap("MAP01", 1, "MAP02");
	ExitMapText secret;
	map01.ExitMapTexts[FName("Secret")] = secret; // an entry without text
	ExitMapText toMap05;
	toMap05.flags = ExitMapText::TextDefined | ExitMapText::BackdropDefined;
	toMap05.text = "To five";
	toMap05.backdrop = "FLAT5";
	map01.ExitMapTexts[FName("MAP05")] = toMap05;
	AddMap("MAP02", 1, "MAP03");
	AddMap("MAP03", 2, "MAP04");
	AddMap("MAP04", 3, "MAP05");
	AddMap("MAP05", 1, "MAP06");
	gameinfo.finaleFlat = "FINFLAT";

	FLevelLocals *level = G_PrimaryLevel();
	struct Case
	{
		const char *trace;
		const char *next;
		uint32_t flags3;
		bool found;
		const char *text;
		bool ending;
	};
	constexpr uint32_t Normal = 1u << 5, Secret = 1u << 6;
	const Case cases[] = {
	    {"same cluster", "MAP02", Normal, false, "", false},
	    {"a secret entry without text shows nothing", "MAP03", Secret, false, "", false},
	    {"the next cluster's enter text", "MAP03", Normal, true, "C2 enter", false},
	    {"no enter text: the current cluster's exit text", "MAP04", Normal, true, "C1 exit", false},
	    {"an entry for the destination", "MAP05", 0, true, "To five", false},
	    {"the end of the game: a textless entry gives way to the cluster", "enDSeQ0000", Secret, true,
	     "C1 exit", true},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.trace);
		level->MapName = "MAP01";
		level->CopyLevelInfo();
		level->flags3 |= c.flags3;
		pendingmapname = c.next;
		FTextScreenDesc desc;
		ASSERT_EQ(level->BuildExitTextScreen(&desc), c.found);
		if (!c.found) continue;
		EXPECT_STREQ(desc.Text.GetText(), c.text);
		EXPECT_EQ(desc.Ending, c.ending);
	}
	pendingmapname = "MAP05";
	level->flags3 &= ~(Normal | Secret);
	FTextScreenDesc desc;
	ASSERT_TRUE(level->BuildExitTextScreen(&desc));
	EXPECT_STREQ(desc.Backdrop.GetText(), "FLAT5");

	// No cluster texts at all with "noclustertext".
	level->flags2 |= LEVEL2_NOCLUSTERTEXT;
	pendingmapname = "MAP03";
	EXPECT_FALSE(level->BuildExitTextScreen(&desc));
}

TEST_F(GameFlowScreens, AnEndMarkerThatNamesNothingTakesTheDefaultSequence)
{
	gameinfo.defaultendsequence = FName("Inter_Cast");
	// A slot past the name table (which grows with every name the process made before).
	FString past;
	past.Format("enDSeQ%04x", unsigned(GNameTable.NumNames()));
	EXPECT_EQ(G_EndSequenceName(past.GetText()), FName("Inter_Cast"));
	EXPECT_EQ(G_EndSequenceName("enDSeQ"), FName("Inter_Cast"));
	EXPECT_EQ(G_EndSequenceName("enDSeQzz"), FName("Inter_Cast"));
	FString marker;
	marker.Format("enDSeQ%04x", unsigned(FName("Inter_Strife").GetIndex()));
	EXPECT_EQ(G_EndSequenceName(marker.GetText()), FName("Inter_Strife"));

	// Strife's end without the quest items is the sad one.
	AddCluster(1).ExitText = "The end.";
	AddMap("MAP01", 1, "MAP02");
	FLevelLocals *level = G_PrimaryLevel();
	level->MapName = "MAP01";
	level->CopyLevelInfo();
	pendingmapname = marker;
	FTextScreenDesc desc;
	ASSERT_TRUE(level->BuildExitTextScreen(&desc));
	EXPECT_EQ(desc.EndSequence, FName("Inter_Strife_Sad"));
}

// A map's own fade table marks the level, unless a fade colour fogs it anyway or the table is
// the default one under any case.
TEST_F(GameFlowScreens, AFadeTableOtherThanColormapMarksTheLevelWithoutAFadeColour)
{
	FLevelLocals *level = G_PrimaryLevel();
	const struct
	{
		const char *table;
		uint32_t fade;
		bool marked;
	} cases[] = {
	    {"COLORMAP", 0, false}, {"colormap", 0, false}, {"FOGMAP", 0, true}, {"FOGMAP", 0x102030, false}};
	int map = 0;
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.table);
		const std::string name = "MAP" + std::to_string(++map + 10);
		LevelInfo &info = AddMap(name.c_str(), 1, "MAP02");
		info.FadeTable = c.table;
		info.fadecolor = c.fade;
		level->MapName = name.c_str();
		level->CopyLevelInfo();
		EXPECT_EQ((level->flags & LEVEL_HASFADETABLE) != 0, c.marked);
	}
}

// ---- hub snapshots ----

TEST_F(GameFlowScreens, AHubKeepsEachLevelForTheReturnAndLeavingItDropsThemAll)
{
	Mount("freedoom2.wad");
	AddCluster(1, CLUSTER_HUB);
	AddCluster(2);
	AddMap("MAP01", 1, "MAP02");
	AddMap("MAP02", 1, "MAP01");
	AddMap("MAP03", 2, "MAP04");
	StartGame("MAP01");
	FLevelLocals *level = G_PrimaryLevel();
	// A change the map itself does not make: only the kept state brings it back.
	ASSERT_GT(level->sectors.Size(), 0u);
	ASSERT_NE(level->sectors[0].lightlevel, 77);
	level->sectors[0].lightlevel = 77;

	G_ExitLevel(level, 0, false);
	G_RunTic();
	EXPECT_STREQ(level->MapName.GetText(), "MAP02");
	EXPECT_FALSE(FindLevelInfo("MAP01", false)->Snapshot.IsEmpty());
	EXPECT_TRUE(FindLevelInfo("MAP02", false)->Snapshot.IsEmpty());
	EXPECT_FALSE(level->FromSnapshot);
	EXPECT_EQ(lastfinishmode, HubFinish_Same);

	G_ExitLevel(level, 0, false);
	G_RunTic();
	EXPECT_STREQ(level->MapName.GetText(), "MAP01");
	EXPECT_TRUE(level->FromSnapshot);
	EXPECT_EQ(level->sectors[0].lightlevel, 77);
	EXPECT_FALSE(FindLevelInfo("MAP02", false)->Snapshot.IsEmpty());

	// A level that forgets its state is not kept, and loses what was kept of it.
	level->flags2 |= 1u << 31;
	G_ExitLevel(level, 0, false);
	G_RunTic();
	EXPECT_STREQ(level->MapName.GetText(), "MAP02");
	EXPECT_TRUE(level->FromSnapshot);
	EXPECT_TRUE(FindLevelInfo("MAP01", false)->Snapshot.IsEmpty());

	G_ChangeLevel(level, "MAP03", 0, 0, -1);
	EnterNextMap();
	EXPECT_STREQ(level->MapName.GetText(), "MAP03");
	EXPECT_EQ(lastfinishmode, HubFinish_None);
	EXPECT_FALSE(level->FromSnapshot);
	EXPECT_TRUE(FindLevelInfo("MAP02", false)->Snapshot.IsEmpty());
}

// ---- demos at the command step ----

// The bytes of a finished recording, read back from its file (which goes).
static std::vector<uint8_t> FinishRecording(const std::string &path)
{
	stopdemorequest = false;
	G_CheckDemoStatus();
	std::vector<uint8_t> bytes;
	if (FILE *f = fopen(path.c_str(), "rb"))
	{
		uint8_t buffer[4096];
		size_t n;
		while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
			bytes.insert(bytes.end(), buffer, buffer + n);
		fclose(f);
	}
	std::filesystem::remove(path);
	return bytes;
}

TEST_F(GameFlowScreens, ARecordingSeesTheLastCommandAndPlaybackReplacesTheNetworksCommand)
{
	Mount("freedoom2.wad");
	AddMap("MAP01", 1, "MAP02");
	StartGame("MAP01");
	const std::string path =
	    (std::filesystem::temp_directory_path() / ("tarvex-flowdemo-" + std::to_string(getpid()) + ".lmp"))
	        .string();
	dupfactor = 1;
	gametic = 0;
	G_RecordDemo(path.c_str());
	G_WriteDemoHeader("MAP01");
	players[0].cmd.ucmd.forwardmove = 11;
	playercmds[0][0].ucmd.forwardmove = 22;
	G_TakePlayerCommands(0);
	EXPECT_EQ(players[0].cmd.ucmd.forwardmove, 22);
	// Tics left in the body, so that only the full console and "endgame" can end the playback.
	for (int tic = 0; tic < 4; tic++)
		G_TakePlayerCommands(0);
	const std::vector<uint8_t> bytes = FinishRecording(path);
	EXPECT_FALSE(demorecording);
	ASSERT_FALSE(bytes.empty());

	// Played back onto the last command, the body holds the change to 22: a writer called after
	// the command was replaced would have stored "no change", and the network's 99 must not win.
	G_SetDemoBytes(bytes.data(), bytes.size());
	G_StartDemoPlayback();
	ASSERT_TRUE(demoplayback);
	players[0].cmd.ucmd.forwardmove = 11;
	playercmds[0][0].ucmd.forwardmove = 99;
	G_TakePlayerCommands(0);
	EXPECT_EQ(players[0].cmd.ucmd.forwardmove, 22);

	// The full console and "endgame" both end a running demo.
	gamestate = GameState_Level;
	gameaction = GameAction_FullConsole;
	G_RunTic();
	EXPECT_FALSE(demoplayback);
	G_SetDemoBytes(bytes.data(), bytes.size());
	G_StartDemoPlayback();
	ASSERT_TRUE(demoplayback);
	ExecuteCommandText("endgame");
	EXPECT_FALSE(demoplayback);
	EXPECT_EQ(page_sequence, -1);
}

TEST_F(GameFlowScreens, ATurboPlayerIsReportedOnceEvery256Tics)
{
	dupfactor = 1;
	multiplayer = true;
	playeringame[1] = true;
	C_SetCVarFromString("turbo", "200");
	for (int p = 0; p < 2; p++)
		for (TicCmd &cmd : playercmds[p])
			cmd.ucmd.forwardmove = 12801;
	players[1].UserName = "Second";
	// The turbo CVar rescales the move steps from the game's, which this test has none of.
	int32_t savedforward[2] = {forwardsteps[0], forwardsteps[1]};
	int32_t savedside[2] = {sidesteps[0], sidesteps[1]};
	int reports = 0;
	for (gametic = 0; gametic < 512; gametic++)
	{
		Printed.clear();
		G_TakePlayerCommands(0);
		if (!Printed.empty())
		{
			reports++;
			const bool first = ((gametic >> 5) & 7) == 0;
			EXPECT_EQ(Printed, first ? "Player is turbo!\n" : "Second is turbo!\n") << gametic;
			EXPECT_EQ(gametic & 31, 0);
		}
	}
	EXPECT_EQ(reports, 4);
	C_SetCVarFromString("turbo", "100");
	for (int i = 0; i < 2; i++)
	{
		forwardsteps[i] = savedforward[i];
		sidesteps[i] = savedside[i];
	}
	playeringame[1] = false;
	gametic = 0;
	for (int p = 0; p < 2; p++)
		for (TicCmd &cmd : playercmds[p])
			cmd = TicCmd();
}

// ---- the joystick and the inventory requests ----

TEST_F(GameFlowScreens, JoystickAxesTurnMoveAndLiftAndBrokenAxesStayInRange)
{
	testsupport::FFakeJoystick &Joystick = *testsupport::FFakeJoystick::Add();
	gamestate = GameState_Level;
	Joystick.Axes[JOYAXIS_Yaw] = 0.5f;
	Joystick.Axes[JOYAXIS_Forward] = 0.5f;
	Joystick.Axes[JOYAXIS_Up] = 0.25f;
	TicCmd cmd;
	G_BuildLocalTicCmd(&cmd);
	// Yaw right by 640 turn units, half the running forward step, a quarter lift.
	EXPECT_EQ(cmd.ucmd.yaw, 640);
	EXPECT_EQ(cmd.ucmd.forwardmove, ((forwardsteps[1] + 1) / 2) * 256);
	EXPECT_EQ(cmd.ucmd.upmove, 512);

	// With strafe held the turn axis strafes instead.
	ExecuteCommandText("+strafe");
	G_BuildLocalTicCmd(&cmd);
	EXPECT_EQ(cmd.ucmd.yaw, 0);
	EXPECT_EQ(cmd.ucmd.sidemove, -((sidesteps[1] + 1) / 2) * 256);
	ExecuteCommandText("-strafe");

	// In a title level the stick never turns the view.
	gamestate = GameState_TitleLevel;
	G_BuildLocalTicCmd(&cmd);
	EXPECT_EQ(cmd.ucmd.yaw, 0);
	gamestate = GameState_Level;

	Joystick.Axes[JOYAXIS_Yaw] = std::numeric_limits<float>::quiet_NaN();
	Joystick.Axes[JOYAXIS_Forward] = 1e30f;
	Joystick.Axes[JOYAXIS_Up] = -1e30f;
	G_BuildLocalTicCmd(&cmd);
	EXPECT_EQ(cmd.ucmd.yaw, 0);
	EXPECT_EQ(cmd.ucmd.forwardmove, forwardsteps[1] * 256);
	EXPECT_EQ(cmd.ucmd.upmove, -2048);
}

TEST_F(GameFlowScreens, ItemRequestsBecomeNetCommandsByInventoryNumber)
{
	AActor *pawn = NewActor();
	AActor *item = NewActor();
	item->InventoryID = 0x01020304;
	pawn->Inv = item;
	players[0].mo = pawn;
	consoleplayer = 0;
	TicCmd cmd;

	ExecuteCommandText("use Actor");
	ExecuteCommandText("drop Actor 5");
	G_BuildLocalTicCmd(&cmd);
	const std::vector<uint8_t> expected = {NetInvUse, 1, 2, 3, 4, NetInvDrop, 1, 2, 3, 4, 0, 0, 0, 5};
	EXPECT_EQ(OutgoingOfThisTic(), expected);

	// Each request is one slot, taken by one command; a second overwrites the first.
	Net_ResetOutgoing();
	Net_NewOutTic();
	ExecuteCommandText("use Actor");
	ExecuteCommandText("invuseall");
	ExecuteCommandText("drop NoSuchItem");
	G_BuildLocalTicCmd(&cmd);
	G_BuildLocalTicCmd(&cmd);
	EXPECT_EQ(OutgoingOfThisTic(), std::vector<uint8_t>{NetInvUseAll});

	// Entering a level drops what was not yet sent.
	Net_ResetOutgoing();
	Net_NewOutTic();
	ExecuteCommandText("invuseall");
	G_ClearPendingInput();
	G_BuildLocalTicCmd(&cmd);
	EXPECT_TRUE(OutgoingOfThisTic().empty());
	players[0].mo = nullptr;
}

// ---- spying ----

TEST_F(GameFlowScreens, SpyingStepsThroughThePlayersInGameAndBackToTheOwnView)
{
	gamestate = GameState_Level;
	consoleplayer = 0;
	AActor *pawns[MAXPLAYERS] = {};
	for (int i : {0, 2, 5})
	{
		playeringame[i] = true;
		pawns[i] = NewActor();
		pawns[i]->player = &players[i];
		players[i].mo = pawns[i];
	}
	players[0].camera = pawns[0];
	const AActor *expected[] = {pawns[2], pawns[5], pawns[0], pawns[2]};
	for (const AActor *camera : expected)
	{
		ExecuteCommandText("spynext");
		EXPECT_EQ(players[0].camera, camera);
	}
	ExecuteCommandText("spyprev");
	EXPECT_EQ(players[0].camera, pawns[0]);
	ExecuteCommandText("spyprev");
	EXPECT_EQ(players[0].camera, pawns[5]);
	ExecuteCommandText("spycancel");
	EXPECT_EQ(players[0].camera, pawns[0]);

	// In deathmatch nobody but a teammate may be watched; the rule word can forbid it all.
	C_SetCVarFromString("deathmatch", "1");
	ExecuteCommandText("spynext");
	EXPECT_EQ(players[0].camera, pawns[0]);
	// bot_allowspy lets a bot be watched too, and only a bot.
	C_SetCVarFromString("bot_allowspy", "1");
	players[5].Bot = pawns[5];
	ExecuteCommandText("spynext");
	EXPECT_EQ(players[0].camera, pawns[5]);
	ExecuteCommandText("spynext");
	EXPECT_EQ(players[0].camera, pawns[0]);
	players[5].Bot = nullptr;
	C_SetCVarFromString("bot_allowspy", "0");
	// With teams, the console player's teammates are watched and the others passed over.
	Teams.Clear();
	Teams.Resize(2);
	C_SetCVarFromString("teamplay", "1");
	const FCVarHooks *oldHooks = C_GetCVarHooks();
	D_InstallCVarHooks();
	for (int i : {0, 2, 5})
	{
		UserInfo_Of(i).Reset(i);
		UserInfo_Of(i).SetTeam(i == 2 ? 0 : 1);
	}
	ExecuteCommandText("spynext");
	EXPECT_EQ(players[0].camera, pawns[5]);
	ExecuteCommandText("spynext");
	EXPECT_EQ(players[0].camera, pawns[0]);
	for (int i : {0, 2, 5})
		UserInfo_Of(i).Clear();
	// With the engine's hooks a rule change would wait for the tic as a net command.
	C_InstallCVarHooks(oldHooks);
	C_SetCVarFromString("teamplay", "0");
	Teams.Clear();
	C_SetCVarFromString("deathmatch", "0");
	C_SetCVarFromString("dmflags2", "1048576");
	ExecuteCommandText("spynext");
	EXPECT_EQ(players[0].camera, pawns[0]);
	C_SetCVarFromString("dmflags2", "0");

	// Looking through something that is no player's asks every node to give the view back.
	players[0].camera = NewActor();
	ExecuteCommandText("spynext");
	EXPECT_EQ(OutgoingOfThisTic(), std::vector<uint8_t>{NetRevertCamera});

	for (int i : {0, 2, 5})
	{
		players[i].mo = players[i].camera = nullptr;
		playeringame[i] = i == 0;
	}
}
