// Object creation and the class queries: New, GetClass, GetParentClass, GetClassName and
// IsAbstract. The call resolution builds them; the queries read the class descriptor with one or
// two loads, New calls a native of Object (builtinnatives.h) that checks what the compiler could not.
#pragma once

#include "framework/compiler/conversions.h"

class PFunction;

class FxNew : public FxUnaryNode
{
public:
	// The class operand is cast to a class pointer restricted to Object.
	explicit FxNew(FxExpression *classval);

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	PFunction *CallingFunction = nullptr;
	// The caller's scope side, passed to the native when the class is only known at run time.
	int CallerSide = 0;
	bool ConstantClass = false;
};

class FxGetClass : public FxUnaryNode
{
public:
	explicit FxGetClass(FxExpression *self);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

// Of an object or of a class pointer.
class FxGetParentClass : public FxUnaryNode
{
public:
	explicit FxGetParentClass(FxExpression *self);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

// Of an object or of a class pointer.
class FxGetClassName : public FxUnaryNode
{
public:
	explicit FxGetClassName(FxExpression *self);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxIsAbstract : public FxUnaryNode
{
public:
	explicit FxIsAbstract(FxExpression *self);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};
