// The script side of actor geometry: placing an actor, offsets, vectors, angles and distances
// between actors seen across portal groups, velocity from angles, gravity, bobbing, camera
// height, interpolation resets and the view offset object; with the three static angle helpers.
// Vector results go out through the result parameter, as the direct entry hands them back.
// Scripts throughout the game logic rely on these numbers, so each is computed here exactly
// through the binary angle and the deterministic math, not through the C library.
#include <cmath>

#include "simulation/scriptbindings/internal/actorparams.h"
#include "framework/scriptruntime/objects/collector.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/actors/monsterai.h"
#include "simulation/records/player.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/scriptbindings/internal/scriptangles.h"
#include "simulation/records/viewposition.h"

namespace
{
	// A speed or angle of this value was not given.
	constexpr double NOT_GIVEN = 1e37;
	// The height CameraHeight holds while a class never set it.
	constexpr double CAMERA_HEIGHT_UNSET = -2147483648.0;

	int GroupOf(const AActor *actor)
	{
		return actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	}

	bool Finite(const DVector3 &v)
	{
		return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
	}

	// A position scripts give would put the actor out of every map and poison every later
	// comparison with it: a non-finite one leaves the actor where it was.
	void Actor_SetZ(AActor *self, double z)
	{
		if (std::isfinite(z)) self->pos.Z = z;
	}

	void Actor_AddZ(AActor *self, double dz, bool moving)
	{
		const double z = self->pos.Z + dz;
		if (!std::isfinite(z)) return;
		self->pos.Z = z;
		if (!moving) self->Prev.Z = z;
	}

	void Actor_SetXYZ(AActor *self, DVector3 pos)
	{
		if (Finite(pos)) self->pos = pos;
	}

	void Actor_SetOrigin(AActor *self, DVector3 pos, bool moving)
	{
		if (Finite(pos)) self->SetOrigin(pos.X, pos.Y, pos.Z, moving);
	}

	DVector2 Offset(const AActor *self, double dx, double dy, bool absolute)
	{
		const DVector2 from(self->pos.X, self->pos.Y);
		if (absolute) return DVector2(from.X + dx, from.Y + dy);
		return OffsetPositionThroughPortals(self->Level, from, DVector2(dx, dy));
	}

	void Actor_Vec2Offset(AActor *self, double dx, double dy, bool absolute, TNativeResult<DVector2> out)
	{
		*out = Offset(self, dx, dy, absolute);
	}

	void Actor_Vec2OffsetZ(AActor *self, double dx, double dy, double z, bool absolute,
	                       TNativeResult<DVector3> out)
	{
		const DVector2 xy = Offset(self, dx, dy, absolute);
		*out = DVector3(xy.X, xy.Y, z);
	}

	void Actor_Vec3Offset(AActor *self, double dx, double dy, double dz, bool absolute,
	                      TNativeResult<DVector3> out)
	{
		const DVector2 xy = Offset(self, dx, dy, absolute);
		*out = DVector3(xy.X, xy.Y, self->pos.Z + dz);
	}

	DVector2 AngleOffset(const AActor *self, double length, double angle, bool absolute)
	{
		return Offset(self, ScriptAngleCos(angle) * length, ScriptAngleSin(angle) * length, absolute);
	}

	void Actor_Vec2Angle(AActor *self, double length, double angle, bool absolute,
	                     TNativeResult<DVector2> out)
	{
		*out = AngleOffset(self, length, angle, absolute);
	}

	void Actor_Vec3Angle(AActor *self, double length, double angle, double dz, bool absolute,
	                     TNativeResult<DVector3> out)
	{
		const DVector2 xy = AngleOffset(self, length, angle, absolute);
		*out = DVector3(xy.X, xy.Y, self->pos.Z + dz);
	}

	void Actor_Vec2To(AActor *self, TRequiredActor<"t", "other"> t, TNativeResult<DVector2> out)
	{
		*out = Vec2To(self, t.Get(self));
	}

	void Actor_Vec3To(AActor *self, TRequiredActor<"t", "other"> t, TNativeResult<DVector3> out)
	{
		AActor *other = t.Get(self);
		const DVector2 xy = Vec2To(self, other);
		*out = DVector3(xy.X, xy.Y, other->pos.Z - self->pos.Z);
	}

	void Actor_PosRelative(AActor *self, TNotNull<Sector, "sec"> sector, TNativeResult<DVector3> out)
	{
		const DVector2 d = PortalDisplacement(self->Level, GroupOf(self), sector->PortalGroup);
		*out = DVector3(self->pos.X + d.X, self->pos.Y + d.Y, self->pos.Z);
	}

	double Actor_AngleTo(AActor *self, TRequiredActor<"targ"> targ, bool absolute)
	{
		AActor *other = targ.Get(self);
		const DVector2 d =
		    absolute ? DVector2(other->pos.X - self->pos.X, other->pos.Y - self->pos.Y) : Vec2To(self, other);
		return det_atan2(d.Y, d.X) * RadiansToDegrees;
	}

	double Actor_Distance2DSquared(AActor *self, TRequiredActor<"other"> other)
	{
		return Vec2To(self, other.Get(self)).LengthSquared();
	}

	double Actor_Distance2D(AActor *self, TRequiredActor<"other"> other)
	{
		return Distance2D(self, other.Get(self));
	}

	double Actor_Distance3DSquared(AActor *self, TRequiredActor<"other"> other)
	{
		AActor *o = other.Get(self);
		const DVector2 xy = Vec2To(self, o);
		const double dz = o->pos.Z - self->pos.Z;
		return xy.X * xy.X + xy.Y * xy.Y + dz * dz;
	}

	double Actor_Distance3D(AActor *self, TRequiredActor<"other"> other)
	{
		return det_sqrt(Actor_Distance3DSquared(self, other));
	}

	// The number of moves of `speed` the target is away, never below one: speed 0 gives an
	// infinite count for a target elsewhere and 1 for one at the same spot.
	double Actor_DistanceBySpeed(AActor *self, TRequiredActor<"targ"> targ, double speed)
	{
		const double moves = Distance2D(self, targ.Get(self)) / speed;
		return moves > 1 ? moves : 1;
	}

	void Actor_AngleToVector(double angle, double length, TNativeResult<DVector2> out)
	{
		*out = DVector2(ScriptAngleCos(angle) * length, ScriptAngleSin(angle) * length);
	}

	void Actor_RotateVector(DVector2 v, double angle, TNativeResult<DVector2> out)
	{
		const double c = ScriptAngleCos(angle), s = ScriptAngleSin(angle);
		*out = DVector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
	}

	// VelFromAngle and Thrust share the defaults: no speed means the actor's own speed and
	// facing, no angle the actor's facing.
	DVector2 Push(const AActor *self, double speed, double angle)
	{
		if (speed == NOT_GIVEN)
		{
			speed = self->Speed;
			angle = self->angle;
		}
		else if (angle == NOT_GIVEN)
		{
			angle = self->angle;
		}
		return DVector2(ScriptAngleCos(angle) * speed, ScriptAngleSin(angle) * speed);
	}

	// A velocity that is no number would carry the actor out of the map on its next move, like
	// such a position: the actor keeps the velocity it had.
	void SetVelocity(AActor *self, const DVector3 &vel)
	{
		if (Finite(vel)) self->Vel = vel;
	}

	void Actor_VelFromAngle(AActor *self, double speed, double angle)
	{
		const DVector2 v = Push(self, speed, angle);
		SetVelocity(self, DVector3(v.X, v.Y, self->Vel.Z));
	}

	void Actor_Thrust(AActor *self, double speed, double angle)
	{
		const DVector2 v = Push(self, speed, angle);
		SetVelocity(self, DVector3(self->Vel.X + v.X, self->Vel.Y + v.Y, self->Vel.Z));
	}

	void Actor_Vel3DFromAngle(AActor *self, double speed, double angle, double pitch)
	{
		const double horizontal = ScriptAngleCos(pitch) * speed;
		SetVelocity(self, DVector3(ScriptAngleCos(angle) * horizontal, ScriptAngleSin(angle) * horizontal,
		                           -ScriptAngleSin(pitch) * speed));
	}

	double Actor_PitchFromVel(AActor *self)
	{
		const DVector3 &v = self->Vel;
		return -det_atan2(v.Z, det_sqrt(v.X * v.X + v.Y * v.Y)) * RadiansToDegrees;
	}

	double Actor_GetGravity(AActor *self)
	{
		if (self->flags & AF1_NOGRAVITY) return 0;
		// A class's defaults, which scripts can reach, stand in no level and fall nowhere.
		if (self->Level == nullptr) return 0;
		const double sectorGravity = self->CurSector != nullptr ? self->CurSector->gravity : 1.0;
		return self->Level->gravity * sectorGravity * self->Gravity * 0.00125;
	}

	double Actor_GetBobOffset(AActor *self, double ticFrac)
	{
		if (!(self->flags2 & AF2_FLOATBOB)) return 0;
		const int maptime = self->Level != nullptr ? self->Level->maptime : 0;
		const double phase = (maptime * self->FloatBobFactor + self->FloatBobPhase + ticFrac) * 5.625;
		return ScriptAngleSin(phase) * 8 * self->FloatBobStrength;
	}

	double Actor_GetCameraHeight(AActor *self)
	{
		return self->CameraHeight == CAMERA_HEIGHT_UNSET ? self->Height * 0.5 : self->CameraHeight;
	}

	void Actor_ClearInterpolation(AActor *self)
	{
		self->Prev = self->pos;
		self->PrevPitch = self->pitch;
		self->PrevAngle = self->angle;
		self->PrevRoll = self->roll;
		self->PrevPortalGroup = GroupOf(self);
	}

	void Actor_ClearFOVInterpolation(AActor *self)
	{
		self->PrevFOV = self->player != nullptr ? double(self->player->FOV) : self->CameraFOV;
	}

	// Offsets too small for a single-precision renderer to tell from zero are zero.
	double ViewComponent(double v)
	{
		return std::fabs(v) < 1.1754943508222875e-38 ? 0.0 : v;
	}

	void Actor_SetViewPos(AActor *self, DVector3 offset, int flags)
	{
		if (self->ViewPos != nullptr && self->ViewPos->IsDestroyed()) self->ViewPos = nullptr;
		if (self->ViewPos == nullptr)
		{
			auto *view = new DViewPosition;
			view->ViewOffset = DVector3(0, 0, 0);
			view->ViewFlags = 0;
			self->ViewPos = view;
			GC::WriteBarrier(self, view);
		}
		self->ViewPos->ViewOffset =
		    DVector3(ViewComponent(offset.X), ViewComponent(offset.Y), ViewComponent(offset.Z));
		if (flags >= 0) self->ViewPos->ViewFlags = flags;
	}

	double Actor_deltaangle(double a1, double a2)
	{
		return ScriptNormalize180(a2 - a1);
	}

	double Actor_absangle(double a1, double a2)
	{
		return std::fabs(ScriptNormalize180(a1 - a2));
	}

	double Actor_Normalize180(double angle)
	{
		return ScriptNormalize180(angle);
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, SetZ, Actor_SetZ);
DEFINE_NATIVE_METHOD(AActor, AddZ, Actor_AddZ);
DEFINE_NATIVE_METHOD(AActor, SetXYZ, Actor_SetXYZ);
DEFINE_NATIVE_METHOD(AActor, SetOrigin, Actor_SetOrigin);
DEFINE_NATIVE_METHOD(AActor, Vec2Offset, Actor_Vec2Offset);
DEFINE_NATIVE_METHOD(AActor, Vec2OffsetZ, Actor_Vec2OffsetZ);
DEFINE_NATIVE_METHOD(AActor, Vec3Offset, Actor_Vec3Offset);
DEFINE_NATIVE_METHOD(AActor, Vec2Angle, Actor_Vec2Angle);
DEFINE_NATIVE_METHOD(AActor, Vec3Angle, Actor_Vec3Angle);
DEFINE_NATIVE_METHOD(AActor, Vec2To, Actor_Vec2To);
DEFINE_NATIVE_METHOD(AActor, Vec3To, Actor_Vec3To);
DEFINE_NATIVE_METHOD(AActor, PosRelative, Actor_PosRelative);
DEFINE_NATIVE_METHOD(AActor, AngleTo, Actor_AngleTo);
DEFINE_NATIVE_METHOD(AActor, Distance2D, Actor_Distance2D);
DEFINE_NATIVE_METHOD(AActor, Distance2DSquared, Actor_Distance2DSquared);
DEFINE_NATIVE_METHOD(AActor, Distance3D, Actor_Distance3D);
DEFINE_NATIVE_METHOD(AActor, Distance3DSquared, Actor_Distance3DSquared);
DEFINE_NATIVE_METHOD(AActor, DistanceBySpeed, Actor_DistanceBySpeed);
DEFINE_NATIVE_STATIC(AActor, AngleToVector, Actor_AngleToVector);
DEFINE_NATIVE_STATIC(AActor, RotateVector, Actor_RotateVector);
DEFINE_NATIVE_METHOD(AActor, VelFromAngle, Actor_VelFromAngle);
DEFINE_NATIVE_METHOD(AActor, Thrust, Actor_Thrust);
DEFINE_NATIVE_METHOD(AActor, Vel3DFromAngle, Actor_Vel3DFromAngle);
DEFINE_NATIVE_METHOD(AActor, PitchFromVel, Actor_PitchFromVel);
DEFINE_NATIVE_METHOD(AActor, GetGravity, Actor_GetGravity);
DEFINE_NATIVE_METHOD(AActor, GetBobOffset, Actor_GetBobOffset);
DEFINE_NATIVE_METHOD(AActor, GetCameraHeight, Actor_GetCameraHeight);
DEFINE_NATIVE_METHOD(AActor, ClearInterpolation, Actor_ClearInterpolation);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, ClearFOVInterpolation, Actor_ClearFOVInterpolation);
DEFINE_NATIVE_METHOD(AActor, SetViewPos, Actor_SetViewPos);
DEFINE_NATIVE_STATIC(AActor, deltaangle, Actor_deltaangle);
DEFINE_NATIVE_STATIC(AActor, absangle, Actor_absangle);
DEFINE_NATIVE_STATIC(AActor, Normalize180, Actor_Normalize180);

// What SetViewPos left, for scripts that read the view offset back through Actor.ViewPos.
DEFINE_NATIVE_FIELD_NAMED(DViewPosition, ViewOffset, Offset);
DEFINE_NATIVE_FIELD_NAMED(DViewPosition, ViewFlags, Flags);
