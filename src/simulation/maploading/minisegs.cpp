// Miniseg repair after the nodes exist: pairing opposite unpaired minisegs, and closing rings of
// unpaired minisegs with dummy subsectors so that every section outline has a far side.
#include <algorithm>
#include <cstdint>

#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "simulation/maploading/internal/unusedplaces.h"

namespace
{

	Sector *RenderSectorOf(const Seg &seg)
	{
		return seg.subsector != nullptr ? seg.subsector->render_sector : nullptr;
	}

	int SectorNumber(const Sector *sector)
	{
		return sector != nullptr ? sector->sectornum : -1;
	}

	// Every seg, subsector and node-child reference into the seg and subsector arrays, as indices,
	// so that growing the arrays can rebuild the references from the new storage instead of moving
	// pointers that may no longer point anywhere.
	struct BspReferences
	{
		static constexpr int32_t None = -1;

		TDynArray<int32_t> segPartner, segSubsector, subsectorFirstSeg, nodeChildSubsector;

		void Take(FLevelLocals &level)
		{
			const Seg *segBase = level.segs.Data();
			const Subsector *subBase = level.subsectors.Data();
			segPartner.Resize(level.segs.Size());
			segSubsector.Resize(level.segs.Size());
			for (unsigned i = 0; i < level.segs.Size(); i++)
			{
				const Seg &seg = level.segs[i];
				segPartner[i] = seg.PartnerSeg != nullptr ? int32_t(seg.PartnerSeg - segBase) : None;
				segSubsector[i] = seg.subsector != nullptr ? int32_t(seg.subsector - subBase) : None;
			}
			subsectorFirstSeg.Resize(level.subsectors.Size());
			for (unsigned i = 0; i < level.subsectors.Size(); i++)
			{
				const Seg *first = level.subsectors[i].firstline;
				subsectorFirstSeg[i] = first != nullptr ? int32_t(first - segBase) : None;
			}
			nodeChildSubsector.Resize(level.nodes.Size() * 2);
			for (unsigned i = 0; i < level.nodes.Size(); i++)
			{
				for (int k = 0; k < 2; k++)
				{
					const void *child = level.nodes[i].children[k];
					nodeChildSubsector[i * 2 + k] =
					    BspNode::IsSubsector(child) ? int32_t(BspNode::ToSubsector(child) - subBase) : None;
				}
			}
		}

		void Restore(FLevelLocals &level) const
		{
			Seg *segBase = level.segs.Data();
			Subsector *subBase = level.subsectors.Data();
			for (unsigned i = 0; i < segPartner.Size(); i++)
			{
				Seg &seg = level.segs[i];
				seg.PartnerSeg = segPartner[i] != None ? segBase + segPartner[i] : nullptr;
				seg.subsector = segSubsector[i] != None ? subBase + segSubsector[i] : nullptr;
			}
			for (unsigned i = 0; i < subsectorFirstSeg.Size(); i++)
				level.subsectors[i].firstline =
				    subsectorFirstSeg[i] != None ? segBase + subsectorFirstSeg[i] : nullptr;
			for (unsigned i = 0; i < level.nodes.Size(); i++)
			{
				for (int k = 0; k < 2; k++)
				{
					if (nodeChildSubsector[i * 2 + k] != None)
						level.nodes[i].children[k] =
						    BspNode::FromSubsector(subBase + nodeChildSubsector[i * 2 + k]);
				}
			}
		}
	};

	// Rings of unpaired minisegs, each a run of seg indices in ring order.
	struct HoleList
	{
		TDynArray<uint32_t> segs;
		TDynArray<uint32_t> ringStarts; // one past the last ring's end closes the list

		unsigned Count() const { return ringStarts.Size(); }
		unsigned Start(unsigned ring) const { return ringStarts[ring]; }
		unsigned End(unsigned ring) const
		{
			return ring + 1 < ringStarts.Size() ? ringStarts[ring + 1] : segs.Size();
		}
	};

} // namespace

namespace
{
	// Unpaired minisegs sorted by a key of their ends and sector, then by seg index, with the ones
	// already used skipped over: the first unused seg at or after a place is found in about
	// constant time, so looking segs up by key takes time linear in them.
	struct FSegsByKey
	{
		struct FEntry
		{
			uintptr_t a, b, sector;
			uint32_t seg;
			bool operator<(const FEntry &o) const
			{
				if (a != o.a) return a < o.a;
				if (b != o.b) return b < o.b;
				if (sector != o.sector) return sector < o.sector;
				return seg < o.seg;
			}
		};
		TDynArray<FEntry> entries;
		FUnusedPlaces places;
		TDynArray<unsigned> placeOf; // per seg of the level: its place, or ~0u

		void Sort(unsigned segCount)
		{
			std::sort(entries.begin(), entries.end());
			places.Reset(entries.Size());
			placeOf.Resize(segCount);
			for (unsigned &p : placeOf)
				p = ~0u;
			for (unsigned i = 0; i < entries.Size(); i++)
				placeOf[entries[i].seg] = i;
		}
		void Use(uint32_t seg)
		{
			if (placeOf[seg] != ~0u) places.Use(placeOf[seg]);
		}
		// The first unused seg of the key with an index of at least `from`, or ~0u.
		uint32_t First(uintptr_t a, uintptr_t b, uintptr_t sector, uint32_t from)
		{
			const FEntry probe{a, b, sector, from};
			const unsigned place = places.FirstFrom(
			    unsigned(std::lower_bound(entries.begin(), entries.end(), probe) - entries.begin()));
			if (place == entries.Size()) return ~0u;
			const FEntry &e = entries[place];
			return e.a == a && e.b == b && e.sector == sector ? e.seg : ~0u;
		}
	};

	uintptr_t KeyOf(const void *p)
	{
		return reinterpret_cast<uintptr_t>(p);
	}
} // namespace

void MapLoader::LinkUnpairedMinisegs()
{
	// Each unpaired miniseg, in seg order, takes the first later one running the other way in its
	// render sector. Looked up by ends and sector: a map whose build leaves thousands of unpaired
	// minisegs made a scan of all the later ones for each.
	FLevelLocals &level = *Level;
	FSegsByKey byEnds;
	for (unsigned i = 0; i < level.segs.Size(); i++)
	{
		const Seg &seg = level.segs[i];
		if (seg.sidedef == nullptr && seg.PartnerSeg == nullptr)
			byEnds.entries.Push({KeyOf(seg.v1), KeyOf(seg.v2), KeyOf(RenderSectorOf(seg)), i});
	}
	byEnds.Sort(level.segs.Size());
	for (unsigned i = 0; i < level.segs.Size(); i++)
	{
		Seg &seg = level.segs[i];
		if (seg.sidedef != nullptr || seg.PartnerSeg != nullptr) continue;
		const uint32_t later = byEnds.First(KeyOf(seg.v2), KeyOf(seg.v1), KeyOf(RenderSectorOf(seg)), i + 1);
		if (later == ~0u) continue;
		Seg &other = level.segs[later];
		DebugPrintf(3, "Linking miniseg pair from (%2.3f, %2.3f) -> (%2.3f, %2.3f) in sector %d\n",
		            seg.v1->fX(), seg.v1->fY(), seg.v2->fX(), seg.v2->fY(), SectorNumber(other.frontsector));
		other.PartnerSeg = &seg;
		seg.PartnerSeg = &other;
		byEnds.Use(later);
	}
}

void MapLoader::FillHoles()
{
	// Chains of unpaired minisegs, each started from the last seg left and grown by a pass over the
	// rest in seg order, taking each seg that goes on from the chain's end; a pass that took one
	// is followed by another. The segs that go on from a vertex in a sector are looked up, in seg
	// order, instead of scanning all that are left.
	FLevelLocals &level = *Level;
	TDynArray<uint32_t> loose;
	FSegsByKey byStart;
	for (unsigned i = 0; i < level.segs.Size(); i++)
	{
		const Seg &seg = level.segs[i];
		if (seg.sidedef != nullptr || seg.PartnerSeg != nullptr) continue;
		loose.Push(i);
		byStart.entries.Push({KeyOf(seg.v1), 0, KeyOf(RenderSectorOf(seg)), i});
	}
	byStart.Sort(level.segs.Size());
	TDynArray<uint8_t> taken;
	taken.Resize(level.segs.Size());
	auto take = [&](uint32_t index)
	{
		byStart.Use(index);
		taken[index] = 1;
	};

	HoleList holes;
	TDynArray<uint32_t> chain;
	uint32_t chainEnd = 0;
	const Vertex *ringStart = nullptr;
	unsigned lastLoose = loose.Size();
	for (;;)
	{
		if (chain.IsEmpty())
		{
			while (lastLoose > 0 && taken[loose[lastLoose - 1]])
				lastLoose--;
			if (lastLoose == 0) break;
			chainEnd = loose[--lastLoose];
			take(chainEnd);
			chain.Push(chainEnd);
			ringStart = level.segs[chainEnd].v1;
		}
		bool appended = false;
		for (uint32_t from = 0;;)
		{
			const Seg &end = level.segs[chainEnd];
			const uint32_t next = byStart.First(KeyOf(end.v2), 0, KeyOf(RenderSectorOf(end)), from);
			if (next == ~0u) break;
			chainEnd = next;
			from = chainEnd + 1;
			take(chainEnd);
			chain.Push(chainEnd);
			appended = true;
			if (level.segs[chainEnd].v2 == ringStart)
			{
				// Further rings through the same vertex go on from the closing seg.
				holes.ringStarts.Push(holes.segs.Size());
				holes.segs.Append(chain);
				chain.Clear();
			}
		}
		if (!appended) chain.Clear(); // an open chain: its segs stay unpaired
	}
	if (holes.Count() == 0) return;

	BspReferences refs;
	refs.Take(level);
	const unsigned firstNewSeg = level.segs.Size();
	const unsigned firstNewSubsector = level.subsectors.Size();
	level.segs.Resize(firstNewSeg + holes.segs.Size());
	level.subsectors.Resize(firstNewSubsector + holes.Count());
	refs.Restore(level);

	unsigned newSeg = firstNewSeg;
	for (unsigned ring = 0; ring < holes.Count(); ring++)
	{
		const Seg &first = level.segs[holes.segs[holes.Start(ring)]];
		Subsector &dummy = level.subsectors[firstNewSubsector + ring];
		DebugPrintf(3, "Adding dummy subsector for sector %d\n", SectorNumber(RenderSectorOf(first)));
		dummy.sector = first.frontsector;
		dummy.render_sector = RenderSectorOf(first);
		dummy.firstline = &level.segs[newSeg];
		dummy.numlines = holes.End(ring) - holes.Start(ring);
		dummy.flags = SUBSECTOR_DUMMY;
		dummy.subsectornum = int32_t(firstNewSubsector + ring);
		for (unsigned k = holes.Start(ring); k < holes.End(ring); k++, newSeg++)
		{
			Seg &ringSeg = level.segs[holes.segs[k]];
			Seg &facing = level.segs[newSeg];
			DebugPrintf(3, "   Adding seg from (%2.3f, %2.3f) -> (%2.3f, %2.3f)\n", ringSeg.v2->fX(),
			            ringSeg.v2->fY(), ringSeg.v1->fX(), ringSeg.v1->fY());
			facing.v1 = ringSeg.v2;
			facing.v2 = ringSeg.v1;
			facing.frontsector = facing.backsector = ringSeg.frontsector;
			facing.PartnerSeg = &ringSeg;
			facing.subsector = &dummy;
			facing.segnum = int32_t(newSeg);
			ringSeg.backsector = ringSeg.frontsector;
			ringSeg.PartnerSeg = &facing;
		}
	}
}
