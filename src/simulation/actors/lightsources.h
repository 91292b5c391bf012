// Dynamic light sources: coloured point and spot lights that follow an actor. The level keeps
// them in a list (newest first); every tic they animate their radius, follow their owner and,
// when they moved or grew, relink to the sides and sections they reach. Nothing here draws:
// the renderers read the records and the link lists.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/utility/cycler.h"
#include "framework/utility/vectors.h"

class AActor;
struct FLevelLocals;
struct Sector;
struct Side;
struct FLevelSection;

enum ELightType : uint8_t
{
	LIGHT_POINT = 0,
	LIGHT_PULSE = 1,
	LIGHT_FLICKER = 2,
	LIGHT_RANDOMFLICKER = 3,
	LIGHT_SECTOR = 4,
};

enum
{
	LIGHTARG_RED,
	LIGHTARG_GREEN,
	LIGHTARG_BLUE,
	LIGHTARG_INTENSITY,
	LIGHTARG_SECONDARY_INTENSITY,
};

constexpr int32_t LIGHT_NO_SHADOWMAP = 1024;
constexpr uint32_t LIGHTFLAG_NOSHADOWMAP = 0x10;

// One light linked with one side or one section: in the light's list and in the target's at once.
struct FLightNode
{
	struct FLightSource *light = nullptr;
	void *target = nullptr; // the Side or FLevelSection
	FLightNode **targetHead = nullptr;
	FLightNode *lightNext = nullptr, *lightPrev = nullptr;
	FLightNode *targetNext = nullptr, *targetPrev = nullptr;
	bool confirmed = false;
};

// One reach or facing test of a light's last walk that a small move could turn: it is made again
// at the new spot before the light's lists are kept.
struct FLightLinkTest
{
	DVector2 start, end;
	bool facing = false; // the side faces the light, else: the edge is in reach
	bool passed = false;
};

struct FLightSource
{
	FValueCycler PulseCycler;
	DVector3 Pos;
	DVector3 Offset;
	double *SpotInner = nullptr, *SpotOuter = nullptr;
	double *PitchRef = nullptr;
	int32_t *Args = nullptr;
	int32_t *LightFlags = nullptr;
	double *SoftShadowRadius = nullptr, *Linearity = nullptr;
	double SpecialParam = 0;
	FLightSource *Next = nullptr, *Prev = nullptr;
	::Sector *Sector = nullptr;
	FLevelLocals *Level = nullptr;
	AActor *Owner = nullptr;
	FLightNode *TouchingSides = nullptr, *TouchingSections = nullptr;
	float LinkRadius = 0;
	float CurrentRadius = 0;
	int32_t TickCount = 0;
	int32_t LastUpdate = 0;
	int32_t ShadowmapIndex = LIGHT_NO_SHADOWMAP;
	bool Active = false;
	bool VisibleToPlayer = true;
	bool Shadowmapped = false;
	uint8_t LightType = LIGHT_POINT;
	bool Owned = false;
	bool Swapped = false;
	float SizeFactor = 0;

	// Where the lists were last made, the section the light stood in, how far it may stray from
	// there before a test of the walk other than LinkTests could come out otherwise (0: relink
	// at any move), and the tests near their turning point.
	DVector2 LinkedAt;
	FLevelSection *LinkedSection = nullptr;
	double LinkSlack = 0;
	bool LinkSolidWall = false; // the last walk met a one-sided wall facing away
	std::vector<FLightLinkTest> LinkTests;

	// The level mesh's entries of a light it bakes into lightmaps: per portal group the light is
	// seen from, {entry in its light array + 1, group}; 0 in the first field marks a free slot.
	int32_t LevelMeshGroups[4][2] = {};

	double PrimaryIntensity() const { return Args[LIGHTARG_INTENSITY]; }
	double SecondaryIntensity() const { return Args[LIGHTARG_SECONDARY_INTENSITY]; }

	void Release();
	// With `keepPulsePhase` a pulse light that was one before goes on from where its cycle was.
	// A pulse made from a light definition (`fromDefinition`) starts at the size its author gave
	// first; one switched on by its own actor starts at the secondary intensity.
	void Activate(bool keepPulsePhase = false, bool fromDefinition = false);
	void Tick();
	void UpdateLocation();
	void LinkToWorld();
	// Shadowmapped from the last walk's walls and the light's flags.
	void UpdateShadowmapped();
	// Whether a walk from `pos` would give the lists the light has (see LinkSlack).
	bool KeepsLinksAt(const DVector2 &pos) const;
	// Unlinks every node from both of its lists.
	void UnlinkAll();
};

// The size the renderers scale by: (2r)^2 / 10 up to 1500.
float LightSizeFactor(double radius);

// A zeroed record at the head of the level's list, from the free list or the arena.
FLightSource *NewLightSource(FLevelLocals *level);
// Every light of the level in list order (the console's listing and the tests).
int CountLightSources(const FLevelLocals *level);

// Whether lights are updated this tic (the switches and the level's lightmaps).
bool P_LightsUpdatedThisTic(const FLevelLocals *level);
// Every light of the level ticked, each one's successor read before it ticks.
void P_TickLightSources(FLevelLocals *level);

// The natives of DynamicLight actors.
void DynamicLight_AttachLight(AActor *self);
void DynamicLight_ActivateLights(AActor *self);

// Deletes and rebuilds every actor's lights (the gl_lights switch, loading a game).
void DeleteAllAttachedLights(FLevelLocals *level);
void RecreateAllAttachedLights(FLevelLocals *level);

// Installs the light service the records' thinker run and actor tear-down call.
void Actors_InstallLightService();
