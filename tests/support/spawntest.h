// Helpers of the spawning tests: the base archive with a fixture mod compiled as the start-up
// does, the engine's editor numbers, five skills, the game-rule CVars by name, a game session
// whose network and player slots the test sets, and the services of the play simulation.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "simulation/records/actorlinkservice.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actortic.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/records/actortickservice.h"
#include "framework/console/cvars.h"
#include "simulation/actors/damageadjusters.h"
#include "simulation/records/damageadjusterservice.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/records/gameglobals.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/actors/mapthings.h"
#include "simulation/records/mapthingservice.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "gamebaseclassesreset.h"
#include "objtest_env.h"
#include "testscope.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/gamedata/thingnumbers.h"
#include "framework/utility/sourcelocation.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "simulation/actors/worldlinks.h"
#include "declaredcvars.h"

namespace spawntest
{
	// The fixture classes the spawning tests spawn beside the base archive's.
	inline const char *const DefaultFixtureSource =
	    "version \"4.13\"\n"
	    "class SpawnMonster : Actor\n"
	    "{\n"
	    "\tDefault { Health 100; Radius 20; Height 56; +ISMONSTER +COUNTKILL }\n"
	    "\tStates { Spawn: UNKN A 4; Loop; }\n"
	    "}\n"
	    "class SpawnFloater : Actor\n"
	    "{\n"
	    "\tDefault { Height 56; +SPAWNFLOAT }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    "class SpawnWeightless : Actor\n"
	    "{\n"
	    "\tDefault { Gravity 0; }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    "class SpawnWatcher : Actor\n"
	    "{\n"
	    "\tint deactivated;\n"
	    "\tint begun;\n"
	    "\toverride void Deactivate(Actor activator) { deactivated++; }\n"
	    "\toverride void BeginPlay() { begun++; Super.BeginPlay(); }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    "class SpawnDies : Actor\n"
	    "{\n"
	    "\tStates { Spawn: UNKN A -1; Stop; DieFromSpawn: UNKN B 5; Stop; }\n"
	    "}\n"

	    "class SpawnVetoed : Actor\n"
	    "{\n"
	    "\toverride bool ShouldSpawn() { return false; }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    // Light things, in the fixture's sprite.
	    "class SpawnLight : DynamicLight { States { Spawn: UNKN A -1; Stop; } }\n"
	    "class SpawnBakedLight : BakedLight { States { Spawn: UNKN A -1; Stop; } }\n"
	    // A class whose spawn sprite has no pictures.
	    "class SpawnFrameless : Actor { States { Spawn: FRML A -1; Stop; } }\n"
	    "class SpawnItem : Inventory\n"
	    "{\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    "class SpawnTint : Inventory\n"
	    "{\n"
	    "\tdouble tint;\n"
	    "\tint seen;\n"
	    "\toverride void AlterWeaponSprite(WeaponDrawStyle vis, out int changed) { seen = changed; "
	    "changed++; "
	    "vis.Alpha = tint; vis.Invert = true; vis.RenderStyle = 3; }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    // A body that counts its powerups' time its own way, as a mod's player class may.
	    "class SpawnOwnCountPawn : DoomPlayer\n"
	    "{\n"
	    "\toverride int, int GetEffectTicsForItem(class<Inventory> item) { return 9 * 35, 19 * 35; }\n"
	    "}\n"
	    "class SpawnArmor : Inventory\n"
	    "{\n"
	    "\toverride void AbsorbDamage(int damage, Name damageType, out int newdamage, Actor "
	    "inflictor, Actor source, int flags) { newdamage = damage / 2; }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    // The damage, death and friendship tests' classes.
	    "class KinBase : Actor { Default { +ISMONSTER } }\n"
	    "class KinChild : KinBase { Default { +ISMONSTER } }\n"
	    "class KinGrandChild : KinChild { Default { +ISMONSTER } }\n"
	    "class PlainParent : Actor {}\n"
	    "class MonsterOfPlain : PlainParent { Default { +ISMONSTER } }\n"
	    "class HurtTarget : Actor\n"
	    "{\n"
	    "\tDefault { Health 100; Radius 20; Height 56; Mass 100; PainChance 128; PainChance \"Fire\", 255; "
	    "+SOLID +SHOOTABLE +ISMONSTER +COUNTKILL }\n"
	    "\tStates\n"
	    "\t{\n"
	    "\tSpawn: UNKN A 10; Loop;\n"
	    "\tSee: UNKN A 4; Loop;\n"
	    "\tPain: UNKN A 3; Goto See;\n"
	    "\tDeath: UNKN A 8; UNKN A -1; Stop;\n"
	    "\tDeath.Extreme: UNKN A 7; UNKN A -1; Stop;\n"
	    "\tDeath.Fire: UNKN A 9; UNKN A -1; Stop;\n"
	    "\t}\n"
	    "}\n"
	    "class HurtPlain : Actor\n"
	    "{\n"
	    "\tDefault { Health 100; Radius 20; Height 56; +SOLID +SHOOTABLE +ISMONSTER }\n"
	    "\tStates { Spawn: UNKN A 10; Loop; Death: UNKN A 8; UNKN A -1; Stop; }\n"
	    "}\n"
	    "class HurtHardPusher : HurtTarget { Default { ProjectileKickBack 300; } }\n"
	    "class HurtShallowGib : HurtTarget { Default { GibHealth 20; } }\n"
	    "class HurtDeepGib : HurtTarget { Default { GibHealth -300; } }\n"
	    "class HurtFreezer : HurtPlain\n"
	    "{\n"
	    "\tStates { GenericFreezeDeath: UNKN A 5; UNKN A -1; Stop; }\n"
	    "}\n"
	    "class HurtArmor : BasicArmor {}\n"
	    "class Chaser : Actor\n"
	    "{\n"
	    "\tDefault { Health 100; Radius 20; Height 56; Speed 8; MeleeRange 44; +SOLID +SHOOTABLE +ISMONSTER "
	    "+COUNTKILL }\n"
	    "\tStates\n"
	    "\t{\n"
	    "\tSpawn: UNKN A 10 A_Look; Loop;\n"
	    "\tSee: UNKN A 3 A_Chase; Loop;\n"
	    "\tMelee: UNKN A 8 A_FaceTarget; Goto See;\n"
	    "\t}\n"
	    "}\n"
	    "class Biter : Chaser\n"
	    "{\n"
	    "\tDefault { HitObituary \"%o was bitten by a biter.\"; Obituary \"%o annoyed a biter.\"; }\n"
	    "\tvoid A_Bite() { if (target) target.DamageMobj(self, self, 30, 'Melee'); }\n"
	    "\tStates { Melee: UNKN A 8 A_FaceTarget; UNKN A 4 A_Bite; Goto See; }\n"
	    "}\n"
	    // The attack tests' puffs, targets and shooter.
	    "class AttackPuff : Actor\n"
	    "{\n"
	    "\tDefault { +NOBLOCKMAP +NOGRAVITY }\n"
	    "\tStates { Spawn: UNKN A 4; Stop; Crash: UNKN A 3; Stop; Melee: UNKN A 2; Stop; }\n"
	    "}\n"
	    "class AttackPuffOnActors : AttackPuff { Default { +PUFFONACTORS } }\n"
	    "class AttackAlwaysPuff : AttackPuff { Default { +ALWAYSPUFF } }\n"
	    "class AttackPoisonPuff : AttackPuff { Default { PoisonDamage 5, 10, 1; } }\n"
	    "class AttackTarget : Actor\n"
	    "{\n"
	    "\tDefault { Health 1000000; Radius 16; Height 40; Mass 100; +SOLID +SHOOTABLE +ISMONSTER +NOGRAVITY "
	    "}\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    "class AttackRailStopper : AttackTarget { Default { +STOPRAILS } }\n"
	    "class AttackHealingMissile : Actor { Default { +MISSILE +NOBLOCKMAP DamageFunction -5; } }\n"
	    "class AttackMissile : Actor { Default { +MISSILE +NOBLOCKMAP Damage 3; } }\n"
	    "class AttackShooter : Actor\n"
	    "{\n"
	    "\tint dealt;\n"
	    "\tActor victim;\n"
	    "\tActor puff;\n"
	    "\tdouble aimed;\n"
	    "\tDefault { Health 100; Radius 16; Height 56; Mass 100; +SOLID +SHOOTABLE +NOGRAVITY }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "\tvoid Fire(double ang, double pit, int damage, Class<Actor> pufftype)\n"
	    "\t{\n"
	    "\t\tFTranslatedLineTarget t;\n"
	    "\t\t[puff, dealt] = LineAttack(ang, 2048, pit, damage, 'Hitscan', pufftype, 0, t);\n"
	    "\t\tvictim = t.linetarget;\n"
	    "\t}\n"
	    "\tint traced;\n"
	    "\tvoid Rail(int limit, int flags)\n"
	    "\t{\n"
	    "\t\tFRailParams p;\n"
	    "\t\tp.damage = 10;\n"
	    "\t\tp.distance = 2048;\n"
	    "\t\tp.flags = flags;\n"
	    "\t\tp.limit = limit;\n"
	    "\t\tp.sparsity = 1;\n"
	    "\t\tp.drift = 1;\n"
	    "\t\tRailAttack(p);\n"
	    "\t}\n"
	    "\tint Blast(int damage, double dist) { return RadiusAttack(null, damage, dist, 'none', 0); }\n"
	    "\tbool TraceAt(double ang)\n"
	    "\t{\n"
	    "\t\tFLineTraceData d;\n"
	    "\t\tbool hit = LineTrace(ang, 1024, 0, 0, 32, 0, 0, d);\n"
	    "\t\ttraced = d.HitType;\n"
	    "\t\tvictim = d.HitActor;\n"
	    "\t\treturn hit;\n"
	    "\t}\n"
	    "\tvoid Aim(double ang)\n"
	    "\t{\n"
	    "\t\tFTranslatedLineTarget t;\n"
	    "\t\taimed = AimLineAttack(ang, 2048, t);\n"
	    "\t\tvictim = t.linetarget;\n"
	    "\t}\n"
	    "}\n"
	    // The use, raise, boss-death and morph tests' classes.
	    "class UseStopper : Actor\n"
	    "{\n"
	    "\tint uses;\n"
	    "\tDefault { Radius 16; Height 56; +SOLID }\n"
	    "\toverride bool Used(Actor user) { uses++; return true; }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    // Stands in for the game's baron (its rule goes by the class it replaces) with a death that
	    // reaches A_BossDeath in one tic.
	    "class FixtureBaron : Actor replaces BaronOfHell\n"
	    "{\n"
	    "\tDefault { Health 10; Radius 24; Height 64; +SOLID +SHOOTABLE +ISMONSTER +COUNTKILL }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; Death: UNKN A 1 A_BossDeath; UNKN A -1; Stop; }\n"
	    "}\n"
	    "class RaisedCorpse : Actor\n"
	    "{\n"
	    "\tDefault { Health 40; Radius 20; Height 56; +SOLID +SHOOTABLE +ISMONSTER +COUNTKILL }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; Death: UNKN A -1; Stop; Raise: UNKN A 5; Goto Spawn; }\n"
	    "}\n"
	    "class Unraisable : RaisedCorpse\n"
	    "{\n"
	    "\toverride bool CanResurrect(Actor other, bool passive) { return !passive; }\n"
	    "}\n"
	    "class Raiser : Actor\n"
	    "{\n"
	    "\tDefault { Health 100; Radius 20; Height 56; Speed 15; +SOLID +SHOOTABLE +ISMONSTER }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; See: UNKN A 2 A_VileChase; Loop; Heal: UNKN A 10; Goto See; }\n"
	    "}\n"
	    "class Fidgeter : Actor\n"
	    "{\n"
	    "\tDefault { Health 100; Radius 20; Height 56; +SOLID +SHOOTABLE +ISMONSTER }\n"
	    "\tStates { Spawn: UNKN A 10 A_Look2; See: UNKN A 4; Loop; }\n"
	    "}\n"
	    "class SeeLess : Actor\n"
	    "{\n"
	    "\tDefault { Health 100; Radius 20; Height 56; +SOLID +SHOOTABLE +ISMONSTER }\n"
	    "\tStates { Spawn: UNKN A 10; Loop; }\n"
	    "}\n"
	    "class Splitter : HurtPlain\n"
	    "{\n"
	    "\tvoid A_Split() { Spawn(\"HurtPlain\", pos); }\n"
	    "\tStates { Death: UNKN A 1 A_Split; UNKN A -1; Stop; }\n"
	    "}\n"
	    "class Vanisher : HurtPlain\n"
	    "{\n"
	    "\tvoid A_Vanish() { Destroy(); }\n"
	    "\tStates { Death: UNKN A 1 A_Vanish; Stop; }\n"
	    "}\n"
	    "class TouchCounter : Actor\n"
	    "{\n"
	    "\tint touches;\n"
	    "\tDefault { Radius 16; Height 16; +SPECIAL }\n"
	    "\toverride void Touch(Actor toucher) { touches++; }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    "class MorphPawn : PlayerPawn {}\n"
	    // A pawn whose script says its own pain colour, whatever its damage fade.
	    "class BluePainPawn : PlayerPawn\n"
	    "{\n"
	    "\tDefault { Player.DamageScreenColor \"Red\"; }\n"
	    "\toverride Color GetPainFlash() { return Color(255, 0, 0, 255); }\n"
	    "}\n"
	    "class PainPawn : PlayerPawn\n"
	    "{\n"
	    "\tStates { Spawn: UNKN A -1; Stop; Pain: UNKN A 4; Goto Spawn; }\n"
	    "}\n"
	    "class MorphForm : Actor { Default { Health 30; Radius 16; Height 32; +SHOOTABLE +ISMONSTER } "
	    "States { Spawn: UNKN A -1; Stop; } }\n"
	    // Death states by damage type, for the damage adjusters.
	    "class DiesOnlyOfFire : Actor\n"
	    "{\n"
	    "\tDefault { +ISMONSTER }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; Death.Fire: UNKN A 5; Stop; }\n"
	    "}\n"
	    "class FreezesOnItsOwn : Actor\n"
	    "{\n"
	    "\tDefault { +ISMONSTER +NOICEDEATH }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; Death.Ice: UNKN A 5; Stop; }\n"
	    "}\n"
	    "class FreezesGenerically : Actor\n"
	    "{\n"
	    "\tDefault { +ISMONSTER }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; Death.Fire: UNKN A 5; Stop; GenericFreezeDeath: UNKN A 5; Stop; "
	    "}\n"
	    "}\n"
	    // The conversation tests' speaker, its coins, a gun and a key to sell.
	    "class TalkSpeaker : Actor\n"
	    "{\n"
	    "\tint yeses, nos;\n"
	    "\tDefault { Health 100; Radius 20; Height 56; +SOLID +SHOOTABLE }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; Greetings: UNKN A -1; Stop; Yes: UNKN A -1 { yeses++; } Stop; "
	    "No: UNKN A -1 { nos++; } Stop; }\n"
	    "}\n"
	    "class TalkCoin : Inventory { Default { Inventory.MaxAmount 1000; } States { Spawn: UNKN A -1; Stop; "
	    "} }\n"
	    "class TalkPass : Key { States { Spawn: UNKN A -1; Stop; } }\n"
	    // Fills a corner under the status bar and another over it, each in a colour of its own.
	    "class BarLayerProbe : EventHandler\n"
	    "{\n"
	    "\toverride void RenderUnderlay(RenderEvent e) { Screen.Clear(0, 0, 4, 4, Color(255, 1, 2, 3)); }\n"
	    "\toverride void RenderOverlay(RenderEvent e) { Screen.Clear(0, 0, 4, 4, Color(255, 4, 5, 6)); }\n"
	    "}\n"
	    // The item and pawn hooks' tests: items that refuse, stop, or speed up a pickup, and a
	    // pawn that counts its movement hooks.
	    "class HookPlainItem : Inventory { Default { Inventory.MaxAmount 5; } States { Spawn: UNKN A -1; "
	    "Stop; } }\n"
	    "class HookFlash : Actor { Default { +NOBLOCKMAP +NOGRAVITY } States { Spawn: UNKN A 6; Stop; } }\n"
	    "class HookFlashingItem : HookPlainItem { Default { Inventory.PickupFlash \"HookFlash\"; } }\n"
	    "class HookRefusedFlashingItem : HookFlashingItem { override bool CanPickup(Actor toucher) { return "
	    "false; } }\n"
	    "class HookRefusedItem : HookPlainItem { override bool CanPickup(Actor toucher) { return false; } }\n"
	    "class HookStopper : HookPlainItem\n"
	    "{\n"
	    "\toverride bool HandlePickup(Inventory item) { return item is \"HookPlainItem\" || "
	    "Super.HandlePickup(item); }\n"
	    "}\n"
	    "class HookSpeedItem : Inventory\n"
	    "{\n"
	    "\toverride double GetSpeedFactor() { return 2; }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    "class HookWatcher : Inventory\n"
	    "{\n"
	    "\tint received;\n"
	    "\toverride void HasReceived(Inventory item) { received++; }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    "class HookPower : Powerup\n"
	    "{\n"
	    "\tint inits;\n"
	    "\toverride void InitEffect() { inits++; }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    "class HookPawn : PlayerPawn\n"
	    "{\n"
	    "\tint tweaks;\n"
	    "\tint crouchchecks;\n"
	    "\tint bodyreceived;\n"
	    "\tdouble lastforward;\n"
	    "\toverride void HasReceived(Inventory item) { bodyreceived++; }\n"
	    "\toverride double, double TweakSpeeds(double forwardmove, double sidemove)\n"
	    "\t{\n"
	    "\t\ttweaks++;\n"
	    "\t\tlastforward = forwardmove;\n"
	    "\t\tdouble f, s;\n"
	    "\t\t[f, s] = Super.TweakSpeeds(forwardmove, sidemove);\n"
	    "\t\treturn f, s;\n"
	    "\t}\n"
	    "\toverride void CheckCrouch(bool totallyfrozen) { crouchchecks++; }\n"
	    "}\n"
	    "class GiftCountPawn : PlayerPawn\n"
	    "{\n"
	    "\tint gifts, total;\n"
	    "\toverride void CheatGive(String name, int amount) { gifts++; total += amount; }\n"
	    "}\n"
	    // Strife's Sigil as its piece cheat meets it: each call adds a piece and answers the count.
	    "class Sigil : Inventory\n"
	    "{\n"
	    "\tint pieces;\n"
	    "\tstatic int GiveSigilPiece(Actor receiver)\n"
	    "\t{\n"
	    "\t\tif (receiver.FindInventory('Sigil') == null) receiver.GiveInventory('Sigil', 1);\n"
	    "\t\tlet s = Sigil(receiver.FindInventory('Sigil'));\n"
	    "\t\tif (s == null) return 0;\n"
	    "\t\treturn ++s.pieces;\n"
	    "\t}\n"
	    "\tStates { Spawn: UNKN A -1; Stop; }\n"
	    "}\n"
	    // A pawn that walks at a quarter of its class's speed ahead and not at all sideways.
	    "class HookSlowPawn : HookPawn\n"
	    "{\n"
	    "\toverride double, double TweakSpeeds(double forwardmove, double sidemove)\n"
	    "\t{\n"
	    "\t\tdouble f, s;\n"
	    "\t\t[f, s] = Super.TweakSpeeds(forwardmove, sidemove);\n"
	    "\t\treturn f / 4, 0;\n"
	    "\t}\n"
	    "}\n";
	// The classes the next EnsureGame compiles (a suite's own, through actiontest::UseFixture).
	inline const char *FixtureSource = DefaultFixtureSource;

	// A spawner that only keeps the map things level set-up hands over, so that one load serves
	// many spawns (or none).
	class FCapturingSpawner : public FMapThingService
	{
	public:
		void SpawnThings(FLevelLocals *, TDynArray<MapThing> &things, int) override { Things = things; }
		TDynArray<MapThing> Things;
	};

	// A game session whose network game and players the test chooses.
	class FTestSession : public FNullGameSessionService
	{
	public:
		bool NetGame() override { return Net; }
		bool PlayerInGame(int player) override { return player < Players; }
		bool Net = false;
		int Players = 1;
	};
	inline FTestSession Session;

	// The game rules are the game library's CVars; the tests make the ones it does not link
	// (ReleaseGame deletes them again).
	inline void SetIntCVar(const char *name, int value)
	{
		if (FindConsoleVariable(name) == nullptr) C_CreateCVar(name, CVAR_Int, 0);
		C_SetCVarFromString(name, std::to_string(value).c_str());
	}

	// 1-based skill, deathmatch on or off, a network (so a multiplayer) game or not.
	inline void SetGame(int skill, bool deathmatch, bool net)
	{
		SetIntCVar("skill", skill - 1);
		SetIntCVar("deathmatch", deathmatch ? 1 : 0);
		Session.Net = net;
		multiplayer = net;
	}

	// The engine's editor numbers as the base archive's map definitions register them.
	inline void RegisterEditorNumbers()
	{
		EditorNumberTable.Clear();
		auto special = [](int number, int code)
		{
			MapThingTypeEntry entry;
			entry.Special = int16_t(code);
			EditorNumberTable[number] = entry;
		};
		for (int p = 0; p < 4; p++)
		{
			special(1 + p, 1 + p);
			special(4001 + p, 5 + p);
		}
		special(11, 9);
		MapThingTypeEntry unknown;
		unknown.Type = PClassInfo::FindClass("Unknown");
		EditorNumberTable[0] = unknown;
	}

	// The base archive and the fixture classes, compiled once; the services, skills and numbers
	// are set up again for every caller.
	// The sound names the fixture's compile met, in the order it met them: the compile turns each
	// into the next id, so that a test can bring up a sound engine knowing them by the same ids.
	inline std::vector<std::string> &CompiledSoundNames()
	{
		static std::vector<std::string> names;
		return names;
	}

	// The sound service while the fixture compiles, unless a test brought its own: every name it is
	// asked for gets an id.
	class FNamingSounds : public FNullSoundService
	{
	public:
		FNamingSounds() : Installed(SoundService.IsNull())
		{
			if (Installed) SoundService.Install(this);
		}
		~FNamingSounds() override
		{
			if (Installed) SoundService.Install(nullptr);
		}
		int FindSound(const char *name) override
		{
			if (name == nullptr || *name == 0) return 0;
			std::string key(name);
			for (char &c : key)
				c = char(tolower(static_cast<unsigned char>(c)));
			std::vector<std::string> &names = CompiledSoundNames();
			for (size_t i = 0; i < names.size(); i++)
				if (names[i] == key) return int(i) + 1;
			names.push_back(key);
			return int(names.size());
		}
		const char *SoundName(int id) override
		{
			const std::vector<std::string> &names = CompiledSoundNames();
			return id >= 1 && size_t(id) <= names.size() ? names[size_t(id) - 1].c_str() : nullptr;
		}

	private:
		bool Installed;
	};

	inline void EnsureGame()
	{
		// Compiled again when another helper's compile has taken the registry since, or a suite
		// of the program asks for other classes (UseFixture).
		static int compile = 0;
		static const char *compiledSource = nullptr;
		// A suite's classes are asked for by each of its set-ups, for the one call that follows.
		const char *wanted = FixtureSource;
		FixtureSource = DefaultFixtureSource;
		if (!BaseArchiveCompileStands(compile) || compiledSource != wanted)
		{
			compile = BeginBaseArchiveCompile();
			compiledSource = wanted;
			testsupport::ForgetGameBaseClassesAtStop();
			const std::filesystem::path mod = std::filesystem::temp_directory_path() /
			                                  ("tarvex_spawntest_" + std::to_string(long(getpid())));
			std::filesystem::create_directories(mod);
			std::ofstream(mod / "KSCRIPT") << wanted;
			KScript_InstallCompilerService();
			TDynArray<FString> files;
			files.Push(FString(
			    (std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
			files.Push(FString(mod.string().c_str()));
			ASSERT_TRUE(fileSystem.Initialize(files));
			ObjTest::EnsureObjectModel();
			InitNativeTables();
			// The map records' script sizes, as start-up declares them before the compile: without
			// them a script indexing level.Sectors steps one byte per sector.
			InitGameNativeStructs();
			World_InstallService();
			ActorDefinitions_InstallService();
			ObjTest::FCapture capture;
			ScriptErrorCount = 0;
			FNamingSounds naming;
			ASSERT_EQ(ParseScripts(), 2) << capture.Take();
			// A script error is printed and counted, not raised: the fixture must have none.
			ASSERT_EQ(ScriptErrorCount, 0) << capture.Take();
			// As the actor load does: the "b" + flag fields exist before any body is built, or a
			// body writing one fails to build and the fixture ran without it.
			DeclareFlagFields();
			FunctionBuildList.Build();
			ASSERT_EQ(ScriptErrorCount, 0) << capture.Take();
			std::filesystem::remove_all(mod);
			FindGameBaseClasses();
			testsupport::RegisterDeclaredCVarsOnce();
			// The sprite frames are the texture system's; the fixtures' sprite has one.
			const int unkn = FindOrAddSprite("UNKN", false);
			ASSERT_GE(unkn, 0);
			SpriteDefTable[unkn].numframes = 1;
		}
		GameSessionService.Install(&Session);
		Actors_InstallLinkService();
		Actors_InstallTickService();
		Actors_InstallMapThingService();
		Actors_InstallDamageAdjusterService();
		SkillInfos.Clear();
		for (int i = 0; i < 5; i++)
		{
			SkillInfo skill;
			skill.SpawnFilter = 1 << i;
			SkillInfos.Push(skill);
		}
		SetGame(3, false, false);
		RegisterEditorNumbers();
	}

	// Puts the services back as they were before EnsureGame.
	inline void ReleaseGame()
	{
		GameSessionService.Install(nullptr);
		ActorLinkService.Install(nullptr);
		ActorTickService.Install(nullptr);
		MapThingService.Install(nullptr);
		DamageAdjusterService.Install(nullptr);
		C_DeleteCVars(CVF_Created);
	}
} // namespace spawntest
