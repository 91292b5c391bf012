// ScriptUtil calls from native code: tagged arguments reach the script function, the argument
// stack comes back to where it was (after nested calls and exceptions too), and functions are
// resolved once until the cache is cleared.
#include <gtest/gtest.h>

#include "kccbuildtest.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/actors/scriptutil.h"
#include "framework/scriptruntime/vm/nativebinder.h"

using namespace KccTest;

// A native that calls back into ScriptUtil while a ScriptUtil call is under way; its result
// carries the depth of the argument stack after the inner call, to show the inner call put back
// exactly what it pushed.
static int ScriptUtilProbe_Nested(int value)
{
	int inner = ScriptUtil::Exec(FName("Twice"), ScriptUtil::Int, value, ScriptUtil::End);
	return inner + 100 * int(ScriptUtil::ArgumentStack.Size());
}
DEFINE_NATIVE_STATIC_VM_ONLY(_ScriptUtilProbe, Nested, ScriptUtilProbe_Nested);

namespace
{
	// The ScriptUtil class can be defined once per program: every test shares this unit.
	Unit &ScriptUtilUnit()
	{
		static Unit *unit = nullptr;
		if (unit == nullptr)
		{
			unit = new Unit;
			const int errors = CompileAndBuild(
			    *unit, "version \"4.13\"\n"
			           "struct ScriptUtilProbe { static native int Nested(int value); }\n"
			           "class ScriptUtilThing {}\n"
			           "class ScriptUtil\n{\n"
			           "\tstatic int Seven() { return 7; }\n"
			           "\tstatic int Eight() { return 8; }\n"
			           "\tstatic int Twice(int v) { return 2 * v; }\n"
			           "\tstatic int Mix(int a, double b, ScriptUtilThing o, ScriptUtilThing p)\n"
			           "\t{ return a * 10 + int(b * 2) + (o == null ? 0 : 1000)"
			           " + (p == null ? 0 : 5000); }\n"
			           "\tstatic int Outer(int v) { return ScriptUtilProbe.Nested(v) + v; }\n"
			           "\tstatic void Nothing(int v) {}\n"
			           "\tstatic int Divide(int i) { return 12 / i; }\n"
			           "}\n");
			EXPECT_EQ(errors, 0) << Printed;
		}
		return *unit;
	}

	class ScriptUtilCalls : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ScriptUtilUnit();
			ScriptUtil::Clear();
		}
		void TearDown() override { ScriptUtil::Clear(); }
	};
} // namespace

TEST_F(ScriptUtilCalls, TaggedArgumentsReachTheFunctionInOrder)
{
	DObject *object = PClassInfo::FindClass("ScriptUtilThing")->CreateNew();
	struct Case
	{
		int result;
		int expected;
	};
	const Case cases[] = {
	    {ScriptUtil::Exec(FName("Seven"), ScriptUtil::End), 7},
	    {ScriptUtil::Exec(FName("Twice"), ScriptUtil::Int, 21, ScriptUtil::End), 42},
	    {ScriptUtil::Exec(FName("Mix"), ScriptUtil::Int, 3, ScriptUtil::Float, 2.5, ScriptUtil::Object,
	                      object, ScriptUtil::ClassPointer, nullptr, ScriptUtil::End),
	     1035},
	    {ScriptUtil::Exec(FName("Mix"), ScriptUtil::Int, 1, ScriptUtil::Float, 0.0, ScriptUtil::Pointer,
	                      nullptr, ScriptUtil::Object, object, ScriptUtil::End),
	     5010},
	    // An unknown tag takes no value: the next tag is read right after it.
	    {ScriptUtil::Exec(FName("Twice"), 99, ScriptUtil::Int, 4, ScriptUtil::End), 8},
	    // A function without a result leaves the prepared 0.
	    {ScriptUtil::Exec(FName("Nothing"), ScriptUtil::Int, 4, ScriptUtil::End), 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.result, c.expected);
	EXPECT_EQ(ScriptUtil::ArgumentStack.Size(), 0u);
}

TEST_F(ScriptUtilCalls, ANestedCallRestoresOnlyItsOwnSlots)
{
	// Outer's one slot stays on the stack while Nested runs Twice: 2*5 + 100*1 + 5.
	EXPECT_EQ(ScriptUtil::Exec(FName("Outer"), ScriptUtil::Int, 5, ScriptUtil::End), 115);
	EXPECT_EQ(ScriptUtil::ArgumentStack.Size(), 0u);
}

TEST_F(ScriptUtilCalls, FunctionsAreResolvedOnceUntilCleared)
{
	EXPECT_EQ(ScriptUtil::Exec(FName("Seven"), ScriptUtil::End), 7);
	ASSERT_EQ(ScriptUtil::FunctionCache.CountUsed(), 1u);
	// What the cache holds is what runs: no second look-up by name.
	ScriptUtil::FunctionCache.Insert(FName("Seven"), Method(ScriptUtilUnit(), "ScriptUtil", "Eight"));
	EXPECT_EQ(ScriptUtil::Exec(FName("Seven"), ScriptUtil::End), 8);
	ScriptUtil::Clear();
	EXPECT_EQ(ScriptUtil::FunctionCache.CountUsed(), 0u);
	EXPECT_EQ(ScriptUtil::Exec(FName("Seven"), ScriptUtil::End), 7);
}

TEST_F(ScriptUtilCalls, ErrorsPassThroughWithTheStackRestored)
{
	// Slots of an enclosing call stay where they are.
	ScriptUtil::ArgumentStack.Push(VMValue(1));
	try
	{
		ScriptUtil::Exec(FName("NoSuchUtility"), ScriptUtil::Int, 1, ScriptUtil::End);
		ADD_FAILURE() << "no error";
	}
	catch (const CRecoverableError &e)
	{
		EXPECT_STREQ(e.what(), "Call to undefined function ScriptUtil.NoSuchUtility");
	}
	EXPECT_EQ(ScriptUtil::ArgumentStack.Size(), 1u);
	EXPECT_EQ(ScriptUtil::FunctionCache.CountUsed(), 0u);

	EXPECT_THROW(ScriptUtil::Exec(FName("Divide"), ScriptUtil::Int, 0, ScriptUtil::End), CVMAbortException);
	EXPECT_EQ(ScriptUtil::ArgumentStack.Size(), 1u);
}
