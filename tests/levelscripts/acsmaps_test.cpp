// One map in both formats that carry ACS, UDMF and Hexen binary lumps: its OPEN script opens the
// door sector, waits for it with TagWait and then prints, and the same happens in both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acstest_helpers.h"

namespace
{
	using testsupport::AppendName8;
	using testsupport::AppendShort;

	using acstest::Count;
	using acstest::FAcsMap;

	// A 256-unit room (sector 0) holding a closed 64-unit door (sector 1, tag 7): outer walls
	// clockwise, the door's sides facing the room.
	struct FVertex
	{
		int X, Y;
	};
	const FVertex Vertices[] = {{0, 0},   {0, 256},  {256, 256}, {256, 0},
	                            {96, 96}, {160, 96}, {160, 160}, {96, 160}};
	struct FLineDef
	{
		int V1, V2;
		bool TwoSided;
	};
	const FLineDef Lines[] = {{0, 1, false}, {1, 2, false}, {2, 3, false}, {3, 0, false},
	                          {4, 5, true},  {5, 6, true},  {6, 7, true},  {7, 4, true}};

	// Door_Open(tag 7, speed 64), a wait for the tag, then the text.
	const char *const Behavior =
	    "string \"Korva door open\"\nscript 1 open\n Special2Imm 11 7 64\n "
	    "WaitForTagImm 7\n BeginText\n PushWord \"Korva door open\"\n AppendString\n "
	    "LogText\n EndScript\n";

	std::string KorvaTextMap()
	{
		std::string map = "namespace = \"korva\";\n";
		for (const FVertex &v : Vertices)
			map += "vertex { x = " + std::to_string(v.X) + ".0; y = " + std::to_string(v.Y) + ".0; }\n";
		int side = 0;
		for (const FLineDef &l : Lines)
		{
			map += "linedef { v1 = " + std::to_string(l.V1) + "; v2 = " + std::to_string(l.V2) +
			       "; sidefront = " + std::to_string(side++) + ";";
			if (l.TwoSided)
				map += " sideback = " + std::to_string(side++) + "; twosided = true; }\n";
			else
				map += " blocking = true; }\n";
			map += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; texturetop = \"DOOR3\"; }\n";
			if (l.TwoSided) map += "sidedef { sector = 1; }\n";
		}
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		map += "sector { heightfloor = 0; heightceiling = 0; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; id = 7; }\n";
		return map;
	}

	// The same map as Hexen-format lumps, without things.
	std::vector<testsupport::WadLump> HexenMap()
	{
		std::vector<uint8_t> vertexes, linedefs, sidedefs, sectors;
		for (const FVertex &v : Vertices)
		{
			AppendShort(vertexes, v.X);
			AppendShort(vertexes, v.Y);
		}
		int side = 0;
		auto sidedef = [&](const char *top, const char *middle, int sector)
		{
			AppendShort(sidedefs, 0);
			AppendShort(sidedefs, 0);
			AppendName8(sidedefs, top);
			AppendName8(sidedefs, "-");
			AppendName8(sidedefs, middle);
			AppendShort(sidedefs, sector);
		};
		for (const FLineDef &l : Lines)
		{
			AppendShort(linedefs, l.V1);
			AppendShort(linedefs, l.V2);
			AppendShort(linedefs, l.TwoSided ? 4 : 1); // two-sided, or impassable
			for (int b = 0; b < 6; b++)
				linedefs.push_back(0); // special and five arguments
			AppendShort(linedefs, side++);
			sidedef("DOOR3", "STARTAN2", 0);
			if (l.TwoSided)
			{
				AppendShort(linedefs, side++);
				sidedef("-", "-", 1);
			}
			else
				AppendShort(linedefs, 0xFFFF);
		}
		for (int s = 0; s < 2; s++)
		{
			AppendShort(sectors, 0);
			AppendShort(sectors, s == 0 ? 128 : 0);
			AppendName8(sectors, "FLOOR0_1");
			AppendName8(sectors, "CEIL1_1");
			AppendShort(sectors, 160);
			AppendShort(sectors, 0);
			AppendShort(sectors, s == 0 ? 0 : 7);
		}
		return {{"MAP01", {}},
		        {"THINGS", {}},
		        {"LINEDEFS", linedefs},
		        {"SIDEDEFS", sidedefs},
		        {"VERTEXES", vertexes},
		        {"SECTORS", sectors},
		        {"BEHAVIOR", acsasm::Assemble(Behavior)}};
	}

	// Runs the map until the door's script ends: the tic the text came and the door's ceiling.
	void ExpectTheDoorOpensBeforeTheText(FAcsMap &map)
	{
		ASSERT_EQ(map->sectors.Size(), 2u);
		maptest::PrintCapture capture;
		map.Tick(3);
		// Opening, not yet open: the script still waits on the tag.
		EXPECT_GT(map->sectors[1].ceilingplane.ZatPoint(128, 128), 0.0);
		EXPECT_EQ(Count(capture.Output(), "Korva door open"), 0u) << capture.Output();
		EXPECT_EQ(map.Running(), 1u);
		int tics = 3;
		while (Count(capture.Output(), "Korva door open") == 0 && tics < 100)
		{
			map.Tick();
			tics++;
		}
		EXPECT_EQ(Count(capture.Output(), "Korva door open\n"), 1u) << capture.Output();
		// The door stops 4 below the room's ceiling; its thinker is gone when the wait ends.
		EXPECT_DOUBLE_EQ(map->sectors[1].ceilingplane.ZatPoint(128, 128), 124.0);
		EXPECT_EQ(map->sectors[1].ceilingdata, nullptr);
		// 124 units at 8 a tic, then the tic the wait sees the door stopped.
		EXPECT_GE(tics, 16);
		EXPECT_LE(tics, 18);
		EXPECT_EQ(map.Running(), 0u);
	}
} // namespace

TEST(AcsMaps, AKorvaTextMapsOpenScriptOpensItsDoorWaitsAndPrints)
{
	FAcsMap map(Behavior, {}, {}, KorvaTextMap());
	EXPECT_EQ(map.LoadOutput.find("error"), std::string::npos) << map.LoadOutput;
	ExpectTheDoorOpensBeforeTheText(map);
}

TEST(AcsMaps, TheSameMapInHexenFormatRunsItsScriptAlike)
{
	FAcsMap map(HexenMap());
	EXPECT_EQ(map->maptype, MAPTYPE_HEXEN);
	ExpectTheDoorOpensBeforeTheText(map);
}
