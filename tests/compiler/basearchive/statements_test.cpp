// KScript statements compiled from source and run on both interpreters: loops with break and
// continue, switch with fall-through and default, constant switches, local and static arrays,
// foreach over fixed and dynamic arrays and maps, returns of several values; their messages; and the
// destruction of struct locals on every way out of a block.
#include "kcc_base_archive.h"

#include <string>
#include <vector>

#include "vmtest_engines.h"
#include "kccbuildtest.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmops.h"

using namespace KccTest;

namespace
{

	int RunInt(VMFunction *func, VMEntryFunc entry, int arg)
	{
		static_cast<VMScriptFunction *>(func)->EntryPoint = entry;
		int result = -12345;
		VMReturn ret(&result);
		VMValue param(arg);
		VMCall(func, &param, 1, &ret, 1);
		return result;
	}

	struct Program
	{
		const char *Body;                      // of `static int Run(int n)`
		std::vector<std::pair<int, int>> Runs; // argument, expected result
	};

	const Program Programs[] = {
	    {"int s = 0; int i = 0; while (i < n) { s += i; i++; } return s;", {{10, 45}, {0, 0}}},
	    {"int i = 0; until (i >= n) i += 3; return i;", {{10, 12}, {0, 0}}},
	    {"int i = 0; do { i++; } while (i < n); return i;", {{0, 1}, {5, 5}}},
	    {"int i = 100; do i--; until (i < n); return i;", {{5, 4}}},
	    // continue in a for loop goes to the step.
	    {"int s = 0; for (int i = 0; i < 100; i++) { if (i % 2 == 0) continue; if (i > n) break; s += i; } "
	     "return s;",
	     {{9, 25}, {0, 0}}},
	    {"int i = 0; for (;;) { if (++i >= n) break; } return i;", {{7, 7}, {1, 1}}},
	    // break leaves the inner loop only.
	    {"int c = 0; for (int i = 0; i < n; i++) for (int j = 0; j < n; j++) { if (j > i) break; c++; } "
	     "return c;",
	     {{4, 10}}},
	    // continue in a do-while goes to the test, in a while to the top.
	    {"int i = 0; int s = 0; do { i++; if (i == 2) continue; s += i; } while (i < n); return s;",
	     {{4, 8}}},
	    {"int i = 0; int s = 0; while (i < n) { i++; if (i % 2) continue; s += i; } return s;", {{6, 12}}},
	    {"int r = 0; switch (n) { case 1: r += 1; case 2: r += 2; break; case 3: r = 30; break; "
	     "default: r = -1; } return r;",
	     {{1, 3}, {2, 2}, {3, 30}, {9, -1}}},
	    // Labels outside the short immediate forms compare against the constant pool.
	    {"switch (n) { case 70000: return 1; case -5: return 2; case -70000: return 3; } return 0;",
	     {{70000, 1}, {-5, 2}, {-70000, 3}, {5, 0}}},
	    // continue in a switch continues the loop; break leaves only the switch.
	    {"int s = 0; for (int i = 0; i < n; i++) { switch (i % 3) { case 0: continue; case 1: s += 10; "
	     "break; default: s += 1; } s += 100; } return s;",
	     {{6, 422}}},
	    // A constant selector still dispatches at run time: a nested break leaves the switch, and
	    // the code after a label without a top-level break runs.
	    {"int r = 0; switch (2) { case 1: r = 1; break; case 2: r = 2; case 3: r += 3; if (n > 0) break; "
	     "r += 100; break; } return r;",
	     {{1, 5}, {0, 105}}},
	    {"int r = 0; switch (3) { case 3: r = 3; case 4: r += 4; } return r + n;", {{1, 8}}},
	    {"if (n < 0) return -1; else if (n == 0) return 0; else return 1;", {{-5, -1}, {0, 0}, {5, 1}}},
	    {"for (int i = 0; i < 10; i++) for (int j = 0; j < 10; j++) if (i * 10 + j == n) return i * 100 + j; "
	     "return -1;",
	     {{47, 407}, {200, -1}}},
	    {"int a[3] = { 5, n, 7 }; return a[0] + a[1] * 10 + a[2] * 100;", {{2, 725}}},
	    {"int a[] = { 4, 5, 6 }; return a[n];", {{1, 5}, {2, 6}}},
	    {"static const int tbl[] = { 10, 20, 30 }; return tbl[n];", {{0, 10}, {2, 30}}},
	    // foreach over a fixed array: continue goes to the increment of the hidden index.
	    {"int a[3] = { 1, 2, 3 }; int s = 0; foreach (v : a) { if (v == n) continue; s += v; } return s;",
	     {{2, 4}, {0, 6}}},
	    {"int a[2] = { 1, 2 }; int b[3] = { 10, 20, 30 }; int s = 0; foreach (x : a) foreach (y : b) "
	     "s += x * y; return s + n;",
	     {{0, 180}}},
	    {"Array<int> a = { 3, n, 5 }; int s = 0; foreach (v : a) s += v; return s + a.Size() * 100;",
	     {{4, 312}}},
	    // A dynamic array declared in a loop starts every pass empty, or from its initializers.
	    {"int s = 0; for (int i = 0; i < n; i++) { Array<int> a; a.Push(i); s += a.Size(); } return s;",
	     {{5, 5}}},
	    {"int s = 0; for (int i = 0; i < 3; i++) { Array<int> a = { i, n }; s += a.Size() + a[1]; } return "
	     "s;",
	     {{2, 12}}},
	    {"Map<int, int> m; m.Insert(1, 10); m.Insert(2, 20); m.Insert(n, 5); int s = 0; "
	     "foreach (k, v : m) s += k * v; return s;",
	     {{3, 65}}},
	    {"Map<int, int> m; m.Insert(1, n); m.Insert(2, 7); int s = 0; foreach (v : m) s += v; return s;",
	     {{4, 11}}},
	    {"Map<int, int> m; m.Insert(5, n); MapIterator<int, int> it; it.Init(m); int s = 0; "
	     "foreach (k, v : it) s += k + v; return s;",
	     {{2, 7}}},
	};
} // namespace

TEST(KCCStatements, ProgramsRunOnBothEngines)
{
	CompileBaseArchive();
	std::string source = "version \"4.13\"\nclass StmtRun\n{\n";
	for (size_t i = 0; i < std::size(Programs); ++i)
	{
		source += "\tstatic int Run" + std::to_string(i) + "(int n) { " + Programs[i].Body + " }\n";
	}
	source += "}\n";
	Unit u;
	ASSERT_EQ(u.CompileSource(source), 0) << Printed;
	Printed.clear();
	PrintStringFunc old = SetPrintStringHook(Capture);
	FunctionBuildList.Build();
	SetPrintStringHook(old);
	ASSERT_EQ(ScriptErrorCount, 0) << Printed;
	for (size_t i = 0; i < std::size(Programs); ++i)
	{
		SCOPED_TRACE(Programs[i].Body);
		VMFunction *f = Method(u, "StmtRun", ("Run" + std::to_string(i)).c_str());
		ASSERT_NE(f, nullptr);
		for (const VMTestEngine &engine : VMTestEngines)
		{
			for (auto [arg, expected] : Programs[i].Runs)
			{
				EXPECT_EQ(RunInt(f, engine.Entry, arg), expected) << engine.Name << " n=" << arg;
			}
		}
	}
}

TEST(KCCStatements, SeveralValuesAreReturnedInOrder)
{
	Unit u;
	ASSERT_EQ(u.CompileSource("version \"4.13\"\nclass StmtTwo\n{\n"
	                          "\tstatic int, double Two(int n) { return n * 2, n; }\n}\n"),
	          0)
	    << Printed;
	FunctionBuildList.Build();
	ASSERT_EQ(ScriptErrorCount, 0);
	VMFunction *f = Method(u, "StmtTwo", "Two");
	ASSERT_NE(f, nullptr);
	for (const VMTestEngine &engine : VMTestEngines)
	{
		static_cast<VMScriptFunction *>(f)->EntryPoint = engine.Entry;
		int first = 0;
		double second = 0;
		VMReturn rets[2] = {VMReturn(&first), VMReturn(&second)};
		VMValue param(21);
		VMCall(f, &param, 1, rets, 2);
		EXPECT_EQ(first, 42) << engine.Name;
		EXPECT_EQ(second, 21.0) << engine.Name; // the int is converted to the declared double
	}
}

TEST(KCCStatements, MessagesOfStatements)
{
	struct Case
	{
		const char *Version;
		const char *Members;
		const char *Message;
		bool Fails;
	};
	const Case cases[] = {
	    {"4.13", "void F() { break; }", "'break' outside of a loop", true},
	    {"4.13", "void F(int n) { switch (n) { case 1: continue; } }", "'continue' outside of a loop", true},
	    {"4.13", "int F() { return; }", "Incorrect number of return values. Got 0, but expected 1", true},
	    {"4.12", "int, int F() { return 1; }", "Incorrect number of return values. Got 1, but expected 2",
	     true},
	    // Below 4.12 too few values are only a warning.
	    {"4.11", "int, int F() { return 1; }", "Incorrect number of return values. Got 1, but expected 2",
	     false},
	    {"4.11", "int, int F() { return 1, 2, 3; }",
	     "Incorrect number of return values. Got 3, but expected 2", true},
	    {"4.13", "void G() {} void F() { return G(); }",
	     "Incorrect number of return values. Got 1, but expected 0", true},
	    {"3.6", "void G() {} void F() { return G(); }",
	     "Incorrect number of return values. Got 1, but expected 0", false},
	    {"4.13", "void F() { int a[2] = { 1, 2, 3 }; }",
	     "Initializer contains more elements than the array can contain", true},
	    {"4.13", "void F(int n) { switch (n) { case n: break; } }", "Case label must be a constant value",
	     true},
	    {"4.13", "void F() { switch ('a') { case 1: break; } }", "Type mismatch in case statement", true},
	    {"4.13", "void F(int n) { static const int t[] = { 1, n }; }", "Initializer must be constant", true},
	    {"4.13", "void F(int n) { if (n) {} else {} while (false) {} }", "", false},
	    {"4.13", "void F(int n) { int a[3]; foreach (k, v : a) {} }",
	     "foreach( k, v : m ) - 'm' must be a BlockLinesIterator, a BlockThingsIterator, a map, or a map "
	     "iterator, but is a",
	     true},
	    {"4.13", "void F(int n) { int a[3]; foreach (x, y, z : a) {} }",
	     "foreach( a, b, c : it ) - 'it' must be a BlockLinesIterator or a BlockThingsIterator but is a",
	     true},
	};
	// The messages are the game's, whose iterators the archive's compile puts in place, as in the
	// engine: without it they would depend on whether an earlier test of the program compiled it.
	CompileBaseArchive();
	int n = 0;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Members);
		Unit u;
		std::string source = std::string("version \"") + c.Version + "\"\nclass StmtMsg" +
		                     std::to_string(n++) + "\n{\n\t" + c.Members + "\n}\n";
		ASSERT_EQ(u.CompileSource(source), 0) << Printed;
		Printed.clear();
		PrintStringFunc old = SetPrintStringHook(Capture);
		FunctionBuildList.Build();
		SetPrintStringHook(old);
		EXPECT_EQ(ScriptErrorCount > 0, c.Fails) << Printed;
		EXPECT_NE(Printed.find(c.Message), std::string::npos) << Printed;
		ScriptErrorCount = 0;
	}
}

namespace
{
	// A struct whose constructor acquires memory and whose destructor releases it: a missed
	// destructor shows as an imbalance here and as a leak under the sanitizer.
	int Constructed = 0, Destroyed = 0;

	int HeldConstruct(VMValue *param, int, VMReturn *, int)
	{
		*static_cast<std::string **>(param[0].a) =
		    new std::string("held string that outgrows any SSO buffer");
		++Constructed;
		return 0;
	}

	int HeldDestruct(VMValue *param, int, VMReturn *, int)
	{
		auto **slot = static_cast<std::string **>(param[0].a);
		delete *slot;
		*slot = nullptr;
		++Destroyed;
		return 0;
	}
} // namespace

TEST(KCCStatements, JumpsAndReturnsOutOfABlockDestroyItsStructLocals)
{
	Unit u;
	ASSERT_EQ(u.CompileSource("version \"4.13\"\n"
	                          "struct StmtHeld { int a; int b; }\n"
	                          "class StmtLeak\n{\n"
	                          "\tstatic int Loops(int n)\n\t{\n"
	                          "\t\tint s = 0;\n"
	                          "\t\tfor (int i = 0; i < n; i++) { StmtHeld h; if (i % 3 == 0) continue;"
	                          " if (i == 7) break; s++; }\n"
	                          "\t\twhile (true) { StmtHeld w; if (s > 0) break; }\n"
	                          "\t\tfor (int i = 0; i < 3; i++) { StmtHeld c; switch (i) {"
	                          " case 1: { StmtHeld d; break; } default: break; } }\n"
	                          "\t\t{ StmtHeld e; if (n > 100) return -1; }\n"
	                          "\t\treturn s;\n\t}\n"
	                          "\tstatic int Ret(int n) { for (int i = 0; ; i++) { StmtHeld r; if (i == n)"
	                          " return i; } return -1; }\n"
	                          "}\n"),
	          0)
	    << Printed;
	auto *held = static_cast<PStruct *>(u.TypeOf("StmtHeld"));
	ASSERT_NE(held, nullptr);
	held->Constructor = new VMNativeFunction(HeldConstruct, FName("StmtHeldConstruct"));
	held->Destructor = new VMNativeFunction(HeldDestruct, FName("StmtHeldDestruct"));
	Printed.clear();
	PrintStringFunc old = SetPrintStringHook(Capture);
	FunctionBuildList.Build();
	SetPrintStringHook(old);
	ASSERT_EQ(ScriptErrorCount, 0) << Printed;
	struct Run
	{
		const char *Name;
		int Arg, Expected;
	};
	for (const Run &run : {Run{"Loops", 20, 4}, Run{"Loops", 200, -1}, Run{"Ret", 5, 5}})
	{
		for (const VMTestEngine &engine : VMTestEngines)
		{
			Constructed = Destroyed = 0;
			EXPECT_EQ(RunInt(Method(u, "StmtLeak", run.Name), engine.Entry, run.Arg), run.Expected)
			    << run.Name << " " << engine.Name;
			EXPECT_GT(Constructed, 0);
			EXPECT_EQ(Constructed, Destroyed) << run.Name << " " << engine.Name;
		}
	}
}

TEST(KCCStatements, ValuesAreComputedIntoVariablesAndReadInPlaceWithoutMoves)
{
	Unit u;
	ASSERT_EQ(u.CompileSource(
	              "version \"4.13\"\nclass StmtInto\n{\n"
	              "\tstatic int Into(int n) { int s = 1; double d = 0.5; s = s * n; s += 3; s <<= 1;"
	              " d = d + n; d *= 2; return s + int(d); }\n"
	              "\tstatic int Length(int n) { double x = n; double y = 0; double z = 3;"
	              " return int((x, y, z).Length() + 0.5); }\n"
	              "\tstatic int Picked(int n) { int s = 0; s = n > 0 ? n + 1 : n - 1; return s; }\n}\n"),
	          0)
	    << Printed;
	FunctionBuildList.Build();
	ASSERT_EQ(ScriptErrorCount, 0);
	auto *into = static_cast<VMScriptFunction *>(Method(u, "StmtInto", "Into"));
	for (int pc = 0; pc < into->CodeSize; ++pc)
	{
		EXPECT_NE(into->Code[pc].op, OP_MOVE) << pc;
		EXPECT_NE(into->Code[pc].op, OP_MOVEF) << pc;
	}
	// Components in consecutive variables are read in place as one vector.
	auto *length = static_cast<VMScriptFunction *>(Method(u, "StmtInto", "Length"));
	for (int pc = 0; pc < length->CodeSize; ++pc)
	{
		EXPECT_NE(length->Code[pc].op, OP_MOVEV3) << pc;
	}
	for (const VMTestEngine &engine : VMTestEngines)
	{
		EXPECT_EQ(RunInt(length, engine.Entry, 4), 5) << engine.Name;
	}
	VMFunction *picked = Method(u, "StmtInto", "Picked");
	for (const VMTestEngine &engine : VMTestEngines)
	{
		// ((1 * 5 + 3) << 1) + int((0.5 + 5) * 2)
		EXPECT_EQ(RunInt(into, engine.Entry, 5), 16 + 11) << engine.Name;
		// A conditional writes its result on two paths: it keeps its move.
		EXPECT_EQ(RunInt(picked, engine.Entry, 4), 5) << engine.Name;
		EXPECT_EQ(RunInt(picked, engine.Entry, -4), -5) << engine.Name;
	}
}
