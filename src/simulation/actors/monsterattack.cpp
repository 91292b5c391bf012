// The judgements before a monster attacks (melee reach, the moment for a missile) and the small
// actions around an attack: facing the target with the aiming error against shadowy targets and
// the pain sound.
#include <algorithm>
#include <cmath>

#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorsound.h"
#include "simulation/actors/actorspawn.h"
#include "simulation/actors/damage.h"
#include "framework/utility/detmath.h"
#include "simulation/records/gameglobals.h"
#include "simulation/actors/hitscan.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/actors/monsterai.h"
#include "simulation/records/player.h"
#include "simulation/actors/sight.h"
#include "simulation/gamesound/soundstarts.h"

namespace
{
	// These methods decide whether a monster may strike its target now, and turn it towards that
	// target. ChaseCore asks CheckMeleeRange first and CheckMissileRange after it, and the latter
	// also uses up the JUSTHIT flag, so asking twice can give two answers. FaceTarget and A_Face
	// set the exact angle or pitch and then let ShadowAimJitter spoil it, which therefore has to
	// come last. The chance to fire, the friendly hesitation and the aiming error each draw from a
	// random source of their own.
	FNamedRNG pr_checkmissilerange("CheckMissileRange");
	FNamedRNG pr_defect("Defect");
	FNamedRNG pr_facetarget("FaceTarget");

	bool NoAttackSector(const AActor *actor)
	{
		return actor->CurSector != nullptr && (actor->CurSector->Flags & SECF_NOATTACK);
	}

	// The skill's aggressiveness factor; 1 when no skills are defined.
	double Aggressiveness()
	{
		return SkillInfos.Size() == 0 ? 1.0 : G_SkillPropertyFloat(5);
	}
} // namespace

bool AActor::CheckMeleeRange(double range)
{
	AActor *mo = LiveTarget(target);
	if (mo == nullptr) return false;
	const double dist = Distance2D(this, mo);
	// A negative range stands for the monster's own meleerange; ChaseCore passes -1.
	if (range < 0) range = meleerange;
	// The target's radius extends the reach: with a range of 44 and a radius of 20, a distance of
	// 63 is in reach and 64 is not.
	if (dist >= range + mo->radius) return false;
	// A goal counts as reached by distance alone, before the sector, height, friend and sight
	// tests. ChaseCore relies on this when it puts the goal in `target` for a moment to see
	// whether it has arrived.
	if (mo == Checked(goal)) return true;
	if (NoAttackSector(this)) return false;
	if (!(flags5 & AF5_NOVERTICALMELEERANGE))
	{
		// Out of reach when one actor's feet are above the other's head; exactly level still
		// counts as touching.
		if (mo->pos.Z > pos.Z + Height) return false;
		if (pos.Z > mo->pos.Z + mo->Height) return false;
	}
	if (isFriend(mo)) return false;
	return CheckSight(this, mo, 0);
}

bool AActor::CheckMissileRange()
{
	AActor *mo = Checked(target);
	if (NoAttackSector(this) || mo == nullptr || !CheckSight(this, mo, 4)) return false;
	if (flags & AF1_JUSTHIT)
	{
		// A monster that was just hit may fire back at once, past the reaction time, distance and
		// chance tests below. Clearing the flag makes that good for one answer.
		flags &= ~AF1_JUSTHIT;
		if (!(flags & AF1_FRIENDLY)) return true;
		if (mo->health <= 0) return false;
		if (!isFriend(mo)) return true;
		if (mo->player == nullptr && (mo->flags & AF1_JUSTHIT)) return false;
		// 129 to 255 pass, 127 values of 256, so a friendly monster strikes back at a friend a
		// little less than half the time.
		return RandomByte(pr_defect) > 128;
	}
	if (reactiontime != 0) return false;
	if (isFriend(mo) || ((flags & AF1_FRIENDLY) && HitFriend())) return false;
	double dist = Distance2D(this, mo) - 64;
	if (MeleeState != nullptr)
	{
		// A monster with a melee attack holds its fire closer than meleethreshold and walks in
		// instead.
		if ((maxtargetrange > 0 && dist > maxtargetrange) || dist < meleethreshold) return false;
	}
	else
	{
		// Without a melee attack the distance counts as 128 shorter, which makes firing likelier.
		dist -= 128;
		if (maxtargetrange > 0 && dist > maxtargetrange) return false;
	}
	const int a = SaturateToInt(missilechancemult * dist);
	const int b = SaturateToInt(MinMissileChance * Aggressiveness());
	// The nearer the target, the likelier the shot, and `b` caps the threshold so that far targets
	// still draw fire. A distance of 392 without a melee state gives 392 - 64 - 128 = 200; with a
	// multiplier of 1 and a higher cap, 56 of 256 draws pass.
	return RandomByte(pr_checkmissilerange) >= std::min(a, b);
}

void AActor::ShadowAimJitter(AActor *other, bool vertical, double limit, double newValue)
{
	// Only an unlimited turn that ended exactly on `newValue` is spoiled. A turn held back by a
	// limit, or shifted by an offset from A_Face, stays as it is.
	if (limit != 0 || newValue != (vertical ? pitch : angle)) return;
	if (vertical && !(flags9 & AF9_SHADOWAIMVERT)) return;
	if ((flags6 & AF6_SEEINVISIBLE) && !(flags9 & AF9_SHADOWAIM)) return;
	// A shadowy target, or an actor that blocks aim on the way, spoils the aim.
	const DVector3 from(pos.X, pos.Y, pos.Z + Height / 2);
	double penalty = 1;
	if (other != nullptr)
	{
		penalty = other->ShadowPenaltyFactor;
		if (!(other->flags & AF1_SHADOW) && !(flags9 & AF9_DOSHADOWBLOCK)) return;
		AActor *blocker = FindShadowBlocker(this, other, from);
		// A blocker on the way puts its own penalty in place of the target's.
		if (blocker != nullptr) penalty = blocker->ShadowPenaltyFactor;
		if (!(other->flags & AF1_SHADOW) && blocker == nullptr) return;
	}
	else
	{
		// With no actor to aim at, only a blocker can cause an error.
		if (!(flags9 & AF9_DOSHADOWBLOCK)) return;
		AActor *blocker = FindShadowBlocker(this, nullptr, from);
		if (blocker == nullptr) return;
		penalty = blocker->ShadowPenaltyFactor;
	}
	const int d1 = RandomByte(pr_facetarget);
	const int d2 = RandomByte(pr_facetarget);
	// Draws 128 apart give 128 * 45 / 256 = 22.5 degrees before the two factors.
	const double jitter = (d1 - d2) * (45.0 / 256) * ShadowAimFactor * penalty;
	if (vertical)
		pitch += jitter;
	else
		angle += jitter;
}

void AActor::FaceTarget()
{
	AActor *mo = LiveTarget(target);
	if (mo == nullptr) return;
	if (flags & AF1_STEALTH) visdir = 1;
	flags &= ~AF1_AMBUSH;
	angle = AngleTo(this, mo);
	ShadowAimJitter(mo, false, 0, angle);
}

namespace
{
	// The height a FLOATBOB actor's bob lifts it now.
	double BobOffset(const AActor *actor)
	{
		if (!(actor->flags2 & AF2_FLOATBOB) || actor->Level == nullptr) return 0;
		const double phase = actor->Level->maptime * actor->FloatBobFactor + actor->FloatBobPhase;
		return 8 * actor->FloatBobStrength * AngleSin(phase * 5.625);
	}
} // namespace

void AActor::A_Face(AActor *other, double maxTurn, double maxPitch, double angleOffset, double pitchOffset,
                    int faceFlags, double zOffset)
{
	if (other == nullptr) return;
	if (flags & AF1_STEALTH) visdir = 1;
	flags &= ~AF1_AMBUSH;

	const double facing = AngleTo(this, other);
	// The difference goes the short way round: from 350 to 10 degrees is a turn of 20, not -340. A
	// `maxTurn` of 0 means no limit.
	const double delta = NormalizedAngle(facing - angle);
	if (maxTurn == 0 || std::fabs(delta) <= maxTurn)
		angle = facing + angleOffset;
	else if (delta < 0)
		angle -= maxTurn + angleOffset;
	else
		angle += maxTurn + angleOffset;

	// A `maxPitch` above 180 leaves the pitch alone altogether.
	if (maxPitch <= 180)
	{
		const double ownBob = BobOffset(this), otherBob = BobOffset(other);
		// The eye is 32 above the feet plus the bob, but the middle of the body for an actor no
		// taller than that: 12 for a height of 24.
		const double eye = pos.Z + Height <= pos.Z + 32 + ownBob ? pos.Z + Height / 2 : pos.Z + 32 + ownBob;
		double aim;
		if (faceFlags & FACE_TOP)
			aim = other->pos.Z + other->Height + otherBob;
		else if (faceFlags & FACE_MIDDLE)
			aim = other->pos.Z + other->Height / 2 + otherBob;
		else if (faceFlags & FACE_BOTTOM)
			aim = other->pos.Z + otherBob;
		else if (other->pos.Z + 32 + otherBob >= other->pos.Z + other->Height)
			aim = other->pos.Z + other->Height / 2;
		else
			aim = other->pos.Z + 32 + otherBob;
		const double dz = aim + zOffset - eye;
		const DVector2 flat = Vec2To(this, other);
		const double dist = DVector3(flat.X, flat.Y, dz).Length();
		// Two actors at one point give no direction to pitch to; the pitch stays.
		const double target =
		    dist > 0 ? NormalizedAngle(-det_asin(dz / dist) * (180.0 / 3.14159265358979323846)) : pitch;
		if (maxPitch != 0)
		{
			const double change = NormalizedAngle(target - pitch);
			if (std::fabs(change) > maxPitch)
				pitch += change > 0 ? maxPitch : -maxPitch;
			else
			{
				pitch = target;
				// Hands ShadowAimJitter the turn actually made. It is 0 only if the pitch was
				// already on target, so under a limit a pitch that has just moved gets no error.
				maxPitch = std::fabs(change);
			}
		}
		else
		{
			pitch = target;
		}
		pitch += pitchOffset;
		ShadowAimJitter(other, true, maxPitch, target);
	}
	ShadowAimJitter(other, false, maxTurn, facing);
}

void AActor::A_ClassBossHealth()
{
	if (!multiplayer || GameRuleInt("deathmatch") != 0 || special1 != 0) return;
	// special1 marks the boost as done, so a second call does not multiply the health again.
	special1 = 1;
	health = SaturateToInt(double(health) * 5);
}

void AActor::A_Pain()
{
	if (player == nullptr || Checked(alternative) != nullptr)
	{
		ActorStartSound(this, CHAN_VOICE, PainSound, 1, ATTN_NORM);
		return;
	}
	// Each name covers the health up to its number, not quite evenly: 24 gives "*pain25", 25 to 49
	// "*pain50", 50 to 74 "*pain75".
	const char *base = health <= 24  ? "*pain25"
	                   : health < 50 ? "*pain50"
	                   : health < 75 ? "*pain75"
	                                 : "*pain100";
	int sound = 0;
	if (player->LastDamageType != NAME_None)
	{
		// The most particular sound the sound definitions have for this kind of damage.
		const FString type = player->LastDamageType.GetChars();
		// For a damage type Fire at health 40 this tries "*pain50-Fire", then "*pain-Fire"; if
		// neither is defined, the plain "*pain50" is used.
		const FString tries[2] = {FString(base) + "-" + type, FString("*pain-") + type};
		for (const FString &name : tries)
			if ((sound = S_FindSound(name.GetText())) != 0) break;
	}
	if (sound == 0) sound = S_FindSound(base);
	ActorStartSound(this, CHAN_VOICE, FSoundIndex(sound), 1, ATTN_NORM);
}
