/*
 * Works out how a texture lies on each kind of wall part and sends the part to the wall drawers
 * with its light. The For functions find the texture row at the eye's height, add the side's
 * offsets and scales, and return a mapping for an already projected wall. WallPartRenderer::Render
 * takes such a mapping, sets up the light ramp, cuts the part at the sector's light planes if it
 * has any, and passes each piece to SubmitWallRun, which reads the ramp's current state. The ramp
 * must therefore hold a band's light before that band is submitted.
 */
#include "presentation/swrenderer/walldraw.h"

#include <algorithm>
#include <cmath>

#include "framework/console/cvars.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/memarena.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/viewport.h"

EXTERN_CVAR(Bool, r_fullbrightignoresectorcolor);
EXTERN_CVAR(Bool, r_mipmap);

using namespace swrenderer;

namespace
{
	constexpr uint32_t LineUpperUnpegged = 8, LineLowerUnpegged = 16;

	// With world panning, offsets count world units and are multiplied by the texture scale;
	// otherwise they count texels.
	bool WorldPanning(const Seg *seg, FSoftwareTexture *texture)
	{
		const FLevelLocals *level = seg->frontsector != nullptr ? seg->frontsector->Level : nullptr;
		return (texture->GetGameTexture()->Flags & GTexf_WorldPanning) ||
		       (level != nullptr && (level->flags3 & LEVEL3_FORCEWORLDPANNING));
	}
	double PartXScale(const Seg *seg, FSoftwareTexture *texture, int part)
	{
		return seg->sidedef->textures[part].xScale * texture->GetGameTexture()->ScaleX;
	}
	double PartYScale(const Seg *seg, FSoftwareTexture *texture, int part)
	{
		return seg->sidedef->textures[part].yScale * texture->GetGameTexture()->ScaleY;
	}
	// At least 1, so a texture without height still gives a usable row offset.
	double TexHeight(FSoftwareTexture *texture)
	{
		return std::max<double>(texture->GetGameTexture()->TexelHeight, 1);
	}

	// Joins the row the caller found for the eye's height with the side's own offsets and scales.
	// The line's length becomes texels here, so a negative horizontal scale reaches the mapping as
	// a negative length.
	WallTexMapping Build(const SceneViewport &viewport, const WallScreenCoords &coords, const Seg *seg,
	                     FSoftwareTexture *texture, int part, double eyeTexRow)
	{
		const FGameTexture *game = texture->GetGameTexture();
		WallTexMapping m;
		m.Build(viewport, coords, game->TexelWidth, game->TexelHeight, PartXOffset(seg, texture, part),
		        seg->sidedef->TexelLength * PartXScale(seg, texture, part),
		        eyeTexRow + PartRowOffset(seg, texture, part), PartYScale(seg, texture, part));
		return m;
	}
} // namespace

// The result is 16.16 texels. An offset of 8 at scale 2 gives 8 texels, or 16 with world panning;
// at scale -2 the sign is turned at the end, giving -8, or 16 with world panning.
int32_t PartXOffset(const Seg *seg, FSoftwareTexture *texture, int part)
{
	int32_t offset = int32_t(std::lround(seg->sidedef->textures[part].xOffset * 65536.0));
	const double xs = PartXScale(seg, texture, part);
	if (WorldPanning(seg, texture)) offset = int32_t(std::lround(offset * xs));
	return xs < 0 ? -offset : offset;
}

double PartRowOffset(const Seg *seg, FSoftwareTexture *texture, int part)
{
	double r = seg->sidedef->textures[part].yOffset;
	const double ys = PartYScale(seg, texture, part);
	const uint32_t flags = RenderLineFlags(seg->linedef);
	if (ys >= 0)
	{
		// The unpegged flag works the opposite way for upper parts. Where this holds, a negative
		// offset moves on by one texture height: -8 on a texture 128 high becomes 120.
		const bool pegged =
		    part == SIDE_TOP ? (flags & LineUpperUnpegged) != 0 : !(flags & LineLowerUnpegged);
		if (r < 0 && pegged) r += TexHeight(texture);
	}
	else
		r = -r;
	if (WorldPanning(seg, texture)) r *= ys;
	return r;
}

// An unpegged upper texture hangs from the front ceiling; otherwise its bottom edge rests on the
// back ceiling. With the back ceiling at 128, the eye at 41, height 64 and scale 1, the eye's row
// is 64 + 87 = 151, and row 64, the texture's end, falls exactly at 128. A negative scale turns
// the texture over, so the height is added in the other case.
WallTexMapping ForTop(const SceneViewport &viewport, const WallScreenCoords &coords, const Seg *seg,
                      const Sector *front, const Sector *back, FSoftwareTexture *texture)
{
	const double vz = viewport.Viewpoint.Pos.Z, ys = PartYScale(seg, texture, SIDE_TOP),
	             h = TexHeight(texture);
	const bool unpegged = (RenderLineFlags(seg->linedef) & LineUpperUnpegged) != 0;
	const double fc = front->GetPlaneTexZ(SECTOR_CEILING), bc = back->GetPlaneTexZ(SECTOR_CEILING);
	double row;
	if (ys >= 0)
		row = unpegged ? (fc - vz) * ys : h + (bc - vz) * ys;
	else
		row = unpegged ? h + (fc - vz) * ys : (bc - vz) * ys;
	return Build(viewport, coords, seg, texture, SIDE_TOP, row);
}

// The texture's top is fixed to the ceiling, or with the lower unpegged flag its bottom to the
// floor, so it moves with that plane.
WallTexMapping ForMiddle(const SceneViewport &viewport, const WallScreenCoords &coords, const Seg *seg,
                         const Sector *front, FSoftwareTexture *texture)
{
	const double vz = viewport.Viewpoint.Pos.Z, ys = PartYScale(seg, texture, SIDE_MID),
	             h = TexHeight(texture);
	const bool unpegged = (RenderLineFlags(seg->linedef) & LineLowerUnpegged) != 0;
	const double ff = front->GetPlaneTexZ(SECTOR_FLOOR), fc = front->GetPlaneTexZ(SECTOR_CEILING);
	double row;
	if (ys >= 0)
		row = unpegged ? h + (ff - vz) * ys : (fc - vz) * ys;
	else
		row = unpegged ? (ff - vz) * ys : h + (fc - vz) * ys;
	return Build(viewport, coords, seg, texture, SIDE_MID, row);
}

// Row 0 lies at the ceiling height of the floor's model sector. The offsets of the wall's own side
// and of the control line's first side are added together, which is why this fills the mapping
// directly: PartXOffset and PartRowOffset read a single side.
WallTexMapping For3DFloorSide(const SceneViewport &viewport, const WallScreenCoords &coords, const Seg *seg,
                              const F3DFloor *floor, FSoftwareTexture *texture)
{
	const Side *own = seg->sidedef;
	const Side *control = floor->master != nullptr ? floor->master->sidedef[0] : nullptr;
	const Side *partSide = own;
	int part = SIDE_MID;
	// This choice decides only whose scales apply: the wall's own upper or lower part when
	// flagged, else the control side's middle, or the wall's own middle when there is no control
	// side.
	if (floor->flags & FF_UPPERTEXTURE)
		part = SIDE_TOP;
	else if (floor->flags & FF_LOWERTEXTURE)
		part = SIDE_BOTTOM;
	else if (control != nullptr)
		partSide = control;
	const FGameTexture *game = texture->GetGameTexture();
	const double controlX = control != nullptr ? control->textures[SIDE_MID].xOffset : 0;
	const double controlY = control != nullptr ? control->textures[SIDE_MID].yOffset : 0;
	double xOffset = std::nearbyint((own->textures[SIDE_MID].xOffset + controlX) * 65536.0);
	double r = own->textures[SIDE_MID].yOffset + controlY;
	if (r < 0) r += TexHeight(texture);
	const double xs = partSide->textures[part].xScale * game->ScaleX;
	const double ys = partSide->textures[part].yScale * game->ScaleY;
	const double vz = viewport.Viewpoint.Pos.Z;
	const double modelTop = floor->model != nullptr ? floor->model->GetPlaneTexZ(SECTOR_CEILING) : 0;
	double eyeTexRow = (modelTop - vz) * ys;
	if (WorldPanning(seg, texture))
	{
		eyeTexRow += r * ys;
		xOffset = std::nearbyint(xOffset * xs);
	}
	else
		eyeTexRow += r;
	WallTexMapping m;
	m.Build(viewport, coords, game->TexelWidth, game->TexelHeight, xOffset, own->TexelLength * xs, eyeTexRow,
	        ys);
	return m;
}

WallTexMapping ForBottom(const SceneViewport &viewport, const WallScreenCoords &coords, const Seg *seg,
                         const Sector *front, const Sector *back, FSoftwareTexture *texture)
{
	const double vz = viewport.Viewpoint.Pos.Z, ys = PartYScale(seg, texture, SIDE_BOTTOM),
	             h = TexHeight(texture);
	// Unpegged, the rows count from the ceiling rather than the step, so the texture lines up with
	// a neighbouring wall that hangs from that ceiling: with the ceiling at 128, the back floor at
	// 24 and scale 1, the step's top edge shows row 104.
	const bool unpegged = (RenderLineFlags(seg->linedef) & LineLowerUnpegged) != 0;
	const int sky = TextureService->SkyFlat();
	// Between two sky ceilings the back sector's height is the reference instead of the front's.
	const bool bothSky = front->GetTexture(SECTOR_CEILING).GetIndex() == sky &&
	                     back->GetTexture(SECTOR_CEILING).GetIndex() == sky;
	const double top = bothSky ? back->GetPlaneTexZ(SECTOR_CEILING) : front->GetPlaneTexZ(SECTOR_CEILING);
	const double bf = back->GetPlaneTexZ(SECTOR_FLOOR);
	double row;
	if (ys >= 0)
		row = unpegged ? (top - vz) * ys : (bf - vz) * ys;
	else
		row = unpegged ? (top - vz) * ys : h + (bf - vz) * ys;
	return Build(viewport, coords, seg, texture, SIDE_BOTTOM, row);
}

WallTexMapping ForMaskedMiddle(const SceneViewport &viewport, const WallScreenCoords &coords, const Seg *seg,
                               const Sector *front, const Sector *back, FSoftwareTexture *texture)
{
	const double vz = viewport.Viewpoint.Pos.Z, ys = PartYScale(seg, texture, SIDE_MID),
	             h = TexHeight(texture);
	const bool unpegged = (RenderLineFlags(seg->linedef) & LineLowerUnpegged) != 0;
	// The opening runs from the higher floor to the lower ceiling; the texture stands on the first
	// when unpegged and hangs from the second otherwise.
	const double hi = std::max(front->GetPlaneTexZ(SECTOR_FLOOR), back->GetPlaneTexZ(SECTOR_FLOOR));
	const double lo = std::min(front->GetPlaneTexZ(SECTOR_CEILING), back->GetPlaneTexZ(SECTOR_CEILING));
	double row;
	if (ys >= 0)
		row = unpegged ? h + (hi - vz) * ys : (lo - vz) * ys;
	else
		row = unpegged ? (hi - vz) * ys : h + (lo - vz) * ys;
	return Build(viewport, coords, seg, texture, SIDE_MID, row);
}

// Chooses colours, fog and light level, from the sector or from a light list entry. Fog is found
// before the level because the side's own light calculation takes it. Polyobject sides and parts
// without a side use the plain level.
void WallLightRamp::SetColormap(const Sector *front, const Seg *seg, int part, const FLightListEntry *entry)
{
	const Side *side = seg != nullptr ? seg->sidedef : nullptr;
	if (entry == nullptr)
	{
		colormap = SectorLightColormap(front, 2);
		foggy = SectorIsFoggy(front);
		if (side == nullptr || (side->Flags & WALLF_POLYOBJ))
			lightLevel = front->lightlevel;
		else
			lightLevel = side->GetLightLevel(foggy, front->lightlevel, part, false);
		return;
	}
	// The band below a 3D floor's light plane takes that light's colours in place of the sector's,
	// combined with the sector's wall colour alike.
	colormap = LightColormapOf(entry->extra_colormap, front->SpecialColors[2]);
	foggy = ColorsAreFoggy(front->Level, entry->extra_colormap);
	const int level = entry->p_lightlevel != nullptr ? *entry->p_lightlevel : front->lightlevel;
	if (side == nullptr || (side->Flags & WALLF_POLYOBJ))
		lightLevel = level;
	else
		lightLevel = side->GetLightLevel(foggy, level, part, entry->lightsource != nullptr);
}

// Call after SetColormap, since foggy decides whether the fade applies. Brightness falls with 1 /
// depth, which is linear over columns, so one step is enough: with VisWalls 8, depths 2 and 4 give
// 4 and 2, and over four columns a step of -0.5.
void WallLightRamp::SetLightLeft(const SceneThreadContext *thread, const WallScreenCoords &coords)
{
	x1 = coords.x1;
	spriteLight = false;
	if (ViewerLight.FixedColormap != nullptr || ViewerLight.FixedLightLevel >= 0)
	{
		left = 1;
		step = 0;
		return;
	}
	const ViewLightFalloff &falloff = *thread->Light;
	auto v = [&](float d) { return falloff.NoLightFade && !foggy ? 0.f : float(falloff.VisWalls / d); };
	left = v(coords.depth1);
	step = (v(coords.depth2) - left) / float(std::max(coords.x2 - coords.x1, 1));
}

// The fragment [x1, x2) must lie within the columns of coords, as the band edges are computed only
// there. The rows passed in must not be the thread's BandEdge rows, which each light plane
// overwrites.
void WallPartRenderer::Render(const Sector *front, const Seg *seg, int part, const WallScreenCoords &coords,
                              FSoftwareTexture *texture, int x1, int x2, const int16_t *top,
                              const int16_t *bottom, const WallTexMapping &mapping, bool mask, bool additive,
                              int32_t alpha)
{
	if (texture == nullptr || x1 >= x2) return;
	const bool fixed = ViewerLight.FixedColormap != nullptr || ViewerLight.FixedLightLevel >= 0;
	Light.SetColormap(front, seg, part);
	Light.SetLightLeft(Thread, coords);
	const TDynArray<FLightListEntry> *bands =
	    !fixed && front->e != nullptr && front->e->lightlist.Size() > 0 ? &front->e->lightlist : nullptr;
	if (bands == nullptr)
	{
		SubmitWallRun(seg, coords, texture, x1, x2, top, bottom, mapping, mask, additive, alpha);
		return;
	}
	// Cut into bands at the light planes, top to bottom, each band drawn in the light above it.
	SceneViewport &viewport = *Thread->Viewport;
	FFrameArena &arena = Thread->FrameMemory;
	// Each buffer is shifted back by x1 so that absolute columns index it. Two are enough because
	// a band needs only its upper and lower edge, but a buffer is written again two bands later,
	// so a run must be done with its rows when SubmitWallRun returns.
	int16_t *buffers[2];
	for (int16_t *&b : buffers)
		b = static_cast<int16_t *>(arena.AllocBytes(size_t(x2 - x1) * sizeof(int16_t))) - x1;
	WallEdgeRows &edge = Thread->BandEdge();
	const int16_t *up = top;
	int next = 0;
	for (unsigned i = 0; i < bands->Size(); i++)
	{
		const FLightListEntry &entry = (*bands)[i];
		WallEdgeCull cull;
		// Without a seg there is no line to follow a slope along, so the plane's height at the
		// sector's centre serves for the whole width.
		if (seg != nullptr)
			cull = edge.ProjectPlane(viewport, ViewWindowWidth, ViewWindowHeight, entry.plane, coords, seg,
			                         Thread->Portals->Mirrored());
		else
			cull = edge.ProjectHeight(viewport, ViewWindowHeight,
			                          entry.plane.ZatPoint(front->centerspot) - viewport.Viewpoint.Pos.Z,
			                          coords);
		// A plane above the view leaves nothing to draw over it, but its light still takes effect
		// for what lies below.
		if (cull != EdgeAbove)
		{
			int16_t *down = buffers[next];
			next ^= 1;
			// The upper limit is never less than the lower one, as std::clamp requires, even where
			// the column is empty. With rows 20 to 120 and a plane at row 50, this band is [20,
			// 50) and the next starts at 50.
			for (int x = x1; x < x2; x++)
				down[x] = std::clamp(edge.Rows[x], up[x], std::max(up[x], bottom[x]));
			SubmitWallRun(seg, coords, texture, x1, x2, up, down, mapping, mask, additive, alpha);
			up = down;
		}
		// Set only after the band above has been submitted, because this plane's light begins
		// beneath it.
		Light.SetColormap(front, seg, part, &entry);
	}
	// What remains below the last plane, in that plane's light.
	SubmitWallRun(seg, coords, texture, x1, x2, up, bottom, mapping, mask, additive, alpha);
}

void WallPartRenderer::SubmitWallRun(const Seg *seg, const WallScreenCoords &coords,
                                     FSoftwareTexture *texture, int x1, int x2, const int16_t *top,
                                     const int16_t *bottom, const WallTexMapping &mapping, bool mask,
                                     bool additive, int32_t alpha)
{
	const bool fixed = ViewerLight.FixedColormap != nullptr || ViewerLight.FixedLightLevel >= 0;
	SceneViewport &viewport = *Thread->Viewport;
	const FRenderViewpoint &vp = viewport.Viewpoint;
	WallParams w;
	// Dynamic lights are left out under a fixed view light and for parts without a side; the
	// drawer is chosen by whether there are any.
	FLightNode *lights =
	    !fixed && seg != nullptr && seg->sidedef != nullptr ? seg->sidedef->lighthead : nullptr;
	ChooseWallDrawer(w, mask, additive, alpha, lights != nullptr);
	// A fixed light level takes precedence over a fixed colormap, and either one replaces the
	// wall's own shade. Extra view light is added only where there is no fog.
	if (ViewerLight.FixedLightLevel < 0)
	{
		if (ViewerLight.FixedColormap != nullptr)
		{
			w.colormap = ViewerLight.FixedColormap;
			w.fixedLight = true;
		}
		else
		{
			w.colormap = Light.colormap;
			const int level = Light.lightLevel + (Light.foggy ? 0 : vp.ExtraLightLevel * 16);
			w.shade = Thread->Light->LightLevelToShade(level, Light.foggy);
		}
	}
	else
	{
		// Drops the low eight bits and moves the rest to the whole part of a 16.16 value: 2560
		// becomes 10 * 65536.
		w.shade = (ViewerLight.FixedLightLevel >> 8) << 16;
		w.fixedLight = true;
		w.colormap = *r_fullbrightignoresectorcolor ? &FullbrightBaseColormap : Light.colormap;
	}
	// The run starts at the wall's first column whatever fragment this is, so that the column
	// light steps from the same start in every fragment and every thread's slice; the columns
	// before the fragment are empty.
	const int first = std::min<int>(coords.x1, x1);
	if (first < x1)
	{
		FFrameArena &arena = Thread->FrameMemory;
		// One block holds both row arrays, each shifted so that absolute columns index it. For a
		// wall from column 10 and a fragment [40, 60), each array has 50 entries, and columns 10
		// to 39 get 0 for top and bottom.
		auto *rows = static_cast<int16_t *>(arena.AllocBytes(size_t(x2 - first) * 2 * sizeof(int16_t)));
		int16_t *t = rows - first, *b = rows + (x2 - first) - first;
		std::fill(t + first, t + x1, int16_t(0));
		std::fill(b + first, b + x1, int16_t(0));
		std::copy(top + x1, top + x2, t + x1);
		std::copy(bottom + x1, bottom + x2, b + x1);
		top = t;
		bottom = b;
	}
	w.x1 = first;
	w.x2 = x2;
	w.topRows = top;
	w.bottomRows = bottom;
	w.wallStartX = coords.leftX;
	w.wallStartDepth = coords.leftY;
	w.wallEndX = coords.rightX;
	w.wallEndDepth = coords.rightY;
	w.screenStartDepth = coords.depth1;
	w.screenEndDepth = coords.depth2;
	w.screenStartColumn = coords.x1;
	w.screenEndColumn = coords.x2;
	w.uOrigin = mapping.uOrigin;
	w.uPerColumn = mapping.uPerColumn;
	w.uPerRow = mapping.uPerRow;
	w.vOrigin = mapping.vOrigin;
	w.vPerColumn = mapping.vPerColumn;
	w.vPerRow = mapping.vPerRow;
	w.wOrigin = mapping.wOrigin;
	w.wPerColumn = mapping.wPerColumn;
	w.wPerRow = mapping.wPerRow;
	w.mapCenterX = mapping.mapCenterX;
	w.lights = lights;
	// Normally first equals Light.x1 and this is just the left value; a fragment starting before
	// the wall extends the ramp backwards.
	w.columnLight = float(first - Light.x1) * Light.step + Light.left;
	w.columnLightStep = Light.step;
	w.light = w.fixedLight ? 0 : w.columnLight;
	// The mapping counts in whole textures, so the physical size may differ from the texel size it
	// was built with.
	w.textureWidth = texture->GetPhysicalWidth();
	w.textureHeight = texture->GetPhysicalHeight();
	if (viewport.Target->IsBgra())
	{
		w.pixels = texture->PixelsForRun(2, RenderRunId);
		w.fracBits = 32;
		w.mipmapped = *r_mipmap && texture->Mipmapped();
	}
	else
	{
		w.pixels = texture->PixelsForRun(0, RenderRunId);
		// The bits left below the row number in a 32-bit position: heightBits 7 gives 25. Zero is
		// handled apart, as it would otherwise give 32.
		w.fracBits = texture->heightBits == 0 ? 0 : 32 - texture->heightBits;
	}
	w.flags = 0;
	w.centerX = float(viewport.ScreenCenterX);
	w.centerY = float(viewport.ScreenCenterY);
	w.focalY = float(viewport.DepthToRowScale);
	w.viewX = float(vp.Pos.X);
	w.viewY = float(vp.Pos.Y);
	w.viewZ = float(vp.Pos.Z);
	w.viewRotation[0] = float(vp.SinYaw);
	w.viewRotation[1] = float(vp.CosYaw);
	w.viewRotation[2] = float(vp.TanCosYaw);
	w.viewRotation[3] = float(vp.TanSinYaw);
	w.viewport = &viewport;
	w.DrawWith(Thread->ActiveDrawers());
}
