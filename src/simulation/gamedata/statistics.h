// Level statistics: the figures of every level of the current single-player game, the history of
// finished episode runs kept in the plain-text statistics file (`statfile`), `printstats` and the
// savegame object "statistics". Start-up reads the file (ReadStatistics); the game flow starts a
// new game's figures, reports level changes and serialises them with savegames.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FSerializer;

// One level of the current game; times are in tics.
struct LevelStatsRecord
{
	int32_t totalkills = 0;
	int32_t killcount = 0;
	int32_t totalitems = 0;
	int32_t itemcount = 0;
	int32_t totalsecrets = 0;
	int32_t secretcount = 0;
	int32_t leveltime = 0;
	FString levelname;
};

// Sorted by level name in natural order, ignoring case.
extern TDynArray<LevelStatsRecord> GameLevelStats;

// The MAPINFO episode the current game began with; empty names when there is none.
struct StatsStartEpisode
{
	bool Valid = false;
	FString Name;
	FString MapName;
};
extern StatsStartEpisode statsStartEpisode;

// One line of the statistics file: a run (name = its date "dd.mm.yyyy") or one of its levels
// (name = the level's name).
struct StatsEntry
{
	char info[60] = {};
	int16_t skill = 0;
	int16_t playerclass = 0;
	char name[24] = {};
	int32_t timeneeded = 0;
};

struct StatsRun
{
	StatsEntry run;
	TDynArray<StatsEntry> levels;
};

// The runs of one episode; the section is e.g. "FREEDOOM2.MAP01", the header its display name.
struct StatsEpisode
{
	TDynArray<StatsRun> runs;
	FString section;
	FString header;
};

// Every episode read from or written to the statistics file.
extern TDynArray<StatsEpisode> StatisticsEpisodes;

// Start-up: reads the file the CVar `statfile` names.
void ReadStatistics();
// Replaces StatisticsEpisodes by what the file holds. A missing file gives an empty history, a
// malformed one the runs read before the fault, both without a message.
void ParseStatisticsFile(const char *filename);
// Sorts the episodes and their runs and writes the whole file; false, after printing "Unable to
// save statistics to %s\n", when it cannot be opened.
bool SaveStatisticsFile(const char *filename);
// Appends a run of GameLevelStats, dated `date` ("dd.mm.yyyy"), to the episode `section` (made
// with `header` when new), then writes the file `statfile` names. The game flow calls it when an
// episode ends with `savestatistics` 1.
void RecordEpisodeRun(const char *section, const char *header, const char *date, int skill, int totaltime);
// Today's local date in the file's form; all zero digits when the local time is unavailable.
FString StatisticsDate();

// A new game starting on `mapname`: the figures are emptied and, in a single-player game, the
// episode that begins there is remembered.
void StartStatisticsForNewGame(const char *mapname);
FString StatisticsEpisodeName();
// "Level %s - Kills: ..." for every record, as `printstats` and the "statistics" page show it.
FString LevelStatisticsText();
// The savegame object "statistics".
void SerializeStatistics(FSerializer &arc);
