// A voxel drawn as a model: the first level of detail of an FVoxel turned into a triangle mesh
// whose texture coordinates pick colours out of a 16 x 16 picture of the voxel's palette.
#pragma once

#include "framework/models/model.h"
#include "framework/textures/imagesource.h"

struct FVoxel;

// 16 x 16 pixels, colour x + 16 y of the voxel's palette at (x, y): the game palette's colours
// once the voxel's are mapped to it or when it has none of its own. The colours are copied when
// the picture is made: the texture manager keeps it after the voxel is gone.
class FVoxelTexture : public FImageSource
{
public:
	explicit FVoxelTexture(const FVoxel *voxel);
	std::vector<uint8_t> CreatePalettedPixels(int conversion) override;
	int CopyPixels(FPixelBuffer &out, int conversion) override;

private:
	bool OwnPalette = false;
	uint32_t Colours[256] = {}; // 0xAARRGGBB, the voxel's own when OwnPalette
};

class FVoxelModel : public FModel
{
public:
	// With `owning` the voxel is deleted with the model.
	FVoxelModel(FVoxel *voxel, bool owning);
	~FVoxelModel() override;

	bool Load(const char *, int, const char *, int) override { return false; }
	int FindFrame(const char *, bool nodefault = false) override { return nodefault ? -2 : 0; }
	void RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int frame, int frame2, double inter,
	                 FTranslationHandle translation, const FTexHandle *surfaceSkins,
	                 const TDynArray<FMatrix4> &bones, int boneStart) override;
	void BuildVertexBuffer(FModelRenderer *renderer) override;
	void AddSkins(uint8_t *hitList, const FTexHandle *surfaceSkins) override;
	float GetStretchFactor(float stretch) override { return stretch; }

	// The palette picture's texture, added to the texture manager on first use (and kept there
	// after the model goes).
	FTexHandle PaletteTexture();
	// The mesh of level 0: vertices shared where position and colour agree, two triangles a face.
	void MakeMesh(TDynArray<FModelVertex> &vertices, TDynArray<uint32_t> &indices) const;

	FVoxel *mSource;
	bool mOwnsSource;
	FTexHandle mPaletteTexture = FTexHandle(-1);
	int mIndexCount = 0;
};
