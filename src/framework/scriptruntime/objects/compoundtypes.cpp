// The non-scalar script types: pointers of every kind, fixed and static arrays, structs, class
// types and prototypes, with their find-or-create functions over the type table (types.cpp) and
// their savegame, default-construction and pointer-collection operations.
#include <utility>

#include "framework/scriptruntime/objects/compilerservice.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// Turns an address into a table key. Keys built this way compare by identity, not by content,
	// so a type or class whose address is part of a key must stay at that address for as long as
	// the type is filed under it.
	intptr_t Id(const void *p)
	{
		return reinterpret_cast<intptr_t>(p);
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// Pointers

PPointer::PPointer() : PBasicType(sizeof(void *), alignof(void *))
{
	// These are the defaults for a pointer without a known target. The derived constructors run
	// after this one and replace the name, the opcodes or the flags where their kind differs.
	mDescriptiveName = "NullPointer";
	Flags |= TypeFlag_Pointer;
	LoadOp = OP_LP;
	StoreOp = OP_SP;
	MoveOp = OP_MOVEA;
	RegType = REGT_POINTER;
}

// The name is built once from the target's name at this moment, so the target has to carry its
// final name already. A target called "Class<X>" gives "Pointer<Class<X>>", or "Pointer<readonly
// Class<X>>" when isconst is set.
PPointer::PPointer(PType *pointsat, bool isconst) : PPointer()
{
	PointedType = pointsat;
	ReadOnly = isconst;
	if (pointsat != nullptr)
	{
		mDescriptiveName.Format("Pointer<%s%s>", isconst ? "readonly " : "", pointsat->DescriptiveName());
		Version = pointsat->Version;
	}
	else
	{
		mDescriptiveName = "Pointer";
	}
}

bool PPointer::MatchesTypeIds(intptr_t id1, intptr_t id2) const
{
	return id1 == Id(PointedType) && id2 == intptr_t(ReadOnly);
}

void PPointer::GetTypeIds(intptr_t &id1, intptr_t &id2) const
{
	id1 = Id(PointedType);
	id2 = 0;
}

// Saving depends on the handler installed for this pointer type. Without one, only a null pointer
// can be saved; any other value ends the save with a recoverable error, because nothing here knows
// how to name the target.
void PPointer::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	if (writeHandler == nullptr)
	{
		// A null pointer names nothing, whatever it would point at: it is saved as null, which
		// reads back as the field's default, so an unset field of such a type does not stop a save.
		if (*static_cast<void *const *>(addr) == nullptr)
		{
			const char *none = nullptr;
			Serialize(ar, key, none);
			return;
		}
		ThrowRecoverableError("Attempt to save pointer to unhandled type %s",
		                      PointedType != nullptr ? PointedType->DescriptiveName() : DescriptiveName());
	}
	writeHandler(ar, key, addr);
}

// Without a handler the field is not touched and keeps the value it had, and false tells the
// caller that nothing was read.
bool PPointer::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	return readHandler != nullptr ? readHandler(ar, key, addr) : false;
}

PStatePointer::PStatePointer() : PPointer()
{
	mDescriptiveName = "Pointer<State>";
	// NewStruct finds or creates the struct in the global symbols, so another request for the same
	// name there yields the same PType. The default base constructor is used, so the target and
	// ReadOnly have to be set by hand.
	PointedType = NewStruct(NAME_State, nullptr, true);
	ReadOnly = true;
}

void PStatePointer::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	FState *state = *static_cast<FState *const *>(addr);
	ar.SerializeState(key, state, nullptr);
}

// The state is deserialized straight into the field; the return value is whatever success flag
// SerializeState leaves in res, which starts out false.
bool PStatePointer::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	bool res = false;
	ar.SerializeState(key, *static_cast<FState **>(addr), &res);
	return res;
}

// Reads cls->VMType at construction, so the class type must exist by then (see PClassType's
// constructor, which sets it). If it does not, PointedType stays null for good and PointedClass()
// reports no class.
PObjectPointer::PObjectPointer(PClassInfo *cls, bool isconst)
    : PPointer(cls != nullptr ? static_cast<PType *>(cls->VMType) : nullptr, isconst)
{
	Flags |= TypeFlag_ObjectPointer;
	LoadOp = OP_LO;
	// Thinkers are reached from their own lists and never need the write barrier of "so".
	StoreOp = cls != nullptr && cls->IsDescendantOf(FName(NAME_Thinker)) ? OP_SP : OP_SO;
}

// The downcast holds because the constructor takes its target from a class's VMType, which is a
// PClassType.
PClassInfo *PObjectPointer::PointedClass() const
{
	return PointedType != nullptr ? static_cast<PClassType *>(PointedType)->ClassInfo : nullptr;
}

void PObjectPointer::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	DObject *obj = *static_cast<DObject *const *>(addr);
	Serialize(ar, key, obj, nullptr);
}

bool PObjectPointer::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	bool res = false;
	// Script code may keep the sample object as a marker in any object field.
	SerializeObjectReference(ar, key, *static_cast<DObject **>(addr), PointedClass(), true, &res);
	return res;
}

// Records where the pointer lies, not its current value: the entry pairs the offset from the start
// of the object with this type. The base address is therefore unused. The cast is needed because
// the entry holds a non-const type pointer.
void PObjectPointer::CollectObjectPointers(const void *, unsigned offset, FClassPointerList *list) const
{
	list->Push(FClassPointerEntry(offset, const_cast<PObjectPointer *>(this)));
}

// PointedType may be null even with a restriction, when the class has no VMType yet. For that
// reason the type is identified by RestrictedClass, not by PointedType.
PClassPointer::PClassPointer(PClassInfo *restrict)
    : PPointer(restrict != nullptr ? static_cast<PType *>(restrict->VMType) : nullptr, false),
      RestrictedClass(restrict)
{
	mDescriptiveName.Format("ClassPointer<%s>", restrict != nullptr ? restrict->TypeName.GetChars() : "None");
	Flags |= TypeFlag_ClassPointer;
	LoadOp = OP_LP;
	StoreOp = OP_SP;
}

// Compatibility runs in one direction. If B derives from A, a pointer restricted to A accepts one
// restricted to B, but a pointer restricted to B refuses one restricted to A. A source without a
// restriction is refused too, since it could hold a class outside the hierarchy.
bool PClassPointer::IsCompatible(PType *other) const
{
	if (other == nullptr || !other->isClassPointer()) return false;
	PClassInfo *otherclass = static_cast<PClassPointer *>(other)->RestrictedClass;
	return otherclass != nullptr && otherclass->IsDescendantOf(RestrictedClass);
}

// The first id carries no information for class pointers. This function, GetTypeIds and
// NewClassPointer agree on a 0 there and on the restricting class in the second id; changing one
// means changing all three.
bool PClassPointer::MatchesTypeIds(intptr_t, intptr_t id2) const
{
	return id2 == Id(RestrictedClass);
}

void PClassPointer::GetTypeIds(intptr_t &id1, intptr_t &id2) const
{
	id1 = 0;
	id2 = Id(RestrictedClass);
}

void PClassPointer::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	PClassInfo *cls = *static_cast<PClassInfo *const *>(addr);
	Serialize(ar, key, cls, nullptr);
}

bool PClassPointer::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	PClassInfo *&cls = *static_cast<PClassInfo **>(addr);
	// Works on a copy that starts with the field's present value. The field is written once, at
	// the end, after the check, so a class that violates the restriction is not stored in it even
	// briefly.
	PClassInfo *read = cls;
	Serialize(ar, key, read, nullptr);
	// Code reading the field relies on the restriction as much as on the type.
	if (read != nullptr && RestrictedClass != nullptr && !read->IsDescendantOf(RestrictedClass))
	{
		ar.ReportError("Class '%s' for '%s' does not descend from %s", read->TypeName.GetChars(),
		               key != nullptr ? key : "", RestrictedClass->TypeName.GetChars());
		read = nullptr;
	}
	cls = read;
	return false;
}

// ---------------------------------------------------------------------------------------------
// Function pointers

FString FunctionPointerTypeName(PPrototype *proto, const TDynArray<uint32_t> &argflags, int scope)
{
	// Builds the name in the order scope, return types, arguments. Side_Play with no return types
	// and no arguments gives "Function<play void (void)>", and a null prototype is spelled the
	// same way. An unlisted scope adds no prefix.
	FString name = "Function<";
	switch (scope)
	{
	case Side_UI:
		name += "ui ";
		break;
	case Side_Play:
		name += "play ";
		break;
	case Side_PlainData:
		name += "clearscope ";
		break;
	default:
		break;
	}
	if (proto == nullptr || proto->ReturnTypes.Size() == 0)
	{
		name += "void (";
	}
	else
	{
		for (unsigned i = 0; i < proto->ReturnTypes.Size(); i++)
		{
			if (i > 0) name += ", ";
			name += proto->ReturnTypes[i]->DescriptiveName();
		}
		name += " (";
	}
	if (proto == nullptr || proto->ArgumentTypes.Size() == 0)
	{
		name += "void)>";
	}
	else
	{
		for (unsigned i = 0; i < proto->ArgumentTypes.Size(); i++)
		{
			if (i > 0) name += ", ";
			// The empty entry that ends a variable argument list.
			if (proto->ArgumentTypes[i] == nullptr)
			{
				name += "...";
				continue;
			}
			// The flag list may be shorter than the argument list, so the index is checked first;
			// arguments without a flag entry print without "out".
			if (i < argflags.Size() && argflags[i] == VARF_Out) name += "out ";
			name += proto->ArgumentTypes[i]->DescriptiveName();
		}
		name += ")>";
	}
	return name;
}

// Describes a function as if a pointer type had been made for it, using its first variant only.
// Going through FunctionPointerTypeName keeps the wording comparable with a PFunctionPointer's own
// name, which ReadValue needs when it prints both in its mismatch message.
FString PFunction::PointerTypeName(PFunction *func)
{
	if (func == nullptr || func->Variants.Size() == 0) return FString("Function<void>");
	const Variant &v = func->Variants[0];
	return FunctionPointerTypeName(v.Proto, v.ArgFlags, ScopeBarrier_SideFromFieldFlags(v.Flags));
}

// A null prototype makes the untyped function pointer: its target is BuiltinVoid, which
// MatchesTypeIds also substitutes for a zero id. In the body, use the member ArgFlags, since the
// parameter has been moved from.
PFunctionPointer::PFunctionPointer(PPrototype *proto, TDynArray<uint32_t> &&argflags, int scope)
    : PPointer(proto != nullptr ? static_cast<PType *>(proto) : BuiltinVoid, false),
      ArgFlags(std::move(argflags)), Scope(scope)
{
	Flags |= TypeFlag_FunctionPointer;
	if (proto == nullptr)
	{
		mDescriptiveName = "Function<void>";
		return;
	}
	mDescriptiveName = FunctionPointerTypeName(proto, ArgFlags, scope);

	// The signature lives as long as the type; it belongs to no table, so it is taken out of the
	// collector here (an unreachable symbol would otherwise be swept under the type's feet).
	TDynArray<uint32_t> flags = ArgFlags;
	// AddVariant receives a copy of the flags and one NAME_None per flag, so that both lists have
	// the same length. ArgFlags itself has to stay intact, because MatchesTypeIds compares against
	// it.
	TDynArray<FName> names;
	for (unsigned i = 0; i < ArgFlags.Size(); i++)
		names.Push(NAME_None);
	SignatureFunction = new PFunction(nullptr, NAME_None);
	SignatureFunction->AddVariant(proto, flags, names, nullptr, int(ScopeBarrier_FlagForSide(scope)), 0);
	SignatureFunction->Release();
}

// Released from the collector in the constructor, the signature has no other owner, so the type
// must delete it itself.
PFunctionPointer::~PFunctionPointer()
{
	delete SignatureFunction;
}

// Here id1 is the prototype's address or 0, and id2 is the address of an FFunctionPointerIds that
// lives only for the duration of the lookup. Scope and every argument flag count: the same
// prototype with flags {0, VARF_Out} and {0, 0} makes two types. A missing flag list equals an
// empty one.
bool PFunctionPointer::MatchesTypeIds(intptr_t id1, intptr_t id2) const
{
	const PType *proto = id1 != 0 ? reinterpret_cast<const PType *>(id1) : BuiltinVoid;
	if (proto != PointedType) return false;
	auto *ids = reinterpret_cast<const FFunctionPointerIds *>(id2);
	if (ids == nullptr || ids->Scope != Scope) return false;
	unsigned count = ids->ArgFlags != nullptr ? ids->ArgFlags->Size() : 0;
	if (count != ArgFlags.Size()) return false;
	for (unsigned i = 0; i < count; i++)
	{
		if ((*ids->ArgFlags)[i] != ArgFlags[i]) return false;
	}
	return true;
}

void PFunctionPointer::GetTypeIds(intptr_t &, intptr_t &) const
{
	// Not meaningful: function pointers are only filed through NewFunctionPointer's bucket.
}

// An address would mean nothing in another run, so the function is saved as its class name and
// function name, which ReadValue resolves again. A null pointer is passed on as a null value
// object.
void PFunctionPointer::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	PFunction *func = *static_cast<PFunction *const *>(addr);
	FunctionPointerValue value;
	FunctionPointerValue *ptr = nullptr;
	if (func != nullptr)
	{
		auto *owner = func->OwningClass;
		value.ClassName = owner != nullptr ? owner->TypeName.GetChars() : FName(NAME_None).GetChars();
		value.FunctionName = func->SymbolName.GetChars();
		ptr = &value;
	}
	Serialize(ar, key, ptr);
}

// A saved null is a valid result and returns true. Otherwise the names are resolved in steps:
// class, symbol, function, permitted cast. Each failing step prints its own message and drops to
// the common exit at the end, which clears the field and counts an error without throwing.
bool PFunctionPointer::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	PFunction *&result = *static_cast<PFunction **>(addr);
	FunctionPointerValue value;
	FunctionPointerValue *ptr = &value;
	Serialize(ar, key, ptr);
	if (ptr == nullptr)
	{
		result = nullptr;
		return true;
	}
	const char *cname = value.ClassName.GetText();
	const char *fname = value.FunctionName.GetText();

	PClassInfo *cls = PClassInfo::FindClass(cname);
	if (cls == nullptr)
	{
		Printf("\x1cGFunction Pointer ('%s::%s'): '%s' is not a valid class\n", cname, fname, cname);
	}
	else
	{
		FName funcname(fname, true);
		// NAME_None is treated as "no such symbol" without asking the class. The cast on the next
		// line turns a null symbol into a null function, which is why sym is tested before func:
		// that order separates a missing symbol from one that is not a function.
		PSymbol *sym = funcname == NAME_None ? nullptr : cls->FindSymbol(funcname, true);
		PFunction *func = dynamic_cast<PFunction *>(sym);
		if (sym == nullptr)
		{
			Printf("\x1cGFunction Pointer ('%s::%s'): symbol '%s' does not exist in class '%s'\n", cname,
			       fname, fname, cname);
		}
		else if (func == nullptr)
		{
			Printf("\x1cGFunction Pointer (%s::%s): '%s' in class '%s' is a variable, not a function\n",
			       cname, fname, fname, cname);
		}
		else
		{
			// The script compiler decides whether the function fits this pointer type. While the
			// null service is in place the answer is null for every function, so function pointers
			// can only be restored once the compiler has installed its implementation.
			PFunction *cast =
			    ScriptCompilerService->CheckFunctionPointerCast(func, const_cast<PFunctionPointer *>(this));
			if (cast != nullptr)
			{
				result = cast;
				return true;
			}
			// From here on the cast has failed and only the wording of the message is chosen. A
			// function without variants counts as having no flags and so gets the
			// incompatible-type message, where PointerTypeName calls it "Function<void>".
			uint32_t flags = func->Variants.Size() > 0 ? func->Variants[0].Flags : 0;
			if (flags & (VARF_Action | VARF_Virtual))
			{
				Printf("\x1cGFunction Pointer (%s::%s): function '%s' in class '%s' is %s, not a static "
				       "function\n",
				       cname, fname, fname, cname,
				       func->GetImplicitArgs() == 1 ? "a virtual function" : "an action function");
			}
			else
			{
				FString own = PFunction::PointerTypeName(func);
				Printf("\x1cGFunction Pointer (%s::%s) has incompatible type (Pointer is '%s', Function is "
				       "'%s')\n",
				       cname, fname, DescriptiveName(), own.GetText());
			}
		}
	}
	// Shared by all failures: the field ends up null and does not keep its earlier value, so no
	// stale function can be called through it.
	result = nullptr;
	ar.ErrorCount++;
	return false;
}

// ---------------------------------------------------------------------------------------------
// Arrays

PArray::PArray(PType *etype, unsigned int ecount)
    : PCompoundType(1, 1), ElementType(etype), ElementCount(ecount)
{
	mDescriptiveName.Format("Array<%s>[%u]", etype->DescriptiveName(), ecount);
	Flags |= TypeFlag_Array;
	// An alignment of 0 is treated as 1. With 0, the mask below would become zero and ElementSize
	// with it, placing all elements on top of each other.
	unsigned align = etype->Align != 0 ? etype->Align : 1;
	// Rounds the element size up to its alignment, which must be a power of two for the mask to
	// work. Size 12 with alignment 8 gives (12 + 7) & ~7 = 16, so three elements take 48 bytes.
	ElementSize = (etype->Size + (align - 1)) & ~(align - 1);
	Size = ElementCount * ElementSize;
	Align = etype->Align;
}

bool PArray::MatchesTypeIds(intptr_t id1, intptr_t id2) const
{
	return id1 == Id(ElementType) && id2 == intptr_t(ElementCount);
}

void PArray::GetTypeIds(intptr_t &id1, intptr_t &id2) const
{
	id1 = Id(ElementType);
	id2 = intptr_t(ElementCount);
}

// Elements are written without a key, by position alone. EndArray is called only when BeginArray
// succeeded; the two must stay paired.
void PArray::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	if (!ar.BeginArray(key)) return;
	const uint8_t *elem = static_cast<const uint8_t *>(addr);
	for (unsigned i = 0; i < ElementCount; i++, elem += ElementSize)
	{
		ElementType->WriteValue(ar, nullptr, elem);
	}
	ar.EndArray();
}

// Tolerates a saved length that differs from the declared one. With 5 elements in memory, a saved
// array of 8 fills all 5 and the rest is ignored with a debug message; a saved array of 3 fills
// the first 3 and leaves the other 2 as they were.
bool PArray::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	if (!ar.BeginArray(key)) return false;
	unsigned loop = ar.ArraySize();
	unsigned count = loop < ElementCount ? loop : ElementCount;
	bool readsomething = false;
	uint8_t *elem = static_cast<uint8_t *>(addr);
	for (unsigned i = 0; i < count; i++, elem += ElementSize)
	{
		// The |= does not short-circuit, so later elements are still read after one has succeeded.
		// A logical || with the flag on its left would stop at the first success.
		readsomething |= ElementType->ReadValue(ar, nullptr, elem);
	}
	if (loop > ElementCount)
	{
		DebugPrintf(2, "Array on disk (%u) is bigger than in memory (%u)\n", loop, ElementCount);
	}
	ar.EndArray();
	return readsomething;
}

// The base stays the start of the whole object and only the offset moves, so whatever is recorded
// for later use is relative to the object. For an array at offset 40 with 16-byte elements,
// element 2 is handled at 72.
void PArray::SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special)
{
	for (unsigned i = 0; i < ElementCount; i++)
	{
		ElementType->SetDefaultValue(base, offset + i * ElementSize, special);
	}
}

// Adds the entries of each element separately, so an array of 10 object pointers contributes 10
// entries, each with its own offset.
void PArray::CollectObjectPointers(const void *base, unsigned offset, FClassPointerList *list) const
{
	for (unsigned i = 0; i < ElementCount; i++)
	{
		ElementType->CollectObjectPointers(base, offset + i * ElementSize, list);
	}
}

void PArray::CollectPointerArrays(const void *base, unsigned offset, FClassPointerList *list) const
{
	if (ElementType->Kind != NAME_DynArray && ElementType->Kind != NAME_Struct) return;
	for (unsigned i = 0; i < ElementCount; i++)
	{
		ElementType->CollectPointerArrays(base, offset + i * ElementSize, list);
	}
}

void PArray::CollectPointerMaps(const void *base, unsigned offset, FClassPointerList *list) const
{
	if (ElementType->Kind != NAME_Map && ElementType->Kind != NAME_Struct) return;
	for (unsigned i = 0; i < ElementCount; i++)
	{
		ElementType->CollectPointerMaps(base, offset + i * ElementSize, list);
	}
}

// A count of 0 also gives a Size of 0, as the length is not part of the type. The name set here
// replaces the "Array<...>[0]" that the base constructor produced.
PStaticArray::PStaticArray(PType *etype) : PArray(etype, 0)
{
	mDescriptiveName.Format("ResizableArray<%s>", etype->DescriptiveName());
}

// The ids equal those of a fixed array with 0 elements. The two kinds stay apart because
// NewStaticArray files its types under NAME_StaticArray and NewArray under NAME_Array.
bool PStaticArray::MatchesTypeIds(intptr_t id1, intptr_t id2) const
{
	return id1 == Id(ElementType) && id2 == 0;
}

void PStaticArray::GetTypeIds(intptr_t &id1, intptr_t &id2) const
{
	id1 = Id(ElementType);
	id2 = 0;
}

// ---------------------------------------------------------------------------------------------
// Containers

PContainerType::PContainerType() : PCompoundType(1, 1)
{
	Flags |= TypeFlag_Container;
}

PContainerType::PContainerType(FName name, PSymbolTable *outer) : PContainerType()
{
	Outer = outer;
	TypeName = name;
}

// The same name within two different outer tables denotes two types, so both the table's address
// and the name's index must match.
bool PContainerType::MatchesTypeIds(intptr_t id1, intptr_t id2) const
{
	return id1 == Id(Outer) && id2 == intptr_t(TypeName.GetIndex());
}

void PContainerType::GetTypeIds(intptr_t &id1, intptr_t &id2) const
{
	id1 = Id(Outer);
	id2 = intptr_t(TypeName.GetIndex());
}

PStruct::PStruct(FName name, PSymbolTable *outer, bool isnative, int fileno)
    : PContainerType(name, outer), IsNative(isnative), FileNo(fileno)
{
	mDescriptiveName.Format("%sStruct<%s>", isnative ? "Native" : "", name.GetChars());
	// Replaces the size of 1 given to the base class, so a struct without fields occupies nothing.
	// AddField hands Size and Align on as the running layout.
	Size = 0;
	Align = 1;
}

PField *PStruct::AddField(FName name, PType *type, uint32_t flags)
{
	return Symbols.AddFieldSymbol(name, type, flags, Size, &Align, FileNo);
}

// A native field lies at an address that the caller supplies, so unlike AddField this passes
// neither Size nor Align on.
PField *PStruct::AddNativeField(FName name, PType *type, size_t address, uint32_t flags, int bitvalue)
{
	return Symbols.AddNativeFieldSymbol(name, type, address, flags, bitvalue, FileNo);
}

void PStruct::WriteValue(FSerializer &ar, const char *key, const void *addr) const
{
	if (ar.BeginObject(key))
	{
		Symbols.WriteFieldValues(ar, addr);
		ar.EndObject();
	}
}

// When the object is absent from the save, the fields keep their values and the result is false.
// EndObject must follow every successful BeginObject, whatever the fields returned.
bool PStruct::ReadValue(FSerializer &ar, const char *key, void *addr) const
{
	if (!ar.BeginObject(key)) return false;
	bool ret = Symbols.ReadFieldValues(ar, addr, DescriptiveName());
	ar.EndObject();
	return ret;
}

namespace
{
	// Calls `op` for every field of a struct that the struct itself has to construct, destroy
	// and let the collector see, in the symbol table's node order. Native fields are native
	// code's to look after. A field a script declared transient is only kept out of savegames:
	// it still needs its string, array or map built and its object marked. (The transient
	// aliases of the vector structs lie over plain numbers and add nothing.)
	template <class Op> void ForEachStructField(const PStruct &type, Op op)
	{
		// Walks only the struct's own table. Symbols that are not fields fail the cast and are
		// skipped.
		TMapConstIterator<FName, PSymbol *> it(type.Symbols.Symbols);
		TMapConstIterator<FName, PSymbol *>::Pair *pair;
		while (it.Next(pair))
		{
			PField *field = dynamic_cast<PField *>(pair->Value);
			if (field != nullptr && !(field->Flags & VARF_Native)) op(field);
		}
	}
} // namespace

// Offsets add up through nesting: a struct at offset 32 with a field at 8 passes 40 on to the
// field's type, which may itself be a struct or an array. The three collecting functions below
// work the same way.
void PStruct::SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special)
{
	ForEachStructField(*this, [&](PField *field)
	                   { field->Type->SetDefaultValue(base, unsigned(offset + field->Offset), special); });
}

void PStruct::CollectObjectPointers(const void *base, unsigned offset, FClassPointerList *list) const
{
	ForEachStructField(*this, [&](PField *field)
	                   { field->Type->CollectObjectPointers(base, unsigned(offset + field->Offset), list); });
}

void PStruct::CollectPointerArrays(const void *base, unsigned offset, FClassPointerList *list) const
{
	ForEachStructField(*this, [&](PField *field)
	                   { field->Type->CollectPointerArrays(base, unsigned(offset + field->Offset), list); });
}

void PStruct::CollectPointerMaps(const void *base, unsigned offset, FClassPointerList *list) const
{
	ForEachStructField(*this, [&](PField *field)
	                   { field->Type->CollectPointerMaps(base, unsigned(offset + field->Offset), list); });
}

// Create the parent's type before the child's. The symbol table link and the inherited ScopeFlags
// are set only if the parent class already has a VMType, and nothing here adds them later. A null
// class leaves a bare type named "ContainerType".
PClassType::PClassType(PClassInfo *cls, int fileno) : PContainerType(), ClassInfo(cls), FileNo(fileno)
{
	mDescriptiveName = "ContainerType";
	if (cls == nullptr) return;
	TypeName = cls->TypeName;
	if (cls->ParentClass != nullptr && cls->ParentClass->VMType != nullptr)
	{
		ParentType = cls->ParentClass->VMType;
		Symbols.SetParent(&ParentType->Symbols);
		ScopeFlags = ParentType->ScopeFlags;
	}
	// Completes the link in both directions; the object and class pointer constructors find the
	// type through this field.
	cls->VMType = this;
	mDescriptiveName.Format("Class<%s>", cls->TypeName.GetChars());
}

// Goes through the class, not this type's symbol table directly, so ClassInfo must not be null.
PField *PClassType::AddField(FName name, PType *type, uint32_t flags)
{
	return ClassInfo->AddField(name, type, flags, FileNo);
}

PField *PClassType::AddNativeField(FName name, PType *type, size_t address, uint32_t flags, int bitvalue)
{
	// Here the symbol is added directly, so the class's field list has to be updated by hand. When
	// the symbol table returns null, no entry is made in that list.
	PField *field = Symbols.AddNativeFieldSymbol(name, type, address, flags, bitvalue, FileNo);
	if (field != nullptr) ClassInfo->Fields.Push(field);
	return field;
}

// ---------------------------------------------------------------------------------------------
// Prototypes

PPrototype::PPrototype(const TDynArray<PType *> &rettypes, const TDynArray<PType *> &argtypes)
    : PCompoundType(1, 1), ArgumentTypes(argtypes), ReturnTypes(rettypes)
{
	// Two- and three-component float vectors travel as double vectors in calls.
	for (TDynArray<PType *> *list : {&ArgumentTypes, &ReturnTypes})
	{
		// Iterates by reference so that the replacement lands in the prototype's own lists; the
		// caller's lists are copies apart and stay unchanged. Null entries are kept, as
		// FunctionPointerTypeName prints them as "...".
		for (PType *&type : *list)
		{
			if (type == nullptr) continue;
			if (type == BuiltinFVector2)
				type = BuiltinVector2;
			else if (type == BuiltinFVector3)
				type = BuiltinVector3;
		}
	}
}

// The ids are addresses of type lists, but the lists are compared by content: same length and same
// types in the same order, with a null list counting as empty. Comparing the elements by address
// is enough because the creation functions hand out one type per key.
bool PPrototype::MatchesTypeIds(intptr_t id1, intptr_t id2) const
{
	auto *args = reinterpret_cast<const TDynArray<PType *> *>(id1);
	auto *rets = reinterpret_cast<const TDynArray<PType *> *>(id2);
	auto same = [](const TDynArray<PType *> *a, const TDynArray<PType *> &b)
	{
		unsigned n = a != nullptr ? a->Size() : 0;
		if (n != b.Size()) return false;
		for (unsigned i = 0; i < n; i++)
		{
			if ((*a)[i] != b[i]) return false;
		}
		return true;
	};
	return same(args, ArgumentTypes) && same(rets, ReturnTypes);
}

void PPrototype::GetTypeIds(intptr_t &id1, intptr_t &id2) const
{
	id1 = Id(&ArgumentTypes);
	id2 = Id(&ReturnTypes);
}

// ---------------------------------------------------------------------------------------------
// Creation functions

PPointer *NewPointer(PType *type, bool isconst)
{
	// Pointers to classes must be made as PObjectPointer to get the object opcodes. Both functions
	// file under NAME_Pointer with the same form of ids, so a plain PPointer to a class type would
	// later be found by NewObjectPointer and taken for an object pointer.
	if (type != nullptr && type->Kind == NAME_Object)
	{
		return NewObjectPointer(static_cast<PClassType *>(type)->ClassInfo, isconst);
	}
	return TypeTable.FindOrAdd<PPointer>(NAME_Pointer, Id(type), intptr_t(isconst),
	                                     [&] { return new PPointer(type, isconst); });
}

PObjectPointer *NewObjectPointer(PClassInfo *cls, bool isconst)
{
	PType *vmtype = cls != nullptr ? static_cast<PType *>(cls->VMType) : nullptr;
	return TypeTable.FindOrAdd<PObjectPointer>(NAME_Pointer, Id(vmtype), intptr_t(isconst),
	                                           [&] { return new PObjectPointer(cls, isconst); });
}

PClassPointer *NewClassPointer(PClassInfo *restrict)
{
	return TypeTable.FindOrAdd<PClassPointer>(NAME_Class, 0, Id(restrict),
	                                          [&] { return new PClassPointer(restrict); });
}

PArray *NewArray(PType *type, unsigned int count)
{
	return TypeTable.FindOrAdd<PArray>(NAME_Array, Id(type), intptr_t(count),
	                                   [&] { return new PArray(type, count); });
}

PStaticArray *NewStaticArray(PType *type)
{
	return TypeTable.FindOrAdd<PStaticArray>(NAME_StaticArray, Id(type), 0,
	                                         [&] { return new PStaticArray(type); });
}

PStruct *NewStruct(FName name, PSymbolTable *outer, bool native, int fileno)
{
	// Resolved before the key is formed, so passing null and passing the global table lead to the
	// same struct.
	if (outer == nullptr) outer = NamespaceManager.GlobalSymbols();
	// The native flag and the file number are not part of the key. They take effect only when the
	// struct is created; an existing one is returned with the values it already has.
	return TypeTable.FindOrAdd<PStruct>(NAME_Struct, Id(outer), intptr_t(name.GetIndex()),
	                                    [&] { return new PStruct(name, outer, native, fileno); });
}

// The key is the class name alone, with 0 for the outer table. Unlike the constructor, this
// function reads cls at once and so cannot take null.
PClassType *NewClassType(PClassInfo *cls, int fileno)
{
	return TypeTable.FindOrAdd<PClassType>(NAME_Object, 0, intptr_t(cls->TypeName.GetIndex()),
	                                       [&] { return new PClassType(cls, fileno); });
}

PPrototype *NewPrototype(const TDynArray<PType *> &rettypes, const TDynArray<PType *> &argtypes)
{
	// The argument list goes first in the key although it is the second parameter, matching the
	// order in which MatchesTypeIds reads the ids.
	return TypeTable.FindOrAdd<PPrototype>(NAME_Prototype, Id(&argtypes), Id(&rettypes),
	                                       [&] { return new PPrototype(rettypes, argtypes); });
}

PFunctionPointer *NewFunctionPointer(PPrototype *proto, TDynArray<uint32_t> &&argflags, int scope)
{
	// Points at the caller's flags, not at a copy. They are moved out only inside the creating
	// lambda, so the list is still complete while existing types are compared with it. Callers
	// should not use their list afterwards, since it is emptied in one case and kept in the other.
	FFunctionPointerIds ids = {&argflags, scope};
	return TypeTable.FindOrAdd<PFunctionPointer>(
	    NAME_Function, Id(proto), Id(&ids),
	    [&] { return new PFunctionPointer(proto, std::move(argflags), scope); });
}
