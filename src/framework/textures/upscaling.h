// Texture upscaling: which textures may be enlarged before upload, the effective setting of the
// gl_texture_hqresize* CVars, and UpscaleTextureBuffer with Scale2x/Scale3x and pixel replication.
// The hq and xBRZ scalers live above this library and come in through FUpscalerHooks.
#pragma once

#include <cstdint>
#include <vector>

class FGameTexture;
class FTexture;
struct FUploadBuffer;

// The scalers of the upscaler library, filled by it at start-up; a null entry leaves the buffer
// as it is. Each returns factor * w by factor * h pixels from the w x h source.
struct FUpscalerHooks
{
	// Modes 2 (plain) and 3 (SSE) of the hq scalers, factors 2-4.
	std::vector<uint32_t> (*HqScale)(bool sse, int factor, const uint32_t *pixels, int w, int h) = nullptr;
	// Modes 4 (current) and 5 (older) of xBRZ, factors 2-6.
	std::vector<uint32_t> (*XbrzScale)(bool current, int factor, const uint32_t *pixels, int w,
	                                   int h) = nullptr;
};
extern FUpscalerHooks UpscalerHooks;

// The texture categories a renderer asks upscaling for (bits of gl_texture_hqresize_targets).
enum EUpscaleTarget
{
	UF_Texture = 1,
	UF_Sprite = 2,
	UF_Font = 4,
	UF_Skin = 8
};
// The mask of categories to upscale: 0 when the mode is 0 or the factor 1.
extern int UpscaleTargetMask;
void GetEffectiveUpscaleMode();
// The upload flag (CTF_Upscale) a renderer asks for when it draws `tex` as a picture of category
// `target`: set when that category is upscaled and the texture may be; 0 otherwise.
int UpscaleFlagFor(const FGameTexture *tex, int target);

// Scales the buffer in place; with `sizeOnly` only its size and content id change. The mode and
// factor used go into bits 49-52 and 53-56 of the content id.
void UpscaleTextureBuffer(FTexture *tex, FUploadBuffer &buffer, bool hasAlpha, bool sizeOnly);

// One Scale2x or Scale3x pass; the destination holds (2 or 3) w x (2 or 3) h pixels.
void Scale2xPixels(const uint32_t *src, uint32_t *dst, int w, int h);
void Scale3xPixels(const uint32_t *src, uint32_t *dst, int w, int h);
