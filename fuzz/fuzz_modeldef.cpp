// libFuzzer harness for the MODELDEF reader. An input is a MODELDEF text, optionally followed by
// a zero byte and the bytes of "models/cube.md3", which the text may name. Two actor classes of
// the harness's own ("FuzzThing", "FuzzOther") and the sprites "CUBE" and "BAR1" exist. Each
// input reads the lumps, looks every frame of both classes up, then forgets the models. Script
// errors may be raised; nothing may crash, hang or leak.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/filesystem/filesystem.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "presentation/gamemodels/modeldef.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/spritetable.h"

extern "C" const char *__lsan_default_suppressions()
{
	// The class registry and the harness's classes live for the process.
	return "leak:FNamespaceManager::NewNamespace\nleak:InitBasicTypes\nleak:MakeClasses\n";
}

namespace
{
	namespace fs = std::filesystem;

	int Quiet(int, const char *text)
	{
		return int(strlen(text));
	}

	const fs::path &Folder()
	{
		static const fs::path folder =
		    fs::temp_directory_path() / ("tarvex_fuzz_modeldef_" + std::to_string(getpid()));
		return folder;
	}

	PClassInfo *Classes[2];

	__attribute__((noinline)) bool MakeClasses()
	{
		PClassInfo::StaticInit();
		InitBasicTypes();
		PClassInfo *actor = PClassInfo::FindClass(NAME_Actor);
		if (actor == nullptr) return false;
		if (actor->VMType == nullptr) NewClassType(actor);
		if (!AddActorInfoField(actor)) return false;
		InitializeActorDefaults(actor);
		const char *names[2] = {"FuzzThing", "FuzzOther"};
		for (int i = 0; i < 2; i++)
		{
			Classes[i] = actor->CreateDerivedClass(FName(names[i]), actor->Size);
			if (Classes[i] == nullptr) return false;
			InitializeActorDefaults(Classes[i]);
		}
		InitSpriteDefTable();
		FindOrAddSprite("CUBE");
		FindOrAddSprite("BAR1");
		return true;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const bool ready = []
	{
		SetPrintStringHook(Quiet);
		fs::create_directories(Folder() / "first");
		fs::create_directories(Folder() / "m" / "models");
		std::ofstream(Folder() / "first" / "filler.txt") << "x";
		return MakeClasses();
	}();
	if (!ready) abort();
	const std::string input(reinterpret_cast<const char *>(data), size);
	const size_t split = input.find('\0');
	std::ofstream(Folder() / "m" / "modeldef.txt", std::ios::binary) << input.substr(0, split);
	std::ofstream(Folder() / "m" / "models" / "cube.md3", std::ios::binary)
	    << (split == std::string::npos ? std::string() : input.substr(split + 1));
	TDynArray<FString> files;
	files.Push(FString((Folder() / "first").string().c_str()));
	files.Push(FString((Folder() / "m").string().c_str()));
	if (!fileSystem.Initialize(files)) return 0;
	try
	{
		InitModels();
	}
	catch (const CRecoverableError &)
	{
	}
	for (PClassInfo *cls : Classes)
		for (int sprite = 0; sprite < int(SpriteDefTable.Size()); sprite++)
			for (int frame = 0; frame < 29; frame++)
				FindModelFrameRaw(cls, sprite, frame, false);
	ClearLoadedModels();
	ModelFrameDefs.Clear();
	return 0;
}
