// Calls written in KScript source: what plain, member, static, Super and qualified calls
// resolve to, their defaults, named and out arguments, virtual dispatch, natives, and the
// messages of calls that cannot be made. Each body is compiled, built and run.
#include "kcc_test_tree.h"

#include "dobject.h"
#include "functioncalls.h"
#include "vm.h"
#include "vmbuilder.h"
#include "vmnatives.h"

using namespace KccTest;

namespace
{
	// The macro below is given this function for direct calls and the wrapper calls it too, so
	// Triple has one result by either route.
	int DirectTriple(int value)
	{
		return value * 3;
	}
} // namespace

// The script source in the first test declares this function as CallTestNatives.Triple, without
// the leading F, so the two names have to change together.
DEFINE_NATIVE_FUNCTION_DIRECT(FCallTestNatives, Triple, DirectTriple)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(value);
	NATIVE_RETURN_INT(DirectTriple(value));
}

namespace
{
	// Gives null for an unknown type, a missing name or a symbol that is not a function. The kind
	// check has to come before the cast, which does no checking of its own.
	PFunction *Symbol(Unit &u, const char *cls, const char *name)
	{
		PType *t = u.TypeOf(cls);
		if (t == nullptr) return nullptr;
		PSymbol *sym = t->Symbols.FindSymbol(FName(name), false);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction))) return nullptr;
		return static_cast<PFunction *>(sym);
	}

	// Takes the implementation of the first variant, so a caller gets null when the lookup fails.
	// Call it after CompileAndBuild, since the bodies are built from the queue there.
	VMFunction *Method(Unit &u, const char *cls, const char *name)
	{
		PFunction *f = Symbol(u, cls, name);
		return f != nullptr ? f->Variants[0].Implementation : nullptr;
	}

	// Compiles and builds the source; the error count of both, the messages in Printed.
	int CompileAndBuild(Unit &u, const std::string &source)
	{
		// A source may declare a native function, as the first test does with Triple, so the
		// tables are set up before the compile.
		InitNativeTables();
		int errors = u.CompileSource(source);
		// The compile leaves its messages in Printed, which is cleared for the build. This copy
		// keeps them, and the two texts are joined in order at the end.
		std::string printed = Printed;
		PrintStringFunc old = SetPrintStringHook(Capture);
		Printed.clear();
		// Zeroed before the build so that the sum below adds just the build's own errors, and
		// zeroed again afterwards so that they do not leak into the next count.
		ScriptErrorCount = 0;
		FunctionBuildList.Build();
		SetPrintStringHook(old);
		errors += ScriptErrorCount;
		ScriptErrorCount = 0;
		Printed = printed + Printed;
		return errors;
	}

	// Runs a function that takes nothing, or nothing but self. The start value of -999 shows up in
	// a failed comparison if the call stores no result.
	int RunInt(VMFunction *f, DObject *self = nullptr)
	{
		int result = -999;
		VMReturn ret(&result);
		// Built even when self is null, but the argument count passed is then 0, so a static
		// function receives no parameter.
		VMValue param(self);
		VMCall(f, &param, self != nullptr ? 1 : 0, &ret, 1);
		return result;
	}
} // namespace

TEST(FunctionCalls, StaticCallsPlaceDefaultsNamedAndOutArguments)
{
	Unit u;
	// Sum3 gives each argument its own decimal digit, so the result shows which value landed in
	// which position: a=1, b=2, c=3 gives 123.
	ASSERT_EQ(
	    CompileAndBuild(u, "version \"4.13\"\n"
	                       "struct CallTestNatives { static native int Triple(int v); }\n"
	                       "class CallStat\n{\n"
	                       "\tstatic int Sum3(int a, int b = 2, int c = 3) { return a * 100 + b * 10 + c; }\n"
	                       "\tstatic void Answer(out int r) { r = 42; }\n"
	                       "\tstatic int Defaults() { return Sum3(1); }\n"
	                       "\tstatic int OneDefault() { return Sum3(1, 4); }\n"
	                       "\tstatic int NamedSkip() { return Sum3(1, c: 7); }\n"
	                       "\tstatic int NamedBack() { return Sum3(1, c: 7, b: 4); }\n"
	                       "\tstatic int NamedFirst() { return Sum3(a: 5); }\n"
	                       "\tstatic int OutArg() { int x = 0; Answer(x); return x; }\n"
	                       "\tstatic int NativeCall() { return CallTestNatives.Triple(14); }\n"
	                       "\tstatic int Qualified() { return CallStat.Sum3(9, 9, 9); }\n"
	                       "\tstatic int Cast() { return Int(7.9) + uInt(2); }\n"
	                       "}\n"),
	    0)
	    << Printed;
	// NamedSkip leaves b at its default 2 and gives 127; NamedBack names c before b and still
	// gives 147; NamedFirst gives 5, 2, 3 and so 523. Cast truncates 7.9 to 7 and adds 2.
	const struct
	{
		const char *Name;
		int Expected;
	} cases[] = {{"Defaults", 123},  {"OneDefault", 143}, {"NamedSkip", 127},
	             {"NamedBack", 147}, {"NamedFirst", 523}, {"OutArg", 42},
	             {"NativeCall", 42}, {"Qualified", 999},  {"Cast", 9}};
	for (const auto &c : cases)
	{
		VMFunction *f = Method(u, "CallStat", c.Name);
		// Stops the test here, because RunInt would pass a null function on to the VM.
		ASSERT_NE(f, nullptr) << c.Name;
		EXPECT_EQ(RunInt(f), c.Expected) << c.Name;
	}
}

TEST(FunctionCalls, VirtualSuperAndQualifiedParentCalls)
{
	Unit u;
	ASSERT_EQ(CompileAndBuild(u, "version \"4.13\"\n"
	                             "class CallBase\n{\n"
	                             "\tvirtual int V() { return 1; }\n"
	                             "\tint CallV() { return V(); }\n"
	                             "\tint CallOnSelf() { return self.V(); }\n"
	                             "}\n"
	                             "class CallKid : CallBase\n{\n"
	                             "\toverride int V() { return 10 + Super.V(); }\n"
	                             "\tint Parent() { return CallBase.V(); }\n"
	                             "\tint Through(CallBase other) { return other.V() * 100; }\n"
	                             "}\n"),
	          0)
	    << Printed;
	DObject *base = PClassInfo::FindClass("CallBase")->CreateNew();
	DObject *kid = PClassInfo::FindClass("CallKid")->CreateNew();
	ASSERT_NE(base, nullptr);
	ASSERT_NE(kid, nullptr);
	EXPECT_EQ(RunInt(Method(u, "CallBase", "CallV"), base), 1);
	// The unqualified call in the parent dispatches to the override, which calls the parent's.
	EXPECT_EQ(RunInt(Method(u, "CallBase", "CallV"), kid), 11);
	// An explicit self dispatches just as the unqualified call does: the override adds 10 to the
	// parent's 1.
	EXPECT_EQ(RunInt(Method(u, "CallBase", "CallOnSelf"), kid), 11);
	// Naming the parent class bypasses the override even though the object is a CallKid, so the
	// result is 1 and not 11.
	EXPECT_EQ(RunInt(Method(u, "CallKid", "Parent"), kid), 1);

	// Through takes an argument besides self, which RunInt cannot pass, so the call is set up by
	// hand. The object is both self and other; other is typed as CallBase but still dispatches to
	// the override, giving 11 * 100.
	int result = 0;
	VMReturn ret(&result);
	VMValue params[2] = {VMValue(kid), VMValue(kid)};
	VMCall(Method(u, "CallKid", "Through"), params, 2, &ret, 1);
	EXPECT_EQ(result, 1100);
	base->Destroy();
	kid->Destroy();
}

TEST(FunctionCalls, CallsThatCannotBeMadeAreReported)
{
	struct Case
	{
		const char *Version;
		const char *Body;
		const char *Message;
	};
	// The two 4.12 cases are call forms that the first test makes successfully under 4.13, so the
	// version line decides whether they are errors.
	const Case cases[] = {
	    {"4.13", "Random(1);", "Insufficient arguments in call to Random, expected 2, got 1"},
	    {"4.13", "NoSuchFunction(1);", "Call to unknown function 'NoSuchFunction'"},
	    {"4.13", "Min[rng](1, 2);", "Cannot use named RNGs with Min"},
	    {"4.13", "Sum3();", "Insufficient arguments in call to Sum3"},
	    {"4.13", "Sum3(1, 2, 3, 4);", "Too many arguments in call to Sum3"},
	    {"4.12", "Sum3(1, c: 7, b: 4);", "Named argument b comes before current position in argument list."},
	    {"4.12", "Sum3(a: 1);",
	     "Cannot use a named argument here - not all required arguments have been passed."},
	    {"4.13", "Sum3(1, d: 4);", "Named argument d not found."},
	    {"4.13", "Method();", "Call to non-static function Method from a static context"},
	    {"4.13", "CallOther@ o; o.SecretCall();", "SecretCall is declared private and not accessible"},
	    {"4.13", "CallOther@ o; o.GuardedCall();", "GuardedCall is declared protected and not accessible"},
	    {"4.13", "CallOther@ o; o.Nope();", "Unknown function Nope"},
	    {"4.13", "int i; i.Nope();", "Invalid expression on left hand side of Nope"},
	    {"4.13", "CallPlain@.Method();", "Cannot call non-static function CallPlain@::Method from here"},
	    {"4.13", "CallOther@(1, 2);", "Too many arguments in call to CallOther@, expected 1, got 2"},
	    {"4.13", "GetClass(1);", "Too many arguments in call to GetClass, expected 0, got 1"},
	};
	int n = 0;
	for (const Case &c : cases)
	{
		Unit u;
		// Every unit declares its own classes: "@" in a case stands for the unit's number.
		const std::string suffix = std::to_string(n++);
		auto numbered = [&suffix](std::string text)
		{
			// Searching from the start each time still ends, because the suffix is made of digits
			// and cannot bring in a new "@".
			for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
				text.replace(at, 1, suffix);
			return text;
		};
		const std::string source =
		    numbered(std::string("version \"") + c.Version +
		             "\"\n"
		             "struct CallPlain@ { void Method() {} }\n"
		             "class CallOther@ { private void SecretCall() {} protected void GuardedCall() {} }\n"
		             "class CallErr@\n{\n"
		             "\tstatic int Sum3(int a, int b = 2, int c = 3) { return a + b + c; }\n"
		             "\tvoid Method() {}\n"
		             "\tstatic void F() { " +
		             c.Body + " }\n}\n");
		// Messages can name a numbered class too: the case at index 13 expects
		// CallPlain13::Method.
		const std::string message = numbered(c.Message);
		EXPECT_GT(CompileAndBuild(u, source), 0) << source;
		EXPECT_NE(Printed.find(message), std::string::npos) << source << "\n" << Printed;
	}
}
