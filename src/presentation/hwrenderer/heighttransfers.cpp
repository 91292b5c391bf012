// Height transfers: the view-dependent copies of sectors whose planes another sector gives, and
// the back-sector tests of the walk.
#include "presentation/hwrenderer/heighttransfers.h"

#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/portals.h"

namespace
{
	// Substitutes are allocated in separate arrays of this many sectors, so a pointer already
	// handed out stays valid when Blocks grows; one growing array of sectors would move them.
	constexpr size_t SubstituteBlock = 64;

	// The same plane facing the other way. All the signs flip together, so the height at any point
	// stays as it was: a ceiling at 128 has D 128, turned over it has D -128, which PlaneHeight
	// reads as a floor at 128.
	Secplane TurnedOver(const Secplane &p)
	{
		Secplane out;
		out.normal = -p.normal;
		out.D = -p.D;
		out.negiC = -p.negiC;
		return out;
	}

	// A substitute's planes are drawn by the level mesh as the sector's own: a texture or texture
	// height it changes is told to the mesh as a change the world makes would be.
	void SetSubstituteTexZ(Sector *copy, int pos, double z)
	{
		// The copy starts as the sector's own data, so this compares with the sector's value and
		// spares the mesh a notice when nothing changes. The new value is stored before the mesh
		// is told.
		if (copy->GetPlaneTexZ(pos) == z) return;
		copy->SetPlaneTexZ(pos, z);
		LevelMeshUpdates->NotifyPlaneTexZChanged(copy);
	}
	void SetSubstituteTexture(Sector *copy, int pos, FTexHandle texture)
	{
		if (copy->GetTexture(pos) == texture) return;
		copy->SetTexture(pos, texture);
		if (pos == SECTOR_FLOOR)
			LevelMeshUpdates->NotifyFloorTextureChanged(copy);
		else
			LevelMeshUpdates->NotifyCeilingTextureChanged(copy);
	}

	// The texture placement of a plane, without its texture.
	void CopyTransform(SectorPlanePart &to, const SectorPlanePart &from)
	{
		// Flags and light of the plane part are left alone here; Make hands those over separately
		// in takeLight.
		to.xoffs = from.xoffs;
		to.yoffs = from.yoffs;
		to.baseyoffs = from.baseyoffs;
		to.xscale = from.xscale;
		to.yscale = from.yscale;
		to.angle = from.angle;
		to.baseangle = from.baseangle;
	}

	bool IsSky(const Sector *sector, int plane)
	{
		return sector->GetTexture(plane).GetIndex() == TextureService->SkyFlat();
	}

	// A wall part with something to show: a texture that is not the null kind.
	bool PartIsTextured(const Side *side, int part)
	{
		// Index 0 stands for no texture and a negative one for an invalid texture, so neither is
		// looked up.
		const int index = side->GetTexture(part).GetIndex();
		if (index <= 0) return false;
		const FGameTexture *texture = TexMan.GetGameTexture(index);
		return texture != nullptr && texture->UseType != ETextureUse::Null;
	}

	// A plane's height at a vertex: the level value of a level plane, so that what the
	// software renderer closes, this walk closes too.
	double PlaneHeight(const Secplane &plane, bool ceiling, const Vertex *v)
	{
		// A level floor keeps its height negated in D (height 64 is D -64), a level ceiling keeps
		// it as it is. `ceiling` must therefore match the way the plane faces, or the height comes
		// out with the wrong sign.
		if (plane.isSlope()) return plane.ZatPoint(v);
		return ceiling ? plane.D : -plane.D;
	}
} // namespace

void HWSectorSubstitutes::ReleaseFakeSectors()
{
	// The next frame overwrites the same slots from the first block on, so no substitute's pointer
	// may be kept past this call.
	std::lock_guard<std::mutex> guard(Lock);
	Table.clear();
	Used = 0;
}

// Runs with Lock held. The slot may still hold a sector of an earlier frame, so the caller must
// assign the whole sector; the copy is already in Table by then, and only the lock keeps the other
// thread from seeing it unfinished.
Sector *HWSectorSubstitutes::NewFakeSector(Sector *sector)
{
	if (Used == Blocks.size() * SubstituteBlock)
		Blocks.push_back(std::make_unique<Sector[]>(SubstituteBlock));
	// Used counts through all blocks: with 130 in use, the next copy is slot 2 of block 2.
	Sector *copy = &Blocks[Used / SubstituteBlock][Used % SubstituteBlock];
	Used++;
	const size_t index = size_t(sector->sectornum);
	if (index >= Table.size()) Table.resize(index + 1, nullptr);
	Table[index] = copy;
	return copy;
}

// Table is keyed by sector number alone, so the first request of a frame settles the area and side
// for which a sector's copy is made; later requests get that same copy.
Sector *HWSectorSubstitutes::SubstituteSector(Sector *sector, int area, bool back)
{
	// A negative number cannot index Table, so such a sector stands for itself.
	if (sector == nullptr || sector->sectornum < 0) return sector;
	const Sector *h = sector->heightsec;
	// This must agree with the first test in Make, which takes a sector without a transfer for an
	// overlapping back sector and replaces its floor.
	const bool noTransfer = (sector->MoreFlags & SECMF_IGNOREHEIGHTSEC) || h == nullptr || h == sector;
	// Nothing to copy: no lock needed.
	if (noTransfer && !(back && (sector->MoreFlags & SECMF_OVERLAPPING))) return sector;
	// The lock covers both the look-up and the making, so two threads asking at once cannot make
	// two copies of a sector.
	std::lock_guard<std::mutex> guard(Lock);
	const size_t index = size_t(sector->sectornum);
	// The entry may be the sector itself, where Make gave its copy up.
	if (index < Table.size() && Table[index] != nullptr) return Table[index];
	return Make(sector, area, back);
}

// Needs Lock held and no entry for the sector yet. The transfer's planes are put in first; an eye
// below or above them then has the copy rearranged into the space on its side, while the normal
// area keeps the first result.
Sector *HWSectorSubstitutes::Make(Sector *sec, int area, bool back)
{
	Sector *h = sec->heightsec;
	if ((sec->MoreFlags & SECMF_IGNOREHEIGHTSEC) || h == nullptr || h == sec)
	{
		// A back sector whose floor lies above its ceiling: seen from behind, its floor is
		// its ceiling turned over.
		Sector *copy = NewFakeSector(sec);
		*copy = *sec;
		// With a floor at 100 and a ceiling at 60, the copy has both at 60: an opening of no
		// height instead of a negative one.
		copy->floorplane = TurnedOver(sec->ceilingplane);
		copy->SetPlaneTexZ(SECTOR_FLOOR, sec->GetPlaneTexZ(SECTOR_CEILING));
		copy->Portals[0] = copy->Portals[1] = 0;
		copy->planePortalGroups[0] = copy->planePortalGroups[1] = nullptr;
		return copy;
	}
	(void)back;
	const bool floorOnly = (h->MoreFlags & SECMF_FAKEFLOORONLY) != 0;
	const bool clip = (h->MoreFlags & SECMF_CLIPFAKEPLANES) != 0;
	const bool ownLight = (h->MoreFlags & SECMF_NOFAKELIGHT) != 0;
	// The area comes from the eye's own sector, whose transfer may differ from this one. A
	// transfer with only a floor has no space above its ceiling, so the normal arrangement serves.
	if (area == AreaAboveTransferCeiling && floorOnly) area = AreaNormal;

	Sector *copy = NewFakeSector(sec);
	*copy = *sec;
	auto takeLight = [&]
	{
		if (ownLight) return;
		copy->lightlevel = h->lightlevel;
		for (int p = 0; p < 2; p++)
		{
			copy->planes[p].Flags = h->planes[p].Flags;
			copy->planes[p].Light = h->planes[p].Light;
		}
	};
	// Colours are handed over even when the transfer sector keeps its light to itself.
	auto takeColours = [&]
	{
		for (int i = 0; i < 5; i++)
			copy->SpecialColors[i] = h->SpecialColors[i];
		copy->Colormap = h->Colormap;
	};
	// Without clipping the transfer's heights replace the sector's outright, but the textures
	// remain the sector's own.
	if (!clip)
	{
		SetSubstituteTexZ(copy, SECTOR_FLOOR, h->GetPlaneTexZ(SECTOR_FLOOR));
		copy->floorplane = h->floorplane;
		if (!floorOnly)
		{
			copy->ceilingplane = h->ceilingplane;
			SetSubstituteTexZ(copy, SECTOR_CEILING, h->GetPlaneTexZ(SECTOR_CEILING));
		}
	}
	else
	{
		// Plane, texture and height change together or not at all. The check is made against the
		// sector's own floor, not the one the copy may just have taken.
		auto takeCeiling = [&]
		{
			if (floorOnly) return;
			if (!h->ceilingplane.CopyIfValid(copy->ceilingplane, sec->floorplane)) return;
			SetSubstituteTexture(copy, SECTOR_CEILING, h->GetTexture(SECTOR_CEILING));
			SetSubstituteTexZ(copy, SECTOR_CEILING, h->GetPlaneTexZ(SECTOR_CEILING));
		};
		if (h->floorplane.CopyIfValid(copy->floorplane, sec->ceilingplane))
		{
			SetSubstituteTexture(copy, SECTOR_FLOOR, h->GetTexture(SECTOR_FLOOR));
			SetSubstituteTexZ(copy, SECTOR_FLOOR, h->GetPlaneTexZ(SECTOR_FLOOR));
			takeCeiling();
		}
		else if (floorOnly)
		{
			// The floor was refused, but an eye below still gets the transfer's colours and light
			// over the sector's own planes; returning here skips the rearrangement further down.
			if (area == AreaBelowTransferFloor)
			{
				takeColours();
				takeLight();
				return copy;
			}
			// The copy is given up: the sector stands for itself this frame.
			Table[size_t(sec->sectornum)] = sec;
			return sec;
		}
		else
			takeCeiling();
	}

	// The copy becomes the space under the transfer floor: with the sector's floor at -64 and the
	// transfer floor at 0, it reaches from -64 to 0. This overrides the planes set above.
	if (area == AreaBelowTransferFloor)
	{
		takeColours();
		SetSubstituteTexZ(copy, SECTOR_FLOOR, sec->GetPlaneTexZ(SECTOR_FLOOR));
		SetSubstituteTexZ(copy, SECTOR_CEILING, h->GetPlaneTexZ(SECTOR_FLOOR));
		copy->floorplane = sec->floorplane;
		copy->ceilingplane = TurnedOver(h->floorplane);
		// The ceiling is now the underside of the transfer floor, so the portal of the sector's
		// real ceiling must not show there.
		copy->Portals[SECTOR_CEILING] = 0;
		copy->planePortalGroups[SECTOR_CEILING] = nullptr;
		if (!ownLight) copy->lightlevel = h->lightlevel;
		// When clipping, the floor may have taken the transfer's texture above; this puts the
		// sector's own back.
		SetSubstituteTexture(copy, SECTOR_FLOOR,
		                     clip ? sec->GetTexture(SECTOR_FLOOR) : h->GetTexture(SECTOR_FLOOR));
		CopyTransform(copy->planes[SECTOR_FLOOR], h->planes[SECTOR_FLOOR]);
		// A sky ceiling in the transfer sector gives no texture for the underside, so the floor's
		// is used for both. It must already be settled, which is why the floor comes first.
		if (IsSky(h, SECTOR_CEILING))
		{
			SetSubstituteTexture(copy, SECTOR_CEILING, copy->GetTexture(SECTOR_FLOOR));
			CopyTransform(copy->planes[SECTOR_CEILING], copy->planes[SECTOR_FLOOR]);
		}
		else
		{
			SetSubstituteTexture(copy, SECTOR_CEILING,
			                     clip ? h->GetTexture(SECTOR_FLOOR) : h->GetTexture(SECTOR_CEILING));
			CopyTransform(copy->planes[SECTOR_CEILING], h->planes[SECTOR_CEILING]);
		}
		takeLight();
	}
	else if (area == AreaAboveTransferCeiling)
	{
		// The mirror case: with the transfer ceiling at 128 and the sector's at 256, the copy
		// reaches from 128 to 256.
		takeColours();
		SetSubstituteTexZ(copy, SECTOR_CEILING, sec->GetPlaneTexZ(SECTOR_CEILING));
		SetSubstituteTexZ(copy, SECTOR_FLOOR, h->GetPlaneTexZ(SECTOR_CEILING));
		copy->ceilingplane = sec->ceilingplane;
		copy->floorplane = TurnedOver(h->ceilingplane);
		copy->Portals[SECTOR_FLOOR] = 0;
		copy->planePortalGroups[SECTOR_FLOOR] = nullptr;
		if (!ownLight) copy->lightlevel = h->lightlevel;
		SetSubstituteTexture(copy, SECTOR_CEILING,
		                     clip ? sec->GetTexture(SECTOR_CEILING) : h->GetTexture(SECTOR_CEILING));
		SetSubstituteTexture(copy, SECTOR_FLOOR, h->GetTexture(SECTOR_CEILING));
		CopyTransform(copy->planes[SECTOR_FLOOR], h->planes[SECTOR_CEILING]);
		CopyTransform(copy->planes[SECTOR_CEILING], h->planes[SECTOR_CEILING]);
		// The floor has the transfer ceiling's texture and placement so far; the transfer's floor
		// texture replaces them unless it is the sky.
		if (!IsSky(h, SECTOR_FLOOR))
		{
			SetSubstituteTexture(copy, SECTOR_FLOOR, h->GetTexture(SECTOR_FLOOR));
			CopyTransform(copy->planes[SECTOR_FLOOR], h->planes[SECTOR_FLOOR]);
		}
		takeLight();
	}
	return copy;
}

int HW_ClassifyViewArea(const Sector *sector, double x, double y, double z)
{
	if (sector == nullptr) return AreaNormal;
	if (sector->heightsec == nullptr || (sector->MoreFlags & SECMF_IGNOREHEIGHTSEC))
	{
		// Outside any transfer in a level that has some, the eye may still stand under one's
		// floor (a tunnel below deep water): the walk decides at the first such sector it sees.
		const FLevelLocals *level = sector->Level;
		return level != nullptr && level->HasHeightSecs ? AreaForced : AreaNormal;
	}
	const Sector *h = sector->heightsec;
	// An eye exactly on the transfer floor counts as below it, one exactly on the transfer ceiling
	// as between: with planes at 0 and 128, z 0 is below, 128 is normal and 128.5 is above.
	if (z <= h->floorplane.ZatPoint(x, y)) return AreaBelowTransferFloor;
	if (z > h->ceilingplane.ZatPoint(x, y))
		return (h->MoreFlags & SECMF_FAKEFLOORONLY) ? AreaNormal : AreaAboveTransferCeiling;
	return AreaNormal;
}

// Each height test must hold at both ends of the seg; an opening at either end keeps the view
// open.
bool R_BackSectorCloses(const FLevelLocals *level, const Side *side, const Sector *front, const Sector *back,
                        const Vertex *v1, const Vertex *v2)
{
	// A plane portal shows something else there: it never closes the view.
	if (level != nullptr)
		for (const Sector *s : {front, back})
			for (int p = 0; p < 2; p++)
			{
				// A negative index turns into a huge unsigned one and fails the range test like
				// any other index out of range.
				const uint32_t index = uint32_t(s->Portals[p]);
				if (index < level->sectorPortals.Size() &&
				    !(level->sectorPortals[index].mFlags & PORTSF_SKYFLATONLY))
					return false;
			}
	const double fc1 = PlaneHeight(front->ceilingplane, true, v1),
	             fc2 = PlaneHeight(front->ceilingplane, true, v2);
	const double ff1 = PlaneHeight(front->floorplane, false, v1),
	             ff2 = PlaneHeight(front->floorplane, false, v2);
	const double bc1 = PlaneHeight(back->ceilingplane, true, v1),
	             bc2 = PlaneHeight(back->ceilingplane, true, v2);
	const double bf1 = PlaneHeight(back->floorplane, false, v1),
	             bf2 = PlaneHeight(back->floorplane, false, v2);
	const bool skyCeilings = IsSky(front, SECTOR_CEILING) && IsSky(back, SECTOR_CEILING);
	// The back sector lies wholly under the front floor, so only the upper wall part can cover the
	// view. Without a texture there, what lies behind must still be walked.
	if (bc1 <= ff1 && bc2 <= ff2)
	{
		if (!PartIsTextured(side, SIDE_TOP)) return false;
		// Between two sky ceilings the view is left open even where the heights meet.
		return !skyCeilings;
	}
	// The opposite case: the back floor reaches the front ceiling, and the lower part has to
	// cover.
	if (fc1 <= bf1 && fc2 <= bf2)
	{
		if (!PartIsTextured(side, SIDE_BOTTOM)) return false;
		return !skyCeilings;
	}
	if (bc1 <= bf1 && bc2 <= bf2)
	{
		// A shut door or lift: what shows of it must have a texture.
		if ((bc1 < fc1 || bc2 < fc2) && !PartIsTextured(side, SIDE_TOP)) return false;
		// Only a part that really shows needs a texture: a back floor level with or below the
		// front's exposes no lower part.
		if ((bf1 > ff1 || bf2 > ff2) && !PartIsTextured(side, SIDE_BOTTOM)) return false;
		if (skyCeilings) return false;
		if (IsSky(front, SECTOR_FLOOR) && IsSky(back, SECTOR_FLOOR)) return false;
		return true;
	}
	return false;
}

int R_CheckTransferFloorCover(const Vertex *p, const Vertex *q, const Sector *back, const Sector *front)
{
	const Sector *h = front->heightsec;
	if ((front->MoreFlags & SECMF_IGNOREHEIGHTSEC) || h == nullptr) return 3;
	if (back->heightsec != nullptr && !(back->MoreFlags & SECMF_IGNOREHEIGHTSEC)) return 3;
	// A transfer floor up to 0.01 short still covers, so rounding does not open a gap: 63.995
	// covers a back ceiling at 64.
	if (h->floorplane.ZatPoint(p) + 0.01 < back->ceilingplane.ZatPoint(p)) return 0;
	return h->floorplane.ZatPoint(q) + 0.01 < back->ceilingplane.ZatPoint(q) ? 0 : 1;
}
