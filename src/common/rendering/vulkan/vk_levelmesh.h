// The level mesh as the scene's fixed descriptor set sees it. Until a level brings its own, the
// mesh is empty: 16-byte placeholder buffers for its nodes, vertices and indices and, with ray
// queries, an empty top-level acceleration structure, so that the fixed set is complete.
#pragma once

#include <memory>

#include "vulkan/vulkanobjects.h"

class VulkanRenderDevice;

class VkLevelMesh
{
public:
	explicit VkLevelMesh(VulkanRenderDevice *device);
	~VkLevelMesh();

	VulkanBuffer *GetNodeBuffer() { return NodeBuffer.get(); }
	VulkanBuffer *GetVertexBuffer() { return VertexBuffer.get(); }
	VulkanBuffer *GetIndexBuffer() { return IndexBuffer.get(); }
	// Null without ray queries.
	VulkanAccelerationStructure *GetAccelStruct() { return TopLevelAS.get(); }

private:
	void CreateEmptyTopLevelAS();

	VulkanRenderDevice *device;
	std::unique_ptr<VulkanBuffer> NodeBuffer, VertexBuffer, IndexBuffer;
	std::unique_ptr<VulkanBuffer> InstanceBuffer, TopLevelASBuffer, ScratchBuffer;
	std::unique_ptr<VulkanAccelerationStructure> TopLevelAS;
};
