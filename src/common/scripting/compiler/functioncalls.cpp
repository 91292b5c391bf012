// Call resolution (functioncalls.h): what `name(...)` and `object.name(...)` call, with the
// argument-count, context, scope and access checks made on the way.
#include "functioncalls.h"

#include "conversions.h"
#include "dobject.h"
#include "dobjtype.h"
#include "m_random.h"
#include "scopebarrier.h"
#include "symbols.h"
#include "types.h"

// Null unless set. FxFunctionCall::Resolve asks it after the owner class's methods and before
// class casts and builtins. Returning the call itself means "not handled"; any other result,
// nullptr included, is passed on as the final answer, and Resolve does not touch the call again,
// so the hook must then have disposed of it.
FxExpression *(*ResolveFunctionCallHook)(FxFunctionCall *call, FxCompileContext &ctx) = nullptr;

namespace
{
	// The common way out of a failed Resolve: the node is gone and nullptr tells the caller so.
	// With "Fail(this)" no member may be read afterwards, which is why errors are reported first.
	FxExpression *Fail(FxExpression *node)
	{
		delete node;
		return nullptr;
	}

	constexpr uint32_t PrivateFunction = 0x20;
	constexpr uint32_t ProtectedFunction = 0x40;

	// The names that may carry a named generator; the FxFunctionCall constructor rejects a
	// generator name on every other function.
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

	PContainerType *SelfClass(FxCompileContext &ctx)
	{
		// No compiled function means a constant declaration, which has no self; callers have to
		// expect nullptr.
		if (ctx.CompiledFunction == nullptr || ctx.CompiledFunction->Variants.Size() == 0) return nullptr;
		return ctx.CompiledFunction->Variants[0].SelfClass;
	}

	const char *TypeNameOf(PContainerType *type)
	{
		return type->TypeName != NAME_None ? type->TypeName.GetChars() : type->DescriptiveName();
	}

	// A data pointer: not a class pointer or a function pointer (object pointers are data pointers).
	bool IsDataPointer(const PType *type)
	{
		return type != nullptr && type->isPointer() && !type->isClassPointer() && !type->isFunctionPointer();
	}

	// The cast is unchecked, so test with IsDataPointer first. The result can itself be null,
	// which Resolve checks before using it.
	PType *PointedType(const PType *type)
	{
		return static_cast<const PPointer *>(type)->PointedType;
	}

	// The caller's and the callee's scope sides must allow the call. `callOn` is the class or
	// struct the call is made on, which decides the side of a virtual-scope callee.
	bool CheckCallScope(FxCompileContext &ctx, PFunction *callee, PContainerType *callOn,
	                    FxExpression *object, const FSourceLocation &pos)
	{
		// Zero stands for a caller without a function, as in a constant declaration.
		uint32_t outerflags = 0;
		if (ctx.CompiledFunction != nullptr && ctx.CompiledFunction->Variants.Size() > 0)
		{
			outerflags = ctx.CompiledFunction->Variants[0].Flags;
			if ((outerflags & VARF_Virtual) && (outerflags & VARF_VirtualScope) && ctx.OwnerClass != nullptr)
			{
				// A virtual-scope method has no fixed side of its own, so the side of the class
				// being compiled replaces its flags.
				outerflags =
				    ScopeBarrier_FlagForSide(ScopeBarrier_SideFromObjectFlags(ctx.OwnerClass->ScopeFlags));
			}
		}
		// The callee must have at least one variant; this is not checked here.
		uint32_t innerflags = callee->Variants[0].Flags;
		const int calleeSide = ScopeBarrier_SideFromFieldFlags(innerflags);
		if (calleeSide == Side_Virtual && callOn != nullptr)
		{
			// The same method can therefore be allowed on one class and refused on another,
			// depending on the scope flags of the class it is called on.
			innerflags = ScopeBarrier_FlagForSide(ScopeBarrier_SideFromObjectFlags(callOn->ScopeFlags));
		}
		else if (calleeSide == Side_PlainData && object != nullptr &&
		         (object->Kind == ExprKind::StructMember || object->Kind == ExprKind::ClassMember))
		{
			// A plain-data method called on a struct or class member takes over the side of that
			// member, so going through a field does not lose its restriction. The kind test above
			// is what makes the cast to FxMemberBase valid.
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
	// A negative max means no upper limit: RandomPick passes 1 and -1, so one argument or twenty
	// pass and none fails. With limits 1 and 4, five arguments report "expected 4, got 5".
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
	// Treated as not found even if the class declares it, so a plain call of this name goes on to
	// the hook and the later look-ups.
	if (name == NAME_ACS_NamedExecuteWithResult) return nullptr;
	PSymbolTable *table = nullptr;
	// The look-up also sets table to the symbol table that held the name. The access checks below
	// compare it with the calling class's own table to tell a declared member from an inherited
	// one.
	PSymbol *sym = cls->Symbols.FindSymbolInTable(name, table);
	if (sym == nullptr) return nullptr;
	auto report = [&](const char *format, const char *text)
	{
		pos.Report(MSG_Error, format, text);
		if (error != nullptr) *error = true;
	};
	if (!sym->IsKindOf(RUNTIME_CLASS(PFunction)))
	{
		// A symbol that is not a function but shares its name with a class is no error: nullptr
		// without a message lets a plain call go on and be read as a cast to that class.
		if (PClassInfo::FindClass(name) == nullptr)
		{
			pos.Report(MSG_Error, "%s is not a member function of %s", name.GetChars(), TypeNameOf(cls));
			if (error != nullptr) *error = true;
		}
		return nullptr;
	}
	auto func = static_cast<PFunction *>(sym);
	const uint32_t flags = func->Variants.Size() > 0 ? func->Variants[0].Flags : 0;
	// Private means the calling class declares the function itself; finding it through a parent's
	// table is not enough. The error is reported and flagged, but the function is still returned
	// below.
	if ((flags & PrivateFunction) && (funccls == nullptr || table != &funccls->Symbols))
	{
		report("%s is declared private and not accessible", name.GetChars());
	}
	else if (flags & ProtectedFunction)
	{
		// Protected access is granted to the declaring class first, then to classes descending
		// from the function's owner. A struct as caller or owner fails the class casts, so only
		// the table test can admit it.
		bool allowed = funccls != nullptr && table == &funccls->Symbols;
		auto access = dynamic_cast<PClassType *>(funccls);
		auto owner = dynamic_cast<PClassType *>(func->OwningClass);
		if (!allowed && access != nullptr && owner != nullptr && access->ClassInfo != nullptr)
		{
			allowed = access->ClassInfo->IsDescendantOf(owner->ClassInfo);
		}
		if (!allowed) report("%s is declared protected and not accessible", name.GetChars());
	}
	// The warning starts with the version that deprecated the function: with mVersion 4.3, a 4.2
	// script gets none and a 4.3 script does. The Resolve methods here pass !ctx.IsDecorate as
	// nodeprecated, so for their calls it appears in DECORATE code only.
	if ((flags & VARF_Deprecated) && !(version < func->mVersion) && !nodeprecated)
	{
		pos.Report(MSG_Warning, "Call to deprecated function %s", name.GetChars());
	}
	return func;
}

bool CheckFunctionCompatibility(const FSourceLocation &pos, PFunction *caller, PFunction *callee)
{
	const FuncVariant &called = callee->Variants[0];
	// A function without self can be called from any context, so none of the checks below apply to
	// it.
	if (!(called.Flags & VARF_Method)) return true;
	const char *name = callee->SymbolName.GetChars();
	const FuncVariant *calling =
	    caller != nullptr && caller->Variants.Size() > 0 ? &caller->Variants[0] : nullptr;
	const uint32_t callerUse = calling != nullptr ? calling->UseFlags : 0;
	// Each use bit of the caller must also be set in the callee. Caller 3 and callee 1 leave 3 &
	// ~1 = 2, an error; caller 1 and callee 3 leave 0. A missing caller counts as 0 and is caught
	// by the next check.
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
	// Identical self types settle it, for structs too. Otherwise both have to be classes, with the
	// caller's self descending from the callee's, since self is passed on unchanged.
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

PFunction *FindGlobalFunction(FName name)
{
	// Global functions are looked up among the symbols of DObject's script type, so nothing can be
	// found before that type exists. A symbol of another kind counts as not found.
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
	for (FxExpression *arg : args)
		Arguments.Push(arg);
	// The argument pointers move into this node, so the caller's list is emptied and must not be
	// used to reach them.
	args.Clear();
	if (rngname != NAME_None)
	{
		// A wrong generator name is only reported; the node is still built and keeps the default
		// generator.
		if (IsRandomBuiltin(methodname))
			RandomSource = FNamedRNG::FindOrCreate(rngname.GetChars());
		else
			pos.Report(MSG_Error, "Cannot use named RNGs with %s", methodname.GetChars());
	}
}

// Tries in turn the methods of the owner class, the hook, a class name as a cast, and the
// builtins. The first match wins, so a class's own method hides a builtin of the same name. In
// each case this node is replaced by the resolved one or deleted.
FxExpression *FxFunctionCall::Resolve(FxCompileContext &ctx)
{
	for (FxExpression *arg : Arguments)
	{
		// Checked before anything else because the later steps hand the arguments on without
		// looking at them.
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
		// The owner class is both the class searched and the one whose access rights count, so its
		// own private functions are allowed.
		PFunction *func = FindClassMemberFunction(ctx.OwnerClass, ctx.OwnerClass, MethodName, Position,
		                                          &error, ctx.LanguageVersion, !ctx.IsDecorate);
		if (func != nullptr)
		{
			if (ctx.CompiledFunction == nullptr)
			{
				Position.Report(MSG_Error, "Unable to call function %s from constant declaration", name);
				return Fail(this);
			}
			if (!CheckCallScope(ctx, func, ctx.OwnerClass, nullptr, Position)) return Fail(this);
			if (!CheckFunctionCompatibility(Position, ctx.CompiledFunction, func)) return Fail(this);
			// Only methods get a self; for a static function the new call receives nullptr as its
			// object.
			FxExpression *self = (func->Variants[0].Flags & VARF_Method) ? new FxSelf(Position) : nullptr;
			// The new call is built before this node is deleted, because it still reads Arguments
			// and Position from it.
			FxExpression *call = new FxVMFunctionCall(self, func, Arguments, Position, false);
			delete this;
			return call->Resolve(ctx);
		}
	}

	if (ResolveFunctionCallHook != nullptr)
	{
		FxExpression *handled = ResolveFunctionCallHook(this, ctx);
		// A different pointer may mean this node no longer exists, so it is returned at once.
		if (handled != this) return handled;
	}

	if (PClassInfo *cls = FindClassByTypeName(ctx.GlobalSymbols, MethodName))
	{
		if (!CheckArgumentCount(MethodName, Arguments, 1, 1, Position)) return Fail(this);
		FxExpression *cast = new FxDynamicCast(cls, Arguments[0]);
		// The cast holds the argument now; emptying the slot keeps the deletion below from
		// reaching it.
		Arguments[0] = nullptr;
		delete this;
		return cast->Resolve(ctx);
	}
	return ResolveBuiltin(ctx);
}

// The inline builtins by name; anything else is an unknown function.
FxExpression *FxFunctionCall::ResolveBuiltin(FxCompileContext &ctx)
{
	// Follows the same convention as the hook: the node itself means "not one of mine", anything
	// else ends the resolution.
	FxExpression *randomOrObject = ResolveRandomOrObjectBuiltin(ctx);
	if (randomOrObject != this) return randomOrObject;

	// Swaps this call for its replacement. The argument expression is evaluated before the body
	// runs, so the new node can still read Position; arguments it uses must already have been
	// taken out of their slots.
	auto takeAll = [this](FxExpression *node)
	{
		delete this;
		return node;
	};
	const int count = int(Arguments.Size());
	switch (MethodName.GetIndex())
	{
	case NAME_Quat:
	case NAME_FQuat:
	{
		if (!CheckArgumentCount(MethodName, Arguments, 1, 4, Position)) return Fail(this);
		// Components not given stay null: Quat(a, b) passes a, b, nullptr, nullptr. The count
		// check above keeps the loop within the four entries.
		FxExpression *c[4] = {};
		for (int i = 0; i < count; ++i)
		{
			c[i] = Arguments[i];
			Arguments[i] = nullptr;
		}
		return takeAll(new FxQuaternionValue(c[0], c[1], c[2], c[3], Position))->Resolve(ctx);
	}
	default:
		break;
	}

	// The table holds the addresses of the type variables, not their values, because it is filled
	// only once; each call then reads the type as it is at that moment.
	static const struct
	{
		ENamedName Name;
		PType **Type;
	} casts[] = {
	    {NAME_Name, (PType **)&BuiltinName},         {NAME_Int, (PType **)&BuiltinSInt32},
	    {NAME_uInt, (PType **)&BuiltinUInt32},       {NAME_Bool, (PType **)&BuiltinBool},
	    {NAME_Float, (PType **)&BuiltinFloat64},     {NAME_Double, (PType **)&BuiltinFloat64},
	    {NAME_Sound, (PType **)&BuiltinSound},       {NAME_State, (PType **)&BuiltinState},
	    {NAME_SpriteID, (PType **)&BuiltinSpriteID}, {NAME_TextureID, (PType **)&BuiltinTextureID},
	};
	// Compared by text, apart from the table, whose entries need a NAME_ constant.
	PType *castType = MethodName == FName("Color") ? static_cast<PType *>(BuiltinColor) : nullptr;
	for (const auto &entry : casts)
	{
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

// The random-number and object builtins. Their nodes are not part of this file: until they are
// wired here each name is counted like its builtin and then reported as unknown.
FxExpression *FxFunctionCall::ResolveRandomOrObjectBuiltin(FxCompileContext &)
{
	// Every case has to set both limits, since they are used right after the switch; the default
	// leaves before that.
	int min, max;
	switch (MethodName.GetIndex())
	{
	case NAME_Random:
		// No arguments (0 to 255) or both bounds.
		min = Arguments.Size() == 0 ? 0 : 2;
		// A single argument is refused, as min is then 2: Random(5) reports "expected 2, got 1".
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
		// No upper limit, as CheckArgumentCount reads a negative max.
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
	Position.Report(MSG_Error, "Call to unknown function '%s'", MethodName.GetChars());
	return Fail(this);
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
	args.Clear();
}

FxMemberFunctionCall::~FxMemberFunctionCall()
{
	// Object belongs to this node until it is handed on, so Resolve sets the pointer to null
	// wherever it gives the object away or deletes it.
	delete Object;
}

// Returns this node for names it does not handle, which sends Resolve on to the ordinary member
// look-up.
FxExpression *FxMemberFunctionCall::ResolveObjectQuery(FxCompileContext &, bool classPointer)
{
	switch (MethodName.GetIndex())
	{
	case NAME_GetParentClass:
	case NAME_GetClassName:
		break;
	case NAME_IsAbstract:
		// IsAbstract is a query on class pointers only; on an object the name stays free for an
		// ordinary method.
		if (!classPointer) return this;
		break;
	default:
		return this;
	}
	if (!CheckArgumentCount(MethodName, Arguments, 0, 0, Position)) return this;
	Position.Report(MSG_Error, "Call to unknown function '%s'", MethodName.GetChars());
	return Fail(this);
}

FxExpression *FxMemberFunctionCall::ResolveBuiltinTypeMethod(FxCompileContext &, PFunction *&)
{
	// Claims no method and leaves the function reference alone, so Resolve always goes on. Resolve
	// also accepts this node together with a function filled in, and then skips its own look-up.
	return this;
}

// Works in stages: resolve the left side, settle which type to search and which object to pass,
// find the function, check write access, scope and self, then replace this node by an
// FxVMFunctionCall. The flags declared below carry the decisions from one stage to the next.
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

	// A bare identifier on the left may name a type instead of a variable. The type is looked up
	// now because resolving Object can replace the identifier node, after which its name is out of
	// reach.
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
		// Has to be set before the identifier is resolved in the next step to have any effect.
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

	// The type reading applies only if the identifier resolved to the error type; a variable of
	// the same name therefore wins over the type.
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
			auto selfClass = dynamic_cast<PClassType *>(SelfClass(ctx));
			// Only when self descends from the named class can "Parent.Method()" mean that class's
			// version run on the current object.
			if (selfClass != nullptr && selfClass->ClassInfo != nullptr &&
			    selfClass->ClassInfo->IsDescendantOf(scopeClass->ClassInfo))
			{
				bool error = false;
				func = FindClassMemberFunction(scopeClass, ctx.OwnerClass, MethodName, Position, &error,
				                               ctx.LanguageVersion, !ctx.IsDecorate);
				// Set even when nothing was found, so the search is not repeated and the call ends
				// in "Unknown function".
				lookedUp = true;
				if (func != nullptr && (func->Variants[0].Flags & VARF_Virtual))
				{
					// A parent's implementation of a virtual function, called on self.
					delete Object;
					// The type name is replaced by self, and self is then typed as the named class
					// so that it matches the function that was looked up there.
					Object = (new FxSelf(Position))->Resolve(ctx);
					if (Object == nullptr) return Fail(this);
					Object->ResultType = NewPointer(scopeClass, false);
					searchType = scopeClass;
					// Without this the call would be dispatched virtually and land in the override
					// it was made from.
					noVirtual = true;
					parentCall = true;
				}
			}
		}
		if (!parentCall)
		{
			// Everything else behind a type name is a static call: no object is passed, and
			// methods are refused further down.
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
			// Read-only struct pointers are enforced from language version 4.12.0 on; older
			// scripts keep calling through them without this check.
			if (pointed->Kind == NAME_Struct && static_cast<PPointer *>(type)->ReadOnly &&
			    !(ctx.LanguageVersion < VersionInfo{4, 12, 0}))
			{
				readOnly = true;
			}
			if (pointed->Kind == NAME_Map || pointed->Kind == NAME_MapIterator ||
			    pointed->Kind == NAME_DynArray)
			{
				// Containers reached through a pointer are dereferenced first, so the steps below
				// see the container type and not a pointer to it.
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
			// Super needs a parent class that already has a script type, as that type is what gets
			// searched.
			if (selfClass != nullptr && selfClass->ClassInfo != nullptr &&
			    selfClass->ClassInfo->ParentClass != nullptr &&
			    selfClass->ClassInfo->ParentClass->VMType != nullptr)
			{
				PClassType *parent = selfClass->ClassInfo->ParentClass->VMType;
				delete Object;
				Object = (new FxSelf(Position))->Resolve(ctx);
				if (Object == nullptr) return Fail(this);
				Object->ResultType = NewPointer(parent, false);
				searchType = parent;
				// As with a named parent, the call goes straight to the parent's function and past
				// any override.
				noVirtual = true;
			}
			else
			{
				Position.Report(MSG_Error, "Super requires a class type");
			}
		}

		if (searchType == nullptr)
		{
			FxExpression *builtin = ResolveBuiltinTypeMethod(ctx, func);
			if (builtin != this) return builtin;
			if (func != nullptr) lookedUp = true;
		}
	}

	// Reached when neither a type name, Super nor a builtin method has settled the call; the type
	// of the object now decides where to search. It is read again because the object may have been
	// dereferenced above.
	if (searchType == nullptr && !lookedUp)
	{
		PType *type = Object->ResultType;
		if (type->isObjectPointer() || type->isClassPointer())
		{
			FxExpression *query = ResolveObjectQuery(ctx, type->isClassPointer());
			if (query != this) return query;
		}
		if (IsDataPointer(type))
		{
			PType *pointed = PointedType(type);
			// Of the data pointers, only those to structs and objects have methods to search.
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
				Position.Report(MSG_Error, "Call to unknown function '%s'", name);
				return Fail(this);
			}
			searchType = static_cast<PContainerType *>(pointed);
		}
		else if (type->Kind != NAME_Struct)
		{
			if (type->isFunctionPointer())
			{
				auto fp = static_cast<PFunctionPointer *>(type);
				// Call is the only name a function pointer answers to. Its signature function
				// stands in for the callee, so searchType stays null and no look-up follows.
				if (MethodName == NAME_Call && fp->PointedType != nullptr && fp->PointedType != BuiltinVoid &&
				    fp->SignatureFunction != nullptr)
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
			bool writable = false;
			// A struct value is passed to its method by address. If that cannot be taken, or is
			// not writable, only read-only methods remain allowed.
			if (!Object->TakeAddress(ctx, &writable) || !writable) readOnly = true;
			// Done after TakeAddress, which still has to see the struct type; from here on the
			// object counts as a pointer to it.
			Object->ResultType = NewPointer(type, false);
			searchType = static_cast<PContainerType *>(type);
		}
	}

	if (!lookedUp)
	{
		bool error = false;
		// The type searched and the class whose access rights count differ here, so private and
		// protected functions of other classes are reported.
		func = FindClassMemberFunction(searchType, ctx.OwnerClass, MethodName, Position, &error,
		                               ctx.LanguageVersion, !ctx.IsDecorate);
	}
	if (func == nullptr)
	{
		Position.Report(MSG_Error, "Unknown function %s", name);
		return Fail(this);
	}
	const FuncVariant &variant = func->Variants[0];
	// Read-only access comes either from the pointer's type or from a struct value that cannot be
	// written; both end here.
	if (readOnly && !(variant.Flags & VARF_ReadOnly))
	{
		Position.Report(MSG_Error, "Readonly struct on left hand side of %s not allowed", name);
		return Fail(this);
	}
	// For a function pointer searchType is null, and the scope is then judged by the signature
	// function's own flags.
	if (!CheckCallScope(ctx, func, searchType, Object, Position)) return Fail(this);

	const bool pointerCall = Object->ResultType != nullptr && Object->ResultType->isFunctionPointer();
	if (staticOnly)
	{
		// A type name provides no self, so a method cannot be called this way; the two messages
		// only tell a parent class from an unrelated type.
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
		// The object was only a type name and has no value to pass.
		delete Object;
		Object = nullptr;
	}
	else if (!(variant.Flags & VARF_Method))
	{
		// A static function called through an object needs no self, so the object expression is
		// dropped and never evaluated. A function pointer is kept, because it is what determines
		// the function to run.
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
		// A foreign object needs bit 1 in the callee's use flags. On self, the full comparison
		// with the calling function applies instead.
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

	FxExpression *call = new FxVMFunctionCall(Object, func, Arguments, Position, noVirtual && !pointerCall);
	// The new call holds the object now; without this the destructor would delete it a second
	// time.
	Object = nullptr;
	delete this;
	return call->Resolve(ctx);
}
