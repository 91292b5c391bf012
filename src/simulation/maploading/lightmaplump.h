// A map's LIGHTMAP lump as read: the precomputed tiles with the surfaces they belong to and the
// pixels they share. The level-mesh start (lightmaplump.cpp) reads it; the level mesh takes
// the tiles that match its own surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/utility/dynarray.h"

struct LightmapLumpTile
{
	// The surface the tile was baked for: its kind, its element number and the 3D-floor
	// control sector, as the lightmap builder wrote them.
	uint32_t Type = 0;
	uint32_t Index = 0;
	uint32_t ControlSector = 0;
	uint16_t Width = 0, Height = 0;
	uint32_t PixelOffset = 0; // in 16-bit values from the start of the pixels
	float Transform[9] = {};
	// False when the tile's pixels would reach past the lump's pixel data; such a tile is
	// never copied.
	bool PixelsInRange = false;
};

struct LightmapLumpData
{
	TDynArray<LightmapLumpTile> Tiles;
	TDynArray<uint16_t> Pixels; // red, green, blue per pixel
};

// Decompresses and reads a LIGHTMAP lump. False, with the reason printed where there is one to
// give, for an unsupported version, a lump with no tiles or no pixels, or a damaged stream.
bool ReadLightmapLump(const uint8_t *data, size_t size, LightmapLumpData &out);

// The lump the last map load read, kept for the level mesh the game builds once the level is set
// up. Taking it empties it; a lump kept for another map is not handed out.
LightmapLumpData TakeLoadedLightmapLump(const char *mapName);
