// What the two ACS harnesses share: a room map in a WAD built around the module bytes (as its
// BEHAVIOR, with an optional library beside it), loaded the way a level change loads it, every
// script of every module started and 35 tics run with a low run-away limit. The FraggleScript
// harness mounts its own lumps on the same room map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/filesystemexception.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acsscript.h"
#include "simulation/levelscripts/acsstrings.h"
#include "simulation/levelscripts/levelscripts.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/records/levellocals.h"
#include "testfiles.h"
#include "simulation/world/mapstartspecials.h"

void World_InstallService();

namespace acsfuzz
{
	inline const char *RoomMap()
	{
		return "namespace = \"doom\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 256.0; } vertex { x = 256.0; y = 256.0; "
		       "}\n"
		       "vertex { x = 256.0; y = 0.0; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 2; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 3; blocking = true; }\n"
		       "sidedef { sector = 0; } sidedef { sector = 0; } sidedef { sector = 0; } sidedef { sector = "
		       "0; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; id = 1; }\n";
	}

	// Loads the room with `behavior` and, when not empty, `library` as LIBA (which the module may
	// LOAD), then starts every script and runs 35 tics. Refusals must be recoverable errors.
	// Makes `lumps` the only archive mounted: a WAD built in memory, which stays while it is.
	inline void MountLumps(const std::vector<testsupport::WadLump> &lumps)
	{
		static std::vector<uint8_t> wad;
		wad = testsupport::BuildWad(lumps);
		fileSystem.Clear();
		FileReader reader;
		reader.OpenMemory(wad.data(), int64_t(wad.size()));
		fileSystem.AddFile("fuzz.wad", &reader, nullptr, nullptr, nullptr);
		fileSystem.BuildHashTables();
	}

	inline void Run(const std::vector<uint8_t> &behavior, const std::vector<uint8_t> &library)
	{
		static bool initialised = []
		{
			RegisterDeclaredCVars();
			PClassInfo::StaticInit();
			World_InstallService();
			World_InstallMapStartService();
			LevelScripts_InstallService();
			ACS_RunawayLimit = 20000;
			SetPrintStringHook(nullptr);
			return true;
		}();
		(void)initialised;
		const std::string map = RoomMap();
		std::vector<testsupport::WadLump> lumps = {{"MAP01", {}},
		                                           {"TEXTMAP", std::vector<uint8_t>(map.begin(), map.end())},
		                                           {"BEHAVIOR", behavior},
		                                           {"ENDMAP", {}}};
		if (!library.empty())
		{
			lumps.push_back({"A_START", {}});
			lumps.push_back({"LIBA", library});
			lumps.push_back({"A_END", {}});
		}
		MountLumps(lumps);

		static FLevelLocals level;
		level.MapName = "MAP01";
		try
		{
			level.SetupLevel(0, true);
			if (FACSModuleSet *modules = ACS_FindLevelModules(&level))
			{
				std::vector<int> numbers;
				for (unsigned m = 0; m < modules->ModuleCount(); m++)
					for (const ACSScriptEntry &entry : modules->GetModule(m)->Scripts)
						numbers.push_back(entry.Number);
				const int32_t args[4] = {1, 2, 3, 4};
				for (int number : numbers)
					P_StartScript(&level, nullptr, nullptr, number, nullptr, args, 4, 0);
			}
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
		level.FreeLevel(true);
		GC::FullGC();
		P_ClearACSVars(true);
	}
} // namespace acsfuzz
