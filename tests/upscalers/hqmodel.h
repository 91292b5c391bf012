// The test's own model of the hq2x, hq3x and hq4x rules: the top-left rules written out pattern by
// pattern, every other block pixel found by turning or mirroring the neighbourhood itself, and a
// per-byte blend. Both forms: 17-bit pixels bordered by transparent black, or full colours with
// the border repeated.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace hqmodel
{
	// A blend: (neighbour, weight) terms and the shift; one term of weight 1 is the colour itself.
	struct Mix
	{
		std::vector<std::pair<int, int>> Terms;
		int Shift = 0;
		bool operator==(const Mix &) const = default;
		bool operator<(const Mix &o) const { return std::tie(Terms, Shift) < std::tie(o.Terms, o.Shift); }
	};
	// The tested pair (0, 0 when none) and the two outcomes.
	struct Rule
	{
		int A = 0, B = 0;
		Mix Differ, Alike;
		bool operator<(const Rule &o) const
		{
			return std::tie(A, B, Differ, Alike) < std::tie(o.A, o.B, o.Differ, o.Alike);
		}
	};

	inline Mix Keep()
	{
		return {{{5, 1}}, 0};
	}
	inline Mix M(std::vector<std::pair<int, int>> t, int shift)
	{
		return {std::move(t), shift};
	}
	inline Rule Always(Mix m)
	{
		return {0, 0, m, m};
	}
	inline Rule Test(int a, int b, Mix differ, Mix alike)
	{
		return {a, b, std::move(differ), std::move(alike)};
	}

	inline bool D(int p, int k)
	{
		static const int bit[10] = {-1, 0, 1, 2, 3, -1, 4, 5, 6, 7};
		return (p >> bit[k]) & 1;
	}

	// Geometry: neighbour k sits at ((k-1)%3-1, (k-1)/3-1).
	struct Symmetry
	{
		int Swap, FlipX, FlipY;
		std::pair<int, int> Apply(int x, int y) const
		{
			if (Swap) std::swap(x, y);
			return {FlipX ? -x : x, FlipY ? -y : y};
		}
		int Neighbour(int k) const
		{
			const auto [x, y] = Apply((k - 1) % 3 - 1, (k - 1) / 3 - 1);
			return (y + 1) * 3 + x + 2;
		}
	};
	inline const Symmetry kAll[8] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1},
	                                 {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}};

	inline int MirrorLR(int p)
	{
		static const int lr[10] = {0, 3, 2, 1, 6, 5, 4, 9, 8, 7};
		int q = 0;
		static const int bit[10] = {-1, 0, 1, 2, 3, -1, 4, 5, 6, 7};
		for (int k = 1; k <= 9; k++)
			if (k != 5 && D(p, k)) q |= 1 << bit[lr[k]];
		return q;
	}

	// The patterns the corner rules single out, as listed for the published tables and their
	// mirrors (worked out by hand here, not by the code under test).
	inline const std::set<int> kAlongTop = {14, 15, 142, 143, 207}, kDownLeft = {42, 43, 170, 171, 187};
	inline const std::set<int> kReachRight = {19, 23, 51, 55, 119}, kReachDown = {73, 105, 77, 109, 125};
	inline const std::set<int> kThroughCorner = {30, 58, 62, 78, 94, 106, 110, 122, 126, 254};
	inline const std::set<int> kPlainDiagonal = {10, 138}, kTurning = {154, 202};

	inline bool Long(int p)
	{
		return kAlongTop.count(p) || kDownLeft.count(p);
	}
	// w1, w2, w4 and both corners beside them differ.
	inline bool Outer(int p)
	{
		return D(p, 1) && D(p, 2) && D(p, 3) && D(p, 4) && D(p, 7);
	}
	// w2 and w4 differ, and the corner gets the medium smoothing.
	inline bool Medium(int p)
	{
		if (!D(p, 2) || !D(p, 4) || kThroughCorner.count(p) || Long(p)) return false;
		if (D(p, 1)) return !Outer(p);
		return kPlainDiagonal.count(p) || kTurning.count(p);
	}

	inline Rule Hq2x00(int p)
	{
		const bool d1 = D(p, 1), d2 = D(p, 2), d4 = D(p, 4);
		if (!d2 && !d4) return Always(M({{5, 2}, {4, 1}, {2, 1}}, 2));
		if (d2 && !d4)
		{
			if (!d1) return Always(M({{5, 2}, {1, 1}, {4, 1}}, 2));
			if (kReachRight.count(p))
				return Test(2, 6, M({{5, 3}, {4, 1}}, 2), M({{5, 5}, {2, 2}, {4, 1}}, 3));
			return Always(M({{5, 3}, {4, 1}}, 2));
		}
		if (d4 && !d2)
		{
			if (!d1) return Always(M({{5, 2}, {1, 1}, {2, 1}}, 2));
			if (kReachDown.count(p))
				return Test(8, 4, M({{5, 3}, {2, 1}}, 2), M({{5, 5}, {4, 2}, {2, 1}}, 3));
			return Always(M({{5, 3}, {2, 1}}, 2));
		}
		const Mix corner = M({{5, 3}, {1, 1}}, 2);
		if (kThroughCorner.count(p)) return Always(corner);
		const Mix light = M({{5, 14}, {4, 1}, {2, 1}}, 4), medium = M({{5, 2}, {4, 1}, {2, 1}}, 2),
		          strong = M({{5, 2}, {4, 3}, {2, 3}}, 3), weak = M({{5, 6}, {4, 1}, {2, 1}}, 3);
		if (d1)
		{
			if (Outer(p)) return Test(4, 2, Keep(), light);
			return Test(4, 2, Keep(), Long(p) ? strong : medium);
		}
		if (kPlainDiagonal.count(p)) return Test(4, 2, corner, medium);
		if (Long(p)) return Test(4, 2, corner, strong);
		if (kTurning.count(p)) return Test(4, 2, Keep(), medium);
		return Test(4, 2, corner, weak);
	}

	inline Rule Hq3x00(int p)
	{
		const bool d1 = D(p, 1), d2 = D(p, 2), d4 = D(p, 4);
		const Mix corner = M({{5, 3}, {1, 1}}, 2), even = M({{5, 2}, {4, 1}, {2, 1}}, 2);
		if (!d2 && !d4) return Always(even);
		if (d2 != d4)
		{
			if (!d1) return Always(corner);
			if (kReachRight.count(p)) return Test(2, 6, M({{5, 3}, {4, 1}}, 2), even);
			if (kReachDown.count(p)) return Test(8, 4, M({{5, 3}, {2, 1}}, 2), even);
			return Always(d2 ? M({{5, 3}, {4, 1}}, 2) : M({{5, 3}, {2, 1}}, 2));
		}
		if (kThroughCorner.count(p)) return Always(corner);
		const Mix pair = M({{4, 1}, {2, 1}}, 1), deep = M({{5, 2}, {4, 7}, {2, 7}}, 4);
		if (d1)
		{
			if (Outer(p)) return Test(4, 2, Keep(), even);
			return Test(4, 2, Keep(), Long(p) ? pair : deep);
		}
		if (kPlainDiagonal.count(p)) return Test(4, 2, corner, deep);
		if (Long(p)) return Test(4, 2, corner, pair);
		if (kTurning.count(p)) return Test(4, 2, Keep(), deep);
		return Test(4, 2, corner, even);
	}

	inline Rule Hq3x01(int p)
	{
		if (!D(p, 2)) return Always(M({{5, 3}, {2, 1}}, 2));
		const int r = MirrorLR(p);
		const Mix seven = M({{5, 7}, {2, 1}}, 3), towards = M({{2, 3}, {5, 1}}, 2),
		          from = M({{5, 3}, {2, 1}}, 2);
		if (Medium(p) && !Medium(r) && !Outer(r)) return Test(4, 2, Keep(), seven);
		if (kAlongTop.count(p)) return Test(4, 2, Keep(), towards);
		if (kDownLeft.count(p)) return Test(4, 2, Keep(), from);
		if (Medium(r) && !Medium(p) && !Outer(p)) return Test(2, 6, Keep(), seven);
		if (kAlongTop.count(r)) return Test(2, 6, Keep(), towards);
		if (kDownLeft.count(r)) return Test(2, 6, Keep(), from);
		return Always(Keep());
	}

	// hq4x's top-left quadrant: pixel 0 = 00, 1 = 01 (right of the corner), 2 = 10, 3 = 11.
	inline std::array<Rule, 4> Hq4xQuadrant(int p)
	{
		const bool d1 = D(p, 1), d2 = D(p, 2), d4 = D(p, 4);
		const auto all = [](Mix a, Mix b, Mix c, Mix d) {
			return std::array<Rule, 4>{Always(a), Always(b), Always(c), Always(d)};
		};
		const auto tl = [](Mix differ, Mix alike) { return Test(4, 2, std::move(differ), std::move(alike)); };
		const Mix c53 = M({{5, 5}, {1, 3}}, 3), c31 = M({{5, 3}, {1, 1}}, 2), c71 = M({{5, 7}, {1, 1}}, 3);
		const Mix corner211 = M({{5, 2}, {2, 1}, {4, 1}}, 2), pair = M({{2, 1}, {4, 1}}, 1);
		if (!d2 && !d4)
			return all(corner211, M({{5, 5}, {2, 2}, {4, 1}}, 3), M({{5, 5}, {4, 2}, {2, 1}}, 3),
			           M({{5, 6}, {2, 1}, {4, 1}}, 3));
		if (d2 != d4)
		{
			if (!d1)
				return d4 ? all(c53, M({{5, 5}, {2, 2}, {1, 1}}, 3), c31, c71)
				          : all(c53, c31, M({{5, 5}, {4, 2}, {1, 1}}, 3), c71);
			const Mix l53 = M({{5, 5}, {4, 3}}, 3), l71 = M({{5, 7}, {4, 1}}, 3);
			const Mix u53 = M({{5, 5}, {2, 3}}, 3), u71 = M({{5, 7}, {2, 1}}, 3);
			if (kReachRight.count(p))
				return {Test(2, 6, l53, M({{5, 3}, {2, 1}}, 2)), Test(2, 6, l71, M({{2, 3}, {5, 1}}, 2)),
				        Always(l53), Always(l71)};
			if (kReachDown.count(p))
				return {Test(8, 4, u53, M({{5, 3}, {4, 1}}, 2)), Always(u53),
				        Test(8, 4, u71, M({{4, 3}, {5, 1}}, 2)), Always(u71)};
			return d2 ? all(l53, l71, l53, l71) : all(u53, u53, u71, u71);
		}
		if (kThroughCorner.count(p)) return all(c53, c31, c31, c71);
		const bool cut = d1 || kTurning.count(p);
		if (Long(p))
		{
			const bool top = kAlongTop.count(p);
			const Mix right = top ? M({{2, 5}, {4, 3}}, 3) : M({{2, 2}, {4, 1}, {5, 1}}, 2);
			const Mix below = top ? M({{4, 2}, {2, 1}, {5, 1}}, 2) : M({{4, 5}, {2, 3}}, 3);
			const Mix inner = M({{5, 6}, {2, 1}, {4, 1}}, 3);
			if (cut) return {tl(Keep(), pair), tl(Keep(), right), tl(Keep(), below), tl(Keep(), inner)};
			return {tl(c53, pair), tl(c31, right), tl(c31, below), tl(c71, inner)};
		}
		if (Outer(p)) return {tl(Keep(), corner211), Always(Keep()), Always(Keep()), Always(Keep())};
		if (cut)
			return {tl(Keep(), pair), tl(Keep(), M({{2, 1}, {5, 1}}, 1)), tl(Keep(), M({{4, 1}, {5, 1}}, 1)),
			        Always(Keep())};
		if (kPlainDiagonal.count(p))
			return {tl(c53, pair), tl(c31, M({{2, 1}, {5, 1}}, 1)), tl(c31, M({{4, 1}, {5, 1}}, 1)),
			        tl(c71, Keep())};
		return {tl(c53, corner211), tl(c31, M({{5, 3}, {2, 1}}, 2)), tl(c31, M({{5, 3}, {4, 1}}, 2)),
		        tl(c71, Keep())};
	}

	// The rule of block pixel (col, row) of an N x N block, in the neighbourhood's own frame: the
	// symmetry that carries a written-out pixel there, and that pixel's rule.
	struct Placed
	{
		const Symmetry *Sym;
		int Canonical; // 0..3 as in the rule functions
	};

	inline Rule CanonicalRule(int n, int canonical, int p)
	{
		if (n == 2) return Hq2x00(p);
		if (n == 3) return canonical == 0 ? Hq3x00(p) : canonical == 1 ? Hq3x01(p) : Always(Keep());
		return Hq4xQuadrant(p)[size_t(canonical)];
	}

	inline Placed Place(int n, int col, int row)
	{
		for (const Symmetry &s : kAll)
		{
			// The pixel q with s(q) = (col, row), in centred doubled coordinates.
			for (int qr = 0; qr < n; qr++)
				for (int qc = 0; qc < n; qc++)
				{
					const auto [x, y] = s.Apply(2 * qc - (n - 1), 2 * qr - (n - 1));
					if (x != 2 * col - (n - 1) || y != 2 * row - (n - 1)) continue;
					int c = -1;
					if (n == 2 && qc == 0 && qr == 0) c = 0;
					if (n == 3 && qr == 0 && qc <= 1) c = qc;
					if (n == 3 && qr == 1 && qc == 1) c = 2;
					if (n == 4 && qc <= 1 && qr <= 1) c = qr * 2 + qc;
					if (c >= 0) return {&s, c};
				}
		}
		return {nullptr, -1};
	}

	// One form of the scaler as the model sees it.
	struct Form
	{
		// Whether a and b differ, in the form's colour test.
		bool (*Differ)(uint32_t a, uint32_t b);
		// The 32-bit colour of a pixel value.
		uint32_t (*Colour)(uint32_t v);
	};

	// The written-out rules of every pattern and the placement of every block pixel, worked out once.
	struct Tables
	{
		std::vector<Placed> Pixels[5];
		std::array<Rule, 256> Canonical[5][4];
		int Permuted[8][256];
		int Map[8][10];
		Tables()
		{
			for (int si = 0; si < 8; si++)
				for (int k = 1; k <= 9; k++)
					Map[si][k] = kAll[si].Neighbour(k);
			for (int n = 2; n <= 4; n++)
			{
				for (int row = 0; row < n; row++)
					for (int col = 0; col < n; col++)
						Pixels[n].push_back(Place(n, col, row));
				for (int c = 0; c < 4; c++)
					for (int p = 0; p < 256; p++)
						Canonical[n][c][size_t(p)] = CanonicalRule(n, c, p);
			}
			static const int bitOf[10] = {-1, 0, 1, 2, 3, -1, 4, 5, 6, 7};
			for (int si = 0; si < 8; si++)
				for (int p = 0; p < 256; p++)
				{
					int q = 0, bit = 0;
					for (int k : {1, 2, 3, 4, 6, 7, 8, 9})
						q |= ((p >> bitOf[kAll[si].Neighbour(k)]) & 1) << bit++;
					Permuted[si][p] = q;
				}
		}
	};
	inline const Tables &TheTables()
	{
		static const Tables t;
		return t;
	}

	// The N x N block of a neighbourhood w[1..9] (row-major block): the pattern in the picture's own
	// frame, then for each pixel the pattern, tested pair and colours as its symmetry sees them.
	inline void Block(int n, const uint32_t (&w)[10], const Form &form, uint32_t *out)
	{
		const Tables &t = TheTables();
		uint32_t c[10];
		int p = 0, bit = 0;
		for (int k = 1; k <= 9; k++)
			c[k] = form.Colour(w[k]);
		for (int k : {1, 2, 3, 4, 6, 7, 8, 9})
		{
			if (w[k] != w[5] && form.Differ(w[5], w[k])) p |= 1 << bit;
			bit++;
		}
		for (int i = 0; i < n * n; i++)
		{
			const Placed &pl = t.Pixels[n][size_t(i)];
			const int *map = t.Map[pl.Sym - kAll];
			const Rule &r = t.Canonical[n][pl.Canonical][size_t(t.Permuted[pl.Sym - kAll][p])];
			const bool differ = r.A != 0 && form.Differ(w[map[r.A]], w[map[r.B]]);
			const Mix &m = differ ? r.Differ : r.Alike;
			uint32_t v = 0;
			for (int byte = 0; byte < 32; byte += 8)
			{
				uint32_t sum = 0;
				for (const auto &[k, weight] : m.Terms)
					sum += uint32_t(weight) * ((c[map[k]] >> byte) & 0xFF);
				v |= ((sum >> m.Shift) & 0xFF) << byte;
			}
			out[i] = v;
		}
	}

	// The model's answer for every pattern, block pixel and test outcome, with the colours named in
	// the picture's own frame: what Block works out each time, kept for the long runs over whole
	// WADs.
	struct CompiledBlend
	{
		uint8_t Count, Colour[3], Weight[3], Shift;
	};
	struct CompiledPixel
	{
		int8_t Pair;          // -1, or 0-3 for the pairs (4, 2), (2, 6), (8, 4), (6, 8)
		CompiledBlend Out[2]; // alike, differ
	};
	inline int PairIndex(int a, int b)
	{
		const int lo = std::min(a, b), hi = std::max(a, b);
		return lo == 2 && hi == 4   ? 0
		       : lo == 2 && hi == 6 ? 1
		       : lo == 4 && hi == 8 ? 2
		       : lo == 6 && hi == 8 ? 3
		                            : -2;
	}
	inline const std::vector<CompiledPixel> &Compiled(int n)
	{
		static std::vector<CompiledPixel> tables[5];
		std::vector<CompiledPixel> &t = tables[n];
		if (!t.empty()) return t;
		const Tables &m = TheTables();
		t.resize(size_t(256) * n * n);
		for (int p = 0; p < 256; p++)
			for (int i = 0; i < n * n; i++)
			{
				const Placed &pl = m.Pixels[n][size_t(i)];
				const int *map = m.Map[pl.Sym - kAll];
				const Rule &r = m.Canonical[n][pl.Canonical][size_t(m.Permuted[pl.Sym - kAll][p])];
				CompiledPixel &c = t[size_t(p) * n * n + i];
				c.Pair = int8_t(r.A == 0 ? -1 : PairIndex(map[r.A], map[r.B]));
				for (int o = 0; o < 2; o++)
				{
					const Mix &x = o ? r.Differ : r.Alike;
					CompiledBlend &b = c.Out[o];
					b = {uint8_t(x.Terms.size()), {5, 5, 5}, {0, 0, 0}, uint8_t(x.Shift)};
					for (size_t k = 0; k < x.Terms.size(); k++)
						b.Colour[k] = uint8_t(map[x.Terms[k].first]),
						b.Weight[k] = uint8_t(x.Terms[k].second);
				}
			}
		return t;
	}
	// A colour's four bytes in four 16-bit lanes, so that one multiply weighs them all: the weighted
	// sums stay below 2^12 and a lane never reaches the next.
	inline uint64_t Lanes(uint32_t c)
	{
		return (c & 0xFFull) | (c & 0xFF00ull) << 8 | (c & 0xFF0000ull) << 16 | (c & 0xFF000000ull) << 24;
	}
	inline uint32_t Apply(const CompiledBlend &b, const uint64_t (&lanes)[10])
	{
		uint64_t sum = 0;
		for (int k = 0; k < b.Count; k++)
			sum += b.Weight[k] * lanes[b.Colour[k]];
		sum = (sum >> b.Shift) & 0x00FF00FF00FF00FFull;
		return uint32_t(sum & 0xFF) | uint32_t(sum >> 8 & 0xFF00) | uint32_t(sum >> 16 & 0xFF0000) |
		       uint32_t(sum >> 24 & 0xFF000000);
	}
} // namespace hqmodel
