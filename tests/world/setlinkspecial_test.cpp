// The sector link special on a text map: the first sector with the control tag links the
// sectors with the target tag on the plane asked for, and a missing control tag, a control
// tag of 0 or a refused link type report failure.
#include <gtest/gtest.h>

#include "simulation/world/linespecials.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::RowMap;

namespace
{
	constexpr int SECTOR_SET_LINK = 51;

	int SetLink(FLevelLocals *level, int control, int tag, int surface, int type)
	{
		return ExecuteSpecial(level, SECTOR_SET_LINK, nullptr, nullptr, false, control, tag, surface, type,
		                      0);
	}

	TEST(SectorSetLink, TheFirstControlSectorLinksTheTaggedPlanesAndFailuresReportZero)
	{
		// Rooms 0 and 3 tagged 1 (room 0 is the first), rooms 1 and 2 tagged 2.
		LoadedMap map(RowMap({{128, 0, 128, 1}, {128, 0, 128, 2}, {128, 0, 128, 2}, {128, 0, 128, 1}}));
		Sector &control = map.sector(0);
		ASSERT_NE(control.e, nullptr);

		EXPECT_EQ(SetLink(map.get(), 0, 2, 0, 1), 0);
		EXPECT_EQ(SetLink(map.get(), 9, 2, 0, 1), 0);
		EXPECT_EQ(SetLink(map.get(), 1, 2, 0, 4), 0) << "a floor mirror without the floor";
		EXPECT_TRUE(control.e->linkedFloor.IsEmpty());

		EXPECT_EQ(SetLink(map.get(), 1, 2, 0, 1), 1);
		EXPECT_TRUE(control.IsLinked(&map.sector(1), false));
		EXPECT_TRUE(control.IsLinked(&map.sector(2), false));
		EXPECT_FALSE(control.IsLinked(&map.sector(1), true));
		EXPECT_TRUE(map.sector(3).e->linkedFloor.IsEmpty()) << "only the first control sector";

		EXPECT_EQ(SetLink(map.get(), 1, 2, 1, 2), 1);
		EXPECT_TRUE(control.IsLinked(&map.sector(2), true));
		EXPECT_EQ(SetLink(map.get(), 1, 2, 0, 0), 1);
		EXPECT_TRUE(control.e->linkedFloor.IsEmpty()) << "type 0 unlinks";
		EXPECT_TRUE(control.IsLinked(&map.sector(2), true));
	}
} // namespace
