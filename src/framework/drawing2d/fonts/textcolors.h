// Text colours: the named colours of the TEXTCOLO lumps with their standard and console gradients,
// the luminosity ramps built from them, the luminosity translation ids fonts hand out, and the
// colour escapes inside texts.
#pragma once

#include <cstdint>

#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class FileSystem;

enum ETextColor
{
	CR_UNDEFINED = -1,
	CR_BRICK,
	CR_TAN,
	CR_GRAY,
	CR_GREEN,
	CR_BROWN,
	CR_GOLD,
	CR_RED,
	CR_BLUE,
	CR_ORANGE,
	CR_WHITE,
	CR_YELLOW,
	CR_UNTRANSLATED,
	CR_BLACK,
	CR_LIGHTBLUE,
	CR_CREAM,
	CR_OLIVE,
	CR_DARKGREEN,
	CR_DARKRED,
	CR_DARKBROWN,
	CR_PURPLE,
	CR_DARKGRAY,
	CR_CYAN,
	CR_ICE,
	CR_FIRE,
	CR_SAPPHIRE,
	CR_TEAL,
};

inline constexpr uint8_t TEXTCOLOR_ESCAPE = 0x1C;

struct TextColorRange
{
	int16_t First, Last;
	uint8_t From[3]; // R, G, B
	uint8_t To[3];
};

// [0] the standard gradients, [1] the console gradients; each colour's ranges in index order,
// ended by a range whose First is -1.
extern TDynArray<TextColorRange> TextColorRanges[2];
extern TDynArray<uint32_t> TextColorFlatColors; // 0xRRGGBB by colour index
struct TextColorName
{
	FName Name;
	int Index;
};
extern TDynArray<TextColorName> TextColorLookup; // sorted by name index
extern int TextColorCount;
// 2 × TextColorCount ramps of 256 colours (0x??RRGGBB); ramp 2c standard, 2c + 1 console.
extern TDynArray<uint32_t> LuminosityRamps;

// Reads every TEXTCOLO lump of the directory; script errors name the lump and line.
void V_InitFontColors(FileSystem &files);
// The same over one text, for the tests and the fuzzer.
void V_ParseTextColors(const char *name, const char *text, size_t length);
void BuildLuminosityRamps();
int V_FindFontColor(FName name);
uint32_t V_GetFontColorRGB(int color);
// `text` points just after the escape byte; it is moved past the colour code.
int V_ParseFontColorEscape(const uint8_t *&text, int normalcolor, int boldcolor);
char *V_StripTrailingColorEscape(char *text);

struct FLuminosityTranslation
{
	int Ramp, Minimum, Maximum;
};
inline int MakeLuminosityTranslation(int ramp, uint8_t minimum, uint8_t maximum)
{
	return (1 << 30) | (ramp << 16) | (minimum << 8) | maximum;
}
inline bool IsLuminosityTranslation(int id)
{
	return id > 0 && (id & (1 << 30)) != 0;
}
inline FLuminosityTranslation DecodeLuminosityTranslation(int id)
{
	return {(id >> 16) & 0x3FFF, (id >> 8) & 255, id & 255};
}
// Maps `count` 32-bit pixels (B, G, R, A in memory) in place through a luminosity translation.
void ApplyLuminosityTranslationToPixels(const FLuminosityTranslation &lum, uint8_t *pixels, int count);
