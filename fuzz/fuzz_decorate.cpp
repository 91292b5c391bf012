// libFuzzer harness for the DECORATE reader: the input is one DECORATE lump's text, read with the
// base archive's classes loaded (once, as the start-up loads them), in a namespace level of its
// own; the state code it queued is then built, as the actor load does after the last lump. Script
// errors may be raised and counted; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "simulation/gamedata/actors/kccdoomcompiler.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/decorate/decorate.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// The registry, the types, the base archive's classes and the classes inputs define live until
// the process ends, as in the engine.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:InitBasicTypes\nleak:LoadActors\nleak:DECORATE_\nleak:NewNamespace\n";
}

namespace
{
	int Quiet(int, const char *text)
	{
		return int(__builtin_strlen(text));
	}

	bool LoadBaseArchive()
	{
		PClassInfo::bShutdown = false;
		PClassInfo::StaticInit();
		InitBasicTypes();
		InitNativeTables();
		KScript_InstallCompilerService();
		SetPrintStringHook(Quiet);
		const std::filesystem::path root = std::filesystem::path(TARVEX_SOURCE_DIR);
		TDynArray<FString> files;
		files.Push(FString((root / "resources" / "tarvex").string().c_str()));
		if (!fileSystem.Initialize(files)) return false;
		try
		{
			LoadActors();
		}
		catch (const CRecoverableError &)
		{
			return false;
		}
		return true;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const bool ready = LoadBaseArchive();
	if (!ready) abort();
	ScriptErrorCount = 0;
	ScriptWarningCount = 0;
	PNamespace *ns = NamespaceManager.NewNamespace(-1);
	try
	{
		FScriptScanner sc;
		sc.OpenMem("fuzz.pk3:decorate", reinterpret_cast<const char *>(data), size);
		DECORATE_ParseLump(sc, ns);
	}
	catch (const CRecoverableError &)
	{
		// A fatal error ends the lump; what it queued is built all the same below.
	}
	try
	{
		FunctionBuildList.Build();
	}
	catch (const CRecoverableError &)
	{
	}
	ScriptErrorCount = 0;
	ScriptWarningCount = 0;
	return 0;
}
