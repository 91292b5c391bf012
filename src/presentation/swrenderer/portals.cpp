/*
 * Draws the views seen through portal planes, such as sky boxes and stacked sectors, and through
 * mirrors and line portals. Each view moves the one shared viewpoint, narrows the window and the
 * open rows to the portal's outline, walks the level again and later puts the viewpoint back. Line
 * portals are first gathered as records, then drawn recursively; plane portals are popped from the
 * plane table in a loop. Sprites and other masked parts wait until the views inside are finished,
 * so every begin call on the slice, sprite and floor clip lists needs its end call in reverse
 * order.
 */
#include "presentation/swrenderer/portals.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "framework/console/cvars.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/utility/detmath.h"
#include "framework/utility/memarena.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/linesides.h"
#include "framework/textures/palette.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/floorclip3d.h"
#include "presentation/swrenderer/maskedwall.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/screenplanes.h"
#include "presentation/swrenderer/solidranges.h"
#include "presentation/swrenderer/spritedraw.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/visiblesprite.h"
#include "presentation/swrenderer/wallslices.h"
#include "presentation/renderview/viewsetup.h"
#include "simulation/world/portals.h"

CVAR(Bool, r_skyboxes, true, 0, "draw sky boxes and stacked sectors (off: their planes are drawn plain)");
CVAR(Bool, r_drawmirrors, true, 0, "draw mirror lines as mirrors (off: as walls)");
CVAR(Int, r_portal_recursions, 4, CVF_Archive,
     "line portal views drawn within each other (deeper ones are black)");

using swrenderer::SceneThreadContext;

namespace
{
	// The signed turn from one yaw to another in 2^32 steps a full turn: the shorter way round.
	int32_t ShortTurn(double from, double to)
	{
		// The unsigned wrap followed by the signed reading picks the shorter way. From 350 to 10
		// degrees the difference is -340, which wraps to 238609294 steps, a turn of +20.
		const double steps = std::fmod((to - from) * (4294967296.0 / 360.0), 4294967296.0);
		// NaN and infinity must go before the integer conversion, which is undefined for them.
		if (!std::isfinite(steps)) return 0;
		return int32_t(uint32_t(uint64_t(int64_t(std::nearbyint(steps)))));
	}

	// A point, yaw or height carried through a line's portal as the world's portal translations
	// carry them, but only reading the portal: those would bring a polyobject portal's rotation
	// up to date, a write that render threads must not make (RenderScene does it beforehand).
	void CarryXY(const FLinePortal &portal, const Line *line, double &x, double &y)
	{
		// The start of the entry line maps to the end of the exit line, as the two run in opposite
		// directions. With no rotation, v1 at (0,0) and the exit's v2 at (100,50), the point
		// (10,5) lands on (110,55).
		const DVector2 &o = line->v1->p, &d = portal.mDestination->v2->p;
		const double c = portal.mCosRot, s = portal.mSinRot;
		const double px = x - o.X, py = y - o.Y;
		x = c * px - s * py + d.X;
		y = c * py + s * px + d.Y;
	}
	void CarryYaw(const FLinePortal &portal, double &yaw)
	{
		// The last factor is 360 / 2^32, which turns binary angle steps back into degrees.
		yaw = det_BinaryAngle((yaw + portal.mAngleDiff) * det_DegToBam) * 8.381903171539307e-8;
	}
	void CarryZ(const FLinePortal &portal, const Line *line, double &z)
	{
		const Sector *from = line->frontsector, *to = portal.mDestination->frontsector;
		if (from == nullptr || to == nullptr) return;
		const DVector2 &o = line->v1->p, &d = portal.mDestination->v2->p;
		// Alignment 1 keeps the height above the floor and 2 the distance to the ceiling; other
		// values leave z as it is. An eye at 41 over a floor at 0 comes out at 169 over an exit
		// floor at 128.
		if (portal.mAlign == 1)
			z = z - from->floorplane.ZatPoint(o) + to->floorplane.ZatPoint(d);
		else if (portal.mAlign == 2)
			z = z - from->ceilingplane.ZatPoint(o) + to->ceilingplane.ZatPoint(d);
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
	InMirror = false;
	ShowCamera = false;
	InSkybox = false;
	DrawingPortals.clear();
	VisibleLinePortals.clear();
	CurrentLinePortal = nullptr;
	PortalPlaneStack.clear();
	PlaneViewStack.clear();
	CurrentPlaneView = 0;
	PlaneViewSerial = 0;
}

// Reads the viewpoint and the light setting as they are now, so it must run after a view is fully
// set up, and again after the outer view is put back.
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
	// The limit on plane views counts per call, so each line portal view, which makes its own
	// call, gets a full allowance.
	PlanePortalCount = 0;
	ScreenPlaneTable &planes = *Context->Planes;
	if (!planes.HasPortalPlanes() || level == nullptr) return;
	FloorClip3D &clip = *Context->FloorClip;
	clip.BeginSkyboxLevel();
	// While this is set, HidesSeg and HidesPoint hide nothing: the exit line of a surrounding line
	// portal has no meaning for an eye moved elsewhere.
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
	const int savedWindowX1 = WindowX1, savedWindowX2 = WindowX2;
	const int viewheight = ViewWindowHeight;

	// The walks inside this loop can put further portal planes into the same table, so it ends
	// only when a pop gives null.
	while (ScreenPlane *p = planes.PopPortalPlane())
	{
		if (p->x2 < p->x1) continue;
		FSectorPortal *portal = p->portal;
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
				// The count is taken back because no view was drawn; a plane drawn plain must not
				// use up the allowance.
				PlanePortalCount--;
				DrawPlain(p);
				continue;
			}
			vp.ExtraLightLevel = 0;
			light.ComputeFalloff(viewport, noLightFade, double(float(box->args[0]) * 0.25f));
			// Position and yaw are interpolated between tics: a box that moved from 0 to 8 stands
			// at 2 when the fraction is 0.25.
			const double t = vp.TicFrac;
			vp.Pos =
			    (box->renderflags & ARF1_DONTINTERPOLATE) ? box->pos : box->Prev + (box->pos - box->Prev) * t;
			// Starts from baseYaw, since vp.Yaw may still hold the previous view's yaw. ShortTurn
			// keeps a box going from 350 to 10 degrees from swinging the long way round; halfway
			// it adds 10 degrees, not -170.
			vp.Yaw = (box->PrevAngle + baseYaw) +
			         ShortTurn(box->PrevAngle, box->angle) * t * (360.0 / 4294967296.0);
			if (destination == nullptr) destination = box->CurSector;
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
			// Starts from the eye stored with the plane, not from vp.Pos, which an earlier turn of
			// the loop may have moved. Only X and Y are displaced.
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

		// From here until RemoveDrawing, IsDrawing answers true for this portal, which lets code
		// running during the walk tell that it is already inside it.
		DrawingPortals.push_back(portal);
		if (portal->mPartner != 0 && portal->mPartner < level->sectorPortals.Size())
			DrawingPortals.push_back(&level->sectorPortals[portal->mPartner]);
		if (destination != nullptr) vp.sector = destination;
		vp.ViewActor = nullptr;
		R_UpdateAngleTerms(vp, viewport.ViewWindow);

		// Each view starts its own 3D-floor clip entries and heights, and its 3D floors' planes
		// stay its own: another view's are at other places on the screen.
		clip.ForgetFakeFloors();
		clip.Heights.clear();
		// The serial goes up before use, so 0 stays the number of the view outside plane portals.
		// Only Reset sets it back, so views of separate calls don't share a number.
		CurrentPlaneView = ++PlaneViewSerial;
		planes.ClearKeepFake();
		Context->SolidRanges->Reset(p->x1, p->x2);
		WindowX1 = p->x1;
		WindowX2 = p->x2;
		for (int c = p->x1; c < p->x2; c++)
		{
			if (p->top[c] == PlaneColumnUnused)
			{
				// An unused column is closed by crossing its limits: with a view height of 200 it
				// is open from row 200 down to row -1, which holds no rows.
				pass.OpenTop[c] = int16_t(viewheight);
				pass.OpenBottom[c] = -1;
			}
			else
			{
				pass.OpenTop[c] = int16_t(p->top[c]);
				pass.OpenBottom[c] = int16_t(p->bottom[c]);
			}
		}
		Context->DrawSegs->BeginPortal();
		Context->SpriteList->BeginPortal();
		// One plane is pushed here and one view record after the walk, so the two stacks stay
		// equal in length and can be popped together below.
		PortalPlaneStack.push_back(p);

		// The portal's outline as a slice: sprites of the view behind it are cut by it.
		if (p->x1 < p->x2)
		{
			FFrameArena &arena = Context->FrameMemory;
			// Added after BeginPortal, so it belongs to this view's group, and before the walk,
			// while the open rows still show the portal's full outline.
			auto *window = new (arena.AllocBytes(sizeof(WallSlice))) WallSlice;
			window->x1 = int16_t(p->x1);
			window->x2 = int16_t(p->x2);
			window->silhouette = SilhouetteBoth;
			window->portalNumber = CurrentPortalNumber;
			window->clip.SetTopRows(arena, p->x1, p->x2, pass.OpenTop);
			window->clip.SetBottomRows(arena, p->x1, p->x2, pass.OpenBottom);
			Context->DrawSegs->Add(window);
		}

		pass.RenderLevel(level);
		clip.ResetClip();
		planes.Render();
		RemoveDrawing(portal);
		// The next turn overwrites the viewpoint, so what the masked pass needs is kept here.
		// Pitch and roll are left out because the loop doesn't change them.
		PlaneViewStack.push_back({vp.Pos, vp.Yaw, light.VisSetting, vp.ExtraLightLevel, CurrentPlaneView,
		                          std::move(clip.Heights)});
		// A moved-from container has no specified content, so it is emptied explicitly.
		clip.Heights.clear();
	}

	// The masked passes, last view first, each from its own view with its own 3D-floor heights;
	// each portal's own translucent surface goes over its view.
	while (!PlaneViewStack.empty())
	{
		PlaneViewRecord view = std::move(PlaneViewStack.back());
		PlaneViewStack.pop_back();
		vp.Pos = view.pos;
		vp.Yaw = view.yaw;
		vp.ExtraLightLevel = view.extraLight;
		light.ComputeFalloff(viewport, noLightFade, view.visibility);
		R_UpdateAngleTerms(vp, viewport.ViewWindow);
		CurrentPlaneView = view.number;
		clip.Heights = std::move(view.heights);
		swrenderer::RenderMaskedPass(Context, level);
		ScreenPlane *q = PortalPlaneStack.back();
		PortalPlaneStack.pop_back();
		if (q->alpha > 0 && q->texture != TextureService->SkyFlat() && q->x1 < q->x2)
			q->RenderTextured(Context, q->alpha, q->additive, true);
		Context->SpriteList->EndPortal();
		Context->DrawSegs->EndPortal();
	}

	vp.ViewActor = savedCamera;
	vp.sector = savedSector;
	vp.Pos = savedPos;
	light.ComputeFalloff(viewport, noLightFade, savedVisibility);
	vp.ExtraLightLevel = savedExtraLight;
	vp.Pitch = savedPitch;
	vp.Yaw = baseYaw;
	vp.Roll = savedRoll;
	R_UpdateAngleTerms(vp, viewport.ViewWindow);
	WindowX1 = savedWindowX1;
	WindowX2 = savedWindowX2;
	CurrentPlaneView = 0;
	InSkybox = false;
	clip.EndSkyboxLevel();
}

void ScenePortalState::AddLinePortal(Line *line, int x1, int x2, const int16_t *topRows,
                                     const int16_t *bottomRows)
{
	if (line == nullptr || x1 >= x2 || topRows == nullptr || bottomRows == nullptr) return;
	FFrameArena &arena = Context->FrameMemory;
	auto *record = new (arena.AllocBytes(sizeof(WallPortalRecord))) WallPortalRecord;
	record->source = line;
	// A line that is also a visual portal counts as a portal, not a mirror. A mirror is its own
	// destination, so the hiding tests work against the mirror line itself. A portal line without
	// a destination keeps null and is painted black later.
	record->mirror = line->special == MirrorLineSpecial && !line->isVisualPortal();
	const FLinePortal *portal = GetLinePortal(line);
	record->destination = record->mirror ? line : portal != nullptr ? portal->mDestination : nullptr;
	record->x1 = x1;
	record->x2 = x2;
	const size_t count = size_t(x2 - x1);
	record->topRows = static_cast<int16_t *>(arena.AllocBytes(count * sizeof(int16_t)));
	record->bottomRows = static_cast<int16_t *>(arena.AllocBytes(count * sizeof(int16_t)));
	// The rows come in indexed by screen column and are stored from 0: for x1 = 100 and x2 = 140
	// there are 40 entries, and column 100 is entry 0. They are copied because the caller's rows
	// may change before the view is drawn.
	std::copy(topRows + x1, topRows + x2, record->topRows);
	std::copy(bottomRows + x1, bottomRows + x2, record->bottomRows);
	VisibleLinePortals.push_back(record);
}

void ScenePortalState::RenderLinePortals(FLevelLocals *level)
{
	// The count is fixed first: drawing a view appends the records found inside it, and those are
	// drawn by its own recursion. Reading the size in the loop would draw them twice.
	const size_t count = VisibleLinePortals.size();
	for (size_t i = 0; i < count; i++)
		DrawLinePortalView(VisibleLinePortals[i], 0, level);
	CurrentLinePortal = nullptr;
	CurrentPortalNumber = 0;
	WindowX1 = Context->X1;
	WindowX2 = Context->X2;
}

bool ScenePortalState::HidesSeg(const Seg *seg, const DVector2 &view) const
{
	if (CurrentLinePortal == nullptr || InSkybox) return false;
	const Line *exit = CurrentLinePortal->destination;
	// What lies between the eye and the exit line is not seen, and the exit line hides itself
	// too, yet a two-sided exit line's back side, with the step it makes up into the room the
	// view comes out in, is what an eye behind that line sees. A mirror's line is walked as it
	// was: its view lies behind it.
	const Line *line = seg->linedef;
	if (!CurrentLinePortal->mirror && seg->backsector != nullptr && PortalLineSide(line->v1->p, exit) == 0 &&
	    PortalLineSide(line->v2->p, exit) == 0)
		return false;
	return ClipLineToPortal(line, exit, view);
}

bool ScenePortalState::HidesPoint(const DVector2 &p, bool playSide) const
{
	if (CurrentLinePortal == nullptr || InSkybox) return false;
	const Line *exit = CurrentLinePortal->destination;
	if (exit == nullptr) return false;
	if (playSide && (exit->flags & ML_CLASSIC_SIDE_TEST)) return PointOnLineSide(p.X, p.Y, exit) == 1;
	return PortalLineSide(p, exit) > 0;
}

void ScenePortalState::PaintLinePortal(const WallPortalRecord *record)
{
	const SceneViewport &viewport = *Context->Viewport;
	if (viewport.Target == nullptr) return;
	// Finds the palette entry nearest black by squared length; the strict comparison keeps the
	// lowest index on a tie. Entry 255 is not considered.
	int black = 0;
	uint32_t bestDistance = UINT32_MAX;
	for (int i = 0; i < 255; i++)
	{
		const uint32_t c = GamePalette.BaseColors[i];
		const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
		const uint32_t distance = r * r + g * g + b * b;
		if (distance < bestDistance) bestDistance = distance, black = i;
	}
	const bool bgra = viewport.Target->IsBgra();
	const uint32_t colour = GamePalette.BaseColors[black] | 0xFF000000u;
	const int width = viewport.Target->GetWidth();
	// Clamping the column doesn't shift the rows, since they are indexed from the record's own x1.
	for (int c = std::max(record->x1, 0); c < record->x2 && c < width; c++)
	{
		const int top = std::max<int>(record->topRows[c - record->x1], 0);
		const int bottom = std::min<int>(record->bottomRows[c - record->x1], ViewWindowHeight);
		for (int y = top; y < bottom; y++)
		{
			uint8_t *dest = viewport.DestAddress(c, y);
			if (bgra)
				std::memcpy(dest, &colour, 4);
			else
				*dest = uint8_t(black);
		}
	}
}

void ScenePortalState::DrawLinePortalView(WallPortalRecord *record, int depth, FLevelLocals *level)
{
	// With a limit of 4, depths 0 to 3 are drawn and depth 4 is painted; a limit of 0 paints every
	// line portal.
	if (depth >= *r_portal_recursions || record->destination == nullptr)
	{
		PaintLinePortal(record);
		return;
	}
	SceneViewport &viewport = *Context->Viewport;
	FRenderViewpoint &vp = viewport.Viewpoint;
	SceneBspPass &pass = *Context->BspPass;
	const DVector3 savedPos = vp.Pos, savedStart = vp.SegmentStart, savedEnd = vp.SegmentEnd;
	const double savedYaw = vp.Yaw;
	Sector *const savedSector = vp.sector;
	// Records from this index on were found by this view. With 3 present and 2 added, this view
	// draws 3 and 4, while those they add start at 5 and belong to the deeper calls.
	const size_t first = VisibleLinePortals.size();
	bool crossing = false;

	CurrentPortalNumber++;
	const int32_t number = CurrentPortalNumber;
	const Line *line = record->source;
	if (record->mirror)
	{
		// The view reflected about the mirror line; height and path stay.
		InMirror = true;
		const DVector2 a = line->v1->p, d = line->v2->p - a;
		// The two axis cases need no division, and the first also catches a line of zero length,
		// which would otherwise divide by zero.
		if (d.X == 0)
			vp.Pos.X = 2 * a.X - vp.Pos.X;
		else if (d.Y == 0)
			vp.Pos.Y = 2 * a.Y - vp.Pos.Y;
		else
		{
			const DVector2 p(vp.Pos.X, vp.Pos.Y);
			// Projects the eye onto the line and mirrors it about the foot. For a line from (0,0)
			// along (1,1) and an eye at (4,0), t is 2, the foot (2,2) and the result (0,4).
			const double t = ((p.X - a.X) * d.X + (p.Y - a.Y) * d.Y) / (d.X * d.X + d.Y * d.Y);
			const DVector2 q = (a + d * t) * 2 - p;
			vp.Pos.X = q.X;
			vp.Pos.Y = q.Y;
		}
		// The factor is 360 / pi, twice the line's angle in degrees. A line at 90 degrees turns a
		// yaw of 30 into 150.
		vp.Yaw = std::atan2(d.Y, d.X) * 114.59155902616465 - vp.Yaw;
	}
	else
	{
		// Not null here: a record that is no mirror gets a destination only from an existing
		// portal, and a null destination has already returned.
		const FLinePortal &portal = *GetLinePortal(line);
		CarryXY(portal, line, vp.Pos.X, vp.Pos.Y);
		CarryZ(portal, line, vp.Pos.Z);
		CarryYaw(portal, vp.Yaw);
		// The camera's path is carried along with the eye, because the crossing test below
		// compares it with the exit line.
		CarryXY(portal, line, vp.SegmentStart.X, vp.SegmentStart.Y);
		CarryXY(portal, line, vp.SegmentEnd.X, vp.SegmentEnd.Y);
		if (record->destination->frontsector != nullptr) vp.sector = record->destination->frontsector;
		crossing = R_CameraCrossesPortalExit(vp, record->destination);
	}
	R_UpdateAngleTerms(vp, viewport.ViewWindow);
	CopyViewToAnchor();

	WallPortalRecord *previous = CurrentLinePortal;
	// Must be set before the walk, since HidesSeg and HidesPoint read the exit line from it.
	CurrentLinePortal = record;
	const bool savedShowCamera = ShowCamera;
	// A camera that has just walked through this portal stands right before the eye carried
	// through it and would face its own sprite.
	ShowCamera = !crossing;
	const uint16_t savedMirrorFlags = MirrorFlags;
	// Toggled, not set: a mirror seen in a mirror flips the image back, while an ordinary portal
	// leaves the bit alone.
	if (record->mirror) MirrorFlags ^= 1;
	Context->Planes->ClearKeepFake();
	Context->SolidRanges->Reset(record->x1, record->x2);
	WindowX1 = record->x1;
	WindowX2 = record->x2;
	std::copy(record->topRows, record->topRows + (record->x2 - record->x1), pass.OpenTop + record->x1);
	std::copy(record->bottomRows, record->bottomRows + (record->x2 - record->x1),
	          pass.OpenBottom + record->x1);
	// The view's slices and sprites are sorted and drawn apart from the view around it.
	Context->DrawSegs->BeginPortal();
	Context->SpriteList->BeginPortal();
	// The view's 3D floors cut its own slabs.
	Context->FloorClip->BeginSkyboxLevel();

	pass.RenderLevel(level);
	Context->FloorClip->ResetClip();
	// Hidden for this view's walk only: the views within it see the camera again.
	ShowCamera = true;
	Context->Planes->Render();
	DrawPlanePortalViews(level);
	const size_t last = VisibleLinePortals.size();
	for (size_t i = first; i < last; i++)
		DrawLinePortalView(VisibleLinePortals[i], depth + 1, level);

	// The nested views have raised the number and left their own window behind, so both are set
	// back for this view's masked pass. The highest number returns afterwards: if view 1 contained
	// view 2, the next one beside it becomes 3.
	const int32_t highest = CurrentPortalNumber;
	CurrentPortalNumber = number;
	WindowX1 = record->x1;
	WindowX2 = record->x2;
	swrenderer::RenderMaskedPass(Context, level);
	Context->FloorClip->EndSkyboxLevel();
	Context->SpriteList->EndPortal();
	Context->DrawSegs->EndPortal();

	MirrorFlags = savedMirrorFlags;
	InMirror = false;
	ShowCamera = savedShowCamera;
	CurrentPortalNumber = highest;
	CurrentLinePortal = previous;
	vp.Pos = savedPos;
	vp.Yaw = savedYaw;
	vp.SegmentStart = savedStart;
	vp.SegmentEnd = savedEnd;
	vp.sector = savedSector;
	// The angle terms derive from the yaw just restored, and the anchor copy follows so that it
	// holds the outer view again.
	R_UpdateAngleTerms(vp, viewport.ViewWindow);
	CopyViewToAnchor();
}
