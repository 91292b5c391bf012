// Portals on a map: the base archive's stacked-sector points in pairs by thing ID, a sky box
// camera whose room's Sector_SetPortal line names the sectors that show it, line portals that a
// move may or may not pass, and a predicted move's crossing of an ordinary special line.
#include <gtest/gtest.h>

#include "actionfixture.h"
#include "simulation/records/player.h"
#include "simulation/world/portals.h"
#include "simulation/world/portalspawn.h"

namespace
{
	using namespace actiontest;

	using PortalThings = ActionTest;

	// Room 0 (tag 1) and room 1 (tag 2) far apart; room 1's first line tells a sky box camera
	// standing in it to show itself on the ceilings tagged 1.
	const char *const TwoRoomMap = R"(namespace = "Korva";
vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 256.0; } vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 0.0; }
vertex { x = 1000.0; y = 0.0; } vertex { x = 1000.0; y = 256.0; } vertex { x = 1256.0; y = 256.0; } vertex { x = 1256.0; y = 0.0; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "F"; textureceiling = "F"; id = 1; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "F"; textureceiling = "F"; id = 2; }
sidedef { sector = 0; texturemiddle = "W"; }
sidedef { sector = 1; texturemiddle = "W"; }
linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }
linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }
linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }
linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }
linedef { v1 = 4; v2 = 5; sidefront = 1; blocking = true; special = 57; arg0 = 1; arg1 = 2; arg2 = 1; }
linedef { v1 = 5; v2 = 6; sidefront = 1; blocking = true; }
linedef { v1 = 6; v2 = 7; sidefront = 1; blocking = true; }
linedef { v1 = 7; v2 = 4; sidefront = 1; blocking = true; }
)";

	TEST_F(PortalThings, StackPointPairsMakeStackedPortalsBothWays)
	{
		FActionMap map(TwoRoomMap);
		AActor *upper = map.Spawn("UpperStackLookOnly", 64, 64);
		AActor *lower = map.Spawn("LowerStackLookOnly", 1064, 64);
		AActor *alone = map.Spawn("UpperStackLookOnly", 128, 128);
		ASSERT_TRUE(upper != nullptr && lower != nullptr && alone != nullptr);
		upper->ChangeTid(5);
		lower->ChangeTid(5);
		upper->args[0] = 128;
		upper->special1 = lower->special1 = 7;

		FPortalSetup(map.Get()).SetupStackPortals();
		Sector &top = map->sectors[0], &bottom = map->sectors[1];
		const FSectorPortal *floor = GetSectorPortal(&top, SECTOR_FLOOR);
		const FSectorPortal *ceiling = GetSectorPortal(&bottom, SECTOR_CEILING);
		ASSERT_TRUE(floor != nullptr && ceiling != nullptr);
		EXPECT_EQ(floor->mType, PORTS_STACKEDSECTORTHING);
		EXPECT_EQ(floor->mOrigin, &top);
		EXPECT_EQ(floor->mDestination, &bottom);
		EXPECT_EQ(floor->mDisplacement, DVector2(1000, 0));
		EXPECT_EQ(ceiling->mDisplacement, DVector2(-1000, 0));
		EXPECT_EQ(unsigned(bottom.Portals[SECTOR_CEILING]), floor->mPartner);
		EXPECT_EQ(unsigned(top.Portals[SECTOR_FLOOR]), ceiling->mPartner);
		EXPECT_EQ(floor->mSkybox, nullptr) << "the points are forgotten once the offsets are known";
		EXPECT_EQ(floor->mPlaneZ, PORTAL_NO_PLANE);
		EXPECT_DOUBLE_EQ(top.planes[SECTOR_FLOOR].alpha, 128 / 255.0);
		EXPECT_EQ(upper->special1, 0);
		EXPECT_EQ(lower->target, upper);
		// A point without a thing ID makes nothing: two portals beside the two defaults.
		EXPECT_EQ(map->sectorPortals.Size(), 4u);
	}

	TEST_F(PortalThings, ASkyBoxCameraShowsOnTheCeilingsItsLineNames)
	{
		FActionMap map(TwoRoomMap);
		AActor *camera = map.Spawn("SkyCamCompat", 1128, 128);
		ASSERT_NE(camera, nullptr);
		FPortalSetup(map.Get()).SpawnSkyboxPortals();
		const Sector &sky = map->sectors[0];
		ASSERT_EQ(sky.Portals[SECTOR_CEILING], 2);
		const FSectorPortal &portal = map->sectorPortals[2];
		EXPECT_EQ(portal.mType, PORTS_SKYVIEWPOINT);
		EXPECT_EQ(portal.mFlags, 0) << "a SkyCamCompat camera keeps the plane's own texture";
		EXPECT_EQ(portal.mSkybox, camera);
		EXPECT_EQ(portal.mDestination, &map->sectors[1]);
		EXPECT_EQ(sky.Portals[SECTOR_FLOOR], 0);
		EXPECT_EQ(map->GetSkyboxPortal(camera), 2u);

		// Any other camera class marks its portal as showing the sky flat.
		AActor *other = map.Spawn("ActionProbe", 1128, 64);
		const unsigned index = map->GetSkyboxPortal(other);
		EXPECT_EQ(index, 3u);
		EXPECT_EQ(map->sectorPortals[index].mFlags, PORTSF_SKYFLATONLY);
		// A destroyed camera is forgotten by the next look-up.
		camera->Destroy();
		map->GetSkyboxPortal(other);
		EXPECT_EQ(map->sectorPortals[2].mSkybox, nullptr);
	}

	// Rooms A and B side by side, their shared line a portal of the kind `type` names onto the
	// west wall of room C, far away.
	std::string LinePortalMap(int type, int farFloor = 0)
	{
		return std::string(R"(namespace = "Korva";
vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 256.0; } vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 0.0; }
vertex { x = 512.0; y = 256.0; } vertex { x = 512.0; y = 0.0; }
vertex { x = 1000.0; y = 0.0; } vertex { x = 1000.0; y = 256.0; } vertex { x = 1256.0; y = 256.0; } vertex { x = 1256.0; y = 0.0; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "F"; textureceiling = "F"; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "F"; textureceiling = "F"; }
sector { heightfloor = )" + std::to_string(farFloor) +
		                   R"(; heightceiling = 128; texturefloor = "F"; textureceiling = "F"; }
sidedef { sector = 0; texturemiddle = "W"; }
sidedef { sector = 1; texturemiddle = "W"; }
sidedef { sector = 2; texturemiddle = "W"; }
sidedef { sector = 0; }
sidedef { sector = 1; }
linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }
linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }
linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }
linedef { v1 = 2; v2 = 3; sidefront = 3; sideback = 4; twosided = true; special = 156; arg0 = 5; arg2 = )") +
		       std::to_string(type) + R"(; }
linedef { v1 = 2; v2 = 4; sidefront = 1; blocking = true; }
linedef { v1 = 4; v2 = 5; sidefront = 1; blocking = true; }
linedef { v1 = 5; v2 = 3; sidefront = 1; blocking = true; }
linedef { v1 = 6; v2 = 7; sidefront = 2; blocking = true; id = 5; }
linedef { v1 = 7; v2 = 8; sidefront = 2; blocking = true; }
linedef { v1 = 8; v2 = 9; sidefront = 2; blocking = true; }
linedef { v1 = 9; v2 = 6; sidefront = 2; blocking = true; }
)";
	}

	// A portal that is only seen is walked through like any open line; one that teleports
	// carries the walker to the room it shows.
	TEST_F(PortalThings, OnlyAPassablePortalCarriesAWalkerThroughIt)
	{
		for (const int type : {0, 1})
		{
			FActionMap map(LinePortalMap(type));
			FPortalSetup(map.Get()).SpawnLinePortal(&map->lines[3]);
			FLinePortal *portal = GetLinePortal(&map->lines[3]);
			ASSERT_NE(portal, nullptr) << type;
			map->ValidateLinePortal(portal);
			UpdatePortalRotation(portal);
			AActor *walker = map.Spawn("ActionProbe", 236, 128);
			ASSERT_NE(walker, nullptr);
			EXPECT_TRUE(walker->TryMove(DVector2(262, 128), 0)) << type;
			if (type == 0)
			{
				EXPECT_EQ(walker->CurSector, &map->sectors[1]);
				EXPECT_EQ(walker->pos.X, 262);
			}
			else
			{
				EXPECT_EQ(walker->CurSector, &map->sectors[2]) << walker->pos.X << " " << walker->pos.Y;
			}
		}
	}

	// A predicted step runs only teleport lines: a player predicting its move over a line that
	// changes a light leaves the light for the real move, which changes it.
	TEST_F(PortalThings, APredictedCrossingLeavesAnOrdinaryLineForTheRealMove)
	{
		std::string textmap = LinePortalMap(0);
		const std::string portal = "special = 156; arg0 = 5; arg2 = 0;";
		textmap.replace(textmap.find(portal), portal.size(),
		                "special = 112; arg0 = 1; arg1 = 200; playercross = true;");
		textmap.replace(textmap.find("sector {", textmap.find("sector {") + 1), 8,
		                "sector { id = 1; lightlevel = 100;");
		for (const bool predicting : {true, false})
		{
			FActionMap map(textmap);
			const player_t saved = players[0];
			AActor *walker = map.Spawn("ActionProbe", 236, 128);
			ASSERT_NE(walker, nullptr);
			players[0].mo = walker;
			players[0].cheats = predicting ? int(CF_PREDICTING) : 0;
			walker->player = &players[0];
			EXPECT_TRUE(walker->TryMove(DVector2(262, 128), 0));
			EXPECT_EQ(map->sectors[1].lightlevel, predicting ? 100 : 200) << predicting;
			EXPECT_EQ(map->lines[3].special, predicting ? 112 : 0) << predicting;
			walker->player = nullptr;
			players[0] = saved;
		}
	}

	// The floor behind a teleporting portal bounds a step through it as a floor beside the line
	// would: a step up of 16 is taken, one of 40 is refused and leaves the walker where it was.
	TEST_F(PortalThings, TheFloorBehindAPortalDecidesWhetherAStepThroughIsTaken)
	{
		for (const int floor : {16, 40})
		{
			FActionMap map(LinePortalMap(1, floor));
			FPortalSetup(map.Get()).SpawnLinePortal(&map->lines[3]);
			map->ValidateLinePortal(GetLinePortal(&map->lines[3]));
			AActor *walker = map.Spawn("ActionProbe", 236, 128);
			ASSERT_NE(walker, nullptr);
			const bool moved = walker->TryMove(DVector2(262, 128), 0);
			EXPECT_EQ(moved, floor == 16) << floor;
			EXPECT_EQ(walker->CurSector, &map->sectors[floor == 16 ? 2 : 0]) << floor;
		}
	}
} // namespace
