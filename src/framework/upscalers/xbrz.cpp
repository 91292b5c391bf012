// The xBRZ scaler. A first pass looks at every 2 x 2 block of the source and, where one diagonal
// is a clearly smoother run of colour than the other, marks the two corners it cuts off; a second
// pass copies each pixel into its enlarged block and, corner by corner, blends the neighbouring
// colour into the part of the block that the edge's line or the rounded corner covers.
#include "framework/upscalers/xbrz.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

namespace
{
	// --- The shares of each enlarged pixel, worked out from the shapes the edges cut --------------
	//
	// Geometry in the source pixel's own square [0, 1] x [0, 1], y downwards, for the bottom-right
	// corner (the other three are the same turned by quarter turns):
	//   a diagonal edge runs through the midpoints of the right and bottom sides (x + y = 1.5);
	//   a shallow edge, which goes on along the row below, from the right side's midpoint to the
	//   bottom-left corner (x + 2y = 2); a steep one is its mirror down the column (2x + y = 2);
	//   with both, the union of the two parts;
	//   a lone corner rounds the pixel off as the circle inscribed in its square.
	// A line's share of an enlarged pixel is exact (its denominators divide the weight scale); the
	// circle's is rounded to hundredths, and a share under 3 hundredths, a sliver the arc barely
	// touches, is left out.

	struct FPoint
	{
		double X, Y;
	};

	// Keeps the part of the convex polygon where a x + b y > c.
	std::vector<FPoint> ClipPolygon(const std::vector<FPoint> &poly, double a, double b, double c)
	{
		std::vector<FPoint> out;
		const size_t n = poly.size();
		for (size_t i = 0; i < n; i++)
		{
			const FPoint &p = poly[i], &q = poly[(i + 1) % n];
			const double sp = a * p.X + b * p.Y - c, sq = a * q.X + b * q.Y - c;
			if (sp >= 0) out.push_back(p);
			if ((sp > 0 && sq < 0) || (sp < 0 && sq > 0))
			{
				const double t = sp / (sp - sq);
				out.push_back({p.X + t * (q.X - p.X), p.Y + t * (q.Y - p.Y)});
			}
		}
		return out;
	}

	double PolygonArea(const std::vector<FPoint> &poly)
	{
		double sum = 0;
		for (size_t i = 0; i < poly.size(); i++)
		{
			const FPoint &p = poly[i], &q = poly[(i + 1) % poly.size()];
			sum += p.X * q.Y - q.X * p.Y;
		}
		return std::fabs(sum) / 2;
	}

	// The share of the square [x0, x1] x [y0, y1] beyond the circle of radius 1/2 about the pixel's
	// centre, in the bottom-right quarter.
	double CornerShare(double x0, double x1, double y0, double y1)
	{
		constexpr int kSteps = 4000;
		double area = 0;
		const double dx = (x1 - x0) / kSteps;
		for (int k = 0; k < kSteps; k++)
		{
			const double x = x0 + (k + 0.5) * dx;
			if (x <= 0.5) continue;
			const double rest = 0.25 - (x - 0.5) * (x - 0.5);
			const double arc = 0.5 + std::sqrt(rest > 0 ? rest : 0);
			area += (y1 - std::clamp(arc, std::max(y0, 0.5), y1)) * dx;
		}
		return area / ((x1 - x0) * (y1 - y0));
	}

	struct FWeightTables
	{
		// [kind][factor - 2][row * factor + column]
		std::array<std::array<std::array<int, 36>, 5>, XBK_Count> Share{};
	};

	const FWeightTables &Weights()
	{
		static const FWeightTables tables = []
		{
			FWeightTables t;
			for (int n = 2; n <= 6; n++)
				for (int i = 0; i < n; i++)
					for (int j = 0; j < n; j++)
					{
						const double x0 = double(j) / n, x1 = double(j + 1) / n;
						const double y0 = double(i) / n, y1 = double(i + 1) / n;
						const std::vector<FPoint> cell{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
						const double whole = PolygonArea(cell);
						const auto share = [&](double a, double b, double c)
						{ return PolygonArea(ClipPolygon(cell, a, b, c)) / whole; };
						const double shallow = share(1, 2, 2), steep = share(2, 1, 2);
						const double both =
						    PolygonArea(ClipPolygon(ClipPolygon(cell, 1, 2, 2), 2, 1, 2)) / whole;
						double corner = std::round(CornerShare(x0, x1, y0, y1) * 100) / 100;
						if (corner < 0.03) corner = 0;
						const double shares[XBK_Count] = {corner, share(1, 1, 1.5), shallow, steep,
						                                  shallow + steep - both};
						for (int k = 0; k < XBK_Count; k++)
							t.Share[size_t(k)][size_t(n - 2)][size_t(i * n + j)] =
							    int(std::lround(shares[k] * kXbrzWeightScale));
					}
			return t;
		}();
		return tables;
	}

	// --- Colour distance -----------------------------------------------------------------------

	// Luma from ITU-R BT.2020's weights; the chroma differences scaled to the same range.
	constexpr double kKr = 0.2627, kKb = 0.0593;
	constexpr double kScaleB = 0.5 / (1 - kKb), kScaleR = 0.5 / (1 - kKr);

	struct FRules
	{
		double LuminanceWeight, EqualColorTolerance, CenterDirectionBias, DominantDirectionThreshold,
		    SteepDirectionThreshold;
		bool WithAlpha;

		double ColourDistance(uint32_t p, uint32_t q) const
		{
			const double r = double(int((p >> 16) & 0xFF) - int((q >> 16) & 0xFF));
			const double g = double(int((p >> 8) & 0xFF) - int((q >> 8) & 0xFF));
			const double b = double(int(p & 0xFF) - int(q & 0xFF));
			// Written about green so that a grey difference keeps its exact size: sums of distances
			// that tie on paper tie in the program too.
			const double y = g + kKr * (r - g) + kKb * (b - g);
			const double cb = kScaleB * (b - y), cr = kScaleR * (r - y);
			return std::sqrt((LuminanceWeight * y) * (LuminanceWeight * y) + cb * cb + cr * cr);
		}
		// With alpha, the colour difference counts as much as the less opaque of the two pixels
		// shows, and the difference in opacity counts in full.
		double Distance(uint32_t p, uint32_t q) const
		{
			if (!WithAlpha) return ColourDistance(p, q);
			const double ap = double(p >> 24) / 255, aq = double(q >> 24) / 255;
			const double d = ColourDistance(p, q);
			return ap < aq ? ap * d + 255 * (aq - ap) : aq * d + 255 * (ap - aq);
		}
		bool Equal(uint32_t p, uint32_t q) const { return Distance(p, q) < EqualColorTolerance; }
	};

	// --- Blending --------------------------------------------------------------------------------

	// Gives `share` (of kXbrzWeightScale) of `with` to `pixel`; with alpha, each colour weighs
	// as much as it is opaque.
	uint32_t Blend(uint32_t pixel, uint32_t with, int share, bool withAlpha)
	{
		const int64_t m = share, rest = kXbrzWeightScale - share;
		if (!withAlpha)
		{
			uint32_t out = 0;
			for (int shift = 0; shift < 32; shift += 8)
			{
				const int64_t c =
				    (int64_t((with >> shift) & 0xFF) * m + int64_t((pixel >> shift) & 0xFF) * rest) /
				    kXbrzWeightScale;
				out |= uint32_t(c) << shift;
			}
			return out;
		}
		const int64_t aw = with >> 24, ap = pixel >> 24;
		const int64_t weight = aw * m + ap * rest;
		if (weight == 0) return 0;
		uint32_t out = uint32_t(weight / kXbrzWeightScale) << 24;
		for (int shift = 0; shift < 24; shift += 8)
		{
			const int64_t c =
			    (int64_t((with >> shift) & 0xFF) * aw * m + int64_t((pixel >> shift) & 0xFF) * ap * rest) /
			    weight;
			out |= uint32_t(c) << shift;
		}
		return out;
	}

	// --- The two passes ----------------------------------------------------------------------------

	// Per pixel, two bits for each corner, in the order top-left, top-right, bottom-right,
	// bottom-left; a quarter turn anticlockwise moves a corner one place back.
	enum EBlend : uint8_t
	{
		BlendNone = 0,
		BlendNormal = 1,
		BlendDominant = 2
	};
	constexpr int kTopLeft = 0, kTopRight = 1, kBottomRight = 2, kBottomLeft = 3;

	int CornerOf(uint8_t corners, int corner, int turns)
	{
		corner -= turns;
		return (corners >> (2 * (corner & 3))) & 3;
	}

	// The offsets of the neighbour at (u, v) after `turns` quarter turns anticlockwise (on the
	// screen, y downwards): the bottom-right corner goes to the top-right.
	void Turn(int turns, int u, int v, int &x, int &y)
	{
		switch (turns & 3)
		{
		case 0:
			x = u, y = v;
			break;
		case 1:
			x = v, y = -u;
			break;
		case 2:
			x = -u, y = -v;
			break;
		default:
			x = -v, y = u;
			break;
		}
	}

	void ScaleBand(int n, const uint32_t *src, uint32_t *dst, int w, int h, const FRules &rules, int y0,
	               int y1)
	{
		if (n < 2 || n > 6 || src == nullptr || dst == nullptr || w <= 0 || h <= 0) return;
		y0 = std::max(y0, 0);
		y1 = std::min(y1, h);
		if (y0 >= y1) return;
		const auto at = [&](int x, int y)
		{ return (x < 0 || y < 0 || x >= w || y >= h) ? 0u : src[size_t(y) * size_t(w) + size_t(x)]; };

		// First pass: the blocks whose top-left pixel is at rows y0 - 1 .. y1 - 1, columns -1 .. w - 1,
		// mark the corners of the band's pixels.
		std::vector<uint8_t> corners(size_t(y1 - y0) * size_t(w), 0);
		const auto mark = [&](int x, int y, int corner, uint8_t blend)
		{
			if (blend == BlendNone || x < 0 || x >= w || y < y0 || y >= y1) return;
			corners[size_t(y - y0) * size_t(w) + size_t(x)] |= uint8_t(blend << (2 * corner));
		};
		for (int by = y0 - 1; by < y1; by++)
			for (int bx = -1; bx < w; bx++)
			{
				//  -  B  C  -
				//  E  F  G  H
				//  I  J  K  L
				//  -  N  O  -
				const uint32_t f = at(bx, by), g = at(bx + 1, by), j = at(bx, by + 1), k = at(bx + 1, by + 1);
				if ((f == g && j == k) || (f == j && g == k)) continue;
				const uint32_t b = at(bx, by - 1), c = at(bx + 1, by - 1), e = at(bx - 1, by),
				               hh = at(bx + 2, by);
				const uint32_t i = at(bx - 1, by + 1), l = at(bx + 2, by + 1), nn = at(bx, by + 2),
				               o = at(bx + 1, by + 2);
				const auto d = [&](uint32_t p, uint32_t q) { return rules.Distance(p, q); };
				const double jg =
				    d(i, f) + d(f, c) + d(nn, k) + d(k, hh) + rules.CenterDirectionBias * d(j, g);
				const double fk = d(e, j) + d(j, o) + d(b, g) + d(g, l) + rules.CenterDirectionBias * d(f, k);
				if (jg < fk)
				{
					const uint8_t blend =
					    rules.DominantDirectionThreshold * jg < fk ? BlendDominant : BlendNormal;
					if (f != g && f != j) mark(bx, by, kBottomRight, blend);
					if (k != j && k != g) mark(bx + 1, by + 1, kTopLeft, blend);
				}
				else if (fk < jg)
				{
					const uint8_t blend =
					    rules.DominantDirectionThreshold * fk < jg ? BlendDominant : BlendNormal;
					if (j != f && j != k) mark(bx, by + 1, kTopRight, blend);
					if (g != f && g != k) mark(bx + 1, by, kBottomLeft, blend);
				}
			}

		// Where each turned block's (row, column) lands in the block as it stands.
		std::array<std::array<int, 36>, 4> place{};
		for (int t = 0; t < 4; t++)
			for (int i = 0; i < n; i++)
				for (int j = 0; j < n; j++)
				{
					int x, y;
					Turn(t, 2 * j - (n - 1), 2 * i - (n - 1), x, y);
					place[size_t(t)][size_t(i * n + j)] = ((y + n - 1) / 2) * n + (x + n - 1) / 2;
				}
		const FWeightTables &weights = Weights();
		const size_t pitch = size_t(w) * size_t(n);

		// Second pass: each corner of each pixel in turn, bottom-right, top-right, top-left and
		// bottom-left. A share of the block that two corners blend takes the later one on top.
		uint32_t block[36];
		for (int y = y0; y < y1; y++)
			for (int x = 0; x < w; x++)
			{
				const uint32_t e = at(x, y);
				std::fill(block, block + n * n, e);
				const uint8_t mine = corners[size_t(y - y0) * size_t(w) + size_t(x)];
				for (int t = 0; mine != 0 && t < 4; t++)
				{
					const int blend = CornerOf(mine, kBottomRight, t);
					if (blend == BlendNone) continue;
					const auto nb = [&](int u, int v)
					{
						int dx, dy;
						Turn(t, u, v, dx, dy);
						return at(x + dx, y + dy);
					};
					const uint32_t b = nb(0, -1), c = nb(1, -1), d = nb(-1, 0), f = nb(1, 0);
					const uint32_t g = nb(-1, 1), hh = nb(0, 1), i = nb(1, 1);
					bool line = true;
					if (blend < BlendDominant)
					{
						// A second edge at the neighbouring corner, a pixel standing alone, or an
						// L of like colours round the corner: only round the corner off.
						if (CornerOf(mine, kTopRight, t) != BlendNone && !rules.Equal(e, g))
							line = false;
						else if (CornerOf(mine, kBottomLeft, t) != BlendNone && !rules.Equal(e, c))
							line = false;
						else if (!rules.Equal(e, i) && rules.Equal(g, hh) && rules.Equal(hh, i) &&
						         rules.Equal(i, f) && rules.Equal(f, c))
							line = false;
					}
					const uint32_t with = rules.Distance(e, f) <= rules.Distance(e, hh) ? f : hh;
					EXbrzBlendKind kind = XBK_Corner;
					if (line)
					{
						const double fg = rules.Distance(f, g), hc = rules.Distance(hh, c);
						const bool shallow = rules.SteepDirectionThreshold * fg <= hc && e != g && d != g;
						const bool steep = rules.SteepDirectionThreshold * hc <= fg && e != c && b != c;
						kind = shallow && steep ? XBK_SteepAndShallow
						       : shallow        ? XBK_Shallow
						       : steep          ? XBK_Steep
						                        : XBK_Diagonal;
					}
					const auto &share = weights.Share[size_t(kind)][size_t(n - 2)];
					for (int k = 0; k < n * n; k++)
						if (share[size_t(k)] != 0)
						{
							uint32_t &p = block[place[size_t(t)][size_t(k)]];
							p = Blend(p, with, share[size_t(k)], rules.WithAlpha);
						}
				}
				uint32_t *out = dst + size_t(y) * size_t(n) * pitch + size_t(x) * size_t(n);
				for (int r = 0; r < n; r++)
					std::copy(block + r * n, block + r * n + n, out + size_t(r) * pitch);
			}
	}
} // namespace

int XbrzBlendWeight(EXbrzBlendKind kind, int factor, int row, int column)
{
	if (kind < 0 || kind >= XBK_Count || factor < 2 || factor > 6 || row < 0 || row >= factor || column < 0 ||
	    column >= factor)
		return 0;
	return Weights().Share[size_t(kind)][size_t(factor - 2)][size_t(row * factor + column)];
}

void XbrzScale(int factor, const uint32_t *src, uint32_t *dst, int width, int height, EXbrzColorFormat format,
               const FXbrzConfig &config, int yFirst, int yLast)
{
	FRules rules{config.LuminanceWeight,         config.EqualColorTolerance,
	             config.CenterDirectionBias,     config.DominantDirectionThreshold,
	             config.SteepDirectionThreshold, format != EXbrzColorFormat::Rgb};
	if (format == EXbrzColorFormat::Argb)
	{
		// The buffered format settles its rules on first use; later changes wait for a restart.
		static std::once_flag settled;
		static FRules kept;
		std::call_once(settled, [&] { kept = rules; });
		rules = kept;
	}
	ScaleBand(factor, src, dst, width, height, rules, yFirst, yLast);
}

void XbrzScaleOld(int factor, const uint32_t *src, uint32_t *dst, int width, int height,
                  const FXbrzOldConfig &config, int yFirst, int yLast)
{
	const FRules rules{config.LuminanceWeight,
	                   config.EqualColorTolerance,
	                   4.0,
	                   config.DominantDirectionThreshold,
	                   config.SteepDirectionThreshold,
	                   false};
	ScaleBand(factor, src, dst, width, height, rules, yFirst, yLast);
}
