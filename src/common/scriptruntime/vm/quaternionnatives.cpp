// The six quaternion operations that scripts reach as natives of `_QuatStruct` (the arithmetic
// operators are VM instructions). Everything goes through the deterministic math of detmath.h and
// the quarter-sine table of binary angles, so results match bit for bit on every machine.
#include <cstdint>
#include <cstring>

#include "detmath.h"
#include "vmnatives.h"
#include "vmquat.h"

namespace
{
	// X, Y, Z, W: W is the scalar part.
	struct FQuatValue
	{
		double X, Y, Z, W;
	};

	FQuatValue Multiply(const FQuatValue &p, const FQuatValue &q)
	{
		const double a[4] = {p.X, p.Y, p.Z, p.W}, b[4] = {q.X, q.Y, q.Z, q.W};
		double r[4];
		VMQuatMul(r, a, b);
		return {r[0], r[1], r[2], r[3]};
	}

	// A zero-length quaternion stays zero rather than turning into NaNs.
	FQuatValue Normalized(const FQuatValue &q)
	{
		const double length = det_sqrt(q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W);
		const double scale = length != 0 ? 1.0 / length : 0.0;
		return {q.X * scale, q.Y * scale, q.Z * scale, q.W * scale};
	}

	FQuatValue Mix(const FQuatValue &from, double wfrom, const FQuatValue &to, double wto)
	{
		return {
		    from.X * wfrom + to.X * wto,
		    from.Y * wfrom + to.Y * wto,
		    from.Z * wfrom + to.Z * wto,
		    from.W * wfrom + to.W * wto,
		};
	}

	FQuatValue MakeAxisAngle(double ax, double ay, double az, double angle)
	{
		const uint32_t half = det_BinaryAngle(angle * 0.5 * det_DegToBam);
		// Dividing by the axis length normalises it; a zero axis is the caller's to avoid.
		const double s = FQuarterSineTable::Sin(half) / det_sqrt(ax * ax + ay * ay + az * az);
		return {ax * s, ay * s, az * s, FQuarterSineTable::Cos(half)};
	}

	void Store(double *out, const FQuatValue &q)
	{
		out[0] = q.X;
		out[1] = q.Y;
		out[2] = q.Z;
		out[3] = q.W;
	}

	FQuatValue Load(const double *in)
	{
		return {in[0], in[1], in[2], in[3]};
	}

	FQuatValue LoadSlots(const VMValue *param)
	{
		return {param[0].f, param[1].f, param[2].f, param[3].f};
	}

	int ReturnQuat(VMReturn *ret, int numret, const FQuatValue &q)
	{
		if (numret < 1)
		{
			return 0;
		}
		const double v[4] = {q.X, q.Y, q.Z, q.W};
		ret[0].SetVector(v, 4);
		return 1;
	}
} // namespace

// ---- direct-call forms: quaternions in and out as four doubles ----

void QuatConjugate(const double *self, double *result)
{
	Store(result, {-self[0], -self[1], -self[2], self[3]});
}

void QuatInverse(const double *self, double *result)
{
	const double n = 1.0 / (self[0] * self[0] + self[1] * self[1] + self[2] * self[2] + self[3] * self[3]);
	Store(result, {-self[0] * n, -self[1] * n, -self[2] * n, self[3] * n});
}

void QuatAxisAngle(double ax, double ay, double az, double angle, double *result)
{
	Store(result, MakeAxisAngle(ax, ay, az, angle));
}

void QuatFromAngles(double yaw, double pitch, double roll, double *result)
{
	const FQuatValue q = Multiply(Multiply(MakeAxisAngle(0, 0, 1, yaw), MakeAxisAngle(0, 1, 0, pitch)),
	                              MakeAxisAngle(1, 0, 0, roll));
	Store(result, q);
}

// No hemisphere correction: opposite quaternions interpolate the long way round.
void QuatNLerp(const double *from, const double *to, double t, double *result)
{
	Store(result, Normalized(Mix(Load(from), 1 - t, Load(to), t)));
}

void QuatSLerp(const double *from, const double *to, double t, double *result)
{
	const FQuatValue a = Load(from);
	FQuatValue b = Load(to);
	double d = a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W;
	if (d < 0)
	{
		d = -d;
		b = {-b.X, -b.Y, -b.Z, -b.W};
	}
	if (d > 0.9995)
	{
		Store(result, Normalized(Mix(a, 1 - t, b, t)));
		return;
	}
	const double clamped = d < -1 ? -1 : d > 1 ? 1 : d;
	const double theta = det_acos(clamped) * 57.29577951308232;
	// The weights are not divided by sin(theta): normalising afterwards does the same job.
	const double w0 = FQuarterSineTable::Sin(det_BinaryAngle((1 - t) * theta * det_DegToBam));
	const double w1 = FQuarterSineTable::Sin(det_BinaryAngle(t * theta * det_DegToBam));
	Store(result, Normalized(Mix(a, w0, b, w1)));
}

// ---- VM wrappers ----

DEFINE_NATIVE_FUNCTION_DIRECT(_QuatStruct, Conjugate, QuatConjugate)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(double);
	double q[4];
	QuatConjugate(self, q);
	return ReturnQuat(ret, numret, Load(q));
}

DEFINE_NATIVE_FUNCTION_DIRECT(_QuatStruct, Inverse, QuatInverse)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(double);
	double q[4];
	QuatInverse(self, q);
	return ReturnQuat(ret, numret, Load(q));
}

DEFINE_NATIVE_FUNCTION_DIRECT(_QuatStruct, AxisAngle, QuatAxisAngle)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_FLOAT(ax);
	NATIVE_PARAM_FLOAT(ay);
	NATIVE_PARAM_FLOAT(az);
	NATIVE_PARAM_FLOAT(angle);
	return ReturnQuat(ret, numret, MakeAxisAngle(ax, ay, az, angle));
}

DEFINE_NATIVE_FUNCTION_DIRECT(_QuatStruct, FromAngles, QuatFromAngles)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_FLOAT(yaw);
	NATIVE_PARAM_FLOAT(pitch);
	NATIVE_PARAM_FLOAT(roll);
	double q[4];
	QuatFromAngles(yaw, pitch, roll, q);
	return ReturnQuat(ret, numret, Load(q));
}

DEFINE_NATIVE_FUNCTION_DIRECT(_QuatStruct, NLerp, QuatNLerp)
{
	double from[4], to[4], q[4];
	Store(from, LoadSlots(param));
	Store(to, LoadSlots(param + 4));
	QuatNLerp(from, to, param[8].f, q);
	return ReturnQuat(ret, numret, Load(q));
}

DEFINE_NATIVE_FUNCTION_DIRECT(_QuatStruct, SLerp, QuatSLerp)
{
	double from[4], to[4], q[4];
	Store(from, LoadSlots(param));
	Store(to, LoadSlots(param + 4));
	QuatSLerp(from, to, param[8].f, q);
	return ReturnQuat(ret, numret, Load(q));
}
