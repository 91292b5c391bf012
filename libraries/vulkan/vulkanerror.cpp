// The exception helpers (vulkanerror.h) and the names of the results.
#include "vulkan/vulkanerror.h"

// Leaves only by the exception, so callers need no return after it.
void VulkanError(const char *message)
{
	throw CVulkanError(message);
}

void CheckVulkanError(VkResult result, const char *message)
{
	// Errors are negative in Vulkan. With the message "Could not create vulkan device", a result
	// of -4 gives "Could not create vulkan device: device lost".
	if (result >= VK_SUCCESS) return;
	std::string text = message;
	text += ": ";
	text += VkResultToString(result);
	VulkanError(text.c_str());
}

// Looks the number up in a fixed table and builds a text from the number if it is not there, so
// the result is never empty.
std::string VkResultToString(VkResult result)
{
	// Plain numbers, so names a header of another version lacks still compile.
	struct Entry
	{
		int value;
		const char *text;
	};
	// The order of the entries has no meaning, and a new result can be added anywhere. The table
	// is built once.
	static const Entry names[] = {
	    {0, "success"},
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
	};
	// A linear search is enough, since CheckVulkanError comes here only on the way to a throw.
	for (const Entry &entry : names)
	{
		if (entry.value == int(result)) return entry.text;
	}
	// For example, -13 has no entry and gives "vkResult -13".
	return "vkResult " + std::to_string(int(result));
}
