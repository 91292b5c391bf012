// Instant bullets and what they share with rails and explosions: the aimed-at record, the
// hitscan and rail trace callbacks, the wall blood a hit leaves behind the victim, and the
// flag words of the attack routines. The routines themselves are AActor members (hitscan.cpp,
// railattack.cpp, radiusattack.cpp, puffs.cpp) over the world's line trace (linetrace.h).
#pragma once

#include <cstdint>

#include "simulation/actors/linetrace.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/vectors.h"

class AActor;
class FDecalBase;
class PClassInfo;
struct FLevelLocals;
struct player_t;

// What an aim or a line attack found; scripts see it as the struct FTranslatedLineTarget and
// copy it whole.
struct FTranslatedLineTarget
{
	AActor *linetarget = nullptr;
	double SourceAngle = 0; // across portals
	double AttackAngle = 0; // where the attack reached it, after portal turns
	bool unlinked = false;

	// Wall blood behind the target from `missile`'s direction (BLOODLESSIMPACT: none).
	void TraceBleed(int damage, AActor *missile);
};

// What AActor::LineTrace reports, in the order scripts see it (FLineTraceData).
struct FLineTraceData
{
	AActor *HitActor = nullptr;
	Line *HitLine = nullptr;
	Sector *HitSector = nullptr;
	F3DFloor *Hit3DFloor = nullptr;
	FTexHandle HitTexture;
	DVector3 HitLocation;
	DVector3 HitDir;
	double Distance = 0;
	int32_t NumPortals = 0;
	int32_t LineSide = 0;
	int32_t LinePart = 0;
	int32_t SectorPlane = 0;
	int32_t HitType = 0;
};

// Flags of AActor::LineAttack.
enum ELineAttackFlags
{
	LAF_ISMELEEATTACK = 0x1,
	LAF_NORANDOMPUFFZ = 0x2,
	LAF_NOIMPACTDECAL = 0x4,
	LAF_NOINTERACT = 0x8,
	LAF_TARGETISSOURCE = 0x10,
	LAF_OVERRIDEZ = 0x20,
	LAF_ABSOFFSET = 0x40,
	LAF_ABSPOSITION = 0x80,
};

// Flags of AActor::LineTrace.
enum ELineTraceFlags
{
	TRF_ABSPOSITION = 0x1,
	TRF_ABSOFFSET = 0x2,
	TRF_THRUSPECIES = 0x4,
	TRF_THRUACTORS = 0x8,
	TRF_THRUBLOCK = 0x10,
	TRF_THRUHITSCAN = 0x20,
	TRF_NOSKY = 0x40,
	TRF_ALLACTORS = 0x80,
	TRF_SOLIDACTORS = 0x100,
	TRF_BLOCKUSE = 0x200,
	TRF_BLOCKSELF = 0x400,
};

// Flags of AActor::SpawnPuff.
enum EPuffFlags
{
	PF_HITTHING = 0x1,
	PF_MELEERANGE = 0x2,
	PF_TEMPORARY = 0x4,
	PF_HITTHINGBLEED = 0x8,
	PF_NORANDOMZ = 0x10,
	PF_HITSKY = 0x20,
};

// Flags of the rail parameters.
enum ERailFlags
{
	RAF_NOPIERCE = 0x2,
	RAF_CENTERZ = 0x10,
	RAF_NORANDOMPUFFZ = 0x20,
};

class FFloatCVar;
// The change callback of the splashfactor CVar: a factor of 0 or less becomes 1.
void SplashFactorChanged(FFloatCVar &var);

// Flags of AActor::RadiusAttack.
enum ERadiusAttackFlags
{
	RADF_HURTSOURCE = 0x1,
	RADF_NOIMPACTDAMAGE = 0x2,
	RADF_SOURCEISSPOT = 0x4,
	RADF_THRUSTONLY = 0x8,
	RADF_THRUSTZ = 0x10,
	RADF_OLDRADIUSDAMAGE = 0x20,
	RADF_NODAMAGETHRUST = 0x40,
	RADF_NOALLIES = 0x80,
	RADF_CIRCULAR = 0x100,
	RADF_3DTHRUST = 0x200,
};

// The rail attack's description (scripts: FRailParams), in the script struct's order.
struct FRailParams
{
	AActor *source = nullptr;
	int32_t damage = 0;
	double offset_xy = 0;
	double offset_z = 0;
	int32_t color1 = 0, color2 = 0;
	double maxdiff = 0;
	int32_t flags = 0;
	PClassInfo *puff = nullptr;
	double angleoffset = 0;
	double pitchoffset = 0;
	double distance = 8192;
	int32_t duration = 0;
	double sparsity = 1.0;
	double drift = 1.0;
	PClassInfo *spawnclass = nullptr;
	int32_t SpiralOffset = 270;
	int32_t limit = 0;
};

// What the hitscan callback needs of the attack, filled by LineAttack and PickActorOnLine.
struct FHitscanTraceData
{
	AActor *Caller = nullptr;
	FName PuffSpecies = NAME_None;
	bool hitGhosts = false;
	bool MThruSpecies = false;
	bool ThruSpecies = false;
	bool ThruActors = false;
	bool UseThruBits = false;
	bool Spectral = false;
	uint32_t ThruBits = 0;
};

// One actor a rail pierced.
struct FRailHit
{
	AActor *HitActor = nullptr;
	DVector3 HitPos;
	double HitAngle = 0;
};

// The rail beyond a crossed portal: where it entered, its direction and the distance there.
// One element of a rail's trail: where the previous straight piece ended, where the next one
// starts (the two differ across a portal) and the direction it runs in. Piece i runs from
// element i's start along its direction to element i + 1's end.
struct FRailSegment
{
	DVector3 end;
	DVector3 start;
	DVector3 dir;
};

// What the rail callback needs and collects, in the order the rail attack fills it.
struct FRailTraceData
{
	AActor *Caller = nullptr;
	TDynArray<FRailHit> RailHits;
	TDynArray<FRailSegment> PortalHits;
	FName PuffSpecies = NAME_None;
	bool StopAtOne = false;
	bool StopAtInvul = false;
	bool ThruGhosts = false;
	bool ThruSpecies = false;
	bool MThruSpecies = false;
	bool ThruActors = false;
	bool UseThruBits = false;
	uint32_t ThruBits = 0;
	int32_t limit = 0;
	int32_t count = 0;
};

// Where an actor hit at `hit` along `dir` bleeds under compat_hitscan: 10 units back along the
// shot horizontally, through the linked portals that way crosses, and 10 on upwards.
DVector3 CompatHitscanBleedPoint(const FLevelLocals *level, const DVector3 &hit, const DVector3 &dir);
ETraceStatus HitscanTraceFilter(FTraceResults &res, void *data);
ETraceStatus RailTraceHit(FTraceResults &res, void *data);
// The filter of AActor::LineTrace: walls and planes stop it, actors as its TRF_ flags say, and
// each portal crossed is counted.
struct FLineTraceState
{
	AActor *self;
	int flags;
	int portals;
};
ETraceStatus LineTraceFilter(FTraceResults &res, void *data);
// The first SHADOWBLOCK actor on the way from `from` along the line between `self` and `other`
// (their positions, `other` seen from `self`'s portal group), as far as `other` is away, or along
// `self`'s facing over 65536 units without `other`; walls end the search.
AActor *FindShadowBlocker(AActor *self, AActor *other, const DVector3 &from);
// The player's own "autoaim" user setting in degrees (the local one while the player has no
// copies; 35 without the setting).
double PlayerAutoaim(const player_t *player);
// Whether the rules and `actor`'s level let it aim by looking up and down.
bool FreeLookAllowed(const AActor *actor);
// Whether a player shooter wants no auto-aim: the rule forbids it, or the player's own setting
// (0 to 0.5 degrees) turns it off. False for a shooter that is no player.
bool AutoaimTurnedOff(const AActor *shooter);
// Whether the player's ready weapon is one that never auto-aims.
bool ReadyWeaponRefusesAutoaim(AActor *shooter);
// Whether `generator` is a decal generator of the library (not a name the library never read).
bool IsDecalGenerator(const FDecalBase *generator);
// The impact decal that `generator` makes, where the trace `res` ended on a wall.
void PlaceTraceDecal(FLevelLocals *level, const FDecalBase *generator, const FTraceResults &res);
// Whether `b` is a player's body that `a` passes through under sv_noplayerclip.
bool IsNoClipFriend(AActor *a, AActor *b);

// The wall blood core: up to three short traces behind `victim` from `start` that leave its
// blood on the walls they hit. The draws are taken whether or not decals are drawn.
void P_TraceBleed(int damage, const DVector3 &start, AActor *victim, double angle, double pitch);

// The radius damage formulas: the old one over the box distance, the new one over the true
// distance (the circular flag makes it spherical). getOnly asks without sight test or factors.
int RadiusDamageBoxDistance(bool getOnly, AActor *bombspot, AActor *thing, int damage, double distance,
                            double fullDistance);
double RadiusDamageTrueDistance(bool getOnly, AActor *bombspot, AActor *thing, int damage, bool isSource,
                                bool circular, double distance, double fullDistance);
