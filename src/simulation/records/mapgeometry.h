// The level's geometry records as the map loaders leave them: vertices, sectors, lines, sides,
// the render BSP (segs, subsectors, nodes) and the map things. Records refer to one another by
// plain pointers into the level's arrays, so each array is sized once, before anything points
// into it; the level's freeing empties them all.
#pragma once

#include <cmath>
#include <cstdint>

#include "framework/textures/texturecolorization.h"
#include "framework/utility/name.h"
#include "simulation/records/portals.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/vectors.h"

struct FLevelLocals;
struct Sector;
struct Line;
struct Side;
struct Subsector;
struct Seg;
struct Polyobj;
struct FLevelSection;
struct FPolyBSP;
struct FDoorwayThing;
struct MapThingTypeEntry;
struct SecSpecial;
struct FSecnode;
struct FTerrainDef;
struct F3DFloor;
class AActor;
class DThinker;
class DBaseDecal;
class DInterpolation;
class FReverbEnvironment;

// The single-precision limits: an empty subsector box contains nothing until widened.
constexpr double GEOMETRY_BOX_EMPTY = 3.4028234663852886e38;

// Box sides, in the order every geometry box stores them.
enum EBoxSide
{
	BOXTOP,
	BOXBOTTOM,
	BOXLEFT,
	BOXRIGHT
};

struct Vertex
{
	DVector2 p;
	int32_t index = -1;
	int32_t viewangle = 0; // renderer's view-angle cache and its stamp
	int32_t angletime = 0;
	// The sectors meeting here, for vertex heights: slices of the level's vertex-sector and
	// vertex-height arrays (2 floats per sector), none when fewer than two sectors meet.
	bool heightsDirty = true; // the height list must be rebuilt
	int32_t heightCount = 0;
	int32_t sectorCount = 0;
	Sector **sectorList = nullptr;
	float *heightList = nullptr;

	double fX() const { return p.X; }
	double fY() const { return p.Y; }
	void set(double x, double y) { p = {x, y}; }
	// Rebuilds the ascending list of the distinct plane heights of the sectors meeting here
	// (emptied when fewer than 3), which the hardware renderer splits walls at, and clears the
	// dirty mark (world, sectorproperties.cpp).
	void RecalcVertexHeights();
	int Index() const { return index; }
};

// A sector plane: the height at (x, y) is (a*x + b*y + D) * negiC.
struct Secplane
{
	DVector3 normal{0, 0, 1};
	double D = 0;
	double negiC = -1;

	double ZatPoint(double x, double y) const { return (normal.X * x + normal.Y * y + D) * negiC; }
	double ZatPoint(const DVector2 &p) const { return ZatPoint(p.X, p.Y); }
	double ZatPoint(const Vertex *v) const { return ZatPoint(v->p); }
	bool isSlope() const { return normal.X != 0 || normal.Y != 0; }
	double fA() const { return normal.X; }
	double fB() const { return normal.Y; }
	double fC() const { return normal.Z; }
	double fD() const { return D; }
	void SetAtHeight(double height, int ceiling)
	{
		// Floors face up, ceilings down; D keeps the height at the origin.
		normal = {0, 0, ceiling ? -1.0 : 1.0};
		D = ceiling ? height : -height;
		negiC = ceiling ? 1 : -1;
	}
	void set(double a, double b, double c, double d)
	{
		normal = {a, b, c};
		D = d;
		negiC = c != 0 ? -1 / c : 0;
	}
	// Takes this plane into `dest` where it may stand in for it, as a clipped fake flat: always
	// when the two lean apart; with the same facing only when it lies inside the sector past
	// `dest` and, when `opposite` faces it squarely, short of `opposite`. Returns whether it did.
	bool CopyIfValid(Secplane &dest, const Secplane &opposite) const
	{
		if (normal == dest.normal)
		{
			if (!(D < dest.D)) return false;
			if (opposite.normal == -normal && !(D > -opposite.D)) return false;
		}
		dest.normal = normal;
		dest.D = D;
		dest.negiC = negiC;
		return true;
	}
};

// A sector whose planes follow a control sector's plane (ESectorLinkType bits).
struct FLinkedSector
{
	Sector *sector;
	int32_t type;
};

struct SectorColormap
{
	uint32_t LightColor = 0xffffff;
	uint32_t FadeColor = 0;
	uint8_t Desaturation = 0;
	uint8_t BlendFactor = 0;
	uint16_t FogDensity = 0;
};

// One entry of a sector's light list: from its plane down to the next entry's, this light and
// colour apply. `lightsource` is the 3D floor whose light it is, `caster` the one whose plane
// bounds it (either may be null).
struct FLightListEntry
{
	Secplane plane;
	int16_t *p_lightlevel = nullptr;
	SectorColormap extra_colormap;
	uint32_t blend = 0;
	uint32_t flags = 0;
	F3DFloor *lightsource = nullptr;
	F3DFloor *caster = nullptr;
};

// The per-sector lists the world fills in: 3D floors, light lists, attached and linked sectors.
struct SectorExtras
{
	TDynArray<F3DFloor *> ffloors;
	TDynArray<FLightListEntry> lightlist;
	TDynArray<Sector *> attached;   // the sectors using this one as a 3D floor's model
	bool ffloorDrawsMidtex = false; // one of its 3D floors shows the control line's middle texture
	TDynArray<FLinkedSector> linkedFloor;
	TDynArray<FLinkedSector> linkedCeiling;
	TDynArray<Sector *> fakeFloorSectors; // the sectors whose heights this one's planes stand in for
	// The 3D middle textures riding on the floor (0) and the ceiling (1), and the sectors whose
	// things ride with them.
	struct FMidtexAttachments
	{
		TDynArray<Sector *> attachedSectors;
		TDynArray<Line *> attachedLines;
	} midtex[2];
	TDynArray<void *> renderGroups;
	TDynArray<int32_t> sectorSubsectors;
	TDynArray<Vertex *> sectorVertices; // the vertices of its lines, each once
};

// Deletes the 3D floors the sectors' extended data own and empties their lists (ffloor.cpp);
// the level does it when freed or destroyed.
void Delete3DFloors(TDynArray<SectorExtras> &extras);

struct SectorPlanePart
{
	double xoffs = 0, yoffs = 0, baseyoffs = 0;
	double xscale = 1, yscale = 1;
	double angle = 0, baseangle = 0;
	uint32_t Flags = 0;
	int32_t Light = 0;
	double alpha = 1;
	double TexZ = 0;
	uint32_t GlowColor = 0;
	float GlowHeight = 0;
	FTexHandle Texture;
	uint32_t Translation = 0;
	int32_t renderWorking = 0;
	FTexHandle skytexture[2];
	int32_t LightmapSampleDistance = 0;
	TextureColorization Colorization;
};

enum ESectorPlanePos
{
	SECTOR_FLOOR = 0,
	SECTOR_CEILING = 1
};

// Bits of a sector's `Flags` word.
enum ESectorFlags : uint32_t
{
	SECF_SILENT = 1, // things in it make no sound
	SECF_NOFALLINGDAMAGE = 2,
	SECF_FLOORDROP = 4, // things on the floor follow it down
	SECF_NORESPAWN = 8,
	SECF_FRICTION = 0x10, // the sector's own friction and move factor apply
	SECF_PUSH = 0x20,     // pushers and wind act in it
	SECF_SILENTMOVE = 0x40,
	SECF_DAMAGETERRAINEFFECT = 0x80, // a damage also runs the terrain's hit effect
	SECF_ENDGODMODE = 0x100,         // the damage ends the player's god mode
	SECF_ENDLEVEL = 0x200,           // the level ends once the player's health is 10 or less
	SECF_HAZARD = 0x400,             // the damage is stored up in the player's hazard count
	SECF_NOATTACK = 0x800,
	SECF_EXIT1 = 0x1000,         // kills every player and leaves the level
	SECF_EXIT2 = 0x2000,         // the same through the secret exit
	SECF_KILLMONSTERS = 0x4000,  // things standing on the floor are killed
	SECF_LMDYNAMIC = 0x8000,     // its lightmap is lit again as the level's lights change
	SECF_WASSECRET = 0x40000000, // a secret, found or not
	SECF_SECRET = 0x80000000,    // an unfound secret

	SECF_DAMAGEFLAGS = SECF_DAMAGETERRAINEFFECT | SECF_ENDGODMODE | SECF_ENDLEVEL | SECF_HAZARD, // 0x780
	SECF_SPECIALFLAGS = SECF_PUSH | SECF_FRICTION | SECF_DAMAGEFLAGS | SECF_EXIT1 | SECF_EXIT2 |
	                    SECF_KILLMONSTERS, // 0x77B0: the bits that belong to the special
};

// Bits of a sector's `MoreFlags` word.
enum ESectorMoreFlags : uint16_t
{
	SECMF_FAKEFLOORONLY = 2,  // on a height-transfer sector: it gives only a fake floor
	SECMF_CLIPFAKEPLANES = 4, // on a height-transfer sector: its planes clip what stands in it
	SECMF_NOFAKELIGHT = 8,    // on a height-transfer sector: the sectors keep their own light
	// The sector's height-transfer sector is ignored. The level set-up also sets it on a sector
	// whose height-transfer sector has a swimmable 3D floor, so that `forcewater` leaves it alone.
	SECMF_IGNOREHEIGHTSEC = 0x10,
	SECMF_UNDERWATER = 0x20, // the water zone
	SECMF_FORCEDUNDERWATER = 0x40,
	SECMF_UNDERWATERMASK = SECMF_UNDERWATER | SECMF_FORCEDUNDERWATER,
	SECMF_HIDDEN = 0x100,      // not drawn on the automap
	SECMF_OVERLAPPING = 0x200, // the level floor lies above the level ceiling
	SECMF_NOSKYWALLS = 0x400,
	SECMF_LIFT = 0x800, // tagged by a lift special at map load
};

// Bits of a sector plane's flag word.
enum ESectorPlaneFlags : uint32_t
{
	PLANEF_ABSLIGHTING = 1, // the plane's light stands alone, not added to the sector's
	PLANEF_BUSY = 2,        // counts as moving even without a mover
	PLANEF_ADDITIVE = 4,    // the portal's overlay is drawn additively
	PLANEF_NORENDER = 8,    // the plane portal is not drawn
	PLANEF_NOPASS = 0x10,   // things and traces do not pass the plane portal
	PLANEF_BLOCKSOUND = 0x20,
	PLANEF_DISABLED = 0x40,
	PLANEF_OBSTRUCTED = 0x80, // a linked portal whose other side lies beyond the plane
	PLANEF_LINKED = 0x100,    // the plane holds a linked portal
};

struct Sector
{
	SectorPlanePart planes[2];
	FLevelLocals *Level = nullptr;
	SectorExtras *e = nullptr;
	Secplane floorplane, ceilingplane{{0, 0, -1}, 0, 1};
	DVector2 centerspot;
	Line **Lines = nullptr; // into the level's sectorLineBuffer
	int32_t linecount = 0;
	// Completes Lines and linecount into the head of a script array, through which scripts read
	// them (Sector.lines, read-only): the array's capacity, never read, kept 0.
	uint32_t linesCapacity = 0;
	Sector *heightsec = nullptr;
	FSecnode *sectorportal_thinglist = nullptr; // the things seen through its plane portals
	FSecnode *touching_renderthings = nullptr;  // the things drawn in it
	uint32_t SpecialColors[5] = {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff};
	uint32_t AdditiveColors[5] = {};
	SectorColormap Colormap;
	int32_t special = 0;
	int32_t sky = 0;
	int32_t validcount = 0;
	int32_t colormap = 0;
	int32_t bottommap = 0, midmap = 0, topmap = 0;
	int16_t lightlevel = 0;
	uint16_t MoreFlags = 0;
	uint32_t Flags = 0;
	int32_t Portals[2] = {}; // indices into the level's sectorPortals, floor then ceiling
	int32_t PortalGroup = 0;
	FPlanePortalGroup *planePortalGroups[2] = {}; // what the renderers draw the plane portal with
	int32_t sectornum = 0;
	float reflect[2] = {};
	int32_t rendererIndex = -1;
	// The subsectors drawn with this sector: a slice of the level's render-subsector array.
	Subsector **renderSubsectors = nullptr;
	int32_t renderSubsectorCount = 0;
	// A door-like sector one unit above its neighbours that the renderers draw see-through, and
	// the floor height that was decided for.
	bool transparentDoor = false;
	double transparentDoorHeight = 0;
	AActor *SoundTarget = nullptr;
	AActor *thinglist = nullptr;
	double gravity = 1.0;
	DThinker *floordata = nullptr, *ceilingdata = nullptr, *lightingdata = nullptr;
	DInterpolation *interpolations[4] = {};
	FSecnode *touching_thinglist = nullptr; // every thing whose box overlaps it
	AActor *SecActTarget = nullptr;
	double friction = 0.90625;
	double movefactor = 0.03125;
	int32_t terrainnum[2] = {-1, -1};
	FName SeqName = NAME_None;
	int16_t seqType = -1;
	uint8_t soundtraversed = 0;
	int8_t stairlock = 0; // -2 and -1 mark the stair builder's locks
	int32_t prevsec = -1, nextsec = -1;
	FName damagetype = NAME_None;
	int32_t damageamount = 0;
	int16_t damageinterval = 0;
	int16_t leakydamage = 0;
	uint16_t ZoneNumber = 0xffff;
	int32_t healthfloor = 0, healthceiling = 0, health3d = 0;
	int32_t healthfloorgroup = 0, healthceilinggroup = 0, health3dgroup = 0;

	int Index() const { return sectornum; }
	double GetPlaneTexZ(int pos) const { return planes[pos].TexZ; }
	void SetPlaneTexZ(int pos, double z) { planes[pos].TexZ = z; }
	FTexHandle GetTexture(int pos) const { return planes[pos].Texture; }
	void SetTexture(int pos, FTexHandle tex) { planes[pos].Texture = tex; }
	int GetLightLevel() const { return lightlevel; }
	void SetLightLevel(int level) { lightlevel = int16_t(level < 0 ? 0 : level > 255 ? 255 : level); }

	// The neighbour and height queries of the movers and the specials, defined by the world
	// (sectorqueries.cpp). A query with nothing to measure answers -FLT_MAX or FLT_MAX (or, for a
	// sector without lines, the plane's texture height) and leaves the out vertex unset.
	double FindLowestFloorSurrounding(Vertex **v = nullptr) const;
	double FindHighestFloorSurrounding(Vertex **v = nullptr) const;
	double FindNextHighestFloor(Vertex **v = nullptr) const;
	double FindNextLowestFloor(Vertex **v = nullptr) const;
	double FindNextLowestCeiling(Vertex **v = nullptr) const;
	double FindNextHighestCeiling(Vertex **v = nullptr) const;
	double FindLowestCeilingSurrounding(Vertex **v = nullptr) const;
	double FindHighestCeilingSurrounding(Vertex **v = nullptr) const;
	Sector *FindModelFloorSector(double floordestheight) const;
	Sector *FindModelCeilingSector(double floordestheight) const;
	int FindMinSurroundingLight(int max) const;
	double FindHighestFloorPoint(Vertex **v = nullptr) const;
	double FindLowestCeilingPoint(Vertex **v = nullptr) const;
	// The smallest display height among the lower (upper) textures on the sides of the sector's
	// two-sided lines; the height of texture 0 when none counts (sectorqueries.cpp).
	double FindShortestTextureAround() const;
	double FindShortestUpperAround() const;
	Sector *NextSpecialSector(int type, const Sector *prev) const;
	Sector *NextUnvisitedSpecialSector(int type) const;
	// Whether a mover runs on the plane (0 floor, 1 ceiling); a destroyed mover's slot is cleared.
	bool PlaneMoving(int pos);
	// The render interpolation of slot `index` (0 ceiling move, 1 floor move, 2 ceiling scroll,
	// 3 floor scroll), made when there is none, with one more reference; `attach` makes a plane
	// move take what rides on the plane along. Null for any other index (interpolations.cpp).
	DInterpolation *SetInterpolation(int index, bool attach);
	DVector2 ClosestPoint(const DVector2 &in) const;
	double HighestCeilingAt(const DVector2 &p, Sector **resultsec = nullptr);
	double LowestFloorAt(const DVector2 &p, Sector **resultsec = nullptr);
	void CheckOverlap();
	// Sector links (linkedsectors.cpp in the world): whether `other`'s floor (ceiling) follows
	// this sector's floor (ceiling); adding one entry to a link list; linking every sector with
	// `tag` to this one's floor or ceiling (type 0 unlinks them; false when refused); linking the
	// front sectors of the map-start link lines with `id`; and moving the linked planes by
	// `distance`, true when every move succeeded.
	bool IsLinked(const Sector *other, bool ceiling) const;
	static void AddLinkedSector(TDynArray<FLinkedSector> &list, Sector *sector, int type);
	bool AddSectorLinks(int tag, bool ceiling, int type);
	void AddSectorLinksByID(int id, bool ceiling);
	bool MoveLinkedSectors(int crush, bool ceiling, bool instant, double distance);
	// Adds to `list` the plane-move interpolations of the sectors linked to this one's floor or
	// ceiling, each with one more reference.
	void StartLinkedSectorInterpolations(TDynArray<DInterpolation *> &list, bool ceiling);
	// The plane moves of the movers (sectoreffects.cpp): an EPlaneMoveResult.
	int MoveFloor(double speed, double dest, int crush, int direction, bool hexencrush, bool instant = false);
	int MoveCeiling(double speed, double dest, int crush, int direction, bool hexencrush);
	// The live effect in a slot, or null; a destroyed one is cleared from the slot.
	DThinker *GetFloorData();
	DThinker *GetCeilingData();
	DThinker *GetLightingData();

	// 3D floors (maploading's ffloorlists.cpp): sorting and splitting this sector's floors and
	// rebuilding its light list; the same for every sector using this one as a model, then
	// this one; refreshing the light list's colours (own only, or attached sectors first); the
	// light-list entry in effect at `plane` (just below it with `justBelow`), null without one.
	void Recalculate3DFloors();
	void Recalc3DFloorsAndAttached();
	void UpdateLightListColormaps();
	void UpdateColormaps();
	FLightListEntry *FindLightListEntry(const Secplane &plane, bool justBelow);
	// The first ceiling above an actor spanning `bottomz` to `topz` and the first floor below
	// `z` (or within `stepheight` above it), 3D floors and plane portals considered; the sector
	// and 3D floor forming it go out (actors' ffloorqueries.cpp). Flags: 0x10 no portals, 0x08
	// (floors) no step onto a 3D floor the actor is inside.
	double NextHighestCeilingAt(double x, double y, double bottomz, double topz, int flags = 0,
	                            Sector **resultsec = nullptr, F3DFloor **resultffloor = nullptr);
	double NextLowestFloorAt(double x, double y, double z, int flags = 0, double stepheight = 0,
	                         Sector **resultsec = nullptr, F3DFloor **resultffloor = nullptr);

	// Properties, defined by the world (sectorproperties.cpp). Plane positions are
	// ESectorPlanePos. A plane's light is its own with the absolute flag, else added to the
	// sector's and clamped to 16 bits.
	int GetFloorLight() const;
	int GetCeilingLight() const;
	void SetColor(uint32_t color, int desaturation);
	void SetFade(uint32_t color);
	void SetFogDensity(int density);
	// The special with its damage and flags as one record, and back; TransferSpecial copies
	// the model's.
	void GetSpecial(SecSpecial *spec) const;
	void SetSpecial(const SecSpecial *spec);
	void TransferSpecial(const Sector *model);
	// The terrain of a plane: its own when set, else its texture's, else the default one.
	int GetTerrain(int pos) const;
	const FTerrainDef *GetFloorTerrain(int pos) const;
	double GetFriction(int plane, double *movefactor = nullptr) const;
	// Clears the force fields on the sector's two-sided lines.
	void RemoveForceField();
	void AdjustFloorClip();
	// The light at `pos` above a glowing floor, and whether the walls glow from the ceiling
	// or the floor (r, g, b, height in each array).
	int GetFloorGlowLight(int light, const DVector3 &pos) const;
	bool GetWallGlow(float topglow[4], float bottomglow[4]) const;
	// Sets or clears the obstruction mark (0x80) of a linked plane portal (0 floor, 1 ceiling)
	// that lies on the wrong side of its plane's texture height (world, portals.cpp).
	void CheckPortalPlane(int plane);
	// The portal of a plane (0 floor, 1 ceiling) as its index in the level's sectorPortals names
	// it; a plane or index out of range reads as no portal: type 0, no plane height, no offset,
	// the sector's own group (world, sectorportals.cpp). The blocking tests read the plane flags:
	// only a plane with a linked portal attached (0x100) lets anything through, and it stops
	// sight when unrendered (0x08), sight and movement when impassable (0x10), sound when deaf
	// (0x20), and everything when disabled (0x40) or obstructed (0x80).
	int GetPortalType(int plane) const;
	bool PortalIsLinked(int plane) const;
	double GetPortalPlaneZ(int plane) const;
	DVector2 GetPortalDisplacement(int plane) const;
	int GetOppositePortalGroup(int plane) const;
	bool PortalBlocksView(int plane) const;
	bool PortalBlocksSight(int plane) const;
	bool PortalBlocksMovement(int plane) const;
	bool PortalBlocksSound(int plane) const;
	// Takes the plane's portal away: back to the default sky box, out of its plane portal group.
	void ClearPortal(int plane);
	// Runs the sector's chain of sector actions for `activation`; true when any fired.
	bool TriggerSectorActions(AActor *activator, int activation);
};

// The plane's flags under `mask` let nothing through unless they are the linked-portal bit
// alone. Every move and position check asks, so the tests stay in line.
inline bool SectorPlaneBlocks(const Sector &sector, int plane, uint32_t mask)
{
	return (plane != SECTOR_FLOOR && plane != SECTOR_CEILING) ||
	       (sector.planes[plane].Flags & mask) != PLANEF_LINKED;
}

inline bool Sector::PortalBlocksSight(int plane) const
{
	return SectorPlaneBlocks(
	    *this, plane, PLANEF_NORENDER | PLANEF_NOPASS | PLANEF_DISABLED | PLANEF_OBSTRUCTED | PLANEF_LINKED);
}

inline bool Sector::PortalBlocksMovement(int plane) const
{
	return SectorPlaneBlocks(*this, plane,
	                         PLANEF_NOPASS | PLANEF_DISABLED | PLANEF_OBSTRUCTED | PLANEF_LINKED);
}

inline bool Sector::PortalBlocksSound(int plane) const
{
	return SectorPlaneBlocks(*this, plane,
	                         PLANEF_BLOCKSOUND | PLANEF_DISABLED | PLANEF_OBSTRUCTED | PLANEF_LINKED);
}

// Line flags the loaders set or read.
enum ELineFlags : uint32_t
{
	ML_BLOCKING = 1,
	ML_BLOCKMONSTERS = 2,
	ML_TWOSIDED = 4,
	ML_DONTPEGTOP = 8,
	ML_DONTPEGBOTTOM = 0x10,
	ML_SECRET = 0x20,
	ML_SOUNDBLOCK = 0x40,
	ML_DONTDRAW = 0x80,
	ML_MAPPED = 0x100,
	ML_REPEAT_SPECIAL = 0x200,
	ML_ADDTRANS = 0x400,
	ML_SPAC_MASK = 0x1c00, // a Hexen-format line's activation, moved into `activation` at load
	ML_MONSTERSCANACTIVATE = 0x2000,
	ML_BLOCK_PLAYERS = 0x4000,
	ML_BLOCKEVERYTHING = 0x8000,
	ML_ZONEBOUNDARY = 0x10000,
	ML_RAILING = 0x20000,
	ML_BLOCK_FLOATERS = 0x40000,
	ML_CLIP_MIDTEX = 0x80000,
	ML_WRAP_MIDTEX = 0x100000,
	ML_3DMIDTEX = 0x200000,
	ML_CHECKSWITCHRANGE = 0x400000,
	ML_FIRSTSIDEONLY = 0x800000,
	ML_BLOCKPROJECTILE = 0x1000000,
	ML_BLOCKUSE = 0x2000000,
	ML_BLOCKSIGHT = 0x4000000,
	ML_BLOCKHITSCAN = 0x8000000,
	ML_3DMIDTEX_IMPASS = 0x10000000,
	ML_REVEALED = 0x20000000,
	ML_DRAWFULLHEIGHT = 0x40000000,
	ML_PORTALCONNECT = 0x80000000,
};

// Bits of a line's `flags2` word.
enum ELineFlags2 : uint32_t
{
	ML2_BLOCKLANDMONSTERS = 1, // blocks monsters that cannot float (with the MBF21 features on)
};

struct Line
{
	// What the blockmap queries read of every line they pass (the stamp, the box, the side
	// test's points, the sectors) stands together at the front.
	Vertex *v1 = nullptr, *v2 = nullptr;
	DVector2 delta;
	double bbox[4] = {};
	Sector *frontsector = nullptr, *backsector = nullptr;
	int32_t validcount = 0;
	uint32_t flags = 0;
	uint32_t flags2 = 0;
	uint32_t activation = 0;
	int32_t special = 0;
	int32_t args[5] = {};
	double alpha = 1.0;
	Side *sidedef[2] = {};
	int32_t locknumber = 0;
	int32_t portalindex = -1;
	int32_t portaltransferred = -1; // the sector portal a map handed the wall, -1 for none
	int32_t automapstyle = 0;
	int32_t health = 0;
	int32_t healthgroup = 0;
	int32_t linenum = 0;
	uint16_t LightmapSampleDistance[3] = {};

	int Index() const { return linenum; }
	DVector2 Delta() const { return delta; }
	// Activation by the world (lineactivation.cpp): whether `activator` (may be null) may trigger
	// the special from `side` (1 the back) by `type`, one ELineActivationFlags bit
	// (simulation/records/activationflags.h); then running it, true when it took effect. `optpos` is where a
	// use reaches the line from, when not the activator's position. Prediction runs a teleport line's special
	// ahead of the server.
	bool TestActivation(AActor *activator, int side, int type, const DVector3 *optpos = nullptr);
	bool Activate(AActor *activator, int side, int type, const DVector3 *optpos = nullptr);
	bool PredictActivation(AActor *activator, int side, int type);
	// The top and bottom of the middle texture of side `side` (0 or 1) of a two-sided line, at
	// its current animation frame; false when that side has none (midtextures.cpp in the world).
	bool GetMidTexturePosition(int side, double *top, double *bottom) const;
	// Whether the line's portal shows the other side, and whether things and traces pass it;
	// false without a portal (world, sectorportals.cpp).
	bool isVisualPortal() const;
	bool isLinePortal() const;
	// Called whenever a vertex moves or the loaders build the line.
	void UpdateDeltaAndBox()
	{
		delta = v2->p - v1->p;
		bbox[BOXTOP] = v1->p.Y > v2->p.Y ? v1->p.Y : v2->p.Y;
		bbox[BOXBOTTOM] = v1->p.Y < v2->p.Y ? v1->p.Y : v2->p.Y;
		bbox[BOXLEFT] = v1->p.X < v2->p.X ? v1->p.X : v2->p.X;
		bbox[BOXRIGHT] = v1->p.X > v2->p.X ? v1->p.X : v2->p.X;
	}
};

struct SideTexturePart
{
	double xOffset = 0, yOffset = 0;
	double xScale = 1, yScale = 1;
	double interpolationWorking = 0;
	DInterpolation *interpolation = nullptr; // the part's wall scroll interpolation
	uint16_t flags = 0;
	uint16_t skew = 0;
	FTexHandle texture;
	int32_t renderWorking = 0;
	uint32_t upperColor = 0, lowerColor = 0, additiveColor = 0;
	uint16_t LightmapSampleDistance = 0;
	TextureColorization Colorization;
};

enum ESideFlags : uint16_t
{
	WALLF_ABSLIGHTING = 1,
	WALLF_NOAUTODECALS = 2,
	WALLF_NOFAKECONTRAST = 4,
	WALLF_SMOOTHLIGHTING = 8,
	WALLF_CLIP_MIDTEX = 0x10,
	WALLF_WRAP_MIDTEX = 0x20,
	WALLF_POLYOBJ = 0x40,
	WALLF_LIGHT_FOG = 0x80,
	WALLF_EXTCOLOR = 0x100, // borders a sector: uses its extended colour data
	WALLF_ABSLIGHTING_TOP = 0x200,
	WALLF_ABSLIGHTING_MID = 0x400,
	WALLF_ABSLIGHTING_BOTTOM = 0x800,
};

enum ESideTexturePos
{
	SIDE_TOP = 0,
	SIDE_MID = 1,
	SIDE_BOTTOM = 2
};

inline constexpr uint32_t NO_NEIGHBOUR = 0xffffffffu;

struct Side
{
	Sector *sector = nullptr;
	void *segsWorking = nullptr;
	SideTexturePart textures[3];
	Line *linedef = nullptr;
	// The sides that continue this wall at its start and at its end vertex; NO_NEIGHBOUR for none.
	uint32_t LeftNeighbour = NO_NEIGHBOUR, RightNeighbour = NO_NEIGHBOUR;
	int16_t TexelLength = 0;
	int16_t Light = 0;
	int16_t TierLights[3] = {};
	uint16_t Flags = 0;
	int32_t UDMFIndex = 0; // the map sidedef this side was made from
	int32_t *lightmapTiles = nullptr;
	int32_t numLightmapTiles = 0;
	int32_t sidenum = 0;
	// The segs that render this side, in order along it: a slice of the level's side-seg array.
	Seg **sideSegs = nullptr;
	int32_t sideSegCount = 0;
	// The first decal of the side's list; the renderers draw the list in order.
	DBaseDecal *DecalListHead = nullptr;
	// The dynamic lights that reach the side.
	struct FLightNode *lighthead = nullptr;

	int Index() const { return sidenum; }
	FTexHandle GetTexture(int which) const { return textures[which].texture; }
	void SetTexture(int which, FTexHandle tex) { textures[which].texture = tex; }
	// The wall scroll interpolation of a texture part, made when needed, with one more
	// reference; and one reference fewer (the interpolation stays until it comes to rest).
	DInterpolation *SetInterpolation(int part);
	void StopInterpolation(int part);
	void SetTextureXOffset(double offs)
	{
		for (auto &part : textures)
			part.xOffset = offs;
	}
	void SetTextureYOffset(double offs)
	{
		for (auto &part : textures)
			part.yOffset = offs;
	}
	// The light of one part (ESideTexturePos) of the wall from the sector's `baseLight`, with
	// the fake-contrast shade added, or stored into `fakecontrast` when given (world,
	// sectorproperties.cpp).
	int GetLightLevel(bool foggy, int baseLight, int part, bool noabsolute = false,
	                  int *fakecontrast = nullptr) const;
};

struct Seg
{
	Vertex *v1 = nullptr, *v2 = nullptr;
	Side *sidedef = nullptr; // none for a miniseg
	Line *linedef = nullptr; // none for a miniseg
	Sector *frontsector = nullptr, *backsector = nullptr;
	Seg *PartnerSeg = nullptr;
	Subsector *subsector = nullptr;
	float sidefrac = 0; // where the seg starts along its side: 0 at the side's start, 1 at its end
	int32_t segnum = 0;

	int Index() const { return segnum; }
};

enum ESubsectorFlags : uint16_t
{
	SSECF_DEGENERATE = 1,
	SUBSECTOR_POLYOBJECT = 4, // holds segs of polyobject sides
	SUBSECTOR_DUMMY = 8,      // made to close a hole of unpaired minisegs; not in the tree
};

// Render-hack marks of a subsector.
enum ERenderHackFlags : uint8_t
{
	RENDERHACK_AREA = 1,     // part of an area drawn with another sector's planes
	RENDERHACK_OPENEDGE = 2, // has a seg without partner
	RENDERHACK_ISOLATED = 4, // a hack was found here and spread to no neighbour
};

struct Subsector
{
	Sector *sector = nullptr;
	Seg *firstline = nullptr;
	Sector *render_sector = nullptr;
	FLevelSection *section = nullptr;
	int32_t renderWorking = 0;
	int32_t subsectornum = 0;
	uint32_t numlines = 0;
	uint16_t flags = 0;
	double bbox[4] = {-GEOMETRY_BOX_EMPTY, GEOMETRY_BOX_EMPTY, GEOMETRY_BOX_EMPTY, -GEOMETRY_BOX_EMPTY};
	uint8_t hackFlags = 0;
	// From 1 once the render information is prepared. A map can have more separate areas than 16
	// bits number; here, beside the flags, the record keeps its size.
	int32_t mapsection = 0;
	FSubsectorCoverage portalcoverage[2];
	uint64_t renderWorkingA = 0, renderWorkingB = 0;
	int32_t *lightmapTilesFloor = nullptr;
	int32_t numLightmapTilesFloor = 0;
	int32_t *lightmapTilesCeiling = nullptr;
	int32_t numLightmapTilesCeiling = 0;

	int Index() const { return subsectornum; }
	void AddToBox(const DVector2 &p)
	{
		if (p.Y > bbox[BOXTOP]) bbox[BOXTOP] = p.Y;
		if (p.Y < bbox[BOXBOTTOM]) bbox[BOXBOTTOM] = p.Y;
		if (p.X < bbox[BOXLEFT]) bbox[BOXLEFT] = p.X;
		if (p.X > bbox[BOXRIGHT]) bbox[BOXRIGHT] = p.X;
	}
};

// A node's child is a node or, tagged in its lowest bit, a subsector. The point look-ups read
// only the partition and the children, so those lead: a step down the tree then touches one
// cache line far more often than when the boxes stood between them.
struct BspNode
{
	int32_t x = 0, y = 0, dx = 0, dy = 0; // 16.16 fixed point
	void *children[2] = {};
	float bbox[2][4] = {};
	float len = 0;
	int32_t nodenum = 0;

	int Index() const { return nodenum; }
	static bool IsSubsector(const void *child) { return (uintptr_t(child) & 1) != 0; }
	static Subsector *ToSubsector(const void *child)
	{
		return (Subsector *)(uintptr_t(child) & ~uintptr_t(1));
	}
	static void *FromSubsector(Subsector *sub) { return (void *)(uintptr_t(sub) | 1); }
};

// A node as the point look-ups walk it: the partition and the children only, a third of a
// BspNode, so a walk down the tree waits on fewer cache lines. A child is a walk node of the
// same array or a tagged subsector, as in BspNode.
struct FWalkNode
{
	int32_t x, y, dx, dy; // 16.16 fixed point
	const void *children[2];
};

// The side of a node the point look-ups take: the sign of the cross product's top half. The
// two 62-bit products can sum past 63 bits, so the sum wraps as the 64-bit hardware sum does
// rather than overflowing.
template <class N> int WalkNodeSide(const N *node, int32_t x, int32_t y)
{
	const int32_t dy = int32_t(uint32_t(y) - uint32_t(node->y));
	const int32_t dx = int32_t(uint32_t(node->x) - uint32_t(x));
	const uint64_t sum = uint64_t(int64_t(dy) * node->dx) + uint64_t(int64_t(dx) * node->dy);
	return (int64_t(sum) >> 32) > 0 ? 1 : 0;
}

// Start points of a walk tree for the squares of a grid laid from (x0, y0); a start is a node or
// a tagged subsector, as a child is. Empty: walk from the head. The squares are 64 units (2^22
// in 16.16), larger on maps so big that the grid would pass MaxCells.
struct FWalkGrid
{
	int64_t x0 = 0, y0 = 0;
	uint32_t width = 0, height = 0;
	int cellShift = FinestCellShift;
	TDynArray<const void *> starts;

	static constexpr int FinestCellShift = 22;
	static constexpr uint64_t MaxCells = uint64_t(1) << 18;
	// The start for the 16.16 point (x, y), or `head` outside the grid.
	const void *StartFor(const void *head, int32_t x, int32_t y) const
	{
		const uint64_t cx = uint64_t((int64_t(x) - x0) >> cellShift);
		const uint64_t cy = uint64_t((int64_t(y) - y0) >> cellShift);
		if (cx >= width || cy >= height) return head;
		return starts[unsigned(cy * width + cx)];
	}
};

// One seg of a polyobject's piece in a subsector: where the polyobject's side stands now, which
// is not where its line's vertices are once the polyobject has moved.
struct FPolySeg
{
	DVector2 start, end;
	Side *side = nullptr;
};

// The BSP of one subsector's own segs and the polyobject segs standing in it, which the
// renderers walk to draw the polyobjects in order; the view keeps it with the polyobjects'
// pieces (presentation/renderview/polyobjpieces.h). Its records point into its own arrays; its
// segs' sides and lines are the level's.
struct FPolyBSP
{
	bool dirty = false; // the polyobjects moved: rebuild before the next use
	TDynArray<BspNode> Nodes;
	TDynArray<Seg> Segs;
	TDynArray<Subsector> Subsectors;
	TDynArray<Vertex> Verts;
};

// Map-thing flags after conversion.
enum EMapThingFlags : uint32_t
{
	MTF_AMBUSH = 0x0008,
	MTF_DORMANT = 0x0010,
	MTF_FIGHTER = 0x0020,
	MTF_CLERIC = 0x0040,
	MTF_MAGE = 0x0080,
	MTF_CLASS_MASK = 0x00e0,
	MTF_SINGLE = 0x0100,
	MTF_COOPERATIVE = 0x0200,
	MTF_DEATHMATCH = 0x0400,
	MTF_SHADOW = 0x0800,
	MTF_ALTSHADOW = 0x1000,
	MTF_FRIENDLY = 0x2000,
	MTF_STANDSTILL = 0x4000,
};

struct MapThing
{
	int32_t thingid = 0;
	DVector3 pos;
	int16_t angle = 0;
	uint16_t SkillFilter = 0;
	uint16_t ClassFilter = 0xffff;
	int16_t EdNum = 0;
	MapThingTypeEntry *info = nullptr;
	uint32_t flags = 0;
	int32_t special = 0;
	int32_t args[5] = {};
	int32_t Conversation = 0;
	double Gravity = 1.0;
	double Alpha = -1.0;
	uint32_t fillcolor = 0;
	float ScaleX = 0, ScaleY = 0;
	double Health = 1.0;
	int32_t score = 0;
	int16_t pitch = 0;
	int16_t roll = 0;
	uint32_t RenderStyle = 19; // below 19: a legacy render style
	int32_t FloatbobPhase = -1;
	int32_t friendlyseeblocks = 0;
	FName arg0str = NAME_None;
	// Only a text map sets these.
	double SoftShadowRadius = -1.0;
	double LightLinearity = 0;
	bool LightNoShadowMap = false;
	bool LightDontLightActors = false;
	bool LightDontLightMap = false;
};

// A Doom-format LINEDEFS record as read from the lump, for the line translator.
struct DoomLineRecord
{
	uint16_t v1 = 0, v2 = 0;
	uint16_t flags = 0;
	uint16_t special = 0;
	int16_t tag = 0;
	uint16_t sidenum[2] = {0xffff, 0xffff};
};

// Map formats of the level's `maptype`.
enum EMapType
{
	MAPTYPE_UNKNOWN = 0,
	MAPTYPE_DOOM = 1,
	MAPTYPE_HEXEN = 2,
	MAPTYPE_UDMF = 4,
};
