// Tests of the quaternion natives, called through VMCall as scripts call them: construction from
// angles agrees with axis-angle construction, the table-based trigonometry gives the exact
// values, and the interpolations handle opposite and zero-length quaternions.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/utility/detmath.h"
#include "testscope.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// Passes plain doubles to the quaternion natives through VMCall and compares the doubles that come
// back with fixed values or with another native's answer. Call builds the argument slots and the
// result; CallSelf and Lerp only shape the arguments for it, the first as one address, the second
// as nine numbers. The suite runs between the start and the stop of the test registry. Expected
// sines come from FQuarterSineTable, not from std::sin, because the comparison is nearly exact.
extern VMFunction *_QuatStruct_Conjugate_VMPtr;
extern VMFunction *_QuatStruct_Inverse_VMPtr;
extern VMFunction *_QuatStruct_AxisAngle_VMPtr;
extern VMFunction *_QuatStruct_FromAngles_VMPtr;
extern VMFunction *_QuatStruct_NLerp_VMPtr;
extern VMFunction *_QuatStruct_SLerp_VMPtr;

namespace
{
	struct Quat
	{
		double X, Y, Z, W;
	};

	class QuaternionNatives : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		static Quat Call(VMFunction *func, std::initializer_list<VMValue> args)
		{
			TDynArray<VMValue> params;
			for (const VMValue &v : args)
				params.Push(v);
			// A component the native leaves unwritten stays 99, which no test expects, where a
			// zero could pass unnoticed.
			double out[4] = {99, 99, 99, 99};
			VMReturn ret(out);
			EXPECT_EQ(VMCall(func, params.Data(), int(params.Size()), &ret, 1), 1);
			return {out[0], out[1], out[2], out[3]};
		}

		static Quat CallSelf(VMFunction *func, const Quat &q)
		{
			double self[4] = {q.X, q.Y, q.Z, q.W};
			return Call(func, {VMValue(static_cast<void *>(self))});
		}

		static Quat Lerp(VMFunction *func, const Quat &a, const Quat &b, double t)
		{
			return Call(func, {a.X, a.Y, a.Z, a.W, b.X, b.Y, b.Z, b.W, t});
		}

		static double Length(const Quat &q)
		{
			return std::sqrt(q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W);
		}
	};

	// 45 degrees as a binary angle, the half angle of a 90 degree turn.
	constexpr uint32_t Bam45 = 0x20000000u;

	void ExpectQuat(const Quat &q, double x, double y, double z, double w)
	{
		// EXPECT_DOUBLE_EQ takes -0 as equal to 0, so a test that cares about the sign of a zero
		// must check it itself.
		EXPECT_DOUBLE_EQ(q.X, x);
		EXPECT_DOUBLE_EQ(q.Y, y);
		EXPECT_DOUBLE_EQ(q.Z, z);
		EXPECT_DOUBLE_EQ(q.W, w);
	}
} // namespace

TEST_F(QuaternionNatives, ConjugateAndInverse)
{
	ExpectQuat(CallSelf(_QuatStruct_Conjugate_VMPtr, {1, 2, 3, 4}), -1, -2, -3, 4);
	// The conjugate is divided by the squared length: 2 / 4 = 0.5, where the plain length would
	// give 1. The zero vector part is still negated, hence the sign bits below.
	const Quat inv = CallSelf(_QuatStruct_Inverse_VMPtr, {0, 0, 0, 2});
	ExpectQuat(inv, 0, 0, 0, 0.5);
	EXPECT_TRUE(std::signbit(inv.X) && std::signbit(inv.Y) && std::signbit(inv.Z));
}

TEST_F(QuaternionNatives, NullSelfAborts)
{
	VMValue self(nullptr);
	for (VMFunction *f : {_QuatStruct_Conjugate_VMPtr, _QuatStruct_Inverse_VMPtr})
	{
		try
		{
			VMCall(f, &self, 1, nullptr, 0);
			ADD_FAILURE() << "no abort";
		}
		catch (const CVMAbortException &err)
		{
			EXPECT_NE(std::string(err.what()).find("\"self\""), std::string::npos) << err.what();
		}
	}
}

TEST_F(QuaternionNatives, AxisAngleDividesOutTheAxisLength)
{
	const Quat q = Call(_QuatStruct_AxisAngle_VMPtr, {0.0, 0.0, 2.0, 90.0});
	// A 90 degree turn stores the sine and cosine of 45. Without dividing by the axis length 2, Z
	// would be about 1.41 instead of 0.71.
	ExpectQuat(q, 0, 0, FQuarterSineTable::Sin(Bam45), FQuarterSineTable::Cos(Bam45));

	// A zero axis has length 0, and 0 / 0 is not finite; the test fixes this result, so returning
	// an identity here would break it.
	const Quat zero = Call(_QuatStruct_AxisAngle_VMPtr, {0.0, 0.0, 0.0, 90.0});
	EXPECT_FALSE(std::isfinite(zero.X));
	EXPECT_FALSE(std::isfinite(zero.Z));
}

// Each single-axis rotation built from angles is the axis-angle quaternion of that axis, and a
// combined one is their product in yaw, pitch, roll order.
TEST_F(QuaternionNatives, FromAnglesAgreesWithAxisAngle)
{
	struct Case
	{
		double yaw, pitch, roll;
		double ax, ay, az, angle;
	};
	const Case cases[] = {
	    {90, 0, 0, 0, 0, 1, 90},
	    {-37.5, 0, 0, 0, 0, 1, -37.5},
	    {0, 30, 0, 0, 1, 0, 30},
	    {0, 0, 200, 1, 0, 0, 200},
	};
	for (const Case &c : cases)
	{
		const Quat a = Call(_QuatStruct_FromAngles_VMPtr, {c.yaw, c.pitch, c.roll});
		const Quat b = Call(_QuatStruct_AxisAngle_VMPtr, {c.ax, c.ay, c.az, c.angle});
		SCOPED_TRACE(c.yaw + c.pitch + c.roll);
		ExpectQuat(a, b.X, b.Y, b.Z, b.W);
	}

	const Quat yaw = Call(_QuatStruct_AxisAngle_VMPtr, {0.0, 0.0, 1.0, 40.0});
	const Quat pitch = Call(_QuatStruct_AxisAngle_VMPtr, {0.0, 1.0, 0.0, 25.0});
	const Quat roll = Call(_QuatStruct_AxisAngle_VMPtr, {1.0, 0.0, 0.0, -10.0});
	auto mul = [](const Quat &p, const Quat &q)
	{
		return Quat{
		    p.W * q.X + p.X * q.W + p.Y * q.Z - p.Z * q.Y, p.W * q.Y - p.X * q.Z + p.Y * q.W + p.Z * q.X,
		    p.W * q.Z + p.X * q.Y - p.Y * q.X + p.Z * q.W, p.W * q.W - p.X * q.X - p.Y * q.Y - p.Z * q.Z};
	};
	// The order matters because quaternion products do not commute; starting from roll on the left
	// would give another rotation.
	const Quat expect = mul(mul(yaw, pitch), roll);
	ExpectQuat(Call(_QuatStruct_FromAngles_VMPtr, {40.0, 25.0, -10.0}), expect.X, expect.Y, expect.Z,
	           expect.W);
	EXPECT_NEAR(Length(expect), 1.0, 1e-6);
}

TEST_F(QuaternionNatives, NLerpTakesTheLongWayAndZeroStaysZero)
{
	const Quat q{0, 0, 0.6, 0.8};
	const Quat minus{0, 0, -0.6, -0.8};
	// Half of q plus half of its negative is zero, with no sign flip beforehand; dividing by that
	// zero length would give NaN instead.
	ExpectQuat(Lerp(_QuatStruct_NLerp_VMPtr, q, minus, 0.5), 0, 0, 0, 0);

	const Quat half = Lerp(_QuatStruct_NLerp_VMPtr, {0, 0, 0, 1}, {0, 0, 1, 0}, 0.5);
	EXPECT_DOUBLE_EQ(half.Z, half.W);
	EXPECT_NEAR(Length(half), 1.0, 1e-15);
}

TEST_F(QuaternionNatives, SLerpCorrectsTheHemisphereAndNormalises)
{
	const Quat q{0, 0.6, 0, 0.8};
	const Quat minus{0, -0.6, 0, -0.8};
	for (double t : {0.0, 0.3, 1.0})
	{
		// The dot product is -1, so the second quaternion is negated and equals q; each t then
		// gives q.
		const Quat r = Lerp(_QuatStruct_SLerp_VMPtr, q, minus, t);
		EXPECT_NEAR(r.Y, 0.6, 1e-15);
		EXPECT_NEAR(r.W, 0.8, 1e-15);
	}
	// A non-unit quaternion comes back scaled to unit length.
	const Quat big = Lerp(_QuatStruct_SLerp_VMPtr, {0, 0, 0, 3}, {0, 0, 0, -3}, 0.4);
	ExpectQuat(big, 0, 0, 0, 1);

	// The far end points: from at 0, the sign-corrected to at 1.
	const Quat from{0, 0, 0, 2};
	// The dot product is -2, so this becomes (0, 0, 1, 1), whose length 1.41 brings both
	// components to 0.71.
	const Quat to{0, 0, -1, -1};
	ExpectQuat(Lerp(_QuatStruct_SLerp_VMPtr, from, to, 0), 0, 0, 0, 1);
	const Quat end = Lerp(_QuatStruct_SLerp_VMPtr, from, to, 1);
	EXPECT_NEAR(end.Z, std::sqrt(0.5), 1e-4);
	EXPECT_NEAR(end.W, std::sqrt(0.5), 1e-4);
	EXPECT_NEAR(Length(end), 1.0, 1e-12);
}

TEST_F(QuaternionNatives, ResultsOnlyWhenAsked)
{
	VMValue args[4] = {0.0, 0.0, 1.0, 90.0};
	// With a null result array and a count of 0 the native must not write a result.
	EXPECT_EQ(VMCall(_QuatStruct_AxisAngle_VMPtr, args, 4, nullptr, 0), 0);
}
