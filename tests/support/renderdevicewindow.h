// The engine's Vulkan render device on a hidden SDL window of the private X server, made the
// program's RenderDevice while it lives, as the window start-up makes it. SDL's video must be up.
#pragma once

#include <SDL.h>

#include "framework/platform/window.h"
#include "framework/vulkanbackend/renderdevice.h"

namespace testsupport
{
	class FRenderDeviceWindow
	{
	public:
		// Null Device (and Window) when either cannot be made; SDL_GetError says why.
		FRenderDeviceWindow(int width, int height, const char *title)
		{
			Window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
			if (Window == nullptr) return;
			Device = static_cast<VulkanRenderDevice *>(CreateVulkanDeviceForWindow(Window, false));
			if (Device == nullptr) return;
			RenderDevice = Device;
			Device->InitializeState();
			Device->SetSize(Device->GetClientWidth(), Device->GetClientHeight());
		}
		~FRenderDeviceWindow()
		{
			if (RenderDevice == Device) RenderDevice = nullptr;
			delete Device;
			if (Window != nullptr) SDL_DestroyWindow(Window);
		}
		FRenderDeviceWindow(const FRenderDeviceWindow &) = delete;
		FRenderDeviceWindow &operator=(const FRenderDeviceWindow &) = delete;

		SDL_Window *Window = nullptr;
		VulkanRenderDevice *Device = nullptr;
	};
} // namespace testsupport
