// FMatrix4 and the three-float vector helpers against hand-computed values.
#include <gtest/gtest.h>
#include <cmath>
#include "framework/utility/matrix.h"

static FMatrix4 FromRows(const float rows[4][4])
{
	FMatrix4 mat;
	for (int r = 0; r < 4; r++)
	{
		for (int c = 0; c < 4; c++)
		{
			mat(r, c) = rows[r][c];
		}
	}
	return mat;
}

static void ExpectNear(const FMatrix4 &a, const FMatrix4 &b, float tolerance = 1e-5f)
{
	for (int i = 0; i < 16; i++)
	{
		EXPECT_NEAR(a.m[i], b.m[i], tolerance)
		    << "element " << i << " (row " << i % 4 << ", column " << i / 4 << ")";
	}
}

static void Transform(const FMatrix4 &mat, float x, float y, float z, float w, float out[4])
{
	float v[4] = {x, y, z, w};
	mat.MultiplyVector(v, out);
}

static const float RowsA[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
static const float RowsB[4][4] = {{2, 0, 1, 0}, {0, 1, 0, 3}, {1, 0, 0, 1}, {0, 2, 1, 0}};

TEST(Matrix4, StorageIsColumnMajor)
{
	FMatrix4 a = FromRows(RowsA);
	EXPECT_EQ(a.m[0], 1);
	EXPECT_EQ(a.m[1], 5); // row 1, column 0
	EXPECT_EQ(a.m[4], 2); // row 0, column 1
	EXPECT_EQ(a.m[12], 4);
	EXPECT_EQ(a.m[15], 16);

	FMatrix4 id;
	id.LoadMatrix(a.m);
	ExpectNear(id, a, 0);
	id.LoadIdentity();
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(id.m[i], i % 5 == 0 ? 1.f : 0.f);
}

TEST(Matrix4, MultiplyPostMultipliesAndMayAlias)
{
	// A x B worked by hand, row by row.
	const float rowsAB[4][4] = {{5, 10, 5, 9}, {17, 22, 13, 25}, {29, 34, 21, 41}, {41, 46, 29, 57}};
	FMatrix4 a = FromRows(RowsA);
	FMatrix4 b = FromRows(RowsB);
	a.Multiply(b);
	ExpectNear(a, FromRows(rowsAB), 0);

	FMatrix4 c = FromRows(RowsB);
	c.MultiplyInto(FromRows(RowsA).m);
	FMatrix4 expectBA = FromRows(RowsB);
	expectBA.Multiply(FromRows(RowsA));
	ExpectNear(c, expectBA, 0);
	EXPECT_EQ(c(0, 0), 2 * 1 + 1 * 9); // B x A, not A x B

	// Squaring in place must use the old values throughout.
	const float rowsBB[4][4] = {{5, 0, 2, 1}, {0, 7, 3, 3}, {2, 2, 2, 0}, {1, 2, 0, 7}};
	FMatrix4 sq = FromRows(RowsB);
	sq.Multiply(sq.m);
	ExpectNear(sq, FromRows(rowsBB), 0);
}

TEST(Matrix4, TranslateAndScale)
{
	FMatrix4 t;
	t.Translate(1, 2, 3);
	EXPECT_EQ(t.m[12], 1);
	EXPECT_EQ(t.m[13], 2);
	EXPECT_EQ(t.m[14], 3);
	EXPECT_EQ(t.m[15], 1);

	// Scaling leaves the translation column alone...
	t.Scale(2, 2, 2);
	EXPECT_EQ(t.m[12], 1);
	EXPECT_EQ(t.m[13], 2);
	EXPECT_EQ(t.m[14], 3);
	EXPECT_EQ(t(0, 0), 2);
	EXPECT_EQ(t(2, 2), 2);
	EXPECT_EQ(t(3, 3), 1);

	// ...while a later translation goes through the scale (calls compose in order).
	FMatrix4 s;
	s.Scale(2, 3, 4);
	s.Translate(1, 1, 1);
	EXPECT_EQ(s.m[12], 2);
	EXPECT_EQ(s.m[13], 3);
	EXPECT_EQ(s.m[14], 4);
	float out[4];
	Transform(s, 1, 1, 1, 1, out);
	EXPECT_EQ(out[0], 4);
	EXPECT_EQ(out[1], 6);
	EXPECT_EQ(out[2], 8);
	EXPECT_EQ(out[3], 1);

	// Row 3 is never touched by Translate, even when it is not (0, 0, 0, 1).
	FMatrix4 a = FromRows(RowsA);
	a.Translate(1, 0, 0);
	EXPECT_EQ(a(0, 3), 1 + 4);
	EXPECT_EQ(a(1, 3), 5 + 8);
	EXPECT_EQ(a(3, 3), 16);
}

TEST(Matrix4, RotateAboutAnAxis)
{
	FMatrix4 r;
	r.Rotate(90, 0, 0, 1);
	float out[4];
	Transform(r, 1, 0, 0, 1, out);
	EXPECT_NEAR(out[0], 0, 1e-6);
	EXPECT_NEAR(out[1], 1, 1e-6);
	EXPECT_NEAR(out[2], 0, 1e-6);
	EXPECT_NEAR(out[3], 1, 1e-6);

	// The axis is normalised first.
	FMatrix4 r5;
	r5.Rotate(90, 0, 0, 5);
	ExpectNear(r5, r);

	// 120 degrees about (1, 1, 1) cycles the axes: x -> y -> z.
	FMatrix4 cyc;
	cyc.Rotate(120, 1, 1, 1);
	Transform(cyc, 1, 0, 0, 0, out);
	EXPECT_NEAR(out[0], 0, 1e-5);
	EXPECT_NEAR(out[1], 1, 1e-5);
	EXPECT_NEAR(out[2], 0, 1e-5);

	// A zero axis leaves the matrix as it was instead of filling it with NaNs.
	FMatrix4 a = FromRows(RowsA);
	a.Rotate(45, 0, 0, 0);
	ExpectNear(a, FromRows(RowsA), 0);
}

TEST(Matrix4, RotateQuaternionMatchesRotate)
{
	float h = std::sqrt(0.5f);
	FMatrix4 q;
	q.RotateQuaternion(0, 0, h, h); // 90 degrees about z
	FMatrix4 r;
	r.Rotate(90, 0, 0, 1);
	ExpectNear(q, r);

	FMatrix4 qx = FromRows(RowsB);
	qx.RotateQuaternion(h, 0, 0, h);
	FMatrix4 rx = FromRows(RowsB);
	rx.Rotate(90, 1, 0, 0);
	ExpectNear(qx, rx);
}

TEST(Matrix4, Transpose)
{
	FMatrix4 a = FromRows(RowsA);
	a.Transpose();
	for (int r = 0; r < 4; r++)
	{
		for (int c = 0; c < 4; c++)
			EXPECT_EQ(a(r, c), RowsA[c][r]);
	}
}

TEST(Matrix4, LookAtMovesTheEyeToTheOriginLookingDownMinusZ)
{
	FMatrix4 v;
	v.LookAt(1, 2, 3, 1, 2, 0, 0, 1, 0);
	float out[4];
	Transform(v, 1, 2, 3, 1, out); // the eye
	EXPECT_NEAR(out[0], 0, 1e-6);
	EXPECT_NEAR(out[1], 0, 1e-6);
	EXPECT_NEAR(out[2], 0, 1e-6);
	Transform(v, 1, 2, 0, 1, out); // the centre, 3 units ahead
	EXPECT_NEAR(out[0], 0, 1e-6);
	EXPECT_NEAR(out[1], 0, 1e-6);
	EXPECT_NEAR(out[2], -3, 1e-6);
	Transform(v, 2, 2, 3, 1, out); // to the right of the eye
	EXPECT_NEAR(out[0], 1, 1e-6);

	// Looking along +x with z up: the view's right is -y, its up +z.
	FMatrix4 w;
	w.LookAt(0, 0, 0, 10, 0, 0, 0, 0, 1);
	Transform(w, 0, -1, 0, 1, out);
	EXPECT_NEAR(out[0], 1, 1e-6);
	Transform(w, 0, 0, 1, 1, out);
	EXPECT_NEAR(out[1], 1, 1e-6);
	Transform(w, 4, 0, 0, 1, out);
	EXPECT_NEAR(out[2], -4, 1e-6);
}

TEST(Matrix4, PerspectiveAndFrustum)
{
	FMatrix4 p = FromRows(RowsA); // loading replaces whatever was there
	p.Perspective(90, 1, 1, 10);
	EXPECT_NEAR(p(0, 0), 1, 1e-6);
	EXPECT_NEAR(p(1, 1), 1, 1e-6);
	EXPECT_FLOAT_EQ(p(2, 2), -11.f / 9);
	EXPECT_FLOAT_EQ(p(2, 3), -20.f / 9);
	EXPECT_EQ(p(3, 2), -1);
	EXPECT_EQ(p(3, 3), 0);
	EXPECT_EQ(p(0, 1), 0);
	EXPECT_EQ(p(0, 3), 0);

	FMatrix4 wide;
	wide.Perspective(90, 2, 1, 10);
	EXPECT_NEAR(wide(0, 0), 0.5f, 1e-6);

	// The same volume as a frustum, multiplied onto the identity.
	FMatrix4 f;
	f.Frustum(-1, 1, -1, 1, 1, 10);
	ExpectNear(f, p);

	FMatrix4 off;
	off.Frustum(0, 2, -1, 3, 2, 6);
	EXPECT_FLOAT_EQ(off(0, 0), 2);
	EXPECT_FLOAT_EQ(off(1, 1), 1);
	EXPECT_FLOAT_EQ(off(0, 2), 1);
	EXPECT_FLOAT_EQ(off(1, 2), 0.5f);
	EXPECT_FLOAT_EQ(off(2, 2), -2);
	EXPECT_FLOAT_EQ(off(2, 3), -6);
	EXPECT_EQ(off(3, 2), -1);
	EXPECT_EQ(off(3, 3), 0);
}

TEST(Matrix4, OrthoMapsTheBoxOntoTheUnitCube)
{
	FMatrix4 o = FromRows(RowsB);
	o.Ortho(0, 640, 480, 0, -1, 1);
	float out[4];
	Transform(o, 0, 0, 0, 1, out);
	EXPECT_FLOAT_EQ(out[0], -1);
	EXPECT_FLOAT_EQ(out[1], 1);
	EXPECT_FLOAT_EQ(out[2], 0);
	EXPECT_FLOAT_EQ(out[3], 1);
	Transform(o, 640, 480, 0, 1, out);
	EXPECT_FLOAT_EQ(out[0], 1);
	EXPECT_FLOAT_EQ(out[1], -1);

	FMatrix4 d;
	d.Ortho(-2, 2, -1, 1, 1, 5);
	EXPECT_FLOAT_EQ(d(2, 2), -0.5f);
	EXPECT_FLOAT_EQ(d(2, 3), -1.5f);
	Transform(d, 0, 0, -5, 1, out); // the far plane
	EXPECT_FLOAT_EQ(out[2], 1);
}

TEST(Matrix4, MultiplyVector)
{
	FMatrix4 a = FromRows(RowsA);
	float out[4];
	Transform(a, 1, 0, -1, 2, out);
	EXPECT_EQ(out[0], 1 - 3 + 8);
	EXPECT_EQ(out[1], 5 - 7 + 16);
	EXPECT_EQ(out[2], 9 - 11 + 24);
	EXPECT_EQ(out[3], 13 - 15 + 32);
}

TEST(Matrix4, InverseOfSingularMatrixIsAllZero)
{
	FMatrix4 zeroColumn = FromRows(RowsB);
	for (int r = 0; r < 4; r++)
		zeroColumn(r, 2) = 0;
	FMatrix4 inv;
	EXPECT_FALSE(zeroColumn.Inverse(inv));
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(inv.m[i], 0);

	// RowsA has linearly dependent rows.
	EXPECT_FALSE(FromRows(RowsA).Inverse(inv));
}

TEST(Matrix4, InverseUndoesTheMatrix)
{
	// det(B) = 4: inverse worked by hand (adjugate / det).
	FMatrix4 b = FromRows(RowsB);
	FMatrix4 inv;
	ASSERT_TRUE(b.Inverse(inv));
	const float rowsInv[4][4] = {{-0.25f, -0.5f, 1.5f, 0.25f},
	                             {-0.75f, -0.5f, 1.5f, 0.75f},
	                             {1.5f, 1, -3, -0.5f},
	                             {0.25f, 0.5f, -0.5f, -0.25f}};
	ExpectNear(inv, FromRows(rowsInv));

	FMatrix4 product = b;
	product.Multiply(inv);
	ExpectNear(product, FMatrix4());

	// The result may be the matrix itself.
	FMatrix4 self = b;
	ASSERT_TRUE(self.Inverse(self));
	ExpectNear(self, inv, 0);

	// A rotation's inverse is its transpose.
	FMatrix4 rot;
	rot.Rotate(33, 1, -2, 0.5f);
	FMatrix4 rotInv;
	ASSERT_TRUE(rot.Inverse(rotInv));
	FMatrix4 rotT = rot;
	rotT.Transpose();
	ExpectNear(rotInv, rotT);
}

TEST(Matrix4, NormalMatrix)
{
	FMatrix4 model;
	model.Translate(5, 6, 7);
	model.Scale(2, 4, 8);
	FMatrix4 n = FromRows(RowsA);
	n.ComputeNormalMatrix(model);
	FMatrix4 expect;
	expect(0, 0) = 0.5f;
	expect(1, 1) = 0.25f;
	expect(2, 2) = 0.125f;
	ExpectNear(n, expect, 0); // translation dropped, row and column 3 from the identity

	// For a rotation the normal matrix is the rotation itself.
	FMatrix4 rot;
	rot.Rotate(70, 0.3f, 1, -0.2f);
	n.ComputeNormalMatrix(rot);
	ExpectNear(n, rot);

	// A general block: the transpose of the inverse.
	const float rows[4][4] = {{2, 1, 0, 9}, {0, 1, 0, 9}, {1, 0, 1, 9}, {9, 9, 9, 9}};
	n.ComputeNormalMatrix(FromRows(rows));
	// inverse of the block is {{0.5,-0.5,0},{0,1,0},{-0.5,0.5,1}}; its transpose:
	const float want[4][4] = {{0.5f, 0, -0.5f, 0}, {-0.5f, 1, 0.5f, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
	ExpectNear(n, FromRows(want), 1e-7f);
}

TEST(Matrix4, LoadIdentityN)
{
	float m3[9];
	for (float &f : m3)
		f = 7;
	FMatrix4::LoadIdentityN(m3, 3);
	const float want[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
	for (int i = 0; i < 9; i++)
		EXPECT_EQ(m3[i], want[i]);
}

TEST(Vec3, Helpers)
{
	const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
	const float a[3] = {1, 2, 3}, b[3] = {4, -5, 6};
	float out[3];

	Vec3Cross(x, y, out);
	EXPECT_EQ(out[0], 0);
	EXPECT_EQ(out[1], 0);
	EXPECT_EQ(out[2], 1);
	Vec3Cross(a, b, out);
	EXPECT_EQ(out[0], 2 * 6 - 3 * -5);
	EXPECT_EQ(out[1], 3 * 4 - 1 * 6);
	EXPECT_EQ(out[2], 1 * -5 - 2 * 4);

	float alias[3] = {1, 2, 3};
	Vec3Cross(alias, b, alias);
	EXPECT_EQ(alias[0], 27);
	EXPECT_EQ(alias[1], 6);
	EXPECT_EQ(alias[2], -13);

	EXPECT_EQ(Vec3Dot(a, b), 4 - 10 + 18);

	Vec3Subtract(a, b, out); // b - a
	EXPECT_EQ(out[0], 3);
	EXPECT_EQ(out[1], -7);
	EXPECT_EQ(out[2], 3);
	Vec3Add(a, b, out);
	EXPECT_EQ(out[0], 5);
	EXPECT_EQ(out[1], -3);
	EXPECT_EQ(out[2], 9);

	const float v345[3] = {3, 4, 12};
	EXPECT_EQ(Vec3Length(v345), 13);

	float n[3] = {0, 3, 4};
	Vec3Normalize(n);
	EXPECT_FLOAT_EQ(n[0], 0);
	EXPECT_FLOAT_EQ(n[1], 0.6f);
	EXPECT_FLOAT_EQ(n[2], 0.8f);

	float zero[3] = {0, 0, 0};
	Vec3Normalize(zero);
	EXPECT_EQ(zero[0], 0);
	EXPECT_EQ(zero[1], 0);
	EXPECT_EQ(zero[2], 0);
}
