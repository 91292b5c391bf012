// Function bodies built by hand and compiled through the build queue (arguments, extra stack
// space, the implicit return), with stand-ins for the names the bodies use.
#pragma once

#include <vector>

#include "framework/console/cvars.h"
#include "exprtest.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/compiler/variables.h"

EXTERN_CVAR(Bool, vm_jit);

// The function's argument `Index`, as name resolution will find it.
class FxArgument : public FxExpression
{
public:
	explicit FxArgument(int index) : FxExpression(ExprKind::Nop, TestPos()), Index(index) {}
	FxExpression *Resolve(FxCompileContext &ctx) override
	{
		auto local = new FxLocalVariable(ctx.ArgumentDeclarations[Index], Position);
		delete this;
		return local->Resolve(ctx);
	}
	int Index;
};

// The local its declaration made, looked up when resolved (as a later statement sees it).
class FxLocalNamed : public FxExpression
{
public:
	explicit FxLocalNamed(const char *name) : FxExpression(ExprKind::Nop, TestPos()), Name(name) {}
	FxExpression *Resolve(FxCompileContext &ctx) override
	{
		FxLocalVariableDeclaration *decl = ctx.CurrentBlock->FindLocalVariable(Name);
		delete this;
		return decl != nullptr ? (new FxLocalVariable(decl, TestPos()))->Resolve(ctx) : nullptr;
	}
	FName Name;
};

inline PPrototype *Proto(std::initializer_list<PType *> rets, std::initializer_list<PType *> args = {})
{
	TDynArray<PType *> r, a;
	for (PType *t : rets)
		r.Push(t);
	for (PType *t : args)
		a.Push(t);
	return NewPrototype(r, a);
}

class BodyTest : public ExprTest
{
protected:
	void SetUp() override
	{
		ExprTest::SetUp();
		*vm_jit = false;
	}

	// Compiles the body as function `name` with the given prototype; null when it failed.
	VMScriptFunction *Compile(FxExpression *body, PPrototype *proto, TDynArray<uint32_t> argflags = {},
	                          VersionInfo ver = {4, 13, 0})
	{
		auto func = new PFunction(nullptr, FName("VarTest"));
		TDynArray<FName> names;
		for (unsigned i = 0; i < proto->ArgumentTypes.Size(); ++i)
			names.Push(NAME_None);
		while (argflags.Size() < proto->ArgumentTypes.Size())
			argflags.Push(0);
		func->AddVariant(proto, argflags, names, nullptr, 0, 0);
		const int errors = ScriptErrorCount;
		auto sfunc = static_cast<VMScriptFunction *>(FunctionBuildList.AddFunction(
		    NamespaceManager.GlobalSymbols(), ver, func, body, "VarTest.Body", false, -1, 0, -1));
		FunctionBuildList.Build();
		return ScriptErrorCount == errors && sfunc->Code != nullptr ? sfunc : nullptr;
	}

	template <class T>
	static T Call(VMScriptFunction *func, VMEntryFunc entry, std::initializer_list<VMValue> args = {})
	{
		func->EntryPoint = entry;
		T result{};
		VMReturn ret(&result);
		std::vector<VMValue> params(args);
		VMCall(func, params.data(), int(params.size()), &ret, 1);
		return result;
	}
};
