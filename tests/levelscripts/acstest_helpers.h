// Helpers of the ACS tests: a room map whose BEHAVIOR (and any library lumps) the test assembles,
// loaded by the real map loader with the ACS runtime installed, ticked, and printed output caught.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acsasm.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acsscript.h"
#include "simulation/levelscripts/acsstrings.h"
#include "simulation/levelscripts/levelscripts.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "simulation/records/levellocals.h"
#include "roommap.h"
#include "testfiles.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/world/mapstartspecials.h"

void World_InstallService();

namespace acstest
{
	struct FLibrary
	{
		std::string Name;
		std::string Source;
	};

	// MAP01: a room, with `behavior` as its module when not empty; libraries go between A_START
	// and A_END, and extra lumps (LOADACS) after them.
	class FAcsMap
	{
	public:
		explicit FAcsMap(const std::string &behavior, const std::vector<FLibrary> &libraries = {},
		                 const std::vector<testsupport::WadLump> &extra = {},
		                 const std::string &textmap = testsupport::RoomTextMap(256, {}))
		{
			std::vector<testsupport::WadLump> lumps = {{"MAP01", {}},
			                                           {"TEXTMAP", testsupport::Bytes(textmap)}};
			if (!behavior.empty()) lumps.push_back({"BEHAVIOR", acsasm::Assemble(behavior)});
			lumps.push_back({"ENDMAP", {}});
			Load(std::move(lumps), libraries, extra);
		}
		// A map given as its lumps (a binary map's, from its marker on), then the libraries and
		// extra lumps as above.
		explicit FAcsMap(std::vector<testsupport::WadLump> mapLumps,
		                 const std::vector<FLibrary> &libraries = {},
		                 const std::vector<testsupport::WadLump> &extra = {})
		{
			Load(std::move(mapLumps), libraries, extra);
		}
		void Load(std::vector<testsupport::WadLump> lumps, const std::vector<FLibrary> &libraries,
		          const std::vector<testsupport::WadLump> &extra)
		{
			ObjTest::EnsureObjectModel();
			if (WorldService.IsNull()) World_InstallService();
			if (MapStartService.IsNull()) World_InstallMapStartService();
			if (LevelScriptService.IsNull()) LevelScripts_InstallService();
			maptest::EnsureCVars();
			if (!libraries.empty())
			{
				lumps.push_back({"A_START", {}});
				for (const FLibrary &lib : libraries)
					lumps.push_back({lib.Name, acsasm::Assemble(lib.Source)});
				lumps.push_back({"A_END", {}});
			}
			lumps.insert(lumps.end(), extra.begin(), extra.end());
			Wad = Dir.File("acs.wad", testsupport::BuildWad(lumps));
			maptest::Mount({Wad});
			Level = std::make_unique<FLevelLocals>();
			Level->MapName = "MAP01";
			maptest::PrintCapture capture;
			try
			{
				Level->SetupLevel(0, true);
			}
			catch (const CRecoverableError &error)
			{
				// The game would end here; the level goes as the end of a game frees it.
				LoadError = error.what();
				Free();
			}
			LoadOutput = capture.Output();
		}
		~FAcsMap() { Free(); }
		void Free()
		{
			if (Level == nullptr) return;
			Level->Thinkers.DestroyAllThinkers(false);
			Level->FreeLevel(true);
			Level.reset();
			GC::FullGC();
		}
		FAcsMap(const FAcsMap &) = delete;
		FAcsMap &operator=(const FAcsMap &) = delete;

		FLevelLocals *operator->() { return Level.get(); }
		FLevelLocals *get() { return Level.get(); }
		FACSModuleSet *Modules() { return ACS_FindLevelModules(Level.get()); }
		DACSThinker *Thinker() { return ACS_LevelThinker(Level.get()); }
		void Tick(int tics = 1)
		{
			for (int i = 0; i < tics; i++)
			{
				Level->Thinkers.RunThinkers(Level.get());
				Level->time++;
			}
		}
		// Starts a script of this map as the console's `puke` would, without a player.
		int Start(int number, std::vector<int32_t> args = {}, int flags = 0)
		{
			return P_StartScript(Level.get(), nullptr, nullptr, number, nullptr, args.data(),
			                     int(args.size()), flags);
		}
		unsigned Running()
		{
			DACSThinker *t = Thinker();
			return t != nullptr ? t->ScriptCount() : 0;
		}

		std::string LoadOutput;
		std::string LoadError; // a recoverable error's text, the level freed
		testsupport::TempDir Dir;
		std::string Wad;
		std::unique_ptr<FLevelLocals> Level;
	};

	// Counts the occurrences of `what` in `text`.
	inline size_t Count(const std::string &text, const std::string &what)
	{
		size_t n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			n++;
		return n;
	}
} // namespace acstest
