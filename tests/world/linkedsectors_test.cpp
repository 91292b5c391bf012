// Linked sectors on a text map: how requested link types merge and normalise, who is linked by
// a tag, unlinking, and the planes that follow a control floor the same way or mirrored, with
// the move failing once a followed floor would pass its ceiling unless that ceiling is a linked
// portal.
#include <gtest/gtest.h>

#include <vector>

#include "simulation/records/levelmeshservice.h"
#include "simulation/records/portals.h"
#include "simulation/world/linkedsectors.h"
#include "simulation/world/mapstartspecials.h"
#include "worldtest_helpers.h"

using worldtest::CeilingZ;
using worldtest::FloorZ;
using worldtest::LoadedMap;
using worldtest::RowMap;

namespace
{
	// Room 0 the control (tag 1), rooms 1 and 2 tagged 2, room 3 tagged 3; floors 0, ceilings
	// 128.
	std::string LinkMap()
	{
		return RowMap({{128, 0, 128, 1}, {128, 0, 128, 2}, {128, 0, 128, 2}, {128, 0, 128, 3}});
	}

	int LinkType(Sector &control, const Sector &other, bool ceiling)
	{
		for (const FLinkedSector &link : ceiling ? control.e->linkedCeiling : control.e->linkedFloor)
			if (link.sector == &other) return link.type;
		return -1;
	}

	TEST(LinkedSectors, RequestedTypesMergePerPlaneAndMirrorsWithoutTheirPlaneAreRefused)
	{
		LoadedMap map(LinkMap());
		Sector &control = map.sector(0);
		ASSERT_NE(control.e, nullptr);
		EXPECT_FALSE(control.AddSectorLinks(3, false, 4));
		EXPECT_FALSE(control.AddSectorLinks(3, false, 8));
		EXPECT_EQ(LinkType(control, map.sector(3), false), -1);
		ASSERT_TRUE(control.AddSectorLinks(3, false, 2));
		ASSERT_TRUE(control.AddSectorLinks(3, false, 1));
		EXPECT_EQ(LinkType(control, map.sector(3), false), 3);
		ASSERT_TRUE(control.AddSectorLinks(3, false, 5));
		EXPECT_EQ(LinkType(control, map.sector(3), false), 7);
		EXPECT_EQ(NormalizeLinkType(12), 0);
		EXPECT_EQ(NormalizeLinkType(6), 2);
		EXPECT_TRUE(control.IsLinked(&map.sector(3), false));
		EXPECT_FALSE(control.IsLinked(&map.sector(3), true));
	}

	TEST(LinkedSectors, TagLinksOthersButNeverTheControlsOwnPlaneAndTypeZeroUnlinksTheTag)
	{
		LoadedMap map(LinkMap());
		Sector &control = map.sector(0);
		ASSERT_TRUE(control.AddSectorLinks(1, false, 1));
		EXPECT_TRUE(control.e->linkedFloor.IsEmpty());
		ASSERT_TRUE(control.AddSectorLinks(2, false, 1));
		ASSERT_TRUE(control.AddSectorLinks(3, false, 1));
		EXPECT_EQ(control.e->linkedFloor.Size(), 3u);
		ASSERT_TRUE(control.AddSectorLinks(2, false, 0));
		ASSERT_EQ(control.e->linkedFloor.Size(), 1u);
		EXPECT_EQ(control.e->linkedFloor[0].sector, &map.sector(3));
	}

	TEST(LinkedSectors, FollowedPlanesMoveWithTheControlFloorAndAFloorAboveItsCeilingFails)
	{
		LoadedMap map(LinkMap());
		Sector &control = map.sector(0);
		ASSERT_TRUE(control.AddSectorLinks(2, false, 5)); // rooms 1 and 2: mirrored floors
		ASSERT_TRUE(control.AddSectorLinks(3, false, 3)); // room 3: floor and ceiling
		// The control floor goes up by 8 as a mover moves it.
		control.MoveFloor(8, -8, -1, 1, false);
		EXPECT_EQ(FloorZ(control), 8);
		EXPECT_EQ(FloorZ(map.sector(1)), -8);
		EXPECT_EQ(FloorZ(map.sector(2)), -8);
		EXPECT_EQ(FloorZ(map.sector(3)), 8);
		EXPECT_EQ(CeilingZ(map.sector(3)), 136);
		EXPECT_EQ(map.sector(3).GetPlaneTexZ(SECTOR_FLOOR), 8);
		// A mirrored floor pushed down is fine; a floor pushed through its ceiling is not.
		EXPECT_TRUE(control.MoveLinkedSectors(-1, false, false, -4));
		Sector &alone = map.sector(1);
		ASSERT_TRUE(alone.AddSectorLinks(3, true, 1)); // room 3's floor follows room 1's ceiling
		EXPECT_FALSE(alone.MoveLinkedSectors(-1, true, false, 200));
	}

	// A floor may pass its ceiling when the ceiling is a linked portal: the sector goes on above
	// it. A portal of another kind does not let it.
	TEST(LinkedSectors, AFloorMayPassACeilingThatIsALinkedPortal)
	{
		for (const int type : {PORTS_LINKEDPORTAL, PORTS_PORTAL})
		{
			SCOPED_TRACE(type);
			LoadedMap map(LinkMap());
			Sector &control = map.sector(0);
			ASSERT_TRUE(control.AddSectorLinks(3, false, 1));
			FSectorPortal portal;
			portal.mType = type;
			map->sectorPortals.Push(portal);
			map.sector(3).Portals[SECTOR_CEILING] = int32_t(map->sectorPortals.Size() - 1);
			EXPECT_EQ(control.MoveLinkedSectors(-1, false, false, 200), type == PORTS_LINKEDPORTAL);
			EXPECT_EQ(FloorZ(map.sector(3)), 200);
		}
	}

	// A followed plane tells the level mesh that its texture height moved, and the sectors that
	// take their heights from it rebuild their vertices' height lists as its own do.
	TEST(LinkedSectors, AFollowedPlaneTellsTheMeshAndDirtiesItsHeightTransferUsers)
	{
		struct FTexZNotices : UpdateLevelMesh
		{
			std::vector<Sector *> Sectors;
			void PlaneTexZChanged(Sector *sector) override { Sectors.push_back(sector); }
		};
		LoadedMap map(LinkMap());
		Sector &control = map.sector(0);
		Sector &followed = map.sector(3);
		// Room 1 takes its heights from room 3; neither touches the other.
		Sector &user = map.sector(1);
		ASSERT_NE(followed.e, nullptr);
		followed.e->fakeFloorSectors.Push(&user);
		user.heightsec = &followed;
		ASSERT_TRUE(control.AddSectorLinks(3, false, 1));
		for (Vertex &v : map->vertexes)
			v.heightsDirty = false;
		FTexZNotices notices;
		LevelMeshUpdates.Install(&notices);
		EXPECT_TRUE(control.MoveLinkedSectors(-1, false, false, 8));
		LevelMeshUpdates.Install(nullptr);
		EXPECT_EQ(notices.Sectors, std::vector<Sector *>{&followed});
		// The west corners of rooms 0 and 1 and the east corners of room 3: room 1's west wall is
		// none of room 3's, and the control's far wall is nobody's that moved.
		const auto westmost = [](const Sector &s, bool west)
		{
			Vertex *best = s.Lines[0]->v1;
			for (int i = 0; i < s.linecount; i++)
				for (Vertex *v : {s.Lines[i]->v1, s.Lines[i]->v2})
					if (west ? v->fX() < best->fX() : v->fX() > best->fX()) best = v;
			return best;
		};
		EXPECT_TRUE(westmost(user, true)->heightsDirty);
		EXPECT_TRUE(westmost(followed, false)->heightsDirty);
		EXPECT_FALSE(westmost(control, true)->heightsDirty);
	}

	// At map start a Static_Init sector-link line without a type of its own makes its front
	// sector take the links of the typed Static_Init lines with the ID it names.
	TEST(LinkedSectors, MapStartLinksTheFrontSectorsOfTheNamedStaticInitLines)
	{
		World_InstallMapStartService();
		constexpr int Static_Init = 190;
		std::string text =
		    RowMap({{}, {}, {}}, {{0, Static_Init, {7, 3, 0, 0}}, {1, Static_Init, {0, 3, 0, 1}}});
		const std::string typed = " special = 190; arg0 = 0;";
		const size_t at = text.find(typed);
		ASSERT_NE(at, std::string::npos);
		text.replace(at, typed.size(), " id = 7;" + typed);
		LoadedMap map(text);
		Sector &control = map.sector(0);
		ASSERT_NE(control.e, nullptr);
		EXPECT_EQ(LinkType(control, map.sector(1), false), 1);
		EXPECT_EQ(control.e->linkedFloor.Size(), 1u);
		EXPECT_TRUE(control.e->linkedCeiling.IsEmpty());
	}
} // namespace
