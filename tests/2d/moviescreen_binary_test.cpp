// Movies on the built tarvex's own window (run-with-display.sh and lavapipe): testcutscene plays
// an ANM movie the test writes, and screenshots taken while its first three frames are due show
// each frame's colour through its palette: the third frame goes into the texture of the first,
// so it shows only when the device takes the texture's new pixels. Then a Smacker
// movie's first two frames show their palette's colours, and a VP8 IVF movie's the colours of
// vpxdec's decode of them by the conversion formula, all three one after the other in one
// program: a cutscene after one that has ended plays too, and frame textures sized anew show
// their new pictures. Without the private server the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "movies/ivfwriter.h"
#include "movies/lpfwriter.h"
#include "movies/smkwriter.h"
#include "commandrun.h"
#include "pngread.h"
#include "testfiles.h"
#include "testhome.h"
#include "privateserver.h"

namespace
{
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
	// A Smacker movie at one frame a second: frame n fills the picture with palette index n + 1,
	// whose 6-bit colours widen to these.
	SmkWriter::FMovie smk;
	smk.Rate = 1000;
	const uint8_t smkColours[2][3] = {{203, 40, 8}, {8, 182, 60}};
	for (int f = 0; f < 3; f++)
	{
		SmkWriter::FFrame frame;
		if (f == 0)
			frame.Palette = SmkWriter::PaletteRecord({{SmkWriter::FPaletteStep::Skip, 1},
			                                          {SmkWriter::FPaletteStep::Set, 1, 0, 50, 10, 2},
			                                          {SmkWriter::FPaletteStep::Set, 1, 0, 2, 45, 15},
			                                          {SmkWriter::FPaletteStep::Skip, 127},
			                                          {SmkWriter::FPaletteStep::Skip, 126}});
		frame.Video = {{SmkWriter::TYPE, uint32_t(3 | (63 << 2) | ((f + 1) << 8))}};
		smk.Frames.push_back(frame);
	}
	const std::vector<uint8_t> smkFile = smk.Build();
	std::ofstream(home / "mod" / "movie.smk", std::ios::binary)
	    .write(reinterpret_cast<const char *>(smkFile.data()), long(smkFile.size()));
	// A VP8 movie at one frame a second, each frame of one colour.
	const uint8_t yuv[3][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}};
	const std::vector<uint8_t> ivf = IvfWriter::Write(
	    false, 64, 48, 3, 1, 1,
	    [&](int f, vpx_image_t &image)
	    {
		    for (int p = 0; p < 3; p++)
			    for (unsigned y = 0; y < (p ? 24u : 48u); y++)
				    memset(image.planes[p] + y * unsigned(image.stride[p]), yuv[f][p], p ? 32 : 64);
	    });
	std::ofstream(home / "mod" / "movie.ivf", std::ios::binary)
	    .write(reinterpret_cast<const char *>(ivf.data()), long(ivf.size()));
	std::ofstream(home / "mod" / "KSCRIPT")
	    << "version \"4.13\"\n"
	       "class MovieTest ui\n"
	       "{\n"
	       "\tstatic void Show(ScreenJobRunner runner)\n"
	       "\t{\n"
	       "\t\tArray<int> cues;\n"
	       "\t\trunner.Append(MovieScreenJob.Create(\"movie.anm\", cues, 0, 120));\n"
	       "\t}\n"
	       "\tstatic void ShowSmk(ScreenJobRunner runner)\n"
	       "\t{\n"
	       "\t\tArray<int> cues;\n"
	       "\t\trunner.Append(MovieScreenJob.Create(\"movie.smk\", cues, 0));\n"
	       "\t}\n"
	       "\tstatic void ShowIvf(ScreenJobRunner runner)\n"
	       "\t{\n"
	       "\t\tArray<int> cues;\n"
	       "\t\trunner.Append(MovieScreenJob.Create(\"movie.ivf\", cues, 0));\n"
	       "\t}\n"
	       "}\n";
	// Frame n is due from tic 35 (n - 1): each shot is half a second inside its frame. Each movie
	// starts once the one before has ended (the ANM after its five frames, the Smacker after its
	// three).
	const char *const run =
	    "testcutscene MovieTest.Show; wait 17; screenshot m1; wait 35; screenshot m2; wait 35; screenshot "
	    "m3; "
	    "wait 110; testcutscene MovieTest.ShowSmk; wait 17; screenshot s1; wait 35; screenshot s2; wait 80; "
	    "testcutscene MovieTest.ShowIvf; wait 17; screenshot v1; wait 35; screenshot v2; wait 3; quit\n";
	std::ofstream(home / "s.cfg") << run;
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad '" + std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad' -file '" +
	                             (home / "mod").string() +
	                             "' -nosound +wipetype 0 +vid_scalemode 6 -exec s.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .WadDir({})
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The IVF frames' colours: vpxdec's decode of the picture's middle, by the conversion formula.
	uint8_t ivfColours[2][3] = {};
	const bool vpxdec = system("command -v vpxdec >/dev/null 2>&1") == 0;
	if (vpxdec)
	{
		std::ofstream(home / "ref.ivf", std::ios::binary)
		    .write(reinterpret_cast<const char *>(ivf.data()), long(ivf.size()));
		const testsupport::FCommandResult d =
		    testsupport::RunCommand("vpxdec --i420 -o '" + (home / "ref.yuv").string() + "' '" +
		                            (home / "ref.ivf").string() + "' 2>&1");
		ASSERT_EQ(d.Status, 0) << d.Output;
		const std::vector<uint8_t> raw = testsupport::ReadBytes((home / "ref.yuv").string());
		const size_t frame = 64 * 48 * 3 / 2;
		ASSERT_GE(raw.size(), 2 * frame);
		for (int f = 0; f < 2; f++)
		{
			const uint8_t *planes = raw.data() + size_t(f) * frame;
			const float y = (float(planes[24 * 64 + 32]) * 0.003921569f - 0.0625f) * 1.1643f;
			const float u = float(planes[64 * 48 + 12 * 32 + 16]) * 0.003921569f - 0.5f;
			const float v = float(planes[64 * 48 + 32 * 24 + 12 * 32 + 16]) * 0.003921569f - 0.5f;
			auto channel = [](float c) {
				return c < 0 ? uint8_t(0) : c > 1 ? uint8_t(255) : uint8_t(c * 255);
			};
			ivfColours[f][0] = channel(y + 1.5958f * v);
			ivfColours[f][1] = channel(y - 0.39173f * u - 0.8129f * v);
			ivfColours[f][2] = channel(y + 2.017f * u);
		}
	}
	const struct
	{
		std::string Name;
		const uint8_t *Colour;
	} shots[] = {{"m1", colours[0]},    {"m2", colours[1]},    {"m3", colours[2]},   {"s1", smkColours[0]},
	             {"s2", smkColours[1]}, {"v1", ivfColours[0]}, {"v2", ivfColours[1]}};
	for (const auto &shot : shots)
	{
		if (shot.Name[0] == 'v' && !vpxdec) continue;
		const std::string name = shot.Name + ".png";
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
			          (std::vector<int>{shot.Colour[0], shot.Colour[1], shot.Colour[2]}))
			    << name << " at " << x;
		}
	}
	std::filesystem::remove_all(home);
}
