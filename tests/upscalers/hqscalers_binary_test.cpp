// The built tarvex on a private X server (run-with-display.sh) and lavapipe: a title picture of
// 320 x 240 fills a window two, three or four times its size, so that with
// gl_texture_hqresizemult at that factor every pixel of the screenshot is one texel of the
// upscaled picture. Those texels are the ones the test's model of the form that
// gl_texture_hqresizemode names (2 plain, 3 SSE) computes. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "hqforms.h"
#include "pngread.h"
#include "privateserver.h"
#include "testfiles.h"
#include "testhome.h"
#include "thingpictures.h"

namespace
{
	constexpr int PictureWidth = 320, PictureHeight = 240;

	// Four colours in bands and steps that give the scalers edges, corners and lines to blend.
	uint8_t PictureIndex(int x, int y)
	{
		static const uint8_t indexes[4] = {96, 176, 200, 112};
		return indexes[(x / 3 + y / 5 + x * y / 17) % 4];
	}
} // namespace

TEST(HqScalersBinary, TheTitlePictureShowsTheTexelsOfTheScalerTheSettingsChoose)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::vector<uint8_t> playpal =
	    testsupport::ReadWadLump(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad", "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u) << "freedoom2.wad is missing";
	std::vector<uint32_t> picture(size_t(PictureWidth) * PictureHeight);
	for (int y = 0; y < PictureHeight; y++)
		for (int x = 0; x < PictureWidth; x++)
		{
			const uint8_t *rgb = &playpal[size_t(PictureIndex(x, y)) * 3];
			picture[size_t(y) * PictureWidth + x] =
			    0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
		}
	struct Case
	{
		int Mode, Factor;
	};
	for (const Case c : {Case{2, 2}, Case{2, 3}, Case{2, 4}, Case{3, 2}, Case{3, 3}, Case{3, 4}})
	{
		SCOPED_TRACE("gl_texture_hqresizemode " + std::to_string(c.Mode) + ", gl_texture_hqresizemult " +
		             std::to_string(c.Factor));
		const bool sse = c.Mode == 3;
		const int w = PictureWidth * c.Factor, h = PictureHeight * c.Factor;
		const std::filesystem::path home = testsupport::MakeHome("tarvex_hqtitle_");
		std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
		    << "[GlobalSettings]\nwin_w=" << w << "\nwin_h=" << h << "\nvid_fullscreen=false\n";
		ASSERT_TRUE(testsupport::WriteWad(
		    home / "title.wad",
		    {{"TITLEPIC", testsupport::IndexedPatch(PictureWidth, PictureHeight, 0, 0, PictureIndex)}}));
		std::ofstream(home / "s.cfg") << "wait 20; screenshot title; wait 3; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file title.wad -nosound +vid_scalemode 0 "
		                             "+screenshot_quiet 1 +wipetype 0 +gl_texture_hqresizemode " +
		                             std::to_string(c.Mode) + " +gl_texture_hqresizemult " +
		                             std::to_string(c.Factor) + " -exec s.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .KeepDisplay()
		        .Environment("LP_NUM_THREADS=4")
		        .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		std::filesystem::path shot;
		for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
			if (entry.path().filename() == "title.png") shot = entry.path();
		ASSERT_FALSE(shot.empty()) << r.Output;
		int sw = 0, sh = 0;
		const std::vector<uint8_t> got =
		    testsupport::DecodeRgbPng(testsupport::ReadBytes(shot.string()), sw, sh);
		ASSERT_EQ(sw, w);
		ASSERT_EQ(sh, h);

		const std::vector<uint32_t> want = hqforms::Model(c.Factor, sse ? hqforms::Pack(picture) : picture,
		                                                  PictureWidth, PictureHeight, sse);
		const std::vector<uint32_t> other = hqforms::Model(c.Factor, sse ? picture : hqforms::Pack(picture),
		                                                   PictureWidth, PictureHeight, !sse);
		size_t bad = 0, apart = 0, compared = 0;
		for (size_t i = 0; i < want.size(); i++)
		{
			// The SSE form's border blends with transparent black; those texels are drawn over the
			// screen's black in proportion to their alpha.
			const uint32_t a = want[i] >> 24;
			bool wrong = false;
			for (int s = 0; s < 3; s++)
			{
				const int channel = int(want[i] >> (16 - 8 * s) & 255);
				const int expect = a == 255 ? channel : channel * int(a) / 255;
				const int shown = got[i * 3 + size_t(s)];
				wrong |= a == 255 ? shown != expect : std::abs(shown - expect) > 1;
			}
			bad += wrong;
			compared++;
			apart += (want[i] & 0xFFFFFF) != (other[i] & 0xFFFFFF);
			if (wrong && bad <= 5)
				ADD_FAILURE() << "at " << i % size_t(w) << ", " << i / size_t(w) << ": model " << std::hex
				              << want[i];
		}
		EXPECT_EQ(bad, 0u) << "of " << compared;
		// The picture tells the two forms apart: the SSE form keeps only 5 and 6 bits a channel.
		EXPECT_GT(apart, want.size() / 2);
		std::filesystem::remove_all(home);
	}
}
