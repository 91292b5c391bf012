// The built tarvex on a private X server and lavapipe: a line-to-line portal whose exit line is
// two-sided shows, through the portal, the step that line's back side makes up into the room
// beyond it, as a player standing behind the exit line sees it, and not the clear colour; drawn
// by the BSP walk and from the level mesh alike. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bandcolour.h"
#include "commandrun.h"
#include "framegate.h"
#include "pngread.h"
#include "portalstepmap.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	using testsupport::FMeanColour;
	// The mean colour of the rows from `top` to `bottom` (fractions of the height) over the middle third
	// of the screenshot `name` in `home`; all -1 when it is missing or unreadable.
	FMeanColour BandColour(const std::filesystem::path &home, const std::string &name, double top,
	                       double bottom)
	{
		return testsupport::MeanBandColour(home, name, top, bottom, 1.0 / 3, 2.0 / 3);
	}
} // namespace

TEST(VulkanDeviceBinary, ALinePortalShowsTheStepItsExitLinesBackSideMakesIntoTheRoomBeyond)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_portalstep_");
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "rooms.wad",
	    {{"MAP01", ""}, {"TEXTMAP", testsupport::StepThroughPortalMap()}, {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	// The walk's wall processing on its worker thread and on the walking thread, and the scene
	// drawn from the level mesh.
	std::ofstream(home / "run.cfg") << testsupport::GatedShots(
	    "wait 5",
	    {{"worker", "gl_multithread 1"}, {"onethread", "gl_multithread 0"}, {"mesh", "gl_levelmesh 1"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun(
	        "-iwad freedoom2.wad -file rooms.wad gate.wad -nosound -width 320 -height 200 "
	        "+vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 "
	        "+gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
	        "+wipetype 0 +map MAP01 -exec run.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .Environment("LP_NUM_THREADS=4")
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	for (const char *shot : {"worker.png", "onethread.png", "mesh.png"})
	{
		SCOPED_TRACE(shot);
		// The eye stands 41 units over A's floor, 192 units before the portal, which fills the
		// rows between about a seventh and two thirds of the height; B's opening behind the exit
		// line, from 32 to 96, leaves a band of the step below it (from about 0.54 of the height)
		// and one above it (to about 0.27).
		const FMeanColour upper = BandColour(home, shot, 0.17, 0.24);
		const FMeanColour opening = BandColour(home, shot, 0.36, 0.5);
		const FMeanColour lower = BandColour(home, shot, 0.57, 0.64);
		ASSERT_GE(opening.r, 0) << r.Output;
		EXPECT_GT(opening.r + opening.g + opening.b, 90) << "room B through the portal";
		for (const auto &[what, band] : {std::pair{"upper", upper}, std::pair{"lower", lower}})
		{
			SCOPED_TRACE(what);
			EXPECT_GT(band.r, 30) << "the step drawn, not the clear colour";
			EXPECT_LT(band.g + band.b, band.r * 0.4) << "the exit line's side in C, tinted red";
		}
	}
	std::filesystem::remove_all(home);
}
