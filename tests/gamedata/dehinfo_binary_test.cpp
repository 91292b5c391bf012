// The misc values of a DeHackEd patch, as scripts read them from the global `deh`: the defaults
// without a patch, the patched ones with one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "commandrun.h"
#include "modrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// Runs the game program as a separate process with small DeHackEd patches and checks their
	// effect through what scripts and console commands print. A test writes its add-on scripts,
	// patches and console command file first, then starts the program, checks its exit status or
	// finds the line it needs, and searches the captured output for exact text. Where a patch
	// changes a default, a run without it often serves as the control. The tests share no state
	// beyond the constant script below, which several of them could reuse because its values come
	// only from the global `deh`.
	const char *const ReaderMod = R"(version "4.13"
class DehInfoReader : Thinker
{
	override void Tick()
	{
		if (level.maptime != 1) return;
		Console.Printf("deh %d %d %d %d %d %.3f", deh.MaxHealth, deh.BlueAC, deh.MaxSoulsphere, deh.BFGCells,
			deh.NoAutofreeze, deh.ExplosionAlpha);
	}
}
class DehInfoStarter : TechPillar replaces TechPillar
{
	override void PostBeginPlay()
	{
		Super.PostBeginPlay();
		let it = ThinkerIterator.Create("DehInfoReader");
		if (it.Next() == null) new("DehInfoReader");
	}
}
)";

	// Both runs use the same folder and the same add-on, so the -deh switch is the only difference
	// between them. The patch sets four of the six printed values; the last two keep their
	// defaults in both runs.
	TEST(DehInfoBinary, ScriptsReadThePatchedMiscValues)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehinfo_");
		std::filesystem::create_directories(home / "reader");
		// The reader prints once, at map time 1. It is created by the class that replaces
		// TechPillar, so the line appears only if MAP01 places such a pillar, and the null test
		// there keeps several pillars from creating several readers. The unnamed stream is
		// destroyed at the end of the statement, which closes the file before the program starts.
		std::ofstream(home / "reader/KSCRIPT") << ReaderMod;
		std::ofstream(home / "misc.deh")
		    << "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n"
		       "Misc\nMax Health = 150\nBlue Armor Class = 3\nMax Soulsphere = 250\n"
		       "BFG Cells/Shot = 30\n";
		// The wait lets the map get past time 1, where the reader prints, before the program
		// quits.
		std::ofstream(home / "run.cfg") << "wait 5; quit\n";
		auto run = [&](const std::string &patch)
		{
			return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file reader " + patch +
			                                " +i_timescale 100000 +map MAP01 -exec run.cfg")
			    .Home(home)
			    .Run();
		};
		const auto plain = run("");
		const auto patched = run("-deh misc.deh");
		// The status comes first: a run that ended badly may have no line to look for, and its
		// whole output is then the useful message.
		ASSERT_EQ(plain.Status, 0) << plain.Output;
		ASSERT_EQ(patched.Status, 0) << patched.Output;
		// The order follows the script's Printf: maximum health 100, blue armour class 2,
		// soulsphere limit 200, cells per BFG shot 40, then the two values the patch leaves alone.
		// The patched run must turn the first four into 150, 3, 250 and 30.
		EXPECT_NE(plain.Output.find("deh 100 2 200 40 0 0.667"), std::string::npos) << plain.Output;
		EXPECT_NE(patched.Output.find("deh 150 3 250 30 0 0.667"), std::string::npos) << patched.Output;
		// The folder is deleted only after success. A failed EXPECT skips the removal here and a
		// failed ASSERT returns before it, so the files stay for a look at what went wrong.
		if (!HasFailure()) std::filesystem::remove_all(home);
	}

	// A patch given by its bare name lies in the working folder, and so does the patch it
	// includes by a bare name.
	TEST(DehInfoBinary, APatchInTheWorkingFolderIncludesItsNeighbour)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehinclude_");
		std::filesystem::create_directories(home / "reader");
		std::ofstream(home / "reader/KSCRIPT") << ReaderMod;
		// This patch holds nothing but the include, so the changed values can only have come
		// through misc.deh.
		std::ofstream(home / "main.deh")
		    << "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\ninclude misc.deh\n";
		std::ofstream(home / "misc.deh")
		    << "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n"
		       "Misc\nMax Health = 150\nBlue Armor Class = 3\nMax Soulsphere = 250\n"
		       "BFG Cells/Shot = 30\n";
		std::ofstream(home / "run.cfg") << "wait 5; quit\n";
		const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file reader -deh main.deh "
		                                        "+i_timescale 100000 +map MAP01 -exec run.cfg")
		                   .Home(home)
		                   .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		// Checked apart from the values, so that a failure tells a patch file that was not found
		// from one that was read with the wrong result.
		EXPECT_EQ(r.Output.find("Could not open DeHackEd patch"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("deh 150 3 250 30 0 0.667"), std::string::npos) << r.Output;
		if (!HasFailure()) std::filesystem::remove_all(home);
	}

	// A health bonus heals to twice the patch's maximum health: 200 after a Misc section that does
	// not give one, 120 after "Max Health = 60".
	TEST(DehInfoBinary, HealthBonusesHealToTwiceThePatchsMaximumHealth)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehbonus_");
		std::filesystem::create_directories(home / "probe");
		// Pick spawns a bonus on the player and offers it. A refused bonus is destroyed so that it
		// does not stay in the map, and the health is printed whether or not it was taken. One
		// tick therefore gives four lines: two picks from 199 and two from 119, each pair starting
		// one point below a limit under test.
		std::ofstream(home / "probe/KSCRIPT")
		    << "version \"4.13\"\nclass BonusProbe : EventHandler\n{\n"
		       "\tvoid Pick(Actor mo)\n\t{\n"
		       "\t\tlet b = Inventory(Actor.Spawn(\"HealthBonus\", mo.pos));\n"
		       "\t\tif (!b.CallTryPickup(mo)) b.Destroy();\n"
		       "\t\tConsole.Printf(\"bonus health %d\", mo.health);\n\t}\n"
		       "\toverride void WorldTick()\n\t{\n"
		       "\t\tlet mo = players[0].mo;\n"
		       "\t\tif (mo == null || level.maptime != 2) return;\n"
		       "\t\tmo.A_SetHealth(199); Pick(mo); Pick(mo);\n"
		       "\t\tmo.A_SetHealth(119); Pick(mo); Pick(mo);\n\t}\n}\n";
		std::ofstream(home / "probe/MAPINFO") << "gameinfo\n{\n\taddeventhandlers = \"BonusProbe\"\n}\n";
		const std::string header =
		    "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\nMisc\n";
		// The Misc section is present but says nothing of the maximum health, which is the case
		// where the limit has to stay at 200.
		std::ofstream(home / "start.deh") << header << "Initial Health = 100\n";
		std::ofstream(home / "max.deh") << header << "Max Health = 60\n";
		std::ofstream(home / "run.cfg") << "wait 5; quit\n";
		// With start.deh the limit is 200: 199 goes to 200 and stays there, while 119 goes to 120
		// and then 121. With max.deh it is 2 * 60 = 120: 199 is already above it and is neither
		// raised nor cut down, while 119 goes to 120 and stops.
		const struct
		{
			const char *Patch;
			const char *Expected;
		} cases[] = {
		    {"start.deh", "bonus health 200\nbonus health 200\nbonus health 120\nbonus health 121\n"},
		    {"max.deh", "bonus health 199\nbonus health 199\nbonus health 120\nbonus health 120\n"},
		};
		for (const auto &c : cases)
		{
			const auto r =
			    testsupport::FProgramRun(std::string("-nosound -iwad freedoom2.wad -file probe -deh ") +
			                             c.Patch + " +i_timescale 100000 +map MAP01 -exec run.cfg")
			        .Home(home)
			        .Run();
			ASSERT_EQ(r.Status, 0) << r.Output;
			// The four lines are searched for as one text, so they must follow one another in this
			// order with nothing printed between them.
			EXPECT_NE(r.Output.find(c.Expected), std::string::npos) << c.Patch << "\n" << r.Output;
		}
		if (!HasFailure()) std::filesystem::remove_all(home);
	}

	// A restart starts the next game without the last one's patches: its misc values and its
	// extended-mode frames go with it.
	TEST(DehInfoBinary, ARestartWithoutThePatchForgetsItsMiscValues)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehrestart_");
		std::filesystem::create_directories(home / "reader");
		// WorldLoaded prints at each map load, so every pass through run.cfg that reaches MAP01
		// leaves a line of its own.
		std::ofstream(home / "reader/KSCRIPT")
		    << "version \"4.13\"\nclass DehRestartProbe : EventHandler\n{\n"
		       "\toverride void WorldLoaded(WorldEvent e) { Console.Printf(\"deh max health %d\", "
		       "deh.MaxHealth); }\n}\n";
		std::ofstream(home / "reader/MAPINFO")
		    << "gameinfo\n{\n\taddeventhandlers = \"DehRestartProbe\"\n}\n";
		// No check reads the frame's duration. Frame 5000 is there so that the first game has an
		// extended-mode frame for the restart to drop, and the second pass must still load its map
		// afterwards.
		std::ofstream(home / "misc.deh")
		    << "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n\n"
		       "Misc\nMax Health = 150\n\nFrame 5000\nDuration = 3\n";
		// The exec file runs again in every pass; the first pass's last wait ends the run.
		std::ofstream(home / "run.cfg")
		    << "wait 1; map MAP01; wait 60; debug_restart -iwad freedoom2.wad -file reader; wait 100; quit\n";
		// The -deh switch counts for the first pass only: the debug_restart in run.cfg gives -iwad
		// and -file again but no patch.
		const auto r =
		    testsupport::FProgramRun(
		        "-nosound -iwad freedoom2.wad -file reader -deh misc.deh +i_timescale 100000 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		// The searches build on one another. The patched line proves that the first pass took the
		// patch, and the next actor-loading message after it marks the restart, since the first
		// start's own message came earlier. Only the text from that mark on belongs to the
		// unpatched game.
		const size_t first = r.Output.find("deh max health 150\n");
		ASSERT_NE(first, std::string::npos) << r.Output;
		const size_t again = r.Output.find("LoadActors: Load actor definitions.", first);
		ASSERT_NE(again, std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("deh max health 100\n", again), std::string::npos) << r.Output;
		// Finding 100 after the restart is not enough by itself; no later map load may show the
		// patched value again.
		EXPECT_EQ(r.Output.find("deh max health 150\n", again), std::string::npos) << r.Output;
		if (!HasFailure()) std::filesystem::remove_all(home);
	}

	// A restart also forgets the sprite renames of the last game's patches in the table that tells
	// a changed pickup which item it stands for.
	TEST(DehInfoBinary, ARestartWithoutThePatchForgetsItsPickupSpriteRenames)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehrestart_");
		std::filesystem::create_directories(home / "reader");
		// The probe gives a DehackedPickup the STIM sprite by hand and prints the class
		// DetermineType finds for it, or "none" when it finds nothing.
		std::ofstream(home / "reader/KSCRIPT")
		    << "version \"4.13\"\nclass DehPickupProbe : EventHandler\n{\n"
		       "\toverride void WorldLoaded(WorldEvent e)\n\t{\n"
		       "\t\tlet p = DehackedPickup(Actor.Spawn(\"DehackedPickup\", (0, 0, 0)));\n"
		       "\t\tp.sprite = Actor.GetSpriteIndex(\"STIM\");\n"
		       "\t\tclass<Inventory> t = p.DetermineType();\n"
		       "\t\tConsole.Printf(\"pickup type %s\", t != null ? t.GetClassName() : 'none');\n"
		       "\t}\n}\n";
		std::ofstream(home / "reader/MAPINFO") << "gameinfo\n{\n\taddeventhandlers = \"DehPickupProbe\"\n}\n";
		// The two numbers are the lengths of the old and the new text, which follow without a
		// separator: the first four letters, STIM, become the next four, XXXX.
		std::ofstream(home / "rename.deh")
		    << "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\nText 4 4\nSTIMXXXX\n";
		std::ofstream(home / "run.cfg")
		    << "wait 1; map MAP01; wait 60; debug_restart -iwad freedoom2.wad -file reader; wait 100; quit\n";
		const auto r =
		    testsupport::FProgramRun(
		        "-nosound -iwad freedoom2.wad -file reader -deh rename.deh +i_timescale 100000 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		// This line only fixes the place of the first pass in the output. What type it names is
		// left open; the type is checked after the restart, where STIM must again lead to the
		// Stimpack.
		const size_t first = r.Output.find("pickup type ");
		ASSERT_NE(first, std::string::npos) << r.Output;
		const size_t again = r.Output.find("LoadActors: Load actor definitions.", first);
		ASSERT_NE(again, std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("pickup type Stimpack\n", again), std::string::npos) << r.Output;
		if (!HasFailure()) std::filesystem::remove_all(home);
	}

	// An extended patch that names a sound past the game's own numbers adds a placeholder sound;
	// from then on a level may not bring its own sound definitions, which would reload the table
	// the placeholder's id stands in. A patch that adds no sound leaves the level's own to load.
	TEST(DehInfoBinary, ALevelsOwnSndInfoIsRefusedAfterAPatchAddedSounds)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehsounds_");
		std::filesystem::create_directories(home / "level");
		// The map names its own sound definitions, so entering MAP01 is what makes the program
		// load or refuse LEVSNDS.
		std::ofstream(home / "level/MAPINFO") << "map MAP01 \"Test\" { sndinfo = \"LEVSNDS\" }\n";
		std::ofstream(home / "level/LEVSNDS") << "level/beep dsempty\n";
		// Both patches share this extended-mode header. What separates them is then whether a
		// sound is added, not the mode.
		const std::string head = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n\n";
		std::ofstream(home / "sounds.deh") << head << "Thing 1\nAlert sound = 900\n";
		std::ofstream(home / "plain.deh") << head << "Misc\nMax Health = 150\n";
		std::ofstream(home / "run.cfg") << "wait 5; quit\n";
		for (const bool adds : {false, true})
		{
			const auto r =
			    testsupport::FProgramRun(std::string("-nosound -iwad freedoom2.wad -file level -deh ") +
			                             (adds ? "sounds.deh" : "plain.deh") +
			                             " +i_timescale 100000 +map MAP01 -exec run.cfg")
			        .Home(home)
			        .Run();
			ASSERT_EQ(r.Status, 0) << r.Output;
			// Comparing "message found" with `adds` checks both directions at once: the message
			// must appear with sounds.deh and must be absent with plain.deh.
			EXPECT_EQ(r.Output.find("Local SNDINFO cannot be combined with DSDHacked sounds!") !=
			              std::string::npos,
			          adds)
			    << r.Output;
		}
		std::filesystem::remove_all(home);
	}

	// GoogleTest does not let TEST and TEST_F share a suite name, so the test that uses the
	// helpers of FModRunTest needs this fixture beside DehInfoBinary. It adds nothing to its base.
	class DehThingsBinary : public FModRunTest
	{
	};

	// An extended patch's thing past the game's own numbers is an actor class of its own, which
	// scripts and the console reach by its name: "~Dsdhacked~" and the thing's index.
	TEST_F(DehThingsBinary, AThingPastTheGamesOwnIsAClassNamedAfterItsIndex)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// The patch travels inside the add-on as a DEHACKED lump here, not through -deh. Things
		// are numbered from 1 in a patch and from 0 in the class name, so Thing 151 is
		// "~Dsdhacked~150".
		Write("DEHACKED", "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n\n"
		                  "Thing 151\nHit points = 77\n");
		// The class is looked up from a string at run time and may be null. The probe then prints
		// 0 and a health of -1 instead of failing, so the output shows whether the class was
		// missing or only its hit points were wrong.
		Write("KSCRIPT", R"(version "4.13"
class ExtraThingProbe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Class<Actor> cls = String.Format("~Dsdhacked~%d", 150);
		let mo = cls != null ? Actor.Spawn(cls, (0, 0, 0)) : null;
		Console.Printf("extra thing %d health %d", cls != null, mo != null ? mo.health : -1);
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"ExtraThingProbe\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("extra thing 1 health 77"), std::string::npos) << r.Output;
	}

	// A [SOUNDS] line points a sound at the lump "ds" + its name: the patch's own placeholder sound
	// then plays the add-on's lump, and a name with no lump leaves the sound with none.
	TEST(DehInfoBinary, ASoundsLineGivesAPlaceholderSoundItsLump)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehsoundlumps_");
		std::filesystem::create_directories(home / "noises/sounds");
		// The content need not be a playable sound, as the test reads only which lump the sound
		// list names.
		std::ofstream(home / "noises/sounds/dsbeep.lmp") << "not a real sound";
		// The two Thing fields bring sounds 900 and 901 into being, and the [SOUNDS] lines then
		// name their lumps: BEEP leads to dsbeep, which the add-on has, and NOSUCH to dsnosuch,
		// which it lacks.
		std::ofstream(home / "sounds.deh")
		    << "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n\n"
		       "Thing 1\nAlert sound = 900\nPain sound = 901\n\n"
		       "[SOUNDS]\n900 = BEEP\n901 = NOSUCH\n";
		// No map is needed: the sound list is printed straight from the command line, and the
		// program quits after it.
		const auto r = testsupport::FProgramRun(
		                   "-nosound -iwad freedoom2.wad -file noises -deh sounds.deh +soundlist +quit")
		                   .Home(home)
		                   .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		// Patch numbers start at 1 and the placeholder names at 0, so 900 is listed as #899 and
		// 901 as #900.
		EXPECT_NE(r.Output.find("~dsdhacked/#899 (sounds/dsbeep.lmp)"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("~dsdhacked/#900 **not present**"), std::string::npos) << r.Output;
		std::filesystem::remove_all(home);
	}

	// "Monsters Infight = 221" turns total infighting on: an imp's fireball then hurts the imp it
	// meets, where by default the species rule lets it burst on its kin without harm.
	TEST(DehInfoBinary, MonstersInfightLetsAnImpsFireballHurtAnotherImp)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehinfight_");
		std::filesystem::create_directories(home / "probe");
		// The shooter stands 64 units in front of the player and the victim 192, so the fireball
		// has 128 units to cross along one line. Clearing Ball after the print keeps a burst
		// missile that still exists from printing again on the next tick.
		std::ofstream(home / "probe/KSCRIPT") << R"(version "4.13"
class InfightProbe : EventHandler
{
	Actor Victim, Ball;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 2 && mo != null)
		{
			// Unseen by the imps, the player leaves them standing where they were put.
			mo.player.cheats |= CF_NOTARGET;
			let shooter = Actor.Spawn("DoomImp", mo.Vec3Angle(64, mo.angle));
			Victim = Actor.Spawn("DoomImp", mo.Vec3Angle(192, mo.angle));
			Ball = shooter.SpawnMissile(Victim, "DoomImpBall");
		}
		// A missile stops where it bursts, after the damage it dealt.
		if (Ball != null && Victim != null && Ball.vel == (0, 0, 0))
		{
			Console.Printf("infight victim %d", Victim.health);
			Ball = null;
		}
	}
}
)";
		std::ofstream(home / "probe/MAPINFO") << "gameinfo\n{\n\tAddEventHandlers = \"InfightProbe\"\n}\n";
		std::ofstream(home / "infight.deh") << "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch "
		                                       "format = 6\n\nMisc\nMonsters Infight = 221\n";
		std::ofstream(home / "run.cfg") << "wait 60; quit\n";
		auto victimHealth = [&](const std::string &patch)
		{
			// With -nomonsters the map's own monsters stay out of the line of fire, while the
			// probe's two imps are spawned by script.
			const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -nomonsters -file probe " +
			                                        patch + " +i_timescale 100000 +map MAP01 -exec run.cfg")
			                   .Home(home)
			                   .Run();
			const size_t at = r.Output.find("infight victim ");
			// An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be
			// used in a lambda that returns one.
			EXPECT_NE(at, std::string::npos) << r.Output;
			// 15 is the length of "infight victim ", so atoi starts at the first digit and stops
			// at the end of the line. A missing line gives -1.
			return at == std::string::npos ? -1 : std::atoi(r.Output.c_str() + at + 15);
		};
		// The control: the victim keeps an imp's full 60 points, which also shows that the
		// fireball burst and the probe printed.
		EXPECT_EQ(victimHealth(""), 60);
		const int patched = victimHealth("-deh infight.deh");
		// The damage is random, so only a range is checked. The lower bound also rejects the -1 of
		// a run that printed nothing.
		EXPECT_GT(patched, 0);
		EXPECT_LT(patched, 60);
		if (!HasFailure()) std::filesystem::remove_all(home);
	}

	// A patch renames the game's songs by their names without "D_": in a [MUSIC] section, or in a
	// Text section by the old name's text. The level then plays the renamed song.
	TEST(DehInfoBinary, APatchRenamesTheSongALevelPlays)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehmusic_");
		const std::string head = "Patch File for DeHackEd v3.0\nDoom version = 19\nPatch format = 6\n\n";
		std::ofstream(home / "music.deh") << head << "[MUSIC]\nRUNNIN = STALKS\n";
		// Six letters each, again without a separator: "runnin" becomes "romero". The new name is
		// taken as spelled, which is why the expected song below is 'D_romero' in small letters.
		std::ofstream(home / "text.deh") << head << "Text 6 6\nrunninromero\n";
		std::ofstream(home / "run.cfg") << "wait 3; currentmusic; quit\n";
		struct FCase
		{
			const char *Patch;
			const char *Playing;
		};
		for (const FCase c : {FCase{"", "'D_RUNNIN'"}, FCase{"-deh music.deh", "'D_STALKS'"},
		                      FCase{"-deh text.deh", "'D_romero'"}})
		{
			// Unlike the runs of the other tests, this one has no -nosound, since it asks which
			// music is playing.
			const auto r = testsupport::FProgramRun(std::string("-iwad freedoom2.wad ") + c.Patch +
			                                        " +i_timescale 100000 +map MAP01 -exec run.cfg")
			                   .Home(home)
			                   .Run();
			ASSERT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find(std::string("Currently playing music ") + c.Playing + "\n"),
			          std::string::npos)
			    << r.Output;
		}
		if (!HasFailure()) std::filesystem::remove_all(home);
	}

	// A patch in extended mode makes a new thing past the game's own and gives it the editor
	// number of the zombieman: the map's zombiemen spawn as the new thing.
	TEST(DehInfoBinary, ANewThingsIdNumberSpawnsItFromTheMap)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehnewid_");
		std::filesystem::create_directories(home / "probe");
		// At map time 2 the probe walks over all actors and counts two classes by name. As with
		// the reader above, a replaced TechPillar creates it, and only once.
		std::ofstream(home / "probe/KSCRIPT") << R"(version "4.13"
class NewIdProbe : Thinker
{
	override void Tick()
	{
		if (level.maptime != 2) return;
		int made = 0, zombies = 0;
		Actor a;
		let it = ThinkerIterator.Create("Actor");
		while ((a = Actor(it.Next())) != null)
		{
			if (a.GetClassName() == '~Dsdhacked~299') made++;
			if (a.GetClassName() == 'ZombieMan') zombies++;
		}
		Console.Printf("newid made %d zombies %d", made, zombies);
	}
}
class NewIdStarter : TechPillar replaces TechPillar
{
	override void BeginPlay()
	{
		Super.BeginPlay();
		if (ThinkerIterator.Create("NewIdProbe").Next() == null) new("NewIdProbe");
	}
}
)";
		// Thing 300 becomes the class "~Dsdhacked~299", the name the probe counts.
		std::ofstream(home / "newid.deh")
		    << "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = "
		       "6\n\nThing 300\nID # = 3004\nHit points = 20\n";
		std::ofstream(home / "run.cfg") << "wait 10; quit\n";
		auto counts = [&](const std::string &patch)
		{
			// No -nomonsters here: the map's zombiemen have to spawn for there to be anything to
			// count.
			const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file probe " + patch +
			                                        " +i_timescale 100000 +map MAP01 -exec run.cfg")
			                   .Home(home)
			                   .Run();
			EXPECT_EQ(r.Status, 0) << r.Output;
			// Both counts start at -1, a number the probe cannot print, so a missing or unreadable
			// line cannot pass for a count of zero.
			int made = -1, zombies = -1;
			const size_t at = r.Output.find("newid made ");
			EXPECT_NE(at, std::string::npos) << r.Output;
			if (at != std::string::npos)
				sscanf(r.Output.c_str() + at, "newid made %d zombies %d", &made, &zombies);
			return std::pair(made, zombies);
		};
		const auto [plainMade, plainZombies] = counts("");
		EXPECT_EQ(plainMade, 0);
		// The map must hold at least one zombieman without the patch. Otherwise the comparison of
		// the patched run would be 0 with 0 and prove nothing.
		EXPECT_GT(plainZombies, 0);
		const auto [made, zombies] = counts("-deh newid.deh");
		// Every zombieman of the plain run must come back as the new thing, and none may be left
		// under the old class.
		EXPECT_EQ(made, plainZombies);
		EXPECT_EQ(zombies, 0);
		if (!HasFailure()) std::filesystem::remove_all(home);
	}
} // namespace
