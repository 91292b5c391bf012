// The DMD and Quake II model formats: vertex-animated meshes whose every frame stores its own
// positions, drawn as plain triangles (no index buffer) from the first level of detail. Both
// fill the same tables; the Quake II reader takes them from its fixed header.
#pragma once

#include <vector>

#include "framework/models/model.h"
#include "framework/utility/files.h"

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
	// A corner of a triangle of level of detail 0: the frame vertex it takes its position and
	// normal from, and its texture coordinate.
	struct FCorner
	{
		uint16_t vertex;
		float u, v;
	};
	// What the unpacking of one frame works in, held by the caller for as many frames as it
	// unpacks.
	struct FFrameScratch
	{
		std::vector<float> positions; // three a vertex, in the engine's axes (y up)
		std::vector<uint32_t> normals;
		std::vector<double> sums;
	};

	// Reads what every frame shares (the corners; for Quake II files, which way the faces wind)
	// from the kept file, once.
	virtual void ReadGeometry();
	// The normals of one frame, packed, from its record in the file and its positions.
	virtual void ReadNormals(const uint8_t *frame, FFrameScratch &scratch);
	void ReadCorners();
	// Frame `frame`'s vertices, one for each corner, into `out`: the same bits however the frame
	// reaches its buffer.
	void UnpackFrame(int frame, FModelVertex *out, FFrameScratch &scratch);
	// Checks the tables every format shares against a file of `length` bytes (the vertex
	// records being `vertexSize` bytes), then loads the skins and frame names; false with a
	// message names the file when something lies outside it.
	bool ReadTables(const char *path, int lumpnum, const uint8_t *bytes, int length, int vertexSize);

	// The file as Load read it: the frames are unpacked from it, at the build or when a draw
	// first needs them (a frame's unpacked vertices take some fifty times its bytes).
	FileData file;
	int vertexBytes = 5; // of a frame vertex record
	std::vector<FCorner> corners;
	FFramesOnDemand framesOnDemand;
};

class FMD2Model : public FDMDModel
{
public:
	bool Load(const char *path, int lump, const char *buffer, int length) override;

protected:
	void ReadGeometry() override;
	void ReadNormals(const uint8_t *frame, FFrameScratch &scratch) override;

	// 1 when the faces wind counter-clockwise seen from outside, -1 the other way; 0 until read.
	double winding = 0;
};
