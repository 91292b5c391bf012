// Helpers of the FraggleScript tests: a room map whose marker lump carries the source, loaded by
// the real map loader with the runtime installed, ticked, and the printed lines caught.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "simulation/levelscripts/fsscript.h"
#include "simulation/maploading/mapstartservice.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "simulation/records/fragglescriptservice.h"
#include "simulation/records/levellocals.h"
#include "fsmap01.h"
#include "roommap.h"
#include "testfiles.h"
#include "simulation/world/mapstartspecials.h"

void World_InstallService();

namespace fstest
{
	class FFsMap
	{
	public:
		// MAP01: a room whose marker lump holds `source`; `extra` lumps follow the map.
		explicit FFsMap(const std::string &source, const std::vector<testsupport::WadLump> &extra = {},
		                const std::string &textmap = testsupport::RoomTextMap(256, {}))
		    : FFsMap(RoomLumps(source, extra, textmap), false)
		{
		}
		// Any lumps; with `withBase` the engine's base archive is mounted in front (the translators).
		FFsMap(const std::vector<testsupport::WadLump> &lumps, bool withBase,
		       const std::function<void(FLevelLocals *)> &beforeSetup = nullptr)
		{
			ObjTest::EnsureObjectModel();
			if (WorldService.IsNull()) World_InstallService();
			if (MapStartService.IsNull()) World_InstallMapStartService();
			FS_InstallService();
			maptest::EnsureCVars();
			Wad = Dir.File("fs.wad", testsupport::BuildWad(lumps));
			if (withBase)
				maptest::Mount({TARVEX_SOURCE_DIR "/resources/tarvex", Wad});
			else
				maptest::Mount({Wad});
			Level = std::make_unique<FLevelLocals>();
			Level->MapName = "MAP01";
			if (beforeSetup) beforeSetup(Level.get());
			maptest::PrintCapture capture;
			try
			{
				Level->SetupLevel(0, true);
			}
			catch (CRecoverableError &error)
			{
				LoadError = error.what();
			}
			Output = WithoutLoadNotices(capture.Output());
		}
		// The room's textures and the missing translator are not in the test's archive: their
		// notices are the map loader's, not the scripts'.
		static std::string WithoutLoadNotices(const std::string &text)
		{
			std::string kept;
			size_t at = 0;
			while (at < text.size())
			{
				size_t end = text.find('\n', at);
				end = end == std::string::npos ? text.size() : end + 1;
				const std::string line = text.substr(at, end - at);
				if (line.rfind("\x1cGUnknown ", 0) != 0 && line.find("xlat/") == std::string::npos)
					kept += line;
				at = end;
			}
			return kept;
		}
		static std::vector<testsupport::WadLump> RoomLumps(const std::string &source,
		                                                   const std::vector<testsupport::WadLump> &extra,
		                                                   const std::string &textmap)
		{
			std::vector<testsupport::WadLump> lumps = {{"MAP01", testsupport::Bytes(source)},
			                                           {"TEXTMAP", testsupport::Bytes(textmap)},
			                                           {"ENDMAP", {}}};
			lumps.insert(lumps.end(), extra.begin(), extra.end());
			return lumps;
		}
		~FFsMap()
		{
			Level->Thinkers.DestroyAllThinkers(false);
			Level->FreeLevel(true);
			GC::FullGC();
		}
		FFsMap(const FFsMap &) = delete;
		FFsMap &operator=(const FFsMap &) = delete;

		FLevelLocals *operator->() { return Level.get(); }
		DFraggleThinker *Thinker() { return FS_LevelThinker(Level.get()); }
		// Runs `tics` tics and returns what they printed.
		std::string Tick(int tics = 1)
		{
			maptest::PrintCapture capture;
			for (int i = 0; i < tics; i++)
			{
				Level->Thinkers.RunThinkers(Level.get());
				Level->time++;
			}
			return capture.Output();
		}
		DFsVariable *LevelVariable(const char *name)
		{
			DFraggleThinker *t = Thinker();
			return t != nullptr ? t->LevelScript->FindOwnVariable(name) : nullptr;
		}

		std::string Output;
		std::string LoadError;
		testsupport::TempDir Dir;
		std::string Wad;
		std::unique_ptr<FLevelLocals> Level;
	};

	// The level's output of a source whose scripts section is `body`.
	inline std::string Run(const std::string &body)
	{
		FFsMap map("[scripts]\n" + body);
		return map.Output + map.LoadError;
	}
} // namespace fstest
