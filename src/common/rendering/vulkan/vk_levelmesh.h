// The level mesh on the GPU: storage buffers mirroring a LevelMesh's arrays, kept up to date by
// copying only the element ranges the mesh marked dirty since the last frame. Until a level
// brings its own mesh (and again between levels) it mirrors a placeholder mesh, so that the
// scene's fixed descriptor set always has real buffers. Devices without ray queries trace the
// mesh's own collision nodes, uploaded to "NodeBuffer"; with ray queries the device builds its
// own acceleration structures over the uploaded triangles.
#pragma once

#include <memory>
#include <vector>

#include "common/rendering/levelmesh.h"
#include "vulkan/vulkanobjects.h"

class VulkanRenderDevice;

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

private:
	void RebuildAll();
	void RetireGpuObjects();
	void AllocateMeshBuffers();
	// With `whole` every array travels whole, whatever the mesh marked.
	void UploadChangedRanges(bool whole = false);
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
	std::unique_ptr<VulkanBuffer> InstanceBuffer, TopLevelASBuffer, ScratchBuffer;
	std::unique_ptr<VulkanAccelerationStructure> TopLevelAS;
};
