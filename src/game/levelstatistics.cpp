// The running level's side of the level statistics: the records themselves, the file and the
// savegame object are the game definitions' (statistics.h); this unit fills them from the level,
// which only the game flow can see.
#include "game/internal/levelstatistics.h"

#include <algorithm>

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "simulation/records/dthinker.h"
#include "framework/filesystem/filesystem.h"
#include "game/gameflow.h"
#include "simulation/records/levellocals.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "game/netcommands.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/netcommandservice.h"
#include "framework/utility/stats.h"
#include "simulation/gamedata/statistics.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/utf8.h"

EXTERN_CVAR(Int, savestatistics);

namespace
{
	constexpr uint32_t NoStatisticsFlag2 = 0x10000000; // MAPINFO "nostatistics"
	constexpr uint32_t EndOfGameFlag2 = 0x20000000;    // MAPINFO "endofgame"

	void SortLevelStats()
	{
		std::stable_sort(GameLevelStats.begin(), GameLevelStats.end(),
		                 [](const LevelStatsRecord &a, const LevelStatsRecord &b)
		                 { return NaturalCompareNoCase(a.levelname.GetText(), b.levelname.GetText()) < 0; });
	}

	// The file name of the resource file holding the map, without folders and extension; the
	// first file's when the map cannot be opened.
	FString MapFileBaseName(const char *mapname)
	{
		int filenum = 0;
		try
		{
			std::unique_ptr<FOpenedMap> map = OpenMapData(mapname, true);
			if (map != nullptr && map->lumpnum >= 0) filenum = fileSystem.GetLumpFileIndex(map->lumpnum);
		}
		catch (...)
		{
			// A broken map still ends its episode; its run is filed under the first file.
		}
		const char *name = fileSystem.GetResourceFileName(filenum);
		FString base = name != nullptr ? name : "";
		const long slash = std::max(base.LastIndexOf('/'), base.LastIndexOf('\\'));
		if (slash >= 0) base = base.Mid(size_t(slash + 1));
		const long dot = base.LastIndexOf('.');
		if (dot > 0) base.Truncate(size_t(dot));
		return base;
	}

	bool EndsEpisode(const char *nextmap)
	{
		if (strncmp(nextmap, "enDSeQ", 6) == 0) return true;
		const LevelInfo *next = FindLevelInfo(nextmap, false);
		return next != nullptr && (next->flags2 & EndOfGameFlag2) != 0;
	}
} // namespace

void StoreLevelStatistics(FLevelLocals *level)
{
	if (level == nullptr) return;
	if (level->info != nullptr && (level->info->flags2 & NoStatisticsFlag2) != 0)
	{
		SortLevelStats();
		return;
	}
	LevelStatsRecord *record = nullptr;
	for (LevelStatsRecord &stored : GameLevelStats)
	{
		if (stored.levelname.CompareNoCase(level->MapName.GetText()) == 0)
		{
			record = &stored;
			break;
		}
	}
	if (record == nullptr)
	{
		record = &GameLevelStats[GameLevelStats.Reserve(1)];
		record->levelname = level->MapName;
	}
	record->totalkills = level->total_monsters;
	record->killcount = level->killed_monsters;
	record->totalitems = level->total_items;
	record->itemcount = level->found_items;
	record->totalsecrets = level->total_secrets;
	record->secretcount = level->found_secrets;
	record->leveltime = level->maptime;

	// Monsters that never die (or were removed uncounted) must not keep a finished level short
	// of its total: with nothing countable left alive the level counts as cleared.
	bool anyalive = false;
	FThinkerIterator it(level, RUNTIME_CLASS(AActor));
	while (DThinker *thinker = it.Next())
	{
		const AActor *actor = static_cast<const AActor *>(thinker);
		if ((actor->flags & AF1_COUNTKILL) != 0 && actor->health > 0)
		{
			anyalive = true;
			break;
		}
	}
	if (!anyalive) record->killcount = record->totalkills;
	SortLevelStats();
}

void ChangeLevelStatistics(const char *nextmap, FLevelLocals *level)
{
	if (gamestate == GameState_Level) StoreLevelStatistics(level);
	if (nextmap == nullptr || !EndsEpisode(nextmap) || savestatistics->GetValue() != 1 ||
	    !statsStartEpisode.Valid)
		return;

	FString section = MapFileBaseName(statsStartEpisode.MapName.GetText()) + "." + statsStartEpisode.MapName;
	section.ToUpper();
	FString header = statsStartEpisode.Name;
	if (header.Length() > 0 && header[0] == '$') header = GStringTable.GetString(header.GetText() + 1);
	RecordEpisodeRun(section.GetText(), header.GetText(), StatisticsDate().GetText(), G_SkillPropertyInt(7),
	                 level != nullptr ? level->totaltime : 0);
}

// The stored records alone on the title screen; inside a level its own figures come first.
CCMD(printstats)
{
	if (gamestate == GameState_Level) StoreLevelStatistics(G_PrimaryLevel());
	Printf("%s", LevelStatisticsText().GetText());
}

// The game ends as if its last level were done: the episode's run is recorded on the way out.
CCMD(finishgame)
{
	if (gamestate != GameState_Level && gamestate != GameState_TitleLevel)
	{
		Printf("Cannot use 'finishgame' while not in a game!\n");
		return;
	}
	if (netgame && !Net_IsSettingController(consoleplayer))
	{
		Printf("Only setting controllers can end the game.\n");
		return;
	}
	const uint8_t command = NetEndGame;
	NetCommandService->WriteCommand(&command, 1);
}

namespace
{
	class Stat_statistics : public FStat
	{
	public:
		Stat_statistics() : FStat("statistics") {}
		FString GetText() override
		{
			if (gamestate == GameState_Level) StoreLevelStatistics(G_PrimaryLevel());
			return LevelStatisticsText();
		}
	};
	Stat_statistics StatisticsPage;
} // namespace
