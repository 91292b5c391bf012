// Arrays declared in a function body with their values: a `static const` array becomes one
// block of the constant pool, a local array with an initializer list is stored element by
// element each time its declaration runs.
#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/compiler/conversions.h"
#include "framework/compiler/functioncalls.h"
#include "framework/compiler/statements.h"
#include "framework/compiler/variables.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// Read-only (0x10) and static (0x2000): a static array is never written and has no storage.
	constexpr int StaticArrayFlags = 0x2010;

	// Deletes the node and gives the null that tells the caller of Resolve that the expression is
	// gone. After `return Fail(this)` no member may be touched.
	template <class T> FxExpression *Fail(T *node)
	{
		delete node;
		return nullptr;
	}

	// Moves the pointers and empties the source list, so that each expression is held by one list.
	void TakeValues(FxExpressionList &to, FxExpressionList &from)
	{
		for (FxExpression *value : from)
		{
			to.Push(value);
		}
		from.Clear();
	}

	// `method(args)` on the storage of a local of a type without register form.
	FxExpression *StorageCall(FxLocalVariableDeclaration *local, const char *method, FxExpressionList &args,
	                          FxCompileContext &ctx)
	{
		// Reads the local's StackOffset, so the declaration must have its storage before this is
		// called. The result can be null when the call does not resolve.
		auto *storage = new FxStackVariable(local->ResultType, local->StackOffset, local->Position);
		return (new FxMemberFunctionCall(storage, FName(method), args, local->Position))->Resolve(ctx);
	}

	FxExpression *MakeDynArrayClearCall(FxLocalVariableDeclaration *local, FxCompileContext &ctx)
	{
		FxExpressionList none;
		return StorageCall(local, "Clear", none, ctx);
	}

	// The build queue's dynamic-array locals are emptied through this library's calls as soon as
	// it is part of the program.
	struct FDynArrayClearCall
	{
		// Installed while static objects are constructed, hence before any function is compiled by
		// the running program.
		FDynArrayClearCall() { DynArrayClearCallHook = MakeDynArrayClearCall; }
	} DynArrayClearCall;
} // namespace

// ---------------------------------------------------------------------------------------------
// static const arrays
// ---------------------------------------------------------------------------------------------

FxStaticArray::FxStaticArray(PType *elementType, FName name, FxExpressionList &values,
                             const FSourceLocation &pos)
    : FxLocalVariableDeclaration(ExprKind::StaticArray, NewArray(elementType, values.Size()), name, nullptr,
                                 StaticArrayFlags, pos),
      ElementType(elementType)
{
	// The base class was given the array type above with values.Size() as its length; the list may
	// be emptied only after that.
	TakeValues(Values, values);
}

FxExpression *FxStaticArray::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	bool failed = false;
	// The loop goes on after a bad value, so one pass reports them all. A failed cast leaves null
	// in the list, which is tested before IsConstant is called.
	for (FxExpression *&value : Values)
	{
		value = (new FxTypeCast(value, ElementType, false))->Resolve(ctx);
		if (value == nullptr)
		{
			failed = true;
		}
		else if (!value->IsConstant())
		{
			Position.Report(MSG_Error, "Initializer must be constant");
			failed = true;
		}
	}
	if (failed) return Fail(this);
	// A type without a register class has no constant pool to go into.
	if (ElementType->RegType == REGT_NIL)
	{
		Position.Report(MSG_Error, "Invalid type for constant array");
		return Fail(this);
	}
	if (ctx.CurrentBlock == nullptr)
	{
		Position.Report(MSG_Error, "Variable declaration outside compound statement");
		return Fail(this);
	}
	// Registers the name in the block directly, without the base class's Resolve, because no stack
	// storage is wanted.
	ctx.CurrentBlock->AddLocalVariable(this);
	return this;
}

// Copies the values into one constant block of the element's register class and emits no
// instruction. StackOffset then identifies that block and is not a frame offset, so it has its
// final meaning only once the declaration has been emitted.
ExpEmit FxStaticArray::Emit(VMFunctionBuilder *build)
{
	const unsigned count = Values.Size();
	auto value = [this](unsigned i) -> const FTypedValue &
	{ return static_cast<FxConstant *>(Values[i])->GetValue(); };
	switch (ElementType->RegType)
	{
	case REGT_INT:
	{
		TDynArray<int> ints;
		for (unsigned i = 0; i < count; ++i)
			ints.Push(value(i).GetInt());
		// An empty list passes null, since there is no element 0 to take the address of.
		StackOffset = int32_t(build->AllocConstantsInt(count, count > 0 ? &ints[0] : nullptr));
		break;
	}
	case REGT_FLOAT:
	{
		TDynArray<double> floats;
		for (unsigned i = 0; i < count; ++i)
			floats.Push(value(i).GetFloat());
		StackOffset = int32_t(build->AllocConstantsFloat(count, count > 0 ? &floats[0] : nullptr));
		break;
	}
	case REGT_STRING:
	{
		TDynArray<FString> strings;
		for (unsigned i = 0; i < count; ++i)
			strings.Push(value(i).GetString());
		StackOffset = int32_t(build->AllocConstantsString(count, count > 0 ? &strings[0] : nullptr));
		break;
	}
	default:
	{
		TDynArray<void *> pointers;
		for (unsigned i = 0; i < count; ++i)
			pointers.Push(value(i).GetPointer());
		StackOffset = int32_t(build->AllocConstantsAddress(count, count > 0 ? &pointers[0] : nullptr));
		break;
	}
	}
	return ExpEmit();
}

// ---------------------------------------------------------------------------------------------
// Local arrays with initializers
// ---------------------------------------------------------------------------------------------

FxLocalArrayDeclaration::FxLocalArrayDeclaration(PType *type, FName name, FxExpressionList &values, int flags,
                                                 const FSourceLocation &pos)
    : FxLocalVariableDeclaration(ExprKind::LocalArrayDeclaration, type, name, nullptr, flags, pos)
{
	TakeValues(Values, values);
}

FxExpression *FxLocalArrayDeclaration::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	// Storage, the duplicate check and the registration in the block; gone after an error.
	if (FxLocalVariableDeclaration::Resolve(ctx) == nullptr) return nullptr;
	if (auto *dynamic = dynamic_cast<PDynArray *>(ResultType))
	{
		// Any number of values, each appended when the declaration runs.
		for (FxExpression *&value : Values)
		{
			// Each value ends up as a resolved `Push(value)` call on the array, so Emit just runs
			// the calls in order. The cast comes first so that Push receives the element type.
			value = (new FxTypeCast(value, dynamic->ElementType, false))->Resolve(ctx);
			if (value == nullptr) return Fail(this);
			FxExpressionList args;
			args.Push(value);
			value = StorageCall(this, "Push", args, ctx);
			if (value == nullptr) return Fail(this);
		}
		return this;
	}
	auto *array = static_cast<PArray *>(ResultType);
	// Too few values are accepted: `int a[3] = {1, 2}` stores two elements and this declaration
	// writes nothing to the third. Four values for that array are an error.
	if (Values.Size() > array->ElementCount)
	{
		Position.Report(MSG_Error, "Initializer contains more elements than the array can contain");
		return Fail(this);
	}
	PType *element = array->ElementType;
	for (FxExpression *&value : Values)
	{
		value = (new FxTypeCast(value, element, false))->Resolve(ctx);
		if (value == nullptr) return Fail(this);
		// An element that points to a native struct stores the struct's address.
		if (element->isPointer() && !element->isClassPointer() && !element->isFunctionPointer())
		{
			auto *st = dynamic_cast<PStruct *>(static_cast<PPointer *>(element)->PointedType);
			if (st != nullptr && st->IsNative && value->ResultType == st)
			{
				// The value is still the struct itself here, so it is switched to yield its
				// address and retyped to match the element.
				value->TakeAddress(ctx, nullptr);
				value->ResultType = element;
			}
		}
	}
	return this;
}

ExpEmit FxLocalArrayDeclaration::Emit(VMFunctionBuilder *build)
{
	if (dynamic_cast<PDynArray *>(ResultType) != nullptr)
	{
		// The declaration can run again, for example in a loop. Without the clear, `{1, 2}` would
		// leave four elements after the second pass.
		if (ClearCall != nullptr)
		{
			ExpEmit discarded = ClearCall->Emit(build);
			// The result of the call is not needed, but a register it occupies has to be given
			// back.
			if (discarded.RegClass < REGT_NIL) discarded.Free(build);
		}
		for (FxExpression *push : Values)
		{
			ExpEmit discarded = push->Emit(build);
			if (discarded.RegClass < REGT_NIL) discarded.Free(build);
		}
		return ExpEmit();
	}
	auto *array = static_cast<PArray *>(ResultType);
	PType *element = array->ElementType;
	// The cursor holds the address of the current element. Each store uses offset 0 and the cursor
	// then moves on by the element size: with 4-byte elements the stores go to +0, +4 and +8 from
	// the array's start.
	ExpEmit cursor(build, REGT_POINTER);
	build->Emit(OP_ADDA_RK, cursor.RegIndex, build->FramePointer.RegIndex,
	            int(build->GetConstantInt(StackOffset)));
	const int stride = int(array->ElementSize);
	for (FxExpression *value : Values)
	{
		ExpEmit v = value->Emit(build);
		// Rejects a value without a register and one whose class carries extra flag bits, because
		// StoreOp needs a plain register of the element's class.
		if (v.RegClass >= REGT_NIL || (v.RegClass & REGT_TYPE) != v.RegClass)
		{
			Position.Report(MSG_Error, "Attempted to assign a non-value");
			break;
		}
		if (v.Constant)
		{
			// The store takes its value from a register, so a constant is loaded into a scratch
			// register first.
			ExpEmit scratch(build, v.RegClass);
			build->EmitBC(LoadConstantOp(v.RegClass), scratch.RegIndex, v.RegIndex);
			build->Emit(element->StoreOp, cursor.RegIndex, scratch.RegIndex, int(build->GetConstantInt(0)));
			scratch.Free(build);
		}
		else
		{
			build->Emit(element->StoreOp, cursor.RegIndex, v.RegIndex, int(build->GetConstantInt(0)));
			v.Free(build);
		}
		build->Emit(OP_ADDA_RK, cursor.RegIndex, cursor.RegIndex, int(build->GetConstantInt(stride)));
	}
	cursor.Free(build);
	return ExpEmit();
}
