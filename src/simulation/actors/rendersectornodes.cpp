// The node lists through which an actor is drawn across portals: the sectors it shows in through
// linked plane portals above and below it, and the line portals it stands close to. They are
// refreshed after each move and when an actor is linked outside a map's start.
#include <algorithm>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/world/portals.h"
#include "simulation/records/secnode.h"

namespace
{
	// Along the linked portals of one plane kind, each step from the actor's own position plus the
	// displacement of the portal just crossed; `up` follows ceilings, otherwise floors.
	void AddPlanePortalSectors(AActor *actor, bool up)
	{
		const int plane = up ? SECTOR_CEILING : SECTOR_FLOOR;
		const double limit = up ? actor->pos.Z + actor->Height + 64 : actor->pos.Z - 64;
		double last = up ? -3.4028234663852886e38 : 3.4028234663852886e38;
		Sector *sector = actor->CurSector;
		while (sector != nullptr && !sector->PortalBlocksMovement(plane))
		{
			const double p = sector->GetPortalPlaneZ(plane);
			if (up ? (!(p > last) || p > limit) : (!(p < last) || p < limit)) break;
			const DVector2 d = sector->GetPortalDisplacement(plane);
			Sector *next = actor->Level->PointInSector(actor->pos.X + d.X, actor->pos.Y + d.Y);
			if (next == nullptr) break;
			actor->SectorPortalNodes =
			    AddSecnode(next, actor, actor->SectorPortalNodes, next->sectorportal_thinglist);
			sector = next;
			last = p;
		}
	}

	void RebuildLinePortalNodes(AActor *actor)
	{
		ClearLinePortalNodeList(&actor->RenderNodes);
		FLevelLocals *level = actor->Level;
		const double h = std::min(128.0, 1.5 * actor->radius);
		double box[4];
		box[BOXTOP] = actor->pos.Y + h;
		box[BOXBOTTOM] = actor->pos.Y - h;
		box[BOXLEFT] = actor->pos.X - h;
		box[BOXRIGHT] = actor->pos.X + h;
		const double cx = (actor->pos.X - level->blockmapOrigin.X) / 128,
		             cy = (actor->pos.Y - level->blockmapOrigin.Y) / 128;
		if (!(cx >= 0 && cy >= 0 && cx < double(level->PortalBlockmap.dx) &&
		      cy < double(level->PortalBlockmap.dy)))
			return;
		if (!level->PortalBlockmap(int(cx), int(cy)).neighborContainsLines) return;
		for (FLinePortal &portal : level->linePortals)
		{
			const Line *line = portal.mOrigin;
			if (portal.mType == PORTT_VISUAL || line == nullptr) continue;
			if (!BoxOverlapsLineBox(box, line)) continue;
			if (FLevelLocals::BoxOnLineSide(box, line) == 0) continue;
			actor->RenderNodes = AddLinePortalNode(&portal, actor, actor->RenderNodes);
		}
	}
} // namespace

void AActor::UpdateRenderSectorNodes()
{
	if (Level == nullptr || pos == LastRenderPos || (flags & AF1_NOSECTOR)) return;
	const bool movedAcross = pos.X != LastRenderPos.X || pos.Y != LastRenderPos.Y;
	LastRenderPos = pos;
	if (movedAcross && Level->linePortals.Size() > 0) RebuildLinePortalNodes(this);
	if (SectorPortalNodes != nullptr) ClearSecnodeList(&SectorPortalNodes, &Sector::sectorportal_thinglist);
	AddPlanePortalSectors(this, true);
	AddPlanePortalSectors(this, false);
}
