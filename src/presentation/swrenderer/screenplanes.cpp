/*
 * Gathers the floor, ceiling, sky and portal areas of a view and draws the ordinary ones once the
 * walk is over. ScreenPlaneTable finds or makes a plane for a surface and, through
 * ClaimPlaneColumns, gives it a range of columns not yet in use. ScreenPlane::Render then hands it
 * to SkyRenderer, which works column by column, or to the flat or slope renderer. Those two share
 * RenderSpans, which turns the columns into horizontal runs and calls their RenderSpan for each.
 * Planes, their row arrays and their light lists live in the thread's frame arena and are never
 * freed singly.
 */
#include "presentation/swrenderer/screenplanes.h"

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstring>
#include <mutex>

#include "framework/console/cvars.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/memarena.h"
#include "framework/utility/narrowing.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/actors/lightsources.h"
#include "simulation/records/levellocals.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawershared.h"
#include "presentation/swrenderer/floorclip3d.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/renderview/skysetup.h"

EXTERN_CVAR(Bool, cl_oldfreelooklimit);
EXTERN_CVAR(Int, r_skymode);
EXTERN_CVAR(Bool, r_fullbrightignoresectorcolor);
CVAR(Bool, tilt, false, 0, "draw every plane as a slope");
CVAR(Float, r_lod_bias, -1.5f, CVF_Archive, "level-of-detail bias of the true-colour flats");
CVAR(Bool, r_linearsky, false, CVF_Archive, "map sky columns linearly across the view");

using namespace swrenderer;

namespace
{
	constexpr double DegToRad = 0.017453292519943295;

	bool SamePlane(const Secplane &a, const Secplane &b)
	{
		// Exact comparison without tolerance: planes that differ in the last bit stay separate.
		return a.normal.X == b.normal.X && a.normal.Y == b.normal.Y && a.normal.Z == b.normal.Z && a.D == b.D;
	}

	// The 64-bit truncation of v * 2^32, low 32 bits: the span drawers' wrapping fraction.
	uint32_t Fraction32(double v)
	{
		// One texture repeat is a full turn of 32 bits, so whole repeats drop out: 0.25 and 1.25
		// both give 0x40000000, and -0.25 gives 0xC0000000.
		return TruncateLow32(v * 4294967296.0);
	}

	// The 8-bit pixels or the 32-bit ones of a software texture for the thread's target.
	const void *TargetPixels(FSoftwareTexture *texture, const SceneViewport &viewport)
	{
		return texture->PixelsForRun(viewport.Target->IsBgra() ? 2 : 0, RenderRunId);
	}

	int SizeBits(int size)
	{
		// The base-2 logarithm rounded down: 64 gives 6, 100 climbs to 7 and is taken back to 6,
		// and sizes of 1 or less give 0.
		int bits = 0;
		while (bits < 30 && (1 << bits) < size)
			bits++;
		if ((1 << bits) > size) bits--;
		return std::max(bits, 0);
	}
} // namespace

// --- The table ----------------------------------------------------------------------------------

int ScreenPlaneTable::Hash(int texture, int lightLevel, double d)
{
	// The result is 0 to 127. Texture 10 at light 160 with D 64 gives 30 + 160 plus a multiple of
	// 128, which is chain 62. A collision only lengthens a chain, because LookupPlane compares the
	// full key.
	const int32_t fixedD = ClampToInt(d * 65536.0);
	return int((uint32_t(texture) * 3u + uint32_t(lightLevel) + uint32_t(fixedD) * 7u) & 127u);
}

void ScreenPlaneTable::Clear()
{
	// Only the chain heads are dropped; the planes' memory goes when the frame arena is cleared.
	std::fill(std::begin(Heads), std::end(Heads), nullptr);
}

ScreenPlane *ScreenPlaneTable::Add(int chain)
{
	FFrameArena &arena = Thread->FrameMemory;
	auto *plane = new (arena.AllocBytes(sizeof(ScreenPlane))) ScreenPlane;
	const int width = std::max(ViewWindowWidth, 1);
	plane->bottom = static_cast<uint16_t *>(arena.AllocBytes(size_t(width) * sizeof(uint16_t)));
	plane->top = static_cast<uint16_t *>(arena.AllocBytes(size_t(width) * sizeof(uint16_t)));
	// With bottom at 0 a column has no row between top and bottom, and the marker in top is what
	// ClaimPlaneColumns tests.
	std::fill(plane->bottom, plane->bottom + width, uint16_t(0));
	std::fill(plane->top, plane->top + width, PlaneColumnUnused);
	// An inverted, empty range: the min and max in ClaimPlaneColumns then take over the first
	// range claimed exactly, and a plane that nobody claims is not drawn.
	plane->x1 = ViewWindowWidth;
	plane->x2 = 0;
	plane->next = Heads[chain];
	Heads[chain] = plane;
	return plane;
}

ScreenPlane *ScreenPlaneTable::LookupPlane(const Secplane &height, int texture, int lightLevel, bool foggy,
                                           double alpha, bool additive, const PlaneTexTransform &transform,
                                           int sky, FSectorPortal *portal, FLightColormap *colormap,
                                           int fakeKind, int32_t fakeAlpha)
{
	// The request is first brought to a normal form, so that surfaces that look the same compare
	// equal; then one chain is searched, and a new plane is added if nothing matches. The plane
	// found may already be in use in the wanted columns, which is for ClaimPlaneColumns to settle.
	const int32_t skyBox = Thread->FloorClip->SkyboxNumber;
	const FRenderViewpoint &vp = Thread->Viewport->Viewpoint;
	const ScenePortalState &portals = *Thread->Portals;
	if (!foggy) lightLevel += vp.ExtraLightLevel * 16;
	// A portal whose view is being drawn shows its plane as an ordinary one there.
	if (portal != nullptr && portals.IsDrawing(portal)) portal = nullptr;
	Secplane plane = height;
	PlaneTexTransform xform = transform;
	int chain;
	int32_t fixedAlpha = 0x10000;
	if (texture == TextureService->SkyFlat())
	{
		// Floor skies and ceiling skies stay apart by the sign of their normal.
		lightLevel = 0;
		// A sky looks the same whatever the surface's light, texture transform and height, so
		// these get fixed values that cannot keep two planes apart.
		xform = PlaneTexTransform{};
		xform.xScale = xform.yScale = 1;
		additive = false;
		const double nz = height.normal.Z;
		plane.normal = {0, 0, nz};
		plane.D = 0;
		// Kept in step with the normal set above; a vertical plane would divide by zero.
		plane.negiC = nz != 0 ? -1 / nz : 0;
		chain = portal != nullptr ? PortalChain : Hash(texture, 0, height.D);
		fixedAlpha = ClampToInt(alpha * 65536.0);
	}
	else if (portal != nullptr)
	{
		chain = PortalChain;
		fixedAlpha = ClampToInt(alpha * 65536.0);
	}
	else
	{
		// Kinds 1 and 2 keep their alpha in the low 31 bits, with the top bit set: alpha 0x8000
		// becomes 0x80008000. That makes sky negative, and by this sign Render leaves the plane
		// alone, RenderHeight draws it and ClearKeepFake keeps it.
		sky = fakeKind == 1 || fakeKind == 2 ? int32_t(0x80000000u | uint32_t(fakeAlpha)) : 0;
		additive = false;
		chain = Hash(texture, lightLevel, height.D);
	}

	for (ScreenPlane *p = Heads[chain]; p != nullptr; p = p->next)
	{
		if (portal != nullptr)
		{
			if (p->portal != portal || !SamePlane(p->plane, plane)) continue;
			// For this portal type the portal and the plane are enough; the viewer's anchor is not
			// compared.
			if (portal->mType == PORTS_SKYVIEWPOINT) return p;
			// What the other portal types show depends on where the viewer stands and on the light
			// there, so a plane made under another anchor cannot be shared.
			if (p->extraLight != portals.AnchorExtraLight || p->visibility != portals.AnchorVisibility ||
			    p->viewPos != portals.AnchorViewPos)
				continue;
			if (portal->mType == PORTS_STACKEDSECTORTHING)
			{
				if (p->alpha != fixedAlpha || p->additive != additive) continue;
				// At alpha 0 nothing of the surface itself is seen over the portal, so its
				// texture, light and transform need not agree.
				if (fixedAlpha != 0 && (p->texture != texture || p->lightLevel != lightLevel ||
				                        p->colormap != colormap || !(p->transform == xform)))
					continue;
			}
			if (p->viewAngle == portals.AnchorYaw) return p;
			continue;
		}
		// Within one view every plane holds the same anchor, so equal anchors mean the same view.
		if (SamePlane(p->plane, plane) && p->texture == texture && p->lightLevel == lightLevel &&
		    p->colormap == colormap && p->transform == xform && p->sky == sky && p->portal == nullptr &&
		    p->portalNumber == portals.CurrentPortalNumber && p->mirrorFlags == portals.MirrorFlags &&
		    p->skyBox == skyBox && p->viewPos == portals.AnchorViewPos &&
		    p->planeView == portals.CurrentPlaneView)
			return p;
	}

	ScreenPlane *p = Add(chain);
	p->plane = plane;
	p->texture = texture;
	p->lightLevel = lightLevel;
	p->colormap = colormap;
	p->transform = xform;
	p->sky = sky;
	p->portal = portal;
	p->extraLight = portals.AnchorExtraLight;
	p->visibility = portals.AnchorVisibility;
	p->viewPos = portals.AnchorViewPos;
	p->viewAngle = portals.AnchorYaw;
	p->alpha = fixedAlpha;
	p->additive = additive;
	p->portalNumber = portals.CurrentPortalNumber;
	p->mirrorFlags = portals.MirrorFlags;
	p->skyBox = skyBox;
	p->planeView = portals.CurrentPlaneView;
	return p;
}

// Returns a plane whose columns x1 up to x2 are free: the given one, widened, or else a copy with
// empty rows. Callers must carry on with the returned pointer, which may differ from the one
// passed in.
ScreenPlane *ScreenPlaneTable::ClaimPlaneColumns(ScreenPlane *plane, int x1, int x2)
{
	// Columns outside the plane's present range were never claimed, so only the overlap is tested.
	// A plane over 10 to 50 asked for 40 to 80 is tested at 40 to 49; if those are free it grows
	// to 10 to 80, otherwise the copy covers 40 to 80.
	const int from = std::max(x1, plane->x1), to = std::min(x2, plane->x2);
	bool free = true;
	for (int x = from; x < to && free; x++)
		free = plane->top[x] == PlaneColumnUnused;
	if (free)
	{
		plane->x1 = std::min(x1, plane->x1);
		plane->x2 = std::max(x2, plane->x2);
		return plane;
	}
	// Inside its own portal's view the plane counts as an ordinary one, so the copy goes into a
	// hashed chain, where Render looks.
	const bool portal = plane->portal != nullptr && !Thread->Portals->IsDrawing(plane->portal);
	const int chain = portal ? PortalChain : Hash(plane->texture, plane->lightLevel, plane->plane.D);
	ScreenPlane *copy = Add(chain);
	// The copy's own arrays and link are saved first, because the assignment overwrites them.
	// Without this both planes would write the same rows and the chain would lose its order. The
	// light list stays shared, but AddLights puts new entries in front, so later ones reach only
	// the plane they are added to.
	uint16_t *bottom = copy->bottom, *top = copy->top;
	ScreenPlane *next = copy->next;
	*copy = *plane;
	copy->bottom = bottom;
	copy->top = top;
	copy->next = next;
	copy->x1 = x1;
	copy->x2 = x2;
	return copy;
}

void ScreenPlaneTable::RenderHeight(double height)
{
	for (int chain = 0; chain < 128; chain++)
		for (ScreenPlane *p = Heads[chain]; p != nullptr; p = p->next)
		{
			// Planes of another portal, sky box or plane view are passed over, and so are those
			// without the sign bit that marks the 3D floors' planes.
			if (p->portalNumber != Thread->Portals->CurrentPortalNumber ||
			    p->skyBox != Thread->FloorClip->SkyboxNumber ||
			    p->planeView != Thread->Portals->CurrentPlaneView || p->sky >= 0 || p->x1 >= p->x2)
				continue;
			// Compared exactly, so the caller's height has to be the very value the plane gives at
			// the map origin; a slope too is known by its height there.
			if (p->plane.ZatPoint(0.0, 0.0) != height) continue;
			// Taking off the marker bit gives back the alpha: 0x80008000 becomes 0x8000, half of
			// the opaque 0x10000.
			p->RenderTextured(Thread, int32_t(uint32_t(p->sky) & 0x7FFFFFFF), p->additive, true);
		}
}

void ScreenPlane::AddLights(SceneThreadContext *thread, FLightNode *nodes)
{
	if (!swrenderer::DynamicLightsOn() || ViewerLight.FixedColormap != nullptr ||
	    ViewerLight.FixedLightLevel >= 0)
		return;
	for (FLightNode *node = nodes; node != nullptr; node = node->targetNext)
	{
		const FLightSource *light = node->light;
		if (light == nullptr || !light->Active) continue;
		const DVector3 &at = light->Pos;
		// The sum is the light's distance on the side the normal points to; a light on or behind
		// the plane cannot reach its face. For a floor with normal (0, 0, 1) and D -64, a light at
		// height 100 gives 36 and is kept, one at 64 gives 0 and is skipped.
		if (plane.normal.X * at.X + plane.normal.Y * at.Y + plane.normal.Z * at.Z + plane.D <= 1.0 / 65536)
			continue;
		bool listed = false;
		for (const PlaneLightRef *ref = lights; ref != nullptr && !listed; ref = ref->next)
			listed = ref->light->light == light;
		// The light itself is compared, not its node, since one light can come in through several
		// nodes and would otherwise be added up twice.
		if (listed) continue;
		auto *ref = new (thread->FrameMemory.AllocBytes(sizeof(PlaneLightRef))) PlaneLightRef;
		ref->light = node;
		ref->next = lights;
		lights = ref;
	}
}

namespace
{
	uint32_t LightColor(const FLightSource *light)
	{
		const int32_t *args = light->Args;
		// Packed as red, green, blue from the high byte down, each clamped to a byte: (300, 128,
		// 0) gives 0xFF8000. Without arguments the light is black.
		if (args == nullptr) return 0;
		auto channel = [&](int i) { return uint32_t(std::clamp(args[i], 0, 255)); };
		return channel(LIGHTARG_RED) << 16 | channel(LIGHTARG_GREEN) << 8 | channel(LIGHTARG_BLUE);
	}
	int32_t LightFlagsOf(const FLightSource *light)
	{
		return light->LightFlags != nullptr ? *light->LightFlags : 0;
	}
	constexpr int32_t LightAttenuate = 8;

	int CountActive(const PlaneLightRef *lights)
	{
		// Used to size the arrays of the row lights. The loops that fill them skip inactive lights
		// too, so the count is enough.
		int n = 0;
		for (const PlaneLightRef *ref = lights; ref != nullptr; ref = ref->next)
			n += ref->light->light->Active;
		return n;
	}
} // namespace

int ScreenPlaneTable::Render()
{
	SceneCycleTimer timer(PlaneCycles, Thread->MainThread);
	int count = 0;
	for (int chain = 0; chain < 128; chain++)
		for (ScreenPlane *p = Heads[chain]; p != nullptr; p = p->next)
		{
			if (p->portalNumber != Thread->Portals->CurrentPortalNumber ||
			    p->skyBox != Thread->FloorClip->SkyboxNumber || p->sky < 0)
				continue;
			// Planes without any columns are counted as well, though not drawn.
			count++;
			if (p->x1 < p->x2) p->Render(Thread, 0x10000, false, false);
		}
	return count;
}

void ScreenPlaneTable::ClearKeepFake()
{
	for (int chain = 0; chain < PortalChain; chain++)
	{
		// link is the pointer that leads to the current plane, so the first plane of a chain is
		// removed like any other. After a removal it stays where it is, because it already leads
		// to the next plane. The portal chain is not touched.
		ScreenPlane **link = &Heads[chain];
		while (*link != nullptr)
		{
			if ((*link)->sky >= 0)
				*link = (*link)->next;
			else
				link = &(*link)->next;
		}
	}
}

ScreenPlane *ScreenPlaneTable::PopPortalPlane()
{
	// Takes the newest portal plane first, or gives null when none is left. Planes added while a
	// popped one is being drawn land at the head and so come out before the older ones.
	ScreenPlane *p = Heads[PortalChain];
	if (p != nullptr)
	{
		Heads[PortalChain] = p->next;
		p->next = nullptr;
	}
	return p;
}

void ScreenPlane::Render(SceneThreadContext *thread, int32_t a, bool add, bool masked)
{
	if (x1 >= x2) return;
	if (texture == TextureService->SkyFlat())
	{
		SkyRenderer sky(thread);
		sky.Render(this);
	}
	else
		RenderTextured(thread, a, add, masked);
}

void ScreenPlane::RenderTextured(SceneThreadContext *thread, int32_t a, bool add, bool masked)
{
	FSoftwareTexture *tex = GetSoftwareTextureById(texture, true, false, false);
	if (tex == nullptr || !tex->IsDrawable()) return;
	// Alpha counts only in masked or additive drawing; any other plane is opaque whatever was
	// passed.
	if (!masked && !add) a = 0x10000;
	const FGameTexture *game = tex->GetGameTexture();
	const double xScale = transform.xScale * game->ScaleX, yScale = game->ScaleY * transform.yScale;
	if (!plane.isSlope() && !*tilt)
	{
		// Only a wholly transparent flat plane is left out; a translucent one is blended.
		if (a < 1) return;
		auto flat = std::make_unique<RenderFlatPlane>(thread);
		flat->Render(this, xScale, yScale, a, add, masked, colormap, tex);
	}
	else
	{
		auto slope = std::make_unique<RenderSlopePlane>(thread);
		slope->Render(this, xScale, yScale, a, add, masked, colormap, tex);
	}
}

// --- Spans ---------------------------------------------------------------------------------------

void PlaneRenderer::RenderSpans(const ScreenPlane *plane)
{
	// Sweeps from the right edge to the left. t2 and b2 are the open rows of the column to the
	// right, and RunEnd[y] is the rightmost column of the run that row y is in.
	if (plane->x1 >= plane->x2) return;
	const uint16_t *top = plane->top, *bottom = plane->bottom;
	int x = plane->x2 - 1;
	unsigned t2 = top[x], b2 = bottom[x];
	for (unsigned y = t2; y < b2; y++)
		RunEnd[y] = int16_t(x);
	for (x = plane->x2 - 2; x >= plane->x1; x--)
	{
		const unsigned t1 = top[x], b1 = bottom[x];
		// Rows open on the right but not in this column end here and are drawn from x + 1 to their
		// RunEnd. With rows 10 to 19 on the right and 13 to 24 here, rows 10 to 12 are drawn, 13
		// to 19 carry on and 20 to 24 start a run at x. An unused column, with bottom 0, closes
		// every open row.
		const unsigned closeTop = std::min(t1, b2);
		for (; t2 < closeTop; t2++)
			RenderSpan(int(t2), x + 1, RunEnd[t2]);
		// Uses t2 as the loop above moved it, so a row already drawn from the top is not drawn
		// again from the bottom when the two columns have no rows in common.
		const unsigned closeBottom = std::max(b1, t2);
		for (; b2 > closeBottom; b2--)
			RenderSpan(int(b2 - 1), x + 1, RunEnd[b2 - 1]);
		unsigned open = t1;
		const unsigned openTop = std::min(t2, b1);
		for (; open < openTop; open++)
			RunEnd[open] = int16_t(x);
		const unsigned openBottom = std::max(t2, b2);
		for (unsigned y = b1; y > openBottom; y--)
			RunEnd[y - 1] = int16_t(x);
		t2 = t1;
		b2 = b1;
	}
	// The rows still open at the left edge run from the plane's first column.
	for (; b2 > t2; b2--)
		RenderSpan(int(b2 - 1), plane->x1, RunEnd[b2 - 1]);
}

void RenderFlatPlane::Render(const ScreenPlane *plane, double xScale, double yScale, int32_t alpha,
                             bool additive, bool masked, FLightColormap *colormap, FSoftwareTexture *texture)
{
	if (alpha <= 0) return;
	Texture = texture;
	const SceneViewport &viewport = *Thread->Viewport;
	const FRenderViewpoint &vp = viewport.Viewpoint;
	const FGameTexture *game = texture->GetGameTexture();
	const int w = texture->GetPhysicalWidth(), h = texture->GetPhysicalHeight();
	Span = SpanParams();
	Span.textureWidth = w;
	Span.textureHeight = h;
	Span.textureWidthBits = SizeBits(w);
	Span.textureHeightBits = SizeBits(h);
	Span.source = TargetPixels(texture, viewport);
	Span.mipmapped = texture->Mipmapped() && w >= 2 && h > 1;

	const PlaneTexTransform &xf = plane->transform;
	const double phi = (xf.angle + xf.baseAngle) * DegToRad;
	const double vx = vp.Pos.X, vy = vp.Pos.Y;
	// The eye's place in texture axes, where V runs against the map's Y: with no rotation or
	// offsets, an eye at (100, 40) gives U 100 and V -40.
	if (phi == 0)
	{
		OriginU = vx + xf.xOffs;
		OriginV = xf.yOffs - vy;
	}
	else
	{
		OriginU = vx * std::cos(phi) - vy * std::sin(phi) + xf.xOffs;
		OriginV = xf.yOffs + xf.baseyOffs - vx * std::sin(phi) - vy * std::cos(phi);
	}
	OriginU *= xScale;
	OriginV *= yScale;
	// The angle between the screen's rightward direction and the texture's U axis. Looking along
	// yaw 90 at an unrotated texture it is 0, so a step to the right moves U alone.
	const double psi = (vp.Yaw - 90) * DegToRad + phi;
	// A reflected view shows column x where the plain projection has it mirrored about the centre.
	const double side = Thread->Portals->Mirrored() ? -1.0 : 1.0;
	// Movement per screen column for a row at distance 1; RenderSpan multiplies it by the row's
	// real distance.
	const double stepU = side * std::cos(psi) / viewport.ProjScaleX,
	             stepV = -side * std::sin(psi) / viewport.ProjScaleX;
	const double chi = psi + 1.5707963267948966;
	// Positions come from absolute columns, so every thread's slice of a plane maps alike.
	ColumnStepU = stepU * xScale;
	ColumnStepV = stepV * yScale;
	// From the eye one unit forward, then sideways to the centre of column 0: with the centre at
	// column 160 that is 159.5 steps back.
	LeftU = (stepU * (0.5 - viewport.ScreenCenterX) + std::cos(chi)) * xScale;
	LeftV = ((0.5 - viewport.ScreenCenterX) * stepV - std::sin(chi)) * yScale;
	FirstColumn = 0;
	// The plane's height less the eye's. A floor with D -64 and negiC -1 lies at 64, so an eye at
	// 105 is 41 away.
	EyeDistance = std::fabs(plane->plane.D * plane->plane.negiC - vp.Pos.Z);
	const FLevelLocals *level = vp.ViewLevel;
	Foggy = (level != nullptr && level->fadeto != 0) ||
	        (colormap != nullptr && (colormap->Fade & 0xFFFFFF) != 0) ||
	        (level != nullptr && (level->flags & 0x8));
	LightLevel = plane->lightLevel;
	// When true, RenderSpan works out light and shade anew for each row; when false, the fixed
	// values set below stay for the whole plane.
	DistanceShade = ViewerLight.FixedLightLevel < 0 && ViewerLight.FixedColormap == nullptr;
	Lights = plane->lights;
	Mirrored = Thread->Portals->Mirrored();
	Span.colormap = colormap != nullptr ? colormap : &DefaultLightColormap;
	SetSpanStyle(Span, masked, additive, alpha);
	if (ViewerLight.FixedLightLevel < 0)
	{
		if (ViewerLight.FixedColormap != nullptr)
		{
			Span.colormap = ViewerLight.FixedColormap;
			Span.light = 0;
			Span.shade = 0;
		}
	}
	else
	{
		Span.light = 0;
		Span.shade = (ViewerLight.FixedLightLevel >> 8) << 16;
		Span.colormap = *r_fullbrightignoresectorcolor ? &FullbrightBaseColormap : Span.colormap;
	}
	(void)game;
	RenderSpans(plane);
}

void RenderFlatPlane::RenderSpan(int y, int x1, int x2)
{
	const SceneViewport &viewport = *Thread->Viewport;
	// x2 is the last column drawn here, unlike the exclusive end of a plane's range, so it must be
	// below the width. Casting y to unsigned refuses negative rows in the same test.
	if (x2 < x1 || x1 < 0 || x2 >= ViewWindowWidth || unsigned(y) >= unsigned(ViewWindowHeight))
		ThrowRecoverableError("R_MapPlane: %i, %i at %i", x1, x2, y);
	// Rows are measured from the horizon at their centres. With a projection scale of 160, an eye
	// 40 from the plane and a row 80 from the horizon, the distance is 160 / 80 * 40 = 80.
	const double r = std::fabs(y + 0.5 - viewport.ScreenCenterY);
	// The row through the centre lies at infinity; it gets the farthest finite distance.
	const double distance = r > 0 ? viewport.ProjScaleY / r * EyeDistance : 1e9;
	const FGameTexture *game = Texture->GetGameTexture();
	const double wt = std::max<double>(game->TexelWidth, 1), ht = std::max<double>(game->TexelHeight, 1);
	// The row's position is taken at column 0 and stepped to x1 in whole 32-bit steps, so a span
	// cut anywhere (by another wall or a thread's slice) continues exactly as if it were one.
	const uint32_t xStep = Fraction32(ColumnStepU * distance / wt),
	               yStep = Fraction32(ColumnStepV * distance / ht);
	Span.xStep = int32_t(xStep);
	Span.yStep = int32_t(yStep);
	// Overflow in these unsigned sums drops whole texture repeats, so however long the span, the
	// position stays right.
	Span.xPos = Fraction32((LeftU * distance + OriginU) / wt) + uint32_t(x1 - FirstColumn) * xStep;
	Span.yPos = Fraction32((LeftV * distance + OriginV) / ht) + uint32_t(x1 - FirstColumn) * yStep;
	if (viewport.Target->IsBgra())
	{
		// The distance of the row below shows how fast the texture shrinks on screen. A jump of
		// four texture units per row has logarithm 2, and the default bias of -1.5 makes the level
		// 0.5.
		const double r2 = std::fabs(y + 1 + 0.5 - viewport.ScreenCenterY);
		const double next = r2 > 0 ? viewport.ProjScaleY / r2 * EyeDistance : 1e9;
		const double dd = next - distance;
		const double m = std::max(std::fabs(viewport.ProjScaleX * ColumnStepU * dd),
		                          std::fabs(viewport.ProjScaleX * ColumnStepV * dd));
		double lod = m > 0 ? std::log2(m) + *r_lod_bias : -1000;
		Span.lod = std::isfinite(lod) && lod > -1000 ? lod : -1000;
	}
	if (DistanceShade)
	{
		const ViewLightFalloff &light = *Thread->Light;
		const bool fade = !(light.NoLightFade && !Foggy);
		// An eye lying in the plane would divide by zero. The light falls with the row's distance
		// because it grows with the rows from the horizon, and it is capped so that a tiny eye
		// distance cannot run away.
		const double eye = EyeDistance > 0 ? EyeDistance : 1.0 / 65536;
		const double l = fade ? light.VisFlats / eye * std::fabs(viewport.ScreenCenterY - y) : 0;
		Span.light = float(std::min(l, 1e6));
		const int extra = Foggy ? 0 : viewport.Viewpoint.ExtraLightLevel * 16;
		Span.shade = light.LightLevelToShade(LightLevel + extra, Foggy);
	}
	PrepareRowLights(y, x1);
	Span.y = y;
	Span.x1 = x1;
	Span.x2 = x2;
	Span.viewport = Thread->Viewport.get();
	Span.DrawWith(Thread->ActiveDrawers());
}

void RenderFlatPlane::PrepareRowLights(int y, int x1)
{
	// Span is reused from row to row, so the last row's lights must go before any of the early
	// returns.
	Span.lightCount = 0;
	Span.lights = nullptr;
	if (!swrenderer::DynamicLightsOn() || Lights == nullptr) return;
	const SceneViewport &viewport = *Thread->Viewport;
	const FRenderViewpoint &vp = viewport.Viewpoint;
	const double r = std::fabs(y + 0.5 - viewport.ScreenCenterY);
	// The row on the horizon has no finite depth to place a light against.
	if (!(r > 0) || viewport.ScreenCenterX == 0 || viewport.DepthToRowScale == 0) return;
	const double depth = EyeDistance / r * viewport.DepthToRowScale;
	const float f = float(depth);
	const double cx = viewport.ScreenCenterX;
	// In a reflected view the position is that of the mirrored column, and the step below turns
	// negative to match: in 320 columns, column 0 stands for 319.
	const int m = Mirrored ? ViewWindowWidth - 1 - x1 : x1;
	Span.viewPos[0] = float((m + (0.5 - cx)) / cx * f);
	Span.viewPos[1] = float(depth);
	Span.viewPos[2] = float((viewport.ScreenCenterY - y - 0.5) / viewport.DepthToRowScale * f);
	Span.viewPosStep[0] = float(f / cx) * (Mirrored ? -1.0f : 1.0f);
	Span.normal[0] = Span.normal[1] = 0;
	Span.normal[2] = y >= viewport.ScreenCenterY ? 1.0f : -1.0f;
	const int count = CountActive(Lights);
	if (count == 0) return;
	auto *entries = static_cast<swrenderer::SpanLight *>(
	    Thread->FrameMemory.AllocBytes(sizeof(swrenderer::SpanLight) * size_t(count)));
	int used = 0;
	for (const PlaneLightRef *ref = Lights; ref != nullptr; ref = ref->next)
	{
		const FLightSource *light = ref->light->light;
		if (!light->Active) continue;
		const double dx = light->Pos.X - vp.Pos.X, dy = light->Pos.Y - vp.Pos.Y;
		const float dz = float(light->Pos.Z - vp.Pos.Z) - Span.viewPos[2];
		// Along one row of a flat plane height and depth do not change, only the sideways position
		// does. Their share of the squared distance is therefore worked out once here and the
		// sideways part is left for the drawer.
		const float dd = float(dx * vp.TanCosYaw + dy * vp.TanSinYaw) - Span.viewPos[1];
		const float d2 = dd * dd + dz * dz;
		float normalTerm = 0;
		if (LightFlagsOf(light) & LightAttenuate)
		{
			normalTerm = dz * Span.normal[2];
			// The light is on the far side of the surface.
			if (normalTerm < 0) continue;
		}
		// A light of radius 32 reaches 64, and its falloff is then 256 / 64 = 4.
		const float reach = 2 * light->CurrentRadius;
		// If the fixed part alone is out of reach, no pixel of the row can be lit. The tests are
		// negated so that a distance that is not a number is refused too.
		if (!(d2 <= reach * reach) || !(reach > 0)) continue;
		swrenderer::SpanLight &e = entries[used++];
		e.color = LightColor(light);
		e.x = float(dx * vp.SinYaw - dy * vp.CosYaw);
		e.distanceSquared = d2;
		e.normalTerm = normalTerm;
		e.falloff = 256 / reach;
	}
	Span.lights = entries;
	Span.lightCount = used;
}

// --- Slopes -------------------------------------------------------------------------------------

void RenderSlopePlane::Render(const ScreenPlane *plane, double xScale, double yScale, int32_t alpha, bool,
                              bool, FLightColormap *colormap, FSoftwareTexture *texture)
{
	if (alpha <= 0) return;
	const SceneViewport &viewport = *Thread->Viewport;
	const FRenderViewpoint &vp = viewport.Viewpoint;
	const Secplane &pl = plane->plane;
	// Solves the plane equation for the height above a map point.
	auto height = [&](double x, double y) { return (pl.normal.X * x + pl.normal.Y * y + pl.D) * pl.negiC; };
	const double vx = vp.Pos.X, vy = vp.Pos.Y, vz = vp.Pos.Z;
	const double hView = height(vx, vy);
	{
		const double s = vp.SinYaw, c = vp.CosYaw;
		const DVector3 &n = pl.normal;
		// The normal in view axes: right, up, forward. At yaw 90 the right part is the normal's X
		// and the forward part its Y.
		ViewNormal = DVector3(s * n.X - c * n.Y, n.Z, c * n.X + s * n.Y);
		if (Thread->Portals->Mirrored()) ViewNormal.X = -ViewNormal.X;
		// The vertical gap between eye and plane times the normal's Z is the eye's distance along
		// the normal; PrepareRowLights divides by it to find depths.
		NormalDistance = (vz - hView) * n.Z;
		Lights = plane->lights;
	}

	const int w = texture->GetPhysicalWidth(), h = texture->GetPhysicalHeight();
	Span = SpanParams();
	Span.textureWidth = w;
	Span.textureHeight = h;
	Span.textureWidthBits = SizeBits(w);
	Span.textureHeightBits = SizeBits(h);
	Span.source = TargetPixels(texture, viewport);
	Span.mipmapped = texture->Mipmapped() && w >= 2 && h > 1;
	const int wb = Span.textureWidthBits, hb = Span.textureHeightBits;

	const double k = std::max(texture->physicalScale, 1);
	const float xs = float(xScale / k * std::ldexp(1.0, 6 - wb)),
	            ys = float(yScale / k * std::ldexp(1.0, 6 - hb));
	// The map length of one texture repeat on each axis: a texture 128 wide at scale 1 has xs 0.5,
	// which gives 128.
	const float lx = 64 / xs, ly = 64 / ys;
	const PlaneTexTransform &xf = plane->transform;
	// Offsets become parts of a 32-bit turn: 16 on a texture 64 wide at scale 1 is 16 * 2^26 =
	// 2^30, a quarter of the texture.
	OffsetU = int32_t(TruncateLow32(std::nearbyint(std::ldexp(xf.xOffs * xf.xScale, 32 - wb))));
	OffsetV = int32_t(TruncateLow32(std::nearbyint(std::ldexp(xf.yOffs * xf.yScale, 32 - hb))));

	const double phi = (xf.angle + xf.baseAngle) * DegToRad;
	const double theta = 4.71238898038469 - vp.Yaw * DegToRad;
	const double beta = theta - 1.5707963267948966 - phi;
	const float st = float(std::sin(theta)), ct = float(std::cos(theta)), sb = float(std::sin(beta)),
	            cb = float(std::cos(beta)), sp = float(std::sin(phi)), cp = float(std::cos(phi));
	const float ox = ct * float(vx) - st * float(vy), oz = st * float(vx) + ct * float(vy);
	const float oh = float(pl.D * pl.negiC - vz);
	// How far the plane's height changes over one texture repeat along each of its axes; both are
	// 0 on a level plane.
	const float dzY = float(height(vx + ly * sp, vy + ly * cp) - hView);
	const float dzX = float(hView - height(vx - lx * cp, vy + lx * sp));
	const float mx = -lx * cb, mz = lx * sb, px = ly * sb, pz = ly * cb;
	const double aspect = viewport.PixelAspectYInv, proj = viewport.ProjScaleX;
	const float T = 4294967296.0f;
	// Each vector holds a column factor, a row factor and a constant. The three sums are linear
	// over the screen, and dividing those of U and V by that of A gives the texture position in
	// true perspective. U and V carry the factor 2^32, so one repeat is a full 32-bit turn, as in
	// the flat renderer.
	A = FVector3(mx * dzY - px * dzX, float(double(px * mz - pz * mx) * aspect),
	             float(double(pz * dzX - mz * dzY) * proj));
	U = FVector3((oh * px - oz * dzY) * T, float(double(oz * pz - px * ox) * aspect) * T,
	             float(double(ox * dzY - oh * pz) * proj) * T);
	V = FVector3((oh * mx - oz * dzX) * T, float(double(oz * mz - mx * ox) * aspect) * T,
	             float(double(ox * dzX - oh * mz) * proj) * T);
	// Turning the column factors about reflects the picture around the centre. It has to come
	// before the centring below, which folds X into the constant term.
	if (Thread->Portals->Mirrored())
	{
		A.X = -A.X;
		U.X = -U.X;
		V.X = -V.X;
	}
	// The drawer steps from a pixel's corner at the view window's integer centre; the flat
	// renderer samples pixel centres about the exact centre. Folding that offset into the
	// constant terms makes a sloped plane sample where a flat one does, else rows near the
	// horizon would map up to tiles apart.
	{
		const double cxOff = viewport.ViewWindow.CenterX - viewport.ScreenCenterX + 0.5;
		const double cyOff = viewport.ScreenCenterY - viewport.ViewWindow.CenterY - 0.5;
		auto centre = [&](FVector3 &w)
		{ w.Z = float(double(w.Z) + double(w.X) * cxOff + double(w.Y) * cyOff); };
		centre(A);
		centre(U);
		centre(V);
	}
	// A single row or column of texels leaves nothing to step through, so that coordinate stays
	// constant.
	if (hb == 0) V = FVector3(0, 0, 0);
	if (wb == 0) U = FVector3(0, 0, 0);

	BaseColormap = colormap != nullptr ? colormap : &DefaultLightColormap;
	const FLevelLocals *level = vp.ViewLevel;
	Foggy = (level != nullptr && level->fadeto != 0) ||
	        (colormap != nullptr && (colormap->Fade & 0xFFFFFF) != 0) ||
	        (level != nullptr && (level->flags & 0x8));
	const ViewLightFalloff &light = *Thread->Light;
	const double eye = std::fabs(hView - vz);
	// A scale of 0 switches off the fading with distance; the floor under the eye distance keeps
	// an eye in the plane from dividing by zero.
	LightScale = !Foggy && light.NoLightFade
	                 ? 0.f
	                 : float(light.VisSlopes / 65536.0 * xs * ys / std::max(eye, 1.0 / 65536));
	if (!std::isfinite(LightScale)) LightScale = 0;
	if (pl.normal.Z > 0) LightScale = -LightScale;
	Span.colormap = BaseColormap;
	SetSpanStyle(Span, false, false, 0x10000);
	if (ViewerLight.FixedLightLevel < 0)
	{
		if (ViewerLight.FixedColormap != nullptr)
		{
			Span.colormap = ViewerLight.FixedColormap;
			Span.light = 0;
			Span.shade = 0;
		}
	}
	else
	{
		Span.light = 0;
		Span.shade = (ViewerLight.FixedLightLevel >> 8) << 16;
		Span.colormap = *r_fullbrightignoresectorcolor ? &FullbrightBaseColormap : Span.colormap;
	}
	DistanceShade = ViewerLight.FixedLightLevel < 0 && ViewerLight.FixedColormap == nullptr;
	LightLevel = plane->lightLevel;
	RenderSpans(plane);
}

void RenderSlopePlane::PrepareRowLights(int y)
{
	Span.lightCount = 0;
	Span.lights = nullptr;
	if (!swrenderer::DynamicLightsOn() || Lights == nullptr) return;
	const SceneViewport &viewport = *Thread->Viewport;
	const FRenderViewpoint &vp = viewport.Viewpoint;
	if (viewport.ProjScaleX == 0 || viewport.ProjScaleY == 0) return;
	const double ry = (y + 0.5 - viewport.ScreenCenterY) / viewport.ProjScaleY;
	// The part of the view ray's product with the normal that is the same for the whole row;
	// inverseDepth adds the part that depends on the column.
	const double q = ry * ViewNormal.Y - ViewNormal.Z;
	auto rx = [&](int x) { return (viewport.ScreenCenterX - 0.5 - x) / viewport.ProjScaleX; };
	auto inverseDepth = [&](int x)
	{
		// A plane through the eye has no finite depth anywhere: its lights see the far plane.
		const double d = NormalDistance != 0 ? (rx(x) * ViewNormal.X + q) / NormalDistance : 0;
		return std::isfinite(d) ? d : 0.0;
	};
	// At column 0 and per column, so that the drawer finds each column's position from its
	// column alone.
	Span.normal[0] = float(ViewNormal.X);
	Span.normal[1] = float(ViewNormal.Y);
	Span.normal[2] = float(ViewNormal.Z);
	Span.viewPos[0] = float(-rx(0));
	Span.viewPos[1] = float(-ry);
	Span.viewPos[2] = float(inverseDepth(0));
	Span.viewPosStep[0] = float(rx(0) - rx(1));
	Span.viewPosStep[1] = 0;
	// On a plane the inverse of the depth, unlike the depth itself, changes by the same amount
	// from column to column, so one step serves the whole row.
	Span.viewPosStep[2] = float(inverseDepth(1) - inverseDepth(0));
	const int count = CountActive(Lights);
	if (count == 0) return;
	auto *entries = static_cast<swrenderer::SlopeLight *>(
	    Thread->FrameMemory.AllocBytes(sizeof(swrenderer::SlopeLight) * size_t(count)));
	int used = 0;
	for (const PlaneLightRef *ref = Lights; ref != nullptr; ref = ref->next)
	{
		const FLightSource *light = ref->light->light;
		if (!light->Active) continue;
		const double dx = light->Pos.X - vp.Pos.X, dy = light->Pos.Y - vp.Pos.Y;
		swrenderer::SlopeLight &e = entries[used++];
		e.color = LightColor(light);
		// The light in view axes: x to the right, y up and depth forward, all relative to the eye.
		e.x = float(vp.SinYaw * dx - vp.CosYaw * dy);
		e.y = float(light->Pos.Z - vp.Pos.Z);
		e.depth = float(vp.SinYaw * dy + vp.CosYaw * dx);
		const float radius = light->CurrentRadius;
		// The sign also carries the attenuation flag: radius 32 gives 4, or -4 when attenuated.
		// Lights are not sorted out by distance here, because the depth varies along the row.
		e.falloff = radius > 0 ? 128 / radius : 0;
		if (LightFlagsOf(light) & LightAttenuate) e.falloff = -e.falloff;
	}
	Span.lights = entries;
	Span.lightCount = used;
}

void RenderSlopePlane::RenderSpan(int y, int x1, int x2)
{
	// The view ray's vertical part differs in each row, so the lights' row values are set again
	// for every span.
	PrepareRowLights(y);
	Span.y = y;
	Span.x1 = x1;
	Span.x2 = x2;
	Span.viewport = Thread->Viewport.get();
	const int extra = Foggy ? 0 : Thread->Viewport->Viewpoint.ExtraLightLevel * 16;
	const int32_t shade = Thread->Light->LightLevelToShade(LightLevel + extra, Foggy);
	Thread->ActiveDrawers().SlopeSpan(Span, A, U, V, DistanceShade, LightScale, shade, OffsetU, OffsetV,
	                                  BaseColormap);
}

// --- Sky -----------------------------------------------------------------------------------------

int SkyRenderer::StretchBase(int h, bool oldFreelookLimit)
{
	if (oldFreelookLimit) return 0;
	// Tested before the 240 case, which would take it as well: 256 gives 166, 240 gives 150, 200
	// gives 110 and 128 gives 138.
	if (h == 256) return 166;
	if (h >= 240) return 150;
	if (h >= 200) return 110;
	return 138;
}

SkyRenderer::SkyRenderer(SceneThreadContext *thread) : Thread(thread)
{
	const FLevelLocals *level = thread->Viewport->Viewpoint.ViewLevel;
	if (level == nullptr) return;
	FSoftwareTexture *front = GetSoftwareTextureById(level->skytexture1.GetIndex(), true, true, false);
	FSoftwareTexture *back = GetSoftwareTextureById(level->skytexture2.GetIndex(), true, true, false);
	// Front stays unset, and Render then draws nothing.
	if (front == nullptr || back == nullptr) return;
	Front = front;
	Back = back;
	const FGameTexture *game = front->GetGameTexture();
	const int h = int(game->DisplayHeight);
	const bool noStretch = (level->flags & 0x2000) != 0;
	auto horizon = [&]
	{
		// A sky 200 high gives 0, one 240 high at scale 1 gives -40.
		double mid = (200 - h) * double(game->ScaleY);
		if (*r_skymode == 2 && !noStretch) mid += game->SkyOffset;
		return mid;
	};
	StretchBaseRows = StretchBase(h, *cl_oldfreelooklimit);
	if (h >= 200)
		DefaultMid = horizon();
	else if (h >= 128)
		DefaultMid = -28;
	if (ViewWindowWidth != 0 && ViewWindowHeight != 0)
	{
		// Texture rows per screen row, measured against a view 200 rows high at 90 degrees: a full
		// height of 400 gives 0.5, and a wider field of view raises it.
		const int g = FullViewHeight > 0 ? FullViewHeight : ViewWindowHeight;
		RowScale = float(200.0 / g) * float(thread->Viewport->Viewpoint.FovDegrees * 0.011111111111111112);
	}
	if (level->skyStretched)
	{
		// Spreads the texture over d rows by scaling the position and the step alike: a sky 128
		// high has 138 + 228 = 366, so both shrink to about 0.35 of their value.
		const int d = StretchBaseRows + 228;
		DefaultMid *= double(h) / d;
		RowScale *= float(h) / float(d);
	}
	// Texture columns in a full turn, at least one whole texture: at scale 1 a sky 256 wide has
	// 1024 and so repeats four times around.
	DefaultFrontColumns = std::max(int32_t(game->ScaleX * 1024), int32_t(game->TexelWidth));
	const FGameTexture *backGame = back->GetGameTexture();
	DefaultBackColumns = std::max(int32_t(backGame->ScaleY * 1024), int32_t(backGame->TexelWidth));
	Sky.colormap = ViewerLight.FixedColormap != nullptr ? ViewerLight.FixedColormap : &DefaultLightColormap;
}

void SkyRenderer::Render(const ScreenPlane *plane)
{
	if (Front == nullptr) return;
	const FRenderViewpoint &vp = Thread->Viewport->Viewpoint;
	const FLevelLocals *level = vp.ViewLevel;
	const bool doubleSky = (level->flags & 0x4) != 0;
	const int frontId = (level->flags & 0x10000000) && !doubleSky ? level->skytexture2.GetIndex()
	                                                              : level->skytexture1.GetIndex();
	TextureMid = DefaultMid;
	// Degrees to a 32-bit angle whose full turn wraps: 90 gives 0x40000000.
	AngleOffset = TruncateLow32(std::nearbyint(vp.Yaw * 11930464.711111112));
	auto levelSky = [&]
	{
		Front = GetSoftwareTextureById(frontId, true, true, false);
		Back = doubleSky ? GetSoftwareTextureById(level->skytexture2.GetIndex(), true, true, false) : nullptr;
		FlipMask = 0;
		FrontColumns = DefaultFrontColumns;
		BackColumns = DefaultBackColumns;
		// Whole turns of scrolling are dropped so that the position fits 32 bits: with 1024
		// columns it stays below 2^26 in size.
		FrontPosition = int32_t(std::fmod(SkyScroll.position[0], DefaultFrontColumns * 65536.0));
		BackPosition =
		    Back != nullptr ? int32_t(std::fmod(SkyScroll.position[1], DefaultBackColumns * 65536.0)) : 0;
	};
	const uint32_t word = uint32_t(plane->sky);
	if (!(word & 0x40000000))
		levelSky();
	else if (word == 0x40000000)
	{
		Front = GetSoftwareTextureById(level->skytexture2.GetIndex(), true, true, false);
		Back = nullptr;
		FlipMask = 0;
		FrontColumns = DefaultBackColumns;
		FrontPosition = int32_t(std::fmod(SkyScroll.position[1], DefaultFrontColumns * 65536.0));
	}
	else
	{
		const uint32_t n = (word & 0xBFFFFFFFu) - 1;
		// An index past the lines gives no side, and the level's sky is drawn instead.
		const Side *side = n < level->lines.Size() ? level->lines[n].sidedef[0] : nullptr;
		FSoftwareTexture *lineSky = nullptr;
		int part = SIDE_TOP;
		if (side != nullptr)
		{
			if ((level->flags & 0x10000000) && side->GetTexture(SIDE_BOTTOM).GetIndex() > 0)
				part = SIDE_BOTTOM;
			lineSky = GetSoftwareTextureById(side->GetTexture(part).GetIndex(), true, false, false);
		}
		if (lineSky == nullptr)
			levelSky();
		else
		{
			Front = lineSky;
			Back = nullptr;
			// The side's offset turns the sky in steps of 1/65536 of a circle: 16384 is a quarter
			// turn.
			AngleOffset += TruncateLow32(std::nearbyint(side->textures[part].xOffset * 65536.0));
			// All ones makes the exclusive or in DrawColumn reverse the angle, so the sky runs the
			// other way round.
			FlipMask = level->lines[n].args[2] == 0 ? -1 : 0;
			TextureMid = side->textures[part].yOffset - 28;
			const FGameTexture *g = lineSky->GetGameTexture();
			FrontColumns = std::max(int32_t(g->ScaleX * 1024), int32_t(g->TexelWidth));
			if (level->skyStretched) TextureMid = g->DisplayHeight * TextureMid / (StretchBaseRows + 228);
			FrontPosition = 0;
		}
	}
	if (Front == nullptr) return;
	{
		// The edge colours' cache is shared by the render threads.
		std::lock_guard<std::mutex> lock(SoftwareTextureLock());
		const FTextureEdgeColors edges = TextureEdgeColors(Front->GetGameTexture());
		Sky.topColor = edges.top;
		Sky.bottomColor = edges.bottom;
	}
	Sky.fadeSky = *r_skymode == 2 && !(level->flags & 0x2000);
	for (int x = plane->x1; x < plane->x2; x++)
	{
		const int16_t y1 = int16_t(plane->top[x]), y2 = int16_t(plane->bottom[x]);
		if (y1 < y2) DrawColumn(x, y1, y2);
	}
}

void SkyRenderer::DrawColumn(int x, int y1, int y2)
{
	SceneViewport &viewport = *Thread->Viewport;
	const FGameTexture *game = Front->GetGameTexture();
	const double ht = std::max<double>(game->TexelHeight, 1);
	const double sy = game->ScaleY;
	const double mid = TextureMid * sy + ht;
	const double s = sy * RowScale;
	// The vertical position has 24 fraction bits for one texture height, taken at the row's
	// centre. A step of half a texel on a texture 128 high is 65536.
	Sky.texturePos =
	    int32_t(TruncateLow32(((y1 + 0.5 - viewport.ScreenCenterY) * s + mid) / ht * 16777216.0));
	Sky.textureStep = int32_t(TruncateLow32(s / ht * 16777216.0));
	// A reflected view takes the angle of the column mirrored about the centre.
	const int xa = std::clamp(Thread->Portals->Mirrored() ? ViewWindowWidth - 1 - x : x, 0, MaxViewWidth);
	uint32_t a = viewport.ColumnAngle[xa];
	if (*r_linearsky)
		a = TruncateLow32((0.5 - double(xa) / ViewWindowWidth) *
		                  (1073741824.0 * viewport.ViewWindow.HalfFovTangent));
	// Angle times columns per turn, shifted down, is a column with 16 fraction bits: a quarter
	// turn with 1024 columns gives column 256. The product needs 64 bits.
	const uint32_t angle = uint32_t(FlipMask) ^ (a + AngleOffset);
	const uint32_t frontColumn =
	    uint32_t((uint64_t(uint32_t(FrontColumns)) * angle) >> 16) + uint32_t(FrontPosition);
	const uint32_t backColumn =
	    uint32_t((uint64_t(uint32_t(BackColumns)) * angle) >> 16) + uint32_t(BackPosition);
	auto column = [&](FSoftwareTexture *tex, uint32_t pos, const void *&source, uint32_t &height)
	{
		const int w = tex->GetPhysicalWidth(), h = tex->GetPhysicalHeight();
		// The column position counts texels; an upscaled texture has that many pixels per texel.
		uint32_t c = uint32_t((int64_t(int32_t(pos)) * std::max(tex->physicalScale, 1)) >> 16);
		// Wraps round the texture's width: column 300 of 256 becomes 44. Widths that are powers of
		// two can use a mask, others need the remainder.
		if (c >= uint32_t(w)) c = (w & (w - 1)) == 0 ? c & uint32_t(w - 1) : c % uint32_t(w);
		const int style = viewport.Target->IsBgra() ? 2 : 0;
		const auto *pixels = static_cast<const uint8_t *>(tex->PixelsForRun(style, RenderRunId));
		// Pixels lie column after column: in true colour, column 3 of a texture 128 high starts at
		// byte 3 * 128 * 4 = 1536.
		source = pixels + size_t(c) * size_t(h) * (style == 2 ? 4 : 1);
		height = uint32_t(h);
	};
	column(Front, frontColumn, Sky.frontSource, Sky.frontHeight);
	if (Back != nullptr)
		column(Back, backColumn, Sky.backSource, Sky.backHeight);
	else
	{
		Sky.backSource = nullptr;
		// The height stays above zero even without a back layer.
		Sky.backHeight = 1;
	}
	Sky.SetDest(&viewport, x, y1);
	Sky.count = y2 - y1;
	DrawSky(Thread->ActiveDrawers(), Sky);
}
