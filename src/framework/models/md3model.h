// The Quake III model format: vertex-animated surfaces, each with its own skins, triangles and
// vertices for every frame, drawn surface by surface with indexed triangles.
#pragma once

#include "framework/models/model.h"
#include "framework/utility/files.h"

class FMD3Model : public FModel
{
public:
	struct FSurface
	{
		int numVertices = 0;
		int numTriangles = 0;
		int numSkins = 0;
		TDynArray<FTexHandle> Skins;
		// The file offsets of the surface's tables, checked by Load.
		int64_t ofsTriangles = 0, ofsST = 0, ofsXYZNormal = 0;
		int firstVertex = -1;
		int firstIndex = -1;
	};

	bool Load(const char *path, int lump, const char *buffer, int length) override;
	int FindFrame(const char *name, bool nodefault = false) override;
	void RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int frame, int frame2, double inter,
	                 FTranslationHandle translation, const FTexHandle *surfaceSkins,
	                 const TDynArray<FMatrix4> &bones, int boneStart) override;
	void BuildVertexBuffer(FModelRenderer *renderer) override;
	void AddSkins(uint8_t *hitList, const FTexHandle *surfaceSkins) override;

	int lump = -1;
	TDynArray<FString> Frames;
	TDynArray<FSurface> Surfaces;

private:
	// Frame `frame` of surface `s`: its numVertices vertices into `out`, the same bits however
	// the frame reaches its buffer.
	void UnpackFrame(const FSurface &s, int frame, FModelVertex *out) const;

	// The file as Load read it: the frames are unpacked from it, at the build or when a draw
	// first needs them.
	FileData file;
	FFramesOnDemand framesOnDemand;
};
