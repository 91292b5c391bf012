// FBoundingBox3: an axis-aligned box in single-precision 3D space, grown point by point and
// tested against points, other boxes and segments. The level mesh keeps its surfaces' and
// lightmap tiles' bounds in it; the vector type comes from vectors.h.
#pragma once

#include "framework/utility/vectors.h"

class FBoundingBox3
{
public:
	FVector3 BoxMin;
	FVector3 BoxMax;

	// The empty box: inverted corners far outside any level, so that the first AddPoint sets
	// both corners to that point.
	static constexpr float EmptyExtent = 1e30f;

	constexpr FBoundingBox3()
	    : BoxMin(EmptyExtent, EmptyExtent, EmptyExtent), BoxMax(-EmptyExtent, -EmptyExtent, -EmptyExtent)
	{
	}
	constexpr FBoundingBox3(const FVector3 &boxMin, const FVector3 &boxMax) : BoxMin(boxMin), BoxMax(boxMax)
	{
	}

	void Clear() { *this = FBoundingBox3(); }
	void AddPoint(const FVector3 &p);

	bool Contains(const FVector3 &p) const;
	bool Intersects(const FBoundingBox3 &other) const;
	bool IntersectsXZ(const FBoundingBox3 &other) const;
	bool IntersectsSegment(const FVector3 &p1, const FVector3 &p2) const;

	// Distance from the origin to the farthest corner.
	float Radius() const;

	// Extends the box along a movement v, one unit of margin on the moving side of each axis
	// (a zero component counts as moving towards +).
	FBoundingBox3 &Sweep(const FVector3 &v);
	static FBoundingBox3 Sweep(const FBoundingBox3 &box, const FVector3 &v);

	// Growing (+) and shrinking (-) by r on every side.
	FBoundingBox3 &operator+=(float r);
	FBoundingBox3 &operator-=(float r);
	FBoundingBox3 operator+(float r) const { return FBoundingBox3(*this) += r; }
	FBoundingBox3 operator-(float r) const { return FBoundingBox3(*this) -= r; }

	// Moving both corners.
	FBoundingBox3 operator+(const FVector3 &v) const { return FBoundingBox3(BoxMin + v, BoxMax + v); }
	FBoundingBox3 operator-(const FVector3 &v) const { return FBoundingBox3(BoxMin - v, BoxMax - v); }

	// 0 is the lower corner; any other index the upper one.
	FVector3 &operator[](int i) { return i == 0 ? BoxMin : BoxMax; }
	const FVector3 &operator[](int i) const { return i == 0 ? BoxMin : BoxMax; }
};
