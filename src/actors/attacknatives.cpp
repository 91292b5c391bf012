// The script natives of aiming and attacks: auto-aim, bullets and line traces, rails and
// explosions, the puffs and blood they leave, and the wall blood of the aimed-at record.
#include "actor.h"
#include "aimtrace.h"
#include "dobjtype.h"
#include "hitscan.h"
#include "nativebinder.h"

namespace
{
	// A script's FTranslatedLineTarget ends at its last field, short of the record's padding:
	// results are stored field by field.
	void StoreTarget(FTranslatedLineTarget *out, const FTranslatedLineTarget &in)
	{
		if (out == nullptr) return;
		out->linetarget = in.linetarget;
		out->SourceAngle = in.SourceAngle;
		out->AttackAngle = in.AttackAngle;
		out->unlinked = in.unlinked;
	}

	double Actor_AimLineAttack(AActor *self, double angle, double distance,
	                           FTranslatedLineTarget *pLineTarget, double vrange, int flags, AActor *target,
	                           AActor *friender)
	{
		FTranslatedLineTarget t;
		const double pitch = self->AimLineAttack(angle, distance, &t, vrange, flags, target, friender);
		StoreTarget(pLineTarget, t);
		return pitch;
	}

	// Compiled callers that reach the native directly never ask to aim at NOTAUTOAIMED actors.
	double Actor_AimLineAttackDirect(AActor *self, double angle, double distance,
	                                 FTranslatedLineTarget *pLineTarget, double vrange, int flags,
	                                 AActor *target, AActor *friender)
	{
		return Actor_AimLineAttack(self, angle, distance, pLineTarget, vrange, flags & ~ALF_IGNORENOAUTOAIM,
		                           target, friender);
	}

	AActor *Actor_LineAttack(AActor *self, double angle, double distance, double pitch, int damage,
	                         FName damageType, PClassInfo *pufftype, int flags, FTranslatedLineTarget *victim,
	                         double offsetz, double offsetforward, double offsetside,
	                         TNativeResult<int> actualdamage)
	{
		if (pufftype == nullptr)
		{
			PClassInfo *bullet = PClassInfo::FindClass(NAME_BulletPuff);
			if (bullet != nullptr && bullet->IsDescendantOf(RUNTIME_CLASS(AActor))) pufftype = bullet;
		}
		int dealt = 0;
		FTranslatedLineTarget t;
		AActor *puff = self->LineAttack(angle, distance, pitch, damage, damageType, pufftype, flags, &t,
		                                &dealt, offsetz, offsetforward, offsetside);
		StoreTarget(victim, t);
		*actualdamage = dealt;
		return puff;
	}

	void LineTarget_TraceBleed(FTranslatedLineTarget *self, int damage, TNotNull<AActor, "missile"> missile)
	{
		self->TraceBleed(damage, missile);
	}
} // namespace

DEFINE_NATIVE_RECORD(
    AActor, AimLineAttack, &TNativeMethod<Actor_AimLineAttack>::Call,
    NativeBoundDirectAddress<TNativeMethod<Actor_AimLineAttackDirect>>(Actor_AimLineAttackDirect));
DEFINE_NATIVE_METHOD(AActor, LineAttack, Actor_LineAttack);
DEFINE_NATIVE_METHOD(_FTranslatedLineTarget, TraceBleed, LineTarget_TraceBleed);
