// The instance, its debug messenger and callback, the surface owner and the physical-device
// enumeration (vulkaninstance.h).
#include "vulkan/vulkaninstance.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "vulkan/shaderbuilder.h"
#include "vulkan/vulkanerror.h"

// A replaceable function pointer: assign another function to send the messages elsewhere. It must
// never be null, because DebugCallback calls it without a test.
VulkanPrintLogFunc VulkanPrintLog = VulkanPrintLogToStandardError;
// Optional callbacks run after the loader, instance and device functions have been loaded. Empty
// ones are skipped.
VulkanEntryPointHooks VulkanEntryHooks;

void VulkanPrintLogToStandardError(const char *label, const std::string &text)
{
	// An empty line sets errors apart: "vulkan error" gets one, "vulkan warning" does not.
	if (strstr(label, "error") != nullptr) fputc('\n', stderr);
	fprintf(stderr, "[%s] %s\n", label, text.c_str());
}

// The versions are tried from newest to oldest. Both extensions here are optional, so their
// absence does not stop the instance from being created.
VulkanInstanceBuilder::VulkanInstanceBuilder()
{
	apiVersionsToTry = {VK_API_VERSION_1_2, VK_API_VERSION_1_1, VK_API_VERSION_1_0};
	optionalExtensions.insert(VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME);
	optionalExtensions.insert(VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME);
}

// The surface extension is required, so creation fails without it, while the extra color spaces
// are only taken if present. Passing false adds nothing and does not undo an earlier true.
VulkanInstanceBuilder &VulkanInstanceBuilder::RequireSurfaceExtensions(bool enable)
{
	if (enable)
	{
		requiredExtensions.insert(VK_KHR_SURFACE_EXTENSION_NAME);
		optionalExtensions.insert(VK_EXT_SWAPCHAIN_COLOR_SPACE_EXTENSION_NAME);
	}
	return *this;
}

VulkanInstanceBuilder &VulkanInstanceBuilder::RequireExtension(const std::string &extensionName)
{
	requiredExtensions.insert(extensionName);
	return *this;
}

VulkanInstanceBuilder &VulkanInstanceBuilder::OptionalExtension(const std::string &extensionName)
{
	optionalExtensions.insert(extensionName);
	return *this;
}

// Only a wish: without the validation layer on the machine, the instance is created with no layer
// and no messenger.
VulkanInstanceBuilder &VulkanInstanceBuilder::DebugLayer(bool enable)
{
	debugLayer = enable;
	return *this;
}

// Replaces the whole list. The order is the order of the attempts, and an empty list makes the
// creation fail.
VulkanInstanceBuilder &VulkanInstanceBuilder::ApiVersions(std::vector<uint32_t> versions)
{
	apiVersionsToTry = std::move(versions);
	return *this;
}

// Passes copies of the settings, so the builder can be used again.
std::shared_ptr<VulkanInstance> VulkanInstanceBuilder::Create()
{
	return std::make_shared<VulkanInstance>(apiVersionsToTry, requiredExtensions, optionalExtensions,
	                                        debugLayer);
}

VulkanInstance::VulkanInstance(std::vector<uint32_t> apiVersionsToTry,
                               std::set<std::string> requiredExtensions,
                               std::set<std::string> optionalExtensions, bool wantDebugLayer)
    : ApiVersionsToTry(std::move(apiVersionsToTry)), RequiredExtensions(std::move(requiredExtensions)),
      OptionalExtensions(std::move(optionalExtensions)), WantDebugLayer(wantDebugLayer)
{
	// Stands outside the try block because there is no Vulkan object to release yet.
	ShaderBuilder::Init();
	try
	{
		// Finds the Vulkan library and loads the first global functions. Until this has succeeded,
		// the vk function pointers cannot be called.
		if (volkInitialize() != VK_SUCCESS) VulkanError("Unable to find Vulkan");
		if (VulkanEntryHooks.AfterLoader) VulkanEntryHooks.AfterLoader();
		if (volkGetInstanceVersion() == 0) VulkanError("Vulkan not supported");
		CreateInstance();
	}
	catch (...)
	{
		// A throwing constructor gets no destructor call, so an instance or messenger that already
		// exists is released here.
		ReleaseResources();
		throw;
	}
}

VulkanInstance::~VulkanInstance()
{
	ReleaseResources();
}

// Collects the layers and extensions to enable, creates the instance with the first API version
// that is accepted, then loads its functions, attaches the messenger and reads the physical
// devices. Each of these steps depends on the one before it.
void VulkanInstance::CreateInstance()
{
	// The usual two calls: the first asks for the count, the second fills the array. The resize
	// afterwards drops unused entries if the second call returned fewer.
	uint32_t count = 0;
	vkEnumerateInstanceLayerProperties(&count, nullptr);
	AvailableLayers.resize(count);
	if (count > 0) vkEnumerateInstanceLayerProperties(&count, AvailableLayers.data());
	AvailableLayers.resize(count);

	count = 0;
	vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
	AvailableExtensions.resize(count);
	if (count > 0) vkEnumerateInstanceExtensionProperties(nullptr, &count, AvailableExtensions.data());
	AvailableExtensions.resize(count);

	// Required names go in without a look at the available ones. If one is missing,
	// vkCreateInstance refuses and the error text says "extension not present".
	EnabledExtensions = RequiredExtensions;

	bool wantMessenger = false;
	if (WantDebugLayer)
	{
		for (const VkLayerProperties &layer : AvailableLayers)
		{
			if (strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") == 0)
			{
				EnabledValidationLayers.insert("VK_LAYER_KHRONOS_validation");
				// Added without a search in AvailableExtensions: the validation layer itself
				// provides this extension, and the list above was queried without naming a layer.
				EnabledExtensions.insert(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
				wantMessenger = true;
				break;
			}
		}
	}

	// The setting refers to this value by address, and layerSettings refers to the setting, so all
	// three have to exist until vkCreateInstance has returned.
	static const int32_t argumentBuffers = 2;
	VkLayerSettingEXT setting = {"MoltenVK", "MVK_CONFIG_USE_METAL_ARGUMENT_BUFFERS",
	                             VK_LAYER_SETTING_TYPE_INT32_EXT, 1, &argumentBuffers};
	VkLayerSettingsCreateInfoEXT layerSettings = {VK_STRUCTURE_TYPE_LAYER_SETTINGS_CREATE_INFO_EXT, nullptr,
	                                              1, &setting};
	bool useLayerSettings = false;
	// MoltenVK can show up as a layer of its own. The settings structure may be chained only
	// together with its extension, so the layer, the extension and the flag are set as a group.
	for (const VkLayerProperties &layer : AvailableLayers)
	{
		if (strcmp(layer.layerName, "MoltenVK") == 0)
		{
			EnabledValidationLayers.insert("MoltenVK");
			EnabledExtensions.insert(VK_EXT_LAYER_SETTINGS_EXTENSION_NAME);
			useLayerSettings = true;
			break;
		}
	}

	// VK_KHR_get_surface_capabilities2 extends VK_KHR_surface: enabling it alone (an instance
	// without a window) is invalid use that the validation layer reports.
	bool haveSurface = EnabledExtensions.count(VK_KHR_SURFACE_EXTENSION_NAME) != 0;
	// Going through the available extensions, not the wanted ones, drops unsupported optional
	// names without an error.
	for (const VkExtensionProperties &extension : AvailableExtensions)
	{
		if (OptionalExtensions.count(extension.extensionName) == 0) continue;
		if (!haveSurface &&
		    strcmp(extension.extensionName, VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME) == 0)
			continue;
		EnabledExtensions.insert(extension.extensionName);
	}

	// These arrays point into the strings of the two sets, which must not change before the
	// instance is created.
	std::vector<const char *> layerNames, extensionNames;
	for (const std::string &name : EnabledValidationLayers)
		layerNames.push_back(name.c_str());
	for (const std::string &name : EnabledExtensions)
		extensionNames.push_back(name.c_str());

	VkApplicationInfo appInfo = MakeVkStruct<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
	appInfo.pApplicationName = "RidoduRev";
	appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
	appInfo.pEngineName = "RidoduRev";
	appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);

	VkInstanceCreateInfo createInfo =
	    MakeVkStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
	createInfo.pNext = useLayerSettings ? &layerSettings : nullptr;
	createInfo.pApplicationInfo = &appInfo;
	createInfo.enabledLayerCount = uint32_t(layerNames.size());
	createInfo.ppEnabledLayerNames = layerNames.data();
	createInfo.enabledExtensionCount = uint32_t(extensionNames.size());
	createInfo.ppEnabledExtensionNames = extensionNames.data();

	// This start value is what gets reported when there is no version to try.
	VkResult result = VK_ERROR_INITIALIZATION_FAILED;
	// createInfo points at appInfo, so changing the version there is enough for each new attempt.
	// Any failure leads on to the next version, and only the last result is reported. If 1.2 is
	// refused and 1.1 accepted, ApiVersion becomes 1.1.
	for (uint32_t version : ApiVersionsToTry)
	{
		appInfo.apiVersion = version;
		result = vkCreateInstance(&createInfo, nullptr, &Instance);
		if (result >= VK_SUCCESS)
		{
			ApiVersion = version;
			break;
		}
		// A failed attempt must not leave a handle that ReleaseResources would try to destroy.
		Instance = VK_NULL_HANDLE;
	}
	CheckVulkanError(result, "Could not create vulkan instance");

	// Loads the functions that need an instance, among them the messenger and device queries used
	// below. The hook follows so that its changes are not overwritten by the loading.
	volkLoadInstance(Instance);
	if (VulkanEntryHooks.AfterInstance) VulkanEntryHooks.AfterInstance(Instance);

	if (wantMessenger)
	{
		VkDebugUtilsMessengerCreateInfoEXT messengerInfo = MakeVkStruct<VkDebugUtilsMessengerCreateInfoEXT>(
		    VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
		// Info and verbose messages are not requested, so this messenger delivers only warnings
		// and errors.
		messengerInfo.messageSeverity =
		    VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
		messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
		                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
		                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
		messengerInfo.pfnUserCallback = DebugCallback;
		messengerInfo.pUserData = this;
		result = vkCreateDebugUtilsMessengerEXT(Instance, &messengerInfo, nullptr, &DebugMessenger);
		// Cleared before the check throws, so that the cleanup destroys only the instance.
		if (result < VK_SUCCESS) DebugMessenger = VK_NULL_HANDLE;
		CheckVulkanError(result, "vkCreateDebugUtilsMessengerEXT failed");
		// Set only once the messenger exists. VulkanDevice::SetObjectName relies on it to know
		// that the debug utils functions can be called.
		DebugLayerActive = true;
	}

	// Comes last because it needs both the loaded functions and the version that was accepted,
	// which decides how the devices are queried.
	PhysicalDevices = EnumerateVulkanPhysicalDevices(Instance, ApiVersion);
}

// The messenger was created from the instance and so has to go first. Cleared handles make a
// second call harmless.
void VulkanInstance::ReleaseResources()
{
	if (DebugMessenger != VK_NULL_HANDLE)
	{
		vkDestroyDebugUtilsMessengerEXT(Instance, DebugMessenger, nullptr);
		DebugMessenger = VK_NULL_HANDLE;
	}
	if (Instance != VK_NULL_HANDLE)
	{
		vkDestroyInstance(Instance, nullptr);
		Instance = VK_NULL_HANDLE;
	}
}

namespace
{
	// Process-wide: what the callback printed, for the whole run and every instance.
	struct FDebugCallbackState
	{
		// Guards the two members below, since Vulkan may run the callback on whichever thread made
		// the offending call.
		std::mutex Mutex;
		// Holds only printed messages, so the limit in DebugCallback also bounds its size.
		std::set<std::string> Seen;
		int Printed = 0;
	};

	// Created on first use, so it is ready however early the first message arrives.
	FDebugCallbackState &DebugCallbackState()
	{
		static FDebugCallbackState state;
		return state;
	}

	// Empty parts are kept and there is always at least one: "a | b | c" split at " | " gives
	// three parts, and an empty text gives one empty part.
	std::vector<std::string> SplitMessage(const std::string &text, const std::string &separator)
	{
		std::vector<std::string> parts;
		size_t start = 0;
		while (true)
		{
			size_t found = text.find(separator, start);
			if (found == std::string::npos)
			{
				parts.push_back(text.substr(start));
				return parts;
			}
			parts.push_back(text.substr(start, found - start));
			start = found + separator.size();
		}
	}
} // namespace

// Shortens the message, drops repeats and prints the rest up to a limit. It returns VK_FALSE on
// every path, which lets the Vulkan call that caused the message go on.
VkBool32 VulkanInstance::DebugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                       VkDebugUtilsMessageTypeFlagsEXT,
                                       const VkDebugUtilsMessengerCallbackDataEXT *data, void *)
{
	FDebugCallbackState &state = DebugCallbackState();
	// Held until after the printing, so messages from several threads do not mix. The function
	// behind VulkanPrintLog must therefore not cause another debug message on the same thread, as
	// this mutex cannot be locked twice.
	std::lock_guard<std::mutex> lock(state.Mutex);

	std::string message = (data != nullptr && data->pMessage != nullptr) ? data->pMessage : "";
	std::vector<std::string> parts = SplitMessage(message, " | ");
	// Three parts are taken as the validation layer's form, where the last part holds the readable
	// text. Anything else is printed whole. A null `data` gives a single part, so it is not
	// dereferenced inside this block.
	if (parts.size() == 3)
	{
		message = parts[2];
		size_t citation = message.find(" The Vulkan spec states:");
		if (citation != std::string::npos) message.resize(citation);
		// Lists the objects involved by the names given through SetObjectName, for example "
		// (SceneColor, <noname>)".
		if (data->objectCount > 0 && data->pObjects != nullptr)
		{
			message += " (";
			for (uint32_t i = 0; i < data->objectCount; i++)
			{
				if (i > 0) message += ", ";
				const char *name = data->pObjects[i].pObjectName;
				message += name != nullptr ? name : "<noname>";
			}
			message += ")";
		}
	}

	// Compared after the object names were added, so the same complaint about a differently named
	// object counts as new. Repeats do not use up the limit.
	if (state.Seen.count(message) != 0) return VK_FALSE;
	// At most 20 different messages are printed in the whole process; later ones are dropped
	// without a note.
	if (state.Printed >= 20) return VK_FALSE;
	state.Printed++;
	state.Seen.insert(message);

	const char *label = "vulkan";
	if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)
		label = "vulkan error";
	else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)
		label = "vulkan warning";
	else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT)
		label = "vulkan info";
	else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT)
		label = "vulkan verbose";
	VulkanPrintLog(label, message);
	return VK_FALSE;
}

// Takes over the surface handle and destroys it at the end. The shared reference keeps the
// instance alive until then.
VulkanSurface::VulkanSurface(std::shared_ptr<VulkanInstance> instance, VkSurfaceKHR surface)
    : Instance(std::move(instance)), Surface(surface)
{
}

VulkanSurface::~VulkanSurface()
{
	// Needs the instance handle, so the reference is given up only after this call. If it was the
	// last one, the instance is destroyed right after the surface.
	if (Surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(Instance->Instance, Surface, nullptr);
	Surface = VK_NULL_HANDLE;
	Instance.reset();
}

namespace
{
	bool ListsExtension(const std::vector<VkExtensionProperties> &extensions, const char *name)
	{
		for (const VkExtensionProperties &extension : extensions)
		{
			if (strcmp(extension.extensionName, name) == 0) return true;
		}
		return false;
	}
} // namespace

// Reads everything about each device once, so that ranking can work on plain records without
// further property or feature queries. The order is the driver's.
std::vector<VulkanPhysicalDevice> EnumerateVulkanPhysicalDevices(VkInstance instance, uint32_t apiVersion)
{
	uint32_t count = 0;
	VkResult result = vkEnumeratePhysicalDevices(instance, &count, nullptr);
	// Treated as "no devices" instead of an error, so the instance is still created and
	// VulkanDeviceBuilder::Create reports the problem in clearer words.
	if (result == VK_ERROR_INITIALIZATION_FAILED) return {};
	CheckVulkanError(result, "vkEnumeratePhysicalDevices failed");
	if (count == 0) return {};

	std::vector<VkPhysicalDevice> handles(count);
	result = vkEnumeratePhysicalDevices(instance, &count, handles.data());
	CheckVulkanError(result, "vkEnumeratePhysicalDevices failed (2)");
	// The second call may return fewer devices than the first one counted, and the surplus null
	// handles must not be queried.
	handles.resize(count);

	std::vector<VulkanPhysicalDevice> devices;
	for (VkPhysicalDevice handle : handles)
	{
		VulkanPhysicalDevice dev;
		dev.Device = handle;

		uint32_t familyCount = 0;
		vkGetPhysicalDeviceQueueFamilyProperties(handle, &familyCount, nullptr);
		dev.QueueFamilies.resize(familyCount);
		if (familyCount > 0)
			vkGetPhysicalDeviceQueueFamilyProperties(handle, &familyCount, dev.QueueFamilies.data());
		dev.QueueFamilies.resize(familyCount);

		uint32_t extensionCount = 0;
		vkEnumerateDeviceExtensionProperties(handle, nullptr, &extensionCount, nullptr);
		dev.Extensions.resize(extensionCount);
		if (extensionCount > 0)
			vkEnumerateDeviceExtensionProperties(handle, nullptr, &extensionCount, dev.Extensions.data());
		dev.Extensions.resize(extensionCount);

		vkGetPhysicalDeviceMemoryProperties(handle, &dev.Properties.Memory);

		// The queries ending in 2 are core functions only from Vulkan 1.1 on. With 1.0 the
		// extension structures are not filled in and keep their initial values, even if the device
		// lists the extensions.
		if (apiVersion == VK_API_VERSION_1_0)
		{
			vkGetPhysicalDeviceProperties(handle, &dev.Properties.Properties);
			vkGetPhysicalDeviceFeatures(handle, &dev.Features.Features);
		}
		else
		{
			VkPhysicalDeviceProperties2 properties =
			    MakeVkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
			void **next = &properties.pNext;
			// Appends a structure to whichever chain `next` is in. It captures `next` by
			// reference, so the same lambda builds the feature chain once `next` has been pointed
			// at the other head.
			auto chain = [&](auto &structure)
			{
				*next = &structure;
				next = &structure.pNext;
			};
			// A structure may be chained only if the device supports its extension, so each one
			// depends on the list read above.
			if (ListsExtension(dev.Extensions, VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME))
				chain(dev.Properties.AccelerationStructure);
			if (ListsExtension(dev.Extensions, VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME))
				chain(dev.Properties.DescriptorIndexing);
			if (ListsExtension(dev.Extensions, VK_MSFT_LAYERED_DRIVER_EXTENSION_NAME))
				chain(dev.Properties.LayeredDriver);
			vkGetPhysicalDeviceProperties2(handle, &properties);
			dev.Properties.Properties = properties.properties;
			// The links point at members of `dev`, which is about to be moved into the vector and
			// later copied into a VulkanDevice. Left in place, they would refer to an object that
			// no longer exists.
			dev.Properties.AccelerationStructure.pNext = nullptr;
			dev.Properties.DescriptorIndexing.pNext = nullptr;
			dev.Properties.LayeredDriver.pNext = nullptr;

			VkPhysicalDeviceFeatures2 features =
			    MakeVkStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
			// Starts the second chain. Without this, the feature structures would be hung onto the
			// finished property chain.
			next = &features.pNext;
			if (ListsExtension(dev.Extensions, VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME))
				chain(dev.Features.BufferDeviceAddress);
			if (ListsExtension(dev.Extensions, VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME))
				chain(dev.Features.AccelerationStructure);
			if (ListsExtension(dev.Extensions, VK_KHR_RAY_QUERY_EXTENSION_NAME)) chain(dev.Features.RayQuery);
			if (ListsExtension(dev.Extensions, VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME))
				chain(dev.Features.DescriptorIndexing);
			if (ListsExtension(dev.Extensions, VK_EXT_LINE_RASTERIZATION_EXTENSION_NAME))
				chain(dev.Features.LineRasterization);
			vkGetPhysicalDeviceFeatures2(handle, &features);
			dev.Features.Features = features.features;
			// Cleared for the same reason as the property links. CreateDevice builds its own chain
			// from the enabled features.
			dev.Features.BufferDeviceAddress.pNext = nullptr;
			dev.Features.AccelerationStructure.pNext = nullptr;
			dev.Features.RayQuery.pNext = nullptr;
			dev.Features.DescriptorIndexing.pNext = nullptr;
			dev.Features.LineRasterization.pNext = nullptr;
		}
		devices.push_back(std::move(dev));
	}
	return devices;
}
