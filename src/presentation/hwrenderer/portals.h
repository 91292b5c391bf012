// Portals of the hardware view. Sky boxes: a sky plane whose sector's portal is a sky box camera
// shows the level again from that camera; the box seen through the most sky planes (or, without
// one, the sky most planes show) is drawn first, as the background of the whole view, and the
// view's own depth starts afresh over it. Every other sky and box is a portal of its own, drawn
// over the planes that show it.
// Mirrors and line portals: their wall pieces are collected instead of drawn, and once the view's
// opaque parts are drawn each one's outline is marked in the stencil buffer, the depth behind it
// cleared and the level drawn again from the reflected or carried eye inside that mark only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/rendering/renderstate.h"
#include "presentation/hwrenderer/flats.h"
#include "presentation/hwrenderer/sky.h"
#include "presentation/hwrenderer/walls.h"

class AActor;
class FRenderState;
class HWDrawInfo;
struct FSectorPortal;
struct Line;
struct Sector;
struct Subsector;
struct Seg;

// What is open while portals are drawn: how deep views nest and how many mirrors reflect the
// current one. One per program, as there is one scene context.
struct HWPortalStack
{
	int mirrorCount = 0;
	int depth = 0;
	// Stacked-sector views entered through floors (0) and ceilings (1).
	int stackedPlanes[2] = {};
	// Reflective floors and ceilings entered, and which way the innermost faces (1 a floor, -1
	// a ceiling, 0 none).
	int planeMirrorCount = 0;
	int planeMirrorSide = 0;
	// A camera that has just walked through the line portal whose view is being drawn: its body
	// stands right before the eye carried through, so that view, and the views within it, leave
	// it out near the eye. Null when none.
	const AActor *crossedCamera = nullptr;
	// Whether the outermost view being drawn is the screen's own (not a camera texture's), and
	// how many portal views of its frame may still take ambient occlusion (gl_ssao_portals).
	bool mainView = true;
	int occlusionPortals = 0;
	// The text gl_portalinfo prints before each line, two blanks a level.
	std::string indent;
	bool dumping = false;

	// An outermost view begins: nothing is entered, whatever a failed frame left behind.
	void StartFrame()
	{
		mirrorCount = planeMirrorCount = planeMirrorSide = 0;
		crossedCamera = nullptr;
		stackedPlanes[0] = stackedPlanes[1] = 0;
		indent.clear();
		dumping = false;
	}
};
HWPortalStack &HW_PortalStack();
// Whether a sky box's view is being drawn (also in a portal seen from inside one): the fog of
// its planes is laid on thicker, as the box stands for what lies far off.
bool HW_InSkyboxView();

// The line bounding a portal's view: its first point and its direction, as the child view sees
// it.
struct linebase_t
{
	double ax = 0, ay = 0, dx = 0, dy = 0;
};

// A part of the view showing a second view of the level, bounded by the wall pieces queued into
// it.
class HWPortal
{
public:
	virtual ~HWPortal() = default;
	// The map object the portal was made for: the view keeps one portal per key.
	virtual const void *SourceKey() const = 0;
	virtual const char *Label() const = 0;
	// Moves the child view's eye and opens its clipper only where the pieces lie; false when the
	// portal cannot be entered (too deep), and its area is then filled plain.
	virtual bool EnterView(HWDrawInfo *outer, HWDrawInfo *child) = 0;
	virtual void LeaveView() {}
	// Whether the view behind starts with an empty depth buffer; a portal drawn in one piece
	// without depth (a horizon) keeps its outline's depth instead.
	virtual bool KeepsDepth() const { return true; }
	// A portal that is no second view of the level draws its area itself.
	virtual bool DrawsOwnInterior() const { return false; }
	virtual void DrawInterior(HWDrawInfo *, FRenderState &) {}
	// Whether a map point can be seen in this portal's view (points behind its line cannot).
	virtual bool TestPoint(double, double) const { return true; }
	virtual bool TestSubsector(const Subsector *) const { return true; }
	virtual bool TestSeg(const Seg *, double, double) const { return true; }
	// The line whose two-sided segs the walk still handles in a leaf TestSubsector turns away,
	// as the line itself belongs to the portal's view; null for a portal without one (a mirror
	// shows nothing of its own line).
	virtual const linebase_t *BoundaryLine() const { return nullptr; }
	// Whether the portal's view takes ambient occlusion of its own, while the frame's budget
	// lasts.
	virtual bool WantsAmbientOcclusion() const { return true; }
	// What the portal's own view adds once its walk is done, beyond what the walk found.
	virtual void AddAttached(HWDrawInfo *, FRenderState &) const {}

	void AddPiece(const HWWallPiece &piece);
	void AddPlane(const HWFlatPiece &plane) { planes.push_back(plane); }
	bool Empty() const { return pieces.empty() && planes.empty(); }
	// Draws the pieces' outline as quads for one of the stencil passes.
	void DrawOutline(FRenderState &state) const;
	// Brackets the drawing of the interior: the outline marks the stencil one level up and the
	// depth inside it is cleared; closing writes the outline's depth back and removes the mark.
	void OpenStencil(FRenderState &state) const;
	void CloseStencil(FRenderState &state) const;
	// Sets the child's clipper to the directions the pieces cover as the outer eye sees them,
	// turned by the child's turn from it, within the child's frustum. What is closed then also
	// guards the walk: a leaf the view must draw reopens its own directions only inside it.
	void PrepareClipper(const HWDrawInfo *outer, HWDrawInfo *child) const;

	std::vector<HWWallPiece> pieces;
	// Sector planes that open the portal: their polygons belong to its outline.
	std::vector<HWFlatPiece> planes;
	// Minimum x and y, maximum x and y of the pieces' ends.
	double bounds[4] = {3.4028234663852886e38, 3.4028234663852886e38, -3.4028234663852886e38,
	                    -3.4028234663852886e38};
};

// Plane `surface` over the triangles of `sector`'s subsectors, untextured, as the outline of a
// portal it opens; nothing for a sector without triangles.
void HW_DrawPlaneOutline(FRenderState &state, const Sector *sector, const Secplane &surface,
                         const std::vector<Subsector *> *patch = nullptr);

// A portal bounded by one line: what lies behind that line, seen from the child's eye, is not
// drawn in it.
class HWLinePortal : public HWPortal, public linebase_t
{
public:
	bool TestPoint(double x, double y) const override;
	bool TestSubsector(const Subsector *sub) const override;
	bool TestSeg(const Seg *seg, double viewX, double viewY) const override;

protected:
	// The view block's clip line: the child's geometry behind the line is cut in the shaders,
	// as TestPoint drops the things behind it.
	void SetClipLine(ViewpointUniforms &block) const;

	const Line *clipLine = nullptr;
	// The portal is the back side of clipLine: what lies before the line is behind the portal.
	bool clipFromBack = false;
};

// A line with the mirror special drawn as a solid wall, seen from the side `fromBack` names.
class HWMirrorPortal : public HWLinePortal
{
public:
	explicit HWMirrorPortal(Line *line, bool fromBack = false);
	const void *SourceKey() const override { return line; }
	const char *Label() const override { return "Mirror"; }
	bool EnterView(HWDrawInfo *outer, HWDrawInfo *child) override;
	void LeaveView() override;

	Line *line;
};

// A line whose visible line portal shows the place its destination line stands.
class HWLineToLinePortal : public HWLinePortal
{
public:
	explicit HWLineToLinePortal(Line *line);
	const void *SourceKey() const override { return line; }
	const char *Label() const override { return "LineToLine"; }
	bool EnterView(HWDrawInfo *outer, HWDrawInfo *child) override;
	// The things standing in the line, whose bodies reach through it into this view.
	void AddAttached(HWDrawInfo *di, FRenderState &state) const override;
	const linebase_t *BoundaryLine() const override { return this; }

	Line *line;
};

// A floor or ceiling whose sector portal shows another part of the level, displaced: a stacked
// sector, a plane portal or a linked portal.
class HWSectorStackPortal : public HWPortal
{
public:
	HWSectorStackPortal(FSectorPortal *portal, int plane) : portal(portal), plane(plane) {}
	const void *SourceKey() const override { return portal; }
	const char *Label() const override { return "Sectorstack"; }
	bool EnterView(HWDrawInfo *outer, HWDrawInfo *child) override;
	void LeaveView() override;
	// Marks in the child's flags the leaves the opening's sectors cover and the nodes above them;
	// an eye outside them starts with every direction closed.
	void MarkCoveredLeaves(HWDrawInfo *child) const;

	FSectorPortal *portal;
	int plane;
	// The sectors whose plane opens the portal: the leaves their shape covers on the far side
	// are what the view must show.
	std::vector<Sector *> sectors;
};

// A reflective floor or ceiling: the level drawn again from the eye reflected in the plane.
class HWPlaneMirrorPortal : public HWPortal
{
public:
	explicit HWPlaneMirrorPortal(const Secplane &plane) : plane(plane) {}
	const void *SourceKey() const override { return this; }
	const char *Label() const override
	{
		return plane.normal.Z < 0 ? "Planemirror ceiling" : "Planemirror floor";
	}
	bool EnterView(HWDrawInfo *outer, HWDrawInfo *child) override;
	void LeaveView() override;

	Secplane plane;
	int savedSide = 0;
};

// A reflective plane the eye sees, with gl_plane_reflection on: hands its polygons to the view's
// plane mirror of that plane and returns the alpha its own texture is drawn with over the
// reflection (1 without one, 0 for a perfect mirror).
float HW_QueuePlaneMirror(HWDrawInfo *di, Sector *real, const Sector *drawn, int plane);

// The line special of a horizon line.
constexpr int HorizonLineSpecial = 9;

// A horizon line's upper or lower part: the sector's ceiling (1) or floor (0) running on to the
// horizon, drawn in one piece over the part's outline.
class HWHorizonPortal : public HWPortal
{
public:
	HWHorizonPortal(Sector *real, Sector *drawn, int plane) : real(real), drawn(drawn), plane(plane) {}
	const void *SourceKey() const override { return &real->planes[plane]; }
	const char *Label() const override { return "Horizon"; }
	bool EnterView(HWDrawInfo *, HWDrawInfo *) override { return false; }
	bool KeepsDepth() const override { return false; }
	bool DrawsOwnInterior() const override { return true; }
	void DrawInterior(HWDrawInfo *outer, FRenderState &state) override;

	Sector *real, *drawn;
	int plane;
};

// A floor or ceiling whose sector portal is a horizon or plane portal: the portal's sector's sky,
// ceiling and floor drawn to the horizon over the plane's outline.
class HWSectorHorizonPortal : public HWPortal
{
public:
	explicit HWSectorHorizonPortal(FSectorPortal *portal) : portal(portal) {}
	const void *SourceKey() const override { return portal; }
	const char *Label() const override { return "EEHorizon"; }
	bool EnterView(HWDrawInfo *, HWDrawInfo *) override { return false; }
	bool KeepsDepth() const override { return false; }
	bool DrawsOwnInterior() const override { return true; }
	void DrawInterior(HWDrawInfo *outer, FRenderState &state) override;

	FSectorPortal *portal;
};

// Draws plane `plane` of `drawn` round the eye to the far plane, at `height` when given; false
// when the plane shows no texture.
bool HW_DrawHorizonPlane(HWDrawInfo *outer, FRenderState &state, Sector *real, const Sector *drawn, int plane,
                         const double *height);

// Files a horizon line's part into the view's horizon portal of that sector plane.
void HW_QueueHorizonPiece(HWDrawInfo *di, const HWWallPiece &piece, Sector *real, Sector *drawn, int plane);

// Hands a sector plane the eye sees to the stacked-sector or horizon portal in effect on it; false
// when the plane has none and is drawn as it is.
bool HW_QueueStackedPlane(HWDrawInfo *di, Sector *real, const Sector *drawn, int plane, bool skyTexture);

// Hands the part of a sector plane over `subsectors` that lies in the area of `owner`'s stacked
// plane, looking just like it, to `owner`'s portal; false when that portal is no longer in effect
// and the part is drawn as it is.
bool HW_QueuePortalAreaPlane(HWDrawInfo *di, Sector *owner, Sector *real, int plane, const Secplane &surface,
                             const std::vector<Subsector *> *subsectors);

// Files a wall piece of a mirror line (mirror true) or a visible line portal into the view's
// portal for that line, making the portal on first use.
void HW_QueuePortalPiece(HWDrawInfo *di, const HWWallPiece &piece, Line *line, bool mirror);

// Draws every portal the view collected through the stencil buffer, the last made first, each
// with the portals its own view collects; prints the tree when gl_portalinfo asked for it.
void HW_DrainPortals(HWDrawInfo *di, FRenderState &state);

// The sky boxes one view reached, with how many sky planes showed each.
struct HWSkyboxChoice
{
	std::vector<std::pair<FSectorPortal *, uint32_t>> seen;

	void Reset() { seen.clear(); }
	void Note(FSectorPortal *portal);
	// The box most planes showed; the first reached among equals. Null when none.
	FSectorPortal *Best() const;
};

// A sky plane (0 floor, 1 ceiling) of `sector` reached by the view: its sky box when the sector
// has a live one, not already being drawn, within three nested boxes and with gl_noskyboxes off;
// the level's own sky otherwise. The plane's `surface` over the sector's subsectors, or the wall
// `piece` the sky shows through, joins the view's portal of that sky or box.
void HW_NoteSkyPlane(HWDrawInfo *di, Sector *sector, int plane, const Secplane *surface = nullptr,
                     const HWWallPiece *piece = nullptr);
// A one-sided wall a map gave a sector portal (its `portaltransferred`): the whole wall `piece`
// shows that portal's sky box, or the sky of `sector`'s ceiling when the box has no live camera,
// is already being drawn or gl_noskyboxes is on. False when the index names no sector portal.
bool HW_NoteSkyWall(HWDrawInfo *di, Sector *sector, int32_t portalIndex, const HWWallPiece &piece);

// The sky of a descriptor, drawn over the planes that show it.
class HWSkyPortal : public HWPortal
{
public:
	explicit HWSkyPortal(const HWSkyDescriptor &sky) : sky(sky) {}
	const void *SourceKey() const override { return this; }
	const char *Label() const override { return "Sky"; }
	bool EnterView(HWDrawInfo *, HWDrawInfo *) override { return false; }
	bool KeepsDepth() const override { return false; }
	bool DrawsOwnInterior() const override { return true; }
	void DrawInterior(HWDrawInfo *outer, FRenderState &state) override;

	HWSkyDescriptor sky;
};

// A sky box's camera view, drawn over the planes that show the box.
class HWSkyboxPortal : public HWPortal
{
public:
	explicit HWSkyboxPortal(FSectorPortal *portal) : portal(portal) {}
	const void *SourceKey() const override { return portal; }
	const char *Label() const override { return "Skybox"; }
	// A sky box's far scenery takes none, unless the level asks for it.
	bool WantsAmbientOcclusion() const override { return false; }
	bool EnterView(HWDrawInfo *outer, HWDrawInfo *child) override;
	void LeaveView() override;

	FSectorPortal *portal;
	int savedPlaneMirrorSide = 0;
};

// Hands every sky and sky box the view's planes showed, except the one drawn behind the whole
// view (the chosen box when `boxDrawn`, else the view's sky; none without a `background`), to
// the view's portals.
void HW_QueueOtherSkies(HWDrawInfo *di, bool boxDrawn, bool background);

// Draws the view's chosen sky box from its camera over the whole view window and clears the
// depth behind it, so the view draws over it as over the sky. False when the view reached none.
bool HW_DrawSkyboxBackground(HWDrawInfo *di, FRenderState &state);
