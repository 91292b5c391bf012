// The outline rasteriser against the rules it fills by, and against a brute-force model that
// tests every sample centre for its winding number.
#include "widgets/core/outlinerasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
	// Needs at least one point, since the command count is the number of points minus one. Four
	// corners give three Line commands, and the side back to the first corner comes from the
	// closed flag.
	OutlineSubpath Polygon(std::vector<OutlinePoint> points)
	{
		OutlineSubpath subpath;
		subpath.points = std::move(points);
		subpath.commands.assign(subpath.points.size() - 1, OutlineSubpath::Line);
		subpath.closed = true;
		return subpath;
	}

	// The flag only changes the order of the corners, and with it the sign of the winding. With y
	// growing downwards, the default order goes right along the top and then down, which is
	// clockwise on screen.
	OutlineSubpath Rectangle(double x0, double y0, double x1, double y1, bool clockwise = true)
	{
		if (clockwise) return Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
		return Polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
	}

	std::vector<uint8_t> Fill(const OutlinePath &path, int width, int height)
	{
		// The mask starts at 0x11 and not at zero, so a cell that the rasteriser fails to write in
		// its non-blending mode shows up as 17 in the comparisons.
		std::vector<uint8_t> mask(width * height, 0x11);
		OutlineRasterizer::Rasterize(path, mask.data(), width, height);
		return mask;
	}

	// Winding number of a point against closed polygons, each sample centre tested on its own.
	std::vector<uint8_t> ModelFill(const std::vector<std::vector<OutlinePoint>> &polygons,
	                               OutlineFillRule rule, int width, int height)
	{
		// Starts at zero because the model adds up coverage itself, 4 per sample that is inside.
		std::vector<uint8_t> mask(width * height, 0);
		for (int sy = 0; sy < height * 8; sy++)
		{
			for (int sx = 0; sx < width * 8; sx++)
			{
				// Each cell has 8 by 8 samples, taken at their centres: sample 0 lies at 0.0625,
				// sample 7 at 0.9375, and sample 8 at 1.0625 in the next cell.
				const double px = (sx + 0.5) / 8.0, py = (sy + 0.5) / 8.0;
				int winding = 0;
				for (const auto &polygon : polygons)
				{
					for (size_t i = 0; i < polygon.size(); i++)
					{
						// The modulo joins the last point to the first, so the model closes the
						// polygon as the closed flag does for the rasteriser.
						OutlinePoint a = polygon[i], b = polygon[(i + 1) % polygon.size()];
						// Both ends are compared in the same half-open way, so a vertex exactly at
						// the sample's height belongs to one side and is not counted twice.
						// Horizontal sides are skipped here too, which keeps the division on the
						// next line from dividing by zero.
						if ((a.y < py) == (b.y < py)) continue;
						double x = a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y);
						// Only sides to the left of the sample count. A side going up the screen
						// adds one and a side going down takes one away, so two sides in opposite
						// directions cancel.
						if (x < px) winding += b.y < a.y ? 1 : -1;
					}
				}
				// The lowest bit tells odd from even for negative windings as well: -1 & 1 is 1,
				// and -2 & 1 is 0.
				bool inside = rule == OutlineFillRule::NonZero ? winding != 0 : (winding & 1) != 0;
				if (inside)
				{
					uint8_t &cell = mask[(sy / 8) * width + sx / 8];
					// A full cell adds 64 times 4, which is 256 and would wrap to 0 in a byte,
					// hence the clamp to 255. Half a cell, 32 samples, gives 128.
					cell = static_cast<uint8_t>(std::min(cell + 4, 255));
				}
			}
		}
		return mask;
	}

	TEST(OutlineRasterizer, SquareCoversItsCellsExactly)
	{
		OutlinePath path;
		path.subpaths.push_back(Rectangle(2, 2, 6, 6));
		std::vector<uint8_t> mask = Fill(path, 8, 8);
		for (int y = 0; y < 8; y++)
		{
			for (int x = 0; x < 8; x++)
			{
				// The far sides at 6 end where cell 6 begins, so cells 2 to 5 are full and no cell
				// is partly covered.
				bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
				EXPECT_EQ(mask[y * 8 + x], inside ? 255 : 0) << x << "," << y;
			}
		}
	}

	TEST(OutlineRasterizer, HalfCellRectangleGivesHalfCoverage)
	{
		OutlinePath path;
		path.subpaths.push_back(Rectangle(0, 0, 0.5, 1));
		std::vector<uint8_t> mask = Fill(path, 2, 2);
		// Four of the eight sample columns over all eight rows make 32 samples, worth 128. The
		// next two values are the cell to the right and the first cell of the second row.
		EXPECT_EQ(mask[0], 128);
		EXPECT_EQ(mask[1], 0);
		EXPECT_EQ(mask[2], 0);
	}

	TEST(OutlineRasterizer, OverlapFollowsTheFillRule)
	{
		for (OutlineFillRule rule : {OutlineFillRule::NonZero, OutlineFillRule::EvenOdd})
		{
			OutlinePath path;
			path.fillRule = rule;
			path.subpaths.push_back(Rectangle(0, 0, 4, 4));
			path.subpaths.push_back(Rectangle(2, 2, 6, 6));
			std::vector<uint8_t> mask = Fill(path, 8, 8);
			// Cell (3, 3) lies in both squares. They run the same way, so their windings add up to
			// two in size: not zero, but even.
			EXPECT_EQ(mask[3 * 8 + 3], rule == OutlineFillRule::NonZero ? 255 : 0);
			EXPECT_EQ(mask[1 * 8 + 1], 255);
			EXPECT_EQ(mask[5 * 8 + 5], 255);
			EXPECT_EQ(mask[7 * 8 + 7], 0);
		}
	}

	TEST(OutlineRasterizer, InnerReversedSquareIsAHoleUnderBothRules)
	{
		for (OutlineFillRule rule : {OutlineFillRule::NonZero, OutlineFillRule::EvenOdd})
		{
			OutlinePath path;
			path.fillRule = rule;
			// The outer and inner squares run in opposite directions. Inside the inner one the
			// windings cancel to 0, which is outside under either rule.
			path.subpaths.push_back(Rectangle(0, 0, 8, 8, true));
			path.subpaths.push_back(Rectangle(2, 2, 6, 6, false));
			std::vector<uint8_t> mask = Fill(path, 8, 8);
			EXPECT_EQ(mask[4 * 8 + 4], 0);
			EXPECT_EQ(mask[1 * 8 + 1], 255);
		}
	}

	TEST(OutlineRasterizer, WideShapeSpansThreeTilesAndMatchesTheModel)
	{
		// 40 cells wide and 20 high, with slanted sides so that partial tiles are sampled too.
		std::vector<OutlinePoint> shape = {{1.3, 0.7}, {41.2, 2.1}, {38.9, 19.6}, {0.6, 17.3}};
		OutlinePath path;
		path.subpaths.push_back(Polygon(shape));
		std::vector<uint8_t> mask = Fill(path, 44, 21);
		EXPECT_EQ(mask, ModelFill({shape}, OutlineFillRule::NonZero, 44, 21));
		// A fixed value next to the model comparison: a cell deep inside the shape has to be full
		// whatever the model says.
		EXPECT_EQ(mask[10 * 44 + 20], 255);
	}

	TEST(OutlineRasterizer, SelfCrossingStarMatchesTheModelUnderBothRules)
	{
		std::vector<OutlinePoint> star;
		for (int i = 0; i < 5; i++)
		{
			// Steps of 144 degrees visit every second corner of a regular pentagon, so the sides
			// cross. The middle is wound twice and is filled under the non-zero rule only. With
			// radius 10.3 the star fits inside the 25 by 24 mask.
			double angle = i * 4.0 * M_PI / 5.0 + 0.1;
			star.push_back({12.37 + 10.3 * std::cos(angle), 11.61 + 10.3 * std::sin(angle)});
		}
		for (OutlineFillRule rule : {OutlineFillRule::NonZero, OutlineFillRule::EvenOdd})
		{
			OutlinePath path;
			path.fillRule = rule;
			path.subpaths.push_back(Polygon(star));
			EXPECT_EQ(Fill(path, 25, 24), ModelFill({star}, rule, 25, 24));
		}
	}

	TEST(OutlineRasterizer, PointsAHairBeforeASampleCentreStillCrossIt)
	{
		// 0.0625 is the first sample's centre (0.5 in samples); in samples, a point one step of a
		// double short of it rounds up to 1 when 0.5 is added, and a floor of that lost the crossing.
		const double hair = std::nextafter(0.0625, 0.0);
		const std::vector<std::vector<OutlinePoint>> shapes = {
		    // The path passes down through the first sample row from a vertex just above its centre.
		    {{1.0, 0.01}, {2.0, hair}, {3.0, 1.0}, {0.5, 1.0}},
		    // A left side just left of the first sample column's centre.
		    {{hair, 0.0}, {0.5, 0.0}, {0.5, 1.0}, {hair, 1.0}},
		};
		for (const std::vector<OutlinePoint> &shape : shapes)
		{
			OutlinePath path;
			path.subpaths.push_back(Polygon(shape));
			EXPECT_EQ(Fill(path, 5, 2), ModelFill({shape}, OutlineFillRule::NonZero, 5, 2));
		}
	}

	TEST(OutlineRasterizer, ClipsPartsOutsideTheMask)
	{
		std::vector<OutlinePoint> shape = {{-3.3, -2.7}, {9.1, 1.2}, {4.4, 12.6}};
		OutlinePath path;
		path.subpaths.push_back(Polygon(shape));
		// Sides left of the mask still decide the winding inside it. At y 0.0625 this triangle
		// runs from x -1.9 to 5.5, so a rasteriser that dropped the left side would get that row
		// wrong.
		EXPECT_EQ(Fill(path, 6, 6), ModelFill({shape}, OutlineFillRule::NonZero, 6, 6));

		OutlinePath outside;
		outside.subpaths.push_back(Rectangle(10, 10, 14, 14));
		std::vector<uint8_t> mask(16, 7);
		OutlineRasterizer::Rasterize(outside, mask.data(), 4, 4, true);
		EXPECT_EQ(mask, std::vector<uint8_t>(16, 7)) << "blending a path entirely outside leaves the mask";
	}

	TEST(OutlineRasterizer, EmptyOrFlatPathClearsOrLeavesTheMask)
	{
		OutlinePath flat;
		// Two points give one line and a closing side straight back along it, so there is no area
		// to fill.
		flat.subpaths.push_back(Polygon({{0, 1}, {5, 1}}));
		EXPECT_EQ(Fill(OutlinePath(), 3, 3), std::vector<uint8_t>(9, 0));
		EXPECT_EQ(Fill(flat, 3, 3), std::vector<uint8_t>(9, 0));
		std::vector<uint8_t> mask(9, 9);
		OutlineRasterizer::Rasterize(flat, mask.data(), 3, 3, true);
		EXPECT_EQ(mask, std::vector<uint8_t>(9, 9));
	}

	TEST(OutlineRasterizer, BlendingAddsAndSaturates)
	{
		OutlinePath path;
		path.subpaths.push_back(Rectangle(0, 0, 0.5, 1));
		std::vector<uint8_t> mask = {200, 5};
		OutlineRasterizer::Rasterize(path, mask.data(), 2, 1, true);
		// 200 plus the 128 of a half cell is 328, which has to stop at 255 and not wrap to 72. The
		// other cell gets no coverage and keeps its 5.
		EXPECT_EQ(mask[0], 255);
		EXPECT_EQ(mask[1], 5);
	}

	TEST(OutlineRasterizer, QuadraticCurveStaysWithinItsHull)
	{
		// An arch whose top reaches y 0.25 at x 4.25: the top row is touched only near the middle.
		OutlineSubpath subpath;
		subpath.points = {{0.25, 8.25}, {4.25, -7.75}, {8.25, 8.25}};
		// One Quadratic command takes two points after the start, the control point and the end.
		// Halfway along, y is 8.25 / 4 - 7.75 / 2 + 8.25 / 4 = 0.25, and the closed flag adds the
		// flat base.
		subpath.commands = {OutlineSubpath::Quadratic};
		subpath.closed = true;
		OutlinePath path;
		path.subpaths.push_back(subpath);
		std::vector<uint8_t> mask = Fill(path, 9, 9);
		// Over this cell the curve runs between y 0.25 and about 0.53, so the cell is partly
		// covered, neither empty nor full.
		EXPECT_GT(mask[0 * 9 + 4], 0);
		EXPECT_LT(mask[0 * 9 + 4], 255);
		EXPECT_EQ(mask[0 * 9 + 1], 0);
		EXPECT_EQ(mask[5 * 9 + 4], 255);
		EXPECT_EQ(mask[5 * 9 + 0], 0);
	}
} // namespace
