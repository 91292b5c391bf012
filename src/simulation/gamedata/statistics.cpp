// The level statistics: the statistics file's reader and writer, the records of the current game,
// their text for `printstats` and the "statistics" page, and their savegame object. Storing the
// figures of a level being played belongs to the game flow (game/levelstatistics.cpp), which also
// owns `printstats` and the "statistics" page and calls RecordEpisodeRun when an episode ends.
#include "simulation/gamedata/statistics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/files.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/stats.h"
#include "framework/utility/utf8.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

// The file is rewritten whole each time an episode ends, so only the user may name it.
CVAR(String, statfile, "korvastat.txt", CVF_Archive | CVF_UserOnly, "the level statistics file");
CVAR(Int, savestatistics, 0, CVF_Archive, "1 = record finished episodes in the statistics file");

// GameLevelStats holds the game in progress, StatisticsEpisodes the history of the file.
// RecordEpisodeRun is the step from one to the other: it condenses the current levels into a run,
// appends it and saves the whole history.
TDynArray<LevelStatsRecord> GameLevelStats;
StatsStartEpisode statsStartEpisode;
TDynArray<StatsEpisode> StatisticsEpisodes;

namespace
{
	// Derived from 35 tics a second: 35 * 60 = 2100 a minute and 2100 * 60 = 126000 an hour.
	// ParseTime, WriteTime and LevelStatisticsText rely on the three agreeing.
	constexpr int TicsPerHour = 126000;
	constexpr int TicsPerMinute = 2100;
	constexpr int TicsPerSecond = 35;

	// Copies at most `size` - 1 bytes, always terminated: lines of the file may be any length.
	template <size_t N> void CopyField(char (&dest)[N], const char *text)
	{
		snprintf(dest, N, "%s", text);
	}

	// "h:m:s" in tics; figures from the file are clamped, so that a huge one cannot overflow.
	int32_t ParseTime(const char *text)
	{
		// Parts that cannot be read stay zero. "1:02:03" gives (3600 + 120 + 3) * 35 = 130305
		// tics.
		int hours = 0, minutes = 0, seconds = 0;
		sscanf(text, "%d:%d:%d", &hours, &minutes, &seconds);
		const long long tics =
		    ((long long)hours * 60 * 60 + (long long)minutes * 60 + seconds) * TicsPerSecond;
		return tics > INT32_MAX ? INT32_MAX : tics < INT32_MIN ? INT32_MIN : int32_t(tics);
	}

	// A run's line holds number, date, info, time and skill; a level's line only name, info and
	// time, so a level's skill stays 0. The order must match what SaveStatisticsFile writes.
	void ReadEntry(FScriptScanner &sc, StatsEntry &entry, bool withdate)
	{
		if (withdate)
		{
			sc.MustGetString(); // the run's number, given again on writing
		}
		sc.MustGetString();
		CopyField(entry.name, sc.TokenText);
		sc.MustGetString();
		CopyField(entry.info, sc.TokenText);
		sc.MustGetString();
		entry.timeneeded = ParseTime(sc.TokenText);
		if (withdate)
		{
			sc.MustGetNumber();
			entry.skill = int16_t(sc.Number);
		}
	}

	// Only whole records are kept: a fault inside one ends the file before it.
	void ReadFile(FScriptScanner &sc)
	{
		while (sc.GetString())
		{
			StatsEpisode episode;
			episode.section = sc.TokenText;
			sc.MustGetString();
			episode.header = sc.TokenText;
			sc.MustGetStringName("{");
			// The episode is stored before its runs are read, and each run before its levels, so a
			// fault further on does not lose them. The references stay good because the list they
			// point into does not grow while they are in use.
			StatsEpisode &stored = StatisticsEpisodes[StatisticsEpisodes.Push(episode)];
			while (!sc.CheckString("}"))
			{
				StatsRun run;
				ReadEntry(sc, run.run, true);
				StatsRun &storedrun = stored.runs[stored.runs.Push(run)];
				// The block of levels is optional; without a brace the next token already belongs
				// to the next run or closes the episode.
				if (!sc.CheckString("{")) continue;
				while (!sc.CheckString("}"))
				{
					StatsEntry level;
					ReadEntry(sc, level, false);
					storedrun.levels.Push(level);
				}
			}
		}
	}

	// Turns "dd.mm.yyyy" into a number that sorts by date. Day and month together reach at most
	// 1231, below the 2000 of one year: 31.12.2023 gives 4047231 and 01.01.2024 gives 4048101.
	// Text that is no date gives 0 and sorts first.
	int DateKey(const char *date)
	{
		int day = 0, month = 0, year = 0;
		sscanf(date, "%d.%d.%d", &day, &month, &year);
		return day + 100 * month + 2000 * year;
	}

	// The reverse of ParseTime, except that parts of a second are lost: 130320 tics are written as
	// "01:02:03" and read back as 130305.
	void WriteTime(FileSys::FileWriter &out, int32_t time)
	{
		out.Printf("%02d:%02d:%02d", time / TicsPerHour, (time % TicsPerHour) / TicsPerMinute,
		           (time % TicsPerMinute) / TicsPerSecond);
	}

	// The level's `nostatistics`-free figures as one line of the run's info text.
	void LevelInfoText(char (&dest)[60], const LevelStatsRecord &level)
	{
		// Normally 29 characters; a run's text adds a level count of four more, which makes the 33
		// that the writer pads both to.
		snprintf(dest, sizeof(dest), "%4d/%4d, %4d/%4d, %3d/%3d", level.killcount, level.totalkills,
		         level.itemcount, level.totalitems, level.secretcount, level.totalsecrets);
	}

	// An unknown CVar counts as 0.
	int CVarInt(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0;
	}
} // namespace

void ParseStatisticsFile(const char *filename)
{
	// Emptied before the file is opened, so that a file that cannot be opened leaves no old
	// history behind.
	StatisticsEpisodes.Clear();
	FScriptScanner sc;
	if (!sc.OpenFile(filename)) return;
	try
	{
		ReadFile(sc);
	}
	catch (const CRecoverableError &)
	{
		// What was read before the fault stays.
	}
}

void ReadStatistics()
{
	ParseStatisticsFile(statfile->GetText());
}

bool SaveStatisticsFile(const char *filename)
{
	// Natural order puts MAP2 before MAP10. The sorts are stable, so runs of the same date stay in
	// the order they were recorded. They reorder the list in memory, even if the file then cannot
	// be opened.
	std::stable_sort(StatisticsEpisodes.begin(), StatisticsEpisodes.end(),
	                 [](const StatsEpisode &a, const StatsEpisode &b)
	                 { return NaturalCompareNoCase(a.section.GetText(), b.section.GetText()) < 0; });
	for (StatsEpisode &episode : StatisticsEpisodes)
	{
		std::stable_sort(episode.runs.begin(), episode.runs.end(),
		                 [](const StatsRun &a, const StatsRun &b)
		                 { return DateKey(a.run.name) < DateKey(b.run.name); });
	}

	FileSys::FileWriter *out = FileSys::FileWriter::Open(filename);
	if (out == nullptr)
	{
		// The history stays in memory, so the next save that succeeds writes these runs too.
		PrintfEx(PRINT_DEFAULT, "Unable to save statistics to %s\n", filename);
		return false;
	}
	for (const StatsEpisode &episode : StatisticsEpisodes)
	{
		out->Printf("%s \"%s\"\n{\n", episode.section.GetText(), episode.header.GetText());
		for (unsigned i = 0; i < episode.runs.Size(); i++)
		{
			const StatsRun &run = episode.runs[i];
			// Runs whose info is empty or begins with a byte outside ASCII are left out of the
			// file but stay in the list. Numbering counts them: if the second of three is left
			// out, the others are written as 1 and 3.
			const uint8_t first = uint8_t(run.run.info[0]);
			if (first < 1 || first > 127) continue;
			out->Printf("\t%2u. %10s \"%-33s\" ", i + 1, run.run.name, run.run.info);
			WriteTime(*out, run.run.timeneeded);
			out->Printf(" %i\n", run.run.skill);
			// No braces for a run without levels; the reader accepts both forms.
			if (run.levels.Size() == 0) continue;
			out->Printf("\t{\n");
			for (const StatsEntry &level : run.levels)
			{
				out->Printf("\t\t%-8s \"%-33s\" ", level.name, level.info);
				WriteTime(*out, level.timeneeded);
				out->Printf("\n");
			}
			out->Printf("\t}\n");
		}
		out->Printf("}\n\n");
	}
	delete out;
	return true;
}

FString StatisticsDate()
{
	const time_t now = time(nullptr);
	struct tm local;
	if (now == time_t(-1) || localtime_r(&now, &local) == nullptr) return FString("00.00.0000");
	// `tm_mon` counts from 0 and `tm_year` from 1900, hence the two additions.
	return FString::MakeFormatted("%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

// The section is matched without regard to case. An existing episode keeps its header, and the one
// passed in is then unused. `totaltime` is stored as given, not added up from the levels.
void RecordEpisodeRun(const char *section, const char *header, const char *date, int skill, int totaltime)
{
	StatsEpisode *episode = nullptr;
	for (StatsEpisode &existing : StatisticsEpisodes)
	{
		if (existing.section.CompareNoCase(section) == 0)
		{
			episode = &existing;
			break;
		}
	}
	if (episode == nullptr)
	{
		episode = &StatisticsEpisodes[StatisticsEpisodes.Reserve(1)];
		episode->section = section;
		episode->header = header;
	}

	// The reference is taken after the list has grown, and no further run is added while it is in
	// use.
	StatsRun &run = episode->runs[episode->runs.Reserve(1)];
	CopyField(run.run.name, date);
	run.run.skill = int16_t(skill);
	run.run.timeneeded = totaltime;
	LevelStatsRecord sum;
	for (const LevelStatsRecord &level : GameLevelStats)
	{
		sum.killcount += level.killcount;
		sum.totalkills += level.totalkills;
		sum.itemcount += level.itemcount;
		sum.totalitems += level.totalitems;
		sum.secretcount += level.secretcount;
		sum.totalsecrets += level.totalsecrets;

		StatsEntry &line = run.levels[run.levels.Reserve(1)];
		FString name = level.levelname;
		name.ToUpper();
		// The field holds 23 characters and the terminator; a longer level name is cut.
		CopyField(line.name, name.GetText());
		LevelInfoText(line.info, level);
		line.timeneeded = level.leveltime;
	}
	// The sums over all levels, followed by the number of levels: "  40/  45,   3/   5,  1/  2,
	// 8" for a run of eight.
	snprintf(run.run.info, sizeof(run.run.info), "%4d/%4d, %4d/%4d, %3d/%3d, %2d", sum.killcount,
	         sum.totalkills, sum.itemcount, sum.totalitems, sum.secretcount, sum.totalsecrets,
	         int(GameLevelStats.Size()));
	// Comes last because saving sorts the episodes and runs, after which `episode` and `run` may
	// refer to other records.
	SaveStatisticsFile(statfile->GetText());
}

void StartStatisticsForNewGame(const char *mapname)
{
	GameLevelStats.Clear();
	statsStartEpisode = StatsStartEpisode{};
	// Deathmatch and net games leave with no start episode set, so StatisticsEpisodeName returns
	// an empty string for them.
	if (CVarInt("deathmatch") != 0 || GameSessionService->NetGame()) return;
	for (const EpisodeInfo &episode : EpisodeInfos)
	{
		// The first episode that starts on this map is taken if several do.
		if (episode.MapName.CompareNoCase(mapname) == 0)
		{
			statsStartEpisode = {true, episode.Name, episode.MapName};
			return;
		}
	}
}

FString StatisticsEpisodeName()
{
	return statsStartEpisode.Valid ? statsStartEpisode.Name : FString();
}

FString LevelStatisticsText()
{
	FString text;
	for (const LevelStatsRecord &level : GameLevelStats)
	{
		// Minutes are not carried into hours: 4305 tics show as 2:03 and 130305 as 62:03.
		const int minutes = level.leveltime / TicsPerMinute;
		text.AppendFormat("Level %s - Kills: %d/%d - Items: %d/%d - Secrets: %d/%d - Time: %d:%02d\n",
		                  level.levelname.GetText(), level.killcount, level.totalkills, level.itemcount,
		                  level.totalitems, level.secretcount, level.totalsecrets, minutes,
		                  level.leveltime / TicsPerSecond - 60 * minutes);
	}
	return text;
}

// One routine for both directions. Only the start map is saved; its episode is looked up again on
// loading, so the name comes from the current definitions, and an episode that is no longer
// defined leaves none set.
void SerializeStatistics(FSerializer &arc)
{
	if (!arc.BeginObject("statistics")) return;
	FString startlevel = statsStartEpisode.Valid ? statsStartEpisode.MapName : FString();
	arc("startlevel", startlevel);
	if (arc.isReading())
	{
		statsStartEpisode = StatsStartEpisode{};
		for (const EpisodeInfo &episode : EpisodeInfos)
		{
			// The test for empty keeps a game without a start episode from matching an episode
			// that has no map name.
			if (!startlevel.IsEmpty() && episode.MapName.CompareNoCase(startlevel.GetText()) == 0)
			{
				statsStartEpisode = {true, episode.Name, episode.MapName};
				break;
			}
		}
	}
	// An empty list is written as no array at all. On reading, a missing array therefore means no
	// levels and leads to the branch below.
	if (arc.isWriting() ? GameLevelStats.Size() > 0 && arc.BeginArray("levels") : arc.BeginArray("levels"))
	{
		if (arc.isReading())
		{
			GameLevelStats.Clear();
			// Sized before the loop, which then fills the records in place.
			GameLevelStats.Resize(arc.ArraySize());
		}
		for (LevelStatsRecord &level : GameLevelStats)
		{
			// An object that was not opened must not be closed, so the rest of the turn is
			// skipped.
			if (!arc.BeginObject(nullptr)) continue;
			arc("totalkills", level.totalkills)("killcount", level.killcount)("totalitems", level.totalitems)(
			    "itemcount", level.itemcount)("totalsecrets", level.totalsecrets)(
			    "secretcount", level.secretcount)("leveltime", level.leveltime)("levelname", level.levelname);
			arc.EndObject();
		}
		arc.EndArray();
	}
	else if (arc.isReading())
	{
		// Otherwise the figures of the game played before loading would remain.
		GameLevelStats.Clear();
	}
	arc.EndObject();
}

namespace
{
	// The speed of the console player's body in the level being played, with the level's top and
	// mean speed that the play ticker keeps; empty without a body or outside a level.
	class Stat_velocity : public FStat
	{
	public:
		Stat_velocity() : FStat("velocity") {}
		FString GetText() override
		{
			const AActor *body = players[consoleplayer].mo;
			FString out;
			// Checked before the body or the level is used, since the page can be asked for its
			// text outside a level.
			if (body == nullptr || gamestate != GameState_Level || CurrentLevel == nullptr) return out;
			out.Format("Current velocity: %.2f\n", body->Vel.Length());
			out.AppendFormat("Level %s - Velocity Max: %.2f, Velocity Average: %.2f\n",
			                 CurrentLevel->MapName.GetText(), CurrentLevel->MaxSpeed,
			                 CurrentLevel->MeanSpeed);
			return out;
		}
	};
	Stat_velocity VelocityPage;
} // namespace
