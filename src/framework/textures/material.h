// FMaterial: a game texture as a renderer draws it: the ordered textures one draw samples (the
// picture, then its brightmap, detail and glow maps or the stand-by picture for each, then the
// lighting maps or a user shader's textures), the scene shader that samples them and the
// surface's lighting parameters. Each game texture caches five, one per normalised set of scale
// flags; a render device derives its own, which binds the layers' backend textures. The
// destructor is the texture's (gametexture.cpp); the rest lives with the render state
// (framework/rendering/material.cpp).
#pragma once

#include <vector>

#include "framework/textures/gametexture.h"

class IHardwareTexture;

struct FMaterialLayer
{
	FTexture *layerTexture = nullptr;
	int scaleFlags = 0;
	// -1: the draw's clamp mode; 9 for a camera's picture, 0 for the detail map, 3 for the layers
	// the indexed-layer hook delivers.
	int clampMode = -1;
	// -1: the clamp mode's default sampler; else a user-shader texture's filter value.
	int sampler = -1;
};

// Bits of FMaterial's layer flags: which optional layers hold a real picture.
enum EMaterialLayerFlags
{
	MLF_Brightmap = 0x10000,
	MLF_Detailmap = 0x20000,
	MLF_Glowmap = 0x40000,
};

class FMaterial
{
public:
	// Builds the layers and stores the material in the texture's slot `scaleFlags` (0..4).
	FMaterial(FGameTexture *tex, int scaleFlags);
	virtual ~FMaterial();
	FMaterial(const FMaterial &) = delete;
	FMaterial &operator=(const FMaterial &) = delete;
	// Drops what the back end cached for the layers (their bindless entries).
	virtual void ReleaseDescriptors() {}

	// The material a renderer draws `tex` with: null for no texture or the null texture; else the
	// cached one of the normalised flags, made by the current render device when `create` is set.
	static FMaterial *ValidateTexture(FGameTexture *tex, int scaleFlags, bool create = true);
	// The slot ValidateTexture uses for those flags, -1 for no texture or the null texture.
	static int NormalizeScaleFlags(FGameTexture *tex, int scaleFlags);
	// A renderer's source of layers 1 and 2 of indexed materials (index, translation).
	static void SetIndexedLayerCallback(IHardwareTexture *(*callback)(int index, int translation));

	// The backend texture of layer `index` (below the layer count) for that translation, made on
	// demand; `layer` receives the layer's description.
	IHardwareTexture *GetLayer(int index, int translation, const FMaterialLayer **layer = nullptr);

	FGameTexture *Source() const { return sourcetex; }
	// The surface record's detail values: the picture's detail repeats in x and y, then the
	// strength the detail texel is multiplied by (2, so that its mid grey leaves the picture) and 0.
	void GetDetailParams(float out[4]) const;
	int GetScaleFlags() const { return mScaleFlags; }
	int GetLayerFlags() const { return mLayerFlags; }
	int NumLayers() const { return int(mLayers.size()); }
	const FMaterialLayer &GetLayerInfo(int index) const { return mLayers[size_t(index)]; }
	int GetShaderIndex() const { return mShaderIndex; }
	// A wipe borrows layer 1 for its mask: it cuts the layers to the picture and adds its own.
	void AddLayer(const FMaterialLayer &layer) { mLayers.push_back(layer); }
	// Keeps the first `count` layers (the picture stays).
	void CutLayers(int count)
	{
		if (count >= 1 && size_t(count) < mLayers.size()) mLayers.resize(size_t(count));
	}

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

protected:
	// The device's copy of a layer's picture for a translation and scale flags; the plain
	// material keeps none.
	virtual IHardwareTexture *GetHardwareLayer(FTexture *, int, int) { return nullptr; }

private:
	std::vector<FMaterialLayer> mLayers;
	int mShaderIndex = 0;
	int mLayerFlags = 0;
	int mScaleFlags;
	FGameTexture *sourcetex;
};
