// The builders of the Vulkan objects: each holds its create info with the defaults filled in,
// offers chainable setters and makes an owning wrapper (vulkanobjects.h) with Create, named for
// the validation layer when it has a debug name. Every failure is a CVulkanError.
#pragma once

#include <memory>
#include <vector>

#include "vulkan/vulkanobjects.h"

// Sets up Vulkan objects through chained calls: the setters return the builder by reference, so a
// whole setup can be strung together on a temporary and closed with Create, which gives the caller
// a unique_ptr. Where a create info needs arrays, the builder keeps them in vectors beside it, and
// the info can only refer to them by raw pointer, so the builder must live until Create is done.
// The products feed one another: set layouts go into a pipeline layout, which a pipeline takes
// with its shaders and, for graphics, a render pass. ColorBlendAttachmentBuilder differs: it needs
// no device and returns plain state.
class VulkanShader;

// Command buffers from a pool can only be submitted to queues of the pool's family, so the family
// has to match the queue that will run them.
class CommandPoolBuilder
{
public:
	CommandPoolBuilder &QueueFamily(int family);
	CommandPoolBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanCommandPool> Create(VulkanDevice *device);

private:
	// Vulkan counts families from 0, so -1 can never be mistaken for a family the caller picked.
	int queueFamily = -1;
	// A bare pointer that owns nothing: the text has to stay valid until Create has run. The same
	// goes for this field in the other builders.
	const char *debugName = nullptr;
};

class SemaphoreBuilder
{
public:
	SemaphoreBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanSemaphore> Create(VulkanDevice *device);

private:
	const char *debugName = nullptr;
};

// The name is the only choice offered, so a caller cannot ask here for a fence that starts out
// signalled.
class FenceBuilder
{
public:
	FenceBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanFence> Create(VulkanDevice *device);

private:
	const char *debugName = nullptr;
};

// Describes an image and its memory together: imageInfo is for Vulkan and allocInfo for the memory
// allocator (VMA), and both have to be right before Create or TryCreate.
class ImageBuilder
{
public:
	ImageBuilder();

	ImageBuilder &Flags(VkImageCreateFlags flags);
	ImageBuilder &Type(VkImageType type);
	// The defaults give one mip level and one layer. A full mip chain must be counted by the
	// caller: 256 x 256 needs 9 levels, from 256 down to 1.
	ImageBuilder &Size(int width, int height, int miplevels = 1, int arrayLayers = 1);
	ImageBuilder &Samples(VkSampleCountFlagBits samples);
	ImageBuilder &Format(VkFormat format);
	// Linear tiling supports far fewer formats and usages than optimal tiling on many devices, so
	// it is worth asking IsFormatSupported first.
	ImageBuilder &LinearTiling();
	// Sets two things at once: what the image may be used for, and where its memory should live.
	// The default asks for device memory, which the CPU should not expect to map.
	ImageBuilder &Usage(VkImageUsageFlags imageUsage, VmaMemoryUsage memoryUsage = VMA_MEMORY_USAGE_GPU_ONLY,
	                    VmaAllocationCreateFlags allocFlags = 0);
	// The allocation fails when no memory type has all of requiredFlags, while preferredFlags only
	// steer the choice. VMA reads memoryTypeBits as a mask with one bit for each allowed type, and
	// 0 as no restriction: 5 would allow types 0 and 2 only.
	ImageBuilder &MemoryType(VkMemoryPropertyFlags requiredFlags, VkMemoryPropertyFlags preferredFlags,
	                         uint32_t memoryTypeBits = 0);
	ImageBuilder &DebugName(const char *name);

	// The answer depends on the device as well as the format, so one builder may get different
	// answers from two devices.
	bool IsFormatSupported(VulkanDevice *device, VkFormatFeatureFlags bufferFeatures = 0);

	// The allocation's byte size goes to allocatedBytes when given.
	std::unique_ptr<VulkanImage> Create(VulkanDevice *device, VkDeviceSize *allocatedBytes = nullptr);
	// Null instead of an exception when the image cannot be made.
	std::unique_ptr<VulkanImage> TryCreate(VulkanDevice *device);

	// Public like the create infos of the other builders, so a field without a setter can be set
	// directly before Create.
	VkImageCreateInfo imageInfo = {};
	VmaAllocationCreateInfo allocInfo = {};

private:
	bool IsDefined() const;
	const char *debugName = nullptr;
};

class ImageViewBuilder
{
public:
	ImageViewBuilder();

	ImageViewBuilder &Type(VkImageViewType type);
	// The format may differ from the image's own only if the image was created with the mutable
	// format flag. A depth image needs its own aspect mask, as the default selects colour. Vulkan
	// has no view of zero levels or layers, so the 0 defaults for the counts are markers and not
	// real counts.
	ImageViewBuilder &Image(VulkanImage *image, VkFormat format,
	                        VkImageAspectFlags aspectMask = VK_IMAGE_ASPECT_COLOR_BIT, int mipLevel = 0,
	                        int arrayLayer = 0, int levelCount = 0, int layerCount = 0);
	ImageViewBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanImageView> Create(VulkanDevice *device);

	VkImageViewCreateInfo viewInfo = {};

private:
	const char *debugName = nullptr;
};

class SamplerBuilder
{
public:
	SamplerBuilder();

	SamplerBuilder &AddressMode(VkSamplerAddressMode addressMode);
	// The three modes are for the u, v and w axes, for a texture that should repeat along one axis
	// and clamp along another.
	SamplerBuilder &AddressMode(VkSamplerAddressMode u, VkSamplerAddressMode v, VkSamplerAddressMode w);
	SamplerBuilder &MinFilter(VkFilter minFilter);
	SamplerBuilder &MagFilter(VkFilter magFilter);
	SamplerBuilder &MipmapMode(VkSamplerMipmapMode mode);
	// The device feature samplerAnisotropy must be enabled for this, and the value must lie
	// between 1 and the device's maxSamplerAnisotropy limit.
	SamplerBuilder &Anisotropy(float maxAnisotropy);
	SamplerBuilder &MipLodBias(float bias);
	// Caps the mip level that sampling may reach: with 0 only the base level is read, however
	// small the surface is on screen.
	SamplerBuilder &MaxLod(float value);
	SamplerBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanSampler> Create(VulkanDevice *device);

	VkSamplerCreateInfo samplerInfo = {};

private:
	const char *debugName = nullptr;
};

class BufferBuilder
{
public:
	BufferBuilder();

	// At least 16 bytes.
	BufferBuilder &Size(size_t size);
	BufferBuilder &Usage(VkBufferUsageFlags bufferUsage,
	                     VmaMemoryUsage memoryUsage = VMA_MEMORY_USAGE_GPU_ONLY,
	                     VmaAllocationCreateFlags allocFlags = 0);
	BufferBuilder &MemoryType(VkMemoryPropertyFlags requiredFlags, VkMemoryPropertyFlags preferredFlags,
	                          uint32_t memoryTypeBits = 0);
	// For buffers whose device address or offsets need more alignment than Vulkan reports for the
	// buffer itself, such as scratch memory for acceleration structure builds.
	BufferBuilder &MinAlignment(VkDeviceSize memoryAlignment);
	BufferBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanBuffer> Create(VulkanDevice *device);

	VkBufferCreateInfo bufferInfo = {};
	VmaAllocationCreateInfo allocInfo = {};

private:
	// Zero asks for nothing beyond the alignment the buffer needs anyway.
	VkDeviceSize minAlignment = 0;
	const char *debugName = nullptr;
};

// An acceleration structure has no memory of its own: it lives in a range of a buffer, which must
// have been created with the acceleration structure storage usage and must outlive it.
class AccelerationStructureBuilder
{
public:
	AccelerationStructureBuilder();

	AccelerationStructureBuilder &Type(VkAccelerationStructureTypeKHR type);
	AccelerationStructureBuilder &Buffer(VulkanBuffer *buffer, VkDeviceSize size);
	// Several structures can share one buffer. Vulkan requires the offset to be a multiple of 256,
	// so after a structure of 1000 bytes at 0 the next can start at 1024.
	AccelerationStructureBuilder &Buffer(VulkanBuffer *buffer, VkDeviceSize offset, VkDeviceSize size);
	AccelerationStructureBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanAccelerationStructure> Create(VulkanDevice *device);

	VkAccelerationStructureCreateInfoKHR createInfo = {};

private:
	const char *debugName = nullptr;
};

class DescriptorSetLayoutBuilder
{
public:
	DescriptorSetLayoutBuilder();

	DescriptorSetLayoutBuilder &Flags(VkDescriptorSetLayoutCreateFlags flags);
	// An arrayCount above 1 makes the binding an array that the shader indexes. The flags belong
	// to this binding alone, for example to allow a partly filled array.
	DescriptorSetLayoutBuilder &AddBinding(int binding, VkDescriptorType type, int arrayCount,
	                                       VkShaderStageFlags stageFlags, VkDescriptorBindingFlags flags = 0);
	DescriptorSetLayoutBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanDescriptorSetLayout> Create(VulkanDevice *device);

	VkDescriptorSetLayoutCreateInfo layoutInfo = {};
	// Reaches Vulkan through the pNext chain of layoutInfo.
	VkDescriptorSetLayoutBindingFlagsCreateInfo bindingFlagsInfo = {};
	std::vector<VkDescriptorSetLayoutBinding> bindings;
	// Runs parallel to bindings: Vulkan matches the two by position, so entry i here describes
	// bindings[i], and the counts must agree.
	std::vector<VkDescriptorBindingFlags> bindingFlags;

private:
	const char *debugName = nullptr;
};

class DescriptorPoolBuilder
{
public:
	DescriptorPoolBuilder();

	// Freeing single sets stays on whatever is given.
	DescriptorPoolBuilder &Flags(VkDescriptorPoolCreateFlags flags);
	DescriptorPoolBuilder &MaxSets(int value);
	// The count is for the whole pool and not for each set: 10 sets with 3 samplers each need a
	// count of 30.
	DescriptorPoolBuilder &AddPoolSize(VkDescriptorType type, int count);
	DescriptorPoolBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanDescriptorPool> Create(VulkanDevice *device);

	std::vector<VkDescriptorPoolSize> poolSizes;
	VkDescriptorPoolCreateInfo poolInfo = {};

private:
	const char *debugName = nullptr;
};

class QueryPoolBuilder
{
public:
	QueryPoolBuilder();

	// Vulkan reads pipelineStatistics only for the pipeline statistics query type, where it
	// selects which counters a query records.
	QueryPoolBuilder &QueryType(VkQueryType type, int count,
	                            VkQueryPipelineStatisticFlags pipelineStatistics = 0);
	QueryPoolBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanQueryPool> Create(VulkanDevice *device);

	VkQueryPoolCreateInfo poolInfo = {};

private:
	const char *debugName = nullptr;
};

class FramebufferBuilder
{
public:
	FramebufferBuilder();

	FramebufferBuilder &RenderPass(VulkanRenderPass *renderPass);
	// Attachments are matched to the render pass by position, so they must be added in the order
	// in which the render pass lists its own.
	FramebufferBuilder &AddAttachment(VulkanImageView *view);
	FramebufferBuilder &AddAttachment(VkImageView view);
	// No attachment may be smaller than this size, and layers must not exceed what the views
	// cover.
	FramebufferBuilder &Size(int width, int height, int layers = 1);
	FramebufferBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanFramebuffer> Create(VulkanDevice *device);

	VkFramebufferCreateInfo framebufferInfo = {};
	std::vector<VkImageView> attachments;

private:
	const char *debugName = nullptr;
};

class ColorBlendAttachmentBuilder
{
public:
	ColorBlendAttachmentBuilder();

	ColorBlendAttachmentBuilder &ColorWriteMask(VkColorComponentFlags mask);
	ColorBlendAttachmentBuilder &AdditiveBlendMode();
	ColorBlendAttachmentBuilder &AlphaBlendMode();
	ColorBlendAttachmentBuilder &BlendMode(VkBlendOp op, VkBlendFactor src, VkBlendFactor dst);

	// Returns a copy, so the result stays as it is when the builder is changed and used again for
	// the next attachment.
	VkPipelineColorBlendAttachmentState Create() const { return colorBlendAttachment; }

	VkPipelineColorBlendAttachmentState colorBlendAttachment = {};
};

class GraphicsPipelineBuilder
{
public:
	GraphicsPipelineBuilder();
	// Copying is off because the create info refers to the structs and vectors of this same
	// object; a member-wise copy would still point into the original.
	GraphicsPipelineBuilder(const GraphicsPipelineBuilder &) = delete;
	GraphicsPipelineBuilder &operator=(const GraphicsPipelineBuilder &) = delete;

	GraphicsPipelineBuilder &RasterizationSamples(VkSampleCountFlagBits samples);
	GraphicsPipelineBuilder &Cache(VulkanPipelineCache *cache);
	GraphicsPipelineBuilder &SubPass(int subpass);
	GraphicsPipelineBuilder &Layout(VulkanPipelineLayout *layout);
	GraphicsPipelineBuilder &RenderPass(VulkanRenderPass *renderPass);
	GraphicsPipelineBuilder &Topology(VkPrimitiveTopology topology);
	GraphicsPipelineBuilder &Viewport(float x, float y, float width, float height, float minDepth = 0.0f,
	                                  float maxDepth = 1.0f);
	GraphicsPipelineBuilder &Scissor(int x, int y, int width, int height);
	GraphicsPipelineBuilder &Cull(VkCullModeFlags cullMode, VkFrontFace frontFace);
	// Antialiased lines (VK_EXT_line_rasterization's smooth mode, which the device must enable).
	GraphicsPipelineBuilder &SmoothLines();
	// Without the depth test Vulkan performs no depth writes either, so write has an effect only
	// together with test.
	GraphicsPipelineBuilder &DepthStencilEnable(bool test, bool write, bool stencil);
	GraphicsPipelineBuilder &Stencil(VkStencilOp failOp, VkStencilOp passOp, VkStencilOp depthFailOp,
	                                 VkCompareOp compareOp, uint32_t compareMask, uint32_t writeMask,
	                                 uint32_t reference);
	GraphicsPipelineBuilder &DepthFunc(VkCompareOp func);
	GraphicsPipelineBuilder &DepthClampEnable(bool value);
	GraphicsPipelineBuilder &DepthBias(bool enable, float biasConstantFactor, float biasClamp,
	                                   float biasSlopeFactor);
	// The subpass needs one state for each colour attachment it has, in the same order.
	GraphicsPipelineBuilder &AddColorBlendAttachment(VkPipelineColorBlendAttachmentState state);
	GraphicsPipelineBuilder &AddVertexShader(VulkanShader *shader);
	GraphicsPipelineBuilder &AddFragmentShader(VulkanShader *shader);
	// A 32-bit value (a bool as VkBool32) for the fragment stage's specialisation constant id; the
	// driver folds it into the pipeline's code, so a path switched off costs nothing.
	GraphicsPipelineBuilder &FragmentConstant(uint32_t id, uint32_t value);
	GraphicsPipelineBuilder &AddVertexBufferBinding(int index, size_t stride);
	// The binding must be one declared with AddVertexBufferBinding, and offset is in bytes from
	// the start of a vertex: with a vec3 position first, a following normal sits at 12.
	GraphicsPipelineBuilder &AddVertexAttribute(int location, int binding, VkFormat format, size_t offset);
	// A state listed here is ignored in the pipeline and must be set in the command buffer before
	// drawing.
	GraphicsPipelineBuilder &AddDynamicState(VkDynamicState state);
	GraphicsPipelineBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanPipeline> Create(VulkanDevice *device);

	VkGraphicsPipelineCreateInfo pipelineInfo = {};
	VkPipelineVertexInputStateCreateInfo vertexInputInfo = {};
	VkPipelineInputAssemblyStateCreateInfo inputAssembly = {};
	VkViewport viewport = {};
	VkRect2D scissor = {};
	VkPipelineViewportStateCreateInfo viewportState = {};
	VkPipelineRasterizationStateCreateInfo rasterizer = {};
	VkPipelineRasterizationLineStateCreateInfoEXT lineState = {};
	VkPipelineMultisampleStateCreateInfo multisampling = {};
	VkPipelineColorBlendStateCreateInfo colorBlending = {};
	VkPipelineDepthStencilStateCreateInfo depthStencil = {};
	VkPipelineDynamicStateCreateInfo dynamicState = {};
	std::vector<VkPipelineShaderStageCreateInfo> shaderStages;
	std::vector<VkPipelineColorBlendAttachmentState> colorBlendAttachments;
	std::vector<VkVertexInputBindingDescription> vertexInputBindings;
	std::vector<VkVertexInputAttributeDescription> vertexInputAttributes;
	std::vector<VkDynamicState> dynamicStates;
	// Each entry ties a constant id to a byte range of fragmentConstantValues: the third 32-bit
	// value, for instance, lies at offset 8 with size 4.
	std::vector<VkSpecializationMapEntry> fragmentConstantEntries;
	std::vector<uint32_t> fragmentConstantValues;
	VkSpecializationInfo fragmentSpecialization = {};

private:
	// A null cache is valid and simply means that the pipeline is compiled without one.
	VkPipelineCache cache = VK_NULL_HANDLE;
	const char *debugName = nullptr;
};

class ComputePipelineBuilder
{
public:
	ComputePipelineBuilder();

	ComputePipelineBuilder &Cache(VulkanPipelineCache *cache);
	ComputePipelineBuilder &Layout(VulkanPipelineLayout *layout);
	ComputePipelineBuilder &ComputeShader(VulkanShader *shader);
	ComputePipelineBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanPipeline> Create(VulkanDevice *device);

	VkComputePipelineCreateInfo pipelineInfo = {};
	// VkComputePipelineCreateInfo holds its stage by value, so a change made here has no effect
	// until it is copied into pipelineInfo.
	VkPipelineShaderStageCreateInfo stageInfo = {};

private:
	VkPipelineCache cache = VK_NULL_HANDLE;
	const char *debugName = nullptr;
};

class PipelineLayoutBuilder
{
public:
	PipelineLayoutBuilder();

	PipelineLayoutBuilder &AddSetLayout(VulkanDescriptorSetLayout *setLayout);
	// Offset and size are in bytes and must be multiples of 4. Every device accepts at least 128
	// bytes in total; more depends on its limits.
	PipelineLayoutBuilder &AddPushConstantRange(VkShaderStageFlags stageFlags, size_t offset, size_t size);
	PipelineLayoutBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanPipelineLayout> Create(VulkanDevice *device);

	VkPipelineLayoutCreateInfo pipelineLayoutInfo = {};
	// The position is the set number in the shaders: the layout at index 1 is reached as set = 1.
	std::vector<VkDescriptorSetLayout> setLayouts;
	std::vector<VkPushConstantRange> pushConstantRanges;

private:
	const char *debugName = nullptr;
};

class RenderPassBuilder
{
public:
	RenderPassBuilder();
	RenderPassBuilder(const RenderPassBuilder &) = delete;
	RenderPassBuilder &operator=(const RenderPassBuilder &) = delete;

	RenderPassBuilder &AddAttachment(VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp load,
	                                 VkAttachmentStoreOp store, VkImageLayout initialLayout,
	                                 VkImageLayout finalLayout);
	RenderPassBuilder &AddDepthStencilAttachment(VkFormat format, VkSampleCountFlagBits samples,
	                                             VkAttachmentLoadOp load, VkAttachmentStoreOp store,
	                                             VkAttachmentLoadOp stencilLoad,
	                                             VkAttachmentStoreOp stencilStore,
	                                             VkImageLayout initialLayout, VkImageLayout finalLayout);
	// Orders the render pass against work outside it, which needs stages and access masks for both
	// sides: what must be finished, and what has to wait.
	RenderPassBuilder &AddExternalSubpassDependency(VkPipelineStageFlags srcStageMask,
	                                                VkPipelineStageFlags dstStageMask,
	                                                VkAccessFlags srcAccessMask, VkAccessFlags dstAccessMask);
	RenderPassBuilder &AddSubpass();
	// The index refers to the attachments of the render pass. No subpass is named in the call, so
	// the order of calls relative to AddSubpass decides where the reference goes.
	RenderPassBuilder &AddColorAttachmentRef(uint32_t index, VkImageLayout layout);
	RenderPassBuilder &AddDepthStencilAttachmentRef(uint32_t index, VkImageLayout layout);
	RenderPassBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanRenderPass> Create(VulkanDevice *device);

	VkRenderPassCreateInfo renderPassInfo = {};
	std::vector<VkAttachmentDescription> attachments;
	std::vector<VkSubpassDependency> dependencies;
	std::vector<VkSubpassDescription> subpasses;

	// Held through unique_ptr, so when the outer vector grows only the pointers move and the
	// address of depthRef stays good. The storage of colorRefs can still move when a reference is
	// added to it.
	struct SubpassData
	{
		std::vector<VkAttachmentReference> colorRefs;
		VkAttachmentReference depthRef = {};
	};
	// Each subpass's references stay where its description points.
	std::vector<std::unique_ptr<SubpassData>> subpassData;

private:
	const char *debugName = nullptr;
};

class PipelineCacheBuilder
{
public:
	PipelineCacheBuilder();

	PipelineCacheBuilder &Flags(VkPipelineCacheCreateFlags flags);
	// The driver checks the header at the start of the data and starts with an empty cache when it
	// comes from another device or driver.
	PipelineCacheBuilder &InitialData(const void *data, size_t size);
	PipelineCacheBuilder &DebugName(const char *name);
	std::unique_ptr<VulkanPipelineCache> Create(VulkanDevice *device);

	VkPipelineCacheCreateInfo pipelineCacheInfo = {};
	std::vector<uint8_t> initData;

private:
	const char *debugName = nullptr;
};
