// What the in-process widget tests share: SDL's dummy video driver with its software renderer,
// the dark theme, and resources that hold no data and no fonts, so that text draws nothing and a
// picture asked for by name fails as a missing file does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>

#include "widgets/core/widget.h"
#include "widgets/core/widgetresources.h"
#include "widgets/core/widgetstyle.h"

namespace widgettest
{
	struct NoFonts final : WidgetResourceProvider
	{
		std::vector<uint8_t> LoadWidgetData(const std::string &name) override
		{
			throw std::runtime_error("Unable to find " + name);
		}
		std::vector<SingleFontData> LoadWidgetFontData(const std::string &) override { return {}; }
	};

	// The pixel the window's last paint left at (x, y), read back from its SDL renderer.
	inline uint32_t PixelAt(Widget *window, int x, int y)
	{
		SDL_Renderer *renderer = SDL_GetRenderer(static_cast<SDL_Window *>(window->GetNativeHandle()));
		SDL_Rect one{x, y, 1, 1};
		uint32_t pixel = 0;
		EXPECT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0);
		return pixel;
	}

	class WidgetFixture : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			setenv("SDL_VIDEODRIVER", "dummy", 1);
			setenv("SDL_RENDER_DRIVER", "software", 1);
		}
		void SetUp() override
		{
			SetWidgetResourceProvider(&resources);
			WidgetTheme::SetTheme(std::make_unique<DarkWidgetTheme>());
		}
		void TearDown() override { SetWidgetResourceProvider(nullptr); }
		NoFonts resources;
	};
} // namespace widgettest
