// Mounts the base archive with a mod folder and compiles and builds both as the start-up does,
// for the tests of script classes that run from the thinker lists (thinkers and actors).
// Header-only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/records/dthinker.h"
#include "framework/filesystem/filesystem.h"
#include "framework/compiler/kcccompiler.h"
#include "gamebaseclassesreset.h"
#include "objtest_env.h"
#include "testscope.h"
#include "framework/utility/sourcelocation.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace ScriptMod
{
	// `mod` holds the mod's KSCRIPT lump; compile errors fail the calling test with their text.
	inline void CompileWithBaseArchive(const std::filesystem::path &mod)
	{
		std::filesystem::path root = std::filesystem::path(TARVEX_SOURCE_DIR);
		TDynArray<FString> files;
		files.Push(FString((root / "resources" / "tarvex").string().c_str()));
		files.Push(FString(mod.string().c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));
		BeginBaseArchiveCompile();
		testsupport::ForgetGameBaseClassesAtStop();
		ObjTest::EnsureObjectModel();
		InitNativeTables();
		World_InstallService();
		ObjTest::FCapture capture;
		ScriptErrorCount = 0;
		ASSERT_EQ(ParseScripts(), 2) << capture.Take();
		// A script error is printed and counted, not raised: the fixture must have none.
		ASSERT_EQ(ScriptErrorCount, 0) << capture.Take();
		FunctionBuildList.Build();
	}
} // namespace ScriptMod
