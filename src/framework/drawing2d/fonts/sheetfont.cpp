// Sheet fonts: the folder fonts whose font.inf gives a cell size cut every glyph out of grid
// pictures, the picture's name giving the code of its first cell.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/drawing2d/fonts/font.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/utf8.h"

namespace
{

	// One 32-bit copy of each sheet picture, shared by its cells until the fonts are cleared.
	std::vector<FPixelBuffer> &SheetBitmaps()
	{
		// Cells refer to a picture by its index here, not by pointer, so a push that moves the
		// list's storage leaves earlier cells valid.
		static std::vector<FPixelBuffer> sheets;
		return sheets;
	}

	// One cell of a sheet picture as an image source of its own. It holds just the sheet's index
	// and the cell's top left corner, and reads its pixels from the shared copy when asked.
	class FSheetTexture : public FImageSource
	{
	public:
		FSheetTexture(int sheet, int x, int y, int w, int h) : FImageSource(-1), Sheet(sheet), X(x), Y(y)
		{
			Width = w;
			Height = h;
			Masked = true;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			// The index must still be in the list, so pixels have to be fetched before
			// ClearSheetBitmaps runs. The caller sizes the output; the loops also stop at the
			// sheet's right and bottom edges.
			const FPixelBuffer &sheet = SheetBitmaps()[size_t(Sheet)];
			const uint32_t *src = sheet.Data();
			for (int y = 0; y < Height && Y + y < sheet.Height; y++)
				for (int x = 0; x < Width && X + x < sheet.Width; x++)
					out.Pixels[size_t(y) * size_t(out.Width) + size_t(x)] =
					    src[size_t(Y + y) * size_t(sheet.Width) + size_t(X + x)];
			return 0;
		}
		std::vector<uint8_t> CreatePalettedPixels(int) override
		{
			// The cells are true-colour pictures: their 8-bit form is the nearest grey, which the
			// texture code never asks for a glyph.
			return std::vector<uint8_t>(size_t(Width) * size_t(Height), 0);
		}

		int Sheet, X, Y;
	};

} // namespace

// Cells made before this call keep their old indexes, so their pixels must not be asked for
// afterwards.
void ClearSheetBitmaps()
{
	SheetBitmaps().clear();
}

// Cuts each picture with a hexadecimal name into cells, collects code and glyph pairs, then sizes
// the glyph table once the lowest and highest codes are known. Both cell sizes and both scales are
// divisors and must not be zero.
void FFont::LoadSheetGlyphs(const TDynArray<FolderEntry> &files, int cellw, int cellh, double scalex,
                            double scaley)
{
	int lo = INT_MAX, hi = INT_MIN;
	std::vector<std::pair<int, FGameTexture *>> cells;
	for (const FolderEntry &entry : files)
	{
		const char *base = strrchr(entry.Name, '/');
		base = base != nullptr ? base + 1 : entry.Name;
		FString stem = base;
		const long lastdot = stem.LastIndexOf('.');
		if (lastdot >= 0) stem.Truncate(size_t(lastdot));
		char *end;
		const long n = strtol(stem.GetText(), &end, 16);
		// The stem must start with hex digits and then end or go on with another dot: "0041.png"
		// and "0041.x.png" both give 0x41, while "0041_x.png" is passed over.
		if (end == stem.GetText() || n < 0 || n > 0xFFFF || !(*end == 0 || (*end == '.' && n <= 0xFFFE)))
			continue;
		const int id = TexMan.CheckForTexture(entry.Name, ETextureUse::Graphic, TEXMAN_TryAnyType);
		FGameTexture *tex = TexMan.GetGameTexture(id);
		if (id <= 0 || tex == nullptr || tex->GetImageSource() == nullptr) continue;
		const int W = tex->TexelWidth, H = tex->TexelHeight;
		const int columns = W / cellw, rows = H / cellh;
		if (columns <= 0 || rows <= 0) continue;
		SheetBitmaps().push_back(tex->GetImageSource()->GetBitmap(0));
		const int sheet = int(SheetBitmaps().size()) - 1;
		lo = std::min(lo, int(n));
		for (int r = 0; r < rows; r++)
			for (int c = 0; c < columns; c++)
			{
				// Codes run along each row, then down. A sheet named 0020 with 16 columns has code
				// 0x20 + 2 * 16 + 3 = 0x43, 'C', in row 2, column 3.
				const int code = int(n) + r * columns + c;
				// A sheet records no code beyond the Basic Multilingual Plane.
				if (code > 0xFFFF) continue;
				hi = std::max(hi, code);
				FSheetTexture *image =
				    NewImageSource<FSheetTexture>(sheet, c * cellw, r * cellh, cellw, cellh);
				FGameTexture *glyph = new FGameTexture(new FImageTexture(image), "");
				glyph->UseType = ETextureUse::FontChar;
				glyph->Flags |= GTexf_WorldPanning;
				glyph->SetDisplaySize(float(cellw / scalex), float(cellh / scaley));
				TexMan.AddGameTexture(glyph, false);
				cells.emplace_back(code, glyph);
			}
	}
	SpaceWidth = cellw;
	// With no usable sheet the limits still hold their starting values, and the glyph table is
	// left as it was.
	if (hi < lo) return;
	const bool raised = lo < 128 && hi >= 160;
	FirstCode = lo;
	LastCode = raised ? std::max(hi, 8482) : hi;
	Glyphs.Resize(unsigned(LastCode - FirstCode + 1));
	for (CharData &g : Glyphs)
		g.Advance = int(cellw / scalex);
	// When two sheets cover the same code, the later one in the folder's order wins.
	for (const auto &[code, glyph] : cells)
		Glyphs[unsigned(code - FirstCode)].Picture = glyph;
	if (raised)
		for (int byte = 128; byte < 160; byte++)
		{
			const char s[2] = {char(byte), 0};
			const char *p = s;
			const int target = DecodeNextChar(&p);
			if (target == byte || byte < FirstCode || target > LastCode || target < FirstCode) continue;
			CharData &to = Glyphs[unsigned(target - FirstCode)];
			CharData &from = Glyphs[unsigned(byte - FirstCode)];
			// A byte's glyph moves to the code that byte decodes to, unless a sheet already drew
			// that code. The emptied slot keeps the cell's advance.
			if (to.Picture == nullptr)
			{
				to = from;
				from = CharData();
				from.Advance = int(cellw / scalex);
			}
		}
}
