// Calls of script and native functions once the callee is known: argument placement (named
// arguments, defaults), conversion by value, out and reference, and the call sequence.
#pragma once

#include "framework/compiler/identifiers.h"

// An argument given by name: `name: value`.
class FxNamedNode : public FxExpression
{
public:
	FxNamedNode(FName name, FxExpression *value, const FSourceLocation &pos)
	    : FxExpression(ExprKind::NamedNode, pos), Name(name), Value(value)
	{
	}
	~FxNamedNode() override { delete Value; }

	// Only a call takes names; anywhere else the name is an error.
	FxExpression *Resolve(FxCompileContext &) override
	{
		Position.Report(MSG_Error, "Named arguments not supported here");
		delete this;
		return nullptr;
	}

	FName Name;
	FxExpression *Value;
};

class FxVMFunctionCall : public FxExpression
{
public:
	FxVMFunctionCall(FxExpression *self, PFunction *func, FxExpressionList &args, const FSourceLocation &pos,
	                 bool novirtual);
	~FxVMFunctionCall() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	PPrototype *GetReturnPrototype() override;
	// A body that is only an argument-less call of a non-virtual function can be that function.
	VMFunction *DirectCallTarget(PFunction *callingfunc, const VersionInfo &ver) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
	// The callee's version and deprecation against the code's language version.
	bool CheckAccessibility(const VersionInfo &ver);

	bool NoVirtual;
	bool HasStringArgs = false;
	FxExpression *Object;
	int WantedResults = 0;
	TDynArray<ExpEmit> ResultRegisters;
	PFunction *CallingFunction = nullptr;
	// The side the calling code runs on, checked at run time against the object of a
	// virtual-scope callee whose class the compiler cannot know the side of.
	int CallerSide = 0;
	bool PointerCall;
	FxExpressionList Arguments;
	PFunction *Function;

private:
	bool PlaceArguments(FxCompileContext &ctx, unsigned implicit, unsigned declared, bool varargs);
	FxExpression *DefaultArgument(unsigned slot, PType *type, uint32_t argflags);
	const TDynArray<VMTypedValue> *Defaults = nullptr;
};

// The scope side of the code in `func` (null outside any function): its own side, or for a
// virtual-scope function and for code outside a function, the side of its class (`owner` when
// the function names none).
int ScopeSideOfCaller(PFunction *func, PContainerType *owner);
