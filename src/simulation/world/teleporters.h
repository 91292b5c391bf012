// Teleporters: the choice of a destination spot, the teleport starters the line specials, ACS and
// scripts call, and the group and sector forms built on them. The actor's own teleport
// (AActor::Teleport and its fog, defined in teleporters.cpp) places the actor through the play
// service's TeleportMove, which the actors provide. The line specials over these are in
// teleportspecials.cpp.
#pragma once

#include <cstdint>

struct FLevelLocals;
struct Line;
class AActor;

// The flags of AActor::Teleport and EV_Teleport.
enum ETeleFlags : int
{
	TELF_DESTFOG = 0x01,         // the destination fog; also allows the view zoom
	TELF_SOURCEFOG = 0x02,       // the fog where the actor was
	TELF_KEEPORIENTATION = 0x04, // the angle argument is ignored; velocity is kept
	TELF_KEEPVELOCITY = 0x08,    // no freeze and no view zoom either
	TELF_KEEPHEIGHT = 0x10,      // the same height above the floor
	TELF_ROTATEBOOM = 0x20,      // exit turned by the entry line's angle (specials only)
	TELF_ROTATEBOOMINVERSE = 0x40,
	TELF_FDCOMPAT = 0x80, // the old height rule under compat_fdteleport (not for scripts)
};

// Moves `thing` to the destination spot of thing ID `tid` (or any in sectors tagged `tag`);
// only from a line's front side. True when it teleported.
bool EV_Teleport(FLevelLocals *level, int tid, int tag, Line *line, int side, AActor *thing, int flags);
// The silent line-to-line teleport: to the first other line with `lineid` that has a back
// sector, at the mirrored (or, with `reverse`, the same) place along it.
bool EV_TeleportLine(FLevelLocals *level, Line *line, int side, AActor *thing, int lineid, bool reverse);
// Every actor with thing ID `tid` to the spot `destid`; true when any moved.
bool EV_TeleportOther(FLevelLocals *level, int tid, int destid, bool fog);
// `thing` moved from around `source` to the same place around `dest`, turned by their angle
// difference (the turn is made even when the move fails).
bool TeleportGroupMember(AActor *thing, AActor *source, AActor *dest, bool floorz, bool fog);
// A group (thing ID `group`, or `thing` alone for 0) keeping its formation from the spot `source`
// to the spot `dest`, and the source spot with it when `moveSource`.
bool EV_TeleportGroup(FLevelLocals *level, int group, AActor *thing, int source, int dest, bool moveSource,
                      bool fog);
// Every actor touching the sectors tagged `tag` (of thing ID `group`, any for 0) as a group.
bool EV_TeleportInSector(FLevelLocals *level, int tag, int source, int dest, bool fog, int group);
