// 3D middle textures on text maps with a real texture start-up: where the texture is, how it
// narrows a line opening for an actor (floor under its feet, ceiling over its head, missiles
// let through), standing on it (also when moved there), and a texture attached at map start
// riding its floor.
#include "flatwalltextures.h"
#include "worldtest_helpers.h"

#include "simulation/records/actor.h"
#include "simulation/records/actorlinkservice.h"
#include "simulation/world/interpolations.h"
#include "simulation/actors/lineopening.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/world/midtextures.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "simulation/actors/worldlinks.h"

namespace
{
	using namespace worldtest;

	constexpr int Sector_Attach3dMidtex = 48, Floor_RaiseByValue = 23;

	// Three rooms: 0 (floor 0, ceiling 128), 1 (floor 16, ceiling 96, tag 1) and 2. The wall
	// between rooms 0 and 1 (line 0, at x = 128) is a 3D middle texture with line id 5 and the
	// `extra` keys; the wall between rooms 1 and 2 attaches line id 5 to room 1's floor.
	std::string MidtexMap(const std::string &extra)
	{
		std::string text = RowMap({{}, {.floor = 16, .ceiling = 96, .tag = 1}, {}},
		                          {{.wall = 1, .special = Sector_Attach3dMidtex, .args = {5, 0, 0}}});
		const std::string first = "twosided = true;";
		text.replace(text.find(first), first.size(), "twosided = true; midtex3d = true; id = 5;" + extra);
		return text;
	}

	class MidTextures : public ::testing::Test
	{
	protected:
		void SetUp() override { World_InstallMapStartService(); }
		void TearDown() override
		{
			MapStartService.Install(nullptr);
			R_UninstallTextureServices();
			TexMan.DeleteAll();
		}
		std::unique_ptr<LoadedMap> Load(const std::string &extra = "")
		{
			return std::make_unique<LoadedMap>(
			    MidtexMap(extra), worldtest::MapFiles{{}, FlatWallLumps(), StartFlatWallTextures});
		}
		static AActor *At(LoadedMap &map, double x, double z, double height = 56)
		{
			AActor *a = LinkedThing(map.get(), x, 64, z);
			a->Height = height;
			a->MaxStepHeight = 24;
			return a;
		}
	};
} // namespace

TEST_F(MidTextures, ThePositionFollowsPeggingAndOffsetAndNeedsTwoSides)
{
	struct FCase
	{
		const char *keys;
		double top, bottom;
	} cases[] = {
	    {"", 96, 32},                       // hung from the lower ceiling
	    {" dontpegbottom = true;", 80, 16}, // stood on the higher floor
	};
	for (const FCase &c : cases)
	{
		auto map = Load(c.keys);
		double top = 0, bottom = 0;
		ASSERT_TRUE((*map)->lines[0].GetMidTexturePosition(0, &top, &bottom)) << c.keys;
		EXPECT_EQ(top, c.top) << c.keys;
		EXPECT_EQ(bottom, c.bottom) << c.keys;
		(*map)->lines[0].sidedef[1]->textures[SIDE_MID].yOffset = 8;
		ASSERT_TRUE((*map)->lines[0].GetMidTexturePosition(1, &top, &bottom));
		EXPECT_EQ(top, c.top + 8) << "the back side's own offset";
		EXPECT_FALSE((*map)->lines[0].GetMidTexturePosition(2, &top, &bottom));
	}
	auto map = Load();
	const Line &outer = (*map)->lines[2];
	ASSERT_EQ(outer.backsector, nullptr);
	double top, bottom;
	EXPECT_FALSE(outer.GetMidTexturePosition(0, &top, &bottom)) << "one-sided";
}

TEST_F(MidTextures, TheTextureNarrowsTheOpeningForTheActorBesideIt)
{
	auto map = Load(" dontpegbottom = true;"); // spans 16..80
	const Line *line = &(*map)->lines[0];
	const DVector2 at(128, 64);
	struct FCase
	{
		const char *what;
		double z;
		int flags;
		bool missile;
		double top, bottom;
		bool steps, above;
	} cases[] = {
	    {"feet within a step of its top", 70, 0, false, 96, 80, true, true},
	    {"restricted, feet below its top", 70, Restrict3D, false, 96, 16, true, false},
	    {"standing on its top, restricted", 80, Restrict3D, false, 96, 80, true, true},
	    {"under it: its bottom is the ceiling", 0, 0, false, 16, 16, false, false},
	    {"a missile meets it too", 70, 0, true, 96, 80, true, true},
	};
	for (const FCase &c : cases)
	{
		AActor *a = At(*map, 112, c.z);
		if (c.missile) a->flags |= AF1_MISSILE;
		FLineOpening open;
		P_LineOpening(open, a, line, at, nullptr, c.flags);
		EXPECT_EQ(open.top, c.top) << c.what;
		EXPECT_EQ(open.bottom, c.bottom) << c.what;
		EXPECT_EQ(open.touchesMidTexture, c.steps) << c.what;
		EXPECT_EQ(open.aboveMidTexture, c.above) << c.what;
		a->Destroy();
	}
}

TEST_F(MidTextures, ALineThatLetsMissilesThroughLeavesTheirOpeningAlone)
{
	auto map = Load(" dontpegbottom = true; midtex3dimpassible = true;");
	AActor *rocket = At(*map, 112, 70);
	rocket->flags |= AF1_MISSILE;
	FLineOpening open;
	P_LineOpening(open, rocket, &(*map)->lines[0], DVector2(128, 64), nullptr, 0);
	EXPECT_EQ(open.bottom, 16);
	EXPECT_FALSE(open.touchesMidTexture);
	rocket->flags &= ~AF1_MISSILE;
	P_LineOpening(open, rocket, &(*map)->lines[0], DVector2(128, 64), nullptr, 0);
	EXPECT_EQ(open.bottom, 80) << "it is still solid to walkers";
}

TEST_F(MidTextures, AThingOnTheLineStandsOnTheTexture)
{
	auto map = Load(" dontpegbottom = true;");
	AActor *a = At(*map, 128, 80);
	a->FindFloorCeiling();
	EXPECT_EQ(a->floorz, 80);
	EXPECT_EQ(a->dropoffz, 80) << "a bridge has no drop-off";
}

// A move takes the sector's own planes and keeps them, unless a 3D middle texture beside the
// actor is at or under its feet: then it stands on the texture.
TEST_F(MidTextures, AThingMovedOntoTheLineStandsOnTheTextureAtItsFeetOnly)
{
	Actors_InstallLinkService();
	auto map = Load(" dontpegbottom = true;");
	AActor *a = At(*map, 32, 0);
	a->SetOrigin(128, 64, 80, false);
	EXPECT_EQ(a->floorz, 80);
	a->SetOrigin(128, 64, 40, false);
	EXPECT_EQ(a->floorz, a->CurSector->floorplane.ZatPoint(a->pos.X, a->pos.Y))
	    << "the texture's top is above its feet";
	a->SetOrigin(32, 64, 80, false);
	EXPECT_EQ(a->floorz, 0) << "away from the line";
	ActorLinkService.Install(nullptr);
}

TEST_F(MidTextures, AnAttachedTextureRidesItsFloorOnce)
{
	auto map = Load(" dontpegbottom = true;");
	Sector &control = map->sector(1);
	ASSERT_NE(control.e, nullptr);
	const auto &record = control.e->midtex[0];
	ASSERT_EQ(record.attachedLines.Size(), 1u);
	EXPECT_EQ(record.attachedLines[0], &(*map)->lines[0]);
	ASSERT_EQ(record.attachedSectors.Size(), 2u);
	EXPECT_EQ(record.attachedSectors[0], &map->sector(0));
	EXPECT_EQ(record.attachedSectors[1], &map->sector(1));
	Attach3dMidtexLinesToSector(&control, 5, 0, false);
	Attach3dMidtexLinesToSector(&control, 0, 1, false); // by room 1's tag: the same line
	EXPECT_EQ(record.attachedLines.Size(), 1u) << "each line once";
	EXPECT_EQ(record.attachedSectors.Size(), 2u);

	// Raising the floor by 16 lifts the texture with it.
	ASSERT_EQ(ExecuteSpecial(map->get(), Floor_RaiseByValue, nullptr, nullptr, false, 1, 64, 16, 0, 0), 1);
	map->Tick(2);
	double top, bottom;
	ASSERT_TRUE((*map)->lines[0].GetMidTexturePosition(0, &top, &bottom));
	EXPECT_EQ(bottom, 32 + 16) << "the higher floor rose and the texture with it";
	EXPECT_EQ((*map)->lines[0].sidedef[0]->textures[SIDE_MID].yOffset, 16);
	EXPECT_EQ((*map)->lines[0].sidedef[1]->textures[SIDE_MID].yOffset, 16);
}

TEST_F(MidTextures, AnAttachedTextureGlidesWithItsFloorBetweenTics)
{
	auto map = Load(" dontpegbottom = true;");
	Sector &control = map->sector(1);
	Line &line = (*map)->lines[0];
	TDynArray<DInterpolation *> list;
	Start3dMidtexInterpolations(list, &control, true);
	EXPECT_EQ(list.Size(), 0u) << "nothing rides the ceiling";
	Start3dMidtexInterpolations(list, &control, false);
	ASSERT_EQ(list.Size(), 2u);
	EXPECT_EQ(list[0], line.sidedef[0]->textures[SIDE_MID].interpolation) << "the front side first";
	EXPECT_EQ(list[1], line.sidedef[1]->textures[SIDE_MID].interpolation);
	for (DInterpolation *i : list)
		i->DelRef();

	// The floor's own interpolation takes them along: half a tic in, the texture is half way.
	ASSERT_EQ(ExecuteSpecial(map->get(), Floor_RaiseByValue, nullptr, nullptr, false, 1, 64, 16, 0, 0), 1);
	(*map)->interpolator.UpdateInterpolations();
	map->Tick(1);
	const double real = line.sidedef[0]->textures[SIDE_MID].yOffset;
	(*map)->interpolator.DoInterpolations(0.5);
	EXPECT_DOUBLE_EQ(line.sidedef[0]->textures[SIDE_MID].yOffset, real / 2);
	EXPECT_DOUBLE_EQ(line.sidedef[1]->textures[SIDE_MID].yOffset, real / 2);
	(*map)->interpolator.RestoreInterpolations();
	EXPECT_EQ(line.sidedef[0]->textures[SIDE_MID].yOffset, real);
}
