// Linking actors into the world: sector thing lists and blockmap links, checked against a brute
// force on every Freedoom map, the unlink that leaves no trace, the corner and edge cases of
// the block ranges, and SetOrigin through the installed link service.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/actorlinkservice.h"
#include "simulation/records/blocklink.h"
#include "simulation/records/levellocals.h"
#include "linecheck.h"
#include "simulation/actors/linegeometry.h"
#include "maplabels.h"
#include "simulation/actors/mapiterators.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/actors/worldlinks.h"

using namespace linkcheck;

namespace
{
	AActor *NewActor(FLevelLocals &level, double x, double y, double radius)
	{
		ObjTest::EnsureObjectModel();
		auto *a = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
		a->Level = &level;
		a->pos = DVector3(x, y, 0);
		a->radius = radius;
		a->Height = 56;
		a->renderradius = -1;
		return a;
	}

	// Every block list and sector list is consistent and holds exactly the expected actors.
	void ExpectListsHold(const FLevelLocals &level,
	                     const std::map<const AActor *, std::vector<int>> &expected, const std::string &where)
	{
		std::map<const AActor *, int> blockCounts;
		for (unsigned b = 0; b < level.blockLinks.Size(); b++)
		{
			FBlockLink *const *prev = &level.blockLinks[b];
			for (const FBlockLink *node = level.blockLinks[b]; node != nullptr; node = node->nextActor)
			{
				ASSERT_EQ(node->prevActor, prev) << where;
				ASSERT_EQ(node->blockIndex, int(b)) << where;
				blockCounts[node->actor]++;
				prev = &node->nextActor;
			}
		}
		size_t sectorLinked = 0;
		for (const Sector &sector : level.sectors)
		{
			AActor *const *prev = &sector.thinglist;
			for (const AActor *a = sector.thinglist; a != nullptr; a = a->snext)
			{
				ASSERT_EQ(a->sprev, prev) << where;
				ASSERT_EQ(a->CurSector, &sector) << where;
				prev = &a->snext;
				sectorLinked++;
			}
		}
		size_t expectedSectorLinked = 0;
		for (const auto &[actor, blocks] : expected)
		{
			if (!(actor->flags & AF1_NOSECTOR)) expectedSectorLinked++;
			EXPECT_EQ(blockCounts[actor], int(blocks.size())) << where;
		}
		EXPECT_EQ(sectorLinked, expectedSectorLinked) << where;
		size_t total = 0;
		for (const auto &[actor, count] : blockCounts)
			total += expected.count(actor) ? 0 : count;
		EXPECT_EQ(total, 0u) << where << ": block links of actors that are not linked";
	}

	struct FLinkService
	{
		FLinkService() { Actors_InstallLinkService(); }
		~FLinkService() { ActorLinkService.Install(nullptr); }
	};

	TEST(WorldLinks, EveryFreedoomThingLinksLikeTheBruteForceAndUnlinksWithoutATrace)
	{
		ObjTest::EnsureObjectModel();
		maptest::EnsureCVars();
		FLinkService service;
		const double radii[] = {16, 20, 64, 128, 300};
		int mapsChecked = 0, ambiguous = 0, checked = 0;
		for (const char *file : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
		{
			const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + file;
			ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
			maptest::Mount({path});
			FLevelLocals level;
			for (const std::string &label : maptest::MountedMapLabels())
			{
				level.MapName = label.c_str();
				level.SetupLevel(0, true);
				const std::string where = std::string(file) + " " + label;
				std::map<const AActor *, std::vector<int>> expected;
				std::vector<AActor *> actors;
				// Actors 4 units off every seventh line, with radii from one block to several: in
				// front of one-sided lines, on alternate sides of two-sided ones.
				unsigned i = 0;
				for (unsigned t = 0; t < level.lines.Size(); t += 7, i++)
				{
					const Line &line = level.lines[t];
					const DVector2 mid = line.v1->p + line.delta * 0.5;
					const double len = line.delta.Length();
					const double off =
					    (i % 2 || line.backsector == nullptr ? 4.0 : -4.0) / (len > 0 ? len : 1);
					AActor *a =
					    NewActor(level, mid.X + line.delta.Y * off, mid.Y - line.delta.X * off, radii[i % 5]);
					if (i % 11 == 3) a->flags |= AF1_NOBLOCKMAP;
					if (i % 13 == 5) a->flags |= AF1_NOSECTOR;
					a->LinkToWorld(nullptr);
					actors.push_back(a);
					expected[a] =
					    (a->flags & AF1_NOBLOCKMAP) ? std::vector<int>{} : BruteForceBlocks(level, a);
					EXPECT_EQ(ChainBlocks(a), expected[a]) << where << " actor " << i;
					EXPECT_EQ(a->CurSector, level.PointInSector(a->pos.X, a->pos.Y));
					EXPECT_EQ(a->subsector,
					          level.FindRenderSubsectorAt(ToFixed(a->pos.X), ToFixed(a->pos.Y)));
					// The centre's sector by the polygon test, unless the point is too close to a
					// line for the BSP's fixed point and the crossing test to agree.
					checked++;
					if (a->CurSector != nullptr && !InsideSector(*a->CurSector, a->pos.X, a->pos.Y))
					{
						bool inAny = false;
						for (const Sector &sector : level.sectors)
							inAny = inAny || InsideSector(sector, a->pos.X, a->pos.Y);
						// A sector whose every line has it on both sides (E1M6's sector 390, a
						// self-referencing trick) bounds no polygon; only the BSP sees it.
						bool selfReferencing = true;
						for (int l = 0; l < a->CurSector->linecount; l++)
							selfReferencing = selfReferencing && a->CurSector->Lines[l]->frontsector ==
							                                         a->CurSector->Lines[l]->backsector;
						// Outside every sector (past a thin wall): the BSP answers some sector.
						if (selfReferencing || !inAny ||
						    DistanceToNearestLine(level, a->pos.X, a->pos.Y) < 1.0)
							ambiguous++;
						else
						{
							std::string containing;
							for (const Sector &sector : level.sectors)
								if (InsideSector(sector, a->pos.X, a->pos.Y))
									containing += " " + std::to_string(sector.Index());
							ADD_FAILURE() << where << ": actor at (" << a->pos.X << ", " << a->pos.Y
							              << ") found sector " << a->CurSector->Index()
							              << ", which does not contain it; inside" << containing;
						}
					}
				}
				ExpectListsHold(level, expected, where);
				// Half of them move; the links follow.
				for (size_t k = 0; k < actors.size(); k += 2)
				{
					AActor *a = actors[k];
					const AActor *other = actors[(k * 7 + 3) % actors.size()];
					a->SetOrigin(other->pos.X + 3.5, other->pos.Y - 2.25, 0, false);
					expected[a] =
					    (a->flags & AF1_NOBLOCKMAP) ? std::vector<int>{} : BruteForceBlocks(level, a);
					EXPECT_EQ(ChainBlocks(a), expected[a]) << where;
				}
				ExpectListsHold(level, expected, where);
				for (AActor *a : actors)
					a->Destroy();
				ExpectListsHold(level, {}, where);
				mapsChecked++;
			}
			level.FreeLevel(true);
		}
		EXPECT_EQ(mapsChecked, 100);
		EXPECT_LT(ambiguous, checked / 50);
	}
} // namespace

namespace
{
	// SetOrigin's floor search takes the lines its link has just found instead of walking the
	// blockmap again: what it finds must be what a search of its own finds, on every map.
	TEST(WorldLinks, SetOriginFindsTheFloorsAndCeilingsASearchOfItsOwnFinds)
	{
		ObjTest::EnsureObjectModel();
		maptest::EnsureCVars();
		FLinkService service;
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
		maptest::Mount({path});
		FLevelLocals level;
		int maps = 0, shortcuts = 0, differing = 0;
		for (const std::string &label : maptest::MountedMapLabels())
		{
			level.MapName = label.c_str();
			level.SetupLevel(0, true);
			const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
			const double w = 128.0 * level.blockmapWidth, h = 128.0 * level.blockmapHeight;
			uint32_t seed = 977;
			auto next = [&seed]
			{
				seed = seed * 1664525u + 1013904223u;
				return double(seed >> 8) / double(1u << 24);
			};
			const double radii[] = {16, 20, 64};
			for (int i = 0; i < 300; i++)
			{
				AActor *a = NewActor(level, x0 + w / 2, y0 + h / 2, radii[i % 3]);
				// A render radius beyond the radius makes the link look up a second box.
				if (i % 7 == 0) a->renderradius = a->radius * 2;
				a->LinkToWorld(nullptr);
				a->SetOrigin(x0 + next() * w, y0 + next() * h, next() * 64, false);
				if (i % 7 != 0)
					EXPECT_NE(LinesOfLastLink(a), nullptr) << label;
				else
					EXPECT_EQ(LinesOfLastLink(a), nullptr) << label;
				if (LinesOfLastLink(a) != nullptr) shortcuts++;
				const double floorz = a->floorz, ceilingz = a->ceilingz, dropoffz = a->dropoffz;
				const Sector *floorsector = a->floorsector, *ceilingsector = a->ceilingsector;
				const FTexHandle floorpic = a->floorpic, ceilingpic = a->ceilingpic;
				a->FindFloorCeiling(int(OnlySpawnPos) | int(SameSector));
				const bool same = a->floorz == floorz && a->ceilingz == ceilingz && a->dropoffz == dropoffz &&
				                  a->floorsector == floorsector && a->ceilingsector == ceilingsector &&
				                  a->floorpic == floorpic && a->ceilingpic == ceilingpic;
				if (!same)
				{
					differing++;
					ADD_FAILURE() << label << ": at (" << a->pos.X << ", " << a->pos.Y << ") radius "
					              << a->radius;
				}
				a->Destroy();
			}
			maps++;
		}
		level.FreeLevel(true);
		EXPECT_EQ(maps, 32);
		EXPECT_EQ(differing, 0);
		EXPECT_GT(shortcuts, 32 * 200);
	}

	// A query running further up the stack tells the lines it has handed out by their stamps, so
	// a link must leave exactly the stamps a line query of its box leaves: the lines of the
	// box's blocks, each marked with a fresh count.
	TEST(WorldLinks, ALinkStampsTheLinesOfItsBlocksAsALineQueryOfItsBoxDoes)
	{
		ObjTest::EnsureObjectModel();
		maptest::EnsureCVars();
		FLinkService service;
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
		maptest::Mount({path});
		FLevelLocals level;
		int checked = 0;
		for (const char *label : {"MAP01", "MAP12", "MAP29"})
		{
			level.MapName = label;
			level.SetupLevel(0, true);
			const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
			const double w = 128.0 * level.blockmapWidth, h = 128.0 * level.blockmapHeight;
			uint32_t seed = 4111;
			auto next = [&seed]
			{
				seed = seed * 1664525u + 1013904223u;
				return double(seed >> 8) / double(1u << 24);
			};
			// Radii up to several blocks, and spots a little beyond the grid's edges.
			const double radii[] = {16, 20, 64, 300};
			for (int i = 0; i < 200; i++)
			{
				AActor *a = NewActor(level, x0 + w / 2, y0 + h / 2, radii[i % 4]);
				a->LinkToWorld(nullptr);
				const int before = validcount;
				a->SetOrigin(x0 - 100 + next() * (w + 200), y0 - 100 + next() * (h + 200), 0, false);
				ASSERT_NE(validcount, before) << label;
				std::set<const Line *> stamped;
				for (const Line &line : level.lines)
					if (line.validcount == validcount) stamped.insert(&line);
				std::set<const Line *> queried;
				FBlockmapLinesIterator it(&level, FBoundingBox(a->pos.X, a->pos.Y, a->radius));
				while (const Line *line = it.Next())
					EXPECT_TRUE(queried.insert(line).second) << label << ": a line handed out twice";
				EXPECT_EQ(stamped, queried)
				    << label << " at (" << a->pos.X << ", " << a->pos.Y << ") radius " << a->radius;
				a->Destroy();
				checked++;
			}
		}
		level.FreeLevel(true);
		EXPECT_EQ(checked, 600);
	}

	TEST(WorldLinks, AMapThingOnALedgeIsPushedOffItIntoItsSector)
	{
		ObjTest::EnsureObjectModel();
		maptest::EnsureCVars();
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
		maptest::Mount({path});
		FLevelLocals level;
		level.MapName = "MAP01";
		level.SetupLevel(0, true);
		int tried = 0;
		for (const Line &line : level.lines)
		{
			if (line.backsector == nullptr || line.delta.Length() < 64) continue;
			const Secplane &ff = line.frontsector->floorplane, &bf = line.backsector->floorplane;
			if (ff.normal == bf.normal && ff.D == bf.D) continue;
			const DVector2 mid = line.v1->p + line.delta * 0.5;
			const DVector2 front = DVector2(line.delta.Y, -line.delta.X) * (1 / line.delta.Length());
			const DVector2 start = mid + front * 4;
			// Only this line within reach, so only it pushes.
			bool alone = true;
			for (const Line &other : level.lines)
				alone = alone && (&other == &line || DistanceToLine(other, start.X, start.Y) > 40);
			if (!alone) continue;

			AActor *a = NewActor(level, start.X, start.Y, 16);
			a->flags4 |= AF4_FIXMAPTHINGPOS;
			const int developer = DeveloperLevel;
			DeveloperLevel = 3;
			maptest::PrintCapture capture;
			a->LinkToWorld(nullptr, true);
			DeveloperLevel = developer;
			const char *kind = line.delta.X == 0 ? "vertical" : line.delta.Y == 0 ? "horizontal" : "diagonal";
			EXPECT_NE(capture.Output().find(std::string("lies on ") + kind + " line " +
			                                std::to_string(line.Index()) + ", distance = "),
			          std::string::npos)
			    << capture.Output();
			// 12 units further into the sector it stood in, to the edge of its radius.
			EXPECT_NEAR(DistanceToLine(line, a->pos.X, a->pos.Y), 16, 0.01);
			EXPECT_EQ(a->CurSector, line.frontsector);
			EXPECT_EQ(a->Prev, a->pos);
			a->Destroy();
			if (++tried == 5) break;
		}
		EXPECT_EQ(tried, 5);
		level.FreeLevel(true);
	}

	TEST(WorldLinks, AMapThingOnALineBetweenEqualPlanesStaysWhereItIs)
	{
		ObjTest::EnsureObjectModel();
		maptest::EnsureCVars();
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
		maptest::Mount({path});
		FLevelLocals level;
		level.MapName = "MAP01";
		level.SetupLevel(0, true);
		int tried = 0;
		for (const Line &line : level.lines)
		{
			if (line.backsector == nullptr || line.backsector == line.frontsector) continue;
			const Sector &f = *line.frontsector, &b = *line.backsector;
			if (!(f.floorplane.normal == b.floorplane.normal && f.floorplane.D == b.floorplane.D &&
			      f.ceilingplane.normal == b.ceilingplane.normal && f.ceilingplane.D == b.ceilingplane.D))
				continue;
			const DVector2 mid = line.v1->p + line.delta * 0.5;
			// Only this line within reach, so nothing else could push.
			bool alone = true;
			for (const Line &other : level.lines)
				alone = alone && (&other == &line || DistanceToLine(other, mid.X, mid.Y) > 40);
			if (!alone) continue;
			AActor *a = NewActor(level, mid.X, mid.Y, 16);
			a->flags4 |= AF4_FIXMAPTHINGPOS;
			a->LinkToWorld(nullptr, true);
			EXPECT_EQ(a->pos.X, mid.X);
			EXPECT_EQ(a->pos.Y, mid.Y);
			a->Destroy();
			tried++;
		}
		EXPECT_GT(tried, 0);
		level.FreeLevel(true);
	}

	TEST(WorldLinks, TheBlockRangeOfACornerAndOfTheGridEdge)
	{
		ObjTest::EnsureObjectModel();
		FLevelLocals level;
		level.blockmapWidth = 4;
		level.blockmapHeight = 3;
		level.blockmapOrigin = DVector2(-256, -128);
		level.blockLinks.Resize(12);
		struct Case
		{
			const char *what;
			double x, y, radius;
			std::vector<int> blocks;
		} cases[] = {
		    {"a corner of four blocks, row by row", 0, 0, 20, {1, 2, 5, 6}},
		    {"10 units before the origin, radius 5: column 0", -266, 0, 5, {0, 4}},
		    {"wholly before the grid", -600, 0, 5, {}},
		    {"wholly past the grid", 600, 0, 5, {}},
		    {"larger than the grid", 0, 0, 5000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
		    {"a NaN position", std::nan(""), 0, 5, {}},
		};
		for (const Case &c : cases)
		{
			AActor *a = NewActor(level, c.x, c.y, c.radius);
			a->flags |= AF1_NOSECTOR;
			a->LinkToWorld(nullptr);
			EXPECT_EQ(ChainBlocks(a), c.blocks) << c.what;
			a->Destroy();
			for (FBlockLink *head : level.blockLinks)
				EXPECT_EQ(head, nullptr) << c.what;
		}
	}
} // namespace
