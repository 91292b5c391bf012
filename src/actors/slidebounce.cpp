/*
 * Turns a refused horizontal move into a glide. SlideActor traces the move from three corners of
 * the actor's box, and each trace reports its first blocking line into a shared SlideTrace. The
 * actor is then brought up close to the nearest hit, and the rest of the move is bent along that
 * line by SlideAlongLine. After two failed attempts, or when no line explains the refusal, it
 * tries the remaining move one axis at a time.
 */
#include "slidebounce.h"

#include <cmath>

#include "actor.h"
#include "levellocals.h"
#include "lineopening.h"
#include "linegeometry.h"
#include "pathtraverse.h"
#include "positioncheck.h"

namespace
{
	// A fraction of the move, not a distance: a hit at 0.5 lets the actor advance 0.46875 of the
	// move.
	constexpr double FUDGE = 1.0 / 32;

	struct SlideTrace
	{
		// Lies beyond the end of a trace, so a value still above 1 means that nothing was hit.
		double bestFraction = 1.01;
		double secondFraction = 1.01;
		Line *bestLine = nullptr;
		Line *secondLine = nullptr;
		AActor *mover = nullptr;
	};

	bool BlocksSlide(SlideTrace &trace, Line *line, const DVector2 &at)
	{
		AActor *mover = trace.mover;
		// A one-sided line blocks only a mover on side 0, so one already behind it can get out.
		if (!(line->flags & ML_TWOSIDED) || line->backsector == nullptr)
			return PointOnLineSide(mover->pos.X, mover->pos.Y, line) == 0;
		if (line->flags & (ML_BLOCKING | ML_BLOCKEVERYTHING)) return true;
		if (mover->player == nullptr && !(mover->flags3 & AF3_NOBLOCKMONST) &&
		    (line->flags & ML_BLOCKMONSTERS))
			return true;
		if ((line->flags & ML_BLOCK_PLAYERS) &&
		    (mover->player != nullptr || (mover->flags8 & AF8_BLOCKASPLAYER)))
			return true;
		if ((line->flags & ML_BLOCK_FLOATERS) && (mover->flags & AF1_FLOAT)) return true;
		FLineOpening open;
		P_LineOpening(open, mover, line, at);
		if (open.range < mover->Height || open.top < mover->pos.Z + mover->Height ||
		    open.bottom - mover->pos.Z > mover->MaxStepHeight)
			return true;
		if (mover->pos.Z < open.bottom)
		{
			// The mover is put on the step only to test for room there; its z must be restored
			// before either outcome is returned.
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
			// The strict comparison keeps the earlier corner's line when two corners hit at the
			// same fraction.
			if (frac < trace.bestFraction)
			{
				trace.secondFraction = trace.bestFraction;
				trace.secondLine = trace.bestLine;
				trace.bestFraction = frac;
				trace.bestLine = line;
			}
			return;
		}
	}

	bool TryStep(AActor *actor, const DVector2 &move)
	{
		return actor->TryMove(DVector2(actor->pos.X + move.X, actor->pos.Y + move.Y), 1);
	}
} // namespace

DVector2 SlideAlongLine(const Line *line, const DVector2 &pos, const DVector2 &move)
{
	// Walls along an axis stop that component alone; others take the move's projection.
	if (line->delta.X == 0) return DVector2(0, move.Y);
	if (line->delta.Y == 0) return DVector2(move.X, 0);
	// N is the perpendicular through pos and M the move. For a line from (4,0) with delta (-4,4),
	// pos (0,0) and move (2,0), s0 is 0.5, s1 is 0 and t is 2, which gives (1,-1).
	const FTraceLine L{line->v1->p.X, line->v1->p.Y, line->delta.X, line->delta.Y};
	const FTraceLine N{pos.X, pos.Y, line->delta.Y, -line->delta.X};
	const FTraceLine M{pos.X, pos.Y, move.X, move.Y};
	const double s0 = InterceptVector(L, N), s1 = InterceptVector(L, M), t = InterceptVector(M, L);
	if (t == 0) return DVector2(0, 0);
	return DVector2(line->delta.X, line->delta.Y) * ((s1 - s0) / t);
}

void SlideActor(AActor *actor, const DVector2 &startMove, int numsteps)
{
	SlideTrace trace;
	trace.mover = actor;
	DVector2 move = startMove, stairs = startMove;
	// Ice deflections and the player's own velocity join with the players.
	for (int attempt = 0; attempt < 2; attempt++)
	{
		const double r = actor->radius;
		// The lead and trail values follow the signs of the move. The corner trailing on both axes
		// is not traced.
		const double leadx = move.X > 0 ? actor->pos.X + r : actor->pos.X - r;
		const double leady = move.Y > 0 ? actor->pos.Y + r : actor->pos.Y - r;
		const double trailx = move.X > 0 ? actor->pos.X - r : actor->pos.X + r;
		const double traily = move.Y > 0 ? actor->pos.Y - r : actor->pos.Y + r;
		trace.bestFraction = 1.01;
		trace.bestLine = nullptr;
		PTR_SlideTraverse(trace, DVector2(leadx, leady), DVector2(leadx + move.X, leady + move.Y));
		PTR_SlideTraverse(trace, DVector2(trailx, leady), DVector2(trailx + move.X, leady + move.Y));
		PTR_SlideTraverse(trace, DVector2(leadx, traily), DVector2(leadx + move.X, traily + move.Y));
		if (trace.bestFraction > 1) break;
		const double frac = trace.bestFraction - FUDGE;
		if (frac > 0)
		{
			const DVector3 vel = actor->Vel;
			if (!TryStep(actor, move * frac)) break;
			// A changed velocity means that the step itself already redirected the actor, so that
			// result stands and no slide overwrites it.
			if (actor->Vel.X != vel.X || actor->Vel.Y != vel.Y) return;
		}
		// Measured from the hit itself, without FUDGE: a hit at 0.25 leaves 0.75 of the move. A
		// hit behind the start would give more than 1, hence the cap.
		double rest = 1 - trace.bestFraction;
		if (rest <= 0) return;
		if (rest > 1) rest = 1;
		// Shrinks along with move but keeps the original direction, for the axis steps at the end.
		stairs = stairs * rest;
		move = move * rest;
		move = SlideAlongLine(trace.bestLine, DVector2(actor->pos.X, actor->pos.Y), move);
		// The slide covers one sub-step: 2 units with 4 sub-steps make a velocity of 8.
		actor->Vel.X = move.X * numsteps;
		actor->Vel.Y = move.Y * numsteps;
		if (TryStep(actor, move)) return;
	}
	// X is tried only when the Y step is refused, so at most one of them moves the actor.
	if (!TryStep(actor, DVector2(0, stairs.Y))) TryStep(actor, DVector2(stairs.X, 0));
}
