// The software renderer's drawers: 8-bit column and span copies, 32-bit columns, spans and wall
// runs (simple and full shading, nearest and filtered), each beside a one-colour fill with the
// same access pattern; the pooled frame copy and a 64 x 64 warp.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/palette.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/drawerthreads.h"
#include "presentation/swrenderer/swwarptexture.h"
#include "presentation/swrenderer/viewport.h"

// The drawing loops live in ColumnBench, SpanBench and WallBench, and the small BM_ functions only
// choose pixel format, routine, shading and filter for them. Each of the three takes its textures
// and light tables from Data(), makes a Target of the wanted size, fills one parameter block and
// draws it once per iteration. Data() has to run before the filter cvars are written, because
// building the Setup is what registers them. The span and wall benches write r_minfilter and
// r_magfilter for the whole process and set them to true and false when done. The frame copy and
// the warp use buffers of their own.
EXTERN_CVAR(Bool, r_minfilter);
EXTERN_CVAR(Bool, r_magfilter);
EXTERN_CVAR(Int, r_multithreaded);

using namespace swrenderer;

namespace
{
	struct Setup
	{
		// Filled with i * 7 cut to a byte, so entry 37 holds 259 - 256 = 3. Since 256 * 7 is a
		// multiple of 256, all 32 tables come out the same, and the shade changes which memory is
		// read but not the result.
		uint8_t maps[32 * 256];
		// Both point into the maps array of this same object, so a copied Setup would go on
		// reading the first one's tables.
		FLightColormap plain, tinted;
		std::vector<uint8_t> flat8, tex8;
		std::vector<uint32_t> flat32, tex32;
		Setup()
		{
			// The cvar pointers are null until registration, and the test keeps it from running
			// again when BM_PooledFrameCopy has already done it.
			if (r_minfilter == nullptr) RegisterDeclaredCVars();
			uint8_t rgb[768];
			// A fixed seed gives the same palette and texels on every run, so that figures from
			// different runs compare.
			std::mt19937 rng(5);
			for (uint8_t &c : rgb)
				c = uint8_t(rng());
			GamePalette.Set(rgb, nullptr, 0);
			InitDrawerColorTables();
			for (int i = 0; i < 32 * 256; i++)
				maps[i] = uint8_t(i * 7);
			plain.Maps = maps, plain.Color = 0x00FFFFFF, plain.Fade = 0, plain.Desaturate = 0;
			// Colour, fade and desaturation all differ from the plain map, which is what asks the
			// drawers for full shading.
			tinted.Maps = maps, tinted.Color = 0x00E0C0A0, tinted.Fade = 0x00101010, tinted.Desaturate = 30;
			flat8.resize(64 * 64);
			tex8.resize(256 * 128);
			// The 32-bit textures have room for their smaller mip levels as well. The noise fills
			// all of them alike, so a smaller level is not a reduced copy of the first.
			flat32.resize(FSoftwareTexture::MipChainSize(64, 64));
			tex32.resize(FSoftwareTexture::MipChainSize(256, 128));
			for (auto &v : flat8)
				v = uint8_t(rng());
			for (auto &v : tex8)
				v = uint8_t(rng());
			// The OR makes each texel opaque, whatever the generator gave for the top byte.
			for (auto &v : flat32)
				v = uint32_t(rng()) | 0xFF000000u;
			for (auto &v : tex32)
				v = uint32_t(rng()) | 0xFF000000u;
		}
	};
	Setup &Data()
	{
		// Built on first use and kept to the end of the program, so its cost falls outside the
		// timed loops.
		static Setup s;
		return s;
	}

	// A canvas with a viewport drawing into it. The viewport holds a plain pointer, so the Target
	// must outlive the drawers made from it.
	struct Target
	{
		std::unique_ptr<DCanvas> canvas;
		SceneViewport viewport;
		Target(int w, int h, bool bgra) : canvas(std::make_unique<DCanvas>(w, h, bgra))
		{
			viewport.Target = canvas.get();
			// The view window is global: the Target made last decides it, so two of different
			// sizes can't be used in turn.
			ViewWindowLeft = ViewWindowTop = 0;
			ViewWindowWidth = w;
			ViewWindowHeight = h;
		}
	};

	// Columns of `rows` pixels across a canvas `rows` high: arg 0 rows, arg 1 the routine kind.
	void ColumnBench(benchmark::State &state, bool bgra, ColumnRoutine routine, bool full, bool filtered)
	{
		Setup &d = Data();
		const int rows = int(state.range(0));
		// Only 200 rows gives the 320-wide canvas; any other height is taken as a 1920-wide one.
		const int width = rows == 200 ? 320 : 1920;
		Target t(width, rows, bgra);
		SWPalDrawers pal(nullptr, &t.viewport);
		SWTruecolorDrawers tc(nullptr, &t.viewport);
		SWPixelFormatDrawers &drawers = bgra ? static_cast<SWPixelFormatDrawers &>(tc) : pal;
		ColumnParams p;
		p.routine = routine;
		p.colormap = full ? &d.tinted : &d.plain;
		p.shade = 8 << 16;
		p.count = rows;
		p.textureHeight = 128;
		p.source = bgra ? static_cast<const void *>(d.tex32.data()) : d.tex8.data();
		// The texture is 128 high, so 128 texels further on is the next column, which the filter
		// blends with the first. Null means there is no second column.
		p.source2 = filtered ? d.tex32.data() + 128 : nullptr;
		p.filterWeight = 7;
		// The step shrinks as the column grows, so each height covers the same stretch of texture.
		// In 8 bits, 200 rows give 8323072 / 200 = 41615, and the last row has advanced 199 *
		// 41615, or 126 whole texels, still inside the 128.
		p.textureStep = bgra ? (1 << 30) / rows : (127 << 16) / rows;
		p.fillIndex = 5;
		p.fillColorAlpha = 0xFF406080;
		int x = 0;
		for (auto _ : state)
		{
			// Moving one column right each time keeps the loop from writing to the same cached
			// pixels over and over. Setting the destination is part of the timed work.
			p.SetDest(&t.viewport, x, 0);
			p.DrawWith(drawers);
			x = x + 1 == width ? 0 : x + 1;
		}
		benchmark::DoNotOptimize(t.canvas->GetPixels());
		state.counters["columns/s"] =
		    benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	}

	void SpanBench(benchmark::State &state, bool bgra, SpanRoutine routine, bool full, bool filtered,
	               bool flat)
	{
		// Must come before the writes to the filter cvars below, whose pointers may still be null
		// until the Setup exists.
		Setup &d = Data();
		const int width = int(state.range(0));
		const int rows = width == 320 ? 200 : 1080;
		Target t(width, rows, bgra);
		SWPalDrawers pal(nullptr, &t.viewport);
		SWTruecolorDrawers tc(nullptr, &t.viewport);
		SWPixelFormatDrawers &drawers = bgra ? static_cast<SWPixelFormatDrawers &>(tc) : pal;
		*r_minfilter = filtered;
		*r_magfilter = filtered;
		SpanParams p;
		p.routine = routine;
		p.colormap = full ? &d.tinted : &d.plain;
		p.shade = 8 << 16;
		p.viewport = &t.viewport;
		p.x1 = 0;
		// The last column itself, 319 for a width of 320, whereas WallBench gives one past the
		// last.
		p.x2 = width - 1;
		p.textureWidth = flat ? 64 : 256;
		p.textureHeight = flat ? 64 : 128;
		// The cast gives both branches the common type const void *, without which 32-bit and
		// 8-bit texel pointers could not share one conditional.
		p.source = bgra ? (flat ? static_cast<const void *>(d.flat32.data()) : d.tex32.data())
		                : (flat ? d.flat8.data() : d.tex8.data());
		// The x step is four times the y step, so the span crosses the texture at a slant instead
		// of reading along one row.
		p.xStep = 0x00C00000;
		p.yStep = 0x00300000;
		p.lod = -1;
		p.fillIndex = 9;
		int y = 0;
		for (auto _ : state)
		{
			p.y = y;
			p.DrawWith(drawers);
			y = y + 1 == rows ? 0 : y + 1;
		}
		*r_minfilter = true;
		*r_magfilter = false;
		benchmark::DoNotOptimize(t.canvas->GetPixels());
		state.counters["spans/s"] =
		    benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
	}

	// Wall runs of 1920 columns over 1080 rows, true colour.
	void WallBench(benchmark::State &state, bool full, bool filtered)
	{
		Setup &d = Data();
		Target t(1920, 1080, true);
		SWTruecolorDrawers tc(nullptr, &t.viewport);
		*r_minfilter = filtered;
		*r_magfilter = filtered;
		// Every column runs from row 0 to 1080, so one iteration covers the whole canvas. The
		// parameter block keeps only pointers to these vectors, which must stay alive and
		// unresized while drawing.
		std::vector<int16_t> tops(1920, 0), bottoms(1920, 1080);
		WallParams w;
		w.colormap = full ? &d.tinted : &d.plain;
		w.shade = 8 << 16;
		w.x1 = 0;
		w.x2 = 1920;
		w.topRows = tops.data();
		w.bottomRows = bottoms.data();
		w.textureWidth = 256;
		w.textureHeight = 128;
		w.fracBits = 32;
		w.pixels = d.tex32.data();
		w.mapCenterX = 960;
		w.centerY = 540;
		// Across the canvas these add up to 1920 / 512 = 3.75 in u and 1080 / 256, about 4.2, in
		// v.
		w.uPerColumn = 1.0f / 512;
		w.vPerRow = 1.0f / 256;
		w.wOrigin = 1;
		w.viewport = &t.viewport;
		w.routine = &SWPixelFormatDrawers::WallCopy;
		for (auto _ : state)
			w.DrawWith(tc);
		*r_minfilter = true;
		*r_magfilter = false;
		benchmark::DoNotOptimize(t.canvas->GetPixels());
		state.counters["Mpx/s"] =
		    benchmark::Counter(double(state.iterations()) * 1920 * 1080 / 1e6, benchmark::Counter::kIsRate);
	}

	void BM_Pal_ColumnCopy(benchmark::State &s)
	{
		ColumnBench(s, false, &SWPixelFormatDrawers::ColumnCopy, false, false);
	}
	void BM_Pal_ColumnFill(benchmark::State &s)
	{
		ColumnBench(s, false, &SWPixelFormatDrawers::ColumnFill, false, false);
	}
	void BM_Pal_SpanCopyFlat(benchmark::State &s)
	{
		SpanBench(s, false, &SWPixelFormatDrawers::SpanCopy, false, false, true);
	}
	void BM_Pal_SpanCopyTexture(benchmark::State &s)
	{
		SpanBench(s, false, &SWPixelFormatDrawers::SpanCopy, false, false, false);
	}
	void BM_Pal_SpanFill(benchmark::State &s)
	{
		SpanBench(s, false, &SWPixelFormatDrawers::SpanFill, false, false, true);
	}
	void BM_True_ColumnCopySimpleNearest(benchmark::State &s)
	{
		ColumnBench(s, true, &SWPixelFormatDrawers::ColumnCopy, false, false);
	}
	void BM_True_ColumnCopyFullBilinear(benchmark::State &s)
	{
		ColumnBench(s, true, &SWPixelFormatDrawers::ColumnCopy, true, true);
	}
	void BM_True_ColumnFill(benchmark::State &s)
	{
		ColumnBench(s, true, &SWPixelFormatDrawers::ColumnFill, false, false);
	}
	void BM_True_SpanCopySimpleNearest(benchmark::State &s)
	{
		SpanBench(s, true, &SWPixelFormatDrawers::SpanCopy, false, false, false);
	}
	void BM_True_SpanCopySimpleNearestFlat(benchmark::State &s)
	{
		SpanBench(s, true, &SWPixelFormatDrawers::SpanCopy, false, false, true);
	}
	void BM_True_SpanCopyFullBilinearFlat(benchmark::State &s)
	{
		SpanBench(s, true, &SWPixelFormatDrawers::SpanCopy, true, true, true);
	}
	void BM_True_SpanCopyFullBilinear(benchmark::State &s)
	{
		SpanBench(s, true, &SWPixelFormatDrawers::SpanCopy, true, true, false);
	}
	void BM_True_SpanFill(benchmark::State &s)
	{
		SpanBench(s, true, &SWPixelFormatDrawers::SpanFill, false, false, false);
	}
	void BM_True_WallSimpleNearest(benchmark::State &s)
	{
		WallBench(s, false, false);
	}
	void BM_True_WallFullBilinear(benchmark::State &s)
	{
		WallBench(s, true, true);
	}

	// A 1920 x 1080 BGRA frame copied over the drawer pool: arg 0 r_multithreaded, arg 1 the rows
	// (one row shows the cost of waking the pool and waiting for it).
	void BM_PooledFrameCopy(benchmark::State &state)
	{
		// Nothing here calls Data(), so the cvars may not be registered yet when this benchmark is
		// run alone.
		if (r_multithreaded == nullptr) RegisterDeclaredCVars();
		*r_multithreaded = int(state.range(0));
		std::vector<uint32_t> src(1920 * 1080, 0x11223344), dst(1920 * 1080);
		FFrameArena arena;
		for (auto _ : state)
		{
			auto queue = std::make_shared<DrawerCommandQueue>(&arena);
			queue->Push<MemcpyCommand>(dst.data(), 1920, src.data(), 1920, int(state.range(1)), 1920, 4);
			DrawerThreads::Get()->Submit(queue);
			DrawerThreads::Get()->WaitForAll();
			// The arena holds the queue's commands, so it may be emptied only once the wait has
			// shown that the workers are done with them.
			arena.Clear();
		}
		benchmark::DoNotOptimize(dst.data());
	}

	void BM_Warp64(benchmark::State &state)
	{
		std::vector<uint32_t> src(64 * 64, 7), dst(64 * 64);
		uint64_t t = 0;
		for (auto _ : state)
		{
			// The time goes up on each call, so no two calls ask for the same warp.
			FWarpTexture::Warp(int(state.range(0)), dst.data(), src.data(), 64, 64, 128, 128, 1.0f, t++);
			benchmark::DoNotOptimize(dst.data());
		}
	}
} // namespace

BENCHMARK(BM_Pal_ColumnCopy)->Arg(200)->Arg(1080);
BENCHMARK(BM_Pal_ColumnFill)->Arg(200)->Arg(1080);
BENCHMARK(BM_Pal_SpanCopyFlat)->Arg(320)->Arg(1920);
BENCHMARK(BM_Pal_SpanCopyTexture)->Arg(320)->Arg(1920);
BENCHMARK(BM_Pal_SpanFill)->Arg(320)->Arg(1920);
BENCHMARK(BM_True_ColumnCopySimpleNearest)->Arg(200)->Arg(1080);
BENCHMARK(BM_True_ColumnCopyFullBilinear)->Arg(200)->Arg(1080);
BENCHMARK(BM_True_ColumnFill)->Arg(200)->Arg(1080);
BENCHMARK(BM_True_SpanCopySimpleNearest)->Arg(320)->Arg(1920);
BENCHMARK(BM_True_SpanCopyFullBilinear)->Arg(320)->Arg(1920);
BENCHMARK(BM_True_SpanCopySimpleNearestFlat)->Arg(320)->Arg(1920);
BENCHMARK(BM_True_SpanCopyFullBilinearFlat)->Arg(320)->Arg(1920);
BENCHMARK(BM_True_SpanFill)->Arg(320)->Arg(1920);
BENCHMARK(BM_True_WallSimpleNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_True_WallFullBilinear)->Unit(benchmark::kMillisecond);
// The copying happens on pool threads, which the calling thread's CPU time would miss, so wall
// time is measured.
BENCHMARK(BM_PooledFrameCopy)
    ->Args({0, 1080})
    ->Args({1, 1080})
    ->Args({4, 1080})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Warp64)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
