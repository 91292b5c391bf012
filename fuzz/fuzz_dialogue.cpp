// libFuzzer harness for the dialogue lump readers: the first byte picks the record size and the
// format filter, the rest is one lump read into a fresh level, text or binary by its head. No
// classes or conversation IDs are known, so every class look-up misses; nothing may crash, hang
// or leak.
#include <cstddef>
#include <cstdint>

#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/maploading/maploader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0) return 0;
	const uint8_t mode = data[0];
	gameinfo.flags = (mode & 1) ? GAMEFLAG_SHAREWARE : 0;
	FLevelLocals level;
	MapLoader loader(&level);
	try
	{
		loader.LoadConversationData((mode & 2) ? "SCRIPT01" : nullptr, "fuzz:DIALOGUE", data + 1, size - 1,
		                            true, (mode >> 2) % 3);
	}
	catch (const CRecoverableError &)
	{
	}
	return 0;
}
