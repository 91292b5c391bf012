// The one exception of every Vulkan failure and the two ways to raise it: VulkanError for a text,
// CheckVulkanError for a call's result (negative results only), with VkResultToString naming it.
#pragma once

#include <string>

#include "vulkan/vulkanloader.h"
#include "framework/utility/engineerrors.h"

class CVulkanError : public CEngineError
{
public:
	using CEngineError::CEngineError;
};

// Throws a CVulkanError holding at most 1023 characters of the text.
[[noreturn]] void VulkanError(const char *message);

// Quiet for success and every positive result (suboptimal, incomplete, timeout...); otherwise
// throws "message: <result text>".
void CheckVulkanError(VkResult result, const char *message);

// The readable name of a result, "vkResult <n>" for one without a name.
std::string VkResultToString(VkResult result);
