// The binary map readers on freedoom2's MAP12 (the biggest of the Freedoom maps): the classic
// lumps from VERTEXES to THINGS into the level, as the load driver runs them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "benchcheck.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/services/textureservice.h"

namespace
{
	// Every name is a texture, as in a game whose textures are all there.
	class AllTextures : public FNullTextureService
	{
	public:
		int CheckForTexture(const char *, int, int) override { return 1; }
	};
} // namespace

static void BM_BinaryLumpsMap12(benchmark::State &state)
{
	const std::string path = std::string(TARVEX_BENCH_DATA_DIR) + "/freedoom2.wad";
	if (!std::filesystem::exists(path))
	{
		state.SkipWithError("freedoom2.wad is missing");
		return;
	}
	TDynArray<FString> files;
	files.Push(FString(path.c_str()));
	if (!fileSystem.Initialize(files))
	{
		state.SkipWithError("freedoom2.wad does not mount");
		return;
	}
	std::unique_ptr<FOpenedMap> map = OpenMapData("MAP12", true);
	if (map == nullptr)
	{
		state.SkipWithError("no MAP12");
		return;
	}
	AllTextures textures;
	TextureService.Install(&textures);
	unsigned lines = 0;
	for (auto _ : state)
	{
		FLevelLocals level;
		level.maptype = MAPTYPE_DOOM;
		MapLoader loader(&level);
		MissingTextureTracker missing;
		loader.LoadVertexes(map.get());
		loader.LoadSectors(map.get(), missing);
		loader.LoadLineDefs(map.get());
		loader.LoadSideDefs(map.get(), missing);
		loader.FinishLoadingLineDefs();
		loader.LoadThings(map.get());
		lines = level.lines.Size();
		benchmark::DoNotOptimize(level.sides.Data());
	}
	TextureService.Install(nullptr);
	CheckResult(state, lines, unsigned(map->Size(MAPLUMP_LINEDEFS) / 14), "lines");
}
BENCHMARK(BM_BinaryLumpsMap12)->Unit(benchmark::kMillisecond);
