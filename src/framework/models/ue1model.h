// The first Unreal engine's vertex meshes: a data file ("_d.3d") of textured triangles and an
// animation file ("_a.3d") of every frame's vertex positions; the triangles are drawn in groups
// of one texture number and type, each skinned by the MODELDEF surface skin of its number.
#pragma once

#include "framework/models/model.h"

class FUE1Model : public FModel
{
public:
	struct FGroup
	{
		int numPolys = 0;
		int texNum = 0;
		int type = 0;
		TDynArray<int> polys;
	};

	bool Load(const char *path, int lump, const char *buffer, int length) override;
	int FindFrame(const char *name, bool nodefault = false) override;
	void RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int frame, int frame2, double inter,
	                 FTranslationHandle translation, const FTexHandle *surfaceSkins,
	                 const TDynArray<FMatrix4> &bones, int boneStart) override;
	void BuildVertexBuffer(FModelRenderer *renderer) override;
	void AddSkins(uint8_t *hitList, const FTexHandle *surfaceSkins) override;

	int dataLump = -1;
	int animLump = -1;
	int numVerts = 0;
	int numFrames = 0;
	int numPolys = 0;
	bool packedVertices = true;
	TDynArray<FGroup> groups;
};
