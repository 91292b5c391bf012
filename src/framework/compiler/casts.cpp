// Class, class-pointer, function-pointer and dynamic object casts and the `is` test, with the
// three natives of Object that answer them at run time when the compiler cannot.
#include "framework/compiler/conversions.h"

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// Gives null both for a type that is no class pointer and for a class pointer without a
	// restricting class, so callers test the type first when they must tell the two apart.
	PClassInfo *ClassOfPointer(PType *type)
	{
		return type->isClassPointer() ? static_cast<PClassPointer *>(type)->RestrictedClass : nullptr;
	}
} // namespace

// Goes through the symbol table instead of the class registry. The result is null for a missing
// table, an unknown name, a symbol that is not a type, or a type that is not a class.
PClassInfo *FindClassByTypeName(PSymbolTable *globals, FName name)
{
	if (globals == nullptr) return nullptr;
	PSymbol *sym = globals->FindSymbol(name, true);
	if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PSymbolType))) return nullptr;
	auto classtype = dynamic_cast<PClassType *>(static_cast<PSymbolType *>(sym)->Type);
	return classtype != nullptr ? classtype->ClassInfo : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Run-time answers
// ---------------------------------------------------------------------------------------------

static PClassInfo *NativeNameToClass(int name, PClassInfo *desttype)
{
	if (name == NAME_None) return nullptr;
	PClassInfo *cls = PClassInfo::FindClass(ENamedName(name));
	// A class without a VMType counts as unknown, the same test FxClassTypeCast::Resolve applies
	// to constant names, so both paths reject the same classes.
	if (cls == nullptr || cls->VMType == nullptr) return nullptr;
	// A null desttype means no restriction. A class outside the wanted branch gives null, not an
	// error.
	return desttype == nullptr || cls->IsDescendantOf(desttype) ? cls : nullptr;
}

static PClassInfo *NativeClassCast(PClassInfo *from, PClassInfo *to)
{
	// A failed cast is an ordinary null result, which the script can test for.
	return from != nullptr && to != nullptr && from->IsDescendantOf(to) ? from : nullptr;
}

static PFunction *NativeFunctionPtrCast(PFunction *from, PFunctionPointer *to)
{
	return CheckFunctionPointerCast(from, to);
}

// The Emit methods below call these three through the matching NAME_Builtin names, with the
// operand first and the target class or type second.
DEFINE_NATIVE_STATIC(DObject, BuiltinNameToClass, NativeNameToClass);
DEFINE_NATIVE_STATIC(DObject, BuiltinClassCast, NativeClassCast);
DEFINE_NATIVE_STATIC(DObject, BuiltinFunctionPtrCast, NativeFunctionPtrCast);

// ---------------------------------------------------------------------------------------------
// Class names to classes
// ---------------------------------------------------------------------------------------------

FxClassTypeCast::FxClassTypeCast(PClassPointer *type, FxExpression *operand, bool isExplicit)
    : FxUnaryNode(ExprKind::ClassTypeCast, operand, type), DestinationClass(type->RestrictedClass),
      IsExplicit(isExplicit)
{
}

// Settles as much as it can at compile time: a null or an already compatible class pointer becomes
// the plain operand, and a constant name folds to a class constant. Only a computed name or string
// leaves the node in place for the lookup at run time.
FxExpression *FxClassTypeCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	PType *from = Operand->ResultType;
	if (from == BuiltinNullPtr) return ReturnOperand(true);
	if (from->isClassPointer())
	{
		PClassInfo *cls = ClassOfPointer(from);
		// Only widening passes here, from a class to itself or to an ancestor. Narrowing needs the
		// explicit FxClassPtrCast, which checks at run time.
		if (cls != nullptr && DestinationClass != nullptr && cls->IsDescendantOf(DestinationClass))
		{
			return ReturnOperand(true);
		}
		Position.Report(MSG_Error, "Cannot convert from %s to %s: Incompatible class types",
		                cls != nullptr ? cls->GetTypeName() : "None",
		                DestinationClass != nullptr ? DestinationClass->GetTypeName() : "None");
		return Fail();
	}
	if (from == BuiltinName || from == BuiltinString)
	{
		FxConstant *c = AsConstant(Operand);
		if (c == nullptr)
		{
			// The run-time lookup takes a name index, so a computed string is wrapped in a name
			// cast. Emit depends on the operand having the name type.
			if (from == BuiltinString) Operand = new FxNameCast(Operand, false);
			return this;
		}
		const FName name = c->Value.GetName();
		PClassInfo *cls = nullptr;
		if (name != NAME_None)
		{
			// An explicit cast searches the symbols visible to the code being compiled, an
			// implicit conversion the class registry.
			cls = IsExplicit ? FindClassByTypeName(ctx.GlobalSymbols, name) : PClassInfo::FindClass(name);
			if (cls != nullptr && cls->VMType != nullptr)
			{
				if (DestinationClass == nullptr || cls->IsDescendantOf(DestinationClass))
				{
					Position.Report(MSG_DebugLogMessage, "resolving '%s' as class name", name.GetChars());
				}
				else
				{
					Position.Report(StrictLevel(ctx), "class '%s' is not compatible with '%s'",
					                name.GetChars(), DestinationClass->GetTypeName());
					// An incompatible class is dropped, so where the report does not stop
					// compilation the expression folds to a null class and never to one of the
					// wrong type.
					cls = nullptr;
				}
			}
			else
			{
				Position.Report(StrictLevel(ctx), "Unknown class name '%s' of type '%s'", name.GetChars(),
				                DestinationClass != nullptr ? DestinationClass->GetTypeName() : "Object");
				// Decorate code carries on with a null class after the message; other code fails
				// here.
				if (!ctx.IsDecorate) return Fail();
			}
		}
		// The name None also arrives here, with cls still null, and becomes a null class without a
		// message.
		return Fold(new FxConstant(ResultType, static_cast<void *>(cls), Position));
	}
	Position.Report(MSG_Error, "Cannot convert %s to class type", from->DescriptiveName());
	return Fail();
}

ExpEmit FxClassTypeCast::Emit(VMFunctionBuilder *build)
{
	if (Operand->ResultType != BuiltinName)
	{
		return ExpEmit(int(build->GetConstantAddress(nullptr)), REGT_POINTER, true);
	}
	return EmitBuiltinCall(build, Position, NAME_BuiltinNameToClass, Operand, DestinationClass, REGT_POINTER);
}

// ---------------------------------------------------------------------------------------------
// Class pointers and function pointers
// ---------------------------------------------------------------------------------------------

FxClassPtrCast::FxClassPtrCast(PClassInfo *dest, FxExpression *operand)
    : FxUnaryNode(ExprKind::ClassPtrCast, operand, NewClassPointer(dest)), DestinationClass(dest)
{
}

// Widening costs no code, and narrowing keeps the node for a run-time check. Classes where neither
// descends from the other are rejected now, because such a cast could never succeed.
FxExpression *FxClassPtrCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	PType *from = Operand->ResultType;
	if (from == BuiltinNullPtr) return ReturnOperand(true);
	if (from->isClassPointer())
	{
		PClassInfo *cls = ClassOfPointer(from);
		if (cls != nullptr && cls->IsDescendantOf(DestinationClass)) return ReturnOperand(true);
		if (cls != nullptr && cls->IsAncestorOf(DestinationClass)) return this;
	}
	else if (from == BuiltinName || from == BuiltinString)
	{
		// Names and strings are handed to an explicit FxClassTypeCast, which takes over the
		// operand. Operand is cleared before the delete so that the new node keeps a live child,
		// and ResultType is read while this node still exists.
		auto cast = new FxClassTypeCast(static_cast<PClassPointer *>(ResultType), Operand, true);
		Operand = nullptr;
		delete this;
		return cast->Resolve(ctx);
	}
	Position.Report(MSG_Error, "Cannot cast %s to %s. The types are incompatible.", from->DescriptiveName(),
	                ResultType->DescriptiveName());
	return Fail();
}

ExpEmit FxClassPtrCast::Emit(VMFunctionBuilder *build)
{
	return EmitBuiltinCall(build, Position, NAME_BuiltinClassCast, Operand, DestinationClass, REGT_POINTER);
}

FxFunctionPtrCast::FxFunctionPtrCast(PFunctionPointer *type, FxExpression *operand)
    : FxUnaryNode(ExprKind::FunctionPtrCast, operand, type)
{
}

FxExpression *FxFunctionPtrCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	// A bare function constant has no signature type yet. It must get one first, or the function
	// pointer test below would turn it down.
	if (FxConstant *c = AsConstant(Operand); c != nullptr && Operand->ResultType == BuiltinRawFunction)
	{
		Operand = c->SetFunctionPointerType(Position);
		if (Operand == nullptr) return Fail();
	}
	PType *from = Operand->ResultType;
	if (from->isFunctionPointer())
	{
		auto source = static_cast<PFunctionPointer *>(from);
		// A pointer to void says nothing about its signature, so the check waits until run time.
		// With a known signature the answer is final here: compatible pointers pass unchanged,
		// others are errors.
		if (source->PointedType == BuiltinVoid) return this;
		if (FunctionPointersCompatible(static_cast<PFunctionPointer *>(ResultType), source))
			return ReturnOperand(true);
	}
	Position.Report(MSG_Error, "Cannot cast %s to %s. The types are incompatible.", from->DescriptiveName(),
	                ResultType->DescriptiveName());
	return Fail();
}

ExpEmit FxFunctionPtrCast::Emit(VMFunctionBuilder *build)
{
	return EmitBuiltinCall(build, Position, NAME_BuiltinFunctionPtrCast, Operand, ResultType, REGT_POINTER);
}

// ---------------------------------------------------------------------------------------------
// Dynamic casts and the `is` test
// ---------------------------------------------------------------------------------------------

FxDynamicCast::FxDynamicCast(PClassInfo *target, FxExpression *operand)
    : FxUnaryNode(ExprKind::DynamicCast, operand, nullptr), TargetClass(target)
{
}

FxExpression *FxDynamicCast::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	PType *from = Operand->ResultType;
	// Taken from the source type before the operand is converted, then put into both pointer
	// types, so a dynamic cast cannot shed read-only access.
	const bool readonly = from->isPointer() && static_cast<PPointer *>(from)->ReadOnly;
	auto cast = new FxTypeCast(Operand, NewObjectPointer(RUNTIME_CLASS(DObject), readonly), true, true);
	Operand = cast->Resolve(ctx);
	if (Operand == nullptr) return Fail();
	ResultType = NewObjectPointer(TargetClass, readonly);
	return this;
}

ExpEmit FxDynamicCast::Emit(VMFunctionBuilder *build)
{
	// dyncast reads the object from a register: a constant (a literal null) is loaded first.
	ExpEmit from = EmitLoadConstant(build, Operand->Emit(build));
	// Freed before the result is allocated, so the result can take over the same register; the
	// instruction reads its source before it writes.
	from.Free(build);
	ExpEmit to(build, REGT_POINTER);
	build->Emit(OP_DYNCAST_K, to.RegIndex, from.RegIndex, build->GetConstantAddress(TargetClass));
	return to;
}

FxTypeCheck::FxTypeCheck(FxExpression *left, FxExpression *right)
    : FxExpression(ExprKind::TypeCheck, left->Position), Left(left), Right(right)
{
	ResultType = BuiltinBool;
}

FxTypeCheck::~FxTypeCheck()
{
	delete Left;
	delete Right;
}

FxExpression *FxTypeCheck::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	Left = Left->Resolve(ctx);
	Right = Right != nullptr ? Right->Resolve(ctx) : nullptr;
	if (Left == nullptr || Right == nullptr)
	{
		delete this;
		return nullptr;
	}
	// Must be read before Left is wrapped below. It selects both the conversion of Left and, in
	// EmitCommon, between the object and the class form of the instruction.
	ChecksClass = Left->ResultType->isClassPointer();
	PClassPointer *objectClass = NewClassPointer(RUNTIME_CLASS(DObject));
	if (ChecksClass)
	{
		Left = new FxClassTypeCast(objectClass, Left, false);
	}
	else
	{
		Left = new FxTypeCast(Left, NewObjectPointer(RUNTIME_CLASS(DObject), true), false, false);
	}
	// A constant class name folds to a class constant here, which lets EmitCommon use the K form.
	// A computed name stays a lookup call whose result arrives in a register.
	Right = new FxClassTypeCast(objectClass, Right, false);
	Left = Left->Resolve(ctx);
	Right = Right->Resolve(ctx);
	if (Left == nullptr || Right == nullptr)
	{
		delete this;
		return nullptr;
	}
	return this;
}

// Leaves a pointer, not a bool: the tested value if it fits the class, otherwise null. Emit
// reduces that to 0 or 1, while EmitConditionJumps compares it with null directly.
ExpEmit FxTypeCheck::EmitCommon(VMFunctionBuilder *build)
{
	// The tested value comes from a register; only the class may be a constant operand.
	ExpEmit object = EmitLoadConstant(build, Left->Emit(build));
	ExpEmit cls = Right->Emit(build);
	object.Free(build);
	cls.Free(build);
	ExpEmit result(build, REGT_POINTER);
	if (ChecksClass)
	{
		build->Emit(cls.Constant ? OP_DYNCASTC_K : OP_DYNCASTC_R, result.RegIndex, object.RegIndex,
		            cls.RegIndex);
	}
	else
	{
		build->Emit(cls.Constant ? OP_DYNCAST_K : OP_DYNCAST_R, result.RegIndex, object.RegIndex,
		            cls.RegIndex);
	}
	return result;
}

ExpEmit FxTypeCheck::Emit(VMFunctionBuilder *build)
{
	ExpEmit cast = EmitCommon(build);
	cast.Free(build);
	ExpEmit result(build, REGT_INT);
	build->Emit(OP_CASTB, result.RegIndex, cast.RegIndex, CASTB_A);
	return result;
}

void FxTypeCheck::EmitConditionJumps(VMFunctionBuilder *build, bool invert, FxJumpList &, FxJumpList &no)
{
	ExpEmit cast = EmitCommon(build);
	cast.Free(build);
	// The jump after a compare is taken when the test result equals the check value. Uninverted,
	// the check is 1, so a null cast result, meaning the test failed, goes to the no list;
	// inverted, a non-null one does.
	build->Emit(OP_EQA_K, invert ? 0 : 1, cast.RegIndex, build->GetConstantAddress(nullptr));
	no.Push(build->Emit(OP_JMP, 0, 0, 0));
}
