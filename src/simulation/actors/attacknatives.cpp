// The script natives of aiming and attacks: auto-aim, bullets and line traces, rails and
// explosions, the puffs and blood they leave, and the wall blood of the aimed-at record.
#include "simulation/records/actor.h"
#include "simulation/actors/aimtrace.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/actors/hitscan.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	// A script's FTranslatedLineTarget ends at its last field, short of the record's padding:
	// results are stored field by field.
	void StoreTarget(FTranslatedLineTarget *out, const FTranslatedLineTarget &in)
	{
		// Callers may pass no record; the result is then dropped.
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
		// The engine fills this full-sized local, so nothing it writes can run past the end of the
		// script's shorter record.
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
		// Clears that one bit and leaves the others: flags of 0x82 arrive as 0x02, which is
		// ALF_CHECK3D alone.
		return Actor_AimLineAttack(self, angle, distance, pLineTarget, vrange, flags & ~ALF_IGNORENOAUTOAIM,
		                           target, friender);
	}

	// The aimed-at record holds the actor auto-aim found; a player missile reports no angles.
	AActor *Actor_SpawnPlayerMissile(AActor *self, PClassInfo *type, double angle, double x, double y,
	                                 double z, FTranslatedLineTarget *pLineTarget, bool nofreeaim,
	                                 bool noautoaim, int aimflags, TNativeResult<AActor *> missileOut)
	{
		// Starts as null, so the script's record is cleared of an earlier target when auto-aim
		// reports none.
		AActor *found = nullptr;
		// Two missile pointers come back: the return value, and the one written through
		// `missileOut`. Both are handed on as they are.
		AActor *missile = self->SpawnPlayerMissile(type, angle, x, y, z, &found, &*missileOut, nofreeaim,
		                                           noautoaim, aimflags);
		FTranslatedLineTarget t;
		// Only the target is filled in. StoreTarget still writes all four fields, so angles left
		// in the script's record by an earlier aim are replaced by the defaults.
		t.linetarget = found;
		StoreTarget(pLineTarget, t);
		return missile;
	}

	// The script passes `actualdamage` last, while LineAttack takes its damage pointer ahead of
	// the three offsets; keep the two orders apart when changing either list.
	AActor *Actor_LineAttack(AActor *self, double angle, double distance, double pitch, int damage,
	                         FName damageType, PClassInfo *pufftype, int flags, FTranslatedLineTarget *victim,
	                         double offsetz, double offsetforward, double offsetside,
	                         TNativeResult<int> actualdamage)
	{
		// A missing puff class falls back to BulletPuff, provided that class exists and is an
		// actor. Otherwise null goes on to LineAttack.
		if (pufftype == nullptr)
		{
			PClassInfo *bullet = PClassInfo::FindClass(NAME_BulletPuff);
			if (bullet != nullptr && bullet->IsDescendantOf(RUNTIME_CLASS(AActor))) pufftype = bullet;
		}
		// Set to 0 first, so the script reads no damage if LineAttack returns without writing any.
		int dealt = 0;
		FTranslatedLineTarget t;
		AActor *puff = self->LineAttack(angle, distance, pitch, damage, damageType, pufftype, flags, &t,
		                                &dealt, offsetz, offsetforward, offsetside);
		StoreTarget(victim, t);
		*actualdamage = dealt;
		return puff;
	}

	// The return value tells whether something was hit. The record is filled in on a miss as well,
	// so callers should test the result before they rely on its fields.
	bool Actor_LineTrace(AActor *self, double angle, double distance, double pitch, int flags, double offsetz,
	                     double offsetforward, double offsetside, FLineTraceData *data)
	{
		// LineTrace gets a record of its own even when the script passed none, so callers who want
		// just the yes or no may leave `data` null.
		FLineTraceData found;
		const bool hit =
		    self->LineTrace(angle, distance, pitch, flags, offsetz, offsetforward, offsetside, &found);
		// Field by field, like the aimed-at record: the script struct stops at its last field.
		if (data != nullptr)
		{
			// A field added to FLineTraceData reaches scripts only if it is also copied in this
			// list.
			data->HitActor = found.HitActor;
			data->HitLine = found.HitLine;
			data->HitSector = found.HitSector;
			data->Hit3DFloor = found.Hit3DFloor;
			data->HitTexture = found.HitTexture;
			data->HitLocation = found.HitLocation;
			data->HitDir = found.HitDir;
			data->Distance = found.Distance;
			data->NumPortals = found.NumPortals;
			data->LineSide = found.LineSide;
			data->LinePart = found.LinePart;
			data->SectorPlane = found.SectorPlane;
			data->HitType = found.HitType;
		}
		return hit;
	}

	void Actor_RailAttack(AActor *self, TNotNull<FRailParams, "params"> params)
	{
		// Overwrites whatever source the script had set: the actor the method is called on is the
		// shooter. The change stays in the script's own params after the call.
		params->source = self;
		self->RailAttack(params);
	}

	int Actor_RadiusAttack(AActor *self, AActor *bombsource, int bombdamage, double bombdistance,
	                       FName bombmod, int flags, double fulldamagedistance, FName species)
	{
		return self->RadiusAttack(bombsource, bombdamage, bombdistance, bombmod, flags, fulldamagedistance,
		                          species);
	}

	int Actor_GetRadiusDamage(AActor *self, AActor *thing, int damage, double distance,
	                          double fulldmgdistance, bool oldradiusdmg, bool circular)
	{
		return self->GetRadiusDamage(thing, damage, distance, fulldmgdistance, oldradiusdmg, circular);
	}

	// `missile` is a plain pointer here and is passed on unchecked, unlike in
	// LineTarget_TraceBleed, where its type demands an actor.
	void Actor_TraceBleed(AActor *self, int damage, AActor *missile)
	{
		self->TraceBleed(damage, missile);
	}

	void Actor_TraceBleedAngle(AActor *self, int damage, double angle, double pitch)
	{
		self->TraceBleedAngle(damage, angle, pitch);
	}

	AActor *Actor_SpawnPuff(AActor *self, PClassInfo *pufftype, DVector3 pos, double hitdir,
	                        double particledir, int updown, int flags, AActor *victim)
	{
		return self->SpawnPuff(pufftype, pos, hitdir, particledir, updown, flags, victim);
	}

	void Actor_SpawnBlood(AActor *self, DVector3 pos, double dir, int damage)
	{
		self->SpawnBlood(pos, dir, damage);
	}

	void Actor_BloodSplatter(AActor *self, DVector3 pos, double hitangle, bool axe)
	{
		self->BloodSplatter(pos, hitangle, axe);
	}

	// TNotNull in the signature rules out a null bleeder, which is why the body has no test of its
	// own.
	void Actor_RipperBlood(AActor *self, TNotNull<AActor, "bleeder"> bleeder)
	{
		self->RipperBlood(bleeder);
	}

	void Actor_DoMissileDamage(AActor *self, TNotNull<AActor, "target"> victim)
	{
		self->DoMissileDamage(victim);
	}

	void Actor_A_MonsterRail(AActor *self)
	{
		self->A_MonsterRail();
	}

	bool Actor_HitFriend(AActor *self)
	{
		return self->HitFriend();
	}

	// `self` is the aimed-at record here, not an actor: scripts call this on the result that an
	// aim or attack filled in.
	void LineTarget_TraceBleed(FTranslatedLineTarget *self, int damage, TNotNull<AActor, "missile"> missile)
	{
		self->TraceBleed(damage, missile);
	}
} // namespace

// Two entry points for one script method. Calls through the script machine reach
// Actor_AimLineAttack with their flags intact, while direct native calls reach the variant that
// drops ALF_IGNORENOAUTOAIM. Both functions must keep the same parameter list.
DEFINE_NATIVE_RECORD(
    AActor, AimLineAttack, &TNativeMethod<Actor_AimLineAttack>::Call,
    NativeBoundDirectAddress<TNativeMethod<Actor_AimLineAttackDirect>>(Actor_AimLineAttackDirect));
// The middle name is the one scripts use, so it has to match the script-side declaration; the C++
// function's name is free.
DEFINE_NATIVE_METHOD(AActor, LineAttack, Actor_LineAttack);
DEFINE_NATIVE_METHOD(AActor, SpawnPlayerMissile, Actor_SpawnPlayerMissile);
// Bound to the record's type instead of AActor, because its `self` is an FTranslatedLineTarget.
DEFINE_NATIVE_METHOD(_FTranslatedLineTarget, TraceBleed, LineTarget_TraceBleed);
DEFINE_NATIVE_METHOD(AActor, LineTrace, Actor_LineTrace);
DEFINE_NATIVE_METHOD(AActor, RailAttack, Actor_RailAttack);
DEFINE_NATIVE_METHOD(AActor, RadiusAttack, Actor_RadiusAttack);
DEFINE_NATIVE_METHOD(AActor, GetRadiusDamage, Actor_GetRadiusDamage);
DEFINE_NATIVE_METHOD(AActor, TraceBleed, Actor_TraceBleed);
DEFINE_NATIVE_METHOD(AActor, TraceBleedAngle, Actor_TraceBleedAngle);
DEFINE_NATIVE_METHOD(AActor, SpawnPuff, Actor_SpawnPuff);
DEFINE_NATIVE_METHOD(AActor, SpawnBlood, Actor_SpawnBlood);
DEFINE_NATIVE_METHOD(AActor, BloodSplatter, Actor_BloodSplatter);
DEFINE_NATIVE_METHOD(AActor, RipperBlood, Actor_RipperBlood);
DEFINE_NATIVE_METHOD(AActor, DoMissileDamage, Actor_DoMissileDamage);
DEFINE_NATIVE_METHOD(AActor, A_MonsterRail, Actor_A_MonsterRail);
DEFINE_NATIVE_METHOD(AActor, HitFriend, Actor_HitFriend);
