// Compiles the base archive with a mod of one KSCRIPT lump, as the game's start-up would, for
// tests of natives and script hooks. The result is what went wrong: the error's text, or what
// the compiler printed when it reported an error; empty on success.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "gamebaseclassesreset.h"
#include "kccbuildtest.h"
#include "testscope.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

namespace modscripts
{
	// `base` is the base archive's folder, when not the tree's own.
	inline std::string CompileWithMod(const char *folder, const char *script,
	                                  const std::filesystem::path &base = {})
	{
		const std::filesystem::path root = std::filesystem::path(TARVEX_SOURCE_DIR);
		const std::filesystem::path mod =
		    std::filesystem::temp_directory_path() / (std::string(folder) + "_" + std::to_string(getpid()));
		std::filesystem::remove_all(mod);
		std::filesystem::create_directories(mod);
		FILE *f = fopen((mod / "KSCRIPT").c_str(), "wb");
		if (f == nullptr) return "cannot write " + mod.string();
		fputs(script, f);
		fclose(f);
		TDynArray<FString> files;
		files.Push(FString((base.empty() ? root / "resources" / "tarvex" : base).string().c_str()));
		files.Push(FString(mod.string().c_str()));
		if (!fileSystem.Initialize(files)) return "cannot mount " + mod.string();

		KScript_InstallCompilerService();
		BeginBaseArchiveCompile();
		testsupport::ForgetGameBaseClassesAtStop();
		KccTest::EnsureObjectModel();
		InitNativeTables();
		KccTest::Printed.clear();
		PrintStringFunc old = SetPrintStringHook(KccTest::Capture);
		std::string failure;
		try
		{
			ParseScripts();
			FunctionBuildList.Build();
		}
		catch (const std::exception &e)
		{
			failure = e.what();
		}
		SetPrintStringHook(old);
		std::filesystem::remove_all(mod);
		if (failure.empty() && KccTest::Printed.find("rror") != std::string::npos) failure = KccTest::Printed;
		return failure;
	}

	// The level scripts see while it lives; the one before comes back even when the test stops
	// at a failed assertion or a thrown error, so that no later test finds a level that is gone.
	class FCurrentLevelScope
	{
	public:
		explicit FCurrentLevelScope(FLevelLocals *level) : Before(CurrentLevel) { CurrentLevel = level; }
		~FCurrentLevelScope() { CurrentLevel = Before; }
		FCurrentLevelScope(const FCurrentLevelScope &) = delete;
		FCurrentLevelScope &operator=(const FCurrentLevelScope &) = delete;

	private:
		FLevelLocals *Before;
	};

	// The compiled function `name` of a class, or null.
	inline VMFunction *FindFunction(PClassInfo *cls, const char *name)
	{
		PSymbol *sym = cls->VMType->Symbols.FindSymbol(FName(name), false);
		return sym != nullptr ? static_cast<PFunction *>(sym)->Variants[0].Implementation : nullptr;
	}
} // namespace modscripts
