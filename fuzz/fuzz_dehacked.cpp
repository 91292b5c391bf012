// libFuzzer harness for the DeHackEd loader: the input is one patch, read (line reader, header,
// every section) and post-processed against the base archive's classes, numbered by a small
// support table mounted as file 0. The classes' defaults, states and labels are put back after
// each input so that one input cannot change what the next one meets.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "actorinfo.h"
#include "actors/kccdoomcompiler.h"
#include "actors/loadactors.h"
#include "dehacked.h"
#include "dehsnapshot.h"
#include "dobjtype.h"
#include "engineerrors.h"
#include "expression.h"
#include "filesystem.h"
#include "printf.h"
#include "states.h"
#include "types.h"
#include "vmnatives.h"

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

	// Numbers for the classes every base archive has; the game's own DEHSUPP numbers more.
	const char Support[] = "ActionList { NULL };\n"
	                       "OrgHeights { 16, 16, 16 };\n"
	                       "CodePConv { 1, 2 };\n"
	                       "OrgSprNames { TNT1, UNKN };\n"
	                       "StateMap { Unknown, Spawn, 1 };\n"
	                       "SoundMap { };\n"
	                       "InfoNames { Unknown, Inventory, DehackedPickup };\n"
	                       "ThingBits { 0, 0, SPECIAL, 1, 0, SOLID, 2, 0, SHOOTABLE, 16, 0, MISSILE };\n"
	                       "RenderStyles { 1, Normal, 6, Translucent };\n"
	                       "WeaponNames { Weapon };\n"
	                       "Aliases { };\n";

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
		const std::filesystem::path support =
		    std::filesystem::temp_directory_path() / ("tarvex_fuzz_dehacked_" + std::to_string(getpid()));
		std::filesystem::create_directories(support);
		std::ofstream(support / "DEHSUPP") << Support;
		files.Clear();
		files.Push(FString(support.string().c_str()));
		files.Push(FString((root / "resources" / "tarvex").string().c_str()));
		if (!fileSystem.Initialize(files)) return false;
		return DehSnapshot::Take(Saved, {"Actor", "Unknown", "Inventory", "DehackedPickup", "Weapon"});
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
