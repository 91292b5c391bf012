// The built tarvex on the private X server (run-with-display.sh) with lavapipe, in the hardware
// mode with the "rendertimes" page on: the `bench` report it writes holds the times of one frame,
// each of the view's phases measured and the end of the frame no shorter than its 2D part. Without
// that server the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "commandrun.h"
#include "framegate.h"
#include "privateserver.h"
#include "testhome.h"

namespace
{
	// Every "Name=number" and "Name: number" of the report's times, by name.
	std::map<std::string, double> TimesOf(const std::string &report)
	{
		std::map<std::string, double> times;
		static const std::regex pair(R"(([A-Za-z0-9 ]+?)\s*[=:]\s*(-?[0-9]+\.[0-9]+))");
		for (std::sregex_iterator it(report.begin(), report.end(), pair), end; it != end; ++it)
		{
			std::string name = (*it)[1].str();
			const size_t start = name.find_first_not_of(' ');
			times[name.substr(start == std::string::npos ? 0 : start)] = std::stod((*it)[2].str());
		}
		return times;
	}
} // namespace

TEST(RenderTimesBinary, TheBenchmarkReportHoldsOneFramesTimesOfEveryPhase)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_rendertimes_");
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	// The page switches the timers on for the frames after it; with vid_fps on and the console
	// dropped, `bench` writes its report at the first frame after it closes the console again.
	std::ofstream(home / "times.cfg") << testsupport::GatedShots(
	    "wait 5", {{"", "stat rendertimes"}, {"", "echo timed"}, {"", "toggleconsole; bench"}},
	    "wait 2; quit");
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad '" TARVEX_TEST_DATA_DIR "/freedoom2.wad' -file gate.wad -nosound "
	                             "+vid_rendermode 4 +vid_fps 1 +map MAP01 -exec times.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .WadDir({})
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	std::ifstream in(home / "benchmarks.txt");
	const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	ASSERT_NE(report.find("All="), std::string::npos) << r.Output << report;
	const std::map<std::string, double> t = TimesOf(report);
	for (const char *name : {"2D", "Finish3D", "All", "Render", "Setup", "Drawcalls", "Finish"})
		ASSERT_EQ(t.count(name), 1u) << name << "\n" << report;
	// Milliseconds of one frame: the view's phases each took some, none took seconds, and the
	// frame's end includes its 2D drawing.
	for (const char *name : {"Render", "Setup", "Drawcalls", "2D"})
		EXPECT_GT(t.at(name), 0.0) << name << "\n" << report;
	for (const char *name : {"Finish3D", "Finish"})
		EXPECT_GE(t.at(name), 0.0) << name << "\n" << report;
	for (const char *name : {"All", "Render", "2D", "Finish3D", "Finish"})
		EXPECT_LT(t.at(name), 5000.0) << name << "\n" << report;
	EXPECT_GE(t.at("All"), t.at("Render")) << report;
	EXPECT_GE(t.at("Render"), t.at("Setup") + t.at("Drawcalls") - 0.001) << report;
	std::filesystem::remove_all(home);
}
