// The tarvex program's console on a window of the private X server: freedoom2 MAP01 with the
// console brought down by "toggleconsole". Against a shot of the same view before, the upper half
// is the darkened, textured border flat (freedoom2 has no CONBACK) above a black edge line, the
// lower half still the view; the echoed word's glyphs stand on one of the text rows, more rows
// above it hold the start-up's lines, and the input line begins with its prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commandrun.h"
#include "framegate.h"
#include "pngread.h"
#include "privateserver.h"
#include "testhome.h"

namespace
{
	struct FShot
	{
		int W = 0, H = 0;
		std::vector<uint8_t> Rgb;
		int Luma(int x, int y) const
		{
			const size_t i = (size_t(y) * size_t(W) + size_t(x)) * 3;
			return (Rgb[i] * 30 + Rgb[i + 1] * 59 + Rgb[i + 2] * 11) / 100;
		}
		int Red(int x, int y) const { return Rgb[(size_t(y) * size_t(W) + size_t(x)) * 3]; }
		int Blue(int x, int y) const { return Rgb[(size_t(y) * size_t(W) + size_t(x)) * 3 + 2]; }
		bool Same(const FShot &o, int x, int y) const
		{
			const size_t i = (size_t(y) * size_t(W) + size_t(x)) * 3;
			return Rgb[i] == o.Rgb[i] && Rgb[i + 1] == o.Rgb[i + 1] && Rgb[i + 2] == o.Rgb[i + 2];
		}
	};

	FShot ReadShot(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)),
		                               std::istreambuf_iterator<char>());
		FShot shot;
		shot.Rgb = testsupport::DecodeRgbPng(png, shot.W, shot.H);
		return shot;
	}

	// The 8 x 16 bitmap of a glyph of the console font, from the base archive's hex file.
	std::vector<uint8_t> HexGlyph(int code)
	{
		std::ifstream in(std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex/newconsolefont.hex");
		std::string line;
		char key[8];
		snprintf(key, sizeof(key), "%04X:", code);
		std::vector<uint8_t> rows;
		while (std::getline(in, line))
			if (line.compare(0, 5, key) == 0)
				for (int i = 0; i < 16; i++)
					rows.push_back(uint8_t(std::stoi(line.substr(5 + 2 * size_t(i), 2), nullptr, 16)));
		return rows;
	}

	// How much brighter a glyph's set bits at (x, y) are than the rest of its cell (its shadow
	// aside): well above zero where the glyph is drawn, near zero over a background.
	double GlyphContrast(const FShot &shot, const std::vector<uint8_t> &rows, int x, int y,
	                     bool *orange = nullptr)
	{
		double lit = 0, dark = 0;
		int litCount = 0, darkCount = 0, orangeCount = 0;
		auto bit = [&](int c, int r)
		{ return c >= 0 && c < 8 && r >= 0 && r < 16 && ((rows[size_t(r)] >> (7 - c)) & 1); };
		for (int r = 0; r < 16; r++)
			for (int c = 0; c < 9; c++)
			{
				if (bit(c, r))
				{
					lit += shot.Luma(x + c, y + r);
					litCount++;
					if (shot.Red(x + c, y + r) > shot.Blue(x + c, y + r) + 40) orangeCount++;
				}
				else if (!bit(c - 1, r - 1))
				{
					dark += shot.Luma(x + c, y + r);
					darkCount++;
				}
			}
		if (orange != nullptr) *orange = orangeCount == litCount;
		return litCount > 0 && darkCount > 0 ? lit / litCount - dark / darkCount : 0;
	}
} // namespace

TEST(ConsoleScreenshot, TheConsoleShowsTheShadedFlatTextRowsAndThePromptOverTheView)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_conshot_");
	// The console slides down in game tics; its picture is of the first frame drawn after it is
	// down, however long a loaded machine takes over its frames.
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "con.cfg") << testsupport::GatedShots(
	    "con_notifylines 0; crosshair 0; wait 34",
	    {{"before", "wait 1"}, {"con", "wait 3; echo XYZZY; toggleconsole; wait 35"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -file gate.wad -nosound +map MAP01 -exec con.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .Run();
	const FShot before = ReadShot(home / "before.png"), shot = ReadShot(home / "con.png");
	std::filesystem::remove_all(home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	ASSERT_GT(shot.W, 0) << r.Output;
	ASSERT_EQ(shot.W, before.W);
	ASSERT_EQ(shot.H, before.H);
	const int W = shot.W, H = shot.H, bottom = H / 2;

	// Below the console the view is as it was (its lights may flicker a little); the line under
	// the console is black.
	int same = 0, total = 0;
	for (int y = bottom + 2; y < H; y += 2)
		for (int x = 0; x < W; x += 2, total++)
			same += shot.Same(before, x, y);
	EXPECT_GT(same, total * 9 / 10) << same << " of " << total;
	int black = 0;
	for (int x = 0; x < W; x++)
		black += shot.Luma(x, bottom) == 0;
	EXPECT_GT(black, W * 95 / 100);

	// Above it the picture is darker than the view was and textured, not one colour: the flat
	// at a quarter of its brightness with a quarter of the view through it. The text is left out
	// by its brightness.
	double sumBefore = 0, sum = 0, sumSq = 0;
	int count = 0;
	for (int y = 0; y < bottom; y++)
		for (int x = 0; x < W; x++)
		{
			const int l = shot.Luma(x, y);
			if (l > 110) continue;
			sum += l;
			sumSq += double(l) * l;
			sumBefore += before.Luma(x, y);
			count++;
		}
	ASSERT_GT(count, W * bottom / 2);
	const double mean = sum / count, deviation = std::sqrt(sumSq / count - mean * mean);
	EXPECT_LT(mean, sumBefore / count * 0.7) << "mean " << mean << ", before " << sumBefore / count;
	EXPECT_GT(deviation, 2.0) << "a uniform panel";

	// Sixteen-pixel rows from y = 0, the last at bottom - 56: the echoed word is on one of them
	// (the newest text, but a message may follow it), and the rows above hold more lines.
	const std::vector<uint8_t> glyphs[5] = {HexGlyph('X'), HexGlyph('Y'), HexGlyph('Z'), HexGlyph('Z'),
	                                        HexGlyph('Y')};
	const int rows = (bottom - 32) / 16;
	int wordRow = -1;
	for (int row = rows; row >= 1 && wordRow < 0; row--)
	{
		bool all = true;
		for (int i = 0; i < 5 && all; i++)
			all = GlyphContrast(shot, glyphs[i], 8 + 9 * i, row * 16 - 16) > 50;
		if (all) wordRow = row;
	}
	ASSERT_GT(wordRow, 0) << "no row shows XYZZY";
	int textRows = 0;
	for (int row = 1; row < wordRow; row++)
	{
		int bright = 0;
		for (int y = row * 16 - 16; y < row * 16; y++)
			for (int x = 8; x < W; x++)
				bright += shot.Luma(x, y) > 140;
		textRows += bright > 20;
	}
	// (The start-up's output has its blank lines.)
	EXPECT_GE(textRows, std::max(3, (wordRow - 1) / 2)) << "rows of text above the word, at row " << wordRow;

	// The input line: the prompt at x 8, orange, 36 pixels above the console's bottom.
	bool orange = false;
	EXPECT_GT(GlyphContrast(shot, HexGlyph(0x1C), 8, bottom - 36, &orange), 50);
	EXPECT_TRUE(orange);
}
