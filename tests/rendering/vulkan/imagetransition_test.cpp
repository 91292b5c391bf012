// The layout table of the device's image transitions, without a device: which layouts an image
// may leave or enter, the masks a general image takes, and a refused transition leaving the
// image's layout as it was.
#include <gtest/gtest.h>

#include <string>

#include "framework/vulkanbackend/textures.h"
#include "vulkan/vulkanerror.h"

namespace
{
	// The message of the error `run` raises, empty when none.
	template <class F> std::string ErrorOf(F run)
	{
		try
		{
			run();
		}
		catch (const CVulkanError &e)
		{
			return e.what();
		}
		return "";
	}
} // namespace

TEST(VkImageTransitionTable, NoImageEntersUndefinedAndTheSwapChainsAndReadOnlyDepthLayoutsAreRefused)
{
	const struct
	{
		VkImageLayout From, To;
		const char *Error;
	} cases[] = {
	    {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_UNDEFINED,
	     "Unimplemented dst image layout transition\n"},
	    {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
	     "Unimplemented dst image layout transition\n"},
	    {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
	     "Unimplemented dst image layout transition\n"},
	    {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
	     "Unimplemented src image layout transition\n"},
	    {VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
	     "Unimplemented src image layout transition\n"},
	};
	for (const auto &c : cases)
	{
		VkImageResource image;
		image.Layout = c.From;
		EXPECT_EQ(ErrorOf([&] { VkImageTransition().AddImage(&image, c.To, false); }), c.Error)
		    << c.From << " to " << c.To;
		EXPECT_EQ(image.Layout, c.From);
	}
	// An image already in the layout asked for makes no barrier, whatever the table says.
	VkImageResource undefined;
	EXPECT_EQ(ErrorOf([&] { VkImageTransition().AddImage(&undefined, VK_IMAGE_LAYOUT_UNDEFINED, true); }),
	          "");
}

TEST(VkImageTransitionTable, AGeneralImageWaitsForNothingOnEitherSide)
{
	for (bool source : {true, false})
	{
		VkAccessFlags access = ~0u;
		VkPipelineStageFlags stage = 0;
		if (source)
			VkImageTransition::SrcLayoutMasks(VK_IMAGE_LAYOUT_GENERAL, access, stage);
		else
			VkImageTransition::DstLayoutMasks(VK_IMAGE_LAYOUT_GENERAL, access, stage);
		EXPECT_EQ(access, 0u) << source;
		EXPECT_EQ(stage, VkPipelineStageFlags(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT)) << source;
	}
	VkAccessFlags access = ~0u;
	VkPipelineStageFlags stage = 0;
	VkImageTransition::SrcLayoutMasks(VK_IMAGE_LAYOUT_UNDEFINED, access, stage);
	EXPECT_EQ(access, 0u);
	EXPECT_EQ(stage, VkPipelineStageFlags(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT));
}
