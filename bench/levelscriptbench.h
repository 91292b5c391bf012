// What the level-script benchmarks share: a 256-unit room map built into a WAD with the lumps a
// script runtime reads beside it, mounted alone and set up as a level, ticked by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/types.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/records/levellocals.h"
#include "roommap.h"
#include "testfiles.h"
#include "simulation/world/mapstartspecials.h"

void World_InstallService();

namespace levelscriptbench
{
	// The object model, the CVars and the map-start service, made once.
	inline void EnsureWorld()
	{
		if (RUNTIME_CLASS(DObject) == nullptr)
		{
			PClassInfo::StaticInit();
			InitBasicTypes();
		}
		if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
		if (MapStartService.IsNull()) World_InstallMapStartService();
	}

	// MAP01 of the room (or of `textmap` when given), its marker lump holding `marker` and a
	// BEHAVIOR lump when `behavior` has bytes; `installRuntime` installs the script runtime's
	// service before the level is set up.
	class FRoomLevel
	{
	public:
		FRoomLevel(void (*installRuntime)(), const std::string &marker, const std::vector<uint8_t> &behavior,
		           const std::string &textmap = "")
		{
			EnsureWorld();
			installRuntime();
			World_InstallService();
			const std::string map = textmap.empty() ? testsupport::RoomTextMap(256, {}) : textmap;
			std::vector<testsupport::WadLump> lumps = {
			    {"MAP01", std::vector<uint8_t>(marker.begin(), marker.end())},
			    {"TEXTMAP", std::vector<uint8_t>(map.begin(), map.end())}};
			if (!behavior.empty()) lumps.push_back({"BEHAVIOR", behavior});
			lumps.push_back({"ENDMAP", {}});
			Wad = Dir.File("level.wad", testsupport::BuildWad(lumps));
			TDynArray<FString> paths;
			paths.Push(FString(Wad.c_str()));
			fileSystem.Initialize(paths);
			Level.MapName = "MAP01";
			Level.SetupLevel(0, true);
		}
		~FRoomLevel()
		{
			Level.FreeLevel(true);
			GC::FullGC();
		}
		void Tick()
		{
			Level.Thinkers.RunThinkers(&Level);
			Level.time++;
		}
		testsupport::TempDir Dir;
		std::string Wad;
		FLevelLocals Level;
	};
} // namespace levelscriptbench
