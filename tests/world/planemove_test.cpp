// The plane moves and their crush rules, with a stand-in play simulation that blocks on demand:
// what is kept, what is put back, what each call returns, and the texture height that follows.
#include <gtest/gtest.h>

#include <vector>

#include "simulation/world/playsimservice.h"
#include "worldtest_helpers.h"

using worldtest::CeilingZ;
using worldtest::FloorZ;
using worldtest::LoadedMap;
using worldtest::RowMap;

namespace
{
	// Blocks every move (not the undo) while `block` is set; records each re-fit.
	class BlockingPlaySim : public FNullPlaySimService
	{
	public:
		// One re-fit as the plane code asked for it: which plane, whether it was an undo, and by
		// how much it moved.
		struct Call
		{
			int part;
			bool isreset;
			double amount;
		};
		bool ChangeSectorHeight(Sector *, int, int part, bool isreset, bool, double amount) override
		{
			// Recorded before the answer is given, so refused moves appear in the list as well.
			calls.push_back({part, isreset, amount});
			// An undo is let through even while blocking, so a move that is put back appears as
			// two calls, the refused one and its reset.
			return block && !isreset;
		}
		bool block = false;
		std::vector<Call> calls;
	};

	class PlaneMove : public ::testing::Test
	{
	protected:
		// The members are built before SetUp runs, so the map loads without this simulation and
		// the recorded calls start empty. TearDown removes it again before sim is destroyed.
		void SetUp() override { PlaySimService.Install(&sim); }
		void TearDown() override { PlaySimService.Install(nullptr); }
		BlockingPlaySim sim;
		LoadedMap map{RowMap({{128, 0, 64}})};
		// Must stay below map: members are initialised in the order of their declaration, and this
		// reference is taken from the loaded map.
		Sector &room = map.sector(0);
	};
} // namespace

TEST_F(PlaneMove, NoDirectionChangesNothing)
{
	// The floor gets direction 0 and the ceiling 2; neither is up (1) or down (-1). Both calls
	// must report a normal move without asking for a re-fit.
	EXPECT_EQ(room.MoveFloor(8, -32, -1, 0, false), MOVE_Moved);
	EXPECT_EQ(room.MoveCeiling(8, 0, -1, 2, false), MOVE_Moved);
	EXPECT_EQ(FloorZ(room), 0);
	EXPECT_EQ(CeilingZ(room), 64);
	EXPECT_TRUE(sim.calls.empty());
}

TEST_F(PlaneMove, ARisingFloorStopsAtALevelCeilingUnlessFloorMoveCompat)
{
	int tics = 0, result = MOVE_Moved;
	while (result == MOVE_Moved && tics < 100)
	{
		// Floor destinations are plane distances, the negated height, so -200 means 200, far above
		// the ceiling at 64. Steps of 8 reach 56 after seven tics, and the eighth stops at 64. The
		// cap of 100 tics ends the loop if it never stops.
		result = room.MoveFloor(8, -200, -1, 1, false);
		tics++;
	}
	EXPECT_EQ(result, MOVE_PastDestination);
	EXPECT_EQ(tics, 8);
	EXPECT_EQ(FloorZ(room), 64);
	EXPECT_EQ(room.GetPlaneTexZ(SECTOR_FLOOR), 64);

	map->compatflags2 |= 2; // compat_floormove
	EXPECT_EQ(room.MoveFloor(8, -200, -1, 1, false), MOVE_Moved);
	EXPECT_EQ(FloorZ(room), 72);
}

TEST_F(PlaneMove, CrushTable)
{
	// Both dest and after are heights for either plane. The rows show that a blocked step is kept
	// only for a plain crusher that is closing the gap; on a final step, only a ceiling with a
	// full step left keeps it: 64 to 56 stays, 64 to 60 goes back.
	struct Case
	{
		const char *what;
		bool ceiling;
		int direction, crush;
		bool hexencrush;
		double dest; // a height
		int result;
		double after;
	} cases[] = {
	    {"doom crusher keeps descending", true, -1, 10, false, 0, MOVE_Crushed, 56},
	    {"hexen crusher holds", true, -1, 10, true, 0, MOVE_Crushed, 64},
	    {"non-crushing ceiling put back", true, -1, -1, false, 0, MOVE_Crushed, 64},
	    {"ceiling going up put back", true, 1, 10, false, 128, MOVE_Crushed, 64},
	    {"final step exactly one step kept", true, -1, 10, false, 56, MOVE_PastDestination, 56},
	    {"final step half a step put back", true, -1, 10, false, 60, MOVE_PastDestination, 64},
	    {"final step of a hexen crusher put back", true, -1, 10, true, 56, MOVE_PastDestination, 64},
	    {"crushing floor up keeps the step", false, 1, 10, false, 32, MOVE_Crushed, 8},
	    {"hexen floor up put back", false, 1, 10, true, 32, MOVE_Crushed, 0},
	    {"floor down put back", false, -1, 10, false, -32, MOVE_Crushed, 0},
	    {"floor final step put back", false, 1, 10, false, 8, MOVE_PastDestination, 0},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// A kept move from the previous row would shift the start, so planes and texture heights
		// are both reset. They are separate values, and the test compares both.
		room.floorplane.SetAtHeight(0, SECTOR_FLOOR);
		room.ceilingplane.SetAtHeight(64, SECTOR_CEILING);
		room.SetPlaneTexZ(SECTOR_FLOOR, 0);
		room.SetPlaneTexZ(SECTOR_CEILING, 64);
		sim.block = true;
		sim.calls.clear();
		// The ceiling takes its destination as a height, the floor as a negated one, hence the
		// sign.
		int result = c.ceiling ? room.MoveCeiling(8, c.dest, c.crush, c.direction, c.hexencrush)
		                       : room.MoveFloor(8, -c.dest, c.crush, c.direction, c.hexencrush);
		EXPECT_EQ(result, c.result);
		double z = c.ceiling ? CeilingZ(room) : FloorZ(room);
		EXPECT_EQ(z, c.after);
		// The texture height follows only a kept move.
		EXPECT_EQ(room.GetPlaneTexZ(c.ceiling ? SECTOR_CEILING : SECTOR_FLOOR), c.after);
		ASSERT_GE(sim.calls.size(), 1u);
		// An unchanged height tells a step put back from one that was kept, and so how many calls
		// to expect: two with the undo, otherwise one.
		if (z == (c.ceiling ? 64 : 0))
		{
			// Put back: the undo re-fits with the negated amount.
			ASSERT_EQ(sim.calls.size(), 2u);
			EXPECT_TRUE(sim.calls[1].isreset);
			EXPECT_EQ(sim.calls[1].amount, -sim.calls[0].amount);
		}
		else
			EXPECT_EQ(sim.calls.size(), 1u);
	}
}

TEST_F(PlaneMove, ALoweringCeilingStopsAtTheFloor)
{
	// A single step lifts the floor to 8, well short of its destination of 40, so the ceiling has
	// to stop somewhere other than 0.
	room.MoveFloor(8, -40, -1, 1, false, false);
	// From 64 down to 8 takes seven steps of 8. The three extra calls must leave the ceiling on
	// the floor, although its destination of -100 lies far below.
	for (int i = 0; i < 10; i++)
		room.MoveCeiling(8, -100, -1, -1, false);
	EXPECT_EQ(CeilingZ(room), 8);
	EXPECT_EQ(room.MoveCeiling(8, -100, -1, -1, false), MOVE_PastDestination);
}
