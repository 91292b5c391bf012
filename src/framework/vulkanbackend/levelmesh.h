// The level mesh on the GPU: storage buffers mirroring a LevelMesh's arrays, kept up to date by
// copying only the element ranges the mesh marked dirty since the last frame. Until a level
// brings its own mesh (and again between levels) it mirrors a placeholder mesh, so that the
// scene's fixed descriptor set always has real buffers. Devices without ray queries trace the
// mesh's own collision nodes, uploaded to "NodeBuffer"; with ray queries the device builds its
// own acceleration structures over the uploaded triangles.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "framework/rendering/levelmesh.h"
#include "framework/utility/fstring.h"
#include "vulkan/vulkanobjects.h"

class VulkanRenderDevice;
struct VkRenderTargetKey;

class VkLevelMesh
{
public:
	explicit VkLevelMesh(VulkanRenderDevice *device);
	~VkLevelMesh();

	// Mirrors `mesh` (the placeholder for null) and remakes every buffer for its sizes.
	void BindMesh(LevelMesh *mesh);
	// Points the mirror at the placeholder without any GPU work, for a mesh about to be freed;
	// the next BindMesh remakes the buffers.
	void ForgetMesh() { Mirrored = &Placeholder; }
	// Once a frame, before drawing is recorded: the mesh's dirty ranges into the buffers.
	void PrepareFrame();
	// A colour pass of the mesh's lists: its camera textures are seen, so their views are drawn
	// (every camera texture of the mesh: the pass does not know which surfaces showed).
	void MarkCanvasesSeen();

	LevelMesh *GetMesh() { return Mirrored; }
	bool IsPlaceholderBound() const { return Mirrored == &Placeholder; }
	// Bytes the last PrepareFrame or BindMesh copied to the GPU.
	size_t GetLastUploadBytes() const { return LastUploadBytes; }

	VulkanBuffer *GetNodeBuffer() { return NodeBuffer.get(); }
	VulkanBuffer *GetVertexBuffer() { return VertexBuffer.get(); }
	VulkanBuffer *GetIndexBuffer() { return IndexBuffer.get(); }
	VulkanBuffer *GetUniformIndexBuffer() { return UniformIndexBuffer.get(); }
	VulkanBuffer *GetSurfaceIndexBuffer() { return SurfaceIndexBuffer.get(); }
	VulkanBuffer *GetSurfaceBuffer() { return SurfaceBuffer.get(); }
	VulkanBuffer *GetUniformsBuffer() { return UniformsBuffer.get(); }
	VulkanBuffer *GetLightUniformsBuffer() { return LightUniformsBuffer.get(); }
	VulkanBuffer *GetPortalBuffer() { return PortalBuffer.get(); }
	VulkanBuffer *GetLightBuffer() { return LightBuffer.get(); }
	VulkanBuffer *GetLightIndexBuffer() { return LightIndexBuffer.get(); }
	VulkanBuffer *GetDynLightBuffer() { return DynLightBuffer.get(); }
	VulkanBuffer *GetDrawIndexBuffer() { return DrawIndexBuffer.get(); }
	// Null without ray queries.
	VulkanAccelerationStructure *GetAccelStruct() { return TopLevelAS.get(); }
	// With ray queries: the blocks of the index array with a structure, and how many the last
	// PrepareFrame or BindMesh built.
	int GetBlockCount() const { return BlockCount; }
	int GetBlocksBuiltLastFrame() const { return BlocksBuilt; }
	int GetIndexesPerBlock() const { return IndexesPerBlock; }

	// GPU record sizes: a surface, a light and a portal as the shaders read them.
	static constexpr size_t SurfaceEntrySize = 48, LightEntrySize = 80, PortalEntrySize = 64;

	// The viewer: records, into `cmd` inside the scene pass the caller has begun for `key`, one
	// full-screen strip whose fragments trace the view through the mesh. `cameraPos` is in mesh
	// order; `viewMatrix` (column-major) takes view-space directions to mesh order.
	void TraceView(const VkRenderTargetKey &key, VulkanCommandBuffer *cmd, const float cameraPos[3],
	               const float viewMatrix[16], float fovDegrees, float aspect);
	// How many viewer pipelines (one per render-pass key) exist.
	size_t GetViewerPipelineCount() const { return ViewerPipelines.size(); }
	static constexpr uint32_t ViewerPushBlockSize = 112;
	// The text the viewer's two lumps are compiled after; `gbuffer` for a pass that also writes
	// fog and normal buffers.
	static FString ViewerVersionBlock(bool rayQuery, bool gbuffer = false);

private:
	void CreateViewerObjects();
	void WriteViewerDescriptors();
	void RebuildAll();
	void RetireGpuObjects();
	void AllocateMeshBuffers();
	// With `whole` every array travels whole, whatever the mesh marked.
	void UploadChangedRanges(bool whole = false);
	void UploadToDrawsBarrier();
	// With ray queries: 32 bottom-level blocks over equal slices of the index array under one
	// top-level structure; a change rebuilds the blocks its indices fall in.
	struct BottomLevelBlock
	{
		std::unique_ptr<VulkanBuffer> Scratch, Buffer;
		std::unique_ptr<VulkanAccelerationStructure> AccelStruct;
		VkDeviceAddress Address = 0;
		int FirstTriangle = 0;
		bool NeedsRebuild = false;
	};
	static constexpr int MaxBlocks = 32;
	void BuildAccelStructs();
	void BuildBottomLevel(int block);
	void RetireBlock(BottomLevelBlock &block);
	void AllocateInstanceBuffers();
	void WriteInstances();
	void BuildTopLevel();
	void FillTopLevelBuild();
	void RefreshTopLevel();
	void BlocksToTopLevelBarrier();
	void TopLevelToShadersBarrier();
	std::vector<BottomLevelBlock> Blocks;
	int IndexesPerBlock = 3, BlockCount = 0, BlocksBuilt = 0;
	std::unique_ptr<VulkanBuffer> InstanceStaging;
	VkAccelerationStructureGeometryInstancesDataKHR TopInstances = {};
	VkAccelerationStructureGeometryKHR TopGeometry = {};
	VkAccelerationStructureBuildGeometryInfoKHR TopBuild = {};

	VulkanRenderDevice *device;
	bool useRayQuery = false;
	LevelMesh Placeholder;
	LevelMesh *Mirrored = &Placeholder;
	std::unique_ptr<VulkanBuffer> VertexBuffer, UniformIndexBuffer, IndexBuffer, SurfaceIndexBuffer,
	    SurfaceBuffer, UniformsBuffer, LightUniformsBuffer, PortalBuffer, LightBuffer, LightIndexBuffer,
	    DynLightBuffer, DrawIndexBuffer, NodeBuffer;
	size_t LastUploadBytes = 0;
	// The bindless array's reset count when the uniform records last named their textures.
	int UniformsResetCount = -1;
	// The uniform records whose material is a camera texture's, found as they are uploaded.
	std::set<int> CanvasRecords;
	std::unique_ptr<VulkanBuffer> InstanceBuffer, TopLevelASBuffer, ScratchBuffer;
	std::unique_ptr<VulkanAccelerationStructure> TopLevelAS;

	// The viewer's set names this mesh's buffers; it is rewritten at every frame start, when no
	// submitted command buffer still reads it. The shaders and the layout (which needs the
	// bindless set's layout) are made at the first TraceView.
	std::unique_ptr<VulkanDescriptorSetLayout> ViewerSetLayout;
	std::unique_ptr<VulkanDescriptorPool> ViewerPool;
	std::unique_ptr<VulkanDescriptorSet> ViewerSet;
	// The fragment shader for a pass of one colour buffer, and for one with fog and normal buffers.
	std::unique_ptr<VulkanShader> ViewerVertexShader, ViewerFragmentShader[2];
	std::unique_ptr<VulkanPipelineLayout> ViewerLayout;
	std::map<std::pair<uint64_t, uint64_t>, std::unique_ptr<VulkanPipeline>> ViewerPipelines;
};
