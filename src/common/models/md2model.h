// The DMD and Quake II model formats: vertex-animated meshes whose every frame stores its own
// positions, drawn as plain triangles (no index buffer) from the first level of detail. Both
// fill the same tables; the Quake II reader takes them from its fixed header.
#pragma once

#include <vector>

#include "common/models/model.h"

class FDMDModel : public FModel
{
public:
	// The 13 fields of the DMD info chunk, in file order.
	struct FInfo
	{
		int32_t skinWidth, skinHeight, frameSize, numSkins, numVertices, numTexCoords, numFrames, numLODs,
		    offsetSkins, offsetTexCoords, offsetFrames, offsetLODs, offsetEnd;
	};
	struct FFrame
	{
		char name[17] = {};
		int firstVertex = -1;
	};
	struct FDetailLevel
	{
		int32_t numTriangles = 0, numGlCommands = 0, offsetTriangles = 0, offsetGlCommands = 0;
	};

	bool Load(const char *path, int lump, const char *buffer, int length) override;
	int FindFrame(const char *name, bool nodefault = false) override;
	void RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int frame, int frame2, double inter,
	                 FTranslationHandle translation, const FTexHandle *surfaceSkins,
	                 const TDynArray<FMatrix4> &bones, int boneStart) override;
	void BuildVertexBuffer(FModelRenderer *renderer) override;
	void AddSkins(uint8_t *hitList, const FTexHandle *surfaceSkins) override;

	int lump = -1;
	FInfo info = {};
	TDynArray<FTexHandle> skins;
	TDynArray<FFrame> frames;
	FDetailLevel detailLevels[4];

protected:
	// The geometry, read again from the lump for the build only.
	struct FTexCoord
	{
		int16_t s, t;
	};
	struct FTriangle
	{
		uint16_t vertexIndex[3], texCoordIndex[3];
	};
	struct FGeometry
	{
		std::vector<FTexCoord> texCoords;
		// Per frame, three floats a vertex in the engine's axes (y up), and a packed normal.
		std::vector<std::vector<float>> positions;
		std::vector<std::vector<uint32_t>> normals;
		std::vector<FTriangle> triangles; // of level of detail 0
	};

	virtual void ReadGeometry(const uint8_t *bytes, FGeometry &geometry);
	void ReadTexCoordsAndTriangles(const uint8_t *bytes, FGeometry &geometry) const;
	// Checks the tables every format shares against a file of `length` bytes (the vertex
	// records being `vertexSize` bytes), then loads the skins and frame names; false with a
	// message names the file when something lies outside it.
	bool ReadTables(const char *path, int lumpnum, const uint8_t *bytes, int length, int vertexSize);
};

class FMD2Model : public FDMDModel
{
public:
	bool Load(const char *path, int lump, const char *buffer, int length) override;

protected:
	void ReadGeometry(const uint8_t *bytes, FGeometry &geometry) override;
};
