// The opening of a two-sided line: which side gives the top and the bottom (ties, sloped and
// flat floors a hair apart, the reference point), the one-sided line and the 3D-floor-only
// start; the plain opening the floor search takes, against the full one.
#include <gtest/gtest.h>

#include <functional>

#include "simulation/records/ffloor.h"
#include "simulation/actors/lineopening.h"

namespace
{
	struct FTwoSectors
	{
		Vertex v1, v2;
		Sector front, back;
		Line line;

		FTwoSectors(double frontFloor, double frontCeiling, double backFloor, double backCeiling)
		{
			// A line along the x axis from (0,0) to (100,0): its front is below it (y < 0).
			v1.p = DVector2(0, 0);
			v2.p = DVector2(100, 0);
			line.v1 = &v1;
			line.v2 = &v2;
			line.UpdateDeltaAndBox();
			line.frontsector = &front;
			line.backsector = &back;
			front.floorplane.SetAtHeight(frontFloor, 0);
			front.ceilingplane.SetAtHeight(frontCeiling, 1);
			back.floorplane.SetAtHeight(backFloor, 0);
			back.ceilingplane.SetAtHeight(backCeiling, 1);
			front.SetTexture(SECTOR_FLOOR, FTexHandle(11));
			back.SetTexture(SECTOR_FLOOR, FTexHandle(12));
			front.SetTexture(SECTOR_CEILING, FTexHandle(21));
			back.SetTexture(SECTOR_CEILING, FTexHandle(22));
			front.terrainnum[SECTOR_FLOOR] = 3;
			back.terrainnum[SECTOR_FLOOR] = 4;
		}
	};

	// A floor through (x, y, h) rising by `rise` per unit of y.
	void Slope(Secplane &plane, double h, double rise)
	{
		// z = h + rise·y, so a·x + b·y + c·z + D = 0 with c = 1.
		plane.set(0, -rise, 1, -h);
	}

	TEST(LineOpening, TheSidesThatFormTheTopAndTheBottom)
	{
		FTwoSectors s(0, 128, 24, 100);
		FLineOpening open;
		EXPECT_EQ(P_LineOpening(open, nullptr, &s.line, DVector2(50, 0)), 76);
		EXPECT_EQ(open.top, 100);
		EXPECT_EQ(open.topSector, &s.back);
		EXPECT_EQ(open.ceilingPic.GetIndex(), 22);
		EXPECT_EQ(open.bottom, 24);
		EXPECT_EQ(open.bottomSector, &s.back);
		EXPECT_EQ(open.floorPic.GetIndex(), 12);
		EXPECT_EQ(open.floorTerrain, 4);
		EXPECT_EQ(open.lowFloor, 0);
		EXPECT_FALSE(open.touchesMidTexture);
		EXPECT_EQ(open.top3DFloor, nullptr);

		// Equal ceilings and equal floors: the back sector.
		FTwoSectors eq(8, 64, 8, 64);
		P_LineOpening(open, nullptr, &eq.line, DVector2(50, 0));
		EXPECT_EQ(open.topSector, &eq.back);
		EXPECT_EQ(open.bottomSector, &eq.back);
	}

	TEST(LineOpening, FloorsAHairApartAreDecidedByFlatnessThenTheReferencePoint)
	{
		const DVector2 at(50, 1), inFront(50, -10), behind(50, 10);
		FLineOpening open;
		{
			// Back floor sloped, 0.003 above the flat front one at the point.
			FTwoSectors s(0, 128, 0, 128);
			Slope(s.back.floorplane, 0, 0.003);
			P_LineOpening(open, nullptr, &s.line, at);
			EXPECT_EQ(open.bottomSector, &s.back) << "without a reference the higher floor";
			P_LineOpening(open, nullptr, &s.line, at, &behind);
			EXPECT_EQ(open.bottomSector, &s.front) << "with one the flat side";
			EXPECT_EQ(open.bottom, 0);
		}
		{
			FTwoSectors s(0, 128, 0, 128);
			Slope(s.front.floorplane, 0, 0.003);
			P_LineOpening(open, nullptr, &s.line, at, &inFront);
			EXPECT_EQ(open.bottomSector, &s.back) << "the flat back";
		}
		{
			// Both sloped: the side the reference point is on.
			FTwoSectors s(0, 128, 0, 128);
			Slope(s.front.floorplane, 0, 0.003);
			Slope(s.back.floorplane, 0, 0.002);
			P_LineOpening(open, nullptr, &s.line, at, &inFront);
			EXPECT_EQ(open.bottomSector, &s.front);
			P_LineOpening(open, nullptr, &s.line, at, &behind);
			EXPECT_EQ(open.bottomSector, &s.back);
		}
		{
			// Further apart than 1/256: the higher floor whatever the reference.
			FTwoSectors s(0, 128, 0.01, 128);
			P_LineOpening(open, nullptr, &s.line, at, &inFront);
			EXPECT_EQ(open.bottomSector, &s.back);
		}
	}

	TEST(LineOpening, AOneSidedLineAndTheThreeDFloorOnlyStart)
	{
		FTwoSectors s(0, 128, 24, 100);
		s.line.backsector = nullptr;
		FLineOpening open;
		open.top = 1234;
		open.bottomSector = &s.back;
		EXPECT_EQ(P_LineOpening(open, nullptr, &s.line, DVector2(50, 0)), 0);
		EXPECT_EQ(open.range, 0);
		EXPECT_EQ(open.top, 1234) << "the other fields keep their values";
		EXPECT_EQ(open.bottomSector, &s.back);

		s.line.backsector = &s.back;
		EXPECT_EQ(P_LineOpening(open, nullptr, &s.line, DVector2(50, 0), nullptr, Only3DFloors),
		          3.4028234663852886e38);
		EXPECT_EQ(open.bottom, -3.4028234663852886e38);
		EXPECT_EQ(open.bottomSector, nullptr);
		EXPECT_EQ(open.floorPic.GetIndex(), -1);
		EXPECT_EQ(open.frontFloorPlane.D, 3.4028234663852886e38);
	}

	// The plain opening either declines or gives what the full one gives in every field it sets,
	// wherever the reference point lies.
	TEST(LineOpening, ThePlainOpeningAgreesWithTheFullOneOrDeclines)
	{
		F3DFloor rover;
		SectorExtras extras;
		extras.ffloors.Push(&rover);
		struct FCase
		{
			const char *name;
			bool plain;
			std::function<void(FTwoSectors &, int &)> set;
		};
		const FCase cases[] = {
		    {"flat sides", true, [](FTwoSectors &, int &) {}},
		    {"equal planes", true,
		     [](FTwoSectors &s, int &)
		     {
			     s.back.floorplane = s.front.floorplane;
			     s.back.ceilingplane = s.front.ceilingplane;
		     }},
		    {"back floor sloped a hair above", true,
		     [](FTwoSectors &s, int &)
		     {
			     s.back.floorplane = s.front.floorplane;
			     Slope(s.back.floorplane, 0, 0.003);
		     }},
		    {"front floor sloped a hair above", true,
		     [](FTwoSectors &s, int &)
		     {
			     s.back.floorplane = s.front.floorplane;
			     Slope(s.front.floorplane, 0, 0.003);
		     }},
		    {"sloped ceiling", true,
		     [](FTwoSectors &s, int &) { s.front.ceilingplane.set(0, 0.5, -1, 100); }},
		    {"both floors sloped", false,
		     [](FTwoSectors &s, int &)
		     {
			     Slope(s.front.floorplane, 0, 0.003);
			     Slope(s.back.floorplane, 0, 0.002);
		     }},
		    {"one-sided", false, [](FTwoSectors &s, int &) { s.line.backsector = nullptr; }},
		    {"portal join", false, [](FTwoSectors &s, int &) { s.line.flags |= ML_PORTALCONNECT; }},
		    {"3D middle texture", false, [](FTwoSectors &s, int &) { s.line.flags |= ML_3DMIDTEX; }},
		    {"3D floors behind", false, [&](FTwoSectors &s, int &) { s.back.e = &extras; }},
		    {"3D floors only", false, [](FTwoSectors &, int &flags) { flags |= Only3DFloors; }},
		};
		const DVector2 at(50, 1);
		for (const FCase &c : cases)
			for (const DVector2 &ref : {DVector2(50, -10), DVector2(50, 10)})
			{
				FTwoSectors s(0, 128, 24, 100);
				int flags = Restrict3D;
				c.set(s, flags);
				FLineOpening plain, full;
				plain.top = 1234;
				const bool taken = PlainLineOpening(plain, &s.line, at, flags);
				EXPECT_EQ(taken, c.plain) << c.name;
				if (!taken)
				{
					EXPECT_EQ(plain.top, 1234) << c.name << ": nothing set";
					continue;
				}
				P_LineOpening(full, nullptr, &s.line, at, &ref, flags);
				EXPECT_EQ(plain.top, full.top) << c.name;
				EXPECT_EQ(plain.topSector, full.topSector) << c.name;
				EXPECT_EQ(plain.bottom, full.bottom) << c.name;
				EXPECT_EQ(plain.bottomSector, full.bottomSector) << c.name;
				EXPECT_EQ(plain.lowFloor, full.lowFloor) << c.name;
				EXPECT_EQ(plain.touchesMidTexture, full.touchesMidTexture) << c.name;
				EXPECT_EQ(plain.aboveMidTexture, full.aboveMidTexture) << c.name;
			}
	}
} // namespace
