// Warped and camera software textures: the two warp formulas over 8-bit and 32-bit pixels, the
// fast mipmaps of warped pixels, the camera canvases with their placeholder, and the registry of
// camera textures.
#include "presentation/swrenderer/swwarptexture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "framework/textures/canvastexture.h"
#include "framework/textures/palette.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/listraster.h"

namespace
{
	// Guards the registry map. The constructor, the destructor and FindSWCanvasTexture take it;
	// SWCanvasTextures itself takes no lock, so a new caller must hold this one first.
	std::mutex RegistryLock;
	// Never destroyed: the texture manager, a global too, deletes its camera textures at exit,
	// after a function's static would already be gone.
	std::map<FTexture *, FSWCanvasTexture *> &SWCanvasTextures()
	{
		static auto *registry = new std::map<FTexture *, FSWCanvasTexture *>;
		return *registry;
	}

	// Wave phase per texel. A full turn of the sine is 8192 phase units, so 64 texels at 128 make
	// one turn. A size that is no power of two gets 128 scaled by the next power over the size, so
	// that nearly whole turns still fit: 96 gives 128 / 96 * 128, truncated to 170, and 96 * 170 =
	// 16320 is close to two turns.
	int PhaseStep(int size)
	{
		if (size <= 0 || (size & (size - 1)) == 0) return 128;
		int p = 1;
		while (p < size)
			p <<= 1;
		return int(float(p) / float(size) * 128.0);
	}

	// Remainder within 0..n-1 for negative values too, where % alone would keep the sign: -3 over
	// 64 gives 61. n must be above 0.
	inline int Mod(int64_t v, int n)
	{
		const int64_t r = v % n;
		return int(r < 0 ? r + n : r);
	}
} // namespace

// With no render device the time is 0. The stamps start at ~0, so the first request still
// generates pixels then.
uint64_t SoftwareTextureFrameTime()
{
	return RenderDevice != nullptr ? RenderDevice->frameStartMs : 0;
}

const int16_t *FWarpTexture::SineTable()
{
	static const struct Table
	{
		int16_t v[2048];
		Table()
		{
			for (int i = 0; i < 2048; i++)
				v[i] = int16_t(std::sin(2.0 * 3.14159265358979323846 * i / 2048.0) * 16384.0);
		}
	} table;
	return table.v;
}

// Texel (x, y) lies at x * H + y in both arrays. They must not overlap, since source texels are
// still read after dest has been partly written.
template <class T>
void FWarpTexture::Warp(int type, T *dest, const T *source, int W, int H, int columnStep, int rowStep,
                        float speed, uint64_t time)
{
	if (W <= 0 || H <= 0) return;
	const int16_t *S = SineTable();
	// Four phase units share one table entry. Going through unsigned makes negative phases wrap:
	// -4 becomes entry 2047.
	auto sine = [&](int64_t v) { return int(S[(uint64_t(v) >> 2) & 2047]); };
	if (type == 1)
	{
		const int64_t b = int64_t(float(time) * speed * 32.0f / 28.0f);
		for (int y = 0; y < H; y++)
		{
			// The sine peaks at 16384, and 16384 >> 11 is 8, so a row moves by at most 8 texels
			// either way.
			const int dx = Mod(sine(b + int64_t(rowStep) * y) >> 11, W);
			for (int x = 0; x < W; x++)
				dest[size_t(x) * H + y] = source[size_t((x + dx) % W) * H + y];
		}
		// The second pass shifts columns of the already shifted picture in place, so a column is
		// gathered here first; otherwise texels would be overwritten before they were read.
		std::vector<T> line(size_t(std::max(W, H)));
		for (int x = 0; x < W; x++)
		{
			const int dy = Mod(sine(int64_t(time) + int64_t(columnStep) * (x + 17)) >> 11, H);
			T *column = dest + size_t(x) * H;
			for (int y = 0; y < H; y++)
				line[size_t(y)] = column[(y + dy) % H];
			std::copy(line.begin(), line.begin() + H, column);
		}
	}
	else if (type == 2)
	{
		const int64_t b = int64_t(float(time) * speed * 40.0f / 28.0f);
		for (int x = 0; x < W; x++)
		{
			const int64_t c = 4 * b + 300 + int64_t(columnStep) * x;
			const int s1 = sine(c) >> 13, s2 = sine(c + 900) >> 13;
			for (int y = 0; y < H; y++)
			{
				const int64_t r = 5 * b + 900 + int64_t(rowStep) * y;
				// Each >> 13 leaves a wave of at most 2 texels. Both coordinates are displaced in
				// one read from the source, so this type needs no second pass.
				const int sy = Mod(y + 128 + (sine(r - 2 * b - 200) >> 13) + s2, H);
				const int sx = Mod(x + 128 + (sine(r) >> 13) + s1, W);
				dest[size_t(x) * H + y] = source[size_t(sx) * H + sy];
			}
		}
	}
	else
	{
		std::copy(source, source + size_t(W) * H, dest);
	}
}

// The template's body is in this file, so the two pixel formats are instantiated here for callers
// elsewhere to link against.
template void FWarpTexture::Warp<uint8_t>(int, uint8_t *, const uint8_t *, int, int, int, int, float,
                                          uint64_t);
template void FWarpTexture::Warp<uint32_t>(int, uint32_t *, const uint32_t *, int, int, int, int, float,
                                           uint64_t);

void FWarpTexture::FastMipmaps(uint32_t *chain, int W, int H)
{
	const int levels = MipLevelCount(W, H);
	size_t src = 0, dst = size_t(W) * H;
	for (int k = 1; k < levels; k++)
	{
		const int sw = std::max(W >> (k - 1), 1), sh = std::max(H >> (k - 1), 1);
		const int dw = std::max(W >> k, 1), dh = std::max(H >> k, 1);
		for (int x = 0; x < dw; x++)
			for (int y = 0; y < dh; y++)
			{
				// The clamps hold the samples inside the source level: when it is one texel wide,
				// both columns are column 0.
				const int x0 = std::min(2 * x, sw - 1), y0 = std::min(2 * y, sh - 1);
				const int x2 = std::min(2 * x + 2, sw - 1), y2 = std::min(2 * y + 2, sh - 1);
				const uint32_t a = chain[src + size_t(x0) * sh + y0], b = chain[src + size_t(x2) * sh + y0];
				const uint32_t c = chain[src + size_t(x0) * sh + y2], d = chain[src + size_t(x2) * sh + y2];
				uint32_t out = 0;
				for (int i = 0; i < 4; i++)
				{
					const uint32_t s = ((a >> (8 * i)) & 255) + ((b >> (8 * i)) & 255) +
					                   ((c >> (8 * i)) & 255) + ((d >> (8 * i)) & 255);
					// Adding 2 rounds the quarter to nearest: a sum of 2 gives 1. The largest sum,
					// 1020, gives 255, so a lane cannot spill into its neighbour.
					out |= ((s + 2) >> 2) << (8 * i);
				}
				chain[dst + size_t(x) * dh + y] = out;
			}
		src = dst;
		dst += size_t(dw) * dh;
	}
}

FWarpTexture::FWarpTexture(FGameTexture *texture, int type) : FSoftwareTexture(texture), warpType(type)
{
	columnPhaseStep = PhaseStep(texture->TexelWidth);
	rowPhaseStep = PhaseStep(texture->TexelHeight);
}

bool FWarpTexture::CheckModified(int style)
{
	return generationTime[std::clamp(style, 0, 2)] != SoftwareTextureFrameTime();
}

const uint32_t *FWarpTexture::GetPixelsBgra()
{
	const uint64_t t = SoftwareTextureFrameTime();
	// A second request at the same frame time returns the finished pixels; the size test covers a
	// style that has none yet.
	if (generationTime[2] == t && warpedPixelsBgra.Size() != 0) return warpedPixelsBgra.Data();
	const uint32_t *source = FSoftwareTexture::GetPixelsBgra();
	const int W = physicalWidth, H = physicalHeight;
	// The size is read after the base class call above. It covers the whole chain; Warp writes
	// level 0 and FastMipmaps derives the rest from it.
	warpedPixelsBgra.Resize(pixelsBgra.Size());
	Warp(warpType, warpedPixelsBgra.Data(), source, W, H, columnPhaseStep, rowPhaseStep,
	     gameTexture->ShaderSpeed, t);
	FastMipmaps(warpedPixelsBgra.Data(), W, H);
	// Only this style's spans follow the new pixels; the others may still be read this frame.
	FreeSpans(1 << 2);
	generationTime[2] = t;
	return warpedPixelsBgra.Data();
}

const uint8_t *FWarpTexture::GetPixels(int style)
{
	const int s = style != 0 ? 1 : 0;
	const uint64_t t = SoftwareTextureFrameTime();
	if (generationTime[s] == t && warpedPixels[s].Size() != 0) return warpedPixels[s].Data();
	const uint8_t *source = FSoftwareTexture::GetPixels(s);
	const int W = physicalWidth, H = physicalHeight;
	warpedPixels[s].Resize(unsigned(size_t(W) * H));
	Warp(warpType, warpedPixels[s].Data(), source, W, H, columnPhaseStep, rowPhaseStep,
	     gameTexture->ShaderSpeed, t);
	FreeSpans(1 << s);
	generationTime[s] = t;
	return warpedPixels[s].Data();
}

FSWCanvasTexture::FSWCanvasTexture(FGameTexture *texture) : FSoftwareTexture(texture)
{
	std::lock_guard<std::mutex> lock(RegistryLock);
	// A later software texture of the same source replaces the earlier entry, which is why the
	// destructor erases the entry only while it still points to itself.
	SWCanvasTextures()[sourceTexture] = this;
}

FSWCanvasTexture::~FSWCanvasTexture()
{
	{
		std::lock_guard<std::mutex> lock(RegistryLock);
		auto it = SWCanvasTextures().find(sourceTexture);
		if (it != SWCanvasTextures().end() && it->second == this) SWCanvasTextures().erase(it);
	}
	delete canvas;
	delete canvasBgra;
}

FSWCanvasTexture *FindSWCanvasTexture(FTexture *canvasTexture)
{
	std::lock_guard<std::mutex> lock(RegistryLock);
	auto it = SWCanvasTextures().find(canvasTexture);
	return it != SWCanvasTextures().end() ? it->second : nullptr;
}

void FSWCanvasTexture::Unload()
{
	delete canvas;
	delete canvasBgra;
	// A null canvas also marks the pixels as not yet made, so the next request builds canvas and
	// placeholder again.
	canvas = canvasBgra = nullptr;
	scriptDrawn = false;
	FSoftwareTexture::Unload();
}

FCanvasFlags *FSWCanvasTexture::CameraFlags()
{
	return dynamic_cast<FCanvasTexture *>(sourceTexture);
}

const uint8_t *FSWCanvasTexture::GetPixels(int)
{
	// A wall or sprite wants the picture: the level's camera list draws the view again after
	// this frame. A camera nobody looks at is not drawn.
	if (FCanvasFlags *flags = CameraFlags()) flags->WantRender = true;
	const int W = gameTexture->TexelWidth, H = gameTexture->TexelHeight;
	if (canvas == nullptr)
	{
		canvas = new DCanvas(W, H, false);
		const size_t n = size_t(W) * H;
		pixels[0].Resize(unsigned(n));
		// Pixels lie column after column, so the first half of the array is the left half of the
		// picture: at 128 x 64, entries 0 to 4095 are columns 0 to 63.
		std::fill(pixels[0].begin(), pixels[0].begin() + n / 2, uint8_t(0));
		std::fill(pixels[0].begin() + n / 2, pixels[0].end(), uint8_t(255));
	}
	return pixels[0].Data();
}

const uint32_t *FSWCanvasTexture::GetPixelsBgra()
{
	if (FCanvasFlags *flags = CameraFlags()) flags->WantRender = true;
	const int W = gameTexture->TexelWidth, H = gameTexture->TexelHeight;
	if (canvasBgra == nullptr)
	{
		canvasBgra = new DCanvas(W, H, true);
		const size_t n = size_t(W) * H;
		pixelsBgra.Resize(unsigned(n));
		std::fill(pixelsBgra.begin(), pixelsBgra.begin() + n / 2, 0u);
		std::fill(pixelsBgra.begin() + n / 2, pixelsBgra.end(), 0xFFFFFFFFu);
	}
	return pixelsBgra.Data();
}

void FSWCanvasTexture::UpdatePixels(bool truecolor, int32_t runId)
{
	const int W = gameTexture->TexelWidth, H = gameTexture->TexelHeight;
	if (truecolor)
	{
		if (canvasBgra == nullptr) GetPixelsBgra();
		const uint32_t *src = reinterpret_cast<const uint32_t *>(canvasBgra->GetPixels());
		const int pitch = canvasBgra->GetPitch();
		// Turns the canvas's rows into the texture's columns. The canvas row length is its pitch,
		// not W.
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
				pixelsBgra[size_t(x) * H + y] = src[size_t(y) * pitch + x];
		// The refreshes come before the palette copy is written: a first request for the 8-bit
		// pixels allocates them and fills them with the placeholder, which would otherwise land on
		// top of the picture.
		if (!IsCurrent(0, runId)) RefreshStyle(0, runId);
		if (!IsCurrent(2, runId)) RefreshStyle(2, runId);
		for (size_t i = 0; i < size_t(W) * H; i++)
		{
			// The top five bits of red, green and blue form the table index, so white gives 31 *
			// 1024 + 31 * 32 + 31 = 32767.
			const uint32_t p = pixelsBgra[i];
			pixels[0][i] =
			    swrenderer::Rgb15ToPalette[((p >> 19) & 31) * 1024 + ((p >> 11) & 31) * 32 + ((p >> 3) & 31)];
		}
	}
	else
	{
		if (canvas == nullptr) GetPixels(0);
		const uint8_t *src = canvas->GetPixels();
		const int pitch = canvas->GetPitch();
		// The camera picture has no transparent pixel: index 0 becomes its opaque look-alike.
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
				pixels[0][size_t(x) * H + y] = GamePalette.Remap[src[size_t(y) * pitch + x]];
	}
	// The picture is current; the refreshes above asked for it again, which no wall did.
	if (FCanvasFlags *flags = CameraFlags())
	{
		flags->WantRender = false;
		flags->FreshBinding = false;
	}
}

void FSWCanvasTexture::DrawScriptList(const FDrawList2D &list, int32_t runId)
{
	// Both forms first: the first pixel request of a form fills its pixels with the placeholder.
	GetPixels(0);
	GetPixelsBgra();
	auto *bgra = reinterpret_cast<uint32_t *>(canvasBgra->GetPixels());
	const int W = canvasBgra->GetWidth(), H = canvasBgra->GetHeight(), pitch = canvasBgra->GetPitch();
	// Black is laid down once per canvas; later lists draw over what earlier ones left, until
	// Unload resets the flag.
	if (!scriptDrawn)
	{
		for (int y = 0; y < H; y++)
			std::fill(bgra + size_t(y) * pitch, bgra + size_t(y) * pitch + W, 0xFF000000u);
		scriptDrawn = true;
	}
	swrenderer::RasterizeDrawList(list, bgra, W, H, pitch);
	UpdatePixels(true, runId);
}
