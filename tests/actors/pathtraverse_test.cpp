// Path traversal: 10,000 traces on MAP12 against a brute force over every line and actor, and
// the walk's rules on a hand-made grid (the end fraction, ties, exact 45° corners with and
// without the hitscan compatibility, start fractions, nesting, relocation).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "blockmaptest_helpers.h"
#include "simulation/actors/mapiterators.h"
#include "simulation/actors/pathtraverse.h"

using namespace blockmaptest;

namespace
{
	struct FFound
	{
		double frac;
		bool isLine;
		const void *what;
	};

	std::vector<FFound> Walk(FPathTraverse &trav)
	{
		std::vector<FFound> found;
		for (int i; (i = trav.Next()) >= 0;)
		{
			const FIntercept &in = FPathTraverse::Intercept(i);
			EXPECT_TRUE(in.done);
			found.push_back(
			    {in.frac, in.isLine, in.isLine ? (const void *)in.d.line : (const void *)in.d.thing});
		}
		EXPECT_EQ(trav.Next(), -1);
		return found;
	}

	double BoxEntry(double ax, double ay, double dx, double dy, const AActor *a)
	{
		const double r = a->radius;
		return SegmentEntry(DVector2(ax, ay), DVector2(dx, dy), a->pos.X - r, a->pos.Y - r, a->pos.X + r,
		                    a->pos.Y + r);
	}

	TEST(PathTraverse, TenThousandTracesOnMap12MatchABruteForceOverEveryLineAndActor)
	{
		FLevelLocals level;
		LoadFreedoomMap(level, "freedoom2.wad", "MAP12");
		FRandom rng(2048);
		const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
		const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
		std::vector<AActor *> actors;
		for (int i = 0; i < 600; i++)
			actors.push_back(PlaceActor(level, rng.Next(x0, x1), rng.Next(y0, y1), i % 10 ? 20 : 90));
		int traces = 0, lineHits = 0, thingHits = 0, missedLines = 0, grazing = 0;
		for (int t = 0; t < 10000; t++)
		{
			double sx = rng.Next(x0, x1), sy = rng.Next(y0, y1);
			double angle = rng.Next(0, 2 * M_PI);
			const double length = t % 4 == 0 ? 2048 : rng.Next(1, 2048);
			if (t % 50 == 0)
			{
				// Exact diagonals from block corners.
				sx = x0 + 128.0 * rng.Below(unsigned(level.blockmapWidth));
				sy = y0 + 128.0 * rng.Below(unsigned(level.blockmapHeight));
				angle = M_PI / 4 + M_PI / 2 * rng.Below(4);
			}
			double dx = std::cos(angle) * length, dy = std::sin(angle) * length;
			if (t % 50 == 0) dx = std::copysign(1024.0, dx), dy = std::copysign(1024.0, dy);
			FPathTraverse trav(&level, sx, sy, dx, dy, PT_ADDLINES | PT_ADDTHINGS | PT_DELTA);
			const std::vector<FFound> found = Walk(trav);
			for (size_t k = 1; k < found.size(); k++)
				ASSERT_LE(found[k - 1].frac, found[k].frac) << "trace " << t;
			std::map<const void *, double> got;
			for (const FFound &f : found)
			{
				ASSERT_GE(f.frac, 0) << "trace " << t;
				ASSERT_LE(f.frac, 1) << "trace " << t;
				ASSERT_TRUE(got.emplace(f.what, f.frac).second) << "trace " << t << ": returned twice";
			}
			const FTraceLine &tr = trav.Trace();
			for (const Line &line : level.lines)
			{
				const int s1 = PointOnTraceSide(line.v1->p.X, line.v1->p.Y, tr);
				const int s2 = PointOnTraceSide(line.v2->p.X, line.v2->p.Y, tr);
				if (s1 == s2) continue;
				const double frac =
				    InterceptVector(tr, FTraceLine{line.v1->p.X, line.v1->p.Y, line.delta.X, line.delta.Y});
				if (frac < 0 || frac > 1) continue;
				auto it = got.find(&line);
				if (it == got.end())
				{
					missedLines++;
					continue;
				}
				EXPECT_EQ(it->second, frac);
				lineHits++;
				got.erase(it);
			}
			for (const AActor *a : actors)
			{
				const double entry = BoxEntry(tr.x, tr.y, tr.dx, tr.dy, a);
				auto it = got.find(a);
				if (entry < 0)
				{
					// Grazing a corner or an edge exactly is for the walk's side tolerance.
					if (it != got.end()) grazing++, got.erase(it);
					continue;
				}
				if (it == got.end())
				{
					grazing++;
					continue;
				}
				EXPECT_NEAR(it->second, entry, 1e-9) << "trace " << t;
				thingHits++;
				got.erase(it);
			}
			EXPECT_TRUE(got.empty()) << "trace " << t << ": returned what it does not cross";
			traces++;
		}
		EXPECT_EQ(traces, 10000);
		EXPECT_GT(lineHits, 50000);
		EXPECT_GT(thingHits, 2000);
		EXPECT_EQ(missedLines, 0);
		EXPECT_LT(grazing, 10);
		EXPECT_EQ(FPathTraverse::InterceptCount(), 0u);
		for (AActor *a : actors)
			a->Destroy();
		level.FreeLevel(true);
	}

	// Records the blocks the walk visits, in order.
	class FRecordingTraverse : public FPathTraverse
	{
	public:
		FRecordingTraverse(FLevelLocals *level, double x1, double y1, double x2, double y2, int flags)
		    : FPathTraverse(level)
		{
			init(x1, y1, x2, y2, flags);
		}
		std::vector<std::pair<int, int>> blocks;

	protected:
		void AddLineIntercepts(int bx, int by) override
		{
			blocks.emplace_back(bx, by);
			FPathTraverse::AddLineIntercepts(bx, by);
		}
	};

	TEST(PathTraverse, AnExactDiagonalTakesBothBlocksBesideEachCornerUnlessTheHitscanCompatibilityStopsIt)
	{
		FHandLevel hand(4, 4, DVector2(0, 0), {});
		using B = std::vector<std::pair<int, int>>;
		{
			FRecordingTraverse trav(&hand.level, 64, 64, 448, 448, PT_ADDLINES);
			EXPECT_EQ(trav.blocks,
			          (B{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}, {3, 3}}));
		}
		{
			// Downward and to the left, through the same corners.
			FRecordingTraverse trav(&hand.level, 448, 448, 64, 64, PT_ADDLINES);
			EXPECT_EQ(trav.blocks,
			          (B{{3, 3}, {2, 3}, {3, 2}, {2, 2}, {1, 2}, {2, 1}, {1, 1}, {0, 1}, {1, 0}, {0, 0}}));
		}
		{
			// The compatible flag alone changes nothing; with the level's bit it stops at the
			// first corner.
			FRecordingTraverse trav(&hand.level, 64, 64, 448, 448, PT_ADDLINES | PT_COMPATIBLE);
			EXPECT_EQ(trav.blocks.size(), 10u);
			hand.level.compatflags |= COMPATF_HITSCAN;
			FRecordingTraverse compat(&hand.level, 64, 64, 448, 448, PT_ADDLINES | PT_COMPATIBLE);
			EXPECT_EQ(compat.blocks, (B{{0, 0}}));
			hand.level.compatflags = 0;
		}
		{
			// Start and end in one block: that block only; a zero-length trace likewise.
			FRecordingTraverse trav(&hand.level, 10, 10, 100, 120, PT_ADDLINES);
			EXPECT_EQ(trav.blocks, (B{{0, 0}}));
			FRecordingTraverse zero(&hand.level, 300, 300, 300, 300, PT_ADDLINES);
			EXPECT_EQ(zero.blocks, (B{{2, 2}}));
		}
		{
			// A shallow trace crossing columns: each column's block once, in order.
			FRecordingTraverse trav(&hand.level, 10, 10, 500, 60, PT_ADDLINES);
			EXPECT_EQ(trav.blocks, (B{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
		}
		{
			// A NaN or infinite trace crosses nothing; a huge one walks at most its 1,000 rounds
			// (three blocks each at corners) with its block numbers in range.
			FRecordingTraverse nan(&hand.level, std::nan(""), 10, 100, 100, PT_ADDLINES | PT_ADDTHINGS);
			EXPECT_TRUE(nan.blocks.empty());
			FRecordingTraverse inf(&hand.level, 10, 10, INFINITY, 100, PT_ADDLINES | PT_ADDTHINGS);
			EXPECT_TRUE(inf.blocks.empty());
			FRecordingTraverse huge(&hand.level, -1e300, 10, 1e300, 20, PT_ADDLINES | PT_ADDTHINGS);
			EXPECT_LE(huge.blocks.size(), 3000u);
		}
	}

	TEST(PathTraverse, FractionsAtTheEndTiesAndStartsFollowTheRules)
	{
		// Vertical lines at x = 100 (from y -50 to 50 in block 0) and 100.00001.
		FHandLevel hand(4, 4, DVector2(0, 0),
		                {{{100, 10}, {100, 120}},
		                 {{100.00001, 10}, {100.00001, 120}},
		                 {{50, 10}, {50, 120}},
		                 {{5, 0}, {5, 120}}});
		FLevelLocals &level = hand.level;
		// An actor whose left edge lies on the line at x = 50, in the same block.
		AActor *tie = PlaceActor(level, 66, 40, 16);
		{
			FPathTraverse trav(&level, 0, 40, 100, 40, PT_ADDLINES | PT_ADDTHINGS);
			const std::vector<FFound> found = Walk(trav);
			ASSERT_EQ(found.size(), 4u);
			EXPECT_EQ(found[0].what, &level.lines[3]);
			EXPECT_EQ(found[0].frac, 0.05);
			// Same fraction: the block's lines before its things.
			EXPECT_EQ(found[1].what, &level.lines[2]);
			EXPECT_EQ(found[2].what, tie);
			EXPECT_EQ(found[1].frac, found[2].frac);
			// Fraction 1 kept; 1.0000001 is not.
			EXPECT_EQ(found[3].what, &level.lines[0]);
			EXPECT_EQ(found[3].frac, 1.0);
		}
		{
			// Starting inside the actor's box: fraction 0. A line through the start: 0 as well.
			FPathTraverse trav(&level, 5, 40, 60, 40, PT_ADDLINES | PT_ADDTHINGS);
			const std::vector<FFound> found = Walk(trav);
			ASSERT_GE(found.size(), 1u);
			EXPECT_EQ(found[0].what, &level.lines[3]);
			EXPECT_EQ(found[0].frac, 0.0);
			FPathTraverse inside(&level, 70, 40, 200, 40, PT_ADDTHINGS);
			const std::vector<FFound> in = Walk(inside);
			ASSERT_EQ(in.size(), 1u);
			EXPECT_EQ(in[0].what, tie);
			EXPECT_EQ(in[0].frac, 0.0);
		}
		{
			// From startFrac 0.6 of (0,40)-(100,40): the actor (50..82) was entered at 0.5 and is
			// still around at 0.6, so it comes first with 0.5; line 2 at 0.5 is dropped.
			FPathTraverse trav(&level, 0, 40, 100, 40, PT_ADDLINES | PT_ADDTHINGS, 0.6);
			const std::vector<FFound> found = Walk(trav);
			ASSERT_EQ(found.size(), 2u);
			EXPECT_EQ(found[0].what, tie);
			EXPECT_EQ(found[0].frac, 0.5);
			EXPECT_EQ(found[1].what, &level.lines[0]);
			// From 0.9 the actor lies behind: not hit.
			FPathTraverse later(&level, 0, 40, 100, 40, PT_ADDTHINGS, 0.9);
			EXPECT_TRUE(Walk(later).empty());
		}
		{
			// With the hitscan compatibility the actor is the diagonal of its box facing the
			// trace, (50, 24)-(82, 56), crossed at x = 66.
			level.compatflags |= COMPATF_HITSCAN;
			FPathTraverse compat(&level, 0, 40, 100, 40, PT_ADDTHINGS | PT_COMPATIBLE);
			const std::vector<FFound> found = Walk(compat);
			level.compatflags = 0;
			ASSERT_EQ(found.size(), 1u);
			EXPECT_EQ(found[0].what, tie);
			EXPECT_DOUBLE_EQ(found[0].frac, 0.66);
		}
		{
			// Relocation: no line portal, nothing done; by a displacement, the same as a fresh
			// trace from the shifted start.
			FPathTraverse trav(&level, 0, 40, 100, 40, PT_ADDLINES | PT_ADDTHINGS);
			const int first = trav.Next();
			ASSERT_GE(first, 0);
			EXPECT_EQ(trav.PortalRelocate(first, PT_ADDLINES), 0);
			trav.PortalRelocate(DVector2(0, 20), PT_ADDLINES | PT_ADDTHINGS, 0);
			FPathTraverse fresh(&level, 0, 60, 100, 60, PT_ADDLINES | PT_ADDTHINGS);
			const std::vector<FFound> a = Walk(fresh);
			const std::vector<FFound> b = Walk(trav);
			ASSERT_EQ(a.size(), b.size());
			for (size_t i = 0; i < a.size(); i++)
				EXPECT_EQ(a[i].what, b[i].what);
		}
		EXPECT_EQ(FPathTraverse::InterceptCount(), 0u);
	}

	TEST(PathTraverse, ANestedTraversalLeavesTheOuterOnesRemainingInterceptsIntact)
	{
		FLevelLocals level;
		LoadFreedoomMap(level, "freedoom2.wad", "MAP12");
		const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
		const double w = 128.0 * level.blockmapWidth, h = 128.0 * level.blockmapHeight;
		// The diagonal of the whole map: the longest list of crossings there is.
		FPathTraverse reference(&level, x0, y0, x0 + w, y0 + h, PT_ADDLINES);
		const std::vector<FFound> expected = Walk(reference);
		ASSERT_GT(expected.size(), 40u);
		const unsigned afterReference = FPathTraverse::InterceptCount();

		FPathTraverse outer(&level, x0, y0, x0 + w, y0 + h, PT_ADDLINES);
		std::vector<FFound> got;
		int depth = 0;
		for (int i; (i = outer.Next()) >= 0;)
		{
			// Every fifth intercept starts two nested traversals that grow the shared array well
			// past its capacity; the outer's index stays good.
			if (got.size() % 5 == 0)
			{
				FPathTraverse inner(&level, x0 + w, y0, x0, y0 + h, PT_ADDLINES);
				int inI = inner.Next();
				{
					FPathTraverse innermost(&level, x0, y0 + h / 2, x0 + w, y0 + h / 2, PT_ADDLINES);
					while (innermost.Next() >= 0)
						depth++;
				}
				while ((inI = inner.Next()) >= 0)
					depth++;
			}
			const FIntercept &in = FPathTraverse::Intercept(i);
			got.push_back({in.frac, in.isLine, in.d.line});
		}
		EXPECT_GT(depth, 1000);
		ASSERT_EQ(got.size(), expected.size());
		for (size_t k = 0; k < got.size(); k++)
		{
			EXPECT_EQ(got[k].what, expected[k].what);
			EXPECT_EQ(got[k].frac, expected[k].frac);
		}
		EXPECT_EQ(FPathTraverse::InterceptCount(), afterReference + unsigned(expected.size()));
	}
} // namespace
