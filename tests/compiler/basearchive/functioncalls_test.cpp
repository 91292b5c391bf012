// Calls written in KScript source: what plain, member, static, Super and qualified calls
// resolve to, their defaults, named and out arguments, virtual dispatch, natives, and the
// messages of calls that cannot be made. Each body is compiled, built and run.
#include "kcc_base_archive.h"
#include "kccbuildtest.h"

#include <filesystem>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/filesystem/filesystem.h"
#include "framework/compiler/functioncalls.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/nativebinder.h"

using namespace KccTest;

namespace
{
	// Compiles KScript text with CompileAndBuild, fetches the built functions with Method and runs
	// them in the VM. Many scripts pack several results into the decimal digits of one number, so
	// a wrong result shows which part went wrong. Calls that must be refused stand in tables whose
	// rows are compiled one at a time and passed to ExpectReported with their message; Numbered
	// puts the row's number in place of each @, which gives every such row class names of its own.
	// Tests that use methods of strings, arrays or maps call CompileBaseArchive first.
	int DirectTriple(int value)
	{
		return value * 3;
	}
} // namespace

// Binds the C++ function to the native method Triple that the script below declares without a
// body. The class has a leading F here and none in the script's struct CallTestNatives.
DEFINE_NATIVE_STATIC(FCallTestNatives, Triple, DirectTriple);

namespace
{
	int RunInt(VMFunction *f, DObject *self = nullptr)
	{
		// No test in this file expects -999, so it cannot be taken for a correct result.
		return RunScript<int>(f, self, -999);
	}
} // namespace

TEST(FunctionCalls, StaticCallsPlaceDefaultsNamedAndOutArguments)
{
	Unit u;
	ASSERT_EQ(CompileAndBuild(
	              u, "version \"4.13\"\n"
	                 "struct CallTestNatives { static native int Triple(int v); }\n"
	                 "class CallStat\n{\n"
	                 "\tstatic int Sum3(int p1, int p2 = 2, int p3 = 3) { return p1 * 100 + p2 * 10 + p3; }\n"
	                 "\tstatic void Answer(out int r) { r = 42; }\n"
	                 "\tstatic int Defaults() { return Sum3(1); }\n"
	                 "\tstatic int OneDefault() { return Sum3(1, 4); }\n"
	                 "\tstatic int NamedSkip() { return Sum3(1, p3: 7); }\n"
	                 "\tstatic int NamedBack() { return Sum3(1, p3: 7, p2: 4); }\n"
	                 "\tstatic int NamedFirst() { return Sum3(p1: 5); }\n"
	                 "\tstatic int OutArg() { int x = 0; Answer(x); return x; }\n"
	                 "\tstatic int NativeCall() { return CallTestNatives.Triple(14); }\n"
	                 "\tstatic int Qualified() { return CallStat.Sum3(9, 9, 9); }\n"
	                 "\tstatic int Cast() { return Int(7.9) + uInt(2); }\n"
	                 "}\n"),
	          0)
	    << Printed;
	// Sum3 puts p1 in the hundreds, p2 in the tens and p3 in the units. Sum3(1, p3: 7) leaves p2
	// at its default and gives 127; naming p3 before p2 still puts each in its own place, 147;
	// Sum3(p1: 5) gives 523. Cast truncates 7.9 to 7 and adds 2.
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
		ASSERT_NE(f, nullptr) << c.Name;
		EXPECT_EQ(RunInt(f), c.Expected) << c.Name;
	}
}

TEST(FunctionCalls, ADeprecatedFunctionIsCalledWithAWarning)
{
	Unit u;
	ASSERT_EQ(CompileAndBuild(u, "version \"4.13\"\n"
	                             "class CallOld\n{\n"
	                             "\tdeprecated(\"3.0\", \"use New\") static int Old() { return 1; }\n"
	                             "\tstatic int Caller() { return Old(); }\n"
	                             "}\n"),
	          0)
	    << Printed;
	// The function was deprecated in 3.0, before the script's 4.13, so the call warns. The warning
	// is not counted as an error: the compilation above returned 0, and the call still runs.
	EXPECT_NE(Printed.find("Accessing deprecated function Old - deprecated since 3.0.0, use New"),
	          std::string::npos)
	    << Printed;
	EXPECT_EQ(RunInt(Method(u, "CallOld", "Caller")), 1);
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
	EXPECT_EQ(RunInt(Method(u, "CallBase", "CallOnSelf"), kid), 11);
	// Naming the parent class bypasses virtual dispatch: the result is the parent's 1, although
	// kid overrides V.
	EXPECT_EQ(RunInt(Method(u, "CallKid", "Parent"), kid), 1);

	int result = 0;
	VMReturn ret(&result);
	// RunInt passes only self, so a method with a further argument is called by hand, with self as
	// the first parameter. kid is also the argument: Through knows it as a CallBase, yet the
	// override runs and gives 11 * 100.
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
	// The version matters for the two 4.12 rows. In 4.13 a named argument may go back to an
	// earlier parameter or name a required one, as NamedBack and NamedFirst in
	// StaticCallsPlaceDefaultsNamedAndOutArguments do.
	const Case cases[] = {
	    {"4.13", "Random(1);", "Insufficient arguments in call to Random, expected 2, got 1"},
	    {"4.13", "NoSuchFunction(1);", "Call to unknown function 'NoSuchFunction'"},
	    {"4.13", "Min[rng](1, 2);", "Cannot use named RNGs with Min"},
	    {"4.13", "Sum3();", "Insufficient arguments in call to Sum3"},
	    {"4.13", "Sum3(1, 2, 3, 4);", "Too many arguments in call to Sum3"},
	    {"4.12", "Sum3(1, p3: 7, p2: 4);",
	     "Named argument p2 comes before current position in argument list."},
	    {"4.12", "Sum3(p1: 1);",
	     "Cannot use a named argument here - not all required arguments have been passed."},
	    {"4.13", "Sum3(1, p4: 4);", "Named argument p4 not found."},
	    {"4.13", "Method();", "Call to non-static function Method from a static context"},
	    {"4.13", "CallOther@ o; o.SecretCall();", "SecretCall is declared private and not accessible"},
	    {"4.13", "CallOther@ o; o.GuardedCall();", "GuardedCall is declared protected and not accessible"},
	    {"4.13", "CallOther@ o; o.Nope();", "Unknown function Nope"},
	    {"4.13", "CallOther@ o; o.Counter();", "Counter is not a member function of CallOther@"},
	    {"4.13", "int i; i.Nope();", "Invalid expression on left hand side of Nope"},
	    {"4.13", "CallPlain@.Method();", "Cannot call non-static function CallPlain@::Method from here"},
	    {"4.13", "CallOther@(1, 2);", "Too many arguments in call to CallOther@, expected 1, got 2"},
	    {"4.13", "GetClass(1);", "Too many arguments in call to GetClass, expected 0, got 1"},
	};
	int n = 0;
	for (const Case &c : cases)
	{
		const int unit = n++;
		auto numbered = [unit](const std::string &text) { return Numbered(text, unit); };
		// Each row gets the same helper classes around its body. F is static, which is what makes
		// the plain call of Method an error.
		const std::string source = numbered(
		    std::string("version \"") + c.Version +
		    "\"\n"
		    "struct CallPlain@ { void Method() {} }\n"
		    "class CallOther@ { int Counter; private void SecretCall() {} protected void GuardedCall() {} }\n"
		    "class CallErr@\n{\n"
		    "\tstatic int Sum3(int p1, int p2 = 2, int p3 = 3) { return p1 + p2 + p3; }\n"
		    "\tvoid Method() {}\n"
		    "\tstatic void F() { " +
		    c.Body + " }\n}\n");
		// The message is numbered like the source, since some messages contain the name of a
		// class.
		ExpectReported(source, numbered(c.Message));
	}
}

TEST(FunctionCalls, SuperQualifiedAndPointerCallsOutsideTheirRules)
{
	struct Case
	{
		const char *Source;
		const char *Message;
	};
	// Rows hold whole declarations here, because the rules depend on the kind or scope of the
	// enclosing type. The first two rows share a source: the one mistake has to print both
	// messages.
	const Case cases[] = {
	    {"struct CallSuperS@ { void M() { Super.M(); } }", "Super requires a class type"},
	    {"struct CallSuperS@ { void M() { Super.M(); } }", "Invalid expression on left hand side of M"},
	    {"class CallQP@ { void M() {} }\nclass CallQK@ : CallQP@ { void F() { CallQP@.M(); } }",
	     "Qualified member call to parent class CallQP@::M is not yet implemented"},
	    {"class CallFP@ { static void F() { Function<void> f; f.Call(); } }", "Unknown function Call"},
	    {"class CallFP@ { static void F(int v) { v.Call(); } }",
	     "Invalid expression on left hand side of Call"},
	    // Function names no other test spells: a name prints as it was first spelled in the program.
	    {"class CallUi@ ui { void CallsUiSide() {} }\n"
	     "class CallPl@ play { void CallsPlaySide(CallUi@ u) { u.CallsUiSide(); } }",
	     "Can't call ui function CallsUiSide from play context"},
	    {"class CallMix@ { ui void CallsUiSide() { CallsPlaySide(); } play void CallsPlaySide() {} }",
	     "Can't call play function CallsPlaySide from ui context"},
	    {"struct CallNewS@ { void M() { New(); } }", "Cannot use implicit new() in a struct"},
	};
	int n = 0;
	for (const Case &c : cases)
	{
		const int unit = n++;
		auto numbered = [unit](const std::string &text) { return Numbered(text, unit); };
		const std::string source = numbered(std::string("version \"4.13\"\n") + c.Source + "\n");
		ExpectReported(source, numbered(c.Message));
	}
}

TEST(FunctionCalls, AFunctionPointerIsCalledThroughCall)
{
	Unit u;
	ASSERT_EQ(CompileAndBuild(
	              u, "version \"4.13\"\n"
	                 "class CallPtr\n{\n"
	                 "\tstatic int Seven(int add) { return 7 + add; }\n"
	                 "\tstatic int Through() { Function<clearscope int(int)> f = Seven; return f.Call(2); }\n"
	                 "}\n"),
	          0)
	    << Printed;
	// 7 + 2. The pointer's type gives the signature that Call is checked against; the
	// Function<void> in the table above has none, and Call is unknown on it.
	EXPECT_EQ(RunInt(Method(u, "CallPtr", "Through")), 9);
}

TEST(FunctionCalls, MethodsOfBuiltInTypesAndContainers)
{
	CompileBaseArchive();
	Unit u;
	ASSERT_EQ(CompileAndBuild(
	              u,
	              "version \"4.13\"\n"
	              "class CallBox\n{\n"
	              "\tint fixed[5];\n"
	              "\tstatic int ArrayRows()\n\t{\n"
	              "\t\tArray<int> a; a.Push(3); a.Push(4); a.Insert(0, 9);\n"
	              "\t\treturn a.Size() * 1000 + a[0] * 100 + a.Find(4);\n\t}\n"
	              "\tstatic int MapRows()\n\t{\n"
	              "\t\tMap<int, int> m; m.Insert(1, 5); m.Insert(2, 7);\n"
	              "\t\tMapIterator<int, int> it; it.Init(m); it.Next();\n"
	              "\t\treturn m.Get(2) * 100 + m.CountUsed() * 10 + (it.GetValue() - it.GetKey() * 2);\n\t}\n"
	              "\tint FixedSize() { int local[3]; return fixed.Size() * 10 + local.Size(); }\n"
	              "\tstatic int Texture()\n\t{\n"
	              "\t\tTextureID t; t.SetInvalid(); int r = t.Exists() ? 1 : 0;\n"
	              "\t\tt.SetNull(); return r * 100 + (t.IsNull() ? 10 : 0) + (t.IsValid() ? 1 : 0);\n\t}\n"
	              "\tstatic int Strings()\n\t{\n"
	              "\t\tString s = \"Tarvex\"; String left = s.Left(3);\n"
	              "\t\treturn s.Length() * 100 + left.Length() * 10 + s.IndexOf(\"v\");\n\t}\n"
	              "\tstatic double Numbers() { double d = 30; return d.ToVector().LengthSquared(); }\n"
	              "}\n"),
	          0)
	    << Printed;
	// ArrayRows ends with 9, 3, 4: size 3, first element 9, and 4 at index 2, so 3902. MapRows is
	// 700 + 20 + 3; the last term is 5 - 1 * 2 or 7 - 2 * 2, so it is 3 whichever entry the
	// iterator meets first. Texture gets only the 10 for IsNull. Strings adds length 6, a left
	// part of 3 and "v" at index 3.
	const struct
	{
		const char *Name;
		int Expected;
	} cases[] = {{"ArrayRows", 3902}, {"MapRows", 723}, {"Texture", 10}, {"Strings", 633}};
	for (const auto &c : cases)
	{
		VMFunction *f = Method(u, "CallBox", c.Name);
		ASSERT_NE(f, nullptr) << c.Name;
		EXPECT_EQ(RunInt(f), c.Expected) << c.Name;
	}
	// Numbers returns a double, so the call needs its own VMReturn and cannot go through RunInt.
	double squared = 0;
	VMReturn ret(&squared);
	VMCall(Method(u, "CallBox", "Numbers"), nullptr, 0, &ret, 1);
	// The angle goes through the sine table, which is not exact.
	EXPECT_NEAR(squared, 1.0, 1e-6);
	DObject *box = PClassInfo::FindClass("CallBox")->CreateNew();
	// The field has 5 elements and the local array 3, so 5 * 10 + 3. The method reads a field and
	// therefore needs an object.
	EXPECT_EQ(RunInt(Method(u, "CallBox", "FixedSize"), box), 53);
	box->Destroy();
}

TEST(FunctionCalls, ContainerArgumentsAreTypeChecked)
{
	CompileBaseArchive();
	struct Case
	{
		const char *Body;
		const char *Message; // null: compiles
	};
	// Element types follow inheritance: CallKindC@ derives from CallKindA@ and is accepted, as is
	// null, while CallKindB@ is unrelated. A dynamic array lets a surplus argument to Size pass,
	// but a fixed one refuses it. ToUpper changes its string in place and so cannot be called on a
	// literal; MakeUpper returns a new string and can.
	const Case cases[] = {
	    {"Array<CallKindA@> boxes; boxes.Push(other);", "Type mismatch in function argument"},
	    {"Array<CallKindA@> boxes; boxes.Push(null);", nullptr},
	    {"Array<CallKindA@> boxes; boxes.Push(kid);", nullptr},
	    {"Array<int> a; Array<double> d; a.Copy(d);", "Type mismatch in function argument"},
	    {"Array<int> a; Array<int> b; a.Copy(b);", nullptr},
	    {"Map<int, CallKindA@> m; m.Insert(1, other);", "Type mismatch in function argument"},
	    {"Array<int> a; a.Size(1);", nullptr},
	    {"int fixed[3]; fixed.Size(1);", "Too many parameters in call to Size"},
	    {"TextureID t; t.IsValid(1);", "Too many parameters in call to IsValid"},
	    {"Vector3 v; v.PlusZ();", "Incorrect number of parameters in call to PlusZ"},
	    {"Vector2 v; v.Length(1);", "Too many parameters in call to Length"},
	    {"\"abc\".ToUpper();", "Readonly struct on left hand side of ToUpper not allowed"},
	    {"String s; s.ToUpper(); \"abc\".MakeUpper();", nullptr},
	    {"int i = String.CharUpper(97);", nullptr},
	    {"String.ToUpper();", "Cannot call non-static function Stringstruct::ToUpper from here"},
	};
	int n = 0;
	for (const Case &c : cases)
	{
		const int unit = n++;
		auto numbered = [unit](const std::string &text) { return Numbered(text, unit); };
		const std::string source =
		    numbered(std::string("version \"4.13\"\n"
		                         "class CallKindA@ {}\nclass CallKindB@ {}\n"
		                         "class CallKindC@ : CallKindA@ {}\n"
		                         "class CallKinds@\n{\n"
		                         "\tstatic void F(CallKindB@ other, CallKindC@ kid) { ") +
		             c.Body + " }\n}\n");
		if (c.Message != nullptr)
		{
			// No message in this table names a numbered class, so it is passed as it stands.
			ExpectReported(source, c.Message);
			continue;
		}
		Unit u;
		EXPECT_EQ(CompileAndBuild(u, source), 0) << source << "\n" << Printed;
	}
}

TEST(FunctionCalls, SeveralResultsAndContainerAssignments)
{
	CompileBaseArchive();
	Unit u;
	ASSERT_EQ(
	    CompileAndBuild(u, "version \"4.13\"\n"
	                       "class CallResults\n{\n"
	                       "\tstatic int Pair()\n\t{\n"
	                       "\t\tString s = \"ab\"; int ch, next; [ch, next] = s.GetNextCodePoint(0);\n"
	                       "\t\treturn ch * 10 + next;\n\t}\n"
	                       "\tstatic double Converted()\n\t{\n"
	                       "\t\tString s = \"ab\"; double ch; int next; [ch, next] = s.GetNextCodePoint(1);\n"
	                       "\t\treturn ch + next;\n\t}\n"
	                       "\tstatic int Declared()\n\t{\n"
	                       "\t\tString s = \"ab\"; let [ch, next] = s.GetNextCodePoint(1);\n"
	                       "\t\treturn ch * 10 + next;\n\t}\n"
	                       "\tstatic int Copied()\n\t{\n"
	                       "\t\tArray<int> a; Array<int> b; b.Push(5); a = b; b.Push(6);\n"
	                       "\t\treturn a.Size() * 100 + b.Size() * 10 + a[0];\n\t}\n"
	                       "}\n"),
	    0)
	    << Printed;
	// Pair reads "a", code 97, with the next position 1: 971. Declared starts at position 1 and
	// reads "b", 98, with next 2: 982. Copied shows that the assignment copies the elements: a
	// keeps its single 5 when b grows to two, giving 100 + 20 + 5; a shared array would give 225.
	EXPECT_EQ(RunInt(Method(u, "CallResults", "Pair")), 971);
	EXPECT_EQ(RunInt(Method(u, "CallResults", "Declared")), 982);
	EXPECT_EQ(RunInt(Method(u, "CallResults", "Copied")), 125);
	double converted = 0;
	VMReturn ret(&converted);
	VMCall(Method(u, "CallResults", "Converted"), nullptr, 0, &ret, 1);
	// 98 + 2: the integer code point is converted on its way into the double variable.
	EXPECT_EQ(converted, 100.0);

	struct Case
	{
		const char *Version;
		const char *Body;
		const char *Message;
	};
	// The rows with version 4.11 mean 4.11.0, just below the 4.11.1 that allows these assignments;
	// Copied does the same array assignment in 4.13.
	const Case cases[] = {
	    {"4.13", "String s; int a; [a] = s.GetNextCodePoint(0);",
	     "Multi-assignment with only one element in function GetNextCodePoint"},
	    {"4.13", "String s; int a, b, c; [a, b, c] = s.GetNextCodePoint(0);",
	     "Insufficient returns in function GetNextCodePoint"},
	    {"4.13", "int a, b; [a, b] = Abs(1);", "Function call expected on right side of multi-assigment"},
	    {"4.11", "Array<int> a; Array<int> b; a = b;",
	     "Dynamic Array assignments not allowed in KScript versions below 4.11.1"},
	    {"4.11", "Map<int, int> a; Map<int, int> b; a = b;",
	     "Map assignments not allowed in KScript versions below 4.11.1"},
	};
	int n = 0;
	for (const Case &c : cases)
	{
		const std::string source = std::string("version \"") + c.Version + "\"\nclass CallResultErr" +
		                           std::to_string(n++) + "\n{\n\tstatic void F() { " + c.Body + " }\n}\n";
		ExpectReported(source, c.Message);
	}
}

TEST(FunctionCalls, GlobalFunctionsAreTheRootClassesFunctions)
{
	CompileBaseArchive();
	// Destroy is looked up without naming a class. An unknown name gives null and no error, so
	// callers have to check the result.
	PFunction *destroy = FindGlobalFunction(FName("Destroy"));
	ASSERT_NE(destroy, nullptr);
	EXPECT_NE(destroy->Variants[0].Flags & VARF_Native, 0u);
	EXPECT_EQ(FindGlobalFunction(FName("NoSuchGlobalFunction")), nullptr);
}

TEST(FunctionCalls, AVariableArgumentNativeTakesNamesAsStrings)
{
	CompileBaseArchive();
	Unit u;
	// 'Imp' in single quotes is a name, not a string, and has to be converted before %s can print
	// it. The script compares the whole text itself and returns the length, 9, only on a match;
	// any other text gives -1.
	ASSERT_EQ(CompileAndBuild(u, "version \"4.13\"\n"
	                             "class CallFormat\n{\n"
	                             "\tstatic int Formatted()\n\t{\n"
	                             "\t\tString s = String.Format(\"%s-%d-%.1f\", 'Imp', 5, 2.5);\n"
	                             "\t\treturn s == \"Imp-5-2.5\" ? s.Length() : -1;\n\t}\n"
	                             "}\n"),
	          0)
	    << Printed;
	EXPECT_EQ(RunInt(Method(u, "CallFormat", "Formatted")), 9);
}
