// volk's loader, compiled once into the wrapper: it opens libvulkan.so.1 at run time and fills
// the global entry points that every other unit calls.
#include "vulkan/vulkanloader.h"

#include <volk.c>
