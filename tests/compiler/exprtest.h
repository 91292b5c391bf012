// Expression trees built by hand, resolved in a class-scope or function context, emitted into a
// function that returns the value, and run on both interpreters; with the messages the compile
// printed and the disassembly of what it emitted.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testscope.h"
#include "vmtest_engines.h"
#include "framework/compiler/expression.h"
#include "framework/utility/printf.h"
#include "framework/utility/sourcelocation.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

inline FSourceLocation TestPos(int line = 1)
{
	return FSourceLocation(FString("expr.ks"), line);
}

// A value only known at run time: the constant is loaded into a fresh register, so that
// nothing folds it.
class FxRuntimeValue : public FxExpression
{
public:
	explicit FxRuntimeValue(FxConstant *value) : FxExpression(ExprKind::Nop, value->Position), Value(value)
	{
		ResultType = value->ResultType;
		Resolved = true;
	}
	~FxRuntimeValue() override { delete Value; }
	ExpEmit Emit(VMFunctionBuilder *build) override { return EmitLoadConstant(build, Value->Emit(build)); }

	FxConstant *Value;
};

// A variable: in a register of its own (the address of which is the register itself), or in
// memory at a fixed address.
class FxTestVariable : public FxExpression
{
public:
	FxTestVariable(PType *type, int32_t *memory, int init, bool writable = true)
	    : FxExpression(ExprKind::Nop, TestPos()), Memory(memory), Init(init), Writable(writable)
	{
		ResultType = type;
		Resolved = true;
	}
	int GetBitIndex() override { return Bit; }
	bool TakeAddress(FxCompileContext &, bool *writable) override
	{
		if (writable != nullptr) *writable = Writable;
		return true;
	}
	ExpEmit Emit(VMFunctionBuilder *build) override
	{
		if (Memory != nullptr)
		{
			ExpEmit address(build, REGT_POINTER);
			build->EmitBC(OP_LKP, address.RegIndex, build->GetConstantAddress(Memory));
			return address;
		}
		if (Reg < 0)
		{
			Reg = ExpEmit(build, ResultType->RegType, ResultType->RegCount).RegIndex;
			build->EmitLoadInt(Reg, Init);
		}
		ExpEmit reg(Reg, ResultType->RegType, false, true);
		reg.RegSpan = uint8_t(ResultType->RegCount);
		reg.AddressWanted = true;
		return reg;
	}
	int32_t *Memory;
	int Init;
	bool Writable;
	int Reg = -1;
	int Bit = -1; // a bool bit-field member: the bit within the byte at Memory
};

// Everything the compile printed, and the error and warning counts of one resolve.
class ExprTest : public VMPrintingTest
{
protected:
	static void SetUpTestSuite() { StartTestRegistry(); }
	// The registry goes down after each suite, as at a restart, so that it leaves nothing behind.
	static void TearDownTestSuite() { StopTestRegistry(); }

	void SetUp() override
	{
		VMPrintingTest::SetUp();
		ScriptErrorCount = 0;
		ScriptWarningCount = 0;
	}

	FxExpression *Resolve(FxExpression *expr, VersionInfo ver = {4, 13, 0}, bool decorate = false)
	{
		FxCompileContext ctx(NamespaceManager.GlobalSymbols(), static_cast<PContainerType *>(nullptr),
		                     decorate, ver);
		return expr->Resolve(ctx);
	}

	// Emits the resolved expression as the final return value of a fresh function.
	VMScriptFunction *Build(FxExpression *expr)
	{
		VMFunctionBuilder build(0);
		ExpEmit value = expr->Emit(&build);
		build.Emit(OP_RET, RET_FINAL, value.ParamFlags(), value.RegIndex);
		value.Free(&build);
		return Finish(build);
	}

	VMScriptFunction *Finish(VMFunctionBuilder &build)
	{
		auto func = new VMScriptFunction(FName("Expr.Test"));
		build.MakeFunction(func);
		func->PrintableName = "Expr.Test";
		func->QualifiedName = "Expr.Test";
		Functions.Push(func);
		return func;
	}

	static std::string Disassemble(VMScriptFunction *func)
	{
		char *buffer = nullptr;
		size_t size = 0;
		FILE *out = open_memstream(&buffer, &size);
		DumpInstructions(out, func->Code, int(func->CodeSize), func);
		fclose(out);
		std::string text(buffer, size);
		free(buffer);
		return text;
	}

	// The opcodes of the function, in order.
	static std::vector<int> Opcodes(VMScriptFunction *func)
	{
		std::vector<int> ops;
		for (int i = 0; i < func->CodeSize; ++i)
			ops.push_back(func->Code[i].op);
		return ops;
	}

	static bool HasSequence(VMScriptFunction *func, std::initializer_list<int> seq)
	{
		const std::vector<int> ops = Opcodes(func), want(seq);
		return std::search(ops.begin(), ops.end(), want.begin(), want.end()) != ops.end();
	}

	template <class T> static T Run(VMScriptFunction *func, VMEntryFunc entry)
	{
		func->EntryPoint = entry;
		T result{};
		VMReturn ret(&result);
		EXPECT_EQ(VMCall(func, nullptr, 0, &ret, 1), 1);
		return result;
	}

	// Builds `cond` as a condition: the function returns 1 when it holds, else 0.
	VMScriptFunction *BuildCondition(FxExpression *cond, bool invert = false)
	{
		VMFunctionBuilder build(0);
		FxJumpList yes, no;
		cond->EmitConditionJumps(&build, invert, yes, no);
		build.BackpatchListToHere(yes);
		build.EmitRetInt(0, true, 1);
		build.BackpatchListToHere(no);
		build.EmitRetInt(0, true, 0);
		return Finish(build);
	}

	// A node the test hands on without deleting it; deleted when the test ends, so that the
	// strings it holds are released.
	template <class T> T *Keep(T *node)
	{
		Kept.Push(node);
		return node;
	}

	void TearDown() override
	{
		for (FxExpression *node : Kept)
			delete node;
		Kept.Clear();
		VMPrintingTest::TearDown();
	}

	TDynArray<FxExpression *> Kept;
	FunctionScope Scope; // the functions a test builds go with it
	TDynArray<VMScriptFunction *> Functions;
};
