// Light table sets of the software renderer: 32 rows of 256 palette indices per record, row 0
// the brightest, with the light colour, fog colour and desaturation they were built for. The
// 8-bit drawers index the rows; the true-colour drawers shade with the three values instead.
#pragma once

#include <cstdint>

struct FLightColormap
{
	uint8_t *Maps = nullptr;     // 32 x 256 palette indices (8192 bytes)
	uint32_t Color = 0xFFFFFFFF; // 0x00RRGGBB light colour; top byte 0xFF for plain table holders
	uint32_t Fade = 0xFF000000;  // 0x00RRGGBB fog colour
	int32_t Desaturate = 0;      // 0..255; -1 marks the shaded-alpha records
	FLightColormap *Next = nullptr;
};
