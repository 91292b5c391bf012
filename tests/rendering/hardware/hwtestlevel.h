// What the device-free hardware scene tests share to stand up a level: the Doom game definitions,
// the services and CVars a level needs, the base archive with Freedoom 2 and the test's own WAD
// mounted with the palette and textures made, and the level freed again.
#pragma once

#include <filesystem>
#include <string>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/levellocals.h"
#include "worldtest_helpers.h"

void R_InitTextureSystem(FTextureManager::FFixupHook fixup);

namespace hwtest
{
	class FDoomDefinitions : public FNullGameDefinitionService
	{
	public:
		int GameType() override { return 1; }
		const char *SkyFlatName() override { return "F_SKY1"; }
	};
	inline FDoomDefinitions DoomDefinitions;

	// The services and settings of a Doom level; false when the Freedoom WADs are not there.
	inline bool PrepareDoomServices()
	{
		const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
		if (!std::filesystem::exists(data / "freedoom2.wad")) return false;
		if (FindConsoleVariable("gl_multithread") == nullptr) RegisterDeclaredCVars();
		ObjTest::EnsureObjectModel();
		if (WorldService.IsNull()) World_InstallService();
		maptest::EnsureCVars();
		GameDefinitionService.Install(&DoomDefinitions);
		gameinfo.translator = "xlat/doom_base.txt";
		return true;
	}

	// The base archive, Freedoom 2 and `wad` mounted, the palette and textures made from them.
	inline bool MountWithFreedoom(const std::string &wad)
	{
		const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
		TDynArray<FString> files;
		files.Push(FString((data.parent_path() / "resources" / "tarvex").string().c_str()));
		files.Push(FString((data / "freedoom2.wad").string().c_str()));
		files.Push(FString(wad.c_str()));
		if (!fileSystem.Initialize(files)) return false;
		{
			maptest::PrintCapture capture;
			V_InitPalette();
			R_InitTextureSystem(nullptr);
		}
		ClearLineTranslators();
		return true;
	}

	// Frees and deletes a test's level, and lets the game definitions go.
	inline void FreeLevel(FLevelLocals *&level)
	{
		if (level != nullptr)
		{
			level->Thinkers.DestroyAllThinkers(false);
			level->FreeLevel(true);
			delete level;
			level = nullptr;
		}
		GameDefinitionService.Install(nullptr);
	}
} // namespace hwtest
