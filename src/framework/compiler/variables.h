// The nodes that denote storage: locals in registers, constant static arrays, globals, console
// variables, variables in the frame's extra space, struct and class members, array elements and
// the dereference of out and reference arguments. Each resolves its type, says whether it may be
// written, folds constant offsets where it can and emits loads or an address.
#pragma once

#include "framework/compiler/expression.h"

class FBaseCVar;
class PField;
class FxStructMember;

// The local variable its declaration names; a vector component of a register variable is the
// same node with a register offset.
class FxLocalVariable : public FxExpression
{
public:
	FxLocalVariable(FxLocalVariableDeclaration *var, const FSourceLocation &pos);

	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool TakeAddress(FxCompileContext &ctx, bool *writable) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxLocalVariableDeclaration *Variable; // not owned
	bool AddressRequested = false;
	int RegOffset = 0; // registers into the variable, or bytes for an out variable
};

// A constant array whose elements are a run of constant-pool entries starting at the
// declaration's StackOffset.
class FxStaticArrayVariable : public FxExpression
{
public:
	FxStaticArrayVariable(FxLocalVariableDeclaration *var, PType *elementType, const FSourceLocation &pos);

	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool TakeAddress(FxCompileContext &ctx, bool *writable) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxLocalVariableDeclaration *Variable; // not owned
	PType *ElementType;
	bool AddressRequested = false;
};

// A field reached by its offset: from a fixed address, the frame's extra space or an object.
class FxMemberBase : public FxExpression
{
public:
	FxMemberBase(ExprKind kind, PField *field, const FSourceLocation &pos)
	    : FxExpression(kind, pos), Field(field)
	{
	}

	int GetBitIndex() override;

	PField *Field;
	bool AddressRequested = false;
	bool AddressWritable = true;
	int BarrierSide = -1;

protected:
	// A variable at a fixed place: its type is the field's, its writability the field's.
	FxExpression *ResolveField();
	bool TakeFieldAddress(FxCompileContext &ctx, bool *writable);
};

class FxGlobalVariable : public FxMemberBase
{
public:
	FxGlobalVariable(PField *field, const FSourceLocation &pos)
	    : FxMemberBase(ExprKind::GlobalVariable, field, pos)
	{
	}

	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool TakeAddress(FxCompileContext &ctx, bool *writable) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;
};

// A variable in the frame's extra space; the node owns the field that describes it.
class FxStackVariable : public FxMemberBase
{
public:
	FxStackVariable(PType *type, int offset, const FSourceLocation &pos);
	~FxStackVariable() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool TakeAddress(FxCompileContext &ctx, bool *writable) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	PField *OwnedField; // the field made at construction, even after folding replaced Field
};

class FxStructMember : public FxMemberBase
{
public:
	FxStructMember(FxExpression *object, PField *field, const FSourceLocation &pos)
	    : FxStructMember(ExprKind::StructMember, object, field, pos)
	{
	}
	~FxStructMember() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool TakeAddress(FxCompileContext &ctx, bool *writable) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Object;

protected:
	FxStructMember(ExprKind kind, FxExpression *object, PField *field, const FSourceLocation &pos)
	    : FxMemberBase(kind, field, pos), Object(object)
	{
	}
};

class FxClassMember : public FxStructMember
{
public:
	FxClassMember(FxExpression *object, PField *field, const FSourceLocation &pos)
	    : FxStructMember(ExprKind::ClassMember, object, field, pos)
	{
	}
};

// A console variable, read only. A variable that lives until shutdown is read through its
// address; one that the console may delete (unset) is looked up by name each time it is read,
// so that compiled code never holds a dangling address.
class FxCVar : public FxExpression
{
public:
	FxCVar(FBaseCVar *var, const FSourceLocation &pos) : FxExpression(ExprKind::CVar, pos), Variable(var) {}

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FBaseCVar *Variable;
};

class FxArrayElement : public FxExpression
{
public:
	FxArrayElement(FxExpression *array, FxExpression *index, bool noBoundsCheck = false);
	~FxArrayElement() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool TakeAddress(FxCompileContext &ctx, bool *writable) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Array;
	FxExpression *Index;
	uint64_t SizeOffset = 0xFFFFFFFF; // unset: the count is a fixed array's or read through the data
	bool AddressRequested = false;
	bool AddressWritable = true;
	bool ThroughPointer = false;
	bool NoBoundsCheck;
};

// The storage an out or reference argument points at.
class FxOutVarDereference : public FxExpression
{
public:
	FxOutVarDereference(FxExpression *pointer, const FSourceLocation &pos)
	    : FxExpression(ExprKind::OutVarDereference, pos), Pointer(pointer)
	{
	}
	~FxOutVarDereference() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool TakeAddress(FxCompileContext &ctx, bool *writable) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Pointer;
	PType *PointedType = nullptr;
	bool AddressWritable = true;
};
