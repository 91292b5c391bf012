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
#include <memory>
#include <vector>

#include "actorinfo.h"
#include "actors/kccdoomcompiler.h"
#include "actors/loadactors.h"
#include "dehacked.h"
#include "dobjtype.h"
#include "engineerrors.h"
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

	struct SavedClass
	{
		PClassInfo *cls;
		std::vector<uint8_t> defaults;
		std::vector<FState> states;
		std::unique_ptr<FStateDefinitions> labels;
		FDropItem *drops;
		int16_t ednum;
	};
	std::vector<SavedClass> Saved;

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
		for (const char *name : {"Actor", "Unknown", "Inventory", "DehackedPickup", "Weapon"})
		{
			PClassInfo *cls = PClassInfo::FindClass(name);
			if (cls == nullptr || cls->GetActorInfo() == nullptr) return false;
			SavedClass s{cls, {}, {}, std::make_unique<FStateDefinitions>(), nullptr, 0};
			s.defaults.assign(cls->Defaults, cls->Defaults + cls->Size);
			const ActorInfo *info = cls->GetActorInfo();
			s.states.assign(info->OwnedStates, info->OwnedStates + info->NumOwnedStates);
			s.labels->MakeStateDefines(cls);
			s.drops = info->DropItems;
			s.ednum = info->DoomEdNum;
			Saved.push_back(std::move(s));
		}
		return true;
	}

	void Restore()
	{
		for (SavedClass &s : Saved)
		{
			ActorInfo *info = s.cls->GetActorInfo();
			s.labels->InstallStates(s.cls, reinterpret_cast<DObject *>(s.cls->Defaults));
			memcpy(s.cls->Defaults, s.defaults.data(), s.defaults.size());
			std::copy(s.states.begin(), s.states.end(), info->OwnedStates);
			info->DropItems = s.drops;
			info->DoomEdNum = s.ednum;
			info->Replacement = nullptr;
		}
		DehExtraStateMap.Clear();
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
