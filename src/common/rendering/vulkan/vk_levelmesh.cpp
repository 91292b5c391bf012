// The empty level mesh: placeholder buffers and an acceleration structure with no instances.
#include "common/rendering/vulkan/vk_levelmesh.h"

#include <algorithm>

#include "common/rendering/vulkan/vk_commandbuffer.h"
#include "common/rendering/vulkan/vk_renderdevice.h"
#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkancommands.h"
#include "vulkan/vulkandevice.h"
#include "vulkan/vulkanerror.h"

namespace
{
	// Each placeholder is 16 bytes, enough to be a valid non-empty storage buffer. The
	// transfer-destination usage is there for the constructor's zero fill; vkCmdFillBuffer may not
	// write a buffer created without it.
	std::unique_ptr<VulkanBuffer> Placeholder(VulkanDevice *vk, const char *name)
	{
		return BufferBuilder()
		    .Usage(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT)
		    .Size(16)
		    .DebugName(name)
		    .Create(vk);
	}

	// The buffer must have been created with VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT, or the
	// address query is invalid. That is why the buffers passed in here carry the extra address
	// flag.
	VkDeviceAddress AddressOf(VulkanDevice *vk, VulkanBuffer *buffer)
	{
		auto info = MakeVkStruct<VkBufferDeviceAddressInfo>(VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO);
		info.buffer = buffer->buffer;
		return vkGetBufferDeviceAddress(vk->Device, &info);
	}
} // namespace

VkLevelMesh::VkLevelMesh(VulkanRenderDevice *device) : device(device)
{
	VulkanDevice *vk = device->GetDevice();
	NodeBuffer = Placeholder(vk, "NodeBuffer");
	VertexBuffer = Placeholder(vk, "VertexBuffer");
	IndexBuffer = Placeholder(vk, "IndexBuffer");
	// Placeholders read as zeros rather than whatever the memory held.
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	for (VulkanBuffer *buffer : {NodeBuffer.get(), VertexBuffer.get(), IndexBuffer.get()})
		vkCmdFillBuffer(cmd->buffer, buffer->buffer, 0, VK_WHOLE_SIZE, 0);
	// Makes the fills finish before a vertex or fragment shader reads the buffers. A shader in any
	// other stage that reads them would need its stage added here.
	PipelineBarrier()
	    .AddMemory(VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT)
	    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
	             VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
	// Without ray queries the acceleration structure and its buffers stay null, and only the three
	// placeholders exist.
	if (device->IsRayQueryEnabled()) CreateEmptyTopLevelAS();
}

VkLevelMesh::~VkLevelMesh() = default;

// Works in a fixed order: describe the geometry, ask the driver for sizes, create the buffers and
// the structure from those sizes, then record the build.
void VkLevelMesh::CreateEmptyTopLevelAS()
{
	VulkanDevice *vk = device->GetDevice();
	const VkBufferUsageFlags address = VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
	// 64 bytes hold exactly one VkAccelerationStructureInstanceKHR. The build below reads no
	// instance, so the contents are never filled in; the buffer supplies a valid address.
	InstanceBuffer =
	    BufferBuilder()
	        .Usage(VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR | address)
	        .Size(64)
	        .DebugName("TopLevelAS.Instances")
	        .Create(vk);

	auto instances = MakeVkStruct<VkAccelerationStructureGeometryInstancesDataKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR);
	instances.data.deviceAddress = AddressOf(vk, InstanceBuffer.get());
	auto geometry = MakeVkStruct<VkAccelerationStructureGeometryKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
	geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
	geometry.geometry.instances = instances;
	auto build = MakeVkStruct<VkAccelerationStructureBuildGeometryInfoKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
	build.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
	build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
	build.flags = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
	build.geometryCount = 1;
	// The build info points at this local, so it has to outlive both the size query and the
	// recording call at the end of the function.
	build.pGeometries = &geometry;
	// Sizes are asked for a capacity of one instance although the build uses none.
	const uint32_t maxInstances = 1;
	auto sizes = MakeVkStruct<VkAccelerationStructureBuildSizesInfoKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR);
	vkGetAccelerationStructureBuildSizesKHR(vk->Device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR,
	                                        &build, &maxInstances, &sizes);

	TopLevelASBuffer = BufferBuilder()
	                       .Usage(VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR | address)
	                       .Size(size_t(sizes.accelerationStructureSize))
	                       .DebugName("TopLevelAS.Buffer")
	                       .Create(vk);
	TopLevelAS = AccelerationStructureBuilder()
	                 .Type(VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR)
	                 .Buffer(TopLevelASBuffer.get(), sizes.accelerationStructureSize)
	                 .DebugName("TopLevelAS")
	                 .Create(vk);
	// A reported alignment of 0 becomes 1, so the builder always gets a usable value.
	const VkDeviceSize scratchAlign = std::max<VkDeviceSize>(
	    vk->PhysicalDevice.Properties.AccelerationStructure.minAccelerationStructureScratchOffsetAlignment,
	    1);
	ScratchBuffer = BufferBuilder()
	                    .Usage(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | address)
	                    .Size(size_t(std::max<VkDeviceSize>(sizes.buildScratchSize, 16)))
	                    .MinAlignment(scratchAlign)
	                    .DebugName("TopLevelAS.Scratch")
	                    .Create(vk);
	// The size query ignores the destination and scratch addresses, so they can be filled in now
	// that both objects exist.
	build.dstAccelerationStructure = TopLevelAS->handle;
	build.scratchData.deviceAddress = AddressOf(vk, ScratchBuffer.get());
	// The zeroed range has a primitiveCount of 0, so the structure is built with no instances and
	// every ray traced against it misses. The build still has to run, as an unbuilt structure may
	// not be traced.
	VkAccelerationStructureBuildRangeInfoKHR range = {};
	const VkAccelerationStructureBuildRangeInfoKHR *ranges = &range;
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	vkCmdBuildAccelerationStructuresKHR(cmd->buffer, 1, &build, &ranges);
	PipelineBarrier()
	    .AddMemory(VK_ACCESS_ACCELERATION_STRUCTURE_WRITE_BIT_KHR,
	               VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR)
	    .Execute(cmd, VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
	             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}
