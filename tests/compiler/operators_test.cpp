// Arithmetic operators: one table of operand pairs folded at compile time and computed by the
// emitted instructions on both interpreters, which must agree; division by a constant 0; the
// result types of mixed signedness per language version; unary folds; and the type errors.
#include "framework/compiler/operators.h"

#include <cmath>

#include "exprtest.h"
#include "framework/utility/scanner.h"
#include "framework/scriptruntime/vm/vmerrors.h"

namespace
{

	// A value of a given type in fresh registers (its contents do not matter to the tests using it).
	class FxTypedValue : public FxExpression
	{
	public:
		// Starts out resolved and is not a constant, so an operator sees just a type and has
		// nothing to fold.
		explicit FxTypedValue(PType *type) : FxExpression(ExprKind::Nop, TestPos())
		{
			ResultType = type;
			Resolved = true;
		}
		ExpEmit Emit(VMFunctionBuilder *build) override
		{
			// Registers are reserved but never written, so functions built on this node are
			// inspected for their instructions and not run.
			return ExpEmit(build, ResultType->RegType, ResultType->RegCount);
		}
	};

	// One table row format for all three kinds: a double holds every 32-bit signed and unsigned
	// integer exactly.
	struct Operand
	{
		enum
		{
			Int,
			UInt,
			Float
		} Kind;
		double Value;

		// Returns a new node on each call, as a row needs its operands once for the fold and again
		// for each engine.
		FxConstant *Make() const
		{
			switch (Kind)
			{
			case Int:
				return new FxConstant(int(int64_t(Value)), TestPos());
			case UInt:
				// Going through int64_t keeps the full unsigned range: 4294967295.0 becomes
				// 4294967295 and then the unsigned value with all bits set.
				return new FxConstant(unsigned(int64_t(Value)), TestPos());
			default:
				return new FxConstant(Value, TestPos());
			}
		}
	};

	// Operators are either plain characters or scanner tokens. Whatever has no case of its own
	// becomes a shift, so a new operator needs a case above the default.
	FxExpression *MakeBinary(int op, FxExpression *l, FxExpression *r)
	{
		switch (op)
		{
		case '+':
		case '-':
			return new FxAddSub(op, l, r);
		case '*':
		case '/':
		case '%':
			return new FxMulDiv(op, l, r);
		case TK_MulMul:
			return new FxPow(l, r);
		case '&':
		case '|':
		case '^':
			return new FxBitOp(op, l, r);
		default:
			return new FxShift(op, l, r);
		}
	}

	using OperatorTest = ExprTest;

	// Each row is resolved once from constants, which must fold, and once per engine from
	// FxRuntimeValue operands, which must produce instructions. The engine results are compared
	// with the folded constant, and that constant with Expected.
	TEST_F(OperatorTest, FoldsAgreeWithTheVMBothWays)
	{
		constexpr auto I = Operand::Int;
		constexpr auto U = Operand::UInt;
		constexpr auto F = Operand::Float;
		struct Row
		{
			int Op;
			Operand Left, Right;
			double Expected; // the folded value; ignored for divisions by 0
			// The constant form must then be refused with a message, and the run-time form must
			// compile and abort when called.
			bool DivZero;
		};
		// Integer results wrap to 32 bits: the lowest int divided by -1 stays itself, and
		// 1073741824 * 4 is 2^32, so 0. Integer division truncates, -7 / 2 being -3 with remainder
		// -1, but the float modulus rounds the quotient down: -7.0 % 2.5 is -7 + 3 * 2.5 = 0.5.
		// Shift counts use their low five bits, so 1 << 33 shifts by 1 and gives 2. The unsigned
		// shift turns -8 (0xFFFFFFF8) into 0x7FFFFFFC, which is 2147483644.
		const Row rows[] = {
		    {'/', {I, -2147483648.0}, {I, -1}, -2147483648.0, false},
		    {'%', {I, -2147483648.0}, {I, -1}, 0, false},
		    {'/', {I, -7}, {I, 2}, -3, false},
		    {'%', {I, -7}, {I, 2}, -1, false},
		    {'/', {I, 7}, {I, 0}, 0, true},
		    {'%', {I, 7}, {I, 0}, 0, true},
		    {'+', {I, 2147483647}, {I, 1}, -2147483648.0, false},
		    {'-', {I, -2147483648.0}, {I, 1}, 2147483647, false},
		    {'*', {I, 1073741824}, {I, 4}, 0, false},
		    {TK_LShift, {I, 1}, {I, 33}, 2, false},
		    {TK_LShift, {I, 1}, {I, 31}, -2147483648.0, false},
		    {TK_RShift, {I, -8}, {I, 1}, -4, false},
		    {TK_URShift, {I, -8}, {I, 1}, 2147483644, false},
		    {'&', {I, 6}, {I, 3}, 2, false},
		    {'|', {I, 6}, {I, 3}, 7, false},
		    {'^', {I, 6}, {I, 3}, 5, false},
		    {'/', {U, 4294967295.0}, {U, 2}, 2147483647, false},
		    {'%', {U, 4294967295.0}, {U, 10}, 5, false},
		    {'+', {I, 3}, {F, 0.5}, 3.5, false},
		    {'%', {F, 7.0}, {F, 2.5}, 2.0, false},
		    {'%', {F, -7.0}, {F, 2.5}, 0.5, false},
		    {'/', {F, 1.0}, {F, 0.0}, 0, true},
		    {'/', {F, 1.0}, {F, 4.0}, 0.25, false},
		    {TK_MulMul, {I, 2}, {I, 10}, 1024.0, false},
		};
		for (const Row &row : rows)
		{
			SCOPED_TRACE(testing::Message()
			             << "op " << row.Op << " " << row.Left.Value << ", " << row.Right.Value);
			VMTestPrinted.clear();
			FxExpression *folded = Resolve(MakeBinary(row.Op, row.Left.Make(), row.Right.Make()));
			if (row.DivZero)
			{
				EXPECT_EQ(folded, nullptr);
				EXPECT_NE(VMTestPrinted.find("Division by 0"), std::string::npos) << VMTestPrinted;
			}
			else
			{
				ASSERT_NE(folded, nullptr) << VMTestPrinted;
				ASSERT_TRUE(folded->IsConstant());
				auto c = static_cast<FxConstant *>(folded);
				const bool isFloat = c->ResultType->RegType == REGT_FLOAT;
				// Unsigned results are read through the signed field too. That works because the
				// unsigned rows yield values that fit an int, the largest being 2147483647.
				EXPECT_EQ(isFloat ? c->Value.Float : double(c->Value.Int), row.Expected);
			}

			for (const VMTestEngine &e : VMTestEngines)
			{
				SCOPED_TRACE(e.Name);
				// Built anew for each engine, since the node is deleted at the end of each pass.
				FxExpression *runtime = Resolve(MakeBinary(row.Op, new FxRuntimeValue(row.Left.Make()),
				                                           new FxRuntimeValue(row.Right.Make())));
				// Holds for the zero divisors as well: the compiler cannot see the value, so only
				// the call may fail.
				ASSERT_NE(runtime, nullptr) << VMTestPrinted;
				VMScriptFunction *f = Build(runtime);
				if (row.DivZero)
				{
					// VMCall is used directly here, so the engine has to be chosen by setting the
					// entry point.
					f->EntryPoint = e.Entry;
					double d = 0;
					int i = 0;
					// The return slot has to match the register type of the result: an int for 7 /
					// 0, a double for 1.0 / 0.0.
					VMReturn ret = runtime->ResultType->RegType == REGT_FLOAT ? VMReturn(&d) : VMReturn(&i);
					EXPECT_THROW(VMCall(f, nullptr, 0, &ret, 1), CVMAbortException);
				}
				else if (runtime->ResultType->RegType == REGT_FLOAT)
				{
					// The folded node is known to be non-null here, because rows other than
					// divisions by 0 passed the assertion above.
					EXPECT_EQ(Run<double>(f, e.Entry), static_cast<FxConstant *>(folded)->Value.Float)
					    << Disassemble(f);
				}
				else
				{
					EXPECT_EQ(Run<int>(f, e.Entry), static_cast<FxConstant *>(folded)->Value.Int)
					    << Disassemble(f);
				}
				delete runtime;
			}
			// Null for the division-by-0 rows, where delete does nothing.
			delete folded;
		}
	}

	TEST_F(OperatorTest, UnsignedPlusSignedDependsOnTheVersion)
	{
		const struct
		{
			VersionInfo Version;
			bool Decorate;
			// Address of the global type pointer, dereferenced in the loop when the result is
			// compared.
			PType *const *Expected;
		} rows[] = {
		    {{4, 9, 0}, false, reinterpret_cast<PType *const *>(&BuiltinUInt32)},
		    {{4, 8, 0}, false, reinterpret_cast<PType *const *>(&BuiltinSInt32)},
		    {{4, 13, 0}, true, reinterpret_cast<PType *const *>(&BuiltinSInt32)},
		};
		for (const auto &row : rows)
		{
			FxExpression *sum =
			    Resolve(new FxAddSub('+', new FxTypedValue(BuiltinUInt32), new FxTypedValue(BuiltinSInt32)),
			            row.Version, row.Decorate);
			ASSERT_NE(sum, nullptr);
			EXPECT_EQ(sum->ResultType, *row.Expected);
			delete sum;
		}
	}

	TEST_F(OperatorTest, ShiftOfUnsignedBecomesLogicalFrom37)
	{
		for (VersionInfo ver : {VersionInfo{3, 7, 0}, VersionInfo{3, 6, 0}})
		{
			FxExpression *shift = Resolve(
			    new FxShift(TK_RShift, new FxTypedValue(BuiltinUInt32), new FxConstant(3, TestPos())), ver);
			ASSERT_NE(shift, nullptr);
			VMScriptFunction *f = Build(shift);
			// Written as not-less-than, so 3.7.0 itself already shifts logically and 3.6.0 still
			// shifts arithmetically.
			const bool logical = !(ver < VersionInfo{3, 7, 0});
			EXPECT_TRUE(HasSequence(f, {logical ? OP_SRL_RI : OP_SRA_RI})) << Disassemble(f);
			// Counted from the end: the last instruction returns the value and the one before it
			// is the shift.
			EXPECT_EQ(f->Code[Opcodes(f).size() - 2].c, 3); // the immediate count
			delete shift;
		}
	}

	TEST_F(OperatorTest, UnaryFolds)
	{
		// Gives null both for a refused expression and for one that resolved without folding, so
		// the assertions after each call catch either case.
		auto fold = [&](FxExpression *e) -> FxConstant *
		{
			FxExpression *r = Resolve(e);
			return r != nullptr && r->IsConstant() ? static_cast<FxConstant *>(r) : nullptr;
		};
		FxConstant *minusU = fold(new FxMinusSign(new FxConstant(5u, TestPos())));
		ASSERT_NE(minusU, nullptr);
		// Negation turns an unsigned operand into a signed result; an unsigned one could not hold
		// -5.
		EXPECT_EQ(minusU->ResultType, BuiltinSInt32);
		EXPECT_EQ(minusU->Value.Int, -5);
		FxConstant *minusMin = fold(new FxMinusSign(new FxConstant(INT32_MIN, TestPos())));
		ASSERT_NE(minusMin, nullptr);
		// The positive counterpart, 2147483648, does not fit an int, so the value wraps back to
		// itself.
		EXPECT_EQ(minusMin->Value.Int, INT32_MIN);
		FxConstant *minusZero = fold(new FxMinusSign(new FxConstant(0.0, TestPos())));
		ASSERT_NE(minusZero, nullptr);
		// Comparing with 0.0 would pass for either zero, so the sign bit is tested instead.
		EXPECT_TRUE(std::signbit(minusZero->Value.Float));
		FxConstant *notZero = fold(new FxUnaryNotBoolean(new FxConstant(0, TestPos())));
		ASSERT_NE(notZero, nullptr);
		EXPECT_EQ(notZero->ResultType, BuiltinBool);
		EXPECT_EQ(notZero->Value.Int, 1);
		FxConstant *complement = fold(new FxUnaryNotBitwise(new FxConstant(5, TestPos())));
		ASSERT_NE(complement, nullptr);
		EXPECT_EQ(complement->Value.Int, ~5);
		for (FxConstant *c : {minusU, minusMin, minusZero, notZero, complement})
			delete c;

		EXPECT_EQ(Resolve(new FxUnaryNotBitwise(new FxConstant(1.5, TestPos()))), nullptr);
		EXPECT_NE(VMTestPrinted.find("Integer type expected"), std::string::npos);
		// With the Decorate flag a float operand is accepted and truncated first: 1.5 becomes 1,
		// and ~1 is -2.
		FxConstant *decorate = static_cast<FxConstant *>(
		    Resolve(new FxUnaryNotBitwise(new FxConstant(1.5, TestPos())), {2, 0, 0}, true));
		ASSERT_NE(decorate, nullptr);
		EXPECT_EQ(decorate->Value.Int, -2);
		delete decorate;
	}

	TEST_F(OperatorTest, BooleanNotAsConditionEmitsNoXor)
	{
		for (const VMTestEngine &e : VMTestEngines)
		{
			// The value 3 matters because it is true without being 1: flipping its lowest bit
			// would give 2, which is still true.
			for (int value : {0, 3})
			{
				FxExpression *cond =
				    Resolve(new FxUnaryNotBoolean(new FxRuntimeValue(new FxConstant(value, TestPos()))));
				ASSERT_NE(cond, nullptr);
				// Built as a condition, the negation can be expressed by where the jumps go, so no
				// instruction has to compute a 0 or 1 for it.
				VMScriptFunction *f = BuildCondition(cond);
				EXPECT_FALSE(HasSequence(f, {OP_XOR_RK})) << Disassemble(f);
				EXPECT_EQ(Run<int>(f, e.Entry), value == 0 ? 1 : 0);
				delete cond;
			}
		}
	}

	TEST_F(OperatorTest, TypeErrors)
	{
		struct Row
		{
			// A function and not a node, so each expression is created only when its row is
			// reached.
			FxExpression *(*Make)();
			const char *Message;
		};
		const Row rows[] = {
		    {[]
		     { return MakeBinary('+', new FxTypedValue(BuiltinVector2), new FxTypedValue(BuiltinVector3)); },
		     "Incompatible operands for addition"},
		    {[] { return MakeBinary('-', new FxTypedValue(BuiltinString), new FxConstant(1, TestPos())); },
		     "Incompatible operands for subtraction"},
		    {[] { return MakeBinary('/', new FxConstant(2.0, TestPos()), new FxTypedValue(BuiltinVector3)); },
		     "Incompatible operands for division"},
		    // No instruction divides a scalar by a quaternion.
		    {[] { return MakeBinary('/', new FxConstant(2.0, TestPos()), new FxTypedValue(BuiltinQuat)); },
		     "Incompatible operands for division"},
		    {[] { return MakeBinary('%', new FxTypedValue(BuiltinVector2), new FxConstant(2.0, TestPos())); },
		     "Incompatible operands for modulus"},
		    {[] { return MakeBinary('&', new FxConstant(1.5, TestPos()), new FxConstant(1, TestPos())); },
		     "Integer operand expected"},
		    {[]
		     { return MakeBinary(TK_LShift, new FxTypedValue(BuiltinString), new FxConstant(1, TestPos())); },
		     "Incompatible operands for shift operation"},
		    {[] { return static_cast<FxExpression *>(new FxMinusSign(new FxTypedValue(BuiltinString))); },
		     "Numeric type expected"},
		};
		for (const Row &row : rows)
		{
			VMTestPrinted.clear();
			// A refused expression resolves to null, which leaves the test nothing to delete.
			EXPECT_EQ(Resolve(row.Make()), nullptr) << row.Message;
			EXPECT_NE(VMTestPrinted.find(row.Message), std::string::npos) << VMTestPrinted;
		}
	}

	TEST_F(OperatorTest, VectorPlusSmallerVectorKeepsTheThirdComponent)
	{
		FxExpression *sum =
		    Resolve(new FxAddSub('+', new FxTypedValue(BuiltinVector3), new FxTypedValue(BuiltinVector2)));
		ASSERT_NE(sum, nullptr);
		EXPECT_EQ(sum->ResultType, BuiltinVector3);
		delete sum;
		// The scalar is an int written on the left, yet the instruction expected below takes the
		// vector from a register and the scalar as a constant, so the product has to convert the
		// number and swap the operands.
		FxExpression *scaled =
		    Resolve(new FxMulDiv('*', new FxConstant(2, TestPos()), new FxTypedValue(BuiltinVector3)));
		ASSERT_NE(scaled, nullptr);
		EXPECT_EQ(scaled->ResultType, BuiltinVector3);
		VMScriptFunction *f = Build(scaled);
		EXPECT_TRUE(HasSequence(f, {OP_MULVF3_RK})) << Disassemble(f);
		delete scaled;
	}

} // namespace

namespace
{

	TEST_F(OperatorTest, IncrementsOfRegisterAndMemoryVariables)
	{
		for (const VMTestEngine &e : VMTestEngines)
		{
			SCOPED_TRACE(e.Name);
			// A null address makes the test variable live in a register, starting at the given
			// value. The prefix form returns the changed value, 42.
			FxExpression *pre =
			    Resolve(new FxPreIncrDecr(new FxTestVariable(BuiltinSInt32, nullptr, 41), TK_Incr));
			ASSERT_NE(pre, nullptr);
			EXPECT_EQ(Run<int>(Build(pre), e.Entry), 42);
			delete pre;

			FxExpression *post =
			    Resolve(new FxPostIncrDecr(new FxTestVariable(BuiltinSInt32, nullptr, 41), TK_Decr));
			ASSERT_NE(post, nullptr);
			VMScriptFunction *f = Build(post);
			// The old value has to be copied away before the addition changes the variable's
			// register, otherwise the result would be 40.
			EXPECT_TRUE(HasSequence(f, {OP_MOVE, OP_ADDI})) << Disassemble(f);
			EXPECT_EQ(Run<int>(f, e.Entry), 41); // the old value
			delete post;

			// Static storage keeps one fixed address for the compiled code to use. It is set to 7
			// again for each engine, because the increment leaves 8 behind.
			static int32_t storage;
			storage = 7;
			FxExpression *mem =
			    Resolve(new FxPostIncrDecr(new FxTestVariable(BuiltinSInt32, &storage, 0), TK_Incr));
			ASSERT_NE(mem, nullptr);
			EXPECT_EQ(Run<int>(Build(mem), e.Entry), 7);
			// The postfix result was the old 7; the new value must also have been written back to
			// memory.
			EXPECT_EQ(storage, 8);
			delete mem;
		}
		// As a statement, a register variable's postfix increment is one addi.
		auto statement = new FxPostIncrDecr(new FxTestVariable(BuiltinSInt32, nullptr, 1), TK_Incr);
		// Set before Resolve, so that the node knows from the start that nobody reads its value
		// and the saving copy can be left out.
		statement->ResultNeeded = false;
		FxExpression *resolved = Resolve(statement);
		// Emitted by hand because a statement has no value to return: the function ends in a
		// return of nothing.
		VMFunctionBuilder build(0);
		resolved->Emit(&build);
		build.Emit(OP_RET, RET_FINAL, REGT_NIL, 0);
		VMScriptFunction *f = Finish(build);
		// LI loads the starting value 1 of the variable, so the increment itself is the single
		// ADDI, without the MOVE seen above.
		EXPECT_EQ(Opcodes(f), (std::vector<int>{OP_LI, OP_ADDI, OP_RET})) << Disassemble(f);
		delete resolved;

		const struct
		{
			FxExpression *(*Make)();
			const char *Message;
		} refusals[] = {
		    {[]
		     {
			     return static_cast<FxExpression *>(
			         new FxPreIncrDecr(new FxTestVariable(BuiltinBool, nullptr, 0), TK_Incr));
		     },
		     "'++' is not allowed on type bool"},
		    {[] {
			     return static_cast<FxExpression *>(new FxPreIncrDecr(new FxConstant(1, TestPos()), TK_Decr));
		     },
		     "Expression must be a modifiable value"},
		    {[]
		     {
			     // The last argument, false, makes the variable read-only; the type alone would
			     // have been accepted.
			     return static_cast<FxExpression *>(
			         new FxPostIncrDecr(new FxTestVariable(BuiltinSInt32, nullptr, 0, false), TK_Incr));
		     },
		     "Expression must be a modifiable value"},
		};
		for (const auto &row : refusals)
		{
			VMTestPrinted.clear();
			EXPECT_EQ(Resolve(row.Make()), nullptr);
			EXPECT_NE(VMTestPrinted.find(row.Message), std::string::npos) << VMTestPrinted;
		}
	}

	TEST_F(OperatorTest, SizeAlignAndProducts)
	{
		// The size comes from the operand's type, so the node folds to a constant and the variable
		// is never read.
		FxExpression *size =
		    Resolve(new FxSizeAlign(new FxTestVariable(BuiltinVector3, nullptr, 0), TK_SizeOf));
		ASSERT_NE(size, nullptr);
		ASSERT_TRUE(size->IsConstant());
		EXPECT_EQ(static_cast<FxConstant *>(size)->Value.Int, int(BuiltinVector3->Size));
		delete size;
		EXPECT_EQ(Resolve(new FxSizeAlign(new FxConstant(1, TestPos()), TK_SizeOf)), nullptr);
		EXPECT_NE(VMTestPrinted.find("cannot determine size of a constant"), std::string::npos);
		// A sum is a temporary value without an address, so its alignment is refused although its
		// type is known.
		EXPECT_EQ(Resolve(new FxSizeAlign(
		              new FxAddSub('+', new FxTypedValue(BuiltinSInt32), new FxTypedValue(BuiltinSInt32)),
		              TK_AlignOf)),
		          nullptr);
		EXPECT_NE(VMTestPrinted.find("Operand must be addressable to determine alignment"),
		          std::string::npos);

		// The operands are single-precision vectors, but their dot product is typed as a 64-bit
		// float.
		FxExpression *dot = Resolve(
		    new FxDotCross(TK_Dot, new FxTypedValue(BuiltinFVector3), new FxTypedValue(BuiltinFVector3)));
		ASSERT_NE(dot, nullptr);
		EXPECT_EQ(dot->ResultType, BuiltinFloat64);
		VMScriptFunction *f = Build(dot);
		EXPECT_TRUE(HasSequence(f, {OP_DOTV3_RR})) << Disassemble(f);
		delete dot;
		// The same operand types that the dot product accepted are refused here.
		EXPECT_EQ(Resolve(new FxDotCross(TK_Cross, new FxTypedValue(BuiltinFVector3),
		                                 new FxTypedValue(BuiltinFVector3))),
		          nullptr);
		EXPECT_NE(VMTestPrinted.find("Incompatible operants for cross-product"), std::string::npos)
		    << VMTestPrinted;
	}

} // namespace
