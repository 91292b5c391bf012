// FMaterial: a game texture as a renderer draws it: its layers (the base picture first) with
// their scale flags and sampler overrides, the material shader's index and the surface's
// lighting parameters. A render back end derives its own material from it, which binds the
// layers' backend textures.
#pragma once

#include <vector>

#include "common/textures/gametexture.h"

class IHardwareTexture;

struct MaterialLayerInfo
{
	FGameTexture *layerTexture = nullptr;
	int scaleFlags = 0;
	int clampflags = -1; // the sampler override: -1 none, else 0 or 1
};

class FMaterial
{
public:
	FMaterial(FGameTexture *tex, int scaleFlags) : sourcetex(tex), mScaleFlags(scaleFlags)
	{
		mLayers.push_back({tex, scaleFlags, -1});
		if (tex == nullptr) return;
		Glossiness = tex->Glossiness;
		SpecularLevel = tex->SpecularLevel;
		DepthFadeThreshold = tex->DepthFadeThreshold;
		ShaderSpeed = tex->ShaderSpeed;
		if (tex->ShaderIndex > 14) AddTextureShaderLayers(tex);
	}
	virtual ~FMaterial() = default;
	// Drops what the back end cached for the layers (their bindless entries).
	virtual void ReleaseDescriptors() {}

	FGameTexture *Source() const { return sourcetex; }
	int GetScaleFlags() const { return mScaleFlags; }
	int NumLayers() const { return int(mLayers.size()); }
	const MaterialLayerInfo &GetLayerInfo(int index) const { return mLayers[size_t(index)]; }
	void AddLayer(const MaterialLayerInfo &layer) { mLayers.push_back(layer); }
	// Keeps the first `count` layers (the base picture stays).
	void CutLayers(int count)
	{
		if (count >= 1 && size_t(count) < mLayers.size()) mLayers.resize(size_t(count));
	}
	int GetShaderIndex() const { return mShaderIndex; }
	void SetShaderIndex(int index) { mShaderIndex = index; }

	// The surface's material lighting (glossiness, specular level), its depth-fade threshold
	// (positive selects the fading shader) and the speed of its shader's timer.
	float Glossiness = 10.0f;
	float SpecularLevel = 0.1f;
	float DepthFadeThreshold = 0.0f;
	float ShaderSpeed = 1.0f;
	// The texture is drawn into by the GPU (a camera texture): its picture is opaque.
	bool HardwareCanvas = false;
	// Set when a renderer applies the material of a hardware canvas: it is to be redrawn.
	bool NeedsUpdate = false;

private:
	// A texture shader reads its custom textures as "textureN", N counted from 1 for the base
	// picture: each lands at layer N - 1. The units before the first custom one belong to layers
	// no shader of this renderer samples yet; they hold the base picture.
	void AddTextureShaderLayers(FGameTexture *tex)
	{
		mShaderIndex = tex->ShaderIndex;
		const FMaterialLayers *layers = tex->Layers;
		if (layers == nullptr) return;
		int last = -1;
		for (int i = 0; i < 15; i++)
			if (layers->CustomShaderSources[i] != nullptr) last = i;
		if (last < 0) return;
		const int first = layers->FirstCustomUnit - 1;
		for (int i = 1; i < first; i++)
			mLayers.push_back({tex, mScaleFlags, -1});
		for (int i = 0; i <= last; i++)
		{
			FGameTexture *custom = layers->CustomShaderSources[i];
			mLayers.push_back({custom != nullptr ? custom : tex, 0, -1});
		}
	}

	FGameTexture *sourcetex;
	int mScaleFlags;
	int mShaderIndex = 0;
	std::vector<MaterialLayerInfo> mLayers;
};
