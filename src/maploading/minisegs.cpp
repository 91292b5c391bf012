// Miniseg repair after the nodes exist: pairing opposite unpaired minisegs, and closing rings of
// unpaired minisegs with dummy subsectors so that every section outline has a far side.
#include <map>
#include <set>
#include <tuple>

#include "maploader.h"
#include "printf.h"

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

void MapLoader::LinkUnpairedMinisegs()
{
	// Each unpaired miniseg, in seg order, takes the first later one running the other way in its
	// render sector. Looked up by ends and sector: a map whose build leaves thousands of unpaired
	// minisegs made a scan of all the later ones for each.
	FLevelLocals &level = *Level;
	std::map<std::tuple<const Vertex *, const Vertex *, const Sector *>, std::set<uint32_t>> byEnds;
	for (unsigned i = 0; i < level.segs.Size(); i++)
	{
		const Seg &seg = level.segs[i];
		if (seg.sidedef == nullptr && seg.PartnerSeg == nullptr)
			byEnds[{seg.v1, seg.v2, RenderSectorOf(seg)}].insert(i);
	}
	for (unsigned i = 0; i < level.segs.Size(); i++)
	{
		Seg &seg = level.segs[i];
		if (seg.sidedef != nullptr || seg.PartnerSeg != nullptr) continue;
		auto found = byEnds.find({seg.v2, seg.v1, RenderSectorOf(seg)});
		if (found == byEnds.end()) continue;
		auto later = found->second.upper_bound(i);
		if (later == found->second.end()) continue;
		Seg &other = level.segs[*later];
		DebugPrintf(3, "Linking miniseg pair from (%2.3f, %2.3f) -> (%2.3f, %2.3f) in sector %d\n",
		            seg.v1->fX(), seg.v1->fY(), seg.v2->fX(), seg.v2->fY(), SectorNumber(other.frontsector));
		other.PartnerSeg = &seg;
		seg.PartnerSeg = &other;
		found->second.erase(later);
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
	std::map<std::pair<const Vertex *, const Sector *>, std::set<uint32_t>> byStart;
	for (unsigned i = 0; i < level.segs.Size(); i++)
	{
		const Seg &seg = level.segs[i];
		if (seg.sidedef != nullptr || seg.PartnerSeg != nullptr) continue;
		loose.Push(i);
		byStart[{seg.v1, RenderSectorOf(seg)}].insert(i);
	}
	TDynArray<uint8_t> taken;
	taken.Resize(level.segs.Size());
	auto take = [&](uint32_t index)
	{
		const Seg &seg = level.segs[index];
		byStart[{seg.v1, RenderSectorOf(seg)}].erase(index);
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
			auto found = byStart.find({end.v2, RenderSectorOf(end)});
			if (found == byStart.end()) break;
			auto next = found->second.lower_bound(from);
			if (next == found->second.end()) break;
			chainEnd = *next;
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
