// The CAST conversions and FLOP float functions behind the interpreters' DoCast and DoFLOP.
// Everything that must give the same result on every machine (saved games and demos replay
// script maths) goes through the deterministic routines of detmath.h, never the C library.
#include "framework/scriptruntime/vm/vmconvert.h"

#include <cmath>

#include "framework/scriptruntime/objects/actordefservice.h"
#include "framework/utility/detmath.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/internal/vmquat.h"
#include "framework/scriptruntime/vm/vmops.h"

// Converts register b into register a, where the cast decides which bank each index refers to. An
// unknown cast returns false with no register changed.
bool VMConvertCast(const VMRegisters &reg, int a, int b, int cast)
{
	switch (cast)
	{
	case CAST_I2F:
		reg.f[a] = double(reg.d[b]);
		break;
	case CAST_I2S:
		reg.s[a].Format("%d", reg.d[b]);
		break;
	case CAST_U2F:
		// The detour through uint32_t makes a register holding -1 convert to 4294967295.0 rather
		// than -1.0.
		reg.f[a] = double(uint32_t(reg.d[b]));
		break;
	case CAST_U2S:
		reg.s[a].Format("%u", uint32_t(reg.d[b]));
		break;
	case CAST_F2I:
		reg.d[a] = VMDoubleToInt(reg.f[b]);
		break;
	case CAST_F2U:
		reg.d[a] = VMDoubleToUInt(reg.f[b]);
		break;
	case CAST_F2S:
		reg.s[a].Format("%.5f", reg.f[b]);
		break;
	case CAST_P2S:
		if (reg.a[b] == nullptr)
		{
			reg.s[a] = "null";
		}
		else
		{
			reg.s[a].Format("%p", reg.a[b]);
		}
		break;
	case CAST_S2I:
		// Keeps the low 32 bits instead of clamping: a parsed value of 4294967295 ends up as -1.
		reg.d[a] = int32_t(uint32_t(uint64_t(reg.s[b].AsLong(0))));
		break;
	case CAST_S2F:
		reg.f[a] = reg.s[b].AsDouble();
		break;
	case CAST_S2N:
	{
		const FString &str = reg.s[b];
		// An empty string gives index 0 without building a name.
		reg.d[a] = str.IsEmpty() ? 0 : FName(str.GetText(), str.Length(), false).GetIndex();
		break;
	}
	case CAST_N2S:
	{
		// The source register may be the destination's twin in another bank only, so reading
		// the index first is safe.
		int index = reg.d[b];
		// The unsigned compare covers both ends at once: -1 becomes 4294967295 and fails like any
		// index past the table, giving an empty string.
		if (uint32_t(index) < uint32_t(GNameTable.NumNames()))
		{
			reg.s[a] = GNameTable.GetText(index);
		}
		else
		{
			reg.s[a] = "";
		}
		break;
	}
	case CAST_S2Co:
		reg.d[a] = V_ColorFromString(reg.s[b].GetText());
		break;
	case CAST_S2So:
		reg.d[a] = SoundService->FindSound(reg.s[b].GetText());
		break;
	case CAST_Co2S:
	{
		int c = reg.d[b];
		// Two hex digits per byte, with the top eight bits dropped: 0xff8000 gives "ff 80 00".
		reg.s[a].Format("%02x %02x %02x", (c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
		break;
	}
	case CAST_So2S:
	{
		// Numbers of zero or below never reach the service; they and nameless sounds give an empty
		// string, whereas a nameless texture gives "(null)".
		const char *name = reg.d[b] > 0 ? SoundService->SoundName(reg.d[b]) : nullptr;
		reg.s[a] = name != nullptr ? name : "";
		break;
	}
	case CAST_V22S:
		// A vector occupies consecutive float registers starting at b.
		reg.s[a].Format("(%.5f, %.5f)", reg.f[b], reg.f[b + 1]);
		break;
	case CAST_V32S:
		reg.s[a].Format("(%.5f, %.5f, %.5f)", reg.f[b], reg.f[b + 1], reg.f[b + 2]);
		break;
	case CAST_V42S:
		reg.s[a].Format("(%.5f, %.5f, %.5f, %.5f)", reg.f[b], reg.f[b + 1], reg.f[b + 2], reg.f[b + 3]);
		break;
	case CAST_SID2S:
		ActorDefinitionService->SpriteIdToString(&reg.s[a], uint32_t(reg.d[b]));
		break;
	case CAST_TID2S:
	{
		const char *name = TextureService->Name(reg.d[b]);
		reg.s[a] = name != nullptr ? name : "(null)";
		break;
	}
	default:
		return false;
	}
	return true;
}

// The inverse functions work in radians, so their _DEG cases scale the result, while FLOP_TAN_DEG
// scales its argument.
static constexpr double RadToDeg = 57.29577951308232;
static constexpr double DegToRad = 0.017453292519943295;

// Callers must look at `known` before using the result: an unknown flop returns 0.0, which is also
// a valid answer for many known ones.
double VMConvertFlop(int flop, double v, bool &known)
{
	known = true;
	switch (flop)
	{
	case FLOP_ABS:
		return std::fabs(v);
	case FLOP_NEG:
		// Negation turns 0.0 into -0.0, which 0.0 - v would not.
		return -v;
	case FLOP_EXP:
		return det_exp(v);
	case FLOP_LOG:
		return det_log(v);
	case FLOP_LOG10:
		return det_log10(v);
	case FLOP_SQRT:
		return det_sqrt(v);
	// Exact in IEEE arithmetic: -0.5 gives -0.0 and 2^60, NaN and the infinities come back as
	// they are.
	case FLOP_CEIL:
		return std::ceil(v);
	case FLOP_FLOOR:
		return std::floor(v);
	case FLOP_ACOS:
		return det_acos(v);
	case FLOP_ASIN:
		return det_asin(v);
	case FLOP_ATAN:
		return det_atan(v);
	case FLOP_COS:
		return FQuarterSineTable::Cos(det_BinaryAngle(v * det_RadToBam));
	case FLOP_SIN:
		return FQuarterSineTable::Sin(det_BinaryAngle(v * det_RadToBam));
	case FLOP_TAN:
		return det_tan(v);
	case FLOP_ACOS_DEG:
		return det_acos(v) * RadToDeg;
	case FLOP_ASIN_DEG:
		return det_asin(v) * RadToDeg;
	case FLOP_ATAN_DEG:
		return det_atan(v) * RadToDeg;
	case FLOP_COS_DEG:
		// Degrees are scaled straight to binary angle units, without a rounding step through
		// radians.
		return FQuarterSineTable::Cos(det_BinaryAngle(v * det_DegToBam));
	case FLOP_SIN_DEG:
		return FQuarterSineTable::Sin(det_BinaryAngle(v * det_DegToBam));
	case FLOP_TAN_DEG:
		return det_tan(v * DegToRad);
	case FLOP_COSH:
		return det_cosh(v);
	case FLOP_SINH:
		return det_sinh(v);
	case FLOP_TANH:
		return det_tanh(v);
	case FLOP_ROUND:
		// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
		return std::round(v);
	default:
		known = false;
		return 0.0;
	}
}

// Floored modulo, so a nonzero result takes the sign of y: for x = -1 and y = 3 the floor is -1
// and the result 2, where fmod would give -1. A zero y yields NaN.
double VMFloatMod(double x, double y)
{
	return x - std::floor(x / y) * y;
}

void VMQuatProduct(double *out, const double *q1, const double *q2)
{
	VMQuatMul(out, q1, q2);
}

// The interpreter's MULQV3_RR: v rotated by q as q * v * conj(q).
void VMQuatRotateVector(double *out, const double *q, const double *v)
{
	// The scalar part is stored last, and the vector becomes a quaternion with scalar zero.
	const double qv[4] = {v[0], v[1], v[2], 0.0};
	// The conjugate equals the inverse only for a unit q. Any other length also scales the vector
	// by its square: q = (0, 0, 0, 2) makes v four times as long.
	const double conj[4] = {-q[0], -q[1], -q[2], q[3]};
	double t[4], r[4];
	// The order of the products matters, since quaternion multiplication does not commute. Working
	// in t and r leaves `out` untouched until both are done, so it may be the same array as q or
	// v.
	VMQuatMul(t, q, qv);
	VMQuatMul(r, t, conj);
	// r[3] is dropped: it is zero apart from rounding.
	out[0] = r[0];
	out[1] = r[1];
	out[2] = r[2];
}
