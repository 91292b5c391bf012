// libFuzzer harness for the savegame list's reading of savegame files: an input is the members of
// one `.kds` file, each its name, a zero byte, its contents and a zero byte (as the savegame
// harness's). They are stored in a zip in a folder of its own, which the list scans; every entry
// found then has its comment and picture extracted, as the load menu does when it is selected.
// Nothing may crash, hang or leak.
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gameharness.h"
#include "framework/menu/savegamemanager.h"
#include "framework/utility/compressedbuffer.h"
#include "framework/utility/zipwriter.h"
#include "presentation/menus/gamemenuflow.h"
#include "presentation/menus/gamesavegames.h"

namespace
{
	namespace fs = std::filesystem;

	const fs::path &Folder()
	{
		static const fs::path folder =
		    fs::temp_directory_path() / ("tarvex_fuzz_savelist_" + std::to_string(getpid()));
		return folder;
	}

	bool Init()
	{
		GameHarness::Init();
		fs::create_directories(Folder());
		GameMenuFlow.SaveDirectory = [] { return FString((Folder().string() + "/").c_str()); };
		GameMenuFlow.IwadFileName = [] { return FString("freedoom2.wad"); };
		M_InstallSavegameList();
		atexit([] { fs::remove_all(Folder()); });
		return true;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const bool ready = Init();
	(void)ready;
	std::vector<FCompressedBuffer> members;
	std::vector<std::string> names;
	size_t at = 0;
	while (at < size && members.size() < 8)
	{
		const void *end = memchr(data + at, 0, size - at);
		const size_t nameEnd = end != nullptr ? size_t(static_cast<const uint8_t *>(end) - data) : size;
		names.emplace_back(reinterpret_cast<const char *>(data + at), nameEnd - at);
		at = nameEnd < size ? nameEnd + 1 : size;
		const void *stop = at < size ? memchr(data + at, 0, size - at) : nullptr;
		const size_t bodyEnd = stop != nullptr ? size_t(static_cast<const uint8_t *>(stop) - data) : size;
		FCompressedBuffer b{};
		b.Size = b.CompressedSize = bodyEnd - at;
		b.Method = 0;
		b.Buffer = new char[b.Size + 1];
		if (b.Size > 0) memcpy(b.Buffer, data + at, b.Size);
		b.CRC32 = crc32(0, reinterpret_cast<const uint8_t *>(b.Buffer), unsigned(b.Size));
		members.push_back(b);
		at = bodyEnd < size ? bodyEnd + 1 : size;
	}
	for (size_t i = 0; i < members.size(); i++)
		members[i].FileName = names[i].c_str();
	const fs::path file = Folder() / "save00.kds";
	fs::remove(file);
	if (!members.empty()) WriteZip(file.string().c_str(), members.data(), int(members.size()));
	for (FCompressedBuffer &b : members)
		delete[] b.Buffer;

	SavegameManager->ClearSaveGames();
	SavegameManager->ReadSaveStrings();
	for (unsigned i = 0; i < SavegameManager->SavegameCount(); i++)
		SavegameManager->ExtractSaveData(int(i));
	SavegameManager->ExtractSaveData(-1);
	SavegameManager->UnloadSaveData();
	SavegameManager->ClearSaveGames();
	return 0;
}
