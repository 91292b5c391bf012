// One map in both formats that carry ACS, UDMF and Hexen binary lumps: its OPEN script opens the
// door sector, waits for it with TagWait and then prints, and the same happens in both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acstest_helpers.h"

namespace
{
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

	void Put16(std::vector<uint8_t> &out, int v)
	{
		out.push_back(uint8_t(v & 255));
		out.push_back(uint8_t((v >> 8) & 255));
	}

	void PutName(std::vector<uint8_t> &out, const char *name)
	{
		char padded[8] = {};
		for (int i = 0; i < 8 && name[i] != 0; i++)
			padded[i] = name[i];
		out.insert(out.end(), padded, padded + 8);
	}

	// The same map as Hexen-format lumps, without things.
	std::vector<testsupport::WadLump> HexenMap()
	{
		std::vector<uint8_t> vertexes, linedefs, sidedefs, sectors;
		for (const FVertex &v : Vertices)
		{
			Put16(vertexes, v.X);
			Put16(vertexes, v.Y);
		}
		int side = 0;
		auto sidedef = [&](const char *top, const char *middle, int sector)
		{
			Put16(sidedefs, 0);
			Put16(sidedefs, 0);
			PutName(sidedefs, top);
			PutName(sidedefs, "-");
			PutName(sidedefs, middle);
			Put16(sidedefs, sector);
		};
		for (const FLineDef &l : Lines)
		{
			Put16(linedefs, l.V1);
			Put16(linedefs, l.V2);
			Put16(linedefs, l.TwoSided ? 4 : 1); // two-sided, or impassable
			for (int b = 0; b < 6; b++)
				linedefs.push_back(0); // special and five arguments
			Put16(linedefs, side++);
			sidedef("DOOR3", "STARTAN2", 0);
			if (l.TwoSided)
			{
				Put16(linedefs, side++);
				sidedef("-", "-", 1);
			}
			else
				Put16(linedefs, 0xFFFF);
		}
		for (int s = 0; s < 2; s++)
		{
			Put16(sectors, 0);
			Put16(sectors, s == 0 ? 128 : 0);
			PutName(sectors, "FLOOR0_1");
			PutName(sectors, "CEIL1_1");
			Put16(sectors, 160);
			Put16(sectors, 0);
			Put16(sectors, s == 0 ? 0 : 7);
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
