// The 2D layer on the base archive and freedoom2: laying out a long text on the draw list,
// breaking 100 KB of text, reading the hex console font, the freedoom2 font start-up and painting
// its ENDOOM page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "benchcheck.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/startscreen.h"
#include "framework/drawing2d/fonts/breaklines.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/hexfont.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"

namespace
{
	bool Mount(benchmark::State &state)
	{
		if (FindConsoleVariable("vid_aspect") == nullptr) RegisterDeclaredCVars();
		const std::string path = std::string(TARVEX_BENCH_DATA_DIR) + "/freedoom2.wad";
		if (!std::filesystem::exists(path))
		{
			state.SkipWithError("freedoom2.wad is missing");
			return false;
		}
		TDynArray<FString> files;
		files.Push(FString(TARVEX_BENCH_BASE_DIR));
		files.Push(FString(path.c_str()));
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 1;
		if (!fileSystem.Initialize(files))
		{
			state.SkipWithError("freedoom2.wad does not mount");
			return false;
		}
		V_InitPalette();
		R_InitTextureSystem();
		V_InitFontColors(fileSystem);
		return true;
	}

	// The fonts as the start-up makes them, the game's small font from the IWAD's lumps included.
	void StartFonts()
	{
		V_ClearFonts();
		V_InitFonts();
		SmallFont =
		    new FFont("SmallFont", "STCFN%.3d", "defsmallfont", 33, 223, 33, -1, -1, false, false, true);
		V_ReloadFontTranslations();
	}

	std::string LongText(size_t bytes)
	{
		static const char *const words[] = {"the ",  "quick ", "brown ", "fox ",      "jumps\n",
		                                    "over ", "a ",     "lazy ",  "\x1cGdog ", "while "};
		std::string text;
		for (size_t i = 0; text.size() < bytes; i++)
			text += words[i % 10];
		text.resize(bytes);
		return text;
	}
} // namespace

static void BM_HexFontLoad(benchmark::State &state)
{
	const std::string path = std::string(TARVEX_BENCH_BASE_DIR);
	for (auto _ : state)
		V_LoadHexFontFromFile(path.c_str());
	CheckResult(state, GetHexFontGlyph('A') != nullptr, true, "glyph A");
}
BENCHMARK(BM_HexFontLoad)->Unit(benchmark::kMillisecond);

static void BM_Freedoom2FontStartup(benchmark::State &state)
{
	if (!Mount(state)) return;
	V_LoadHexFontFromFile(TARVEX_BENCH_BASE_DIR);
	for (auto _ : state)
		StartFonts();
	CheckResult(state, SmallFont->GetKind(), int(FFont::KindFolder),
	            "small font kind (its default folder last)");
}
BENCHMARK(BM_Freedoom2FontStartup)->Unit(benchmark::kMillisecond);

// 10,000 characters of one glyph: one command of 40,000 vertices.
static void BM_DrawText10000(benchmark::State &state)
{
	if (!Mount(state)) return;
	V_LoadHexFontFromFile(TARVEX_BENCH_BASE_DIR);
	StartFonts();
	const std::string text(10000, '=');
	// Wide enough that no glyph leaves the list: a glyph past its edge needs a scissor of its own.
	FDrawList2D list;
	list.Begin(100000, 720);
	for (auto _ : state)
	{
		list.ClearCommands();
		DrawText(&list, NewConsoleFont, CR_GOLD, 0, 0, text.c_str(), TAG_DONE);
	}
	if (CheckResult(state, list.Commands.Size(), 1u, "commands"))
		CheckResult(state, list.Commands[0].VertCount, 40000, "vertices");
}
BENCHMARK(BM_DrawText10000)->Unit(benchmark::kMicrosecond);

static void BM_BreakTextLines100K(benchmark::State &state)
{
	if (!Mount(state)) return;
	V_LoadHexFontFromFile(TARVEX_BENCH_BASE_DIR);
	StartFonts();
	const std::string text = LongText(100 * 1024);
	unsigned lines = 0;
	for (auto _ : state)
	{
		TDynArray<FBrokenLines> broken = V_BreakTextLines(SmallFont, 320, text.c_str(), true);
		lines = broken.Size();
		benchmark::DoNotOptimize(broken.Data());
	}
	CheckResult(state, lines > 1000u, true, "lines");
}
BENCHMARK(BM_BreakTextLines100K)->Unit(benchmark::kMillisecond);

// Freedoom 2's ENDOOM page painted as the exit screen shows it: 2,000 cells of the hex font and
// the line under them (target: under 1 ms).
static void BM_EndoomPagePainted(benchmark::State &state)
{
	if (!Mount(state)) return;
	V_LoadHexFontFromFile(TARVEX_BENCH_BASE_DIR);
	const int lump = fileSystem.CheckNumForName("ENDOOM");
	if (lump < 0 || fileSystem.GetLumpLength(lump) != 4000)
	{
		state.SkipWithError("freedoom2.wad has no ENDOOM of 4000 bytes");
		return;
	}
	uint8_t text[4000];
	fileSystem.W_ReadFile(lump, text);
	FPixelBuffer page;
	for (auto _ : state)
	{
		page = FEndoomScreen::PaintPage(text, "Press any key or click anywhere in the window to quit.");
		benchmark::DoNotOptimize(page.Pixels.data());
	}
	const auto clear =
	    std::count_if(page.Pixels.begin(), page.Pixels.end(), [](uint32_t p) { return (p >> 24) == 0; });
	CheckResult(state, page.Pixels.size() == 640u * 416u && clear == 0, true, "every pixel painted");
}
BENCHMARK(BM_EndoomPagePainted)->Unit(benchmark::kMicrosecond);
