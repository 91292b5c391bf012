// Fields of a unit's structs and classes, laid out in rounds until every type they contain by value
// is laid out; native fields bind to the offsets the engine exports.
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/kcccompiler.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/utility/tmap.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	// Field flag words.
	enum : uint32_t
	{
		// Single bits that are combined in one word with the ScopeFieldFlag bits, so a new value
		// must not overlap either set.
		FieldFlag_Native = 0x8,
		FieldFlag_ReadOnly = 0x10,
		FieldFlag_Private = 0x20,
		FieldFlag_Protected = 0x40,
		FieldFlag_Deprecated = 0x80,
		FieldFlag_Static = 0x2000,
		FieldFlag_Internal = 0x4000,
		FieldFlag_Transient = 0x20000,
		FieldFlag_Meta = 0x40000,
	};

	// Gives null for a null type and for any kind other than a struct, so callers can pass a type
	// in without testing it first.
	PStruct *AsStruct(PType *type)
	{
		return type != nullptr && type->Kind == NAME_Struct ? static_cast<PStruct *>(type) : nullptr;
	}

	// A native struct whose size the executable has not declared (programs that bind only part of
	// the game) cannot be measured against its variable; neither can an array of it.
	bool IsUnsizedNativeStruct(PType *type)
	{
		if (type != nullptr && type->isArray()) type = static_cast<PArray *>(type)->ElementType;
		PStruct *record = AsStruct(type);
		return record != nullptr && record->IsNative && record->Size == 0;
	}

	// Integer type for a native field that is exported as bits: size 1 gives 8 bits, size 2 gives
	// 16, any other size 32.
	PType *FieldTypeOfBitSize(unsigned size)
	{
		return size == 1 ? static_cast<PType *>(BuiltinUInt8) : size == 2 ? BuiltinUInt16 : BuiltinUInt32;
	}
} // namespace

FString KCCCompiler::QualifierText(uint32_t flags)
{
	FString text;
	// Bits 0 to 20 are named, which covers the highest bit of the masks in LayOutFields. A word
	// with bits 0 and 2 set gives those two names with a comma between them.
	for (int bit = 0; bit <= 20; bit++)
	{
		if (!(flags & (1u << bit))) continue;
		if (!text.IsEmpty()) text += ", ";
		text += DeclFlagNames[bit];
	}
	return text;
}

// Depth-first placement: the structs that this one holds by value are pushed before it. If A holds
// B, visiting A pushes B and then A.
void KCCCompiler::PlaceStructInOrder(TDynArray<StructEntry *> &result, StructEntry *entry)
{
	PStruct *own = AsStruct(entry->Definition->CompiledType);
	if (own != nullptr)
	{
		if (own->IsOrdered) return;
		// Marked before the fields are walked, so structs that contain each other end the
		// recursion here instead of going round forever.
		own->IsOrdered = true;
	}
	for (VarDeclaratorNode *field : entry->FieldList)
	{
		FName first = field->Names != nullptr ? field->Names->Name : NAME_None;
		PStruct *dep = AsStruct(DetermineType(own, field, first, field->DeclType, true, true));
		if (dep == nullptr || dep->IsOrdered) continue;
		for (StructEntry *other : StructEntries)
		{
			if (other->Definition->CompiledType == dep)
			{
				PlaceStructInOrder(result, other);
				break;
			}
		}
	}
	// An entry without a struct type has no IsOrdered mark to stop it, so the result itself is
	// searched.
	for (StructEntry *placed : result)
		if (placed == entry) return;
	result.Push(entry);
}

TDynArray<StructEntry *> KCCCompiler::OrderStructs()
{
	TDynArray<StructEntry *> result;
	for (StructEntry *entry : StructEntries)
	{
		bool placed = false;
		for (StructEntry *p : result)
			placed |= p == entry;
		if (!placed) PlaceStructInOrder(result, entry);
	}
	return result;
}

// Works through the declarations from the front and deletes each one when done. A false return
// leaves the waiting declaration at the head of the list, so a later call resumes there. A null
// container means global variables.
bool KCCCompiler::LayOutFields(PContainerType *container, TDynArray<VarDeclaratorNode *> &fields,
                               PSymbolTable *table, bool isStruct, bool hasNativeChildren)
{
	const char *containerName = container != nullptr ? container->TypeName.GetChars() : "";
	while (fields.Size() > 0)
	{
		VarDeclaratorNode *decl = fields[0];
		FName first = decl->Names != nullptr ? decl->Names->Name : NAME_None;
		PType *type = DetermineType(container, decl, first, decl->DeclType, true, true);

		// The two masks differ in the single bit 0x40, which is refused in structs but allowed in
		// classes.
		uint32_t notAllowed = isStruct ? 0x187CF2 : 0x187CB2;
		if (FromBaseArchive()) notAllowed &= ~uint32_t(DF_ClearScope);
		if (decl->Flags & notAllowed)
		{
			Error(decl, "Invalid qualifiers for %s (%s not allowed)", first.GetChars(),
			      QualifierText(decl->Flags & notAllowed).GetText());
			// The refused bits are removed from the declaration itself, so they have no effect
			// below and are not reported again if the declaration is retried in a later round.
			decl->Flags &= ~notAllowed;
		}

		uint32_t q = decl->Flags;
		uint32_t flags = 0;
		if (q & DF_Private) flags |= FieldFlag_Private;
		if (q & DF_Protected) flags |= FieldFlag_Protected;
		if (q & DF_Deprecated) flags |= FieldFlag_Deprecated;
		if (q & DF_ReadOnly) flags |= FieldFlag_ReadOnly;
		if (q & DF_Internal) flags |= FieldFlag_Internal;
		if (q & DF_Transient) flags |= FieldFlag_Transient;
		if (VersionAtLeast(LanguageVersion, 2, 4))
		{
			if (container != nullptr)
			{
				// A field starts on its container's side when exactly one of the two bits is set.
				// A qualifier on the field itself then replaces that side.
				uint32_t side = container->ScopeFlags & (ScopeObjectFlag_UI | ScopeObjectFlag_Play);
				if (side == ScopeObjectFlag_UI)
					flags |= ScopeFieldFlag_UI;
				else if (side == ScopeObjectFlag_Play)
					flags |= ScopeFieldFlag_Play;
			}
			if (q & DF_UI) flags = ScopeBarrier_ChangeSideInFieldFlags(flags, Side_UI);
			if (q & DF_Play) flags = ScopeBarrier_ChangeSideInFieldFlags(flags, Side_Play);
			if (q & DF_ClearScope) flags = ScopeBarrier_ChangeSideInFieldFlags(flags, Side_PlainData);
		}
		else
		{
			// Before version 2.4 every field is on the play side, whatever its container.
			flags |= ScopeFieldFlag_Play;
		}
		if (q & DF_Native) flags |= FieldFlag_Native | FieldFlag_Transient;
		if (q & DF_Meta) flags |= FieldFlag_Meta | FieldFlag_Static | FieldFlag_ReadOnly;

		uint32_t scopes = q & (DF_UI | DF_Play | DF_ClearScope);
		// Clearing the lowest set bit leaves something only if at least two were set: 110 & 101 =
		// 100 is a conflict, while 100 & 011 = 0 is a single qualifier.
		if (scopes & (scopes - 1))
		{
			Error(decl, "Invalid combination of scope qualifiers %s on field %s",
			      QualifierText(scopes).GetText(), first.GetChars());
			flags &= ~uint32_t(ScopeFieldFlag_UI | ScopeFieldFlag_Play);
		}

		bool nosize;
		type = ApplyArrayDimensions(type, decl, decl->DeclType->ArrayDims, container, nosize);
		if (nosize) Error(decl, "Must specify array size");
		// A type that failed to resolve was reported; waiting for it would only hold the container
		// back and report it a second time.
		if (type == BuiltinError)
		{
			fields.Delete(0);
			continue;
		}

		SyntaxNode *nameNode = decl->Names;
		do
		{
			auto *var = static_cast<VarNameNode *>(nameNode);
			// Advanced before any check, because "continue" jumps to the loop's test; otherwise a
			// skipped name would be visited forever.
			nameNode = nameNode->Next;
			// A field can't be placed until its type has a size. Native fields don't wait, since
			// their offset comes from the export record.
			if ((type->Size == 0 || !type->SizeKnown) && !(q & DF_Native))
			{
				// Containers that hold this one by value must wait in turn.
				if (container != nullptr) container->SizeKnown = false;
				return false;
			}
			if (DeclareName(var->Name, decl, table, !isStruct) == nullptr) continue;
			PType *varType = ApplyArrayDimensions(type, decl, var->ArrayDims, container, nosize);
			if (nosize) Error(decl, "Must specify array size");

			PField *field = nullptr;
			if (q & DF_Native)
			{
				if (q & DF_Meta)
				{
					Error(decl, "Native meta variable %s not allowed", var->Name.GetChars());
					continue;
				}
				FieldDesc *record = FindNativeField(container, var->Name.GetChars());
				if (record == nullptr)
				{
					Error(decl, "The member variable '%s.%s' has not been exported from the executable.",
					      containerName, var->Name.GetChars());
					continue;
				}
				// A field exported as bits takes its type from the export's storage size, so the
				// declared type is not measured against it.
				if (record->BitValue != 0)
				{
					varType = FieldTypeOfBitSize(record->FieldSize);
				}
				else if (varType->Size != 0xFFFFFFFF && record->FieldSize != 0xFFFFFFFF &&
				         varType->Size != record->FieldSize &&
				         !(AsStruct(varType) != nullptr && AsStruct(varType)->IsNative) &&
				         !IsUnsizedNativeStruct(varType))
				{
					// Both sizes are known and differ, for instance a 4-byte member declared with
					// an 8-byte type, so access through the declared type would not match the
					// engine's memory. Native structs are exempt from the comparison.
					Error(decl,
					      "The member variable '%s.%s' has mismatching sizes in internal and external "
					      "declaration. "
					      "(Internal = %d, External = %d)",
					      containerName, var->Name.GetChars(), int(record->FieldSize), int(varType->Size));
					continue;
				}
				if (container != nullptr)
				{
					field = container->AddNativeField(var->Name, varType, record->FieldOffset, flags,
					                                  record->BitValue);
				}
				else
				{
					field = new PField(var->Name, varType, flags | FieldFlag_Static | FieldFlag_Native,
					                   record->FieldOffset, record->BitValue);
					if (FileNamespace->AddSymbol(field) == nullptr)
					{
						// The namespace refused the symbol and so did not take it over; it has to
						// be freed here.
						delete field;
						return false;
					}
				}
			}
			else if (hasNativeChildren && !(q & DF_Meta))
			{
				// Subclasses already laid out have their own fields placed after this class at its
				// present size, so growing it would make the two overlap.
				Error(decl,
				      "Cannot add field %s to %s. %s has native children which means it size may not change",
				      var->Name.GetChars(), containerName, containerName);
				continue;
			}
			else if (container != nullptr)
			{
				field = container->AddField(var->Name, varType, flags);
			}
			else
			{
				Error(decl, "Cannot declare non-native global variables. Tried to declare %s",
				      var->Name.GetChars());
				continue;
			}
			if (field != nullptr && (q & (DF_Version | DF_Deprecated)))
			{
				field->mVersion = ToVersionInfo(decl->RequiredVersion);
				if (decl->DeprecationText != nullptr) field->DeprecationMessage = *decl->DeprecationText;
			}
		} while (nameNode != decl->Names);
		fields.Delete(0);
	}
	// Reached only with the list empty, also when there were no fields at all. From here on, types
	// waiting for this container can be laid out.
	if (container != nullptr) container->SizeKnown = true;
	return true;
}

// Repeats rounds over the unfinished structs and classes until a round completes none. Each round
// that makes progress shortens a list, so the loop ends.
void KCCCompiler::CompileAllFields()
{
	// The rounds shrink these lists, so they work on copies and the compiler's own entry lists
	// stay whole. The field lists inside the entries are used up.
	TDynArray<ClassEntry *> classes = ClassEntries;
	TDynArray<StructEntry *> structs = OrderStructs();

	// Class types that already have laid-out subclasses: one walk over every descriptor.
	TMap<PClassType *, bool> laidOutParents;
	for (PClassInfo *cls : PClassInfo::AllClasses)
		if (cls->Size != UINT32_MAX && cls->ParentClass != nullptr && cls->ParentClass->VMType != nullptr)
			laidOutParents.Insert(cls->ParentClass->VMType, true);
	TMap<FName, bool> withNativeChildren;
	// Settled before the rounds begin, because subclasses laid out during them would meet the same
	// test.
	for (ClassEntry *entry : classes)
	{
		auto *type = static_cast<PClassType *>(entry->ClassDefinition->CompiledType);
		if (entry->FieldList.Size() > 0 && laidOutParents.CheckKey(type) != nullptr)
			withNativeChildren.Insert(entry->ClassDefinition->Name, true);
	}
	auto hasNativeChildren = [&](FName name) { return withNativeChildren.CheckKey(name) != nullptr; };

	bool progress = true;
	while (progress)
	{
		progress = false;
		// Unfinished entries are packed to the front while the list is read: if A and C of A, B, C
		// finish, B moves to slot 0 and the list is cut to 1. The write position never passes the
		// read position.
		unsigned keep = 0;
		for (StructEntry *entry : structs)
		{
			auto *type = static_cast<PContainerType *>(entry->Definition->CompiledType);
			// An entry without a type holds global variables, whose names go into the unit's own
			// table.
			PSymbolTable *table = type != nullptr ? &entry->MemberNames : DeclaredNames;
			if (LayOutFields(type, entry->FieldList, table, true, false))
				progress = true;
			else
				structs[keep++] = entry;
		}
		structs.Resize(keep);
		keep = 0;
		for (ClassEntry *entry : classes)
		{
			auto *type = static_cast<PClassType *>(entry->ClassDefinition->CompiledType);
			PClassInfo *cls = type->ClassInfo;
			PClassInfo *parent = cls->ParentClass;
			// UINT32_MAX marks a class that has no size yet. It waits for its parent, then starts
			// from the parent's size so that its own fields follow the inherited ones: after a
			// parent of 64 bytes they start no earlier than offset 64.
			if (cls->Size == UINT32_MAX)
			{
				if (parent == nullptr || parent->Size == UINT32_MAX)
				{
					classes[keep++] = entry;
					continue;
				}
				cls->Size = parent->Size;
			}
			if (!PrepareClass(cls)) cls->MetaSize = parent != nullptr ? parent->MetaSize : 0;
			if (LayOutFields(type, entry->FieldList, &entry->MemberNames, false,
			                 hasNativeChildren(entry->ClassDefinition->Name)))
				progress = true;
			else
				classes[keep++] = entry;
		}
		classes.Resize(keep);
	}
	// What is left could not be finished in any order, such as two structs that contain each other
	// by value.
	for (StructEntry *entry : structs)
		Error(entry->Definition, "Unable to resolve all fields for struct %s",
		      entry->Definition->Name.GetChars());
	for (ClassEntry *entry : classes)
		Error(entry->Definition, "Unable to resolve all fields for class %s",
		      entry->Definition->Name.GetChars());
}
