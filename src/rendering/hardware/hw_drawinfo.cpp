// The scene driver: views taken from and returned to the context's pool, the frustum closed in
// the clipper before the walk, and the lists drawn in pass order with depth testing.
#include "rendering/hardware/hw_drawinfo.h"

#include <cmath>

#include "common/console/c_cvars.h"
#include "records/levellocals.h"
#include "rendering/hardware/hw_lighting.h"

CVAR(Bool, gl_render_walls, true, 0, nullptr);
CVAR(Bool, gl_render_flats, true, 0, nullptr);
CVAR(Bool, gl_multithread, true, CVF_Archive | CVF_GlobalConfig, nullptr);

HWSceneContext::~HWSceneContext()
{
	for (HWDrawInfo *di : FreeList)
		delete di;
}

HWDrawInfo *HWSceneContext::TakeDrawInfo()
{
	if (FreeList.empty()) return new HWDrawInfo(this);
	HWDrawInfo *di = FreeList.back();
	FreeList.pop_back();
	return di;
}

void HWSceneContext::ReturnDrawInfo(HWDrawInfo *di)
{
	di->Level = nullptr;
	FreeList.push_back(di);
}

HWDrawInfo *HWDrawInfo::Acquire(HWSceneContext *context, FLevelLocals *level,
                                const FRenderViewpoint &viewpoint)
{
	HWDrawInfo *di = context->TakeDrawInfo();
	di->Level = level;
	di->Viewpoint = viewpoint;
	di->Clipper = &context->MainClipper;
	di->Clipper->Clear();
	di->Clipper->viewpoint = &di->Viewpoint;
	di->LightMode = R_HardwareLightMode(level);
	for (HWItemList &list : di->Lists)
		list.Reset();
	di->Walls.clear();
	di->Flats.clear();
	di->WallsProcessed = di->FlatsProcessed = di->SubsectorsVisited = 0;
	context->CurrentView = di;
	return di;
}

void HWDrawInfo::Release()
{
	for (HWItemList &list : Lists)
		list.Reset();
	Owner->CurrentView = nullptr;
	Owner->ReturnDrawInfo(this);
}

void HWDrawInfo::QueueWall(const HWWallPiece &wall, HWListKind list)
{
	Lists[list].items.push_back({true, uint32_t(Walls.size())});
	Walls.push_back(wall);
}

void HWDrawInfo::QueueFlat(const HWFlatPiece &flat, HWListKind list)
{
	Lists[list].items.push_back({false, uint32_t(Flats.size())});
	Flats.push_back(flat);
}

void HWDrawInfo::BuildScene(FRenderState &state)
{
	// The directions outside the frustum are closed first. The half-angle covers the screen's
	// corners at the view's pitch; a view pitched so far that its corners pass overhead closes
	// nothing.
	const double hTan =
	    std::fabs(VPUniforms.ProjectionMatrix[0]) > 0 ? 1.0 / VPUniforms.ProjectionMatrix[0] : 1.0;
	const double vTan =
	    std::fabs(VPUniforms.ProjectionMatrix[5]) > 0 ? 1.0 / VPUniforms.ProjectionMatrix[5] : 1.0;
	const double pitch = std::fabs(Viewpoint.Pitch) * M_PI / 180;
	const double along = std::cos(pitch) - vTan * std::sin(pitch);
	if (along > 0.01)
	{
		const double half = std::atan2(hTan, along) * 180 / M_PI + 1.0;
		if (half < 179)
		{
			const double yaw = Viewpoint.Yaw;
			auto bam = [](double degrees)
			{ return uint32_t(int64_t(std::nearbyint(degrees * 4294967296.0 / 360))); };
			const uint32_t f = PseudoFromBam(bam(yaw - half)), g = PseudoFromBam(bam(yaw + half));
			if (f < g)
			{
				Clipper->CloseRange(g, 0xFFFFFFFFu);
				Clipper->CloseRange(0, f);
			}
			else
				Clipper->CloseRange(g, f);
		}
	}
	HW_SectorGeometry().Update(Level);
	RenderBSP(Level->nodes.Size() > 0 ? &Level->nodes[Level->nodes.Size() - 1] : nullptr, state);
}

void HWDrawInfo::DrawScene(FRenderState &state)
{
	state.EnableDepthTest(true);
	state.SetDepthMask(true);
	state.SetDepthFunc(DF_Less);
	state.SetCulling(Cull_None);
	state.EnableTexture(true);
	state.mLightMode = LightMode;
	state.SetRenderStyle(FBlendStyle{1, 1, 0, 0});
	auto drawList = [&](HWListKind kind)
	{
		for (const HWItemList::Item &item : Lists[kind].items)
		{
			if (item.isWall)
			{
				HWRenderTimer timer(rtWallRender);
				Walls[item.index].Draw(this, state);
			}
			else
			{
				HWRenderTimer timer(rtFlatRender);
				Flats[item.index].Draw(this, state);
			}
		}
	};
	// Opaque parts without the alpha test, then masked ones with it; translucent ones last,
	// blended over what is behind them without writing depth.
	state.AlphaFunc(-1.0f);
	drawList(PlainWalls);
	drawList(PlainFlats);
	state.AlphaFunc(0.5f);
	drawList(MaskedWalls);
	drawList(MaskedFlats);
	state.SetRenderStyle(FBlendStyle{1, 2, 3, 0});
	state.SetDepthMask(false);
	state.AlphaFunc(0.0f);
	drawList(Translucent);
	state.SetRenderStyle(FBlendStyle{1, 1, 0, 0});
	state.AlphaFunc(0.5f);
	state.mSurfaceUniforms.LightLevel = -1.0f;
	state.mLightMode = -1;
	state.SetColor(1, 1, 1, 1);
	state.EnableDepthTest(false);
	state.SetDepthMask(false);
}
