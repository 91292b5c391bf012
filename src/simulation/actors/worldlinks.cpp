#include "simulation/actors/worldlinks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/actorlinkservice.h"
#include "simulation/records/blocklink.h"
#include "framework/utility/detmath.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/mapiterators.h"
#include "simulation/actors/internal/mapiteratorsdirect.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/actors/positioncheck.h"
#include "framework/utility/printf.h"
#include "simulation/records/secnode.h"

namespace
{
	// The box whose lines the buffer below holds, so that the floor search right after a link
	// can take them instead of walking the blockmap again.
	struct FLinkedBox
	{
		const FLevelLocals *level = nullptr;
		const AActor *actor = nullptr;
		DVector2 at = DVector2(0, 0);
		double r = 0;
	};
	FLinkedBox LastLinkedBox;
	std::vector<Line *> LinkedLines;

	// The sector an actor at `pos` links into outside a map's start, and its render subsector
	// when the same walk finds it (null otherwise).
	Sector *SectorToLinkInto(FLevelLocals *level, const DVector3 &pos, Subsector *&render)
	{
		// Without separate game nodes the game and render look-ups walk the same tree with the
		// same fixed-point position, so one walk serves both.
		Subsector *found;
		if (level->gameNodes.Size() == 0 && level->gameSubsectors.Size() == 0)
			found = render = level->FindSubsectorAt(pos.X, pos.Y);
		else
			found = level->FindBothSubsectorsAt(pos.X, pos.Y, false, render);
		return found != nullptr ? found->sector : nullptr;
	}

	// Asks for the list links an unlink of the actor is about to write.
	void PrefetchLinks(const AActor *actor);
	// LinkToWorld once the sector and render subsector of the actor's position are known.
	void LinkFound(AActor *actor, FLinkContext *ctx, Sector *sector, Subsector *renderSubsector);

	// Puts the actor into every block its box overlaps around `center`; the nodes join the end
	// of the actor's chain, so its chain lists blocks row by row in the order they were linked.
	void LinkBlocks(AActor *actor, const DVector2 &center, FBlockLink **&chainTail, bool displaced)
	{
		FLevelLocals *level = actor->Level;
		const int width = level->blockmapWidth, height = level->blockmapHeight;
		const DVector2 &origin = level->blockmapOrigin;
		int x1 = BlockCoordinate(center.X - actor->radius, origin.X, width);
		int x2 = BlockCoordinate(center.X + actor->radius, origin.X, width);
		int y1 = BlockCoordinate(center.Y - actor->radius, origin.Y, height);
		int y2 = BlockCoordinate(center.Y + actor->radius, origin.Y, height);
		if (x2 < 0 || x1 >= width || y1 >= height || y2 < 0) return;
		if (x1 < 0) x1 = 0;
		if (y1 < 0) y1 = 0;
		if (x2 >= width) x2 = width - 1;
		if (y2 >= height) y2 = height - 1;
		// A NaN radius or an inverted box gives no blocks.
		if (y2 < y1 || x2 < x1) return;
		for (int y = y1; y <= y2; y++)
		{
			for (int x = x1; x <= x2; x++)
			{
				FBlockLink *node = FBlockLink::Create(actor, x, y, width);
				// A box seen through a portal is a second rectangle of the chain, which the
				// iterators' first-block rule cannot tell apart from the first.
				node->chainStart = displaced ? -1 : x1 + y1 * width;
				FBlockLink *&head = level->blockLinks[unsigned(node->blockIndex)];
				node->prevActor = &head;
				node->nextActor = head;
				if (head != nullptr) head->prevActor = &node->nextActor;
				head = node;
				node->prevBlock = chainTail;
				*chainTail = node;
				chainTail = &node->nextBlock;
			}
		}
	}

	bool SamePlane(const Secplane &a, const Secplane &b)
	{
		return a.normal == b.normal && a.D == b.D;
	}

	class FWorldLinkService : public FActorLinkService
	{
	public:
		void ChangeLinkFlags(AActor *actor, uint32_t mask, bool set) override
		{
			FLinkContext ctx;
			const bool linked = actor->Level != nullptr && actor->Level->sectors.Size() > 0;
			if (linked) actor->UnlinkFromWorld(&ctx);
			if (set)
				actor->flags |= mask;
			else
				actor->flags &= ~mask;
			if (linked) actor->LinkToWorld(&ctx);
		}

		bool IsLocalView(AActor *actor) override { return actor != nullptr && actor->CheckLocalView(); }

		void SetOrigin(AActor *actor, const DVector3 &pos, bool moving) override
		{
			if (actor->Level == nullptr || actor->Level->sectors.Size() == 0)
			{
				// No level to link into: only the position changes.
				NullActorLinkService.SetOrigin(actor, pos, moving);
				return;
			}
			// The lists the actor leaves are asked for first, and the new spot is looked up
			// while they load: the look-up reads no links, so it may come before the unlink.
			PrefetchLinks(actor);
			Subsector *render = nullptr;
			Sector *sector = SectorToLinkInto(actor->Level, pos, render);
			if (sector != nullptr) __builtin_prefetch(&sector->thinglist);
			FLinkContext ctx;
			actor->UnlinkFromWorld(&ctx);
			actor->pos = pos;
			LinkFound(actor, &ctx, sector, render);
			actor->UpdateRenderSectorNodes();
			// The link has just looked up the sector at this very position, as the floor search
			// would again: it takes that one and saves a walk down the tree.
			FindFloorCeilingOverLines(actor, int(OnlySpawnPos) | int(SameSector), LinesOfLastLink(actor));
			if (!moving) actor->ResetInterpolation();
		}
	};

	FWorldLinkService WorldLinkService;
} // namespace

namespace
{
	// The lines that cross the box of `r` around `at`, in the order the blockmap hands them out.
	// The buffer is kept from call to call, so linking takes no memory once it has grown.
	const std::vector<Line *> &LinesCrossingBox(FLevelLocals *level, const DVector2 &at, double r)
	{
		std::vector<Line *> &lines = LinkedLines;
		lines.clear();
		LastLinkedBox = FLinkedBox{level, nullptr, at, r};
		double box[4];
		box[BOXTOP] = at.Y + r;
		box[BOXBOTTOM] = at.Y - r;
		box[BOXLEFT] = at.X - r;
		box[BOXRIGHT] = at.X + r;
		const auto take = [&](Line *line)
		{
			if (!BoxOverlapsLineBox(box, line) || FLevelLocals::BoxOnLineSide(box, line) != -1) return;
			lines.push_back(line);
		};
		ForEachBlockLine(level, FBoundingBox(at.X, at.Y, r), take);
		return lines;
	}

	FSecnode *BuildSectorList(AActor *actor, FSecnode *oldList, FSecnodeListHead sectorList,
	                          const std::vector<Line *> &lines)
	{
		// Nodes the box still reaches are made fresh again, so a sector's list keeps its order
		// while the actor stays in it; only those left stale are freed.
		for (FSecnode *node = oldList; node != nullptr; node = node->thingNext)
			node->thing = nullptr;

		FSecnode *list = oldList;
		for (Line *line : lines)
		{
			list = AddSecnode(line->frontsector, actor, list, line->frontsector->*sectorList);
			if (line->backsector != nullptr)
				list = AddSecnode(line->backsector, actor, list, line->backsector->*sectorList);
		}
		// The actor's own sector goes last, so that it heads the list; when a line added it
		// already, its node moves to the front of the actor's list (the sector's list is left as
		// it is).
		Sector *own = actor->CurSector;
		list = AddSecnode(own, actor, list, own->*sectorList);
		if (list->sector != own)
		{
			FSecnode *node = list;
			while (node->sector != own)
				node = node->thingNext;
			node->thingPrev->thingNext = node->thingNext;
			if (node->thingNext != nullptr) node->thingNext->thingPrev = node->thingPrev;
			node->thingPrev = nullptr;
			node->thingNext = list;
			list->thingPrev = node;
			list = node;
		}

		for (FSecnode *node = list; node != nullptr;)
		{
			if (node->thing == nullptr)
			{
				if (node == list) list = node->thingNext;
				node = DeleteSecnode(node, sectorList);
			}
			else
				node = node->thingNext;
		}
		return list;
	}

	void PrefetchLinks(const AActor *actor)
	{
		if (actor->sprev != nullptr)
		{
			__builtin_prefetch(actor->sprev, 1);
			if (actor->snext != nullptr) __builtin_prefetch(&actor->snext->sprev, 1);
		}
		for (const FSecnode *node = actor->touchingSectors; node != nullptr; node = node->thingNext)
		{
			if (node->sectorPrev != nullptr) __builtin_prefetch(node->sectorPrev, 1);
			if (node->sectorNext != nullptr) __builtin_prefetch(node->sectorNext, 1);
		}
		for (const FBlockLink *node = actor->blockNode; node != nullptr; node = node->nextBlock)
		{
			__builtin_prefetch(node->prevActor, 1);
			if (node->nextActor != nullptr) __builtin_prefetch(node->nextActor, 1);
		}
	}

	void LinkFound(AActor *actor, FLinkContext *ctx, Sector *sector, Subsector *renderSubsector)
	{
		FLevelLocals *level = actor->Level;
		LastLinkedBox = FLinkedBox{};
		actor->CurSector = sector;
		actor->subsector = renderSubsector != nullptr
		                       ? renderSubsector
		                       : level->FindRenderSubsectorAt(ToFixed(actor->pos.X), ToFixed(actor->pos.Y));

		if (!(actor->flags & AF1_NOSECTOR) && sector != nullptr)
		{
			actor->snext = sector->thinglist;
			if (actor->snext != nullptr) actor->snext->sprev = &actor->snext;
			actor->sprev = &sector->thinglist;
			sector->thinglist = actor;
			const std::vector<Line *> &lines =
			    LinesCrossingBox(level, DVector2(actor->pos.X, actor->pos.Y), actor->radius);
			LastLinkedBox.actor = actor;
			actor->touchingSectors = BuildSectorList(actor, ctx != nullptr ? ctx->sectorList : nullptr,
			                                         &Sector::touching_thinglist, lines);
			FSecnode *oldRender = ctx != nullptr ? ctx->renderList : nullptr;
			// Most actors have no render radius of their own: their render box is the same box,
			// whose lines were just found.
			const double renderradius = actor->renderradius, radius = actor->radius;
			if (renderradius >= 0 && std::max(renderradius, radius) == radius)
				actor->touchingRenderSectors =
				    BuildSectorList(actor, oldRender, &Sector::touching_renderthings, lines);
			else if (renderradius >= 0)
				actor->touchingRenderSectors = actor->BuildTouchingSectorList(
				    oldRender, &Sector::touching_renderthings, std::max(renderradius, radius));
			else
			{
				ClearSecnodeList(&oldRender, &Sector::touching_renderthings);
				actor->touchingRenderSectors = nullptr;
			}
		}
		else if (ctx != nullptr)
		{
			// Linked into no sector: the lists the unlink handed on have nothing to follow.
			ClearSecnodeList(&ctx->sectorList, &Sector::touching_thinglist);
			ClearSecnodeList(&ctx->renderList, &Sector::touching_renderthings);
		}
		if (ctx != nullptr) ctx->sectorList = ctx->renderList = nullptr;

		if (!(actor->flags & AF1_NOBLOCKMAP) && level->blockLinks.Size() > 0)
		{
			actor->blockNode = nullptr;
			FBlockLink **chainTail = &actor->blockNode;
			LinkBlocks(actor, DVector2(actor->pos.X, actor->pos.Y), chainTail, false);
			// Where the box reaches through linked portals it is linked on the far side too, at
			// the same place seen from there, so a search on that side finds it without reaching
			// the portal itself. A level of one group links the own position only.
			if (level->Displacements.size > 1)
			{
				FPortalGroupArray groups(FPortalGroupArray::PGA_Full3d);
				const int own = sector != nullptr ? sector->PortalGroup : 0;
				CollectPortalGroups(level, groups, own, actor->pos, actor->pos.Z + actor->Height,
				                    actor->radius);
				for (unsigned i = 0; i < groups.Size(); i++)
				{
					const int group = groups[i] & FPortalGroupArray::GROUP_MASK;
					LinkBlocks(actor,
					           DVector2(actor->pos.X, actor->pos.Y) + PortalDisplacement(level, own, group),
					           chainTail, true);
				}
			}
		}
	}
} // namespace

const std::vector<Line *> *LinesOfLastLink(const AActor *actor)
{
	const FLinkedBox &box = LastLinkedBox;
	if (box.level != actor->Level || box.actor != actor || box.r != actor->radius ||
	    box.at.X != actor->pos.X || box.at.Y != actor->pos.Y)
		return nullptr;
	return &LinkedLines;
}

void Actors_InstallLinkService()
{
	ActorLinkService.Install(&WorldLinkService);
}

void AActor::LinkToWorld(FLinkContext *ctx, bool spawningMapThing, Sector *sector)
{
	FLevelLocals *level = Level;
	Subsector *renderSubsector = nullptr;
	if (sector == nullptr)
	{
		if (!spawningMapThing)
			sector = SectorToLinkInto(level, pos, renderSubsector);
		else if (!(flags4 & AF4_FIXMAPTHINGPOS))
		{
			Subsector *found = level->FindBothSubsectorsAt(pos.X, pos.Y, true, renderSubsector);
			sector = found != nullptr ? found->sector : nullptr;
		}
		else if (FixMapThingPosition())
			sector = level->PointInSector(pos.X, pos.Y);
		else
			sector = level->PointInSectorExact(pos.X, pos.Y);
	}
	LinkFound(this, ctx, sector, renderSubsector);
	if (!spawningMapThing) UpdateRenderSectorNodes();
}

FSecnode *AActor::BuildTouchingSectorList(FSecnode *oldList, FSecnodeListHead sectorList, double r)
{
	return BuildSectorList(this, oldList, sectorList, LinesCrossingBox(Level, DVector2(pos.X, pos.Y), r));
}

bool AActor::FixMapThingPosition()
{
	FLevelLocals *level = Level;
	const int bx = BlockCoordinate(pos.X, level->blockmapOrigin.X, level->blockmapWidth);
	const int by = BlockCoordinate(pos.Y, level->blockmapOrigin.Y, level->blockmapHeight);
	if (bx < 0 || by < 0 || bx >= level->blockmapWidth || by >= level->blockmapHeight ||
	    level->blockmapOffsets == nullptr)
		return false;
	const int32_t *list =
	    &level->blockmapLump[unsigned(level->blockmapOffsets[bx + by * level->blockmapWidth])];
	if (list[1] == -1) return false;

	Sector *inSector = level->PointInSectorExact(pos.X, pos.Y);
	bool moved = false;
	for (const int32_t *entry = list + 1; *entry != -1; entry++)
	{
		const Line *line = &level->lines[unsigned(*entry)];
		if (line->frontsector == line->backsector) continue;
		if (line->backsector != nullptr &&
		    SamePlane(line->frontsector->floorplane, line->backsector->floorplane) &&
		    SamePlane(line->frontsector->ceilingplane, line->backsector->ceilingplane))
			continue;
		if (!(line->bbox[BOXLEFT] < pos.X + radius && line->bbox[BOXRIGHT] > pos.X - radius &&
		      line->bbox[BOXBOTTOM] < pos.Y + radius && line->bbox[BOXTOP] > pos.Y - radius))
			continue;
		const DVector2 &v1 = line->v1->p;
		const DVector2 &delta = line->delta;
		const double len = det_sqrt(delta.X * delta.X + delta.Y * delta.Y);
		const double distance =
		    len == 0 ? 0 : std::fabs(((v1.X - pos.X) * delta.Y + (pos.Y - v1.Y) * delta.X) / len);
		if (!(radius > distance)) continue;
		DebugPrintf(3, "%s at (%f,%f) lies on %s line %d, distance = %f\n", GetClass()->TypeName.GetChars(),
		            pos.X, pos.Y,
		            delta.X == 0   ? "vertical"
		            : delta.Y == 0 ? "horizontal"
		                           : "diagonal",
		            line->Index(), distance);
		double angle = det_atan2(delta.Y, delta.X) * 57.29577951308232;
		angle += line->backsector == inSector ? 90 : -90;
		const uint32_t bam = det_BinaryAngle(angle * det_DegToBam);
		pos.X += FQuarterSineTable::Cos(bam) * (radius - distance);
		pos.Y += FQuarterSineTable::Sin(bam) * (radius - distance);
		ResetInterpolation();
		moved = true;
	}
	return moved;
}
