// The toolkit's TrueType reader against FreeType on DejaVu Sans (character map, metrics, names and
// every glyph's mask), on a collection built from two faces, and on small fonts the tests build
// to reach composites, character-map corners and the reader's errors.
#include "widgets/core/truetypefont.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	const char *const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	const char *const DejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

	// A file that can't be opened gives an empty vector, because the stream's first read already
	// meets the end. The tests take empty as "not installed" and skip.
	std::vector<uint8_t> ReadFile(const char *path)
	{
		std::ifstream file(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
	}

	// Takes the bytes by value and moves them on, so a caller that passes a named vector keeps its
	// own copy to mutate or compare later.
	std::shared_ptr<TrueTypeFontFileData> Data(std::vector<uint8_t> bytes)
	{
		return std::make_shared<TrueTypeFontFileData>(std::move(bytes));
	}

	// Reaches just what the constructor refuses, as no glyph is loaded here. An empty result means
	// the font was accepted, and an exception that isn't a runtime_error escapes and fails the
	// test.
	std::string ErrorOf(std::vector<uint8_t> bytes, int face = 0)
	{
		try
		{
			TrueTypeFont font(Data(std::move(bytes)), face);
		}
		catch (const std::runtime_error &error)
		{
			return error.what();
		}
		return "";
	}

	// Big-endian, as font files are. Bits above the low sixteen are dropped, so negative values
	// are first cast to a 16-bit type by the callers.
	void Put16(std::vector<uint8_t> &out, uint32_t v)
	{
		out.push_back(uint8_t(v >> 8));
		out.push_back(uint8_t(v));
	}

	void Put32(std::vector<uint8_t> &out, uint32_t v)
	{
		Put16(out, v >> 16);
		Put16(out, v & 0xFFFF);
	}

	// No bounds check: the caller must know that four bytes lie at this offset. The same holds for
	// Set32.
	uint32_t Get32(const std::vector<uint8_t> &in, size_t at)
	{
		return (uint32_t(in[at]) << 24) | (uint32_t(in[at + 1]) << 16) | (uint32_t(in[at + 2]) << 8) |
		       in[at + 3];
	}

	void Set32(std::vector<uint8_t> &in, size_t at, uint32_t v)
	{
		in[at] = uint8_t(v >> 24);
		in[at + 1] = uint8_t(v >> 16);
		in[at + 2] = uint8_t(v >> 8);
		in[at + 3] = uint8_t(v);
	}

	class FreeTypeFace
	{
	public:
		explicit FreeTypeFace(const char *path)
		{
			// If either call fails, face stays null, which the fixture's SetUp asserts against.
			if (FT_Init_FreeType(&library) == 0) FT_New_Face(library, path, 0, &face);
		}
		~FreeTypeFace()
		{
			// A face belongs to its library, and closing the library frees its faces as well, so
			// the face has to go first.
			if (face) FT_Done_Face(face);
			if (library) FT_Done_FreeType(library);
		}
		FT_Library library = nullptr;
		FT_Face face = nullptr;
	};

	// googletest builds a new fixture for each test, so a transform or pixel size set on the
	// reference face in one test can't leak into another.
	class DejaVu : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			bytes = ReadFile(DejaVuSans);
			// Must come before the check on the reference face: with the file missing that face is
			// null too, and the test would fail instead of being skipped.
			if (bytes.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
			ASSERT_NE(reference.face, nullptr);
			// The font gets a copy, and bytes stays untouched for the tests that cut, patch or
			// join files.
			font = std::make_unique<TrueTypeFont>(Data(bytes), 0);
		}
		std::vector<uint8_t> bytes;
		FreeTypeFace reference{DejaVuSans};
		std::unique_ptr<TrueTypeFont> font;
	};

	TEST_F(DejaVu, CharacterMapGivesFreeTypesGlyphForEveryCodePoint)
	{
		FT_UInt glyph = 0;
		FT_ULong code = FT_Get_First_Char(reference.face, &glyph);
		int count = 0;
		// FreeType reports glyph 0 once the map is exhausted, which ends the walk. Just the mapped
		// code points are visited, so the unmapped case needs its own check below.
		while (glyph != 0)
		{
			ASSERT_EQ(font->GetGlyphIndex(uint32_t(code)), glyph) << "U+" << std::hex << code;
			count++;
			code = FT_Get_Next_Char(reference.face, code, &glyph);
		}
		// Without a lower bound an empty walk would pass, since the loop's assertion would not
		// have run at all.
		EXPECT_GT(count, 3000);
		EXPECT_EQ(font->GetGlyphIndex(0x10FFFF), 0u);
	}

	TEST_F(DejaVu, TextMetricsAreTheTypographicValuesScaled)
	{
		auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(reference.face, FT_SFNT_OS2));
		ASSERT_NE(os2, nullptr);
		// Pixels per font unit: in a font of 2048 units an em, a value of 1024 becomes 8 at this
		// size.
		const double scale = 16.0 / reference.face->units_per_EM;
		TrueTypeTextMetrics metrics = font->GetTextMetrics(16.0);
		EXPECT_DOUBLE_EQ(metrics.ascender, os2->sTypoAscender * scale);
		EXPECT_DOUBLE_EQ(metrics.descender, os2->sTypoDescender * scale);
		EXPECT_DOUBLE_EQ(metrics.lineGap, os2->sTypoLineGap * scale);
		EXPECT_LT(metrics.descender, 0.0);
	}

	// worstCell is the largest difference between the two levels of one cell; ours and theirs are
	// the plain sums of levels. The sums reveal a bias spread thinly over many cells, which
	// worstCell would miss.
	struct MaskComparison
	{
		int worstCell = 0;
		double ours = 0.0;
		double theirs = 0.0;
	};

	// Both masks on one grid: ours from (leftSideBearing, yOffset), FreeType's from
	// (bitmap_left, -bitmap_top), x in thirds of a pixel.
	MaskComparison Compare(const TrueTypeGlyph &glyph, const FT_Bitmap &bitmap, int left, int top)
	{
		MaskComparison result;
		// The union of the two boxes, so ink that one side has outside the other's box still
		// counts as a difference. Rows grow downwards, while bitmap_top is measured up from the
		// baseline: a top of 12 is row -12.
		const int x0 = std::min(glyph.leftSideBearing, left), y0 = std::min(glyph.yOffset, -top);
		const int x1 = std::max(glyph.leftSideBearing + glyph.width, left + int(bitmap.width));
		const int y1 = std::max(glyph.yOffset + glyph.height, -top + int(bitmap.rows));
		const int w = x1 - x0;
		std::vector<int> cells(size_t(w) * (y1 - y0), 0);
		for (int r = 0; r < glyph.height; r++)
		{
			for (int c = 0; c < glyph.width; c++)
			{
				int v = glyph.grayscale[r * glyph.width + c];
				// Ours is added here and FreeType's is subtracted below, which leaves the signed
				// difference in the cell. With a bearing of 2 and a FreeType left of 1, x0 is 1
				// and our column 0 falls in cell column 1.
				cells[(glyph.yOffset + r - y0) * w + glyph.leftSideBearing + c - x0] += v;
				result.ours += v;
			}
		}
		for (unsigned r = 0; r < bitmap.rows; r++)
		{
			for (unsigned c = 0; c < bitmap.width; c++)
			{
				// FreeType's rows are pitch bytes apart, which may be more than the width. Our
				// mask has its rows packed without padding.
				int v = bitmap.buffer[r * bitmap.pitch + c];
				cells[(-top + int(r) - y0) * w + left + int(c) - x0] -= v;
				result.theirs += v;
			}
		}
		for (int cell : cells)
			result.worstCell = std::max(result.worstCell, std::abs(cell));
		return result;
	}

	TEST_F(DejaVu, EveryGlyphMatchesFreeTypesUnhintedOutlineAtFourSizes)
	{
		FT_Face face = reference.face;
		// A 16.16 matrix that stretches x by three, to match the toolkit's masks of three columns
		// a pixel. It is applied when a glyph is loaded, so one call serves the four sizes.
		FT_Matrix stretch = {3 << 16, 0, 0, 1 << 16};
		FT_Set_Transform(face, &stretch, nullptr);
		for (int size : {13, 16, 32, 64})
		{
			// A width of 0 tells FreeType to use the height for both.
			ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, size), 0);
			int worstCell = 0, strayGlyphs = 0;
			double ours = 0.0, theirs = 0.0;
			for (FT_Long index = 0; index < face->num_glyphs; index++)
			{
				TrueTypeGlyph glyph = font->LoadGlyph(uint32_t(index), size);
				// Hinting would move the outline's points, and an embedded bitmap would replace
				// the outline; either would make the masks incomparable.
				ASSERT_EQ(FT_Load_Glyph(face, FT_UInt(index), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
				// The linear advance is in 16.16 pixels and isn't touched by the transform, hence
				// the factor of three by hand. An advance of 10.4 px is 31.2 columns, and the
				// tolerance of one column lets 31 or 32 pass.
				const double linear = face->glyph->linearHoriAdvance / 65536.0;
				EXPECT_NEAR(glyph.advanceWidth, linear * 3.0, 1.0) << "glyph " << index << " at " << size;
				ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
				MaskComparison mask =
				    Compare(glyph, face->glyph->bitmap, face->glyph->bitmap_left, face->glyph->bitmap_top);
				// A curve is drawn as chords, and FreeType sums contours that overlap in a cell where
				// the sampler takes their union: a few glyphs' cells stray past a quarter level there.
				EXPECT_LE(mask.worstCell, 128) << "glyph " << index << " at " << size;
				// Counts glyphs past a quarter of the level range. The check after the loop allows
				// one in twenty of them, 300 in a font of 6000, while the limit of 128 binds each
				// glyph by itself.
				if (mask.worstCell > 64) strayGlyphs++;
				worstCell = std::max(worstCell, mask.worstCell);
				ours += mask.ours;
				theirs += mask.theirs;
			}
			// Point sampling puts each edge up to a sixteenth of a pixel off, so a thin glyph's total
			// may be some per cent off on its own; over the whole font the errors must cancel.
			EXPECT_LE(std::fabs(ours - theirs), 0.015 * theirs) << "at " << size;
			const double worstTotal = std::fabs(ours - theirs) / theirs;
			EXPECT_LE(strayGlyphs, face->num_glyphs / 20) << "at " << size;
			std::printf("%d px: %d of %ld glyphs with a cell over 64 levels off, worst %d; total %+.3f %%\n",
			            size, strayGlyphs, long(face->num_glyphs), worstCell,
			            100.0 * (ours - theirs) / theirs);
			// Stored in whole thousandths, cut off rather than rounded: an error of 1.23 % is
			// recorded as 12.
			RecordProperty("worst_total_permille_" + std::to_string(size), int(worstTotal * 1000));
		}
	}

	TEST_F(DejaVu, FontNamesAreTheWindowsUnicodeNames)
	{
		// Keyed by name id. If an id occurs in several accepted records, the last one read is
		// kept.
		std::map<int, std::string> expected;
		for (FT_UInt i = 0; i < FT_Get_Sfnt_Name_Count(reference.face); i++)
		{
			FT_SfntName name;
			ASSERT_EQ(FT_Get_Sfnt_Name(reference.face, i, &name), 0);
			// Platform 3 with encoding 1 holds big-endian UTF-16, the form decoded below; ids 1 to
			// 6 are the fields compared at the end.
			if (name.platform_id != 3 || name.encoding_id != 1 || name.name_id < 1 || name.name_id > 6)
				continue;
			std::string text;
			// The string has no terminating zero and its length is in bytes, so the loop takes
			// pairs and ignores an odd last byte.
			for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
			{
				// The unit is treated as a whole code point and written as one to three UTF-8
				// bytes: 0x41 stays one byte, 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
				uint32_t unit = (name.string[k] << 8) | name.string[k + 1];
				if (unit < 0x80)
					text += char(unit);
				else if (unit < 0x800)
					text += {char(0xC0 | (unit >> 6)), char(0x80 | (unit & 0x3F))};
				else
					text += {char(0xE0 | (unit >> 12)), char(0x80 | ((unit >> 6) & 0x3F)),
					         char(0x80 | (unit & 0x3F))};
			}
			expected[name.name_id] = text;
		}
		std::vector<TTCFontName> names = TrueTypeFont::GetFontNames(Data(bytes));
		ASSERT_EQ(names.size(), 1u);
		EXPECT_EQ(names[0].familyName, expected[1]);
		EXPECT_EQ(names[0].subfamilyName, expected[2]);
		EXPECT_EQ(names[0].uniqueID, expected[3]);
		EXPECT_EQ(names[0].fullName, expected[4]);
		EXPECT_EQ(names[0].versionString, expected[5]);
		EXPECT_EQ(names[0].postscriptName, expected[6]);
		EXPECT_EQ(names[0].familyName, "DejaVu Sans");
	}

	// A TrueType collection of two fonts: each face's table offsets move by where its font lands.
	std::vector<uint8_t> Collection(const std::vector<uint8_t> &first, const std::vector<uint8_t> &second)
	{
		std::vector<uint8_t> out = {'t', 't', 'c', 'f'};
		Put16(out, 1);
		Put16(out, 0);
		Put32(out, 2);
		// The header takes 20 bytes: tag, version and font count at four bytes apiece, then two
		// offsets. The second font starts on a multiple of four, so a first font of 101 bytes is
		// rounded to 104 and puts it at 124.
		const uint32_t firstAt = 20, secondAt = uint32_t(firstAt + ((first.size() + 3) & ~size_t(3)));
		Put32(out, firstAt);
		Put32(out, secondAt);
		for (auto [font, at] : {std::pair{&first, firstAt}, std::pair{&second, secondAt}})
		{
			std::vector<uint8_t> moved = *font;
			// Table count at byte 4 of the font; the 16-byte directory records start at byte 12
			// and hold their table's offset at byte 8. Offsets inside a collection count from the
			// start of the whole file, so each grows by the place its font lands.
			const uint32_t numTables = (moved[4] << 8) | moved[5];
			for (uint32_t t = 0; t < numTables; t++)
				Set32(moved, 12 + t * 16 + 8, Get32(moved, 12 + t * 16 + 8) + at);
			// Fills the gap in front of the second font with zeros. For the first font the output
			// is already 20 bytes long and nothing changes.
			out.resize(at, 0);
			out.insert(out.end(), moved.begin(), moved.end());
		}
		return out;
	}

	TEST_F(DejaVu, CollectionReadsTheSecondFaceAtTheSecondOffset)
	{
		std::vector<uint8_t> bold = ReadFile(DejaVuSansBold);
		if (bold.empty()) GTEST_SKIP() << "DejaVu Sans Bold is not installed";
		auto collection = Data(Collection(bytes, bold));
		std::vector<TTCFontName> names = TrueTypeFont::GetFontNames(collection);
		ASSERT_EQ(names.size(), 2u);
		EXPECT_EQ(names[0].subfamilyName, "Book");
		EXPECT_EQ(names[1].subfamilyName, "Bold");

		// Both faces come from the same shared file data; the index alone selects the directory
		// that is read.
		TrueTypeFont face1(collection, 1), alone(Data(bold), 0);
		const uint32_t a = alone.GetGlyphIndex('a');
		EXPECT_EQ(face1.GetGlyphIndex('a'), a);
		TrueTypeGlyph fromCollection = face1.LoadGlyph(a, 20), fromFile = alone.LoadGlyph(a, 20);
		// The sizes are asserted before the bytes are compared, because memcmp with differing
		// sizes could read past the smaller mask.
		ASSERT_EQ(fromCollection.width, fromFile.width);
		ASSERT_EQ(fromCollection.height, fromFile.height);
		EXPECT_EQ(0, std::memcmp(fromCollection.grayscale.get(), fromFile.grayscale.get(),
		                         size_t(fromFile.width) * fromFile.height));
		// Two fonts give the valid indexes 0 and 1, so 2 is the first one outside.
		EXPECT_EQ(ErrorOf(Collection(bytes, bold), 2), "TTC font index out of bounds");
	}

	TEST_F(DejaVu, MutatedFilesFailWithTheirMessages)
	{
		// A hundred bytes hold the 12-byte header and five and a half directory records, so the
		// file ends within the directory.
		EXPECT_EQ(ErrorOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100)),
		          "Unexpected end of TTF file");

		// This tag at the start of a font announces CFF outlines. The tables behind it are
		// unchanged, so the refusal rests on the tag.
		std::vector<uint8_t> otto = bytes;
		std::memcpy(otto.data(), "OTTO", 4);
		EXPECT_EQ(ErrorOf(otto), "Only truetype outline fonts are supported");

		std::vector<uint8_t> renamed = bytes;
		const uint32_t numTables = (renamed[4] << 8) | renamed[5];
		for (uint32_t t = 0; t < numTables; t++)
		{
			// Turns the tag into "OS/3" in place. Lengths and offsets stay valid, so nothing but
			// the lookup by tag can fail.
			if (std::memcmp(&renamed[12 + t * 16], "OS/2", 4) == 0) renamed[12 + t * 16 + 3] = '3';
		}
		EXPECT_EQ(ErrorOf(renamed), "Could not find required 'OS/2' table entry");

		std::vector<uint8_t> longHead = bytes;
		for (uint32_t t = 0; t < numTables; t++)
		{
			// Bytes 12 to 15 of a record are the table's length. Set to the size of the file and
			// added to an offset above zero, it runs past the end.
			if (std::memcmp(&longHead[12 + t * 16], "head", 4) == 0)
				Set32(longHead, 12 + t * 16 + 12, uint32_t(bytes.size()));
		}
		EXPECT_EQ(ErrorOf(longHead), "Invalid TTF table directory record");

		std::vector<uint8_t> badTtc = Collection(bytes, bytes);
		// Low byte of the major version, which Collection writes as 1.
		badTtc[5] = 3;
		EXPECT_EQ(ErrorOf(badTtc), "Unsupported TTC header version");
	}

	// Small fonts for the corners: 1000 units an em, every glyph 500 units wide.
	struct Point
	{
		int x, y;
		bool on = true;
	};

	// Writes the contour count, four bounding-box words left at zero, the last point's index per
	// contour, the flags and then the coordinates. Points are numbered through the whole glyph,
	// not per contour.
	std::vector<uint8_t> SimpleGlyph(const std::vector<std::vector<Point>> &contours)
	{
		std::vector<uint8_t> out;
		Put16(out, uint32_t(contours.size()));
		for (int i = 0; i < 4; i++)
			Put16(out, 0);
		// Starting at -1 makes the running sum the index of a contour's last point: two contours
		// of four points give 3 and 7.
		int end = -1;
		for (const auto &contour : contours)
			Put16(out, uint32_t(end += int(contour.size())));
		Put16(out, 0); // no instructions
		// Bit 0 marks a point on the curve. The bits for short, repeated or unchanged coordinates
		// stay clear, so every coordinate must follow as a full two-byte delta.
		for (const auto &contour : contours)
			for (const Point &p : contour)
				out.push_back(p.on ? 1 : 0);
		// The format wants the x deltas of the whole glyph before the first y delta.
		for (bool y : {false, true})
		{
			// Reset per axis but not per contour: the first point of a contour is a delta from the
			// last point of the one before. A step of -300 is stored as 0xFED4.
			int last = 0;
			for (const auto &contour : contours)
			{
				for (const Point &p : contour)
				{
					int v = y ? p.y : p.x;
					Put16(out, uint16_t(int16_t(v - last)));
					last = v;
				}
			}
		}
		return out;
	}

	// The arguments are an x and y offset in font units or, with pointMatching, a point number in
	// the glyph assembled so far and one in the new component, which are made to coincide.
	struct Component
	{
		uint16_t glyph;
		int arg1, arg2;
		bool pointMatching = false;
	};

	std::vector<uint8_t> CompositeGlyph(const std::vector<Component> &components)
	{
		std::vector<uint8_t> out;
		// A contour count of -1 marks the glyph as a composite.
		Put16(out, 0xFFFF);
		for (int i = 0; i < 4; i++)
			Put16(out, 0);
		for (size_t i = 0; i < components.size(); i++)
		{
			// 0x0001 makes both arguments 16-bit words, 0x0002 makes them offsets instead of point
			// numbers, and 0x0020 says that another component follows. The last component must
			// lack 0x0020, or a reader would go on into the next glyph's data.
			uint16_t flags = 0x0001 | (components[i].pointMatching ? 0 : 0x0002);
			if (i + 1 < components.size()) flags |= 0x0020;
			Put16(out, flags);
			Put16(out, components[i].glyph);
			Put16(out, uint16_t(int16_t(components[i].arg1)));
			Put16(out, uint16_t(int16_t(components[i].arg2)));
		}
		return out;
	}

	// Both ends are inclusive. With glyphIds, a code picks the entry at code minus start and delta
	// is added to what it finds there; sums wrap at 65536.
	struct Segment
	{
		uint16_t start, end;
		int16_t delta;
		std::vector<uint16_t> glyphIds; // empty: mapped by delta alone
	};

	// Segments must come in rising order and close with one that ends at 0xFFFF, as the format
	// demands; the callers supply that last one themselves.
	std::vector<uint8_t> Format4(const std::vector<Segment> &segments)
	{
		const uint16_t segCount = uint16_t(segments.size());
		std::vector<uint16_t> glyphIdArray;
		std::vector<uint16_t> rangeOffsets;
		for (size_t i = 0; i < segments.size(); i++)
		{
			if (segments[i].glyphIds.empty())
			{
				rangeOffsets.push_back(0);
				continue;
			}
			// The offset is in bytes from its own slot to the segment's first id: the slots left,
			// this one included, plus the ids already stored. With four segments, the first gets 2
			// * (4 - 0 + 0) = 8, and a second one behind three ids gets 2 * (4 - 1 + 3) = 12.
			rangeOffsets.push_back(uint16_t(2 * (segCount - i + glyphIdArray.size())));
			glyphIdArray.insert(glyphIdArray.end(), segments[i].glyphIds.begin(), segments[i].glyphIds.end());
		}
		std::vector<uint8_t> out;
		Put16(out, 4);
		// Seven header words and the padding word make 16 bytes, and a segment has four words
		// spread over the four arrays. Four segments and four ids come to 16 + 32 + 8 = 56.
		Put16(out, uint32_t(16 + 8 * segCount + 2 * glyphIdArray.size()));
		Put16(out, 0);
		Put16(out, segCount * 2);
		Put16(out, 0);
		Put16(out, 0);
		Put16(out, 0);
		for (const Segment &s : segments)
			Put16(out, s.end);
		// The format's padding word between the end codes and the start codes.
		Put16(out, 0);
		for (const Segment &s : segments)
			Put16(out, s.start);
		for (const Segment &s : segments)
			Put16(out, uint16_t(s.delta));
		for (uint16_t offset : rangeOffsets)
			Put16(out, offset);
		for (uint16_t id : glyphIdArray)
			Put16(out, id);
		return out;
	}

	std::vector<uint8_t> CharacterMap(uint16_t platform, uint16_t encoding,
	                                  const std::vector<uint8_t> &subtable)
	{
		std::vector<uint8_t> out;
		Put16(out, 0);
		Put16(out, 1);
		Put16(out, platform);
		Put16(out, encoding);
		// The subtable follows the 4-byte header and the single 8-byte encoding record.
		Put32(out, 12);
		out.insert(out.end(), subtable.begin(), subtable.end());
		return out;
	}

	// Holds the parts a test may vary and turns them into a complete font file. Build changes
	// nothing in the builder, so one can be copied, altered in a single field and built again.
	struct FontBuilder
	{
		// A glyph's index is its place here. An empty vector is a glyph without an outline, such
		// as a space.
		std::vector<std::vector<uint8_t>> glyphs;
		// Maps no character: the closing segment is alone, and 0xFFFF plus a delta of 1 wraps to
		// glyph 0.
		std::vector<uint8_t> cmap = CharacterMap(3, 1, Format4({{0xFFFF, 0xFFFF, 1, {}}}));
		uint16_t unitsPerEm = 1000;
		uint16_t numberOfHMetrics = 0xFFFF; // every glyph
		std::string familyName = "A";

		std::vector<uint8_t> Build() const
		{
			const uint16_t numGlyphs = uint16_t(glyphs.size());
			// A map keeps the tags sorted, as the directory requires, and its references stay
			// valid while further tables are added; the code below holds several at once.
			std::map<std::string, std::vector<uint8_t>> tables;
			std::vector<uint8_t> &head = tables["head"];
			head.assign(54, 0);
			head[18] = uint8_t(unitsPerEm >> 8);
			head[19] = uint8_t(unitsPerEm);
			head[51] = 1; // long loca offsets
			std::vector<uint8_t> &hhea = tables["hhea"];
			hhea.assign(36, 0);
			// The default of 0xFFFF is cut to the glyph count. Glyphs past this number get a
			// bearing but no advance of their own.
			const uint16_t metrics = std::min(numberOfHMetrics, numGlyphs);
			hhea[34] = uint8_t(metrics >> 8);
			hhea[35] = uint8_t(metrics);
			Put32(tables["maxp"], 0x00005000);
			Put16(tables["maxp"], numGlyphs);
			for (uint16_t i = 0; i < metrics; i++)
			{
				Put16(tables["hmtx"], 500);
				Put16(tables["hmtx"], 20);
			}
			for (uint16_t i = metrics; i < numGlyphs; i++)
				Put16(tables["hmtx"], 20);
			std::vector<uint8_t> &name = tables["name"];
			Put16(name, 0);
			Put16(name, 1);
			Put16(name, 18);
			// One record: platform, encoding, language, name id 1 for the family, length in bytes
			// and offset into the strings, which begin at 18, after the 6-byte header and this
			// 12-byte record.
			for (uint32_t v : {3u, 1u, 0x409u, 1u, uint32_t(2 * familyName.size()), 0u})
				Put16(name, v);
			// One character becomes one UTF-16 unit, and a tilde is written as é, so "Caf~" is
			// stored as four units ending in 00 E9.
			for (unsigned char c : familyName)
				Put16(name, c == '~' ? 0xE9 : c);
			std::vector<uint8_t> &os2 = tables["OS/2"];
			os2.assign(78, 0);
			os2[68] = 800 >> 8, os2[69] = 800 & 0xFF;                        // sTypoAscender
			os2[70] = uint8_t(uint16_t(-200) >> 8), os2[71] = uint8_t(-200); // sTypoDescender
			os2[73] = 90;                                                    // sTypoLineGap
			tables["cmap"] = cmap;
			std::vector<uint8_t> &loca = tables["loca"];
			std::vector<uint8_t> &glyf = tables["glyf"];
			// A glyph's length is the distance to the next offset, so an empty glyph shows as two
			// equal offsets, and the table needs one entry more than there are glyphs.
			for (const auto &glyph : glyphs)
			{
				Put32(loca, uint32_t(glyf.size()));
				glyf.insert(glyf.end(), glyph.begin(), glyph.end());
			}
			Put32(loca, uint32_t(glyf.size()));

			std::vector<uint8_t> out;
			Put32(out, 0x00010000);
			Put16(out, uint32_t(tables.size()));
			Put16(out, 0);
			Put16(out, 0);
			Put16(out, 0);
			// Data starts behind the header and directory: with nine tables at 12 + 16 * 9 = 156.
			uint32_t at = uint32_t(12 + 16 * tables.size());
			std::vector<uint8_t> body;
			for (const auto &[tag, data] : tables)
			{
				out.insert(out.end(), tag.begin(), tag.end());
				// The checksum field is left at zero.
				Put32(out, 0);
				Put32(out, at + uint32_t(body.size()));
				// The length is the unpadded one; the padding added afterwards just moves the next
				// table. OS/2 sorts first, takes 78 bytes at 156, is padded to 80, and cmap starts
				// at 236.
				Put32(out, uint32_t(data.size()));
				body.insert(body.end(), data.begin(), data.end());
				body.resize((body.size() + 3) & ~size_t(3), 0);
			}
			out.insert(out.end(), body.begin(), body.end());
			return out;
		}
	};

	// The point order matters to the point-matching test: 0 is the lower left corner and 2 the
	// upper right.
	std::vector<uint8_t> Square(int x0, int y0, int x1, int y1)
	{
		return SimpleGlyph({{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}});
	}

	// The sizes are compared first, so memcmp stays inside both masks. A missing mask counts as
	// different, which keeps two empty glyphs from passing as a match.
	bool SameMask(const TrueTypeGlyph &a, const TrueTypeGlyph &b)
	{
		return a.width == b.width && a.height == b.height && a.leftSideBearing == b.leftSideBearing &&
		       a.yOffset == b.yOffset && a.grayscale && b.grayscale &&
		       std::memcmp(a.grayscale.get(), b.grayscale.get(), size_t(a.width) * a.height) == 0;
	}

	TEST(TrueTypeFont, CompositesNestEightDeepAndNoMore)
	{
		FontBuilder builder;
		builder.glyphs.push_back(Square(0, 0, 400, 400));
		// Glyph i wraps glyph i - 1 and shifts it 10 units right, so the index equals the nesting
		// depth.
		for (uint16_t i = 1; i <= 9; i++)
			builder.glyphs.push_back(CompositeGlyph({{uint16_t(i - 1), 10, 0}}));
		TrueTypeFont font(Data(builder.Build()));
		// The right edge is at 480 units, 4.8 px or 14.4 columns, rounded up to 15. The box starts
		// at the pen, so the shift counts towards the width.
		TrueTypeGlyph eighth = font.LoadGlyph(8, 10);
		EXPECT_EQ(eighth.width, 15) << "x moved by 80 units of 1000, at 10 px and three columns a pixel";
		try
		{
			font.LoadGlyph(9, 10);
			ADD_FAILURE() << "nine nested composites loaded";
		}
		catch (const std::runtime_error &error)
		{
			EXPECT_STREQ(error.what(), "Composite glyph recursion exceeded");
		}
	}

	TEST(TrueTypeFont, ComponentsPlacedByOffsetOrPointMatchingDrawWhereTheSimpleGlyphWould)
	{
		FontBuilder builder;
		builder.glyphs.push_back(Square(0, 0, 300, 300));                               // 0
		builder.glyphs.push_back(Square(0, 0, 100, 100));                               // 1
		builder.glyphs.push_back(CompositeGlyph({{0, 0, 0}, {1, 300, 300}}));           // 2
		// Point 2 of the base is (300, 300) and point 0 of the accent is (0, 0), which gives the
		// same shift as the explicit offset in glyph 2.
		builder.glyphs.push_back(CompositeGlyph({{0, 0, 0}, {1, 2, 0, true}}));         // 3
		builder.glyphs.push_back(SimpleGlyph({{{0, 0}, {0, 300}, {300, 300}, {300, 0}}, // 4
		                                      {{300, 300}, {300, 400}, {400, 400}, {400, 300}}}));
		builder.glyphs.push_back({}); // 5
		TrueTypeFont font(Data(builder.Build()));
		TrueTypeGlyph simple = font.LoadGlyph(4, 20);
		EXPECT_TRUE(SameMask(font.LoadGlyph(2, 20), simple));
		EXPECT_TRUE(SameMask(font.LoadGlyph(3, 20), simple))
		    << "point 2 of the base meets point 0 of the accent";

		TrueTypeGlyph space = font.LoadGlyph(5, 20);
		// 500 units at 20 px are 10 px, or 30 columns. The bearing of 20 units is 1.2 columns and
		// comes out as 1, although there is no outline.
		EXPECT_EQ(space.advanceWidth, 30);
		EXPECT_EQ(space.leftSideBearing, 1);
		EXPECT_EQ(space.grayscale, nullptr);
		EXPECT_EQ(simple.advanceWidth, 30);
		EXPECT_EQ(simple.yOffset, -8) << "the box reaches from the top of the ink down to the baseline";
	}

	TEST(TrueTypeFont, AllOffCurveContourAndInkRightOfThePen)
	{
		FontBuilder builder;
		// With no point on the curve, the reader has to take the midpoints of neighbouring control
		// points as curve points; the one between the first two is (200, 200), where the ink
		// touches its left edge.
		builder.glyphs.push_back(
		    SimpleGlyph({{{200, 0, false}, {200, 400, false}, {600, 400, false}, {600, 0, false}}}));
		TrueTypeFont font(Data(builder.Build()));
		TrueTypeGlyph glyph = font.LoadGlyph(0, 10);
		EXPECT_EQ(glyph.leftSideBearing, 0);
		ASSERT_GT(glyph.width, 8);
		int firstInk = glyph.width;
		for (int r = 0; r < glyph.height; r++)
			for (int c = 0; c < glyph.width; c++)
				if (glyph.grayscale[r * glyph.width + c]) firstInk = std::min(firstInk, c);
		EXPECT_GE(firstInk, 6) << "the ink starts at 200 units, six columns right of the pen";
	}

	TEST(TrueTypeFont, Format4CornersMapAsTheTableSays)
	{
		FontBuilder builder;
		for (int i = 0; i < 8; i++)
			builder.glyphs.push_back({});
		// The first segment goes through ids 1, 0, 2 with delta 5: 6, then 0 because a stored 0
		// means no glyph and gets no delta, then 7. The second starts after it ends and so matches
		// nothing. The third maps by delta alone, 0x61 - 0x60 = 1.
		builder.cmap = CharacterMap(3, 1,
		                            Format4({{0x41, 0x43, 5, {1, 0, 2}},
		                                     {0x50, 0x4F, 0, {3}},
		                                     {0x61, 0x62, -0x60, {}},
		                                     {0xFFFF, 0xFFFF, 1, {}}}));
		TrueTypeFont font(Data(builder.Build()));
		const std::pair<uint32_t, uint32_t> cases[] = {{0x40, 0}, {0x41, 6},  {0x42, 0}, {0x43, 7},
		                                               {0x44, 0}, {0x50, 0},  {0x61, 1}, {0x62, 2},
		                                               {0x63, 0}, {0xFFFF, 0}};
		for (auto [code, glyph] : cases)
			EXPECT_EQ(font.GetGlyphIndex(code), glyph) << std::hex << code;
	}

	TEST(TrueTypeFont, Format12AndFormat13MapAboveTheBasicPlane)
	{
		for (uint16_t format : {12, 13})
		{
			std::vector<uint8_t> subtable;
			Put16(subtable, format);
			Put16(subtable, 0);
			// A 16-byte header and one 12-byte group of first code, last code and glyph.
			Put32(subtable, 16 + 12);
			Put32(subtable, 0);
			Put32(subtable, 1);
			Put32(subtable, 0x1F600);
			Put32(subtable, 0x1F602);
			Put32(subtable, 1);
			FontBuilder builder;
			for (int i = 0; i < 4; i++)
				builder.glyphs.push_back({});
			builder.cmap = CharacterMap(3, 10, subtable);
			TrueTypeFont font(Data(builder.Build()));
			EXPECT_EQ(font.GetGlyphIndex(0x1F600), 1u);
			// Format 12 counts up from the group's glyph, 1 + 2 = 3, while format 13 gives the
			// whole group the same glyph.
			EXPECT_EQ(font.GetGlyphIndex(0x1F602), format == 12 ? 3u : 1u);
			EXPECT_EQ(font.GetGlyphIndex(0x1F603), 0u);
			EXPECT_EQ(font.GetGlyphIndex(0x41), 0u);

			// A group count larger than the table is refused before anything is allocated.
			Set32(subtable, 12, 0x7FFFFFFF);
			builder.cmap = CharacterMap(3, 10, subtable);
			EXPECT_EQ(ErrorOf(builder.Build()), "Unexpected end of TTF file");
		}
	}

	TEST(TrueTypeFont, NamesDecodeToUTF8AndBrokenHeadersAreRefused)
	{
		FontBuilder builder;
		builder.glyphs.push_back({});
		builder.familyName = "Caf~";
		std::vector<TTCFontName> names = TrueTypeFont::GetFontNames(Data(builder.Build()));
		ASSERT_EQ(names.size(), 1u);
		EXPECT_EQ(names[0].familyName, "Caf\xC3\xA9");
		EXPECT_EQ(TrueTypeFont(Data(builder.Build())).GetTextMetrics(10).ascender, 8.0);

		FontBuilder noEm = builder;
		noEm.unitsPerEm = 0;
		EXPECT_EQ(ErrorOf(noEm.Build()), "Invalid TTF file");
		FontBuilder noMetrics = builder;
		noMetrics.numberOfHMetrics = 0;
		EXPECT_EQ(ErrorOf(noMetrics.Build()), "Invalid TTF file");
		FontBuilder noMap = builder;
		// The subtable equals the builder's default, so the platform and encoding pair is what
		// gets refused.
		noMap.cmap = CharacterMap(1, 0, Format4({{0xFFFF, 0xFFFF, 1, {}}}));
		EXPECT_EQ(ErrorOf(noMap.Build()), "No supported cmap encoding found in truetype file");
	}

	TEST(TrueTypeFont, HugeSizesAndBadIndexesAreRefused)
	{
		FontBuilder builder;
		builder.glyphs.push_back(Square(0, 0, 400, 400));
		TrueTypeFont font(Data(builder.Build()));
		EXPECT_THROW(font.LoadGlyph(1, 10), std::runtime_error);
		try
		{
			// 400 units at this size are 40,000 px, and 120,000 columns across.
			font.LoadGlyph(0, 100000);
			ADD_FAILURE() << "a 40,000 px mask was made";
		}
		catch (const std::runtime_error &error)
		{
			EXPECT_STREQ(error.what(), "Invalid glyph");
		}
	}
} // namespace
