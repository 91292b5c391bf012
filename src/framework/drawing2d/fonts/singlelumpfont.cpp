// Fonts read whole from one lump: FON1 (fixed-size grey glyphs), FON2 (a palette and packed
// glyphs of their own widths) and BMF (a palette and raw glyphs with offsets and advances).
#include "framework/drawing2d/fonts/singlelumpfont.h"

#include <algorithm>
#include <cstring>

#include "framework/drawing2d/fonts/fontchar2.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/utf8.h"

namespace
{

	// Bounded little-endian reads of the lump's header fields; past the end they read 0.
	struct LumpBytes
	{
		// A view only: the lump's data must outlive it.
		const uint8_t *Data;
		size_t Size;
		int U8(size_t at) const { return at < Size ? Data[at] : 0; }
		int U16(size_t at) const { return U8(at) | (U8(at + 1) << 8); }
		int S16(size_t at) const { return int16_t(U16(at)); }
		int S8(size_t at) const { return int8_t(U8(at)); }
	};

	// Walks one packed glyph stream from `pos`; returns the position after it and the pixel count
	// left (negative when the stream overshot the glyph, 0 or more when the lump ended first).
	size_t WalkStream(const LumpBytes &b, size_t pos, int64_t count, int64_t &left)
	{
		while (count > 0 && pos < b.Size)
		{
			// A control byte of 0 or more is followed by that many plus one literal pixels; a
			// negative one repeats the next byte 1 - c times; -128 does nothing. So 3 gives 4
			// pixels from 5 bytes of stream, and -3 gives 4 pixels from 2.
			const int c = b.S8(pos++);
			if (c >= 0)
			{
				pos += size_t(c) + 1;
				count -= c + 1;
			}
			else if (c != -128)
			{
				pos++;
				count -= 1 - c;
			}
		}
		left = count;
		return pos;
	}

} // namespace

// Picks the loader by the lump's first four bytes. The bytes read here go away with the
// constructor, so the loaders keep no pointer into them: glyphs are given the lump number and a
// position instead.
FSingleLumpFont::FSingleLumpFont(const char *name, int lump) : FFont(lump, FName(name))
{
	FileData data = fileSystem.ReadFile(lump);
	const LumpBytes b{data.bytes(), data.size()};
	if (b.Size >= 4 && memcmp(b.Data, "\xE1\xE6\xD5\x1A", 4) == 0)
		LoadBMF(b.Data, b.Size);
	else if (b.Size >= 4 && b.Data[0] == 'F' && b.Data[1] == 'O' && b.Data[2] == 'N' && b.Data[3] == '1')
		LoadFON1(b.Data, b.Size);
	else if (b.Size >= 4 && b.Data[0] == 'F' && b.Data[1] == 'O' && b.Data[2] == 'N' && b.Data[3] == '2')
		LoadFON2(b.Data, b.Size);
	else
		I_Error("%s is not a recognizable font", name);
}

// Makes a texture for the glyph whose pixel data starts at `sourcepos` in the lump. The callers
// have filled Palette by then. For FON1 and FON2 the position is that of a packed stream, for BMF
// that of raw pixels.
FGameTexture *FSingleLumpFont::MakeLumpGlyph(int sourcepos, int width, int height, int leftofs, int topofs)
{
	FFontChar2 *image = NewImageSource<FFontChar2>(DefinitionLump, sourcepos, width, height, leftofs, topofs);
	image->SetSourceRemap(Palette);
	FGameTexture *tex = new FGameTexture(new FImageTexture(image), "");
	tex->UseType = ETextureUse::FontChar;
	TexMan.AddGameTexture(tex, false);
	return tex;
}

// Reads just the header and sets up a grey palette. The glyphs wait until LoadTranslation calls
// MakeFON1Glyphs.
void FSingleLumpFont::LoadFON1(const uint8_t *data, size_t size)
{
	const LumpBytes b{data, size};
	Kind = KindFon1;
	Format = 0;
	FirstCode = 0;
	// The table reaches well past the 256 stored glyphs so that those of bytes 128 to 159 can be
	// moved to the codes they decode to.
	LastCode = 8482;
	Glyphs.Resize(unsigned(LastCode + 1));
	SpaceWidth = b.U16(4);
	FontHeight = b.U16(6);
	Kerning = 0;
	// Index 0 has zero alpha and is transparent; the others are opaque greys, index 128 being
	// 0xFF808080.
	Palette[0] = 0;
	for (int i = 1; i < 256; i++)
		Palette[i] = 0xFF000000 | uint32_t(i) << 16 | uint32_t(i) << 8 | uint32_t(i);
}

void FSingleLumpFont::MakeFON1Glyphs()
{
	// LoadTranslation can run again when the text colours change, and a second pass would register
	// the glyph textures twice.
	if (GlyphsMade) return;
	GlyphsMade = true;
	FileData data = fileSystem.ReadFile(DefinitionLump);
	const LumpBytes b{data.bytes(), data.size()};
	const int w = b.U16(4), h = b.U16(6);
	size_t pos = 8;
	// The lump has no table of glyph positions, so each stream is walked to find where the next
	// begins. When the lump ends early, the remaining codes stay without a picture.
	for (int code = 0; code < 256; code++)
	{
		if (pos >= b.Size) break;
		Glyphs[unsigned(code)].Picture = MakeLumpGlyph(int(pos), w, h, 0, 0);
		Glyphs[unsigned(code)].Advance = w;
		int64_t left;
		pos = WalkStream(b, pos, int64_t(w) * h, left);
	}
	ActiveColors = 256;
	for (int byte = 128; byte < 160; byte++)
	{
		const char s[2] = {char(byte), 0};
		const char *p = s;
		const int target = DecodeNextChar(&p);
		// The glyph moves only into an empty slot, and its old slot is cleared, so one picture
		// never answers to two codes.
		if (target != byte && target <= LastCode && Glyphs[unsigned(target)].Picture == nullptr)
		{
			Glyphs[unsigned(target)] = Glyphs[unsigned(byte)];
			Glyphs[unsigned(byte)] = CharData();
		}
	}
}

// Reads the header, then the widths, the palette and the packed glyphs, which follow one another
// without stored positions. `pos` must therefore be advanced past each part in that order.
void FSingleLumpFont::LoadFON2(const uint8_t *data, size_t size)
{
	const LumpBytes b{data, size};
	Kind = KindFon2;
	Format = 1;
	FontHeight = b.U16(4);
	FirstCode = b.U8(6);
	LastCode = b.U8(7);
	const bool constantwidth = b.U8(8) != 0;
	const int palsize = b.U8(10);
	// The stored number is the highest palette index, so 255 means 256 colours.
	ActiveColors = palsize + 1;
	size_t pos = 12;
	Kerning = 0;
	// Bit 0 says that a signed 16-bit kerning stands before the widths, which then start at 14
	// instead of 12.
	if (b.U8(11) & 1)
	{
		Kerning = b.S16(12);
		pos = 14;
	}
	// Past this test the count is at least 1, which the division for the space width relies on.
	if (LastCode < FirstCode) I_Error("%s is not a recognizable font", Name.GetChars());
	const int count = LastCode - FirstCode + 1;
	std::vector<int> widths(static_cast<size_t>(count));
	int total = 0;
	for (int i = 0; i < count; i++)
	{
		// A constant width is stored once: each pass reads the same two bytes, and they are
		// skipped after the loop.
		if (constantwidth)
			widths[size_t(i)] = b.U16(pos);
		else
		{
			widths[size_t(i)] = b.U16(pos);
			pos += 2;
		}
		total += widths[size_t(i)];
	}
	if (constantwidth) pos += 2;
	auto width = [&](int code) { return widths[size_t(code - FirstCode)]; };
	// The space takes its own width if the font covers it, else half of N's rounded up (9 gives
	// 5), else two thirds of the average: 30 glyphs totalling 300 give 600 / 90 = 6.
	if (FirstCode <= 32 && LastCode >= 32)
		SpaceWidth = width(32);
	else if (FirstCode <= 'N' && LastCode >= 'N')
		SpaceWidth = (width('N') + 1) / 2;
	else
		SpaceWidth = total * 2 / (3 * count);

	Palette[0] = 0;
	for (int i = 1; i <= palsize; i++)
	{
		// The lump stores a colour for index 0 too. It is stepped over, as index 0 is transparent,
		// but it counts in the palette's length: a palsize of 3 takes 12 bytes.
		const size_t at = pos + size_t(i) * 3;
		Palette[i] =
		    0xFF000000 | uint32_t(b.U8(at)) << 16 | uint32_t(b.U8(at + 1)) << 8 | uint32_t(b.U8(at + 2));
	}
	pos += size_t(palsize + 1) * 3;

	Glyphs.Resize(unsigned(count));
	for (int i = 0; i < count; i++)
	{
		const int w = widths[size_t(i)];
		CharData &g = Glyphs[unsigned(i)];
		g.Advance = w;
		const int64_t pixels = int64_t(w) * FontHeight;
		// A glyph of no pixels has no stream, so the position stays where it is and the glyph
		// keeps just its advance.
		if (pixels <= 0) continue;
		// A stream that decodes past its glyph is refused; one cut short by the lump's end gives a
		// glyph whose missing pixels are transparent, as the glyph's image source reads it.
		int64_t left;
		const size_t next = WalkStream(b, pos, pixels, left);
		if (left < 0)
		{
			const int code = FirstCode + i;
			I_Error("Overflow decompressing char %d (%c) of %s", code, code, Name.GetChars());
		}
		g.Picture = MakeLumpGlyph(int(pos), w, FontHeight, 0, 0);
		pos = next;
	}
	GlyphsMade = true;
}

// Goes through the records twice: first to find the range of codes and size the table, then to
// fill it.
void FSingleLumpFont::LoadBMF(const uint8_t *data, size_t size)
{
	const LumpBytes b{data, size};
	Kind = KindBmf;
	Format = 2;
	FontHeight = b.U8(5);
	Kerning = b.S8(8);
	const int palsize = b.U8(16);
	ActiveColors = palsize + 1;
	Palette[0] = 0;
	for (int k = 1; k <= palsize; k++)
	{
		// Unlike FON2, this palette has no stored entry for index 0, so index 1 is at byte 17.
		const size_t at = 17 + size_t(k - 1) * 3;
		// Widens 6-bit channels to 8 bits by repeating the top bits below: 63 becomes 255 and 32
		// becomes 130.
		auto widen = [](int c) { return uint32_t(((c << 2) | (c >> 4)) & 255); };
		Palette[k] = 0xFF000000 | widen(b.U8(at)) << 16 | widen(b.U8(at + 1)) << 8 | widen(b.U8(at + 2));
	}
	const size_t infolen = size_t(b.U8(17 + size_t(palsize) * 3));
	// After the palette come a length byte, that many bytes which are skipped, and the record
	// count. With a palsize of 10 and a length of 5, the count is at 53 and the records start at
	// 55.
	const size_t countpos = 18 + size_t(palsize) * 3 + infolen;
	const int records = b.U16(countpos);
	const size_t first = countpos + 2;

	// The low limit starts above the high one, so if no record counts, the test after the loop
	// catches it.
	int lo = 256, hi = 0, total = 0;
	size_t pos = first;
	for (int r = 0; r < records && pos + 6 <= b.Size; r++)
	{
		const int code = b.U8(pos), w = b.U8(pos + 1), h = b.U8(pos + 2), advance = b.U8(pos + 5);
		if ((w > 0 && h > 0) || advance > 0)
		{
			lo = std::min(lo, code);
			hi = std::max(hi, code);
			total += w;
		}
		// A record is a 6-byte header and one byte for each pixel.
		pos += 6 + size_t(w) * size_t(h);
	}
	if (lo > hi) I_Error("BMF font defines no characters");
	FirstCode = lo;
	LastCode = hi;
	const int count = hi - lo + 1;
	Glyphs.Resize(unsigned(count));
	bool hasspace = false;
	int nadvance = -1;
	pos = first;
	for (int r = 0; r < records && pos + 6 <= b.Size; r++)
	{
		const int code = b.U8(pos), w = b.U8(pos + 1), h = b.U8(pos + 2);
		const int xofs = b.S8(pos + 3), yofs = b.S8(pos + 4), advance = b.U8(pos + 5);
		// A record with neither pixels nor advance did not widen the range and may lie outside it;
		// without this test it would index beyond the table.
		if (code >= FirstCode && code <= LastCode)
		{
			if (code == ' ')
			{
				SpaceWidth = advance;
				hasspace = true;
			}
			if (code == 'N') nadvance = advance;
			CharData &g = Glyphs[unsigned(code - FirstCode)];
			g.Advance = advance;
			if (w > 0 && h > 0) g.Picture = MakeLumpGlyph(int(pos + 6), w, h, -xofs, -yofs);
		}
		pos += 6 + size_t(w) * size_t(h);
	}
	// Without a space record, N's whole advance is used, not half of it as in FON2.
	if (!hasspace) SpaceWidth = nadvance >= 0 ? nadvance : total * 2 / (3 * count);
	GlyphsMade = true;
	FillMissingAdvances();
}

// Gives each text colour a translation id made of a ramp number and the font's darkest and
// brightest levels. The text colours must have been read first, as TextColorCount sets how many
// ids are made.
void FSingleLumpFont::LoadTranslation()
{
	int minlum, maxlum;
	if (Format == 0)
	{
		MakeFON1Glyphs();
		minlum = 1;
		maxlum = 255;
	}
	else
	{
		double lo = 100000000, hi = 0;
		for (int i = 1; i < ActiveColors && i < 256; i++)
		{
			const uint32_t c = Palette[i];
			// Index 0 is left out of the measure because it is transparent.
			const double l = 0.299 * ((c >> 16) & 255) + 0.587 * ((c >> 8) & 255) + 0.114 * (c & 255);
			lo = std::min(lo, l);
			hi = std::max(hi, l);
		}
		minlum = int(lo);
		maxlum = int(hi);
	}
	// FON1 takes the console ramps, which have odd numbers; the other two formats take the
	// standard, even ones.
	const int ramps = Format == 0 ? 1 : 0;
	TextColorTranslations.Clear();
	// Same layout as MakeLuminosityTranslation. For FON1, colour 2 takes ramp 5 with levels 1 to
	// 255, which gives 0x400501FF. The untranslated colour gets 0.
	for (int i = 0; i < TextColorCount; i++)
		TextColorTranslations.Push(i == CR_UNTRANSLATED
		                               ? 0
		                               : int(0x40000000u | ((uint32_t(2 * i + ramps) & 0x3FFF) << 16) |
		                                     ((uint32_t(minlum) << 8) & 0xFF00) | (uint32_t(maxlum) & 0xFF)));
}

// Counts, for each opaque colour of the font, the nearest entry of the game palette. FON1 adds
// nothing.
void FSingleLumpFont::RecordTextureColors(uint32_t *usedcolors)
{
	if (Format == 0) return;
	for (int i = 1; i < ActiveColors && i < 256; i++)
	{
		const uint32_t c = Palette[i];
		usedcolors[GamePalette.BestColor(int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255))]++;
	}
}

FFont *NewSingleLumpFont(const char *name, int lump)
{
	FSingleLumpFont *font = new FSingleLumpFont(name, lump);
	return font;
}
