// The debug messenger's callback, called directly with made-up messages. Its printed-message
// set and count last the whole process, so these tests have a program of their own and run in
// the order written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vulkan/vulkaninstance.h"
#include "vulkantest.h"

namespace
{
	struct FPrinted
	{
		std::string label, text;
	};
	// Cleared for each test, unlike the callback's own set and count, which carry over.
	std::vector<FPrinted> Printed;

	void Record(const char *label, const std::string &text)
	{
		Printed.push_back({label, text});
	}

	// Builds the callback data around the text and calls the callback as Vulkan would. It also
	// checks on each call that the answer is false, since true would ask the layer to abort the
	// Vulkan call behind the message.
	void
	Send(const char *text,
	     VkDebugUtilsMessageSeverityFlagBitsEXT severity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT,
	     std::vector<const char *> objectNames = {})
	{
		std::vector<VkDebugUtilsObjectNameInfoEXT> objects;
		for (const char *name : objectNames)
		{
			auto object = MakeVkStruct<VkDebugUtilsObjectNameInfoEXT>(
			    VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT);
			object.pObjectName = name;
			objects.push_back(object);
		}
		auto data = MakeVkStruct<VkDebugUtilsMessengerCallbackDataEXT>(
		    VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT);
		data.pMessage = text;
		// The pointer is taken after the last push_back, as a growing vector could move its
		// elements.
		data.objectCount = uint32_t(objects.size());
		data.pObjects = objects.data();
		EXPECT_EQ(VulkanInstance::DebugCallback(severity, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
		                                        &data, nullptr),
		          VkBool32(VK_FALSE));
	}

	class DebugCallback : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Printed.clear();
			VulkanPrintLog = Record;
		}
		void TearDown() override { VulkanPrintLog = VulkanPrintLogToStandardError; }
	};

	TEST_F(DebugCallback, AThreePartMessageKeepsItsThirdPartUpToTheCitationWithTheObjectNames)
	{
		// Split at the bars, the third part is kept and cut before "The Vulkan spec states:". The
		// object without a name appears as <noname>.
		Send("Validation Error: [ VUID-x ] | MessageID = 0x1 | The image is bad. The Vulkan spec states: "
		     "never",
		     VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, {"SceneColor", nullptr});
		ASSERT_EQ(Printed.size(), 1u);
		EXPECT_EQ(Printed[0].label, "vulkan warning");
		EXPECT_EQ(Printed[0].text, "The image is bad. (SceneColor, <noname>)");
	}

	TEST_F(DebugCallback, AMessageOfAnotherShapeIsPrintedWholeWithoutObjectNames)
	{
		// Two parts and four parts: neither has the expected three, so even the citation stays in
		// the text.
		Send("one | two", VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, {"Named"});
		Send("a | b | c | d The Vulkan spec states: x", VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT,
		     {"Named"});
		ASSERT_EQ(Printed.size(), 2u);
		EXPECT_EQ(Printed[0].text, "one | two");
		EXPECT_EQ(Printed[1].text, "a | b | c | d The Vulkan spec states: x");
	}

	TEST_F(DebugCallback, TheLabelFollowsTheHighestSeverityBit)
	{
		// Error and warning are both set, and error wins.
		Send("label error",
		     VkDebugUtilsMessageSeverityFlagBitsEXT(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT |
		                                            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT));
		Send("label info", VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT);
		Send("label verbose", VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT);
		// Without a known severity bit the label is just "vulkan", with no word after it.
		Send("label none", VkDebugUtilsMessageSeverityFlagBitsEXT(0));
		ASSERT_EQ(Printed.size(), 4u);
		EXPECT_EQ(Printed[0].label, "vulkan error");
		EXPECT_EQ(Printed[1].label, "vulkan info");
		EXPECT_EQ(Printed[2].label, "vulkan verbose");
		EXPECT_EQ(Printed[3].label, "vulkan");
	}

	TEST_F(DebugCallback, ARepeatedMessageIsPrintedOnce)
	{
		Send("x | y | repeated");
		Send("x | y | repeated");
		// Its first part differs, but the text that would be printed is the same, so it counts as
		// a repeat: the comparison uses the shortened text.
		Send("other | y | repeated");
		EXPECT_EQ(Printed.size(), 1u);
	}

	// Eight messages so far; the 21st distinct one and every later one stay unprinted, also
	// for an instance made afterwards.
	TEST_F(DebugCallback, TwentyMessagesAreTheLimitOfTheWholeRun)
	{
		for (int i = 0; i < 20; i++)
			Send(("numbered message " + std::to_string(i)).c_str());
		// The earlier tests printed 1 + 2 + 4 + 1 = 8 messages, which leaves 12 of 20: numbers 0
		// to 11. Adding, removing or filtering out a test above changes this number.
		ASSERT_EQ(Printed.size(), 12u);
		EXPECT_EQ(Printed.back().text, "numbered message 11");

		ASSERT_TRUE(VulkanTest::UseLavapipe())
		    << "Mesa's lavapipe Vulkan driver is not installed: run tools/install-deps.sh";
		// Creating an instance must not start the count again, so the message sent after it stays
		// unprinted.
		auto instance = VulkanInstanceBuilder().DebugLayer(true).Create();
		EXPECT_TRUE(instance->DebugLayerActive);
		Send("after a new instance");
		EXPECT_EQ(Printed.size(), 12u);
		// An unprinted message was not recorded either: it stays unprinted.
		Send("numbered message 12");
		EXPECT_EQ(Printed.size(), 12u);
	}
} // namespace
