// libFuzzer harness for FraggleScript: the input is a map's source, read from the marker lump of
// a room map (split, level information applied, the level script prepared and run at the level's
// start), then 35 tics run under a low statement budget (per run and per tic); the same text
// also goes through the console-command emulation. Crashes, hangs and overreads are findings; refusals must
// be recoverable errors.
#include <string>
#include <vector>

#include "acsfuzz.h"
#include "simulation/levelscripts/fsscript.h"

extern "C" const char *__lsan_default_suppressions()
{
	return "leak:FNamespaceManager::NewNamespace\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool initialised = []
	{
		RegisterDeclaredCVars();
		PClassInfo::StaticInit();
		World_InstallService();
		World_InstallMapStartService();
		FS_InstallService();
		// Per run and per tic: 35 tics of runs at the budget stay well under the harness's timeout,
		// even when every run ends in an error (a thrown and printed report, far dearer than a
		// statement under the sanitizer: at 5,000 a tic such runs took over ten seconds).
		FS_StatementBudget = 1000;
		SetPrintStringHook(nullptr);
		return true;
	}();
	(void)initialised;
	const std::string map = acsfuzz::RoomMap();
	const std::vector<testsupport::WadLump> lumps = {
	    {"MAP01", std::vector<uint8_t>(data, data + size)},
	    {"TEXTMAP", std::vector<uint8_t>(map.begin(), map.end())},
	    {"ENDMAP", {}},
	    {"FSINC", std::vector<uint8_t>(data, data + size)}};
	acsfuzz::MountLumps(lumps);

	static FLevelLocals level;
	level.MapName = "MAP01";
	try
	{
		level.SetupLevel(0, true);
		for (int number = 0; number < 8; number++)
			FS_RunScript(&level, number, nullptr);
		for (int tic = 0; tic < 35; tic++)
		{
			level.Thinkers.RunThinkers(&level);
			level.time++;
		}
	}
	catch (const CRecoverableError &)
	{
	}
	catch (const FileSys::FileSystemException &)
	{
	}
	try
	{
		const std::string text(reinterpret_cast<const char *>(data), size);
		FS_EmulateCommand(&level, text.c_str());
	}
	catch (const CRecoverableError &)
	{
	}
	level.FreeLevel(true);
	GC::FullGC();
	return 0;
}
