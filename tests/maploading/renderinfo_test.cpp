// Render information on levels made in the test: side segs in order along their side, render
// subsectors and hacks, map-section numbers, vertex sectors, transparent doors, and the marking
// of portal areas with a portal table the test supplies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "simulation/maploading/maploader.h"
#include "simulation/maploading/renderinfo.h"
#include "framework/utility/services/textureservice.h"
#include "maptest_helpers.h"
#include "roommap.h"
#include "testlevel.h"

using namespace sectiontest;

TEST(PrepareSideSegs, OrdersASidesSegsAlongIt)
{
	// The bottom line (64,0)->(0,0) is cut in three; the segs come in the order middle, last,
	// first.
	TestLevel t;
	const int s = t.AddSector();
	TestLevel::Square sq = t.AddSquare(0, 0, 64, s);
	const int a = t.AddVertex(48, 0), b = t.AddVertex(16, 0);
	t.AddSubsector({{sq.v[0], sq.v[1], sq.line[0]},
	                {sq.v[1], sq.v[2], sq.line[1]},
	                {sq.v[2], sq.v[3], sq.line[2]},
	                {a, b, sq.line[3]},
	                {b, sq.v[0], sq.line[3]},
	                {sq.v[3], a, sq.line[3]}});
	t.Build();
	MapLoader(&t.level).PrepareSideSegs();
	const Side &bottom = t.level.sides[3];
	ASSERT_EQ(bottom.sideSegCount, 3);
	EXPECT_EQ(bottom.sideSegs[0], &t.level.segs[5]);
	EXPECT_EQ(bottom.sideSegs[1], &t.level.segs[3]);
	EXPECT_EQ(bottom.sideSegs[2], &t.level.segs[4]);
	EXPECT_FLOAT_EQ(t.level.segs[3].sidefrac, 0.25f);
	EXPECT_FLOAT_EQ(t.level.segs[4].sidefrac, 0.75f);
	EXPECT_EQ(t.level.sides[0].sideSegCount, 1);
	EXPECT_EQ(t.level.sideSegBuffer.Size(), 6u);
}

TEST(PrepareSideSegs, ASideOfThousandsOfSegsTakesTheInsertionSortsOrderNearTiesAndAll)
{
	// The bottom line (64,0)->(0,0) carries 3,000 more segs starting at shuffled points, many
	// within a fraction of 1/65536 of each other, where the tolerant comparison is no ordering:
	// the model is a plain insertion sort with that comparison over the segs as they come.
	TestLevel t;
	const int s = t.AddSector();
	TestLevel::Square sq = t.AddSquare(0, 0, 64, s);
	std::vector<SegSpec> segs = {
	    {sq.v[0], sq.v[1], sq.line[0]}, {sq.v[1], sq.v[2], sq.line[1]}, {sq.v[2], sq.v[3], sq.line[2]}};
	uint32_t random = 12345;
	auto next = [&]
	{
		random = random * 1664525u + 1013904223u;
		return random >> 8;
	};
	const double unit = 64.0 / 65536;
	for (int i = 0; i < 3000; i++)
	{
		const double x = double(next() % 200) * 0.3 + double(next() % 5) * 0.2 * unit;
		const int v = t.AddVertex(x, 0);
		segs.push_back({v, v, sq.line[3]});
	}
	t.AddSubsector(segs);
	t.Build();
	MapLoader(&t.level).PrepareSideSegs();
	const Side &bottom = t.level.sides[3];
	ASSERT_EQ(bottom.sideSegCount, 3000);
	std::vector<Seg *> model;
	for (size_t i = 3; i < t.level.segs.Size(); i++)
		model.push_back(&t.level.segs[i]);
	auto below = [](float a, float b) { return int(std::nearbyint(double((a - b) * 65536.f) + 1.5e-8)) < 0; };
	for (size_t i = 1; i < model.size(); i++)
	{
		Seg *seg = model[i];
		size_t j = i;
		for (; j > 0 && below(seg->sidefrac, model[j - 1]->sidefrac); j--)
			model[j] = model[j - 1];
		model[j] = seg;
	}
	int misplaced = 0, outOfOrder = 0;
	for (int i = 0; i < 3000; i++)
		misplaced += bottom.sideSegs[i] != model[size_t(i)];
	for (size_t i = 1; i < model.size(); i++)
		outOfOrder += model[i]->sidefrac < model[i - 1]->sidefrac;
	EXPECT_EQ(misplaced, 0);
	EXPECT_GT(outOfOrder, 0) << "near ties keep an order no exact sort gives";
}

TEST(PrepareSectorSubsectors, SpreadsARenderHackThroughItsSector)
{
	// Subsectors 0 and 1 of sector 0 meet across a miniseg pair; subsector 0 also borders
	// subsector 2, drawn with sector 1, across a miniseg: a render hack.
	TestLevel t;
	const int s0 = t.AddSector(), s1 = t.AddSector();
	const int v0 = t.AddVertex(0, 0), v1 = t.AddVertex(0, 64), v2 = t.AddVertex(64, 64),
	          v3 = t.AddVertex(64, 0);
	const int v4 = t.AddVertex(128, 64), v5 = t.AddVertex(128, 0), v6 = t.AddVertex(0, -64),
	          v7 = t.AddVertex(64, -64);
	const int l0 = t.AddLine(v0, v1, s0), l1 = t.AddLine(v1, v2, s0), l2 = t.AddLine(v2, v4, s0);
	const int l3 = t.AddLine(v4, v5, s0), l4 = t.AddLine(v5, v3, s0);
	const int l5 = t.AddLine(v3, v7, s1), l6 = t.AddLine(v7, v6, s1), l7 = t.AddLine(v6, v0, s1);
	t.AddSubsector({{v0, v1, l0}, {v1, v2, l1}, {v2, v3}, {v3, v0}});
	t.AddSubsector({{v2, v4, l2}, {v4, v5, l3}, {v5, v3, l4}, {v3, v2}});
	t.AddSubsector({{v0, v3}, {v3, v7, l5}, {v7, v6, l6}, {v6, v0, l7}});
	t.Build();
	PrintCapture capture(3);
	MapLoader(&t.level).PrepareSectorSubsectors();

	// Every subsector also has walls without partner. Subsector 2 finds the same hack from its
	// side but has no neighbour of its own render sector to spread to.
	EXPECT_EQ(t.level.subsectors[0].hackFlags, RENDERHACK_AREA | RENDERHACK_OPENEDGE);
	EXPECT_EQ(t.level.subsectors[1].hackFlags, RENDERHACK_AREA | RENDERHACK_OPENEDGE);
	EXPECT_EQ(t.level.subsectors[2].hackFlags, RENDERHACK_AREA | RENDERHACK_OPENEDGE | RENDERHACK_ISOLATED);
	EXPECT_EQ(capture.Count("Found hack: (64.000000,0.000000) (0.000000,0.000000)\n"), 1);
	EXPECT_EQ(capture.Count("Found hack:"), 2);
	ASSERT_EQ(t.level.sectors[s0].renderSubsectorCount, 2);
	EXPECT_EQ(t.level.sectors[s0].renderSubsectors[0], &t.level.subsectors[0]);
	EXPECT_EQ(t.level.sectors[s0].renderSubsectors[1], &t.level.subsectors[1]);
	ASSERT_EQ(t.level.sectors[s1].renderSubsectorCount, 1);
	EXPECT_EQ(t.level.sectors[s1].renderSubsectors[0], &t.level.subsectors[2]);
	// All three meet across partner segs: one map section.
	EXPECT_EQ(t.level.mapSectionCount, 1);
	for (const Subsector &sub : t.level.subsectors)
		EXPECT_EQ(sub.mapsection, 1);
}

TEST(PrepareSectorSubsectors, NumbersMapSectionsJoinedAtAVertexAsOne)
{
	// Three squares: the first two touch at one corner, the third stands apart.
	TestLevel t;
	const int s = t.AddSector();
	t.AddSubsector(TestLevel::SquareSegs(t.AddSquare(500, 0, 64, s)));
	TestLevel::Square a = t.AddSquare(0, 0, 64, s);
	t.AddSubsector(TestLevel::SquareSegs(a));
	// The corner at (64, 64) is a vertex of its own here: shared positions count, not records.
	t.AddSubsector(TestLevel::SquareSegs(t.AddSquare(64, 64, 64, s)));
	t.Build();
	MapLoader(&t.level).PrepareSectorSubsectors();
	EXPECT_EQ(t.level.mapSectionCount, 2);
	EXPECT_EQ(t.level.subsectors[0].mapsection, 1);
	EXPECT_EQ(t.level.subsectors[1].mapsection, 2);
	EXPECT_EQ(t.level.subsectors[2].mapsection, 2);
	EXPECT_EQ(t.level.subsectors[0].hackFlags, RENDERHACK_OPENEDGE);
}

TEST(InitVertexSectors, ListsTheSectorsMeetingAtAVertex)
{
	TestLevel t;
	const int outer = t.AddSector(), inner = t.AddSector();
	TestLevel::Square big = t.AddSquare(0, 0, 256, outer);
	int v[4] = {t.AddVertex(96, 96), t.AddVertex(96, 160), t.AddVertex(160, 160), t.AddVertex(160, 96)};
	for (int k = 0; k < 4; k++)
		t.AddLine(v[k], v[(k + 1) % 4], inner, outer);
	t.Build();
	MapLoader(&t.level).InitVertexSectors();
	const Vertex &corner = t.level.vertexes[big.v[0]], &innerCorner = t.level.vertexes[v[0]];
	EXPECT_EQ(corner.sectorCount, 0);
	EXPECT_EQ(corner.sectorList, nullptr);
	ASSERT_EQ(innerCorner.sectorCount, 2);
	EXPECT_EQ(innerCorner.sectorList[0], &t.level.sectors[inner]);
	EXPECT_EQ(innerCorner.sectorList[1], &t.level.sectors[outer]);
	EXPECT_NE(innerCorner.heightList, nullptr);
	EXPECT_TRUE(innerCorner.heightsDirty);
	EXPECT_EQ(t.level.vertexSectorBuffer.Size(), 8u);
}

namespace
{

	// A door-like sector between two rooms: every line two-sided, its floor one unit above both
	// neighbours'; `lower` puts a lower texture on a neighbour's side of one line.
	struct DoorLevel
	{
		TestLevel t;
		int door;

		explicit DoorLevel(bool lower)
		{
			const int left = t.AddSector(0, 128), right = t.AddSector(0, 128);
			door = t.AddSector(1, 128);
			const int a = t.AddVertex(0, 0), b = t.AddVertex(0, 64), c = t.AddVertex(16, 64),
			          d = t.AddVertex(16, 0);
			t.AddLine(a, b, door, left);
			t.AddLine(b, c, door, door);
			t.AddLine(c, d, door, right);
			t.AddLine(d, a, door, door);
			t.AddSubsector({{a, b, 0}, {b, c, 1}, {c, d, 2}, {d, a, 3}});
			t.Build();
			if (lower) t.level.lines[2].sidedef[1]->SetTexture(SIDE_BOTTOM, FTexHandle(5));
		}
	};

} // namespace

TEST(InitRenderInfo, MarksATransparentDoor)
{
	for (bool lower : {false, true})
	{
		DoorLevel fixture(lower);
		FLevelLocals &level = fixture.t.level;
		level.CreateSections();
		MapLoader(&level).InitRenderInfo();
		const Sector &door = level.sectors[fixture.door];
		EXPECT_EQ(door.transparentDoor, !lower);
		EXPECT_DOUBLE_EQ(door.transparentDoorHeight, 1);
		EXPECT_EQ(door.e->sectorVertices.Size(), 4u);
	}
}

namespace
{
	class SkyTextures : public FNullTextureService
	{
	public:
		int SkyFlat() override { return 9; }
	};
} // namespace

TEST(InitRenderInfo, ADoorUnderTheSkyIsNoTransparentDoor)
{
	SkyTextures textures;
	TextureService.Install(&textures);
	DoorLevel fixture(false);
	FLevelLocals &level = fixture.t.level;
	level.sectors[fixture.door].SetTexture(SECTOR_CEILING, FTexHandle(9));
	level.CreateSections();
	MapLoader(&level).InitRenderInfo();
	TextureService.Install(nullptr);
	EXPECT_FALSE(level.sectors[fixture.door].transparentDoor);
}

namespace
{

	// Portal index 1 is a stacked-sector portal, 2 a portal of another type.
	int TestPortalTypes(const FLevelLocals *, int index)
	{
		return index == 1 ? 1 : index == 2 ? 3 : 0;
	}

	// A portal sector inside a ring that looks like it, inside an outer ring that carries a
	// stacked-sector portal of its own.
	struct PortalRings
	{
		TestLevel t;
		int portal, ring, outer;

		PortalRings()
		{
			outer = t.AddSector();
			ring = t.AddSector();
			portal = t.AddSector();
			TestLevel::Square big = t.AddSquare(0, 0, 512, outer);
			int rv[4] = {t.AddVertex(64, 64), t.AddVertex(64, 448), t.AddVertex(448, 448),
			             t.AddVertex(448, 64)};
			int pv[4] = {t.AddVertex(192, 192), t.AddVertex(192, 320), t.AddVertex(320, 320),
			             t.AddVertex(320, 192)};
			int rl[4], pl[4];
			for (int k = 0; k < 4; k++)
			{
				rl[k] = t.AddLine(rv[k], rv[(k + 1) % 4], ring, outer);
				pl[k] = t.AddLine(pv[k], pv[(k + 1) % 4], portal, ring);
			}
			std::vector<SegSpec> outerSegs = TestLevel::SquareSegs(big), ringSegs, portalSegs;
			for (int k = 3; k >= 0; k--)
			{
				outerSegs.push_back({rv[(k + 1) % 4], rv[k], rl[k], true});
				ringSegs.push_back({pv[(k + 1) % 4], pv[k], pl[k], true});
			}
			for (int k = 0; k < 4; k++)
			{
				ringSegs.push_back({rv[k], rv[(k + 1) % 4], rl[k]});
				portalSegs.push_back({pv[k], pv[(k + 1) % 4], pl[k]});
			}
			t.AddSubsector(outerSegs);
			t.AddSubsector(ringSegs);
			t.AddSubsector(portalSegs);
			t.Build();
			FLevelLocals &level = t.level;
			level.sectors[portal].Portals[SECTOR_CEILING] = 1;
			level.sectors[portal].planes[SECTOR_CEILING].alpha = 0;
			level.sectors[outer].Portals[SECTOR_CEILING] = 1;
			for (Sector &sector : level.sectors)
				sector.SetTexture(SECTOR_CEILING, FTexHandle(7));
			level.CreateSections();
		}
		const FLevelSection &SectionOf(int sector)
		{
			return t.level.sections.allSections[unsigned(t.level.sections.firstSectionOfSector[sector])];
		}
	};

} // namespace

TEST(MarkPortalAreas, MarksTheLookAlikeRingAroundAPortal)
{
	PortalRings fixture;
	PrintCapture capture(3);
	validcount++;
	MarkPortalAreas(&fixture.t.level, TestPortalTypes);
	EXPECT_EQ(fixture.SectionOf(fixture.portal).flags, SECTION_CEILINGPORTALAREA);
	EXPECT_EQ(fixture.SectionOf(fixture.ring).flags, SECTION_CEILINGPORTALAREA);
	EXPECT_EQ(fixture.SectionOf(fixture.outer).flags, 0);
	EXPECT_EQ(capture.All(), "Marked section of sector 1 for ceiling portal\n");
}

TEST(MarkPortalAreas, ALookThatDiffersOrAnOpenEdgeStopsTheMarking)
{
	enum
	{
		OtherLight,
		OtherPortalType,
		NoOuterPortal
	};
	for (int variant : {OtherLight, OtherPortalType, NoOuterPortal})
	{
		PortalRings fixture;
		FLevelLocals &level = fixture.t.level;
		if (variant == OtherLight)
			level.sectors[fixture.ring].planes[SECTOR_CEILING].Light = 16;
		else if (variant == OtherPortalType)
			level.sectors[fixture.outer].Portals[SECTOR_CEILING] = 2;
		else
			level.sectors[fixture.outer].Portals[SECTOR_CEILING] = 0; // its one-sided walls are open edges
		validcount++;
		MarkPortalAreas(&level, TestPortalTypes);
		EXPECT_EQ(fixture.SectionOf(fixture.portal).flags, SECTION_CEILINGPORTALAREA) << variant;
		EXPECT_EQ(fixture.SectionOf(fixture.ring).flags, 0) << variant;
		EXPECT_EQ(fixture.SectionOf(fixture.outer).flags, 0) << variant;
	}
}

TEST(MarkPortalAreas, MarksNothingWithoutPortals)
{
	PortalRings fixture;
	MapLoader(&fixture.t.level).InitRenderInfo();
	for (const FLevelSection &section : fixture.t.level.sections.allSections)
		EXPECT_EQ(section.flags, 0);
}

TEST(MarkPortalAreas, DropsWhatAFailedCheckHadListed)
{
	// Sections by hand: the portal sector's section borders A; A borders B and C; B borders
	// only A; C has an open edge. B passes before C fails A, so B is not enclosed either.
	FLevelLocals level;
	level.sectors.Resize(4);
	for (unsigned i = 0; i < 4; i++)
	{
		level.sectors[i].sectornum = int(i);
		level.sectors[i].SetTexture(SECTOR_CEILING, FTexHandle(7));
	}
	level.sectors[0].Portals[SECTOR_CEILING] = 1;
	level.sectors[0].planes[SECTOR_CEILING].alpha = 0;
	FSectionTable &table = level.sections;
	table.allSections.Resize(4);
	table.allEdges.Resize(6);
	FLevelSection *s = table.allSections.Data();
	FSectionEdge *e = table.allEdges.Data();
	const int edgeOf[4][2] = {{0, 1}, {1, 3}, {4, 1}, {5, 1}}; // first edge, count
	for (int i = 0; i < 4; i++)
	{
		s[i].sector = &level.sectors[unsigned(i)];
		s[i].edges = e + edgeOf[i][0];
		s[i].edgeCount = uint32_t(edgeOf[i][1]);
	}
	// P and A, A and B face each other; A's third edge leads to C's only edge, which is open.
	auto link = [&](int a, int b)
	{
		e[a].partner = &e[b];
		e[b].partner = &e[a];
	};
	link(0, 1);
	link(2, 4);
	e[3].partner = &e[5];
	for (int i = 0; i < 6; i++)
		e[i].section = &s[i == 0 ? 0 : i <= 3 ? 1 : i == 4 ? 2 : 3];
	e[5].partner = nullptr;
	table.sectorSectionIndexes.Resize(8);
	table.firstSectionOfSector = table.sectorSectionIndexes.Data();
	table.sectionCountOfSector = table.sectorSectionIndexes.Data() + 4;
	for (int i = 0; i < 4; i++)
	{
		table.firstSectionOfSector[i] = i;
		table.sectionCountOfSector[i] = 1;
	}
	validcount++;
	MarkPortalAreas(&level, TestPortalTypes);
	EXPECT_EQ(s[0].flags, SECTION_CEILINGPORTALAREA);
	EXPECT_EQ(s[1].flags, 0);
	EXPECT_EQ(s[2].flags, 0);
	EXPECT_EQ(s[3].flags, 0);
}

TEST(MapSectionNumbering, AMapOfMoreSeparateAreasThanSixteenBitsCountNumbersEachOnce)
{
	// 182 x 182 rooms: 33,124 areas, past the 32,767 a 16-bit number holds.
	maptest::EnsureCVars();
	testsupport::TempDir dir;
	maptest::Mount(
	    {dir.File("rooms.wad", testsupport::BuildWad(
	                               {{"MAP01", {}},
	                                {"TEXTMAP", testsupport::Bytes(testsupport::SeparateRoomsTextMap(182))},
	                                {"ENDMAP", {}}}))});
	FLevelLocals level;
	level.MapName = "MAP01";
	maptest::PrintCapture capture;
	level.SetupLevel(0, true);
	ASSERT_EQ(level.sectors.Size(), 182u * 182u) << capture.Output();
	EXPECT_EQ(level.mapSectionCount, 182 * 182);
	// Each room is one section of its own, numbered in the order of its first subsector.
	std::vector<int> sectionOfSector(level.sectors.Size(), 0);
	int outOfRange = 0, mixed = 0;
	for (const Subsector &sub : level.subsectors)
	{
		if (sub.mapsection < 1 || sub.mapsection > level.mapSectionCount)
		{
			outOfRange++;
			continue;
		}
		int &known = sectionOfSector[unsigned(sub.render_sector->sectornum)];
		if (known == 0) known = sub.mapsection;
		mixed += known != sub.mapsection;
	}
	EXPECT_EQ(outOfRange, 0);
	EXPECT_EQ(mixed, 0);
	std::vector<int> sorted = sectionOfSector;
	std::sort(sorted.begin(), sorted.end());
	EXPECT_EQ(std::unique(sorted.begin(), sorted.end()) - sorted.begin(), 182 * 182);
	level.FreeLevel(true);
}
