// The command executor: splitting at ";" and "wait", unknown words, KEYCONF restriction, the
// start-up hold-back, CVars shown and set, buttons, the unsafe state carried by delayed
// commands, exec files with pullins and nesting, "+command" arguments and "atexit".
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <fstream>
#include <stdexcept>
#include <string>

#include "framework/console/buttons.h"
#include "framework/console/cvars.h"
#include "commandtest.h"
#include "framework/utility/engineerrors.h"
#include "framework/console/output.h"
#include "framework/utility/programargs.h"
#include "framework/utility/stringtable.h"

using CommandTest::Recorded;

// Records its arguments, joined by "|", in CommandTest::Recorded.
CCMD(test_record)
{
	std::string joined;
	for (int i = 1; i < argv.argc(); i++)
	{
		joined += (i > 1 ? "|" : "");
		joined += argv[i];
	}
	Recorded.push_back(joined);
}

CCMD(test_throw)
{
	throw CRecoverableError("test_throw");
}

namespace
{
	using Strings = std::vector<std::string>;

	class ExecuteTest : public CommandTest::Fixture
	{
	protected:
		void TearDown() override
		{
			for (const std::string &path : Files)
			{
				remove(path.c_str());
			}
			std::error_code ignored;
			std::filesystem::remove_all(TempFolder(), ignored);
			CommandTest::Fixture::TearDown();
		}

		// The test's own folder: the temporary folder is shared by every suite running on the
		// machine, so this one carries the process's id.
		static std::string TempFolder()
		{
			const std::string folder = ::testing::TempDir() + "tarvex_exec" + std::to_string(getpid()) + "/";
			std::filesystem::create_directories(folder);
			return folder;
		}
		static std::string TempPath(const char *name) { return TempFolder() + name; }

		// Writes a file in the test's temporary folder and returns its path.
		std::string WriteFile(const char *name, const std::string &text)
		{
			std::string path = TempPath(name);
			std::ofstream(path, std::ios::binary) << text;
			Files.push_back(path);
			return path;
		}

		static Strings ToStrings(const TDynArray<FString> &list)
		{
			Strings out;
			for (const FString &s : list)
			{
				out.push_back(s.GetText());
			}
			return out;
		}

		Strings Files;
	};

	struct QueueCase
	{
		const char *Text;
		Strings Now;         // runs of test_record at once
		const char *Printed; // what the whole text printed
	};
} // namespace

TEST_F(ExecuteTest, SplitsCommandStrings)
{
	const QueueCase cases[] = {
	    {";", {}, ""},
	    {"   ", {}, ""},
	    {"test_record a; test_record b;", {"a", "b"}, ""},
	    {"test_record \"a;b\"", {"a;b"}, ""},
	    {"test_record \"a\\\";b\"; test_record c", {"a\";b", "c"}, ""},
	    {"test_record a; wait; test_record b", {"a"}, ""},
	    {"test_record a; wait 0; test_record b", {"a", "b"}, ""},
	    {"test_record a; wait -3; test_record b", {"a", "b"}, ""},
	    // Counts past the tic counter's range wait as long as it can count, not not at all.
	    {"test_record a; wait 2147483648; test_record b", {"a"}, ""},
	    {"test_record a; wait 4294967297; test_record b", {"a"}, ""},
	    {"test_record a; wait", {"a"}, ""},
	    {"WAIT; test_record b", {"b"}, "Unknown command \"WAIT\"\n"},
	    {"wait2; test_record b", {"b"}, "Unknown command \"wait2\"\n"},
	    {"nosuch_h14 x; test_record after", {"after"}, "Unknown command \"nosuch_h14\"\n"},
	    // A quoted command word: the text is read on from after the opening quote.
	    {"\"test_record\" a", {" a"}, ""},
	};
	for (const QueueCase &c : cases)
	{
		Recorded.clear();
		QueueCommandString(c.Text);
		EXPECT_EQ(Recorded, c.Now) << c.Text;
		EXPECT_EQ(TakePrinted(), c.Printed) << c.Text;
		C_ClearDelayedCommands();
	}
}

TEST_F(ExecuteTest, WaitCountsWalksOfTheDelayedCommands)
{
	struct
	{
		const char *Text;
		int Walks; // the walk that runs the rest
	} cases[] = {
	    {"wait; test_record x", 2},
	    {"wait 2; test_record x", 3},
	    {"wait 0x2; test_record x", 3},
	    {"wait 010; test_record x", 9},
	};
	for (const auto &c : cases)
	{
		Recorded.clear();
		QueueCommandString(c.Text);
		for (int walk = 1; walk <= c.Walks; walk++)
		{
			EXPECT_TRUE(Recorded.empty()) << c.Text << " walk " << walk;
			C_RunDelayedCommands();
		}
		EXPECT_EQ(Recorded, Strings{"x"}) << c.Text;
		EXPECT_EQ(C_ClearDelayedCommands(), 0);
	}

	// A second wait met inside the walk is ticked in that same walk.
	Recorded.clear();
	QueueCommandString("wait; test_record a; wait; test_record b");
	C_RunDelayedCommands();
	EXPECT_TRUE(Recorded.empty());
	C_RunDelayedCommands();
	EXPECT_EQ(Recorded, Strings{"a"});
	C_RunDelayedCommands();
	EXPECT_EQ(Recorded, (Strings{"a", "b"}));

	QueueCommandString("wait 5; test_record c");
	EXPECT_EQ(C_ClearDelayedCommands(), 1);
	C_RunDelayedCommands();
	EXPECT_EQ(Recorded.size(), 2u);
}

TEST_F(ExecuteTest, KeyConfAllowsOnlyItsCommands)
{
	ReadingKeyConf = true;
	QueueCommandString("test_record a; wait; +forward; alias test_keyalias test_record");
	ReadingKeyConf = false;
	EXPECT_TRUE(Recorded.empty());
	EXPECT_EQ(TakePrinted(), "Invalid command for KEYCONF: test_record a\n"
	                         "Invalid command for KEYCONF: wait\n"
	                         "Invalid command for KEYCONF: +forward\n");
	EXPECT_NE(FindConsoleCommand("test_keyalias"), nullptr);
	EXPECT_EQ(C_ClearDelayedCommands(), 0);
}

TEST_F(ExecuteTest, StartUpHoldsCommandsBack)
{
	FBaseCVar *var = C_CreateCVar("test_startup", CVAR_Int, 0);
	// The start-up road needs a "warp" command to hold back; the game's own may exist already.
	FConsoleCommand warp("warp", nullptr);
	TakePrinted();
	gamestate = GameState_Startup;
	QueueCommandString("test_record held; warp MAP01; test_startup 7; pullin x.wad; warp MAP02 x");
	EXPECT_TRUE(Recorded.empty());
	EXPECT_EQ(var->GetValueAs(CVAR_Int).Int, 7);
	EXPECT_STREQ(PendingWarp.GetText(), "warp MAP02 x");
	// "pullin" is one of the commands that run at once.
	EXPECT_EQ(TakePrinted(), "\x1c"
	                         "+Pullin"
	                         "\x1c"
	                         "- is only valid from .cfg\nfiles and only when used at startup.\n");

	gamestate = GameState_Level;
	C_RunDelayedCommands();
	EXPECT_EQ(Recorded, Strings{"held"});
	EXPECT_EQ(C_ClearDelayedCommands(), 0);
	delete var;
}

TEST_F(ExecuteTest, HeldBackCommandWhoseObjectWentRunsNothing)
{
	QueueCommandString("alias test_gone \"test_record gone\"");
	gamestate = GameState_Startup;
	QueueCommandString("test_gone");
	C_ClearAliases();
	gamestate = GameState_Level;
	C_RunDelayedCommands();
	EXPECT_TRUE(Recorded.empty());
	EXPECT_EQ(C_ClearDelayedCommands(), 0);
}

TEST_F(ExecuteTest, ShowsAndSetsCVars)
{
	auto *var = new FIntCVar("test_shown", 3, 0, nullptr, "A test variable");
	QueueCommandString("test_shown");
	EXPECT_EQ(TakePrinted(), "A test variable\n\"test_shown\" is \"3\" (default: \"3\")\n");
	QueueCommandString("TEST_SHOWN 12");
	EXPECT_EQ(var->GetValue(), 12);
	QueueCommandString("test_shown");
	EXPECT_EQ(TakePrinted(), "A test variable\n\"test_shown\" is \"12\" (default: \"3\")\n");
	delete var;

	// A description that begins with "$" is the string-table text of that name.
	GStringTable.InsertString(0, LANGID_Override, FName("TEST_DESC"), "Localized description");
	GStringTable.UpdateLanguage(nullptr);
	var = new FIntCVar("test_localized", 1, 0, nullptr, "$TEST_DESC");
	QueueCommandString("test_localized");
	EXPECT_EQ(TakePrinted(), "Localized description\n\"test_localized\" is \"1\" (default: \"1\")\n");
	delete var;
	GStringTable.DeleteString(LANGID_Override, FName("TEST_DESC"));
}

TEST_F(ExecuteTest, ButtonWordsPressAndReleaseWithTheKey)
{
	FActionButtons saved = ButtonTable;
	ButtonTable.Initialize(GameButtonNames, 32);
	static int releases;
	releases = 0;
	FActionButton *forward = ButtonTable.FindButton("forward");
	ASSERT_NE(forward, nullptr);
	forward->OnRelease = [] { releases++; };

	ExecuteCommandText("+forward", 30);
	ExecuteCommandText("+FORWARD", 31);
	EXPECT_TRUE(forward->IsDown);
	ExecuteCommandText("-forward", 30);
	EXPECT_TRUE(forward->IsDown);
	ExecuteCommandText("-forward", 31);
	EXPECT_FALSE(forward->IsDown);
	EXPECT_EQ(releases, 2);
	// A word that names no button goes on to commands and CVars.
	QueueCommandString("+test_nobutton");
	EXPECT_EQ(TakePrinted(), "Unknown command \"+test_nobutton\"\n");
	ButtonTable = saved;
}

TEST_F(ExecuteTest, DelayedCommandKeepsTheUnsafeStateItWasMadeIn)
{
	{
		FUnsafeContextGuard unsafe(true);
		QueueCommandString("wait; atexit \"test_record never\"");
	}
	QueueCommandString("wait; test_record safe");
	C_RunDelayedCommands();
	{
		// Running them later from an unsafe runner does not make the safe one unsafe.
		FUnsafeContextGuard unsafe(true);
		C_RunDelayedCommands();
	}
	EXPECT_EQ(TakePrinted(), "\x1c"
	                         "GCannot execute unsafe command "
	                         "\x1c"
	                         "Fatexit\n");
	EXPECT_EQ(Recorded, Strings{"safe"});
	EXPECT_FALSE(UnsafeContext);

	// The state made unsafe for the delayed text is restored even when that text throws.
	QueueCommandString("wait; test_throw");
	C_RunDelayedCommands();
	EXPECT_THROW(C_RunDelayedCommands(), CRecoverableError);
	EXPECT_FALSE(UnsafeContext);
	EXPECT_EQ(C_ClearDelayedCommands(), 0);
}

TEST_F(ExecuteTest, AliasLeftByAnExceptionIsIdleAgain)
{
	QueueCommandString("alias test_boom \"test_throw\"");
	EXPECT_THROW(QueueCommandString("test_boom"), CRecoverableError);
	EXPECT_THROW(QueueCommandString("test_boom"), CRecoverableError);
	EXPECT_EQ(TakePrinted(), "");
}

TEST_F(ExecuteTest, ReadsExecFiles)
{
	const std::string dir = TempFolder();
	WriteFile("test_extra.wad", "PWAD");
	const std::string other = WriteFile("test_other.cfg", "test_record three\npullin test_sub.wad\n");
	const std::string main = WriteFile("test_main.cfg", "// a comment line\n"
	                                                    "test_record one // trailing\n"
	                                                    "test_record \"two // kept\"\n"
	                                                    "x\n"
	                                                    "\n"
	                                                    "pullin test_extra.wad test_missing.wad\n"
	                                                    "exec " +
	                                                        other +
	                                                        "\n"
	                                                        "test_record four\r\n");
	FDeferredCommandList *list = C_ReadExecFile(main.c_str(), nullptr);
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(ToStrings(list->Commands), (Strings{"test_record one ", "test_record \"two // kept\"",
	                                              "test_record three", "test_record four\r"}));
	EXPECT_EQ(ToStrings(list->PullinFiles),
	          (Strings{dir + "test_extra.wad", "test_missing.wad", "test_sub.wad"}));

	list->ExecCommands();
	EXPECT_EQ(Recorded, (Strings{"one", "two // kept", "three", "four"}));

	TDynArray<FString> files;
	list->AddPullins(files, nullptr);
	EXPECT_EQ(ToStrings(files), Strings{dir + "test_extra.wad"});
	delete list;
	TakePrinted();

	EXPECT_EQ(C_ReadExecFile((dir + "test_none.cfg").c_str(), nullptr), nullptr);
	EXPECT_EQ(TakePrinted(), "Could not open \"" + dir + "test_none.cfg\"\n");
}

TEST_F(ExecuteTest, RunsExecFiles)
{
	const std::string file = WriteFile("test_run.cfg", "test_record a; test_record b\npullin test_x.wad\n");
	EXPECT_TRUE(C_RunExecFile(file.c_str()));
	EXPECT_EQ(Recorded, (Strings{"a", "b"}));
	EXPECT_EQ(TakePrinted(), "\x1c"
	                         "+Notice: Pullin files were ignored.\n");

	const std::string empty = WriteFile("test_empty.cfg", "// nothing\nx\n");
	EXPECT_FALSE(C_RunExecFile(empty.c_str()));
	EXPECT_EQ(TakePrinted(), "");
}

TEST_F(ExecuteTest, ExecFileThatExecsItselfStops)
{
	const std::string path = TempPath("test_self.cfg");
	WriteFile("test_self.cfg", "exec " + path + "\ntest_record s\n");
	FDeferredCommandList *list = C_ReadExecFile(path.c_str(), nullptr);
	ASSERT_NE(list, nullptr);
	const std::string printed = TakePrinted();
	EXPECT_EQ(printed, "Exec file \"" + path + "\" not read: exec files nested more than 32 deep\n");
	EXPECT_EQ(list->Commands.Size(), 32u);
	delete list;

	// The same when the nesting happens while the commands run.
	FConsoleCommand exec("test_exec", [](FCommandLine &argv, int) { C_RunExecFile(argv[1]); });
	const std::string runPath = TempPath("test_selfrun.cfg");
	WriteFile("test_selfrun.cfg", "test_record r\ntest_exec " + runPath + "\n");
	EXPECT_TRUE(C_RunExecFile(runPath.c_str()));
	EXPECT_EQ(Recorded.size(), 32u);
	EXPECT_NE(TakePrinted().find("nested more than 32 deep"), std::string::npos);
}

// The value a start-up list leaves a CVar at, read before the list runs: the last plain setting
// wins, in any case of the name; one behind a "wait" or beside another command is not counted.
TEST_F(ExecuteTest, FindsTheLastPlainSettingOfACVarInAList)
{
	FDeferredCommandList list;
	for (const char *command : {"vid_fullscreen 1", "echo vid_fullscreen 0", "VID_Fullscreen 0 ",
	                            "wait 5; vid_fullscreen 1", "vid_fullscreen 1; echo x", "vid_fullscreen"})
		list.AddCommand(command, nullptr);
	EXPECT_EQ(std::string(list.LastValueSetFor("vid_fullscreen").GetText()), "0");
	EXPECT_TRUE(list.LastValueSetFor("vid_vsync").IsEmpty());
}

TEST_F(ExecuteTest, JoinsProgramArguments)
{
	struct
	{
		Strings Args;
		const char *Expected;
	} cases[] = {
	    {{"+quit"}, "+quit"},
	    {{"+has space"}, "+has space"},
	    {{"+set", "developer", "1"}, "+set developer 1 "},
	    {{"+echo", "a b", ""}, "+echo \"a b\" \"\" "},
	    {{"+say", "a\"b"}, "+say \"a\\\"b\" "},
	};
	for (const auto &c : cases)
	{
		TDynArray<FString> args;
		for (const std::string &a : c.Args)
		{
			args.Push(a.c_str());
		}
		EXPECT_STREQ(JoinArguments(args.Data(), int(args.Size())).GetText(), c.Expected);
	}
}

TEST_F(ExecuteTest, CollectsPlusCommandArguments)
{
	const FProgramArgs saved = ProgramArgs;
	const char *argv[] = {"tarvex", "+set",        "developer", "1",       "-file", "x.wad",
	                      "+echo",  "hello world", "+quit",     "+pullin", "y.wad", "loose.wad"};
	ProgramArgs.SetArgs(12, const_cast<char **>(argv));
	FDeferredCommandList *list = C_ParseCommandLineCommands(nullptr);
	ProgramArgs = saved;
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(ToStrings(list->Commands),
	          (Strings{"set developer 1 ", "echo \"hello world\" ", "quit", "pullin y.wad loose.wad "}));
	EXPECT_EQ(list->PullinFiles.Size(), 0u);
	delete list;

	const char *none[] = {"tarvex", "-iwad", "doom.wad"};
	ProgramArgs.SetArgs(3, const_cast<char **>(none));
	EXPECT_EQ(C_ParseCommandLineCommands(nullptr), nullptr);
	ProgramArgs = saved;
}

TEST_F(ExecuteTest, AtExitCommandsRunNewestFirstAtShutdown)
{
	QueueCommandString("atexit \"test_record one\" \"test_record two\"");
	QueueCommandString("atexit");
	EXPECT_EQ(TakePrinted(), "Registered atexit commands:\ntest_record two\ntest_record one\n");
	// Shutdown tears the console down, so it runs in a child process.
	auto shutdown = []
	{
		QueueCommandString("alias test_bye \"test_record bye\"");
		C_RunAtExitCommands();
		const bool ok = Recorded == Strings{"two", "one"} && FindConsoleCommand("test_bye") == nullptr &&
		                ConsoleScrollback == nullptr;
		fprintf(stderr, ok ? "shutdown ok" : "shutdown wrong");
		exit(0);
	};
	EXPECT_EXIT(shutdown(), ::testing::ExitedWithCode(0), "shutdown ok");
	{
		FUnsafeContextGuard unsafe(true);
		QueueCommandString("atexit \"test_record three\"");
	}
	QueueCommandString("atexit");
	EXPECT_EQ(TakePrinted(), "\x1c"
	                         "GCannot execute unsafe command "
	                         "\x1c"
	                         "Fatexit\n"
	                         "Registered atexit commands:\ntest_record two\ntest_record one\n");
}

// A command held back at start-up runs later in the unsafe state it was queued in, not in the
// state of whoever runs the delayed commands.
TEST_F(ExecuteTest, HeldBackCommandKeepsTheUnsafeStateItWasMadeIn)
{
	gamestate = GameState_Startup;
	{
		FUnsafeContextGuard unsafe(true);
		QueueCommandString("atexit \"test_record never\"");
	}
	QueueCommandString("test_record safe");
	gamestate = GameState_Level;
	TakePrinted();
	C_RunDelayedCommands();
	EXPECT_EQ(TakePrinted(), "\x1c"
	                         "GCannot execute unsafe command "
	                         "\x1c"
	                         "Fatexit\n");
	EXPECT_EQ(Recorded, Strings{"safe"});
	EXPECT_FALSE(UnsafeContext);
	EXPECT_EQ(C_ClearDelayedCommands(), 0);
}

namespace
{
	// Runs the body in a child process that the alarm ends after `seconds`: without the bounds
	// under test the body would not finish. The body prints "ok" when its checks hold.
	template <class Body> void RunsWithin(unsigned seconds, Body body)
	{
		EXPECT_EXIT(
		    {
			    alarm(seconds);
			    const bool ok = body();
			    fprintf(stderr, ok ? "ok" : "wrong");
			    exit(0);
		    },
		    ::testing::ExitedWithCode(0), "^ok$");
	}
} // namespace

TEST_F(ExecuteTest, AliasesThatFanOutStopAtTheCommandBudget)
{
	// 2^40 commands without a budget.
	for (int i = 0; i < 40; i++)
	{
		QueueCommandString(("alias fanout" + std::to_string(i) + " \"fanout" + std::to_string(i + 1) +
		                    ";fanout" + std::to_string(i + 1) + "\"")
		                       .c_str());
	}
	QueueCommandString("alias fanout40 \"test_record x\"");
	TakePrinted();
	RunsWithin(20,
	           []
	           {
		           QueueCommandString("fanout0");
		           const std::string printed = TakePrinted();
		           const bool stopped =
		               printed == "Command execution stopped: more than 100000 commands at once.\n";
		           const bool bounded = !Recorded.empty() && Recorded.size() < 100000;
		           // The next pass has its budget again.
		           Recorded.clear();
		           QueueCommandString("test_record after");
		           return stopped && bounded && Recorded == Strings{"after"};
	           });
}

TEST_F(ExecuteTest, ExecFileThatReadsItselfTwiceStopsAtTheBudget)
{
	// The depth limit of 32 holds, but each level reads two more: 2^32 reads.
	const std::string path = TempPath("twice.cfg");
	WriteFile("twice.cfg", "exec " + path + "\nexec " + path + "\ntest_record s\n");
	RunsWithin(20,
	           [&path]
	           {
		           std::unique_ptr<FDeferredCommandList> list(C_ReadExecFile(path.c_str(), nullptr));
		           const std::string printed = TakePrinted();
		           return list != nullptr && list->Commands.Size() < 100000 &&
		                  printed.find("Command execution stopped: more than 100000 commands at once.\n") !=
		                      std::string::npos;
	           });
}

TEST_F(ExecuteTest, AChainOfAliasesStopsAtTheNestingLimit)
{
	// Each alias runs the next: without a limit the stack overflows long before the end.
	constexpr int Count = 20000;
	for (int i = 0; i < Count; i++)
	{
		QueueCommandString(("alias chain" + std::to_string(i) + " chain" + std::to_string(i + 1)).c_str());
	}
	QueueCommandString(("alias chain" + std::to_string(Count) + " \"test_record end\"").c_str());
	TakePrinted();
	QueueCommandString("chain0");
	EXPECT_TRUE(Recorded.empty());
	EXPECT_EQ(TakePrinted(), "Commands nested more than 256 deep: \"chain256\" not run.\n");

	// A short chain still runs to its end.
	QueueCommandString(("chain" + std::to_string(Count - 10)).c_str());
	EXPECT_EQ(Recorded, Strings{"end"});
}

TEST_F(ExecuteTest, AnExecLineLongerThanTheLimitIsRefusedWhole)
{
	// The tail of a cut line would run as a command of its own.
	const std::string longLine = "echo " + std::string(4100, 'A') + " test_record tail";
	const std::string fits = "test_record " + std::string(4095 - 12, 'B');
	const std::string path = WriteFile("longline.cfg", longLine + "\n" + fits + "\ntest_record next\n");
	EXPECT_TRUE(C_RunExecFile(path.c_str()));
	EXPECT_EQ(Recorded, (Strings{std::string(4095 - 12, 'B'), "next"}));
	EXPECT_EQ(TakePrinted(), "Line 1 of \"" + path + "\" is longer than 4095 bytes and is not run.\n");
}

TEST_F(ExecuteTest, AtExitCommandsRegisteredDuringTheExitDoNotRun)
{
	// Registered in the child that exits: the at-exit list is the program's, and what the parent
	// kept would run in every later test's shutdown and show in its listing.
	RunsWithin(20,
	           []
	           {
		           QueueCommandString("alias again \"test_record again; atexit again\"");
		           QueueCommandString("atexit again");
		           C_RunAtExitCommands();
		           return std::count(Recorded.begin(), Recorded.end(), "again") == 1;
	           });
	TakePrinted();
}
