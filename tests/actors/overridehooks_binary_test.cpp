// What add-ons build on, in the tarvex program on freedoom2.wad: the hooks they override (a
// weapon's ready state, a power's blinks, a spent item's end, the steps of a player's tic) are
// the ones the game calls, and the small state actions of their DECORATE do what they say.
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

	// Every actor's tic goes through its own class's hook, however the actors of the level are
	// reordered: two classes override Tick, a third does not, and at tic 20 the first of each
	// overriding kind is destroyed and made anew at the end, so that each place in the order is
	// held by an actor of another class than before. A tic through another class's override, or
	// through the native one in place of an override, shows in the counts.
	TEST_F(OverrideHooksBinary, EachActorTicksThroughItsOwnClassAfterTheOrderChanges)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class TickProbe : Actor
{
	int Own, Foreign, Born;
	Default { +NOBLOCKMAP; +NOGRAVITY; +NOINTERACTION; }
	States { Spawn: TNT1 A -1; Stop; }
	override void PostBeginPlay() { Super.PostBeginPlay(); Born = level.maptime; }
	void Count(Name mine)
	{
		if (GetClassName() == mine) Own++;
		else Foreign++;
	}
}
class TickProbeA : TickProbe
{
	override void Tick() { Super.Tick(); Count('TickProbeA'); }
}
class TickProbeB : TickProbe
{
	override void Tick() { Super.Tick(); Count('TickProbeB'); }
}
class TickProbeC : TickProbe {}
class TickOrderProbe : EventHandler
{
	Actor Made(Class<Actor> cls) { return Actor.Spawn(cls, players[0].mo.pos); }
	override void WorldTick()
	{
		if (level.maptime == 2)
		{
			Made("TickProbeA");
			Made("TickProbeB");
			Made("TickProbeC");
			Made("TickProbeA");
			Made("TickProbeB");
		}
		if (level.maptime == 20)
		{
			bool gone[2];
			let it = ThinkerIterator.Create("TickProbe");
			TickProbe p;
			while ((p = TickProbe(it.Next())) != null)
			{
				int kind = p is "TickProbeA" ? 0 : p is "TickProbeB" ? 1 : -1;
				if (kind < 0 || gone[kind]) continue;
				gone[kind] = true;
				p.Destroy();
			}
			Made("TickProbeB");
			Made("TickProbeA");
		}
		if (level.maptime == 40)
		{
			let it = ThinkerIterator.Create("TickProbe");
			TickProbe p;
			while ((p = TickProbe(it.Next())) != null)
				Console.Printf("probe %s own %d foreign %d lived %d", p.GetClassName(), p.Own, p.Foreign,
					level.maptime - p.Born);
		}
	}
}
)");
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"TickOrderProbe\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 50; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -nomonsters +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		// The probes made at tic 2 and 20 have ticked on every tic since, the one they were made
		// in too, each through its own override.
		const char *const expected[] = {
		    "probe TickProbeC own 0 foreign 0 lived 38\n", "probe TickProbeA own 38 foreign 0 lived 38\n",
		    "probe TickProbeB own 38 foreign 0 lived 38\n", "probe TickProbeB own 20 foreign 0 lived 20\n",
		    "probe TickProbeA own 20 foreign 0 lived 20\n"};
		for (const char *line : expected)
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
	}

	// The small state actions add-ons' DECORATE calls: arguments and special, gravity, ripping
	// levels, solidity, floor clipping, flight, reflection and invulnerability, the blur, and the
	// jumps on a flag and on the armour worn (and those of a state never entered compile).
	TEST_F(OverrideHooksBinary, DecorateStateActionsSetWhatTheySay)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", R"(actor StateActionsProbe
{
	+NOGRAVITY
	+FLOORCLIP
	States
	{
	Spawn:
		TNT1 A 1
		TNT1 A 1 A_SetSpecial(80, 1, 2, 3)
		TNT1 A 1 A_SetArg(4, 77)
		TNT1 A 1 A_SetArg(5, 99)
		TNT1 A 1 A_SetGravity(20)
		TNT1 A 1 A_SetRipperLevel(3)
		TNT1 A 1 A_SetRipMin(1)
		TNT1 A 1 A_SetRipMax(5)
		TNT1 A 1 A_UnSetFloorClip
		TNT1 A 1 A_UnsetSolid
		TNT1 A 1 A_CheckFlag("SOLID", "Wrong")
		TNT1 A 1 A_SetSolid
		TNT1 A 1 A_CheckFlag("SOLID", "Flagged")
	Wrong:
		TNT1 A -1
		Stop
	Flagged:
		TNT1 A 1 A_LowGravity
		TNT1 A 1 A_JumpIfArmorType("GreenArmor", "Wrong")
		TNT1 A 1 A_SetFloat
		TNT1 A 1 A_SetReflectiveInvulnerable
		TNT1 A 1 A_UnSetReflective
		TNT1 A 1 A_SetFloatSpeed(7)
		TNT1 A 1 A_SetPainThreshold(9)
		TNT1 A 1 A_SetShadow
		TNT1 A 1 A_StopAllSounds
		TNT1 A -1
		Stop
	NeverEntered:
		TNT1 A 1 A_Teleport
		TNT1 A 1 A_ActiveSound
		TNT1 A 1 A_PlayWeaponSound("misc/chat")
		TNT1 A 1 A_ClearShadow
		Stop
	}
}
)");
		Write("KSCRIPT", R"(version "4.13"
class StateActionsWatch : EventHandler
{
	Actor probe;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 2) probe = Actor.Spawn("StateActionsProbe", mo.pos + (64, 0, 0));
		if (level.maptime != 50 || probe == null) return;
		Console.Printf("actions %d %d %d %d %d %d grav %.3f %d rip %d %d %d clip %d solid %d %s",
			probe.special, probe.args[0], probe.args[1], probe.args[2], probe.args[3], probe.args[4],
			probe.Gravity, probe.bNoGravity, probe.RipperLevel, probe.RipLevelMin, probe.RipLevelMax,
			probe.bFloorClip, probe.bSolid,
			probe.InStateSequence(probe.CurState, probe.FindState("Flagged")) ? "flagged" : "wrong");
		Console.Printf("actions float %d invulnerable %d reflective %d speed %.0f pain %d shadow %d %.3f",
			probe.bFloat, probe.bInvulnerable, probe.bReflective, probe.FloatSpeed, probe.PainThreshold,
			probe.bShadow, probe.Alpha);
	}
}
)");
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"StateActionsWatch\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 60; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -nomonsters +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		// A place outside the five arguments changes nothing; the gravity was held to 10, then
		// lowered to an eighth; the probe wears no armour, so it stays where the flag sent it.
		EXPECT_NE(r.Output.find("actions 80 1 2 3 0 77 grav 0.125 0 rip 3 1 5 clip 0 solid 1 flagged\n"),
		          std::string::npos)
		    << r.Output;
		EXPECT_NE(
		    r.Output.find("actions float 1 invulnerable 1 reflective 0 speed 7 pain 9 shadow 1 0.406\n"),
		    std::string::npos)
		    << r.Output;
	}
} // namespace
