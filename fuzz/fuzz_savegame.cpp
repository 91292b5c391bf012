// libFuzzer harness for the savegame reader: the input's first byte picks the member it becomes
// (info.json or globals.json) and the rest is that member's JSON, stored in an otherwise valid
// savegame zip that G_ReadSavegame then reads. No map is mounted, so a file that passes every
// check ends at the level start's refusal; what comes before must only ever print messages.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "gameharness.h"
#include "collector.h"
#include "dobjtype.h"
#include "engineerrors.h"
#include "gameaction.h"
#include "printf.h"
#include "savegame.h"
#include "zipwriter.h"

namespace
{
	FCompressedBuffer Stored(const char *name, const std::string &text)
	{
		FCompressedBuffer b{};
		b.Size = b.CompressedSize = text.size();
		b.Buffer = const_cast<char *>(text.data());
		b.CRC32 = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(text.data()), uInt(text.size())));
		b.FileName = name;
		return b;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const std::string path = "/tmp/tarvex-fuzz-savegame-" + std::to_string(getpid()) + ".kds";
	GameHarness::Init();
	if (size == 0) return 0;

	const std::string fuzzed(reinterpret_cast<const char *>(data + 1), size - 1);
	const std::string info =
	    data[0] & 1 ? fuzzed : R"({"Engine":"TARVEX","Save Version":4560,"Current Map":"MAP01"})";
	const std::string globals = data[0] & 1 ? "{}" : fuzzed;
	const FCompressedBuffer members[] = {Stored("savepic.png", ""), Stored("info.json", info),
	                                     Stored("globals.json", globals)};
	if (!WriteZip(path.c_str(), members, 3)) return 0;
	pendingloadfile = path.c_str();
	gameaction = GameAction_LoadGame;
	try
	{
		G_ReadSavegame();
	}
	catch (const CRecoverableError &)
	{
	}
	remove(path.c_str());
	GC::FullGC();
	return 0;
}
