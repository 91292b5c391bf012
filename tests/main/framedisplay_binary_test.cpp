// The tarvex program's frames, read back from its screenshots: the camera's field of view in the
// view (headless, where the software renderer's canvas is the shot), and on a window of the
// private X server the 2D layers over it: the pause sign and the palette grid; and the tic
// fraction the frames of a paused world are drawn at, and how many of them there are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "pngread.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	struct FShot
	{
		int W = 0, H = 0;
		std::vector<uint8_t> Rgb;
		const uint8_t *At(int x, int y) const { return &Rgb[(size_t(y) * size_t(W) + size_t(x)) * 3]; }
		bool Same(const FShot &o, int x, int y) const
		{
			const uint8_t *a = At(x, y), *b = o.At(x, y);
			return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
		}
		// The share of the pixels of the rectangle that differ from `o`'s.
		double Differing(const FShot &o, int x0, int y0, int x1, int y1) const
		{
			int differ = 0, total = 0;
			for (int y = y0; y < y1; y++)
				for (int x = x0; x < x1; x++, total++)
					differ += !Same(o, x, y);
			return total > 0 ? double(differ) / total : 0;
		}
	};

	FShot ReadShot(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)),
		                               std::istreambuf_iterator<char>());
		FShot shot;
		if (!png.empty()) shot.Rgb = testsupport::DecodeRgbPng(png, shot.W, shot.H);
		return shot;
	}

	// The shot NAME.png a run wrote anywhere below `home`.
	FShot FindShot(const std::filesystem::path &home, const std::string &name)
	{
		for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
			if (entry.path().filename() == name + ".png") return ReadShot(entry.path());
		return {};
	}

	class FrameDisplayRun : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;

		void SetUp() override
		{
			const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
			Home = testsupport::MakeHome("tarvex_frames_");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		// MAP01 without monsters or wipes, standing still, with `args` and the console lines of
		// `script`; on the test's display when `window`, in a 640 x 400 window.
		testsupport::FCommandResult Run(const std::string &args, const std::string &script, bool window)
		{
			std::ofstream(Home / "run.cfg") << "con_notifylines 0; crosshair 0; " << script << "\n";
			testsupport::FProgramRun run("-nosound -nomonsters -iwad freedoom2.wad +wipetype 0 " + args +
			                             " +map MAP01 -exec run.cfg");
			run.Home(Home).TimeLimit(120);
			if (window)
			{
				std::ofstream(Home / ".config/tarvex/tarvex.ini", std::ios::app)
				    << "[GlobalSettings]\nvid_fullscreen=false\nwin_w=640\nwin_h=400\n";
				run.KeepDisplay();
			}
			return run.Run();
		}
	};
} // namespace

// The view is drawn with the console player's field of view: at 45 degrees the same place fills
// the screen with a quarter of what 90 shows.
TEST_F(FrameDisplayRun, TheViewTakesTheCamerasFieldOfView)
{
	FShot shots[2];
	const char *fovs[] = {"90", "45"};
	for (int i = 0; i < 2; i++)
	{
		const testsupport::FCommandResult r = Run("+vid_rendermode 0 +fov " + std::string(fovs[i]),
		                                          "wait 5; screenshot view; wait 2; quit", false);
		ASSERT_EQ(r.Status, 0) << r.Output;
		shots[i] = FindShot(Home, "view");
		ASSERT_GT(shots[i].W, 0) << r.Output;
		// The next run's shot is then the only one.
		for (const auto &entry : std::filesystem::recursive_directory_iterator(Home))
			if (entry.path().filename() == "view.png") std::filesystem::remove(entry.path());
	}
	ASSERT_EQ(shots[0].W, shots[1].W);
	ASSERT_EQ(shots[0].H, shots[1].H);
	EXPECT_GT(shots[0].Differing(shots[1], 0, 0, shots[0].W, shots[0].H * 2 / 3), 0.5);
}

// A paused game shows the game's pause sign (Freedoom's M_PAUSE) centred at the top, over a
// world that holds still.
TEST_F(FrameDisplayRun, APausedGameShowsThePauseSignAtTheTop)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const testsupport::FCommandResult r =
	    Run("", "wait 35; screenshot running; wait 2; pause; wait 35; screenshot paused; wait 2; quit", true);
	ASSERT_EQ(r.Status, 0) << r.Output;
	const FShot running = FindShot(Home, "running"), paused = FindShot(Home, "paused");
	ASSERT_EQ(running.W, 640) << r.Output;
	ASSERT_EQ(paused.W, 640) << r.Output;
	ASSERT_EQ(paused.H, running.H);
	// The sign's rows around the middle; beside them the view is as it was.
	EXPECT_GT(paused.Differing(running, 300, 6, 340, 18), 0.25);
	EXPECT_LT(paused.Differing(running, 0, 6, 200, 18), 0.05);
	EXPECT_LT(paused.Differing(running, 0, 100, 640, 300), 0.05);
}

// A world that holds under no menu draws one frame a tic: the loop waits for the clock instead
// of drawing the same picture again and again. A mod's overlay counts the frames drawn over the
// first 70 tics of the pause.
TEST_F(FrameDisplayRun, APausedWorldIsDrawnOnceATic)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	std::filesystem::create_directories(Home / "probe");
	std::ofstream(Home / "probe" / "CVARINFO") << "user int probe_on = 0;\n";
	std::ofstream(Home / "probe" / "MAPINFO") << "gameinfo { AddEventHandlers = \"FrameProbe\" }\n";
	std::ofstream(Home / "probe" / "KSCRIPT") << R"(version "4.13"
class FrameProbe : EventHandler
{
	ui int Frames, Tics;
	override void RenderOverlay(RenderEvent e)
	{
		if (CVar.FindCVar("probe_on").GetInt() != 0) Frames++;
	}
	override void UiTick()
	{
		if (CVar.FindCVar("probe_on").GetInt() == 0 || ++Tics != 70) return;
		Console.Printf("frames %d in 70 tics", Frames);
	}
}
)";
	const testsupport::FCommandResult r = Run("-file probe +vid_rendermode 0 +cl_capfps 0",
	                                          "wait 35; pause; wait 5; probe_on 1; wait 80; quit", true);
	ASSERT_EQ(r.Status, 0) << r.Output;
	const size_t at = r.Output.find("frames ");
	ASSERT_NE(at, std::string::npos) << r.Output;
	const int frames = std::atoi(r.Output.c_str() + at + 7);
	EXPECT_GT(frames, 0) << r.Output;
	EXPECT_LE(frames, 75) << r.Output;
}

// vid_showpalette 1 lays the 256 colours of the palette out as a 16 x 16 grid of squares a
// fiftieth of the screen's height at the top left, row by row.
TEST_F(FrameDisplayRun, ThePaletteGridShowsEachColourInItsSquare)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	// A palette of the mod's own, every colour told apart by its index.
	std::filesystem::create_directories(Home / "mod");
	std::vector<uint8_t> playpal;
	for (int i = 0; i < 256; i++)
		playpal.insert(playpal.end(), {uint8_t(i), uint8_t(255 - i), uint8_t((i * 37) & 255)});
	std::ofstream(Home / "mod" / "PLAYPAL", std::ios::binary)
	    .write(reinterpret_cast<const char *>(playpal.data()), std::streamsize(playpal.size()));
	const testsupport::FCommandResult r =
	    Run("-file mod", "wait 35; vid_showpalette 1; wait 5; screenshot grid; wait 2; quit", true);
	ASSERT_EQ(r.Status, 0) << r.Output;
	const FShot grid = FindShot(Home, "grid");
	ASSERT_EQ(grid.W, 640) << r.Output;
	const int size = grid.H / 50;
	int wrong = 0;
	// Colour 0 is the transparent one, drawn as black.
	for (int i = 1; i < 256; i++)
	{
		const uint8_t *at = grid.At((i % 16) * size + size / 2, (i / 16) * size + size / 2);
		for (int c = 0; c < 3; c++)
			if (std::abs(int(at[c]) - int(playpal[size_t(i) * 3 + size_t(c)])) > 8) wrong++;
	}
	EXPECT_EQ(wrong, 0);
}

// A paused world is drawn as the last tic left it: every frame while it holds has the tic
// fraction 1, never a blend from where things were a tic before. A mod's overlay reports the
// fraction each frame is drawn at once its CVar is on.
TEST_F(FrameDisplayRun, APausedWorldIsDrawnWithoutBlendingBetweenTics)
{
	std::filesystem::create_directories(Home / "probe");
	std::ofstream(Home / "probe" / "CVARINFO") << "user int probe_on = 0;\n";
	std::ofstream(Home / "probe" / "MAPINFO") << "gameinfo { AddEventHandlers = \"FracProbe\" }\n";
	std::ofstream(Home / "probe" / "KSCRIPT") << R"(version "4.13"
class FracProbe : EventHandler
{
	ui int Frames;
	override void RenderOverlay(RenderEvent e)
	{
		if (CVar.FindCVar("probe_on").GetInt() == 0 || Frames >= 40) return;
		Frames++;
		Console.Printf("fraction %.3f", e.FracTic);
	}
}
)";
	const testsupport::FCommandResult r =
	    Run("-file probe +vid_rendermode 0", "wait 35; pause; wait 5; probe_on 1; wait 70; quit", false);
	ASSERT_EQ(r.Status, 0) << r.Output;
	int frames = 0, blended = 0;
	std::istringstream lines(r.Output);
	for (std::string line; std::getline(lines, line);)
	{
		if (line.rfind("fraction ", 0) != 0) continue;
		frames++;
		if (line != "fraction 1.000") blended++;
	}
	EXPECT_GT(frames, 0) << r.Output;
	EXPECT_EQ(blended, 0) << r.Output;
}
