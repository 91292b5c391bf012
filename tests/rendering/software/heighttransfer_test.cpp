// Height transfers seen by the software renderer: a deep-water sector shows its control sector's
// floor as a water line, and a viewer under it sees the control sector's flats and light; a fake
// ceiling seen from above it shows the control ceiling as a floor. The fixture is a UDMF map the
// test writes, in which each effect has a plain twin room built as the effect should look. The
// model is the twin's view from the same place: the effect's view must show the same pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/records/levellocals.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "udmfscene.h"

namespace
{
	struct RoomSpec
	{
		double floor, ceiling;
		const char *floorFlat, *ceilingFlat;
		int light;
	};

	// Pairs at x = 1024·i: a plain west half 0…256 (floor 0, ceiling 128) open through a two-sided
	// line into the east half 256…512 that the table gives. Pair 0's east half is deep water under
	// control room 5; pair 1 is what it should look like from above the water line, pair 2 from
	// below it. Pair 3's east half has a fake ceiling from control room 6; pair 4 is its look from
	// above. The control rooms stand alone at x 5120 and 6144.
	const RoomSpec Pairs[] = {{0, 128, "FLOOR4_8", "CEIL3_5", 160},
	                          {64, 128, "FLOOR4_8", "CEIL3_5", 160},
	                          {0, 64, "FLAT14", "FLAT5_4", 96},
	                          {0, 128, "FLOOR4_8", "CEIL3_5", 160},
	                          {48, 128, "FLAT5_4", "FLAT14", 120}};
	const RoomSpec Controls[] = {{64, 128, "FLAT14", "FLAT5_4", 96}, {0, 48, "FLAT5_4", "FLAT14", 120}};

	std::string HeightTransferMap()
	{
		std::string text = "namespace = \"Korva\";\n";
		int vertex = 0, sector = 0, side = 0;
		auto vertexAt = [&](double x, double y)
		{
			text += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
			return vertex++;
		};
		auto sectorOf = [&](const RoomSpec &r)
		{
			text += "sector { heightfloor = " + std::to_string(int(r.floor)) +
			        "; heightceiling = " + std::to_string(int(r.ceiling)) + "; texturefloor = \"" +
			        r.floorFlat + "\"; textureceiling = \"" + r.ceilingFlat +
			        "\"; lightlevel = " + std::to_string(r.light) + "; }\n";
			return sector++;
		};
		auto sideOf = [&](int s, bool twoSided)
		{
			text += "sidedef { sector = " + std::to_string(s) + "; " +
			        (twoSided ? "texturetop = \"STARTAN3\"; texturebottom = \"BROWN1\";"
			                  : "texturemiddle = \"STARTAN3\";") +
			        " }\n";
			return side++;
		};
		auto wall = [&](int v1, int v2, int s)
		{
			const int front = sideOf(s, false);
			text += "linedef { v1 = " + std::to_string(v1) + "; v2 = " + std::to_string(v2) +
			        "; sidefront = " + std::to_string(front) + "; blocking = true; }\n";
		};
		const RoomSpec west{0, 128, "FLOOR4_8", "CEIL3_5", 160};
		for (int p = 0; p < 5; p++)
		{
			const double x = 1024.0 * p;
			const int a = vertexAt(x, 0), b = vertexAt(x, 256), c = vertexAt(x + 256, 256),
			          d = vertexAt(x + 256, 0), e = vertexAt(x + 512, 256), f = vertexAt(x + 512, 0);
			const int n = sectorOf(west), east = sectorOf(Pairs[p]);
			wall(a, b, n);
			wall(b, c, n);
			wall(d, a, n);
			const int front = sideOf(n, true), back = sideOf(east, true);
			text += "linedef { v1 = " + std::to_string(c) + "; v2 = " + std::to_string(d) +
			        "; sidefront = " + std::to_string(front) + "; sideback = " + std::to_string(back) +
			        "; twosided = true; }\n";
			wall(c, e, east);
			wall(e, f, east);
			wall(f, d, east);
		}
		for (int k = 0; k < 2; k++)
		{
			const double x = 5120.0 + 1024 * k;
			const int a = vertexAt(x, 0), b = vertexAt(x, 256), c = vertexAt(x + 256, 256),
			          d = vertexAt(x + 256, 0);
			const int s = sectorOf(Controls[k]);
			wall(a, b, s);
			wall(b, c, s);
			wall(c, d, s);
			wall(d, a, s);
		}
		return text;
	}

	class HeightTransfers : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;
		static inline bool Ready = false;

		static void SetUpTestSuite()
		{
			Level = udmfscene::Load(Engine, HeightTransferMap());
			if (Level == nullptr) return;
			Ready = Level->sectors.Size() == 12;
			if (!Ready) return;
			// The transfers, as the map-start special sets them.
			East(0).heightsec = &Level->sectors[10];
			East(3).heightsec = &Level->sectors[11];
			// The control plane seen from its other side lies a hair beyond it: so do the twins'.
			East(2).ceilingplane.SetAtHeight(64 - 1.0 / 65536, 1);
			East(4).floorplane.SetAtHeight(48 + 1.0 / 65536, 0);
			// Walls keep the real sector's texture anchors: the twins take them too.
			for (int p : {1, 2, 4})
				for (int pos : {SECTOR_FLOOR, SECTOR_CEILING})
					East(p).SetPlaneTexZ(pos, East(0).GetPlaneTexZ(pos));
		}
		static void TearDownTestSuite() { udmfscene::Free(Engine, Level); }

		void SetUp() override { TARVEX_REQUIRE(Ready, "Freedoom WADs not downloaded"); }
		void TearDown() override { r_scene_multithreaded->SetValue("1"); }

		static Sector &East(int pair) { return Level->sectors[size_t(pair * 2 + 1)]; }

		std::vector<uint8_t> Draw(RenderScene &scene, DCanvas &canvas, const DVector3 &eye, double yaw,
		                          int threads = 1)
		{
			return udmfscene::Draw(Level, scene, canvas, eye, yaw, threads);
		}
	};

	using udmfscene::Alike;

	struct ViewCase
	{
		const char *what;
		int pair, twin;
		double x, z, yaw;
	};

	TEST_F(HeightTransfers, EachTransferLooksLikeItsPlainTwinRoom)
	{
		const ViewCase cases[] = {
		    // From the dry west half, over the water line: the water is the east half's floor.
		    {"deep water from beside it", 0, 1, 100, 100, 0},
		    {"deep water from beside it, turned", 0, 1, 100, 100, 20},
		    // In the water over the water line: the same, the sector's own light.
		    {"above the water line", 0, 1, 300, 100, 0},
		    // Under the water line: the control room's flats and light, the water line a ceiling.
		    {"under the water line", 0, 2, 300, 32, 0},
		    {"under the water line, turned", 0, 2, 300, 32, 340},
		    // Over a fake ceiling: the control ceiling is the floor, in the control room's look.
		    {"over the fake ceiling", 3, 4, 300, 80, 0},
		};
		RenderScene scene;
		for (bool bgra : {false, true})
		{
			DCanvas canvas(320, 200, bgra);
			for (const ViewCase &c : cases)
			{
				SCOPED_TRACE(std::string(c.what) + (bgra ? ", true colour" : ", 8-bit"));
				const std::vector<uint8_t> seen =
				    Draw(scene, canvas, DVector3(1024.0 * c.pair + c.x, 128, c.z), c.yaw);
				const std::vector<uint8_t> twin =
				    Draw(scene, canvas, DVector3(1024.0 * c.twin + c.x, 128, c.z), c.yaw);
				// Without the transfer the picture is plainly another.
				Sector *control = East(c.pair).heightsec;
				East(c.pair).heightsec = nullptr;
				const std::vector<uint8_t> plain =
				    Draw(scene, canvas, DVector3(1024.0 * c.pair + c.x, 128, c.z), c.yaw);
				East(c.pair).heightsec = control;
				EXPECT_LT(Alike(plain, twin), 0.9);
				EXPECT_TRUE(seen == twin) << Alike(seen, twin) << " alike";
				// The picture does not depend on how the columns are shared out.
				EXPECT_TRUE(Draw(scene, canvas, DVector3(1024.0 * c.pair + c.x, 128, c.z), c.yaw, 3) == seen);
			}
		}
	}

	TEST_F(HeightTransfers, TheWalkRecordsWhichSideOfTheControlPlanesTheViewIsOn)
	{
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		SceneBspPass &pass = *scene.MainContext().BspPass;
		Sector scratch;
		const struct
		{
			int pair;
			double z;
			int side, floorLight;
		} cases[] = {{0, 32, 1, 96}, {0, 100, 0, 160}, {3, 80, 2, 120}, {3, 24, 0, 160}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE("pair " + std::to_string(c.pair) + " at " + std::to_string(c.z));
			Draw(scene, canvas, DVector3(1024.0 * c.pair + 300, 128, c.z), 0);
			int floorLight = -1, ceilingLight = -1;
			Sector *seen = pass.SubstituteControlSector(&East(c.pair), &scratch, &floorLight, &ceilingLight);
			EXPECT_EQ(pass.ControlSide, c.side);
			EXPECT_EQ(floorLight, c.floorLight);
			EXPECT_EQ(ceilingLight, c.floorLight);
			EXPECT_EQ(seen, &scratch) << "a transfer always sees the scratch copy";
		}
		// A sector that ignores its transfer is itself.
		East(0).MoreFlags |= SECMF_IGNOREHEIGHTSEC;
		EXPECT_EQ(pass.SubstituteControlSector(&East(0), &scratch, nullptr, nullptr), &East(0));
		EXPECT_EQ(pass.ControlSide, 0);
		East(0).MoreFlags &= ~SECMF_IGNOREHEIGHTSEC;
	}
} // namespace
