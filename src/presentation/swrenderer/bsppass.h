// The opaque pass of one render thread: the BSP walk front to back from the viewpoint, whole
// subtrees skipped when their box is hidden behind walls already drawn, every seg of a reached
// subsector handed to the wall code, which occludes the columns it covers.
#pragma once

#include <cstdint>
#include <vector>

#include "simulation/records/mapgeometry.h"
#include "presentation/renderview/sceneportals.h"
#include "presentation/swrenderer/solidranges.h"
#include "presentation/swrenderer/wallcoords.h"

struct FLevelLocals;
struct BspNode;
class FNodeBoxes;
namespace swrenderer
{
	class SceneThreadContext;
}

struct ScreenPlane;
class FSoftwareTexture;
struct WallSlice;
struct FLightColormap;
struct FSectorPortal;

// The light of a sector's plane or wall: the colour table of its light and fog colours.
FLightColormap *SectorLightColormap(const Sector *sector, int specialColor);
// The same rule for a light's colours (a 3D floor's light band) with a sector's special colour.
FLightColormap *LightColormapOf(const SectorColormap &colors, uint32_t specialColor);
// Whether a sector is drawn in fog (level fade, sector fade or the level's fade table).
bool SectorIsFoggy(const Sector *sector);
// Whether a light's colours are drawn in fog in a level.
bool ColorsAreFoggy(const FLevelLocals *level, const SectorColormap &colors);

// Which pass a seg is drawn in: the ordinary one, or the passes that only mark a 3D floor's top
// (as a floor) or bottom (as a ceiling), or keep the rows of its sides seen across the seg.
enum Floor3DKind
{
	Normal3D,
	FakeFloor3D,
	FakeCeiling3D,
	FakeBack3D,
};

// The wall renderer of the opaque pass for one seg at a time: rejection, the line's
// classification, the clip against the occluded columns, and per visible fragment the wall parts,
// the plane marks and the slice sprites are clipped by.
class SWRenderLine : public VisibleSegmentRenderer
{
public:
	explicit SWRenderLine(swrenderer::SceneThreadContext *thread) : Thread(thread) {}

	// `back` is the 3D floor's volume for kind FakeBack3D; other kinds take the seg's back sector.
	void RenderSeg(Seg *seg, Subsector *subsector, Sector *front, ScreenPlane *floorPlane,
	               ScreenPlane *ceilingPlane, Sector *back = nullptr, Floor3DKind kind = Normal3D);
	bool RenderRange(int x1, int x2) override;

	// Called with every column range a seg draws (tests record the walk through it).
	static void (*RangeHook)(swrenderer::SceneThreadContext *thread, const Seg *seg, int x1, int x2,
	                         bool solid);

	// The edges of the current seg (absolute columns): front ceiling, front floor, back ceiling,
	// back floor.
	WallEdgeRows TopEdge, BottomEdge, UpperEdge, LowerEdge;

private:
	bool ClosedAtBack() const;
	bool BackIsShut() const;
	bool IsSolid() const;
	bool ChangesNothing() const;
	// Whether the two sectors' plane portals keep their planes apart.
	bool PortalsDiffer() const;
	bool NeedsFloorMark() const;
	bool NeedsCeilingMark() const;
	bool SeparatesFog() const;
	bool HasMiddleTexturePart() const;
	// A line whose portal shows another place, seen from its front.
	bool IsVisualPortalFront() const;
	// A mirror line seen from its front while mirrors are drawn.
	bool IsMirrorFront() const;
	bool NeedsPortalMark() const;
	void PrepareWall();
	void PickTextures();
	void ClipEdgesToOpenRows(int x1, int x2);
	void MarkCeilingColumns(int x1, int x2);
	void MarkFloorColumns(int x1, int x2);
	void UpdateOpenRows(int x1, int x2);
	// For kind FakeBack3D: the rows of the 3D floor's sides across this seg into its clip entry.
	void UpdateFakeFloorRows(int x1, int x2);
	// The flags of the 3D-floor sides a normal seg's slice carries.
	uint32_t Sides3DFlags() const;
	void FillSpriteClips(WallSlice *slice, int x1, int x2);
	void DrawPart(int part, FSoftwareTexture *texture, int x1, int x2, const int16_t *top,
	              const int16_t *bottom);

	swrenderer::SceneThreadContext *Thread;
	Subsector *InSubsector = nullptr;
	Sector *Front = nullptr, *Back = nullptr;
	ScreenPlane *FloorPlane = nullptr, *CeilingPlane = nullptr;
	Seg *CurSeg = nullptr;
	Floor3DKind Kind = Normal3D;
	bool ClipBottomFront = false, ClipTopFront = false;
	double frontCeil1 = 0, frontCeil2 = 0, frontFloor1 = 0, frontFloor2 = 0;
	double backCeil1 = 0, backCeil2 = 0, backFloor1 = 0, backFloor2 = 0;
	bool DoorClosed = false;
	bool Solid = false;
	bool Prepared = false;
	bool MarkFloor = false, MarkCeiling = false;
	bool MarkPortal = false;
	bool HasUpper = false, HasLower = false;
	// The back sector as the view sees it through its height transfer.
	Sector BackScratch;
	FSoftwareTexture *TopTexture = nullptr, *MiddleTexture = nullptr, *BottomTexture = nullptr;
	WallEdgeCull CeilingCull = EdgeVisible, FloorCull = EdgeVisible;
	WallScreenCoords Coords;
};

// The stand-in for segs beyond the line cull distance: no wall is drawn, but the planes in front
// are marked up to the floor line and the columns behind are closed.
class FarClipLine : public VisibleSegmentRenderer
{
public:
	explicit FarClipLine(swrenderer::SceneThreadContext *thread) : Thread(thread) {}
	void RenderSeg(Seg *seg, Subsector *subsector, ScreenPlane *floorPlane, ScreenPlane *ceilingPlane);
	bool RenderRange(int x1, int x2) override;

private:
	swrenderer::SceneThreadContext *Thread;
	Subsector *InSubsector = nullptr;
	Sector *Front = nullptr;
	Seg *CurSeg = nullptr;
	ScreenPlane *FloorPlane = nullptr, *CeilingPlane = nullptr;
	bool Prepared = false;
	WallScreenCoords Coords;
	WallEdgeRows TopEdge, BottomEdge;
};

class SceneBspPass
{
public:
	explicit SceneBspPass(swrenderer::SceneThreadContext *thread)
	    : Thread(thread), LineRenderer(thread), FarLineRenderer(thread)
	{
	}

	int16_t OpenBottom[MaxViewWidth] = {};
	int16_t OpenTop[MaxViewWidth] = {};
	swrenderer::SceneThreadContext *Thread;
	Subsector *InSubsector = nullptr;
	int32_t ControlSide = 0;
	bool UnderwaterLatch = false;
	SWRenderLine LineRenderer;
	FarClipLine FarLineRenderer;
	std::vector<int32_t> VisitedSubsectors;
	// The sectors this slice drew, marked drawn for the automap after the slices.
	std::vector<Sector *> DrawnSectors;
	// Sets the drawn mark of the sectors listed and empties the list.
	void MarkDrawnSectors();
	std::vector<int32_t> SubsectorDepth;

	void RenderLevel(FLevelLocals *level);
	void RenderNode(void *node);
	bool CheckBoundingBox(const float *box) const;
	void RenderSubsector(Subsector *sub);
	// A subsector with polyobjects, through its small BSP that orders them against its segs.
	void RenderPolySubsector(Subsector *sub);
	// The planes of the sector's 3D floors seen from this subsector, and the marks of their
	// columns by the subsector's segs.
	void Add3DFloorPlanes(Subsector *sub, Sector *sector, FLightColormap *colormap, bool foggy,
	                      int floorLight, int ceilingLight);
	// The rows of the back sector's 3D floors' sides across a seg.
	void Add3DFloorLines(Seg *seg, Sector *front);
	// Every seg of the subsector but polyobject sides against a 3D floor's plane.
	void RenderFakePlaneLines(Subsector *sub, Sector *front, ScreenPlane *floorPlane,
	                          ScreenPlane *ceilingPlane, Floor3DKind kind);
	// The sector as the view sees it through its height transfer (deep water, fake ceilings):
	// `sec` itself, or `scratch` filled with the control sector's view. The light outputs, when
	// given, receive the floor and ceiling light to use. The wall code passes a back sector with
	// its seg, the front ceiling's heights at the seg's ends and the seg's columns.
	Sector *SubstituteControlSector(Sector *sec, Sector *scratch, int *floorLight, int *ceilingLight,
	                                const Seg *backSeg = nullptr, double h1 = 0, double h2 = 0, int x1 = 0,
	                                int x2 = 0);
	// The subsector depth of a subsector index (its order in this walk), -1 when not reached.
	int32_t DepthOf(int index) const
	{
		return index >= 0 && size_t(index) < SubsectorDepth.size() ? SubsectorDepth[size_t(index)] : -1;
	}

private:
	// The visible plane of a sector's floor or ceiling for this subsector, null when hidden.
	ScreenPlane *AddSectorPlane(Sector *sector, int pos, int light);
	FLevelLocals *Level = nullptr;
	// The level's node boxes grown to its polyobjects' pieces; null: the nodes' own.
	const FNodeBoxes *NodeBoxes = nullptr;
	// The subsector's sector as the view sees it through its height transfer.
	Sector ScratchSector;
	// A 3D floor as a sector of its own: its plane pass's front, its sides' back.
	Sector Fake3DSector;
};
