// The engine's base archive compiled once per test program, as the start-up does: the string,
// quaternion and container natives that methods of built-in types call.
#pragma once

#include <exception>
#include <filesystem>
#include <string>

#include "simulation/gamedata/actors/loadactors.h"
#include "gamebaseclassesreset.h"
#include "kcc_test_tree.h"
#include "testscope.h"

#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace KccTest
{
	// What the compile of the base archive left: the script lumps it read, the error that stopped
	// it (empty when none) and what it printed. A second compile over the same registry would find
	// every class already declared, so a test that checks the compile itself reads it from here.
	struct FBaseArchiveCompile
	{
		bool Compiled = false;
		int Number = 0; // the compile's number (BeginBaseArchiveCompile)
		bool Mounted = false;
		int Lumps = 0;
		std::string Failure;
		std::string Printed;
	};

	inline FBaseArchiveCompile &BaseArchiveCompile()
	{
		static FBaseArchiveCompile state;
		return state;
	}

	inline const FBaseArchiveCompile &CompileBaseArchive()
	{
		FBaseArchiveCompile &result = BaseArchiveCompile();
		// Another helper's compile (or a shutdown) since takes the registry from this one.
		if (result.Compiled && BaseArchiveCompileStands(result.Number)) return result;
		result = FBaseArchiveCompile();
		result.Compiled = true;
		result.Number = BeginBaseArchiveCompile();
		testsupport::ForgetGameBaseClassesAtStop();
		std::filesystem::path root = std::filesystem::path(TARVEX_SOURCE_DIR);
		TDynArray<FString> files;
		files.Push(FString((root / "resources" / "tarvex").string().c_str()));
		result.Mounted = fileSystem.Initialize(files);
		EXPECT_TRUE(result.Mounted);
		if (!result.Mounted) return result;
		EnsureObjectModel();
		InitNativeTablesOnce();
		const size_t printedBefore = Printed.size();
		PrintStringFunc old = SetPrintStringHook(Capture);
		try
		{
			result.Lumps = ParseScripts();
			// The archive's function bodies are built as the start-up builds them.
			FunctionBuildList.Build();
		}
		catch (const std::exception &e)
		{
			result.Failure = e.what();
		}
		SetPrintStringHook(old);
		result.Printed = Printed.size() >= printedBefore ? Printed.substr(printedBefore) : Printed;
		EXPECT_EQ(result.Failure, "") << result.Printed;
		EXPECT_EQ(result.Lumps, 1) << result.Printed;
		return result;
	}

	// The class registry taken down as a restart does, for a suite that compiles the archive with
	// files of its own: the natives' objects go with it, and the next CompileBaseArchive compiles
	// afresh instead of trusting a compile whose classes are gone.
	inline void ShutDownScriptRegistry()
	{
		if (RUNTIME_CLASS(DObject) != nullptr)
			StopTestRegistry();
		else
			NativeFunctionTable.Clear();
		BaseArchiveCompile() = FBaseArchiveCompile();
	}
} // namespace KccTest
