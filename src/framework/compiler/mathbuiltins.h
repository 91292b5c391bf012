// The calls that compile inline instead of calling: the float maths of the flop instruction,
// absolute value, arc tangents, minimum and maximum (and clamp), the vector and quaternion
// methods, the length of a string and the colour literal. Call resolution (functioncalls.h)
// builds them; each folds constants with the same functions the VM runs.
#pragma once

#include "framework/compiler/conversions.h"

// Exp ... Round: one flop instruction, or a constant for a constant argument.
class FxFlopFunctionCall : public FxExpression
{
public:
	FxFlopFunctionCall(int index, FxExpressionList &args, const FSourceLocation &pos);

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	// The table index of a flop function's name, or -1.
	static int FindFunction(FName name);

	int Index;
	FxExpressionList Arguments;
};

class FxAbs : public FxUnaryNode
{
public:
	explicit FxAbs(FxExpression *operand) : FxUnaryNode(ExprKind::Abs, operand) {}

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

// atan2(y, x) in degrees.
class FxATan2 : public FxExpression
{
public:
	FxATan2(FxExpression *y, FxExpression *x, const FSourceLocation &pos);
	~FxATan2() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *YValue;
	FxExpression *XValue;
};

// The angle of a vector's x-y part in degrees.
class FxATan2Vec : public FxExpression
{
public:
	FxATan2Vec(FxExpression *vector, const FSourceLocation &pos);
	~FxATan2Vec() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Vector;
};

class FxMinMax : public FxExpression
{
public:
	// Takes the list's elements; `type` is NAME_Min or NAME_Max.
	FxMinMax(FxExpressionList &expr, FName type, const FSourceLocation &pos);

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpressionList Choices;
	FName Type;
	// Fixed when the node resolves, since a conversion of the result retypes the node in place.
	bool UnsignedOrder = false;
};

// Length, LengthSquared, Sum, Unit and Angle of a vector or quaternion.
class FxVectorBuiltin : public FxExpression
{
public:
	FxVectorBuiltin(FxExpression *self, FName name);
	~FxVectorBuiltin() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Self;
	FName Function;
};

// A 3-vector with an offset added to its third component.
class FxVectorPlusZ : public FxExpression
{
public:
	FxVectorPlusZ(FxExpression *self, FName name, FxExpression *offset);
	~FxVectorPlusZ() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Self;
	FName Function;
	FxExpression *Offset;
};

// The length of a string in bytes.
class FxStrLen : public FxUnaryNode
{
public:
	explicit FxStrLen(FxExpression *operand) : FxUnaryNode(ExprKind::StrLen, operand) {}

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

// Color(r, g, b) and Color(a, r, g, b): each component clamped to 0..255.
class FxColorLiteral : public FxExpression
{
public:
	FxColorLiteral(FxExpressionList &args, const FSourceLocation &pos);

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpressionList Components; // alpha, red, green, blue once resolved; null where folded
	int Constant = 0;
};
