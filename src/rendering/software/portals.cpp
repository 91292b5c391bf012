/*
 * Serves portal planes one at a time: each is drawn as a plain surface or turned into a new
 * viewpoint whose level walk is confined to the plane's columns and rows. These views overwrite
 * the thread's shared viewpoint, light falloff and clip arrays, so the main view's values are
 * saved first and put back at the end. Walls and planes are drawn on the way in while positions
 * and planes are stacked; the masked passes then unwind those stacks in reverse. Reset has to run
 * before the main walk, since it sets the full window and empties the stacks.
 */
#include "rendering/software/portals.h"

#include <algorithm>
#include <cmath>

#include "common/console/c_cvars.h"
#include "common/statusbar/viewwindow.h"
#include "common/utility/memarena.h"
#include "common/utility/services/textureservice.h"
#include "records/actor.h"
#include "records/actorflags.h"
#include "records/levellocals.h"
#include "rendering/software/bsppass.h"
#include "rendering/software/maskedwall.h"
#include "rendering/software/scenecontext.h"
#include "rendering/software/screenplanes.h"
#include "rendering/software/solidranges.h"
#include "rendering/software/spritedraw.h"
#include "rendering/software/viewport.h"
#include "rendering/software/visiblesprite.h"
#include "rendering/software/wallslices.h"
#include "rendering/viewsetup.h"

CVAR(Bool, r_skyboxes, true, 0, "draw sky boxes and stacked sectors (off: their planes are drawn plain)");

using swrenderer::SceneThreadContext;

namespace
{
	// The signed turn from one yaw to another in 2^32 steps a full turn: the shorter way round.
	int32_t ShortTurn(double from, double to)
	{
		// fmod keeps the value inside one turn, so the integer casts stay in range. Narrowing to
		// 32 bits then folds it to the shorter way: 350 to 10 is -340 degrees, which wraps to +20.
		// Exactly half a turn comes out negative.
		const double steps = std::fmod((to - from) * (4294967296.0 / 360.0), 4294967296.0);
		// Converting an infinity or not-a-number to an integer is undefined, so such angles count
		// as no turn.
		if (!std::isfinite(steps)) return 0;
		return int32_t(uint32_t(uint64_t(int64_t(std::nearbyint(steps)))));
	}

	bool SkyBoxIsLive(const AActor *actor)
	{
		return actor != nullptr && !actor->IsDestroyed();
	}
} // namespace

void ScenePortalState::Reset()
{
	WindowX1 = Context->X1;
	WindowX2 = Context->X2;
	CurrentPortalNumber = 0;
	MirrorFlags = 0;
	InSkybox = false;
	DrawingPortals.clear();
	ViewPosStack.clear();
	PortalPlaneStack.clear();
}

void ScenePortalState::CopyViewToAnchor()
{
	const FRenderViewpoint &vp = Context->Viewport->Viewpoint;
	AnchorViewPos = vp.Pos;
	AnchorPitch = vp.Pitch;
	AnchorYaw = vp.Yaw;
	AnchorRoll = vp.Roll;
	AnchorExtraLight = vp.ExtraLightLevel;
	AnchorVisibility = Context->Light->VisSetting;
}

bool ScenePortalState::IsDrawing(const FSectorPortal *portal) const
{
	return std::find(DrawingPortals.begin(), DrawingPortals.end(), portal) != DrawingPortals.end();
}

void ScenePortalState::RemoveDrawing(const FSectorPortal *portal)
{
	auto it = std::find(DrawingPortals.begin(), DrawingPortals.end(), portal);
	if (it != DrawingPortals.end()) DrawingPortals.erase(it);
}

void ScenePortalState::DrawPlain(ScreenPlane *plane)
{
	if (plane->x1 != plane->x2) plane->Render(Context, 0x10000, false, false);
}

void ScenePortalState::DrawPlanePortalViews(FLevelLocals *level)
{
	PlanePortalCount = 0;
	ScreenPlaneTable &planes = *Context->Planes;
	if (!planes.HasPortalPlanes() || level == nullptr) return;
	InSkybox = true;

	SceneViewport &viewport = *Context->Viewport;
	FRenderViewpoint &vp = viewport.Viewpoint;
	ViewLightFalloff &light = *Context->Light;
	SceneBspPass &pass = *Context->BspPass;
	const bool noLightFade = light.NoLightFade;
	const DVector3 savedPos = vp.Pos;
	const double savedPitch = vp.Pitch, baseYaw = vp.Yaw, savedRoll = vp.Roll;
	const int32_t savedExtraLight = vp.ExtraLightLevel;
	AActor *const savedCamera = vp.ViewActor;
	Sector *const savedSector = vp.sector;
	const double savedVisibility = light.VisSetting;
	const int viewheight = ViewWindowHeight;

	while (ScreenPlane *p = planes.PopPortalPlane())
	{
		if (p->x2 < p->x1) continue;
		FSectorPortal *portal = p->portal;
		// PlanePortalCount counts only views that are really drawn, as the fallbacks below take
		// their increment back. The limit ends chains of portals that keep exposing further ones.
		if (!*r_skyboxes || PlanePortalCount == MaxPlanePortalViews || portal == nullptr)
		{
			DrawPlain(p);
			continue;
		}
		PlanePortalCount++;
		Sector *destination = portal->mDestination;
		if (portal->mType == PORTS_SKYVIEWPOINT)
		{
			// The walk only makes portal planes of live sky boxes; one destroyed since shows the
			// plane itself. Render threads write no play data, so the portal keeps its pointer.
			const AActor *box = portal->mSkybox;
			if (!SkyBoxIsLive(box))
			{
				PlanePortalCount--;
				DrawPlain(p);
				continue;
			}
			vp.ExtraLightLevel = 0;
			// args[0] counts in quarters: 8 gives a visibility of 2.0.
			light.ComputeFalloff(viewport, noLightFade, double(float(box->args[0]) * 0.25f));
			const double t = vp.TicFrac;
			vp.Pos = (box->renderflags & ARF1_DONTINTERPOLATE) ? box->pos : box->Prev + (box->pos - box->Prev) * t;
			// A box that turned from 350 to 10 during the tic has moved +20 degrees, so t = 0.5
			// adds 10 to its old angle and the view does not swing back the long way.
			vp.Yaw = (box->PrevAngle + baseYaw) + ShortTurn(box->PrevAngle, box->angle) * t * (360.0 / 4294967296.0);
			if (destination == nullptr) destination = box->CurSector;
			// Portal planes found inside the box have to start from the box's view, so the anchor
			// moves there before the walk.
			AnchorViewPos = vp.Pos;
			AnchorPitch = vp.Pitch;
			AnchorYaw = vp.Yaw;
			AnchorRoll = vp.Roll;
			AnchorExtraLight = 0;
			AnchorVisibility = light.VisSetting;
		}
		else if (portal->mType == PORTS_STACKEDSECTORTHING || portal->mType == PORTS_PORTAL ||
		         portal->mType == PORTS_LINKEDPORTAL)
		{
			vp.ExtraLightLevel = p->extraLight;
			light.ComputeFalloff(viewport, noLightFade, p->visibility);
			vp.Pos = DVector3(p->viewPos.X + portal->mDisplacement.X, p->viewPos.Y + portal->mDisplacement.Y,
			                  p->viewPos.Z);
			vp.Yaw = p->viewAngle;
		}
		else
		{
			PlanePortalCount--;
			DrawPlain(p);
			continue;
		}

		// While a portal is listed, IsDrawing reports it and its planes are handled as ordinary
		// ones, which keeps a view from opening itself again. Partner index 0 stands for no
		// partner.
		DrawingPortals.push_back(portal);
		if (portal->mPartner != 0 && portal->mPartner < level->sectorPortals.Size())
			DrawingPortals.push_back(&level->sectorPortals[portal->mPartner]);
		if (destination != nullptr) vp.sector = destination;
		vp.ViewActor = nullptr;
		R_UpdateAngleTerms(vp, viewport.ViewWindow);

		planes.ClearKeepFake();
		Context->SolidRanges->Reset(p->x1, p->x2);
		WindowX1 = p->x1;
		WindowX2 = p->x2;
		for (int c = p->x1; c < p->x2; c++)
		{
			if (p->top[c] == PlaneColumnUnused)
			{
				// An opening whose top lies below its bottom is empty, so nothing shows in a
				// column the plane does not cover.
				pass.OpenTop[c] = int16_t(viewheight);
				pass.OpenBottom[c] = -1;
			}
			else
			{
				pass.OpenTop[c] = int16_t(p->top[c]);
				pass.OpenBottom[c] = int16_t(p->bottom[c]);
			}
		}
		// These two calls are matched by the EndPortal pair in the masked loop, one pair for each
		// stacked view.
		Context->Slices->BeginPortal();
		Context->Sprites->BeginPortal();
		ViewPosStack.push_back(vp.Pos);
		PortalPlaneStack.push_back(p);

		// The portal's outline as a slice: sprites of the view behind it are cut by it.
		if (p->x1 < p->x2)
		{
			FFrameArena &arena = Context->FrameMemory;
			// The slice is built in frame memory, so it is never deleted here and must not be kept
			// past the frame.
			auto *window = new (arena.AllocBytes(sizeof(WallSlice))) WallSlice;
			window->x1 = int16_t(p->x1);
			window->x2 = int16_t(p->x2);
			window->silhouette = SilhouetteBoth;
			window->portalNumber = CurrentPortalNumber;
			window->clip.SetTopRows(arena, p->x1, p->x2, pass.OpenTop);
			window->clip.SetBottomRows(arena, p->x1, p->x2, pass.OpenBottom);
			Context->Slices->Add(window);
		}

		pass.RenderLevel(level);
		// The view's own planes must be drawn before the next portal plane is taken, because
		// ClearKeepFake then prepares the table for another view.
		planes.Render();
		RemoveDrawing(portal);
	}

	// The masked passes, last view first; each portal's own translucent surface goes over its view.
	while (!ViewPosStack.empty())
	{
		vp.Pos = ViewPosStack.back();
		ViewPosStack.pop_back();
		swrenderer::RenderSceneSprites(Context, level);
		DrawMaskedSlices(Context);
		ScreenPlane *q = PortalPlaneStack.back();
		PortalPlaneStack.pop_back();
		if (q->alpha > 0 && q->texture != TextureService->SkyFlat() && q->x1 < q->x2)
			q->RenderTextured(Context, q->alpha, q->additive, true);
		Context->Sprites->EndPortal();
		Context->Slices->EndPortal();
	}

	vp.ViewActor = savedCamera;
	vp.sector = savedSector;
	vp.Pos = savedPos;
	light.ComputeFalloff(viewport, noLightFade, savedVisibility);
	vp.ExtraLightLevel = savedExtraLight;
	vp.Pitch = savedPitch;
	vp.Yaw = baseYaw;
	vp.Roll = savedRoll;
	// The sines and clip terms derive from yaw and pitch, so they are recomputed only once both
	// are restored.
	R_UpdateAngleTerms(vp, viewport.ViewWindow);
	WindowX1 = Context->X1;
	WindowX2 = Context->X2;
	InSkybox = false;
}
