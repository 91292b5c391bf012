// The simulation's own elementary functions: the same bits on every machine and compiler, because
// demos, network games and savegames replay the play simulation. Built only from IEEE arithmetic,
// frexp, ldexp and floor. Beside them the quarter-wave table sine and cosine of binary angles
// (2^32 to the full turn), which the renderer and the simulation use where speed matters more.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Error codes handed to det_error.
enum
{
	DET_DOMAIN = 1,
	DET_SING = 2,
	DET_OVERFLOW = 3,
	DET_UNDERFLOW = 4,
	DET_TLOSS = 5,
};

// The code of the last error any of the functions reported; never reset by them. Written without
// synchronisation, so it means nothing across threads.
extern int det_merror;
void det_error(const char *name, int code);

double det_sqrt(double x);
double det_asin(double x);
double det_acos(double x);
double det_atan(double x);
double det_atan2(double y, double x);
double det_exp(double x);
double det_log(double x);
double det_log10(double x);
double det_pow(double x, double y);
double det_powi(double x, int n);
double det_sin(double x);
double det_cos(double x);
double det_tan(double x);
double det_cot(double x);
double det_sinh(double x);
double det_cosh(double x);
double det_tanh(double x);

// Horner evaluation, highest power first: polevl reads n + 1 coefficients, p1evl n coefficients
// after an implied leading 1.
double det_polevl(double x, const double *coef, int n);
double det_p1evl(double x, const double *coef, int n);

// Tests on the bit pattern (the C library's isnan would clash with the name the library uses).
bool det_signbit(double x);
bool det_isnan(double x);
bool det_isfinite(double x);

// Radians and degrees in binary-angle units (2^32 to the full turn).
constexpr double det_RadToBam = 683565275.5764316;
constexpr double det_DegToBam = 11930464.711111112;

// The binary angle of p: p rounded to the nearest integer (ties to even) modulo 2^32, taken from
// the bit pattern of p + 1.5 * 2^52 so that it does not depend on the rounding mode. From 2^51 on
// that sum would lose the low bits, so p is first reduced modulo 2^32, which is exact and keeps
// the parity the tie rounding looks at; NaN and the infinities give 0.
inline uint32_t det_BinaryAngle(double p)
{
	if (!(p > -2251799813685248.0 && p < 2251799813685248.0))
		p = p - p == 0 ? std::fmod(p, 4294967296.0) : 0.0;
	const double t = p + 6755399441055744.0;
	uint64_t bits;
	memcpy(&bits, &t, sizeof(bits));
	return uint32_t(bits);
}

// Sine and cosine of a binary angle from 2049 samples of the first quadrant, linearly
// interpolated over the angle's low 19 bits. The samples are in place before any ordinary static
// constructor runs, so file-scope objects elsewhere may use them.
struct FQuarterSineTable
{
	static constexpr int NumEntries = 2049;
	static float Entries[NumEntries];

	static double Sin(uint32_t angle)
	{
		const uint32_t q = angle & 0xC0000000u;
		if (q == 0) return Interp(angle);
		if (q == 0x40000000u) return Interp(0x80000000u - angle);
		if (q == 0x80000000u) return -Interp(angle - 0x80000000u);
		return -Interp(0u - angle);
	}

	static double Cos(uint32_t angle)
	{
		const uint32_t q = angle & 0xC0000000u;
		if (q == 0) return Interp(0x40000000u - angle);
		if (q == 0x40000000u) return -Interp(angle - 0x40000000u);
		if (q == 0x80000000u) return -Interp(0xC0000000u - angle);
		return Interp(angle - 0xC0000000u);
	}

private:
	// b runs from 0 to a quarter turn inclusive. The weights run over 2^19 - 1, not 2^19: saved
	// games and demos depend on these exact values.
	static double Interp(uint32_t b)
	{
		const uint32_t i = b >> 19;
		const uint32_t f = b & 0x7FFFF;
		if (f == 0) return double(Entries[i]);
		return (double(Entries[i + 1]) * double(f) + double(Entries[i]) * double(524287 - f)) *
		       (1.0 / 524287.0);
	}
};
