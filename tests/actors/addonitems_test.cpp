// The tarvex program with small add-ons of the kinds released weapon and item mods are: their
// overrides of the item, weapon, powerup and pawn virtuals, the action functions they call from
// weapons, monsters and projectiles, the player record's typed body and weapon slots, the
// pawn flags and the scripted marine all load under -norun with no error and no warning; and on
// MAP01 the action functions change what they say they change.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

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
	States { Ready: TNT1 A 1 A_WeaponReady; Loop; Select: TNT1 A 1 A_Raise; Loop; Deselect: TNT1 A 1 A_Lower; Loop; Fire: TNT1 A 1; Goto Ready; }
}
class CasePawn : PlayerPawn
{
	override void TweakSpeeds(double forwardmove, double sidemove) {}
	override void CheckCrouch(bool totallyfrozen) {}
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
} // namespace
