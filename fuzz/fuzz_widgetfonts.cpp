// libFuzzer harness for the widget toolkit's TrueType reader: the input is a font file or
// collection; its face is opened, a run of code points mapped, its names listed and every glyph
// loaded at 13 px. Errors are the reader's runtime errors; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "widgets/core/truetypefont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	auto file = std::make_shared<TrueTypeFontFileData>(std::vector<uint8_t>(data, data + size));
	try
	{
		TrueTypeFont::GetFontNames(file);
	}
	catch (const std::runtime_error &)
	{
	}
	try
	{
		TrueTypeFont font(file, 0);
		font.GetTextMetrics(13.0);
		for (uint32_t c = 0; c < 0x300; c++)
			font.GetGlyphIndex(c);
		font.GetGlyphIndex(0x1F600);
		for (uint32_t glyph = 0; glyph < font.GetNumGlyphs(); glyph++)
		{
			try
			{
				TrueTypeGlyph loaded = font.LoadGlyph(glyph, 13.0);
				if (loaded.width < 0 || loaded.height < 0) __builtin_trap();
			}
			catch (const std::runtime_error &)
			{
			}
		}
	}
	catch (const std::runtime_error &)
	{
	}
	return 0;
}
