// libFuzzer harness for the intermission readers: the input's first byte picks one, the rest is
// its text. 0: a MAPINFO lump read with the intermission reader installed (its `intermission`
// and `endgame` blocks and the end-game words of `next`), every sequence it defines then started
// and run for a few tics; 1: an interlevel JSON lump named as a level's exit animation; 2: a
// classic intermission script for a level of episode 1. The backgrounds are loaded for both
// states, run and drawn into a draw list. Script errors may be raised; nothing may crash, hang or
// leak.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gameharness.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/services2d.h"
#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "presentation/menus/interbackground.h"
#include "presentation/menus/intermissioncontroller.h"
#include "presentation/menus/intermissiondefs.h"
#include "presentation/menus/menuservice.h"

namespace
{
	namespace fs = std::filesystem;

	const fs::path &Folder()
	{
		static const fs::path folder =
		    fs::temp_directory_path() / ("tarvex_fuzz_intermission_" + std::to_string(getpid()));
		return folder;
	}

	bool Init()
	{
		GameHarness::Init();
		InitBasicTypes();
		V_Install2DServices();
		M_InstallMenus();
		fs::create_directories(Folder());
		atexit([] { fs::remove_all(Folder()); });
		return true;
	}

	// The input as the one lump of a folder mounted alone.
	bool Mount(const char *lump, const std::string &text)
	{
		fs::remove_all(Folder());
		fs::create_directories(Folder());
		std::ofstream(Folder() / lump, std::ios::binary) << text;
		TDynArray<FString> files;
		files.Push(FString(Folder().string().c_str()));
		return fileSystem.Initialize(files);
	}

	void ReadMapInfo(const std::string &text)
	{
		ClearMapInfo();
		std::vector<FName> names;
		try
		{
			LevelInfo gamedefaults, defaultinfo;
			FMapInfoParser parser(FMapInfoParser::FMT_Unknown);
			parser.ParseMapInfoText("fuzz:MAPINFO", text.c_str(), text.size(), gamedefaults, defaultinfo);
		}
		catch (const CRecoverableError &)
		{
		}
		TMapIterator<FName, FIntermissionDescriptor *> it(IntermissionDescriptors);
		TMapIterator<FName, FIntermissionDescriptor *>::Pair *pair;
		while (it.Next(pair))
			names.push_back(pair->Key);
		for (FName name : names)
		{
			DIntermissionController *controller = F_CreateNamedIntermission(name);
			if (controller == nullptr) continue;
			controller->Start();
			for (int tic = 0; tic < 8 && controller->Ticker(); tic++)
			{
			}
			controller->Destroy();
		}
		ClearIntermissionDescriptors();
		ClearMapInfo();
	}

	void RunBackground(const char *current, const char *next)
	{
		DInterBackground *bg = DInterBackground::Create(current, next);
		for (bool entering : {false, true})
		{
			try
			{
				bg->LoadBackground(entering);
			}
			catch (const CRecoverableError &)
			{
				continue;
			}
			Screen2D->Begin(320, 200);
			for (int tic = 0; tic < 12; tic++)
			{
				bg->updateAnimatedBack();
				bg->drawBackground(entering ? 1 : 0, true, true);
			}
			Screen2D->End();
			Screen2D->ClearCommands();
		}
		bg->Destroy();
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const bool ready = Init();
	if (!ready) abort();
	if (size == 0) return 0;
	const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
	gameinfo = GameInfoStruct{};
	gameinfo.gametype = GAMETYPE_DOOM;
	switch (data[0] % 3)
	{
	case 0:
		if (Mount("dummy.txt", "")) ReadMapInfo(text);
		break;
	case 1:
		if (Mount("fuzzanim.json", text))
		{
			ClearMapInfo();
			LevelInfo &level = LevelInfos[LevelInfos.Reserve(1)];
			level.MapName = "MAP01";
			level.ExitAnim = "fuzzanim.json";
			LevelInfo &entered = LevelInfos[LevelInfos.Reserve(1)];
			entered.MapName = "MAP02";
			entered.EnterAnim = "fuzzanim.json";
			RunBackground("MAP01", "MAP02");
		}
		break;
	default:
		if (Mount("in_epi1.txt", text))
		{
			ClearMapInfo();
			for (const char *name : {"E1M1", "E1M2"})
			{
				LevelInfo &level = LevelInfos[LevelInfos.Reserve(1)];
				level.MapName = name;
			}
			RunBackground("E1M1", "E1M2");
		}
		break;
	}
	ClearMapInfo();
	GC::FullGC();
	return 0;
}
