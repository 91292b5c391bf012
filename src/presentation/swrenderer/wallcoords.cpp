/*
 * Turns a wall's two ends, given relative to the view, into screen columns, depths, edge rows and
 * texture gradients. Project runs first and fills in the clipped column range, the depths and the
 * line fractions; the other methods read these, so they are meaningful only after it has returned
 * false. The arithmetic rests on 1 / depth being linear across the screen: values are fixed at the
 * centres of columns x1 and x2 and stepped evenly between them.
 */
#include "presentation/swrenderer/wallcoords.h"

#include <cmath>

#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/viewport.h"

bool WallScreenCoords::Project(const SceneViewport &viewport, int viewWidth, bool mirrored,
                               const DVector2 &p1, const DVector2 &p2, const Seg *seg)
{
	const FRenderViewpoint &vp = viewport.Viewpoint;
	const double s = vp.SinYaw, c = vp.CosYaw, ts = vp.TanSinYaw, tc = vp.TanCosYaw;
	leftX = float(p1.X * s - p1.Y * c);
	leftY = float(p1.X * tc + p1.Y * ts);
	rightX = float(p2.X * s - p2.Y * c);
	rightY = float(p2.X * tc + p2.Y * ts);
	// A reflection negates the sideways axis, so the ends are exchanged too and the left end stays
	// left on screen.
	if (mirrored)
	{
		const float lx = leftX, ly = leftY;
		leftX = -rightX;
		leftY = rightY;
		rightX = -lx;
		rightY = ly;
	}
	const double cx = viewport.ScreenCenterX;
	const double W = viewWidth;

	double fsx1, fsz1, t1;
	// The view is bounded by X = -Y and X = Y. An end beyond its edge is cut back to it: from (-3,
	// 1) to (1, 3), t1 is -2 / -6 = 1/3, giving column 0 at depth 1 + 2/3.
	if (leftX >= -leftY)
	{
		if (leftX > leftY || leftY == 0) return true;
		fsx1 = cx + leftX * cx / leftY;
		fsz1 = leftY;
		t1 = 0;
	}
	else
	{
		if (rightX < -rightY) return true;
		const double den = double(leftX) + leftY - rightX - rightY;
		if (den == 0) return true;
		t1 = (double(leftX) + leftY) / den;
		fsx1 = 0;
		fsz1 = leftY + (double(rightY) - leftY) * t1;
	}
	if (fsz1 < 1.0 / 128) return true;

	double fsx2, fsz2, t2;
	if (rightX <= rightY)
	{
		if (rightX < -rightY || rightY == 0) return true;
		fsx2 = cx + rightX * cx / rightY;
		fsz2 = rightY;
		t2 = 1;
	}
	else
	{
		if (leftX > leftY) return true;
		const double den = (double(leftX) - rightX) + (double(rightY) - leftY);
		if (den == 0) return true;
		t2 = (double(leftX) - leftY) / den;
		fsx2 = W;
		fsz2 = leftY + (double(rightY) - leftY) * t2;
	}
	if (fsz2 < 1.0 / 128) return true;

	// The view's columns bound both ends, so the rounded values fit 16 bits.
	const double rx1 = std::nearbyint(fsx1), rx2 = std::nearbyint(fsx2);
	if (!(rx1 < rx2)) return true;
	x1 = int16_t(std::fmax(std::fmin(rx1, 32767.0), -32767.0));
	x2 = int16_t(std::fmax(std::fmin(rx2, 32767.0), -32767.0));

	// Until here t1 and t2 are fractions of the seg. Textures run along the whole linedef, so they
	// are rescaled to it, measured on the line's longer axis to keep the divisor away from zero.
	if (seg != nullptr && seg->linedef != nullptr)
	{
		const Line *line = seg->linedef;
		const DVector2 ls = line->v1->p, ld = line->v2->p - line->v1->p;
		double a, b;
		if (std::fabs(ld.X) > std::fabs(ld.Y))
		{
			a = (seg->v1->p.X - ls.X) / ld.X;
			b = (seg->v2->p.X - ls.X) / ld.X;
		}
		else
		{
			a = ld.Y != 0 ? (seg->v1->p.Y - ls.Y) / ld.Y : 0;
			b = ld.Y != 0 ? (seg->v2->p.Y - ls.Y) / ld.Y : 0;
		}
		if (seg->sidedef != line->sidedef[0])
		{
			a = 1 - a;
			b = 1 - b;
		}
		t1 = a + t1 * (b - a);
		t2 = a + t2 * (b - a);
	}

	// x2 is one past the last column, so f2 can pass 1 slightly. With depths 2 and 4 and t running
	// from 0 to 1, halfway across gives depth 1 / 0.375 = 2.67 and fraction 0.125 * 2.67 = 0.33,
	// not 0.5.
	const double f1 = (x1 + 0.5 - fsx1) / (fsx2 - fsx1), f2 = (x2 + 0.5 - fsx1) / (fsx2 - fsx1);
	const double i1 = 1 / fsz1, i2 = 1 / fsz2;
	const double d1 = 1 / (i1 * (1 - f1) + i2 * f1), d2 = 1 / (i1 * (1 - f2) + i2 * f2);
	depth1 = float(d1);
	depth2 = float(d2);
	texFrac1 = float((i2 * t2 * f1 + i1 * t1 * (1 - f1)) * d1);
	texFrac2 = float((i2 * t2 * f2 + i1 * t1 * (1 - f2)) * d2);
	// Reflected, the ends were exchanged: the fractions still run from the seg's first vertex.
	if (mirrored)
	{
		texFrac1 = 1 - texFrac1;
		texFrac2 = 1 - texFrac2;
	}
	return false;
}

WallEdgeCull WallEdgeRows::ProjectHeights(const SceneViewport &viewport, int viewHeight, double dz1,
                                          double dz2, const WallScreenCoords &coords)
{
	const double cy = viewport.ScreenCenterY, k = viewport.DepthToRowScale;
	const float yl = float(cy - dz1 * k / coords.depth1);
	const float yr = float(cy - dz2 * k / coords.depth2);
	const int x1 = coords.x1, x2 = coords.x2;
	if (yl < 0 && yr < 0)
	{
		for (int x = x1; x < x2; x++)
			Rows[x] = 0;
		return EdgeAbove;
	}
	if (yl > viewHeight && yr > viewHeight)
	{
		for (int x = x1; x < x2; x++)
			Rows[x] = int16_t(viewHeight);
		return EdgeBelow;
	}
	const int n = x2 - x1;
	// Interpolated rows stay between the two ends, so clamping is needed only when an end leaves
	// the view.
	const bool clamp = yl < 0 || yr < 0 || std::nearbyint(yl) > viewHeight || std::nearbyint(yr) > viewHeight;
	for (int i = 0; i < n; i++)
	{
		// Rows 10 and 30 over four columns give 10, 15, 20, 25; 30 belongs to column x2, which is
		// not written.
		const double f = double(i) / n;
		double row = std::nearbyint((1 - f) * yl + f * yr);
		if (clamp) row = std::fmin(std::fmax(row, 0.0), double(viewHeight));
		// Non-finite depths reach the rows only clamped.
		Rows[x1 + i] = int16_t(std::fmin(std::fmax(row == row ? row : 0.0, -32768.0), 32767.0));
	}
	return EdgeVisible;
}

WallEdgeCull WallEdgeRows::ProjectPlane(const SceneViewport &viewport, int viewWidth, int viewHeight,
                                        const Secplane &plane, const WallScreenCoords &coords, const Seg *seg,
                                        bool mirrored)
{
	const double vz = viewport.Viewpoint.Pos.Z;
	// A level plane needs one height and never reads seg; a sloped one dereferences it.
	if (plane.normal.X == 0 && plane.normal.Y == 0)
		return ProjectHeight(viewport, viewHeight, plane.ZatPoint(0.0, 0.0) - vz, coords);
	DVector2 left = mirrored ? seg->v2->p : seg->v1->p;
	DVector2 right = mirrored ? seg->v1->p : seg->v2->p;
	const DVector2 l0 = left, r0 = right;
	// The depths belong to the clipped wall, so the plane must be sampled where the view's edge
	// cuts it. Both cuts start from the uncut ends l0 and r0, so the first does not disturb the
	// second.
	if (coords.x1 == 0)
	{
		const double den = double(coords.leftX) - coords.rightX + coords.leftY - coords.rightY;
		if (den != 0) left = l0 + (r0 - l0) * ((double(coords.leftY) + coords.leftX) / den);
	}
	if (coords.x2 == viewWidth)
	{
		const double den = double(coords.leftX) - coords.rightX - coords.leftY + coords.rightY;
		if (den != 0) right = r0 + (l0 - r0) * ((double(coords.rightY) - coords.rightX) / den);
	}
	const double dz1 = plane.ZatPoint(left) - vz;
	const double dz2 = coords.x2 <= coords.x1 + 1 ? dz1 : plane.ZatPoint(right) - vz;
	return ProjectHeights(viewport, viewHeight, dz1, dz2, coords);
}

void WallTexMapping::Build(const SceneViewport &viewport, const WallScreenCoords &coords, int texWidth,
                           int texHeight, double xOffset, double lineTexels, double eyeTexRow, double yScale)
{
	const double w = texWidth > 0 ? texWidth : 1, h = texHeight > 0 ? texHeight : 1;
	double u0 = (xOffset / 65536) / w, u1 = lineTexels / w + u0;
	// Moving both ends by one whole texture width selects the same texels of a repeating texture:
	// 0 to -1 becomes 1 to 0.
	if (lineTexels < 0)
	{
		u0 += 1;
		u1 += 1;
	}
	const double uL = (1 - coords.texFrac1) * u0 + coords.texFrac1 * u1;
	const double uR = (1 - coords.texFrac2) * u0 + coords.texFrac2 * u1;
	const double i1 = 1 / double(coords.depth1), i2 = 1 / double(coords.depth2);
	const double n = coords.x2 - coords.x1;
	uOrigin = float(uL * i1);
	uPerColumn = float((uR * i2 - uL * i1) / n);
	uPerRow = -0.f;
	// The v origin is taken at the eye's row, where the texture row is eyeTexRow at any depth.
	vOrigin = float(i1 * eyeTexRow / h);
	vPerColumn = float((eyeTexRow / h) * (i2 - i1) / n);
	vPerRow = float(yScale / (h * viewport.DepthToRowScale));
	wOrigin = float(i1);
	wPerColumn = float((i2 - i1) / n);
	wPerRow = -0.f;
	mapCenterX = float(coords.x1 + 0.5);
}
