// Freedoom 2's MAP12 for the world benchmarks: the object model and the world service made once,
// the CVars the map loader reads, no map-start pass, textures known by name (sky ceilings among
// them), the Doom line translator, and the base archive's source folder with freedoom2.wad
// mounted. The level is set up quietly; it is freed and the translator put back when the object
// goes.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/maploading/mapstartservice.h"
#include "nametextures.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "simulation/maploading/xlat.h"

namespace worldbench
{
	inline void EnsureWorld()
	{
		if (RUNTIME_CLASS(DObject) == nullptr)
		{
			PClassInfo::StaticInit();
			InitBasicTypes();
		}
		if (WorldService.IsNull()) World_InstallService();
	}

	class FMap12
	{
	public:
		// Without freedoom2.wad the benchmark is skipped and Loaded stays false.
		explicit FMap12(benchmark::State &state)
		{
			EnsureWorld();
			if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
			MapStartService.Install(nullptr);
			SavedTranslator = gameinfo.translator;
			gameinfo.translator = "xlat/doom_base.txt";
			const std::filesystem::path data(TARVEX_BENCH_DATA_DIR);
			TDynArray<FString> files;
			files.Push(FString(
			    (std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
			files.Push(FString((data / "freedoom2.wad").string().c_str()));
			if (!std::filesystem::exists(data / "freedoom2.wad") || !fileSystem.Initialize(files))
			{
				state.SkipWithError("freedoom2.wad is not in data/");
				return;
			}
			ClearLineTranslators();
			Level.MapName = "MAP12";
			PrintStringFunc old = SetPrintStringHook([](int, const char *) { return 0; });
			Level.SetupLevel(0, true);
			SetPrintStringHook(old);
			Loaded = true;
		}

		~FMap12()
		{
			if (Loaded)
			{
				Level.Thinkers.DestroyAllThinkers(false);
				Level.FreeLevel(true);
			}
			gameinfo.translator = SavedTranslator;
		}

		FMap12(const FMap12 &) = delete;
		FMap12 &operator=(const FMap12 &) = delete;

	private:
		maptest::FNameTexturesInstalled Textures;
		FString SavedTranslator;

	public:
		bool Loaded = false;
		FLevelLocals Level;
	};
} // namespace worldbench
