// A closed door seen through a window: the door's upper part is drawn only into the rows the
// window leaves open, never over the window's sill in front of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "udmfscene.h"

namespace
{
	// Three rooms along x: the viewer's (floor 0, ceiling 128), a window into a low room (floor
	// 48, ceiling 80) at x = 256, and at x = 512 a door into the last room, closed when that
	// room's ceiling is at its floor (48). The window's sill and the door's upper part have
	// textures of the test's choosing.
	std::string WindowAndDoor(int lastCeiling, const char *sill, const char *door)
	{
		return std::string("namespace = \"Korva\";\n"
		                   "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		                   "vertex { x = 256.0; y = 512.0; } vertex { x = 256.0; y = 0.0; }\n"
		                   "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		                   "vertex { x = 768.0; y = 512.0; } vertex { x = 768.0; y = 0.0; }\n"
		                   "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR4_8\"; "
		                   "textureceiling = \"CEIL3_5\"; lightlevel = 192; }\n"
		                   "sector { heightfloor = 48; heightceiling = 80; texturefloor = \"FLOOR4_8\"; "
		                   "textureceiling = \"CEIL3_5\"; lightlevel = 192; }\n"
		                   "sector { heightfloor = 48; heightceiling = ") +
		       std::to_string(lastCeiling) +
		       "; texturefloor = \"FLOOR4_8\"; textureceiling = \"CEIL3_5\"; lightlevel = 192; }\n"
		       "sidedef { sector = 0; texturemiddle = \"STARTAN3\"; }\n"
		       "sidedef { sector = 0; texturetop = \"BROWN1\"; texturebottom = \"" +
		       sill +
		       "\"; }\n"
		       "sidedef { sector = 1; }\n"
		       "sidedef { sector = 1; texturemiddle = \"STARTAN3\"; }\n"
		       "sidedef { sector = 1; texturetop = \"" +
		       door +
		       "\"; }\n"
		       "sidedef { sector = 2; }\n"
		       "sidedef { sector = 2; texturemiddle = \"STARTAN3\"; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 1; sideback = 2; twosided = true; }\n"
		       "linedef { v1 = 2; v2 = 4; sidefront = 3; blocking = true; }\n"
		       "linedef { v1 = 5; v2 = 3; sidefront = 3; blocking = true; }\n"
		       "linedef { v1 = 4; v2 = 5; sidefront = 4; sideback = 5; twosided = true; }\n"
		       "linedef { v1 = 4; v2 = 6; sidefront = 6; blocking = true; }\n"
		       "linedef { v1 = 6; v2 = 7; sidefront = 6; blocking = true; }\n"
		       "linedef { v1 = 7; v2 = 5; sidefront = 6; blocking = true; }\n";
	}

	// The pixels that differ between the views of two versions of the map.
	std::vector<bool> Changed(const std::string &a, const std::string &b, int &count)
	{
		std::vector<uint8_t> views[2];
		const std::string maps[2] = {a, b};
		for (int i = 0; i < 2; i++)
		{
			testsupport::FEngineStart engine;
			FLevelLocals *level = udmfscene::Load(engine, maps[i]);
			if (level == nullptr) return {};
			RenderScene scene;
			DCanvas canvas(320, 200, false);
			views[i] = udmfscene::Draw(level, scene, canvas, DVector3(64, 256, 41), 0);
			udmfscene::Free(engine, level);
		}
		std::vector<bool> changed(views[0].size());
		count = 0;
		for (size_t i = 0; i < changed.size(); i++)
			count += changed[i] = views[0][i] != views[1][i];
		return changed;
	}

	TEST(ClosedDoor, ItsUpperPartSeenThroughAWindowStaysOffTheSill)
	{
		// The sill's whole extent, from the view with the door open (no upper part at all).
		int sillPixels = 0;
		const std::vector<bool> sill = Changed(WindowAndDoor(80, "COMPBLUE", "BIGDOOR1"),
		                                       WindowAndDoor(80, "TEKWALL1", "BIGDOOR1"), sillPixels);
		TARVEX_REQUIRE(!sill.empty(), "Freedoom WADs not downloaded");
		// The closed door's upper part reaches below the sill's top edge in the world, being
		// farther away: only the rows above the sill show it.
		int doorPixels = 0;
		const std::vector<bool> door = Changed(WindowAndDoor(48, "COMPBLUE", "BIGDOOR1"),
		                                       WindowAndDoor(48, "COMPBLUE", "SILVER1"), doorPixels);
		ASSERT_EQ(door.size(), sill.size());
		EXPECT_GT(sillPixels, 1000);
		EXPECT_GT(doorPixels, 300);
		int overSill = 0;
		for (size_t i = 0; i < door.size(); i++)
			overSill += door[i] && sill[i];
		EXPECT_EQ(overSill, 0) << "pixels of the door drawn over the sill";
	}
} // namespace
