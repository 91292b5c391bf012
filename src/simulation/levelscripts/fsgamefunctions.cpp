// The FraggleScript functions that act on the game: actors (spawning, moving, killing, flags,
// states), map things, players' weapons and keys, sectors (planes, light, the light fade), doors
// and lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/detmath.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/scriptutil.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/levelscripts/acsgame.h"
#include "simulation/levelscripts/fsbuiltins.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/player.h"
#include "simulation/records/tagdirectory.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/world/ceilings.h"
#include "simulation/world/doors.h"
#include "simulation/world/floors.h"
#include "simulation/world/lighteffects.h"
#include "simulation/world/linespecials.h"
#include "simulation/world/sectorqueries.h"
#include "simulation/world/teleporters.h"
#include "framework/music/musicplayer.h"

// Indexed by the object type number that scripts use. FS_ResolveMobjTypes fills it from
// MobjTypeNames; an entry stays null when the class is missing or is no actor, so readers must
// expect null. ResolveMobjType goes from number to class, FsObjType from class to number.
PClassInfo *FsMobjTypes[FS_NUMMOBJTYPES];

namespace
{
	// The position in this list is the type number written in scripts: 0 is DoomPlayer, 1
	// ZombieMan, 11 DoomImp. Inserting, removing or reordering a name would change the meaning of
	// each number after it.
	const char *const MobjTypeNames[FS_NUMMOBJTYPES] = {
	    "DoomPlayer",
	    "ZombieMan",
	    "ShotgunGuy",
	    "Archvile",
	    "ArchvileFire",
	    "Revenant",
	    "RevenantTracer",
	    "RevenantTracerSmoke",
	    "Fatso",
	    "FatShot",
	    "ChaingunGuy",
	    "DoomImp",
	    "Demon",
	    "Spectre",
	    "Cacodemon",
	    "BaronOfHell",
	    "BaronBall",
	    "HellKnight",
	    "LostSoul",
	    "SpiderMastermind",
	    "Arachnotron",
	    "Cyberdemon",
	    "PainElemental",
	    "WolfensteinSS",
	    "CommanderKeen",
	    "BossBrain",
	    "BossEye",
	    "BossTarget",
	    "SpawnShot",
	    "SpawnFire",
	    "ExplosiveBarrel",
	    "DoomImpBall",
	    "CacodemonBall",
	    "Rocket",
	    "PlasmaBall",
	    "BFGBall",
	    "ArachnotronPlasma",
	    "BulletPuff",
	    "Blood",
	    "TeleportFog",
	    "ItemFog",
	    "TeleportDest",
	    "BFGExtra",
	    "GreenArmor",
	    "BlueArmor",
	    "HealthBonus",
	    "ArmorBonus",
	    "BlueCard",
	    "RedCard",
	    "YellowCard",
	    "YellowSkull",
	    "RedSkull",
	    "BlueSkull",
	    "Stimpack",
	    "Medikit",
	    "Soulsphere",
	    "InvulnerabilitySphere",
	    "Berserk",
	    "BlurSphere",
	    "RadSuit",
	    "Allmap",
	    "Infrared",
	    "Megasphere",
	    "Clip",
	    "ClipBox",
	    "RocketAmmo",
	    "RocketBox",
	    "Cell",
	    "CellPack",
	    "Shell",
	    "ShellBox",
	    "Backpack",
	    "BFG9000",
	    "Chaingun",
	    "Chainsaw",
	    "RocketLauncher",
	    "PlasmaRifle",
	    "Shotgun",
	    "SuperShotgun",
	    "TechLamp",
	    "TechLamp2",
	    "Column",
	    "TallGreenColumn",
	    "ShortGreenColumn",
	    "TallRedColumn",
	    "ShortRedColumn",
	    "SkullColumn",
	    "HeartColumn",
	    "EvilEye",
	    "FloatingSkull",
	    "TorchTree",
	    "BlueTorch",
	    "GreenTorch",
	    "RedTorch",
	    "ShortBlueTorch",
	    "ShortGreenTorch",
	    "ShortRedTorch",
	    "Slalagtite",
	    "TechPillar",
	    "CandleStick",
	    "Candelabra",
	    "BloodyTwitch",
	    "Meat2",
	    "Meat3",
	    "Meat4",
	    "Meat5",
	    "NonsolidMeat2",
	    "NonsolidMeat4",
	    "NonsolidMeat3",
	    "NonsolidMeat5",
	    "NonsolidTwitch",
	    "DeadCacodemon",
	    "DeadMarine",
	    "DeadZombieMan",
	    "DeadDemon",
	    "DeadLostSoul",
	    "DeadDoomImp",
	    "DeadShotgunGuy",
	    "GibbedMarine",
	    "GibbedMarineExtra",
	    "HeadsOnAStick",
	    "Gibs",
	    "HeadOnAStick",
	    "HeadCandles",
	    "DeadStick",
	    "LiveStick",
	    "BigTree",
	    "BurningBarrel",
	    "HangNoGuts",
	    "HangBNoBrain",
	    "HangTLookingDown",
	    "HangTSkull",
	    "HangTLookingUp",
	    "HangTNoBrain",
	    "ColonGibs",
	    "SmallBloodPool",
	    "BrainStem",
	    "PointPusher",
	    "PointPuller",
	};

	// These bits must agree with the engine's own layout of the actor's flag words, since they are
	// tested and set on the live fields directly.
	constexpr uint32_t MF_SHOOTABLE = 0x4, MF_JUSTHIT = 0x40, MF_CORPSE = 0x100000, MF_COUNTKILL = 0x400000,
	                   MF_COUNTITEM = 0x800000;
	constexpr uint32_t MF2_INVULNERABLE = 0x8000000, MF2_DORMANT = 0x10000000;
	constexpr uint32_t MF3_ISMONSTER = 0x2000;

	double Fixed(const FFsValue &v)
	{
		return v.ToFloat();
	}

	// The actor of argument 0, or the trigger when the call has no arguments.
	AActor *ActorOrTrigger(FFsInterpreter &fs)
	{
		// An argument that names no actor does not fall back to the trigger; the trigger stands in
		// just for a call without arguments.
		if (fs.ArgCount > 0) return FS_ValueToActor(fs.Level, fs.Args[0]);
		return fs.TriggerActor();
	}

	// Reads the argument without looking at ArgCount, so the caller must have checked that it was
	// given.
	AActor *ActorArg(FFsInterpreter &fs, int index)
	{
		return FS_ValueToActor(fs.Level, fs.Args[index]);
	}

	// The class a type argument names; null for a mobj value without an actor.
	PClassInfo *ResolveMobjType(FFsInterpreter &fs, const FFsValue &v)
	{
		// The value's type picks the lookup: an actor gives its own class, a string is looked up
		// as a class name, and anything else is read as a number into FsMobjTypes.
		if (v.Type == svt_mobj)
		{
			AActor *a = FS_ValueToActor(fs.Level, v);
			return a != nullptr ? a->GetClass() : nullptr;
		}
		if (v.Type == svt_string)
		{
			PClassInfo *cls = ACS_ActorClassByName(v.Text.GetText(), false);
			if (cls == nullptr) FS_Error("unknown object type: %s\n", v.Text.GetText());
			return cls;
		}
		const int index = v.ToInt();
		// The range is tested before the table is read. The code here and after other calls of
		// FS_Error counts on it not returning, since the line below indexes the table without a
		// further test.
		if (index < 0 || index >= FS_NUMMOBJTYPES || FsMobjTypes[index] == nullptr)
			FS_Error("unknown object type: %i\n", index);
		return FsMobjTypes[index];
	}

	// A point for which no sector is found reads as height 0.
	double FloorHeightAt(FLevelLocals *level, double x, double y)
	{
		Sector *sec = level->PointInSector(x, y);
		return sec != nullptr ? sec->floorplane.ZatPoint(x, y) : 0;
	}

	// Calls f with a pointer to each sector carrying the tag; a negative index from the iterator
	// ends the walk. A tag that no sector carries makes no call, so callers that must report a
	// missing tag ask FirstTaggedSector first.
	template <class F> void ForTaggedSectors(FLevelLocals *level, int tag, F f)
	{
		FSectorTagIterator it(level->tags, tag);
		int s;
		while ((s = it.Next()) >= 0)
			f(&level->sectors[unsigned(s)]);
	}

	// Gives the sector whose value is reported when a script asks about a tag, and null when
	// nothing carries the tag.
	Sector *FirstTaggedSector(FLevelLocals *level, int tag)
	{
		FSectorTagIterator it(level->tags, tag);
		const int s = it.Next();
		return s >= 0 ? &level->sectors[unsigned(s)] : nullptr;
	}

	// A sector's mover pointer may still name a thinker that has been destroyed; such a mover
	// counts as none, so it does not block a new movement.
	bool Live(DThinker *t)
	{
		return t != nullptr && !t->IsDestroyed();
	}

	// ---- actors ----

	void FsSpawn(FFsInterpreter &fs)
	{
		// Arguments are type, x, y, then optionally angle, z and a flag that makes z relative to
		// the floor. The result is the new actor, or a null one if it could not stay.
		FS_CheckArgs(fs, 3);
		PClassInfo *type = ResolveMobjType(fs, fs.Args[0]);
		if (type == nullptr) return;
		const double x = Fixed(fs.Args[1]), y = Fixed(fs.Args[2]);
		// Without a z argument the actor is placed on the floor. With one, a nonzero sixth
		// argument adds the floor height at the spot: z 32 over a floor at 64 spawns at 96.
		double z = ONFLOORZ;
		if (fs.ArgCount >= 5)
		{
			z = Fixed(fs.Args[4]);
			if (fs.ArgCount >= 6 && fs.Args[5].ToInt() != 0) z += FloorHeightAt(fs.Level, x, y);
		}
		AActor *actor = AActor::Spawn(fs.Level, type, DVector3(x, y, z), true);
		if (actor == nullptr) return;
		actor->angle = fs.ArgCount >= 4 ? Fixed(fs.Args[3]) : 0;
		// Unless the map's information turns the check off, an actor that does not fit where it
		// was spawned is removed again. The level's monster and item totals are lowered before
		// that, or they would include something the player can never kill or collect.
		if (!(fs.Level->info != nullptr && fs.Level->info->fs_nocheckposition) && !actor->IsDestroyed() &&
		    !actor->TestMobjLocation())
		{
			if (actor->flags & MF_COUNTKILL) fs.Level->total_monsters--;
			if (actor->flags & MF_COUNTITEM) fs.Level->total_items--;
			actor->Destroy();
			fs.Result.SetMobj(nullptr);
			return;
		}
		// Spawning can run the actor's own code, which may already have destroyed it; a script
		// must then get no actor.
		fs.Result.SetMobj(actor->IsDestroyed() ? nullptr : actor);
	}

	// Deals damage equal to the actor's present health. The flags are changed first because an
	// actor that is not shootable, or is invulnerable or dormant, could otherwise ignore the
	// damage.
	void FsKill(FFsInterpreter &fs)
	{
		AActor *a = ActorOrTrigger(fs);
		if (a == nullptr) return;
		a->flags |= MF_SHOOTABLE;
		a->flags2 &= ~(MF2_INVULNERABLE | MF2_DORMANT);
		a->DamageMobj(nullptr, nullptr, a->health, FName("Massacre"));
	}

	void FsRemoveObj(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		if (AActor *a = ActorArg(fs, 0))
		{
			// The counters are taken back while the actor still exists; after Destroy it must not
			// be used.
			a->ClearCounters();
			a->Destroy();
		}
	}

	// Coordinates and angles go back to the script as fixed-point numbers in which 65536 is 1.0,
	// so an X of 2.5 is returned as 163840. A missing actor reads as 0, which a script cannot tell
	// from a real position of 0.
	void FsObjX(FFsInterpreter &fs)
	{
		AActor *a = ActorOrTrigger(fs);
		fs.Result.SetFixed(a != nullptr ? FS_DoubleToFixed(a->pos.X) : 0);
	}

	void FsObjY(FFsInterpreter &fs)
	{
		AActor *a = ActorOrTrigger(fs);
		fs.Result.SetFixed(a != nullptr ? FS_DoubleToFixed(a->pos.Y) : 0);
	}

	void FsObjZ(FFsInterpreter &fs)
	{
		AActor *a = ActorOrTrigger(fs);
		fs.Result.SetFixed(a != nullptr ? FS_DoubleToFixed(a->pos.Z) : 0);
	}

	void FsObjAngle(FFsInterpreter &fs)
	{
		AActor *a = ActorOrTrigger(fs);
		fs.Result.SetFixed(a != nullptr ? FS_DoubleToFixed(a->angle) : 0);
	}

	void FsObjHealth(FFsInterpreter &fs)
	{
		AActor *a = ActorOrTrigger(fs);
		fs.Result.SetInt(a != nullptr ? a->health : 0);
	}

	void FsObjDead(FFsInterpreter &fs)
	{
		AActor *a = ActorOrTrigger(fs);
		// The corpse flag is asked as well as the health, so a body marked as a corpse counts as
		// dead whatever its health says. A missing actor reads as 0, which means not dead.
		fs.Result.SetInt(a != nullptr && (a->health <= 0 || (a->flags & MF_CORPSE)));
	}

	void FsIsPlayerObj(FFsInterpreter &fs)
	{
		AActor *a = ActorOrTrigger(fs);
		fs.Result.SetInt(a != nullptr && a->player != nullptr);
	}

	// The slot is found by comparing addresses in the players array. An actor that is no player,
	// or no actor at all, gives -1.
	void FsPlayer(FFsInterpreter &fs)
	{
		AActor *a = ActorOrTrigger(fs);
		int slot = -1;
		if (a != nullptr && a->player != nullptr)
			for (int i = 0; i < MAXPLAYERS; i++)
				if (&players[i] == a->player) slot = i;
		fs.Result.SetInt(slot);
	}

	// Matches the exact class, so an actor of a derived class that is not itself in the table
	// gives -1. If two numbers held the same class, the lower one would be reported.
	void FsObjType(FFsInterpreter &fs)
	{
		AActor *a = ActorOrTrigger(fs);
		int index = -1;
		if (a != nullptr)
			for (int i = 0; i < FS_NUMMOBJTYPES; i++)
				if (FsMobjTypes[i] == a->GetClass())
				{
					index = i;
					break;
				}
		fs.Result.SetInt(index);
	}

	void FsObjSector(FFsInterpreter &fs)
	{
		AActor *a = ActorOrTrigger(fs);
		// A sector can carry several tags and just the first is reported; 0 stands for no actor,
		// no sector or no tag.
		fs.Result.SetInt(
		    a != nullptr && a->CurSector != nullptr ? fs.Level->tags.GetFirstSectorTag(a->CurSector) : 0);
	}

	void FsTestLocation(FFsInterpreter &fs)
	{
		AActor *a = ActorOrTrigger(fs);
		fs.Result.SetInt(a != nullptr && a->TestMobjLocation());
	}

	// Three forms: one argument asks about a flag of the trigger, two name an actor and a flag,
	// and a third sets or clears the flag and returns its new state. In the three-argument form a
	// missing actor or a bad flag number leaves the result untouched.
	void FsObjFlag(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		AActor *a;
		int flag;
		if (fs.ArgCount == 1)
		{
			a = fs.TriggerActor();
			flag = fs.Args[0].ToInt();
		}
		else
		{
			a = ActorArg(fs, 0);
			flag = fs.Args[1].ToInt();
		}
		// A negative flag number is no bit: it reads 0 like one past 25.
		const bool valid = flag >= 0 && flag < 26;
		if (fs.ArgCount >= 3)
		{
			if (a != nullptr && valid)
			{
				// Flag numbers are bit positions in the first flag word: number 2 is bit 0x4,
				// which is MF_SHOOTABLE.
				const uint32_t bit = 1u << flag;
				if (fs.Args[2].ToInt() != 0)
					a->flags |= bit;
				else
					a->flags &= ~bit;
				fs.Result.SetInt((a->flags & bit) != 0);
			}
			return;
		}
		fs.Result.SetInt(a != nullptr && valid && (a->flags & (1u << flag)) != 0);
	}

	// Shared by the three momentum functions; axis 0 is X, 1 is Y and anything else Z. The
	// component is held by reference, so an optional second argument is written to the actor and
	// the value returned is the one after the write.
	void FsObjMom(FFsInterpreter &fs, int axis)
	{
		FS_CheckArgs(fs, 1);
		AActor *a = ActorArg(fs, 0);
		if (a == nullptr) return;
		double &component = axis == 0 ? a->Vel.X : axis == 1 ? a->Vel.Y : a->Vel.Z;
		if (fs.ArgCount >= 2) component = Fixed(fs.Args[1]);
		fs.Result.SetFixed(FS_DoubleToFixed(component));
	}
	void FsObjMomX(FFsInterpreter &fs)
	{
		FsObjMom(fs, 0);
	}
	void FsObjMomY(FFsInterpreter &fs)
	{
		FsObjMom(fs, 1);
	}
	void FsObjMomZ(FFsInterpreter &fs)
	{
		FsObjMom(fs, 2);
	}

	void FsObjRadius(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		AActor *a = ActorArg(fs, 0);
		if (a == nullptr) return;
		// The size is stored straight into the field, with no test that the actor still fits where
		// it stands.
		if (fs.ArgCount >= 2) a->radius = Fixed(fs.Args[1]);
		fs.Result.SetFixed(FS_DoubleToFixed(a->radius));
	}

	void FsObjHeight(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		AActor *a = ActorArg(fs, 0);
		if (a == nullptr) return;
		if (fs.ArgCount >= 2) a->Height = Fixed(fs.Args[1]);
		fs.Result.SetFixed(FS_DoubleToFixed(a->Height));
	}

	void FsReactionTime(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		AActor *a = ActorArg(fs, 0);
		if (a == nullptr) return;
		// Scripts give hundredths of a second and the field counts tics, 35 to the second: 200
		// becomes 70. The value returned is the stored one, in tics. The 64-bit product keeps
		// large arguments from overflowing.
		if (fs.ArgCount >= 2) a->reactiontime = int32_t(int64_t(fs.Args[1].ToInt()) * 35 / 100);
		fs.Result.SetInt(a->reactiontime);
	}

	void FsObjTarget(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		AActor *a = ActorArg(fs, 0);
		if (a == nullptr)
		{
			fs.Result.SetMobj(nullptr);
			return;
		}
		if (fs.ArgCount >= 2)
		{
			AActor *target = ActorArg(fs, 1);
			// A new target is taken up just by an actor that has a See state to enter; for others
			// the call merely reports the present target.
			if (target != nullptr && a->SeeState != nullptr)
			{
				a->target = target;
				a->SetState(a->SeeState);
				a->flags |= MF_JUSTHIT;
			}
		}
		// Entering a state can run code that destroys the actor, so this is tested before its
		// target is read.
		if (a->IsDestroyed())
		{
			fs.Result.SetMobj(nullptr);
			return;
		}
		fs.Result.SetMobj(AActor::Checked(a->target));
	}

	void FsPushObj(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 3);
		AActor *a = ActorArg(fs, 0);
		if (a == nullptr) return;
		// The script's degrees are turned into a binary angle, the form the sine table takes. The
		// push is added to the present velocity: a force of 5 at 90 degrees raises Y by about 5
		// and leaves X nearly as it was.
		const uint32_t angle = det_BinaryAngle(Fixed(fs.Args[1]) * det_DegToBam);
		const double force = Fixed(fs.Args[2]);
		a->Vel.X += force * FQuarterSineTable::Cos(angle);
		a->Vel.Y += force * FQuarterSineTable::Sin(angle);
	}

	void FsSetObjPosition(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		AActor *a = ActorArg(fs, 0);
		if (a == nullptr) return;
		const double x = Fixed(fs.Args[1]);
		// A coordinate that was not given keeps its present value, so an actor can be moved along
		// X alone.
		const double y = fs.ArgCount >= 3 ? Fixed(fs.Args[2]) : a->pos.Y;
		const double z = fs.ArgCount >= 4 ? Fixed(fs.Args[3]) : a->pos.Z;
		a->SetOrigin(x, y, z, false);
	}

	// With one argument the number applies to the trigger, with two to the given actor; more than
	// two do nothing.
	void FsObjState(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		AActor *a;
		int number;
		if (fs.ArgCount == 1)
		{
			a = fs.TriggerActor();
			number = fs.Args[0].ToInt();
		}
		else if (fs.ArgCount == 2)
		{
			a = ActorArg(fs, 0);
			number = fs.Args[1].ToInt();
		}
		else
			return;
		static const char *const labels[] = {"See",   "Missile", "Melee", "Pain", "Death",
		                                     "Raise", "XDeath",  "Crash", "None"};
		// Numbers count from 1 and the labels from 0: 1 is See, 5 Death and 9 None. The range is
		// tested before the actor, so a bad number is an error even when there is no actor.
		if (number < 1 || number > 9) FS_Error("objstate: invalid state");
		if (a == nullptr) return;
		const FName name(labels[number - 1]);
		FState *state = a->GetClass()->FindState(1, &name, true);
		if (state != nullptr) a->SetState(state);
		// Reports whether the actor outlived the state change. An actor whose class lacks the
		// label keeps its state and still gives 1.
		fs.Result.SetInt(!a->IsDestroyed());
	}

	void FsHealObj(FFsInterpreter &fs)
	{
		if (fs.ArgCount > 2) FS_Error("invalid number of arguments for objheal");
		AActor *a = fs.ArgCount == 0 ? fs.TriggerActor() : ActorArg(fs, 0);
		if (a == nullptr) return;
		// Without an amount health returns to the spawn value. With one it is added as given,
		// without an upper limit here, and a negative amount lowers it without going through the
		// damage code.
		if (fs.ArgCount < 2)
			a->health = a->SpawnHealth();
		else
			a->health += fs.Args[1].ToInt();
		// The player record keeps its own copy of the health, and the two must stay equal.
		if (a->player != nullptr) a->player->health = a->health;
	}

	void FsDamageObj(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		AActor *trigger = fs.TriggerActor();
		// A single argument is the damage, dealt to the trigger; with two the first names the
		// actor. Either way the trigger is passed along as the source.
		AActor *a = fs.ArgCount == 1 ? trigger : ActorArg(fs, 0);
		const int damage = fs.ArgCount == 1 ? fs.Args[0].ToInt() : fs.Args[1].ToInt();
		if (a != nullptr) a->DamageMobj(nullptr, trigger, damage, NAME_None);
	}

	void FsKillInSector(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		const int tag = fs.Args[0].ToInt();
		// Victims are collected before any is hurt, because a death can spawn or destroy actors
		// and so change the thinker list that the iterator is walking.
		TDynArray<AActor *> victims;
		FThinkerIterator it(fs.Level, RUNTIME_CLASS(AActor));
		while (DThinker *t = it.Next())
		{
			auto *a = static_cast<AActor *>(t);
			if ((a->flags3 & MF3_ISMONSTER) && a->CurSector != nullptr &&
			    fs.Level->tags.SectorHasTag(a->CurSector, tag))
				victims.Push(a);
		}
		// Tested again for each victim, since the death of an earlier one may have destroyed it in
		// the meantime.
		for (AActor *a : victims)
			if (!a->IsDestroyed()) a->DamageMobj(nullptr, nullptr, 1000000, FName("Massacre"));
	}

	void FsMapThings(FFsInterpreter &fs)
	{
		DFraggleThinker *thinker = fs.Thinker();
		fs.Result.SetInt(thinker != nullptr ? int32_t(thinker->SpawnedThings.Size()) : 0);
	}

	void FsMapThingNumExist(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		const int n = fs.Args[0].ToInt();
		DFraggleThinker *thinker = fs.Thinker();
		int exists = 0;
		// The sign is tested before the conversion to unsigned, so a negative number is refused
		// instead of turning into a huge index.
		if (thinker != nullptr && n >= 0 && unsigned(n) < thinker->SpawnedThings.Size())
		{
			AActor *a = thinker->SpawnedThings[unsigned(n)];
			// An item that somebody now carries counts as gone from the map, just like an empty or
			// destroyed entry.
			exists = a != nullptr && !a->IsDestroyed() && a->IsNotOwnedInventory();
		}
		fs.Result.SetInt(exists);
	}

	void FsSpawnMissile(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 3);
		AActor *source = ActorArg(fs, 0), *target = ActorArg(fs, 1);
		PClassInfo *type = ResolveMobjType(fs, fs.Args[2]);
		if (source != nullptr && target != nullptr && type != nullptr) source->SpawnMissile(target, type);
	}

	void FsObjAwaken(FFsInterpreter &fs)
	{
		AActor *trigger = fs.TriggerActor();
		AActor *a = fs.ArgCount > 0 ? ActorArg(fs, 0) : trigger;
		// A named actor is activated by the trigger; with no arguments the trigger is activated by
		// itself.
		if (a != nullptr) a->CallActivate(fs.ArgCount > 0 ? trigger : a);
	}

	// ---- players ----

	int PlayerIndex(FFsInterpreter &fs, const FFsValue &v)
	{
		// Takes an actor or a slot number and gives the slot, or -1 when the actor is no player,
		// the number is out of range or that player is not in the game. The range is tested before
		// playeringame is indexed.
		int index = -1;
		if (v.Type == svt_mobj)
		{
			AActor *a = FS_ValueToActor(fs.Level, v);
			if (a != nullptr && a->player != nullptr)
				for (int i = 0; i < MAXPLAYERS; i++)
					if (&players[i] == a->player) index = i;
		}
		else
			index = v.ToInt();
		return index >= 0 && index < MAXPLAYERS && playeringame[index] ? index : -1;
	}

	// Accepts the -1 of PlayerIndex and turns it into null, so the two calls can be nested. A
	// valid slot can give null too, when its player has no body.
	AActor *Body(int index)
	{
		return index >= 0 ? AActor::Checked(players[index].mo) : nullptr;
	}

	void FsPlayerInGame(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		fs.Result.SetInt(PlayerIndex(fs, fs.Args[0]) >= 0);
	}

	// Gives a slot from the first argument, or from the trigger when there are no arguments. Where
	// neither is a player the script ends with an error, so callers may index players with the
	// result directly.
	int ChosenPlayer(FFsInterpreter &fs)
	{
		if (fs.ArgCount > 0)
		{
			const int index = PlayerIndex(fs, fs.Args[0]);
			if (index < 0) FS_Error("script not started by player\n");
			return index;
		}
		AActor *trigger = fs.TriggerActor();
		if (trigger != nullptr && trigger->player != nullptr)
			for (int i = 0; i < MAXPLAYERS; i++)
				if (&players[i] == trigger->player) return i;
		FS_Error("script not started by player\n");
	}

	void FsPlayerObj(FFsInterpreter &fs)
	{
		fs.Result.SetMobj(Body(ChosenPlayer(fs)));
	}

	void FsPlayerAddFrag(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		const int index = PlayerIndex(fs, fs.Args[0]);
		if (index < 0) return;
		if (fs.ArgCount == 1)
		{
			fs.Result.SetInt(++players[index].fragcount);
			return;
		}
		// The victim must be a player slot.
		const int victim = PlayerIndex(fs, fs.Args[1]);
		// A number is used as it stands, so a slot whose player is not in the game is still
		// accepted. An actor must resolve to a player who is in the game.
		const int slot = fs.Args[1].Type == svt_mobj ? victim : fs.Args[1].ToInt();
		if (slot < 0 || slot >= MAXPLAYERS) return;
		fs.Result.SetInt(++players[index].frags[slot]);
	}

	// The order is the key number in scripts, 0 for BlueCard to 5 for RedSkull, and FsPlayerKeys
	// checks its argument against exactly this range.
	const char *const FsKeyTypes[] = {"BlueCard",  "YellowCard",  "RedCard",
	                                  "BlueSkull", "YellowSkull", "RedSkull"};
	// The order is the weapon number in scripts, 0 for Fist to 8 for SuperShotgun. WeaponClass
	// reads it forwards and FsPlayerSelWep searches it backwards from a class name, so both depend
	// on it.
	const char *const FsWeaponTypes[] = {"Fist",     "Pistol",         "Shotgun",
	                                     "Chaingun", "RocketLauncher", "PlasmaRifle",
	                                     "BFG9000",  "Chainsaw",       "SuperShotgun"};

	// Two arguments ask whether the player has the key. A third gives one when nonzero or takes
	// one when zero, and then the result is left unset.
	void FsPlayerKeys(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		const int index = PlayerIndex(fs, fs.Args[0]);
		if (index < 0) return;
		const int key = fs.Args[1].ToInt();
		if (key < 0 || key > 5) FS_Error("key number out of range: %i\n", key);
		AActor *body = Body(index);
		if (body == nullptr) return;
		if (fs.ArgCount == 2)
		{
			fs.Result.SetInt(CheckInventoryForScript(body, FsKeyTypes[key], false));
			return;
		}
		// Through the game's own inventory rules: a key destroyed in place would cut the rest of
		// the player's inventory off with it.
		ScriptUtil::Exec(FName(fs.Args[2].ToInt() != 0 ? "GiveInventory" : "TakeInventory"),
		                 ScriptUtil::Object, body, ScriptUtil::Int, int(FName(FsKeyTypes[key]).GetIndex()),
		                 ScriptUtil::Int, 1, ScriptUtil::End);
	}

	PClassInfo *WeaponClass(int number)
	{
		// Negative numbers are out of range like those past 8.
		if (number < 0 || number > 8) FS_Error("weaponnum out of range! %d\n", number);
		PClassInfo *cls = PClassInfo::FindClass(FsWeaponTypes[number]);
		// A name in the table may have no class, or one that is no weapon, in the running game;
		// that ends the script with an error here so that callers get a usable weapon class.
		if (cls == nullptr || !cls->IsDescendantOf(FName("Weapon")))
			FS_Error("incompatibility in playerweapon %d\n", number);
		return cls;
	}

	void FsPlayerWeapon(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		const int index = PlayerIndex(fs, fs.Args[0]);
		if (index < 0) return;
		const int number = fs.Args[1].ToInt();
		PClassInfo *cls = WeaponClass(number);
		AActor *body = Body(index);
		if (body == nullptr) return;
		AActor *held = body->FindInventory(cls);
		if (fs.ArgCount == 2)
		{
			// Counts the weapon as held just when the item found is of exactly this class.
			fs.Result.SetInt(held != nullptr && held->GetClass() == cls);
			return;
		}
		player_t *player = &players[index];
		if (fs.Args[2].ToInt() != 0)
		{
			if (held == nullptr)
			{
				// Picking up a weapon can select it. The pending weapon is saved before and put
				// back afterwards, so a script's gift does not make the player switch.
				AActor *pending = player->PendingWeapon;
				body->GiveInventoryType(cls);
				player->PendingWeapon = pending;
			}
			fs.Result.SetInt(1);
			return;
		}
		if (held != nullptr)
		{
			// The player may be about to raise the very weapon that is taken. The pending choice
			// is cleared first, so it does not go on pointing at an item that has left the
			// inventory.
			if (player->PendingWeapon == held) player->PendingWeapon = WeaponNoChange();
			ScriptUtil::Exec(FName("TakeWeapon"), ScriptUtil::Object, body, ScriptUtil::ClassPointer, cls,
			                 ScriptUtil::End);
		}
		fs.Result.SetInt(0);
	}

	void FsCheckInventory(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		const int index = PlayerIndex(fs, fs.Args[0]);
		AActor *body = Body(index);
		// An invalid player or one without a body reads as holding none.
		fs.Result.SetInt(
		    body != nullptr ? CheckInventoryForScript(body, fs.Args[1].ToString().GetText(), false) : 0);
	}

	// An ammunition argument: a number 0..3 for the four Doom types, or a class name.
	PClassInfo *ResolveAmmoType(const FFsValue &v)
	{
		// The position is the ammo number in scripts, with cells at 2 and rockets at 3.
		static const char *const AmmoNames[] = {"Clip", "Shell", "Cell", "RocketAmmo"};
		const char *name;
		FString text;
		if (v.Type != svt_string)
		{
			const int n = v.ToInt();
			if (n < 0 || n > 3) FS_Error("ammo number out of range: %i", n);
			name = AmmoNames[n];
		}
		else
		{
			text = v.Text;
			name = text.GetText();
		}
		PClassInfo *cls = PClassInfo::FindClass(name);
		if (cls == nullptr || !cls->IsDescendantOf(FName("Ammo"))) FS_Error("unknown ammo type : %s", name);
		return cls;
	}

	// The amount the script functions read as "not given".
	constexpr int AmountNotGiven = INT32_MIN;

	void FsPlayerAmmo(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		AActor *body = Body(PlayerIndex(fs, fs.Args[0]));
		PClassInfo *cls = ResolveAmmoType(fs.Args[1]);
		const int amount = fs.ArgCount >= 3 ? fs.Args[2].ToInt() : AmountNotGiven;
		// The script function does the reading and the changing. A missing amount is sent as
		// AmountNotGiven and not as 0, because 0 is an amount a script may really ask for.
		fs.Result.SetInt(ScriptUtil::Exec(FName("PlayerAmmo"), ScriptUtil::Object, body,
		                                  ScriptUtil::ClassPointer, cls, ScriptUtil::Int, amount,
		                                  ScriptUtil::End));
	}

	void FsMaxPlayerAmmo(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		AActor *body = Body(PlayerIndex(fs, fs.Args[0]));
		PClassInfo *cls = ResolveAmmoType(fs.Args[1]);
		const int amount = fs.ArgCount >= 3 ? fs.Args[2].ToInt() : AmountNotGiven;
		const int backpack = fs.ArgCount >= 4 ? fs.Args[3].ToInt() : AmountNotGiven;
		fs.Result.SetInt(ScriptUtil::Exec(FName("MaxPlayerAmmo"), ScriptUtil::Object, body,
		                                  ScriptUtil::ClassPointer, cls, ScriptUtil::Int, amount,
		                                  ScriptUtil::Int, backpack, ScriptUtil::End));
	}

	// The common part of giving and taking; the wrapper chooses the function to run and the amount
	// for a call without one. The item's name travels as the index of its FName, because it is
	// passed to Exec as an integer.
	void FsGiveTake(FFsInterpreter &fs, const char *function, int defaultAmount)
	{
		FS_CheckArgs(fs, 2);
		AActor *body = Body(PlayerIndex(fs, fs.Args[0]));
		if (body == nullptr) return;
		const int amount = fs.ArgCount >= 3 ? fs.Args[2].ToInt() : defaultAmount;
		ScriptUtil::Exec(FName(function), ScriptUtil::Object, body, ScriptUtil::Int,
		                 int(FName(fs.Args[1].ToString().GetText()).GetIndex()), ScriptUtil::Int, amount,
		                 ScriptUtil::End);
	}
	void FsGiveInventory(FFsInterpreter &fs)
	{
		FsGiveTake(fs, "GiveInventory", 1);
	}
	void FsTakeInventory(FFsInterpreter &fs)
	{
		// Without an amount the call asks for 32767 to be taken, where giving asks for one.
		FsGiveTake(fs, "TakeInventory", 32767);
	}

	void FsSetWeapon(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		AActor *body = Body(PlayerIndex(fs, fs.Args[0]));
		PClassInfo *cls = ACS_ActorClassByName(fs.Args[1].ToString().GetText(), false);
		fs.Result.SetInt(ScriptUtil::Exec(FName("SetWeapon"), ScriptUtil::Object, body,
		                                  ScriptUtil::ClassPointer, cls, ScriptUtil::End));
	}

	void FsPlayerName(FFsInterpreter &fs)
	{
		const int index = ChosenPlayer(fs);
		fs.Result.SetString(players[index].UserName.GetText());
	}

	void FsPlayerSelWep(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		const int index = PlayerIndex(fs, fs.Args[0]);
		// An invalid player has no weapons to select or name.
		if (index < 0) return;
		player_t *player = &players[index];
		AActor *body = Body(index);
		if (fs.ArgCount == 2 && body != nullptr)
			player->PendingWeapon = body->FindInventory(WeaponClass(fs.Args[1].ToInt()));
		// The number returned belongs to the weapon in hand, so straight after a selection it is
		// still the old one. 0 means the fist, and also no weapon or one that is not in the table.
		AActor *ready = AActor::Checked(player->ReadyWeapon);
		int number = 0;
		if (ready != nullptr)
			for (int i = 0; i < 9; i++)
				if (strcasecmp(ready->GetClass()->TypeName.GetChars(), FsWeaponTypes[i]) == 0) number = i;
		fs.Result.SetInt(number);
	}

	void FsPlayerMsg(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		AActor *body = Body(PlayerIndex(fs, fs.Args[0]));
		// The text is built from the arguments after the player and printed just where that
		// player's body is the local view, so the other machines of a network game stay quiet.
		if (body != nullptr && body->CheckLocalView()) Printf("%s\n", fs.ArgumentsAsText(1).GetText());
	}

	void FsPlayerTip(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		AActor *body = Body(PlayerIndex(fs, fs.Args[0]));
		if (body != nullptr && body->CheckLocalView())
			StatusBarService->MidPrint(fs.ArgumentsAsText(1).GetText());
	}

	void FsThingCount(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		PClassInfo *type = ResolveMobjType(fs, fs.Args[0]);
		if (type == nullptr) return;
		const bool aliveOnly = fs.ArgCount >= 2 && fs.Args[1].ToInt() != 0;
		// Actors of a replaced type stand in the level under the replacing class, so that class is
		// counted in place of the one asked for.
		PClassInfo *first = type->GetReplacement(fs.Level);
		static const FName inventoryName("Inventory");
		auto count = [&](PClassInfo *cls)
		{
			const bool inventory = cls->IsDescendantOf(inventoryName);
			int n = 0;
			FThinkerIterator it(fs.Level, RUNTIME_CLASS(AActor));
			while (DThinker *t = it.Next())
			{
				auto *a = static_cast<AActor *>(t);
				// Compares the exact class, so derived classes are not counted, and leaves out
				// items that somebody carries.
				if (a->GetClass() != cls || !a->IsNotOwnedInventory()) continue;
				// The test for being alive is not applied to items, for which health says nothing
				// about being present.
				if (aliveOnly && !inventory && a->health <= 0) continue;
				n++;
			}
			return n;
		};
		int total = count(first);
		PClassInfo *second = first->GetReplacement(fs.Level);
		// The replacing class may itself be replaced, and those actors are added. When there is no
		// further replacement both names give the same class, and counting it again would double
		// the total.
		if (second != first) total += count(second);
		fs.Result.SetInt(total);
	}

	void FsTeleport(FFsInterpreter &fs, int flags)
	{
		FS_CheckArgs(fs, 1);
		// One argument is a destination tag for the trigger; two are an actor and the tag.
		AActor *a = fs.ArgCount == 1 ? fs.TriggerActor() : ActorArg(fs, 0);
		const int tag = fs.ArgCount == 1 ? fs.Args[0].ToInt() : fs.Args[1].ToInt();
		if (a != nullptr) EV_Teleport(fs.Level, 0, tag, nullptr, 0, a, flags);
	}
	void FsTeleportFog(FFsInterpreter &fs)
	{
		FsTeleport(fs, 3);
	}
	void FsSilentTeleport(FFsInterpreter &fs)
	{
		FsTeleport(fs, 4);
	}

	void FsResurrect(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		AActor *a = ActorArg(fs, 0);
		if (a == nullptr) return;
		const FName raise("Raise");
		FState *state = a->GetClass()->FindState(1, &raise, true);
		// An actor whose class has no Raise state cannot be brought back and is left as it is.
		if (state == nullptr) return;
		a->SetState(state);
		if (a->IsDestroyed()) return;
		// Death can change an actor's radius and height, so they are restored from the class
		// defaults before Revive. The old target is then dropped, so that the actor starts without
		// a remembered enemy.
		auto *defaults = reinterpret_cast<AActor *>(a->GetClass()->Defaults);
		if (defaults != nullptr)
		{
			a->radius = defaults->radius;
			a->Height = defaults->Height;
		}
		a->Revive();
		a->target = nullptr;
	}

	// ---- sectors ----

	void FsFloorHeight(FFsInterpreter &fs)
	{
		// With one argument this reads the floor at the centre of the first sector with the tag,
		// and a missing tag is an error. With more it moves the floor of each tagged sector to the
		// height at once, and a missing tag passes quietly.
		FS_CheckArgs(fs, 1);
		const int tag = fs.Args[0].ToInt();
		if (fs.ArgCount == 1)
		{
			Sector *sec = FirstTaggedSector(fs.Level, tag);
			if (sec == nullptr) FS_Error("sector not found with tagnum %i\n", tag);
			fs.Result.SetFixed(FS_DoubleToFixed(sec->floorplane.ZatPoint(sec->centerspot)));
			return;
		}
		const double dest = Fixed(fs.Args[1]);
		// A nonzero third argument becomes a crush value of 10; otherwise -1 is passed.
		const int crush = fs.ArgCount >= 3 && fs.Args[2].ToInt() != 0 ? 10 : -1;
		bool crushed = false;
		ForTaggedSectors(fs.Level, tag,
		                 [&](Sector *sec)
		                 {
			                 // A sector whose floor is already being moved is left to its mover,
			                 // and this does not count as a failure.
			                 if (Live(sec->floordata)) return;
			                 const double current = sec->floorplane.ZatPoint(sec->centerspot);
			                 const int direction = dest > current ? 1 : -1;
			                 // The distance is passed without a sign and the direction separately:
			                 // from 128 down to 96 is a distance of 32 and direction -1. The whole
			                 // distance is covered in this one call and not over several tics.
			                 if (sec->MoveFloor(std::abs(dest - current),
			                                    PlaneDistAt(sec->floorplane, sec->centerspot, dest), crush,
			                                    direction, false) == 1)
				                 crushed = true;
		                 });
		// This is 1.0 in fixed point, or 0 when at least one sector reported being blocked.
		fs.Result.SetFixed(crushed ? 0 : 65536);
	}

	void FsMoveFloor(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		const int tag = fs.Args[0].ToInt();
		const double dest = Fixed(fs.Args[1]);
		const double speed = fs.ArgCount >= 3 ? Fixed(fs.Args[2]) : 1.0;
		// Here the script's crush value is passed on as given, unlike FsFloorHeight, which turns
		// any nonzero value into 10.
		const int crush = fs.ArgCount >= 4 ? fs.Args[3].ToInt() : -1;
		// Each sector gets a floor mover that travels over the following tics, so the call returns
		// before the floor has arrived.
		ForTaggedSectors(fs.Level, tag,
		                 [&](Sector *sec)
		                 { CreateFloor(fs.Level, sec, 12, nullptr, crush, 0, speed, dest, false, false); });
	}

	// The counterpart of FsFloorHeight for ceilings, with the same argument forms, the same
	// skipping of sectors that are already moving and the same result.
	void FsCeilingHeight(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		const int tag = fs.Args[0].ToInt();
		if (fs.ArgCount == 1)
		{
			Sector *sec = FirstTaggedSector(fs.Level, tag);
			if (sec == nullptr) FS_Error("sector not found with tagnum %i\n", tag);
			fs.Result.SetFixed(FS_DoubleToFixed(sec->ceilingplane.ZatPoint(sec->centerspot)));
			return;
		}
		const double dest = Fixed(fs.Args[1]);
		const int crush = fs.ArgCount >= 3 && fs.Args[2].ToInt() != 0 ? 10 : -1;
		bool crushed = false;
		ForTaggedSectors(fs.Level, tag,
		                 [&](Sector *sec)
		                 {
			                 if (Live(sec->ceilingdata)) return;
			                 const double current = sec->ceilingplane.ZatPoint(sec->centerspot);
			                 const int direction = dest > current ? 1 : -1;
			                 if (sec->MoveCeiling(std::abs(dest - current),
			                                      PlaneDistAt(sec->ceilingplane, sec->centerspot, dest),
			                                      crush, direction, false) == 1)
				                 crushed = true;
		                 });
		fs.Result.SetFixed(crushed ? 0 : 65536);
	}

	void FsMoveCeiling(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		const int tag = fs.Args[0].ToInt();
		const double dest = Fixed(fs.Args[1]);
		const double speed = fs.ArgCount >= 3 ? Fixed(fs.Args[2]) : 1.0;
		const int crush = fs.ArgCount >= 4 ? fs.Args[3].ToInt() : -1;
		// Bit 4 is set whatever the script passes, so the default 1 becomes 5.
		const int mode = (fs.ArgCount >= 5 ? fs.Args[4].ToInt() : 1) | 4;
		ForTaggedSectors(
		    fs.Level, tag,
		    [&](Sector *sec)
		    { CreateCeiling(fs.Level, sec, 2, nullptr, tag, crush, speed, speed, dest, 0, 0, mode); });
	}

	// Position 0 is the floor and 1 the ceiling. The name returned is that of the first tagged
	// sector after any change, and an unknown texture name changes nothing but still gets the
	// present name back.
	void PlaneTexture(FFsInterpreter &fs, int pos)
	{
		FS_CheckArgs(fs, 1);
		const int tag = fs.Args[0].ToInt();
		Sector *first = FirstTaggedSector(fs.Level, tag);
		if (first == nullptr) FS_Error("sector not found with tagnum %i\n", tag);
		if (fs.ArgCount >= 2)
		{
			const int texnum = TexMan.GetTextureID(fs.Args[1].ToString().GetText(), ETextureUse::Flat, 2);
			if (texnum >= 0)
			{
				const FTexHandle tex(texnum);
				ForTaggedSectors(fs.Level, tag,
				                 [&](Sector *sec)
				                 {
					                 // Sectors that already show the texture are skipped, which
					                 // spares the mesh a needless update.
					                 if (sec->GetTexture(pos) == tex) return;
					                 sec->SetTexture(pos, tex);
					                 if (pos == 0)
					                 {
						                 // How deep a thing sinks into the floor can depend on the
						                 // floor's texture, so each thing in the sector works it
						                 // out again after the change.
						                 for (AActor *a = sec->thinglist; a != nullptr; a = a->snext)
							                 a->AdjustFloorClip();
						                 LevelMeshUpdates->NotifyFloorTextureChanged(sec);
					                 }
					                 else
						                 LevelMeshUpdates->NotifyCeilingTextureChanged(sec);
				                 });
			}
		}
		FGameTexture *texture = TexMan.GetGameTexture(first->GetTexture(pos).GetIndex());
		fs.Result.SetString(texture != nullptr ? texture->Name.GetText() : "");
	}
	void FsFloorTexture(FFsInterpreter &fs)
	{
		PlaneTexture(fs, 0);
	}
	void FsCeilingTexture(FFsInterpreter &fs)
	{
		PlaneTexture(fs, 1);
	}

	void FsSetColor(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		const int tag = fs.Args[0].ToInt();
		if (FirstTaggedSector(fs.Level, tag) == nullptr) return;
		uint32_t color;
		// With two or three arguments the second is a packed colour. With four the last three are
		// red, green and blue, each cut to its low byte: 255, 128, 0 gives 0xff8000.
		if (fs.ArgCount < 4)
			color = uint32_t(fs.Args[1].ToInt());
		else
			color = uint32_t(fs.Args[1].ToInt() & 0xff) << 16 | uint32_t(fs.Args[2].ToInt() & 0xff) << 8 |
			        uint32_t(fs.Args[3].ToInt() & 0xff);
		ForTaggedSectors(fs.Level, tag, [&](Sector *sec) { sec->SetColor(color, 0); });
	}

	void FsLightLevel(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		const int tag = fs.Args[0].ToInt();
		Sector *first = FirstTaggedSector(fs.Level, tag);
		if (first == nullptr) return;
		if (fs.ArgCount >= 2)
		{
			// The level is stored in 16 bits, so it is clamped first: 40000 is kept as 32767 and
			// does not wrap to a negative light.
			const int level = std::clamp(fs.Args[1].ToInt(), -32768, 32767);
			ForTaggedSectors(fs.Level, tag,
			                 [&](Sector *sec)
			                 {
				                 sec->lightlevel = int16_t(level);
				                 LevelMeshUpdates->NotifySectorLightChanged(sec);
			                 });
		}
		fs.Result.SetInt(first->lightlevel);
	}

	void FsFadeLight(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		const int tag = fs.Args[0].ToInt();
		// Both the light and the speed keep their low eight bits, so they wrap instead of being
		// clamped: 256 becomes 0.
		const int dest = fs.Args[1].ToInt() & 0xff;
		const int speed = (fs.ArgCount >= 3 ? fs.Args[2].ToInt() : 1) & 0xff;
		ForTaggedSectors(fs.Level, tag,
		                 [&](Sector *sec)
		                 {
			                 // A running light effect is not replaced; the fade is skipped for
			                 // that sector.
			                 if (Live(sec->lightingdata)) return;
			                 FS_StartLightFade(fs.Level, sec, dest, speed);
		                 });
	}

	// ---- doors and lines ----

	void FsOpenDoor(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		const int tag = fs.Args[0].ToInt();
		if (tag == 0) return;
		// Hundredths of a second become tics, so 200 is 70. A wait below 3 truncates to 0 and
		// counts as no wait, which selects door type 1 instead of 2 below.
		const int wait = fs.ArgCount >= 2 ? int(int64_t(fs.Args[1].ToInt()) * 35 / 100) : 0;
		// Speeds are limited to 1 through 127 and doubled, so 3 moves the door at 6.0. Leaving the
		// speed out equals giving 1.
		const double speed = fs.ArgCount >= 3 ? std::clamp(fs.Args[2].ToInt(), 1, 127) * 2.0 : 2.0;
		EV_DoDoor(fs.Level, wait != 0 ? 2 : 1, nullptr, nullptr, tag, speed, wait, 0, 0, false, 0);
	}

	void FsCloseDoor(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		const int tag = fs.Args[0].ToInt();
		if (tag == 0) return;
		const double speed = fs.ArgCount >= 2 ? std::clamp(fs.Args[1].ToInt(), 1, 127) * 2.0 : 2.0;
		EV_DoDoor(fs.Level, 0, nullptr, nullptr, tag, speed, 0, 0, 0, false, 0);
	}

	void FsLineFlag(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		const int index = fs.Args[0].ToInt();
		if (index < 0 || unsigned(index) >= fs.Level->lines.Size())
			FS_Error("LineFlag: Invalid line number.\n");
		const int flag = fs.Args[1].ToInt();
		// Flags 0 to 8 and flag 15 may be read or changed; any other number ends the script with
		// an error.
		if (flag < 0 || (flag >= 9 && flag != 15)) FS_Error("LineFlag: Invalid flag number.\n");
		Line &line = fs.Level->lines[unsigned(index)];
		const uint32_t bit = 1u << flag;
		if (fs.ArgCount >= 3)
		{
			line.flags &= ~bit;
			if (fs.Args[2].ToInt() != 0) line.flags |= bit;
		}
		// The result is the bit itself and not 1: flag 3, when set, returns 8. Scripts can test it
		// for nonzero but not compare it with 1.
		fs.Result.SetInt(int32_t(line.flags & bit));
	}

	template <class F> void ForLinesWithId(FLevelLocals *level, int id, F f)
	{
		FLineIdIterator it(level->tags, id);
		int l;
		while ((l = it.Next()) >= 0)
			f(&level->lines[unsigned(l)]);
	}

	void FsSetLineBlocking(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		static const uint32_t values[] = {0, 0x1, 0x8000};
		const int mode = fs.Args[1].ToInt();
		if (mode < 0 || mode > 2) return;
		// Both bits of 0x8001 are cleared before the chosen one is set, so the modes exclude each
		// other: changing from mode 1 to mode 2 removes 0x1.
		ForLinesWithId(fs.Level, fs.Args[0].ToInt(),
		               [&](Line *line) { line->flags = (line->flags & ~0x8001u) | values[mode]; });
	}

	void FsSetLineMnBlock(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		const bool on = fs.Args[1].ToInt() != 0;
		ForLinesWithId(fs.Level, fs.Args[0].ToInt(),
		               [&](Line *line)
		               {
			               if (on)
				               line->flags |= 0x2;
			               else
				               line->flags &= ~0x2u;
		               });
	}

	void FsSetLineTexture(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 4);
		const int id = fs.Args[0].ToInt();
		// Two argument orders share this function and the type of the fourth argument tells them
		// apart. A string there means line, side, position, texture; otherwise the order is line,
		// texture, side and a bit mask of parts.
		if (fs.Args[3].Type == svt_string)
		{
			const int side = fs.Args[1].ToInt();
			if (side < 0 || side > 1) FS_Error("invalid side number for texture change\n");
			const int position = fs.Args[2].ToInt();
			if (position < 1 || position > 3) FS_Error("invalid position for texture change\n");
			const int texnum = TexMan.GetTextureID(fs.Args[3].Text.GetText(), ETextureUse::Wall, 2);
			if (texnum < 0) return;
			// Positions 1 to 3 run opposite to the side's part numbers: 1 is part 2, 2 is part 1
			// and 3 is part 0.
			const int part = 3 - position;
			ForLinesWithId(fs.Level, id,
			               [&](Line *line)
			               {
				               Side *sd = line->sidedef[side];
				               if (sd == nullptr) return;
				               sd->SetTexture(part, FTexHandle(texnum));
				               LevelMeshUpdates->NotifySideTextureChanged(sd, part);
			               });
			return;
		}
		const int texnum = TexMan.GetTextureID(fs.Args[1].ToString().GetText(), ETextureUse::Wall, 2);
		if (texnum < 0) return;
		const int side = fs.Args[2].ToInt() != 0 ? 1 : 0;
		const int parts = fs.Args[3].ToInt();
		ForLinesWithId(fs.Level, id,
		               [&](Line *line)
		               {
			               Side *sd = line->sidedef[side];
			               // A line without a second side has no texture there to change.
			               if (sd == nullptr) return;
			               for (int part = 0; part < 3; part++)
			               {
				               // Bit n of the mask selects part n, so 5 changes parts 0 and 2.
				               // Parts that already show the texture are passed over.
				               if (!(parts & (1 << part)) || sd->GetTexture(part) == FTexHandle(texnum))
					               continue;
				               sd->SetTexture(part, FTexHandle(texnum));
				               LevelMeshUpdates->NotifySideTextureChanged(sd, part);
			               }
		               });
	}

	// ---- the camera ----

	player_t *CameraPlayer(FFsInterpreter &fs)
	{
		// A trigger that is no player falls back to the first slot. Both callers return before
		// this when there is no trigger at all.
		AActor *trigger = fs.TriggerActor();
		return trigger != nullptr && trigger->player != nullptr ? trigger->player : &players[0];
	}

	void FsSetCamera(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		AActor *camera = ActorArg(fs, 0);
		if (camera == nullptr) FS_Error("invalid location object for camera\n");
		// Without a trigger there is no player whose view to move.
		if (fs.TriggerActor() == nullptr) return;
		player_t *player = CameraPlayer(fs);
		// The camera's angle and height are kept here for FsClearCamera to restore. This must come
		// before the new position and angle are set, or the changed values would be saved.
		camera->specialf1 = camera->angle;
		camera->specialf2 = camera->pos.Z;
		// Without a height argument the camera stands 41 units above the floor beneath it.
		const double z =
		    fs.ArgCount >= 3 ? Fixed(fs.Args[2]) : FloorHeightAt(fs.Level, camera->pos.X, camera->pos.Y) + 41;
		camera->SetOrigin(camera->pos.X, camera->pos.Y, z, false);
		if (fs.ArgCount >= 2) camera->angle = Fixed(fs.Args[1]);
		double pitch = fs.ArgCount >= 4 ? Fixed(fs.Args[3]) : 0;
		// The pitch is limited to 50 either way and then scaled, so 40 becomes 25 and anything
		// above 50 becomes 31.25.
		pitch = std::clamp(pitch, -50.0, 50.0) * 0.625;
		camera->pitch = pitch;
		player->camera = camera;
		camera->renderflags |= 0x40000000u;
	}

	void FsClearCamera(FFsInterpreter &fs)
	{
		if (fs.TriggerActor() == nullptr) return;
		player_t *player = CameraPlayer(fs);
		// Read before the view is handed back to the player's body, because the next line
		// overwrites the pointer.
		AActor *camera = AActor::Checked(player->camera);
		player->camera = player->mo;
		// If the view was already on the player's own body there is nothing to restore, and moving
		// the body to saved camera values would displace the player.
		if (camera != nullptr && camera != player->mo)
		{
			camera->angle = camera->specialf1;
			camera->SetOrigin(camera->pos.X, camera->pos.Y, camera->specialf2, false);
		}
	}

	// Brings any angle into one turn by passing it through a 32-bit binary angle: -90 becomes 270
	// and 450 becomes 90.
	double NormalisedDegrees(double degrees)
	{
		return det_BinaryAngle(degrees * det_DegToBam) * (360.0 / 4294967296.0);
	}

	void FsMoveCamera(FFsInterpreter &fs)
	{
		// Performs one step towards the target and returns 1 while there is still distance or
		// turning left. A script is expected to call it again, with a wait between calls, until it
		// returns 0.
		FS_CheckArgs(fs, 6);
		AActor *camera = ActorArg(fs, 0), *target = ActorArg(fs, 1);
		if (camera == nullptr || target == nullptr) FS_Error("invalid target for camera\n");
		const double height = Fixed(fs.Args[2]), speed = Fixed(fs.Args[3]);
		const double targetAngle = NormalisedDegrees(Fixed(fs.Args[4]));
		const double turnSpeed = Fixed(fs.Args[5]);
		const DVector3 goal(target->pos.X, target->pos.Y, height);
		const DVector3 offset = goal - camera->pos;
		const double distance = det_sqrt(offset.X * offset.X + offset.Y * offset.Y + offset.Z * offset.Z);
		// The camera is shrunk almost to a point, so that its size hardly matters along the path.
		camera->radius = camera->Height = 1.0 / 8192;
		bool arrived = true;
		if (distance > 0)
		{
			// Moves by the share speed / distance of the offset: 8 of 100 units covers 8 percent
			// in each axis. Once the speed reaches the distance, the camera is put exactly on the
			// goal, so it neither overshoots nor stops short.
			if (speed < distance)
			{
				const DVector3 step = offset * (speed / distance);
				camera->SetOrigin(camera->pos.X + step.X, camera->pos.Y + step.Y, camera->pos.Z + step.Z,
				                  true);
				arrived = false;
			}
			else
				camera->SetOrigin(goal.X, goal.Y, goal.Z, true);
		}
		bool turning = false;
		const double current = camera->angle;
		if (targetAngle != current)
		{
			// The camera's own angle may be any number of turns: the remainder of whole turns
			// (exact, as the subtractions below are) leaves them at most one turn to take off.
			double diff = std::fmod(targetAngle - current, 360.0);
			// Picks the shorter way round: from 350 to 10 the difference is -340, which becomes
			// 20.
			while (diff > 180)
				diff -= 360;
			while (diff < -180)
				diff += 360;
			double next;
			// Without a turn speed the turn is spread over the journey: a difference of 90 with
			// 300 units to go at speed 30 turns 9 degrees. The division is reached just when the
			// camera has not arrived, and then the distance is above zero.
			if (speed > 0 && turnSpeed == 0)
				next = arrived ? targetAngle : current + speed * diff / distance;
			else
			{
				// With a turn speed the angle moves by that fixed amount. If the rest still points
				// the same way the turn goes on; if it is zero or has changed sign the target was
				// reached or passed, and the angle is set to it. From 80 to 90 at 20 the step
				// gives 100, so 90 is used.
				next = NormalisedDegrees(current + (diff > 0 ? turnSpeed : -turnSpeed));
				double remaining = targetAngle - next;
				while (remaining > 180)
					remaining -= 360;
				while (remaining < -180)
					remaining += 360;
				if ((diff > 0 && remaining > 0) || (diff < 0 && remaining < 0))
					turning = true;
				else
					next = targetAngle;
			}
			camera->SetAngle(next, 0);
		}
		fs.Result.SetInt(!arrived || turning);
	}

	// ---- sound and music ----

	void FsStartSound(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		AActor *a = ActorArg(fs, 0);
		// The lookup can register a sound under the name, so it takes effect even if the actor
		// turns out to be missing.
		const int id = FS_SoundIndexFromName(fs.Args[1].ToString().GetText());
		if (a != nullptr && id > 0) S_StartActorSound(a, 4, 0, id, 1.0, 1.0, 0, 0);
	}

	void FsStartSectorSound(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		const int id = FS_SoundIndexFromName(fs.Args[1].ToString().GetText());
		if (id <= 0) return;
		ForTaggedSectors(fs.Level, fs.Args[0].ToInt(),
		                 [&](Sector *sec) { S_StartSectorSound(sec, 4, 0, id, 1.0, 1.0); });
	}

	void FsAmbientSound(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		const int id = FS_SoundIndexFromName(fs.Args[0].ToString().GetText());
		// The sound belongs to no actor or sector, and this call takes its name, so the index is
		// turned back into one.
		if (id > 0) S_StartUnattachedSound(S_SoundName(id), 0, 0, 1.0, 1.0);
	}

	void FsChangeMusic(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		FS_ChangeMusicByName(fs.Args[0].ToString().GetText());
	}

	// ---- explosions, attacks and missiles ----

	void FsSpawnExplosion(FFsInterpreter &fs)
	{
		// Spawns the actor and sends it straight into its Death state. Without a fourth argument
		// it stands at floor height. The result is 1 if it still exists afterwards.
		FS_CheckArgs(fs, 3);
		PClassInfo *type = ResolveMobjType(fs, fs.Args[0]);
		if (type == nullptr) return;
		const double x = Fixed(fs.Args[1]), y = Fixed(fs.Args[2]);
		const double z = fs.ArgCount >= 4 ? Fixed(fs.Args[3]) : FloorHeightAt(fs.Level, x, y);
		AActor *a = AActor::Spawn(fs.Level, type, DVector3(x, y, z), true);
		if (a == nullptr || a->IsDestroyed())
		{
			fs.Result.SetInt(0);
			return;
		}
		// The actor exists for its explosion alone, so it must not stay in the level's kill or
		// item totals.
		a->ClearCounters();
		const FName death("Death");
		FState *state = a->GetClass()->FindState(1, &death, true);
		// SetState reports whether the actor lives on; its death sound is read and played just in
		// that case.
		const bool alive = a->SetState(state);
		if (alive && !a->IsDestroyed() && a->DeathSound.ID > 0)
			S_StartActorSound(a, 4, 0, a->DeathSound.ID, 1.0, 1.0, 0, 0);
		fs.Result.SetInt(!a->IsDestroyed());
	}

	void FsRadiusAttack(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 3);
		AActor *spot = ActorArg(fs, 0), *source = ActorArg(fs, 1);
		const int damage = fs.Args[2].ToInt();
		// The one number serves as both the damage and the distance, so a stronger blast also
		// reaches further.
		if (spot != nullptr && source != nullptr)
			spot->RadiusAttack(source, damage, damage, NAME_None, 1, 0, NAME_None);
	}

	void FsLineAttack(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 3);
		AActor *a = ActorArg(fs, 0);
		if (a == nullptr) return;
		const double angle = Fixed(fs.Args[1]);
		const int damage = fs.Args[2].ToInt();
		// Aiming comes first and supplies the pitch, which lets the shot hit targets above or
		// below along the given angle. Both calls use the same range of 2048.
		const double pitch = a->AimLineAttack(angle, 2048);
		a->LineAttackByPuffName(angle, 2048, pitch, damage, FName("Hitscan"), FName("BulletPuff"));
	}

	void FsSpawnShot2(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		PClassInfo *type = ResolveMobjType(fs, fs.Args[0]);
		// A negative integer as the second argument stands for the trigger. The type is tested
		// first because Number is meaningful for an integer value, and an actor value must go
		// through ActorArg.
		AActor *source =
		    fs.Args[1].Type == svt_int && fs.Args[1].Number < 0 ? fs.TriggerActor() : ActorArg(fs, 1);
		if (type == nullptr || source == nullptr) return;
		const double offset = fs.ArgCount >= 3 ? Fixed(fs.Args[2]) : 0;
		AActor *missile = AActor::Spawn(fs.Level, type,
		                                DVector3(source->pos.X, source->pos.Y, source->pos.Z + offset), true);
		if (missile == nullptr || missile->IsDestroyed()) return;
		if (missile->SeeSound.ID > 0) S_StartActorSound(missile, 2, 0, missile->SeeSound.ID, 1.0, 1.0, 0, 0);
		// A missile's target field names its shooter, which is how its hits are credited to the
		// source.
		missile->target = source;
		missile->angle = source->angle;
		const uint32_t bam = det_BinaryAngle(source->angle * det_DegToBam);
		missile->Vel.X += missile->Speed * FQuarterSineTable::Cos(bam);
		missile->Vel.Y += missile->Speed * FQuarterSineTable::Sin(bam);
		// A missile that hits something at its starting place may be gone at once; the script then
		// gets no actor back.
		if (!missile->CheckMissileSpawn(source->radius) || missile->IsDestroyed()) return;
		fs.Result.SetMobj(missile);
	}

	void FsLineTrigger(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		// Builds a line record in the Doom map format from the type and tag, has the level
		// translate it into this engine's special and arguments, and runs that for the trigger. No
		// line of the map takes part, so the special is given a null line.
		DoomLineRecord mld{};
		mld.special = uint16_t(fs.Args[0].ToInt());
		// Tags are stored as signed 16-bit numbers, so 40000 turns into -25536.
		mld.tag = int16_t(fs.ArgCount >= 2 ? fs.Args[1].ToInt() : 0);
		Line line{};
		if (!fs.Level->TranslatePlayLineDef(&line, &mld)) return;
		ExecuteSpecial(fs.Level, line.special, nullptr, fs.TriggerActor(), false, line.args[0], line.args[1],
		               line.args[2], line.args[3], line.args[4]);
	}

	void FsSetLineTrigger(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		DoomLineRecord mld{};
		mld.special = uint16_t(fs.Args[1].ToInt());
		mld.tag = int16_t(fs.ArgCount >= 3 ? fs.Args[2].ToInt() : 0);
		Line translated{};
		// The type is translated once, before any line is touched; if that fails, the lines keep
		// their old specials.
		if (!fs.Level->TranslatePlayLineDef(&translated, &mld)) return;
		ForLinesWithId(fs.Level, fs.Args[0].ToInt(),
		               [&](Line *line)
		               {
			               line->special = translated.special;
			               for (int i = 0; i < 5; i++)
				               line->args[i] = translated.args[i];
			               // Just the bits of this mask come from the translation. The line's
			               // other flags, such as those for blocking, keep their values.
			               line->flags = (line->flags & ~0x803E00u) | (translated.flags & 0x803E00u);
		               });
	}
} // namespace

int FS_SoundIndexFromName(const char *name)
{
	// A name that is already a sound needs no lump search. The end of this function registers new
	// names under the script's own spelling, so later calls are answered here.
	const int id = S_FindSound(name);
	if (id > 0) return id;
	// Sources name sounds by their lump; the Doom-like games' lumps carry the DS prefix, so that
	// form is tried first there and second elsewhere. The name becomes a sound of its own.
	FString prefixed = "DS";
	prefixed.AppendFormat("%.35s", name);
	// The session's game types: 1 Doom, 8 Strife, 16 Chex.
	const bool doomLike = (GameSessionService->GameType() & (1 | 8 | 16)) != 0;
	const char *first = doomLike ? prefixed.GetText() : name;
	const char *second = doomLike ? name : prefixed.GetText();
	// Just the first form is looked up; if it is not found the second is taken untested. In Doom
	// "pistol" tries DSpistol and falls back to pistol.
	const char *lump = fileSystem.CheckNumForFullName(first, true, FileSys::Sounds) >= 0 ? first : second;
	return S_AddSoundDuringPlay(name, lump);
}

bool FS_ChangeMusicByName(const char *name)
{
	// Tried in this order: the name as given, with O_ and with D_, so "runnin" ends up at D_runnin
	// if neither of the others exists. The first lump found is played, and the lengths are cut to
	// keep the names bounded.
	FString candidates[3];
	candidates[0].Format("%.40s", name);
	candidates[1].Format("O_%.38s", name);
	candidates[2].Format("D_%.38s", name);
	for (const FString &candidate : candidates)
	{
		if (fileSystem.CheckNumForName(candidate.GetText(), FileSys::Music) < 0) continue;
		S_ChangeMusic(candidate.GetText(), 1, true, false);
		return true;
	}
	// With no lump found the current music is stopped instead of playing on, and the caller is
	// told so.
	S_StopMusic(false);
	return false;
}

// Must run once the actor classes exist and before a script uses a type number, since until then
// each number is reported as unknown. Each entry is written again on every call, so it may be
// repeated after the classes change.
void FS_ResolveMobjTypes()
{
	static const FName actorName("Actor");
	for (int i = 0; i < FS_NUMMOBJTYPES; i++)
	{
		PClassInfo *cls = PClassInfo::FindClass(MobjTypeNames[i]);
		FsMobjTypes[i] = cls != nullptr && cls->IsDescendantOf(actorName) ? cls : nullptr;
	}
}

// Ties each script name to its handler in the global script. Several names can share a handler, as
// "ceilheight" and "ceilingheight" do, so changing a handler changes each of its names.
void FS_RegisterGameFunctions(DFsScript *global)
{
	static const struct
	{
		const char *Name;
		FsHandler Handler;
	} functions[] = {
	    {"playermsg", FsPlayerMsg},
	    {"playertip", FsPlayerTip},
	    {"playeringame", FsPlayerInGame},
	    {"playername", FsPlayerName},
	    {"playeraddfrag", FsPlayerAddFrag},
	    {"playerobj", FsPlayerObj},
	    {"isplayerobj", FsIsPlayerObj},
	    {"isobjplayer", FsIsPlayerObj},
	    {"playerkeys", FsPlayerKeys},
	    {"playerammo", FsPlayerAmmo},
	    {"maxplayerammo", FsMaxPlayerAmmo},
	    {"playerweapon", FsPlayerWeapon},
	    {"playerselwep", FsPlayerSelWep},
	    {"spawn", FsSpawn},
	    {"spawnexplosion", FsSpawnExplosion},
	    {"radiusattack", FsRadiusAttack},
	    {"kill", FsKill},
	    {"removeobj", FsRemoveObj},
	    {"objx", FsObjX},
	    {"objy", FsObjY},
	    {"objz", FsObjZ},
	    {"testlocation", FsTestLocation},
	    {"teleport", FsTeleportFog},
	    {"silentteleport", FsSilentTeleport},
	    {"damageobj", FsDamageObj},
	    {"healobj", FsHealObj},
	    {"player", FsPlayer},
	    {"objsector", FsObjSector},
	    {"objflag", FsObjFlag},
	    {"pushobj", FsPushObj},
	    {"pushthing", FsPushObj},
	    {"objangle", FsObjAngle},
	    {"objhealth", FsObjHealth},
	    {"objdead", FsObjDead},
	    {"reactiontime", FsReactionTime},
	    {"objreactiontime", FsReactionTime},
	    {"objtarget", FsObjTarget},
	    {"objmomx", FsObjMomX},
	    {"objmomy", FsObjMomY},
	    {"objmomz", FsObjMomZ},
	    {"spawnmissile", FsSpawnMissile},
	    {"mapthings", FsMapThings},
	    {"objtype", FsObjType},
	    {"mapthingnumexist", FsMapThingNumExist},
	    {"objstate", FsObjState},
	    {"resurrect", FsResurrect},
	    {"lineattack", FsLineAttack},
	    {"setobjposition", FsSetObjPosition},
	    {"floorheight", FsFloorHeight},
	    {"floortext", FsFloorTexture},
	    {"floortexture", FsFloorTexture},
	    {"movefloor", FsMoveFloor},
	    {"ceilheight", FsCeilingHeight},
	    {"ceilingheight", FsCeilingHeight},
	    {"moveceil", FsMoveCeiling},
	    {"moveceiling", FsMoveCeiling},
	    {"ceilingtexture", FsCeilingTexture},
	    {"ceiltext", FsCeilingTexture},
	    {"lightlevel", FsLightLevel},
	    {"fadelight", FsFadeLight},
	    {"setcamera", FsSetCamera},
	    {"clearcamera", FsClearCamera},
	    {"movecamera", FsMoveCamera},
	    {"startsound", FsStartSound},
	    {"startsectorsound", FsStartSectorSound},
	    {"ambientsound", FsAmbientSound},
	    {"startambiantsound", FsAmbientSound},
	    {"changemusic", FsChangeMusic},
	    {"opendoor", FsOpenDoor},
	    {"closedoor", FsCloseDoor},
	    {"setlinetexture", FsSetLineTexture},
	    {"linetrigger", FsLineTrigger},
	    {"lineflag", FsLineFlag},
	    {"setlineblocking", FsSetLineBlocking},
	    {"setlinetrigger", FsSetLineTrigger},
	    {"setlinemnblock", FsSetLineMnBlock},
	    {"objawaken", FsObjAwaken},
	    {"spawnshot2", FsSpawnShot2},
	    {"setcolor", FsSetColor},
	    {"objradius", FsObjRadius},
	    {"objheight", FsObjHeight},
	    {"thingcount", FsThingCount},
	    {"killinsector", FsKillInSector},
	    {"giveinventory", FsGiveInventory},
	    {"takeinventory", FsTakeInventory},
	    {"checkinventory", FsCheckInventory},
	    {"setweapon", FsSetWeapon},
	};
	for (const auto &entry : functions)
		global->NewFunction(entry.Name, entry.Handler);
}
