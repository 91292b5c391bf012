// Default blocks of KScript actor classes: the defaults object of every class of a lump, with its
// flag statements and property statements applied. Built-in properties go through their records'
// handlers (actorproperties.h); script `property` declarations store straight into fields.
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/compiler/conversions.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/expression.h"
#include "simulation/gamedata/actors/kccdoomcompiler.h"
#include "simulation/gamedata/actors/replacements.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

namespace
{
	// A function-pointer property waits for the lump's functions to be declared.
	struct FDeferredFunctionPointer
	{
		// Kept for error reporting: the resolving pass attaches its messages to this statement,
		// long after the default block was walked.
		PropertyStmtNode *Statement;
		PClassInfo *Class;
		FName Function;
		PFunctionPointer *Type;
		// Points into the class's defaults or meta storage, so that storage must stay where it is
		// until the list is resolved.
		void *Address;
	};
	// Shared by the whole source file rather than owned by one compiler object.
	// DispatchScriptProperty fills it and ResolveFunctionPointerProperties empties it.
	TDynArray<FDeferredFunctionPointer> DeferredFunctionPointers;

	// The nodes of a ring in order (an empty ring is null).
	template <class F> void ForEachInRing(SyntaxNode *first, F f)
	{
		if (first == nullptr) return;
		SyntaxNode *node = first;
		// The last node's Next leads back to the first, so the end is found by comparing with the
		// start, never by null. The callback cannot stop the walk early; callers that need to stop
		// keep their own flag.
		do
		{
			f(node);
			node = node->Next;
		} while (node != first);
	}

	unsigned RingSize(SyntaxNode *first)
	{
		unsigned n = 0;
		ForEachInRing(first, [&](SyntaxNode *) { n++; });
		return n;
	}

	// A one- or two-part name of a statement: "self" as first part stands for the class.
	const char *FirstPart(IdentifierNode *first, PClassInfo *cls)
	{
		// A node whose Next is itself is a one-part name, and there "self" stays literal. In a
		// class Foo, "self.Range" yields "Foo" as its first part.
		return first->Next != first && first->Name == NAME_self ? cls->GetTypeName() : first->Name.GetChars();
	}

	bool IsTextConstant(const FxConstant *c)
	{
		return c->ResultType == BuiltinString || c->ResultType == BuiltinName;
	}

	// The vector types a field may take a literal of, with their messages.
	struct FVectorField
	{
		// Holds the address of the global type pointer, which is read at each lookup, so the table
		// does not depend on the type objects existing when it is built.
		PStruct *const *Type;
		int Components;
		bool Single; // float components
		const char *NonConstant;
	};
	const FVectorField VectorFields[] = {
	    {&BuiltinVector2, 2, false, "%s: non-constant Vector2 parameter"},
	    {&BuiltinVector3, 3, false, "%s: non-constant Vector3 parameter"},
	    {&BuiltinVector4, 4, false, "%s: non-constant Vector4 parameter"},
	    {&BuiltinFVector2, 2, true, "%s: non-constant FVector2 parameter"},
	    {&BuiltinFVector3, 3, true, "%s: non-constant FVector3 parameter"},
	    {&BuiltinFVector4, 4, true, "%s: non-constant FVector4 parameter"},
	};

	const FVectorField *VectorFieldOf(PType *type)
	{
		for (const FVectorField &v : VectorFields)
		{
			if (type == *v.Type) return &v;
		}
		return nullptr;
	}

	// The function-pointer type a method's value has, for the conversion message.
	PFunctionPointer *PointerTypeOf(PFunction *func)
	{
		// The first variant is read without a check, so the caller must have made sure that the
		// function has one.
		const FuncVariant &variant = func->Variants[0];
		// A copy, because the first entry is cleared below and the function's own argument flags
		// must stay as they are.
		TDynArray<uint32_t> flags = variant.ArgFlags;
		// The self argument's flags make no different pointer type.
		if ((variant.Flags & VARF_Method) && flags.Size() > 0) flags[0] = 0;
		return NewFunctionPointer(variant.Proto, std::move(flags),
		                          ScopeBarrier_SideFromFieldFlags(variant.Flags));
	}
} // namespace

FxExpression *KCCDoomCompiler::ResolveClassValue(PClassInfo *cls, SyntaxNode *value)
{
	// Set before the conversion, so that the conversion runs with this class as the current one
	// and not the class of an earlier value.
	BodyClass = cls->VMType;
	FxExpression *x = ConvertNode(value);
	if (x == nullptr) return nullptr;
	FxCompileContext ctx(FileNamespace, cls->VMType, false, ToVersionInfo(LanguageVersion));
	return x->Resolve(ctx);
}

void KCCDoomCompiler::InitDefaults()
{
	// A class builds on its parent's defaults, so a parent in the same lump has to come before its
	// children in this list; otherwise the child is reported as having an uninitialized parent and
	// gets no defaults.
	for (ClassEntry *entry : ClassEntries)
	{
		PClassInfo *cls = ClassOfEntry(entry);
		if (cls == nullptr) continue;
		// Classes outside the Actor tree get no defaults object here. A default block on one is an
		// error, yet its special inits are still built when it has a parent.
		if (!IsActorClass(cls))
		{
			if (entry->DefaultList.Size() > 0)
				Error(entry->ClassDefinition, "%s: Non-actor classes may not have defaults",
				      cls->GetTypeName());
			if (cls->ParentClass != nullptr) cls->BuildSpecialInits();
			continue;
		}
		if (cls->Defaults != nullptr)
		{
			Error(entry->ClassDefinition, "%s already has defaults", cls->GetTypeName());
			continue;
		}
		PClassInfo *parent = cls->ParentClass;
		// Actor is the root of the tree and the one class allowed through without a parent that
		// has defaults.
		if (cls->TypeName != NAME_Actor && (parent == nullptr || parent->Defaults == nullptr))
		{
			Error(entry->ClassDefinition, "Parent class %s of %s is not initialized",
			      parent != nullptr ? parent->GetTypeName() : "None", cls->GetTypeName());
			continue;
		}
		// Must come before the cast below and before any statement is applied, since the flag and
		// property code writes through cls->Defaults.
		InitializeActorDefaults(cls);
		auto *defaults = reinterpret_cast<AActor *>(cls->Defaults);
		if (IdentifierNode *replaced = entry->ClassDefinition->ReplacedClass)
		{
			// An unknown replaced class only warns, and the class still gets its defaults.
			if (!SetReplacement(cls, replaced->Name))
				Warn(entry->ClassDefinition, "Replaced type '%s' not found for %s", replaced->Name.GetChars(),
				     cls->GetTypeName());
		}
		if (cls->TypeName == NAME_Actor) defaults->ConversationRoot = 1;

		// One bag serves all default blocks of the class, so what the handlers gather in it
		// carries over from one block to the next.
		FDefinitionBag bag;
		bag.Info = cls;
		bag.Lumpnum = SourceLump;
		for (DefaultNode *block : entry->DefaultList)
		{
			// Statements run in source order, so when two of them write the same field the later
			// one wins. Statements of any other kind are passed over silently.
			ForEachInRing(block->Statements,
			              [&](SyntaxNode *stmt)
			              {
				              if (stmt->Kind == NK_FlagStmt)
				              {
					              ProcessDefaultFlag(cls, static_cast<FlagStmtNode *>(stmt));
				              }
				              else if (stmt->Kind == NK_PropertyStmt)
				              {
					              // Updated for each property statement, so that whatever a
					              // handler reads from the bag refers to the statement at hand.
					              bag.ScriptPosition = NodePosition(stmt);
					              ProcessDefaultProperty(cls, static_cast<PropertyStmtNode *>(stmt), bag);
				              }
			              });
		}
		// Stored once after all blocks. Without a drop item statement the actor information keeps
		// the list it already had.
		if (bag.DropItemSet) cls->GetActorInfo()->DropItems = bag.DropItemList;
	}
}

void KCCDoomCompiler::ProcessDefaultFlag(PClassInfo *cls, FlagStmtNode *flg)
{
	IdentifierNode *first = flg->FlagName;
	const unsigned parts = RingSize(first);
	if (parts > 2)
	{
		Error(flg, "Flag name may at most contain two parts");
		return;
	}
	const char *part1 = FirstPart(first, cls);
	const char *part2 = parts == 2 ? static_cast<IdentifierNode *>(first->Next)->Name.GetChars() : nullptr;
	// part2 is null for a one-part name, and the lookup has to work from the single name and the
	// class.
	const ActorFlagDef *def = LookupActorFlag(cls, part1, part2, true);
	if (def == nullptr)
	{
		Error(flg, "Unknown flag '%s%s%s'", part1, part2 != nullptr ? "." : "",
		      part2 != nullptr ? part2 : "");
		return;
	}
	const VersionInfo deprecated = def->deprecationVersion;
	// A version of 0.0.0 means not deprecated. For a flag deprecated since 2.4.0, a lump of
	// version 2.3.0 gets no warning while 2.4.0 and later do; the flag is applied in either case.
	if (!(deprecated == VersionInfo{0, 0, 0}) && !(ToVersionInfo(LanguageVersion) < deprecated))
	{
		Warn(flg, "Deprecated flag '%s%s%s' used, deprecated since %d.%d.%d", part1,
		     part2 != nullptr ? "." : "", part2 != nullptr ? part2 : "", deprecated.major, deprecated.minor,
		     int(deprecated.revision));
	}
	auto *defaults = reinterpret_cast<AActor *>(cls->Defaults);
	// An offset of -1 marks a flag without a storage field of its own. Its flagbit then goes to
	// the handler for deprecated flags as a selector and is not used as a bit in a field.
	if (def->structoffset == -1)
		HandleDeprecatedFlags(defaults, flg->SetFlag, int(def->flagbit));
	else
		SetActorFlagBit(defaults, def, flg->SetFlag);
}

void KCCDoomCompiler::ProcessDefaultProperty(PClassInfo *cls, PropertyStmtNode *prop, FDefinitionBag &bag)
{
	IdentifierNode *first = prop->PropertyName;
	auto *defaults = reinterpret_cast<AActor *>(cls->Defaults);
	FString name;
	switch (RingSize(first))
	{
	case 1:
		// Handled ahead of the property table because its value is an expression to be made into a
		// function, not a constant. It is therefore converted but not resolved here, and a
		// statement without a value passes null.
		if (first->Name == FName("DamageFunction"))
		{
			FxExpression *expr = nullptr;
			if (prop->Values != nullptr)
			{
				BodyClass = cls->VMType;
				expr = ConvertNode(prop->Values);
			}
			CreateDamageFunction(FileNamespace, ToVersionInfo(LanguageVersion), cls, defaults, expr, false,
			                     SourceLump);
			defaults->Damage = -1;
			return;
		}
		name = first->Name.GetChars();
		break;
	case 2:
		name.Format("%s.%s", FirstPart(first, cls),
		            static_cast<IdentifierNode *>(first->Next)->Name.GetChars());
		break;
	default:
		Error(prop, "Property name may at most contain two parts");
		return;
	}

	PropertyRecord *rec = FindProperty(name.GetText());
	// A record of the PROPCAT_Info category does not count as a match, so such a name goes on to
	// the script properties below.
	if (rec != nullptr && rec->category != PROPCAT_Info)
	{
		if (PropertyFitsClass(rec, cls))
			DispatchProperty(rec, prop, defaults, bag);
		else
			Error(prop, "'%s' requires an actor of type '%s'\n", name.GetText(), rec->clsname);
		return;
	}
	FString scriptname;
	scriptname.Format("@property@%s", name.GetText());
	// Looks the name up without adding it to the name table. NAME_None means that nothing was ever
	// registered under it, and the symbol search can be skipped.
	FName symname(scriptname.GetText(), true);
	PSymbol *sym = symname != NAME_None ? cls->FindSymbol(symname, true) : nullptr;
	if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PProperty)))
		DispatchScriptProperty(static_cast<PProperty *>(sym), prop, defaults, bag);
	else
		Error(prop, "'%s' is an unknown actor property\n", scriptname.GetText());
}

void KCCDoomCompiler::DispatchProperty(PropertyRecord *rec, PropertyStmtNode *prop, AActor *defaults,
                                       FDefinitionBag &bag)
{
	// The values become the typed list the handlers' pattern walk reads; the walk itself, its
	// messages and the handler's call are the one that every front end uses.
	TDynArray<FPropertyValue> values;
	// A parameter pattern starting with '0' takes no arguments; values written in the statement
	// are then not looked at.
	if (rec->params[0] != '0')
	{
		if (prop->Values == nullptr)
		{
			Error(prop, "%s: arguments missing", rec->name);
			return;
		}
		// The ring walk cannot be broken off, so after the first bad value this flag makes the
		// remaining nodes do nothing, and the handler is not called with a partial list.
		bool failed = false;
		ForEachInRing(prop->Values,
		              [&](SyntaxNode *node)
		              {
			              if (failed) return;
			              FxExpression *x = ResolveClassValue(bag.Info, node);
			              if (x == nullptr)
			              {
				              failed = true;
				              return;
			              }
			              FxConstant *c = AsConstant(x);
			              if (c == nullptr)
			              {
				              // An expression of the error type has been reported already, so a
				              // second message is held back.
				              if (x->ResultType != BuiltinError)
					              Error(node, "%s: non-constant parameter", rec->name);
				              failed = true;
			              }
			              else if (IsTextConstant(c))
			              {
				              values.Push(FPropertyValue::Of(c->GetValue().GetString().GetText()));
			              }
			              else
			              {
				              // Every constant that is not text travels as a floating-point
				              // number, integers included.
				              values.Push(FPropertyValue::Of(c->GetValue().GetFloat()));
			              }
			              delete x;
		              });
		if (failed) return;
	}
	FPropertyOutcome out = DispatchPropertyValues(rec, defaults, bag.Info, bag, values);
	// The message is passed as an argument and not as the format, so a percent sign in it is
	// printed as it is.
	if (out.Result != EPropertyResult::Applied) Error(prop, "%s", out.Message.GetText());
}

void KCCDoomCompiler::DispatchScriptProperty(PProperty *prop, PropertyStmtNode *pnode, AActor *defaults,
                                             FDefinitionBag &bag)
{
	PClassInfo *cls = bag.Info;
	const unsigned count = RingSize(pnode->Values);
	const unsigned wanted = prop->Variables.Size();
	// A property with a single bool field may be written without a value and then means true. With
	// one int field, or two bools, an empty statement is a count mismatch.
	const bool implicitTrue =
	    count == 0 && wanted == 1 && prop->Variables[0] != nullptr && prop->Variables[0]->Type == BuiltinBool;
	if (!implicitTrue && count != wanted)
	{
		Error(pnode, "Argument count mismatch: Got %u, expected %u", count, wanted);
		return;
	}
	if (implicitTrue)
	{
		PField *f = prop->Variables[0];
		// Meta fields live in the class's meta block and the others in its defaults object; the
		// offset is relative to whichever block the field belongs to.
		f->Type->SetValueInt(((f->Flags & VARF_Meta) ? cls->Meta : cls->Defaults) + f->Offset, 1);
		return;
	}
	const char *propname = prop->SymbolName.GetChars();
	SyntaxNode *node = pnode->Values;
	for (unsigned i = 0; i < wanted; i++, node = node->Next)
	{
		PField *f = prop->Variables[i];
		// Fields handled before this one keep their new values.
		if (f == nullptr) return; // reported with the declaration
		uint8_t *addr =
		    ((f->Flags & VARF_Meta) ? cls->Meta : reinterpret_cast<uint8_t *>(defaults)) + f->Offset;
		PType *type = f->Type;
		FxExpression *x = ResolveClassValue(cls, node);
		if (x == nullptr) return;
		FxConstant *c = AsConstant(x);
		// Not a constant as a whole: only a vector literal is still acceptable, since its
		// components can be constants one by one.
		if (c == nullptr)
		{
			const FVectorField *vec = VectorFieldOf(type);
			if (x->Kind == ExprKind::VectorValue)
			{
				auto *literal = static_cast<FxVectorValue *>(x);
				int n = 0;
				while (n < 4 && literal->Components[n] != nullptr)
					n++;
				// The literal's length must equal the field's: three components fit a Vector3 but
				// not a Vector2. A null vec means the field is no vector at all, so past this
				// check vec can be used freely.
				if (vec == nullptr || vec->Components != n)
				{
					Error(node, "%s: invalid vector parameter", propname);
					delete x;
					return;
				}
				for (int k = 0; k < n; k++)
				{
					FxConstant *comp = AsConstant(literal->Components[k]);
					if (comp == nullptr)
					{
						Error(node, vec->NonConstant, propname);
						delete x;
						return;
					}
					const double v = comp->GetValue().GetFloat();
					// The component size must match the field's layout, because k steps by float
					// or by double through raw memory.
					if (vec->Single)
						reinterpret_cast<float *>(addr)[k] = float(v);
					else
						reinterpret_cast<double *>(addr)[k] = v;
				}
				delete x;
				continue;
			}
			if (x->ResultType != BuiltinError) Error(node, "%s: non-constant parameter", propname);
			delete x;
			return;
		}

		const FTypedValue &value = c->GetValue();
		const bool text = IsTextConstant(c);
		// The order of these tests matters: the specific types come before the general integer
		// test, which would otherwise be able to claim some of them and store the plain integer.
		if (type == BuiltinBool)
		{
			// Normalized to 0 or 1, so a value of 5 is stored as 1.
			type->SetValueInt(addr, value.GetInt() != 0);
		}
		else if (type == BuiltinName)
		{
			*reinterpret_cast<FName *>(addr) = FName(value.GetString().GetText());
		}
		else if (type == BuiltinSound)
		{
			type->SetValueInt(addr, SoundService->FindSound(value.GetString().GetText()));
		}
		else if (type == BuiltinColor && text)
		{
			type->SetValueInt(addr, V_ColorFromString(value.GetString().GetText()));
		}
		else if (type->isIntCompatible())
		{
			type->SetValueInt(addr, value.GetInt());
		}
		else if (type->isFloat())
		{
			type->SetValueFloat(addr, value.GetFloat());
		}
		else if (type == BuiltinString)
		{
			*reinterpret_cast<FString *>(addr) = value.GetString();
		}
		else if (type->isClassPointer())
		{
			FString cname = value.GetString();
			PClassInfo *restrict = static_cast<PClassPointer *>(type)->RestrictedClass;
			PClassInfo *target = nullptr;
			// An empty name or "none" in any letter case stores a null class.
			if (cname.Length() > 0 && strcasecmp(cname.GetText(), "none") != 0)
			{
				target = PClassInfo::FindClass(cname.GetText());
				if (target == nullptr)
				{
					// The class may be defined later, so a placeholder under that name is stored
					// for now.
					target = restrict->FindOrCreatePlaceholder(FName(cname.GetText()));
				}
				else if (restrict != nullptr && !target->IsDescendantOf(restrict))
				{
					Error(node, "class %s is not compatible with property type %s", cname.GetText(),
					      restrict->GetTypeName());
				}
			}
			*reinterpret_cast<PClassInfo **>(addr) = target;
		}
		else if (type->isFunctionPointer())
		{
			FString text = value.GetString();
			*reinterpret_cast<void **>(addr) = nullptr;
			// The field was set to null just above and stays so for an empty text, for "none", and
			// when the function cannot be resolved later.
			if (text.Length() > 0 && strcasecmp(text.GetText(), "none") != 0)
			{
				const char *sep = strstr(text.GetText(), "::");
				// Exactly one separator with text on both sides is required: "Foo::Bar" passes,
				// while "Foo", "::Bar", "Foo::" and "A::B::C" are rejected.
				if (sep == nullptr || sep == text.GetText() || sep[2] == 0 ||
				    strstr(sep + 2, "::") != nullptr)
				{
					Error(node, "Malformed function pointer property \"%s\", must be \"Class::Function\"",
					      text.GetText());
					delete x;
					return;
				}
				// For "Foo::Bar" the separator is at offset 3, so the first three characters give
				// the class and sep + 2 points at "Bar".
				FString cname(text.GetText(), size_t(sep - text.GetText()));
				PClassInfo *owner = PClassInfo::FindClass(cname.GetText());
				if (owner == nullptr)
				{
					Error(node, "Could not find class '%s'", cname.GetText());
					delete x;
					return;
				}
				FName fname(sep + 2, true);
				if (fname == NAME_None)
				{
					Error(node, "Could not find function '%s' in class '%s'", sep + 2, cname.GetText());
					delete x;
					return;
				}
				// The class is settled now, but its functions are declared only in a later phase,
				// so just the function name is kept along with the address to fill.
				DeferredFunctionPointers.Push(
				    {pnode, owner, fname, static_cast<PFunctionPointer *>(type), static_cast<void *>(addr)});
			}
		}
		else
		{
			Error(node, "unhandled property type %s", type->DescriptiveName());
			delete x;
			return;
		}
		delete x;
	}
}

void KCCDoomCompiler::ResolveFunctionPointerProperties()
{
	for (const FDeferredFunctionPointer &entry : DeferredFunctionPointers)
	{
		// The search includes ancestors, so a method inherited by the named class is found as
		// well.
		PSymbol *sym = entry.Class->FindSymbol(entry.Function, true);
		PFunction *func = nullptr;
		if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PFunction)))
		{
			func = static_cast<PFunction *>(sym);
			// Only methods qualify. A function without variants, or one that is not a method, is
			// reported just like a missing one.
			if (func->Variants.Size() == 0 || !(func->Variants[0].Flags & VARF_Method)) func = nullptr;
		}
		if (func == nullptr)
		{
			Error(entry.Statement, "Could not find function '%s' in class '%s'", entry.Function.GetChars(),
			      entry.Class->GetTypeName());
		}
		else if (CheckFunctionPointerCast(func, entry.Type) == nullptr)
		{
			Error(entry.Statement, "Function has incompatible types, cannot convert from '%s' to '%s'",
			      PointerTypeOf(func)->DescriptiveName(), entry.Type->DescriptiveName());
		}
		else
		{
			*static_cast<PFunction **>(entry.Address) = func;
		}
	}
	// The list outlives this compiler object, so entries left in it would be resolved again by the
	// next lump's compile.
	DeferredFunctionPointers.Clear();
}
