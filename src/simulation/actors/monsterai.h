// The monster AI (monstermove.cpp, monsterlook.cpp, monsterattack.cpp, monsterchase.cpp): the
// eight-direction step and the direction choice, the target searches, the attack judgements and
// the chase step, with the geometry between two actors that they share.
#pragma once

#include <cstdint>

#include "simulation/records/actor.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/actors/portalqueries.h"

// The chase flags of A_Chase and A_DoChase (and A_Wander's 0x20, 0x40, 0x100).
enum EChaseFlags : int
{
	CHASE_STRAFE = 0x1,
	CHASE_SILENT = 0x2,
	CHASE_QUICKTICS = 0x4,
	CHASE_RAISECORPSES = 0x8,
	CHASE_STATIONARY = 0x10,
	CHASE_KEEPDIRECTION = 0x20,
	CHASE_NOFACING = 0x40,
	CHASE_NOTURNAFTERATTACK = 0x80,
	CHASE_HALTWHENBLOCKED = 0x100,
	CHASE_NOIDLE = 0x200,
	CHASE_FRONTONLY = 0x400,
};

// Where A_Face aims on the other actor; TOP wins over MIDDLE over BOTTOM.
enum EFaceFlags : int
{
	FACE_BOTTOM = 0x1,
	FACE_MIDDLE = 0x2,
	FACE_TOP = 0x4,
};

// The look parameters of A_LookEx; a null pointer means none.
struct FLookParams
{
	double fov = 0;
	double minDist = 0;
	double maxDist = 0;
	double maxHearDist = 0;
	int32_t flags = 0;
	FState *seeState = nullptr;
};

// The offset from `from` to `to`, with the displacement between their portal groups.
inline DVector2 Vec2To(const AActor *from, const AActor *to)
{
	const int fromGroup = from->CurSector != nullptr ? from->CurSector->PortalGroup : 0;
	const int toGroup = to->CurSector != nullptr ? to->CurSector->PortalGroup : 0;
	// Within one group there is nothing to add; the table is asked only across groups.
	if (fromGroup == toGroup) return DVector2(to->pos.X - from->pos.X, to->pos.Y - from->pos.Y);
	const DVector2 d = PortalDisplacement(from->Level, toGroup, fromGroup);
	return DVector2(to->pos.X + d.X - from->pos.X, to->pos.Y + d.Y - from->pos.Y);
}
double Distance2D(const AActor *from, const AActor *to);
// The angle from `from` to `to` in degrees.
double AngleTo(const AActor *from, const AActor *to);
// An angle difference reduced to [-180, 180) through 32-bit binary angle units.
double NormalizedAngle(double degrees);
double BamSin(double degrees);
double BamCos(double degrees);
// A draw of a named random source as a byte.
int RandomByte(class FNamedRNG &rng);
// A live (not destroyed, health above 0) pointer field's target, else null.
AActor *LiveTarget(AActor *&field);

// The unit step of direction `dir` (0..7) of the eight-direction table.
DVector2 MoveDirFactor(int dir);

bool P_MonsterStep(AActor *actor);
// A sector whose floor is a lift now (a platform mover) or was tagged by a lift special.
bool P_SectorIsLift(const Sector *sector);
// Two sectors of one lift: equal first tags when both have tags, else the same sector.
bool P_SameLift(const Sector *a, const Sector *b);
// The directions (-1 down, 1 up) of the crushing ceilings over the actor, ORed: negative when
// one is coming down.
int P_TouchingCrusherDirection(const AActor *actor);
bool P_TryWalk(AActor *actor);
void P_PickChaseDir(AActor *actor, double dx, double dy);
void P_NewChaseDir(AActor *actor);
// Turns the actor by 45 degrees towards `movedir`, as wandering and chasing do.
void TurnTowardsMoveDir(AActor *actor);
// Kills every monster of `level` of class `className` (all with None) that is not DORMANT, and
// not FRIENDLY with `nofriends`; the number that died.
int P_Massacre(FLevelLocals *level, bool nofriends, FName className);
