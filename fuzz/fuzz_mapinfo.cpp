// libFuzzer harness for the MAPINFO reader: the input is one lump's text, read in the undecided
// syntax (so both syntaxes are reached) and again as a KMAPINFO lump in the new syntax, over an
// empty lump directory. Script errors may be raised; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const char *text = reinterpret_cast<const char *>(data);
	for (int format : {FMapInfoParser::FMT_Unknown, FMapInfoParser::FMT_New})
	{
		ClearMapInfo();
		try
		{
			LevelInfo gamedefaults, defaultinfo;
			FMapInfoParser parser(format);
			parser.ParseMapInfoText("fuzz:MAPINFO", text, size, gamedefaults, defaultinfo);
			MarkSecretLevels();
			for (const LevelInfo &info : LevelInfos)
			{
				FString next = info.NextMap;
				ResolveWarpTransMapName(next, true);
				info.LookupLevelName();
			}
		}
		catch (const CRecoverableError &)
		{
		}
	}
	ClearMapInfo();
	return 0;
}
