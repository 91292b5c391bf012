// Miniseg repair on levels made in the test: opposite minisegs paired within one render sector,
// rings of unpaired minisegs closed with dummy subsectors, and every reference into the seg and
// subsector arrays still valid after they grow.
#include <gtest/gtest.h>

#include "simulation/maploading/maploader.h"
#include "scalingtest.h"
#include "testlevel.h"

using namespace sectiontest;

namespace
{

	bool InArray(const Seg *seg, const FLevelLocals &level)
	{
		return seg >= level.segs.Data() && seg < level.segs.Data() + level.segs.Size();
	}

	bool InArray(const Subsector *sub, const FLevelLocals &level)
	{
		return sub >= level.subsectors.Data() && sub < level.subsectors.Data() + level.subsectors.Size();
	}

	void ExpectReferencesInside(const FLevelLocals &level)
	{
		for (const Seg &seg : level.segs)
		{
			EXPECT_TRUE(InArray(seg.subsector, level));
			if (seg.PartnerSeg != nullptr)
			{
				EXPECT_TRUE(InArray(seg.PartnerSeg, level));
				EXPECT_EQ(seg.PartnerSeg->PartnerSeg, &seg);
			}
		}
		for (const Subsector &sub : level.subsectors)
		{
			ASSERT_TRUE(InArray(sub.firstline, level));
			for (uint32_t k = 0; k < sub.numlines; k++)
				EXPECT_EQ(sub.firstline[k].subsector, &sub);
		}
		for (const BspNode &node : level.nodes)
		{
			for (const void *child : node.children)
			{
				if (BspNode::IsSubsector(child))
				{
					EXPECT_TRUE(InArray(BspNode::ToSubsector(child), level));
				}
			}
		}
	}

	// Two halves of one square, or of two sectors, joined by a miniseg pair that the nodes left
	// unpaired.
	struct SplitSquare
	{
		TestLevel t;
		int inLeft, inRight;

		explicit SplitSquare(bool twoSectors)
		{
			const int a = t.AddSector(), b = twoSectors ? t.AddSector() : a;
			const int v0 = t.AddVertex(0, 0), v1 = t.AddVertex(0, 64), v2 = t.AddVertex(64, 64);
			const int v3 = t.AddVertex(128, 64), v4 = t.AddVertex(128, 0), v5 = t.AddVertex(64, 0);
			const int l0 = t.AddLine(v0, v1, a), l1 = t.AddLine(v1, v2, a), l2 = t.AddLine(v2, v3, b);
			const int l3 = t.AddLine(v3, v4, b), l4 = t.AddLine(v4, v5, b), l5 = t.AddLine(v5, v0, a);
			t.AddSubsector({{v0, v1, l0}, {v1, v2, l1}, {v2, v5, -1, false, true}, {v5, v0, l5}});
			t.AddSubsector({{v2, v3, l2}, {v3, v4, l3}, {v4, v5, l4}, {v5, v2, -1, false, true}});
			t.Build();
			inLeft = 2;
			inRight = 7;
		}
	};

} // namespace

TEST(LinkUnpairedMinisegs, PairsOppositeMinisegsOfOneRenderSectorOnly)
{
	for (bool twoSectors : {false, true})
	{
		SplitSquare square(twoSectors);
		FLevelLocals &level = square.t.level;
		PrintCapture capture(3);
		MapLoader(&level).LinkUnpairedMinisegs();
		Seg &left = level.segs[square.inLeft], &right = level.segs[square.inRight];
		if (twoSectors)
		{
			EXPECT_EQ(left.PartnerSeg, nullptr);
			EXPECT_EQ(right.PartnerSeg, nullptr);
			EXPECT_EQ(capture.Count("Linking miniseg pair"), 0);
		}
		else
		{
			EXPECT_EQ(left.PartnerSeg, &right);
			EXPECT_EQ(right.PartnerSeg, &left);
			EXPECT_EQ(capture.All(),
			          "Linking miniseg pair from (64.000, 64.000) -> (64.000, 0.000) in sector 0\n");
		}
	}
}

TEST(FillHoles, ClosesARingOfThreeWithADummySubsector)
{
	// A triangle of minisegs in sector 0 with nothing on their far side, beside a square
	// subsector; a node refers to both so the rewrite of node children shows.
	TestLevel t;
	const int s = t.AddSector();
	TestLevel::Square sq = t.AddSquare(0, 0, 64, s);
	const int a = t.AddVertex(200, 0), b = t.AddVertex(200, 64), c = t.AddVertex(264, 0);
	t.AddSubsector(TestLevel::SquareSegs(sq));
	t.AddSubsector({{a, b, -1, false, true}, {b, c, -1, false, true}, {c, a, -1, false, true}}, s);
	t.AddNode(0, 1);
	t.Build();
	FLevelLocals &level = t.level;

	PrintCapture capture(3);
	MapLoader(&level).FillHoles();
	ASSERT_EQ(level.segs.Size(), 7u + 3u);
	ASSERT_EQ(level.subsectors.Size(), 3u);
	const Subsector &dummy = level.subsectors[2];
	EXPECT_EQ(dummy.flags, SUBSECTOR_DUMMY);
	EXPECT_EQ(dummy.numlines, 3u);
	EXPECT_EQ(dummy.sector, &level.sectors[s]);
	EXPECT_EQ(dummy.render_sector, &level.sectors[s]);
	for (uint32_t k = 0; k < 3; k++)
	{
		const Seg &facing = dummy.firstline[k];
		ASSERT_NE(facing.PartnerSeg, nullptr);
		EXPECT_EQ(facing.v1, facing.PartnerSeg->v2);
		EXPECT_EQ(facing.v2, facing.PartnerSeg->v1);
		EXPECT_EQ(facing.PartnerSeg->subsector, &level.subsectors[1]);
		EXPECT_EQ(facing.PartnerSeg->backsector, facing.PartnerSeg->frontsector);
		EXPECT_EQ(facing.sidedef, nullptr);
	}
	EXPECT_EQ(BspNode::ToSubsector(level.nodes[0].children[0]), &level.subsectors[0]);
	EXPECT_EQ(BspNode::ToSubsector(level.nodes[0].children[1]), &level.subsectors[1]);
	ExpectReferencesInside(level);
	EXPECT_EQ(capture.Count("Adding dummy subsector for sector 0\n"), 1);
	EXPECT_EQ(capture.Count("   Adding seg from"), 3);
}

TEST(FillHoles, LeavesADanglingChainUnpaired)
{
	TestLevel t;
	const int s = t.AddSector();
	TestLevel::Square sq = t.AddSquare(0, 0, 64, s);
	const int a = t.AddVertex(200, 0), b = t.AddVertex(200, 64), c = t.AddVertex(264, 0);
	std::vector<SegSpec> segs = TestLevel::SquareSegs(sq);
	segs.push_back({a, b, -1, false, true});
	segs.push_back({b, c, -1, false, true});
	t.AddSubsector(segs);
	t.Build();
	MapLoader(&t.level).FillHoles();
	EXPECT_EQ(t.level.segs.Size(), 6u);
	EXPECT_EQ(t.level.subsectors.Size(), 1u);
	EXPECT_EQ(t.level.segs[4].PartnerSeg, nullptr);
	EXPECT_EQ(t.level.segs[5].PartnerSeg, nullptr);
}

TEST(FillHoles, PairsEveryMinisegOfRingsThroughOneVertex)
{
	// Two triangles of unpaired minisegs meeting at one vertex: every seg of both is faced.
	TestLevel t;
	const int s = t.AddSector();
	const int o = t.AddVertex(0, 0), a = t.AddVertex(0, 64), b = t.AddVertex(64, 64);
	const int c = t.AddVertex(0, -64), d = t.AddVertex(-64, -64);
	t.AddSubsector({{o, a, -1, false, true},
	                {a, b, -1, false, true},
	                {b, o, -1, false, true},
	                {o, c, -1, false, true},
	                {c, d, -1, false, true},
	                {d, o, -1, false, true}},
	               s);
	t.Build();
	MapLoader(&t.level).FillHoles();
	ASSERT_GE(t.level.subsectors.Size(), 2u);
	EXPECT_EQ(t.level.segs.Size(), 12u);
	for (unsigned i = 0; i < 6; i++)
		EXPECT_NE(t.level.segs[i].PartnerSeg, nullptr) << i;
	ExpectReferencesInside(t.level);
}

TEST(MinisegRepair, ThousandsOfUnpairedMinisegsTakeLinearTime)
{
	// What a broken map's build can leave: minisegs whose opposite comes thousands of segs later,
	// and rings of minisegs with nothing on their far side. Each was found by a scan of all the
	// unpaired segs left, so the repair was quadratic in them.
	scalingtest::ExpectLinear(
	    20000,
	    [](int n)
	    {
		    TestLevel t;
		    const int s = t.AddSector();
		    std::vector<std::pair<int, int>> pairs;
		    for (int k = 0; k < n; k++)
			    pairs.push_back({t.AddVertex(k * 8.0, 0), t.AddVertex(k * 8.0, 64)});
		    for (int k = 0; k < n; k++)
			    t.AddSubsector({{pairs[k].first, pairs[k].second, -1, false, true}}, s);
		    for (int k = n; k-- > 0;)
			    t.AddSubsector({{pairs[k].second, pairs[k].first, -1, false, true}}, s);
		    for (int k = 0; k < n; k++)
		    {
			    const int a = t.AddVertex(k * 8.0, 100), b = t.AddVertex(k * 8.0, 164),
			              c = t.AddVertex(k * 8.0 + 4, 100);
			    t.AddSubsector({{a, b, -1, false, true}, {b, c, -1, false, true}, {c, a, -1, false, true}},
			                   s);
		    }
		    t.Build();
		    FLevelLocals &level = t.level;
		    const double seconds = scalingtest::SecondsOf(
		        [&]
		        {
			        MapLoader loader(&level);
			        loader.LinkUnpairedMinisegs();
			        loader.FillHoles();
		        });
		    // Every pair is linked, and every ring gets a dummy subsector facing it.
		    EXPECT_EQ(level.subsectors.Size(), unsigned(4 * n));
		    EXPECT_EQ(level.segs.Size(), unsigned(2 * n + 6 * n));
		    EXPECT_EQ(level.segs[0].PartnerSeg, &level.segs[2 * n - 1]);
		    for (unsigned i = 0; i < level.segs.Size(); i++)
			    if (level.segs[i].PartnerSeg == nullptr)
			    {
				    ADD_FAILURE() << "seg " << i << " is unpaired";
				    break;
			    }
		    ExpectReferencesInside(level);
		    return seconds;
	    },
	    "unpaired minisegs", 20.0, 0.1);
}
