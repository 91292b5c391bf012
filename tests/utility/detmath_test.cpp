// Deterministic math: the special results and error codes of every function, accuracy against the
// C library over the ordinary ranges, a pinned hash over millions of results (every build type
// must reproduce it bit for bit), and the quarter-wave table sine and cosine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "framework/utility/detmath.h"

namespace
{
	// Inf, NaN and Pi sit at namespace scope so that the case lambdas can use them without a
	// capture; a capturing lambda would no longer convert to a plain function pointer.
	constexpr double Inf = std::numeric_limits<double>::infinity();
	const double NaN = std::numeric_limits<double>::quiet_NaN();
	// Expected angles are compared bit for bit. Pi / 2 and Pi / 4 only change the exponent and
	// stay exact, while 3 * Pi rounds once, so the way such an expression is written matters.
	constexpr double Pi = 3.141592653589793;

	// Comparing the bit patterns tells -0.0 from 0.0, which compare equal as doubles.
	uint64_t Bits(double x)
	{
		uint64_t b;
		memcpy(&b, &x, sizeof(b));
		return b;
	}

	// Distance in representable doubles.
	uint64_t UlpDistance(double a, double b)
	{
		// Maps a double to an integer that grows with its value. Negative doubles have the sign
		// bit set and their patterns grow with the magnitude, so they are reflected: -0.0 becomes
		// 0, the same as 0.0, and the smallest negative subnormal becomes -1. Neighbours across
		// zero therefore differ by 1.
		auto ordered = [](double x)
		{
			int64_t i;
			memcpy(&i, &x, sizeof(i));
			return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
		};
		// The difference has to fit a signed 64-bit integer, which holds for any two operands of
		// the same sign. A NaN against an ordinary positive number gives a huge distance, so it
		// fails the limit.
		const int64_t d = ordered(a) - ordered(b);
		return d < 0 ? uint64_t(-d) : uint64_t(d);
	}
} // namespace

TEST(DetMath, SpecialResultsAndErrorCodes)
{
	struct Case
	{
		const char *what;
		// A captureless lambda hides the argument count, so one table covers functions of one and
		// of two arguments.
		double (*call)();
		// NaN here accepts any NaN; every other value must match in all bits, the sign of zero
		// included.
		double expected;
		// The value det_merror must hold after the call, with 0 for no error.
		int code;
	};
	// Several rows differ from the C library on purpose of the contract: sqrt(-4) is 0.0 and not
	// NaN, sqrt(+inf) is NaN, and pow(1,inf) is NaN and not 1. The codes differ between relatives
	// too: pow(2,100000) gives Inf with code 0, while powi(10,400) gives Inf with DET_OVERFLOW.
	// Swapping in a std:: call would break these rows.
	const Case cases[] = {
	    {"sqrt(-4)", [] { return det_sqrt(-4); }, 0.0, DET_DOMAIN},
	    {"sqrt(0)", [] { return det_sqrt(0); }, 0.0, 0},
	    {"sqrt(+inf)", [] { return det_sqrt(Inf); }, NaN, 0},
	    {"sqrt(4)", [] { return det_sqrt(4); }, 2.0, 0},
	    {"asin(1)", [] { return det_asin(1); }, Pi / 2, 0},
	    {"asin(-1)", [] { return det_asin(-1); }, -Pi / 2, 0},
	    {"asin(1e-9)", [] { return det_asin(1e-9); }, 1e-9, 0},
	    {"asin(-0)", [] { return det_asin(-0.0); }, -0.0, 0},
	    {"asin(1.5)", [] { return det_asin(1.5); }, NaN, DET_DOMAIN},
	    {"acos(2)", [] { return det_acos(2); }, NaN, DET_DOMAIN},
	    {"acos(-1.5)", [] { return det_acos(-1.5); }, NaN, DET_DOMAIN},
	    {"atan(-0)", [] { return det_atan(-0.0); }, -0.0, 0},
	    {"atan(+inf)", [] { return det_atan(Inf); }, Pi / 2, 0},
	    {"atan(-inf)", [] { return det_atan(-Inf); }, -Pi / 2, 0},
	    {"atan2(-0,-0)", [] { return det_atan2(-0.0, -0.0); }, -Pi, 0},
	    {"atan2(+0,-0)", [] { return det_atan2(0.0, -0.0); }, Pi, 0},
	    {"atan2(-0,+0)", [] { return det_atan2(-0.0, 0.0); }, -0.0, 0},
	    {"atan2(+0,+0)", [] { return det_atan2(0.0, 0.0); }, 0.0, 0},
	    {"atan2(-0,3)", [] { return det_atan2(-0.0, 3.0); }, -0.0, 0},
	    {"atan2(-0,-3)", [] { return det_atan2(-0.0, -3.0); }, -Pi, 0},
	    {"atan2(1,-inf)", [] { return det_atan2(1, -Inf); }, Pi, 0},
	    {"atan2(-1,-inf)", [] { return det_atan2(-1, -Inf); }, -Pi, 0},
	    {"atan2(-1,+inf)", [] { return det_atan2(-1, Inf); }, -0.0, 0},
	    {"atan2(inf,inf)", [] { return det_atan2(Inf, Inf); }, Pi / 4, 0},
	    {"atan2(-inf,-inf)", [] { return det_atan2(-Inf, -Inf); }, -3 * Pi / 4, 0},
	    {"atan2(5,0)", [] { return det_atan2(5, 0); }, Pi / 2, 0},
	    {"atan2(-inf,2)", [] { return det_atan2(-Inf, 2); }, -Pi / 2, 0},
	    {"atan2(1,1)", [] { return det_atan2(1, 1); }, Pi / 4, 0},
	    {"exp(0)", [] { return det_exp(0); }, 1.0, 0},
	    {"exp(710)", [] { return det_exp(710); }, Inf, DET_OVERFLOW},
	    {"exp(-746)", [] { return det_exp(-746); }, 0.0, DET_UNDERFLOW},
	    {"log(0)", [] { return det_log(0); }, -Inf, DET_SING},
	    {"log(-1)", [] { return det_log(-1); }, NaN, DET_DOMAIN},
	    {"log(+inf)", [] { return det_log(Inf); }, Inf, 0},
	    {"log(1)", [] { return det_log(1); }, 0.0, 0},
	    {"log10(0)", [] { return det_log10(0); }, -Inf, DET_SING},
	    {"log10(-2)", [] { return det_log10(-2); }, NaN, DET_DOMAIN},
	    {"log10(1000)", [] { return det_log10(1000); }, 3.0, 0},
	    {"pow(-8,1/3)", [] { return det_pow(-8, 1.0 / 3); }, NaN, DET_DOMAIN},
	    {"pow(-2,3)", [] { return det_pow(-2, 3); }, -8.0, 0},
	    {"pow(0,-1)", [] { return det_pow(0, -1); }, Inf, 0},
	    {"pow(-0,-1)", [] { return det_pow(-0.0, -1); }, -Inf, 0},
	    {"pow(-0,3)", [] { return det_pow(-0.0, 3); }, -0.0, 0},
	    {"pow(-0,2)", [] { return det_pow(-0.0, 2); }, 0.0, 0},
	    {"pow(2,100000)", [] { return det_pow(2, 100000); }, Inf, 0},
	    {"pow(-2,100001)", [] { return det_pow(-2, 100001); }, -Inf, 0},
	    {"pow(2,-100000)", [] { return det_pow(2, -100000); }, 0.0, 0},
	    {"pow(-2,-100001)", [] { return det_pow(-2, -100001); }, -0.0, 0},
	    {"pow(1,inf)", [] { return det_pow(1, Inf); }, NaN, DET_DOMAIN},
	    {"pow(-1,-inf)", [] { return det_pow(-1, -Inf); }, NaN, DET_DOMAIN},
	    {"pow(1,nan)", [] { return det_pow(1, NaN); }, NaN, 0},
	    {"pow(nan,0)", [] { return det_pow(NaN, 0); }, 1.0, 0},
	    {"pow(3,inf)", [] { return det_pow(3, Inf); }, Inf, 0},
	    {"pow(0.5,inf)", [] { return det_pow(0.5, Inf); }, 0.0, 0},
	    {"pow(-3,-inf)", [] { return det_pow(-3, -Inf); }, 0.0, 0},
	    {"pow(-0.5,-inf)", [] { return det_pow(-0.5, -Inf); }, Inf, 0},
	    {"pow(-inf,3)", [] { return det_pow(-Inf, 3); }, -Inf, 0},
	    {"pow(-inf,-3)", [] { return det_pow(-Inf, -3); }, -0.0, 0},
	    {"pow(inf,-2)", [] { return det_pow(Inf, -2); }, 0.0, 0},
	    {"pow(4,0.5)", [] { return det_pow(4, 0.5); }, 2.0, 0},
	    // Exponents so large that the extra-precision product overflows.
	    {"pow(2,1e308)", [] { return det_pow(2, 1e308); }, Inf, 0},
	    {"pow(0.5,1e308)", [] { return det_pow(0.5, 1e308); }, 0.0, 0},
	    {"pow(2,-1e308)", [] { return det_pow(2, -1e308); }, 0.0, 0},
	    {"pow(3,5e307)", [] { return det_pow(3, 5e307); }, Inf, 0},
	    {"pow(1.5,1e306)", [] { return det_pow(1.5, 1e306); }, Inf, 0},
	    {"powi(0,0)", [] { return det_powi(0, 0); }, 1.0, 0},
	    {"powi(0,-2)", [] { return det_powi(0, -2); }, Inf, 0},
	    {"powi(-0,3)", [] { return det_powi(-0.0, 3); }, -0.0, 0},
	    {"powi(-0,2)", [] { return det_powi(-0.0, 2); }, 0.0, 0},
	    {"powi(2,-1)", [] { return det_powi(2, -1); }, 0.5, 0},
	    {"powi(-2,5)", [] { return det_powi(-2, 5); }, -32.0, 0},
	    {"powi(2,-1074)", [] { return det_powi(2, -1074); }, 4.9406564584124654e-324, 0},
	    {"powi(10,400)", [] { return det_powi(10, 400); }, Inf, DET_OVERFLOW},
	    {"powi(-10,401)", [] { return det_powi(-10, 401); }, -Inf, DET_OVERFLOW},
	    {"powi(10,-400)", [] { return det_powi(10, -400); }, 0.0, 0},
	    {"powi(2,INT_MIN)", [] { return det_powi(2, std::numeric_limits<int>::min()); }, 0.0, 0},
	    {"sin(2^31)", [] { return det_sin(2147483648.0); }, 0.0, DET_TLOSS},
	    {"sin(-0)", [] { return det_sin(-0.0); }, -0.0, 0},
	    {"sin(inf)", [] { return det_sin(Inf); }, NaN, DET_DOMAIN},
	    {"cos(0)", [] { return det_cos(0); }, 1.0, 0},
	    {"cos(-inf)", [] { return det_cos(-Inf); }, NaN, DET_DOMAIN},
	    {"cos(-2^31)", [] { return det_cos(-2147483648.0); }, 0.0, DET_TLOSS},
	    {"tan(-0)", [] { return det_tan(-0.0); }, -0.0, 0},
	    {"tan(inf)", [] { return det_tan(Inf); }, NaN, DET_DOMAIN},
	    {"tan(2^31)", [] { return det_tan(2147483648.0); }, 0.0, DET_TLOSS},
	    {"cot(0)", [] { return det_cot(0); }, Inf, DET_SING},
	    {"cot(inf)", [] { return det_cot(Inf); }, 0.0, DET_TLOSS},
	    {"sinh(-0)", [] { return det_sinh(-0.0); }, -0.0, 0},
	    {"sinh(711)", [] { return det_sinh(711); }, Inf, DET_DOMAIN},
	    // The overflow test looks at positive arguments only; the negative side overflows in exp.
	    {"sinh(-711)", [] { return det_sinh(-711); }, -Inf, 0},
	    {"cosh(-711)", [] { return det_cosh(-711); }, Inf, DET_OVERFLOW},
	    {"cosh(0)", [] { return det_cosh(0); }, 1.0, 0},
	    {"tanh(-0)", [] { return det_tanh(-0.0); }, -0.0, 0},
	    {"tanh(400)", [] { return det_tanh(400); }, 1.0, 0},
	    {"tanh(-400)", [] { return det_tanh(-400); }, -1.0, 0},
	};
	for (const Case &c : cases)
	{
		// Cleared before the call, so that a code left by the previous row can't be taken for this
		// one's.
		det_merror = 0;
		const double r = c.call();
		// NaN needs its own branch: it never compares equal to itself, and comparing bits would
		// also demand one particular sign and payload.
		if (std::isnan(c.expected))
		{
			EXPECT_TRUE(std::isnan(r)) << c.what << " gave " << r;
		}
		else
		{
			// An EXPECT_EQ on the doubles would let 0.0 pass where -0.0 is expected, as in
			// atan2(-0,+0).
			EXPECT_EQ(Bits(r), Bits(c.expected)) << c.what << " gave " << r << ", expected " << c.expected;
		}
		EXPECT_EQ(det_merror, c.code) << c.what;
	}
}

TEST(DetMath, NaNArgumentsGiveNaNWithoutError)
{
	double (*const unary[])(double) = {det_sqrt, det_asin, det_acos, det_atan, det_exp,  det_log,  det_log10,
	                                   det_sin,  det_cos,  det_tan,  det_cot,  det_sinh, det_cosh, det_tanh};
	for (auto f : unary)
	{
		det_merror = 0;
		EXPECT_TRUE(std::isnan(f(NaN)));
		EXPECT_EQ(det_merror, 0);
	}
	// Cleared once for the five calls below, so the final check covers them together: a code set
	// by one of them fails it unless a later call resets it.
	det_merror = 0;
	EXPECT_TRUE(std::isnan(det_atan2(NaN, 1)));
	EXPECT_TRUE(std::isnan(det_atan2(1, NaN)));
	EXPECT_TRUE(std::isnan(det_pow(NaN, 2)));
	EXPECT_TRUE(std::isnan(det_pow(2, NaN)));
	EXPECT_TRUE(std::isnan(det_powi(NaN, 3)));
	EXPECT_EQ(det_merror, 0);
}

TEST(DetMath, BitTests)
{
	EXPECT_TRUE(det_signbit(-0.0));
	EXPECT_FALSE(det_signbit(0.0));
	// The sign bit has to be read from the representation; a comparison such as x < 0 is false for
	// every NaN.
	EXPECT_TRUE(det_signbit(-NaN));
	EXPECT_TRUE(det_isnan(NaN));
	EXPECT_FALSE(det_isnan(Inf));
	EXPECT_FALSE(det_isfinite(Inf));
	EXPECT_FALSE(det_isfinite(NaN));
	EXPECT_TRUE(det_isfinite(1e308));
	// The smallest subnormal number, the other end of the finite range from 1e308.
	EXPECT_TRUE(det_isfinite(4.9406564584124654e-324));
}

TEST(DetMath, PolynomialEvaluation)
{
	// Coefficients run from the highest power down. det_polevl takes the degree, 2, and uses all
	// three: (2 * 3 - 3) * 3 + 5 = 14.
	const double c[] = {2, -3, 5};
	// 2x^2 - 3x + 5 and x^3 + 2x^2 - 3x + 5 at x = 3.
	EXPECT_EQ(det_polevl(3, c, 2), 14.0);
	// det_p1evl takes the number of coefficients and supplies a leading 1 itself, so the same
	// array gives a cubic: ((3 + 2) * 3 - 3) * 3 + 5 = 41. Small integers are exact in a double,
	// hence the exact comparison.
	EXPECT_EQ(det_p1evl(3, c, 3), 41.0);
}

// The routines are within a few units in the last place of the C library over the ranges the
// game uses; a wrong coefficient or a wrong branch shows up as a large distance.
TEST(DetMath, CloseToTheCLibrary)
{
	struct Range
	{
		const char *name;
		double (*det)(double);
		double (*lib)(double);
		double lo, hi;
		// Largest distance allowed between det and lib at any sample, counted in representable
		// doubles.
		uint64_t maxUlps;
	};
	// The lambdas pick the double overload of the std:: functions. Some functions have a second,
	// narrower row because the samples are evenly spaced: over 1e-10 to 1e10 they lie 500000
	// apart, so only the first one falls near or below 1, and "log near 1" covers that region.
	const Range ranges[] = {
	    {"sqrt", det_sqrt, [](double x) { return std::sqrt(x); }, 0, 1e6, 1},
	    {"sqrt tiny", det_sqrt, [](double x) { return std::sqrt(x); }, 0, 1e-300, 1},
	    {"asin", det_asin, [](double x) { return std::asin(x); }, -1, 1, 2},
	    {"acos", det_acos, [](double x) { return std::acos(x); }, -0.9, 0.9, 4},
	    {"atan", det_atan, [](double x) { return std::atan(x); }, -10, 10, 2},
	    {"exp", det_exp, [](double x) { return std::exp(x); }, -700, 700, 2},
	    {"log", det_log, [](double x) { return std::log(x); }, 1e-10, 1e10, 2},
	    {"log near 1", det_log, [](double x) { return std::log(x); }, 0.1, 8, 2},
	    {"log10", det_log10, [](double x) { return std::log10(x); }, 1e-10, 1e10, 2},
	    {"sin", det_sin, [](double x) { return std::sin(x); }, -100, 100, 3},
	    {"cos", det_cos, [](double x) { return std::cos(x); }, -100, 100, 3},
	    {"tan", det_tan, [](double x) { return std::tan(x); }, -100, 100, 3},
	    {"cot", det_cot, [](double x) { return 1 / std::tan(x); }, -3, 3, 4},
	    {"sinh", det_sinh, [](double x) { return std::sinh(x); }, -700, 700, 3},
	    {"sinh small", det_sinh, [](double x) { return std::sinh(x); }, -1, 1, 3},
	    {"cosh", det_cosh, [](double x) { return std::cosh(x); }, -700, 700, 3},
	    {"tanh", det_tanh, [](double x) { return std::tanh(x); }, -20, 20, 3},
	};
	for (const Range &r : ranges)
	{
		uint64_t worst = 0;
		double worstAt = 0;
		// 20001 samples, both ends included. For cot the middle one, i = 10000, is exactly 0,
		// where both sides give Inf and the distance is 0.
		for (int i = 0; i <= 20000; i++)
		{
			const double x = r.lo + (r.hi - r.lo) * (i / 20000.0);
			const uint64_t d = UlpDistance(r.det(x), r.lib(x));
			// Only a larger distance replaces the worst one, so worstAt names the first sample
			// that reached it.
			if (d > worst)
			{
				worst = d;
				worstAt = x;
			}
		}
		EXPECT_LE(worst, r.maxUlps) << r.name << " at " << worstAt;
	}

	uint64_t worstPow = 0, worstAtan2 = 0;
	for (int i = 0; i < 200; i++)
	{
		for (int j = 0; j < 200; j++)
		{
			// The base runs from 0.05 to 49.8 and stays positive, so pow is real for the
			// fractional exponents from -30 to 29.7, and no result overflows.
			const double x = 0.05 + i * 0.25;
			const double y = -30 + j * 0.3;
			worstPow = std::max(worstPow, UlpDistance(det_pow(x, y), std::pow(x, y)));
			// Steps of 0.25 are exact in binary, so index 100 gives exactly 0 and the grid
			// includes both axes and the origin.
			const double ax = -25 + i * 0.25, ay = -25 + j * 0.25;
			worstAtan2 = std::max(worstAtan2, UlpDistance(det_atan2(ay, ax), std::atan2(ay, ax)));
		}
	}
	EXPECT_LE(worstPow, 8u);
	EXPECT_LE(worstAtan2, 3u);
}

namespace
{
	// Inputs from integer arithmetic only, so that every build makes the same ones.
	struct InputSource
	{
		// The state must not be zero: the shifts and XORs in Next would then return zero forever.
		// Another seed gives other inputs and so another pinned hash.
		uint64_t State = 0x9E3779B97F4A7C15ull;
		uint64_t Next()
		{
			// Each draw advances the shared State, so adding, removing or moving a draw changes
			// all the inputs after it.
			State ^= State << 13;
			State ^= State >> 7;
			State ^= State << 17;
			return State;
		}
		// Any bit pattern: NaNs, infinities, subnormal numbers and huge ones included.
		double AnyDouble()
		{
			const uint64_t b = Next();
			double d;
			memcpy(&d, &b, sizeof(d));
			return d;
		}
		// Uniform in [-scale, scale) in steps of scale * 2^-52.
		double Scaled(double scale) { return double(int64_t(Next()) >> 11) * (scale / 4503599627370496.0); }
	};

	struct ResultHash
	{
		uint64_t Value = 0xCBF29CE484222325ull;
		void AddBits(uint64_t bits)
		{
			// Bytes are taken by shifting, lowest first, and not through memory, so the hash
			// doesn't depend on the machine's byte order. It does depend on the order in which
			// results are added.
			for (int i = 0; i < 8; i++)
			{
				Value ^= (bits >> (i * 8)) & 0xFF;
				Value *= 0x100000001B3ull;
			}
		}
		// NaNs in one form: only their being NaN is part of the contract.
		void Add(double r) { AddBits(std::isnan(r) ? uint64_t(0x7FF8000000000000ull) : Bits(r)); }
	};
} // namespace

// Demos and network games replay only if every machine and every build computes the same bits:
// Debug, Release and the sanitizer build all have to reproduce this number.
TEST(DetMath, PinnedHashOfMillionsOfResults)
{
	InputSource in;
	ResultHash hash;
	int64_t count = 0;
	double (*const unary[])(double) = {det_sqrt, det_asin, det_acos, det_atan, det_exp,  det_log,  det_log10,
	                                   det_sin,  det_cos,  det_tan,  det_cot,  det_sinh, det_cosh, det_tanh};
	for (int i = 0; i < 120000; i++)
	{
		// The elements of a braced list are evaluated from left to right, so these four draws come
		// in a fixed order. The scales go from the domain of asin up to arguments where exp
		// overflows.
		const double inputs[] = {in.Scaled(1.0), in.Scaled(12.0), in.Scaled(800.0), in.AnyDouble()};
		for (double x : inputs)
		{
			for (auto f : unary)
			{
				det_merror = 0;
				hash.Add(f(x));
				// The error code is hashed with the result, so a change in error reporting alone
				// also changes the pinned number.
				hash.AddBits(uint64_t(det_merror));
				count++;
			}
		}
		const double y = in.Scaled(40.0), x = in.Scaled(40.0);
		hash.Add(det_atan2(y, x));
		hash.Add(det_atan2(in.AnyDouble(), in.AnyDouble()));
		hash.Add(det_pow(in.Scaled(30.0), in.Scaled(30.0)));
		hash.Add(det_pow(in.AnyDouble(), in.AnyDouble()));
		// The remainder is taken unsigned and cast before the subtraction, which gives bases from
		// -20 to 20 and exponents from -40 to 40. Whole numbers reach the cases random fractions
		// hardly ever hit: negative bases with integer exponents, and zeros.
		hash.Add(det_pow(double(int64_t(in.Next() % 41) - 20), double(int64_t(in.Next() % 81) - 40)));
		hash.Add(det_powi(in.Scaled(3.0), int(int64_t(in.Next() % 2001) - 1000)));
		const uint32_t angle = uint32_t(in.Next());
		hash.Add(FQuarterSineTable::Sin(angle));
		hash.Add(FQuarterSineTable::Cos(angle));
		// The six calls of atan2, pow and powi plus the two table lookups. With 4 inputs through
		// 14 functions, a round makes 56 + 8 = 64 results, 7680000 in all.
		count += 8;
	}
	EXPECT_GT(count, 7000000);
	// Depends on the inputs, the list and order of functions and every result bit. A mismatch
	// prints the new hash in hexadecimal.
	EXPECT_EQ(hash.Value, 0xc66691d6b894262full) << std::hex << hash.Value;
}

TEST(QuarterSineTable, Entries)
{
	EXPECT_EQ(FQuarterSineTable::Entries[0], 0.0f);
	EXPECT_EQ(FQuarterSineTable::Entries[2048], 1.0f);
	// Entry i is the sine of i steps, computed in double and rounded to float once. 2048 steps
	// make a quarter turn, so entry 1024 is the sine of an eighth.
	EXPECT_EQ(FQuarterSineTable::Entries[1024], float(det_sin(0.0007669903939428206 * 1024)));
	ResultHash hash;
	for (float e : FQuarterSineTable::Entries)
	{
		// Hashes the float's own 32 bits, widened to 64, so the upper four bytes are added as
		// zeros.
		uint32_t b;
		memcpy(&b, &e, sizeof(b));
		hash.AddBits(uint64_t(b));
	}
	EXPECT_EQ(hash.Value, 0xea0621d8bd7e04ccull) << std::hex << hash.Value;
}

TEST(QuarterSineTable, QuadrantsAndInterpolation)
{
	struct Case
	{
		// A full turn is 2^32, so unsigned wrap-around is the same as wrapping the angle.
		uint32_t angle;
		double sin, cos;
	};
	const Case cases[] = {
	    {0x00000000u, 0.0, 1.0},
	    {0x40000000u, 1.0, -0.0},
	    {0x80000000u, -0.0, -1.0},
	    {0xC0000000u, -1.0, 0.0},
	};
	for (const Case &c : cases)
	{
		// Compared as bits because the sign of zero is pinned too: the cosine of a quarter turn
		// and the sine of a half turn are -0.0.
		EXPECT_EQ(Bits(FQuarterSineTable::Sin(c.angle)), Bits(c.sin)) << std::hex << c.angle;
		EXPECT_EQ(Bits(FQuarterSineTable::Cos(c.angle)), Bits(c.cos)) << std::hex << c.angle;
	}

	// Halfway between two samples the weights are 262144 and 262143 over 524287.
	const float *e = FQuarterSineTable::Entries;
	// Within a quadrant the bits from 19 up select the sample and the low 19 bits are the weight
	// of the next one. Here that is sample 5 with 0x40000 = 262144, leaving 524287 - 262144 =
	// 262143 for sample 5 itself.
	const uint32_t mid = (5u << 19) | 0x40000u;
	// The comparison is exact, so the expression multiplies by the reciprocal; dividing by 524287
	// could round differently.
	EXPECT_EQ(FQuarterSineTable::Sin(mid), (double(e[6]) * 262144 + double(e[5]) * 262143) * (1.0 / 524287));
	// Just below a quarter turn the last two samples are used.
	const uint32_t nearQuarter = 0x3FFFFFFFu;
	// 0x3FFFFFFF splits into sample 2047 and weight 524287, which puts the whole weight on entry
	// 2048, the table's quarter-turn sample.
	EXPECT_EQ(FQuarterSineTable::Sin(nearQuarter),
	          (double(e[2048]) * 524287 + double(e[2047]) * 0) * (1.0 / 524287));
	// The second half mirrors the first.
	EXPECT_EQ(FQuarterSineTable::Sin(0x80000000u + mid), -FQuarterSineTable::Sin(mid));
	// The cosine of a quarter turn minus an angle is the sine of that angle, and here it must hold
	// exactly, not just closely.
	EXPECT_EQ(FQuarterSineTable::Cos(0x40000000u - mid), FQuarterSineTable::Sin(mid));

	// Float samples and linear steps of 2^19 stay within about 1e-7 of the true values.
	double worst = 0;
	// The counter is 64 bits wide because a 32-bit one would wrap and never reach 2^32. The step
	// is odd and gives about eight samples per table interval, at offsets that drift from one
	// interval to the next.
	for (uint64_t a = 0; a < (1ull << 32); a += 65521)
	{
		const double radians = double(a) * (2 * Pi / 4294967296.0);
		worst = std::max(worst, std::fabs(FQuarterSineTable::Sin(uint32_t(a)) - std::sin(radians)));
		worst = std::max(worst, std::fabs(FQuarterSineTable::Cos(uint32_t(a)) - std::cos(radians)));
	}
	EXPECT_LT(worst, 2e-7);
}
