// The script natives of moving, colliding, bouncing, falling, missiles and crushing, with the
// native bodies of their hooks.
#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/actors/corpses.h"
#include "simulation/actors/divesounds.h"
#include "simulation/actors/missiles.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/actors/tickmovement.h"

// Gives scripts their way into the native code for movement, collision, bouncing, water and
// missiles. The functions take the actor as their first parameter and largely forward to an AActor
// method or a free function, while a few are fixed default answers for hooks. Where a function
// does more, it guards the arguments, picks an overload or puts actor state back afterwards. The
// registrations at the end tie each function to its script name, so a new native needs both a
// function and a registration.
static bool Actor_CanCollideWith(AActor *, AActor *, bool)
{
	return true;
}

static void Actor_CollidedWith(AActor *, AActor *, bool) {}

static bool Actor_CanCrossLine(AActor *, Line *, DVector3)
{
	// Neither the line nor the position is looked at: unless a script overrides the hook, the
	// crossing is allowed.
	return true;
}

static bool Actor_Slam(AActor *self, AActor *victim)
{
	return self->Slam(victim);
}

static void Actor_FallAndSink(AActor *self, double grav, double oldfloorz)
{
	self->FallAndSink(grav, oldfloorz);
}

static int Actor_SpecialMissileHit(AActor *, AActor *)
{
	return -1;
}

static bool Actor_Grind(AActor *self, bool items)
{
	return Grind(self, items);
}

static int Actor_GetGibHealth(AActor *self)
{
	// The answer comes from the free function NativeGibHealth, which holds the native rule behind
	// the script hook.
	return NativeGibHealth(self);
}

// A script's non-finite position would carry the actor out of every map; such a move is refused
// and leaves the actor where it was.
static bool Actor_TryMove(AActor *self, DVector2 pos, int dropoff, bool missilecheck, FCheckPosition *tm)
{
	// Catches NaN as well as both infinities, and comes before tm is used, so a refused move
	// leaves the caller's tm as it was.
	if (!std::isfinite(pos.X) || !std::isfinite(pos.Y)) return false;
	// A script may pass no tm. The overload takes it by reference, so it is dereferenced only
	// after the null test; with one given, the caller's own structure is used for the move.
	if (tm != nullptr) return self->TryMove(pos, dropoff, nullptr, *tm, missilecheck);
	return self->TryMove(pos, dropoff, nullptr, missilecheck);
}

static bool Actor_FastProjectileMove(AActor *self)
{
	return P_FastProjectileMove(self);
}

static bool Actor_CheckMove(AActor *self, DVector2 pos, int flags, FCheckPosition *tm)
{
	// Same choice as in TryMove: the caller's structure when there is one, otherwise the overload
	// that does without. Note that flags comes last in the longer form.
	if (tm != nullptr) return self->CheckMove(pos, *tm, flags);
	return self->CheckMove(pos, flags);
}

static bool Actor_TestMobjLocation(AActor *self)
{
	return self->TestMobjLocation();
}

static bool Actor_TestMobjZ(AActor *self, bool quick, TNativeResult<AActor *> blocker)
{
	// Dereferencing the wrapper and taking the address again yields a plain AActor pointer slot,
	// through which TestMobjZ can hand the blocking actor back beside its bool.
	return self->TestMobjZ(quick, &*blocker);
}

// A given line stands in for the blocking line during the bounce only.
static bool Actor_BounceWall(AActor *self, Line *line)
{
	// Without a line, the bounce works with whatever BlockingLine the actor already holds.
	if (line == nullptr) return self->BounceWall();
	// Saved before the overwrite and put back after the bounce, so later code sees the blocking
	// line of the actor's real last move. The result is kept in a local because the restore has to
	// happen before returning.
	Line *const blocking = self->BlockingLine;
	self->BlockingLine = line;
	const bool result = self->BounceWall();
	self->BlockingLine = blocking;
	return result;
}

static bool Actor_BounceActor(AActor *self, AActor *blocker, bool ontop)
{
	return self->BounceActor(blocker, ontop);
}

static bool Actor_ReflectOffActor(AActor *self, AActor *blocker)
{
	// A null blocker means no reflection; the short circuit keeps the method from being called
	// with it.
	return blocker != nullptr && self->ReflectOffActor(blocker);
}

static void Actor_ExplodeMissile(AActor *self, Line *line, AActor *target, bool onsky)
{
	self->ExplodeMissile(line, target, onsky);
}

// The selector names whose damage is asked for; 0 is the actor itself.
static int Actor_GetMissileDamage(AActor *self, int mask, int add, int selector)
{
	// The selector is resolved from self, but mask and add are then applied to the chosen actor's
	// damage, not to self's. A selector that leads to no actor gives 0.
	AActor *chosen = self->GetPointer(selector);
	return chosen != nullptr ? chosen->GetMissileDamage(mask, add) : 0;
}

static bool Actor_CanSeek(AActor *self, AActor *target)
{
	// No target counts as one that cannot be sought, so a script may pass a pointer that has
	// become null.
	return target != nullptr && self->CanSeek(target);
}

static void Actor_PlayBounceSound(AActor *self, bool onfloor)
{
	self->PlayBounceSound(onfloor);
}

static bool Actor_HitFloor(AActor *self)
{
	return self->HitFloor();
}

static bool Actor_HitWater(AActor *self, TNotNull<Sector, "sec"> sec, DVector3 pos, bool checkabove,
                           bool alert, bool force)
{
	return self->HitWater(sec, pos, checkabove, alert, force);
}

static bool Actor_UpdateWaterLevel(AActor *self, bool splash)
{
	// Has to be read before the update overwrites waterlevel. An actor going from 0 to 2 passes 0
	// to the sound code, which can read the 2 from the actor itself.
	const int oldlevel = self->waterlevel;
	self->UpdateWaterLevel(splash);
	self->UpdateWaterDepth(false);
	// The updates may end with the actor destroyed, in which case no sound is started on it.
	if (!self->IsDestroyed()) PlayDiveOrSurfaceSounds(self, oldlevel);
	// The result is false whatever the update did; a script that wants the outcome reads
	// waterlevel.
	return false;
}

static void Actor_AdjustFloorClip(AActor *self)
{
	// The script name AdjustFloorClip leads to the variant with a condition, so a call from script
	// need not change the clip.
	self->AdjustFloorClipUnlessSpecial();
}

static void Actor_CheckFakeFloorTriggers(AActor *self, double oldz, bool oldz_has_viewheight)
{
	self->CheckFakeFloorTriggers(oldz, oldz_has_viewheight);
}

static bool Actor_TeleportMove(AActor *self, DVector3 pos, bool telefrag, bool modifyactor)
{
	// All three coordinates are tested, since this move sets the height as well, unlike TryMove
	// with its two. A refused teleport returns before any telefragging can start.
	if (!std::isfinite(pos.X) || !std::isfinite(pos.Y) || !std::isfinite(pos.Z)) return false;
	return self->TeleportMove(pos, telefrag, modifyactor);
}

static void Actor_Crash(AActor *self)
{
	self->Crash();
}

static void Actor_PlaySpawnSound(AActor *self, AActor *missile)
{
	// The order turns round here: in script self is the actor that spawned the missile, while the
	// static method takes the missile first.
	AActor::PlaySpawnSound(missile, self);
}

static AActor *Actor_SpawnMissile(AActor *self, TNotNull<AActor, "dest"> dest, PClassInfo *type,
                                  AActor *owner)
{
	return self->SpawnMissile(dest, type, owner);
}

static AActor *Actor_SpawnMissileXYZ(AActor *self, DVector3 pos, TNotNull<AActor, "dest"> dest,
                                     PClassInfo *type, bool checkspawn, AActor *owner)
{
	// The position leads and self comes second, as the source of the missile. The owner is a
	// separate argument, so the two can differ.
	return P_SpawnMissileXYZ(pos, self, dest, type, checkspawn, owner);
}

static AActor *Actor_SpawnMissileZ(AActor *self, double z, TNotNull<AActor, "dest"> dest, PClassInfo *type)
{
	return self->SpawnMissileZ(z, dest, type);
}

static AActor *Actor_OldSpawnMissile(AActor *self, TNotNull<AActor, "dest"> dest, PClassInfo *type,
                                     AActor *owner)
{
	return self->OldSpawnMissile(dest, type, owner);
}

static AActor *Actor_SpawnMissileAngleZSpeed(AActor *self, double z, PClassInfo *type, double angle,
                                             double vz, double speed, AActor *owner, bool checkspawn)
{
	return self->SpawnMissileAngleZSpeed(z, type, angle, vz, speed, owner, checkspawn);
}

static AActor *Actor_SpawnMissileZAimed(AActor *self, double z, TNotNull<AActor, "dest"> dest,
                                        PClassInfo *type)
{
	return self->SpawnMissileZAimed(z, dest, type);
}

static AActor *Actor_SpawnSubMissile(AActor *self, PClassInfo *type, TNotNull<AActor, "target"> target)
{
	// The target is declared as not null in the signature, so it is passed on without a test; the
	// same goes for dest in the spawners above.
	return self->SpawnSubMissile(type, target);
}

static bool Actor_CheckMissileSpawn(AActor *self, double maxdist)
{
	return self->CheckMissileSpawn(maxdist);
}

// Each registration names the class, the script method and the function that serves it. The
// function's parameters have to stay in step with the script declaration, so change both together.
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, CanCollideWith, Actor_CanCollideWith);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, CollidedWith, Actor_CollidedWith);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, CanCrossLine, Actor_CanCrossLine);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, Slam, Actor_Slam);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, FallAndSink, Actor_FallAndSink);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, SpecialMissileHit, Actor_SpecialMissileHit);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, Grind, Actor_Grind);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, GetGibHealth, Actor_GetGibHealth);
DEFINE_NATIVE_METHOD(AActor, TryMove, Actor_TryMove);
DEFINE_NATIVE_METHOD(AActor, CheckMove, Actor_CheckMove);
DEFINE_NATIVE_METHOD(AActor, FastProjectileMove, Actor_FastProjectileMove);
DEFINE_NATIVE_METHOD(AActor, TestMobjLocation, Actor_TestMobjLocation);
DEFINE_NATIVE_METHOD(AActor, TestMobjZ, Actor_TestMobjZ);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, BounceWall, Actor_BounceWall);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, BounceActor, Actor_BounceActor);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, ReflectOffActor, Actor_ReflectOffActor);
DEFINE_NATIVE_METHOD(AActor, ExplodeMissile, Actor_ExplodeMissile);
DEFINE_NATIVE_METHOD(AActor, GetMissileDamage, Actor_GetMissileDamage);
DEFINE_NATIVE_METHOD(AActor, CanSeek, Actor_CanSeek);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, PlayBounceSound, Actor_PlayBounceSound);
DEFINE_NATIVE_METHOD(AActor, HitFloor, Actor_HitFloor);
DEFINE_NATIVE_METHOD(AActor, HitWater, Actor_HitWater);
DEFINE_NATIVE_METHOD(AActor, UpdateWaterLevel, Actor_UpdateWaterLevel);
DEFINE_NATIVE_METHOD(AActor, AdjustFloorClip, Actor_AdjustFloorClip);
DEFINE_NATIVE_METHOD(AActor, CheckFakeFloorTriggers, Actor_CheckFakeFloorTriggers);
DEFINE_NATIVE_METHOD(AActor, TeleportMove, Actor_TeleportMove);
DEFINE_NATIVE_METHOD(AActor, Crash, Actor_Crash);
DEFINE_NATIVE_METHOD(AActor, SpawnMissile, Actor_SpawnMissile);
DEFINE_NATIVE_METHOD(AActor, PlaySpawnSound, Actor_PlaySpawnSound);
DEFINE_NATIVE_METHOD(AActor, SpawnMissileXYZ, Actor_SpawnMissileXYZ);
DEFINE_NATIVE_METHOD(AActor, SpawnMissileZ, Actor_SpawnMissileZ);
DEFINE_NATIVE_METHOD(AActor, OldSpawnMissile, Actor_OldSpawnMissile);
DEFINE_NATIVE_METHOD(AActor, SpawnMissileAngleZSpeed, Actor_SpawnMissileAngleZSpeed);
DEFINE_NATIVE_METHOD(AActor, SpawnMissileZAimed, Actor_SpawnMissileZAimed);
DEFINE_NATIVE_METHOD(AActor, SpawnSubMissile, Actor_SpawnSubMissile);
DEFINE_NATIVE_METHOD(AActor, CheckMissileSpawn, Actor_CheckMissileSpawn);
