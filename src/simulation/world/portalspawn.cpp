/*
 * Builds a level's sector and line portals from map things and line specials, and leaves the index
 * of each portal on the sector plane or line that shows it. Most sector portals take one path: a
 * spawn method obtains an index, CopySectorPortal finds the sectors and lines it is meant for, and
 * AssignSectorPortal writes it to planes that still have the default kind. Stacked sectors write
 * their index directly. Line portals are appended to the level's linePortals, so an index stays
 * valid only while that array keeps its order.
 */
#include "simulation/world/portalspawn.h"

#include <algorithm>

#include "simulation/records/actor.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/portals.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/world/thingiterator.h"

namespace
{
	constexpr int SPECIAL_SectorSetPortal = 57;
	constexpr int SPECIAL_LineSetPortal = 156;
	constexpr int SPECIAL_LineQuickPortal = 301;

	// Matches the exact class only; DerivesFrom also accepts descendants.
	bool IsClass(const AActor *actor, const char *name)
	{
		return actor->GetClass()->TypeName == FName(name);
	}

	bool DerivesFrom(const AActor *actor, const char *name)
	{
		return actor->GetClass()->IsDescendantOf(FName(name));
	}

	// Collects the actors before visiting them, so a visitor can change thinkers without
	// disturbing the iterator. An unknown class name visits nothing. The cast requires `className`
	// to name an actor class.
	template <class Visit> void ForEachThinkerOf(FLevelLocals *level, const char *className, Visit &&visit)
	{
		PClassInfo *cls = PClassInfo::FindClass(className);
		if (cls == nullptr) return;
		TDynArray<AActor *> found;
		FThinkerIterator it(level, cls);
		while (DThinker *thinker = it.Next())
			found.Push(static_cast<AActor *>(thinker));
		for (AActor *actor : found)
			visit(actor);
	}

	DVector2 Midpoint(const Line *line)
	{
		return line->v1->p + line->delta * 0.5;
	}
} // namespace

// Takes the first thing sharing the point's tid whose class is or derives from `partnerClass`, and
// gives the plane of the point's own sector the stack portal of that partner. A point with tid 0,
// without a partner or without a sector changes nothing.
void FPortalSetup::LinkStack(AActor *point, const char *partnerClass, int plane)
{
	if (point->tid == 0) return;
	FActorTidIterator it(Level, point->tid);
	AActor *partner = nullptr;
	while (AActor *candidate = it.Next())
	{
		if (DerivesFrom(candidate, partnerClass))
		{
			partner = candidate;
			break;
		}
	}
	if (partner == nullptr || point->CurSector == nullptr) return;
	// SetupStackPortals follows this link from a portal's mSkybox to find its partner and
	// displacement, so it has to be set before those passes run.
	partner->target = point;
	Sector *sector = point->CurSector;
	// An argument of 128 gives an alpha of about 0.502. A plane whose alpha already differs from 1
	// keeps it.
	if (sector->planes[plane].alpha == 1.0)
		sector->planes[plane].alpha = std::clamp(point->args[0], 0, 255) / 255.0;
	sector->Portals[plane] = int32_t(Level->GetStackPortal(partner, plane));
}

void FPortalSetup::LinkFloorStack(AActor *point)
{
	LinkStack(point, "LowerStackLookOnly", SECTOR_FLOOR);
}

void FPortalSetup::LinkCeilingStack(AActor *point)
{
	LinkStack(point, "UpperStackLookOnly", SECTOR_CEILING);
}

void FPortalSetup::SetupStackPortals()
{
	ForEachThinkerOf(Level, "StackPoint",
	                 [&](AActor *point)
	                 {
		                 // An upper point opens the floor of its sector and a lower point the
		                 // ceiling. The names are compared exactly, so other StackPoint
		                 // descendants only get special1 reset.
		                 if (IsClass(point, "UpperStackLookOnly"))
			                 LinkFloorStack(point);
		                 else if (IsClass(point, "LowerStackLookOnly"))
			                 LinkCeilingStack(point);
		                 point->special1 = 0;
	                 });

	TDynArray<FSectorPortal> &portals = Level->sectorPortals;
	for (unsigned i = 0; i < portals.Size(); i++)
	{
		// Two stacked portals are partners when the thing of one is the target of the other's
		// thing. This pass compares mSkybox across the whole table, which is why the references
		// are dropped only in a separate loop afterwards.
		if (portals[i].mType != PORTS_STACKEDSECTORTHING || portals[i].mSkybox == nullptr) continue;
		AActor *point = portals[i].mSkybox;
		if (point->IsDestroyed())
		{
			portals[i].mSkybox = nullptr;
			continue;
		}
		for (unsigned j = 0; j < portals.Size(); j++)
		{
			if (portals[j].mType == PORTS_STACKEDSECTORTHING && portals[j].mSkybox != nullptr &&
			    portals[j].mSkybox == point->target)
				portals[i].mPartner = j;
		}
	}
	// The displacement runs from the target to the point: a point at (100, 0) with its target at
	// (1100, 0) gives (-1000, 0).
	for (FSectorPortal &portal : portals)
	{
		if (portal.mType != PORTS_STACKEDSECTORTHING || portal.mSkybox == nullptr) continue;
		AActor *point = portal.mSkybox;
		// A point whose partner was never set has no defined offset: it shows its own place.
		if (!point->IsDestroyed() && point->target != nullptr)
			portal.mDisplacement =
			    DVector2(point->pos.X - point->target->pos.X, point->pos.Y - point->target->pos.Y);
		portal.mSkybox = nullptr;
	}
}

// A plane accepts the index only while its current portal is of the sky viewpoint kind, so the
// first portal of another kind stays. An index outside the table is ignored.
void FPortalSetup::AssignSectorPortal(Sector *sector, int plane, unsigned index, double alpha)
{
	if (index >= Level->sectorPortals.Size()) return;
	const FSectorPortal &portal = Level->sectorPortals[index];
	const int skyflat = TextureService->SkyFlat();
	auto currentType = [&](int which)
	{
		// A plane without a valid portal counts as a sky viewpoint and can therefore be given one.
		const FSectorPortal *current = GetSectorPortal(sector, which);
		return current != nullptr ? current->mType : PORTS_SKYVIEWPOINT;
	};
	if (plane >= 1 && currentType(SECTOR_CEILING) == PORTS_SKYVIEWPOINT)
	{
		sector->Portals[SECTOR_CEILING] = int32_t(index);
		if (sector->planes[SECTOR_CEILING].alpha == 1.0) sector->planes[SECTOR_CEILING].alpha = alpha;
		if ((portal.mFlags & PORTSF_SKYFLATONLY) && skyflat > 0)
			sector->SetTexture(SECTOR_CEILING, FTexHandle(skyflat));
	}
	if (plane == 0 || plane == 2)
	{
		if (currentType(SECTOR_FLOOR) == PORTS_SKYVIEWPOINT) sector->Portals[SECTOR_FLOOR] = int32_t(index);
		if (sector->planes[SECTOR_FLOOR].alpha == 1.0) sector->planes[SECTOR_FLOOR].alpha = alpha;
		// The floor clip is adjusted only when the texture really changes to the sky flat.
		if ((portal.mFlags & PORTSF_SKYFLATONLY) && skyflat > 0 &&
		    sector->GetTexture(SECTOR_FLOOR).GetIndex() != skyflat)
		{
			sector->SetTexture(SECTOR_FLOOR, FTexHandle(skyflat));
			PlaySimService->AdjustFloorClip(sector);
		}
	}
}

// Serves the sectors tagged `tag` first, then the Sector_SetPortal lines that pass this tag's
// portal on. Copying lines have kind 1 in args[1]; kind 5 lines hand the index to lines and count
// only with `toLines`.
void FPortalSetup::CopySectorPortal(int tag, int plane, unsigned index, bool toLines, double alpha)
{
	FSectorTagIterator sectors(Level->tags, tag);
	int s;
	while ((s = sectors.Next()) >= 0)
		AssignSectorPortal(&Level->sectors[s], plane, index, alpha);

	for (Line &line : Level->lines)
	{
		if (line.special != SPECIAL_SectorSetPortal) continue;
		// With tag 7, a line with args 0, 1, 3, 7 gives its own front sector the portal: args[0]
		// of 0 means the front sector, and 3 in args[2] matches whichever plane the caller passes.
		if (line.args[1] == 1 && (line.args[2] == plane || line.args[2] == 3) && line.args[3] == tag)
		{
			if (line.args[0] == 0)
			{
				if (line.frontsector != nullptr) AssignSectorPortal(line.frontsector, plane, index, alpha);
			}
			else
			{
				FSectorTagIterator copies(Level->tags, line.args[0]);
				while ((s = copies.Next()) >= 0)
					AssignSectorPortal(&Level->sectors[s], plane, index, alpha);
			}
		}
		if (toLines && line.args[1] == 5 && line.args[3] == tag)
		{
			if (line.args[0] == 0)
			{
				line.portaltransferred = int32_t(index);
			}
			else
			{
				FLineIdIterator ids(Level->tags, line.args[0]);
				int l;
				while ((l = ids.Next()) >= 0)
					Level->lines[l].portaltransferred = int32_t(index);
			}
		}
	}
}

// Pairs the anchor with the first line that has the same tag, kind and plane and 1 in args[3].
// Without such a line no portal is made. Both planes at once are accepted only for kind 0.
void FPortalSetup::SpawnSectorPortal(Line *anchor, int tag, int plane, int alpha, int kind)
{
	if (plane < 0 || plane > 2 || (kind != 0 && plane == 2)) return;
	for (Line &reference : Level->lines)
	{
		if (reference.special != SPECIAL_SectorSetPortal || reference.args[0] != tag ||
		    reference.args[1] != kind || reference.args[2] != plane || reference.args[3] != 1)
			continue;
		// From anchor to reference: midpoints (64, 0) and (1064, 512) give (1000, 512).
		const DVector2 displacement = Midpoint(&reference) - Midpoint(anchor);
		const unsigned index = Level->GetPortal(kind != 0 ? PORTS_LINKEDPORTAL : PORTS_PORTAL, plane,
		                                        anchor->frontsector, reference.frontsector, displacement);
		CopySectorPortal(tag, plane, index, false, alpha / 255.0);
		return;
	}
}

// Kinds 0 and 6 start from the line with 0 in args[3], so a pair is not spawned twice. Kinds 1 and
// 5 are read by CopySectorPortal, and kind 2 by SpawnSkyboxPortal.
void FPortalSetup::SpawnPortalLine(Line *line)
{
	const int kind = line->args[1];
	if ((kind == 0 || kind == 6) && line->args[3] == 0)
	{
		SpawnSectorPortal(line, line->args[0], line->args[2], line->args[4], kind);
	}
	else if (kind == 3 || kind == 4)
	{
		const unsigned index = Level->GetPortal(kind == 3 ? PORTS_PLANE : PORTS_HORIZON, line->args[2],
		                                        line->frontsector, nullptr, DVector2(0, 0));
		CopySectorPortal(line->args[0], line->args[2], index, true, 0);
	}
}

void FPortalSetup::SpawnSkyboxPortal(AActor *camera)
{
	if (camera->CurSector == nullptr)
	{
		Printf("Sector not initialized for SkyCamCompat\n");
		camera->CurSector = PlaySimService->SectorAt(Level, DVector2(camera->pos.X, camera->pos.Y));
		if (camera->CurSector == nullptr) return;
	}
	Sector *sector = camera->CurSector;
	// The first kind 2 line around the camera's sector decides the tag and plane. A camera with no
	// such line requests no portal here.
	for (int i = 0; i < sector->linecount; i++)
	{
		const Line *line = sector->Lines[i];
		if (line->special == SPECIAL_SectorSetPortal && line->args[1] == 2)
		{
			CopySectorPortal(line->args[0], line->args[2], Level->GetSkyboxPortal(camera), true, 0);
			return;
		}
	}
}

void FPortalSetup::SpawnSkyboxPortals()
{
	ForEachThinkerOf(Level, "SkyCamCompat", [&](AActor *camera) { SpawnSkyboxPortal(camera); });
}

// Line_SetPortal types from 4 up are handled by the pairing branch, which always returns; the
// other lines get one portal of their own.
void FPortalSetup::SpawnLinePortal(Line *line)
{
	const int type = line->args[2];
	if (line->special == SPECIAL_LineSetPortal && type >= 4)
	{
		if (type != 4 || line->args[0] != 0) return;
		const int id = Level->tags.GetFirstLineID(line);
		if (id == 0) return;
		// Only the lines that carry the ID: not every line of the map.
		FLineIdIterator it(Level->tags, id);
		int index;
		while ((index = it.Next()) >= 0)
		{
			Line *other = &Level->lines[index];
			if (other == line || other->args[0] != 1 || other->special != SPECIAL_LineSetPortal ||
			    Level->tags.GetFirstLineID(other) != id)
				continue;
			// Each direction needs its own record, because a line holds a single portalindex.
			for (auto [from, to] : {std::pair{line, other}, std::pair{other, line}})
			{
				FLinePortal portal;
				portal.mOrigin = from;
				portal.mDestination = to;
				portal.mType = PORTT_LINKED;
				portal.mFlags = portal.mDefFlags = PORTF_TYPEINTERACTIVE;
				portal.mAlign = 0;
				Level->linePortals.Push(portal);
				from->portalindex = int32_t(Level->linePortals.Size() - 1);
			}
		}
		return;
	}

	const bool quick = line->special == SPECIAL_LineQuickPortal;
	// A negative type names no portal kind.
	if (!quick && type < 0) return;
	FLinePortal portal;
	portal.mOrigin = line;
	if (quick)
		portal.mType = line->args[0] == 0 ? PORTT_LINKED : PORTT_VISUAL;
	else
		portal.mType = uint8_t(type);
	portal.mDestination =
	    quick ? Level->FindPortalDestination(line, Level->tags.GetFirstLineID(line), SPECIAL_LineQuickPortal)
	          : Level->FindPortalDestination(line, line->args[0], 0);
	if (portal.mType == PORTT_LINKED || quick || line->args[3] > 2 || line->args[3] < 0)
		portal.mAlign = 0;
	else
		portal.mAlign = uint8_t(line->args[3]);
	// This must come before the switch, since the changed type selects the flags.
	if (portal.mType == PORTT_INTERACTIVE && portal.mAlign != 0)
	{
		Printf("\034GWarning: z-offsetting not allowed for interactive portals. Changing line %d to "
		       "teleport-portal!\n",
		       line->Index());
		portal.mType = PORTT_TELEPORT;
	}
	switch (portal.mType)
	{
	case PORTT_VISUAL:
		portal.mDefFlags = PORTF_VISIBLE;
		break;
	case PORTT_TELEPORT:
		portal.mDefFlags = PORTF_TYPETELEPORT;
		break;
	default:
		portal.mDefFlags = PORTF_TYPEINTERACTIVE;
		break;
	}
	portal.mFlags = portal.mDefFlags;
	Level->linePortals.Push(portal);
	line->portalindex = int32_t(Level->linePortals.Size() - 1);
}
