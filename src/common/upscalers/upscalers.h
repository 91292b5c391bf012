// The upscaler library's entry: InitUpscalers hands the hq scalers to the texture upscaler
// (UpscalerHooks of textures/upscaling.h); HqnxSseScale is the SSE path's calling sequence.
#pragma once

#include <cstdint>
#include <vector>

using FHqSseScaler = void (*)(const uint32_t *src, uint32_t *dst, int width, int height, int dstPitch);

// Packs the width x height colours to 17 bits, builds the SSE tables on first use, and returns
// the factor x factor larger picture; outWidth and outHeight get its size.
std::vector<uint32_t> HqnxSseScale(FHqSseScaler scaler, int factor, const uint32_t *src, int width,
                                   int height, int &outWidth, int &outHeight);

// The plain scaler of the factor (2 to 4) into a new picture; builds the YUV table on first use.
std::vector<uint32_t> HqnxPlainScale(int factor, const uint32_t *src, int width, int height);

// Fills UpscalerHooks; the program's start-up calls it once.
void InitUpscalers();
