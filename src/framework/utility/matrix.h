// FMatrix4: the single-precision 4x4 matrix behind view, projection, model and normal matrices,
// in the fixed-function pipeline's conventions (column vectors, column-major storage, every
// operation post-multiplies), plus a few helpers on three-float vectors.
#pragma once

class FMatrix4
{
public:
	// Element (row r, column c) is m[4 * c + r]; 12, 13, 14 hold the translation.
	float m[16];

	FMatrix4() { LoadIdentity(); }

	float &operator()(int row, int col) { return m[4 * col + row]; }
	float operator()(int row, int col) const { return m[4 * col + row]; }
	const float *Get() const { return m; }

	void LoadIdentity();
	void LoadMatrix(const float *source);
	void LoadMatrix(const FMatrix4 &source) { LoadMatrix(source.m); }

	// this = this x other; `other` may be this matrix's own storage.
	void Multiply(const float *other);
	void Multiply(const FMatrix4 &other) { Multiply(other.m); }
	void MultiplyInto(const float *other) { Multiply(other); }

	void Translate(float x, float y, float z);
	void Scale(float x, float y, float z);
	void Rotate(float angle, float x, float y, float z);
	void RotateQuaternion(float x, float y, float z, float w);
	void Transpose();
	void LookAt(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ, float upX,
	            float upY, float upZ);
	void Frustum(float left, float right, float bottom, float top, float zNear, float zFar);

	// These two load the projection rather than multiplying it in.
	void Perspective(float fovy, float aspect, float zNear, float zFar);
	void Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

	// result = this x v, both four floats; result must not alias v.
	void MultiplyVector(const float *v, float *result) const;

	// False, with an all-zero result, when the matrix is singular.
	bool Inverse(FMatrix4 &result) const;

	// this = transposed inverse of the source's upper-left 3x3 block, the rest identity.
	void ComputeNormalMatrix(const FMatrix4 &source);

	// Writes an n x n identity into `matrix` (n * n floats).
	static void LoadIdentityN(float *matrix, int n);
};

// Three-float vectors given as pointers to x, y, z.
void Vec3Cross(const float *a, const float *b, float *out);
float Vec3Dot(const float *a, const float *b);
void Vec3Normalize(float *v);
void Vec3Subtract(const float *a, const float *b, float *out); // out = b - a
void Vec3Add(const float *a, const float *b, float *out);
float Vec3Length(const float *v);
