// FRecordingRenderState: a render state without a device for the hardware scene's tests and
// benchmarks. It keeps the vertices it is asked for in an array of its own and counts draws;
// every other operation does nothing.
#pragma once

#include <utility>
#include <vector>

#include "framework/rendering/renderstate.h"

// Hands out vertex space from one growing array and tallies draw calls, so a caller can inspect
// both through the public fields after running drawing code. Vertex contents arrive only through
// the pointer AllocVertices returns, since the upload and write calls drop their data.
// ResetVertices empties the array but leaves Draws and Culling as they were.
class FRecordingRenderState : public FRenderState
{
public:
	void EndRenderPass() override {}
	std::pair<FlatVertex *, unsigned int> AllocVertices(unsigned int count) override
	{
		// The old size is the new block's first index: on an empty array, requests for 4 and then
		// 3 vertices return indices 0 and 4 and leave 7 stored.
		const size_t first = Vertices.size();
		// Growing may move the array, so a pointer from an earlier call must not be used after
		// this; the indices stay valid until ResetVertices.
		Vertices.resize(first + count);
		return {Vertices.data() + first, unsigned(first)};
	}
	void UploadFlatBuffers(const std::vector<FlatVertex> &, const std::vector<uint32_t> &) override {}
	void WriteVertices(unsigned int, const FlatVertex *, unsigned int) override {}
	void ResetVertices() override { Vertices.clear(); }
	int UploadViewpoint(const ViewpointUniforms &) override { return 0; }
	void SetViewpoint(int) override {}
	void SetModelMatrix(const float *, const float *) override {}
	void SetTextureMatrix(const float *) override {}
	int UploadLights(const FDynLightData &) override { return -1; }
	int UploadBones(const std::vector<float> &) override { return -1; }
	int UploadFogballs(const std::vector<float> &) override { return -1; }
	void ClearScreen() override {}
	// Counts the call whatever its arguments, even for zero vertices.
	void Draw(int, int, int, bool) override { Draws++; }
	void DrawIndexed(int, int, int, bool) override { Draws++; }
	bool SetDepthClamp(bool) override { return false; }
	void SetDepthMask(bool) override {}
	void SetDepthFunc(int) override {}
	void SetDepthRange(float, float) override {}
	void SetColorMask(bool, bool, bool, bool) override {}
	void SetStencil(int, int, int) override {}
	void SetCulling(int mode) override { Culling = mode; }
	void Clear(int) override {}
	void EnableStencil(bool) override {}
	void SetScissor(int, int, int, int) override {}
	void SetViewport(int, int, int, int) override {}
	void EnableDepthTest(bool) override {}
	void EnableLineSmooth(bool) override {}
	void EnableDrawBuffers(int, bool) override {}
	void DispatchLightTiles(const float *, float) override {}
	// Not counted in Draws.
	void DrawLevelMesh(int, bool) override {}
	int GetNextQueryIndex() override { return 0; }
	void BeginQuery() override {}
	void EndQuery() override {}
	// Leaves the caller's vector untouched.
	void GetQueryResults(int, int, std::vector<bool> &) override {}
	void RaytraceLevelMeshView(const float *, const float *, float, float) override {}

	std::vector<FlatVertex> Vertices;
	int Draws = 0;
	int Culling = 0; // the last culling mode set
};
