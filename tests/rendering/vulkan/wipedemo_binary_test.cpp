// Screen wipes on a window of the built tarvex (a private X server from run-with-display.sh and
// lavapipe) leave the simulation alone: a KDEM demo of Freedoom 2's MAP01, recorded without a
// display, plays back as a timed demo to the same digest lines with no wipe, the melt, the burn
// and the fizzle fade between the start-up and the level. The melt from the title page shows the
// two pictures and nothing else. Without that server they are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "testfiles.h"
#include "testhome.h"
#include "privateserver.h"

namespace
{
	// The run's "digest MAP MAPTIME ACTORS HASH" lines.
	std::string DigestLines(const std::string &output)
	{
		std::istringstream in(output);
		std::string line, lines;
		while (std::getline(in, line))
			if (line.rfind("digest ", 0) == 0) lines += line + "\n";
		return lines;
	}
} // namespace

TEST(VulkanDeviceBinary, WipeTypesReplayOneDemoToTheSameDigestLines)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_wipedemo_");
	// Two seconds of play: the wipe runs before the first tic is drawn.
	std::ofstream(home / "run.cfg") << "wait 20; +forward; +right\nwait 70; quit\n";
	// The run in the test's home; `env` empties the environment's display for a headless one.
	auto program = [&](const std::string &env)
	{
		return testsupport::FProgramRun("-iwad freedoom2.wad -file '" TARVEX_SOURCE_DIR
		                                "/tests/game/digest_fixture' -nosound ")
		    .TimeLimit(120)
		    .Home(home)
		    .KeepDisplay()
		    .Environment(env)
		    .ErrorsApart()
		    .Command();
	};
	// A fixed seed and a clock far ahead of the game, as the digest runs have them.
	const testsupport::FCommandResult recorded = testsupport::RunCommand(
	    program("env -u DISPLAY") +
	    "-rngseed 1 +map MAP01 +i_timescale 100000 -record wipedemo -exec run.cfg 2>&1");
	ASSERT_EQ(recorded.Status, 0) << recorded.Output;
	const std::string want = DigestLines(recorded.Output);
	ASSERT_NE(want.find("digest MAP01 35 "), std::string::npos) << recorded.Output;
	for (int type : {0, 1, 2, 4})
	{
		const testsupport::FCommandResult played = testsupport::RunCommand(
		    program("env") + "+wipetype " + std::to_string(type) + " -timedemo wipedemo.lmp 2>&1");
		ASSERT_EQ(played.Status, 0) << played.Output;
		EXPECT_EQ(DigestLines(played.Output), want) << "wipetype " << type << "\n" << played.Output;
	}
	std::filesystem::remove_all(home);
}

namespace
{
	// Whether column x of a melt frame is the new picture down to some row and the old one, slid
	// down by as much, below it, over the rows [0, rows) of pictures w pixels wide (RGB rows); a
	// few pixels may differ (a light that flickers in the view).
	// The new view's part may also be the melt's own picture of it, which the last melting frame
	// shows: the level's animated walls and lights go on changing the view once the melt is over,
	// when its picture is taken.
	bool MeltColumn(const std::vector<uint8_t> &frame, const std::vector<uint8_t> &oldPage,
	                const std::vector<uint8_t> &newView, const std::vector<uint8_t> &lastMelt, int w,
	                int rows, int x)
	{
		auto at = [w, x](const std::vector<uint8_t> &p, int y) { return &p[size_t((y * w + x) * 3)]; };
		auto isNew = [&](int y) {
			return memcmp(at(frame, y), at(newView, y), 3) == 0 ||
			       memcmp(at(frame, y), at(lastMelt, y), 3) == 0;
		};
		const int slack = rows / 50;
		int front = 0, missed = 0;
		for (int y = 0; y < rows; y++)
		{
			if (isNew(y))
				front = y + 1;
			else if (++missed > slack)
				break;
		}
		// The old page's top rows may match the new view's at the front: the best of a few fronts.
		for (int k = std::max(0, front - 8 - slack); k <= front; k++)
		{
			int wrongNew = 0, wrongOld = 0;
			for (int y = 0; y < k; y++)
				wrongNew += !isNew(y);
			for (int y = k; y < rows; y++)
				wrongOld += memcmp(at(frame, y), at(oldPage, y - k), 3) != 0;
			if (wrongNew <= slack && wrongOld <= slack) return true;
		}
		return false;
	}
} // namespace

namespace
{
	// The melt into a level, read back from the window while it runs: every frame is the page
	// before (the title, or the last level's view) sliding down over the new level's view (the
	// picture the window shows once the melt is over), column by column, and nothing else: not a
	// black screen under the 2D layer, nor the new level seen from another place.
	struct FMeltCase
	{
		const char *Name;
		const char *Start;  // what the command line starts
		const char *Change; // the console command that loads the next level
		int RenderMode;
		// Commands that hold the page still before it is read (a level's lights and animated
		// walls change it between the read and the wipe's own picture of it).
		const char *Settle = "";
	};

	void CheckMelt(const FMeltCase &c)
	{
		SCOPED_TRACE(c.Name);
		const std::filesystem::path home = testsupport::MakeHome("tarvex_melt_");
		std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
		    << "[GlobalSettings]\nwin_w=640\nwin_h=400\nvid_fullscreen=false\n";
		// The melt holds the game's clock, so the line a few tics after the level's load comes once
		// it is over, however long a loaded machine takes over it.
		std::ofstream(home / "m.cfg")
		    << "wait 70; " << c.Settle << "echo melt-now; " << c.Change << "; wait 5; echo melt-done\n";
		std::ofstream(home / "run.sh")
		    << "'" TARVEX_BINARY "' -iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' -nosound -nomonsters "
		    << c.Start << " +vid_rendermode " << c.RenderMode
		    << " +wipetype 1 +con_notifylines 0 -exec m.cfg > out.txt 2>&1 &\n"
		       "pid=$!\n"
		       "for i in $(seq 1 600); do grep -q melt-now out.txt && break; sleep 0.05; done\n"
		       "win=$(xdotool search --class tarvex 2>/dev/null | head -1)\n"
		       "import -window \"$win\" -depth 8 rgb:old.rgb\n"
		       // The load holds the old page for a second or two; then the melt's frames.
		       "for i in $(seq 1 300); do import -window \"$win\" -depth 8 rgb:f10.rgb; cmp -s f10.rgb "
		       "old.rgb "
		       "|| break; done\n"
		       "for i in $(seq 11 69); do import -window \"$win\" -depth 8 rgb:f$i.rgb; done\n"
		       "for i in $(seq 1 1200); do grep -q melt-done out.txt && break; sleep 0.05; done\n"
		       "import -window \"$win\" -depth 8 rgb:new.rgb\n"
		       "kill $pid; wait $pid\n";
		const testsupport::FCommandResult r =
		    testsupport::RunCommand("cd '" + home.string() + "' && HOME='" + home.string() +
		                            "' timeout 120 bash run.sh 2>&1; cat out.txt");
		const int w = 640, h = 400;
		const size_t size = size_t(w * h * 3);
		const std::vector<uint8_t> oldPage = testsupport::ReadBytes((home / "old.rgb").string());
		const std::vector<uint8_t> newView = testsupport::ReadBytes((home / "new.rgb").string());
		ASSERT_EQ(oldPage.size(), size) << r.Output;
		ASSERT_EQ(newView.size(), size) << r.Output;
		// Above the status bar, whose face looks about after the melt, and beside the middle, where
		// the weapon comes up once the game runs on.
		const int rows = h - 64;
		auto checked = [](int x) { return x < 192 || x >= 448; };
		auto same = [&](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
		{
			for (int y = 0; y < rows; y++)
				for (int x = 0; x < w; x++)
					if (checked(x) &&
					    memcmp(&a[size_t((y * w + x) * 3)], &b[size_t((y * w + x) * 3)], 3) != 0)
						return false;
			return true;
		};
		ASSERT_FALSE(same(oldPage, newView)) << r.Output;
		std::vector<std::vector<uint8_t>> frames;
		for (int i = 10; i < 70; i++)
		{
			frames.push_back(testsupport::ReadBytes((home / ("f" + std::to_string(i) + ".rgb")).string()));
			ASSERT_EQ(frames.back().size(), size) << "frame " << i;
		}
		std::vector<uint8_t> lastMelt = newView;
		for (const std::vector<uint8_t> &frame : frames)
			if (!same(frame, oldPage) && !same(frame, newView)) lastMelt = frame;
		// The melt's own picture of the new view is that view but for what animates: a level seen
		// from another place would differ almost everywhere.
		size_t alike = 0, seen = 0;
		for (int y = 0; y < rows; y++)
			for (int x = 0; x < w; x++)
				if (checked(x))
				{
					seen++;
					alike +=
					    memcmp(&lastMelt[size_t((y * w + x) * 3)], &newView[size_t((y * w + x) * 3)], 3) == 0;
				}
		EXPECT_GE(alike * 2, seen) << "the last melting frame is not the new view";
		int melting = 0;
		for (size_t i = 0; i < frames.size(); i++)
		{
			const std::vector<uint8_t> &frame = frames[i];
			if (same(frame, oldPage) || same(frame, newView)) continue;
			melting++;
			int wrong = 0;
			for (int x = 0; x < w; x++)
				wrong += checked(x) && !MeltColumn(frame, oldPage, newView, lastMelt, w, rows, x);
			EXPECT_LE(wrong, w / 100) << "frame " << i + 10 << ": " << wrong << " columns neither page";
		}
		// The melt was caught on its way.
		EXPECT_GT(melting, 0) << r.Output;
		if (!testing::Test::HasFailure()) std::filesystem::remove_all(home);
	}
} // namespace

TEST(VulkanDeviceBinary, TheMeltIntoALevelUncoversTheLevelsView)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	CheckMelt({"from the title, hardware", "", "map MAP01", 4});
}

// A level loaded from inside a level melts from the old level's view, in both renderers.
TEST(VulkanDeviceBinary, ALevelLoadedFromALevelMeltsFromTheOldView)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	for (const FMeltCase &c :
	     {FMeltCase{"from MAP01, hardware", "+map MAP01", "map MAP02", 4, "freeze; wait 3; "},
	      FMeltCase{"from MAP01, software", "+map MAP01", "map MAP02", 1, "freeze; wait 3; "}})
		CheckMelt(c);
}
