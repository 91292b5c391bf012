// Software textures: the software renderer's cache of a game texture's pixels in its own layout,
// column after column, as 8-bit palette indices (style 0), 8-bit luminance (style 1) and 32-bit
// BGRA with a mipmap chain (style 2), each with a per-column list of opaque runs. Render threads
// read a style through RefreshStyle once per frame; the warped and camera variants derive here.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/textures/gametexture.h"
#include "framework/utility/dynarray.h"

// One run of opaque texels in a column; a run of length 0 ends the column's list.
struct FSoftwareTextureSpan
{
	uint16_t TopOffset;
	uint16_t Length;
};

class FSoftwareTexture : public ISoftwareTexture
{
public:
	explicit FSoftwareTexture(FGameTexture *texture);
	~FSoftwareTexture() override;
	FSoftwareTexture(const FSoftwareTexture &) = delete;
	FSoftwareTexture &operator=(const FSoftwareTexture &) = delete;

	void Unload() override;
	bool CheckModified(int) override { return false; }
	bool Mipmapped() override { return true; }
	const uint32_t *GetPixelsBgra() override;
	const uint8_t *GetPixels(int style) override;

	// Makes styleCache[style] and spans[style] current for render run `runId`; the render
	// threads call it whenever the style's stamp differs from the run, then read Pixels and
	// Spans of that style until the run ends.
	void RefreshStyle(int style, int32_t runId);
	// The style's pixels and spans after RefreshStyle (8-bit styles as bytes, style 2 as
	// 32-bit values cast to bytes).
	const void *StylePixels(int style) const
	{
		return styleCache[style].pixels.load(std::memory_order_acquire);
	}
	const FSoftwareTextureSpan *const *StyleSpans(int style) const { return spans[style]; }
	// Whether the style is current for `runId` (no lock).
	bool IsCurrent(int style, int32_t runId) const
	{
		return styleCache[style].frame.load(std::memory_order_acquire) == runId;
	}
	// Refreshes when stale, then gives the style's pixels.
	const void *PixelsForRun(int style, int32_t runId)
	{
		if (!IsCurrent(style, runId)) RefreshStyle(style, runId);
		return StylePixels(style);
	}

	// Whether the drawers can address the texture (16-bit texel fractions: width up to 32768,
	// height up to 65536); a texture beyond is drawn as missing.
	bool IsDrawable() const;

	FGameTexture *GetGameTexture() const { return gameTexture; }
	int GetPhysicalWidth() const { return physicalWidth; }
	int GetPhysicalHeight() const { return physicalHeight; }
	// Element count of a mipmap chain for a W x H texture (levels down to 1 x 1).
	static size_t MipChainSize(int width, int height);
	static int MipLevelCount(int width, int height);

	FGameTexture *gameTexture;
	FTexture *sourceTexture;
	// Styles 0 and 1 keep their own arrays: a texture drawn both ways never hands one style's
	// pixels to the other.
	TDynArray<uint8_t> pixels[2];
	TDynArray<uint32_t> pixelsBgra;
	struct StyleEntry
	{
		std::atomic<const void *> pixels = nullptr;
		std::atomic<int32_t> frame = -1;
	};
	StyleEntry styleCache[3];
	FSoftwareTextureSpan **spans[3] = {};
	double scale[2] = {1, 1};
	uint8_t widthBits = 0;
	uint8_t heightBits = 0;
	uint16_t widthMask = 0;
	int32_t physicalWidth = 0;
	int32_t physicalHeight = 0;
	int32_t physicalScale = 1;
	int32_t bufferFlags = 16;

protected:
	// Frees the span blocks of the styles given by bit (1 << style).
	void FreeSpans(int styleMask);
	static FSoftwareTextureSpan **MakeSpans8(const uint8_t *pixels, int width, int height, bool masked);
	static FSoftwareTextureSpan **MakeSpans32(const uint32_t *pixels, int width, int height, bool masked);

public:
	// Builds levels 1.. of a 32-bit chain whose level 0 is in place (gamma-correct, sharpened).
	static void GenerateMipmaps(uint32_t *chain, int width, int height);
};

// The lock every style refresh and the sky's edge-colour reads take.
std::mutex &SoftwareTextureLock();

// The software texture of a game texture, made on first use (a camera, warped or plain one).
FSoftwareTexture *GetSoftwareTexture(FGameTexture *texture);
// The software texture of a texture id for the renderer, or null (bad id, no texture, or a Null
// texture unless allowNull); `animated` resolves the current animation frame, `skyFrontLayer`
// takes the sky's front layer.
FSoftwareTexture *GetSoftwareTextureById(int textureId, bool animated, bool skyFrontLayer, bool allowNull);
