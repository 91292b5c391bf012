// The layers of a material, its cache in the game texture and the indexed-layer hook.
#include "framework/textures/material.h"

#include <algorithm>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/renderstats.h"
#include "framework/textures/canvastexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/wrappertexture.h"

CVAR(Bool, gl_customshader, true, 0, "give textures with a user shader that shader's own textures");

namespace
{
	IHardwareTexture *(*IndexedLayerCallback)(int index, int translation) = nullptr;
	// What the hook's layers report: no texture of the material's own.
	const FMaterialLayer IndexedLayer = {nullptr, 0, 3, 0};

	constexpr int FirstUserShader = 15;
	constexpr int CustomTextureSlots = 15;

	// The 1 x 1 built-in texture (id 1) stands in for every missing optional layer.
	FMaterialLayer StandByLayer()
	{
		FGameTexture *dummy = TexMan.GetGameTexture(1);
		return {dummy != nullptr ? dummy->GetTexture() : nullptr, 0, -1, -1};
	}
} // namespace

FMaterial::FMaterial(FGameTexture *tex, int scaleFlags) : mScaleFlags(scaleFlags), sourcetex(tex)
{
	Glossiness = tex->Glossiness;
	SpecularLevel = tex->SpecularLevel;
	DepthFadeThreshold = tex->DepthFadeThreshold;
	ShaderSpeed = tex->ShaderSpeed;
	mLayers.reserve(16);
	FTexture *base = tex->GetTexture();
	// The layers drawn at the picture's size follow its `nomipmap`; the material slot does not.
	const int pictureFlags = scaleFlags | ((tex->Flags & GTexf_NoMipmaps) ? CTF_NoMipmap : 0);
	mLayers.push_back({base, pictureFlags, -1, -1});
	auto *wrapper = dynamic_cast<FWrapperTexture *>(base);
	const bool camera = dynamic_cast<FCanvasTexture *>(base) != nullptr;
	if (tex->UseType == ETextureUse::SoftwareCanvas && wrapper != nullptr && !wrapper->IsBgra())
		mShaderIndex = 5;
	else if (scaleFlags & CTF_Indexed)
		mShaderIndex = 5;
	else if (camera)
	{
		if (tex->ShaderIndex >= FirstUserShader) mShaderIndex = tex->ShaderIndex;
		mLayers[0].clampMode = 9;
	}
	else
	{
		const FMaterialLayers *maps = tex->Layers;
		if (tex->WarpEffect != 0)
			mShaderIndex = tex->WarpEffect;
		else if (maps != nullptr && maps->Normal != nullptr)
		{
			if (maps->Specular != nullptr)
			{
				mLayers.push_back({maps->Normal, 0, -1, -1});
				mLayers.push_back({maps->Specular, 0, -1, -1});
				mShaderIndex = 3;
			}
			else if (maps->Metallic != nullptr && maps->Roughness != nullptr &&
			         maps->AmbientOcclusion != nullptr)
			{
				for (FTexture *map : {maps->Normal, maps->Metallic, maps->Roughness, maps->AmbientOcclusion})
					mLayers.push_back({map, 0, -1, -1});
				mShaderIndex = 4;
			}
		}
		tex->CreateAutoBrightmap();
		maps = tex->Layers;
		if (tex->Brightmap != nullptr)
		{
			mLayers.push_back({tex->Brightmap, pictureFlags, -1, -1});
			mLayerFlags |= MLF_Brightmap;
		}
		else
			mLayers.push_back(StandByLayer());
		if (maps != nullptr && maps->Detailmap != nullptr)
		{
			mLayers.push_back({maps->Detailmap, 0, 0, -1});
			mLayerFlags |= MLF_Detailmap;
		}
		else
			mLayers.push_back(StandByLayer());
		if (maps != nullptr && maps->Glowmap != nullptr)
		{
			mLayers.push_back({maps->Glowmap, pictureFlags, -1, -1});
			mLayerFlags |= MLF_Glowmap;
		}
		else
			mLayers.push_back(StandByLayer());

		// A user shader takes over only when it was written for the shader chosen so far.
		const int user = tex->ShaderIndex - FirstUserShader;
		if (*gl_customshader && user >= 0 && unsigned(user) < usershaders.Size() &&
		    usershaders[unsigned(user)].shaderType == mShaderIndex)
		{
			if (maps != nullptr)
			{
				// The shader reads its custom textures as "textureN" from the unit its material
				// type leaves free (1 the picture): a unit no layer fills holds the picture.
				const FMaterialLayer picture = mLayers[0];
				while (mLayers.size() + 1 < size_t(std::max<int>(maps->FirstCustomUnit, 1)))
					mLayers.push_back(picture);
				int added = 0;
				for (int slot = 0; slot < CustomTextureSlots; slot++)
				{
					if (maps->CustomShaderTextures[slot] == nullptr) continue;
					mLayers.push_back(
					    {maps->CustomShaderTextures[slot], 0, -1, maps->CustomShaderFilters[added++]});
				}
			}
			mShaderIndex = tex->ShaderIndex;
		}
	}
	mLayers.shrink_to_fit();
	tex->Material[scaleFlags] = this;
	if (camera) base->Translucent = 0;
}

int FMaterial::NormalizeScaleFlags(FGameTexture *tex, int scaleFlags)
{
	if (tex == nullptr || tex->UseType == ETextureUse::Null) return -1;
	if (scaleFlags & CTF_Indexed) scaleFlags = CTF_Indexed;
	if (!tex->MayExpandSprite()) scaleFlags &= ~CTF_AddBorder;
	// Only the border, upscale and indexed bits choose a slot.
	return scaleFlags & (CTF_AddBorder | CTF_Upscale | CTF_Indexed);
}

FMaterial *FMaterial::ValidateTexture(FGameTexture *tex, int scaleFlags, bool create)
{
	const int slot = NormalizeScaleFlags(tex, scaleFlags);
	if (slot < 0) return nullptr;
	if (tex->Material[slot] == nullptr && create)
	{
		// A device without a material of its own draws with the plain one.
		FMaterial *made = RenderDevice != nullptr ? RenderDevice->CreateMaterial(tex, slot) : nullptr;
		if (made == nullptr) new FMaterial(tex, slot);
	}
	return tex->Material[slot];
}

void FMaterial::SetIndexedLayerCallback(IHardwareTexture *(*callback)(int index, int translation))
{
	IndexedLayerCallback = callback;
}

IHardwareTexture *FMaterial::GetLayer(int index, int translation, const FMaterialLayer **layer)
{
	if (mScaleFlags & CTF_Indexed)
	{
		if (index > 0 && IndexedLayerCallback != nullptr)
		{
			if (layer != nullptr) *layer = &IndexedLayer;
			return index == 1 || index == 2 ? IndexedLayerCallback(index, translation) : nullptr;
		}
		translation = -1;
	}
	const FMaterialLayer &info = mLayers[size_t(index)];
	if (layer != nullptr) *layer = &info;
	if (info.layerTexture == nullptr) return nullptr;
	return GetHardwareLayer(info.layerTexture, translation, info.scaleFlags);
}

void FMaterial::GetDetailParams(float out[4]) const
{
	out[0] = sourcetex != nullptr ? sourcetex->DetailScale[0] : 1.0f;
	out[1] = sourcetex != nullptr ? sourcetex->DetailScale[1] : 1.0f;
	out[2] = 2.0f;
	out[3] = 0.0f;
}
