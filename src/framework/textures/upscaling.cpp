// The upscaling settings and the scalers this library holds itself.
#include "framework/textures/upscaling.h"

#include <algorithm>
#include <cstring>

#include "framework/console/cvars.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"

// Enlarges a picture's pixels before upload and holds the settings that decide which pictures are
// enlarged. A change of mode, factor or targets flushes the texture manager and recomputes
// UpscaleTargetMask; UpscaleFlagFor then combines that mask with the per-texture bit set by
// UpdateUpscaleFlag. UpscaleTextureBuffer reads mode and factor again itself, does ScaleNx and
// pixel replication here and passes the hq and xBRZ modes to UpscalerHooks. Settings are tested
// for null before use, so the code also works while one of them does not exist yet.
FUpscalerHooks UpscalerHooks;
int UpscaleTargetMask = 0;

EXTERN_CVAR(Int, gl_texture_hqresizemult);
EXTERN_CVAR(Int, gl_texture_hqresize_targets);
EXTERN_CVAR(Int, xbrz_colorformat);

CUSTOM_CVAR(Int, gl_texture_hqresizemode, 0, CVF_Archive | CVF_GlobalConfig,
            "texture upscaler: 0 off, 1 ScaleNx, 2 hqNx, 3 hqNx SSE, 4 xBRZ, 5 old xBRZ, 6 nearest")
{
	// An unknown mode turns upscaling off instead of moving to the nearest legal one: 7 becomes 0,
	// not 6.
	if (self < 0 || self > 6) self = 0;
	// Modes 1 to 3 stop at factor 4, so a factor of 6 left over from xBRZ drops to 4 here. The
	// factor's own callback applies the same limit, so the order in which the two are set does not
	// matter.
	if (self >= 1 && self <= 3 && gl_texture_hqresizemult != nullptr && *gl_texture_hqresizemult > 4)
		*gl_texture_hqresizemult = 4;
	TexMan.FlushAllTextures();
	GetEffectiveUpscaleMode();
}

CUSTOM_CVAR(Int, gl_texture_hqresizemult, 1, CVF_Archive | CVF_GlobalConfig, "texture upscaling factor")
{
	if (self < 1 || self > 6) self = 1;
	if (gl_texture_hqresizemode != nullptr && *gl_texture_hqresizemode >= 1 &&
	    *gl_texture_hqresizemode <= 3 && self > 4)
		self = 4;
	TexMan.FlushAllTextures();
	GetEffectiveUpscaleMode();
}

CUSTOM_CVAR(Int, gl_texture_hqresize_maxinputsize, 512, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig,
            "largest side upscaled")
{
	if (self > 1024) self = 1024;
	// The target mask does not depend on this limit, so a flush is enough and
	// GetEffectiveUpscaleMode is not called.
	TexMan.FlushAllTextures();
}

CUSTOM_CVAR(Int, gl_texture_hqresize_targets, 15, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig,
            "what is upscaled: 1 textures, 2 sprites, 4 fonts, 8 skins")
{
	TexMan.FlushAllTextures();
	GetEffectiveUpscaleMode();
}

// Each flag is one bit of gl_texture_hqresize_targets and matches a value of EUpscaleTarget; the
// default 15 is 1 + 2 + 4 + 8, all four on.
FLAG_CVAR(gl_texture_hqresize_textures, gl_texture_hqresize_targets, 1, "upscale textures");
FLAG_CVAR(gl_texture_hqresize_sprites, gl_texture_hqresize_targets, 2, "upscale sprites");
FLAG_CVAR(gl_texture_hqresize_fonts, gl_texture_hqresize_targets, 4, "upscale fonts");
FLAG_CVAR(gl_texture_hqresize_skins, gl_texture_hqresize_targets, 8, "upscale model skins");

CVAR(Bool, gl_texture_hqresize_multithread, true, CVF_Archive | CVF_GlobalConfig,
     "upscale with several threads");
CUSTOM_CVAR(Int, gl_texture_hqresize_mt_width, 16, CVF_Archive | CVF_GlobalConfig,
            "narrowest picture upscaled by threads")
{
	// Setting a value runs this again: only a value out of range is set, or it never ends.
	if (self < 2 || self > 1024) self = std::clamp(int(self), 2, 1024);
}
CUSTOM_CVAR(Int, gl_texture_hqresize_mt_height, 4, CVF_Archive | CVF_GlobalConfig, "rows per thread slice")
{
	// The cast gives std::clamp three arguments of one type. 1 becomes 2 and 5000 becomes 1024.
	if (self < 2 || self > 1024) self = std::clamp(int(self), 2, 1024);
}

CVAR(Int, xbrz_colorformat, 0, CVF_Archive | CVF_GlobalConfig, "xBRZ colour format: 0 buffered, else direct");

static void XbrzChanged()
{
	// The options matter to modes 4 and 5; in the other modes a change neither flushes nor prints.
	if (gl_texture_hqresizemode == nullptr ||
	    (*gl_texture_hqresizemode != 4 && *gl_texture_hqresizemode != 5))
		return;
	if (xbrz_colorformat != nullptr && *xbrz_colorformat != 0)
		TexMan.FlushAllTextures();
	else
		Printf("Changing xBRZ options requires a restart when buffered color format is used.\nTo avoid this "
		       "at cost "
		       "of scaling performance, set xbrz_colorformat CVAR to non-zero value.\n");
}

CUSTOM_CVAR(Float, xbrz_luminanceweight, 1.0f, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig,
            "xBRZ luminance weight")
{
	XbrzChanged();
}
CUSTOM_CVAR(Float, xbrz_equalcolortolerance, 30.0f, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig,
            "xBRZ equal colour tolerance")
{
	XbrzChanged();
}
CUSTOM_CVAR(Float, xbrz_centerdirectionbias, 4.0f, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig,
            "xBRZ centre direction bias")
{
	XbrzChanged();
}
CUSTOM_CVAR(Float, xbrz_dominantdirectionthreshold, 3.6f, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig,
            "xBRZ dominant direction threshold")
{
	XbrzChanged();
}
CUSTOM_CVAR(Float, xbrz_steepdirectionthreshold, 2.2f, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig,
            "xBRZ steep direction threshold")
{
	XbrzChanged();
}

void GetEffectiveUpscaleMode()
{
	const int mode = gl_texture_hqresizemode != nullptr ? int(*gl_texture_hqresizemode) : 0;
	const int mult = gl_texture_hqresizemult != nullptr ? int(*gl_texture_hqresizemult) : 1;
	// Factor 1 counts as off even with a mode chosen: mode 4 with factor 1 gives 0, with factor 2
	// and targets 5 it gives 5.
	UpscaleTargetMask =
	    mode == 0 || mult == 1
	        ? 0
	        : (gl_texture_hqresize_targets != nullptr ? int(*gl_texture_hqresize_targets) : 15);
}

int UpscaleFlagFor(const FGameTexture *tex, int target)
{
	// Category and texture must both agree. With mask 5 a sprite (2) gets 0, while a font (4) gets
	// CTF_Upscale if bit 0 of its UpscaleFlag is set.
	return tex != nullptr && (UpscaleTargetMask & target) != 0 && (tex->UpscaleFlag & 1) != 0 ? CTF_Upscale
	                                                                                          : 0;
}

void FGameTexture::UpdateUpscaleFlag()
{
	// The bit of value 2 pins the flag: it is then neither cleared here nor changed below.
	// Otherwise the flag starts at 0, and an early return leaves the texture refused.
	if (!(UpscaleFlag & 2)) UpscaleFlag = 0;
	const int64_t max =
	    gl_texture_hqresize_maxinputsize != nullptr ? int64_t(*gl_texture_hqresize_maxinputsize) : 512;
	// The limit works on the area, in 64 bits so the products cannot overflow. At 512 a 1024 x 256
	// texture still passes, since both sides come to 262144.
	if (int64_t(TexelWidth) * int64_t(TexelHeight) > max * max) return;
	if (Base != nullptr && Base->CanvasAspectRatio() != nullptr) return;
	if (ScaleX >= 2.0f || ScaleY > 2.0f) return;
	if (!(UpscaleFlag & 2)) UpscaleFlag = 1;
}

namespace
{
	inline uint32_t At(const uint32_t *src, int w, int h, int x, int y)
	{
		// Coordinates outside the picture move to the nearest edge pixel, so x = -1 reads column
		// 0. Both w and h must be at least 1 for the clamp ranges to be valid.
		return src[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))];
	}
} // namespace

void Scale2xPixels(const uint32_t *src, uint32_t *dst, int w, int h)
{
	const size_t pitch = size_t(w) * 2;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			const uint32_t e = At(src, w, h, x, y), b = At(src, w, h, x, y - 1), d = At(src, w, h, x - 1, y),
			               f = At(src, w, h, x + 1, y), hh = At(src, w, h, x, y + 1);
			uint32_t *o = dst + size_t(2 * y) * pitch + size_t(2 * x);
			// Opposite neighbours that match mean a line or flat area, which stays as it is.
			// Otherwise a corner takes the colour its two adjacent sides share: with b and d red
			// and e, f and hh blue, only o[0] turns red.
			if (b != hh && d != f)
			{
				o[0] = d == b ? d : e;
				o[1] = b == f ? f : e;
				o[pitch] = d == hh ? d : e;
				o[pitch + 1] = hh == f ? f : e;
			}
			else
			{
				o[0] = o[1] = o[pitch] = o[pitch + 1] = e;
			}
		}
}

void Scale3xPixels(const uint32_t *src, uint32_t *dst, int w, int h)
{
	const size_t pitch = size_t(w) * 3;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			const uint32_t a = At(src, w, h, x - 1, y - 1), b = At(src, w, h, x, y - 1),
			               c = At(src, w, h, x + 1, y - 1);
			const uint32_t d = At(src, w, h, x - 1, y), e = At(src, w, h, x, y), f = At(src, w, h, x + 1, y);
			const uint32_t g = At(src, w, h, x - 1, y + 1), hh = At(src, w, h, x, y + 1),
			               i = At(src, w, h, x + 1, y + 1);
			uint32_t out[9];
			if (b != hh && d != f)
			{
				out[0] = d == b ? d : e;
				// An edge pixel between two corners takes the side's colour if one of those
				// corners is being rounded and e differs from the source pixel diagonal to the
				// other corner.
				out[1] = (d == b && e != c) || (b == f && e != a) ? b : e;
				out[2] = b == f ? f : e;
				out[3] = (d == b && e != g) || (d == hh && e != a) ? d : e;
				out[4] = e;
				out[5] = (b == f && e != i) || (hh == f && e != c) ? f : e;
				out[6] = d == hh ? d : e;
				out[7] = (d == hh && e != i) || (hh == f && e != g) ? hh : e;
				out[8] = hh == f ? f : e;
			}
			else
			{
				std::fill(std::begin(out), std::end(out), e);
			}
			for (int r = 0; r < 3; r++)
				memcpy(dst + size_t(3 * y + r) * pitch + size_t(3 * x), out + 3 * r, 12);
		}
}

void UpscaleTextureBuffer(FTexture *, FUploadBuffer &buffer, bool hasAlpha, bool sizeOnly)
{
	int mode = gl_texture_hqresizemode != nullptr ? int(*gl_texture_hqresizemode) : 0;
	int n = gl_texture_hqresizemult != nullptr ? int(*gl_texture_hqresizemult) : 1;
	// The SSE form does not keep alpha: a picture that may have it takes the plain form.
	if (hasAlpha && mode == 3) mode = 2;
	if (mode < 1 || mode > 6 || n < 2 || n > 6) return;
	// The limit is applied again here, before the size and content id are worked out from n.
	if (mode <= 3 && n > 4) n = 4;
	const int w = buffer.Width, h = buffer.Height;
	if (w <= 0 || h <= 0) return;
	if (!sizeOnly)
	{
		if (buffer.Buffer == nullptr) return;
		const uint32_t *src = buffer.Pixels();
		std::vector<uint32_t> out;
		switch (mode)
		{
		case 6:
			out.resize(size_t(w) * n * size_t(h) * n);
			for (int y = 0; y < h; y++)
			{
				// One enlarged row is built and then copied n - 1 times: with n = 3 the source row
				// A B becomes A A A B B B, three times over.
				uint32_t *row = &out[size_t(y) * n * size_t(w) * n];
				for (int x = 0; x < w; x++)
					for (int k = 0; k < n; k++)
						row[size_t(x) * n + k] = src[size_t(y) * w + x];
				for (int k = 1; k < n; k++)
					memcpy(row + size_t(k) * w * n, row, size_t(w) * n * 4);
			}
			break;
		case 1:
			if (n == 3)
			{
				out.resize(size_t(w) * 3 * size_t(h) * 3);
				Scale3xPixels(src, out.data(), w, h);
			}
			else
			{
				out.resize(size_t(w) * 2 * size_t(h) * 2);
				Scale2xPixels(src, out.data(), w, h);
				if (n == 4)
				{
					// Factor 4 is two Scale2x passes. The second needs its own destination,
					// because it reads neighbours from the first result while writing.
					std::vector<uint32_t> twice(size_t(w) * 4 * size_t(h) * 4);
					Scale2xPixels(out.data(), twice.data(), w * 2, h * 2);
					out = std::move(twice);
				}
			}
			break;
		case 2:
		case 3:
			if (UpscalerHooks.HqScale == nullptr) return;
			out = UpscalerHooks.HqScale(mode == 3, n, src, w, h);
			break;
		default:
			if (UpscalerHooks.XbrzScale == nullptr) return;
			out = UpscalerHooks.XbrzScale(mode == 4, n, src, w, h);
			break;
		}
		// A scaler that returns the wrong number of pixels leaves the buffer untouched, size and
		// content id included.
		if (out.size() != size_t(w) * n * size_t(h) * n) return;
		buffer.Bgra = std::move(out);
		buffer.Indexed.clear();
		// This must follow the move, which gives Bgra new storage.
		buffer.Buffer = reinterpret_cast<const uint8_t *>(buffer.Bgra.data());
		buffer.OwnsBuffer = true;
	}
	buffer.Width = w * n;
	buffer.Height = h * n;
	// Both fields are cleared before the new values go in, so nothing of an earlier mode or factor
	// remains. Mode 4 with factor 2 puts 0x24 into the eight bits from 49 up.
	buffer.ContentId =
	    (buffer.ContentId & ~(uint64_t(0xFF) << 49)) | uint64_t(mode & 15) << 49 | uint64_t(n & 15) << 53;
}
