// The level statistics of the game being played: the running level's figures stored into the
// game's records, and a level change that may end an episode run in the statistics file.
#pragma once

struct FLevelLocals;

// Brings the record of `level` (found by its map name, or added) up to date from the level's
// counters; a level whose MAPINFO entry has `nostatistics` only re-sorts the records.
void StoreLevelStatistics(FLevelLocals *level);

// The level `level` is left for `nextmap`: stores its figures while a level is played and, when
// the change ends the episode and `savestatistics` is 1, appends the run to the statistics file.
void ChangeLevelStatistics(const char *nextmap, FLevelLocals *level);
