// The colour translations of players: the skin's colour range remapped to a ramp of the colour
// the player chose, or to the fixed ranges or lump of a colour set of the player class, with the
// second (status bar and menu) and third (pillar) translations of Heretic and Hexen.
#pragma once

#include <cstdint>
#include <vector>

struct FColorRemap;

// A colour set of a player class: a translation lump (negative: none), or the palette range
// first..last for the skin's range with further ranges.
struct FPlayerRampColorSet
{
	struct FExtraRange
	{
		uint8_t RangeStart, RangeEnd;
		uint8_t FirstColor, LastColor;
	};
	int32_t Lump = -1;
	uint8_t FirstColor = 0, LastColor = 0;
	uint8_t RepresentativeColor = 0;
	std::vector<FExtraRange> Extra;
};

// What the builder reads of a skin: its colour range, its sprite's name and, for a skin drawn in
// another game's palette, the remap and colours that bring it into this one.
struct FPlayerRampSkin
{
	uint8_t RampFirst = 0, RampLast = 0;
	char Sprite[5] = "PLAY";
	const uint8_t *ForeignRemap = nullptr;
	const uint32_t *ForeignPalette = nullptr;
};

// Builds the main translation and, when given, the alternate and pillar ones from the colour set
// or the hue (degrees), saturation and value (0..1), by the game of the game definitions.
void R_MakePlayerRamp(const FPlayerRampColorSet *colorset, const FPlayerRampSkin &skin, FColorRemap *main,
                      FColorRemap *alternate, FColorRemap *pillar, float h, float s, float v);
// The main translation of an RGB colour (0xRRGGBB).
void R_PlayerRampFromColor(uint32_t rgb, const FPlayerRampColorSet *colorset, const FPlayerRampSkin &skin,
                           FColorRemap *main);
// The first RampIndexRange of the builder: start..end spread over first..last through the index
// map; true when every index maps to itself.
bool RampIndexRange(FColorRemap *remap, int start, int end, int first, int last);

// The remap and colours that bring a skin drawn for the other game's palette into this one,
// filled by R_LoadForeignSkinPalette.
extern uint8_t ForeignSkinRemap[256];
extern uint32_t ForeignSkinPalette[256];
// Reads the foreign-skin palette from a lump, which is required ("GetNumForName: %s not found!"):
// each of its first 256 colours and the game palette's nearest index to it.
void R_LoadForeignSkinPalette(const char *lump);
