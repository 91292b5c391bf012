// The deterministic elementary functions and the quarter-wave sine table (detmath.h). These are
// the classic Cephes double-precision routines for IEEE doubles. Every sum and product below keeps
// the order and grouping the routines were published with: changing an association changes the
// last bit, and recorded demos and savegames would then replay differently.
#include "framework/utility/detmath.h"

#include <cmath>
#include <cstring>

// Works out elementary functions mostly along one path: special arguments are answered first, the
// rest is reduced to a small range, a polynomial or a ratio of two is evaluated there, and the
// result is rebuilt from the octant or exponent set aside. The functions lean on each other: acos
// on asin, asin on sqrt, the hyperbolic ones on exp, and pow on powi for whole numbers. Trouble is
// noted through det_error in the shared det_merror while the function still returns a value.
// Nothing here resets that code, so a caller who tests it must zero it beforehand. Before ordinary
// static constructors run, det_sin also fills the quarter-wave table.
int det_merror = 0;

namespace
{
	constexpr double NEGZERO = -0.0;
	constexpr double DET_NAN = __builtin_nan("");
	constexpr double DET_INF = __builtin_inf();
	constexpr double MAXNUM = 1.7976931348623157e308;
	// The natural logarithms of the largest finite double and of the point below which a result
	// rounds to zero; exp, powi and the hyperbolic functions test their arguments or estimates
	// against these two.
	constexpr double MAXLOG = 709.782712893384;
	constexpr double MINLOG = -745.1332191019412;
	constexpr double PI = 3.141592653589793;
	constexpr double PIO2 = 1.5707963267948966;
	constexpr double PIO4 = 0.7853981633974483;
	constexpr double SQRT2 = 1.4142135623730951;
	constexpr double SQRTH = 0.7071067811865476;
	constexpr double LOG2E = 1.4426950408889634;
	constexpr double LOGE2 = 0.6931471805599453;
	// The part of pi/2 that does not fit into PIO2. It is added while the sum is still small,
	// where its bits count.
	constexpr double MOREBITS = 6.123233995736766e-17;
	constexpr double LOSSTH = 1073741824.0; // 2^30: beyond it the reduction keeps no fraction

	// Coefficients run from the highest power down. Arrays handed to det_p1evl leave out a leading
	// 1, so asinQ with five numbers is a polynomial of degree five, as asinP is with six. The
	// count passed at the call must match the array.
	const double asinP[] = {0.004253011369004428, -0.6019598008014124, 5.444622390564711,
	                        -16.262479672107002,  19.562619833175948,  -8.198089802484825};
	const double asinQ[] = {-14.740913729888538, 70.49610280856842, -147.1791292232726, 139.51056146574857,
	                        -49.18853881490881};
	const double asinR[] = {0.002967721961301243, -0.5634242780008963, 6.968710824104713, -25.56901049652825,
	                        28.536655482610616};
	const double asinS[] = {-21.947795316429207, 147.0656354026815, -383.8770957603691, 342.43986579130785};

	const double atanP[] = {-0.8750608600031904, -16.157537187333652, -75.00855792314705, -122.88666844901361,
	                        -64.85021904942025};
	const double atanQ[] = {24.858464901423062, 165.02700983169885, 432.88106049129027, 485.3903996359137,
	                        194.5506571482614};

	const double expP[] = {0.00012617719307481058, 0.030299440770744195, 1.0};
	const double expQ[] = {3.0019850513866446e-06, 0.002524483403496841, 0.22726554820815503, 2.0};

	const double logP[] = {0.00010187566380458093, 0.497494994976747,  4.705791198788817,
	                       14.498922534161093,     17.936867850781983, 7.708387337558854};
	const double logQ[] = {11.287358718916746, 45.227914583753225, 82.98752669127767, 71.15447506185639,
	                       23.125162012676533};
	const double logR[] = {-0.7895802788847992, 16.38666456995581, -64.14099529587156};
	const double logS[] = {-35.67227982563243, 312.0937663722442, -769.69194355046};

	const double log10P[] = {4.584829484581434e-05, 0.4985310672540507, 6.563120937699929, 29.787742509798694,
	                         60.61271344677672,     56.73492873917543,  19.889244657287406};
	const double log10Q[] = {15.031418263425,    82.74104492224352,  220.66438498212193,
	                         307.25418997953005, 214.95558669642296, 59.66773397186222};

	const double sincof[] = {1.5896230157654656e-10, -2.5050747762857807e-08, 2.7557313621385722e-06,
	                         -0.0001984126982958954, 0.008333333333322118,    -0.1666666666666663};
	const double coscof[] = {-1.1358536521387682e-11, 2.087570084197473e-09,  -2.755731417929674e-07,
	                         2.4801587288851704e-05,  -0.0013888888888873056, 0.041666666666666595};

	const double tanP[] = {-13093.693918138379, 1.1535166483858742e6, -1.7956525197648488e7};
	const double tanQ[] = {13681.296347069296, -1.3208923444021097e6, 2.500838018233579e7,
	                       -5.3869575592945464e7};

	const double sinhP[] = {-0.789474443963537, -163.72585752598383, -11561.443576500522,
	                        -3.517549648081514e5};
	const double sinhQ[] = {-277.7110814206028, 36157.827983443196, -2.1105297888489086e6};

	const double tanhP[] = {-0.9643991794250523, -99.28772310019185, -1614.6876844170845};
	const double tanhQ[] = {112.81167849163293, 2235.4883906010045, 4844.063053251255};

	const double powP[] = {0.4977782958716963, 3.7333677606328686, 7.6999416272691255, 4.666518067743585};
	const double powQ[] = {9.333409164166962, 27.99998866063284, 33.59949053423044, 13.999554203230755};
	const double powR[] = {1.496641084337293e-05, 0.0001540107627927719, 0.0013333547696409772,
	                       0.009618129084765543,  0.05550410866458323,   0.24022650695909978,
	                       0.6931471805599453};
	// 2^(-i/16), and the rounding error of every second entry.
	const double powA[] = {1.0,
	                       0.9576032806985737,
	                       0.9170040432046712,
	                       0.8781260801866497,
	                       0.8408964152537145,
	                       0.8052451659746271,
	                       0.7711054127039704,
	                       0.7384130729697497,
	                       0.7071067811865476,
	                       0.6771277734684463,
	                       0.6484197773255048,
	                       0.620928906036742,
	                       0.5946035575013605,
	                       0.5693943173783458,
	                       0.5452538663326288,
	                       0.5221368912137069,
	                       0.5};
	const double powB[] = {0.0,
	                       1.6415536121228136e-17,
	                       4.099505010290748e-17,
	                       3.9749174048488104e-17,
	                       -4.833646656726457e-17,
	                       1.2691251397444157e-17,
	                       1.991007615732823e-17,
	                       -1.5233910399062356e-17,
	                       0.0};
	// log2(e) less one: t + t * LOG2EA converts a natural logarithm to base 2 without rounding the
	// whole factor into one product.
	constexpr double LOG2EA = 0.4426950408889634;

	uint64_t Bits(double x)
	{
		uint64_t bits;
		memcpy(&bits, &x, sizeof(bits));
		return bits;
	}

	// floor for the power routine: values too large to have a fraction, infinities among them,
	// are taken as they are.
	double PowFloor(double t)
	{
		// The negated comparison also catches NaN, which is returned unchanged. From 2^52 on a
		// double has no fraction bits.
		if (!(std::fabs(t) < 4503599627370496.0)) return t;
		return std::floor(t);
	}

	// t cut down to a multiple of 1/16.
	double Reduc(double t)
	{
		// Rounds towards minus infinity, so the remainder is never negative: 0.3 becomes 0.25 and
		// -0.3 becomes -0.3125.
		return std::ldexp(PowFloor(std::ldexp(t, 4)), -4);
	}

	// The common core of tan and cot; x is finite.
	double TanCot(double xx, bool cot)
	{
		double x = xx;
		bool negative = false;
		if (xx < 0)
		{
			x = -xx;
			negative = true;
		}
		if (x > LOSSTH)
		{
			det_error(cot ? "cot" : "tan", DET_TLOSS);
			return 0.0;
		}
		// y counts the whole eighths of a turn in x, and j is that count modulo 8, found by exact
		// scaling with powers of two.
		double y = std::floor(x / PIO4);
		double z = std::ldexp(y, -3);
		z = std::floor(z);
		z = y - std::ldexp(z, 3);
		int j = int(z);
		// An odd octant is measured from the next even one, which leaves z within about pi/4 of
		// zero. For x = 1, y goes from 1 to 2 and z is 1 - pi/2 = -0.571.
		if (j & 1)
		{
			j += 1;
			y += 1.0;
		}
		// pi/4 is subtracted in three parts, largest first. Close to a multiple of pi/4 the
		// leading digits cancel, and a single rounded product would leave mostly rounding error.
		z = ((x - y * 0.7853981554508209) - y * 7.946627356147928e-9) - y * 3.061616997868383e-17;
		const double zz = z * z;
		double r = z;
		if (zz > 1.0e-14)
		{
			r = z + ((det_polevl(zz, tanP, 2) * zz) / det_p1evl(zz, tanQ, 4)) * z;
		}
		// A quarter turn turns tan into -1/tan and cot into -tan. For x = 2, z is 0.429 with
		// tangent 0.458, and -1/0.458 gives -2.185.
		if (j & 2)
		{
			r = cot ? -r : -1.0 / r;
		}
		else if (cot)
		{
			r = 1.0 / r;
		}
		return negative ? -r : r;
	}

	// The common core of sin and cos; x is finite and not NaN.
	double SinCos(double x, bool cosine)
	{
		const char *name = cosine ? "cos" : "sin";
		int sign = 1;
		double a = x;
		if (x < 0)
		{
			a = -x;
			// Sine is odd and cosine is even, so a negative argument flips the sign for sine only.
			if (!cosine) sign = -1;
		}
		if (a > LOSSTH)
		{
			det_error(name, DET_TLOSS);
			return 0.0;
		}
		double y = std::floor(a / PIO4);
		double z = std::ldexp(y, -4);
		z = std::floor(z);
		z = y - std::ldexp(z, 4);
		int j = int(z);
		if (j & 1)
		{
			j += 1;
			y += 1.0;
		}
		// Stepping up from octant 7 gives 8, which this mask wraps to the start of the next turn.
		j = j & 7;
		// Half a turn further on, sine and cosine both repeat with the opposite sign. Since odd
		// octants were moved up, j is 0 or 2 from here on.
		if (j > 3)
		{
			sign = -sign;
			j -= 4;
		}
		if (cosine && j > 1) sign = -sign;

		const double v =
		    ((a - y * 0.7853981256484985) - y * 3.774894707930798e-8) - y * 2.6951514290790595e-15;
		const double zz = v * v;
		// At j = 2 the two functions swap polynomials: sin(v + pi/2) is cos(v), and cos(v + pi/2)
		// is -sin(v), whose minus was set above. For x = 2, v is 0.429, so the sine is cos(0.429)
		// = 0.909 and the cosine is -sin(0.429) = -0.416.
		const bool cosPoly = (j == 1 || j == 2) != cosine;
		double r;
		if (cosPoly)
		{
			r = (1.0 - std::ldexp(zz, -1)) + (zz * zz) * det_polevl(zz, coscof, 5);
		}
		else
		{
			r = (v * zz) * det_polevl(zz, sincof, 5) + v;
		}
		return sign < 0 ? -r : r;
	}
} // namespace

// Keeps only the code and ignores the name; a later error overwrites an earlier one. It returns
// normally, so the caller still has to supply a result.
void det_error(const char *, int code)
{
	det_merror = code;
}

// Tells -0.0 from 0.0, which a comparison with zero cannot do; atan2 and pow depend on that.
bool det_signbit(double x)
{
	return (Bits(x) >> 63) != 0;
}

// An exponent field of all ones means infinity or NaN, and a non-zero fraction singles out NaN.
bool det_isnan(double x)
{
	const uint64_t bits = Bits(x);
	return ((bits >> 52) & 0x7FF) == 0x7FF && (bits & 0xFFFFFFFFFFFFFull) != 0;
}

bool det_isfinite(double x)
{
	return ((Bits(x) >> 52) & 0x7FF) != 0x7FF;
}

// Horner's scheme over n + 1 coefficients. With {1, 2, 3}, n = 2 and x = 2, r goes 1, 4, 11.
double det_polevl(double x, const double *coef, int n)
{
	double r = coef[0];
	for (int i = 1; i <= n; i++)
	{
		r = r * x + coef[i];
	}
	return r;
}

// The same scheme with an implied leading 1, reading just n coefficients: {2, 3} with n = 2 and x
// = 2 also gives 11.
double det_p1evl(double x, const double *coef, int n)
{
	double r = x + coef[0];
	for (int i = 1; i < n; i++)
	{
		r = r * x + coef[i];
	}
	return r;
}

// Takes a straight-line first guess from the mantissa, then three Newton steps, each roughly
// doubling the number of correct digits. For x = 2, m is 0.5 and e is 2, so the guess is 0.7124 *
// 2 = 1.4248, and the steps bring it to 1.41421. Zero gives 0 without an error, a negative number
// gives 0 with one.
double det_sqrt(double x)
{
	if (x <= 0)
	{
		if (x < 0) det_error("_sqrt", DET_DOMAIN);
		return 0.0;
	}
	int e;
	const double m = std::frexp(x, &e);
	double y = 0.417307599638865 + 0.5901620670906446 * m;
	// The shift below rounds an odd exponent down, for negative ones too, and this factor makes up
	// for the lost half: e = -3 shifts to -2 and leaves one factor of sqrt(2).
	if (e & 1) y = y * SQRT2;
	y = std::ldexp(y, e >> 1);
	y = (x / y + y) * 0.5;
	y = (x / y + y) * 0.5;
	y = (x / y + y) * 0.5;
	return y;
}

double det_asin(double x)
{
	const bool positive = x > 0;
	const double a = std::fabs(x);
	if (a > 1.0)
	{
		det_error("asin", DET_DOMAIN);
		return DET_NAN;
	}
	double z;
	// Near 1 the arcsine climbs too steeply for a polynomial in x, so it is taken as pi/2 minus a
	// term built on sqrt(2(1 - a)). Adding pi/2 as two quarters, with MOREBITS on the small side,
	// preserves the low bits.
	if (a > 0.625)
	{
		const double v = 1.0 - a;
		const double p = (det_polevl(v, asinR, 4) * v) / det_p1evl(v, asinS, 4);
		const double s = det_sqrt(v * 2);
		z = PIO4 + ((PIO4 - s) - (s * p - MOREBITS));
	}
	else if (a < 1.0e-8)
	{
		// So close to zero the arcsine is the argument itself; returning x also keeps the sign of
		// -0.0.
		return x;
	}
	else
	{
		const double v = a * a;
		z = (((v * det_polevl(v, asinP, 5)) / det_p1evl(v, asinQ, 5)) * a) + a;
	}
	return positive ? z : -z;
}

double det_acos(double x)
{
	// NaN fails both comparisons and passes through det_asin, coming out as NaN with no error
	// noted.
	if (x < -1.0 || x > 1.0)
	{
		det_error("acos", DET_DOMAIN);
		return DET_NAN;
	}
	return (PIO2 - det_asin(x)) + MOREBITS;
}

double det_atan(double x)
{
	if (x == 0.0) return x;
	if (x == DET_INF) return PIO2;
	if (x == -DET_INF) return -PIO2;

	const double t = std::fabs(x);
	double base, u, extra = 0.0;
	bool hasExtra = true;
	// Folds the argument into a short range around zero: above tan(3pi/8) through -1/t, in the
	// middle through (t - 1)/(t + 1). For t = 3, u is -1/3 and the result is 1.5708 - 0.3217 =
	// 1.2490.
	if (t > 2.414213562373095)
	{
		base = PIO2;
		u = -1.0 / t;
		extra = MOREBITS;
	}
	else if (t <= 0.66)
	{
		base = 0.0;
		u = t;
		hasExtra = false;
	}
	else
	{
		base = PIO4;
		u = (t - 1.0) / (t + 1.0);
		extra = 3.061616997868383e-17;
	}
	const double v = u * u;
	double r = (((v * det_polevl(v, atanP, 4)) / det_p1evl(v, atanQ, 5)) * u) + u;
	// The low bits of the base go in before the base itself; added afterwards they would be
	// rounded away.
	if (hasExtra) r = r + extra;
	r = r + base;
	return det_signbit(x) ? -r : r;
}

double det_atan2(double y, double x)
{
	if (det_isnan(x)) return x;
	if (det_isnan(y)) return y;
	// With y zero the signs of both zeros choose the answer: 0 or -0 for x on the positive side,
	// pi or -pi for x negative or -0.
	if (y == 0.0)
	{
		const bool xNegZero = x == 0.0 && det_signbit(x);
		if (det_signbit(y))
		{
			if (x > 0) return y;
			if (x < 0 || xNegZero) return -PI;
			return y;
		}
		if (x < 0 || xNegZero) return PI;
		return 0.0;
	}
	if (x == 0.0)
	{
		return y > 0 ? PIO2 : -PIO2;
	}
	if (x == DET_INF)
	{
		if (y == DET_INF) return PI / 4;
		if (y == -DET_INF) return -PI / 4;
		return y < 0 ? NEGZERO : 0.0;
	}
	if (x == -DET_INF)
	{
		if (y == DET_INF) return 3 * PI / 4;
		if (y == -DET_INF) return -3 * PI / 4;
		return y >= 0 ? PI : -PI;
	}
	if (y == DET_INF) return PIO2;
	if (y == -DET_INF) return -PIO2;

	// det_atan covers only the right half-plane, so w moves the left half by pi towards the side
	// of y. For y = 1 and x = -1, -pi/4 + pi gives 3pi/4.
	double w;
	if (x >= 0)
		w = 0.0;
	else if (y >= 0)
		w = PI;
	else
		w = -PI;
	double v = w + det_atan(y / x);
	// A tiny negative y over a large x can underflow to -0, and adding w = 0.0 turns that into +0;
	// the sign is put back here.
	if (v == 0.0 && y < 0) v = NEGZERO;
	return v;
}

double det_exp(double x)
{
	if (det_isnan(x)) return x;
	if (x > MAXLOG)
	{
		det_error("exp", DET_OVERFLOW);
		return DET_INF;
	}
	if (x < MINLOG)
	{
		det_error("exp", DET_UNDERFLOW);
		return 0.0;
	}
	// Writes x as n * ln 2 plus a remainder of at most about half of ln 2, so that e^x is 2^n
	// times a value near 1. For x = 1, n is 1, the remainder 0.3069 gives 1.3591, and doubling
	// yields 2.7183. ln 2 is subtracted in two parts to keep the remainder accurate.
	const double n = std::floor(LOG2E * x + 0.5);
	x = x - n * 0.693145751953125;
	x = x - n * 1.4286068203094173e-6;
	const double xx = x * x;
	const double px = x * det_polevl(xx, expP, 2);
	double r = px / (det_polevl(xx, expQ, 3) - px);
	r = std::ldexp(r, 1) + 1.0;
	return std::ldexp(r, int(n));
}

// The arguments the logarithms answer without arithmetic: NaN and +inf pass through, zero is
// a singularity and a negative number lies outside the domain.
static bool LogSpecialCase(double x, const char *name, double &result)
{
	if (det_isnan(x) || x == DET_INF)
	{
		result = x;
		return true;
	}
	if (x <= 0.0)
	{
		if (x == 0.0)
		{
			det_error(name, DET_SING);
			result = -DET_INF;
			return true;
		}
		det_error(name, DET_DOMAIN);
		result = DET_NAN;
		return true;
	}
	return false;
}

// The frexp mantissa m (with its exponent e) moved into [sqrt(1/2), sqrt(2)), less one.
static double MantissaLessOne(double m, int &e)
{
	if (m < SQRTH)
	{
		e -= 1;
		return std::ldexp(m, 1) - 1.0;
	}
	return m - 1.0;
}

double det_log(double x)
{
	double special;
	if (LogSpecialCase(x, "log", special)) return special;
	int e;
	const double m = std::frexp(x, &e);
	// Away from 1 the mantissa goes through u = 2(m - 1)/(m + 1), with m doubled first if it is
	// small. The test reads e before that adjustment.
	if (e > 2 || e < -2)
	{
		double v, w;
		if (m < SQRTH)
		{
			e -= 1;
			v = m - 0.5;
			w = 0.5 * v + 0.5;
		}
		else
		{
			v = (m - 0.5) - 0.5;
			w = 0.5 * m + 0.5;
		}
		const double u = v / w;
		const double s = u * u;
		v = ((det_polevl(s, logR, 2) * s) / det_p1evl(s, logS, 3)) * u;
		// ln 2 is split into 0.693359375, short enough for its product with e to be exact, and a
		// small correction. The small terms are summed first and the large product last.
		v = v - e * 0.00021219444005469057;
		v = v + u;
		v = v + e * 0.693359375;
		return v;
	}
	const double u = MantissaLessOne(m, e);
	const double s = u * u;
	double y = u * ((s * det_polevl(u, logP, 5)) / det_p1evl(u, logQ, 5));
	if (e != 0) y = y - e * 0.00021219444005469057;
	y = y - std::ldexp(s, -1);
	double v = u + y;
	if (e != 0) v = v + e * 0.693359375;
	return v;
}

double det_log10(double x)
{
	double special;
	if (LogSpecialCase(x, "log10", special)) return special;
	int e;
	const double m = std::frexp(x, &e);
	const double u = MantissaLessOne(m, e);
	const double s = u * u;
	double y = ((s * det_polevl(u, log10P, 6)) / det_p1evl(u, log10Q, 6)) * u;
	y = y - std::ldexp(s, -1);
	// log10(e) and log10(2) are each split into a short large part and a small rest, and the
	// products are added from small to large.
	double v = (u + y) * 0.0007007319032518276;
	v = v + y * 0.43359375;
	v = v + u * 0.43359375;
	v = v + e * 0.0002487456639811952;
	v = v + e * 0.30078125;
	return v;
}

double det_powi(double x, int nn)
{
	if (x == 0.0)
	{
		if (nn == 0) return 1.0;
		if (nn < 0) return DET_INF;
		// An odd power of zero returns x itself, so -0.0 keeps its sign.
		return (nn & 1) ? x : 0.0;
	}
	if (nn == 0) return 1.0;
	if (nn == -1) return 1.0 / x;

	bool negativeResult = false;
	if (x < 0.0)
	{
		negativeResult = true;
		x = -x;
	}
	bool inverse = nn < 0;
	// In 64 bits, so that the most negative int has a magnitude too.
	uint64_t n = nn < 0 ? uint64_t(-int64_t(nn)) : uint64_t(nn);
	if ((n & 1) == 0) negativeResult = false;

	int lx;
	double s = std::frexp(x, &lx);
	// Estimates the logarithm of the result to detect overflow before multiplying. A moderate e
	// lies far from either limit, so the rough figure will do. Zero needs the finer one, because x
	// in [1, 2) can still overflow: 1.5 to the 2000th gives e = 0 but an estimate of about 812,
	// above MAXLOG.
	const int64_t e = int64_t(lx - 1) * int64_t(n);
	if (e == 0 || e > 64 || e < -64)
	{
		s = (s - SQRTH) / (s + SQRTH);
		s = (s * 2.914213562373095 - 0.5 + lx) * nn * LOGE2;
	}
	else
	{
		s = e * LOGE2;
	}

	double y;
	if (s > MAXLOG)
	{
		det_error("powi", DET_OVERFLOW);
		y = DET_INF;
	}
	else if (s < MINLOG)
	{
		y = 0.0;
	}
	else
	{
		// A tiny result of a negative power comes out better from the inverted base: 1/y
		// would overflow first.
		if (s < 2.0 - MAXLOG && inverse)
		{
			x = 1.0 / x;
			inverse = false;
		}
		// Repeated squaring: w runs through x, x^2, x^4 and so on, and y collects those whose bit
		// is set in n. For n = 5, y starts as x, skips x^2 and takes x^4. A negative power is
		// inverted once at the end.
		y = (n & 1) ? x : 1.0;
		double w = x;
		n >>= 1;
		while (n != 0)
		{
			w = w * w;
			if (n & 1) y *= w;
			n >>= 1;
		}
		if (inverse) y = 1.0 / y;
	}
	if (negativeResult)
	{
		y = (y == 0.0) ? NEGZERO : -y;
	}
	return y;
}

double det_pow(double x, double y)
{
	// The order of these tests matters: anything to the power 0 is 1, even NaN, so this comes
	// before the NaN checks.
	if (y == 0.0) return 1.0;
	if (det_isnan(x)) return x;
	if (det_isnan(y)) return y;
	if (y == 1.0) return x;

	if (det_isfinite(y))
	{
		if (x == 1.0) return 1.0;
	}
	else if (x == 1.0 || x == -1.0)
	{
		det_error("pow", DET_DOMAIN);
		return DET_NAN;
	}

	// Infinite exponents, and the largest finite ones with them, are settled by whether the
	// magnitude of x is above or below 1. Zero and the remaining cases of ±1 fall through to the
	// code below.
	if (y >= MAXNUM)
	{
		if (x > 1.0) return DET_INF;
		if (x > 0.0 && x < 1.0) return 0.0;
		if (x < -1.0) return DET_INF;
		if (x > -1.0 && x < 0.0) return 0.0;
	}
	if (y <= -MAXNUM)
	{
		if (x > 1.0) return 0.0;
		if (x > 0.0 && x < 1.0) return DET_INF;
		if (x < -1.0) return 0.0;
		if (x > -1.0 && x < 0.0) return DET_INF;
	}
	if (x >= MAXNUM)
	{
		return y > 0.0 ? DET_INF : 0.0;
	}

	double w = PowFloor(y);
	const bool yInteger = w == y;
	bool yOddInteger = false;
	if (yInteger)
	{
		// Half of an odd integer has a fraction and half of an even one has none: 7 gives 3
		// against 3.5, 6 gives 3 against 3. Only odd powers carry the sign of x through.
		const double ya = PowFloor(std::fabs(y) * 0.5);
		const double yb = std::fabs(w) * 0.5;
		yOddInteger = ya != yb;
	}

	if (x <= -MAXNUM)
	{
		if (y > 0.0) return yOddInteger ? -DET_INF : DET_INF;
		if (y < 0.0) return yOddInteger ? NEGZERO : 0.0;
	}

	bool negate = false;
	if (x <= 0.0)
	{
		if (x == 0.0)
		{
			const bool negZeroOdd = det_signbit(x) && yOddInteger;
			if (y < 0.0) return negZeroOdd ? -DET_INF : DET_INF;
			return negZeroOdd ? NEGZERO : 0.0;
		}
		if (!yInteger)
		{
			det_error("pow", DET_DOMAIN);
			return DET_NAN;
		}
		negate = yOddInteger;
	}

	// x still has its sign here, since det_powi handles the sign itself; negate applies only to
	// the path below.
	if (yInteger && PowFloor(x) == x && std::fabs(y) < 32768.0)
	{
		return det_powi(x, int(y));
	}

	x = std::fabs(x);
	double r;
	w = x - 1.0;
	const double wy = y * w;
	// Computes (1 + w)^y as a binomial series up to the sixth power of w. Going through the
	// logarithm would lose digits when the result is so near 1.
	if ((std::fabs(w) <= 1.0e-3 && std::fabs(y) <= 1.0) || (std::fabs(wy) <= 1.0e-3 && std::fabs(y) >= 1.0))
	{
		// The series for results close to 1.
		double t = ((y - 5.0) * w) / 720.0;
		t = ((t + 0.008333333333333333) * w) * (y - 4.0);
		t = ((t + 0.041666666666666664) * w) * (y - 3.0);
		t = ((t + 0.16666666666666666) * w) * (y - 2.0);
		t = ((t + 0.5) * w) * (y - 1.0);
		r = (t * wy + wy) + 1.0;
	}
	else
	{
		// log2(x) = W + (L + v), from the sixteenth-power table A.
		int e;
		const double m = std::frexp(x, &e);
		int i;
		if (m >= powA[1])
		{
			i = 0;
		}
		else
		{
			// Binary search in the falling table for an entry near m. The final step makes i even,
			// as powB holds corrections only for even entries. For m = 0.7, i goes 1, 5, 7, 8, and
			// powA[8] is 0.7071.
			i = 1;
			if (m <= powA[9]) i = 9;
			if (m <= powA[i + 4]) i += 4;
			if (m <= powA[i + 2]) i += 2;
			i += 1;
		}
		const double v = ((m - powA[i]) - powB[i / 2]) / powA[i];
		const double c = v * v;
		const double u = ((c * det_polevl(v, powP, 3)) / det_p1evl(v, powQ, 4)) * v;
		double lw = u - std::ldexp(c, -1);
		lw = lw + lw * LOG2EA;
		const double L = LOG2EA * v + lw;
		const double W = e + std::ldexp(double(-i), -4);

		// y times the logarithm in extra precision, in sixteenths.
		const double ya = Reduc(y);
		// Splits y * log2(x) into whole sixteenths, Ga + Ha, and a small remainder Hb. Peeling the
		// sixteenths off at each stage keeps the remainder's low bits, which one large product
		// would round away.
		const double F = (L + v) * y + (y - ya) * W;
		const double Fa = Reduc(F);
		const double Fb = F - Fa;
		const double G = W * ya + Fa;
		const double Ga = Reduc(G);
		const double H = Fb + (G - Ga);
		const double Ha = Reduc(H);
		double p = std::ldexp(Ga + Ha, 4);
		// An exponent so large that the split products overflow leaves infinity minus infinity
		// here; the power is then far out of range on the side the signs of log2(x) and y tell.
		if (det_isnan(p)) p = ((W + (L + v) > 0.0) == (y > 0.0)) ? DET_INF : -DET_INF;

		// p counts sixteenths, so these limits correspond to 2^1024 and 2^-1074. They must come
		// before the conversion to int, which has no defined result for infinity or a value out of
		// range.
		if (p > 16383.0) return negate ? -DET_INF : DET_INF;
		if (p < -17184.0) return negate ? NEGZERO : 0.0;

		int n = int(p);
		double Hb = H - Ha;
		// Moves the remainder to between -1/16 and 0, the range in which powR is used, and raises
		// n by one sixteenth to match.
		if (Hb > 0.0)
		{
			n += 1;
			Hb -= 0.0625;
		}
		// Picks q so that the table index 16q - n stays within 0 to 16 for either sign of n. For n
		// = 20, q is 2 and the index 12, giving 2^(2 - 12/16) = 2^(20/16); for n = -20, q is -1
		// and the index 4. As a whole trace, 2^0.5 reaches n = 8, q = 1, index 8: 0.7071 doubled.
		const int q = n / 16 + (n >= 0 ? 1 : 0);
		const double a = powA[16 * q - n];
		r = std::ldexp((det_polevl(Hb, powR, 6) * Hb) * a + a, q);
	}

	if (negate)
	{
		r = (r == 0.0) ? NEGZERO : -r;
	}
	return r;
}

double det_sin(double x)
{
	// Returning x itself keeps -0.0 and passes NaN on without noting an error.
	if (x == 0.0 || det_isnan(x)) return x;
	if (!det_isfinite(x))
	{
		det_error("sin", DET_DOMAIN);
		return DET_NAN;
	}
	return SinCos(x, false);
}

double det_cos(double x)
{
	if (det_isnan(x)) return x;
	if (!det_isfinite(x))
	{
		det_error("cos", DET_DOMAIN);
		return DET_NAN;
	}
	return SinCos(x, true);
}

double det_tan(double x)
{
	if (x == 0.0 || det_isnan(x)) return x;
	if (!det_isfinite(x))
	{
		det_error("tan", DET_DOMAIN);
		return DET_NAN;
	}
	return TanCot(x, false);
}

double det_cot(double x)
{
	if (det_isnan(x)) return x;
	if (x == 0.0)
	{
		det_error("cot", DET_SING);
		return DET_INF;
	}
	return TanCot(x, true);
}

double det_sinh(double x)
{
	if (x == 0.0) return x;
	// Both limits test the positive side: a large negative argument overflows in det_exp below
	// and comes out as minus infinity all the same.
	if (x > MAXLOG + LOGE2 || x > -(MINLOG - LOGE2))
	{
		det_error("sinh", DET_DOMAIN);
		return DET_INF;
	}
	double a = std::fabs(x);
	if (a > 1.0)
	{
		if (a >= MAXLOG - LOGE2)
		{
			const double e = det_exp(a / 2);
			// e^a may overflow here although half of it still fits, so e^(a/2) is squared instead,
			// halving one factor before the multiplication.
			a = (e / 2) * e;
		}
		else
		{
			const double e = det_exp(a);
			a = e / 2 - 0.5 / e;
		}
		return x < 0 ? -a : a;
	}
	// Near zero the two exponentials almost cancel, so a polynomial ratio supplies the small
	// correction to x.
	const double xx = x * x;
	return (x * xx) * (det_polevl(xx, sinhP, 3) / det_p1evl(xx, sinhQ, 3)) + x;
}

double det_cosh(double x)
{
	if (det_isnan(x)) return x;
	const double a = std::fabs(x);
	if (a > MAXLOG + LOGE2)
	{
		det_error("cosh", DET_OVERFLOW);
		return DET_INF;
	}
	if (a >= MAXLOG - LOGE2)
	{
		const double e = det_exp(a / 2);
		return (e / 2) * e;
	}
	const double e = det_exp(a);
	return (1.0 / e + e) / 2;
}

double det_tanh(double x)
{
	if (x == 0.0 || det_isnan(x)) return x;
	const double a = std::fabs(x);
	// Beyond this point e^(2a) would overflow, and the result has long since rounded to ±1.
	if (a > MAXLOG / 2) return x > 0 ? 1.0 : -1.0;
	if (a >= 0.625)
	{
		const double r = 1.0 - 2.0 / (det_exp(2 * a) + 1.0);
		return x < 0 ? -r : r;
	}
	const double xx = x * x;
	return (xx * x) * (det_polevl(xx, tanhP, 2) / det_p1evl(xx, tanhQ, 3)) + x;
}

// ---- the quarter-wave table ----

float FQuarterSineTable::Entries[FQuarterSineTable::NumEntries];

namespace
{
	struct FQuarterSineTableBuilder
	{
		FQuarterSineTableBuilder()
		{
			for (int i = 0; i < FQuarterSineTable::NumEntries; i++)
			{
				// The step is pi/4096, so 2048 steps span a quarter turn. The builder runs very
				// early and may read only data initialised at compile time, as det_sin's
				// coefficient arrays are; a table filled by another constructor might still be
				// empty.
				FQuarterSineTable::Entries[i] = float(det_sin(0.0007669903939428206 * i));
			}
		}
	};
	// Ahead of every constructor of default priority, in whatever unit it lives.
	__attribute__((init_priority(101))) FQuarterSineTableBuilder QuarterSineTableBuilder;
} // namespace
