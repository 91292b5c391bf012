// Resolution of bare and dotted names, self and super (identifiers.h).
#include "framework/compiler/identifiers.h"

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/filesystem/filesystem.h"
#include "framework/compiler/gamecompilerservice.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	constexpr uint32_t StaticField = 0x2000;
	constexpr uint32_t PrivateField = 0x20;
	constexpr uint32_t ProtectedField = 0x40;

	// Bare function names are function-pointer values from 4.11.100 on.
	bool FunctionNamesAreValues(const VersionInfo &ver)
	{
		// Compared part by part: 4.11.99 fails, 4.11.100 passes on its revision, 4.12.0 on its
		// minor number and 5.0.0 on its major one.
		return ver.major > 4 || (ver.major == 4 && ver.minor > 11) ||
		       (ver.major == 4 && ver.minor == 11 && ver.revision >= 100);
	}

	// The constant is marked resolved here because callers return it as it is, without a further
	// Resolve.
	FxExpression *RawFunctionConstant(PFunction *func, const FSourceLocation &pos)
	{
		auto konst = new FxConstant(BuiltinRawFunction, static_cast<void *>(func), pos);
		konst->Resolved = true;
		return konst;
	}

	// Taken from the first variant. Null covers a constant declaration, where no function is being
	// compiled, as well as a function whose first variant has no self.
	PContainerType *SelfClass(FxCompileContext &ctx)
	{
		if (ctx.CompiledFunction == nullptr || ctx.CompiledFunction->Variants.Size() == 0) return nullptr;
		return ctx.CompiledFunction->Variants[0].SelfClass;
	}

	bool Newer(const VersionInfo &a, const VersionInfo &b)
	{
		return b < a;
	}

	// Callers pass `this`, so they must return at once and touch no member afterwards.
	FxExpression *Fail(FxExpression *node)
	{
		delete node;
		return nullptr;
	}
} // namespace

// The block is searched before the arguments, so a local hides an argument of the same name. With
// no block open, arguments are not found either.
FxLocalVariableDeclaration *FxCompileContext::FindLocalVariable(FName name)
{
	if (CurrentBlock == nullptr) return nullptr;
	if (FxLocalVariableDeclaration *local = CurrentBlock->FindLocalVariable(name)) return local;
	for (FxLocalVariableDeclaration *arg : ArgumentDeclarations)
	{
		if (arg->VariableName == name) return arg;
	}
	return nullptr;
}

PContainerType *FindContainerType(FName name, FxCompileContext &ctx)
{
	// The owner class comes first and hides the global scope whatever kind of symbol it holds: if
	// the class has a constant of this name, the result is null even when a global type shares the
	// name.
	PSymbol *sym = ctx.OwnerClass != nullptr ? ctx.OwnerClass->Symbols.FindSymbol(name, true) : nullptr;
	if (sym == nullptr && ctx.GlobalSymbols != nullptr) sym = ctx.GlobalSymbols->FindSymbol(name, true);
	if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PSymbolType))) return nullptr;
	PType *type = static_cast<PSymbolType *>(sym)->Type;
	return type != nullptr && type->isContainer() ? static_cast<PContainerType *>(type) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Bare names
// ---------------------------------------------------------------------------------------------

FxExpression *FxIdentifier::Resolve(FxCompileContext &ctx)
{
	// Set before any work, so a node that returns itself, as with SkipGlobals below, is not looked
	// up a second time.
	if (Resolved) return this;
	Resolved = true;
	const char *name = Identifier.GetChars();

	// Locals and arguments are tried before the game's hook, the fields and the globals, and so
	// hide all of them.
	if (ctx.CurrentBlock != nullptr)
	{
		if (FxLocalVariableDeclaration *local = ctx.FindLocalVariable(Identifier))
		{
			FxExpression *result;
			if (local->Kind == ExprKind::StaticArray)
			{
				// The variable node is given the element type; a declaration whose type is not an
				// array supplies its own type as the element.
				PType *element = local->ResultType->isArray()
				                     ? static_cast<PArray *>(local->ResultType)->ElementType
				                     : local->ResultType;
				result = new FxStaticArrayVariable(local, element, Position);
			}
			else if (local->ResultType->RegType == REGT_NIL)
			{
				// A type without a register class lives in the stack frame and is addressed by its
				// offset.
				result = new FxStackVariable(local->ResultType, local->StackOffset, Position);
			}
			else
			{
				result = new FxLocalVariable(local, Position);
			}
			// The replacement was built from this node's data, so the node can go before the
			// replacement is resolved; nothing after the delete may use it.
			delete this;
			return result->Resolve(ctx);
		}
	}

	// Any result other than this node, null included, means that the service has disposed of the
	// node, so it is returned without looking at a member again.
	if (FxExpression *handled = GameCompilerService->ResolveIdentifier(this, ctx); handled != this)
		return handled;

	PSymbolTable *table = nullptr;
	PContainerType *selfClass = SelfClass(ctx);
	if (selfClass != nullptr)
	{
		// The class that self points to can differ from the owner class, whose code is being
		// compiled, so the two are searched separately. Here just fields, and functions where
		// their names are values, are accepted; anything else goes on to the owner class.
		PSymbol *sym = ctx.FindInSelfClass(Identifier, table);
		if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)))
		{
			FxExpression *self = (new FxSelf(Position))->Resolve(ctx);
			// A bare field is resolved as if written with self in front. Scope and object type are
			// the same class, so a private field still has to be declared in that very class.
			FxExpression *result = self != nullptr ? ResolveMember(ctx, selfClass, self, selfClass) : nullptr;
			delete this;
			return result != nullptr ? result->Resolve(ctx) : nullptr;
		}
		if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PFunction)) &&
		    FunctionNamesAreValues(ctx.LanguageVersion))
		{
			FxExpression *result = RawFunctionConstant(static_cast<PFunction *>(sym), Position);
			delete this;
			return result;
		}
	}

	if (ctx.OwnerClass != nullptr)
	{
		PSymbol *sym = ctx.FindInClass(Identifier, table);
		if (sym != nullptr)
		{
			if (sym->IsKindOf(RUNTIME_CLASS(PSymbolConst)))
			{
				Position.Report(MSG_DebugLogMessage, "Resolving name '%s' as class constant\n", name);
				FxExpression *result = FxConstant::MakeConstant(sym, Position);
				delete this;
				return result;
			}
			const bool function = sym->IsKindOf(RUNTIME_CLASS(PFunction));
			if (function && FunctionNamesAreValues(ctx.LanguageVersion))
			{
				FxExpression *result = RawFunctionConstant(static_cast<PFunction *>(sym), Position);
				delete this;
				return result;
			}
			// In older scripts a function name is no error at this point: it falls through to the
			// globals and CVars, and is reported as unknown if neither has it.
			if (!function)
			{
				if (ctx.CompiledFunction == nullptr)
				{
					Position.Report(MSG_Error, "Unable to access class member %s from constant declaration",
					                name);
					return Fail(this);
				}
				// A function without self passes over the class member, leaving the name free to
				// match a global or a CVar.
				if (selfClass != nullptr)
				{
					// If both classes are the same, a field has already been taken by the self
					// look-up above, so what arrives here cannot be used as a value.
					if (selfClass == ctx.OwnerClass || !sym->IsKindOf(RUNTIME_CLASS(PField)))
					{
						Position.Report(MSG_Error, "Invalid member identifier '%s'.\n", name);
						return Fail(this);
					}
					// An action function of one class run on an actor of another.
					FxExpression *self = (new FxSelf(Position, true))->Resolve(ctx);
					// The field is looked up in the owner class, so its offset is valid just for
					// an object of that class. That is why the self node was made with its check
					// on, which makes FxSelf::Emit add a run-time test.
					FxExpression *result =
					    self != nullptr ? ResolveMember(ctx, ctx.OwnerClass, self, ctx.OwnerClass) : nullptr;
					delete this;
					// Tested before the report, which reads the position from the result.
					if (result == nullptr) return nullptr;
					result->Position.Report(
					    MSG_OptionalError, "Self pointer used in ambiguous context; VM execution may abort!");
					ctx.SelfAmbiguous = true;
					return result->Resolve(ctx);
				}
			}
		}
	}

	// FxMemberIdentifier::Resolve sets this flag when the name is also a type. BuiltinError is
	// then a marker for "a type name, not a value" and no error is reported. Locals and members
	// were tried earlier, so they still win over the type.
	if (SkipGlobals)
	{
		ResultType = BuiltinError;
		return this;
	}

	if (PSymbol *sym = ctx.FindGlobal(Identifier))
	{
		if (sym->IsKindOf(RUNTIME_CLASS(PSymbolConst)))
		{
			Position.Report(MSG_DebugLogMessage, "Resolving name '%s' as global constant\n", name);
			FxExpression *result = FxConstant::MakeConstant(sym, Position);
			delete this;
			return result;
		}
		if (sym->IsKindOf(RUNTIME_CLASS(PField)))
		{
			auto field = static_cast<PField *>(sym);
			const VersionInfo version = field->EffectiveVersion();
			// Equal versions pass: a global with effective version 4.10.0 is refused to a 4.9.0
			// script and open to a 4.10.0 one.
			if (Newer(version, ctx.LanguageVersion))
			{
				Position.Report(MSG_Error, "%s not accessible to %s", name, ctx.VersionText.GetText());
				return Fail(this);
			}
			Position.Report(MSG_DebugLogMessage, "Resolving name '%s' as global variable\n", name);
			if (field->Flags & VARF_Deprecated)
			{
				// A deprecated function in the first loaded file may use deprecated globals with
				// no more than a debug message. The null test comes first because a constant
				// declaration can reach this code too.
				const bool quiet = ctx.CompiledFunction != nullptr &&
				                   ctx.CompiledFunction->Variants.Size() > 0 &&
				                   (ctx.CompiledFunction->Variants[0].Flags & VARF_Deprecated) &&
				                   fileSystem.GetLumpFileIndex(ctx.SourceLump) == 0;
				const char *text = field->DeprecationMessage.GetText();
				Position.Report(quiet ? MSG_DebugMessage : MSG_Warning,
				                "%sAccessing deprecated global variable %s - deprecated since %d.%d.%d%s%s",
				                quiet ? "\034H" : "", name, int(field->mVersion.major),
				                int(field->mVersion.minor), int(field->mVersion.revision),
				                *text != 0 ? ", " : "", text);
			}
			FxExpression *result = new FxGlobalVariable(field, Position);
			delete this;
			return result->Resolve(ctx);
		}
		Position.Report(MSG_Error, "Invalid global identifier '%s'\n", name);
		return Fail(this);
	}

	if (FxExpression *handled = GameCompilerService->ResolveUndeclaredName(this, ctx); handled != this)
		return handled;
	// Console variables come last, so any script declaration of the same name hides them.
	if (FBaseCVar *var = FindConsoleVariable(name))
	{
		if (var->GetFlags() & CVF_UserInfo)
		{
			Position.Report(MSG_Error, "Cannot access userinfo CVARs directly. Use GetCVar() instead.");
			return Fail(this);
		}
		FxExpression *result = new FxCVar(var, Position);
		delete this;
		return result->Resolve(ctx);
	}
	Position.Report(MSG_Error, "Unknown identifier '%s'", name);
	return Fail(this);
}

// Checks run in order: existence, version, deprecation, private, protected. The returned member
// node is not yet resolved; the callers in this file delete the identifier and then resolve the
// result. Clearing `object` matters because for a dotted name it refers to the Object field, which
// the destructor would otherwise delete a second time.
FxExpression *FxIdentifier::ResolveMember(FxCompileContext &ctx, PContainerType *scope, FxExpression *&object,
                                          PContainerType *objtype)
{
	if (FxExpression *handled = GameCompilerService->ResolveMember(this, object, objtype, ctx);
	    handled != this)
		return handled;
	const char *name = Identifier.GetChars();
	auto failObject = [&object]() -> FxExpression *
	{
		delete object;
		object = nullptr;
		return nullptr;
	};
	PSymbolTable *table = nullptr;
	// Besides the symbol this yields the table that holds it, which the private and protected
	// tests need to tell a class's own field from an inherited one.
	PSymbol *sym = objtype->Symbols.FindSymbolInTable(Identifier, table);
	if (sym == nullptr)
	{
		Position.Report(MSG_Error, "Unknown identifier '%s'", name);
		return failObject();
	}
	auto classType = dynamic_cast<PClassType *>(objtype);
	if (sym->IsKindOf(RUNTIME_CLASS(PSymbolConst)))
	{
		Position.Report(MSG_DebugLogMessage, "Resolving name '%s' as %s constant\n", name,
		                classType != nullptr ? "class" : "struct");
		// A constant needs no object, so the object expression is dropped and never emitted. The
		// helper's null result is ignored here.
		failObject();
		return FxConstant::MakeConstant(sym, Position);
	}
	if (sym->IsKindOf(RUNTIME_CLASS(PField)))
	{
		auto field = static_cast<PField *>(sym);
		const VersionInfo version = field->EffectiveVersion();
		if (Newer(version, ctx.LanguageVersion))
		{
			Position.Report(MSG_Error, "%s not accessible to %s", name, ctx.VersionText.GetText());
			return failObject();
		}
		// A deprecated field's own version is the one it was deprecated in: a script written for an
		// older version than that is not told, since it could not have known better.
		const VersionInfo since = field->mVersion;
		// For a field deprecated since 4.6.0, a 4.5.0 script gets no warning and a 4.6.0 script
		// does.
		if ((field->Flags & VARF_Deprecated) && !Newer(since, ctx.LanguageVersion))
		{
			const char *text = field->DeprecationMessage.GetText();
			Position.Report(
			    MSG_Warning, "Accessing deprecated member variable %s - deprecated since %d.%d.%d%s%s", name,
			    int(since.major), int(since.minor), int(since.revision), *text != 0 ? ", " : "", text);
		}
		// The table must be the scope's own, so code in a derived class is refused, as is code
		// without a scope.
		if ((field->Flags & PrivateField) && (scope == nullptr || table != &scope->Symbols))
		{
			Position.Report(MSG_Error, "Private member %s not accessible", name);
			return failObject();
		}
		if (field->Flags & ProtectedField)
		{
			auto scopeClass = dynamic_cast<PClassType *>(scope);
			// Both sides must be classes, so a protected field of a plain struct is refused
			// everywhere.
			bool allowed = scopeClass != nullptr && classType != nullptr;
			if (allowed)
			{
				PClassType *holder = classType;
				// Walks up from the object's class to the one that declares the field. With A the
				// parent of B and B the parent of C, code in B may use a field of A on an object
				// of type C, because B descends from the holder A; being related to C is not
				// required.
				for (PClassType *p = classType; p != nullptr; p = p->ParentType)
				{
					if (&p->Symbols == table)
					{
						holder = p;
						break;
					}
				}
				allowed = scopeClass->ClassInfo != nullptr && holder->ClassInfo != nullptr &&
				          scopeClass->ClassInfo->IsDescendantOf(holder->ClassInfo);
			}
			if (!allowed)
			{
				Position.Report(MSG_Error, "Protected member %s not accessible", name);
				return failObject();
			}
		}
		// The member node now owns the object.
		FxExpression *member = classType != nullptr ? new FxClassMember(object, field, Position)
		                                            : new FxStructMember(object, field, Position);
		object = nullptr;
		return member;
	}
	// Through an object this is an error in every language version; function names become values
	// just in the bare form and in the form with a type on the left.
	if (sym->IsKindOf(RUNTIME_CLASS(PFunction)))
	{
		Position.Report(MSG_Error, "Function '%s' used without ().\n", name);
		return failObject();
	}
	Position.Report(MSG_Error, "Invalid member identifier '%s'.\n", name);
	return failObject();
}

// ---------------------------------------------------------------------------------------------
// Dotted names
// ---------------------------------------------------------------------------------------------

FxMemberIdentifier::~FxMemberIdentifier()
{
	// Null once ResolveMember has taken the object or its resolution has failed; the delete then
	// does nothing.
	delete Object;
}

FxExpression *FxMemberIdentifier::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	const char *name = Identifier.GetChars();
	PContainerType *typeScope = nullptr;
	// Only a single bare name can stand for a type. In a chain such as a.b.c the left side of the
	// last dot is itself a member identifier and is resolved as a value.
	if (Object->Kind == ExprKind::Identifier)
	{
		auto left = static_cast<FxIdentifier *>(Object);
		typeScope = FindContainerType(left->Identifier, ctx);
		if (typeScope != nullptr)
		{
			left->SkipGlobals = true;
		}
		else
		{
			// The numeric types are not containers, so FindContainerType does not return them. The
			// table keeps the addresses of the type pointers and reads them at each look-up, so it
			// does not depend on their being set when it is built.
			static const struct
			{
				const char *Name;
				PType **Type;
			} numeric[] = {
			    {"sByte", (PType **)&BuiltinSInt8},   {"int8", (PType **)&BuiltinSInt8},
			    {"Byte", (PType **)&BuiltinUInt8},    {"uint8", (PType **)&BuiltinUInt8},
			    {"Short", (PType **)&BuiltinSInt16},  {"int16", (PType **)&BuiltinSInt16},
			    {"uShort", (PType **)&BuiltinUInt16}, {"uint16", (PType **)&BuiltinUInt16},
			    {"Int", (PType **)&BuiltinSInt32},    {"uInt", (PType **)&BuiltinUInt32},
			    {"Float", (PType **)&BuiltinFloat32}, {"Double", (PType **)&BuiltinFloat64},
			};
			for (const auto &entry : numeric)
			{
				if (left->Identifier != FName(entry.Name)) continue;
				PSymbol *sym = (*entry.Type)->Symbols.FindSymbol(Identifier, true);
				if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PSymbolConstNumeric)))
				{
					auto c = static_cast<PSymbolConstNumeric *>(sym);
					FxConstant *result = c->ValueType->isIntCompatible()
					                         ? new FxConstant(c->ValueType, c->Value, Position)
					                         : new FxConstant(c->Float, Position);
					// The floating-point constructor is given no type, so the constant's declared
					// type is put on the node here.
					result->SetType(c->ValueType);
					result->Resolved = true;
					delete this;
					return result;
				}
				// The name matched but has no such constant; the left side is then resolved like
				// any other name.
				break;
			}
		}
	}
	// Resolve may replace or delete the old node, so the field is overwritten at once. After a
	// failure it is null and deleting this node does not free the object again.
	Object = Object->Resolve(ctx);
	if (Object == nullptr) return Fail(this);

	// super also resolves to BuiltinError; typeScope tells a type name from it.
	if (Object->ResultType == BuiltinError && typeScope != nullptr)
	{
		// Messages name the type as the source does (CQ, not Class<CQ>).
		const char *typeName = typeScope->TypeName.GetChars();
		PSymbol *sym = typeScope->Symbols.FindSymbol(Identifier, true);
		FxExpression *result = nullptr;
		if (sym == nullptr)
		{
			Position.Report(MSG_Error, "%s is not a member of %s", name, typeName);
		}
		else if (sym->IsKindOf(RUNTIME_CLASS(PSymbolConst)))
		{
			Position.Report(MSG_DebugLogMessage, "Resolving name '%s.%s' as constant\n", typeName, name);
			result = FxConstant::MakeConstant(sym, Position);
		}
		else if (sym->IsKindOf(RUNTIME_CLASS(PFunction)) && FunctionNamesAreValues(ctx.LanguageVersion))
		{
			result = RawFunctionConstant(static_cast<PFunction *>(sym), Position);
		}
		else if (sym->IsKindOf(RUNTIME_CLASS(PField)) &&
		         (static_cast<PField *>(sym)->Flags & (StaticField | VARF_ReadOnly | VARF_Meta)) ==
		             (StaticField | VARF_ReadOnly))
		{
			// The mask includes VARF_Meta, so a static read-only field that is also meta fails the
			// comparison. A field that passes needs no object and is read like a global.
			result = (new FxGlobalVariable(static_cast<PField *>(sym), Position))->Resolve(ctx);
		}
		else if (!sym->IsKindOf(RUNTIME_CLASS(PFunction)))
		{
			Position.Report(MSG_Error, "Unable to access '%s.%s' in a static context\n", typeName, name);
		}
		else
		{
			// Reached by functions in scripts older than 4.11.100, where the name is not a value.
			Position.Report(MSG_Error, "Left side of %s is not a struct or class", name);
		}
		delete this;
		return result;
	}

	// A colour is retyped as its struct so that its components can be found as members.
	if (Object->ResultType == BuiltinColor) Object->ResultType = BuiltinColorStruct;
	PType *type = Object->ResultType;
	PContainerType *objtype = nullptr;
	// An object or struct is reached through a pointer, or a struct is used by value. Class and
	// function pointers are kept out, since members are not looked up through them here.
	if (type != nullptr && type->isPointer() && !type->isClassPointer() && !type->isFunctionPointer())
	{
		PType *pointed = static_cast<PPointer *>(type)->PointedType;
		if (pointed != nullptr && pointed->isContainer()) objtype = static_cast<PContainerType *>(pointed);
	}
	else if (type != nullptr && type->Kind == NAME_Struct)
	{
		objtype = static_cast<PContainerType *>(type);
	}
	if (objtype == nullptr)
	{
		Position.Report(MSG_Error, "Left side of %s is not a struct or class", name);
		return Fail(this);
	}
	// The scope is the class whose code is being compiled, not the class of self, so access rights
	// follow the place where the code is written.
	FxExpression *result = ResolveMember(ctx, ctx.OwnerClass, Object, objtype);
	delete this;
	return result != nullptr ? result->Resolve(ctx) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// self and super
// ---------------------------------------------------------------------------------------------

FxExpression *FxSelf::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	PContainerType *self = SelfClass(ctx);
	if (self == nullptr)
	{
		Position.Report(MSG_Error, "self used outside of a member function");
		return Fail(this);
	}
	ResultType = NewPointer(self, false);
	return this;
}

ExpEmit FxSelf::Emit(VMFunctionBuilder *build)
{
	if (CheckSelf)
	{
		// self must be the state owner, or the member offsets mean another class's fields.
		build->Emit(OP_EQA_R, 1, 0, 1);
		// The jump steps over the throw when the two pointer registers are equal, so these three
		// instructions must stay adjacent.
		build->EmitABC(OP_JMP, 1);
		build->EmitBC(OP_THROW, 2, X_BAD_SELF);
	}
	// self already sits in pointer register 0, so no load is emitted.
	return ExpEmit(0, REGT_POINTER, false, true);
}

FxExpression *FxSuper::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	if (SelfClass(ctx) == nullptr)
	{
		Position.Report(MSG_Error, "super used outside of a member function");
		return Fail(this);
	}
	// With this type super is no value: a plain member access through it finds no container and
	// ends in the "Left side" error.
	ResultType = BuiltinError;
	return this;
}
