// What the shipped program does through the seams the start-up fills: terrains kept by name in
// a savegame and found again on loading, line specials called as functions from a script, and a
// change of the screen's size reaching the script status bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "modrun.h"
#include "skipunlessci.h"

namespace
{
	// The floor terrains a savegame's map01.map.json gives its actors, in the saved order.
	std::string FloorTerrains(const std::filesystem::path &saves, const std::string &save)
	{
		const std::string json =
		    testsupport::RunCommand("cd '" + saves.string() + "' && unzip -p " + save + ".kds map01.map.json")
		        .Output;
		std::string found;
		const std::string key = "\"floorterrain\":";
		for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1))
			found += json.substr(at + key.size(), json.find_first_of(",}", at) - at - key.size()) + " ";
		return found;
	}

	// The lines the program printed after `marker`.
	std::string After(const std::string &output, const std::string &marker)
	{
		const size_t at = output.find(marker);
		return at == std::string::npos ? std::string() : output.substr(at + marker.size());
	}
} // namespace

// Freedoom 2's MAP01 has five actors standing in water when it starts.
TEST_F(FModRunTest, ASavedTerrainComesBackByName)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	std::ofstream(Home / "save.cfg") << "wait 3; save first\nwait 63; quit\n";
	const testsupport::FCommandResult saved = Run("-nosound -savedir S +map MAP01 -exec save.cfg");
	EXPECT_EQ(saved.Status, 0) << saved.Output;
	const std::string first = FloorTerrains(Home / "S", "first");
	EXPECT_EQ(first, "\"Water\" \"Water\" \"Water\" \"Water\" \"Water\" ") << saved.Output;

	// Loaded, each actor has the terrain of that name again, so a second save names it too.
	std::ofstream(Home / "load.cfg") << "wait 3; load first\nwait 30; save second\nwait 90; quit\n";
	const testsupport::FCommandResult loaded = Run("-nosound -savedir S +map MAP01 -exec load.cfg");
	EXPECT_EQ(loaded.Status, 0) << loaded.Output;
	EXPECT_EQ(FloorTerrains(Home / "S", "second"), first) << loaded.Output;
}

TEST_F(FModRunTest, ALineSpecialCalledAsAFunctionActsOnItsCaller)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	Write("MAPINFO", "GameInfo { AddEventHandlers = \"SpecialCallHandler\" }\n");
	Write("KSCRIPT", R"(version "4.13"
class SpecialCallHandler : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Actor.Spawn("SpecialCaller", (0, 0, 0));
	}
}
class SpecialCaller : Actor
{
	override void PostBeginPlay()
	{
		Super.PostBeginPlay();
		int r = Thing_ChangeTID(0, 55);
		Console.Printf("changed r=%d tid=%d", r, tid);
	}
}
)");
	const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
	EXPECT_NE(r.Output.find("changed r=1 tid=55"), std::string::npos) << r.Output;
}

TEST_F(FModRunTest, AScreenSizeChangeReachesTheScriptStatusBar)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	Write("MAPINFO", "gameinfo\n{\n\tstatusbarclass = \"ResizedBar\"\n}\n");
	Write("KSCRIPT", R"(version "4.13"
class ResizedBar : DoomStatusBar
{
	override void ScreenSizeChanged()
	{
		Super.ScreenSizeChanged();
		Console.Printf("bar refitted");
	}
}
)");
	std::ofstream(Home / "resize.cfg") << "wait 3; echo before the resize; set uiscale 2\nwait 10; quit\n";
	const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec resize.cfg");
	EXPECT_NE(After(r.Output, "before the resize").find("bar refitted"), std::string::npos) << r.Output;
}
