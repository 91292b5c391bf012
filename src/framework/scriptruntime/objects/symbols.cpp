// Symbols, symbol tables and namespace levels: the native symbol classes, look-up and ownership
// in tables, field placement (with bit fields), the saving and loading of fields by name, and
// the release of compile-time symbols once the scripts are built.
#include "framework/scriptruntime/objects/symbols.h"

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"

// Keeps script symbols in tables keyed by name, where a look-up can climb from a table to its
// parents. A table that accepts a symbol owns it and deletes it when the table is destroyed,
// unless it is removed first. Fields get their offset when they are added, and saving and loading
// later apply that offset to an object's address. Namespaces are tables chained by file number.
// Once compilation is over, ReleaseGlobalSymbols empties them and thins out the tables of
// container types, so names needed by the compiler must be resolved before that.
IMPLEMENT_CLASS(PSymbol, true, false)
IMPLEMENT_CLASS(PSymbolConst, false, false)
IMPLEMENT_CLASS(PSymbolConstNumeric, false, false)
IMPLEMENT_CLASS(PSymbolConstString, false, false)
IMPLEMENT_CLASS(PSymbolType, false, false)
IMPLEMENT_CLASS(PSymbolTreeNode, false, false)
IMPLEMENT_CLASS(PFunction, false, false)
IMPLEMENT_CLASS(PField, false, false)
IMPLEMENT_CLASS(PProperty, false, false)
IMPLEMENT_CLASS(PPropFlag, false, false)

FNamespaceManager NamespaceManager;

// ---------------------------------------------------------------------------------------------

PSymbolConstString::PSymbolConstString(FName name, const FString &text)
    : PSymbolConst(name, BuiltinString), Str(text)
{
}

// The array is moved from, so the caller must not count on its contents afterwards.
PProperty::PProperty(FName name, TDynArray<PField *> &fields) : PSymbol(name), Variables(std::move(fields)) {}

// ---------------------------------------------------------------------------------------------

PFunction::~PFunction() = default;

// The contents of argflags and argnames are moved into the variant, so the caller's arrays must
// not be reused as they are. The result is the variant's index; impl may be null.
unsigned PFunction::AddVariant(PPrototype *proto, TDynArray<uint32_t> &argflags, TDynArray<FName> &argnames,
                               VMFunction *impl, int flags, int useflags)
{
	Variant variant;
	variant.Proto = proto;
	variant.Implementation = impl;
	variant.ArgFlags = std::move(argflags);
	variant.ArgNames = std::move(argnames);
	variant.Flags = uint32_t(flags);
	variant.UseFlags = uint32_t(useflags);
	if (impl != nullptr) impl->Proto = proto;
	if ((flags & VARF_Method) && proto != nullptr && proto->ArgumentTypes.Size() > 0)
	{
		// A method's self type is what its first argument points to, when that is a struct or class.
		PType *selftype = proto->ArgumentTypes[0];
		// A first argument that is no pointer, or points to something other than a container, is
		// no error: SelfClass is just not set.
		if (selftype->isPointer())
		{
			PType *pointed = static_cast<PPointer *>(selftype)->PointedType;
			if (pointed != nullptr && pointed->isContainer())
			{
				variant.SelfClass = static_cast<PContainerType *>(pointed);
			}
		}
	}
	const unsigned index = Variants.Push(std::move(variant));
	// Nearly every function has one variant, and the array's first growth makes room for sixteen:
	// megabytes at start-up, over every script function, that nothing reads.
	if (index == 0) Variants.ShrinkToFit();
	return index;
}

int PFunction::GetImplicitArgs() const
{
	// Only the first variant is asked. VARF_Action is tested before VARF_Method because a function
	// carrying both has three implicit arguments, not one.
	if (Variants.Size() == 0) return 0;
	uint32_t flags = Variants[0].Flags;
	if (flags & VARF_Action) return 3;
	if (flags & VARF_Method) return 1;
	return 0;
}

// ---------------------------------------------------------------------------------------------

namespace
{
	// Checked before the object exists, so a refused bit field leaves nothing behind in the
	// collector: the throw happens while the base constructor's arguments are evaluated.
	FName ValidatedFieldName(FName name, PType *type, int bitvalue)
	{
		if (bitvalue == 0) return name;
		// This finds the highest set bit, which must lie inside the type. For 0x200 it is bit 9: a
		// one-byte integer has 8 bits and is refused, a two-byte one has 16 and passes.
		int bitnum = 31;
		while (bitnum >= 0 && !(uint32_t(bitvalue) & (1u << bitnum)))
			bitnum--;
		if (type == nullptr || !type->isInt() || (type->Flags & TypeFlag_IntLike) ||
		    type->Size * 8 <= unsigned(bitnum))
		{
			ThrowRecoverableError("Trying to create an invalid bit field element: %s", name.GetChars());
		}
		return name;
	}
} // namespace

PField::PField(FName name, PType *type, uint32_t flags, size_t offset, int bitvalue)
    : PSymbol(ValidatedFieldName(name, type, bitvalue)), Offset(offset), Type(type), Flags(flags)
{
	if (bitvalue != 0)
	{
		// The loop needs no lower bound because bitvalue is not zero here. A mask of 0x200 at
		// offset 40 gives bit 9, so the field becomes bit 1 of the byte at offset 41 and its type
		// a bool, whatever integer type was declared.
		int bitnum = 31;
		while (!(uint32_t(bitvalue) & (1u << bitnum)))
			bitnum--;
		Offset = offset + unsigned(bitnum) / 8;
		BitValue = bitnum & 7;
		Type = BuiltinBool;
	}
	else
	{
		// -1 marks an ordinary field; 0 cannot, since it is a real bit number.
		BitValue = -1;
	}
}

VersionInfo PField::EffectiveVersion() const
{
	VersionInfo typever = Type != nullptr ? Type->Version : VersionInfo{0, 0, 0};
	// A deprecated field's own version is the one since which it is deprecated.
	if (Flags & VARF_Deprecated) return typever;
	// The later of the two versions counts, because a field is of no use before its type exists: a
	// 2.4 field of a 3.0 type gives 3.0.
	return mVersion < typever ? typever : mVersion;
}

// ---------------------------------------------------------------------------------------------

PSymbolTable::~PSymbolTable()
{
	DestroyAll();
}

// The nearest table wins, so a symbol hides one of the same name in a parent.
PSymbol *PSymbolTable::FindSymbol(FName symname, bool searchparents) const
{
	for (const PSymbolTable *table = this; table != nullptr; table = table->ParentSymbolTable)
	{
		PSymbol *const *value = table->Symbols.CheckKey(symname);
		if (value != nullptr) return *value;
		if (!searchparents) break;
	}
	return nullptr;
}

// Besides the symbol, this tells the caller which table of the chain holds it; symtable is null
// when nothing is found.
PSymbol *PSymbolTable::FindSymbolInTable(FName symname, PSymbolTable *&symtable)
{
	for (PSymbolTable *table = this; table != nullptr; table = table->ParentSymbolTable)
	{
		PSymbol **value = table->Symbols.CheckKey(symname);
		if (value != nullptr)
		{
			symtable = table;
			return *value;
		}
	}
	symtable = nullptr;
	return nullptr;
}

PSymbol *PSymbolTable::AddSymbol(PSymbol *sym)
{
	// A duplicate name is refused before Release, so the symbol still belongs to the caller, who
	// must dispose of it as the two field methods below do with Destroy.
	if (Symbols.CheckKey(sym->SymbolName) != nullptr) return nullptr;
	Symbols.Insert(sym->SymbolName, sym);
	sym->Release();
	return sym;
}

PField *PSymbolTable::AddFieldSymbol(FName name, PType *type, uint32_t flags, unsigned &size, unsigned *align,
                                     int fileno)
{
	PField *field = new PField(name, type, flags);
	field->mDefFileNo = fileno;
	// The offset is rounded up to the type's alignment, which must be a power of two for the mask
	// to work. With size 5 and a type of size and alignment 4, the field lands at 8 and size
	// becomes 12.
	field->Offset = (size + (type->Align - 1)) & ~(type->Align - 1);
	size = unsigned(field->Offset) + type->Size;
	if (align != nullptr && *align < type->Align) *align = type->Align;
	if (AddSymbol(field) == nullptr)
	{
		field->Destroy();
		return nullptr;
	}
	return field;
}

PField *PSymbolTable::AddNativeFieldSymbol(FName name, PType *type, size_t address, uint32_t flags,
                                           int bitvalue, int fileno)
{
	// The address is stored as the field's offset. The added VARF_Transient keeps native fields
	// out of both WriteFieldValues and ReadFieldValues.
	PField *field = new PField(name, type, flags | VARF_Native | VARF_Transient, address, bitvalue);
	field->mDefFileNo = fileno;
	if (AddSymbol(field) == nullptr)
	{
		field->Destroy();
		return nullptr;
	}
	return field;
}

void PSymbolTable::ReplaceSymbol(PSymbol *sym)
{
	PSymbol **existing = Symbols.CheckKey(sym->SymbolName);
	if (existing != nullptr)
	{
		// Storing the same symbol again must stop here, or the next line would delete the very
		// object that is to be kept.
		if (*existing == sym) return;
		delete *existing;
		*existing = sym;
	}
	else
	{
		Symbols.Insert(sym->SymbolName, sym);
	}
	sym->Release();
}

bool PSymbolTable::RemoveSymbol(PSymbol *sym)
{
	// The pointer is compared as well as the name, so another symbol of the same name stays. A
	// removed symbol is not deleted: it passes to the caller.
	PSymbol **existing = Symbols.CheckKey(sym->SymbolName);
	if (existing == nullptr || *existing != sym) return false;
	Symbols.Remove(sym->SymbolName);
	return true;
}

void PSymbolTable::DeleteSymbol(PSymbol *sym)
{
	if (RemoveSymbol(sym)) delete sym;
}

void PSymbolTable::DestroyAll()
{
	TMapIterator<FName, PSymbol *> it(Symbols);
	TMap<FName, PSymbol *>::Pair *pair;
	while (it.Next(pair))
	{
		delete pair->Value;
		// The map still holds the entry until Clear, so the pointer is reset rather than left
		// dangling.
		pair->Value = nullptr;
	}
	Symbols.Clear();
}

// Only this table is walked, not its parents, so inherited fields must be written through their
// own tables. The values go into whatever object the caller has open.
void PSymbolTable::WriteFieldValues(FSerializer &ar, const void *addr) const
{
	TMapIterator<FName, PSymbol *, const TMap<FName, PSymbol *>> it(Symbols);
	const TMap<FName, PSymbol *>::Pair *pair;
	while (it.Next(pair))
	{
		PField *field = dynamic_cast<PField *>(pair->Value);
		if (field == nullptr || (field->Flags & (VARF_NoSave | VARF_Transient | VARF_Meta))) continue;
		field->Type->WriteValue(ar, field->SymbolName.GetChars(),
		                        static_cast<const uint8_t *>(addr) + field->Offset);
	}
}

bool PSymbolTable::ReadFieldValues(FSerializer &ar, void *addr, const char *TypeName) const
{
	// The saved keys drive the loop, not the table: a field missing from the data keeps its value,
	// and a key without a matching field is passed over, so data with a removed field still loads.
	bool foundsomething = false;
	bool haskeys = false;
	const char *label;
	while ((label = ar.GetKey()) != nullptr)
	{
		haskeys = true;
		PSymbol *sym = FindSymbol(FName(label, true), false);
		if (sym == nullptr || FName(label, true) == NAME_None)
		{
			DebugPrintf(1, "Cannot find field %s in %s\n", label, TypeName);
			continue;
		}
		PField *field = dynamic_cast<PField *>(sym);
		if (field == nullptr)
		{
			DebugPrintf(1, "Symbol %s in %s is not a field\n", label, TypeName);
			continue;
		}
		// VARF_NoSave is not tested here, unlike in WriteFieldValues, so such a field is loaded if
		// the data has it.
		if (field->Flags & (VARF_Transient | VARF_Meta))
		{
			DebugPrintf(1, "Symbol %s in %s is not a serializable field\n", label, TypeName);
			continue;
		}
		// The null key makes the reader take the member that GetKey has just delivered, without a
		// second look-up by name.
		if (field->Type->ReadValue(ar, nullptr, static_cast<uint8_t *>(addr) + field->Offset))
		{
			foundsomething = true;
		}
	}
	// An object without keys counts as success; false means that there were keys and not one could
	// be read.
	return foundsomething || !haskeys;
}

// ---------------------------------------------------------------------------------------------

PNamespace::PNamespace(int filenum, PNamespace *parent)
    : Symbols(parent != nullptr ? &parent->Symbols : nullptr), Parent(parent), FileNum(filenum)
{
}

PNamespace *FNamespaceManager::NewNamespace(int filenum)
{
	PNamespace *parent = nullptr;
	// The search runs from the newest level back, so the parent is the latest one whose file
	// number is not higher. With levels 0, 1 and 2, a new level for file 1 gets the existing level
	// 1 as parent.
	for (int i = int(AllNamespaces.Size()) - 1; i >= 0; i--)
	{
		if (AllNamespaces[i]->FileNum <= filenum)
		{
			parent = AllNamespaces[i];
			break;
		}
	}
	void *mem = ClassDataAllocator.Alloc(sizeof(PNamespace));
	PNamespace *ns = new (mem) PNamespace(filenum, parent);
	if (filenum == 0 && GlobalNamespace == nullptr) GlobalNamespace = ns;
	AllNamespaces.Push(ns);
	return ns;
}

int FNamespaceManager::RemoveSymbols()
{
	int count = 0;
	for (PNamespace *ns : AllNamespaces)
	{
		// The count must be taken first, because DestroyAll empties the map. The levels themselves
		// remain and can still be searched.
		count += int(ns->Symbols.Symbols.CountUsed());
		ns->Symbols.DestroyAll();
	}
	return count;
}

void FNamespaceManager::DestroyAll()
{
	// The levels live in the arena: run their destructors (which delete the symbols and free the
	// maps) and leave the memory to the arena.
	for (PNamespace *ns : AllNamespaces)
	{
		// Levels are destroyed oldest first, so a parent goes before its children; the clearing of
		// a table does not follow its parent pointer.
		ns->~PNamespace();
	}
	AllNamespaces.Clear();
	GlobalNamespace = nullptr;
}

void ReleaseGlobalSymbols()
{
	int count = NamespaceManager.RemoveSymbols();

	// Compile-time members of structs and classes go too; fields, functions and property flags
	// stay because the running game looks them up.
	for (size_t i = 0; i < FTypeTable::HASH_SIZE; i++)
	{
		for (PType *type = TypeTable.TypeHash[i]; type != nullptr; type = type->HashNext)
		{
			if (!type->isContainer()) continue;
			// The symbols are collected first and deleted afterwards, because removing entries
			// during the walk would disturb the iterator.
			TDynArray<PSymbol *> doomed;
			TMapIterator<FName, PSymbol *> it(type->Symbols.Symbols);
			TMap<FName, PSymbol *>::Pair *pair;
			while (it.Next(pair))
			{
				PSymbol *sym = pair->Value;
				if (dynamic_cast<PField *>(sym) == nullptr && dynamic_cast<PFunction *>(sym) == nullptr &&
				    dynamic_cast<PPropFlag *>(sym) == nullptr)
				{
					doomed.Push(sym);
				}
			}
			for (PSymbol *sym : doomed)
			{
				type->Symbols.DeleteSymbol(sym);
				count++;
			}
		}
	}
	DebugPrintf(4, "%d symbols removed after compilation\n", count);
}
