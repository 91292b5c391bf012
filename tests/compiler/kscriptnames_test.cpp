// KScript source through the parser and the semantic pass, with bodies that declare locals in
// nested blocks, read arguments, fields through self and array elements, run through the VM;
// and the name errors of static functions.
#include "kcc_test_tree.h"

#include "vm.h"
#include "vmbuilder.h"

using namespace KccTest;

namespace
{
	VMFunction *Function(Unit &u, const char *type, const char *name)
	{
		PType *t = u.TypeOf(type);
		PSymbol *sym = t != nullptr ? t->Symbols.FindSymbol(FName(name), false) : nullptr;
		return sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PFunction)) ? static_cast<PFunction *>(sym)->Variants[0].Implementation
																	  : nullptr;
	}
}

TEST(KScriptNames, LocalsFieldsAndElementsCompileAndRun)
{
	Unit u;
	ASSERT_EQ(u.CompileSource("version \"4.13\"\n"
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
	PrintStringFunc old = SetPrintStringHook(Capture);
	FunctionBuildList.Build();
	SetPrintStringHook(old);
	ASSERT_EQ(ScriptErrorCount, 0) << Printed;

	VMFunction *locals = Function(u, "SrcNames", "Locals");
	ASSERT_NE(locals, nullptr);
	int result = 0;
	VMReturn ret(&result);
	VMValue arg(7);
	VMCall(locals, &arg, 1, &ret, 1);
	EXPECT_EQ(result, 21 + 100);

	VMFunction *fields = Function(u, "SrcNames", "Fields");
	ASSERT_NE(fields, nullptr);
	struct
	{
		int32_t Score;
		int32_t Marks[3];
	} object = { 10, { 1, 2, 3 } };
	VMValue params[] = { VMValue(&object), VMValue(2) };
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
		{ "static int Get() { return Score; }", "Unknown identifier 'Score'" },
		{ "static int Get() { return self.Score; }", "Unknown identifier 'self'" },
		{ "static int Get() { int dupname; int dupname; return 0; }", "Local variable dupname already defined" },
		{ "static int Get() { return (1).Score; }", "Left side of Score is not a struct or class" },
	};
	for (const Case &c : cases)
	{
		Unit u;
		std::string text = std::string("version \"4.13\"\nstruct SrcStatic\n{\n\tint Score;\n\t") + c.Body + "\n}\n";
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
