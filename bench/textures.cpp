// The texture system on freedoom2: the start-up by phase (built-ins and every file's textures,
// animations and switches, sprite frames; nothing decoded), look-up by name, decoding every
// picture to 8 bits, the upload buffers of every picture (plain, and counted twice through the
// precache), the colour cube, translations, and a long chain of TEXTURES definitions built from
// each other.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <string>

#include "common/textures/animations.h"
#include "common/textures/colorutils.h"
#include "benchcheck.h"
#include "gamedata/definitionservice.h"
#include "common/filesystem/filesystem.h"
#include "common/textures/gametexture.h"
#include "common/textures/multipatchtexturebuilder.h"
#include "common/textures/palette.h"
#include "common/textures/spriteframes.h"
#include "gamedata/actors/spritetable.h"
#include "common/textures/texturemanager.h"

namespace
{
	bool MountFreedoom2(benchmark::State &state, const std::string &extra = "")
	{
		const std::string path = std::string(TARVEX_BENCH_DATA_DIR) + "/freedoom2.wad";
		if (!std::filesystem::exists(path))
		{
			state.SkipWithError("freedoom2.wad is missing");
			return false;
		}
		TDynArray<FString> files;
		files.Push(FString(TARVEX_BENCH_BASE_DIR));
		files.Push(FString(path.c_str()));
		if (!extra.empty()) files.Push(FString(extra.c_str()));
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 1;
		if (!fileSystem.Initialize(files))
		{
			state.SkipWithError("freedoom2.wad does not mount");
			return false;
		}
		V_InitPalette();
		return true;
	}

	// The sprite table of the game definitions, with a sprite for every sprite texture's name.
	void AllSpriteNames()
	{
		GameData_InstallDefinitionService();
		InitSpriteDefTable();
		for (int i = 0; i < TexMan.NumTextures(); i++)
		{
			const FGameTexture *tex = TexMan.GetGameTexture(i);
			if (tex->UseType == ETextureUse::Sprite) FindOrAddSprite(tex->Name.GetText());
		}
	}
} // namespace

static void BM_StartupTextureManager(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	for (auto _ : state)
	{
		TexMan.InitBuiltinTextures();
		TexMan.Init();
	}
	CheckResult(state, TexMan.CheckForTexture("AASHITTY", ETextureUse::Wall, TEXMAN_ReturnFirstDefined) > 0,
	            true, "first wall");
}
BENCHMARK(BM_StartupTextureManager)->Unit(benchmark::kMillisecond);

static void BM_StartupAnimationsAndSwitches(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	TexMan.InitBuiltinTextures();
	TexMan.Init();
	for (auto _ : state)
	{
		TexAnim.DeleteAll();
		TexAnim.InitAnimated();
		TexAnim.ParseAnimDefs();
		TexAnim.SpreadDecalFlags();
		TexAnim.InitSwitches();
	}
	CheckResult(state, TexAnim.Switches.Size(), 80u, "switch sides");
}
BENCHMARK(BM_StartupAnimationsAndSwitches)->Unit(benchmark::kMicrosecond);

static void BM_StartupSpriteFrames(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	TexMan.InitBuiltinTextures();
	TexMan.Init();
	AllSpriteNames();
	for (auto _ : state)
		R_BuildSpriteFrames();
	CheckResult(state, SpriteFrameTable.Size(), 636u, "frames");
}
BENCHMARK(BM_StartupSpriteFrames)->Unit(benchmark::kMicrosecond);

static void BM_LookupByName(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	TexMan.InitBuiltinTextures();
	TexMan.Init();
	const bool hit = state.range(0) != 0;
	const char *name = hit ? "STARTAN3" : "NOSUCHTX";
	int id = 0;
	for (auto _ : state)
	{
		id = TexMan.CheckForTexture(name, ETextureUse::Wall);
		benchmark::DoNotOptimize(id);
	}
	CheckResult(state, id > 0, hit, "found");
}
BENCHMARK(BM_LookupByName)->Arg(1)->Arg(0);

static void BM_DecodeEveryPicture(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	TexMan.InitBuiltinTextures();
	TexMan.Init();
	TDynArray<FImageSource *> images;
	for (int i = 0; i < TexMan.NumTextures(); i++)
	{
		const FGameTexture *tex = TexMan.GetGameTexture(i);
		FImageSource *image = tex->GetImageSource();
		if (image != nullptr && image->Lump > 0 && dynamic_cast<FMultiPatchTexture *>(image) == nullptr)
			images.Push(image);
	}
	size_t pixels = 0;
	for (auto _ : state)
	{
		pixels = 0;
		for (FImageSource *image : images)
			pixels += image->GetPalettedPixels(ConvertNormal).size();
	}
	state.counters["pictures"] = double(images.Size());
	state.counters["pixels"] = double(pixels);
}
BENCHMARK(BM_DecodeEveryPicture)->Unit(benchmark::kMillisecond);

static void BM_ChainedTexturesDefinitions(benchmark::State &state)
{
	// 20,000 walls, each made of the one defined after it; the last is a patch.
	const std::filesystem::path dir =
	    std::filesystem::temp_directory_path() / ("tarvex_bench_tex_" + std::to_string(getpid()));
	std::filesystem::create_directories(dir);
	std::string defs;
	const int count = 20000;
	for (int i = 0; i < count; i++)
	{
		char line[96];
		if (i + 1 < count)
			snprintf(line, sizeof(line), "walltexture C%d, 64, 64 { Patch C%d, 0, 1 }\n", i, i + 1);
		else
			snprintf(line, sizeof(line), "walltexture C%d, 64, 64 { Patch WALL00_1, 0, 1 }\n", i);
		defs += line;
	}
	FILE *f = fopen((dir / "textures.txt").c_str(), "wb");
	fwrite(defs.data(), 1, defs.size(), f);
	fclose(f);
	if (!MountFreedoom2(state, dir.string())) return;
	for (auto _ : state)
	{
		TexMan.InitBuiltinTextures();
		TexMan.Init();
	}
	const FGameTexture *first = TexMan.GetGameTexture(TexMan.CheckForTexture("C0", ETextureUse::Wall));
	CheckResult(state, first != nullptr && first->Base != nullptr, true, "C0 built");
	std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ChainedTexturesDefinitions)->Unit(benchmark::kMillisecond);

namespace
{
	// Every picture of a lump (composed walls have no pixels yet).
	TDynArray<FGameTexture *> LumpPictures()
	{
		TDynArray<FGameTexture *> out;
		for (int i = 0; i < TexMan.NumTextures(); i++)
		{
			FGameTexture *tex = TexMan.GetGameTexture(i);
			FImageSource *image = tex->GetImageSource();
			if (image != nullptr && image->Lump > 0 && dynamic_cast<FMultiPatchTexture *>(image) == nullptr)
				out.Push(tex);
		}
		return out;
	}
} // namespace

static void BM_UploadEveryPicture(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	TexMan.InitBuiltinTextures();
	TexMan.Init();
	const TDynArray<FGameTexture *> pictures = LumpPictures();
	const bool precached = state.range(0) != 0;
	size_t bytes = 0;
	for (auto _ : state)
	{
		bytes = 0;
		// Counted twice, each picture is decoded once for its two uploads.
		if (precached)
		{
			BeginPrecaching();
			for (FGameTexture *tex : pictures)
			{
				CollectForPrecache(tex->GetImageSource(), true);
				CollectForPrecache(tex->GetImageSource(), true);
			}
		}
		for (int pass = 0; pass < (precached ? 2 : 1); pass++)
			for (FGameTexture *tex : pictures)
			{
				FUploadBuffer buffer = tex->Base->CreateTexBuffer(0, CTF_PostProcess);
				bytes += size_t(buffer.Width) * size_t(buffer.Height) * 4;
			}
		if (precached) EndPrecaching();
	}
	state.counters["pictures"] = double(pictures.Size());
	state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_UploadEveryPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_ColorCube(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	uint8_t rgb[768];
	for (int i = 0; i < 256; i++)
		for (int k = 0; k < 3; k++)
			rgb[3 * i + k] = uint8_t((GamePalette.RawColors[i] >> (16 - 8 * k)) & 255);
	const uint8_t *cube = nullptr;
	for (auto _ : state)
	{
		GamePalette.Set(rgb, nullptr, 0); // forgets the cube
		cube = GamePalette.ColorCube64();
		benchmark::DoNotOptimize(cube);
	}
	CheckResult(state, cube[63 * 4096 + 63 * 64 + 63] == GamePalette.BestColor(255, 255, 255), true, "white");
}
BENCHMARK(BM_ColorCube)->Unit(benchmark::kMillisecond);

static void BM_BuildInverseTables(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	uint8_t rgb[768];
	for (int i = 0; i < 256; i++)
		for (int k = 0; k < 3; k++)
			rgb[3 * i + k] = uint8_t((GamePalette.RawColors[i] >> (16 - 8 * k)) & 255);
	for (auto _ : state)
	{
		GamePalette.Set(rgb, nullptr, 0); // forgets the 6-bit cube
		BuildInverseTables(GamePalette.BaseColors);
		benchmark::DoNotOptimize(ColorCube32[0]);
	}
	CheckResult(state, ColorCube32[32767] == GamePalette.BestColor(255, 255, 255), true, "white");
}
BENCHMARK(BM_BuildInverseTables)->Unit(benchmark::kMillisecond);

// Every composed wall of freedoom2 in 8 bits (0) and in 32 bits (1), the patches decoded once
// beforehand through the precache as a level's upload would.
static void BM_ComposeWalls(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	TexMan.InitBuiltinTextures();
	TexMan.Init();
	TDynArray<FMultiPatchTexture *> walls;
	for (int i = 0; i < TexMan.NumTextures(); i++)
		if (auto *image = dynamic_cast<FMultiPatchTexture *>(TexMan.GetGameTexture(i)->GetImageSource()))
			walls.Push(image);
	const bool trueColor = state.range(0) != 0;
	size_t pixels = 0;
	for (auto _ : state)
	{
		pixels = 0;
		for (FMultiPatchTexture *wall : walls)
		{
			if (trueColor)
				pixels += wall->GetBitmap(ConvertNormal).Pixels.size();
			else
				pixels += wall->CreatePalettedPixels(ConvertNormal).size();
		}
	}
	state.counters["walls"] = double(walls.Size());
	state.counters["pixels"] = double(pixels);
}
BENCHMARK(BM_ComposeWalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_AddTranslation(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	// A table already holding about 1,000 translations (a few of the ranges are the identity and
	// share one entry); the new one equals the last.
	Translations.Init(12);
	int32_t last = 0;
	for (int i = 0; i < 1000; i++)
	{
		FColorRemap remap;
		remap.MakeIdentity();
		char range[48];
		snprintf(range, sizeof(range), "%d:%d=%d:%d", i % 200, i % 200 + 15, (i / 200) * 16,
		         (i / 200) * 16 + 15);
		remap.AddToTranslation(range);
		last = Translations.AddTranslation(7, &remap);
	}
	int32_t handle = 0;
	for (auto _ : state)
	{
		FColorRemap remap;
		remap.MakeIdentity();
		remap.AddToTranslation("199:214=64:79");
		handle = Translations.AddTranslation(7, &remap);
		benchmark::DoNotOptimize(handle);
	}
	CheckResult(state, handle, last, "the stored handle");
}
BENCHMARK(BM_AddTranslation)->Unit(benchmark::kMicrosecond);
