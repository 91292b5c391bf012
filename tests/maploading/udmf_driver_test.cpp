// A text map loaded the whole way through level set-up: the driver hands TEXTMAP to the text
// reader and the rest of the load (nodes, blockmap, line groups) runs on what it made.

#include <gtest/gtest.h>

#include <string>

#include "maptest_helpers.h"

TEST(TextMapDriver, ATextMapLoadsThroughLevelSetup)
{
	maptest::EnsureCVars();
	// A closed 128-unit square whose four lines all name sidedef 0. The reader copies the side for
	// each line, hence the four sides expected below.
	const std::string text = "namespace = \"Korva\";\n"
	                         "vertex { x = 0; y = 0; } vertex { x = 128; y = 0; } vertex { x = 128; y = 128; "
	                         "} vertex { x = 0; y = 128; }\n"
	                         "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"F\"; "
	                         "textureceiling = \"C\"; user_depth = 3; }\n"
	                         "sidedef { sector = 0; texturemiddle = \"W\"; }\n"
	                         "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
	                         "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
	                         "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }\n"
	                         "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n"
	                         "thing { x = 64; y = 64; type = 1; skill1 = true; }\n";
	testsupport::TempDir dir;
	// MAP01 is only an empty marker; the TEXTMAP after it marks the map as text, and ENDMAP closes
	// it.
	maptest::Mount(
	    {dir.File("text.wad", testsupport::BuildWad(
	                              {{"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(text)}, {"ENDMAP", {}}}))});
	FLevelLocals level;
	level.MapName = "MAP01";
	// Stays in scope to the end so that failures can show what the load printed.
	maptest::PrintCapture capture;
	level.SetupLevel(0, true);
	EXPECT_EQ(level.maptype, MAPTYPE_UDMF);
	ASSERT_EQ(level.lines.Size(), 4u) << capture.Output();
	ASSERT_EQ(level.sides.Size(), 4u);
	// The WAD holds no nodes, so subsectors can only come from nodes built during the load.
	EXPECT_GT(level.subsectors.Size(), 0u) << capture.Output();
	EXPECT_EQ(level.lines[0].frontsector, &level.sectors[0]);
	// The one entry is user_depth, the only custom key written on sector 0.
	EXPECT_EQ(level.userKeyTables[USERKEYS_SECTORS].CheckKey(0)->keys.Size(), 1u);
	level.FreeLevel(true);
}
