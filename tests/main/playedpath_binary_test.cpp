// Freedoom 2 played as a person plays it, on a private X server (run-with-display.sh) with
// lavapipe, OpenAL Soft's wave writer for the mix and xdotool for the keyboard: the title page,
// the menus into a new game, walking, a shot heard in the mix, the automap, the hardware renderer
// changed for the software one, a save and a load through the menus (the game goes on from the
// saved state: the state-digest mod prints the same line after both), a level's end through the
// statistics screen into the next, and the quit prompt with its exit page. Where a player would
// look at the screen the test takes a screenshot through a key bound to the command, and where
// one would read the console, through a key bound to `currentpos`.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

#include "commandrun.h"
#include "pngread.h"
#include "testfiles.h"
#include "testhome.h"
#include "textpagepainter.h"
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

	// A Doom picture lump decoded through the first palette into RGB, 0 where no post covers; with
	// `covered`, which pixels a post covers.
	std::vector<uint32_t> DecodePicture(const std::vector<uint8_t> &pic, const std::vector<uint8_t> &pal,
	                                    int &w, int &h, std::vector<bool> *covered = nullptr)
	{
		w = pic[0] | pic[1] << 8;
		h = pic[2] | pic[3] << 8;
		std::vector<uint32_t> rgb(size_t(w) * size_t(h), 0);
		if (covered != nullptr) covered->assign(rgb.size(), false);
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
					if (covered != nullptr) (*covered)[size_t(top + i) * size_t(w) + size_t(x)] = true;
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
			// The window fills the 640 x 400 screen: below the 640 x 400 the frame is held at, the
			// window shows only the frame's top left corner.
			std::ofstream(Home / ".config/tarvex/tarvex.ini", std::ios::app)
			    << "[GlobalSettings]\nvid_fullscreen=false\nwin_w=640\nwin_h=400\n";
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
				const std::string digest = TARVEX_SOURCE_DIR "/tests/game/digest_fixture";
				const std::string clock = TARVEX_SOURCE_DIR "/tests/game/frameclock_fixture";
				execl(TARVEX_BINARY, TARVEX_BINARY, "-iwad", wad.c_str(), "-file", digest.c_str(), "-file",
				      clock.c_str(), "-nomusic", "-nomonsters", "-rngseed", "1", "+con_notifylines", "0",
				      "+showendoom", "1", "+wi_showtotaltime", "0", "+bind", "F12", "currentpos", "+bind",
				      "F11", "screenshot", "+bind", "F10", "special Exit_Normal 0", "+bind", "F9",
				      "vid_rendermode 0", static_cast<char *>(nullptr));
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

		// The first whole line of the state-digest mod printed after `from` in the output, empty when
		// none comes within `seconds`.
		std::string DigestAfter(size_t from, double seconds = 5)
		{
			const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
			while (std::chrono::steady_clock::now() < end)
			{
				const std::string out = Output();
				const size_t at = out.find("\ndigest ", from > 0 ? from - 1 : 0);
				const size_t eol = at == std::string::npos ? at : out.find('\n', at + 1);
				if (eol != std::string::npos) return out.substr(at + 1, eol - at - 1);
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
			}
			return {};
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

	// Ctrl fires: the pistol is in the mix written after the key, where before it was quiet. While
	// the key is down the mix file's growth is logged on the test's clock, so that the moment the
	// shot's first loud sample reached the file can be set against the moment of the shot's tic.
	std::this_thread::sleep_for(std::chrono::milliseconds(600));
	const size_t before = fs::file_size(Home / "mix.wav");
	using Clock = std::chrono::steady_clock;
	std::vector<std::pair<Clock::time_point, uintmax_t>> growth;
	std::atomic<bool> logging{true};
	std::thread logger(
	    [&]
	    {
		    while (logging)
		    {
			    std::error_code error;
			    const uintmax_t size = fs::file_size(Home / "mix.wav", error);
			    if (!error && (growth.empty() || growth.back().second != size))
				    growth.emplace_back(Clock::now(), size);
			    std::this_thread::sleep_for(std::chrono::microseconds(500));
		    }
	    });
	const Clock::time_point keyAt = Clock::now();
	Keys("keydown Control_L", 0.3);
	Keys("keyup Control_L", 0.8);
	logging = false;
	logger.join();
	{
		const testsupport::WaveData mix = testsupport::ReadWave((Home / "mix.wav").string());
		ASSERT_TRUE(mix.Valid);
		const size_t first = before > 44 ? (before - 44) / 4 : 0;
		ASSERT_GT(mix.Frames(), first + 4410);
		int loudest = 0;
		size_t onset = 0;
		for (size_t f = first; f < mix.Frames(); f++)
		{
			const int level = std::abs(int(mix.At(f, 0)));
			if (level > 2000 && onset == 0) onset = f;
			loudest = std::max(loudest, level);
		}
		EXPECT_GT(loudest, 2000) << "no shot in the mix";
		// The game's own clock gives the time from the key's arrival to the tic that spends the
		// clip; the key is sent after keyAt, so keyAt plus that time is no later than the tic, and
		// the wait from it until the file holds the onset can only overstate the shot's delay.
		ASSERT_TRUE(WaitFor("\nshotlatency ")) << Output();
		const std::string out = Output();
		double shotMs = -1;
		ASSERT_EQ(sscanf(out.c_str() + out.find("\nshotlatency ") + 1, "shotlatency %lf", &shotMs), 1);
		const uintmax_t onsetEnd = 44 + 4 * uintmax_t(onset + 1);
		auto written = std::find_if(growth.begin(), growth.end(),
		                            [&](const auto &entry) { return entry.second >= onsetEnd; });
		ASSERT_TRUE(written != growth.end()) << "the shot reached the mix after the log ended";
		const double heardMs =
		    std::chrono::duration<double, std::milli>(written->first - keyAt).count() - shotMs;
		// The optimised build is held to a tenth of a second; the unoptimised one mixes and writes
		// the wave several times slower, which on a loaded machine adds tens of milliseconds.
#ifdef NDEBUG
		constexpr double LimitMs = 100.0;
#else
		constexpr double LimitMs = 300.0;
#endif
		EXPECT_LE(heardMs, LimitMs) << "the shot reached the mix " << heardMs << " ms after its tic";
		RecordProperty("ShotToMixMs", std::to_string(heardMs));
		std::printf("the shot reached the mix at most %.1f ms after its tic\n", heardMs);
	}
	// The scripts' input handler saw the key, and the first tic command with the attack button
	// came within a tic of it.
	{
		ASSERT_TRUE(WaitFor("\ninputlatency ")) << Output();
		const std::string out = Output();
		double ms = -1;
		int tics = -1;
		ASSERT_EQ(sscanf(out.c_str() + out.find("\ninputlatency ") + 1, "inputlatency %lf %d", &ms, &tics),
		          2);
		EXPECT_GE(tics, 0);
		EXPECT_LE(tics, 1) << ms << " ms";
	}

	// Tab opens the automap over the view and closes it again.
	const FShot view = Shoot(++shots);
	Keys("key Tab");
	const FShot map = Shoot(++shots);
	Keys("key Tab");
	const FShot back = Shoot(++shots);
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

	// So far the hardware renderer drew the level (the default mode); the software renderer takes
	// over at once and goes on to the end. Its view of the same place is no single colour, and the
	// status bar is the same pixels (all but the face, which glances about at random).
	Keys("key F9", 0.6);
	{
		const FShot software = Shoot(++shots);
		ASSERT_EQ(software.Rgb.size(), view.Rgb.size());
		int colours = 0, barDiffers = 0;
		for (int y = 0; y < 336; y += 4)
			for (int x = 0; x < 640; x += 4)
				colours += software.At(x, y) != software.At(0, 0);
		// The bar's 32 rows at the foot (the screenshot is of the 320 x 200 screen held at 640 x 400
		// and the bar keeps its size on this small window, with the border flat beside it). The
		// software modes sample the 2D layer by nearest texel and the hardware mode by its filter, so
		// a pixel may differ by a little.
		auto near = [](uint32_t a, uint32_t b)
		{
			for (int shift : {0, 8, 16})
				if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 12) return false;
			return true;
		};
		for (int y = 368; y < 400; y++)
			for (int x = 0; x < 640; x++)
				barDiffers += (x < 303 || x >= 337) && !near(software.At(x, y), view.At(x, y));
		EXPECT_GT(colours, 160 * 84 / 4) << "the software renderer drew no view";
		// At the edges of the bar's doubled texels the filtered picture blends two texels: those
		// few differ by more; a bar moved or scaled would differ nearly everywhere.
		EXPECT_LT(barDiffers, 640 * 32 / 8) << "the bar changed with the renderer";
	}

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
	// The game, standing still, goes on from the saved state: the state digest it prints next.
	const std::string afterSave = DigestAfter(Output().find("Game saved."));
	ASSERT_FALSE(afterSave.empty()) << Output();
	double xs = 0, ys = 0;
	ASSERT_TRUE(Position(3, xs, ys)) << Output();
	Keys("keydown Down", 1.0);
	Keys("keyup Down");
	double xw = 0, yw = 0;
	ASSERT_TRUE(Position(4, xw, yw)) << Output();
	EXPECT_GT(std::hypot(xw - xs, yw - ys), 64.0) << Output();
	// The menu pauses the game: nothing printed from here on comes before the load.
	Keys("key Escape");
	const size_t beforeLoad = Output().size();
	Keys("key Up");
	Keys("key Return");
	Keys("key Return");
	// The loaded game, left standing as the saved one was, prints that state's next digest again.
	EXPECT_EQ(DigestAfter(beforeLoad), afterSave) << Output();
	double xl = 0, yl = 0;
	ASSERT_TRUE(Position(5, xl, yl)) << Output();
	EXPECT_EQ(xl, xs) << Output();
	EXPECT_EQ(yl, ys) << Output();

	// The exit: the statistics screen over INTERPIC with the kills, items, secrets and time at
	// their places (the classic layout on the 4:3 middle, every 320 x 200 pixel 5/3 wide and 2
	// high; the counts' digits are compared pixel for pixel in the menus' window test), then MAP02.
	Keys("key F10", 1.0);
	{
		const std::vector<uint8_t> playpal = WadLump(wad, "PLAYPAL");
		int digitW = 0, digitH = 0;
		DecodePicture(WadLump(wad, "WINUM0"), playpal, digitW, digitH);
		const int lh = 3 * digitH / 2;
		struct FLabel
		{
			const char *name;
			int x, y;
		};
		const FLabel labels[] = {
		    {"WIOSTK", 50, 50}, {"WIOSTI", 50, 50 + lh}, {"WISCRT2", 50, 50 + 2 * lh}, {"WITIME", 16, 168}};
		int wrongLabels = 1, covered = 0;
		for (int attempt = 0; attempt < 5 && wrongLabels > covered / 50; attempt++)
		{
			if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(600));
			const FShot stats = Shoot(++shots);
			ASSERT_EQ(stats.W, 640);
			wrongLabels = covered = 0;
			for (const FLabel &label : labels)
			{
				const std::vector<uint8_t> lump = WadLump(wad, label.name);
				ASSERT_GT(lump.size(), 8u) << label.name;
				int pw = 0, ph = 0;
				std::vector<bool> mask;
				const std::vector<uint32_t> pic = DecodePicture(lump, playpal, pw, ph, &mask);
				const int left = int16_t(lump[4] | lump[5] << 8), top = int16_t(lump[6] | lump[7] << 8);
				for (int y = 0; y < ph; y++)
					for (int x = 0; x < pw; x++)
					{
						if (!mask[size_t(y) * size_t(pw) + size_t(x)]) continue;
						const double sx = label.x - left + x + 0.5, sy = label.y - top + y;
						covered++;
						wrongLabels += stats.At(int((640 - 1600 / 3.0) / 2 + sx * 5 / 3.0),
						                        int(2 * sy + 1)) != pic[size_t(y) * size_t(pw) + size_t(x)];
					}
			}
			// The 4:3 screen's sides are black, not what the level left there.
			EXPECT_EQ(stats.At(10, 200), 0u);
			EXPECT_EQ(stats.At(630, 200), 0u);
		}
		EXPECT_GT(covered, 200);
		EXPECT_LE(wrongLabels, covered / 50) << "the statistics screen's labels are not at their places";

		// The counts end on the level's own: the percentages of kills, items and secrets, the time
		// and MAP01's par of 0:30 in WINUM digits, as statspicture.py draws them from the WAD at
		// the numbers the level ended with (the screenshot key also hurries the count to its end).
		ASSERT_TRUE(WaitFor("\nlevelstats ")) << Output();
		const std::string out = Output();
		int kills = 0, totalKills = 0, items = 0, totalItems = 0, secrets = 0, totalSecrets = 0, tics = 0;
		ASSERT_EQ(sscanf(out.c_str() + out.rfind("\nlevelstats ") + 1, "levelstats %d %d %d %d %d %d %d",
		                 &kills, &totalKills, &items, &totalItems, &secrets, &totalSecrets, &tics),
		          7);
		auto percent = [](int part, int whole) { return whole > 0 ? part * 100 / whole : 0; };
		// The handler prints the level's time as the level is unloaded, which may be a tic or two
		// from the moment the count took it: within two tics of a second's end either second is
		// the level's.
		std::vector<int> times;
		for (const int t : {tics - 2, tics, tics + 2})
			if (t >= 0 && (times.empty() || times.back() != t / 35)) times.push_back(t / 35);
		std::vector<std::string> refs;
		for (const int seconds : times)
		{
			const fs::path reference = Home / ("stats" + std::to_string(seconds) + ".rgb");
			const testsupport::FCommandResult made =
			    testsupport::RunCommand("python3 '" TARVEX_SOURCE_DIR "/tests/menus/statspicture.py' '" +
			                            wad + "' 1 CWILV00 " + std::to_string(percent(kills, totalKills)) +
			                            " " + std::to_string(percent(items, totalItems)) + " " +
			                            std::to_string(percent(secrets, totalSecrets)) + " " +
			                            std::to_string(seconds) + " 30 '" + reference.string() + "' 2>&1");
			ASSERT_EQ(made.Status, 0) << made.Output;
			refs.push_back(ReadFile(reference));
			ASSERT_EQ(refs.back().size(), size_t(320 * 200 * 3));
		}
		// The bands that hold the numbers: right of the labels from the kills to the secrets, and
		// the time and par row.
		struct FBand
		{
			int x0, y0, x1, y1;
		};
		const FBand bands[] = {{150, 48, 300, 50 + 2 * lh + digitH + 2}, {60, 166, 310, 168 + digitH + 2}};
		int wrongDigits = 1, compared = 0;
		for (int attempt = 0; attempt < 5 && wrongDigits > 0; attempt++)
		{
			if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(600));
			const FShot stats = Shoot(++shots);
			wrongDigits = -1;
			for (const std::string &ref : refs)
			{
				int wrong = 0;
				compared = 0;
				for (const FBand &band : bands)
					for (int y = band.y0; y < band.y1; y++)
						for (int x = band.x0; x < band.x1; x++)
						{
							const size_t at = (size_t(y) * 320 + size_t(x)) * 3;
							const uint32_t want = uint32_t(uint8_t(ref[at])) << 16 |
							                      uint32_t(uint8_t(ref[at + 1])) << 8 |
							                      uint32_t(uint8_t(ref[at + 2]));
							compared++;
							wrong += stats.At(int((640 - 1600 / 3.0) / 2 + (x + 0.5) * 5 / 3.0), 2 * y + 1) !=
							         want;
						}
				if (wrongDigits < 0 || wrong < wrongDigits) wrongDigits = wrong;
			}
		}
		EXPECT_EQ(wrongDigits, 0) << "of " << compared << " pixels the numbers are not the level's: kills "
		                          << kills << "/" << totalKills << ", items " << items << "/" << totalItems
		                          << ", secrets " << secrets << "/" << totalSecrets << ", " << tics
		                          << " tics";
	}
	Keys("key Return");
	Keys("key Return");
	EXPECT_TRUE(WaitFor("MAP02 - Filtration Tunnels")) << Output();

	// The quit prompt: Quit Game is three below Load Game, where the menu was left; "y" confirms
	// and the program ends with 0.
	// Each key on its own: three presses sent at once can reach the menu within one tic. The
	// level's start melts the screen first, and keys pressed during the wipe are not the menu's.
	std::this_thread::sleep_for(std::chrono::seconds(3));
	auto quit = []
	{
		Keys("key Escape");
		for (int i = 0; i < 3; i++)
			Keys("key Down");
		Keys("key Return");
		Keys("key y", 0.2);
	};
	quit();
	// "Y" leaves the game for the exit page (showendoom 1): Freedoom 2's ENDOOM fitted into the
	// window, read back from the server, until a key ends the program. The page is 640 x 416, so
	// on a smaller window it is drawn scaled down and filtered: most pixels, not all, match the
	// test's own painting of the page sampled there.
	// The quit sound plays out first, so the page comes a moment after the key.
	testsupport::FTextPagePainter painter(std::string(TARVEX_SOURCE_DIR) +
	                                      "/resources/tarvex/newconsolefont.hex");
	const std::vector<uint8_t> endoom = WadLump(wad, "ENDOOM");
	ASSERT_EQ(endoom.size(), 4000u);
	// Both phases of the blinking cells.
	const std::vector<uint32_t> pages[] = {
	    painter.ExitPage(endoom, "Press any key or click anywhere in the window to quit.", false),
	    painter.ExitPage(endoom, "Press any key or click anywhere in the window to quit.", true)};
	double best = 0;
	for (int attempt = 0; attempt < 60 && best <= 0.85; attempt++)
	{
		// On a machine loaded past its cores the keys can reach the menu before the level's wipe
		// lets it take them; then no page has come after half the wait, the menus are closed (any
		// key on a shown page would end the program, which the next check reports) and the keys go
		// once more.
		if (attempt == 30)
		{
			for (int i = 0; i < 3; i++)
				Keys("key Escape");
			std::this_thread::sleep_for(std::chrono::seconds(2));
			ASSERT_TRUE(Game > 0 && waitpid(Game, nullptr, WNOHANG) == 0)
			    << "the exit page was not its picture\n"
			    << Output();
			quit();
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(250));
		ASSERT_TRUE(Game > 0 && waitpid(Game, nullptr, WNOHANG) == 0) << "no exit page\n" << Output();
		const testsupport::FCommandResult grab = testsupport::RunCommand(
		    "cd '" + Home.string() +
		    "' && import -window \"$(xdotool search --class tarvex | head -1)\" -depth 8 ppm:page.ppm 2>&1");
		EXPECT_EQ(grab.Status, 0) << grab.Output;
		const std::string ppm = ReadFile(Home / "page.ppm");
		int ww = 0, wh = 0, depth = 0, header = 0;
		ASSERT_EQ(sscanf(ppm.c_str(), "P6 %d %d %d%n", &ww, &wh, &depth, &header), 3) << grab.Output;
		ASSERT_EQ(ppm.size(), size_t(header + 1) + size_t(ww) * size_t(wh) * 3);
		const uint8_t *got = reinterpret_cast<const uint8_t *>(ppm.data()) + header + 1;
		// Fitted whole with black bars, or, where the screen's pixels are not square, stretched
		// across: whichever the picture is, it matches.
		const double fit = std::min(ww / 640.0, wh / 416.0);
		const double layouts[2][2] = {{fit, fit}, {ww / 640.0, wh / 416.0}};
		for (const auto &layout : layouts)
			for (const std::vector<uint32_t> &page : pages)
			{
				const double sx = layout[0], sy = layout[1], left = (ww - 640 * sx) / 2,
				             top = (wh - 416 * sy) / 2;
				int near = 0, all = 0;
				for (int y = int(top) + 1; y < int(wh - top) - 1; y++)
					for (int x = int(left) + 1; x < int(ww - left) - 1; x++)
					{
						const int px = std::clamp(int((x + 0.5 - left) / sx), 0, 639);
						const int py = std::clamp(int((y + 0.5 - top) / sy), 0, 415);
						const uint32_t want = page[size_t(py) * 640 + size_t(px)];
						const uint8_t *have = &got[(size_t(y) * size_t(ww) + size_t(x)) * 3];
						int worst = 0;
						for (int c = 0; c < 3; c++)
							worst =
							    std::max(worst, std::abs(int(have[c]) - int((want >> (16 - 8 * c)) & 255)));
						near += worst <= 48;
						all++;
					}
				best = std::max(best, double(near) / all);
			}
	}
	EXPECT_GT(best, 0.85) << "the window does not show ENDOOM";
	Keys("key space", 0.2);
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

// MAP01's start as each renderer draws it on the 640 x 400 window, the software renderer (mode 0)
// and the hardware one (mode 4), a second in and standing still: neither picture is one colour,
// the status bar's rows are exactly barpicture.py's bar from the WAD's patches doubled, and the
// two 3D views above it agree on nine pixels in ten. A pixel agrees where no channel is more than
// 16 apart: the software renderer draws through the palette's light tables, in bands of light
// that step with distance, while the hardware one shades each pixel in full colour, so the same
// wall is a shade lighter or darker here and there (exactly equal are only about 6 % of the
// pixels); a wall, floor or sprite missing or misplaced in either would break the agreement.
TEST_F(PlayedPath, Map01StartInEitherRendererHasTheWadsBarAndOneView)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	ASSERT_TRUE(fs::exists(wad)) << wad;
	Home = testsupport::MakeHome("tarvex_tworenderers_");
	std::ofstream(Home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\nwin_w=640\nwin_h=400\ngl_texture_filter=0\n";
	std::ofstream(Home / "shot.cfg")
	    << "con_notifylines 0; crosshair 0; wait 35; screenshot view; wait 2; quit\n";
	const int modes[] = {0, 4};
	std::string script;
	for (int mode : modes)
	{
		const std::string dir = (Home / ("mode" + std::to_string(mode))).string();
		script += "mkdir -p '" + dir + "' && " +
		          testsupport::FProgramRun("-iwad '" + wad +
		                                   "' -nosound -nomonsters -rngseed 1 +hud_aspectscale 0 +st_scale 2 "
		                                   "+vid_rendermode " +
		                                   std::to_string(mode) + " +map MAP01 -exec '" +
		                                   (Home / "shot.cfg").string() + "' > out.txt")
		              .Home(Home)
		              .InFolder(dir)
		              .KeepDisplay()
		              .WadDir({})
		              .Command() +
		          "; echo \"status $?\"\n";
	}
	std::ofstream(Home / "run.sh") << script;
	const testsupport::FCommandResult run =
	    testsupport::RunCommand("bash '" + (Home / "run.sh").string() + "'");
	EXPECT_NE(run.Output.find("status 0\nstatus 0\n"), std::string::npos) << run.Output;

	std::ofstream(Home / "specs.txt") << "face0 50 100 0 2 - STFST00 50,0,0,0 200,50,50,300\n"
	                                     "face1 50 100 0 2 - STFST01 50,0,0,0 200,50,50,300\n"
	                                     "face2 50 100 0 2 - STFST02 50,0,0,0 200,50,50,300\n";
	const testsupport::FCommandResult made =
	    testsupport::RunCommand("python3 '" TARVEX_SOURCE_DIR "/tests/game/hud/barpicture.py' '" + wad +
	                            "' '" + (Home / "specs.txt").string() + "' '" + Home.string() + "' 2>&1");
	ASSERT_EQ(made.Status, 0) << made.Output;

	FShot views[2];
	for (int m = 0; m < 2; m++)
	{
		SCOPED_TRACE("mode " + std::to_string(modes[m]));
		const fs::path dir = Home / ("mode" + std::to_string(modes[m]));
		fs::path shot;
		for (const auto &entry : fs::recursive_directory_iterator(dir))
			if (entry.path().filename() == "view.png") shot = entry.path();
		ASSERT_FALSE(shot.empty()) << ReadFile(dir / "out.txt");
		const std::string bytes = ReadFile(shot);
		FShot &view = views[m];
		view.Rgb =
		    testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), view.W, view.H);
		ASSERT_EQ(view.W, 640);
		ASSERT_EQ(view.H, 400);

		int colours = 0;
		for (int y = 0; y < 336 && colours < 2; y += 4)
			for (int x = 0; x < 640; x += 4)
				colours = std::max(colours, view.At(x, y) != view.At(0, 0) ? 2 : 1);
		EXPECT_EQ(colours, 2) << "a uniform view";

		// The bar: 32 rows of 320 pixels, each a 2 x 2 block at the foot of the window.
		size_t best = SIZE_MAX;
		std::string where;
		for (int f = 0; f < 3; f++)
		{
			const std::string bar = ReadFile(Home / ("face" + std::to_string(f) + ".rgb"));
			ASSERT_EQ(bar.size(), size_t(320 * 32 * 3));
			size_t differing = 0;
			std::string first;
			for (int y = 336; y < 400; y++)
				for (int x = 0; x < 640; x++)
				{
					const size_t at = (size_t((y - 336) / 2) * 320 + size_t(x / 2)) * 3;
					const uint32_t want = uint32_t(uint8_t(bar[at])) << 16 |
					                      uint32_t(uint8_t(bar[at + 1])) << 8 | uint8_t(bar[at + 2]);
					if (view.At(x, y) == want) continue;
					if (differing++ == 0)
					{
						char text[96];
						snprintf(text, sizeof text, "first at %d,%d: has %06x, wants %06x", x, y,
						         view.At(x, y), want);
						first = text;
					}
				}
			if (differing < best) best = differing, where = first;
		}
		EXPECT_EQ(best, 0u) << where;
	}

	// The views above the bar, pixel by pixel.
	int agreeing = 0, total = 0;
	for (int y = 0; y < 336; y++)
		for (int x = 0; x < 640; x++)
		{
			const uint32_t a = views[0].At(x, y), b = views[1].At(x, y);
			int worst = 0;
			for (int shift = 0; shift < 24; shift += 8)
				worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
			agreeing += worst <= 16;
			total++;
		}
	const double share = double(agreeing) / total;
	RecordProperty("ViewAgreement", std::to_string(share));
	printf("the two renderers' views agree on %.1f %% of pixels\n", 100 * share);
	EXPECT_GE(share, 0.9);
}

// Three tics into "+map MAP01", without a wipe, the screen shows the level in either renderer: the
// level's first tic is drawn before the tics its load fell behind by are caught up, so the shot
// (of the window as it stands) is the view of the level's start (its upper half as it stands a
// second later, nothing moving), not the start-up screen.
TEST_F(PlayedPath, Map01StartIsOnTheScreenAtTheThirdTicInEitherRenderer)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	ASSERT_TRUE(fs::exists(wad)) << wad;
	Home = testsupport::MakeHome("tarvex_thirdtic_");
	std::ofstream(Home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\nwin_w=640\nwin_h=400\n";
	std::ofstream(Home / "shot.cfg")
	    << "con_notifylines 0; wait 3; screenshot early; wait 35; screenshot later; "
	       "wait 37; quit\n";
	for (int mode : {0, 4})
	{
		SCOPED_TRACE("mode " + std::to_string(mode));
		const fs::path dir = Home / ("mode" + std::to_string(mode));
		fs::create_directories(dir);
		const testsupport::FCommandResult run =
		    testsupport::FProgramRun(
		        "-iwad '" + wad + "' -nosound -nomonsters -rngseed 1 +wipetype 0 +vid_rendermode " +
		        std::to_string(mode) + " +map MAP01 -exec '" + (Home / "shot.cfg").string() + "'")
		        .Home(Home)
		        .InFolder(dir)
		        .KeepDisplay()
		        .WadDir({})
		        .Run();
		ASSERT_EQ(run.Status, 0) << run.Output;
		FShot shots[2];
		const char *names[] = {"early.png", "later.png"};
		for (int s = 0; s < 2; s++)
		{
			// Each run's shots are taken away once read, so the next run's are the only ones.
			fs::path found;
			for (const auto &entry : fs::recursive_directory_iterator(Home))
				if (entry.path().filename() == names[s]) found = entry.path();
			ASSERT_FALSE(found.empty()) << run.Output;
			const std::string bytes = ReadFile(found);
			shots[s].Rgb = testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()),
			                                         shots[s].W, shots[s].H);
			fs::remove(found);
			ASSERT_EQ(shots[s].W, 640);
			ASSERT_EQ(shots[s].H, 400);
		}
		int agreeing = 0, total = 0;
		for (int y = 0; y < 168; y++)
			for (int x = 0; x < 640; x++)
			{
				agreeing += shots[0].At(x, y) == shots[1].At(x, y);
				total++;
			}
		EXPECT_GE(double(agreeing) / total, 0.95) << "the early shot is not the level's view";
	}
}
