// The FraggleScript thinker: waits and when they end, starts in one tic, variables across runs,
// the line and console starts, the world functions on a tagged room, and a game saved mid-wait.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "fstest_helpers.h"
#include "game/gameserializer.h"
#include "game/levelsnapshot.h"
#include "simulation/records/mapgeometry.h"

namespace
{
	using fstest::FFsMap;

	// The room with its sector tagged 5 and one line with id 3.
	std::string TaggedRoom()
	{
		// Edits the first match of each piece of text, so just one line gets the id. The pieces
		// must appear in RoomTextMap's text exactly as written here: when find misses, replace
		// throws std::out_of_range.
		std::string map = testsupport::RoomTextMap(256, {});
		const std::string light = "lightlevel = 160;";
		map.replace(map.find(light), light.size(), light + " id = 5;");
		const std::string line = "sidefront = 0;";
		map.replace(map.find(line), line.size(), line + " id = 3;");
		return map;
	}

	// The caller owns the map. FFsMap can't be copied, and the tests hand the pointer to a
	// unique_ptr at once, whose end tears the level down.
	FFsMap *Tagged(const std::string &scripts)
	{
		return new FFsMap("[scripts]\n" + scripts, {}, TaggedRoom());
	}

	TEST(FsThinker, WaitsOfNoneAndOneHundredthResumeNextTicAndFiftyAfterSeventeen)
	{
		// A wait is in hundredths of a second and is rounded down to tics of 1/35 second: 1 gives
		// 1 * 35 / 100 = 0 tics and 50 gives 17. Even a wait of 0 tics ends the run for this tic.
		// So "c" comes in tic 3, tics 4 to 19 are silent, and "d" comes in tic 20.
		FFsMap map(
		    "[scripts]\nscript 1 { print(\"a\"); wait(0); print(\"b\"); wait(1); print(\"c\"); wait(50); "
		    "print(\"d\"); }\nstartscript(1);\n");
		EXPECT_EQ(map.Tick(), "a\n");
		EXPECT_EQ(map.Tick(), "b\n");
		EXPECT_EQ(map.Tick(), "c\n");
		EXPECT_EQ(map.Tick(16), "");
		EXPECT_EQ(map.Tick(), "d\n");
	}

	TEST(FsThinker, TwoStartsInOneTicRunTheLastFirst)
	{
		// startscript queues a run and goes on, so nothing prints while the map loads. The latest
		// start is the first to run in the next tic.
		FFsMap map("[scripts]\nscript 1 { print(\"one\"); }\nscript 2 { print(\"two\"); }\nstartscript(1); "
		           "startscript(2);\n");
		EXPECT_EQ(map.Tick(), "two\none\n");
	}

	TEST(FsThinker, ScriptwaitEndsWhenTheScriptIsGoneAndScriptwaitpreWhenItRuns)
	{
		// In the first tic all five runs get as far as their waits. Script 9 doesn't exist, which
		// ends a scriptwait for it at the next check but leaves a scriptwaitpre waiting for good.
		// Script 1's wait(10) is 10 * 35 / 100 = 3 tics, so it ends in tic 4.
		FFsMap map("[scripts]\nscript 1 { wait(10); print(\"one done\"); }\n"
		           "script 2 { scriptwait(1); print(\"after one\"); }\n"
		           "script 3 { scriptwaitpre(4); print(\"four started\"); }\n"
		           "script 4 { wait(1); print(\"four\"); }\n"
		           "script 5 { scriptwait(9); print(\"nine is not running\"); }\n"
		           "script 6 { scriptwaitpre(9); print(\"never\"); }\n"
		           "startscript(1); startscript(2); startscript(3); startscript(5); startscript(6);\n");
		EXPECT_EQ(map.Tick(), "");
		EXPECT_EQ(map.Tick(), "nine is not running\n");
		// Script 1 ends in the tic its wait does, and script 2 checks after it in that tic.
		EXPECT_EQ(map.Tick(2), "one done\nafter one\n");
		// Script 3 has been waiting since the first tic for this start. It goes on in the tic
		// script 4 begins, one tic before script 4 prints, since wait(1) holds that back to the
		// next.
		EXPECT_TRUE(FS_RunScript(map.Level.get(), 4, nullptr));
		EXPECT_EQ(map.Tick(), "four started\n");
		EXPECT_EQ(map.Tick(), "four\n");
		// Script 6 is still waiting here and must stay silent.
		EXPECT_EQ(map.Tick(20), "");
	}

	TEST(FsThinker, WhileTheLevelScriptWaitsItsVariablesAreOutOfReach)
	{
		// The level's script suspends itself with wait(10), 3 tics, while the first run of script
		// 1 is queued. That run looks for g in tic 1, doesn't find it and ends with an error; the
		// run started after the wait finds it in tic 4.
		FFsMap map(
		    "[scripts]\nint g = 7;\nscript 1 { print(g); }\nstartscript(1);\nwait(10);\nstartscript(1);\n");
		EXPECT_EQ(map.Tick(), "Script 1, line 0: unknown variable 'g'\n\n");
		EXPECT_EQ(map.Tick(2), "");
		EXPECT_EQ(map.Tick(), "7\n");
	}

	TEST(FsThinker, RunScriptRefusesNumbersOutsideTheTableAndUndefinedScripts)
	{
		// The table takes 0 to 256: 257 and -1 lie just outside it, while 9 is inside it but has
		// no script. The two accepted starts print in reverse order, the later one first.
		FFsMap map("[scripts]\nscript 0 { print(\"zero\"); }\nscript 256 { print(\"last\"); }\n");
		EXPECT_FALSE(FS_RunScript(map.Level.get(), 257, nullptr));
		EXPECT_FALSE(FS_RunScript(map.Level.get(), -1, nullptr));
		EXPECT_FALSE(FS_RunScript(map.Level.get(), 9, nullptr));
		EXPECT_TRUE(FS_RunScript(map.Level.get(), 256, nullptr));
		EXPECT_TRUE(FS_RunScript(map.Level.get(), 0, nullptr));
		EXPECT_EQ(map.Tick(), "zero\nlast\n");
		// A level without a thinker refuses a start by returning false, even for number 0.
		FFsMap none("");
		EXPECT_FALSE(FS_RunScript(none.Level.get(), 0, nullptr));
	}

	TEST(FsThinker, FpukeAloneShowsItsUsage)
	{
		EXPECT_EQ(ObjTest::RunCommand("fpuke"), " fpuke <script>\n");
	}

	TEST(FsThinker, ScriptDebugListsEachStatementsTokens)
	{
		// The variable is looked up before there is a map, whose constructor would otherwise be
		// what sets the console variables up.
		maptest::EnsureCVars();
		FBaseCVar *debug = FindConsoleVariable("script_debug");
		ASSERT_NE(debug, nullptr);
		UCVarValue on{}, off{};
		on.Bool = 1;
		// Switched on before the load, because the level's script runs during it, and off again
		// straight after, so that later tests don't print token lists.
		debug->ForceSet(on, CVAR_Bool);
		FFsMap map("[scripts]\nprint(\"a\", 1);\n");
		debug->ForceSet(off, CVAR_Bool);
		// The list of a statement's tokens comes before the statement runs: its own output, "a1",
		// is last.
		EXPECT_EQ(map.Output, "\n'print' \t\t --function name\n'(' \t\t --operator\n'a' \t\t --string\n"
		                      "',' \t\t --operator\n'1' \t\t --number\n')' \t\t --operator\na1\n");
	}

	TEST(FsThinker, TagwaitWaitsForAMovingFloorAndALightFade)
	{
		// The floor's wait is over in tic 4, and the fade begins in that same tic. From 160 to 96
		// by 16 is four steps; the first is taken in tic 4, so the light is reported in tic 7.
		std::unique_ptr<FFsMap> map(
		    Tagged("script 1 { movefloor(5, 32, 8); tagwait(5); print(\"floor \", "
		           "floorheight(5)); fadelight(5, 96, 16); tagwait(5); print(\"light \", "
		           "lightlevel(5)); }\nstartscript(1);\n"));
		EXPECT_EQ(map->Tick(), "");
		EXPECT_EQ(map->Tick(2), "");
		EXPECT_EQ(map->Tick(), "floor 32\n");
		EXPECT_EQ(map->Tick(2), "");
		EXPECT_EQ(map->Tick(), "light 96\n");
	}

	TEST(FsThinker, AFadeFrom160To96At16TakesFourTics)
	{
		// Three steps of 16 leave 160 - 48 = 112 with the fade still attached to the sector. The
		// fourth reaches 96, and the fade has to detach itself in that tic.
		std::unique_ptr<FFsMap> map(Tagged("fadelight(5, 96, 16);\n"));
		const Sector &sector = map->Level->sectors[0];
		map->Tick(3);
		EXPECT_EQ(sector.lightlevel, 112);
		EXPECT_NE(sector.lightingdata, nullptr);
		map->Tick();
		EXPECT_EQ(sector.lightlevel, 96);
		EXPECT_EQ(sector.lightingdata, nullptr);
	}

	TEST(FsThinker, LightLevelClampsAndAFadeAimsAtTheLowByte)
	{
		// Setting a level clamps it to the largest signed 16-bit number, while a fade keeps the
		// low byte of its target: 300 is 256 + 44, so it aims at 44. At speed 255 the way from 100
		// takes one tic. The second fade, asked for while the first is attached, doesn't replace
		// it, or the level would not be 44.
		std::unique_ptr<FFsMap> map(Tagged(
		    "print(lightlevel(5, 40000)); lightlevel(5, 100); fadelight(5, 300, 255); fadelight(5, 10);\n"));
		EXPECT_EQ(map->Output, "32767\n");
		map->Tick();
		EXPECT_EQ(map->Level->sectors[0].lightlevel, 44);
		EXPECT_EQ(map->Level->sectors[0].lightingdata, nullptr);
	}

	TEST(FsThinker, LineflagTakesFifteenAndRefusesNineToFourteen)
	{
		// The number is a bit position and the result is the bit's value: 1 << 15 is 32768, and
		// flag 0 gives 1. An error ends its run, so each refused call has a script to itself, and
		// the messages come in reverse order of the starts.
		std::unique_ptr<FFsMap> map(Tagged("print(lineflag(0, 15, 1)); print(lineflag(0, 0));\n"
		                                   "script 1 { lineflag(0, 9); }\nscript 2 { lineflag(0, 14); }\n"
		                                   "script 3 { lineflag(99, 1); }\nstartscript(1); startscript(2); "
		                                   "startscript(3);\n"));
		EXPECT_EQ(map->Output, "32768\n1\n");
		EXPECT_EQ(map->Tick(), "Script 3, line 0: LineFlag: Invalid line number.\n\n"
		                       "Script 2, line 0: LineFlag: Invalid flag number.\n\n"
		                       "Script 1, line 0: LineFlag: Invalid flag number.\n\n");
	}

	TEST(FsThinker, TheEmulatedCommands)
	{
		// The line end is a real one inside the script's string, and the command must still be
		// read whole.
		FFsMap map("[scripts]\nruncommand(\"gravity 0.5\n\");\n");
		EXPECT_EQ(map->gravity, 400);
		// An unknown command is skipped with its operands up to the semicolon, and the ones after
		// it still run. The density is stored on another scale than it is given in, 400 becoming
		// 70; the colour is read as hexadecimal.
		FS_EmulateCommand(map.Level.get(), "nosuch 1 2; gr_fogdensity 400; gr_fogcolor ff8000");
		EXPECT_EQ(map->fogdensity, 70);
		EXPECT_EQ(map->fadeto, 0xff8000u);
	}

	// Writing and reading go through the same G_SerializeLevel, and the way the archive was opened
	// decides the direction. A text written with `hub` set is read back with it set.
	std::string SavedLevel(FFsMap &map, bool hub = false)
	{
		FDoomSerializer arc(map.Level.get());
		EXPECT_TRUE(arc.OpenWriter(false));
		G_SerializeLevel(arc, map.Level.get(), hub);
		return arc.GetOutput();
	}

	// Returns an empty string on success, otherwise the error followed by what was printed before
	// it. Lines printed by a successful read are dropped.
	std::string ReadInto(FFsMap &map, const std::string &text, bool hub = false)
	{
		maptest::PrintCapture capture;
		FDoomSerializer arc(map.Level.get());
		EXPECT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		try
		{
			G_SerializeLevel(arc, map.Level.get(), hub);
		}
		catch (const CRecoverableError &error)
		{
			return std::string(error.what()) + "\n" + capture.Output();
		}
		return "";
	}

	// Script 1 sets local to 40 + 3 = 43 in tic 1. Its waits are 7 and 3 tics, so "43text3" comes
	// in tic 8 and "44" in tic 11. The save tests stop after 2 or 5 tics, inside the first wait,
	// with an int, a string and a level variable to bring back.
	const char *const WaitingSource =
	    "[scripts]\nint level = 3;\nscript 1 { int local = 40; string s = \"text\"; local = local + level; "
	    "wait(20); print(local, s, level); local++; wait(10); print(local); }\n"
	    "script 2 { level = level + 1; }\nstartscript(1);\n";

	TEST(FsSave, AGameSavedMidWaitGoesOnAsTheUnbrokenOne)
	{
		FFsMap unbroken(WaitingSource);
		FFsMap saved(WaitingSource);
		unbroken.Tick(5);
		saved.Tick(5);
		const std::string text = SavedLevel(saved);
		EXPECT_NE(text.find("fragglethinker"), std::string::npos);

		// Loading this map has queued its own start of script 1. The save must replace that run
		// and not add to it, or the lines would be printed twice.
		FFsMap loaded(WaitingSource);
		ASSERT_EQ(ReadInto(loaded, text), "");
		ASSERT_NE(loaded.Thinker(), nullptr);
		const std::string expected = unbroken.Tick(40);
		EXPECT_EQ(expected, "43text3\n44\n");
		EXPECT_EQ(loaded.Tick(40), expected);
	}

	TEST(FsSave, AHubSnapshotKeepsTheWaitingScripts)
	{
		FFsMap unbroken(WaitingSource);
		FFsMap left(WaitingSource);
		unbroken.Tick(5);
		left.Tick(5);
		// The same round trip in the hub form, with both maps stopped in the first wait.
		const std::string snapshot = SavedLevel(left, true);
		FFsMap back(WaitingSource);
		ASSERT_EQ(ReadInto(back, snapshot, true), "");
		EXPECT_EQ(back.Tick(40), unbroken.Tick(40));
	}

	// The scripts' share of the state digest: none without a thinker, the same for the same
	// state (a loaded save included), and moved by a waiting script's variable, a level variable
	// and a run's end.
	TEST(FsSave, TheStateDigestTakesInTheRunningScriptsAndSurvivesASave)
	{
		// Text without a section header makes no thinker, and 0 is the digest of that.
		FFsMap plain("nothing here");
		EXPECT_EQ(FS_StateDigest(plain.Level.get()), 0u);

		FFsMap unbroken(WaitingSource);
		FFsMap saved(WaitingSource);
		unbroken.Tick(5);
		saved.Tick(5);
		const uint32_t before = FS_StateDigest(unbroken.Level.get());
		EXPECT_NE(before, 0u);
		// Two separate maps in the same state must agree, so nothing that differs between them,
		// such as an object's address, may go into the digest.
		EXPECT_EQ(FS_StateDigest(saved.Level.get()), before);

		FFsMap loaded(WaitingSource);
		ASSERT_EQ(ReadInto(loaded, SavedLevel(saved)), "");
		EXPECT_EQ(FS_StateDigest(loaded.Level.get()), before);
		// 40 tics take both maps past the two waits and the run's end. Comparing in each tic names
		// the first one where they part.
		for (int tic = 0; tic < 40; tic++)
		{
			unbroken.Tick();
			loaded.Tick();
			ASSERT_EQ(FS_StateDigest(loaded.Level.get()), FS_StateDigest(unbroken.Level.get())) << tic;
		}

		// The running script's own variable, then the level script's.
		DRunningScript *run = saved.Thinker()->RunningScripts->next;
		ASSERT_NE(run, nullptr);
		DFsVariable *local = nullptr;
		// A suspended run holds its variables itself, in buckets that each chain several, so they
		// are searched here rather than in the script.
		for (DFsVariable *bucket : run->variables)
			for (DFsVariable *v = bucket; v != nullptr; v = v->next)
				if (v->name.Compare("local") == 0) local = v;
		ASSERT_NE(local, nullptr);
		local->value++;
		EXPECT_NE(FS_StateDigest(saved.Level.get()), before);
		// Each change is undone before the next, so that every comparison shows the effect of one
		// value.
		local->value--;
		EXPECT_EQ(FS_StateDigest(saved.Level.get()), before);
		saved.LevelVariable("level")->value = 4;
		EXPECT_NE(FS_StateDigest(saved.Level.get()), before);
		saved.LevelVariable("level")->value = 3;
		run->wait_data++;
		EXPECT_NE(FS_StateDigest(saved.Level.get()), before);
		run->wait_data--;
		// Past both waits the run is gone, and so is its share.
		saved.Tick(40);
		EXPECT_NE(FS_StateDigest(saved.Level.get()), before);
		// Just the head entry is left in the list.
		EXPECT_EQ(saved.Thinker()->RunningScripts->next, nullptr);
	}

	// Changes the first match. A text that isn't found is reported, since an unchanged save would
	// load well and leave the caller's own check with a misleading failure.
	std::string Replaced(std::string text, const std::string &from, const std::string &to)
	{
		const size_t at = text.find(from);
		EXPECT_NE(at, std::string::npos) << from;
		if (at != std::string::npos) text.replace(at, from.size(), to);
		return text;
	}

	TEST(FsSave, ValuesOutsideTheirRangeRefuseTheSave)
	{
		FFsMap saved(WaitingSource);
		saved.Tick(2);
		const std::string text = SavedLevel(saved);
		// Each case spoils one value and names the key the error must mention. 400 is past the
		// script table's last number, 256. The comma after the 1 keeps the search from matching a
		// longer number that starts with 1.
		const struct
		{
			const char *From, *To, *Key;
		} cases[] = {
		    {"\"wait_type\":1", "\"wait_type\":7", "wait_type"},
		    {"\"scriptnum\":1,", "\"scriptnum\":400,", "scriptnum"},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.Key);
			// A new map for each case, so that a read broken off halfway can't affect the next.
			FFsMap loaded(WaitingSource);
			const std::string error = ReadInto(loaded, Replaced(text, c.From, c.To));
			EXPECT_NE(error.find(c.Key), std::string::npos) << error;
		}
		// The suspended run's resume point, past the end of its script's text.
		const std::string pastEnd =
		    std::regex_replace(text, std::regex("\"save_point\":[1-9][0-9]*"), "\"save_point\":9999999",
		                       std::regex_constants::format_first_only);
		// Shows that the pattern matched. It skips resume points of 0 and changes the first other
		// one, to a number far beyond the length of this short source.
		ASSERT_NE(pastEnd, text);
		FFsMap loaded(WaitingSource);
		const std::string error = ReadInto(loaded, pastEnd);
		EXPECT_NE(error.find("save_point"), std::string::npos) << error;
	}
} // namespace
