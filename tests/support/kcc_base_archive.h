// The engine's base archive compiled once per test program, as the start-up does: the string,
// quaternion and container natives that methods of built-in types call.
#pragma once

#include <filesystem>

#include "simulation/gamedata/actors/loadactors.h"
#include "kcc_test_tree.h"

#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace KccTest
{
	inline void CompileBaseArchive()
	{
		static bool compiled = false;
		if (compiled) return;
		compiled = true;
		std::filesystem::path root = std::filesystem::path(TARVEX_SOURCE_DIR);
		TDynArray<FString> files;
		files.Push(FString((root / "resources" / "tarvex").string().c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));
		EnsureObjectModel();
		InitNativeTables();
		PrintStringFunc old = SetPrintStringHook(Capture);
		const int lumps = ParseScripts();
		// The archive's function bodies are built as the start-up builds them.
		FunctionBuildList.Build();
		SetPrintStringHook(old);
		ASSERT_EQ(lumps, 1) << Printed;
	}
} // namespace KccTest
