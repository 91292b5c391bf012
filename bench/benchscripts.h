// Compiles the base archive with a mod of one KSCRIPT lump, once a process, for benchmarks of
// script code. False when it did not compile; the error is printed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

inline bool CompileBenchScripts(const char *folder, const char *script)
{
	const std::filesystem::path root = std::filesystem::path(TARVEX_SOURCE_DIR);
	const std::filesystem::path mod =
	    std::filesystem::temp_directory_path() / (std::string(folder) + "_" + std::to_string(getpid()));
	std::filesystem::create_directories(mod);
	std::ofstream(mod / "KSCRIPT") << script;
	TDynArray<FString> files;
	files.Push(FString((root / "resources" / "tarvex").string().c_str()));
	files.Push(FString(mod.string().c_str()));
	if (!fileSystem.Initialize(files)) return false;
	InitNativeTables();
	// A compile error ends the benchmark with its message, not the whole program.
	try
	{
		const int lumps = ParseScripts();
		FunctionBuildList.Build();
		std::filesystem::remove_all(mod);
		return lumps == 2;
	}
	catch (const CEngineError &error)
	{
		std::filesystem::remove_all(mod);
		fprintf(stderr, "%s\n", error.what());
		return false;
	}
}
