// The TEXTCOLO reader, the colour numbering, the luminosity ramps and the colour escapes.
#include "framework/drawing2d/fonts/textcolors.h"

#include <algorithm>
#include <cstring>

#include "framework/console/output.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/textureservice.h"

TDynArray<TextColorRange> TextColorRanges[2];
TDynArray<uint32_t> TextColorFlatColors;
TDynArray<TextColorName> TextColorLookup;
int TextColorCount = 0;
TDynArray<uint32_t> LuminosityRamps;

namespace
{

	// One block of a lump, whose names all share it. Index stays -1 until FinishTextColors gives
	// the colour its number.
	struct TextColorDef
	{
		TDynArray<TextColorRange> Ranges[2];
		uint32_t Flat = 0xDFDFDF;
		int Index = -1;
	};

	// What the lumps read so far defined: the definitions, and every name in the order of its first
	// appearance with the definition it now names.
	struct TextColorParse
	{
		TDynArray<TextColorDef> Defs;
		struct NameRef
		{
			FName Name;
			// An index into Defs, not a pointer, because Defs grows while the lumps are read.
			unsigned Def;
		};
		TDynArray<NameRef> Names;
	};

	void SetRGB(uint8_t out[3], int rgb)
	{
		out[0] = uint8_t(rgb >> 16);
		out[1] = uint8_t(rgb >> 8);
		out[2] = uint8_t(rgb);
	}

	// Reads blocks of one or more names, an opening brace, the ranges and a closing brace.
	// Definitions add up in `parse`, so lumps read later can redefine names from earlier ones.
	void ParseOneLump(FScriptScanner &sc, TextColorParse &parse)
	{
		while (sc.GetString())
		{
			TDynArray<FName> names;
			do
			{
				if (sc.CurrentEquals("{")) break;
				if (names.Size() > 0 && names[0] == FName("untranslated"))
					sc.ScriptError("The \"untranslated\" color may not have any other names");
				names.Push(FName(sc.TokenText));
			} while (sc.GetString());
			// The name loop also ends when the text does; asking for the brace here turns that
			// into a script error.
			if (!sc.CurrentEquals("{")) sc.MustGetStringName("{");
			if (names.Size() == 0) sc.ScriptError("Expected '%s', got '%s'.", "a color name", "{");

			const bool untranslated = names[0] == FName("untranslated");
			TextColorDef def;
			// Ranges go to the standard set until "Console:" switches the rest of the block to the
			// console set.
			int set = 0;
			for (;;)
			{
				sc.MustGetString();
				if (sc.CurrentEquals("}")) break;
				if (sc.CurrentEquals("Console:"))
				{
					if (set == 1) sc.ScriptError("Each color may only have one set of console ranges");
					set = 1;
					continue;
				}
				if (sc.CurrentEquals("Flat:"))
				{
					sc.MustGetString();
					def.Flat = uint32_t(V_ColorFromString(sc.TokenText)) & 0xFFFFFF;
					continue;
				}
				TextColorRange range;
				SetRGB(range.From, V_ColorFromString(sc.TokenText));
				sc.MustGetString();
				SetRGB(range.To, V_ColorFromString(sc.TokenText));
				TDynArray<TextColorRange> &ranges = def.Ranges[set];
				bool positions = false;
				if (sc.CheckNumber())
				{
					// Positions belong to the range's own line; a number on a later line starts the
					// next range.
					if (sc.Crossed)
						sc.UnGet();
					else
						positions = true;
				}
				if (positions)
				{
					const int first = sc.Number;
					sc.MustGetNumber();
					const int last = sc.Number;
					if (ranges.Size() == 0 && first != 0)
						sc.ScriptError("The first color range must start at position 0");
					if (first < 0 || first > 256 || last < 0 || last > 256)
						sc.ScriptError("The color range must be within positions [0,256]");
					// Both ends belong to a range, so the next must start beyond the last one's
					// end: 0 to 127 can be followed by 128 to 256, but not by 127 to 256.
					if (ranges.Size() > 0 && first <= ranges.Last().Last)
						sc.ScriptError("The color range must not start before the previous one ends");
					if (last <= first)
						sc.ScriptError("The color range end position must be larger than the start position");
					range.First = int16_t(first);
					range.Last = int16_t(last);
				}
				else
				{
					// A range without positions starts right after the previous one and runs to
					// 256. After 0 to 127 it becomes 128 to 256, and nothing can follow it.
					// Starting below 256 keeps its length above zero, which BuildLuminosityRamps
					// divides by.
					const int first = ranges.Size() == 0 ? 0 : ranges.Last().Last + 1;
					if (first >= 256) sc.ScriptError("The color has too many ranges");
					range.First = int16_t(first);
					range.Last = 256;
				}
				ranges.Push(range);
			}
			if (def.Ranges[0].Size() > 0 && untranslated)
				sc.ScriptError("The \"untranslated\" color must be left undefined");
			if (def.Ranges[0].Size() == 0 && !untranslated)
				sc.ScriptError("There must be at least one normal range for a color");
			// A colour without console ranges gets a plain black to white gradient there.
			if (def.Ranges[0].Size() > 0 && def.Ranges[1].Size() == 0)
				def.Ranges[1].Push({0, 256, {0, 0, 0}, {255, 255, 255}});
			// The untranslated colour draws as it is: ranges given to it would be taken for the next
			// colour's by the ramp builder, so they are dropped.
			if (untranslated) def.Ranges[1].Clear();

			const unsigned defindex = parse.Defs.Push(std::move(def));
			for (FName name : names)
			{
				bool found = false;
				// A name defined again keeps its place in the list and just points to the new
				// definition. Colour numbers follow that order, so a redefinition does not shift
				// the numbers the CR_ constants stand for.
				for (TextColorParse::NameRef &ref : parse.Names)
					if (ref.Name == name)
					{
						ref.Def = defindex;
						found = true;
						break;
					}
				if (!found) parse.Names.Push({name, defindex});
			}
		}
	}

	// Numbers the definitions by the first name that refers to each, and replaces the global
	// tables. Names of one block share a number; a definition whose names have all been redefined
	// gets none.
	void FinishTextColors(TextColorParse &parse)
	{
		TextColorRanges[0].Clear();
		TextColorRanges[1].Clear();
		TextColorFlatColors.Clear();
		TextColorLookup.Clear();
		int count = 0;
		for (const TextColorParse::NameRef &ref : parse.Names)
		{
			TextColorDef &def = parse.Defs[ref.Def];
			if (def.Index < 0)
			{
				def.Index = count++;
				for (int g = 0; g < 2; g++)
					TextColorRanges[g].Append(def.Ranges[g]);
				TextColorFlatColors.Push(def.Flat);
			}
			TextColorLookup.Push({ref.Name, def.Index});
		}
		// The end mark starts at -1, below the end of any range before it, so it also closes the
		// last colour's run of ranges.
		for (int g = 0; g < 2; g++)
			TextColorRanges[g].Push({-1, -1, {0, 0, 0}, {0, 0, 0}});
		// V_FindFontColor does a binary search on the name index and needs this order.
		std::stable_sort(TextColorLookup.begin(), TextColorLookup.end(),
		                 [](const TextColorName &a, const TextColorName &b)
		                 { return a.Name.GetIndex() < b.Name.GetIndex(); });
		TextColorCount = count;
	}

} // namespace

void V_ParseTextColors(const char *name, const char *text, size_t length)
{
	TextColorParse parse;
	FScriptScanner sc;
	sc.OpenMem(name, text, length);
	ParseOneLump(sc, parse);
	FinishTextColors(parse);
}

// Gathers all the lumps into one parse before the tables are replaced. The ramps are not rebuilt
// here: BuildLuminosityRamps has to run afterwards to take up the new colours.
void V_InitFontColors(FileSystem &files)
{
	const FColorNameTableHold names;
	TextColorParse parse;
	int lastlump = 0;
	int lump;
	while ((lump = files.FindLump("TEXTCOLO", &lastlump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		ParseOneLump(sc, parse);
	}
	FinishTextColors(parse);
}

// Works out 256 colours for each text colour and set from the range tables. `pos` is the first
// range of the current colour, so the colours must be taken in number order.
void BuildLuminosityRamps()
{
	LuminosityRamps.Clear();
	LuminosityRamps.Reserve(unsigned(TextColorCount) * 2 * 256);
	for (int g = 0; g < 2; g++)
	{
		const TDynArray<TextColorRange> &ranges = TextColorRanges[g];
		unsigned pos = 0;
		for (int c = 0; c < TextColorCount; c++)
		{
			uint32_t *ramp = &LuminosityRamps[unsigned(2 * c + g) * 256];
			// Starts as a plain grey ramp, which is what the untranslated colour keeps.
			for (int j = 0; j < 256; j++)
				ramp[j] = uint32_t(j) << 16 | uint32_t(j) << 8 | uint32_t(j);
			// The untranslated colour owns no ranges, so `pos` must stay for the next colour.
			if (c == CR_UNTRANSLATED || pos + 1 >= ranges.Size()) continue;
			unsigned last = pos;
			// A colour's ranges go on as long as each starts after the one before ends. In 0 to
			// 127, 128 to 256, 0 to 256, the third starts over and so belongs to the next colour.
			while (last + 1 < ranges.Size() && !(ranges[last + 1].First <= ranges[last].Last))
				last++;
			for (int j = 0; j < 256; j++)
			{
				// A position in a gap between two ranges matches none and falls to the colour's
				// last range. The fraction is then negative, and the clamp keeps each channel
				// within a byte.
				unsigned r = pos;
				while (r < last && !(ranges[r].First <= j && j <= ranges[r].Last))
					r++;
				const TextColorRange &range = ranges[r];
				// The way through the range in 256ths. From 0 to 255 over positions 0 to 256, j =
				// 128 gives t = 128 and a channel of 127, and j = 255 gives 254.
				const int t = ((j - range.First) << 8) / (range.Last - range.First);
				int out[3];
				for (int k = 0; k < 3; k++)
					out[k] =
					    std::clamp((range.From[k] * 256 + t * (range.To[k] - range.From[k])) >> 8, 0, 255);
				ramp[j] = uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | uint32_t(out[2]);
			}
			pos = last + 1;
		}
	}
}

// A name that is not in the table gives CR_UNTRANSLATED.
int V_FindFontColor(FName name)
{
	unsigned lo = 0, hi = TextColorLookup.Size();
	while (lo < hi)
	{
		const unsigned mid = (lo + hi) / 2;
		const int idx = TextColorLookup[mid].Name.GetIndex();
		if (idx == name.GetIndex()) return TextColorLookup[mid].Index;
		if (idx < name.GetIndex())
			lo = mid + 1;
		else
			hi = mid;
	}
	return CR_UNTRANSLATED;
}

uint32_t V_GetFontColorRGB(int color)
{
	// The cast turns a negative colour into a huge number, so one comparison covers both ends.
	return unsigned(color) < TextColorFlatColors.Size() ? TextColorFlatColors[unsigned(color)] : 0xDFDFDF;
}

// Returns the colour chosen by the code after the escape byte, or CR_UNDEFINED when the code means
// nothing.
int V_ParseFontColorEscape(const uint8_t *&text, int normalcolor, int boldcolor)
{
	const uint8_t c = *text;
	// Letters name colours by number in either case: 'C' and 'c' both give 2, CR_GRAY.
	if (c >= 'A' && c <= 'Z')
	{
		text++;
		return c - 'A';
	}
	if (c >= 'a' && c <= 'z')
	{
		text++;
		return c - 'a';
	}
	switch (c)
	{
	case '-':
		text++;
		return normalcolor;
	case '+':
		text++;
		return boldcolor;
	case '*':
		text++;
		// A setting outside 0 to 25, negative ones included, falls back to colour 0.
		return unsigned(PrintColors[3]) < 26 ? PrintColors[3] : 0;
	case '!':
		text++;
		return unsigned(PrintColors[4]) < 26 ? PrintColors[4] : 0;
	case '[':
	{
		const uint8_t *start = text + 1;
		const uint8_t *end = start;
		while (*end != 0 && *end != ']')
			end++;
		int color = CR_UNTRANSLATED;
		if (end > start)
		{
			FName name(reinterpret_cast<const char *>(start), size_t(end - start), true);
			if (name != NAME_None) color = V_FindFontColor(name);
		}
		// A name without its closing bracket runs to the end of the text. The pointer then stays
		// on the final zero, so the caller still finds the end.
		text = *end == ']' ? end + 1 : end;
		return color;
	}
	case 0:
		// Here too the pointer is not moved, since a step would go past the end of the text.
		return CR_UNDEFINED;
	default:
		text++;
		return CR_UNDEFINED;
	}
}

// Cuts the text in place at its last escape if the colour code is missing or its bracket is still
// open. An escape followed by "[re" goes, while one followed by "[red]" stays.
char *V_StripTrailingColorEscape(char *text)
{
	char *escape = strrchr(text, char(TEXTCOLOR_ESCAPE));
	if (escape != nullptr && (escape[1] == 0 || (escape[1] == '[' && strchr(escape + 2, ']') == nullptr)))
		*escape = 0;
	return text;
}

void ApplyLuminosityTranslationToPixels(const FLuminosityTranslation &lum, uint8_t *pixels, int count)
{
	// An unknown ramp, or ramps not yet built for the current colours, leaves the pixels as they
	// are.
	if (lum.Ramp < 0 || lum.Ramp >= 2 * TextColorCount ||
	    unsigned(lum.Ramp + 1) * 256 > LuminosityRamps.Size())
		return;
	const uint32_t *ramp = &LuminosityRamps[unsigned(lum.Ramp) * 256];
	const int span = lum.Maximum - lum.Minimum + 1;
	for (int i = 0; i < count; i++, pixels += 4)
	{
		// The weights for red, green and blue add up to 257, so white comes out as exactly 255
		// after the shift.
		const int L = (pixels[2] * 77 + pixels[1] * 143 + pixels[0] * 37) >> 8;
		// A span of nothing (the maximum one below the minimum) has no position: the ramp's start.
		const int p = span != 0 ? std::clamp((L - lum.Minimum) * 255 / span, 0, 255) : 0;
		const uint32_t c = ramp[p];
		int ch[3] = {int(c & 255), int((c >> 8) & 255), int((c >> 16) & 255)};
		// Brightness outside the font's levels scales the ramp's end colour instead: 25 against a
		// minimum of 50 halves it, and above the maximum it is raised, up to 255. The tests for
		// zero guard the divisions.
		if (L < lum.Minimum && lum.Minimum != 0)
			for (int &v : ch)
				v = v * L / lum.Minimum;
		else if (L > lum.Maximum && lum.Maximum != 0)
			for (int &v : ch)
				v = std::min(v * L / lum.Maximum, 255);
		// The fourth byte, alpha, is left alone.
		pixels[0] = uint8_t(ch[0]);
		pixels[1] = uint8_t(ch[1]);
		pixels[2] = uint8_t(ch[2]);
	}
}
