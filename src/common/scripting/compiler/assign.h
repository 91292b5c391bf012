// Assignment: plain and compound. A compound assignment's right side reads the destination
// through FxAssignSelf, so the destination's address is computed once.
#pragma once

#include "conversions.h"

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
