// Texture objects: FTexture, the counted pixel holder (FImageTexture shows an image source), and
// FGameTexture, what every user holds by texture id: name, use type, sizes, scales, offsets and
// the flags the definitions set.
#pragma once

#include <cstdint>

#include "fstring.h"
#include "imagesource.h"

enum class ETextureUse : uint8_t
{
	Any = 0,
	Wall = 1,
	Flat = 2,
	Sprite = 3,
	Patch = 4,
	SkinSprite = 6,
	Decal = 7,
	Graphic = 8,
	FontChar = 9,
	Override = 10,
	SkinGraphic = 12,
	Null = 13,
	FirstDefined = 14,
	Special = 15,
	SoftwareCanvas = 16,
};

enum EGameTextureFlags
{
	GTexf_WorldPanning = 0x2,
	GTexf_PathName = 0x4,
	GTexf_Glowing = 0x8,
	GTexf_NoTrim = 0x400,
};

class FTexture
{
public:
	int32_t Lump = -1;
	uint16_t Width = 0;
	uint16_t Height = 0;
	bool Masked = false;
	int8_t Translucent = -1;

	explicit FTexture(int lump = -1) : Lump(lump) {}
	virtual ~FTexture() = default;
	virtual FImageSource *GetImageSource() { return nullptr; }
	// Width x height palette indices, column by column.
	virtual std::vector<uint8_t> GetPalettedPixels(bool luminance);
	// The lowest row holding a visible pixel (0 for none), found once from the pixels.
	int CheckRealHeight();

	void AddRef() { RefCount++; }
	void Release()
	{
		if (--RefCount <= 0) delete this;
	}

private:
	int32_t RefCount = 0;
	int32_t RealHeight = -1;
};

class FImageTexture : public FTexture
{
public:
	FImageSource *Image;
	bool KeepIndexZero = false;

	explicit FImageTexture(FImageSource *image);
	FImageSource *GetImageSource() override { return Image; }
	std::vector<uint8_t> GetPalettedPixels(bool luminance) override;
};

class FGameTexture
{
public:
	FGameTexture(FTexture *base, const char *name);
	~FGameTexture();
	FGameTexture(const FGameTexture &) = delete;
	FGameTexture &operator=(const FGameTexture &) = delete;

	void AttachBase(FTexture *base);
	FTexture *GetTexture() const { return Base; }
	FImageSource *GetImageSource() const { return Base != nullptr ? Base->GetImageSource() : nullptr; }
	void SetDisplaySize(float w, float h);
	void SetName(const char *name) { Name = name; }
	bool IsFromUserFile() const;

	FTexture *Base = nullptr;
	FString Name;
	int32_t Id = -1;
	uint16_t TexelWidth = 0;
	uint16_t TexelHeight = 0;
	int16_t LeftOffset[2] = {};
	int16_t TopOffset[2] = {};
	float DisplayWidth = 0;
	float DisplayHeight = 0;
	float ScaleX = 1;
	float ScaleY = 1;
	int8_t UpscaleFlag = 1;
	ETextureUse UseType = ETextureUse::Wall;
	int32_t Flags = 0;
	uint8_t WarpEffect = 0;
	float WarpSpeed = 1;
	bool NoDecals = false;
	int16_t SkyOffset = 0;
	uint16_t SpriteFrame = 65535;
};
