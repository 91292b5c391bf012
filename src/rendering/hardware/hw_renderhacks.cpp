// The render hacks' floods and patches. A flood walks from a gap's subsector across its segs:
// through lines of one sector on both sides and segs without a line it always goes on; through
// a real line it goes on, stops or fails by the neighbour's plane height against the gap's. It
// fails as a whole when a subsector is open to nothing or a plane in the way is sloped, so a
// patch is only laid where it closes the gap. The walk over the subsectors keeps its own stack:
// map data never sets the depth of a recursion.
#include "rendering/hardware/hw_renderhacks.h"

#include <algorithm>

#include "common/textures/texturemanager.h"
#include "records/levellocals.h"
#include "records/mapgeometry.h"
#include "rendering/hardware/hw_drawinfo.h"

namespace
{
	enum class FloodKind
	{
		UpperGap,      // the ceiling beyond a missing upper texture
		LowerGap,      // the floor beyond a missing lower texture
		UpperFromBack, // the front ceiling carried over the back sector's subsectors
		LowerFromBack,
	};

	bool RealTexture(const Side *side, int part)
	{
		const int index = side->GetTexture(part).GetIndex();
		if (index <= 0) return false;
		const FGameTexture *texture = TexMan.GetGameTexture(index);
		return texture != nullptr && texture->UseType != ETextureUse::Null;
	}

	class Flood
	{
	public:
		Flood(HWDrawInfo *di, FloodKind kind, double z) : Di(di), Hacks(di->Hacks), Kind(kind), Z(z) {}

		// A new stamp for a flood; the subsectors it marks are visited once.
		static void NewStamp(HWRenderHacks &hacks, size_t subsectors)
		{
			if (hacks.stamps.size() != subsectors) hacks.stamps.assign(subsectors, 0);
			if (++hacks.stamp == 0)
			{
				std::fill(hacks.stamps.begin(), hacks.stamps.end(), 0u);
				hacks.stamp = 1;
			}
		}
		bool Stamped(const Subsector *sub) const { return Hacks.stamps[size_t(sub->Index())] == Hacks.stamp; }
		void Stamp(const Subsector *sub) { Hacks.stamps[size_t(sub->Index())] = Hacks.stamp; }

		// Floods from `start` (stamped by the caller); the reached subsectors go to `collected`.
		bool Run(Subsector *start)
		{
			struct Frame
			{
				Subsector *sub;
				uint32_t next;
			};
			std::vector<Frame> stack;
			if (!Enterable(start)) return false;
			stack.push_back({start, 0});
			while (!stack.empty())
			{
				Frame &frame = stack.back();
				if (frame.next == frame.sub->numlines)
				{
					Hacks.collected.push_back(frame.sub);
					stack.pop_back();
					continue;
				}
				Seg *seg = &frame.sub->firstline[frame.next++];
				Subsector *neighbour = seg->PartnerSeg->subsector;
				if (neighbour == nullptr || Stamped(neighbour)) continue;
				Stamp(neighbour);
				bool enter = seg->linedef == nullptr || seg->frontsector == seg->backsector;
				if (!enter)
				{
					Sector *back = Di->DrawnSector(seg->backsector, true);
					const bool ceiling = Kind == FloodKind::UpperGap || Kind == FloodKind::UpperFromBack;
					const Secplane &plane = ceiling ? back->ceilingplane : back->floorplane;
					if (plane.isSlope()) return false;
					const double h = back->GetPlaneTexZ(ceiling ? SECTOR_CEILING : SECTOR_FLOOR);
					switch (Kind)
					{
					case FloodKind::UpperGap:
						if (Z > h) return false;
						if (h == Z && seg->sidedef != nullptr && RealTexture(seg->sidedef, SIDE_TOP))
							return false;
						enter = Z < h;
						break;
					case FloodKind::LowerGap:
						if (h > Z) return false;
						if (h == Z && seg->sidedef != nullptr && RealTexture(seg->sidedef, SIDE_BOTTOM))
							return false;
						enter = h < Z;
						break;
					case FloodKind::UpperFromBack:
						if (h > Z) return false;
						enter = h < Z;
						break;
					case FloodKind::LowerFromBack:
						if (Z > h) return false;
						enter = h > Z;
						break;
					}
				}
				if (!enter) continue;
				if (!Enterable(neighbour)) return false;
				stack.push_back({neighbour, 0});
			}
			return true;
		}

	private:
		// Every seg of a flooded subsector must lead somewhere.
		static bool Enterable(const Subsector *sub)
		{
			if (sub->numlines == 0) return false;
			for (uint32_t i = 0; i < sub->numlines; i++)
			{
				const Seg &seg = sub->firstline[i];
				if (seg.backsector == nullptr || seg.PartnerSeg == nullptr) return false;
			}
			return true;
		}

		HWDrawInfo *Di;
		HWRenderHacks &Hacks;
		FloodKind Kind;
		double Z;
	};

	void AddMissing(std::vector<HWRenderHacks::Gap> &list, Seg *seg, double height, bool upper)
	{
		Subsector *sub = seg->subsector;
		if (sub == nullptr || seg->backsector == nullptr || seg->PartnerSeg == nullptr) return;
		Sector *render = sub->render_sector != nullptr ? sub->render_sector : sub->sector;
		if (render != sub->sector || render != seg->frontsector) return;
		for (HWRenderHacks::Gap &gap : list)
			if (gap.sub == sub)
			{
				if (upper ? height < gap.planeZ : height > gap.planeZ) gap.seg = seg, gap.planeZ = height;
				return;
			}
		list.push_back({seg, sub, height});
	}

	void AddPatch(std::map<int, std::vector<Subsector *>> &patches, const Sector *sector,
	              const std::vector<Subsector *> &subs)
	{
		std::vector<Subsector *> &list = patches[sector->sectornum];
		for (Subsector *sub : subs)
			if (std::find(list.begin(), list.end(), sub) == list.end()) list.push_back(sub);
	}

	void Resolve(HWDrawInfo *di, std::vector<HWRenderHacks::Gap> &gaps, bool upper)
	{
		HWRenderHacks &hacks = di->Hacks;
		const size_t subsectors = di->Level->subsectors.Size();
		const double eye = di->Viewpoint.Pos.Z;
		auto &patches = upper ? hacks.ceilingPatches : hacks.floorPatches;
		for (size_t i = 0; i < gaps.size(); i++)
		{
			HWRenderHacks::Gap &gap = gaps[i];
			if (gap.seg == nullptr) continue;
			hacks.collected.clear();
			Flood::NewStamp(hacks, subsectors);
			if (upper ? eye < gap.planeZ : eye > gap.planeZ)
			{
				Flood flood(di, upper ? FloodKind::UpperGap : FloodKind::LowerGap, gap.planeZ);
				flood.Stamp(gap.sub);
				if (flood.Run(gap.sub))
				{
					AddPatch(patches, gap.seg->backsector, hacks.collected);
					// The gaps of every subsector the patch covers are closed with it.
					for (HWRenderHacks::Gap &other : gaps)
						if (hacks.collected.size() == 1
						        ? &other == &gap
						        : std::find(hacks.collected.begin(), hacks.collected.end(), other.sub) !=
						              hacks.collected.end())
							other.seg = nullptr;
					continue;
				}
			}
			else
			{
				// Seen from beyond the gap's plane: the front sector's plane is carried over the
				// subsectors behind the line.
				Sector *front = di->DrawnSector(gap.seg->frontsector, false);
				Subsector *start = gap.seg->PartnerSeg->subsector;
				if (start == nullptr) continue;
				const double z = front->GetPlaneTexZ(upper ? SECTOR_CEILING : SECTOR_FLOOR);
				Flood flood(di, upper ? FloodKind::UpperFromBack : FloodKind::LowerFromBack, z);
				flood.Stamp(start);
				if (flood.Run(start)) AddPatch(patches, gap.seg->frontsector, hacks.collected);
			}
		}
	}
} // namespace

void HWRenderHacks::Reset()
{
	upperMissing.clear();
	lowerMissing.clear();
	ceilingPatches.clear();
	floorPatches.clear();
	collected.clear();
}

void HW_AddUpperMissing(HWDrawInfo *di, Seg *seg, double height)
{
	AddMissing(di->Hacks.upperMissing, seg, height, true);
}

void HW_AddLowerMissing(HWDrawInfo *di, Seg *seg, double height)
{
	Sector *back = seg->backsector;
	// A see-through door's floor is already drawn level with its neighbours.
	if (back != nullptr && back->transparentDoor &&
	    back->transparentDoorHeight == back->GetPlaneTexZ(SECTOR_FLOOR))
		return;
	AddMissing(di->Hacks.lowerMissing, seg, height, false);
}

void HW_ResolveRenderHacks(HWDrawInfo *di, FRenderState &)
{
	if (di->Level == nullptr || di->Level->subsectors.Size() == 0) return;
	Resolve(di, di->Hacks.upperMissing, true);
	Resolve(di, di->Hacks.lowerMissing, false);
	for (int plane : {SECTOR_CEILING, SECTOR_FLOOR})
		for (auto &[number, subs] :
		     plane == SECTOR_CEILING ? di->Hacks.ceilingPatches : di->Hacks.floorPatches)
		{
			if (number < 0 || unsigned(number) >= di->Level->sectors.Size() || subs.empty()) continue;
			HWFlatPiece::QueuePatch(di, &di->Level->sectors[unsigned(number)], plane, &subs);
		}
	di->Hacks.upperMissing.clear();
	di->Hacks.lowerMissing.clear();
}
