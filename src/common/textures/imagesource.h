// Image sources: the reader of one picture in one format, which knows the picture's size and
// stored offsets and makes its pixels on demand, as 8-bit palette indices (column by column,
// index x * height + y, 0 transparent) or as 32-bit colour. The probe table decides which format
// reads a lump; every lump gets at most one image source, kept until all textures are deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class FileData;

// A 32-bit picture, 0xAARRGGBB per pixel, row by row.
struct FPixelBuffer
{
	int Width = 0;
	int Height = 0;
	std::vector<uint32_t> Pixels;

	FPixelBuffer() = default;
	FPixelBuffer(int w, int h) : Width(w), Height(h), Pixels(size_t(w) * size_t(h), 0) {}
	// Copies column-ordered 8-bit pixels through a palette (entries with alpha 0 stay clear).
	void CopyPalettedPixels(const uint8_t *columns, int w, int h, const uint32_t *palette);
};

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

	std::vector<uint8_t> GetPalettedPixels(int conversion) { return CreatePalettedPixels(conversion); }
	FPixelBuffer GetBitmap(int conversion, int *translucency = nullptr);
	// The paletted pixels through `remap` instead of the game palette.
	int CopyTranslatedPixels(FPixelBuffer &out, const uint32_t *remap);
};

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
FImageSource *StartupPageImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *RawPageImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *FlatImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *PatchImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *EmptyImage_TryCreate(const uint8_t *data, size_t size, int lump);
FImageSource *AutomapImage_TryCreate(const uint8_t *data, size_t size, int lump);

bool LooksLikeRawPage(const uint8_t *data, size_t size, size_t wanted);
// A built-in 1 x 1 empty image (lump 0).
FImageSource *CreateEmptyImage();
// The procedural bar-shader ramps.
FImageSource *CreateBarShader(bool vertical, bool reverse);
