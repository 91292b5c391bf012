// Build engine ART tiles: every tile of a resource file's tilesNNN.art files becomes an Override
// texture named after its directory and number, drawn through the translation of the file's
// palette.dat, with the tile's own animation.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"

struct FColorRemap;

// The start-up's tile step: every palette.dat with the tile files beside it.
void R_LoadArtTiles();
// The translation of a palette.dat (6-bit components widened) added to the stock table; its index
// there, 0 for a lump too short.
int R_LoadArtPalette(int lump);
// The tiles of one ART file held in memory for the rest of the run.
void R_AddArtTiles(const FString &path, const uint8_t *art, size_t size, const FColorRemap *remap);
// Appends a sprite frame for every tile drawn from several sides (view type 1: four pictures,
// the far side mirrored; 2: eight pictures) and makes it the tile texture's rotation frame. The
// sprite frame build runs it first after emptying the frame table.
void R_AddArtSpriteFrames();
// Frees the ART files' buffers (with the textures that point into them).
void R_DeinitArtTiles();
