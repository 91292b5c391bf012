// A movie on the built tarvex's own window (run-with-display.sh and lavapipe): testcutscene plays
// an ANM movie the test writes, and screenshots taken while its first three frames are due show
// each frame's colour through its palette: the third frame goes into the texture of the first,
// so it shows only when the device takes the texture's new pixels.
// Without the private server the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../2d/movies/lpfwriter.h"
#include "commandrun.h"
#include "pngread.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	bool PrivateServer()
	{
		const char *driver = getenv("SDL_VIDEODRIVER");
		const char *display = getenv("DISPLAY");
		return driver != nullptr && strcmp(driver, "x11") == 0 && display != nullptr && *display != 0;
	}
} // namespace

TEST(WindowScreensBinary, AMoviesFramesShowOnTheWindowEachInItsPalettesColour)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_movieshot_");
	std::filesystem::create_directories(home / "mod");
	// Four shown frames of one colour each (indices 1 to 4), a second each.
	std::vector<uint8_t> palette(768, 0);
	const uint8_t colours[4][3] = {{200, 40, 10}, {10, 180, 60}, {20, 30, 220}, {90, 90, 90}};
	for (int i = 0; i < 4; i++)
		memcpy(&palette[size_t(3 * (i + 1))], colours[i], 3);
	std::vector<LpfWriter::FRecord> records;
	for (int f = 0; f < 5; f++)
	{
		std::vector<uint8_t> ops;
		for (int left = 64000; left > 0; left -= 0x3FFF)
		{
			const int n = std::min(left, 0x3FFF);
			ops.insert(ops.end(), {0x80, uint8_t(n), uint8_t(0xC0 | (n >> 8)), uint8_t(f + 1)});
		}
		ops.insert(ops.end(), {0x80, 0, 0});
		records.push_back({ops, {}});
	}
	const std::vector<uint8_t> movie = LpfWriter::Build(palette, records);
	std::ofstream(home / "mod" / "movie.anm", std::ios::binary)
	    .write(reinterpret_cast<const char *>(movie.data()), long(movie.size()));
	std::ofstream(home / "mod" / "KSCRIPT")
	    << "version \"4.13\"\n"
	       "class MovieTest ui\n"
	       "{\n"
	       "\tstatic void Show(ScreenJobRunner runner)\n"
	       "\t{\n"
	       "\t\tArray<int> cues;\n"
	       "\t\trunner.Append(MovieScreenJob.Create(\"movie.anm\", cues, 0, 120));\n"
	       "\t}\n"
	       "}\n";
	// Frame n is due from tic 35 (n - 1): each shot is half a second inside its frame.
	std::ofstream(home / "s.cfg")
	    << "testcutscene MovieTest.Show; wait 17; screenshot m1; wait 35; screenshot m2; "
	       "wait 35; screenshot m3; wait 3; quit\n";
	const testsupport::FCommandResult r = testsupport::RunCommand(
	    "cd '" + home.string() + "' && HOME='" + home.string() + "' timeout 120 '" TARVEX_BINARY "' -iwad '" +
	    std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad' -file '" + (home / "mod").string() +
	    "' -nosound +wipetype 0 +vid_scalemode 6 -exec s.cfg 2>&1");
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (int shot = 0; shot < 3; shot++)
	{
		const std::string name = "m" + std::to_string(shot + 1) + ".png";
		std::filesystem::path path;
		for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
			if (entry.path().filename() == name) path = entry.path();
		ASSERT_FALSE(path.empty()) << name << "\n" << r.Output;
		int w = 0, h = 0;
		const std::vector<uint8_t> got =
		    testsupport::DecodeRgbPng(testsupport::ReadBytes(path.string()), w, h);
		ASSERT_GT(w, 0);
		// The middle of the screen and a point a quarter in: inside the movie's 4:3 picture.
		for (const int x : {w / 2, w / 4 + w / 8})
		{
			const uint8_t *pixel = &got[size_t(((h / 2) * w + x) * 3)];
			EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}),
			          (std::vector<int>{colours[shot][0], colours[shot][1], colours[shot][2]}))
			    << name << " at " << x;
		}
	}
	std::filesystem::remove_all(home);
}
