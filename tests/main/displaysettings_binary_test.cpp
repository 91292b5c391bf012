// The tarvex program's display settings typed at its console: the gamma ramp's adjustments and
// the fog mode keep to their ranges, and each ramp adjustment answers with its description.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

TEST(DisplaySettingsBinary, TheGammaRampsAdjustmentsAndTheFogModeKeepToTheirRanges)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_displaysettings_");
	const struct
	{
		const char *Name, *Set, *Kept;
	} cases[] = {
	    {"vid_saturation", "10", "3"}, {"vid_saturation", "-4", "-3"}, {"vid_saturation", "-2.5", "-2.5"},
	    {"vid_brightness", "5", "2"},  {"vid_brightness", "-3", "-2"}, {"vid_brightness", "0.25", "0.25"},
	    {"vid_contrast", "-1", "0"},   {"vid_contrast", "7", "5"},     {"vid_contrast", "4.5", "4.5"},
	    {"gl_fogmode", "7", "2"},      {"gl_fogmode", "-1", "0"},      {"gl_fogmode", "1", "1"},
	    {"vid_gamma", "-0.5", "1"},
	};
	// Each value is set and asked for at once, once the game runs (the start-up's own lines come
	// before the CVars' callbacks); the answers come in the order asked.
	std::string script = "wait 1; ";
	for (const auto &c : cases)
		script += std::string(c.Name) + " " + c.Set + "; " + c.Name + "; ";
	std::ofstream(home / "run.cfg") << script << "listcvarswithoutdescription; quit\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -nosound -exec run.cfg").Home(home).Run();
	std::filesystem::remove_all(home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	size_t from = 0;
	for (const auto &c : cases)
	{
		const std::string answer = "\"" + std::string(c.Name) + "\" is \"" + c.Kept + "\"";
		const size_t at = r.Output.find(answer, from);
		ASSERT_NE(at, std::string::npos) << c.Name << " " << c.Set << ": " << answer << "\n" << r.Output;
		from = at + answer.size();
	}
	for (const char *part : {"saturation", "brightness", "contrast", "gamma"})
	{
		const std::string described =
		    "adjusts " + std::string(part) + " component of gamma ramp\n\"vid_" + part + "\" is";
		EXPECT_NE(r.Output.find(described), std::string::npos) << described << "\n" << r.Output;
	}
	// The fog mode has no description: its answer is the value alone.
	EXPECT_NE(r.Output.find("\n\"gl_fogmode\" is \"2\""), std::string::npos) << r.Output;
	// Neither have these settings of the 2D layer, the precache and the present pass; the gamma
	// ramp's adjustments have theirs.
	for (const char *name : {"gl_fogmode", "gl_satformula", "hw_2dmip", "gl_aalines", "gl_precache"})
		EXPECT_NE(r.Output.find("\n" + std::string(name) + "\n"), std::string::npos) << name << "\n"
		                                                                             << r.Output;
	EXPECT_EQ(r.Output.find("\nvid_saturation\n"), std::string::npos) << r.Output;
}
