// The script type system: PType and every type object of the compiler and the VM (scalars,
// pointers, arrays, structs, class types, prototypes), the interning TypeTable and the built-in
// type handles. Core and scalars are in types.cpp, compound types in compoundtypes.cpp; dynamic
// arrays and maps build on these in containertypes.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/utility/dynarray.h"
#include "framework/scriptruntime/vm/vmops.h"

class DObject;
class FSerializer;
class PClassInfo;
class PClassType;
class PPrototype;
class PStruct;
class PType;
class VMFunction;

enum ETypeFlags : uint32_t
{
	TypeFlag_Scalar = 0x1,
	TypeFlag_Container = 0x2,
	TypeFlag_Int = 0x4,
	TypeFlag_IntLike = 0x8,
	TypeFlag_Float = 0x10,
	TypeFlag_Pointer = 0x20,
	TypeFlag_ObjectPointer = 0x40,
	TypeFlag_ClassPointer = 0x80,
	TypeFlag_Array = 0x100,
	TypeFlag_FunctionPointer = 0x200,
};

// Every type object lives in the class-data arena: deleting one runs its destructor and leaves the
// memory to the arena, which the class registry frees as a whole at shutdown.
class PTypeBase
{
public:
	virtual ~PTypeBase() = default;

	static void *operator new(size_t size);
	static void operator delete(void *) {}
};

class PType : public PTypeBase
{
public:
	FName Kind = NAME_None; // filed under this kind in TypeTable
	unsigned int Size;
	unsigned int Align;
	uint32_t Flags = 0;
	PType *HashNext = nullptr;
	PType *ExactNext = nullptr; // the next older type of the same full hash (see FTypeTable)
	PSymbolTable Symbols;
	bool MemberOnly = false;
	FString mDescriptiveName;
	VersionInfo Version = {0, 0, 0};
	uint8_t LoadOp = 0;
	uint8_t StoreOp = 0;
	uint8_t MoveOp = 0;
	uint8_t RegType = REGT_NIL;
	uint8_t RegCount = 1;
	uint32_t ScopeFlags = 0;
	bool SizeKnown = true;

	PType(unsigned int size = 1, unsigned int align = 1);
	~PType() override;

	virtual bool IsNumeric() const { return false; }

	// A null key writes/reads the current array element or the field whose key the caller took.
	virtual void WriteValue(FSerializer &ar, const char *key, const void *addr) const;
	virtual bool ReadValue(FSerializer &ar, const char *key, void *addr) const;

	// Constructs the default value at base + offset (base may be null) and records values that
	// need construction in `special`.
	virtual void SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special = nullptr);
	virtual void CollectObjectPointers(const void *base, unsigned offset, FClassPointerList *list) const;
	virtual void CollectPointerArrays(const void *base, unsigned offset, FClassPointerList *list) const;
	virtual void CollectPointerMaps(const void *base, unsigned offset, FClassPointerList *list) const;
	virtual void InitializeValue(void *addr, const void *def) const;
	virtual void DestroyValue(void *addr) const;

	virtual void SetValueInt(void *addr, int val);
	virtual void SetValueFloat(void *addr, double val);
	virtual int GetValueInt(void *addr) const;
	virtual double GetValueFloat(void *addr) const;

	virtual bool MatchesTypeIds(intptr_t id1, intptr_t id2) const;
	virtual void GetTypeIds(intptr_t &id1, intptr_t &id2) const;

	const char *DescriptiveName() const { return mDescriptiveName.GetText(); }

	bool isScalar() const { return !!(Flags & TypeFlag_Scalar); }
	bool isContainer() const { return !!(Flags & TypeFlag_Container); }
	bool isInt() const { return !!(Flags & TypeFlag_Int); }
	bool isIntCompatible() const { return !!(Flags & (TypeFlag_Int | TypeFlag_IntLike)); }
	bool isFloat() const { return !!(Flags & TypeFlag_Float); }
	bool isPointer() const { return !!(Flags & TypeFlag_Pointer); }
	bool isObjectPointer() const { return !!(Flags & TypeFlag_ObjectPointer); }
	bool isClassPointer() const { return !!(Flags & TypeFlag_ClassPointer); }
	bool isArray() const { return !!(Flags & TypeFlag_Array); }
	bool isFunctionPointer() const { return !!(Flags & TypeFlag_FunctionPointer); }
};

// ---------------------------------------------------------------------------------------------
// Basic types (types.cpp)

class PErrorType : public PType
{
public:
	// `which` tells the error types apart through the alignment: 1 error, 2 `auto`.
	explicit PErrorType(int which = 1);
};

class PVoidType : public PType
{
public:
	PVoidType();
};

class PBasicType : public PType
{
public:
	PBasicType(unsigned int size = 1, unsigned int align = 1);
};

class PCompoundType : public PType
{
public:
	PCompoundType(unsigned int size = 1, unsigned int align = 1);
};

class PInt : public PBasicType
{
public:
	bool Unsigned;
	bool IntCompatible;

	PInt(unsigned int size, bool unsign, bool compatible = true);

	bool IsNumeric() const override { return IntCompatible; }
	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
	void SetValueInt(void *addr, int val) override;
	void SetValueFloat(void *addr, double val) override;
	int GetValueInt(void *addr) const override;
	double GetValueFloat(void *addr) const override;
};

class PBool : public PInt
{
public:
	PBool();

	void SetValueInt(void *addr, int val) override;
	void SetValueFloat(void *addr, double val) override;
	int GetValueInt(void *addr) const override;
	double GetValueFloat(void *addr) const override;
};

class PFloat : public PBasicType
{
public:
	explicit PFloat(unsigned int size = 8);

	bool IsNumeric() const override { return true; }
	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
	void SetValueInt(void *addr, int val) override;
	void SetValueFloat(void *addr, double val) override;
	int GetValueInt(void *addr) const override;
	double GetValueFloat(void *addr) const override;
};

class PString : public PBasicType
{
public:
	PString();

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
	void SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special = nullptr) override;
	void InitializeValue(void *addr, const void *def) const override;
	void DestroyValue(void *addr) const override;
};

class PName : public PInt
{
public:
	PName();

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
};

class PSound : public PInt
{
public:
	PSound();

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
};

class PSpriteID : public PInt
{
public:
	PSpriteID();

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
};

class PTextureID : public PInt
{
public:
	PTextureID();

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
};

class PTranslationID : public PInt
{
public:
	PTranslationID();

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
};

class PColor : public PInt
{
public:
	PColor();
};

class PStateLabel : public PInt
{
public:
	PStateLabel();
};

// Enums never match an earlier one in the table: every NewEnum makes a new type.
class PEnum : public PInt
{
public:
	PSymbolTable *Outer;
	FName EnumName;

	PEnum(FName name, PSymbolTable *outer);
};

// ---------------------------------------------------------------------------------------------
// Pointers (compoundtypes.cpp)

class PPointer : public PBasicType
{
public:
	using WriteHandler = void (*)(FSerializer &ar, const char *key, const void *addr);
	using ReadHandler = bool (*)(FSerializer &ar, const char *key, void *addr);

	PType *PointedType = nullptr;
	bool ReadOnly = false;
	WriteHandler writeHandler = nullptr;
	ReadHandler readHandler = nullptr;

	PPointer(); // the null-pointer type
	PPointer(PType *pointsat, bool isconst = false);

	void SetHandlers(WriteHandler w, ReadHandler r)
	{
		writeHandler = w;
		readHandler = r;
	}

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
	bool MatchesTypeIds(intptr_t id1, intptr_t id2) const override;
	void GetTypeIds(intptr_t &id1, intptr_t &id2) const override;
};

class PStatePointer : public PPointer
{
public:
	PStatePointer();

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
};

class PObjectPointer : public PPointer
{
public:
	PObjectPointer(PClassInfo *pointedtype = nullptr, bool isconst = false);

	// The class whose class type this pointer points at.
	PClassInfo *PointedClass() const;

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
	void CollectObjectPointers(const void *base, unsigned offset, FClassPointerList *list) const override;
};

class PClassPointer : public PPointer
{
public:
	PClassInfo *RestrictedClass;

	explicit PClassPointer(PClassInfo *restrict = nullptr);

	// True for a class pointer whose restricted class is ours or descends from it.
	bool IsCompatible(PType *other) const;

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
	bool MatchesTypeIds(intptr_t id1, intptr_t id2) const override;
	void GetTypeIds(intptr_t &id1, intptr_t &id2) const override;
};

// What a function-pointer type is matched and hashed by (the second type-table parameter).
struct FFunctionPointerIds
{
	const TDynArray<uint32_t> *ArgFlags;
	int Scope;
};

class PFunctionPointer : public PPointer
{
public:
	TDynArray<uint32_t> ArgFlags;
	int Scope; // -1 any side, else a side of scopebarrier.h
	PFunction *SignatureFunction = nullptr;

	// Takes the argument flags over from the caller.
	PFunctionPointer(PPrototype *proto, TDynArray<uint32_t> &&argflags, int scope);
	~PFunctionPointer() override;

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
	bool MatchesTypeIds(intptr_t id1, intptr_t id2) const override;
	void GetTypeIds(intptr_t &id1, intptr_t &id2) const override;
};

// ---------------------------------------------------------------------------------------------
// Arrays, containers, prototypes (compoundtypes.cpp)

class PArray : public PCompoundType
{
public:
	PType *ElementType;
	unsigned int ElementCount;
	unsigned int ElementSize; // the element's size rounded up to its alignment

	PArray(PType *etype, unsigned int ecount);

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
	void SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special = nullptr) override;
	void CollectObjectPointers(const void *base, unsigned offset, FClassPointerList *list) const override;
	void CollectPointerArrays(const void *base, unsigned offset, FClassPointerList *list) const override;
	void CollectPointerMaps(const void *base, unsigned offset, FClassPointerList *list) const override;
	bool MatchesTypeIds(intptr_t id1, intptr_t id2) const override;
	void GetTypeIds(intptr_t &id1, intptr_t &id2) const override;
};

// A resizable array whose storage lies elsewhere: no size of its own.
class PStaticArray : public PArray
{
public:
	explicit PStaticArray(PType *etype);

	bool MatchesTypeIds(intptr_t id1, intptr_t id2) const override;
	void GetTypeIds(intptr_t &id1, intptr_t &id2) const override;
};

class PContainerType : public PCompoundType
{
public:
	PSymbolTable *Outer = nullptr; // the scope the type is declared in
	FName TypeName = NAME_None;

	PContainerType();
	PContainerType(FName name, PSymbolTable *outer);

	virtual PField *AddField(FName name, PType *type, uint32_t flags = 0) = 0;
	virtual PField *AddNativeField(FName name, PType *type, size_t address, uint32_t flags = 0,
	                               int bitvalue = 0) = 0;

	bool MatchesTypeIds(intptr_t id1, intptr_t id2) const override;
	void GetTypeIds(intptr_t &id1, intptr_t &id2) const override;
};

class PStruct : public PContainerType
{
public:
	bool IsNative;
	bool IsOrdered = false; // vector and quaternion structs
	VMFunction *Constructor = nullptr;
	VMFunction *Destructor = nullptr;
	int FileNo;

	PStruct(FName name, PSymbolTable *outer, bool isnative = false, int fileno = 0);

	PField *AddField(FName name, PType *type, uint32_t flags = 0) override;
	PField *AddNativeField(FName name, PType *type, size_t address, uint32_t flags = 0,
	                       int bitvalue = 0) override;

	void WriteValue(FSerializer &ar, const char *key, const void *addr) const override;
	bool ReadValue(FSerializer &ar, const char *key, void *addr) const override;
	void SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special = nullptr) override;
	void CollectObjectPointers(const void *base, unsigned offset, FClassPointerList *list) const override;
	void CollectPointerArrays(const void *base, unsigned offset, FClassPointerList *list) const override;
	void CollectPointerMaps(const void *base, unsigned offset, FClassPointerList *list) const override;
};

class PClassType : public PContainerType
{
public:
	PClassInfo *ClassInfo;
	PClassType *ParentType = nullptr;
	int FileNo;

	PClassType(PClassInfo *cls = nullptr, int fileno = 0);

	PField *AddField(FName name, PType *type, uint32_t flags = 0) override;
	PField *AddNativeField(FName name, PType *type, size_t address, uint32_t flags = 0,
	                       int bitvalue = 0) override;
};

class PPrototype : public PCompoundType
{
public:
	TDynArray<PType *> ArgumentTypes;
	TDynArray<PType *> ReturnTypes;

	PPrototype(const TDynArray<PType *> &rettypes, const TDynArray<PType *> &argtypes);

	bool MatchesTypeIds(intptr_t id1, intptr_t id2) const override;
	void GetTypeIds(intptr_t &id1, intptr_t &id2) const override;
};

// ---------------------------------------------------------------------------------------------
// The type table: at most one type per (kind, parameter, parameter), so types compare by identity.

class FTypeTable
{
public:
	static constexpr size_t HASH_SIZE = 1021;

	PType *TypeHash[HASH_SIZE] = {};

	// `bucketnum` (may be null) receives the bucket, for AddTypeAt.
	PType *FindType(FName kind, intptr_t parm1, intptr_t parm2, size_t *bucketnum);
	void AddType(PType *type, FName kind);
	void AddTypeAt(PType *type, FName kind, size_t bucket);
	void Clear();

	// The creation functions' common step: the type filed under (kind, parm1, parm2), or else the
	// one `make` builds (called only then), filed in the bucket the search found.
	template <class T, class Make> T *FindOrAdd(FName kind, intptr_t parm1, intptr_t parm2, Make &&make)
	{
		// Hashed before `make`, which may take over what the identifiers point to.
		const uint64_t full = FullHash(kind, parm1, parm2);
		PType *type = FindHashed(kind, parm1, parm2, full);
		if (type == nullptr)
		{
			type = make();
			AddTypeHashed(type, kind, full);
		}
		return static_cast<T *>(type);
	}

	static size_t Hash(FName kind, intptr_t parm1, intptr_t parm2);
	// The hash before it is reduced to a bucket.
	static uint64_t FullHash(FName kind, intptr_t parm1, intptr_t parm2);

private:
	// The buckets are few and fixed, so a load making hundreds of thousands of types would scan
	// long chains: look-ups go through an index by the full hash (the buckets stay as they are
	// for the listing and the clearing), where a chain holds only true hash collisions.
	struct FExactIndex;
	FExactIndex *Exact = nullptr;
	PType *FindHashed(FName kind, intptr_t parm1, intptr_t parm2, uint64_t full) const;
	void AddTypeHashed(PType *type, FName kind, uint64_t full);
};

extern FTypeTable TypeTable;

// Creation functions: find the type or create and file it.
PPointer *NewPointer(PType *type, bool isconst = false); // PObjectPointer for a class type
PObjectPointer *NewObjectPointer(PClassInfo *cls, bool isconst = false);
PClassPointer *NewClassPointer(PClassInfo *restrict);
PArray *NewArray(PType *type, unsigned int count);
PStaticArray *NewStaticArray(PType *type);
PStruct *NewStruct(FName name, PSymbolTable *outer, bool native = false, int fileno = 0);
PClassType *NewClassType(PClassInfo *cls, int fileno = 0);
PPrototype *NewPrototype(const TDynArray<PType *> &rettypes, const TDynArray<PType *> &argtypes);
PFunctionPointer *NewFunctionPointer(PPrototype *proto, TDynArray<uint32_t> &&argflags, int scope);
PEnum *NewEnum(FName name, PSymbolTable *outer);

// "Function<play SInt4 (Float8, out SInt4)>" and the like.
FString FunctionPointerTypeName(PPrototype *proto, const TDynArray<uint32_t> &argflags, int scope);

// Creates every built-in type and enters the built-in type names into the global namespace.
// The engine start-up calls it once, right after the class registry's start-up.
void InitBasicTypes();

// Built-in type handles, valid from InitBasicTypes to the class registry's shutdown.
extern PErrorType *BuiltinError;
extern PErrorType *BuiltinAuto;
extern PVoidType *BuiltinVoid;
extern PInt *BuiltinSInt8, *BuiltinUInt8;
extern PInt *BuiltinSInt16, *BuiltinUInt16;
extern PInt *BuiltinSInt32, *BuiltinUInt32;
extern PBool *BuiltinBool;
extern PFloat *BuiltinFloat32, *BuiltinFloat64;
extern PString *BuiltinString;
extern PName *BuiltinName;
extern PSound *BuiltinSound;
extern PColor *BuiltinColor;
extern PStatePointer *BuiltinState;
extern PStateLabel *BuiltinStateLabel;
extern PPointer *BuiltinNullPtr;
extern PSpriteID *BuiltinSpriteID;
extern PTextureID *BuiltinTextureID;
extern PTranslationID *BuiltinTranslationID;
extern PPointer *BuiltinVoidPtr;
extern PPointer *BuiltinRawFunction;
extern PPointer *BuiltinVMFunctionPtr;
extern PStruct *BuiltinColorStruct;
extern PStruct *BuiltinStringStruct;
extern PStruct *BuiltinQuatStruct;
extern PPointer *BuiltinFontPtr;
extern PStruct *BuiltinVector2, *BuiltinVector3, *BuiltinVector4;
extern PStruct *BuiltinFVector2, *BuiltinFVector3, *BuiltinFVector4;
extern PStruct *BuiltinQuat, *BuiltinFQuat;
