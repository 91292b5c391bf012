// The upscaler library's entry: InitUpscalers hands the hq scalers to the texture upscaler
// (UpscalerHooks of textures/upscaling.h); HqnxSseScale is the SSE path's calling sequence.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/upscalers/xbrz.h"

using FHqSseScaler = void (*)(const uint32_t *src, uint32_t *dst, int width, int height, int dstPitch);

// Packs the width x height colours to 17 bits, builds the SSE tables on first use, and returns
// the factor x factor larger picture; outWidth and outHeight get its size.
std::vector<uint32_t> HqnxSseScale(FHqSseScaler scaler, int factor, const uint32_t *src, int width,
                                   int height, int &outWidth, int &outHeight);

// The plain scaler of the factor (2 to 4) into a new picture; builds the YUV table on first use.
std::vector<uint32_t> HqnxPlainScale(int factor, const uint32_t *src, int width, int height);

// What the texture upscaler hands xBRZ: the form's colour format and tuning, and whether to cut
// the source into bands of BandHeight rows run in parallel (only when wider than MinWidth and
// taller than BandHeight).
struct FXbrzSettings
{
	EXbrzColorFormat Format = EXbrzColorFormat::Argb;
	FXbrzConfig Config;
	bool Multithread = true;
	int MinWidth = 16;
	int BandHeight = 4;
};

// xBRZ (current form, else older) of the factor (2 to 6) into a new picture.
std::vector<uint32_t> XbrzBandedScale(bool current, int factor, const uint32_t *src, int width, int height,
                                      const FXbrzSettings &settings);

// Fills UpscalerHooks; the program's start-up calls it once.
void InitUpscalers();
