// Value conversions: the nine nodes that convert to one basic type, the dispatcher that decides
// how a value of one type may be used where another is expected, the vector and quaternion
// literals, the angle-to-vector node, and the class, object-pointer and function-pointer casts
// with the `is` test.
#pragma once

#include "framework/compiler/expression.h"

class PClassInfo;

// Type classification the conversion and operator nodes share.
inline bool IsIntegerKind(const PType *t)
{
	return t != nullptr && t->isInt() && !(t->Flags & TypeFlag_IntLike);
}
inline bool IsFloatKind(const PType *t)
{
	return t != nullptr && t->isFloat();
}
inline bool IsUnsignedKind(const PType *t)
{
	return IsIntegerKind(t) && static_cast<const PInt *>(t)->Unsigned;
}
inline bool IsNumberType(const PType *t)
{
	return t != nullptr && t->IsNumeric();
}
// Vector2/3/4, their single-precision forms.
bool IsVectorType(const PType *t);
// 2, 3 or 4 for the vector types of that many components, 5 for the quaternion types (and the
// native quaternion struct), 0 for anything else.
int VectorFamily(const PType *t);
// Strict errors are errors in KScript; in DECORATE they follow "strictdecorate".
inline int StrictLevel(const FxCompileContext &ctx)
{
	return ctx.IsDecorate ? MSG_OptionalError : MSG_Error;
}
// Quat and FQuat.
bool IsQuaternionType(const PType *t);

// Base of the nodes with one owned operand: the conversions and the unary operators.
class FxUnaryNode : public FxExpression
{
public:
	FxUnaryNode(ExprKind kind, FxExpression *operand, PType *result = nullptr)
	    : FxExpression(kind, operand->Position), Operand(operand)
	{
		ResultType = result;
	}
	~FxUnaryNode() override { delete Operand; }

	FxExpression *Operand;

protected:
	// The standard start of Resolve: false when the operand failed (the node is gone then).
	bool ResolveOperand(FxCompileContext &ctx);
	// The operand, detached, optionally retyped to the node's type; the node is deleted.
	FxExpression *ReturnOperand(bool retype);
	// A folded constant at the node's place; the node is deleted.
	FxExpression *Fold(FxExpression *constant);
	FxExpression *Fail();
	// Emits the operand and converts it into a fresh register of `regtype` with one CAST.
	ExpEmit EmitCast(VMFunctionBuilder *build, int opcode, int regtype, int selector);
};

class FxBoolCast : public FxUnaryNode
{
public:
	FxBoolCast(FxExpression *operand, bool valueNeeded = true);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
	void EmitConditionJumps(VMFunctionBuilder *build, bool invert, FxJumpList &yes, FxJumpList &no) override;

	bool ValueNeeded;
};

class FxIntCast : public FxUnaryNode
{
public:
	FxIntCast(FxExpression *operand, bool quiet, bool isExplicit = false, bool isUnsigned = false);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	bool Quiet;
	bool IsExplicit;
	// The conversion this node makes, kept apart from `ResultType`, which an enclosing
	// conversion to another integer type retypes in place.
	bool IsUnsigned;
	// Set by DECORATE's own int conversions (the int(...) cast, int arguments, line-special
	// arguments), which narrow on purpose: a float constant then folds without the truncation
	// warning, while the operand types the cast takes stay those of a quiet cast.
	bool QuietTruncation = false;
};

class FxFloatCast : public FxUnaryNode
{
public:
	explicit FxFloatCast(FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxNameCast : public FxUnaryNode
{
public:
	FxNameCast(FxExpression *operand, bool acceptClassPointer = false);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	bool AcceptClassPointer;
};

class FxStringCast : public FxUnaryNode
{
public:
	explicit FxStringCast(FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxColorCast : public FxUnaryNode
{
public:
	explicit FxColorCast(FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxSoundCast : public FxUnaryNode
{
public:
	explicit FxSoundCast(FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxTranslationCast : public FxUnaryNode
{
public:
	explicit FxTranslationCast(FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

// Never survives Resolve: a constant font name folds to the font.
class FxFontCast : public FxUnaryNode
{
public:
	explicit FxFontCast(FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
};

// The conversion dispatcher: replaced during Resolve by its operand or a conversion node.
class FxTypeCast : public FxUnaryNode
{
public:
	FxTypeCast(FxExpression *operand, PType *type, bool quiet, bool isExplicit = false);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *) override { return ExpEmit(); }

	bool Quiet;
	bool IsExplicit;

private:
	FxExpression *Convert(FxExpression *node, FxCompileContext &ctx);
	FxExpression *Accept();
	FxExpression *CannotConvert(PType *from);
};

class FxVectorValue : public FxExpression
{
public:
	FxVectorValue(FxExpression *x, FxExpression *y, FxExpression *z, FxExpression *w,
	              const FSourceLocation &pos);
	~FxVectorValue() override;
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	bool AllConstant = false;
	FxExpression *Components[4];
};

class FxQuaternionValue : public FxVectorValue
{
public:
	using FxVectorValue::FxVectorValue;
	FxExpression *Resolve(FxCompileContext &ctx) override;
};

class FxToVector : public FxUnaryNode
{
public:
	explicit FxToVector(FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

// ---- class, pointer and function-pointer casts ----

class FxClassTypeCast : public FxUnaryNode
{
public:
	FxClassTypeCast(PClassPointer *type, FxExpression *operand, bool isExplicit);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	PClassInfo *DestinationClass;
	bool IsExplicit;
};

class FxClassPtrCast : public FxUnaryNode
{
public:
	FxClassPtrCast(PClassInfo *dest, FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	PClassInfo *DestinationClass;
};

class FxFunctionPtrCast : public FxUnaryNode
{
public:
	FxFunctionPtrCast(PFunctionPointer *type, FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

class FxDynamicCast : public FxUnaryNode
{
public:
	FxDynamicCast(PClassInfo *target, FxExpression *operand);
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	PClassInfo *TargetClass;
};

class FxTypeCheck : public FxExpression
{
public:
	FxTypeCheck(FxExpression *left, FxExpression *right);
	~FxTypeCheck() override;
	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
	void EmitConditionJumps(VMFunctionBuilder *build, bool invert, FxJumpList &yes, FxJumpList &no) override;

	FxExpression *Left;
	FxExpression *Right;
	bool ChecksClass = false;

private:
	ExpEmit EmitCommon(VMFunctionBuilder *build);
};

// The descriptor of the class type of that name in the code's symbol tables; null when the
// name names no class type.
PClassInfo *FindClassByTypeName(PSymbolTable *globals, FName name);
// The implementation of one of the builtin natives of Object, or null when it is not registered.
VMFunction *FindBuiltinNative(FName name);
// The same, reporting "has not been exported from the executable" at `pos` when it is missing.
VMFunction *RequireBuiltinNative(const FSourceLocation &pos, FName name);
// A call of that native with the operand and, when not null, one address constant; one result
// of `resulttype`.
ExpEmit EmitBuiltinCall(VMFunctionBuilder *build, const FSourceLocation &pos, FName native,
                        FxExpression *operand, void *extra, int resulttype);
