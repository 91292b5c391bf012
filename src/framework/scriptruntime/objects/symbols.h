// Named things of the script world (constants, types, functions, fields, properties) as small
// DObject subclasses kept in symbol tables. Every type owns a table of its members (types.h);
// the compilers put global symbols into namespace levels, one per resource file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

class FSerializer;
class PContainerType;
class PPrototype;
class PSymbol;
class PType;
class VMFunction;
struct SyntaxNode;

// Field and function flag bits shared with the compiler and the VM.
enum
{
	VARF_Optional = 0x1,
	VARF_Method = 0x2,
	VARF_Action = 0x4,
	VARF_Native = 0x8,
	VARF_ReadOnly = 0x10,
	VARF_Deprecated = 0x80,
	VARF_Virtual = 0x100,
	VARF_Out = 0x800,
	VARF_NoSave = 0x2000,
	VARF_Transient = 0x20000,
	VARF_Meta = 0x40000,
	VARF_VarArg = 0x80000,
	VARF_UI = 0x100000,
	VARF_Play = 0x200000,
	VARF_VirtualScope = 0x400000,
	VARF_ClearScope = 0x800000,
	VARF_Abstract = 0x1000000,
};

// A version triple; symbols keep a 32-bit revision, types a 16-bit one (types.h).
struct VersionInfo
{
	uint16_t major;
	uint16_t minor;
	uint32_t revision;

	constexpr bool operator<(const VersionInfo &o) const
	{
		if (major != o.major) return major < o.major;
		if (minor != o.minor) return minor < o.minor;
		return revision < o.revision;
	}
	constexpr bool operator==(const VersionInfo &o) const = default;
};

// ---------------------------------------------------------------------------------------------

class PSymbol : public DObject
{
	DECLARE_CLASS(PSymbol, DObject)

public:
	FName SymbolName;
	VersionInfo mVersion = {0, 0, 0};

protected:
	PSymbol() = default;
	explicit PSymbol(FName name) : SymbolName(name) {}
};

class PSymbolConst : public PSymbol
{
	DECLARE_CLASS(PSymbolConst, PSymbol)

public:
	PType *ValueType = nullptr;

	PSymbolConst() = default;
	PSymbolConst(FName name, PType *type) : PSymbol(name), ValueType(type) {}
};

// An integer or a double constant, as the value type says.
class PSymbolConstNumeric : public PSymbolConst
{
	DECLARE_CLASS(PSymbolConstNumeric, PSymbolConst)

public:
	union
	{
		int Value;
		double Float;
		uint64_t Bits;
	};

	PSymbolConstNumeric() : Bits(0) {}
	PSymbolConstNumeric(FName name, PType *type, int val) : PSymbolConst(name, type), Bits(0) { Value = val; }
	PSymbolConstNumeric(FName name, PType *type, unsigned val) : PSymbolConst(name, type), Bits(0)
	{
		Value = int(val);
	}
	PSymbolConstNumeric(FName name, PType *type, double val) : PSymbolConst(name, type), Bits(0)
	{
		Float = val;
	}
};

// Its value type is always BuiltinString.
class PSymbolConstString : public PSymbolConst
{
	DECLARE_CLASS(PSymbolConstString, PSymbolConst)

public:
	FString Str;

	PSymbolConstString() = default;
	PSymbolConstString(FName name, const FString &text);
};

class PSymbolType : public PSymbol
{
	DECLARE_CLASS(PSymbolType, PSymbol)

public:
	PType *Type = nullptr;

	PSymbolType() = default;
	PSymbolType(FName name, PType *ty) : PSymbol(name), Type(ty) {}
};

// A declaration node of the script compiler's syntax tree, waiting to be compiled.
class PSymbolTreeNode : public PSymbol
{
	DECLARE_CLASS(PSymbolTreeNode, PSymbol)

public:
	SyntaxNode *Node = nullptr;

	PSymbolTreeNode() = default;
	PSymbolTreeNode(FName name, SyntaxNode *node) : PSymbol(name), Node(node) {}
};

// One overload of a function symbol.
struct FuncVariant
{
	PPrototype *Proto = nullptr;
	VMFunction *Implementation = nullptr;
	TDynArray<uint32_t> ArgFlags;
	TDynArray<FName> ArgNames;
	uint32_t Flags = 0;
	uint32_t UseFlags = 0;
	PContainerType *SelfClass = nullptr; // the struct or class a method's first argument points to
	FString DeprecationMessage;
};

class PFunction : public PSymbol
{
	DECLARE_CLASS(PFunction, PSymbol)

public:
	using Variant = FuncVariant;

	TDynArray<Variant> Variants;
	PContainerType *OwningClass = nullptr;

	PFunction() = default;
	PFunction(PContainerType *owner, FName name) : PSymbol(name), OwningClass(owner) {}
	~PFunction() override;

	// The argument lists are moved out of the caller's arrays, which are left empty.
	unsigned AddVariant(PPrototype *proto, TDynArray<uint32_t> &argflags, TDynArray<FName> &argnames,
	                    VMFunction *impl, int flags, int useflags);
	// Arguments the caller never writes: self, and for action functions the invoker and state too.
	int GetImplicitArgs() const;
	// The descriptive function-pointer type name of the first variant (compoundtypes.cpp).
	static FString PointerTypeName(PFunction *func);
};

class PField : public PSymbol
{
	DECLARE_CLASS(PField, PSymbol)

public:
	size_t Offset = 0;
	PType *Type = nullptr;
	uint32_t Flags = 0;
	int BitValue = -1; // -1 for a whole field, else the bit within the byte at Offset
	FString DeprecationMessage;
	int mDefFileNo = 0; // resource file of the owning type

	PField() = default;
	// A non-zero bit value narrows an integer field to the byte and bit it names; anything else
	// throws "Trying to create an invalid bit field element: %s".
	PField(FName name, PType *type, uint32_t flags = 0, size_t offset = 0, int bitvalue = 0);

	VersionInfo EffectiveVersion() const;
};

class PProperty : public PSymbol
{
	DECLARE_CLASS(PProperty, PSymbol)

public:
	TDynArray<PField *> Variables;

	PProperty() = default;
	PProperty(FName name, TDynArray<PField *> &fields);
};

class PPropFlag : public PSymbol
{
	DECLARE_CLASS(PPropFlag, PSymbol)

public:
	PField *Offset = nullptr; // the 4-byte integer field holding the flag
	int bitval = 0;
	bool decorateOnly = false;

	PPropFlag() = default;
	PPropFlag(FName name, PField *field, int bitvalue, bool forDecorate)
	    : PSymbol(name), Offset(field), bitval(bitvalue), decorateOnly(forDecorate)
	{
	}
};

// ---------------------------------------------------------------------------------------------

// A table owns its symbols: adding one takes it out of the collector.
class PSymbolTable
{
public:
	PSymbolTable() = default;
	explicit PSymbolTable(PSymbolTable *parent) : ParentSymbolTable(parent) {}
	~PSymbolTable();
	PSymbolTable(const PSymbolTable &) = delete;
	PSymbolTable &operator=(const PSymbolTable &) = delete;

	PSymbol *FindSymbol(FName symname, bool searchparents) const;
	// Always searches the parents; `symtable` receives the table that holds the symbol.
	PSymbol *FindSymbolInTable(FName symname, PSymbolTable *&symtable);
	// Null when this table already holds the name (outer tables do not count).
	PSymbol *AddSymbol(PSymbol *sym);
	// Places a field at `size` rounded up to the type's alignment and grows `size` (and `align`).
	PField *AddFieldSymbol(FName name, PType *type, uint32_t flags, unsigned &size, unsigned *align = nullptr,
	                       int fileno = 0);
	PField *AddNativeFieldSymbol(FName name, PType *type, size_t address, uint32_t flags, int bitvalue,
	                             int fileno = 0);
	void ReplaceSymbol(PSymbol *sym);
	void DeleteSymbol(PSymbol *sym);
	// Takes the symbol out of the table without deleting it; false when it was not stored here.
	bool RemoveSymbol(PSymbol *sym);
	void SetParent(PSymbolTable *parent) { ParentSymbolTable = parent; }
	void DestroyAll();

	void WriteFieldValues(FSerializer &ar, const void *addr) const;
	bool ReadFieldValues(FSerializer &ar, void *addr, const char *TypeName) const;

	PSymbolTable *ParentSymbolTable = nullptr;
	TMap<FName, PSymbol *> Symbols;
};

// One namespace level: the symbols of one resource file, seeing those of earlier files through
// its parent. Levels live in the class-data arena.
struct PNamespace
{
	PSymbolTable Symbols;
	PNamespace *Parent;
	int FileNum;

	PNamespace(int filenum, PNamespace *parent);
};

class FNamespaceManager
{
public:
	PNamespace *GlobalNamespace = nullptr;
	TDynArray<PNamespace *> AllNamespaces;

	PNamespace *NewNamespace(int filenum);
	// The symbols of the global level; null before there is one.
	PSymbolTable *GlobalSymbols() { return GlobalNamespace != nullptr ? &GlobalNamespace->Symbols : nullptr; }
	// Deletes every level's symbols and forgets the levels (class registry shutdown).
	void DestroyAll();
	// Deletes the symbols of every level and keeps the levels; returns how many went.
	int RemoveSymbols();
};

extern FNamespaceManager NamespaceManager;

// Called by the engine start-up once every script is compiled.
void ReleaseGlobalSymbols();
