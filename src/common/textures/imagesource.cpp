// The image-source base, the probe table and the per-lump cache of image sources.
#include "imagesource.h"

#include <cstring>

#include "filesystem.h"
#include "palette.h"

namespace
{
	int NextImageId = 0;
	// Owns the image sources; ImageForLump holds only plain pointers into it, so a source not made
	// from a lump appears here alone.
	std::vector<std::unique_ptr<FImageSource>> ImageArena;
	std::vector<FImageSource *> ImageForLump;

	struct FImageProbe
	{
		FImageSource *(*Probe)(const uint8_t *data, size_t size, int lump);
		bool FlatsOnly;
	};
	// The formats of the renderer wave (DDS, PCX, the library-decoded ones, QOI, WebP, TGA, ANM)
	// join this table in their place when they exist.
	const FImageProbe ImageFormatProbes[] = {
	    {IMGZImage_TryCreate, false},    {PNGImage_TryCreate, false},     {StartupPageImage_TryCreate, false},
	    {RawPageImage_TryCreate, false}, {FlatImage_TryCreate, true},     {PatchImage_TryCreate, false},
	    {EmptyImage_TryCreate, false},   {AutomapImage_TryCreate, false},
	};
} // namespace

FImageSource::FImageSource(int lump) : Lump(lump), ImageId(++NextImageId) {}

void FPixelBuffer::CopyPalettedPixels(const uint8_t *columns, int w, int h, const uint32_t *palette)
{
	// Only the overlap of both sizes is copied, but each side keeps its own stride. With w 2, h 3
	// and Width 4, the pixel at x 1, y 2 is read from 1 * 3 + 2 = 5 and written to 2 * 4 + 1 = 9.
	const int cw = std::min(w, Width), ch = std::min(h, Height);
	for (int x = 0; x < cw; x++)
		for (int y = 0; y < ch; y++)
		{
			const uint32_t c = palette[columns[size_t(x) * size_t(h) + size_t(y)]];
			if ((c >> 24) != 0) Pixels[size_t(y) * size_t(Width) + size_t(x)] = c;
		}
}

std::vector<uint8_t> FImageSource::CreatePalettedPixels(int)
{
	return std::vector<uint8_t>(size_t(Width) * size_t(Height), 0);
}

int FImageSource::CopyPixels(FPixelBuffer &out, int conversion)
{
	// Luminance pixels would be grey levels, which the palette lookup below would misread as
	// colour indices.
	if (conversion == ConvertLuminance) conversion = ConvertNormal;
	std::vector<uint8_t> pixels = CreatePalettedPixels(conversion);
	out.CopyPalettedPixels(pixels.data(), Width, Height, GamePalette.BaseColors);
	return 0;
}

int FImageSource::CopyTranslatedPixels(FPixelBuffer &out, const uint32_t *remap)
{
	std::vector<uint8_t> pixels = CreatePalettedPixels(ConvertNormal);
	out.CopyPalettedPixels(pixels.data(), Width, Height, remap);
	return 0;
}

FPixelBuffer FImageSource::GetBitmap(int conversion, int *translucency)
{
	// The buffer starts all zero, so pixels that CopyPixels skips stay transparent.
	FPixelBuffer out(Width, Height);
	const int t = CopyPixels(out, conversion);
	if (translucency != nullptr) *translucency = t;
	return out;
}

FileData ReadImageLump(int lump)
{
	if (!fileSystem.ValidLump(lump)) return FileData();
	try
	{
		return fileSystem.ReadFile(lump);
	}
	catch (const FileSys::FileSystemException &)
	{
		return FileData();
	}
}

FImageSource *GetImageForLump(int lump, bool isFlat)
{
	if (lump < 0 || !fileSystem.ValidLump(lump)) return nullptr;
	if (ImageForLump.size() <= size_t(lump)) ImageForLump.resize(size_t(lump) + 1, nullptr);
	// The cache ignores isFlat: whichever call first gets an image decides the format for later
	// calls too.
	if (ImageForLump[lump] != nullptr) return ImageForLump[lump];
	FileData data = ReadImageLump(lump);
	for (const FImageProbe &probe : ImageFormatProbes)
	{
		// Without isFlat a flat-only format is passed over, and the lump falls through to the
		// later probes.
		if (probe.FlatsOnly && !isFlat) continue;
		if (FImageSource *image = probe.Probe(data.bytes(), data.size(), lump))
		{
			AdoptImageSource(image);
			ImageForLump[lump] = image;
			return image;
		}
	}
	return nullptr;
}

void AdoptImageSource(FImageSource *image)
{
	ImageArena.emplace_back(image);
}

void DeleteAllImageSources()
{
	// The lookup pointers go before their owner frees the images; pointers kept elsewhere dangle
	// after this.
	ImageForLump.clear();
	ImageArena.clear();
	// Ids therefore repeat after a reset and are unique only between two resets.
	NextImageId = 0;
}
