// Assignments to register and memory variables, compound assignments that read the destination
// once through its recorded address, bit fields, conversions of the right side, and refusals.
#include "framework/compiler/assign.h"

#include "exprtest.h"
#include "framework/compiler/operators.h"

namespace
{

	using AssignTest = ExprTest;

	// Builds assignment trees by hand, resolves them, emits them as VM code and runs the code on
	// each entry of VMTestEngines, so that both the chosen opcodes and the effect are checked. An
	// FxTestVariable is the destination, in a register when its address is null and otherwise in
	// memory the test can read afterwards. Resolve may hand back another node than it was given,
	// so the tests go on with its result and delete that; null means the tree was refused, with
	// the reason in VMTestPrinted.
	TEST_F(AssignTest, ConstantIntoARegisterVariableIsOneLoad)
	{
		auto var = new FxTestVariable(BuiltinSInt32, nullptr, 1);
		FxExpression *assign = Resolve(new FxAssign(var, new FxConstant(5, TestPos())));
		ASSERT_NE(assign, nullptr);
		VMFunctionBuilder build(0);
		// Emitted by hand instead of through Build, because var has to be emitted again in the
		// same function to return its register after the store.
		assign->Emit(&build);
		// The variable's own register comes back as the function's value.
		ExpEmit now = var->Emit(&build);
		now.AddressWanted = false;
		build.Emit(OP_RET, RET_FINAL, now.ParamFlags(), now.RegIndex);
		VMScriptFunction *f = Finish(build);
		// Loading the constant into a temporary and copying it would show up here as an extra
		// move.
		EXPECT_EQ(Opcodes(f), (std::vector<int>{OP_LI, OP_LI, OP_RET})) << Disassemble(f);
		for (const VMTestEngine &e : VMTestEngines)
			EXPECT_EQ(Run<int>(f, e.Entry), 5);
		delete assign;
	}

	TEST_F(AssignTest, MemoryStoresAndCompoundAssignments)
	{
		static int32_t storage;
		for (const VMTestEngine &e : VMTestEngines)
		{
			storage = 0;
			FxExpression *plain = Resolve(new FxAssign(new FxTestVariable(BuiltinSInt32, &storage, 0),
			                                           new FxConstant(70000, TestPos())));
			// 70000 does not fit the 16-bit immediate of OP_LI, so it comes from the constant
			// table through OP_LK.
			ASSERT_NE(plain, nullptr);
			VMScriptFunction *f = Build(plain);
			EXPECT_TRUE(HasSequence(f, {OP_LK, OP_SW})) << Disassemble(f);
			EXPECT_EQ(Run<int>(f, e.Entry), 70000);
			EXPECT_EQ(storage, 70000);
			delete plain;

			// storage += 3, the destination read once through its address.
			auto self = new FxAssignSelf(TestPos());
			auto compound = new FxAssign(new FxTestVariable(BuiltinSInt32, &storage, 0),
			                             new FxAddSub('+', self, new FxConstant(3, TestPos())), true);
			// self and compound refer to each other, so the link can only be set once both exist,
			// and it has to be there before Resolve.
			self->OwnerAssignment = compound;
			FxExpression *resolved = Resolve(compound);
			ASSERT_NE(resolved, nullptr);
			VMScriptFunction *g = Build(resolved);
			const std::vector<int> ops = Opcodes(g);
			// A second OP_LKP would mean that the address was loaded again for the store. The
			// expected 70003 builds on the 70000 that the plain assignment left in storage.
			EXPECT_EQ(std::count(ops.begin(), ops.end(), OP_LKP), 1) << Disassemble(g);
			EXPECT_EQ(Run<int>(g, e.Entry), 70003);
			EXPECT_EQ(storage, 70003);
			delete resolved;
		}
	}

	TEST_F(AssignTest, BitFieldsWriteAndReadTheirBit)
	{
		static int32_t flags;
		for (const VMTestEngine &e : VMTestEngines)
		{
			flags = 0x11;
			auto var = new FxTestVariable(BuiltinBool, &flags, 0);
			var->Bit = 2;
			FxExpression *set = Resolve(new FxAssign(var, new FxConstant(true, TestPos())));
			ASSERT_NE(set, nullptr);
			VMScriptFunction *f = Build(set);
			EXPECT_TRUE(HasSequence(f, {OP_SBIT})) << Disassemble(f);
			Run<int>(f, e.Entry);
			// Bit 2 has the value 4, so 0x11 becomes 0x15; bits 0 and 4 must survive the write.
			EXPECT_EQ(flags, 0x15);
			delete set;
		}
	}

	TEST_F(AssignTest, RightSideIsConvertedToTheDestination)
	{
		static double target;
		auto var = new FxTestVariable(BuiltinFloat64, nullptr, 0);
		// The constructor takes an int32_t address, so the double is attached through a cast; the
		// variable's type stays BuiltinFloat64.
		var->Memory = reinterpret_cast<int32_t *>(&target);
		// FxRuntimeValue keeps the constant from being converted while resolving, which leaves the
		// OP_CAST to be found.
		FxExpression *assign = Resolve(new FxAssign(var, new FxRuntimeValue(new FxConstant(-3, TestPos()))));
		ASSERT_NE(assign, nullptr);
		VMScriptFunction *f = Build(assign);
		EXPECT_TRUE(HasSequence(f, {OP_CAST})) << Disassemble(f);
		for (const VMTestEngine &e : VMTestEngines)
		{
			target = 0;
			EXPECT_EQ(Run<double>(f, e.Entry), -3.0);
			EXPECT_EQ(target, -3.0);
		}
		delete assign;
	}

	TEST_F(AssignTest, Refusals)
	{
		const struct
		{
			FxExpression *(*Make)();
			const char *Message;
		} rows[] = {
		    {[]
		     {
			     auto self = new FxAssignSelf(TestPos());
			     auto a = new FxAssign(new FxTestVariable(BuiltinBool, nullptr, 0),
			                           new FxBitOp('|', self, new FxConstant(1, TestPos())), true);
			     self->OwnerAssignment = a;
			     return static_cast<FxExpression *>(a);
		     },
		     "Invalid modify/assign operation with a boolean operand"},
		    {[]
		     {
			     return static_cast<FxExpression *>(
			         new FxAssign(new FxConstant(1, TestPos()), new FxConstant(2, TestPos())));
		     },
		     "Expression must be a modifiable value"},
		    {[]
		     {
			     return static_cast<FxExpression *>(new FxAssign(
			         new FxTestVariable(BuiltinSInt32, nullptr, 0, false), new FxConstant(2, TestPos())));
		     },
		     "Expression must be a modifiable value"},
		    {[]
		     {
			     PType *array = NewArray(BuiltinSInt32, 3);
			     return static_cast<FxExpression *>(new FxAssign(new FxTestVariable(array, nullptr, 0),
			                                                     new FxTestVariable(array, nullptr, 0)));
		     },
		     "Cannot assign arrays"},
		    {[]
		     {
			     return static_cast<FxExpression *>(new FxAssign(
			         new FxTestVariable(BuiltinTextureID, nullptr, 0), new FxConstant(2, TestPos())));
		     },
		     "Cannot convert SInt4 to TextureID"},
		};
		for (const auto &row : rows)
		{
			// Two rows expect the same message, so text left from an earlier row could satisfy a
			// later one.
			VMTestPrinted.clear();
			EXPECT_EQ(Resolve(row.Make()), nullptr) << row.Message;
			EXPECT_NE(VMTestPrinted.find(row.Message), std::string::npos) << VMTestPrinted;
		}
	}

} // namespace
