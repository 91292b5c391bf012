// Portals of the hardware view. The chosen sky box's view is a whole view of its own, walked and
// drawn from the camera before the outer view draws anything; the outer view's sky planes are
// not drawn, so the box shows wherever no other sky does. The other skies and boxes are drawn
// like the mirrors, each inside the stencil mark of its own planes. Mirrors and line portals are
// drawn after the view's opaque parts, each inside its stencil mark.
#include "presentation/hwrenderer/portals.h"

#include <algorithm>
#include <cmath>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/detmath.h"
#include "framework/utility/printf.h"
#include "framework/platform/framebuffer.h"
#include "framework/rendering/renderstate.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/portals.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/hwrenderer/lighting.h"
#include "presentation/renderview/sceneportals.h"
#include "simulation/world/portals.h"

CVAR(Bool, gl_noskyboxes, false, 0, nullptr);
CVAR(Bool, gl_portals, true, 0, nullptr);
CVAR(Bool, gl_plane_reflection, true, CVF_Archive | CVF_GlobalConfig, nullptr);
CUSTOM_CVAR(Int, r_mirror_recursions, 4, CVF_Archive | CVF_GlobalConfig, nullptr)
{
	if (self < 0) self = 0;
	if (self > 10) self = 10;
}

namespace
{
	// A box seen from inside a box seen from inside a box is the deepest drawn.
	constexpr size_t MaxNestedSkyboxes = 3;

	// The boxes whose views are being drawn, outermost first. Changed on the main thread only
	// between walks; a walk's worker reads it while it stands still.
	std::vector<const FSectorPortal *> DrawingSkyboxes;

	bool BeingDrawn(const FSectorPortal *portal)
	{
		return std::find(DrawingSkyboxes.begin(), DrawingSkyboxes.end(), portal) != DrawingSkyboxes.end();
	}

	// The turn from `from` to `to` the short way round, in degrees.
	double ShortTurnDegrees(double from, double to)
	{
		const double steps = std::fmod((to - from) * (4294967296.0 / 360.0), 4294967296.0);
		if (!std::isfinite(steps)) return 0;
		return double(int32_t(uint32_t(uint64_t(int64_t(std::nearbyint(steps)))))) * (360.0 / 4294967296.0);
	}
} // namespace

void HWSkyboxChoice::Note(FSectorPortal *portal)
{
	for (auto &entry : seen)
		if (entry.first == portal)
		{
			entry.second++;
			return;
		}
	seen.emplace_back(portal, 1u);
}

FSectorPortal *HWSkyboxChoice::Best() const
{
	FSectorPortal *best = nullptr;
	uint32_t most = 0;
	for (const auto &entry : seen)
		if (entry.second > most) best = entry.first, most = entry.second;
	return best;
}

namespace
{
	// The eye of a sky box's view: its camera's place and turn, within the camera's room.
	// False when the camera is gone.
	bool SkyboxViewpoint(FSectorPortal *portal, FRenderViewpoint &vp)
	{
		// The walk took only live cameras, and nothing plays between the walk and the drawing.
		AActor *box = portal->mSkybox;
		if (box == nullptr || box->IsDestroyed()) return false;
		const double t = vp.TicFrac;
		vp.Pos =
		    (box->renderflags & ARF1_DONTINTERPOLATE) ? box->pos : box->Prev + (box->pos - box->Prev) * t;
		vp.CameraOrigin = box->pos;
		vp.Yaw += box->PrevAngle + ShortTurnDegrees(box->PrevAngle, box->angle) * t;
		Sector *where = box->CurSector != nullptr ? box->CurSector : portal->mDestination;
		if (where != nullptr)
		{
			// The eye stays inside the camera's room, however low the room.
			const DVector2 at(box->pos.X, box->pos.Y);
			vp.Pos.Z = std::max(vp.Pos.Z, where->floorplane.ZatPoint(at) + 4);
			vp.Pos.Z = std::min(vp.Pos.Z, where->ceilingplane.ZatPoint(at) - 4);
			vp.sector = where;
		}
		vp.ExtraLightLevel = 0;
		vp.ViewActor = box;
		vp.HiddenActor = box;
		vp.DrawCameraActor = false;
		vp.CosYaw = std::cos(vp.Yaw * M_PI / 180);
		vp.SinYaw = std::sin(vp.Yaw * M_PI / 180);
		vp.Forward2D = DVector2(vp.CosYaw, vp.SinYaw);
		vp.GpuAngles[1] = float(270.0 - vp.Yaw);
		return true;
	}
} // namespace

bool HW_DrawSkyboxBackground(HWDrawInfo *di, FRenderState &state)
{
	FSectorPortal *portal = di->Skyboxes.Best();
	if (portal == nullptr) return false;
	FRenderViewpoint vp = di->Viewpoint;
	if (!SkyboxViewpoint(portal, vp)) return false;

	HWSceneContext *context = di->Owner;
	DrawingSkyboxes.push_back(portal);
	// The box is a place of its own: seen in a reflective floor or ceiling, its own reflective
	// planes still face its camera.
	HWPortalStack &stack = HW_PortalStack();
	const int savedPlaneMirrorSide = stack.planeMirrorSide;
	stack.planeMirrorSide = 0;
	HWDrawInfo *view = HWDrawInfo::Acquire(context, di->Level, vp);
	view->VPUniforms = di->VPUniforms;
	HW_ViewMatrix(view->VPUniforms.ViewMatrix, vp.Pos.X, vp.Pos.Y, vp.Pos.Z, vp.Yaw, vp.Pitch,
	              di->Level->pixelstretch);
	view->VPUniforms.CameraPos[0] = float(vp.Pos.X);
	view->VPUniforms.CameraPos[1] = float(vp.Pos.Z);
	view->VPUniforms.CameraPos[2] = float(vp.Pos.Y);
	view->WindowWidth = di->WindowWidth;
	view->WindowHeight = di->WindowHeight;
	state.UploadViewpoint(view->VPUniforms);
	view->BuildScene(state);
	view->DrawScene(state);
	view->Release();
	context->CurrentView = di;
	stack.planeMirrorSide = savedPlaneMirrorSide;
	DrawingSkyboxes.pop_back();

	// The outer view starts with a depth of its own, over the box's colours: inside a portal's
	// stencil mark only that area's depth goes back to the far plane.
	if (RenderDevice != nullptr && RenderDevice->stencilBase > 0)
	{
		state.SetColorMask(false, false, false, false);
		state.EnableTexture(false);
		state.EnableDepthTest(true);
		state.SetDepthMask(true);
		state.SetDepthFunc(DF_Always);
		state.SetDepthRange(1, 1);
		state.ClearScreen();
		state.SetDepthRange(0, 1);
		state.SetDepthFunc(DF_Less);
		state.EnableTexture(true);
		state.SetColorMask(true, true, true, true);
	}
	else
		state.Clear(CT_Depth);
	state.UploadViewpoint(di->VPUniforms);
	return true;
}

// ---- mirrors and line portals ----

namespace
{
	constexpr int StencilEffect = 3;
	constexpr double SideEpsilon = 1.0 / 65536;

	// Set by gl_portalinfo: the next frame's portal tree is printed.
	bool DumpNextFrame = false;

	void UpdateYawTerms(FRenderViewpoint &vp)
	{
		vp.CosYaw = std::cos(vp.Yaw * M_PI / 180);
		vp.SinYaw = std::sin(vp.Yaw * M_PI / 180);
		vp.Forward2D = DVector2(vp.CosYaw, vp.SinYaw);
		vp.GpuAngles[1] = float(270.0 - vp.Yaw);
	}

	// The child's view block: the outer one's projection (mirrored once more inside a mirror)
	// with the child's own eye.
	void PrepareChildBlock(HWDrawInfo *outer, HWDrawInfo *child, bool mirror)
	{
		child->VPUniforms = outer->VPUniforms;
		// An outer portal's clip line and height do not cut the child's view: the height's
		// direction goes too, or a copy would cut at height 0.
		child->VPUniforms.ClipLine[0] = -1000001.0f;
		child->VPUniforms.ClipHeight = 0;
		child->VPUniforms.ClipHeightDirection = 0;
		const FRenderViewpoint &vp = child->Viewpoint;
		HW_ViewMatrix(child->VPUniforms.ViewMatrix, vp.Pos.X, vp.Pos.Y, vp.Pos.Z, vp.Yaw, vp.Pitch,
		              child->Level->pixelstretch);
		if (mirror) child->VPUniforms.ProjectionMatrix[0] = -child->VPUniforms.ProjectionMatrix[0];
		child->VPUniforms.CameraPos[0] = float(vp.Pos.X);
		child->VPUniforms.CameraPos[1] = float(vp.Pos.Z);
		child->VPUniforms.CameraPos[2] = float(vp.Pos.Y);
		child->WindowWidth = outer->WindowWidth;
		child->WindowHeight = outer->WindowHeight;
	}

	void OpenWrapped(HWAngleClipper &clipper, uint32_t from, uint32_t to)
	{
		if (to >= from)
			clipper.OpenRange(from, to);
		else
		{
			clipper.OpenRange(from, 0xFFFFFFFFu);
			clipper.OpenRange(0, to);
		}
	}

	// The view's portal that `matches`, the newest first, or else the new one `make` gives: the
	// pieces of one portal met in several places of a view go through one stencil mark.
	template <class Matches, class Make>
	HWPortal *FindOrAddPortalWhere(HWDrawInfo *di, Matches matches, Make make)
	{
		for (auto it = di->Portals.rbegin(); it != di->Portals.rend(); ++it)
			if (matches(**it)) return it->get();
		di->Portals.push_back(make());
		return di->Portals.back().get();
	}

	// The same for the portal made for `source` (a line, a sector portal, a plane).
	template <class Make> HWPortal *FindOrAddPortal(HWDrawInfo *di, const void *source, Make make)
	{
		return FindOrAddPortalWhere(
		    di, [source](const HWPortal &p) { return p.SourceKey() == source; }, make);
	}

	// Plane `plane` of `real`, over `surface`, as a piece of `portal`; over the given subsectors
	// only when there are some.
	void AddPlanePiece(HWPortal *portal, Sector *real, int plane, const Secplane &surface,
	                   const std::vector<Subsector *> *patch = nullptr)
	{
		HWFlatPiece piece;
		piece.sector = real;
		piece.plane = plane;
		piece.surface = surface;
		piece.patch = patch;
		portal->AddPlane(piece);
	}
} // namespace

HWPortalStack &HW_PortalStack()
{
	static HWPortalStack stack;
	return stack;
}

bool HW_InSkyboxView()
{
	return !DrawingSkyboxes.empty();
}

CCMD(gl_portalinfo)
{
	DumpNextFrame = true;
}

void HWPortal::AddPiece(const HWWallPiece &piece)
{
	pieces.push_back(piece);
	bounds[0] = std::min({bounds[0], double(piece.x1), double(piece.x2)});
	bounds[1] = std::min({bounds[1], double(piece.y1), double(piece.y2)});
	bounds[2] = std::max({bounds[2], double(piece.x1), double(piece.x2)});
	bounds[3] = std::max({bounds[3], double(piece.y1), double(piece.y2)});
}

void HWPortal::DrawOutline(FRenderState &state) const
{
	for (HWWallPiece p : pieces)
	{
		p.PrepareVertices(state);
		p.IssueDraw(state);
	}
	for (const HWFlatPiece &p : planes)
		HW_DrawPlaneOutline(state, p.sector, p.surface, p.patch);
}

void HW_DrawPlaneOutline(FRenderState &state, const Sector *sector, const Secplane &surface,
                         const std::vector<Subsector *> *patch)
{
	HWSectorGeometry &geometry = HW_SectorGeometry();
	const int index = sector != nullptr ? sector->Index() : -1;
	if (index < 0 || size_t(index) >= geometry.SectorRanges().size()) return;
	HWSectorGeometry::Range range = geometry.SectorRanges()[size_t(index)];
	const float *points = geometry.Points().data() + size_t(range.first) * 2;
	std::vector<float> patchPoints;
	if (patch != nullptr)
	{
		HW_PatchPoints(*patch, patchPoints);
		range = {0, uint32_t(patchPoints.size() / 2)};
		points = patchPoints.data();
	}
	if (range.count == 0) return;
	auto [v, first] = state.AllocVertices(range.count);
	for (uint32_t i = 0; i < range.count; i++)
	{
		const double x = points[i * 2], y = points[i * 2 + 1];
		v[i] = {float(x), float(surface.ZatPoint(x, y)), float(y), -1.0f, 0, 0, 0, 0};
	}
	state.Draw(DT_Triangles, int(first), int(range.count));
}

void HWPortal::OpenStencil(FRenderState &state) const
{
	HWRenderTimer timer(rtPortal);
	rsPortals++;
	// Where the outline shows, the stencil goes one level up. A portal that keeps no depth marks
	// it with the outline's own depth and its interior is then drawn over the mark without depth;
	// for the others the depth there then goes to the far plane, so the view behind is drawn as
	// on an empty screen.
	const bool keepsDepth = KeepsDepth();
	state.EnableStencil(true);
	state.SetStencil(0, SOP_Increment);
	state.SetColorMask(false, false, false, false);
	state.EnableTexture(false);
	state.mSpecialEffect = StencilEffect;
	state.EnableDepthTest(true);
	state.SetDepthFunc(DF_Less);
	state.SetDepthMask(!keepsDepth);
	DrawOutline(state);
	state.SetStencil(1, SOP_Keep);
	if (!keepsDepth)
	{
		state.EnableTexture(true);
		state.SetColorMask(true, true, true, true);
		state.mSpecialEffect = -1;
		state.EnableDepthTest(false);
		state.SetDepthMask(false);
		RenderDevice->stencilBase++;
		state.SetStencil(0, SOP_Keep);
		return;
	}
	state.SetDepthMask(true);
	state.SetDepthRange(1, 1);
	state.SetDepthFunc(DF_Always);
	DrawOutline(state);
	state.EnableTexture(true);
	state.SetDepthRange(0, 1);
	state.SetDepthFunc(DF_Less);
	state.SetColorMask(true, true, true, true);
	state.mSpecialEffect = -1;
	RenderDevice->stencilBase++;
	state.SetStencil(0, SOP_Keep);
}

void HWPortal::CloseStencil(FRenderState &state) const
{
	HWRenderTimer timer(rtPortal);
	// The view's depth inside the mark goes, the outline's own comes back and the mark with it.
	state.SetColorMask(false, false, false, false);
	state.EnableTexture(false);
	state.mSpecialEffect = StencilEffect;
	state.EnableDepthTest(true);
	state.SetDepthMask(true);
	if (KeepsDepth())
	{
		state.SetDepthRange(1, 1);
		state.SetDepthFunc(DF_Always);
		DrawOutline(state);
	}
	state.SetDepthFunc(DF_LEqual);
	state.SetDepthRange(0, 1);
	state.SetStencil(0, SOP_Decrement);
	DrawOutline(state);
	state.SetDepthFunc(DF_Less);
	state.EnableTexture(true);
	state.mSpecialEffect = -1;
	state.SetColorMask(true, true, true, true);
	if (RenderDevice->stencilBase > 0) RenderDevice->stencilBase--;
	state.SetStencil(0, SOP_Keep);
	if (RenderDevice->stencilBase == 0) state.EnableStencil(false);
}

void HWPortal::PrepareClipper(const HWDrawInfo *outer, HWDrawInfo *child) const
{
	HWAngleClipper &clipper = *child->Clipper;
	const FRenderViewpoint &from = outer->Viewpoint;
	// The child's turn from the outer view, the short way round.
	const double offset = double(int32_t(det_BinaryAngle((child->Viewpoint.Yaw - from.Yaw) * det_DegToBam))) *
	                      (360.0 / 4294967296.0);
	clipper.Clear();
	clipper.CloseRange(0, 0xFFFFFFFFu);
	const auto open = [&](double x1, double y1, double x2, double y2)
	{
		const double start = std::atan2(y1 - from.Pos.Y, x1 - from.Pos.X) * (180 / M_PI) + offset;
		const double end = std::atan2(y2 - from.Pos.Y, x2 - from.Pos.X) * (180 / M_PI) + offset;
		const uint32_t startBam = det_BinaryAngle(start * det_DegToBam),
		               endBam = det_BinaryAngle(end * det_DegToBam);
		// Only a piece facing the outer eye runs from its start to its end clockwise.
		if (int32_t(endBam - startBam) >= 0) return;
		const uint32_t a = PseudoFromBam(startBam), b = PseudoFromBam(endBam);
		if (a >= b)
			clipper.OpenRangeOutsideGuard(b, a);
		else
		{
			clipper.OpenRangeOutsideGuard(b, 0xFFFFFFFFu);
			clipper.OpenRangeOutsideGuard(0, a);
		}
	};
	for (const HWWallPiece &p : pieces)
		open(p.x1, p.y1, p.x2, p.y2);
	// A plane opens the directions of its sector's leaves: all of them from inside one, the span
	// of its far sides from outside.
	for (const HWFlatPiece &plane : planes)
	{
		if (plane.sector == nullptr) continue;
		const int leaves =
		    plane.patch != nullptr ? int(plane.patch->size()) : plane.sector->renderSubsectorCount;
		for (int i = 0; i < leaves; i++)
		{
			const Subsector *sub =
			    plane.patch != nullptr ? (*plane.patch)[size_t(i)] : plane.sector->renderSubsectors[i];
			for (uint32_t k = 0; k < sub->numlines; k++)
			{
				const Seg &seg = sub->firstline[k];
				if (seg.v1 != nullptr && seg.v2 != nullptr)
					open(seg.v1->p.X, seg.v1->p.Y, seg.v2->p.X, seg.v2->p.Y);
			}
		}
	}
	const uint32_t half = child->ViewHalfAngle();
	if (half != 0xFFFFFFFFu)
	{
		const uint32_t yaw = det_BinaryAngle(child->Viewpoint.Yaw * det_DegToBam);
		const uint32_t lo = PseudoFromBam(yaw - half), hi = PseudoFromBam(yaw + half);
		if (lo >= hi)
			clipper.CloseRange(hi, lo);
		else
		{
			clipper.CloseRange(hi, 0xFFFFFFFFu);
			clipper.CloseRange(0, lo);
		}
	}
	clipper.CopyToGuard();
}

bool HWLinePortal::TestPoint(double x, double y) const
{
	return (y - ay) * dx + (ax - x) * dy <= SideEpsilon;
}

void HWLinePortal::SetClipLine(ViewpointUniforms &block) const
{
	block.ClipLine[0] = float(ax);
	block.ClipLine[1] = float(ay);
	block.ClipLineDx = float(dx);
	block.ClipLineDy = float(dy);
	block.ClipHeight = 0;
}

bool HWLinePortal::TestSubsector(const Subsector *sub) const
{
	for (uint32_t i = 0; i < sub->numlines; i++)
	{
		const Vertex *v = sub->firstline[i].v1;
		if (v != nullptr && TestPoint(v->p.X, v->p.Y)) return true;
	}
	return false;
}

bool HWLinePortal::TestSeg(const Seg *seg, double viewX, double viewY) const
{
	if (seg->linedef == nullptr || clipLine == nullptr) return true;
	return !ClipLineToPortal(seg->linedef, clipLine, DVector2(viewX, viewY), clipFromBack);
}

HWMirrorPortal::HWMirrorPortal(Line *mirror, bool fromBack) : line(mirror)
{
	// The line as its mirroring side runs, so that behind it is the side the eye is not on.
	const Vertex *first = fromBack ? line->v2 : line->v1, *second = fromBack ? line->v1 : line->v2;
	ax = first->p.X, ay = first->p.Y;
	dx = second->p.X - ax, dy = second->p.Y - ay;
	clipLine = line;
	clipFromBack = fromBack;
}

bool HWMirrorPortal::EnterView(HWDrawInfo *outer, HWDrawInfo *child)
{
	HWPortalStack &stack = HW_PortalStack();
	if (stack.depth > *r_mirror_recursions) return false;
	FRenderViewpoint &vp = child->Viewpoint;
	const double x = vp.Pos.X, y = vp.Pos.Y;
	if (dx == 0)
		vp.Pos.X = 2 * ax - x + (ax > x ? -0.1 : 0.1);
	else if (dy == 0)
		vp.Pos.Y = 2 * ay - y + (ay > y ? -0.1 : 0.1);
	else
	{
		const double u = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
		vp.Pos.X = 2 * (ax + u * dx) - x;
		vp.Pos.Y = 2 * (ay + u * dy) - y;
		// Nested reflections must not meet in one place.
		const float length = std::sqrt(float(dx * dx + dy * dy));
		if (length > 0)
		{
			vp.Pos.X += stack.depth / 2.0 * dy / length;
			vp.Pos.Y -= stack.depth / 2.0 * dx / length;
		}
	}
	vp.Yaw = std::atan2(dy, dx) * 114.59155902616465 - vp.Yaw;
	UpdateYawTerms(vp);
	vp.DrawCameraActor = true;
	vp.HiddenActor = nullptr;
	stack.mirrorCount++;
	PrepareChildBlock(outer, child, true);
	SetClipLine(child->VPUniforms);
	// The reflection turns the line's ends round: the piece runs from its start to its end
	// counter-clockwise as the reflected eye sees it.
	HWAngleClipper &clipper = *child->Clipper;
	clipper.CloseRange(0, 0xFFFFFFFFu);
	for (const HWWallPiece &p : pieces)
		OpenWrapped(clipper, clipper.PseudoOfPoint(p.x1, p.y1), clipper.PseudoOfPoint(p.x2, p.y2));
	return true;
}

void HWMirrorPortal::LeaveView()
{
	HW_PortalStack().mirrorCount--;
}

HWLineToLinePortal::HWLineToLinePortal(Line *source) : line(source)
{
	const FLinePortal *portal = GetLinePortal(line);
	const Line *dest = portal != nullptr ? portal->mDestination : nullptr;
	if (dest != nullptr)
	{
		ax = dest->v1->p.X, ay = dest->v1->p.Y;
		dx = dest->v2->p.X - ax, dy = dest->v2->p.Y - ay;
	}
	clipLine = dest;
}

bool HWLineToLinePortal::EnterView(HWDrawInfo *outer, HWDrawInfo *child)
{
	HWPortalStack &stack = HW_PortalStack();
	if (stack.depth > *r_mirror_recursions || clipLine == nullptr) return false;
	FRenderViewpoint &vp = child->Viewpoint;
	TranslatePortalXY(line, vp.Pos.X, vp.Pos.Y);
	TranslatePortalZ(line, vp.Pos.Z);
	TranslatePortalAngle(line, vp.Yaw);
	TranslatePortalXY(line, vp.CameraOrigin.X, vp.CameraOrigin.Y);
	TranslatePortalXY(line, vp.SegmentStart.X, vp.SegmentStart.Y);
	TranslatePortalXY(line, vp.SegmentEnd.X, vp.SegmentEnd.Y);
	if (R_CameraCrossesPortalExit(vp, clipLine)) stack.crossedCamera = vp.ViewActor;
	UpdateYawTerms(vp);
	vp.HiddenActor = nullptr;
	if (clipLine->frontsector != nullptr) vp.sector = clipLine->frontsector;
	// The view comes out in the area of the exit line's room, not in the eye's.
	child->ClearVisibleSections();
	if (const Sector *exit = clipLine->frontsector)
	{
		const Side *exitSide = clipLine->sidedef[0];
		if (exitSide != nullptr && (exitSide->Flags & WALLF_POLYOBJ))
			child->MarkSectionOf(child->Level->FindRenderSubsectorAt(
			    int32_t(std::clamp(clipLine->v1->p.X * 65536.0, -2147483648.0, 2147483647.0)),
			    int32_t(std::clamp(clipLine->v1->p.Y * 65536.0, -2147483648.0, 2147483647.0))));
		else if (exit->renderSubsectorCount > 0)
			child->MarkSectionOf(exit->renderSubsectors[0]);
	}
	PrepareChildBlock(outer, child, false);
	SetClipLine(child->VPUniforms);
	PrepareClipper(outer, child);
	return true;
}

void HWLineToLinePortal::AddAttached(HWDrawInfo *di, FRenderState &state) const
{
	di->ProcessActorsInLinePortal(line, state);
}

bool HWSectorStackPortal::EnterView(HWDrawInfo *outer, HWDrawInfo *child)
{
	HWPortalStack &stack = HW_PortalStack();
	// Stacks facing each other would show each other without end.
	if (stack.depth > 100) return false;
	FRenderViewpoint &vp = child->Viewpoint;
	vp.Pos.X += portal->mDisplacement.X;
	vp.Pos.Y += portal->mDisplacement.Y;
	vp.CameraOrigin.X += portal->mDisplacement.X;
	vp.CameraOrigin.Y += portal->mDisplacement.Y;
	vp.HiddenActor = nullptr;
	if (portal->mDestination != nullptr) vp.sector = portal->mDestination;
	stack.stackedPlanes[plane]++;
	PrepareChildBlock(outer, child, false);
	PrepareClipper(outer, child);
	MarkCoveredLeaves(child);
	return true;
}

namespace
{
	// Whether a subtree holds a required leaf; each node keeps the answer for the walk.
	bool PropagateRequired(HWDrawInfo *di, void *node)
	{
		if (BspNode::IsSubsector(node))
		{
			const size_t index = size_t(uint32_t(BspNode::ToSubsector(node)->Index()));
			return index < di->SceneFlags.size() && (di->SceneFlags[index] & HWDrawInfo::RequiredLeaf);
		}
		const BspNode *bsp = static_cast<const BspNode *>(node);
		const bool required =
		    PropagateRequired(di, bsp->children[0]) | PropagateRequired(di, bsp->children[1]);
		const size_t number = size_t(uint32_t(bsp->Index()));
		if (required && number < di->NodeFlags.size()) di->NodeFlags[number] |= HWDrawInfo::RequiredLeaf;
		return required;
	}
} // namespace

void HWSectorStackPortal::MarkCoveredLeaves(HWDrawInfo *child) const
{
	FLevelLocals *level = child->Level;
	const unsigned leaves = level->subsectors.Size();
	child->SceneFlags.assign(leaves, 0);
	child->ClearVisibleSections();
	bool any = false;
	for (const Sector *sector : sectors)
		for (int i = 0; i < sector->renderSubsectorCount; i++)
			for (uint32_t covered : sector->renderSubsectors[i]->portalcoverage[plane].subsectors)
				if (covered < leaves)
				{
					child->SceneFlags[covered] |= HWDrawInfo::RequiredLeaf;
					// The area the opening shows, beside the eye's own.
					child->MarkSectionOf(&level->subsectors[covered]);
					any = true;
				}
	// A portal set up after the level was loaded has no coverage: its view is not bounded.
	if (!any)
	{
		child->SceneFlags.clear();
		std::fill(child->VisibleSections.begin(), child->VisibleSections.end(), uint8_t(0xFF));
		return;
	}
	child->NodeFlags.assign(std::max(leaves, level->nodes.Size()), 0);
	if (level->nodes.Size() > 0) PropagateRequired(child, &level->nodes[level->nodes.Size() - 1]);
	// From an eye outside what the opening covers only the covered leaves are drawn: they open
	// their own directions as the walk reaches them.
	const FRenderViewpoint &vp = child->Viewpoint;
	const Subsector *at =
	    level->FindRenderSubsectorAt(int32_t(std::clamp(vp.Pos.X * 65536.0, -2147483648.0, 2147483647.0)),
	                                 int32_t(std::clamp(vp.Pos.Y * 65536.0, -2147483648.0, 2147483647.0)));
	const size_t index = at != nullptr ? size_t(uint32_t(at->Index())) : leaves;
	if (index >= leaves || !(child->SceneFlags[index] & HWDrawInfo::RequiredLeaf))
	{
		child->Clipper->CloseRange(0, 0xFFFFFFFFu);
		child->Clipper->allClosed = true;
	}
}

void HWSectorStackPortal::LeaveView()
{
	HW_PortalStack().stackedPlanes[plane]--;
}

bool HWPlaneMirrorPortal::EnterView(HWDrawInfo *outer, HWDrawInfo *child)
{
	HWPortalStack &stack = HW_PortalStack();
	if (stack.depth > *r_mirror_recursions) return false;
	FRenderViewpoint &vp = child->Viewpoint;
	const double h = plane.ZatPoint(vp.Pos.X, vp.Pos.Y);
	vp.Pos.Z = 2 * h - vp.Pos.Z;
	vp.Pitch = -vp.Pitch;
	vp.DrawCameraActor = true;
	vp.HiddenActor = nullptr;
	// Floors and ceilings change roles in the reflection.
	std::swap(stack.stackedPlanes[0], stack.stackedPlanes[1]);
	savedSide = stack.planeMirrorSide;
	stack.planeMirrorCount++;
	stack.planeMirrorSide = plane.normal.Z < 0 ? -1 : 1;
	PrepareChildBlock(outer, child, false);
	// The reflected eye's picture turned upside down is the reflection.
	child->VPUniforms.ProjectionMatrix[5] = -child->VPUniforms.ProjectionMatrix[5];
	// What lies beyond the plane, between it and the reflected eye, is cut away.
	child->VPUniforms.ClipHeight = float(h);
	child->VPUniforms.ClipHeightDirection = plane.normal.Z < 0 ? -1.0f : 1.0f;
	PrepareClipper(outer, child);
	return true;
}

void HWPlaneMirrorPortal::LeaveView()
{
	HWPortalStack &stack = HW_PortalStack();
	stack.planeMirrorCount--;
	stack.planeMirrorSide = savedSide;
	std::swap(stack.stackedPlanes[0], stack.stackedPlanes[1]);
}

float HW_QueuePlaneMirror(HWDrawInfo *di, Sector *real, const Sector *drawn, int plane)
{
	// No level flag turns reflections off: the bit once tested here is the level's E2M8 boss
	// special, which left that map's mirror floors plain.
	const float amount = real->reflect[plane];
	if (!*gl_plane_reflection || !(amount > 0)) return 1;
	const Secplane &surface = plane == SECTOR_FLOOR ? drawn->floorplane : drawn->ceilingplane;
	HWPortalStack &stack = HW_PortalStack();
	// Inside a floor's reflection another floor faces away from the reflected eye.
	if (stack.planeMirrorSide * surface.normal.Z > 0) return 1;
	HWPortal *found = FindOrAddPortalWhere(
	    di,
	    [&surface](const HWPortal &p)
	    {
		    const auto *mirror = dynamic_cast<const HWPlaneMirrorPortal *>(&p);
		    return mirror != nullptr && mirror->plane.normal == surface.normal &&
		           mirror->plane.D == surface.D;
	    },
	    [&surface] { return std::make_unique<HWPlaneMirrorPortal>(surface); });
	AddPlanePiece(found, real, plane, surface);
	return 1 - std::min(amount, 1.0f);
}

namespace
{
	void FillPlain(HWDrawInfo *outer, FRenderState &state)
	{
		state.EnableTexture(false);
		state.ClearScreen();
		state.EnableTexture(true);
		state.UploadViewpoint(outer->VPUniforms);
	}
} // namespace

void HWHorizonPortal::DrawInterior(HWDrawInfo *outer, FRenderState &state)
{
	// Nothing to run on: the area is filled plain.
	if (!HW_DrawHorizonPlane(outer, state, real, drawn, plane, nullptr)) FillPlain(outer, state);
}

bool HW_DrawHorizonPlane(HWDrawInfo *outer, FRenderState &state, Sector *real, const Sector *drawn, int plane,
                         const double *height)
{
	HWFlatPiece flat;
	if (!flat.TakePlane(drawn, plane)) return false;
	if (height != nullptr) flat.surface.SetAtHeight(*height, plane == SECTOR_CEILING);
	flat.sector = real;
	flat.plane = plane;
	// A flat GLDEFS made full-bright shines to the horizon whatever the sector's light, in the
	// sector's colours still.
	flat.lightlevel =
	    (flat.texture->Flags & GTexf_Fullbright)
	        ? 255
	        : std::clamp(plane == SECTOR_FLOOR ? drawn->GetFloorLight() : drawn->GetCeilingLight(), 0, 255);
	flat.colormap = drawn->Colormap;
	flat.TakeColors(drawn, plane);
	// The plane as far as the view reaches, in cells round the eye, two triangles each.
	const DVector3 &eye = outer->Viewpoint.Pos;
	constexpr int Cells = 16;
	constexpr double Reach = 32768, Cell = 2 * Reach / Cells;
	std::vector<float> points;
	points.reserve(Cells * Cells * 12);
	for (int j = 0; j < Cells; j++)
		for (int i = 0; i < Cells; i++)
		{
			const double x0 = eye.X - Reach + i * Cell, y0 = eye.Y - Reach + j * Cell;
			const double corners[6][2] = {{x0, y0}, {x0 + Cell, y0},        {x0 + Cell, y0 + Cell},
			                              {x0, y0}, {x0 + Cell, y0 + Cell}, {x0, y0 + Cell}};
			for (const auto &c : corners)
			{
				points.push_back(float(c[0]));
				points.push_back(float(c[1]));
			}
		}
	flat.customPoints = &points;
	flat.Draw(outer, state);
	// Between the plane's far edge and the eye's height a curtain of its last texels closes the
	// view to the horizon.
	const double z = flat.surface.ZatPoint(eye.X, eye.Y);
	const double ring[5][2] = {{eye.X - Reach, eye.Y - Reach},
	                           {eye.X + Reach, eye.Y - Reach},
	                           {eye.X + Reach, eye.Y + Reach},
	                           {eye.X - Reach, eye.Y + Reach},
	                           {eye.X - Reach, eye.Y - Reach}};
	HW_SetSurfaceColors(state, flat.tintColor, flat.addColor, flat.colorEffect);
	for (int k = 0; k < 4; k++)
	{
		auto [v, first] = state.AllocVertices(4);
		v[0] = {float(ring[k][0]), float(z), float(ring[k][1]), -1.0f, 0, 0, 0, 0};
		v[1] = {float(ring[k][0]), float(eye.Z), float(ring[k][1]), -1.0f, 0, 0, 0, 0};
		v[2] = {float(ring[k + 1][0]), float(eye.Z), float(ring[k + 1][1]), -1.0f, 0, 0, 0, 0};
		v[3] = {float(ring[k + 1][0]), float(z), float(ring[k + 1][1]), -1.0f, 0, 0, 0, 0};
		state.Draw(DT_TriangleFan, int(first), 4);
	}
	HW_ResetSurfaceColors(state);
	return true;
}

void HWSectorHorizonPortal::DrawInterior(HWDrawInfo *outer, FRenderState &state)
{
	Sector *origin = portal->mOrigin;
	if (origin == nullptr)
	{
		FillPlain(outer, state);
		return;
	}
	const int sky = TextureService->SkyFlat();
	const bool skyCeiling = origin->GetTexture(SECTOR_CEILING).GetIndex() == sky;
	const bool skyFloor = origin->GetTexture(SECTOR_FLOOR).GetIndex() == sky;
	if (skyCeiling || skyFloor)
	{
		HWSkyDescriptor descriptor;
		HW_FillSkyDescriptor(descriptor, outer->Level, origin, SECTOR_CEILING);
		HW_DrawSkyDome(outer, state, descriptor);
		state.mLightMode = outer->LightMode;
		state.EnableDepthTest(false);
		state.SetDepthMask(false);
		state.UploadViewpoint(outer->VPUniforms);
	}
	// The portal's planes; a plane portal keeps them as far over and under the eye as the
	// sector's planes lie from height 0.
	const double eye = outer->Viewpoint.Pos.Z;
	const bool relative = portal->mType == PORTS_PLANE;
	if (!skyCeiling)
	{
		const double h = relative ? eye + std::fabs(origin->ceilingplane.D) : origin->ceilingplane.D;
		HW_DrawHorizonPlane(outer, state, origin, origin, SECTOR_CEILING, &h);
	}
	if (!skyFloor)
	{
		const double h = relative ? eye - std::fabs(origin->floorplane.D) : -origin->floorplane.D;
		HW_DrawHorizonPlane(outer, state, origin, origin, SECTOR_FLOOR, &h);
	}
}

void HW_QueueHorizonPiece(HWDrawInfo *di, const HWWallPiece &piece, Sector *real, Sector *drawn, int plane)
{
	FindOrAddPortal(di, &real->planes[plane],
	                [&] { return std::make_unique<HWHorizonPortal>(real, drawn, plane); })
	    ->AddPiece(piece);
}

namespace
{
	// Plane `plane` of `real` (over `subsectors` only, when given) as a piece of the view's
	// stacked-sector portal `portal`, whose opening `owner` is: the far side its shape covers is
	// what the view shows.
	void QueueStackPiece(HWDrawInfo *di, FSectorPortal *portal, Sector *owner, Sector *real, int plane,
	                     const Secplane &surface, const std::vector<Subsector *> *subsectors)
	{
		// A stack seen through a stack of the other direction shows nothing more.
		if (HW_PortalStack().stackedPlanes[1 - plane] != 0) return;
		auto *found = static_cast<HWSectorStackPortal *>(FindOrAddPortal(
		    di, portal, [&] { return std::make_unique<HWSectorStackPortal>(portal, plane); }));
		if (std::find(found->sectors.begin(), found->sectors.end(), owner) == found->sectors.end())
			found->sectors.push_back(owner);
		AddPlanePiece(found, real, plane, surface, subsectors);
	}
} // namespace

bool HW_QueueStackedPlane(HWDrawInfo *di, Sector *real, const Sector *drawn, int plane, bool skyTexture)
{
	FSectorPortal *portal = PlanePortalInEffect(di->Level, real, plane, skyTexture);
	if (portal == nullptr || portal->mType < PORTS_STACKEDSECTORTHING || portal->mType > PORTS_HORIZON)
		return false;
	if (portal->mType == PORTS_PLANE || portal->mType == PORTS_HORIZON)
	{
		HWPortal *found =
		    FindOrAddPortal(di, portal, [portal] { return std::make_unique<HWSectorHorizonPortal>(portal); });
		AddPlanePiece(found, real, plane, plane == SECTOR_FLOOR ? drawn->floorplane : drawn->ceilingplane);
		return true;
	}
	QueueStackPiece(di, portal, real, real, plane,
	                plane == SECTOR_FLOOR ? drawn->floorplane : drawn->ceilingplane, nullptr);
	return true;
}

bool HW_QueuePortalAreaPlane(HWDrawInfo *di, Sector *owner, Sector *real, int plane, const Secplane &surface,
                             const std::vector<Subsector *> *subsectors)
{
	FSectorPortal *portal = PlanePortalInEffect(di->Level, owner, plane, false);
	if (portal == nullptr || portal->mType != PORTS_STACKEDSECTORTHING) return false;
	QueueStackPiece(di, portal, owner, real, plane, surface, subsectors);
	return true;
}

void HW_QueuePortalPiece(HWDrawInfo *di, const HWWallPiece &piece, Line *line, bool mirror)
{
	HWPortal *portal =
	    FindOrAddPortal(di, line,
	                    [&]() -> std::unique_ptr<HWPortal>
	                    {
		                    if (mirror)
			                    return std::make_unique<HWMirrorPortal>(
			                        line, piece.seg != nullptr && piece.seg->sidedef != line->sidedef[0]);
		                    // The things at the far line whose bodies reach back
		                    // through it stand before this one, in this view.
		                    const FLinePortal *far = GetLinePortal(line);
		                    if (far != nullptr && far->mDestination != nullptr && di->WalkState != nullptr)
			                    di->ProcessActorsInLinePortal(far->mDestination, *di->WalkState);
		                    return std::make_unique<HWLineToLinePortal>(line);
	                    });
	portal->AddPiece(piece);
}

void HW_DrainPortals(HWDrawInfo *di, FRenderState &state)
{
	HWPortalStack &stack = HW_PortalStack();
	if (stack.depth == 1 && !stack.dumping && DumpNextFrame)
	{
		stack.dumping = true;
		DumpNextFrame = false;
	}
	if (stack.dumping)
	{
		Printf("%s%d portals, depth = %d\n%s{\n", stack.indent.c_str(), int(di->Portals.size()), stack.depth,
		       stack.indent.c_str());
		stack.indent += "  ";
	}
	while (!di->Portals.empty())
	{
		std::unique_ptr<HWPortal> portal = std::move(di->Portals.back());
		di->Portals.pop_back();
		if (portal == nullptr) break;
		if (stack.dumping)
			Printf("%sProcessing %s, depth = %d\n", stack.indent.c_str(), portal->Label(), stack.depth);
		if (portal->Empty() || !*gl_portals || RenderDevice == nullptr) continue;

		if (portal->DrawsOwnInterior())
		{
			portal->OpenStencil(state);
			portal->DrawInterior(di, state);
			portal->CloseStencil(state);
			continue;
		}
		// What a portal's view marks of the camera lasts until its stencil mark is closed.
		const AActor *const crossedCamera = stack.crossedCamera;
		portal->OpenStencil(state);
		HWSceneContext *context = di->Owner;
		HWDrawInfo *child = HWDrawInfo::Acquire(context, di->Level, di->Viewpoint);
		child->FullbrightFlags = di->FullbrightFlags;
		if (portal->EnterView(di, child))
		{
			child->ClipPortal = portal.get();
			state.UploadViewpoint(child->VPUniforms);
			child->BuildScene(state);
			child->DrawScene(state);
			portal->LeaveView();
		}
		else
		{
			// Too deep: the area is filled plain.
			state.EnableDepthTest(false);
			state.EnableTexture(false);
			state.ClearScreen();
			state.EnableTexture(true);
		}
		child->Release();
		context->CurrentView = di;
		state.SetVertexBuffer(nullptr);
		state.SetIndexBuffer(nullptr);
		state.UploadViewpoint(di->VPUniforms);
		portal->CloseStencil(state);
		stack.crossedCamera = crossedCamera;
	}
	if (stack.dumping)
	{
		stack.indent.resize(stack.indent.size() >= 2 ? stack.indent.size() - 2 : 0);
		Printf("%s}\n", stack.indent.c_str());
		if (stack.indent.empty()) stack.dumping = false;
	}
}

// ---- skies over their own planes ----

namespace
{
	// The sky `portal` stands for (its sky box, or the sky of `sector`'s `plane` without one); the
	// plane's `surface` or the wall `piece` joins that sky's portal of the view.
	void NoteSky(HWDrawInfo *di, Sector *sector, int plane, FSectorPortal *portal, const Secplane *surface,
	             const HWWallPiece *piece)
	{
		HWPortal *found = nullptr;
		if (portal != nullptr && portal->mType == PORTS_SKYVIEWPOINT && portal->mSkybox != nullptr &&
		    DrawingSkyboxes.size() < MaxNestedSkyboxes && !BeingDrawn(portal))
		{
			di->Skyboxes.Note(portal);
			for (const auto &p : di->SkyPortals)
				if (p->SourceKey() == portal) found = p.get();
			if (found == nullptr)
				found = di->SkyPortals.emplace_back(std::make_unique<HWSkyboxPortal>(portal)).get();
		}
		else
		{
			di->SkySeen = true;
			HWSkyDescriptor sky;
			HW_FillSkyDescriptor(sky, di->Level, sector, plane);
			di->Skies.Note(sky);
			for (const auto &p : di->SkyPortals)
				if (const auto *own = dynamic_cast<const HWSkyPortal *>(p.get());
				    own != nullptr && HW_SameSky(own->sky, sky))
					found = p.get();
			if (found == nullptr)
				found = di->SkyPortals.emplace_back(std::make_unique<HWSkyPortal>(sky)).get();
		}
		if (surface != nullptr && sector != nullptr) AddPlanePiece(found, sector, plane, *surface);
		if (piece != nullptr) found->AddPiece(*piece);
	}
} // namespace

void HW_NoteSkyPlane(HWDrawInfo *di, Sector *sector, int plane, const Secplane *surface,
                     const HWWallPiece *piece)
{
	NoteSky(di, sector, plane,
	        *gl_noskyboxes || sector == nullptr ? nullptr
	                                            : PlanePortalInEffect(di->Level, sector, plane, true),
	        surface, piece);
}

bool HW_NoteSkyWall(HWDrawInfo *di, Sector *sector, int32_t portalIndex, const HWWallPiece &piece)
{
	if (di == nullptr || portalIndex < 0 || unsigned(portalIndex) >= di->Level->sectorPortals.Size())
		return false;
	FSectorPortal *portal = &di->Level->sectorPortals[unsigned(portalIndex)];
	// A camera going away leaves the plain sky; the walk may run on the worker, so the portal
	// itself is left as it is.
	const bool live = portal->mSkybox != nullptr && !portal->mSkybox->IsDestroyed();
	NoteSky(di, sector, SECTOR_CEILING, *gl_noskyboxes || !live ? nullptr : portal, nullptr, &piece);
	return true;
}

void HWSkyPortal::DrawInterior(HWDrawInfo *outer, FRenderState &state)
{
	HW_DrawSkyDome(outer, state, sky);
	state.mLightMode = outer->LightMode;
	state.EnableDepthTest(false);
	state.SetDepthMask(false);
}

bool HWSkyboxPortal::EnterView(HWDrawInfo *outer, HWDrawInfo *child)
{
	if (!SkyboxViewpoint(portal, child->Viewpoint)) return false;
	DrawingSkyboxes.push_back(portal);
	// The box's own reflective planes face its camera, whatever reflection shows the box.
	HWPortalStack &stack = HW_PortalStack();
	savedPlaneMirrorSide = stack.planeMirrorSide;
	stack.planeMirrorSide = 0;
	// The sky box's camera stands in an area of its own.
	child->ClearVisibleSections();
	child->MarkViewSection();
	PrepareChildBlock(outer, child, false);
	PrepareClipper(outer, child);
	return true;
}

void HWSkyboxPortal::LeaveView()
{
	HW_PortalStack().planeMirrorSide = savedPlaneMirrorSide;
	if (!DrawingSkyboxes.empty()) DrawingSkyboxes.pop_back();
}

void HW_QueueOtherSkies(HWDrawInfo *di, bool boxDrawn, bool background)
{
	const FSectorPortal *backgroundBox = boxDrawn ? di->Skyboxes.Best() : nullptr;
	for (std::unique_ptr<HWPortal> &p : di->SkyPortals)
	{
		const auto *sky = dynamic_cast<const HWSkyPortal *>(p.get());
		const bool drawn = sky != nullptr
		                       ? background && !boxDrawn && di->SkySeen && HW_SameSky(sky->sky, di->Sky)
		                       : p->SourceKey() == backgroundBox;
		if (!drawn) di->Portals.push_back(std::move(p));
	}
	di->SkyPortals.clear();
}
