/*
 * Draws what a wall slice with a back sector still has to show after the solid walls: fog
 * boundaries, the masked middle texture and the sides of 3D floors. DrawMaskedSlices runs one
 * MaskedSliceRenderer over the thread's translucent slices, and Render stores the seg, sectors and
 * slab in fields that the draw steps read. Each step refills TopRows and BottomRows from the
 * slice's clip rows, narrows them by projected heights and passes them to the wall renderer or the
 * fog drawer. Render therefore has to run first, and no step may count on rows left by an earlier
 * one.
 */
#include "presentation/swrenderer/maskedwall.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/statusbar/viewwindow.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/decaldraw.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/walldraw.h"
#include "presentation/swrenderer/wallslices.h"

using namespace swrenderer;

namespace
{
	constexpr uint32_t LineLowerUnpegged = 16, LineAdditive = 0x400;
	constexpr uint32_t LineClipMidTex = 0x80000, LineWrapMidTex = 0x100000;

	// The repeat can be asked for by the line or by this one side; either is enough.
	bool Wrapped(const Seg *seg)
	{
		return (RenderLineFlags(seg->linedef) & LineWrapMidTex) || (seg->sidedef->Flags & WALLF_WRAP_MIDTEX);
	}
	// Line, side, level flag and forced map fix are alternatives. The level is reached through the
	// front sector, so a seg without one is judged by its line and side alone.
	bool ClippedToSector(const Seg *seg)
	{
		const FLevelLocals *level = seg->frontsector != nullptr ? seg->frontsector->Level : nullptr;
		return (RenderLineFlags(seg->linedef) & LineClipMidTex) ||
		       (seg->sidedef->Flags & WALLF_CLIP_MIDTEX) ||
		       (level != nullptr &&
		        ((level->flags2 & LEVEL2_CLIPMIDTEXTURES) || (level->ForcedMapFixFlags & MAPFIX_CLIPMIDTEX)));
	}
} // namespace

void MaskedSliceRenderer::Render(WallSlice *slice, int x1, int x2, const SlabClip &slab)
{
	// The fields are set before the early return and before any draw step, because the steps take
	// the seg, sectors and slab from here and not from their arguments.
	CurSeg = slice->seg;
	Front = CurSeg->frontsector;
	Back = CurSeg->backsector;
	Slab = slab;
	if (x1 >= x2 || Back == nullptr) return;
	// Needs a front sector and writes into LightScratch, so LightSector may point into this object
	// and holds good until the next Render call.
	LightSector = Thread->BspPass->SubstituteControlSector(Front, &LightScratch, nullptr, nullptr);
	// Fog comes before the middle texture, so the fog shades what lies behind the line and the
	// texture is then drawn over it with its own light.
	if (slice->flags & SliceFogBoundary) DrawFogBoundary(slice, x1, x2);
	if (slice->flags & SliceMaskedMiddle) DrawMaskedMiddle(slice, x1, x2);
	if (slice->flags & (SliceBack3DSides | SliceFront3DSides)) Draw3DFloorSides(slice, x1, x2);
	// The columns are marked even when a step above returned without drawing; DrawMaskedSlices
	// looks at this mark to decide which slices get their top rows back.
	if (slice->flags & SliceMaskedContent)
		slice->clip.MarkDrawn(Thread->FrameMemory, x1, x2, int16_t(ViewWindowHeight));
}

// The texture's height is its display height over the side's vertical scale, and it hangs from the
// lower ceiling or, when unpegged, stands on the higher floor. With display height 128, scale 2,
// floors at 0 and 16, no offset and the eye at 41: h is 64, base is 16 + 64 = 80, top is 39 and
// bottom is -25.
void MaskedSliceRenderer::TextureExtent(const WallSlice *slice, FSoftwareTexture *texture, double &top,
                                        double &bottom) const
{
	const Seg *seg = slice->seg;
	const Side *side = seg->sidedef;
	const FGameTexture *game = texture->GetGameTexture();
	const double ys = std::fabs(side->textures[SIDE_MID].yScale);
	const double h = game->DisplayHeight / (ys != 0 ? ys : 1);
	const Sector *front = seg->frontsector, *back = seg->backsector;
	double base;
	if (RenderLineFlags(seg->linedef) & LineLowerUnpegged)
		base = std::max(front->GetPlaneTexZ(SECTOR_FLOOR), back->GetPlaneTexZ(SECTOR_FLOOR)) + h;
	else
		base = std::min(front->GetPlaneTexZ(SECTOR_CEILING), back->GetPlaneTexZ(SECTOR_CEILING));
	double off = side->textures[SIDE_MID].yOffset;
	const FLevelLocals *level = front->Level;
	if ((game->Flags & GTexf_WorldPanning) ||
	    (level != nullptr && (level->flags3 & LEVEL3_FORCEWORLDPANNING)))
	{
		const double scale = std::fabs(side->textures[SIDE_MID].yScale * game->ScaleY);
		if (scale != 0) off /= scale;
	}
	top = base - Thread->Viewport->Viewpoint.Pos.Z + off;
	bottom = top - h;
}

// Gives world heights, not heights relative to the eye, so the caller subtracts the eye height.
// Over a sloped plane the more open end of the seg counts, which keeps the range from cutting into
// the slope; the slab then narrows it.
void MaskedSliceRenderer::SectorExtent(const WallSlice *slice, double &top, double &bottom) const
{
	const Seg *seg = slice->seg;
	top = std::max(Front->ceilingplane.ZatPoint(seg->v1), Front->ceilingplane.ZatPoint(seg->v2));
	bottom = std::min(Front->floorplane.ZatPoint(seg->v1), Front->floorplane.ZatPoint(seg->v2));
	if (Slab.clipTop) top = std::min(top, Slab.topZ);
	if (Slab.clipBottom) bottom = std::max(bottom, Slab.bottomZ);
}

// Narrows the rows already in TopRows and BottomRows, so these must be filled for [x1, x2)
// beforehand. The planes are projected along the seg, so a sloped floor or ceiling cuts each
// column at its own row.
void MaskedSliceRenderer::ClipToSector(const WallSlice *slice, int x1, int x2)
{
	const SceneViewport &viewport = *Thread->Viewport;
	auto edge = std::make_unique<WallEdgeRows>();
	edge->ProjectPlane(viewport, ViewWindowWidth, ViewWindowHeight, Front->ceilingplane, slice->coords,
	                   slice->seg, Thread->Portals->Mirrored());
	for (int x = x1; x < x2; x++)
		TopRows[x] = std::max(TopRows[x], edge->Rows[x]);
	edge->ProjectPlane(viewport, ViewWindowWidth, ViewWindowHeight, Front->floorplane, slice->coords,
	                   slice->seg, Thread->Portals->Mirrored());
	for (int x = x1; x < x2; x++)
		BottomRows[x] = std::min(BottomRows[x], edge->Rows[x]);
}

void MaskedSliceRenderer::DrawMaskedMiddle(WallSlice *slice, int x1, int x2)
{
	const FLevelLocals *level = Front->Level;
	const bool compat = level != nullptr && (level->compatflags & COMPATF_MASKEDMIDTEX);
	FSoftwareTexture *texture =
	    GetSoftwareTextureById(CurSeg->sidedef->GetTexture(SIDE_MID).GetIndex(), true, compat, false);
	if (texture == nullptr || !texture->IsDrawable()) return;
	const SceneViewport &viewport = *Thread->Viewport;
	const double vz = viewport.Viewpoint.Pos.Z;
	const int16_t *sliceTop = slice->clip.TopRows, *sliceBottom = slice->clip.BottomRows;
	// Without clip rows there is no record of what the slice left open, so nothing can be drawn
	// within it.
	if (sliceTop == nullptr || sliceBottom == nullptr) return;
	// The narrowing below works on copies, since the slice's own rows are still needed by the
	// other steps and by later slabs.
	std::copy(sliceTop + x1, sliceTop + x2, TopRows + x1);
	std::copy(sliceBottom + x1, sliceBottom + x2, BottomRows + x1);
	auto edge = std::make_unique<WallEdgeRows>();
	if (!Wrapped(CurSeg))
	{
		double top, bottom;
		TextureExtent(slice, texture, top, bottom);
		const double d1 = slice->coords.depth1, d2 = slice->coords.depth2;
		// A row slope times a depth is the distance below the eye at which the screen edge lies
		// there. With slope 0.6 and depth 100 that is 60, so a top of -70 is below the screen.
		// Both ends have to fail: with one end in view, part of the texture may still show.
		if (viewport.BottomRowSlope * d1 < -top && viewport.BottomRowSlope * d2 < -top) return;
		if (-bottom < viewport.TopRowSlope * d1 && -bottom < viewport.TopRowSlope * d2) return;
		// Slab heights are world heights while top and bottom are relative to the eye, hence the
		// subtraction of vz in each comparison.
		if (Slab.clipBottom && top < Slab.bottomZ - vz) return;
		if (Slab.clipTop && Slab.topZ - vz < bottom) return;
		if (Slab.clipBottom || Slab.clipTop)
		{
			double st, sb;
			SectorExtent(slice, st, sb);
			// Without this a texture reaching past its sector or the slab would be drawn in this
			// slab and again in the next one.
			top = std::min(top, st - vz);
			bottom = std::max(bottom, sb - vz);
			if (Slab.clipTop) top = std::min(top, Slab.topZ - vz);
			if (Slab.clipBottom) bottom = std::max(bottom, Slab.bottomZ - vz);
		}
		// One edge buffer serves both heights, so the top has to be merged into TopRows before the
		// second projection overwrites it.
		edge->ProjectHeight(viewport, ViewWindowHeight, top, slice->coords);
		for (int x = x1; x < x2; x++)
			TopRows[x] = std::max(TopRows[x], edge->Rows[x]);
		edge->ProjectHeight(viewport, ViewWindowHeight, bottom, slice->coords);
		for (int x = x1; x < x2; x++)
			BottomRows[x] = std::min(BottomRows[x], edge->Rows[x]);
		if (SkyBoxDepth != 0 && ClippedToSector(CurSeg)) ClipToSector(slice, x1, x2);
	}
	else
	{
		// A wrapped texture has no top or bottom of its own: it fills the open rows, and the slab
		// is the one further limit.
		if (Slab.clipTop)
		{
			edge->ProjectHeight(viewport, ViewWindowHeight, Slab.topZ - vz, slice->coords);
			for (int x = x1; x < x2; x++)
				TopRows[x] = std::max(sliceTop[x], edge->Rows[x]);
		}
		if (Slab.clipBottom)
		{
			edge->ProjectHeight(viewport, ViewWindowHeight, Slab.bottomZ - vz, slice->coords);
			for (int x = x1; x < x2; x++)
				BottomRows[x] = std::min(sliceBottom[x], edge->Rows[x]);
		}
	}
	// Opacity above 1 is cut to 1, then turned into 16.16 form: 1.0 gives 65536 and 0.5 gives
	// 32768.
	const double alpha = std::min(CurSeg->linedef->alpha, 1.0);
	WallPartRenderer renderer(Thread);
	renderer.Render(LightSector, CurSeg, SIDE_MID, slice->coords, texture, x1, x2, TopRows, BottomRows,
	                slice->mapping, true, (RenderLineFlags(CurSeg->linedef) & LineAdditive) != 0,
	                int32_t(alpha * 65536));
}

// Draws no texture: pixels already on the screen are looked up again through a light table, column
// by column, which darkens or fogs what is seen through the opening.
void MaskedSliceRenderer::DrawFogBoundary(WallSlice *slice, int x1, int x2)
{
	const int16_t *sliceTop = slice->clip.TopRows, *sliceBottom = slice->clip.BottomRows;
	if (sliceTop == nullptr || sliceBottom == nullptr) return;
	const SceneViewport &viewport = *Thread->Viewport;
	const double vz = viewport.Viewpoint.Pos.Z;
	std::copy(sliceTop + x1, sliceTop + x2, TopRows + x1);
	std::copy(sliceBottom + x1, sliceBottom + x2, BottomRows + x1);
	auto edge = std::make_unique<WallEdgeRows>();
	if (Slab.clipTop)
	{
		edge->ProjectHeight(viewport, ViewWindowHeight, Slab.topZ - vz, slice->coords);
		for (int x = x1; x < x2; x++)
			TopRows[x] = std::max(TopRows[x], edge->Rows[x]);
	}
	if (Slab.clipBottom)
	{
		edge->ProjectHeight(viewport, ViewWindowHeight, Slab.bottomZ - vz, slice->coords);
		for (int x = x1; x < x2; x++)
			BottomRows[x] = std::min(BottomRows[x], edge->Rows[x]);
	}
	WallLightRamp light;
	light.SetColormap(LightSector, CurSeg, SIDE_MID);
	light.SetLightLeft(Thread, slice->coords);
	// The view's extra light brightens by 16 light levels a unit, but not in fog, where the level
	// is used as it stands.
	const int level = light.lightLevel + (light.foggy ? 0 : viewport.Viewpoint.ExtraLightLevel * 16);
	SpanParams span;
	span.colormap = light.colormap;
	span.shade = Thread->Light->LightLevelToShade(level, light.foggy);
	span.viewport = Thread->Viewport.get();
	SWPixelFormatDrawers &drawers = Thread->ActiveDrawers();
	for (int x = x1; x < x2; x++)
	{
		// Measured from the ramp's own first column and not from x1, so a slice drawn in parts
		// gets the same light as one drawn whole.
		span.light = light.left + float(x - light.x1) * light.step;
		// 0x180000 is 24.0 in 16.16 form. Testing the float first keeps a very large light value
		// from overflowing the integer.
		const int32_t distance = span.light < 24.0f ? int32_t(span.light * 65536.0f) : 0x180000;
		// Columns on the brightest row are left as they are.
		if (std::clamp((span.shade - distance) >> 16, 0, 31) == 0) continue;
		for (int y = TopRows[x]; y < BottomRows[x]; y++)
		{
			span.y = y;
			// Both ends of a span belong to it, so equal ends make a span of one pixel. Columns
			// differ in their rows and light, which rules out longer spans.
			span.x1 = span.x2 = x;
			drawers.RowFogShade(span);
		}
	}
}

void DrawMaskedSlices(SceneThreadContext *thread, const SlabClip &slab, bool renew)
{
	WallSliceList &slices = *thread->DrawSegs;
	// On the heap because the object carries two row arrays as wide as the widest view.
	auto renderer = std::make_unique<MaskedSliceRenderer>(thread);
	for (int i = 0; i < slices.TranslucentCount(); i++)
	{
		WallSlice *slice = slices.TranslucentSlice(i);
		renderer->Render(slice, slice->x1, slice->x2, slab);
	}
	if (!renew) return;
	// A second loop, so that no rows are restored until the whole slab is drawn. Slices that were
	// not marked drawn are left alone.
	for (int i = 0; i < slices.TranslucentCount(); i++)
	{
		WallSlice *slice = slices.TranslucentSlice(i);
		if (slice->clip.Drawn) slice->clip.RestoreTopRows(slice->x1, slice->x2);
	}
}

namespace
{
	// Sloped floors are left out because the height tests here read each plane at a single point.
	bool DrawnSides(const F3DFloor *f)
	{
		return (f->flags & FF_EXISTS) && (f->flags & FF_RENDERSIDES) && !f->top.plane->isSlope() &&
		       !f->bottom.plane->isSlope();
	}
	// Read at the map origin, which is exact for a level plane and not for a sloped one.
	double TopOf(const F3DFloor *f)
	{
		return f->top.plane->ZatPoint(0.0, 0.0);
	}
	double BottomOf(const F3DFloor *f)
	{
		return f->bottom.plane->ZatPoint(0.0, 0.0);
	}
	// The picture of a 3D floor's side on a seg: the seg's own upper or lower texture when the
	// floor asks, else the middle texture of its control line's front side.
	FSoftwareTexture *SideTexture(const Seg *seg, const F3DFloor *f)
	{
		int id = -1;
		if (f->flags & FF_UPPERTEXTURE)
			id = seg->sidedef->GetTexture(SIDE_TOP).GetIndex();
		else if (f->flags & FF_LOWERTEXTURE)
			id = seg->sidedef->GetTexture(SIDE_BOTTOM).GetIndex();
		else if (f->master != nullptr && f->master->sidedef[0] != nullptr)
			id = f->master->sidedef[0]->GetTexture(SIDE_MID).GetIndex();
		// An id of zero or less means there is no picture, and so does a texture that can't be
		// drawn. The callers then try another floor or draw nothing.
		FSoftwareTexture *texture = id > 0 ? GetSoftwareTextureById(id, true, false, false) : nullptr;
		return texture != nullptr && texture->IsDrawable() ? texture : nullptr;
	}
} // namespace

// Picks at most one 3D floor for this slab and draws its side. The first matching floor of the
// sector looked into is weighed against the floors of the near sector, which may hide it; if none
// matches, a floor of the near sector may show its own side instead.
void MaskedSliceRenderer::Draw3DFloorSides(WallSlice *slice, int x1, int x2)
{
	Sector *front = Front, *back = Back;
	if (back == nullptr || front == nullptr) return;
	// After the swap `back` is the sector whose floors supply the side, whichever side of the line
	// the flag named.
	if ((slice->flags & SliceFront3DSides) && !(slice->flags & SliceBack3DSides)) std::swap(front, back);
	if (back->e == nullptr) return;
	const double floorH = back->floorplane.ZatPoint(back->centerspot);
	const double ceilH = back->ceilingplane.ZatPoint(back->centerspot);
	// An open end of the slab falls back to the sector's own ceiling or floor.
	const double sTop = Slab.clipTop ? Slab.topZ : ceilH;
	const double sBottom = Slab.clipBottom ? Slab.bottomZ : floorH;
	// Nothing can show where the slab lies outside the near sector. With that sector's floor at 64
	// and a slab from 0 to 48, sTop 48 is not above 64 and the work ends.
	if (sBottom >= front->ceilingplane.ZatPoint(front->centerspot) ||
	    sTop <= front->floorplane.ZatPoint(front->centerspot))
		return;
	TDynArray<F3DFloor *> &backFloors = back->e->ffloors;
	static const TDynArray<F3DFloor *> none;
	const TDynArray<F3DFloor *> &frontFloors = front->e != nullptr ? front->e->ffloors : none;
	const int n = int(backFloors.Size());
	// Strict on both ends, so a floor that merely touches the slab doesn't count: one from 0 to 64
	// is outside a slab from 64 to 128.
	auto overlaps = [&](const F3DFloor *f) { return TopOf(f) > sBottom && BottomOf(f) < sTop; };
	F3DFloor *chosen = nullptr;
	// Set when the walk went beyond the slab or ran out of floors; `r` then holds the floor at
	// which it stopped and is compared with the near sector's floors further down.
	bool passed = false;
	F3DFloor *r = nullptr;
	if (Slab.upward)
	{
		bool hidden = false;
		// Walks from the end of the list. Breaking off at the first floor at or above the slab
		// relies on the list running from the highest floor to the lowest.
		for (int i = n - 1; i >= 0 && chosen == nullptr; i--)
		{
			F3DFloor *c = backFloors[i];
			if (!(c->flags & FF_EXISTS)) continue;
			const bool candidate = (c->flags & FF_RENDERSIDES) && !c->top.plane->isSlope() &&
			                       !c->bottom.plane->isSlope() && TopOf(c) > sBottom && TopOf(c) > floorH &&
			                       BottomOf(c) < ceilH;
			if (!candidate)
			{
				if (i == 0)
				{
					passed = true;
					r = c;
				}
				continue;
			}
			r = c;
			if (BottomOf(c) >= sTop)
			{
				passed = true;
				break;
			}
			bool hides = false, stop = false, draws = true;
			for (int j = int(frontFloors.Size()) - 1; j >= 0; j--)
			{
				const F3DFloor *f = frontFloors[j];
				// The same control sector on both sides makes one continuous body with no side
				// between. Otherwise both must be solid, or both non-solid and translucent: a
				// solid floor is not hidden by translucent water.
				if (f->model == c->model ||
				    (DrawnSides(f) && overlaps(f) && (f->flags & FF_SOLID) == (c->flags & FF_SOLID) &&
				     ((f->flags & FF_SOLID) || (f->alpha < 255 && c->alpha < 255))))
				{
					hides = true;
					break;
				}
				// Two liquids that meet show no side, and this ends the search for the whole slab.
				if (DrawnSides(f) && overlaps(f) && (f->flags & FF_SWIMMABLE) && (c->flags & FF_SWIMMABLE))
				{
					stop = true;
					break;
				}
				// Floors wholly below the slab are passed over; the first one inside or above it
				// settles the matter.
				if (overlaps(f) || BottomOf(f) >= sTop) break;
			}
			if (stop) return;
			if (hides)
			{
				// The next higher floor may still be chosen, but the near sector's own sides are
				// now ruled out.
				hidden = true;
				continue;
			}
			if (draws) chosen = c;
		}
		if (chosen == nullptr)
		{
			if (!passed || hidden || r == nullptr) return;
			// Passed: a floor of the front sector may show its own side here.
			for (int j = int(frontFloors.Size()) - 1; j >= 0; j--)
			{
				F3DFloor *f = frontFloors[j];
				if (f->model == r->model) return;
				if (!DrawnSides(f) || !(TopOf(f) > sBottom)) continue;
				// A near floor shows its side from within when it draws both planes or inverted
				// ones.
				if (BottomOf(f) >= sTop || !(f->flags & (FF_BOTHPLANES | FF_INVERTPLANES))) return;
				if ((f->flags & FF_SWIMMABLE) && (r->flags & FF_SWIMMABLE)) return;
				FSoftwareTexture *t = SideTexture(CurSeg, f);
				if (t != nullptr)
					Draw3DFloorSide(slice, x1, x2, f, t, sTop, sBottom);
				else if ((t = SideTexture(CurSeg, r)) != nullptr)
					Draw3DFloorSide(slice, x1, x2, r, t, sTop, sBottom);
				return;
			}
			return;
		}
	}
	else
	{
		// The mirror of the walk above, from the highest floor down, so it breaks off at the first
		// floor at or below the slab.
		for (int i = 0; i < n && chosen == nullptr; i++)
		{
			F3DFloor *c = backFloors[i];
			if (!(c->flags & FF_EXISTS)) continue;
			const bool candidate = (c->flags & FF_RENDERSIDES) && !c->top.plane->isSlope() &&
			                       !c->bottom.plane->isSlope() && BottomOf(c) < sTop && TopOf(c) > floorH;
			if (!candidate || BottomOf(c) >= ceilH)
			{
				if (i == n - 1)
				{
					passed = true;
					r = c;
				}
				continue;
			}
			r = c;
			if (TopOf(c) <= sBottom)
			{
				passed = true;
				break;
			}
			bool decided = false;
			for (unsigned j = 0; j < frontFloors.Size(); j++)
			{
				const F3DFloor *f = frontFloors[j];
				if (f->model == c->model) return;
				if (!DrawnSides(f) || !(BottomOf(f) < sTop)) continue;
				decided = true;
				// The first near floor that counts lies below the slab, so nothing covers this
				// side.
				if (TopOf(f) <= sBottom)
					chosen = c;
				else if ((f->flags & FF_SOLID) == (c->flags & FF_SOLID) &&
				         ((c->flags & FF_SOLID) || (f->alpha < 255 && c->alpha < 255)))
					return;
				else if ((f->flags & FF_SWIMMABLE) && (c->flags & FF_SWIMMABLE))
					return;
				else
					chosen = c;
				break;
			}
			// No near floor reaches below the slab's top, so the side is open to view.
			if (!decided) chosen = c;
		}
		if (chosen == nullptr)
		{
			if (!passed || r == nullptr) return;
			for (unsigned j = 0; j < frontFloors.Size(); j++)
			{
				F3DFloor *f = frontFloors[j];
				if (f->model == r->model) return;
				if (!DrawnSides(f) || !(BottomOf(f) < sTop)) continue;
				if (!(TopOf(f) > sBottom) || !(f->flags & (FF_BOTHPLANES | FF_INVERTPLANES))) return;
				if ((f->flags & FF_SWIMMABLE) && (r->flags & FF_SWIMMABLE)) return;
				FSoftwareTexture *t = SideTexture(CurSeg, f);
				if (t != nullptr)
					Draw3DFloorSide(slice, x1, x2, f, t, sTop, sBottom);
				else if ((t = SideTexture(CurSeg, r)) != nullptr)
					Draw3DFloorSide(slice, x1, x2, r, t, sTop, sBottom);
				return;
			}
			return;
		}
	}
	if (FSoftwareTexture *t = SideTexture(CurSeg, chosen))
		Draw3DFloorSide(slice, x1, x2, chosen, t, sTop, sBottom);
}

// The rows are bounded by the heights passed in, not by the floor's planes; the floor supplies the
// mapping, opacity and additive flag.
void MaskedSliceRenderer::Draw3DFloorSide(WallSlice *slice, int x1, int x2, F3DFloor *floor,
                                          FSoftwareTexture *texture, double topZ, double bottomZ)
{
	// Maps 0 to 255 onto 0 to 65536: 255 gives exactly 65536 and 128 gives 32896.
	const int32_t alpha = int32_t(std::clamp(floor->alpha, 0, 255)) * 65536 / 255;
	if (alpha < 1) return;
	const int16_t *sliceTop = slice->clip.TopRows, *sliceBottom = slice->clip.BottomRows;
	if (sliceTop == nullptr || sliceBottom == nullptr) return;
	const SceneViewport &viewport = *Thread->Viewport;
	const double vz = viewport.Viewpoint.Pos.Z;
	auto edge = std::make_unique<WallEdgeRows>();
	edge->ProjectHeight(viewport, ViewWindowHeight, topZ - vz, slice->coords);
	for (int x = x1; x < x2; x++)
		TopRows[x] = std::max(sliceTop[x], edge->Rows[x]);
	edge->ProjectHeight(viewport, ViewWindowHeight, bottomZ - vz, slice->coords);
	for (int x = x1; x < x2; x++)
		BottomRows[x] = std::min(sliceBottom[x], edge->Rows[x]);
	const WallTexMapping mapping = For3DFloorSide(viewport, slice->coords, CurSeg, floor, texture);
	WallPartRenderer renderer(Thread);
	renderer.Render(CurSeg->frontsector, CurSeg, SIDE_TOP, slice->coords, texture, x1, x2, TopRows,
	                BottomRows, mapping, true, (floor->flags & FF_ADDITIVETRANS) != 0, alpha);
	// The marks left on the floor's side: the wall pass draws none across the opening. The rows
	// hold only these columns.
	WallSlice columns = *slice;
	// A copy is narrowed to these columns because TopRows and BottomRows are filled for [x1, x2)
	// alone, and the slice itself keeps its full width.
	columns.x1 = int16_t(x1);
	columns.x2 = int16_t(x2);
	swrenderer::DrawSideDecals(Thread, &columns, CurSeg, CurSeg->frontsector, TopRows, BottomRows, true);
}
