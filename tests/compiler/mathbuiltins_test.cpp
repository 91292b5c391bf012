// The inline maths, vector, string and colour builtins written in KScript: every row is compiled
// twice, once folded from constants and once computed at run time from arguments, run on both
// interpreters, and compared bit for bit with the deterministic maths the VM uses.
#include "kccbuildtest.h"

#include <cmath>
#include <cstring>

#include "vmtest_engines.h"
#include "framework/utility/detmath.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

using namespace KccTest;

namespace
{
	// The cast is unchecked, so the name must belong to a function written in script. A null from
	// Method stays null, and callers assert on it before use.
	VMScriptFunction *ScriptMethod(Unit &u, const char *cls, const char *name)
	{
		return static_cast<VMScriptFunction *>(KccTest::Method(u, cls, name));
	}

	// Selects the interpreter by overwriting the function's EntryPoint, which stays set until the
	// next run replaces it. T has to match the script function's return type, since the VM writes
	// the result straight into it.
	template <class T>
	T RunOn(VMScriptFunction *f, VMEntryFunc entry, std::initializer_list<VMValue> args = {})
	{
		f->EntryPoint = entry;
		T result{};
		VMReturn ret(&result);
		std::vector<VMValue> params(args);
		VMCall(f, params.data(), int(params.size()), &ret, 1);
		return result;
	}

	// Comparing bits is stricter than ==: it tells -0.0 from 0.0, which matters for Ceil(-0.5),
	// and it shows a difference in the last digit.
	uint64_t Bits(double d)
	{
		uint64_t b;
		memcpy(&b, &d, sizeof b);
		return b;
	}

	// Sine and cosine are looked up in a table by binary angle, so the expected values must take
	// the same path; a library sine could differ in the low bits.
	double DegSin(double deg)
	{
		return FQuarterSineTable::Sin(det_BinaryAngle(deg * det_DegToBam));
	}
	double DegCos(double deg)
	{
		return FQuarterSineTable::Cos(det_BinaryAngle(deg * det_DegToBam));
	}
} // namespace

// Each row becomes two methods of one class: K with the operands written in as literals, R with
// them as parameters. Both must give the expected bits on every engine.
TEST(MathBuiltins, FloatFunctionsFoldAndRunWithTheVMsBits)
{
	struct Case
	{
		const char *Call; // `a` and `b` stand for the operands
		double A, B;
		double Expected;
	};
	// Turns radians into degrees for the rows whose script function returns an angle.
	const double r2d = 57.29577951308232;
	// The Sum rows show that it adds absolute values: (-1, 2) gives 3, and (0, -1, 1) after
	// PlusZ(2.5) gives 0 + 1 + 3.5 = 4.5. The Unit row spells out its divisions instead of
	// expecting 1.0, so that rounding matches too.
	const Case cases[] = {
	    {"Sqrt(a)", 16, 0, det_sqrt(16)},
	    {"Sqrt(a)", 2, 0, det_sqrt(2)},
	    {"Exp(a)", 1.5, 0, det_exp(1.5)},
	    {"Log(a)", 10, 0, det_log(10)},
	    {"Log10(a)", 1000, 0, det_log10(1000)},
	    {"Ceil(a)", -0.5, 0, std::ceil(-0.5)},
	    {"Floor(a)", 2.75, 0, std::floor(2.75)},
	    {"Round(a)", 2.5, 0, std::round(2.5)},
	    {"ACos(a)", 0.5, 0, det_acos(0.5) * r2d},
	    {"ASin(a)", 0.5, 0, det_asin(0.5) * r2d},
	    {"ATan(a)", 1, 0, det_atan(1) * r2d},
	    {"Cos(a)", 60, 0, DegCos(60)},
	    {"Sin(a)", 30, 0, DegSin(30)},
	    {"Tan(a)", 45, 0, det_tan(45 * 0.017453292519943295)},
	    {"CosH(a)", 0.5, 0, det_cosh(0.5)},
	    {"SinH(a)", 0.5, 0, det_sinh(0.5)},
	    {"TanH(a)", 0.5, 0, det_tanh(0.5)},
	    {"ATan2(a, b)", 1, 0, det_atan2(1, 0) * r2d},
	    {"VectorAngle(a, b)", 1, 0, det_atan2(0, 1) * r2d},
	    {"ATan2(a, b)", -3, -4, det_atan2(-3, -4) * r2d},
	    {"Abs(a)", -2.5, 0, 2.5},
	    {"Min(a, b)", 1, 2.5, 1.0},
	    {"Max(a, b, 7.0)", 3, -1, 7.0},
	    {"Clamp(a, b, 10.0)", 15, 0, 10.0},
	    {"Clamp(a, b, 10.0)", -15, 0, 0.0},
	    {"(a, b).Length()", 3, 4, det_sqrt(25)},
	    {"(a, b).LengthSquared()", 3, 4, 25.0},
	    {"(a, b).Sum()", -1, 2, 3.0},
	    {"(a, b).Angle()", 0, 2, det_atan2(2, 0) * r2d},
	    {"(a, b, 2.0).Length()", 1, 2, det_sqrt(9)},
	    {"(a, b).Unit().LengthSquared()", 3, 4,
	     (3 / det_sqrt(25)) * (3 / det_sqrt(25)) + (4 / det_sqrt(25)) * (4 / det_sqrt(25))},
	    {"(a, b, 1.0).PlusZ(2.5).Sum()", 0, -1, 4.5},
	    {"VectorAngle((a, b))", 1, 1, det_atan2(1, 1) * r2d},
	};
	std::string source = "version \"4.13\"\nclass MathRows\n{\n";
	int n = 0;
	for (const Case &c : cases)
	{
		std::string call = c.Call;
		std::string folded = call, runtime = call;
		auto replace = [](std::string &text, char name, const std::string &with)
		{
			// The search resumes with.size() past the last hit, so inserted text is never scanned
			// again. For a letter that is skipped, the else branch moves at back so that this step
			// comes to one character; the unsigned wrap near the start of the text cancels out.
			for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + with.size()))
			{
				// Only the operand names, not letters of the function names.
				const bool alone =
				    (at == 0 || !isalnum(text[at - 1])) && (at + 1 == text.size() || !isalnum(text[at + 1]));
				// In "Max(a, b, 7.0)" the a of Max has letters on both sides and is kept, while
				// the one after the parenthesis is replaced.
				if (alone)
					text.replace(at, 1, with);
				else
					at -= with.size() - 1;
			}
		};
		char a[64], b[64];
		// Seventeen significant digits are enough for a double to survive the trip through text
		// unchanged.
		snprintf(a, sizeof a, "%.17g", c.A);
		snprintf(b, sizeof b, "%.17g", c.B);
		// Literals as floats, so that both forms compute in double.
		std::string la = strchr(a, '.') || strchr(a, 'e') ? a : std::string(a) + ".0";
		std::string lb = strchr(b, '.') || strchr(b, 'e') ? b : std::string(b) + ".0";
		// The parentheses keep a minus sign together with its number, whatever operator or call
		// surrounds it.
		replace(folded, 'a', "(" + la + ")");
		replace(folded, 'b', "(" + lb + ")");
		// A K method takes no parameters, so its operands are all constants. The R method has both
		// parameters even where the row uses only a, which lets one call form serve all rows.
		source += "\tstatic double K" + std::to_string(n) + "() { return " + folded + "; }\n";
		source +=
		    "\tstatic double R" + std::to_string(n) + "(double a, double b) { return " + runtime + "; }\n";
		++n;
	}
	source += "}\n";
	Unit u;
	ASSERT_EQ(CompileAndBuild(u, source), 0) << Printed << source;
	// Counting restarts so that K and R numbers line up with the rows again.
	n = 0;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Call);
		VMScriptFunction *k = ScriptMethod(u, "MathRows", ("K" + std::to_string(n)).c_str());
		VMScriptFunction *r = ScriptMethod(u, "MathRows", ("R" + std::to_string(n)).c_str());
		++n;
		ASSERT_NE(k, nullptr);
		ASSERT_NE(r, nullptr);
		for (const VMTestEngine &engine : VMTestEngines)
		{
			EXPECT_EQ(Bits(RunOn<double>(k, engine.Entry)), Bits(c.Expected)) << engine.Name << " folded";
			EXPECT_EQ(Bits(RunOn<double>(r, engine.Entry, {VMValue(c.A), VMValue(c.B)})), Bits(c.Expected))
			    << engine.Name << " run";
		}
	}
}

TEST(MathBuiltins, IntegerMinMaxAbsColourAndStringLength)
{
	Unit u;
	// The smallest int is written as -2147483647 - 1 because its positive counterpart does not fit
	// an int, and Abs has to return it unchanged.
	ASSERT_EQ(CompileAndBuild(u, "version \"4.13\"\n"
	                             "class IntRows\n{\n"
	                             "\tstatic int AbsK() { return Abs(-5); }\n"
	                             "\tstatic int AbsMin() { return Abs(-2147483647 - 1); }\n"
	                             "\tstatic int AbsR(int v) { return Abs(v); }\n"
	                             "\tstatic int ClampK() { return Clamp(15, 0, 10); }\n"
	                             "\tstatic int MaxR(int v) { return Max(3, v, 7); }\n"
	                             "\tstatic uint MinU(uint v) { return Min(v, 5); }\n"
	                             "\tstatic int MinS(uint v) { return Min(v, 0); }\n"
	                             "\tstatic int ColorK() { return Color(255, 300, -4); }\n"
	                             "\tstatic int ColorA() { return Color(128, 255, 0, 0); }\n"
	                             "\tstatic int ColorR(int a, int r) { return Color(a, r, 300, -4); }\n"
	                             "\tstatic int LenK() { return \"abc\".Length(); }\n"
	                             "\tstatic uint LenR(String s) { return s.Length(); }\n"
	                             "}\n"),
	          0)
	    << Printed;
	FString text = "hello";
	// Passing -1 to a uint parameter gives 4294967295. Min(v, 5) must compare it unsigned and
	// return 5, while Min(v, 0) must compare signed and return -1. Color clamps each component to
	// 0..255 and leaves alpha 0 when given three: (255, 300, -4) becomes 0x00FFFF00.
	const struct
	{
		const char *Name;
		std::vector<VMValue> Args;
		int Expected;
	} cases[] = {
	    {"AbsK", {}, 5},
	    {"AbsMin", {}, int(0x80000000u)},
	    {"AbsR", {VMValue(-9)}, 9},
	    {"AbsR", {VMValue(int(0x80000000u))}, int(0x80000000u)},
	    {"ClampK", {}, 10},
	    {"MaxR", {VMValue(5)}, 7},
	    {"MaxR", {VMValue(9)}, 9},
	    {"MinU", {VMValue(-1)}, 5},
	    {"MinS", {VMValue(-1)}, -1},
	    {"ColorK", {}, 0x00FFFF00},
	    {"ColorA", {}, int(0x80FF0000u)},
	    {"ColorR", {VMValue(128), VMValue(-7)}, int(0x8000FF00u)},
	    {"LenK", {}, 3},
	    {"LenR", {VMValue(&text)}, 5},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.Name);
		VMScriptFunction *f = ScriptMethod(u, "IntRows", c.Name);
		ASSERT_NE(f, nullptr);
		for (const VMTestEngine &engine : VMTestEngines)
		{
			f->EntryPoint = engine.Entry;
			int result = -1;
			VMReturn ret(&result);
			// The table is const, so each call gets its own copy of the arguments. The string
			// argument is a pointer to text, which must outlive the loop.
			std::vector<VMValue> params = c.Args;
			VMCall(f, params.data(), int(params.size()), &ret, 1);
			EXPECT_EQ(result, c.Expected) << engine.Name;
		}
	}
}

TEST(MathBuiltins, OperandsOfTheWrongKindAreReported)
{
	struct Case
	{
		const char *Body;
		const char *Message;
	};
	// Each body is a complete statement for a void function. The rows cover too many arguments,
	// too few, and operands of a type the builtin does not take.
	const Case cases[] = {
	    {"Sqrt(1, 2);", "Sqrt only has one parameter"},
	    {"Sqrt(\"x\");", "numeric value expected for parameter"},
	    {"ATan2(\"x\", 1);", "numeric value expected for parameter"},
	    {"VectorAngle(1);", "vector value expected for parameter"},
	    {"Min(1, \"x\");", "Arguments must be of type int or float"},
	    {"Abs(\"x\");", "Numeric type expected"},
	    {"int tint = Color(1, 2, 3.5);", "Integer expected for color component"},
	    {"Clamp(1, 2);", "Insufficient arguments in call to Clamp, expected 3, got 2"},
	    {"Min(1);", "Insufficient arguments in call to Min, expected 2, got 1"},
	};
	int n = 0;
	for (const Case &c : cases)
	{
		// The counter gives each row a class name of its own, MathErr0, MathErr1 and so on, so no
		// row declares a class that an earlier one already used.
		const std::string source = "version \"4.13\"\nclass MathErr" + std::to_string(n++) +
		                           "\n{\n\tstatic void F() { " + c.Body + " }\n}\n";
		ExpectReported(source, c.Message);
	}
}
