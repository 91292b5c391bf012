// The pieces of the start-up sequence that work without the whole program: the GAMEINFO lump,
// the command-line game parameters, the game filters, and the engine hooks with the window title.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/sessionanswers.h"
#include "game/gameservices.h"
#include "game/iwads.h"
#include "game/enginemain.h"
#include "game/gameflow.h"
#include "game/gameinfolump.h"
#include "simulation/actors/viewoffset.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/utility/engineerrors.h"
#include "framework/platform/discord.h"
#include "framework/platform/system.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/netcommandservice.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "framework/filesystem/resourcefile.h"
#include "declaredcvars.h"
#include "fakediscorddesktop.h"
#include "testfiles.h"

namespace
{
	// Replaces the whole command line. The program name goes in first, as in a real argument list,
	// so the given options start at index 1.
	void SetArgs(std::vector<std::string> args)
	{
		ProgramArgs = FProgramArgs();
		ProgramArgs.AppendArg("tarvex");
		for (auto &a : args)
			ProgramArgs.AppendArg(FString(a.c_str()));
	}

	// A variable that does not exist yields -12345, which no test here expects, so it shows up as
	// a failed comparison instead of a null access.
	int IntCVar(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : -12345;
	}

	FString ParseGameInfo(const std::string &text, const char *container, TDynArray<FString> &loads)
	{
		return D_ParseGameInfo("GAMEINFO", text.data(), text.size(), container, loads);
	}

	// Copies the list into standard strings, so that one comparison covers its length, order and
	// contents and a failure prints readably.
	std::vector<std::string> Names(const TDynArray<FString> &list)
	{
		std::vector<std::string> out;
		for (unsigned i = 0; i < list.Size(); i++)
			out.push_back(list[i].GetText());
		return out;
	}

	// The game-parameter step reads the main unit's CVars, so those exist for these tests.
	class GameParameters : public ::testing::Test
	{
	protected:
		FProgramArgs OldArgs;
		PrintStringFunc OldPrint = nullptr;
		// Static because the hook takes a plain function without an object. The text therefore
		// outlives each test, and SetUp has to clear it.
		static inline std::string Printed;
		static int Capture(int, const char *text)
		{
			Printed += text;
			return (int)strlen(text);
		}

		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			OldArgs = ProgramArgs;
			OldPrint = SetPrintStringHook(Capture);
			Printed.clear();
			// The tests compare the whole value of these variables, so bits or minutes left by an
			// earlier test would break them.
			FindConsoleVariable("dmflags")->SetValue("0");
			FindConsoleVariable("timelimit")->SetValue("0");
			RunningGame = FRunningGame();
			RunningGame.GameType = GAME_Doom;
			devparm_given = false;
			// A stored warp command counts as a chosen map, so one left over would turn
			// start_map_given true in the cases without options.
			PendingWarp = "";
		}
		void TearDown() override
		{
			ProgramArgs = OldArgs;
			SetPrintStringHook(OldPrint);
			RunningGame = FRunningGame();
		}
	};
} // namespace

TEST_F(GameParameters, WarpPicksTheMapByTheGamesNaming)
{
	struct Case
	{
		uint32_t Flags;
		std::vector<std::string> Args;
		const char *Map;
		bool Given;
	};
	// Without GI_MAPxx two numbers are episode and map, so 2 5 gives E2M5; with it only the first
	// counts, so 12 3 gives MAP12. If the second argument is no usable map number, as x or 10, the
	// first becomes the map of episode 1. A bare -warp changes nothing.
	const Case cases[] = {
	    {0, {}, "E1M1", false},
	    {GI_MAPxx, {}, "MAP01", false},
	    {0, {"-warp", "2", "5"}, "E2M5", true},
	    {GI_MAPxx, {"-warp", "12"}, "MAP12", true},
	    {GI_MAPxx, {"-warp", "12", "3"}, "MAP12", true},
	    {0, {"-warp", "3", "x"}, "E1M3", true},
	    {0, {"-warp", "3", "10"}, "E1M3", true},
	    {0, {"-warp"}, "E1M1", false},
	};
	for (const Case &c : cases)
	{
		SetArgs(c.Args);
		RunningGame.Flags = c.Flags;
		D_ReadGameParameters();
		EXPECT_STREQ(start_map.GetText(), c.Map) << (c.Args.empty() ? "" : c.Args[0]) << c.Args.size();
		// The last case expects false right after several that gave true, so each call has to set
		// the value anew and not only raise it.
		EXPECT_EQ(start_map_given, c.Given) << c.Map;
	}
	// The last case left Flags at 0, so the different start map here comes from the game type
	// alone.
	RunningGame.GameType = GAME_Hexen;
	SetArgs({});
	D_ReadGameParameters();
	EXPECT_STREQ(start_map.GetText(), "&wt@01");
	EXPECT_NE(Printed.find("Checking cmd-line parameters...\n"), std::string::npos);
}

TEST_F(GameParameters, SkillAndRuleOptionsSetTheirCVars)
{
	SetArgs({"-skill", "4", "-nomonsters", "-fast"});
	D_ReadGameParameters();
	// There is no -warp among these options, yet they count as a chosen start.
	EXPECT_TRUE(start_map_given);
	EXPECT_EQ(IntCVar("dmflags"), 4096 | 32768);
	// The option counts skills from 1 and the variable from 0, so -skill 4 is stored as 3. The
	// check is made only where the variable is registered.
	if (FindConsoleVariable("skill") != nullptr)
	{
		EXPECT_EQ(IntCVar("skill"), 3);
	}

	// "-altdeath" wins over "-deathmatch": 16384 alone.
	FindConsoleVariable("dmflags")->SetValue("0");
	SetArgs({"-deathmatch", "-altdeath"});
	D_ReadGameParameters();
	EXPECT_EQ(IntCVar("dmflags"), 16384);
	// SetUp clears dmflags once per test, so each further round in the same test has to start from
	// 0 by hand.
	FindConsoleVariable("dmflags")->SetValue("0");
	SetArgs({"-deathmatch", "-respawn"});
	D_ReadGameParameters();
	// 16388 is 16384 with 4 added, the 4 being what the round with -altdeath lacked. With 8192 for
	// -respawn the value is 24580.
	EXPECT_EQ(IntCVar("dmflags"), 16388 | 8192);
	FindConsoleVariable("dmflags")->SetValue("0");

	// A stored warp command of the console counts as a chosen map.
	PendingWarp = "warp 1 1";
	SetArgs({});
	D_ReadGameParameters();
	EXPECT_TRUE(start_map_given);
	PendingWarp = "";
}

TEST_F(GameParameters, TimerOptionsSetTheTimeLimit)
{
	// Exactly 1 is worded in the singular; the 2.5 below gets the plural and keeps its fraction.
	SetArgs({"-timer", "1"});
	D_ReadGameParameters();
	EXPECT_NE(Printed.find("Levels will end after 1 minute.\n"), std::string::npos) << Printed;
	EXPECT_EQ(FindConsoleVariable("timelimit")->GetValueAs(CVAR_Float).Float, 1.f);
	// Without this, text from the first call would stay in the buffer and be searched again.
	Printed.clear();
	SetArgs({"-timer", "2.5", "-turbo", "150"});
	D_ReadGameParameters();
	EXPECT_NE(Printed.find("Levels will end after 2.5 minutes.\n"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("turbo scale: 150%\n"), std::string::npos) << Printed;
	// This takes no number: it stands for 20 minutes and replaces the 2.5 of the call before.
	SetArgs({"-avg"});
	D_ReadGameParameters();
	EXPECT_EQ(FindConsoleVariable("timelimit")->GetValueAs(CVAR_Float).Float, 20.f);
}

TEST(GameInfoLump, KeysFillTheStartupSettings)
{
	StartupSettings = FStartupInfo();
	// Starts as true so that the false expected below can only come from the key being read.
	NoSpriteRename = true;
	TDynArray<FString> loads;
	// The keys come in mixed case, and SomethingNew is a key the parser does not know: its list of
	// strings and a number has to be skipped without losing the keys after it.
	FString iwad = ParseGameInfo("iwad = \"doom2.wad\"\n"
	                             "Load = \"one.wad\", \"two.pk3\"\n"
	                             "SomethingNew = \"a\", \"b\", 3\n"
	                             "StartupTitle = \"My Mod\"\n"
	                             "StartupType = \"hexen\"\n"
	                             "StartupSong = \"D_RUNNIN\"\n"
	                             "LoadLights = 0\n"
	                             "LoadBrightmaps = 7\n"
	                             "NoSpriteRename = \"yes\"\n"
	                             "DiscordAppId = \"123\"\n"
	                             "SteamAppId = \"456\"\n",
	                             "mod.pk3", loads);
	EXPECT_STREQ(iwad.GetText(), "doom2.wad");
	// Without a folder in the container's name the names stay as they are, in their order.
	EXPECT_EQ(Names(loads), (std::vector<std::string>{"one.wad", "two.pk3"}));
	EXPECT_STREQ(StartupSettings.Name.GetText(), "My Mod");
	EXPECT_EQ(StartupSettings.Type, 3);
	EXPECT_STREQ(StartupSettings.Song.GetText(), "D_RUNNIN");
	EXPECT_EQ(StartupSettings.LoadLights, 0);
	// The lump says 7: the setting is kept as on or off, so it becomes 1.
	EXPECT_EQ(StartupSettings.LoadBrightmaps, 1);
	// The lump does not mention this key, and -1 keeps "not given" apart from a given 0.
	EXPECT_EQ(StartupSettings.LoadWidescreen, -1);
	EXPECT_FALSE(NoSpriteRename); // only the word true sets it
	EXPECT_STREQ(StartupSettings.DiscordAppId.GetText(), "123");
	EXPECT_STREQ(StartupSettings.SteamAppId.GetText(), "456");

	// Both the key and the word are in capitals here, so neither may depend on case.
	ParseGameInfo("NOSPRITERENAME = \"TRUE\"", "mod.pk3", loads);
	EXPECT_TRUE(NoSpriteRename);
	StartupSettings = FStartupInfo();
	NoSpriteRename = false;
}

TEST(GameInfoLump, LoadNamesAreFoundBesideTheContainer)
{
	// The process id keeps test processes running at the same time out of each other's folder.
	auto dir = std::filesystem::temp_directory_path() / ("tarvex_gameinfo_load_" + std::to_string(getpid()));
	std::filesystem::create_directories(dir);
	std::ofstream(dir / "beside.wad") << "x";
	TDynArray<FString> loads;
	std::string container = (dir / "mod.pk3").string();
	ParseGameInfo("LOAD = \"beside.wad\", \"elsewhere.wad\"", container.c_str(), loads);
	// Only beside.wad exists next to the container, so it gets the full path; elsewhere.wad is not
	// found there and stays as written.
	EXPECT_EQ(Names(loads), (std::vector<std::string>{(dir / "beside.wad").string(), "elsewhere.wad"}));
	std::filesystem::remove_all(dir);
	StartupSettings = FStartupInfo();
}

TEST(GameInfoLump, ABrokenLumpIsAScriptError)
{
	TDynArray<FString> loads;
	// The first text lacks the equals sign; the second gives STARTUPCOLORS a single value.
	EXPECT_THROW(ParseGameInfo("IWAD \"doom2.wad\"", "mod.pk3", loads), CEngineError);
	EXPECT_THROW(ParseGameInfo("STARTUPCOLORS = \"ff 00 00\"", "mod.pk3", loads), CEngineError);
	StartupSettings = FStartupInfo();
}

TEST(StartupFilters, FollowTheGameType)
{
	// The filters run from the widest group of games to the narrowest, and the IWAD's own name
	// comes last with a dot added: doom.id.doom2 becomes "doom.id.doom2.".
	EXPECT_EQ(
	    Names(D_GameFilters(GAME_Doom, "doom.id.doom2")),
	    (std::vector<std::string>{"game-DoomStrifeChex", "game-DoomChex", "game-Doom", "doom.id.doom2."}));
	EXPECT_EQ(Names(D_GameFilters(GAME_Hexen, "hexen")),
	          (std::vector<std::string>{"game-Raven", "game-Hexen", "hexen."}));
	EXPECT_EQ(Names(D_GameFilters(GAME_Strife, "strife")),
	          (std::vector<std::string>{"game-DoomStrifeChex", "game-Strife", "strife."}));

	FileSys::ResourceFilter options;
	D_FillFileSystemOptions(options);
	// The sizes are pinned, so a change to one of these lists has to be made here as well; the
	// first and last entries pin the order at the ends.
	EXPECT_EQ(options.ReservedFolders.size(), 17u);
	EXPECT_EQ(options.RequiredFiles.size(), 16u);
	EXPECT_EQ(options.BlockedPatterns.size(), 4u);
	EXPECT_EQ(options.ReservedFolders.front(), "flats/");
	EXPECT_EQ(options.RequiredFiles.back(), "maps/");
}

TEST(GameSession, FiltersByTheRunningGameAndWritesTheCrashText)
{
	D_InstallGameServices();
	RunningGame = FRunningGame();
	EXPECT_TRUE(GameSessionService->CheckGame("Heretic")); // no game yet: every filter applies
	RunningGame.GameType = GAME_Heretic;
	EXPECT_TRUE(GameSessionService->CheckGame("heretic"));
	// With a game running the name has to match, ignoring case, and a null name matches no game.
	EXPECT_FALSE(GameSessionService->CheckGame("Doom"));
	EXPECT_FALSE(GameSessionService->CheckGame(nullptr));
	RunningGame = FRunningGame();

	char text[256];
	GameSessionService->WriteCrashInfo(text, sizeof(text), "\n");
	// Searching backwards from position 0 can match only at the very start, so this tests for a
	// prefix.
	EXPECT_EQ(std::string(text).rfind("Tarvex version ", 0), 0u) << text;
	// Installing null takes the game's service out, yet the call below still works and has to
	// write an empty string over the earlier text.
	GameSessionService.Install(nullptr);
	NetCommandService.Install(nullptr);
	// Without the game the crash report has no game part.
	GameSessionService->WriteCrashInfo(text, sizeof(text), "\n");
	EXPECT_EQ(text[0], 0);
}

TEST(GameSession, CrashInfoIsBoundedAndTerminated)
{
	FProgramArgs old = ProgramArgs;
	// Out of any level, whatever state an earlier test left the game in.
	const int oldState = gamestate;
	gamestate = GameState_FullConsole;
	// A fixed command line makes the text predictable; the leading "tarvex" expected below is the
	// program name that SetArgs adds.
	SetArgs({"-iwad", "freedoom2.wad"});
	char big[1024];
	D_GetCrashInfo(big, sizeof(big), "\n");
	std::string text = big;
	EXPECT_EQ(text.rfind("Tarvex version ", 0), 0u) << text;
	EXPECT_NE(text.find("\nCommand line: tarvex -iwad freedoom2.wad"), std::string::npos) << text;
	EXPECT_NE(text.find("\n\nNot in a level.\n"), std::string::npos) << text;
	EXPECT_EQ(text.back(), '\n');

	// A small buffer is cut at its size less 2 and stays terminated.
	char small[12];
	// Filled with a non-zero byte so that the terminator found by strlen has to be one the
	// function wrote.
	memset(small, 'x', sizeof(small));
	D_GetCrashInfo(small, sizeof(small), "\n");
	EXPECT_EQ(strlen(small), sizeof(small) - 2);
	// The 12 bytes hold 10 characters, "Tarvex ver", which must be the beginning of the full text.
	EXPECT_EQ(std::string(small), text.substr(0, sizeof(small) - 2));
	// Size less 2 would be negative here, so this is the edge where only the terminator fits.
	char one[1] = {'x'};
	D_GetCrashInfo(one, 1, "\n");
	EXPECT_EQ(one[0], 0);
	ProgramArgs = old;
	gamestate = oldState;
}

TEST(GameSession, CrashInfoNamesTheMapOfALevelInPlay)
{
	FLevelLocals *saved = CurrentLevel;
	const int oldState = gamestate;
	// The primary level is shared by the whole process, so its name is put back at the end
	// together with the pointer and the game state.
	CurrentLevel = G_PrimaryLevel();
	const FString oldName = CurrentLevel->MapName;
	CurrentLevel->MapName = "MAP07";
	gamestate = GameState_Level;
	const FRenderViewpoint oldView = ScreenViewpoint;
	// No frame of this level drawn yet: no view.
	ScreenViewpoint.ViewLevel = nullptr;
	char text[2048];
	D_GetCrashInfo(text, sizeof(text), "\n");
	std::string info = text;
	EXPECT_NE(info.find("\n\nCurrent map: MAP07\n\nView not active.\n"), std::string::npos) << info;
	EXPECT_EQ(info.find("Not in a level."), std::string::npos) << info;
	// A frame of it drawn: where its view stood.
	ScreenViewpoint.ViewLevel = CurrentLevel;
	// These values are exact in binary, so the six printed decimals are exact too: -96.25 appears
	// as -96.250000.
	ScreenViewpoint.Pos = DVector3(1024.5, -96.25, 41);
	ScreenViewpoint.Yaw = 90;
	D_GetCrashInfo(text, sizeof(text), "\n");
	info = text;
	EXPECT_NE(info.find("\n\nCurrent map: MAP07\n\nviewx = 1024.500000\nviewy = -96.250000\nviewz = "
	                    "41.000000\nviewangle = 90.000000\n"),
	          std::string::npos)
	    << info;
	EXPECT_EQ(info.find("View not active."), std::string::npos) << info;
	// The whole viewpoint is restored, since position, yaw and level were all changed.
	ScreenViewpoint = oldView;
	CurrentLevel->MapName = oldName;
	CurrentLevel = saved;
	gamestate = oldState;
}

TEST(GameSession, TheTitleShowsOnTheTitlePageAndTheTitleMapOnly)
{
	const int oldState = gamestate;
	// An ordinary level and the title level are separate states, and only the second counts as a
	// title.
	const std::pair<int, bool> cases[] = {{GameState_Level, false},
	                                      {GameState_TitlePage, true},
	                                      {GameState_TitleLevel, true},
	                                      {GameState_FullConsole, false},
	                                      {GameState_Finale, false}};
	for (const auto &[state, title] : cases)
	{
		gamestate = state;
		EXPECT_EQ(D_IsTitleState(), title) << "game state " << state;
	}
	gamestate = oldState;
}

TEST(GameSession, ALanguageChangeRenamesTheLevelInPlay)
{
	FLevelLocals *saved = CurrentLevel;
	CurrentLevel = G_PrimaryLevel();
	LevelInfo info;
	info.MapName = "MAP01";
	info.LevelName = "Entryway";
	LevelInfo *const oldInfo = CurrentLevel->info;
	const FString oldName = CurrentLevel->LevelName;
	// The level points at a local object from here on, so the old pointer has to be back before
	// this test returns.
	CurrentLevel->info = &info;
	CurrentLevel->LevelName = "the name in the language before";
	// The refresh takes the name from the level's info again, which replaces the stale text set
	// above.
	D_RefreshForLanguage();
	EXPECT_STREQ(CurrentLevel->LevelName.GetText(), "Entryway");
	CurrentLevel->info = oldInfo;
	CurrentLevel->LevelName = oldName;
	CurrentLevel = saved;
}

TEST(WindowTitle, ModesAndColourEscapes)
{
	// Mode 1 joins level and game name with " - ". An empty level name drops the separator as
	// well, mode 2 leaves the level out, and mode 0 gives no title.
	EXPECT_STREQ(D_WindowTitleText(1, "Entryway", "Freedoom: Phase 2").GetText(),
	             "Entryway - Freedoom: Phase 2");
	EXPECT_STREQ(D_WindowTitleText(1, "", "Freedoom: Phase 2").GetText(), "Freedoom: Phase 2");
	EXPECT_STREQ(D_WindowTitleText(2, "Entryway", "Freedoom: Phase 2").GetText(), "Freedoom: Phase 2");
	EXPECT_STREQ(D_WindowTitleText(0, "Entryway", "Freedoom").GetText(), "");
	// An escape is the byte 0x1c with one character after it, or with a name in brackets; all of
	// it is removed. In the literals the character after \x1c must not be a hex digit, or the
	// compiler would read it as part of the number.
	EXPECT_STREQ(D_WindowTitleText(2, "", "\x1cGRed\x1c[Gold]Gold\x1c-").GetText(), "RedGold");
	// An escape at the very end, and an unclosed bracket, eat only what is there.
	EXPECT_STREQ(D_WindowTitleText(2, "", "ab\x1c").GetText(), "ab");
	EXPECT_STREQ(D_WindowTitleText(2, "", "ab\x1c[cd").GetText(), "ab");
}

namespace
{
	// No level entered, as before the first: a level an earlier test of the process left current
	// would lend the title its name.
	struct FNoLevelScope
	{
		// A member's initializer runs before the constructor's body, so the pointer is saved
		// before it is cleared.
		FLevelLocals *const Saved = CurrentLevel;
		FNoLevelScope() { CurrentLevel = nullptr; }
		~FNoLevelScope() { CurrentLevel = Saved; }
	};
} // namespace

// The title goes to the rich presence only while i_discordrpc is on, with the IWAD's ids, and
// I_FriendlyWindowTitle 0 clears it even then: what a fake desktop program is sent shows it.
TEST(WindowTitle, TheRichPresenceGetsTheTitleOnlyWhileItIsOn)
{
	const FNoLevelScope nolevel;
	// The order of these three matters: they are destroyed in reverse, so the fake desktop goes
	// before the folder it works in.
	testsupport::TempDir folder;
	testsupport::FRuntimeDirScope runtime(folder.Path.string());
	testsupport::FFakeDiscordDesktop desktop(folder.Path, 0);
	ASSERT_TRUE(desktop.Ok());
	// Takes the connection, checks the handshake's id and answers READY; the activity sent then.
	auto connect = [&desktop](const char *appId) -> std::string
	{
		// Each step that fails returns a short text without the title, so the caller's search for
		// the details fails too.
		if (!desktop.Accept(2000)) return "no connection";
		const auto handshake = desktop.ReadFrame(2000);
		if (!handshake) return "no handshake";
		if (handshake->Payload.find(std::string("\"client_id\":\"") + appId + "\"") == std::string::npos)
			return "handshake " + handshake->Payload;
		// Opcode 1 marks an ordinary message in Discord's local protocol, as opposed to the
		// handshake's 0.
		if (!desktop.WriteFrame(1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1,"user":{"id":"1"}}})"))
			return "no READY";
		// READY is handled only when the client is polled, and the activity follows from that;
		// without this call the read below would time out.
		I_PollDiscordPresence();
		const auto set = desktop.ReadFrameWith("SET_ACTIVITY", 2000);
		return set ? set->Payload : "no activity";
	};
	// Saved as a whole because both the name and the id are replaced for this test.
	FStartupInfo saved = StartupSettings;
	StartupSettings.Name = "Freedoom: Phase 2";
	StartupSettings.DiscordAppId = "4242";
	testsupport::RegisterDeclaredCVarsOnce();
	FBaseCVar *rpc = FindConsoleVariable("i_discordrpc"),
	          *mode = FindConsoleVariable("I_FriendlyWindowTitle");
	ASSERT_NE(rpc, nullptr);
	ASSERT_NE(mode, nullptr);
	// The settings' callbacks call this once they run; it is called here after each change too.
	rpc->SetValue("0");
	I_SetWindowTitleFromGame();
	// Nothing should arrive here, so the wait is short; the steps that expect something wait up to
	// 2000 ms.
	EXPECT_FALSE(desktop.Accept(50)) << "off: nothing sent";
	rpc->SetValue("1");
	I_SetWindowTitleFromGame();
	EXPECT_NE(connect("4242").find("\"details\":\"Freedoom: Phase 2\""), std::string::npos);
	// Clearing the title closes the connection, so after the mode is set back to 1 the client has
	// to connect and shake hands again.
	mode->SetValue("0");
	I_SetWindowTitleFromGame();
	EXPECT_TRUE(desktop.PeerClosed(2000)) << "no title: the presence is cleared";
	mode->SetValue("1");
	I_SetWindowTitleFromGame();
	EXPECT_NE(connect("4242").find("\"details\":\"Freedoom: Phase 2\""), std::string::npos);
	rpc->SetValue("0");
	I_SetWindowTitleFromGame();
	EXPECT_TRUE(desktop.PeerClosed(2000));
	StartupSettings = saved;
	// Runs after the settings are restored, so that the title follows the old name again and not
	// the test's.
	I_SetWindowTitleFromGame();
}

TEST(WindowTitle, TheGameNameReachesTheWindow)
{
	const FNoLevelScope nolevel;
	FStartupInfo saved = StartupSettings;
	StartupSettings.Name = "Freedoom: \x1cGPhase 2";
	I_SetWindowTitleFromGame();
	EXPECT_STREQ(WindowTitle.GetText(), "Freedoom: Phase 2");
	// Null asks for the default title, which begins with the program's own name and not the
	// game's.
	I_SetWindowTitle(nullptr);
	EXPECT_EQ(std::string(WindowTitle.GetText()).rfind("Tarvex ", 0), 0u);
	StartupSettings = saved;
}
