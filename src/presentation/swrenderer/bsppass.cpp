/*
 * Walks the level's BSP tree front to back for one render thread and hands the segs, planes and 3D
 * floors it meets to clipping and plane lookup. RenderLevel starts at the root; RenderNode takes
 * the viewer's side first and goes on to the far side only if its box covers a column still open.
 * RenderSubsector swaps in the look of a height-transfer control sector, looks up the planes,
 * collects sprites and particles, then sends the segs through SWRenderLine. Near-first order is
 * what lets solid walls hide whatever is visited later. Subsectors holding polyobjects go through
 * a tree of their own while InSubsector still names the level's subsector.
 */
#include "presentation/swrenderer/bsppass.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "framework/statusbar/viewwindow.h"
#include "framework/console/cvars.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/narrowing.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/actor.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/portals.h"
#include "presentation/renderview/polyobjpieces.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/screenplanes.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/floorclip3d.h"
#include "presentation/swrenderer/spriteprojection.h"
#include "presentation/swrenderer/viewport.h"

EXTERN_CVAR(Bool, r_drawmirrors);

EXTERN_CVAR(Bool, r_fullbrightignoresectorcolor);

CVAR(Bool, r_3dfloors, true, 0, "draw 3D floors in the software renderer");

namespace
{
	// Shared level data that render threads mark: OR-ed atomically so no thread loses another's bit.
	constexpr uint16_t SectorDrawnFlag = 0x80;
	constexpr uint16_t SubsectorSeenFlag = 0x2;
	constexpr uint32_t LineMappedFlag = 0x100;

	template <class T> void AtomicOr(T &word, T bits)
	{
		// Relaxed order is enough because just the bits matter: no other data is published by
		// setting them.
		std::atomic_ref<T>(word).fetch_or(bits, std::memory_order_relaxed);
	}
	// Other render threads may be setting bits of the same word.
	template <class T> T AtomicRead(T &word)
	{
		return std::atomic_ref<T>(word).load(std::memory_order_relaxed);
	}
} // namespace

namespace
{
	// The plane seen from its other side, a hair beyond it.
	Secplane TurnedOver(const Secplane &plane, double nudge)
	{
		// With a flat water plane at z 64 (normal 0,0,1 and D -64) and a nudge of 1/65536, the
		// result has normal 0,0,-1 and D 64 - 1/65536, so it lies at z 64 - 1/65536: a ceiling
		// just under the water line. The normal, negiC and D have to change sign together or
		// height queries on the plane would disagree with its distance test.
		Secplane out;
		out.normal = -plane.normal;
		out.negiC = -plane.negiC;
		out.D = -(plane.D + nudge);
		return out;
	}

	// The light a control sector gives the sectors under it: its level and both planes' own.
	void TakeControlLight(Sector *scratch, const Sector *control)
	{
		scratch->lightlevel = control->lightlevel;
		for (int pos : {SECTOR_FLOOR, SECTOR_CEILING})
		{
			scratch->planes[pos].Light = control->planes[pos].Light;
			// Only the absolute-lighting bit comes from the control plane; the other flags stay
			// those of the sector copied into scratch. Without that bit the copied Light would be
			// read in the wrong mode.
			scratch->planes[pos].Flags = (scratch->planes[pos].Flags & ~uint32_t(PLANEF_ABSLIGHTING)) |
			                             (control->planes[pos].Flags & PLANEF_ABSLIGHTING);
		}
	}

	// The texture placement of a plane, from another plane's.
	void TakeTransform(SectorPlanePart &to, const SectorPlanePart &from)
	{
		// Only the placement moves. Texture, light, flags and alpha of the target stay, so callers
		// set the texture separately.
		to.xoffs = from.xoffs;
		to.yoffs = from.yoffs;
		to.baseyoffs = from.baseyoffs;
		to.xscale = from.xscale;
		to.yscale = from.yscale;
		to.angle = from.angle;
		to.baseangle = from.baseangle;
	}

	// Signed: positive on the side the normal points to, which is above a floor and below a
	// ceiling. Callers compare it with 1/65536 instead of 0 so that an eye resting exactly on the
	// plane falls on a fixed side.
	double PlaneDistance(const Secplane &plane, const DVector3 &p)
	{
		return plane.normal.X * p.X + plane.normal.Y * p.Y + plane.normal.Z * p.Z + plane.D;
	}

	// Accepts a null sector, so the viewer's sector and a seg's front sector can be passed without
	// a test of their own.
	bool HasHeightTransfer(const Sector *sector)
	{
		return sector != nullptr && sector->heightsec != nullptr &&
		       !(sector->MoreFlags & SECMF_IGNOREHEIGHTSEC);
	}
} // namespace

void (*SWRenderLine::RangeHook)(swrenderer::SceneThreadContext *, const Seg *, int, int, bool) = nullptr;

// Rejects the seg by facing, projection and portal window, gathers the heights at both ends,
// classifies the opening and passes the column range to ClipRange. `back` is used only for
// FakeBack3D; the other kinds take the seg's own back sector. The early returns leave the height
// fields as the previous seg set them, so these mean nothing until a seg gets past them.
void SWRenderLine::RenderSeg(Seg *seg, Subsector *subsector, Sector *front, ScreenPlane *floorPlane,
                             ScreenPlane *ceilingPlane, Sector *back, Floor3DKind kind)
{
	CurSeg = seg;
	Kind = kind;
	ClipBottomFront = ClipTopFront = false;
	FloorPlane = floorPlane;
	CeilingPlane = ceilingPlane;
	InSubsector = subsector;
	Front = front;
	const FRenderViewpoint &vp = Thread->Viewport->Viewpoint;
	const DVector2 view(vp.Pos.X, vp.Pos.Y);
	const DVector2 p1 = seg->v1->p - view, p2 = seg->v2->p - view;
	// This is the cross product p1 x p2, which is negative when v2 lies clockwise of v1 as seen
	// from the eye. With the eye at 0,0, v1 at -1,1 and v2 at 1,1 it gives -2 and the seg is kept;
	// with the ends exchanged it gives 2 and the seg is dropped as a back face. Zero means the seg
	// is seen edge on.
	if (p1.Y * (p1.X - p2.X) + p1.X * (p2.Y - p1.Y) >= 0) return;
	const ScenePortalState &portals = *Thread->Portals;
	if (Coords.Project(*Thread->Viewport, ViewWindowWidth, portals.Mirrored(), p1, p2, seg)) return;
	// Column ranges are half open, so a seg that ends exactly where the portal window begins has
	// no column in it.
	if (Coords.x1 >= portals.WindowX2 || Coords.x2 <= portals.WindowX1) return;

	SolidRangeList &ranges = *Thread->SolidRanges;
	// A seg without a linedef has no wall to draw, but an exposed one still proves that the
	// subsector is in view.
	if (seg->linedef == nullptr)
	{
		if (ranges.IsExposed(Coords.x1, Coords.x2)) AtomicOr(subsector->flags, SubsectorSeenFlag);
		return;
	}
	if (portals.HidesSeg(seg, view)) return;

	frontCeil1 = front->ceilingplane.ZatPoint(seg->v1);
	frontCeil2 = front->ceilingplane.ZatPoint(seg->v2);
	frontFloor1 = front->floorplane.ZatPoint(seg->v1);
	frontFloor2 = front->floorplane.ZatPoint(seg->v2);
	// A 3D floor volume arrives as a ready-made back sector and skips the control sector
	// substitution below; a seg's real back sector goes through it.
	Back = kind == FakeBack3D ? back : seg->backsector;
	if (kind == FakeBack3D && Back == nullptr) return;
	// The front ceiling heights and the projected columns must be known by now: the substitution
	// uses them to decide whether this opening looks into deep water. BackScratch is separate from
	// the scratch sector that may hold the front, so both stay valid together.
	if (Back != nullptr && kind != FakeBack3D)
		Back = Thread->BspPass->SubstituteControlSector(Back, &BackScratch, nullptr, nullptr, seg, frontCeil1,
		                                                frontCeil2, Coords.x1, Coords.x2);
	if (Back != nullptr)
	{
		backCeil1 = Back->ceilingplane.ZatPoint(seg->v1);
		backCeil2 = Back->ceilingplane.ZatPoint(seg->v2);
		backFloor1 = Back->floorplane.ZatPoint(seg->v1);
		backFloor2 = Back->floorplane.ZatPoint(seg->v2);
		if (kind == FakeBack3D)
		{
			// Here the back floor is the volume's top and the back ceiling its bottom. The bottom
			// is clipped to the front when the top lies at or below the front floor at both ends,
			// the top when the volume's bottom lies at or above the front ceiling at both ends.
			ClipBottomFront = backFloor1 <= frontFloor1 && backFloor2 <= frontFloor2;
			ClipTopFront = frontCeil1 <= backCeil1 && frontCeil2 <= backCeil2;
		}
	}
	// Limited to ordinary segs: the 3D floor kinds need their edges even between sectors that look
	// alike.
	if (kind == Normal3D && ChangesNothing())
	{
		// The flag is read first so that an already marked subsector costs neither the range scan
		// nor an atomic write to a shared word.
		if (!(AtomicRead(subsector->flags) & SubsectorSeenFlag) && ranges.IsExposed(Coords.x1, Coords.x2))
			AtomicOr(subsector->flags, SubsectorSeenFlag);
		return;
	}
	Prepared = false;
	// Both answers rest on Back and the heights gathered above, and they are set before ClipRange
	// because it is handed this object.
	DoorClosed = BackIsShut();
	Solid = IsSolid();
	if (ranges.ClipRange(Coords.x1, Coords.x2, Solid, this)) AtomicOr(subsector->flags, SubsectorSeenFlag);
}

// Valid only when Back is set, since the back heights are otherwise left over from an earlier seg;
// callers test for null first. Both ends must be closed, because with sloped planes one end can
// touch while the other leaves a gap. Front 0 to 128 against back 128 to 256 is closed: the back
// floor reaches the front ceiling.
bool SWRenderLine::ClosedAtBack() const
{
	return (backCeil1 <= frontFloor1 && backCeil2 <= frontFloor2) ||
	       (backFloor1 >= frontCeil1 && backFloor2 >= frontCeil2);
}

// Finds a back sector with no height of its own, such as a shut door, whose gaps are covered by
// wall textures. Front 0 to 128 and back 16 to 16 needs both an upper texture (16 is below 128)
// and a lower one (16 is above 0); if either is missing the line stays open. A line that
// ClosedAtBack already covers answers false here, so callers that want any closed line must ask
// both.
bool SWRenderLine::BackIsShut() const
{
	if (Back == nullptr || IsVisualPortalFront() || ClosedAtBack()) return false;
	// Both ceilings sky: the sky shows through the opening.
	const int sky = TextureService->SkyFlat();
	if (Front->GetTexture(SECTOR_CEILING).GetIndex() == sky &&
	    Back->GetTexture(SECTOR_CEILING).GetIndex() == sky)
		return false;
	// Open at either end is enough to count as open.
	if (backCeil1 > backFloor1 || backCeil2 > backFloor2) return false;
	const Side *side = CurSeg->sidedef;
	if (!(backCeil1 >= frontCeil1 && backCeil2 >= frontCeil2) &&
	    !(side != nullptr && side->GetTexture(0).isValid()))
		return false;
	// The back floor does not rise above the front floor at either end, so no lower wall shows and
	// no lower texture is needed.
	if (backFloor1 <= frontFloor1 && backFloor2 <= frontFloor2) return true;
	return side != nullptr && side->GetTexture(2).isValid();
}

bool SWRenderLine::IsVisualPortalFront() const
{
	const Line *line = CurSeg->linedef;
	return line != nullptr && CurSeg->sidedef == line->sidedef[0] && line->isVisualPortal();
}

bool SWRenderLine::IsMirrorFront() const
{
	const Line *line = CurSeg->linedef;
	// The line's first side is its front. A line that is also a visual portal is left to the
	// portal test, so the two never claim the same seg.
	return line != nullptr && line->special == MirrorLineSpecial && CurSeg->sidedef == line->sidedef[0] &&
	       *r_drawmirrors && !line->isVisualPortal();
}

bool SWRenderLine::NeedsPortalMark() const
{
	// A visual portal shows its view from either side; a mirror only from the front.
	const Line *line = CurSeg->linedef;
	return IsMirrorFront() || (line != nullptr && line->isVisualPortal());
}

bool SWRenderLine::IsSolid() const
{
	// The null test has to stay first: the two height tests read back heights that exist only with
	// a back sector.
	return Back == nullptr || IsVisualPortalFront() || ClosedAtBack() || BackIsShut();
}

// Tells whether the line can be dropped because both sides look alike. A line dropped here is not
// clipped at all and the planes run on across it, so any new sector property that shows on screen
// must be compared here too. Comparisons are exact: a needless mismatch just costs a drawn line,
// while a wrong match would lose a visible edge.
bool SWRenderLine::ChangesNothing() const
{
	if (Back == nullptr || IsVisualPortalFront() || ClosedAtBack() || BackIsShut()) return false;
	const Side *side = CurSeg->sidedef;
	// A 3D floor's light list marks a line between two sectors that look alike otherwise.
	auto hasLightList = [](const Sector *s) { return s->e != nullptr && s->e->lightlist.Size() > 0; };
	auto samePlane = [](const Secplane &a, const Secplane &b) {
		return a.normal.X == b.normal.X && a.normal.Y == b.normal.Y && a.normal.Z == b.normal.Z && a.D == b.D;
	};
	// Planes that differ only in these flags still draw as one.
	constexpr uint32_t IgnoredPlaneFlags = 0x002 | 0x010 | 0x020 | 0x100;
	auto sameLook = [&](int which)
	{
		const SectorPlanePart &a = Front->planes[which], &b = Back->planes[which];
		// Offset and base offset are compared as a sum, as are angle and base angle, because only
		// the total places the texture: 8 + 8 matches 16 + 0.
		return a.xoffs == b.xoffs && a.yoffs + a.baseyoffs == b.yoffs + b.baseyoffs && a.xscale == b.xscale &&
		       a.yscale == b.yscale && a.angle + a.baseangle == b.angle + b.baseangle && a.Light == b.Light &&
		       (a.Flags & ~IgnoredPlaneFlags) == (b.Flags & ~IgnoredPlaneFlags);
	};
	// A fog or light colour of its own is a change too: the fog boundary and the back sector's
	// planes in its own colours are drawn from this line.
	const SectorColormap &fc = Front->Colormap, &bc = Back->Colormap;
	const bool sameColormap = fc.LightColor == bc.LightColor && fc.FadeColor == bc.FadeColor &&
	                          fc.Desaturation == bc.Desaturation && fc.BlendFactor == bc.BlendFactor &&
	                          fc.FogDensity == bc.FogDensity;
	return samePlane(Front->floorplane, Back->floorplane) &&
	       samePlane(Front->ceilingplane, Back->ceilingplane) && !PortalsDiffer() &&
	       Front->lightlevel == Back->lightlevel &&
	       Front->GetTexture(SECTOR_FLOOR).GetIndex() == Back->GetTexture(SECTOR_FLOOR).GetIndex() &&
	       Front->GetTexture(SECTOR_CEILING).GetIndex() == Back->GetTexture(SECTOR_CEILING).GetIndex() &&
	       !(side != nullptr && side->GetTexture(1).GetIndex() > 0) && sameLook(SECTOR_FLOOR) &&
	       sameLook(SECTOR_CEILING) && sameColormap && !hasLightList(Front) && !hasLightList(Back);
}

bool SWRenderLine::PortalsDiffer() const
{
	const FLevelLocals *level = Front->Level;
	auto portal = [&](const Sector *s, int which) -> const FSectorPortal *
	{
		// The conversion to unsigned turns a negative index into a huge one, so a single bounds
		// test yields null for it and for an index past the end.
		const unsigned i = unsigned(s->Portals[which]);
		return level != nullptr && i < level->sectorPortals.Size() ? &level->sectorPortals[i] : nullptr;
	};
	// Stacked sectors and sky-flat-only skies draw their planes as ordinary ones would merge.
	auto merges = [](const FSectorPortal *p)
	{
		return p == nullptr || p->mType == PORTS_STACKEDSECTORTHING ||
		       (p->mType == PORTS_SKYVIEWPOINT && (p->mFlags & PORTSF_SKYFLATONLY));
	};
	const FSectorPortal *frontCeiling = portal(Front, SECTOR_CEILING),
	                    *backCeiling = portal(Back, SECTOR_CEILING);
	const FSectorPortal *frontFloor = portal(Front, SECTOR_FLOOR), *backFloor = portal(Back, SECTOR_FLOOR);
	if (!merges(frontCeiling)) return frontCeiling != backCeiling;
	if (!merges(frontFloor)) return frontFloor != backFloor;
	// Reached only when both front planes merge, so a back plane that does not merge must have a
	// different portal.
	return !merges(backCeiling) || !merges(backFloor);
}

// Call this only when no render thread is walking the level: the flags are changed without an
// atomic operation. A sector listed several times does no harm, since setting the bit again
// changes nothing.
void SceneBspPass::MarkDrawnSectors()
{
	for (Sector *sector : DrawnSectors)
		sector->MoreFlags |= SectorDrawnFlag;
	DrawnSectors.clear();
}

void SceneBspPass::RenderLevel(FLevelLocals *level)
{
	SceneCycleTimer timer(WallCycles, Thread->MainThread);
	Level = level;
	NodeBoxes = PolyobjPieces.NodeBoxesFor(level);
	// Raising the count makes the stamps of all 3D floor clips out of date, so each clip is begun
	// afresh the first time this walk touches it.
	Thread->FloorClip->ValidCount++;
	// Resets just the entries the last walk wrote instead of the whole table. It has to run before
	// the resize, which writes -1 only into entries it adds, and before the list of visited
	// subsectors is cleared.
	for (int32_t index : VisitedSubsectors)
		if (index >= 0 && size_t(index) < SubsectorDepth.size()) SubsectorDepth[size_t(index)] = -1;
	SubsectorDepth.resize(level->subsectors.Size(), -1);
	VisitedSubsectors.clear();
	// Null marks the outer walk. With a value left here, RenderSubsector would take the first
	// subsector for a piece of a polyobject tree and record no depth for it.
	InSubsector = nullptr;
	// A map simple enough to need no split has no nodes, just a single subsector.
	if (level->nodes.Size() == 0)
	{
		if (level->subsectors.Size() > 0) RenderSubsector(&level->subsectors[0]);
		return;
	}
	// The root is the last node of the array.
	RenderNode(&level->nodes[level->nodes.Size() - 1]);
}

// Recurses into the near side and loops on the far side, so stack depth grows only with near-side
// descents. The near side must be finished first, because its solid walls decide whether the far
// box still has an open column.
void SceneBspPass::RenderNode(void *node)
{
	const FRenderViewpoint &vp = Thread->Viewport->Viewpoint;
	const int32_t vx = ClampToInt(vp.Pos.X * 65536.0), vy = ClampToInt(vp.Pos.Y * 65536.0);
	while (!BspNode::IsSubsector(node))
	{
		const BspNode *bsp = static_cast<const BspNode *>(node);
		// Position and partition are 16.16 fixed point, so the products carry 32 fraction bits.
		// The differences are taken unsigned because signed overflow is undefined in C++, then
		// read back as signed and widened before multiplying.
		const int64_t cross = int64_t(int32_t(uint32_t(vy) - uint32_t(bsp->y))) * bsp->dx +
		                      int64_t(int32_t(uint32_t(bsp->x) - uint32_t(vx))) * bsp->dy;
		// The shift drops the fraction, so a result below one whole unit counts as side 0. For a
		// partition through 0,0 with dx 0 and dy 1.0, an eye at x 10 gives -10 and side 0, x -10
		// gives 10 and side 1, and x -0.5 gives 0 and side 0.
		const int side = (cross >> 32) > 0 ? 1 : 0;
		RenderNode(bsp->children[side]);
		if (!CheckBoundingBox(NodeBoxes != nullptr ? NodeBoxes->ChildBox(bsp, side ^ 1)
		                                           : bsp->bbox[side ^ 1]))
			return;
		node = bsp->children[side ^ 1];
	}
	RenderSubsector(BspNode::ToSubsector(node));
}

// Answers whether any part of a node's box may still show, by projecting the two corners that
// bound it as seen from the eye. It leans towards true: a wrong true costs time, a wrong false
// would leave a hole in the view.
bool SceneBspPass::CheckBoundingBox(const float *box) const
{
	enum
	{
		Top,
		Bottom,
		Left,
		Right
	};
	// Each row gives x and y indices into the box for the left and the right silhouette corner.
	// Rows 3 and 7 cannot be reached, since boxx is at most 2, and row 5 is the eye inside the
	// box, which returns before the lookup.
	static const int corners[11][4] = {{3, 0, 2, 1}, {3, 0, 2, 0}, {3, 1, 2, 0}, {0, 0, 0, 0},
	                                   {2, 0, 2, 1}, {0, 0, 0, 0}, {3, 1, 3, 0}, {0, 0, 0, 0},
	                                   {2, 0, 3, 1}, {2, 1, 3, 1}, {2, 1, 3, 0}};
	const SceneViewport &viewport = *Thread->Viewport;
	const FRenderViewpoint &vp = viewport.Viewpoint;
	const double vx = vp.Pos.X, vy = vp.Pos.Y;
	const int boxx = vx <= box[Left] ? 0 : vx < box[Right] ? 1 : 2;
	const int boxy = vy >= box[Top] ? 0 : vy > box[Bottom] ? 1 : 2;
	// An eye straight south of the box has boxx 1 and boxy 2, which makes row 9: from left,bottom
	// to right,bottom, the edge facing it.
	const int boxpos = boxy * 4 + boxx;
	if (boxpos == 5) return true;

	const int *k = corners[boxpos];
	const double x1 = box[k[0]], y1 = box[k[1]], x2 = box[k[2]], y2 = box[k[3]];
	// The eye is on the line between the corners or beyond it, within a small tolerance, so the
	// projection below could not be relied on and the box counts as visible.
	if ((x1 - x2) * (y1 - vy) + (y2 - y1) * (x1 - vx) >= -1.0 / 65536) return true;

	const double rx1 = x1 - vx, ry1 = y1 - vy, rx2 = x2 - vx, ry2 = y2 - vy;
	// tx is the distance to the right and tz the depth scaled by the field of view, so a point is
	// inside the view when tx lies between -tz and tz.
	double tx1 = rx1 * vp.SinYaw - ry1 * vp.CosYaw, tz1 = rx1 * vp.TanCosYaw + ry1 * vp.TanSinYaw;
	double tx2 = rx2 * vp.SinYaw - ry2 * vp.CosYaw, tz2 = rx2 * vp.TanCosYaw + ry2 * vp.TanSinYaw;
	// A mirrored view flips left and right. Changing the signs alone would put the right corner
	// first, so the corners are exchanged as well.
	if (Thread->Portals->Mirrored())
	{
		std::swap(tx1, tx2);
		std::swap(tz1, tz2);
		tx1 = -tx1;
		tx2 = -tx2;
	}

	const double cx = viewport.ScreenCenterX;
	int sx1, sx2;
	// The left corner is inside the left view edge or the span starts at column 0. At tx = -tz the
	// projection gives column 0 and at tx = tz twice the centre: with a centre of 160, tx 50 and
	// tz 100 land on 160 + 80 = 240.
	if (tx1 >= -tz1)
	{
		if (tz1 == 0 || tx1 > tz1) return false;
		sx1 = ClampToInt(std::nearbyint(cx + tx1 * cx / tz1));
	}
	else
	{
		// The right corner is off the left edge too, so nothing of the box shows.
		if (tx2 < -tz2 || (tx1 + tz1) == (tx2 + tz2)) return false;
		if (tx2 > tz2 && tx1 > tz1) return false;
		sx1 = 0;
	}
	if (tx2 <= tz2)
	{
		if (tx2 < -tz2 || tz2 == 0) return false;
		sx2 = ClampToInt(std::nearbyint(cx + tx2 * cx / tz2));
	}
	else
	{
		if ((tx1 - tz1) == (tx2 - tz2)) return false;
		sx2 = ViewWindowWidth;
	}
	// The box falls between two column centres and covers no pixel.
	if (sx2 <= sx1) return false;
	return Thread->SolidRanges->IsRangeOpen(sx1, sx2);
}

void SceneBspPass::RenderSubsector(Subsector *sub)
{
	// Polyobject trees re-enter this method with InSubsector set. Those inner subsectors get no
	// depth of their own and are drawn under the level subsector that holds them.
	const bool outer = InSubsector == nullptr;
	if (outer)
	{
		const int index = sub->Index();
		if (index < 0 || unsigned(index) >= Level->subsectors.Size())
			ThrowRecoverableError("RenderSubsector: ss %i with numss = %u", index, Level->subsectors.Size());
		InSubsector = sub;
		// Depth is the visiting order: 0 for the first and so the nearest subsector, rising with
		// distance. Entries still at -1 were not visited in this walk.
		SubsectorDepth[size_t(index)] = int32_t(VisitedSubsectors.size());
		VisitedSubsectors.push_back(index);
		if (PolyobjPieces.InSubsector(Level, sub) != nullptr)
		{
			RenderPolySubsector(sub);
			InSubsector = nullptr;
			return;
		}
	}
	else if (PolyobjPieces.InSubsector(Level, sub) != nullptr)
	{
		RenderPolySubsector(sub);
		return;
	}
	Sector *sector = sub->render_sector != nullptr ? sub->render_sector : sub->sector;
	// Marked once every thread has finished: others copy the sector's flags meanwhile.
	DrawnSectors.push_back(sector);
	int floorLight = 0, ceilingLight = 0;
	// `seen` is either the real sector or ScratchSector, so it holds only until the next
	// substitution into ScratchSector. The segs below substitute their back sectors into a
	// different scratch and leave it intact.
	Sector *seen = SubstituteControlSector(sector, &ScratchSector, &floorLight, &ceilingLight);
	// A plane the eye cannot see comes back null, which is why the light loop tests for it.
	ScreenPlane *ceilingPlane = AddSectorPlane(seen, SECTOR_CEILING, ceilingLight);
	ScreenPlane *floorPlane = AddSectorPlane(seen, SECTOR_FLOOR, floorLight);
	if (sub->section != nullptr)
		for (ScreenPlane *plane : {ceilingPlane, floorPlane})
			if (plane != nullptr) plane->AddLights(Thread, sub->section->lighthead);
	const bool floors3D = *r_3dfloors;
	if (floors3D && seen->e != nullptr && seen->e->ffloors.Size() > 0)
	{
		FLightColormap *colormap = ViewerLight.FixedLightLevel >= 0 && *r_fullbrightignoresectorcolor
		                               ? &FullbrightBaseColormap
		                               : SectorLightColormap(seen, 0);
		Add3DFloorPlanes(sub, seen, colormap, SectorIsFoggy(seen), floorLight, ceilingLight);
	}
	{
		// The things are the real sector's; their light is what the view sees of it.
		const int spriteLight = seen->planes[SECTOR_CEILING].Texture.GetIndex() == TextureService->SkyFlat()
		                            ? ceilingLight
		                            : floorLight;
		swrenderer::CollectThingSprites(Thread, sector, spriteLight, SectorIsFoggy(seen),
		                                swrenderer::SpriteSectorColormap(seen));
		// A particle takes the mean of the two plane lights the view sees.
		swrenderer::CollectSubsectorParticles(Thread, sub->Index(), sector, (floorLight + ceilingLight) / 2,
		                                      ControlSide, SectorIsFoggy(seen));
		swrenderer::CollectSubsectorVisualThinkers(Thread, sub->Index(), sector, SectorIsFoggy(seen));
	}
	for (uint32_t i = 0; i < sub->numlines; i++)
	{
		Seg *seg = &sub->firstline[i];
		if (outer && seg->sidedef != nullptr && (seg->sidedef->Flags & 0x40)) continue;
		const double cull = LineCullDistanceSquared;
		const DVector3 &view = Thread->Viewport->Viewpoint.Pos;
		const DVector2 d1 = seg->v1->p - DVector2(view.X, view.Y), d2 = seg->v2->p - DVector2(view.X, view.Y);
		// Both ends must lie beyond the limit, so a long wall with one end nearby is still drawn
		// in full. The lengths stay squared to avoid a square root.
		if (d1.LengthSquared() > cull && d2.LengthSquared() > cull)
		{
			FarLineRenderer.RenderSeg(seg, InSubsector, floorPlane, ceilingPlane);
			continue;
		}
		// The 3D floors behind the seg go first, because the seg itself may turn out solid and
		// close its columns.
		if (floors3D && seg->backsector != nullptr && seg->backsector->e != nullptr &&
		    seg->backsector->e->ffloors.Size() > 0)
			Add3DFloorLines(seg, seen);
		LineRenderer.RenderSeg(seg, InSubsector, seen, floorPlane, ceilingPlane);
	}
	if (outer) InSubsector = nullptr;
}

// Returns the sector as the view sees it: `sec` itself, or `scratch` changed by its control
// sector. Three cases follow from the eye: between the control planes (ControlSide 0), under the
// control floor (1) and above the control ceiling (2). The light pointers may be null. `backSeg`
// is null for the sector being walked and set for the far side of a seg, in which case h1 and h2
// are the near ceiling's heights at its ends.
Sector *SceneBspPass::SubstituteControlSector(Sector *sec, Sector *scratch, int *floorLight,
                                              int *ceilingLight, const Seg *backSeg, double h1, double h2,
                                              int x1, int x2)
{
	// Stores the light levels of the sector it is given and passes that sector on, so returning
	// through it replaces the levels stored for `sec` at the start.
	auto lights = [&](const Sector *s)
	{
		if (floorLight != nullptr) *floorLight = s->GetFloorLight();
		if (ceilingLight != nullptr) *ceilingLight = s->GetCeilingLight();
		return const_cast<Sector *>(s);
	};
	lights(sec);
	ControlSide = 0;
	if (!HasHeightTransfer(sec)) return sec;
	const Sector *c = sec->heightsec;
	const FRenderViewpoint &vp = Thread->Viewport->Viewpoint;
	const DVector3 &view = vp.Pos;
	// The eye is measured against the control sector of the place it stands in, which may differ
	// from the control sector of `sec`.
	const Sector *viewControl = HasHeightTransfer(vp.sector) ? vp.sector->heightsec : nullptr;
	const int sky = TextureService->SkyFlat();
	const bool clipPlanes = (c->MoreFlags & SECMF_CLIPFAKEPLANES) != 0;
	const bool floorOnly = (c->MoreFlags & SECMF_FAKEFLOORONLY) != 0;
	const bool ownLight = (c->MoreFlags & SECMF_NOFAKELIGHT) != 0;

	bool underwater = UnderwaterLatch;
	if (!underwater && viewControl != nullptr)
		underwater = PlaneDistance(viewControl->floorplane, view) <= 1.0 / 65536;

	*scratch = *sec;
	if (!clipPlanes)
	{
		scratch->floorplane = c->floorplane;
		if (!floorOnly) scratch->ceilingplane = c->ceilingplane;
	}
	else
	{
		// With clipping on, a control plane replaces the real one only if CopyIfValid accepts it
		// against the opposite plane, and its texture follows only then, so that plane and texture
		// stay a pair.
		const bool floorCopied = c->floorplane.CopyIfValid(scratch->floorplane, sec->ceilingplane);
		if (floorCopied) scratch->planes[SECTOR_FLOOR].Texture = c->planes[SECTOR_FLOOR].Texture;
		if (!floorOnly && c->ceilingplane.CopyIfValid(scratch->ceilingplane, sec->floorplane))
			scratch->planes[SECTOR_CEILING].Texture = c->planes[SECTOR_CEILING].Texture;
		// The control floor does not fit and the ceiling is not to be replaced, so the planes stay
		// real. Under water the whole room still takes the control sector's colours and, unless
		// that is turned off, its light.
		if (!floorCopied && floorOnly)
		{
			if (!underwater) return sec;
			scratch->Colormap = c->Colormap;
			if (!ownLight) TakeControlLight(scratch, c);
			ControlSide = 1;
			return lights(scratch);
		}
	}

	// Looking from a room whose ceiling lies under the water line into deep water: the view is
	// under the water there, and stays so for the rest of the slice.
	bool fullSwap = backSeg == nullptr;
	// Both ends of the near ceiling must lie at or below the water: a ceiling at 64 against water
	// at 96 qualifies, one that rises above it at one end does not.
	if (backSeg != nullptr && !UnderwaterLatch && !HasHeightTransfer(backSeg->frontsector) &&
	    h1 <= c->floorplane.ZatPoint(backSeg->v1) && h2 <= c->floorplane.ZatPoint(backSeg->v2))
	{
		// Keeps the scan inside the per-column arrays.
		const int from = std::max(x1, 0), to = std::min(x2, MaxViewWidth);
		// One column still open is enough. If all are covered the opening cannot be seen, and
		// latching would wrongly put the rest of the slice under water.
		for (int x = from; x < to; x++)
			if (OpenTop[x] < OpenBottom[x])
			{
				UnderwaterLatch = true;
				underwater = true;
				fullSwap = true;
				break;
			}
	}

	SectorPlanePart &floorPart = scratch->planes[SECTOR_FLOOR],
	                &ceilingPart = scratch->planes[SECTOR_CEILING];
	const SectorPlanePart &controlFloor = c->planes[SECTOR_FLOOR],
	                      &controlCeiling = c->planes[SECTOR_CEILING];
	// The room seen from under water runs from the real floor up to the control floor, turned over
	// to serve as a ceiling. For a far sector the textures change only when the latch was set by
	// this very seg.
	if (underwater)
	{
		scratch->floorplane = sec->floorplane;
		scratch->ceilingplane = TurnedOver(c->floorplane, c->floorplane.normal.Z / 65536);
		scratch->Colormap = c->Colormap;
		if (fullSwap)
		{
			floorPart.Texture = clipPlanes ? sec->planes[SECTOR_FLOOR].Texture : controlFloor.Texture;
			TakeTransform(ceilingPart, controlFloor);
			// With a sky control ceiling both planes lie on the water surface and share one
			// texture, so the room has practically no height.
			if (controlCeiling.Texture.GetIndex() == sky)
			{
				scratch->floorplane = c->floorplane;
				ceilingPart.Texture = floorPart.Texture;
				TakeTransform(ceilingPart, floorPart);
			}
			else
			{
				ceilingPart.Texture = clipPlanes ? controlFloor.Texture : controlCeiling.Texture;
				TakeTransform(ceilingPart, controlCeiling);
			}
		}
		if (!ownLight) TakeControlLight(scratch, c);
		ControlSide = 1;
		return lights(scratch);
	}

	// The eye is at or above the control ceiling where it stands, and this sector's control
	// ceiling is below its real one there. With 128 and 256, an eye at 200 sees the space from 128
	// to 256.
	if (viewControl != nullptr && !floorOnly &&
	    PlaneDistance(viewControl->ceilingplane, view) <= 1.0 / 65536 &&
	    c->ceilingplane.ZatPoint(view.X, view.Y) < sec->ceilingplane.ZatPoint(view.X, view.Y))
	{
		scratch->ceilingplane = c->ceilingplane;
		scratch->floorplane = TurnedOver(c->ceilingplane, -c->ceilingplane.normal.Z / 65536);
		scratch->Colormap = c->Colormap;
		ceilingPart.Texture = clipPlanes ? sec->planes[SECTOR_CEILING].Texture : controlCeiling.Texture;
		floorPart.Texture = controlCeiling.Texture;
		TakeTransform(floorPart, controlCeiling);
		TakeTransform(ceilingPart, controlCeiling);
		// Normally the space reaches up to the real ceiling. When the control floor is sky this is
		// skipped, and floor and ceiling stay together on the control ceiling.
		if (controlFloor.Texture.GetIndex() != sky)
		{
			scratch->ceilingplane = sec->ceilingplane;
			floorPart.Texture = controlFloor.Texture;
			TakeTransform(floorPart, controlFloor);
		}
		if (!ownLight) TakeControlLight(scratch, c);
		ControlSide = 2;
		return lights(scratch);
	}
	return lights(scratch);
}

namespace
{
	// A 3D floor's surface as a sector plane's texture placement.
	PlaneTexTransform SurfaceTransform(const SectorPlanePart &part)
	{
		PlaneTexTransform t;
		t.xOffs = part.xoffs;
		t.yOffs = part.yoffs;
		t.baseyOffs = part.baseyoffs;
		t.xScale = part.xscale;
		t.yScale = part.yscale;
		t.angle = part.angle;
		t.baseAngle = part.baseangle;
		return t;
	}
} // namespace

// Draws the horizontal surfaces of the sector's 3D floors: tops below the eye in the first pass,
// bottoms above it in the second. SetFakeFloor must come first for each floor, because the height
// registration and the clip stamp act on the current one.
void SceneBspPass::Add3DFloorPlanes(Subsector *sub, Sector *sector, FLightColormap *colormap, bool foggy,
                                    int floorLight, int ceilingLight)
{
	FloorClip3D &clip = *Thread->FloorClip;
	const DVector3 &view = Thread->Viewport->Viewpoint.Pos;
	const double floorAt = sector->floorplane.ZatPoint(sector->centerspot);
	const double ceilingAt = sector->ceilingplane.ZatPoint(sector->centerspot);
	const bool fixedLight = ViewerLight.FixedLightLevel >= 0 || ViewerLight.FixedColormap != nullptr;
	TDynArray<F3DFloor *> &floors = sector->e->ffloors;
	auto startClip = [&]
	{
		// The stamp limits NewClip to one call per 3D floor and walk, so a later subsector does
		// not wipe rows already gathered.
		if (clip.CurrentFakeFloor->ValidStamp != clip.ValidCount) clip.NewClip();
		clip.CurrentFakeFloor->ValidStamp = clip.ValidCount;
	};
	// The light and colours a surface takes: the light list's entry over it, else the sector's.
	auto surfaceLight = [&](const Secplane &plane, bool below, int level, FLightColormap *&map)
	{
		if (fixedLight) return level;
		FLightListEntry *entry = sector->FindLightListEntry(plane, below);
		if (entry == nullptr) return level;
		const SectorColormap &c = entry->extra_colormap;
		// Plain white light with no fade and no desaturation is the default map, which saves a
		// lookup.
		map = (c.LightColor & 0xFFFFFF) == 0xFFFFFF && (c.FadeColor & 0xFFFFFF) == 0 && c.Desaturation == 0
		          ? &DefaultLightColormap
		          : FindLightColormap(c.LightColor & 0xFFFFFF, c.FadeColor & 0xFFFFFF, c.Desaturation);
		// An entry without a light level, or one that points at the sector's own, adds nothing, so
		// the level passed in stands.
		return entry->p_lightlevel != nullptr && entry->p_lightlevel != &sector->lightlevel
		           ? *entry->p_lightlevel
		           : level;
	};
	for (int pass = 0; pass < 2; pass++)
	{
		const bool tops = pass == 0;
		for (unsigned i = 0; i < floors.Size(); i++)
		{
			F3DFloor *f = floors[i];
			clip.SetFakeFloor(f);
			if (!(f->flags & FF_EXISTS) || f->model == nullptr) continue;
			const F3DFloorPlane &surface = tops ? f->top : f->bottom;
			const F3DFloorPlane &other = tops ? f->bottom : f->top;
			if (surface.plane == nullptr || other.plane == nullptr || surface.texture == nullptr) continue;
			if (other.plane->isSlope()) continue;
			// Registration comes before the drawing tests, so a floor that is not drawn from here
			// can still register its height. AddHeight is not called when the flag test fails.
			const bool registered =
			    (tops ? (f->flags & 0x2C) != 0x20 : (f->flags & 0x40400010) != 0x400010) &&
			    clip.AddHeight(*surface.plane, sector);
			if (!(f->flags & FF_RENDERPLANES) || f->alpha == 0 ||
			    ((f->flags & FF_THISINSIDE) && (f->flags & FF_INVERTSECTOR)))
				continue;
			startClip();
			const double h = surface.plane->ZatPoint(sector->centerspot);
			// In a room from 0 to 128 with a volume from 64 to 80, an eye at 41 sees the bottom at
			// 64 and an eye at 100 the top at 80; an eye at 70, inside the volume, sees neither. A
			// surface level with the eye or with the room's own plane is skipped.
			if (tops ? !(h < view.Z && h > floorAt) : !(h > view.Z && h < ceilingAt)) continue;
			// The masked pass draws a 3D floor's plane only at a height some sector of the slice
			// registered. A plane whose own sector does not register its height (a broken or
			// steeply sloped sector, a swimmable inverted bottom) would show in a slice where
			// another sector holds that height and not in one where none does, so one view would
			// differ between thread counts: it is left out.
			if (!registered) continue;
			// This one member is refilled for each surface, so its contents hold only during the
			// line calls below. The extra 3D floor data must be the real sector's, not the
			// model's.
			Fake3DSector = *f->model;
			Fake3DSector.e = sector->e;
			const int pos = tops ? SECTOR_FLOOR : SECTOR_CEILING;
			if (tops)
			{
				Fake3DSector.floorplane = *surface.plane;
				Fake3DSector.ceilingplane = sector->ceilingplane;
			}
			else
			{
				Fake3DSector.ceilingplane = *surface.plane;
				Fake3DSector.floorplane = sector->floorplane;
			}
			Fake3DSector.planes[pos].Texture = *surface.texture;
			const SectorPlanePart &part =
			    surface.model->planes[surface.isceiling ? SECTOR_CEILING : SECTOR_FLOOR];
			FLightColormap *map = colormap;
			const int light = surfaceLight(*surface.plane, !tops, tops ? floorLight : ceilingLight, map);
			// Maps 0..255 to 0..65536: 255 gives 65536 and 128 gives 32896. The minimum caps
			// larger values at opaque.
			const int32_t alpha = std::min(int32_t(f->alpha) * 65536 / 255, 65536);
			ScreenPlane *plane = Thread->Planes->LookupPlane(*surface.plane, surface.texture->GetIndex(),
			                                                 light, foggy, 1.0, false, SurfaceTransform(part),
			                                                 0, nullptr, map, tops ? 1 : 2, alpha);
			if (tops)
				RenderFakePlaneLines(sub, &Fake3DSector, plane, nullptr, FakeFloor3D);
			else
				RenderFakePlaneLines(sub, &Fake3DSector, nullptr, plane, FakeCeiling3D);
		}
	}
	// The ordinary segs that follow belong to no 3D floor.
	clip.CurrentFakeFloor = nullptr;
}

void SceneBspPass::Add3DFloorLines(Seg *seg, Sector *front)
{
	FloorClip3D &clip = *Thread->FloorClip;
	TDynArray<F3DFloor *> &floors = seg->backsector->e->ffloors;
	for (unsigned i = 0; i < floors.Size(); i++)
	{
		F3DFloor *f = floors[i];
		clip.SetFakeFloor(f);
		// Both flags are required; testing the masked value for non-zero would let a floor with
		// just one of them through.
		if ((f->flags & (FF_EXISTS | FF_RENDERPLANES)) != (FF_EXISTS | FF_RENDERPLANES) ||
		    f->model == nullptr || f->top.plane == nullptr || f->bottom.plane == nullptr)
			continue;
		// The volume's top is this back sector's floor and its bottom its ceiling, so that the
		// rows kept across the seg are where the volume's near top and bottom edges show: a top
		// seen from above ends at the near top edge, a bottom seen from below at the near
		// bottom edge.
		Fake3DSector = *f->model;
		Fake3DSector.floorplane = *f->top.plane;
		Fake3DSector.ceilingplane = *f->bottom.plane;
		if (clip.CurrentFakeFloor->ValidStamp != clip.ValidCount) clip.NewClip();
		clip.CurrentFakeFloor->ValidStamp = clip.ValidCount;
		// No planes are passed, since this call serves the volume's edges; the ordinary call for
		// the same seg carries the sector's planes.
		LineRenderer.RenderSeg(seg, InSubsector, front, nullptr, nullptr, &Fake3DSector, FakeBack3D);
	}
	clip.CurrentFakeFloor = nullptr;
}

// Sends the subsector's walls through the line renderer to bound one 3D floor surface. Because the
// kind is not the ordinary one, lines between sectors that look alike are not dropped.
void SceneBspPass::RenderFakePlaneLines(Subsector *sub, Sector *front, ScreenPlane *floorPlane,
                                        ScreenPlane *ceilingPlane, Floor3DKind kind)
{
	Subsector *in = InSubsector != nullptr ? InSubsector : sub;
	for (uint32_t i = 0; i < sub->numlines; i++)
	{
		Seg *seg = &sub->firstline[i];
		if (seg->sidedef == nullptr || (seg->sidedef->Flags & 0x40)) continue;
		LineRenderer.RenderSeg(seg, in, front, floorPlane, ceilingPlane, nullptr, kind);
	}
}

namespace
{
	// The node builder behind the polyobject BSPs is shared and not re-entrant.
	std::mutex PolyBspMutex;
} // namespace

void SceneBspPass::RenderPolySubsector(Subsector *sub)
{
	FPolyBSP *bsp;
	{
		// The lock covers only the fetch or rebuild of the tree; the walk below runs outside it,
		// so threads do not wait for each other's drawing.
		std::lock_guard<std::mutex> lock(PolyBspMutex);
		bsp = PolyobjPieces.UpToDatePolyBSP(Level, sub);
	}
	if (bsp == nullptr) return;
	if (bsp->Nodes.Size() == 0)
	{
		if (bsp->Subsectors.Size() > 0) RenderSubsector(&bsp->Subsectors[0]);
		return;
	}
	// The same walk as the level's: root last, near side first. InSubsector is already set, so the
	// pieces are drawn as part of the level subsector.
	RenderNode(&bsp->Nodes[bsp->Nodes.Size() - 1]);
}

// Returns null when the eye is on the plane or behind it, unless a portal or sky keeps it needed.
// Otherwise it picks the colours and light and looks up the matching screen plane.
ScreenPlane *SceneBspPass::AddSectorPlane(Sector *sector, int pos, int light)
{
	const Secplane &plane = pos == SECTOR_CEILING ? sector->ceilingplane : sector->floorplane;
	const SectorPlanePart &part = sector->planes[pos];
	const int texture = part.Texture.GetIndex();
	const DVector3 &view = Thread->Viewport->Viewpoint.Pos;
	const double distance =
	    plane.normal.X * view.X + plane.normal.Y * view.Y + plane.normal.Z * view.Z + plane.D;
	const int sky = TextureService->SkyFlat();
	FSectorPortal *portal = PlanePortalInEffect(Level, sector, pos, texture == sky);
	// A portal or sky plane is kept even from behind, since what it shows lies beyond the plane.
	bool visible = distance > 1.0 / 65536 || portal != nullptr || texture == sky;
	// The control sector's opposite plane is the one tested: its floor for a ceiling, its ceiling
	// for a floor. If that is sky, the plane is kept although the eye is behind it.
	if (!visible && sector->heightsec != nullptr && !(sector->MoreFlags & SECMF_IGNOREHEIGHTSEC))
		visible =
		    sector->heightsec->GetTexture(pos == SECTOR_CEILING ? SECTOR_FLOOR : SECTOR_CEILING).GetIndex() ==
		    sky;
	if (!visible) return nullptr;
	FLightColormap *colormap;
	if (ViewerLight.FixedLightLevel >= 0 && *r_fullbrightignoresectorcolor)
		colormap = &FullbrightBaseColormap;
	else
		colormap = SectorLightColormap(sector, pos == SECTOR_CEILING ? 1 : 0);
	// Under a 3D floor's light the plane takes that light's colours and level.
	if (ViewerLight.FixedLightLevel < 0 && sector->e != nullptr && sector->e->lightlist.Size() > 0)
		if (const FLightListEntry *entry = sector->FindLightListEntry(plane, pos == SECTOR_CEILING))
		{
			const SectorColormap &c = entry->extra_colormap;
			colormap =
			    (c.LightColor & 0xFFFFFF) == 0xFFFFFF && (c.FadeColor & 0xFFFFFF) == 0 && c.Desaturation == 0
			        ? &DefaultLightColormap
			        : FindLightColormap(c.LightColor & 0xFFFFFF, c.FadeColor & 0xFFFFFF, c.Desaturation);
			// The light list overrides the level passed in only when it points to a light other
			// than the sector's own, so a level taken from a control sector survives otherwise.
			if (entry->p_lightlevel != nullptr && entry->p_lightlevel != &sector->lightlevel)
				light = *entry->p_lightlevel;
		}
	PlaneTexTransform transform;
	transform.xOffs = part.xoffs;
	transform.yOffs = part.yoffs;
	transform.baseyOffs = part.baseyoffs;
	transform.xScale = part.xscale;
	transform.yScale = part.yscale;
	transform.angle = part.angle;
	transform.baseAngle = part.baseangle;
	return Thread->Planes->LookupPlane(plane, texture, light, SectorIsFoggy(sector), part.alpha,
	                                   (part.Flags & PLANEF_ADDITIVE) != 0, transform, sector->sky, portal,
	                                   colormap);
}
