// Screen wipes on a window of the built tarvex (a private X server from run-with-display.sh and
// lavapipe) leave the simulation alone: a KDEM demo of Freedoom 2's MAP01, recorded without a
// display, plays back as a timed demo to the same digest lines with no wipe, the melt, the burn
// and the fizzle fade between the start-up and the level, and with the melt but no frame shown.
// The melt from the title page shows the two pictures and nothing else. Without that server they
// are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commandrun.h"
#include "testfiles.h"
#include "testhome.h"
#include "privateserver.h"
#include "windowpixels.h"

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
	// The last plays every frame, the melt's too, without showing one ("-noblit").
	for (const char *options :
	     {"+wipetype 0", "+wipetype 1", "+wipetype 2", "+wipetype 4", "+wipetype 1 -noblit"})
	{
		const testsupport::FCommandResult played =
		    testsupport::RunCommand(program("env") + options + " -timedemo wipedemo.lmp 2>&1");
		ASSERT_EQ(played.Status, 0) << played.Output;
		EXPECT_EQ(DigestLines(played.Output), want) << options << "\n" << played.Output;
	}
	std::filesystem::remove_all(home);
}

namespace
{
	// Whether column x of a melt frame is the new picture down to some row and the old one, slid
	// down by as much, below it, over the rows [0, rows) of pictures w pixels wide (RGB rows); a
	// few pixels may differ (a light that flickers in the view).
	bool MeltColumn(const std::vector<uint8_t> &frame, const std::vector<uint8_t> &oldPage,
	                const std::vector<uint8_t> &newView, int w, int rows, int x)
	{
		auto at = [w, x](const std::vector<uint8_t> &p, int y) { return &p[size_t((y * w + x) * 3)]; };
		int front = 0;
		while (front < rows && memcmp(at(frame, front), at(newView, front), 3) == 0)
			front++;
		// The old page's top rows may match the new view's at the front: the best of a few fronts.
		for (int k = std::max(0, front - 8); k <= front; k++)
		{
			int wrong = 0;
			for (int y = k; y < rows; y++)
				wrong += memcmp(at(frame, y), at(oldPage, y - k), 3) != 0;
			if (wrong <= rows / 50) return true;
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
		// Commands that hold the page still before it is read (a level's lights change it
		// between the read and the wipe's own picture of it).
		const char *Settle = "";
		// Columns of a frame that may be neither page: a level's animated walls go on changing
		// both views, by the clock, between the pictures the test takes and the wipe's own; a view
		// from another place differs in most columns.
		int StrayColumns = 6;
		// The console's line of the level entered: the load is over, and the melt's frames come.
		const char *Entered = "MAP01 - ";
		// The change waits for a key the script presses once the old page is taken and the frames
		// are being read, so that a loaded machine cannot melt before either. Not at the title,
		// whose pages go on by the clock while it waits.
		bool OnKey = false;
	};

	// One run of the case: the number of melting frames read (every one checked) in `melting`.
	void MeltFramesOfOneRun(const FMeltCase &c, std::string &output, int &melting)
	{
		melting = 0;
		SCOPED_TRACE(c.Name);
		const std::filesystem::path home = testsupport::MakeHome("tarvex_melt_");
		std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
		    << "[GlobalSettings]\nwin_w=640\nwin_h=400\nvid_fullscreen=false\n";
		// The melt holds the game's clock, so the line a few tics after the level's load comes once
		// it is over, however long a loaded machine takes over it.
		// With vsync the swap chain shows every frame: without it, a loaded machine's presents may
		// replace one another before the server shows them, and the melt is seen only at its end.
		// The clock slowed to a fifth makes each of the melt's steps last an eighth of a second, so
		// that even a reader the machine starves reads several; the steps and their pictures are
		// the same at any speed.
		const std::string change = "i_timescale 0.2; " + std::string(c.Change) + "; wait 5; echo melt-done";
		if (c.OnKey)
			std::ofstream(home / "m.cfg")
			    << "wait 70; " << c.Settle << "bind F12 \"" << change << "\"; echo melt-now\n";
		else
			std::ofstream(home / "m.cfg") << "wait 70; " << c.Settle << "echo melt-now; " << change << "\n";
		std::ofstream(home / "run.sh")
		    << "'" TARVEX_BINARY "' -iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' -nosound -nomonsters "
		    << c.Start << " +vid_rendermode " << c.RenderMode
		    << " +wipetype 1 +vid_vsync 1 +con_notifylines 0 -exec m.cfg > out.txt 2>&1 &\n"
		       "pid=$!\n"
		       "for i in $(seq 1 600); do grep -q melt-now out.txt && break; sleep 0.05; done\n"
		       "win=$(xdotool search --class tarvex 2>/dev/null | head -1)\n"
		       "import -window \"$win\" -depth 8 rgb:old.rgb\n"
		    // The test reads the melt's frames from the window (GrabChangedFrames) once it has the id.
		    << "echo \"$win\" > win.tmp && mv win.tmp win.txt\n"
		       "for i in $(seq 1 1200); do [ -e grabbing ] && break; sleep 0.05; done\n"
		    << (c.OnKey ? "xdotool key F12\n" : "")
		    << "for i in $(seq 1 2400); do grep -q melt-done out.txt && break; sleep 0.05; done\n"
		       "touch melt-done\n"
		       "import -window \"$win\" -depth 8 rgb:new.rgb\n"
		       "kill $pid; wait $pid\n";
		const int w = 640, h = 400;
		const size_t size = size_t(w * h * 3);
		// Above the status bar, whose face looks about after the melt, and beside the middle, where
		// the weapon comes up once the game runs on.
		const int rows = h - 64;
		auto checked = [](int x) { return x < 192 || x >= 448; };
		auto same = [&](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
		{
			if (a.size() != size || b.size() != size) return false;
			for (int y = 0; y < rows; y++)
				for (int x = 0; x < w; x++)
					if (checked(x) &&
					    memcmp(&a[size_t((y * w + x) * 3)], &b[size_t((y * w + x) * 3)], 3) != 0)
						return false;
			return true;
		};
		// The script takes the old page and the new view; this thread reads the frames between.
		std::atomic<bool> scriptDone{false};
		testsupport::FCommandResult r;
		std::thread script(
		    [&]
		    {
			    r = testsupport::RunCommand("cd '" + home.string() + "' && HOME='" + home.string() +
			                                "' timeout 180 bash run.sh 2>&1; cat out.txt");
			    scriptDone = true;
		    });
		while (!scriptDone && !std::filesystem::exists(home / "win.txt"))
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		std::vector<std::vector<uint8_t>> frames;
		unsigned long window = 0;
		if (std::ifstream(home / "win.txt") >> window; window != 0)
		{
			std::atomic<bool> stop{false};
			std::thread watch(
			    [&]
			    {
				    while (!scriptDone && !std::filesystem::exists(home / "melt-done"))
					    std::this_thread::sleep_for(std::chrono::milliseconds(20));
				    stop = true;
			    });
			std::ofstream(home / "grabbing").flush();
			// Frames that still show the old page where the test looks are not kept: while a
			// loaded machine loads the level, the face and the weapon may change many times.
			const std::vector<uint8_t> before = testsupport::ReadBytes((home / "old.rgb").string());
			frames = GrabChangedFrames(
			    window, w, h, [&](const std::vector<uint8_t> &frame) { return !same(frame, before); }, 60,
			    stop);
			stop = true;
			watch.join();
		}
		script.join();
		const std::vector<uint8_t> oldPage = testsupport::ReadBytes((home / "old.rgb").string());
		const std::vector<uint8_t> newView = testsupport::ReadBytes((home / "new.rgb").string());
		ASSERT_EQ(oldPage.size(), size) << r.Output;
		ASSERT_EQ(newView.size(), size) << r.Output;
		ASSERT_FALSE(same(oldPage, newView)) << r.Output;
		ASSERT_FALSE(frames.empty()) << r.Output;
		for (size_t i = 0; i < frames.size(); i++)
		{
			const std::vector<uint8_t> &frame = frames[i];
			if (same(frame, oldPage) || same(frame, newView)) continue;
			// The new view with its animated walls gone on is not a step of the melt: a run whose
			// change did not melt showed such a frame and nothing else.
			int fromNew = 0;
			for (int x = 0; x < w; x++)
			{
				bool differs = false;
				for (int y = 0; y < rows && !differs && checked(x); y++)
					differs =
					    memcmp(&frame[size_t((y * w + x) * 3)], &newView[size_t((y * w + x) * 3)], 3) != 0;
				fromNew += differs;
			}
			if (fromNew <= c.StrayColumns) continue;
			melting++;
			int wrong = 0;
			for (int x = 0; x < w; x++)
				wrong += checked(x) && !MeltColumn(frame, oldPage, newView, w, rows, x);
			EXPECT_LE(wrong, c.StrayColumns) << "frame " << i << ": " << wrong << " columns neither page";
		}
		output = r.Output;
		if (!testing::Test::HasFailure()) std::filesystem::remove_all(home);
	}

	// The melt is caught on its way. A reader on a loaded machine may see no frame of it at all
	// (then nothing is wrong, only unseen): the case runs again, up to three times.
	void CheckMelt(const FMeltCase &c)
	{
		std::string output;
		int melting = 0;
		for (int attempt = 0; attempt < 3 && melting == 0 && !testing::Test::HasFatalFailure(); attempt++)
			MeltFramesOfOneRun(c, output, melting);
		EXPECT_GT(melting, 0) << output;
	}
} // namespace

TEST(VulkanDeviceBinary, TheMeltIntoALevelUncoversTheLevelsView)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	CheckMelt({"from the title, hardware", "", "map MAP01", 4});
}

// A level loaded from inside a level melts from the old level's view, in both renderers. Read
// frame by frame, the software renderer's late frames show MAP02's animated wall (25 columns) in
// another step than the view taken after the melt.
TEST(VulkanDeviceBinary, ALevelLoadedFromALevelMeltsFromTheOldView)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
#if defined(__SANITIZE_ADDRESS__)
	// Left to the Release and Debug trees: read from a sanitizer build, the two pages were never
	// checked to stay still long enough for the comparison.
	GTEST_SKIP() << "the sanitizer build melts before the old page can be taken";
#endif
	// A level named on the command line holds off wipes for its first 35 frames, which a loaded
	// machine may not have drawn by the change (at 16 frames a second it had drawn 32): the start
	// wipes in instead (-warpwipe), so that no frame count decides whether the change melts.
	// Both renderers allow the same stray columns: on a loaded machine more of the clock passes
	// between the test's pictures and the wipe's, and the level's animated walls move on in a few
	// more columns (26 of the hardware view's were seen); a view from another place differs in
	// hundreds.
	for (const FMeltCase &c : {FMeltCase{"from MAP01, hardware", "+map MAP01 -warpwipe", "map MAP02", 4,
	                                     "freeze; wait 3; ", 32, "MAP02 - ", true},
	                           FMeltCase{"from MAP01, software", "+map MAP01 -warpwipe", "map MAP02", 1,
	                                     "freeze; wait 3; ", 32, "MAP02 - ", true}})
		CheckMelt(c);
}
