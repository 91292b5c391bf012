/*
 * Keeps, for a control sector, a list of sectors whose floor or ceiling follows one of its planes,
 * and moves those planes by the same distance or its negative. The lists sit in the sector's
 * extended data, one for the floor and one for the ceiling, and each entry pairs a sector with
 * link type bits. Links are added by tag or by line id and merged per sector, after
 * NormalizeLinkType has dropped stray mirror bits. MoveLinkedSectors later walks the list of the
 * plane that moved and reports whether the followers could all move.
 */
#include "simulation/world/linkedsectors.h"

#include "simulation/records/levellocals.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/sectoreffects.h"

namespace
{
	constexpr int SPECIAL_STATIC_INIT = 190;
	constexpr int STATIC_INIT_LINK = 3;

	// Null when the sector has no extended data; callers take that as having no links.
	TDynArray<FLinkedSector> *LinkList(Sector *sector, bool ceiling)
	{
		if (sector->e == nullptr) return nullptr;
		return ceiling ? &sector->e->linkedCeiling : &sector->e->linkedFloor;
	}

	// Whether the plane opposite `part` carries a linked portal, which lets the planes pass.
	bool OppositeIsLinkedPortal(const Sector *sector, int part)
	{
		return sector->PortalIsLinked(part == SECTOR_FLOOR ? SECTOR_CEILING : SECTOR_FLOOR);
	}

	// Moves one linked plane by e; false when the things in the sector block it or a flat floor
	// ends above a flat ceiling.
	bool MoveLinkedPlane(Sector *sector, int part, int crush, bool instant, double e)
	{
		Secplane &plane = part == SECTOR_FLOOR ? sector->floorplane : sector->ceilingplane;
		// The plane equation is normal.X*x + normal.Y*y + normal.Z*z + D = 0, so raising it by e
		// lowers D by normal.Z*e. A flat floor at 64 has normal.Z 1 and D -64; with e = 8, D
		// becomes -72 and the height 72.
		plane.D -= plane.normal.Z * e;
		FollowPlaneMove(sector, part, e);
		// A true result means blocked. The plane isn't moved back here; the caller learns of it
		// from the false return.
		if (PlaySimService->ChangeSectorHeight(sector, crush, part, false, instant, e)) return false;
		if (!sector->floorplane.isSlope() && !sector->ceilingplane.isSlope() &&
		    !OppositeIsLinkedPortal(sector, part))
			return sector->GetPlaneTexZ(SECTOR_FLOOR) <= sector->GetPlaneTexZ(SECTOR_CEILING);
		return true;
	}
} // namespace

int NormalizeLinkType(int type)
{
	// 4 alone becomes 0, 6 becomes 2, and 5 stays 5.
	if ((type & LINK_FLOORMIRROR) && !(type & LINK_FLOOR)) type &= ~LINK_FLOORMIRROR;
	if ((type & LINK_CEILINGMIRROR) && !(type & LINK_CEILING)) type &= ~LINK_CEILINGMIRROR;
	return type;
}

bool Sector::IsLinked(const Sector *other, bool ceiling) const
{
	if (e == nullptr) return false;
	const TDynArray<FLinkedSector> &list = ceiling ? e->linkedCeiling : e->linkedFloor;
	const int bit = ceiling ? LINK_CEILING : LINK_FLOOR;
	for (const FLinkedSector &link : list)
		if (link.sector == other && (link.type & bit)) return true;
	return false;
}

// Keeps one entry per sector. The new type replaces the bits of the planes it names and leaves the
// other plane alone: 1 joined by 10 gives 11, while 5 joined by 1 gives 1, which drops the
// mirroring.
void Sector::AddLinkedSector(TDynArray<FLinkedSector> &list, Sector *sector, int type)
{
	for (FLinkedSector &link : list)
	{
		if (link.sector != sector) continue;
		int kept = link.type;
		if (type & (LINK_FLOOR | LINK_FLOORMIRROR)) kept &= ~(LINK_FLOOR | LINK_FLOORMIRROR);
		if (type & (LINK_CEILING | LINK_CEILINGMIRROR)) kept &= ~(LINK_CEILING | LINK_CEILINGMIRROR);
		link.type = type | kept;
		return;
	}
	list.Push({sector, type});
}

bool Sector::AddSectorLinks(int tag, bool ceiling, int type)
{
	if (PlaneMoving(ceiling ? SECTOR_CEILING : SECTOR_FLOOR)) return false;
	const int t = NormalizeLinkType(type);
	// A type of 0 asks for removal, so a nonzero type that normalises to 0, such as 4, must fail
	// here or it would delete links.
	if (type != 0 && t == 0) return false;
	TDynArray<FLinkedSector> *list = LinkList(this, ceiling);
	if (list == nullptr || Level == nullptr) return false;
	if (t != 0)
	{
		const int ownPlane = ceiling ? LINK_CEILING : LINK_FLOOR;
		FSectorTagIterator it(Level->tags, tag);
		int index;
		while ((index = it.Next()) >= 0)
		{
			Sector *other = &Level->sectors[unsigned(index)];
			// A sector's own plane cannot follow itself.
			if (other == this && (t & ownPlane)) continue;
			AddLinkedSector(*list, other, t);
		}
		return true;
	}
	// Runs backwards because Delete shifts the later entries down; a forward walk would skip the
	// one after each deletion.
	for (unsigned i = list->Size(); i-- > 0;)
	{
		if (Level->tags.SectorHasTag((*list)[i].sector, tag)) list->Delete(i);
	}
	return true;
}

void Sector::AddSectorLinksByID(int id, bool ceiling)
{
	TDynArray<FLinkedSector> *list = LinkList(this, ceiling);
	if (list == nullptr || Level == nullptr) return;
	FLineIdIterator it(Level->tags, id);
	int index;
	while ((index = it.Next()) >= 0)
	{
		const Line &line = Level->lines[unsigned(index)];
		if (line.special != SPECIAL_STATIC_INIT || line.args[1] != STATIC_INIT_LINK ||
		    line.frontsector == nullptr)
			continue;
		int type = line.args[3];
		// Just the bit of the sector's own plane goes, so type 3 on the floor list still links its
		// ceiling as 2. Normalising afterwards drops an orphaned mirror bit: 5 becomes 4, then 0.
		// AddSectorLinks skips such a link whole.
		if (line.frontsector == this) type &= ~(ceiling ? LINK_CEILING : LINK_FLOOR);
		type = NormalizeLinkType(type);
		if (type != 0) AddLinkedSector(*list, line.frontsector, type);
	}
}

bool Sector::MoveLinkedSectors(int crush, bool ceiling, bool instant, double d)
{
	TDynArray<FLinkedSector> *list = LinkList(this, ceiling);
	if (list == nullptr) return true;
	bool ok = true;
	// The move stands before "&& ok" so that a plane still moves after an earlier one has failed.
	auto floor = [&](Sector *s, double e) { ok = MoveLinkedPlane(s, SECTOR_FLOOR, crush, instant, e) && ok; };
	auto ceil = [&](Sector *s, double e)
	{ ok = MoveLinkedPlane(s, SECTOR_CEILING, crush, instant, e) && ok; };
	for (const FLinkedSector &link : *list)
	{
		Sector *s = link.sector;
		switch (link.type)
		{
		case 1:
			floor(s, d);
			break;
		case 5:
			floor(s, -d);
			break;
		case 2:
			ceil(s, d);
			break;
		case 10:
			ceil(s, -d);
			break;
		case 3:
			// The leading plane goes first, so the sector never closes halfway. With floor 0,
			// ceiling 8 and d = 16, moving the floor first would put it at 16 above 8 and report
			// failure.
			if (d >= 0)
			{
				ceil(s, d);
				floor(s, d);
			}
			else
			{
				floor(s, d);
				ceil(s, d);
			}
			break;
		case 7:
			floor(s, -d);
			ceil(s, d);
			break;
		case 11:
			floor(s, d);
			ceil(s, -d);
			break;
		case 15:
			// Both planes run against d here, so a positive d lowers them and the floor has to
			// lead.
			if (d > 0)
			{
				floor(s, -d);
				ceil(s, -d);
			}
			else
			{
				ceil(s, -d);
				floor(s, -d);
			}
			break;
		default:
			break;
		}
	}
	return ok;
}

void Sector::StartLinkedSectorInterpolations(TDynArray<DInterpolation *> &list, bool ceiling)
{
	if (e == nullptr) return;
	for (const FLinkedSector &link : ceiling ? e->linkedCeiling : e->linkedFloor)
	{
		// Mirrored links need no case of their own, since the plane moves either way.
		if (link.type & LINK_FLOOR) list.Push(link.sector->SetInterpolation(1, false));
		if (link.type & LINK_CEILING) list.Push(link.sector->SetInterpolation(0, false));
	}
}
