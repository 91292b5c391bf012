// The result names and the two ways a Vulkan failure becomes a CVulkanError.
#include <gtest/gtest.h>

#include <string>

#include "vulkan/vulkanerror.h"

namespace
{
	// Raw integers are cast to VkResult, so a value without a name goes through the same loop as a
	// named one.
	TEST(VkResultToString, NamesEveryResultOfTheTableAndNumbersTheRest)
	{
		struct Case
		{
			int value;
			const char *text;
		};
		// The last three rows guard the fallback. -13 and 6 lie just past the named runs -12 to -1
		// and 0 to 5. -1000001003 has the digits of "suboptimal" with the sign turned round, so a
		// lookup that dropped the sign would give the wrong name.
		const Case cases[] = {{0, "success"},
		                      {1, "not ready"},
		                      {2, "timeout"},
		                      {3, "event set"},
		                      {4, "event reset"},
		                      {5, "incomplete"},
		                      {-1, "out of host memory"},
		                      {-2, "out of device memory"},
		                      {-3, "initialization failed"},
		                      {-4, "device lost"},
		                      {-5, "memory map failed"},
		                      {-6, "layer not present"},
		                      {-7, "extension not present"},
		                      {-8, "feature not present"},
		                      {-9, "incompatible driver"},
		                      {-10, "too many objects"},
		                      {-11, "format not supported"},
		                      {-12, "fragmented pool"},
		                      {-1000069000, "out of pool memory"},
		                      {-1000072003, "invalid external handle"},
		                      {-1000161000, "fragmentation"},
		                      {-1000000000, "surface lost"},
		                      {-1000000001, "native window in use"},
		                      {1000001003, "suboptimal"},
		                      {-1000001004, "out of date"},
		                      {-1000003001, "incompatible display"},
		                      {-1000011001, "validation failed"},
		                      {-1000012000, "invalid shader"},
		                      {-1000174001, "not permitted"},
		                      {-1000255000, "full screen exclusive mode lost"},
		                      {1000268000, "thread idle"},
		                      {1000268001, "thread done"},
		                      {1000268002, "operation deferred"},
		                      {1000268003, "operation not deferred"},
		                      {1000297000, "pipeline compile required"},
		                      {-13, "vkResult -13"},
		                      {6, "vkResult 6"},
		                      {-1000001003, "vkResult -1000001003"}};
		for (const Case &c : cases)
			EXPECT_EQ(VkResultToString(VkResult(c.value)), c.text) << c.value;
	}

	TEST(CheckVulkanError, QuietForSuccessAndEveryPositiveResult)
	{
		// In Vulkan a positive result is a status, not an error. The check has to look at the
		// sign: a test for "not VK_SUCCESS" would throw on VK_SUBOPTIMAL_KHR, whose value is
		// 1000001003.
		for (VkResult result : {VK_SUCCESS, VK_SUBOPTIMAL_KHR, VK_INCOMPLETE, VK_TIMEOUT, VK_NOT_READY})
			EXPECT_NO_THROW(CheckVulkanError(result, "never"));
	}

	TEST(CheckVulkanError, ANegativeResultThrowsTheMessageAndTheResultName)
	{
		try
		{
			// -13 has no name in the table, so the text has to end in the number.
			CheckVulkanError(VkResult(-13), "Could not create vulkan instance");
			FAIL() << "no exception";
		}
		catch (const CEngineError &error)
		{
			// Caught through the base class, what() must still give the whole text: message,
			// colon, space, result name. The cast then shows that the object thrown was a
			// CVulkanError.
			EXPECT_STREQ(error.what(), "Could not create vulkan instance: vkResult -13");
			EXPECT_NE(dynamic_cast<const CVulkanError *>(&error), nullptr);
		}
		// EXPECT_THROW checks the type alone. The same call is repeated below to read its text.
		EXPECT_THROW(CheckVulkanError(VK_ERROR_DEVICE_LOST, "Could not create vulkan device"), CVulkanError);
		try
		{
			CheckVulkanError(VK_ERROR_DEVICE_LOST, "Could not create vulkan device");
		}
		catch (const CVulkanError &error)
		{
			EXPECT_STREQ(error.what(), "Could not create vulkan device: device lost");
		}
	}

	TEST(VulkanError, KeepsAtMost1023CharactersOfTheText)
	{
		// 2000 characters go in and the first 1023 come out: a text that is too long is cut, and
		// the exception is still thrown.
		std::string longText(2000, 'x');
		try
		{
			VulkanError(longText.c_str());
			FAIL() << "no exception";
		}
		catch (const CVulkanError &error)
		{
			EXPECT_EQ(std::string(error.what()), std::string(1023, 'x'));
		}
		try
		{
			CheckVulkanError(VK_ERROR_OUT_OF_HOST_MEMORY, longText.c_str());
		}
		catch (const CVulkanError &error)
		{
			// The limit holds for the joined text. The message alone is over it, so the result
			// still has 1023 characters and not 1023 plus a name.
			EXPECT_EQ(strlen(error.what()), 1023u);
		}
	}
} // namespace
