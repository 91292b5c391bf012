// The node builder's polyobject BSP mode on small fixtures: a room's subsector with one or two
// polyobject pieces standing in it gives convex leaves whose segs cover every piece and wall,
// without minisegs; the shared builder gives the same tree on every reuse.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "nodebuildtestutil.h"
#include "stocknodes.h"

using namespace nodebuildtest;

namespace
{
	// A room of sector 0 (lines 0-3, sides 0-3, facing in), two square polyobjects drawn far
	// away in sector 1 (lines 4-7 and 8-11, sides facing out), 64 units wide, and one two-sided
	// polyobject line.
	struct PolyFixture
	{
		FLevelLocals level;
		FNodeBuilderInput input;
		std::vector<Seg> roomSegs;

		PolyFixture()
		{
			std::vector<std::pair<double, double>> verts = {{0, 0}, {0, 256}, {256, 256}, {256, 0}};
			std::vector<LineSpec> lines = {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}};
			for (double x0 : {1024.0, 2048.0})
			{
				int base = int(verts.size());
				for (auto c : std::vector<std::pair<double, double>>{{0, 0}, {64, 0}, {64, 64}, {0, 64}})
					verts.push_back({x0 + c.first, 1024 + c.second});
				for (int k = 0; k < 4; k++)
					lines.push_back({base + k, base + (k + 1) % 4, 1, -1});
			}
			// Line 12: a two-sided polyobject line, sector 0 in front and 1 behind.
			verts.push_back({3000, 0});
			verts.push_back({3000, 64});
			lines.push_back({int(verts.size()) - 2, int(verts.size()) - 1, 0, 1});
			MakeLevel(level, verts, lines, 2);
			input = MakeInput(level);
			for (unsigned i = 0; i < 4; i++)
				roomSegs.push_back(WallSeg(i, (i + 1) % 4, i));
		}

		Seg WallSeg(unsigned v1, unsigned v2, unsigned line)
		{
			Seg s;
			s.v1 = &level.vertexes[v1];
			s.v2 = &level.vertexes[v2];
			s.linedef = &level.lines[line];
			s.sidedef = level.lines[line].sidedef[0];
			s.frontsector = level.lines[line].frontsector;
			s.backsector = level.lines[line].backsector;
			return s;
		}

		// Polyobject `poly` (0 or 1) moved so that its first corner stands at (x, y).
		std::vector<FPolySeg> Piece(int poly, double x, double y)
		{
			std::vector<FPolySeg> piece;
			for (unsigned k = 0; k < 4; k++)
			{
				const Line &line = level.lines[4 + unsigned(poly) * 4 + k];
				const DVector2 shift = DVector2(x, y) - level.lines[4 + unsigned(poly) * 4].v1->p;
				piece.push_back({line.v1->p + shift, line.v2->p + shift, line.sidedef[0]});
			}
			return piece;
		}
	};

	// One polyobject BSP in the calling order the renderer's subsector uses.
	void BuildPoly(FNodeBuilder &builder, FPolyBSP &bsp, const std::vector<Seg> &subsectorSegs,
	               const std::vector<std::vector<FPolySeg>> &pieces, bool glNodes = false)
	{
		builder.ClearPolyBSP();
		builder.AddSubsectorSegs(subsectorSegs.data(), unsigned(subsectorSegs.size()));
		for (const std::vector<FPolySeg> &piece : pieces)
			builder.AddPolySegs(piece.data(), unsigned(piece.size()));
		builder.BuildPolyBSP(glNodes);
		builder.ExtractPolyBSP(bsp);
	}

	// A byte image of the record: positions and boxes as stored, every address as an index into
	// the array it must point into (-2 when it points anywhere else).
	std::string Snapshot(const FPolyBSP &bsp, const FLevelLocals &level)
	{
		std::string out;
		auto put = [&](const void *p, size_t n) { out.append(static_cast<const char *>(p), n); };
		auto index = [](const auto *p, const auto &array) -> int64_t
		{
			if (p == nullptr) return -1;
			return p >= array.begin() && p < array.end() ? p - array.begin() : -2;
		};
		for (const Vertex &v : bsp.Verts)
			put(&v.p, sizeof(v.p));
		for (const BspNode &n : bsp.Nodes)
		{
			put(&n.x, 16);
			put(n.bbox, sizeof(n.bbox));
			for (void *c : n.children)
			{
				int64_t ref = BspNode::IsSubsector(c) ? index(BspNode::ToSubsector(c), bsp.Subsectors)
				                                      : -3 - index(static_cast<BspNode *>(c), bsp.Nodes);
				put(&ref, sizeof(ref));
			}
		}
		for (const Subsector &s : bsp.Subsectors)
		{
			int64_t f[2] = {index(s.firstline, bsp.Segs), s.numlines};
			put(f, sizeof(f));
			put(s.bbox, sizeof(s.bbox));
		}
		for (const Seg &s : bsp.Segs)
		{
			int64_t f[7] = {index(s.v1, bsp.Verts),
			                index(s.v2, bsp.Verts),
			                index(s.sidedef, level.sides),
			                index(s.linedef, level.lines),
			                index(s.frontsector, level.sectors),
			                index(s.backsector, level.sectors),
			                index(s.PartnerSeg, bsp.Segs)};
			put(f, sizeof(f));
		}
		return out;
	}

	double Dot(const DVector2 &a, const DVector2 &b)
	{
		return a.X * b.X + a.Y * b.Y;
	}

	double Cross(const Seg &s, const DVector2 &p)
	{
		DVector2 d = s.v2->p - s.v1->p;
		return ((p.X - s.v1->p.X) * d.Y - (p.Y - s.v1->p.Y) * d.X) / d.Length();
	}

	// What is wrong with the tree: a leaf that is not convex (a seg's end behind another seg of
	// the leaf), or an input seg whose output pieces do not lie on it and add up to its length.
	std::string CheckPolyBSP(const FPolyBSP &bsp, const std::vector<std::pair<DVector2, DVector2>> &inputs)
	{
		std::string errors;
		for (unsigned i = 0; i < bsp.Subsectors.Size(); i++)
		{
			const Subsector &sub = bsp.Subsectors[i];
			bool convex = true;
			for (uint32_t a = 0; a < sub.numlines; a++)
				for (uint32_t b = 0; b < sub.numlines; b++)
					for (const Vertex *v : {sub.firstline[b].v1, sub.firstline[b].v2})
						convex &= a == b || Cross(sub.firstline[a], v->p) >= -0.01;
			if (!convex) errors += "leaf " + std::to_string(i) + " is not convex\n";
		}
		std::vector<double> covered(inputs.size(), 0.0);
		for (const Seg &s : bsp.Segs)
		{
			bool found = false;
			for (size_t k = 0; k < inputs.size() && !found; k++)
			{
				const DVector2 a = inputs[k].first, b = inputs[k].second, d = b - a;
				auto on = [&](const DVector2 &p)
				{
					double along = Dot(p - a, d);
					double cross = ((p.X - a.X) * d.Y - (p.Y - a.Y) * d.X) / d.Length();
					return std::fabs(cross) < 0.01 && along > -0.01 && along < d.LengthSquared() + 0.01;
				};
				// A piece runs the way its input seg runs.
				if (on(s.v1->p) && on(s.v2->p) && Dot(s.v2->p - s.v1->p, d) > 0)
				{
					covered[k] += (s.v2->p - s.v1->p).Length();
					found = true;
				}
			}
			if (!found) errors += "a seg lies on no input seg\n";
		}
		for (size_t k = 0; k < inputs.size(); k++)
		{
			double len = (inputs[k].second - inputs[k].first).Length();
			if (std::fabs(covered[k] - len) > 0.01)
				errors += "input seg " + std::to_string(k) + " covered " + std::to_string(covered[k]) +
				          " of " + std::to_string(len) + "\n";
		}
		return errors;
	}

	std::vector<std::pair<DVector2, DVector2>> Inputs(const std::vector<Seg> &segs,
	                                                  const std::vector<std::vector<FPolySeg>> &pieces)
	{
		std::vector<std::pair<DVector2, DVector2>> out;
		for (const Seg &s : segs)
			out.push_back({s.v1->p, s.v2->p});
		for (const auto &piece : pieces)
			for (const FPolySeg &s : piece)
				out.push_back({s.start, s.end});
		return out;
	}

	unsigned CountSegsWithoutLine(const FPolyBSP &bsp)
	{
		unsigned n = 0;
		for (const Seg &s : bsp.Segs)
			n += s.linedef == nullptr;
		return n;
	}
} // namespace

TEST(PolyBSP, PiecesInARoomGiveConvexLeavesCoveringEverySeg)
{
	PolyFixture fx;
	struct Case
	{
		const char *name;
		std::vector<std::vector<FPolySeg>> pieces;
	};
	const std::vector<Case> cases = {
	    {"one piece", {fx.Piece(0, 96, 96)}},
	    {"two pieces", {fx.Piece(0, 32, 40), fx.Piece(1, 150, 120)}},
	    {"two pieces side by side", {fx.Piece(0, 40, 100), fx.Piece(1, 140, 100)}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		FNodeBuilder builder(fx.input);
		FPolyBSP bsp;
		BuildPoly(builder, bsp, fx.roomSegs, c.pieces);
		EXPECT_GT(bsp.Nodes.Size(), 0u);
		EXPECT_EQ(bsp.Subsectors.Size(), bsp.Nodes.Size() + 1);
		EXPECT_EQ(CheckPolyBSP(bsp, Inputs(fx.roomSegs, c.pieces)), "");
		// Only cuts of the input segs: no minisegs, and the root box is the room's.
		EXPECT_EQ(CountSegsWithoutLine(bsp), 0u);
		const BspNode &root = bsp.Nodes.Last();
		EXPECT_EQ(std::max(root.bbox[0][BOXTOP], root.bbox[1][BOXTOP]), 256.0f);
		EXPECT_EQ(std::min(root.bbox[0][BOXLEFT], root.bbox[1][BOXLEFT]), 0.0f);
		// Every piece's seg keeps its side, its line and the sectors on both sides of that line.
		for (const Seg &s : bsp.Segs)
		{
			ASSERT_NE(s.sidedef, nullptr);
			EXPECT_EQ(s.linedef, s.sidedef->linedef);
			EXPECT_EQ(s.frontsector, s.sidedef->sector);
			EXPECT_EQ(s.backsector, nullptr);
			EXPECT_EQ(s.PartnerSeg, nullptr);
			EXPECT_EQ(s.subsector, nullptr);
		}
	}
}

TEST(PolyBSP, TwoSidedPieceSegsTakeTheSectorsOfTheirSide)
{
	// Both sides of a two-sided line stand in the room as a thin wall: each seg has its own
	// side's sector in front and the line's other sector behind, and both are kept whole.
	PolyFixture fx;
	const Line &line = fx.level.lines[12];
	const std::vector<FPolySeg> piece = {{{100, 80}, {100, 144}, line.sidedef[0]},
	                                     {{100, 144}, {100, 80}, line.sidedef[1]}};
	FNodeBuilder builder(fx.input);
	FPolyBSP bsp;
	BuildPoly(builder, bsp, fx.roomSegs, {piece});
	EXPECT_EQ(CheckPolyBSP(bsp, Inputs(fx.roomSegs, {piece})), "");
	unsigned seen = 0;
	for (const Seg &s : bsp.Segs)
	{
		if (s.linedef != &line) continue;
		const bool front = s.sidedef == line.sidedef[0];
		EXPECT_EQ(s.frontsector, front ? line.frontsector : line.backsector);
		EXPECT_EQ(s.backsector, front ? line.backsector : line.frontsector);
		seen++;
	}
	EXPECT_EQ(seen, 2u);
}

TEST(PolyBSP, GLFlagDecidesWhetherMinisegsAreMade)
{
	// The same input built with GL nodes closes its leaves along the splitters; the polyobject
	// mode leaves the gaps open.
	PolyFixture fx;
	const std::vector<std::vector<FPolySeg>> pieces = {fx.Piece(0, 96, 96)};
	FNodeBuilder builder(fx.input);
	FPolyBSP plain, gl;
	BuildPoly(builder, plain, fx.roomSegs, pieces, false);
	BuildPoly(builder, gl, fx.roomSegs, pieces, true);
	EXPECT_EQ(CountSegsWithoutLine(plain), 0u);
	EXPECT_GT(CountSegsWithoutLine(gl), 0u);
	EXPECT_GT(gl.Segs.Size(), plain.Segs.Size());
}

TEST(PolyBSP, ConvexSubsectorAloneIsOneLeafWithMinisegLast)
{
	// A triangle of two walls closed by a miniseg, given with the miniseg first: one leaf, its
	// segs sorted by line with the miniseg last, which keeps no side and no line.
	PolyFixture fx;
	Seg mini;
	mini.v1 = &fx.level.vertexes[2];
	mini.v2 = &fx.level.vertexes[0];
	mini.frontsector = &fx.level.sectors[0];
	mini.backsector = &fx.level.sectors[0];
	const std::vector<Seg> segs = {mini, fx.WallSeg(1, 2, 1), fx.WallSeg(0, 1, 0)};
	FNodeBuilder builder(fx.input);
	FPolyBSP bsp;
	BuildPoly(builder, bsp, segs, {});
	EXPECT_EQ(bsp.Nodes.Size(), 0u);
	ASSERT_EQ(bsp.Subsectors.Size(), 1u);
	ASSERT_EQ(bsp.Subsectors[0].numlines, 3u);
	EXPECT_EQ(bsp.Subsectors[0].firstline, bsp.Segs.Data());
	EXPECT_EQ(bsp.Verts.Size(), 3u);
	EXPECT_EQ(bsp.Segs[0].linedef, &fx.level.lines[0]);
	EXPECT_EQ(bsp.Segs[1].linedef, &fx.level.lines[1]);
	EXPECT_EQ(bsp.Segs[2].linedef, nullptr);
	EXPECT_EQ(bsp.Segs[2].sidedef, nullptr);
	EXPECT_EQ(bsp.Segs[2].frontsector, &fx.level.sectors[0]);
	EXPECT_EQ(CheckPolyBSP(bsp, Inputs(segs, {})), "");
}

TEST(PolyBSP, ReusedBuilderAndRecordGiveTheSameTreeEveryTime)
{
	PolyFixture fx;
	const std::vector<std::vector<FPolySeg>> a = {fx.Piece(0, 32, 40), fx.Piece(1, 150, 120)};
	const std::vector<std::vector<FPolySeg>> b = {fx.Piece(0, 96, 96)};

	FNodeBuilder fresh(fx.input);
	FPolyBSP first;
	BuildPoly(fresh, first, fx.roomSegs, a);
	const std::string expected = Snapshot(first, fx.level);
	ASSERT_GT(first.Nodes.Size(), 0u);

	// One builder and one record through a different BSP and back: the record shrinks and
	// grows with the tree and ends byte-identical to a fresh build.
	FNodeBuilder shared(fx.input);
	FPolyBSP record;
	BuildPoly(shared, record, fx.roomSegs, a);
	EXPECT_EQ(Snapshot(record, fx.level), expected);
	BuildPoly(shared, record, fx.roomSegs, b);
	EXPECT_NE(Snapshot(record, fx.level), expected);
	EXPECT_EQ(CheckPolyBSP(record, Inputs(fx.roomSegs, b)), "");
	record.dirty = true;
	BuildPoly(shared, record, fx.roomSegs, a);
	EXPECT_FALSE(record.dirty);
	EXPECT_EQ(Snapshot(record, fx.level), expected);
	EXPECT_EQ(shared.NumSegs(), fresh.NumSegs());

	// An empty subsector leaves an empty record behind, whatever it held.
	BuildPoly(shared, record, {}, {});
	EXPECT_EQ(record.Nodes.Size() + record.Subsectors.Size() + record.Segs.Size() + record.Verts.Size(), 0u);
}

TEST(PolyBSP, BuilderOfAFullBuildCanBeReusedForPolyobjects)
{
	// The full build's vertex grid names vertices the clear throws away; the polyobject BSP
	// after it must not find them.
	PolyFixture fx;
	const std::vector<std::vector<FPolySeg>> pieces = {fx.Piece(0, 96, 96)};
	FNodeBuilder fresh(fx.input);
	FPolyBSP expected;
	BuildPoly(fresh, expected, fx.roomSegs, pieces);

	FNodeBuilder full(fx.input, {}, {}, true);
	ASSERT_GT(full.NumSegs(), 0u);
	FPolyBSP bsp;
	BuildPoly(full, bsp, fx.roomSegs, pieces);
	EXPECT_EQ(Snapshot(bsp, fx.level), Snapshot(expected, fx.level));
}

TEST(PolyBSP, SimpleVertexMapMatchesExactlyOrWithinFiveUnits)
{
	FNodeBuilderInput input;
	FNodeBuilder builder(input);
	FNodeBuilder::FVertexMapSimple map(builder);
	struct Step
	{
		bool near;
		fixed_t x, y;
		int expected;
	};
	const Step steps[] = {
	    {false, 1000, 1000, 0}, {false, 1000, 1000, 0}, {false, 1001, 1000, 1}, // exact only
	    {true, 1005, 995, 0},                                                   // first of two in range
	    {true, 1006, 1000, 1},  {true, 1007, 1000, 2},  {true, 1000, 1006, 3},  // 6 away is not near
	    {true, -5, 5, 4},       {true, 0, 0, 4},        {false, 0, 0, 5},
	};
	for (const Step &s : steps)
		EXPECT_EQ(s.near ? map.FindOrAddNear(s.x, s.y) : map.FindOrAddExact(s.x, s.y), s.expected)
		    << (s.near ? "near " : "exact ") << s.x << "," << s.y;
}

TEST(PolyBSP, PositionsThatTruncateAlikeShareAVertex)
{
	// Two seg ends a millionth apart are one fixed-point vertex; one fixed unit apart they stay
	// two.
	PolyFixture fx;
	for (auto [dx, vertices] : {std::pair<double, unsigned>{1e-6, 3}, {1.0 / 65536, 4}})
	{
		FLevelLocals ends;
		MakeLevel(ends, {{0, 0}, {0, 256}, {dx, 256}, {256, 256}}, {}, 0);
		Seg s1 = fx.WallSeg(0, 1, 0), s2 = fx.WallSeg(1, 2, 1);
		s1.v1 = &ends.vertexes[0];
		s1.v2 = &ends.vertexes[1];
		s2.v1 = &ends.vertexes[2];
		s2.v2 = &ends.vertexes[3];
		FNodeBuilder builder(fx.input);
		FPolyBSP bsp;
		BuildPoly(builder, bsp, {s1, s2}, {});
		EXPECT_EQ(bsp.Verts.Size(), vertices) << dx;
	}
}

TEST(PolyBSP, PieceBeyondFixedPointRangeIsRefused)
{
	PolyFixture fx;
	std::vector<FPolySeg> piece = fx.Piece(0, 96, 96);
	piece[1].end.X = 40000;
	FNodeBuilder builder(fx.input);
	builder.ClearPolyBSP();
	builder.AddSubsectorSegs(fx.roomSegs.data(), unsigned(fx.roomSegs.size()));
	try
	{
		builder.AddPolySegs(piece.data(), unsigned(piece.size()));
		FAIL() << "no error";
	}
	catch (const CRecoverableError &e)
	{
		EXPECT_NE(strstr(e.what(), "(40000, 160)"), nullptr) << e.what();
		EXPECT_NE(strstr(e.what(), "outside the range"), nullptr) << e.what();
	}
	// The builder stays usable for the next subsector.
	FPolyBSP bsp;
	BuildPoly(builder, bsp, fx.roomSegs, {fx.Piece(0, 96, 96)});
	EXPECT_EQ(CheckPolyBSP(bsp, Inputs(fx.roomSegs, {fx.Piece(0, 96, 96)})), "");
}

TEST(PolyBSP, EverySubsectorOfARealMapTakesAPiece)
{
	// Each subsector of freedoom2 MAP01 rebuilt with GL nodes, with a small square piece stood
	// at its centre wherever it fits: the walls and minisegs of real subsectors, cut by the
	// piece's lines, are all kept and none is added; one shared builder agrees with fresh ones.
	sectiontest::WadMaps wad(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad");
	TARVEX_REQUIRE(wad.IsOpen(), "freedoom2.wad not found");
	FLevelLocals level;
	wad.Load("MAP01", level);
	BuildNodes(level);
	FNodeBuilderInput input = MakeInput(level);
	FNodeBuilder shared(input);
	FPolyBSP bsp;
	// Any one-sided line's side will do for the piece: what matters is where its segs stand.
	Side *side = nullptr;
	for (Line &l : level.lines)
		if (side == nullptr && l.sidedef[1] == nullptr) side = l.sidedef[0];
	ASSERT_NE(side, nullptr);

	unsigned tried = 0, split = 0;
	for (unsigned i = 0; i < level.subsectors.Size(); i++)
	{
		const Subsector &sub = level.subsectors[i];
		DVector2 c(0, 0);
		for (uint32_t j = 0; j < sub.numlines; j++)
			c = c + sub.firstline[j].v1->p;
		c = c * (1.0 / sub.numlines);
		const DVector2 corners[4] = {c + DVector2(-4, -4), c + DVector2(4, -4), c + DVector2(4, 4),
		                             c + DVector2(-4, 4)};
		bool fits = true;
		for (const DVector2 &p : corners)
			fits &= InsideRing(sub, p.X, p.Y, 1);
		if (!fits) continue;
		std::vector<FPolySeg> piece;
		for (int k = 0; k < 4; k++)
			piece.push_back({corners[k], corners[(k + 1) % 4], side});
		const std::vector<Seg> segs(sub.firstline, sub.firstline + sub.numlines);
		BuildPoly(shared, bsp, segs, {piece});
		tried++;
		split += bsp.Nodes.Size() > 0;
		ASSERT_EQ(CheckPolyBSP(bsp, Inputs(segs, {piece})), "") << "subsector " << i;
		if (i % 16 == 0)
		{
			FNodeBuilder fresh(input);
			FPolyBSP alone;
			BuildPoly(fresh, alone, segs, {piece});
			EXPECT_EQ(Snapshot(alone, level), Snapshot(bsp, level)) << "subsector " << i;
		}
	}
	EXPECT_GT(tried, level.subsectors.Size() / 4);
	EXPECT_EQ(split, tried);
}
