// The image-source base, the probe table and the per-lump cache of image sources.
#include "framework/textures/imagesource.h"

#include <cstring>
#include <unordered_map>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"

namespace
{
	// The constructor increments this before use, so the first image gets id 1 and 0 stays free to
	// mean no image. The ids key the counts and both caches below, so it may only restart once
	// those are empty.
	int NextImageId = 0;
	// Owns the image sources adopted here; ImageForLump only points at them.
	std::vector<std::unique_ptr<FImageSource>> ImageArena;
	// Indexed by lump number; null where no image has been made or no probe accepted the lump.
	std::vector<FImageSource *> ImageForLump;

	// The precache: uses counted per image id, and the decoded pixels its later fetches share.
	struct FPalettedCacheEntry
	{
		PalettedPixels Pixels;
		// Fetches still expected after the ones already served. The fetch that finds 1 here takes
		// the pixels and removes the entry.
		int32_t RefCount;
		int32_t ImageId;
		int32_t Frame;
	};
	struct FBitmapCacheEntry
	{
		FPixelBuffer Pixels;
		int32_t TransInfo;
		int32_t RefCount;
		int32_t ImageId;
		int32_t Frame;
	};
	std::unordered_map<int32_t, FPrecacheCounts> PrecacheInfo;
	std::vector<FPalettedCacheEntry> PalettedCache;
	std::vector<FBitmapCacheEntry> BitmapCache;

	struct FImageProbe
	{
		FImageSource *(*Probe)(const uint8_t *data, size_t size, int lump);
		bool FlatsOnly;
	};
	// The first probe to accept a lump wins, so moving a row can change the reader of a lump that
	// several formats would accept.
	const FImageProbe ImageFormatProbes[] = {
	    {IMGZImage_TryCreate, false},        {PNGImage_TryCreate, false},     {DDSImage_TryCreate, false},
	    {PCXImage_TryCreate, false},         {StbImage_TryCreate, false},     {QOIImage_TryCreate, false},
	    {WebPImage_TryCreate, false},        {TGAImage_TryCreate, false},     {AnmImage_TryCreate, false},
	    {StartupPageImage_TryCreate, false}, {RawPageImage_TryCreate, false}, {FlatImage_TryCreate, true},
	    {PatchImage_TryCreate, false},       {EmptyImage_TryCreate, false},   {AutomapImage_TryCreate, false},
	};
} // namespace

FImageSource::FImageSource(int lump) : Lump(lump), ImageId(++NextImageId) {}

std::vector<uint8_t> FImageSource::CreatePalettedPixels(int)
{
	return std::vector<uint8_t>(size_t(Width) * size_t(Height), 0);
}

int FImageSource::CopyPixels(FPixelBuffer &out, int conversion)
{
	// The indices are looked up in the game palette below, where a grey level would be mistaken
	// for a palette index.
	if (conversion == ConvertLuminance) conversion = ConvertNormal;
	std::vector<uint8_t> pixels = CreatePalettedPixels(conversion);
	out.CopyPalettedPixels(pixels.data(), Width, Height, GamePalette.BaseColors);
	return 0;
}

// Works from the palette indices whatever the stored format, because a remap table is indexed by
// palette entry.
int FImageSource::CopyTranslatedPixels(FPixelBuffer &out, const uint32_t *remap)
{
	std::vector<uint8_t> pixels = CreatePalettedPixels(ConvertNormal);
	out.CopyPalettedPixels(pixels.data(), Width, Height, remap);
	return 0;
}

void FImageSource::AddPrecacheUse(bool requireTrueColor)
{
	FPrecacheCounts &counts = PrecacheInfo.try_emplace(ImageId, 0, 0).first->second;
	(requireTrueColor ? counts.first : counts.second)++;
}

// With three counted uses, the first fetch decodes, stores the entry with RefCount 2 and borrows;
// the second borrows and lowers it to 1; the third moves the pixels out and erases the entry. A
// borrower must be done before that last owner frees the pixels or EndPrecaching runs.
PalettedPixels FImageSource::FetchPalettedPixels(int conversion, int frame)
{
	PalettedPixels result;
	if (conversion == ConvertNormal)
	{
		for (size_t i = 0; i < PalettedCache.size(); i++)
		{
			FPalettedCacheEntry &entry = PalettedCache[i];
			if (entry.ImageId != ImageId || entry.Frame != frame) continue;
			if (entry.RefCount > 1)
			{
				result.Borrowed = entry.Pixels.Data();
				result.Length = entry.Pixels.Length;
				entry.RefCount--;
			}
			else if (entry.Pixels.Length > 0)
			{
				result = std::move(entry.Pixels);
				PalettedCache.erase(PalettedCache.begin() + ptrdiff_t(i));
			}
			return result;
		}
		auto counted = PrecacheInfo.find(ImageId);
		// A single counted use would gain nothing from an entry, so it falls through to a plain
		// decode that the caller owns.
		if (counted != PrecacheInfo.end() && counted->second.second >= 2)
		{
			const int uses = counted->second.second;
			// Cleared so that an image makes one entry per count: a request for another frame, or
			// one beyond the counted uses, decodes for itself.
			counted->second.second = 0;
			// Made before the entry, for the same reason as the true-colour cache below.
			std::vector<uint8_t> pixels = CreatePalettedPixels(ConvertNormal);
			FPalettedCacheEntry &entry = PalettedCache.emplace_back();
			entry.RefCount = uses - 1;
			entry.ImageId = ImageId;
			entry.Frame = frame;
			entry.Pixels.Store = std::move(pixels);
			entry.Pixels.Length = uint32_t(entry.Pixels.Store.size());
			result.Borrowed = entry.Pixels.Data();
			result.Length = entry.Pixels.Length;
			return result;
		}
	}
	result.Store = CreatePalettedPixels(conversion);
	result.Length = uint32_t(result.Store.size());
	return result;
}

// Owned pixels are moved out and borrowed ones copied, so the result doesn't depend on the cache
// entry's lifetime.
std::vector<uint8_t> FImageSource::GetPalettedPixels(int conversion, int frame)
{
	PalettedPixels pixels = FetchPalettedPixels(conversion, frame);
	if (pixels.OwnsPixels()) return std::move(pixels.Store);
	return std::vector<uint8_t>(pixels.Borrowed, pixels.Borrowed + pixels.Length);
}

FPixelBuffer FImageSource::GetCachedBitmap(const uint32_t *remap, int conversion, int *translucency,
                                           int frame)
{
	int trans = -1;
	FPixelBuffer result;
	// The frame is part of the cache key; for a one-frame image this lets requests for frame 0 and
	// frame 1 share an entry.
	if (FrameCount == 1 && frame == 1) frame = 0;
	auto decode = [&](int how)
	{
		FPixelBuffer out(Width, Height);
		trans = CopyPixels(out, how);
		return out;
	};
	// A remapped request neither looks at the cache nor uses up a count; `conversion` is ignored
	// here.
	if (remap != nullptr)
	{
		result = FPixelBuffer(Width, Height);
		trans = CopyTranslatedPixels(result, remap);
	}
	else if (conversion > ConvertLuminance)
	{
		result = decode(conversion);
	}
	else
	{
		bool found = false;
		for (size_t i = 0; i < BitmapCache.size(); i++)
		{
			FBitmapCacheEntry &entry = BitmapCache[i];
			if (entry.ImageId != ImageId || entry.Frame != frame) continue;
			found = true;
			// Taken before the erase below destroys the entry.
			trans = entry.TransInfo;
			if (entry.RefCount > 1)
			{
				result = entry.Pixels.View();
				entry.RefCount--;
			}
			else if (!entry.Pixels.Pixels.empty())
			{
				result = std::move(entry.Pixels);
				BitmapCache.erase(BitmapCache.begin() + ptrdiff_t(i));
			}
			else
			{
				result = decode(ConvertNormal);
			}
			break;
		}
		if (!found)
		{
			auto counted = PrecacheInfo.find(ImageId);
			if (counted != PrecacheInfo.end() && counted->second.first >= 2)
			{
				const int uses = counted->second.first;
				counted->second.first = 0;
				// Decoded before the entry is made: a composed image decodes its patches through
				// this same cache, which may grow or shrink it under a reference held across.
				FPixelBuffer pixels = decode(ConvertNormal);
				FBitmapCacheEntry &entry = BitmapCache.emplace_back();
				entry.RefCount = uses - 1;
				entry.ImageId = ImageId;
				entry.Frame = frame;
				entry.Pixels = std::move(pixels);
				// Set by the decode above and kept with the pixels, so that later hits can report
				// the translucency without decoding.
				entry.TransInfo = trans;
				result = entry.Pixels.View();
			}
			else
			{
				result = decode(ConvertNormal);
			}
		}
	}
	if (translucency != nullptr) *translucency = trans;
	return result;
}

void BeginPrecaching()
{
	PrecacheInfo.clear();
}

void CollectForPrecache(FImageSource *image, bool requireTrueColor)
{
	if (image != nullptr) image->AddPrecacheUse(requireTrueColor);
}

void EndPrecaching()
{
	// Drops entries whose counted uses never came. Buffers still borrowing from them dangle from
	// here on.
	PalettedCache.clear();
	BitmapCache.clear();
}

// The pointer leads into the map itself and holds until BeginPrecaching or DeleteAllImageSources
// clears it.
FPrecacheCounts *PrecacheCountsOf(int imageId)
{
	auto found = PrecacheInfo.find(imageId);
	return found != PrecacheInfo.end() ? &found->second : nullptr;
}

int PalettedCacheSize()
{
	return int(PalettedCache.size());
}

int BitmapCacheSize()
{
	return int(BitmapCache.size());
}

// Passes the conversion on unchanged, while GetCachedBitmap decodes luminance requests as normal
// ones.
FPixelBuffer FImageSource::GetBitmap(int conversion, int *translucency)
{
	FPixelBuffer out(Width, Height);
	const int t = CopyPixels(out, conversion);
	if (translucency != nullptr) *translucency = t;
	return out;
}

// An invalid lump and a failed read both give a default FileData instead of an exception, and
// GetImageForLump hands that to the probes like any other data.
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
	// Returned whatever `isFlat` says now: the first request that found a reader settles the
	// format for later ones.
	if (ImageForLump[lump] != nullptr) return ImageForLump[lump];
	FileData data = ReadImageLump(lump);
	for (const FImageProbe &probe : ImageFormatProbes)
	{
		if (probe.FlatsOnly && !isFlat) continue;
		if (FImageSource *image = probe.Probe(data.bytes(), data.size(), lump))
		{
			AdoptImageSource(image);
			ImageForLump[lump] = image;
			return image;
		}
	}
	// The failure isn't stored, so a lump refused as a non-flat can still be accepted when asked
	// for as a flat.
	return nullptr;
}

void AdoptImageSource(FImageSource *image)
{
	ImageArena.emplace_back(image);
}

void DeleteAllImageSources()
{
	// Cached pixels belong to image ids that are about to be reused.
	EndPrecaching();
	PrecacheInfo.clear();
	// Cleared together with the arena, or later lookups would return freed images. Pointers held
	// elsewhere, such as FImageTexture's Image, must not be used after this.
	ImageForLump.clear();
	ImageArena.clear();
	NextImageId = 0;
}
