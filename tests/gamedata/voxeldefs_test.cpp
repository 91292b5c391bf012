// VOXELDEF: a definition binds a voxel lump to whole sprites (all 29 frames, growing a sprite
// that has fewer) or to single frames, with its options; bad words, missing voxels and unknown
// options are reported with the lump and line, and a missing required token stops the read; a
// lump that is no KVX file binds nothing.
#include <gtest/gtest.h>

#include "kvxwriter.h"
#include "mapinfotest.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/voxeldefs.h"

using MapInfoTest::Printed;

namespace
{
	class VoxelDefs : public MapInfoTest::MapInfoFixture
	{
	protected:
		int Play = -1, Poss = -1, Boss = -1;

		void SetUp() override
		{
			MapInfoFixture::SetUp();
			InitSpriteDefTable();
			SpriteFrameTable.Clear();
			Play = FindOrAddSprite("PLAY");
			Poss = FindOrAddSprite("POSS");
			Boss = FindOrAddSprite("BOSS");
			// PLAY has two frames, followed in the table by POSS's one.
			for (int sprite : {Play, Play, Poss})
			{
				FSpriteFrame frame = {};
				frame.Texture[0] = 100 + sprite;
				SpriteFrameTable.Push(frame);
			}
			SpriteDefTable[unsigned(Play)].numframes = 2;
			SpriteDefTable[unsigned(Play)].spriteframes = 0;
			SpriteDefTable[unsigned(Poss)].numframes = 1;
			SpriteDefTable[unsigned(Poss)].spriteframes = 2;
		}
		void TearDown() override
		{
			R_FreeVoxels();
			SpriteFrameTable.Clear();
			InitSpriteDefTable();
			MapInfoFixture::TearDown();
		}
		std::string Read(const std::string &voxeldef)
		{
			Mount({Folder({{"readme.txt", ""}}),
			       Wad({{"VOXELDEF", voxeldef},
			            {"VX_START", ""},
			            {"VOX1", testsupport::KvxFile({testsupport::KvxCube(2, 1)})},
			            {"NOTVOX", "x"},
			            {"VX_END", ""}})});
			return ErrorOf([] { R_ReadVoxelDefs(); });
		}
		static const FSpriteFrame &Frame(int sprite, int frame)
		{
			return SpriteFrameTable[SpriteDefTable[unsigned(sprite)].spriteframes + unsigned(frame)];
		}
	};
} // namespace

TEST_F(VoxelDefs, ASpriteNameBindsAllFramesAndAFrameLetterOne)
{
	ASSERT_EQ(Read("PLAY POSS[ = \"vox1\" { scale = 2.0 spin = -3 angleoffset = 10 xoffset = 1.5 zoffset = -2"
	               " useactorroll overridepalette }\n"),
	          "");
	EXPECT_EQ(Printed, "");
	ASSERT_EQ(VoxelBindings.Size(), 1u);
	const FVoxelBinding *b = VoxelBindings[0];
	EXPECT_EQ(b->Scale, 2.0);
	EXPECT_EQ(b->PlacedSpin, -3);
	EXPECT_EQ(b->DroppedSpin, -3);
	EXPECT_EQ(b->AngleOffset, 100.0);
	EXPECT_EQ(b->xoffset, 1.5);
	EXPECT_EQ(b->zoffset, -2.0);
	EXPECT_TRUE(b->UseActorRoll);
	EXPECT_FALSE(b->UseActorPitch);
	ASSERT_NE(b->Voxel, nullptr);
	EXPECT_TRUE(b->Voxel->OverridePalette);

	// PLAY grew from 2 to 29 frames, moved behind POSS with its pictures kept.
	const FSpriteDef &play = SpriteDefTable[unsigned(Play)];
	EXPECT_EQ(play.numframes, 29);
	EXPECT_EQ(Frame(Play, 0).Texture[0], 100 + Play);
	EXPECT_EQ(Frame(Play, 1).Texture[0], 100 + Play);
	EXPECT_EQ(Frame(Play, 28).Texture[0], 0);
	for (int f = 0; f < 29; f++)
		EXPECT_EQ(Frame(Play, f).Voxel, b) << f;
	// '[' is frame 26: POSS grew to 27 frames, only the last bound.
	const FSpriteDef &poss = SpriteDefTable[unsigned(Poss)];
	EXPECT_EQ(poss.numframes, 27);
	EXPECT_EQ(Frame(Poss, 0).Texture[0], 100 + Poss);
	EXPECT_EQ(Frame(Poss, 0).Voxel, nullptr);
	EXPECT_EQ(Frame(Poss, 26).Voxel, b);
	EXPECT_EQ(SpriteDefTable[unsigned(Boss)].numframes, 0);
}

TEST_F(VoxelDefs, BadWordsMissingVoxelsAndUnknownOptionsAreReportedAndSkipped)
{
	ASSERT_EQ(Read("PLAYAB POSS^ NONE = \"vox1\" { wobble = 3 pitchfrommomentum }\n"
	               "BOSS = \"absent\"\n"
	               "= \"vox1\"\n"
	               "POSS = \"vox1\" { spin = 1\n"),
	          "");
	EXPECT_NE(Printed.find("line 1"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("Sprite name \"PLAYAB\" is wrong size.\n"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("Sprite frame ^ is invalid.\n"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("Unknown voxel option 'wobble'\n"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("Voxel \"absent\" not found.\n"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("No sprites specified for voxel.\n"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("Unterminated voxel option block\n"), std::string::npos) << Printed;
	// Only the last definition had a sprite and a voxel.
	ASSERT_EQ(VoxelBindings.Size(), 1u);
	EXPECT_EQ(VoxelBindings[0]->PlacedSpin, 1);
	EXPECT_EQ(SpriteDefTable[unsigned(Boss)].numframes, 0);
	EXPECT_EQ(Frame(Poss, 28).Voxel, VoxelBindings[0]);
}

TEST_F(VoxelDefs, AnIntegerScaleIsATokenError)
{
	const std::string error = Read("PLAY = \"vox1\" { scale = 2 }\n");
	EXPECT_NE(error.find("VOXELDEF"), std::string::npos) << error;
	EXPECT_NE(error.find("line 1"), std::string::npos) << error;
	EXPECT_EQ(VoxelBindings.Size(), 0u);
}

TEST_F(VoxelDefs, AListEndingTheLumpIsReported)
{
	ASSERT_EQ(Read("PLAY POSS\n"), "");
	EXPECT_NE(Printed.find("Unexpected end of file\n"), std::string::npos) << Printed;
	EXPECT_EQ(VoxelBindings.Size(), 0u);
}

TEST_F(VoxelDefs, ALumpThatIsNoVoxelFileIsReportedAndBindsNothing)
{
	ASSERT_EQ(Read("PLAY = \"notvox\"\nPOSS = \"vox1\"\n"), "");
	EXPECT_NE(Printed.find("\"notvox\" is not a valid voxel file.\n"), std::string::npos) << Printed;
	ASSERT_EQ(VoxelBindings.Size(), 1u);
	ASSERT_NE(VoxelBindings[0]->Voxel, nullptr);
	EXPECT_EQ(VoxelBindings[0]->Voxel->NumMips, 1);
	EXPECT_EQ(VoxelBindings[0]->Voxel->Mips[0].SizeX, 2);
	EXPECT_EQ(Frame(Play, 0).Voxel, nullptr);
	EXPECT_EQ(Frame(Poss, 0).Voxel, VoxelBindings[0]);
}

TEST(SpriteVoxelNames, TheFrameLetterAndTheSpinComeFromTheName)
{
	struct Case
	{
		const char *Name;
		bool Valid;
		int Frame, Spin;
	};
	const Case cases[] = {
	    {"BAR1", true, -1, 0},   {"BAR1A", true, 0, 0},   {"BAR1A-4", true, 0, -8}, {"BAR1C12", true, 2, 24},
	    {"BAR1]", true, 28, 0},  {"BAR1[-", true, 26, 0}, {"BAR1 3", true, -1, 6},  {"BAR1^", false, 0, 0},
	    {"BAR1Ax", false, 0, 0}, {"BAR", false, 0, 0},    {"bar1b", true, 1, 0},
	};
	for (const Case &c : cases)
	{
		int frame = 99, spin = 99;
		ASSERT_EQ(R_ParseSpriteVoxelName(c.Name, frame, spin), c.Valid) << c.Name;
		if (!c.Valid) continue;
		EXPECT_EQ(frame, c.Frame) << c.Name;
		EXPECT_EQ(spin, c.Spin) << c.Name;
	}
}

TEST_F(VoxelDefs, VoxelLumpsNamedAfterSpriteFramesBindThoseFrames)
{
	const std::string cube = testsupport::KvxFile({testsupport::KvxCube(2, 1)});
	// A later file's voxel for POSS frame A wins over an earlier one's; a lump without a frame
	// letter fills the frames no other lump took; unknown sprites and bad files bind nothing.
	Mount({Folder({{"readme.txt", ""}}),
	       Wad({{"VX_START", ""}, {"POSSA", cube}, {"PLAY", cube}, {"VX_END", ""}}),
	       Wad({{"VX_START", ""},
	            {"POSSA-4", cube},
	            {"PLAYB2", cube},
	            {"NONEA", cube},
	            {"BOSSA", "not a voxel"},
	            {"VX_END", ""}})});
	ASSERT_EQ(ErrorOf([] { R_LoadSpriteVoxels(); }), "");
	EXPECT_NE(Printed.find("BOSSA is not a valid voxel file\n"), std::string::npos) << Printed;
	// POSSA-4, PLAYB2 and PLAY made bindings; POSSA was not needed.
	ASSERT_EQ(VoxelBindings.Size(), 3u);
	const FVoxelBinding *possA = Frame(Poss, 0).Voxel;
	ASSERT_NE(possA, nullptr);
	EXPECT_EQ(possA->PlacedSpin, -8);
	EXPECT_EQ(possA->DroppedSpin, -8);
	// The frame keeps its picture.
	EXPECT_EQ(Frame(Poss, 0).Texture[0], 100 + Poss);
	const FSpriteDef &play = SpriteDefTable[unsigned(Play)];
	EXPECT_EQ(play.numframes, 29);
	ASSERT_NE(Frame(Play, 1).Voxel, nullptr);
	EXPECT_EQ(Frame(Play, 1).Voxel->PlacedSpin, 4);
	const FVoxelBinding *all = Frame(Play, 0).Voxel;
	ASSERT_NE(all, nullptr);
	EXPECT_NE(all, Frame(Play, 1).Voxel);
	EXPECT_EQ(Frame(Play, 28).Voxel, all);
	EXPECT_EQ(all->PlacedSpin, 0);
	EXPECT_EQ(SpriteDefTable[unsigned(Boss)].numframes, 0);
	EXPECT_EQ(FindOrAddSprite("NONE", false), -1);
}

TEST_F(VoxelDefs, AFrameLetterAfterADefinitionWithoutOptionsNamesOneFrame)
{
	ASSERT_EQ(Read("BOSS = \"vox1\"\nPOSS[ = \"vox1\"\n"), "");
	EXPECT_EQ(Printed, "");
	ASSERT_EQ(VoxelBindings.Size(), 2u);
	const FSpriteDef &poss = SpriteDefTable[unsigned(Poss)];
	EXPECT_EQ(poss.numframes, 27);
	EXPECT_EQ(Frame(Poss, 0).Voxel, nullptr);
	EXPECT_EQ(Frame(Poss, 26).Voxel, VoxelBindings[1]);
}
