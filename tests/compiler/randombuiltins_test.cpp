// The random-number builtins, built by hand and compiled through the build queue: the draws match
// the same named generator used from C++, bounds in either order stay in range, the full 32-bit
// span draws without a modulo by zero, and RandomPick jumps through its table.
#include "framework/compiler/randombuiltins.h"

#include <climits>
#include <set>

#include "bodytest.h"
#include "framework/scriptruntime/vm/builtinnatives.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/random.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{

	class RandomBuiltins : public BodyTest
	{
	protected:
		static void SetUpTestSuite()
		{
			BodyTest::SetUpTestSuite();
			if (RUNTIME_CLASS(DObject)->VMType == nullptr) NewClassType(RUNTIME_CLASS(DObject));
		}

		// A function returning `value`, with `args` int arguments.
		VMScriptFunction *CompileReturn(FxExpression *value, PType *ret,
		                                std::initializer_list<PType *> args = {})
		{
			auto body = new FxCompoundStatement(TestPos());
			body->Add(new FxReturnStatement(value, TestPos()));
			return Compile(body, Proto({ret}, args));
		}

		static FxExpression *Int(int v) { return new FxConstant(v, TestPos()); }

		// A generator of its own for each test, reseeded so that both engines see the same draws.
		static FNamedRNG *Dice(const char *name, int seed)
		{
			FNamedRNG *rng = FNamedRNG::FindOrCreate(name);
			rng->Reseed(seed);
			return rng;
		}
	};

	TEST_F(RandomBuiltins, RandomDrawsTheNamedGeneratorsSequenceWithinItsBounds)
	{
		struct Row
		{
			int A, B;      // the bounds as written
			int Lo, Hi;    // what the draws stay within
			bool Constant; // bounds as constants or as arguments known only at run time
		};
		const Row rows[] = {
		    {5, 1, 1, 5, true},      {1, 5, 1, 5, false},    {3, 3, 3, 3, true},
		    {-7, -2, -7, -2, false}, {0, 255, 0, 255, true}, {INT_MIN, INT_MAX, INT_MIN, INT_MAX, false},
		};
		for (const Row &row : rows)
		{
			SCOPED_TRACE(testing::Message() << row.A << ".." << row.B);
			FNamedRNG *rng = FNamedRNG::FindOrCreate("ScriptDice");
			FxExpression *node =
			    row.Constant ? new FxRandom(rng, Int(row.A), Int(row.B), TestPos(), false)
			                 : new FxRandom(rng, new FxArgument(0), new FxArgument(1), TestPos(), false);
			VMScriptFunction *func = CompileReturn(node, BuiltinSInt32, {BuiltinSInt32, BuiltinSInt32});
			ASSERT_NE(func, nullptr) << VMTestPrinted;
			const uint32_t span = uint32_t(row.Hi) - uint32_t(row.Lo) + 1;
			for (const VMTestEngine &engine : VMTestEngines)
			{
				SCOPED_TRACE(engine.Name);
				rng->Reseed(42);
				std::vector<int> drawn;
				for (int i = 0; i < 200; ++i)
				{
					const int v = Call<int>(func, engine.Entry, {VMValue(row.A), VMValue(row.B)});
					EXPECT_GE(v, row.Lo);
					EXPECT_LE(v, row.Hi);
					drawn.push_back(v);
				}
				// The C++ use of the generator of that name and seed draws the same numbers.
				FNamedRNG *same = FNamedRNG::FindOrCreate("ScriptDice");
				ASSERT_EQ(same, rng);
				same->Reseed(42);
				for (int v : drawn)
				{
					const uint32_t r = same->GenRand32();
					ASSERT_EQ(v, int32_t(uint32_t(row.Lo) + (span != 0 ? r % span : r)));
				}
			}
		}
	}

	TEST_F(RandomBuiltins, FullSpanDrawsEveryIntWithoutTrapping)
	{
		// hi - lo + 1 wraps to 0 for the whole int range: each output of the generator is a result.
		FNamedRNG *rng = Dice("FullSpan", 1);
		VMScriptFunction *func =
		    CompileReturn(new FxRandom(rng, Int(INT_MIN), Int(INT_MAX), TestPos(), false), BuiltinSInt32);
		ASSERT_NE(func, nullptr) << VMTestPrinted;
		for (const VMTestEngine &engine : VMTestEngines)
		{
			SCOPED_TRACE(engine.Name);
			int negative = 0, positive = 0;
			for (int i = 0; i < 100000; ++i)
			{
				const int v = Call<int>(func, engine.Entry);
				(v < 0 ? negative : positive)++;
			}
			EXPECT_GT(negative, 45000);
			EXPECT_GT(positive, 45000);
		}
		EXPECT_EQ(BuiltinRandomDraw(Dice("FullSpan", 9), INT_MAX, INT_MIN),
		          int32_t(uint32_t(INT_MIN) + Dice("FullSpan", 9)->GenRand32()));
	}

	TEST_F(RandomBuiltins, EqualBoundsStillAdvanceTheGenerator)
	{
		FNamedRNG *rng = Dice("Advance", 3);
		VMScriptFunction *func =
		    CompileReturn(new FxRandom(rng, Int(3), Int(3), TestPos(), false), BuiltinSInt32);
		ASSERT_NE(func, nullptr) << VMTestPrinted;
		FSFMTGenerator reference = *rng; // the C++ view of the same state
		for (int i = 0; i < 30; ++i)
		{
			EXPECT_EQ(Call<int>(func, VMTestEngines[i % 2].Entry), 3);
			reference.GenRand32();
			ASSERT_EQ(rng->idx, reference.idx);
		}
		EXPECT_EQ(rng->GenRand32(), reference.GenRand32());
	}

	TEST_F(RandomBuiltins, FRandomHasThirtyRandomBitsInHalfOpenRange)
	{
		FNamedRNG *rng = FNamedRNG::FindOrCreate("Fraction");
		// Bounds written the wrong way round, one an int: [0, 1).
		VMScriptFunction *func = CompileReturn(
		    new FxFRandom(rng, Int(1), new FxConstant(0.0, TestPos()), TestPos()), BuiltinFloat64);
		ASSERT_NE(func, nullptr) << VMTestPrinted;
		for (const VMTestEngine &engine : VMTestEngines)
		{
			SCOPED_TRACE(engine.Name);
			rng->Reseed(11);
			FSFMTGenerator reference = *rng;
			for (int i = 0; i < 500; ++i)
			{
				const double v = Call<double>(func, engine.Entry);
				EXPECT_GE(v, 0.0);
				EXPECT_LT(v, 1.0);
				ASSERT_EQ(v, double(reference.GenRand32() & 0x3fffffff) / 1073741824.0);
			}
		}
	}

	TEST_F(RandomBuiltins, Random2MasksTwoDrawsAndSubtracts)
	{
		FNamedRNG *rng = FNamedRNG::FindOrCreate("Spread");
		VMScriptFunction *full = CompileReturn(new FxRandom2(rng, nullptr, TestPos(), false), BuiltinSInt32);
		VMScriptFunction *none = CompileReturn(new FxRandom2(rng, Int(0), TestPos(), false), BuiltinSInt32);
		ASSERT_NE(full, nullptr) << VMTestPrinted;
		ASSERT_NE(none, nullptr) << VMTestPrinted;
		for (const VMTestEngine &engine : VMTestEngines)
		{
			SCOPED_TRACE(engine.Name);
			rng->Reseed(5);
			FSFMTGenerator reference = *rng;
			int low = 0, high = 0;
			for (int i = 0; i < 2000; ++i)
			{
				const int v = Call<int>(full, engine.Entry);
				const int r1 = int(reference.GenRand32() & 255);
				const int r2 = int(reference.GenRand32() & 255);
				ASSERT_EQ(v, r1 - r2);
				low = std::min(low, v);
				high = std::max(high, v);
			}
			EXPECT_LT(low, -200);
			EXPECT_GT(high, 200);
			// Mask 0 yields 0 and still draws twice.
			EXPECT_EQ(Call<int>(none, engine.Entry), 0);
			reference.GenRand32();
			reference.GenRand32();
			EXPECT_EQ(rng->GenRand32(), reference.GenRand32());
		}
	}

	TEST_F(RandomBuiltins, RandomPickJumpsThroughATableToOneChoice)
	{
		FNamedRNG *rng = FNamedRNG::FindOrCreate("Picker");
		{
			// One choice: the draw, a one-entry table and a load of 7.
			FxExpressionList one;
			one.Push(Int(7));
			VMScriptFunction *func =
			    CompileReturn(new FxRandomPick(rng, one, false, TestPos(), false), BuiltinSInt32);
			ASSERT_NE(func, nullptr) << VMTestPrinted;
			EXPECT_EQ(one.Size(), 0u);
			EXPECT_TRUE(HasSequence(func, {OP_IJMP, OP_JMP, OP_LI})) << Disassemble(func);
			for (const VMTestEngine &engine : VMTestEngines)
				EXPECT_EQ(Call<int>(func, engine.Entry), 7);
		}
		{
			// A choice known only at run time is evaluated only when picked.
			FxExpressionList three;
			three.Push(Int(10));
			three.Push(new FxArgument(0));
			three.Push(Int(30));
			VMScriptFunction *func = CompileReturn(new FxRandomPick(rng, three, false, TestPos(), false),
			                                       BuiltinSInt32, {BuiltinSInt32});
			ASSERT_NE(func, nullptr) << VMTestPrinted;
			const int choices[] = {10, 20, 30};
			for (const VMTestEngine &engine : VMTestEngines)
			{
				SCOPED_TRACE(engine.Name);
				rng->Reseed(8);
				FSFMTGenerator reference = *rng;
				std::set<int> seen;
				for (int i = 0; i < 300; ++i)
				{
					const int v = Call<int>(func, engine.Entry, {VMValue(20)});
					ASSERT_EQ(v, choices[reference.GenRand32() % 3]);
					seen.insert(v);
				}
				EXPECT_EQ(seen.size(), 3u);
			}
		}
		{
			// The float form loads its constants as floats.
			FxExpressionList two;
			two.Push(Int(1));
			two.Push(Int(2));
			VMScriptFunction *func =
			    CompileReturn(new FxRandomPick(rng, two, true, TestPos(), false), BuiltinFloat64);
			ASSERT_NE(func, nullptr) << VMTestPrinted;
			EXPECT_TRUE(HasSequence(func, {OP_LKF, OP_JMP, OP_LKF})) << Disassemble(func);
			for (const VMTestEngine &engine : VMTestEngines)
			{
				std::set<double> seen;
				for (int i = 0; i < 100; ++i)
					seen.insert(Call<double>(func, engine.Entry));
				EXPECT_EQ(seen, (std::set<double>{1.0, 2.0}));
			}
		}
	}

	TEST_F(RandomBuiltins, SetRandomSeedReseedsOnlyItsGenerator)
	{
		FNamedRNG *a = FNamedRNG::FindOrCreate("SeedA"), *b = Dice("SeedB", 77);
		auto body = new FxCompoundStatement(TestPos());
		auto seed = new FxRandomSeed(a, Int(5), TestPos(), false);
		body->Add(seed);
		body->Add(new FxReturnStatement(new FxRandom(a, Int(0), Int(1000000), TestPos(), false), TestPos()));
		VMScriptFunction *func = Compile(body, Proto({BuiltinSInt32}));
		ASSERT_NE(func, nullptr) << VMTestPrinted;
		FSFMTGenerator rb = *b;
		a->Reseed(5);
		const int expected = int(a->GenRand32() % 1000001);
		for (const VMTestEngine &engine : VMTestEngines)
		{
			a->GenRand32();
			EXPECT_EQ(Call<int>(func, engine.Entry), expected);
		}
		EXPECT_EQ(b->GenRand32(), rb.GenRand32());
	}

	TEST_F(RandomBuiltins, FailedOperandsDestroyTheNodeAfterBothReport)
	{
		FNamedRNG *rng = FNamedRNG::FindOrCreate("");
		EXPECT_EQ(rng, &pr_exrandom);
		FxExpression *r = Resolve(new FxRandom(rng, new FxConstant("one", TestPos()),
		                                       new FxConstant("two", TestPos()), TestPos(), false));
		EXPECT_EQ(r, nullptr);
		EXPECT_EQ(ScriptErrorCount, 2) << VMTestPrinted;

		FxExpressionList picks;
		picks.Push(Int(1));
		picks.Push(new FxConstant("xy", TestPos()));
		ScriptErrorCount = 0;
		EXPECT_EQ(Resolve(new FxRandomPick(rng, picks, false, TestPos(), false)), nullptr);
		EXPECT_EQ(ScriptErrorCount, 1) << VMTestPrinted;
	}

} // namespace

namespace
{
	class RandomPickLimit : public RandomBuiltins
	{
	};

	// The table's length is a 16-bit operand: one choice more is refused, not emitted short.
	TEST_F(RandomPickLimit, APickOfMoreChoicesThanItsTableHoldsIsRefused)
	{
		FNamedRNG *rng = FNamedRNG::FindOrCreate("Picker");
		for (unsigned count : {MaxRandomPickChoices, MaxRandomPickChoices + 1})
		{
			FxExpressionList many;
			for (unsigned i = 0; i < count; i++)
				many.Push(Int(int(i % 3)));
			VMScriptFunction *func =
			    CompileReturn(new FxRandomPick(rng, many, false, TestPos(), false), BuiltinSInt32);
			if (count == MaxRandomPickChoices)
			{
				EXPECT_NE(func, nullptr) << VMTestPrinted;
				continue;
			}
			EXPECT_EQ(func, nullptr);
			EXPECT_NE(VMTestPrinted.find("Too many choices for a random pick (65536, at most 65535)"),
			          std::string::npos)
			    << VMTestPrinted;
		}
	}
} // namespace
