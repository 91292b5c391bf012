// Texture objects (see gametexture.h).
#include "gametexture.h"

#include <cmath>

#include "filesystem.h"
#include "texturemanager.h"

// Manages the pixels, sizes and lifetime of textures. An FGameTexture holds one counted reference
// to an FTexture and copies its size and image offsets when attaching. Palette pixels come from
// the image source where there is one, otherwise they are all zero.
std::vector<uint8_t> FTexture::GetPalettedPixels(bool)
{
	return std::vector<uint8_t>(size_t(Width) * size_t(Height), 0);
}

int FTexture::CheckRealHeight()
{
	if (RealHeight >= 0) return RealHeight;
	RealHeight = 0;
	if (Width == 0) return 0;
	const std::vector<uint8_t> pixels = GetPalettedPixels(false);
	// Columns are scanned from the bottom up, stopping at the best row so far, so the result only
	// grows. It is a row index, not a count: a lowest nonzero pixel in row 5 gives 5.
	for (size_t x = 0; x < Width; x++)
		for (int y = Height - 1; y > RealHeight; y--)
			if (pixels[x * Height + size_t(y)] != 0)
			{
				RealHeight = y;
				break;
			}
	return RealHeight;
}

FImageTexture::FImageTexture(FImageSource *image) : FTexture(image != nullptr ? image->Lump : 0), Image(image)
{
	if (image != nullptr)
	{
		Width = uint16_t(image->Width);
		Height = uint16_t(image->Height);
		Masked = image->Masked;
		Translucent = image->Translucent;
	}
}

std::vector<uint8_t> FImageTexture::GetPalettedPixels(bool luminance)
{
	if (Image == nullptr) return FTexture::GetPalettedPixels(luminance);
	return Image->GetPalettedPixels(luminance       ? ConvertLuminance
	                                : KeepIndexZero ? ConvertKeepIndex0
	                                                : ConvertNormal);
}

FGameTexture::FGameTexture(FTexture *base, const char *name) : Name(name != nullptr ? name : "")
{
	if (base != nullptr) AttachBase(base);
}

FGameTexture::~FGameTexture()
{
	if (Base != nullptr)
	{
		// The lump entry is cleared only if it still names this texture. This must precede
		// Release, which may delete Base.
		if (TexMan.FindTextureForLump(Base->Lump) == this) TexMan.SetTextureForLump(Base->Lump, nullptr);
		Base->Release();
	}
}

void FGameTexture::AttachBase(FTexture *base)
{
	// Taking the new reference first keeps the object alive when the same base is attached again.
	base->AddRef();
	if (Base != nullptr) Base->Release();
	Base = base;
	Id = -1;
	TexelWidth = base->Width;
	TexelHeight = base->Height;
	DisplayWidth = TexelWidth;
	DisplayHeight = TexelHeight;
	FImageSource *image = base->GetImageSource();
	LeftOffset[0] = LeftOffset[1] = image != nullptr ? int16_t(image->LeftOffset) : 0;
	TopOffset[0] = TopOffset[1] = image != nullptr ? int16_t(image->TopOffset) : 0;
	ScaleX = ScaleY = 1;
}

void FGameTexture::SetDisplaySize(float w, float h)
{
	DisplayWidth = w;
	DisplayHeight = h;
	// 64 texels shown at width 32 give a scale of 2. Neither size may be zero.
	ScaleX = float(TexelWidth) / w;
	ScaleY = float(TexelHeight) / h;
	// The scale must give back the texel size when multiplied out.
	if (int(ScaleX * w) != TexelWidth) ScaleX += 1.f / 65536.f;
	if (int(ScaleY * h) != TexelHeight) ScaleY += 1.f / 65536.f;
}

bool FGameTexture::IsFromUserFile() const
{
	if (Base == nullptr || !fileSystem.ValidLump(Base->Lump)) return false;
	return fileSystem.GetLumpFileIndex(Base->Lump) > fileSystem.IwadLastFile;
}
