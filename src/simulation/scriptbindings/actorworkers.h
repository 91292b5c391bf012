// The thing workers of the play simulation that ACS and the action functions share with the
// scripts: setting velocities, reading a player's input, counting actors nearby and warping an
// actor relative to another. Those the line specials reach live in the world
// (src/simulation/world/thingworkers.h).
#pragma once

#include "simulation/records/actor.h"
#include "framework/utility/vectors.h"

struct FLevelLocals;
struct player_t;

// Sets (or with `add` adds to) the actor's velocity; with `setbob` a player's view bob velocity
// follows in x and y. Nothing for a null actor.
void P_SetThingVelocity(AActor *actor, const DVector3 &vec, bool add, bool setbob);

// One field of the player's command of this tic (kinds 0 to 7 as it came, 8 to 15 as scripts
// left it; 16-bit values sign-extended); 0 without a player or for another kind.
int GetPlayerInput(const player_t *player, int inputnum);

// The CheckProximity flags.
enum ECheckProximityFlags : int
{
	CPXF_ANCESTOR = 0x1,
	CPXF_LESSOREQUAL = 0x2,
	CPXF_NOZ = 0x4,
	CPXF_COUNTDEAD = 0x8,
	CPXF_DEADONLY = 0x10,
	CPXF_EXACT = 0x20,
	CPXF_SETTARGET = 0x40,
	CPXF_SETMASTER = 0x80,
	CPXF_SETTRACER = 0x100,
	CPXF_FARTHEST = 0x200,
	CPXF_CLOSEST = 0x400,
	CPXF_SETONPTR = 0x800,
	CPXF_CHECKSIGHT = 0x1000,
};
// Counts the actors of `classname` within `distance` of the actor `ptr` selects from `self`;
// with `counting` the count, else whether it meets `count` as the flags ask.
int CheckProximity(AActor *self, PClassInfo *classname, double distance, int count, int flags, int ptr,
                   bool counting);

// The Warp flags.
enum EWarpFlags : int
{
	WARPF_ABSOLUTEOFFSET = 0x1,
	WARPF_ABSOLUTEANGLE = 0x2,
	WARPF_USECALLERANGLE = 0x4,
	WARPF_NOCHECKPOSITION = 0x8,
	WARPF_INTERPOLATE = 0x10,
	WARPF_WARPINTERPOLATION = 0x20,
	WARPF_COPYINTERPOLATION = 0x40,
	WARPF_STOP = 0x80,
	WARPF_TOFLOOR = 0x100,
	WARPF_TESTONLY = 0x200,
	WARPF_ABSOLUTEPOSITION = 0x400,
	WARPF_BOB = 0x800,
	WARPF_MOVEPTR = 0x1000,
	WARPF_USETID = 0x2000, // A_Warp: the destination is a thing id
	WARPF_COPYVELOCITY = 0x4000,
	WARPF_COPYPITCH = 0x8000,
};
// Puts `caller` at an offset from `reference` (or the other way round with WARPF_MOVEPTR); false
// when the spot is taken, and always false for a null reference or non-finite numbers, which
// leave the actor as it was.
bool WarpActor(AActor *caller, AActor *reference, int flags, double xofs, double yofs, double zofs,
               double angle, double heightoffset, double radiusoffset, double pitch);
