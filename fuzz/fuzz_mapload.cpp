// libFuzzer harness for map loading: the bytes are a WAD holding one map (label, binary map lumps,
// node lumps), mounted as the whole lump directory and loaded the way a level change loads it.
// Refusals must be recoverable errors; crashes, hangs and overreads are findings.
#include <cstddef>
#include <cstdint>

#include "engineerrors.h"
#include "filesystem.h"
#include "filesystemexception.h"
#include "levellocals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fileSystem.Clear();
	FileReader reader;
	reader.OpenMemory(data, int64_t(size));
	fileSystem.AddFile("fuzz.wad", &reader, nullptr, nullptr, nullptr);
	fileSystem.BuildHashTables();
	if (!fileSystem.ValidLump(0)) return 0;

	static FLevelLocals level;
	level.MapName = fileSystem.GetShortName(0);
	try
	{
		level.SetupLevel(0, true);
	}
	catch (const CRecoverableError &)
	{
	}
	catch (const FileSys::FileSystemException &)
	{
	}
	level.FreeLevel(true);
	return 0;
}
