// Screenshots: the "screenshot" command asks for one, the game ticker takes it at the next tic
// through M_ScreenShot, which names the file, asks the render device for the picture and writes
// it as PNG or PCX.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"

namespace FileSys
{
	class FileWriter;
}

// Takes the picture now: `name` (its extension added when missing) or a time-stamped name in
// the screenshot folder.
void M_ScreenShot(const char *name);

// The automatic name for the time and counter; false when all 10000 counters are taken.
bool M_NextScreenshotName(FString &out, const char *folder, const char *game, const char *extension);

// The two writers; false when a write came up short. Colour types: 0 paletted (the palette
// 256 red, green, blue triples, or null for none), 1 RGB, 2 BGRA.
bool WriteScreenshotPCX(FileSys::FileWriter *file, const uint8_t *pixels, const uint8_t *palette,
                        int colorType, int width, int height, int pitch);
bool WriteScreenshotPNG(FileSys::FileWriter *file, const uint8_t *pixels, const uint8_t *palette,
                        int colorType, int width, int height, int pitch, float gamma);
// The run-length coding of one PCX row's planes, appended to `out`.
void M_EncodePCXRow(const uint8_t *data, int length, TDynArray<uint8_t> &out);
