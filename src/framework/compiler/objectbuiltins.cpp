// Object creation and class queries (objectbuiltins.h). The queries address the descriptor's
// parent link, type name and abstract flag by their offsets in PClassInfo.
#include "framework/compiler/objectbuiltins.h"

#include <cstddef>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/calls.h"
#include "framework/compiler/gamecompilerservice.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// The descriptor is addressed by emitted code, so its layout is what the loads below read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
	constexpr int ParentClassOffset = int(offsetof(PClassInfo, ParentClass));
	constexpr int TypeNameOffset = int(offsetof(PClassInfo, TypeName));
	constexpr int AbstractOffset = int(offsetof(PClassInfo, bAbstract));
#pragma GCC diagnostic pop

	static_assert(sizeof(FName) == 4, "GetClassName loads the type name as one 32-bit word");
	static_assert(sizeof(bool) == 1, "IsAbstract loads the abstract flag as one byte");

	bool IsObjectOrClass(const PType *type)
	{
		// Shared by the queries that accept both kinds of operand. EmitClassOf later relies on it,
		// since it treats whatever is not an object pointer as a class pointer.
		return type->isObjectPointer() || type->isClassPointer();
	}

	// The class descriptor the operand designates: the operand's own for a class pointer, the
	// object's class (clss) for an object. The operand's registers are free afterwards.
	ExpEmit EmitClassOf(VMFunctionBuilder *build, FxExpression *operand)
	{
		// A constant class operand is first loaded into a register, because the instructions that
		// follow read a register. The index in value stays readable after Free; freeing only lets
		// the next allocation reuse it.
		ExpEmit value = EmitLoadConstant(build, operand->Emit(build));
		value.Free(build);
		if (!operand->ResultType->isObjectPointer()) return value;
		ExpEmit cls(build, REGT_POINTER);
		build->Emit(OP_CLSS, cls.RegIndex, value.RegIndex, 0);
		cls.Free(build);
		return cls;
	}

	// One load of a descriptor field into a fresh register.
	ExpEmit EmitDescriptorLoad(VMFunctionBuilder *build, FxExpression *operand, int opcode, int regtype,
	                           int offset)
	{
		// EmitClassOf has already freed its register, so the result may land on the same one when
		// the classes match. The single load reads the descriptor address before it writes the
		// result, so nothing is lost. The offset travels as an entry of the integer constant
		// table, not as an immediate.
		ExpEmit cls = EmitClassOf(build, operand);
		ExpEmit result(build, regtype);
		build->Emit(opcode, result.RegIndex, cls.RegIndex, int(build->GetConstantInt(offset)));
		return result;
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// New
// ---------------------------------------------------------------------------------------------

FxNew::FxNew(FxExpression *classval)
    : FxUnaryNode(ExprKind::New,
                  new FxClassTypeCast(NewClassPointer(RUNTIME_CLASS(DObject)), classval, false),
                  NewObjectPointer(RUNTIME_CLASS(DObject)))
{
}

// Narrows the class operand in stages: type check, cast, then, for a constant class, every test
// that can be made now. A class known only at run time leaves early with the Object pointer type
// from the constructor, and its checks are left to the native that Emit calls.
FxExpression *FxNew::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	// A value that is neither a class nor a class name is the caller's mistake, not the cast's.
	auto cast = static_cast<FxClassTypeCast *>(Operand);
	// The inner operand is resolved ahead of the cast around it, so its own type can be tested
	// before the cast has replaced it with a class pointer.
	cast->Operand = cast->Operand->Resolve(ctx);
	if (cast->Operand == nullptr)
	{
		Resolved = true;
		return Fail();
	}
	const PType *given = cast->Operand->ResultType;
	// Besides class pointers, the null constant, names and strings pass, since the cast may still
	// turn them into a class. An integer, for instance, stops here with the message below.
	if (!given->isClassPointer() && given != BuiltinNullPtr && given != BuiltinName && given != BuiltinString)
	{
		Resolved = true;
		Position.Report(MSG_Error, "Class type expected");
		return Fail();
	}
	if (!ResolveOperand(ctx)) return nullptr;
	CallingFunction = ctx.CompiledFunction;
	if (!Operand->ResultType->isClassPointer())
	{
		Position.Report(MSG_Error, "Class type expected");
		return Fail();
	}
	// Computed before the constant test because both paths need it: the constant path compares it
	// below, the other one hands it to the native in Emit.
	CallerSide = ScopeSideOfCaller(CallingFunction, ctx.OwnerClass);

	FxConstant *konst = AsConstant(Operand);
	if (konst == nullptr) return this;
	ConstantClass = true;
	auto cls = static_cast<PClassInfo *>(konst->Value.GetPointer());
	if (cls == nullptr)
	{
		// Known to be null here: the call could only ever abort.
		Position.Report(MSG_Error, "New without a class");
		return Fail();
	}
	if (cls->bAbstract)
	{
		Position.Report(MSG_Error, "Cannot instantiate abstract class %s", cls->GetTypeName());
		return Fail();
	}
	// A class without a VMType has no scope flags to read and counts as side 0. A plain data class
	// may be built from either context; otherwise the class side must equal the caller's side.
	const int classside =
	    cls->VMType != nullptr ? ScopeBarrier_SideFromObjectFlags(cls->VMType->ScopeFlags) : 0;
	if (classside != Side_PlainData && classside != CallerSide)
	{
		Position.Report(MSG_Error, "Cannot construct %s class %s from %s context",
		                ScopeBarrier_SideName(classside), cls->GetTypeName(),
		                ScopeBarrier_SideName(CallerSide));
		return Fail();
	}
	// With the class known, the result is a pointer to exactly that class, so the new object can
	// be used as one without a cast.
	ResultType = NewObjectPointer(cls);
	return this;
}

ExpEmit FxNew::Emit(VMFunctionBuilder *build)
{
	VMFunction *func = RequireBuiltinNative(Position, GameCompilerService->NewNativeName());
	// Without the native no call is emitted, but the surrounding expression still expects a
	// pointer register to work with.
	if (func == nullptr) return ExpEmit(build, REGT_POINTER);
	FunctionCallEmitter call(func);
	call.AddParameter(build, Operand);
	// Zero tells the native that the class was checked during Resolve. Otherwise the side is
	// shifted up by one so that side 0 stays distinct from that marker: a caller on side 0 passes
	// 1, one on side 2 passes 3.
	call.AddParameterIntConst(ConstantClass ? 0 : 1 + CallerSide);
	call.AddParameterIntConst(1);
	call.AddReturn(REGT_POINTER);
	return call.EmitCall(build);
}

// ---------------------------------------------------------------------------------------------
// Class queries
// ---------------------------------------------------------------------------------------------

FxGetClass::FxGetClass(FxExpression *self) : FxUnaryNode(ExprKind::GetClass, self) {}

FxExpression *FxGetClass::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	if (!Operand->ResultType->isObjectPointer())
	{
		Position.Report(MSG_Error, "GetClass() requires an object");
		return Fail();
	}
	// The static type of the object bounds its class: a pointer to X yields a class pointer
	// restricted to X. The downcast is valid only because of the isObjectPointer test above.
	ResultType = NewClassPointer(static_cast<PObjectPointer *>(Operand->ResultType)->PointedClass());
	return this;
}

ExpEmit FxGetClass::Emit(VMFunctionBuilder *build)
{
	ExpEmit object = EmitLoadConstant(build, Operand->Emit(build));
	object.Free(build);
	ExpEmit result(build, REGT_POINTER);
	build->Emit(OP_CLSS, result.RegIndex, object.RegIndex, 0);
	return result;
}

FxGetParentClass::FxGetParentClass(FxExpression *self) : FxUnaryNode(ExprKind::GetParentClass, self) {}

FxExpression *FxGetParentClass::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	if (!IsObjectOrClass(Operand->ResultType))
	{
		Position.Report(MSG_Error, "GetParentClass() requires an object");
		return Fail();
	}
	// The operand's static type says nothing useful about the parent: an object declared as X may
	// be exactly an X, whose parent is no X. The result is therefore restricted only to Object.
	ResultType = NewClassPointer(RUNTIME_CLASS(DObject));
	return this;
}

ExpEmit FxGetParentClass::Emit(VMFunctionBuilder *build)
{
	return EmitDescriptorLoad(build, Operand, OP_LP, REGT_POINTER, ParentClassOffset);
}

FxGetClassName::FxGetClassName(FxExpression *self) : FxUnaryNode(ExprKind::GetClassName, self) {}

FxExpression *FxGetClassName::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	if (!IsObjectOrClass(Operand->ResultType))
	{
		Position.Report(MSG_Error, "GetClassName() requires an object");
		return Fail();
	}
	ResultType = BuiltinName;
	return this;
}

ExpEmit FxGetClassName::Emit(VMFunctionBuilder *build)
{
	// A name lives in an integer register, so the 32-bit load asserted at the top of the file
	// delivers it complete, with no conversion.
	return EmitDescriptorLoad(build, Operand, OP_LW, REGT_INT, TypeNameOffset);
}

FxIsAbstract::FxIsAbstract(FxExpression *self) : FxUnaryNode(ExprKind::IsAbstract, self) {}

FxExpression *FxIsAbstract::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	// Unlike the two queries before it, this one refuses objects, so its Emit always takes the
	// class pointer path of EmitClassOf and needs no class lookup.
	if (!Operand->ResultType->isClassPointer())
	{
		Position.Report(MSG_Error, "IsAbstract() requires a class pointer");
		return Fail();
	}
	ResultType = BuiltinBool;
	return this;
}

ExpEmit FxIsAbstract::Emit(VMFunctionBuilder *build)
{
	// The unsigned byte load fills the rest of the register with zeros, which leaves a proper 0 or
	// 1 for the bool result.
	return EmitDescriptorLoad(build, Operand, OP_LBU, REGT_INT, AbstractOffset);
}
