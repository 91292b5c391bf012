// Auto-aim's walk: the lines and actors along a horizontal aim direction, nearest first, with a
// window of pitches that every opening, 3D floor and plane narrows, followed through floor,
// ceiling and line portals by nested walks. It remembers the best target, the best friend and
// the best other actor; AActor::AimLineAttack (hitscan.cpp) sets it up and chooses among them.
#pragma once

#include <cstdint>

#include "framework/utility/vectors.h"

class AActor;
struct Sector;
struct Line;
struct Secplane;

// The aim flags of AimLineAttack.
enum EAimFlags
{
	ALF_FORCENOSMART = 0x1,      // the first acceptable actor, whatever sv_smartaim says
	ALF_CHECK3D = 0x2,           // box entry and range measured in three dimensions
	ALF_CHECKNONSHOOTABLE = 0x4, // actors that cannot be shot may be aimed at
	ALF_CHECKCONVERSATION = 0x8, // so may actors with a conversation
	ALF_NOFRIENDS = 0x10,        // friends of the friender are passed by
	ALF_PORTALRESTRICT = 0x20,   // no walk through line portals that are not linked
	ALF_NOWEAPONCHECK = 0x40,    // the ready weapon's no-auto-aim flag is not looked at
	ALF_IGNORENOAUTOAIM = 0x80,  // NOTAUTOAIMED actors may be aimed at
};

// One result of the walk: the actor, the angles towards it, whether it was reached through a
// portal that is not linked, the pitch to hit it and how far along the trace it stands.
struct FAimResult
{
	AActor *linetarget = nullptr;
	double angleFromSource = 0;
	double attackAngleFromSource = 0;
	bool unlinked = false;
	double pitch = 0;
	double frac = 0;
};

// Portal walks nest one inside the other; a map whose portals lead round in a circle would
// nest them without end, so a walk this deep looks through no further portal.
constexpr int AIM_MAX_PORTAL_DEPTH = 32;

struct AimTrace
{
	double aimpitch = 0;
	double attackrange = 0;
	double shootz = 0;
	double limitz = 0;
	AActor *shootthing = nullptr;
	AActor *friender = nullptr;
	AActor *aimtarget = nullptr;
	double toppitch = 0, bottompitch = 0;
	FAimResult linetarget, thing_friend, thing_other;
	int32_t flags = 0;
	Sector *lastsector = nullptr;
	Secplane *lastceilingplane = nullptr, *lastfloorplane = nullptr;
	int32_t aimdir = 3;
	DVector3 startpos;
	DVector2 aimtrace;
	double startfrac = 0;
	bool crossedffloors = false;
	bool unlinked = false;
	int32_t portaldepth = 0;

	void EnterSectorPortal(int which, Sector *sector, double frac, double toppitch, double bottompitch);
	void EnterLinePortal(Line *line, double frac);
	double BoxEntryFraction(AActor *th) const;
	// The pitch to height `z` at distance `dist` from the shooting height.
	double PitchTo(double z, double dist) const;
};

// Runs the walk of `trace` and fills its three results.
void AimTraverse(AimTrace &trace);
