// libFuzzer harness for the text-map reader: the input is one TEXTMAP lump, read into a fresh
// level. Recoverable errors are the expected outcome for most inputs; nothing may crash, hang or
// leak.
#include <cstddef>
#include <cstdint>

#include "framework/utility/engineerrors.h"
#include "simulation/maploading/maploader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FLevelLocals level;
	MapLoader loader(&level);
	MissingTextureTracker missing;
	try
	{
		loader.ParseTextMap(reinterpret_cast<const char *>(data), size, "fuzz:TEXTMAP", missing);
	}
	catch (const CRecoverableError &)
	{
	}
	return 0;
}
