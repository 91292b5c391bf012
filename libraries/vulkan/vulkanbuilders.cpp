// The object builders (vulkanbuilders.h).
#include "vulkan/vulkanbuilders.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vulkan/vulkanerror.h"

namespace
{
	// Names a new object; an exception while naming destroys it on the way out.
	template <typename T> std::unique_ptr<T> Named(std::unique_ptr<T> object, const char *name)
	{
		// A null name means the object stays unnamed. The unique_ptr already owns the handle when
		// SetDebugName runs, so naming has to come after wrapping, as each Create here does.
		if (name != nullptr) object->SetDebugName(name);
		// The by-value parameter is moved out, so ownership passes straight through to the caller
		// of Create.
		return object;
	}
} // namespace

// Stores the family as given. A value of -1 makes Create use the device's graphics family, while 0
// is a real family index and is used as such.
CommandPoolBuilder &CommandPoolBuilder::QueueFamily(int family)
{
	queueFamily = family;
	return *this;
}

// Keeps the pointer and not the text, so the string must stay alive until Create has run. The same
// holds for DebugName in the other builders below.
CommandPoolBuilder &CommandPoolBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

std::unique_ptr<VulkanCommandPool> CommandPoolBuilder::Create(VulkanDevice *device)
{
	auto poolInfo = MakeVkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
	// The test is against -1 and not against 0 because queue families are numbered from 0. The
	// cast comes after the choice, so -1 never reaches Vulkan as a huge unsigned index.
	poolInfo.queueFamilyIndex = uint32_t(queueFamily != -1 ? queueFamily : device->GraphicsFamily);
	VkCommandPool pool = VK_NULL_HANDLE;
	// No pool flags are set in this method. Without the reset flag, Vulkan lets command buffers
	// from such a pool be reset only together, by resetting the whole pool.
	CheckVulkanError(vkCreateCommandPool(device->Device, &poolInfo, nullptr, &pool),
	                 "Could not create command pool");
	return Named(std::make_unique<VulkanCommandPool>(device, pool), debugName);
}

SemaphoreBuilder &SemaphoreBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

// Nothing is chained to the create info here, so this is a plain binary semaphore and not a
// timeline one: each signal is consumed by one wait.
std::unique_ptr<VulkanSemaphore> SemaphoreBuilder::Create(VulkanDevice *device)
{
	auto info = MakeVkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
	VkSemaphore semaphore = VK_NULL_HANDLE;
	CheckVulkanError(vkCreateSemaphore(device->Device, &info, nullptr, &semaphore),
	                 "Could not create semaphore");
	return Named(std::make_unique<VulkanSemaphore>(device, semaphore), debugName);
}

FenceBuilder &FenceBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

// The signaled flag is not set here, so the fence starts unsignaled. A wait on it before any
// submit that signals it would run until its timeout.
std::unique_ptr<VulkanFence> FenceBuilder::Create(VulkanDevice *device)
{
	auto info = MakeVkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
	VkFence fence = VK_NULL_HANDLE;
	CheckVulkanError(vkCreateFence(device->Device, &info, nullptr, &fence), "Could not create fence!");
	return Named(std::make_unique<VulkanFence>(device, fence), debugName);
}

// Describes a 2D, single-sample, optimally tiled colour or depth image with one layer. Extent and
// mip count are left for Size, and format and usage for their own setters.
ImageBuilder::ImageBuilder()
{
	imageInfo = MakeVkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
	imageInfo.imageType = VK_IMAGE_TYPE_2D;
	imageInfo.extent.depth = 1;
	imageInfo.arrayLayers = 1;
	// Zero is not a legal mip count. It marks a builder on which Size was not called, and
	// IsDefined turns such a builder down.
	imageInfo.mipLevels = 0;
	imageInfo.format = VK_FORMAT_UNDEFINED;
	imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
	// An image in the undefined layout has no contents to preserve, so it needs a layout
	// transition before its first real use.
	imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
	imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
	imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
}

// Replaces the whole flag set. A second call does not add to the first, so all wanted bits go into
// one call.
ImageBuilder &ImageBuilder::Flags(VkImageCreateFlags flags)
{
	imageInfo.flags = flags;
	return *this;
}

ImageBuilder &ImageBuilder::Type(VkImageType type)
{
	imageInfo.imageType = type;
	return *this;
}

// Negative arguments are clamped to 0 before the cast to unsigned. A width of -5 becomes 0, which
// IsDefined rejects, where a bare cast would give 4294967291 and pass as a vast image. Depth is
// not touched and keeps the constructor's 1.
ImageBuilder &ImageBuilder::Size(int width, int height, int mipLevels, int arrayLayers)
{
	imageInfo.extent.width = uint32_t(std::max(width, 0));
	imageInfo.extent.height = uint32_t(std::max(height, 0));
	imageInfo.mipLevels = uint32_t(std::max(mipLevels, 0));
	imageInfo.arrayLayers = uint32_t(std::max(arrayLayers, 0));
	return *this;
}

ImageBuilder &ImageBuilder::Samples(VkSampleCountFlagBits samples)
{
	imageInfo.samples = samples;
	return *this;
}

ImageBuilder &ImageBuilder::Format(VkFormat format)
{
	imageInfo.format = format;
	return *this;
}

// Linear tiling lays texels out row by row, but Vulkan guarantees far less for it than for optimal
// tiling in formats, mip levels and usages. IsFormatSupported takes the tiling into account, so
// ask it after this call.
ImageBuilder &ImageBuilder::LinearTiling()
{
	imageInfo.tiling = VK_IMAGE_TILING_LINEAR;
	return *this;
}

// Sets what the image is used for and how VMA picks its memory. It writes other allocInfo fields
// than MemoryType does, so the two can be called in either order.
ImageBuilder &ImageBuilder::Usage(VkImageUsageFlags usage, VmaMemoryUsage memoryUsage,
                                  VmaAllocationCreateFlags allocFlags)
{
	imageInfo.usage = usage;
	allocInfo.usage = memoryUsage;
	allocInfo.flags = allocFlags;
	return *this;
}

// Narrows VMA's choice of memory: a type must have all required flags, and preferred ones only
// rank the candidates. In memoryTypeBits bit i admits memory type i, so 6 admits types 1 and 2,
// and VMA reads 0 as no restriction.
ImageBuilder &ImageBuilder::MemoryType(VkMemoryPropertyFlags requiredFlags,
                                       VkMemoryPropertyFlags preferredFlags, uint32_t memoryTypeBits)
{
	allocInfo.requiredFlags = requiredFlags;
	allocInfo.preferredFlags = preferredFlags;
	allocInfo.memoryTypeBits = memoryTypeBits;
	return *this;
}

ImageBuilder &ImageBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

// What Vulkan leaves undefined: an empty extent, no mip levels or layers, or more levels than
// the largest side has halvings.
bool ImageBuilder::IsDefined() const
{
	const VkExtent3D &e = imageInfo.extent;
	if (e.width == 0 || e.height == 0 || e.depth == 0 || imageInfo.mipLevels == 0 ||
	    imageInfo.arrayLayers == 0)
		return false;
	// The mip chain halves every side until the largest one reaches 1, so only the largest side
	// decides how long it can be.
	uint32_t largest = std::max({e.width, e.height, e.depth});
	// bit_width gives the length of the full chain. For 256 x 64 the largest side is 256, whose
	// bit width is 9, matching the sides 256, 128, 64, 32, 16, 8, 4, 2, 1; 9 levels pass and 10 do
	// not.
	return imageInfo.mipLevels <= uint32_t(std::bit_width(largest));
}

// Asks the physical device whether an image with the current settings could exist, without
// creating one. Format, type, tiling, usage, flags, size and samples all enter the answer, so they
// must be set first. A nonzero bufferFeatures adds a second check on the format's features.
bool ImageBuilder::IsFormatSupported(VulkanDevice *device, VkFormatFeatureFlags bufferFeatures)
{
	VkImageFormatProperties properties = {};
	VkResult result = vkGetPhysicalDeviceImageFormatProperties(
	    device->PhysicalDevice.Device, imageInfo.format, imageInfo.imageType, imageInfo.tiling,
	    imageInfo.usage, imageInfo.flags, &properties);
	// Vulkan answers an unsupported combination with an error code and not with zeroed limits, so
	// a failed query simply means no.
	if (result != VK_SUCCESS) return false;
	// A supported combination still has limits of its own, and these can differ from one format,
	// tiling or usage to another. Each dimension, the mip count and the layer count must fit; a
	// value equal to the limit passes.
	if (imageInfo.extent.width > properties.maxExtent.width ||
	    imageInfo.extent.height > properties.maxExtent.height ||
	    imageInfo.extent.depth > properties.maxExtent.depth ||
	    imageInfo.mipLevels > properties.maxMipLevels || imageInfo.arrayLayers > properties.maxArrayLayers)
		return false;
	// sampleCounts is a bit mask of the supported counts and samples is one bit in it. With 1 and
	// 4 samples supported the mask is 5: a request for 4 gives 5 & 4 = 4 and passes, a request for
	// 2 gives 0 and fails.
	if ((properties.sampleCounts & imageInfo.samples) != imageInfo.samples) return false;
	// With no extra features asked for, the limits above already decide the answer and the second
	// query is skipped.
	if (bufferFeatures == 0) return true;
	VkFormatProperties formatProperties = {};
	vkGetPhysicalDeviceFormatProperties(device->PhysicalDevice.Device, imageInfo.format, &formatProperties);
	// A format has separate feature sets for linear and optimal tiling, and only the set for this
	// image's tiling says anything about it.
	VkFormatFeatureFlags features = imageInfo.tiling == VK_IMAGE_TILING_LINEAR
	                                    ? formatProperties.linearTilingFeatures
	                                    : formatProperties.optimalTilingFeatures;
	// All requested bits must be present; comparing with the request, and not with zero, keeps a
	// partial match from passing.
	return (features & bufferFeatures) == bufferFeatures;
}

// Creates the image together with its memory and treats any failure as an error. TryCreate is the
// counterpart for callers that can live without the image. If allocatedBytes is not null it
// receives the size of the allocation.
std::unique_ptr<VulkanImage> ImageBuilder::Create(VulkanDevice *device, VkDeviceSize *allocatedBytes)
{
	// Checked before VMA is called, because Vulkan does not define what happens with such values,
	// so no error code can be relied on.
	if (!IsDefined())
		VulkanError("Could not create vulkan image: zero size, mip levels or layers, or more mip levels than "
		            "the size has");
	VkImage image = VK_NULL_HANDLE;
	VmaAllocation allocation = nullptr;
	VkResult result = vmaCreateImage(device->Allocator, &imageInfo, &allocInfo, &image, &allocation, nullptr);
	CheckVulkanError(result, "Could not create vulkan image");
	if (allocatedBytes != nullptr)
	{
		// This is the size of the memory allocation. Alignment and tiling can make it larger than
		// width x height x texel size, so it suits memory accounting and not the computing of copy
		// sizes.
		VmaAllocationInfo info;
		vmaGetAllocationInfo(device->Allocator, allocation, &info);
		*allocatedBytes = info.size;
	}
	// The wrapper gets the image and its allocation together, since both are needed to free them.
	// The dimensions passed along are the ones stored after clamping.
	return Named(std::make_unique<VulkanImage>(device, image, allocation, int(imageInfo.extent.width),
	                                           int(imageInfo.extent.height), int(imageInfo.mipLevels),
	                                           int(imageInfo.arrayLayers)),
	             debugName);
}

// Returns null, with no error raised, when the settings are undefined or VMA cannot create the
// image, for example when memory runs out. A caller can then fall back to another format or memory
// type. Callers must test the result.
std::unique_ptr<VulkanImage> ImageBuilder::TryCreate(VulkanDevice *device)
{
	if (!IsDefined()) return nullptr;
	VkImage image = VK_NULL_HANDLE;
	VmaAllocation allocation = nullptr;
	// The result code is dropped, so the caller learns only that creation failed and not why.
	if (vmaCreateImage(device->Allocator, &imageInfo, &allocInfo, &image, &allocation, nullptr) != VK_SUCCESS)
		return nullptr;
	return Named(std::make_unique<VulkanImage>(device, image, allocation, int(imageInfo.extent.width),
	                                           int(imageInfo.extent.height), int(imageInfo.mipLevels),
	                                           int(imageInfo.arrayLayers)),
	             debugName);
}

ImageViewBuilder::ImageViewBuilder()
{
	viewInfo = MakeVkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
	viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
	// Only a starting value: Image always overwrites the aspect mask with its own argument.
	viewInfo.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
}

ImageViewBuilder &ImageViewBuilder::Type(VkImageViewType type)
{
	viewInfo.viewType = type;
	return *this;
}

// Points the view at part of an image. A count of 0 takes the image's full number of levels or
// layers, which fits a view starting at level 0 and layer 0; a view with a later base needs
// explicit counts. For a 5-level image, mipLevel 2 leaves room for a levelCount of at most 3.
ImageViewBuilder &ImageViewBuilder::Image(VulkanImage *image, VkFormat format, VkImageAspectFlags aspectMask,
                                          int mipLevel, int arrayLayer, int levelCount, int layerCount)
{
	// Only the raw handle is taken over, so the image must still exist when Create runs and for as
	// long as the view is used.
	viewInfo.image = image->image;
	viewInfo.format = format;
	viewInfo.subresourceRange.aspectMask = aspectMask;
	viewInfo.subresourceRange.baseMipLevel = uint32_t(mipLevel);
	viewInfo.subresourceRange.baseArrayLayer = uint32_t(arrayLayer);
	viewInfo.subresourceRange.levelCount = uint32_t(levelCount != 0 ? levelCount : image->mipLevels);
	viewInfo.subresourceRange.layerCount = uint32_t(layerCount != 0 ? layerCount : image->layerCount);
	return *this;
}

ImageViewBuilder &ImageViewBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

// Image must have been called first, as it supplies the image, the format and the level and layer
// counts.
std::unique_ptr<VulkanImageView> ImageViewBuilder::Create(VulkanDevice *device)
{
	VkImageView view = VK_NULL_HANDLE;
	CheckVulkanError(vkCreateImageView(device->Device, &viewInfo, nullptr, &view),
	                 "Could not create texture image view");
	return Named(std::make_unique<VulkanImageView>(device, view), debugName);
}

// Starts from trilinear filtering with repeat on all three axes, no anisotropy and no depth
// comparison. The setters then change single fields.
SamplerBuilder::SamplerBuilder()
{
	samplerInfo = MakeVkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
	samplerInfo.magFilter = VK_FILTER_LINEAR;
	samplerInfo.minFilter = VK_FILTER_LINEAR;
	samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
	samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
	samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
	samplerInfo.anisotropyEnable = VK_FALSE;
	// Ignored while anisotropyEnable is false; Anisotropy sets both together.
	samplerInfo.maxAnisotropy = 1.0f;
	samplerInfo.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
	samplerInfo.unnormalizedCoordinates = VK_FALSE;
	samplerInfo.compareEnable = VK_FALSE;
	// Has no effect while compareEnable is false, and no setter here turns comparison on.
	samplerInfo.compareOp = VK_COMPARE_OP_ALWAYS;
	samplerInfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
	samplerInfo.mipLodBias = 0.0f;
	samplerInfo.minLod = 0.0f;
	// Acts as no limit at all: an image side fits in 32 bits, so a mip chain has at most 32 levels
	// and the computed level is held to the view's levels anyway. MaxLod lowers it to keep
	// sampling on the finer levels.
	samplerInfo.maxLod = 100.0f;
}

// Uses one mode for all three axes by passing it on to the overload below.
SamplerBuilder &SamplerBuilder::AddressMode(VkSamplerAddressMode addressMode)
{
	return AddressMode(addressMode, addressMode, addressMode);
}

SamplerBuilder &SamplerBuilder::AddressMode(VkSamplerAddressMode u, VkSamplerAddressMode v,
                                            VkSamplerAddressMode w)
{
	samplerInfo.addressModeU = u;
	samplerInfo.addressModeV = v;
	samplerInfo.addressModeW = w;
	return *this;
}

SamplerBuilder &SamplerBuilder::MinFilter(VkFilter minFilter)
{
	samplerInfo.minFilter = minFilter;
	return *this;
}

SamplerBuilder &SamplerBuilder::MagFilter(VkFilter magFilter)
{
	samplerInfo.magFilter = magFilter;
	return *this;
}

SamplerBuilder &SamplerBuilder::MipmapMode(VkSamplerMipmapMode mode)
{
	samplerInfo.mipmapMode = mode;
	return *this;
}

// Turns anisotropic filtering on, whatever the value. Vulkan requires the device feature to be
// enabled and the value to lie between 1 and the device's limit; to leave filtering off, do not
// call this.
SamplerBuilder &SamplerBuilder::Anisotropy(float maxAnisotropy)
{
	samplerInfo.anisotropyEnable = VK_TRUE;
	samplerInfo.maxAnisotropy = maxAnisotropy;
	return *this;
}

// The bias is added to the mip level the hardware computes: positive values pick coarser, blurrier
// levels, negative ones finer levels.
SamplerBuilder &SamplerBuilder::MipLodBias(float bias)
{
	samplerInfo.mipLodBias = bias;
	return *this;
}

SamplerBuilder &SamplerBuilder::MaxLod(float value)
{
	samplerInfo.maxLod = value;
	return *this;
}

SamplerBuilder &SamplerBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

std::unique_ptr<VulkanSampler> SamplerBuilder::Create(VulkanDevice *device)
{
	VkSampler sampler = VK_NULL_HANDLE;
	CheckVulkanError(vkCreateSampler(device->Device, &samplerInfo, nullptr, &sampler),
	                 "Could not create texture sampler");
	return Named(std::make_unique<VulkanSampler>(device, sampler), debugName);
}

BufferBuilder::BufferBuilder()
{
	bufferInfo = MakeVkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
	bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
}

// Raises small sizes to 16 bytes, because Vulkan does not allow an empty buffer. Size(0) and
// Size(10) both give 16, while Size(100) stays 100. The caller can thus pass the byte count of an
// empty list.
BufferBuilder &BufferBuilder::Size(size_t size)
{
	bufferInfo.size = std::max(size, size_t(16));
	return *this;
}

BufferBuilder &BufferBuilder::Usage(VkBufferUsageFlags bufferUsage, VmaMemoryUsage memoryUsage,
                                    VmaAllocationCreateFlags allocFlags)
{
	bufferInfo.usage = bufferUsage;
	allocInfo.usage = memoryUsage;
	allocInfo.flags = allocFlags;
	return *this;
}

BufferBuilder &BufferBuilder::MemoryType(VkMemoryPropertyFlags requiredFlags,
                                         VkMemoryPropertyFlags preferredFlags, uint32_t memoryTypeBits)
{
	allocInfo.requiredFlags = requiredFlags;
	allocInfo.preferredFlags = preferredFlags;
	allocInfo.memoryTypeBits = memoryTypeBits;
	return *this;
}

// Asks for memory aligned more strictly than the buffer's own requirements, which still apply. The
// value must be a power of two; 0 makes Create use the plain allocation call.
BufferBuilder &BufferBuilder::MinAlignment(VkDeviceSize memoryAlignment)
{
	minAlignment = memoryAlignment;
	return *this;
}

BufferBuilder &BufferBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

std::unique_ptr<VulkanBuffer> BufferBuilder::Create(VulkanDevice *device)
{
	// Size never stores less than 16, so a zero here means that Size was not called.
	if (bufferInfo.size == 0) VulkanError("Could not allocate memory for vulkan buffer: zero size");
	VkBuffer buffer = VK_NULL_HANDLE;
	VmaAllocation allocation = nullptr;
	VkResult result;
	// The two VMA calls differ only in the extra alignment; both create the buffer, allocate its
	// memory and bind the two.
	if (minAlignment == 0)
		result = vmaCreateBuffer(device->Allocator, &bufferInfo, &allocInfo, &buffer, &allocation, nullptr);
	else
		result = vmaCreateBufferWithAlignment(device->Allocator, &bufferInfo, &allocInfo, minAlignment,
		                                      &buffer, &allocation, nullptr);
	CheckVulkanError(result, "Could not allocate memory for vulkan buffer");
	// The wrapper is told the raised size and not the one the caller asked for: after Size(10) it
	// gets 16.
	return Named(std::make_unique<VulkanBuffer>(device, buffer, allocation, size_t(bufferInfo.size)),
	             debugName);
}

// Defaults to a top-level structure, the kind that holds instances; bottom-level ones, which hold
// geometry, must be chosen with Type.
AccelerationStructureBuilder::AccelerationStructureBuilder()
{
	createInfo = MakeVkStruct<VkAccelerationStructureCreateInfoKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR);
	createInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
}

AccelerationStructureBuilder &AccelerationStructureBuilder::Type(VkAccelerationStructureTypeKHR type)
{
	createInfo.type = type;
	return *this;
}

// Places the structure at the start of the buffer, for a buffer that holds nothing else before it.
AccelerationStructureBuilder &AccelerationStructureBuilder::Buffer(VulkanBuffer *buffer, VkDeviceSize size)
{
	return Buffer(buffer, 0, size);
}

// Gives the range of the buffer that stores the structure. Vulkan wants the offset to be a
// multiple of 256, so several structures in one buffer have to be spaced accordingly. The buffer
// must outlive the structure, since the structure's data lives in it.
AccelerationStructureBuilder &AccelerationStructureBuilder::Buffer(VulkanBuffer *buffer, VkDeviceSize offset,
                                                                   VkDeviceSize size)
{
	createInfo.buffer = buffer->buffer;
	createInfo.offset = offset;
	createInfo.size = size;
	return *this;
}

AccelerationStructureBuilder &AccelerationStructureBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

std::unique_ptr<VulkanAccelerationStructure> AccelerationStructureBuilder::Create(VulkanDevice *device)
{
	VkAccelerationStructureKHR handle = VK_NULL_HANDLE;
	// This is an extension entry point, which volk leaves null when the driver does not offer it.
	// The null test comes first, so the call is skipped then, and both cases end in the same
	// error.
	if (vkCreateAccelerationStructureKHR == nullptr ||
	    vkCreateAccelerationStructureKHR(device->Device, &createInfo, nullptr, &handle) != VK_SUCCESS)
		VulkanError("vkCreateAccelerationStructureKHR failed");
	return Named(std::make_unique<VulkanAccelerationStructure>(device, handle), debugName);
}

// Prepares both the layout info and the separate flags struct. The flags struct is not linked to
// the layout yet; AddBinding does that on the first binding that needs it.
DescriptorSetLayoutBuilder::DescriptorSetLayoutBuilder()
{
	layoutInfo =
	    MakeVkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
	bindingFlagsInfo = MakeVkStruct<VkDescriptorSetLayoutBindingFlagsCreateInfo>(
	    VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO);
}

DescriptorSetLayoutBuilder &DescriptorSetLayoutBuilder::Flags(VkDescriptorSetLayoutCreateFlags flags)
{
	layoutInfo.flags = flags;
	return *this;
}

// Adds one binding slot to the layout. Index is the binding number the shader uses and arrayCount
// the number of descriptors in it, 1 for a plain resource. Indices may have gaps but must not
// repeat.
DescriptorSetLayoutBuilder &DescriptorSetLayoutBuilder::AddBinding(int index, VkDescriptorType type,
                                                                   int arrayCount,
                                                                   VkShaderStageFlags stageFlags,
                                                                   VkDescriptorBindingFlags flags)
{
	VkDescriptorSetLayoutBinding binding = {};
	binding.binding = uint32_t(index);
	binding.descriptorType = type;
	binding.descriptorCount = uint32_t(arrayCount);
	binding.stageFlags = stageFlags;
	binding.pImmutableSamplers = nullptr;
	bindings.push_back(binding);
	// The flag is stored even when it is 0, because Vulkan matches flags to bindings by position
	// and wants equal counts.
	bindingFlags.push_back(flags);

	layoutInfo.bindingCount = uint32_t(bindings.size());
	// push_back may move the vector's storage, so the pointers are taken again after each
	// addition. They point into this builder, which must stay in place until Create has run.
	layoutInfo.pBindings = bindings.data();
	bindingFlagsInfo.bindingCount = uint32_t(bindingFlags.size());
	bindingFlagsInfo.pBindingFlags = bindingFlags.data();
	// The flags struct is linked only once a binding has nonzero flags, so plain layouts do not
	// depend on descriptor indexing support. With flags 0, 0 and then a nonzero value, the third
	// call links it and the two zeros already stand in their places. Later bindings with flags 0
	// leave the link alone.
	if (flags != 0) layoutInfo.pNext = &bindingFlagsInfo;
	return *this;
}

DescriptorSetLayoutBuilder &DescriptorSetLayoutBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

std::unique_ptr<VulkanDescriptorSetLayout> DescriptorSetLayoutBuilder::Create(VulkanDevice *device)
{
	VkDescriptorSetLayout layout = VK_NULL_HANDLE;
	CheckVulkanError(vkCreateDescriptorSetLayout(device->Device, &layoutInfo, nullptr, &layout),
	                 "Could not create descriptor set layout");
	return Named(std::make_unique<VulkanDescriptorSetLayout>(device, layout), debugName);
}

DescriptorPoolBuilder::DescriptorPoolBuilder()
{
	poolInfo = MakeVkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
	poolInfo.maxSets = 1;
	// Lets sets be returned to the pool one at a time; without this bit Vulkan allows only a reset
	// of the whole pool.
	poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
}

// Replaces earlier flags but always keeps the free bit, so no caller can lose the ability to free
// single sets by setting another flag.
DescriptorPoolBuilder &DescriptorPoolBuilder::Flags(VkDescriptorPoolCreateFlags flags)
{
	poolInfo.flags = flags | VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
	return *this;
}

// Limits how many sets can be allocated at once, independently of how many descriptors AddPoolSize
// provides. Running out of either makes an allocation fail.
DescriptorPoolBuilder &DescriptorPoolBuilder::MaxSets(int value)
{
	poolInfo.maxSets = uint32_t(value);
	return *this;
}

// The count covers the whole pool and not one set: for 3 sets with 2 samplers each, pass 6 here
// and 3 to MaxSets.
DescriptorPoolBuilder &DescriptorPoolBuilder::AddPoolSize(VkDescriptorType type, int count)
{
	poolSizes.push_back({type, uint32_t(count)});
	poolInfo.poolSizeCount = uint32_t(poolSizes.size());
	poolInfo.pPoolSizes = poolSizes.data();
	return *this;
}

DescriptorPoolBuilder &DescriptorPoolBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

std::unique_ptr<VulkanDescriptorPool> DescriptorPoolBuilder::Create(VulkanDevice *device)
{
	VkDescriptorPool pool = VK_NULL_HANDLE;
	CheckVulkanError(vkCreateDescriptorPool(device->Device, &poolInfo, nullptr, &pool),
	                 "Could not create descriptor pool");
	return Named(std::make_unique<VulkanDescriptorPool>(device, pool), debugName);
}

QueryPoolBuilder::QueryPoolBuilder()
{
	poolInfo = MakeVkStruct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
}

// The statistics mask matters only for pipeline statistics queries; Vulkan ignores it for other
// types, such as timestamps and occlusion.
QueryPoolBuilder &QueryPoolBuilder::QueryType(VkQueryType type, int count,
                                              VkQueryPipelineStatisticFlags pipelineStatistics)
{
	poolInfo.queryType = type;
	poolInfo.queryCount = uint32_t(count);
	poolInfo.pipelineStatistics = pipelineStatistics;
	return *this;
}

QueryPoolBuilder &QueryPoolBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

std::unique_ptr<VulkanQueryPool> QueryPoolBuilder::Create(VulkanDevice *device)
{
	VkQueryPool pool = VK_NULL_HANDLE;
	CheckVulkanError(vkCreateQueryPool(device->Device, &poolInfo, nullptr, &pool),
	                 "Could not create query pool");
	return Named(std::make_unique<VulkanQueryPool>(device, pool), debugName);
}

FramebufferBuilder::FramebufferBuilder()
{
	framebufferInfo = MakeVkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
	framebufferInfo.layers = 1;
}

FramebufferBuilder &FramebufferBuilder::RenderPass(VulkanRenderPass *renderPass)
{
	framebufferInfo.renderPass = renderPass->handle;
	return *this;
}

// Takes the raw handle from the wrapper and passes it on; the view must live as long as the
// framebuffer is used.
FramebufferBuilder &FramebufferBuilder::AddAttachment(VulkanImageView *view)
{
	return AddAttachment(view->handle);
}

// The order of calls matters: the first view becomes attachment 0 of the render pass, the next
// attachment 1, and so on. Number and formats must match the attachments the render pass was built
// with.
FramebufferBuilder &FramebufferBuilder::AddAttachment(VkImageView view)
{
	attachments.push_back(view);
	framebufferInfo.attachmentCount = uint32_t(attachments.size());
	framebufferInfo.pAttachments = attachments.data();
	return *this;
}

// Clamps negative values to 0, which Create then reports. The attachments must be at least this
// large in each direction.
FramebufferBuilder &FramebufferBuilder::Size(int width, int height, int layers)
{
	framebufferInfo.width = uint32_t(std::max(width, 0));
	framebufferInfo.height = uint32_t(std::max(height, 0));
	framebufferInfo.layers = uint32_t(std::max(layers, 0));
	return *this;
}

FramebufferBuilder &FramebufferBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

std::unique_ptr<VulkanFramebuffer> FramebufferBuilder::Create(VulkanDevice *device)
{
	if (framebufferInfo.width == 0 || framebufferInfo.height == 0 || framebufferInfo.layers == 0)
		VulkanError("Could not create framebuffer: zero size or layers");
	VkFramebuffer framebuffer = VK_NULL_HANDLE;
	CheckVulkanError(vkCreateFramebuffer(device->Device, &framebufferInfo, nullptr, &framebuffer),
	                 "Could not create framebuffer");
	return Named(std::make_unique<VulkanFramebuffer>(device, framebuffer), debugName);
}

// Starts with blending off and all four channels written, so fragments replace what was there. The
// factors ONE and ZERO describe the same result: source x 1 + destination x 0.
ColorBlendAttachmentBuilder::ColorBlendAttachmentBuilder()
{
	colorBlendAttachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
	                                      VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
	colorBlendAttachment.blendEnable = VK_FALSE;
	colorBlendAttachment.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
	colorBlendAttachment.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
	colorBlendAttachment.colorBlendOp = VK_BLEND_OP_ADD;
	colorBlendAttachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
	colorBlendAttachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
	colorBlendAttachment.alphaBlendOp = VK_BLEND_OP_ADD;
}

// A channel left out of the mask keeps its old value in the attachment, whether blending is on or
// off.
ColorBlendAttachmentBuilder &ColorBlendAttachmentBuilder::ColorWriteMask(VkColorComponentFlags mask)
{
	colorBlendAttachment.colorWriteMask = mask;
	return *this;
}

// Adds source to destination at full weight: 0.5 over 0.25 gives 0.75. A sum above 1 is clamped in
// a normalized format and kept in a float one.
ColorBlendAttachmentBuilder &ColorBlendAttachmentBuilder::AdditiveBlendMode()
{
	return BlendMode(VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE);
}

// Blends by source alpha, for colours not yet multiplied by it. Source 0.8 with alpha 0.25 over
// 0.4 gives 0.8 x 0.25 + 0.4 x 0.75 = 0.5. Alpha goes through the same formula: 0.25 over 1 gives
// 0.0625 + 0.75 = 0.8125.
ColorBlendAttachmentBuilder &ColorBlendAttachmentBuilder::AlphaBlendMode()
{
	return BlendMode(VK_BLEND_OP_ADD, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
}

// Turns blending on and uses the same operation and factors for colour and alpha.
ColorBlendAttachmentBuilder &ColorBlendAttachmentBuilder::BlendMode(VkBlendOp op, VkBlendFactor src,
                                                                    VkBlendFactor dst)
{
	colorBlendAttachment.blendEnable = VK_TRUE;
	colorBlendAttachment.srcColorBlendFactor = src;
	colorBlendAttachment.dstColorBlendFactor = dst;
	colorBlendAttachment.colorBlendOp = op;
	colorBlendAttachment.srcAlphaBlendFactor = src;
	colorBlendAttachment.dstAlphaBlendFactor = dst;
	colorBlendAttachment.alphaBlendOp = op;
	return *this;
}

// Links the pipeline info to the state structs held in this builder, then gives each its starting
// values. The setters change those structs in place, so the links stay valid. A member-by-member
// copy of the builder would still point into the original, so use one object from start to Create.
GraphicsPipelineBuilder::GraphicsPipelineBuilder()
{
	pipelineInfo =
	    MakeVkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
	// Linking before the structs are filled is fine, since only their addresses are taken here and
	// Vulkan reads them in Create.
	pipelineInfo.pVertexInputState = &vertexInputInfo;
	pipelineInfo.pInputAssemblyState = &inputAssembly;
	pipelineInfo.pViewportState = &viewportState;
	pipelineInfo.pRasterizationState = &rasterizer;
	pipelineInfo.pMultisampleState = &multisampling;
	pipelineInfo.pDepthStencilState = &depthStencil;
	pipelineInfo.pColorBlendState = &colorBlending;
	pipelineInfo.pDynamicState = &dynamicState;
	pipelineInfo.subpass = 0;
	pipelineInfo.basePipelineHandle = VK_NULL_HANDLE;
	// Together with the null handle this says that the pipeline is not derived from another one.
	pipelineInfo.basePipelineIndex = -1;

	vertexInputInfo = MakeVkStruct<VkPipelineVertexInputStateCreateInfo>(
	    VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);

	inputAssembly = MakeVkStruct<VkPipelineInputAssemblyStateCreateInfo>(
	    VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
	inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
	inputAssembly.primitiveRestartEnable = VK_FALSE;

	viewportState = MakeVkStruct<VkPipelineViewportStateCreateInfo>(
	    VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
	// One viewport and one scissor are declared even if they become dynamic state; Vulkan then
	// ignores the pointers but still reads the counts.
	viewportState.viewportCount = 1;
	viewportState.pViewports = &viewport;
	viewportState.scissorCount = 1;
	viewportState.pScissors = &scissor;

	depthStencil = MakeVkStruct<VkPipelineDepthStencilStateCreateInfo>(
	    VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
	// Equal depths pass too, so a second pass over the same geometry can still draw.
	depthStencil.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
	depthStencil.minDepthBounds = 0.0f;
	depthStencil.maxDepthBounds = 1.0f;

	rasterizer = MakeVkStruct<VkPipelineRasterizationStateCreateInfo>(
	    VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
	rasterizer.polygonMode = VK_POLYGON_MODE_FILL;
	rasterizer.lineWidth = 1.0f;
	rasterizer.cullMode = VK_CULL_MODE_NONE;
	rasterizer.frontFace = VK_FRONT_FACE_CLOCKWISE;

	multisampling = MakeVkStruct<VkPipelineMultisampleStateCreateInfo>(
	    VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
	multisampling.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
	multisampling.minSampleShading = 1.0f;

	colorBlending = MakeVkStruct<VkPipelineColorBlendStateCreateInfo>(
	    VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
	colorBlending.logicOpEnable = VK_FALSE;
	colorBlending.logicOp = VK_LOGIC_OP_COPY;

	dynamicState =
	    MakeVkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
}

// Must agree with the sample count of the attachments in the subpass this pipeline draws to.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::RasterizationSamples(VkSampleCountFlagBits samples)
{
	multisampling.rasterizationSamples = samples;
	return *this;
}

// Null is allowed and means that the pipeline is built without a cache.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::Cache(VulkanPipelineCache *newCache)
{
	cache = newCache != nullptr ? newCache->handle : VK_NULL_HANDLE;
	return *this;
}

GraphicsPipelineBuilder &GraphicsPipelineBuilder::SubPass(int subpass)
{
	pipelineInfo.subpass = uint32_t(subpass);
	return *this;
}

GraphicsPipelineBuilder &GraphicsPipelineBuilder::Layout(VulkanPipelineLayout *layout)
{
	pipelineInfo.layout = layout->handle;
	return *this;
}

GraphicsPipelineBuilder &GraphicsPipelineBuilder::RenderPass(VulkanRenderPass *renderPass)
{
	pipelineInfo.renderPass = renderPass->handle;
	return *this;
}

GraphicsPipelineBuilder &GraphicsPipelineBuilder::Topology(VkPrimitiveTopology topology)
{
	inputAssembly.topology = topology;
	return *this;
}

// Used only if the viewport is not made dynamic through AddDynamicState; the same goes for Scissor
// and its own state.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::Viewport(float x, float y, float width, float height,
                                                           float minDepth, float maxDepth)
{
	viewport = {x, y, width, height, minDepth, maxDepth};
	return *this;
}

// Width and height must not be negative, as they are cast to unsigned without clamping.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::Scissor(int x, int y, int width, int height)
{
	scissor.offset = {x, y};
	scissor.extent = {uint32_t(width), uint32_t(height)};
	return *this;
}

GraphicsPipelineBuilder &GraphicsPipelineBuilder::Cull(VkCullModeFlags cullMode, VkFrontFace frontFace)
{
	rasterizer.cullMode = cullMode;
	rasterizer.frontFace = frontFace;
	return *this;
}

// Hangs the line state onto the rasterizer state. Until this call nothing points to lineState, so
// other pipelines do not depend on the line rasterization extension. The device must have that
// extension and its smooth line feature enabled.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::SmoothLines()
{
	lineState.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_LINE_STATE_CREATE_INFO_EXT;
	lineState.lineRasterizationMode = VK_LINE_RASTERIZATION_MODE_RECTANGULAR_SMOOTH_EXT;
	rasterizer.pNext = &lineState;
	return *this;
}

// Vulkan writes no depth while the depth test is off, so write has an effect only together with
// test. To write depth unconditionally, enable both and pass VK_COMPARE_OP_ALWAYS to DepthFunc.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::DepthStencilEnable(bool test, bool write, bool stencil)
{
	depthStencil.depthTestEnable = test ? VK_TRUE : VK_FALSE;
	depthStencil.depthWriteEnable = write ? VK_TRUE : VK_FALSE;
	depthStencil.stencilTestEnable = stencil ? VK_TRUE : VK_FALSE;
	return *this;
}

// Sets the stencil behaviour for front and back faces alike. It takes effect only when
// DepthStencilEnable turns the stencil test on.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::Stencil(VkStencilOp failOp, VkStencilOp passOp,
                                                          VkStencilOp depthFailOp, VkCompareOp compareOp,
                                                          uint32_t compareMask, uint32_t writeMask,
                                                          uint32_t reference)
{
	// Filled by position, so the order must stay that of VkStencilOpState: the depth-fail
	// operation comes after the pass operation.
	VkStencilOpState state = {failOp, passOp, depthFailOp, compareOp, compareMask, writeMask, reference};
	depthStencil.front = state;
	depthStencil.back = state;
	return *this;
}

GraphicsPipelineBuilder &GraphicsPipelineBuilder::DepthFunc(VkCompareOp func)
{
	depthStencil.depthCompareOp = func;
	return *this;
}

// With clamping on, fragments beyond the near or far plane have their depth clamped and are not
// clipped away. This needs the device's depth clamp feature.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::DepthClampEnable(bool value)
{
	rasterizer.depthClampEnable = value ? VK_TRUE : VK_FALSE;
	return *this;
}

// The offset added to depth is built from the constant factor and the slope factor times the
// polygon's depth slope, and a nonzero clamp limits it. All three are ignored when enable is
// false.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::DepthBias(bool enable, float biasConstantFactor,
                                                            float biasClamp, float biasSlopeFactor)
{
	rasterizer.depthBiasEnable = enable ? VK_TRUE : VK_FALSE;
	rasterizer.depthBiasConstantFactor = biasConstantFactor;
	rasterizer.depthBiasClamp = biasClamp;
	rasterizer.depthBiasSlopeFactor = biasSlopeFactor;
	return *this;
}

// Call once per colour attachment of the subpass, in the same order. Count and pointer are set in
// Create, unlike those of the other lists.
GraphicsPipelineBuilder &
GraphicsPipelineBuilder::AddColorBlendAttachment(VkPipelineColorBlendAttachmentState state)
{
	colorBlendAttachments.push_back(state);
	return *this;
}

// The shader's entry point must be called main. Only the module handle is stored, so the shader
// must live until Create has run and may be destroyed afterwards.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::AddVertexShader(VulkanShader *shader)
{
	auto stage =
	    MakeVkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
	stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
	stage.module = shader->handle;
	stage.pName = "main";
	shaderStages.push_back(stage);
	pipelineInfo.stageCount = uint32_t(shaderStages.size());
	pipelineInfo.pStages = shaderStages.data();
	return *this;
}

// Works as AddVertexShader does, but this stage also receives the values given to
// FragmentConstant, which Create attaches.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::AddFragmentShader(VulkanShader *shader)
{
	auto stage =
	    MakeVkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
	stage.stage = VK_SHADER_STAGE_FRAGMENT_BIT;
	stage.module = shader->handle;
	stage.pName = "main";
	shaderStages.push_back(stage);
	pipelineInfo.stageCount = uint32_t(shaderStages.size());
	pipelineInfo.pStages = shaderStages.data();
	return *this;
}

// Declares a vertex buffer slot whose data advances once per vertex, not per instance. Stride is
// the distance in bytes from one vertex to the next.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::AddVertexBufferBinding(int index, size_t stride)
{
	vertexInputBindings.push_back({uint32_t(index), uint32_t(stride), VK_VERTEX_INPUT_RATE_VERTEX});
	vertexInputInfo.vertexBindingDescriptionCount = uint32_t(vertexInputBindings.size());
	vertexInputInfo.pVertexBindingDescriptions = vertexInputBindings.data();
	return *this;
}

// The binding must be an index declared with AddVertexBufferBinding, and offset counts bytes from
// the start of a vertex. For a position of three floats followed by a colour, the colour's offset
// is 12.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::AddVertexAttribute(int location, int binding,
                                                                     VkFormat format, size_t offset)
{
	vertexInputAttributes.push_back({uint32_t(location), uint32_t(binding), format, uint32_t(offset)});
	vertexInputInfo.vertexAttributeDescriptionCount = uint32_t(vertexInputAttributes.size());
	vertexInputInfo.pVertexAttributeDescriptions = vertexInputAttributes.data();
	return *this;
}

// A state listed here is taken from the command buffer, which must set it before drawing; the
// value stored in the builder is then ignored.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::AddDynamicState(VkDynamicState state)
{
	dynamicStates.push_back(state);
	dynamicState.dynamicStateCount = uint32_t(dynamicStates.size());
	dynamicState.pDynamicStates = dynamicStates.data();
	return *this;
}

GraphicsPipelineBuilder &GraphicsPipelineBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

// Records a 32-bit specialization constant for the fragment shader. The id must match a
// constant_id in the shader and must not be given twice, as entries are added and not replaced.
GraphicsPipelineBuilder &GraphicsPipelineBuilder::FragmentConstant(uint32_t id, uint32_t value)
{
	VkSpecializationMapEntry entry = {};
	entry.constantID = id;
	// Computed before the value is added, so it is the byte position that value is about to take:
	// 0 for the first constant, 4 for the second, 8 for the third.
	entry.offset = uint32_t(fragmentConstantValues.size() * sizeof(uint32_t));
	entry.size = sizeof(uint32_t);
	fragmentConstantEntries.push_back(entry);
	fragmentConstantValues.push_back(value);
	return *this;
}

std::unique_ptr<VulkanPipeline> GraphicsPipelineBuilder::Create(VulkanDevice *device)
{
	// Done here and not in FragmentConstant, so constants and shaders can be added in any order
	// and the vectors no longer move while Vulkan holds pointers to them.
	if (!fragmentConstantEntries.empty())
	{
		fragmentSpecialization.mapEntryCount = uint32_t(fragmentConstantEntries.size());
		fragmentSpecialization.pMapEntries = fragmentConstantEntries.data();
		fragmentSpecialization.dataSize = fragmentConstantValues.size() * sizeof(uint32_t);
		fragmentSpecialization.pData = fragmentConstantValues.data();
		// Vertex stages are skipped, so the constants reach fragment stages only.
		for (VkPipelineShaderStageCreateInfo &stage : shaderStages)
			if (stage.stage == VK_SHADER_STAGE_FRAGMENT_BIT)
				stage.pSpecializationInfo = &fragmentSpecialization;
	}
	// Without an explicit state, one default is added: blending off, all channels written, which
	// fits a subpass with one colour attachment. It stays in the list, so a second Create finds it
	// there and does not add another.
	if (colorBlendAttachments.empty())
		colorBlendAttachments.push_back(ColorBlendAttachmentBuilder().Create());
	colorBlending.attachmentCount = uint32_t(colorBlendAttachments.size());
	colorBlending.pAttachments = colorBlendAttachments.data();

	VkPipeline pipeline = VK_NULL_HANDLE;
	// The 1 is the number of pipelines to build, matching the single info and handle passed along.
	CheckVulkanError(vkCreateGraphicsPipelines(device->Device, cache, 1, &pipelineInfo, nullptr, &pipeline),
	                 "Could not create graphics pipeline");
	return Named(std::make_unique<VulkanPipeline>(device, pipeline), debugName);
}

ComputePipelineBuilder::ComputePipelineBuilder()
{
	pipelineInfo = MakeVkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
	stageInfo =
	    MakeVkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
}

ComputePipelineBuilder &ComputePipelineBuilder::Cache(VulkanPipelineCache *newCache)
{
	cache = newCache != nullptr ? newCache->handle : VK_NULL_HANDLE;
	return *this;
}

ComputePipelineBuilder &ComputePipelineBuilder::Layout(VulkanPipelineLayout *layout)
{
	pipelineInfo.layout = layout->handle;
	return *this;
}

ComputePipelineBuilder &ComputePipelineBuilder::ComputeShader(VulkanShader *shader)
{
	stageInfo.stage = VK_SHADER_STAGE_COMPUTE_BIT;
	stageInfo.module = shader->handle;
	stageInfo.pName = "main";
	// The stage is copied by value, unlike in the graphics builder, which stores a pointer.
	// Changes to stageInfo count only if they come before this line. Calling ComputeShader again
	// replaces the shader.
	pipelineInfo.stage = stageInfo;
	return *this;
}

ComputePipelineBuilder &ComputePipelineBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

// Layout and ComputeShader must both have been called, since a compute pipeline consists of just
// these two.
std::unique_ptr<VulkanPipeline> ComputePipelineBuilder::Create(VulkanDevice *device)
{
	VkPipeline pipeline = VK_NULL_HANDLE;
	CheckVulkanError(vkCreateComputePipelines(device->Device, cache, 1, &pipelineInfo, nullptr, &pipeline),
	                 "Could not create compute pipeline");
	return Named(std::make_unique<VulkanPipeline>(device, pipeline), debugName);
}

PipelineLayoutBuilder::PipelineLayoutBuilder()
{
	pipelineLayoutInfo =
	    MakeVkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
}

// The order of calls gives the set numbers: the first layout is set 0 in the shaders, the second
// set 1.
PipelineLayoutBuilder &PipelineLayoutBuilder::AddSetLayout(VulkanDescriptorSetLayout *setLayout)
{
	setLayouts.push_back(setLayout->handle);
	pipelineLayoutInfo.setLayoutCount = uint32_t(setLayouts.size());
	pipelineLayoutInfo.pSetLayouts = setLayouts.data();
	return *this;
}

// Offset and size are in bytes and must be multiples of 4. Vulkan lets a shader stage appear in
// one range only, so data shared by vertex and fragment shaders goes into one range with both
// flags.
PipelineLayoutBuilder &PipelineLayoutBuilder::AddPushConstantRange(VkShaderStageFlags stageFlags,
                                                                   size_t offset, size_t size)
{
	pushConstantRanges.push_back({stageFlags, uint32_t(offset), uint32_t(size)});
	pipelineLayoutInfo.pushConstantRangeCount = uint32_t(pushConstantRanges.size());
	pipelineLayoutInfo.pPushConstantRanges = pushConstantRanges.data();
	return *this;
}

PipelineLayoutBuilder &PipelineLayoutBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

std::unique_ptr<VulkanPipelineLayout> PipelineLayoutBuilder::Create(VulkanDevice *device)
{
	VkPipelineLayout layout = VK_NULL_HANDLE;
	CheckVulkanError(vkCreatePipelineLayout(device->Device, &pipelineLayoutInfo, nullptr, &layout),
	                 "Could not create pipeline layout");
	return Named(std::make_unique<VulkanPipelineLayout>(device, layout), debugName);
}

RenderPassBuilder::RenderPassBuilder()
{
	renderPassInfo = MakeVkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
}

// For attachments without stencil data: passes the values on with both stencil operations set to
// don't care.
RenderPassBuilder &RenderPassBuilder::AddAttachment(VkFormat format, VkSampleCountFlagBits samples,
                                                    VkAttachmentLoadOp load, VkAttachmentStoreOp store,
                                                    VkImageLayout initialLayout, VkImageLayout finalLayout)
{
	return AddDepthStencilAttachment(format, samples, load, store, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
	                                 VK_ATTACHMENT_STORE_OP_DONT_CARE, initialLayout, finalLayout);
}

// The order in which attachments are added defines the index used by the attachment refs and by
// the framebuffer's views. For a depth format, load and store apply to depth, while the stencil
// pair applies to stencil.
RenderPassBuilder &
RenderPassBuilder::AddDepthStencilAttachment(VkFormat format, VkSampleCountFlagBits samples,
                                             VkAttachmentLoadOp load, VkAttachmentStoreOp store,
                                             VkAttachmentLoadOp stencilLoad, VkAttachmentStoreOp stencilStore,
                                             VkImageLayout initialLayout, VkImageLayout finalLayout)
{
	VkAttachmentDescription attachment = {};
	attachment.format = format;
	attachment.samples = samples;
	attachment.loadOp = load;
	attachment.storeOp = store;
	attachment.stencilLoadOp = stencilLoad;
	attachment.stencilStoreOp = stencilStore;
	// Vulkan moves the image from initialLayout to finalLayout by itself during the pass. An
	// undefined initial layout lets it discard the old contents, so it does not go with a load
	// operation that keeps them.
	attachment.initialLayout = initialLayout;
	attachment.finalLayout = finalLayout;
	attachments.push_back(attachment);
	renderPassInfo.attachmentCount = uint32_t(attachments.size());
	renderPassInfo.pAttachments = attachments.data();
	return *this;
}

// Makes the first subpass wait for work recorded before the render pass. The stages and accesses
// named as src must finish before those named as dst begin, and the initial layout change of the
// attachments falls in between.
RenderPassBuilder &RenderPassBuilder::AddExternalSubpassDependency(VkPipelineStageFlags srcStageMask,
                                                                   VkPipelineStageFlags dstStageMask,
                                                                   VkAccessFlags srcAccessMask,
                                                                   VkAccessFlags dstAccessMask)
{
	VkSubpassDependency dependency = {};
	dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
	// Always the first subpass; dependencies between later subpasses cannot be expressed here.
	dependency.dstSubpass = 0;
	dependency.srcStageMask = srcStageMask;
	dependency.srcAccessMask = srcAccessMask;
	dependency.dstStageMask = dstStageMask;
	dependency.dstAccessMask = dstAccessMask;
	dependencies.push_back(dependency);
	renderPassInfo.dependencyCount = uint32_t(dependencies.size());
	renderPassInfo.pDependencies = dependencies.data();
	return *this;
}

// Opens a new subpass. The attachment ref methods work on the one opened last, so finish one
// subpass before starting the next.
RenderPassBuilder &RenderPassBuilder::AddSubpass()
{
	VkSubpassDescription subpass = {};
	subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
	subpasses.push_back(subpass);
	// Each SubpassData sits in its own heap object because the subpass descriptions point into it.
	// Held by value in the vector, depthRef would move when another subpass is added, and earlier
	// descriptions would point to freed memory.
	subpassData.push_back(std::make_unique<SubpassData>());
	renderPassInfo.subpassCount = uint32_t(subpasses.size());
	renderPassInfo.pSubpasses = subpasses.data();
	return *this;
}

// Needs an earlier AddSubpass, since back() on an empty vector is undefined. The position among
// these calls is the output location in the fragment shader, while index picks the attachment of
// the render pass.
RenderPassBuilder &RenderPassBuilder::AddColorAttachmentRef(uint32_t index, VkImageLayout layout)
{
	SubpassData &data = *subpassData.back();
	data.colorRefs.push_back({index, layout});
	subpasses.back().colorAttachmentCount = uint32_t(data.colorRefs.size());
	// Taken again after each push_back, which may move the refs. The description is changed in
	// place, so pSubpasses stays valid.
	subpasses.back().pColorAttachments = data.colorRefs.data();
	return *this;
}

// A subpass has one depth-stencil attachment, so a second call for the same subpass replaces the
// first. It too needs an earlier AddSubpass.
RenderPassBuilder &RenderPassBuilder::AddDepthStencilAttachmentRef(uint32_t index, VkImageLayout layout)
{
	SubpassData &data = *subpassData.back();
	data.depthRef = {index, layout};
	subpasses.back().pDepthStencilAttachment = &data.depthRef;
	return *this;
}

RenderPassBuilder &RenderPassBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

std::unique_ptr<VulkanRenderPass> RenderPassBuilder::Create(VulkanDevice *device)
{
	VkRenderPass renderPass = VK_NULL_HANDLE;
	CheckVulkanError(vkCreateRenderPass(device->Device, &renderPassInfo, nullptr, &renderPass),
	                 "Could not create render pass");
	return Named(std::make_unique<VulkanRenderPass>(device, renderPass), debugName);
}

PipelineCacheBuilder::PipelineCacheBuilder()
{
	pipelineCacheInfo = MakeVkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
}

PipelineCacheBuilder &PipelineCacheBuilder::Flags(VkPipelineCacheCreateFlags flags)
{
	pipelineCacheInfo.flags = flags;
	return *this;
}

// Takes a copy of the bytes, so the caller may free its buffer at once. Nothing is checked here;
// Create decides whether the data is used.
PipelineCacheBuilder &PipelineCacheBuilder::InitialData(const void *data, size_t size)
{
	initData.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
	return *this;
}

PipelineCacheBuilder &PipelineCacheBuilder::DebugName(const char *name)
{
	debugName = name;
	return *this;
}

std::unique_ptr<VulkanPipelineCache> PipelineCacheBuilder::Create(VulkanDevice *device)
{
	// Data of another driver, device or version is dropped without a word: the cache starts empty.
	pipelineCacheInfo.initialDataSize = 0;
	pipelineCacheInfo.pInitialData = nullptr;
	// The cache header takes 32 bytes: four 32-bit words and then a 16-byte UUID. Shorter data
	// cannot be checked, and the test keeps the reads below inside the buffer.
	if (initData.size() >= 32)
	{
		// Reads a 32-bit word stored with its lowest byte first, whatever the host's byte order or
		// the buffer's alignment. The bytes 2, 1, 0, 0 give 2 + 256 = 258. Widening each byte
		// first keeps the shift by 24 out of signed overflow.
		auto word = [&](size_t at)
		{
			return uint32_t(initData[at]) | uint32_t(initData[at + 1]) << 8 |
			       uint32_t(initData[at + 2]) << 16 | uint32_t(initData[at + 3]) << 24;
		};
		const VkPhysicalDeviceProperties &properties = device->PhysicalDevice.Properties.Properties;
		// Offset 4 holds the header version, 8 the vendor, 12 the device and 16 the UUID, which
		// drivers change when their cache format changes. All four must match this device.
		if (word(4) == 1 && word(8) == properties.vendorID && word(12) == properties.deviceID &&
		    memcmp(initData.data() + 16, properties.pipelineCacheUUID, VK_UUID_SIZE) == 0)
		{
			// The whole blob goes to Vulkan, header included, because the driver expects to find
			// the header at its start.
			pipelineCacheInfo.initialDataSize = initData.size();
			pipelineCacheInfo.pInitialData = initData.data();
		}
	}
	VkPipelineCache pipelineCache = VK_NULL_HANDLE;
	CheckVulkanError(vkCreatePipelineCache(device->Device, &pipelineCacheInfo, nullptr, &pipelineCache),
	                 "Could not create pipeline cache");
	return Named(std::make_unique<VulkanPipelineCache>(device, pipelineCache), debugName);
}
