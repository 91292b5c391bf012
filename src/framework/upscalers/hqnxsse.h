// The SSE2 form of the hq2x, hq3x and hq4x scalers: pixels packed to 17 bits (RGB565 and an alpha
// bit) index a colour table and a YUV table; transparency takes part in the difference test and
// the image is bordered by transparent black. The texture upscaler reaches them through
// HqnxSseScale (upscalers.h).
#pragma once

#include <cstdint>

// 2^17 entries each, indexed by a packed pixel; zero until HqnxSseInitTables fills them.
extern uint32_t HqnxSseColorTable[1 << 17];
extern uint32_t HqnxSseYuvTable[1 << 17];
void HqnxSseInitTables();

// The image record of one SSE scaling call.
struct FHqImage
{
	int32_t Width = 0;
	int32_t Height = 0;
	uint16_t BitsPerPixel = 0;
	uint16_t BytesPerPixel = 0;
	uint8_t *Pixels = nullptr; // malloc'd and owned
	int32_t PixelCount = 0;

	FHqImage() { Clear(); }
	~FHqImage() { Free(); }
	FHqImage(const FHqImage &) = delete;
	FHqImage &operator=(const FHqImage &) = delete;

	void Clear();
	void Free();
	// 1 when the buffer could not be allocated (Pixels is then null), else 0.
	unsigned Init(int32_t width, int32_t height, uint16_t bits);
	unsigned SetImage(const void *src, int32_t width, int32_t height, uint16_t bits);
	unsigned Reset();
	// 10 for an image that is not 32 bits a pixel (left as it is), else 0.
	unsigned PackTo16Bit();
};

// Packs one 0xAARRGGBB colour as PackTo16Bit does.
inline uint32_t HqnxSsePack(uint32_t c)
{
	return ((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F) | (c >> 31) << 16;
}

// True when two packed pixels differ: all transparent pixels are alike, a transparent and an
// opaque one always differ, two opaque ones by the Y 48 / U 7 / V 6 thresholds.
bool HqnxSseDiff(uint32_t a, uint32_t b);

// The named blends: each byte of the colours separately, truncated.
void HqnxSseBlend211(uint32_t *out, uint32_t a, uint32_t b, uint32_t c);  // (2a + b + c) / 4
void HqnxSseBlend521(uint32_t *out, uint32_t a, uint32_t b, uint32_t c);  // (5a + 2b + c) / 8
void HqnxSseBlend233(uint32_t *out, uint32_t a, uint32_t b, uint32_t c);  // (2a + 3b + 3c) / 8
void HqnxSseBlend1411(uint32_t *out, uint32_t a, uint32_t b, uint32_t c); // (14a + b + c) / 16
void HqnxSseBlend31(uint32_t *out, uint32_t a, uint32_t b);               // (3a + b) / 4
void HqnxSseBlend71(uint32_t *out, uint32_t a, uint32_t b);               // (7a + b) / 8
void HqnxSseBlend277(uint32_t *out, uint32_t a, uint32_t b, uint32_t c);  // (2a + 7b + 7c) / 16
void HqnxSseBlend11(uint32_t *out, uint32_t a, uint32_t b);               // (a + b) / 2
void HqnxSseBlend611(uint32_t *out, uint32_t a, uint32_t b, uint32_t c);  // (6a + b + c) / 8
void HqnxSseBlend53(uint32_t *out, uint32_t a, uint32_t b);               // (5a + 3b) / 8

// Scale `src` (width x height packed pixels, each below 2^17) into `dst`: the top row of source
// row j's blocks starts j x (N * 4 * width + (N - 1) * dstPitch) bytes in, the block's rows
// dstPitch bytes apart; callers pass dstPitch = N * 4 * width for a packed image. The tables
// must be built.
void Hq2xScaleSse(const uint32_t *src, uint32_t *dst, int width, int height, int dstPitch);
void Hq3xScaleSse(const uint32_t *src, uint32_t *dst, int width, int height, int dstPitch);
void Hq4xScaleSse(const uint32_t *src, uint32_t *dst, int width, int height, int dstPitch);
