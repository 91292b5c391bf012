// FBoundingBox3: the empty box, growth, containment, box and segment intersection, sweeping.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "framework/utility/bounds.h"

// Exercises an axis-aligned box kept as a minimum and a maximum corner. Each test builds its own
// boxes, so no state passes between them and their order is free. Corners are mostly compared
// exactly, which works because the inputs are small whole numbers that floats hold without
// rounding. The empty box is compared by bit pattern instead, through a memcpy that reads the
// float's bytes without breaking the aliasing rules.
static uint32_t Bits(float f)
{
	uint32_t u;
	memcpy(&u, &f, 4);
	return u;
}

TEST(BoundingBox3, EmptyBoxHasFarInvertedCorners)
{
	FBoundingBox3 box;
	for (int i = 0; i < 3; i++)
	{
		// The two patterns differ only in the sign bit: the minimum is a huge positive value and
		// the maximum its negative, so an ordinary first point replaces both.
		EXPECT_EQ(Bits(box.BoxMin[i]), 0x7149F2CAu);
		EXPECT_EQ(Bits(box.BoxMax[i]), 0xF149F2CAu);
	}
	EXPECT_FALSE(box.Contains(FVector3(0, 0, 0)));

	box = FBoundingBox3(FVector3(1, 2, 3), FVector3(4, 5, 6));
	box.Clear();
	EXPECT_EQ(Bits(box.BoxMin.Y), 0x7149F2CAu);
	EXPECT_EQ(Bits(box.BoxMax.Z), 0xF149F2CAu);
}

TEST(BoundingBox3, FirstPointSetsBothCornersThenPointsGrowIt)
{
	FBoundingBox3 box;
	box.AddPoint(FVector3(1, -2, 3));
	EXPECT_EQ(box.BoxMin, FVector3(1, -2, 3));
	EXPECT_EQ(box.BoxMax, FVector3(1, -2, 3));
	EXPECT_TRUE(box.Contains(FVector3(1, -2, 3)));

	// This point lowers the X minimum and raises the Y and Z maxima; the next one only lowers the
	// Y minimum, to -4.
	box.AddPoint(FVector3(-1, 0, 5));
	box.AddPoint(FVector3(0, -4, 4));
	EXPECT_EQ(box.BoxMin, FVector3(-1, -4, 3));
	EXPECT_EQ(box.BoxMax, FVector3(1, 0, 5));
}

TEST(BoundingBox3, ContainsIncludesBoundaries)
{
	FBoundingBox3 box(FVector3(0, 0, 0), FVector3(1, 2, 3));
	// Comparisons with NaN are false, so the NaN row needs a test that accepts on being in range,
	// not one that rejects on being outside.
	struct Case
	{
		FVector3 p;
		bool inside;
	} cases[] = {
	    {{0, 0, 0}, true},        {{1, 2, 3}, true},          {{0.5f, 1, 1.5f}, true},
	    {{-0.001f, 1, 1}, false}, {{0.5f, 2.001f, 1}, false}, {{0.5f, 1, 3.5f}, false},
	    {{0.5f, 1, NAN}, false},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(box.Contains(c.p), c.inside) << c.p.X << "," << c.p.Y << "," << c.p.Z;
	}
}

TEST(BoundingBox3, BoxIntersection)
{
	FBoundingBox3 a(FVector3(0, 0, 0), FVector3(1, 1, 1));
	// Shares only the plane x = 1 with the first box, so touching counts as intersecting.
	FBoundingBox3 face(FVector3(1, 0, 0), FVector3(2, 1, 1));
	FBoundingBox3 apartX(FVector3(1.5f, 0, 0), FVector3(2, 1, 1));
	FBoundingBox3 aboveY(FVector3(0, 2, 0), FVector3(1, 3, 1));
	FBoundingBox3 apartZ(FVector3(0, 0, -3), FVector3(1, 1, -2));

	EXPECT_TRUE(a.Intersects(face));
	EXPECT_TRUE(face.Intersects(a));
	EXPECT_FALSE(a.Intersects(apartX));
	EXPECT_FALSE(apartX.Intersects(a));
	EXPECT_FALSE(a.Intersects(aboveY));
	EXPECT_FALSE(a.Intersects(apartZ));

	// The XZ test ignores height.
	EXPECT_TRUE(a.IntersectsXZ(aboveY));
	EXPECT_FALSE(a.IntersectsXZ(apartX));
	EXPECT_FALSE(a.IntersectsXZ(apartZ));
}

// For the edge cases, take the sum x + y: it stays 2.5 along the first "past the edge" segment but
// reaches only 2 in the box, so they miss. At 1.5 the segment cuts through.
TEST(BoundingBox3, SegmentIntersection)
{
	FBoundingBox3 box(FVector3(0, 0, 0), FVector3(1, 1, 1));
	struct Case
	{
		FVector3 p1, p2;
		bool hits;
		const char *what;
	} cases[] = {
	    {{0.2f, 0.2f, 0.2f}, {0.8f, 0.7f, 0.6f}, true, "inside"},
	    {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true, "through"},
	    {{0.5f, 0.5f, 0.5f}, {5, 5, 5}, true, "leaving"},
	    {{2, 0.2f, 0.2f}, {3, 0.9f, 0.8f}, false, "beyond +x face"},
	    {{0.5f, -2, 0.5f}, {0.7f, -1, 0.1f}, false, "beyond -y face"},
	    {{-1, 0.5f, 2}, {2, 0.5f, -1}, true, "diagonal through centre"},
	    // Each axis range overlaps the box, but the segment passes outside the (1, 1) edge:
	    // only a cross-product axis separates it.
	    {{2.5f, 0, 0.5f}, {0, 2.5f, 0.5f}, false, "past the edge"},
	    {{0.5f, 2.5f, 0}, {0.5f, 0, 2.5f}, false, "past the edge, yz"},
	    {{0, 0.5f, 2.5f}, {2.5f, 0.5f, 0}, false, "past the edge, xz"},
	    {{1.5f, 0, 0.5f}, {0, 1.5f, 0.5f}, true, "cutting the corner"},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(box.IntersectsSegment(c.p1, c.p2), c.hits) << c.what;
		EXPECT_EQ(box.IntersectsSegment(c.p2, c.p1), c.hits) << c.what << " (reversed)";
	}
}

TEST(BoundingBox3, RadiusReachesTheFarthestCorner)
{
	FBoundingBox3 box(FVector3(-3, 1, 0), FVector3(2, 2, 4));
	// The distance is taken from the origin, not the box's centre: the largest extents are 3, 2
	// and 4, and 9 + 4 + 16 = 29.
	EXPECT_FLOAT_EQ(box.Radius(), std::sqrt(29.f));
}

TEST(BoundingBox3, SweepExtendsAlongTheMovementWithAUnitMargin)
{
	FBoundingBox3 box(FVector3(0, 0, 0), FVector3(1, 1, 1));
	// Only the side moved towards grows, by the movement plus 1: X minimum 0 - 2 - 1 = -3, Z
	// maximum 1 + 3 + 1 = 5. Zero movement counts as positive, so the Y maximum becomes 2.
	FBoundingBox3 swept = FBoundingBox3::Sweep(box, FVector3(-2, 0, 3));
	EXPECT_EQ(swept.BoxMin, FVector3(-3, 0, 0));
	EXPECT_EQ(swept.BoxMax, FVector3(1, 2, 5));
	EXPECT_EQ(box.BoxMin, FVector3(0, 0, 0)); // the copy leaves the original alone

	box.Sweep(FVector3(-2, 0, 3));
	EXPECT_EQ(box.BoxMin, swept.BoxMin);
	EXPECT_EQ(box.BoxMax, swept.BoxMax);
}

TEST(BoundingBox3, GrowShrinkMoveAndIndex)
{
	FBoundingBox3 box(FVector3(0, 1, 2), FVector3(3, 4, 5));

	FBoundingBox3 grown = box + 1.f;
	EXPECT_EQ(grown.BoxMin, FVector3(-1, 0, 1));
	EXPECT_EQ(grown.BoxMax, FVector3(4, 5, 6));
	FBoundingBox3 shrunk = box - 1.f;
	EXPECT_EQ(shrunk.BoxMin, FVector3(1, 2, 3));
	EXPECT_EQ(shrunk.BoxMax, FVector3(2, 3, 4));

	FBoundingBox3 b = box;
	b += 2.f;
	b -= 2.f;
	EXPECT_EQ(b.BoxMin, box.BoxMin);
	EXPECT_EQ(b.BoxMax, box.BoxMax);

	// Adding a vector shifts both corners alike, whereas adding a float pushes them apart.
	FBoundingBox3 moved = box + FVector3(1, -1, 10);
	EXPECT_EQ(moved.BoxMin, FVector3(1, 0, 12));
	EXPECT_EQ(moved.BoxMax, FVector3(4, 3, 15));
	FBoundingBox3 back = moved - FVector3(1, -1, 10);
	EXPECT_EQ(back.BoxMin, box.BoxMin);
	EXPECT_EQ(back.BoxMax, box.BoxMax);

	EXPECT_EQ(box[0], box.BoxMin);
	EXPECT_EQ(box[1], box.BoxMax);
	// An index above 1 yields the maximum corner here.
	EXPECT_EQ(box[7], box.BoxMax);
	// Indexing returns a reference, so the write reaches the box itself.
	box[0].X = -9;
	EXPECT_EQ(box.BoxMin.X, -9);
}
