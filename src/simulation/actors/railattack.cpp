// The rail: one trace that collects every actor it passes through (up to its limit), then
// damages and bleeds each in order, with the puffs and the end-of-rail puff of its class. The
// trail itself belongs to the world's effects and is a seam here.
#include <algorithm>

#include "simulation/records/compatflags.h"
#include "simulation/records/actor.h"
#include "simulation/actors/destructible.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorscriptfields.h"
#include "simulation/actors/actorspawn.h"
#include "simulation/actors/damage.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/actors/hitscan.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/portalqueries.h"
#include "framework/utility/random.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/actors/monsterai.h"
#include "simulation/records/player.h"
#include "simulation/actors/particleeffects.h"
#include "framework/utility/services/textureservice.h"

namespace
{
	// Made with the program, not on the first rail, so that every game seeds it and every savegame
	// carries it, whether or not a rail was fired before.
	FNamedRNG pr_railface("RailFace");

	// A wall with this special is treated like sky: the end puff is removed from it unless the
	// puff has AF3_SKYEXPLODE.
	constexpr int SPECIAL_LINE_HORIZON = 9;

	bool IsSkyFlat(FTexHandle pic)
	{
		return pic.GetIndex() == TextureService->SkyFlat();
	}

} // namespace

// Called by Trace for each thing the rail meets, and its return value steers the trace. It only
// records victims and portal crossings in the data RailAttack passes in. Damage waits until the
// trace is over, so the world does not change under it.
ETraceStatus RailTraceHit(FTraceResults &res, void *userdata)
{
	auto *data = static_cast<FRailTraceData *>(userdata);
	// Each crossing saves a segment, so that the trail can be drawn in pieces on both sides of the
	// portal.
	if (res.HitType == TRACE_CrossingPortal)
	{
		FRailSegment seg;
		seg.end = res.HitPos;
		seg.start = res.SrcFromTarget;
		seg.dir = res.HitVector;
		data->PortalHits.Push(seg);
		return TRACE_Continue;
	}
	// A wall, floor or ceiling ends the rail. RailAttack finds it in the trace results and places
	// the end puff and decal there.
	if (res.HitType != TRACE_HitActor) return TRACE_Stop;

	AActor *th = res.HitActor;
	AActor *caller = data->Caller;
	// Skipped actors are neither recorded nor counted against the limit. These tests precede the
	// one for invulnerability, so an invulnerable actor that the rail may pass through does not
	// stop it.
	if (data->ThruActors) return TRACE_Skip;
	if (data->UseThruBits && (th->ThruBits & data->ThruBits)) return TRACE_Skip;
	if (data->MThruSpecies && caller != nullptr && th->GetSpecies() == caller->GetSpecies())
		return TRACE_Skip;
	if (data->ThruSpecies && th->GetSpecies() == data->PuffSpecies) return TRACE_Skip;
	if (data->ThruGhosts && (th->flags3 & AF3_GHOST)) return TRACE_Skip;
	if (caller != nullptr && caller->player != nullptr && IsNoClipFriend(caller, th)) return TRACE_Skip;
	// Stops before the hit is recorded, so this actor gets no damage and no puff.
	if (data->StopAtInvul && (th->flags2 & AF2_INVULNERABLE)) return TRACE_Stop;

	FRailHit hit;
	hit.HitActor = th;
	hit.HitPos = res.HitPos;
	hit.HitAngle = res.SrcAngleFromTarget;
	if (th->Level != nullptr && (th->Level->compatflags & COMPATF_HITSCAN))
	{
		hit.HitPos = CompatHitscanBleedPoint(th->Level, hit.HitPos, res.HitVector);
	}
	data->RailHits.Push(hit);

	bool goOn;
	// A limit of 0 means no limit. With a limit of 3 the third victim brings the count to 3 and
	// ends the trace, but it has already been recorded and is still hurt.
	if (data->limit == 0)
		goOn = !data->StopAtOne;
	else
	{
		data->count++;
		goOn = data->count < data->limit && !data->StopAtOne;
	}
	if (!goOn) return TRACE_Stop;
	// Such an actor is itself hit and becomes the last victim.
	return (th->flags8 & AF8_STOPRAILS) ? TRACE_Stop : TRACE_Continue;
}

// Works in a fixed order: aim, trace, hurt the recorded victims, mark the end of the rail, then
// draw the trail. The shooter is p->source, and a null p or source does nothing.
void AActor::RailAttack(FRailParams *p)
{
	AActor *source = p != nullptr ? Checked(p->source) : nullptr;
	if (source == nullptr || source->Level == nullptr) return;
	FLevelLocals *level = source->Level;

	PClassInfo *puffclass = p->puff;
	// Falls back to the bullet puff. The class can still be null afterwards, so every use of the
	// defaults below tests for that.
	if (puffclass == nullptr)
	{
		PClassInfo *bullet = PClassInfo::FindClass(NAME_BulletPuff);
		if (bullet != nullptr && bullet->IsDescendantOf(RUNTIME_CLASS(AActor))) puffclass = bullet;
	}
	const AActor *puffDefaults =
	    puffclass != nullptr ? reinterpret_cast<const AActor *>(puffclass->Defaults) : nullptr;

	const double angle = source->angle + p->angleoffset;
	const double pitch = source->pitch + p->pitchoffset;
	const double pc = AngleCos(pitch);
	// A positive pitch looks down, hence the minus: a pitch of 30 gives a vertical part of -0.5.
	const DVector3 dir(pc * AngleCos(angle), pc * AngleSin(angle), -AngleSin(pitch));

	// Starts at the middle of the body, plus 8 unless RAF_CENTERZ is set. For a height of 56 with
	// no other offsets that is 36 above the feet. A player's extra height can be set by script and
	// shrinks with crouching.
	double shootz = source->pos.Z + source->Height / 2 - source->FloatSpeed + p->offset_z - source->Floorclip;
	if (!(p->flags & RAF_CENTERZ))
	{
		if (source->player != nullptr)
		{
			static const FName nameAttackZOffset("AttackZOffset");
			shootz += ActorScriptDouble(source, nameAttackZOffset, 8) * source->player->crouchfactor;
		}
		else
			shootz += 8;
	}
	// Positive sideways offsets go to the right: facing 0, they point to -90.
	const double right = angle - 90;
	DVector3 start(source->pos.X + p->offset_xy * AngleCos(right),
	               source->pos.Y + p->offset_xy * AngleSin(right), shootz);
	// A start moved sideways past a linked portal lies beyond it.
	if (p->offset_xy != 0 && level->PortalBlockmap.hasLinkedPortals)
	{
		const DVector2 xy = OffsetPositionThroughPortals(
		    source, DVector2(p->offset_xy * AngleCos(right), p->offset_xy * AngleSin(right)));
		start = DVector3(xy.X, xy.Y, shootz);
	}

	FRailTraceData data;
	data.Caller = source;
	data.StopAtOne = (p->flags & RAF_NOPIERCE) != 0;
	data.limit = p->limit;
	// This puff stays at the source throughout. It supplies the species and pass-through bits for
	// the trace, serves as inflictor for victims without a puff of their own, and makes the water
	// splash. It is destroyed near the end, after its last use.
	AActor *thepuff = puffclass != nullptr ? AActor::Spawn(level, puffclass, source->pos, true) : nullptr;
	if (thepuff != nullptr && thepuff->IsDestroyed()) thepuff = nullptr;
	if (puffDefaults != nullptr)
	{
		data.StopAtInvul = !(puffDefaults->flags3 & AF3_FOILINVUL);
		// The puff's pass-through flags count only if its class opts in with AF7_ALLOWTHRUFLAGS.
		if (puffDefaults->flags7 & AF7_ALLOWTHRUFLAGS)
		{
			data.ThruGhosts = (puffDefaults->flags2 & AF2_THRUGHOST) != 0;
			data.ThruSpecies = (puffDefaults->flags6 & AF6_THRUSPECIES) != 0;
			data.MThruSpecies = (puffDefaults->flags6 & AF6_MTHRUSPECIES) != 0;
			data.ThruActors = (puffDefaults->flags2 & AF2_THRUACTORS) != 0;
			data.UseThruBits = thepuff != nullptr && (thepuff->flags8 & AF8_ALLOWTHRUBITS);
		}
	}
	else
		data.StopAtInvul = true;
	if (thepuff != nullptr)
	{
		data.PuffSpecies = thepuff->GetSpecies();
		data.ThruBits = thepuff->ThruBits;
	}

	int tflags = TRACE_ReportPortals;
	// Without a puff class the rail triggers lines. Only a class with AF6_NOTRIGGER prevents it.
	if (puffDefaults == nullptr || !(puffDefaults->flags6 & AF6_NOTRIGGER))
		tflags |= TRACE_PCross | TRACE_Impact;
	FTraceResults trace;
	Trace(start, level->PointInSector(start.X, start.Y), dir, p->distance, AF1_SHOOTABLE, ML_BLOCKEVERYTHING,
	      source, trace, tflags, RailTraceHit, &data);

	const FName damagetype = puffDefaults != nullptr && puffDefaults->DamageType != NAME_None
	                             ? puffDefaults->DamageType
	                             : NAME_Railgun;
	const int puffFlagsBase = (p->flags & RAF_NORANDOMPUFFZ) ? PF_NORANDOMZ : 0;
	const bool foilInvul = puffDefaults != nullptr && (puffDefaults->flags3 & AF3_FOILINVUL);

	for (const FRailHit &hit : data.RailHits)
	{
		AActor *victim = hit.HitActor;
		// An earlier victim's death may have taken this one with it.
		if (victim->IsDestroyed()) continue;
		AActor *puff = nullptr;
		bool bleeds;
		// Victims that cannot bleed get a puff to show the hit. Bleeding ones get blood instead,
		// and a puff as well only with AF3_ALWAYSPUFF.
		if ((victim->flags & AF1_NOBLOOD) || (victim->flags2 & AF2_DORMANT) ||
		    ((victim->flags2 & AF2_INVULNERABLE) && !foilInvul))
		{
			bleeds = false;
			puff = source->SpawnPuff(puffclass, hit.HitPos, hit.HitAngle, hit.HitAngle - 90, 1,
			                         puffFlagsBase | PF_HITTHING, victim);
		}
		else
		{
			bleeds = puffDefaults == nullptr || !(puffDefaults->flags3 & AF3_BLOODLESSIMPACT);
			if (puffDefaults != nullptr && (puffDefaults->flags3 & AF3_ALWAYSPUFF))
				puff = source->SpawnPuff(puffclass, hit.HitPos, hit.HitAngle, hit.HitAngle - 90, 1,
				                         puffFlagsBase | PF_HITTHING | PF_HITTHINGBLEED, victim);
		}
		// SpawnPuff may return null even when asked for a puff, so the inflictor falls back to the
		// rail's own puff and then to the shooter.
		AActor *inflictor = puff != nullptr ? puff : thepuff != nullptr ? thepuff : source;
		// A duration of INT32_MIN turns the poison off even when its damage is positive.
		if (puffDefaults != nullptr && puffDefaults->PoisonDamage > 0 &&
		    puffDefaults->PoisonDuration != INT32_MIN)
			victim->PoisonMobj(inflictor, source, puffDefaults->PoisonDamage, puffDefaults->PoisonDuration,
			                   puffDefaults->PoisonPeriod, puffDefaults->PoisonDamageType);
		int dmgflags = InflictorIsPuff | UseAngle;
		if (source->player != nullptr) dmgflags |= PlayerAttack;
		if (foilInvul) dmgflags |= FoilInvulnerable;
		if (puffDefaults != nullptr && (puffDefaults->flags7 & AF7_FOILBUDDHA)) dmgflags |= FoilBuddha;
		const int newdam =
		    victim->CallDamageMobj(inflictor, source, p->damage, damagetype, dmgflags, hit.HitAngle);
		// The damage may have destroyed the victim, and a destroyed actor must not bleed.
		if (bleeds && !victim->IsDestroyed())
		{
			// When the damage call reports nothing dealt, the blood is sized by the damage the
			// rail asked for.
			const int amount = newdam > 0 ? newdam : p->damage;
			victim->SpawnBlood(hit.HitPos, hit.HitAngle, amount);
			P_TraceBleed(amount, hit.HitPos, victim, hit.HitAngle, pitch);
		}
	}

	FDestructible::GeometryLineAttack(trace, source, p->damage, damagetype);
	const bool alwaysPuff = puffDefaults != nullptr && (puffDefaults->flags3 & AF3_ALWAYSPUFF);
	const bool skyExplode = puffDefaults != nullptr && (puffDefaults->flags3 & AF3_SKYEXPLODE);
	if (trace.HitType == TRACE_HitWall)
	{
		if (alwaysPuff)
		{
			AActor *puff = source->SpawnPuff(puffclass, trace.HitPos, trace.SrcAngleFromTarget,
			                                 trace.SrcAngleFromTarget - 90, 1, puffFlagsBase);
			// The puff is spawned first and then removed, so its random draws are made on a
			// horizon wall too.
			if (puff != nullptr && trace.HitLine != nullptr &&
			    trace.HitLine->special == SPECIAL_LINE_HORIZON && !skyExplode)
				puff->Destroy();
		}
		// The puff's decal replaces the shooter's only if the class forces it and has a valid
		// generator.
		const bool puffDecal = puffDefaults != nullptr && (puffDefaults->flags7 & AF7_FORCEDECAL) &&
		                       IsDecalGenerator(puffDefaults->DecalGenerator);
		if (puffDecal)
			PlaceTraceDecal(source->Level, puffDefaults->DecalGenerator, trace);
		else
			source->DecalOnTrace(trace);
	}
	else if ((trace.HitType == TRACE_HitFloor || trace.HitType == TRACE_HitCeiling) && alwaysPuff)
	{
		AActor *puff = source->SpawnPuff(puffclass, trace.HitPos, trace.SrcAngleFromTarget,
		                                 trace.SrcAngleFromTarget - 90, 1, puffFlagsBase);
		if (puff != nullptr && !skyExplode && trace.HitSector != nullptr &&
		    IsSkyFlat(
		        trace.HitSector->GetTexture(trace.HitType == TRACE_HitFloor ? SECTOR_FLOOR : SECTOR_CEILING)))
			puff->Destroy();
	}

	if (thepuff != nullptr)
	{
		// Water crossed on the way takes precedence. Otherwise a floor hit splashes, but only in a
		// sector without a heightsec.
		if (trace.CrossedWater != nullptr || trace.Crossed3DWater != nullptr)
			source->SplashOnTrace(trace, thepuff);
		else if (trace.HitType == TRACE_HitFloor && trace.HitSector != nullptr &&
		         trace.HitSector->heightsec == nullptr)
			thepuff->HitWater(trace.HitSector, trace.HitPos, false, true, false);
		thepuff->Destroy();
	}
	DrawRailTrail(source, data.PortalHits, p->color1, p->color2, p->maxdiff, p->flags, p->spawnclass, angle,
	              p->sparsity, p->drift, pitch, p->duration, p->SpiralOffset);
}

// Aims at the target, spoils the aim for shadowed targets, and fires through RailAttack. The new
// angle stays with the monster, while the pitch is put back at the end.
void AActor::A_MonsterRail()
{
	AActor *foe = LiveTarget(target);
	if (foe == nullptr) return;
	const double savedpitch = pitch;
	if (flags & AF1_STEALTH) visdir = 1;
	flags &= ~AF1_AMBUSH;
	angle = AngleTo(this, foe);

	FTranslatedLineTarget t;
	pitch = AimLineAttack(angle, 2048, &t, 60, 0, foe);
	// With nothing found by the aiming trace, the pitch is worked out from the distance and the
	// height between the two middles. It is negated because up is negative: 100 away and 100
	// higher gives -45.
	if (t.linetarget == nullptr)
	{
		const DVector2 d = Vec2To(this, foe);
		const double dz = foe->pos.Z + foe->Height / 2 - (pos.Z + Height / 2) - Floorclip;
		pitch = -VectorAngle(d.Length(), dz);
	}
	// Leading the target by its velocity, as the original games' rail monsters do.
	const DVector2 d = Vec2To(this, foe);
	// The velocity is subtracted, so the aim falls behind a moving target. A foe 100 to the east
	// moving north at 10 is aimed at as if at (100, -30), some 17 degrees to the south.
	angle = VectorAngle(d.X - 3 * foe->Vel.X, d.Y - 3 * foe->Vel.Y);

	// A monster that sees the invisible keeps its exact aim unless AF9_SHADOWAIM is set.
	if (!(flags6 & AF6_SEEINVISIBLE) || (flags9 & AF9_SHADOWAIM))
	{
		if ((foe->flags & AF1_SHADOW) || (flags9 & AF9_DOSHADOWBLOCK))
		{
			const DVector3 from(pos.X, pos.Y, pos.Z + Height / 2 - FloatSpeed - Floorclip);
			double penalty = foe->ShadowPenaltyFactor;
			AActor *blocker = FindShadowBlocker(this, foe, from);
			// An actor casting shadow in between overrides the target's own penalty factor.
			if (blocker != nullptr) penalty = blocker->ShadowPenaltyFactor;
			if ((foe->flags & AF1_SHADOW) || blocker != nullptr)
			{
				const int d1 = RandomByte(pr_railface), d2 = RandomByte(pr_railface);
				// The error stays just under 45 degrees either way before the two factors: draws
				// of 192 and 64 turn the shot by 22.5. Nothing is drawn when neither the target
				// nor a blocker gives shadow.
				angle += (d1 - d2) * (45.0 / 256) * ShadowAimFactor * penalty;
				if (flags9 & AF9_SHADOWAIMVERT)
				{
					const int d3 = RandomByte(pr_railface), d4 = RandomByte(pr_railface);
					pitch += (d3 - d4) * (45.0 / 256) * ShadowAimFactor * penalty;
				}
			}
		}
	}

	FRailParams p;
	p.source = this;
	p.damage = GetMissileDamage(0, 1);
	RailAttack(&p);
	pitch = savedpitch;
}
