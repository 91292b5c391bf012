// Loading one map of one WAD for the movement benchmarks: the object model, the CVars the map
// loader reads, the WAD mounted alone and the level set up; a missing WAD or a map that does not
// load skips the benchmark with the reason.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/objects/types.h"

inline bool LoadBenchLevel(benchmark::State &state, FLevelLocals &level, const std::string &path,
                           const char *map)
{
	if (RUNTIME_CLASS(DObject) == nullptr)
	{
		PClassInfo::StaticInit();
		InitBasicTypes();
	}
	if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
	TDynArray<FString> paths;
	paths.Push(FString(path.c_str()));
	if (!std::filesystem::exists(path) || !fileSystem.Initialize(paths))
	{
		state.SkipWithError((path + " is missing").c_str());
		return false;
	}
	level.MapName = map;
	try
	{
		level.SetupLevel(0, true);
	}
	catch (const CEngineError &err)
	{
		state.SkipWithError(err.what());
		return false;
	}
	return true;
}
