// A triangle drawn offscreen through the builders, the transfer and the descriptor writes, read
// back pixel by pixel against the test's own rasteriser.
#include <gtest/gtest.h>

#include <cstring>

#include "vulkantest.h"
#include "vulkantriangle.h"

namespace
{
	class OffscreenTriangle : public VulkanTest::DeviceTest
	{
	};

	TEST_F(OffscreenTriangle, MatchesTheReferenceRasteriser)
	{
		const int width = 64, height = 48;
		auto instance = CreateInstance();
		auto device = VulkanDeviceBuilder().Create(instance);
		// The layout passed here is the one the copy below names for the target. No image barrier
		// is recorded between the drawing and the copy, so the two must stay the same.
		VulkanTriangle::FScene scene(device.get(), VK_FORMAT_R8G8B8A8_UNORM, width, height,
		                             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);

		// Both usages are needed: the triangle is drawn into the image as an attachment and then
		// copied out of it.
		auto target = ImageBuilder()
		                  .Size(width, height)
		                  .Format(VK_FORMAT_R8G8B8A8_UNORM)
		                  .Usage(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT)
		                  .DebugName("Test.Target")
		                  .Create(device.get());
		auto view = ImageViewBuilder()
		                .Image(target.get(), VK_FORMAT_R8G8B8A8_UNORM)
		                .DebugName("Test.TargetView")
		                .Create(device.get());
		auto framebuffer = scene.Framebuffer(view.get());
		// Four bytes a pixel, 64 * 48 * 4 = 12288 in all, in memory that the CPU can map and read.
		auto readback = BufferBuilder()
		                    .Size(size_t(width) * height * 4)
		                    .Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VMA_MEMORY_USAGE_GPU_TO_CPU)
		                    .DebugName("Test.Readback")
		                    .Create(device.get());

		auto cmd = scene.CommandPool->CreateBuffer();
		cmd->Begin();
		scene.Record(cmd.get(), framebuffer.get());
		// The zeroed row length and image height mean tightly packed rows, which the offset (y *
		// width + x) * 4 relies on when the pixels are read.
		VkBufferImageCopy region = {};
		region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
		region.imageExtent = {uint32_t(width), uint32_t(height), 1};
		cmd->copyImageToBuffer(target->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback->buffer, 1,
		                       &region);
		// The fence only tells that the work has finished. This barrier is what makes the copy's
		// writes visible to the host's reads through the mapping.
		PipelineBarrier()
		    .AddBuffer(readback.get(), VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT)
		    .Execute(cmd.get(), VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT);
		cmd->End();
		auto fence = FenceBuilder().DebugName("Test.Fence").Create(device.get());
		QueueSubmit().AddCommandBuffer(cmd.get()).Execute(device.get(), fence.get());
		// The timeout is in nanoseconds, so this waits five seconds at most; after a timeout the
		// buffer must not be read.
		ASSERT_EQ(vkWaitForFences(device->Device, 1, &fence->handle, VK_TRUE, 5000000000ull), VK_SUCCESS);

		const uint8_t *pixels = static_cast<const uint8_t *>(readback->Map(0, readback->size));
		ASSERT_NE(pixels, nullptr);
		std::vector<uint8_t> expected =
		    VulkanTriangle::Reference(width, height, VulkanTriangle::Vertices(width, height));
		int coverageFaults = 0, colourFaults = 0, covered = 0;
		for (int y = 0; y < height; y++)
		{
			for (int x = 0; x < width; x++)
			{
				const uint8_t *got = pixels + (y * width + x) * 4;
				const uint8_t *want = &expected[size_t(y * width + x) * 4];
				// A pixel counts as covered when its four bytes differ from the clear colour, so
				// the triangle's own colours must never equal it.
				bool wantClear = memcmp(want, VulkanTriangle::ClearBytes, 4) == 0;
				bool gotClear = memcmp(got, VulkanTriangle::ClearBytes, 4) == 0;
				covered += !wantClear;
				// Where only one side is covered the colours cannot agree, so the pixel counts as
				// one coverage fault and its channels are skipped. Only the first five are
				// printed, but all are counted.
				if (wantClear != gotClear)
				{
					if (coverageFaults++ < 5) ADD_FAILURE() << "coverage differs at " << x << "," << y;
					continue;
				}
				for (int c = 0; c < 4; c++)
				{
					// One step of difference in a channel is allowed for rounding: 127 for 128
					// passes, 126 does not. The counter stands after the && so that it grows only
					// for channels beyond that tolerance.
					if (std::abs(int(got[c]) - int(want[c])) > 1 && colourFaults++ < 5)
						ADD_FAILURE() << "colour differs at " << x << "," << y << " channel " << c << ": "
						              << int(got[c]) << " for " << int(want[c]);
				}
			}
		}
		readback->Unmap();
		// More than 768 of the 3072 pixels must be covered, otherwise an empty reference would
		// match an empty picture.
		EXPECT_GT(covered, width * height / 4);
		EXPECT_EQ(coverageFaults, 0);
		EXPECT_EQ(colourFaults, 0);
	}
} // namespace
