// ACS in the running program: a text map whose BEHAVIOR the test assembles runs its OPEN script
// at the start, the console's puke starts a closed script with its arguments, scriptstat lists
// the script still waiting, and a line crossed by the player runs ACS_Execute.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "acsasm.h"
#include "commandrun.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// Script 1 logs one line and ends. Script 3 joins its two arguments with character 44, a
	// comma, so arguments 1 and 2 log "puke got 1,2". Script 5 sleeps far longer than the run
	// lasts, which leaves it as the one script still waiting when scriptstat asks. A quoted
	// PushWord operand names a string declared at the top.
	const char *const Behavior = R"(
string "Korva opens"
string "puke got "
script 1 open
 BeginText
 PushWord "Korva opens"
 AppendString
 LogText
 EndScript
script 3 closed args 2
 BeginText
 PushWord "puke got "
 AppendString
 LoadLocal 0
 AppendNumber
 PushWord 44
 AppendChar
 LoadLocal 1
 AppendNumber
 LogText
 EndScript
script 5 open
 SleepImm 10000
 EndScript
)";
} // namespace

TEST(AcsBinary, OpenScriptsPukeAndScriptStatInTheProgram)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	// The program finds this same wad through DOOMWADDIR, which the command below sets to the same
	// directory, so nothing later can work without it.
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acs_");
	const std::vector<uint8_t> behavior = acsasm::Assemble(Behavior);
	// The lumps from MAP01 to ENDMAP form one text map, and their order matters: the marker,
	// TEXTMAP, then BEHAVIOR before ENDMAP. The bytecode goes in as a string built from its whole
	// range, so zero bytes inside it do not cut it short.
	testsupport::WriteWad(home / "acs.wad", {{"MAP01", ""},
	                                         {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 64}})},
	                                         {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	                                         {"ENDMAP", ""}});
	// The first wait lets the OPEN scripts run before the puke, and the second lets script 3 log
	// before scriptstat prints. The temporary stream is closed at the end of this statement, so
	// the file is complete before the program starts.
	std::ofstream(home / "run.cfg") << "wait 3; puke 3 1 2; wait 2; scriptstat; quit\n";
	// The cd makes the relative names acs.wad and run.cfg resolve in the test's own directory, and
	// HOME points there too. Without the display variables the program has no desktop to open a
	// window on. A hang ends after 60 seconds with a status other than 0, and 2>&1 puts error text
	// into the output that the checks print.
	const auto r = testsupport::RunCommand(
	    "cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() +
	    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 60 '" TARVEX_BINARY
	    "' -nosound -iwad freedoom2.wad -file acs.wad +map MAP01 -exec run.cfg 2>&1");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "Korva opens\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "puke got 1,2\n"), 1u) << r.Output;
	// The header and script 5 must stand on neighbouring lines, so a finished script 1 or 3 listed
	// between them would fail this.
	EXPECT_NE(r.Output.find("Script status for MAP01\nscript 5: Delayed\n"), std::string::npos) << r.Output;
	std::filesystem::remove_all(home);
}

// Two maps of one hub: the first stores a world and a global variable and leaves; the second
// reads both in its OPEN script.
TEST(AcsBinary, WorldAndGlobalVariablesLiveAcrossAHub)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acshub_");
	// Both stores come before the special that leaves the map, so the values are set by the time
	// MAP02 loads.
	const std::vector<uint8_t> first =
	    acsasm::Assemble("script 1 open\n PushWord 42\n StoreWorldVar 3\n PushWord 7\n "
	                     "StoreGlobalVar 1\n Special1Imm 243 0\n EndScript\n");
	// Character 32 is the space between the two numbers, so 42 and 7 come out as "hub world 42 7".
	const std::vector<uint8_t> second = acsasm::Assemble(
	    "string \"hub world \"\nscript 1 open\n BeginText\n PushWord \"hub world \"\n AppendString\n "
	    "LoadWorldVar 3\n AppendNumber\n PushWord 32\n AppendChar\n LoadGlobalVar 1\n AppendNumber\n "
	    "LogText\n EndScript\n");
	const std::string room = testsupport::RoomTextMap(256, {{1, 64, 64}});
	// MAP01's next entry sends the exit to MAP02. Both maps are in cluster 1, marked as a hub:
	// world variables last only within a hub, while global ones do not depend on it. The two maps
	// share one room and differ only in their scripts.
	testsupport::WriteWad(home / "hub.wad",
	                      {{"MAPINFO", "map MAP01 \"One\" { cluster = 1 next = \"MAP02\" }\n"
	                                   "map MAP02 \"Two\" { cluster = 1 }\ncluster 1 { hub }\n"},
	                       {"MAP01", ""},
	                       {"TEXTMAP", room},
	                       {"BEHAVIOR", std::string(first.begin(), first.end())},
	                       {"ENDMAP", ""},
	                       {"MAP02", ""},
	                       {"TEXTMAP", room},
	                       {"BEHAVIOR", std::string(second.begin(), second.end())},
	                       {"ENDMAP", ""}});
	// The wait has to cover the first map's start, the change of map and the second map's OPEN
	// script; an earlier quit would leave nothing to find in the output.
	std::ofstream(home / "run.cfg") << "wait 40; quit\n";
	const auto r = testsupport::RunCommand(
	    "cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() +
	    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 60 '" TARVEX_BINARY
	    "' -nosound -iwad freedoom2.wad -file hub.wad +map MAP01 -exec run.cfg 2>&1");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "hub world 42 7\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

// An ENTER script's activator is the player: it is given shells and has them taken again, reads
// its health, number, kind and place, spawns a clip with a thing id and counts it by name.
TEST(AcsBinary, EnterScriptsGiveTakeSpawnAndCountForThePlayer)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsactor_");
	// Coordinates are 16.16 fixed point: 8388608 is 128 * 65536, so the clip appears at (128, 128)
	// with thing id 7. SpawnAt's result is kept in local 0 because it is printed only later, in
	// the second line. The shells are taken after the first line is logged, so that line still
	// shows 4 and the second shows what is left. The zero pushed before the kind and x queries
	// picks the activator instead of a thing id.
	const std::vector<uint8_t> behavior = acsasm::Assemble(R"(
string "Shell"
string "Clip"
string "shells "
string " health "
string " player "
string " kind "
string " x "
string "spawned "
string " counted "
string " left "
script 1 enter
 GiveActivatorInventoryImm "Shell" 4
 BeginText
 PushWord "shells "
 AppendString
 PushWord "Shell"
 CheckActivatorInventory
 AppendNumber
 PushWord " health "
 AppendString
 PushActivatorHealth
 AppendNumber
 PushWord " player "
 AppendString
 PushPlayerNumber
 AppendNumber
 PushWord " kind "
 AppendString
 PushWord 0
 PushActorKindBits
 AppendNumber
 PushWord " x "
 AppendString
 PushWord 0
 PushActorX
 AppendFixed
 LogText
 PushWord "Clip"
 PushWord 8388608
 PushWord 8388608
 PushWord 0
 PushWord 7
 PushWord 0
 SpawnAt
 StoreLocal 0
 PushWord "Shell"
 PushWord 4
 TakeActivatorInventory
 BeginText
 PushWord "spawned "
 AppendString
 LoadLocal 0
 AppendNumber
 PushWord " counted "
 AppendString
 PushWord "Clip"
 PushWord 7
 CountThingsByName
 AppendNumber
 PushWord " left "
 AppendString
 PushWord "Shell"
 CheckActivatorInventory
 AppendNumber
 LogText
 EndScript
)");
	testsupport::WriteWad(home / "acs.wad", {{"MAP01", ""},
	                                         {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 64}})},
	                                         {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	                                         {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg") << "wait 5; quit\n";
	const auto r = testsupport::RunCommand(
	    "cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() +
	    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 60 '" TARVEX_BINARY
	    "' -nosound -iwad freedoom2.wad -file acs.wad +map MAP01 -exec run.cfg 2>&1");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The x of 64 is where the room's text map puts the player start, and the 4 shells are those
	// given at the top of the script.
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "shells 4 health 100 player 0 kind 34 x 64\n"), 1u)
	    << r.Output;
	// The 1 after "spawned" is SpawnAt's own result and the 1 after "counted" comes from a search
	// by class and thing id 7. Taking 4 of 4 shells leaves 0.
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "spawned 1 counted 1 left 0\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

// Actor property numbers on a spawned monster: health and radius read, compared, friendliness
// written with the monster total kept in step, and health 0 written kills it.
TEST(AcsBinary, PropertyNumbersReadWriteAndCompareOnAMonster)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsprop_");
	// The imp stands at 12582912 / 65536 = 192 on both axes with thing id 9. Property 0 is its
	// health, 16 its friendliness and 36 its radius. The monster total is read on both sides of
	// the friendliness write, in the middle of one message, so that line shows the change. The
	// radius is compared with 1310720, which is 20 * 65536. There is no sleep anywhere, so the
	// count after health 0 is written sees the death at once.
	const std::vector<uint8_t> behavior = acsasm::Assemble(R"(
string "DoomImp"
string "imp "
string " health "
string " monsters "
string " friendly "
string " radius "
string " same "
string "alive "
string " forced "
string " clips "
string "Clip"
script 1 open
 PushWord "DoomImp"
 PushWord 12582912
 PushWord 12582912
 PushWord 0
 PushWord 9
 PushWord 0
 SpawnAt
 StoreLocal 0
 BeginText
 PushWord "imp "
 AppendString
 LoadLocal 0
 AppendNumber
 PushWord " health "
 AppendString
 PushWord 9
 PushWord 0
 GetActorPropertyByTid
 AppendNumber
 PushWord " monsters "
 AppendString
 PushWord 7
 PushLevelInfo
 AppendNumber
 PushWord 9
 PushWord 16
 PushWord 1
 SetActorPropertyByTid
 PushWord " friendly "
 AppendString
 PushWord 9
 PushWord 16
 GetActorPropertyByTid
 AppendNumber
 PushWord " monsters "
 AppendString
 PushWord 7
 PushLevelInfo
 AppendNumber
 PushWord " radius "
 AppendString
 PushWord 9
 PushWord 36
 GetActorPropertyByTid
 AppendFixed
 PushWord " same "
 AppendString
 PushWord 9
 PushWord 36
 PushWord 1310720
 InvokeBuiltin 3 22
 AppendNumber
 LogText
 PushWord 9
 PushWord 0
 PushWord 0
 SetActorPropertyByTid
 BeginText
 PushWord "alive "
 AppendString
 PushWord "DoomImp"
 PushWord 9
 CountThingsByName
 AppendNumber
 PushWord " forced "
 AppendString
 PushWord "Clip"
 PushWord 2097152
 PushWord 2097152
 PushWord 0
 PushWord 11
 InvokeBuiltin 5 36
 AppendNumber
 PushWord " clips "
 AppendString
 PushWord "Clip"
 PushWord 11
 CountThingsByName
 AppendNumber
 LogText
 EndScript
)");
	testsupport::WriteWad(home / "acs.wad", {{"MAP01", ""},
	                                         {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 64}})},
	                                         {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	                                         {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg") << "wait 5; quit\n";
	const auto r = testsupport::RunCommand(
	    "cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() +
	    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 60 '" TARVEX_BINARY
	    "' -nosound -iwad freedoom2.wad -file acs.wad +map MAP01 -exec run.cfg 2>&1");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The imp is the room's only monster, so the total goes from 1 to 0 once it is friendly. "same
	// 1" means the compared radius was equal.
	EXPECT_EQ(testsupport::CountInOutput(
	              r.Output, "imp 1 health 60 monsters 1 friendly 1 monsters 0 radius 20 same 1\n"),
	          1u)
	    << r.Output;
	// "alive 0" shows that the killed imp is no longer counted under its name and id. The clip's
	// own id, 11, keeps its count apart from the imp's.
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "alive 0 forced 1 clips 1\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}
