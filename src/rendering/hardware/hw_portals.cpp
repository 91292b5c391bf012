// Sky boxes of the hardware view. The box's view is a whole view of its own, walked and drawn
// from the camera before the outer view draws anything; the outer view's sky planes are not
// drawn, so the box shows wherever the outer view shows the sky.
#include "rendering/hardware/hw_portals.h"

#include <algorithm>
#include <cmath>

#include "common/console/c_cvars.h"
#include "common/rendering/hw_renderstate.h"
#include "records/actor.h"
#include "records/actorflags.h"
#include "records/levellocals.h"
#include "records/portals.h"
#include "rendering/hardware/hw_drawinfo.h"
#include "rendering/hardware/hw_renderview.h"
#include "rendering/software/bsppass.h"

CVAR(Bool, gl_noskyboxes, false, 0, nullptr);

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

void HW_NoteSkyPlane(HWDrawInfo *di, const Sector *sector, int plane)
{
	FSectorPortal *portal =
	    *gl_noskyboxes || sector == nullptr ? nullptr : PlanePortalInEffect(di->Level, sector, plane, true);
	if (portal != nullptr && portal->mType == PORTS_SKYVIEWPOINT && portal->mSkybox != nullptr &&
	    DrawingSkyboxes.size() < MaxNestedSkyboxes && !BeingDrawn(portal))
		di->Skyboxes.Note(portal);
	else
	{
		di->SkySeen = true;
		HWSkyDescriptor sky;
		HW_FillSkyDescriptor(sky, di->Level, sector, plane);
		di->Skies.Note(sky);
	}
}

bool HW_DrawSkyboxBackground(HWDrawInfo *di, FRenderState &state)
{
	FSectorPortal *portal = di->Skyboxes.Best();
	if (portal == nullptr) return false;
	// The walk took only live cameras, and nothing plays between the walk and the drawing.
	AActor *box = portal->mSkybox;
	if (box == nullptr || box->IsDestroyed()) return false;

	FRenderViewpoint vp = di->Viewpoint;
	const double t = vp.TicFrac;
	vp.Pos = (box->renderflags & ARF1_DONTINTERPOLATE) ? box->pos : box->Prev + (box->pos - box->Prev) * t;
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

	HWSceneContext *context = di->Owner;
	DrawingSkyboxes.push_back(portal);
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
	DrawingSkyboxes.pop_back();

	// The outer view starts with a depth of its own, over the box's colours.
	state.Clear(CT_Depth);
	state.UploadViewpoint(di->VPUniforms);
	return true;
}
