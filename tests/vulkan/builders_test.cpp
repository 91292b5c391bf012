// The builders' and collectors' edge cases on the create infos and commands they hand to
// Vulkan, recorded by wrapping the device's entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vulkan/shaderbuilder.h"
#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkancommands.h"
#include "vulkan/vulkanerror.h"
#include "vulkantest.h"

namespace
{
	// Holds what the wrappers below see, plus two switches that make wrapped calls fail. SetUp
	// assigns {} to it, so a test starts with empty lists, a zero count and both switches off.
	struct FRecorded
	{
		std::vector<uint32_t> CommandPoolFamilies;
		// Replaced at each pipeline creation, not appended. The states are copied out because the
		// create info need not outlive the call.
		std::vector<VkPipelineColorBlendAttachmentState> BlendAttachments;
		// One entry per cache creation, in call order. A 0 means the builder created the cache
		// without handing over any data.
		std::vector<size_t> CacheDataSizes;
		// Grows over every copy command until a test clears it.
		std::vector<VkBufferCopy> Copies;
		int UpdateDescriptorCalls = 0;
		// Memory, buffer and image barrier counts, in that order, of the latest barrier command.
		std::vector<uint32_t> BarrierCounts;
		bool FailMaps = false;
		bool FailSetAllocations = false;
	};
	FRecorded Recorded;
	// The wrappers are lambdas without captures, since they have to convert to plain function
	// pointers. They can therefore reach the saved entry points only through variables at
	// namespace scope.
	PFN_vkCreateCommandPool RealCreateCommandPool;
	PFN_vkCreateGraphicsPipelines RealCreateGraphicsPipelines;
	PFN_vkCreatePipelineCache RealCreatePipelineCache;
	PFN_vkCmdCopyBuffer RealCmdCopyBuffer;
	PFN_vkUpdateDescriptorSets RealUpdateDescriptorSets;
	PFN_vkCmdPipelineBarrier RealCmdPipelineBarrier;
	PFN_vkMapMemory RealMapMemory;
	PFN_vkAllocateDescriptorSets RealAllocateDescriptorSets;

	// Swaps the global entry pointers for wrappers that record and then forward. It has to run
	// once per loading of those pointers: a second run on already wrapped ones would save a
	// wrapper as the real function, and the call would recurse without end.
	void WrapDevice(VkDevice)
	{
		RealCreateCommandPool = vkCreateCommandPool;
		vkCreateCommandPool = [](VkDevice device, const VkCommandPoolCreateInfo *info,
		                         const VkAllocationCallbacks *callbacks, VkCommandPool *pool)
		{
			Recorded.CommandPoolFamilies.push_back(info->queueFamilyIndex);
			return RealCreateCommandPool(device, info, callbacks, pool);
		};
		RealCreateGraphicsPipelines = vkCreateGraphicsPipelines;
		vkCreateGraphicsPipelines = [](VkDevice device, VkPipelineCache cache, uint32_t count,
		                               const VkGraphicsPipelineCreateInfo *infos,
		                               const VkAllocationCallbacks *callbacks, VkPipeline *pipelines)
		{
			// Looks at the first pipeline alone and follows pColorBlendState unchecked, so a
			// pipeline made in these tests must carry a blend state.
			const VkPipelineColorBlendStateCreateInfo *blend = infos[0].pColorBlendState;
			Recorded.BlendAttachments.assign(blend->pAttachments,
			                                 blend->pAttachments + blend->attachmentCount);
			return RealCreateGraphicsPipelines(device, cache, count, infos, callbacks, pipelines);
		};
		RealCreatePipelineCache = vkCreatePipelineCache;
		vkCreatePipelineCache = [](VkDevice device, const VkPipelineCacheCreateInfo *info,
		                           const VkAllocationCallbacks *callbacks, VkPipelineCache *cache)
		{
			Recorded.CacheDataSizes.push_back(info->initialDataSize);
			return RealCreatePipelineCache(device, info, callbacks, cache);
		};
		RealCmdCopyBuffer = vkCmdCopyBuffer;
		vkCmdCopyBuffer =
		    [](VkCommandBuffer cmd, VkBuffer src, VkBuffer dst, uint32_t count, const VkBufferCopy *regions)
		{
			Recorded.Copies.insert(Recorded.Copies.end(), regions, regions + count);
			RealCmdCopyBuffer(cmd, src, dst, count, regions);
		};
		RealUpdateDescriptorSets = vkUpdateDescriptorSets;
		vkUpdateDescriptorSets = [](VkDevice device, uint32_t writeCount, const VkWriteDescriptorSet *writes,
		                            uint32_t copyCount, const VkCopyDescriptorSet *copies)
		{
			// Counts calls, not writes, so a call with zero writes would show as well.
			Recorded.UpdateDescriptorCalls++;
			RealUpdateDescriptorSets(device, writeCount, writes, copyCount, copies);
		};
		RealCmdPipelineBarrier = vkCmdPipelineBarrier;
		vkCmdPipelineBarrier = [](VkCommandBuffer cmd, VkPipelineStageFlags src, VkPipelineStageFlags dst,
		                          VkDependencyFlags flags, uint32_t memoryCount,
		                          const VkMemoryBarrier *memory, uint32_t bufferCount,
		                          const VkBufferMemoryBarrier *buffers, uint32_t imageCount,
		                          const VkImageMemoryBarrier *images)
		{
			Recorded.BarrierCounts = {memoryCount, bufferCount, imageCount};
			RealCmdPipelineBarrier(cmd, src, dst, flags, memoryCount, memory, bufferCount, buffers,
			                       imageCount, images);
		};
		RealMapMemory = vkMapMemory;
		vkMapMemory = [](VkDevice device, VkDeviceMemory memory, VkDeviceSize offset, VkDeviceSize size,
		                 VkMemoryMapFlags flags, void **data)
		{
			// Returns before the driver is reached, so nothing gets mapped and *data keeps its old
			// value.
			if (Recorded.FailMaps) return VK_ERROR_MEMORY_MAP_FAILED;
			return RealMapMemory(device, memory, offset, size, flags, data);
		};
		RealAllocateDescriptorSets = vkAllocateDescriptorSets;
		vkAllocateDescriptorSets =
		    [](VkDevice device, const VkDescriptorSetAllocateInfo *info, VkDescriptorSet *sets)
		{
			// Fails whatever the pool could still hold, which makes the outcome independent of the
			// driver.
			if (Recorded.FailSetAllocations) return VK_ERROR_OUT_OF_POOL_MEMORY;
			return RealAllocateDescriptorSets(device, info, sets);
		};
	}

	// Gives a test a device whose entry points are wrapped. Objects made in a test body are locals
	// and die before TearDown, so they are gone when the fixture lets go of its device.
	class Builders : public VulkanTest::DeviceTest
	{
	protected:
		void SetUp() override
		{
			DeviceTest::SetUp();
			Recorded = {};
			// Must be set before the device is created below, because the wrapping happens through
			// this hook during that creation.
			VulkanEntryHooks.AfterDevice = WrapDevice;
			Instance = CreateInstance();
			Device = VulkanDeviceBuilder().Create(Instance);
		}
		void TearDown() override
		{
			// The device goes before the instance, as Vulkan wants children destroyed before their
			// parent.
			Device.reset();
			Instance.reset();
			// Without this reset, devices created by later fixtures would be wrapped too.
			VulkanEntryHooks = {};
			DeviceTest::TearDown();
		}

		// Returns the message of a CVulkanError, or an empty string when the action does not
		// throw. Comparing with a message therefore also fails if no error came. Exceptions of
		// other types pass through and fail the test.
		std::string ErrorOf(const std::function<void()> &action)
		{
			try
			{
				action();
			}
			catch (const CVulkanError &error)
			{
				return error.what();
			}
			return "";
		}

		std::shared_ptr<VulkanInstance> Instance;
		std::shared_ptr<VulkanDevice> Device;
	};

	TEST_F(Builders, ABufferIsAtLeastSixteenBytes)
	{
		// A request for 1 byte is raised to 16, and the buffer's size field reports the raised
		// value, not the requested one.
		auto buffer = BufferBuilder().Size(1).Usage(VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT).Create(Device.get());
		EXPECT_EQ(buffer->size, 16u);
		auto aligned = BufferBuilder()
		                   .Size(100)
		                   .Usage(VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT)
		                   .MinAlignment(4096)
		                   .Create(Device.get());
		VmaAllocationInfo info;
		// The alignment applies to the place in device memory, so the allocation's offset is
		// checked: it has to be a multiple of 4096, 0 included.
		vmaGetAllocationInfo(Device->Allocator, aligned->allocation, &info);
		EXPECT_EQ(info.offset % 4096, 0u);
	}

	TEST_F(Builders, AViewOfZeroLevelsAndLayersCoversTheWholeImage)
	{
		// The arguments are width, height, levels and layers. Five levels are the full chain of a
		// 16-pixel side: 16, 8, 4, 2, 1.
		auto image = ImageBuilder()
		                 .Size(16, 16, 5, 2)
		                 .Format(VK_FORMAT_R8G8B8A8_UNORM)
		                 .Usage(VK_IMAGE_USAGE_SAMPLED_BIT)
		                 .Create(Device.get());
		ImageViewBuilder builder;
		// No level or layer count is passed, so the builder has to take 5 and 2 from the image.
		// The array view type is needed for the view to hold both layers.
		builder.Type(VK_IMAGE_VIEW_TYPE_2D_ARRAY).Image(image.get(), VK_FORMAT_R8G8B8A8_UNORM);
		EXPECT_EQ(builder.viewInfo.subresourceRange.levelCount, 5u);
		EXPECT_EQ(builder.viewInfo.subresourceRange.layerCount, 2u);
		EXPECT_NE(builder.Create(Device.get()), nullptr);
	}

	TEST_F(Builders, ImagesVulkanLeavesUndefinedAreRefused)
	{
		const std::string message = "Could not create vulkan image: zero size, mip levels or layers, or more "
		                            "mip levels than the size has";
		struct Case
		{
			int width, height, levels, layers;
		};
		// The first four cases zero one value each: width, height, levels, layers. The last asks
		// for 7 levels of a 32x8 image, whose longer side gives 6: 32, 16, 8, 4, 2, 1.
		for (Case c : {Case{0, 16, 1, 1}, Case{16, 0, 1, 1}, Case{16, 16, 0, 1}, Case{16, 16, 1, 0},
		               Case{32, 8, 7, 1}})
		{
			ImageBuilder builder;
			builder.Size(c.width, c.height, c.levels, c.layers)
			    .Format(VK_FORMAT_R8G8B8A8_UNORM)
			    .Usage(VK_IMAGE_USAGE_SAMPLED_BIT);
			EXPECT_EQ(ErrorOf([&] { builder.Create(Device.get()); }), message) << c.width << "x" << c.height;
			// The same settings that make Create throw make TryCreate return null, so a caller can
			// choose how to hear of the refusal.
			EXPECT_EQ(builder.TryCreate(Device.get()), nullptr);
		}
		// Six levels fit a 32-pixel side.
		EXPECT_NE(ImageBuilder()
		              .Size(32, 8, 6)
		              .Format(VK_FORMAT_R8G8B8A8_UNORM)
		              .Usage(VK_IMAGE_USAGE_SAMPLED_BIT)
		              .Create(Device.get()),
		          nullptr);
		// A working render pass is needed so that the framebuffer is refused for its zero width
		// and not for a missing pass.
		auto pass = RenderPassBuilder()
		                .AddAttachment(VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT,
		                               VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
		                               VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL)
		                .AddSubpass()
		                .AddColorAttachmentRef(0, VK_IMAGE_LAYOUT_GENERAL)
		                .Create(Device.get());
		EXPECT_EQ(
		    ErrorOf([&] { FramebufferBuilder().RenderPass(pass.get()).Size(0, 8).Create(Device.get()); }),
		    "Could not create framebuffer: zero size or layers");
	}

	TEST_F(Builders, APoolAlwaysFreesSingleSets)
	{
		DescriptorPoolBuilder builder;
		// Flags(0) asks for no flags at all, yet the free bit must remain. Vulkan does not allow
		// single sets to be freed from a pool created without it.
		builder.Flags(0).AddPoolSize(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1);
		EXPECT_EQ(builder.poolInfo.flags,
		          VkDescriptorPoolCreateFlags(VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT));
		EXPECT_NE(builder.Create(Device.get()), nullptr);
	}

	TEST_F(Builders, ASetThePoolCannotHoldIsRefusedWithTheBackEndsMessage)
	{
		auto layout = DescriptorSetLayoutBuilder()
		                  .AddBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
		                  .Create(Device.get());
		auto pool =
		    DescriptorPoolBuilder().AddPoolSize(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1).Create(Device.get());
		// Drivers may hand out sets beyond a pool's size: the refusal is the driver's answer.
		Recorded.FailSetAllocations = true;
		// The text after the colon is the wording for VK_ERROR_OUT_OF_POOL_MEMORY, the code the
		// wrapper returns.
		EXPECT_EQ(ErrorOf([&] { pool->Allocate(layout.get()); }),
		          "Could not allocate descriptor sets: out of pool memory");
	}

	TEST_F(Builders, BindingFlagsAreChainedFromTheFirstFlaggedBindingForEveryBinding)
	{
		DescriptorSetLayoutBuilder plain;
		plain.AddBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT);
		plain.AddBinding(1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT);
		// While no binding has flags, nothing is chained, so plain layouts do not depend on the
		// binding-flags structure.
		EXPECT_EQ(plain.layoutInfo.pNext, nullptr);
		plain.AddBinding(2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4, VK_SHADER_STAGE_FRAGMENT_BIT,
		                 VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT);
		// The chain points at a member of the builder itself, so layoutInfo can be used only while
		// the builder is alive.
		ASSERT_EQ(plain.layoutInfo.pNext, &plain.bindingFlagsInfo);
		// Vulkan pairs flags with bindings by index and wants as many flags as bindings. The two
		// bindings added earlier without flags are filled in with 0, and the third gets the real
		// value, which makes 3.
		EXPECT_EQ(plain.bindingFlagsInfo.bindingCount, 3u);
		EXPECT_EQ(plain.bindingFlagsInfo.pBindingFlags[0], 0u);
		EXPECT_EQ(plain.bindingFlagsInfo.pBindingFlags[2],
		          VkDescriptorBindingFlags(VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT));
	}

	TEST_F(Builders, AnUnsupportedSampleCountIsNotSupported)
	{
		ImageBuilder builder;
		builder.Size(16, 16).Format(VK_FORMAT_R8G8B8A8_UNORM).Usage(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
		EXPECT_TRUE(builder.IsFormatSupported(Device.get(), VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT));
		// Nothing else in the builder changes, so the sample count decides the second answer. This
		// counts on the test's device not offering 64 samples for this format.
		builder.Samples(VK_SAMPLE_COUNT_64_BIT);
		EXPECT_FALSE(builder.IsFormatSupported(Device.get()));
	}

	TEST_F(Builders, ACommandPoolWithoutAFamilyUsesTheGraphicsFamily)
	{
		auto pool = CommandPoolBuilder().Create(Device.get());
		// The whole list is compared, so a second pool created since SetUp cleared the record
		// would fail the test as well.
		EXPECT_EQ(Recorded.CommandPoolFamilies, std::vector<uint32_t>{uint32_t(Device->GraphicsFamily)});
	}

	TEST_F(Builders, APipelineWithoutBlendAttachmentsGetsOneThatWritesEverything)
	{
		auto pass = RenderPassBuilder()
		                .AddAttachment(VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT,
		                               VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE,
		                               VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL)
		                .AddSubpass()
		                .AddColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		                .Create(Device.get());
		auto layout = PipelineLayoutBuilder().Create(Device.get());
		auto vertex = ShaderBuilder()
		                  .Type(0)
		                  .AddSource("v.glsl", "#version 450\nvoid main() { gl_Position = vec4(0); }\n")
		                  .Create("v", Device.get());
		// No blend attachment is added, although the subpass has one color attachment. Vulkan
		// expects a blend state for it, so the builder must supply a default.
		GraphicsPipelineBuilder builder;
		builder.AddVertexShader(vertex.get())
		    .Layout(layout.get())
		    .RenderPass(pass.get())
		    .Viewport(0, 0, 8, 8)
		    .Scissor(0, 0, 8, 8)
		    .Stencil(VK_STENCIL_OP_KEEP, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_ZERO, VK_COMPARE_OP_EQUAL, 0xff,
		             0x0f, 3);
		// One Stencil call sets both faces. The structure is made of seven 32-bit fields without
		// padding, so comparing bytes compares values.
		EXPECT_EQ(memcmp(&builder.depthStencil.front, &builder.depthStencil.back, sizeof(VkStencilOpState)),
		          0);
		// The second argument is the pass operation and the last one the reference. Checking them
		// shows that the arguments reach the right fields, which equal faces alone would not.
		EXPECT_EQ(builder.depthStencil.front.passOp, VK_STENCIL_OP_REPLACE);
		EXPECT_EQ(builder.depthStencil.back.reference, 3u);
		auto pipeline = builder.Create(Device.get());
		// An assertion rather than an expectation, because the lines below index the first
		// element.
		ASSERT_EQ(Recorded.BlendAttachments.size(), 1u);
		EXPECT_EQ(Recorded.BlendAttachments[0].blendEnable, VkBool32(VK_FALSE));
		// 0xf is the red, green, blue and alpha bits together: 1 + 2 + 4 + 8.
		EXPECT_EQ(Recorded.BlendAttachments[0].colorWriteMask, VkColorComponentFlags(0xf));
		// One and zero mean that the source replaces the destination, so the factors agree with
		// blending being off.
		EXPECT_EQ(Recorded.BlendAttachments[0].srcColorBlendFactor, VK_BLEND_FACTOR_ONE);
		EXPECT_EQ(Recorded.BlendAttachments[0].dstColorBlendFactor, VK_BLEND_FACTOR_ZERO);
	}

	TEST_F(Builders, ARenderPassKeepsTheFirstSubpassReferences)
	{
		RenderPassBuilder builder;
		builder.AddAttachment(VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
		                      VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
		                      VK_IMAGE_LAYOUT_GENERAL);
		builder.AddAttachment(VK_FORMAT_R8G8B8A8_UNORM, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
		                      VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
		                      VK_IMAGE_LAYOUT_GENERAL);
		builder.AddSubpass().AddColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
		builder.AddSubpass().AddColorAttachmentRef(1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
		// Called on the builder without a new AddSubpass, so the reference goes to the latest
		// subpass, which then has two.
		builder.AddColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
		ASSERT_EQ(builder.renderPassInfo.subpassCount, 2u);
		EXPECT_EQ(builder.subpasses[0].colorAttachmentCount, 1u);
		// Vulkan reads the references through this pointer. It must still lead to the first
		// subpass's own reference after later calls added another subpass and more references.
		EXPECT_EQ(builder.subpasses[0].pColorAttachments[0].attachment, 0u);
		// One reference from the chained call and one from the separate call; the first subpass
		// stays at one.
		EXPECT_EQ(builder.subpasses[1].colorAttachmentCount, 2u);
		EXPECT_EQ(builder.subpasses[1].pColorAttachments[0].attachment, 1u);
		// The attachment was added with a clear load operation, which must not spill over to the
		// stencil part.
		EXPECT_EQ(builder.attachments[0].stencilLoadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
	}

	TEST_F(Builders, CacheDataIsUsedOnlyWithTheDevicesHeader)
	{
		auto first = PipelineCacheBuilder().Create(Device.get());
		size_t size = 0;
		// The usual two calls: the first one, with a null pointer, gives the size and the second
		// fills a buffer of that size.
		ASSERT_EQ(vkGetPipelineCacheData(Device->Device, first->handle, &size, nullptr), VK_SUCCESS);
		std::vector<uint8_t> data(size);
		ASSERT_EQ(vkGetPipelineCacheData(Device->Device, first->handle, &size, data.data()), VK_SUCCESS);
		// Vulkan's version-one cache header takes 32 bytes: four 32-bit values and a 16-byte UUID.
		// The edits below index up to byte 31.
		ASSERT_GE(data.size(), 32u);

		std::vector<std::vector<uint8_t>> refused(5, data);
		// One byte short of a full header, so the length has to be checked before the fields are
		// read.
		refused[0].resize(31);
		// Each of these copies breaks one header field: the version at byte 4, the vendor at 8,
		// the device at 12 and the last UUID byte at 31. Flipping a bit guarantees a difference
		// whatever the device's own value is.
		refused[1][4] = 2;
		refused[2][8] ^= 1;
		refused[3][12] ^= 1;
		refused[4][31] ^= 0x80;
		// Drops the entry left by the first cache, which was created without data.
		Recorded.CacheDataSizes.clear();
		auto used = PipelineCacheBuilder().InitialData(data.data(), data.size()).Create(Device.get());
		for (const auto &bytes : refused)
			PipelineCacheBuilder().InitialData(bytes.data(), bytes.size()).Create(Device.get());
		// Refused data does not stop the creation: all six caches are created, the first with the
		// full data and the other five with size 0.
		EXPECT_EQ(Recorded.CacheDataSizes, (std::vector<size_t>{data.size(), 0, 0, 0, 0, 0}));
	}

	TEST_F(Builders, TheCollectorsRecordWhatTheyHoldAndNothingWhenEmpty)
	{
		auto pool = CommandPoolBuilder().Create(Device.get());
		auto cmd = pool->CreateBuffer();
		// The barrier and the copies below are recorded into this command buffer, which has to be
		// in the recording state for them.
		cmd->Begin();
		auto image = ImageBuilder()
		                 .Size(4, 4)
		                 .Format(VK_FORMAT_R8G8B8A8_UNORM)
		                 .Usage(VK_IMAGE_USAGE_SAMPLED_BIT)
		                 .Create(Device.get());
		PipelineBarrier()
		    .AddImage(image.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 0,
		              VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
		    .Execute(cmd.get(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
		EXPECT_EQ(Recorded.BarrierCounts, (std::vector<uint32_t>{0, 0, 1}));

		// With nothing collected, Execute has to return before it reaches Vulkan, so the call
		// count stays 0.
		WriteDescriptors().Execute(Device.get());
		EXPECT_EQ(Recorded.UpdateDescriptorCalls, 0);

		auto target = BufferBuilder().Size(64).Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT).Create(Device.get());
		EXPECT_EQ(BufferTransfer().Execute(Device.get(), cmd.get()), nullptr);
		// An entry whose two parts are both null and empty counts as nothing to copy: no staging
		// buffer is made and no command is recorded.
		EXPECT_EQ(BufferTransfer()
		              .AddBuffer(target.get(), 4, nullptr, 0, nullptr, 0)
		              .Execute(Device.get(), cmd.get()),
		          nullptr);
		EXPECT_TRUE(Recorded.Copies.empty());

		uint8_t ten[10] = {}, six[6] = {};
		// Two pieces go one after the other to offset 8 of the target. The caller gets the staging
		// buffer and has to keep it until the commands have run; here it lives past the fence
		// wait.
		auto staging =
		    BufferTransfer().AddBuffer(target.get(), 8, ten, 10, six, 6).Execute(Device.get(), cmd.get());
		ASSERT_NE(staging, nullptr);
		// 10 + 6 bytes. This is also the smallest size a buffer can have, so the offsets below are
		// what shows the packing.
		EXPECT_EQ(staging->size, 16u);
		ASSERT_EQ(Recorded.Copies.size(), 2u);
		EXPECT_EQ(Recorded.Copies[0].srcOffset, 0u);
		EXPECT_EQ(Recorded.Copies[0].dstOffset, 8u);
		EXPECT_EQ(Recorded.Copies[0].size, 10u);
		// The second piece starts where the first ends on both sides: 0 + 10 = 10 in the staging
		// buffer and 8 + 10 = 18 in the target.
		EXPECT_EQ(Recorded.Copies[1].srcOffset, 10u);
		EXPECT_EQ(Recorded.Copies[1].dstOffset, 18u);
		EXPECT_EQ(Recorded.Copies[1].size, 6u);

		// The two copies recorded above must go, or the check after the failed mapping could not
		// tell whether a new one was added.
		Recorded.Copies.clear();
		Recorded.FailMaps = true;
		EXPECT_EQ(
		    ErrorOf([&]
		            { BufferTransfer().AddBuffer(target.get(), ten, 10).Execute(Device.get(), cmd.get()); }),
		    "Could not map staging buffer");
		Recorded.FailMaps = false;
		// The mapping fails before any copy is recorded, so the command buffer has no copy from a
		// buffer that was never filled.
		EXPECT_TRUE(Recorded.Copies.empty());
		cmd->End();

		QueueSubmit submit;
		submit.AddCommandBuffer(cmd.get());
		EXPECT_EQ(submit.submitInfo.waitSemaphoreCount, 0u);
		auto fence = FenceBuilder().Create(Device.get());
		submit.Execute(Device.get(), fence.get());
		// Waits up to five seconds, given in nanoseconds. The command buffer, image and buffers
		// are locals that must not be destroyed while the queue still uses them.
		EXPECT_EQ(vkWaitForFences(Device->Device, 1, &fence->handle, VK_TRUE, 5000000000ull), VK_SUCCESS);
	}
} // namespace
