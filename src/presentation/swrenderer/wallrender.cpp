// The wall of one seg fragment: the per-line preparation, the slice for sprite clipping, the
// plane marks, the narrowing of the open rows and the three wall parts.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "framework/console/cvars.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/utility/memarena.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/floorclip3d.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/decaldraw.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/screenplanes.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/walldraw.h"
#include "presentation/swrenderer/wallslices.h"

// Turns one wall line into screen work, one range of columns at a time. The first range of a line
// projects its plane edges, decides which planes need marking and picks its textures; later ranges
// reuse that. Each normal range then clips the edges to the pass's open rows, marks floor and
// ceiling columns, narrows the open rows, saves sprite clips and draws the parts, and that order
// matters because the open rows are shared state which each step reads or changes. Passes for 3D
// floors stop after marking planes and keeping rows. The far clip line follows the same scheme
// with a wall of no height.
CVAR(Bool, r_fogboundary, true, 0, "draw the fog between sectors of different fog colours");
EXTERN_CVAR(Bool, r_3dfloors);

namespace
{
	constexpr uint32_t LineMappedFlag = 0x100;
	constexpr int HorizonSpecial = 9;
	constexpr uint32_t LineClipMidTex = 0x80000, LineWrapMidTex = 0x100000;

	// Exact comparison on purpose of equality, not nearness: the two planes match when their four
	// coefficients are identical, so a scaled copy of the same geometric plane counts as different
	// and merely costs an extra mark.
	bool SamePlane(const Secplane &a, const Secplane &b)
	{
		return a.normal.X == b.normal.X && a.normal.Y == b.normal.Y && a.normal.Z == b.normal.Z && a.D == b.D;
	}
	// The y offset and the angle are compared as sums with their base values, so yoffs 8 with
	// baseyoffs 0 matches yoffs 0 with baseyoffs 8. The x offset has no base part here.
	bool SameTransform(const SectorPlanePart &a, const SectorPlanePart &b)
	{
		return a.xoffs == b.xoffs && a.yoffs + a.baseyoffs == b.yoffs + b.baseyoffs && a.xscale == b.xscale &&
		       a.yscale == b.yscale && a.angle + a.baseangle == b.angle + b.baseangle;
	}
	bool SameColormap(const SectorColormap &a, const SectorColormap &b)
	{
		return a.LightColor == b.LightColor && a.FadeColor == b.FadeColor &&
		       a.Desaturation == b.Desaturation && a.BlendFactor == b.BlendFactor &&
		       a.FogDensity == b.FogDensity;
	}
	bool HasLightList(const Sector *s)
	{
		return s->e != nullptr && s->e->lightlist.Size() > 0;
	}
	// +1 when the view lies above the plane's front, -1 behind it, 0 on it.
	double PlaneDistance(const Secplane &p, const DVector3 &v)
	{
		return p.normal.X * v.X + p.normal.Y * v.Y + p.normal.Z * v.Z + p.D;
	}
	// The dead zone of 1/65536 on either side absorbs rounding when the view lies in the plane.
	// The mark tests treat the resulting 0 like the back side and skip the plane.
	int ViewSide(const Secplane &p, const DVector3 &v)
	{
		const double d = PlaneDistance(p, v);
		return d > 1.0 / 65536 ? 1 : d < -1.0 / 65536 ? -1 : 0;
	}

	// Render threads can set bits in the same word at once, so a plain read-modify-write could
	// lose one. Relaxed order is enough because no other data is published through the bit.
	template <class T> void AtomicOr(T &word, T bits)
	{
		std::atomic_ref<T>(word).fetch_or(bits, std::memory_order_relaxed);
	}
} // namespace

// Multiplies the sector's light colour by the special colour channel by channel, then looks up the
// table for that colour, fade and desaturation. The white shortcuts give what the multiplication
// would, since 255 * c / 255 is c. The top byte is carried along but masked off before the lookup.
FLightColormap *LightColormapOf(const SectorColormap &colors, uint32_t special)
{
	const uint32_t light = colors.LightColor;
	uint32_t color;
	if ((light & 0xFFFFFF) == 0xFFFFFF)
		color = (light & 0xFF000000) | (special & 0xFFFFFF);
	else if ((special & 0xFFFFFF) == 0xFFFFFF)
		color = light;
	else
	{
		// Integer division rounds down: 0x80 by 0x80 is 16384 / 255 = 64, or 0x40. The result is
		// shifted back to its own place, so the three channels can be joined with OR.
		auto channel = [&](int shift)
		{ return ((((light >> shift) & 0xFF) * ((special >> shift) & 0xFF)) / 255) << shift; };
		color = (light & 0xFF000000) | channel(16) | channel(8) | channel(0);
	}
	const uint32_t fade = colors.FadeColor;
	// White light, black fade and no desaturation need no lookup, so plain sectors share the one
	// default table.
	if ((color & 0xFFFFFF) == 0xFFFFFF && (fade & 0xFFFFFF) == 0 && colors.Desaturation == 0)
		return &DefaultLightColormap;
	return FindLightColormap(color & 0xFFFFFF, fade & 0xFFFFFF, colors.Desaturation);
}

FLightColormap *SectorLightColormap(const Sector *sector, int specialColor)
{
	return LightColormapOf(sector->Colormap, sector->SpecialColors[specialColor]);
}

// Level-wide settings win over the sector's own fade. A null level is allowed and leaves just the
// fade colour to decide.
bool ColorsAreFoggy(const FLevelLocals *level, const SectorColormap &colors)
{
	if (level != nullptr && level->fadeto != 0) return true;
	if ((colors.FadeColor & 0xFFFFFF) != 0) return true;
	return level != nullptr && (level->flags & 0x8) != 0;
}

bool SectorIsFoggy(const Sector *sector)
{
	return ColorsAreFoggy(sector->Level, sector->Colormap);
}

bool SWRenderLine::HasMiddleTexturePart() const
{
	const Side *side = CurSeg->sidedef;
	return side != nullptr && side->GetTexture(SIDE_MID).GetIndex() > 0;
}

// Decides whether this line must end the floor plane at its edge. Leaving a mark out is right only
// when the floor runs on unchanged behind the line, so whatever changes the look of the floor has
// to be compared here; a property missed here would let the front floor's look spill past the
// line.
bool SWRenderLine::NeedsFloorMark() const
{
	if (FloorPlane == nullptr) return false;
	const DVector3 &view = Thread->Viewport->Viewpoint.Pos;
	const bool heightTransfer = Front->heightsec != nullptr && !(Front->MoreFlags & SECMF_IGNOREHEIGHTSEC);
	if (!heightTransfer)
	{
		int side = ViewSide(Front->floorplane, view);
		// The side is turned round for a plane whose normal points down, so that a positive value
		// means the view is over the floor whichever way the plane is stored.
		if (Front->floorplane.normal.Z < 0) side = -side;
		if (side <= 0) return false;
	}
	// A mirror or a portal seen from the front marks its plane up to the line, for the view
	// beyond it, even on a two-sided line.
	if (IsMirrorFront()) return true;
	// The null test must stay ahead of the comparisons below, which read Back freely.
	if (Back == nullptr || IsVisualPortalFront() || ClosedAtBack()) return true;
	const SectorPlanePart &f = Front->planes[SECTOR_FLOOR], &b = Back->planes[SECTOR_FLOOR];
	if (!SamePlane(Front->floorplane, Back->floorplane) || Front->lightlevel != Back->lightlevel ||
	    f.Texture.GetIndex() != b.Texture.GetIndex() || Front->GetFloorLight() != Back->GetFloorLight() ||
	    !SameTransform(f, b) || f.alpha != b.alpha || heightTransfer ||
	    (f.Flags & ~0x132u) != (b.Flags & ~0x132u) || !SameColormap(Front->Colormap, Back->Colormap) ||
	    HasLightList(Front) || HasLightList(Back))
		return true;
	// Even where the floor is the same on both sides, a middle texture that is clipped or wrapped
	// needs the mark: UpdateOpenRows narrows the open rows to the floor line only for a marked
	// floor, and the slice's clip rows are copied from them.
	if (HasMiddleTexturePart())
	{
		const FLevelLocals *level = Front->Level;
		return (level != nullptr && ((level->flags2 & LEVEL2_CLIPMIDTEXTURES) ||
		                             (level->ForcedMapFixFlags & MAPFIX_CLIPMIDTEX))) ||
		       (RenderLineFlags(CurSeg->linedef) & (LineClipMidTex | LineWrapMidTex)) ||
		       (CurSeg->sidedef->Flags & (WALLF_CLIP_MIDTEX | WALLF_WRAP_MIDTEX));
	}
	return false;
}

// The ceiling's counterpart of NeedsFloorMark, with sky as the exception: a sky ceiling is not
// culled by the view's side of its plane, and two sky ceilings that meet need no mark between
// them.
bool SWRenderLine::NeedsCeilingMark() const
{
	if (CeilingPlane == nullptr) return false;
	const DVector3 &view = Thread->Viewport->Viewpoint.Pos;
	const int sky = TextureService->SkyFlat();
	const bool frontSky = Front->GetTexture(SECTOR_CEILING).GetIndex() == sky;
	const bool heightTransfer = Front->heightsec != nullptr && !(Front->MoreFlags & SECMF_IGNOREHEIGHTSEC);
	if (!heightTransfer && !frontSky)
	{
		int side = ViewSide(Front->ceilingplane, view);
		if (Front->ceilingplane.normal.Z > 0) side = -side;
		if (side <= 0) return false;
	}
	if (IsMirrorFront()) return true;
	if (Back == nullptr || IsVisualPortalFront() || ClosedAtBack()) return true;
	if (frontSky && Back->GetTexture(SECTOR_CEILING).GetIndex() == sky) return false;
	const SectorPlanePart &f = Front->planes[SECTOR_CEILING], &b = Back->planes[SECTOR_CEILING];
	if (!SamePlane(Front->ceilingplane, Back->ceilingplane) || Front->lightlevel != Back->lightlevel ||
	    f.Texture.GetIndex() != b.Texture.GetIndex() || !SameTransform(f, b) || f.alpha != b.alpha ||
	    (!frontSky && heightTransfer) || Front->GetCeilingLight() != Back->GetCeilingLight() ||
	    f.Flags != b.Flags || !SameColormap(Front->Colormap, Back->Colormap) || HasLightList(Front) ||
	    HasLightList(Back))
		return true;
	if (HasMiddleTexturePart())
	{
		const FLevelLocals *level = Front->Level;
		return (level != nullptr && ((level->flags2 & LEVEL2_CLIPMIDTEXTURES) ||
		                             (level->ForcedMapFixFlags & MAPFIX_CLIPMIDTEX))) ||
		       (RenderLineFlags(CurSeg->linedef) & (LineClipMidTex | LineWrapMidTex)) ||
		       (CurSeg->sidedef->Flags & (WALLF_CLIP_MIDTEX | WALLF_WRAP_MIDTEX));
	}
	return false;
}

// Needs MarkPortal and the front and back heights to be settled first. A texture left null means
// that part is not drawn, and UpdateOpenRows also reads the null as leave the rows to the plane
// marks.
void SWRenderLine::PickTextures()
{
	TopTexture = MiddleTexture = BottomTexture = nullptr;
	const Side *side = CurSeg->sidedef;
	if (side == nullptr) return;
	auto lookup = [&](int part)
	{ return GetSoftwareTextureById(side->GetTexture(part).GetIndex(), true, false, false); };
	if (MarkPortal && IsMirrorFront()) return;
	if (Back == nullptr)
	{
		// A portal line shows its portal's view where its middle texture would be.
		if (CurSeg->linedef->special != HorizonSpecial && !MarkPortal) MiddleTexture = lookup(SIDE_MID);
		return;
	}
	const int sky = TextureService->SkyFlat();
	// Either end is enough, because with sloped planes the step may exist at one end alone: front
	// ceilings of 128 and 128 against back ones of 128 and 96 still show an upper wall.
	if (frontCeil1 > backCeil1 || frontCeil2 > backCeil2)
		if (!(Front->GetTexture(SECTOR_CEILING).GetIndex() == sky &&
		      Back->GetTexture(SECTOR_CEILING).GetIndex() == sky))
			TopTexture = lookup(SIDE_TOP);
	if (backFloor1 > frontFloor1 || backFloor2 > frontFloor2) BottomTexture = lookup(SIDE_BOTTOM);
	for (FSoftwareTexture **t : {&TopTexture, &BottomTexture})
		if (*t != nullptr && !(*t)->IsDrawable()) *t = nullptr;
}

// Runs once per line, before its first range, and fills the edge rows for the line's whole span.
// The edges are later clipped in place, range by range, so running it again for the same line
// would undo that clipping.
void SWRenderLine::PrepareWall()
{
	const SceneViewport &viewport = *Thread->Viewport;
	const int width = ViewWindowWidth, height = ViewWindowHeight;
	HasUpper = HasLower = false;
	if (Back != nullptr)
	{
		if (frontCeil1 > backCeil1 || frontCeil2 > backCeil2)
		{
			UpperEdge.ProjectPlane(viewport, width, height, Back->ceilingplane, Coords, CurSeg,
			                       Thread->Portals->Mirrored());
			HasUpper = true;
		}
		if (backFloor1 > frontFloor1 || backFloor2 > frontFloor2)
		{
			LowerEdge.ProjectPlane(viewport, width, height, Back->floorplane, Coords, CurSeg,
			                       Thread->Portals->Mirrored());
			HasLower = true;
		}
	}
	// Top and bottom edges on the same row give a wall of no height. With a centre of 100 in a
	// 200-row view, the ceiling can fill rows 0 to 99 and the floor rows 100 to 199.
	if (CurSeg->linedef->special == HorizonSpecial)
	{
		// The rounded centre row, where every far wall's edges meet: under a pitch the centre
		// lies between rows, and a truncated one would put the floor a row above the horizon.
		const int16_t centre = int16_t(std::clamp(viewport.ViewWindow.CenterY, 0, height));
		std::fill(TopEdge.Rows + Coords.x1, TopEdge.Rows + Coords.x2, centre);
		std::fill(BottomEdge.Rows + Coords.x1, BottomEdge.Rows + Coords.x2, centre);
		CeilingCull = FloorCull = EdgeVisible;
	}
	else
	{
		CeilingCull = TopEdge.ProjectPlane(viewport, width, height, Front->ceilingplane, Coords, CurSeg,
		                                   Thread->Portals->Mirrored());
		FloorCull = BottomEdge.ProjectPlane(viewport, width, height, Front->floorplane, Coords, CurSeg,
		                                    Thread->Portals->Mirrored());
	}
	if (!Thread->Scene->SkipAutomapMarking) AtomicOr(CurSeg->linedef->flags, LineMappedFlag);
	MarkFloor = NeedsFloorMark();
	MarkCeiling = NeedsCeilingMark();
	// Has to come before PickTextures, which leaves out the middle texture of a portal line.
	MarkPortal = NeedsPortalMark();
	PickTextures();
	// Two sky ceilings: the front ceiling is drawn no higher than the back one, so the sky
	// shows over the lower one; a mirror seen from the front shows its reflection up to its
	// own ceiling.
	const int sky = TextureService->SkyFlat();
	if (Back != nullptr && !IsMirrorFront() && Front->GetTexture(SECTOR_CEILING).GetIndex() == sky &&
	    Back->GetTexture(SECTOR_CEILING).GetIndex() == sky)
	{
		if (HasUpper)
			std::copy(UpperEdge.Rows + Coords.x1, UpperEdge.Rows + Coords.x2, TopEdge.Rows + Coords.x1);
		else if (HasLower && !SamePlane(Front->ceilingplane, Back->ceilingplane))
			TopEdge.ProjectPlane(viewport, width, height, Back->ceilingplane, Coords, CurSeg,
			                     Thread->Portals->Mirrored());
	}
}

// Rows are half-open, top included and bottom excluded. After this a column may have its top at or
// past its bottom, which means nothing is left in it; the later steps test for that instead of
// expecting ordered rows.
void SWRenderLine::ClipEdgesToOpenRows(int x1, int x2)
{
	const SceneBspPass &pass = *Thread->BspPass;
	for (int x = x1; x < x2; x++)
	{
		TopEdge.Rows[x] = std::max(TopEdge.Rows[x], pass.OpenTop[x]);
		BottomEdge.Rows[x] = std::min(BottomEdge.Rows[x], pass.OpenBottom[x]);
	}
}

// Fills the plane from the open top down to the wall's top edge. It must run before
// UpdateOpenRows, which moves the open top down to that edge and would leave the ceiling no rows.
void SWRenderLine::MarkCeilingColumns(int x1, int x2)
{
	ScreenPlane *plane = Thread->Planes->ClaimPlaneColumns(CeilingPlane, x1, x2);
	// The claimed plane replaces the field so that the line's next range carries on from it, and
	// the rows below must be written to it and not to the plane passed in.
	CeilingPlane = plane;
	const SceneBspPass &pass = *Thread->BspPass;
	const FakeFloorRecord *fake = Thread->FloorClip->CurrentFakeFloor;
	const int16_t *clipTop = Kind == FakeCeiling3D && fake != nullptr ? fake->TopRows : nullptr;
	for (int x = x1; x < x2; x++)
	{
		const int top = clipTop != nullptr ? clipTop[x] : pass.OpenTop[x];
		const int bottom = std::min(TopEdge.Rows[x], pass.OpenBottom[x]);
		// Empty columns are left as the claim gave them. With an open top of 40 and a wall top of
		// 30 clipped to 40, the test is 40 < 40 and nothing is written.
		if (top < bottom)
		{
			plane->top[x] = uint16_t(top);
			plane->bottom[x] = uint16_t(bottom);
		}
	}
}

// Mirror image of MarkCeilingColumns: from the wall's bottom edge down to the open bottom, or down
// to the fake floor's own bottom rows in a 3D floor pass.
void SWRenderLine::MarkFloorColumns(int x1, int x2)
{
	ScreenPlane *plane = Thread->Planes->ClaimPlaneColumns(FloorPlane, x1, x2);
	FloorPlane = plane;
	const SceneBspPass &pass = *Thread->BspPass;
	const FakeFloorRecord *fake = Thread->FloorClip->CurrentFakeFloor;
	const int16_t *clipBottom = Kind == FakeFloor3D && fake != nullptr ? fake->BottomRows : nullptr;
	for (int x = x1; x < x2; x++)
	{
		const int top = std::max(pass.OpenTop[x], BottomEdge.Rows[x]);
		const int bottom = clipBottom != nullptr ? clipBottom[x] : pass.OpenBottom[x];
		if (top < bottom)
		{
			plane->top[x] = uint16_t(top);
			plane->bottom[x] = uint16_t(bottom);
		}
	}
}

// Shrinks the opening that farther walls and planes may still use. Where neither a texture nor a
// mark applies, the rows stay as they were, so the surface behind continues the one in front.
void SWRenderLine::UpdateOpenRows(int x1, int x2)
{
	SceneBspPass &pass = *Thread->BspPass;
	// Only a middle texture closes the columns here. A closed two-sided line still clips its
	// upper and lower edges to the rows nearer walls left open, which is where its parts are
	// drawn; a portal line keeps its opening for the portal's view.
	if (MiddleTexture != nullptr)
	{
		// A top at the view height and a bottom of -1 leave no row that can satisfy top < bottom,
		// so the columns are closed to whatever comes later.
		std::fill(pass.OpenTop + x1, pass.OpenTop + x2, int16_t(ViewWindowHeight));
		std::fill(pass.OpenBottom + x1, pass.OpenBottom + x2, int16_t(-1));
		return;
	}
	if (TopTexture != nullptr)
		for (int x = x1; x < x2; x++)
		{
			// The upper wall's end is held between its own top and the open bottom. With a top
			// edge of 20, an upper edge of 60 and an open bottom of 50 it becomes 50, which also
			// closes the column.
			UpperEdge.Rows[x] = std::max(TopEdge.Rows[x], std::min(UpperEdge.Rows[x], pass.OpenBottom[x]));
			pass.OpenTop[x] = UpperEdge.Rows[x];
		}
	else if (MarkCeiling)
		std::copy(TopEdge.Rows + x1, TopEdge.Rows + x2, pass.OpenTop + x1);
	if (BottomTexture != nullptr)
		for (int x = x1; x < x2; x++)
		{
			// Uses the open top just moved by the upper wall, so the two parts cannot overlap:
			// with an open top of 50, a lower edge of 40 and a bottom edge of 90, the lower wall
			// starts at 50.
			LowerEdge.Rows[x] = std::min(BottomEdge.Rows[x], std::max(pass.OpenTop[x], LowerEdge.Rows[x]));
			pass.OpenBottom[x] = LowerEdge.Rows[x];
		}
	else if (MarkFloor)
		std::copy(BottomEdge.Rows + x1, BottomEdge.Rows + x2, pass.OpenBottom + x1);
}

// Keeps, for a 3D floor's back pass, the rows its later plane marks are cut to. Each side takes
// either the front edge as it is or the back sector's plane, projected anew and held inside the
// opening. The pass's own open rows are not touched.
void SWRenderLine::UpdateFakeFloorRows(int x1, int x2)
{
	FakeFloorRecord *fake = Thread->FloorClip->CurrentFakeFloor;
	if (Kind != FakeBack3D || fake == nullptr || fake->BottomRows == nullptr || fake->TopRows == nullptr)
		return;
	const SceneBspPass &pass = *Thread->BspPass;
	const SceneViewport &viewport = *Thread->Viewport;
	const bool mirrored = Thread->Portals->Mirrored();
	if (ClipBottomFront)
		std::copy(BottomEdge.Rows + x1, BottomEdge.Rows + x2, fake->BottomRows + x1);
	else
	{
		LowerEdge.ProjectPlane(viewport, ViewWindowWidth, ViewWindowHeight, Back->floorplane, Coords, CurSeg,
		                       mirrored);
		for (int x = x1; x < x2; x++)
			fake->BottomRows[x] = std::min(BottomEdge.Rows[x], std::max(pass.OpenTop[x], LowerEdge.Rows[x]));
	}
	if (ClipTopFront)
		std::copy(TopEdge.Rows + x1, TopEdge.Rows + x2, fake->TopRows + x1);
	else
	{
		UpperEdge.ProjectPlane(viewport, ViewWindowWidth, ViewWindowHeight, Back->ceilingplane, Coords,
		                       CurSeg, mirrored);
		for (int x = x1; x < x2; x++)
			fake->TopRows[x] = std::max(TopEdge.Rows[x], std::min(UpperEdge.Rows[x], pass.OpenBottom[x]));
	}
}

// Tells whether 3D floor sides have to be drawn on this slice. A floor in the back sector counts
// unless it is inverted without the all-sides flag; one in the front sector counts when it is
// inverted or all-sided. So a floor that is just inverted shows from inside its sector and not
// from outside.
uint32_t SWRenderLine::Sides3DFlags() const
{
	if (!*r_3dfloors) return 0;
	uint32_t flags = 0;
	auto any = [](const Sector *s, auto test)
	{
		if (s == nullptr || s->e == nullptr) return false;
		for (const F3DFloor *f : s->e->ffloors)
			if ((f->flags & FF_RENDERSIDES) && test(f->flags)) return true;
		return false;
	};
	constexpr uint32_t InvertSides = 0x8000;
	if (any(Back, [](uint32_t fl) { return !((fl & InvertSides) && !(fl & FF_ALLSIDES)); }))
		flags |= SliceBack3DSides;
	if (any(Front, [](uint32_t fl) { return (fl & FF_ALLSIDES) || (fl & InvertSides); }))
		flags |= SliceFront3DSides;
	return flags;
}

// Copies the open rows as they stand after this wall has narrowed them. Rows already set, such as
// the fully closed ones of a one-sided wall, are kept.
void SWRenderLine::FillSpriteClips(WallSlice *slice, int x1, int x2)
{
	const SceneBspPass &pass = *Thread->BspPass;
	FFrameArena &arena = Thread->FrameMemory;
	const bool masked = (slice->flags & SliceMaskedContent) != 0;
	if (slice->clip.TopRows == nullptr && (masked || (slice->silhouette & SilhouetteTop)))
		slice->clip.SetTopRows(arena, x1, x2, pass.OpenTop);
	if (slice->clip.BottomRows == nullptr && (masked || (slice->silhouette & SilhouetteBottom)))
		slice->clip.SetBottomRows(arena, x1, x2, pass.OpenBottom);
}

bool SWRenderLine::RenderRange(int x1, int x2)
{
	if (!Prepared)
	{
		Prepared = true;
		PrepareWall();
	}
	// A 3D floor's passes only mark its planes or keep its rows: no slice, no occlusion.
	if (Kind != Normal3D)
	{
		ClipEdgesToOpenRows(x1, x2);
		if (MarkCeiling) MarkCeilingColumns(x1, x2);
		if (MarkFloor) MarkFloorColumns(x1, x2);
		UpdateFakeFloorRows(x1, x2);
		return false;
	}
	SceneBspPass &pass = *Thread->BspPass;
	FFrameArena &arena = Thread->FrameMemory;
	// The slice lives in the frame arena and is not deleted here; pointers to it must not outlive
	// the frame's memory.
	auto *slice = new (arena.AllocBytes(sizeof(WallSlice))) WallSlice;
	Thread->DrawSegs->Add(slice);
	slice->seg = CurSeg;
	slice->x1 = int16_t(x1);
	slice->x2 = int16_t(x2);
	slice->coords = Coords;
	slice->portalNumber = Thread->Portals->CurrentPortalNumber;
	slice->subsectorDepth = pass.DepthOf(InSubsector->Index());

	const int16_t viewheight = int16_t(ViewWindowHeight);
	const DVector3 &view = Thread->Viewport->Viewpoint.Pos;
	if (MarkPortal)
		slice->silhouette = SilhouetteBoth;
	else if (Back == nullptr)
	{
		// A clip top at the view height and a clip bottom of -1 leave sprites behind a one-sided
		// wall no rows at all.
		slice->clip.FillTopRows(arena, x1, x2, viewheight);
		slice->clip.FillBottomRows(arena, x1, x2, -1);
		slice->silhouette = SilhouetteBoth;
	}
	else
	{
		// The floor hides what lies behind when it drops at either end or when the view is under
		// the back floor's plane. The ceiling test below works the same way with the heights
		// reversed.
		if (backFloor1 < frontFloor1 || backFloor2 < frontFloor2 ||
		    PlaneDistance(Back->floorplane, view) < -1.0 / 65536)
			slice->silhouette |= SilhouetteBottom;
		if (frontCeil1 < backCeil1 || frontCeil2 < backCeil2 ||
		    PlaneDistance(Back->ceilingplane, view) < -1.0 / 65536)
			slice->silhouette |= SilhouetteTop;
		// A back ceiling at or under the front floor at both ends means there is no gap to see
		// through, as with a shut door: a back ceiling of 0 on a front floor of 0 qualifies.
		if (DoorClosed || (backCeil1 <= frontFloor1 && backCeil2 <= frontFloor2))
		{
			slice->clip.FillBottomRows(arena, x1, x2, -1);
			slice->silhouette |= SilhouetteBottom;
		}
		if (DoorClosed || (backFloor1 >= frontCeil1 && backFloor2 >= frontCeil2))
		{
			slice->clip.FillTopRows(arena, x1, x2, viewheight);
			slice->silhouette |= SilhouetteTop;
		}
		const Side *side = CurSeg->sidedef;
		const bool topHidden = CeilingCull == EdgeBelow && side->GetTexture(SIDE_TOP).isValid();
		const bool bottomHidden = FloorCull == EdgeAbove && side->GetTexture(SIDE_BOTTOM).isValid();
		// Masked content is skipped when the wall is out of view behind a textured part, or when
		// either end is nearer than 1/128, too close for the slice to be drawn later.
		if (!topHidden && !bottomHidden && Coords.depth1 >= 1.0f / 128 && Coords.depth2 >= 1.0f / 128)
		{
			slice->flags |= Sides3DFlags();
			if (SeparatesFog()) slice->flags |= SliceFogBoundary;
			if (CurSeg->linedef->alpha > 0)
				if (FSoftwareTexture *mid =
				        GetSoftwareTextureById(side->GetTexture(SIDE_MID).GetIndex(), true, false, false);
				    mid != nullptr && mid->IsDrawable())
				{
					slice->flags |= SliceMaskedMiddle;
					slice->mapping = ForMaskedMiddle(*Thread->Viewport, Coords, CurSeg, Front, Back, mid);
					slice->silhouette |= SilhouetteBoth;
				}
			if (slice->flags & SliceMaskedContent)
			{
				// Saved before UpdateOpenRows runs, so these rows still hold the opening as it was
				// in front of this wall.
				slice->clip.SetBackupRows(arena, x1, x2, pass.OpenTop);
				Thread->DrawSegs->AddTranslucent(slice);
			}
		}
	}

	ClipEdgesToOpenRows(x1, x2);
	if (MarkCeiling) MarkCeilingColumns(x1, x2);
	if (MarkFloor) MarkFloorColumns(x1, x2);
	// Drawing waits for this call because it also trims the upper and lower edges that the parts
	// below are drawn to.
	UpdateOpenRows(x1, x2);
	FillSpriteClips(slice, x1, x2);

	if (Thread->Scene->ViewActive)
	{
		if (MiddleTexture != nullptr)
			DrawPart(SIDE_MID, MiddleTexture, x1, x2, TopEdge.Rows, BottomEdge.Rows);
		else
		{
			if (TopTexture != nullptr) DrawPart(SIDE_TOP, TopTexture, x1, x2, TopEdge.Rows, UpperEdge.Rows);
			if (BottomTexture != nullptr)
				DrawPart(SIDE_BOTTOM, BottomTexture, x1, x2, LowerEdge.Rows, BottomEdge.Rows);
		}
		swrenderer::DrawSideDecals(Thread, slice, CurSeg, Front, TopEdge.Rows, BottomEdge.Rows, false);
	}
	// A portal has both silhouettes set and no clip rows filled early, so FillSpriteClips has by
	// now given it the opening left after the upper and lower walls, and the portal's view is
	// limited to that.
	if (MarkPortal)
		Thread->Portals->AddLinePortal(CurSeg->linedef, x1, x2, slice->clip.TopRows, slice->clip.BottomRows);
	if (RangeHook != nullptr) RangeHook(Thread, CurSeg, x1, x2, Solid);
	return true;
}

// The boundary is drawn from the foggy side: a front fade of 0x808080 against a back fade of 0
// gives true, the same line seen from the clear sector gives false. Equal fades need none, nor do
// two sky ceilings.
bool SWRenderLine::SeparatesFog() const
{
	if (!*r_fogboundary || ViewerLight.FixedColormap != nullptr || Back == nullptr) return false;
	const uint32_t fade = Front->Colormap.FadeColor & 0xFFFFFF;
	const int sky = TextureService->SkyFlat();
	return fade != 0 && fade != (Back->Colormap.FadeColor & 0xFFFFFF) &&
	       !(Front->GetTexture(SECTOR_CEILING).GetIndex() == sky &&
	         Back->GetTexture(SECTOR_CEILING).GetIndex() == sky);
}

// Draws an opaque part, so the mask and additive arguments are false. A two-sided line's masked
// middle does not come through here; its mapping is stored in the slice instead.
void SWRenderLine::DrawPart(int part, FSoftwareTexture *texture, int x1, int x2, const int16_t *top,
                            const int16_t *bottom)
{
	WallTexMapping mapping;
	switch (part)
	{
	case SIDE_TOP:
		mapping = ForTop(*Thread->Viewport, Coords, CurSeg, Front, Back, texture);
		break;
	case SIDE_MID:
		mapping = ForMiddle(*Thread->Viewport, Coords, CurSeg, Front, texture);
		break;
	default:
		mapping = ForBottom(*Thread->Viewport, Coords, CurSeg, Front, Back, texture);
		break;
	}
	WallPartRenderer renderer(Thread);
	renderer.Render(Front, CurSeg, part, Coords, texture, x1, x2, top, bottom, mapping, false, false,
	                0x10000);
}

void FarClipLine::RenderSeg(Seg *seg, Subsector *subsector, ScreenPlane *floorPlane,
                            ScreenPlane *ceilingPlane)
{
	CurSeg = seg;
	InSubsector = subsector;
	Front = subsector->render_sector != nullptr ? subsector->render_sector : subsector->sector;
	FloorPlane = floorPlane;
	CeilingPlane = ceilingPlane;
	const FRenderViewpoint &vp = Thread->Viewport->Viewpoint;
	const DVector2 view(vp.Pos.X, vp.Pos.Y);
	const DVector2 p1 = seg->v1->p - view, p2 = seg->v2->p - view;
	// This reduces to p1.X * p2.Y - p1.Y * p2.X, the side of the seg the view is on. Ends at (-1,
	// 1) and (1, 1) give -2 and go on; swapped they give 2 and are dropped, as is 0, a seg seen
	// edge-on.
	if (p1.Y * (p1.X - p2.X) + p1.X * (p2.Y - p1.Y) >= 0) return;
	const ScenePortalState &portals = *Thread->Portals;
	if (Coords.Project(*Thread->Viewport, ViewWindowWidth, portals.Mirrored(), p1, p2, seg)) return;
	// Column ranges are half-open, so a seg that merely touches the window's edge has no column in
	// it.
	if (Coords.x1 >= portals.WindowX2 || Coords.x2 <= portals.WindowX1) return;
	if (seg->linedef == nullptr) return;
	if (portals.HidesSeg(seg, view)) return;
	// The projection is left to the first range that proves visible, so a seg hidden by nearer
	// walls costs none. Resetting the flag is needed because the object and its edge rows are
	// reused for the next seg.
	Prepared = false;
	Thread->SolidRanges->ClipRange(Coords.x1, Coords.x2, true, this);
}

// Closes the view at the far clip distance without drawing a wall: the ceiling fills the opening
// down to the floor line and the floor the rest. With open rows 0 to 200 and the line at 120, they
// get rows 0 to 119 and 120 to 199. The open rows themselves are left unchanged.
bool FarClipLine::RenderRange(int x1, int x2)
{
	const SceneViewport &viewport = *Thread->Viewport;
	if (!Prepared)
	{
		Prepared = true;
		BottomEdge.ProjectPlane(viewport, ViewWindowWidth, ViewWindowHeight, Front->floorplane, Coords,
		                        CurSeg, Thread->Portals->Mirrored());
		// The wall has no height: its top is its floor line.
		std::copy(BottomEdge.Rows + Coords.x1, BottomEdge.Rows + Coords.x2, TopEdge.Rows + Coords.x1);
	}
	const SceneBspPass &pass = *Thread->BspPass;
	for (int x = x1; x < x2; x++)
	{
		TopEdge.Rows[x] = std::max(TopEdge.Rows[x], pass.OpenTop[x]);
		BottomEdge.Rows[x] = std::min(BottomEdge.Rows[x], pass.OpenBottom[x]);
	}
	if (CeilingPlane != nullptr)
	{
		ScreenPlane *plane = Thread->Planes->ClaimPlaneColumns(CeilingPlane, x1, x2);
		CeilingPlane = plane;
		for (int x = x1; x < x2; x++)
		{
			const int top = pass.OpenTop[x], bottom = std::min(TopEdge.Rows[x], pass.OpenBottom[x]);
			if (top < bottom) plane->top[x] = uint16_t(top), plane->bottom[x] = uint16_t(bottom);
		}
	}
	if (FloorPlane != nullptr)
	{
		ScreenPlane *plane = Thread->Planes->ClaimPlaneColumns(FloorPlane, x1, x2);
		FloorPlane = plane;
		for (int x = x1; x < x2; x++)
		{
			const int top = std::max(pass.OpenTop[x], BottomEdge.Rows[x]), bottom = pass.OpenBottom[x];
			if (top < bottom) plane->top[x] = uint16_t(top), plane->bottom[x] = uint16_t(bottom);
		}
	}
	return true;
}
