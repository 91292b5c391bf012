// 3D floors on text maps built here: the floors the control-line specials make at map load,
// the sort and split of a sector's floors with its light list, actors standing on, walking
// under and swimming in them, a moving control sector carrying what stands on its floor, and a
// save keeping them.
#include "worldtest_helpers.h"

#include <set>

#include "simulation/records/actor.h"
#include "simulation/actors/actormove.h"
#include "simulation/actors/actortic.h"
#include "simulation/records/actortickservice.h"
#include "simulation/maploading/ffloorlists.h"
#include "simulation/actors/ffloorqueries.h"
#include "game/gameserializer.h"
#include "game/levelsnapshot.h"
#include "simulation/maploading/maploader.h"
#include "simulation/actors/lineopening.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/records/levelmeshservice.h"
#include "presentation/lightmaps/doomlevelmesh.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/world/playsimservice.h"
#include "simulation/records/player.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/world/sectorspecials.h"
#include "simulation/records/tagdirectory.h"
#include "simulation/actors/tickmovement.h"

namespace
{
	using namespace worldtest;

	constexpr int Sector_Set3DFloor = 160, ExtraFloor_LightOnly = 50, Sector_SetContents = 161;
	constexpr int Ceiling_RaiseByValue = 41, Floor_LowerByValue = 20;

	// Rooms in a row: 0 plain, 1 the target (tag 1, ceiling 160), 2 the control sector (tag 2, floor 64,
	// ceiling 80) whose wall to room 3 carries the 3D-floor special.
	std::string FloorMap(int special, std::array<int, 5> args, const std::string &controlKeys = "")
	{
		WallSpecial wall{.wall = 2, .special = special};
		std::copy(args.begin(), args.end(), wall.args);
		std::string text =
		    RowMap({{}, {.ceiling = 160, .tag = 1}, {.floor = 64, .ceiling = 80, .tag = 2}, {}}, {wall});
		if (!controlKeys.empty())
		{
			// The control line's front side is the fifth sidedef (walls 0 and 1 come first).
			size_t at = 0;
			for (int i = 0; i < 5; i++)
				at = text.find("sidedef {", at) + 1;
			const std::string mid = "texturemiddle = \"WALL\";";
			at = text.find(mid, at);
			text.replace(at, mid.size(), mid + controlKeys);
		}
		return text;
	}

	class Floors3D : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			World_InstallMapStartService();
			Actors_InstallPlaySimService();
		}
		void TearDown() override
		{
			MapStartService.Install(nullptr);
			PlaySimService.Install(nullptr);
		}
		static AActor *Walker(LoadedMap &map, double x, double z)
		{
			AActor *a = LinkedThing(map.get(), x, 64, z);
			a->MaxStepHeight = 24;
			a->MaxDropOffHeight = 24;
			a->flags |= AF1_SOLID;
			a->Friction = 1;
			a->Gravity = 1;
			a->FindFloorCeiling();
			return a;
		}
	};

	const TDynArray<F3DFloor *> &FloorsOf(LoadedMap &map, int sector)
	{
		return map.sector(sector).e->ffloors;
	}

	// A 3D floor of `model` in `target` with these flags, as the loader would add it.
	F3DFloor *AddFloor(LoadedMap &map, int target, int model, uint32_t flags)
	{
		Add3DFloor(&map.sector(target), &map.sector(model), nullptr, flags, 255);
		return FloorsOf(map, target).Last();
	}
} // namespace

TEST_F(Floors3D, TheControlLineGivesEveryTaggedSectorItsFloor)
{
	const std::string three = RowMap({{.tag = 1}, {.tag = 1}, {.tag = 1}, {.floor = 64, .ceiling = 80}, {}},
	                                 {{.wall = 3, .special = Sector_Set3DFloor, .args = {1, 1, 0, 255}}});
	LoadedMap map(three);
	for (int s = 0; s < 3; s++)
	{
		ASSERT_EQ(FloorsOf(map, s).Size(), 1u) << s;
		const F3DFloor *rover = FloorsOf(map, s)[0];
		EXPECT_EQ(rover->flags, 0xFu);
		EXPECT_EQ(rover->alpha, 255);
		EXPECT_EQ(rover->model, &map.sector(3));
		EXPECT_EQ(rover->target, &map.sector(s));
		EXPECT_EQ(rover->master, &map->lines[3]);
		EXPECT_EQ(rover->TopAt(64, 64), 80);
		EXPECT_EQ(rover->BottomAt(64, 64), 64);
	}
	EXPECT_EQ(map.sector(3).e->attached.Size(), 3u);
	const TDynArray<int32_t> *targets = map->ffloorControlTargets.CheckKey(3);
	ASSERT_NE(targets, nullptr);
	ASSERT_EQ(targets->Size(), 3u);
	for (int s = 0; s < 3; s++)
		EXPECT_EQ((*targets)[unsigned(s)], s);
	EXPECT_TRUE(map.sector(3).e->ffloorDrawsMidtex);
	EXPECT_EQ(map->lines[3].special, 0) << "the control line's special is spent";
	EXPECT_EQ(map->lines[3].args[0], 0);
	EXPECT_TRUE(FloorsOf(map, 4).IsEmpty());
}

TEST_F(Floors3D, TheLevelMeshLearnsWhichControlSidesAndTexturesItDraws)
{
	struct FSides : UpdateLevelMesh
	{
		int topChanges = 0;
		void FloorTextureChanged(Sector *) override {}
		void CeilingTextureChanged(Sector *) override {}
		void PlaneTexZChanged(Sector *) override {}
		void SectorLightChanged(Sector *) override {}
		void SideTextureChanged(Side *, int part) override { topChanges += part == SIDE_TOP; }
	} heard;
	LevelMeshUpdates.Install(&heard);
	{
		// A top texture "#100" is the floor's alpha, not a picture. The load resets the receiver
		// first: a mesh of the level before hears nothing of this one, and the new level's mesh
		// is built from the loaded sides.
		LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0, 0}, " texturetop = \"#100\";"));
		EXPECT_EQ(heard.topChanges, 0);
		EXPECT_TRUE(LevelMeshUpdates.IsNull());
		EXPECT_TRUE(map.sector(2).e->ffloorDrawsMidtex);
	}
	LevelMeshUpdates.Install(&heard);
	{
		// Walls drawn with the upper texture: no middle texture of the control line.
		LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0x10, 255}));
		EXPECT_FALSE(map.sector(2).e->ffloorDrawsMidtex);
		ASSERT_NE(map->ffloorControlTargets.CheckKey(2), nullptr);
	}
	LevelMeshUpdates.Install(nullptr);
}

TEST_F(Floors3D, TheKindFlagsAndAlphaGiveTheFloorsFlagWord)
{
	struct FCase
	{
		const char *what;
		int special;
		std::array<int, 5> args;
		std::string keys;
		uint32_t flags;
		int alpha;
	} cases[] = {
	    {"translucent water", Sector_Set3DFloor, {1, 2, 0, 128}, "", 0x6004210u | 0xDu | 0x800u, 128},
	    {"invisible solid", Sector_Set3DFloor, {1, 1, 0, 0}, "", 0x3u, 0},
	    {"alpha from the top texture",
	     Sector_Set3DFloor,
	     {1, 1, 0, 0},
	     " texturetop = \"#100\";",
	     0xFu | 0x800u,
	     100},
	    {"no shading and reset light", Sector_Set3DFloor, {1, 1, 3, 255}, "", 0xFu | 0x20u | 0x10000u, 255},
	    {"both planes drawn", Sector_Set3DFloor, {1, 5, 0, 255}, "", 0x420Fu, 255},
	    {"light only, kind out of range",
	     ExtraFloor_LightOnly,
	     {1, 7, 0, 0},
	     "",
	     (0x6000000u | 0xDu | 0x8000000u | 0x100000u) & ~0x420Cu,
	     0},
	};
	for (const FCase &c : cases)
	{
		LoadedMap map(FloorMap(c.special, c.args, c.keys));
		ASSERT_FALSE(FloorsOf(map, 1).IsEmpty()) << c.what;
		EXPECT_EQ(FloorsOf(map, 1)[0]->flags, c.flags) << c.what;
		EXPECT_EQ(FloorsOf(map, 1)[0]->alpha, c.alpha) << c.what;
		EXPECT_EQ(map->lines[2].sidedef[0]->GetTexture(SIDE_TOP).GetIndex(), 0) << c.what;
	}
}

TEST_F(Floors3D, SetContentsColoursAVavoomStyleFloor)
{
	std::string text = FloorMap(Sector_Set3DFloor, {1, 0, 0, 0});
	// A second line in the control sector (its outer bottom wall) carries Sector_SetContents.
	const std::string outer = "linedef { v1 = 6; v2 = 4;";
	const size_t at = text.find(outer);
	ASSERT_NE(at, std::string::npos);
	text.insert(text.find(" }", at),
	            " special = " + std::to_string(Sector_SetContents) + "; arg0 = 1; arg1 = 50; arg2 = 0;");
	LoadedMap map(text);
	ASSERT_EQ(FloorsOf(map, 1).Size(), 2u) << "the contents draw both planes: an inside copy";
	EXPECT_TRUE(FloorsOf(map, 1)[0]->flags & FF_THISINSIDE) << "its top, the model's ceiling, is highest";
	const F3DFloor *water = FloorsOf(map, 1)[1];
	EXPECT_EQ(water->flags, 0x40000Fu | 0x800u | 0x20004210u);
	EXPECT_EQ(water->alpha, 127);
	EXPECT_EQ(map.sector(2).Colormap.FadeColor, 0x825032u);
	// Inverted: the model's floor is the top, the target's floor the bottom of the water.
	EXPECT_EQ(water->TopAt(192, 64), 64);
	EXPECT_EQ(water->BottomAt(192, 64), 0);
}

TEST_F(Floors3D, BothPlanesDrawnAddsAnInsideCopyThatIsNotAttached)
{
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0, 255}));
	map.sector(2).e->attached.Clear();
	AddFloor(map, 0, 2, FF_EXISTS | FF_RENDERSIDES | FF_RENDERPLANES | FF_BOTHPLANES | FF_SWIMMABLE);
	ASSERT_EQ(FloorsOf(map, 0).Size(), 2u);
	const F3DFloor *inside = FloorsOf(map, 0)[1];
	EXPECT_EQ(inside->flags, (FF_SWIMMABLE & 0x10400800u) | 0x46000029u);
	EXPECT_EQ(inside->TopAt(64, 64), 64) << "the inside copy faces the other way";
	EXPECT_EQ(inside->BottomAt(64, 64), 80);
	EXPECT_EQ(map.sector(2).e->attached.Size(), 1u);
}

TEST_F(Floors3D, ATranslucentFloorInsideASolidOneIsCutAndRestored)
{
	// Rooms 2 and 3 become two models: a solid block 64..80 and water 40..72.
	LoadedMap map(FloorMap(0, {}));
	Sector &water = map.sector(3);
	water.floorplane.SetAtHeight(40, 0);
	water.ceilingplane.SetAtHeight(72, 1);
	F3DFloor *liquid =
	    AddFloor(map, 0, 3, FF_EXISTS | FF_RENDERSIDES | FF_RENDERPLANES | FF_SWIMMABLE | FF_TRANSLUCENT);
	F3DFloor *solid = AddFloor(map, 0, 2, FF_EXISTS | FF_SOLID | FF_RENDERSIDES | FF_RENDERPLANES);
	map.sector(0).Recalculate3DFloors();
	const TDynArray<F3DFloor *> &list = FloorsOf(map, 0);
	ASSERT_EQ(list.Size(), 3u);
	EXPECT_EQ(list[0], solid) << "the highest top first";
	EXPECT_EQ(list[1], liquid);
	EXPECT_EQ(liquid->flags & (FF_EXISTS | FF_CLIPPED), FF_CLIPPED);
	const F3DFloor *piece = list[2];
	EXPECT_TRUE(piece->flags & FF_DYNAMIC);
	EXPECT_TRUE(piece->flags & FF_EXISTS);
	EXPECT_EQ(piece->TopAt(64, 64), 64) << "cut at the solid floor's bottom";
	EXPECT_EQ(piece->BottomAt(64, 64), 40);
	EXPECT_TRUE(piece->top.copied);

	map.sector(0).Recalculate3DFloors();
	ASSERT_EQ(list.Size(), 3u) << "the next recalculation starts from the restored floor";
	EXPECT_EQ(list[1], liquid);
	map->Clear3DFloorSplits();
	ASSERT_EQ(list.Size(), 2u);
	EXPECT_EQ(liquid->flags & (FF_EXISTS | FF_CLIPPED), FF_EXISTS);
}

TEST_F(Floors3D, TheLightListHasAnEntryUnderEachShadingFloor)
{
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0, 255}));
	Sector &target = map.sector(1);
	ASSERT_EQ(target.e->lightlist.Size(), 2u);
	EXPECT_EQ(target.e->lightlist[0].p_lightlevel, &target.lightlevel);
	EXPECT_EQ(target.e->lightlist[0].lightsource, nullptr);
	EXPECT_EQ(target.e->lightlist[1].plane.ZatPoint(192.0, 64.0), 80);
	EXPECT_EQ(target.e->lightlist[1].p_lightlevel, &map.sector(2).lightlevel);

	// A floor that resets the light gets a second entry at its bottom with the light above it.
	FloorsOf(map, 1)[0]->flags |= FF_RESET;
	target.Recalculate3DFloors();
	ASSERT_EQ(target.e->lightlist.Size(), 3u);
	EXPECT_EQ(target.e->lightlist[2].plane.ZatPoint(192.0, 64.0), 64);
	EXPECT_EQ(target.e->lightlist[2].p_lightlevel, &target.lightlevel);
	EXPECT_EQ(target.e->lightlist[2].caster, FloorsOf(map, 1)[0]);
	Secplane below;
	below.SetAtHeight(70, 0);
	EXPECT_EQ(target.FindLightListEntry(below, false), &target.e->lightlist[1]);
	below.SetAtHeight(20, 0);
	EXPECT_EQ(target.FindLightListEntry(below, false), &target.e->lightlist[2]);

	// A fade colour set on the model reaches the target's entries as blend.
	map.sector(2).SetFade(0x203040);
	EXPECT_EQ(target.e->lightlist[1].blend, 0x203040u);
	EXPECT_EQ(target.e->lightlist[0].blend, 0u);
}

TEST_F(Floors3D, ASlopedFloorIsAlwaysOpaque)
{
	LoadedMap map(FloorMap(0, {}));
	map.sector(2).ceilingplane.set(0.1, 0, -1, 80);
	Add3DFloor(&map.sector(1), &map.sector(2), nullptr, FF_EXISTS | FF_SOLID | FF_ADDITIVETRANS, 100);
	EXPECT_EQ(FloorsOf(map, 1)[0]->alpha, 255);
	EXPECT_FALSE(FloorsOf(map, 1)[0]->flags & FF_ADDITIVETRANS);
}

TEST_F(Floors3D, ActorsStandOnAndUnderASolidFloor)
{
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0, 255}));
	// Apart: solid things block each other at any height.
	AActor *above = Walker(map, 160, 80);
	EXPECT_EQ(above->floorz, 80);
	EXPECT_EQ(above->ceilingz, 160);
	AActor *below = Walker(map, 230, 0);
	EXPECT_EQ(below->floorz, 0);
	EXPECT_EQ(below->ceilingz, 64);
	// Within a step of the top from inside: the top is the floor to step onto.
	EXPECT_EQ(map.sector(1).NextLowestFloorAt(192, 64, 70, 0, 24), 80);
	EXPECT_EQ(map.sector(1).NextLowestFloorAt(192, 64, 70, 0x08, 24), 0);

	FCheckPosition tm;
	EXPECT_TRUE(above->CheckPosition(DVector2(168, 64), tm));
	EXPECT_EQ(tm.floorz, 80);
	EXPECT_EQ(tm.ceilingz, 160);
	EXPECT_TRUE(below->CheckPosition(DVector2(236, 64), tm));
	EXPECT_EQ(tm.floorz, 0);
	EXPECT_EQ(tm.ceilingz, 64);
	// A 56-high actor does not fit under a block whose bottom is 40.
	map.sector(2).floorplane.SetAtHeight(40, 0);
	map.sector(1).Recalculate3DFloors();
	EXPECT_FALSE(below->CheckPosition(DVector2(236, 64), tm));
}

TEST_F(Floors3D, APlayerFlyingThroughEverythingIgnoresTheSolidFloor)
{
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0, 255}));
	AActor *body = Walker(map, 160, 80);
	player_t &player = players[0];
	const player_t saved = player;
	body->player = &player;
	player.mo = body;
	struct FCase
	{
		uint32_t cheats;
		double floorz, ceilingz;
	} cases[] = {
	    {0, 80, 160},                // stands on the 3D floor
	    {0x1, 80, 160},              // plain noclip still does
	    {0x40000000u | 0x1, 0, 160}, // the full cheat: the sector's own planes
	};
	for (const FCase &c : cases)
	{
		player.cheats = c.cheats;
		FCheckPosition tm;
		EXPECT_TRUE(body->CheckPosition(DVector2(168, 64), tm)) << c.cheats;
		EXPECT_EQ(tm.floorz, c.floorz) << c.cheats;
		EXPECT_EQ(tm.dropoffz, c.floorz) << c.cheats;
		EXPECT_EQ(tm.ceilingz, c.ceilingz) << c.cheats;
		EXPECT_EQ(tm.floorsector, &map.sector(1)) << c.cheats;
	}
	// Another body of the player's (a voodoo doll) finds the 3D floor again.
	player.cheats = 0x40000000u | 0x1;
	player.mo = nullptr;
	FCheckPosition tm;
	EXPECT_TRUE(body->CheckPosition(DVector2(168, 64), tm));
	EXPECT_EQ(tm.floorz, 80);
	body->player = nullptr;
	player = saved;
}

TEST_F(Floors3D, TheLineOpeningTakesTheFloorTheActorIsNearer)
{
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0, 255}));
	const Line *wall = &map->lines[0]; // room 0 to the target
	struct FCase
	{
		const char *what;
		double z;
		double top, bottom;
		bool moves;
	} cases[] = {
	    {"walking under it", 0, 64, 0, true},
	    {"stepping up onto it", 60, 128, 80, true},
	    {"standing on it", 80, 128, 80, true},
	};
	for (const FCase &c : cases)
	{
		AActor *a = Walker(map, 110, c.z);
		FLineOpening open;
		P_LineOpening(open, a, wall, DVector2(128, 64));
		EXPECT_EQ(open.top, c.top) << c.what;
		EXPECT_EQ(open.bottom, c.bottom) << c.what;
		EXPECT_EQ(open.bottom3DFloor != nullptr, c.bottom == 80) << c.what;
		a->pos.Z = c.z; // standing in the air beside it for the step cases
		EXPECT_EQ(a->TryMove(DVector2(150, 64), 0), c.moves) << c.what;
		EXPECT_EQ(c.z > 0 ? a->floorz : a->ceilingz, c.z > 0 ? 80 : 64) << c.what;
		a->Destroy();
	}
}

TEST_F(Floors3D, AnActorInSwimmableWaterHasAWaterLevel)
{
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 2, 0, 128}));
	AActor *wader = Walker(map, 192, 50);
	wader->UpdateWaterDepth(false);
	EXPECT_EQ(wader->waterdepth, 30);
	EXPECT_EQ(wader->waterlevel, 2) << "deeper than half its height";
	wader->pos.Z = 0;
	wader->UpdateWaterDepth(false);
	EXPECT_EQ(wader->waterlevel, 0) << "the water's bottom is above the wader's middle";
	wader->pos.Z = 60;
	EXPECT_EQ(wader->UpdateWaterDepth(false), 80);
	EXPECT_EQ(wader->waterlevel, 1);
	EXPECT_EQ(wader->floorz, 0) << "water is no floor";
}

TEST_F(Floors3D, AMovingControlSectorCarriesWhatStandsOnItsFloor)
{
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0, 255}));
	AActor *rider = Walker(map, 192, 80);
	AActor *ground = Walker(map, 160, 0);
	EXPECT_GT(Special(map, Ceiling_RaiseByValue, 2, 8, 16), 0);
	map.Tick(40);
	EXPECT_EQ(map.sector(2).ceilingplane.ZatPoint(0.0, 0.0), 96);
	EXPECT_EQ(rider->pos.Z, 96);
	EXPECT_EQ(rider->floorz, 96);
	EXPECT_EQ(ground->pos.Z, 0);
	// The block's bottom coming down on the thing under it lowers that one's ceiling.
	EXPECT_GT(Special(map, Floor_LowerByValue, 2, 8, 8), 0);
	map.Tick(40);
	EXPECT_EQ(ground->ceilingz, 56);

	// A save keeps the floors where the control sector now puts them.
	LoadedMap loaded(FloorMap(Sector_Set3DFloor, {1, 1, 0, 255}));
	std::string text;
	{
		FDoomSerializer arc(map.get());
		ASSERT_TRUE(arc.OpenWriter(false));
		G_SerializeLevel(arc, map.get(), false);
		text = arc.GetOutput();
	}
	{
		FDoomSerializer arc(loaded.get());
		ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		G_SerializeLevel(arc, loaded.get(), false);
	}
	ASSERT_EQ(FloorsOf(loaded, 1).Size(), 1u);
	EXPECT_EQ(FloorsOf(loaded, 1)[0]->TopAt(192, 64), 96);
	EXPECT_EQ(FloorsOf(loaded, 1)[0]->BottomAt(192, 64), 56);
	EXPECT_EQ(loaded.sector(1).e->lightlist.Size(), 2u);
}

TEST_F(Floors3D, PlaneQueriesFindTheFloorAPointLiesOn)
{
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0, 255}));
	const Sector *target = &map.sector(1);
	Secplane plane;
	FindStandingFloorPlane(plane, target, DVector3(192, 64, 80));
	EXPECT_EQ(plane.ZatPoint(0.0, 0.0), 80);
	EXPECT_GT(plane.normal.Z, 0) << "turned to face up";
	FindStandingFloorPlane(plane, target, DVector3(192, 64, 79));
	EXPECT_EQ(plane.ZatPoint(0.0, 0.0), 0);
	double height = 0;
	EXPECT_EQ(Find3DFloorIndex(target, DVector3(192, 64, 100), false, true, height), 0);
	EXPECT_EQ(Find3DFloorIndex(target, DVector3(192, 64, 30), false, true, height), -1);
	EXPECT_EQ(Find3DFloorIndex(target, DVector3(192, 64, 30), true, true, height), 0);
	EXPECT_EQ(Find3DFloorIndex(target, DVector3(192, 64, 0), true, true, height), -1) << "on the floor";
}

TEST_F(Floors3D, AHitOnTheTopCountsWithinHalfAUnitOfPrecision)
{
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0, 255}));
	AActor *a = Walker(map, 192, 80);
	EXPECT_FALSE(a->CheckFor3DFloorHit(80, false)) << "the model has no sector actions";
	AActor *action = LinkedThing(map.get(), 300, 64, 64);
	map.sector(2).SecActTarget = action;
	EXPECT_TRUE(a->CheckFor3DFloorHit(80 + 1 / 131072., false));
	EXPECT_EQ(a->Blocking3DFloor, &map.sector(2));
	EXPECT_FALSE(a->CheckFor3DFloorHit(80 + 1 / 32768., false));
	EXPECT_TRUE(a->CheckFor3DCeilingHit(64, false));
	action->Destroy();
	EXPECT_FALSE(a->CheckFor3DFloorHit(80, false));
	EXPECT_EQ(map.sector(2).SecActTarget, nullptr) << "a destroyed action is cleared";
}

TEST_F(Floors3D, AnActorOnAnIcyFloorSlidesAndOneUnderItDoesNot)
{
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0, 255}));
	Sector &model = map.sector(2);
	model.Flags |= SECF_FRICTION;
	model.friction = 0.97;
	model.movefactor = 0.01;
	AActor *skater = Walker(map, 160, 80);
	AActor *walker = Walker(map, 230, 0);
	double movefactor = 0;
	EXPECT_EQ(skater->FloorFriction(&movefactor), 0.97);
	EXPECT_EQ(movefactor, 0.01);
	EXPECT_EQ(walker->FloorFriction(&movefactor), 0.90625);
}

TEST_F(Floors3D, AFallingActorLandsOnTheTop)
{
	Actors_InstallTickService();
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0, 255}));
	static FState standing;
	standing.Tics = -1;
	standing.UseFlags = SUF_ACTOR;
	AActor *faller = Walker(map, 192, 120);
	ASSERT_TRUE(faller->SetState(&standing));
	EXPECT_EQ(faller->floorz, 80);
	map.Tick(35);
	EXPECT_EQ(faller->pos.Z, 80);
	EXPECT_EQ(faller->Vel.Z, 0);
	ActorTickService.Install(nullptr);
}

TEST_F(Floors3D, PushingAWindowNeedsASolidFloorInIt)
{
	// The wall from room 0 into the target, with a push special the actor may trigger: it sets
	// the target's light, which shows whether it ran.
	constexpr int Light_ChangeToValue = 112;
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 1, 0, 255}));
	Line *wall = &map->lines[0];
	wall->special = Light_ChangeToValue;
	wall->args[0] = 1;
	wall->args[1] = 200;
	wall->activation = SPAC_Push | SPAC_MPush; // a monster that can push walls may
	Sector &target = map.sector(1);
	ASSERT_NE(target.lightlevel, 200);
	AActor *pusher = Walker(map, 100, 0);
	pusher->flags2 |= AF2_CANPUSHWALLS;
	const DVector2 at(128, 64);
	pusher->Height = 40; // under the block: the window holds nothing it touches
	EXPECT_FALSE(TriggerPushOrImpact(wall, 0, pusher, &at));
	EXPECT_NE(target.lightlevel, 200);
	pusher->Height = 70; // its top reaches into the block
	EXPECT_TRUE(TriggerPushOrImpact(wall, 0, pusher, &at));
	EXPECT_EQ(target.lightlevel, 200);
}

TEST_F(Floors3D, WaterTakesTheFrictionOfItsModel)
{
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 2, 0, 128}));
	Sector &model = map.sector(2);
	model.Flags |= SECF_FRICTION;
	model.friction = 0.5;
	model.movefactor = 0.02;
	AActor *swimmer = Walker(map, 192, 60);
	swimmer->UpdateWaterDepth(false);
	ASSERT_EQ(swimmer->waterlevel, 1);
	swimmer->pos.Z = 66; // well above the floor: swimming
	swimmer->UpdateWaterDepth(false);
	double movefactor = 0;
	EXPECT_EQ(swimmer->FloorFriction(&movefactor), 0.5);
	EXPECT_EQ(movefactor, 0.01) << "halved in water";
	swimmer->pos.Z = 100; // above the water: the ground rule, and it is not on anything
	swimmer->UpdateWaterDepth(false);
	EXPECT_EQ(swimmer->waterlevel, 0);
}

TEST_F(Floors3D, AHexenFormatLineTakesItsIdOrAHighTagFromTheFifthArgument)
{
	// The text map carries no special; the Hexen-format reading is run on a line set up here.
	std::string text = FloorMap(0, {});
	const std::string tag = "id = 1;";
	text.replace(text.find(tag), tag.size(), "id = 513;");
	LoadedMap map(text);
	map->maptype = MAPTYPE_HEXEN;
	Line &control = map->lines[2];
	const int withId[5] = {1, 9, 0, 255, 12};
	std::copy(std::begin(withId), std::end(withId), control.args);
	control.special = Sector_Set3DFloor;
	MapLoader(map.get()).Spawn3DFloors();
	EXPECT_TRUE(map->tags.LineHasID(&control, 12));
	EXPECT_TRUE(FloorsOf(map, 1).IsEmpty()) << "tag 1 names no sector here";
	EXPECT_EQ(control.special, 0);

	const int highTag[5] = {1, 1, 0, 255, 2};
	std::copy(std::begin(highTag), std::end(highTag), control.args);
	control.special = Sector_Set3DFloor;
	MapLoader(map.get()).Spawn3DFloors();
	ASSERT_EQ(FloorsOf(map, 1).Size(), 1u) << "tag 1 + 2 * 256";
	EXPECT_EQ(FloorsOf(map, 1)[0]->flags, 0xFu);
}

TEST_F(Floors3D, SectorDamageReachesWhatIsInsideTheModelsVolume)
{
	struct FHits : FNullPlaySimService
	{
		std::vector<AActor *> hit;
		int DamageMobj(AActor *target, AActor *, AActor *, int damage, FName, int) override
		{
			hit.push_back(target);
			return damage;
		}
	} hits;
	LoadedMap map(FloorMap(Sector_Set3DFloor, {1, 2, 0, 128})); // water 64..80
	AActor *wader = Walker(map, 160, 60);
	AActor *below = Walker(map, 230, 0);
	wader->flags |= AF1_SHOOTABLE;
	below->flags |= AF1_SHOOTABLE;
	PlaySimService.Install(&hits);
	SectorDamage(map.get(), 2, 5, NAME_None, nullptr, SectorDamage_NonPlayers);
	EXPECT_EQ(hits.hit, std::vector<AActor *>{wader});
	hits.hit.clear();
	SectorDamage(map.get(), 2, 5, NAME_None, nullptr, SectorDamage_NonPlayers | SectorDamage_InAir);
	EXPECT_EQ(hits.hit.size(), 2u) << "at any height";
	Actors_InstallPlaySimService();
}

TEST_F(Floors3D, ControlSectorNoticesReachEveryTargetSectorAfterTheControl)
{
	struct FHeard : FNullLevelMeshUpdates
	{
		std::vector<std::pair<std::string, int>> calls;
		void FloorTextureChanged(Sector *s) override { calls.emplace_back("floortex", s->Index()); }
		void FloorHeightChanged(Sector *s) override { calls.emplace_back("floor", s->Index()); }
		void SideTextureChanged(Side *side, int part) override
		{
			calls.emplace_back("side" + std::to_string(part), side->Index());
		}
	} heard;
	// Rooms 0 and 1 both take the 3D floor of control sector 2; room 3 is plain.
	WallSpecial wall{.wall = 2, .special = Sector_Set3DFloor};
	wall.args[0] = 1;
	wall.args[1] = 1;
	LoadedMap map(
	    RowMap({{.tag = 1}, {.ceiling = 160, .tag = 1}, {.floor = 64, .ceiling = 80, .tag = 2}, {}}, {wall}));
	ASSERT_TRUE(map.sector(2).e->ffloorDrawsMidtex);
	LevelMeshUpdates.Install(&heard);

	LevelMeshUpdates->NotifyFloorTextureChanged(&map.sector(3));
	EXPECT_EQ(heard.calls, (std::vector<std::pair<std::string, int>>{{"floortex", 3}}));

	heard.calls.clear();
	LevelMeshUpdates->NotifyFloorTextureChanged(&map.sector(2));
	ASSERT_EQ(heard.calls.size(), 3u);
	EXPECT_EQ(heard.calls[0], (std::pair<std::string, int>{"floortex", 2})) << "the control sector first";
	EXPECT_EQ(std::set<int>({heard.calls[1].second, heard.calls[2].second}), (std::set<int>{0, 1}));

	// The control line's front side: only its middle texture is drawn on the targets' walls.
	Side *control = map->lines[2].sidedef[1] != nullptr && map->lines[2].sidedef[1]->sector == &map.sector(2)
	                    ? map->lines[2].sidedef[1]
	                    : map->lines[2].sidedef[0];
	ASSERT_EQ(control->sector, &map.sector(2));
	for (int part : {SIDE_TOP, SIDE_BOTTOM})
	{
		heard.calls.clear();
		LevelMeshUpdates->NotifySideTextureChanged(control, part);
		EXPECT_EQ(heard.calls.size(), 1u) << part;
	}
	heard.calls.clear();
	LevelMeshUpdates->NotifySideTextureChanged(control, SIDE_MID);
	size_t expected = 1;
	for (int s : {0, 1})
		expected += size_t(map.sector(s).linecount);
	ASSERT_EQ(heard.calls.size(), expected);
	EXPECT_EQ(heard.calls[0], (std::pair<std::string, int>{"side1", control->Index()}));
	for (size_t i = 1; i < heard.calls.size(); i++)
	{
		EXPECT_EQ(heard.calls[i].first, "side1");
		const Side &front = map->sides[unsigned(heard.calls[i].second)];
		EXPECT_EQ(front.linedef->sidedef[0], &front) << "a line's front side";
	}

	// A moving control floor is heard once its things are refitted, for the targets too.
	heard.calls.clear();
	ASSERT_GT(Special(map, Floor_LowerByValue, 2, 8, 8), 0);
	map.Tick(4);
	std::vector<int> floors;
	for (const auto &[kind, index] : heard.calls)
		if (kind == "floor") floors.push_back(index);
	ASSERT_GE(floors.size(), 3u);
	EXPECT_EQ(floors[0], 2);
	LevelMeshUpdates.Install(nullptr);
}

// The level mesh holds a 3D floor's top and bottom in every target subsector, owned with their
// control sector, and follows the control sector when it moves.
TEST_F(Floors3D, TheLevelMeshHasTheFloorsPlanesAndFollowsTheirControlSector)
{
	// A solid, opaque floor: its planes are drawn.
	WallSpecial wall{.wall = 2, .special = Sector_Set3DFloor, .args = {1, 1, 0, 255}};
	LoadedMap map(
	    RowMap({{}, {.ceiling = 160, .tag = 1}, {.floor = 64, .ceiling = 80, .tag = 2}, {}}, {wall}));
	ASSERT_EQ(FloorsOf(map, 1).Size(), 1u);
	ASSERT_EQ(FloorsOf(map, 1)[0]->flags & (FF_EXISTS | FF_RENDERPLANES), FF_EXISTS | FF_RENDERPLANES);
	auto mesh = std::make_unique<DoomLevelMesh>(*map.get());
	LevelMeshUpdates.Install(mesh.get());
	auto planes = [&](int type)
	{
		std::vector<double> heights;
		for (unsigned s = 0; s < mesh->Mesh.Surfaces.Size(); s++)
		{
			const SurfaceOwner &owner = mesh->Owners[s];
			if (mesh->Mesh.Surfaces[s].VertexCount == 0 || owner.Type != type || owner.ControlSector != 2)
				continue;
			EXPECT_EQ(map->subsectors[unsigned(owner.TypeIndex)].sector, &map.sector(1));
			heights.push_back(mesh->Mesh.Surfaces[s].Bounds.BoxMax.Z);
		}
		return heights;
	};
	const std::vector<double> tops = planes(5), bottoms = planes(4);
	ASSERT_FALSE(tops.empty());
	EXPECT_EQ(tops.size(), bottoms.size());
	for (double z : tops)
		EXPECT_NEAR(z, 80.0, 1e-3);
	for (double z : bottoms)
		EXPECT_NEAR(z, 64.0, 1e-3);

	// Rays from above and below in the target room meet the floor's planes, not the room's.
	const DVector2 centre = map.sector(1).centerspot;
	const FVector3 above(float(centre.X), float(centre.Y), 120.0f),
	    below(float(centre.X), float(centre.Y), 10.0f);
	const MeshSurface *hit = mesh->Trace(above, FVector3(0, 0, -1), 200.0f);
	ASSERT_NE(hit, nullptr);
	EXPECT_EQ(mesh->Owners[unsigned(mesh->SurfaceIndex(hit))].ControlSector, 2);
	EXPECT_NEAR(hit->Bounds.BoxMax.Z, 80.0, 1e-3);
	hit = mesh->Trace(below, FVector3(0, 0, 1), 200.0f);
	ASSERT_NE(hit, nullptr);
	EXPECT_EQ(mesh->Owners[unsigned(mesh->SurfaceIndex(hit))].Type, 4);
	EXPECT_NEAR(hit->Bounds.BoxMax.Z, 64.0, 1e-3);

	// The control sector's ceiling, the floor's top, goes up by 16: the target's top follows.
	Sector &control = map.sector(2);
	control.ceilingplane.D += 16.0 / control.ceilingplane.negiC;
	LevelMeshUpdates->NotifyCeilingHeightChanged(&control);
	mesh->BeginFrame(*map.get());
	for (double z : planes(5))
		EXPECT_NEAR(z, 96.0, 1e-3);
	EXPECT_EQ(planes(5).size(), tops.size());
	LevelMeshUpdates.Install(nullptr);
}
