// The level settings from the tarvex program: a test mod's static handler reports the episode the
// game began with and the player's display colour, asks for an autosave and, a few tics into
// MAP01, changes to MAP02, whose MAPINFO entry redirects to MAP05 while the mod's server CVar is on.
// MAP02 stays in MAP01's cluster, so no cluster text waits for a key on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	const char *const ProbeMod = R"(version "4.13"
class LevelSettingsProbe : StaticEventHandler
{
	bool Left;
	override void WorldLoaded(WorldEvent e)
	{
		Console.Printf("probe: entered %s episode [%s]", level.MapName, LevelLocals.GetEpisodeName());
		Console.Printf("probe: colour %06x", players[consoleplayer].GetDisplayColor());
	}
	override void WorldTick()
	{
		if (level.MapName == "MAP01" && level.maptime == 2) level.MakeAutoSave();
		if (Left || level.MapName != "MAP01" || level.maptime < 5) return;
		Left = true;
		// No intermission: the next map follows at once.
		level.ChangeLevel("MAP02", 0, 16);
	}
}
)";

	const char *const ProbeMapInfo = R"(gameinfo { AddEventHandlers = "LevelSettingsProbe" }
map MAP02 lookup "HUSTR_2"
{
	cluster = 5
	cvar_redirect = "levelsettings_redirect", "MAP05"
}
)";

	struct FRedirectCase
	{
		const char *Name;
		const char *Setting;
		const char *Arrival;
	};

	class LevelSettingsBinary : public ::testing::TestWithParam<FRedirectCase>
	{
	};

	TEST_P(LevelSettingsBinary, TheEpisodeIsNamedAndTheNextMapFollowsItsRedirect)
	{
		const FRedirectCase &c = GetParam();
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_levelsettings_");
		std::filesystem::create_directories(home / "mod");
		std::ofstream(home / "mod/KSCRIPT") << ProbeMod;
		std::ofstream(home / "mod/MAPINFO") << ProbeMapInfo;
		std::ofstream(home / "mod/CVARINFO") << "server bool levelsettings_redirect = true;\n";
		std::ofstream(home / "run.cfg") << "wait 200; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod +set color 'ff 00 ff' " +
		                             std::string(c.Setting) + " +map MAP01 +i_timescale 100000 -exec run.cfg")
		        .Home(home)
		        .Run();
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("probe: entered MAP01 episode [Freedoom: Phase 2]"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find(std::string("probe: entered ") + c.Arrival + " episode"), std::string::npos)
		    << r.Output;
		// The script's autosave request is carried out before MAP01 is left (a new game's first
		// level makes no autosave of its own).
		const size_t entered = r.Output.find("probe: entered MAP01");
		const size_t saved = r.Output.find("Game saved.");
		EXPECT_GT(saved, entered) << r.Output;
		EXPECT_LT(saved, r.Output.find(std::string(c.Arrival) + " - ")) << r.Output;
		// Without colour sets in the pawn class the player's own colour shows.
		EXPECT_NE(r.Output.find("probe: colour ff00ff"), std::string::npos) << r.Output;
	}

	INSTANTIATE_TEST_SUITE_P(Redirects, LevelSettingsBinary,
	                         ::testing::Values(FRedirectCase{"TheSetCVarSendsTheChangeOn", "", "MAP05"},
	                                           FRedirectCase{"TheClearedCVarLeavesTheChangeAlone",
	                                                         "+set levelsettings_redirect 0", "MAP02"}),
	                         [](const ::testing::TestParamInfo<FRedirectCase> &info)
	                         { return std::string(info.param.Name); });
} // namespace
