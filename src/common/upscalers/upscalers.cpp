// The hq scalers behind gl_texture_hqresizemode 2 (plain) and 3 (SSE), as the texture upscaler
// calls them, and the one call that connects them to it.
#include "common/upscalers/upscalers.h"

#include <mutex>

#include "common/textures/upscaling.h"
#include "common/upscalers/hqnx.h"
#include "common/upscalers/hqnxsse.h"

std::vector<uint32_t> HqnxSseScale(FHqSseScaler scaler, int factor, const uint32_t *src, int width,
                                   int height, int &outWidth, int &outHeight)
{
	outWidth = width * factor;
	outHeight = height * factor;
	// Textures may be upscaled on several threads: the first build of the tables is made once
	// under a lock rather than behind a bare flag.
	static std::once_flag built;
	std::call_once(built, HqnxSseInitTables);
	if (width <= 0 || height <= 0) return {};
	FHqImage image;
	image.SetImage(src, width, height, 32);
	if (image.Pixels == nullptr) return {};
	image.PackTo16Bit();
	std::vector<uint32_t> out(size_t(outWidth) * size_t(outHeight));
	scaler(reinterpret_cast<const uint32_t *>(image.Pixels), out.data(), image.Width, image.Height,
	       outWidth * 4);
	return out;
}

std::vector<uint32_t> HqnxPlainScale(int factor, const uint32_t *src, int width, int height)
{
	static std::once_flag built;
	std::call_once(built, HqnxInitYUVTable);
	if (width <= 0 || height <= 0 || factor < 2 || factor > 4) return {};
	std::vector<uint32_t> out(size_t(width) * factor * size_t(height) * factor);
	if (factor == 2)
		Hq2xScale(src, out.data(), width, height);
	else if (factor == 3)
		Hq3xScale(src, out.data(), width, height);
	else
		Hq4xScale(src, out.data(), width, height);
	return out;
}

namespace
{
	std::vector<uint32_t> HqScale(bool sse, int factor, const uint32_t *pixels, int w, int h)
	{
		if (!sse) return HqnxPlainScale(factor, pixels, w, h);
		const FHqSseScaler scaler = factor == 2 ? Hq2xScaleSse : factor == 3 ? Hq3xScaleSse : Hq4xScaleSse;
		int ow = 0, oh = 0;
		return HqnxSseScale(scaler, factor < 2 ? 2 : factor > 4 ? 4 : factor, pixels, w, h, ow, oh);
	}
} // namespace

void InitUpscalers()
{
	UpscalerHooks.HqScale = HqScale;
}
