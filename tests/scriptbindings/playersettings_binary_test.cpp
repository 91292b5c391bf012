// The tarvex program on MAP01 with a small mod that reads the player's own settings through
// PlayerInfo, the playable classes (each one's type and flags) and the weapon bob of the pawn the
// player walks with.
#include <gtest/gtest.h>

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
	// On its own clock (tic 35, when the start weapon is up): the settings, then the bob the
	// pawn gives for a view bob of 16, which the mod sets for the one call.
	const char *const Mod = R"(version "4.13"
class SettingsProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 35) return;
		let p = players[consoleplayer];
		Console.Printf("ps: autoaim %.1f wbobspeed %.1f wbobfire %.2f movebob %.2f stillbob %.2f",
			p.GetAutoaim(), p.GetWBobSpeed(), p.GetWBobFire(), p.GetMoveBob(), p.GetStillBob());
		Console.Printf("ps: neverswitch %d fviewbob %d classicflight %d colorset %d noautostart %d gender %d team %d",
			p.GetNeverSwitch(), p.GetFViewBob(), p.GetClassicFlight(), p.GetColorSet(),
			p.GetNoAutostartMap(), p.GetGender(), p.GetTeam());
		Console.Printf("ps: frozen %d spawnmask %d classes %d first %s", p.IsTotallyFrozen(), p.GetSpawnMask(),
			PlayerClasses.Size(), PlayerClasses.Size() > 0 ? PlayerClasses[0].Type.GetClassName() : 'none');
		String list = "";
		for (int i = 0; i < PlayerClasses.Size(); i++)
			list.AppendFormat(" %s:%d", PlayerClasses[i].Type.GetClassName(), PlayerClasses[i].Flags);
		Console.Printf("ps: list%s", list);
		let pawn = PlayerPawn(p.mo);
		double bob = p.bob;
		p.bob = 16;
		Vector2 sway = pawn.BobWeapon(0);
		p.bob = bob;
		Console.Printf("ps: weapon %s sway %.3f %.3f", p.ReadyWeapon != null ? p.ReadyWeapon.GetClassName() : 'none',
			sway.x, sway.y);
	}
}
)";

	class PlayerSettingsBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;

		void SetUp() override
		{
			const std::string path = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
			Home = testsupport::MakeHome("tarvex_playersettings_");
			std::filesystem::create_directories(Home / "mod");
			std::ofstream(Home / "mod" / "KSCRIPT") << Mod;
			std::ofstream(Home / "mod" / "MAPINFO") << "gameinfo { AddEventHandlers = \"SettingsProbe\" }\n";
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		testsupport::FCommandResult Run(const std::string &settings)
		{
			std::ofstream(Home / "run.cfg") << "wait 60; quit\n";
			return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod " + settings +
			                                " +map MAP01 +i_timescale 100000 -exec run.cfg")
			    .Home(Home)
			    .Run();
		}

		static std::vector<std::string> ProbeLines(const std::string &output)
		{
			std::vector<std::string> lines;
			std::istringstream in(output);
			for (std::string line; std::getline(in, line);)
				if (line.rfind("ps: ", 0) == 0) lines.push_back(line.substr(4));
			return lines;
		}
	};

	TEST_F(PlayerSettingsBinary, TheModReadsTheSettingsGivenOnTheCommandLineAndTheWeaponsSway)
	{
		const auto r = Run("+autoaim 12 +wbobspeed 2 +wbobfire 0.5 +movebob 0.5 +neverswitchonpickup 1 "
		                   "+classicflight 1 +colorset 2 +wi_noautostartmap 1 +gender female +team 255");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> lines = ProbeLines(r.Output);
		ASSERT_EQ(lines.size(), 5u) << r.Output;
		EXPECT_EQ(lines[0], "autoaim 12.0 wbobspeed 2.0 wbobfire 0.50 movebob 0.50 stillbob 0.00");
		EXPECT_EQ(lines[1],
		          "neverswitch 1 fviewbob 1 classicflight 1 colorset 2 noautostart 1 gender 1 team 255");
		EXPECT_EQ(lines[2], "frozen 0 spawnmask 0 classes 1 first DoomPlayer");
		// Tic 34 of the swing at twice the speed: 34 x 2 x 5.625 = 382.5 degrees, a bob of 16.
		EXPECT_EQ(lines[3], "list DoomPlayer:0");
		EXPECT_EQ(lines[4], "weapon Pistol sway 14.782 6.123");
	}

	TEST_F(PlayerSettingsBinary, TheDefaultsAreReadWhenNothingIsGiven)
	{
		const auto r = Run("");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> lines = ProbeLines(r.Output);
		ASSERT_EQ(lines.size(), 5u) << r.Output;
		EXPECT_EQ(lines[0], "autoaim 35.0 wbobspeed 1.0 wbobfire 0.00 movebob 0.25 stillbob 0.00");
		// 34 x 5.625 = 191.25 degrees.
		EXPECT_EQ(lines[4], "weapon Pistol sway -15.693 3.121");
	}

	// Every record of the list, not the first alone, is the engine's own: its class and its flags
	// (bit 0 for KEYCONF's nomenu).
	TEST_F(PlayerSettingsBinary, ScriptsReadEveryClassOfAKeyconfList)
	{
		std::ofstream(Home / "mod" / "KEYCONF")
		    << "clearplayerclasses\naddplayerclass DoomPlayer\n"
		       "addplayerclass ListScout\naddplayerclass ListGhost nomenu\n";
		std::ofstream(Home / "mod" / "DECORATE")
		    << "actor ListScout : DoomPlayer {}\nactor ListGhost : DoomPlayer {}\n";
		const auto r = Run("");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> lines = ProbeLines(r.Output);
		ASSERT_EQ(lines.size(), 5u) << r.Output;
		EXPECT_EQ(lines[3], "list DoomPlayer:0 ListScout:0 ListGhost:1");
	}
} // namespace
