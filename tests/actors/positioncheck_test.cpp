// Position checks on every Freedoom map against a scan of every line and every actor: the
// floor, ceiling and drop-off found, the sectors that form them and the verdict.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "blockmaptest_helpers.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/lineopening.h"
#include "maplabels.h"
#include "maptest_helpers.h"
#include "movetest_helpers.h"
#include "simulation/records/boundingbox.h"
#include "objtest_env.h"
#include "simulation/actors/positioncheck.h"

namespace
{
	using blockmaptest::FRandom;
	using blockmaptest::PlaceActor;

	// The box reaches a line only if it overlaps the line's bounding box and has corners on both
	// sides of it, which is what a BoxOnLineSide result of -1 stands for. The comparisons are
	// strict, so an edge lying exactly on an axis-aligned wall is no contact: radius 20 at x 80
	// does not touch a wall at x 100.
	bool Touches(const Line *line, const DVector2 &p, double r)
	{
		const FBoundingBox box(p.X, p.Y, r);
		return box.Right() > line->bbox[BOXLEFT] && box.Left() < line->bbox[BOXRIGHT] &&
		       box.Top() > line->bbox[BOXBOTTOM] && box.Bottom() < line->bbox[BOXTOP] &&
		       FLevelLocals::BoxOnLineSide(box.Sides(), line) == -1;
	}

	// The line verdict and the actor verdict stay apart, because the test expects different things
	// of them. The sectors are sets since several can tie at the same height, and which one
	// CheckPosition names then depends on the order it meets the lines.
	struct FExpected
	{
		bool fits = true;
		bool actorBlocks = false;
		double floorz = 0, ceilingz = 0, dropoffz = 0;
		std::set<const Sector *> floorSectors, ceilingSectors;
	};

	// What a monster of radius r, height 56, standing on the floor at p, finds there.
	FExpected Scan(FLevelLocals &level, const std::vector<const Line *> &near,
	               const std::vector<AActor *> &actors, const DVector2 &p, double r)
	{
		FExpected e;
		Sector *sector = level.PointInSector(p.X, p.Y);
		// All three heights start from the sector under the centre. From here on lines can only
		// raise the floor, lower the ceiling and lower the drop-off.
		e.floorz = e.dropoffz = sector->floorplane.ZatPoint(p);
		e.ceilingz = sector->ceilingplane.ZatPoint(p);
		e.floorSectors = {sector};
		e.ceilingSectors = {sector};
		// Plain overlap of two boxes on both axes, with no look at heights or flags: each actor in
		// the list counts as a blocker wherever it stands. Boxes that merely meet, at exactly the
		// sum of the radii, do not overlap.
		for (const AActor *a : actors)
			if (std::fabs(a->pos.X - p.X) < a->radius + r && std::fabs(a->pos.Y - p.Y) < a->radius + r)
				e.actorBlocks = true;
		for (const Line *line : near)
		{
			if (!Touches(line, p, r)) continue;
			// A one-sided line has no opening to measure, and a blocking one stops a monster
			// whatever its opening. Skipping the rest leaves the heights incomplete, so they mean
			// something only while fits is true.
			if (line->backsector == nullptr ||
			    (line->flags & (ML_BLOCKING | ML_BLOCKEVERYTHING | ML_BLOCKMONSTERS)))
			{
				e.fits = false;
				continue;
			}
			FLineOpening open;
			P_LineOpening(open, nullptr, line, p, &p);
			// A railing counts as 32 units of extra floor: between two floors at 0 the bottom
			// becomes 32, and the mover then needs a ceiling at 88 or more.
			if (line->flags & ML_RAILING) open.bottom += 32;
			// A strictly lower opening replaces the sectors gathered so far, and an equal one
			// joins them. With the ceiling at 128, openings at 96, 96 and 112 leave the two
			// sectors at 96. The floor below works the same way upwards.
			if (open.top < e.ceilingz)
			{
				e.ceilingz = open.top;
				e.ceilingSectors.clear();
			}
			if (open.top == e.ceilingz) e.ceilingSectors.insert(open.topSector);
			if (open.bottom > e.floorz)
			{
				e.floorz = open.bottom;
				e.floorSectors.clear();
			}
			if (open.bottom == e.floorz) e.floorSectors.insert(open.bottomSector);
			e.dropoffz = std::min(e.dropoffz, open.lowFloor);
		}
		// A gap of exactly 56 still fits. The step up from the centre's floor plays no part in
		// this verdict.
		if (56 > e.ceilingz - e.floorz) e.fits = false;
		return e;
	}

	// The lines the map's blockmap lists in any block. A line left out of it altogether is one
	// the map's author made invisible to collisions (a classic trick), so the scan skips it.
	std::vector<bool> BlockmapLines(const FLevelLocals &level)
	{
		std::vector<bool> listed(level.lines.Size());
		// Each block's offset leads to a list of line indices in the lump: the first entry is
		// stepped over and -1 ends the list. A line crossing several blocks is simply marked
		// again.
		for (int b = 0; b < level.blockmapWidth * level.blockmapHeight; b++)
			for (const int32_t *list = &level.blockmapLump[unsigned(level.blockmapOffsets[b])] + 1;
			     *list != -1; list++)
				listed[unsigned(*list)] = true;
		return listed;
	}

	TEST(PositionCheck, EveryFreedoomMapAgreesWithAScanOfEveryLineAndActor)
	{
		int maps = 0, checks = 0, fitting = 0, blockedByLines = 0, blockedByActors = 0;
		ObjTest::EnsureObjectModel();
		maptest::EnsureCVars();
		for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
		{
			const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
			ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
			maptest::Mount({path});
			for (const std::string &label : maptest::MountedMapLabels())
			{
				FLevelLocals level;
				level.MapName = label.c_str();
				level.SetupLevel(0, true);
				const std::string map = std::string(wad) + " " + label;
				// The seed follows from the number of maps done, 3 for the first and 7922 for the
				// second, so runs repeat exactly but a change in the order of the WADs moves all
				// the points.
				FRandom rng(uint32_t(maps * 7919 + 3));
				const auto [x0, y0, x1, y1] = movetest::MapBounds(level);
				std::vector<AActor *> actors;
				for (int i = 0; i < 150; i++)
				{
					AActor *a = PlaceActor(level, rng.Next(x0, x1), rng.Next(y0, y1), 20, true);
					a->flags |= AF1_SOLID;
					a->pos.Z = a->CurSector->floorplane.ZatPoint(a->pos.X, a->pos.Y);
				}
				// Actors are gathered from the block links and not from the loop above, so
				// anything else linked on the map is known to the scan too. One that spans several
				// blocks is linked in each of them, hence the search for duplicates.
				for (unsigned b = 0; b < level.blockLinks.Size(); b++)
					for (FBlockLink *l = level.blockLinks[b]; l != nullptr; l = l->nextActor)
						if (std::find(actors.begin(), actors.end(), l->actor) == actors.end())
							actors.push_back(l->actor);

				const std::vector<bool> inBlockmap = BlockmapLines(level);
				AActor *mover = PlaceActor(level, 0, 0, 20);
				// The mover is taken out of the world after the actors were gathered, so it is
				// neither in the scan's list nor in the block links. That also lets the loop below
				// set its position directly, with no links to keep up.
				mover->UnlinkFromWorld(nullptr);
				mover->flags |= AF1_SOLID | AF1_NOBLOCKMAP;
				mover->flags3 |= AF3_ISMONSTER;
				mover->MaxStepHeight = 24;
				mover->MaxDropOffHeight = 24;
				mover->MaxSlopeSteepness = 46342 / 65536.0;

				for (int q = 0; q < 1000; q++)
				{
					const DVector2 p(rng.Next(x0, x1), rng.Next(y0, y1));
					std::vector<const Line *> near;
					// The lines are gathered once for the widest of the three radii, 64, and Scan
					// narrows them down for each radius. A larger radius in the list below needs a
					// larger one here, or the scan would miss lines.
					for (const Line &line : level.lines)
						if (inBlockmap[unsigned(line.Index())] && Touches(&line, p, 64))
							near.push_back(&line);
					Sector *sector = level.PointInSector(p.X, p.Y);
					mover->CurSector = sector;
					mover->pos = DVector3(p.X, p.Y, sector->floorplane.ZatPoint(p));
					for (double r : {16.0, 20.0, 64.0})
					{
						SCOPED_TRACE(map + " point " + std::to_string(q) + " radius " + std::to_string(r));
						mover->radius = r;
						const FExpected e = Scan(level, near, actors, p, r);
						FCheckPosition tm;
						const bool fits = mover->CheckPosition(p, tm);
						checks++;
						EXPECT_EQ(fits, e.fits && !e.actorBlocks)
						    << "lines let it fit: " << e.fits << ", actors block: " << e.actorBlocks;
						if (HasFailure()) return;
						// The scan does not work out what an actor does to the heights found, so
						// these cases end with the verdict. A spot refused by both lines and
						// actors is counted here, not under the lines.
						if (e.actorBlocks)
						{
							// A blocker low enough to step onto is reported only where the lines let
							// the mover stand.
							if (e.fits)
							{
								EXPECT_NE(mover->BlockingMobj, nullptr);
							}
							blockedByActors++;
							if (HasFailure()) return;
							continue;
						}
						if (!e.fits)
						{
							blockedByLines++;
							continue;
						}
						fitting++;
						EXPECT_EQ(tm.floorz, e.floorz);
						EXPECT_EQ(tm.ceilingz, e.ceilingz);
						EXPECT_EQ(tm.dropoffz, e.dropoffz);
						// Any of the tied sectors is accepted, while the heights above must match
						// exactly.
						EXPECT_TRUE(e.floorSectors.count(tm.floorsector));
						EXPECT_TRUE(e.ceilingSectors.count(tm.ceilingsector));
						EXPECT_EQ(tm.cursector, sector);
						if (HasFailure()) return;
					}
				}
				for (AActor *a : actors)
					a->Destroy();
				mover->Destroy();
				level.FreeLevel(true);
				maps++;
			}
		}
		EXPECT_EQ(maps, 100);
		// 100 maps, 1000 points on each and 3 radii at each point.
		EXPECT_EQ(checks, 300000);
		// Each verdict is well represented.
		EXPECT_GT(fitting, 30000);
		EXPECT_GT(blockedByLines, 30000);
		EXPECT_GT(blockedByActors, 3000);
	}
	// The walk passes over actors out of reach and lines clear of the box before their full
	// checks: at exactly the sum of the radii an actor lets the mover stand, a hair closer on
	// either axis it blocks; a wall exactly at the box's edge leaves it be, a hair inside stops it.
	TEST(PositionCheck, ReachEndsExactlyAtTheBoxEdgeForActorsAndWalls)
	{
		FLevelLocals level;
		blockmaptest::LoadFreedoomMap(level, "freedoom2.wad", "MAP01");
		// True where the sector is at least 64 high and no line but the excepted one touches the
		// box. Lines left out of the blockmap count here too, which only makes the choice
		// stricter.
		const auto roomy = [&](const DVector2 &p, double r, const Line *except)
		{
			const Sector *sector = level.PointInSector(p.X, p.Y);
			if (sector->ceilingplane.ZatPoint(p) - sector->floorplane.ZatPoint(p) < 64) return false;
			for (const Line &line : level.lines)
				if (&line != except && Touches(&line, p, r)) return false;
			return true;
		};
		const auto makeMover = [&](const DVector2 &p)
		{
			AActor *mover = PlaceActor(level, p.X, p.Y, 20, true);
			mover->flags |= AF1_SOLID;
			mover->flags3 |= AF3_ISMONSTER;
			mover->MaxStepHeight = mover->MaxDropOffHeight = 24;
			mover->MaxSlopeSteepness = 46342 / 65536.0;
			mover->pos.Z = mover->CurSector->floorplane.ZatPoint(p);
			return mover;
		};

		// An open spot, well away from every line.
		FRandom rng(77);
		const auto [x0, y0, x1, y1] = movetest::MapBounds(level);
		DVector2 spot;
		int tries = 0;
		// The clear 128 units hold every actor placed below: the farthest stands 76 away and
		// reaches 16 more, 92 in all, so no line can sway the verdicts. The counter grows only on
		// a failed try, so reaching 100000 means that nothing was found.
		do
			spot = DVector2(rng.Next(x0, x1), rng.Next(y0, y1));
		while (!roomy(spot, 128, nullptr) && ++tries < 100000);
		ASSERT_LT(tries, 100000) << "no open spot on MAP01";
		AActor *mover = makeMover(spot);
		// A power of two keeps the small step exact in floating point. The reach is the mover's
		// radius of 20 plus the other actor's 16.
		const double hair = 1.0 / 1024, reach = 20 + 16;
		// Both axes must overlap for a block: at 36 on one axis the actor is clear however close
		// it is on the other.
		const struct
		{
			double dx, dy;
			bool blocks;
		} cases[] = {
		    {reach, 0, false},
		    {reach - hair, 0, true},
		    {-reach, 0, false},
		    {-(reach - hair), 0, true},
		    {0, reach, false},
		    {0, -(reach - hair), true},
		    {reach, reach, false},
		    {reach - hair, reach - hair, true},
		    {reach - hair, reach, false},
		    {reach, -(reach - hair), false},
		    {reach + 40, 0, false},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE("offset " + std::to_string(c.dx) + ", " + std::to_string(c.dy));
			AActor *other = PlaceActor(level, spot.X + c.dx, spot.Y + c.dy, 16, true);
			other->flags |= AF1_SOLID;
			other->pos.Z = mover->pos.Z;
			FCheckPosition tm;
			EXPECT_EQ(mover->CheckPosition(spot, tm), !c.blocks);
			EXPECT_EQ(mover->BlockingMobj, c.blocks ? other : nullptr);
			// Removed before the next case, or this actor would still block there.
			other->Destroy();
		}
		mover->Destroy();

		// A long axis-aligned one-sided wall with room in front of its middle.
		int walls = 0;
		for (Line &line : level.lines)
		{
			// Only with an axis-aligned wall does a whole side of the box meet the wall at exactly
			// the radius; a slanted one would meet a corner first.
			if (line.backsector != nullptr || (line.delta.X != 0 && line.delta.Y != 0) ||
			    line.delta.Length() < 96)
				continue;
			const DVector2 mid = line.v1->p + line.delta * 0.5;
			// The unit vector to the right of the line's direction, its front side: a wall running
			// north, delta (0, 128), gives (1, 0), east.
			const DVector2 front = DVector2(line.delta.Y, -line.delta.X) * (1 / line.delta.Length());
			const DVector2 atEdge = mid + front * 20, inside = mid + front * (20 - hair);
			// Radius 40 around a point 24 out covers both tested boxes, which reach at most 40
			// from the wall and 20 to either side of its middle. Only the wall itself can then
			// stop the mover.
			if (!roomy(mid + front * 24, 40, &line) ||
			    level.PointInSector(inside.X, inside.Y) != line.frontsector)
				continue;
			SCOPED_TRACE("line " + std::to_string(line.Index()));
			AActor *wallMover = makeMover(mid + front * 24);
			FCheckPosition tm;
			EXPECT_TRUE(wallMover->CheckPosition(atEdge, tm));
			EXPECT_EQ(wallMover->BlockingLine, nullptr);
			EXPECT_FALSE(wallMover->CheckPosition(inside, tm));
			EXPECT_EQ(wallMover->BlockingLine, &line);
			wallMover->Destroy();
			if (++walls == 4) break;
		}
		// Without this count the test would pass on a map where no wall qualified.
		EXPECT_EQ(walls, 4);
		level.FreeLevel(true);
	}
} // namespace
