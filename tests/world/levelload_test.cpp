// A text map loaded through level set-up with the world's map-start pass and the real textures:
// a sector's plane skies, colormap and colorizations come from its keys, and a line's blocking
// keys outlast the translation of its special; the vertices list the height-transfer and 3D-floor
// model sectors that shape the planes meeting there; the translations the last level's scripts
// made and the last view height are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/records/colorization.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "simulation/world/interpolations.h"
#include "skipunlessci.h"
#include "enginestart.h"
#include "roommapprobe.h"

namespace
{
	class TextMapLevelLoad : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			if (!testsupport::HaveFreedoom2()) return;
			Engine.StartLevelServices(&testsupport::DoomLevelDefinitions, true);
			ASSERT_TRUE(Engine.MountWithFreedoom2());
			Engine.ReadTextures();
		}
		static void TearDownTestSuite()
		{
			Engine.Stop();
			// The later suites of the program start their levels without the map-start pass.
			MapStartService.Install(nullptr);
		}

		FLevelLocals *Load(const std::string &textmap)
		{
			const std::string wad = Engine.WriteTextMap("level.wad", textmap);
			EXPECT_TRUE(Engine.MountWithFreedoom2({wad}));
			return Engine.LoadMap("MAP01");
		}

		static testsupport::FEngineStart Engine;
	};
	testsupport::FEngineStart TextMapLevelLoad::Engine;

	bool Lists(const Vertex &v, const Sector *sector)
	{
		return std::find(v.sectorList, v.sectorList + v.sectorCount, sector) != v.sectorList + v.sectorCount;
	}
} // namespace

TEST_F(TextMapLevelLoad, PlaneKeysGiveSkiesColormapAndColorizations)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2(), "freedoom2.wad is missing");
	const TextureColorization tint{0x01102030, 0xffffff, 0, 0.5f};
	TexMan.TextureManipulations[FName("ProbeTint")] = tint;
	std::string map = testsupport::RoomWithBoxesTextMap(
	    {}, "skyceiling = \"SKY2\"; skyfloor2 = \"SKY3\"; colormap = \"WATERMAP\"; colorization_floor = "
	        "\"ProbeTint\"; colorization_ceiling = \"NoSuchTint\";");
	testsupport::ReplaceOnce(map, "texturemiddle = \"STARTAN2\"; }",
	                         "texturemiddle = \"STARTAN2\"; colorization_top = \"ProbeTint\"; }");
	FLevelLocals *level = Load(map);
	const Sector &room = level->sectors[0];
	const int sky2 = TexMan.CheckForTexture("SKY2", ETextureUse::Wall),
	          sky3 = TexMan.CheckForTexture("SKY3", ETextureUse::Wall);
	ASSERT_GT(sky2, 0);
	EXPECT_EQ(room.planes[SECTOR_CEILING].skytexture[0].GetIndex(), sky2);
	EXPECT_EQ(room.planes[SECTOR_FLOOR].skytexture[1].GetIndex(), sky3);
	EXPECT_FALSE(room.planes[SECTOR_FLOOR].skytexture[0].Exists()) << "not given";
	EXPECT_EQ(uint32_t(room.colormap), R_FindColormapByName("WATERMAP"));
	EXPECT_NE(room.colormap, 0);
	EXPECT_EQ(room.planes[SECTOR_FLOOR].Colorization, tint);
	EXPECT_EQ(room.planes[SECTOR_CEILING].Colorization, TextureColorization{}) << "an unknown name clears it";
	EXPECT_EQ(level->lines[0].sidedef[0]->textures[SIDE_TOP].Colorization, tint);
	EXPECT_EQ(level->lines[0].sidedef[0]->textures[SIDE_MID].Colorization, TextureColorization{});
	TexMan.TextureManipulations.Remove(FName("ProbeTint"));
}

TEST_F(TextMapLevelLoad, ATranslatedNamespaceKeepsALinesBlockingKeys)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2(), "freedoom2.wad is missing");
	// The walls' Doom-numbered specials go through the translator; the keys' flags stay.
	for (const char *ns : {"Strife", "KorvaTranslated"})
	{
		SCOPED_TRACE(ns);
		std::string map = testsupport::RoomTextMap(256, {});
		testsupport::ReplaceOnce(map, "namespace = \"doom\";", std::string("namespace = \"") + ns + "\";");
		testsupport::ReplaceOnce(map, "sidefront = 0; blocking = true;",
		                         "sidefront = 0; blocking = true; blocklandmonsters = true; jumpover = true; "
		                         "special = 1;");
		testsupport::ReplaceOnce(map, "sidefront = 1; blocking = true;",
		                         "sidefront = 1; blocking = true; blocklandmonsters = true;");
		FLevelLocals *level = Load(map);
		ASSERT_EQ(level->lines.Size(), 4u);
		for (unsigned l = 0; l < 2; l++)
			EXPECT_NE(level->lines[l].flags2 & ML2_BLOCKLANDMONSTERS, 0u) << l;
		EXPECT_NE(level->lines[0].flags & ML_RAILING, 0u);
		EXPECT_NE(level->lines[0].special, 0) << "translated";
		EXPECT_EQ(level->lines[2].flags2, 0u);
	}
}

TEST_F(TextMapLevelLoad, VerticesListTheSectorsThatShapeTheirPlanes)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2(), "freedoom2.wad is missing");
	// Box 1 gives the room its height-transfer sector, box 2 a swimmable 3D floor; neither box
	// shares a vertex with the room.
	FLevelLocals *level = Load(testsupport::RoomWithBoxesTextMap(
	    {"special = 209; arg0 = 1;", "special = 160; arg0 = 1; arg1 = 2; arg3 = 255;"}));
	const Sector *room = &level->sectors[0], *transfer = &level->sectors[1], *model = &level->sectors[2];
	ASSERT_EQ(room->heightsec, transfer);
	ASSERT_FALSE(room->e->ffloors.IsEmpty());
	const Vertex &corner = level->vertexes[0];
	EXPECT_EQ(corner.sectorCount, 3);
	EXPECT_TRUE(Lists(corner, room));
	EXPECT_TRUE(Lists(corner, transfer));
	EXPECT_TRUE(Lists(corner, model));
}

TEST_F(TextMapLevelLoad, ALevelStartsWithoutTheLastLevelsScriptTranslationsAndView)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2(), "freedoom2.wad is missing");
	constexpr int LevelScriptTable = 4;
	FColorRemap remap;
	remap.MakeIdentity();
	remap.Remap[5] = 6;
	ASSERT_NE(Translations.AddTranslation(LevelScriptTable, &remap), 0);
	ASSERT_EQ(Translations.TableSize(LevelScriptTable), 1);
	// A map without a start for the console player leaves its view height to the first frame.
	players[consoleplayer].viewz = 41;
	Load(testsupport::RoomWithBoxesTextMap({}, "", {}));
	EXPECT_EQ(Translations.TableSize(LevelScriptTable), 0);
	EXPECT_EQ(players[consoleplayer].viewz, 3.4028234663852886e38);
}

TEST_F(TextMapLevelLoad, ABlendedFrameDrawsThe3DFloorsInTheOrderOfTheirBlendedHeights)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2(), "freedoom2.wad is missing");
	// Two solid 3D floors in the room: box 1's spans 32 to 96, box 2's 60 to 70.
	std::string map = testsupport::RoomWithBoxesTextMap(
	    {"special = 160; arg0 = 1; arg1 = 1; arg3 = 255;", "special = 160; arg0 = 1; arg1 = 1; arg3 = 255;"});
	const std::string box = "heightfloor = 32; heightceiling = 96;";
	const size_t second = map.find(box, map.find(box) + 1);
	ASSERT_NE(second, std::string::npos);
	map.replace(second, box.size(), "heightfloor = 60; heightceiling = 70;");
	FLevelLocals *level = Load(map);
	Sector *room = &level->sectors[0], *high = &level->sectors[1], *low = &level->sectors[2];
	ASSERT_EQ(room->e->ffloors.Size(), 2u);
	ASSERT_EQ(room->e->ffloors[0]->model, high) << "the higher top first";

	// Box 2's ceiling came down from 120 this tic: a frame drawn at the tic's start shows it
	// there, above box 1's top.
	auto *ceiling = static_cast<DSectorPlaneInterpolation *>(low->SetInterpolation(0, false));
	ASSERT_NE(ceiling, nullptr);
	ceiling->oldheight = 120;
	level->interpolator.DoInterpolations(0.0);
	EXPECT_EQ(room->e->ffloors[0]->model, low) << "the frame sees box 2's floor on top";
	level->interpolator.RestoreInterpolations();
	EXPECT_EQ(room->e->ffloors[0]->model, high) << "the play keeps the tic's order";
	EXPECT_EQ(low->ceilingplane.D, 70);
}

namespace
{
	// The room with a door-like box inside it (sector 2, tag 2): its floor one unit above the
	// room's, all four lines two-sided with no lower texture on the room's side.
	std::string RoomWithDoorBox(const std::string &boxes)
	{
		std::string map = testsupport::RoomWithBoxesTextMap({boxes});
		const int corners[4][2] = {{200, 200}, {200, 264}, {264, 264}, {264, 200}};
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		// The room has vertices 0-3 and its sides 0-3; box 1 vertices 4-7 and sides 4-7.
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(8 + i) + "; v2 = " + std::to_string(8 + (i + 1) % 4) +
			       "; sidefront = " + std::to_string(8 + 2 * i) +
			       "; sideback = " + std::to_string(9 + 2 * i) + "; twosided = true; }\n";
			map += "sidedef { sector = 2; }\nsidedef { sector = 0; }\n";
		}
		map += "sector { heightfloor = 1; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; id = 2; }\n";
		return map;
	}
} // namespace

TEST_F(TextMapLevelLoad, AHeightTransferSectorIsNoSeeThroughDoor)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2(), "freedoom2.wad is missing");
	// Sector 2 is the door-like box; box 1 is the control sector of a Transfer_Heights aimed at it.
	for (bool transfer : {false, true})
	{
		SCOPED_TRACE(transfer);
		FLevelLocals *level = Load(RoomWithDoorBox(transfer ? "special = 209; arg0 = 2;" : ""));
		const Sector &door = level->sectors[2];
		ASSERT_EQ(door.heightsec != nullptr, transfer);
		EXPECT_EQ(door.transparentDoor, !transfer);
	}
}
