// The built tarvex on a private X server and lavapipe draws several script shapes of one frame
// each from its own buffers: shapes of equal geometry in different colours (a scope's lens and
// its tinted glass, drawn by an add-on from the same circle) keep their own colours. Without that
// server the test is skipped.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "privateserver.h"
#include "programshots.h"
#include "testhome.h"

namespace
{
	std::array<int, 3> PixelAt(const std::vector<uint8_t> &rgb, int width, int x, int y)
	{
		const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
		return {rgb[at], rgb[at + 1], rgb[at + 2]};
	}
} // namespace

TEST(VulkanDeviceBinary, ShapesOfOneFrameEachDrawFromTheirOwnBuffers)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_shapes2d_");
	std::filesystem::create_directories(home / "mod");
	// Three unit squares, each placed by its own transform, over black: red and green at full
	// alpha, blue at half alpha; and the black between them.
	std::ofstream(home / "mod" / "KSCRIPT")
	    << "version \"4.13\"\n"
	       "class ShapeColours : EventHandler\n{\n"
	       "\tui Shape2D Squares[3];\n"
	       "\tui Shape2D MakeSquare(double x, double y)\n\t{\n"
	       "\t\tlet s = new(\"Shape2D\");\n"
	       "\t\ts.PushVertex((0, 0)); s.PushVertex((1, 0)); s.PushVertex((1, 1)); s.PushVertex((0, 1));\n"
	       "\t\ts.PushCoord((0, 0)); s.PushCoord((1, 0)); s.PushCoord((1, 1)); s.PushCoord((0, 1));\n"
	       "\t\ts.PushTriangle(0, 1, 2); s.PushTriangle(0, 2, 3);\n"
	       "\t\tlet t = new(\"Shape2DTransform\");\n"
	       "\t\tt.Scale((60, 60)); t.Translate((x, y));\n"
	       "\t\ts.SetTransform(t);\n"
	       "\t\treturn s;\n"
	       "\t}\n"
	       "\toverride void RenderOverlay(RenderEvent e)\n\t{\n"
	       "\t\tif (!Squares[0])\n\t\t{\n"
	       "\t\t\tSquares[0] = MakeSquare(20, 20); Squares[1] = MakeSquare(120, 20);\n"
	       "\t\t\tSquares[2] = MakeSquare(220, 20);\n"
	       "\t\t}\n"
	       "\t\tScreen.Clear(0, 0, Screen.GetWidth(), Screen.GetHeight(), 0);\n"
	       "\t\tScreen.DrawShapeFill(Color(255, 0, 0), 1.0, Squares[0]);\n"
	       "\t\tScreen.DrawShapeFill(Color(0, 255, 0), 1.0, Squares[1]);\n"
	       "\t\tScreen.DrawShapeFill(Color(0, 0, 255), 0.5, Squares[2]);\n"
	       "\t}\n}\n";
	std::ofstream(home / "mod" / "MAPINFO") << "gameinfo\n{\n\tAddEventHandlers = \"ShapeColours\"\n}\n";
	testsupport::FCommandResult r;
	int width = 0;
	const std::vector<uint8_t> rgb =
	    testsupport::HardwareShot(home, "mod", "wait 5", "+crosshair 0 +r_drawplayersprites 0", r, &width);
	ASSERT_EQ(r.Status, 0) << r.Output;
	// The squares lie in screen pixels, on any window of at least 280 x 110.
	ASSERT_GE(width, 280) << r.Output;
	ASSERT_GE(rgb.size(), size_t(width) * 110 * 3) << r.Output;
	const struct
	{
		int x, y;
		std::array<int, 3> colour;
	} cases[] = {{50, 50, {255, 0, 0}}, {150, 50, {0, 255, 0}}, {250, 50, {0, 0, 128}}, {10, 100, {0, 0, 0}}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE("at " + std::to_string(c.x) + ", " + std::to_string(c.y));
		const std::array<int, 3> got = PixelAt(rgb, width, c.x, c.y);
		for (int k = 0; k < 3; k++)
			EXPECT_NEAR(got[k], c.colour[k], 2) << "channel " << k;
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}
