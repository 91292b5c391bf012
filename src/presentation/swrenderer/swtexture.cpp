// Software textures: sizes, the 8-bit styles and the 32-bit mipmap chain built on first use,
// the span blocks, the per-run style refresh, and the accessors by game texture and by id.
#include "presentation/swrenderer/swtexture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/console/cvars.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/upscaling.h"
#include "presentation/renderview/skysetup.h"
#include "presentation/swrenderer/swwarptexture.h"

// The sky is set up from the textures the lookup gives, which the switch changes.
CUSTOM_CVAR(Bool, vid_nopalsubstitutions, false, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall,
            "draw the true-colour originals of textures that have paletted replacements")
{
	R_InitSkyMapForPrimaryLevel();
}

namespace
{
	// CreationLock covers making a texture's software side, UpdateLock the refresh of its pixels.
	// As they are separate, GetSoftwareTexture can be called by a thread that holds UpdateLock
	// without blocking on itself.
	std::mutex CreationLock;
	std::mutex UpdateLock;

	// The number of bits needed to write v: 1 gives 1, 5 gives 3, 64 gives 7. Zero and negative
	// values give 0.
	int BitLength(int v)
	{
		int n = 0;
		while (v > 0)
		{
			n++;
			v >>= 1;
		}
		return n;
	}

	int KindBit(ETextureUse use)
	{
		if (use == ETextureUse::Sprite || use == ETextureUse::SkinSprite) return 2;
		if (use == ETextureUse::FontChar) return 4;
		return 1;
	}

	// A span block: `width` column pointers followed by the spans of every column in turn.
	template <class IsOpaque>
	FSoftwareTextureSpan **BuildSpans(int width, int height, bool masked, IsOpaque opaque)
	{
		// The block is one malloc, freed with std::free in FreeSpans. The pointers come first, as
		// they need the stricter alignment. A texture without columns has no block.
		if (width <= 0) return nullptr;
		if (!masked)
		{
			// Without holes every column is the same, so all the pointers share one full-height
			// span and its {0, 0} end mark.
			const size_t bytes = size_t(width) * sizeof(void *) + 2 * sizeof(FSoftwareTextureSpan);
			auto **block = static_cast<FSoftwareTextureSpan **>(std::malloc(bytes));
			if (block == nullptr) throw std::bad_alloc();
			auto *spans = reinterpret_cast<FSoftwareTextureSpan *>(block + width);
			spans[0] = {0, uint16_t(height)};
			spans[1] = {0, 0};
			for (int x = 0; x < width; x++)
				block[x] = spans;
			return block;
		}
		// A first pass counts the runs, an opaque texel with no opaque one above it starting each,
		// so that the block can be allocated at its exact size. A column opaque at rows 0, 1 and 4
		// has two runs and is stored as {0, 2}, {4, 1}, {0, 0}.
		size_t runs = 0;
		for (int x = 0; x < width; x++)
			for (int y = 0; y < height; y++)
				if (opaque(x, y) && (y == 0 || !opaque(x, y - 1))) runs++;
		// The extra `width` spans are the end marks, one per column; a fully transparent column
		// has nothing else.
		const size_t bytes =
		    size_t(width) * sizeof(void *) + (size_t(width) + runs) * sizeof(FSoftwareTextureSpan);
		auto **block = static_cast<FSoftwareTextureSpan **>(std::malloc(bytes));
		if (block == nullptr) throw std::bad_alloc();
		auto *span = reinterpret_cast<FSoftwareTextureSpan *>(block + width);
		for (int x = 0; x < width; x++)
		{
			block[x] = span;
			int y = 0;
			while (y < height)
			{
				while (y < height && !opaque(x, y))
					y++;
				if (y >= height) break;
				const int start = y;
				while (y < height && opaque(x, y))
					y++;
				*span++ = {uint16_t(start), uint16_t(y - start)};
			}
			*span++ = {0, 0};
		}
		return block;
	}
} // namespace

// RefreshStyle takes this same mutex, which is not recursive, so a caller must release it before
// refreshing a style.
std::mutex &SoftwareTextureLock()
{
	return UpdateLock;
}

// The chain runs until the longer side reaches 1: 64 x 16 has 7 levels, 64 down to 1.
int FSoftwareTexture::MipLevelCount(int width, int height)
{
	return std::max(BitLength(width), BitLength(height));
}

// Counts texels, not bytes, and a side never drops below 1: 4 x 2 gives 8 + 2 + 1 = 11.
size_t FSoftwareTexture::MipChainSize(int width, int height)
{
	size_t total = 0;
	const int levels = MipLevelCount(width, height);
	for (int k = 0; k < levels; k++)
		total += size_t(std::max(width >> k, 1)) * size_t(std::max(height >> k, 1));
	return total;
}

FSoftwareTexture::FSoftwareTexture(FGameTexture *texture)
    : gameTexture(texture), sourceTexture(texture->GetTexture())
{
	if (UpscaleFlagFor(texture, KindBit(texture->UseType)) != 0) bufferFlags = CTF_Upscale | CTF_PostProcess;
	if (sourceTexture != nullptr)
	{
		// Asks for the size under the same flags that later fetch the pixels, so the buffers made
		// then can be checked against it.
		FUploadBuffer info = sourceTexture->CreateTexBuffer(0, bufferFlags + CTF_SizeOnly);
		physicalWidth = std::max(info.Width, 0);
		physicalHeight = std::max(info.Height, 0);
	}
	// A whole-number ratio: 256 physical texels for 64 give 4. It is kept at 1 or more, and 1
	// selects the direct paths in GetPixels and GetPixelsBgra.
	physicalScale = texture->TexelWidth != 0 ? physicalWidth / texture->TexelWidth : physicalWidth;
	if (physicalScale <= 0) physicalScale = 1;
	// Texels per displayed unit: 128 texels shown 64 wide give 2.0. A display size of zero or less
	// falls back to 1.0.
	scale[0] = texture->DisplayWidth > 0 ? texture->TexelWidth / double(texture->DisplayWidth) : 1.0;
	scale[1] = texture->DisplayHeight > 0 ? texture->TexelHeight / double(texture->DisplayHeight) : 1.0;
	const int W = physicalWidth, H = physicalHeight;
	// The width is rounded down to a power of two and the height below is rounded up. For 100 x
	// 100, widthBits is 6 with mask 63, while heightBits is 7, since 128 is the first power that
	// holds 100.
	widthBits = uint8_t(W <= 1 ? 0 : BitLength(W) - 1);
	widthMask = uint16_t((1u << widthBits) - 1);
	int hb = 0;
	if (H >= 2)
		while ((1 << hb) < H)
			hb++;
	heightBits = uint8_t(hb);
}

FSoftwareTexture::~FSoftwareTexture()
{
	FreeSpans(7);
}

// Bit s of the mask frees the block of style s, so 7 frees all three. The pointer is cleared so
// that RefreshStyle builds the block again.
void FSoftwareTexture::FreeSpans(int styleMask)
{
	for (int s = 0; s < 3; s++)
		if (styleMask & (1 << s))
		{
			std::free(spans[s]);
			spans[s] = nullptr;
		}
}

// Pointers handed out by GetPixels and GetPixelsBgra are invalid after this. The span blocks stay.
void FSoftwareTexture::Unload()
{
	for (auto &p : pixels)
	{
		p.Clear();
		p.ShrinkToFit();
	}
	pixelsBgra.Clear();
	pixelsBgra.ShrinkToFit();
	for (StyleEntry &e : styleCache)
	{
		// The cached pointers would dangle now. Frame -1 makes the next refresh, under any other
		// run id, fetch the pixels again.
		e.pixels.store(nullptr, std::memory_order_relaxed);
		e.frame.store(-1, std::memory_order_release);
	}
}

bool FSoftwareTexture::IsDrawable() const
{
	return physicalWidth > 0 && physicalHeight > 0 && physicalWidth <= 32768 && physicalHeight <= 65536;
}

// Style 0 holds palette indices, any other value brightness. Texels are stored column by column,
// (x, y) at x * H + y, and are kept until CheckModified reports a change.
const uint8_t *FSoftwareTexture::GetPixels(int style)
{
	const int s = style != 0 ? 1 : 0;
	TDynArray<uint8_t> &out = pixels[s];
	if (out.Size() != 0 && !CheckModified(s)) return out.Data();
	const size_t W = size_t(physicalWidth), H = size_t(physicalHeight);
	out.Resize(unsigned(W * H));
	if (W * H == 0) return out.Data();
	if (physicalScale == 1 && sourceTexture != nullptr)
	{
		const std::vector<uint8_t> indices = sourceTexture->GetPalettedPixels(s != 0);
		// The source may return fewer bytes than expected; the rest then stays 0, which counts as
		// a hole in masked textures.
		std::fill(out.begin(), out.end(), uint8_t(0));
		std::memcpy(out.Data(), indices.data(), std::min(indices.size(), W * H));
		return out.Data();
	}
	std::fill(out.begin(), out.end(), uint8_t(0));
	if (sourceTexture == nullptr) return out.Data();
	FUploadBuffer buffer = sourceTexture->CreateTexBuffer(0, bufferFlags);
	const uint32_t *src = buffer.Pixels();
	// A buffer of another size would be read with the wrong row length, so the picture stays all
	// zero instead.
	if (src == nullptr || size_t(buffer.Width) != W || size_t(buffer.Height) != H) return out.Data();
	const uint8_t *cube = GamePalette.ColorCube64();
	for (size_t y = 0; y < H; y++)
		for (size_t x = 0; x < W; x++)
		{
			const uint32_t c = src[y * W + x];
			const uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
			uint8_t v;
			// Texels at least half opaque take the nearest entry of a cube with 6 bits per
			// channel: red 255, green 128, blue 0 reads entry 63 * 4096 + 32 * 64 + 0 = 260096.
			if (s == 0)
				v = (c >> 24) >= 128 ? cube[(r >> 2) * 4096 + (g >> 2) * 64 + (b >> 2)] : 0;
			else
				v = uint8_t((77 * r + 143 * g + 37 * b) >> 8);
			out[x * H + y] = v;
		}
	return out.Data();
}

const uint32_t *FSoftwareTexture::GetPixelsBgra()
{
	if (pixelsBgra.Size() != 0 && !CheckModified(2)) return pixelsBgra.Data();
	const int W = physicalWidth, H = physicalHeight;
	pixelsBgra.Resize(unsigned(MipChainSize(W, H)));
	std::fill(pixelsBgra.begin(), pixelsBgra.end(), 0u);
	if (W * H == 0 || sourceTexture == nullptr) return pixelsBgra.Data();
	// `src` points into one of the two objects below, so they are declared outside the branches to
	// outlive them.
	const uint32_t *src = nullptr;
	FPixelBuffer bitmap;
	FUploadBuffer buffer;
	if (physicalScale == 1)
	{
		int translucency = -1;
		bitmap = sourceTexture->GetBgraBitmap(nullptr, &translucency);
		if (bitmap.Width == W && bitmap.Height == H) src = bitmap.Data();
	}
	else
	{
		buffer = sourceTexture->CreateTexBuffer(0, bufferFlags);
		if (buffer.Width == W && buffer.Height == H) src = buffer.Pixels();
	}
	if (src != nullptr)
	{
		// The source is stored by rows and the result by columns, so the copy swaps the axes.
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
				pixelsBgra[size_t(x) * H + y] = src[size_t(y) * W + x];
	}
	// The source is copied: let it go before the mipmaps ask for their scratch.
	bitmap = FPixelBuffer();
	buffer = FUploadBuffer();
	GenerateMipmaps(pixelsBgra.Data(), W, H);
	return pixelsBgra.Data();
}

// Levels are made one at a time in linear light: the level below is read through a table (its
// texels are bytes) or from the floats of the level just made, and each level is sharpened in
// place a column at a time, so the scratch memory is that of level 1 and 2 rather than a float
// copy of the whole chain (an 8192 x 8192 picture would ask for gigabytes).
void FSoftwareTexture::GenerateMipmaps(uint32_t *chain, int W, int H)
{
	const int levels = MipLevelCount(W, H);
	if (levels <= 1) return;
	const float inv255 = 0.003921568859368563f;
	// All four channels, alpha included, pass through this curve and back through its inverse
	// power when a level is written.
	float toLinear[256];
	for (int i = 0; i < 256; i++)
		toLinear[i] = std::pow(float(i) * inv255, 2.2f);
	// The texel (x, y) of the level below, column by column, in linear light.
	std::vector<float> below;
	std::vector<float> level;
	// Unsharpened copies of column 0, the column before and the column being sharpened.
	std::vector<float> first, previous, current;
	size_t dstOffset = size_t(W) * H;
	for (int k = 1; k < levels; k++)
	{
		const int sw = std::max(W >> (k - 1), 1), sh = std::max(H >> (k - 1), 1);
		const int dw = std::max(W >> k, 1), dh = std::max(H >> k, 1);
		level.assign(size_t(dw) * dh * 4, 0.0f);
		float *d = level.data();
		const auto sample = [&](int x, int y, int c)
		{
			// Channel 0 is the top byte and 3 the lowest. From level 2 on the values come from the
			// floats, already sharpened but not rounded to bytes.
			const size_t i = size_t(x) * sh + y;
			if (k == 1) return toLinear[(chain[i] >> (24 - 8 * c)) & 255];
			return below[i * 4 + c];
		};
		for (int x = 0; x < dw; x++)
			for (int y = 0; y < dh; y++)
			{
				// Averages the texels at 2x and 2x + 2, clamped to the edge. With 8 columns below,
				// x = 0 reads columns 0 and 2, and x = 3 reads 6 and 7.
				const int x0 = std::min(2 * x, sw - 1), y0 = std::min(2 * y, sh - 1);
				const int x2 = std::min(2 * x + 2, sw - 1), y2 = std::min(2 * y + 2, sh - 1);
				for (int c = 0; c < 4; c++)
					d[(size_t(x) * dh + y) * 4 + c] = 0.25f * (sample(x0, y0, c) + sample(x2, y0, c) +
					                                           sample(x0, y2, c) + sample(x2, y2, c));
			}
		const size_t column = size_t(dh) * 4;
		first.assign(d, d + column);
		previous = first;
		// The unsharpened column `j` while column `x` is being sharpened: columns after x are not
		// touched yet, and the wrap reaches back only to column 0.
		const auto unsharpened = [&](int j, int x) -> const float *
		{
			// Only the neighbours of x are asked for. With four columns, x = 0 finds column 3
			// untouched in `d`, and x = 3 wraps round to the copy of column 0. j equals x only in
			// a level one column wide.
			if (j > x) return d + size_t(j) * column;
			if (j == x) return current.data();
			if (j == x - 1) return previous.data();
			return first.data();
		};
		const float ninth = 0.1111111119389534f;
		for (int x = 0; x < dw; x++)
		{
			current.assign(d + size_t(x) * column, d + size_t(x) * column + column);
			const float *cols[3] = {unsharpened((x - 1 + dw) % dw, x), current.data(),
			                        unsharpened((x + 1) % dw, x)};
			for (int y = 0; y < dh; y++)
				for (int c = 0; c < 4; c++)
				{
					float sum = 0;
					for (int ox = 0; ox < 3; ox++)
						for (int oy = -1; oy <= 1; oy++)
						{
							// Rows wrap round like the columns; adding dh keeps the remainder from
							// going negative at row 0.
							const int yy = (y + oy + dh) % dh;
							sum += cols[ox][size_t(yy) * 4 + c];
						}
					const float blur = ninth * sum;
					const float v = current[size_t(y) * 4 + c];
					// Moves the value away from its 3 x 3 average: 0.5 with an average of 0.4
					// becomes 0.5 + 0.1 * 0.08 = 0.508.
					d[size_t(x) * column + size_t(y) * 4 + c] = v + (v - blur) * 0.07999999821186066f;
				}
			// The unsharpened column x becomes the left neighbour of x + 1, and the older buffer
			// is overwritten next.
			std::swap(previous, current);
		}
		for (size_t i = 0; i < size_t(dw) * dh; i++)
		{
			uint32_t ch[4];
			for (int c = 0; c < 4; c++)
			{
				const float v = d[i * 4 + c];
				// Sharpening can push a value below zero, where pow gives NaN. The negated test
				// catches negatives and NaN alike before the conversion to an integer.
				if (!(v >= 0))
				{
					ch[c] = 0;
					continue;
				}
				const float t = std::pow(v, 0.45454543828964233f) * 255.0f + 0.5f;
				ch[c] = t < 0 ? 0 : t > 255 ? 255 : uint32_t(t);
			}
			chain[dstOffset + i] = ch[0] << 24 | ch[1] << 16 | ch[2] << 8 | ch[3];
		}
		dstOffset += size_t(dw) * dh;
		std::swap(below, level);
	}
}

// Index 0 is the hole in a masked texture.
FSoftwareTextureSpan **FSoftwareTexture::MakeSpans8(const uint8_t *p, int width, int height, bool masked)
{
	return BuildSpans(width, height, masked, [&](int x, int y) { return p[size_t(x) * height + y] != 0; });
}

// An alpha of 1 or more counts as opaque, unlike the half-way limit GetPixels uses. Only the
// full-size level at the front of the chain is read.
FSoftwareTextureSpan **FSoftwareTexture::MakeSpans32(const uint32_t *p, int width, int height, bool masked)
{
	return BuildSpans(width, height, masked,
	                  [&](int x, int y) { return p[size_t(x) * height + y] >= 0x01000000u; });
}

void FSoftwareTexture::RefreshStyle(int style, int32_t runId)
{
	style = std::clamp(style, 0, 2);
	std::lock_guard<std::mutex> lock(UpdateLock);
	// Checked under the lock, so a thread that waited while another refreshed the style has
	// nothing left to do.
	if (styleCache[style].frame.load(std::memory_order_relaxed) == runId) return;
	const bool masked = sourceTexture != nullptr && sourceTexture->Masked;
	const void *p;
	if (style == 2)
	{
		const uint32_t *bgra = GetPixelsBgra();
		if (spans[2] == nullptr) spans[2] = MakeSpans32(bgra, physicalWidth, physicalHeight, masked);
		p = bgra;
	}
	else
	{
		const uint8_t *indices = GetPixels(style);
		if (spans[style] == nullptr)
			spans[style] = MakeSpans8(indices, physicalWidth, physicalHeight, masked);
		p = indices;
	}
	// The pointer is stored before the frame: a thread that reads the new run id with acquire
	// order is then sure to see the matching pixels.
	styleCache[style].pixels.store(p, std::memory_order_relaxed);
	styleCache[style].frame.store(runId, std::memory_order_release);
}

FSoftwareTexture *GetSoftwareTexture(FGameTexture *texture)
{
	if (texture == nullptr) return nullptr;
	if (ISoftwareTexture *existing = texture->SoftwareTexture.load(std::memory_order_acquire))
		return static_cast<FSoftwareTexture *>(existing);
	std::lock_guard<std::mutex> lock(CreationLock);
	// Looked up again under the lock, since another thread may have made the object between the
	// first look and the lock. Callers thus share one object per texture.
	if (ISoftwareTexture *existing = texture->SoftwareTexture.load(std::memory_order_acquire))
		return static_cast<FSoftwareTexture *>(existing);
	FSoftwareTexture *made;
	FTexture *base = texture->GetTexture();
	if (base != nullptr && base->CanvasAspectRatio() != nullptr)
		made = new FSWCanvasTexture(texture);
	else if (texture->WarpEffect == 1 || texture->WarpEffect == 2)
		made = new FWarpTexture(texture, texture->WarpEffect);
	else
		made = new FSoftwareTexture(texture);
	// Stored only once fully constructed; the release order pairs with the acquire loads above,
	// which skip the lock.
	texture->SoftwareTexture.store(made, std::memory_order_release);
	return made;
}

FSoftwareTexture *GetSoftwareTextureById(int textureId, bool animated, bool skyFrontLayer, bool allowNull)
{
	FBaseCVar *mode = FindConsoleVariable("vid_rendermode");
	const int renderMode = mode != nullptr ? mode->GetValueAs(CVAR_Int).Int : 4;
	// Paletted replacements serve the palette modes only; 1 and 4 keep the true-colour originals.
	// Without the variable, mode 4 is assumed.
	const bool substitute =
	    !(vid_nopalsubstitutions != nullptr && *vid_nopalsubstitutions) && renderMode != 1 && renderMode != 4;
	// The unsigned comparison also rejects negative ids, which turn into very large numbers.
	if (unsigned(textureId) >= unsigned(TexMan.NumTextures())) return nullptr;
	int id = animated ? TexMan.ShownTexture(textureId) : textureId;
	if (unsigned(id) >= unsigned(TexMan.NumTextures())) return nullptr;
	if (substitute && TexMan.Entry(id).PalettedId > 0 && TexMan.Entry(id).PalettedId < TexMan.NumTextures())
		id = TexMan.Entry(id).PalettedId;
	FGameTexture *texture = TexMan.GetGameTexture(id);
	if (texture == nullptr) return nullptr;
	if (!allowNull && texture->UseType == ETextureUse::Null) return nullptr;
	if (skyFrontLayer)
	{
		// When there is no texture for the front layer, the one already found is kept.
		const int front = TexMan.GetSkyFrontLayer(texture->Id >= 0 ? texture->Id : id);
		if (FGameTexture *layer = TexMan.GetGameTexture(front)) texture = layer;
	}
	FSoftwareTexture *software = GetSoftwareTexture(texture);
	// Sizes the drawers' 16-bit texel fractions cannot address are drawn as missing.
	return software->IsDrawable() ? software : nullptr;
}
