// Conversions of the CAST instruction and the float functions of FLOP, shared by the checked and
// the unchecked interpreter (vmexec/), which wrap them with or without operand checks. Colours,
// sounds, textures and sprite names come from the service interfaces of their subsystems.
#pragma once

#include <cstdint>
#include <cstring>

class FString;

// The four register banks of a running frame, as handed to the cast and result routines.
struct VMRegisters
{
	int32_t *d;
	double *f;
	FString *s;
	void **a;
};

// Performs cast kind `cast` from register b into register a. Returns false for a kind that is
// not assigned (anything above 20); nothing is written then.
bool VMConvertCast(const VMRegisters &reg, int a, int b, int cast);

// Float function `flop` of v; `known` is cleared (and 0.0 returned) for an unknown number.
double VMConvertFlop(int flop, double v, bool &known);

// Float to int truncating toward zero; NaN and values outside the 32-bit range give INT32_MIN
// (what the processor's own conversion yields, made well-defined here).
inline int32_t VMDoubleToInt(double v)
{
	if (v > -2147483649.0 && v < 2147483648.0)
	{
		return int32_t(v);
	}
	return INT32_MIN;
}

// Float to unsigned int: truncated to 64 bits first, low 32 bits kept. Outside the 64-bit range
// (and for NaN) the 64-bit value is INT64_MIN, whose low half is 0.
inline int32_t VMDoubleToUInt(double v)
{
	if (v > -9223372036854775809.0 && v < 9223372036854775808.0)
	{
		return int32_t(uint32_t(uint64_t(int64_t(v))));
	}
	return 0;
}

// Remainder of the float MOD instructions: the result takes the sign of the divisor.
double VMFloatMod(double x, double y);

// MULQQ_RR and MULQV3_RR for the JIT, through the interpreter's quaternion product: out may not
// overlap the operands.
void VMQuatProduct(double *out, const double *q1, const double *q2);
void VMQuatRotateVector(double *out, const double *q, const double *v);
