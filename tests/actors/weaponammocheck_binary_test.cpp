// A weapon's ammunition check in the tarvex program on freedoom2.wad: the ready state asks the
// weapon's own CheckAmmo before it fires, so a weapon that counts its rounds itself (a magazine)
// decides whether the button fires it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"

namespace
{
	class WeaponAmmoCheckBinary : public FModRunTest
	{
	};

	// The magazine is empty: the held button asks the weapon, which refuses without switching,
	// and the player's bullets stay as they were.
	TEST_F(WeaponAmmoCheckBinary, AWeaponsOwnAmmoCheckDecidesWhetherTheButtonFires)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class MagazinePistol : Pistol
{
	int Rounds;
	override bool CheckAmmo(int fireMode, bool autoSwitch, bool requireAmmo, int ammocount)
	{
		Console.Printf("asked %d %d", fireMode, autoSwitch);
		if (fireMode == PrimaryFire && Rounds <= 0) return false;
		return Super.CheckAmmo(fireMode, autoSwitch, requireAmmo, ammocount);
	}
}
class MagazineProbe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 2)
		{
			mo.GiveInventoryType("MagazinePistol");
			mo.player.PendingWeapon = Weapon(mo.FindInventory("MagazinePistol"));
		}
		if (level.maptime == 3) Console.Printf("magazine clip %d", mo.CountInv("Clip"));
		if (level.maptime == 70)
		{
			Console.Printf("magazine clip %d holding %s", mo.CountInv("Clip"),
				mo.player.ReadyWeapon != null ? mo.player.ReadyWeapon.GetClassName() : 'none');
		}
	}
}
)");
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"MagazineProbe\" }\n");
		std::ofstream(Home / "run.cfg")
		    << "wait 40; +attack; wait 10; -attack; +altattack; wait 10; -altattack; wait 20; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -nomonsters +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("asked 0 1\n"), std::string::npos) << r.Output;
		// The alternative attack's button asks too, without switching.
		EXPECT_NE(r.Output.find("asked 1 0\n"), std::string::npos) << r.Output;
		// The pistol brought its own bullets when it was given: as many are left.
		const size_t given = r.Output.find("magazine clip ");
		ASSERT_NE(given, std::string::npos) << r.Output;
		const std::string count = r.Output.substr(given + 14, r.Output.find('\n', given) - given - 14);
		EXPECT_NE(r.Output.find("magazine clip " + count + " holding MagazinePistol\n"), std::string::npos)
		    << r.Output;
	}
} // namespace
