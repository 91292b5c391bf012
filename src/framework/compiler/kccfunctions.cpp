// Function declarations: qualifier and scope rules, native binding, arguments with their
// defaults, the function symbol, the queued body and the class's virtual table.
#include "framework/compiler/conversions.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/expression.h"
#include "framework/compiler/kcccompiler.h"
#include "framework/utility/memarena.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	// Default string arguments live as long as the program.
	FStringArena DefaultStrings;

	// Maps the F-prefixed vector and quaternion types to their plain counterparts and returns
	// other types unchanged. CompileFunction applies it to return types but not to parameters, so
	// a function declared to return BuiltinFVector3 gets BuiltinVector3 in its prototype.
	// Comparing addresses is enough because the built-in types are single shared objects.
	PType *Widened(PType *type)
	{
		if (type == BuiltinFVector2) return BuiltinVector2;
		if (type == BuiltinFVector3) return BuiltinVector3;
		if (type == BuiltinFVector4) return BuiltinVector4;
		if (type == BuiltinFQuat) return BuiltinQuat;
		return type;
	}

	// Gives the number of default-value slots a parameter of this type takes up: 2 to 4 for
	// vectors, 4 for quaternions, 1 for the rest. CompileFunction and StoreDefault must agree on
	// this count, or the defaults of later parameters shift.
	int ElementCount(PType *type)
	{
		if (type == BuiltinVector2 || type == BuiltinFVector2) return 2;
		if (type == BuiltinVector3 || type == BuiltinFVector3) return 3;
		if (type == BuiltinVector4 || type == BuiltinFVector4 || type == BuiltinQuat || type == BuiltinFQuat)
			return 4;
		return 1;
	}

	// Vectors and quaternions have the struct kind too, so the kind alone cannot tell them from
	// script structs. The element count makes the difference: these are returned by value, other
	// structs through a pointer.
	bool IsVectorOrQuat(PType *type)
	{
		return type->Kind == NAME_Struct && ElementCount(type) > 1;
	}

	const char *ContainerName(PContainerType *type)
	{
		return type != nullptr ? type->TypeName.GetChars() : "";
	}

	// A type as a script declares it ("Actor", "class<Inventory>", "int"), for messages that
	// tell a mod author what to write.
	FString ScriptTypeName(PType *type)
	{
		// A null type stands for the absence of a value here, hence "void". The dynamic casts
		// further down need a real object, so this test has to come first.
		if (type == nullptr) return "void";
		if (type == BuiltinSInt32) return "int";
		if (type == BuiltinUInt32) return "uint";
		if (type == BuiltinSInt16) return "int16";
		if (type == BuiltinUInt16) return "uint16";
		if (type == BuiltinSInt8) return "int8";
		if (type == BuiltinUInt8) return "uint8";
		if (type == BuiltinBool) return "bool";
		if (type == BuiltinFloat64) return "double";
		if (type == BuiltinFloat32) return "float";
		if (type == BuiltinState) return "State";
		// An object pointer is written in scripts as the bare class name, so the pointed-to class
		// is printed and not the pointer. "Object" stands in when the pointer names no class.
		if (auto object = dynamic_cast<PObjectPointer *>(type))
			return object->PointedClass() != nullptr ? object->PointedClass()->GetTypeName() : "Object";
		if (auto cls = dynamic_cast<PClassPointer *>(type))
		{
			FString name;
			name.Format("class<%s>",
			            cls->RestrictedClass != nullptr ? cls->RestrictedClass->GetTypeName() : "Object");
			return name;
		}
		if (auto container = dynamic_cast<PContainerType *>(type)) return container->TypeName.GetChars();
		return type->DescriptiveName();
	}

	// The declaration a virtual function's override must have: its return types, name and
	// parameter types, with "out" where the virtual takes a reference.
	FString VirtualSignature(const VMFunction *virt)
	{
		FString text;
		const PPrototype *proto = virt->Proto;
		// Without a prototype there are no types to print, so the message falls back to the bare
		// function name.
		if (proto == nullptr) return virt->Name.GetChars();
		for (unsigned i = 0; i < proto->ReturnTypes.Size(); i++)
			text.AppendFormat("%s%s", i > 0 ? ", " : "", ScriptTypeName(proto->ReturnTypes[i]).GetText());
		if (proto->ReturnTypes.Size() == 0) text = "void";
		text.AppendFormat(" %s(", virt->Name.GetChars());
		// Starts after the implicit arguments because a script does not write them in a
		// declaration. With one implicit argument followed by an int and an out double, the text
		// becomes "void Name(int, out double)".
		for (unsigned i = virt->ImplicitArgs; i < proto->ArgumentTypes.Size(); i++)
		{
			// The flag array may be shorter than the argument list, so the index is checked before
			// the flag is read; an argument without a flag entry prints without "out".
			const bool out = i < virt->ArgFlags.Size() && (virt->ArgFlags[i] & 0x800);
			PType *arg = proto->ArgumentTypes[i];
			// A reference argument's type is a pointer to what the script names.
			if (out)
				if (auto pointer = dynamic_cast<PPointer *>(arg);
				    pointer != nullptr && pointer->PointedType != nullptr)
					arg = pointer->PointedType;
			text.AppendFormat("%s%s%s", i > virt->ImplicitArgs ? ", " : "", out ? "out " : "",
			                  ScriptTypeName(arg).GetText());
		}
		text += ")";
		return text;
	}
} // namespace

// Stores a resolved default into the parameter's slots (one per vector component); false when the
// value does not fit the parameter, after reporting why.
static bool StoreDefault(KCCCompiler &comp, FuncParamDeclNode *param, const char *fname, FxExpression *value,
                         PType *type, int elements, VMTypedValue *slots)
{
	// A vector default is handled before the scalar path because it fills several slots. A vector
	// value for a one-element parameter skips this block and has to pass as an ordinary constant
	// below.
	if (auto *vec = dynamic_cast<FxVectorValue *>(value); vec != nullptr && elements > 1)
	{
		// The number of components must match exactly: the first `elements` entries are present
		// and the rest of the four are null. For a three-element parameter, entries 0 to 2 must be
		// set and entry 3 null. The constant flag is part of the test because the loop below casts
		// each component to a constant unchecked.
		bool exact = vec->AllConstant;
		for (int i = 0; i < 4; i++)
			exact &= (vec->Components[i] != nullptr) == (i < elements);
		if (exact)
		{
			for (int i = 0; i < elements; i++)
				slots[i] = VMTypedValue(
				    VMValue(static_cast<FxConstant *>(vec->Components[i])->Value.GetFloat()), REGT_FLOAT);
			return true;
		}
	}
	FxConstant *konst = AsConstant(value);
	if (konst == nullptr)
	{
		comp.Error(param, "Default parameter %s is not constant in %s", param->ParamName.GetChars(), fname);
		return false;
	}
	const FTypedValue &v = konst->GetValue();
	// A null pointer stays typed as null through the cast to a pointer type.
	if (konst->ResultType != type && !(type->RegType == REGT_POINTER && konst->ResultType == BuiltinNullPtr))
	{
		comp.Error(param, "Default parameter %s could not be converted to target type %s",
		           param->ParamName.GetChars(), type->DescriptiveName());
		return false;
	}
	switch (type->RegType)
	{
	case REGT_INT:
		slots[0] = VMTypedValue(VMValue(v.GetInt()), REGT_INT);
		break;
	case REGT_FLOAT:
		slots[0] = VMTypedValue(VMValue(v.GetFloat()), REGT_FLOAT);
		break;
	case REGT_STRING:
		// The caller deletes the expression right after this function returns, so the string goes
		// into the arena and the slot refers to that copy instead of the constant's own text.
		slots[0] = VMTypedValue(VMValue(DefaultStrings.Intern(v.GetString())), REGT_STRING);
		break;
	case REGT_POINTER:
		slots[0] = VMTypedValue(VMValue(v.GetPointer()), REGT_POINTER);
		break;
	default:
		break;
	}
	return true;
}

void KCCCompiler::InitFunctions()
{
	// Struct functions are compiled before class functions. The last argument tells
	// CompileFunction whether the owner has a virtual table; with false it stops before the table
	// is touched.
	for (StructEntry *entry : StructEntries)
		for (FuncDeclaratorNode *func : entry->FunctionList)
			CompileFunction(entry, func, false);

	for (ClassEntry *entry : ClassEntries)
	{
		auto *type = static_cast<PClassType *>(entry->ClassDefinition->CompiledType);
		PClassInfo *cls = type->ClassInfo;
		if (cls->ParentClass != nullptr && cls->ParentClass != cls)
		{
			// The child starts with a copy of the parent's table, so inherited functions keep
			// their slot numbers and an override replaces an entry in place. This needs the
			// parent's functions to be compiled already, which holds within a unit because
			// CreateClassTypes leaves ClassEntries in parent-first order.
			cls->Virtuals = cls->ParentClass->Virtuals;
			PClassInfo::VirtualsGeneration++;
		}
		for (FuncDeclaratorNode *func : entry->FunctionList)
			CompileFunction(entry, func, true);
		// The abstract check has to wait until the class's own functions have been compiled, since
		// these may replace abstract entries copied from the parent. Abstract classes may keep
		// such entries and pass them on to their children.
		if (cls->bAbstract) continue;
		for (VMFunction *v : cls->Virtuals)
		{
			if (v != nullptr && (v->VarFlags & VARF_Abstract))
				Error(entry->ClassDefinition, "Non-abstract class %s must override abstract function %s",
				      cls->GetTypeName(),
				      v->PrintableName != nullptr ? v->PrintableName : v->Name.GetChars());
		}
	}
}

// Takes one declaration from syntax node to symbol, implementation and virtual slot. Errors are
// mostly reported without stopping, so one pass can show several of them. The early returns
// matter: those before the symbol is made leave the name without a function symbol, those after it
// leave the symbol in place but outside the virtual table.
void KCCCompiler::CompileFunction(StructEntry *entry, FuncDeclaratorNode *func, bool forClass)
{
	auto *owner = static_cast<PContainerType *>(entry->Definition->CompiledType);
	// A struct skipped by CreateStructTypes gets no compiled type there, and its functions have
	// nothing to be attached to.
	if (owner == nullptr) return;
	const char *fname = func->FuncName.GetChars();
	if (DeclareName(func->FuncName, func, &entry->MemberNames, false) == nullptr) return;

	// 2. Return types.
	TDynArray<PType *> returns;
	if (func->DeclType != nullptr)
	{
		// Syntax lists are circular: the last node's Next is the first node again. Hence the
		// do-while that stops on coming back to the start, a pattern used for all the node lists
		// here.
		SyntaxNode *r = func->DeclType;
		do
		{
			PType *t = DetermineType(owner, func, func->FuncName, static_cast<TypeNode *>(r), false, false);
			// Structs other than vectors and quaternions are returned through a pointer. Arrays
			// and maps are refused, and the break ends the whole list, so return types after the
			// offending one are not examined.
			if (t->Kind == NAME_Struct && !IsVectorOrQuat(t))
			{
				t = NewPointer(t, false);
			}
			else if (t->Kind == NAME_DynArray)
			{
				Error(func, "The return type of a function cannot be a dynamic array");
				break;
			}
			else if (t->Kind == NAME_Map)
			{
				Error(func, "The return type of a function cannot be a map");
				break;
			}
			returns.Push(Widened(t));
			r = r->Next;
		} while (r != func->DeclType);
	}

	// 3. Qualifiers a function cannot have.
	uint32_t bad = func->Flags & (DF_Latent | DF_Meta | DF_ReadOnly | DF_Internal);
	if (bad != 0)
	{
		Error(func, "Invalid qualifiers for %s (%s not allowed)", fname, QualifierText(bad).GetText());
		func->Flags &= ~bad;
	}
	// From here on `q` holds the qualifiers as written, less the refused ones, while `flags` is
	// what the function ends up with. The later checks differ in which of the two they read, so a
	// new rule has to pick deliberately.
	uint32_t q = func->Flags;

	// 4. Use flags of action functions.
	int useflags = 0;
	if (func->ActionScopes != nullptr)
	{
		SyntaxNode *a = func->ActionScopes;
		do
		{
			auto *id = static_cast<IdentifierNode *>(a);
			if (id->Name == FName("Actor"))
				useflags |= 1;
			else if (id->Name == FName("Overlay"))
				useflags |= 2;
			else if (id->Name == FName("Weapon"))
				useflags |= 4;
			else if (id->Name == FName("Item"))
				useflags |= 8;
			else
				Error(id, "Unknown Action qualifier %s", id->Name.GetChars());
			a = a->Next;
		} while (a != func->ActionScopes);
	}
	else
	{
		// An action function without a scope list may be used everywhere: 15 is 1 + 2 + 4 + 8, the
		// four bits set one by one above.
		useflags = 15;
	}

	// 5. Function flags.
	uint32_t flags = VARF_Method;
	if (q & DF_Private) flags |= 0x20;
	if (q & DF_Protected) flags |= 0x40;
	if (q & DF_Deprecated) flags |= VARF_Deprecated;
	if (q & DF_Virtual) flags |= VARF_Virtual;
	if (q & DF_Override) flags |= 0x8000;
	if (q & DF_Abstract) flags |= VARF_Abstract;
	if (q & DF_VarArg) flags |= VARF_VarArg;
	if (q & DF_FuncConst) flags |= VARF_ReadOnly;

	// 6. Scope.
	if (VersionAtLeast(LanguageVersion, 2, 4))
	{
		// The function starts with its owner's side, and an explicit qualifier then replaces it.
		// The replacement goes through ChangeSideInFieldFlags instead of a plain OR, which would
		// leave the owner's bit set beside the new one.
		uint32_t side = owner->ScopeFlags & (ScopeObjectFlag_UI | ScopeObjectFlag_Play);
		if (side == ScopeObjectFlag_UI)
			flags |= VARF_UI;
		else if (side == ScopeObjectFlag_Play)
			flags |= VARF_Play;
		if (q & DF_UI) flags = ScopeBarrier_ChangeSideInFieldFlags(flags, Side_UI);
		if (q & DF_Play) flags = ScopeBarrier_ChangeSideInFieldFlags(flags, Side_Play);
		if (q & DF_ClearScope) flags = ScopeBarrier_ChangeSideInFieldFlags(flags, Side_Clear);
		if (q & DF_VirtualScope) flags = ScopeBarrier_ChangeSideInFieldFlags(flags, Side_Virtual);
	}
	else
	{
		flags |= VARF_Play;
	}

	// 7.
	if ((q & DF_VarArg) && !(q & DF_Native)) Error(func, "'VarArg' can only be used with native methods");

	// 8. Implicit arguments.
	int implicitArgs = 1;
	if (q & DF_Action)
	{
		int n = CheckActionKeyword(func, flags, useflags, entry);
		// A negative count means the keyword was refused. The function then keeps the single
		// implicit argument it started with.
		if (n < 0)
		{
			Error(func, "'Action' not allowed as a function qualifier");
			flags &= ~uint32_t(VARF_ReadOnly);
		}
		else
		{
			implicitArgs = n;
		}
	}
	if (q & DF_Static)
	{
		// Runs after the action handling so that a static function ends with no implicit
		// arguments, whatever was worked out above.
		implicitArgs = 0;
		flags &= ~uint32_t(VARF_Method);
		flags |= 0x200;
	}

	// 9, 10, 11, 12.
	uint32_t exclusive = q & (DF_Abstract | DF_Virtual | DF_Override | DF_Action | DF_Static);
	// Clearing the lowest set bit leaves something only if at least two bits were set. With bits 2
	// and 4, 6 & 5 is 4 and the error is raised; with bit 4 alone, 4 & 3 is 0 and the declaration
	// passes.
	if (exclusive & (exclusive - 1))
	{
		Error(func, "Invalid combination of qualifiers %s on function %s", QualifierText(exclusive).GetText(),
		      fname);
		// Turning the function back into a method keeps the two checks on static methods below
		// from adding further errors for the same mistake.
		flags |= VARF_Method;
	}
	// An abstract or overriding function counts as virtual even though the word itself was not
	// written. It is set after the combination test, which looks at the written qualifiers and so
	// does not see an extra "virtual".
	if (q & (DF_Abstract | DF_Override)) flags |= VARF_Virtual;
	if ((flags & VARF_ReadOnly) && !(flags & VARF_Method))
		Error(func, "'Const' on a static method is not supported");
	if ((flags & VARF_VirtualScope) && !(flags & VARF_Method))
		Error(func, "'VirtualScope' on a static method is not supported");
	uint32_t scopes = q & (DF_UI | DF_Play | DF_ClearScope | DF_VirtualScope);
	if (scopes & (scopes - 1))
	{
		Error(func, "Invalid combination of scope qualifiers %s on function %s",
		      QualifierText(scopes).GetText(), fname);
		flags &= ~uint32_t(VARF_UI | VARF_Play);
	}

	// 13. Native binding.
	VMFunction *impl = nullptr;
	if (q & DF_Native)
	{
		if (q & DF_Abstract)
		{
			Error(func, "Native functions cannot be abstract");
			return;
		}
		flags |= VARF_Native;
		AFuncDesc *desc = FindNativeFunction(owner, fname);
		// The registration record refers to a variable that holds the function, so both levels are
		// checked before use. On failure `impl` stays null and compilation goes on; the symbol is
		// still created, without an implementation.
		if (desc == nullptr || desc->VMPointer == nullptr || *desc->VMPointer == nullptr)
		{
			Error(func, "The function '%s.%s' has not been exported from the executable",
			      ContainerName(owner), fname);
		}
		else
		{
			impl = *desc->VMPointer;
			impl->ImplicitArgs = uint8_t(implicitArgs);
		}
	}

	// 14, 15. Arguments.
	TDynArray<PType *> args;
	TDynArray<uint32_t> argflags;
	TDynArray<FName> argnames;
	SetImplicitArgs(&args, &argflags, &argnames, owner, flags, useflags);
	TDynArray<VMTypedValue> defaults;
	// The default list is counted in slots, not arguments, and the implicit arguments take one
	// blank slot each. With one implicit argument, a three-element vector and an int, there are 3
	// arguments but 1 + 3 + 1 = 5 slots.
	for (unsigned i = 0; i < argnames.Size(); i++)
		defaults.Push(VMTypedValue());
	bool hasOptionals = false, storedDefaults = false, overrideDefaultReported = false;
	if (func->Params != nullptr)
	{
		SyntaxNode *p = func->Params;
		do
		{
			auto *param = static_cast<FuncParamDeclNode *>(p);
			// The step to the next node is taken up front because the `continue` below jumps
			// straight to the loop test; advancing at the end would repeat a parameter without a
			// type for ever.
			p = p->Next;
			VMTypedValue slots[4];
			if (param->ParamType == nullptr)
			{
				args.Push(nullptr);
				argflags.Push(0);
				argnames.Push(NAME_None);
				defaults.Push(VMTypedValue());
				continue;
			}
			PType *type = DetermineType(owner, param, func->FuncName, param->ParamType, false, false);
			uint32_t aflags = 0;
			int elements = 1;
			// Such types become a pointer and take one slot. The out qualifier is read for the
			// other types only, where the element count then decides the number of slots.
			if (PassesByReference(type))
			{
				type = NewPointer(type, false);
				aflags = 0x10000;
			}
			else
			{
				aflags = (param->ParamFlags & PF_Out) ? uint32_t(VARF_Out) : 0;
				elements = ElementCount(type);
			}
			bool usable = true;
			if (type->RegType == REGT_NIL)
			{
				if (type != BuiltinError)
					Error(param, "Invalid type %s for function parameter", type->DescriptiveName());
				usable = false;
				// An unusable parameter still gets an argument entry and one blank slot, so the
				// positions of the parameters behind it stay right.
				elements = 1;
			}
			if (usable && param->DefaultValue != nullptr)
			{
				if (aflags & VARF_Out)
				{
					Error(param, "Out parameters cannot have default values");
					aflags = VARF_Out;
				}
				aflags |= VARF_Optional;
				// One report per function is enough, however many parameters carry defaults. The
				// value is still resolved and stored at this point; on a successful override,
				// defaults held by the parent's function replace it further down.
				if ((flags & 0x8000) && !overrideDefaultReported)
				{
					overrideDefaultReported = true;
					if (VersionAtLeast(LanguageVersion, 3, 3))
						Error(param, "Default values for parameter of virtual override not allowed");
					else
						Warn(param, "Default values for parameter of virtual override will be ignored!");
				}
				if (FxExpression *value = ResolveInClassScope(param->DefaultValue, owner, type, false))
				{
					StoreDefault(*this, param, fname, value, type, elements, slots);
					delete value;
					storedDefaults = true;
				}
				hasOptionals = true;
			}
			else if (usable && hasOptionals)
			{
				Error(param, "All arguments after the first optional one need also be optional");
			}
			args.Push(type);
			argflags.Push(aflags);
			argnames.Push(param->ParamName);
			// Blank slots are pushed for parameters without a default as well, since a default is
			// found by its position in this list.
			for (int i = 0; i < elements; i++)
				defaults.Push(slots[i]);
		} while (p != func->Params);
	}

	// 16. The symbol.
	auto *sym = new PFunction(owner, func->FuncName);
	// For a native function the implementation is already known; for a scripted one it is null
	// here and is filled in when the body is queued. The symbol must therefore exist before
	// AddFunction is called.
	sym->AddVariant(NewPrototype(returns, args), argflags, argnames, impl, int(flags), useflags);
	if (func->DeprecationText != nullptr) sym->Variants[0].DeprecationMessage = *func->DeprecationText;
	owner->Symbols.ReplaceSymbol(sym);
	// This reference points into the variant array, so adding another variant to the symbol while
	// it is in use could leave it dangling.
	FuncVariant &variant = sym->Variants[0];

	PClassInfo *cls = forClass ? static_cast<PClassType *>(owner)->ClassInfo : nullptr;
	PClassInfo *parentCls = cls != nullptr ? cls->ParentClass : nullptr;
	const char *parentName = parentCls != nullptr ? parentCls->GetTypeName() : "";

	// 17, 18.
	if (parentCls != nullptr && parentCls->VMType != nullptr)
	{
		PSymbol *found = parentCls->VMType->Symbols.FindSymbol(func->FuncName, true);
		if (found != nullptr && found->IsKindOf(RUNTIME_CLASS(PFunction)))
		{
			auto *pf = static_cast<PFunction *>(found);
			// A parent function whose symbol has no implementation failed to compile or to bind
			// earlier. Reporting it here ties the child's trouble to that cause.
			if (pf->Variants.Size() > 0 && pf->Variants[0].Implementation == nullptr)
				Error(func, "Virtual base function %s not found in %s", fname, parentName);
		}
	}
	if (q & (DF_Deprecated | DF_Version))
	{
		sym->mVersion = ToVersionInfo(func->RequiredVersion);
		if (q & DF_Override)
			Error(func, "Overridden function %s may not alter version restriction in %s", fname, parentName);
	}

	// 19. Body.
	VMFunction *queued = nullptr;
	if (!(q & DF_Native))
	{
		FxExpression *code = nullptr;
		if (func->FuncBody == nullptr)
		{
			if (!(q & DF_Abstract))
			{
				Error(func, "Empty function %s", fname);
				return;
			}
		}
		else if (q & DF_Abstract)
		{
			Error(func, "Abstract function %s cannot have a body", fname);
			return;
		}
		else
		{
			code = ConvertBody(owner, func->FuncBody);
		}
		// Joined without the formatter: this runs once for every body of every class.
		FString name = ContainerName(owner);
		name += '.';
		name += fname;
		// An abstract function is queued as well, with null code. That gives it an implementation
		// to put into the virtual table, which InitFunctions later recognises by its abstract
		// flag.
		queued = FunctionBuildList.AddFunction(FileNamespace, ToVersionInfo(LanguageVersion), sym, code, name,
		                                       false, -1, 0, SourceLump);
		// Reads back the implementation that was attached to the variant during queueing. The
		// steps below then treat native and scripted functions alike.
		impl = variant.Implementation;
	}

	// 20.
	if (impl != nullptr)
	{
		// Defaults are written only if this declaration resolved some; otherwise the
		// implementation keeps what it had.
		if (storedDefaults) impl->DefaultArgs = defaults;
		impl->VarFlags = variant.Flags;
	}

	// 21, 22. Virtual tables.
	if (!forClass)
	{
		if (variant.Flags & VARF_Virtual)
		{
			if (impl == nullptr)
				Error(func, "Virtual function %s.%s not present", ContainerName(owner), fname);
			else
				Error(func, "Virtual functions can only be defined for classes");
		}
		return;
	}
	// Both switches relax or tighten how a signature is matched against the parent's slot,
	// depending on the script's language version, so that older scripts are judged by their own
	// rules.
	bool exact = !VersionAtLeast(LanguageVersion, 4, 4);
	bool lenient = func->FuncName == FName("SpecialBounceHit") && !VersionAtLeast(LanguageVersion, 4, 12);
	// A function that is not virtual must not match an inherited slot; otherwise it would look
	// like an override while calls through the table still reached the parent's version.
	if (!(variant.Flags & VARF_Virtual))
	{
		if (cls->FindVirtualSlot(func->FuncName, &variant, nullptr, exact, lenient) >= 0)
			Error(func, "Function %s attempts to override parent function without 'override' qualifier",
			      fname);
		return;
	}
	if (impl == nullptr)
	{
		Error(func, "Virtual function %s.%s not present", cls->GetTypeName(), fname);
		return;
	}
	if ((variant.Flags & VARF_Abstract) && !cls->bAbstract)
	{
		Error(func, "Abstract functions can only be defined in abstract classes");
		return;
	}
	PFunction *parentFunc = nullptr;
	if (parentCls != nullptr && parentCls->VMType != nullptr)
	{
		PSymbol *found = parentCls->VMType->Symbols.FindSymbol(func->FuncName, true);
		if (found != nullptr && found->IsKindOf(RUNTIME_CLASS(PFunction)))
			parentFunc = static_cast<PFunction *>(found);
	}
	int slot = cls->FindVirtualSlot(func->FuncName, &variant, parentFunc, exact, lenient);
	if (!(q & DF_Override))
	{
		// The error does not stop the function from getting a slot of its own at the end of the
		// table. Push returns the new index, which is kept as the function's virtual index.
		if (slot >= 0)
			Error(func, "Function %s attempts to override parent function without 'override' qualifier",
			      fname);
		impl->VirtualIndex = cls->Virtuals.Push(impl);
		// The generation counter is raised wherever this code changes a virtual table. A new place
		// that edits a table has to raise it too.
		PClassInfo::VirtualsGeneration++;
		return;
	}
	if (slot < 0)
	{
		const VMFunction *named = nullptr;
		// The slot search failed, so the table is searched again by name alone. A hit means that
		// the signature is at fault, and the message can print the declaration expected; if
		// several entries share the name, the last one is shown.
		for (VMFunction *vf : cls->Virtuals)
			if (vf != nullptr && vf->Name == func->FuncName) named = vf;
		if (named != nullptr)
			Error(func,
			      "Override of virtual function %s differs from it in its arguments or how they are "
			      "passed; it must be declared as: %s",
			      fname, VirtualSignature(named).GetText());
		else
			Error(func, "Attempt to override non-existent virtual function %s", fname);
		return;
	}
	VMFunction *old = cls->Virtuals[slot];
	if (parentFunc != nullptr && ToVersionInfo(LanguageVersion) < parentFunc->mVersion)
		Error(func, "Attempt to override function %s which is incompatible with version %d.%d.%d", fname,
		      LanguageVersion.major, LanguageVersion.minor, LanguageVersion.revision);
	if (old->VarFlags & 0x200) Error(func, "Attempt to override final function %s", fname);
	if (q & (DF_UI | DF_Play | DF_ClearScope | DF_VirtualScope))
		Error(func, "Attempt to change scope for virtual function %s", fname);
	if ((variant.Flags & VARF_ReadOnly) && !(old->VarFlags & VARF_ReadOnly))
		Error(func, "Attempt to add const qualifier to virtual function %s", fname);
	if (q & (DF_Private | DF_Protected))
		Error(func, "Attempt to change private/protected qualifiers for virtual function %s", fname);
	// An override takes its scope side from the function it replaces, along with that function's
	// const and protected bits, because callers going through the slot were checked against the
	// original declaration.
	variant.Flags =
	    ScopeBarrier_ChangeSideInFieldFlags(variant.Flags, ScopeBarrier_SideFromFieldFlags(old->VarFlags));
	variant.Flags |= old->VarFlags & (VARF_ReadOnly | 0x40);
	cls->Virtuals[slot] = impl;
	PClassInfo::VirtualsGeneration++;
	// The flags were copied to the implementation before the inherited bits were added, so they
	// have to be copied again.
	impl->VarFlags = variant.Flags;
	impl->VirtualIndex = unsigned(slot);
	if (parentFunc != nullptr && parentFunc->Variants.Size() > 0)
	{
		VMFunction *parentImpl = parentFunc->Variants[0].Implementation;
		if (parentImpl != nullptr && parentImpl->DefaultArgs.Size() > 0)
		{
			// Defaults belong to the parent's declaration. The argument flags are taken with them,
			// since these say which arguments are optional and must agree with the stored
			// defaults.
			impl->DefaultArgs = parentImpl->DefaultArgs;
			variant.ArgFlags = parentFunc->Variants[0].ArgFlags;
		}
	}
	if (queued != nullptr && queued == impl && queued->ArgFlags.Size() != variant.ArgFlags.Size())
	{
		// The queued function may hold fewer flags than the variant after the parent's were taken
		// over. Only the missing tail is appended: with 2 flags queued and 3 in the variant, just
		// entry 2 is added.
		for (unsigned i = queued->ArgFlags.Size(); i < variant.ArgFlags.Size(); i++)
			queued->ArgFlags.Push(variant.ArgFlags[i]);
		queued->Proto = variant.Proto;
	}
}

// The other direction of the native binding check: every function the engine registers must be
// declared by the scripts, or it can never be called. A type no script declares at all fails as
// well: its natives are bound to nothing, which is what a misspelt class name looks like too.
int ReportUndeclaredNatives()
{
	// Has to run after the scripts' functions have been compiled, because it looks for the symbols
	// CompileFunction creates. It returns the number of natives without a declaration, so 0 means
	// that everything matched.
	int missing = 0;
	PSymbolTable *globals = NamespaceManager.GlobalSymbols();
	for (const AFuncDesc &desc : NativeFunctionTable)
	{
		// The class name's first letter is its kind prefix ("DObject" is Object).
		const char *typeName = desc.ClassName[0] != 0 ? desc.ClassName + 1 : desc.ClassName;
		FName name(typeName, true);
		PType *type = nullptr;
		// A name that comes back as NAME_None matches no type, so the lookup is skipped and the
		// function is reported as undeclared.
		if (name != NAME_None)
		{
			if (PClassInfo *cls = PClassInfo::FindClass(name)) type = cls->VMType;
			if (type == nullptr && globals != nullptr)
			{
				PSymbol *sym = globals->FindSymbol(name, true);
				if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PSymbolType)))
					type = static_cast<PSymbolType *>(sym)->Type;
			}
			// A name that stands for a pointer type (State) holds its methods in the struct
			// it points at.
			if (type != nullptr && type->isPointer() && static_cast<PPointer *>(type)->PointedType != nullptr)
				type = static_cast<PPointer *>(type)->PointedType;
		}
		bool declared = false;
		if (type != nullptr)
		{
			PSymbol *sym = type->Symbols.FindSymbol(FName(desc.FuncName), false);
			if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PFunction)))
			{
				auto *func = static_cast<PFunction *>(sym);
				// A matching name is not enough: the symbol's implementation must be the very
				// function the engine registered. A scripted function of the same name with its
				// own body therefore does not count.
				declared = func->Variants.Size() > 0 && desc.VMPointer != nullptr &&
				           func->Variants[0].Implementation == *desc.VMPointer;
			}
		}
		if (!declared)
		{
			Printf("The native function '%s.%s' is not declared by any script\n", typeName, desc.FuncName);
			missing++;
		}
	}
	return missing;
}
