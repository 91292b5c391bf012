// FBoundingBox: a 2D box of map units in the order every geometry box of the level stores its
// sides (top, bottom, left, right; EBoxSide), as the blockmap queries and traces take it.
#pragma once

#include "simulation/records/mapgeometry.h"

class FBoundingBox
{
public:
	// A cleared box: it contains nothing until a point widens it.
	FBoundingBox() { ClearBox(); }
	// The square of half-width `radius` around (x, y).
	FBoundingBox(double x, double y, double radius) { SetBox(x, y, radius); }

	void SetBox(double x, double y, double radius)
	{
		m_Box[BOXTOP] = y + radius;
		m_Box[BOXBOTTOM] = y - radius;
		m_Box[BOXLEFT] = x - radius;
		m_Box[BOXRIGHT] = x + radius;
	}
	void ClearBox()
	{
		m_Box[BOXTOP] = m_Box[BOXRIGHT] = -GEOMETRY_BOX_EMPTY;
		m_Box[BOXBOTTOM] = m_Box[BOXLEFT] = GEOMETRY_BOX_EMPTY;
	}
	void AddToBox(double x, double y)
	{
		if (x < m_Box[BOXLEFT]) m_Box[BOXLEFT] = x;
		if (x > m_Box[BOXRIGHT]) m_Box[BOXRIGHT] = x;
		if (y < m_Box[BOXBOTTOM]) m_Box[BOXBOTTOM] = y;
		if (y > m_Box[BOXTOP]) m_Box[BOXTOP] = y;
	}

	double Top() const { return m_Box[BOXTOP]; }
	double Bottom() const { return m_Box[BOXBOTTOM]; }
	double Left() const { return m_Box[BOXLEFT]; }
	double Right() const { return m_Box[BOXRIGHT]; }
	const double *Sides() const { return m_Box; }
	double operator[](int side) const { return m_Box[side]; }

private:
	double m_Box[4];
};
