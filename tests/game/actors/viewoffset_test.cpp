// Moving a camera's view point along its offset on a two-room text map: the full move through an
// open line, the stop in front of walls and planes, the straight move of out-of-level views
// with the hardware renderer, and offsets that are no move at all.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "simulation/records/levellocals.h"
#include "movetest_helpers.h"
#include "sighttest_helpers.h"
#include "simulation/actors/viewoffset.h"
#include "simulation/records/viewposition.h"

namespace
{
	using sighttest::TwoRooms;

	FRenderViewpoint ViewAt(movetest::FMoveMap &map, double x, double y, double z, double yaw = 30)
	{
		FRenderViewpoint vp;
		vp.Pos = DVector3(x, y, z);
		vp.Yaw = yaw;
		vp.ViewLevel = map.operator->();
		vp.sector = map->PointInSector(x, y);
		return vp;
	}

	// Sets vid_rendermode for one test and puts the default back.
	class FRenderMode
	{
	public:
		explicit FRenderMode(const char *mode)
		{
			EXPECT_NE(C_SetCVarFromString("vid_rendermode", mode), nullptr);
		}
		~FRenderMode() { C_SetCVarFromString("vid_rendermode", "4"); }
		FRenderMode(const FRenderMode &) = delete;
		FRenderMode &operator=(const FRenderMode &) = delete;
	};

	struct FMoveCase
	{
		DVector3 start, direction;
		double distance;
		DVector3 end;
		int sector;
	};

	// Each case's view ends at its point in its sector, its yaw untouched.
	void ExpectMoves(movetest::FMoveMap &map, std::initializer_list<FMoveCase> cases)
	{
		for (const FMoveCase &c : cases)
		{
			FRenderViewpoint vp = ViewAt(map, c.start.X, c.start.Y, c.start.Z);
			MoveViewPoint(vp, c.direction, c.distance);
			EXPECT_NEAR(vp.Pos.X, c.end.X, 1e-9) << c.start.X << " " << c.start.Z;
			EXPECT_NEAR(vp.Pos.Y, c.end.Y, 1e-9) << c.start.X << " " << c.start.Z;
			EXPECT_NEAR(vp.Pos.Z, c.end.Z, 1e-9) << c.start.X << " " << c.start.Z;
			EXPECT_EQ(vp.sector, &map->sectors[c.sector]) << c.start.X << " " << c.start.Z;
			EXPECT_EQ(vp.Yaw, 30);
		}
	}

	TEST(ViewOffset, OpenOffsetMovesTheWholeWayIntoTheNextRoomWithoutTurning)
	{
		movetest::FMoveMap map(TwoRooms());
		ExpectMoves(map, {
		                     {{200, 128, 64}, {1, 0, 0}, 100, {300, 128, 64}, 1},
		                     {{300, 128, 64}, {-1, 0, 0}, 150, {150, 128, 64}, 0},
		                     {{100, 100, 64}, {0.6, 0, 0.8}, 100, {160, 100, 144}, 0},
		                     {{100, 100, 64}, {0.6, 0.8, 0}, 50, {130, 140, 64}, 0},
		                 });
	}

	TEST(ViewOffset, WallsAndPlanesStopTheViewFiveUnitsShortOrAtTheStart)
	{
		movetest::FMoveMap map(TwoRooms());
		ExpectMoves(map, {
		                     // The far wall of the second room is at x = 512.
		                     {{400, 128, 64}, {1, 0, 0}, 200, {507, 128, 64}, 1},
		                     // A wall nearer than the clearance leaves the view where it started.
		                     {{510, 128, 64}, {1, 0, 0}, 100, {510, 128, 64}, 1},
		                     // Across the open line into the second room, then its wall.
		                     {{32, 128, 64}, {1, 0, 0}, 2048, {507, 128, 64}, 1},
		                     // The floor at 0 and the ceiling at 256.
		                     {{100, 100, 64}, {0, 0, -1}, 100, {100, 100, 5}, 0},
		                     {{100, 100, 200}, {0, 0, 1}, 100, {100, 100, 251}, 0},
		                 });
	}

	TEST(ViewOffset, OutOfLevelFlagMovesStraightThroughWallsOnlyWithTheHardwareRenderer)
	{
		movetest::FMoveMap map(TwoRooms());
		AActor *camera = map.Actor(400, 128);
		auto *view = static_cast<DViewPosition *>(RUNTIME_CLASS(DViewPosition)->CreateNew());
		ASSERT_NE(view, nullptr);
		EXPECT_EQ(view->ViewFlags, 0);
		EXPECT_EQ(view->ViewOffset, DVector3(0, 0, 0));
		camera->ViewPos = view;
		struct
		{
			int flags;
			const char *mode;
			double endX;
		} cases[] = {
		    {VIEWPOS_ALLOWOUTSIDE, "4", 600}, {VIEWPOS_ALLOWOUTSIDE | 0x2, "4", 600},
		    {VIEWPOS_ALLOWOUTSIDE, "1", 507}, {VIEWPOS_ALLOWOUTSIDE, "0", 507},
		    {0x2 | 0x4 | 0x10, "4", 507},     {0, "4", 507},
		};
		for (const auto &c : cases)
		{
			FRenderMode mode(c.mode);
			view->ViewFlags = c.flags;
			FRenderViewpoint vp = ViewAt(map, 400, 128, 64);
			vp.ViewActor = camera;
			MoveViewPoint(vp, DVector3(1, 0, 0), 200);
			EXPECT_EQ(vp.Pos.X, c.endX) << c.flags << " " << c.mode;
			EXPECT_EQ(vp.Pos.Z, 64);
			EXPECT_EQ(vp.sector, map->PointInSector(vp.Pos.X, vp.Pos.Y)) << c.flags << " " << c.mode;
			EXPECT_EQ(vp.Yaw, 30);
		}
		// Without a view object the trace decides.
		camera->ViewPos = nullptr;
		view->Destroy();
		FRenderViewpoint vp = ViewAt(map, 400, 128, 64);
		vp.ViewActor = camera;
		MoveViewPoint(vp, DVector3(1, 0, 0), 200);
		EXPECT_EQ(vp.Pos.X, 507);
	}

	TEST(ViewOffset, NoPositiveFiniteDistanceOrDirectionLeavesTheViewAlone)
	{
		movetest::FMoveMap map(TwoRooms());
		const double nan = std::numeric_limits<double>::quiet_NaN();
		const double inf = std::numeric_limits<double>::infinity();
		struct
		{
			DVector3 direction;
			double distance;
		} cases[] = {
		    {{1, 0, 0}, 0},   {{1, 0, 0}, -5},   {{1, 0, 0}, nan},
		    {{1, 0, 0}, inf}, {{nan, 0, 0}, 10}, {{1, inf, 0}, 10},
		};
		for (const auto &c : cases)
		{
			FRenderViewpoint vp = ViewAt(map, 100, 100, 64);
			Sector *start = vp.sector;
			MoveViewPoint(vp, c.direction, c.distance);
			EXPECT_EQ(vp.Pos, DVector3(100, 100, 64)) << c.distance;
			EXPECT_EQ(vp.sector, start);
			EXPECT_EQ(vp.Yaw, 30);
		}
	}
} // namespace
