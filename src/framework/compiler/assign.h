// Assignment: plain and compound, and of several results of one call. A compound assignment's
// right side reads the destination through FxAssignSelf, so the destination's address is
// computed once.
#pragma once

#include "framework/compiler/conversions.h"

class FxAssign : public FxExpression
{
public:
	FxAssign(FxExpression *destination, FxExpression *source, bool isCompound = false);
	~FxAssign() override;
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Destination;
	FxExpression *Source;
	int BitIndex = -1;
	bool DestinationWritable = false;
	bool IsCompound;
	ExpEmit DestinationAddress;
};

class FxAssignSelf : public FxExpression
{
public:
	explicit FxAssignSelf(const FSourceLocation &pos);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxAssign *OwnerAssignment = nullptr;
};

// [a, b] = F(): each result of the call lands in a temporary that lives in the call's result
// register and is assigned to its destination with the usual conversions.
class FxMultiAssign : public FxExpression
{
public:
	FxMultiAssign(FxExpressionList &destinations, FxExpression *call, const FSourceLocation &pos);
	~FxMultiAssign() override;
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxCompoundStatement *Temporaries;
	FxExpressionList Destinations;
	FxExpression *Call;
};

// let [a, b] = F(): declares the variables with the call's result types, then assigns them.
class FxMultiAssignDecl : public FxExpression
{
public:
	FxMultiAssignDecl(FxExpressionList &declared, FxExpression *call, const FSourceLocation &pos);
	~FxMultiAssignDecl() override;
	FxExpression *Resolve(FxCompileContext &ctx) override;

	FxExpressionList Declared;
	FxExpression *Call;
};
