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

#include "../vm/testscope.h"
#include "../vm/vmtest_engines.h"
#include "expression.h"
#include "printf.h"
#include "sourcelocation.h"
#include "vmbuilder.h"

inline FSourceLocation TestPos(int line = 1)
{
	return FSourceLocation(FString("expr.ks"), line);
}

// Everything the compile printed, and the error and warning counts of one resolve.
class ExprTest : public VMPrintingTest
{
protected:
	static void SetUpTestSuite() { StartTestRegistry(); }

	void SetUp() override
	{
		VMPrintingTest::SetUp();
		ScriptErrorCount = 0;
		ScriptWarningCount = 0;
	}

	FxExpression *Resolve(FxExpression *expr, VersionInfo ver = { 4, 13, 0 }, bool decorate = false)
	{
		FxCompileContext ctx(NamespaceManager.GlobalSymbols(), static_cast<PContainerType *>(nullptr), decorate, ver);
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
		for (int i = 0; i < func->CodeSize; ++i) ops.push_back(func->Code[i].op);
		return ops;
	}

	static bool HasSequence(VMScriptFunction *func, std::initializer_list<int> seq)
	{
		const std::vector<int> ops = Opcodes(func), want(seq);
		return std::search(ops.begin(), ops.end(), want.begin(), want.end()) != ops.end();
	}

	template<class T>
	static T Run(VMScriptFunction *func, VMEntryFunc entry)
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

	FunctionScope Scope; // the functions a test builds go with it
	TDynArray<VMScriptFunction *> Functions;
};
