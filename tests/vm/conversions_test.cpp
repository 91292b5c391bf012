// Tests of the CAST conversions and the FLOP float functions, directly (VMConvertCast,
// VMConvertFlop) and through both interpreters' DoCast/DoFLOP and CAST instructions.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "framework/utility/detmath.h"
#include "framework/utility/name.h"
#include "framework/utility/narrowing.h"
#include "framework/scriptruntime/vm/vmconvert.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"
#include "vmtest_asm.h"

namespace
{

	// A register file of a few registers per bank for the conversion routines.
	struct Regs
	{
		int32_t d[4] = {};
		// Five slots rather than four: the source starts at register 1 and a four-component vector
		// runs on through f[4].
		double f[5] = {};
		FString s[4];
		void *a[4] = {};
		// The view refers to this object's arrays, so results are read from the same Regs
		// afterwards and it must outlive the conversion.
		VMRegisters View() { return {d, f, s, a}; }
	};

	// Fills source register 1 in the int, float and pointer banks, converts into register 0 and
	// returns the string found there. The kind decides which bank is read; vector kinds take
	// further components from f[2] onwards. f3 comes after the pointer, so a four-component call
	// has to pass p as well.
	FString CastToString(int kind, int32_t d = 0, double f0 = 0, double f1 = 0, double f2 = 0,
	                     void *p = nullptr, double f3 = 0)
	{
		Regs r;
		r.d[1] = d;
		r.f[1] = f0;
		r.f[2] = f1;
		r.f[3] = f2;
		r.f[4] = f3;
		r.a[1] = p;
		EXPECT_TRUE(VMConvertCast(r.View(), 0, 1, kind));
		return r.s[0];
	}

	int32_t CastStringToInt(int kind, const char *text)
	{
		Regs r;
		r.s[1] = text;
		// A value that no caller expects, so an expected 0 shows that the conversion really wrote
		// the register.
		r.d[0] = 0x5eed;
		EXPECT_TRUE(VMConvertCast(r.View(), 0, 1, kind));
		return r.d[0];
	}

	int32_t CastFloatToInt(int kind, double v)
	{
		Regs r;
		r.f[1] = v;
		EXPECT_TRUE(VMConvertCast(r.View(), 0, 1, kind));
		return r.d[0];
	}

	double Flop(int flop, double v)
	{
		// Starts false so that the check below passes only if the routine itself reports the
		// number as known.
		bool known = false;
		double r = VMConvertFlop(flop, v, known);
		EXPECT_TRUE(known);
		return r;
	}

} // namespace

TEST(Conversions, IntegerAndFloatKinds)
{
	Regs r;
	r.d[1] = -1;
	ASSERT_TRUE(VMConvertCast(r.View(), 0, 1, CAST_I2F));
	EXPECT_EQ(r.f[0], -1.0);
	// The same register bits read as unsigned: -1 is 0xFFFFFFFF, which is 4294967295.
	ASSERT_TRUE(VMConvertCast(r.View(), 0, 1, CAST_U2F));
	EXPECT_EQ(r.f[0], 4294967295.0);
	EXPECT_STREQ(CastToString(CAST_I2S, -1).GetText(), "-1");
	EXPECT_STREQ(CastToString(CAST_U2S, -1).GetText(), "4294967295");

	struct Row
	{
		int Kind;
		double Value;
		int32_t Expect;
	};
	// CAST_F2I drops the fraction first, so 2147483647.9 still fits; whatever is out of range
	// after that, NaN included, becomes INT_MIN. CAST_F2U keeps the low 32 bits instead:
	// 4294967297.5 truncates to 4294967297, less 4294967296 leaves 1, and -1.5 becomes -1, or
	// 0xFFFFFFFF. Its NaN result is 0.
	const Row rows[] = {
	    {CAST_F2I, 2.9, 2},
	    {CAST_F2I, -2.9, -2},
	    {CAST_F2I, 2147483647.9, INT_MAX},
	    {CAST_F2I, -2147483648.9, INT_MIN},
	    {CAST_F2I, 2147483648.0, INT_MIN},
	    {CAST_F2I, -3e9, INT_MIN},
	    {CAST_F2I, NAN, INT_MIN},
	    {CAST_F2I, INFINITY, INT_MIN},
	    {CAST_F2U, 4294967295.0, -1},
	    {CAST_F2U, 2147483648.0, INT_MIN},
	    {CAST_F2U, 4294967297.5, 1},
	    {CAST_F2U, -1.5, -1},
	    {CAST_F2U, NAN, 0},
	};
	for (const Row &row : rows)
	{
		SCOPED_TRACE(std::to_string(row.Kind) + " of " + std::to_string(row.Value));
		EXPECT_EQ(CastFloatToInt(row.Kind, row.Value), row.Expect);
	}
}

TEST(Conversions, TextForms)
{
	EXPECT_STREQ(CastToString(CAST_F2S, 0, 1.0 / 3.0).GetText(), "0.33333");
	EXPECT_STREQ(CastToString(CAST_F2S, 0, -2.5).GetText(), "-2.50000");
	EXPECT_STREQ(CastToString(CAST_V22S, 0, 1.0, -2.5).GetText(), "(1.00000, -2.50000)");
	EXPECT_STREQ(CastToString(CAST_V32S, 0, 1.0, -2.5, 0.125).GetText(), "(1.00000, -2.50000, 0.12500)");
	EXPECT_STREQ(CastToString(CAST_V42S, 0, 1.0, -2.5, 0.125, nullptr, 4.0).GetText(),
	             "(1.00000, -2.50000, 0.12500, 4.00000)");
	EXPECT_STREQ(CastToString(CAST_Co2S, 0xFF8000).GetText(), "ff 80 00");
	// Only the low 24 bits are written, as three hex pairs; the top byte of -1 is dropped.
	EXPECT_STREQ(CastToString(CAST_Co2S, -1).GetText(), "ff ff ff");
	EXPECT_STREQ(CastToString(CAST_P2S, 0, 0, 0, 0, nullptr).GetText(), "null");
	int object;
	// The text for a real address differs between runs, so it is only checked to be neither empty
	// nor the word for null.
	FString p = CastToString(CAST_P2S, 0, 0, 0, 0, &object);
	EXPECT_FALSE(p.IsEmpty());
	EXPECT_STRNE(p.GetText(), "null");
	// Sprite ids are named by the actor definitions; without them the number is written.
	EXPECT_STREQ(CastToString(CAST_SID2S, 42).GetText(), "42");
}

TEST(Conversions, StringToNumber)
{
	struct Row
	{
		const char *Text;
		int32_t Expect;
	};
	// The prefix picks the base, so "010" is octal 8. Parsing stops at the first character that
	// does not fit, and text without digits gives 0. 4294967297 is 2^32 + 1, of which the low 32
	// bits, 1, remain.
	const Row rows[] = {
	    {"0x10", 16}, {"010", 8}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"  -5", -5}, {"4294967297", 1},
	};
	for (const Row &row : rows)
	{
		SCOPED_TRACE(row.Text);
		EXPECT_EQ(CastStringToInt(CAST_S2I, row.Text), row.Expect);
	}
	// The result lands in the float bank, which the helper returning d[0] would not show.
	Regs r;
	r.s[1] = "1.5e3";
	ASSERT_TRUE(VMConvertCast(r.View(), 0, 1, CAST_S2F));
	EXPECT_EQ(r.f[0], 1500.0);
}

TEST(Conversions, Names)
{
	// The count is taken first to prove that converting the empty string yields index 0 without
	// adding a table entry.
	const int before = GNameTable.NumNames();
	EXPECT_EQ(CastStringToInt(CAST_S2N, ""), 0);
	EXPECT_EQ(GNameTable.NumNames(), before);
	// The cast has to run before the FName below is constructed: with a name that is new to the
	// table, matching indices then show that the cast itself entered it.
	const int index = CastStringToInt(CAST_S2N, "ConversionTestName");
	EXPECT_EQ(index, FName("ConversionTestName").GetIndex());
	EXPECT_STREQ(CastToString(CAST_N2S, index).GetText(), "ConversionTestName");
	EXPECT_STREQ(CastToString(CAST_N2S, -1).GetText(), "");
	// Valid indices end at NumNames() - 1, so this is the first one past the end; like -1 it gives
	// an empty string instead of reading outside the table.
	EXPECT_STREQ(CastToString(CAST_N2S, GNameTable.NumNames()).GetText(), "");
}

TEST(Conversions, ServicesOfLaterSubsystemsGoThroughTheirInterfaces)
{
	// The null services: colour texts still parse, but no name is known, and there are no
	// sounds or textures.
	EXPECT_EQ(CastStringToInt(CAST_S2Co, "ff 00 00"), 0xFF0000);
	EXPECT_EQ(CastStringToInt(CAST_S2Co, "red"), 0);
	EXPECT_EQ(CastStringToInt(CAST_S2So, "misc/chat"), 0);
	EXPECT_STREQ(CastToString(CAST_So2S, 5).GetText(), "");
	EXPECT_STREQ(CastToString(CAST_TID2S, -1).GetText(), "(null)");
	EXPECT_STREQ(CastToString(CAST_TID2S, 3).GetText(), "(null)");

	struct FTestTextures : FNullTextureService
	{
		// The service answers with colour text, not a number; the cast still has to parse "ff 00
		// 00" into 0xFF0000.
		FString LookupColorName(const char *text) override
		{
			return strcmp(text, "red") == 0 ? "ff 00 00" : "";
		}
		// A null name is how an unknown id is reported, and the cast turns it into "(null)", as
		// the check with id 4 shows.
		const char *Name(int id) override { return id == 3 ? "STARTAN3" : nullptr; }
	} textures;
	struct FTestSounds : FNullSoundService
	{
		int FindSound(const char *name) override { return strcmp(name, "misc/chat") == 0 ? 7 : 0; }
		const char *SoundName(int id) override { return id == 7 ? "misc/chat" : nullptr; }
	} sounds;
	TextureService.Install(&textures);
	SoundService.Install(&sounds);
	EXPECT_EQ(CastStringToInt(CAST_S2Co, "red"), 0xFF0000);
	EXPECT_EQ(CastStringToInt(CAST_S2So, "misc/chat"), 7);
	EXPECT_STREQ(CastToString(CAST_So2S, 7).GetText(), "misc/chat");
	// Ids of 0 or less never reach the sound table.
	EXPECT_STREQ(CastToString(CAST_So2S, 0).GetText(), "");
	EXPECT_STREQ(CastToString(CAST_So2S, -7).GetText(), "");
	EXPECT_STREQ(CastToString(CAST_TID2S, 3).GetText(), "STARTAN3");
	EXPECT_STREQ(CastToString(CAST_TID2S, 4).GetText(), "(null)");
	// Both services are locals of this test, so they must be uninstalled before it returns. The
	// checks above are EXPECT and not ASSERT, so a failed one still lets control reach these
	// lines.
	TextureService.Install(nullptr);
	SoundService.Install(nullptr);
}

TEST(Conversions, UnassignedKindsWriteNothing)
{
	// Kind 21 is used by CASTB in the next test, yet VMConvertCast refuses it: the boolean
	// conversions do not go through this routine.
	for (int kind : {21, 25, 255})
	{
		Regs r;
		r.d[0] = 7;
		r.s[0] = "keep";
		EXPECT_FALSE(VMConvertCast(r.View(), 0, 1, kind));
		EXPECT_EQ(r.d[0], 7);
		EXPECT_STREQ(r.s[0].GetText(), "keep");
	}
}

TEST(Conversions, CastInstructionsOnBothEngines)
{
	for (VMEntryFunc engine : {VMExec_Unchecked::Exec, VMExec_Checked::Exec})
	{
		VMTestProgram p;
		p.ArgTypes = {REGT_INT, REGT_FLOAT};
		// d0 -> string, f0 -> int (inline), int -> float (inline), float -> string through DoCast.
		p.Text = "CAST 0 0 1; CAST 1 0 4; CAST 1 1 0; CAST 2 1 6; CONCAT 0 0 2; CAST 3 1 1; CONCAT 0 0 3; "
		         "RET 0x80 2 0";
		VMScriptFunction *f = VMTestBuild(p, engine);
		FString out;
		VMReturn ret(&out);
		VMValue args[2] = {VMValue(-12), VMValue(-2.9)};
		EXPECT_EQ(VMCall(f, args, 2, &ret, 1), 1);
		// Traced with -12 and -2.9: s0 is "-12", d1 is -2 by truncation, f1 is -2.0, s2 is
		// "-2.00000" and s3 is "-2"; the two CONCATs join s0, s2 and s3 in that order.
		EXPECT_STREQ(out.GetText(), "-12-2.00000-2");

		// CASTB: only zero, 0.0, null and the empty string are false; NaN and "0" are true.
		p.ArgTypes = {REGT_INT, REGT_FLOAT, REGT_STRING, REGT_POINTER};
		// Packs four truth values into d1, using d2 as scratch: the int in bit 0, the float in bit
		// 1, the string in bit 2 and the pointer in bit 3. All true gives 1 + 2 + 4 + 8 = 15, and
		// a wrong result tells which kind failed.
		p.Text =
		    "CASTB 1 0 21; CASTB 2 0 22; SLL_RI 2 2 1; OR_RR 1 1 2; CASTB 2 0 23; SLL_RI 2 2 2; OR_RR 1 1 2;"
		    "CASTB 2 0 24; SLL_RI 2 2 3; OR_RR 1 1 2; RET 0x80 0 1";
		f = VMTestBuild(p, engine);
		int bits = -1;
		VMReturn iret(&bits);
		FString zero = "0", empty;
		int object;
		VMValue a1[4] = {VMValue(5), VMValue(NAN), VMValue(&zero), VMValue(static_cast<void *>(&object))};
		VMCall(f, a1, 4, &iret, 1);
		EXPECT_EQ(bits, 15);
		VMValue a2[4] = {VMValue(0), VMValue(-0.0), VMValue(&empty), VMValue(nullptr)};
		VMCall(f, a2, 4, &iret, 1);
		EXPECT_EQ(bits, 0);
	}
}

// ---- float functions ----

TEST(FloatFunctions, RoundingFunctions)
{
	// The sign needs its own check because -0.0 compares equal to 0.0, so the next line alone
	// would accept either zero.
	EXPECT_TRUE(std::signbit(Flop(FLOP_CEIL, -0.5)));
	EXPECT_EQ(Flop(FLOP_CEIL, -0.5), 0.0);
	EXPECT_EQ(Flop(FLOP_CEIL, 2.1), 3.0);
	EXPECT_EQ(Flop(FLOP_CEIL, -2.1), -2.0);
	EXPECT_EQ(Flop(FLOP_FLOOR, -0.5), -1.0);
	EXPECT_EQ(Flop(FLOP_FLOOR, 2.9), 2.0);
	EXPECT_TRUE(std::signbit(Flop(FLOP_FLOOR, -0.0)));
	// This is 2^60. Doubles of that size have no fraction, so rounding must return them unchanged.
	EXPECT_EQ(Flop(FLOP_FLOOR, 1152921504606846976.0), 1152921504606846976.0);
	EXPECT_EQ(Flop(FLOP_CEIL, -1152921504606846976.0), -1152921504606846976.0);
	EXPECT_TRUE(std::isnan(Flop(FLOP_FLOOR, NAN)));
	EXPECT_EQ(Flop(FLOP_CEIL, INFINITY), INFINITY);
	// Halves round away from zero, in both directions.
	EXPECT_EQ(Flop(FLOP_ROUND, 2.5), 3.0);
	EXPECT_EQ(Flop(FLOP_ROUND, -2.5), -3.0);
	EXPECT_EQ(Flop(FLOP_ROUND, 2.4999), 2.0);
	// The largest double below 0.5. Adding 0.5 to it rounds up to 1.0, so an implementation by
	// floor(v + 0.5) would give 1 here.
	EXPECT_EQ(Flop(FLOP_ROUND, 0.49999999999999994), 0.0);
	EXPECT_EQ(Flop(FLOP_ABS, -3.0), 3.0);
	EXPECT_EQ(Flop(FLOP_NEG, 3.0), -3.0);
}

TEST(FloatFunctions, DeterministicRoutines)
{
	const double RadToDeg = 57.29577951308232;
	EXPECT_EQ(Flop(FLOP_EXP, 1.5), det_exp(1.5));
	EXPECT_EQ(Flop(FLOP_LOG, 10.0), det_log(10.0));
	EXPECT_EQ(Flop(FLOP_LOG10, 1000.0), det_log10(1000.0));
	EXPECT_EQ(Flop(FLOP_SQRT, 2.0), det_sqrt(2.0));
	EXPECT_EQ(Flop(FLOP_ACOS, 0.5), det_acos(0.5));
	EXPECT_EQ(Flop(FLOP_ASIN, 0.5), det_asin(0.5));
	EXPECT_EQ(Flop(FLOP_ATAN, 0.5), det_atan(0.5));
	EXPECT_EQ(Flop(FLOP_TAN, 0.5), det_tan(0.5));
	// Inverse functions scale their result to degrees, while FLOP_TAN_DEG below scales its
	// argument to radians first. The comparisons are exact, so the place and order of the
	// multiplication matter.
	EXPECT_EQ(Flop(FLOP_ACOS_DEG, 0.5), det_acos(0.5) * RadToDeg);
	EXPECT_EQ(Flop(FLOP_ASIN_DEG, 0.5), det_asin(0.5) * RadToDeg);
	EXPECT_EQ(Flop(FLOP_ATAN_DEG, 1.0), det_atan(1.0) * RadToDeg);
	EXPECT_EQ(Flop(FLOP_TAN_DEG, 45.0), det_tan(45.0 * 0.017453292519943295));
	EXPECT_EQ(Flop(FLOP_COSH, 0.5), det_cosh(0.5));
	EXPECT_EQ(Flop(FLOP_SINH, 0.5), det_sinh(0.5));
	EXPECT_EQ(Flop(FLOP_TANH, 0.5), det_tanh(0.5));
}

TEST(FloatFunctions, SineAndCosineUseTheQuarterTable)
{
	// The table takes binary angles, where 2^32 is a full turn: 90 degrees is 0x40000000, 180 is
	// 0x80000000, and -90 wraps round to 0xC0000000.
	EXPECT_EQ(Flop(FLOP_COS_DEG, 90.0), FQuarterSineTable::Cos(0x40000000u));
	EXPECT_EQ(Flop(FLOP_SIN_DEG, 180.0), FQuarterSineTable::Sin(0x80000000u));
	EXPECT_EQ(Flop(FLOP_SIN_DEG, 360.0), Flop(FLOP_SIN_DEG, 0.0));
	EXPECT_EQ(Flop(FLOP_SIN_DEG, 90.0), FQuarterSineTable::Sin(0x40000000u));
	EXPECT_EQ(Flop(FLOP_COS_DEG, -90.0), FQuarterSineTable::Cos(0xC0000000u));
	// The factor is 2^32 / (2 * pi), which turns radians into binary angle units.
	EXPECT_EQ(Flop(FLOP_SIN, 3.141592653589793 / 2),
	          FQuarterSineTable::Sin(det_BinaryAngle(3.141592653589793 / 2 * 683565275.5764316)));
	EXPECT_NEAR(Flop(FLOP_SIN, 0.5), std::sin(0.5), 1e-6);
	EXPECT_NEAR(Flop(FLOP_COS, 0.5), std::cos(0.5), 1e-6);
	EXPECT_NEAR(Flop(FLOP_SIN_DEG, 30.0), 0.5, 1e-6);
}

TEST(FloatFunctions, BinaryAngle)
{
	EXPECT_EQ(det_BinaryAngle(0.0), 0u);
	EXPECT_EQ(det_BinaryAngle(-1.0), 0xFFFFFFFFu);
	EXPECT_EQ(det_BinaryAngle(2.5), 2u); // ties to even
	EXPECT_EQ(det_BinaryAngle(3.5), 4u);
	EXPECT_EQ(det_BinaryAngle(4294967297.0), 1u);
	// The factor is 2^32 / 360, so 90 degrees comes to 2^30.
	EXPECT_EQ(det_BinaryAngle(90.0 * 11930464.711111112), 0x40000000u);
	// Past 2^51 the angle is still the exact residue, halves rounding to even.
	EXPECT_EQ(det_BinaryAngle(2251799813685249.0), 1u);
	// 2^51 is 2251799813685248, so this is a residue of 2.5, which goes to the even 2; the next
	// one, 3.5, goes to 4.
	EXPECT_EQ(det_BinaryAngle(2251799813685250.5), 2u);
	EXPECT_EQ(det_BinaryAngle(2251799813685251.5), 4u);
	EXPECT_EQ(det_BinaryAngle(-2251799813685249.0), 0xFFFFFFFFu);
	EXPECT_EQ(det_BinaryAngle(1e300), uint32_t(std::fmod(1e300, 4294967296.0)));
	EXPECT_EQ(det_BinaryAngle(std::numeric_limits<double>::infinity()), 0u);
	EXPECT_EQ(det_BinaryAngle(std::numeric_limits<double>::quiet_NaN()), 0u);
}

TEST(FloatFunctions, NarrowingSaturatesAndTruncates)
{
	EXPECT_EQ(ClampToInt(2.9), 2);
	EXPECT_EQ(ClampToInt(-2.9), -2);
	// Out of range saturates to the nearer limit and NaN gives 0, unlike CAST_F2I, which yields
	// INT_MIN for all of these.
	EXPECT_EQ(ClampToInt(3e9), INT32_MAX);
	EXPECT_EQ(ClampToInt(-3e9), INT32_MIN);
	EXPECT_EQ(ClampToInt(std::numeric_limits<double>::quiet_NaN()), 0);
	// The limit is the largest finite float, not infinity.
	EXPECT_EQ(ClampToFloat(1e300), FLT_MAX);
	EXPECT_EQ(ClampToFloat(-1e300), -FLT_MAX);
	EXPECT_EQ(ClampToFloat(std::numeric_limits<double>::quiet_NaN()), 0.f);
}

TEST(FloatFunctions, UnknownNumbers)
{
	// Starts true so that the check below proves the routine clears it for a number it does not
	// know.
	bool known = true;
	EXPECT_EQ(VMConvertFlop(24, 5.0, known), 0.0);
	EXPECT_FALSE(known);
	// DoFLOP has no flag to report an unknown number; the caller just gets 0.0.
	EXPECT_EQ(VMExec_Unchecked::DoFLOP(99, 5.0), 0.0);
	EXPECT_EQ(VMExec_Checked::DoFLOP(FLOP_SQRT, 4.0), 2.0);
	EXPECT_EQ(VMExec_Unchecked::DoFLOP(FLOP_ROUND, -0.5), -1.0);
}

TEST(FloatFunctions, FlopInstructionMatchesTheRoutines)
{
	for (VMEntryFunc engine : {VMExec_Unchecked::Exec, VMExec_Checked::Exec})
	{
		for (int flop = 0; flop < NUM_FLOPS; flop++)
		{
			for (double v : {-0.75, 0.3, 2.5, 100.0})
			{
				VMTestProgram p;
				p.ArgTypes = {REGT_FLOAT};
				p.Text = "FLOP 1 0 " + std::to_string(flop) + "; RET 0x80 1 1";
				VMScriptFunction *f = VMTestBuild(p, engine);
				double out = 0;
				VMReturn ret(&out);
				VMValue arg(v);
				VMCall(f, &arg, 1, &ret, 1);
				bool known;
				const double expect = VMConvertFlop(flop, v, known);
				// NaN is unequal to itself, so an EXPECT_EQ on it would fail even when instruction
				// and routine agree.
				if (std::isnan(expect))
				{
					EXPECT_TRUE(std::isnan(out)) << VMFlopNames[flop] << " " << v;
				}
				else
				{
					EXPECT_EQ(out, expect) << VMFlopNames[flop] << " " << v;
				}
			}
		}
	}
}
