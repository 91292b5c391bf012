// Storage nodes: locals, static arrays, globals, stack variables, members, console variables,
// array elements and out-argument dereferences (variables.h).
#include "framework/compiler/variables.h"

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/gamecompilerservice.h"
#include "framework/compiler/operators.h"
#include "framework/compiler/conversions.h"
#include "framework/utility/scanner.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// The flag of a field that belongs to the type, not to its objects.
	constexpr uint32_t StaticField = 0x2000;

	// Frees an operand's registers when it owns them.
	void FreeOperand(VMFunctionBuilder *build, ExpEmit &value)
	{
		// Constants are indices into a constant table, pinned registers belong to a variable or
		// the frame, and classes from REGT_NIL up have no register to give back, so all three pass
		// through untouched. Callers can therefore hand over an operand without knowing where it
		// came from.
		if (!value.Constant && !value.Pinned && value.RegClass < REGT_NIL) value.Free(build);
	}

	// The flags the code being compiled accesses members with. A virtual function of virtual
	// scope takes the side of the class it is compiled for.
	uint32_t CallerFlags(FxCompileContext &ctx)
	{
		// Flags stay 0 when no function is being compiled or it has no variants yet; the barrier
		// checks then see a caller without qualifiers.
		uint32_t flags = 0;
		if (ctx.CompiledFunction != nullptr && ctx.CompiledFunction->Variants.Size() > 0)
		{
			flags = ctx.CompiledFunction->Variants[0].Flags;
		}
		if ((flags & VARF_Virtual) && (flags & VARF_VirtualScope) && ctx.OwnerClass != nullptr)
		{
			flags = ScopeBarrier_FlagForSide(ScopeBarrier_SideFromObjectFlags(ctx.OwnerClass->ScopeFlags));
		}
		return flags;
	}

	// Nodes whose field offset can absorb a constant member or element offset.
	bool HasFoldableField(const FxExpression *node)
	{
		// A true result also licenses the callers' static_cast to FxMemberBase, so a kind added
		// here must derive from it and must read its storage through Field->Offset.
		return node->Kind == ExprKind::GlobalVariable || node->Kind == ExprKind::StackVariable ||
		       node->Kind == ExprKind::ClassMember || node->Kind == ExprKind::StructMember;
	}

	bool IsDataPointer(const PType *type)
	{
		// True does not promise a pointee: PointedType can still be null, so callers test
		// PointeeOf as well before looking at it.
		return type != nullptr && type->isPointer() && !type->isClassPointer() && !type->isFunctionPointer();
	}

	PType *PointeeOf(const PType *type)
	{
		// The cast is unchecked; the caller must already know that the type is a pointer.
		return static_cast<const PPointer *>(type)->PointedType;
	}

	// Loads a value of `type` from base + offset constant into fresh registers.
	ExpEmit EmitFieldLoad(VMFunctionBuilder *build, PType *type, int base, int offset, int bitValue,
	                      int loadop)
	{
		// The destination is taken while the base is still held, so the two cannot share a
		// register. A type with several registers, such as a vector, gets a run of RegCount of
		// them.
		ExpEmit dest(build, type->RegType, type->RegCount);
		// A negative bitValue means the field is a whole value; from 0 up it names one bit inside
		// the storage at the offset.
		if (bitValue < 0)
		{
			build->Emit(loadop, dest.RegIndex, base, int(build->GetConstantInt(offset)));
		}
		else
		{
			// The bit load has no offset operand, so a nonzero offset is first added into a
			// temporary pointer. The base itself is left unchanged because it may be a variable's
			// own register.
			int addr = base;
			ExpEmit moved;
			if (offset != 0)
			{
				moved = ExpEmit(build, REGT_POINTER);
				build->Emit(OP_ADDA_RK, moved.RegIndex, base, int(build->GetConstantInt(offset)));
				addr = moved.RegIndex;
			}
			// The operand is a mask, not a bit number: bitValue 3 is passed as 8.
			build->Emit(OP_LBIT, dest.RegIndex, addr, 1 << bitValue);
			if (offset != 0) moved.Free(build);
		}
		return dest;
	}

	// The value of a console variable the console can delete, looked up by name at every read:
	// (name, real type) -> the value, or its type's zero when the variable is gone.
	int ReadCVarByName(VMValue *param, int, VMReturn *ret, int numret)
	{
		const FString &name = *param[0].sp;
		const int type = param[1].i;
		FBaseCVar *var = FindConsoleVariable(name.GetText());
		// A caller that wants no result gives no return slot, so ret must not be touched.
		if (numret < 1) return 0;
		if (type == CVAR_String)
		{
			ret->SetString(var != nullptr ? FString(var->GetValueAs(CVAR_String).String) : FString());
		}
		else if (type == CVAR_Float)
		{
			ret->SetFloat(var != nullptr ? double(var->GetValueAs(CVAR_Float).Float) : 0.0);
		}
		else if (type == CVAR_Bool || type == CVAR_Flag)
		{
			ret->SetInt(var != nullptr ? int(var->GetValueAs(CVAR_Bool).Bool != 0) : 0);
		}
		else
		{
			// Integers, masks and colors all end here, since each is returned in an int register.
			ret->SetInt(var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0);
		}
		return 1;
	}

	VMFunction *CVarLookupFunction()
	{
		// The function-local static builds the native on the first request, and later requests get
		// the same pointer, so calls from different scripts share one function object.
		static VMNativeFunction *func = []
		{
			auto f = new VMNativeFunction(ReadCVarByName, FName("ReadCVarByName"));
			f->PrintableName = "ReadCVarByName";
			f->QualifiedName = "ReadCVarByName";
			return f;
		}();
		return func;
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// Locals and static arrays
// ---------------------------------------------------------------------------------------------

FxLocalVariable::FxLocalVariable(FxLocalVariableDeclaration *var, const FSourceLocation &pos)
    : FxExpression(ExprKind::LocalVariable, pos), Variable(var)
{
	// This is the type of the whole variable. FxStructMember::Resolve may later narrow it to one
	// component and set RegOffset to match, which is why Emit sizes its result by this node's type
	// and not by the variable's.
	ResultType = var->ResultType;
}

FxExpression *FxLocalVariable::Resolve(FxCompileContext &)
{
	Resolved = true;
	return this;
}

bool FxLocalVariable::TakeAddress(FxCompileContext &ctx, bool *writable)
{
	// The request stays set on the node and changes what Emit returns, so it has to be made before
	// emission.
	AddressRequested = true;
	if (writable != nullptr) *writable = ctx.CheckWritable(Variable->VariableFlags, 0);
	return true;
}

ExpEmit FxLocalVariable::Emit(VMFunctionBuilder *build)
{
	// An ordinary local lives in registers, so reading it emits no code: the result just names the
	// register and is pinned, which keeps users from freeing or overwriting it. With the variable
	// at register 4 and RegOffset 1, the operand is register 5.
	if (!(Variable->VariableFlags & VARF_Out))
	{
		ExpEmit result(Variable->Register + RegOffset, Variable->ResultType->RegType, false, true);
		// A single component spans one register even though the variable behind it spans several.
		result.RegSpan = uint8_t(ResultType->RegCount);
		result.AddressWanted = AddressRequested;
		return result;
	}
	// An out variable's register holds a pointer to the caller's storage, so here RegOffset counts
	// bytes instead of registers. Without an offset that register already is the address and is
	// returned pinned; otherwise the sum goes to a new one, leaving the variable's pointer intact.
	if (AddressRequested)
	{
		if (RegOffset == 0) return ExpEmit(Variable->Register, REGT_POINTER, false, true);
		ExpEmit addr(build, REGT_POINTER);
		build->Emit(OP_ADDA_RK, addr.RegIndex, Variable->Register, int(build->GetConstantInt(RegOffset)));
		return addr;
	}
	// Reading the value means loading through the pointer into registers that the caller must
	// free.
	ExpEmit value(build, ResultType->RegType, ResultType->RegCount);
	build->Emit(ResultType->LoadOp, value.RegIndex, Variable->Register,
	            int(build->GetConstantInt(RegOffset)));
	return value;
}

FxStaticArrayVariable::FxStaticArrayVariable(FxLocalVariableDeclaration *var, PType *elementType,
                                             const FSourceLocation &pos)
    : FxExpression(ExprKind::StaticArrayVariable, pos), Variable(var), ElementType(elementType)
{
	ResultType = var->ResultType;
}

FxExpression *FxStaticArrayVariable::Resolve(FxCompileContext &)
{
	Resolved = true;
	return this;
}

bool FxStaticArrayVariable::TakeAddress(FxCompileContext &, bool *writable)
{
	AddressRequested = true;
	// The elements are in the function's constant table, so an address request succeeds but never
	// grants writing.
	if (writable != nullptr) *writable = false;
	return true;
}

ExpEmit FxStaticArrayVariable::Emit(VMFunctionBuilder *)
{
	// StackOffset serves here as the constant-table index of the first element. The operand is
	// marked constant, which sends FxArrayElement::Emit to its constant-load branches instead of
	// address arithmetic.
	return ExpEmit(Variable->StackOffset, ElementType->RegType, true, false);
}

// ---------------------------------------------------------------------------------------------
// Globals and stack variables
// ---------------------------------------------------------------------------------------------

int FxMemberBase::GetBitIndex()
{
	// Negative for a field that is not a single bit, as EmitFieldLoad expects.
	return Field->BitValue;
}

FxExpression *FxMemberBase::ResolveField()
{
	// Folding a member or element into this node swaps Field and clears Resolved; coming through
	// here again is what gives the node the type of the folded field.
	Resolved = true;
	ResultType = Field->Type;
	return this;
}

bool FxMemberBase::TakeFieldAddress(FxCompileContext &ctx, bool *writable)
{
	// From here on Emit yields the address of the storage instead of its value.
	AddressRequested = true;
	if (writable != nullptr)
		*writable = AddressWritable && ctx.CheckWritable(int(Field->Flags), Field->mDefFileNo);
	return true;
}

FxExpression *FxGlobalVariable::Resolve(FxCompileContext &)
{
	// Resolved again after a container argument was retyped to its backing struct: keep that.
	if (Resolved) return this;
	return ResolveField();
}

bool FxGlobalVariable::TakeAddress(FxCompileContext &ctx, bool *writable)
{
	return TakeFieldAddress(ctx, writable);
}

ExpEmit FxGlobalVariable::Emit(VMFunctionBuilder *build)
{
	ExpEmit addr(build, REGT_POINTER);
	// For a global, Field->Offset holds the absolute address of the storage. Folding still works
	// on it, because adding a member's offset to that address gives the member's own address.
	build->EmitBC(OP_LKP, addr.RegIndex,
	              int(build->GetConstantAddress(reinterpret_cast<void *>(Field->Offset))));
	if (AddressRequested) return addr;
	// The address already includes any folded offset, so the load uses offset 0. The pointer
	// register is released after the load has been emitted.
	ExpEmit value = EmitFieldLoad(build, Field->Type, addr.RegIndex, 0, Field->BitValue, Field->Type->LoadOp);
	addr.Free(build);
	return value;
}

FxStackVariable::FxStackVariable(PType *type, int offset, const FSourceLocation &pos)
    : FxMemberBase(ExprKind::StackVariable, new PField(NAME_None, type, 0, size_t(offset)), pos)
{
	// Field may be replaced when a member or constant element is folded into this node. OwnedField
	// remembers the one made by this constructor so that the destructor destroys exactly that one.
	OwnedField = Field;
	ResultType = type;
}

FxStackVariable::~FxStackVariable()
{
	OwnedField->Destroy();
}

FxExpression *FxStackVariable::Resolve(FxCompileContext &)
{
	// A call retypes a container variable it passes to the container's natives; resolving it
	// again must not undo that.
	if (Resolved) return this;
	return ResolveField();
}

bool FxStackVariable::TakeAddress(FxCompileContext &ctx, bool *writable)
{
	return TakeFieldAddress(ctx, writable);
}

ExpEmit FxStackVariable::Emit(VMFunctionBuilder *build)
{
	const int fp = build->FramePointer.RegIndex;
	const int offset = int(Field->Offset);
	if (AddressRequested)
	{
		// A variable at the start of the frame has the frame pointer itself as its address, so no
		// instruction is needed.
		if (offset == 0) return build->FramePointer;
		ExpEmit addr(build, REGT_POINTER);
		build->Emit(OP_ADDA_RK, addr.RegIndex, fp, int(build->GetConstantInt(offset)));
		return addr;
	}
	// The frame's storage is never collected, so a pointer in it needs no read barrier.
	const int loadop = Field->Type->LoadOp == OP_LO ? int(OP_LP) : int(Field->Type->LoadOp);
	return EmitFieldLoad(build, Field->Type, fp, offset, Field->BitValue, loadop);
}

// ---------------------------------------------------------------------------------------------
// Struct and class members
// ---------------------------------------------------------------------------------------------

FxStructMember::~FxStructMember()
{
	// Paths in Resolve that pass the object on to another node set Object to null first; otherwise
	// this would delete a node still in use.
	delete Object;
}

FxExpression *FxStructMember::Resolve(FxCompileContext &ctx)
{
	// Resolve may return another node and delete this one, or return null after deleting it. The
	// caller must replace its pointer with the result and not use the old one.
	if (Resolved) return this;
	Resolved = true;
	auto fail = [this]() -> FxExpression *
	{
		delete this;
		return nullptr;
	};
	// The result is stored back even when it is null: a failed object has already deleted itself,
	// and the null keeps the destructor from deleting it twice.
	Object = Object->Resolve(ctx);
	if (Object == nullptr) return fail();
	// Getting this node back means the service did not handle the member. Any other result, null
	// included, is returned at once without touching this node again.
	if (FxExpression *handled = GameCompilerService->ResolveStructMember(this, ctx); handled != this)
		return handled;
	ScopeBarrier barrier =
	    ScopeBarrier_Construct(CallerFlags(ctx), Field->Flags, Field->SymbolName.GetChars());
	// Reading is checked before the rewrites below, which replace this node and would lose the
	// field's name for the message.
	if (!barrier.readable)
	{
		Position.Report(MSG_Error, "%s", barrier.readerror.GetText());
		return fail();
	}
	BarrierSide = barrier.sidelast;
	// A member with no side of its own takes the side of the struct member around it. As every
	// level does this, a side set on the outer struct reaches a field nested several levels down.
	if (Object->Kind == ExprKind::StructMember && Kind == ExprKind::StructMember && BarrierSide == 0)
	{
		BarrierSide = static_cast<FxStructMember *>(Object)->BarrierSide;
	}
	// A read-only static field belongs to the type, so the object is not needed to reach it. The
	// node becomes a global access, and the object expression is deleted with it and emits no
	// code.
	if ((Field->Flags & StaticField) && (Field->Flags & VARF_ReadOnly) && !(Field->Flags & VARF_Meta))
	{
		auto global = new FxGlobalVariable(Field, Position);
		delete this;
		return global->Resolve(ctx);
	}
	PType *objtype = Object->ResultType;
	// A pointer's value is already the address of the struct or class, so the object is not asked
	// for its address. Emit adds the field offset to that value.
	if (objtype->isPointer())
	{
		PType *pointed = PointeeOf(objtype);
		if (pointed != nullptr && pointed->isContainer())
		{
			ResultType = Field->Type;
			return this;
		}
		Position.Report(MSG_Error, "Member variable requires a struct or class object");
		return fail();
	}
	if (objtype->Kind != NAME_Struct)
	{
		ResultType = Field->Type;
		return this;
	}
	if (HasFoldableField(Object))
	{
		// global.inner.x becomes one access at the summed offset.
		auto outer = static_cast<FxMemberBase *>(Object);
		// The qualifiers of both levels are combined, so a read-only outer field keeps its members
		// read-only after the fold. The side bits are then replaced by the one worked out above.
		const uint32_t flags =
		    ScopeBarrier_ChangeSideInFieldFlags(Field->Flags | outer->Field->Flags, BarrierSide);
		// With the outer field at offset 40 and the member at 8, the folded field sits at 48. The
		// bit number and defining file come from the member, since it is the member that is
		// accessed.
		auto folded = new PField(NAME_None, Field->Type, flags, outer->Field->Offset + Field->Offset);
		folded->BitValue = Field->BitValue;
		folded->mDefFileNo = Field->mDefFileNo;
		outer->Field = folded;
		// Without this the outer node's Resolve would return at once and keep the type of the
		// whole struct.
		outer->Resolved = false;
		FxExpression *result = Object;
		// The outer node outlives this one, so it must be detached before the delete.
		Object = nullptr;
		delete this;
		return result->Resolve(ctx);
	}
	const bool vector = objtype == BuiltinVector2 || objtype == BuiltinVector3 || objtype == BuiltinVector4 ||
	                    objtype == BuiltinQuat || objtype == BuiltinFVector2 || objtype == BuiltinFVector3 ||
	                    objtype == BuiltinFVector4 || objtype == BuiltinFQuat || objtype == BuiltinQuatStruct;
	if (vector && Object->Kind == ExprKind::LocalVariable)
	{
		// A component of a register vector is the variable's register plus its index.
		auto local = static_cast<FxLocalVariable *>(Object);
		local->ResultType = Field->Type;
		// In registers, the z of a vector of doubles at byte 16 is register offset 2. An out
		// variable is reached through memory, so it keeps the byte offset 16.
		// FxLocalVariable::Emit makes the same distinction.
		local->RegOffset =
		    (local->Variable->VariableFlags & VARF_Out) ? int(Field->Offset) : int(Field->Offset / 8);
		Object = nullptr;
		delete this;
		// The local was resolved as Object above, so it is returned directly with its narrowed
		// type.
		return local;
	}
	if (objtype == BuiltinColorStruct && Object->Kind == ExprKind::LocalVariable)
	{
		// A color local is one packed integer in a register, so its components have no address and
		// are extracted by shift and mask.
		auto local = static_cast<FxLocalVariable *>(Object);
		local->ResultType = BuiltinColor;
		const FName member = Field->SymbolName;
		// The packing is a, r, g, b from the top byte down. For 0x80FF4020, g shifts right by 8 to
		// 0x80FF40, and the mask leaves 0x40; b needs no shift and gives 0x20.
		const int shift = member == FName("a")   ? 24
		                  : member == FName("r") ? 16
		                  : member == FName("g") ? 8
		                                         : 0;
		FxExpression *value = local;
		if (shift != 0)
		{
			value = new FxShift(TK_URShift, value, new FxConstant(shift, Position));
			// The type is set by hand because this inner node is not resolved separately before it
			// becomes the operand of the mask.
			value->ResultType = BuiltinSInt32;
		}
		auto masked = new FxBitOp('&', value, new FxConstant(255, Position));
		masked->ResultType = BuiltinSInt32;
		Object = nullptr;
		delete this;
		return masked->Resolve(ctx);
	}
	// What remains is a struct held in storage, and its field can be reached only from the
	// struct's address. The call also records whether the object may be written, which TakeAddress
	// below combines with the field's own rules.
	if (!Object->TakeAddress(ctx, &AddressWritable))
	{
		Position.Report(MSG_Error, "Unable to dereference left side of %s", Field->SymbolName.GetChars());
		return fail();
	}
	ResultType = Field->Type;
	return this;
}

bool FxStructMember::TakeAddress(FxCompileContext &ctx, bool *writable)
{
	// This is set even when the caller does not ask about writing, since Emit depends on it.
	AddressRequested = true;
	if (writable == nullptr) return true;
	if (Field->Flags & VARF_Meta)
	{
		*writable = false;
		return true;
	}
	// The object's type matters because a read-only pointer forbids writing to what it points at,
	// whatever the field's flags say.
	const PType *objtype = Object != nullptr ? Object->ResultType : nullptr;
	const bool constPointer =
	    objtype != nullptr && objtype->isPointer() && static_cast<const PPointer *>(objtype)->ReadOnly;
	*writable = AddressWritable && ctx.CheckWritable(int(Field->Flags), Field->mDefFileNo) && !constPointer;
	// The scope check can only take permission away, so it runs only when the other rules already
	// allow the write.
	if (*writable)
	{
		// The barrier is built from BarrierSide and not from the field's flags, because the side
		// may have been inherited from an enclosing struct member.
		ScopeBarrier barrier = ScopeBarrier_Construct(CallerFlags(ctx), ScopeBarrier_FlagForSide(BarrierSide),
		                                              Field->SymbolName.GetChars());
		*writable = barrier.writable;
	}
	return true;
}

ExpEmit FxStructMember::Emit(VMFunctionBuilder *build)
{
	// Bit numbers from 64 up are markers and not positions: 67 asks the native for retired flag 3.
	// They must be caught before EmitFieldLoad, which would use the number as a shift count.
	if (Field->BitValue >= 64 && !AddressRequested)
	{
		// A retired flag has no storage: its value is what the deprecated-flag native reads
		// from the values that replaced it.
		VMFunction *native = RequireBuiltinNative(Position, NAME_CheckDeprecatedFlags);
		// A register is returned even without the native, so the code consuming this value still
		// has an int operand.
		if (native == nullptr) return ExpEmit(build, REGT_INT);
		FunctionCallEmitter call(native);
		call.AddParameter(build, Object);
		call.AddParameterIntConst(Field->BitValue - 64);
		call.AddReturn(REGT_INT);
		return call.EmitCall(build);
	}
	ExpEmit obj = Object->Emit(build);
	// A constant object is an index into the address constants, and the instructions below need a
	// pointer register, so it is loaded first.
	if (obj.Constant)
	{
		ExpEmit loaded(build, REGT_POINTER);
		build->EmitBC(OP_LKP, loaded.RegIndex, obj.RegIndex);
		obj = loaded;
	}
	if (Field->Flags & VARF_Meta)
	{
		// Releasing the object before allocating lets the result reuse its register. This works
		// because the next instruction reads the old register as it writes the new one, with
		// nothing emitted in between.
		FreeOperand(build, obj);
		ExpEmit meta(build, REGT_POINTER);
		build->Emit(OP_META, meta.RegIndex, obj.RegIndex, 0);
		obj = meta;
	}
	const int offset = int(Field->Offset);
	if (AddressRequested)
	{
		// The field at offset 0 shares the object's address, so the object operand is passed on.
		// It may be pinned, and the caller must respect that.
		if (offset == 0) return obj;
		FreeOperand(build, obj);
		ExpEmit addr(build, REGT_POINTER);
		build->Emit(OP_ADDA_RK, addr.RegIndex, obj.RegIndex, int(build->GetConstantInt(offset)));
		return addr;
	}
	ExpEmit value =
	    EmitFieldLoad(build, Field->Type, obj.RegIndex, offset, Field->BitValue, Field->Type->LoadOp);
	FreeOperand(build, obj);
	return value;
}

// ---------------------------------------------------------------------------------------------
// Console variables
// ---------------------------------------------------------------------------------------------

FxExpression *FxCVar::Resolve(FxCompileContext &)
{
	Resolved = true;
	switch (Variable->GetRealType())
	{
	case CVAR_Bool:
	// A flag variable is one bit of an integer variable, so scripts see it as a bool; a mask below
	// is a group of bits and reads as an integer.
	case CVAR_Flag:
		ResultType = BuiltinBool;
		break;
	case CVAR_Int:
	case CVAR_Mask:
		ResultType = BuiltinSInt32;
		break;
	case CVAR_Float:
		ResultType = BuiltinFloat64;
		break;
	case CVAR_String:
		ResultType = BuiltinString;
		break;
	case CVAR_Color:
		ResultType = BuiltinColor;
		break;
	default:
		// Rejecting other types here lets Emit treat whatever its switch does not list as a mask.
		Position.Report(MSG_Error, "Unknown CVar type for %s", Variable->GetName());
		delete this;
		return nullptr;
	}
	return this;
}

ExpEmit FxCVar::Emit(VMFunctionBuilder *build)
{
	const ECVarType type = Variable->GetRealType();
	// The console can delete such a variable, so its address must not be built into the code. The
	// name and type are passed to ReadCVarByName on each read instead.
	if (Variable->GetFlags() & CVF_Unsettable)
	{
		FunctionCallEmitter call(CVarLookupFunction());
		call.AddParameterStringConst(FString(Variable->GetName()));
		call.AddParameterIntConst(int(type));
		call.AddReturn(ResultType->RegType);
		return call.EmitCall(build);
	}
	ExpEmit dest(build, type == CVAR_String ? int(REGT_STRING) : int(ResultType->RegType));
	ExpEmit addr(build, REGT_POINTER);
	const int zero = int(build->GetConstantInt(0));
	// The address becomes a constant of the compiled function, so the variable has to stay in
	// place for as long as that code can run.
	auto loadAddress = [&](const void *where)
	{ build->EmitBC(OP_LKP, addr.RegIndex, int(build->GetConstantAddress(const_cast<void *>(where)))); };
	switch (type)
	{
	case CVAR_Bool:
		loadAddress(static_cast<FBoolCVar *>(Variable)->GetValueAddress());
		build->Emit(OP_LBU, dest.RegIndex, addr.RegIndex, zero);
		break;
	case CVAR_Int:
	case CVAR_Color:
		loadAddress(static_cast<FIntCVar *>(Variable)->GetValueAddress());
		build->Emit(OP_LW, dest.RegIndex, addr.RegIndex, zero);
		break;
	case CVAR_Float:
		loadAddress(static_cast<FFloatCVar *>(Variable)->GetValueAddress());
		// The variable stores a single-precision float, while script float registers hold doubles;
		// this load widens the value.
		build->Emit(OP_LSP, dest.RegIndex, addr.RegIndex, zero);
		break;
	case CVAR_String:
		loadAddress(static_cast<FStringCVar *>(Variable)->GetValueAddress());
		build->Emit(OP_LS, dest.RegIndex, addr.RegIndex, zero);
		break;
	case CVAR_Flag:
	{
		auto flag = static_cast<FFlagCVar *>(Variable);
		// A flag has no storage of its own, so the integer variable containing it is read.
		loadAddress(flag->GetIntVar()->GetValueAddress());
		build->Emit(OP_LW, dest.RegIndex, addr.RegIndex, zero);
		// With bit 5 and a stored value of 0x64, the shift gives 3 and the AND leaves 1. Without
		// the AND, higher bits would leak into the bool.
		build->Emit(OP_SRL_RI, dest.RegIndex, dest.RegIndex, flag->GetBitNumber());
		build->Emit(OP_AND_RK, dest.RegIndex, dest.RegIndex, int(build->GetConstantInt(1)));
		break;
	}
	default:
	{
		auto mask = static_cast<FMaskCVar *>(Variable);
		int shift = 0;
		// Finds the lowest set bit of the mask, so that the field is returned counted from zero.
		// The bound of 31 ends the loop even for an empty mask.
		while (shift < 31 && !(mask->GetMask() & (1u << shift)))
			++shift;
		loadAddress(mask->GetIntVar()->GetValueAddress());
		build->Emit(OP_LW, dest.RegIndex, addr.RegIndex, zero);
		// With mask 0x30 and a stored value of 0x25, the AND leaves 0x20 and the shift by 4
		// returns 2. The shift is logical, so a mask that reaches the top bit brings in no sign
		// bits.
		build->Emit(OP_AND_RK, dest.RegIndex, dest.RegIndex,
		            int(build->GetConstantInt(int(mask->GetMask()))));
		build->Emit(OP_SRL_RI, dest.RegIndex, dest.RegIndex, shift);
		break;
	}
	}
	addr.Free(build);
	return dest;
}

// ---------------------------------------------------------------------------------------------
// Array elements
// ---------------------------------------------------------------------------------------------

FxArrayElement::FxArrayElement(FxExpression *array, FxExpression *index, bool noBoundsCheck)
    : FxExpression(ExprKind::ArrayElement, array->Position), Array(array), Index(index),
      NoBoundsCheck(noBoundsCheck)
{
}

FxArrayElement::~FxArrayElement()
{
	// Either pointer may be null here: Resolve clears them when a child fails or is handed on.
	delete Array;
	delete Index;
}

namespace
{
	int ConstantIndex(FxExpression *index)
	{
		// The cast requires a node for which IsConstant is true. A float constant is truncated
		// toward zero, so 2.7 selects element 2, and a value of any other kind counts as 0.
		const FTypedValue &value = static_cast<FxConstant *>(index)->GetValue();
		if (value.Type != nullptr && value.Type->RegType == REGT_INT) return value.Int;
		if (value.Type != nullptr && value.Type->RegType == REGT_FLOAT) return int(value.Float);
		return 0;
	}
} // namespace

FxExpression *FxArrayElement::Resolve(FxCompileContext &ctx)
{
	// A second pass must not run: the code below retypes Array in place, and the checks would then
	// see the changed type.
	if (Resolved) return this;
	Resolved = true;
	auto fail = [this]() -> FxExpression *
	{
		delete this;
		return nullptr;
	};
	Array = Array->Resolve(ctx);
	if (Array == nullptr) return fail();
	Index = Index->Resolve(ctx);
	if (Index == nullptr) return fail();
	// The null pointer points at nothing: it is no array and falls to the error below.
	if (IsDataPointer(Array->ResultType) && PointeeOf(Array->ResultType) != nullptr &&
	    PointeeOf(Array->ResultType)->Kind == NAME_DynArray)
	{
		// The dereference node takes over Array, so a pointer to a dynamic array continues below
		// as the dynamic array itself. A failure leaves Array null for the destructor.
		Array = (new FxOutVarDereference(Array, Array->Position))->Resolve(ctx);
		if (Array == nullptr) return fail();
	}
	// The cast comes before the integer test, so float indices are converted instead of rejected.
	if (Index->ResultType->RegType == REGT_FLOAT)
	{
		Index = (new FxIntCast(Index, ctx.IsDecorate))->Resolve(ctx);
		if (Index == nullptr) return fail();
	}
	if (!Index->ResultType->IsNumeric() || !Index->ResultType->isIntCompatible())
	{
		Position.Report(MSG_Error, "Array index must be integer");
		return fail();
	}
	PType *arraytype = Array->ResultType;
	if (arraytype->Kind == NAME_DynArray)
	{
		PType *element = static_cast<PDynArray *>(arraytype)->ElementType;
		// A dynamic array is handled as a pointer to an array of unstated size. The new type is
		// written into the Array node, and Emit reads it back from there to recognize this case.
		arraytype = NewStaticArray(element);
		Array->ResultType = NewPointer(arraytype);
		ThroughPointer = true;
	}
	else if (arraytype->isArray())
	{
	}
	else if (IsDataPointer(arraytype) && PointeeOf(arraytype) != nullptr && PointeeOf(arraytype)->isArray())
	{
		ThroughPointer = true;
		arraytype = PointeeOf(arraytype);
	}
	else
	{
		Position.Report(MSG_Error, "'[]' can only be used with arrays.");
		return fail();
	}
	auto array = static_cast<PArray *>(arraytype);
	if (ThroughPointer && arraytype->Kind == NAME_StaticArray)
	{
		if (HasFoldableField(Array))
		{
			// The element count lies 8 bytes after the data pointer, so an array field at offset
			// 40 has its count at 48. Emit uses this offset to read the count through the same
			// owner.
			SizeOffset = static_cast<FxMemberBase *>(Array)->Field->Offset + 8;
		}
		else if (Array->Kind != ExprKind::ArrayElement && Array->Kind != ExprKind::OutVarDereference)
		{
			// Array elements and dereferenced arguments leave SizeOffset unset, because Emit can
			// read their count from the address they produce. Other kinds offer no way to find the
			// count.
			Position.Report(MSG_Error, "Invalid resizable array");
			return fail();
		}
	}
	else if (Index->IsConstant() && !ThroughPointer && arraytype->isArray())
	{
		// Comparing as unsigned catches negative indices with the same test: -1 becomes
		// 4294967295, which is past any element count.
		const unsigned index = unsigned(ConstantIndex(Index));
		if (index >= array->ElementCount)
		{
			Position.Report(MSG_Error, "Array index out of bounds");
			return fail();
		}
		if (HasFoldableField(Array))
		{
			auto outer = static_cast<FxMemberBase *>(Array);
			// Element 3 of 4-byte elements in an array at offset 16 becomes a plain field at
			// offset 28. The index was checked just above, so the folded access needs no check at
			// run time.
			auto folded = new PField(NAME_None, array->ElementType, outer->Field->Flags,
			                         outer->Field->Offset + size_t(index) * array->ElementSize);
			folded->mDefFileNo = outer->Field->mDefFileNo;
			outer->Field = folded;
			outer->Resolved = false;
			FxExpression *result = Array;
			// The array node is now the result and must survive the deletion of this one.
			Array = nullptr;
			delete this;
			return result->Resolve(ctx);
		}
	}
	ResultType = array->ElementType;
	// Emit computes from the array's address, so the array must be able to give one. The
	// permission recorded here is what TakeAddress reports for the element, as an element has no
	// qualifiers of its own.
	if (!Array->TakeAddress(ctx, &AddressWritable))
	{
		Position.Report(MSG_Error, "Unable to dereference array.");
		return fail();
	}
	return this;
}

bool FxArrayElement::TakeAddress(FxCompileContext &, bool *writable)
{
	AddressRequested = true;
	if (writable != nullptr) *writable = AddressWritable;
	return true;
}

ExpEmit FxArrayElement::Emit(VMFunctionBuilder *build)
{
	PType *arraytype = Array->ResultType;
	if (ThroughPointer)
	{
		if (!arraytype->isPointer())
		{
			Position.Report(MSG_Error, "Internal error when generating code for array access");
			return ExpEmit();
		}
		arraytype = PointeeOf(arraytype);
	}
	auto array = static_cast<PArray *>(arraytype);
	const int elementSize = int(array->ElementSize);

	// Depending on the array, this is the address of its elements, the address of a data pointer
	// with its count, or a constant index.
	ExpEmit start = Array->Emit(build);
	ExpEmit base = start;
	ExpEmit bound;
	bool boundInRegister = false;
	if (SizeOffset == 0xFFFFFFFF && ThroughPointer && arraytype->Kind == NAME_StaticArray &&
	    (Array->Kind == ExprKind::ArrayElement || Array->Kind == ExprKind::OutVarDereference))
	{
		bound = ExpEmit(build, REGT_INT);
		// The count is read before the data pointer. Once start is released, base may be given the
		// same register, and loading the pointer would then overwrite the address the count is
		// read from.
		build->Emit(OP_LW, bound.RegIndex, start.RegIndex, int(build->GetConstantInt(8)));
		FreeOperand(build, start);
		base = ExpEmit(build, REGT_POINTER);
		build->Emit(OP_LP, base.RegIndex, start.RegIndex, int(build->GetConstantInt(0)));
		boundInRegister = true;
	}
	else if (SizeOffset != 0xFFFFFFFF)
	{
		base = ExpEmit(build, REGT_POINTER);
		build->Emit(OP_LP, base.RegIndex, start.RegIndex, int(build->GetConstantInt(0)));
		// The count sits beside the data pointer in the array's owner: read it through the same
		// access path with a field of its own.
		auto owner = static_cast<FxMemberBase *>(Array);
		// The owner node is borrowed to load the count, so its field, type and address request are
		// saved and restored. Left changed, a later use of the node would yield the count instead
		// of the array.
		PField *savedField = owner->Field;
		PType *savedType = owner->ResultType;
		const bool savedAddress = owner->AddressRequested;
		// A meta field lives in the class's meta data. The temporary field must carry the flag
		// too, or the count would be read from the object.
		const bool meta = owner->Kind == ExprKind::ClassMember && (savedField->Flags & VARF_Meta);
		PField countField(NAME_None, BuiltinUInt32, meta ? VARF_Meta : 0, size_t(SizeOffset));
		// A field of this one emit, never the collector's: out of its lists before it can be seen.
		countField.Release();
		owner->Field = &countField;
		owner->ResultType = BuiltinUInt32;
		// The count itself is wanted, not its address.
		owner->AddressRequested = false;
		bound = Array->Emit(build);
		owner->Field = savedField;
		owner->ResultType = savedType;
		owner->AddressRequested = savedAddress;
		FreeOperand(build, start);
		boundInRegister = true;
	}

	if (Index->IsConstant())
	{
		const int index = ConstantIndex(Index);
		if (boundInRegister)
		{
			ExpEmit indexReg(build, REGT_INT);
			// The number of elements is known only at run time, and the check compares two
			// registers, so even a constant index has to be loaded into one.
			build->EmitLoadInt(indexReg.RegIndex, index);
			build->EmitBC(OP_BOUND_R, indexReg.RegIndex, bound.RegIndex);
			indexReg.Free(build);
			bound.Free(build);
		}
		if (AddressRequested)
		{
			if (index == 0) return base;
			// A pinned base is a variable's own register and must keep its value, so the sum goes
			// to a new register; an owned base is simply advanced in place.
			ExpEmit addr = base.Pinned ? ExpEmit(build, REGT_POINTER) : base;
			build->Emit(OP_ADDA_RK, addr.RegIndex, base.RegIndex,
			            int(build->GetConstantInt(index * elementSize)));
			return addr;
		}
		if (base.Constant)
		{
			// The table is indexed by register class, so its order must stay int, float, string,
			// pointer. Elements occupy consecutive constants: an array starting at constant 12 has
			// element 3 at constant 15.
			static constexpr int loads[4] = {OP_LK, OP_LKF, OP_LKS, OP_LKP};
			ExpEmit value(build, base.RegClass);
			build->EmitBC(loads[base.RegClass], value.RegIndex, base.RegIndex + index);
			return value;
		}
		FreeOperand(build, base);
		ExpEmit value(build, ResultType->RegType, ResultType->RegCount);
		build->Emit(array->ElementType->LoadOp, value.RegIndex, base.RegIndex,
		            int(build->GetConstantInt(index * elementSize)));
		return value;
	}

	ExpEmit index = Index->Emit(build);
	if (!NoBoundsCheck)
	{
		if (boundInRegister)
		{
			build->EmitBC(OP_BOUND_R, index.RegIndex, bound.RegIndex);
			bound.Free(build);
		}
		else if (array->ElementCount < 65536)
		{
			// The immediate operand is 16 bits wide, which covers counts up to 65,535; larger ones
			// go through the constant table.
			build->EmitBC(OP_BOUND, index.RegIndex, int(array->ElementCount));
		}
		else
		{
			build->EmitBC(OP_BOUND_K, index.RegIndex, int(build->GetConstantInt(int(array->ElementCount))));
		}
	}
	else if (boundInRegister)
	{
		// The count was loaded along with the data pointer, so its register must be returned even
		// when no check uses it.
		bound.Free(build);
	}
	if (base.Constant)
	{
		static constexpr int loads[4] = {OP_LK_R, OP_LKF_R, OP_LKS_R, OP_LKP_R};
		ExpEmit value(build, base.RegClass);
		int first = base.RegIndex;
		// The instruction's last operand holds at most 255. For an array starting at constant 300,
		// index 4 is turned into 304 in a register and the operand becomes 0.
		if (first > 255)
		{
			// The index may be a script variable's own register, and adding to it in place would
			// change the variable.
			ExpEmit moved = index.Pinned ? ExpEmit(build, REGT_INT) : index;
			build->Emit(OP_ADD_RK, moved.RegIndex, index.RegIndex, int(build->GetConstantInt(first)));
			index = moved;
			first = 0;
		}
		build->Emit(loads[base.RegClass], value.RegIndex, index.RegIndex, first);
		FreeOperand(build, index);
		return value;
	}
	// One-byte elements need no scaling: the index is already the byte offset.
	ExpEmit scaled = index;
	if (elementSize > 1)
	{
		int shift = 1;
		// Stops at the first power of two not below the element size. Size 8 gives shift 3 and
		// matches exactly, so a shift is emitted; size 24 stops at 32 and is multiplied instead.
		while ((1 << shift) < elementSize)
			++shift;
		if (index.Pinned) scaled = ExpEmit(build, REGT_INT);
		if ((1 << shift) == elementSize)
		{
			build->Emit(OP_SLL_RI, scaled.RegIndex, index.RegIndex, shift);
		}
		else
		{
			build->Emit(OP_MUL_RK, scaled.RegIndex, index.RegIndex, int(build->GetConstantInt(elementSize)));
		}
	}
	// Both operands are released before the result is allocated, so it may reuse one of their
	// registers. Only one more instruction reads them, and it does so before writing its result.
	FreeOperand(build, scaled);
	FreeOperand(build, base);
	if (AddressRequested)
	{
		ExpEmit addr(build, REGT_POINTER);
		build->Emit(OP_ADDA_RR, addr.RegIndex, base.RegIndex, scaled.RegIndex);
		return addr;
	}
	ExpEmit value(build, ResultType->RegType, ResultType->RegCount);
	// Each load opcode is directly followed by its variant with the offset in a register, hence
	// the + 1. Every LoadOp used for array elements depends on that order of the opcodes.
	build->Emit(array->ElementType->LoadOp + 1, value.RegIndex, base.RegIndex, scaled.RegIndex);
	return value;
}

// ---------------------------------------------------------------------------------------------
// Out and reference arguments
// ---------------------------------------------------------------------------------------------

FxOutVarDereference::~FxOutVarDereference()
{
	delete Pointer;
}

FxExpression *FxOutVarDereference::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	Pointer = Pointer->Resolve(ctx);
	if (Pointer == nullptr)
	{
		delete this;
		return nullptr;
	}
	Pointer->TakeAddress(ctx, &AddressWritable);
	PType *type = Pointer->ResultType;
	PType *pointed = type != nullptr && type->isPointer() ? PointeeOf(type) : nullptr;
	// A type without a register class cannot be loaded as a value. The three container kinds are
	// accepted all the same, because Emit passes on their address instead of loading them.
	if (pointed == nullptr || (pointed->RegType == REGT_NIL && pointed->Kind != NAME_Map &&
	                           pointed->Kind != NAME_MapIterator && pointed->Kind != NAME_DynArray))
	{
		Position.Report(MSG_Error, "Cannot dereference pointer");
		delete this;
		return nullptr;
	}
	PointedType = pointed;
	ResultType = pointed;
	return this;
}

bool FxOutVarDereference::TakeAddress(FxCompileContext &, bool *writable)
{
	if (writable != nullptr) *writable = AddressWritable;
	return true;
}

ExpEmit FxOutVarDereference::Emit(VMFunctionBuilder *build)
{
	ExpEmit pointer = Pointer->Emit(build);
	ExpEmit value;
	if (PointedType->Kind == NAME_Map || PointedType->Kind == NAME_MapIterator ||
	    PointedType->Kind == NAME_DynArray)
	{
		value = ExpEmit(build, REGT_POINTER);
		// The container stays where it is and only its address is copied. The copy gives the
		// result a register of its own, so the pointer operand can be released in the same way on
		// both paths.
		build->Emit(OP_MOVEA, value.RegIndex, pointer.RegIndex, 0);
	}
	else
	{
		value = ExpEmit(build, PointedType->RegType);
		build->Emit(PointedType->LoadOp, value.RegIndex, pointer.RegIndex, int(build->GetConstantInt(0)));
	}
	FreeOperand(build, pointer);
	return value;
}

// ---------------------------------------------------------------------------------------------
// Local initializers
// ---------------------------------------------------------------------------------------------

namespace
{
	FxExpression *CastLocalInitializer(FxExpression *init, PType *type, FxCompileContext &ctx)
	{
		if (type == BuiltinAuto)
		{
			// With an inferred type the initializer keeps its own type. The exception is a raw
			// function constant, which is first given a proper function pointer type.
			FxConstant *konst = AsConstant(init);
			if (konst == nullptr || init->ResultType != BuiltinRawFunction) return init;
			return konst->SetFunctionPointerType(init->Position);
		}
		// The cast node takes over the initializer, so callers must continue with the returned
		// expression.
		return (new FxTypeCast(init, type, false))->Resolve(ctx);
	}

	// The build queue's declarations convert their initializers through this library's casts as
	// soon as it is part of the program.
	struct FLocalInitializerCast
	{
		// The constructor of this file-level object runs during static initialization, so the hook
		// is installed without any explicit setup call.
		FLocalInitializerCast() { LocalInitializerCastHook = CastLocalInitializer; }
	} LocalInitializerCast;
} // namespace
