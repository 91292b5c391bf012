// A player's own preferences in the user info, from the tarvex program on Freedoom 2's MAP01:
// "movebob" is the share of the speed that bobs the view, and "neverswitchonpickup" keeps the
// weapon in hand when a new one is picked up. An event handler the level loads hands the player
// a shotgun and reports the bob and the weapon the player changes to.
#include <gtest/gtest.h>

#include <string>

#include "eventprobe.h"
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
} // namespace
