// Aiming a projectile at a thing, plainly or ahead of where the thing is going (thingworkers.h).
// The target's position is seen from the projectile's portal group.

#include <algorithm>
#include <cmath>

#include "simulation/records/actor.h"
#include "framework/utility/detmath.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/world/thingworkers.h"

namespace
{
	FNamedRNG pr_leadtarget("LeadTarget");

	constexpr double RadToDeg = 180.0 / 3.14159265358979323846;

	double Length(const DVector3 &v)
	{
		return det_sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
	}

	double Dot(const DVector3 &a, const DVector3 &b)
	{
		return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
	}

	// From the projectile to the target, across the offset between their portal groups.
	DVector2 OffsetTo(const AActor *projectile, const AActor *target)
	{
		DVector2 d(target->pos.X - projectile->pos.X, target->pos.Y - projectile->pos.Y);
		if (projectile->Level != nullptr && projectile->CurSector != nullptr && target->CurSector != nullptr)
			d += projectile->Level->Displacements.getOffset(target->CurSector->PortalGroup,
			                                                projectile->CurSector->PortalGroup);
		return d;
	}

	DVector3 Cross(const DVector3 &a, const DVector3 &b)
	{
		return DVector3(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X);
	}
} // namespace

void AimProjectileAt(AActor *projectile, AActor *target, double speed, const DVector3 &aim)
{
	if (projectile == nullptr || target == nullptr) return;
	const DVector2 to = OffsetTo(projectile, target);
	projectile->angle = det_atan2(to.Y, to.X) * RadToDeg;
	DVector3 vel = aim;
	const double length = Length(aim);
	if (length != 0) vel = DVector3(aim.X * speed / length, aim.Y * speed / length, aim.Z * speed / length);
	projectile->Vel = vel;
}

void VelInterceptCore(AActor *target, AActor *projectile, bool aimpitch, bool oldvel, bool resetvel,
                      bool lead, double speed)
{
	// A speed scripts made of nothing leaves the projectile as it was.
	if (target == nullptr || projectile == nullptr || std::isnan(speed) || std::isinf(speed)) return;
	const DVector3 saved = projectile->Vel;
	const DVector2 to = OffsetTo(projectile, target);
	const DVector3 aim(to.X, to.Y, target->pos.Z + target->Height / 2 - projectile->pos.Z);
	DVector3 tvel = target->Vel;
	const bool walking = !(target->flags & AF1_NOGRAVITY) && target->waterlevel <= 2;
	const double dist = Length(aim);
	// Leading needs a direction to the target and a target on the move; a walking one with no
	// horizontal speed (falling straight down) is aimed at directly. At no distance the lead
	// angle would be 0 / 0.
	const bool plain = !lead || !(speed > 0) || (tvel.X == 0 && tvel.Y == 0 && tvel.Z == 0) ||
	                   (walking && tvel.X == 0 && tvel.Y == 0) || dist == 0;
	if (plain)
	{
		AimProjectileAt(projectile, target, speed, aim);
		if (resetvel) projectile->Vel = saved;
		return;
	}
	if (walking) tvel.Z = 0;
	const double tspeed = Length(tvel);
	const double c = std::clamp(-Dot(aim, tvel) / tspeed / dist, -1.0, 1.0);
	const double a = det_acos(c);
	const int r1 = int(pr_leadtarget.GenRand32() & 255);
	const int r2 = int(pr_leadtarget.GenRand32() & 255);
	const double multiplier = (r1 - r2) * 0.1 / 255 + 1.1;
	const double t = det_sin(a) * multiplier * tspeed / speed;
	const double leadSine = -std::clamp(t, -1.0, 1.0);
	DVector3 axis = Cross(tvel, aim);
	const double axisLength = Length(axis);
	if (axisLength != 0) axis = DVector3(axis.X / axisLength, axis.Y / axisLength, axis.Z / axisLength);
	const double cosine = det_cos(det_asin(leadSine));
	// Rotation of the aim about the axis (Rodrigues' formula), then scaled to the speed.
	const DVector3 kxv = Cross(axis, aim);
	const double kdv = Dot(axis, aim) * (1 - cosine);
	const double scale = speed / dist;
	projectile->Vel = DVector3((aim.X * cosine + kxv.X * leadSine + axis.X * kdv) * scale,
	                           (aim.Y * cosine + kxv.Y * leadSine + axis.Y * kdv) * scale,
	                           (aim.Z * cosine + kxv.Z * leadSine + axis.Z * kdv) * scale);
	projectile->angle = det_atan2(projectile->Vel.Y, projectile->Vel.X) * RadToDeg;
	if (oldvel) projectile->Vel = saved;
	if (aimpitch)
	{
		const DVector3 &v = projectile->Vel;
		projectile->pitch = -det_atan2(v.Z, det_sqrt(v.X * v.X + v.Y * v.Y)) * RadToDeg;
	}
	if (resetvel) projectile->Vel = saved;
}
