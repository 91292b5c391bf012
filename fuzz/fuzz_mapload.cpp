// libFuzzer harness for map loading: the bytes are a WAD holding one map (label, binary map lumps,
// node lumps), mounted as the whole lump directory and loaded the way a level change loads it.
// Refusals must be recoverable errors; crashes, hangs and overreads are findings. A map that
// loads also gets its map-start pass (lights, scrollers, pushers, doors) and runs 100 tics.
#include <cstddef>
#include <cstdint>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/filesystemexception.h"
#include "simulation/maploading/nodebuild/nodebuild.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/mapstartspecials.h"

extern "C" const char *__lsan_default_suppressions()
{
	// The class registry's namespace levels live for the process.
	return "leak:FNamespaceManager::NewNamespace\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
	static bool initialised = []
	{
		PClassInfo::StaticInit();
		World_InstallService();
		World_InstallMapStartService();
		// A map whose lines make the node builder peel one seg off at a time is refused once the
		// tree grows past the depth cap, after about two seconds at 8,192 levels in a Release build
		// and ten times that under this harness's instrumentation. A lower cap reaches the same
		// refusal in time for the next input; no real map comes near it.
		FNodeBuilder::MaxTreeDepth = 512;
		return true;
	}();
	(void)initialised;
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
		for (int tic = 0; tic < 100; tic++)
			level.Thinkers.RunThinkers(&level);
	}
	catch (const CRecoverableError &)
	{
	}
	catch (const FileSys::FileSystemException &)
	{
	}
	level.FreeLevel(true);
	GC::FullGC();
	return 0;
}
