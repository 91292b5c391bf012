// The tests and growth operations of FBoundingBox3 (bounds.h). Everything stays in single
// precision so that the results match what the level mesh computed when it built the boxes.
#include "framework/utility/bounds.h"

#include <cmath>

void FBoundingBox3::AddPoint(const FVector3 &p)
{
	for (int i = 0; i < 3; i++)
	{
		if (p[i] < BoxMin[i]) BoxMin[i] = p[i];
		if (p[i] > BoxMax[i]) BoxMax[i] = p[i];
	}
}

bool FBoundingBox3::Contains(const FVector3 &p) const
{
	for (int i = 0; i < 3; i++)
	{
		if (!(p[i] >= BoxMin[i] && p[i] <= BoxMax[i])) return false;
	}
	return true;
}

bool FBoundingBox3::Intersects(const FBoundingBox3 &other) const
{
	for (int i = 0; i < 3; i++)
	{
		if (BoxMin[i] > other.BoxMax[i] || other.BoxMin[i] > BoxMax[i]) return false;
	}
	return true;
}

bool FBoundingBox3::IntersectsXZ(const FBoundingBox3 &other) const
{
	for (int i = 0; i < 3; i += 2)
	{
		if (BoxMin[i] > other.BoxMax[i] || other.BoxMin[i] > BoxMax[i]) return false;
	}
	return true;
}

// Separating-axis test: the three box axes, then the three cross products of the segment's
// direction with them. The operand order is kept as written so that borderline segments fall
// on the same side everywhere.
bool FBoundingBox3::IntersectsSegment(const FVector3 &p1, const FVector3 &p2) const
{
	FVector3 d, e, m;
	for (int i = 0; i < 3; i++)
	{
		d[i] = (p2[i] - p1[i]) * 0.5f;
		float c = (BoxMin[i] + BoxMax[i]) * 0.5f;
		e[i] = BoxMax[i] - c;
		m[i] = p1[i] + d[i] - c;
	}

	for (int i = 0; i < 3; i++)
	{
		if (std::fabs(m[i]) > e[i] + std::fabs(d[i])) return false;
	}

	if (std::fabs(m.Z * d.Y - m.Y * d.Z) > e.Y * std::fabs(d.Z) + e.Z * std::fabs(d.Y)) return false;
	if (std::fabs(d.Z * m.X - m.Z * d.X) > std::fabs(d.Z) * e.X + e.Z * std::fabs(d.X)) return false;
	if (std::fabs(m.Y * d.X - m.X * d.Y) > e.X * std::fabs(d.Y) + std::fabs(d.X) * e.Y) return false;
	return true;
}

float FBoundingBox3::Radius() const
{
	float sum = 0;
	for (int i = 0; i < 3; i++)
	{
		float lo = BoxMin[i] * BoxMin[i];
		float hi = BoxMax[i] * BoxMax[i];
		sum += lo > hi ? lo : hi;
	}
	return std::sqrt(sum);
}

FBoundingBox3 &FBoundingBox3::Sweep(const FVector3 &v)
{
	for (int i = 0; i < 3; i++)
	{
		if (v[i] < 0)
			BoxMin[i] += v[i] - 1;
		else
			BoxMax[i] += v[i] + 1;
	}
	return *this;
}

FBoundingBox3 FBoundingBox3::Sweep(const FBoundingBox3 &box, const FVector3 &v)
{
	FBoundingBox3 result(box);
	return result.Sweep(v);
}

FBoundingBox3 &FBoundingBox3::operator+=(float r)
{
	for (int i = 0; i < 3; i++)
	{
		BoxMin[i] -= r;
		BoxMax[i] += r;
	}
	return *this;
}

FBoundingBox3 &FBoundingBox3::operator-=(float r)
{
	for (int i = 0; i < 3; i++)
	{
		BoxMin[i] += r;
		BoxMax[i] -= r;
	}
	return *this;
}
