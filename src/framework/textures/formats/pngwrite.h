// The PNG writer of screenshots and savegame pictures: signature, IHDR, gAMA, PLTE and the
// compressed image data (M_CreatePNG or the fixed 1 x 1 picture of M_WriteDummyPNG), then any
// text chunks, then M_FinishPNG. Every function is false when a write came up short.
#pragma once

#include <cstddef>
#include <cstdint>

namespace FileSys
{
	class FileWriter;
}

// Pixel layouts of M_CreatePNG.
enum EPNGPixelLayout
{
	SS_PAL = 0,  // one palette index per pixel; the palette is 256 entries of blue, green, red, alpha
	SS_RGB = 1,  // red, green, blue
	SS_BGRA = 2, // blue, green, red, alpha, written as RGB
};

// `pitch` is the byte distance between source rows and may be negative (rows stored bottom-up).
bool M_CreatePNG(FileSys::FileWriter *file, const uint8_t *pixels, const uint8_t *palette, int layout,
                 int width, int height, int pitch, float gamma);
bool M_WriteDummyPNG(FileSys::FileWriter *file);
bool M_AppendPNGText(FileSys::FileWriter *file, const char *keyword, const char *text);
bool M_WritePNGChunk(FileSys::FileWriter *file, const char *type, const uint8_t *data, size_t length);
bool M_FinishPNG(FileSys::FileWriter *file);
