// The game compiler's phases and declarations: action functions, the actor-information field,
// properties and flag definitions. The implicit arguments come from actionfunctions.cpp, default
// blocks from kscriptdefaults.cpp, state blocks from kscriptstates.cpp.
#include "simulation/gamedata/actors/kccdoomcompiler.h"

#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/actors/othergameclasses.h"
#include "framework/utility/sourcelocation.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// Use flags of states (the action qualifiers): actor, overlay, weapon, item.
	constexpr int UseOverlayWeaponItem = 0xE;
	// Function flag of a method that no subclass may override.
	constexpr uint32_t FuncFinal = 0x200;

	PClassInfo *ClassOfEntry(StructEntry *entry)
	{
		PType *type = entry->Definition != nullptr ? entry->Definition->CompiledType : nullptr;
		if (type == nullptr || type->Kind != NAME_Object) return nullptr;
		return static_cast<PClassType *>(type)->ClassInfo;
	}

	// A declaration that sets the prefix of the names after it: only the engine's own base archive
	// may say "prefix"; in a mod it is an ordinary property or flag of that name.
	template <class Node> bool IsPrefixDeclaration(const KCCCompiler &compiler, const Node *decl)
	{
		return decl->Name == FName("prefix") && compiler.FromBaseArchive();
	}
} // namespace

PClassInfo *ClassOfEntry(ClassEntry *entry)
{
	PType *type = entry->ClassDefinition != nullptr ? entry->ClassDefinition->CompiledType : nullptr;
	return type != nullptr ? static_cast<PClassType *>(type)->ClassInfo : nullptr;
}

bool IsActorClass(const PClassInfo *cls)
{
	return cls != nullptr && cls->IsDescendantOf(NAME_Actor);
}

int KCCDoomCompiler::Compile()
{
	CreateClassTypes();
	CreateStructTypes();
	CompileAllConstants();
	CompileAllFields();
	for (ClassEntry *entry : ClassEntries)
	{
		PClassInfo *cls = ClassOfEntry(entry);
		if (cls == nullptr) continue;
		if (entry->PropertyList.Size() > 0) CompileProperties(cls, entry->PropertyList, cls->TypeName);
		if (entry->FlagDefList.Size() > 0) CompileFlagDefs(cls, entry->FlagDefList, cls->TypeName);
	}
	InitDefaults();
	InitFunctions();
	CompileStates();
	// Every function of the lump is declared by now.
	ResolveFunctionPointerProperties();
	return ScriptErrorCount;
}

int KCCDoomCompiler::CheckActionKeyword(FuncDeclaratorNode *func, uint32_t &funcflags, int useflags,
                                        StructEntry *entry)
{
	if (funcflags & VARF_ReadOnly)
	{
		Error(func, "Action functions cannot be declared const");
		funcflags &= ~uint32_t(VARF_ReadOnly);
	}
	if (funcflags & VARF_UI) Error(func, "Action functions cannot be declared UI");
	if (!IsActorClass(ClassOfEntry(entry)))
		Error(func, "'Action' can only be used in child classes of Actor");

	if (useflags & UseOverlayWeaponItem)
	{
		funcflags |= VARF_Action | FuncFinal;
		return 3;
	}
	// Usable by actor states only: self is the one implicit argument, and the method is final.
	funcflags |= FuncFinal;
	return 1;
}

bool KCCDoomCompiler::PrepareClass(PClassInfo *cls)
{
	if (cls->TypeName != NAME_Actor) return false;
	// A second field pass over the class finds the field in place already.
	AddActorInfoField(cls);
	return true;
}

void KCCDoomCompiler::SetImplicitArgs(TDynArray<PType *> *args, TDynArray<uint32_t> *argflags,
                                      TDynArray<FName> *argnames, PContainerType *cls, uint32_t funcflags,
                                      int useflags)
{
	::SetImplicitArgs(args, argflags, argnames, cls, funcflags, useflags);
}

PField *KCCDoomCompiler::FindDeclaredField(PClassInfo *cls, SyntaxNode *decl, FName name)
{
	PSymbol *sym = cls->FindSymbol(name, true);
	if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField))) return static_cast<PField *>(sym);
	Error(decl, "Variable %s not found in %s", name.GetChars(), cls->GetTypeName());
	return nullptr;
}

void KCCDoomCompiler::CompileProperties(PClassInfo *cls, TDynArray<PropertyNode *> &properties, FName prefix)
{
	if (!IsActorClass(cls))
	{
		Error(properties[0], "Properties can only be defined for actors");
		return;
	}
	for (PropertyNode *prop : properties)
	{
		if (IsPrefixDeclaration(*this, prop))
		{
			if (prop->FieldNames != nullptr) prefix = prop->FieldNames->Name;
			continue;
		}
		TDynArray<PField *> fields;
		if (SyntaxNode *first = prop->FieldNames)
		{
			SyntaxNode *node = first;
			do
			{
				fields.Push(FindDeclaredField(cls, node, static_cast<IdentifierNode *>(node)->Name));
				node = node->Next;
			} while (node != first);
		}
		fields.ShrinkToFit();
		FString name;
		if (prefix == NAME_None)
			name.Format("@property@%s", prop->Name.GetChars());
		else
			name.Format("@property@%s.%s", prefix.GetChars(), prop->Name.GetChars());
		auto *sym = new PProperty(FName(name.GetText()), fields);
		if (cls->VMType->Symbols.AddSymbol(sym) == nullptr)
		{
			sym->Destroy();
			Error(prop, "Unable to add property %s to class %s", prop->Name.GetChars(), cls->GetTypeName());
		}
	}
}

void KCCDoomCompiler::CompileFlagDefs(PClassInfo *cls, TDynArray<FlagDefNode *> &flagdefs, FName prefix)
{
	if (!IsActorClass(cls))
	{
		Error(flagdefs[0], "Flags can only be defined for actors");
		return;
	}
	for (FlagDefNode *def : flagdefs)
	{
		if (IsPrefixDeclaration(*this, def))
		{
			prefix = def->FieldName;
			continue;
		}
		PField *field = nullptr;
		if (def->FieldName != NAME_None)
		{
			field = FindDeclaredField(cls, def, def->FieldName);
			if (field != nullptr && !(field->Type->isIntCompatible() && field->Type->Size == 4))
			{
				// Still used: the flag field below reads the bit where the declaration says.
				Error(def, "Variable %s in %s must have a size of 4 bytes for use as flag storage",
				      def->FieldName.GetChars(), cls->GetTypeName());
			}
		}
		// The low five bits are the bit number; the rest of the value marks internal flags.
		const int bit = def->BitSpec & 31;
		const bool prefixed = prefix != NAME_None;

		auto add = [&](const FString &name, bool needsPrefix)
		{
			auto *sym = new PPropFlag(FName(name.GetText()), field, bit, needsPrefix);
			if (cls->VMType->Symbols.AddSymbol(sym) == nullptr)
			{
				sym->Destroy();
				Error(def, "Unable to add flag definition %s to class %s", def->Name.GetChars(),
				      cls->GetTypeName());
			}
		};
		FString plain;
		plain.Format("@flagdef@%s", def->Name.GetChars());
		add(plain, prefixed);
		if (prefixed)
		{
			FString full;
			full.Format("@flagdef@%s.%s", prefix.GetChars(), def->Name.GetChars());
			add(full, false);
		}
		if (field != nullptr)
		{
			FString member;
			member.Format("b%s", def->Name.GetChars());
			cls->VMType->AddNativeField(FName(member.GetText()), BuiltinSInt32, field->Offset, 0, 1 << bit);
		}
	}
}

const char *KCCDoomCompiler::GameOfMissingClass(FName name) const
{
	return OtherGameOfClass(name);
}
