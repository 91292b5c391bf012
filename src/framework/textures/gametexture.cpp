// Texture objects (see gametexture.h).
#include "framework/textures/gametexture.h"

#include <cmath>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/colorutils.h"
#include "framework/textures/material.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"

// Ties a base picture to its optional layers, its display size and its sprite rectangles.
// FGameTexture holds its base and layers by counted reference: AttachBase exchanges the base and
// SetLayer the layer slots, while the destructor gives everything back. Costly results, such as
// the real height, automatic layers, brightmap and glow colour, are worked out at first request
// and remembered through a flag or a special value. Sprite records are made by SetupSpriteData and
// placed by UpdateSpriteRects from the current scale and offsets.
std::vector<uint8_t> FTexture::GetPalettedPixels(bool)
{
	return std::vector<uint8_t>(size_t(Width) * size_t(Height), 0);
}

// Finds the lowest row with a non-zero pixel, as a row index: a 64-high picture used down to its
// last row gives 63. A negative RealHeight means not yet measured.
int FTexture::CheckRealHeight()
{
	if (RealHeight >= 0) return RealHeight;
	RealHeight = 0;
	if (Width == 0) return 0;
	const std::vector<uint8_t> pixels = GetPalettedPixels(false);
	// Each column is searched from the bottom up, and just below the lowest row found so far;
	// after a hit at row 100, the next column stops at 101.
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
	// A luminance request takes precedence over KeepIndexZero.
	return Image->GetPalettedPixels(luminance       ? ConvertLuminance
	                                : KeepIndexZero ? ConvertKeepIndex0
	                                                : ConvertNormal);
}

FGameTexture::FGameTexture(FTexture *base, const char *name) : Name(name != nullptr ? name : "")
{
	if (base != nullptr) AttachBase(base);
}

// The material's virtual table lives here with its destructor, so that a program which never
// makes a material may still delete a texture.
FMaterial::~FMaterial()
{
	// The slot is cleared just if it still points here, so a material that was replaced there does
	// not wipe out its successor.
	if (sourcetex != nullptr && mScaleFlags >= 0 && mScaleFlags < 5 &&
	    sourcetex->Material[mScaleFlags] == this)
		sourcetex->Material[mScaleFlags] = nullptr;
}

FGameTexture::~FGameTexture()
{
	// A material leaves its slot as it goes.
	for (FMaterial *material : Material)
		delete material;
	delete SoftwareTexture.load();
	if (Layers != nullptr)
	{
		for (int i = 15; i >= 0; i--)
			SetLayer(Layers->CustomShaderTextures[i], nullptr);
		for (FTexture **slot : {&Layers->AmbientOcclusion, &Layers->Roughness, &Layers->Metallic,
		                        &Layers->Specular, &Layers->Normal, &Layers->Glowmap, &Layers->Detailmap})
			SetLayer(*slot, nullptr);
		delete Layers;
	}
	delete[] SpriteData;
	SetLayer(Brightmap, nullptr);
	if (Base != nullptr)
	{
		// Must come before Release, which may destroy the base whose lump number is read here. A
		// lump already registered to another texture keeps that entry.
		if (TexMan.FindTextureForLump(Base->Lump) == this) TexMan.SetTextureForLump(Base->Lump, nullptr);
		Base->Release();
	}
}

void FGameTexture::AttachBase(FTexture *base)
{
	// The new reference is taken before the old one is dropped, so attaching the current base
	// again cannot destroy it.
	base->AddRef();
	if (Base != nullptr) Base->Release();
	Base = base;
	Id = -1;
	TexelWidth = base->Width;
	TexelHeight = base->Height;
	DisplayWidth = TexelWidth;
	DisplayHeight = TexelHeight;
	FImageSource *image = base->GetImageSource();
	// Both offset pairs start equal; UpdateSpriteRects later chooses between them.
	LeftOffset[0] = LeftOffset[1] = image != nullptr ? int16_t(image->LeftOffset) : 0;
	TopOffset[0] = TopOffset[1] = image != nullptr ? int16_t(image->TopOffset) : 0;
	ScaleX = ScaleY = 1;
	UpdateUpscaleFlag();
}

// Scale is texels per display unit: 64 texels shown 32 wide give 2. Both sizes are divisors and
// must not be zero.
void FGameTexture::SetDisplaySize(float w, float h)
{
	DisplayWidth = w;
	DisplayHeight = h;
	ScaleX = float(TexelWidth) / w;
	ScaleY = float(TexelHeight) / h;
	// The scale must give back the texel size when multiplied out.
	if (int(ScaleX * w) != TexelWidth) ScaleX += 1.f / 65536.f;
	// Conversion to int cuts off the fraction, so a product a hair under 64 would read as 63; the
	// small addition lifts it over.
	if (int(ScaleY * h) != TexelHeight) ScaleY += 1.f / 65536.f;
}

bool FGameTexture::IsFromUserFile() const
{
	if (Base == nullptr || !fileSystem.ValidLump(Base->Lump)) return false;
	return fileSystem.GetLumpFileIndex(Base->Lump) > fileSystem.IwadLastFile;
}

// Appends to `out` without clearing it and adds no references, so the pointers are good as long as
// this texture keeps its layers.
void FGameTexture::CollectTextureSets(std::vector<FTexture *> &out) const
{
	auto add = [&](FTexture *tex)
	{
		if (tex != nullptr) out.push_back(tex);
	};
	add(Base);
	add(Brightmap);
	if (Layers == nullptr) return;
	for (FTexture *layer : {Layers->Detailmap, Layers->Glowmap, Layers->Normal, Layers->Specular,
	                        Layers->Metallic, Layers->Roughness, Layers->AmbientOcclusion})
		add(layer);
	for (FTexture *custom : Layers->CustomShaderTextures)
		add(custom);
}

// Every layer slot holds one reference. Adding before releasing makes it harmless to set the same
// texture again, and nullptr empties the slot.
void FGameTexture::SetLayer(FTexture *&slot, FTexture *tex)
{
	if (tex != nullptr) tex->AddRef();
	if (slot != nullptr) slot->Release();
	slot = tex;
}

void FGameTexture::AddAutoMaterials()
{
	if (Flags & GTexf_AutoLayersDone) return;
	// Set before the search, so a texture without any matching files is not searched for again.
	Flags |= GTexf_AutoLayersDone;
	// A nameless texture (one made by a path look-up) has nothing to be named after.
	if (Name.IsEmpty()) return;
	FString search = Name;
	const char *infix = "auto/";
	if (Flags & GTexf_PathName)
	{
		const long dot = search.LastIndexOf('.'), slash = search.LastIndexOf('/');
		// Removes an extension but not a dot in a folder name. "textures/wall.png" is looked for
		// as "brightmaps/textures/wall", while a plain name WALL becomes "brightmaps/auto/WALL".
		if (dot > slash) search.Truncate(size_t(dot));
		infix = "";
	}
	auto find = [&](const char *folder) -> FTexture *
	{
		FString path;
		path.Format("%s%s%s", folder, infix, search.GetText());
		const int lump = fileSystem.CheckNumForFullName(path.GetText(), false, FileSys::Global, true);
		if (lump < 0) return nullptr;
		FGameTexture *tex =
		    TexMan.FindGameTexture(fileSystem.GetLumpFullName(lump), ETextureUse::Any, TEXMAN_TryAnyType);
		// Hands out the base without a reference of its own; SetLayer adds it.
		return tex != nullptr ? tex->Base : nullptr;
	};
	// The first folder with a match wins, and a brightmap already present is kept.
	for (const char *folder : {"brightmaps/", "materials/brightmaps/"})
		if (Brightmap == nullptr)
			if (FTexture *found = find(folder)) SetLayer(Brightmap, found);
	struct FLayerFolder
	{
		const char *Folder;
		FTexture *FMaterialLayers::*Slot;
	};
	static const FLayerFolder layerFolders[] = {
	    {"materials/detailmaps/", &FMaterialLayers::Detailmap},
	    {"materials/glowmaps/", &FMaterialLayers::Glowmap},
	    {"materials/normalmaps/", &FMaterialLayers::Normal},
	    {"materials/specular/", &FMaterialLayers::Specular},
	    {"materials/metallic/", &FMaterialLayers::Metallic},
	    {"materials/roughness/", &FMaterialLayers::Roughness},
	    {"materials/ao/", &FMaterialLayers::AmbientOcclusion},
	};
	for (const FLayerFolder &layer : layerFolders)
	{
		if (Layers != nullptr && Layers->*layer.Slot != nullptr) continue;
		FTexture *found = find(layer.Folder);
		if (found == nullptr) continue;
		// Allocated at the first match, so a null Layers goes on meaning that there are no extra
		// layers.
		if (Layers == nullptr) Layers = new FMaterialLayers;
		SetLayer(Layers->*layer.Slot, found);
	}
}

// Applies the values that are set and leaves the others. Numbers of -1000 or less count as not
// set. A brightmap alone changes just its own slot; any other layer replaces the whole
// FMaterialLayers.
void FGameTexture::ApplyMaterialLayers(const MaterialLayerSet &set)
{
	if (set.Glossiness > -1000) Glossiness = set.Glossiness;
	if (set.SpecularLevel > -1000) SpecularLevel = set.SpecularLevel;
	if (set.Brightmap != nullptr) SetLayer(Brightmap, set.Brightmap->GetTexture());
	bool replace = set.Normal != nullptr || set.Specular != nullptr || set.Metallic != nullptr ||
	               set.Roughness != nullptr || set.AmbientOcclusion != nullptr;
	for (const FGameTexture *custom : set.CustomShaderTextures)
		replace |= custom != nullptr;
	if (!replace) return;
	// The new set starts empty: the automatic layers go with the old one.
	FMaterialLayers *old = Layers;
	Layers = new FMaterialLayers;
	auto take = [](FTexture *&slot, const FGameTexture *tex)
	{
		if (tex != nullptr) SetLayer(slot, tex->GetTexture());
	};
	take(Layers->Normal, set.Normal);
	take(Layers->Specular, set.Specular);
	take(Layers->Metallic, set.Metallic);
	take(Layers->Roughness, set.Roughness);
	take(Layers->AmbientOcclusion, set.AmbientOcclusion);
	Layers->FirstCustomUnit = set.FirstCustomUnit;
	for (int i = 0; i < 15; i++)
	{
		if (set.CustomShaderTextures[i] == nullptr) continue;
		take(Layers->CustomShaderTextures[i], set.CustomShaderTextures[i]);
		// Filters are taken over just for units that have a texture.
		Layers->CustomShaderFilters[i] = set.CustomShaderFilters[i];
	}
	// Released after the new set is filled, so a texture used in both never drops to zero
	// references in between.
	if (old != nullptr)
	{
		for (FTexture **slot : {&old->AmbientOcclusion, &old->Roughness, &old->Metallic, &old->Specular,
		                        &old->Normal, &old->Glowmap, &old->Detailmap})
			SetLayer(*slot, nullptr);
		for (FTexture *&slot : old->CustomShaderTextures)
			SetLayer(slot, nullptr);
		delete old;
	}
}

void FGameTexture::CreateAutoBrightmap()
{
	if (Flags & GTexf_AutoBrightmapDone) return;
	Flags |= GTexf_AutoBrightmapDone;
	FImageSource *image = GetImageSource();
	if (image == nullptr || !image->UsesGamePalette || !GamePalette.HasFullbright) return;
	if (UseType == ETextureUse::Decal || UseType == ETextureUse::Graphic || UseType == ETextureUse::FontChar)
		return;
	if (Brightmap != nullptr) return;
	// The first fullbright index settles the matter: the brightmap is made from the whole image
	// and the scan ends.
	for (uint8_t p : Base->GetPalettedPixels(false))
	{
		if (!GamePalette.Fullbright[p]) continue;
		DebugPrintf(3, "brightmap created for texture '%s'\n", Name.GetText());
		FTexture *bright = CreateBrightmapTexture(image);
		SetLayer(Brightmap, bright);
		return;
	}
	DebugPrintf(4, "No bright pixels found in texture '%s'\n", Name.GetText());
}

// UpdateSpriteRects uses the second offset pair when SpriteAdjustHardware is not 0. The rectangles
// are stored, so a change shows once they are placed again.
int SpriteAdjustSoftware = 0, SpriteAdjustHardware = 1;

void FGameTexture::GetGlowColor(float out[3])
{
	// A glow colour of 0 on a glowing texture means it still has to be averaged from the picture;
	// a colour that was given is used as it is.
	if ((Flags & GTexf_Glowing) && GlowColor == 0 && Base != nullptr)
	{
		const FPixelBuffer pixels = Base->GetBgraBitmap(nullptr, nullptr);
		if (!pixels.Pixels.empty())
			GlowColor = AverageColor(pixels.Pixels.data(), int(pixels.Pixels.size()), 153);
		// The average carries an opaque alpha: only its colour says whether it is black.
		if ((GlowColor & 0xFFFFFF) == 0)
		{
			GlowColor = 0;
			// A black average switches glowing off, which also spares later calls the decoding.
			Flags &= ~GTexf_Glowing;
		}
	}
	out[0] = float((GlowColor >> 16) & 255) / 255.f;
	out[1] = float((GlowColor >> 8) & 255) / 255.f;
	out[2] = float(GlowColor & 255) / 255.f;
}

bool FGameTexture::MayExpandSprite()
{
	if (ExpandDecision >= 0) return ExpandDecision != 0;
	auto sameSize = [this](const FTexture *layer)
	{ return layer == nullptr || (layer->Width == Base->Width && layer->Height == Base->Height); };
	const bool image = dynamic_cast<FImageTexture *>(Base) != nullptr;
	// The order matters: sameSize reads Base, and the `image` test before it rules out a null one.
	const bool expand = ShaderIndex == 0 && image && sameSize(Brightmap) &&
	                    sameSize(Layers != nullptr ? Layers->Glowmap : nullptr);
	ExpandDecision = expand ? 1 : 0;
	return expand;
}

void FGameTexture::SetupSpriteData()
{
	if (SpriteData == nullptr)
	{
		// Record 0 describes the plain picture. Record 1 may gain a frame of one texel on each
		// side, turning 30 x 40 into 32 x 42.
		SpriteData = new FSpritePositioning[2];
		for (int i = 0; i < 2; i++)
		{
			SpriteData[i].Width = TexelWidth;
			SpriteData[i].Height = TexelHeight;
		}
		if (MayExpandSprite())
		{
			SpriteData[1].Trimmed = Base->ComputeTrimRect(SpriteData[1].Trim) && !(Flags & GTexf_NoTrim);
			SpriteData[1].Width += 2;
			SpriteData[1].Height += 2;
		}
	}
	UpdateSpriteRects();
}

void FGameTexture::UpdateSpriteRects()
{
	if (SpriteData == nullptr) return;
	const int a = SpriteAdjustHardware != 0 ? 1 : 0;
	const float sx = ScaleX, sy = ScaleY;
	auto place = [&](FSpritePositioning &record, int left, int top)
	{
		// Offsets count from the picture's corner to its origin, hence the sign: a left offset of
		// 16 at scale 2 puts the edge at -8.
		record.Rect.Left = -left / sx;
		record.Rect.Top = -top / sy;
		record.Rect.Width = record.Width / sx;
		record.Rect.Height = record.Height / sy;
	};
	for (int i = 0; i < 2; i++)
		place(SpriteData[i], LeftOffset[a], TopOffset[a]);
	if (!MayExpandSprite()) return;
	FSpritePositioning &framed = SpriteData[1];
	// The frame adds a texel on the left and top, so the offsets grow by one to keep the picture
	// itself in place.
	place(framed, LeftOffset[a] + 1, TopOffset[a] + 1);
	if (!framed.Trimmed) return;
	const float width = float(framed.Width), height = float(framed.Height);
	// Size without the frame. With 30 texels, a trim starting at 4 and 12 wide, the rectangle
	// loses 30 - 12 = 18 of its 32 texels and keeps 14: the trimmed part and its frame. U then
	// runs from 4 / 32 to 1 - 14 / 32 = 18 / 32, the same 14 texels.
	const float ow = width - 2, oh = height - 2;
	const float left = framed.Trim[0], top = framed.Trim[1], w = framed.Trim[2], h = framed.Trim[3];
	framed.Rect.Left += left / sx;
	framed.Rect.Top += top / sy;
	framed.Rect.Width -= (ow - w) / sx;
	framed.Rect.Height -= (oh - h) / sy;
	// From the whole picture each time: the rectangles are placed again whenever the offset
	// choice changes, and the far edges must not creep in with every placing.
	framed.U[0] = left / width;
	framed.V[0] = top / height;
	framed.U[1] = 1 - (ow - left - w) / width;
	framed.V[1] = 1 - (oh - top - h) / height;
}
