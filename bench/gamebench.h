// What the benchmarks of actors in play share: the base archive compiled with a fixture lump of
// their own, and the services an actor's spawn, links and tic need, made ready once a process.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actortic.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "simulation/actors/worldlinks.h"

namespace GameBench
{
	inline int Silent(int, const char *text)
	{
		return int(strlen(text));
	}

	// Compiles the base archive and `fixture` (a KSCRIPT lump) and installs the services, once;
	// `prepare` runs after the first success. False, with the benchmark skipped, when the
	// archive did not compile.
	template <class Prepare> bool EnsureGame(benchmark::State &state, const char *fixture, Prepare &&prepare)
	{
		static int ready = 0;
		if (ready == 0)
		{
			ready = -1;
			const std::filesystem::path mod = std::filesystem::temp_directory_path() /
			                                  ("tarvex_gamebench_" + std::to_string(long(getpid())));
			std::filesystem::create_directories(mod);
			std::ofstream(mod / "KSCRIPT") << fixture;
			PClassInfo::StaticInit();
			InitBasicTypes();
			KScript_InstallCompilerService();
			TDynArray<FString> files;
			files.Push(FString(
			    (std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
			files.Push(FString(mod.string().c_str()));
			if (!fileSystem.Initialize(files)) return false;
			InitNativeTables();
			World_InstallService();
			ActorDefinitions_InstallService();
			PrintStringFunc old = SetPrintStringHook(Silent);
			const int lumps = ParseScripts();
			FunctionBuildList.Build();
			SetPrintStringHook(old);
			std::filesystem::remove_all(mod);
			if (lumps != 2) return false;
			FindGameBaseClasses();
			if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
			const int unkn = FindOrAddSprite("UNKN", false);
			if (unkn >= 0) SpriteDefTable[unkn].numframes = 1;
			Actors_InstallLinkService();
			Actors_InstallTickService();
			prepare();
			ready = 1;
		}
		if (ready != 1) state.SkipWithError("the base archive did not compile");
		return ready == 1;
	}
} // namespace GameBench
