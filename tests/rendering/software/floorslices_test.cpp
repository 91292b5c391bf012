// A 3D floor's plane and the view's column slices: the masked pass draws a 3D floor's plane at the
// heights the slice's sectors registered, so a plane whose own sector does not hold its height
// (its ceiling below the 3D floor's top) must not borrow that height from a sector seen in another
// part of the view. The model: one render thread and three draw the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "udmfscene.h"

namespace
{
	// A fuzzed map as it came: unclosed sectors, one whose ceiling (0, its height key misspelt)
	// lies below its floor, and a 3D floor tagged to every sector. Seen from (320, 192, 105),
	// the low sector's 3D-floor plane showed in the middle slice of three only when another
	// sector of that slice held its height.
	const std::string FuzzedMap = std::string(R"(namespace = "Korva";
vertex { x = 0.0; y = 0.0; }
vertex { x = 0.0; y = 512.0; }
vertex { x = 512.0; y = 512.0; }
vertex { x = 512.0; y = 0.0; }
vertox { x = 192.0; y = 192.0; }
vertex { x = 192.0; y = 320.0; }
vertex { x = 320.0; y = 320.0; }
vertex { x = 320.0; y = 192.0; }
vertex { x = 1000.0; y = 1000.0; }
vertex { x = 1000.0; y = 1064.0; }
vertex { x = 1064.0; y = 1064.0; }
vertex { x = 1064.0; y = 1000.0; }
sector { heightfloor = 0; heightceiling = 192; texturefloor = "FLOOR4_8"; textureceiling = "F_SKY1"; lightlevel = 176; tag = 0; }
sector { heightfloor = 24; heightseiling = 160; texturefloor = "FLAT5"; textureceiling = "CEIL1_5"; lightlevel = 128;MAP01rplane_a = 0.1; floorplane_b = 0.0; floorplane_c = 1.0; floorplane_d = -40.0; }
sector { heightfloor = 64; heightceiling = 96; texturefloor = "FLAT5"; textureceiling = "CEIL3_5"; lightlevel = 96; }
sidedef { sector = 0; texturemiddle = "STARTAN3"; }
sidedef { sector = 0; texturemiddle = "MIDGRATE"; texturetop = "'ROWN1"; texturebottom = "&TARTAN2"; offsetx = 13; }
sidedef { sector = 1; }
sidedef { sector = 2; texturemiddle =.0; }
vertex { x = 1064.0; y = 1000.0; }
sector { heightfloor = 0; heightceiling = 192; texturefloor = "FLOOR4_8"; textureceiling = "F_SKY1"; lightlevel = 176; tag = 0; }
sector { heightfloor = 24; heightceiling = 160; texturefloor = "FLAT5"; textureceiling = "CEIL1_5"; ligh = 5; sidefront = 1; sideback = 2; twosided = true; }
line)") + std::string("\x19\0\0\0", 4) +
	                              R"({ v1 = 5; v2 = 6; sidefront = 1; sideback = 2; twosided = true; }
linedef { v1 = 6; v2 = 7; sidefront = 0; sideback = 2; twosided = true; }
linedef { v1 = 7; v2 = 4; sidefront = 1; sideback = 2; twosided = true; }
linedef { v1 = 9; v2 = 8; sidefront = 3; blocking = true; special = 160; ar0g = 1; arg1 = 1; arg2 = 0; arg3 = 128; }
linedef { v1 = 10; v2 = 9; sidefront = 3; blocking = true; }
lingdef { v2 = 11; v2 = 10; sidefront = 3; blocking = true; }
linedef { v1 = 8; v2 = 11; sidefront = 3; blocking = true; }
thing { x = 64.0; y = 256.0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; single = true; })";

	TEST(FloorSlices, ABrokenSectorsUnheld3DFloorPlaneDrawsAlikeOnOneAndThreeThreads)
	{
		testsupport::FEngineStart engine;
		FLevelLocals *level = udmfscene::Load(engine, FuzzedMap);
		TARVEX_REQUIRE(level != nullptr, "Freedoom WADs not downloaded");
		for (bool bgra : {false, true})
		{
			SCOPED_TRACE(bgra ? "true colour" : "8-bit");
			RenderScene scene;
			DCanvas canvas(64, 40, bgra);
			for (double yaw : {30.0, 120.0, 210.0, 300.0})
			{
				SCOPED_TRACE(yaw);
				const DVector3 eye(320, 192, 105);
				const std::vector<uint8_t> one = udmfscene::Draw(level, scene, canvas, eye, yaw, 1);
				const std::vector<uint8_t> three = udmfscene::Draw(level, scene, canvas, eye, yaw, 3);
				EXPECT_TRUE(one == three) << udmfscene::Alike(one, three) * 100 << " % of bytes alike";
			}
		}
		udmfscene::Free(engine, level);
	}
} // namespace
