// MeshBuilder: a render state that draws nothing. The hardware renderer's wall and flat code draws
// into it as into a device's render state; it keeps the vertices and files every draw under the
// whole drawing state current at the call, so that draws of one state share one entry, which the
// level mesh turns into one uniform block, one material and one pipeline.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "framework/rendering/renderstate.h"
#include "framework/rendering/levelmesh.h"

// The state values that choose a pipeline, each widened to 32 bits.
struct MeshBuilderPipeline
{
	uint32_t RenderStyle;
	int32_t SpecialEffect;
	int32_t TextureEnabled;
	int32_t DepthFunc;
	int32_t FogEnabled;
	int32_t ColorMaskOff;
	int32_t BrightmapEnabled;
	int32_t TextureMode;
	int32_t TextureModeFlags;
	int32_t TextureClamp;
};
static_assert(sizeof(MeshBuilderPipeline) == 40);

// The complete state of a draw. Built zeroed and compared as raw bytes, so padding never tells two
// equal states apart.
struct MeshBuilderKey
{
	MeshBuilderPipeline Pipeline;
	SurfaceUniforms Uniforms;
	DrawMaterial Material;
	float TextureMatrix[16];

	// Material first (pointer, clamp mode, translation, override shader), then the pipeline, the
	// texture matrix and the uniforms.
	bool operator<(const MeshBuilderKey &other) const;
};
static_assert(sizeof(MeshBuilderKey) == 512);

struct MeshBuilderDraw
{
	int DrawType = 0;
	int Start = 0;
	int Count = 0;
	int Padding = -1;
};

struct MeshBuilderDraws
{
	std::vector<MeshBuilderDraw> Draws;
	std::vector<MeshBuilderDraw> IndexedDraws;
};

class MeshBuilder : public FRenderState
{
public:
	MeshBuilder();

	// Empties the draws and the vertices before the next piece is drawn.
	void ClearDraws();
	// The key of the state as it is now.
	MeshBuilderKey CurrentKey() const;
	// The override shader of a key's material.
	static int OverrideShaderOf(const DrawMaterial &material);

	void EndRenderPass() override {}
	std::pair<FlatVertex *, unsigned int> AllocVertices(unsigned int count) override;
	void UploadFlatBuffers(const std::vector<FlatVertex> &vertices,
	                       const std::vector<uint32_t> &indices) override;
	void WriteVertices(unsigned int, const FlatVertex *, unsigned int) override {}
	void ResetVertices() override {}
	int UploadViewpoint(const ViewpointUniforms &) override { return 0; }
	void SetViewpoint(int) override {}
	void SetModelMatrix(const float *, const float *) override {}
	void SetTextureMatrix(const float *matrix) override;
	int UploadLights(const FDynLightData &) override { return -1; }
	int UploadBones(const std::vector<float> &) override { return -1; }
	int UploadFogballs(const std::vector<float> &) override { return -1; }
	void ClearScreen() override {}
	void Draw(int drawType, int index, int count, bool apply = true) override;
	void DrawIndexed(int drawType, int index, int count, bool apply = true) override;
	bool SetDepthClamp(bool on) override;
	void SetDepthMask(bool) override {}
	void SetDepthFunc(int func) override { DepthFunc = func; }
	void SetDepthRange(float, float) override {}
	void SetColorMask(bool, bool, bool, bool) override {}
	void SetStencil(int, int, int) override {}
	void SetCulling(int) override {}
	void Clear(int) override {}
	void EnableStencil(bool) override {}
	void SetScissor(int, int, int, int) override {}
	void SetViewport(int, int, int, int) override {}
	void EnableDepthTest(bool) override {}
	void EnableLineSmooth(bool) override {}
	void EnableDrawBuffers(int, bool) override {}
	void DispatchLightTiles(const float *, float) override {}
	void DrawLevelMesh(int, bool) override {}
	int GetNextQueryIndex() override { return 0; }
	void BeginQuery() override {}
	void EndQuery() override {}
	void GetQueryResults(int, int, std::vector<bool> &results) override { results.clear(); }
	void RaytraceLevelMeshView(const float *, const float *, float, float) override {}

	std::map<MeshBuilderKey, MeshBuilderDraws> Draws;
	std::vector<FlatVertex> Vertices;
	std::vector<int> Indexes;
	int DepthFunc = 0;
	bool DepthClamp = false;
	float TextureMatrix[16];
	// The entry of the last applied draw; null after clearing.
	MeshBuilderDraws *Current = nullptr;

private:
	MeshBuilderDraws &Apply(bool apply);
};
