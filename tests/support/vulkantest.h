// What every Vulkan test shares: lavapipe as the driver (its absence is a failure naming the
// install script, never a skip), a recorder in place of the debug callback's printer so that any
// validation line fails the test, and an instance with the validation layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "vulkan/vulkaninstance.h"

namespace VulkanTest
{
	// Points the loader at lavapipe unless a driver is chosen already; false when it is missing.
	inline bool UseLavapipe()
	{
		if (getenv("VK_ICD_FILENAMES") != nullptr) return true;
		for (const char *icd :
		     {"/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", "/usr/share/vulkan/icd.d/lvp_icd.json"})
		{
			struct stat st;
			if (stat(icd, &st) == 0)
			{
				setenv("VK_ICD_FILENAMES", icd, 1);
				return true;
			}
		}
		return false;
	}

	inline std::vector<std::string> &PrintedLines()
	{
		static std::vector<std::string> lines;
		return lines;
	}

	inline void RecordLine(const char *label, const std::string &text)
	{
		PrintedLines().push_back(std::string("[") + label + "] " + text);
		VulkanPrintLogToStandardError(label, text);
	}

	// The fixture of every test that talks to a driver: fails at the start when lavapipe is
	// missing and at the end when the validation layer said anything.
	class DeviceTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(UseLavapipe())
			    << "Mesa's lavapipe Vulkan driver is not installed: run tools/install-deps.sh";
			PrintedLines().clear();
			VulkanPrintLog = RecordLine;
		}
		void TearDown() override
		{
			EXPECT_TRUE(PrintedLines().empty()) << "the validation layer printed " << PrintedLines().size()
			                                    << " line(s), the first: " << PrintedLines()[0];
			VulkanPrintLog = VulkanPrintLogToStandardError;
		}

		// An instance with the validation layer, which must be there.
		static std::shared_ptr<VulkanInstance> CreateInstance(bool surface = false)
		{
			auto instance =
			    VulkanInstanceBuilder().DebugLayer(true).RequireSurfaceExtensions(surface).Create();
			EXPECT_TRUE(instance->DebugLayerActive)
			    << "the validation layer is missing: run tools/install-deps.sh";
			return instance;
		}
	};
} // namespace VulkanTest
