// The 8-bit drawers against a plain model written from the blend and light rules: seeded random
// records for every column and span slot in both blend forms, then the edge cases as one table.
#include <algorithm>
#include <cmath>

#include "simulation/actors/lightsources.h"
#include "drawertest.h"
#include "presentation/swrenderer/drawershared.h"

using namespace swrenderer;
using namespace drawertest;

namespace
{
	// --- the model -------------------------------------------------------------------------------

	uint8_t ModelPacked(uint32_t s)
	{
		// Each colour is a 10-bit field, red from bit 20, blue from bit 10 and green from bit 0,
		// with its five high bits on top. The OR fills the low five bits of each field with ones,
		// so ANDing with the word shifted down by 15 leaves the high bits side by side: red in 10
		// to 14, green in 5 to 9, blue in 0 to 4. White is 1020 per field, 1020 >> 5 is 31, and
		// the index comes out as 0x7FFF.
		const uint32_t u = s | 0x01F07C1F;
		return Rgb15ToPalette[(u & (u >> 15)) & 0x7FFF];
	}
	uint32_t ModelAddSat(uint32_t fg, uint32_t bg)
	{
		// Bits 10, 20 and 30 take the carries of green, blue and red. Where one is set, carry
		// minus carry >> 5 makes ones of that field's top five bits: for green, 1020 + 1020 =
		// 0x7F8 has 0x400 set, and 0x400 - 0x20 = 0x3E0 is ORed in, so ModelPacked reads 31.
		uint32_t s = fg + bg;
		return (s & 0x3FFFFFFF) | ((s & 0x40100400) - ((s >> 5) & 0x2008020));
	}
	uint32_t ModelSubSat(uint32_t a, uint32_t b)
	{
		// A guard bit is placed above each field before the subtraction. A field that goes below
		// zero uses up its guard, and the mask built from the remaining guards then zeroes it. For
		// green, 0x200 - 0x100 keeps the guard and gives 0x100, while 0x100 - 0x200 loses it and
		// gives 0.
		uint32_t s = (a | 0x40100400) - b;
		const uint32_t t = s & 0x40100400;
		return s & (t - (t >> 5));
	}
	enum Kind
	{
		KBlend,
		KAdd,
		KSub,
		KRevSub
	};
	uint8_t ModelPackedOp(Kind k, uint32_t fg, uint32_t bg)
	{
		switch (k)
		{
		case KBlend:
			return ModelPacked(fg + bg);
		case KAdd:
			return ModelPacked(ModelAddSat(fg, bg));
		case KSub:
			return ModelPacked(ModelSubSat(fg, bg));
		// KRevSub is the same subtraction with the operands swapped: the source is taken from the
		// background.
		default:
			return ModelPacked(ModelSubSat(bg, fg));
		}
	}
	uint8_t ModelColorOp(Kind k, uint32_t fg, uint32_t bg, int sa, int da)
	{
		int c[3];
		const int f[3] = {R(fg), G(fg), B(fg)}, b[3] = {R(bg), G(bg), B(bg)};
		for (int i = 0; i < 3; i++)
		{
			// The alphas are 16.16 fractions, so the shift by 18 removes 16 fraction bits and two
			// more to turn 8-bit channels into the 6-bit ones of Rgb18ToPalette. With both alphas
			// at 32768, 200 over 100 gives 37. Blend and add share this sum and differ just in the
			// alphas a caller passes.
			long long v;
			if (k == KBlend || k == KAdd)
				v = ((long long)sa * f[i] + (long long)da * b[i]) >> 18;
			else if (k == KSub)
				v = ((long long)sa * f[i] - (long long)da * b[i]) >> 18;
			else
				v = ((long long)da * b[i] - (long long)sa * f[i]) >> 18;
			// Subtraction can go negative and two full alphas can pass 63. Either would spill into
			// a neighbouring channel of the table index below, so each channel is held to 0..63
			// first.
			c[i] = int(std::min<long long>(std::max<long long>(v, 0), 63));
		}
		return Rgb18ToPalette[c[0] * 4096 + c[1] * 64 + c[2]];
	}

	// One drawer entry point and how the model is to imitate it. The kind is a plain int so that
	// the copy and fill markers can sit beside the Kind values.
	struct ColumnSlot
	{
		const char *name;
		ColumnRoutine routine;
		int kind;   // -1 copy, -2 fill, else Kind
		bool remap; // through the translation
		bool fill;  // a fill slot
	};

	const ColumnSlot ColumnSlots[] = {
	    {"ColumnCopy", &SWPixelFormatDrawers::ColumnCopy, -1, false, false},
	    {"ColumnCopyRemap", &SWPixelFormatDrawers::ColumnCopyRemap, -1, true, false},
	    {"ColumnFill", &SWPixelFormatDrawers::ColumnFill, -2, false, true},
	    {"ColumnFillBlend", &SWPixelFormatDrawers::ColumnFillBlend, KBlend, false, true},
	    {"ColumnFillAddSat", &SWPixelFormatDrawers::ColumnFillAddSat, KAdd, false, true},
	    {"ColumnFillSubSat", &SWPixelFormatDrawers::ColumnFillSubSat, KSub, false, true},
	    {"ColumnFillRevSubSat", &SWPixelFormatDrawers::ColumnFillRevSubSat, KRevSub, false, true},
	    {"ColumnBlend", &SWPixelFormatDrawers::ColumnBlend, KBlend, false, false},
	    {"ColumnBlendRemap", &SWPixelFormatDrawers::ColumnBlendRemap, KBlend, true, false},
	    {"ColumnAddSat", &SWPixelFormatDrawers::ColumnAddSat, KAdd, false, false},
	    {"ColumnAddSatRemap", &SWPixelFormatDrawers::ColumnAddSatRemap, KAdd, true, false},
	    {"ColumnSubSat", &SWPixelFormatDrawers::ColumnSubSat, KSub, false, false},
	    {"ColumnSubSatRemap", &SWPixelFormatDrawers::ColumnSubSatRemap, KSub, true, false},
	    {"ColumnRevSubSat", &SWPixelFormatDrawers::ColumnRevSubSat, KRevSub, false, false},
	    {"ColumnRevSubSatRemap", &SWPixelFormatDrawers::ColumnRevSubSatRemap, KRevSub, true, false},
	};

	class PalDrawers : public DrawerFixture
	{
	protected:
		// Gives the 256-byte table that the model sends texels through. Without a colormap the
		// translation itself is that table, so a record with a null colormap must have a
		// translation.
		const uint8_t *ModelTable(const DrawParams &p)
		{
			if (p.colormap == nullptr) return p.translation;
			// Light moves the row towards 0 and counts for at most 24 rows (0x180000 in 16.16).
			// Shade 30.5 with light 10 gives row 20; with light 30 it gives row 6. Comparing
			// before converting also sends a NaN or a huge light to the cap rather than through
			// the integer cast.
			const int dist = p.light < 24 ? int(p.light * 65536.0f) : 0x180000;
			int row = (p.shade - dist) >> 16;
			// The tables have 32 rows, so a shade beyond 31, which the random records do produce,
			// must stop at the last row.
			row = std::min(std::max(row, 0), 31);
			return p.colormap->Maps + row * 256;
		}
		// A fuzz column record: column x, rows top to bottom inclusive.
		ColumnParams FuzzRecord(FLightColormap *colormap, int x, int top, int bottom)
		{
			// No destination or count is set here, unlike the other column records: the place is
			// given by the viewport, x and the two rows.
			ColumnParams p;
			p.colormap = colormap;
			p.viewport = &Viewport;
			p.x = x;
			p.top = top;
			p.bottom = bottom;
			return p;
		}
		// The canvas after a classic fuzz of `rows` rows of column x from row `top`, the pattern
		// starting at `start`, darkened through the default light tables (the fixture's Maps).
		std::vector<uint8_t> ClassicFuzzPicture(int x, int top, int rows, int start) const
		{
			std::vector<uint8_t> picture = Snapshot();
			for (int i = 0; i < rows; i++)
			{
				// The pixel is both input and output, so the darkening depends on what the canvas
				// held before the fuzz. The pattern repeats after 50 entries, and each entry is a
				// row of 256 bytes in Maps.
				uint8_t &d = picture[At(x, top + i)];
				d = Maps[FuzzShades[(start + i) % 50] * 256 + d];
			}
			return picture;
		}
		// The fixture doesn't fill this; a test that reads through it must set its contents first.
		uint8_t Translation[256];
	};
} // namespace

TEST_F(PalDrawers, BuildsTheAlphaTablesFromThePalette)
{
	for (int a : {0, 1, 33, 64})
		for (int i : {0, 2, 200})
		{
			const uint32_t c = Pal(i);
			// An alpha of 64 is full strength, so (255 * 64) >> 4 = 1020 still fits the 10-bit
			// field. White at alpha 33 gives 525 per field.
			const uint32_t want = ((R(c) * a) >> 4) << 20 | ((B(c) * a) >> 4) << 10 | ((G(c) * a) >> 4);
			EXPECT_EQ(AlphaColors[a][i], want);
			// The inverse table is built from 255 minus each channel. Its mask clears bits 10 and
			// 20, the lowest bits of blue and red, which the saturating sums need for carries.
			EXPECT_EQ(InverseAlphaColors[a][i],
			          ((((255 - R(c)) * a) >> 4) << 20 | (((255 - B(c)) * a) >> 4) << 10 |
			           (((255 - G(c)) * a) >> 4)) &
			              0x3FEFFBFF);
		}
	// The trimmed table has no row for alpha 0: its row n belongs to alpha n + 1, so rows 0 and 62
	// are checked against alphas 1 and 63.
	EXPECT_EQ(AlphaColorsTrimmed[0][5], AlphaColors[1][5] & 0x3FEFFBFF);
	EXPECT_EQ(AlphaColorsTrimmed[62][9], AlphaColors[63][9] & 0x3FEFFBFF);
}

TEST_F(PalDrawers, ColumnSlotsMatchTheModelForRandomRecordsInBothBlendForms)
{
	// The 64 texels end right at the guard page, so fetching texel 64 faults even if the value
	// would not have been used.
	GuardedBytes source(64);
	for (int i = 0; i < 64; i++)
		source.data()[i] = uint8_t(Rng());
	for (int i = 0; i < 256; i++)
		Translation[i] = uint8_t(255 - i);
	for (bool colorForm : {false, true})
	{
		*r_blendmethod = colorForm;
		for (const ColumnSlot &slot : ColumnSlots)
		{
			for (int trial = 0; trial < 40; trial++)
			{
				SCOPED_TRACE(testing::Message()
				             << slot.name << " colour form " << colorForm << " trial " << trial);
				ColumnParams p;
				p.routine = slot.routine;
				// Six of the 40 trials have no colormap and are lit through the translation
				// instead.
				p.colormap = trial % 7 == 0 ? nullptr : &Colormap;
				p.translation = Translation;
				p.light = float(Rand(0, 300)) / 10.0f;
				// Shades up to row 40 and lights up to 30 go past both limits, so the clamping of
				// the row and the cap on light are exercised too.
				p.shade = Rand(0, 40) << 16 | Rand(0, 65535);
				// Counts of zero and below must leave the canvas alone, and the model's loop then
				// does nothing either. The largest count from the lowest start row ends at row 43,
				// inside the 46 rows of the view.
				const int count = Rand(-2, 40);
				const int x = Rand(0, ViewWindowWidth - 1), y = Rand(0, 4);
				p.SetDest(&Viewport, x, y);
				p.count = count;
				// Positions stay inside the 64 texels: the set-up guarantees that in the renderer.
				p.textureStep = Rand(0, 65536);
				// The distance covered up to the last pixel limits the start. With 40 pixels and a
				// step of one texel the start stays below texel 25, so the last read is texel 24 +
				// 39 = 63.
				const int64_t last = int64_t(p.textureStep) * std::max(count - 1, 0);
				p.texturePos = int32_t(Rand(0, int(std::max<int64_t>(0, (64 << 16) - 1 - last))));
				p.source = source.data();
				p.sourceAlpha = Rand(0, 65536);
				p.destAlpha = Rand(0, 65536);
				p.sourceBlend = AlphaColors[Rand(0, 64)];
				p.destBlend = AlphaColors[Rand(0, 64)];
				p.fillIndex = Rand(0, 255);
				p.fillColor = Pal(p.fillIndex) & 0xFFFFFF;
				// Trimming keeps bits 10 and 20 clear in the fill colour, as the packed sums use
				// them for carries and guards.
				p.fillPacked = AlphaColors[Rand(0, 64)][p.fillIndex] & 0x3FEFFBFF;

				// The model works on a copy of the whole canvas taken before the draw, so the
				// comparison also catches a pixel written outside the column.
				std::vector<uint8_t> want = Snapshot();
				const uint8_t *table = ModelTable(p);
				// Stepping in unsigned arithmetic keeps any wrap defined; the position is turned
				// back to signed before the shift that finds the texel.
				uint32_t pos = uint32_t(p.texturePos);
				for (int i = 0; i < count; i++, pos += uint32_t(p.textureStep))
				{
					uint8_t &d = want[At(x, y + i)];
					uint8_t texel = source.data()[int32_t(pos) >> 16];
					// The translation comes before the light table. With a null colormap the texel
					// passes through it twice, and 255 - (255 - i) gives i again.
					if (slot.remap) texel = Translation[texel];
					const uint8_t fg = table[texel];
					if (slot.kind == -1)
						d = fg;
					else if (slot.kind == -2)
						d = uint8_t(p.fillIndex);
					else if (colorForm)
						d = ModelColorOp(Kind(slot.kind), slot.fill ? p.fillColor : Pal(fg), Pal(d),
						                 p.sourceAlpha, p.destAlpha);
					else
						d = ModelPackedOp(Kind(slot.kind), slot.fill ? p.fillPacked : p.sourceBlend[fg],
						                  p.destBlend[d]);
				}
				p.DrawWith(Pal8);
				ASSERT_EQ(Snapshot(), want);
			}
		}
	}
}

TEST_F(PalDrawers, StencilColumnsBlendTheFillColourByCoverage)
{
	GuardedBytes source(16);
	// Coverage runs from 0 to 64. The texels used are multiples of 4 up to 60, so each maps to
	// itself and the first has no coverage at all.
	uint8_t coverage[256];
	for (int i = 0; i < 256; i++)
		coverage[i] = uint8_t(i % 65);
	for (int i = 0; i < 16; i++)
		source.data()[i] = uint8_t(i * 4);
	for (bool colorForm : {false, true})
	{
		*r_blendmethod = colorForm;
		for (bool add : {false, true})
		{
			ColumnParams p;
			p.translation = coverage; // null colormap: the translation is the table
			p.SetDest(&Viewport, 5, 0);
			p.count = 16;
			p.textureStep = 65536;
			p.source = source.data();
			p.fillIndex = 2;
			// The snapshot must be taken again on each pass, since the column still holds what the
			// previous combination drew.
			std::vector<uint8_t> want = Snapshot();
			const uint32_t fc = Pal(2);
			for (int i = 0; i < 16; i++)
			{
				uint8_t &d = want[At(5, i)];
				const int a = coverage[source.data()[i]];
				const uint32_t bg = Pal(d);
				if (add)
				{
					// Coverage 64 becomes weight 256. The shift by 10 removes that scale and two
					// colour bits, and the sum is capped at 63: at coverage 32, 255 over 100 gives
					// 56. This rule is the same for both settings of r_blendmethod, and at zero
					// coverage the pixel is still looked up again through the table.
					const int v = 4 * a;
					auto ch = [&](int f, int b) { return std::min((f * v + b * 256) >> 10, 63); };
					d = Rgb18ToPalette[ch(R(fc), R(bg)) * 4096 + ch(G(fc), G(bg)) * 64 + ch(B(fc), B(bg))];
				}
				else if (a != 0)
				{
					// Zero coverage has left the pixel untouched by now. Otherwise the two forms
					// round differently, so each has its own model: 6-bit channels here, sums of
					// the packed alpha tables in the other branch.
					if (colorForm)
					{
						// The weights add up to 256, so no cap is needed: at coverage 32, 255 over
						// 100 gives 44.
						const int v = 4 * a;
						auto ch = [&](int f, int b) { return (f * v + b * (256 - v)) >> 10; };
						d = Rgb18ToPalette[ch(R(fc), R(bg)) * 4096 + ch(G(fc), G(bg)) * 64 +
						                   ch(B(fc), B(bg))];
					}
					else
						d = ModelPacked(AlphaColors[a][2] + AlphaColors[64 - a][d]);
				}
			}
			if (add)
				Pal8.ColumnStencilAddSat(p);
			else
				Pal8.ColumnStencil(p);
			EXPECT_EQ(Snapshot(), want) << "add " << add << " colour form " << colorForm;
		}
	}
}

TEST_F(PalDrawers, SpanSlotsMatchTheModelForSquareAndOddTextures)
{
	struct SpanSlot
	{
		SpanRoutine routine;
		int kind;
		bool masked;
	};
	const SpanSlot slots[] = {
	    {&SWPixelFormatDrawers::SpanCopy, -1, false},
	    {&SWPixelFormatDrawers::SpanMask, -1, true},
	    {&SWPixelFormatDrawers::SpanBlend, KBlend, false},
	    {&SWPixelFormatDrawers::SpanMaskBlend, KBlend, true},
	    {&SWPixelFormatDrawers::SpanAddSat, KAdd, false},
	    {&SWPixelFormatDrawers::SpanMaskAddSat, KAdd, true},
	};
	// The classic flat, two sizes walked by top bits, an odd size and a single texel.
	for (auto [w, h] :
	     {std::pair{64, 64}, std::pair{128, 32}, std::pair{2, 256}, std::pair{96, 40}, std::pair{1, 1}})
	{
		// The buffer holds exactly w * h texels, so one coordinate rounded up past the edge reads
		// the guard page.
		GuardedBytes source(size_t(w * h));
		// About a third of the texels are forced to 0, which gives the masked slots plenty of
		// holes to skip.
		for (int i = 0; i < w * h; i++)
			source.data()[i] = uint8_t(Rng() % 3 == 0 ? 0 : Rng());
		for (bool colorForm : {false, true})
		{
			*r_blendmethod = colorForm;
			for (const SpanSlot &slot : slots)
			{
				for (int trial = 0; trial < 20; trial++)
				{
					SpanParams p;
					p.routine = slot.routine;
					p.colormap = &Colormap;
					p.light = float(Rand(0, 30));
					p.shade = Rand(0, 31) << 16;
					p.viewport = &Viewport;
					p.y = Rand(0, ViewWindowHeight - 1);
					p.x1 = Rand(0, ViewWindowWidth - 1);
					// An end one short of the start is an empty span, which must draw nothing.
					p.x2 = Rand(p.x1 - 1, ViewWindowWidth - 1);
					p.textureWidth = w;
					p.textureHeight = h;
					p.source = source.data();
					// The full 32-bit range stands for one trip across the texture, so random
					// positions and steps are valid as they are and wrap by unsigned overflow.
					p.xPos = uint32_t(Rng());
					p.yPos = uint32_t(Rng());
					p.xStep = int32_t(Rng());
					p.yStep = int32_t(Rng());
					p.sourceAlpha = Rand(0, 65536);
					p.destAlpha = Rand(0, 65536);
					p.sourceBlend = AlphaColors[Rand(0, 64)];
					p.destBlend = AlphaColors[Rand(0, 64)];
					std::vector<uint8_t> want = Snapshot();
					const uint8_t *table = ModelTable(p);
					uint32_t xp = p.xPos, yp = p.yPos;
					for (int x = p.x1; x <= p.x2; x++, xp += uint32_t(p.xStep), yp += uint32_t(p.yStep))
					{
						// Scaling the top 16 bits by the size works for sizes that aren't powers
						// of two and stays below the size. Halfway across a width of 96, 0x8000 *
						// 96 >> 16 is 48.
						const uint32_t u = ((xp >> 16) * uint32_t(w)) >> 16,
						               v = ((yp >> 16) * uint32_t(h)) >> 16;
						if (w == 64 && h == 64)
						{
							// For the 64 by 64 flat the scaling must agree with simply taking the
							// top six bits of each coordinate.
							EXPECT_EQ(u * 64 + v, ((xp >> 26) << 6) | (yp >> 26));
						}
						// Texels are stored column by column, so u is multiplied by the height.
						const uint8_t texel = source.data()[u * uint32_t(h) + v];
						// The hole test looks at the raw texel, before lighting, because a lit
						// value of 0 is an ordinary colour. The coordinates still advance past a
						// hole.
						if (slot.masked && texel == 0) continue;
						uint8_t &d = want[At(x, p.y)];
						const uint8_t fg = table[texel];
						if (slot.kind < 0)
							d = fg;
						else if (colorForm)
							d = ModelColorOp(Kind(slot.kind), Pal(fg), Pal(d), p.sourceAlpha, p.destAlpha);
						else
							d = ModelPackedOp(Kind(slot.kind), p.sourceBlend[fg], p.destBlend[d]);
					}
					p.DrawWith(Pal8);
					ASSERT_EQ(Snapshot(), want) << w << "x" << h << " trial " << trial;
				}
			}
		}
	}
}

// --- the Parts' cases, one table -------------------------------------------------------------

// Spans wider than the drawer's blocks of addresses, so that blocks follow one another and end
// short of a whole block.
TEST_F(PalDrawers, SpansOfHundredsOfPixelsMatchTheModelAcrossBlocks)
{
	MakeCanvas(700, 3, false, 0, 0);
	for (auto [w, h] : {std::pair{64, 64}, std::pair{256, 128}, std::pair{2, 512}})
	{
		GuardedBytes source(size_t(w * h));
		for (int i = 0; i < w * h; i++)
			source.data()[i] = uint8_t(Rng());
		for (int trial = 0; trial < 10; trial++)
		{
			SpanParams p;
			p.routine = &SWPixelFormatDrawers::SpanCopy;
			p.colormap = &Colormap;
			p.light = float(Rand(0, 30));
			p.shade = Rand(0, 31) << 16;
			p.viewport = &Viewport;
			p.y = Rand(0, 2);
			p.x1 = Rand(0, 40);
			// With these limits a span covers at least 261 pixels.
			p.x2 = Rand(300, 699);
			p.textureWidth = w;
			p.textureHeight = h;
			p.source = source.data();
			p.xPos = uint32_t(Rng()), p.yPos = uint32_t(Rng());
			p.xStep = int32_t(Rng()), p.yStep = int32_t(Rng());
			std::vector<uint8_t> want = Snapshot();
			// The table comes from the record itself, so this case tests the addressing; the light
			// rules are modelled in the shorter span test.
			const uint8_t *table = p.LightTable(&Viewport);
			uint32_t u = p.xPos, v = p.yPos;
			for (int x = p.x1; x <= p.x2; x++, u += uint32_t(p.xStep), v += uint32_t(p.yStep))
				want[At(x, p.y)] = table[source.data()[(((u >> 16) * uint32_t(w)) >> 16) * uint32_t(h) +
				                                       (((v >> 16) * uint32_t(h)) >> 16)]];
			p.DrawWith(Pal8);
			ASSERT_EQ(Snapshot(), want) << w << "x" << h << " trial " << trial;
		}
	}
}

TEST_F(PalDrawers, LightTableAndBrightnessEdgeCases)
{
	DrawParams p;
	p.colormap = &Colormap;
	p.light = 30;
	p.shade = 0x100000;
	EXPECT_EQ(p.LightTable(&Viewport), Maps); // 16 - 24 clamps up to row 0
	p.colormap = nullptr;
	p.translation = Translation;
	// With no colormap the translation is returned as it is, whatever light and shade say.
	EXPECT_EQ(p.LightTable(&Viewport), Translation);
	// Brightness is 256 at row 0 and 8 at row 31, eight steps to a row. A NaN light must still end
	// at full brightness for shade 0.
	EXPECT_EQ(ShadeBrightness(24, 0), 256u);
	EXPECT_EQ(ShadeBrightness(0, 31 << 16), 8u);
	EXPECT_EQ(ShadeBrightness(std::nanf(""), 0), 256u);
	// Packed saturating add of two whites gives white.
	const uint32_t s = ModelAddSat(AlphaColors[64][2], AlphaColors[64][2]);
	(void)s;
	ColumnParams c;
	c.routine = &SWPixelFormatDrawers::ColumnFillAddSat;
	c.SetDest(&Viewport, 0, 0);
	c.count = 1;
	c.fillPacked = AlphaColors[64][2];
	c.destBlend = AlphaColors[64];
	// Palette entry 2 is the white the fixture put there. White added to white overflows every
	// packed field, so the result stays white just if each field saturates on its own.
	Canvas->GetPixels()[At(0, 0)] = 2;
	*r_blendmethod = false;
	c.DrawWith(Pal8);
	EXPECT_EQ(Pal(Canvas->GetPixels()[At(0, 0)]) & 0xFFFFFF, 0xFFFFFFu);
	ShadeParams sp;
	// A channel of 255 becomes 256, so full light multiplies by exactly one, while 128 stays 128.
	// The tint alone is enough to rule out the simple shade.
	FLightColormap tint{Maps, 0x00FF8000, 0, 0, nullptr};
	DrawParams head;
	head.colormap = &tint;
	sp = ShadeParams::FromColormap(head);
	EXPECT_EQ(sp.lightRed, 256);
	EXPECT_EQ(sp.lightGreen, 128);
	EXPECT_FALSE(sp.simpleShade);
}

TEST_F(PalDrawers, WallOfThreeHundredRowsOverA128TexelColumnIsDrawnIn128And128And44)
{
	MakeCanvas(8, 310, false, 0, 0);
	GuardedBytes texels(128);
	for (int i = 0; i < 128; i++)
		texels.data()[i] = uint8_t(i + 1);
	// The row arrays are indexed by screen column. As x2 is exclusive, column 1 is the one drawn,
	// and its bottom row of 300 is exclusive as well.
	int16_t tops[8] = {}, bottoms[8] = {};
	tops[1] = 0;
	bottoms[1] = 300;
	WallParams w;
	w.colormap = nullptr;
	uint8_t identity[256];
	for (int i = 0; i < 256; i++)
		identity[i] = uint8_t(i);
	w.translation = identity;
	w.x1 = 1;
	w.x2 = 2;
	w.topRows = tops;
	w.bottomRows = bottoms;
	w.textureWidth = 1;
	w.textureHeight = 128;
	w.fracBits = 16;
	w.pixels = texels.data();
	w.centerY = 0;
	w.mapCenterX = 0;
	// v = row / 128 (one texel per row), w = 1.
	w.wOrigin = 1;
	// One row is one texel, so the 300 rows go round the 128 texels more than twice and the
	// texture has to repeat.
	w.vPerRow = 1.0f / 128;
	w.vOrigin = -0.5f / 128; // row 0's centre maps to v = 0
	w.viewport = &Viewport;
	w.routine = &SWPixelFormatDrawers::WallCopy;
	w.DrawWith(Pal8);
	const uint8_t *px = Canvas->GetPixels();
	for (int y = 0; y < 300; y++)
		ASSERT_EQ(px[y * Canvas->GetPitch() + 1], uint8_t((y % 128) + 1)) << "row " << y;
	// Wall still holds the last piece after the draw: 300 - 2 * 128 = 44 rows, starting at row
	// 256.
	EXPECT_EQ(Pal8.Wall.count, 44);
	EXPECT_EQ(Pal8.Wall.destY, 256);
}

TEST_F(PalDrawers, WallRunCutAtAnyColumnChangesNoPixel)
{
	MakeCanvas(80, 60, false, 0, 0);
	GuardedBytes texels(32 * 72);
	// Zero texels are mixed in for the masked routine, whose holes must also fall in the same
	// places after a cut.
	for (size_t i = 0; i < texels.size(); i++)
		texels.data()[i] = uint8_t(Rng() % 4 == 0 ? 0 : Rng());
	int16_t tops[80], bottoms[80];
	for (int x = 0; x < 80; x++)
	{
		tops[x] = int16_t(Rand(0, 20));
		// The bottom is never above the top but may equal it, so empty columns occur within a run.
		bottoms[x] = int16_t(Rand(tops[x], 60));
	}
	WallParams w;
	w.colormap = &Colormap;
	w.shade = 20 << 16;
	w.x1 = 0;
	w.x2 = 80;
	w.topRows = tops;
	w.bottomRows = bottoms;
	w.textureWidth = 32;
	w.textureHeight = 72;
	w.fracBits = 32 - 7;
	w.pixels = texels.data();
	w.centerY = 30;
	w.mapCenterX = 40;
	w.uOrigin = 0.3f, w.uPerColumn = 0.011f, w.uPerRow = 0.0002f;
	w.vOrigin = 0.2f, w.vPerColumn = 0.001f, w.vPerRow = 0.02f;
	w.wOrigin = 1.0f, w.wPerColumn = 0.004f, w.wPerRow = 0.0001f;
	w.columnLight = 2.0f;
	w.columnLightStep = 0.25f;
	w.viewport = &Viewport;
	for (WallRoutine routine : {&SWPixelFormatDrawers::WallCopy, &SWPixelFormatDrawers::WallMask})
	{
		w.routine = routine;
		// Each routine starts from fresh noise, and the record's range and light are set again to
		// match it.
		MakeCanvas(80, 60, false, 0, 0);
		const std::vector<uint8_t> before = Snapshot();
		w.x1 = 0, w.x2 = 80, w.columnLight = 2.0f;
		w.DrawWith(Pal8);
		const std::vector<uint8_t> whole = Snapshot();
		for (int cut : {1, 17, 40, 79})
		{
			// Both halves must be drawn over the same background as the whole run; otherwise holes
			// would show what was drawn earlier.
			std::copy(before.begin(), before.end(), Canvas->GetPixels());
			WallParams left = w, right = w;
			left.x2 = cut;
			right.x1 = cut;
			// The light belongs to the first column of a run, so the right part has to start
			// further along: 6.25 for a cut at 17. Quarters are exact in floating point, so no
			// rounding creeps in. The texture gradients count from mapCenterX and need no change.
			right.columnLight = 2.0f + 0.25f * cut;
			left.DrawWith(Pal8);
			right.DrawWith(Pal8);
			EXPECT_EQ(Snapshot(), whole) << "cut at " << cut;
		}
	}
}

TEST_F(PalDrawers, ClassicFuzzOf120RowsFrom45EndsAt15)
{
	*r_fuzzscale = false;
	MakeCanvas(4, 130, false, 0, 0);
	// This global isn't set by the fixture, so each fuzz test gives it a value to suit its own
	// canvas.
	FuzzViewHeight = 128;
	Pal8.FuzzPos = 45;
	const ColumnParams p = FuzzRecord(&Colormap, 2, 1, 120);
	const std::vector<uint8_t> want = ClassicFuzzPicture(2, 1, 120, 45);
	Pal8.ColumnFuzz(p);
	EXPECT_EQ(Snapshot(), want);
	// The position carries over from one column to the next: 45 + 120 = 165, and three whole
	// patterns of 50 leave 15.
	EXPECT_EQ(Pal8.FuzzPos, 15);
	// Views of two rows or less draw no fuzz at all.
	FuzzViewHeight = 0;
	const std::vector<uint8_t> before = Snapshot();
	Pal8.ColumnFuzz(p);
	EXPECT_EQ(Snapshot(), before);
}

// The fuzz darkens through the view's default light tables: the thing's own colormap (a
// coloured sector's, or none) plays no part.
TEST_F(PalDrawers, FuzzDarkensThroughTheDefaultTablesWhateverTheThingsColormap)
{
	*r_fuzzscale = false;
	MakeCanvas(4, 40, false, 0, 0);
	FuzzViewHeight = 38;
	uint8_t tinted[32 * 256];
	// These bytes follow a different formula from the fixture's Maps, so darkening through the
	// sector's tables would show up in the picture.
	for (int i = 0; i < 32 * 256; i++)
		tinted[i] = uint8_t(i * 3 + 1);
	FLightColormap sectorColour;
	sectorColour.Maps = tinted;
	sectorColour.Color = 0x00FF8080;
	for (FLightColormap *colormap : {&sectorColour, static_cast<FLightColormap *>(nullptr)})
	{
		SCOPED_TRACE(colormap != nullptr ? "coloured sector" : "no colormap");
		// ColumnFuzz moves the position on, so without this reset the second pass would start at
		// 30 while its model starts at 0.
		Pal8.FuzzPos = 0;
		const ColumnParams p = FuzzRecord(colormap, 1, 1, 30);
		const std::vector<uint8_t> want = ClassicFuzzPicture(1, 1, 30, 0);
		Pal8.ColumnFuzz(p);
		EXPECT_EQ(Snapshot(), want);
	}
	// The fixture doesn't restore this global, so it is put back to the value at which no fuzz is
	// drawn.
	FuzzViewHeight = 0;
}

TEST_F(PalDrawers, FuzzShadeTableFollowsTheStepRule)
{
	const int expected[50] = {6,  11, 6,  11, 6,  6,  11, 6, 6, 11, 6, 6,  6, 11, 6,  6, 6,
	                          11, 15, 18, 21, 6,  11, 15, 6, 6, 6,  6, 11, 6, 11, 6,  6, 11,
	                          15, 6,  6,  11, 15, 18, 21, 6, 6, 6,  6, 11, 6, 6,  11, 6};
	EXPECT_TRUE(std::equal(expected, expected + 50, FuzzShades));
}

TEST_F(PalDrawers, ParticleOfOneRowSamplesShapeRow32)
{
	*gl_particles_style = 1;
	MakeCanvas(8, 8, false, 0, 0);
	std::vector<uint8_t> want = Snapshot();
	const int a = ParticleShapes[1][5][32];
	// A full shape value of 128 leaves the alpha unchanged, at 200 out of 256; smaller values
	// scale it down.
	const int wgt = 200 * a >> 7;
	const uint32_t bg = Pal(want[At(1, 1)]);
	const uint32_t color = 0x00FF4020;
	// The 8-bit result is finished before it is cut to 6 bits. Merging the two shifts gives the
	// same number, but the palette index needs the 6-bit range.
	auto ch = [&](int c, int b) { return ((c * wgt + b * (256 - wgt)) >> 8) >> 2; };
	want[At(1, 1)] = Rgb18ToPalette[ch(0xFF, R(bg)) * 4096 + ch(0x40, G(bg)) * 64 + ch(0x20, B(bg))];
	// The last argument is a 16.16 shape column, so 5 << 16 picks the column 5 read above.
	Pal8.ParticleColumn(1, 1, 1, color, 200, 5 << 16);
	EXPECT_EQ(Snapshot(), want);
	// Round shapes: the corner is empty, the centre full.
	EXPECT_EQ(ParticleShapes[1][0][0], 0);
	// Shape 0 is full even in the corner, unlike the round shape 1.
	EXPECT_EQ(ParticleShapes[0][0][0], 128);
	EXPECT_EQ(ParticleShapes[1][32][32], 128);
}

TEST_F(PalDrawers, VoxelRunsOfWidthThreeAndZero)
{
	MakeCanvas(16, 16, false, 0, 0);
	GuardedBytes voxels(4);
	for (int i = 0; i < 4; i++)
		voxels.data()[i] = uint8_t(10 + i);
	ColumnParams p;
	p.colormap = &Colormap;
	p.viewport = &Viewport;
	VoxelRun runs[2];
	// The first run covers columns 2 to 4 and rows 3 to 6, one voxel per row. The second has width
	// 0 and must leave column 9 untouched.
	runs[0] = {2, 3, 3, 4, 0, 65536, voxels.data(), 4};
	runs[1] = {9, 3, 0, 4, 0, 65536, voxels.data(), 4};
	std::vector<uint8_t> want = Snapshot();
	for (int row = 0; row < 4; row++)
		for (int x = 2; x < 5; x++)
			want[size_t((3 + row) * Canvas->GetPitch() + x)] = Maps[10 + row];
	Pal8.VoxelRuns(p, runs, 2);
	EXPECT_EQ(Snapshot(), want);
	const std::vector<uint8_t> before = Snapshot();
	Pal8.VoxelRuns(p, runs, 0);
	EXPECT_EQ(Snapshot(), before);
}

TEST_F(PalDrawers, FadedSkyAboveTheTextureIsTheTopColour)
{
	MakeCanvas(4, 40, false, 0, 0);
	GuardedBytes front(8);
	for (int i = 0; i < 8; i++)
		front.data()[i] = uint8_t(i + 3);
	SkyParams p;
	p.SetDest(&Viewport, 1, 0);
	p.count = 30;
	p.frontSource = front.data();
	p.frontHeight = 8;
	// This is 512 texels above the texture. Thirty rows at one texel each get no further than
	// -483, so the fade is long complete and no row shows the texture.
	p.texturePos = -0x2000000;
	p.textureStep = 0x10000;
	p.topColor = 0xFF080808;
	p.bottomColor = 0xFF0F0F0F;
	p.fadeSky = true;
	Pal8.SkyOneLayer(p);
	// The table takes five bits per channel, and 8 >> 3 is 1 for each of them.
	const uint8_t top = Rgb15ToPalette[(1 << 10) | (1 << 5) | 1];
	for (int y = 0; y < 30; y++)
		EXPECT_EQ(Canvas->GetPixels()[y * Canvas->GetPitch() + 1], top) << y;
	// A still column (step 0) writes its count and nothing else.
	MakeCanvas(4, 40, false, 0, 0);
	std::vector<uint8_t> before = Snapshot();
	// MakeCanvas has replaced the canvas, so the destination must be set again before the record
	// is reused.
	p.SetDest(&Viewport, 1, 0);
	p.textureStep = 0;
	p.texturePos = 0x800000;
	Pal8.SkyOneLayer(p);
	std::vector<uint8_t> after = Snapshot();
	for (size_t i = 0; i < after.size(); i++)
	{
		if (i % size_t(Canvas->GetPitch()) != 1 || i / size_t(Canvas->GetPitch()) >= 30)
		{
			ASSERT_EQ(after[i], before[i]);
		}
	}
}

TEST_F(PalDrawers, SlopedSpansOf15And16And17Pixels)
{
	MakeCanvas(64, 8, false, 0, 0);
	Viewport.ViewWindow.CenterX = 32;
	Viewport.ViewWindow.CenterY = 4;
	GuardedBytes texels(64 * 64);
	for (int i = 0; i < 64 * 64; i++)
		texels.data()[i] = uint8_t(i * 31 + 7);
	// Starting at column 3, even the 15-pixel span ends at column 17 and so crosses the boundary
	// at 16.
	for (int n : {15, 16, 17})
	{
		SpanParams p;
		p.colormap = &Colormap;
		p.viewport = &Viewport;
		p.y = 2;
		p.x1 = 3;
		p.x2 = 3 + n - 1;
		p.source = texels.data();
		p.textureWidthBits = 6;
		p.textureHeightBits = 6;
		// Depth grows along the row so the divisions matter.
		const FVector3 a(0.01f, 0.0f, 1.0f), u(1e7f, 0.0f, 3e8f), v(0.0f, 2e7f, 1e8f);
		std::vector<uint8_t> want = Snapshot();
		// Texture coordinates are divided out at every 16th screen column and stepped between,
		// whatever column the span starts at.
		auto at = [&](const FVector3 &g, int x)
		{ return double(g.X) * double(x - 32) + double(g.Y) * double(4 - p.y) + double(g.Z); };
		std::vector<std::pair<uint32_t, uint32_t>> coords;
		for (int x = p.x1; x <= p.x2; x++)
		{
			// Blocks are aligned to the screen, not to the span: column 3 belongs to the block
			// from 0 to 16, so its values are worked out from a column that isn't drawn.
			const int b0 = x & ~15, b1 = b0 + 16;
			const double u0 = at(u, b0) / at(a, b0), v0 = at(v, b0) / at(a, b0);
			const double u1 = at(u, b1) / at(a, b1), v1 = at(v, b1) / at(a, b1);
			// Going through int64_t keeps negative steps defined; the cut to 32 bits then wraps
			// round the texture.
			const uint32_t su = uint32_t(int64_t((u1 - u0) / 16)), sv = uint32_t(int64_t((v1 - v0) / 16));
			coords.push_back({uint32_t(int64_t(u0)) + su * uint32_t(x - b0),
			                  uint32_t(int64_t(v0)) + sv * uint32_t(x - b0)});
		}
		ASSERT_EQ(int(coords.size()), n);
		const uint8_t *table = ModelTable(p);
		for (int i = 0; i < n; i++)
			want[At(p.x1 + i, p.y)] =
			    table[texels.data()[((coords[i].first >> 26) << 6) | (coords[i].second >> 26)]];
		Pal8.SlopeSpan(p, a, u, v, false, 0, 0, 0, 0, nullptr);
		EXPECT_EQ(Snapshot(), want) << n << " pixels";
	}
}

TEST_F(PalDrawers, ASlopedRowCutAtAnyColumnDrawsAlikeInBothFormats)
{
	GuardedBytes texels8(64 * 64);
	std::vector<uint32_t> texels32(64 * 64);
	for (int i = 0; i < 64 * 64; i++)
	{
		texels8.data()[i] = uint8_t(i * 31 + 7);
		// The multiplication and shift come before the OR, giving 24 scattered colour bits under a
		// full alpha byte.
		texels32[size_t(i)] = 0xFF000000u | uint32_t(i) * 2654435761u >> 8;
	}
	const FVector3 a(0.013f, 0.002f, 0.9f), u(1.1e7f, 3e5f, 3e8f), v(2e5f, 2e7f, 1e8f);
	for (bool bgra : {false, true})
	{
		SCOPED_TRACE(bgra ? "true colour" : "8-bit");
		MakeCanvas(80, 8, bgra, 0, 0);
		Viewport.ViewWindow.CenterX = 37;
		Viewport.ViewWindow.CenterY = 4;
		SWPixelFormatDrawers &drawers = bgra ? static_cast<SWPixelFormatDrawers &>(True32) : Pal8;
		auto draw = [&](int x1, int x2)
		{
			SpanParams p;
			p.colormap = &Colormap;
			p.viewport = &Viewport;
			p.y = 1;
			p.x1 = x1;
			p.x2 = x2;
			// The texel type has to match the canvas format, as the record carries just an untyped
			// pointer.
			p.source = bgra ? static_cast<const void *>(texels32.data()) : texels8.data();
			p.textureWidthBits = 6;
			p.textureHeightBits = 6;
			// Distance shading on, so the light ramp along the row is part of what must not move.
			drawers.SlopeSpan(p, a, u, v, true, 3.0f, 24 << 16, 5, 9, &Colormap);
		};
		const std::vector<uint8_t> before = Snapshot();
		draw(2, 77);
		const std::vector<uint8_t> whole = Snapshot();
		// Cuts at 15, 16 and 17 fall round a block boundary; 2 and 76 leave a piece of a single
		// pixel. Both ends of a span are inclusive, so the second piece starts at cut + 1.
		for (int cut : {2, 9, 15, 16, 17, 40, 63, 76})
		{
			std::copy(before.begin(), before.end(), Canvas->GetPixels());
			draw(2, cut);
			draw(cut + 1, 77);
			EXPECT_EQ(Snapshot(), whole) << "cut after column " << cut;
		}
	}
}

TEST_F(PalDrawers, SeventeenLightsGiveSixteenAndALightAtTwiceItsRadiusAddsNothing)
{
	std::vector<FLightSource> sources(17);
	std::vector<FLightNode> nodes(17);
	int32_t args[5] = {255, 128, 64, 0, 0};
	// The first three arguments are red, green and blue, which gives the 0xFF8040 expected below.
	for (int i = 0; i < 17; i++)
	{
		sources[i].Active = true;
		sources[i].CurrentRadius = 64;
		sources[i].Args = args;
		sources[i].Pos = DVector3(0, 10 + i, 0);
		nodes[i].light = &sources[i];
		// The nodes form a list closed by null. It has one light more than the column state takes,
		// and the gathering must stop at 16 without running past its array.
		nodes[i].targetNext = i < 16 ? &nodes[i + 1] : nullptr;
	}
	WallParams w;
	w.lights = &nodes[0];
	w.centerX = 32, w.centerY = 20, w.focalY = 32;
	w.screenStartColumn = 0, w.screenEndColumn = 64;
	w.screenStartDepth = w.screenEndDepth = 10;
	w.viewRotation[0] = 1, w.viewRotation[3] = 1; // view x = dx, depth = dy
	WallColumnState state;
	GatherColumnLights(state, w, 32, 20);
	EXPECT_EQ(state.lightCount, 16);
	EXPECT_EQ(state.lights[0].color, 0xFF8040u);

	ColumnLight lights[17];
	for (ColumnLight &l : lights)
		l = {0x00FFFFFF, 0.0f, 0.0f, 0.0f, 128.0f / 10.0f};
	LightSum atLight = WallLightSum(lights, 1, 0.0f);
	EXPECT_EQ(atLight.r, 255u);         // full strength at distance 0: 256 * 255 / 256
	// Distance 20 times the factor 128 / 10 is 256, which uses up the full strength of 256 and
	// leaves nothing.
	lights[0].distanceSquared = 400.0f; // 2 x radius 10
	EXPECT_FALSE(WallLightSum(lights, 1, 0.0f).Any());
}
