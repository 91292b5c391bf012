// The hex fonts: the glyph bitmaps of newconsolefont.hex, read once from the base archive before
// the lump directory exists, and the two fonts drawn from them (the console font with a shadow,
// the small font with an outline).
#include "framework/drawing2d/fonts/hexfont.h"

#include <climits>
#include <cstring>
#include <filesystem>

#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/resourcefile.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/scanner.h"

// Parses the hexadecimal glyph bitmaps into one shared store and draws two fonts from it. Parse
// fills this object with the bytes, the offsets by code and the two grey palettes. FHexFont then
// makes an image for each code that GetHexFontGlyph finds, and the image turns bits into palette
// indices on request. The images point into the store, so it must be filled before the fonts are
// built and must not be parsed again while they exist.
FHexFontData HexFontData;

void FHexFontData::Parse(const char *name, const char *text, size_t length)
{
	// The reversed limits let the first glyph set both ends. If no glyph is read, LastCode stays
	// below FirstCode, which the FHexFont constructor takes as an empty font.
	FirstCode = INT_MAX;
	LastCode = INT_MIN;
	GlyphBytes.Clear();
	GlyphBytes.Push(0);
	GlyphOffsets.assign(65536, 0);
	FScriptScanner sc;
	sc.OpenMem(name, text, length);
	sc.SetCMode(true);
	while (sc.GetString())
	{
		const long code = strtol(sc.TokenText, nullptr, 16);
		sc.MustGetStringName(":");
		sc.MustGetString();
		const char *digits = sc.TokenText;
		const size_t n = strlen(digits);
		// A blank narrow glyph is dropped, so its code counts as having no glyph and gets the
		// plain 9-pixel advance.
		if (code < 0 || code > 0xFFFF || strcmp(digits, "00000000000000000000000000000000") == 0) continue;
		if (n != 32 && n != 64) sc.ScriptError("A glyph has 32 or 64 hexadecimal digits, not %zu", n);
		GlyphOffsets[size_t(code)] = GlyphBytes.Size();
		// The stored count also gives the width: 32 digits make 16 bytes, one per row, and 64
		// digits make 32 bytes, two per row.
		GlyphBytes.Push(uint8_t(n / 2));
		for (size_t i = 0; i < n; i += 2)
		{
			const char pair[3] = {digits[i], digits[i + 1], 0};
			char *end;
			const long v = strtol(pair, &end, 16);
			if (*end != 0) sc.ScriptError("Bad hex number: %s", pair);
			GlyphBytes.Push(uint8_t(v));
		}
		if (code < FirstCode) FirstCode = int(code);
		if (code > LastCode) LastCode = int(code);
	}
	ConsolePalette[0] = SmallPalette[0] = 0;
	ConsolePalette[1] = 0xFF020202;
	// Entry 1 is the near-black shadow. Entries 2 to 17 brighten by row, from 127 at k = 2 to 187
	// at k = 10.
	for (int k = 2; k < 18; k++)
	{
		const uint32_t g = uint32_t(int(((k - 2) / 34.0 + 0.5) * 255));
		ConsolePalette[k] = 0xFF000000 | g << 16 | g << 8 | g;
	}
	for (int k = 1; k < 18; k++)
	{
		const uint32_t g = uint32_t(15 * k);
		SmallPalette[k] = 0xFF000000 | g << 16 | g << 8 | g;
	}
}

const uint8_t *GetHexFontGlyph(int code)
{
	if (code < 0 || code > 0xFFFF || HexFontData.GlyphOffsets.empty()) return nullptr;
	const uint32_t offset = HexFontData.GlyphOffsets[size_t(code)];
	return offset != 0 ? &HexFontData.GlyphBytes[offset] : nullptr;
}

void V_LoadHexFontFromFile(const char *path)
{
	// The base archive may be a folder, as the tests and the source tree have it.
	std::error_code ec;
	FileSys::FResourceFile *archive = std::filesystem::is_directory(path, ec)
	                                      ? FileSys::FResourceFile::OpenDirectory(path)
	                                      : FileSys::FResourceFile::OpenResourceFile(path);
	if (archive == nullptr) I_FatalError("Unable to open %s", path);
	const int entry = archive->FindEntry("newconsolefont.hex");
	if (entry < 0)
	{
		delete archive;
		I_FatalError("Unable to find newconsolefont.hex in %s", path);
	}
	FileData data = archive->Read(entry);
	delete archive;
	HexFontData.Parse("newconsolefont.hex", reinterpret_cast<const char *>(data.bytes()), data.size());
}

// ---- the glyph images ----

FHexFontChar::FHexFontChar(const uint8_t *bitmap, int sizeclass, bool outlined)
    : FImageSource(-1), Bitmap(bitmap), SourceWidth(sizeclass), Outlined(outlined)
{
	// The outline adds a pixel on each side, so a narrow glyph is 10 by 18. The shadowed form is 9
	// or 18 wide, which leaves room for the shadow to the right of the bits.
	Width = outlined ? sizeclass * 8 + 2 : sizeclass * 9;
	Height = outlined ? 18 : 16;
	Masked = true;
}

std::vector<uint8_t> FHexFontChar::CreatePalettedPixels(int)
{
	std::vector<uint8_t> out(size_t(Width) * size_t(Height), 0);
	auto set = [&](int x, int y, uint8_t v)
	{
		if (x >= 0 && x < Width && y >= 0 && y < Height) out[size_t(x) * size_t(Height) + size_t(y)] = v;
	};
	// The highest bit is the leftmost pixel. In a glyph with two bytes per row, x = 10, y = 3
	// reads byte 7 and shifts it by 5.
	auto bit = [&](int x, int y) { return (Bitmap[y * SourceWidth + x / 8] >> (7 - x % 8)) & 1; };
	const int bits = SourceWidth * 8;
	if (!Outlined)
	{
		// Rows must run from top to bottom: a shadow falls on the row below, where a glyph pixel
		// drawn later replaces it. In the other order shadows would cut into the letter.
		for (int y = 0; y < 16; y++)
			for (int x = 0; x < bits; x++)
				if (bit(x, y))
				{
					set(x, y, uint8_t(y + 2));
					if (y < 15) set(x + 1, y + 1, 1);
				}
		return out;
	}
	// The outline of all pixels comes first and the body in a second pass, shifted by one. In a
	// single pass a pixel's outline would overwrite neighbours already drawn.
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < bits; x++)
			if (bit(x, y))
				for (int dy = 0; dy < 3; dy++)
					for (int dx = 0; dx < 3; dx++)
						if (dx != 1 || dy != 1) set(x + dx, y + dy, 1);
	for (int y = 0; y < 16; y++)
		for (int x = 0; x < bits; x++)
			if (bit(x, y)) set(x + 1, y + 1, 14);
	return out;
}

int FHexFontChar::CopyPixels(FPixelBuffer &out, int)
{
	std::vector<uint8_t> pixels = CreatePalettedPixels(0);
	out.CopyPalettedPixels(pixels.data(), Width, Height,
	                       Outlined ? HexFontData.SmallPalette : HexFontData.ConsolePalette);
	return 0;
}

// ---- the fonts ----

FHexFont::FHexFont(const char *name, int lump, bool outlined) : FFont(lump, FName(name)), Outlined(outlined)
{
	FontHeight = outlined ? 18 : 16;
	SpaceWidth = 9;
	Kerning = outlined ? -1 : 0;
	if (HexFontData.LastCode < HexFontData.FirstCode) return;
	FirstCode = HexFontData.FirstCode;
	LastCode = HexFontData.LastCode;
	Glyphs.Resize(unsigned(LastCode - FirstCode + 1));
	for (int code = FirstCode; code <= LastCode; code++)
	{
		CharData &g = Glyphs[unsigned(code - FirstCode)];
		const uint8_t *glyph = GetHexFontGlyph(code);
		if (glyph == nullptr)
		{
			// A code without a glyph keeps its slot, because Glyphs is indexed by code minus
			// FirstCode.
			g.Advance = 9;
			continue;
		}
		// A count of 16 gives size class 1 and 32 gives 2; the bitmap starts just after the count
		// byte.
		const int sizeclass = glyph[0] / 16;
		FHexFontChar *image = NewImageSource<FHexFontChar>(glyph + 1, sizeclass, outlined);
		FGameTexture *tex = new FGameTexture(new FImageTexture(image), "");
		tex->UseType = ETextureUse::FontChar;
		TexMan.AddGameTexture(tex, false);
		g.Picture = tex;
		g.Advance = 9 * sizeclass;
	}
}

void FHexFont::LoadTranslation()
{
	const uint32_t *palette = Outlined ? HexFontData.SmallPalette : HexFontData.ConsolePalette;
	// The palettes are grey, so the red channel alone gives the brightness. Entries 1 and 17 are
	// the darkest and brightest colours in use.
	const int minlum = int((palette[1] >> 16) & 255), maxlum = int((palette[17] >> 16) & 255);
	const int gradient = Outlined ? 0 : 1;
	TextColorTranslations.Clear();
	// Each colour owns two gradients, even for the outlined font and odd for the shadowed one:
	// colour 3 uses 6 or 7. The untranslated colour still pushes a 0, so that the table's index
	// stays the colour number.
	for (int i = 0; i < TextColorCount; i++)
		TextColorTranslations.Push(
		    i == CR_UNTRANSLATED
		        ? 0
		        : MakeLuminosityTranslation(2 * i + gradient, uint8_t(minlum), uint8_t(maxlum)));
}

FFont *NewHexFont(const char *name, int lump)
{
	return new FHexFont(name, lump, false);
}

FFont *NewHexFont2(const char *name, int lump)
{
	return new FHexFont2(name, lump);
}

void V_InitHexFonts()
{
	// The base archive's own file: an add-on's file of that name replaces nothing here.
	const int lump = fileSystem.CheckNumForFullNameInFile("newconsolefont.hex", 0);
	if (lump < 0) I_FatalError("newconsolefont.hex not found");
	// The start-up read the glyphs from the base archive; a program that did not (a test over a
	// directory of its own) reads them from the lump.
	if (HexFontData.GlyphOffsets.empty())
	{
		// Parsing only when the store is empty also keeps the bitmap pointers of existing glyph
		// images valid.
		FileData data = fileSystem.ReadFile(lump);
		HexFontData.Parse("newconsolefont.hex", reinterpret_cast<const char *>(data.bytes()), data.size());
	}
	NewConsoleFont = NewHexFont("NewConsoleFont", lump);
	NewSmallFont = NewHexFont2("NewSmallFont", lump);
	ActiveConsoleFont = NewConsoleFont;
}
