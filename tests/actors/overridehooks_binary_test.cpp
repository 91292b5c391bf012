// Hooks add-ons override in their items, in the tarvex program on freedoom2.wad: the weapon's
// ready state, a power's blinks and a spent item's end each go through the item's own virtual.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"

namespace
{
	class OverrideHooksBinary : public FModRunTest
	{
	};

	TEST_F(OverrideHooksBinary, AnItemsOwnReadyStateBlinksAndEndAreTheOnesUsed)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class HookedPistol : Pistol
{
	override State GetReadyState() { return FindState("SteadyReady"); }
	States { SteadyReady: PISG A 1 A_WeaponReady; Loop; }
}
class HookedLightAmp : PowerLightAmp
{
	override bool IsBlinking() { return true; }
}
class HookedHealth : HealthPickup
{
	Default { Health 10; Inventory.MaxAmount 5; }
	override void DepleteOrDestroy()
	{
		Console.Printf("hooked spent");
		Super.DepleteOrDestroy();
	}
}
class HooksProbe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 2)
		{
			mo.GiveInventoryType("HookedPistol");
			mo.player.PendingWeapon = Weapon(mo.FindInventory("HookedPistol"));
			mo.GiveInventoryType("HookedLightAmp");
			mo.A_SetHealth(50);
			mo.GiveInventoryType("HookedHealth");
			mo.UseInventory(mo.FindInventory("HookedHealth"));
		}
		if (level.maptime == 60)
		{
			let w = mo.player.ReadyWeapon;
			let psp = mo.player.FindPSprite(PSP_WEAPON);
			Console.Printf("hooked ready %d light %d health %d",
				w != null && psp != null && psp.CurState == w.FindState("SteadyReady"),
				mo.player.fixedlightlevel, mo.health);
		}
	}
}
)");
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"HooksProbe\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 70; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -nomonsters +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("hooked spent\n"), std::string::npos) << r.Output;
		// Blinking for ever, the power never lights the view.
		EXPECT_NE(r.Output.find("hooked ready 1 light -1 health 60\n"), std::string::npos) << r.Output;
	}

	// A player class takes over steps of its tic: each override is called, and its Super call
	// still does the step.
	TEST_F(OverrideHooksBinary, APlayerClassTakesOverTheStepsOfItsTic)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class HookedPlayer : DoomPlayer
{
	int Uses, Environments, Musics, Buttons;
	override void CheckUse() { Uses++; Super.CheckUse(); }
	override void CheckEnvironment() { Environments++; Super.CheckEnvironment(); }
	override void CheckMusicChange() { Musics++; Super.CheckMusicChange(); }
	override void CheckWeaponButtons() { Buttons++; Super.CheckWeaponButtons(); }
	override void Tick()
	{
		Super.Tick();
		if (level.maptime == 20)
			Console.Printf("hooked steps %d %d %d %d", Uses > 0, Environments > 0, Musics > 0, Buttons > 0);
	}
}
)");
		Write("MAPINFO", "gameinfo { PlayerClasses = \"HookedPlayer\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 30; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -nomonsters +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("hooked steps 1 1 1 1\n"), std::string::npos) << r.Output;
	}
} // namespace
