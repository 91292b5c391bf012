// The judgements before a monster attacks (melee reach, the moment for a missile) and the small
// actions around an attack: facing the target with the aiming error against shadowy targets and
// the pain sound.
#include <algorithm>
#include <cmath>

#include "damage.h"
#include "levellocals.h"
#include "m_random.h"
#include "mapinfo/skills.h"
#include "monsterai.h"
#include "player.h"
#include "sight.h"

namespace
{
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
	if (range < 0) range = meleerange;
	if (dist >= range + mo->radius) return false;
	if (mo == Checked(goal)) return true;
	if (NoAttackSector(this)) return false;
	if (!(flags5 & AF5_NOVERTICALMELEERANGE))
	{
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
		flags &= ~AF1_JUSTHIT;
		if (!(flags & AF1_FRIENDLY)) return true;
		if (mo->health <= 0) return false;
		if (!isFriend(mo)) return true;
		if (mo->player == nullptr && (mo->flags & AF1_JUSTHIT)) return false;
		return RandomByte(pr_defect) > 128;
	}
	if (reactiontime != 0) return false;
	if (isFriend(mo) || ((flags & AF1_FRIENDLY) && HitFriend())) return false;
	double dist = Distance2D(this, mo) - 64;
	if (MeleeState != nullptr)
	{
		if ((maxtargetrange > 0 && dist > maxtargetrange) || dist < meleethreshold) return false;
	}
	else
	{
		dist -= 128;
		if (maxtargetrange > 0 && dist > maxtargetrange) return false;
	}
	const int a = SaturateToInt(missilechancemult * dist);
	const int b = SaturateToInt(MinMissileChance * Aggressiveness());
	return RandomByte(pr_checkmissilerange) >= std::min(a, b);
}

void AActor::ShadowAimJitter(AActor *other, bool vertical, double limit, double newValue)
{
	if (limit != 0 || newValue != (vertical ? pitch : angle)) return;
	if (vertical && !(flags9 & AF9_SHADOWAIMVERT)) return;
	// A shadow blocker between the two needs the trace of the script bindings; only a shadowy
	// target spoils the aim until then.
	if (other == nullptr || !(other->flags & AF1_SHADOW)) return;
	if ((flags6 & AF6_SEEINVISIBLE) && !(flags9 & AF9_SHADOWAIM)) return;
	const int d1 = RandomByte(pr_facetarget);
	const int d2 = RandomByte(pr_facetarget);
	const double jitter = (d1 - d2) * (45.0 / 256) * ShadowAimFactor * other->ShadowPenaltyFactor;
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

void AActor::A_Pain()
{
	// The pain sounds start through the sound system, which does not exist yet.
}
