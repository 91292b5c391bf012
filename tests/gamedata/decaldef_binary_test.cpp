// The decal library's start-up step: a broken DECALDEF in a -file stops start-up with the lump
// and line of the fault; a sound one is read, and scripts see the decal a class leaves and can
// blend the player's screen.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "roommap.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
	// Starts the program once with a WAD that holds nothing but the given DECALDEF. No console
	// script quits the game here, so -norun has to end a start-up that succeeds. The status and
	// output come back to the caller; the files do not outlive the call.
	testsupport::FCommandResult RunWithDecals(const std::string &decaldef)
	{
		// The process id in the name keeps test processes that run at the same time out of each
		// other's folders. Removing the folder first clears what an interrupted run with the same
		// id may have left.
		const std::filesystem::path home =
		    std::filesystem::temp_directory_path() / ("tarvex_decaldef_" + std::to_string(getpid()));
		std::filesystem::remove_all(home);
		std::filesystem::create_directories(home / ".config/tarvex");
		// The program gets a home of its own, so the user's settings cannot influence the run. The
		// search path lets it find freedoom2.wad by its bare name through the environment
		// variable.
		std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
		testsupport::WriteWad(home / "decals.wad", {{"DECALDEF", decaldef}});
		testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file decals.wad -nosound -norun").Home(home).Run();
		std::filesystem::remove_all(home);
		return r;
	}

	// Runs freedoom2.wad's MAP01 with a mod folder of `files` (name and text) and the console
	// script `run`; `options` go before "+map MAP01".
	testsupport::FCommandResult RunModOnMap01(const std::string &tag,
	                                          const std::vector<std::pair<std::string, std::string>> &files,
	                                          const std::string &run, const std::string &options = "")
	{
		const std::filesystem::path home =
		    std::filesystem::temp_directory_path() / ("tarvex_" + tag + "_" + std::to_string(getpid()));
		std::filesystem::remove_all(home);
		std::filesystem::create_directories(home / ".config/tarvex");
		std::filesystem::create_directories(home / "mod");
		std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
		std::ofstream(home / "run.cfg") << run;
		// Files go straight into the mod folder and no subfolders are created, so a name with a
		// slash in it would fail to open and the file would silently be absent.
		for (const auto &[name, text] : files)
			std::ofstream(home / "mod" / name) << text;
		// The mod path is quoted because the arguments are given as one string. The options are
		// inserted unquoted, so a caller can pass several, and they must not rely on quoting being
		// added here.
		testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (home / "mod").string() + "' -nosound " +
		                             options + " +map MAP01 -exec run.cfg")
		        .Home(home)
		        .Run();
		// The folder is gone before the caller checks anything, so the returned output is all
		// there is to diagnose a failure. That is why the expectations print it.
		std::filesystem::remove_all(home);
		return r;
	}

	TEST(DecalDefBinary, ABrokenDecalDefStopsStartUpWithLumpAndLine)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");

		// The sound file is the control: the decal step must appear in the output without an ID
		// complaint, so the error looked for afterwards can be put down to the number and not to
		// the setup.
		const testsupport::FCommandResult good = RunWithDecals("decal Scorch 12 { x-scale 0.5 }\n");
		EXPECT_NE(good.Output.find("DecalLibrary: Load decals.\n"), std::string::npos) << good.Output;
		EXPECT_EQ(good.Output.find("Decal ID"), std::string::npos) << good.Output;

		const testsupport::FCommandResult bad = RunWithDecals("decal Scorch { }\n\ndecal Splat 70000 { }\n");
		EXPECT_NE(bad.Status, 0) << bad.Output;
		EXPECT_NE(bad.Output.find("DECALDEF"), std::string::npos) << bad.Output;
		EXPECT_NE(bad.Output.find("line 3"), std::string::npos) << bad.Output;
		EXPECT_NE(bad.Output.find("Decal ID must be between 1 and 65535"), std::string::npos) << bad.Output;
	}

	TEST(DecalDefBinary, ScriptsReadAClassesDecalAndBlendTheScreen)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		// The map's tech pillars are replaced by an invisible actor, which gets the script running
		// without a map of its own. The check on maptime makes each one act in a single tic. The
		// generator line ties the decal to the shot class only, so the pillar itself must answer
		// None.
		const testsupport::FCommandResult r = RunModOnMap01(
		    "decalscript",
		    {{"DECALDEF", "decal EffTestScorch { x-scale 0.5 }\n"
		                  "generator EffTestShot EffTestScorch\n"},
		     {"KSCRIPT", "version \"4.13\"\n"
		                 "class EffTestShot : Actor { }\n"
		                 "class EffTestStarter : TechPillar replaces TechPillar\n{\n"
		                 "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		                 "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		                 "\t\tif (level.maptime != 2) return;\n"
		                 "\t\tlet shot = Spawn(\"EffTestShot\", pos);\n"
		                 "\t\tConsole.Printf(\"decal %s, mine %s\", shot.GetDecalName(), GetDecalName());\n"
		                 "\t\tlet pawn = Actor(ThinkerIterator.Create(\"PlayerPawn\").Next());\n"
		                 "\t\tif (pawn != null) pawn.A_SetBlend(0xff0000, 0.5, 35);\n"
		                 "\t\tConsole.Printf(\"blend started %d\", pawn != null);\n"
		                 "\t}\n}\n"}},
		    "wait 5; quit\n");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("decal EffTestScorch, mine None\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("blend started 1\n"), std::string::npos) << r.Output;
	}
} // namespace

namespace
{
	// A script sprays a decal of the mod's DECALDEF from the player in eight directions onto
	// MAP01's walls; the console counts the impact decals against the level's counter, and
	// lowering cl_maxdecals removes the oldest.
	TEST(DecalDefBinary, ScriptSpraysLandOnTheWallsAndTheConsoleCountsThem)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		// The script sprays at 0, 45 and so on up to 315 degrees, so some walls are hit whichever
		// way the player faces. The number of marks depends on the map and is not fixed here. The
		// console counts twice, before and after the limit is lowered to 2.
		const testsupport::FCommandResult r = RunModOnMap01(
		    "decalspray",
		    {{"DECALDEF", "decal SprayTestMark { pic STARTAN3 }\n"},
		     {"KSCRIPT",
		      "version \"4.13\"\n"
		      "class SprayTestStarter : TechPillar replaces TechPillar\n{\n"
		      "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		      "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		      "\t\tif (level.maptime != 2) return;\n"
		      "\t\tlet pawn = Actor(ThinkerIterator.Create(\"PlayerPawn\").Next());\n"
		      "\t\tif (pawn == null) return;\n"
		      "\t\tfor (int i = 0; i < 8; i++)\n"
		      "\t\t\tpawn.A_SprayDecal(\"SprayTestMark\", 8192, (0, 0, 0), (cos(i * 45), sin(i * 45), 0));\n"
		      // Particles never change the game; the calls must compile and run.
		      "\t\tpawn.A_SpawnParticle(0xff0000, 16 | 2, 20, 4, 0, 8, 0, 16);\n"
		      "\t\tpawn.A_SpawnParticleEx(0x00ff00, TexMan.CheckForTexture(\"-\"), 0, 0, 20);\n"
		      "\t\tpawn.DrawSplash(8, 0, 1);\n"
		      "\t\tFSpawnParticleParams p;\n"
		      "\t\tp.color1 = 0xffff00; p.lifetime = 10; p.size = 2; p.startalpha = 1; p.pos = pawn.pos;\n"
		      "\t\tlevel.SpawnParticle(p);\n"
		      "\t}\n}\n"}},
		    "wait 5; countdecals; cl_maxdecals 2; countdecals; quit\n", "+set cl_spreaddecals 0");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// Finds the first of the two counts, the one taken before the limit changed.
		const size_t at = r.Output.find("MAP01: Counted ");
		ASSERT_NE(at, std::string::npos) << r.Output;
		int counted = 0, counter = 0;
		// sscanf returns how many numbers it filled in. Anything but 2 means the line has another
		// form, and the zeros set above would then be compared as if they had been counted.
		ASSERT_EQ(std::sscanf(r.Output.c_str() + at,
		                      "MAP01: Counted %d impact decals, level counter is at %d", &counted, &counter),
		          2);
		// More than two decals must exist before the limit is lowered, or the later count of 2
		// would not show that any were removed.
		EXPECT_GT(counted, 2) << r.Output;
		EXPECT_EQ(counter, counted);
		// The exact line also checks the level's counter, which has to go down together with the
		// decals that are removed.
		EXPECT_NE(r.Output.find("MAP01: Counted 2 impact decals, level counter is at 2\n"), std::string::npos)
		    << r.Output;
	}
} // namespace

namespace
{
	// Decal things in front of a MAP01 wall: one numbered 300 + 256 x 1 = 556 sticks quietly;
	// one whose decal has no picture and one naming an absent number say so.
	TEST(DecalDefBinary, DecalThingsFindTheirDecalByNumberAndReportWhatIsMissing)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		// A pillar acts only if it is the first one the iterator returns, so the three things are
		// placed once however many pillars the map has. The script turns in steps of 45 degrees
		// until a trace meets a wall, then steps back 32 units and turns the decals round to face
		// away from it.
		const testsupport::FCommandResult r = RunModOnMap01(
		    "decalthing",
		    {{"DECALDEF", "decal ThingMark 556 { pic STARTAN3 }\n"
		                  "decal NoPicMark 557 { }\n"},
		     {"KSCRIPT",
		      "version \"4.13\"\n"
		      "class DecalThingStarter : TechPillar replaces TechPillar\n{\n"
		      "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		      "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		      "\t\tif (level.maptime != 1) return;\n"
		      "\t\tlet pawn = Actor(ThinkerIterator.Create(\"PlayerPawn\").Next());\n"
		      "\t\tif (pawn == null || self != ThinkerIterator.Create(\"DecalThingStarter\").Next()) "
		      "return;\n"
		      "\t\tFLineTraceData t;\n"
		      "\t\tdouble a = pawn.angle;\n"
		      "\t\tfor (int i = 0; i < 8 && !(pawn.LineTrace(a, 4096, 0, 0, 32, data: t) && "
		      "t.HitType == LineTracer.TRACE_HitWall); i++) a += 45;\n"
		      "\t\tVector3 at = t.HitLocation - (cos(a) * 32, sin(a) * 32, 0);\n"
		      "\t\tConsole.Printf(\"wall at %d\", t.HitType == LineTracer.TRACE_HitWall);\n"
		      "\t\tPlace(at, a, 300, 1);\n\t\tPlace(at, a, 45, 2);\n\t\tPlace(at, a, 46, 2);\n"
		      "\t}\n"
		      "\tvoid Place(Vector3 at, double a, int num, int high)\n\t{\n"
		      "\t\tlet d = Actor.Spawn(\"Decal\", at);\n"
		      "\t\td.angle = a + 180;\n"
		      "\t\td.args[0] = num;\n\t\td.args[1] = high;\n"
		      "\t}\n}\n"}},
		    "wait 5; quit\n", "+developer 2");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// If no wall was found, the things stand nowhere useful and the messages below would prove
		// nothing, so the test stops here.
		ASSERT_NE(r.Output.find("wall at 1"), std::string::npos) << r.Output;
		// 45 + 256 x 2 = 557 has no picture; 558 is not defined.
		EXPECT_NE(r.Output.find("does not have a good template"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("does not have a valid texture"), std::string::npos) << r.Output;
		// The good decal prints nothing when it works. The absence of this message is the sign
		// that it found the wall it was placed at.
		EXPECT_EQ(r.Output.find("Could not find a wall"), std::string::npos) << r.Output;
	}
} // namespace

namespace
{
	// A DeHackEd patch names decals of the mod's DECALDEF for a monster and a weapon; names the
	// library does not hold are reported and change nothing.
	TEST(DecalDefBinary, ADehackedPatchGivesThingsAndWeaponsTheirDecal)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		// One monster and one weapon get a name that exists, and one of each gets a name that does
		// not. The spaces after DehTestSplats check that the end of the value is trimmed. That
		// name is a decal group, and the class must report the group, not the decal inside it.
		const testsupport::FCommandResult r = RunModOnMap01(
		    "dehdecal",
		    {{"DECALDEF", "decal DehTestScorch { x-scale 0.5 }\n"
		                  "decalgroup DehTestSplats { DehTestScorch 1 }\n"},
		     {"DEHACKED", "Patch File for DeHackEd v3.0\n\nDoom version = 21\n"
		                  "Patch format = 6\n\n"
		                  "Thing 2 (Zombieman)\nDecal = DehTestSplats  \n\n"
		                  "Thing 3 (Shotgun guy)\nDecal = NoSuchDecal\n\n"
		                  "Weapon 1 (Pistol)\nDecal = DehTestScorch\n\n"
		                  "Weapon 2 (Shotgun)\nDecal = NoSuchDecal\n"},
		     {"KSCRIPT",
		      "version \"4.13\"\n"
		      "class DehDecalProbe : TechPillar replaces TechPillar\n{\n"
		      "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		      "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		      "\t\tif (level.maptime != 2) return;\n"
		      "\t\tstatic const Name probes[] = {\"ZombieMan\", \"ShotgunGuy\", \"Pistol\", \"Shotgun\"};\n"
		      "\t\tfor (int i = 0; i < 4; i++)\n"
		      "\t\t\tConsole.Printf(\"%s leaves %s\", probes[i], Spawn(probes[i], pos).GetDecalName());\n"
		      "\t}\n}\n"}},
		    "wait 5; quit\n");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// ShotgunGuy and Shotgun still report BulletChip, the mark they had without the patch, so
		// an unknown name neither clears nor replaces it. Each line must appear exactly once; a
		// second copy would mean a repeated report or a second probe.
		for (const char *line :
		     {"Thing 3: Unknown decal NoSuchDecal\n", "Weapon 2: Unknown decal NoSuchDecal\n",
		      "ZombieMan leaves DehTestSplats\n", "ShotgunGuy leaves BulletChip\n",
		      "Pistol leaves DehTestScorch\n", "\nShotgun leaves BulletChip\n"})
			EXPECT_EQ(testsupport::CountInOutput(r.Output, line), 1u) << line << r.Output;
	}
} // namespace

namespace
{
	// Without a mod, Doom's shots name the base archive's marks, an add-on's decals find the
	// animators they name there, and the marks add-ons name land on the wall: a pistol shot at the wall 128
	// ahead adds one impact decal, and spraying every mark at once adds each one's (a flash over its scorch
	// adds two), before any flash fades.
	TEST(DecalDefBinary, TheStockShotsAndTheMarksAddOnsNameComeFromTheBaseArchive)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		struct FLeaves
		{
			const char *Class, *Decal;
		};
		// This table feeds both sides of the test: the class names are written into the script
		// below, and the pairs are checked against its output. A new row needs no change
		// elsewhere.
		const FLeaves leaves[] = {{"Pistol", "BulletChip"},
		                          {"Shotgun", "BulletChip"},
		                          {"SuperShotgun", "BulletChip"},
		                          {"Chaingun", "BulletChip"},
		                          {"ZombieMan", "BulletChip"},
		                          {"ShotgunGuy", "BulletChip"},
		                          {"ChaingunGuy", "BulletChip"},
		                          {"SpiderMastermind", "BulletChip"},
		                          {"WolfensteinSS", "BulletChip"},
		                          {"Rocket", "Scorch"},
		                          {"PlasmaBall", "PlasmaScorch"},
		                          {"BFGBall", "BFGScorch"},
		                          {"DoomImpBall", "DoomImpScorch"},
		                          {"CacodemonBall", "CacoScorch"},
		                          {"BaronBall", "BaronScorch"},
		                          {"ArachnotronPlasma", "ArachnotronScorch"},
		                          {"RevenantTracer", "RevenantScorch"},
		                          {"FatShot", "Scorch"}};
		std::string probes;
		// Joins the quoted class names with commas into the body of a script array. The separator
		// is left out while the string is still empty, so there is none at the front.
		for (const FLeaves &l : leaves)
			probes += std::string(probes.empty() ? "" : ", ") + "\"" + l.Class + "\"";
		// The marks and how many impact decals each adds.
		const std::pair<const char *, int> marks[] = {
		    {"BulletChip", 1},   {"Scorch", 1},          {"SmallScorch", 1},       {"BigScorch", 1},
		    {"PlasmaScorch", 2}, {"BFGScorch", 2},       {"DoomImpScorch", 2},     {"CacoScorch", 2},
		    {"BaronScorch", 2},  {"RedPlasmaScorch", 2}, {"ArachnotronScorch", 2}, {"RevenantScorch", 2},
		    {"BloodSplat", 1},   {"BloodSmear", 1}};
		// The first count is taken before anything is fired. The attack button is released after
		// two tics to keep it to a single pistol shot, and the second count then shows that shot's
		// chip alone.
		std::string run = "wait 3; countdecals; wait 30; +attack; wait 2; -attack; wait 5; countdecals";
		int added = 0;
		// Builds the spray commands and the expected increase from the same rows. Six marks add
		// one decal and eight add two, so the total comes to 6 + 16 = 22.
		for (const auto &[mark, count] : marks)
		{
			run += std::string("; spray ") + mark;
			added += count;
		}
		run += "; wait 2; countdecals; quit\n";
		const std::filesystem::path home =
		    std::filesystem::temp_directory_path() / ("tarvex_stockdecals_" + std::to_string(getpid()));
		std::filesystem::remove_all(home);
		std::filesystem::create_directories(home / ".config/tarvex");
		std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
		std::ofstream(home / "run.cfg") << run;
		// The room is 256 units wide with the player start at 128, 128 facing angle 0, which puts
		// the wall 128 ahead. Thing 48 is the tech pillar that the probe replaces; there is just
		// one, so each class is printed once. The map's lumps must stay together in this order,
		// with the DECALDEF and the script after ENDMAP. Each probed actor is destroyed at once,
		// so no monster or missile is left to disturb the shot.
		ASSERT_TRUE(testsupport::WriteWad(
		    home / "room.wad",
		    {{"MAP01", ""},
		     {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 128, 128, 0}, {48, 64, 64, 0}})},
		     {"ENDMAP", ""},
		     {"DECALDEF", "decal StockTestFlash { pic TVGLOWB animator GoAway }\n"
		                  "decal StockTestSmear { pic TVSMEAR animator BloodSmearer }\n"},
		     {"KSCRIPT", "version \"4.13\"\n"
		                 "class StockDecalProbe : TechPillar replaces TechPillar\n{\n"
		                 "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		                 "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		                 "\t\tif (level.maptime != 2) return;\n"
		                 "\t\tstatic const Name probes[] = {" +
		                     probes +
		                     "};\n"
		                     "\t\tfor (int i = 0; i < probes.Size(); i++)\n"
		                     "\t\t{\n\t\t\tlet a = Spawn(probes[i], (0, 0, 0));\n"
		                     "\t\t\tConsole.Printf(\"%s leaves %s\", probes[i], a.GetDecalName());\n"
		                     "\t\t\ta.Destroy();\n\t\t}\n"
		                     "\t}\n}\n"}}));
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file room.wad -nosound +map MAP01 -exec run.cfg")
		        .Home(home)
		        .Run();
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The two decals in the WAD name animators it does not define itself. Silence here means
		// that both were found in the base archive.
		EXPECT_EQ(r.Output.find("Unable to find animator"), std::string::npos) << r.Output;
		for (const FLeaves &l : leaves)
		{
			// The leading line break ties the class name to the start of its line. Without it, the
			// text for Shotgun would also be found inside the line for SuperShotgun, and the count
			// would be 2.
			const std::string line = "\n" + std::string(l.Class) + " leaves " + l.Decal + "\n";
			EXPECT_EQ(testsupport::CountInOutput(r.Output, line), 1u) << line << r.Output;
		}
		std::vector<int> counts;
		// Collects each count in the order it was printed. Searching on from one past the last
		// match keeps the loop from finding the same line again.
		for (size_t at = r.Output.find("MAP01: Counted "); at != std::string::npos;
		     at = r.Output.find("MAP01: Counted ", at + 1))
		{
			int counted = 0, counter = 0;
			ASSERT_EQ(std::sscanf(r.Output.c_str() + at,
			                      "MAP01: Counted %d impact decals, level counter is at %d", &counted,
			                      &counter),
			          2);
			counts.push_back(counted);
		}
		// The script counts three times, and the elements are read by index below, so a missing
		// line has to stop the test first.
		ASSERT_EQ(counts.size(), 3u) << r.Output;
		EXPECT_EQ(counts[0], 0);
		EXPECT_EQ(counts[1], 1) << "the pistol's chip\n" << r.Output;
		// Only the difference belongs to the sprays, as the pistol's chip is already part of the
		// second count.
		EXPECT_EQ(counts[2] - counts[1], added) << r.Output;
	}

	// A DeHackEd-style missile shot at a MAP01 wall leaves its generator's decal there and bursts
	// in the additive style, unless the player turned missile decals off and asked for the
	// translucent burst instead.
	TEST(DecalDefBinary, AMissilesDecalAndBurstStyleFollowTheirSettings)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		// The handler fires the shot once, in tic 2, at the first wall found in steps of 45
		// degrees. It then watches for the Death states and prints the alpha. Clearing Shot
		// afterwards limits this to one line, although the burst frame lasts 8 tics.
		const std::vector<std::pair<std::string, std::string>> files = {
		    {"DECALDEF", "decal BurstMark { pic STARTAN3 }\ngenerator BurstShot BurstMark\n"},
		    {"KSCRIPT", R"(version "4.13"
class BurstShot : Actor
{
	Default { Projectile; Speed 40; Radius 4; Height 4; +DEHEXPLOSION; }
	States { Spawn: MISL A 1; Loop; Death: MISL B 8; Stop; }
}
class BurstProbe : EventHandler
{
	Actor Shot;
	override void WorldTick()
	{
		let pawn = players[0].mo;
		if (pawn == null) return;
		if (level.maptime == 2)
		{
			// Towards the first wall round the player.
			FLineTraceData t;
			double a = pawn.angle;
			for (int i = 0; i < 8 && !(pawn.LineTrace(a, 4096, 0, 0, 32, data: t) &&
				t.HitType == LineTracer.TRACE_HitWall); i++) a += 45;
			Shot = pawn.SpawnMissileAngleZSpeed(pawn.pos.z + 32, "BurstShot", a, 0, 40, pawn);
		}
		if (Shot != null && Shot.InStateSequence(Shot.CurState, Shot.FindState("Death")))
		{
			Console.Printf("burst alpha %.4f", Shot.Alpha);
			Shot = null;
		}
	}
}
)"},
		    {"MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"BurstProbe\"\n}\n"}};
		// Both settings change together, but each has a check of its own: the alpha tells which
		// burst style was used, and the decal count tells whether the mark was left.
		for (const bool on : {true, false})
		{
			SCOPED_TRACE(on ? "decals and the additive burst" : "neither");
			const std::string settings = on ? "+cl_missiledecals 1 +addrocketexplosion 1"
			                                : "+cl_missiledecals 0 +addrocketexplosion 0";
			// Without monsters nothing else shoots at the walls or stands in the missile's way, so
			// any impact decal counted comes from this shot. The wait of 40 gives it time to fly
			// and burst before the count.
			const testsupport::FCommandResult r =
			    RunModOnMap01("burst", files, "wait 40; countdecals; quit\n", "-nomonsters " + settings);
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find(on ? "burst alpha 1.0000\n" : "burst alpha 0.6666\n"), std::string::npos)
			    << r.Output;
			const size_t at = r.Output.find("MAP01: Counted ");
			ASSERT_NE(at, std::string::npos) << r.Output;
			// 15 is the length of the text searched for, its final space included, so the
			// conversion starts at the first digit of the count.
			const int counted = std::atoi(r.Output.c_str() + at + 15);
			if (on)
				EXPECT_GT(counted, 0) << r.Output;
			else
				EXPECT_EQ(counted, 0) << r.Output;
		}
	}
} // namespace
