// Level statistics: the statistics file written and read back (its exact format, sorting, cut
// fields, malformed files), the text `printstats` shows, and the savegame object.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "framework/console/cvars.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/utility/printf.h"
#include "testfiles.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/gamedata/statistics.h"
#include "declaredcvars.h"

// Runs the statistics code through its globals: level records are pushed to GameLevelStats, turned
// into runs and a file, then parsed back into StatisticsEpisodes or rendered as text. The fixture
// points the statfile variable at a temporary path, empties the shared arrays around each test and
// captures console output, so tests can compare files and messages exactly. Times are in tics, 35
// to the second, and come back from the file as whole seconds. The last tests cover the episode
// name set by a new game and the round trip through a savegame object.
EXTERN_CVAR(String, statfile);

namespace
{
	// Filled by Capture and emptied in SetUp, so a test sees only the messages printed during its
	// own run.
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return 0;
	}

	// The figures come in pairs of count and total, all plain ints, so a swapped argument compiles
	// and only shows as a wrong expectation.
	LevelStatsRecord Level(const char *name, int kills, int total, int items, int totalitems, int secrets,
	                       int totalsecrets, int time)
	{
		LevelStatsRecord r;
		r.levelname = name;
		r.killcount = kills;
		r.totalkills = total;
		r.itemcount = items;
		r.totalitems = totalitems;
		r.secretcount = secrets;
		r.totalsecrets = totalsecrets;
		r.leveltime = time;
		return r;
	}

	class StatisticsTest : public ::testing::Test
	{
	protected:
		testsupport::TempDir Dir;
		std::string File;
		FString OldFile;
		// The hook that was active before the test. It is put back in TearDown so that later tests
		// do not print into Capture.
		PrintStringFunc OldHook = nullptr;

		void SetUp() override
		{
			// The variables must be registered before statfile is read a few lines below.
			testsupport::RegisterDeclaredCVarsOnce();
			File = Dir.File("stats.txt", testsupport::Bytes(""));
			// Creating the file yields a path in the temporary directory. Removing it again makes
			// each test start without a history.
			std::remove(File.c_str());
			// Kept as an FString because the variable gets a new value right after; TearDown
			// writes this one back.
			OldFile = statfile->GetText();
			*statfile = File.c_str();
			StatisticsEpisodes.Clear();
			GameLevelStats.Clear();
			EpisodeInfos.Clear();
			Printed.clear();
			OldHook = SetPrintStringHook(Capture);
		}
		void TearDown() override
		{
			SetPrintStringHook(OldHook);
			*statfile = OldFile.GetText();
			StatisticsEpisodes.Clear();
			GameLevelStats.Clear();
			EpisodeInfos.Clear();
		}
		// A missing file gives an empty string, since nothing can be read from the unopened
		// stream.
		std::string Written() const
		{
			std::ifstream in(File);
			std::stringstream text;
			text << in.rdbuf();
			return text.str();
		}
		// The temporary stream is closed at the end of the statement, so the text is on disk
		// before a parse follows. Earlier contents are replaced.
		void WriteFile(const std::string &text) const { std::ofstream(File) << text; }
	};
} // namespace

TEST_F(StatisticsTest, AFinishedEpisodeIsWrittenInTheFileFormatAndReadBack)
{
	// The run totals are sums over both levels: kills 9+20 of 10+20 give 29/30, secrets 1+0 of 2+1
	// give 1/3, and the 2 at the end matches the two levels. The level time 70000 is 2000 seconds,
	// written as 00:33:20.
	GameLevelStats.Push(Level("map01", 9, 10, 3, 5, 1, 2, 4000));
	GameLevelStats.Push(Level("Map02", 20, 20, 0, 0, 0, 1, 70000));
	// Recorded in the reverse of their dates: the file lists runs by date.
	RecordEpisodeRun("FREEDOOM2.MAP01", "Hell on Earth", "01.01.2024", 3, 74000);
	// The section already exists, so its first header stays. 126035 tics are 3601 seconds, written
	// as 01:00:01, and the earlier date puts this run at number 1.
	RecordEpisodeRun("FREEDOOM2.MAP01", "ignored for a known section", "31.12.2023", 1, 126000 + 35);
	const std::string levels = "\t{\n"
	                           "\t\tMAP01    \"   9/  10,    3/   5,   1/  2    \" 00:01:54\n"
	                           "\t\tMAP02    \"  20/  20,    0/   0,   0/  1    \" 00:33:20\n"
	                           "\t}\n";
	EXPECT_EQ(Written(), "FREEDOOM2.MAP01 \"Hell on Earth\"\n{\n"
	                     "\t 1. 31.12.2023 \"  29/  30,    3/   5,   1/  3,  2\" 01:00:01 1\n" +
	                         levels + "\t 2. 01.01.2024 \"  29/  30,    3/   5,   1/  3,  2\" 00:35:14 3\n" +
	                         levels + "}\n\n");

	ParseStatisticsFile(File.c_str());
	ASSERT_EQ(StatisticsEpisodes.Size(), 1u);
	const StatsEpisode &episode = StatisticsEpisodes[0];
	EXPECT_EQ(episode.section, "FREEDOOM2.MAP01");
	EXPECT_EQ(episode.header, "Hell on Earth");
	ASSERT_EQ(episode.runs.Size(), 2u);
	EXPECT_STREQ(episode.runs[0].run.name, "31.12.2023");
	EXPECT_STREQ(episode.runs[0].run.info, "  29/  30,    3/   5,   1/  3,  2");
	// A whole number of seconds survives the round trip unchanged: 3601 * 35 is 126035 again.
	EXPECT_EQ(episode.runs[0].run.timeneeded, 126000 + 35);
	EXPECT_EQ(episode.runs[0].run.skill, 1);
	ASSERT_EQ(episode.runs[1].levels.Size(), 2u);
	EXPECT_STREQ(episode.runs[1].levels[0].name, "MAP01");
	// Seconds are what the file keeps: 4000 tics come back as 1:54.
	EXPECT_EQ(episode.runs[1].levels[0].timeneeded, 114 * 35);
}

TEST_F(StatisticsTest, EpisodesAreWrittenInNaturalOrderOfTheirSections)
{
	// Plain text order would put E10M1 before E1M1, as '0' sorts before 'M', and the lower-case
	// section after both others. Natural order compares the digits as numbers and ignores case.
	for (const char *section : {"DOOM.E10M1", "doom.e9m1", "DOOM.E1M1"})
		RecordEpisodeRun(section, "x", "01.02.2020", 2, 35);
	const std::string text = Written();
	const size_t e1 = text.find("DOOM.E1M1"), e9 = text.find("doom.e9m1"), e10 = text.find("DOOM.E10M1");
	// Only e10 needs this check. A missing e1 or e9 would be npos and fail the comparisons below,
	// but a missing e10 would let the last one pass.
	ASSERT_NE(e10, std::string::npos) << text;
	EXPECT_LT(e1, e9);
	EXPECT_LT(e9, e10);
}

TEST_F(StatisticsTest, RunsWithoutAPrintableInfoAreSkippedButKeepTheirNumbers)
{
	StatsEpisode &episode = StatisticsEpisodes[StatisticsEpisodes.Reserve(1)];
	episode.section = "S";
	episode.header = "H";
	// The second info is a UTF-8 word that starts and ends with a non-ASCII letter, the third is
	// empty. Both runs must be left out, while the fourth is still numbered 4, not 2.
	for (const char *info : {"first", "\xC3\xA9t\xC3\xA9", "", "fourth"})
	{
		StatsRun &run = episode.runs[episode.runs.Reserve(1)];
		snprintf(run.run.info, sizeof(run.run.info), "%s", info);
		snprintf(run.run.name, sizeof(run.run.name), "01.01.2000");
	}
	ASSERT_TRUE(SaveStatisticsFile(File.c_str()));
	const std::string text = Written();
	EXPECT_NE(text.find("\t 1. 01.01.2000 \"first"), std::string::npos) << text;
	EXPECT_NE(text.find("\t 4. 01.01.2000 \"fourth"), std::string::npos) << text;
	EXPECT_EQ(text.find(" 2. "), std::string::npos) << text;
	EXPECT_EQ(text.find(" 3. "), std::string::npos) << text;
}

TEST_F(StatisticsTest, MalformedFilesKeepWhatWasReadBeforeTheFault)
{
	static const struct
	{
		const char *Text;
		unsigned Episodes;
		unsigned RunsOfLast;
	} cases[] = {
	    // The last episode lacks its closing brace.
	    {"A \"a\"\n{\n 1. 01.01.2020 \"x\" 00:00:10 2\n}\nB \"b\"\n{\n 1. 02.01.2020 \"y\" 00:00:01 1\n", 2,
	     1},
	    {"A \"a\"\n{\n 1. 01.01.2020 \"x\" 00:00:10 notanumber\n}\n", 1, 0},
	    {"A \"a\" no brace\n", 0, 0},
	    {"", 0, 0},
	};
	// Nothing is cleared between the cases, so the falling counts also show that a parse replaces
	// the earlier history instead of adding to it.
	for (const auto &c : cases)
	{
		WriteFile(c.Text);
		ParseStatisticsFile(File.c_str());
		ASSERT_EQ(StatisticsEpisodes.Size(), c.Episodes) << c.Text;
		// Last() needs at least one element, so the run count is checked only when an episode is
		// expected.
		if (c.Episodes > 0)
		{
			EXPECT_EQ(StatisticsEpisodes.Last().runs.Size(), c.RunsOfLast) << c.Text;
		}
	}
	// No file at all: an empty history.
	std::remove(File.c_str());
	ParseStatisticsFile(File.c_str());
	EXPECT_EQ(StatisticsEpisodes.Size(), 0u);
	// Neither the malformed files nor the missing one print a message.
	EXPECT_EQ(Printed, "");
}

TEST_F(StatisticsTest, FieldsAndFiguresFromTheFileAreBounded)
{
	const std::string longtext(300, 'x');
	// One run and one level with oversized fields. 99999999 hours are about 1.26e13 tics, far
	// beyond 32 bits, so the times must stop at the limits of int32_t instead of wrapping. The
	// level's negative hours test the lower limit.
	WriteFile("A \"a\"\n{\n 1. " + longtext + " \"" + longtext + "\" 99999999:99:99 2\n{\n " + longtext +
	          " \"" + longtext + "\" -99999999:0:0\n}\n}\n");
	ParseStatisticsFile(File.c_str());
	ASSERT_EQ(StatisticsEpisodes.Size(), 1u);
	ASSERT_EQ(StatisticsEpisodes[0].runs.Size(), 1u);
	const StatsRun &run = StatisticsEpisodes[0].runs[0];
	// Of the 300 characters 23 are kept for a name and 59 for an info text. The cut must not
	// disturb the fields that follow on the line.
	EXPECT_EQ(strlen(run.run.name), 23u);
	EXPECT_EQ(strlen(run.run.info), 59u);
	EXPECT_EQ(run.run.timeneeded, INT32_MAX);
	ASSERT_EQ(run.levels.Size(), 1u);
	EXPECT_EQ(strlen(run.levels[0].name), 23u);
	EXPECT_EQ(run.levels[0].timeneeded, INT32_MIN);
}

TEST_F(StatisticsTest, AFileThatCannotBeWrittenIsReported)
{
	// The directories in this path do not exist, so the file cannot be created.
	const std::string missing = File + ".d/nested/stats.txt";
	EXPECT_FALSE(SaveStatisticsFile(missing.c_str()));
	EXPECT_EQ(Printed, "Unable to save statistics to " + missing + "\n");
}

TEST_F(StatisticsTest, TheTextShowsMinutesAndSecondsOfEachLevel)
{
	GameLevelStats.Push(Level("MAP01", 9, 10, 3, 5, 1, 2, 4000));
	// 2100 tics are one minute, so this is 61 minutes and 5 seconds. The text has no hours, and
	// seconds are padded to two digits: 61:05.
	GameLevelStats.Push(Level("MAP02", 0, 0, 0, 0, 0, 0, 2100 * 61 + 35 * 5));
	EXPECT_EQ(LevelStatisticsText(), "Level MAP01 - Kills: 9/10 - Items: 3/5 - Secrets: 1/2 - Time: 1:54\n"
	                                 "Level MAP02 - Kills: 0/0 - Items: 0/0 - Secrets: 0/0 - Time: 61:05\n");
}

TEST_F(StatisticsTest, ANewGameRemembersTheEpisodeItStartsIn)
{
	EpisodeInfo episode;
	episode.Name = "Knee-Deep";
	episode.MapName = "E1M1";
	EpisodeInfos.Push(episode);
	GameLevelStats.Push(Level("E1M1", 1, 1, 1, 1, 1, 1, 1));
	// The map name matches the episode's E1M1 without regard to case. Starting a game also empties
	// the level records.
	StartStatisticsForNewGame("e1m1");
	EXPECT_EQ(GameLevelStats.Size(), 0u);
	EXPECT_EQ(StatisticsEpisodeName(), "Knee-Deep");
	// No episode starts on E1M2, so the earlier name must not linger.
	StartStatisticsForNewGame("E1M2");
	EXPECT_EQ(StatisticsEpisodeName(), "");
}

TEST_F(StatisticsTest, TheSavegameObjectRestoresLevelsAndEpisode)
{
	EpisodeInfo episode;
	episode.Name = "Second";
	episode.MapName = "MAP12";
	EpisodeInfos.Push(episode);
	StartStatisticsForNewGame("MAP12");
	GameLevelStats.Push(Level("MAP12", 9, 10, 3, 5, 1, 2, 4000));
	// The second record has a different number in each field, so two fields swapped while saving
	// or loading would be noticed.
	GameLevelStats.Push(Level("MAP13", 1, 2, 3, 4, 5, 6, 7));

	FSerializer writer;
	ASSERT_TRUE(writer.OpenWriter(false));
	SerializeStatistics(writer);
	unsigned length = 0;
	const std::string saved = writer.GetOutput(&length);

	// Clears the records and the episode name, so whatever is found after the read must have come
	// from the saved text.
	StartStatisticsForNewGame("nowhere");
	FSerializer reader;
	ASSERT_TRUE(reader.OpenReader(saved.data(), saved.size()));
	// The same function saves and loads; the mode in which the serializer was opened decides the
	// direction.
	SerializeStatistics(reader);
	EXPECT_EQ(StatisticsEpisodeName(), "Second");
	ASSERT_EQ(GameLevelStats.Size(), 2u);
	EXPECT_EQ(GameLevelStats[0].levelname, "MAP12");
	EXPECT_EQ(GameLevelStats[0].leveltime, 4000);
	EXPECT_EQ(GameLevelStats[1].totalsecrets, 6);
	EXPECT_EQ(GameLevelStats[1].killcount, 1);

	// A save without levels writes no array, and reading it empties the records.
	GameLevelStats.Clear();
	FSerializer empty;
	ASSERT_TRUE(empty.OpenWriter(false));
	SerializeStatistics(empty);
	const std::string nolevels = empty.GetOutput(&length);
	EXPECT_EQ(nolevels.find("levels"), std::string::npos) << nolevels;
	// A leftover record, so that the final size of 0 proves that the read emptied the array.
	GameLevelStats.Push(Level("X", 0, 0, 0, 0, 0, 0, 0));
	FSerializer again;
	ASSERT_TRUE(again.OpenReader(nolevels.data(), nolevels.size()));
	SerializeStatistics(again);
	EXPECT_EQ(GameLevelStats.Size(), 0u);
}
