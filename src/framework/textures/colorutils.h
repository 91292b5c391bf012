// The colour utilities over a 256-entry palette: the power-distance nearest-colour search, palette
// blending, HSV conversion, matching a picture's own colours to a palette, colour averaging, the
// three palette-lump forms, and the inverse palette tables the software drawers look colours up in.
#pragma once

#include <cstdint>

// The nearest entry by the sum of (|delta| / 255)^exponent over the channels; the table of powers
// is kept and rebuilt when the exponent changes. With `reverse` later entries win ties and the
// scan never stops early.
int FindNearestColorPow(const uint32_t *palette, int r, int g, int b, bool reverse, int first, float exponent,
                        int end);
// Each destination entry moves `amount` / 256 of the way from the source entry to (r, g, b);
// alpha becomes 0.
void BlendPaletteEntries(const uint32_t *from, uint32_t *to, int count, int r, int g, int b, int amount);
void RGBtoHSV(float r, float g, float b, float *h, float *s, float *v);
void HSVtoRGB(float *r, float *g, float *b, float h, float s, float v);
// The palette index of each colour (index 0 for a colour whose use flag is clear): an exact
// colour of palette entries 1..255, else the nearest of 1..254.
void MatchColorsToPalette(const uint32_t *palette, const uint32_t *colors, uint8_t *out, const bool *used,
                          int count);
// The mean colour of the pixels, its brightest channel raised to `limit` when both are non-zero;
// 0x00FFFFFF for no pixels.
uint32_t AverageColor(const uint32_t *pixels, int count, uint32_t limit);
// A palette lump: a PNG's PLTE, a JASC-PAL text or raw bytes; the 768 bytes are cleared first.
// The number of colours read.
int ReadPalette(int lump, uint8_t *buffer);

// The inverse tables, filled by BuildInverseTables once the palette is final.
extern uint8_t ColorCube32[32 * 32 * 32];
extern uint32_t BlendColorTable[65][256];
extern uint32_t InverseBlendColorTable[65][256];
// Row 0 and 64 of BlendColorTable, and masked copies of rows 1..63.
extern uint32_t *BlendColorRows[65];
void BuildInverseTables(const uint32_t *palette);
