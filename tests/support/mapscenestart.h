// The engine started in stages as far as a test that draws a map of its own over Freedoom 2's
// textures needs it: the services, then the archives and textures, then the level. A suite calls
// the stages it needs in its SetUpTestSuite and adds its own work between them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"
#include "presentation/renderview/skysetup.h"
#include "simulation/world/mapstartspecials.h"
#include "maptest_helpers.h"
#include "objtest_env.h"

namespace testsupport
{
	// Stage 1: the console variables, the object model, the world with its map-start specials (which
	// make a map's line portals) and Doom's game definitions with its line translator.
	inline void StartMapSceneServices(FGameDefinitionService &definitions)
	{
		if (FindConsoleVariable("vk_debug") == nullptr) RegisterDeclaredCVars();
		ObjTest::EnsureObjectModel();
		if (WorldService.IsNull()) World_InstallService();
		World_InstallMapStartService();
		maptest::EnsureCVars();
		GameDefinitionService.Install(&definitions);
		gameinfo.translator = "xlat/doom_base.txt";
	}

	// Stage 2: the base archive, freedoom2.wad and the WAD `wad` mounted, the palette and the
	// textures read. False, and the test failed, when the archives cannot be mounted.
	inline bool MountMapSceneFiles(const std::string &wad)
	{
		const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
		TDynArray<FString> files;
		files.Push(FString((data.parent_path() / "resources" / "tarvex").string().c_str()));
		files.Push(FString((data / "freedoom2.wad").string().c_str()));
		files.Push(FString(wad.c_str()));
		const bool mounted = fileSystem.Initialize(files);
		EXPECT_TRUE(mounted);
		if (!mounted) return false;
		maptest::PrintCapture capture;
		V_InitPalette();
		R_InitTextureSystem(nullptr);
		return true;
	}

	// Stage 3: MAP01 of the mounted WAD set up as the level, with the wall texture `sky` as its sky.
	inline FLevelLocals *StartMapSceneLevel(const char *sky)
	{
		ClearLineTranslators();
		FLevelLocals *level = new FLevelLocals;
		level->MapName = "MAP01";
		{
			maptest::PrintCapture capture;
			level->SetupLevel(0, true);
		}
		level->skytexture1 = level->skytexture2 = FTexHandle(TexMan.CheckForTexture(sky, ETextureUse::Wall));
		R_SetupLevelSky(level);
		return level;
	}
} // namespace testsupport
