// The Wavefront OBJ text format: one static frame, a surface per material switch, faces of three
// or four corners, and normals computed per face or smoothed within smoothing groups when the
// file gives none.
#pragma once

#include "framework/models/model.h"

class FOBJModel : public FModel
{
public:
	struct FSide
	{
		int posIndex = -1, normIndex = -1, uvIndex = -1;
	};
	struct FFace
	{
		int cornerCount = 3;
		int smoothingGroup = 0;
		FSide sides[4];
	};
	struct FSurface
	{
		int triangleCount = 0;
		int faceCount = 0;
		int firstVertex = 0;
		int firstFace = 0;
		FTexHandle skin;
	};

	bool Load(const char *path, int lump, const char *buffer, int length) override;
	int FindFrame(const char *name, bool nodefault = false) override;
	void RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int frame, int frame2, double inter,
	                 FTranslationHandle translation, const FTexHandle *surfaceSkins,
	                 const TDynArray<FMatrix4> &bones, int boneStart) override;
	void BuildVertexBuffer(FModelRenderer *renderer) override;
	void AddSkins(uint8_t *hitList, const FTexHandle *surfaceSkins) override;

	bool someNormalsMissing = false;
	bool usesSmoothingGroups = false;
	struct FVec3
	{
		float x, y, z;
	};
	struct FVec2
	{
		float u, v;
	};
	TDynArray<FVec3> verts;
	TDynArray<FVec3> norms;
	TDynArray<FVec2> uvs;
	TDynArray<FFace> faces;
	TDynArray<FSurface> surfaces;
};
