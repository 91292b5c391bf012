// The script side of positions and collisions beyond the moves themselves: the position check,
// floor and ceiling finding, unlinking and relinking, ground friction, plane bounces, and the
// shadow check that tells whether shadow-casting actors stand in the line of aim.
#include <cmath>

#include "simulation/scriptbindings/internal/actorparams.h"
#include "simulation/actors/linetrace.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/actors/monsterai.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/scriptbindings/internal/scriptangles.h"
#include "simulation/actors/tickmovement.h"

namespace
{
	bool Actor_CheckPosition(AActor *self, DVector2 pos, bool actorsonly, FCheckPosition *tm)
	{
		if (!std::isfinite(pos.X) || !std::isfinite(pos.Y)) return false;
		if (tm != nullptr) return self->CheckPosition(pos, *tm, actorsonly);
		return self->CheckPosition(pos, actorsonly);
	}

	void Actor_FindFloorCeiling(AActor *self, int flags)
	{
		self->FindFloorCeiling(flags);
	}

	// Scripts hold no link context of their own, so the sector lists are rebuilt on relinking.
	// A script's link context (a null one too) is only carried: every relink rebuilds the lists.
	void Actor_UnlinkFromWorld(AActor *self, void *)
	{
		self->UnlinkFromWorld(nullptr);
	}

	// Linking an actor that is still linked would enter it in its lists a second time and close
	// its sector's thing list on itself: it is relinked instead.
	void Actor_LinkToWorld(AActor *self, void *)
	{
		self->UnlinkFromWorld(nullptr);
		self->LinkToWorld(nullptr);
	}

	double Actor_GetFriction(AActor *self, TNativeResult<double> movefactor)
	{
		return self->GetFriction(&*movefactor);
	}

	bool Actor_BouncePlane(AActor *self, TNotNull<Secplane, "plane"> plane)
	{
		return self->BouncePlane(*plane);
	}

	void Actor_ClearBounce(AActor *self)
	{
		self->BounceFlags = 0;
	}

	// The shadow trace passes every actor but the first shadow blocker and ends at any other hit.
	ETraceStatus ShadowBlockCallback(FTraceResults &res, void *data)
	{
		if (res.HitType != TRACE_HitActor) return TRACE_Stop;
		if (res.HitActor->flags9 & AF9_SHADOWBLOCK)
		{
			*static_cast<AActor **>(data) = res.HitActor;
			return TRACE_Stop;
		}
		return TRACE_Skip;
	}

	AActor *ShadowBlocker(AActor *self, const DVector3 &from, const DVector3 &direction, double distance)
	{
		if (self->CurSector == nullptr || !(distance > 0)) return nullptr;
		AActor *blocker = nullptr;
		FTraceResults res;
		Trace(from, self->CurSector, direction, distance, 0xffffffffu, 0, self, res, 0, ShadowBlockCallback,
		      &blocker);
		return blocker;
	}

	bool Actor_PerformShadowChecks(AActor *self, AActor *other, DVector3 pos,
	                               TNativeResult<AActor *> blocking, TNativeResult<double> penalty)
	{
		other = OptionalActor(self, other);
		const bool aims = !(self->flags6 & AF6_SEEINVISIBLE) || (self->flags9 & AF9_SHADOWAIM);
		AActor *blocker = nullptr;
		double factor = 1.0;
		if (other != nullptr)
		{
			factor = other->ShadowPenaltyFactor;
			if (aims && ((other->flags & AF1_SHADOW) || (self->flags9 & AF9_DOSHADOWBLOCK)))
			{
				const DVector2 xy = Vec2To(self, other);
				const DVector3 toOther(xy.X, xy.Y, other->pos.Z - self->pos.Z);
				const double distance = det_sqrt(toOther.LengthSquared());
				if (distance > 0)
				{
					const DVector3 unit(toOther.X / distance, toOther.Y / distance, toOther.Z / distance);
					blocker = ShadowBlocker(self, pos, unit, distance);
				}
				if (blocker != nullptr)
					factor = blocker->ShadowPenaltyFactor;
				else if (other->flags & AF1_SHADOW)
					blocker = other;
			}
		}
		else if (aims && (self->flags9 & AF9_DOSHADOWBLOCK))
		{
			const double horizontal = ScriptAngleCos(self->pitch);
			const DVector3 facing(horizontal * ScriptAngleCos(self->angle),
			                      horizontal * ScriptAngleSin(self->angle), -ScriptAngleSin(self->pitch));
			blocker = ShadowBlocker(self, pos, facing, 65536);
			if (blocker != nullptr) factor = blocker->ShadowPenaltyFactor;
		}
		*blocking = blocker;
		*penalty = factor;
		return blocker != nullptr;
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, CheckPosition, Actor_CheckPosition);
DEFINE_NATIVE_METHOD(AActor, FindFloorCeiling, Actor_FindFloorCeiling);
DEFINE_NATIVE_METHOD(AActor, UnlinkFromWorld, Actor_UnlinkFromWorld);
DEFINE_NATIVE_METHOD(AActor, LinkToWorld, Actor_LinkToWorld);
DEFINE_NATIVE_METHOD(AActor, GetFriction, Actor_GetFriction);
DEFINE_NATIVE_METHOD(AActor, BouncePlane, Actor_BouncePlane);
DEFINE_NATIVE_METHOD(AActor, ClearBounce, Actor_ClearBounce);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, PerformShadowChecks, Actor_PerformShadowChecks);
