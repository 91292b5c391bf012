// Additions and multiplications whose operand order is fixed, for the interpreter's float, vector
// and quaternion arithmetic: it keeps the same NaN as the JIT's code for the same instruction.
#pragma once

// When both operands are NaN, x86 arithmetic keeps the first one, and a NaN made by the
// arithmetic itself (infinity times zero) has the other sign than a script's NaN constant. The
// compiler may exchange the operands of a commutative operation, which gives the same value but
// not always the same NaN; these keep x first, as the JIT emits it.
inline double VMAddInOrder(double x, double y)
{
	__asm__("addsd %1, %0" : "+x"(x) : "x"(y));
	return x;
}

inline double VMMulInOrder(double x, double y)
{
	__asm__("mulsd %1, %0" : "+x"(x) : "x"(y));
	return x;
}
