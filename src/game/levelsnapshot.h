// The level snapshot: one level's state as a JSON document, written when a hub level is left or a
// game saved, read when the level is entered again or a savegame restored. The savegame file
// (savegame.h) stores these documents as its map members.
#pragma once

#include <cstdint>

class FSerializer;
struct FLevelLocals;

// The version written into savegames and snapshots, and the oldest one still read.
constexpr int32_t SAVEVER = 4560;
constexpr int32_t MINSAVEVER = 4556;

// The version being written, or that of the file being read (0 before a read).
extern int32_t savegameversion;
// True from the reading of a savegame's CVars until its level has been restored.
extern bool savegameloading;

// Writes or reads the level, by the serializer's direction. hubload: the level is re-entered on
// a hub (players keep their state and take only their pawns; the game's total time goes on);
// false restores a savegame. A file of another map is "Savegame is from a different level".
void G_SerializeLevel(FSerializer &arc, FLevelLocals *level, bool hubload);
// Stores the level's state in its LevelInfo's snapshot (a hub level being left); a level
// without a valid LevelInfo stores nothing.
void G_SnapshotLevel(FLevelLocals *level);
// Puts back the stored state of the level just loaded; false when there is none.
bool G_UnSnapshotLevel(FLevelLocals *level, bool hubload);
