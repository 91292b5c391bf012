// Quaternion arithmetic shared by the interpreter's quaternion instructions and the quaternion
// natives, so that both give the same bits. Quaternions are four doubles x, y, z, w (w scalar).
#pragma once

// Hamilton product q1 * q2.
inline void VMQuatMul(double *out, const double *q1, const double *q2)
{
	const double x1 = q1[0], y1 = q1[1], z1 = q1[2], w1 = q1[3];
	const double x2 = q2[0], y2 = q2[1], z2 = q2[2], w2 = q2[3];
	out[0] = w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2;
	out[1] = w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2;
	out[2] = w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2;
	out[3] = w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2;
}
