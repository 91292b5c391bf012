// The engine brought up by a test suite as far as it needs, one stage at a time in the order the
// program starts it: the console variables, the services a level needs, the file system, the
// palette and textures, the base archive's scripts, a map. Stop undoes what the stages did, last
// first. A suite keeps one as a static member, calls the stages in SetUpTestSuite and Stop in
// TearDownTestSuite. Header-only, and each stage leaves its own undo step behind, so a program
// links only the libraries of the stages it calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/mapstartspecials.h"
#include "presentation/renderview/skysetup.h"
#include "declaredcvars.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "scriptmod.h"
#include "testfiles.h"

namespace testsupport
{
	// Doom's game definitions as far as a level of a test asks them: the game and the sky flat.
	class FDoomLevelDefinitions : public FNullGameDefinitionService
	{
	public:
		int GameType() override { return 1; }
		const char *SkyFlatName() override { return "F_SKY1"; }
	};
	inline FDoomLevelDefinitions DoomLevelDefinitions;

	// freedoom2.wad as tools/install-deps.sh unpacks it, and whether it is there.
	inline std::string Freedoom2Path()
	{
		return (std::filesystem::path(TARVEX_TEST_DATA_DIR) / "freedoom2.wad").string();
	}
	inline bool HaveFreedoom2()
	{
		return std::filesystem::exists(Freedoom2Path());
	}
	// The base archive's source folder, mounted as the program mounts the built archive.
	inline std::string BaseArchivePath()
	{
		return (std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string();
	}

	class FEngineStart
	{
	public:
		FEngineStart() = default;
		FEngineStart(const FEngineStart &) = delete;
		FEngineStart &operator=(const FEngineStart &) = delete;
		~FEngineStart() { Stop(); }

		// Every declared console variable, registered once a program.
		static void RegisterCVars() { RegisterDeclaredCVarsOnce(); }

		// The services a level needs: the console variables, the object model, the world (with
		// the map-start specials, which make a map's line portals, when asked), `definitions` (if
		// any) as the game's and Doom's line translator.
		void StartLevelServices(FGameDefinitionService *definitions = &DoomLevelDefinitions,
		                        bool mapStartSpecials = false)
		{
			RegisterCVars();
			ObjTest::EnsureObjectModel();
			if (WorldService.IsNull()) World_InstallService();
			if (mapStartSpecials) World_InstallMapStartService();
			if (definitions != nullptr)
			{
				GameDefinitionService.Install(definitions);
				Undo.push_back([] { GameDefinitionService.Install(nullptr); });
			}
			SetTranslator("xlat/doom_base.txt");
		}
		// gameinfo's line translator, put back by Stop.
		void SetTranslator(const char *translator)
		{
			Undo.push_back([saved = gameinfo.translator] { gameinfo.translator = saved; });
			gameinfo.translator = translator;
		}

		// A file written below the fixture's own temporary folder, which Stop removes; its path.
		std::string WriteFile(const std::string &name, const std::vector<uint8_t> &data)
		{
			if (Dir == nullptr) Dir = std::make_unique<TempDir>();
			return Dir->File(name, data);
		}
		std::string WriteWad(const std::string &name, const std::vector<WadLump> &lumps)
		{
			return WriteFile(name, BuildWad(lumps));
		}
		// A WAD of one map, MAP01, from a UDMF text map.
		std::string WriteTextMap(const std::string &name, const std::string &textmap)
		{
			return WriteWad(name, {{"MAP01", {}}, {"TEXTMAP", Bytes(textmap)}, {"ENDMAP", {}}});
		}

		// The file system: the base archive, then `paths` in order; false when they cannot be
		// mounted.
		bool Mount(const std::vector<std::string> &paths)
		{
			TDynArray<FString> files;
			files.Push(FString(BaseArchivePath().c_str()));
			for (const std::string &path : paths)
				files.Push(FString(path.c_str()));
			return fileSystem.Initialize(files);
		}
		// The base archive, freedoom2.wad, then `paths`.
		bool MountWithFreedoom2(std::vector<std::string> paths = {})
		{
			paths.insert(paths.begin(), Freedoom2Path());
			return Mount(paths);
		}

		// The palette and the textures of what is mounted, their messages held back.
		void ReadTextures()
		{
			maptest::PrintCapture capture;
			V_InitPalette();
			R_InitTextureSystem(nullptr);
		}

		// The base archive and a mod of the one lump KSCRIPT mounted, then compiled and built as
		// start-up does; compile errors fail the test with their text.
		void CompileScripts(const std::string &kscript)
		{
			if (Dir == nullptr) Dir = std::make_unique<TempDir>();
			const std::filesystem::path mod = Dir->Path / "mod";
			std::filesystem::create_directories(mod);
			std::ofstream(mod / "KSCRIPT") << kscript;
			ScriptMod::CompileWithBaseArchive(mod);
		}

		// Map `name` of what is mounted set up as the level, with the line translators read anew.
		FLevelLocals *LoadMap(const char *name)
		{
			return LoadMap(
			    [name](FLevelLocals &level)
			    {
				    level.MapName = name;
				    maptest::PrintCapture capture;
				    // The game flow reads the level's own sound definitions before it sets the
				    // level up.
				    SoundService->ReloadLevelSoundDefinitions(&level);
				    level.SetupLevel(0, true);
			    });
		}
		// The level as `setup(level)` sets it up, for a suite whose things need services of their own.
		template <class Setup> FLevelLocals *LoadMap(Setup setup)
		{
			FreeLevel();
			if (!LevelUndone)
			{
				Undo.push_back([this] { FreeLevel(); });
				LevelUndone = true;
			}
			ClearLineTranslators();
			TheLevel = new FLevelLocals;
			setup(*TheLevel);
			return TheLevel;
		}
		// The wall texture `sky` as both of the level's skies.
		void SetSky(const char *sky)
		{
			TheLevel->skytexture1 = TheLevel->skytexture2 =
			    FTexHandle(TexMan.CheckForTexture(sky, ETextureUse::Wall));
			R_SetupLevelSky(TheLevel);
		}
		FLevelLocals *Level() const { return TheLevel; }
		void FreeLevel()
		{
			if (TheLevel == nullptr) return;
			TheLevel->Thinkers.DestroyAllThinkers(false);
			TheLevel->FreeLevel(true);
			delete TheLevel;
			TheLevel = nullptr;
		}

		// Undoes the stages, last first: the level freed, the line translator put back, the game
		// definitions let go, then the fixture's folder removed. The console variables, the object
		// model, the world's services, the mounted files and the textures stay, as the program's
		// later suites (and the object model's own end of program) expect them.
		void Stop()
		{
			for (auto step = Undo.rbegin(); step != Undo.rend(); ++step)
				(*step)();
			Undo.clear();
			LevelUndone = false;
			Dir.reset();
		}

	private:
		std::vector<std::function<void()>> Undo;
		std::unique_ptr<TempDir> Dir;
		FLevelLocals *TheLevel = nullptr;
		bool LevelUndone = false;
	};
} // namespace testsupport
