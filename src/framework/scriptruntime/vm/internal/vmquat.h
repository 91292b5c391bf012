// Quaternion arithmetic shared by the interpreter's quaternion instructions and the quaternion
// natives, so that both give the same bits. Quaternions are four doubles x, y, z, w (w scalar).
#pragma once

#include "framework/scriptruntime/vm/internal/vmfloatorder.h"

// Hamilton product q1 * q2.
inline void VMQuatMul(double *out, const double *q1, const double *q2)
{
	const double x1 = q1[0], y1 = q1[1], z1 = q1[2], w1 = q1[3];
	const double x2 = q2[0], y2 = q2[1], z2 = q2[2], w2 = q2[3];
	// Left to right, each product left operand first: the JIT's compiled quaternion code calls
	// this same function, and the interpreter's must keep the same NaNs.
	const auto add = VMAddInOrder;
	const auto mul = VMMulInOrder;
	out[0] = add(add(mul(w1, x2), mul(x1, w2)), mul(y1, z2)) - mul(z1, y2);
	out[1] = add(add(mul(w1, y2) - mul(x1, z2), mul(y1, w2)), mul(z1, x2));
	out[2] = add(add(mul(w1, z2), mul(x1, y2)) - mul(y1, x2), mul(z1, w2));
	out[3] = mul(w1, w2) - mul(x1, x2) - mul(y1, y2) - mul(z1, z2);
}
