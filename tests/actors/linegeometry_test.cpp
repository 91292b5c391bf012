// The line-side tests, the fixed-point and block conversions (defined for every double) and the
// box test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"

namespace
{
	// The line points at the vertices beside it in the same object, so a copy would still refer to
	// the original's vertices. The tests build each one in place and pass only the address of its
	// line.
	struct FTestLine
	{
		Vertex v1, v2;
		Line line;
		FTestLine(double x1, double y1, double x2, double y2, uint32_t flags = 0)
		{
			v1.set(x1, y1);
			v2.set(x2, y2);
			line.v1 = &v1;
			line.v2 = &v2;
			// The side tests work from the first vertex and this difference, so it has to match
			// the two ends.
			line.delta = v2.p - v1.p;
			line.flags = flags;
		}
	};

	// The value is scaled, cut toward zero and reduced modulo 2^32 into the signed range. For
	// example, 32768 * 65536 is 2^31, one past the largest int32_t, and becomes INT32_MIN; -32769
	// * 65536 is -2^31 - 65536 and comes round to 2^31 - 65536 = 2147418112.
	TEST(WrapToInt32, WrapsModuloTwoToTheThirtyTwoAndPutsNonFiniteValuesFarOut)
	{
		const double nan = std::numeric_limits<double>::quiet_NaN();
		const double inf = std::numeric_limits<double>::infinity();
		struct Case
		{
			double v, scale;
			int32_t expected;
		} cases[] = {
		    {1.5, 65536, 98304},
		    {-1.5, 65536, -98304},
		    {1.99999, 1, 1},   // toward zero
		    {-1.99999, 1, -1}, // toward zero
		    {32768, 65536, INT32_MIN},
		    {32768.5, 65536, INT32_MIN + 32768},
		    {65536, 65536, 0},
		    {-32769, 65536, 2147418112},
		    {1e300, 1, 0}, // a multiple of 2^32
		    {nan, 65536, INT32_MIN},
		    {inf, 65536, INT32_MIN},
		    {-inf, 65536, INT32_MIN},
		};
		for (const Case &c : cases)
			EXPECT_EQ(WrapToInt32(c.v, c.scale), c.expected) << c.v << " x " << c.scale;
	}

	// The grid starts at 100 and has 10 blocks of 128 units. Because of the cut toward zero, block
	// 0 also takes in values up to one block below the origin: -27.9 gives -127.9 / 128 and so 0,
	// while -28 gives exactly -1. Results are held to -1 through 10, one step outside the grid on
	// either end, and NaN goes to the low end.
	TEST(BlockCoordinate, TruncatesTowardZeroAndClampsJustOutsideTheGrid)
	{
		const double nan = std::numeric_limits<double>::quiet_NaN();
		struct Case
		{
			double v;
			int expected;
		} cases[] = {
		    {100, 0},
		    {227.9, 0},
		    {228, 1},
		    {99.9, 0},
		    {-27.9, 0},
		    {-28, -1},
		    {-1e300, -1},
		    {100 + 128 * 9.5, 9},
		    {100 + 128 * 10, 10},
		    {1e300, 10},
		    {nan, -1},
		};
		for (const Case &c : cases)
			EXPECT_EQ(BlockCoordinate(c.v, 100, 10), c.expected) << c.v;
	}

	TEST(PointOnLineSide, FloatAndClassicFormsOnTheirEdgeCases)
	{
		// Looking from v1 to v2, the front (0) is on the right and the back (1) on the left, so
		// turning a line round swaps its sides.
		FTestLine up(0, 0, 0, 100), down(0, 100, 0, 0), east(0, 0, 100, 0);
		FTestLine upClassic(0, 0, 0, 100, ML_CLASSIC_SIDE_TEST),
		    eastClassic(0, 0, 100, 0, ML_CLASSIC_SIDE_TEST);
		FTestLine diag(0, 0, 1000, 999, ML_CLASSIC_SIDE_TEST),
		    longDiag(0, 0, 1000.3, 999.1, ML_CLASSIC_SIDE_TEST);
		struct Case
		{
			const char *what;
			double x, y;
			const Line *line;
			// True asks for the float form even on a line flagged for the classic one.
			bool precise;
			int expected;
		} cases[] = {
		    {"right of a line going up is the front", 10, 50, &up.line, false, 0},
		    {"left of a line going up is the back", -10, 50, &up.line, false, 1},
		    {"on the line is the front in float form", 0, 50, &up.line, false, 0},
		    {"within 1/65536 is the front", -0.5 / 65536 / 100, 50, &up.line, false, 0},
		    {"beyond 1/65536 is the back", -2.0 / 65536 / 100, 50, &up.line, false, 1},
		    {"on a vertical classic line: delta.y > 0", 0, 50, &upClassic.line, false, 1},
		    {"the precise argument overrides the classic flag", 0, 50, &upClassic.line, true, 0},
		    {"left of a line going down is the front", -10, 50, &down.line, false, 0},
		    {"above an eastward line is the back", 50, 10, &east.line, false, 1},
		    {"on a horizontal classic line: delta.x < 0", 50, 0, &eastClassic.line, false, 0},
		    {"below a horizontal classic line", 50, -1, &eastClassic.line, false, 0},
		    {"above a horizontal classic line", 50, 1, &eastClassic.line, false, 1},
		    {"a diagonal classic line: below", 500, 400, &diag.line, false, 0},
		    {"a diagonal classic line: above", 400, 500, &diag.line, false, 1},
		    // 0.00001 off the line: the truncated fixed-point products put it in front, the float
		    // form behind.
		    {"just off a long diagonal in fixed point", 500, 499.4001899460162, &longDiag.line, false, 0},
		    {"just off a long diagonal in float form", 500, 499.4001899460162, &longDiag.line, true, 1},
		    // Out of range, the offsets wrap like 32-bit fixed point: 2^28 and -2^28 here.
		    {"far outside the fixed-point range wraps", 1e12, -1e12, &diag.line, false, 0},
		    {"NaN converts to INT32_MIN", std::nan(""), 0, &diag.line, false, 0},
		};
		for (const Case &c : cases)
			EXPECT_EQ(PointOnLineSide(c.x, c.y, c.line, c.precise), c.expected) << c.what;
	}

	// The result is 0 or 1, as in the point test, when the whole box is on that side, and -1 when
	// it has corners on both. A corner exactly on the line counts as front, so a box that rests on
	// a horizontal line from above straddles it.
	TEST(BoxOnLineSide, OneSideOrStraddling)
	{
		FTestLine east(0, 0, 100, 0), up(0, 0, 0, 100), diag(0, 0, 100, 100), anti(0, 100, 100, 0);
		struct Case
		{
			const char *what;
			// For a slanted line, two opposite corners decide. On the rising diagonal they are top
			// left and bottom right: (20, 10) and (30, 0) are both below it, while (20, 30) and
			// (30, 0) lie on either side. On the falling one they are top right and bottom left.
			double box[4]; // top, bottom, left, right
			const Line *line;
			int expected;
		} cases[] = {
		    {"touching a horizontal line from above", {10, 0, 0, 10}, &east.line, -1},
		    {"wholly above a horizontal line", {10, 1, 0, 10}, &east.line, 1},
		    {"wholly below a horizontal line", {-1, -10, 0, 10}, &east.line, 0},
		    {"right of a vertical line", {10, 0, 1, 10}, &up.line, 0},
		    {"across a vertical line", {10, 0, -1, 10}, &up.line, -1},
		    {"below a rising diagonal", {10, 0, 20, 30}, &diag.line, 0},
		    {"across a rising diagonal", {30, 0, 20, 30}, &diag.line, -1},
		    {"above a falling diagonal", {100, 90, 80, 90}, &anti.line, 1},
		    {"across a falling diagonal", {60, 40, 40, 60}, &anti.line, -1},
		};
		for (const Case &c : cases)
			EXPECT_EQ(FLevelLocals::BoxOnLineSide(c.box, c.line), c.expected) << c.what;
	}

	// The box's corner lies just off a classic line, where the two point tests disagree: the
	// fixed-point one keeps the whole box in front, the float one the portal checks ask for
	// makes it straddle.
	TEST(BoxOnLineSide, CornersTakeThePointTestAskedFor)
	{
		FTestLine longDiag(0, 0, 1000.3, 999.1, ML_CLASSIC_SIDE_TEST);
		// The top left corner is (500, 499.4001899460162), the point from the PointOnLineSide
		// table on which the two forms differ. The opposite corner (600, 0) is far below the line
		// and in front in both.
		const double box[4] = {499.4001899460162, 0, 500, 600};
		EXPECT_EQ(FLevelLocals::BoxOnLineSide(box, &longDiag.line), 0);
		EXPECT_EQ(FLevelLocals::BoxOnLineSide(box, &longDiag.line, true), -1);
	}
} // namespace
