// FraggleScript's world functions on small maps: a door's wait, both forms of a line's texture
// change, lines triggered and given triggers through the Doom translator, the scripted camera,
// the shared random generator, and the emulated "map" command's skill and flags.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/textures/texturemanager.h"
#include "framework/utility/random.h"
#include "fstest_helpers.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/records/mapgeometry.h"
#include "enginestart.h"
#include "skipunlessci.h"
#include "simulation/world/doors.h"

namespace
{
	using fstest::FFsMap;

	// A room with a door sector (id 7, closed) in its middle; the door's lines have id 3.
	std::string DoorRoom()
	{
		std::string map = "namespace = \"doom\";\n";
		const int outer[4][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}};
		const int inner[4][2] = {{96, 96}, {96, 160}, {160, 160}, {160, 96}};
		for (const auto &v : outer)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		for (const auto &v : inner)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		int side = 0;
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = " + std::to_string(side++) + "; blocking = true; }\n";
			map += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
		}
		for (int i = 0; i < 4; i++)
		{
			// Counter-clockwise: the front faces out into the room, the back into the door.
			map += "linedef { v1 = " + std::to_string(4 + (i + 1) % 4) + "; v2 = " + std::to_string(4 + i) +
			       "; sidefront = " + std::to_string(side) + "; sideback = " + std::to_string(side + 1) +
			       "; twosided = true; id = 3; }\n";
			map += "sidedef { sector = 0; texturetop = \"DOOR3\"; }\nsidedef { sector = 1; }\n";
			side += 2;
		}
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		map += "sector { heightfloor = 0; heightceiling = 0; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; id = 7; }\n";
		return map;
	}

	TEST(FsWorld, AnOpenedDoorWithAWaitOf150ClosesAfter52Tics)
	{
		FFsMap map("[scripts]\nopendoor(7, 150);\nopendoor(0, 150);\n", {}, DoorRoom());
		ASSERT_EQ(map.Output, "");
		auto *door = dynamic_cast<DDoor *>(map->sectors[1].ceilingdata);
		ASSERT_NE(door, nullptr);
		EXPECT_EQ(door->m_Type, uint32_t(DDoor::doorRaise));
		EXPECT_EQ(door->m_TopWait, 52);
		EXPECT_EQ(door->m_Speed, 2.0);
		FFsMap stays("[scripts]\nopendoor(7);\n", {}, DoorRoom());
		auto *open = dynamic_cast<DDoor *>(stays->sectors[1].ceilingdata);
		ASSERT_NE(open, nullptr);
		EXPECT_EQ(open->m_Type, uint32_t(DDoor::doorOpen));
	}

	TEST(FsWorld, ALineTextureChangeChecksItsSideAndPositionInTheNamedFormOnly)
	{
		// A number as the last argument is the part-flag form, whose side is any number.
		FFsMap map(
		    "[scripts]\nsetlinetexture(3, \"DOOR3\", 5, 6);\n"
		    "script 1 { setlinetexture(3, 2, 1, \"X\"); }\nscript 2 { setlinetexture(3, 0, 4, \"X\"); }\n"
		    "startscript(1); startscript(2);\n",
		    {}, DoorRoom());
		// The room's archive has no textures: the texture manager names the one it lacks.
		EXPECT_EQ(map.Output, "Unknown texture: \"DOOR3\"\n");
		EXPECT_EQ(map.Tick(), "Script 2, line 0: invalid position for texture change\n\n"
		                      "Script 1, line 0: invalid side number for texture change\n\n");
	}

	TEST(FsWorld, CameraFunctionsWithoutTheirActors)
	{
		// Cameras are actors: without actor classes here the check is the error of a missing one.
		FFsMap none("[scripts]\nmovecamera(0, 1, 0, 8, 0, 0);\n");
		EXPECT_EQ(none.Output, "Script -1, line 0: invalid target for camera\n\n");
		FFsMap setcam("[scripts]\nsetcamera(0);\n");
		EXPECT_EQ(setcam.Output, "Script -1, line 0: invalid location object for camera\n\n");
		FFsMap clear("[scripts]\nclearcamera();\nprint(\"fine\");\n");
		EXPECT_EQ(clear.Output, "fine\n");
	}

	TEST(FsWorld, RndAndPrndShareOneGenerator)
	{
		FNamedRNG *rng = FNamedRNG::FindOrCreate("FScript");
		rng->Reseed(17);
		FFsMap a("[scripts]\nint x = rnd(); print(rnd());\n");
		rng->Reseed(17);
		FFsMap b("[scripts]\nint x = prnd(); print(rnd());\n");
		rng->Reseed(17);
		FFsMap c("[scripts]\nprint(rnd());\n");
		EXPECT_EQ(a.Output, b.Output);
		EXPECT_NE(a.Output, c.Output);
	}

	class FFlowCapture : public FNullLevelFlowService
	{
	public:
		void ChangeLevel(FLevelLocals *, const char *name, int position, int flags, int skill) override
		{
			Name = name;
			Position = position;
			Flags = flags;
			Skill = skill;
		}
		std::string Name;
		int Position = -1, Flags = -1, Skill = -2;
	};

	TEST(FsWorld, TheMapCommandTakesTheLastSkillAndItsFlags)
	{
		FFsMap map("[scripts]\n");
		FFlowCapture flow;
		LevelFlowService.Install(&flow);
		const TDynArray<SkillInfo> savedSkills = SkillInfos;
		SkillInfos.Clear();
		for (int i = 0; i < 5; i++)
			SkillInfos.Push(SkillInfo());
		FS_EmulateCommand(map.Level.get(), "unknown a b; map MAP02LONGNAME -skill 9 -monsters 0");
		EXPECT_EQ(flow.Name, "MAP02LON");
		EXPECT_EQ(flow.Skill, 4);
		EXPECT_EQ(flow.Flags, 0x26);
		// The lowest int is the first skill, not one less than the int range holds.
		FS_EmulateCommand(map.Level.get(), "map MAP04 -skill -2147483648");
		EXPECT_EQ(flow.Skill, 0);
		FS_EmulateCommand(map.Level.get(), "map MAP03 -noresetplayers");
		EXPECT_EQ(flow.Name, "MAP03");
		EXPECT_EQ(flow.Skill, -1);
		EXPECT_EQ(flow.Flags, 0);
		SkillInfos = savedSkills;
		LevelFlowService.Install(nullptr);
	}

	TEST(FsWorld, AMissingOperandEndsTheRunWithTheScannersError)
	{
		FFsMap map("[scripts]\nruncommand(\"gr_fogdensity\");\nprint(\"not reached\");\n");
		EXPECT_NE(map.Output.find("Missing integer"), std::string::npos) << map.Output;
		EXPECT_EQ(map.Output.find("not reached"), std::string::npos) << map.Output;
	}

	class FsDoomLines : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
			               "freedoom2.wad is missing");
			Engine.SetTranslator("xlat/doom_base.txt");
			ClearLineTranslators();
		}
		void TearDown() override
		{
			Engine.Stop();
			ClearLineTranslators();
		}
		testsupport::FEngineStart Engine;
	};

	TEST_F(FsDoomLines, SetlinetriggerAndLinetriggerGoThroughTheTranslator)
	{
		// Line 0 of the fixture gets id 0 from its tag; type 97 is a repeatable walk-over teleport.
		FFsMap map(fstest::FreedoomMap01("[scripts]\nsetlinetrigger(0, 97, 12);\nlinetrigger(270, 4);\n"),
		           true);
		ASSERT_EQ(map.LoadError, "");
		const Line &line = map->lines[0];
		EXPECT_EQ(line.special, 70); // Teleport
		EXPECT_EQ(line.args[1], 12);
		// With scripts, type 270 is the other translation of the exchange; it ran and printed
		// nothing.
		EXPECT_EQ(map.Tick(), "");
	}
} // namespace
