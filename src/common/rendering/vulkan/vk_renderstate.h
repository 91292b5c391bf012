// Drawing through the device: the render pass manager (the pipeline cache carried across runs,
// the pipeline layout of the flat program and its pipelines by key) and VkRenderState, which
// streams vertices and indices into the frame's buffers and records the 2D and canvas draws into
// the current pipeline image.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "common/rendering/vulkan/vk_textures.h"
#include "common/utility/fstring.h"
#include "vulkan/vulkanbuilders.h"

class VulkanRenderDevice;
class FDrawList2D;
struct FBlendStyle;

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

	// Whether the cache started from the file's bytes, and how many.
	bool CacheFromFile = false;
	size_t CacheFileBytes = 0;
	int PipelinesCreated = 0;
	FString CacheFilename;

private:
	VulkanRenderDevice *device;
	std::unique_ptr<VulkanPipelineCache> PipelineCache;
	std::unique_ptr<VulkanDescriptorSetLayout> EmptySetLayout;
	std::unique_ptr<VulkanPipelineLayout> FlatLayout;
	std::unique_ptr<VulkanRenderPass> FlatRenderPass;
	std::map<VkFlatPipelineKey, std::unique_ptr<VulkanPipeline>> FlatPipelines;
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

class VkRenderState
{
public:
	explicit VkRenderState(VulkanRenderDevice *device);
	~VkRenderState();

	void BeginFrame();
	void EndRenderPass();
	void EndFrame();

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
	void ApplyState(const VkFlatDrawState &state, int drawType);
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
};

// The draw list's commands through the render state over the whole picture; stencil commands
// answer nothing (the flat target has no stencil).
void Render2DList(FDrawList2D &list, VkRenderState &state, VulkanRenderDevice *device);
