#pragma once

#include <cstdint>

// How a surface's colours are added to, modulated, blended and desaturated: the GLDEFS
// "colorization" of a texture name, which map loading and scripts copy onto walls and planes.
// The zeroed record means no colorization.
struct TextureColorization
{
	uint32_t AddColor = 0;      // low 24 bits the colour, the top byte the mode
	uint32_t ModulateColor = 0; // the top byte its multiplier
	uint32_t BlendColor = 0;    // the top byte the blend's alpha
	float Desaturation = 0;

	uint8_t Mode() const { return uint8_t(AddColor >> 24); }
	bool operator==(const TextureColorization &) const = default;
};
static_assert(sizeof(TextureColorization) == 16);
