/*
 * Carries a blocked move on along the wall that stopped it, and bends walks to the slope
 * underfoot. SlideActor sends three corners of the actor's box through PTR_SlideTraverse, which
 * keeps in a SlideTrace the nearest line that BlocksSlide refuses. HitLine then turns the rest of
 * the move and TryWalk makes it; when that fails, the move is tried one axis at a time.
 * SlopeWalkPlane rewrites the move it is given and may return a plane in storage its calls share,
 * which a later call can overwrite.
 */
#include "simulation/actors/slidebounce.h"

#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorsound.h"
#include "simulation/records/player.h"
#include "framework/console/cvars.h"
#include "simulation/records/ffloor.h"
#include "simulation/actors/ffloorqueries.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/lineopening.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/pathtraverse.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/records/secnode.h"

EXTERN_CVAR(Bool, var_friction);

namespace
{
	constexpr double FUDGE = 1.0 / 32;
	constexpr double NORMAL_FRICTION = 0.90625;

	bool BlocksSlide(SlideTrace &trace, Line *line, const DVector2 &at)
	{
		AActor *mover = trace.mover;
		// A one-sided line stops only a mover on its front side, so an actor already behind it is
		// not held there.
		if (!(line->flags & ML_TWOSIDED) || line->backsector == nullptr)
			return PointOnLineSide(mover->pos.X, mover->pos.Y, line) == 0;
		if (line->flags & (ML_BLOCKING | ML_BLOCKEVERYTHING)) return true;
		// The lines that stopped the move stop the slide alike.
		if (LineFlagsBlockWalker(mover, line)) return true;
		FLineOpening open;
		P_LineOpening(open, mover, line, at);
		// The gap must hold the whole body, leave headroom at the present height and start no
		// higher than a step. With Height 56, MaxStepHeight 24 and feet at 0, a gap from 24 to 80
		// passes this test and one from 25 to 90 blocks.
		if (open.range < mover->Height || open.top < mover->pos.Z + mover->Height ||
		    open.bottom - mover->pos.Z > mover->MaxStepHeight)
			return true;
		if (mover->pos.Z < open.bottom)
		{
			// Stepping up may push the body into another actor, so the test runs at the raised
			// height. This is only a trial: the old height returns whatever the answer.
			const double savedz = mover->pos.Z;
			mover->pos.Z = open.bottom;
			const bool room = mover->TestMobjZ(true);
			mover->pos.Z = savedz;
			if (!room) return true;
		}
		return false;
	}

	void PTR_SlideTraverse(SlideTrace &trace, const DVector2 &start, const DVector2 &end)
	{
		FPathTraverse it(trace.mover->Level, start.X, start.Y, end.X, end.Y, PT_ADDLINES);
		for (int index = it.Next(); index >= 0; index = it.Next())
		{
			const FIntercept &in = FPathTraverse::Intercept(index);
			if (!in.isLine) continue;
			const double frac = in.frac;
			Line *line = in.d.line;
			if (!BlocksSlide(trace, line, it.PointAt(frac))) continue;
			// bestFraction is shared by the three corner traces of an attempt, so a line replaces
			// the best one only when it is strictly nearer.
			if (frac < trace.bestFraction)
			{
				trace.secondFraction = trace.bestFraction;
				trace.secondLine = trace.bestLine;
				trace.bestFraction = frac;
				trace.bestLine = line;
			}
			// Intercepts come nearest first, so the first blocking line ends this trace.
			return;
		}
	}

	bool TryStep(AActor *actor, const DVector2 &move)
	{
		return actor->TryMove(DVector2(actor->pos.X + move.X, actor->pos.Y + move.Y), 1);
	}

	// A step along the floor: on a slope the move first follows it.
	bool TryWalk(AActor *actor, DVector2 &move)
	{
		// Must run before the target is computed, because it changes `move` by reference. The
		// caller sees the change too.
		const Secplane *walk = actor->SlopeWalkPlane(move);
		return actor->TryMove(DVector2(actor->pos.X + move.X, actor->pos.Y + move.Y), 1, walk);
	}

	int GroupOf(const Sector *sector)
	{
		return sector != nullptr ? sector->PortalGroup : 0;
	}

	// The top of a solid 3D floor of `sector` a walker at `z` can step onto, replacing
	// plane and planez when it is above planez.
	void TakeSteppableTops(const AActor *actor, const Sector *sector, const DVector2 &at, Secplane &plane,
	                       double &planez, bool &replaced)
	{
		if (!SectorHas3DFloors(sector)) return;
		for (const F3DFloor *rover : sector->e->ffloors)
		{
			if (!IsSolid3DFloor(rover)) continue;
			const double h = rover->TopAt(at.X, at.Y);
			// planez rises with each floor taken, so the highest top within a step wins whatever
			// the list order.
			if (!(planez < h && h <= actor->pos.Z + actor->MaxStepHeight)) continue;
			plane = *rover->top.plane;
			// A ceiling plane faces down; as a floor to walk on it faces up.
			if (plane.normal.Z < 0) plane.set(-plane.normal.X, -plane.normal.Y, -plane.normal.Z, -plane.D);
			planez = h;
			replaced = true;
		}
	}

	// Whether some sector the actor touches has a walkable floor at or above its step height
	// where the move ends.
	bool TouchesWalkableFloor(const AActor *actor, const DVector2 &move)
	{
		for (const FSecnode *node = actor->touchingSectors; node != nullptr; node = node->thingNext)
		{
			const Sector *sector = node->sector;
			if (sector == nullptr || sector->floorplane.normal.Z < actor->MaxSlopeSteepness) continue;
			const DVector2 d = PortalDisplacement(actor->Level, GroupOf(actor->CurSector), GroupOf(sector));
			const DVector2 at(actor->pos.X + d.X + move.X, actor->pos.Y + d.Y + move.Y);
			// There is no upper limit: with feet at 100 and a step of 24, any floor from 76 up
			// counts.
			if (sector->floorplane.ZatPoint(at) >= actor->pos.Z - actor->MaxStepHeight) return true;
		}
		return false;
	}

	// The 3D-floor plane a walk follows lives here, as TryMove reads it after the call.
	Secplane WalkPlaneCopy;
} // namespace

// Fits `move` to the slope the actor stands on and returns the plane to follow, or null when there
// is none. It can change `move` and still return null, and a slope too steep to climb can also
// overwrite Vel.
const Secplane *AActor::SlopeWalkPlane(DVector2 &move)
{
	if (flags & AF1_NOGRAVITY) return nullptr;
	if (floorsector == nullptr || CurSector == nullptr) return nullptr;
	const DVector2 d = PortalDisplacement(Level, GroupOf(CurSector), GroupOf(floorsector));
	const DVector2 at(pos.X + d.X, pos.Y + d.Y);
	Secplane plane = floorsector->floorplane;
	double planez = plane.ZatPoint(at);
	bool replaced = false;
	TakeSteppableTops(this, floorsector, at, plane, planez, replaced);
	if (CurSector != floorsector)
	{
		TakeSteppableTops(this, CurSector, DVector2(pos.X, pos.Y), plane, planez, replaced);
		if (planez > floorz + 4) return nullptr;
	}
	// More than one unit above the plane the actor is airborne, and the slope has no say.
	if (pos.Z - planez > 1) return nullptr;
	if (!plane.isSlope()) return nullptr;

	const DVector2 dest = at + move;
	// The distance of the destination from the plane at the present height: negative means the
	// move runs into the slope (uphill), positive that it leaves it (downhill).
	const double t = plane.normal.X * dest.X + plane.normal.Y * dest.Y + plane.normal.Z * pos.Z + plane.D;
	if (t < 0)
	{
		if (plane.normal.Z >= MaxSlopeSteepness)
		{
			// Shifts the destination along the normal onto the surface, which shortens a climb.
			// With normal (-0.6, 0, 0.8) and a move of 10 along X, t is -6 and the move becomes 10
			// - 3.6 = 6.4, where the slope has risen 4.8.
			move = DVector2(dest.X - t * plane.normal.X - at.X, dest.Y - t * plane.normal.Y - at.Y);
		}
		else if (!(flags & AF1_NOCLIP))
		{
			// Too steep to climb: the slope pushes the walker back down, unless it is about to
			// reach a floor it can stand on.
			const DVector2 push(plane.normal.X * 2, plane.normal.Y * 2);
			if (!(plane.normal.Z > MaxSlopeSteepness * (2.0 / 3) && TouchesWalkableFloor(this, move)))
			{
				move = push;
				Vel.X = push.X;
				Vel.Y = push.Y;
			}
		}
	}
	else if (t > 0 && std::fabs(pos.Z - planez) < 1.0 / 65536)
	{
		// Downhill the same shift lengthens the move, but only for an actor exactly on the plane:
		// normal (0.6, 0, 0.8) and a move of 10 give t = 6 and 13.6.
		move = DVector2(dest.X + t * plane.normal.X - at.X, dest.Y + t * plane.normal.Y - at.Y);
	}
	else
	{
		return nullptr;
	}
	if (CurSector != floorsector) return nullptr;
	if (!replaced) return &floorsector->floorplane;
	WalkPlaneCopy = plane;
	return &WalkPlaneCopy;
}

// Finds the projection from crossings: s0 is where the perpendicular from `pos` meets the line, s1
// where the move meets it, t the share of the move used to get there. For a line from (0, 0) with
// delta (10, 10), pos (4, 0) and move (0, 8), they are 0.2, 0.4 and 0.5, giving (4, 4).
DVector2 SlideAlongLine(const Line *line, const DVector2 &pos, const DVector2 &move)
{
	// Walls along an axis stop that component alone; others take the move's projection.
	if (line->delta.X == 0) return DVector2(0, move.Y);
	if (line->delta.Y == 0) return DVector2(move.X, 0);
	const FTraceLine L{line->v1->p.X, line->v1->p.Y, line->delta.X, line->delta.Y};
	const FTraceLine N{pos.X, pos.Y, line->delta.Y, -line->delta.X};
	const FTraceLine M{pos.X, pos.Y, move.X, move.Y};
	const double s0 = InterceptVector(L, N), s1 = InterceptVector(L, M), t = InterceptVector(M, L);
	// Also keeps the division below from dividing by zero.
	if (t == 0) return DVector2(0, 0);
	return DVector2(line->delta.X, line->delta.Y) * ((s1 - s0) / t);
}

// A living player glancing off a wall on ice grunts (a predicted move makes no sound).
static void GlanceGrunt(AActor *mover)
{
	if (mover->player == nullptr || mover->player->mo != mover || mover->health <= 0) return;
	if (mover->player->cheats & CF_PREDICTING) return;
	ActorStartSound(mover, CHAN_VOICE, "*grunt", 1, ATTN_IDLE);
}

void SlideTrace::HitLine(const Line *line)
{
	// Only a remaining move longer than 4 units can glance; 16 is that length squared.
	const bool fast = !(mover->flags8 & AF8_NOFRICTIONBOUNCE) && move.LengthSquared() > 16;
	const bool varied = var_friction == nullptr || *var_friction;
	if (fast && varied && mover->floorz >= mover->pos.Z && mover->FloorFriction() > NORMAL_FRICTION)
	{
		if (line->delta.X == 0)
		{
			if (std::fabs(move.X) > std::fabs(move.Y))
			{
				// The part into the wall turns back and both halve: (-8, 2) becomes (4, 1).
				move = DVector2(-move.X / 2, move.Y / 2);
				GlanceGrunt(mover);
			}
			else
				move = DVector2(0, move.Y);
			return;
		}
		if (line->delta.Y == 0)
		{
			if (std::fabs(move.X) < std::fabs(move.Y))
			{
				move = DVector2(move.X / 2, -move.Y / 2);
				GlanceGrunt(mover);
			}
			else
				move = DVector2(move.X, 0);
			return;
		}
		const int side = PointOnLineSide(mover->pos.X, mover->pos.Y, line);
		double lineangle = VectorAngle(line->delta.X, line->delta.Y);
		// Turning the line round for a mover on its back side lets the angle test below treat both
		// sides alike.
		if (side == 1) lineangle += 180;
		const double moveangle = VectorAngle(move.X, move.Y);
		const double delta = NormalizedAngle(moveangle + 3600 - lineangle);
		if (delta > 45 && delta < 135)
		{
			// Mirrors the move in the wall: a line at 30 degrees met at 100 gives delta 70 and a
			// glance at -40. Shallower hits, outside 45 to 135, slide instead.
			const double glance = NormalizedAngle(lineangle - delta);
			move = DVector2(AngleCos(glance), AngleSin(glance)) * (move.Length() / 2);
			GlanceGrunt(mover);
			return;
		}
	}
	move = SlideAlongLine(line, DVector2(mover->pos.X, mover->pos.Y), move);
}

void SlideActor(AActor *actor, const DVector2 &startMove, int numsteps)
{
	SlideTrace trace;
	trace.mover = actor;
	DVector2 move = startMove, stairs = startMove;
	player_t *const player = actor->player != nullptr && actor->player->mo == actor ? actor->player : nullptr;
	// A player held by a teleport's freeze goes nowhere, not even along the wall.
	if (player != nullptr && actor->reactiontime > 0) return;
	for (int attempt = 0; attempt < 2; attempt++)
	{
		const double r = actor->radius;
		const double leadx = move.X > 0 ? actor->pos.X + r : actor->pos.X - r;
		const double leady = move.Y > 0 ? actor->pos.Y + r : actor->pos.Y - r;
		const double trailx = move.X > 0 ? actor->pos.X - r : actor->pos.X + r;
		const double traily = move.Y > 0 ? actor->pos.Y - r : actor->pos.Y + r;
		// Each attempt searches afresh, since the actor may have moved and the move has turned.
		// 1.01 lies past the end of the move, so it means no wall found.
		trace.bestFraction = 1.01;
		trace.bestLine = nullptr;
		PTR_SlideTraverse(trace, DVector2(leadx, leady), DVector2(leadx + move.X, leady + move.Y));
		PTR_SlideTraverse(trace, DVector2(trailx, leady), DVector2(trailx + move.X, leady + move.Y));
		PTR_SlideTraverse(trace, DVector2(leadx, traily), DVector2(leadx + move.X, traily + move.Y));
		if (trace.bestFraction > 1) break;
		// Stops a little short of the wall. A wall halfway along a 16-unit move gives 0.46875, so
		// the actor goes 7.5 units and stays half a unit away.
		const double frac = trace.bestFraction - FUDGE;
		if (frac > 0)
		{
			const DVector3 vel = actor->Vel;
			if (!TryStep(actor, move * frac)) break;
			// A velocity changed during the step, by a push for example, takes precedence over the
			// slide.
			if (actor->Vel.X != vel.X || actor->Vel.Y != vel.Y) return;
		}
		double rest = 1 - trace.bestFraction;
		if (rest <= 0) return;
		if (rest > 1) rest = 1;
		// `stairs` shrinks with the move but is never turned, so the fallback below still heads
		// the way the actor first wanted.
		stairs = stairs * rest;
		move = move * rest;
		trace.move = move;
		trace.HitLine(trace.bestLine);
		move = trace.move;
		// The move covers one step, while velocity covers the tic: a slide of 3 with 4 steps gives
		// 12.
		actor->Vel.X = move.X * numsteps;
		actor->Vel.Y = move.Y * numsteps;
		// The weapon bobs with the slide, not with the push into the wall.
		if (player != nullptr)
		{
			if (std::fabs(player->Vel.X) > std::fabs(actor->Vel.X)) player->Vel.X = actor->Vel.X;
			if (std::fabs(player->Vel.Y) > std::fabs(actor->Vel.Y)) player->Vel.Y = actor->Vel.Y;
		}
		if (TryWalk(actor, move)) return;
	}
	DVector2 up(0, stairs.Y), across(stairs.X, 0);
	// Y alone is tried first, and X only if that is refused.
	if (!TryWalk(actor, up)) TryWalk(actor, across);
}
