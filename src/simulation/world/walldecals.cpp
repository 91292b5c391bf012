// Placing, spreading, limiting, removing and saving wall decals.
#include "simulation/world/walldecals.h"

#include <cmath>

#include "framework/console/cvars.h"
#include "simulation/world/decallibrary.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/world/levelpointers.h"
#include "framework/utility/random.h"
#include "simulation/records/mapgeometry.h"
#include "framework/textures/palette.h"
#include "framework/utility/services/textureservice.h"

// Turns a decal template and a map position into decal thinkers linked on the sides of lines. A
// new decal starts with an absolute height; AttachToWall picks the wall part and rebases the
// height, ApplyToDecal then sets the look and links the decal into its side's list, and spreading
// repeats those steps on joining walls. That order matters, because ApplyToDecal keeps the
// wall-part bits that attaching has set. Impact decals also share the level's ImpactDecalCount:
// EnforceDecalLimit raises it, and whatever removes a counted decal has to lower it. After a load,
// PostSerialize rebuilds the side lists from the saved neighbour links.
IMPLEMENT_CLASS(DBaseDecal, false, true)
IMPLEMENT_POINTERS_START(DBaseDecal)
IMPLEMENT_POINTER(WallNext)
IMPLEMENT_POINTER(WallPrev)
IMPLEMENT_POINTERS_END

IMPLEMENT_CLASS(DImpactDecal, false, false)

FNamedRNG pr_decal("Decal");

// Lowering the value trims the current level at once, since EnforceDecalLimit removes at most one
// decal for each new one and would not catch up with a smaller limit.
CUSTOM_CVAR(Int, cl_maxdecals, 1024, CVF_Archive | CVF_NoInitCall, "impact decals kept at most")
{
	if (self < 0)
		self = 0;
	else if (CurrentLevel != nullptr)
		P_TrimImpactDecals(CurrentLevel, self);
}

CVAR(Bool, cl_spreaddecals, true, CVF_Archive, "continue decals onto joining walls");

namespace
{
	// Before the settings exist (tools and tests without them) the defaults hold.
	int MaxDecals()
	{
		return cl_maxdecals != nullptr ? int(*cl_maxdecals) : 1024;
	}
	bool SpreadDecals()
	{
		return cl_spreaddecals == nullptr || *cl_spreaddecals;
	}

	// Legacy style 0 (none) until a template is applied, and Normal (legacy style 1).
	constexpr FBlendStyle StyleNone = {0, 0, 0, 0};
	constexpr FBlendStyle StyleNormal = {1, 2, 3, 2};
	constexpr uint8_t STYLEF_ColorIsFixed = 0x08;
	// Redefinitions can make group chains loop; a lower decal deeper than this is dropped.
	constexpr int MaxLowerDecals = 64;

	// Front and back are seen from the given side, not from the line: for the line's second side
	// the two sectors swap.
	Sector *FrontSectorOf(const Side *wall)
	{
		const Line *line = wall->linedef;
		return line->sidedef[0] == wall ? line->frontsector : line->backsector;
	}
	Sector *BackSectorOf(const Side *wall)
	{
		const Line *line = wall->linedef;
		return line->sidedef[0] == wall ? line->backsector : line->frontsector;
	}
	const Vertex *StartVertex(const Side *wall)
	{
		const Line *line = wall->linedef;
		return line->sidedef[0] == wall ? line->v1 : line->v2;
	}
	// Runs from StartVertex to the side's other end. For a line from (0,0) to (64,0) the second
	// side starts at (64,0) and its vector is (-64,0).
	DVector2 SideVector(const Side *wall)
	{
		const Line *line = wall->linedef;
		const DVector2 d = line->v2->p - line->v1->p;
		return line->sidedef[0] == wall ? d : -d;
	}
	Side *Neighbour(const FLevelLocals *level, uint32_t index)
	{
		if (index == NO_NEIGHBOUR || index >= level->sides.Size()) return nullptr;
		return const_cast<Side *>(&level->sides[index]);
	}
	Side *OtherSide(const Side *wall)
	{
		const Line *line = wall->linedef;
		return line->sidedef[0] == wall ? line->sidedef[1] : line->sidedef[0];
	}

	bool TextureTakesDecals(FTexHandle tex)
	{
		if (tex.GetIndex() < 0 || tex.GetIndex() >= TextureService->Count()) return false;
		FNativeTextureInfo info;
		return TextureService->GetInfo(tex.GetIndex(), &info) && !info.NoDecals;
	}

	// Widths are in map units, already scaled. DecalLeft and DecalRight are the distances from the
	// hit point to the decal's two edges. SpreadStack holds the sides already handled in the
	// current direction, which keeps closed wall loops from being walked forever.
	struct FDecalSpreadInfo
	{
		double DecalWidth = 0, DecalLeft = 0, DecalRight = 0, SpreadZ = 0;
		DBaseDecal *SpreadSource = nullptr;
		const FDecalTemplate *SpreadTemplate = nullptr;
		TDynArray<Side *> SpreadStack;
		bool Visited(const Side *s) const
		{
			for (const Side *v : SpreadStack)
				if (v == s) return true;
			return false;
		}
	};

	// A spread copy may run the limit, which can remove the source itself: spreading stops then.
	bool SourceGone(const FDecalSpreadInfo &info)
	{
		return info.SpreadSource->IsDestroyed();
	}

	// Work items of the spread: the walk continues along the same wall chain in a loop and
	// queues the chains that branch off the other sides of lines, so deep maps use no stack.
	struct FSpreadTask
	{
		bool toLeft;
		DVector2 p;
		Side *side;
		double x; // left: the overhang; right: the right edge
		double w; // right: the wall size
	};

	// x is the decal's left edge measured from the start of the current wall, so a negative x is
	// the part still to be placed on the wall before it. With DecalLeft 32 and a hit 10 units from
	// the start, x is -22. The copy on a 64 unit long left neighbour is anchored 10 units past
	// that wall's end, x becomes 42 and the walk stops.
	void SpreadToLeft(FLevelLocals *level, TDynArray<FSpreadTask> &work, FSpreadTask task, F3DFloor *ffloor,
	                  FDecalSpreadInfo &info)
	{
		DVector2 p = task.p;
		Side *s = task.side;
		double x = task.x;
		info.SpreadStack.Push(s);
		Side *next;
		while (x < 0 && (next = Neighbour(level, s->LeftNeighbour)) != nullptr)
		{
			if (info.Visited(next) || SourceGone(info)) break;
			const DVector2 q = p;
			s = next;
			p = StartVertex(s)->p;
			const DVector2 d = SideVector(s);
			const double len = d.Length();
			// A wall without length has no direction to place a copy along, and the divisions
			// below would be by zero; the chain ends here.
			if (len == 0) break;
			info.SpreadSource->SpreadCopy(info.SpreadTemplate, s, ffloor,
			                              q.X + (info.DecalLeft + x) * d.X / len,
			                              q.Y + (info.DecalLeft + x) * d.Y / len, info.SpreadZ);
			info.SpreadStack.Push(s);
			// The other side starts where s ends, so its task takes x as it was before the length
			// of s is added.
			Side *other = OtherSide(s);
			if (other != nullptr && Neighbour(level, other->LeftNeighbour) != nullptr && !info.Visited(other))
				work.Push({true, StartVertex(other)->p, other, x, 0});
			x += len;
		}
	}

	// r is the decal's right edge and w the wall's length, both measured from the start of the
	// current wall; the decal sticks out while w < r.
	void SpreadToRight(FLevelLocals *level, TDynArray<FSpreadTask> &work, FSpreadTask task, F3DFloor *ffloor,
	                   FDecalSpreadInfo &info)
	{
		Side *s = task.side;
		double r = task.x, w = task.w;
		info.SpreadStack.Push(s);
		Side *next;
		while (w < r && (next = Neighbour(level, s->RightNeighbour)) != nullptr)
		{
			if (info.Visited(next) || SourceGone(info)) break;
			s = next;
			// The other side ends where s starts, the corner the decal has just crossed, so its
			// task takes r and w from before they are updated for s.
			Side *other = OtherSide(s);
			if (other != nullptr && Neighbour(level, other->LeftNeighbour) != nullptr && !info.Visited(other))
				work.Push({false, {}, other, r, w});
			// d is the distance from the decal's anchor to the end of the previous wall. With
			// DecalLeft and DecalRight 32, a 40 unit wall and a hit at 30, r is 62 and d is 64 -
			// 62 + 40 - 32 = 10. The copy is anchored 10 units before the new wall's start, and r
			// becomes 32 - 10 = 22.
			const double d = info.DecalWidth - r + w - info.DecalLeft;
			const DVector2 p = StartVertex(s)->p;
			const DVector2 dv = SideVector(s);
			const double len = dv.Length();
			if (len == 0) break;
			r = info.DecalRight - d;
			w = len;
			info.SpreadSource->SpreadCopy(info.SpreadTemplate, s, ffloor, p.X - dv.X * d / len,
			                              p.Y - dv.Y * d / len, info.SpreadZ);
			info.SpreadStack.Push(s);
		}
	}

	void RunSpread(FLevelLocals *level, FSpreadTask first, F3DFloor *ffloor, FDecalSpreadInfo &info)
	{
		TDynArray<FSpreadTask> work;
		work.Push(first);
		while (work.Size() > 0 && !SourceGone(info))
		{
			FSpreadTask task = work.Last();
			work.Pop();
			if (task.toLeft)
				SpreadToLeft(level, work, task, ffloor, info);
			else
				SpreadToRight(level, work, task, ffloor, info);
		}
	}

	// Runs as the thinker's initialiser. WallZ is an absolute height here and stays so until
	// AttachToWall subtracts the anchor; the picture index of -1 makes SpreadOverWalls return
	// early if no template has been applied.
	void SetupDecal(DBaseDecal *decal, double z)
	{
		decal->WallZ = z;
		decal->PicNum = FTexHandle(-1);
		decal->RenderStyle = StyleNone;
	}
} // namespace

uint32_t PackDecalColor(uint32_t rgb)
{
	// Whatever the caller has in the top byte is dropped, as the index is put there: 0xff800000
	// with nearest index 0x2d gives 0x2d800000.
	rgb &= 0xffffff;
	const int index = GamePalette.Loaded ? FindNearestColor(GamePalette.BaseColors, int(rgb >> 16),
	                                                        int((rgb >> 8) & 255), int(rgb & 255), 1, 256)
	                                     : 1;
	return rgb | uint32_t(index) << 24;
}

// ---- DBaseDecal ----

void DBaseDecal::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("wallprev", WallPrev)("wallnext", WallNext)("leftdistance", LeftDistance)("z", WallZ);
	arc("scalex", ScaleX)("scaley", ScaleY)("alpha", Alpha)("alphacolor", AlphaColor);
	arc("translation", Translation)("picnum", PicNum)("renderflags", RenderFlags)("renderstyle", RenderStyle);
	SerializePointer(arc, "side", ELevelPointerKind::Side, Side);
	SerializePointer(arc, "sector", ELevelPointerKind::Sector, Sector);
	if (arc.isReading())
	{
		// A damaged save may name other kinds of object as neighbours.
		if (WallPrev != nullptr && !WallPrev->IsKindOf(RUNTIME_CLASS(DBaseDecal))) WallPrev = nullptr;
		if (WallNext != nullptr && !WallNext->IsKindOf(RUNTIME_CLASS(DBaseDecal))) WallNext = nullptr;
	}
}

void DBaseDecal::PostSerialize()
{
	Super::PostSerialize();
	// The side lists are not saved: they are rebuilt from the saved neighbours, keeping only links
	// both ends agree on and that stay on one side, so a damaged save cannot make a loop.
	if (WallNext != nullptr &&
	    (WallNext->IsDestroyed() || WallNext->WallPrev != this || WallNext->Side != Side))
		WallNext = nullptr;
	if (WallPrev != nullptr &&
	    (WallPrev->IsDestroyed() || WallPrev->WallNext != this || WallPrev->Side != Side))
		WallPrev = nullptr;
	// Only the first decal of a chain has to be entered in the side's list; the others are reached
	// through it.
	if (Side == nullptr || WallPrev != nullptr) return;
	if (Side->DecalListHead == nullptr)
	{
		Side->DecalListHead = this;
		return;
	}
	// A second chain on the same side (links were cut) goes after the first.
	DBaseDecal *last = Side->DecalListHead;
	while (last->WallNext != nullptr)
	{
		if (last == this) return; // already reached through the first chain
		last = last->WallNext;
	}
	if (last == this) return;
	last->WallNext = this;
	WallPrev = last;
}

// A decal that was never linked has no neighbours and is not the list head, so nothing changes for
// it. Clearing both links makes a second call do nothing.
void DBaseDecal::UnlinkFromSide()
{
	if (WallPrev != nullptr)
		WallPrev->WallNext = WallNext;
	else if (Side != nullptr && Side->DecalListHead == this)
		Side->DecalListHead = WallNext;
	if (WallNext != nullptr) WallNext->WallPrev = WallPrev;
	WallNext = WallPrev = nullptr;
}

// The decal must not be in the list already: WallNext is cleared first, so the walk would end at
// the decal itself and link it to itself.
void DBaseDecal::LinkToSide(::Side *wall)
{
	Side = wall;
	WallNext = nullptr;
	DBaseDecal *last = wall->DecalListHead;
	if (last == nullptr)
	{
		wall->DecalListHead = this;
		WallPrev = nullptr;
		return;
	}
	while (last->WallNext != nullptr)
		last = last->WallNext;
	last->WallNext = this;
	WallPrev = last;
}

// Side outlives the unlinking so that the mesh can still be told. It is null for a decal destroyed
// before ApplyToDecal linked it, and no notice is sent then. ImpactDecalCount is not touched here;
// the code that destroys a counted decal lowers it.
void DBaseDecal::OnDestroy()
{
	UnlinkFromSide();
	if (Side != nullptr) LevelMeshUpdates->NotifySideDecalsChanged(Side);
	Super::OnDestroy();
}

// WallZ must be absolute on entry, so a decal can be attached only once. On a one-sided wall with
// the ceiling texture height at 128, a hit at 72 is stored as -56; with ML_DONTPEGBOTTOM and a
// floor at 0 it stays 72. WallZ and the flags may have changed even when 0 is returned, and the
// callers here destroy the decal in that case.
int DBaseDecal::AttachToWall(::Side *wall, double x, double y, F3DFloor *ffloor)
{
	Side = nullptr;
	WallNext = WallPrev = nullptr;
	if (wall == nullptr || wall->linedef == nullptr) return 0;
	const Line *line = wall->linedef;
	::Sector *front = FrontSectorOf(wall);
	::Sector *back = BackSectorOf(wall);
	if (front == nullptr) return 0;
	FTexHandle tex;
	RenderFlags &= ~(DECAL_RelativeMask | DECAL_ClipMask);
	if (back == nullptr)
	{
		RenderFlags |= DECAL_RelativeMiddle;
		WallZ -= (line->flags & ML_DONTPEGBOTTOM) ? front->GetPlaneTexZ(SECTOR_FLOOR)
		                                          : front->GetPlaneTexZ(SECTOR_CEILING);
		tex = wall->GetTexture(SIDE_MID);
	}
	else if (WallZ <= back->floorplane.ZatPoint(x, y))
	{
		RenderFlags |= DECAL_RelativeLower | DECAL_ClipLower;
		WallZ -= (line->flags & ML_DONTPEGBOTTOM) ? front->GetPlaneTexZ(SECTOR_CEILING)
		                                          : back->GetPlaneTexZ(SECTOR_FLOOR);
		tex = wall->GetTexture(SIDE_BOTTOM);
	}
	else if (WallZ >= back->ceilingplane.ZatPoint(x, y))
	{
		RenderFlags |= DECAL_RelativeUpper | DECAL_ClipUpper;
		WallZ -= (line->flags & ML_DONTPEGTOP) ? front->GetPlaneTexZ(SECTOR_CEILING)
		                                       : back->GetPlaneTexZ(SECTOR_CEILING);
		tex = wall->GetTexture(SIDE_TOP);
	}
	else if (ffloor != nullptr && ffloor->model != nullptr)
	{
		// The hit is between the back sector's floor and ceiling, where only a 3D floor offers a
		// surface. Its flags can select the wall's own top or bottom texture; otherwise the middle
		// texture of the master line's first side decides.
		Sector = ffloor->model;
		RenderFlags |= DECAL_RelativeMiddle | DECAL_ClipMiddle;
		WallZ -= (line->flags & ML_DONTPEGBOTTOM) ? Sector->GetPlaneTexZ(SECTOR_FLOOR)
		                                          : Sector->GetPlaneTexZ(SECTOR_CEILING);
		if (ffloor->flags & 0x20000)
			tex = wall->GetTexture(SIDE_TOP);
		else if (ffloor->flags & 0x40000)
			tex = wall->GetTexture(SIDE_BOTTOM);
		else if (ffloor->master != nullptr && ffloor->master->sidedef[0] != nullptr)
			tex = ffloor->master->sidedef[0]->GetTexture(SIDE_MID);
	}
	else
	{
		// The position is in the open gap of a two-sided line, so there is nothing to stick to.
		return 0;
	}
	ComputeLeftDistance(wall, x, y);
	return TextureTakesDecals(tex) ? tex.GetIndex() : 0;
}

// LeftDistance is a fraction of the wall's length, not a distance. The larger component is the
// divisor, which avoids dividing by zero or a tiny number: from (0,0) along (64,32), x = 16 gives
// 0.25. Spread copies are anchored off their wall and get values outside 0 to 1, such as 74 / 64 =
// 1.16, so the result must not be clamped.
void DBaseDecal::ComputeLeftDistance(::Side *wall, double x, double y)
{
	const DVector2 start = StartVertex(wall)->p;
	const DVector2 d = SideVector(wall);
	if (std::fabs(d.X) > std::fabs(d.Y))
		LeftDistance = (x - start.X) / d.X;
	else if (d.Y != 0)
		LeftDistance = (y - start.Y) / d.Y;
	else
		LeftDistance = 0;
}

void DBaseDecal::GetWallPosition(const ::Side *wall, double &x, double &y) const
{
	const DVector2 start = StartVertex(wall)->p;
	const DVector2 d = SideVector(wall);
	x = start.X + LeftDistance * d.X;
	y = start.Y + LeftDistance * d.Y;
}

void DBaseDecal::SetShadeColor(uint32_t rgb)
{
	AlphaColor = PackDecalColor(rgb);
}

void DBaseDecal::SetShadeColor(int r, int g, int b)
{
	SetShadeColor(uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255));
}

// Needs PicNum and ScaleX, so the template has to be applied first. z is the original absolute
// height, because each copy rebases it against its own wall.
void DBaseDecal::SpreadOverWalls(const FDecalTemplate *tpl, ::Side *wall, double x, double y, double z,
                                 F3DFloor *ffloor)
{
	if (Level == nullptr || wall == nullptr) return;
	FNativeTextureInfo tex;
	if (PicNum.GetIndex() < 0 || PicNum.GetIndex() >= TextureService->Count() ||
	    !TextureService->GetInfo(PicNum.GetIndex(), &tex))
		return;
	const DVector2 start = StartVertex(wall)->p;
	const double dist = (DVector2(x, y) - start).Length();
	FDecalSpreadInfo info;
	const double texScale = tex.ScaleX != 0 ? tex.ScaleX : 1;
	// A 64 unit wide picture with a left offset of 32 and ScaleX 0.5 gives DecalLeft 16,
	// DecalWidth 32 and DecalRight 16.
	info.DecalLeft = double(float(tex.LeftOffset / texScale)) * ScaleX;
	info.DecalWidth = tex.DisplayWidth * ScaleX;
	info.DecalRight = info.DecalWidth - info.DecalLeft;
	info.SpreadZ = z;
	info.SpreadSource = this;
	info.SpreadTemplate = tpl;
	RunSpread(Level, {true, start, wall, dist - info.DecalLeft, 0}, ffloor, info);
	if (SourceGone(info)) return;
	// The walk to the right starts again from the same wall with no sides marked, so a wall
	// reached to the left can still be reached from the other direction.
	info.SpreadStack.Clear();
	RunSpread(Level, {false, {}, wall, dist + info.DecalRight, wall->linedef->delta.Length()}, ffloor, info);
}

DBaseDecal *DBaseDecal::SpreadCopy(const FDecalTemplate *tpl, ::Side *wall, F3DFloor *ffloor, double x,
                                   double y, double z)
{
	auto *copy = static_cast<DBaseDecal *>(
	    Level->NewThinker(RUNTIME_CLASS(DBaseDecal), STAT_DECAL,
	                      [&](DThinker *t) { SetupDecal(static_cast<DBaseDecal *>(t), z); }));
	if (copy->AttachToWall(wall, x, y, ffloor) == 0)
	{
		copy->Destroy();
		return nullptr;
	}
	// ApplyToDecal overwrites the colour and flags, so the source's values are copied after it.
	// All flags come from the source, which keeps random flips equal across the seam, except bits
	// 0x0f00: they name the wall part this copy found for itself.
	tpl->ApplyToDecal(copy, wall);
	copy->AlphaColor = AlphaColor;
	copy->RenderFlags = (RenderFlags & ~0x0f00u) | (copy->RenderFlags & 0x0f00u);
	return copy;
}

// ---- DImpactDecal ----

void DImpactDecal::OnExpired()
{
	if (Level != nullptr) Level->ImpactDecalCount--;
}

void DImpactDecal::EnforceDecalLimit()
{
	if (Level == nullptr) return;
	// The new decal is already counted, and reaching the limit is enough to remove one. With a
	// limit of 1024, the 1024th decal pushes out the oldest and the count falls back to 1023.
	if (++Level->ImpactDecalCount >= MaxDecals())
	{
		DThinker *oldest = Level->Thinkers.FirstThinker(STAT_AUTODECAL);
		if (oldest != nullptr)
		{
			oldest->Destroy();
			Level->ImpactDecalCount--;
		}
	}
}

DBaseDecal *DImpactDecal::SpreadCopy(const FDecalTemplate *tpl, ::Side *wall, F3DFloor *ffloor, double x,
                                     double y, double z)
{
	if (wall == nullptr || (wall->Flags & WALLF_NOAUTODECALS)) return nullptr;
	auto *copy = static_cast<DImpactDecal *>(
	    Level->NewThinker(RUNTIME_CLASS(DImpactDecal), STAT_AUTODECAL,
	                      [&](DThinker *t) { SetupDecal(static_cast<DBaseDecal *>(t), z); }));
	if (copy->AttachToWall(wall, x, y, ffloor) == 0)
	{
		copy->Destroy();
		return nullptr;
	}
	copy->EnforceDecalLimit();
	// Making room can have destroyed this very copy; applying the template would then link a dead
	// decal into the side's list.
	if (copy->IsDestroyed()) return nullptr;
	tpl->ApplyToDecal(copy, wall);
	copy->AlphaColor = AlphaColor;
	// ApplyToDecal has just set the template's translation and style, so the blood translation has
	// to be taken from the source again.
	if (tpl->ShadeColor == 0 && tpl->bOpaqueBlood)
	{
		copy->Translation = Translation;
		copy->RenderStyle = StyleNormal;
	}
	copy->RenderFlags = (RenderFlags & ~0x0f00u) | (copy->RenderFlags & 0x0f00u);
	return copy;
}

namespace
{
	DBaseDecal *CreateDecal(FLevelLocals *level, const FDecalTemplate *tpl, const DVector3 &pos, Side *wall,
	                        F3DFloor *ffloor, uint32_t color, uint32_t bloodTranslation, bool permanent,
	                        int depth)
	{
		if (level == nullptr || tpl == nullptr || wall == nullptr) return nullptr;
		if (!permanent && (MaxDecals() <= 0 || (wall->Flags & WALLF_NOAUTODECALS))) return nullptr;
		// The lower decal is made first and so comes earlier in the side's list. It gets the
		// caller's colour only if both templates have the same shade colour; otherwise 0 leaves it
		// its own. It stays in place even if the upper decal then fails to stick.
		if (tpl->LowerDecal != nullptr && depth < MaxLowerDecals)
		{
			const FDecalTemplate *lower = tpl->LowerDecal->GetDecal();
			if (lower != nullptr)
				CreateDecal(level, lower, pos, wall, ffloor, lower->ShadeColor == tpl->ShadeColor ? color : 0,
				            bloodTranslation, permanent, depth + 1);
		}
		// Permanent decals go on another thinker list, so neither the limit nor trimming, which
		// take from STAT_AUTODECAL, can remove them.
		PClassInfo *cls = permanent ? RUNTIME_CLASS(DBaseDecal) : RUNTIME_CLASS(DImpactDecal);
		auto *decal = static_cast<DBaseDecal *>(
		    level->NewThinker(cls, permanent ? STAT_DECAL : STAT_AUTODECAL,
		                      [&](DThinker *t) { SetupDecal(static_cast<DBaseDecal *>(t), pos.Z); }));
		if (decal->AttachToWall(wall, pos.X, pos.Y, ffloor) == 0)
		{
			decal->Destroy();
			return nullptr;
		}
		if (!permanent)
		{
			// With a limit of 1 the decal being made is the oldest: nothing is placed then.
			static_cast<DImpactDecal *>(decal)->EnforceDecalLimit();
			if (decal->IsDestroyed()) return nullptr;
		}
		tpl->ApplyToDecal(decal, wall);
		// 0 means no colour was given and leaves the template's, so a caller cannot ask for pure
		// black this way.
		if (color != 0) decal->SetShadeColor(color);
		if (bloodTranslation != 0 && tpl->ShadeColor == 0 && tpl->bOpaqueBlood)
		{
			decal->Translation = FTranslationHandle(bloodTranslation);
			decal->RenderStyle = StyleNormal;
		}
		if (SpreadDecals() && decal->PicNum.GetIndex() > 0)
			decal->SpreadOverWalls(tpl, wall, pos.X, pos.Y, pos.Z, ffloor);
		// The copies made while spreading run the limit too and may have pushed out this decal, in
		// which case the caller must not get it.
		return decal->IsDestroyed() ? nullptr : decal;
	}
} // namespace

DBaseDecal *DImpactDecal::Create(FLevelLocals *level, const FDecalTemplate *tpl, const DVector3 &pos,
                                 ::Side *wall, F3DFloor *ffloor, uint32_t color, uint32_t bloodTranslation,
                                 bool permanent)
{
	return CreateDecal(level, tpl, pos, wall, ffloor, color, bloodTranslation, permanent, 0);
}

DBaseDecal *DImpactDecal::CreateByName(FLevelLocals *level, const char *name, const DVector3 &pos,
                                       ::Side *wall, F3DFloor *ffloor, uint32_t color,
                                       uint32_t bloodTranslation)
{
	// A null result from GetDecal further down needs no check here, since CreateDecal returns null
	// for a null template.
	if (MaxDecals() <= 0 || name == nullptr) return nullptr;
	const FDecalTemplate *tpl = DecalLibrary.GetDecalByName(name);
	if (tpl == nullptr) return nullptr;
	tpl = tpl->GetDecal();
	return Create(level, tpl, pos, wall, ffloor, color, bloodTranslation, false);
}

void P_TrimImpactDecals(FLevelLocals *level, int limit)
{
	while (level->ImpactDecalCount > limit)
	{
		DThinker *oldest = level->Thinkers.FirstThinker(STAT_AUTODECAL);
		// With no decal left the count was too high. Resetting it ends the loop, which would
		// otherwise find nothing to destroy until the count had run down.
		if (oldest == nullptr)
		{
			level->ImpactDecalCount = 0;
			break;
		}
		oldest->Destroy();
		level->ImpactDecalCount--;
	}
}

// Only returns the number; storing it in ImpactDecalCount is up to the caller.
int P_CountImpactDecals(FLevelLocals *level)
{
	int count = 0;
	TThinkerIterator<DImpactDecal> it(level, STAT_AUTODECAL);
	while (it.Next() != nullptr)
		count++;
	return count;
}

// ---- the template ----

void FDecalTemplate::ApplyToDecal(DBaseDecal *decal, Side *wall) const
{
	// Other styles leave AlphaColor as it was. Callers with a colour of their own set it after
	// this call.
	if (RenderStyle.Flags & STYLEF_ColorIsFixed) decal->AlphaColor = ShadeColor;
	decal->Translation = FTranslationHandle(Translation);
	decal->ScaleX = ScaleX;
	decal->ScaleY = ScaleY;
	decal->PicNum = FTexHandle(PicNum);
	decal->Alpha = Alpha;
	decal->RenderStyle = RenderStyle;
	// In a template, bits 0x0300 ask for random flips, while in a placed decal the same bits say
	// what the height is relative to. The template's are therefore masked out and the decal's
	// kept.
	decal->RenderFlags = (decal->RenderFlags & 0x8f04u) | (RenderFlags & 0xfcffu);
	// Shifted down by 8, the two request bits line up with the flip bits 1 and 2, and each
	// requested one is toggled by a random bit. Flags 0x0300 with a random value ending in binary
	// 01 toggle only bit 1. No random number is drawn when neither flip is requested.
	if (RenderFlags & (DECAL_RandomFlipX | DECAL_RandomFlipY))
		decal->RenderFlags ^= ((RenderFlags >> 8) & 3u) & pr_decal.GenRand32();
	if (Animator != nullptr) Animator->CreateThinker(decal, wall);
	// Linking happens here, so this must run only once for a decal. The mesh is told afterwards,
	// when the list already contains it.
	decal->LinkToSide(wall);
	LevelMeshUpdates->NotifySideDecalsChanged(wall);
}
