// Freedoom 2 played as a person plays it, on a private X server (run-with-display.sh) with
// lavapipe, OpenAL Soft's wave writer for the mix and xdotool for the keyboard: the title page,
// the menus into a new game, walking, a shot heard in the mix, the automap, a save and a load
// through the menus, a level's end through the statistics screen into the next, and the quit
// prompt. Where a player would look at the screen the test takes a screenshot through a key bound
// to the command, and where one would read the console, through a key bound to `currentpos`.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pngread.h"
#include "testhome.h"
#include "wavefile.h"
#include "privateserver.h"

namespace
{
	namespace fs = std::filesystem;

	std::string ReadFile(const fs::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	std::vector<uint8_t> WadLump(const std::string &wad, const char *name)
	{
		const std::string d = ReadFile(wad);
		auto u32 = [&](size_t at)
		{
			return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 |
			       uint32_t(uint8_t(d[at + 2])) << 16 | uint32_t(uint8_t(d[at + 3])) << 24;
		};
		if (d.size() < 12) return {};
		const uint32_t count = u32(4), dir = u32(8);
		for (uint32_t i = 0; i < count && dir + 16 * (i + 1) <= d.size(); i++)
		{
			const size_t e = dir + 16 * i;
			if (strncasecmp(d.data() + e + 8, name, 8) != 0) continue;
			const uint32_t pos = u32(e), size = u32(e + 4);
			if (pos + size > d.size()) return {};
			return std::vector<uint8_t>(d.begin() + pos, d.begin() + pos + size);
		}
		return {};
	}

	// A Doom picture lump decoded through the first palette into RGB, 0 where no post covers.
	std::vector<uint32_t> DecodePicture(const std::vector<uint8_t> &pic, const std::vector<uint8_t> &pal,
	                                    int &w, int &h)
	{
		w = pic[0] | pic[1] << 8;
		h = pic[2] | pic[3] << 8;
		std::vector<uint32_t> rgb(size_t(w) * size_t(h), 0);
		for (int x = 0; x < w; x++)
		{
			const size_t at = 8 + 4 * size_t(x);
			size_t p = size_t(pic[at]) | size_t(pic[at + 1]) << 8 | size_t(pic[at + 2]) << 16;
			while (p < pic.size() && pic[p] != 0xff)
			{
				const int top = pic[p], length = pic[p + 1];
				for (int i = 0; i < length && top + i < h; i++)
				{
					const uint8_t c = pic[p + 3 + size_t(i)];
					rgb[size_t(top + i) * size_t(w) + size_t(x)] =
					    uint32_t(pal[c * 3]) << 16 | uint32_t(pal[c * 3 + 1]) << 8 | pal[c * 3 + 2];
				}
				p += size_t(length) + 4;
			}
		}
		return rgb;
	}

	struct FShot
	{
		int W = 0, H = 0;
		std::vector<uint8_t> Rgb;
		uint32_t At(int x, int y) const
		{
			const size_t i = (size_t(y) * size_t(W) + size_t(x)) * 3;
			return uint32_t(Rgb[i]) << 16 | uint32_t(Rgb[i + 1]) << 8 | Rgb[i + 2];
		}
	};

	class PlayedPath : public ::testing::Test
	{
	protected:
		fs::path Home;
		pid_t Game = -1;

		void TearDown() override
		{
			if (Game > 0)
			{
				kill(Game, SIGKILL);
				waitpid(Game, nullptr, 0);
			}
			if (getenv("PLAYEDPATH_KEEP") == nullptr) fs::remove_all(Home);
		}

		void Start()
		{
			const fs::path conf = testsupport::WriteWaveConfig(Home, true, 44100, 64, Home / "mix.wav");
			Game = fork();
			ASSERT_GE(Game, 0);
			if (Game == 0)
			{
				const int out = open((Home / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
				dup2(out, 1);
				dup2(out, 2);
				if (chdir(Home.c_str()) != 0) _exit(126);
				setenv("HOME", Home.c_str(), 1);
				setenv("ALSOFT_DRIVERS", "wave", 1);
				setenv("ALSOFT_CONF", conf.c_str(), 1);
				const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
				execl(TARVEX_BINARY, TARVEX_BINARY, "-iwad", wad.c_str(), "-nomusic", "-nomonsters", "+bind",
				      "F12", "currentpos", "+bind", "F11", "screenshot", "+bind", "F10",
				      "special Exit_Normal 0", static_cast<char *>(nullptr));
				_exit(127);
			}
		}

		std::string Output() const { return ReadFile(Home / "out.txt"); }

		// Waits until the output holds `text` `count` times; false after `seconds`.
		bool WaitFor(const std::string &text, int count = 1, double seconds = 30)
		{
			const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
			while (std::chrono::steady_clock::now() < end)
			{
				const std::string out = Output();
				int found = 0;
				for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
					found++;
				if (found >= count) return true;
				// A program that has ended prints nothing more.
				if (Game > 0 && waitpid(Game, nullptr, WNOHANG) == Game)
				{
					Game = -1;
					return false;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
			}
			return false;
		}

		static void Keys(const std::string &keys, double pause = 0.4)
		{
			const std::string cmd = "xdotool " + keys + " >/dev/null 2>&1";
			EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
			std::this_thread::sleep_for(std::chrono::duration<double>(pause));
		}

		// Presses the screenshot key and reads the picture it wrote.
		FShot Shoot(int number)
		{
			Keys("key F11");
			EXPECT_TRUE(WaitFor("Captured ", number)) << Output();
			std::vector<fs::path> shots;
			for (const auto &entry : fs::recursive_directory_iterator(Home))
				if (entry.path().extension() == ".png") shots.push_back(entry.path());
			std::sort(shots.begin(), shots.end());
			FShot shot;
			if (shots.empty()) return shot;
			const std::string bytes = ReadFile(shots.back());
			shot.Rgb =
			    testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), shot.W, shot.H);
			// Screenshots of one second share a name; the next one must not find this one.
			fs::rename(shots.back(), Home / ("shot" + std::to_string(number) + ".seen"));
			return shot;
		}

		// The player's position from the last `currentpos` line after the n-th.
		bool Position(int number, double &x, double &y)
		{
			Keys("key F12", 0.2);
			if (!WaitFor("Current player position: (", number)) return false;
			const std::string out = Output();
			size_t at = 0;
			for (int i = 0; i < number; i++)
				at = out.find("Current player position: (", at) + 1;
			return sscanf(out.c_str() + at - 1, "Current player position: (%lf,%lf", &x, &y) == 2;
		}
	};
} // namespace

TEST_F(PlayedPath, TitleNewGameWalkShootMapSaveLoadExitAndQuit)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	ASSERT_TRUE(fs::exists(wad)) << wad;
	Home = testsupport::MakeHome("tarvex_played_");
	Start();
	ASSERT_TRUE(WaitFor("player 1 of 1")) << Output();
	std::this_thread::sleep_for(std::chrono::milliseconds(800));

	// The title page: TITLEPIC fitted to the middle 4:3 of the 640x400 screen, 533 by 400. On a
	// loaded machine the first frames can come late, so the test looks again as a person would.
	int w = 0, h = 0;
	const std::vector<uint32_t> ref = DecodePicture(WadLump(wad, "TITLEPIC"), WadLump(wad, "PLAYPAL"), w, h);
	ASSERT_EQ(w, 320);
	int wrong = 320 * 200, shots = 0;
	for (int attempt = 0; attempt < 5 && wrong >= 320 * 200 / 100; attempt++)
	{
		if (attempt > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
		const FShot title = Shoot(++shots);
		ASSERT_EQ(title.W, 640);
		ASSERT_EQ(title.H, 400);
		wrong = 0;
		for (int y = 0; y < 200; y++)
			for (int x = 0; x < 320; x++)
				wrong += title.At(int((640 - 1600 / 3.0) / 2 + (x + 0.5) * 5 / 3.0), 2 * y + 1) !=
				         ref[size_t(y) * 320 + size_t(x)];
	}
	EXPECT_LT(wrong, 320 * 200 / 100) << "title pixels unlike TITLEPIC";

	// Escape, "New Game", the skill the menu offers: MAP01.
	Keys("key Escape");
	Keys("key Return");
	Keys("key Return");
	ASSERT_TRUE(WaitFor("MAP01 - Hydroelectric Plant")) << Output();
	std::this_thread::sleep_for(std::chrono::milliseconds(500));

	// Two seconds of the forward key move the player.
	double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
	ASSERT_TRUE(Position(1, x0, y0)) << Output();
	Keys("keydown Up", 2.0);
	Keys("keyup Up");
	ASSERT_TRUE(Position(2, x1, y1)) << Output();
	EXPECT_GT(std::hypot(x1 - x0, y1 - y0), 128.0) << Output();

	// Ctrl fires: the pistol is in the mix written after the key, where before it was quiet.
	std::this_thread::sleep_for(std::chrono::milliseconds(600));
	const size_t before = fs::file_size(Home / "mix.wav");
	Keys("keydown Control_L", 0.3);
	Keys("keyup Control_L", 0.8);
	{
		const testsupport::WaveData mix = testsupport::ReadWave((Home / "mix.wav").string());
		ASSERT_TRUE(mix.Valid);
		const size_t first = before > 44 ? (before - 44) / 4 : 0;
		ASSERT_GT(mix.Frames(), first + 4410);
		int loudest = 0;
		for (size_t f = first; f < mix.Frames(); f++)
			loudest = std::max(loudest, std::abs(int(mix.At(f, 0))));
		EXPECT_GT(loudest, 2000) << "no shot in the mix";
	}

	// Tab opens the automap over the view and closes it again.
	const FShot view = Shoot(shots + 1);
	Keys("key Tab");
	const FShot map = Shoot(shots + 2);
	Keys("key Tab");
	const FShot back = Shoot(shots + 3);
	ASSERT_EQ(view.Rgb.size(), map.Rgb.size());
	ASSERT_EQ(view.Rgb.size(), back.Rgb.size());
	int mapDiffers = 0, backDiffers = 0;
	for (int y = 0; y < 300; y += 2)
		for (int x = 0; x < 640; x += 2)
		{
			mapDiffers += view.At(x, y) != map.At(x, y);
			backDiffers += view.At(x, y) != back.At(x, y);
		}
	EXPECT_GT(mapDiffers, 320 * 150 / 2) << "the automap did not open";
	EXPECT_LT(backDiffers, 320 * 150 / 10) << "the automap did not close";

	// The menus save to the first slot (Save Game is the fourth item) under the offered name; after
	// a walk back from the wall the load through the menus puts the player where the save was.
	// (The level's monsters stay out: a shot's push between the save and the look would move the
	// player.)
	Keys("key Escape");
	Keys("key Down Down Down");
	Keys("key Return");
	Keys("key Return");
	Keys("key Return");
	ASSERT_TRUE(WaitFor("Game saved.")) << Output();
	double xs = 0, ys = 0;
	ASSERT_TRUE(Position(3, xs, ys)) << Output();
	Keys("keydown Down", 1.0);
	Keys("keyup Down");
	double xw = 0, yw = 0;
	ASSERT_TRUE(Position(4, xw, yw)) << Output();
	EXPECT_GT(std::hypot(xw - xs, yw - ys), 64.0) << Output();
	Keys("key Escape");
	Keys("key Up");
	Keys("key Return");
	Keys("key Return", 1.5);
	double xl = 0, yl = 0;
	ASSERT_TRUE(Position(5, xl, yl)) << Output();
	EXPECT_EQ(xl, xs) << Output();
	EXPECT_EQ(yl, ys) << Output();

	// The exit: the statistics screen over INTERPIC, then MAP02.
	Keys("key F10", 1.0);
	{
		const FShot stats = Shoot(shots + 4);
		int coloured = 0;
		for (size_t i = 0; i < stats.Rgb.size(); i += 3 * 97)
			coloured += stats.Rgb[i] + stats.Rgb[i + 1] + stats.Rgb[i + 2] > 0;
		EXPECT_GT(coloured, 100) << "no statistics screen";
		// The 4:3 screen's sides are black, not what the level left there.
		EXPECT_EQ(stats.At(10, 200), 0u);
		EXPECT_EQ(stats.At(630, 200), 0u);
	}
	Keys("key Return");
	Keys("key Return");
	EXPECT_TRUE(WaitFor("MAP02 - Filtration Tunnels")) << Output();

	// The quit prompt: Quit Game is three below Load Game, where the menu was left; "y" confirms
	// and the program ends with 0.
	// Each key on its own: three presses sent at once can reach the menu within one tic. The
	// level's start melts the screen first, and keys pressed during the wipe are not the menu's.
	std::this_thread::sleep_for(std::chrono::seconds(3));
	Keys("key Escape");
	for (int i = 0; i < 3; i++)
		Keys("key Down");
	Keys("key Return");
	Keys("key y", 0.2);
	int status = -1;
	for (int i = 0; i < 200 && Game > 0; i++)
	{
		if (waitpid(Game, &status, WNOHANG) == Game)
			Game = -1;
		else
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	ASSERT_EQ(Game, -1) << "the program did not quit\n" << Output();
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Output();
	EXPECT_TRUE(fs::exists(Home / ".config/tarvex/tarvex.ini"));
}
