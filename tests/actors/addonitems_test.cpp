// The tarvex program with small add-ons of the kinds released weapon and item mods are: their
// overrides of the item, weapon, powerup and pawn virtuals, the action functions they call from
// weapons, monsters and projectiles, the player record's typed body and weapon slots, the
// pawn flags and the scripted marine all load under -norun with no error and no warning; and on
// MAP01 the action functions change what they say they change.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acsasm.h"
#include "modrun.h"

namespace
{

	const FModCase AddonCases[] = {
	    {"overrides of the item, weapon, powerup and pawn virtuals", {{"kscript.txt", R"(version "4.13"
class CaseItem : Inventory
{
	override void AttachToOwner(Actor other) { Super.AttachToOwner(other); }
	override void DetachFromOwner() { Super.DetachFromOwner(); }
	override bool HandlePickup(Inventory item) { return Super.HandlePickup(item); }
	override void PlayPickupSound(Actor toucher) { Super.PlayPickupSound(toucher); }
	override bool CanPickup(Actor toucher) { return Super.CanPickup(toucher); }
	override double GetSpeedFactor() { return 1.5; }
	override void HasReceived(Inventory item) {}
}
class CaseGun : Weapon
{
	override State GetAtkState(bool hold) { return Super.GetAtkState(hold); }
	override State GetAltAtkState(bool hold) { return Super.GetAltAtkState(hold); }
	override bool DepleteAmmo(bool altFire, bool checkEnough, int ammouse, bool forceammouse) { return Super.DepleteAmmo(altFire, checkEnough, ammouse, forceammouse); }
	int Left() { return Ammo1 ? Ammo1.Amount : -1; }
	bool Use2() { return Ammo2 != null && DepleteAmmo(true, true, 1); }
	States { Ready: TNT1 A 1 A_WeaponReady; Loop; Select: TNT1 A 1 A_Raise; Loop; Deselect: TNT1 A 1 A_Lower; Loop; Fire: TNT1 A 1; Goto Ready; }
}
class CasePawn : PlayerPawn
{
	override double, double TweakSpeeds(double forwardmove, double sidemove) { return forwardmove, sidemove; }
	override void CheckCrouch(bool totallyfrozen) {}
	override void HasReceived(Inventory item) { Super.HasReceived(item); }
}
class CasePower : Powerup { override void InitEffect() { Super.InitEffect(); } }
)"}}},
	    {"a DECORATE weapon jumping on its ammunition, by label and by offset",
	     {{"decorate.txt", R"(ACTOR CaseRifle : Weapon
{
	Weapon.AmmoType "Clip"
	Weapon.AmmoUse 1
	States
	{
	Ready: TNT1 A 1 A_WeaponReady Loop
	Select: TNT1 A 1 A_Raise Loop
	Deselect: TNT1 A 1 A_Lower Loop
	Fire:
		TNT1 A 0 A_JumpIfNoAmmo("Empty")
		TNT1 A 0 A_JumpIfNoAmmo(2)
		TNT1 A 3 A_ClearRefire
		Goto Ready
	Empty:
		TNT1 A 1
		Goto Ready
	}
}
)"}}},
	    {"a flash ending in the weapon's LightDone, and a projectile calling the muzzle lights",
	     {{"kscript.txt", R"(version "4.12"
class CasePistol : Weapon
{
	States
	{
	Ready: TNT1 A 1 A_WeaponReady; Loop;
	Select: TNT1 A 1 A_Raise; Loop;
	Deselect: TNT1 A 1 A_Lower; Loop;
	Fire: TNT1 A 4 A_GunFlash; Goto Ready;
	Flash: TNT1 A 2 A_Light(2); TNT1 A 1 A_Light(-3); Goto LightDone;
	}
}
class CaseBall : PlasmaBall { States { Spawn: TNT1 A 1 A_Light1; TNT1 A 1 A_Light2; TNT1 A 1 A_Light0; Loop; } }
)"}}},
	    {"a DECORATE weapon refiring from a label of its own and firing an old-style missile",
	     {{"decorate.txt", R"(ACTOR CaseAxe : Weapon
{
	States
	{
	Ready: TNT1 A 1 A_WeaponReady Loop
	Select: TNT1 A 1 A_Raise(12) Loop
	Deselect: TNT1 A 1 A_Lower(12) Loop
	Fire:
		TNT1 A 0 A_FireCustomMissile("Rocket", 0, 0, 0, 0)
		TNT1 A 4 A_GunFlash("SecondFlash")
	Swing:
		TNT1 A 4 A_ReFire("Swing")
		Goto Ready
	SecondFlash:
		TNT1 A 1 A_SetCrosshair(3)
		Stop
	}
}
ACTOR CaseHeadless : DoomPlayer
{
	States
	{
	Death:
		PLAY H 0 A_PlayerSkinCheck("AltDeath")
		PLAY H 10 A_SkullPop
		PLAY I -1
		Stop
	AltDeath:
		PLAY H 10 A_SkullPop("BloodySkull")
		PLAY I -1
		Stop
	}
}
)"}}},
	    {"a pain elemental spitting and dying into a class of its own",
	     {{"decorate.txt", R"(ACTOR CaseSoul : LostSoul {}
ACTOR CasePain : PainElemental
{
	States
	{
	Missile:
		PAIN F 0 Bright A_PainAttack("CaseSoul")
		Goto See
	Death:
		PAIN I 8 A_PainDie("CaseSoul")
		PAIN J 8 A_PainDie
		Stop
	}
}
)"}}},
	    {"the player record's body read as a PlayerPawn and its weapon slots searched",
	     {{"kscript.txt", R"(version "4.5"
class CaseGauge : Inventory
{
	bool Low() { return Owner.GetCameraHeight() <= Owner.player.mo.ViewHeight / 2; }
	static int SlotOf(PlayerInfo player, Class<Weapon> type)
	{
		bool located; int slot; int priority;
		[located, slot, priority] = player.weapons.LocateWeapon(type);
		return located ? slot : -1;
	}
}
)"}}},
	    {"a pawn flag and the monster actions on damage type, floor clip, velocity, warps and barrels",
	     {{"decorate.txt", R"(ACTOR CaseMorphPawn : PlayerPawn
{
	+PLAYERPAWN.CROUCHABLEMORPH
}
ACTOR CaseQueen
{
	States
	{
	Spawn:
		TNT1 A 1 A_SetDamageType("Fire")
		TNT1 A 1 A_SetFloorClip
		TNT1 A 1 A_ScaleVelocity(0.5)
		TNT1 A 1 A_ScaleVelocity(2, AAPTR_TARGET)
		TNT1 A 1 A_Warp(AAPTR_MASTER, 0, 0, 0, 0, WARPF_NOCHECKPOSITION)
		TNT1 A 1 A_BarrelDestroy
		Stop
	}
}
)"}}},
	    {"a monster chasing without attacks, with its own labels and flags, and a volley with its own sound",
	     {{"decorate.txt", R"(ACTOR CaseStalker : ShotgunGuy
{
	AttackSound "imp/attack"
	States
	{
	See:
		SPOS A 3 a_chase ("","")
		SPOS B 3 A_Chase("Melee", "Missile", CHASE_NOFACING)
		SPOS C 3 A_Chase
		Loop
	Missile:
		SPOS E 10 A_SPosAttackUseAtkSound
		Goto See
	Melee:
		SPOS E 10 A_BFGSpray("BFGExtra", 10, 5)
		Goto See
	}
}
)"}}},
	    {"named-script specials called from states and from code",
	     {{"kscript.txt", R"(version "4.13"
class CaseTimer : Actor
{
	States
	{
	Spawn:
		TNT1 A 35 ACS_NamedExecuteAlways("CaseScript", 0, 1);
		TNT1 A 1 { ACS_NamedExecute("CaseScript", 0); ACS_NamedTerminate("CaseScript", 0); }
		Stop;
	}
	void Suspend() { ACS_NamedSuspend("CaseScript", 0); }
}
)"},
	      {"decorate.txt", R"(ACTOR CaseTinker : CustomInventory
{
	States
	{
	Pickup:
		TNT1 A 0 ACS_NamedExecuteAlways("CaseScript")
		TNT1 A 0 ACS_NamedExecuteWithResult("CaseScript", 1, 2)
		TNT1 A 0 acs_namedlockedexecute("CaseScript", 0, 1, 2, 3)
		Stop
	}
}
)"}}},
	    {"a bullet testing the flags of the line it hit and activating both its sides",
	     {{"kscript.txt", R"(version "4.10"
class CaseBullet : Actor
{
	void Hit(Line l)
	{
		if (l.flags & (Line.ML_TWOSIDED | Line.ML_BLOCKPROJECTILE | Line.ML_BLOCKHITSCAN | Line.ML_BLOCKEVERYTHING))
		{
			l.Activate(target, Line.front, SPAC_Impact | SPAC_PCross);
			l.Activate(target, Line.back, SPAC_Impact);
		}
	}
}
)"}}},
	    {"monster and projectile actions with the arguments and flags released add-ons pass",
	     {{"decorate.txt", R"(actor CaseFatso : Fatso
{
	states
	{
	Missile:
		FATT G 1 A_FatAttack1("DoomImpBall")
		FATT G 1 A_FatAttack2("DoomImpBall")
		FATT G 1 A_FatAttack3("DoomImpBall")
		goto See
	}
}
actor CaseVile : Archvile
{
	states
	{
	Missile:
		VILE H 8 BRIGHT A_VileTarget("ArchvileFire")
		VILE O 8 BRIGHT A_VileAttack("vile/stop", 10, 40, 40, 0.5, "Fire", VAF_DMGTYPEAPPLYTODIRECT)
		VILE P 20 BRIGHT A_SpawnFly("SpawnFire")
		goto See
	}
}
actor CaseSaw : Chainsaw
{
	states
	{
	Fire:
		SAWG AB 4 A_Saw("weapons/sawfull", "weapons/sawhit", 5, "BulletPuff", SF_NORANDOM | SF_NOPULLIN, 80, 0)
		goto Ready
	}
}
actor CaseProbe
{
	states
	{
	Spawn:
		TNT1 A 1 A_CheckProximity("Spawn", "DoomPlayer", 256.0, 1, CPXF_ANCESTOR | CPXF_NOZ)
		TNT1 A 1 A_UnsetShootable
		TNT1 A 1 A_SetShootable
		TNT1 A 1 A_ChangeLinkFlags(1, FLAG_NO_CHANGE)
		TNT1 A 1 A_FaceMaster
		TNT1 A 1 A_FaceTracer(10)
		TNT1 A 1 A_SetMass(200)
		TNT1 A 1 A_Tracer2(10)
		loop
	}
}
)"}}},
	    {"the scripted marine replaced, and a plain melee blow",
	     {{"decorate.txt", R"(Actor CaseMarine : ScriptedMarine replaces ScriptedMarine {}
Actor CaseBiter
{
	MeleeDamage 4
	MeleeSound "imp/melee"
	States
	{
	Melee:
		TNT1 A 2 A_MeleeAttack
		Stop
	}
}
)"}}},
	};

	using AddonItemsBinary = FModRunTest;

	TEST_F(AddonItemsBinary, ItemWeaponAndPlayerAddonsLoadWithNoMessage)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		ExpectEachLoadsClean(AddonCases);
	}

	// Released item mods take the toucher of TryPickup by reference and may change it: such an
	// override is called through the virtual with the toucher's place, both for the items the
	// player starts with and for one given later.
	TEST_F(AddonItemsBinary, ATryPickupTakingItsToucherByReferenceIsCalledWithIt)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("kscript.txt", R"(version "4.13"
class CasePawn : DoomPlayer
{
	Default { Player.StartItem "CaseBonus"; }
}
class CaseBonus : HealthBonus
{
	override bool TryPickup(in out Actor toucher)
	{
		Console.Printf("bonus at %d for %s", level.maptime, toucher.GetClassName());
		return Super.TryPickup(toucher);
	}
}
class CaseGiver : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		players[consoleplayer].mo.GiveInventory("CaseBonus", 1);
	}
}
)");
		Write("mapinfo.txt", "GameInfo { AddEventHandlers = \"CaseGiver\" PlayerClasses = \"CasePawn\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 6; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("bonus at 0 for CasePawn"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("bonus at 2 for CasePawn"), std::string::npos) << r.Output;
	}

	// A carried CustomInventory item runs its Use states for its owner when used: a chain that ends
	// in "Stop" uses one up, one that ends in "Fail" (as released toggles do) keeps the item.
	TEST_F(AddonItemsBinary, UsingACarriedCustomInventoryRunsItsUseStates)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("decorate.txt", R"(actor CaseSpent : CustomInventory
{
	+INVENTORY.INVBAR
	Inventory.MaxAmount 5
	states
	{
	Spawn:
		TNT1 A -1
		stop
	Use:
		TNT1 A 0 A_Log("spent used")
		stop
	}
}
actor CaseToggle : CustomInventory
{
	+INVENTORY.INVBAR
	Inventory.MaxAmount 5
	states
	{
	Spawn:
		TNT1 A -1
		stop
	Use:
		TNT1 A 0
		TNT1 A 0 A_Log("toggle used")
		fail
	}
}
)");
		Write("kscript.txt", R"(version "4.13"
class CaseCounter : EventHandler
{
	override void WorldTick()
	{
		let mo = players[consoleplayer].mo;
		if (level.maptime == 2)
		{
			mo.GiveInventory("CaseSpent", 2);
			mo.GiveInventory("CaseToggle", 1);
		}
		if (level.maptime == 40) Console.Printf("left %d %d", mo.CountInv("CaseSpent"), mo.CountInv("CaseToggle"));
	}
}
)");
		Write("mapinfo.txt", "GameInfo { AddEventHandlers = \"CaseCounter\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 8; use CaseSpent; wait 3; use CaseToggle; wait 50; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("spent used"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("toggle used"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("left 1 1"), std::string::npos) << r.Output;
	}

	// A map-placed subclass of RandomSpawner (the usual way add-ons vary a map's items) is spawned
	// as itself and makes what its drop list names in its place.
	TEST_F(AddonItemsBinary, AMapPlacedRandomSpawnerMakesItsDropItem)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("kscript.txt", R"(version "4.6"
class CaseShellSpawner : RandomSpawner replaces Shell
{
	Default { DropItem "Clip"; }
}
class CaseCounter : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 3) return;
		let it = ThinkerIterator.Create("Actor");
		Actor mo;
		while (mo = Actor(it.Next()))
		{
			if (mo is "RandomSpawner" || mo.GetClassName() == 'Shell') Console.Printf("left %s", mo.GetClassName());
			else if (mo.GetClassName() == 'Clip') Console.Printf("clip at %d %d", mo.pos.x, mo.pos.y);
		}
	}
}
)");
		Write("mapinfo.txt", "GameInfo { AddEventHandlers = \"CaseCounter\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 6; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("has no frames"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("left "), std::string::npos) << r.Output;
		// Freedoom 2's MAP01 has three boxes of shells: a clip stands where each stood.
		for (const char *place : {"clip at 2016 -928", "clip at 1672 -664", "clip at 1240 -968"})
			EXPECT_NE(r.Output.find(place), std::string::npos) << place << "\n" << r.Output;
	}

	// On MAP01: the body hears of each item it takes; a weapon's Ammo1 is the carried ammunition,
	// also when that comes after the weapon, and DepleteAmmo takes from it; the alternative
	// attack's button fires through GetAltAtkState, and held down repeats from the hold state;
	// the mancubus's attack fires the class it is given; A_CheckProximity jumps only near a
	// player; A_UnsetShootable makes scenery of a monster and A_SetShootable undoes it.
	TEST_F(AddonItemsBinary, TheWeaponItemAndMonsterApiDoesWhatAddOnsAskOfIt)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("kscript.txt", R"(version "4.13"
class CasePawn : DoomPlayer
{
	override void HasReceived(Inventory item) { Console.Printf("received %s", item.GetClassName()); }
}
class CaseLauncher : RocketLauncher { Default { Weapon.AmmoGive 0; } }
class CaseAltGun : Pistol
{
	override State GetAltAtkState(bool hold) { Console.Printf("alt asked"); return Super.GetAltAtkState(hold); }
	States
	{
	AltFire: PISG A 4 { Console.Printf("alt fired"); } PISG A 0 A_ReFire; Goto Ready;
	AltHold: PISG A 4 { Console.Printf("alt held"); } PISG A 0 A_ReFire; Goto Ready;
	}
}
class CaseProx : Actor
{
	States { Spawn: TNT1 A 1 A_CheckProximity("Found", "PlayerPawn", 128, 1, CPXF_ANCESTOR | CPXF_NOZ); Loop; Found: TNT1 A -1 { Console.Printf("%s found a player", GetClassName()); } Stop; }
}
class CaseProxNear : CaseProx {}
class CaseProxFar : CaseProx {}
class CaseProbe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[consoleplayer].mo;
		int t = level.maptime;
		if (t == 1)
		{
			mo.GiveInventory("Shotgun", 1);
			mo.GiveInventory("CaseLauncher", 1);
			mo.GiveInventory("CaseAltGun", 1);
			mo.A_SelectWeapon("CaseAltGun");
			Actor.Spawn("CaseProxNear", mo.pos + (32, 0, 0));
			Actor.Spawn("CaseProxFar", mo.pos + (4000, 0, 0));
		}
		else if (t == 2)
		{
			let sg = Weapon(mo.FindInventory("Shotgun"));
			let rl = Weapon(mo.FindInventory("CaseLauncher"));
			Console.Printf("shotgun %s %d, launcher %d", sg.Ammo1.GetClassName(), sg.Ammo1.Amount, rl.Ammo1 != null);
			sg.DepleteAmmo(false);
			Console.Printf("shotgun left %d", sg.Ammo1.Amount);
			mo.GiveInventory("RocketAmmo", 2);
			Console.Printf("launcher %s %d", rl.Ammo1.GetClassName(), rl.Ammo1.Amount);
			let fat = Actor.Spawn("Fatso", mo.pos + (0, 0, 4000));
			fat.target = mo;
			fat.A_FatAttack1("DoomImpBall");
			int balls = 0, shots = 0;
			let it = ThinkerIterator.Create("Actor");
			Actor a;
			while (a = Actor(it.Next()))
			{
				if (a.GetClass() == "DoomImpBall") balls++;
				if (a.GetClass() == "FatShot") shots++;
			}
			Console.Printf("mancubus fired %d balls %d shots", balls, shots);
			fat.Destroy();
			let imp = Actor.Spawn("DoomImp", mo.pos + (0, 0, 4000));
			imp.A_UnsetShootable();
			Console.Printf("unset %d %d", imp.bShootable, imp.bNonShootable);
			imp.A_SetShootable();
			Console.Printf("set %d %d", imp.bShootable, imp.bNonShootable);
			imp.Destroy();
		}
	}
}
)");
		Write("mapinfo.txt", "GameInfo { AddEventHandlers = \"CaseProbe\" PlayerClasses = \"CasePawn\" }\n");
		// The weapon change takes the pistol down and the new one up before the button goes down.
		std::ofstream(Home / "run.cfg") << "wait 60; +altattack; wait 10; -altattack; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		for (const char *line : {"received Shotgun\n", "received CaseLauncher\n", "received RocketAmmo\n",
		                         "shotgun Shell 8, launcher 0\n", "shotgun left 7\n",
		                         "launcher RocketAmmo 2\n", "mancubus fired 2 balls 0 shots\n", "unset 0 1\n",
		                         "set 1 0\n", "CaseProxNear found a player\n"})
			EXPECT_EQ(testsupport::CountInOutput(r.Output, line), 1u) << line << r.Output;
		EXPECT_EQ(r.Output.find("CaseProxFar found"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("alt asked\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("alt fired\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("alt held\n"), std::string::npos) << r.Output;
	}

	// On MAP01, the rest of what released add-ons call: an item's CreateCopy decides what is
	// carried (this item changed, or another one in its place); the saw's drain heals the wielder
	// past the usual limit, or gives armour with SF_STEALARMOR, and its light flag flickers the
	// view; a named ACS script called from a script answers its result; a floor and a ceiling
	// mover start in a sector, once; SystemTime reads the clock and formats it, and aborts on a
	// bad conversion; the sprite and link calls take the arguments add-ons leave out or pass.
	TEST_F(AddonItemsBinary, TheCopyDrainScriptCallMoversAndClockDoWhatAddOnsAskOfThem)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("kscript.txt", R"(version "4.13"
class CaseKeepsake : Inventory
{
	Default { Inventory.MaxAmount 5; }
	override Inventory CreateCopy(Actor other)
	{
		let copy = Super.CreateCopy(other);
		copy.Amount = 3;
		return copy;
	}
}
class CaseToken : Inventory {}
class CaseSwap : Inventory
{
	override Inventory CreateCopy(Actor other) { return Inventory(Spawn("CaseToken", other.pos)); }
}
class CaseHealSaw : Chainsaw
{
	States { Fire: SAWG AB 4 A_Saw("weapons/sawfull", "weapons/sawhit", 2, "BulletPuff", SF_NORANDOM | SF_RANDOMLIGHTHIT, 0, 0, 0, 1.0, 300); SAWG B 0 A_ReFire; Goto Ready; }
}
class CaseArmourSaw : Chainsaw
{
	States { Fire: SAWG AB 4 A_Saw("weapons/sawfull", "weapons/sawhit", 2, "BulletPuff", SF_NORANDOM | SF_STEALARMOR, 0, 0, 0, 1.0); SAWG B 0 A_ReFire; Goto Ready; }
}
class CaseLog : Actor
{
	Default { Health 100000; Radius 16; Height 56; +SHOOTABLE +SOLID +NOBLOOD }
	States { Spawn: TNT1 A -1; Stop; }
}
class CaseProbe : EventHandler
{
	int lastHealth, lastArmour, light, gap;
	override void WorldTick()
	{
		let mo = players[consoleplayer].mo;
		int t = level.maptime;
		if (t == 1)
		{
			mo.GiveInventory("CaseKeepsake", 1);
			mo.GiveInventory("CaseSwap", 1);
			Console.Printf("keepsake %d, swap %d, token %d", mo.CountInv("CaseKeepsake"), mo.CountInv("CaseSwap"), mo.CountInv("CaseToken"));
			int swaps = 0;
			let it = ThinkerIterator.Create("CaseSwap");
			while (it.Next()) swaps++;
			Console.Printf("swaps left %d", swaps);
			mo.GiveInventory("CaseHealSaw", 1);
			mo.GiveInventory("CaseArmourSaw", 1);
			mo.A_SelectWeapon("CaseHealSaw");
			mo.A_SetHealth(96);
			lastHealth = 96;
			Actor.Spawn("CaseLog", mo.Vec3Angle(40, mo.angle));
			Console.Printf("script %d", mo.ACS_ScriptCall("CaseSum", 2.9, 40));
			Sector sec = level.Sectors[0];
			double base = sec.CenterFloor();
			gap = int(sec.CenterCeiling() - base);
			Console.Printf("floor %d %d", level.CreateFloor(sec, Floor.floorMoveToValue, null, 64, base - 8), level.CreateFloor(sec, Floor.floorMoveToValue, null, 64, base - 8));
			Console.Printf("ceiling %d", level.CreateCeiling(sec, Ceiling.ceilRaiseByValue, null, 64, 64, 8));
			Console.Printf("now %d", SystemTime.Now() > 1700000000);
			Console.Printf("formatted [%s]", SystemTime.Format("%%%n", 0));
			TextureID tex;
			bool mirror;
			Vector2 scale;
			[tex, mirror, scale] = mo.SpawnState.GetSpriteTexture(1);
			Console.Printf("sprite %d", tex.IsValid());
			LinkContext ctx;
			mo.UnlinkFromWorld(ctx);
			mo.LinkToWorld(ctx);
		}
		if (t == 20)
		{
			let sec = level.Sectors[0];
			Console.Printf("planes %d", int(sec.CenterCeiling() - sec.CenterFloor()) - gap);
		}
		if (t == 215)
		{
			Console.Printf("light %d", light);
			SystemTime.Format("%Q", 0);
		}
		if (mo.player.extralight > 0) light = 1;
		int armour = mo.CountInv("BasicArmor");
		if (mo.health != lastHealth || armour != lastArmour)
		{
			lastHealth = mo.health;
			lastArmour = armour;
			Console.Printf("health %d armour %d", lastHealth, lastArmour);
		}
	}
}
)");
		Write("mapinfo.txt", "GameInfo { AddEventHandlers = \"CaseProbe\" }\n");
		Write("LOADACS", "casesum\n");
		const std::vector<uint8_t> library = acsasm::Assemble(
		    "module chunked\nscript \"CaseSum\" closed args 2\n LoadLocal 0\n LoadLocal 1\n Add\n "
		    "SetResult\n EndScript\n");
		std::filesystem::create_directories(Home / "mod" / "acs");
		std::ofstream(Home / "mod" / "acs" / "casesum.o", std::ios::binary)
		    .write(reinterpret_cast<const char *>(library.data()), std::streamsize(library.size()));
		// Each saw comes up before its button goes down, and the log stands in front of it.
		std::ofstream(Home / "run.cfg") << "wait 60; +attack; wait 40; -attack; wait 10; use CaseArmourSaw; "
		                                   "wait 60; +attack; wait 40; -attack; wait 10; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -rngseed 7 +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		for (const char *line :
		     {"keepsake 3, swap 0, token 1\n", "swaps left 0\n", "script 42\n", "floor 1 0\n", "ceiling 1\n",
		      "planes 16\n", "now 1\n", "formatted [%\n]\n", "sprite 1\n", "light 1\n"})
			EXPECT_EQ(testsupport::CountInOutput(r.Output, line), 1u) << line << r.Output;
		// Two points a hit: the health goes past 100, then the armour rises with health kept.
		EXPECT_NE(r.Output.find("health 102 armour 0\n"), std::string::npos) << r.Output;
		const size_t armour = r.Output.find("armour 2\n");
		EXPECT_NE(armour, std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("'%Q' is not a valid format specifier of SystemTime.Format()"),
		          std::string::npos)
		    << r.Output;
	}

	// Older add-ons set their post-process shader's uniforms through Shader, naming the player
	// whose view it is: the console player's reach the shader, another player's change nothing.
	TEST_F(AddonItemsBinary, TheConsolePlayersShaderCallsReachThePostProcessShader)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("GLDEFS",
		      "HardwareShader PostProcess scene\n{\n\tName \"paint\"\n\tShader \"shaders/paint.fp\" 330\n"
		      "\tUniform float A\n\tUniform vec2 Pair\n\tUniform vec3 Trio\n\tUniform int N\n}\n");
		Write("shaders/paint.fp",
		      "void main()\n{\n\tFragColor = vec4(A * float(N), Pair.y, Trio.z, 1.0);\n}\n");
		Write("kscript.txt", R"(version "4.6"
class CaseShaders : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		PlayerInfo p = players[consoleplayer];
		Shader.SetEnabled(p, "paint", true);
		Shader.SetUniform1f(p, "paint", "A", 0.25);
		Shader.SetUniform2f(p, "paint", "Pair", (0.5, 0.75));
		Shader.SetUniform3f(p, "paint", "Trio", (0.125, 0.25, 0.375));
		Shader.SetUniform1i(p, "paint", "N", 2);
		PlayerInfo other = players[(consoleplayer + 1) % MAXPLAYERS];
		Shader.SetUniform1f(other, "paint", "A", 9);
		Shader.SetUniform1i(other, "paint", "N", 9);
	}
}
)");
		Write("mapinfo.txt", "GameInfo { AddEventHandlers = \"CaseShaders\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 2; listuniforms paint; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		for (const char *line :
		     {"  A : 0.250000 0.000000 0.000000\n", "  Pair : 0.500000 0.750000 0.000000\n",
		      "  Trio : 0.125000 0.250000 0.375000\n", "  N : 2.000000 0.000000 0.000000\n"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
	}

	// Add-ons mark spots with classes of no states of their own (a wave mod's spawn spots): such a
	// marker stays where the script put it instead of being removed at its first tic.
	TEST_F(AddonItemsBinary, AMarkerOfNoStatesStaysWhereTheScriptPutIt)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("kscript.txt", R"(version "4.6"
class CaseSpot : Actor { string SpawnType; }
class CaseSpots : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime == 1) Actor.Spawn("CaseSpot", players[consoleplayer].mo.pos);
		if (level.maptime != 10) return;
		int spots = 0;
		let it = ThinkerIterator.Create("CaseSpot");
		while (it.Next()) spots++;
		Console.Printf("spots %d", spots);
	}
}
)");
		Write("mapinfo.txt", "GameInfo { AddEventHandlers = \"CaseSpots\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 15; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(testsupport::CountInOutput(r.Output, "spots 1\n"), 1u) << r.Output;
		EXPECT_EQ(r.Output.find("left without a state"), std::string::npos) << r.Output;
	}
} // namespace
