// Position checking: may an actor stand at a horizontal position, and what floor, ceiling and
// drop-off does it find there. The check walks the actors and lines the actor's box touches,
// applies what mere contact does, and fills an FCheckPosition that moves, slides and teleports
// then decide by. The lines with specials or portals it touched are kept for the move that
// follows (FSpecHitList); a check started while another is under way gets lists of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "simulation/actors/lineopening.h"
#include "simulation/records/mapgeometry.h"
#include "framework/utility/tmap.h"
#include "framework/utility/vectors.h"

class AActor;
class FBoundingBox;
struct FPortalLineResult;
class FPortalBlockLinesIterator;
struct Line;
struct Sector;

// The actors a ripper has torn through during one check. Almost no check rips anything, so the
// map is only made at the first rip: making one for every check took memory each time.
class FRippedActors
{
public:
	FRippedActors() = default;
	FRippedActors(const FRippedActors &other) : map(Copy(other)) {}
	FRippedActors(FRippedActors &&) noexcept = default;
	FRippedActors &operator=(const FRippedActors &other)
	{
		if (this != &other) map = Copy(other);
		return *this;
	}
	FRippedActors &operator=(FRippedActors &&) noexcept = default;

	bool *CheckKey(AActor *actor) { return map != nullptr ? map->CheckKey(actor) : nullptr; }
	bool &operator[](AActor *actor)
	{
		if (map == nullptr) map = std::make_unique<TMap<AActor *, bool>>();
		return (*map)[actor];
	}
	void Clear()
	{
		if (map != nullptr) map->Clear();
	}

private:
	static std::unique_ptr<TMap<AActor *, bool>> Copy(const FRippedActors &other)
	{
		return other.map != nullptr ? std::make_unique<TMap<AActor *, bool>>(*other.map) : nullptr;
	}
	std::unique_ptr<TMap<AActor *, bool>> map;
};

struct FCheckPosition
{
	AActor *thing = nullptr;
	DVector3 pos;
	Sector *cursector = nullptr;
	double floorz = 0;
	double ceilingz = 0;
	double dropoffz = 0;
	FTexHandle floorpic;
	int32_t floorterrain = 0;
	Sector *floorsector = nullptr;
	FTexHandle ceilingpic;
	Sector *ceilingsector = nullptr;
	bool touchmidtex = false;
	bool abovemidtex = false;
	bool floatok = false;
	bool FromPMove = false;
	// Set by a caller that reads none of the planes (the floor, ceiling and drop-off fields,
	// their sectors and textures, cursector) of a move an actor refuses: such a check may then
	// leave them as they were.
	bool planesUnreadOnRefusal = false;
	Line *ceilingline = nullptr;
	AActor *stepthing = nullptr;
	FRippedActors LastRipped;
	bool DoRipping = false;
	bool portalstep = false;
	bool dropoffisportal = false;
	int32_t portalgroup = 0;
	int32_t PushTime = 0;

	explicit FCheckPosition(bool rip = false) : DoRipping(rip) {}
	void ClearLastRipped() { LastRipped.Clear(); }
};

// A touched line: where the mover stood and where the check point lies, both in the line's
// portal group.
struct FSpecHit
{
	Line *line;
	DVector2 Oldrefpos;
	DVector2 Refpos;
};

// The touched special lines and portal lines of the check in progress. Frames are stacked: a
// move (or a check begun inside a running check) opens a frame, and what it finds stays in it,
// so a teleporter crossed by the move can run a whole move of its own without touching the outer
// lists. Frames are kept once grown, so checks do not allocate.
class FSpecHitList
{
public:
	std::vector<FSpecHit> &SpecHit() { return frames[depth].spechit; }
	std::vector<FSpecHit> &PortalHit() { return frames[depth].portalhit; }
	void Clear()
	{
		frames[depth].spechit.clear();
		frames[depth].portalhit.clear();
	}
	// Takes the last entry out; false when there is none.
	bool Pop(std::vector<FSpecHit> &list, FSpecHit &out)
	{
		if (list.empty()) return false;
		out = list.back();
		list.pop_back();
		return true;
	}
	void Push();
	void Pop();
	unsigned Depth() const { return depth; }

private:
	struct Frame
	{
		std::vector<FSpecHit> spechit, portalhit;
	};
	std::vector<Frame> frames = std::vector<Frame>(1);
	unsigned depth = 0;
};
extern FSpecHitList CrossedSpecialLines;

// What a refused move needs to know to skip checking the same spot again for the lines it
// touched: the count of things position checks and refused moves did besides answering (script
// hooks run, pushes, pick-ups, damage, bumps, slams, lines pushed), which a check that changed
// nothing leaves as it was; and whether the last check stopped at an actor before it looked at
// any line.
extern unsigned PositionCheckEffects;
extern bool PositionCheckStoppedAtActor;

// Opens a frame of CrossedSpecialLines for as long as it lives.
struct FSpecHitFrame
{
	FSpecHitFrame() { CrossedSpecialLines.Push(); }
	~FSpecHitFrame() { CrossedSpecialLines.Pop(); }
	FSpecHitFrame(const FSpecHitFrame &) = delete;
	FSpecHitFrame &operator=(const FSpecHitFrame &) = delete;
};

// Gives the actor the floor, ceiling and drop-off the check found, with their sectors and
// textures.
void TakePlanes(AActor *actor, const FCheckPosition &tm);
// The point of `line` whose planes decide a sloped or portal opening for a check at `pos`.
DVector2 FindLineRefPoint(const Line *line, const DVector2 &pos);
// What one line found by the portal-aware lines iterator adds to the floor, ceiling and drop-off
// of tm (the actor's box at the line's group position is `box`). With the iterator, a ceiling or
// floor found here keeps its walk from going on through plane portals above or below.
void FindFloorCeilingLine(const FPortalLineResult &result, const FBoundingBox &box, FCheckPosition &tm,
                          int flags, FPortalBlockLinesIterator *walk = nullptr);
// The planes at tm.pos: floor, ceiling and drop-off of the sector there.
void FindPlanesAtPosition(FCheckPosition &tm, int flags);
// FindFloorCeiling; with `knownLines`, the lines that touch the actor's box, in the blockmap's
// order (the ones its link has just found), a level of one portal group needs no walk of its own.
void FindFloorCeilingOverLines(AActor *actor, int flags, const std::vector<Line *> *knownLines);

// Whether the monster, land-monster, player and floater flags of a two-sided line stop a mover that
// is no missile, with the exemptions of NOBLOCKMONST, of friends under compat_noblockfriends and
// of binary Doom maps under compat_nombf21. The blocking and blockeverything flags are the
// caller's.
bool LineFlagsBlockWalker(const AActor *mover, const Line *line);

// Switches on the debug output of the next FindFloorCeiling calls (the "ffcf" command).
extern bool FindFloorCeilingDebug;
