// libFuzzer harness for the script natives: the first two bytes of the input pick one declared
// native (and whether its self is null), the rest fill its arguments by their declared types
// (integers, floats, strings, absent or fixture objects), and the native is called through its VM
// entry on a small text map loaded once with the base archive. A return, a script abort or a
// recoverable error are answers; any other exception, or a call that takes a second, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/compiler/expression.h"
#include "simulation/records/levellocals.h"
#include "nativecalls.h"
#include "framework/utility/printf.h"
#include "testfiles.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/scriptruntime/objects/worldservice.h"

extern "C" const char *__lsan_default_suppressions()
{
	// The registry, the types and the base archive's classes live until the process ends.
	return "leak:InitBasicTypes\nleak:LoadActors\nleak:NewNamespace\n";
}

namespace
{
	int Quiet(int, const char *text)
	{
		return int(__builtin_strlen(text));
	}

	const char *const Room = "namespace = \"Korva\";\n"
	                         "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
	                         "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
	                         "sector { heightfloor = 0; heightceiling = 256; lightlevel = 160; id = 3; }\n"
	                         "sidedef { sector = 0; }\n"
	                         "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; id = 4; }\n"
	                         "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
	                         "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }\n"
	                         "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";

	struct FWorld
	{
		std::vector<nativecalls::FNative> Natives;
		std::unique_ptr<FLevelLocals> Level;
		std::unique_ptr<nativecalls::FFixture> Fixture;
		unsigned Inputs = 0;

		// What the natives spawned piles up in the level and slows every later check; the level
		// is loaded afresh now and then, so a slow call is the call's own doing.
		void Refresh()
		{
			Fixture.reset();
			Level->SetupLevel(0, true);
			CurrentLevel = Level.get();
			GC::FullGC();
			Fixture = std::make_unique<nativecalls::FFixture>(Level.get());
		}
	};

	FWorld *Load()
	{
		PClassInfo::bShutdown = false;
		PClassInfo::StaticInit();
		InitBasicTypes();
		InitNativeTables();
		InitGameNativeStructs();
		KScript_InstallCompilerService();
		World_InstallService();
		RegisterDeclaredCVars();
		SetPrintStringHook(Quiet);

		char dir[] = "/tmp/tarvex_fuzz_natives_XXXXXX";
		if (mkdtemp(dir) == nullptr) return nullptr;
		const std::filesystem::path wad = std::filesystem::path(dir) / "room.wad";
		const std::vector<uint8_t> bytes =
		    testsupport::BuildWad({{"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(Room)}, {"ENDMAP", {}}});
		std::ofstream(wad, std::ios::binary)
		    .write(reinterpret_cast<const char *>(bytes.data()), bytes.size());

		const std::filesystem::path root = std::filesystem::path(TARVEX_SOURCE_DIR);
		TDynArray<FString> files;
		files.Push(FString((root / "resources" / "tarvex").string().c_str()));
		files.Push(FString(wad.string().c_str()));
		if (!fileSystem.Initialize(files)) return nullptr;
		try
		{
			LoadActors();
		}
		catch (const CRecoverableError &)
		{
			return nullptr;
		}
		auto *world = new FWorld;
		world->Natives = nativecalls::DeclaredNatives();
		world->Level = std::make_unique<FLevelLocals>();
		world->Level->MapName = "MAP01";
		world->Level->SetupLevel(0, true);
		CurrentLevel = world->Level.get();
		world->Fixture = std::make_unique<nativecalls::FFixture>(world->Level.get());
		std::filesystem::remove_all(dir);
		return world;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static FWorld *const world = Load();
	if (world == nullptr || world->Natives.empty()) abort();
	if (size < 2) return 0;
	if (++world->Inputs % 256 == 0) world->Refresh();
	const unsigned pick = unsigned(data[0]) | unsigned(data[1] & 0x7f) << 8;
	const nativecalls::FNative &native = world->Natives[pick % world->Natives.size()];
	// The compiler's own entries receive only what generated code hands them.
	if (native.Name.find(".Builtin") != std::string::npos) return 0;
	// The menus' natives run only on the menu objects the menu stack makes, which the level
	// fixture has none of.
	static const char *const menuTypes[] = {"Menu",           "ListMenu",       "OptionMenu", "ImageScroller",
	                                        "JoystickConfig", "Savegame",       "PlayerMenu", "NewPlayerMenu",
	                                        "OptionValues",   "MessageBoxMenu", "TextEnter",  "LoadSave"};
	for (const char *type : menuTypes)
		if (native.Name.rfind(type, 0) == 0) return 0;
	const bool nullSelf = (data[1] & 0x80) != 0;
	nativecalls::FByteSource values(data + 2, size - 2);
	const nativecalls::FResult r = nativecalls::Call(native, *world->Fixture, values, nullSelf);
	if (r.Outcome == nativecalls::EOutcome::Other || r.Seconds > 1.0)
	{
		fprintf(stderr, "%s: %s (%.3f s)\n", native.Name.c_str(), r.Message.c_str(), r.Seconds);
		abort();
	}
	return 0;
}
