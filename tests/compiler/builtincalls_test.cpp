// The random-number and object builtins written in KScript source: the call names build their
// nodes, named generators are the C++ generators of the same name, and New, class casts and the
// class queries work on real script classes. Each body is compiled, built and run.
#include "kccbuildtest.h"

#include <set>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/random.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

using namespace KccTest;

// Compiles small script classes that use the random-number and object builtins, calls their
// methods from C++ and compares the results with what the C++ side computes or looks up itself.
// Random results are predicted by a copy of the named generator that is drawn from in step with
// the script, and object results are checked against PClassInfo. The last test goes the other way:
// its sources must fail to compile, with a given message.
TEST(BuiltinCalls, RandomCallsDrawFromTheirNamedGenerators)
{
	Unit u;
	ASSERT_EQ(
	    CompileAndBuild(
	        u,
	        "version \"4.13\"\n"
	        "class DiceA\n{\n"
	        "\tstatic int Swapped() { return Random(5, 1); }\n"
	        "\tstatic int Loot() { return Random[ScriptLoot](1, 100); }\n"
	        "\tstatic int Byte() { return Random[ScriptLoot](); }\n"
	        "\tstatic double Frac() { return FRandom[ScriptLoot](0, 1); }\n"
	        "\tstatic int Spread() { return Random2[ScriptLoot](); }\n"
	        "\tstatic int Pick() { return RandomPick[ScriptLoot](2, 4, 8); }\n"
	        "\tstatic double FPick() { return FRandomPick[ScriptLoot](0.5, 2); }\n"
	        "\tstatic int Reseeded() { SetRandomSeed[ScriptLoot](9); return Random[ScriptLoot](0, 1000); }\n"
	        "}\n"
	        "class DiceB\n{\n"
	        "\tstatic int Loot() { return Random[scriptLOOT](1, 100); }\n"
	        "}\n"),
	    0)
	    << Printed;
	// Reversed bounds are put in order, so 5, 1 means 1 to 5 with both ends included. This call
	// names no generator, so just the range can be checked.
	for (int i = 0; i < 200; ++i)
	{
		const int v = RunScript<int>(Method(u, "DiceA", "Swapped"));
		ASSERT_GE(v, 1);
		ASSERT_LE(v, 5);
	}

	// Both classes, and both spellings of the name, draw from the generator C++ gets by that name.
	FNamedRNG *loot = FNamedRNG::FindOrCreate("ScriptLoot");
	// The seed is set before the copy below is taken, so that script and mirror start from the
	// same state.
	loot->Reseed(1234);
	// Copies the generator's state at this moment. From here on each draw by the script needs one
	// from the mirror, in the same order; a single extra draw on either side would make the later
	// comparisons fail.
	FSFMTGenerator mirror = *loot;
	for (int i = 0; i < 50; ++i)
	{
		// The classes take turns on one sequence, so a generator of its own for either class or
		// spelling would show at once.
		const char *cls = i % 2 ? "DiceA" : "DiceB";
		// Both bounds are included, which makes 100 possible values: a raw draw of 250 gives 1 +
		// 50 = 51.
		ASSERT_EQ(RunScript<int>(Method(u, cls, "Loot")), int(1 + mirror.GenRand32() % 100)) << cls;
		// Without arguments the result is a byte, 0 to 255.
		ASSERT_EQ(RunScript<int>(Method(u, "DiceA", "Byte")), int(mirror.GenRand32() % 256));
		// The low 30 bits divided by 2 to the 30th give a fraction from 0 up to but not including
		// 1; raw 0x20000000 gives 0.5. The comparison can be exact since both sides do the same
		// arithmetic.
		ASSERT_EQ(RunScript<double>(Method(u, "DiceA", "Frac")),
		          double(mirror.GenRand32() & 0x3fffffff) / 1073741824.0);
		// Random2 takes two draws and subtracts the second from the first: 10 and 200 give -190.
		// They are separate variables because the order of two calls within one expression would
		// not be fixed.
		const int r1 = int(mirror.GenRand32() & 255), r2 = int(mirror.GenRand32() & 255);
		ASSERT_EQ(RunScript<int>(Method(u, "DiceA", "Spread")), r1 - r2);
		const int picks[] = {2, 4, 8};
		// One draw picks the argument by its remainder: a raw 7 gives 7 % 3 = 1, the second value,
		// 4.
		ASSERT_EQ(RunScript<int>(Method(u, "DiceA", "Pick")), picks[mirror.GenRand32() % 3]);
		const double fpicks[] = {0.5, 2.0};
		ASSERT_EQ(RunScript<double>(Method(u, "DiceA", "FPick")), fpicks[mirror.GenRand32() % 2]);
	}
	const int reseeded = RunScript<int>(Method(u, "DiceA", "Reseeded"));
	// The script has seeded the same generator with 9 and drawn once. Seeding it again rewinds it,
	// so its first draw must agree; 0 to 1000 has 1001 values.
	loot->Reseed(9);
	EXPECT_EQ(reseeded, int(loot->GenRand32() % 1001));
}

// Makes one Square and one plain Shape through script, then puts the casts and class queries to
// both, so that answers from the object's real class can be told from answers from the declared
// type.
TEST(BuiltinCalls, NewCastsAndClassQueriesOnScriptClasses)
{
	Unit u;
	ASSERT_EQ(CompileAndBuild(
	              u, "version \"4.13\"\n"
	                 "class Shape\n{\n"
	                 "\tint Sides;\n"
	                 "\tstatic Shape MakeShape() { return new(\"Square\"); }\n"
	                 "\tstatic void MakeNamed(Name n) { new(n); }\n"
	                 "\tShape Twin() { return new(); }\n"
	                 "\tstatic Square AsSquare(Shape o) { return Square(o); }\n"
	                 "\tName MyName() { return GetClassName(); }\n"
	                 "\tclass<Shape> MyClass() { return GetClass(); }\n"
	                 "\tName Parent() { return self.GetParentClass().GetClassName(); }\n"
	                 "\tstatic Name ClassName(class<Shape> c) { return c.GetClassName(); }\n"
	                 "\tstatic bool IsAbs(class<Shape> c) { return c.IsAbstract(); }\n"
	                 "\tstatic Name ParentOf(class<Shape> c) { return c.GetParentClass().GetClassName(); }\n"
	                 "\tstatic class<Shape> ClassOf(Shape o) { return o.GetClass(); }\n"
	                 "}\n"
	                 "class Square : Shape {}\n"
	                 "class Blob : Shape abstract {}\n"),
	          0)
	    << Printed;
	PClassInfo *shape = PClassInfo::FindClass("Shape"), *square = PClassInfo::FindClass("Square"),
	           *blob = PClassInfo::FindClass("Blob");
	ASSERT_NE(square, nullptr);

	// Declared to return a Shape, but the object is a Square. Object results come back as untyped
	// pointers and are cast here.
	auto made = static_cast<DObject *>(RunScript<void *>(Method(u, "Shape", "MakeShape")));
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(made->GetClass(), square);
	// Twin is not static, so `made` is passed as its self.
	auto twin = static_cast<DObject *>(RunScript<void *>(Method(u, "Shape", "Twin"), made));
	ASSERT_NE(twin, nullptr);
	EXPECT_EQ(twin->GetClass(), shape); // new() without argument makes the owner class
	// A successful class cast returns the same object; the plain Shape is no Square and gives
	// null.
	EXPECT_EQ(RunScript<void *>(Method(u, "Shape", "AsSquare"), made), made);
	EXPECT_EQ(RunScript<void *>(Method(u, "Shape", "AsSquare"), twin), nullptr);

	// A script Name comes back as its integer index, hence the comparison with GetIndex.
	EXPECT_EQ(RunScript<int>(Method(u, "Shape", "MyName"), made), square->TypeName.GetIndex());
	EXPECT_EQ(RunScript<void *>(Method(u, "Shape", "MyClass"), made), square);
	EXPECT_EQ(RunScript<int>(Method(u, "Shape", "Parent"), made), shape->TypeName.GetIndex());
	EXPECT_EQ(RunScript<void *>(Method(u, "Shape", "ClassOf"), twin), shape);

	// A class reference is passed to the script as a plain pointer to its PClassInfo.
	VMValue cls(static_cast<void *>(blob));
	int result = 0;
	// `ret` keeps pointing at `result`, so the calls below overwrite the same variable and it has
	// to be checked after each one.
	VMReturn ret(&result);
	VMCall(Method(u, "Shape", "IsAbs"), &cls, 1, &ret, 1);
	EXPECT_EQ(result, 1);
	VMCall(Method(u, "Shape", "ClassName"), &cls, 1, &ret, 1);
	EXPECT_EQ(result, blob->TypeName.GetIndex());
	VMValue sq(static_cast<void *>(square));
	VMCall(Method(u, "Shape", "ParentOf"), &sq, 1, &ret, 1);
	EXPECT_EQ(result, shape->TypeName.GetIndex());

	// A class known only at run time is checked by the native: an abstract one aborts.
	VMValue blobName(int(blob->TypeName.GetIndex()));
	// MakeNamed gets its class name as an argument, so the compiler cannot refuse it as it does
	// the constant name in the next test.
	EXPECT_THROW(VMCall(Method(u, "Shape", "MakeNamed"), &blobName, 1, nullptr, 0), CVMAbortException);
	// The test made both objects and destroys them itself once the last query is done.
	made->Destroy();
	twin->Destroy();
}

TEST(BuiltinCalls, BuiltinCallsThatCannotBeMadeAreReported)
{
	// `Body` becomes the body of a method F, and `Message` must appear somewhere in the printed
	// output. An @ in either stands for the number of the case.
	struct Case
	{
		const char *Body;
		const char *Message;
	};
	// IsAbstract belongs to class references, so it is unknown on an object. In the last case the
	// plain GetClassName() is accepted, as it applies to self; the error is for the int, which has
	// no class.
	const Case cases[] = {
	    {"Random(1);", "Insufficient arguments in call to Random, expected 2, got 1"},
	    {"FRandom(1, 2, 3);", "Too many arguments in call to FRandom, expected 2, got 3"},
	    {"RandomPick();", "Insufficient arguments in call to RandomPick, expected 1, got 0"},
	    {"Abs[rng](1);", "Cannot use named RNGs with Abs"},
	    {"new(\"BlobX@\");", "Cannot instantiate abstract class BlobX@"},
	    {"new(5);", "Class type expected"},
	    {"new(\"\");", "New without a class"},
	    {"BlobX@ o; o.IsAbstract();", "Unknown function IsAbstract"},
	    {"int i = 3; GetClassName(); i.GetClass();", "Invalid expression on left hand side of GetClass"},
	};
	// Gives each case class names of its own, so that a class from an earlier pass is not defined
	// again.
	int n = 0;
	for (const Case &c : cases)
	{
		Unit u;
		const std::string suffix = std::to_string(n++);
		// Source and message go through the same numbering: the fifth case declares BlobX4 and
		// must be told about BlobX4.
		auto numbered = [&suffix](const std::string &text) { return Numbered(text, suffix); };
		const std::string source = numbered(std::string("version \"4.13\"\n"
		                                                "class BlobX@ abstract {}\n"
		                                                "class BuiltinErr@\n{\n"
		                                                "\tvoid F() { ") +
		                                    c.Body + " }\n}\n");
		EXPECT_GT(CompileAndBuild(u, source), 0) << source;
		EXPECT_NE(Printed.find(numbered(c.Message)), std::string::npos) << source << "\n" << Printed;
	}

	// In a struct, new() has no class to make.
	Unit s;
	EXPECT_GT(CompileAndBuild(s, "version \"4.13\"\nstruct NoNew { void F() { new(); } }\n"), 0);
	EXPECT_NE(Printed.find("Cannot use implicit new() in a struct"), std::string::npos) << Printed;
}
