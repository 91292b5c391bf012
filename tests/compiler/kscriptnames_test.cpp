// KScript source through the parser and the semantic pass, with bodies that declare locals in
// nested blocks, read arguments, fields through self and array elements, run through the VM;
// and the name errors of static functions.
#include "kccbuildtest.h"
#include "kcc_test_tree.h"

#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

using namespace KccTest;

// One script struct covers both kinds of function: Locals works on its argument and its own
// variables, while Fields reads an object through the implicit self.
TEST(KScriptNames, LocalsFieldsAndElementsCompileAndRun)
{
	Unit u;
	ASSERT_EQ(u.CompileSource(
	              "version \"4.13\"\n"
	              "struct SrcNames\n{\n"
	              "\tint Score;\n"
	              "\tint Marks[3];\n"
	              "\tstatic int Locals(int a)\n\t{\n"
	              "\t\tint b = a * 2, total = b + a;\n"
	              "\t\t{ int b = 100; return total + b; }\n"
	              "\t}\n"
	              "\tint Fields(int i) { let bonus = Score > 5; return Score + self.Marks[i] + bonus; }\n"
	              "}\n"),
	          0)
	    << Printed;
	// Function bodies are built in this separate step, so ScriptErrorCount is checked again after
	// it. The previous hook goes back before the assertion, which may leave the test.
	PrintStringFunc old = SetPrintStringHook(Capture);
	FunctionBuildList.Build();
	SetPrintStringHook(old);
	ASSERT_EQ(ScriptErrorCount, 0) << Printed;

	VMFunction *locals = Method(u, "SrcNames", "Locals");
	ASSERT_NE(locals, nullptr);
	int result = 0;
	VMReturn ret(&result);
	// With a = 7 the outer b is 14 and total is 14 + 7 = 21. The inner b hides the outer one
	// inside its block, so the return adds 100 and not 14.
	VMValue arg(7);
	VMCall(locals, &arg, 1, &ret, 1);
	EXPECT_EQ(result, 21 + 100);

	VMFunction *fields = Method(u, "SrcNames", "Fields");
	ASSERT_NE(fields, nullptr);
	// Fields reads this object through a raw pointer, so the members must keep the order and the
	// 32-bit sizes of the script struct.
	struct
	{
		int32_t Score;
		int32_t Marks[3];
	} object = {10, {1, 2, 3}};
	// self is passed first, ahead of i. With i = 2 the method reads Marks[2] = 3, and Score = 10
	// makes bonus 1.
	VMValue params[] = {VMValue(&object), VMValue(2)};
	VMCall(fields, params, 2, &ret, 1);
	EXPECT_EQ(result, 10 + 3 + 1);
}

TEST(KScriptNames, StaticFunctionsHaveNoFieldsOrSelf)
{
	struct Case
	{
		const char *Body;
		const char *Message;
	};
	const Case cases[] = {
	    {"static int Get() { return Score; }", "Unknown identifier 'Score'"},
	    {"static int Get() { return self.Score; }", "Unknown identifier 'self'"},
	    {"static int Get() { int dupname; int dupname; return 0; }",
	     "Local variable dupname already defined"},
	    {"static int Get() { return (1).Score; }", "Left side of Score is not a struct or class"},
	};
	for (const Case &c : cases)
	{
		Unit u;
		// Score is a real field of the struct, so the first two rows fail because the function is
		// static, not because the name is missing.
		std::string text =
		    std::string("version \"4.13\"\nstruct SrcStatic\n{\n\tint Score;\n\t") + c.Body + "\n}\n";
		// These sources are meant to fail, so strict errors are off while a row compiles and
		// builds. The flag is global to the tests and has to be put back.
		const bool strict = ScriptStrictErrors;
		ScriptStrictErrors = false;
		u.CompileSource(text);
		PrintStringFunc old = SetPrintStringHook(Capture);
		FunctionBuildList.Build();
		SetPrintStringHook(old);
		ScriptStrictErrors = strict;
		EXPECT_NE(Printed.find(c.Message), std::string::npos) << c.Body << "\n" << Printed;
	}
}

TEST(KScriptNames, AssignmentsAndIncrementsCompileAndRun)
{
	// Each body returns one int computed from its argument a; the compound forms read their
	// destination once through the assignment itself. Names longer than a letter, so that the
	// name table keeps the spellings the dump tests expect.
	struct Case
	{
		const char *Body;
		int Argument;
		int Expected;
	};
	// The third row with a = 7 goes 42, 10, 0. The >>>= row shifts zeros in, so -16 (0xFFFFFFF0)
	// becomes 15. In the rows with other, b * 10 + other shows both values: from 4, b++ gives 5
	// and 4, --b gives 3 and 3.
	const Case cases[] = {
	    {"int b = 1; b = a + 4; return b;", 3, 7},
	    {"int b = 10; b += a; b -= 2; return b;", 5, 13},
	    {"int b = a; b *= 6; b /= 4; b %= 5; return b;", 7, 0},
	    {"int b = a; b <<= 3; b >>= 1; return b;", 3, 12},
	    {"int b = -16; b >>>= 28; return b;", 0, 15},
	    {"int b = a; b &= 12; b |= 1; b ^= 3; return b;", 14, 14},
	    {"int b = a; int other = b++; return b * 10 + other;", 4, 54},
	    {"int b = a; int other = --b; return b * 10 + other;", 4, 33},
	    {"int marks[3]; marks[1] = a; marks[1] += 2; return marks[1];", 5, 7},
	    {"let heading = (1.0, 2.0, 3.0); double dotted = heading dot (a, 0.0, 1.0); return dotted == 5.0 ? 1 "
	     ": 0;",
	     2, 1},
	};
	for (const Case &c : cases)
	{
		Unit u;
		std::string text = std::string("version \"4.13\"\nstruct SrcAssign\n{\n\tstatic int Run(int a) { ") +
		                   c.Body + " }\n}\n";
		ASSERT_EQ(u.CompileSource(text), 0) << c.Body << "\n" << Printed;
		PrintStringFunc old = SetPrintStringHook(Capture);
		FunctionBuildList.Build();
		SetPrintStringHook(old);
		ASSERT_EQ(ScriptErrorCount, 0) << c.Body << "\n" << Printed;
		VMFunction *run = Method(u, "SrcAssign", "Run");
		ASSERT_NE(run, nullptr) << c.Body;
		int result = 0;
		VMReturn ret(&result);
		VMValue arg(c.Argument);
		VMCall(run, &arg, 1, &ret, 1);
		EXPECT_EQ(result, c.Expected) << c.Body;
	}
}
