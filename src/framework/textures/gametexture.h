// Texture objects: FTexture, the counted pixel holder (FImageTexture shows an image source), and
// FGameTexture, what every user holds by texture id: name, use type, sizes, scales, offsets and
// the flags the definitions set.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/utility/fstring.h"
#include "framework/textures/imagesource.h"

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
	// The hardware renderer draws a flat of this texture at full light, whatever its sector's (a
	// glow GLDEFS made full-bright).
	GTexf_Fullbright = 0x20,
	// A frame marked full-bright is lit as its sector is when it shows this texture: its
	// brightmap says which pixels shine.
	GTexf_NoFullbrightFrames = 0x40,
	GTexf_AutoBrightmapDone = 0x80,
	GTexf_AutoLayersDone = 0x100,
	GTexf_NoTrim = 0x400,
	// GLDEFS `nomipmap`: the picture is uploaded as its one full-size level.
	GTexf_NoMipmaps = 0x1000,
};

class FTexture;
class FMaterial;
class FGameTexture;

// The material layers of a texture, found by resource folder (AddAutoMaterials) or set by
// material definitions; each a counted reference or null.
struct FMaterialLayers
{
	FTexture *Detailmap = nullptr;
	FTexture *Glowmap = nullptr;
	FTexture *Normal = nullptr;
	FTexture *Specular = nullptr;
	FTexture *Metallic = nullptr;
	FTexture *Roughness = nullptr;
	FTexture *AmbientOcclusion = nullptr;
	FTexture *CustomShaderTextures[16] = {};
	// The filter value of each of the first 15 custom textures (-1 the default, 0 nearest, 1
	// linear), the sampler its layer takes.
	int CustomShaderFilters[15] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
	// The texture unit (1 the base picture) of the first custom texture: after the layers of
	// the shader's material type.
	int8_t FirstCustomUnit = 5;
};

// What one material definition gives a texture: every member left as it is stays untouched by
// FGameTexture::ApplyMaterialLayers (-1000 for the two floats).
struct MaterialLayerSet
{
	float Glossiness = -1000;
	float SpecularLevel = -1000;
	FGameTexture *Brightmap = nullptr;
	FGameTexture *Normal = nullptr;
	FGameTexture *Specular = nullptr;
	FGameTexture *Metallic = nullptr;
	FGameTexture *Roughness = nullptr;
	FGameTexture *AmbientOcclusion = nullptr;
	FGameTexture *CustomShaderTextures[15] = {};
	int8_t CustomShaderFilters[15] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
	int8_t FirstCustomUnit = 5;
};

// Bits of CreateTexBuffer.
enum EUploadFlags
{
	CTF_AddBorder = 1,    // a transparent border of 1 pixel on every side
	CTF_Upscale = 2,      // run the upscaler on the result
	CTF_Indexed = 4,      // 8-bit palette indices, row by row, instead of 32-bit colour
	CTF_SizeOnly = 8,     // size, content id and post-processing decisions without pixels
	CTF_PostProcess = 16, // edge bleeding and the band search
	CTF_NoMipmap = 32     // (device upload only) one level, no smaller copies
};

// The pixels handed to a render device: row by row, 32-bit colour (bytes blue, green, red, alpha)
// or 8-bit indices. Buffer points into Bgra or Indexed when the buffer is owned, else at pixels a
// precache entry holds until the precache pass ends.
struct FUploadBuffer
{
	const uint8_t *Buffer = nullptr;
	bool OwnsBuffer = false;
	int32_t Width = 0;
	int32_t Height = 0;
	// Bits 0-23 the image's id, 32-47 the translation, 48 the border; 0 without an image.
	uint64_t ContentId = 0;
	std::vector<uint32_t> Bgra;
	std::vector<uint8_t> Indexed;

	FUploadBuffer() = default;
	FUploadBuffer(FUploadBuffer &&) = default;
	FUploadBuffer &operator=(FUploadBuffer &&) = default;
	FUploadBuffer(const FUploadBuffer &) = delete;
	FUploadBuffer &operator=(const FUploadBuffer &) = delete;
	const uint32_t *Pixels() const { return reinterpret_cast<const uint32_t *>(Buffer); }
};

// A horizontal band of rows holding visible pixels, as fractions of the height (left and width
// are -1: bands span the whole width).
struct FloatRect
{
	float Left, Top, Width, Height;
};

// Copies each fully transparent pixel's colour (alpha stays 0) from its first opaque neighbour, so
// that filtering does not darken edges; true when the picture has any transparency worth keeping.
bool BleedEdgeColors(uint32_t *pixels, int w, int h);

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
	// Width x height 32-bit pixels, through `remap` when given; the translucency found (-1
	// unknown) goes to `translucency`. The base gives transparent black.
	virtual FPixelBuffer GetBgraBitmap(const uint32_t *remap, int *translucency);
	// Whether any pixel is partly transparent, deciding Translucent once.
	virtual bool DetermineTranslucency();
	// A canvas (camera) texture's aspect ratio; null for every other texture.
	virtual float *CanvasAspectRatio() { return nullptr; }

	// The buffer a render device uploads (EUploadFlags); a translation > 0 is a table handle.
	FUploadBuffer CreateTexBuffer(int translation, int flags);
	// The visible part of the picture: left, top, width, height; false when it cannot be trimmed.
	bool ComputeTrimRect(uint16_t rect[4]);
	void DecideTranslucency(const uint32_t *pixels, int count, int translucency);
	bool PostProcessPixels(uint32_t *pixels, int width, int height, bool isPatch);
	// Up to four bands of rows with visible pixels, searched at most once; false when the search
	// gave up or did not apply.
	bool FindVisibleBands(const uint32_t *pixels, int width, int height);

	// The bands found (BandCount entries; -1 once a search gave no useful split).
	std::vector<FloatRect> Bands;
	int8_t BandCount = 0;
	// Set by a material definition: the picture is drawn without the alpha test.
	bool DisableAlphaTest = false;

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
	FPixelBuffer GetBgraBitmap(const uint32_t *remap, int *translucency) override;
	bool DetermineTranslucency() override;
};

// The software renderer's pixel cache of one game texture (made on first use by that renderer,
// owned and deleted by the game texture). Slot order: Unload, CheckModified, Mipmapped,
// GetPixelsBgra, GetPixels.
class ISoftwareTexture
{
public:
	virtual ~ISoftwareTexture() = default;
	virtual void Unload() = 0;
	virtual bool CheckModified(int style) = 0;
	virtual bool Mipmapped() = 0;
	virtual const uint32_t *GetPixelsBgra() = 0;
	virtual const uint8_t *GetPixels(int style) = 0;
};

// Where a renderer places a sprite: record 0 as the picture is stored, record 1 drawn with a
// one-pixel empty frame and, when it could be, trimmed to its visible part. Each holds the
// visible part (left, top, width, height), the size, the texture coordinates of the edges and
// the rectangle in world units.
struct FSpritePositioning
{
	uint16_t Trim[4] = {};
	int32_t Width = 0, Height = 0;
	float U[2] = {0, 1}, V[2] = {0, 1};
	FloatRect Rect = {0, 0, 0, 0};
	bool Trimmed = false;
};

// Which offset pair (0 or 1) each renderer places sprites by: bits 0 and 1 of r_spriteadjust.
extern int SpriteAdjustSoftware, SpriteAdjustHardware;

class FGameTexture
{
public:
	FGameTexture(FTexture *base, const char *name);
	~FGameTexture();
	FGameTexture(const FGameTexture &) = delete;
	FGameTexture &operator=(const FGameTexture &) = delete;

	void AttachBase(FTexture *base);
	// Whether the texture may be upscaled (bit 0 of UpscaleFlag), unless a definition fixed it
	// (bit 1): not for pictures above the maximum input size, canvases or scales of 2 and more.
	void UpdateUpscaleFlag();
	FTexture *GetTexture() const { return Base; }
	FImageSource *GetImageSource() const { return Base != nullptr ? Base->GetImageSource() : nullptr; }
	void SetDisplaySize(float w, float h);
	void SetName(const char *name) { Name = name; }
	bool IsFromUserFile() const;
	// Looks once for a brightmap and material layers under the resource folders named after the
	// texture ("brightmaps/auto/NAME", "materials/normalmaps/auto/NAME" and the like).
	void AddAutoMaterials();
	// Takes what a material definition gives: the two lighting values, the brightmap, and when
	// any other layer or custom texture is given, a new layer set of only those.
	void ApplyMaterialLayers(const MaterialLayerSet &set);
	// Makes the brightmap of a game-palette texture from its fullbright colours, once, when it has
	// none and any of its pixels is fullbright.
	void CreateAutoBrightmap();
	// Takes a counted reference to `tex` into `slot`, releasing what was there.
	static void SetLayer(FTexture *&slot, FTexture *tex);
	// Appends every picture a draw of this texture may sample: the picture and its brightmap, then
	// the material layers and the user shader's textures (one may come twice).
	void CollectTextureSets(std::vector<FTexture *> &out) const;
	// The glow colour's red, green and blue in 0..1: the picture's average colour, found once; a
	// black average ends the glowing.
	void GetGlowColor(float out[3]);
	// The bands of rows that hold the picture's visible pixels, in *out: their count, 0 when there
	// are none to draw by, -1 when the search found no useful split. None for a texture with a
	// shader of its own, whose effects may show texels outside the rows.
	int GetVisibleBands(const std::vector<FloatRect> **out) const
	{
		if (ShaderIndex != 0 || Base == nullptr) return 0;
		*out = &Base->Bands;
		return Base->BandCount;
	}
	// Whether the sprite may be drawn with a one-pixel empty frame, decided once: only for a
	// picture without a user shader whose brightmap and glow map (when there) have its size.
	bool MayExpandSprite();
	// Makes the sprite positioning data on first use and places it (UpdateSpriteRects).
	void SetupSpriteData();
	// Places both records by the hardware renderer's offset pair and the scale.
	void UpdateSpriteRects();

	FTexture *Base = nullptr;
	FTexture *Brightmap = nullptr;
	FMaterialLayers *Layers = nullptr; // made on first use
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
	bool NoDecals = false;
	int16_t SkyOffset = 0;
	uint16_t SpriteFrame = 65535;
	// A user shader's index (above 14 when one is given), the glow colour a definition gave or
	// the picture's average once found (0 until then), and the expansion decision (-1 undecided).
	int32_t ShaderIndex = 0;
	uint32_t GlowColor = 0;
	// How far from a glowing flat its light reaches up the walls and onto the things near it; a
	// glow block's flats and walls and a texture entry without a height keep this reach (at 0 the
	// glow would reach nothing).
	int16_t GlowHeight = 128;
	int8_t ExpandDecision = -1;
	// How many times the detail map repeats across the picture, in x and y.
	float DetailScale[2] = {1.0f, 1.0f};
	// A material's lighting values, its depth-fade threshold and the speed of its shader's timer
	// (also of an ANIMDEFS warp's ripples).
	float Glossiness = 10.0f;
	float SpecularLevel = 0.1f;
	float DepthFadeThreshold = 0.0f;
	float ShaderSpeed = 1.0f;
	FSpritePositioning *SpriteData = nullptr; // two records, made by SetupSpriteData
	// The materials by normalised scale flags (FMaterial::ValidateTexture), owned.
	FMaterial *Material[5] = {};
	// Set once by the software renderer under its creation lock; read without one.
	std::atomic<ISoftwareTexture *> SoftwareTexture = nullptr;
};
