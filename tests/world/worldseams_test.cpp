// What the world tells the subsystems beside it: the level script runtime hears map start and
// the script specials, and the level mesh hears light effects start, change a light and end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/records/levelmeshservice.h"
#include "simulation/records/levelscriptservice.h"
#include "simulation/world/lighteffects.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/world/linespecials.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::RowMap;

namespace
{
	constexpr int ACS_Suspend = 81, ACS_Terminate = 82;

	// Turns each call into a line of text; the words for activator, always and now appear only
	// when they hold, so a plain start reads "start 1 0".
	class FHeardScripts : public FLevelScriptService
	{
	public:
		void StartTypedScripts(FLevelLocals *, uint16_t type, AActor *activator, bool always, int arg,
		                       bool runNow) override
		{
			Calls.push_back("start " + std::to_string(type) + (activator != nullptr ? " activator" : "") +
			                (always ? " always" : "") + " " + std::to_string(arg) + (runNow ? " now" : ""));
		}
		void SuspendScript(FLevelLocals *, int script, const char *map) override
		{
			Calls.push_back("suspend " + std::to_string(script) + " " + map);
		}
		void TerminateScript(FLevelLocals *, int script, const char *map) override
		{
			Calls.push_back("terminate " + std::to_string(script) + " " + map);
		}
		std::vector<std::string> Calls;
	};

	// Keeps sector and effect together, so that the end of an effect can be matched with its
	// start.
	class FHeardLights : public FNullLevelMeshUpdates
	{
	public:
		void SectorLightChanged(Sector *sector) override { Changed.push_back(sector); }
		void SectorLightEffectCreated(Sector *sector, DLighting *effect) override
		{
			Created.push_back({sector, effect});
		}
		void SectorLightEffectDestroyed(Sector *sector, DLighting *effect) override
		{
			Destroyed.push_back({sector, effect});
		}
		std::vector<Sector *> Changed;
		std::vector<std::pair<Sector *, DLighting *>> Created, Destroyed;
	};
} // namespace

TEST(WorldSeams, MapStartRunsTheOpenScriptsAndScriptSpecialsNameTheirMap)
{
	// Both services have to be in place before the map is made, because LoadedMap reaches the map
	// start while it loads.
	World_InstallMapStartService();
	FHeardScripts heard;
	LevelScriptService.Install(&heard);
	{
		LoadedMap map(RowMap({{}}));
		ASSERT_EQ(heard.Calls, (std::vector<std::string>{"start 1 0"}));
		// The name is set by hand so that map number 0, the current map, gives a text the checks
		// can recognise.
		map->MapName = "SCRIPTS";
		heard.Calls.clear();
		EXPECT_EQ(worldtest::Special(map, ACS_Suspend, 7, 0), 1);
		EXPECT_EQ(worldtest::Special(map, ACS_Terminate, 8, 0), 1);
		// A map number no level has: nothing to act on, and still success.
		EXPECT_EQ(worldtest::Special(map, ACS_Suspend, 9, 424242), 1);
		EXPECT_EQ(worldtest::Special(map, ACS_Terminate, 9, 424242), 1);
		EXPECT_EQ(heard.Calls, (std::vector<std::string>{"suspend 7 SCRIPTS", "terminate 8 SCRIPTS"}));
	}
	LevelScriptService.Install(nullptr);
}

TEST(WorldSeams, LightEffectsTellTheLevelMeshTheyStartChangeTheLightAndEnd)
{
	LoadedMap map(RowMap({{}, {.tag = 1}}));
	FHeardLights heard;
	LevelMeshUpdates.Install(&heard);
	Sector *lit = &map->sectors[1];
	// Flickers the light of the room with tag 1 between 200 and 100; the 70 tics that follow must
	// bring at least one change, and none in the other room.
	EV_StartFlicker(map.get(), 1, 200, 100);
	ASSERT_EQ(heard.Created.size(), 1u);
	EXPECT_EQ(heard.Created[0].first, lit);
	map.Tick(70);
	EXPECT_FALSE(heard.Changed.empty());
	for (Sector *sector : heard.Changed)
		EXPECT_EQ(sector, lit);
	// Destroyed while the listener is still installed, as the end of the effect is reported from
	// here.
	heard.Created[0].second->Destroy();
	ASSERT_EQ(heard.Destroyed.size(), 1u);
	EXPECT_EQ(heard.Destroyed[0], heard.Created[0]);
	// The listener was declared after the map and so goes first; it must be out of the service
	// before the map is torn down.
	LevelMeshUpdates.Install(nullptr);
}
