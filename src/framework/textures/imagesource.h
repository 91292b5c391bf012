// Image sources: the reader of one picture in one format, which knows the picture's size and
// stored offsets and makes its pixels on demand, as 8-bit palette indices (column by column,
// index x * height + y, 0 transparent) or as 32-bit colour. The probe table decides which format
// reads a lump; every lump gets at most one image source, kept until all textures are deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "framework/textures/pixelcopy.h"

class FileData;

// A 32-bit picture, 0xAARRGGBB per pixel, row by row.
struct FPixelBuffer
{
	int Width = 0;
	int Height = 0;
	std::vector<uint32_t> Pixels;

	// Set when the buffer shows pixels it does not own (a precache entry's); Pixels is empty then.
	const uint32_t *Borrowed = nullptr;

	FPixelBuffer() = default;
	FPixelBuffer(int w, int h) : Width(w), Height(h), Pixels(size_t(w) * size_t(h), 0) {}
	const uint32_t *Data() const { return Borrowed != nullptr ? Borrowed : Pixels.data(); }
	bool OwnsPixels() const { return Borrowed == nullptr; }
	// A buffer showing this one's pixels without owning them.
	FPixelBuffer View() const
	{
		FPixelBuffer view;
		view.Width = Width;
		view.Height = Height;
		view.Borrowed = Data();
		view.ClipX = ClipX, view.ClipY = ClipY, view.ClipWidth = ClipWidth, view.ClipHeight = ClipHeight;
		return view;
	}
	int Pitch() const { return Width * 4; }

	// The rectangle copies may write; a negative width or height reaches the image's edge.
	int ClipX = 0;
	int ClipY = 0;
	int ClipWidth = -1;
	int ClipHeight = -1;

	// Copies a w x h source (column step and row step in bytes) rotated by `rotate` (bits 0-1
	// quarter turns, bit 2 a mirror; 1, 3, 5 and 7 swap width and height) to (x, y), clipped,
	// one row routine call per row. Without a record the copy is a plain Copy.
	void CopyTrueColorPixels(int x, int y, const uint8_t *src, int w, int h, int colStep, int rowStep,
	                         int rotate, ESourcePixelFormat format, const FPixelCopyParams *params = nullptr,
	                         uint8_t keyR = 0, uint8_t keyG = 0, uint8_t keyB = 0);
	// The same for 8-bit indices through a palette; a record with an effect first runs the
	// palette through it, a record without one may bring its own palette.
	void CopyPalettedPixels(int x, int y, const uint8_t *src, int w, int h, int colStep, int rowStep,
	                        int rotate, const uint32_t *palette, const FPixelCopyParams *params = nullptr);
	// Copies column-ordered 8-bit pixels through a palette (entries with alpha 0 stay clear).
	void CopyPalettedPixels(const uint8_t *columns, int w, int h, const uint32_t *palette)
	{
		CopyPalettedPixels(0, 0, columns, w, h, h, 1, 0, palette);
	}
};

// 8-bit pixels from the precache: owned (in Store) or borrowed from a cache entry.
struct PalettedPixels
{
	const uint8_t *Borrowed = nullptr;
	uint32_t Length = 0;
	std::vector<uint8_t> Store;

	const uint8_t *Data() const { return Borrowed != nullptr ? Borrowed : Store.data(); }
	bool OwnsPixels() const { return Borrowed == nullptr; }
};

// Uses of an image counted for the coming precache pass: {true-colour uses, paletted uses}.
using FPrecacheCounts = std::pair<int32_t, int32_t>;

// Conversions of the pixel operations.
enum EImageConversion
{
	ConvertNormal = 0,    // game-palette indices
	ConvertLuminance = 1, // grey levels
	ConvertKeepIndex0 = 2,
};

class FImageSource
{
public:
	int32_t Lump = -1;
	int32_t Width = 0;
	int32_t Height = 0;
	int32_t LeftOffset = 0;
	int32_t TopOffset = 0;
	bool UsesGamePalette = false;
	int32_t ImageId = 0;
	int32_t FrameCount = 1;
	bool Masked = true;
	int8_t Translucent = -1;

	explicit FImageSource(int lump);
	virtual ~FImageSource() = default;

	// Width x height palette indices, column by column; the base gives zeros.
	virtual std::vector<uint8_t> CreatePalettedPixels(int conversion);
	virtual bool SupportsRemap0() { return false; }
	// False only for a composed texture made of a single part.
	virtual bool HasOwnPixels() { return true; }
	// Writes the picture into `out` (already sized) and returns its translucency (-1 unknown).
	virtual int CopyPixels(FPixelBuffer &out, int conversion);

	// Counts one use of this image for the coming precache pass.
	virtual void AddPrecacheUse(bool requireTrueColor);

	// The 8-bit pixels through the precache (only conversion 0 is cached): an image counted n
	// times is decoded once, its first n - 1 fetches borrow and the last takes the pixels over.
	PalettedPixels FetchPalettedPixels(int conversion, int frame = 0);
	std::vector<uint8_t> GetPalettedPixels(int conversion, int frame = 0);
	// The 32-bit pixels through the precache (conversions 0 and 1 share one entry; remapped and
	// conversion-2 requests are never cached). The result may borrow a cache entry's pixels.
	FPixelBuffer GetCachedBitmap(const uint32_t *remap, int conversion, int *translucency = nullptr,
	                             int frame = 0);
	// A new owned buffer, never through the precache.
	FPixelBuffer GetBitmap(int conversion, int *translucency = nullptr);
	// The paletted pixels through `remap` instead of the game palette.
	int CopyTranslatedPixels(FPixelBuffer &out, const uint32_t *remap);
};

// The precache pass over a level's textures: BeginPrecaching, CollectForPrecache once per texture
// to be uploaded, the uploads (whose pixel requests hit the caches), then EndPrecaching drops
// what is left.
void BeginPrecaching();
void CollectForPrecache(FImageSource *image, bool requireTrueColor);
void EndPrecaching();
// What the precache holds, for tests: the counts of an image and the entries of both caches.
FPrecacheCounts *PrecacheCountsOf(int imageId);
int PalettedCacheSize();
int BitmapCacheSize();

// The lump's bytes for the image sources that read them on every request.
FileData ReadImageLump(int lump);

// The image source of a lump, made on first use by the probe table; null for lump -1, a lump
// that cannot be read and a lump no probe accepts (which is probed again next time).
FImageSource *GetImageForLump(int lump, bool isFlat);
// Takes ownership of an image source made by the engine (built-ins, composed textures).
template <class T, class... Args> T *NewImageSource(Args &&...args);
void AdoptImageSource(FImageSource *image);
// Frees every image source and restarts the ids at 1 (the texture manager's DeleteAll).
void DeleteAllImageSources();

template <class T, class... Args> T *NewImageSource(Args &&...args)
{
	T *image = new T(static_cast<Args &&>(args)...);
	AdoptImageSource(image);
	return image;
}

// The probes of the formats, in the order the probe table tries them. Each looks at the whole
// lump and never reads outside it.
FImageSource *IMGZImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *PNGImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *DDSImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *PCXImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *StbImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *QOIImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *WebPImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *TGAImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *AnmImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *StartupPageImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *RawPageImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *FlatImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *PatchImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *EmptyImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *AutomapImage_TryCreate(const uint8_t *data, size_t size, int lump);

bool LooksLikeRawPage(const uint8_t *data, size_t size, size_t wanted);
// The brightmap of an image: its fullbright colours white, every other colour black, in a new
// texture over a new image source.
class FTexture;
FTexture *CreateBrightmapTexture(FImageSource *source);
// A built-in 1 x 1 empty image (lump 0).
FImageSource *CreateEmptyImage();
// A procedural bar-shader ramp as the Override texture "BarShader" + 'v' or 'h' + 'r' or 'f'.
class FGameTexture;
FGameTexture *CreateBarShaderTexture(bool vertical, bool reverse);
