// A probe script compiled after the base archive, the way a mod's KSCRIPT lump is: the tests of
// the level natives call its static functions to see what scripts see.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "../compiler/kccbuildtest.h"
#include "expression.h"
#include "filesystem.h"
#include "loadactors.h"
#include "vmbuilder.h"

namespace scriptprobe
{
	// Mounts the base archive and a mod holding `script`, and compiles both. The text of the error
	// that stopped the compile, or "" (what was printed is in KccTest::Printed).
	inline std::string Compile(const char *script, const char *tag)
	{
		const std::filesystem::path root = std::filesystem::path(TARVEX_SOURCE_DIR);
		const std::filesystem::path mod =
		    std::filesystem::temp_directory_path() /
		    ("tarvex_home_" + std::string(tag) + "_" + std::to_string(getpid()));
		std::filesystem::remove_all(mod);
		std::filesystem::create_directories(mod);
		FILE *f = fopen((mod / "KSCRIPT").c_str(), "wb");
		if (f == nullptr) return "the probe script could not be written";
		fputs(script, f);
		fclose(f);
		TDynArray<FString> files;
		files.Push(FString((root / "resources" / "tarvex").string().c_str()));
		files.Push(FString(mod.string().c_str()));
		if (!fileSystem.Initialize(files)) return "nothing mounted";

		KScript_InstallCompilerService();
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
		return failure;
	}

	// The static function of that name in the probe class, or null.
	inline VMFunction *Function(PClassInfo *probe, const char *name)
	{
		PSymbol *sym = probe->VMType->Symbols.FindSymbol(FName(name), false);
		return sym != nullptr ? static_cast<PFunction *>(sym)->Variants[0].Implementation : nullptr;
	}
} // namespace scriptprobe
