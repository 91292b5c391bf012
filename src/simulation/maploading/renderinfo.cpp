// Render information derived once per level from the nodes and the sections: side segs, render
// subsectors and hacks, map sections, vertex sectors and transparent doors. Every per-side,
// per-sector and per-vertex list is a slice of one level-wide array, counted first and placed
// after, so a big map costs no allocation per element.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/utility/detmath.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "simulation/maploading/renderinfo.h"
#include "simulation/records/ffloor.h"
#include "framework/utility/services/textureservice.h"

namespace
{

	Sector *RenderSectorOf(const Seg *seg)
	{
		return seg != nullptr && seg->subsector != nullptr ? seg->subsector->render_sector : nullptr;
	}

	// Fractions closer than half of 1/65536 compare equal, so segs split at one fixed-point position
	// keep their seg order.
	int CompareSideFractions(float a, float b)
	{
		return int(std::nearbyint(double((a - b) * 65536.f) + 1.5e-8));
	}

	// The order the insertion sort above gives a slice, without its shifting. A seg moves left
	// past every element it compares below and stops at the first it does not; "compares below"
	// holds for exactly the fractions above a bound (the comparison is monotone in its second
	// argument), so the stop is the rightmost element at or below that bound. The slice so far is
	// an implicit tree keyed by position whose nodes keep their subtree's least fraction: a
	// subtree holds a stop exactly when its least fraction is one.
	class FSideSegInserter
	{
	public:
		void Sort(Seg **slice, int count)
		{
			Nodes.clear();
			Nodes.reserve(size_t(count));
			int root = -1;
			uint32_t random = 0x9E3779B9u;
			for (int i = 0; i < count; i++)
			{
				random ^= random << 13;
				random ^= random >> 17;
				random ^= random << 5;
				Nodes.push_back({slice[i], slice[i]->sidefrac, random, -1, -1, 1});
				const int at = StopAfter(root, slice[i]->sidefrac);
				int left, right;
				Split(root, at, left, right);
				root = Merge(Merge(left, i), right);
			}
			int written = 0;
			Write(root, slice, written);
		}

	private:
		struct FNode
		{
			Seg *seg;
			float least;
			uint32_t priority;
			int left, right, size;
		};
		std::vector<FNode> Nodes;

		int Size(int n) const { return n < 0 ? 0 : Nodes[size_t(n)].size; }
		void Update(int n)
		{
			FNode &node = Nodes[size_t(n)];
			node.size = 1 + Size(node.left) + Size(node.right);
			node.least = node.seg->sidefrac;
			if (node.left >= 0) node.least = std::min(node.least, Nodes[size_t(node.left)].least);
			if (node.right >= 0) node.least = std::min(node.least, Nodes[size_t(node.right)].least);
		}
		// The number of elements up to and including the rightmost one `frac` does not compare
		// below; 0 when it compares below them all.
		int StopAfter(int n, float frac) const
		{
			int before = 0;
			while (n >= 0)
			{
				const FNode &node = Nodes[size_t(n)];
				if (CompareSideFractions(frac, node.least) < 0) return before;
				if (node.right >= 0 && CompareSideFractions(frac, Nodes[size_t(node.right)].least) >= 0)
				{
					before += Size(node.left) + 1;
					n = node.right;
				}
				else if (CompareSideFractions(frac, node.seg->sidefrac) >= 0)
					return before + Size(node.left) + 1;
				else
					n = node.left;
			}
			return before;
		}
		// The first `count` elements of `n` into `left`, the rest into `right`.
		void Split(int n, int count, int &left, int &right)
		{
			if (n < 0)
			{
				left = right = -1;
				return;
			}
			FNode &node = Nodes[size_t(n)];
			if (Size(node.left) < count)
			{
				int l, r;
				Split(node.right, count - Size(node.left) - 1, l, r);
				Nodes[size_t(n)].right = l;
				Update(n);
				left = n;
				right = r;
			}
			else
			{
				int l, r;
				Split(node.left, count, l, r);
				Nodes[size_t(n)].left = r;
				Update(n);
				left = l;
				right = n;
			}
		}
		int Merge(int a, int b)
		{
			if (a < 0) return b;
			if (b < 0) return a;
			if (Nodes[size_t(a)].priority > Nodes[size_t(b)].priority)
			{
				const int r = Merge(Nodes[size_t(a)].right, b);
				Nodes[size_t(a)].right = r;
				Update(a);
				return a;
			}
			const int l = Merge(a, Nodes[size_t(b)].left);
			Nodes[size_t(b)].left = l;
			Update(b);
			return b;
		}
		void Write(int n, Seg **slice, int &written) const
		{
			// In order without recursion: a tree of random priorities is shallow, but a stack
			// of its own keeps a long slice safe whatever its shape.
			std::vector<int> stack;
			while (n >= 0 || !stack.empty())
			{
				while (n >= 0)
				{
					stack.push_back(n);
					n = Nodes[size_t(n)].left;
				}
				n = stack.back();
				stack.pop_back();
				slice[written++] = Nodes[size_t(n)].seg;
				n = Nodes[size_t(n)].right;
			}
		}
	};

	// Positions to map sections, equal when both coordinates are within 1/65536. The probed table
	// holds only entry numbers, the positions and values sit packed in the order they came: a big
	// map's table stays small enough to stay in the cache.
	class FVertexSectionMap
	{
	public:
		explicit FVertexSectionMap(unsigned expected)
		{
			unsigned size = 1;
			while (size < expected * 2)
				size <<= 1;
			Slots.Resize(size); // all empty: Resize zero-fills
		}

		int &operator[](const DVector2 &p) { return Entries[EntryOf(p)].value; }

		// The number of the position's entry, made when there is none. Entries are never removed,
		// so a number stays good until the table grows.
		unsigned EntryOf(const DVector2 &p)
		{
			const unsigned mask = Slots.Size() - 1;
			for (unsigned at = Hash(p) & mask;; at = (at + 1) & mask)
			{
				const uint32_t slot = Slots[at];
				if (slot == 0)
				{
					if (++Used * 2 > Slots.Size())
					{
						Grow();
						Used--;
						return EntryOf(p);
					}
					Entries.Push({p, 0});
					Slots[at] = Entries.Size();
					return Entries.Size() - 1;
				}
				const Entry &entry = Entries[slot - 1];
				if (std::fabs(entry.pos.X - p.X) < 1. / 65536 && std::fabs(entry.pos.Y - p.Y) < 1. / 65536)
					return slot - 1;
			}
		}
		int &Value(unsigned entry) { return Entries[entry].value; }
		unsigned Growths() const { return GrowCount; }

	private:
		struct Entry
		{
			DVector2 pos;
			int value;
		};
		TDynArray<uint32_t> Slots; // 0: empty, else the entry's number + 1
		TDynArray<Entry> Entries;
		unsigned Used = 0;
		unsigned GrowCount = 0;

		static int Floor(double v) { return int(std::nearbyint(v - 0.499999985)); }
		// The position key's low bits are x alone, so one column of a map would crowd into a few
		// slots: the key is scrambled before the table's mask takes its low bits.
		static unsigned Hash(const DVector2 &p)
		{
			const unsigned key = (unsigned(Floor(p.Y)) << 16) + unsigned(Floor(p.X));
			return (key * 0x9E3779B1u) ^ ((key * 0x9E3779B1u) >> 15);
		}

		// The entries go in again in the order of their old slots.
		void Grow()
		{
			GrowCount++;
			TDynArray<uint32_t> oldSlots = std::move(Slots);
			TDynArray<Entry> oldEntries = std::move(Entries);
			Slots.Resize(oldSlots.Size() * 2);
			for (unsigned i = 0; i < Slots.Size(); i++)
				Slots[i] = 0;
			Used = 0;
			for (uint32_t slot : oldSlots)
			{
				if (slot != 0) (*this)[oldEntries[slot - 1].pos] = oldEntries[slot - 1].value;
			}
		}
	};

	// Map sections merged by shared vertices: each old number points at the number it was merged
	// into, so a merge is one link instead of a relabelling of every subsector.
	class FMapSectionMerger
	{
	public:
		explicit FMapSectionMerger(int count)
		{
			Link.Resize(unsigned(count + 1));
			for (int i = 0; i <= count; i++)
				Link[i] = i;
		}
		int Find(int x)
		{
			while (Link[x] != x)
			{
				Link[x] = Link[Link[x]];
				x = Link[x];
			}
			return x;
		}
		// x's whole section becomes m's; m keeps its number.
		void Merge(int x, int m) { Link[Find(x)] = Find(m); }
		bool Kept(int x) const { return Link[x] == x; }

	private:
		TDynArray<int> Link;
	};

	bool IsSkyFlat(FTexHandle texture)
	{
		const int sky = TextureService->SkyFlat();
		return sky >= 0 && texture.GetIndex() == sky;
	}

} // namespace

void MapLoader::InitRenderInfo()
{
	PrepareSideSegs();
	PrepareSectorSubsectors();
	InitVertexSectors();
	MarkPortalAreas(Level);

	FLevelLocals &level = *Level;
	TDynArray<int> lastSector;
	lastSector.Resize(level.vertexes.Size());
	for (unsigned i = 0; i < lastSector.Size(); i++)
		lastSector[i] = -1;
	// Each line's vertex numbers, or none for a polyobject's line, read once in line order: the
	// sector lists below then reach neither the lines nor their sides.
	struct LineEnds
	{
		int32_t v1, v2; // -1: a polyobject's line
	};
	TDynArray<LineEnds> ends;
	ends.Resize(level.lines.Size());
	Vertex *const vertexes = level.vertexes.Data();
	for (unsigned l = 0; l < level.lines.Size(); l++)
	{
		const Line &line = level.lines[l];
		const bool poly = line.sidedef[0] != nullptr && (line.sidedef[0]->Flags & WALLF_POLYOBJ);
		ends[l].v1 = poly ? -1 : int32_t(line.v1 - vertexes);
		ends[l].v2 = poly ? -1 : int32_t(line.v2 - vertexes);
	}
	const Line *const lines = level.lines.Data();
	for (unsigned i = 0; i < level.sectors.Size(); i++)
	{
		Sector &sector = level.sectors[i];
		if (sector.e != nullptr) sector.e->sectorVertices.Clear();
		if (sector.renderSubsectorCount != 0 && !DeferTransparentDoors) CheckTransparentDoor(sector);
		for (int k = 0; k < sector.linecount; k++)
		{
			const LineEnds &at = ends[unsigned(sector.Lines[k] - lines)];
			if (at.v1 < 0) continue;
			for (const int32_t vi : {at.v1, at.v2})
			{
				if (lastSector[vi] >= int(i)) continue;
				lastSector[vi] = int(i);
				if (sector.e != nullptr) sector.e->sectorVertices.Push(&vertexes[vi]);
				vertexes[vi].heightsDirty = true;
			}
		}
	}
}

void MapLoader::PrepareSideSegs()
{
	FLevelLocals &level = *Level;
	const unsigned numsides = level.sides.Size();
	Side *const sides = level.sides.Data();
	// The slices are counted, placed and sorted in arrays indexed by side number; the sides
	// themselves are written once at the end instead of on every seg.
	TDynArray<unsigned> sliceStart;
	sliceStart.Resize(numsides + 1);
	for (unsigned &start : sliceStart)
		start = 0;
	for (Seg &seg : level.segs)
	{
		if (seg.sidedef == nullptr) continue;
		sliceStart[unsigned(seg.sidedef - sides) + 1]++;
		const Line *line = seg.linedef;
		seg.sidefrac = 0;
		if (line == nullptr) continue;
		const bool front = seg.sidedef == line->sidedef[0];
		const Vertex *start = front ? line->v1 : line->v2, *end = front ? line->v2 : line->v1;
		const DVector2 along = end->p - start->p, from = seg.v1->p - start->p;
		const double length = det_sqrt(along.X * along.X + along.Y * along.Y);
		if (length > 0) seg.sidefrac = float(det_sqrt(from.X * from.X + from.Y * from.Y) / length);
	}
	for (unsigned i = 0; i < numsides; i++)
		sliceStart[i + 1] += sliceStart[i];

	level.sideSegBuffer.Resize(sliceStart[numsides]);
	Seg **const buffer = level.sideSegBuffer.Data();
	{
		TDynArray<unsigned> fill = sliceStart;
		for (Seg &seg : level.segs)
		{
			if (seg.sidedef != nullptr) buffer[fill[unsigned(seg.sidedef - sides)]++] = &seg;
		}
	}
	// Insertion sort: the tolerant comparison is no strict ordering that a library sort could
	// rely on. Slices are short; a long one (a side cut into thousands of segs) takes the same
	// order through a search tree instead of shifting, which was quadratic.
	FSideSegInserter inserter;
	for (unsigned s = 0; s < numsides; s++)
	{
		Seg **slice = buffer + sliceStart[s];
		const int count = int(sliceStart[s + 1] - sliceStart[s]);
		if (count > 64)
		{
			inserter.Sort(slice, count);
			continue;
		}
		for (int i = 1; i < count; i++)
		{
			Seg *seg = slice[i];
			int j = i;
			for (; j > 0 && CompareSideFractions(seg->sidefrac, slice[j - 1]->sidefrac) < 0; j--)
				slice[j] = slice[j - 1];
			slice[j] = seg;
		}
	}
	for (unsigned s = 0; s < numsides; s++)
	{
		sides[s].sideSegs = buffer + sliceStart[s];
		sides[s].sideSegCount = int(sliceStart[s + 1] - sliceStart[s]);
	}
}

void MapLoader::PrepareSectorSubsectors()
{
	FLevelLocals &level = *Level;
	for (Sector &sector : level.sectors)
	{
		sector.renderSubsectors = nullptr;
		sector.renderSubsectorCount = 0;
	}
	for (Subsector &sub : level.subsectors)
	{
		if (sub.render_sector != nullptr) sub.render_sector->renderSubsectorCount++;
	}
	level.renderSubsectorBuffer.Resize(level.subsectors.Size());
	Subsector **slice = level.renderSubsectorBuffer.Data();
	for (Sector &sector : level.sectors)
	{
		sector.renderSubsectors = slice;
		slice += sector.renderSubsectorCount;
		sector.renderSubsectorCount = 0;
	}
	for (Subsector &sub : level.subsectors)
	{
		if (sub.render_sector != nullptr)
			sub.render_sector->renderSubsectors[sub.render_sector->renderSubsectorCount++] = &sub;
	}

	for (Subsector &sub : level.subsectors)
	{
		if (sub.sector != sub.render_sector) continue;
		for (uint32_t k = 0; k < sub.numlines; k++)
		{
			const Seg &seg = sub.firstline[k];
			if (!(sub.hackFlags & RENDERHACK_AREA) && seg.linedef == nullptr && seg.PartnerSeg != nullptr &&
			    RenderSectorOf(seg.PartnerSeg) != sub.render_sector)
			{
				DebugPrintf(3, "Found hack: (%f,%f) (%f,%f)\n", seg.v1->fX(), seg.v1->fY(), seg.v2->fX(),
				            seg.v2->fY());
				sub.hackFlags |= RENDERHACK_AREA | RENDERHACK_ISOLATED;
				SpreadRenderHack(&sub);
			}
			if (seg.PartnerSeg == nullptr) sub.hackFlags |= RENDERHACK_OPENEDGE;
		}
	}
	NumberMapSections();
}

void MapLoader::SpreadRenderHack(Subsector *from)
{
	// Depth first, as a recursion would go, but on an explicit stack: a hack area can span
	// thousands of subsectors.
	struct Frame
	{
		Subsector *sub;
		uint32_t next;
	};
	TDynArray<Frame> stack;
	stack.Push({from, 0});
	while (!stack.IsEmpty())
	{
		Frame &top = stack.Last();
		if (top.next >= top.sub->numlines)
		{
			stack.Pop();
			continue;
		}
		Subsector *a = top.sub;
		const Seg &seg = a->firstline[top.next++];
		if (seg.PartnerSeg == nullptr || seg.PartnerSeg->subsector == nullptr) continue;
		Subsector *b = seg.PartnerSeg->subsector;
		if ((b->hackFlags & RENDERHACK_AREA) || b->render_sector != a->render_sector) continue;
		b->hackFlags |= RENDERHACK_AREA;
		a->hackFlags &= ~RENDERHACK_ISOLATED;
		stack.Push({b, 0});
	}
}

void MapLoader::NumberMapSections()
{
	FLevelLocals &level = *Level;
	int count = 0;
	TDynArray<Subsector *> queue;
	for (Subsector &start : level.subsectors)
	{
		if (start.mapsection != 0) continue;
		start.mapsection = ++count;
		queue.Clear();
		queue.Push(&start);
		for (unsigned q = 0; q < queue.Size(); q++)
		{
			const Subsector *sub = queue[q];
			for (uint32_t k = 0; k < sub->numlines; k++)
			{
				const Seg *partner = sub->firstline[k].PartnerSeg;
				if (partner == nullptr || partner->subsector == nullptr ||
				    partner->subsector->mapsection == start.mapsection)
					continue;
				partner->subsector->mapsection = start.mapsection;
				queue.Push(partner->subsector);
			}
		}
	}

	// Areas that touch only at a vertex are one map section too.
	FMapSectionMerger merger(count);
	FVertexSectionMap atVertex(level.segs.Size() * 2);
	// A vertex meets many segs: its entry is looked up once and remembered, for as long as the
	// table has not grown since.
	struct KnownEntry
	{
		unsigned entry, growths;
	};
	TDynArray<KnownEntry> vertexEntries;
	vertexEntries.Resize(level.vertexes.Size());
	for (KnownEntry &known : vertexEntries)
		known.growths = ~0u;
	// The segs meet their vertices in no order, each a cache miss in the big vertex records; the
	// positions are read once in their own order into a packed array the look-ups then use.
	TDynArray<DVector2> vertexPositions;
	vertexPositions.Resize(level.vertexes.Size());
	for (unsigned i = 0; i < level.vertexes.Size(); i++)
		vertexPositions[i] = level.vertexes[i].p;
	const auto valueAt = [&](const Vertex *v) -> int &
	{
		const unsigned index = unsigned(v - level.vertexes.Data());
		if (index >= vertexEntries.Size()) return atVertex[v->p];
		KnownEntry &known = vertexEntries[index];
		if (known.growths != atVertex.Growths())
		{
			known.entry = atVertex.EntryOf(vertexPositions[index]);
			known.growths = atVertex.Growths();
		}
		return atVertex.Value(known.entry);
	};
	for (const Seg &seg : level.segs)
	{
		if (seg.subsector == nullptr) continue;
		valueAt(seg.v1) = seg.subsector->mapsection;
		valueAt(seg.v2) = seg.subsector->mapsection;
	}
	for (const Seg &seg : level.segs)
	{
		if (seg.subsector == nullptr) continue;
		const int m = merger.Find(seg.subsector->mapsection);
		for (const Vertex *v : {seg.v1, seg.v2})
		{
			const int at = valueAt(v);
			if (merger.Find(at) != m) merger.Merge(at, m);
		}
	}

	TDynArray<int> renumbered;
	renumbered.Resize(unsigned(count + 1));
	int kept = 0;
	for (int i = 1; i <= count; i++)
		renumbered[i] = merger.Kept(i) ? ++kept : 0;
	for (Subsector &sub : level.subsectors)
	{
		if (sub.mapsection > 0) sub.mapsection = renumbered[merger.Find(sub.mapsection)];
	}
	level.mapSectionCount = kept;
}

void MapLoader::InitVertexSectors()
{
	FLevelLocals &level = *Level;
	const unsigned vertexCount = level.vertexes.Size();
	// Every (vertex, sector) meeting in line order, then grouped by vertex with that order kept.
	struct Meeting
	{
		unsigned vertex;
		Sector *sector;
	};
	TDynArray<Meeting> meetings;
	for (const Line &line : level.lines)
	{
		for (const Vertex *v : {line.v1, line.v2})
		{
			const unsigned vi = unsigned(v - level.vertexes.Data());
			for (Sector *sector : {line.frontsector, line.backsector})
			{
				if (sector == nullptr) continue;
				meetings.Push({vi, sector});
				if (sector->heightsec != nullptr) meetings.Push({vi, sector->heightsec});
				if (sector->e != nullptr)
				{
					for (const F3DFloor *floor : sector->e->ffloors)
						if (floor->model != nullptr) meetings.Push({vi, floor->model});
				}
			}
		}
	}
	TDynArray<unsigned> start;
	start.Resize(vertexCount + 1);
	for (unsigned i = 0; i <= vertexCount; i++)
		start[i] = 0;
	for (const Meeting &m : meetings)
		start[m.vertex + 1]++;
	for (unsigned i = 0; i < vertexCount; i++)
		start[i + 1] += start[i];
	TDynArray<Sector *> grouped;
	grouped.Resize(meetings.Size());
	{
		TDynArray<unsigned> fill = start;
		for (const Meeting &m : meetings)
			grouped[fill[m.vertex]++] = m.sector;
	}

	// Drop repeats within each vertex's run, then size the level's arrays from what is left.
	TDynArray<unsigned> distinct;
	distinct.Resize(vertexCount);
	unsigned total = 0;
	for (unsigned vi = 0; vi < vertexCount; vi++)
	{
		unsigned n = 0;
		for (unsigned k = start[vi]; k < start[vi + 1]; k++)
		{
			bool seen = false;
			for (unsigned j = start[vi]; j < start[vi] + n && !seen; j++)
				seen = grouped[j] == grouped[k];
			if (!seen) grouped[start[vi] + n++] = grouped[k];
		}
		distinct[vi] = n;
		if (n >= 2) total += n;
	}
	level.vertexSectorBuffer.Resize(total);
	level.vertexHeightBuffer.Resize(total * 2);
	unsigned at = 0;
	for (unsigned vi = 0; vi < vertexCount; vi++)
	{
		Vertex &v = level.vertexes[vi];
		v.heightsDirty = true;
		v.heightCount = 0;
		v.sectorCount = 0;
		v.sectorList = nullptr;
		v.heightList = nullptr;
		const unsigned n = distinct[vi];
		if (n < 2) continue;
		v.sectorCount = int32_t(n);
		v.sectorList = level.vertexSectorBuffer.Data() + at;
		v.heightList = level.vertexHeightBuffer.Data() + at * 2;
		for (unsigned k = 0; k < n; k++)
		{
			v.sectorList[k] = grouped[start[vi] + k];
			v.heightList[k * 2] = v.heightList[k * 2 + 1] = 0;
		}
		at += n;
	}
}

void MapLoader::CheckTransparentDoors()
{
	for (Sector &sector : Level->sectors)
		if (sector.renderSubsectorCount != 0) CheckTransparentDoor(sector);
}

void MapLoader::CheckTransparentDoor(Sector &sector)
{
	sector.transparentDoorHeight = sector.GetPlaneTexZ(SECTOR_FLOOR);
	const bool has3DFloors = sector.e != nullptr && !sector.e->ffloors.IsEmpty();
	if (has3DFloors || sector.heightsec != nullptr || sector.floorplane.isSlope())
	{
		sector.transparentDoor = false;
		return;
	}
	sector.transparentDoor = true;

	int selfReferencing = 0, noUpper = 0, noLower = 0;
	bool solidWall = false;
	Sector *lastNeighbour = nullptr;
	for (int i = 0; i < sector.linecount; i++)
	{
		const Line *line = sector.Lines[i];
		if (line->frontsector == line->backsector)
		{
			selfReferencing++;
			continue;
		}
		const bool front = line->frontsector == &sector;
		Sector *other = front ? line->backsector : line->frontsector;
		const Side *otherSide = line->sidedef[front ? 1 : 0];
		if (!(line->flags & ML_TWOSIDED) || other == nullptr || otherSide == nullptr)
		{
			solidWall = true;
			continue;
		}
		if (sector.GetPlaneTexZ(SECTOR_FLOOR) != other->GetPlaneTexZ(SECTOR_FLOOR) + 1 ||
		    other->floorplane.isSlope())
		{
			sector.transparentDoor = false;
			return;
		}
		if (otherSide->GetTexture(SIDE_TOP).GetIndex() <= 0) noUpper++;
		if (otherSide->GetTexture(SIDE_BOTTOM).GetIndex() <= 0) noLower++;
		lastNeighbour = other;
	}
	if (IsSkyFlat(sector.GetTexture(SECTOR_CEILING)))
	{
		sector.transparentDoor = false;
		return;
	}
	if (selfReferencing + noLower != sector.linecount) sector.transparentDoor = false;
	if (selfReferencing + noUpper == sector.linecount || !solidWall) return;
	if (selfReferencing + noLower + 1 == sector.linecount && lastNeighbour != nullptr)
	{
		sector.heightsec = lastNeighbour;
		lastNeighbour->MoreFlags = 0;
	}
	sector.transparentDoor = false;
}
