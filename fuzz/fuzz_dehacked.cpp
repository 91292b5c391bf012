// libFuzzer harness for the DeHackEd loader: the input is one patch, read (line reader, header,
// every section) and post-processed against the base archive's classes, numbered by its own
// support data. The classes' defaults, states and labels are put back after each input so that
// one input cannot change what the next one meets.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/kccdoomcompiler.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "dehsnapshot.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// The registry, the types, the classes and the states patches create live until the process
// ends, as in the engine.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:InitBasicTypes\nleak:LoadActors\nleak:Deh_\nleak:NewNamespace\n";
}

namespace
{
	int Quiet(int, const char *text)
	{
		return int(__builtin_strlen(text));
	}

	std::vector<DehSnapshot::FClassSnapshot> Saved;

	bool Setup()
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
		// Everything the base archive's support data numbers, and the weapons whose ammunition
		// use the post-processing sets.
		for (const char *pass : {"InfoNames", "WeaponNames"})
		{
			TDynArray<FString> names;
			const int lump = fileSystem.CheckNumForName("DEHSUPP");
			if (lump < 0) return false;
			const FString text = ReadLumpAsString(lump, false);
			const char *start = strstr(text.GetText(), pass);
			const char *open = start != nullptr ? strchr(start, '{') : nullptr;
			const char *close = open != nullptr ? strchr(open, '}') : nullptr;
			if (close == nullptr) return false;
			for (const char *p = open + 1; p < close;)
			{
				while (p < close && strchr(", \t\r\n", *p) != nullptr)
					p++;
				const char *end = p;
				while (end < close && strchr(", \t\r\n", *end) == nullptr)
					end++;
				if (end > p && !DehSnapshot::Take(Saved, {FString(p, size_t(end - p)).GetText()}))
					return false;
				p = end;
			}
		}
		return DehSnapshot::Take(Saved, {"Actor", "Inventory", "DehackedPickup", "Weapon"});
	}

	void Restore()
	{
		DehSnapshot::Restore(Saved);
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const bool ready = Setup();
	if (!ready) abort();
	Deh_ResetForTests();
	try
	{
		Deh_ProcessText("fuzz.deh", reinterpret_cast<const char *>(data), size, 0);
		Deh_PostProcess();
	}
	catch (const CRecoverableError &)
	{
		// A recoverable error is a message at start-up, not a fault.
	}
	Restore();
	return 0;
}
