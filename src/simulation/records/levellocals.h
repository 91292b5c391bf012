// The level record: its geometry arrays (the records are in mapgeometry.h), its dialogue nodes
// and its thinker lists.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "simulation/records/dialoguepages.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/eventmanager.h"
#include "simulation/records/healthgroup.h"
#include "simulation/records/interpolation.h"
#include "simulation/records/levelscriptservice.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/particle.h"
#include "simulation/records/polyobj.h"
#include "simulation/records/portalgroups.h"
#include "simulation/records/sectiontable.h"
#include "simulation/records/tagdirectory.h"
#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"
#include "simulation/records/userkeys.h"

struct LevelInfo;
struct FBlockLink;
class DObject;
class DVisualThinker;
class PClassInfo;
class LevelMesh;
struct player_t;
struct FTextScreenDesc;

// A recorded start spot: type 0 for a deathmatch start, n + 1 for player n's start.
struct PlayerStartSpot
{
	DVector3 pos;
	int16_t angle = 0;
	int16_t type = 0;
};

// Map fixes a compatibility entry can force on a level.
enum EMapFixFlags : uint32_t
{
	MAPFIX_SETSLOPEOVERFLOW = 0x1, // slope things use the old overflowing fixed-point arithmetic
	MAPFIX_RESETPLAYERSPEED = 0x2, // a travelling pawn arrives with its class's speed
	MAPFIX_IGNORETELEPORTTAGS = 0x8,
	MAPFIX_REBUILDNODES = 0x20,
	MAPFIX_LINKFROZENPROPS = 0x40, // the freeze and time-freeze properties go to every player together
	MAPFIX_FLOATBOB = 0x100,       // a floating bobber keeps its height above the floor under it
	MAPFIX_NOPLANEALIGNID = 0x200, // a plane-align line's third argument is not its line id
	MAPFIX_CLIPMIDTEX = 0x400,     // two-sided middle textures are cut to the opening
	MAPFIX_NOSECTIONMERGE = 0x800, // subsectors join a section only across minisegs
	MAPFIX_NOMIRRORS = 0x1000,     // mirror lines are drawn as plain walls
};

// Counts the levels freed or gone. Objects that keep pointers into a level across tics (the
// script iterators) note it when made and read nothing once it changed: a reload or a loaded
// game leaves them pointing at what is no longer there.
inline uint32_t LevelsFreed = 0;

// A box of 16.16 points (corners included) that all lie in one render subsector; empty when
// x0 > x1.
struct FLeafInnerBox
{
	int32_t x0 = 1, y0 = 1, x1 = 0, y1 = 0;
};

struct FLevelLocals
{
	// Entering a map (levelsetup.cpp in the map loader): frees the previous level, opens
	// `MapName` and loads it. A map that cannot be opened is the recoverable error "Unable to
	// open map '%s'\n", and the level stays empty.
	void SetupLevel(int position, bool newGame);
	// Releases everything the level owns; runs before every load, at the end of a game and at
	// shutdown. `full` is passed on to the thinker destruction.
	void FreeLevel(bool full);
	void ClearLevelArrays();
	// The level's event manager belongs to it from the start, loaded map or not: the engine-wide
	// handlers hear what is sent to it (the title screen's ticks and console events) only while
	// its level is the primary one.
	FLevelLocals()
	{
		ResetPortals();
		localEventManager.Level = this;
	}
	FLevelLocals(const FLevelLocals &) = delete;
	FLevelLocals &operator=(const FLevelLocals &) = delete;
	~FLevelLocals()
	{
		LevelsFreed++;
		Delete3DFloors(sectorExtras);
		P_FreeConversations(this);
	}

	// A thinker of a class deriving from DThinker, linked into this level (visual thinkers
	// always at 105) and marked as not yet ticked.
	DThinker *NewThinker(PClassInfo *cls, int statnum = STAT_DEFAULT);
	// The same, with `init` filling the new thinker in. Should it throw, the thinker is unlinked
	// and marked destroyed, and the collector frees it once nothing refers to it: whatever init
	// did may already have stored it elsewhere, so deleting it here could leave others pointing
	// at freed memory.
	template <class Init> DThinker *NewThinker(PClassInfo *cls, int statnum, Init &&init)
	{
		DThinker *thinker = NewThinker(cls, statnum);
		try
		{
			init(thinker);
		}
		catch (...)
		{
			AbandonThinker(thinker);
			throw;
		}
		return thinker;
	}
	static void AbandonThinker(DThinker *thinker);

	FString MapName;
	// Set by whoever names MapName when the user typed the name: only then may it be a "file:"
	// path. Names from a mod's definitions never open files on disk.
	bool MapNameFromUser = false;
	LevelInfo *info = nullptr;                  // the map's MAPINFO record
	uint32_t flags = 0, flags2 = 0, flags3 = 0; // copied from `info` by the game flow
	uint8_t md5[16] = {};                       // the map checksum
	int32_t lumpnum = -1;                       // the map's label or "maps/" entry
	uint64_t starttime = 0; // milliseconds since the first frame when the level was entered

	// Applies the level's translator to one Doom-format line: flags, activation, special and
	// arguments; with a line index of 0 or more the tag becomes the line's ID. The translator
	// must be set (the map loader sets it for every translated format).
	void TranslateLineDef(Line *line, const DoomLineRecord *record, int lineindexforid = -1);
	// A Doom-format line type met during play (A_LineEffect, FraggleScript's line triggers): by
	// the level's translator or, on a map in the native format, which keeps none, by the one the
	// game's Doom-format maps use. False, with the line untouched, when there is none to read.
	bool TranslatePlayLineDef(Line *line, const DoomLineRecord *record);
	// The internal sector special of a Doom-format sector type, by the level's translator.
	int TranslateSectorSpecial(int doomtype);

	// Geometry, in the order the map loaders fill it. Each array is sized once before anything
	// points into it.
	TDynArray<Vertex> vertexes;
	TDynArray<Sector> sectors;
	TDynArray<SectorExtras> sectorExtras;
	TDynArray<Line *> sectorLineBuffer;
	TDynArray<Line> lines;
	TDynArray<Side> sides;
	TDynArray<Seg> segs;
	TDynArray<Subsector> subsectors;
	TDynArray<BspNode> nodes;
	TDynArray<Subsector> gameSubsectors;
	TDynArray<BspNode> gameNodes;
	BspNode *gameHeadNode = nullptr;
	// Compact copies of the game and render trees for the point look-ups (BuildWalkNodes);
	// null heads walk the BspNode records themselves.
	TDynArray<FWalkNode> gameWalkNodes, renderWalkNodes;
	const FWalkNode *gameWalkHead = nullptr, *renderWalkHead = nullptr;
	// Per 128-unit square of the map, the deepest node (or leaf) of each walk tree that every
	// point of the square passes, so the look-ups that use the plain side test start there.
	FWalkGrid gameWalkGrid, renderWalkGrid;
	// Per render subsector, a box of 16.16 points that the render walk certainly takes to it,
	// made on first use by FindRenderSubsectorNear; rebuilding the walk nodes drops them.
	TDynArray<FLeafInnerBox> RenderLeafBoxes;
	TDynArray<uint8_t> rejectMatrix;
	TDynArray<FReverbEnvironment *> zones;
	TDynArray<Polyobj> Polyobjects;
	// The sectors, lines and sides exactly as loaded, for whatever compares against the start.
	TDynArray<Sector> loadsectors;
	TDynArray<Line> loadlines;
	TDynArray<Side> loadsides;

	// Sections and the render lookup tables, derived once the nodes and their repairs exist. The
	// geometry records' slices (side segs, render subsectors, vertex sectors) point into these.
	FSectionTable sections;
	int32_t mapSectionCount = 0;
	TDynArray<Seg *> sideSegBuffer;
	TDynArray<Subsector *> renderSubsectorBuffer;
	TDynArray<Sector *> vertexSectorBuffer;
	TDynArray<float> vertexHeightBuffer;
	// Builds `sections` and sets every subsector's section (sections.cpp).
	void CreateSections();
	// In every sector: deletes the pieces the 3D-floor split made and restores the floors it
	// clipped (maploading's ffloorlists.cpp); then every sector's 3D floors are sorted afresh.
	void Clear3DFloorSplits();
	void Recalculate3DFloors();
	// The `printsections` dump: a heading, then at the log-only level every section's edges.
	void PrintSections();
	// A text map's custom keys, one table per element kind (lines, sides, sectors), keyed by the
	// number of the element's block in the lump.
	TMap<int32_t, UserKeyList> userKeyTables[USERKEYS_KINDS];

	// For the level mesh: the sectors each control sector's 3D floors stand in, keyed by the
	// control sector's index, in the order the floors were added.
	TMap<int32_t, TDynArray<int32_t>> ffloorControlTargets;
	// The level mesh's lightmap settings.
	uint8_t lightmapsEnabled = 0;
	TDynArray<int32_t> lightmapTileIndexes;
	float lightmapSunDirection[3] = {};
	float lightmapSunColor[3] = {};
	uint16_t lightmapSampleDistance = 0;
	// The level mesh whose lightmap tiles the renderers sample, while the level has lightmaps and
	// its mesh lives; null otherwise.
	LevelMesh *lightmapMesh = nullptr;

	// The blockmap: the lump's words, the block-offset view into them (from the fifth word on),
	// its size and origin, and one actor-link list head per block (blocklink.h).
	TDynArray<int32_t> blockmapLump;
	int32_t *blockmapOffsets = nullptr;
	int32_t blockmapWidth = 0, blockmapHeight = 0;
	DVector2 blockmapOrigin;
	TDynArray<FBlockLink *> blockLinks;
	TDynArray<FPolyBlockLink *> PolyBlockMap;     // may be shorter than the grid
	std::deque<FPolyBlockLink> polyBlockLinkPool; // the entries PolyBlockMap points into

	// Portals (records in portals.h, behaviour in src/simulation/world/portals.h). Sector portals 0 and 1
	// are always the default sky box and the plain sky; ResetPortals restores that state.
	TDynArray<FSectorPortal> sectorPortals;
	TDynArray<FLinePortal> linePortals;
	TDynArray<FLinePortal *> linkedPortals; // the linked line portals, in array order
	FGroupOffsetTable Displacements;
	// The offset that turns a position seen from group `from` into the same place seen from
	// group `to`; zero between the same group and for groups the table does not hold.
	DVector2 GroupDisplacementTable(int from, int to) const { return Displacements.getOffset(from, to); }
	FPortalBlockGrid PortalBlockmap;
	std::vector<std::unique_ptr<FPlanePortalGroup>> portalGroups;
	TDynArray<FLinePortalChain> linePortalSpans;
	// Scratch state of CollectPortalGroups, kept to spare it allocations.
	TDynArray<uint32_t> processMask;
	TDynArray<FLinePortal *> foundPortals;
	void ResetPortals()
	{
		sectorPortals.Clear();
		sectorPortals.Resize(2);
		for (FSectorPortal &portal : sectorPortals)
		{
			portal = FSectorPortal{};
			portal.mFlags = PORTSF_SKYFLATONLY;
		}
		linePortals.Clear();
		linkedPortals.Clear();
		Displacements.Create(1);
		PortalBlockmap.Clear();
		portalGroups.clear();
		linePortalSpans.Clear();
		processMask.Clear();
		foundPortals.Clear();
	}

	// The portal operations, defined by the world (src/simulation/world/portals.h).
	unsigned AddSectorPortal(int type, int plane, Sector *origin, Sector *destination,
	                         const DVector2 &displacement);
	unsigned AddStackedSectorPortal(AActor *point, int plane);
	// The map loader's forms: the portal with exactly these values, made when there is none
	// yet; the stacked-sector portal of a stack point; the first line other than `line` with
	// line ID `id` and, unless `special` is 0, that special (none for ID 0).
	unsigned GetPortal(int type, int plane, Sector *origin, Sector *destination,
	                   const DVector2 &displacement);
	unsigned GetStackPortal(AActor *point, int plane);
	Line *FindPortalDestination(const Line *line, int id, int special);
	unsigned GetSkyboxPortal(AActor *actor);
	bool RetargetLinePortal(Line *line, int destinationId);
	bool SetLinePortalTarget(Line *line, int thisId, int destinationId);
	void ValidateLinePortal(FLinePortal *portal);
	void CollectLinkedLinePortals();
	void FinalizePortals();
	void BuildPortalBlockGrid();
	void BuildPortalGroups();
	void RecordPortalOffset(FSectorPortal *portal);
	void RecordPortalOffset(FLinePortal *portal);
	bool ChainGroupOffsets();
	bool CollectPortalGroups(int startGroup, const DVector3 &pos, double upperz, double radius,
	                         FPortalGroupArray &out);
	void BuildPortalCoverage();

	// Sector tags and line IDs; sectors and lines hold none of their own.
	FTagDirectory tags{this};

	// The line-special translator in force (Doom-format maps only).
	const struct FLineTranslator *translator = nullptr;
	int32_t maptype = MAPTYPE_UNKNOWN;

	// Compatibility: the effective words, and the words map compatibility forces for this map
	// (ForcedMapFixFlags holds EMapFixFlags).
	uint32_t compatflags = 0, compatflags2 = 0;
	uint32_t ForcedCompatFlags = 0, ForcedCompatFlags2 = 0;
	// The map-fix flags the compatibility entry forces (EMapFixFlags).
	uint32_t ForcedMapFixFlags = 0;

	// Point look-ups through the BSP, defined by the play simulation
	// (src/simulation/actors/linegeometry.cpp). The game nodes' subsector at (x, y); the first subsector of a
	// map without nodes.
	Subsector *FindSubsectorAt(double x, double y) const;
	// The render nodes' subsector at a 16.16 fixed-point position.
	Subsector *FindRenderSubsectorAt(int32_t x, int32_t y) const;
	// The sector at (x, y) by the game nodes with the exact side test that map things are
	// placed with.
	Sector *PointInSectorExact(double x, double y) const;
	Sector *PointInSector(double x, double y) const;
	// FindSubsectorAt (PointInSectorExact's subsector when `exact`) and, in `render`,
	// FindRenderSubsectorAt of the same point, both trees walked at once.
	Subsector *FindBothSubsectorsAt(double x, double y, bool exact, Subsector *&render) const;
	// Builds the compact trees from the node records; called once the nodes are final, and
	// again whenever they change (walknodes.cpp).
	void BuildWalkNodes();
	// 0 or 1 when the box (top, bottom, left, right) lies wholly on one side of the line, -1
	// when it straddles it; its corners take PointOnLineSide with `precise` (linesides.h).
	static int BoxOnLineSide(const double box[4], const Line *line, bool precise = false);
	// The first polyobject numbered `num`, or null; busy: it has a running action.
	Polyobj *GetPolyobj(int num);
	bool IsPolyobjBusy(int num);
	// Health groups (healthgroup.cpp): built from the lines' and sectors' group numbers at map
	// load; a number naming no group finds null.
	TMap<int32_t, FHealthGroup> healthGroups;
	void InitHealthGroups();
	FHealthGroup *FindHealthGroup(int id);
	void SetHealthGroupHealth(int id, int health);
	int GetHealthGroup(int id);

	// Texture utilities of the world (sectorproperties.cpp): aligns a plane's texture (0 floor,
	// 1 ceiling) to a line's front or back side, false when that side has no sector; replaces
	// textures level-wide (flags 1, 2, 4 keep lower, middle, upper walls; 8, 16 floors, ceilings).
	bool AlignFlat(int linenum, int side, int plane);
	void ReplaceTextures(const char *fromname, const char *toname, int flags);
	// Play-time rules of the world (sectorspecials.cpp): whether `activator` may leave the level
	// for `nextlevel` now, and the deathmatch time limit, checked after the thinkers each tic.
	bool CheckExit(AActor *activator, const char *nextlevel);
	void CheckTimeLimit();
	// Pausing and ending one of the level's scripts, through the level script runtime
	// (scriptspecials.cpp).
	void SuspendScript(int script, const char *map);
	void TerminateScript(int script, const char *map);

	// Tics since the level (or the hub) was entered, and since this map was entered; the game
	// ticker advances both. A non-zero `frozen` stops every actor that does not resist time
	// freezes (bit 0x1: the players' own time freezers count).
	int32_t time = 0, maptime = 0;
	int32_t frozen = 0;
	// The dynamic lights, newest first (lightsources.h in the play simulation).
	struct FLightSource *LightSources = nullptr;
	// The whole map shows on the console player's automap, as the computer area map gives it.
	bool allmap = false;

	// The render interpolations of the moving geometry (interpolation.h).
	FInterpolationList interpolator;

	// What the carrying floor scrollers move things by this tic, one vector per sector index;
	// empty until the level has such a scroller. The play ticker zeroes it before the thinkers
	// run, the scrollers (statnum 32) add to it, and the actors after them read it.
	TDynArray<DVector2> Scrolls;
	void PrepareCarryVelocities(int number)
	{
		if (number < 0 || Scrolls.Size() != 0) return;
		Scrolls.Resize(sectors.Size());
		ClearSectorScrolls();
	}
	void ClearSectorScrolls()
	{
		for (unsigned i = 0; i < Scrolls.Size(); i++)
			Scrolls[i] = DVector2(0, 0);
	}

	AActor *corpseQueue[32] = {};
	int32_t corpseQueueSlot = 0;
	// The corpses A_QueueCorpse keeps, oldest first; sv_corpsequeuesize bounds it.
	TDynArray<AActor *> CorpseQueue;

	TDynArray<FStrifeDialogueNode *> DialogueNodes;
	// The first page of a conversation by conversation ID and by actor class name.
	TMap<int32_t, int32_t> DialogueIDRoots;
	TMap<FName, int32_t> DialogueClassRoots;
	FThinkerLists Thinkers;
	// The level's totals: counted monsters, items and secrets. Changing a counting flag at run
	// time keeps them in step.
	int32_t total_monsters = 0;
	int32_t total_items = 0;
	int32_t total_secrets = 0;

	// Tics of the whole game, which spawn times are taken from; the game ticker advances it.
	int32_t totaltime = 0;
	// The clock model animations are started and drawn by: the game's tics and a part of the
	// next one, which the caller gives as 0 wherever the animation stands still.
	double AnimationTime(double ticFraction) const { return totaltime + ticFraction; }
	// Numbers the actors in the order they were spawned (savegame key "spawnorder").
	uint32_t spawnindex = 0;
	double gravity = 800;
	// Set while the bots think: their sight checks draw from a random source of their own.
	bool BotsThinking = false;

	// The thing-id hash: bucket = tid & 127, each a list through AActor::TIDHashNext.
	static constexpr int TID_HASH_SIZE = 128;
	AActor *TIDHash[TID_HASH_SIZE] = {};
	// Whether an actor of the level carries this tid.
	bool IsTIDUsed(int tid) const;
	// The teleport destination of thing ID `tid` (and sector tag `tag`): a random one of several,
	// the last with `norandom`; null for none (src/simulation/world/teleporters.cpp).
	AActor *SelectTeleportDest(int tid, int tag, bool norandom);
	// A tid no actor carries, or 0: linear from `start` over `limit` ids, or random when start
	// is 0 (actors/thingids.cpp).
	int FindUniqueTid(int start = 0, int limit = 0);

	// Start spots: every deathmatch start, each player's own start, and every player start in
	// map order (one per player unless the level starts players at random).
	TDynArray<PlayerStartSpot> deathmatchstarts;
	PlayerStartSpot playerstarts[8] = {};
	TDynArray<PlayerStartSpot> AllPlayerStarts;
	void ClearStartSpots()
	{
		deathmatchstarts.Clear();
		AllPlayerStarts.Clear();
		for (PlayerStartSpot &start : playerstarts)
			start = PlayerStartSpot{};
	}

	// Map things (simulation/actors/mapthings.cpp): one thing of the map, its number in the map and the
	// player-start position of the whole load; the actor or null.
	AActor *SpawnNumberedMapThing(int index, MapThing *mthing, int position);
	AActor *SpawnMapThing(MapThing *mthing, int position);

	// ---- the game flow's part: what entering, playing and leaving a level set and read ----
	// Player starts and rebirth (game/playerstarts.cpp). Flags of PickPlayerStart: 1 a random
	// start, 2 no blocking test. SpawnPlayer's flag 1 makes a temporary body that leaves the
	// player alone (it stands in for a travelling one).
	bool IsStartFree(int playernum, const PlayerStartSpot *start);
	const PlayerStartSpot *PickPlayerStart(int playernum, int flags);
	const PlayerStartSpot *PickDeathmatchStart();
	AActor *SpawnPlayer(const PlayerStartSpot *start, int playernum, int flags);
	// SpawnPlayer's body without its checks: the start, the player number (0-7, in the game) and
	// the flags (1 temporary, 2 weapon raised).
	AActor *SpawnPlayerPawn(const PlayerStartSpot *start, int playernum, int flags);
	void DeathMatchSpawnPlayer(int playernum);
	void DoReborn(int playernum);
	void AddToBodyQueue(AActor *body);
	void GiveDefaultInventory(int playernum);
	PClassInfo *ChoosePlayerClass(int playernum);
	// Level entry and travel (game/newgame.cpp, game/leveltransitions.cpp).
	void EnterLevel(const FString &mapname, int position, bool autosave, bool newGame);
	void CopyLevelInfo();
	const char *GetSecretExitMapName();
	// The text screen leaving the level for pendingmapname shows; false for none
	// (game/transitionscreens.cpp).
	bool BuildExitTextScreen(FTextScreenDesc *desc);
	void PrepareTravel();
	int CompleteTravel();
	// A stored player's record given to a player of this game (game/levelsnapshot.cpp).
	void CopyPlayer(player_t *dst, player_t *src, const char *name);
	// Level settings (game/levelobject.cpp; the light mode simulation/world/lightmode.cpp).
	int GetLightMode(bool hardware);
	void UpdateAirFriction();
	void SetMusic();
	// The level's music volume, kept and given to the music player.
	void SetMusicVolume(float volume);
	void SetInterMusic(const char *nextmap);
	// The compatibility words: the settings with the map's MAPINFO overrides, and the map's
	// compatibility table entry on top (simulation/maploading/compatibility.cpp).
	int MergeCompatFlags(int value);
	int MergeCompatFlags2(int value);
	void ApplyCompatibility();
	void ApplyCompatibility2();
	void ApplyPointOnLineCompat(bool on);
	int32_t killed_monsters = 0, found_items = 0, found_secrets = 0;
	FString NextMap, NextSecretMap, LevelName, AuthorName, F1Pic;
	FString Music;
	int32_t musicorder = 0;
	float MusicVolume = 1.0f;
	int32_t cluster = 0;
	uint32_t clusterflags = 0;
	int32_t levelnum = 0;
	int32_t partime = 0, sucktime = 0;
	uint32_t tvxflags = 0;
	int32_t skyfog = 0;
	// The two sky textures (levelsky.h).
	FTexHandle skytexture1, skytexture2;
	int32_t fogdensity = 0, outsidefogdensity = 0;
	float pixelstretch = 1.2f;
	uint32_t fadeto = 0; // the fog colour of the level's light (0xRRGGBB), from MAPINFO's fade
	// The intermission MAPINFO names as the level's death sequence; None for none.
	FName deathsequence;
	// The sky set-up's state (presentation/renderview/skysetup.h): scroll speeds from MAPINFO and
	// whether the sky is stretched; the frame's scroll positions are the view's own (SkyScroll).
	float skyScrollSpeed[2] = {};
	bool skyStretched = false;
	// A Transfer_Heights line whose control sector is not ignored was found at map start.
	bool HasHeightSecs = false;
	double aircontrol = 0, airfriction = 1, teamdamage = 0;
	int32_t airsupply = 0;
	int8_t brightfog = -1, lightadditivesurfaces = -1, notexturefill = -1;
	// Set when the level came back from a hub snapshot.
	bool FromSnapshot = false;
	// Console player speed statistics of the play ticker, in map units per tic.
	double MaxSpeed = 0, MeanSpeed = 0;
	// The collector's walker of the object references that sectors, sides and polyobjects hold;
	// made by MarkObjects while the level has any.
	DObject *SectorMarker = nullptr;
	// The special-spot lists (scriptbindings, DSpotState), made on demand and pinned while held.
	DObject *SpotState = nullptr;
	// The level's sound sequence nodes (simulation/world/sndseqnodes.h), newest first, linked through
	// their own Next and Prev.
	DObject *SequenceListHead = nullptr;
	// The level's script modules and the thinker running its scripts (list 103); the level
	// script runtime makes both.
	std::unique_ptr<FLevelScriptModules> ScriptModules;
	DThinker *ACSThinker = nullptr;
	// The thinker of the map's FraggleScript (list 103), null when its source has no scripts.
	DThinker *FraggleThinker = nullptr;
	// The level's own event handlers (the static ones are EngineEventManager's).
	FEventManager localEventManager;

	// Impact decals made and not yet removed; the limit compares it against cl_maxdecals.
	int32_t ImpactDecalCount = 0;
	// The particle pool (the play simulation's particles.cpp works it): records linked into an
	// active list, newest first, and a free list (the renderers sort them into their subsectors:
	// presentation/renderview/subsectordrawlists.h).
	// Sizes the pool from "-numparticles" or r_maxparticles and clears it; the given size is
	// clamped the same way.
	void InitParticles();
	void InitParticles(int size);
	// Every record zeroed and on the free list.
	void ClearParticles();
	// A new particle at the head of the active list, or null with the pool empty; with
	// `replace` a full pool gives up its oldest particle instead.
	FParticle *NewParticle(bool replace = false);
	// A new particle drifting at random, fading out over its `ttl` tics.
	FParticle *NewJitteredParticle(int ttl, double drift);
	// The scripts' spawner; a negative fade step without SPF_NEGATIVE_FADESTEP (or -1 and
	// below) fades out over the lifetime.
	void SpawnParticle(const DVector3 &pos, const DVector3 &vel, const DVector3 &accel, uint32_t color,
	                   int lifetime, double startalpha, double size, double fadestep, double sizestep,
	                   double startroll, double rollvel, double rollacc, int flags, int texture, int style);
	// One tic of every particle.
	void TickParticles();
	TDynArray<FParticle> Particles;
	uint16_t ActiveParticles = NO_PARTICLE, OldestParticle = NO_PARTICLE, FreeParticles = NO_PARTICLE;
};

// The visit counter: a traversal advances it, then stamps what it visits with it. It starts
// above 0, the stamp of records never visited.
inline int validcount = 1;

// The level scripts run in: level set-up sets it; null while no level is loaded.
extern FLevelLocals *CurrentLevel;
// Ends the level's sound sequence nodes as the level is freed; filled by the world's sequence
// nodes (statically). Null: the level has none.
inline void (*ClearLevelSequencesHook)(FLevelLocals *) = nullptr;

// Clears the view interpolations and frees the current level.
void FreeCurrentLevel(bool full);
