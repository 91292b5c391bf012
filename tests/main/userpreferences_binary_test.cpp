// A player's own preferences in the user info, from the tarvex program on Freedoom 2's MAP01:
// "movebob" is the share of the speed that bobs the view, and "neverswitchonpickup" keeps the
// weapon in hand when a new one is picked up. An event handler the level loads hands the player
// a shotgun and reports the bob and the weapon the player changes to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "eventprobe.h"
#include "testhome.h"
#include "skipunlessci.h"

namespace
{
	const char *const PreferenceProbe = R"(version "4.13"
class PreferenceProbe : EventHandler
{
	bool Bobbed, Given;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (mo == null) return;
		// Once the player has a weapon in hand.
		if (!Given && players[0].ReadyWeapon != null)
		{
			Given = true;
			// Touched, as a shotgun lying on the map is taken.
			let gun = Actor.Spawn("Shotgun", mo.pos);
			if (gun != null) gun.Touch(mo);
			Console.Printf(players[0].PendingWeapon is "Shotgun" ? "probe changes to the shotgun" : "probe keeps the weapon");
		}
		if (!Bobbed && players[0].bob > 0)
		{
			Bobbed = true;
			Console.Printf("probe view bobs");
		}
	}
}
)";

	std::string RunWithPreferences(const std::string &settings)
	{
		// Walking for as long as a held button takes to reach the game and move the player.
		return testsupport::RunEventProbe("tarvex_userpreferences_", PreferenceProbe, "PreferenceProbe",
		                                  "wait 3; +forward; wait 80; -forward; quit", settings);
	}

	TEST(UserPreferencesBinary, ThePlayersOwnSettingsShapeBobAndWeaponChange)
	{
		TARVEX_REQUIRE(testsupport::HaveFreedoom2Wad(), "freedoom2.wad is missing");
		struct
		{
			const char *Settings;
			const char *Change;
			bool Bobs;
		} cases[] = {
		    {"", "probe changes to the shotgun", true},
		    {"+neverswitchonpickup 1", "probe keeps the weapon", true},
		    {"+movebob 0", "probe changes to the shotgun", false},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.Settings);
			const std::string output = RunWithPreferences(c.Settings);
			ASSERT_NE(output.find("MAP01 - "), std::string::npos) << output;
			EXPECT_NE(output.find(c.Change), std::string::npos) << output;
			EXPECT_EQ(output.find("probe view bobs") != std::string::npos, c.Bobs) << output;
		}
	}

	// A status bar of the test's own that says each time it takes up the player it shows.
	const char *const AttachProbe = R"(version "4.13"
class AttachProbeBar : DoomStatusBar
{
	override void AttachToPlayer(PlayerInfo player)
	{
		Super.AttachToPlayer(player);
		Console.Printf("bar takes up player %d", player.mo != null ? player.mo.PlayerNumber() : -1);
	}
}
)";

	// The bar draws the player in the player's colours: a new colour, colour set or team that
	// reaches the player it shows makes it take the player up again; a setting that changes no
	// colour does not.
	TEST(UserPreferencesBinary, TheBarShowingAPlayerTakesUpItsNewColourColourSetAndTeam)
	{
		TARVEX_REQUIRE(testsupport::HaveFreedoom2Wad(), "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_attachbar_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << AttachProbe;
		std::ofstream(home / "fixture/MAPINFO") << "gameinfo\n{\n\tStatusBarClass = \"AttachProbeBar\"\n}\n";
		// The builder of the tic commands runs up to 17 tics ahead of the game: each change is
		// carried out within the next 20 tics.
		std::ofstream(home / "run.cfg") << "wait 5; echo settled; movebob 0.5; wait 20; echo bob; "
		                                   "color \"ff 00 00\"; wait 20; echo colour; colorset 1; wait 20; "
		                                   "echo set; team 1; wait 20; echo team; quit\n";
		const std::string output =
		    testsupport::FixtureMap01Run("+team 255 +color \"00 ff 00\"", home).Run().Output;
		std::filesystem::remove_all(home);
		const size_t settled = output.find("settled\n");
		ASSERT_NE(settled, std::string::npos) << output;
		EXPECT_NE(output.find("settled\nbob\nbar takes up player 0\ncolour\nbar takes up player 0\nset\n"),
		          std::string::npos)
		    << output;
		EXPECT_NE(output.find("bar takes up player 0\nteam\n", settled), std::string::npos) << output;
	}
} // namespace
