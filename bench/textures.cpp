// The texture system on freedoom2: the start-up by phase (built-ins and every file's textures,
// animations and switches, sprite frames; nothing decoded), look-up by name, decoding every
// picture to 8 bits, and a long chain of TEXTURES definitions built from each other.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <string>

#include "animations.h"
#include "benchcheck.h"
#include "filesystem.h"
#include "multipatchtexturebuilder.h"
#include "palette.h"
#include "spriteframes.h"
#include "texturemanager.h"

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

	void AllSpriteNames()
	{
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
	CheckResult(state, SpriteFrameTable.Size(), 635u, "frames");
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
