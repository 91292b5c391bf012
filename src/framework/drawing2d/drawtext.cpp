// Text on a draw list: one character, or a string laid out glyph by glyph with line feeds,
// colour escapes, kerning, fixed cells and monospacing; every visible glyph is one AddTexture, so
// a run of one font and colour merges into one command.
#include "framework/drawing2d/drawtext.h"

#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/utf8.h"

namespace
{

	// Channels are multiplied as fractions of 255 and truncated, so white leaves a colour as it is
	// and 128 by 128 gives 64. Without `alphatoo` the alpha of `base` passes through untouched.
	uint32_t ScaleColor(uint32_t base, uint32_t by, bool alphatoo)
	{
		return MakePal(alphatoo ? PalA(base) * PalA(by) / 255 : PalA(base), PalR(base) * PalR(by) / 255,
		               PalG(base) * PalG(by) / 255, PalB(base) * PalB(by) / 255);
	}

	// Common end of DrawChar and DrawCharScript. It changes `parms` in place, which is fine
	// because both callers own a fresh one for the single glyph.
	void DrawCharParsed(FDrawList2D *list, FFont *font, int color, FGameTexture *glyph, FDrawParams &parms)
	{
		uint32_t glyphcolor = 0xFFFFFFFF;
		// With colour -1 a translation set through the tags wins over the font's own; `glyphcolor`
		// then stays white and the multiplication below changes nothing.
		if (!(color == -1 && parms.Translation != 0))
			parms.Translation = font->GetColorTranslation(color, &glyphcolor);
		parms.Color = ScaleColor(parms.Color, glyphcolor, true);
		list->AddTexture(glyph, parms);
	}

	// The layout loop of every string form; `next` reads one character and advances, and reports the
	// units (bytes or characters) it consumed and, for a colour escape, the range it names (-1 none).
	template <class Reader>
	void DrawTextGlyphs(FDrawList2D *list, FFont *font, int color, Reader &&next, FDrawParams &parms,
	                    double x, double y)
	{
		const double sx = parms.ScaleX * parms.PatchScaleX;
		// A line height of 0 means none was given, so the font's height plus one is used. The
		// scaled result goes back into `parms.CellY`, and the line feed below adds it without
		// scaling again: height 8 at scale 2 gives (8 + 1) * 2 = 18.
		const int celly = parms.CellY != 0 ? parms.CellY : font->GetHeight() + 1;
		parms.CellY = int(celly * parms.ScaleY * parms.PatchScaleY);

		const int N = TextColorCount;
		// Colour -1 together with a translation from the tags keeps that translation for the whole
		// string; the glyph loop then leaves `parms.Translation` alone.
		const bool keeptranslation = color == -1 && parms.Translation != 0;
		int current, bold;
		// `current` and `bold` are the ranges a colour escape can refer back to. Bold is the range
		// before the current one, wrapping at 0: colour 5 gives bold 4, colour 0 gives N - 1. A
		// colour past the table falls back to untranslated.
		if (color == -1)
			current = -1, bold = -2;
		else if (color < N)
			current = color, bold = color == 0 ? N - 1 : color - 1;
		else
			current = CR_UNTRANSLATED, bold = CR_UNTRANSLATED - 1;
		uint32_t colour = 0xFFFFFFFF;
		int translation = parms.Translation;
		if (!keeptranslation) translation = font->GetColorTranslation(current, &colour);
		// The caller's colour is kept apart because every escape scales it afresh; scaling
		// `parms.Color` itself would darken the text further with each colour change.
		const uint32_t caller = parms.Color;
		parms.Color = ScaleColor(caller, colour, false);

		const int kerning = font->GetDefaultKerning();
		double cx = x, cy = y;
		if (parms.Monospace == 2)
			cx += parms.Spacing / 2;
		else if (parms.Monospace == 3)
			cx += parms.Spacing;
		// The length limit is tested at the end of the loop, after a character has been drawn, so
		// a limit of 0 has to be caught here.
		if (parms.MaxStrLen <= 0) return;
		int consumed = 0;
		for (;;)
		{
			int units = 0, range = -1;
			const int c = next(units, current, bold, range);
			consumed += units;
			if (c == 0) break;
			if (c == TEXTCOLOR_ESCAPE)
			{
				// A range of -1 means the escape named no colour, and the one in force stays.
				if (range != -1)
				{
					colour = 0xFFFFFFFF;
					translation = font->GetColorTranslation(range, &colour);
					parms.Color = ScaleColor(caller, colour, false);
					current = range;
				}
			}
			else if (c == '\n')
			{
				cx = x;
				cy += parms.CellY;
			}
			else
			{
				int w = 0;
				// GetChar sets `w` even when it returns no glyph, so a space or an unknown
				// character draws nothing but still moves the pen.
				FGameTexture *glyph = font->GetChar(c, current, &w);
				if (glyph != nullptr)
				{
					if (!keeptranslation) parms.Translation = translation;
					SetTextureGeometry(*list, parms, glyph, cx, cy);
					if (parms.CellX != 0)
					{
						// A fixed cell replaces the glyph's own width, so the alignment and the
						// advance below both work with the cell width.
						w = parms.CellX;
						parms.DestWidth = parms.CellX;
						parms.DestHeight = parms.CellY;
					}
					if (parms.Monospace == 1)
						parms.Left = 0;
					else if (parms.Monospace == 2)
						parms.Left = w * 0.5;
					else if (parms.Monospace == 3)
						parms.Left = w;
					list->AddTexture(glyph, parms);
				}
				// Proportional text advances by spacing, kerning and width: 0, -1 and 8 at scale 2
				// move the pen by 14. In the monospace modes the spacing alone is the pitch,
				// whatever the glyph's width.
				if (parms.Monospace == 0)
					cx += (parms.Spacing + kerning + w) * sx;
				else
					cx += parms.Spacing * sx;
			}
			// The limit can be overshot by one character: with a limit of 2 bytes, a first
			// character of three bytes is still drawn whole, then the loop ends.
			if (consumed >= parms.MaxStrLen) break;
		}
	}

	void DrawTextParsed(FDrawList2D *list, FFont *font, int color, double x, double y, const char *text,
	                    FDrawParams &parms)
	{
		// Declared outside the branch because `text` may point into it until the layout is done.
		FString localized;
		if (parms.Localize && text[0] == '$')
		{
			localized = GStringTable.GetString(text + 1);
			text = localized.GetText();
		}
		const char *pos = text;
		// `pos` is captured by reference, so each call continues where the last one stopped. The
		// units are counted after the escape's code is read, so colour codes use up MaxStrLen too,
		// in bytes.
		auto next = [&pos](int &units, int current, int bold, int &range)
		{
			const char *before = pos;
			const int c = DecodeNextChar(&pos);
			if (c == TEXTCOLOR_ESCAPE)
			{
				const uint8_t *p = reinterpret_cast<const uint8_t *>(pos);
				range = V_ParseFontColorEscape(p, current, bold);
				pos = reinterpret_cast<const char *>(p);
			}
			units = int(pos - before);
			return c;
		};
		DrawTextGlyphs(list, font, color, next, parms, x, y);
	}

} // namespace

void DrawChar(FDrawList2D *list, FFont *font, int color, double x, double y, int character, int firsttag, ...)
{
	if (font == nullptr) return;
	if (color >= TextColorCount) color = CR_UNTRANSLATED;
	// The glyph is looked up before the tags are parsed because the parser takes the texture as an
	// argument; a character without a picture ends the call here.
	FGameTexture *glyph = font->GetChar(character, color, nullptr);
	if (glyph == nullptr) return;
	va_list tags;
	va_start(tags, firsttag);
	FDrawParams parms;
	const bool ok =
	    ParseDrawTagList(*list, glyph, parms, DrawKindTexture, x, y, 1.0, 0xFFFFFFFF, false, firsttag, tags);
	va_end(tags);
	if (ok) DrawCharParsed(list, font, color, glyph, parms);
}

void DrawText(FDrawList2D *list, FFont *font, int color, double x, double y, const char *text, int firsttag,
              ...)
{
	if (font == nullptr || text == nullptr) return;
	va_list tags;
	va_start(tags, firsttag);
	FDrawParams parms;
	// No texture and a position of 0, 0 are passed because the geometry is set per glyph later,
	// from the pen position in DrawTextGlyphs.
	const bool ok =
	    ParseDrawTagList(*list, nullptr, parms, DrawKindText, 0, 0, 1.0, 0xFFFFFFFF, false, firsttag, tags);
	va_end(tags);
	if (ok) DrawTextParsed(list, font, color, x, y, text, parms);
}

void DrawText32(FDrawList2D *list, FFont *font, int color, double x, double y, const uint32_t *text,
                int firsttag, ...)
{
	if (font == nullptr || text == nullptr) return;
	va_list tags;
	va_start(tags, firsttag);
	FDrawParams parms;
	const bool ok =
	    ParseDrawTagList(*list, nullptr, parms, DrawKindText, 0, 0, 1.0, 0xFFFFFFFF, false, firsttag, tags);
	va_end(tags);
	if (!ok) return;
	const uint32_t *pos = text;
	// Each array element is one character and one unit, so here MaxStrLen counts characters, not
	// bytes. The array must end with a 0 element unless MaxStrLen stops the loop first.
	auto next = [&pos](int &units, int, int, int &range)
	{
		const int c = int(*pos++);
		units = 1;
		// The 32-bit form reads no code after an escape: it returns to the untranslated colour.
		if (c == TEXTCOLOR_ESCAPE) range = CR_UNTRANSLATED;
		return c;
	};
	DrawTextGlyphs(list, font, color, next, parms, x, y);
}

void DrawCharScript(FDrawList2D *list, FFont *font, int color, double x, double y, int character,
                    FDrawTagArgs &args)
{
	if (font == nullptr) return;
	if (color >= TextColorCount) color = CR_UNTRANSLATED;
	FGameTexture *glyph = font->GetChar(character, color, nullptr);
	if (glyph == nullptr) return;
	FDrawParams parms;
	// The first tag must be taken from `args` before the parser runs, since the parser receives it
	// separately and reads on from there.
	const int first = args.GetTag();
	if (ParseDrawTagListScript(*list, glyph, parms, DrawKindTexture, x, y, 1.0, 0xFFFFFFFF, false, first,
	                           args))
		DrawCharParsed(list, font, color, glyph, parms);
}

void DrawTextScript(FDrawList2D *list, FFont *font, int color, double x, double y, const char *text,
                    FDrawTagArgs &args)
{
	if (font == nullptr || text == nullptr) return;
	FDrawParams parms;
	const int first = args.GetTag();
	if (ParseDrawTagListScript(*list, nullptr, parms, DrawKindText, 0, 0, 1.0, 0xFFFFFFFF, true, first, args))
		DrawTextParsed(list, font, color, x, y, text, parms);
}
