// libFuzzer harness for the software textures: the input gives a small picture (its size, a
// masked flag, a warp type, 8-bit indices and 32-bit colours) that goes through the three pixel
// styles, their span lists, the 32-bit mip chain and both warps at a frame time from the input.
// Every span must lie inside its column and the chain must hold exactly its levels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/textures/gametexture.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/swwarptexture.h"

namespace
{
	class FuzzTexture : public FTexture
	{
	public:
		std::vector<uint8_t> Indices;
		std::vector<uint32_t> Colors;
		std::vector<uint8_t> GetPalettedPixels(bool) override { return Indices; }
		FPixelBuffer GetBgraBitmap(const uint32_t *, int *) override
		{
			FPixelBuffer b(Width, Height);
			b.Pixels = Colors;
			return b;
		}
	};

	void CheckSpans(const FSoftwareTextureSpan *const *spans, int width, int height)
	{
		if (spans == nullptr) return;
		for (int x = 0; x < width; x++)
			for (const FSoftwareTextureSpan *s = spans[x]; s->Length != 0; s++)
				if (s->TopOffset + s->Length > height) abort();
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 7) return 0;
	static bool started = false;
	if (!started)
	{
		// The placeholder device's scaling reads the screen settings.
		RegisterDeclaredCVars();
		V_InitDummyFrameBuffer();
		started = true;
	}
	const int w = 1 + data[0] % 96, h = 1 + data[1] % 96;
	auto *base = new FuzzTexture;
	base->Width = uint16_t(w);
	base->Height = uint16_t(h);
	base->Masked = (data[2] & 1) != 0;
	const size_t n = size_t(w) * size_t(h);
	base->Indices.resize(n);
	base->Colors.resize(n);
	for (size_t i = 0; i < n; i++)
	{
		base->Indices[i] = data[6 + i % (size - 6)];
		base->Colors[i] = uint32_t(data[6 + (i * 4) % (size - 6)]) * 0x01010101u;
	}
	FGameTexture game(base, "FUZZ");
	game.TexelWidth = uint16_t(w);
	game.TexelHeight = uint16_t(h);
	game.DisplayWidth = float(w);
	game.DisplayHeight = float(h);
	game.WarpEffect = uint8_t(data[3] % 3);
	RenderDevice->frameStartMs = uint64_t(data[4]) << 8 | data[5];
	FSoftwareTexture *tex = GetSoftwareTexture(&game);
	for (int style = 0; style < 3; style++)
	{
		tex->RefreshStyle(style, 1);
		CheckSpans(tex->StyleSpans(style), w, h);
	}
	if (tex->pixelsBgra.Size() != FSoftwareTexture::MipChainSize(w, h)) abort();
	// A new frame time rewarps a warped texture; its spans must follow.
	RenderDevice->frameStartMs += 1000;
	for (int style = 0; style < 3; style++)
	{
		tex->RefreshStyle(style, 2);
		CheckSpans(tex->StyleSpans(style), w, h);
	}
	return 0;
}
