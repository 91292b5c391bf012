// The widget toolkit's glyph loads against FreeType's in one run: every glyph of DejaVu Sans at
// 13 and 48 px, our LoadGlyph (outline read included) beside FT_Load_Glyph and FT_Render_Glyph
// with the same unhinted three-times-wide transform.
#include "widgets/core/truetypefont.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <memory>

namespace
{
	const char *const DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

	std::unique_ptr<TrueTypeFont> OurFont()
	{
		std::ifstream file(DejaVuSans, std::ios::binary);
		// The empty braces become a default-constructed iterator, which marks end of stream. A
		// file that failed to open yields no bytes, so a missing font ends as null here.
		std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
		if (bytes.empty()) return nullptr;
		return std::make_unique<TrueTypeFont>(std::make_shared<TrueTypeFontFileData>(std::move(bytes)));
	}

	void BM_TrueTypeLoadGlyphAllGlyphs(benchmark::State &state)
	{
		std::unique_ptr<TrueTypeFont> font = OurFont();
		if (!font)
		{
			state.SkipWithError("DejaVu Sans is not installed");
			return;
		}
		const double size = double(state.range(0));
		int64_t pixels = 0;
		for (auto _ : state)
		{
			for (uint32_t index = 0; index < font->GetNumGlyphs(); index++)
			{
				TrueTypeGlyph glyph = font->LoadGlyph(index, size);
				pixels += glyph.width;
				benchmark::DoNotOptimize(glyph.grayscale.get());
			}
		}
		// Items are glyphs, so both benchmarks report glyphs per second.
		state.SetItemsProcessed(state.iterations() * font->GetNumGlyphs());
		benchmark::DoNotOptimize(pixels);
	}
	BENCHMARK(BM_TrueTypeLoadGlyphAllGlyphs)->Arg(13)->Arg(48)->Unit(benchmark::kMillisecond);

	void BM_FreeTypeLoadAndRenderAllGlyphs(benchmark::State &state)
	{
		FT_Library library;
		FT_Face face;
		// The face is opened only once the library has initialised, since || stops at the first
		// failure.
		if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, DejaVuSans, 0, &face) != 0)
		{
			state.SkipWithError("DejaVu Sans is not installed");
			return;
		}
		// Entries are 16.16 fixed point: 3 << 16 is 3.0 and 1 << 16 is 1.0, so x triples and y
		// stays.
		FT_Matrix stretch = {3 << 16, 0, 0, 1 << 16};
		FT_Set_Transform(face, &stretch, nullptr);
		// A width of 0 takes the height's value, so 13 means 13 by 13 before the stretch.
		FT_Set_Pixel_Sizes(face, 0, FT_UInt(state.range(0)));
		int64_t pixels = 0;
		for (auto _ : state)
		{
			for (FT_Long index = 0; index < face->num_glyphs; index++)
			{
				FT_Load_Glyph(face, FT_UInt(index), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
				// Rendering works on the face's single glyph slot, which the next load overwrites,
				// so it must directly follow its own load.
				FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
				pixels += face->glyph->bitmap.width;
			}
		}
		state.SetItemsProcessed(state.iterations() * face->num_glyphs);
		benchmark::DoNotOptimize(pixels);
		// The face goes first, because closing the library also destroys its remaining faces.
		FT_Done_Face(face);
		FT_Done_FreeType(library);
	}
	BENCHMARK(BM_FreeTypeLoadAndRenderAllGlyphs)->Arg(13)->Arg(48)->Unit(benchmark::kMillisecond);
} // namespace
