// The upload buffer of a texture (FTexture::CreateTexBuffer) and what is decided from its pixels:
// translucency, edge bleeding, the bands of visible rows and the trim rectangle of sprites.
#include <algorithm>
#include <cstring>

#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturehooks.h"
#include "framework/textures/upscaling.h"

namespace
{
	constexpr int32_t LuminosityTranslation = 0x40000000;
	constexpr int MaxBands = 4;
	// Bands closer than this many empty rows are merged.
	constexpr int BandMergeGap = 16;
	constexpr int MaxBandSearchHeight = 512;

	int Alpha(uint32_t c)
	{
		return int(c >> 24);
	}
} // namespace

void (*LuminosityTranslationHook)(int translation, uint8_t *pixels, int count) = nullptr;

FPixelBuffer FTexture::GetBgraBitmap(const uint32_t *, int *)
{
	return FPixelBuffer(Width, Height);
}

bool FTexture::DetermineTranslucency()
{
	if (Translucent == -1) CreateTexBuffer(0, 0);
	return Translucent != 0;
}

FPixelBuffer FImageTexture::GetBgraBitmap(const uint32_t *remap, int *translucency)
{
	if (Image == nullptr) return FTexture::GetBgraBitmap(remap, translucency);
	return Image->GetCachedBitmap(remap, KeepIndexZero ? ConvertKeepIndex0 : ConvertNormal, translucency);
}

bool FImageTexture::DetermineTranslucency()
{
	if (Image != nullptr && Image->Translucent != -1)
	{
		Translucent = Image->Translucent;
		return Translucent != 0;
	}
	return FTexture::DetermineTranslucency();
}

void FTexture::DecideTranslucency(const uint32_t *pixels, int count, int translucency)
{
	if (Translucent != -1) return;
	Translucent = int8_t(translucency);
	if (translucency != -1) return;
	Translucent = 0;
	for (int i = 0; i < count; i++)
		if (Alpha(pixels[i]) != 0 && Alpha(pixels[i]) != 255)
		{
			Translucent = 1;
			return;
		}
}

FUploadBuffer FTexture::CreateTexBuffer(int translation, int flags)
{
	FUploadBuffer result;
	if (flags & CTF_Indexed)
	{
		std::vector<uint8_t> columns = GetPalettedPixels(false);
		// Pixels falling short of the texture's size (a texture whose size was set apart from its
		// image) read as transparent rather than past the array.
		if (columns.size() < size_t(Width) * Height) columns.resize(size_t(Width) * Height, 0);
		result.Indexed.resize(size_t(Width) * Height);
		for (size_t x = 0; x < Width; x++)
			for (size_t y = 0; y < Height; y++)
				result.Indexed[y * Width + x] = columns[x * Height + y];
		result.Buffer = result.Indexed.data();
		result.OwnsBuffer = true;
		result.Width = Width;
		result.Height = Height;
		return result;
	}
	const int border = (flags & CTF_AddBorder) ? 1 : 0;
	const int w = Width + 2 * border, h = Height + 2 * border;
	result.Width = w;
	result.Height = h;
	int translucency = -1;
	if (!(flags & CTF_SizeOnly))
	{
		const uint32_t *remap = nullptr;
		if (translation > 0 && !(translation & LuminosityTranslation))
		{
			const FColorRemap *table = Translations.TranslationToTable(translation);
			if (table != nullptr && !table->Inactive)
			{
				translation = table->Index;
				remap = table->Palette;
			}
		}
		FPixelBuffer bitmap = GetBgraBitmap(remap, &translucency);
		// Luminosity ramps are applied by the font code to a copy of its own, never to a
		// precache entry that other textures share.
		// A bitmap of another size than the texture is copied into one of the right size.
		const bool mustCopy =
		    border != 0 || bitmap.Width != Width || bitmap.Height != Height ||
		    (!bitmap.OwnsPixels() && translation > 0 && (translation & LuminosityTranslation));
		if (!mustCopy && bitmap.OwnsPixels())
		{
			result.Bgra = std::move(bitmap.Pixels);
			result.Buffer = reinterpret_cast<const uint8_t *>(result.Bgra.data());
			result.OwnsBuffer = true;
		}
		else if (!mustCopy)
		{
			result.Buffer = reinterpret_cast<const uint8_t *>(bitmap.Borrowed);
		}
		else
		{
			// One spare row past the picture, as devices that read a row ahead expect.
			result.Bgra.assign(size_t(w) * size_t(h + 1), 0);
			const uint32_t *from = bitmap.Data();
			for (int y = 0; y < bitmap.Height && y < Height; y++)
				memcpy(&result.Bgra[size_t(y + border) * size_t(w) + size_t(border)],
				       from + size_t(y) * size_t(bitmap.Width),
				       size_t(std::min<int>(bitmap.Width, Width)) * 4);
			result.Buffer = reinterpret_cast<const uint8_t *>(result.Bgra.data());
			result.OwnsBuffer = true;
		}
		// A text colour maps the copy's luminosities through its ramp.
		if (translation > 0 && (translation & LuminosityTranslation) &&
		    LuminosityTranslationHook != nullptr && !result.Bgra.empty())
			LuminosityTranslationHook(translation, reinterpret_cast<uint8_t *>(result.Bgra.data()), w * h);
		if (remap == nullptr) DecideTranslucency(result.Pixels(), w * h, translucency);
	}
	FImageSource *image = GetImageSource();
	if (image != nullptr)
		result.ContentId = uint64_t(uint32_t(image->ImageId) & 0xFFFFFF) |
		                   (uint64_t(translation < 0 ? 0 : uint32_t(translation) & 0xFFFF) << 32) |
		                   (uint64_t(border) << 48);
	if (image != nullptr && (flags & CTF_PostProcess) && (flags & CTF_Upscale) && !(flags & CTF_Indexed))
	{
		// A translated buffer leaves the texture's translucency undecided (a player's sprite is
		// first uploaded in the player's colours): the scaler's form follows the texture's own
		// pixels, not that unknown.
		const bool sizeOnly = (flags & CTF_SizeOnly) != 0;
		UpscaleTextureBuffer(this, result, sizeOnly ? Translucent != 0 : DetermineTranslucency(), sizeOnly);
	}
	if (image != nullptr && (flags & CTF_PostProcess) && !(flags & CTF_SizeOnly) && Masked &&
	    result.Buffer != nullptr)
	{
		const int fw = result.Width, fh = result.Height;
		// Bleeding writes to the pixels: a borrowed buffer becomes a copy of its own first.
		if (!result.OwnsBuffer)
		{
			result.Bgra.assign(result.Pixels(), result.Pixels() + size_t(fw) * size_t(fh));
			result.Buffer = reinterpret_cast<const uint8_t *>(result.Bgra.data());
			result.OwnsBuffer = true;
		}
		Masked = BleedEdgeColors(result.Bgra.data(), fw, fh);
		if (Masked) FindVisibleBands(result.Bgra.data(), fw, fh);
	}
	return result;
}

bool FTexture::PostProcessPixels(uint32_t *pixels, int width, int height, bool isPatch)
{
	if (Masked)
	{
		Masked = BleedEdgeColors(pixels, width, height);
		if (Masked && !isPatch) FindVisibleBands(pixels, width, height);
	}
	return true;
}

bool BleedEdgeColors(uint32_t *pixels, int w, int h)
{
	if (w <= 1 || h <= 1) return false;
	bool result = Alpha(pixels[0]) == 0;
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
		{
			uint32_t &p = pixels[size_t(y) * size_t(w) + size_t(x)];
			const int a = Alpha(p);
			if (a != 0)
			{
				if (a != 255) result = true;
				continue;
			}
			auto opaque = [&](int dx, int dy)
			{
				const uint32_t n = pixels[size_t(y + dy) * size_t(w) + size_t(x + dx)];
				if (Alpha(n) != 255) return false;
				p = n & 0xFFFFFF;
				result = true;
				return true;
			};
			const bool left = x > 0, right = x<w - 1, up = y> 0, down = y < h - 1;
			if (left && right && up && down)
			{
				opaque(0, -1) || opaque(-1, 0) || opaque(1, 0) || opaque(-1, -1) || opaque(1, -1) ||
				    opaque(-1, 1) || opaque(1, 1) || opaque(0, 1);
			}
			else
			{
				// Edge pixels look only straight across.
				(up && opaque(0, -1)) || (left && opaque(-1, 0)) || (right && opaque(1, 0)) ||
				    (down && opaque(0, 1));
			}
		}
	return result;
}

bool FTexture::FindVisibleBands(const uint32_t *pixels, int width, int height)
{
	if (BandCount != 0) return false;
	BandCount = -1;
	if (height > MaxBandSearchHeight || GetImageSource() == nullptr) return false;
	struct FBand
	{
		int Start, Length;
	};
	FBand bands[MaxBands];
	int count = 0;
	bool open = false;
	auto close = [&](int row)
	{
		bands[count - 1].Length = std::max(row - bands[count - 1].Start, 2);
		open = false;
	};
	for (int y = 0; y < height; y++)
	{
		bool empty = true;
		for (int x = 0; x < width && empty; x++)
			empty = Alpha(pixels[size_t(y) * size_t(width) + size_t(x)]) == 0;
		if (empty)
		{
			if (open) close(y);
			continue;
		}
		if (open) continue;
		if (count > 0 && bands[count - 1].Start + bands[count - 1].Length + BandMergeGap >= y)
		{
			open = true;
			continue;
		}
		if (count == MaxBands) return false;
		bands[count++] = FBand{y, 0};
		open = true;
	}
	if (open) close(height);
	if (count == 1 && bands[0].Start == 0 && bands[0].Length >= height) return false;
	Bands.clear();
	for (int i = 0; i < count; i++)
		Bands.push_back(FloatRect{-1.f, float(bands[i].Start) / float(height), -1.f,
		                          float(bands[i].Length) / float(height)});
	BandCount = int8_t(count);
	return true;
}

bool FTexture::ComputeTrimRect(uint16_t rect[4])
{
	FUploadBuffer buffer = CreateTexBuffer(0, 0);
	if (buffer.Buffer == nullptr || buffer.Width != Width || buffer.Height != Height) return false;
	const int w = buffer.Width, size = buffer.Width * buffer.Height;
	const uint32_t *pixels = buffer.Pixels();
	int first = 0;
	while (first < size && Alpha(pixels[first]) == 0)
		first++;
	if (size == 1 || first == size)
	{
		rect[0] = rect[1] = 0;
		rect[2] = rect[3] = 1;
		return true;
	}
	int last = size - 1;
	while (Alpha(pixels[last]) == 0)
		last--;
	const int top = first / w, bottom = last / w;
	auto columnEmpty = [&](int x)
	{
		for (int y = top; y <= bottom; y++)
			if (Alpha(pixels[y * w + x]) != 0) return false;
		return true;
	};
	int left = 0;
	while (left < w && columnEmpty(left))
		left++;
	int width = w - left;
	while (width > 1 && columnEmpty(left + width - 1))
		width--;
	rect[0] = uint16_t(left);
	rect[1] = uint16_t(top);
	rect[2] = uint16_t(width);
	rect[3] = uint16_t(bottom - top + 1);
	return true;
}
