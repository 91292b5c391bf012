// The script natives that make particles: A_SpawnParticle, A_SpawnParticleEx and DrawSplash.
#include <algorithm>
#include <cmath>

#include "simulation/scriptbindings/internal/actionsupport.h"
#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/actors/particleeffects.h"
#include "simulation/actors/particles.h"
#include "simulation/actors/portalqueries.h"

namespace
{
	// Single bits, so a script can combine them: 18 asks for a turned position (2) and for the
	// actor's own angle to be added (16). SpawnFromActor acts on these four and still hands the
	// whole flags word on to the level.
	constexpr int SPF_RELPOS = 2, SPF_RELVEL = 4, SPF_RELACCEL = 8, SPF_RELANG = 16;

	// Gives false at the first NaN or infinity, and true for an empty list.
	bool Finite(std::initializer_list<double> values)
	{
		for (double v : values)
			if (!std::isfinite(v)) return false;
		return true;
	}

	// Shared body of the two actor natives. It turns the vectors that the flags mark as relative,
	// carries the x/y offset through portals, and spawns in the actor's level. An actor without a
	// level, or a lifetime of 0, makes no particle.
	void SpawnFromActor(AActor *self, int color, int texture, int style, int flags, int lifetime, double size,
	                    double angle, double xoff, double yoff, double zoff, double velx, double vely,
	                    double velz, double accelx, double accely, double accelz, double startalpha,
	                    double fadestep, double sizestep, double startroll, double rollvel, double rollacc)
	{
		if (self->Level == nullptr || lifetime == 0) return;
		// Non-finite values would become undefined integer conversions further on.
		if (!Finite({size, angle, xoff, yoff, zoff, velx, vely, velz, accelx, accely, accelz, startalpha,
		             fadestep, sizestep, startroll, rollvel, rollacc}))
			return;
		// Must come before the sine and cosine are taken. With the flag, an argument of 45 on an
		// actor facing 90 turns by 135; without it, the turn is by 45 alone.
		if (flags & SPF_RELANG) angle += self->angle;
		const double c = AngleCos(angle), s = AngleSin(angle);
		auto turn = [&](double &x, double &y)
		{
			// Both results are worked out before either input is overwritten, since each needs the
			// old x and y. With cosine 1 and sine 0, (10, 5) becomes (10, -5), so a positive y
			// lies to the right of the heading.
			const double nx = x * c + y * s, ny = x * s - y * c;
			x = nx, y = ny;
		};
		// Only x and y turn; the z parts are used as given. The position has to be turned before
		// the portal step below, which takes the offset along the map's axes.
		if (flags & SPF_RELPOS) turn(xoff, yoff);
		if (flags & SPF_RELVEL) turn(velx, vely);
		if (flags & SPF_RELACCEL) turn(accelx, accely);
		const DVector2 at = OffsetPositionThroughPortals(self->Level, DVector2(self->pos.X, self->pos.Y),
		                                                 DVector2(xoff, yoff));
		// A bobbing spawner's particles start from where its bob has lifted it.
		self->Level->SpawnParticle(DVector3(at.X, at.Y, self->pos.Z + zoff + FloatBobOffset(self)),
		                           DVector3(velx, vely, velz), DVector3(accelx, accely, accelz),
		                           uint32_t(color), lifetime, std::clamp(startalpha, 0.0, 1.0),
		                           std::fabs(size), fadestep, sizestep, startroll, rollvel, rollacc, flags,
		                           texture, style >= 0 && style <= 18 ? style : 0);
	}

	void Actor_A_SpawnParticle(AActor *self, int color, int flags, int lifetime, double size, double angle,
	                           double xoff, double yoff, double zoff, double velx, double vely, double velz,
	                           double accelx, double accely, double accelz, double startalpha,
	                           double fadestep, double sizestep)
	{
		// Only the upper end is limited here, so negative steps pass through as given. NaN fails
		// the comparison, stays NaN and is turned away by SpawnFromActor.
		if (fadestep > 1) fadestep = 1;
		SpawnFromActor(self, color, 0, 0, flags, lifetime, size, angle, xoff, yoff, zoff, velx, vely, velz,
		               accelx, accely, accelz, startalpha, fadestep, sizestep, 0, 0, 0);
	}

	void Actor_A_SpawnParticleEx(AActor *self, int color, int texture, int style, int flags, int lifetime,
	                             double size, double angle, double xoff, double yoff, double zoff,
	                             double velx, double vely, double velz, double accelx, double accely,
	                             double accelz, double startalpha, double fadestep, double sizestep,
	                             double startroll, double rollvel, double rollacc)
	{
		// Infinity is left alone on purpose of the check in SpawnFromActor: clamped first, it
		// would become 1 or -1 and the particle would be spawned.
		if (std::isfinite(fadestep)) fadestep = std::clamp(fadestep, -1.0, 1.0);
		SpawnFromActor(self, color, texture, style, flags, lifetime, size, angle, xoff, yoff, zoff, velx,
		               vely, velz, accelx, accely, accelz, startalpha, fadestep, sizestep, startroll, rollvel,
		               rollacc);
	}

	void LevelLocals_SpawnParticle(FLevelLocals *self, TNotNull<FSpawnParticleParams, "p"> p)
	{
		// Positions and vectors are taken as absolute map values: nothing is turned or carried
		// through portals, and start alpha and size go on as the script set them. One non-finite
		// number drops the particle.
		if (!Finite({p->size, p->sizestep, p->pos.X, p->pos.Y, p->pos.Z, p->vel.X, p->vel.Y, p->vel.Z,
		             p->accel.X, p->accel.Y, p->accel.Z, p->startalpha, p->fadestep, p->startroll, p->rollvel,
		             p->rollacc}))
			return;
		self->SpawnParticle(p->pos, p->vel, p->accel, uint32_t(p->color1), p->lifetime, p->startalpha,
		                    p->size, p->fadestep, p->sizestep, p->startroll, p->rollvel, p->rollacc, p->flags,
		                    p->texture, p->style >= 0 && p->style <= 18 ? p->style : 0);
	}

	void Actor_DrawSplash(AActor *self, int count, double angle, int kind)
	{
		// The angle is the one floating-point value the script supplies; the position is the
		// actor's own.
		if (!std::isfinite(angle)) return;
		DrawSplash(self->Level, count, self->pos, angle, kind);
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, A_SpawnParticle, Actor_A_SpawnParticle);
DEFINE_NATIVE_METHOD(AActor, A_SpawnParticleEx, Actor_A_SpawnParticleEx);
DEFINE_NATIVE_METHOD(AActor, DrawSplash, Actor_DrawSplash);
DEFINE_NATIVE_METHOD(FLevelLocals, SpawnParticle, LevelLocals_SpawnParticle);
