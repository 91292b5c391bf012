// HWDrawInfo: one view of the level turned into draw lists and drawn on a render state; the
// process-wide HWSceneContext pools the views and owns the angle clipper they walk with.
#pragma once

#include <atomic>
#include <deque>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "simulation/actors/viewoffset.h"
#include "framework/platform/renderstats.h"
#include "framework/rendering/renderstate.h"
#include "framework/utility/systemclock.h"
#include "presentation/hwrenderer/clipper.h"
#include "presentation/hwrenderer/decals.h"
#include "presentation/hwrenderer/drawlist.h"
#include "presentation/hwrenderer/flats.h"
#include "presentation/hwrenderer/meshscene.h"
#include "presentation/hwrenderer/portals.h"
#include "presentation/hwrenderer/missingtexturefills.h"
#include "presentation/hwrenderer/scenejobs.h"
#include "presentation/hwrenderer/sky.h"
#include "presentation/hwrenderer/sprites.h"
#include "presentation/hwrenderer/heighttransfers.h"
#include "presentation/hwrenderer/walls.h"
#include "presentation/hwrenderer/weapon.h"

struct FLevelLocals;
struct StereoMode;
class FNodeBoxes;
struct Line;
struct player_t;
struct Subsector;
struct Seg;
class HWSceneContext;

// The eight draw lists of a view, drawn in this order.
enum HWListKind
{
	PlainWalls,
	PlainFlats,
	MaskedWalls,
	MaskedFlats,
	MaskedWallsBiased,
	Models,
	Translucent,
	TranslucentBorder,
	ListKindCount
};

// A fog ball as the scene's shaders read it: its middle (map x, y and height) and radius, then
// its colour in linear light and its alpha.
struct HWFogball
{
	float x, y, z, radius;
	float red, green, blue, alpha;
};
static_assert(sizeof(HWFogball) == 32, "the shaders read fog balls as two vec4s");

// Sorts `balls` farthest from `eye` first, so that the nearest is laid over the others last.
void HW_SortFogballs(std::vector<HWFogball> &balls, const DVector3 &eye);

// The light-mode word of a view's uniform block: the light mode, the fog mode and, for the
// software-style modes, whether their light is banded (gl_bandedswlight).
int HW_LightModeWord(int lightMode);

// Adds the time of its scope to one of the render timers while render timing is on.
class HWRenderTimer
{
public:
	explicit HWRenderTimer(double &timer) : Timer(timer), On(renderTimingEnabled)
	{
		if (On) Timer -= Now();
	}
	~HWRenderTimer()
	{
		if (On) Timer += Now();
	}
	HWRenderTimer(const HWRenderTimer &) = delete;
	HWRenderTimer &operator=(const HWRenderTimer &) = delete;

private:
	// The clock of every render timer, so that the pages' differences of two timers hold.
	static double Now() { return I_CycleSeconds(); }
	double &Timer;
	bool On;
};

// The view's block the scene shaders read.
using HWViewpointBlock = ViewpointUniforms;

class HWDrawInfo
{
public:
	explicit HWDrawInfo(HWSceneContext *owner) : Owner(owner)
	{
		for (HWItemList &list : Lists)
			list.View = this;
	}
	HWDrawInfo(const HWDrawInfo &) = delete;
	HWDrawInfo &operator=(const HWDrawInfo &) = delete;

	static HWDrawInfo *Acquire(HWSceneContext *context, FLevelLocals *level,
	                           const FRenderViewpoint &viewpoint);
	// Clears the lists and returns the view to the pool.
	void Release();

	// The special colour map the player's camera sees through (0 none; a number of the special
	// colour map table plus one, 6 for a script's full-bright view) and the full-bright flags it
	// sets: bit 0 full bright, bit 1 night vision, bit 2 stealth vision.
	int ChooseSpecialColormap(const player_t *player);

	// Walks the level from the viewpoint and files what it sees; with gl_levelmesh an outermost
	// view leaves the level's geometry to the mesh and files only its things.
	void BuildScene(FRenderState &state);
	// The level-mesh view (meshscene.cpp): every thing and particle of the level is filed,
	// since no walk finds which are seen; the depth tests the mesh's own drawing makes decide.
	void BuildMeshScene(FRenderState &state);
	// Before the sky: the mesh's depth alone, then one occlusion query per portal surface; the
	// surfaces seen become the view's sky and portals.
	void DrawMeshDepthAndPortals(FRenderState &state);
	// The mesh's masked middles that stand in a line portal, with the depth bias the walk's
	// biased list takes; their depth alone with `depthOnly`.
	void DrawMeshPortalMiddles(FRenderState &state, bool depthOnly);
	// In place of the wall and flat lists: the mesh's colour and its decals; `depthCleared` when a
	// sky box took the pre-pass's depth away.
	void DrawMeshColour(FRenderState &state, bool depthCleared);
	// The mesh's see-through walls and flats, blended over everything else without writing depth.
	void DrawMeshTranslucent(FRenderState &state);
	// Files one portal surface the queries found visible as the portal it opens.
	void ProcessMeshPortal(const HWMeshPortalSurface &surface, FRenderState &state);
	// Draws the lists in pass order: opaque walls and flats first.
	void DrawScene(FRenderState &state);
	// Whether this view lays ambient occlusion (gl_ssao on), or with gl_shownormals its normals,
	// over its opaque parts: the screen's outermost view does, a portal's view while the frame's
	// budget lasts and the portal (or the level, for sky boxes) wants it; the outermost view sets
	// the budget.
	bool TakesAmbientOcclusion(struct HWPortalStack &portals) const;

	void QueueWall(const HWWallPiece &wall, HWListKind list);
	// Files the sheen laid over a mirror, made from the mirror's piece, with the border items:
	// drawn after the mirror's view, which the portals draw before anything see-through. Its
	// decals go to the mirror decals, drawn over it.
	HWWallPiece &QueueMirrorWall(const HWWallPiece &wall);
	// Offers one of the level mesh's lightmap tiles that this view shows for baking: the
	// outermost view of the chain collects those that must be baked now, and of the others those
	// already waiting while it holds fewer than lm_max_updates.
	void AddLightmapTile(int tile);
	// At the start of the drawing: an outermost view that asks for fewer than
	// lm_background_updates tiles adds waiting ones it does not see, then every view hands its
	// list to the device's baker.
	void RequestLightmapTiles();
	// Files a flat by what it is and what its texture holds: `fog` for a fog volume's untextured
	// plane. See-through planes of 3D floors are sorted with the other see-through items; the
	// sector's own, which nothing else crosses, are drawn in filing order before them.
	void QueueFlat(const HWFlatPiece &flat, bool fog);
	static HWListKind FlatListOf(const HWFlatPiece &flat, bool fog);
	// The wall decals, drawn in the order they were queued after the masked passes (decals.cpp).
	// `mirror`: the decal lies on a mirror's sheen.
	void QueueDecal(const HWDecalPiece &decal, bool mirror = false);
	void DrawDecalList(FRenderState &state);
	// Every sprite goes with the translucent items, which are drawn back to front.
	void QueueSprite(const HWSpritePiece &sprite);
	// The translucent list in drawing order (HWTranslucentSort) with each item's cut; the walls
	// and sprites it splits add their copies to the view's stores.
	std::vector<HWSortedItem> SortedTranslucentDraws();
	// The same order without the cuts.
	std::vector<HWItemList::Item> SortedTranslucent();
	// The weapon layers of the viewing player, laid out over the view window (weapon.cpp).
	void PrepareWeapon(FRenderState &state);
	// The light the layers take at the eye: that of the band of a 3D floor's light the eye is
	// in, else of the sector as this view draws it; full under a fixed colour map.
	HWWeaponLight GetWeaponLight(Sector *viewsector, const DVector3 &viewpos, bool fixedcm, int viewArea);
	// The light a shot's flash adds to what this view shows: the player's extra light times
	// `gl_weaponlight` (weapon.cpp).
	int FlashLight() const;
	// The targeter's layers from the centre one on (hidden while a crosshair image is loaded),
	// drawn plainly: no bob, no weapon offset, full light.
	void PrepareOtherLayers(player_t *player, AActor *camera, double ticFrac, const HWWeaponScreen &screen);
	void DrawWeaponPieces(FRenderState &state);
	// The view's block with window pixels for coordinates, rows from the top: what the weapon
	// layers and coronas are laid out in.
	HWViewpointBlock WindowPixelBlock() const;
	// Fades every corona the walk found by whether the eye sees it, and draws those not yet dark
	// over the finished view (coronas.cpp).
	void DrawCoronaPass(FRenderState &state);
	void DrawCoronaQuad(FRenderState &state, AActor *actor, const DVector3 &centre, double fade,
	                    double distance);

	// The walk (bsp.cpp).
	void RenderBSP(void *root, FRenderState &state);
	void VisitNode(void *node, FRenderState &state);
	void VisitSubsector(Subsector *sub, FRenderState &state);
	// Opens again the directions of a required leaf's segs that face the eye.
	void ReopenSubsectorRanges(const Subsector *sub);
	// The things standing at `line`, one of a pair of line portals leading to each other,
	// carried through its portal (sprites.cpp): into the view of the portal through `line`,
	// and into the view that first meets the portal leading back to `line`.
	void ProcessActorsInLinePortal(const Line *line, FRenderState &state);
	// Clips and processes one seg; `portalclip` asks the view's clip portal whether its line
	// hides the seg.
	void HandleSeg(Seg *seg, bool portalclip, FRenderState &state);
	// While the view's area is still forced, the first seg into a sector with a height transfer
	// settles it: below the transfer floor when that floor covers the current sector's ceiling
	// along the seg, else normal. Runs before the back sector's substitute is looked up.
	void SettleForcedArea(const Seg *seg);
	// In a leaf the clip portal turns away: only its two-sided segs lying on the portal's
	// boundary `line`, as the leaf of front sector `front` holds them.
	void HandlePortalLineSegs(Subsector *sub, Sector *front, const linebase_t *line, FRenderState &state);
	// Whether the seg is a two-sided one lying on the portal's boundary `line`: one the walk
	// handles without the portal's TestSeg.
	static bool OnPortalLine(const Seg *seg, const linebase_t *line);
	// An orthographic view: every leaf whose box lies near the camera, in index order, which
	// the view's box may show from any side.
	void VisitOrthoArea(FRenderState &state);
	// The horizontal half-angle the frustum is closed with (binary angle), all ones for none:
	// a view pitched so far that its corners pass overhead closes nothing.
	uint32_t ViewHalfAngle() const;
	// Whether the pitches from `lo` to `hi` (vertical pseudo-angles, wrapped) are open.
	bool PitchRangeIsOpen(uint32_t lo, uint32_t hi) const;
	// The polyobject pieces standing in a leaf, nearest first, handled before the leaf's own
	// segs, which lie behind them.
	void HandlePolyobjectSegs(Subsector *sub, FRenderState &state);
	// The worker's side: takes the jobs in order until the end job.
	// Radar clipping: whether the radar origin sees the seg (always without radar clipping),
	// and the seg's direction closed from there when it hides what is behind it.
	bool RadarSees(const Seg *seg) const;
	void CloseRadarBehind(Seg *seg);
	// The clipper's pseudo-angle of a seg's vertex, worked out once a walk for the level's own
	// vertices: each is shared by the segs of its lines and looked at again by a seg's own test.
	uint32_t PseudoOfVertex(const Vertex *v);
	void RunSceneJobs();
	// Asks the cache early for the records of the jobs after the next.
	void PrefetchJobs(const HWSceneJobQueue &queue);
	// Hands a job to the worker, or runs it here when the walk is on one thread.
	void QueueJob(const HWSceneJob &job, FRenderState &state);
	// After the end job: until the worker has ended; its error is thrown here.
	void AwaitWorker();
	void RunJob(const HWSceneJob &job, FRenderState &state);
	// The worker's back sector for a one-sided seg: the room a level line portal on it opens into.
	Sector *LinePortalExitSector(const Seg *seg, Sector *front);

	HWSceneContext *Owner;
	// The view this one was opened in (a portal's or sky box's view), null for an outermost one.
	HWDrawInfo *Outer = nullptr;
	FLevelLocals *Level = nullptr;
	// The level's node boxes grown to its polyobjects' pieces, for the walk; null: the nodes' own.
	const FNodeBoxes *NodeBoxes = nullptr;
	FRenderViewpoint Viewpoint;
	int FullbrightFlags = 0;
	// gl_lights as the view started: off, no dynamic light reaches a surface, whatever lights
	// the level still holds (those placed as things or spawned by scripts stay).
	bool DynamicLightsOn = true;
	HWViewpointBlock VPUniforms = {};
	HWAngleClipper *Clipper = nullptr;
	// The pitches outside the view, for a view that may leave the level (its camera's view
	// position keeps the camera's sector); its pitches hidden by nothing else.
	HWAngleClipper *Vertical = nullptr;
	// The view keeps its camera's sector (the vertical tests apply), and is orthographic.
	bool CameraSectorView = false, OrthoView = false;
	// Walls marked to draw dithered were left by an earlier walk; taken as the walk starts, while
	// no worker can change the marks.
	bool DitheredSidesPending = false;
	// With r_radarclipper: the directions hidden from the radar origin (the camera's tracked
	// actor, else the camera); a leaf is reached only when seen from there too, or when the
	// automap already has it.
	HWAngleClipper *Radar = nullptr;
	bool RadarOn = false, RadarKeepsSeen = true;
	// The fixed-point position the BSP side tests order the walk from: the eye, or the radar
	// origin in a view that may leave the level and asks for it.
	int32_t FixedViewPos[2] = {};
	// In a portal's own view that portal, whose line hides what lies behind it.
	const HWPortal *ClipPortal = nullptr;
	// A stacked sector's view must show the leaves its opening covers, even where the clipper
	// has closed them: `SceneFlags` marks such a leaf (by index) and `NodeFlags` a node leading
	// to one (by node number), both with RequiredLeaf; empty when no portal asks for any.
	static constexpr uint8_t RequiredLeaf = 0x10;
	std::vector<uint8_t> SceneFlags, NodeFlags;
	// One bit per connected area of the map (a subsector's map section): the areas this view
	// stands in or looks into through its portal; leaves and things elsewhere are not drawn.
	std::vector<uint8_t> VisibleSections;
	void ClearVisibleSections();
	void MarkSectionOf(const Subsector *sub);
	// The area of the eye (of the camera, for a view that keeps the camera's sector).
	void MarkViewSection();
	bool SectionVisible(const Subsector *sub) const;
	int LightMode = 0;
	// From here on what wall and flat processing fills, on the worker while the walk runs: apart
	// from the fields above, which the walk reads at every node and leaf.
	alignas(64) HWItemList Lists[ListKindCount];
	std::vector<HWWallPiece> Walls;
	std::vector<HWFlatPiece> Flats;
	std::vector<HWSpritePiece> Sprites;
	// The nodes of the lists' sort trees, kept from view to view; each list gives back its own.
	std::vector<HWSortNode> SortNodes;
	std::vector<HWDecalPiece> Decals;
	// The decals of mirror sheens, drawn with them once the mirrors' views are down.
	std::vector<HWDecalPiece> MirrorDecals;
	std::vector<HWWeaponPiece> WeaponPieces;
	// The things of the "Corona" class the walk found, and the frame time of this view's last
	// corona pass (0 before the first), which the fades step by.
	std::vector<AActor *> Coronas;
	// The fog balls the walk found (things of the "Fogball" class), farthest from the eye first
	// once the walk is done; the outermost view hands them to the render state for its draws.
	std::vector<HWFogball> Fogballs;
	uint64_t LastCoronaUpdateMs = 0;
	// The segs and vertices of the polyobject pieces the walk handled, kept for the view's life
	// (the worker reads them).
	std::deque<Seg> PolySegs;
	std::deque<Vertex> PolyVertices;
	// The subsector lists of planes split at the edge of a stacked portal's area (flats.cpp),
	// kept for the view's life: the flats and the portals' outlines draw from them.
	std::deque<std::vector<Subsector *>> PortalAreaParts;
	// Things already processed in this view (a thing touches every sector its box reaches).
	std::unordered_set<AActor *> SeenThings;
	// Where the eye is against its sector's height transfer (HWViewArea). The walk may settle a
	// forced area while the worker looks substitutes up with it.
	std::atomic<int> InArea = AreaNormal;
	// The sector as this view draws it: its substitute where a height transfer applies.
	Sector *DrawnSector(Sector *sector, bool back);
	FRenderState *WalkState = nullptr;
	// A sky plane was reached: the level's sky is drawn behind the scene.
	bool SkySeen = false;
	HWSkyDescriptor Sky;
	// The sky boxes the sky planes showed (portals.cpp); the chosen one is drawn instead.
	HWSkyboxChoice Skyboxes;
	// The mirrors and line portals the walls opened, drawn after the opaque passes.
	std::vector<std::unique_ptr<HWPortal>> Portals;
	// One portal per sky and sky box the sky planes showed, holding those planes: all but the
	// one drawn behind the whole view join Portals, each drawn over its own planes only.
	std::vector<std::unique_ptr<HWPortal>> SkyPortals;
	// The gaps of missing upper and lower textures and the patches that close them.
	HWRenderHacks Hacks;
	// The skies the other sky planes showed (sky.cpp); the one most showed is drawn.
	HWSkyChoice Skies;
	// The view window's size in pixels, which the weapon layers are laid out in.
	int WindowWidth = 0, WindowHeight = 0;
	// The stereo layout the view is drawn in: a squeezed one squeezes its weapon and coronas
	// with the scene. Null for a mono view.
	const StereoMode *Stereo = nullptr;
	// This view is drawn from the level mesh (gl_levelmesh in an outermost view).
	bool MeshScene = false;
	std::vector<HWMeshPortalSurface> MeshPortalWalls;
	std::vector<bool> MeshQueryResults;
	// The lightmap tiles the view asks to be baked (an outermost view's holds its portals' too).
	std::vector<AtlasTile *> VisibleTiles;
	// Counts of what the walk handed on (the "renderstats" figures).
	uint32_t WallsProcessed = 0, FlatsProcessed = 0, SpritesProcessed = 0;

	// What the walk writes leaf by leaf, on cache lines of their own at the end: the worker
	// reads the view's other fields all the while, and a line both use would pass between the
	// two threads at every leaf.
	// gl_multithread as the walk began: wall and flat processing run on the worker.
	alignas(64) bool Multithread = false;
	// The walk's current leaf and its sector (a substitute where a height transfer applies).
	Subsector *CurrentSubsector = nullptr;
	Sector *CurrentSector = nullptr;
	// The automap's marks the walk makes while the worker reads the same flag words: set once
	// the worker is done.
	std::vector<Sector *> PendingDrawnSectors;
	std::vector<Line *> PendingMappedLines;
	uint32_t SubsectorsVisited = 0;
	// With dithered occluders: the monsters and missiles of the sectors the walk reached, traced
	// for once the worker is done.
	bool CollectDither = false;
	std::vector<AActor *> DitherCandidates;
	// The walk's own marks, by number, carrying the stamp of the walk that made them: the
	// vertices' angles (PseudoOfVertex), the sectors whose planes and the lines whose walls were
	// handed on. Kept here rather than in the map's records, whose lines the worker reads.
	struct VertexAngle
	{
		uint32_t pseudo = 0, stamp = 0;
	};
	std::vector<VertexAngle> VertexAngles;
	std::vector<uint32_t> SectorStamps, LineStamps;
	uint32_t WalkStamp = 0;
	// True the first time this walk asks for the sector (the line).
	bool FirstReach(Sector *sector);
	bool FirstReach(Line *line);
};

class HWSceneContext
{
public:
	HWSceneContext() = default;
	~HWSceneContext();
	HWSceneContext(const HWSceneContext &) = delete;
	HWSceneContext &operator=(const HWSceneContext &) = delete;

	HWDrawInfo *TakeDrawInfo();
	void ReturnDrawInfo(HWDrawInfo *di);

	HWAngleClipper MainClipper;
	// The pitches hidden from a view that may leave the level, as vertical pseudo-angles.
	HWAngleClipper VerticalClipper;
	HWAngleClipper RadarClipper;
	HWDrawInfo *CurrentView = nullptr;
	// The frame's sector substitutes, forgotten when an outermost view begins.
	HWSectorSubstitutes Substitutes;

private:
	std::vector<HWDrawInfo *> FreeList;
};

// Whether a view that keeps its camera's sector leaves the sector out: an unfound secret, while
// the walk does not clip to what the camera's tracked actor sees.
bool HW_HidesUnfoundSecret(const Sector *sector);
