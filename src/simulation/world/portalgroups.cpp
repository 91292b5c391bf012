// Portal groups, their offset table and the portal cell grid, built once a level is loaded or
// a saved game has restored the portal arrays.
#include "simulation/world/portals.h"

#include "simulation/records/actor.h"
#include "simulation/records/actorlinkservice.h"
#include "simulation/world/playsimservice.h"
#include "framework/utility/printf.h"

namespace
{
	bool IsLinkedPlane(const Sector *sector, int plane)
	{
		const FSectorPortal *portal = GetSectorPortal(sector, plane);
		return portal != nullptr && portal->mType == PORTS_LINKEDPORTAL;
	}

	bool HasLinkedPlane(const Sector *sector)
	{
		return sector != nullptr &&
		       (IsLinkedPlane(sector, SECTOR_CEILING) || IsLinkedPlane(sector, SECTOR_FLOOR));
	}

	// The group of the front sector of a line, 0 without one.
	int FrontGroup(const Line *line)
	{
		return line != nullptr && line->frontsector != nullptr ? line->frontsector->PortalGroup : 0;
	}

	int FirstSectorOfGroup(const FLevelLocals *level, int group)
	{
		for (const Sector &sector : level->sectors)
			if (sector.PortalGroup == group) return sector.Index();
		return -1;
	}

	void RemovePlanePortal(Sector &sector, int plane)
	{
		sector.Portals[plane] = 0;
		sector.planePortalGroups[plane] = nullptr;
	}

	// The bit set of CollectPortalGroups.
	void SetBit(TDynArray<uint32_t> &bits, int index)
	{
		bits[unsigned(index) >> 5] |= 1u << (unsigned(index) & 31);
	}
	bool TestBit(const TDynArray<uint32_t> &bits, int index)
	{
		return (bits[unsigned(index) >> 5] & (1u << (unsigned(index) & 31))) != 0;
	}
} // namespace

// Walks the blockmap list of each cell and files the lines with a non-visual portal there. With no
// usable blockmap the grid stays empty, since it is cleared before the early return.
void FLevelLocals::BuildPortalBlockGrid()
{
	FPortalBlockGrid &grid = PortalBlockmap;
	grid.Clear();
	if (blockmapWidth <= 0 || blockmapHeight <= 0 || blockmapOffsets == nullptr) return;
	grid.dx = blockmapWidth;
	grid.dy = blockmapHeight;
	grid.data.Resize(unsigned(grid.dx) * unsigned(grid.dy));
	// The whole grid is reset before the walk, because a cell also writes into its neighbours;
	// resetting cell by cell would wipe marks made from the cell before.
	for (FPortalBlockCell &cell : grid.data)
		cell = FPortalBlockCell{};
	const unsigned lumpSize = blockmapLump.Size();
	for (int y = 0; y < grid.dy; y++)
	{
		for (int x = 0; x < grid.dx; x++)
		{
			FPortalBlockCell &cell = grid(x, y);
			const unsigned start =
			    unsigned(blockmapOffsets[unsigned(y) * unsigned(grid.dx) + unsigned(x)]) + 1;
			for (unsigned i = start; i < lumpSize && blockmapLump[i] != -1; i++)
			{
				const uint32_t lineIndex = uint32_t(blockmapLump[i]);
				if (lineIndex >= lines.Size()) continue;
				Line *line = &lines[lineIndex];
				const FLinePortal *portal = GetLinePortal(line);
				if (portal != nullptr && portal->mType != PORTT_VISUAL)
				{
					grid.hasLinkedPortals = true;
					cell.portallines.Push(line);
					cell.neighborContainsLines = true;
					if (portal->mType == PORTT_LINKED) cell.containsLinkedPortals = true;
					if (x > 0) grid(x - 1, y).neighborContainsLines = true;
					if (y > 0) grid(x, y - 1).neighborContainsLines = true;
					if (x < grid.dx - 1) grid(x + 1, y).neighborContainsLines = true;
					if (y < grid.dy - 1) grid(x, y + 1).neighborContainsLines = true;
				}
				else
				{
					const bool linked = HasLinkedPlane(line->frontsector) || HasLinkedPlane(line->backsector);
					cell.containsLinkedPortals |= linked;
					grid.hasLinkedSectorPortals |= linked;
				}
			}
		}
	}
}

// Floods the group across two-sided lines from the start sector, with a work list in place of
// recursion. False means the start already had a group, which tells nextGroup that its id is still
// free.
bool AssignPortalGroup(int group, Sector *start)
{
	if (start->PortalGroup != 0) return false;
	start->PortalGroup = group;
	TDynArray<Sector *> work;
	work.Grow(16);
	work.Push(start);
	// The list grows during the loop, so its size is read again on each turn. A sector gets the
	// group before it is pushed and thus enters the list once.
	for (unsigned i = 0; i < work.Size(); i++)
	{
		Sector *current = work[i];
		for (int l = 0; l < current->linecount; l++)
		{
			Line *line = current->Lines[l];
			Sector *other = line->frontsector == current ? line->backsector : line->frontsector;
			if (other == nullptr || other == current || other->PortalGroup == group) continue;
			other->PortalGroup = group;
			work.Push(other);
		}
	}
	return true;
}

// Enters the displacement under the pair of groups the portal joins. The first portal sets the
// entry and later ones must match it exactly; one that does not is turned into a plain
// PORTS_PORTAL, while the entry keeps its first value.
void FLevelLocals::RecordPortalOffset(FSectorPortal *portal)
{
	const int a = portal->mOrigin != nullptr ? portal->mOrigin->PortalGroup : 0;
	const int b = portal->mDestination != nullptr ? portal->mDestination->PortalGroup : 0;
	const int from = portal->mOrigin != nullptr ? portal->mOrigin->Index() : -1;
	const int to = portal->mDestination != nullptr ? portal->mDestination->Index() : -1;
	const char *problem = nullptr;
	if (a == b)
		problem = "has both sides in same group";
	else if (a < 1 || b < 1 || a >= Displacements.size || b >= Displacements.size)
		problem = "has invalid group";
	else
	{
		FGroupOffset &entry = Displacements.At(a, b);
		if (!entry.isSet)
		{
			entry.offset = portal->mDisplacement;
			entry.isSet = true;
			return;
		}
		if (entry.offset.X == portal->mDisplacement.X && entry.offset.Y == portal->mDisplacement.Y) return;
		problem = "has displacement mismatch";
	}
	Printf("Portal between sectors %d and %d %s and will be disabled\n", from, to, problem);
	portal->mType = PORTS_PORTAL;
}

void FLevelLocals::RecordPortalOffset(FLinePortal *portal)
{
	const int a = FrontGroup(portal->mOrigin);
	const int b = FrontGroup(portal->mDestination);
	const char *problem = nullptr;
	if (a == b)
		problem = "has both sides in same group";
	else if (a < 1 || b < 1 || a >= Displacements.size || b >= Displacements.size)
		problem = "has invalid group";
	else
	{
		FGroupOffset &entry = Displacements.At(a, b);
		if (!entry.isSet)
		{
			entry.offset = portal->mDisplacement;
			entry.isSet = true;
			return;
		}
		if (entry.offset.X == portal->mDisplacement.X && entry.offset.Y == portal->mDisplacement.Y) return;
		problem = "has displacement mismatch";
	}
	Printf("Portal between lines %d and %d %s\n", portal->mOrigin->Index(),
	       portal->mDestination != nullptr ? portal->mDestination->Index() : -1, problem);
	portal->mType = PORTT_TELEPORT;
	// The portal on the far line is demoted along with this one, so the pair does not stay linked
	// in one direction. Without a destination GetLinePortal gives null and nothing more happens.
	if (FLinePortal *back = GetLinePortal(portal->mDestination)) back->mType = PORTT_TELEPORT;
}

// Fills in offsets between groups that no portal joins directly: with 1 to 2 at (64,0) and 2 to 3
// at (0,128), 1 to 3 becomes (64,128). Entries go from unset to set and not back, so the passes
// come to an end. True means two routes gave different sums, in which case the earlier offset
// stays.
bool FLevelLocals::ChainGroupOffsets()
{
	bool bogus = false;
	const int size = Displacements.size;
	for (int pass = 1; size > 1; pass++)
	{
		bool changed = false;
		for (int x = 1; x < size; x++)
		{
			for (int y = 1; y < size; y++)
			{
				const FGroupOffset &xy = Displacements.At(x, y);
				if (!xy.isSet) continue;
				for (int z = 1; z < size; z++)
				{
					const FGroupOffset &yz = Displacements.At(y, z);
					if (!yz.isSet) continue;
					FGroupOffset &xz = Displacements.At(x, z);
					const DVector2 sum = xy.offset + yz.offset;
					if (xz.isSet)
					{
						if (xz.offset.X != sum.X || xz.offset.Y != sum.Y) bogus = true;
					}
					else
					{
						xz.offset = sum;
						xz.isSet = true;
						// This is the number of the pass, not of the portals crossed. Sums made
						// earlier in a pass are used at once, so links 1-2, 2-3 and 3-4 give 1-4
						// in pass 1.
						xz.hops = uint8_t(pass > 255 ? 255 : pass);
						changed = true;
					}
				}
			}
		}
		if (!changed) break;
	}
	return bogus;
}

// Numbers the groups from the linked portals, then records, checks and chains their offsets, and
// last marks planes and relinks actors. Ids must be final before Displacements.Create sizes the
// table, and chaining needs the direct offsets in place.
void FLevelLocals::BuildPortalGroups()
{
	int id = 1;
	// A saved game finishes the portals of a level that had its groups already.
	for (Sector &sector : sectors)
		sector.PortalGroup = 0;
	TDynArray<FSectorPortal *> linkedSectorPortals;
	for (FSectorPortal &portal : sectorPortals)
		if (portal.mType == PORTS_LINKEDPORTAL) linkedSectorPortals.Push(&portal);

	// The offset table holds the square of the group count: past the cap a portal no longer
	// links and is shown only.
	auto nextGroup = [&](Sector *sector)
	{
		if (sector == nullptr) return true;
		// The cap stops new groups, not sectors already grouped: a portal between two existing
		// groups still passes once the ids have run out.
		if (sector->PortalGroup == 0 && id >= MAX_PORTAL_GROUPS) return false;
		if (AssignPortalGroup(id, sector)) id++;
		return true;
	};

	if (linkedSectorPortals.Size() > 0)
	{
		for (Sector &sector : sectors)
		{
			for (int plane = 0; plane < 2; plane++)
			{
				if (!IsLinkedPlane(&sector, plane)) continue;
				const Secplane &p = plane == SECTOR_FLOOR ? sector.floorplane : sector.ceilingplane;
				if (!p.isSlope()) continue;
				RemovePlanePortal(sector, plane);
				Printf("Portal on %s of sector %d is sloped and will be disabled\n",
				       plane == SECTOR_FLOOR ? "floor" : "ceiling", sector.Index());
			}
		}
		for (FSectorPortal *portal : linkedSectorPortals)
		{
			if (!nextGroup(portal->mOrigin) || !nextGroup(portal->mDestination))
			{
				Printf("Too many portal groups: the portal between sectors %d and %d will be disabled\n",
				       portal->mOrigin != nullptr ? portal->mOrigin->Index() : -1,
				       portal->mDestination != nullptr ? portal->mDestination->Index() : -1);
				portal->mType = PORTS_PORTAL;
			}
		}
	}

	for (FLinePortal &portal : linePortals)
	{
		if (portal.mType != PORTT_LINKED) continue;
		// ValidateLinePortal leaves the type of a linked portal without a destination alone, so
		// such a one arrives here and is taken off its line.
		if (portal.mDestination == nullptr)
		{
			Printf("Linked portal on line %d is unconnected and will be disabled\n", portal.mOrigin->Index());
			portal.mOrigin->portalindex = NO_LINE_PORTAL;
			portal.mType = PORTT_VISUAL;
			continue;
		}
		if (!nextGroup(portal.mOrigin->frontsector) || !nextGroup(portal.mDestination->frontsector))
		{
			Printf("Too many portal groups: the linked portal on line %d becomes a teleport portal\n",
			       portal.mOrigin->Index());
			portal.mType = PORTT_TELEPORT;
		}
	}
	CollectLinkedLinePortals();

	// The id is one past the last group, so two groups give a size of 3, with index 0 for
	// ungrouped sectors.
	Displacements.Create(id);

	for (Sector &sector : sectors)
	{
		for (int plane = 0; plane < 2; plane++)
		{
			// Catches sectors that show a linked portal but were not reached by the flood from
			// either end; they join the group of the portal's origin.
			if (sector.PortalGroup != 0 || !IsLinkedPlane(&sector, plane)) continue;
			const FSectorPortal *portal = GetSectorPortal(&sector, plane);
			if (portal->mOrigin != nullptr) AssignPortalGroup(portal->mOrigin->PortalGroup, &sector);
		}
	}

	for (FSectorPortal *portal : linkedSectorPortals)
		if (portal->mType == PORTS_LINKEDPORTAL) RecordPortalOffset(portal);
	for (FLinePortal &portal : linePortals)
		if (portal.mType == PORTT_LINKED) RecordPortalOffset(&portal);
	CollectLinkedLinePortals();

	const int size = Displacements.size;
	// Compares the two directions of each pair once. It must precede ChainGroupOffsets so that
	// recorded offsets are compared and not sums; (64,0) one way calls for (-64,0) back, and a
	// difference is just reported.
	for (int x = 1; x < size; x++)
	{
		for (int y = x + 1; y < size; y++)
		{
			const FGroupOffset &xy = Displacements.At(x, y);
			const FGroupOffset &yx = Displacements.At(y, x);
			if (!xy.isSet || !yx.isSet) continue;
			if (xy.offset.X != -yx.offset.X || xy.offset.Y != -yx.offset.Y)
				Printf("Link offset mismatch between sectors %d and %d\n", FirstSectorOfGroup(this, x),
				       FirstSectorOfGroup(this, y));
		}
	}

	// From two groups on, areas without portals are told from sectors the flood could not place.
	// Areas reached from a one-sided line get -1 for the moment, a sector still at 0 is reported,
	// and -1 then returns to 0.
	if (size >= 3)
	{
		for (Line &line : lines)
		{
			if (line.backsector == nullptr && line.frontsector != nullptr &&
			    line.frontsector->PortalGroup == 0)
				AssignPortalGroup(-1, line.frontsector);
		}
		for (Sector &sector : sectors)
		{
			if (sector.PortalGroup == 0)
				Printf("Unable to assign sector %d to any group. Possibly self-referencing\n",
				       sector.Index());
			else if (sector.PortalGroup == -1)
				sector.PortalGroup = 0;
		}
	}

	ChainGroupOffsets();

	// The reject table rules out sight between sectors by their place on the map, which no longer
	// holds once portals join them.
	if (size > 1) rejectMatrix.Clear();

	for (Sector &sector : sectors)
	{
		sector.CheckPortalPlane(SECTOR_FLOOR);
		sector.CheckPortalPlane(SECTOR_CEILING);
		const bool floorLinked = IsLinkedPlane(&sector, SECTOR_FLOOR);
		const bool ceilingLinked = IsLinkedPlane(&sector, SECTOR_CEILING);
		if (floorLinked || ceilingLinked)
		{
			for (int l = 0; l < sector.linecount; l++)
				sector.Lines[l]->flags |= ML_PORTALCONNECT;
		}
		if (floorLinked && ceilingLinked)
		{
			const FSectorPortal *floor = GetSectorPortal(&sector, SECTOR_FLOOR);
			const FSectorPortal *ceiling = GetSectorPortal(&sector, SECTOR_CEILING);
			if (floor->mPlaneZ > ceiling->mPlaneZ)
			{
				Printf("Error in sector %d: Ceiling portal at z=%f is below floor portal at z=%f\n",
				       sector.Index(), ceiling->mPlaneZ, floor->mPlaneZ);
				const double cd = -sector.ceilingplane.fD();
				const double fd = sector.floorplane.fD();
				if (cd < fd || floor->mPlaneZ == fd)
					RemovePlanePortal(sector, SECTOR_CEILING);
				else
					RemovePlanePortal(sector, SECTOR_FLOOR);
			}
		}
		for (int plane = 0; plane < 2; plane++)
			if (IsLinkedPlane(&sector, plane)) sector.planes[plane].Flags |= PLANEF_LINKED;
	}

	if (linkedPortals.Size() > 0)
	{
		TDynArray<AActor *> relink;
		FThinkerIterator it(this, RUNTIME_CLASS(AActor), MAX_STATNUM + 1);
		while (DThinker *thinker = it.Next())
		{
			auto *actor = static_cast<AActor *>(thinker);
			if (actor->flags & 0x10) continue;
			FPortalGroupArray check(FPortalGroupArray::PGA_NoSectorPortals);
			const int group = actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
			if (CollectPortalGroups(group, actor->pos, actor->pos.Z + actor->Height, actor->radius, check))
				relink.Push(actor);
		}
		for (AActor *actor : relink)
			ActorLinkService->SetOrigin(actor, actor->pos, true);
	}
}

// Adds to out the groups that a box touches beyond its start group, which is itself not added, and
// returns whether there were any. processMask and foundPortals are members reused as scratch
// space, so a call must not start within another.
bool FLevelLocals::CollectPortalGroups(int startGroup, const DVector3 &pos, double upperz, double radius,
                                       FPortalGroupArray &out)
{
	out.filled = true;
	const int size = Displacements.size;
	processMask.Resize((unsigned(size) + 31) / 32);
	for (uint32_t &word : processMask)
		word = 0;
	if (startGroup < 0 || startGroup >= size) return false;
	SetBit(processMask, startGroup);
	if (size == 1) return false;

	bool found = false;
	if (linkedPortals.Size() > 0)
	{
		foundPortals.Clear();
		for (FLinePortal *portal : linkedPortals)
		{
			const int origin = FrontGroup(portal->mOrigin);
			if (origin < 0 || origin >= size || !Displacements.At(startGroup, origin).isSet) continue;
			// A portal line lies in the coordinates of its own group, so the position is shifted
			// there before the box test. Without a known offset the portal was skipped above.
			const DVector2 p = DVector2(pos.X, pos.Y) + Displacements.At(startGroup, origin).offset;
			const double box[4] = {p.Y + radius, p.Y - radius, p.X - radius, p.X + radius};
			const Line *line = portal->mOrigin;
			if (box[BOXLEFT] < line->bbox[BOXRIGHT] && box[BOXRIGHT] > line->bbox[BOXLEFT] &&
			    box[BOXTOP] > line->bbox[BOXBOTTOM] && box[BOXBOTTOM] < line->bbox[BOXTOP] &&
			    FLevelLocals::BoxOnLineSide(box, line, true) == -1)
				foundPortals.Push(portal);
		}
		bool changed;
		// A touched portal counts once its origin group is reached, which may take several rounds.
		// Starting in 1 with the list 1-2, 2-3, the first round skips 2-3 and adds 2, and the
		// second adds 3.
		do
		{
			changed = false;
			for (int i = int(foundPortals.Size()) - 1; i >= 0; i--)
			{
				const FLinePortal *portal = foundPortals[i];
				const int origin = FrontGroup(portal->mOrigin);
				const int destination = FrontGroup(portal->mDestination);
				if (destination < 0 || destination >= size) continue;
				if (TestBit(processMask, origin) && !TestBit(processMask, destination))
				{
					SetBit(processMask, destination);
					out.Add(uint16_t(destination));
					foundPortals.Delete(unsigned(i));
					changed = true;
					found = true;
				}
			}
		} while (changed);
	}

	if (out.method != FPortalGroupArray::PGA_NoSectorPortals)
	{
		Sector *start = PlaySimService->SectorAt(this, DVector2(pos.X, pos.Y));
		for (int plane : {SECTOR_CEILING, SECTOR_FLOOR})
		{
			Sector *sector = start;
			DVector2 p(pos.X, pos.Y);
			while (sector != nullptr && IsLinkedPlane(sector, plane) && PlanePortalPassable(sector, plane))
			{
				const FSectorPortal *portal = GetSectorPortal(sector, plane);
				// The box must go past the plane, not just meet it: with a ceiling portal at 128,
				// an upperz of 128 stops and 129 goes on.
				if (plane == SECTOR_CEILING ? !(upperz > portal->mPlaneZ) : !(pos.Z < portal->mPlaneZ)) break;
				const int h = portal->mDestination != nullptr ? portal->mDestination->PortalGroup : -1;
				// A group already in the mask ends the walk, which keeps portals that lead in a
				// circle from looping forever.
				if (h < 0 || h >= size || TestBit(processMask, h)) break;
				SetBit(processMask, h);
				// The direction is stored in the same 16 bits as the group, so a reader has to
				// mask it off.
				out.Add(uint16_t(
				    h | (plane == SECTOR_CEILING ? FPortalGroupArray::UPPER : FPortalGroupArray::LOWER)));
				found = true;
				// The offset spans the whole way from the start group, so it is added to the
				// original point; adding it to the last shifted one would count earlier steps
				// twice.
				const DVector2 shifted = p + Displacements.getOffset(startGroup, h);
				sector = PlaySimService->SectorAt(this, shifted);
			}
		}
	}
	return found;
}

// The order matters: validation settles the types by which the list and the grid sort the portals,
// and group numbering works on those types too.
void FLevelLocals::FinalizePortals()
{
	for (FLinePortal &portal : linePortals)
		ValidateLinePortal(&portal);
	CollectLinkedLinePortals();
	BuildPortalBlockGrid();
	BuildPortalGroups();
}
