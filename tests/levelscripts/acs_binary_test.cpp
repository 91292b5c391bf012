// ACS in the running program: a text map whose BEHAVIOR the test assembles runs its OPEN script
// at the start, the console's puke starts a closed script with its arguments, scriptstat lists
// the script still waiting, and a line crossed by the player runs ACS_Execute.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "acsasm.h"
#include "commandrun.h"
#include "loopbackport.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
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

	// Runs the program on MAP01 of the text map `map` whose BEHAVIOR is `behavior`, with the
	// console script `script`, in the test's home; `lumps` come before the map in its WAD.
	testsupport::FCommandResult RunTextMap(const std::filesystem::path &home, const std::string &map,
	                                       const std::vector<uint8_t> &behavior, const std::string &script,
	                                       std::vector<std::pair<std::string, std::string>> lumps = {})
	{
		lumps.insert(lumps.end(), {{"MAP01", ""},
		                           {"TEXTMAP", map},
		                           {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
		                           {"ENDMAP", ""}});
		testsupport::WriteWad(home / "acs.wad", lumps);
		std::ofstream(home / "run.cfg") << script;
		return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file acs.wad +map MAP01 -exec run.cfg")
		    .Home(home)
		    .Run();
	}

	// RunTextMap on a one-room map with a player start.
	testsupport::FCommandResult RunRoomMap(const std::filesystem::path &home,
	                                       const std::vector<uint8_t> &behavior, const std::string &script,
	                                       std::vector<std::pair<std::string, std::string>> lumps = {})
	{
		return RunTextMap(home, testsupport::RoomTextMap(256, {{1, 64, 64}}), behavior, script,
		                  std::move(lumps));
	}

	// Runs the program from MAP01 for 40 tics on two one-room maps of `mapinfo` whose BEHAVIOR
	// lumps are `first` and `second`; `lumps` come first in the WAD.
	testsupport::FCommandResult RunTwoMaps(const std::filesystem::path &home, const std::string &mapinfo,
	                                       const std::vector<uint8_t> &first,
	                                       const std::vector<uint8_t> &second,
	                                       std::vector<std::pair<std::string, std::string>> lumps = {})
	{
		const std::string room = testsupport::RoomTextMap(256, {{1, 64, 64}});
		lumps.insert(lumps.end(), {{"MAPINFO", mapinfo},
		                           {"MAP01", ""},
		                           {"TEXTMAP", room},
		                           {"BEHAVIOR", std::string(first.begin(), first.end())},
		                           {"ENDMAP", ""},
		                           {"MAP02", ""},
		                           {"TEXTMAP", room},
		                           {"BEHAVIOR", std::string(second.begin(), second.end())},
		                           {"ENDMAP", ""}});
		testsupport::WriteWad(home / "hub.wad", lumps);
		std::ofstream(home / "run.cfg") << "wait 40; quit\n";
		return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file hub.wad +map MAP01 -exec run.cfg")
		    .Home(home)
		    .Run();
	}
} // namespace

TEST(AcsBinary, OpenScriptsPukeAndScriptStatInTheProgram)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acs_");
	const std::vector<uint8_t> behavior = acsasm::Assemble(Behavior);
	const auto r = RunRoomMap(home, behavior, "wait 3; puke 3 1 2; wait 2; scriptstat; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "Korva opens\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "puke got 1,2\n"), 1u) << r.Output;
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
	const std::vector<uint8_t> first =
	    acsasm::Assemble("script 1 open\n PushWord 42\n StoreWorldVar 3\n PushWord 7\n "
	                     "StoreGlobalVar 1\n Special1Imm 243 0\n EndScript\n");
	const std::vector<uint8_t> second = acsasm::Assemble(
	    "string \"hub world \"\nscript 1 open\n BeginText\n PushWord \"hub world \"\n AppendString\n "
	    "LoadWorldVar 3\n AppendNumber\n PushWord 32\n AppendChar\n LoadGlobalVar 1\n AppendNumber\n "
	    "LogText\n EndScript\n");
	const auto r = RunTwoMaps(home,
	                          "map MAP01 \"One\" { cluster = 1 next = \"MAP02\" }\n"
	                          "map MAP02 \"Two\" { cluster = 1 }\ncluster 1 { hub }\n",
	                          first, second);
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
	const auto r = RunRoomMap(home, behavior, "wait 5; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "shells 4 health 100 player 0 kind 34 x 64\n"), 1u)
	    << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "spawned 1 counted 1 left 0\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

// The player's pawn properties: JumpZ, the view height and the attack height are written and read
// back, the maximum health is the pawn's own once written and the sound class its class's.
TEST(AcsBinary, PawnPropertyNumbersReachThePlayersPawn)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acspawn_");
	std::string source = "string \"pawn\"\nscript 1 enter\n";
	// {property, value written (none when 0), how the read is appended}
	const struct
	{
		int Property;
		int32_t Written;
		const char *Append;
	} cases[] = {{12, 16 << 16, "AppendFixed"},
	             {17, 150, "AppendNumber"},
	             {39, 30 << 16, "AppendFixed"},
	             {40, 12 << 16, "AppendFixed"},
	             {47, 0, "AppendString"}};
	for (const auto &c : cases)
		if (c.Written != 0)
			source += " PushWord 0\n PushWord " + std::to_string(c.Property) + "\n PushWord " +
			          std::to_string(c.Written) + "\n SetActorPropertyByTid\n";
	source += " BeginText\n PushWord \"pawn\"\n AppendString\n";
	for (const auto &c : cases)
		source += " PushWord 32\n AppendChar\n PushWord 0\n PushWord " + std::to_string(c.Property) +
		          "\n GetActorPropertyByTid\n " + c.Append + "\n";
	source += " LogText\n EndScript\n";
	const std::vector<uint8_t> behavior = acsasm::Assemble(source);
	const auto r = RunRoomMap(home, behavior, "wait 3; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "pawn 16 150 30 12 player\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

// A voodoo doll tells the eye height of its player's body, not its own: the body's ViewHeight is
// set to 30 while the doll keeps the class's 41.
TEST(AcsBinary, AVoodooDollReadsThePlayersEyeHeight)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acseye_");
	const std::vector<uint8_t> behavior = acsasm::Assemble("string \"eye \"\nscript 2 closed\n"
	                                                       " BeginText\n PushWord \"eye \"\n AppendString\n"
	                                                       " PushWord 7\n InvokeBuiltin 1 14\n AppendFixed\n"
	                                                       " PushWord 32\n AppendChar\n"
	                                                       " PushWord 0\n InvokeBuiltin 1 14\n AppendFixed\n"
	                                                       " LogText\n EndScript\n");
	const std::string kscript = "version \"4.13\"\n"
	                            "class EyeDoll : EventHandler\n{\n"
	                            "\toverride void WorldTick()\n\t{\n"
	                            "\t\tif (level.maptime != 1) return;\n"
	                            "\t\tplayers[0].mo.ViewHeight = 30;\n"
	                            "\t\tlet it = ThinkerIterator.Create(\"PlayerPawn\");\n"
	                            "\t\tfor (Actor a; (a = Actor(it.Next())) != null;)\n"
	                            "\t\t\tif (a.player != null && a.player.mo != a) a.ChangeTid(7);\n"
	                            "\t}\n}\n";
	const auto r =
	    RunTextMap(home, testsupport::RoomTextMap(256, {{1, 64, 64}, {1, 192, 192}}), behavior,
	               "wait 3; puke 2; wait 2; quit\n",
	               {{"MAPINFO", "GameInfo { AddEventHandlers = \"EyeDoll\" }\n"}, {"KSCRIPT", kscript}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "eye 30 30\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

// Actor property numbers on a spawned monster: health and radius read, compared, friendliness
// written with the monster total kept in step, and health 0 written kills it.
TEST(AcsBinary, PropertyNumbersReadWriteAndCompareOnAMonster)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsprop_");
	const std::vector<uint8_t> behavior = acsasm::Assemble(R"(
string "DoomImp"
string "imp "
string " health "
string " monsters "
string " friendly "
string " radius "
string " same "
string "alive "
string " activator "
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
 PushWord " activator "
 AppendString
 PushWord 9
 InvokeBuiltin 1 12
 AppendNumber
 PushWord 32
 AppendChar
 PushActivatorHealth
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
	const auto r = RunRoomMap(home, behavior, "wait 5; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(
	    testsupport::CountInOutput(
	        r.Output, "imp 1 health 60 monsters 1 friendly 1 monsters 0 radius 20 same 1 activator 1 60\n"),
	    1u)
	    << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "alive 0 forced 1 clips 1\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

// A monster with no species of its own reads and compares as its class's species, and a
// missile whose damage is an expression reads the expression's value, not its stored marker.
TEST(AcsBinary, SpeciesAndDamagePropertiesReadWhatTheActorUses)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsspecies_");
	std::string source = "string \"DoomImp\"\nstring \"KorvaBolt\"\nstring \"doomimp\"\nstring \"species \"\n"
	                     "string \" same \"\nstring \" damage \"\n";
	source += "script 1 open\n";
	for (const auto &[name, tid] : {std::pair{"DoomImp", 9}, std::pair{"KorvaBolt", 10}})
		source += std::string(" PushWord \"") + name + "\"\n PushWord 12582912\n PushWord " +
		          std::to_string(tid == 9 ? 12582912 : 4194304) + "\n PushWord 0\n PushWord " +
		          std::to_string(tid) + "\n PushWord 0\n SpawnAt\n PopValue\n";
	source += " BeginText\n PushWord \"species \"\n AppendString\n PushWord 9\n PushWord 20\n"
	          " GetActorPropertyByTid\n AppendString\n PushWord \" same \"\n AppendString\n PushWord 9\n"
	          " PushWord 20\n PushWord \"doomimp\"\n InvokeBuiltin 3 22\n AppendNumber\n"
	          " PushWord \" damage \"\n AppendString\n PushWord 10\n PushWord 2\n GetActorPropertyByTid\n"
	          " AppendNumber\n LogText\n EndScript\n";
	const std::vector<uint8_t> behavior = acsasm::Assemble(source);
	const auto r = RunRoomMap(home, behavior, "wait 3; quit\n",
	                          {{"DECORATE", "actor KorvaBolt\n{\n Damage (5 * 3)\n +NOGRAVITY\n States\n {\n"
	                                        " Spawn:\n  TNT1 A -1\n  Stop\n }\n}\n"}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "species DoomImp same 1 damage 15\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

// The resurrect cheat brings the player back in the same body: the map's RESPAWN script runs
// with that body as its activator and the mod's handler hears the respawn, as after a rebirth.
TEST(AcsBinary, AResurrectedPlayerRunsTheRespawnScriptsAndEvent)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsresurrect_");
	const std::vector<uint8_t> behavior = acsasm::Assemble(
	    "string \"respawned \"\nscript 2 respawn\n BeginText\n PushWord \"respawned \"\n AppendString\n"
	    " PushActivatorHealth\n AppendNumber\n LogText\n EndScript\n");
	const auto r = RunRoomMap(
	    home, behavior, "wait 3; kill; wait 20; resurrect; wait 20; quit\n",
	    {{"KSCRIPT",
	      "version \"4.13\"\nclass KorvaWatch : EventHandler\n{\n"
	      "\toverride void PlayerRespawned(PlayerEvent e) { Console.Printf(\"watch respawned %d\", "
	      "e.PlayerNumber); }\n}\n"},
	     {"MAPINFO", "gameinfo { AddEventHandlers = \"KorvaWatch\" }\n"}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "respawned 100\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "watch respawned 0\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

// Built-in 210 calls static KScript functions of an add-on's class, and 24, 25, 28 and 29 reach
// its actor's user variables and arrays: a fixed value arrives as a
// double, a name comes back as a pooled string, an omitted optional parameter takes its default,
// an actor parameter first receives the activator, and a missing required one is refused.
TEST(AcsBinary, ScriptFunctionCallsConvertArgumentsAndResults)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acscall_");
	const std::vector<uint8_t> behavior = acsasm::Assemble(R"(
string "AcsCallee"
string "Twice"
string "Pick"
string "Defaulted"
string "Whom"
string "Needs"
string "call "
string "KorvaMarker"
string "fields "
string "user_count"
string "user_ratio"
string "user_list"
script 1 enter
 BeginText
 PushWord "call "
 AppendString
 PushWord "AcsCallee"
 PushWord "Twice"
 PushWord 98304
 InvokeBuiltin 3 210
 AppendNumber
 PushWord 32
 AppendChar
 PushWord "AcsCallee"
 PushWord "Pick"
 InvokeBuiltin 2 210
 AppendString
 PushWord 32
 AppendChar
 PushWord "AcsCallee"
 PushWord "Defaulted"
 PushWord 7
 InvokeBuiltin 3 210
 AppendNumber
 PushWord 32
 AppendChar
 PushWord "AcsCallee"
 PushWord "Whom"
 InvokeBuiltin 2 210
 AppendNumber
 LogText
 PushWord "KorvaMarker"
 PushWord 8388608
 PushWord 8388608
 PushWord 0
 PushWord 12
 PushWord 0
 SpawnAt
 PopValue
 BeginText
 PushWord "fields "
 AppendString
 PushWord 12
 PushWord "user_count"
 PushWord 5
 InvokeBuiltin 3 24
 AppendNumber
 PushWord 32
 AppendChar
 PushWord 12
 PushWord "user_count"
 InvokeBuiltin 2 25
 AppendNumber
 PushWord 32
 AppendChar
 PushWord 12
 PushWord "user_ratio"
 PushWord 98304
 InvokeBuiltin 3 24
 PopValue
 PushWord 12
 PushWord "user_ratio"
 InvokeBuiltin 2 25
 AppendNumber
 PushWord 32
 AppendChar
 PushWord 12
 PushWord "user_list"
 PushWord 2
 PushWord 9
 InvokeBuiltin 4 28
 PopValue
 PushWord 12
 PushWord "user_list"
 PushWord 2
 InvokeBuiltin 3 29
 AppendNumber
 PushWord 32
 AppendChar
 PushWord 12
 PushWord "user_list"
 PushWord 3
 PushWord 9
 InvokeBuiltin 4 28
 PopValue
 PushWord 12
 PushWord "user_list"
 PushWord 3
 InvokeBuiltin 3 29
 AppendNumber
 PushWord 32
 AppendChar
 PushWord 0
 PushWord "user_count"
 PushWord 5
 InvokeBuiltin 3 24
 AppendNumber
 LogText
 EndScript
script 2 closed
 PushWord "AcsCallee"
 PushWord "Needs"
 InvokeBuiltin 2 210
 PopValue
 EndScript
)");
	const std::string kscript = "version \"4.13\"\n"
	                            "class AcsCallee\n{\n"
	                            "\tstatic int Twice(double v) { return int(v * 2); }\n"
	                            "\tstatic Name Pick() { return 'Korva'; }\n"
	                            "\tstatic int Defaulted(int a, int b = 5) { return a * 10 + b; }\n"
	                            "\tstatic int Whom(Actor who) { return who != null ? who.health : -1; }\n"
	                            "\tstatic int Needs(int a) { return a; }\n"
	                            "}\n"
	                            "class KorvaMarker : Actor\n{\n"
	                            "\tint user_count;\n\tdouble user_ratio;\n\tint user_list[3];\n"
	                            "}\n";
	testsupport::WriteWad(home / "acs.wad", {{"KSCRIPT", kscript},
	                                         {"MAP01", ""},
	                                         {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 64}})},
	                                         {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	                                         {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg") << "wait 5; puke 2; wait 3; quit\n";
	const auto r =
	    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file acs.wad +map MAP01 -exec run.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "call 3 Korva 75 100\n"), 1u) << r.Output;
	// Writes answer how many actors were written to; element 3 of three is outside the array.
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "fields 1 5 98304 9 0 1\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "Insufficient parameters in call to AcsCallee.Needs"), 1u)
	    << r.Output;
	std::filesystem::remove_all(home);
}

// ENTER scripts give the player green armour and a radiation suit and read them back, move it,
// test the flats above and below it, hurt it (the armour takes 3 of the 10), launch a rocket with
// a new thing id and count it, and set a server CVar the add-on declares.
TEST(AcsBinary, EnterScriptsMoveHurtLaunchAndSetAModsCVar)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsworld_");
	const std::vector<uint8_t> behavior = acsasm::Assemble(R"(
string "FLOOR0_1"
string "CEIL1_1"
string "None"
string "Rocket"
string "korva_level"
string "moved "
string " x "
string " floor "
string " ceiling "
string " hurt "
string " health "
string " rockets "
string " cvar "
string "GreenArmor"
string "PowerIronFeet"
string "RadSuit"
string "armour "
script 2 enter
 GiveActivatorInventoryImm "GreenArmor" 1
 GiveActivatorInventoryImm "RadSuit" 1
 BeginText
 PushWord "armour "
 AppendString
 PushWord "GreenArmor"
 PushWord 0
 InvokeBuiltin 2 19
 AppendNumber
 PushWord 32
 AppendChar
 PushWord 0
 InvokeBuiltin 1 81
 AppendString
 PushWord 32
 AppendChar
 PushWord 2
 InvokeBuiltin 1 81
 AppendFixed
 PushWord 32
 AppendChar
 PushWord 6
 InvokeBuiltin 1 81
 AppendNumber
 PushWord 32
 AppendChar
 PushWord 0
 PushWord "PowerIronFeet"
 InvokeBuiltin 2 78
 AppendNumber
 PushWord 32
 AppendChar
 PushWord 0
 InvokeBuiltin 1 204
 AppendString
 LogText
 EndScript
script 1 enter
 PushWord 0
 PushWord 8388608
 PushWord 8388608
 PushWord 0
 PushWord 0
 MoveActorTo
 StoreLocal 0
 BeginText
 PushWord "moved "
 AppendString
 LoadLocal 0
 AppendNumber
 PushWord " x "
 AppendString
 PushWord 0
 PushActorX
 AppendFixed
 PushWord " floor "
 AppendString
 PushWord 0
 PushWord "FLOOR0_1"
 TestActorFloorTexture
 AppendNumber
 PushWord 0
 PushWord "CEIL1_1"
 TestActorFloorTexture
 AppendNumber
 PushWord " ceiling "
 AppendString
 PushWord 0
 PushWord "CEIL1_1"
 TestActorCeilingTexture
 AppendNumber
 PushWord " hurt "
 AppendString
 PushWord 0
 PushWord 10
 PushWord "None"
 DamageThingsByTid
 AppendNumber
 PushWord " health "
 AppendString
 PushActivatorHealth
 AppendNumber
 PushWord 0
 PushWord "Rocket"
 PushWord 0
 PushWord 160
 PushWord 0
 PushWord 0
 PushWord 9
 LaunchProjectileByName
 PushWord " rockets "
 AppendString
 PushWord "Rocket"
 PushWord 9
 CountThingsByName
 AppendNumber
 PushWord " cvar "
 AppendString
 PushWord "korva_level"
 PushWord 8
 InvokeBuiltin 2 53
 AppendNumber
 LogText
 SleepImm 2
 BeginText
 PushWord "korva_level"
 ReadCVar
 AppendNumber
 LogText
 EndScript
)");
	testsupport::WriteWad(home / "acs.wad", {{"CVARINFO", "server int korva_level = 3;\n"},
	                                         {"MAP01", ""},
	                                         {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 64}})},
	                                         {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	                                         {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg") << "wait 5; quit\n";
	const auto r =
	    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file acs.wad +map MAP01 -exec run.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(
	              r.Output, "moved 1 x 128 floor 10 ceiling 1 hurt 1 health 93 rockets 1 cvar 1\n"),
	          1u)
	    << r.Output;
	// Green armour's kind, amount and share (33.335 %, to 16 bits), the suit's 60 seconds and the
	// flat under the player.
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "armour 100 GreenArmor 0.333344 0 2100 FLOOR0_1\n"), 1u)
	    << r.Output;
	// A server setting set by the arbitrator's node goes through the network: a tic later.
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "\n8\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

// A player's user-info CVars through the player-CVar built-ins (54 and 58 read a number and a
// text, 55 and 59 set them): each player has a copy of its own, which the reads find before and
// after a script sets it. A mod's CVar that is not user info is no player's: reading it gives 0
// and setting it through a player gives 0 and leaves it. An unknown name and a player not in the
// game give 0 too (58's 0 being module string 0, "none" here).
TEST(AcsBinary, PlayerCVarBuiltinsReachOnlyThePlayersUserInfoCopy)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsusercvar_");
	std::string source = "string \"none\"\nstring \"korva_u\"\nstring \"korva_f\"\nstring \"korva_t\"\n"
	                     "string \"korva_s\"\nstring \"no_such_cvar\"\nstring \"xyz\"\nstring \"cvars\"\n"
	                     "string \"sets\"\nscript 1 enter\n";
	// {player, CVar, built-in, how its result is appended}
	const struct
	{
		int Player;
		const char *CVar;
		int Builtin;
		const char *Append;
	} reads[] = {{0, "korva_u", 54, "AppendNumber"},      {0, "korva_f", 54, "AppendNumber"},
	             {0, "korva_t", 58, "AppendString"},      {0, "korva_s", 54, "AppendNumber"},
	             {0, "no_such_cvar", 54, "AppendNumber"}, {3, "korva_u", 54, "AppendNumber"},
	             {3, "korva_t", 58, "AppendString"}};
	// {CVar, value pushed, built-in}, each result appended
	const struct
	{
		const char *CVar;
		const char *Value;
		int Builtin;
	} sets[] = {
	    {"korva_u", "9", 55}, {"korva_f", "163840", 55}, {"korva_t", "\"xyz\"", 59}, {"korva_s", "7", 55}};
	auto readAll = [&]()
	{
		source += " BeginText\n PushWord \"cvars\"\n AppendString\n";
		for (const auto &c : reads)
			source += " PushWord 32\n AppendChar\n PushWord " + std::to_string(c.Player) + "\n PushWord \"" +
			          c.CVar + "\"\n InvokeBuiltin 2 " + std::to_string(c.Builtin) + "\n " + c.Append + "\n";
		source += " LogText\n";
	};
	readAll();
	source += " BeginText\n PushWord \"sets\"\n AppendString\n";
	for (const auto &c : sets)
		source += std::string(" PushWord 32\n AppendChar\n PushWord 0\n PushWord \"") + c.CVar +
		          "\"\n PushWord " + c.Value + "\n InvokeBuiltin 3 " + std::to_string(c.Builtin) +
		          "\n AppendNumber\n";
	source += " PushWord 32\n AppendChar\n PushWord \"korva_s\"\n ReadCVar\n AppendNumber\n LogText\n";
	readAll();
	source += " EndScript\n";
	const std::vector<uint8_t> behavior = acsasm::Assemble(source);
	const auto r = RunRoomMap(home, behavior, "wait 3; quit\n",
	                          {{"CVARINFO", "user int korva_u = 5;\nuser float korva_f = 1.5;\n"
	                                        "user string korva_t = \"abc\";\nserver int korva_s = 4;\n"}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "cvars 5 98304 abc 0 0 0 none\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "sets 1 1 1 0 4\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "cvars 9 163840 xyz 0 0 0 none\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

// Two nodes on 127.0.0.1: the host's puke of a net-flagged script runs it on both, and of an
// unflagged one (cheats off) is refused on both with the line naming the script.
TEST(AcsBinary, APukeReachesEveryNodeOnlyForANetScript)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::vector<uint8_t> behavior = acsasm::Assemble(R"(
string "net puke "
string "plain puke ran"
script 3 closed args 1 net
 BeginText
 PushWord "net puke "
 AppendString
 LoadLocal 0
 AppendNumber
 LogText
 EndScript
script 4 closed args 1
 BeginText
 PushWord "plain puke ran"
 AppendString
 LogText
 EndScript
)");
	const std::filesystem::path mod = testsupport::MakeHome("tarvex_acsnetmod_");
	testsupport::WriteWad(mod / "acs.wad",
	                      {{"MAP01", ""},
	                       {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 64}, {2, 128, 128}})},
	                       {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	                       {"ENDMAP", ""}});
	std::filesystem::path homes[2];
	for (int i = 0; i < 2; i++)
	{
		homes[i] = testsupport::MakeHome("tarvex_acsnet" + std::to_string(i) + "_");
		std::ofstream(homes[i] / "run.cfg")
		    << (i == 0 ? "wait 10; puke 3 5\nwait 5; puke 4 6\nwait 25; quit\n" : "wait 80; quit\n");
	}
	auto command = [&](int i, const std::string &args)
	{
		return "(" +
		       testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file '" + (mod / "acs.wad").string() +
		                                "' " + args + " +map MAP01 -exec run.cfg > '" +
		                                (homes[i] / "out.txt").string() + "'")
		           .TimeLimit(90)
		           .Home(homes[i])
		           .Command() +
		       ")";
	};
	const int port = loopbackport::FreeUdpPort();
	std::ofstream(homes[0] / "run.sh")
	    << command(0, "-host 2 -port " + std::to_string(port)) << " &\npids=$!\n"
	    << command(1, "-join 127.0.0.1:" + std::to_string(port))
	    << " &\npids=\"$pids $!\"\nfor p in $pids; do wait $p; echo \"status "
	       "$?\"; done\n";
	const auto run = testsupport::RunCommand("bash '" + (homes[0] / "run.sh").string() + "'");
	EXPECT_EQ(testsupport::CountInOutput(run.Output, "status 0"), 2u) << run.Output;
	for (int i = 0; i < 2; i++)
	{
		const std::string out = loopbackport::ReadFile(homes[i] / "out.txt");
		EXPECT_EQ(testsupport::CountInOutput(out, "net puke 5\n"), 1u) << "node " << i << "\n" << out;
		EXPECT_EQ(testsupport::CountInOutput(out, "plain puke ran"), 0u) << "node " << i << "\n" << out;
		EXPECT_EQ(testsupport::CountInOutput(out, " tried to puke script 4 (6)\n"), 1u)
		    << "node " << i << "\n"
		    << out;
		std::filesystem::remove_all(homes[i]);
	}
	std::filesystem::remove_all(mod);
}

// Freedoom 2's MAP01 with an add-on folder whose LOADACS names a library in acs/: the library's
// ENTER script counts the things of each class, and each count is that of the map things the
// spawner reports for the class.
TEST(AcsBinary, ALoadAcsLibraryCountsWhatMap01Spawned)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const char *const classes[] = {"ZombieMan", "ShotgunGuy", "DoomImp",     "Clip",      "Shell",
	                               "Stimpack",  "Medikit",    "HealthBonus", "ArmorBonus"};
	std::string source = "module chunked\n";
	for (const char *cls : classes)
		source += std::string("string \"") + cls + "\"\n";
	source += "string \"count \"\nscript 1 enter\n";
	for (const char *cls : classes)
		source += std::string(" BeginText\n PushWord \"count \"\n AppendString\n PushWord \"") + cls +
		          "\"\n AppendString\n PushWord 32\n AppendChar\n PushWord \"" + cls +
		          "\"\n PushWord 0\n CountThingsByName\n AppendNumber\n LogText\n";
	source += " EndScript\n";
	const std::vector<uint8_t> library = acsasm::Assemble(source);
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsload_");
	std::filesystem::create_directories(home / "mod" / "acs");
	std::ofstream(home / "mod" / "LOADACS") << "korvacnt\n";
	std::ofstream(home / "mod" / "acs" / "korvacnt.o", std::ios::binary)
	    .write(reinterpret_cast<const char *>(library.data()), std::streamsize(library.size()));
	std::ofstream(home / "run.cfg") << "wait 5; quit\n";
	const auto r = testsupport::FProgramRun(
	                   "-nosound -iwad freedoom2.wad -file mod +dumpspawnedthings 1 +map MAP01 -exec run.cfg")
	                   .Home(home)
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	int total = 0;
	for (const char *cls : classes)
	{
		const int spawned = int(testsupport::CountInOutput(r.Output, std::string(", type = ") + cls + "\n"));
		total += spawned;
		EXPECT_EQ(testsupport::CountInOutput(r.Output, std::string("count ") + cls + " " +
		                                                   std::to_string(spawned) + "\n"),
		          1u)
		    << cls << "\n"
		    << r.Output;
	}
	// The map has a good number of these: the comparison is not between empty lists.
	EXPECT_GT(total, 10) << r.Output;
	std::filesystem::remove_all(home);
}

// The digest script's ACS game: the walk with a library whose scripts draw numbers, wait drawn
// times and pool texts. Its recording plays back to the same digest lines, and those differ from
// the walk's own, so the scripts' state is in them.
TEST(AcsBinary, TheAcsDigestGamePlaysBackToItsRecordedLines)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsdigest_");
	auto digest = [&](const std::string &args)
	{
		const auto r = testsupport::RunCommand(
		    "bash '" TARVEX_SOURCE_DIR "/tools/digest-run.sh' '" TARVEX_BINARY "' " + args + " 2>&1");
		EXPECT_EQ(r.Status, 0) << r.Output;
		std::vector<std::string> lines;
		std::istringstream in(r.Output);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	};
	const std::string demo = (home / "acs.lmp").string();
	const std::vector<std::string> recorded = digest("--acs --record '" + demo + "'");
	ASSERT_GE(recorded.size(), 30u);
	const std::vector<std::string> played = digest("--acs --play '" + demo + "'");
	ASSERT_GE(played.size(), recorded.size());
	for (size_t i = 0; i < recorded.size(); i++)
		EXPECT_EQ(played[i], recorded[i]) << i;
	const std::vector<std::string> walk = digest("--play '" + demo + "'");
	ASSERT_GE(walk.size(), 2u);
	// At tic 0 the library's scripts already hold their first draws.
	EXPECT_NE(walk[0], recorded[0]);
	std::filesystem::remove_all(home);
}

namespace
{
	// A line of log text: the label, then what `value` leaves on the stack as a number (or, with
	// `asText`, as a string).
	std::string Say(const std::string &label, const std::string &value, bool asText = false)
	{
		return " BeginText\n PushWord \"" + label + "\"\n AppendString\n" + value +
		       (asText ? " AppendString\n" : " AppendNumber\n") + " LogText\n";
	}

	// The room of RoomTextMap with its sector tagged 3.
	std::string TaggedRoom(const std::vector<testsupport::FThing> &things)
	{
		std::string map = testsupport::RoomTextMap(256, things);
		const std::string light = "lightlevel = 160;";
		map.replace(map.find(light), light.size(), light + " id = 3;");
		return map;
	}
} // namespace

// The player's ENTER script against an imp it spawns in front of it: a ray picks the imp and
// reads its tid, aim makes it the activator, a hitscan leaves a tagged puff on a wall and
// another kills the imp, whose corpse becomes raisable and is told to drop a shell; the player
// throws out its clips, swaps teleport fogs, gets a water floor and warps beside the corpse.
TEST(AcsBinary, ActorBuiltinsAimShootDropWarpAndReadTheTerrain)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsbuiltins_");
	std::string source =
	    "string \"DoomImp\"\nstring \"Shell\"\nstring \"Clip\"\nstring \"BulletPuff\"\n"
	    "string \"None\"\nstring \"TeleportFog\"\nstring \"Water\"\nstring \"Ice\"\nstring \"\"\n";
	const char *labels[] = {
	    "pick ",          "aim ",      "class ",   "back ",       "puff ",        "health ",
	    "live raisable ", "raisable ", "dropped ", "clips held ", "clips lying ", "fogs differ ",
	    "fogs same ",     "warp ",     "x ",       "terrain ",    "ice "};
	for (const char *l : labels)
		source += std::string("string \"") + l + "\"\n";
	source += "script 1 enter\n"
	          " PushWord \"DoomImp\"\n PushWord 12582912\n PushWord 8388608\n PushWord 0\n PushWord 5\n"
	          " PushWord 128\n SpawnAt\n PopValue\n";
	source += Say("pick ", " PushWord 0\n PushWord 0\n PushWord 0\n PushWord 33554432\n PushWord 9\n"
	                       " PushWord 4\n PushWord 134250496\n PushWord 2\n InvokeBuiltin 8 83\n");
	source += Say("aim ", " PushWord 0\n InvokeBuiltin 1 13\n");
	source += Say("class ", " PushWord 0\n InvokeBuiltin 1 68\n", true);
	source += Say("back ", " PushWord 0\n PushWord 64\n InvokeBuiltin 2 12\n");
	source += Say("live raisable ", " PushWord 5\n InvokeBuiltin 1 85\n");
	source += " PushWord 0\n PushWord 16384\n PushWord 0\n PushWord 5\n PushWord \"BulletPuff\"\n"
	          " PushWord \"None\"\n PushWord 0\n PushWord 0\n PushWord 21\n InvokeBuiltin 9 60\n PopValue\n";
	source += Say("puff ", " PushWord 21\n InvokeBuiltin 1 47\n");
	source += " PushWord 0\n PushWord 0\n PushWord 0\n PushWord 500\n InvokeBuiltin 4 60\n PopValue\n";
	source += Say("health ", " PushWord 5\n PushWord 0\n GetActorPropertyByTid\n PushWord 0\n IsGreater\n");
	source += " SleepImm 50\n";
	source += Say("raisable ", " PushWord 5\n InvokeBuiltin 1 85\n");
	source += Say("dropped ", " PushWord 5\n PushWord \"Shell\"\n InvokeBuiltin 2 74\n");
	source += " PushWord 0\n PushWord \"Clip\"\n InvokeBuiltin 2 82\n PopValue\n";
	source += Say("clips held ", " PushWord \"Clip\"\n CheckActivatorInventory\n");
	source += Say("clips lying ", " PushWord \"Clip\"\n PushWord 0\n CountThingsByName\n");
	source +=
	    " PushWord 0\n PushWord \"TeleportFog\"\n PushWord \"BulletPuff\"\n InvokeBuiltin 3 86\n PopValue\n";
	source += Say("fogs differ ", " PushWord 0\n InvokeBuiltin 1 87\n");
	source += " PushWord 0\n PushWord \"\"\n PushWord \"BulletPuff\"\n InvokeBuiltin 3 86\n PopValue\n";
	source += Say("fogs same ", " PushWord 0\n InvokeBuiltin 1 87\n");
	source += " PushWord 3\n PushWord 0\n PushWord \"Water\"\n InvokeBuiltin 3 95\n PopValue\n";
	source += Say("warp ", " PushWord 5\n PushWord -2097152\n PushWord 0\n PushWord 0\n PushWord 0\n"
	                       " PushWord 1\n InvokeBuiltin 6 92\n");
	// The shot pushed the corpse: the player stands 32 units west of where it lies now.
	source += Say("x ", " PushWord 5\n PushActorX\n PushWord 0\n PushActorX\n Subtract\n");
	source += Say("terrain ", " PushWord 0\n InvokeBuiltin 1 205\n", true);
	source += Say("ice ", " PushWord 77\n PushWord \"Ice\"\n InvokeBuiltin 2 203\n");
	source += " EndScript\n";
	const std::vector<uint8_t> behavior = acsasm::Assemble(source);
	testsupport::WriteWad(home / "acs.wad", {{"MAP01", ""},
	                                         {"TEXTMAP", TaggedRoom({{1, 64, 128}})},
	                                         {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	                                         {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg") << "wait 65; quit\n";
	const auto r =
	    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file acs.wad +map MAP01 -exec run.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The ray leaves the imp's own tid and answers it; aim hands the script to the imp and a
	// player pointer back; the wall shot's puff carries tid 21; the live imp is no corpse to
	// raise, the settled one is. Dropping answers the actors told to drop (the item is the
	// class's own A_DropItem's business); thrown clips leave the inventory and lie on the floor.
	const char *const expected[] = {
	    "pick 5",        "aim 1",         "class DoomImp", "back 1",    "live raisable 0",
	    "puff 1",        "health 0",      "raisable 1",    "dropped 1", "clips held 0",
	    "clips lying 1", "fogs differ 1", "fogs same 0",   "warp 1",    "x 2097152",
	    "terrain Water", "ice 1"};
	for (const char *line : expected)
		EXPECT_EQ(testsupport::CountInOutput(r.Output, std::string("\n") + line + "\n"), 1u) << line << "\n"
		                                                                                     << r.Output;
	std::filesystem::remove_all(home);
}

namespace
{
	// A korva-namespace room 256 by 96 with the player at its west end facing east: a free
	// two-sided line at x 96 runs script 10 when crossed, the east wall runs script 11 on use
	// behind lock 1 (the red card), and the north wall takes puzzle item 3 for script 12.
	std::string EventRoom()
	{
		std::string map = "namespace = \"korva\";\n";
		const int vertices[6][2] = {{0, 0}, {0, 96}, {256, 96}, {256, 0}, {96, 16}, {96, 80}};
		for (const auto &v : vertices)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		const char *walls[4] = {"", " special = 129; arg0 = 3; arg1 = 12;",
		                        " special = 83; arg0 = 11; arg4 = 1; playeruse = true;", ""};
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = " + std::to_string(i) + "; blocking = true;" + walls[i] + " }\n";
			map += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
		}
		map += "linedef { v1 = 4; v2 = 5; sidefront = 4; sideback = 5; twosided = true; special = 80; "
		       "arg0 = 10; playercross = true; }\n";
		map += "sidedef { sector = 0; }\nsidedef { sector = 0; }\n";
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		map +=
		    "thing { x = 32.0; y = 48.0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
		    "skill4 = true; skill5 = true; single = true; coop = true; dm = true; }\n";
		return map;
	}
} // namespace

// Every kind of map event runs its scripts in the program: ENTER gives the player a puzzle item
// and kills a monster that runs KILL scripts; a crossed line runs ACS_Execute; the locked wall
// refuses the player without the red card and runs with it; the puzzle item opens the north
// wall's script; a single forced lightning flash runs LIGHTNING once; suicide runs DEATH, a respawn by use
// RESPAWN, and the exit UNLOADING. (The gem sets its own maximum: a puzzle item's default takes
// the game's default inventory maximum, which the Doom games' information leaves at 0.)
TEST(AcsBinary, EveryMapEventRunsItsScripts)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsevents_");
	std::string source =
	    "string \"KorvaGem\"\nstring \"ZombieMan\"\nstring \"USEKILLSCRIPTS\"\nstring \"\"\n";
	const char *labels[] = {"enter gem ", "kill ",  "crossed ", "unlocked ", "puzzle ",
	                        "lightning ", "death ", "respawn ", "unloading "};
	for (const char *l : labels)
		source += std::string("string \"") + l + "\"\n";
	source += "script 1 enter\n GiveActivatorInventoryImm \"KorvaGem\" 1\n";
	source += Say("enter gem ", " PushWord \"KorvaGem\"\n CheckActivatorInventory\n");
	source += " PushWord \"ZombieMan\"\n PushWord 14680064\n PushWord 3145728\n PushWord 0\n PushWord 7\n"
	          " PushWord 0\n SpawnAt\n PopValue\n"
	          " PushWord 7\n PushWord \"USEKILLSCRIPTS\"\n PushWord 1\n InvokeBuiltin 3 202\n PopValue\n"
	          " PushWord 7\n PushWord 1000\n PushWord \"\"\n DamageThingsByTid\n PopValue\n EndScript\n";
	source += "script 2 kill\n" + Say("kill ", " PushWord 0\n InvokeBuiltin 1 68\n", true) + " EndScript\n";
	source += "script 10 closed\n" + Say("crossed ", " PushActivatorHealth\n") + " EndScript\n";
	// Turned to face the puzzle wall.
	source += "script 11 closed\n" + Say("unlocked ", " PushPlayerNumber\n") +
	          " PushWord 0\n PushWord 16384\n SetActorAngleByTid\n EndScript\n";
	source += "script 12 closed\n" + Say("puzzle ", " PushWord \"KorvaGem\"\n CheckActivatorInventory\n") +
	          " EndScript\n";
	// Mode 1: one flash and no more, since the ordinary mode may add a quick second flash drawn
	// from the run's random seed.
	source += "script 13 closed\n Special1Imm 109 1\n EndScript\n";
	source += "script 3 lightning\n" + Say("lightning ", " PushLevelTime\n PushWord 0\n IsGreater\n") +
	          " EndScript\n";
	source += "script 4 death\n" + Say("death ", " PushActivatorHealth\n PushWord 0\n IsGreater\n") +
	          " EndScript\n";
	source += "script 5 respawn\n" + Say("respawn ", " PushActivatorHealth\n") + " EndScript\n";
	source += "script 6 unloading\n" + Say("unloading ", " PushLevelTime\n PushWord 0\n IsGreater\n") +
	          " EndScript\n";
	source += "script 14 closed\n Special1Imm 243 0\n EndScript\n";
	const std::vector<uint8_t> behavior = acsasm::Assemble(source);
	testsupport::WriteWad(
	    home / "acs.wad",
	    {{"DECORATE", "actor KorvaGem : PuzzleItem\n{\n PuzzleItem.Number 3\n Inventory.MaxAmount 5\n}\n"},
	     {"MAP01", ""},
	     {"TEXTMAP", EventRoom()},
	     {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	     {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg")
	    << "wait 5; +forward; wait 35; -forward; wait 5; +use; wait 2; -use; wait 5; give RedCard; wait 2;"
	       " +use; wait 2; -use; wait 5; use KorvaGem; wait 5; puke 13; wait 5; kill; wait 40; +use; wait 2;"
	       " -use; wait 10; puke 14; wait 10; quit\n";
	const auto r =
	    testsupport::FProgramRun(
	        "-nosound -iwad freedoom2.wad -file acs.wad +sv_singleplayerrespawn 1 +map MAP01 -exec run.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The locked wall's refusal comes before the card, and the unlocked script only after it;
	// the puzzle takes the item it was given; the dead player has no health left.
	const char *const expected[] = {"enter gem 1", "kill ZombieMan", "crossed 100", "unlocked 0", "puzzle 0",
	                                "lightning 1", "death 0",        "respawn 100", "unloading 1"};
	size_t at = 0;
	for (const char *line : expected)
	{
		const size_t found = r.Output.find(std::string("\n") + line + "\n", at);
		ASSERT_NE(found, std::string::npos) << line << "\n" << r.Output;
		EXPECT_EQ(testsupport::CountInOutput(r.Output, std::string("\n") + line + "\n"), 1u) << line;
		at = found + 1;
	}
	const size_t refused = r.Output.find("Only the red keycard works this.");
	EXPECT_LT(r.Output.find("crossed 100"), refused) << r.Output;
	EXPECT_LT(refused, r.Output.find("unlocked 0")) << r.Output;
	std::filesystem::remove_all(home);
}

// A floor that a script turns into mud refreshes the floor clip of the things that clip into
// floors, one standing across the sector's edge included and one that clips specially, and
// leaves every other thing standing on top of it.
TEST(AcsBinary, AChangedFloorClipsOnlyTheThingsThatClipIntoFloorsAndAllThatOverlapIt)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsfloorclip_");
	const std::vector<uint8_t> behavior = acsasm::Assemble(
	    "string \"FLOOR4_8\"\nscript 1 open\n SleepImm 2\n SetFloorFlatImm 3 \"FLOOR4_8\"\n EndScript\n");
	// The west room (tag 3) takes the mud; the east one is mud already, so the thing whose centre
	// lies east but whose box reaches west is clipped once the west floor is mud too.
	std::string map = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128; id = 3;",
	                                              "heightfloor = 0; heightceiling = 128;");
	const std::string east = "texturefloor = \"FLOOR0_1\";";
	map.replace(map.rfind(east), east.size(), "texturefloor = \"FLOOR4_8\";");
	for (const auto &[type, x] : {std::pair{"1", "64.0"},
	                              {"30001", "128.0"},
	                              {"30002", "192.0"},
	                              {"30002", "260.0"},
	                              {"30003", "24.0"}})
		map +=
		    std::string("thing { x = ") + x + "; y = " + (type == std::string("30003") ? "104.0" : "64.0") +
		    "; type = " + type +
		    "; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
	const auto r = RunTextMap(
	    home, map, behavior, "wait 12; quit\n",
	    {{"TERRAIN", "terrain Mud\n{\n footclip 10\n}\nfloor FLOOR4_8 Mud\n"},
	     {"KSCRIPT", R"(version "4.13"
class StiffProbe : Actor { Default { Radius 8; Height 32; } States { Spawn: TROO A -1; Stop; } }
class SinkingProbe : Actor { Default { Radius 16; Height 32; +FLOORCLIP } States { Spawn: TROO A -1; Stop; } }
class SpecialProbe : SinkingProbe { Default { +SPECIALFLOORCLIP } }
class ClipReport : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 8) return;
		let it = ThinkerIterator.Create("Actor");
		Actor a;
		while (a = Actor(it.Next()))
			if (a is "StiffProbe" || a is "SinkingProbe" || a is "SpecialProbe")
				Console.Printf("clip %s at %d: %.1f", a.GetClassName(), int(a.pos.x), a.Floorclip);
	}
}
)"},
	     {"MAPINFO", "gameinfo { AddEventHandlers = \"ClipReport\" }\n"
	                 "DoomEdNums { 30001 = StiffProbe 30002 = SinkingProbe 30003 = SpecialProbe }\n"}});
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("\nclip StiffProbe at 128: 0.0\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\nclip SinkingProbe at 192: 10.0\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\nclip SinkingProbe at 260: 10.0\n"), std::string::npos) << r.Output;
	// A thing that manages its own clip as it moves still takes the floor's when the floor changes.
	EXPECT_NE(r.Output.find("\nclip SpecialProbe at 24: 10.0\n"), std::string::npos) << r.Output;
}

// A script's damage reaches a class through its own DamageMobj, as every other hit does: a shield
// that takes the hit itself leaves the script a result of 0.
TEST(AcsBinary, InflictedDamageGoesThroughTheTargetsOwnDamageMobj)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsinflict_");
	std::string source = "string \"KorvaShield\"\nstring \"inflicted \"\nstring \"None\"\n";
	source += "script 1 enter\n"
	          " PushWord \"KorvaShield\"\n PushWord 12582912\n PushWord 8388608\n PushWord 0\n PushWord 5\n"
	          " PushWord 0\n SpawnAt\n PopValue\n";
	source += Say("inflicted ", " PushWord 5\n PushWord 0\n PushWord 0\n PushWord 0\n PushWord 25\n"
	                            " PushWord \"None\"\n InvokeBuiltin 6 201\n");
	source += " EndScript\n";
	const std::vector<uint8_t> behavior = acsasm::Assemble(source);
	const auto r = RunRoomMap(home, behavior, "wait 10; quit\n", {{"KSCRIPT", R"(version "4.13"
class KorvaShield : Actor
{
	Default { Health 100; +SHOOTABLE; +SOLID; Radius 16; Height 32; }
	override int DamageMobj(Actor inflictor, Actor source, int damage, Name mod, int flags, double angle)
	{
		Console.Printf("shield took %d of %s", damage, mod);
		return 0;
	}
}
)"}});
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("\nshield took 25 of None\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\ninflicted 0\n"), std::string::npos) << r.Output;
}

// Two puzzle spots ahead of the player open the same script, which takes a second to finish: a
// second gem fitted while the first one's script still runs starts a script of its own, as the
// first did, rather than being taken for nothing.
TEST(AcsBinary, APuzzleItemStartsItsScriptEvenWhileAnotherFittingOfItRuns)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acspuzzle_");
	std::string source = "string \"KorvaGem\"\nstring \"fitted \"\nstring \"left \"\n";
	source += "script 1 enter\n GiveActivatorInventoryImm \"KorvaGem\" 2\n EndScript\n";
	source += "script 12 closed\n SleepImm 35\n" +
	          Say("fitted ", " PushWord \"KorvaGem\"\n CheckActivatorInventory\n") + " EndScript\n";
	const std::vector<uint8_t> behavior = acsasm::Assemble(source);
	std::string map = testsupport::RoomTextMap(256, {{1, 32, 128, 0}});
	// Two health bonuses in the use line's reach, each a spot for gem 3 that opens script 12.
	for (const char *x : {"70.0", "90.0"})
		map += std::string("thing { x = ") + x +
		       "; y = 128.0; type = 2014; special = 129; arg0 = 3; arg1 = 12; skill1 = true; "
		       "skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
	const std::string doom = "namespace = \"doom\";";
	map.replace(map.find(doom), doom.size(), "namespace = \"korva\";");
	testsupport::WriteWad(
	    home / "acs.wad",
	    {{"DECORATE", "actor KorvaGem : PuzzleItem\n{\n PuzzleItem.Number 3\n Inventory.MaxAmount 5\n}\n"},
	     {"MAP01", ""},
	     {"TEXTMAP", map},
	     {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	     {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg") << "wait 5; use KorvaGem; wait 5; use KorvaGem; wait 80; quit\n";
	const auto r =
	    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file acs.wad +map MAP01 -exec run.cfg")
	        .Home(home)
	        .Run();
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "\nfitted 0\n"), 2u) << r.Output;
}

// Freedoom 2's MAP01 with a LOADACS library: `dumptags` names the map's sector tags, and a
// puke with a tag that one sector carries lowers that sector's floor by 16 through the library's
// script, which waits for it and reads the floor before and after.
TEST(AcsBinary, ALoadAcsLibraryLowersTheFloorOfATagThatDumpTagsNames)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acstag_");
	const std::vector<uint8_t> library =
	    acsasm::Assemble("module chunked\nstring \"floor \"\nstring \" to \"\nscript 2 closed args 1 vars 2\n"
	                     " LoadLocal 0\n PushWord 0\n PushWord 0\n PushSectorFloorHeight\n StoreLocal 1\n"
	                     " LoadLocal 0\n PushWord 64\n PushWord 16\n Special3 20\n LoadLocal 0\n WaitForTag\n"
	                     " BeginText\n PushWord \"floor \"\n AppendString\n LoadLocal 1\n AppendFixed\n"
	                     " PushWord \" to \"\n AppendString\n LoadLocal 0\n PushWord 0\n PushWord 0\n "
	                     "PushSectorFloorHeight\n AppendFixed\n LogText\n"
	                     " EndScript\n");
	std::filesystem::create_directories(home / "mod" / "acs");
	std::ofstream(home / "mod" / "LOADACS") << "korvatag\n";
	std::ofstream(home / "mod" / "acs" / "korvatag.o", std::ios::binary)
	    .write(reinterpret_cast<const char *>(library.data()), std::streamsize(library.size()));
	auto run = [&](const std::string &commands)
	{
		std::ofstream(home / "run.cfg") << commands;
		return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod +map MAP01 -exec run.cfg")
		    .Home(home)
		    .Run();
	};
	const auto tags = run("wait 2; dumptags; quit\n");
	EXPECT_EQ(tags.Status, 0) << tags.Output;
	// The first tag that a single sector carries.
	std::map<int, int> carriers;
	std::vector<int> order;
	std::istringstream in(tags.Output);
	for (std::string line; std::getline(in, line);)
	{
		int sector = -1, tag = -1;
		if (sscanf(line.c_str(), "Sector %d, tag %d", &sector, &tag) != 2 || sector < 0 || tag <= 0) continue;
		if (carriers[tag]++ == 0) order.push_back(tag);
	}
	int tag = 0;
	for (int t : order)
		if (carriers[t] == 1)
		{
			tag = t;
			break;
		}
	ASSERT_NE(tag, 0) << tags.Output;
	const auto moved = run("wait 2; puke 2 " + std::to_string(tag) + "; wait 20; quit\n");
	EXPECT_EQ(moved.Status, 0) << moved.Output;
	const size_t at = moved.Output.find("\nfloor ");
	ASSERT_NE(at, std::string::npos) << moved.Output;
	double before = 0, after = 0;
	ASSERT_EQ(sscanf(moved.Output.c_str() + at, "\nfloor %lf to %lf", &before, &after), 2) << moved.Output;
	EXPECT_DOUBLE_EQ(after, before - 16) << "tag " << tag << "\n" << moved.Output;
	std::filesystem::remove_all(home);
}

// A hub of MAP01 and MAP02 left for MAP03 of another cluster. MAP01 stores world, global and map
// variables and arrays and two pool strings (one in a world variable, one in a map variable of
// its own), and asks MAP02 for deferred starts, a suspend and a terminate; MAP02 reads the
// hub's storage, runs the deferred requests newest first and pools hundreds of texts so that the
// pool collects while MAP01 sleeps; back in MAP01 the map's own storage and string are as they
// were; MAP03, the first map of another hub, starts with fresh world variables, keeps the
// globals, and the string only a world variable held is gone (its number kept disguised in a
// global variable, so that nothing else holds it).
TEST(AcsBinary, AHubKeepsArraysAndPoolStringsAndRunsDeferredStartsNewestFirst)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acshubstore_");
	const std::vector<uint8_t> first = acsasm::Assemble(R"(
string "korva world"
string "korva sleeps"
string "map01 back "
array 0 size 4
script 1 open
 PushWord 42
 StoreWorldVar 3
 PushWord 7
 StoreGlobalVar 1
 PushWord 5
 PushWord 11
 StoreWorldArray 2
 PushWord 9
 PushWord 13
 StoreGlobalArray 1
 PushWord 99
 StoreMapVar 1
 PushWord 2
 PushWord 17
 StoreMapArray 0
 BeginText
 PushWord "korva world"
 AppendString
 EndTextAsString
 Duplicate
 StoreWorldVar 4
 PushWord 1
 BitXor
 StoreGlobalVar 2
 BeginText
 PushWord "korva sleeps"
 AppendString
 EndTextAsString
 StoreMapVar 2
 Special5Imm 80 5 2 50 0 0
 Special5Imm 80 6 2 60 0 0
 Special5Imm 80 7 2 0 0 0
 Special2Imm 82 7 2
 Special2Imm 81 9 2
 Special5Imm 80 9 2 0 0 0
 Special1Imm 243 0
 EndScript
script 2 reopen
 BeginText
 PushWord "map01 back "
 AppendString
 LoadMapVar 1
 AppendNumber
 PushWord 32
 AppendChar
 PushWord 2
 LoadMapArray 0
 AppendNumber
 PushWord 32
 AppendChar
 LoadMapVar 2
 AppendString
 LogText
 Special2Imm 74 3 0
 EndScript
)");
	const std::vector<uint8_t> second = acsasm::Assemble(R"(
string "hub "
string "deferred "
string "x"
script 1 open vars 1
 BeginText
 PushWord "hub "
 AppendString
 LoadWorldVar 3
 AppendNumber
 PushWord 32
 AppendChar
 LoadGlobalVar 1
 AppendNumber
 PushWord 32
 AppendChar
 PushWord 5
 LoadWorldArray 2
 AppendNumber
 PushWord 32
 AppendChar
 PushWord 9
 LoadGlobalArray 1
 AppendNumber
 PushWord 32
 AppendChar
 LoadWorldVar 4
 AppendString
 LogText
@churn:
 BeginText
 PushWord "x"
 AppendString
 LoadLocal 0
 AppendNumber
 EndTextAsString
 PopValue
 IncrementLocal 0
 LoadLocal 0
 PushWord 400
 IsLess
 JumpIfTrue @churn
 SleepImm 10
 Special1Imm 243 0
 EndScript
script 5 closed args 1
 BeginText
 PushWord "deferred "
 AppendString
 PushWord 5
 AppendNumber
 PushWord 32
 AppendChar
 LoadLocal 0
 AppendNumber
 LogText
 EndScript
script 6 closed args 1
 BeginText
 PushWord "deferred "
 AppendString
 PushWord 6
 AppendNumber
 PushWord 32
 AppendChar
 LoadLocal 0
 AppendNumber
 LogText
 EndScript
script 7 closed
 BeginText
 PushWord "deferred "
 AppendString
 PushWord 7
 AppendNumber
 LogText
 EndScript
script 9 closed
 BeginText
 PushWord "deferred "
 AppendString
 PushWord 9
 AppendNumber
 LogText
 EndScript
)");
	const std::vector<uint8_t> third = acsasm::Assemble(
	    "string \"outside \"\nscript 1 open\n BeginText\n PushWord \"outside \"\n AppendString\n"
	    " LoadWorldVar 3\n AppendNumber\n PushWord 32\n AppendChar\n LoadGlobalVar 1\n AppendNumber\n"
	    " PushWord 32\n AppendChar\n PushWord 9\n LoadGlobalArray 1\n AppendNumber\n PushWord 91\n "
	    "AppendChar\n"
	    " LoadGlobalVar 2\n PushWord 1\n BitXor\n AppendString\n PushWord 93\n AppendChar\n LogText\n "
	    "EndScript\n");
	const std::string room = testsupport::RoomTextMap(256, {{1, 64, 64}});
	auto map = [&](const char *name, const std::vector<uint8_t> &behavior)
	{
		return std::vector<std::pair<std::string, std::string>>{
		    {name, ""},
		    {"TEXTMAP", room},
		    {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
		    {"ENDMAP", ""}};
	};
	std::vector<std::pair<std::string, std::string>> lumps = {
	    {"MAPINFO", "map MAP01 \"One\" { cluster = 1 next = \"MAP02\" nointermission }\n"
	                "map MAP02 \"Two\" { cluster = 1 next = \"MAP01\" nointermission }\n"
	                "map MAP03 \"Three\" { cluster = 2 }\ncluster 1 { hub }\ncluster 2 { hub }\n"}};
	for (auto &lump : map("MAP01", first))
		lumps.push_back(lump);
	for (auto &lump : map("MAP02", second))
		lumps.push_back(lump);
	for (auto &lump : map("MAP03", third))
		lumps.push_back(lump);
	testsupport::WriteWad(home / "hub.wad", lumps);
	std::ofstream(home / "run.cfg") << "wait 45; quit\n";
	const auto r =
	    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file hub.wad +map MAP01 -exec run.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Newest first: script 9's suspend comes after its start and stops it; script 7's terminate
	// comes before its start and misses it; 5 and 6, created last first, run in request order.
	const char *const expected[] = {"deferred 5 50",
	                                "deferred 6 60",
	                                "deferred 7",
	                                "hub 42 7 11 13 korva world",
	                                "map01 back 99 17 korva sleeps",
	                                "outside 0 7 13[]"};
	size_t at = 0;
	for (const char *line : expected)
	{
		const size_t found = r.Output.find(std::string("\n") + line + "\n", at);
		ASSERT_NE(found, std::string::npos) << line << "\n" << r.Output;
		at = found + 1;
	}
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "deferred 9"), 0u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "Unknown"), 0u) << r.Output;
	std::filesystem::remove_all(home);
}

// MAP01 asks MAP02 to start a script with three arguments, and a save made before it leaves
// keeps the request with those three; a save of an earlier version, whose requests carried a
// fourth argument, still loads, and MAP02, once the loaded game reaches it, runs the script with
// the three arguments.
TEST(AcsBinary, ADeferredStartIsSavedWithThreeArgumentsAndAnOlderFourStillLoads)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsdeferredsave_");
	const std::vector<uint8_t> first = acsasm::Assemble("script 1 open\n"
	                                                    " Special5Imm 80 5 2 50 51 52\n"
	                                                    " SleepImm 70\n"
	                                                    " Special1Imm 243 0\n"
	                                                    " EndScript\n");
	const std::vector<uint8_t> second = acsasm::Assemble(R"(
string "deferred "
script 5 closed args 3
 BeginText
 PushWord "deferred "
 AppendString
 LoadLocal 0
 AppendNumber
 PushWord 32
 AppendChar
 LoadLocal 1
 AppendNumber
 PushWord 32
 AppendChar
 LoadLocal 2
 AppendNumber
 LogText
 EndScript
)");
	const std::string room = testsupport::RoomTextMap(256, {{1, 64, 64}});
	std::vector<std::pair<std::string, std::string>> lumps = {
	    {"MAPINFO", "map MAP01 \"One\" { next = \"MAP02\" nointermission }\n"
	                "map MAP02 \"Two\" { next = \"MAP02\" nointermission }\n"}};
	for (const auto &[name, behavior] : {std::pair{"MAP01", &first}, std::pair{"MAP02", &second}})
	{
		lumps.push_back({name, ""});
		lumps.push_back({"TEXTMAP", room});
		lumps.push_back({"BEHAVIOR", std::string(behavior->begin(), behavior->end())});
		lumps.push_back({"ENDMAP", ""});
	}
	testsupport::WriteWad(home / "defer.wad", lumps);
	std::ofstream(home / "save.cfg") << "wait 20; save s1; wait 5; quit\n";
	const auto saving =
	    testsupport::FProgramRun(
	        "-nosound -iwad freedoom2.wad -file defer.wad -savedir S +map MAP01 -exec save.cfg")
	        .Home(home)
	        .Run();
	ASSERT_EQ(saving.Status, 0) << saving.Output;
	ASSERT_TRUE(std::filesystem::exists(home / "S" / "s1.kds")) << saving.Output;
	EXPECT_EQ(testsupport::CountInOutput(saving.Output, "deferred 50"), 0u) << saving.Output;

	// Prints the saved request's arguments, then writes the same savegame with a fourth one added
	// to every request, as an earlier version wrote them.
	std::ofstream(home / "older.py") << "import json, sys, zipfile\n"
	                                    "src = zipfile.ZipFile(sys.argv[1])\n"
	                                    "out = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
	                                    "for info in src.infolist():\n"
	                                    "    data = src.read(info.filename)\n"
	                                    "    if info.filename == 'globals.json':\n"
	                                    "        g = json.loads(data)\n"
	                                    "        for record in g['deferred']['MAP02']:\n"
	                                    "            print('args', record['args'])\n"
	                                    "            record['args'].append(0)\n"
	                                    "        data = json.dumps(g).encode()\n"
	                                    "    out.writestr(info.filename, data)\n"
	                                    "out.close()\n";
	const auto rewrite =
	    testsupport::RunCommand("cd '" + home.string() + "' && python3 older.py S/s1.kds S/old.kds 2>&1");
	ASSERT_EQ(rewrite.Status, 0) << rewrite.Output;
	EXPECT_EQ(rewrite.Output, "args [50, 51, 52]\n");

	std::ofstream(home / "load.cfg") << "wait 150; quit\n";
	const auto loading =
	    testsupport::FProgramRun(
	        "-nosound -iwad freedoom2.wad -file defer.wad -savedir S -loadgame old -exec load.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(loading.Status, 0) << loading.Output;
	EXPECT_EQ(testsupport::CountInOutput(loading.Output, "\ndeferred 50 51 52\n"), 1u) << loading.Output;
	std::filesystem::remove_all(home);
}

// FontExists asks the program's font manager: the game's own fonts exist, an unknown name not.
TEST(AcsBinary, FontExistsFindsTheGamesFontsAndNoUnknownOne)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsfonts_");
	std::string source;
	const char *fonts[] = {"SmallFont", "BigFont", "NewConsoleFont", "NoSuchFont"};
	for (const char *font : fonts)
		source += std::string("string \"") + font + "\"\nstring \"" + font + " \"\n";
	source += "script 1 open\n";
	for (const char *font : fonts)
		source +=
		    Say(std::string(font) + " ", std::string(" PushWord \"") + font + "\"\n InvokeBuiltin 1 73\n");
	source += " EndScript\n";
	const std::vector<uint8_t> behavior = acsasm::Assemble(source);
	const auto r = RunRoomMap(home, behavior, "wait 3; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *line : {"SmallFont 1", "BigFont 1", "NewConsoleFont 1", "NoSuchFont 0"})
		EXPECT_EQ(testsupport::CountInOutput(r.Output, std::string("\n") + line + "\n"), 1u) << line << "\n"
		                                                                                     << r.Output;
	std::filesystem::remove_all(home);
}

// ChangeMarineWeapon and ChangeMarineSprite on the base archive's scripted marines: by thing ID
// they reach only the marines with that ID; a number outside the weapon table and an OPEN
// script's own (absent) activator change nothing.
TEST(AcsBinary, MarinePCodesArmAndDressTheMarinesOfAThingId)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsmarines_");
	const std::string spawn = " PushWord \"ScriptedMarine\"\n PushWord 12582912\n PushWord %Y\n PushWord 0\n"
	                          " PushWord %T\n PushWord 0\n SpawnAt\n PopValue\n";
	std::string source = "string \"ScriptedMarine\"\nstring \"DoomImp\"\nscript 1 open\n";
	for (const auto &[y, tid] :
	     {std::pair{"4194304", "7"}, std::pair{"8388608", "7"}, std::pair{"12582912", "8"}})
	{
		std::string line = spawn;
		line.replace(line.find("%Y"), 2, y);
		line.replace(line.find("%T"), 2, tid);
		source += line;
	}
	source += " PushWord 7\n PushWord 8\n ChangeMarineWeapon\n"  // rockets for both sevens
	          " PushWord 8\n PushWord 2\n ChangeMarineWeapon\n"  // the berserk fist for eight
	          " PushWord 8\n PushWord 12\n ChangeMarineWeapon\n" // no such weapon
	          " PushWord 0\n PushWord 5\n ChangeMarineWeapon\n"  // no activator
	          " PushWord 7\n PushWord \"DoomImp\"\n ChangeMarineSprite\n"
	          " EndScript\n";
	const std::vector<uint8_t> behavior = acsasm::Assemble(source);
	testsupport::WriteWad(home / "acs.wad", {{"MAP01", ""},
	                                         {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 32, 128}})},
	                                         {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	                                         {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "probe");
	std::ofstream(home / "probe/MAPINFO") << "gameinfo { AddEventHandlers = \"MarineProbe\" }\n";
	std::ofstream(home / "probe/KSCRIPT")
	    << "version \"4.13\"\n"
	       "class MarineProbe : EventHandler\n{\n"
	       "\toverride void WorldTick()\n\t{\n"
	       "\t\tif (level.maptime != 3) return;\n"
	       "\t\tint imp = GetDefaultByType(\"DoomImp\").SpawnState.sprite;\n"
	       "\t\tlet it = ThinkerIterator.Create(\"ScriptedMarine\");\n"
	       "\t\tScriptedMarine m;\n"
	       "\t\twhile ((m = ScriptedMarine(it.Next())) != null)\n"
	       "\t\t\tConsole.Printf(\"marine %d at %.0f: weapon %d, melee %d, missile %d, imp %d\", m.tid, "
	       "m.pos.y,\n"
	       "\t\t\t               m.MarineWeapon, m.MeleeState != null, m.MissileState != null, m.sprite == "
	       "imp);\n"
	       "\t}\n}\n";
	std::ofstream(home / "run.cfg") << "wait 6; quit\n";
	const auto r =
	    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file acs.wad probe +map MAP01 -exec run.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *line : {"marine 7 at 64: weapon 8, melee 0, missile 1, imp 1",
	                         "marine 7 at 128: weapon 8, melee 0, missile 1, imp 1",
	                         "marine 8 at 192: weapon 2, melee 1, missile 0, imp 0"})
		EXPECT_EQ(testsupport::CountInOutput(r.Output, std::string(line) + "\n"), 1u) << line << "\n"
		                                                                              << r.Output;
	EXPECT_EQ(r.Output.find("Unknown P-Code"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("undefined function"), std::string::npos) << r.Output;
	std::filesystem::remove_all(home);
}

// The orientation p-codes and built-ins on an imp of a thing ID, read back through the
// orientation p-codes: a yaw of a quarter turn, a pitch of three quarters wrapped to looking up
// at 90 degrees, a pitch of 45 degrees down, and a roll of three quarters read back unwrapped.
TEST(AcsBinary, YawPitchAndRollOfAThingIdReadBackAsACSAngles)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsturns_");
	std::string source = "string \"DoomImp\"\n";
	const char *labels[] = {"yaw ", "pitch up ", "pitch down ", "roll ", "turned yaw ", "turned pitch "};
	for (const char *l : labels)
		source += std::string("string \"") + l + "\"\n";
	source += "script 1 open\n"
	          " PushWord \"DoomImp\"\n PushWord 12582912\n PushWord 8388608\n PushWord 0\n PushWord 7\n"
	          " PushWord 0\n SpawnAt\n PopValue\n"
	          " PushWord 7\n PushWord 16384\n SetActorAngleByTid\n" +
	          Say("yaw ", " PushWord 7\n PushActorAngle\n") +
	          " PushWord 7\n PushWord 49152\n SetActorPitchByTid\n" +
	          Say("pitch up ", " PushWord 7\n PushActorPitch\n") +
	          " PushWord 7\n PushWord 8192\n SetActorPitchByTid\n" +
	          Say("pitch down ", " PushWord 7\n PushActorPitch\n") +
	          " PushWord 7\n PushWord 49152\n InvokeBuiltin 2 88\n PopValue\n" +
	          Say("roll ", " PushWord 7\n InvokeBuiltin 1 90\n") +
	          " PushWord 7\n PushWord 32768\n PushWord 1\n InvokeBuiltin 3 79\n PopValue\n" +
	          Say("turned yaw ", " PushWord 7\n PushActorAngle\n") +
	          " PushWord 7\n PushWord 57344\n InvokeBuiltin 2 80\n PopValue\n" +
	          Say("turned pitch ", " PushWord 7\n PushActorPitch\n") + " EndScript\n";
	const std::vector<uint8_t> behavior = acsasm::Assemble(source);
	const auto r = RunRoomMap(home, behavior, "wait 3; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *line : {"yaw 16384", "pitch up -16384", "pitch down 8192", "roll 49152",
	                         "turned yaw 32768", "turned pitch -8192"})
		EXPECT_EQ(testsupport::CountInOutput(r.Output, std::string("\n") + line + "\n"), 1u) << line << "\n"
		                                                                                     << r.Output;
	std::filesystem::remove_all(home);
}

// A library's spawn p-codes with their class written in the code: the class is the library's own
// string, not the one of that number in the map's module, which here names no class. (The labels
// are the library's strings put in the pool, as compilers write a library's texts.)
TEST(AcsBinary, ALibrarysImmediateSpawnsSpawnItsOwnClasses)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acslibspawn_");
	const std::vector<uint8_t> behavior =
	    acsasm::Assemble("module chunked\nstring \"Korva\"\nstring \"Vesi\"\nscript 1 open\n EndScript\n");
	// The imp at (192, 192) with thing ID 5, then a health bonus at the imp's spot with ID 6.
	const std::vector<uint8_t> library = acsasm::Assemble(
	    "module chunked\nstring \"DoomImp\"\nstring \"HealthBonus\"\nstring \"imps \"\nstring \"bonuses \"\n"
	    "script 2 open\n"
	    " BeginText\n PushWord \"imps \"\n PoolModuleString\n AppendString\n"
	    " SpawnAtImm\n words 0 12582912 12582912 0 5 0\n AppendNumber\n LogText\n"
	    " BeginText\n PushWord \"bonuses \"\n PoolModuleString\n AppendString\n"
	    " SpawnAtSpotImm\n words 1 5 6 0\n AppendNumber\n LogText\n EndScript\n");
	const auto r = RunRoomMap(home, behavior, "wait 3; quit\n",
	                          {{"LOADACS", "KORVALIB\n"},
	                           {"A_START", ""},
	                           {"KORVALIB", std::string(library.begin(), library.end())},
	                           {"A_END", ""}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *line : {"imps 1", "bonuses 1"})
		EXPECT_EQ(testsupport::CountInOutput(r.Output, std::string("\n") + line + "\n"), 1u) << line << "\n"
		                                                                                     << r.Output;
	std::filesystem::remove_all(home);
}

// A map whose MAPINFO entry names a module with `loadacs`, with a LOADACS library as well: the
// named module is loaded (its OPEN script runs), after the libraries that LOADACS lists, so a
// script number both define is the library's. (Both modules put their texts in the pool, as
// compilers write a library's texts.)
TEST(AcsBinary, TheMapInfoLoadAcsModuleComesAfterTheLoadAcsLibraries)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsmapinfoload_");
	const std::vector<uint8_t> behavior = acsasm::Assemble("script 1 open\n EndScript\n");
	auto says = [](const char *what)
	{
		return std::string(" BeginText\n PushWord \"") + what +
		       "\"\n PoolModuleString\n AppendString\n LogText\n EndScript\n";
	};
	const std::vector<uint8_t> library =
	    acsasm::Assemble("string \"library seven\"\nscript 7 closed\n" + says("library seven"));
	const std::vector<uint8_t> named =
	    acsasm::Assemble("string \"named opens\"\nstring \"named seven\"\nscript 2 open\n" +
	                     says("named opens") + "script 7 closed\n" + says("named seven"));
	const auto r = RunRoomMap(home, behavior, "wait 3; puke 7; wait 2; quit\n",
	                          {{"MAPINFO", "map MAP01 \"Room\" { loadacs = \"KORVAMAP\" }\n"},
	                           {"KORVAMAP", std::string(named.begin(), named.end())},
	                           {"LOADACS", "KORVALIB\n"},
	                           {"A_START", ""},
	                           {"KORVALIB", std::string(library.begin(), library.end())},
	                           {"A_END", ""}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "\nnamed opens\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "\nlibrary seven\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "named seven"), 0u) << r.Output;
	std::filesystem::remove_all(home);
}

// A sector sound started by a crossed line belongs to the line's front sector: the listener
// hears it from that sector's centre at their own height, as every sector sound, not from a point
// left on that sector's floor. The player walks east off a 16-unit step, the line's front sector,
// down into the room beyond.
TEST(AcsBinary, ASectorSoundOfACrossedLineIsHeardAtTheListenersHeight)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acssectorsound_");
	const std::vector<uint8_t> behavior = acsasm::Assemble("string \"brain/death\"\n"
	                                                       "script 10 closed\n"
	                                                       " PushWord \"brain/death\"\n"
	                                                       " PushWord 127\n"
	                                                       " PlaySectorSound\n"
	                                                       " EndScript\n");
	std::string map = testsupport::TwoRoomTextMap("heightfloor = 16; heightceiling = 128;",
	                                              "heightfloor = 0; heightceiling = 128;");
	const std::string joining = "twosided = true; }";
	map.replace(map.rfind(joining), joining.size(),
	            "twosided = true; special = 80; arg0 = 10; playercross = true; }");
	map += "thing { x = 200.0; y = 64.0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
	       "skill4 = true; skill5 = true; single = true; }\n";
	testsupport::WriteWad(home / "acs.wad", {{"MAP01", ""},
	                                         {"TEXTMAP", map},
	                                         {"BEHAVIOR", std::string(behavior.begin(), behavior.end())},
	                                         {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg") << "wait 5; +forward; wait 25; -forward; wait 15; listsoundchannels; "
	                                   "wait 1; quit\n";
	const auto r =
	    testsupport::FProgramRun("-nomusic -iwad freedoom2.wad -file acs.wad +map MAP01 -exec run.cfg")
	        .Home(home)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The step's centre is (128, 64); the player stands on the floor below it, at height 0.
	const size_t at = r.Output.find("brain/death at (128.00000, ");
	ASSERT_NE(at, std::string::npos) << r.Output;
	const std::string height = r.Output.substr(at + 27, r.Output.find(',', at + 27) - at - 27);
	EXPECT_EQ(std::abs(std::stod(height)), 0.0) << r.Output.substr(at, 60);
	EXPECT_EQ(r.Output.compare(r.Output.find(',', at + 27), 12, ", 64.00000)\n"), 0)
	    << r.Output.substr(at, 60);
	std::filesystem::remove_all(home);
}

// Under a solid 3D floor the light is the floor's own, cast down from it; above it the room's: the
// player standing below reads the control sector's level, a spot floating over it the room's.
TEST(AcsBinary, ActorLightLevelFollowsTheLightBandOfA3DFloor)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acslightband_");
	const std::vector<uint8_t> behavior = acsasm::Assemble(R"(
string "light "
script 1 enter
 BeginText
 PushWord "light "
 AppendString
 PushWord 0
 PushActorLightLevel
 AppendNumber
 PushWord 32
 AppendChar
 PushWord 5
 PushActorLightLevel
 AppendNumber
 LogText
 EndScript
)");
	// The room is lit 160, the 3D floor (64 to 80) 200; the spot floats at 96, over the floor.
	std::string map = testsupport::FloorRoomTextMap();
	const std::string spot = "type = 9001;";
	map.replace(map.find(spot), spot.size(), "type = 9001; height = 96.0; id = 5;");
	const auto r = RunTextMap(home, map, behavior, "wait 3; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "light 200 160\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

namespace
{
	// The morph classes of the tests: a small monster form, a player form holding the fist, a
	// missile that turns a player into it for two seconds, and a power that does for a second.
	const char *const MorphClasses = R"(
actor KorvaChick : MorphedMonster
{
 Health 10
 Radius 16
 Height 24
 Speed 4
 Monster
 States
 {
 Spawn:
  POSS A 10 A_Look
  Loop
 See:
  POSS AB 4 A_Chase
  Loop
 Death:
  POSS H 5
  POSS I -1
  Stop
 }
}
actor KorvaPig : PlayerPawn
{
 Health 30
 Player.MorphWeapon "Fist"
 States
 {
 Spawn:
  PLAY A -1
  Stop
 See:
  PLAY ABCD 4
  Loop
 Death:
  PLAY H 10
  PLAY I -1
  Stop
 }
}
actor KorvaMorphBall : MorphProjectile
{
 Radius 8
 Height 8
 Speed 10
 MorphProjectile.PlayerClass "KorvaPig"
 MorphProjectile.Duration -2
 States
 {
 Spawn:
  BAL1 AB 4
  Loop
 Death:
  BAL1 CDE 4
  Stop
 }
}
actor KorvaPigPower : PowerMorph
{
 PowerMorph.PlayerClass "KorvaPig"
 Powerup.Duration 35
}
actor KorvaShooter
{
 Radius 20
 Height 56
 +SOLID
 States
 {
 Spawn:
  POSS E 3
  POSS F 1 A_SpawnProjectile("KorvaMorphBall", 32, 0, 0, CMF_AIMDIRECTION)
  POSS E -1
  Stop
 }
}
)";

	// A text line naming `label`, then how many of `classes` carry thing id `tid`.
	std::string CountLine(const std::string &label, int tid, const std::vector<std::string> &classes)
	{
		std::string s = " BeginText\n PushWord \"" + label + "\"\n AppendString\n";
		for (const std::string &c : classes)
			s += " PushWord \" " + c + " \"\n AppendString\n PushWord \"" + c + "\"\n PushWord " +
			     std::to_string(tid) + "\n CountThingsByName\n AppendNumber\n";
		return s + " LogText\n";
	}

	// CountLine for the player's pawns under thing id 7, then a line with the health of the one
	// that carries it.
	std::string PawnLine(const std::string &label)
	{
		return CountLine(label, 7, {"KorvaPig", "DoomPlayer"}) +
		       " BeginText\n PushWord \"health \"\n AppendString\n PushWord 7\n PushWord 0\n"
		       " GetActorPropertyByTid\n AppendNumber\n LogText\n";
	}

	// Gives the activator thing id 7 and morphs it into KorvaPig for `duration` with `style`.
	std::string MorphActivatorIntoPig(int duration, int style)
	{
		return " Special2Imm 176 0 7\n PushWord 0\n PushWord \"KorvaPig\"\n PushWord \"None\"\n PushWord " +
		       std::to_string(duration) + "\n PushWord " + std::to_string(style) +
		       "\n PushWord \"None\"\n PushWord \"None\"\n MorphActors\n PopValue\n";
	}

	std::string Strings(const std::vector<std::string> &texts)
	{
		std::string s;
		for (const std::string &t : texts)
			s += "string \"" + t + "\"\n";
		return s;
	}
} // namespace

// MorphActors turns both monsters of a thing id into the morphed class, which keeps the id; the
// morph runs out by itself after its duration, and UnmorphActors with force ends a long one.
// Killing the morphed form kills the monster too, counted once.
TEST(AcsBinary, MorphActorsTurnsAMonsterIntoItsFormUntilTimeOrForceEndsIt)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsmorph_");
	const std::vector<std::string> forms = {"KorvaChick", "ZombieMan"};
	std::string source = Strings({"None", "KorvaChick", "ZombieMan", "TeleportFog", "morphed", "timed out",
	                              "forced", " chick ", " zombie ", "counted ", " KorvaChick ", " ZombieMan ",
	                              "unmorphed ", "killed", "kills ", " of "});
	source += "script 1 open\n"
	          " PushWord \"ZombieMan\"\n PushWord 10485760\n PushWord 10485760\n PushWord 0\n"
	          " PushWord 5\n PushWord 64\n SpawnAt\n PopValue\n"
	          " PushWord \"ZombieMan\"\n PushWord 13107200\n PushWord 5242880\n PushWord 0\n"
	          " PushWord 5\n PushWord 64\n SpawnAt\n PopValue\n"
	          " PushWord 5\n PushWord \"None\"\n PushWord \"KorvaChick\"\n PushWord 70\n PushWord 0\n"
	          " PushWord \"TeleportFog\"\n PushWord \"TeleportFog\"\n MorphActors\n"
	          " BeginText\n PushWord \"counted \"\n AppendString\n AppendNumber\n LogText\n" +
	          CountLine("morphed", 5, forms) + " SleepImm 90\n" + CountLine("timed out", 5, forms) +
	          " PushWord 5\n PushWord \"None\"\n PushWord \"KorvaChick\"\n PushWord 0\n PushWord 0\n"
	          " PushWord \"None\"\n PushWord \"None\"\n MorphActors\n PopValue\n"
	          " PushWord 5\n PushWord 1\n UnmorphActors\n"
	          " BeginText\n PushWord \"unmorphed \"\n AppendString\n AppendNumber\n LogText\n" +
	          CountLine("forced", 5, forms) +
	          " PushWord 5\n PushWord \"None\"\n PushWord \"KorvaChick\"\n PushWord 0\n PushWord 0\n"
	          " PushWord \"None\"\n PushWord \"None\"\n MorphActors\n PopValue\n"
	          " Special3Imm 119 5 100 0\n SleepImm 2\n" +
	          CountLine("killed", 5, forms) +
	          " BeginText\n PushWord \"kills \"\n AppendString\n PushWord 8\n PushLevelInfo\n AppendNumber\n"
	          " PushWord \" of \"\n AppendString\n PushWord 7\n PushLevelInfo\n AppendNumber\n LogText\n"
	          " EndScript\n";
	const auto r =
	    RunRoomMap(home, acsasm::Assemble(source), "wait 100; quit\n", {{"DECORATE", MorphClasses}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *line :
	     {"counted 2\n", "morphed KorvaChick 2 ZombieMan 0\n", "timed out KorvaChick 0 ZombieMan 2\n",
	      "unmorphed 2\n", "forced KorvaChick 0 ZombieMan 2\n", "killed KorvaChick 0 ZombieMan 0\n",
	      "kills 2 of 2\n"})
		EXPECT_EQ(testsupport::CountInOutput(r.Output, line), 1u) << line << r.Output;
	std::filesystem::remove_all(home);
}

// A morph missile turns the player it hits into its player class, at the morph's health and with
// the class's morph weapon, for the missile's duration; the player comes back at full health with
// the pistol; the player's script follows it to the new pawn and back. A morph power does the
// same until it runs out.
TEST(AcsBinary, AMorphMissileAndAMorphPowerTurnThePlayerIntoAnotherPawnForAWhile)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsmorphplayer_");
	std::string source =
	    Strings({"KorvaShooter", "KorvaPigPower", "hit", "back", "powered", "ended", " KorvaPig ", "KorvaPig",
	             " DoomPlayer ", "DoomPlayer", "Fist", "Pistol", " health ", " fist ", " pistol "});
	auto line = [](const std::string &label)
	{
		return CountLine(label, 7, {"KorvaPig", "DoomPlayer"}) +
		       " BeginText\n PushWord \" health \"\n AppendString\n PushWord 7\n PushWord 0\n"
		       " GetActorPropertyByTid\n AppendNumber\n"
		       " PushWord \" fist \"\n AppendString\n PushWord 7\n PushWord \"Fist\"\n CheckInventoryByTid\n"
		       " AppendNumber\n PushWord \" pistol \"\n AppendString\n PushWord 7\n PushWord \"Pistol\"\n"
		       " CheckInventoryByTid\n AppendNumber\n PushWord \" activator \"\n AppendString\n"
		       " PushActivatorHealth\n AppendNumber\n LogText\n";
	};
	source += "script 1 enter\n Special2Imm 176 0 7\n"
	          " PushWord \"KorvaShooter\"\n PushWord 12582912\n PushWord 4194304\n PushWord 0\n"
	          " PushWord 0\n PushWord 128\n SpawnAt\n PopValue\n SleepImm 30\n" +
	          line("hit") + " SleepImm 70\n" + line("back") +
	          " PushWord \"KorvaPigPower\"\n PushWord 1\n GiveActivatorInventory\n SleepImm 5\n" +
	          line("powered") + " SleepImm 45\n" + line("ended") + " EndScript\n";
	const auto r =
	    RunRoomMap(home, acsasm::Assemble(source), "wait 170; quit\n", {{"DECORATE", MorphClasses}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *text : {"hit KorvaPig 1 DoomPlayer 0\n health 30 fist 1 pistol 1 activator 30\n",
	                         "back KorvaPig 0 DoomPlayer 1\n health 100 fist 1 pistol 1 activator 100\n",
	                         "powered KorvaPig 1 DoomPlayer 0\n", "ended KorvaPig 0 DoomPlayer 1\n"})
		EXPECT_EQ(testsupport::CountInOutput(r.Output, text), 1u) << text << r.Output;
	std::filesystem::remove_all(home);
}

// A player morphed when the level ends arrives in the next one in its own pawn: the stowed pawn
// does not travel, so the morph ends as the player leaves.
TEST(AcsBinary, APlayerMorphedAtTheExitArrivesInItsOwnPawn)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsmorphexit_");
	const std::vector<uint8_t> first = acsasm::Assemble(
	    Strings({"None", "KorvaPig", "DoomPlayer"}) +
	    "script 1 enter\n PushWord 0\n PushWord \"KorvaPig\"\n PushWord \"None\"\n PushWord 0\n PushWord 0\n"
	    " PushWord \"None\"\n PushWord \"None\"\n MorphActors\n PopValue\n" +
	    CountLine("leaving", 0, {"KorvaPig"}) + " SleepImm 5\n Special1Imm 243 0\n EndScript\n");
	const std::vector<uint8_t> second = acsasm::Assemble(
	    Strings({"KorvaPig", "DoomPlayer", "arrived", "leaving", " KorvaPig ", " DoomPlayer "}) +
	    "script 1 enter\n SleepImm 1\n" + CountLine("arrived", 0, {"KorvaPig", "DoomPlayer"}) +
	    " EndScript\n");
	const auto r = RunTwoMaps(home,
	                          "map MAP01 \"One\" { next = \"MAP02\" nointermission }\n"
	                          "map MAP02 \"Two\" { next = \"MAP02\" nointermission }\n",
	                          first, second, {{"DECORATE", MorphClasses}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "leaving KorvaPig 1\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "arrived KorvaPig 0 DoomPlayer 1\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

// A morphed player who dies stays a dead morphed pawn, unless the style undoes the morph by
// death: then the player's own pawn comes back, and dies as well unless the style saves it. A
// dead morphed player brought back to life is changed back.
TEST(AcsBinary, AMorphedPlayersDeathUndoesTheMorphAsTheStyleSays)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const struct
	{
		int style;
		bool resurrect;
		const char *expected;
	} cases[] = {
	    // The dead pig keeps the thing id and the blow's health.
	    {0, false, "died KorvaPig 0 DoomPlayer 0\nhealth -970\n"},
	    // The player's pawn takes the id back and dies past its gib health, as the pig did.
	    {0x200, false, "died KorvaPig 0 DoomPlayer 0\nhealth -101\n"},
	    {0x200 | 0x800, false, "died KorvaPig 0 DoomPlayer 1\nhealth 100\n"},
	    // Brought back to life, the player is changed back as well.
	    {0, true, "after KorvaPig 0 DoomPlayer 1\nhealth 100\n"},
	};
	for (const auto &c : cases)
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_acsmorphdeath_");
		const std::string source = Strings({"None", "KorvaPig", "DoomPlayer", "died", "after", "health "}) +
		                           "script 1 enter\n" + MorphActivatorIntoPig(0, c.style) +
		                           " SleepImm 2\n Special3Imm 119 7 1000 0\n SleepImm 2\n" +
		                           PawnLine("died") + " SleepImm 10\n" + PawnLine("after") + " EndScript\n";
		const auto r = RunRoomMap(home, acsasm::Assemble(source),
		                          c.resurrect ? "wait 8; resurrect; wait 12; quit\n" : "wait 20; quit\n",
		                          {{"DECORATE", MorphClasses}});
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(c.expected), std::string::npos) << c.style << "\n" << r.Output;
		std::filesystem::remove_all(home);
	}
}

// A morph saved and loaded again goes on: the player changes back when its time runs out.
TEST(AcsBinary, AMorphLoadedFromASaveStillRunsOut)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsmorphsave_");
	const std::string source = Strings({"None", "KorvaPig", "DoomPlayer", "loaded", "ran out", "health "}) +
	                           "script 1 enter\n" + MorphActivatorIntoPig(40, 0) + " SleepImm 20\n" +
	                           PawnLine("loaded") + " SleepImm 40\n" + PawnLine("ran out") + " EndScript\n";
	const auto r =
	    RunRoomMap(home, acsasm::Assemble(source), "wait 5; save s1\nwait 8; load s1\nwait 90; quit\n",
	               {{"DECORATE", MorphClasses}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "Game saved.\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "MAP01 - "), 2u) << "the save is loaded\n" << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "loaded KorvaPig 1 DoomPlayer 0\nhealth 30\n"), 1u)
	    << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "ran out KorvaPig 0 DoomPlayer 1\nhealth 100\n"), 1u)
	    << r.Output;
	std::filesystem::remove_all(home);
}

// A player killed while a morph power lasts stays dead when the power runs out.
TEST(AcsBinary, AMorphPowerRunningOutOnADeadPlayerBringsNobodyBack)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsmorphpowerdeath_");
	const std::string source =
	    Strings({"KorvaPigPower", "KorvaPig", "DoomPlayer", "powered", "after", "health "}) +
	    "script 1 enter\n Special2Imm 176 0 7\n PushWord \"KorvaPigPower\"\n PushWord 1\n"
	    " GiveActivatorInventory\n SleepImm 2\n" +
	    CountLine("powered", 7, {"KorvaPig", "DoomPlayer"}) + " Special3Imm 119 7 1000 0\n SleepImm 50\n" +
	    PawnLine("after") + " EndScript\n";
	const auto r =
	    RunRoomMap(home, acsasm::Assemble(source), "wait 60; quit\n", {{"DECORATE", MorphClasses}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "powered KorvaPig 1 DoomPlayer 0\n"), 1u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "after KorvaPig 0 DoomPlayer 0\nhealth -970\n"), 1u)
	    << r.Output;
	std::filesystem::remove_all(home);
}

// A bot that leaves takes the scripts it activated with it, as a player who leaves does: its
// ENTER script stops instead of going on with the world as its activator, and the player's own
// ENTER script keeps waiting.
TEST(AcsBinary, ABotRemovedFromTheGameStopsTheScriptsItActivated)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_acsbotleaves_");
	std::ofstream(home / ".config/tarvex/bots.cfg") << "{\n\tname Partner\n}\n";
	const std::vector<uint8_t> behavior = acsasm::Assemble("script 1 enter\n SleepImm 10000\n EndScript\n");
	const auto r = RunTextMap(home, testsupport::RoomTextMap(256, {{1, 64, 64}, {2, 192, 192}}), behavior,
	                          "wait 3; addbot; wait 20; scriptstat; removebots; wait 3; scriptstat; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t removed = r.Output.find("Removed all bots\n");
	ASSERT_NE(removed, std::string::npos) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output.substr(0, removed), "script 1: Delayed\n"), 2u) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output.substr(removed), "script 1: Delayed\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}
