// 3D floors in the software view: a solid 3D floor filling a small sector in the middle of a
// room, seen from around and above it, against a twin room whose middle sector is simply raised
// to the 3D floor's top with its lower walls in the 3D floor's side texture. The model is the
// twin: the two must draw the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "presentation/swrenderer/floorclip3d.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "udmfscene.h"

EXTERN_CVAR(Bool, r_3dfloors);

namespace
{
	// Rooms 512 square, floor 0, ceiling 128, each with a 64-square middle sector round its
	// centre, at x = y = 2048·i (diagonal apart, so no partition crosses another room). Room 0's
	// middle (tag 1) holds a solid 3D floor from 0 to 48, room 2's (tag 2) one from 80 to the
	// ceiling; room 1 is room 0's twin with its middle raised to 48, room 3 room 2's with its
	// middle's ceiling lowered to 80, their lower or upper walls in the 3D floors' side texture.
	// The control sectors stand alone far off.
	struct MiddleSpec
	{
		int floor, ceiling;
		const char *floorFlat, *ceilingFlat;
		int tag;
		bool lowerWall, upperWall;
	};
	const MiddleSpec Middles[] = {{0, 128, "FLOOR4_8", "CEIL3_5", 1, false, false},
	                              {48, 128, "CEIL3_5", "CEIL3_5", 0, true, false},
	                              {0, 128, "FLOOR4_8", "CEIL3_5", 2, false, false},
	                              {0, 80, "FLOOR4_8", "FLAT14", 0, false, true}};

	std::string Floor3DMap()
	{
		std::string map = "namespace = \"Korva\";\n";
		int vertex = 0, side = 0, sectors = 0;
		auto square = [&](double cx, double cy, double half)
		{
			const int first = vertex;
			for (auto [x, y] : {std::pair{cx - half, cy - half}, std::pair{cx + half, cy - half},
			                    std::pair{cx + half, cy + half}, std::pair{cx - half, cy + half}})
			{
				map += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
				vertex++;
			}
			return first;
		};
		auto sector = [&](int floor, int ceiling, const char *floorFlat, const char *ceilingFlat, int tag)
		{
			map += "sector { heightfloor = " + std::to_string(floor) +
			       "; heightceiling = " + std::to_string(ceiling) + "; texturefloor = \"" + floorFlat +
			       "\"; textureceiling = \"" + ceilingFlat + "\"; lightlevel = 160;" +
			       (tag != 0 ? " id = " + std::to_string(tag) + ";" : "") + " }\n";
			return sectors++;
		};
		for (int i = 0; i < 4; i++)
		{
			const double corner = 2048.0 * i;
			const MiddleSpec &m = Middles[i];
			const int room = sector(0, 128, "FLOOR4_8", "CEIL3_5", 0);
			const int middle = sector(m.floor, m.ceiling, m.floorFlat, m.ceilingFlat, m.tag);
			// The room's walls run clockwise so that they face in.
			const int outer = square(corner + 256, corner + 256, 256);
			for (int k = 0; k < 4; k++)
			{
				map += "sidedef { sector = " + std::to_string(room) + "; texturemiddle = \"STARTAN3\"; }\n";
				map += "linedef { v1 = " + std::to_string(outer + (k + 1) % 4) +
				       "; v2 = " + std::to_string(outer + k) + "; sidefront = " + std::to_string(side++) +
				       "; blocking = true; }\n";
			}
			// The middle sector's lines run counter-clockwise: their front faces the room. An upper
			// wall hangs from the room's ceiling, as a 3D floor's side does from its top.
			const int inner = square(corner + 256, corner + 256, 32);
			for (int k = 0; k < 4; k++)
			{
				map += "sidedef { sector = " + std::to_string(room) + ";" +
				       (m.lowerWall ? " texturebottom = \"BROWN1\";" : "") +
				       (m.upperWall ? " texturetop = \"BROWN1\";" : "") + " }\n";
				map += "sidedef { sector = " + std::to_string(middle) + "; }\n";
				map += "linedef { v1 = " + std::to_string(inner + k) +
				       "; v2 = " + std::to_string(inner + (k + 1) % 4) +
				       "; sidefront = " + std::to_string(side) + "; sideback = " + std::to_string(side + 1) +
				       "; twosided = true;" + (m.upperWall ? " dontpegtop = true;" : "") + " }\n";
				side += 2;
			}
		}
		// The control sectors, each first line giving its tag a solid 3D floor of its heights.
		const struct
		{
			int floor, ceiling;
			const char *floorFlat, *ceilingFlat;
			int tag;
		} controls[] = {{0, 48, "FLAT14", "CEIL3_5", 1}, {80, 128, "FLAT14", "CEIL3_5", 2}};
		for (int c = 0; c < 2; c++)
		{
			const int control = sector(controls[c].floor, controls[c].ceiling, controls[c].floorFlat,
			                           controls[c].ceilingFlat, 0);
			const int box = square(10000 + 200 * c, 10000 + 200 * c, 32);
			for (int k = 0; k < 4; k++)
			{
				map += "sidedef { sector = " + std::to_string(control) + "; texturemiddle = \"BROWN1\"; }\n";
				map += "linedef { v1 = " + std::to_string(box + (k + 1) % 4) +
				       "; v2 = " + std::to_string(box + k) + "; sidefront = " + std::to_string(side++) +
				       "; blocking = true;" +
				       (k == 0 ? " special = 160; arg0 = " + std::to_string(controls[c].tag) +
				                     "; arg1 = 1; arg2 = 0; arg3 = 255;"
				               : "") +
				       " }\n";
			}
		}
		return map;
	}

	class Floors3D : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;

		static void SetUpTestSuite() { Level = udmfscene::Load(Engine, Floor3DMap()); }
		static void TearDownTestSuite() { udmfscene::Free(Engine, Level); }

		void SetUp() override
		{
			TARVEX_REQUIRE(Level != nullptr && Level->sectors.Size() == 10, "Freedoom WADs not downloaded");
		}
		void TearDown() override
		{
			r_3dfloors->SetValue("1");
			r_scene_multithreaded->SetValue("1");
		}

	public:
		std::vector<uint8_t> Draw(RenderScene &scene, DCanvas &canvas, const DVector3 &eye, double yaw,
		                          int threads = 1)
		{
			return udmfscene::Draw(Level, scene, canvas, eye, yaw, threads);
		}
	};

	struct ViewCase
	{
		double x, y, z, yaw;
	};

	// Room `floors`' view and its twin's from the same places, alike but for a few pixels where
	// the 3D floor's plane and the sector's round an edge differently; the same on 3 threads;
	// with r_3dfloors 0 the plain room, plainly another picture.
	void ExpectLikeTwin(Floors3D &fixture, RenderScene &scene, int floors, const std::vector<ViewCase> &views)
	{
		const double a = 2048.0 * floors, b = 2048.0 * (floors + 1);
		for (bool bgra : {false, true})
		{
			DCanvas canvas(320, 200, bgra);
			for (const ViewCase &v : views)
			{
				SCOPED_TRACE(std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
				             " at " + std::to_string(v.yaw) + (bgra ? ", true colour" : ", 8-bit"));
				const DVector3 eye(a + v.x, a + v.y, v.z);
				const std::vector<uint8_t> floor3D = fixture.Draw(scene, canvas, eye, v.yaw);
				const std::vector<uint8_t> twin =
				    fixture.Draw(scene, canvas, DVector3(b + v.x, b + v.y, v.z), v.yaw);
				EXPECT_GE(udmfscene::Alike(floor3D, twin), 0.995);
				EXPECT_TRUE(fixture.Draw(scene, canvas, eye, v.yaw, 3) == floor3D) << "on 3 threads";
				r_3dfloors->SetValue("0");
				EXPECT_LT(udmfscene::Alike(fixture.Draw(scene, canvas, eye, v.yaw), twin), 0.995)
				    << "r_3dfloors 0 shows the plain room";
				r_3dfloors->SetValue("1");
			}
		}
	}

	TEST_F(Floors3D, ASolid3DFloorLooksLikeASectorRaisedToItsTop)
	{
		const Sector &middle = Level->sectors[1];
		ASSERT_NE(middle.e, nullptr);
		ASSERT_EQ(middle.e->ffloors.Size(), 1u) << "the map start gave the middle sector its 3D floor";
		RenderScene scene;
		// From above its top, and below it where only its sides show.
		ExpectLikeTwin(*this, scene, 0,
		               {{100, 256, 80, 0},
		                {100, 180, 80, 20},
		                {420, 400, 90, 225},
		                {256, 60, 70, 90},
		                {100, 256, 30, 0},
		                {120, 300, 20, 340}});
	}

	TEST_F(Floors3D, ASolid3DFloorOverheadLooksLikeASectorsLoweredCeiling)
	{
		ASSERT_EQ(Level->sectors[5].e->ffloors.Size(), 1u);
		RenderScene scene;
		// From under its bottom, and from above its bottom where only its sides show.
		ExpectLikeTwin(*this, scene, 2,
		               {{100, 256, 41, 0}, {100, 180, 30, 20}, {420, 400, 50, 225}, {100, 256, 100, 0}});
	}

	// Half translucent, the 3D floor's top shows the room behind blended in: where the solid
	// top covers the room, the translucent one is neither the solid picture nor the room. (The
	// sides are left out, so that only the top is compared.)
	TEST_F(Floors3D, ATranslucent3DFloorsTopShowsTheRoomThroughIt)
	{
		F3DFloor *f = Level->sectors[1].e->ffloors[0];
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		const DVector3 eye(150, 256, 100);
		const int32_t alpha = f->alpha;
		const uint32_t flags = f->flags;
		f->flags &= ~uint32_t(FF_RENDERSIDES);
		const std::vector<uint8_t> solid = Draw(scene, canvas, eye, 0);
		r_3dfloors->SetValue("0");
		const std::vector<uint8_t> room = Draw(scene, canvas, eye, 0);
		r_3dfloors->SetValue("1");
		f->alpha = 128;
		f->flags |= FF_TRANSLUCENT;
		const std::vector<uint8_t> translucent = Draw(scene, canvas, eye, 0);
		EXPECT_TRUE(Draw(scene, canvas, eye, 0, 3) == translucent) << "on 3 threads";
		f->alpha = alpha;
		f->flags = flags;
		size_t covered = 0, blended = 0;
		for (size_t i = 0; i < solid.size(); i++)
			if (solid[i] != room[i])
			{
				covered++;
				blended += translucent[i] != solid[i] && translucent[i] != room[i];
			}
		EXPECT_GT(covered, 2000u);
		EXPECT_GE(blended * 2, covered) << blended << " of " << covered;
	}
} // namespace
