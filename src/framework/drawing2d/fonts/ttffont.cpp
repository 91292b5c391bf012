// TrueType fonts through FreeType, set up at one pixel size: the em is `height` pixels high, as
// wide as high, with y growing downwards in the pictures.
#include "framework/drawing2d/fonts/ttffont.h"

#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"

FTTFGlyph::FTTFGlyph(std::vector<uint8_t> coverage, int width, int height, int left, int top,
                     const uint32_t *palette)
    : FImageSource(-1), Coverage(std::move(coverage)), Palette(palette)
{
	Width = width;
	Height = height;
	LeftOffset = left;
	TopOffset = top;
	Masked = true;
}

std::vector<uint8_t> FTTFGlyph::CreatePalettedPixels(int)
{
	// The engine's 8-bit pictures run column by column.
	std::vector<uint8_t> out(size_t(Width) * size_t(Height));
	for (int y = 0; y < Height; y++)
		for (int x = 0; x < Width; x++)
			out[size_t(x) * size_t(Height) + size_t(y)] = Coverage[size_t(y) * size_t(Width) + size_t(x)];
	return out;
}

int FTTFGlyph::CopyPixels(FPixelBuffer &out, int)
{
	std::vector<uint8_t> pixels = CreatePalettedPixels(0);
	out.CopyPalettedPixels(pixels.data(), Width, Height, Palette);
	return 0;
}

namespace
{
	// FreeType's 26.6 fixed point in pixels.
	double Pixels(FT_Pos v)
	{
		return double(v) / 64.0;
	}

	struct FFreeType
	{
		FT_Library Library = nullptr;
		FFreeType()
		{
			if (FT_Init_FreeType(&Library) != 0) Library = nullptr;
		}
		~FFreeType()
		{
			if (Library != nullptr) FT_Done_FreeType(Library);
		}
	};

	FT_Library FreeType()
	{
		static FFreeType library;
		return library.Library;
	}

	// The glyph's outline box at the font's size, in whole pixels outward, y upwards.
	bool GlyphBox(FT_Face face, int &x0, int &y0, int &x1, int &y1)
	{
		if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0)
			return false;
		FT_BBox box;
		FT_Outline_Get_CBox(&face->glyph->outline, &box);
		x0 = int(std::floor(Pixels(box.xMin)));
		y0 = int(std::floor(Pixels(box.yMin)));
		x1 = int(std::ceil(Pixels(box.xMax)));
		y1 = int(std::ceil(Pixels(box.yMax)));
		return true;
	}
} // namespace

FTTFFont::FTTFFont(const char *name, int height, int lump) : FFont(lump, NAME_None)
{
	Name = FName(name);
	for (int i = 0; i < 256; i++)
		Palette[i] = (uint32_t(i) << 24) | 0xFFFFFF;

	FileData data = fileSystem.ReadFile(lump);
	FT_Face face = nullptr;
	if (FreeType() == nullptr ||
	    FT_New_Memory_Face(FreeType(), reinterpret_cast<const FT_Byte *>(data.bytes()), FT_Long(data.size()),
	                       0, &face) != 0)
		I_FatalError("Could not load truetype font file");
	struct FFaceCloser
	{
		FT_Face face;
		~FFaceCloser() { FT_Done_Face(face); }
	} closer{face};
	if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(height)) != 0)
		I_FatalError("Could not get truetype font metrics");

	const double scale = double(height) / double(face->units_per_EM);
	Ascender = face->ascender * scale;
	Descender = face->descender * scale;
	LineGap = (face->height - face->ascender + face->descender) * scale;

	const FT_UInt space = FT_Get_Char_Index(face, ' ');
	if (space == 0) I_FatalError("Could not find the glyph id for the space character");
	if (FT_Load_Glyph(face, space, FT_LOAD_NO_HINTING) != 0)
		I_FatalError("Could not get the glyph metrics for the space character");

	FontHeight = int(std::floor(Ascender + Descender + LineGap)) + 2;
	SpaceWidth = int(std::lround(Pixels(face->glyph->advance.x)));
	Kerning = 0;
	FirstCode = 10;
	LastCode = 255;
	Glyphs.Resize(unsigned(LastCode - FirstCode + 1));
	for (int code = FirstCode; code <= LastCode; code++)
	{
		FImageSource *image = MakeGlyphImage(face, code);
		if (image == nullptr) continue;
		FGameTexture *tex = new FGameTexture(new FImageTexture(image), "");
		tex->UseType = ETextureUse::FontChar;
		TexMan.AddGameTexture(tex, false);
		CharData &g = Glyphs[unsigned(code - FirstCode)];
		g.Picture = tex;
		g.Advance = int(std::floor(Pixels(face->glyph->advance.x))) + 1;
	}
}

FImageSource *FTTFFont::MakeGlyphImage(void *opaque, int code)
{
	FT_Face face = static_cast<FT_Face>(opaque);
	const FT_UInt id = FT_Get_Char_Index(face, FT_ULong(code));
	if (id == 0 || FT_Load_Glyph(face, id, FT_LOAD_NO_HINTING) != 0) return nullptr;
	int x0, y0, x1, y1;
	if (!GlyphBox(face, x0, y0, x1, y1)) return nullptr;
	// The smallest picture that holds the outline's pixel box and one more column and row.
	const int minWidth = x1 - x0 + 1, minHeight = y1 - y0 + 1;
	if (minWidth <= 0 || minHeight <= 0) return nullptr;
	const int width = (minWidth + 3) & ~3, height = minHeight;
	const double bearing = Pixels(face->glyph->metrics.horiBearingX);
	// Downwards, the picture's top lies at -y1 from the baseline.
	const int yOffset = -y1;

	std::vector<uint8_t> coverage(size_t(width) * size_t(height), 0);
	FT_Bitmap target;
	FT_Bitmap_Init(&target);
	target.rows = unsigned(height);
	target.width = unsigned(width);
	target.pitch = width;
	target.buffer = coverage.data();
	target.num_grays = 256;
	target.pixel_mode = FT_PIXEL_MODE_GRAY;
	// With a positive pitch the buffer's first row is the picture's top: the outline is moved so
	// that its box's left edge is column 0 and its top the picture's top (y = height), leaving the
	// extra row at the foot.
	FT_Outline_Translate(&face->glyph->outline, -FT_Pos(x0) * 64, FT_Pos(height - y1) * 64);
	FT_Raster_Params params = {};
	params.target = &target;
	params.source = &face->glyph->outline;
	params.flags = FT_RASTER_FLAG_AA;
	if (FT_Outline_Render(FreeType(), &face->glyph->outline, &params) != 0) return nullptr;
	const int left = -int(std::lround(bearing));
	const int top = -yOffset - int(std::lround(Ascender + Descender + 0.5 * LineGap));
	return NewImageSource<FTTFGlyph>(std::move(coverage), width, height, left, top, Palette);
}

void FTTFFont::LoadTranslation()
{
	TextColorTranslations.Clear();
	for (int i = 0; i < TextColorCount; i++)
		TextColorTranslations.Push(
		    i == CR_UNTRANSLATED ? 0 : int(0x40000000u | ((uint32_t(2 * i) & 0x3FFF) << 16) | 0xFFu));
}

FFont *NewTTFFont(const char *name, int height, int lump)
{
	return new FTTFFont(name, height, lump);
}
