// The built-in functions and the level p-codes on assembled modules in a loaded room: the
// argument check and the indices outside the table, string and number functions, named script
// starts, custom keys, line and sector p-codes, and the players' table.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "acstest_helpers.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/statusbar/basestatusbar.h"
#include "simulation/levelscripts/acsplanewatcher.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "framework/console/cvars.h"
#include "framework/textures/palette.h"
#include "framework/textures/translationtables.h"

#include <cstring>
#include <strings.h>
#include <memory>

namespace
{
	using acstest::Count;
	using acstest::FAcsMap;

	// A korva-namespace room 256 wide: line 0 has id 5 and custom keys, the sector tag 3 and a key.
	std::string KeyedRoom()
	{
		// The map is built as text and parsed at load, so the numbers here are the ones the tests
		// below expect back: a floor of 8 is read as 8 * 65536, a light level of 160 as 160. It
		// has no thing blocks, so no actor has a tid in this room.
		std::string map = "namespace = \"korva\";\n";
		// The corners run clockwise, up the west wall first. The front of a line is its right-hand
		// side, so in this order the front sides face into the room; reversed, they would face out
		// of it.
		const int corners[4][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}};
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = " + std::to_string(i) + "; blocking = true;";
			if (i == 0) map += " id = 5; user_power = 7; user_ratio = 1.5;";
			map += " }\n";
			map += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; offsety = 12.0; }\n";
		}
		map += "sector { heightfloor = 8; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; id = 3; user_depth = 4; }\n";
		return map;
	}

	// What one script run leaves behind, copied out so that it can be checked after the map itself
	// has been destroyed.
	struct FRun
	{
		// Starts at 0, and 0 is also what many cases expect, so a case that must show its script
		// ran to the end pushes another value last.
		int32_t Var0 = 0;
		std::string Output;
	};

	// Runs `body` as script 1 at once and returns map variable 0 and the printed output.
	FRun RunScript(const std::string &body, const std::string &head = "", uint32_t compat2 = 0)
	{
		// `head` goes before the script because strings have to be declared there. The body must
		// leave its result on top of the stack, as the StoreMapVar added after it takes that
		// value.
		FAcsMap map("module chunked\n" + head + "script 1 closed\n" + body + "\n StoreMapVar 0\n EndScript\n",
		            {}, {}, KeyedRoom());
		// The flags go on the loaded level before the start: the script runs inside Start, so a
		// flag set later would come too late for its p-codes.
		map->compatflags2 |= compat2;
		FRun run;
		// Begun only after the load, so Output holds what the script printed and the counts in the
		// tests are not upset by messages from loading.
		maptest::PrintCapture capture;
		// Start_RunNow runs the script within this call. That is why the variable can be read
		// straight afterwards, without a tic, and why the bodies must not wait.
		map.Start(1, {}, DLevelScript::Start_RunNow);
		run.Output = capture.Output();
		run.Var0 = map.Modules()->GetModule(0)->MapVarValues[0];
		return run;
	}

	// One row of a table-driven test: a script body and the value it must leave in map variable 0.
	// The loops put a space before the body, as instructions are indented in the assembled text.
	struct FCase
	{
		const char *Body;
		int32_t Expected;
	};

	// Declarations handed to RunScript as `head`; a body then pushes a string by its text. "abc"
	// and "ABC" differ in case alone, for the two comparisons, and the user_ names match the keys
	// of KeyedRoom.
	const char *const Strings = "string \"ab\"\nstring \"abc\"\nstring \"ABC\"\nstring "
	                            "\"abcdef\"\nstring \"user_power\"\nstring \"user_ratio\"\nstring "
	                            "\"user_depth\"\nstring \"Korva\"\n";
} // namespace

// Covers the whole and the fixed-point functions. Built-in 48 gives whole square roots, 15 to 3,
// and 0 for a negative number. Built-in 50 takes 3.0 and 4.0 to 5.0, which is 327680. Built-in 208
// takes 1.5 up to 2.0 but -1.5 to -1.0, and 209 moves even the whole 1.0 on to 2.0.
TEST(AcsBuiltins, NumberAndStringFunctions)
{
	// For strings, 15 reads a character code and answers 0 outside the text. Built-in 65 takes
	// characters from the left, with -1 meaning all of them, and 67 a middle part: from 2 for 100
	// gives "cdef", length 4, while a start of 6 or -1 gives an empty text. Comparison 63 minds
	// case and 64 does not; a third argument limits 63 to that many characters, so "abc" equals
	// "abcdef" over 3.
	const FCase cases[] = {
	    {"PushWord 15\n InvokeBuiltin 1 48", 3},
	    {"PushWord 16\n InvokeBuiltin 1 48", 4},
	    {"PushWord -4\n InvokeBuiltin 1 48", 0},
	    {"PushWord 262144\n InvokeBuiltin 1 49", 131072},
	    {"PushWord 196608\n PushWord 262144\n InvokeBuiltin 2 50", 327680},
	    {"PushWord 98304\n InvokeBuiltin 1 207", 65536},
	    {"PushWord 98304\n InvokeBuiltin 1 208", 0x20000},
	    {"PushWord -98304\n InvokeBuiltin 1 208", -0x10000},
	    {"PushWord 65536\n InvokeBuiltin 1 209", 0x20000},
	    {"PushWord \"ab\"\n PushWord 2\n InvokeBuiltin 2 15", 0},
	    {"PushWord \"ab\"\n PushWord 1\n InvokeBuiltin 2 15", 98},
	    {"PushWord \"ab\"\n PushWord -1\n InvokeBuiltin 2 15", 0},
	    // A module string against an equal pooled one, then against its upper-case form.
	    {"PushWord \"abc\"\n PushWord \"abcdef\"\n PushWord 3\n InvokeBuiltin 2 65\n InvokeBuiltin 2 63", 0},
	    {"PushWord \"ABC\"\n PushWord \"abcdef\"\n PushWord 3\n InvokeBuiltin 2 65\n InvokeBuiltin 2 64", 0},
	    {"PushWord \"ABC\"\n PushWord \"abc\"\n InvokeBuiltin 2 63\n PushWord 0\n IsNotEqual", 1},
	    {"PushWord \"abc\"\n PushWord \"abcdef\"\n PushWord 3\n InvokeBuiltin 3 63", 0},
	    {"PushWord \"abc\"\n PushWord \"abcdef\"\n InvokeBuiltin 2 63\n PushWord 0\n IsLess", 1},
	    {"PushWord \"abcdef\"\n PushWord -1\n InvokeBuiltin 2 65\n StringLength", 6},
	    {"PushWord \"abcdef\"\n PushWord 0\n InvokeBuiltin 2 65\n StringLength", 0},
	    {"PushWord \"abcdef\"\n PushWord 2\n PushWord 100\n InvokeBuiltin 3 67\n StringLength", 4},
	    {"PushWord \"abcdef\"\n PushWord 6\n PushWord 1\n InvokeBuiltin 3 67\n StringLength", 0},
	    {"PushWord \"abcdef\"\n PushWord -1\n PushWord 1\n InvokeBuiltin 3 67\n StringLength", 0},
	    {"PushWord 0\n InvokeBuiltin 1 68\n StringLength", 4}, // "None": no activator
	};
	for (const FCase &c : cases)
	{
		const FRun run = RunScript(std::string(" ") + c.Body, Strings);
		// The body and the captured output go into the failure message, because a loop over a
		// table would otherwise not tell which row failed.
		EXPECT_EQ(run.Var0, c.Expected) << c.Body << "\n" << run.Output;
	}
}

// Checks the characters, where the test above checks lengths. Built-in 66 takes the last two of
// "abcdef", "ef"; 67 takes three from index 1, "bcd".
TEST(AcsBuiltins, SubstringsHaveTheRightText)
{
	FAcsMap map(std::string("module chunked\n") + Strings +
	                "script 1 open\n PushWord \"abcdef\"\n PushWord 2\n InvokeBuiltin 2 66\n StoreMapVar 0\n "
	                "PushWord \"abcdef\"\n PushWord 1\n PushWord 3\n InvokeBuiltin 3 67\n StoreMapVar 1\n "
	                "EndScript\n",
	            {}, {}, KeyedRoom());
	// Script 1 is open, so it starts by itself and one tic runs it to its end; no Start call is
	// needed.
	map.Tick();
	FACSModule *m = map.Modules()->GetModule(0);
	EXPECT_STREQ(map.Modules()->LookupString(uint32_t(m->MapVarValues[0])), "ef");
	EXPECT_STREQ(map.Modules()->LookupString(uint32_t(m->MapVarValues[1])), "bcd");
	// Strings made at run time are numbered from 0x7FF00000 up, away from the numbers of the
	// module's own strings. This shows that the result was newly made, not a string the module
	// declared.
	EXPECT_GE(uint32_t(m->MapVarValues[0]), 0x7FF00000u);
}

// InvokeBuiltin takes the number of arguments first and the function's index second. With too few,
// the call is reported and still answers 0, so the script goes on and its stack stays in order.
TEST(AcsBuiltins, TooFewArgumentsAreReportedAndIndicesOutsideTheTableAnswerZero)
{
	FRun run = RunScript(" PushWord 1\n InvokeBuiltin 1 1");
	EXPECT_EQ(Count(run.Output, "Called ACS function index 1 with too few args: 1 (need 2)\n"), 1u)
	    << run.Output;
	EXPECT_EQ(run.Var0, 0);
	run = RunScript(" PushWord 1\n PushWord 2\n InvokeBuiltin 2 3");
	EXPECT_EQ(Count(run.Output, "too few args"), 0u) << run.Output;
	run = RunScript(" PushWord 1\n InvokeBuiltin 1 4");
	EXPECT_EQ(Count(run.Output, "Called ACS function index 4 with too few args: 1 (need 2)\n"), 1u)
	    << run.Output;
	// The 5 pushed first lies under the result. Had a call for one of these indices pushed
	// nothing, StoreMapVar would have kept the 5 instead of 0.
	for (int index : {0, 37, 150, 350, 402, 100000})
	{
		run = RunScript(" PushWord 5\n InvokeBuiltin 0 " + std::to_string(index));
		EXPECT_EQ(run.Var0, 0) << index;
		EXPECT_EQ(Count(run.Output, "too few args"), 0u) << index << run.Output;
	}
	// The stack keeps its depth: the arguments are replaced by the one result.
	run = RunScript(" PushWord 9\n PushWord 16\n InvokeBuiltin 1 48\n Add");
	// Built-in 48 turns the 16 into 4 and Add then meets the 9 below, 9 + 4. Had the argument been
	// left on the stack, the sum would be 16 + 4.
	EXPECT_EQ(run.Var0, 13);
}

// The compatibility flag switches the argument check off, and scripts that rely on this get
// whatever the stack still holds. Popping a value must therefore not wipe its slot.
TEST(AcsBuiltins, WithoutTheArgumentCheckAFunctionReadsTheSlotAboveItsArguments)
{
	// The 4.0 popped off the stack is still in the slot built-in 50 takes as its y.
	const FRun run = RunScript(" PushWord 196608\n PushWord 262144\n PopValue\n InvokeBuiltin 1 50", "",
	                           COMPATF2_NOACSARGCHECK);
	EXPECT_EQ(Count(run.Output, "too few args"), 0u) << run.Output;
	// The result is 5.0, from 3.0 and the stale 4.0. If PopValue cleared the slot, the answer
	// would be 3.0, which is 196608.
	EXPECT_EQ(run.Var0, 327680) << run.Output;
}

// The same key is read in two forms: 1 and 5 give a whole number for a line and a sector, 2 and 6
// the fixed-point value. So 1.5 comes back as 98304, and the sector's 4 as 4 or as 4 * 65536.
TEST(AcsBuiltins, CustomKeysOfLinesSidesAndSectors)
{
	// Built-ins 300 and 301 give the x and y of a point along a line. 32768 is 0.5, and halfway
	// from (0, 0) to (0, 256) is (0, 128), hence 0 and 128 * 65536. An id or side that does not
	// exist has no keys and reads 0.
	const FCase cases[] = {
	    {"PushWord 5\n PushWord \"user_power\"\n InvokeBuiltin 2 1", 7},
	    {"PushWord 5\n PushWord \"user_ratio\"\n InvokeBuiltin 2 2", 98304},
	    {"PushWord 0\n PushWord \"user_power\"\n InvokeBuiltin 2 1", 0}, // no activation line
	    {"PushWord 3\n PushWord \"user_depth\"\n InvokeBuiltin 2 5", 4},
	    {"PushWord 3\n PushWord \"user_depth\"\n InvokeBuiltin 2 6", 4 * 65536},
	    {"PushWord 5\n PushWord 2\n PushWord \"user_power\"\n InvokeBuiltin 3 7", 0},
	    {"PushWord 5\n InvokeBuiltin 1 77", 0},
	    {"PushWord 5\n PushWord 32768\n PushWord 0\n InvokeBuiltin 3 300", 0},
	    {"PushWord 5\n PushWord 32768\n PushWord 0\n InvokeBuiltin 3 301", 128 * 65536},
	    {"PushWord 77\n InvokeBuiltin 1 33", INT_MAX},
	    {"PushWord 5\n InvokeBuiltin 1 47", 0},
	};
	for (const FCase &c : cases)
	{
		const FRun run = RunScript(std::string(" ") + c.Body, Strings);
		EXPECT_EQ(run.Var0, c.Expected) << c.Body << "\n" << run.Output;
	}
}

TEST(AcsBuiltins, SideKeysAreTheKeysOfTheSidedefTheSideWasMadeFrom)
{
	// Line 0 (id 5) takes sidedef 3 and line 3 sidedef 0, so level side 0 is a copy of sidedef 3:
	// the side's keys are those its sidedef block gave, not those of the block with its number.
	std::string room = "namespace = \"korva\";\n";
	const int corners[4][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}};
	for (const auto &c : corners)
		room += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
	const int sidedefOf[4] = {3, 1, 2, 0};
	for (int i = 0; i < 4; i++)
	{
		room += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
		        "; sidefront = " + std::to_string(sidedefOf[i]) + "; blocking = true;" +
		        (i == 0 ? " id = 5;" : "") + " }\n";
		// The value names its block: block i holds 10 + i, so the result of a read tells which
		// block it came from.
		room += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; user_grip = " + std::to_string(10 + i) +
		        "; }\n";
	}
	room += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
	        "textureceiling = \"CEIL1_1\"; }\n";
	// The script pushes the line's id, the side (0, the front) and the key. Built-in 7 puts the
	// whole number in variable 0 and built-in 8 the fixed-point form in variable 1.
	FAcsMap map("module chunked\nstring \"user_grip\"\nscript 1 closed\n PushWord 5\n PushWord 0\n PushWord "
	            "\"user_grip\"\n InvokeBuiltin 3 7\n StoreMapVar 0\n PushWord 5\n PushWord 0\n PushWord "
	            "\"user_grip\"\n InvokeBuiltin 3 8\n StoreMapVar 1\n EndScript\n",
	            {}, {}, room);
	// An assertion, not an expectation: the lines below use the level and its module, which a
	// failed load would not provide.
	ASSERT_EQ(map.LoadError, "") << map.LoadOutput;
	map.Start(1, {}, DLevelScript::Start_RunNow);
	const FACSModule *m = map.Modules()->GetModule(0);
	EXPECT_EQ(m->MapVarValues[0], 13);
	EXPECT_EQ(m->MapVarValues[1], 13 * 65536);
}

// Built-in 76 sets a line's activation and 77 reads it back. The third argument of 76 is optional
// and governs the repeat bit, 0x200: without it the bit must stay as it was.
TEST(AcsBuiltins, LineActivationAndItsRepeatFlag)
{
	FAcsMap map(
	    "script 1 open\n PushWord 5\n PushWord 2\n InvokeBuiltin 2 76\n PushWord 5\n InvokeBuiltin 1 77\n "
	    "StoreMapVar 0\n EndScript\nscript 2 closed\n PushWord 5\n PushWord 4\n PushWord 5\n InvokeBuiltin "
	    "3 76\n EndScript\n",
	    {}, {}, KeyedRoom());
	// Taken before the script runs, so that the two-argument call is compared with the state the
	// map loaded with and not with an assumed one.
	const uint32_t before = map->lines[0].flags & 0x200;
	map.Tick();
	EXPECT_EQ(map.Modules()->GetModule(0)->MapVarValues[0], 2);
	EXPECT_EQ(map->lines[0].flags & 0x200, before);
	// Script 2 is closed and waits for this call, so the first pair of checks sees the effect of
	// script 1 alone.
	map.Start(2, {}, DLevelScript::Start_RunNow);
	EXPECT_EQ(map->lines[0].activation, 4u);
	// The argument handed over was 5, not 1, and it still sets the bit.
	EXPECT_NE(map->lines[0].flags & 0x200, 0u);
}

// Built-in 39 takes the script's name, a map number of 0 and the first argument, 6. The named
// script stores that argument in variable 0, so the variable shows both that it ran and that the
// argument arrived.
TEST(AcsBuiltins, NamedScriptFunctionsStartScriptsByName)
{
	FAcsMap map(
	    std::string(Strings) +
	        "script 1 open\n PushWord \"Korva\"\n PushWord 0\n PushWord 6\n InvokeBuiltin 3 39\n PushWord "
	        "\"Korva\"\n "
	        "InvokeBuiltin 1 206\n StoreMapVar 1\n EndScript\nscript \"Korva\" closed args 1\n LoadLocal 0\n "
	        "StoreMapVar 0\n EndScript\n",
	    {}, {}, KeyedRoom());
	// The named script is started by another script, so a few tics are given for both to finish.
	map.Tick(3);
	FACSModule *m = map.Modules()->GetModule(0);
	EXPECT_EQ(m->MapVarValues[0], 6);
	// A named script's number is its name's index made negative, which keeps it apart from scripts
	// with positive numbers.
	EXPECT_EQ(m->MapVarValues[1], -FName("Korva").GetIndex());
}

// No activator and no activation line exist here. The p-codes must still pop their operands and
// push one value, so a missing tag, player or line gives a default and does not stop the script.
TEST(AcsBuiltins, LineAndSectorPCodes)
{
	// With tag 3 the height is that of the tagged sector; with tag 0 the sector is looked up by
	// the point, and even (9999, 9999), far outside the walls, finds this one. Player numbers
	// below 0 or past the table give -1 or 0. Thing id 0 without an activator has kind bits 1,
	// while 77, which no actor has, gives 0.
	const FCase cases[] = {
	    {"PushWord 3\n PushSectorLightLevel", 160},
	    {"PushWord 9\n PushSectorLightLevel", 0},
	    {"PushWord 3\n PushWord 0\n PushWord 0\n PushSectorFloorHeight", 8 * 65536},
	    {"PushWord 0\n PushWord 100\n PushWord 100\n PushSectorCeilingHeight", 128 * 65536},
	    {"PushWord 0\n PushWord 9999\n PushWord 9999\n PushSectorFloorHeight", 8 * 65536},
	    {"PushLineRowOffset", 0},
	    {"PushWord -1\n PushLevelInfo", 0},
	    {"PushWord 9\n PushWord 0\n PushPlayerInfo", -1},
	    {"PushWord -1\n PushPlayerInGame", 0},
	    {"PushWord 8\n PushPlayerClass", -1},
	    {"PushWord 0\n PushPlayerCameraTid", -1},
	    {"PushWord 0\n PushActorX", 0},
	    {"PushWord 0\n PushActorKindBits", 1},
	    {"PushWord 77\n PushActorKindBits", 0},
	    {"PushPlayerNumber", -1},
	    {"PushActivatorHealth", 0},
	    {"PushWord 0\n PushWord -1\n PushWord -1\n CountThingsInSector", 0},
	    {"PushWord 0\n InvokeBuiltin 1 12", 0},
	    {"PushWord 0\n PushWord 0\n InvokeBuiltin 2 38", 0},
	    {"PushWord 1\n PushWord 1\n PushWord 0\n PushWord 0\n PushWord 0\n InvokeBuiltin 5 84", 1},
	    {"PushWord 77\n PushWord 16\n InvokeBuiltin 2 22", 0},
	};
	for (const FCase &c : cases)
	{
		const FRun run = RunScript(std::string(" ") + c.Body);
		EXPECT_EQ(run.Var0, c.Expected) << c.Body << "\n" << run.Output;
	}
}

// The activation line's middle offset, truncated; one past the range of a number is held at its
// end.
TEST(AcsBuiltins, TheRowOffsetOfTheActivationLine)
{
	// The script starts with no operands: the offset it reads belongs to whichever line started
	// it, so the test must pass that line in.
	FAcsMap map("script 1 closed\n PushLineRowOffset\n StoreMapVar 0\n EndScript\n", {}, {}, KeyedRoom());
	Line *line = &map->lines[0];
	const struct
	{
		// Truncation is towards zero, which the negative case pins down: -12.75 gives -12, where
		// rounding down would give -13. The 3e9 cases lie beyond 2147483647 in size, where a plain
		// conversion to int32_t would be undefined.
		double Offset;
		int32_t Expected;
	} cases[] = {{12.75, 12}, {-12.75, -12}, {3e9, INT_MAX}, {-3e9, INT_MIN}};
	for (const auto &c : cases)
	{
		// Entry 1 of the side's textures is the middle one, the one the p-code reads.
		line->sidedef[0]->textures[1].yOffset = c.Offset;
		// P_StartScript is called directly in order to pass the activation line. The script ends
		// within the call, so the same number can be started again in the next round.
		P_StartScript(map.get(), nullptr, line, 1, nullptr, nullptr, 0, DLevelScript::Start_RunNow);
		EXPECT_EQ(map.Modules()->GetModule(0)->MapVarValues[0], c.Expected) << c.Offset;
	}
}

// One script runs all four p-codes, each popping its own operands. A p-code that took too many or
// too few would hand the next one wrong values, so the checks on the later ones also cover the
// earlier ones.
TEST(AcsBuiltins, LineSpecialsBlockingAndConsoleRefusal)
{
	FAcsMap map(
	    "string \"Korva\"\nscript 1 open\n PushWord 5\n PushWord -39\n PushWord \"Korva\"\n PushWord 1\n "
	    "PushWord 2\n PushWord 3\n PushWord 4\n AssignLineSpecial\n PushWord 5\n PushWord 7\n "
	    "AssignLineBlocking\n PushWord 5\n PushWord 1\n AssignLineMonsterBlocking\n PushWord 1\n PushWord "
	    "2\n PushWord 3\n RejectConsoleCommand\n EndScript\n",
	    {}, {}, KeyedRoom());
	maptest::PrintCapture capture;
	map.Tick();
	const Line &line = map->lines[0];
	// Special -39 is the form that takes a script's name. It is stored as special 80 with the
	// negated name index as its first argument, and the values 1 to 4 follow in args[1] to
	// args[4].
	EXPECT_EQ(line.special, 80);
	EXPECT_EQ(line.args[0], -FName("Korva").GetIndex());
	EXPECT_EQ(line.args[1], 1);
	EXPECT_EQ(line.args[4], 4);
	// Of the four bits looked at, a blocking value of 7 leaves 0x1 set and the other three clear.
	// The mask keeps the line's unrelated flags out of the comparison.
	EXPECT_EQ(line.flags & (0x1 | 0x4000 | 0x8000 | 0x20000), 0x1u);
	// Monster blocking is a bit of its own, set by a separate p-code, and must survive beside the
	// blocking bits.
	EXPECT_NE(line.flags & 0x2, 0u);
	EXPECT_EQ(
	    Count(capture.Output(), "\034GTarvex doesn't support execution of console commands from scripts\n"),
	    1u)
	    << capture.Output();
	// The script came to its end: refusing the console command takes its three operands and lets
	// the script run on.
	EXPECT_EQ(map.Running(), 0u);
}

namespace
{
	// Keeps the HUD messages and mid-prints that reach the status bar.
	class FRecordingStatusBar : public FNullStatusBarService
	{
	public:
		// One attached message with the id and layer it came with. The record is held by value, so
		// it can be checked after the script that made it has ended.
		struct FAttached
		{
			FHudMessageRecord Message;
			uint32_t Id;
			int Layer;
		};
		std::vector<FAttached> Messages;
		std::vector<std::string> MidPrints;

		void AttachHudMessage(const FHudMessageRecord &message, uint32_t id, int layer) override
		{
			Messages.push_back({message, id, layer});
		}
		// The text is copied into a std::string, because the pointer is only lent for the call.
		void MidPrint(const char *text) override { MidPrints.push_back(text); }
		void MidPrintFont(const char *text, const char *, bool) override { MidPrints.push_back(text); }
	};

	// Installs the recording bar for as long as this object lives. Declare it before the map, so
	// that the map is destroyed first and the bar is there throughout its life.
	struct FStatusBarInstall
	{
		FRecordingStatusBar Bar;
		// The service keeps the address of Bar, so an object of this type must not be moved or
		// copied while it is installed.
		FStatusBarInstall() { StatusBarService.Install(&Bar); }
		// The body runs before Bar is destroyed, so the service does not keep a pointer to a dead
		// object, also when an assertion leaves the test early.
		~FStatusBarInstall() { StatusBarService.Install(nullptr); }
	};
} // namespace

TEST(AcsText, NamesArrayCharactersAndStringCopies)
{
	// World arrays are global and outlast a map. Clearing number 9 here and again at the end keeps
	// this test and others from seeing each other's values.
	ACS_WorldArrays[9].Clear();
	// The copy p-codes take a start index, an array, an offset, a limit, the string and the
	// character to start from. For "Korva" these are index 5 of world array 9 and character 1, so
	// "orva" is stored there. Codes 32 and 124 are the space and the bar that separate the printed
	// parts.
	FAcsMap map(
	    "string \"abc\"\nstring \"Korva\"\narray 1 size 3\narray 2 size 4\n"
	    "script 1 open\n"
	    // abc into 3 elements: no room for the zero; into 4: done.
	    " PushWord 0\n PushWord 1\n PushWord 0\n PushWord 10\n PushWord \"abc\"\n PushWord 0\n "
	    "CopyStringToMapArray\n StoreMapVar 3\n"
	    " PushWord 0\n PushWord 2\n PushWord 0\n PushWord 10\n PushWord \"abc\"\n PushWord 0\n "
	    "CopyStringToMapArray\n StoreMapVar 4\n"
	    " PushWord 0\n PushWord 0\n PushWord 0\n PushWord 10\n PushWord \"abc\"\n PushWord 0\n "
	    "CopyStringToMapArray\n StoreMapVar 5\n"
	    " PushWord 5\n PushWord 9\n PushWord 0\n PushWord 10\n PushWord \"Korva\"\n PushWord 1\n "
	    "CopyStringToWorldArray\n StoreMapVar 6\n"
	    " BeginText\n PushWord -2\n AppendName\n PushWord 32\n AppendChar\n PushWord 3\n AppendName\n "
	    "PushWord 32\n AppendChar\n PushWord 0\n AppendName\n PushWord 124\n AppendChar\n"
	    " PushWord 0\n PushWord 2\n AppendMapChars\n PushWord 124\n AppendChar\n"
	    " PushWord 5\n PushWord 9\n AppendWorldChars\n PushWord 124\n AppendChar\n"
	    " PushWord 0\n PushWord 2\n PushWord 1\n PushWord 2\n AppendMapCharRange\n PushWord 124\n "
	    "AppendChar\n"
	    " PushWord 0\n PushWord 2\n PushWord 0\n PushWord 0\n AppendMapCharRange\n PushWord 124\n "
	    "AppendChar\n"
	    " LogText\n EndScript\n");
	maptest::PrintCapture capture;
	map.Tick();
	FACSModule *m = map.Modules()->GetModule(0);
	// The result is 0 although the letters were written, as the check of the elements below shows:
	// 0 means that the closing zero found no room, not that nothing was copied.
	EXPECT_EQ(m->MapVarValues[3], 0);
	EXPECT_EQ(m->MapVarValues[4], 1);
	EXPECT_EQ(m->MapVarValues[5], 0); // map variable 0 is no array selector
	EXPECT_EQ(m->MapVarValues[6], 1);
	EXPECT_EQ(m->GetArray(0)->Elements, (std::vector<int32_t>{97, 98, 99}));
	EXPECT_EQ(m->GetArray(1)->Elements, (std::vector<int32_t>{97, 98, 99, 0}));
	// Name -2 gives the map's name and 3 the third player. Name 0 without an activator adds one
	// space, hence the two before the first bar. The whole-array prints stop at the closing zero;
	// the range from 1 for 2 prints "bc", and one of length 0 prints nothing.
	EXPECT_EQ(Count(capture.Output(), "MAP01 Player 3  |abc|orva|bc||\n"), 1u) << capture.Output();
	ACS_WorldArrays[9].Clear();
}

TEST(AcsText, HudMessagesReachTheStatusBarAndLogBetweenDashes)
{
	// Made before the map, so it is in place when script 1 runs in the first tic and is taken out
	// only after the map is gone.
	FStatusBarInstall install;
	FAcsMap map(
	    "string \"Korva\"\nscript 1 open\n"
	    " PushWord 320\n PushWord 200\n PushWord 1\n AssignHudSize\n"
	    " BeginText\n PushWord \"Korva\"\n AppendString\n BeginHudMessage\n PushWord -2147483647\n "
	    "PushWord 7\n PushWord 3\n PushWord 10485760\n PushWord 6553600\n PushWord 131072\n MarkHudOptions\n "
	    "PushWord 65536\n ShowHudMessage\n"
	    " BeginText\n PushWord \"Korva\"\n AppendString\n BeginHudMessage\n PushWord 8194\n PushWord 0\n "
	    "PushWord 40\n PushWord 0\n PushWord 0\n PushWord 0\n ShowHudMessage\n"
	    " PushWord 5\n StoreMapVar 0\n EndScript\n");
	maptest::PrintCapture capture;
	map.Tick();
	// An assertion, as the references below would reach past the end of the vector if a message
	// were missing.
	ASSERT_EQ(install.Bar.Messages.size(), 2u);
	const auto &first = install.Bar.Messages[0];
	EXPECT_EQ(first.Message.Kind, FHudMessageRecord::FadeOut);
	EXPECT_EQ(first.Message.Text, FString("Korva"));
	EXPECT_EQ(first.Message.Color, 3);
	EXPECT_EQ(first.Message.X, 160.0);
	EXPECT_EQ(first.Message.Y, 100.0);
	EXPECT_EQ(first.Message.HoldTime, 2.0);
	EXPECT_EQ(first.Message.FadeOutTime, 1.0);
	EXPECT_EQ(first.Message.HudWidth, 320);
	// AssignHudSize got 1 as its third value, and this is carried in the sign of the height: 200
	// becomes -200.
	EXPECT_EQ(first.Message.HudHeight, -200);
	// A script's id of 7 arrives with 0xFF in its top byte, while id 0, a message without an id,
	// stays 0.
	EXPECT_EQ(first.Id, 0xFF000007u);
	const auto &second = install.Bar.Messages[1];
	EXPECT_EQ(second.Message.Kind, FHudMessageRecord::TypeOn);
	// The second message passes no options, so its type-on time is the default of 0.05.
	EXPECT_DOUBLE_EQ(second.Message.TypeOnTime, 0.05);
	EXPECT_EQ(second.Message.Color, 11); // 40 is no colour
	// The type 8194 is 0x2002: the 2 in its low digit is the kind, and the 2 above 0x1000 is the
	// layer.
	EXPECT_EQ(second.Layer, 2);
	EXPECT_EQ(second.Id, 0u);
	const std::string dashes(40, '-');
	// One copy, although two messages were shown: the first type, -2147483647, is 0x80000001, and
	// its top bit asks for the log. The second has no such bit.
	EXPECT_EQ(Count(capture.Output(), "\n\034D" + dashes + "\nKorva\n" + dashes + "\n"), 1u)
	    << capture.Output();
	// The fixed arguments and options went: the script's own store is what is left.
	EXPECT_EQ(map.Modules()->GetModule(0)->MapVarValues[0], 5);
}

TEST(AcsGlobals, TheStatusBarReadsGlobalVariablesArraysAndTheirStrings)
{
	FAcsMap map("script 1 open\n EndScript\n");
	// The reader is given no level, so the current one has to be set before it is called.
	CurrentLevel = map.get();
	// The pool returns the number of the string, and the variables store only that number; the
	// reader turns it back into text.
	const int32_t korva = GlobalACSStrings.AddString("Korva");
	ACS_GlobalVars[4] = 42;
	ACS_GlobalVars[5] = korva;
	ACS_GlobalArrays[2][7] = korva;
	ACS_GlobalArrays[2][8] = -3;

	// What the status bar's GetGlobalACS natives read.
	ASSERT_NE(ACSGlobalReader, nullptr);
	// The first argument is -1 for a plain variable and otherwise the number of an array; the
	// second is the index. The text is optional, and null asks for the number alone.
	EXPECT_EQ(ACSGlobalReader(-1, 4, nullptr), 42);
	EXPECT_EQ(ACSGlobalReader(2, 8, nullptr), -3);
	FString text;
	EXPECT_EQ(ACSGlobalReader(-1, 5, &text), korva);
	EXPECT_STREQ(text.GetText(), "Korva");
	ACSGlobalReader(2, 7, &text);
	EXPECT_STREQ(text.GetText(), "Korva");
	// Nothing was stored at index 99, so it reads 0. The text must be emptied as well, or the
	// "Korva" of the call before would pass for this element's.
	EXPECT_EQ(ACSGlobalReader(2, 99, &text), 0);
	EXPECT_STREQ(text.GetText(), "");

	// The map is destroyed when the test ends, so the pointer is cleared here, and the global
	// variables, which outlive it, go back to 0.
	CurrentLevel = nullptr;
	ACS_GlobalVars[4] = ACS_GlobalVars[5] = 0;
	ACS_GlobalArrays[2].Clear();
}

// A watcher takes eight values: a tag, a height, a special and its five arguments. Special 80
// starts a script, so the first watcher runs script 2 once the floor has moved 64 units. The
// second has height 0 and would run script 4, and the third names a tag no sector has.
TEST(AcsPlaneWatcher, AFloorTriggerFiresOnceThePlaneHasRisenAndZeroNeverFires)
{
	FAcsMap map(
	    "script 1 open\n"
	    " PushWord 3\n PushWord 64\n PushWord 80\n PushWord 2\n PushWord 0\n PushWord 0\n PushWord 0\n "
	    "PushWord 0\n SetFloorWatcher\n"
	    " PushWord 3\n PushWord 0\n PushWord 80\n PushWord 4\n PushWord 0\n PushWord 0\n PushWord 0\n "
	    "PushWord 0\n SetFloorWatcher\n"
	    " PushWord 99\n PushWord 64\n PushWord 80\n PushWord 4\n PushWord 0\n PushWord 0\n PushWord 0\n "
	    "PushWord 0\n SetCeilingWatcher\n"
	    " PushWord 3\n PushWord 64\n PushWord 64\n Special3 23\n"
	    " PushWord 1\n StoreMapVar 0\n EndScript\n"
	    "script 2 closed\n LoadMapVar 1\n PushWord 1\n Add\n StoreMapVar 1\n EndScript\n"
	    "script 4 closed\n PushWord 9\n StoreMapVar 2\n EndScript\n",
	    {}, {}, KeyedRoom());
	// Walks the level's thinkers afresh at each call, so it can be asked before and after the
	// floor has moved.
	auto watchers = [&]()
	{
		int n = 0;
		TThinkerIterator<DPlaneWatcher> it(map.get(), MAX_STATNUM + 1);
		while (it.Next() != nullptr)
			n++;
		return n;
	};
	map.Tick();
	FACSModule *m = map.Modules()->GetModule(0);
	EXPECT_EQ(m->MapVarValues[0], 1); // the eight values of the missing tag went too
	// The watchers for tag 3 were made; tag 99 has no plane to watch, so its p-code makes none.
	EXPECT_EQ(watchers(), 2);
	// More tics than the floor needs, so the watcher could fire again if it were still there after
	// the plane passed its height.
	map.Tick(40);
	// The floor began at 8 and the special raised it by 64.
	EXPECT_EQ(map->sectors[0].floorplane.ZatPoint(128.0, 128.0), 72.0);
	// Script 2 adds 1 at each run instead of storing a fixed value, so a second firing would show
	// as 2.
	EXPECT_EQ(m->MapVarValues[1], 1);
	EXPECT_EQ(m->MapVarValues[2], 0);
	// The watcher that fired is gone, and the one with height 0 is still waiting.
	EXPECT_EQ(watchers(), 1);
}

// The test's level has no textures loaded: not even a default one exists, so the p-codes pop
// their values and leave the planes and sides with the textures they have.
TEST(AcsTextures, WithoutAnyTextureFlatAndWallChangesLeaveTheLevelAsItIs)
{
	FAcsMap map("string \"CEIL1_1\"\nstring \"FLOOR0_1\"\nstring \"STARTAN2\"\nscript 1 open\n"
	            " PushWord 3\n PushWord \"CEIL1_1\"\n SetFloorFlat\n"
	            " SetCeilingFlatImm 3 \"FLOOR0_1\"\n"
	            " PushWord 5\n PushWord 0\n PushWord 0\n PushWord \"STARTAN2\"\n AssignLineTexture\n"
	            " PushWord 1\n StoreMapVar 0\n EndScript\n",
	            {}, {}, KeyedRoom());
	// The handles are read before the tic, because script 1 is open and changes the textures
	// during it. Comparing with them makes the test independent of what handle a missing texture
	// gets.
	const FTexHandle floor = map->sectors[0].GetTexture(0), ceiling = map->sectors[0].GetTexture(1);
	const FTexHandle top = map->lines[0].sidedef[0]->GetTexture(0);
	map.Tick();
	// The last instructions store 1, which shows that the script got past all three texture
	// p-codes.
	EXPECT_EQ(map.Modules()->GetModule(0)->MapVarValues[0], 1);
	EXPECT_EQ(map->sectors[0].GetTexture(0), floor);
	EXPECT_EQ(map->sectors[0].GetTexture(1), ceiling);
	EXPECT_EQ(map->lines[0].sidedef[0]->GetTexture(0), top);
}

namespace
{
	// An identity palette index map, so ranges land on the indices they name.
	struct FIdentityPaletteMap
	{
		// The real map, kept because GamePalette is global and used outside this test.
		uint8_t Saved[256];
		FIdentityPaletteMap()
		{
			memcpy(Saved, GamePalette.Remap, sizeof(Saved));
			for (int i = 0; i < 256; i++)
				GamePalette.Remap[i] = uint8_t(i);
			// Empty tables for the test. A committed translation goes into the global
			// Translations, not into the script's map, so it can still be read after RunScript has
			// destroyed that map.
			Translations.Init(12);
		}
		~FIdentityPaletteMap()
		{
			// Undone in reverse: first the translations made with the identity map, then the map
			// itself.
			Translations.Clear();
			memcpy(GamePalette.Remap, Saved, sizeof(Saved));
		}
	};
} // namespace

TEST(AcsTranslations, ABegunTranslationIsStoredUnderTableFourAndIndexZeroOpensNone)
{
	// Has to exist before the first script runs. With another palette map, a range that names
	// index 10 could land elsewhere and the checks on single entries would fail.
	FIdentityPaletteMap palette;
	// Index 0 opens nothing: the ranges only pop and the commit stores nothing.
	RunScript(" PushWord 0\n BeginTranslation\n PushWord 10\n PushWord 10\n PushWord 20\n PushWord 20\n "
	          "TranslationIndexRange\n CommitTranslation\n PushWord 0");
	// An empty table shows that neither the range nor the commit stored anything when no
	// translation was open.
	EXPECT_EQ(Translations.TableSize(TRANSLATION_LevelScripted), 0);
	const FRun run = RunScript(
	    " PushWord 3\n BeginTranslation\n PushWord 10\n PushWord 10\n PushWord 20\n PushWord 20\n "
	    "TranslationIndexRange\n PushWord 30\n PushWord 30\n PushWord 255\n PushWord 0\n PushWord 0\n "
	    "PushWord 255\n PushWord 0\n PushWord 0\n TranslationColorRange\n CommitTranslation\n PushWord 1");
	EXPECT_EQ(run.Var0, 1) << run.Output;
	// Scripts count translations from 1, so the one begun as 3 is stored at index 2.
	const FColorRemap *remap = Translations.TranslationToTable(TRANSLATION(TRANSLATION_LevelScripted, 2));
	ASSERT_NE(remap, nullptr);
	EXPECT_EQ(remap->Remap[10], 20);
	// Outside its ranges a translation maps an index to itself.
	EXPECT_EQ(remap->Remap[11], 11);
	// The colour range covers entry 30 alone and runs from red to red. The mask drops the alpha
	// byte, which is not part of the colour asked for.
	EXPECT_EQ(remap->Palette[30] & 0xFFFFFF, 0xFF0000u);
	EXPECT_FALSE(remap->Inactive);
}

TEST(AcsWorldPCodes, WithoutAnActivatorActorPCodesAnswerTheirDefaults)
{
	// Thing id 0 means the activator, and RunScript starts the script without one. These cases
	// show that the operands are still taken and one neutral value is left.
	const FCase cases[] = {
	    {"PushWord 8\n PushWord 1\n PushPlayerInput", 0},
	    {"PushWord -1\n PushWord 1\n PushPlayerInput", 0},
	    {"PushWord 0\n PushWord 0\n PushWord 0\n PushWord 0\n PushWord 1\n MoveActorTo", 0},
	    {"PushWord 0\n PushWord \"ab\"\n TestActorFloorTexture", 0},
	    {"PushWord 0\n PushWord \"ab\"\n TestActorCeilingTexture", 0},
	    {"PushWord 0\n PushWord 10\n PushWord \"ab\"\n DamageThingsByTid", 0},
	    {"PushWord 0\n PushWord \"ab\"\n PushWord \"ab\"\n PushWord 0\n PushWord 0\n PushWord 0\n PushWord "
	     "0\n "
	     "MorphActors",
	     0},
	    {"PushWord 0\n PushWord 1\n UnmorphActors", 0},
	    // The earthquakes and sequences act at the activator: there is none, and nothing starts.
	    {"PushWord 0\n PushWord 5\n PushWord 10\n PushWord 100\n PushWord 200\n PushWord \"ab\"\n "
	     "InvokeBuiltin 6 26",
	     0},
	    {"PushWord 0\n PushWord 5\n PushWord 5\n PushWord 0\n PushWord 10\n PushWord 100\n PushWord 200\n "
	     "PushWord \"ab\"\n InvokeBuiltin 8 91",
	     0},
	    {"PushWord 0\n PushWord \"ab\"\n InvokeBuiltin 2 30", 0},
	    {"PushWord 0\n PushWord \"ab\"\n InvokeBuiltin 2 72", 0},
	    // A particle of lifetime 0 is not spawned; the call answers 0 either way.
	    {"PushWord 255\n PushWord 0\n PushWord 0\n InvokeBuiltin 3 96", 0},
	};
	for (const FCase &c : cases)
	{
		const FRun run = RunScript(std::string(" ") + c.Body, Strings);
		EXPECT_EQ(run.Var0, c.Expected) << c.Body << "\n" << run.Output;
		// Needed beside the value check: the expected value here is 0, which a script that stopped
		// at an unknown p-code would leave as well.
		EXPECT_EQ(Count(run.Output, "Unknown P-Code"), 0u) << c.Body << "\n" << run.Output;
	}
}

TEST(AcsWorldPCodes, TheTaggedPlaneStartsASoundSequenceAndASectorDamageLeavesTheRoomWhole)
{
	const FRun run =
	    RunScript(" PushWord 3\n PushWord \"ab\"\n PushWord 0\n InvokeBuiltin 3 31\n PushWord 3\n "
	              "PushWord 5\n PushWord \"ab\"\n PushWord \"Korva\"\n PushWord 0\n "
	              "DamageSectorActors\n PushWord 1",
	              Strings);
	// DamageSectorActors leaves no result to look at, so the final 1 stands for a script that went
	// through both calls.
	EXPECT_EQ(run.Var0, 1) << run.Output;
	EXPECT_EQ(Count(run.Output, "Unknown P-Code"), 0u) << run.Output;
}

TEST(AcsCVars, ScriptsSetAModsCVarsOnlyAsNumbersFixedAndText)
{
	// The test owns the three CVars, and the pointers delete them at its end, so that the names do
	// not stay registered for later tests.
	const std::unique_ptr<FBaseCVar> modIntVar(C_CreateCVar("acs_test_modint", CVAR_Int, CVF_Mod));
	const std::unique_ptr<FBaseCVar> modFloatVar(C_CreateCVar("acs_test_modfloat", CVAR_Float, CVF_Mod));
	// Made without CVF_Mod, and so one that scripts may read but not set.
	const std::unique_ptr<FBaseCVar> engineVar(C_CreateCVar("acs_test_engineint", CVAR_Int, 0));
	FBaseCVar *modInt = modIntVar.get(), *modFloat = modFloatVar.get(), *engine = engineVar.get();
	ASSERT_NE(modInt, nullptr);
	ASSERT_NE(modFloat, nullptr);
	ASSERT_NE(engine, nullptr);
	// The string "12" serves twice: as a name that no CVar has, and further down as the text to
	// set a CVar from.
	const char *head = "string \"acs_test_modint\"\nstring \"acs_test_modfloat\"\nstring "
	                   "\"acs_test_engineint\"\nstring \"12\"\n";
	// Built-in 53 answers 1 when it set the value and 0 when it refused. The float gets 98304,
	// which is 1.5 in fixed point. Built-in 55 takes a player first, and 9 is no player.
	const FCase cases[] = {
	    {"PushWord \"acs_test_modint\"\n PushWord 7\n InvokeBuiltin 2 53", 1},
	    {"PushWord \"acs_test_modfloat\"\n PushWord 98304\n InvokeBuiltin 2 53", 1},
	    {"PushWord \"acs_test_engineint\"\n PushWord 7\n InvokeBuiltin 2 53", 0},
	    {"PushWord \"12\"\n PushWord 7\n InvokeBuiltin 2 53", 0},
	    {"PushWord 9\n PushWord \"acs_test_modint\"\n PushWord 7\n InvokeBuiltin 3 55", 0},
	};
	for (const FCase &c : cases)
	{
		const FRun run = RunScript(std::string(" ") + c.Body, head);
		EXPECT_EQ(run.Var0, c.Expected) << c.Body << "\n" << run.Output;
	}
	// Read after the whole table has run, so these values also show that the refused calls changed
	// nothing.
	EXPECT_EQ(modInt->GetValueAs(CVAR_Int).Int, 7);
	EXPECT_FLOAT_EQ(modFloat->GetValueAs(CVAR_Float).Float, 1.5f);
	EXPECT_EQ(engine->GetValueAs(CVAR_Int).Int, 0);
	// A string number sets the CVar from its text.
	const FRun text = RunScript(" PushWord \"acs_test_modint\"\n PushWord \"12\"\n InvokeBuiltin 2 57", head);
	EXPECT_EQ(text.Var0, 1) << text.Output;
	EXPECT_EQ(modInt->GetValueAs(CVAR_Int).Int, 12);
}

TEST(AcsBuiltins, SectorDamageGlowFogAndPartHealth)
{
	// Operands in order: 94 takes the tag, amount, damage type and interval; 400 the tag, plane,
	// red, green, blue and height; 212 the tag and the part. The two results of 212 are added so
	// that a single variable can check both.
	FAcsMap map(
	    "string \"Fire\"\nscript 1 open\n PushWord 3\n PushWord 7\n PushWord \"Fire\"\n PushWord 0\n "
	    "InvokeBuiltin 4 94\n PushWord 3\n PushWord 1\n PushWord 255\n PushWord 128\n PushWord 1\n "
	    "PushWord 64\n InvokeBuiltin 6 400\n PushWord 3\n PushWord 0\n PushWord -1\n PushWord 9\n "
	    "PushWord 9\n PushWord 32\n InvokeBuiltin 6 400\n PushWord 3\n PushWord 600\n InvokeBuiltin 2 "
	    "401\n PushWord 3\n PushWord 2\n InvokeBuiltin 2 212\n PushWord 3\n PushWord 3\n InvokeBuiltin 2 "
	    "212\n Add\n StoreMapVar 0\n EndScript\n",
	    {}, {}, KeyedRoom());
	// Set before the tic in which script 1 reads it.
	map->sectors[0].health3d = 40;
	map.Tick();
	const Sector &sector = map->sectors[0];
	EXPECT_EQ(sector.damageamount, 7);
	EXPECT_EQ(sector.damagetype, FName("Fire"));
	// An interval of 0 is raised to 1, and no leak is given.
	EXPECT_EQ(sector.damageinterval, 1);
	EXPECT_EQ(sector.leakydamage, 0);
	// The parts are packed as red, green, blue: 255, 128 and 1 give 0xFF8001.
	EXPECT_EQ(sector.planes[1].GlowColor, 0xFF8001u);
	EXPECT_FLOAT_EQ(sector.planes[1].GlowHeight, 64.f);
	// Red -1 turns the floor's glow off whatever the other parts say.
	EXPECT_EQ(sector.planes[0].GlowColor, 0xFFFFFFFFu);
	// Part 2 reads the 3D floors' health; part 3 is no part.
	EXPECT_EQ(map.Modules()->GetModule(0)->MapVarValues[0], 40);
	const FRun fog = RunScript(" PushWord 3\n PushWord -5\n InvokeBuiltin 2 401\n PushWord 0");
	EXPECT_EQ(Count(fog.Output, "Unknown"), 0u);
}

TEST(AcsBuiltins, ArmourAndPowerupQueriesWithoutAPlayerAnswerZero)
{
	// None of these scripts has an activator, so there is no inventory to ask and the answer is 0
	// whatever the second operand of built-in 19 is.
	const FCase cases[] = {
	    {"PushWord \"ab\"\n PushWord 0\n InvokeBuiltin 2 19", 0},
	    {"PushWord \"ab\"\n PushWord 9\n InvokeBuiltin 2 19", 0},
	    {"PushWord 0\n InvokeBuiltin 1 81", 0},
	};
	for (const FCase &c : cases)
	{
		const FRun run = RunScript(std::string(" ") + c.Body, Strings);
		EXPECT_EQ(run.Var0, c.Expected) << c.Body << "\n" << run.Output;
	}
	// A name that is no powerup class is reported as well as answered with 0, and the message must
	// appear once.
	const FRun notPowerup = RunScript(" PushWord 0\n PushWord \"Korva\"\n InvokeBuiltin 2 78", Strings);
	EXPECT_EQ(notPowerup.Var0, 0);
	EXPECT_EQ(Count(notPowerup.Output, "'Korva' is not a type of Powerup.\n"), 1u) << notPowerup.Output;
}

// An air supply set past the range of a tic count stays at its end instead of wrapping round to
// one that ran out long ago, and reads back held at the ends too.
TEST(AcsBuiltins, AnAirSupplyPastTheTicRangeIsHeldAtItsEnd)
{
	// The players' table is global, so the fields this test changes are kept here and put back at
	// the end.
	const bool wasInGame = playeringame[0];
	const int32_t air = players[0].air_finished;
	playeringame[0] = true;
	FAcsMap map(
	    "script 1 closed\n PushWord 0\n PushWord 2147483647\n InvokeBuiltin 2 17\n PopValue\n "
	    "PushWord 0\n InvokeBuiltin 1 16\n StoreMapVar 0\n EndScript\n"
	    "script 2 closed\n PushWord 0\n PushWord -2147483648\n InvokeBuiltin 2 17\n PopValue\n EndScript\n"
	    "script 3 closed\n PushWord 0\n InvokeBuiltin 1 16\n StoreMapVar 1\n EndScript\n");
	// The supply is stored as the tic at which it runs out, so the level's time enters into both
	// setting and reading. 100 + 2147483647 lies past the range and is held at INT_MAX.
	map->maptime = 100;
	map.Start(1, {}, DLevelScript::Start_RunNow);
	EXPECT_EQ(players[0].air_finished, INT_MAX);
	// Reading subtracts the time again, so the script gets 100 less than it asked for: the part
	// cut off when it was set is lost.
	EXPECT_EQ(map.Modules()->GetModule(0)->MapVarValues[0], INT_MAX - 100);
	map.Start(2, {}, DLevelScript::Start_RunNow);
	// This sum fits, so the value is stored as it is, 100 above the lowest.
	EXPECT_EQ(players[0].air_finished, INT_MIN + 100);
	// Later, what is left lies below the range: it reads as its lowest value, not as plenty.
	map->maptime = 200;
	// What is left is now INT_MIN + 100 - 200, 100 below the range. Wrapped round, it would read
	// as 2147483548, a nearly endless supply.
	map.Start(3, {}, DLevelScript::Start_RunNow);
	EXPECT_EQ(map.Modules()->GetModule(0)->MapVarValues[1], INT_MIN);
	players[0].air_finished = air;
	playeringame[0] = wasInGame;
}

TEST(AcsBuiltins, SightProximityDamageAndVelocityWithoutActors)
{
	// Results that are strings, such as the one of 204, go through StringLength, as the string's
	// number would say nothing about its text.
	const FCase cases[] = {
	    // Two zero tids see each other without a test; a tid no actor has sees nothing.
	    {"PushWord 0\n PushWord 0\n PushWord 0\n InvokeBuiltin 3 35", 1},
	    {"PushWord 5\n PushWord 0\n PushWord 0\n InvokeBuiltin 3 35", 0},
	    {"PushWord 0\n PushWord 5\n PushWord 0\n InvokeBuiltin 3 35", 0},
	    {"PushWord 0\n PushWord \"Korva\"\n PushWord 65536\n InvokeBuiltin 3 98", 0},
	    {"PushWord 0\n PushWord 0\n PushWord 0\n PushWord 0\n PushWord 10\n PushWord \"ab\"\n InvokeBuiltin "
	     "6 "
	     "201",
	     0},
	    {"PushWord 0\n PushWord 65536\n PushWord 0\n PushWord 0\n PushWord 0\n PushWord 0\n InvokeBuiltin 6 "
	     "23",
	     0},
	    // No actor has no floor: the empty text.
	    {"PushWord 0\n InvokeBuiltin 1 204\n StringLength", 0},
	};
	for (const FCase &c : cases)
	{
		const FRun run = RunScript(std::string(" ") + c.Body, Strings);
		EXPECT_EQ(run.Var0, c.Expected) << c.Body << "\n" << run.Output;
	}
}

// Without an activator or an actor of the tid the actor built-ins do nothing and answer their
// neutral value: no aim, corpses that count as raisable, no fogs swapped, no drop, no warp.
TEST(AcsBuiltins, AimDropsRaysWarpsAndFogsWithoutActorsAnswerTheirDefaults)
{
	// Both ways of finding nobody are tried: 0, the missing activator, and 5, which is a line's id
	// here and no actor's. Not all neutral values are 0: built-in 85 answers 1 for both.
	const FCase cases[] = {
	    {"PushWord 0\n InvokeBuiltin 1 13", 0},
	    {"PushWord 5\n InvokeBuiltin 1 13", 0},
	    {"PushWord 0\n InvokeBuiltin 1 85", 1},
	    {"PushWord 5\n InvokeBuiltin 1 85", 1},
	    {"PushWord 0\n PushWord \"Korva\"\n PushWord \"ab\"\n InvokeBuiltin 3 86", 0},
	    {"PushWord 0\n InvokeBuiltin 1 87", 0},
	    {"PushWord 5\n InvokeBuiltin 1 87", 0},
	    {"PushWord 0\n PushWord \"Korva\"\n InvokeBuiltin 2 74", 0},
	    {"PushWord 0\n PushWord \"Korva\"\n InvokeBuiltin 2 82", 0},
	    {"PushWord 0\n PushWord 0\n PushWord 0\n PushWord 10\n InvokeBuiltin 4 60", 0},
	    {"PushWord 0\n PushWord 0\n PushWord 0\n PushWord 65536\n PushWord 9\n InvokeBuiltin 5 83", 0},
	    {"PushWord 0\n PushWord 0\n PushWord 0\n PushWord 0\n PushWord 0\n PushWord 0\n InvokeBuiltin 6 92",
	     0},
	    // The translation by name answers 1 whether or not an actor has the tid.
	    {"PushWord 5\n PushWord \"Korva\"\n InvokeBuiltin 2 203", 1},
	    {"PushWord 0\n InvokeBuiltin 1 205\n StringLength", 0},
	    {"PushWord 1\n PushWord \"ab\"\n InvokeBuiltin 2 214", 0},
	};
	for (const FCase &c : cases)
	{
		const FRun run = RunScript(std::string(" ") + c.Body, Strings);
		EXPECT_EQ(run.Var0, c.Expected) << c.Body << "\n" << run.Output;
	}
}

// The sky scroll sets the first or second sky's speed and ignores other sky numbers; a plane's
// terrain override takes the named terrain (none for an unknown name) on plane 0 or 1 only.
TEST(AcsBuiltins, SkyScrollAndPlaneTerrainOverrides)
{
	// Skies count from 1 in the script and from 0 in the level: sky 1 gets 98304, which is 1.5, in
	// entry 0, and sky 2 gets -1.0 in entry 1. The results go to three variables so that an
	// ignored sky can be told from a failed call.
	FAcsMap map(
	    "module chunked\n" + std::string(Strings) +
	        "script 1 closed\n PushWord 1\n PushWord 98304\n InvokeBuiltin 2 18\n StoreMapVar 0\n "
	        "PushWord 2\n PushWord -65536\n InvokeBuiltin 2 18\n PopValue\n "
	        "PushWord 3\n PushWord 131072\n InvokeBuiltin 2 18\n StoreMapVar 1\n "
	        "PushWord 3\n PushWord 1\n PushWord \"Korva\"\n InvokeBuiltin 3 95\n StoreMapVar 2\n "
	        "PushWord 3\n PushWord 2\n PushWord \"Korva\"\n InvokeBuiltin 3 95\n PopValue\n EndScript\n",
	    {}, {}, KeyedRoom());
	// Both planes start at 4, a value no call here writes, so an override that was changed to none
	// can be told from one that was left alone.
	map->sectors[0].terrainnum[0] = 4;
	map->sectors[0].terrainnum[1] = 4;
	map.Start(1, {}, DLevelScript::Start_RunNow);
	const FACSModule *m = map.Modules()->GetModule(0);
	EXPECT_EQ(m->MapVarValues[0], 1);
	// Sky 3 does not exist, yet the answer is still 1: the result does not tell whether a speed
	// was set.
	EXPECT_EQ(m->MapVarValues[1], 1);
	EXPECT_EQ(m->MapVarValues[2], 0);
	EXPECT_FLOAT_EQ(map->skyScrollSpeed[0], 1.5f);
	EXPECT_FLOAT_EQ(map->skyScrollSpeed[1], -1.0f);
	// An unknown terrain is none; plane 2 is no plane and leaves the floor's override.
	EXPECT_EQ(map->sectors[0].terrainnum[1], -1);
	EXPECT_EQ(map->sectors[0].terrainnum[0], 4);
}

// Air control from a script sets the level's value and the friction that follows from it.
TEST(AcsWorldPCodes, AirControlSetsTheLevelsAirFriction)
{
	// The value is in fixed point: 32768 is 0.5, and the immediate 256 is 256 / 65536, or 1/256.
	FAcsMap map("script 1 closed\n PushWord 32768\n StoreLevelAirControl\n EndScript\n"
	            "script 2 closed\n StoreLevelAirControlImm 256\n EndScript\n",
	            {}, {}, KeyedRoom());
	map.Start(1, {}, DLevelScript::Start_RunNow);
	EXPECT_DOUBLE_EQ(map->aircontrol, 0.5);
	// The friction falls as the control grows; at 0.5 it is about 0.953.
	EXPECT_DOUBLE_EQ(map->airfriction, 1.0004 - 0.0941 * 0.5);
	// 1/256 is the classic control: no friction at all.
	map.Start(2, {}, DLevelScript::Start_RunNow);
	EXPECT_DOUBLE_EQ(map->aircontrol, 1 / 256.0);
	// The formula above would give about 1.00003 here, which would speed a thing up in the air, so
	// the result must be exactly 1.0.
	EXPECT_DOUBLE_EQ(map->airfriction, 1.0);
}

namespace
{
	// The font system as the scripts see it: only "Dialog" exists.
	struct FOneFont : FNullFontService
	{
		FFont *GetFont(const char *name) override
		{
			// The service's own address serves as the font. It is only a non-null mark for "found"
			// and must not be used as an FFont, since no such object is there.
			return name != nullptr && strcasecmp(name, "Dialog") == 0 ? reinterpret_cast<FFont *>(this)
			                                                          : nullptr;
		}
	};
} // namespace

TEST(AcsBuiltins, FontExistsAsksTheFontSystemForTheName)
{
	FOneFont fonts;
	// The installed service is kept so that it can be put back; unlike the status bar above, this
	// one is swapped by hand.
	FFontService *saved = &*FontService;
	FontService.Install(&fonts);
	const FCase cases[] = {
	    {"PushWord \"Dialog\"\n InvokeBuiltin 1 73", 1},
	    {"PushWord \"dialog\"\n InvokeBuiltin 1 73", 1},
	    {"PushWord \"Missing\"\n InvokeBuiltin 1 73", 0},
	    {"PushWord 99999\n InvokeBuiltin 1 73", 0}, // no such string
	};
	for (const FCase &c : cases)
	{
		// A head of its own, as the font names are not among the shared strings. Two spellings of
		// one name show that case does not matter.
		const FRun run = RunScript(std::string(" ") + c.Body,
		                           "string \"Dialog\"\nstring \"dialog\"\nstring \"Missing\"\n");
		EXPECT_EQ(run.Var0, c.Expected) << c.Body << "\n" << run.Output;
	}
	// Must run before `fonts` goes out of scope, or the service would point at a dead object. An
	// assertion that left the test early would skip this line, so the loop uses expectations.
	FontService.Install(saved);
}
