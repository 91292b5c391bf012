// Shared fixture of the drawer tests: a made-up palette with the drawers' colour tables, a light
// colormap, a canvas behind a viewport, sources placed against guard pages so that any read past
// a column or span faults, and a seeded random source.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/palette.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/viewport.h"
#include "declaredcvars.h"

EXTERN_CVAR(Bool, r_blendmethod);
EXTERN_CVAR(Bool, r_dynlights);
EXTERN_CVAR(Bool, r_fuzzscale);
EXTERN_CVAR(Int, gl_particles_style);

namespace drawertest
{
	// Bytes placed so that the last one touches a no-access page and the first one follows one.
	class GuardedBytes
	{
	public:
		explicit GuardedBytes(size_t size) : Size(size)
		{
			const size_t page = size_t(sysconf(_SC_PAGESIZE));
			const size_t body = (size + page - 1) / page * page;
			Total = body + 2 * page;
			Base = static_cast<uint8_t *>(
			    mmap(nullptr, Total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
			mprotect(Base, page, PROT_NONE);
			mprotect(Base + page + body, page, PROT_NONE);
			Data = Base + page + body - size;
		}
		~GuardedBytes() { munmap(Base, Total); }
		GuardedBytes(const GuardedBytes &) = delete;
		GuardedBytes &operator=(const GuardedBytes &) = delete;
		uint8_t *data() { return Data; }
		template <class T> T *as() { return reinterpret_cast<T *>(Data); }
		size_t size() const { return Size; }

	private:
		uint8_t *Base = nullptr;
		uint8_t *Data = nullptr;
		size_t Size = 0, Total = 0;
	};

	inline uint32_t Pal(int i)
	{
		return GamePalette.BaseColors[i] | 0xFF000000u;
	}
	inline int R(uint32_t c)
	{
		return (c >> 16) & 255;
	}
	inline int G(uint32_t c)
	{
		return (c >> 8) & 255;
	}
	inline int B(uint32_t c)
	{
		return c & 255;
	}

	class DrawerFixture : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			testsupport::RegisterDeclaredCVarsOnce();
			std::mt19937 rng(1234);
			uint8_t rgb[768];
			for (int i = 0; i < 768; i++)
				rgb[i] = uint8_t(rng());
			// Black and white exist, so saturating blends have somewhere to land.
			rgb[3] = rgb[4] = rgb[5] = 0;
			rgb[6] = rgb[7] = rgb[8] = 255;
			GamePalette.Set(rgb, nullptr, 0);
			swrenderer::InitDrawerColorTables();
		}

		void SetUp() override
		{
			*r_blendmethod = false;
			*r_dynlights = true;
			*r_fuzzscale = true;
			*gl_particles_style = 1;
			Rng.seed(77);
			for (int row = 0; row < 32; row++)
				for (int i = 0; i < 256; i++)
					Maps[row * 256 + i] = uint8_t((i * 7 + row * 13) & 255);
			Colormap.Maps = Maps;
			// The fuzz darkens through the view's default tables; here they are the test's own.
			SavedDefaultMaps = DefaultLightColormap.Maps;
			DefaultLightColormap.Maps = Maps;
			Colormap.Color = 0x00FFFFFF;
			Colormap.Fade = 0;
			Colormap.Desaturate = 0;
			MakeCanvas(64, 48, false);
		}

		void TearDown() override { DefaultLightColormap.Maps = SavedDefaultMaps; }

		void MakeCanvas(int width, int height, bool bgra, int left = 3, int top = 2)
		{
			Canvas = std::make_unique<DCanvas>(width, height, bgra);
			Viewport.Target = Canvas.get();
			ViewWindowLeft = left;
			ViewWindowTop = top;
			ViewWindowWidth = width - left;
			ViewWindowHeight = height - top;
			uint8_t *p = Canvas->GetPixels();
			for (size_t i = 0; i < Canvas->GetBufferSize(); i++)
				p[i] = uint8_t(Rng());
		}
		std::vector<uint8_t> Snapshot() const
		{
			return std::vector<uint8_t>(Canvas->GetPixels(), Canvas->GetPixels() + Canvas->GetBufferSize());
		}
		// Index of view-window pixel (x, y) in a snapshot, in pixels.
		size_t At(int x, int y) const
		{
			return size_t((y + ViewWindowTop) * Canvas->GetPitch() + x + ViewWindowLeft);
		}
		int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(Rng); }

		std::mt19937 Rng;
		uint8_t Maps[32 * 256];
		FLightColormap Colormap;
		uint8_t *SavedDefaultMaps = nullptr;
		std::unique_ptr<DCanvas> Canvas;
		SceneViewport Viewport;
		swrenderer::SWPalDrawers Pal8{nullptr, &Viewport};
		swrenderer::SWTruecolorDrawers True32{nullptr, &Viewport};
	};
} // namespace drawertest
