// The pixel-copy routines behind FPixelBuffer's two copy entry points: one row routine for every
// pair of source format and copy operation, and one block routine per operation for palette
// indices. The TEXTURES "style", "Blend" and "Translation" keywords select their operation and
// effect; image sources use the plain copy without a parameter record.
#pragma once

#include <cstdint>

// The copy operations; 0..8 are the TEXTURES "style" words in this order, Replace has none.
enum class EPixelCopyOp : int32_t
{
	Copy = 0,
	Translucent = 1,
	Add = 2,
	Subtract = 3,
	ReverseSubtract = 4,
	Modulate = 5,
	CopyAlpha = 6,
	CopyNewAlpha = 7,
	Overlay = 8,
	Replace = 9,
};
constexpr int NumPixelCopyOps = 10;

// The colour effects of a record. 2..32 desaturate by (value - 1) / 31; 33 + n is special
// colormap n; any other negative value writes nothing.
enum EPixelEffect : int32_t
{
	PixelEffectMixColor = -2,
	PixelEffectMultiplyColor = -1,
	PixelEffectNone = 0,
	PixelEffectIce = 1,
	PixelEffectDesaturate = 2,
	PixelEffectSpecialColormap = 33,
};

// The source pixel formats of the true-colour routines (the column of TrueColorCopyTable).
enum class ESourcePixelFormat : int32_t
{
	Rgb = 0,
	RgbKeyed = 1,
	Rgba = 2,
	GrayAlpha = 3,
	InvertedCmyk = 4,
	YCbCr = 5,
	Ycck = 6,
	Bgr = 7,
	Bgra = 8,
	Gray16 = 9,
	Rgb555 = 10,
	PaletteEntry = 11,
};
constexpr int NumSourcePixelFormats = 12;

struct FPixelCopyParams
{
	int32_t op = 0;     // EPixelCopyOp
	int32_t effect = 0; // EPixelEffect
	int32_t color[4] = {};
	int32_t alpha = 65536; // 16.16 opacity
	int32_t inverseAlpha = 0;
	const uint32_t *palette = nullptr; // used by the paletted entry point when effect is 0
};

// One row: pixel i is read at src + i * step and written at dest + 4 * i. The key is read by
// RgbKeyed only. A record may be absent for Copy only.
using CopyTrueColorRowFunc = void (*)(uint8_t *dest, const uint8_t *src, int count, int step,
                                      const FPixelCopyParams *params, uint8_t keyR, uint8_t keyG,
                                      uint8_t keyB);
// One block of palette indices: destination (x, y) at dest + y * pitch + 4 * x takes
// palette[src[y * rowStep + x * colStep]]. The rotation is passed along and not used.
using CopyPalettedBlockFunc = void (*)(uint8_t *dest, const uint8_t *src, int width, int height, int pitch,
                                       int colStep, int rowStep, int rotation, const uint32_t *palette,
                                       const FPixelCopyParams *params);

// Entry op * 12 + format, 120 entries.
extern const CopyTrueColorRowFunc *const TrueColorCopyTable;
// Slot op of 12; slots 10 and 11 are empty.
extern const CopyPalettedBlockFunc *const PalettedCopyTable;

// The 16 colours of the ice effect and the ice translation, 0xRRGGBB.
extern const uint32_t IceRamp[16];

// The colour of the YCbCr conversion, each channel truncated and limited to 0..255.
void ConvertYCbCr(int y, int cb, int cr, int &r, int &g, int &b);

// A source rectangle placed at (x, y) with its first pixel and its column and row steps in bytes.
struct FCopyRect
{
	const uint8_t *src;
	int x, y, w, h, colStep, rowStep;
};
// Turns the rectangle by the rotation code (destination (x, y) reads source column and row: 0
// (x, y); 1 (y, H-1-x); 2 (W-1-x, H-1-y); 3 (W-1-y, x); 4 (W-1-x, y); 5 (W-1-y, H-1-x); 6
// (x, H-1-y); 7 (y, x)) by moving its first pixel and replacing its steps, then clips it to the
// clip rectangle. False when nothing remains.
bool ClipCopyArea(FCopyRect &r, int rotate, int clipX, int clipY, int clipWidth, int clipHeight);
