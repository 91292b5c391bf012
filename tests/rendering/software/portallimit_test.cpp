// How many portal views one frame draws: a fan of 1,001 thin rooms ahead of the eye, each a
// wedge between two rays from it, so that every wedge owns its own screen columns, each with a
// ceiling of its own height (so each is a plane of its own) showing a far room as a stacked
// sector does. One render thread draws at most 1,000 portal views; the plane past them is drawn
// plain, as it is with r_skyboxes off. The model is the same picture with r_skyboxes off: a
// ceiling column showing only what it shows there is a plain column.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "udmfscene.h"
#include "presentation/swrenderer/portals.h"
#include "simulation/world/portals.h"

EXTERN_CVAR(Bool, r_skyboxes);

namespace
{
	constexpr int Wedges = 1001;
	constexpr double PI = 3.14159265358979323846;

	// The eye sits at the origin looking east. The near room's east side is the fan's near arc
	// (radius 512, from -50 to 50 degrees), its west side two walls behind the eye; wedge i lies
	// between the rays at angles a_i and a_(i+1), from radius 512 to 2,048. The far room
	// lies at x 8,000.
	std::string FanMap()
	{
		std::string map = "namespace = \"Korva\";\n";
		auto num = [](double v) { return std::to_string(v); };
		auto vertex = [&](double x, double y)
		{ map += "vertex { x = " + num(x) + "; y = " + num(y) + "; }\n"; };
		const double r1 = 512, r2 = 2048;
		for (int i = 0; i <= Wedges; i++)
		{
			const double a = (-50.0 + 100.0 * i / Wedges) * PI / 180;
			vertex(r1 * std::cos(a), r1 * std::sin(a)); // 2i
			vertex(r2 * std::cos(a), r2 * std::sin(a)); // 2i + 1
		}
		const int behind = 2 * (Wedges + 1);
		const double edge = r1 * std::sin(50 * PI / 180);
		vertex(-128, edge);  // behind
		vertex(-128, -edge); // behind + 1
		const int box = behind + 2;
		vertex(8000, 0), vertex(8000, 256), vertex(8256, 256), vertex(8256, 0);

		// Sector 0 the near room, 1..Wedges the wedges, Wedges + 1 the far room.
		map += "sector { heightfloor = 0; heightceiling = 1200; texturefloor = \"FLOOR4_8\"; "
		       "textureceiling = \"CEIL3_5\"; lightlevel = 160; }\n";
		// Ceilings of 1,001 heights, the highest ahead and the lowest at the edges, so that each
		// is seen above its far wall.
		for (int i = 0; i < Wedges; i++)
			map += "sector { heightfloor = 0; heightceiling = " +
			       std::to_string(1128 - 2 * std::abs(i - Wedges / 2) - (i > Wedges / 2 ? 1 : 0)) +
			       "; texturefloor = \"FLOOR4_8\"; textureceiling = \"CEIL3_5\"; lightlevel = 160; }\n";
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT5_4\"; "
		       "textureceiling = \"CEIL3_5\"; lightlevel = 160; }\n";

		int sides = 0;
		auto side = [&](int sector, const char *middle, const char *top)
		{
			map += "sidedef { sector = " + std::to_string(sector) + ";";
			if (middle != nullptr) map += std::string(" texturemiddle = \"") + middle + "\";";
			if (top != nullptr) map += std::string(" texturetop = \"") + top + "\";";
			map += " }\n";
			return sides++;
		};
		auto line = [&](int v1, int v2, int front, int back)
		{
			map += "linedef { v1 = " + std::to_string(v1) + "; v2 = " + std::to_string(v2) +
			       "; sidefront = " + std::to_string(front);
			map += back >= 0 ? "; sideback = " + std::to_string(back) + "; twosided = true; }\n"
			                 : "; blocking = true; }\n";
		};
		// The near arc: each piece seen from the near room, the wedge behind it.
		for (int i = 0; i < Wedges; i++)
			line(2 * (i + 1), 2 * i, side(0, nullptr, "STARTAN3"), side(1 + i, nullptr, nullptr));
		line(0, behind + 1, side(0, "STARTAN3", nullptr), -1);
		line(behind + 1, behind, side(0, "STARTAN3", nullptr), -1);
		line(behind, 2 * Wedges, side(0, "STARTAN3", nullptr), -1);
		// Every line has its room on its right. The rays between wedges (the one clockwise of the
		// ray in front), the outer rays and the far arc.
		for (int i = 1; i < Wedges; i++)
			line(2 * i, 2 * i + 1, side(i, nullptr, "BROWN1"), side(1 + i, nullptr, "BROWN1"));
		line(1, 0, side(1, "BROWN1", nullptr), -1);
		line(2 * Wedges, 2 * Wedges + 1, side(Wedges, "BROWN1", nullptr), -1);
		for (int i = 0; i < Wedges; i++)
			line(2 * i + 3, 2 * i + 1, side(1 + i, "BROWN1", nullptr), -1);
		for (int k = 0; k < 4; k++)
			line(box + k, box + (k + 1) % 4, side(Wedges + 1, "STARTAN3", nullptr), -1);
		return map;
	}

	class PortalLimit : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;
		static inline int ShownPortal = 0;

		static void SetUpTestSuite()
		{
			Level = udmfscene::Load(Engine, FanMap());
			if (Level == nullptr || Level->sectors.Size() != Wedges + 2) return;
			// The ceilings show the far room, as a stacked sector 8,000 east would.
			ShownPortal = int(Level->GetPortal(PORTS_PORTAL, SECTOR_CEILING, &Level->sectors[1],
			                                   &Level->sectors[Wedges + 1], DVector2(8000, 128)));
		}
		static void TearDownTestSuite()
		{
			r_skyboxes->SetValue("1");
			udmfscene::Free(Engine, Level);
		}
		void SetUp() override
		{
			TARVEX_REQUIRE(Level != nullptr, "Freedoom WADs not downloaded");
			ASSERT_EQ(Level->sectors.Size(), unsigned(Wedges + 2));
		}

		// The picture with the first `portals` wedges' ceilings showing the far room, the rest
		// their flat; `skyBoxes` is r_skyboxes, which turns every plane portal off.
		std::vector<uint8_t> Draw(int portals, bool skyBoxes, const char *flat = "CEIL3_5")
		{
			const FTexHandle texture = FTexHandle(TexMan.CheckForTexture(flat, ETextureUse::Flat));
			for (int i = 0; i < Wedges; i++)
			{
				Sector &wedge = Level->sectors[unsigned(1 + i)];
				wedge.Portals[SECTOR_CEILING] = i < portals ? ShownPortal : 0;
				// An opaque portal shows none of its own surface over the view.
				wedge.planes[SECTOR_CEILING].alpha = i < portals ? 0 : 1;
				wedge.planes[SECTOR_CEILING].Texture = texture;
			}
			r_skyboxes->SetValue(skyBoxes ? "1" : "0");
			DCanvas canvas(Width, Height, false);
			return udmfscene::Draw(Level, Scene, canvas, DVector3(0, 0, 41), 0, 0);
		}

		// The columns showing some wedge's ceiling: those that change with its flat.
		std::vector<bool> CeilingColumns()
		{
			const std::vector<uint8_t> a = Draw(0, false), b = Draw(0, false, "FLOOR4_8");
			std::vector<bool> out(Width);
			for (int x = 0; x < Width; x++)
				for (int y = 0; y < Height && !out[size_t(x)]; y++)
					out[size_t(x)] = a[size_t(y) * Width + size_t(x)] != b[size_t(y) * Width + size_t(x)];
			return out;
		}

		// The ceiling columns whose every pixel equals the plain picture's.
		static std::vector<int> PlainColumns(const std::vector<uint8_t> &a, const std::vector<uint8_t> &plain,
		                                     const std::vector<bool> &ceiling)
		{
			std::vector<int> out;
			for (int x = 0; x < Width; x++)
			{
				bool same = ceiling[size_t(x)];
				for (int y = 0; y < Height && same; y++)
					same = a[size_t(y) * Width + size_t(x)] == plain[size_t(y) * Width + size_t(x)];
				if (same) out.push_back(x);
			}
			return out;
		}

		static constexpr int Width = 1920, Height = 1080;
		RenderScene Scene;
	};

	TEST_F(PortalLimit, TheThousandAndFirstPortalPlaneOfAFrameIsDrawnPlain)
	{
		const std::vector<bool> ceiling = CeilingColumns();
		size_t count = 0;
		for (bool b : ceiling)
			count += b;
		ASSERT_GT(count, size_t(Wedges)) << "every wedge shows its ceiling in a column of its own";
		// A thousand portal planes: every one shows the far room, and only the wedge left without
		// a portal shows its own ceiling.
		const std::vector<int> one = PlainColumns(Draw(Wedges - 1, true), Draw(Wedges - 1, false), ceiling);
		ASSERT_GE(one.size(), 1u);
		EXPECT_LE(one.size(), 3u);
		EXPECT_EQ(one.back() - one.front() + 1, int(one.size())) << "one wedge's columns";
		// A thousand and one: the one past the limit shows its own ceiling, the others the room.
		const std::vector<int> past = PlainColumns(Draw(Wedges, true), Draw(Wedges, false), ceiling);
		ASSERT_GE(past.size(), 1u);
		EXPECT_LE(past.size(), 3u);
		EXPECT_EQ(past.back() - past.front() + 1, int(past.size())) << "one wedge's columns";
	}
} // namespace
