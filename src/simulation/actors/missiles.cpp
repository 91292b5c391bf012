// Spawning missiles: aimed at a target, along an angle, from another missile or along a
// player's aim, and the check that a fresh missile does not start inside a wall or an actor.
#include <algorithm>
#include <cmath>

#include "simulation/actors/missiles.h"

#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorscriptfields.h"
#include "simulation/actors/actorsound.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/actors/hitscan.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/records/player.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/actors/positioncheck.h"
#include "framework/utility/printf.h"

namespace
{
	// Each spawner here creates its missile through SpawnFor, records the shooter or a given actor
	// in the missile's target field, and sets angle and Vel. CheckMissileSpawn then pushes the
	// missile forward along Vel and tests the place, so Vel has to be filled in before that call.
	// SpawnMissile and SpawnMissileZ are thin fronts for P_SpawnMissileXYZ, and SpawnMissileZAimed
	// ends in SpawnMissileAngleZSpeed. Shadow spread draws from one shared random source, so
	// adding, dropping or reordering a draw changes the results of later ones.
	FNamedRNG pr_spawnmissile("SpawnMissile");
	FNamedRNG pr_checkmissilespawn("CheckMissileSpawn");

	// Halving an advance 1,100 times takes any finite double below the smallest subnormal.
	constexpr int MAX_ADVANCE_HALVINGS = 1100;
	constexpr int LINE_HORIZON = 9;
	// Passed as the angle to SpawnPlayerMissile, this means "use the actor's own angle". It is
	// compared exactly, so callers must pass this very value.
	constexpr double NO_ANGLE = 1e37;
	// Set in `aimflags`, this bit makes SpawnPlayerMissile search with AimLineAttack whatever
	// `noautoaim` or the ready weapon says.
	constexpr int AIM_NOAUTOAIM_FLAG = 0x40;

	int GroupOf(const AActor *actor)
	{
		return actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	}

	// `other` seen from `actor`'s portal group.
	DVector3 SeenFrom(const AActor *actor, const AActor *other)
	{
		// The displacement runs from the other actor's group to this one's and shifts X and Y
		// only; Z is the same in both.
		const DVector2 d = PortalDisplacement(actor->Level, GroupOf(other), GroupOf(actor));
		return DVector3(other->pos.X + d.X, other->pos.Y + d.Y, other->pos.Z);
	}

	int RandomByte()
	{
		return int(pr_spawnmissile.GenRand32() & 255);
	}

	// The player's index plus one, so that 0 can mean "no player": an actor played by players[2]
	// gives 3.
	uint8_t FriendPlayerOf(const AActor *actor)
	{
		if (actor == nullptr || actor->player == nullptr) return 0;
		const ptrdiff_t index = actor->player - players;
		return index >= 0 && index < MAXPLAYERS ? uint8_t(index + 1) : 0;
	}

	// These two values stand in for a height and are matched exactly, so callers must test for
	// them before adding or subtracting anything from Z.
	bool IsHeightMarker(double z)
	{
		return z == ONFLOORZ || z == ONCEILINGZ;
	}

	AActor *SpawnFor(AActor *shooter, PClassInfo *type, const DVector3 &pos)
	{
		if (shooter->Level == nullptr) return nullptr;
		AActor *missile = AActor::Spawn(shooter->Level, type, pos, true);
		// Spawning can end with the missile already destroyed; callers see that as null and need
		// no check of their own.
		if (missile == nullptr || missile->IsDestroyed()) return nullptr;
		// The sound starts before the caller has filled in the missile's target, which is why the
		// shooter is handed over explicitly.
		AActor::PlaySpawnSound(missile, shooter);
		return missile;
	}

	// Whether a shadow spreads the shooter's aim at `dest`: the target's own SHADOW, or an actor
	// that blocks aim on the way (whose penalty then counts).
	bool ShadowSpreads(AActor *shooter, AActor *dest, double *penalty)
	{
		// A shooter that sees the invisible aims true, unless SHADOWAIM makes it subject to
		// shadows all the same.
		if ((shooter->flags6 & AF6_SEEINVISIBLE) && !(shooter->flags9 & AF9_SHADOWAIM)) return false;
		if (!(dest->flags & AF1_SHADOW) && !(shooter->flags9 & AF9_DOSHADOWBLOCK)) return false;
		const DVector3 from(shooter->pos.X, shooter->pos.Y, shooter->pos.Z + shooter->Height / 2);
		AActor *blocker = FindShadowBlocker(shooter, dest, from);
		*penalty = blocker != nullptr ? blocker->ShadowPenaltyFactor : dest->ShadowPenaltyFactor;
		return (dest->flags & AF1_SHADOW) || blocker != nullptr;
	}
} // namespace

AActor *P_SpawnMissileXYZ(DVector3 pos, AActor *source, AActor *dest, PClassInfo *type, bool checkspawn,
                          AActor *owner)
{
	if (source == nullptr || type == nullptr) return nullptr;
	if (dest == nullptr)
	{
		Printf("P_SpawnMissileXYZ: Tried to shoot %s from %s with no destination\n",
		       type->TypeName.GetChars(), source->GetClass()->TypeName.GetChars());
		return nullptr;
	}
	// A shooter sunk into the floor fires from correspondingly lower.
	if (!IsHeightMarker(pos.Z)) pos.Z -= source->Floorclip;
	AActor *missile = SpawnFor(source, type, pos);
	if (missile == nullptr) return nullptr;
	missile->target = owner != nullptr ? owner : source;

	const DVector3 dpos = SeenFrom(source, dest);
	DVector3 velocity(dpos.X - source->pos.X, dpos.Y - source->pos.Y, 0);
	if (!(missile->flags3 & (AF3_FLOORHUGGER | AF3_CEILINGHUGGER)))
	{
		// The climb is measured from feet to feet, not from the spawn height, so a missile
		// starting 32 above the source's feet arrives 32 above the target's.
		velocity.Z = dpos.Z - source->pos.Z;
		// From above the target's top, aim at the top rather than the feet.
		const double above = pos.Z - source->pos.Z;
		// Starting 100 above the source's feet at a target 56 high takes 44 off the climb, so the
		// missile arrives at 56, the target's top.
		if (above >= dest->Height) velocity.Z -= above - dest->Height;
	}
	const double length = velocity.Length();
	// Until here `velocity` is an offset in map units; this scales it to the missile's Speed. With
	// both actors at one point the length is 0 and the missile is left without motion instead of
	// dividing by zero.
	if (length != 0) velocity *= missile->Speed / length;
	missile->Vel = velocity;

	double penalty = 0;
	if (ShadowSpreads(source, dest, &penalty))
	{
		// The difference of two bytes lies between -255 and 255 and favours small values. Draws of
		// 200 and 72 give 128 * 0.087890625 = 11.25 degrees, before the two factors scale it.
		const int a = RandomByte(), b = RandomByte();
		const double spread = (a - b) * 0.087890625 * source->ShadowAimFactor * penalty;
		const double c = AngleCos(spread), s = AngleSin(spread);
		missile->Vel = DVector3(missile->Vel.X * c - missile->Vel.Y * s,
		                        missile->Vel.X * s + missile->Vel.Y * c, missile->Vel.Z);
		if (source->flags9 & AF9_SHADOWAIMVERT)
		{
			// The vertical spread replaces the climb worked out above instead of adding to it.
			const int c1 = RandomByte(), c2 = RandomByte();
			missile->Vel.Z =
			    -AngleSin((c1 - c2) * 0.087890625 * source->ShadowAimFactor * penalty) * missile->Speed;
		}
	}
	// Taken from the final velocity, so the missile also faces the way the spread turned it.
	missile->angle = VectorAngle(missile->Vel.X, missile->Vel.Y);
	if (missile->flags4 & AF4_SPECTRAL)
		missile->FriendPlayer = FriendPlayerOf(owner != nullptr ? owner : source);
	// A null result does not mean that nothing happened: the missile was spawned, its sound was
	// started, and CheckMissileSpawn has already dealt with it.
	if (checkspawn && !missile->CheckMissileSpawn(source->radius)) return nullptr;
	return missile;
}

void AActor::PlaySpawnSound(AActor *missile, AActor *spawner)
{
	if (missile == nullptr || missile->SeeSound.ID == 0) return;
	// By default the missile itself carries the sound. With SPAWNSOUNDSOURCE the shooter does, on
	// its weapon channel, and without a shooter it comes from the missile's position unless the
	// sector is silent.
	if (!(missile->flags & AF1_SPAWNSOUNDSOURCE))
		ActorStartSound(missile, CHAN_VOICE, missile->SeeSound, 1, ATTN_NORM);
	else if (spawner != nullptr)
		ActorStartSound(spawner, CHAN_WEAPON, missile->SeeSound, 1, ATTN_NORM);
	else if (missile->CurSector == nullptr || !(missile->CurSector->Flags & SECF_SILENT))
		PointStartSound(missile->Level, missile->pos, CHAN_WEAPON, missile->SeeSound, 1, ATTN_NORM);
}

AActor *AActor::SpawnMissile(AActor *dest, PClassInfo *type, AActor *owner)
{
	double z = pos.Z + 32;
	// The muzzle follows the shooter's bob. At 5.625 degrees per unit of phase a cycle takes 64
	// units, and 16 units in, at 90 degrees, the lift peaks at 8 * FloatBobStrength.
	if ((flags2 & AF2_FLOATBOB) && Level != nullptr)
		z += AngleSin((Level->maptime * FloatBobFactor + FloatBobPhase) * 5.625) * 8 * FloatBobStrength;
	return P_SpawnMissileXYZ(DVector3(pos.X, pos.Y, z), this, dest, type, true, owner);
}

AActor *AActor::SpawnMissileZ(double z, AActor *dest, PClassInfo *type)
{
	return P_SpawnMissileXYZ(DVector3(pos.X, pos.Y, z), this, dest, type, true, nullptr);
}

AActor *AActor::OldSpawnMissile(AActor *dest, PClassInfo *type, AActor *owner)
{
	if (type == nullptr || dest == nullptr) return nullptr;
	AActor *missile = SpawnFor(this, type, DVector3(pos.X, pos.Y, pos.Z + 32));
	if (missile == nullptr) return nullptr;
	// There is no fallback to the shooter here: a null owner leaves the missile with a null
	// target.
	missile->target = owner;
	const DVector3 dpos = SeenFrom(this, dest);
	missile->angle = VectorAngle(dpos.X - pos.X, dpos.Y - pos.Y);
	missile->Vel.X = AngleCos(missile->angle) * missile->Speed;
	missile->Vel.Y = AngleSin(missile->angle) * missile->Speed;
	const double dist = DVector2(dpos.X - pos.X, dpos.Y - pos.Y).Length();
	// The climb is spread over the flight time. At distance 320 and Speed 10 the flight takes 32
	// tics, so a target 64 higher gives Vel.Z = 2. Both lower bounds of 1 keep the divisors away
	// from zero.
	missile->Vel.Z = (dpos.Z - pos.Z) / std::max(dist / std::max(missile->Speed, 1.0), 1.0);
	if (missile->flags4 & AF4_SPECTRAL) missile->FriendPlayer = FriendPlayerOf(owner);
	// The result is not passed on, so unlike the other spawners this one returns the missile even
	// when it could not start.
	missile->CheckMissileSpawn(radius);
	return missile;
}

AActor *AActor::SpawnMissileAngleZSpeed(double z, PClassInfo *type, double angle, double vz, double speed,
                                        AActor *owner, bool checkspawn)
{
	if (type == nullptr) return nullptr;
	if (!IsHeightMarker(z)) z -= Floorclip;
	AActor *missile = SpawnFor(this, type, DVector3(pos.X, pos.Y, z));
	if (missile == nullptr) return nullptr;
	missile->angle = angle;
	missile->target = owner != nullptr ? owner : this;
	// `speed` covers the horizontal part only and overrides the missile's own Speed; `vz` comes on
	// top of it.
	missile->Vel = DVector3(AngleCos(angle) * speed, AngleSin(angle) * speed, vz);
	if (missile->flags4 & AF4_SPECTRAL)
		missile->FriendPlayer = FriendPlayerOf(owner != nullptr ? owner : this);
	if (checkspawn && !missile->CheckMissileSpawn(radius)) return nullptr;
	return missile;
}

AActor *AActor::SpawnMissileZAimed(double z, AActor *dest, PClassInfo *type)
{
	if (type == nullptr || dest == nullptr) return nullptr;
	// The flight time is needed before any missile exists, so the speed comes from the type.
	const double speed = GetDefaultSpeed(type);
	const DVector3 dpos = SeenFrom(this, dest);
	const double dist = DVector2(dpos.X - pos.X, dpos.Y - pos.Y).Length();
	const double time = speed != 0 ? dist / speed : 0;
	double vz = time != 0 ? (dpos.Z - pos.Z) / time : speed;
	// The heading is the shooter's current angle; `dest` decides only the climb and the shadow
	// spread. A caller who wants a hit must face the target first.
	double an = angle;
	double penalty = 0;
	if (ShadowSpreads(this, dest, &penalty))
	{
		const int a = RandomByte(), b = RandomByte();
		an += (a - b) * 0.044444444444444446 * ShadowAimFactor * penalty;
		if (flags9 & AF9_SHADOWAIMVERT)
		{
			const int c1 = RandomByte(), c2 = RandomByte();
			vz -= AngleSin((c1 - c2) * 0.044444444444444446 * ShadowAimFactor * penalty) * speed;
		}
	}
	return SpawnMissileAngleZSpeed(z, type, an, vz, speed, nullptr, true);
}

AActor *AActor::SpawnSubMissile(PClassInfo *type, AActor *dest)
{
	if (type == nullptr) return nullptr;
	AActor *missile = SpawnFor(this, type, pos);
	if (missile == nullptr) return nullptr;
	// `dest` is only recorded as the target; the flight follows this actor's own angle.
	missile->target = dest;
	missile->angle = angle;
	missile->Vel.X = AngleCos(angle) * missile->Speed;
	missile->Vel.Y = AngleSin(angle) * missile->Speed;
	if (missile->flags4 & AF4_SPECTRAL)
		missile->FriendPlayer =
		    ((flags & AF1_MISSILE) && (flags4 & AF4_SPECTRAL)) ? FriendPlayer : FriendPlayerOf(dest);
	if (!missile->CheckMissileSpawn(radius)) return nullptr;
	// Set after the spawn check, so this climb has no part in the step taken there. Positive pitch
	// points down, hence the minus sign.
	missile->Vel.Z = -AngleSin(AimLineAttack(angle, 1024)) * missile->Speed;
	return missile;
}

AActor *AActor::SpawnPlayerMissile(PClassInfo *type, double angle, double x, double y, double z,
                                   AActor **linetarget, AActor **missileOut, bool nofreeaim, bool noautoaim,
                                   int aimflags)
{
	// Both outputs are cleared before the first return, so callers can read them whatever the
	// outcome.
	if (missileOut != nullptr) *missileOut = nullptr;
	if (linetarget != nullptr) *linetarget = nullptr;
	if (type == nullptr) return nullptr;
	if (angle == NO_ANGLE) angle = this->angle;
	const double vrange = nofreeaim ? 35 : 0;
	double aimpitch = pitch;
	const bool autoaims = (aimflags & AIM_NOAUTOAIM_FLAG) || player == nullptr ||
	                      AActor::Checked(player->ReadyWeapon) == nullptr ||
	                      !(noautoaim || ReadyWeaponRefusesAutoaim(this));
	if (autoaims)
	{
		// Straight ahead, then a little to either side; a player who aims by looking and wants
		// no auto-aim gets only the first look.
		const AActor *missileDefaults = reinterpret_cast<const AActor *>(type->Defaults);
		// A maxtargetrange of 16 in the missile's defaults gives 16 * 64 = 1024, the same as the
		// range used when none is set.
		const double range = missileDefaults != nullptr && missileDefaults->maxtargetrange > 0
		                         ? missileDefaults->maxtargetrange * 64
		                         : 1024;
		const bool lookOnly =
		    player != nullptr && !nofreeaim && FreeLookAllowed(this) && AutoaimTurnedOff(this);
		static const double offsets[3] = {0, 5.625, -5.625};
		FTranslatedLineTarget t;
		for (int i = 0; i < 3; i++)
		{
			aimpitch = AimLineAttack(angle + offsets[i], range, &t, vrange, aimflags & ~0x80);
			if (t.linetarget != nullptr)
			{
				// The angle changes only just before the loop ends, so each look is offset from
				// the original angle and the offsets do not add up.
				angle += offsets[i];
				break;
			}
			if (lookOnly) break;
		}
		if (linetarget != nullptr) *linetarget = t.linetarget;
		// With nothing found the shot goes level, unless the player may look freely and free aim
		// is on; then the pitch from the last look stands.
		if (t.linetarget == nullptr && (nofreeaim || !FreeLookAllowed(this))) aimpitch = 0;
	}

	if (!IsHeightMarker(z))
	{
		double offset = 4;
		if (player != nullptr)
		{
			static const FName nameAttackZOffset("AttackZOffset");
			offset = (ActorScriptDouble(this, nameAttackZOffset, 8) - 4) * player->crouchfactor;
		}
		// The given `z` is an offset from the middle of the body. With Height 56, an offset of 4
		// and `z` 0 the missile starts 32 above the feet, and it is never placed below floorz.
		z = std::max(pos.Z + Height / 2 - Floorclip + offset + z, floorz);
	}
	const DVector2 spot = OffsetPositionThroughPortals(this, DVector2(x, y));
	AActor *missile = SpawnFor(this, type, DVector3(spot.X, spot.Y, z));
	if (missile == nullptr) return nullptr;
	// Handed out before the spawn check, so a caller can still reach a missile that failed it
	// although the return value is null.
	if (missileOut != nullptr) *missileOut = missile;
	missile->target = this;
	missile->angle = angle;
	if (missile->flags3 & (AF3_FLOORHUGGER | AF3_CEILINGHUGGER))
		missile->Vel = DVector3(AngleCos(angle) * missile->Speed, AngleSin(angle) * missile->Speed, 0);
	else
	{
		// Scaling the horizontal part by the pitch's cosine keeps the total speed at Speed however
		// steep the shot.
		const double pc = AngleCos(aimpitch);
		missile->Vel =
		    DVector3(pc * AngleCos(angle), pc * AngleSin(angle), -AngleSin(aimpitch)) * missile->Speed;
	}
	if (missile->flags4 & AF4_SPECTRAL) missile->FriendPlayer = FriendPlayerOf(this);
	if (!missile->CheckMissileSpawn(radius)) return nullptr;
	return missile;
}

bool AActor::CheckMissileSpawn(double maxdist)
{
	if ((flags4 & AF4_RANDOMIZE) && tics > 0)
	{
		tics -= int(pr_checkmissilespawn.GenRand32() & 3);
		// A draw of 3 on a state of 3 tics would leave 0; the state must last at least one tic.
		if (tics < 1) tics = 1;
	}
	// Halving never brings an infinite velocity below the limit, and no length is below a limit of
	// 0, so both cases skip the step.
	if (maxdist > 0 && std::isfinite(Vel.X) && std::isfinite(Vel.Y) && std::isfinite(Vel.Z))
	{
		DVector3 advance = Vel;
		int halvings = 0;
		do
		{
			// The missile moves at least half its velocity back, then less until the horizontal
			// part is shorter than `maxdist`: 60 with a limit of 20 goes to 30, then 15. Z is
			// halved along but not measured.
			advance *= 0.5;
		} while (DVector2(advance.X, advance.Y).LengthSquared() >= maxdist * maxdist &&
		         ++halvings < MAX_ADVANCE_HALVINGS);
		const DVector2 spot = OffsetPositionThroughPortals(this, DVector2(advance.X, advance.Y));
		SetOrigin(spot.X, spot.Y, pos.Z + advance.Z, false);
	}
	const uint32_t crossing = flags2 & (AF2_ACTIVATEMCROSS | AF2_ACTIVATEPCROSS);
	// The line-crossing flags are off while the place is tested, so that the test does not
	// activate lines. Both successful returns put them back.
	flags2 &= ~crossing;
	FCheckPosition tm(flags2 & AF2_RIPPER);
	if (TryMove(DVector2(pos.X, pos.Y), 0, nullptr, tm, true))
	{
		flags2 |= crossing;
		ResetInterpolation();
		return true;
	}
	AActor *blocker = BlockingMobj;
	// A ripper may start inside an actor it can rip, so such a blocker does not count as a
	// failure.
	if (blocker != nullptr && (flags2 & AF2_RIPPER) && !(blocker->flags5 & AF5_DONTRIP))
	{
		flags2 |= crossing;
		ResetInterpolation();
		return true;
	}
	ClearCounters();
	// The order matters: a horizon line removes the missile without an explosion, and only then
	// are bouncing and exploding considered. Callers must not go on using it as a flying missile
	// after false.
	if (BlockingLine != nullptr && BlockingLine->special == LINE_HORIZON)
		Destroy();
	else if ((!(flags & AF1_MISSILE) || (BounceFlags & ABF_MBFBOUNCER)) && BlockingLine != nullptr)
		BounceWall();
	else
		ExplodeMissile(BlockingLine, BlockingMobj);
	return false;
}
