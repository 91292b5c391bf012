// Drawing through the device: the render pass manager (the pipeline cache carried across runs,
// the pipeline layout of the flat program and its pipelines by key) and VkRenderState, which
// streams vertices and indices into the frame's buffers and records the 2D and canvas draws into
// the current pipeline image.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/rendering/renderstate.h"
#include "framework/vulkanbackend/shaders.h"
#include "framework/vulkanbackend/textures.h"
#include "framework/utility/fstring.h"
#include "vulkan/vulkanbuilders.h"

class VulkanRenderDevice;
class FDrawList2D;
struct DrawMaterial;
struct MeshBuilderPipeline;
class VkRSBuffers;

// What a scene pipeline differs by: 40 bytes compared as they stand.
struct VkPipelineStateKey
{
	// Word 0: draw type (bits 0-2), cull mode (3-4), colour mask (5-8), depth write (9), depth
	// test (10), depth clamp (11), depth bias (12), depth function (13-14), stencil test (15),
	// stencil pass operation (16-17), smoothed lines (18).
	uint32_t State = 0;
	uint32_t Zero4 = 0;
	int32_t VertexFormat = 0;
	uint32_t Zero12 = 0;
	VkShaderKey ShaderKey;
	uint32_t RenderStyle = 0;
	uint32_t Zero36 = 0;

	VkPipelineStateKey() { ShaderKey.SpecialEffect = 0; }
	void Set(int shift, int bits, uint32_t value)
	{
		const uint32_t mask = ((1u << bits) - 1) << shift;
		State = (State & ~mask) | ((value << shift) & mask);
	}
	int DrawType() const { return int(State & 7); }
	int CullMode() const { return int((State >> 3) & 3); }
	int ColorMask() const { return int((State >> 5) & 15); }
	bool DepthWrite() const { return (State >> 9) & 1; }
	bool DepthTest() const { return (State >> 10) & 1; }
	bool DepthClamp() const { return (State >> 11) & 1; }
	bool DepthBias() const { return (State >> 12) & 1; }
	int DepthFunc() const { return int((State >> 13) & 3); }
	bool StencilTest() const { return (State >> 15) & 1; }
	int StencilPassOp() const { return int((State >> 16) & 3); }
	bool SmoothLines() const { return (State >> 18) & 1; }
	bool operator<(const VkPipelineStateKey &o) const;
	bool operator==(const VkPipelineStateKey &o) const;
};
static_assert(sizeof(VkPipelineStateKey) == 40);

// What the render state's rules read to choose a scene shader.
struct VkShaderRuleInputs
{
	int SpecialEffect = -1;
	bool Textured = true;
	float AlphaThreshold = -1.0f;
	FMaterial *Material = nullptr;
	int OverrideShader = -1;
	int TextureMode = 0;
	int TextureModeFlags = 0;
	bool Brightmap = false;
	int TextureClamp = 0;
	int FogEnabled = 0;
	bool FogColorBlack = false;
};
// The shader's special effect and effect state (the override or the material's shader, the
// untextured one without a texture; `r_skipmats` turns the specular and PBR shaders into the
// default) into `key`; returns its alpha-test, 2D, texture-mode, texture-flag and fog bits.
uint32_t VkApplyShaderRules(const VkShaderRuleInputs &in, VkShaderKey &key);
// Whether a draw's record cuts nothing (both light-band planes zero, the see-through cut's range
// empty) and no plane glows on it (both glow colours' alpha at most 0), as the scene program
// tests them: such a draw takes the program without those tests.
bool IsUncutUnglowed(const SurfaceUniforms &uniforms);

// The key a level-mesh draw state is registered under: triangles, the state's depth function,
// vertex format, render style and shader (its light mode the plain one when it has a light
// level, the level-mesh bit set). Cull mode, masks, depth, stencil and the pass's bits are the
// render state's when the mesh is drawn.
VkPipelineStateKey VkLevelMeshPipelineKey(const MeshBuilderPipeline &apply, const SurfaceUniforms &uniforms,
                                          const DrawMaterial &material, int vertexFormat);

// What a scene render pass and its framebuffers differ by.
struct VkRenderTargetKey
{
	uint32_t DepthStencil = 0;
	uint32_t Samples = 1;
	int32_t DrawBuffers = 1;
	int32_t Format = VK_FORMAT_R16G16B16A16_SFLOAT;
	bool operator<(const VkRenderTargetKey &o) const;
	std::pair<uint64_t, uint64_t> Bytes() const;
};
static_assert(sizeof(VkRenderTargetKey) == 16);

// A vertex format as a vertex buffer gives it: per-binding strides and the attributes.
struct VkVertexFormat
{
	int NumBindingPoints = 0;
	size_t Stride = 0;
	std::vector<size_t> Strides;
	std::vector<VertexAttributeDesc> Attrs;
	// Bit 0: the format carries a colour (location 2), bit 1 a normal (location 4).
	int UseVertexData = 0;
	// The format is a model's: a second frame (location 3) on its second binding, and bones.
	bool ModelFrames = false;
};

// The Vulkan format of a vertex attribute's format number (R32G32B32A32_SFLOAT for unknown ones).
VkFormat VkVertexAttributeFormat(int format);

// A scene render target's passes (one per clear-target combination) and its pipelines by key.
// A scene pipeline as a run made it: its target, its key and the layout of its vertex format
// (the key's format index is this run's own, so the file keeps the layout instead).
struct VkKeptPipeline
{
	VkRenderTargetKey Target;
	VkPipelineStateKey Key;
	std::vector<size_t> Strides;
	std::vector<VertexAttributeDesc> Attrs;
};

// At most this many pipelines are kept for the next start: a level's first frames make a few
// dozen, and each costs a software driver a fraction of a second to make again.
constexpr size_t MaxKeptPipelines = 64;
// Whether a pipeline can be made again at a start, before a level: triangles of the engine's own
// material programs, on a scene or 2D target, with a vertex layout a draw of zeros can feed.
bool VkIsPipelineWorthKeeping(const VkKeptPipeline &pipeline);
// The file's bytes ("KDPK", version 1, the count, then fixed-size records), and back: false for
// bytes that are not exactly such a file of pipelines worth keeping.
std::vector<uint8_t> VkWriteKeptPipelines(const std::vector<VkKeptPipeline> &pipelines);
bool VkReadKeptPipelines(const uint8_t *data, size_t size, std::vector<VkKeptPipeline> &pipelines);

class VkRenderPassSetup
{
public:
	VkRenderPassSetup(VulkanRenderDevice *device, const VkRenderTargetKey &key);
	VulkanRenderPass *GetRenderPass(int clearTargets);
	VulkanPipeline *GetPipeline(const VkPipelineStateKey &key);

	VkRenderTargetKey Key;
	std::unique_ptr<VulkanRenderPass> RenderPasses[8];
	std::map<VkPipelineStateKey, std::unique_ptr<VulkanPipeline>> Pipelines;

private:
	std::unique_ptr<VulkanRenderPass> CreateRenderPass(int clearTargets);
	std::unique_ptr<VulkanPipeline> CreatePipeline(const VkPipelineStateKey &key);
	VulkanRenderDevice *device;
};

// What a flat pipeline differs by.
struct VkFlatPipelineKey
{
	uint32_t RenderStyle = 257;
	uint8_t DrawType = 2; // 0 points, 1 lines, 2 triangles
	uint8_t ColorMask = 15;
	uint8_t Pad[2] = {};
	bool operator<(const VkFlatPipelineKey &o) const;
};

// The blend of a render style: 257 (add, one, zero) is blending off; other operations and factors
// by their numbers (an unknown operation blends as add, destination colour, one minus source
// alpha).
VkPipelineColorBlendAttachmentState VkBlendFromStyle(uint32_t style, VkColorComponentFlags mask);
// The part of a render style word that the blend reads: the word without its flags byte, unless
// that leaves 257 (blending off), which a style with flags does not mean.
uint32_t VkBlendPartOfStyle(uint32_t style);

class VkRenderPassManager
{
public:
	explicit VkRenderPassManager(VulkanRenderDevice *device);
	// Writes the pipeline cache file.
	~VkRenderPassManager();

	VulkanPipelineCache *GetCache() { return PipelineCache.get(); }
	VulkanRenderPass *GetFlatRenderPass() { return FlatRenderPass.get(); }
	VulkanPipelineLayout *GetFlatLayout() { return FlatLayout.get(); }
	VulkanPipeline *GetFlatPipeline(const VkFlatPipelineKey &key);

	// The scene passes: their setup by render target, the scene pipeline layout (set 0 fixed,
	// 1 the render state's buffers, or with `levelMesh` the level mesh's set, 2 the bindless
	// textures; 16 bytes of push constants).
	VkRenderPassSetup *GetRenderPass(const VkRenderTargetKey &key);
	VulkanPipelineLayout *GetPipelineLayout(bool levelMesh);
	int RegisterVertexFormat(const std::vector<size_t> &strides,
	                         const std::vector<VertexAttributeDesc> &attrs);
	const VkVertexFormat *GetVertexFormat(int index) const;
	int GetVertexFormatCount() const { return int(VertexFormats.size()); }
	// The render buffers were replaced: every scene setup and its pipelines go (the GPU is idle).
	void RenderBuffersReset();
	// The light-tile pass (96 bytes of compute push constants) and the depth pyramid's pass, layout
	// (16 bytes of fragment push constants) and pipelines (0 the first level, 1 that of a
	// multisampled scene, 2 the further levels), made with the manager.
	VulkanPipelineLayout *GetLightTilesLayout() { return LightTilesLayout.get(); }
	VulkanPipeline *GetLightTilesPipeline();
	VulkanRenderPass *GetZMinMaxRenderPass() { return ZMinMaxRenderPass.get(); }
	VulkanPipelineLayout *GetZMinMaxLayout() { return ZMinMaxLayout.get(); }
	VulkanPipeline *GetZMinMaxPipeline(int index);

	// Whether the cache started from the file's bytes, and how many.
	bool CacheFromFile = false;
	size_t CacheFileBytes = 0;
	int PipelinesCreated = 0;
	FString CacheFilename;

	// The scene pipelines this run made, written beside the cache at shutdown; those the last run
	// made, still to be made again (the first at the back); and how many were.
	void KeepMadePipeline(const VkRenderTargetKey &target, const VkPipelineStateKey &key);
	std::vector<VkKeptPipeline> MadePipelines;
	std::vector<VkKeptPipeline> PipelinesToPrime;
	int PipelinesPrimed = 0;
	bool Priming = false;
	FString KeysFilename;

private:
	VulkanRenderDevice *device;
	std::unique_ptr<VulkanPipelineCache> PipelineCache;
	std::unique_ptr<VulkanDescriptorSetLayout> EmptySetLayout;
	std::unique_ptr<VulkanPipelineLayout> FlatLayout;
	std::unique_ptr<VulkanRenderPass> FlatRenderPass;
	std::map<VkFlatPipelineKey, std::unique_ptr<VulkanPipeline>> FlatPipelines;
	std::unique_ptr<VulkanPipelineLayout> SceneLayout;
	// Made at the first level-mesh pipeline: set 1 is the level mesh's.
	std::unique_ptr<VulkanPipelineLayout> LevelMeshLayout;
	std::map<VkRenderTargetKey, std::unique_ptr<VkRenderPassSetup>> RenderPassSetups;
	std::vector<VkVertexFormat> VertexFormats;
	std::unique_ptr<VulkanPipelineLayout> LightTilesLayout;
	std::unique_ptr<VulkanPipeline> LightTilesPipeline;
	std::unique_ptr<VulkanRenderPass> ZMinMaxRenderPass;
	std::unique_ptr<VulkanPipelineLayout> ZMinMaxLayout;
	std::unique_ptr<VulkanPipeline> ZMinMaxPipelines[3];
};

// One draw's set-up.
struct VkFlatDrawState
{
	uint32_t RenderStyle = 257;
	int TextureMode = 0;
	// The bindless index of the texture, -1 for the vertex colour alone.
	int TextureIndex = -1;
	bool AlphaTest = false;
	// The bindless index of a palette (256 x 1) the texture's first channel indexes, -1 for
	// none: a paletted software canvas.
	int PaletteIndex = -1;
	bool Scissor = false;
	int ScissorRect[4] = {};
};

// The vertex the flat program reads: 2D list vertices as they stand (stride 28).
struct VkFlatVertex
{
	float x, y, z, w;
	float u, v;
	uint32_t color;
};

class VkRenderState : public FRenderState
{
public:
	explicit VkRenderState(VulkanRenderDevice *device);
	virtual ~VkRenderState();

	void BeginFrame();
	void EndRenderPass() override;
	void EndFrame();

	// ---- the scene half: FRenderState over the render target ----
	std::pair<FlatVertex *, unsigned int> AllocVertices(unsigned int count) override;
	void UploadFlatBuffers(const std::vector<FlatVertex> &vertices,
	                       const std::vector<uint32_t> &indices) override;
	void WriteVertices(unsigned int index, const FlatVertex *vertices, unsigned int count) override;
	void ResetVertices() override;
	int UploadViewpoint(const ViewpointUniforms &uniforms) override;
	void SetViewpoint(int index) override;
	void SetModelMatrix(const float *model, const float *normal) override;
	void SetTextureMatrix(const float *matrix) override;
	int UploadLights(const FDynLightData &lights) override;
	int UploadBones(const std::vector<float> &bones) override;
	int UploadFogballs(const std::vector<float> &fogballs) override;
	void ClearScreen() override;
	void Draw(int drawType, int index, int count, bool apply = true) override;
	void DrawIndexed(int drawType, int index, int count, bool apply = true) override;
	bool SetDepthClamp(bool on) override;
	void SetDepthMask(bool on) override;
	void SetDepthFunc(int func) override;
	void SetDepthRange(float min, float max) override;
	void SetColorMask(bool r, bool g, bool b, bool a) override;
	void SetStencil(int offset, int op, int flags = -1) override;
	void SetCulling(int mode) override;
	void Clear(int targets) override;
	// The clear targets that Clear leaves alone until set back to 0 (a list that never tests the
	// stencil has no use for its clears).
	int SkippedClears = 0;
	void EnableStencil(bool on) override;
	void SetScissor(int x, int y, int w, int h) override;
	void SetViewport(int x, int y, int w, int h) override;
	void EnableDepthTest(bool on) override;
	void EnableLineSmooth(bool on) override;
	// 1 to 3: the scene colour, then its fog and normal images (on the scene's own target only).
	void EnableDrawBuffers(int count, bool apply = false) override;
	int TargetDrawBuffers() const;
	// The depth pyramid of the scene's depth so far, then each screen tile's lights for the view
	// of `viewMatrix` and a projection of vertical scale `f`; the level mesh's draws of this view
	// light their pixels from them. Only for the screen's own scene target with dynamic lights on:
	// other views' mesh draws go without dynamic lights.
	void DispatchLightTiles(const float *viewMatrix, float f) override;
	// The six levels of the depth pyramid from the scene's depth (on the draw commands).
	void UpdateZMinMax();
	// Whether this view's tiles are filled (mesh draws push light index 0 then, else -1).
	bool LightTilesReady() const { return TilesReady; }
	// One draw list of the GPU level mesh: its ranges by pipeline id, each pipeline the registered
	// key with this state's pass, depth, stencil, culling and masks. `noFragmentShader` draws depth
	// alone (for list 1, whose masked walls must still be cut out, an alpha test alone).
	void DrawLevelMesh(int list, bool noFragmentShader) override;
	int GetNextQueryIndex() override;
	void BeginQuery() override;
	void EndQuery() override;
	void GetQueryResults(int first, int count, std::vector<bool> &results) override;
	void RaytraceLevelMeshView(const float *cameraPos, const float *inverseViewMatrix, float fovDegrees,
	                           float aspect) override;

	// The target of the scene passes: an image with its depth-stencil view (or none).
	void SetRenderTarget(VkImageResource *image, VulkanImageView *depthStencilView, int width, int height,
	                     int format, int samples);
	// The 2D viewpoint over width x height pixels, uploaded and selected.
	void Set2DViewpoint(int width, int height, int paletteLightLevels = 0);
	// Makes the pipelines the last run made and draws once with each, outside any frame's passes;
	// at the start of a frame.
	void PrimeKeptPipelines();
	void Apply(int drawType);
	// The key the next Apply would bind (for tests and statistics).
	VkPipelineStateKey MakePipelineKey(int drawType);
	const VkPipelineStateKey &GetLastPipelineKey() const { return LastPipelineKey; }
	// The scissor rectangle ApplyScissor would record for the target.
	VkRect2D GetScissorRect() const;
	int ScenePipelineBinds = 0;
	int ScenePassesBegun = 0;
	// Passes begun with their stencil cleared.
	int StencilClears = 0;
	uint32_t LastBufferOffsets[5] = {0xffffffff, 0xffffffff, 0xffffffff, 0, 0};
	uint32_t GetPushedLightIndex() const { return PushConstants[1]; }

	// The whole current picture in one colour (0xAARRGGBB), through a clear.
	void Clear(uint32_t color);
	// Triangles (drawType 2), lines (1) or points (0); with indices when given.
	void Draw(const VkFlatDrawState &state, int drawType, const VkFlatVertex *vertices, int vertexCount,
	          const uint32_t *indices, int indexCount);
	// Vertices into the frame's stream once, for several draws: the index of the first, -1 when
	// they do not fit at all.
	int StreamVertices(const VkFlatVertex *vertices, int vertexCount);
	// A draw of streamed vertices: a range of them, or (with indices) the indices relative to
	// baseVertex.
	void DrawStreamed(const VkFlatDrawState &state, int drawType, int baseVertex, int firstVertex,
	                  int vertexCount, const uint32_t *indices, int indexCount);
	// A texture's bindless index with the sampler of the clamp mode.
	int GetTextureIndex(IHardwareTexture *texture, int clampMode);

	int DrawCount = 0;

private:
	void BeginRenderPass();
	void BeginScenePass(VulkanCommandBuffer *cmd);
	void ApplyRenderPass(int drawType);
	void ApplyScissor();
	void ApplyViewport();
	void ApplyDynamicState();
	void ApplySurfaceUniforms();
	void ApplyMatrices();
	void WaitForStreamBuffers();
	void ApplyPushConstants();
	void ApplyVertexBuffers();
	void ApplyBufferSets();
	void ApplyState(const VkFlatDrawState &state, int drawType);
	void ApplyLevelMesh();
	void ApplyLevelMeshPipeline(int list, bool noFragmentShader, const VkPipelineStateKey &registered);
	// After the level mesh's own pipelines, sets and buffers: the next draw binds its own again.
	void ForgetLevelMeshBindings();
	void EnsureStreamRoom(size_t vertexBytes, size_t indexBytes);

	VulkanRenderDevice *device;
	bool InRenderPass = false;
	VkImageResource *Target = nullptr;
	std::unique_ptr<VulkanBuffer> VertexStream, IndexStream;
	VkFlatVertex *VertexData = nullptr;
	uint32_t *IndexData = nullptr;
	size_t VertexOffset = 0, IndexOffset = 0;
	static constexpr size_t VertexStreamSize = size_t(16) << 20;
	static constexpr size_t IndexStreamSize = size_t(8) << 20;
	VulkanPipeline *BoundPipeline = nullptr;
	int ApplyCount = 0;

	// The scene half's state.
	VkRSBuffers *rsBuffers = nullptr;
	bool mDepthClamp = true;
	VulkanCommandBuffer *mCommandBuffer = nullptr; // a scene pass is open
	VkPipelineStateKey LastPipelineKey;
	VkRenderPassSetup *PassSetup = nullptr;
	int ClearTargets = 0;
	bool NeedApply = true;
	int ScissorX = 0, ScissorY = 0, ScissorWidth = -1, ScissorHeight = -1;
	int ViewportX = 0, ViewportY = 0, ViewportWidth = -1, ViewportHeight = -1;
	float DepthRangeMin = 0.0f, DepthRangeMax = 1.0f;
	bool ScissorChanged = true, ViewportChanged = true;
	bool DepthTest = false, DepthWrite = false, StencilTest = false, StencilRefChanged = false;
	int StencilRef = 0, StencilOp = 0, DepthFunc = 0, ColorMask = 15, CullMode = 0;
	bool LineSmooth = false;
	uint32_t PushConstants[4] = {};
	uint32_t ViewpointOffset = 0;
	int LastVertexOffsets[2] = {0, 0};
	IBuffer *LastVertexBuffer = nullptr, *LastIndexBuffer = nullptr;
	bool IndexBufferNeedsBind = true;
	bool VertexBuffersBound = false;
	float Matrices[3][16] = {};
	bool MatricesChanged = true;
	VkImageResource *RTImage = nullptr;
	VulkanImageView *RTDepthStencil = nullptr;
	int RTWidth = 0, RTHeight = 0, RTFormat = VK_FORMAT_R16G16B16A16_SFLOAT, RTSamples = 1;
	int DrawBuffers = 1;
	std::vector<uint32_t> QueryResultsBuffer;
	// The palette's bindless index while a paletted software canvas is the 2D material, else -1.
	int CanvasPaletteIndex = -1;
	// The mask's bindless index while a burning 2D draw's material has one, else -1.
	int BurnMaskIndex = -1;
	bool QueryOpen = false;
	bool TilesReady = false;
};
