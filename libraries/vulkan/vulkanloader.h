// The Vulkan declarations every unit of the wrapper sees: the API through volk, which loads the
// loader and its entry points at run time (no unit links libvulkan), plus the structures of two
// extensions that the 1.3.239 headers predate.
#pragma once

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <volk.h>

#ifndef VK_EXT_layer_settings
#define VK_EXT_layer_settings 1
#define VK_EXT_LAYER_SETTINGS_EXTENSION_NAME "VK_EXT_layer_settings"
inline constexpr VkStructureType VK_STRUCTURE_TYPE_LAYER_SETTINGS_CREATE_INFO_EXT =
    VkStructureType(1000496000);

enum VkLayerSettingTypeEXT
{
	VK_LAYER_SETTING_TYPE_BOOL32_EXT = 0,
	VK_LAYER_SETTING_TYPE_INT32_EXT = 1,
	VK_LAYER_SETTING_TYPE_INT64_EXT = 2,
	VK_LAYER_SETTING_TYPE_UINT32_EXT = 3,
	VK_LAYER_SETTING_TYPE_UINT64_EXT = 4,
	VK_LAYER_SETTING_TYPE_FLOAT32_EXT = 5,
	VK_LAYER_SETTING_TYPE_FLOAT64_EXT = 6,
	VK_LAYER_SETTING_TYPE_STRING_EXT = 7,
};

struct VkLayerSettingEXT
{
	const char *pLayerName;
	const char *pSettingName;
	VkLayerSettingTypeEXT type;
	uint32_t valueCount;
	const void *pValues;
};

struct VkLayerSettingsCreateInfoEXT
{
	VkStructureType sType;
	const void *pNext;
	uint32_t settingCount;
	const VkLayerSettingEXT *pSettings;
};
#endif

#ifndef VK_MSFT_layered_driver
#define VK_MSFT_layered_driver 1
#define VK_MSFT_LAYERED_DRIVER_EXTENSION_NAME "VK_MSFT_layered_driver"
inline constexpr VkStructureType VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LAYERED_DRIVER_PROPERTIES_MSFT =
    VkStructureType(1000530000);

enum VkLayeredDriverUnderlyingApiMSFT
{
	VK_LAYERED_DRIVER_UNDERLYING_API_NONE_MSFT = 0,
	VK_LAYERED_DRIVER_UNDERLYING_API_D3D12_MSFT = 1,
};

struct VkPhysicalDeviceLayeredDriverPropertiesMSFT
{
	VkStructureType sType;
	void *pNext;
	VkLayeredDriverUnderlyingApiMSFT underlyingAPI;
};
#endif

// A zeroed Vulkan structure with its type set (brace-initialising only the type would leave the
// compiler warning about every other member).
template <typename T> constexpr T MakeVkStruct(VkStructureType type)
{
	T value = {};
	value.sType = type;
	return value;
}
