// The tarvex program on MAP01 with an add-on weapon that lays an overlay over the view and kicks
// its own layer: fired, it reports its layers and offsets from their states; a game saved while
// the overlay shows reports the same steps once loaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	class WeaponLayersBinary : public ::testing::Test
	{
	protected:
		void SetUp() override { Home = testsupport::MakeHome("tarvex_layers_"); }
		void TearDown() override { std::filesystem::remove_all(Home); }

		testsupport::FCommandResult Run(const std::string &args)
		{
			return testsupport::FProgramRun(
			           "-iwad freedoom2.wad -file '" TARVEX_SOURCE_DIR
			           "/tests/game/overlay_fixture' -nosound -savedir S +i_timescale 100000 " +
			           args)
			    .Home(Home)
			    .Run();
		}

		// The weapon's report lines, in order.
		static std::vector<std::string> Reports(const std::string &output)
		{
			std::vector<std::string> lines;
			std::istringstream in(output);
			for (std::string line; std::getline(in, line);)
				if (line.rfind("kick at ", 0) == 0 || line.rfind("glow", 0) == 0) lines.push_back(line);
			return lines;
		}

		// MAP01 without monsters with the add-on in the home folder `mod`, until the quit of
		// quit.cfg.
		testsupport::FCommandResult RunWithoutMonsters(const std::string &mod)
		{
			return testsupport::FProgramRun(
			           "-iwad freedoom2.wad -file " + mod +
			           " -nosound -nomonsters +i_timescale 100000 +map MAP01 -exec quit.cfg")
			    .Home(Home)
			    .Run();
		}

		// An add-on in the home folder `mod` whose MAPINFO adds the event handler `handler` that
		// `kscript` defines.
		void WriteHandlerMod(const std::string &mod, const std::string &handler, const std::string &kscript)
		{
			std::filesystem::create_directories(Home / mod);
			std::ofstream(Home / mod / "MAPINFO")
			    << "gameinfo { AddEventHandlers = \"" << handler << "\" }\n";
			std::ofstream(Home / mod / "KSCRIPT") << kscript;
		}

		// Takes the rifle, raises it and fires one shot.
		// (A press of a few tics can fall between the fast-forwarded tics; the weapon's shot is long
		// enough that a held button fires it once.)
		static constexpr const char *Arm =
		    "wait 3; give OverlayRifle; wait 2; use OverlayRifle; wait 60; +attack; wait 20; -attack; ";

		std::filesystem::path Home;
	};

	TEST_F(WeaponLayersBinary, AShotLaysTheOverlayAndKicksTheWeaponLayer)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		std::ofstream(Home / "run.cfg") << Arm << "wait 80; quit\n";
		const testsupport::FCommandResult r = Run("+map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> lines = Reports(r.Output);
		ASSERT_EQ(lines.size(), 3u) << r.Output;
		// The kick: the weapon layer moved to (6, 36) and then by (-3, 2); the glow lies in front
		// of it and the grip behind.
		EXPECT_NE(lines[0].find(": layer 1 at 3.0 38.0 alpha 1.00, weapon at 3.0 38.0, layers -2 1 7 "),
		          std::string::npos)
		    << lines[0];
		EXPECT_NE(lines[1].find(": layer 7 at 25.0 15.0 alpha 0.50, weapon at 0.0 32.0, layers -2 1 7 "),
		          std::string::npos)
		    << lines[1];
		EXPECT_NE(lines[2].find("glow done at"), std::string::npos) << lines[2];
	}

	TEST_F(WeaponLayersBinary, AGameSavedWhileTheOverlayShowsGoesOnWithTheSameSteps)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		std::ofstream(Home / "a.cfg") << Arm << "wait 5; save s1; wait 80; quit\n";
		const testsupport::FCommandResult first = Run("+map MAP01 -exec a.cfg");
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_NE(first.Output.find("Game saved."), std::string::npos) << first.Output;
		std::ofstream(Home / "b.cfg") << "wait 80; quit\n";
		const testsupport::FCommandResult second = Run("-loadgame s1 -exec b.cfg");
		ASSERT_EQ(second.Status, 0) << second.Output;
		const std::vector<std::string> before = Reports(first.Output);
		const std::vector<std::string> after = Reports(second.Output);
		// The kick came before the save; both glow steps come after it.
		ASSERT_EQ(before.size(), 3u) << first.Output;
		ASSERT_EQ(after.size(), 2u) << second.Output;
		EXPECT_EQ(after[0], before[1]);
		EXPECT_EQ(after[1], before[2]);
	}

	TEST_F(WeaponLayersBinary, AWeaponWhoseFireStateBeginsWithWeaponReadyFiresWithTheJitOnAndOff)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		// A_WeaponReady enters Fire from inside Fire's own action while the button is down.
		std::filesystem::create_directories(Home / "readyfire");
		std::ofstream(Home / "readyfire" / "KSCRIPT") << "version \"4.6\"\n"
		                                                 "class ReadyFireGun : Pistol\n"
		                                                 "{\n"
		                                                 "\tStates\n"
		                                                 "\t{\n"
		                                                 "\tReady:\n"
		                                                 "\tFire:\n"
		                                                 "\t\tPISG A 1 A_WeaponReady;\n"
		                                                 "\t\tLoop;\n"
		                                                 "\t}\n"
		                                                 "}\n";
		std::ofstream(Home / "fire.cfg") << "wait 3; give ReadyFireGun; wait 2; use ReadyFireGun; wait 60; "
		                                    "+attack; wait 20; -attack; wait 60; quit\n";
		for (const char *jit : {"1", "0"})
		{
			const testsupport::FCommandResult r =
			    testsupport::FProgramRun(
			        "-iwad freedoom2.wad -file readyfire -nosound +i_timescale 100000 +vm_jit " +
			        std::string(jit) + " +map MAP01 -exec fire.cfg")
			        .Home(Home)
			        .Run();
			EXPECT_EQ(r.Status, 0) << "vm_jit " << jit << "\n" << r.Output;
			EXPECT_EQ(testsupport::CountInOutput(r.Output, "is entered again by its own action"), 1u)
			    << "vm_jit " << jit << "\n"
			    << r.Output;
		}
	}
	// A level whose MAPINFO says so hands the player the weapon already raised, through a map
	// start or a random one: the weapon layer stands ready at the top from the first tic. Without
	// the flag it rises. Either way no change is pending once it is up: the pending weapon holds
	// the marker scripts know as WP_NOCHANGE.
	TEST_F(WeaponLayersBinary, ALevelThatSpawnsWithTheWeaponRaisedStartsItAtTheTop)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		std::filesystem::create_directories(Home / "raised");
		std::ofstream(Home / "raised" / "KSCRIPT")
		    << "version \"4.13\"\n"
		       "class RaisedProbe : EventHandler\n"
		       "{\n"
		       "\toverride void WorldTick()\n"
		       "\t{\n"
		       "\t\tlet p = players[0];\n"
		       "\t\tif (level.maptime != 1 || p.mo == null) return;\n"
		       "\t\tlet psp = p.GetPSprite(PSP_WEAPON);\n"
		       "\t\tConsole.Printf(\"raised probe y %.1f ready %d nochange %d\", psp.y,\n"
		       "\t\t\tpsp.curstate == p.ReadyWeapon.GetReadyState(), p.PendingWeapon == WP_NOCHANGE);\n"
		       "\t}\n"
		       "}\n";
		std::ofstream(Home / "quit.cfg") << "wait 5; quit\n";
		struct FCase
		{
			const char *Flags;
			const char *Line;
		};
		for (const FCase &c :
		     {FCase{"spawnwithweaponraised", "raised probe y 32.0 ready 1 nochange 1"},
		      FCase{"spawnwithweaponraised randomplayerstarts", "raised probe y 32.0 ready 1 nochange 1"},
		      FCase{"", "raised probe y 110.0 ready 0 nochange 1"}})
		{
			std::ofstream(Home / "raised" / "MAPINFO") << "gameinfo { AddEventHandlers = \"RaisedProbe\" }\n"
			                                              "map MAP01 \"x\" { "
			                                           << c.Flags << " }\n";
			const testsupport::FCommandResult r = RunWithoutMonsters("raised");
			EXPECT_EQ(r.Status, 0) << c.Flags << "\n" << r.Output;
			EXPECT_EQ(testsupport::CountInOutput(r.Output, c.Line), 1u) << c.Flags << "\n" << r.Output;
		}
	}
	// A player whom the loaded savegame does not hold (a co-op game loading a save of fewer
	// players) enters at its start as on a fresh level: on a map that spawns with the weapon
	// raised, the weapon stands at the top from the first tic after the load. A savegame without
	// the players' records stands in for the smaller game here.
	TEST_F(WeaponLayersBinary, APlayerTheSavegameLacksEntersWithTheWeaponRaised)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		std::filesystem::create_directories(Home / "raised");
		std::ofstream(Home / "raised" / "KSCRIPT") << "version \"4.13\"\n"
		                                              "class LoadProbe : StaticEventHandler\n"
		                                              "{\n"
		                                              "\tbool Armed;\n"
		                                              "\toverride void WorldLoaded(WorldEvent e)\n"
		                                              "\t{\n"
		                                              "\t\tArmed = e.IsSaveGame;\n"
		                                              "\t}\n"
		                                              "\toverride void WorldTick()\n"
		                                              "\t{\n"
		                                              "\t\tif (!Armed || players[0].mo == null) return;\n"
		                                              "\t\tArmed = false;\n"
		                                              "\t\tlet psp = players[0].GetPSprite(PSP_WEAPON);\n"
		                                              "\t\tConsole.Printf(\"loaded probe y %.1f\", psp.y);\n"
		                                              "\t}\n"
		                                              "}\n";
		std::ofstream(Home / "raised" / "MAPINFO") << "gameinfo { AddEventHandlers = \"LoadProbe\" }\n"
		                                              "map MAP01 \"x\" { spawnwithweaponraised }\n";
		std::ofstream(Home / "quit.cfg") << "wait 5; save full.kds; wait 3; quit\n";
		const auto run = [this]
		{
			return testsupport::FProgramRun(
			           "-iwad freedoom2.wad -file raised -nosound -nomonsters -savedir S "
			           "+i_timescale 100000 +map MAP01 -exec quit.cfg")
			    .Home(Home)
			    .Run();
		};
		const testsupport::FCommandResult saved = run();
		ASSERT_EQ(saved.Status, 0) << saved.Output;
		ASSERT_TRUE(std::filesystem::exists(Home / "S" / "full.kds")) << saved.Output;
		const testsupport::FCommandResult edited =
		    testsupport::RunCommand("cd '" + Home.string() +
		                            "/S' && python3 -c 'import json, zipfile\n"
		                            "src = zipfile.ZipFile(\"full.kds\")\n"
		                            "out = zipfile.ZipFile(\"noplayers.kds\", \"w\", zipfile.ZIP_DEFLATED)\n"
		                            "for n in src.namelist():\n"
		                            "    d = src.read(n)\n"
		                            "    if n == \"map01.map.json\":\n"
		                            "        m = json.loads(d)\n"
		                            "        del m[\"players\"]\n"
		                            "        m[\"numplayers\"] = 0\n"
		                            "        d = json.dumps(m)\n"
		                            "    out.writestr(n, d)\n"
		                            "out.close()' 2>&1");
		ASSERT_EQ(edited.Status, 0) << edited.Output;

		std::ofstream(Home / "quit.cfg") << "wait 2; load noplayers.kds; wait 5; quit\n";
		const testsupport::FCommandResult loaded = run();
		EXPECT_EQ(loaded.Status, 0) << loaded.Output;
		EXPECT_GE(testsupport::CountInOutput(loaded.Output, "loaded probe y 32.0"), 1u) << loaded.Output;
		EXPECT_EQ(testsupport::CountInOutput(loaded.Output, "loaded probe y "),
		          testsupport::CountInOutput(loaded.Output, "loaded probe y 32.0"))
		    << loaded.Output;
	}
	// A mod tells a switch under way by a pending weapon other than WP_NOCHANGE: the chosen weapon
	// is pending until it is in hand, then the marker is back; a weapon taken away, the weapons
	// taken by the cheat and a choice of the weapon in hand leave the marker too.
	TEST_F(WeaponLayersBinary, NothingIsPendingOnceASwitchIsDone)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		WriteHandlerMod("switch", "SwitchProbe", R"(version "4.13"
class SwitchProbe : EventHandler
{
	int Pending;
	bool Told;
	override void WorldTick()
	{
		let p = players[0];
		let mo = p.mo;
		if (mo == null) return;
		if (level.maptime == 40) Console.Printf("switch idle %d", p.PendingWeapon == WP_NOCHANGE);
		if (level.maptime == 41) mo.GiveInventory("Shotgun", 1);
		if (level.maptime == 42) Console.Printf("switch chosen %s", p.PendingWeapon.GetClassName());
		if (level.maptime > 41 && p.PendingWeapon != WP_NOCHANGE) Pending++;
		if (level.maptime > 41 && !Told && p.PendingWeapon == WP_NOCHANGE)
		{
			Told = true;
			Console.Printf("switch done holding %s after %d", p.ReadyWeapon.GetClassName(), Pending);
		}
		if (level.maptime == 100) p.PendingWeapon = p.ReadyWeapon;
		if (level.maptime == 102) Console.Printf("switch same %d", p.PendingWeapon == WP_NOCHANGE);
		if (level.maptime == 103)
		{
			p.PendingWeapon = Weapon(mo.FindInventory("Pistol"));
			mo.TakeInventory("Pistol", 1);
			Console.Printf("switch taken %d", p.PendingWeapon == WP_NOCHANGE);
		}
		if (level.maptime == 104)
		{
			p.PendingWeapon = Weapon(mo.FindInventory("Shotgun"));
			PlayerPawn(mo).CheatTakeWeaps();
			Console.Printf("switch cheat %d", p.PendingWeapon == WP_NOCHANGE);
		}
	}
}
)");
		std::ofstream(Home / "quit.cfg") << "wait 110; quit\n";
		const testsupport::FCommandResult r = RunWithoutMonsters("switch");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> lines = testsupport::OutputLinesStarting(r.Output, "switch ");
		// The pistol goes down by 6 units a tic from the top at 32; the tic it reaches the bottom at
		// 128, the 16th, the shotgun is taken up: 15 tics end with the shotgun still pending.
		const std::vector<std::string> expected = {
		    "switch idle 1", "switch chosen Shotgun", "switch done holding Shotgun after 15",
		    "switch same 1", "switch taken 1",        "switch cheat 1"};
		EXPECT_EQ(lines, expected) << r.Output;
	}
	// The weapon layer stays through a switch and takes the scale of the weapon that comes up, so
	// each weapon is drawn at its own WeaponScaleX and WeaponScaleY.
	TEST_F(WeaponLayersBinary, TheWeaponLayerTakesTheScaleOfEachWeaponInHand)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		WriteHandlerMod("scale", "ScaleProbe", R"(version "4.13"
class BigScaleGun : Pistol
{
	Default { Weapon.WeaponScaleX 2; Weapon.WeaponScaleY 3; }
}
class SmallScaleGun : Pistol
{
	Default { Weapon.WeaponScaleX 1.5; Weapon.WeaponScaleY 1.25; }
}
class ScaleProbe : EventHandler
{
	void Choose(PlayerInfo p, Class<Weapon> type)
	{
		p.mo.GiveInventory(type, 1);
		p.PendingWeapon = Weapon(p.mo.FindInventory(type));
	}
	void Tell(PlayerInfo p)
	{
		let psp = p.FindPSprite(PSP_WEAPON);
		Console.Printf("scale %s %.2f %.2f", p.ReadyWeapon.GetClassName(), psp.baseScale.x, psp.baseScale.y);
	}
	override void WorldTick()
	{
		let p = players[0];
		if (p.mo == null) return;
		if (level.maptime == 2) Choose(p, "BigScaleGun");
		if (level.maptime == 60) Tell(p);
		if (level.maptime == 61) Choose(p, "SmallScaleGun");
		if (level.maptime == 120) Tell(p);
		if (level.maptime == 121) Choose(p, "BigScaleGun");
		if (level.maptime == 180) Tell(p);
	}
}
)");
		std::ofstream(Home / "quit.cfg") << "wait 185; quit\n";
		const testsupport::FCommandResult r = RunWithoutMonsters("scale");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> expected = {
		    "scale BigScaleGun 2.00 3.00", "scale SmallScaleGun 1.50 1.25", "scale BigScaleGun 2.00 3.00"};
		EXPECT_EQ(testsupport::OutputLinesStarting(r.Output, "scale "), expected) << r.Output;
	}
} // namespace
