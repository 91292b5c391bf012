// The six quaternion operations that scripts reach as natives of `_QuatStruct` (the arithmetic
// operators are VM instructions). Everything goes through the deterministic math of detmath.h and
// the quarter-sine table of binary angles, so results match bit for bit on every machine.
#include <cstdint>

#include "framework/utility/detmath.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/internal/vmquat.h"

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
} // namespace

// A quaternion argument is four float slots; a quaternion result one four-register vector.
template <> struct TNativeValue<FQuatValue>
{
	static constexpr int Slots = 4;
	static FQuatValue Read(const VMValue *slot) { return {slot[0].f, slot[1].f, slot[2].f, slot[3].f}; }
	static void Store(const VMReturn &ret, const FQuatValue &q)
	{
		const double v[4] = {q.X, q.Y, q.Z, q.W};
		ret.SetVector(v, 4);
	}
};

// ---- direct-call forms: self is the quaternion's four doubles ----

static void QuatConjugate(const FQuatValue *self, TNativeResult<FQuatValue> result)
{
	*result = {-self->X, -self->Y, -self->Z, self->W};
}

static void QuatInverse(const FQuatValue *self, TNativeResult<FQuatValue> result)
{
	const FQuatValue &q = *self;
	const double n = 1.0 / (q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W);
	*result = {-q.X * n, -q.Y * n, -q.Z * n, q.W * n};
}

static void QuatAxisAngle(double ax, double ay, double az, double angle, TNativeResult<FQuatValue> result)
{
	*result = MakeAxisAngle(ax, ay, az, angle);
}

static void QuatFromAngles(double yaw, double pitch, double roll, TNativeResult<FQuatValue> result)
{
	*result = Multiply(Multiply(MakeAxisAngle(0, 0, 1, yaw), MakeAxisAngle(0, 1, 0, pitch)),
	                   MakeAxisAngle(1, 0, 0, roll));
}

// No hemisphere correction: opposite quaternions interpolate the long way round.
static void QuatNLerp(const FQuatValue &from, const FQuatValue &to, double t,
                      TNativeResult<FQuatValue> result)
{
	*result = Normalized(Mix(from, 1 - t, to, t));
}

static void QuatSLerp(const FQuatValue &from, const FQuatValue &to, double t,
                      TNativeResult<FQuatValue> result)
{
	const FQuatValue a = from;
	FQuatValue b = to;
	double d = a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W;
	if (d < 0)
	{
		d = -d;
		b = {-b.X, -b.Y, -b.Z, -b.W};
	}
	if (d > 0.9995)
	{
		*result = Normalized(Mix(a, 1 - t, b, t));
		return;
	}
	const double clamped = d < -1 ? -1 : d > 1 ? 1 : d;
	const double theta = det_acos(clamped) * 57.29577951308232;
	// The weights are not divided by sin(theta): normalising afterwards does the same job.
	const double w0 = FQuarterSineTable::Sin(det_BinaryAngle((1 - t) * theta * det_DegToBam));
	const double w1 = FQuarterSineTable::Sin(det_BinaryAngle(t * theta * det_DegToBam));
	*result = Normalized(Mix(a, w0, b, w1));
}

// ---- registration ----

DEFINE_NATIVE_METHOD(_QuatStruct, Conjugate, QuatConjugate);
DEFINE_NATIVE_METHOD(_QuatStruct, Inverse, QuatInverse);
DEFINE_NATIVE_STATIC(_QuatStruct, AxisAngle, QuatAxisAngle);
DEFINE_NATIVE_STATIC(_QuatStruct, FromAngles, QuatFromAngles);
DEFINE_NATIVE_STATIC(_QuatStruct, NLerp, QuatNLerp);
DEFINE_NATIVE_STATIC(_QuatStruct, SLerp, QuatSLerp);
