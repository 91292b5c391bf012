// The built tarvex on a private X server and lavapipe shows a camera texture drawn in 2D (a
// scope's lens drawn over the view by an add-on) with its camera's picture in every render mode:
// the software modes draw the camera into a picture of their own, which the 2D layer, drawn by
// the device, must show too. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camerarooms.h"
#include "privateserver.h"
#include "programshots.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// The mean brightness (sum of the three channels) of rows `top` to `bottom`, in hundredths of
	// the picture's height.
	double Brightness(const std::vector<uint8_t> &rgb, int w, int top, int bottom)
	{
		const int h = int(rgb.size() / 3 / size_t(w));
		double sum = 0, n = 0;
		for (int y = h * top / 100; y < h * bottom / 100; y++)
			for (int x = 0; x < w; x++, n++)
			{
				const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 3;
				sum += rgb[at] + rgb[at + 1] + rgb[at + 2];
			}
		return n > 0 ? sum / n : 0;
	}
	// A mod whose overlay draws the camera texture CAMVIEW over the whole screen, and a map of
	// two rooms: the player's, and the camera's with a white ceiling above and a black floor
	// below. `turn` is script run on the camera `cam` at the tenth tic.
	bool WriteLensMod(const std::filesystem::path &home, const std::string &turn)
	{
		std::filesystem::create_directories(home / "mod");
		std::ofstream(home / "mod" / "ANIMDEFS") << "cameratexture CAMVIEW 64 64\n";
		std::ofstream(home / "mod" / "KSCRIPT")
		    << "version \"4.13\"\n"
		       "class LensCamera : EventHandler\n{\n"
		       "\tActor cam;\n"
		       "\toverride void WorldTick()\n\t{\n"
		       "\t\tif (level.maptime == 10 && cam) { " +
		           turn +
		           " }\n"
		           "\t\tif (level.maptime != 1) return;\n"
		           "\t\tcam = Actor.Spawn(\"MapSpot\", (1280, 64, 32));\n"
		           "\t\tcam.angle = 90;\n"
		           "\t\tTexMan.SetCameraToTexture(cam, \"CAMVIEW\", 90);\n"
		           "\t}\n"
		           "\toverride void RenderOverlay(RenderEvent e)\n\t{\n"
		           "\t\tScreen.DrawTexture(TexMan.CheckForTexture(\"CAMVIEW\", TexMan.Type_Any), false, 0, "
		           "0,\n"
		           "\t\t\tDTA_DestWidth, Screen.GetWidth(), DTA_DestHeight, Screen.GetHeight());\n"
		           "\t}\n}\n";
		std::ofstream(home / "mod" / "MAPINFO") << "gameinfo\n{\n\tAddEventHandlers = \"LensCamera\"\n}\n";
		std::string map = "namespace = \"doom\";\n";
		map += testsupport::CameraRoom(0, 0, 0, 0, "CEIL1_1", "CEIL1_1");
		map += testsupport::CameraRoom(1024, 1, 4, 4, "CAMBLACK", "CAMWHITE");
		map += "thing { x = 256; y = 64; type = 1; angle = 90; skill1 = true; skill2 = true; skill3 = true; "
		       "skill4 = true; skill5 = true; single = true; coop = true; dm = true; }\n";
		// 64 x 64 flats in the Doom palette: 0 black, 4 white.
		return testsupport::WriteWad(home / "room.wad", {{"MAP01", ""},
		                                                 {"TEXTMAP", map},
		                                                 {"ENDMAP", ""},
		                                                 {"FF_START", ""},
		                                                 {"CAMWHITE", std::string(4096, '\x04')},
		                                                 {"CAMBLACK", std::string(4096, '\0')},
		                                                 {"FF_END", ""}});
	}
} // namespace

TEST(VulkanDeviceBinary, ACameraTextureDrawnIn2DShowsItsCamerasViewInEveryRenderMode)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_camtex2d_");
	ASSERT_TRUE(WriteLensMod(home, ""));
	for (const int mode : {4, 1, 0})
	{
		SCOPED_TRACE("vid_rendermode " + std::to_string(mode));
		testsupport::FCommandResult r;
		int width = 0;
		const std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "mod room.wad", "wait 10",
		    "+crosshair 0 +r_drawplayersprites 0 +vid_rendermode " + std::to_string(mode), r, &width);
		ASSERT_EQ(r.Status, 0) << r.Output;
		ASSERT_FALSE(rgb.empty()) << r.Output;
		// The camera's ceiling lies over the top of the screen, its floor over the bottom.
		const double top = Brightness(rgb, width, 0, 25), bottom = Brightness(rgb, width, 75, 100);
		EXPECT_GT(top, 300) << "the lens shows no white ceiling at the top";
		EXPECT_LT(bottom, 100) << "the lens shows no black floor at the bottom";
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(VulkanDeviceBinary, ACameraTextureDrawnOnlyIn2DFollowsItsCameraInEveryRenderMode)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_camtex2dturn_");
	// No wall shows the texture: only the 2D layer asks for its pictures. The camera looks up at
	// its white ceiling after its first picture was drawn.
	ASSERT_TRUE(WriteLensMod(home, "cam.pitch = -60;"));
	for (const int mode : {4, 1, 0})
	{
		SCOPED_TRACE("vid_rendermode " + std::to_string(mode));
		testsupport::FCommandResult r;
		int width = 0;
		const std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "mod room.wad", "wait 20",
		    "+crosshair 0 +r_drawplayersprites 0 +vid_rendermode " + std::to_string(mode), r, &width);
		ASSERT_EQ(r.Status, 0) << r.Output;
		ASSERT_FALSE(rgb.empty()) << r.Output;
		EXPECT_GT(Brightness(rgb, width, 75, 100), 300)
		    << "the lens still shows the floor of the first picture";
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}
