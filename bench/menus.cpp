// The menus: reading the base archive's MENUDEF, a MENUDEF of 5,000 option items, the savegame
// list over 1,000 savegames, and one frame of the options menu (a key, a tic and its drawing).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/2d/drawlist2d.h"
#include "common/2d/services2d.h"
#include "common/console/c_bindings.h"
#include "common/menu/menu.h"
#include "common/menu/menudef.h"
#include "common/menu/savegamemanager.h"
#include "common/utility/compressedbuffer.h"
#include "common/utility/zipwriter.h"
#include "records/dthinker.h"
#include "gamebench.h"
#include "menus/gamemenuflow.h"
#include "menus/gamesavegames.h"
#include "menus/menuservice.h"

namespace
{
	const std::filesystem::path Scratch =
	    std::filesystem::temp_directory_path() / ("tarvex_menubench_" + std::to_string(long(getpid())));

	bool Ready(benchmark::State &state)
	{
		return GameBench::EnsureGame(state, "version \"4.13\"\n",
		                             []
		                             {
			                             V_Install2DServices();
			                             M_InstallMenus();
		                             });
	}

	// Mounts the base archive and, when given, a folder with this MENUDEF.
	void Mount(const std::string &menudef)
	{
		TDynArray<FString> files;
		files.Push(
		    FString((std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
		if (!menudef.empty())
		{
			const std::filesystem::path folder = Scratch / "menudef";
			std::filesystem::create_directories(folder);
			std::ofstream(folder / "menudef.txt") << menudef;
			files.Push(FString(folder.string().c_str()));
		}
		fileSystem.Initialize(files);
	}

	void ReadQuietly()
	{
		PrintStringFunc old = SetPrintStringHook(GameBench::Silent);
		M_ShutdownMenus();
		M_ReadMenuDefLumps();
		SetPrintStringHook(old);
	}
} // namespace

static void BM_MenuDefOfTheBaseArchive(benchmark::State &state)
{
	if (!Ready(state)) return;
	Mount("");
	for (auto _ : state)
		ReadQuietly();
}
BENCHMARK(BM_MenuDefOfTheBaseArchive)->Unit(benchmark::kMillisecond);

static void BM_MenuDefOf5000OptionItems(benchmark::State &state)
{
	if (!Ready(state)) return;
	std::string text = "OPTIONMENU \"Big\"\n{\n";
	for (int i = 0; i < 5000; i++)
		text += "\tOption \"Entry " + std::to_string(i) + "\", \"m_use_mouse\", \"OnOff\"\n";
	text += "}\n";
	Mount(text);
	for (auto _ : state)
		ReadQuietly();
}
BENCHMARK(BM_MenuDefOf5000OptionItems)->Unit(benchmark::kMillisecond);

static void BM_ReadSaveStringsOf1000Savegames(benchmark::State &state)
{
	if (!Ready(state)) return;
	const std::filesystem::path folder = Scratch / "saves";
	std::filesystem::create_directories(folder);
	for (int i = 0; i < 1000; i++)
	{
		const std::string info =
		    "{\"Save Version\": 4560, \"Engine\": \"TARVEX\", \"Game WAD\": \"freedoom2.wad\", "
		    "\"Title\": \"Game " +
		    std::to_string((i * 7919) % 1000) + "\"}";
		FCompressedBuffer b{};
		b.Size = b.CompressedSize = info.size();
		b.Buffer = new char[info.size()];
		memcpy(b.Buffer, info.data(), info.size());
		b.CRC32 = crc32(0, reinterpret_cast<const uint8_t *>(b.Buffer), unsigned(info.size()));
		b.FileName = "info.json";
		const std::string path = (folder / ("save" + std::to_string(i) + ".kds")).string();
		WriteZip(path.c_str(), &b, 1);
		delete[] b.Buffer;
	}
	static std::string dir;
	dir = folder.string() + "/";
	GameMenuFlow.SaveDirectory = [] { return FString(dir.c_str()); };
	GameMenuFlow.IwadFileName = [] { return FString("freedoom2.wad"); };
	for (auto _ : state)
	{
		SavegameManager->ClearSaveGames();
		SavegameManager->ReadSaveStrings();
	}
	state.counters["entries"] = double(SavegameManager->SavegameCount());
	SavegameManager->ClearSaveGames();
}
BENCHMARK(BM_ReadSaveStringsOf1000Savegames)->Unit(benchmark::kMillisecond);

static void BM_OptionsMenuFrame(benchmark::State &state)
{
	if (!Ready(state)) return;
	Mount("");
	ReadQuietly();
	FDrawList2D list;
	FDrawList2D *saved = Screen2D;
	Screen2D = &list;
	M_ActivateMenus(false, false);
	M_OpenMenu(FName("OptionsMenu"), -1);
	InputEventData down;
	down.type = EV_GUI;
	down.subtype = 1;
	down.data1 = 10;
	InputEventData up = down;
	up.subtype = 3;
	for (auto _ : state)
	{
		list.Begin(640, 400);
		M_Responder(&down);
		M_Responder(&up);
		M_Ticker();
		M_Drawer();
		list.End();
		list.ClearCommands();
	}
	M_ClearMenus();
	Screen2D = saved;
	std::filesystem::remove_all(Scratch);
}
BENCHMARK(BM_OptionsMenuFrame)->Unit(benchmark::kMicrosecond);
