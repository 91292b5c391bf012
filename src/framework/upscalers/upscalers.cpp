// The hq scalers behind gl_texture_hqresizemode 2 (plain) and 3 (SSE) and xBRZ behind 4 and 5, as
// the texture upscaler calls them, and the one call that connects them to it.
#include "framework/upscalers/upscalers.h"

#include <mutex>

#include "framework/console/cvars.h"
#include "framework/textures/upscaling.h"
#include "framework/upscalers/hqnx.h"
#include "framework/upscalers/hqnxsse.h"
#include "framework/upscalers/xbrz.h"

// Each path takes a picture of 32-bit colours and returns a newly allocated enlarged one, or an
// empty vector when it turns the input down. InitUpscalers installs two adapters as hooks: HqScale
// picks the SSE or the plain path, and XbrzFromCVars gathers the console settings on each call and
// passes them to XbrzBandedScale. The hq paths share lookup tables between calls, so each builds
// its own through call_once before its scaler runs.
EXTERN_CVAR(Bool, gl_texture_hqresize_multithread);
EXTERN_CVAR(Int, gl_texture_hqresize_mt_width);
EXTERN_CVAR(Int, gl_texture_hqresize_mt_height);
EXTERN_CVAR(Int, xbrz_colorformat);
EXTERN_CVAR(Float, xbrz_luminanceweight);
EXTERN_CVAR(Float, xbrz_equalcolortolerance);
EXTERN_CVAR(Float, xbrz_centerdirectionbias);
EXTERN_CVAR(Float, xbrz_dominantdirectionthreshold);
EXTERN_CVAR(Float, xbrz_steepdirectionthreshold);

std::vector<uint32_t> HqnxSseScale(FHqSseScaler scaler, int factor, const uint32_t *src, int width,
                                   int height, int &outWidth, int &outHeight)
{
	// Set before the checks below, so the caller gets the computed size even when the returned
	// vector is empty.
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
	// Must come before the scaler, which uses each pixel as an index into tables of 2^17 entries;
	// a raw 32-bit colour would read far past their end.
	image.PackTo16Bit();
	std::vector<uint32_t> out(size_t(outWidth) * size_t(outHeight));
	// The pitch is in bytes. For width 8 and factor 2 it is 64, so source row j starts 128 x j
	// bytes in, exactly two output rows of 16 pixels.
	scaler(reinterpret_cast<const uint32_t *>(image.Pixels), out.data(), image.Width, image.Height,
	       outWidth * 4);
	return out;
}

std::vector<uint32_t> HqnxPlainScale(int factor, const uint32_t *src, int width, int height)
{
	static std::once_flag built;
	std::call_once(built, HqnxInitYUVTable);
	if (width <= 0 || height <= 0 || factor < 2 || factor > 4) return {};
	// The size_t casts come first so that the product is not computed in int, where a large
	// picture could overflow.
	std::vector<uint32_t> out(size_t(width) * factor * size_t(height) * factor);
	if (factor == 2)
		Hq2xScale(src, out.data(), width, height);
	else if (factor == 3)
		Hq3xScale(src, out.data(), width, height);
	else
		Hq4xScale(src, out.data(), width, height);
	return out;
}

std::vector<uint32_t> XbrzBandedScale(bool current, int factor, const uint32_t *src, int width, int height,
                                      const FXbrzSettings &settings)
{
	if (width <= 0 || height <= 0 || factor < 2 || factor > 6 || src == nullptr) return {};
	std::vector<uint32_t> out(size_t(width) * factor * size_t(height) * factor);
	// The older form has no centre bias setting and ignores settings.Format: XbrzScaleOld fixes
	// the bias at 4.0 and compares without alpha.
	FXbrzOldConfig old;
	old.LuminanceWeight = settings.Config.LuminanceWeight;
	old.EqualColorTolerance = settings.Config.EqualColorTolerance;
	old.DominantDirectionThreshold = settings.Config.DominantDirectionThreshold;
	old.SteepDirectionThreshold = settings.Config.SteepDirectionThreshold;
	const auto band = [&](int first, int last)
	{
		if (current)
			XbrzScale(factor, src, out.data(), width, height, settings.Format, settings.Config, first, last);
		else
			XbrzScaleOld(factor, src, out.data(), width, height, old, first, last);
	};
	const int rows = settings.BandHeight;
	// Testing rows < 1 here also keeps the division below from dividing by zero.
	if (!settings.Multithread || width <= settings.MinWidth || height <= rows || rows < 1)
	{
		// The scaler cuts the last row down to the height, so this covers the whole picture.
		band(0, 2147483647);
		return out;
	}
	// Each band writes its own rows and reads the shared source; static scheduling hands each
	// thread a run of neighbouring bands.
	const int bands = (height + rows - 1) / rows;
#ifdef _OPENMP
#pragma omp parallel for schedule(static)
#endif
	// Height 10 with 4 rows a band gives (10 + 3) / 4 = 3 bands: 0-4, 4-8 and 8-12, the last cut
	// to 10. A band also examines source rows beyond its edges, so the seams match a single pass.
	for (int k = 0; k < bands; k++)
		band(k * rows, k * rows + rows);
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

	std::vector<uint32_t> XbrzFromCVars(bool current, int factor, const uint32_t *pixels, int w, int h)
	{
		FXbrzSettings s;
		// Takes the address of the cvar pointer, since the pointer itself may still be null; the
		// fallback then stands in.
		const auto value = [](auto *const *cvar, double fallback)
		{ return *cvar != nullptr ? double(**cvar) : fallback; };
		// With Argb, XbrzScale keeps the tuning of its first call, so later changes to the values
		// below act only with ArgbUnbuffered or in the older form.
		s.Format =
		    value(&xbrz_colorformat, 0) != 0 ? EXbrzColorFormat::ArgbUnbuffered : EXbrzColorFormat::Argb;
		s.Config.LuminanceWeight = value(&xbrz_luminanceweight, 1.0);
		s.Config.EqualColorTolerance = value(&xbrz_equalcolortolerance, 30.0);
		s.Config.CenterDirectionBias = value(&xbrz_centerdirectionbias, 4.0);
		s.Config.DominantDirectionThreshold = value(&xbrz_dominantdirectionthreshold, 3.6);
		s.Config.SteepDirectionThreshold = value(&xbrz_steepdirectionthreshold, 2.2);
		s.Multithread = gl_texture_hqresize_multithread == nullptr || *gl_texture_hqresize_multithread;
		s.MinWidth = int(value(&gl_texture_hqresize_mt_width, 16));
		s.BandHeight = int(value(&gl_texture_hqresize_mt_height, 4));
		return XbrzBandedScale(current, factor, pixels, w, h, s);
	}
} // namespace

void InitUpscalers()
{
	UpscalerHooks.HqScale = HqScale;
	UpscalerHooks.XbrzScale = XbrzFromCVars;
}
