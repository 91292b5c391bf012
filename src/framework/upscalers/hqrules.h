// The rule tables of the hq2x, hq3x and hq4x scalers, built at compile time and shared by the SSE
// and plain forms: for every neighbour pattern, each output pixel of the block gets one blend (or
// two, chosen by one difference test between two edge neighbours).
//
// Only the top-left corner of a block is written down; the other pixels follow by the eight
// symmetries of the square, which the tables keep. The top-left rules sort every pattern into one
// of a few neighbourhood shapes (`EHqShape`); each scaler then says what each shape draws.
#pragma once

#include <array>
#include <cstdint>

namespace hqrules
{
	// Neighbours are numbered 1-9 row by row, 5 being the pixel itself; pattern bit b is set when
	// neighbour kNeighbourOfBit[b] differs from the centre.
	inline constexpr int kNeighbourOfBit[8] = {1, 2, 3, 4, 6, 7, 8, 9};

	constexpr int Bit(int neighbour)
	{
		return neighbour < 5 ? neighbour - 1 : neighbour - 2;
	}
	constexpr bool Differs(int pattern, int neighbour)
	{
		return (pattern >> Bit(neighbour)) & 1;
	}

	// A blend of up to three neighbourhood colours: the sum of weight x colour, shifted right.
	// One colour of weight 1 and shift 0 is that colour unchanged.
	struct FHqBlend
	{
		uint8_t Count = 1;
		uint8_t Colour[3] = {5, 5, 5};
		uint8_t Weight[3] = {1, 0, 0};
		uint8_t Shift = 0;
		constexpr bool operator==(const FHqBlend &) const = default;
	};

	// The difference tests between adjacent edge neighbours, one per block corner.
	enum EHqTest : int8_t
	{
		HQT_None = -1,
		HQT_TopLeft = 0,    // (w4, w2)
		HQT_TopRight = 1,   // (w2, w6)
		HQT_BottomLeft = 2, // (w8, w4)
		HQT_BottomRight = 3 // (w6, w8)
	};
	inline constexpr int kTestPair[4][2] = {{4, 2}, {2, 6}, {8, 4}, {6, 8}};

	// One output pixel: `Differ` when its test finds the two neighbours different, else `Alike`;
	// without a test only `Alike` counts.
	struct FHqPixelRule
	{
		int8_t Test = HQT_None;
		FHqBlend Differ;
		FHqBlend Alike;
		constexpr bool operator==(const FHqPixelRule &) const = default;
	};

	constexpr FHqBlend Keep()
	{
		return {};
	}
	constexpr FHqBlend Mix(int a, int wa, int b, int wb, int shift)
	{
		return {2, {uint8_t(a), uint8_t(b), 5}, {uint8_t(wa), uint8_t(wb), 0}, uint8_t(shift)};
	}
	constexpr FHqBlend Mix(int a, int wa, int b, int wb, int c, int wc, int shift)
	{
		return {
		    3, {uint8_t(a), uint8_t(b), uint8_t(c)}, {uint8_t(wa), uint8_t(wb), uint8_t(wc)}, uint8_t(shift)};
	}
	constexpr FHqPixelRule Always(FHqBlend b)
	{
		return {HQT_None, b, b};
	}
	constexpr FHqPixelRule Tested(EHqTest t, FHqBlend differ, FHqBlend alike)
	{
		return {t, differ, alike};
	}

	// The shapes of the neighbourhood as the top-left corner sees it (d2, d4: the edge neighbours
	// above and left differ; d1: the corner neighbour between them differs).
	enum EHqShape
	{
		Shape_Open,           // neither w2 nor w4 differs
		Shape_UpOpenCorner,   // w2 differs, w4 and w1 do not
		Shape_LeftOpenCorner, // w4 differs, w2 and w1 do not
		Shape_UpEdge,         // w2 and w1 differ, w4 does not
		Shape_LeftEdge,       // w4 and w1 differ, w2 does not
		Shape_UpReach,        // as Shape_UpEdge, but a line through w2 and w6 reaches the corner
		Shape_LeftReach,      // as Shape_LeftEdge, with a line through w4 and w8
		Shape_Outer,          // w1, w2, w3, w4 and w7 differ: the outer corner of a shape, touched lightly
		Shape_Cut,            // w1, w2 and w4 differ: a sharp corner or a diagonal edge past it
		Shape_CutLong,        // as Shape_Cut with a shallow line running on past w3 or w7
		Shape_Diagonal,       // w2 and w4 differ around a like w1, the rest of the ring alike
		Shape_DiagonalLong,   // as Shape_Diagonal with the line running on past w3 or w7
		Shape_DiagonalThin,   // w2 and w4 differ around a like w1 in a thin shape
		Shape_Line,           // w5 lies on a thin diagonal line that goes on through w1
		Shape_Count
	};

	// A symmetry of the square: the neighbour permutation and the block pixel map for block side N.
	struct FHqSymmetry
	{
		bool SwapXY, FlipX, FlipY; // applied in this order to (x, y) and to (column, row)
	};
	// Identity, left-right, top-bottom, half turn, the main diagonal, the two quarter turns and the
	// other diagonal.
	inline constexpr FHqSymmetry kSymmetries[8] = {
	    {false, false, false}, {false, true, false}, {false, false, true}, {false, true, true},
	    {true, false, false},  {true, true, false},  {true, false, true},  {true, true, true}};
	inline constexpr const FHqSymmetry &kLeftRight = kSymmetries[1];
	inline constexpr const FHqSymmetry &kDiagonal = kSymmetries[4];

	constexpr int NeighbourX(int k)
	{
		return (k - 1) % 3 - 1;
	}
	constexpr int NeighbourY(int k)
	{
		return (k - 1) / 3 - 1;
	}

	// Where the symmetry moves neighbour k.
	constexpr int MapNeighbour(const FHqSymmetry &s, int k)
	{
		int x = NeighbourX(k), y = NeighbourY(k);
		if (s.SwapXY)
		{
			const int t = x;
			x = y, y = t;
		}
		if (s.FlipX) x = -x;
		if (s.FlipY) y = -y;
		return (y + 1) * 3 + (x + 1) + 1;
	}

	constexpr int MapPattern(const FHqSymmetry &s, int p)
	{
		int q = 0;
		for (int b = 0; b < 8; b++)
			if ((p >> b) & 1) q |= 1 << Bit(MapNeighbour(s, kNeighbourOfBit[b]));
		return q;
	}

	constexpr int MapTest(const FHqSymmetry &s, int t)
	{
		if (t < 0) return t;
		const int a = MapNeighbour(s, kTestPair[t][0]), b = MapNeighbour(s, kTestPair[t][1]);
		for (int i = 0; i < 4; i++)
			if ((kTestPair[i][0] == a && kTestPair[i][1] == b) ||
			    (kTestPair[i][0] == b && kTestPair[i][1] == a))
				return i;
		return -2;
	}

	constexpr FHqBlend MapBlend(const FHqSymmetry &s, FHqBlend b)
	{
		for (int i = 0; i < b.Count; i++)
			b.Colour[i] = uint8_t(MapNeighbour(s, b.Colour[i]));
		return b;
	}

	constexpr FHqPixelRule MapRule(const FHqSymmetry &s, FHqPixelRule r)
	{
		return {int8_t(MapTest(s, r.Test)), MapBlend(s, r.Differ), MapBlend(s, r.Alike)};
	}

	// Patterns in which the shallow line past w2 and w4 runs on along the top row (through w3) or
	// down the left column (through w7).
	constexpr bool LongAlongTop(int p)
	{
		return p == 14 || p == 15 || p == 142 || p == 143 || p == 207;
	}
	constexpr bool LongDownLeft(int p)
	{
		return LongAlongTop(MapPattern(kDiagonal, p));
	}

	constexpr EHqShape TopLeftShape(int p)
	{
		const bool d1 = Differs(p, 1), d2 = Differs(p, 2), d4 = Differs(p, 4);
		if (!d2 && !d4) return Shape_Open;
		if (d2 != d4)
		{
			if (!d1) return d2 ? Shape_UpOpenCorner : Shape_LeftOpenCorner;
			// The line that a shallow edge along the top row makes in the top-right corner's view.
			if (LongAlongTop(MapPattern(kLeftRight, p))) return Shape_UpReach;
			if (LongAlongTop(MapPattern(kLeftRight, MapPattern(kDiagonal, p)))) return Shape_LeftReach;
			return d2 ? Shape_UpEdge : Shape_LeftEdge;
		}
		const int edges = Differs(p, 6) + Differs(p, 8), corners = Differs(p, 3) + Differs(p, 7);
		if (d1)
		{
			if (corners == 2) return Shape_Outer;
			if (LongAlongTop(p) || LongDownLeft(p)) return Shape_CutLong;
			return Shape_Cut;
		}
		if (LongAlongTop(p) || LongDownLeft(p)) return Shape_DiagonalLong;
		if (edges == 0) return corners == 0 ? Shape_Diagonal : Shape_DiagonalThin;
		// A like w9 continues the diagonal through w1 whenever the ring beside it differs; with w9
		// different too, only a pixel that differs from everything but w1 is taken as its end, and
		// one more differing edge neighbour with both corners beside w1 alike makes a corner there.
		if (!Differs(p, 9)) return corners >= 1 ? Shape_Line : Shape_DiagonalThin;
		if (corners == 2 && edges == 2) return Shape_Line;
		return corners == 0 && edges == 1 ? Shape_Cut : Shape_DiagonalThin;
	}

	// The inverse of each symmetry: mirrors are their own; the two quarter turns swap.
	constexpr int Inverse(int i)
	{
		return i == 5 ? 6 : i == 6 ? 5 : i;
	}

	constexpr void MapPixel(const FHqSymmetry &s, int n, int &col, int &row)
	{
		if (s.SwapXY)
		{
			const int t = col;
			col = row, row = t;
		}
		if (s.FlipX) col = n - 1 - col;
		if (s.FlipY) row = n - 1 - row;
	}

	template <int N> using FHqBlockRules = std::array<std::array<FHqPixelRule, N * N>, 256>;

	// Fills a whole table from the rules of the canonical pixels (`Canonical(pixel index, pattern)`
	// answers those pixels and returns false for the others): every other pixel takes the rule of
	// the canonical pixel a symmetry carries onto it, in the pattern carried back.
	template <int N, class F> constexpr FHqBlockRules<N> BuildBlockRules(F canonical)
	{
		FHqBlockRules<N> rules{};
		for (int pixel = 0; pixel < N * N; pixel++)
		{
			bool found = false;
			for (int si = 0; si < 8 && !found; si++)
			{
				// pixel = s(q) for canonical q: q = s^-1(pixel).
				const FHqSymmetry &s = kSymmetries[si], &inv = kSymmetries[Inverse(si)];
				int col = pixel % N, row = pixel / N;
				MapPixel(inv, N, col, row);
				FHqPixelRule probe;
				if (!canonical(row * N + col, 0, probe)) continue;
				found = true;
				for (int p = 0; p < 256; p++)
				{
					FHqPixelRule r;
					canonical(row * N + col, MapPattern(inv, p), r);
					rules[p][pixel] = MapRule(s, r);
				}
			}
		}
		return rules;
	}

	constexpr FHqPixelRule Hq2xTopLeft(int p)
	{
		switch (TopLeftShape(p))
		{
		case Shape_Open:
			return Always(Mix(5, 2, 4, 1, 2, 1, 2));
		case Shape_UpOpenCorner:
			return Always(Mix(5, 2, 1, 1, 4, 1, 2));
		case Shape_LeftOpenCorner:
			return Always(Mix(5, 2, 1, 1, 2, 1, 2));
		case Shape_UpEdge:
			return Always(Mix(5, 3, 4, 1, 2));
		case Shape_LeftEdge:
			return Always(Mix(5, 3, 2, 1, 2));
		case Shape_UpReach:
			return Tested(HQT_TopRight, Mix(5, 3, 4, 1, 2), Mix(5, 5, 2, 2, 4, 1, 3));
		case Shape_LeftReach:
			return Tested(HQT_BottomLeft, Mix(5, 3, 2, 1, 2), Mix(5, 5, 4, 2, 2, 1, 3));
		case Shape_Outer:
			return Tested(HQT_TopLeft, Keep(), Mix(5, 14, 4, 1, 2, 1, 4));
		case Shape_Cut:
			return Tested(HQT_TopLeft, Keep(), Mix(5, 2, 4, 1, 2, 1, 2));
		case Shape_CutLong:
			return Tested(HQT_TopLeft, Keep(), Mix(5, 2, 4, 3, 2, 3, 3));
		case Shape_Diagonal:
			return Tested(HQT_TopLeft, Mix(5, 3, 1, 1, 2), Mix(5, 2, 4, 1, 2, 1, 2));
		case Shape_DiagonalLong:
			return Tested(HQT_TopLeft, Mix(5, 3, 1, 1, 2), Mix(5, 2, 4, 3, 2, 3, 3));
		case Shape_DiagonalThin:
			return Tested(HQT_TopLeft, Mix(5, 3, 1, 1, 2), Mix(5, 6, 4, 1, 2, 1, 3));
		default:
			return Always(Mix(5, 3, 1, 1, 2));
		}
	}

	constexpr FHqPixelRule Hq3xCorner(int p)
	{
		switch (TopLeftShape(p))
		{
		case Shape_Open:
			return Always(Mix(5, 2, 4, 1, 2, 1, 2));
		case Shape_UpOpenCorner:
		case Shape_LeftOpenCorner:
			return Always(Mix(5, 3, 1, 1, 2));
		case Shape_UpEdge:
			return Always(Mix(5, 3, 4, 1, 2));
		case Shape_LeftEdge:
			return Always(Mix(5, 3, 2, 1, 2));
		case Shape_UpReach:
			return Tested(HQT_TopRight, Mix(5, 3, 4, 1, 2), Mix(5, 2, 4, 1, 2, 1, 2));
		case Shape_LeftReach:
			return Tested(HQT_BottomLeft, Mix(5, 3, 2, 1, 2), Mix(5, 2, 4, 1, 2, 1, 2));
		case Shape_Outer:
			return Tested(HQT_TopLeft, Keep(), Mix(5, 2, 4, 1, 2, 1, 2));
		case Shape_Cut:
			return Tested(HQT_TopLeft, Keep(), Mix(5, 2, 4, 7, 2, 7, 4));
		case Shape_CutLong:
			return Tested(HQT_TopLeft, Keep(), Mix(4, 1, 2, 1, 1));
		case Shape_Diagonal:
			return Tested(HQT_TopLeft, Mix(5, 3, 1, 1, 2), Mix(5, 2, 4, 7, 2, 7, 4));
		case Shape_DiagonalLong:
			return Tested(HQT_TopLeft, Mix(5, 3, 1, 1, 2), Mix(4, 1, 2, 1, 1));
		case Shape_DiagonalThin:
			return Tested(HQT_TopLeft, Mix(5, 3, 1, 1, 2), Mix(5, 2, 4, 1, 2, 1, 2));
		default:
			return Always(Mix(5, 3, 1, 1, 2));
		}
	}

	// Whether the top-left test decides the top edge pixel of hq3x: the corner is a plain cut or
	// diagonal whose smoothing runs along the edge, unless the top-right corner is tested the same
	// way or is an outer corner, when the edge pixel between them stays sharp.
	constexpr bool Hq3xEdgeSmoothed(int p)
	{
		const EHqShape s = TopLeftShape(p);
		return s == Shape_Cut || s == Shape_Diagonal;
	}
	constexpr bool Hq3xEdgeFollowsCorner(int p)
	{
		const int r = MapPattern(kLeftRight, p);
		return Hq3xEdgeSmoothed(p) && !Hq3xEdgeSmoothed(r) && TopLeftShape(r) != Shape_Outer;
	}

	constexpr FHqPixelRule Hq3xTopEdge(int p)
	{
		if (!Differs(p, 2)) return Always(Mix(5, 3, 2, 1, 2));
		const int r = MapPattern(kLeftRight, p);
		if (Hq3xEdgeFollowsCorner(p)) return Tested(HQT_TopLeft, Keep(), Mix(5, 7, 2, 1, 3));
		if (LongAlongTop(p)) return Tested(HQT_TopLeft, Keep(), Mix(2, 3, 5, 1, 2));
		if (LongDownLeft(p)) return Tested(HQT_TopLeft, Keep(), Mix(5, 3, 2, 1, 2));
		if (Hq3xEdgeFollowsCorner(r)) return Tested(HQT_TopRight, Keep(), Mix(5, 7, 2, 1, 3));
		if (LongAlongTop(r)) return Tested(HQT_TopRight, Keep(), Mix(2, 3, 5, 1, 2));
		if (LongDownLeft(r)) return Tested(HQT_TopRight, Keep(), Mix(5, 3, 2, 1, 2));
		return Always(Keep());
	}

	// The top-left quadrant of hq4x: pixels 00, 01 (right of the corner), 10 (below it) and 11.
	constexpr FHqPixelRule Hq4xQuadrant(int p, int which)
	{
		const auto pick = [which](FHqPixelRule a, FHqPixelRule b, FHqPixelRule c, FHqPixelRule d) {
			return which == 0 ? a : which == 1 ? b : which == 2 ? c : d;
		};
		const auto tl = [](FHqBlend differ, FHqBlend alike) { return Tested(HQT_TopLeft, differ, alike); };
		switch (TopLeftShape(p))
		{
		case Shape_Open:
			return pick(Always(Mix(5, 2, 2, 1, 4, 1, 2)), Always(Mix(5, 5, 2, 2, 4, 1, 3)),
			            Always(Mix(5, 5, 4, 2, 2, 1, 3)), Always(Mix(5, 6, 2, 1, 4, 1, 3)));
		case Shape_LeftOpenCorner:
			return pick(Always(Mix(5, 5, 1, 3, 3)), Always(Mix(5, 5, 2, 2, 1, 1, 3)),
			            Always(Mix(5, 3, 1, 1, 2)), Always(Mix(5, 7, 1, 1, 3)));
		case Shape_UpOpenCorner:
			return pick(Always(Mix(5, 5, 1, 3, 3)), Always(Mix(5, 3, 1, 1, 2)),
			            Always(Mix(5, 5, 4, 2, 1, 1, 3)), Always(Mix(5, 7, 1, 1, 3)));
		case Shape_UpEdge:
			return pick(Always(Mix(5, 5, 4, 3, 3)), Always(Mix(5, 7, 4, 1, 3)), Always(Mix(5, 5, 4, 3, 3)),
			            Always(Mix(5, 7, 4, 1, 3)));
		case Shape_LeftEdge:
			return pick(Always(Mix(5, 5, 2, 3, 3)), Always(Mix(5, 5, 2, 3, 3)), Always(Mix(5, 7, 2, 1, 3)),
			            Always(Mix(5, 7, 2, 1, 3)));
		case Shape_Line:
			return pick(Always(Mix(5, 5, 1, 3, 3)), Always(Mix(5, 3, 1, 1, 2)), Always(Mix(5, 3, 1, 1, 2)),
			            Always(Mix(5, 7, 1, 1, 3)));
		case Shape_Cut:
			return pick(tl(Keep(), Mix(2, 1, 4, 1, 1)), tl(Keep(), Mix(2, 1, 5, 1, 1)),
			            tl(Keep(), Mix(4, 1, 5, 1, 1)), Always(Keep()));
		case Shape_Outer:
			return pick(tl(Keep(), Mix(5, 2, 2, 1, 4, 1, 2)), Always(Keep()), Always(Keep()), Always(Keep()));
		case Shape_DiagonalThin:
			return pick(tl(Mix(5, 5, 1, 3, 3), Mix(5, 2, 2, 1, 4, 1, 2)),
			            tl(Mix(5, 3, 1, 1, 2), Mix(5, 3, 2, 1, 2)),
			            tl(Mix(5, 3, 1, 1, 2), Mix(5, 3, 4, 1, 2)), tl(Mix(5, 7, 1, 1, 3), Keep()));
		case Shape_Diagonal:
			return pick(tl(Mix(5, 5, 1, 3, 3), Mix(2, 1, 4, 1, 1)),
			            tl(Mix(5, 3, 1, 1, 2), Mix(2, 1, 5, 1, 1)),
			            tl(Mix(5, 3, 1, 1, 2), Mix(4, 1, 5, 1, 1)), tl(Mix(5, 7, 1, 1, 3), Keep()));
		case Shape_CutLong:
		case Shape_DiagonalLong:
		{
			const bool cut = TopLeftShape(p) == Shape_CutLong;
			// Along the top row the edge pixel beside the corner takes most of the line; down the
			// left column, the one below it.
			const bool top = LongAlongTop(p);
			const FHqBlend right = top ? Mix(2, 5, 4, 3, 3) : Mix(2, 2, 4, 1, 5, 1, 2);
			const FHqBlend below = top ? Mix(4, 2, 2, 1, 5, 1, 2) : Mix(4, 5, 2, 3, 3);
			return pick(tl(cut ? Keep() : Mix(5, 5, 1, 3, 3), Mix(2, 1, 4, 1, 1)),
			            tl(cut ? Keep() : Mix(5, 3, 1, 1, 2), right),
			            tl(cut ? Keep() : Mix(5, 3, 1, 1, 2), below),
			            tl(cut ? Keep() : Mix(5, 7, 1, 1, 3), Mix(5, 6, 2, 1, 4, 1, 3)));
		}
		case Shape_UpReach:
			return pick(Tested(HQT_TopRight, Mix(5, 5, 4, 3, 3), Mix(5, 3, 2, 1, 2)),
			            Tested(HQT_TopRight, Mix(5, 7, 4, 1, 3), Mix(2, 3, 5, 1, 2)),
			            Always(Mix(5, 5, 4, 3, 3)), Always(Mix(5, 7, 4, 1, 3)));
		case Shape_LeftReach:
			return pick(
			    Tested(HQT_BottomLeft, Mix(5, 5, 2, 3, 3), Mix(5, 3, 4, 1, 2)), Always(Mix(5, 5, 2, 3, 3)),
			    Tested(HQT_BottomLeft, Mix(5, 7, 2, 1, 3), Mix(4, 3, 5, 1, 2)), Always(Mix(5, 7, 2, 1, 3)));
		default:
			return Always(Keep());
		}
	}

	inline constexpr FHqBlockRules<2> kHq2xRules = BuildBlockRules<2>(
	    [](int pixel, int p, FHqPixelRule &r)
	    {
		    if (pixel != 0) return false;
		    r = Hq2xTopLeft(p);
		    return true;
	    });

	inline constexpr FHqBlockRules<3> kHq3xRules = BuildBlockRules<3>(
	    [](int pixel, int p, FHqPixelRule &r)
	    {
		    if (pixel == 0)
			    r = Hq3xCorner(p);
		    else if (pixel == 1)
			    r = Hq3xTopEdge(p);
		    else if (pixel == 4)
			    r = Always(Keep());
		    else
			    return false;
		    return true;
	    });

	inline constexpr FHqBlockRules<4> kHq4xRules = BuildBlockRules<4>(
	    [](int pixel, int p, FHqPixelRule &r)
	    {
		    const int which = pixel == 0 ? 0 : pixel == 1 ? 1 : pixel == 4 ? 2 : pixel == 5 ? 3 : -1;
		    if (which < 0) return false;
		    r = Hq4xQuadrant(p, which);
		    return true;
	    });

	// The tests a pattern's block needs, as a mask of 1 << EHqTest.
	template <int N> constexpr int TestsUsed(const FHqBlockRules<N> &rules, int p)
	{
		int mask = 0;
		for (const FHqPixelRule &r : rules[p])
			if (r.Test >= 0) mask |= 1 << r.Test;
		return mask;
	}
} // namespace hqrules
