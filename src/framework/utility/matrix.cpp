// FMatrix4 and the three-float vector helpers (matrix.h). Rendering maths: results need not be
// bit-identical across machines, but the summation orders are kept fixed so that the same
// build always gives the same matrices.
#include "framework/utility/matrix.h"

#include <cmath>
#include <cstring>

void FMatrix4::LoadIdentity()
{
	LoadIdentityN(m, 4);
}

// The pattern is symmetric, so row-major and column-major readers see the same matrix.
void FMatrix4::LoadIdentityN(float *matrix, int n)
{
	for (int c = 0; c < n; c++)
	{
		for (int r = 0; r < n; r++)
		{
			matrix[c * n + r] = r == c ? 1.f : 0.f;
		}
	}
}

void FMatrix4::LoadMatrix(const float *source)
{
	// memmove, since `source` may overlap this matrix's own storage.
	memmove(m, source, sizeof(m));
}

void FMatrix4::Multiply(const float *other)
{
	// Each product element reads a whole row of m and a whole column of `other`, so writing
	// straight into m would destroy inputs that later elements still need. The temporary also
	// makes squaring a matrix with itself work.
	float product[16];
	for (int c = 0; c < 4; c++)
	{
		for (int r = 0; r < 4; r++)
		{
			float sum = 0;
			for (int k = 0; k < 4; k++)
			{
				// Row r of this matrix against column c of `other`. For r = 0, c = 3 that is m[0]
				// * other[12] + m[4] * other[13] + m[8] * other[14] + m[12] * other[15].
				sum += m[4 * k + r] * other[4 * c + k];
			}
			product[4 * c + r] = sum;
		}
	}
	memcpy(m, product, sizeof(m));
}

// Treats the matrix as affine: row 3 is left alone.
void FMatrix4::Translate(float x, float y, float z)
{
	for (int r = 0; r < 3; r++)
	{
		// Gives rows 0 to 2 what multiplying by a translation matrix would, so the offset is
		// measured in the current axes: after Scale(2, 2, 2) on an identity, Translate(3, 0, 0)
		// sets m[12] to 2 * 3 = 6. Only the translation column is written, so no temporary is
		// needed.
		m[12 + r] = (m[r] * x + m[4 + r] * y) + (m[8 + r] * z + m[12 + r]);
	}
}

void FMatrix4::Scale(float x, float y, float z)
{
	// Post-multiplying by a diagonal matrix just scales columns 0 to 2; the translation column
	// keeps its value. A zero factor makes the matrix singular, and Inverse then returns false.
	for (int r = 0; r < 4; r++)
	{
		m[r] *= x;
		m[4 + r] *= y;
		m[8 + r] *= z;
	}
}

// The angle is in degrees and the axis may have any non-zero length. A positive angle turns x
// towards y about the z axis: 90 degrees about (0, 0, 1) gives rot(1, 0) = 1 and rot(0, 1) = -1.
void FMatrix4::Rotate(float angle, float x, float y, float z)
{
	// A zero axis names no rotation; dividing by its length would fill the matrix with NaNs.
	float len = std::sqrt(x * x + y * y + z * z);
	if (len == 0) return;
	x /= len;
	y /= len;
	z /= len;

	float a = angle * 0.017453292f;
	float s = std::sin(a);
	float c = std::cos(a);
	float t = 1 - c;

	// Starts as an identity, so only the upper 3x3 block has to be filled in.
	FMatrix4 rot;
	rot(0, 0) = x * x * t + c;
	rot(1, 0) = x * y * t + s * z;
	rot(2, 0) = x * z * t - s * y;
	rot(0, 1) = x * y * t - s * z;
	rot(1, 1) = y * y * t + c;
	rot(2, 1) = y * z * t + s * x;
	rot(0, 2) = x * z * t + s * y;
	rot(1, 2) = y * z * t - s * x;
	rot(2, 2) = z * z * t + c;
	Multiply(rot);
}

// Expects a unit quaternion; nothing here normalises it, and another length would distort as well
// as rotate. (0, 0, 0.7071, 0.7071) gives rot(0, 0) = 0 and rot(1, 0) = 1, the same as Rotate(90,
// 0, 0, 1).
void FMatrix4::RotateQuaternion(float x, float y, float z, float w)
{
	FMatrix4 rot;
	rot(0, 0) = 1 - 2 * (y * y + z * z);
	rot(1, 0) = 2 * (x * y + z * w);
	rot(2, 0) = 2 * (x * z - y * w);
	rot(0, 1) = 2 * (x * y - z * w);
	rot(1, 1) = 1 - 2 * (x * x + z * z);
	rot(2, 1) = 2 * (y * z + x * w);
	rot(0, 2) = 2 * (x * z + y * w);
	rot(1, 2) = 2 * (y * z - x * w);
	rot(2, 2) = 1 - 2 * (x * x + y * y);
	Multiply(rot);
}

void FMatrix4::Transpose()
{
	for (int r = 0; r < 4; r++)
	{
		// Starts past the diagonal so that each pair is swapped once; a full loop would swap every
		// pair back again.
		for (int c = r + 1; c < 4; c++)
		{
			float t = (*this)(r, c);
			(*this)(r, c) = (*this)(c, r);
			(*this)(c, r) = t;
		}
	}
}

void FMatrix4::LookAt(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ,
                      float upX, float upY, float upZ)
{
	float eye[3] = {eyeX, eyeY, eyeZ};
	float center[3] = {centerX, centerY, centerZ};
	float up[3] = {upX, upY, upZ};
	float f[3], s[3], u[3];

	// Vec3Subtract takes the first argument from the second, so f points from the eye to the
	// centre.
	Vec3Subtract(eye, center, f);
	Vec3Normalize(f);
	// `up` need not be perpendicular to the view direction, since u is rebuilt from s and f. It
	// must not be parallel to it: s would then be zero, normalising would leave it so, and two
	// rows of the view would be zero.
	Vec3Cross(f, up, s);
	Vec3Normalize(s);
	Vec3Cross(s, f, u);
	Vec3Normalize(u);

	FMatrix4 view;
	for (int c = 0; c < 3; c++)
	{
		view(0, c) = s[c];
		view(1, c) = u[c];
		// Negated because the viewer looks down the negative z axis: a centre 5 units away ends up
		// at z = -5.
		view(2, c) = -f[c];
	}
	Multiply(view);
	// Being post-multiplied, the translation acts on points first, bringing the eye to the origin
	// before the axes are turned.
	Translate(-eyeX, -eyeY, -eyeZ);
}

void FMatrix4::Frustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
	FMatrix4 proj;
	// The constructor left an identity, but element (3, 3) must be 0 here so that w depends on z
	// alone.
	memset(proj.m, 0, sizeof(proj.m));
	proj(0, 0) = 2 * zNear / (right - left);
	proj(1, 1) = 2 * zNear / (top - bottom);
	proj(0, 2) = (right + left) / (right - left);
	proj(1, 2) = (top + bottom) / (top - bottom);
	proj(2, 2) = (zNear + zFar) / (zNear - zFar);
	proj(2, 3) = (-2 * zFar * zNear) / (zFar - zNear);
	// Sets w to -z for the perspective divide. With zNear 1 and zFar 3, the depth row is -2 and
	// -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
	proj(3, 2) = -1;
	Multiply(proj);
}

void FMatrix4::Perspective(float fovy, float aspect, float zNear, float zFar)
{
	// Half the vertical angle, converted from degrees to radians. A fovy of 90 gives tan(45
	// degrees) = 1, so y is not scaled; `aspect` is width over height.
	float e = std::tan(fovy * 0.008726646f);
	memset(m, 0, sizeof(m));
	(*this)(1, 1) = 1 / e;
	(*this)(0, 0) = (1 / e) / aspect;
	(*this)(2, 2) = (zFar + zNear) / (zNear - zFar);
	(*this)(2, 3) = ((zNear + zNear) * zFar) / (zNear - zFar);
	(*this)(3, 2) = -1;
}

// Maps each range linearly to -1..1, so no two opposite bounds may be equal. With left 0 and right
// 320 the x scale is 0.00625 and the offset -1: 0 goes to -1 and 320 to 1.
void FMatrix4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
	memset(m, 0, sizeof(m));
	(*this)(0, 0) = 2 / (right - left);
	(*this)(1, 1) = 2 / (top - bottom);
	(*this)(2, 2) = -2 / (zFar - zNear);
	(*this)(0, 3) = (right + left) / (left - right);
	(*this)(1, 3) = (top + bottom) / (bottom - top);
	(*this)(2, 3) = (zFar + zNear) / (zNear - zFar);
	(*this)(3, 3) = 1;
}

void FMatrix4::MultiplyVector(const float *v, float *result) const
{
	for (int r = 0; r < 4; r++)
	{
		float sum = 0;
		for (int k = 0; k < 4; k++)
		{
			sum += m[4 * k + r] * v[k];
		}
		// Stored while later rows still read v, which is why the two must not overlap. The result
		// is not divided by w.
		result[r] = sum;
	}
}

// Determinant of the 3x3 matrix left when row `skipRow` and column `skipCol` are struck out,
// by the rule of Sarrus.
static float Minor3(const FMatrix4 &a, int skipRow, int skipCol)
{
	int rows[3], cols[3];
	// n counts the indices kept: striking out row 1 leaves {0, 2, 3}.
	for (int i = 0, n = 0; i < 4; i++)
	{
		if (i != skipRow) rows[n++] = i;
	}
	for (int i = 0, n = 0; i < 4; i++)
	{
		if (i != skipCol) cols[n++] = i;
	}
	auto e = [&](int r, int c) { return a(rows[r], cols[c]); };
	return e(0, 0) * e(1, 1) * e(2, 2) + e(0, 1) * e(1, 2) * e(2, 0) + e(0, 2) * e(1, 0) * e(2, 1) -
	       e(0, 2) * e(1, 1) * e(2, 0) - e(0, 0) * e(1, 2) * e(2, 1) - e(0, 1) * e(1, 0) * e(2, 2);
}

bool FMatrix4::Inverse(FMatrix4 &result) const
{
	float k0 = Minor3(*this, 0, 0);
	float k1 = Minor3(*this, 1, 0);
	float k2 = Minor3(*this, 2, 0);
	float k3 = Minor3(*this, 3, 0);
	// Expansion along column 0, with the alternating signs gathered into two sums.
	float det = k0 * (*this)(0, 0) + k2 * (*this)(2, 0) - (k1 * (*this)(1, 0) + k3 * (*this)(3, 0));

	// Built into a temporary so that a.Inverse(a) works.
	FMatrix4 inv;
	// Written as a negated comparison so that a NaN determinant fails too. The limit is absolute:
	// a uniform scale of 1e-6 has determinant 1e-18 and counts as singular.
	if (!(std::fabs(det) >= 1e-15f))
	{
		memset(result.m, 0, sizeof(result.m));
		return false;
	}
	float invDet = 1 / det;
	for (int r = 0; r < 4; r++)
	{
		for (int c = 0; c < 4; c++)
		{
			// Adjugate: element (r, c) is the cofactor of element (c, r).
			float cof = Minor3(*this, c, r);
			// Cofactor signs form a checkerboard, negative where r + c is odd.
			if ((r + c) & 1) cof = -cof;
			inv(r, c) = cof * invDet;
		}
	}
	result = inv;
	return true;
}

void FMatrix4::ComputeNormalMatrix(const FMatrix4 &source)
{
	// Copying the block first lets `source` be this same matrix, which LoadIdentity overwrites
	// further down.
	double s[3][3];
	for (int r = 0; r < 3; r++)
	{
		for (int c = 0; c < 3; c++)
		{
			s[r][c] = source(r, c);
		}
	}

	double det = s[0][0] * (s[1][1] * s[2][2] - s[2][1] * s[1][2]) +
	             s[1][0] * (s[2][1] * s[0][2] - s[0][1] * s[2][2]) +
	             s[2][0] * (s[0][1] * s[1][2] - s[1][1] * s[0][2]);
	// For a scale of (2, 1, 1) the determinant is 2 and the cofactors on the diagonal are 1, 2, 2,
	// giving 0.5, 1, 1: normals shrink where the model stretches and so stay perpendicular to its
	// surfaces.
	double invDet = 1.0 / det;

	// The transposed inverse is the cofactor matrix divided by the determinant.
	double cof[3][3];
	for (int r = 0; r < 3; r++)
	{
		int r1 = (r + 1) % 3, r2 = (r + 2) % 3;
		for (int c = 0; c < 3; c++)
		{
			int c1 = (c + 1) % 3, c2 = (c + 2) % 3;
			// Cyclic indices carry the cofactor's sign themselves.
			cof[r][c] = s[r1][c1] * s[r2][c2] - s[r1][c2] * s[r2][c1];
		}
	}

	LoadIdentity();
	for (int r = 0; r < 3; r++)
	{
		for (int c = 0; c < 3; c++)
		{
			(*this)(r, c) = (float)(cof[r][c] * invDet);
		}
	}
}

void Vec3Cross(const float *a, const float *b, float *out)
{
	// Computed in full before anything is stored, so `out` may be a or b.
	float x = a[1] * b[2] - a[2] * b[1];
	float y = a[2] * b[0] - a[0] * b[2];
	float z = a[0] * b[1] - a[1] * b[0];
	out[0] = x;
	out[1] = y;
	out[2] = z;
}

float Vec3Dot(const float *a, const float *b)
{
	return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Vec3Normalize(float *v)
{
	// A zero vector has no direction; it is left as it is rather than turned into NaNs.
	float len = Vec3Length(v);
	if (len == 0) return;
	v[0] /= len;
	v[1] /= len;
	v[2] /= len;
}

void Vec3Subtract(const float *a, const float *b, float *out)
{
	out[0] = b[0] - a[0];
	out[1] = b[1] - a[1];
	out[2] = b[2] - a[2];
}

void Vec3Add(const float *a, const float *b, float *out)
{
	out[0] = a[0] + b[0];
	out[1] = a[1] + b[1];
	out[2] = a[2] + b[2];
}

float Vec3Length(const float *v)
{
	return std::sqrt(v[2] * v[2] + (v[0] * v[0] + v[1] * v[1]));
}
