// Call resolution (functioncalls.h): what `name(...)` and `object.name(...)` call, with the
// argument-count, context, scope and access checks made on the way.
#include "framework/compiler/functioncalls.h"

#include "framework/compiler/assign.h"
#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/compiler/conversions.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/gamecompilerservice.h"
#include "framework/utility/random.h"
#include "framework/compiler/mathbuiltins.h"
#include "framework/compiler/objectbuiltins.h"
#include "framework/compiler/operators.h"
#include "framework/compiler/randombuiltins.h"
#include "framework/utility/scanner.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// Deletes the node with everything it still owns and returns null, the sign of a failed
	// Resolve. The node must not be used afterwards, so callers report their error first and
	// return this result at once.
	FxExpression *Fail(FxExpression *node)
	{
		delete node;
		return nullptr;
	}

	constexpr uint32_t PrivateFunction = 0x20;
	constexpr uint32_t ProtectedFunction = 0x40;

	// The builtins that draw from a random source, and so the only names for which a call may
	// carry a named generator.
	bool IsRandomBuiltin(FName name)
	{
		switch (name.GetIndex())
		{
		case NAME_Random:
		case NAME_FRandom:
		case NAME_Random2:
		case NAME_RandomPick:
		case NAME_FRandomPick:
		case NAME_SetRandomSeed:
			return true;
		default:
			return false;
		}
	}

	// The class whose self the function being compiled receives, or null outside a function. It
	// can differ from ctx.OwnerClass, so checks on self use this one and access checks use the
	// owner.
	PContainerType *SelfClass(FxCompileContext &ctx)
	{
		if (ctx.CompiledFunction == nullptr || ctx.CompiledFunction->Variants.Size() == 0) return nullptr;
		return ctx.CompiledFunction->Variants[0].SelfClass;
	}

	// Falls back to the descriptive name for a type without a name, so that messages do not print
	// None.
	const char *TypeNameOf(PContainerType *type)
	{
		return type->TypeName != NAME_None ? type->TypeName.GetChars() : type->DescriptiveName();
	}

	// A data pointer: not a class pointer or a function pointer (object pointers are data pointers).
	bool IsDataPointer(const PType *type)
	{
		return type != nullptr && type->isPointer() && !type->isClassPointer() && !type->isFunctionPointer();
	}

	// The caller must have checked with IsDataPointer first, since the cast is unchecked. The
	// result may be null, which callers test before they look at its kind.
	PType *PointedType(const PType *type)
	{
		return static_cast<const PPointer *>(type)->PointedType;
	}

	// The caller's and the callee's scope sides must allow the call. `callOn` is the class or
	// struct the call is made on, which decides the side of a virtual-scope callee.
	bool CheckCallScope(FxCompileContext &ctx, PFunction *callee, PContainerType *callOn,
	                    FxExpression *object, const FSourceLocation &pos)
	{
		// Outside a function the caller's flags stay 0, so the barrier is then built without any
		// side for the caller.
		uint32_t outerflags = 0;
		if (ctx.CompiledFunction != nullptr && ctx.CompiledFunction->Variants.Size() > 0)
		{
			outerflags = ctx.CompiledFunction->Variants[0].Flags;
			// A virtual function with virtual scope has no fixed side of its own, so the side of
			// the class being compiled stands in for it.
			if ((outerflags & VARF_Virtual) && (outerflags & VARF_VirtualScope) && ctx.OwnerClass != nullptr)
			{
				outerflags =
				    ScopeBarrier_FlagForSide(ScopeBarrier_SideFromObjectFlags(ctx.OwnerClass->ScopeFlags));
			}
		}
		uint32_t innerflags = callee->Variants[0].Flags;
		const int calleeSide = ScopeBarrier_SideFromFieldFlags(innerflags);
		// The same substitution for the callee, using the class the call is made on. Without a
		// `callOn`, as in a call through a function pointer, the callee keeps its own flags.
		if (calleeSide == Side_Virtual && callOn != nullptr)
		{
			innerflags = ScopeBarrier_FlagForSide(ScopeBarrier_SideFromObjectFlags(callOn->ScopeFlags));
		}
		else if (calleeSide == Side_PlainData && object != nullptr && object->Kind == ExprKind::StructMember)
		{
			// A struct's method changes the struct where it lies, so it takes the side of the
			// access; an object a field points to is not part of the field's owner.
			innerflags = ScopeBarrier_ChangeSideInFieldFlags(
			    innerflags, static_cast<FxMemberBase *>(object)->BarrierSide);
		}
		ScopeBarrier barrier = ScopeBarrier_Construct(outerflags, innerflags, callee->SymbolName.GetChars());
		if (!barrier.callable)
		{
			pos.Report(MSG_Error, "%s", barrier.callerror.GetText());
			return false;
		}
		return true;
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// Look-ups
// ---------------------------------------------------------------------------------------------

bool CheckArgumentCount(FName fname, FxExpressionList &args, int min, int max, const FSourceLocation &pos)
{
	// A negative `max` means no upper limit. Min and Max pass 2 and -1: one argument is refused,
	// two or five are accepted.
	const int count = int(args.Size());
	if (count < min)
	{
		pos.Report(MSG_Error, "Insufficient arguments in call to %s, expected %d, got %d", fname.GetChars(),
		           min, count);
		return false;
	}
	if (max >= 0 && count > max)
	{
		pos.Report(MSG_Error, "Too many arguments in call to %s, expected %d, got %d", fname.GetChars(), min,
		           count);
		return false;
	}
	return true;
}

PFunction *FindClassMemberFunction(PContainerType *cls, PContainerType *funccls, FName name,
                                   const FSourceLocation &pos, bool *error, const VersionInfo &version,
                                   bool nodeprecated)
{
	// This name is never found as a member, so a plain call to it goes on to the later look-ups of
	// FxFunctionCall::Resolve.
	if (name == NAME_ACS_NamedExecuteWithResult) return nullptr;
	PSymbolTable *table = nullptr;
	// `table` receives the symbol table that held the symbol. The access checks below compare it
	// with the caller's own table to tell whether the function was declared in the calling class
	// itself.
	PSymbol *sym = cls->Symbols.FindSymbolInTable(name, table);
	if (sym == nullptr) return nullptr;
	auto report = [&](const char *format, const char *text)
	{
		pos.Report(MSG_Error, format, text);
		if (error != nullptr) *error = true;
	};
	if (!sym->IsKindOf(RUNTIME_CLASS(PFunction)))
	{
		// A symbol that shares its name with a class is passed over silently, because `name(x)`
		// may then still be a cast to that class. Any other symbol that is not a function is an
		// error.
		if (PClassInfo::FindClass(name) == nullptr)
		{
			pos.Report(MSG_Error, "%s is not a member function of %s", name.GetChars(), TypeNameOf(cls));
			if (error != nullptr) *error = true;
		}
		return nullptr;
	}
	auto func = static_cast<PFunction *>(sym);
	const uint32_t flags = func->Variants.Size() > 0 ? func->Variants[0].Flags : 0;
	// Private means declared in the very class that calls: a descendant finds the function through
	// another table and is refused.
	if ((flags & PrivateFunction) && (funccls == nullptr || table != &funccls->Symbols))
	{
		report("%s is declared private and not accessible", name.GetChars());
	}
	else if (flags & ProtectedFunction)
	{
		// Protected also admits descendants of the declaring class. That second test needs class
		// types on both sides, so for a struct only the declaring struct itself passes.
		bool allowed = funccls != nullptr && table == &funccls->Symbols;
		auto access = dynamic_cast<PClassType *>(funccls);
		auto owner = dynamic_cast<PClassType *>(func->OwningClass);
		if (!allowed && access != nullptr && owner != nullptr && access->ClassInfo != nullptr)
		{
			allowed = access->ClassInfo->IsDescendantOf(owner->ClassInfo);
		}
		// An access error is reported and flagged through `error`, but the function is still
		// returned; null means that no function symbol was found.
		if (!allowed) report("%s is declared protected and not accessible", name.GetChars());
	}
	// The warning starts with the language version in which the function became deprecated: with
	// an mVersion of 4.3, a 4.2 script gets none and a 4.3 script does. Callers in this file pass
	// !IsDecorate for `nodeprecated`, so only DECORATE code is warned.
	if ((flags & VARF_Deprecated) && !(version < func->mVersion) && !nodeprecated)
	{
		pos.Report(MSG_Warning, "Call to deprecated function %s", name.GetChars());
	}
	return func;
}

// Decides whether `callee` may run on the caller's own self. Functions without a self pass at
// once; for the others the use flags, the presence of a self and its class are checked in that
// order. The callee must have at least one variant.
bool CheckFunctionCompatibility(const FSourceLocation &pos, PFunction *caller, PFunction *callee)
{
	const FuncVariant &called = callee->Variants[0];
	if (!(called.Flags & VARF_Method)) return true;
	const char *name = callee->SymbolName.GetChars();
	const FuncVariant *calling =
	    caller != nullptr && caller->Variants.Size() > 0 ? &caller->Variants[0] : nullptr;
	const uint32_t callerUse = calling != nullptr ? calling->UseFlags : 0;
	// Every use flag of the caller must also be set on the callee. A caller with flags 3 and a
	// callee with 1 leave 3 & ~1 = 2, which is refused; a caller with 1 and a callee with 3 leave
	// 0 and pass.
	if (callerUse & ~called.UseFlags)
	{
		pos.Report(MSG_Error, "Function %s incompatible with current context\n", name);
		return false;
	}
	if (calling == nullptr || !(calling->Flags & VARF_Method))
	{
		pos.Report(MSG_Error, "Call to non-static function %s from a static context", name);
		return false;
	}
	// Self may be of the same type or of a descendant class. Structs have no descent, so for them
	// only the identical type passes.
	if (calling->SelfClass == called.SelfClass) return true;
	auto callerClass = dynamic_cast<PClassType *>(calling->SelfClass);
	auto calleeClass = dynamic_cast<PClassType *>(called.SelfClass);
	if (callerClass != nullptr && calleeClass != nullptr && callerClass->ClassInfo != nullptr &&
	    callerClass->ClassInfo->IsDescendantOf(calleeClass->ClassInfo))
	{
		return true;
	}
	pos.Report(MSG_Error, "Call to member function %s with incompatible self pointer.", name);
	return false;
}

// Global functions are looked up in the symbols of DObject's script type. The result is null while
// that type does not exist yet, and also when the name belongs to something other than a function.
PFunction *FindGlobalFunction(FName name)
{
	PClassInfo *root = RUNTIME_CLASS(DObject);
	if (root == nullptr || root->VMType == nullptr) return nullptr;
	PSymbol *sym = root->VMType->Symbols.FindSymbol(name, true);
	return sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PFunction)) ? static_cast<PFunction *>(sym)
	                                                                 : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Plain calls
// ---------------------------------------------------------------------------------------------

FxFunctionCall::FxFunctionCall(FName methodname, FName rngname, FxExpressionList &args,
                               const FSourceLocation &pos)
    : FxExpression(ExprKind::FunctionCall, pos), MethodName(methodname),
      RandomSource(FNamedRNG::FindOrCreate(""))
{
	// The arguments change owner: they are copied over and the caller's list is cleared, since
	// both lists would otherwise delete them.
	for (FxExpression *arg : args)
		Arguments.Push(arg);
	args.Clear();
	if (rngname != NAME_None)
	{
		// A generator name on any other function is reported, but the node is still built, so its
		// owner can go on with it as usual.
		if (IsRandomBuiltin(methodname))
			RandomSource = FNamedRNG::FindOrCreate(rngname.GetChars());
		else
			pos.Report(MSG_Error, "Cannot use named RNGs with %s", methodname.GetChars());
	}
}

// Tries the meanings of a name in a fixed order: member function of the owner class,
// floating-point function, the game compiler's functions, cast to a class, then the builtins. The
// first match wins, so a class's own function hides a builtin of the same name. Each match builds
// the node that does the work, deletes this one and returns the new node resolved.
FxExpression *FxFunctionCall::Resolve(FxCompileContext &ctx)
{
	// An argument left empty in the source arrives as null. Catching it here lets the later steps
	// use the arguments without testing for null.
	for (FxExpression *arg : Arguments)
	{
		if (arg == nullptr)
		{
			Position.Report(MSG_Error, "Empty function argument.");
			return Fail(this);
		}
	}
	const char *name = MethodName.GetChars();

	if (ctx.OwnerClass != nullptr)
	{
		bool error = false;
		PFunction *func = FindClassMemberFunction(ctx.OwnerClass, ctx.OwnerClass, MethodName, Position,
		                                          &error, ctx.LanguageVersion, !ctx.IsDecorate);
		if (func != nullptr)
		{
			// A member function may be found while a constant is being compiled, but there is no
			// running function to call it from.
			if (ctx.CompiledFunction == nullptr)
			{
				Position.Report(MSG_Error, "Unable to call function %s from constant declaration", name);
				return Fail(this);
			}
			if (!CheckCallScope(ctx, func, ctx.OwnerClass, nullptr, Position)) return Fail(this);
			if (!CheckFunctionCompatibility(Position, ctx.CompiledFunction, func)) return Fail(this);
			// The self passed on is the caller's own, which is why the compatibility check above
			// has to come first. A function without a self gets null.
			FxExpression *self = (func->Variants[0].Flags & VARF_Method) ? new FxSelf(Position) : nullptr;
			FxExpression *call = new FxVMFunctionCall(self, func, Arguments, Position, false);
			delete this;
			return call->Resolve(ctx);
		}
	}

	const int flop = FxFlopFunctionCall::FindFunction(MethodName);
	if (flop >= 0)
	{
		FxExpression *call = new FxFlopFunctionCall(flop, Arguments, Position);
		delete this;
		return call->Resolve(ctx);
	}

	// The service returns this same node when it does not know the name. Anything else, null
	// included, is final, and this node must not be touched then.
	if (FxExpression *handled = GameCompilerService->ResolveFunctionCall(this, ctx); handled != this)
		return handled;

	if (PClassInfo *cls = FindClassByTypeName(ctx.GlobalSymbols, MethodName))
	{
		if (!CheckArgumentCount(MethodName, Arguments, 1, 1, Position)) return Fail(this);
		// A class name used like a function is a dynamic cast of its single argument.
		FxExpression *cast = new FxDynamicCast(cls, Arguments[0]);
		// The slot is cleared because the cast owns the argument now and the destructor of this
		// node deletes what is left in the list.
		Arguments[0] = nullptr;
		delete this;
		return cast->Resolve(ctx);
	}
	return ResolveBuiltin(ctx);
}

// The inline builtins by name; anything else is an unknown function.
FxExpression *FxFunctionCall::ResolveBuiltin(FxCompileContext &ctx)
{
	FxExpression *randomOrObject = ResolveRandomOrObjectBuiltin(ctx);
	if (randomOrObject != this) return randomOrObject;

	// Deletes this call and passes the replacement through. The replacement is built before this
	// runs, so it can still read Position and take arguments; the ones not taken are deleted here.
	auto takeAll = [this](FxExpression *node)
	{
		delete this;
		return node;
	};
	const int count = int(Arguments.Size());
	// Moves one argument out of the list. Each index may be taken once, and only after the count
	// check, since there is no bounds test.
	auto take = [this](int i)
	{
		FxExpression *arg = Arguments[i];
		Arguments[i] = nullptr;
		return arg;
	};
	switch (MethodName.GetIndex())
	{
	case NAME_Clamp:
	{
		// Clamp(v, low, high) becomes Min(Max(v, low), high). Clamp(12, 0, 10) gives Max 12, then
		// Min 10. When the bounds are reversed the upper one wins: Clamp(5, 10, 3) gives 10, then
		// 3.
		if (!CheckArgumentCount(MethodName, Arguments, 3, 3, Position)) return Fail(this);
		FxExpressionList low, high;
		low.Push(take(0));
		low.Push(take(1));
		high.Push(new FxMinMax(low, NAME_Max, Position));
		high.Push(take(2));
		return takeAll(new FxMinMax(high, NAME_Min, Position))->Resolve(ctx);
	}
	case NAME_Abs:
		if (!CheckArgumentCount(MethodName, Arguments, 1, 1, Position)) return Fail(this);
		return takeAll(new FxAbs(take(0)))->Resolve(ctx);
	case NAME_ATan2:
	case NAME_VectorAngle:
		if (!CheckArgumentCount(MethodName, Arguments, 1, 2, Position)) return Fail(this);
		// With one argument the node works on a vector; with two it takes the components, y first.
		// VectorAngle(x, y) therefore swaps its arguments while ATan2(y, x) keeps them.
		if (count == 1) return takeAll(new FxATan2Vec(take(0), Position))->Resolve(ctx);
		// VectorAngle takes x first.
		if (MethodName == NAME_ATan2) return takeAll(new FxATan2(take(0), take(1), Position))->Resolve(ctx);
		return takeAll(new FxATan2(take(1), take(0), Position))->Resolve(ctx);
	case NAME_Quat:
	case NAME_FQuat:
	{
		if (!CheckArgumentCount(MethodName, Arguments, 1, 4, Position)) return Fail(this);
		// Arguments that were not given stay null, and the quaternion node receives all four slots
		// either way.
		FxExpression *c[4] = {};
		for (int i = 0; i < count; ++i)
			c[i] = take(i);
		return takeAll(new FxQuaternionValue(c[0], c[1], c[2], c[3], Position))->Resolve(ctx);
	}
	case NAME_Min:
	case NAME_Max:
	{
		if (!CheckArgumentCount(MethodName, Arguments, 2, -1, Position)) return Fail(this);
		FxExpressionList all;
		for (int i = 0; i < count; ++i)
			all.Push(take(i));
		return takeAll(new FxMinMax(all, MethodName, Position))->Resolve(ctx);
	}
	default:
		break;
	}
	// Color has two meanings by count: three or four arguments build a colour from its components,
	// while one argument falls through to the cast below. Two match neither and fail the cast's
	// count check.
	if (MethodName == FName("Color") && (count == 3 || count == 4))
	{
		FxExpressionList all;
		for (int i = 0; i < count; ++i)
			all.Push(take(i));
		return takeAll(new FxColorLiteral(all, Position))->Resolve(ctx);
	}

	static const struct
	{
		ENamedName Name;
		// The table stores the address of each type variable, not its value. It is built once, and
		// reading through the address at each call picks up the type that is current then.
		PType **Type;
	} casts[] = {
	    {NAME_Name, (PType **)&BuiltinName},         {NAME_Int, (PType **)&BuiltinSInt32},
	    {NAME_uInt, (PType **)&BuiltinUInt32},       {NAME_Bool, (PType **)&BuiltinBool},
	    {NAME_Float, (PType **)&BuiltinFloat64},     {NAME_Double, (PType **)&BuiltinFloat64},
	    {NAME_Sound, (PType **)&BuiltinSound},       {NAME_State, (PType **)&BuiltinState},
	    {NAME_SpriteID, (PType **)&BuiltinSpriteID}, {NAME_TextureID, (PType **)&BuiltinTextureID},
	};
	PType *castType = MethodName == FName("Color") ? static_cast<PType *>(BuiltinColor) : nullptr;
	for (const auto &entry : casts)
	{
		// Float and Double both lead to the 64-bit float type.
		if (MethodName == entry.Name) castType = *entry.Type;
	}
	if (castType != nullptr)
	{
		if (!CheckArgumentCount(MethodName, Arguments, 1, 1, Position)) return Fail(this);
		FxExpression *cast = new FxTypeCast(Arguments[0], castType, true, true);
		Arguments[0] = nullptr;
		return takeAll(cast)->Resolve(ctx);
	}
	Position.Report(MSG_Error, "Call to unknown function '%s'", MethodName.GetChars());
	return Fail(this);
}

// The random-number and object builtins: the node of the name, built from the arguments and the
// call's random source.
FxExpression *FxFunctionCall::ResolveRandomOrObjectBuiltin(FxCompileContext &ctx)
{
	// First the permitted argument counts are chosen and checked, then the node is built. The
	// default case hands the call back unchanged, which tells ResolveBuiltin that the name is not
	// one of these.
	int min, max;
	switch (MethodName.GetIndex())
	{
	case NAME_Random:
		// No arguments (0 to 255) or both bounds.
		min = Arguments.Size() == 0 ? 0 : 2;
		// Both limits are equal, so no count in between passes: Random(5) sets them to 2 and fails
		// with one argument.
		max = min;
		break;
	case NAME_FRandom:
		min = max = 2;
		break;
	case NAME_Random2:
		min = 0;
		max = 1;
		break;
	case NAME_RandomPick:
	case NAME_FRandomPick:
		min = 1;
		// No upper limit: a pick can be made from any number of values, but at least one.
		max = -1;
		break;
	case NAME_SetRandomSeed:
		min = max = 1;
		break;
	case NAME_GetClass:
	case NAME_GetParentClass:
	case NAME_GetClassName:
		min = max = 0;
		break;
	case NAME_New:
		min = 0;
		max = 1;
		break;
	default:
		return this;
	}
	if (!CheckArgumentCount(MethodName, Arguments, min, max, Position)) return Fail(this);

	// Each argument is handed to the node, which owns it from then on.
	auto take = [this](unsigned i)
	{
		// An argument that was not given is passed as null, as in Random() or Random2(), and the
		// node has to supply the default itself.
		FxExpression *arg = i < Arguments.Size() ? Arguments[i] : nullptr;
		if (i < Arguments.Size()) Arguments[i] = nullptr;
		return arg;
	};
	const bool nowarn = ctx.IsDecorate;
	FxExpression *node = nullptr;
	switch (MethodName.GetIndex())
	{
	case NAME_Random:
		node = new FxRandom(RandomSource, take(0), take(1), Position, nowarn);
		break;
	case NAME_FRandom:
		node = new FxFRandom(RandomSource, take(0), take(1), Position);
		break;
	case NAME_Random2:
		node = new FxRandom2(RandomSource, take(0), Position, nowarn);
		break;
	case NAME_RandomPick:
	case NAME_FRandomPick:
		node = new FxRandomPick(RandomSource, Arguments, MethodName == NAME_FRandomPick, Position, nowarn);
		break;
	case NAME_SetRandomSeed:
		node = new FxRandomSeed(RandomSource, take(0), Position, nowarn);
		break;
	case NAME_GetClass:
		// Called without an object, these three queries apply to self.
		node = new FxGetClass(new FxSelf(Position));
		break;
	case NAME_GetParentClass:
		node = new FxGetParentClass(new FxSelf(Position));
		break;
	case NAME_GetClassName:
		node = new FxGetClassName(new FxSelf(Position));
		break;
	default: // New
		if (Arguments.Size() == 1)
		{
			node = new FxNew(take(0));
			break;
		}
		// new() without an argument creates an object of the class being compiled, so the owner
		// must be a class. The class is passed as a pointer constant, the same way an explicit
		// class argument would be.
		auto owner = dynamic_cast<PClassType *>(ctx.OwnerClass);
		if (owner == nullptr)
		{
			Position.Report(MSG_Error, "Cannot use implicit new() in a struct");
			return Fail(this);
		}
		auto self = new FxConstant(NewClassPointer(owner->ClassInfo), static_cast<void *>(owner->ClassInfo),
		                           Position);
		// The constant already has its type and value, so it is marked as resolved.
		self->Resolved = true;
		node = new FxNew(self);
		break;
	}
	delete this;
	return node->Resolve(ctx);
}

// ---------------------------------------------------------------------------------------------
// Member calls
// ---------------------------------------------------------------------------------------------

FxMemberFunctionCall::FxMemberFunctionCall(FxExpression *self, FName methodname, FxExpressionList &args,
                                           const FSourceLocation &pos)
    : FxExpression(ExprKind::MemberFunctionCall, pos), Object(self), MethodName(methodname)
{
	for (FxExpression *arg : args)
		Arguments.Push(arg);
	// The caller's list must be emptied, or its destructor would delete arguments that this call
	// now owns.
	args.Clear();
}

// Object is owned here until it is handed to another node. Code that moves it out sets the member
// to null before it deletes the call.
FxMemberFunctionCall::~FxMemberFunctionCall()
{
	delete Object;
}

// Turns the class queries on an object or class pointer into their own nodes. Returning this node
// means that the name is not such a query and the ordinary look-up should go on; any other result
// is final, and this node is gone.
FxExpression *FxMemberFunctionCall::ResolveObjectQuery(FxCompileContext &ctx, bool classPointer)
{
	switch (MethodName.GetIndex())
	{
	case NAME_GetParentClass:
	case NAME_GetClassName:
		break;
	case NAME_IsAbstract:
		// IsAbstract is a question about a class, so on an object pointer the name is left to the
		// ordinary look-up.
		if (!classPointer) return this;
		break;
	default:
		return this;
	}
	if (!CheckArgumentCount(MethodName, Arguments, 0, 0, Position)) return this;
	FxExpression *object = Object;
	Object = nullptr;
	FxExpression *node =
	    MethodName == NAME_GetParentClass ? static_cast<FxExpression *>(new FxGetParentClass(object))
	    : MethodName == NAME_GetClassName ? static_cast<FxExpression *>(new FxGetClassName(object))
	                                      : new FxIsAbstract(object);
	delete this;
	return node->Resolve(ctx);
}

namespace
{
	// The kinds for which RetypeContainerObject replaces the field. All three are cast to
	// FxMemberBase there, so a kind added here must derive from it.
	bool IsMemberOrStack(const FxExpression *e)
	{
		return e->Kind == ExprKind::ClassMember || e->Kind == ExprKind::StructMember ||
		       e->Kind == ExprKind::StackVariable;
	}

	// An object-pointer value for an element of class `element`: the null constant or a pointer
	// to that class or a descendant.
	bool FitsObjectElement(FxExpression *arg, PType *element)
	{
		if (arg->ResultType == BuiltinNullPtr && arg->IsConstant()) return true;
		if (!arg->ResultType->isObjectPointer()) return false;
		// An element type without a class takes every object pointer. Otherwise the argument's
		// class must be known and must be the wanted class or descend from it; a pointer to a
		// parent class is refused.
		PClassInfo *want = static_cast<PObjectPointer *>(element)->PointedClass();
		PClassInfo *have = static_cast<PObjectPointer *>(arg->ResultType)->PointedClass();
		return want == nullptr || (have != nullptr && have->IsDescendantOf(want));
	}
} // namespace

// A container value is passed to its natives as its backing struct. A variable's type comes from
// its field each time it is resolved, so the field is replaced by one of the backing type.
void FxMemberFunctionCall::RetypeContainerObject(PStruct *backing)
{
	Object->ResultType = backing;
	if (IsMemberOrStack(Object))
	{
		auto member = static_cast<FxMemberBase *>(Object);
		// The new field keeps the old offset, so the node still addresses the same storage and
		// only its type changes.
		member->Field = new PField(NAME_None, backing, 0, member->Field->Offset);
	}
}

// The arguments of a container method: resolved, container pointers dereferenced, object
// elements of the right class, container arguments of the same shape passed by address.
bool FxMemberFunctionCall::CheckContainerArguments(FxCompileContext &ctx, PType *element, int objectArg)
{
	for (unsigned i = 0; i < Arguments.Size(); ++i)
	{
		FxExpression *&arg = Arguments[i];
		// The slot is overwritten even with null, because a failed Resolve has already disposed of
		// the node and the list must not delete it again.
		arg = arg->Resolve(ctx);
		if (arg == nullptr) return false;
		PType *type = arg->ResultType;
		if (IsDataPointer(type) && PointedType(type) != nullptr)
		{
			const FName kind = PointedType(type)->Kind;
			if (kind == NAME_Map || kind == NAME_MapIterator || kind == NAME_DynArray)
			{
				// A container reached through a pointer is turned into the container itself, so
				// that the checks below see the same type in both cases.
				arg = (new FxOutVarDereference(arg, arg->Position))->Resolve(ctx);
				if (arg == nullptr) return false;
				type = arg->ResultType;
			}
		}
		// `objectArg` is the position of the value being stored, or -1 when the method stores
		// none, which no index matches. Checking here is needed because the backing struct's
		// method does not know the element's class.
		if (int(i) == objectArg && element != nullptr && element->isObjectPointer() &&
		    !FitsObjectElement(arg, element))
		{
			Position.Report(MSG_Error, "Type mismatch in function argument");
			return false;
		}
		PType *self = Object->ResultType;
		if (type->Kind == NAME_DynArray)
		{
			// Containers are matched by identical element type, with no conversion: one array can
			// be passed to another's method only if both hold the same type.
			if (self->Kind != NAME_DynArray ||
			    static_cast<PDynArray *>(type)->ElementType != static_cast<PDynArray *>(self)->ElementType)
			{
				Position.Report(MSG_Error, "Type mismatch in function argument");
				return false;
			}
			if (!arg->TakeAddress(ctx, nullptr))
			{
				Position.Report(MSG_Error, "Unable to dereference array variable");
				return false;
			}
			// The address is passed as a pointer to the backing struct, which is the form in which
			// the container's native methods take their containers.
			arg->ResultType = NewPointer(static_cast<PDynArray *>(type)->BackingType, false);
		}
		else if (type->Kind == NAME_Map)
		{
			auto have = static_cast<PMap *>(type);
			// Both stay null when the object is neither a map nor a map iterator, so passing a map
			// to an array's method ends in the type mismatch below.
			PType *key = nullptr, *value = nullptr;
			if (self->Kind == NAME_Map)
			{
				key = static_cast<PMap *>(self)->KeyType;
				value = static_cast<PMap *>(self)->ValueType;
			}
			else if (self->Kind == NAME_MapIterator)
			{
				key = static_cast<PMapIterator *>(self)->KeyType;
				value = static_cast<PMapIterator *>(self)->ValueType;
			}
			if (have->KeyType != key || have->ValueType != value)
			{
				Position.Report(MSG_Error, "Type mismatch in function argument");
				return false;
			}
			if (!arg->TakeAddress(ctx, nullptr))
			{
				Position.Report(MSG_Error, "Unable to dereference map variable");
				return false;
			}
			arg->ResultType = NewPointer(have->BackingType, false);
		}
	}
	return true;
}

// Handles methods on values whose type is not a class. There are three outcomes: a replacement
// node or null, after which this call is gone; this node with Object retyped to a backing struct,
// so that Resolve looks the method up there; or this node with `found` set, which makes that
// look-up unnecessary.
FxExpression *FxMemberFunctionCall::ResolveBuiltinTypeMethod(FxCompileContext &ctx, PFunction *&found)
{
	PType *type = Object->ResultType;
	const char *name = MethodName.GetChars();
	auto noArguments = [&]()
	{
		if (Arguments.Size() == 0) return true;
		Position.Report(MSG_Error, "Too many parameters in call to %s", name);
		return false;
	};
	// The new node must already hold Object. Clearing the member keeps the destructor from
	// deleting it, while arguments that were not moved are deleted with the call.
	auto replaceBy = [&](FxExpression *node)
	{
		Object = nullptr;
		delete this;
		return node->Resolve(ctx);
	};
	auto zero = [&](int value) { return new FxConstant(value, Position); };

	if (IsNumberType(type) && MethodName == NAME_ToVector)
	{
		return replaceBy(new FxToVector(new FxFloatCast(Object)));
	}
	if (type == BuiltinTextureID)
	{
		// The id is compared with 0 or set: IsValid is id > 0, IsNull is id == 0 and Exists is id
		// >= 0. An id of 0 thus exists and is null but is not valid, and -1 is none of the three.
		int op = 0;
		switch (MethodName.GetIndex())
		{
		case NAME_IsValid:
			op = '>';
			break;
		case NAME_IsNull:
			op = TK_Eq;
			break;
		case NAME_Exists:
			op = TK_Geq;
			break;
		case NAME_SetInvalid:
		case NAME_SetNull:
			op = '=';
			break;
		default:
			return this;
		}
		if (!noArguments()) return Fail(this);
		// A texture id compares and is set as the int it is.
		Object->ResultType = BuiltinSInt32;
		FxExpression *node;
		// SetNull stores 0 and SetInvalid stores -1, so after SetInvalid even Exists is false.
		if (op == '=')
			node = new FxAssign(Object, zero(MethodName == NAME_SetNull ? 0 : -1));
		else if (op == TK_Eq)
			node = new FxCompareEq(op, Object, zero(0));
		else
			node = new FxCompareRel(op, Object, zero(0));
		FxExpression *result = replaceBy(node);
		// An assignment has a value, but these methods return nothing; the void type keeps the
		// call from being used as a number.
		if (result != nullptr && op == '=') result->ResultType = BuiltinVoid;
		return result;
	}
	if (IsVectorType(type))
	{
		switch (MethodName.GetIndex())
		{
		case NAME_Length:
		case NAME_LengthSquared:
		case NAME_Sum:
		case NAME_Unit:
		case NAME_Angle:
			if (!noArguments()) return Fail(this);
			return replaceBy(new FxVectorBuiltin(Object, MethodName));
		case NAME_PlusZ:
			// Only vectors with a z component have this method; for others the name goes on to the
			// ordinary look-up.
			if (type != BuiltinVector3 && type != BuiltinFVector3) return this;
			if (Arguments.Size() != 1)
			{
				Position.Report(MSG_Error, "Incorrect number of parameters in call to %s", name);
				return Fail(this);
			}
			{
				// The offset is converted to a float first, so an integer argument such as
				// PlusZ(8) is accepted.
				FxExpression *offset = new FxFloatCast(Arguments[0]);
				Arguments[0] = nullptr;
				return replaceBy(new FxVectorPlusZ(Object, MethodName, offset));
			}
		default:
			return this;
		}
	}
	if (IsQuaternionType(type) || type == BuiltinQuatStruct)
	{
		if (MethodName == NAME_Length || MethodName == NAME_LengthSquared || MethodName == NAME_Unit)
		{
			if (!noArguments()) return Fail(this);
			return replaceBy(new FxVectorBuiltin(Object, MethodName));
		}
		// Other methods live on the backing struct. With this type, Resolve takes the struct path:
		// it passes the address of the value and searches the struct's symbols. Strings are
		// treated the same way below.
		Object->ResultType = BuiltinQuatStruct;
		return this;
	}
	if (type == BuiltinString)
	{
		if (MethodName == NAME_Length) return replaceBy(new FxStrLen(Object));
		Object->ResultType = BuiltinStringStruct;
		return this;
	}

	if (type->Kind == NAME_DynArray)
	{
		auto array = static_cast<PDynArray *>(type);
		if (MethodName == NAME_Size)
		{
			// The count is a field of the backing struct, so Size becomes a member access once the
			// object has that type.
			RetypeContainerObject(array->BackingType);
			return replaceBy(new FxMemberIdentifier(Object, NAME_Size, Position));
		}
		// From language version 4.11 on, the array type's own method signatures take precedence. A
		// 4.10 script leaves `found` null and uses the methods of the backing struct.
		if (!(ctx.LanguageVersion < VersionInfo{4, 11, 0}))
		{
			if (PFunction **special = array->MethodOverrides.CheckKey(MethodName)) found = *special;
		}
		// Push(value) stores argument 0 and Insert(index, value) stores argument 1; these are the
		// positions checked against the element's class.
		const int objectArg = MethodName == NAME_Push ? 0 : MethodName == NAME_Insert ? 1 : -1;
		if (!CheckContainerArguments(ctx, array->ElementType, objectArg)) return Fail(this);
		// Texture ids are stored as the ints they are, so the int storage's methods take them;
		// the container's own signatures, where the language has them, take the ids as they are.
		if (array->ElementType == BuiltinTextureID && found == nullptr)
			for (FxExpression *arg : Arguments)
				if (arg->ResultType == BuiltinTextureID) arg->ResultType = BuiltinSInt32;
		// This comes after the argument check, which still needs the array type on Object to
		// compare element types.
		RetypeContainerObject(array->BackingType);
		return this;
	}
	if (type->Kind == NAME_Map)
	{
		auto map = static_cast<PMap *>(type);
		// Maps, and the iterators below, use their own signatures in every language version,
		// unlike arrays.
		if (PFunction **special = map->MethodOverrides.CheckKey(MethodName)) found = *special;
		// Insert(key, value) stores its value in argument 1. For an iterator, SetValue(value)
		// stores it in argument 0.
		if (!CheckContainerArguments(ctx, map->ValueType, MethodName == NAME_Insert ? 1 : -1))
			return Fail(this);
		RetypeContainerObject(map->BackingType);
		return this;
	}
	if (type->Kind == NAME_MapIterator)
	{
		auto iterator = static_cast<PMapIterator *>(type);
		if (PFunction **special = iterator->MethodOverrides.CheckKey(MethodName)) found = *special;
		if (!CheckContainerArguments(ctx, iterator->ValueType, MethodName == NAME_SetValue ? 0 : -1))
			return Fail(this);
		RetypeContainerObject(iterator->BackingType);
		return this;
	}

	// Accepts an array or a data pointer to one; for all other types this stays null and the call
	// goes on to the ordinary look-up.
	PType *array = type->isArray() ? type
	               : IsDataPointer(type) && PointedType(type) != nullptr && PointedType(type)->isArray()
	                   ? PointedType(type)
	                   : nullptr;
	if (array != nullptr && MethodName == NAME_Size)
	{
		if (!noArguments()) return Fail(this);
		if (array->Kind != NAME_StaticArray)
		{
			// A fixed array's count is part of its type, so Size folds to a constant.
			auto size = new FxConstant(static_cast<PArray *>(array)->ElementCount, Position);
			return replaceBy(size);
		}
		// A resizable array's count lies after its data pointer.
		if (Object->Kind != ExprKind::ClassMember && Object->Kind != ExprKind::StructMember &&
		    Object->Kind != ExprKind::GlobalVariable)
		{
			Position.Report(MSG_Error, "Cannot retrieve size of array");
			return Fail(this);
		}
		auto member = static_cast<FxMemberBase *>(Object);
		// The access is redirected to the count: for an array at offset 16 the new field lies at
		// 24. It is read-only, so a script cannot assign to the size.
		member->Field = new PField(NAME_None, BuiltinUInt32, VARF_ReadOnly, member->Field->Offset + 8);
		// Scripts see the size as a signed int although the field is unsigned. The node was
		// resolved before and is returned as it is, because another Resolve would take the type
		// from the field again.
		Object->ResultType = BuiltinSInt32;
		FxExpression *result = Object;
		Object = nullptr;
		delete this;
		return result;
	}
	return this;
}

// Works in three steps: decide what stands left of the dot (a type name, Super or a value), find
// the function in the matching container, then check access, scope and self before building the
// call. Special methods on values and pointers leave early with a node of their own.
FxExpression *FxMemberFunctionCall::Resolve(FxCompileContext &ctx)
{
	const char *name = MethodName.GetChars();
	if (ctx.OwnerClass == nullptr)
	{
		Position.Report(MSG_Error, "Expression is not constant");
		return Fail(this);
	}
	for (FxExpression *arg : Arguments)
	{
		if (arg == nullptr)
		{
			Position.Report(MSG_Error, "Empty function argument");
			return Fail(this);
		}
	}

	// The name must be examined before Object is resolved, because resolving replaces the
	// identifier node. It is only remembered as a possible type here; a variable of the same name
	// still resolves to a value and then takes precedence.
	PContainerType *typeScope = nullptr;
	if (Object->Kind == ExprKind::Identifier)
	{
		auto left = static_cast<FxIdentifier *>(Object);
		if (left->Identifier == NAME_String)
			typeScope = BuiltinStringStruct;
		else if (left->Identifier == NAME_Quat || left->Identifier == NAME_FQuat)
			typeScope = BuiltinQuatStruct;
		else
			typeScope = FindContainerType(left->Identifier, ctx);
		if (typeScope != nullptr) left->SkipGlobals = true;
	}
	Object = Object->Resolve(ctx);
	if (Object == nullptr) return Fail(this);

	PContainerType *searchType = nullptr;
	PFunction *func = nullptr;
	bool lookedUp = false;
	bool staticOnly = false;
	bool noVirtual = false;
	bool readOnly = false;

	// The name resolved to no variable but is known as a type, so this is `Type.name(...)`: either
	// a call of a parent's virtual function on self or a static call.
	if (Object->ResultType == BuiltinError && typeScope != nullptr)
	{
		bool parentCall = false;
		auto scopeClass = dynamic_cast<PClassType *>(typeScope);
		if (scopeClass != nullptr)
		{
			if (ctx.CompiledFunction == nullptr)
			{
				Position.Report(MSG_Error, "Unable to call %s from constant declaration", name);
				return Fail(this);
			}
			// The parent form needs a self that descends from the named class. In a class C
			// derived from B, `B.Tick()` with a virtual Tick runs B's version on self; named from
			// an unrelated class it is treated as a static call.
			auto selfClass = dynamic_cast<PClassType *>(SelfClass(ctx));
			if (selfClass != nullptr && selfClass->ClassInfo != nullptr &&
			    selfClass->ClassInfo->IsDescendantOf(scopeClass->ClassInfo))
			{
				bool error = false;
				func = FindClassMemberFunction(scopeClass, ctx.OwnerClass, MethodName, Position, &error,
				                               ctx.LanguageVersion, !ctx.IsDecorate);
				// Set even if nothing was found, so that the look-up is not repeated further down
				// and its errors are not reported twice.
				lookedUp = true;
				if (func != nullptr && (func->Variants[0].Flags & VARF_Virtual))
				{
					// A parent's implementation of a virtual function, called on self.
					delete Object;
					Object = (new FxSelf(Position))->Resolve(ctx);
					if (Object == nullptr) return Fail(this);
					// Self is viewed as the named class, and `noVirtual` makes the call direct. A
					// virtual call would reach the overriding function again, which may be the
					// very one making this call.
					Object->ResultType = NewPointer(scopeClass, false);
					searchType = scopeClass;
					noVirtual = true;
					parentCall = true;
				}
			}
		}
		if (!parentCall)
		{
			// The named type is searched for a function without a self. If the look-up above
			// already found one, it is kept and only checked later.
			searchType = typeScope;
			staticOnly = true;
		}
	}

	if (!staticOnly)
	{
		PType *type = Object->ResultType;
		if (IsDataPointer(type) && PointedType(type) != nullptr)
		{
			PType *pointed = PointedType(type);
			// Scripts from version 4.12 on may call only read-only methods through a read-only
			// struct pointer; for 4.11 the flag stays clear and the call is let through.
			if (pointed->Kind == NAME_Struct && static_cast<PPointer *>(type)->ReadOnly &&
			    !(ctx.LanguageVersion < VersionInfo{4, 12, 0}))
			{
				readOnly = true;
			}
			if (pointed->Kind == NAME_Map || pointed->Kind == NAME_MapIterator ||
			    pointed->Kind == NAME_DynArray)
			{
				// A pointer to a container is replaced by the container, so that
				// ResolveBuiltinTypeMethod recognises its kind.
				Object = (new FxOutVarDereference(Object, Object->Position))->Resolve(ctx);
				if (Object == nullptr) return Fail(this);
			}
		}

		if (Object->Kind == ExprKind::Super)
		{
			if (ctx.CompiledFunction == nullptr)
			{
				Position.Report(MSG_Error, "Unable to call %s from constant declaration", name);
				return Fail(this);
			}
			auto selfClass = dynamic_cast<PClassType *>(SelfClass(ctx));
			if (selfClass != nullptr && selfClass->ClassInfo != nullptr &&
			    selfClass->ClassInfo->ParentClass != nullptr &&
			    selfClass->ClassInfo->ParentClass->VMType != nullptr)
			{
				// Super is self seen as the parent class. As with a parent named explicitly, the
				// call must not be virtual, or it would come back to the overriding function.
				PClassType *parent = selfClass->ClassInfo->ParentClass->VMType;
				delete Object;
				Object = (new FxSelf(Position))->Resolve(ctx);
				if (Object == nullptr) return Fail(this);
				Object->ResultType = NewPointer(parent, false);
				searchType = parent;
				noVirtual = true;
			}
			else
			{
				Position.Report(MSG_Error, "Super requires a class type");
			}
		}

		// Super and parent calls already know their class and skip the methods of builtin types.
		if (searchType == nullptr)
		{
			FxExpression *builtin = ResolveBuiltinTypeMethod(ctx, func);
			if (builtin != this) return builtin;
			// An override found in a container type replaces the look-up by name.
			if (func != nullptr) lookedUp = true;
		}
	}

	if (searchType == nullptr)
	{
		PType *type = Object->ResultType;
		// The class queries are tried before the look-up, so on object and class pointers they
		// take precedence over members of the same name.
		if (type->isObjectPointer() || type->isClassPointer())
		{
			FxExpression *query = ResolveObjectQuery(ctx, type->isClassPointer());
			if (query != this) return query;
		}
		if (IsDataPointer(type))
		{
			PType *pointed = PointedType(type);
			// Only structs and objects have methods. Container pointers were dereferenced above
			// and no longer arrive here as pointers.
			if (pointed == nullptr || (pointed->Kind != NAME_Struct && pointed->Kind != NAME_Object))
			{
				Position.Report(MSG_Error, "Left hand side of %s must point to a class object", name);
				return Fail(this);
			}
			if (MethodName == NAME_GetClass && pointed->Kind == NAME_Object)
			{
				if (Arguments.Size() > 0)
				{
					Position.Report(MSG_Error, "Too many parameters in call to %s", name);
					return Fail(this);
				}
				FxExpression *query = new FxGetClass(Object);
				Object = nullptr;
				delete this;
				return query->Resolve(ctx);
			}
			searchType = static_cast<PContainerType *>(pointed);
		}
		else if (type->Kind != NAME_Struct)
		{
			if (type->isFunctionPointer())
			{
				auto fp = static_cast<PFunctionPointer *>(type);
				// A function pointer has the single method Call, and only when its signature is
				// known. The signature's function stands in for the callee in the checks below,
				// and `searchType` stays null because there is no class to search.
				if (!lookedUp && MethodName == NAME_Call && fp->PointedType != nullptr &&
				    fp->PointedType != BuiltinVoid && fp->SignatureFunction != nullptr)
				{
					func = fp->SignatureFunction;
					lookedUp = true;
				}
				else
				{
					Position.Report(MSG_Error, "Unknown function %s", name);
					return Fail(this);
				}
			}
			else
			{
				Position.Report(MSG_Error, "Invalid expression on left hand side of %s", name);
				return Fail(this);
			}
		}
		else
		{
			// A struct value is passed by address, and so are strings, quaternions and containers
			// after their retyping. If the address cannot be taken or written through, only
			// methods marked read-only may be called.
			bool writable = false;
			if (!Object->TakeAddress(ctx, &writable) || !writable) readOnly = true;
			Object->ResultType = NewPointer(type, false);
			searchType = static_cast<PContainerType *>(type);
		}
	}

	if (!lookedUp)
	{
		bool error = false;
		func = FindClassMemberFunction(searchType, ctx.OwnerClass, MethodName, Position, &error,
		                               ctx.LanguageVersion, !ctx.IsDecorate);
	}
	if (func == nullptr)
	{
		Position.Report(MSG_Error, "Unknown function %s", name);
		return Fail(this);
	}
	const FuncVariant &variant = func->Variants[0];
	// Needs the callee's flags, so it has to wait until after the look-up, although `readOnly` was
	// determined much earlier.
	if (readOnly && !(variant.Flags & VARF_ReadOnly))
	{
		Position.Report(MSG_Error, "Readonly struct on left hand side of %s not allowed", name);
		return Fail(this);
	}
	if (!CheckCallScope(ctx, func, searchType, Object, Position)) return Fail(this);

	const bool pointerCall = Object->ResultType != nullptr && Object->ResultType->isFunctionPointer();
	if (staticOnly)
	{
		// A call through a type name has no object to pass as self, so a method is refused. The
		// two messages differ only in whether the named type is a parent of the calling class.
		if (variant.Flags & VARF_Method)
		{
			auto owner = dynamic_cast<PClassType *>(ctx.OwnerClass);
			auto searched = dynamic_cast<PClassType *>(searchType);
			if (owner != nullptr && searched != nullptr && owner->ClassInfo != nullptr &&
			    owner->ClassInfo->IsDescendantOf(searched->ClassInfo))
			{
				Position.Report(MSG_Error,
				                "Qualified member call to parent class %s::%s is not yet implemented",
				                TypeNameOf(searchType), name);
			}
			else
			{
				Position.Report(MSG_Error, "Cannot call non-static function %s::%s from here",
				                TypeNameOf(searchType), name);
			}
			return Fail(this);
		}
		// Object is only the unresolvable type name here, so it is dropped and the call gets no
		// self.
		delete Object;
		Object = nullptr;
	}
	else if (!(variant.Flags & VARF_Method))
	{
		// A static function called through an object does not need it, and the object expression
		// is discarded. A function pointer must stay, since it supplies the function to be called.
		if (!pointerCall)
		{
			delete Object;
			Object = nullptr;
		}
	}
	else
	{
		if (ctx.CompiledFunction == nullptr)
		{
			Position.Report(MSG_Error, "Unable to call %s from constant declaration", name);
			return Fail(this);
		}
		// Another object is accepted if bit 0 of the callee's use flags is set, whatever the
		// caller's own flags are. On self the caller and callee must be compatible, because self
		// carries the caller's context along.
		if (Object->Kind != ExprKind::Self)
		{
			if (!(variant.UseFlags & 1))
			{
				Position.Report(MSG_Error, "Function %s cannot be used with a non-self object", name);
				return Fail(this);
			}
		}
		else if (!CheckFunctionCompatibility(Position, ctx.CompiledFunction, func))
		{
			return Fail(this);
		}
	}

	// `noVirtual` makes parent and Super calls direct. Object moves into the new call and is
	// cleared before this node is deleted; it is null for static functions.
	FxExpression *call = new FxVMFunctionCall(Object, func, Arguments, Position, noVirtual && !pointerCall);
	Object = nullptr;
	delete this;
	return call->Resolve(ctx);
}
