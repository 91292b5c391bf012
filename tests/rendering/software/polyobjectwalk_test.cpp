// Polyobjects in the software view: a subsector they stand in is walked through its small BSP,
// which orders their walls against the subsector's own. The fixture is a text map written here:
// room A with a square pillar built of ordinary walls, and room B alike but empty, into whose
// middle a polyobject of the pillar's shape and textures is moved. The
// model is room A: seen from the same place, room B with its polyobject must show the same
// picture. A second map adds another polyobject standing in room B from the start, with the
// first one starting in room A.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simulation/actors/polyobjactors.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/gamedata/thingnumbers.h"
#include "presentation/renderview/polyobjpieces.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/polyobj.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/polyobjects.h"
#include "udmfscene.h"

namespace
{
	constexpr double RoomB = 2048; // room B's corner, diagonal from A so no partition crosses it

	// Rooms 512 square, floor 0, ceiling 128. A's pillar is the 32-square round (256, 256), its
	// walls facing out; the polyobject's outline is the same square round (6000, 6000), outside
	// every room, and its start spot is 64 east of B's middle. With `two`, that start spot is in
	// room A instead, and a second polyobject of that shape, its outline round (7000, 7000),
	// starts in room B's south-east.
	constexpr double FirstStartInA[2] = {128, 420};
	constexpr double SecondStartInB[2] = {RoomB + 400, RoomB + 120};

	std::string PolyobjectMap(bool two)
	{
		std::string map = "namespace = \"Korva\";\n";
		int vertex = 0, side = 0;
		auto square = [&](double cx, double cy, double half)
		{
			const int first = vertex;
			// Counter-clockwise: the front sides face out.
			for (auto [x, y] : {std::pair{cx - half, cy - half}, std::pair{cx + half, cy - half},
			                    std::pair{cx + half, cy + half}, std::pair{cx - half, cy + half}})
			{
				map += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
				vertex++;
			}
			return first;
		};
		auto lines = [&](int first, int sector, bool clockwise, const char *extra)
		{
			for (int k = 0; k < 4; k++)
			{
				map += "sidedef { sector = " + std::to_string(sector) +
				       "; texturemiddle = \"STARTAN3\"; offsetx = " + std::to_string(k * 8) + "; }\n";
				const int a = first + k, b = first + (k + 1) % 4;
				map += "linedef { v1 = " + std::to_string(clockwise ? b : a) +
				       "; v2 = " + std::to_string(clockwise ? a : b) +
				       "; sidefront = " + std::to_string(side++) + "; blocking = true;" +
				       (k == 0 ? extra : "") + " }\n";
			}
		};
		for (double corner : {0.0, RoomB})
		{
			const int s = corner == 0 ? 0 : 1;
			map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR4_8\"; "
			       "textureceiling = \"CEIL3_5\"; lightlevel = 176; }\n";
			// The room's walls run clockwise so that they face in.
			lines(square(corner + 256, corner + 256, 256), s, true, "");
		}
		lines(square(256, 256, 16), 0, false, "");
		lines(square(6000, 6000, 16), 1, false, " special = 1; arg0 = 1;");
		map += "thing { x = 6000.0; y = 6000.0; type = 9300; angle = 1; }\n";
		auto startSpot = [&](double x, double y, int number)
		{
			map += "thing { x = " + std::to_string(x) + "; y = " + std::to_string(y) +
			       "; type = 9301; angle = " + std::to_string(number) + "; }\n";
		};
		if (!two)
		{
			startSpot(RoomB + 320, RoomB + 256, 1);
			return map;
		}
		startSpot(FirstStartInA[0], FirstStartInA[1], 1);
		lines(square(7000, 7000, 16), 1, false, " special = 1; arg0 = 2;");
		map += "thing { x = 7000.0; y = 7000.0; type = 9300; angle = 2; }\n";
		startSpot(SecondStartInB[0], SecondStartInB[1], 2);
		return map;
	}

	template <unsigned Polyobjects> class PolyobjectRooms : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;
		static inline bool Ready = false;

		static void SetUpTestSuite()
		{
			Level = udmfscene::Load(Engine, PolyobjectMap(Polyobjects == 2),
			                        []
			                        {
				                        Actors_InstallPlaySimService();
				                        Actors_InstallPolyobjService();
				                        for (int i = 0; i < 2; i++)
				                        {
					                        MapThingTypeEntry entry;
					                        entry.Special = int16_t(11 + i);
					                        EditorNumberTable[9300 + i] = entry;
				                        }
			                        });
			if (Level == nullptr) return;
			Ready = Level->sectors.Size() == 2 && Level->Polyobjects.Size() == Polyobjects;
			if (Ready) PolyobjPieces.Update(Level, true);
		}
		static void TearDownTestSuite()
		{
			udmfscene::Free(Engine, Level);
			PlaySimService.Install(nullptr);
			PolyobjActorService.Install(nullptr);
			for (int i = 0; i < 2; i++)
				EditorNumberTable.Remove(9300 + i);
		}

		void SetUp() override { TARVEX_REQUIRE(Ready, "Freedoom WADs not downloaded"); }
		void TearDown() override { r_scene_multithreaded->SetValue("1"); }

		std::vector<uint8_t> Draw(RenderScene &scene, DCanvas &canvas, const DVector3 &eye, double yaw,
		                          int threads = 1)
		{
			return udmfscene::Draw(Level, scene, canvas, eye, yaw, threads);
		}

		// The columns in which two 320-wide pictures differ.
		static std::vector<int> DifferingColumns(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
		{
			std::vector<int> columns;
			const size_t bytes = a.size() / (320 * 200);
			for (int x = 0; x < 320; x++)
				for (int y = 0; y < 200; y++)
				{
					const size_t at = (size_t(y) * 320 + size_t(x)) * bytes;
					if (std::equal(a.begin() + ptrdiff_t(at), a.begin() + ptrdiff_t(at + bytes),
					               b.begin() + ptrdiff_t(at)))
						continue;
					columns.push_back(x);
					break;
				}
			return columns;
		}

		// Moves polyobject 1 by `d` and sorts its pieces into the subsectors again, as each
		// frame does.
		static void MovePolyobject(const DVector2 &d)
		{
			Polyobj *po = Level->GetPolyobj(1);
			ASSERT_NE(po, nullptr);
			ASSERT_TRUE(po->Move(d, true));
			PolyobjPieces.Update(Level, true);
		}
	};

	using PolyobjectWalk = PolyobjectRooms<1>;
	using TwoPolyobjectWalk = PolyobjectRooms<2>;

	// The polyobject starts 64 east of where A's pillar stands in A, and is moved there: its
	// small BSPs are rebuilt where it now stands.
	TEST_F(PolyobjectWalk, APolyobjectMovedToThePillarsPlaceLooksLikeThePillar)
	{
		ASSERT_NEAR(Level->Polyobjects[0].StartSpot.X, RoomB + 320, 1e-9) << "moved to its start spot";
		RenderScene scene;
		const struct
		{
			double x, y, yaw;
		} views[] = {{100, 256, 0}, {100, 200, 15}, {420, 420, 225}, {256, 40, 90}};
		DCanvas small(320, 200, false);
		const DVector3 first(RoomB + 100, RoomB + 256, 41);
		const std::vector<uint8_t> before = Draw(scene, small, first, 0);
		EXPECT_GT(DifferingColumns(before, Draw(scene, small, DVector3(100, 256, 41), 0)).size(), 10u)
		    << "where it starts it is not where the pillar is";
		MovePolyobject(DVector2(-64, 0));
		std::vector<Subsector *> holding;
		for (Subsector &sub : Level->subsectors)
			if (PolyobjPieces.InSubsector(Level, &sub) != nullptr) holding.push_back(&sub);
		ASSERT_FALSE(holding.empty()) << "its pieces stand in the room's subsectors";
		for (bool bgra : {false, true})
		{
			DCanvas canvas(320, 200, bgra);
			for (const auto &v : views)
			{
				SCOPED_TRACE(std::to_string(v.x) + ", " + std::to_string(v.y) + " at " +
				             std::to_string(v.yaw) + (bgra ? ", true colour" : ", 8-bit"));
				const std::vector<uint8_t> pillar = Draw(scene, canvas, DVector3(v.x, v.y, 41), v.yaw);
				const DVector3 eye(RoomB + v.x, RoomB + v.y, 41);
				const std::vector<uint8_t> poly = Draw(scene, canvas, eye, v.yaw);
				// Seen on a corner, the column the two walls share goes to the one the walk
				// meets first, and the two trees meet them in different orders.
				EXPECT_LE(DifferingColumns(poly, pillar).size(), 1u);
				EXPECT_TRUE(Draw(scene, canvas, eye, v.yaw, 3) == poly) << "on 3 threads";
			}
		}
		for (Subsector *sub : holding)
		{
			const FPolyBSP *bsp = PolyobjPieces.BuiltPolyBSP(Level, sub);
			ASSERT_NE(bsp, nullptr) << "built on demand";
			EXPECT_FALSE(bsp->dirty);
		}
		MovePolyobject(DVector2(64, 0));
		EXPECT_TRUE(Draw(scene, small, first, 0) == before) << "and back";
	}

	// Room B's small BSP is built for the second polyobject alone; then the first moves from
	// room A into it. The next frame must show it there, as a store that never saw the old
	// frame draws it.
	TEST_F(TwoPolyobjectWalk, APolyobjectMovingIntoASubsectorWithABuiltBspIsDrawnThere)
	{
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		const DVector3 eye(RoomB + 100, RoomB + 256, 41);
		const std::vector<uint8_t> without = Draw(scene, canvas, eye, 0);
		std::vector<const Subsector *> built;
		for (const Subsector &sub : Level->subsectors)
			if (const FPolyBSP *bsp = PolyobjPieces.BuiltPolyBSP(Level, &sub); bsp != nullptr && !bsp->dirty)
				built.push_back(&sub);
		ASSERT_FALSE(built.empty()) << "the second polyobject's subsectors were walked";
		MovePolyobject(DVector2(RoomB + 256 - FirstStartInA[0], RoomB + 256 - FirstStartInA[1]));
		bool intoBuilt = false;
		for (const FPolyPiece *piece = PolyobjPieces.OfPolyobj(Level, Level->GetPolyobj(1)); piece != nullptr;
		     piece = piece->snext)
			intoBuilt |= std::find(built.begin(), built.end(), piece->subsector) != built.end();
		ASSERT_TRUE(intoBuilt) << "it moved into a subsector whose BSP was built";
		const std::vector<uint8_t> moved = Draw(scene, canvas, eye, 0);
		EXPECT_GT(DifferingColumns(moved, without).size(), 10u) << "it is drawn where it now stands";
		PolyobjPieces.Forget();
		PolyobjPieces.Update(Level, true);
		EXPECT_TRUE(Draw(scene, canvas, eye, 0) == moved) << "as a fresh store draws it";
	}
} // namespace
