// Class and struct types of a unit, created parent first, and the resolution of type references
// into types of the type system.
#include <cstring>

#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/compiler/kcccompiler.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	PSymbolType *NewTypeSymbol(FName name, PType *type)
	{
		return new PSymbolType(name, type);
	}

	// A type symbol the scope already had (a built-in type such as State declared again as a
	// native struct) is dropped at once; it was never seen by anything, so freeing it here is no
	// fault of the collector's.
	void DiscardTypeSymbol(PSymbol *sym)
	{
		sym->ObjectFlags |= OF_FreeAllowed;
		delete sym;
	}

	PClassInfo *RootClass()
	{
		return RUNTIME_CLASS(DObject);
	}

	// Joins the parts of a qualified name, held as a circular list, with dots: the nodes A, B and
	// C give "A.B.C". A null list gives an empty string.
	FString DottedName(const IdentifierNode *first)
	{
		FString text;
		if (first == nullptr) return text;
		const SyntaxNode *node = first;
		do
		{
			if (!text.IsEmpty()) text += ".";
			text += static_cast<const IdentifierNode *>(node)->Name.GetChars();
			node = node->Next;
		} while (node != first);
		return text;
	}

	bool IsVectorOrQuat(const PType *type)
	{
		return type == BuiltinVector2 || type == BuiltinVector3 || type == BuiltinVector4 ||
		       type == BuiltinQuat || type == BuiltinFVector2 || type == BuiltinFVector3 ||
		       type == BuiltinFVector4 || type == BuiltinFQuat;
	}

	// The scope side stored in the lowest bits of a class or struct type's flag word.
	void SetSide(PType *type, uint32_t side)
	{
		// Both side bits are cleared before the new one is set, so a type cannot end up on two
		// sides at once. Passing 0 leaves it on neither.
		type->ScopeFlags = (type->ScopeFlags & ~uint32_t(ScopeObjectFlag_UI | ScopeObjectFlag_Play)) | side;
	}

	uint32_t SideOf(const PType *type)
	{
		return type->ScopeFlags & (ScopeObjectFlag_UI | ScopeObjectFlag_Play);
	}
} // namespace

FString QualifiedNameText(const TypeNode *type)
{
	// Other node kinds have no user type name to print, so they give an empty string, and so does
	// a basic type whose name is missing.
	if (type == nullptr || type->Kind != NK_BasicType) return FString();
	return DottedName(static_cast<const BasicTypeNode *>(type)->UserTypeName);
}

bool PassesByReference(PType *type)
{
	// Containers and ordinary structs travel as a pointer to the caller's object. Vectors and
	// quaternions are of the struct kind as well but are passed by value, so they are excluded by
	// identity. Function parameters and function pointer parameters both rely on this answer and
	// must keep agreeing.
	if (type->Kind == NAME_Map || type->Kind == NAME_MapIterator || type->Kind == NAME_DynArray) return true;
	return type->Kind == NAME_Struct && !IsVectorOrQuat(type);
}

// ---- classes ----

void KCCCompiler::PublishClass(ClassEntry *entry)
{
	// Needs CompiledType to be set already. If the namespace refuses the symbol, the class keeps
	// its type and its record but has no declaration symbol.
	ClassNode *node = entry->ClassDefinition;
	PSymbolType *sym = NewTypeSymbol(node->Name, node->CompiledType);
	node->DeclSymbol = sym;
	if (FileNamespace->AddSymbol(sym) == nullptr)
	{
		DiscardTypeSymbol(sym);
		node->DeclSymbol = nullptr;
	}
	// Records are appended in the order the classes are created. Later passes depend on this: it
	// puts a parent before its children, as InitFunctions needs when it copies virtual tables.
	ClassEntries.Push(entry);
}

void KCCCompiler::MakePlaceholderClass(ClassEntry *entry, PClassInfo *parent)
{
	ClassNode *node = entry->ClassDefinition;
	PClassInfo *cls = parent->FindOrCreatePlaceholder(node->Name);
	node->CompiledType = NewClassType(cls, Tree->BaseFileIndex);
	PublishClass(entry);
}

bool KCCCompiler::TryCreateClass(ClassEntry *entry, const TMap<FName, bool> &pendingNames, FName &waitFor)
{
	// Returns false in one case only, when the parent is another record still to be created;
	// `waitFor` then names it. A true result says that the record is finished, not that it is free
	// of errors.
	ClassNode *node = entry->ClassDefinition;
	FName parentName = NAME_None;
	PClassInfo *parent;
	if (node->BaseClass == nullptr)
	{
		parent = RootClass();
		parentName = parent->TypeName;
	}
	else if (node->BaseClass->Next != node->BaseClass)
	{
		Error(node, "Qualified name '%s' for base class not supported in '%s'",
		      DottedName(node->BaseClass).GetText(), node->Name.GetChars());
		parent = RootClass();
		parentName = parent->TypeName;
	}
	else
	{
		parentName = node->BaseClass->Name;
		parent = PClassInfo::FindClass(parentName);
	}

	bool isRoot = node->Name == NAME_Object;
	// Finding the parent is not enough, it must have a script type as well. A native class can be
	// known to the engine before the script declaring it has been processed, and its children have
	// to wait until then. The root class needs no parent.
	bool ready = isRoot || (parent != nullptr && parent->VMType != nullptr);
	if (!ready)
	{
		// A parent that is still pending is no error yet. A class that names itself as its base
		// also ends up here, waits for itself, and is later reported as circular.
		if (pendingNames.CheckKey(parentName) != nullptr)
		{
			waitFor = parentName;
			return false;
		}
		if (const char *game = GameOfMissingClass(parentName))
			Error(node,
			      "Class %s has unknown base class %s: it is a %s class, and the base archive "
			      "defines the Doom games' classes only",
			      node->Name.GetChars(), parentName.GetChars(), game);
		else
			Error(node, "Class %s has unknown base class %s", node->Name.GetChars(), parentName.GetChars());
		MakePlaceholderClass(entry, RootClass());
		return true;
	}
	if (isRoot && parent == nullptr) parent = RootClass();

	// A final or sealed parent is reported, but the class is created all the same, so its members
	// can still be checked.
	if (!isRoot && parent->bFinal)
	{
		Error(node, "Class '%s' cannot extend final class '%s'", node->Name.GetChars(),
		      parent->GetTypeName());
	}
	else if (!isRoot && parent->bSealed)
	{
		bool admitted = false;
		// The names on the list are compared with the new class's own name, so permission goes to
		// the direct child and says nothing about that child's descendants.
		for (FName n : parent->SealedRestriction)
			admitted |= n == node->Name;
		if (!admitted)
			Error(node, "Class '%s' cannot extend sealed class '%s'", node->Name.GetChars(),
			      parent->GetTypeName());
	}

	node->CompiledType = nullptr;
	PClassInfo *cls = nullptr;
	if (node->QualifierFlags & DF_Native)
	{
		// A native class is not created here; the engine has registered it, and the script only
		// attaches a type to it. A name the engine does not know gets a placeholder, which keeps
		// the type creation below working.
		cls = PClassInfo::FindClass(node->Name);
		if (cls == nullptr)
		{
			Error(node, "Unknown native class %s", node->Name.GetChars());
			cls = parent->FindOrCreatePlaceholder(node->Name);
		}
		else if (cls->bRuntimeClass)
		{
			Error(node, "%s is not a native class", node->Name.GetChars());
		}
		else
		{
			DebugPrintf(4, "Registered %s as native with parent %s\n", node->Name.GetChars(),
			            parentName.GetChars());
		}
		node->CompiledType = NewClassType(cls, Tree->BaseFileIndex);
		if (node->FileName != nullptr) cls->SourceLumpName = FName(node->FileName->GetText());
	}
	else
	{
		PClassType *parentType = parent->VMType;
		if (parentType != nullptr && ToVersionInfo(LanguageVersion) < parentType->Version)
		{
			Error(node, "Parent class %s of %s not accessible to KScript version %d.%d.%d",
			      parent->GetTypeName(), node->Name.GetChars(), LanguageVersion.major, LanguageVersion.minor,
			      LanguageVersion.revision);
		}
		// A recoverable error thrown during class creation is turned into an ordinary message at
		// the declaration, so one bad class does not end the whole compilation. A null result, by
		// contrast, means that the name is taken.
		try
		{
			cls = parent->CreateDerivedClass(node->Name, UINT32_MAX, nullptr, Tree->BaseFileIndex);
			if (cls != nullptr)
			{
				node->CompiledType = NewClassType(cls, Tree->BaseFileIndex);
				DebugPrintf(4, "Created class %s with parent %s\n", node->Name.GetChars(),
				            parent->GetTypeName());
			}
			else
			{
				Error(node, "Class name %s already exists", node->Name.GetChars());
			}
		}
		catch (const CRecoverableError &err)
		{
			Error(node, "%s", err.what());
		}
	}
	// Covers both failures above, the duplicate name and the exception. The code after this point
	// uses the type without testing it.
	if (node->CompiledType == nullptr)
		node->CompiledType = NewClassType(parent->FindOrCreatePlaceholder(node->Name), Tree->BaseFileIndex);

	auto *type = static_cast<PClassType *>(node->CompiledType);
	PClassInfo *info = type->ClassInfo;
	uint32_t q = node->QualifierFlags;
	// The qualifiers are stored before any waiting child is tried, since a child reads the final
	// and sealed marks and the version of its parent when its own turn comes.
	if (q & DF_Abstract) info->bAbstract = true;
	if (q & DF_Version) type->Version = ToVersionInfo(node->RequiredVersion);
	if (q & DF_Final) info->bFinal = true;
	if (q & DF_Sealed)
	{
		info->bSealed = true;
		// Sealing without a list leaves the restriction empty, and no name can then match it: such
		// a class admits no children.
		if (node->SealedTo != nullptr)
		{
			SyntaxNode *n = node->SealedTo;
			do
			{
				info->SealedRestriction.Push(static_cast<IdentifierNode *>(n)->Name);
				n = n->Next;
			} while (n != node->SealedTo);
		}
	}
	if (VersionAtLeast(LanguageVersion, 2, 4))
	{
		bool ui = q & DF_UI, play = q & DF_Play, clear = q & DF_ClearScope;
		if ((ui && (play || clear)) || (play && clear))
			Error(node, "Class %s has incompatible flags", node->Name.GetChars());
		if (ui) SetSide(type, ScopeObjectFlag_UI);
		if (play) SetSide(type, ScopeObjectFlag_Play);
		PClassType *parentType = isRoot ? nullptr : parent->VMType;
		// A parent that has a side imposes it on the child, and asking for ui or play there is an
		// error. A parent without one leaves the child's own choice as set above.
		if (parentType != nullptr && parentType != type && SideOf(parentType) != 0)
		{
			if (ui || play) Error(node, "Can't change class scope in class %s", node->Name.GetChars());
			SetSide(type, SideOf(parentType));
		}
	}
	else
	{
		// Scripts below language version 2.4 have no scope qualifiers, so their classes go to the
		// play side. CompileFunction and CreateStructTypes use the same version limit.
		SetSide(type, ScopeObjectFlag_Play);
	}

	PublishClass(entry);
	return true;
}

void KCCCompiler::CreateClassTypes()
{
	// The records are taken out of ClassEntries, which PublishClass then fills again in creation
	// order. If C extends B, B extends A, and they are declared as C, B, A, then C waits for B, B
	// waits for A, and creating A releases both: the list ends up as A, B, C.
	TDynArray<ClassEntry *> pending = std::move(ClassEntries);
	ClassEntries.Clear();

	// A record waits for the record of its parent; creating a class creates, at once, the records
	// that wait for it, so declaring children first costs no extra passes.
	TMap<FName, bool> pendingNames;
	// The names are all entered before the first class is tried. That is how TryCreateClass can
	// tell a parent declared further down from one that does not exist.
	for (ClassEntry *entry : pending)
		pendingNames.Insert(entry->ClassDefinition->Name, true);
	TMap<FName, TDynArray<ClassEntry *>> waiters;
	TDynArray<ClassEntry *> work;
	for (ClassEntry *first : pending)
	{
		work.Push(first);
		while (work.Size() > 0)
		{
			// The work list is a stack: children released by a class are handled before the next
			// declared class is taken up.
			ClassEntry *entry = work.Last();
			work.Pop();
			FName waitFor = NAME_None;
			if (!TryCreateClass(entry, pendingNames, waitFor))
			{
				waiters[waitFor].Push(entry);
				continue;
			}
			FName name = entry->ClassDefinition->Name;
			// Once a class is done, nothing may wait for its name any more; a child that still
			// could not find it would otherwise be queued and not be woken again.
			pendingNames.Remove(name);
			if (TDynArray<ClassEntry *> *children = waiters.CheckKey(name))
			{
				// The children are pushed backwards because the stack hands them out from the end.
				// With X and Y waiting, Y is pushed first, so X is created first, as declared.
				for (unsigned i = children->Size(); i-- > 0;)
					work.Push((*children)[i]);
				waiters.Remove(name);
			}
		}
	}

	for (ClassEntry *entry : pending)
	{
		// Records still without a type were waiting for a class that was not completed. Besides
		// the members of the cycle, this catches classes derived from one of them.
		if (entry->ClassDefinition->CompiledType != nullptr) continue;
		Error(entry->ClassDefinition, "Class %s has circular inheritance",
		      entry->ClassDefinition->Name.GetChars());
		MakePlaceholderClass(entry, RootClass());
	}

	// Links class objects to their records so that the member scopes can be chained. This is a
	// separate pass because the types and class objects of all records must exist first.
	TMap<PClassInfo *, ClassEntry *> recordOf;
	for (ClassEntry *entry : ClassEntries)
		recordOf.Insert(static_cast<PClassType *>(entry->ClassDefinition->CompiledType)->ClassInfo, entry);
	for (ClassEntry *entry : ClassEntries)
	{
		auto *type = static_cast<PClassType *>(entry->ClassDefinition->CompiledType);
		for (EnumNode *en : entry->EnumList)
		{
			PEnum *et = NewEnum(en->Name, &type->Symbols);
			PSymbolType *sym = NewTypeSymbol(en->Name, et);
			if (type->Symbols.AddSymbol(sym) == nullptr) DiscardTypeSymbol(sym);
		}
		PClassInfo *parent = type->ClassInfo->ParentClass;
		if (parent == nullptr) continue;
		// Only a parent from the same unit has a record here; for another parent the scope stays
		// unchained. The comparison with the entry itself prevents a scope from becoming its own
		// parent, which would make a search go round in circles.
		if (ClassEntry **other = recordOf.CheckKey(parent); other != nullptr && *other != entry)
			entry->MemberNames.SetParent(&(*other)->MemberNames);
	}
}

// ---- structs ----

void KCCCompiler::CreateStructTypes()
{
	for (StructEntry *entry : StructEntries)
	{
		StructNode *node = entry->Definition;
		PSymbolTable *table = FileNamespace;
		PType *outerType = nullptr;
		if (entry->EnclosingClassNode != nullptr)
		{
			// Needs the enclosing class's type, so CreateClassTypes has to run before this
			// function. The struct is then entered in the class's symbol table instead of the
			// file's namespace.
			auto *ct = static_cast<PClassType *>(entry->EnclosingClassNode->CompiledType);
			entry->EnclosingClass = ct->ClassInfo;
			outerType = ct;
			table = &ct->Symbols;
		}
		// This struct gets no compiled type, and CompileFunction returns early for owners without
		// one.
		if (node->Name == FName("_") && FromBaseArchive()) continue;

		PStruct *type =
		    NewStruct(node->Name, table, (node->QualifierFlags & DF_Native) != 0, Tree->BaseFileIndex);
		node->CompiledType = type;
		uint32_t q = node->QualifierFlags;
		if (q & DF_Version) type->Version = ToVersionInfo(node->RequiredVersion);
		if (VersionAtLeast(LanguageVersion, 2, 4))
		{
			if ((q & DF_UI) && (q & DF_Play))
				Error(node, "Struct %s has incompatible flags", node->Name.GetChars());
			if (outerType == nullptr && (q & DF_ClearScope))
				Warn(node, "Useless 'ClearScope' on struct %s not inside a class", node->Name.GetChars());
			// The order decides the result: the enclosing class's side comes first and the
			// struct's own qualifiers overwrite it. A ClearScope struct in a play class therefore
			// ends with side 0.
			if (outerType != nullptr) SetSide(type, SideOf(outerType));
			if (q & DF_UI) SetSide(type, ScopeObjectFlag_UI);
			if (q & DF_Play) SetSide(type, ScopeObjectFlag_Play);
			if (q & DF_ClearScope) SetSide(type, 0);
		}
		else
		{
			SetSide(type, ScopeObjectFlag_Play);
		}
		PSymbolType *sym = NewTypeSymbol(node->Name, type);
		node->DeclSymbol = sym;
		// If the name is already taken in the table, the symbol is dropped but the node keeps its
		// type, so the enums below still have a table to go into.
		if (table->AddSymbol(sym) == nullptr)
		{
			DiscardTypeSymbol(sym);
			node->DeclSymbol = nullptr;
		}
		for (EnumNode *en : entry->EnumList)
		{
			PEnum *et = NewEnum(en->Name, &type->Symbols);
			PSymbolType *esym = NewTypeSymbol(en->Name, et);
			if (type->Symbols.AddSymbol(esym) == nullptr) DiscardTypeSymbol(esym);
		}
	}
}

// ---- type resolution ----

PType *KCCCompiler::ResolveNamedType(TypeNode *type, IdentifierNode *component, PSymbolTable *table,
                                     bool native)
{
	const char *prefix = native ? "@" : "";
	auto *basic = static_cast<BasicTypeNode *>(type);
	PSymbol *sym = nullptr;
	if (table != nullptr) sym = table->FindSymbol(component->Name, true);
	// Only the first part of a name may be looked up in the file's namespace. For "Outer.Inner",
	// Outer is searched in the given table and then in the file, but Inner must be found through
	// Outer's own symbols; a file-level type called Inner does not match.
	if (sym == nullptr && component == basic->UserTypeName)
		sym = FileNamespace->FindSymbol(component->Name, true);
	if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PSymbolType)))
	{
		Error(type, "Unable to resolve %s%s as a type.", prefix, QualifiedNameText(type).GetText());
		return BuiltinError;
	}
	PType *found = static_cast<PSymbolType *>(sym)->Type;
	// Checked for each part of the name, so a type nested in a newer one cannot be reached from an
	// older script either.
	if (ToVersionInfo(LanguageVersion) < found->Version)
	{
		Error(type, "Type %s not accessible to KScript version %d.%d.%d",
		      basic->UserTypeName->Name.GetChars(), LanguageVersion.major, LanguageVersion.minor,
		      LanguageVersion.revision);
		return BuiltinError;
	}
	// The list is circular, so a next node other than the first means that more parts follow. The
	// recursion goes on in the symbols of the type just found, and the conversions below apply to
	// the last part alone.
	if (component->Next != basic->UserTypeName)
		return ResolveNamedType(type, static_cast<IdentifierNode *>(component->Next), &found->Symbols,
		                        native);

	// An enum is used as a plain 32-bit signed integer; its own type does not leave this function.
	if (found->Kind == NAME_Enum)
	{
		if (native)
		{
			Error(type, "Unable to resolve @%s as a type.", QualifiedNameText(type).GetText());
			return BuiltinError;
		}
		return BuiltinSInt32;
	}
	if (found->Kind == NAME_Object) return NewPointer(found, basic->IsReadOnly);
	// With @ a native struct is taken as the struct itself, without it as a pointer to it. Classes
	// become pointers either way, and other types are refused with @ and returned unchanged
	// without it.
	if (found->Kind == NAME_Struct && static_cast<PStruct *>(found)->IsNative)
		return native ? found : NewPointer(found, basic->IsReadOnly);
	if (native)
	{
		Error(type, "Unable to resolve @%s as a type.", QualifiedNameText(type).GetText());
		return BuiltinError;
	}
	return found;
}

PType *KCCCompiler::DetermineType(PType *outer, SyntaxNode *decl, FName name, TypeNode *type,
                                  bool allowArrays, bool forMember)
{
	if (type == nullptr) return BuiltinError;
	// The caller decides whether dimensions are allowed. They are only checked here; building the
	// array type is the work of ApplyArrayDimensions.
	if (!allowArrays && type->ArrayDims != nullptr)
	{
		Error(decl, "%s: Array type not allowed", name.GetChars());
		return BuiltinError;
	}
	PSymbolTable *outerSymbols = outer != nullptr ? &outer->Symbols : nullptr;
	const char *dname = name.GetChars();
	PType *result = BuiltinError;
	switch (type->Kind)
	{
	case NK_BasicType:
	{
		auto *btype = static_cast<BasicTypeNode *>(type);
		switch (btype->Code)
		{
		case BT_SInt8:
			// The 8 and 16 bit integers are available as member storage only; elsewhere the result
			// is the error type.
			return forMember ? static_cast<PType *>(BuiltinSInt8) : BuiltinError;
		case BT_UInt8:
			return forMember ? static_cast<PType *>(BuiltinUInt8) : BuiltinError;
		case BT_SInt16:
			return forMember ? static_cast<PType *>(BuiltinSInt16) : BuiltinError;
		case BT_UInt16:
			return forMember ? static_cast<PType *>(BuiltinUInt16) : BuiltinError;
		case BT_SInt32:
		case BT_IntAuto:
			result = BuiltinSInt32;
			break;
		case BT_UInt32:
			result = BuiltinUInt32;
			break;
		case BT_Bool:
			result = BuiltinBool;
			break;
		case BT_Float64:
			result = BuiltinFloat64;
			break;
		case BT_FloatAuto:
			// The same keyword is 32 bits wide in a member and 64 bits wide elsewhere, for
			// instance as a parameter or return type.
			if (forMember) return BuiltinFloat32;
			result = BuiltinFloat64;
			break;
		case BT_String:
			result = BuiltinString;
			break;
		case BT_Vector2:
			result = BuiltinVector2;
			break;
		case BT_Vector3:
			result = BuiltinVector3;
			break;
		case BT_Vector4:
			result = BuiltinVector4;
			break;
		case BT_Name:
			result = BuiltinName;
			break;
		case BT_Color:
			result = BuiltinColor;
			break;
		case BT_State:
			result = BuiltinState;
			break;
		case BT_Sound:
			result = BuiltinSound;
			break;
		case BT_Let:
			result = BuiltinAuto;
			break;
		case BT_UserType:
		{
			if (btype->UserTypeName == nullptr) return BuiltinError;
			FName first = btype->UserTypeName->Name;
			// These names are compared before any symbol is looked up, so a script type of the
			// same name does not take their place.
			if (first == FName("Voidptr"))
				result = BuiltinVoidPtr;
			else if (first == FName("StateLabel"))
				result = BuiltinStateLabel;
			else if (first == FName("SpriteID"))
				result = BuiltinSpriteID;
			else if (first == FName("TextureID"))
				result = BuiltinTextureID;
			else if (first == FName("TranslationID"))
				result = BuiltinTranslationID;
			else
				result = ResolveNamedType(type, btype->UserTypeName, outerSymbols, false);
			break;
		}
		case BT_NativeType:
			if (btype->UserTypeName == nullptr) return BuiltinError;
			if (!FromBaseArchive() || !forMember) Error(decl, "%s: @ not allowed for user scripts", dname);
			result = ResolveNamedType(type, btype->UserTypeName, outerSymbols, true);
			break;
		default:
			return BuiltinError;
		}
		break;
	}
	case NK_MapType:
	case NK_MapIteratorType:
	{
		bool isMap = type->Kind == NK_MapType;
		const char *what = isMap ? "Map" : "MapIterator";
		if (!VersionAtLeast(LanguageVersion, 4, 10))
		{
			Error(decl, "%s not accessible to KScript version %d.%d.%d", what, LanguageVersion.major,
			      LanguageVersion.minor, LanguageVersion.revision);
			return BuiltinError;
		}
		TypeNode *keyNode = isMap ? static_cast<MapTypeNode *>(type)->KeyType
		                          : static_cast<MapIteratorTypeNode *>(type)->KeyType;
		TypeNode *valueNode = isMap ? static_cast<MapTypeNode *>(type)->ValueType
		                            : static_cast<MapIteratorTypeNode *>(type)->ValueType;
		// Key and value are resolved as non-members, so the narrow integers and the 32-bit
		// automatic float are not to be had in a map.
		PType *key = DetermineType(outer, decl, name, keyNode, false, false);
		PType *value = DetermineType(outer, decl, name, valueNode, false, false);
		// A key is a string or a value of 4 bytes in an integer register. A 32-bit integer passes,
		// a double does not.
		if (!(key->RegType == REGT_STRING || (key->RegType == REGT_INT && key->Size == 4)))
		{
			if (name != NAME_None)
				Error(decl, "%s : %s<%s , ...> not implemented yet", dname, what, key->DescriptiveName());
			else
				Error(decl, "%s<%s , ...> not implemented yet", what, key->DescriptiveName());
			// The type table refuses such a map, so the declaration gets the error type.
			return BuiltinError;
		}
		if (value->RegType > REGT_POINTER || value->RegCount > 1)
		{
			if (name != NAME_None)
				Error(decl, "%s : Base type for map value types must be integral, but got %s", dname,
				      value->DescriptiveName());
			else
				Error(decl, "Base type for map value types must be integral, but got %s",
				      value->DescriptiveName());
			return BuiltinError;
		}
		result = isMap ? static_cast<PType *>(NewMap(key, value)) : NewMapIterator(key, value);
		break;
	}
	case NK_DynArrayType:
	{
		auto *dt = static_cast<DynArrayTypeNode *>(type);
		// Elements are resolved as members, unlike map values, because they are stored in memory:
		// an array of int8 is possible here, and an automatic float element takes 32 bits.
		PType *element = DetermineType(outer, decl, name, dt->ElementType, false, true);
		if (element->RegType == REGT_NIL || element->RegCount > 1)
		{
			// The kind is tested before the cast, since only a variable declarator has the flags
			// being read. For native variables of the base archive, an element type that is
			// otherwise refused gives a pointer to a static array instead of a dynamic array.
			if (decl->Kind == NK_VarDeclarator && (static_cast<DeclaratorNode *>(decl)->Flags & DF_Native) &&
			    FromBaseArchive())
			{
				PPointer *ptr = NewPointer(NewStaticArray(element), false);
				ptr->Size = ptr->Align = 0xFFFFFFFF;
				return ptr;
			}
			Error(decl, "%s: Base type for dynamic array types must be integral, but got %s", dname,
			      element->DescriptiveName());
			return BuiltinError;
		}
		result = NewDynArray(element);
		break;
	}
	case NK_FuncPtrType:
	{
		auto *ft = static_cast<FuncPtrTypeNode *>(type);
		// A scope value of -1 marks a function pointer without a signature, so there are no types
		// to resolve and the prototype stays null.
		if (ft->ScopeFlags == -1) return NewFunctionPointer(nullptr, {}, -1);
		TDynArray<PType *> returns, args;
		TDynArray<uint32_t> argflags;
		if (ft->ReturnTypes != nullptr)
		{
			SyntaxNode *r = ft->ReturnTypes;
			do
			{
				returns.Push(DetermineType(outer, decl, name, static_cast<TypeNode *>(r), false, false));
				r = r->Next;
			} while (r != ft->ReturnTypes);
		}
		if (ft->ParamTypes != nullptr)
		{
			SyntaxNode *p = ft->ParamTypes;
			do
			{
				auto *pd = static_cast<FuncPtrParamDeclNode *>(p);
				PType *pt = DetermineType(outer, decl, name, pd->ParamType, false, false);
				uint32_t flags = 0;
				// Follows the same rule as function parameters, so that the prototype of a pointer
				// can match that of a declared function.
				if (PassesByReference(pt))
				{
					pt = NewPointer(pt, false);
					flags = 0x10000;
				}
				if (pd->ParamFlags == PF_Out) flags |= 0x800;
				args.Push(pt);
				argflags.Push(flags);
				p = p->Next;
			} while (p != ft->ParamTypes);
		}
		PPrototype *proto = NewPrototype(returns, args);
		int scope;
		switch (ft->ScopeFlags)
		{
		// No qualifier and ClearScope are kept apart: the first gives -1, the second 0.
		case 0:
			scope = -1;
			break;
		case DF_UI:
			scope = 1;
			break;
		case DF_Play:
			scope = 2;
			break;
		case DF_ClearScope:
			scope = 0;
			break;
		default:
			Error(decl, "Invalid Scope for Function Pointer");
			scope = ft->ScopeFlags;
			break;
		}
		result = NewFunctionPointer(proto, std::move(argflags), scope);
		break;
	}
	case NK_ClassType:
	{
		auto *ct = static_cast<ClassTypeNode *>(type);
		if (ct->RestrictTo == nullptr)
		{
			result = NewClassPointer(RootClass());
			break;
		}
		FName rname = ct->RestrictTo->Name;
		PSymbol *sym = nullptr;
		// The owner's symbols go first, so a nested type hides a file-level one of the same name.
		if (outerSymbols != nullptr) sym = outerSymbols->FindSymbol(rname, true);
		if (sym == nullptr) sym = FileNamespace->FindSymbol(rname, true);
		if (sym == nullptr)
		{
			Error(decl, "%s: Unknown identifier", rname.GetChars());
			return BuiltinError;
		}
		// The kind must be tested before the cast below, because a type symbol can just as well
		// stand for a struct or an enum.
		if (!sym->IsKindOf(RUNTIME_CLASS(PSymbolType)) ||
		    static_cast<PSymbolType *>(sym)->Type->Kind != NAME_Object)
		{
			Error(decl, "%s does not represent a class type", rname.GetChars());
			return BuiltinError;
		}
		auto *classType = static_cast<PClassType *>(static_cast<PSymbolType *>(sym)->Type);
		if (ToVersionInfo(LanguageVersion) < classType->Version)
		{
			Error(decl, "Class %s not accessible to KScript version %d.%d.%d", rname.GetChars(),
			      LanguageVersion.major, LanguageVersion.minor, LanguageVersion.revision);
			return BuiltinError;
		}
		result = NewClassPointer(classType->ClassInfo);
		break;
	}
	default:
		return BuiltinError;
	}

	// Catches types that may exist only inside a class or struct. The narrow integers and the
	// automatic float return earlier and do not come through here.
	if (result != BuiltinError && result->MemberOnly && !forMember)
	{
		Error(decl, "Invalid type %s", result->DescriptiveName());
		return BuiltinError;
	}
	return result;
}

PType *KCCCompiler::ApplyArrayDimensions(PType *base, SyntaxNode *decl, SyntaxNode *dims,
                                         PContainerType *scope, bool &nosize)
{
	nosize = false;
	if (dims == nullptr) return base;
	// A single pair of empty brackets is not an error at this point. The base type is returned
	// unchanged, and `nosize` tells the caller that the size has to come from elsewhere.
	if (dims->Next == dims && static_cast<ExpressionNode *>(dims)->Op == PEX_None)
	{
		nosize = true;
		return base;
	}
	TDynArray<SyntaxNode *> order;
	SyntaxNode *d = dims;
	do
	{
		order.Push(d);
		d = d->Next;
	} while (d != dims);
	if (VersionAtLeast(LanguageVersion, 3, 7, 2))
	{
		// Types are built from the inside out, so the last dimension must be applied first to get
		// rows of the written size. For int a[2][3], the reversed order makes an array of 3 ints
		// and then 2 of those; scripts below 3.7.2 get 3 arrays of 2. The list has at least one
		// entry, so Size() - 1 cannot wrap.
		for (unsigned i = 0, j = order.Size() - 1; i < j; i++, j--)
			std::swap(order[i], order[j]);
	}

	PType *current = base;
	for (SyntaxNode *dim : order)
	{
		ConstValue v;
		bool folded = FoldConstantNode(dim, scope, v);
		// What the folding does not know (a constant of another class, named through it) the
		// expression tree resolves, quietly: a failure is this message's.
		if (!folded)
		{
			FxExpression *expr = ResolveInClassScope(dim, scope, nullptr, true);
			folded = ConstantOfNode(expr, v);
			delete expr;
		}
		// The order of the tests matters: the constant's type is read only once folding has
		// succeeded. Floats are refused outright instead of being rounded.
		if (!folded || v.Type->isFloat() || !v.Type->isIntCompatible())
		{
			Error(decl, "Array index must be an integer constant");
			return BuiltinError;
		}
		int64_t value = v.Int;
		if (value < 1)
		{
			Error(decl, "Array size must be positive");
			return BuiltinError;
		}
		// The product is computed in 64 bits, because a 32-bit one could wrap and pass. With
		// 4-byte ints, 0x1FFFFFFF elements make 0x7FFFFFFC bytes and are accepted, while
		// 0x20000000 make 0x80000000 and are refused. As `current` already includes the inner
		// dimensions, the limit applies to the whole array.
		if (uint64_t(value) * current->Size >= 0x80000000ull)
		{
			Error(decl, "Array size overflow. Total size must be less than 2GB");
			return BuiltinError;
		}
		current = NewArray(current, unsigned(value));
	}
	return current;
}
