// The render hacks' floods and patches. A flood walks from a gap's subsector across its segs:
// through lines of one sector on both sides and segs without a line it always goes on; through
// a real line it goes on, stops or fails by the neighbour's plane height against the gap's. It
// fails as a whole when a subsector is open to nothing or a plane in the way is sloped, so a
// patch is only laid where it closes the gap. The walk over the subsectors keeps its own stack:
// map data never sets the depth of a recursion.
#include "presentation/hwrenderer/missingtexturefills.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "framework/textures/texturemanager.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/ffloor.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/walls.h"
#include "presentation/renderview/sceneportals.h"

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

	void AddMissing(std::vector<HWRenderHacks::Gap> &list, std::vector<HWRenderHacks::MissingSeg> &segs,
	                Seg *seg, double height, bool upper)
	{
		Subsector *sub = seg->subsector;
		if (sub == nullptr || seg->backsector == nullptr || seg->PartnerSeg == nullptr) return;
		// A leaf beyond the line that is a render hack of its own has its plane laid by the hacked
		// leaf pass; a flood of the gap into it would lay a second one.
		const Subsector *beyond = seg->PartnerSeg->subsector;
		if (beyond != nullptr && (beyond->hackFlags & RENDERHACK_ISOLATED)) return;
		Sector *render = sub->render_sector != nullptr ? sub->render_sector : sub->sector;
		if (render != sub->sector || render != seg->frontsector) return;
		for (size_t i = 0; i < list.size(); i++)
		{
			HWRenderHacks::Gap &gap = list[i];
			if (gap.sub != sub) continue;
			if (upper ? height < gap.planeZ : height > gap.planeZ) gap.seg = seg, gap.planeZ = height;
			segs.push_back({seg, int(i)});
			return;
		}
		segs.push_back({seg, int(list.size())});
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

namespace
{
	// Whether a plane of two sectors looks the same: flat, height and light.
	bool SamePlane(const Sector *a, const Sector *b, int plane)
	{
		return a->GetTexture(plane).GetIndex() == b->GetTexture(plane).GetIndex() &&
		       a->GetPlaneTexZ(plane) == b->GetPlaneTexZ(plane) &&
		       (plane == SECTOR_FLOOR ? a->GetFloorLight() == b->GetFloorLight()
		                              : a->GetCeilingLight() == b->GetCeilingLight());
	}

	Sector *RenderSector(const Subsector *sub)
	{
		return sub->render_sector != nullptr ? sub->render_sector : sub->sector;
	}

	// A leaf whose floor (ceiling) the column renderer would have drawn with another sector's:
	// one of its lines leads to another sector of another look, or a seg leads nowhere.
	bool IsHackedPlane(const Subsector *sub, int plane)
	{
		if (sub->flags & SSECF_DEGENERATE) return false;
		if ((sub->hackFlags & (RENDERHACK_AREA | RENDERHACK_OPENEDGE)) ==
		    (RENDERHACK_AREA | RENDERHACK_OPENEDGE))
			return true;
		const Sector *own = RenderSector(sub);
		for (uint32_t i = 0; i < sub->numlines; i++)
		{
			const Seg &seg = sub->firstline[i];
			if (seg.PartnerSeg == nullptr) return true;
			if (seg.linedef == nullptr || seg.PartnerSeg->subsector == nullptr) continue;
			const Subsector *other = seg.PartnerSeg->subsector;
			const Sector *theirs = RenderSector(other);
			if (theirs != own && other->sector != sub->sector && !SamePlane(own, theirs, plane)) return true;
		}
		return false;
	}

	// Gathers the leaves round `start` that the hacked plane of `area` stands for: those of
	// another look than the area's plane. Fails when two hacked leaves of one sector disagree.
	bool CollectHackedLeaves(HWDrawInfo *di, Subsector *start, Sector *area, int plane, Subsector *eyeLeaf)
	{
		HWRenderHacks &hacks = di->Hacks;
		const double eye = di->Viewpoint.Pos.Z;
		std::vector<Subsector *> stack{start};
		hacks.stamps[size_t(start->Index())] = hacks.stamp;
		while (!stack.empty())
		{
			Subsector *sub = stack.back();
			stack.pop_back();
			if (!(sub->flags & SSECF_DEGENERATE))
			{
				// A whole leaf the walk did not reach is not seen: the hack ends there.
				const size_t index = size_t(sub->Index());
				if (index >= hacks.visits.size() || hacks.visits[index] != hacks.visitStamp) continue;
			}
			Sector *own = RenderSector(sub);
			if (!SamePlane(own, area, plane))
			{
				hacks.collected.push_back(sub);
				if (plane == SECTOR_FLOOR && sub == eyeLeaf && area->GetPlaneTexZ(SECTOR_FLOOR) > eye)
					hacks.viewInHack = true;
			}
			for (uint32_t i = 0; i < sub->numlines; i++)
			{
				Seg *seg = &sub->firstline[i];
				if (seg->PartnerSeg == nullptr || seg->PartnerSeg->subsector == nullptr) continue;
				Subsector *next = seg->PartnerSeg->subsector;
				const bool hacked = IsHackedPlane(next, plane);
				if (hacked && RenderSector(next) == own)
				{
					if (!SamePlane(area, own, plane)) return false;
				}
				else if (!hacked && hacks.stamps[size_t(next->Index())] != hacks.stamp)
				{
					hacks.stamps[size_t(next->Index())] = hacks.stamp;
					stack.push_back(next);
				}
				if (plane == SECTOR_FLOOR &&
				    (seg->linedef == nullptr || seg->frontsector == seg->backsector) &&
				    RenderSector(next) != own)
					hacks.gapSegs.push_back(seg);
			}
		}
		return true;
	}

	void ResolveHackedLeaves(HWDrawInfo *di, FRenderState &state)
	{
		HWRenderHacks &hacks = di->Hacks;
		FLevelLocals *level = di->Level;
		const DVector3 &pos = di->Viewpoint.Pos;
		Subsector *eyeLeaf = level->FindRenderSubsectorAt(int32_t(std::floor(pos.X * 65536.0)),
		                                                  int32_t(std::floor(pos.Y * 65536.0)));
		for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
		{
			Flood::NewStamp(hacks, level->subsectors.Size());
			auto &patches = plane == SECTOR_FLOOR ? hacks.floorPatches : hacks.ceilingPatches;
			for (Subsector *candidate : hacks.hackCandidates)
			{
				if (hacks.stamps[size_t(candidate->Index())] == hacks.stamp ||
				    !IsHackedPlane(candidate, plane))
					continue;
				hacks.collected.clear();
				hacks.gapSegs.clear();
				hacks.viewInHack = false;
				Sector *area = RenderSector(candidate);
				if (!CollectHackedLeaves(di, candidate, area, plane, eyeLeaf)) continue;
				AddPatch(patches, area, hacks.collected);
				if (!hacks.viewInHack) continue;
				// The eye stands under the hacked floor: the edges of the area are walls.
				HWWallTarget target{level, di, di->LightMode};
				for (Seg *seg : hacks.gapSegs)
				{
					Sector *front = di->DrawnSector(RenderSector(seg->subsector), false);
					if (seg->linedef == nullptr)
						HWWallPiece::BuildLowerFill(target, state, seg, front, area);
					else
						HWWallPiece::BuildFromSeg(
						    target, state, seg, front,
						    seg->backsector != nullptr ? di->DrawnSector(seg->backsector, true) : nullptr);
					di->WallsProcessed++;
				}
			}
		}
		hacks.hackCandidates.clear();
	}
} // namespace

namespace
{
	// Where the ray from the eye through `p` meets the plane at height `z`; false when it runs
	// along it.
	bool OnPlaneThrough(const DVector3 &eye, const DVector3 &p, double z, DVector3 &out)
	{
		if (p.Z == z)
		{
			out = p;
			return true;
		}
		if (p.Z == eye.Z) return false;
		const double t = (z - eye.Z) / (p.Z - eye.Z);
		out = eye + (p - eye) * t;
		out.Z = z;
		return true;
	}

	// A gap no flood closed: its face at the line, from the back sector's plane to the front's,
	// and the back plane reaching as far towards the eye as the face covers, both in the back
	// sector's flat, as the column renderer flooded it.
	void BuildGapPolygon(HWDrawInfo *di, Seg *seg, bool ceiling)
	{
		const int plane = ceiling ? SECTOR_CEILING : SECTOR_FLOOR;
		Sector *front = di->DrawnSector(seg->frontsector, false);
		Sector *back = di->DrawnSector(seg->backsector, true);
		const DVector3 &eye = di->Viewpoint.Pos;
		if (back->GetTexture(plane).GetIndex() == TextureService->SkyFlat()) return;
		const Line *line = seg->linedef;
		const Vertex *s = line->v1, *e = line->v2;
		if (seg->sidedef == line->sidedef[1]) std::swap(s, e);
		const Secplane &backPlane = ceiling ? back->ceilingplane : back->floorplane;
		const Secplane &frontPlane = ceiling ? front->ceilingplane : front->floorplane;
		if (ceiling ? backPlane.ZatPoint(s) < eye.Z : back->GetPlaneTexZ(SECTOR_FLOOR) > eye.Z) return;
		const double zb = backPlane.ZatPoint(seg->v1), zf = frontPlane.ZatPoint(seg->v1);
		const DVector3 face[4] = {
		    {s->p.X, s->p.Y, zb}, {s->p.X, s->p.Y, zf}, {e->p.X, e->p.Y, zb}, {e->p.X, e->p.Y, zf}};
		DVector3 area[4];
		for (int i = 0; i < 4; i++)
			if (!OnPlaneThrough(eye, face[i], zb, area[i])) return;
		std::vector<FlatVertex> &out =
		    (ceiling ? di->Hacks.ceilingGapPolys : di->Hacks.floorGapPolys)[back->sectornum];
		// Each quad of four corners in strip order as two triangles.
		const int order[6] = {0, 1, 2, 2, 1, 3};
		for (int k : order)
			out.push_back({float(face[k].X), float(face[k].Z), float(face[k].Y), -1.0f, 0, 0, 0, 0});
		for (int k : order)
			out.push_back({float(area[k].X), float(area[k].Z), float(area[k].Y), -1.0f, float(area[k].X / 64),
			               float(-area[k].Y / 64), 0, 0});
	}

	void HandleUnhandledGaps(HWDrawInfo *di, bool ceiling)
	{
		HWRenderHacks &hacks = di->Hacks;
		const std::vector<HWRenderHacks::MissingSeg> &segs =
		    ceiling ? hacks.upperMissingSegs : hacks.lowerMissingSegs;
		const std::vector<HWRenderHacks::Gap> &gaps = ceiling ? hacks.upperMissing : hacks.lowerMissing;
		const double eye = di->Viewpoint.Pos.Z;
		const int sky = TextureService->SkyFlat();
		const int plane = ceiling ? SECTOR_CEILING : SECTOR_FLOOR;
		std::unordered_set<const Line *> done;
		for (size_t i = segs.size(); i-- > 0;)
		{
			const HWRenderHacks::MissingSeg &missing = segs[i];
			if (missing.gap >= 0 &&
			    (size_t(missing.gap) >= gaps.size() || gaps[size_t(missing.gap)].seg == nullptr))
				continue;
			Seg *seg = missing.seg;
			if (seg->linedef == nullptr || seg->PartnerSeg == nullptr || seg->backsector == nullptr) continue;
			if (!done.insert(seg->linedef).second) continue;
			Sector *front = di->DrawnSector(seg->frontsector, false);
			if (ceiling ? eye > front->GetPlaneTexZ(SECTOR_CEILING) : eye < front->GetPlaneTexZ(SECTOR_FLOOR))
				continue;
			const Subsector *beyond = seg->PartnerSeg->subsector;
			if (beyond == nullptr || (beyond->flags & SSECF_DEGENERATE)) continue;
			const Sector *back = seg->backsector;
			if (back->transparentDoor || back->GetTexture(plane).GetIndex() == sky ||
			    PlanePortalInEffect(di->Level, back, plane, false) != nullptr)
				continue;
			BuildGapPolygon(di, seg, ceiling);
		}
	}
} // namespace

void HW_NoteReachedLeaf(HWDrawInfo *di, Subsector *sub)
{
	HWRenderHacks &hacks = di->Hacks;
	const size_t count = di->Level->subsectors.Size();
	if (hacks.visits.size() != count) hacks.visits.assign(count, 0);
	const size_t index = size_t(sub->Index());
	if (index < count) hacks.visits[index] = hacks.visitStamp;
	if (sub->hackFlags & RENDERHACK_AREA) hacks.hackCandidates.push_back(sub);
}

void HWRenderHacks::Reset()
{
	upperMissing.clear();
	lowerMissing.clear();
	upperMissingSegs.clear();
	lowerMissingSegs.clear();
	ceilingGapPolys.clear();
	floorGapPolys.clear();
	ceilingPatches.clear();
	floorPatches.clear();
	collected.clear();
	hackCandidates.clear();
	gapSegs.clear();
	viewInHack = false;
	// A new view: the walk's marks of the last one are stale at once.
	if (++visitStamp == 0)
	{
		std::fill(visits.begin(), visits.end(), 0u);
		visitStamp = 1;
	}
}

void HW_AddUpperMissing(HWDrawInfo *di, Seg *seg, double height)
{
	AddMissing(di->Hacks.upperMissing, di->Hacks.upperMissingSegs, seg, height, true);
}

void HW_AddLowerMissing(HWDrawInfo *di, Seg *seg, double height)
{
	Sector *back = seg->backsector;
	// A see-through door's floor is already drawn level with its neighbours.
	if (back != nullptr && back->transparentDoor &&
	    back->transparentDoorHeight == back->GetPlaneTexZ(SECTOR_FLOOR))
		return;
	// A back sector whose first 3D floor mends its missing textures itself, unless see-through,
	// fills the gap with that floor.
	if (back != nullptr && back->e != nullptr && back->e->ffloors.Size() > 0)
	{
		const uint32_t flags = back->e->ffloors[0]->flags;
		if ((flags & FF_FIX) && !(flags & FF_SEETHROUGH)) return;
	}
	AddMissing(di->Hacks.lowerMissing, di->Hacks.lowerMissingSegs, seg, height, false);
}

void HW_ResolveRenderHacks(HWDrawInfo *di, FRenderState &state)
{
	if (di->Level == nullptr || di->Level->subsectors.Size() == 0) return;
	Resolve(di, di->Hacks.upperMissing, true);
	Resolve(di, di->Hacks.lowerMissing, false);
	ResolveHackedLeaves(di, state);
	// A level that asks for missing textures to be left unfilled gets no gap polygons: they lay a
	// plane the map does not hold over what the gap shows.
	if (di->Level->notexturefill <= 0)
	{
		HandleUnhandledGaps(di, true);
		HandleUnhandledGaps(di, false);
	}
	for (int plane : {SECTOR_CEILING, SECTOR_FLOOR})
		for (auto &[number, subs] :
		     plane == SECTOR_CEILING ? di->Hacks.ceilingPatches : di->Hacks.floorPatches)
		{
			if (number < 0 || unsigned(number) >= di->Level->sectors.Size() || subs.empty()) continue;
			HWFlatPiece::QueuePatch(di, &di->Level->sectors[unsigned(number)], plane, &subs);
		}
	for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
		for (auto &[number, triangles] :
		     plane == SECTOR_CEILING ? di->Hacks.ceilingGapPolys : di->Hacks.floorGapPolys)
		{
			if (number < 0 || unsigned(number) >= di->Level->sectors.Size() || triangles.empty()) continue;
			HWFlatPiece::QueueGapPolygons(di, &di->Level->sectors[unsigned(number)], plane, &triangles);
		}
	di->Hacks.upperMissing.clear();
	di->Hacks.lowerMissing.clear();
	di->Hacks.upperMissingSegs.clear();
	di->Hacks.lowerMissingSegs.clear();
}
