// What a moving polyobject does to the actors in its way: the blocking check over the blocks
// under each moving line, the push away from the polyobject, the crush, the grind, and the
// floor refit after a move. The world's Polyobj::Move and Polyobj::Rotate call it through
// PolyobjActorService.
#include <algorithm>
#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/player.h"
#include "simulation/actors/corpses.h"
#include "simulation/actors/lineopening.h"
#include "simulation/actors/mapiterators.h"
#include "simulation/actors/polyobjactors.h"
#include "simulation/world/polyobjects.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/records/levelflags.h"

namespace
{
	// Tests one side of a moving polyobject at a time against the actors in the blocks its line
	// covers. Actors that don't touch the line, or that fit through the opening behind it, are
	// dropped; each one left is handed to ThrustActor and makes the check report a block. After a
	// move, RefitActors refreshes the floor and ceiling of actors inside a given box. The
	// polyobject code reaches both through one service object, which has to be installed first.
	constexpr double OpeningUnlimited = 3.4028234663852886e38;

	// Blocks are 128 units wide, so 300 units from the origin is column 2. Clamping before the
	// cast keeps a far-off coordinate within int range; the result can still be -1 or the width,
	// so callers clamp again.
	int BlockColumn(const FLevelLocals *level, double x)
	{
		const double c = (x - level->blockmapOrigin.X) / 128;
		return int(std::clamp(c, -1.0, double(level->blockmapWidth)));
	}

	int BlockRow(const FLevelLocals *level, double y)
	{
		const double r = (y - level->blockmapOrigin.Y) / 128;
		return int(std::clamp(r, -1.0, double(level->blockmapHeight)));
	}

	void ThrustActor(Polyobj *po, AActor *actor, Side *side)
	{
		// An actor that is neither shootable nor a player isn't moved or hurt, yet the caller
		// still counts it as blocking.
		if (!(actor->flags & AF1_SHOOTABLE) && actor->player == nullptr) return;
		const Line *line = side->linedef;
		// The line is taken in the direction that puts this side on its right, and the push is 90
		// degrees clockwise from that. A front side running from (0,0) to (64,0) pushes towards
		// negative Y, its back side towards positive Y.
		const bool back = line->sidedef[0] != side;
		const DVector2 d = back ? line->v1->p - line->v2->p : line->v2->p - line->v1->p;
		const double pushAngle = VectorAngle(d.X, d.Y) - 90;

		double force = 1;
		if (po->specialdata != nullptr && !po->specialdata->IsDestroyed())
		{
			const DPolyAction *action = static_cast<const DPolyAction *>(po->specialdata);
			// Without a running action the force stays 1. A non-rotating speed of 16 gives 2, and
			// 64 gives 8, which is clamped to 4.
			force = action->IsKindOf(RUNTIME_CLASS(DRotatePoly)) ? action->speed * 0.0439453125
			                                                     : action->speed / 8;
			force = std::clamp(force, 1.0, 4.0);
		}
		const DVector2 thrust = DVector2{AngleCos(pushAngle), AngleSin(pushAngle)} * force;
		actor->Vel.X += thrust.X;
		actor->Vel.Y += thrust.Y;

		if (po->crush != 0)
		{
			// The spot tested is where the push would carry the actor. It is crushed when it can't
			// go there, or on any contact if bHurtOnTouch is set.
			const DVector2 pos =
			    OffsetPositionThroughPortals(actor->Level, {actor->pos.X, actor->pos.Y}, thrust);
			if (po->bHurtOnTouch || !actor->CheckMove(pos))
			{
				const int done = actor->CallDamageMobj(nullptr, nullptr, po->crush, FName("Crush"));
				// If the damage call reports nothing dealt, the bleeding is based on the crush
				// value instead.
				actor->TraceBleed(done > 0 ? done : po->crush, nullptr);
			}
		}
		if (actor->Level->flags2 & LEVEL2_POLYGRIND) CallGrind(actor, false);
	}

	// Whether the line by itself stops this actor, before the heights are looked at.
	bool LineSolidFor(const Line *line, AActor *actor)
	{
		if (line->backsector == nullptr || (line->flags & (ML_BLOCKING | ML_BLOCKEVERYTHING))) return true;
		if (LineFlagsBlockWalker(actor, line)) return true;
		if (line->flags & ML_3DMIDTEX)
		{
			FLineOpening open{};
			// The opening starts unlimited, so that only the middle texture narrows it.
			open.top = OpeningUnlimited;
			open.bottom = -OpeningUnlimited;
			const bool onTop = GetMidTextureOpening(actor, line, open, false);
			// An actor not on the texture whose head is below the opening's top isn't stopped:
			// with a top of 72, one standing at 0 with height 56 passes.
			if (!onTop && actor->pos.Z + actor->Height < open.top) return false;
			if (open.aboveMidTexture && actor->pos.Z > actor->floorz) return false;
			return true;
		}
		// False settles only the line itself; the caller still compares floor and ceiling heights.
		return false;
	}

	class FActorPolyobjService : public FPolyobjActorService
	{
	public:
		bool CheckActorBlocking(Polyobj *po, Side *side) override
		{
			FLevelLocals *level = po->Level;
			Line *line = side->linedef;
			if (level->blockmapWidth <= 0 || level->blockmapHeight <= 0) return false;
			// A line outside the blockmap is assigned the nearest edge blocks; the box test below
			// then drops actors it doesn't touch.
			const int left = std::clamp(BlockColumn(level, line->bbox[BOXLEFT]), 0, level->blockmapWidth - 1);
			const int right =
			    std::clamp(BlockColumn(level, line->bbox[BOXRIGHT]), 0, level->blockmapWidth - 1);
			const int bottom =
			    std::clamp(BlockRow(level, line->bbox[BOXBOTTOM]), 0, level->blockmapHeight - 1);
			const int top = std::clamp(BlockRow(level, line->bbox[BOXTOP]), 0, level->blockmapHeight - 1);
			if (top < bottom) return false;

			bool blocked = false;
			FBlockmapThingsIterator it(level, left, bottom, right, top);
			while (AActor *actor = it.Next())
			{
				if (!(actor->flags & AF1_SOLID) || (actor->flags & AF1_NOCLIP)) continue;
				const bool solid = LineSolidFor(line, actor);

				DVector2 pos{actor->pos.X, actor->pos.Y};
				// Actors in another portal group are shifted into the line's group, since the
				// boxes can be compared only in the same coordinates.
				if (line->frontsector != nullptr && actor->CurSector != nullptr &&
				    actor->CurSector->PortalGroup != line->frontsector->PortalGroup)
					pos += level->Displacements.getOffset(actor->CurSector->PortalGroup,
					                                      line->frontsector->PortalGroup);
				const double box[4] = {pos.Y + actor->radius, pos.Y - actor->radius, pos.X - actor->radius,
				                       pos.X + actor->radius};
				// Touching edges don't count as contact: radius 16 at x 84 ends at 100 and misses
				// a line starting there.
				if (box[BOXRIGHT] <= line->bbox[BOXLEFT] || box[BOXLEFT] >= line->bbox[BOXRIGHT] ||
				    box[BOXTOP] <= line->bbox[BOXBOTTOM] || box[BOXBOTTOM] >= line->bbox[BOXTOP])
					continue;
				// Only a box that the line cuts through, reported as -1, goes on.
				if (FLevelLocals::BoxOnLineSide(box, line) != -1) continue;

				if (line->portalindex >= 0 && unsigned(line->portalindex) < level->linePortals.Size() &&
				    (level->linePortals[unsigned(line->portalindex)].mFlags & PORTF_PASSABLE))
				{
					// At a passable portal, an actor that can still be placed where it stands
					// isn't blocked.
					if (actor->TryMove({actor->pos.X, actor->pos.Y}, 1)) continue;
				}

				if (line->backsector != nullptr)
				{
					// Finds which side the actor's centre is on. For a line from (0,0) with delta
					// (64,0), an actor at y 10 gives 640, hence side 1. Only the side facing the
					// actor pushes it, so the line's other side doesn't push it back.
					const double cross = (actor->pos.Y - line->v1->p.Y) * line->delta.X +
					                     (line->v1->p.X - actor->pos.X) * line->delta.Y;
					const int sideNum = cross > 1.0 / 65536 ? 1 : 0;
					if (line->sidedef[sideNum] != side) continue;
					if (!solid)
					{
						const Sector *other = line->sidedef[0] == side ? line->backsector : line->frontsector;
						if (other == nullptr) continue;
						const double floor = other->floorplane.ZatPoint(actor->pos.X, actor->pos.Y);
						const double ceiling = other->ceilingplane.ZatPoint(actor->pos.X, actor->pos.Y);
						// The actor must fit the sector beyond without any step: at height 0, a
						// floor of 24 blocks it, and a floor of 0 with enough headroom doesn't.
						if (!(actor->pos.Z < floor || actor->pos.Z + actor->Height > ceiling)) continue;
					}
				}
				else if (!solid)
				{
					continue;
				}
				ThrustActor(po, actor, side);
				// The loop goes on after the first hit, so that every actor in the way is pushed
				// in the same check.
				blocked = true;
			}
			return blocked;
		}

		void RefitActors(FLevelLocals *level, const double box[4]) override
		{
			if (level->blockmapWidth <= 0 || level->blockmapHeight <= 0) return;
			const int left = std::clamp(BlockColumn(level, box[BOXLEFT]), 0, level->blockmapWidth - 1);
			const int right = std::clamp(BlockColumn(level, box[BOXRIGHT]), 0, level->blockmapWidth - 1);
			const int bottom = std::clamp(BlockRow(level, box[BOXBOTTOM]), 0, level->blockmapHeight - 1);
			const int top = std::clamp(BlockRow(level, box[BOXTOP]), 0, level->blockmapHeight - 1);
			FBlockmapThingsIterator it(level, left, bottom, right, top);
			while (AActor *actor = it.Next())
			{
				// The blocks cover more ground than the box, so each actor is tested again and
				// only those overlapping it are refitted.
				if (actor->pos.X + actor->radius > box[BOXLEFT] &&
				    actor->pos.X - actor->radius < box[BOXRIGHT] &&
				    actor->pos.Y + actor->radius > box[BOXBOTTOM] &&
				    actor->pos.Y - actor->radius < box[BOXTOP])
					actor->FindFloorCeiling();
			}
		}
	};

	// Static storage keeps the address handed to Install valid for as long as the program runs.
	FActorPolyobjService ActorPolyobjService;
} // namespace

void Actors_InstallPolyobjService()
{
	PolyobjActorService.Install(&ActorPolyobjService);
}
