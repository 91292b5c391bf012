// libFuzzer harness for the MENUDEF reader over the base archive's menu classes, and for the
// XHAIRS crosshair lists. An input is a MENUDEF text, optionally followed by a zero byte and an
// XHAIRS text; both become lumps of a folder mounted after the base archive, whose KScript classes
// are compiled once. Each input reads every MENUDEF (the base archive's first), generates the
// dynamic items and builds the game's menus (crosshairs, controls, class lists), then empties the
// tables again. Script errors may be raised; nothing may crash, hang or leak.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "gameharness.h"
#include "framework/drawing2d/services2d.h"
#include "framework/filesystem/filesystem.h"
#include "framework/menu/dynamicmenus.h"
#include "framework/menu/menu.h"
#include "framework/menu/menudef.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/sourcelocation.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "presentation/menus/gamemenus.h"
#include "presentation/menus/menuservice.h"
#include "simulation/records/dthinker.h"

namespace
{
	namespace fs = std::filesystem;

	const fs::path &Folder()
	{
		static const fs::path folder =
		    fs::temp_directory_path() / ("tarvex_fuzz_menudef_" + std::to_string(getpid()));
		return folder;
	}

	bool Mount()
	{
		TDynArray<FString> files;
		files.Push(FString((fs::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
		files.Push(FString(Folder().string().c_str()));
		return fileSystem.Initialize(files);
	}

	bool Init()
	{
		GameHarness::Init();
		InitBasicTypes();
		V_Install2DServices();
		M_InstallMenus();
		fs::create_directories(Folder());
		std::ofstream(Folder() / "menudef.txt") << "";
		if (!Mount()) return false;
		InitNativeTables();
		World_InstallService();
		if (ParseScripts() != 1 || ScriptErrorCount != 0) return false;
		FunctionBuildList.Build();
		// A sound font whose name tries to leave its quotes, so the generated commands are built.
		DynamicMenuSources.SoundFonts = [](TDynArray<FDynamicMenuSources::FSoundFont> &fonts) {
			fonts.Push({"a_\"b\\", 3});
		};
		atexit([] { fs::remove_all(Folder()); });
		return true;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const bool ready = Init();
	if (!ready) abort();
	const std::string input(reinterpret_cast<const char *>(data), size);
	const size_t split = input.find('\0');
	std::ofstream(Folder() / "menudef.txt", std::ios::binary) << input.substr(0, split);
	std::ofstream(Folder() / "xhairs.txt", std::ios::binary)
	    << (split == std::string::npos ? std::string() : input.substr(split + 1));
	if (!Mount()) return 0;
	M_ShutdownMenus();
	try
	{
		M_ReadMenuDefLumps();
		M_BuildDynamicMenus();
		M_CreateGameMenus();
	}
	catch (const CRecoverableError &)
	{
	}
	catch (CVMAbortException &)
	{
	}
	M_ShutdownMenus();
	// The descriptors and items of this input go now, not some inputs later.
	GC::FullGC();
	return 0;
}
