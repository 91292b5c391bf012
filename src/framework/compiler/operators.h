// Unary and binary arithmetic operators. Operators are identified by scanner token codes (the
// characters for one-character operators). Constant operands fold with exactly the arithmetic
// the VM's instructions perform: wrapped two's-complement integers, the minimum value divided
// by -1 giving itself, a remainder by -1 giving 0, shift counts taken modulo 32.
#pragma once

#include "framework/compiler/conversions.h"

class FxPlusSign : public FxUnaryNode
{
public:
	explicit FxPlusSign(FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxMinusSign : public FxUnaryNode
{
public:
	explicit FxMinusSign(FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxUnaryNotBitwise : public FxUnaryNode
{
public:
	explicit FxUnaryNotBitwise(FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxUnaryNotBoolean : public FxUnaryNode
{
public:
	explicit FxUnaryNotBoolean(FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
	void EmitConditionJumps(VMFunctionBuilder *build, bool invert, FxJumpList &yes, FxJumpList &no) override;
};

// The base of every binary operator.
class FxBinary : public FxExpression
{
public:
	FxBinary(int op, FxExpression *left, FxExpression *right);
	~FxBinary() override;

	// Unifies the operand types and sets ResultType; false after an error (the node is gone).
	bool UnifyOperands(FxCompileContext &ctx, bool forceInt, bool shift = false);

	int Operator;
	FxExpression *LeftOperand;
	FxExpression *RightOperand;

protected:
	// Resolves both operands; false (the node gone) when either failed.
	bool ResolveOperands(FxCompileContext &ctx);
	FxExpression *Fail();
	FxExpression *Fold(FxExpression *constant);
	// Both operands constant: the node folds to the Int constant of its operator's result.
	FxExpression *FoldIntegers();
	bool BothConstant() const { return LeftOperand->IsConstant() && RightOperand->IsConstant(); }
};

class FxAddSub : public FxBinary
{
public:
	using FxBinary::FxBinary;
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxMulDiv : public FxBinary
{
public:
	using FxBinary::FxBinary;
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	// Fixed when the node resolves: a conversion to another integer type later retypes the node
	// in place, and the division must still be the one of its operands.
	bool UnsignedDivision = false;
};

class FxPow : public FxBinary
{
public:
	FxPow(FxExpression *left, FxExpression *right);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxBitOp : public FxBinary
{
public:
	FxBitOp(int op, FxExpression *left, FxExpression *right);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxShift : public FxBinary
{
public:
	FxShift(int op, FxExpression *left, FxExpression *right);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

// The integer arithmetic of the VM's instructions for one operator, shared by the folds and the
// tests that compare them with the run-time results. `divzero` is set (and 0 returned) for a
// division or remainder by 0.
int32_t FoldIntOperation(int op, int32_t x, int32_t y, bool isUnsigned, bool &divzero);
double FoldFloatOperation(int op, double x, double y, bool &divzero);

// ---- comparisons ----

class FxCompareRel : public FxBinary
{
public:
	using FxBinary::FxBinary;
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
	void EmitConditionJumps(VMFunctionBuilder *build, bool invert, FxJumpList &yes, FxJumpList &no) override;

	PType *ComparedType = nullptr;

private:
	ExpEmit EmitCommon(VMFunctionBuilder *build, bool invert, bool asValue);
};

class FxCompareEq : public FxBinary
{
public:
	using FxBinary::FxBinary;
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
	void EmitConditionJumps(VMFunctionBuilder *build, bool invert, FxJumpList &yes, FxJumpList &no) override;

private:
	ExpEmit EmitCommon(VMFunctionBuilder *build, bool invert, bool asValue);
};

class FxLtGtEq : public FxBinary
{
public:
	FxLtGtEq(FxExpression *left, FxExpression *right);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

// ---- logic, concatenation, conditional ----

class FxBinaryLogical : public FxExpression
{
public:
	FxBinaryLogical(int op, FxExpression *left, FxExpression *right);
	~FxBinaryLogical() override;
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	int Operator;
	FxExpression *LeftOperand;
	FxExpression *RightOperand;
	FxExpressionList Operands;
};

class FxConcat : public FxBinary
{
public:
	FxConcat(FxExpression *left, FxExpression *right);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxConditional : public FxExpression
{
public:
	FxConditional(FxExpression *condition, FxExpression *whenTrue, FxExpression *whenFalse);
	~FxConditional() override;
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Condition;
	FxExpression *WhenTrue;
	FxExpression *WhenFalse;
};

// ---- sizes, products ----

// Never survives Resolve: an addressable operand folds to its type's size or alignment.
class FxSizeAlign : public FxUnaryNode
{
public:
	FxSizeAlign(FxExpression *operand, int op);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *) override { return ExpEmit(); }

	int Operator;
};

class FxDotCross : public FxExpression
{
public:
	FxDotCross(int op, FxExpression *left, FxExpression *right);
	~FxDotCross() override;
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	int Operator;
	FxExpression *LeftOperand;
	FxExpression *RightOperand;
};

// ---- increments ----

class FxPreIncrDecr : public FxUnaryNode
{
public:
	FxPreIncrDecr(FxExpression *operand, int op);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool TakeAddress(FxCompileContext &ctx, bool *writable) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	int Operator;
	bool AddressTaken = false;
	bool OperandWritable = false;
};

class FxPostIncrDecr : public FxUnaryNode
{
public:
	FxPostIncrDecr(FxExpression *operand, int op);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	int Operator;
};
