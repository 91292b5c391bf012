// The constant node, typed constant values, expression lists, the loop base, the return-type
// merge of the compile context and the pointer, prototype and function-pointer compatibility
// rules that assignments, comparisons, returns and casts share.
#include "framework/compiler/expression.h"
#include "framework/scriptruntime/objects/compilerservice.h"

#include <cmath>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vmconvert.h"

// ---------------------------------------------------------------------------------------------
// Typed values and lists
// ---------------------------------------------------------------------------------------------

namespace
{
	// A value without a type maps to REGT_NIL, so the switches below send it to their default
	// branch and never dereference a null type.
	int RegTypeOf(const PType *type)
	{
		return type != nullptr ? int(type->RegType) : int(REGT_NIL);
	}

	// The flag test comes before the cast, so `Unsigned` is read only from a genuine integer type
	// and an int-like type counts as not unsigned.
	bool IsUnsignedInt(const PType *type)
	{
		return type != nullptr && type->isInt() && !(type->Flags & TypeFlag_IntLike) &&
		       static_cast<const PInt *>(type)->Unsigned;
	}
} // namespace

// The register class of `Type` picks the field to read, so strings, pointers and untyped values
// give 0 and no error. Callers that must tell 0 from "not a number" have to look at the type
// first.
int FTypedValue::GetInt() const
{
	switch (RegTypeOf(Type))
	{
	case REGT_INT:
		return Int;
	case REGT_FLOAT:
		// The VM's own truncation, so that a folded value is the one the code would compute.
		return VMDoubleToInt(Float);
	default:
		return 0;
	}
}

unsigned FTypedValue::GetUInt() const
{
	// A float takes the unsigned conversion directly: 3000000000.0 does not fit a signed int, so
	// going through GetInt would lose it. Integers only have their bits reinterpreted, so -1
	// becomes 4294967295.
	if (RegTypeOf(Type) == REGT_FLOAT)
	{
		return unsigned(VMDoubleToUInt(Float));
	}
	return unsigned(GetInt());
}

double FTypedValue::GetFloat() const
{
	switch (RegTypeOf(Type))
	{
	case REGT_INT:
		// Int and UInt are two views of the same bits. A constant built from 0xFFFFFFFF is stored
		// as Int -1; with an unsigned type it must read back as 4294967295.0, with a signed one as
		// -1.0.
		return IsUnsignedInt(Type) ? double(UInt) : double(Int);
	case REGT_FLOAT:
		return Float;
	default:
		return 0;
	}
}

// Types are compared by identity here, not by register class, so another type held in an int
// register yields NAME_None even though its Int field is filled.
FName FTypedValue::GetName() const
{
	if (Type == BuiltinString) return String.IsEmpty() ? FName(NAME_None) : FName(String.GetText());
	if (Type == BuiltinName) return FName(ENamedName(Int));
	return NAME_None;
}

FString FTypedValue::GetString() const
{
	// A name is turned into its text; numbers are not formatted, they give an empty string just as
	// a missing type does.
	if (Type == BuiltinString) return String;
	if (Type == BuiltinName) return FString(FName(ENamedName(Int)).GetChars());
	return FString();
}

// Truth is tested on the stored value without converting it to int first: 0.25 is true here
// although GetInt returns 0 for it. A string is true when it has any characters, so "0" and
// "false" are true as well.
bool FTypedValue::GetBool() const
{
	switch (RegTypeOf(Type))
	{
	case REGT_INT:
		return Int != 0;
	case REGT_FLOAT:
		return Float != 0 || std::isnan(Float);
	case REGT_STRING:
		return String.Length() > 0;
	case REGT_POINTER:
		return pointer != nullptr;
	default:
		return false;
	}
}

FxExpressionList::~FxExpressionList()
{
	// The list owns its entries. Code that moves an expression out must leave null in its slot, or
	// the node is deleted a second time here; deleting a null slot does nothing.
	for (FxExpression *&entry : *this)
	{
		delete entry;
		entry = nullptr;
	}
}

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

FxConstant::FxConstant(bool val, const FSourceLocation &pos) : FxExpression(ExprKind::Constant, pos)
{
	// `Value.Type` and `ResultType` have to name the same type: the typed getters and Emit go by
	// the first, the enclosing expressions by the second. A constant has nothing left to resolve,
	// so it starts out resolved.
	Value.Type = BuiltinBool;
	Value.Int = val;
	ResultType = BuiltinBool;
	Resolved = true;
}

FxConstant::FxConstant(int val, const FSourceLocation &pos) : FxConstant(BuiltinSInt32, val, pos) {}

// The cast to int keeps the bit pattern; the unsigned type stored beside it is what makes GetFloat
// read the value as positive again.
FxConstant::FxConstant(unsigned val, const FSourceLocation &pos) : FxConstant(BuiltinUInt32, int(val), pos) {}

FxConstant::FxConstant(double val, const FSourceLocation &pos) : FxExpression(ExprKind::Constant, pos)
{
	Value.Type = BuiltinFloat64;
	Value.Float = val;
	ResultType = BuiltinFloat64;
	Resolved = true;
}

// A name travels as its table index in the Int field, and GetName and GetString rebuild the name
// from that index.
FxConstant::FxConstant(FName val, const FSourceLocation &pos)
    : FxConstant(BuiltinName, int(val.GetIndex()), pos)
{
}

FxConstant::FxConstant(const FString &val, const FSourceLocation &pos) : FxExpression(ExprKind::Constant, pos)
{
	Value.Type = BuiltinString;
	Value.String = val;
	ResultType = BuiltinString;
	Resolved = true;
}

// `type` must be one that lives in an int register. With a float or pointer type the getters would
// read a field this constructor never set.
FxConstant::FxConstant(PType *type, int val, const FSourceLocation &pos)
    : FxExpression(ExprKind::Constant, pos)
{
	Value.Type = type;
	Value.Int = val;
	ResultType = type;
	Resolved = true;
}

FxConstant::FxConstant(PType *type, void *ptr, const FSourceLocation &pos)
    : FxExpression(ExprKind::Constant, pos)
{
	Value.Type = type;
	Value.pointer = ptr;
	ResultType = type;
	Resolved = true;
}

FxConstant::FxConstant(const FTypedValue &val, const FSourceLocation &pos)
    : FxExpression(ExprKind::Constant, pos), Value(val)
{
	ResultType = val.Type;
	Resolved = true;
}

// Returns a new node owned by the caller, or null after reporting an error at `pos`. The symbol's
// declared type decides whether its integer or its float field is read.
FxExpression *FxConstant::MakeConstant(PSymbol *sym, const FSourceLocation &pos)
{
	if (sym->IsKindOf(RUNTIME_CLASS(PSymbolConstNumeric)))
	{
		auto csym = static_cast<PSymbolConstNumeric *>(sym);
		PType *type = csym->ValueType;
		if (type != nullptr && type->isInt() && !(type->Flags & TypeFlag_IntLike))
		{
			return new FxConstant(csym->Value, pos);
		}
		// A constant declared from a bool, name, colour or sound value keeps its type: the
		// declaration publishes it, so every use of the name must be able to read it.
		if (type != nullptr && type->isIntCompatible() && type->RegType == REGT_INT)
		{
			return new FxConstant(type, csym->Value, pos);
		}
		if (type != nullptr && type->isFloat())
		{
			return new FxConstant(csym->Float, pos);
		}
		pos.Report(MSG_Error, "Invalid constant '%s'\n", csym->SymbolName.GetChars());
		return nullptr;
	}
	if (sym->IsKindOf(RUNTIME_CLASS(PSymbolConstString)))
	{
		return new FxConstant(static_cast<PSymbolConstString *>(sym)->Str, pos);
	}
	pos.Report(MSG_Error, "'%s' is not a constant\n", sym->SymbolName.GetChars());
	return nullptr;
}

// The value goes into the function's constant table and the result carries its index there, with
// the last argument marking it as a constant instead of a register. No instruction is emitted.
ExpEmit FxConstant::Emit(VMFunctionBuilder *build)
{
	const int regtype = RegTypeOf(Value.Type);
	switch (regtype)
	{
	case REGT_INT:
		return ExpEmit(int(build->GetConstantInt(Value.Int)), REGT_INT, true);
	case REGT_FLOAT:
		return ExpEmit(int(build->GetConstantFloat(Value.Float)), REGT_FLOAT, true);
	case REGT_POINTER:
		return ExpEmit(int(build->GetConstantAddress(Value.pointer)), REGT_POINTER, true);
	case REGT_STRING:
		return ExpEmit(int(build->GetConstantString(Value.GetString())), REGT_STRING, true);
	default:
		Position.Report(MSG_Error, "Cannot emit needed constant");
		return ExpEmit(0, regtype, true);
	}
}

// Succeeds only when the text is exactly one character. "A" gives 65; for "AB" the position after
// the first character is 1 while the length is 2, so the result is null. A character of several
// bytes passes, because the position advances over all of them. The result is a new node, and this
// one stays with its owner.
FxConstant *FxConstant::AsCharacterConstant() const
{
	const FString text = Value.GetString();
	if (text.Length() == 0) return nullptr;
	int pos = 0;
	const int codepoint = text.GetNextCodePoint(pos);
	if (size_t(pos) != text.Length()) return nullptr;
	return new FxConstant(codepoint, Position);
}

// `Value.pointer` must hold a PFunction or null. On failure the node deletes itself and null is
// returned, so the caller must go on with the returned pointer and never touch the old one.
FxExpression *FxConstant::SetFunctionPointerType(const FSourceLocation &pos)
{
	auto func = static_cast<PFunction *>(Value.pointer);
	// With no function to describe, the type gets no prototype, no argument flags and -1 as its
	// scope.
	if (func == nullptr || func->Variants.Size() == 0)
	{
		TDynArray<uint32_t> noflags;
		SetType(NewFunctionPointer(nullptr, std::move(noflags), -1));
		return this;
	}
	const FuncVariant &variant = func->Variants[0];
	const uint32_t kind = variant.Flags & (VARF_Method | VARF_Action | VARF_Virtual);
	// `kind` may be 0 or VARF_Method alone; a method that is also virtual or action has a further
	// bit set and is refused.
	if (kind != 0 && kind != VARF_Method)
	{
		pos.Report(MSG_Error, "virtual/action function pointers are not allowed");
		delete this;
		return nullptr;
	}
	// A variable argument list ends the prototype in an empty entry: no pointer type can say it,
	// and a call through one could not pass what the list holds.
	if (variant.Proto != nullptr)
	{
		for (PType *arg : variant.Proto->ArgumentTypes)
		{
			if (arg == nullptr)
			{
				pos.Report(MSG_Error, "Cannot take a pointer to %s: it takes a variable argument list",
				           func->SymbolName.GetChars());
				delete this;
				return nullptr;
			}
		}
	}
	// This is a copy, so clearing the first entry below leaves the function's own argument flags
	// alone.
	TDynArray<uint32_t> flags = variant.ArgFlags;
	if (kind == VARF_Method && flags.Size() > 0)
	{
		flags[0] = 0; // the self argument's flags do not make a different pointer type
	}
	SetType(
	    NewFunctionPointer(variant.Proto, std::move(flags), ScopeBarrier_SideFromFieldFlags(variant.Flags)));
	return this;
}

// ---------------------------------------------------------------------------------------------
// Loops
// ---------------------------------------------------------------------------------------------

FxExpression *FxLoopStatement::Resolve(FxCompileContext &ctx)
{
	// The outer targets are kept in locals so that nested loops unwind correctly: after an inner
	// loop, a `break` in the rest of the outer body must again find the outer loop. Nothing is
	// read from this node after ResolveLoop, so that call may replace or delete it.
	FxExpression *outerBreak = ctx.BreakTarget;
	FxLoopStatement *outerLoop = ctx.InnermostLoop;
	ctx.BreakTarget = this;
	ctx.InnermostLoop = this;
	FxExpression *result = ResolveLoop(ctx);
	ctx.BreakTarget = outerBreak;
	ctx.InnermostLoop = outerLoop;
	return result;
}

// ---------------------------------------------------------------------------------------------
// Pointer compatibility
// ---------------------------------------------------------------------------------------------

namespace
{
	// Object, class and function pointers have compatibility rules of their own; what remains is
	// compared by pointed-to type alone.
	bool IsPlainPointer(const PType *type)
	{
		return type->isPointer() && !type->isObjectPointer() && !type->isClassPointer() &&
		       !type->isFunctionPointer();
	}

	bool IsGenericFunctionPointer(const PFunctionPointer *type)
	{
		return type->PointedType == BuiltinVoid;
	}

	// The pointed-to type of a generic function pointer is void, not a prototype, so it must be
	// filtered out before the cast.
	PPrototype *PrototypeOf(const PFunctionPointer *type)
	{
		return IsGenericFunctionPointer(type) ? nullptr : static_cast<PPrototype *>(type->PointedType);
	}

	// The result can be null even for an object or class pointer, so callers must check it before
	// asking for descent.
	PClassInfo *ClassOf(const PType *type)
	{
		if (type->isObjectPointer()) return static_cast<const PObjectPointer *>(type)->PointedClass();
		if (type->isClassPointer()) return static_cast<const PClassPointer *>(type)->RestrictedClass;
		return nullptr;
	}

	bool SameFlagLists(const TDynArray<uint32_t> &a, const TDynArray<uint32_t> &b)
	{
		if (a.Size() != b.Size()) return false;
		for (unsigned i = 0; i < a.Size(); ++i)
		{
			if (a[i] != b[i]) return false;
		}
		return true;
	}

	// One argument or return pair of two prototypes; `contravariant` for arguments.
	bool TypesPairCompatible(PType *target, PType *source, bool contravariant)
	{
		if (target->isFunctionPointer() && source->isFunctionPointer())
		{
			return FunctionPointersCompatible(static_cast<PFunctionPointer *>(target),
			                                  static_cast<PFunctionPointer *>(source));
		}
		if ((target->isClassPointer() && source->isClassPointer()) ||
		    (target->isObjectPointer() && source->isObjectPointer()))
		{
			PClassInfo *t = ClassOf(target), *s = ClassOf(source);
			if (t == nullptr || s == nullptr) return t == s;
			// An argument may be wider in the source than in the target. If the target type passes
			// a Derived, a function taking its parent Base can stand in, since each Derived is a
			// Base. Returns go the other way: the source may return Derived where Base is
			// promised, but not the reverse.
			return contravariant ? t->IsDescendantOf(s) : s->IsDescendantOf(t);
		}
		return target == source;
	}
} // namespace

bool PrototypesCompatible(PPrototype *target, PPrototype *source)
{
	// Two absent prototypes match each other, but an absent one never matches a real one.
	if (target == nullptr || source == nullptr) return target == source;
	if (target->ArgumentTypes.Size() != source->ArgumentTypes.Size() ||
	    target->ReturnTypes.Size() != source->ReturnTypes.Size())
	{
		return false;
	}
	for (unsigned i = 0; i < target->ArgumentTypes.Size(); ++i)
	{
		if (!TypesPairCompatible(target->ArgumentTypes[i], source->ArgumentTypes[i], true)) return false;
	}
	for (unsigned i = 0; i < target->ReturnTypes.Size(); ++i)
	{
		if (!TypesPairCompatible(target->ReturnTypes[i], source->ReturnTypes[i], false)) return false;
	}
	return true;
}

// The order of the two generic tests matters: a generic target takes anything, another generic
// pointer included, while a generic source is refused by a specific target because its signature
// is unknown.
bool FunctionPointersCompatible(PFunctionPointer *target, PFunctionPointer *source)
{
	if (IsGenericFunctionPointer(target)) return true;
	if (IsGenericFunctionPointer(source)) return false;
	if (!ScopeBarrier_CanAccess(source->Scope, target->Scope)) return false;
	if (!PrototypesCompatible(PrototypeOf(target), PrototypeOf(source))) return false;
	return SameFlagLists(target->ArgFlags, source->ArgFlags);
}

bool ArePointerTypesCompatible(PType *dest, PType *source, bool forCompare)
{
	if (dest == nullptr || source == nullptr || !dest->isPointer() || !source->isPointer()) return false;
	if (dest == BuiltinVoidPtr) return true;
	auto destptr = static_cast<PPointer *>(dest);
	auto srcptr = static_cast<PPointer *>(source);
	// An assignment may add read-only but not drop it, as that would allow writes through the new
	// pointer. A comparison writes nothing, so it skips this rule.
	if (!forCompare && srcptr->ReadOnly && !destptr->ReadOnly) return false;
	if (dest == source) return true;

	if ((dest->isObjectPointer() && source->isObjectPointer()) ||
	    (dest->isClassPointer() && source->isClassPointer()))
	{
		PClassInfo *d = ClassOf(dest), *s = ClassOf(source);
		if (s == nullptr || d == nullptr) return false;
		// Assignment needs the source class to equal or descend from the destination. Comparison
		// accepts descent in either direction, since a Base pointer may well hold a Derived. Two
		// sibling classes fail both ways, because no object can be both.
		return forCompare ? (s->IsDescendantOf(d) || d->IsDescendantOf(s)) : s->IsDescendantOf(d);
	}
	if (dest->isFunctionPointer() && source->isFunctionPointer())
	{
		auto d = static_cast<PFunctionPointer *>(dest);
		auto s = static_cast<PFunctionPointer *>(source);
		if (IsGenericFunctionPointer(s)) return false;
		if (IsGenericFunctionPointer(d)) return true;
		return PrototypesCompatible(PrototypeOf(d), PrototypeOf(s)) &&
		       SameFlagLists(d->ArgFlags, s->ArgFlags) && ScopeBarrier_CanAccess(s->Scope, d->Scope);
	}
	if (IsPlainPointer(dest) && IsPlainPointer(source))
	{
		// Reached by two distinct pointer types, for example ones that differ only in being
		// read-only. The pointed-to types must be the very same; no conversion between them is
		// considered.
		return destptr->PointedType == srcptr->PointedType;
	}
	return false;
}

// Returns `func` itself when it fits the pointer type and null otherwise, without reporting
// anything, so the message is up to the caller. With a generic type a null function also comes
// back as null.
PFunction *CheckFunctionPointerCast(PFunction *func, PFunctionPointer *type)
{
	if (IsGenericFunctionPointer(type)) return func;
	if (func == nullptr || func->Variants.Size() == 0) return nullptr;
	const FuncVariant &variant = func->Variants[0];
	if (variant.Flags & (VARF_Virtual | VARF_Action)) return nullptr;
	if (!ScopeBarrier_CanAccess(ScopeBarrier_SideFromFieldFlags(variant.Flags), type->Scope)) return nullptr;
	// Equal sizes are checked first so that the loop can index both lists with one counter.
	if (type->ArgFlags.Size() != variant.ArgFlags.Size()) return nullptr;
	// Implicit arguments are skipped because their flags do not count: for a method with one
	// implicit argument the comparison starts at 1, past the self entry that
	// SetFunctionPointerType clears in the type.
	for (unsigned i = unsigned(func->GetImplicitArgs()); i < variant.ArgFlags.Size(); ++i)
	{
		if (type->ArgFlags[i] != variant.ArgFlags[i]) return nullptr;
	}
	return PrototypesCompatible(PrototypeOf(type), variant.Proto) ? func : nullptr;
}

namespace
{
	// The object model asks these rules through the script compiler service (override matching,
	// function pointers read from savegames); the origin of compiled code is still answered by
	// the lump look-up of the null service.
	class FKScriptCompilerService final : public FNullScriptCompilerService
	{
	public:
		PFunction *CheckFunctionPointerCast(PFunction *func, PFunctionPointer *type) override
		{
			// The leading `::` is required. Without it the name would find this member, and the
			// call would recurse without end.
			return ::CheckFunctionPointerCast(func, type);
		}
		bool ArePointerTypesCompatible(PType *dest, PType *source, bool forCompare) override
		{
			return ::ArePointerTypesCompatible(dest, source, forCompare);
		}
	} KScriptCompilerService;
} // namespace

void KScript_InstallCompilerService()
{
	// The service object is static and holds no state of its own, so the pointer handed over stays
	// valid until the program shuts down.
	ScriptCompilerService.Install(&KScriptCompilerService);
}
