// libFuzzer harness for the UMAPINFO reader: the input is one lump's text, read into pending
// entries and committed into the map records over an empty lump directory, then the committed
// maps are walked the way the secret-level pass and the level-name look-up walk them. Script
// errors may be raised; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "simulation/gamedata/mapinfo/umapinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	ClearMapInfo();
	LevelInfo gamedefaults;
	try
	{
		ParseUMapInfoText("fuzz:UMAPINFO", reinterpret_cast<const char *>(data), size);
	}
	catch (const CRecoverableError &)
	{
	}
	// Entries completed before an error stay pending and are committed like any others.
	CommitUMapInfo(gamedefaults);
	MarkSecretLevels();
	for (const LevelInfo &info : LevelInfos)
		info.LookupLevelName();
	ClearMapInfo();
	return 0;
}
