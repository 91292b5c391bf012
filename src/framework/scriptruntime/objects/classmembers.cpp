// The member tables of a class descriptor: fields added by the script compilers, the special and
// metadata initialisers that construct and destroy non-trivial fields, the three pointer lists the
// collector and pointer substitution walk, the savegame form of script fields, and the look-ups
// by symbol, function, virtual index and override slot.
#include <cstring>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/memory.h"
#include "framework/scriptruntime/objects/actordefservice.h"
#include "framework/scriptruntime/objects/compilerservice.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"

// The list of a class that adds nothing and has no parent to share with.
static const FClassPointerEntry EmptyPointerList[1] = {{~size_t(0), nullptr}};

PField *PClassInfo::AddField(FName name, PType *type, uint32_t flags, int fileno)
{
	if (VMType == nullptr) return nullptr;
	const bool meta = (flags & VARF_Meta) != 0;
	unsigned &size = meta ? MetaSize : Size;
	unsigned oldsize = size;
	PField *field = VMType->Symbols.AddFieldSymbol(name, type, flags, size, nullptr, fileno);
	if (field == nullptr) return nullptr;
	if (!(flags & VARF_Native))
	{
		uint8_t *&block = meta ? Meta : Defaults;
		if (block != nullptr && size > oldsize)
		{
			block = static_cast<uint8_t *>(M_CheckedRealloc(block, size));
			memset(block + oldsize, 0, size - oldsize);
		}
	}
	Fields.Push(field);
	return field;
}

void PClassInfo::BuildSpecialInits()
{
	if (VMType == nullptr) return;
	const unsigned specialBefore = SpecialInits.Count, metaBefore = MetaInits.Count;
	struct FLinkCheck
	{
		const PClassInfo *Cls;
		unsigned Special, Meta;
		~FLinkCheck()
		{
			// A list that stops being empty changes the links of every descendant.
			if ((Special == 0) != (Cls->SpecialInits.Count == 0) ||
			    (Meta == 0) != (Cls->MetaInits.Count == 0))
				LinkGeneration++;
		}
	} check{this, specialBefore, metaBefore};
	// A native class's own constructor builds only its native fields: the fields scripts add to
	// it (a string of Actor) are constructed here like those of a script class.
	if (Defaults != nullptr && ParentClass != nullptr)
	{
		ParentClass->InitSpecialFields(Defaults, ParentClass->Defaults, INIT_Special);
	}
	for (unsigned i = 0; i < Fields.Count; i++)
	{
		PField *f = Fields.Array[i];
		if (!(f->Flags & (VARF_Native | VARF_Meta)))
		{
			f->Type->SetDefaultValue(Defaults, unsigned(f->Offset), &SpecialInits);
		}
	}
	if (Meta != nullptr && ParentClass != nullptr)
	{
		ParentClass->InitSpecialFields(Meta, ParentClass->Meta, INIT_Meta);
	}
	for (unsigned i = 0; i < Fields.Count; i++)
	{
		PField *f = Fields.Array[i];
		if ((f->Flags & VARF_Meta) && !(f->Flags & VARF_Native))
		{
			f->Type->SetDefaultValue(Meta, unsigned(f->Offset), &MetaInits);
		}
	}
}

// The nearest of this class and its ancestors with initialisers of the kind, or null. Every class
// passed remembers the answer, so a long chain of classes adding none is crossed once, not per
// use.
const PClassInfo *PClassInfo::NextWithInits(EInitList which) const
{
	const PClassInfo *found = nullptr;
	const PClassInfo *c = this;
	for (; c != nullptr; c = c->ParentClass)
	{
		if (c->InitLinkValid[which] == LinkGeneration)
		{
			found = c->InitLink[which];
			break;
		}
		if ((which == INIT_Special ? c->SpecialInits : c->MetaInits).Count > 0)
		{
			found = c;
			break;
		}
	}
	for (const PClassInfo *p = this; p != c; p = p->ParentClass)
	{
		p->InitLink[which] = found;
		p->InitLinkValid[which] = LinkGeneration;
	}
	return found;
}

namespace
{
	// The classes of a walk with initialisers, root first: few, whatever the chain's length.
	struct FInitOwners
	{
		const PClassInfo *Inline[16];
		TDynArray<const PClassInfo *> More;
		unsigned Count = 0;

		FInitOwners(const PClassInfo *cls, EInitList which)
		{
			for (const PClassInfo *c = cls->NextWithInits(which); c != nullptr;
			     c = c->ParentClass != nullptr ? c->ParentClass->NextWithInits(which) : nullptr)
			{
				if (Count < 16)
					Inline[Count] = c;
				else
					More.Push(c);
				Count++;
			}
		}
		// The i-th from the root.
		const PClassInfo *operator[](unsigned i) const
		{
			const unsigned n = Count - 1 - i;
			return n < 16 ? Inline[n] : More[n - 16];
		}
	};

	void DestroyList(const FSpecialInitList &list, void *addr)
	{
		for (unsigned i = 0; i < list.Count; i++)
		{
			const FTypeAndOffset &e = list.Array[i];
			e.first->DestroyValue(static_cast<uint8_t *>(addr) + e.second);
		}
	}
} // namespace

void PClassInfo::InitSpecialFields(void *addr, const void *defaults, EInitList which) const
{
	const FInitOwners owners(this, which);
	for (unsigned k = 0; k < owners.Count; k++)
	{
		const PClassInfo *c = owners[k];
		if (c->ParentClass == nullptr) continue; // the root's own fields are native
		const FSpecialInitList &list = which == INIT_Special ? c->SpecialInits : c->MetaInits;
		for (unsigned i = 0; i < list.Count; i++)
		{
			const FTypeAndOffset &e = list.Array[i];
			const void *src =
			    defaults != nullptr ? static_cast<const uint8_t *>(defaults) + e.second : nullptr;
			e.first->InitializeValue(static_cast<uint8_t *>(addr) + e.second, src);
		}
	}
}

void PClassInfo::DestroySpecialFields(void *addr) const
{
	const FInitOwners owners(this, INIT_Special);
	for (unsigned k = 0; k < owners.Count; k++)
		DestroyList(owners[k]->SpecialInits, addr);
}

void PClassInfo::DestroyMetaFields(void *meta) const
{
	const FInitOwners owners(this, INIT_Meta);
	for (unsigned k = 0; k < owners.Count; k++)
		DestroyList(owners[k]->MetaInits, meta);
}

// The parent's entries, then `native`, then `own`, in the class-data arena; or the parent's
// list itself when this class adds nothing.
static void JoinPointerList(const FClassPointerEntry *parent, size_t parentCount,
                            const FClassPointerList &native, const FClassPointerList &own,
                            const FClassPointerEntry *&list, size_t &count)
{
	size_t added = native.Count + own.Count;
	if (added == 0)
	{
		list = parent != nullptr ? parent : EmptyPointerList;
		count = parentCount;
		return;
	}
	auto *out = static_cast<FClassPointerEntry *>(
	    ClassDataAllocator.Alloc(sizeof(FClassPointerEntry) * (parentCount + added)));
	size_t n = 0;
	for (size_t i = 0; i < parentCount; i++)
		out[n++] = parent[i];
	for (unsigned i = 0; i < native.Count; i++)
		out[n++] = native.Array[i];
	for (unsigned i = 0; i < own.Count; i++)
		out[n++] = own.Array[i];
	list = out;
	count = n;
}

// Instance fields of this class that the collector must look into. Metadata fields live in the
// per-class block, not in the object, so their offsets would point into unrelated object memory.
static bool IsInstanceScriptField(const PField *f)
{
	return !(f->Flags & (VARF_Native | VARF_Meta));
}

// What one of PType's Collect* calls finds in the class's own script fields.
using FPointerCollector = void (PType::*)(const void *base, unsigned offset, FClassPointerList *list) const;

static void CollectOwnPointers(const PClassInfo *cls, FPointerCollector collect, FClassPointerList *own)
{
	for (unsigned i = 0; i < cls->Fields.Count; i++)
	{
		PField *f = cls->Fields.Array[i];
		if (IsInstanceScriptField(f)) (f->Type->*collect)(cls->Defaults, unsigned(f->Offset), own);
	}
}

// Dynamic arrays and maps come from script fields only: a root class has none, any other class
// adds its own to its parent's list. `build` is the same list's builder, run on the parent first.
static void BuildScriptPointerList(PClassInfo *cls, void (PClassInfo::*build)(),
                                   const FClassPointerEntry *PClassInfo::*list, size_t PClassInfo::*count,
                                   FPointerCollector collect)
{
	if (cls->*list != nullptr) return;
	if (cls->ParentClass == nullptr)
	{
		cls->*list = EmptyPointerList;
		cls->*count = 0;
		return;
	}
	(cls->ParentClass->*build)();
	FClassPointerList none, own;
	CollectOwnPointers(cls, collect, &own);
	JoinPointerList(cls->ParentClass->*list, cls->ParentClass->*count, none, own, cls->*list, cls->*count);
}

void PClassInfo::BuildObjectPointerList()
{
	if (FlatPointers != nullptr) return;
	FClassPointerList native, own;
	if (Pointers != nullptr)
	{
		for (size_t i = 0; Pointers[i] != ~size_t(0); i++)
		{
			native.Push(FClassPointerEntry(Pointers[i], nullptr));
		}
	}
	if (ParentClass == nullptr)
	{
		JoinPointerList(nullptr, 0, native, own, FlatPointers, FlatPointersSize);
		return;
	}
	ParentClass->BuildObjectPointerList();
	CollectOwnPointers(this, &PType::CollectObjectPointers, &own);
	JoinPointerList(ParentClass->FlatPointers, ParentClass->FlatPointersSize, native, own, FlatPointers,
	                FlatPointersSize);
}

void PClassInfo::BuildArrayPointerList()
{
	BuildScriptPointerList(this, &PClassInfo::BuildArrayPointerList, &PClassInfo::ArrayPointers,
	                       &PClassInfo::ArrayPointersSize, &PType::CollectPointerArrays);
}

void PClassInfo::BuildMapPointerList()
{
	BuildScriptPointerList(this, &PClassInfo::BuildMapPointerList, &PClassInfo::MapPointers,
	                       &PClassInfo::MapPointersSize, &PType::CollectPointerMaps);
}

PSymbol *PClassInfo::FindSymbol(FName name, bool searchparents) const
{
	if (VMType == nullptr) return nullptr;
	return VMType->Symbols.FindSymbol(name, searchparents);
}

static PFunction *AsFunction(PSymbol *sym)
{
	if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction))) return nullptr;
	PFunction *func = static_cast<PFunction *>(sym);
	return func->Variants.Count > 0 ? func : nullptr;
}

VMFunction *PClassInfo::FindFunction(FName clsname, FName funcname)
{
	PClassInfo *cls = FindClass(clsname);
	return cls != nullptr ? cls->FindFunctionByName(funcname) : nullptr;
}

VMFunction *PClassInfo::FindFunctionByName(FName name) const
{
	PFunction *func = AsFunction(FindSymbol(name, true));
	return func != nullptr ? func->Variants.Array[0].Implementation : nullptr;
}

void PClassInfo::FindFunctionAndRemember(VMFunction **pptr, FName clsname, FName funcname)
{
	VMFunction *func = FindFunction(clsname, funcname);
	if (func == nullptr) return;
	*pptr = func;
	FunctionPtrList.Push(pptr);
}

int GetVirtualIndex(PClassInfo *cls, const char *funcname)
{
	if (cls == nullptr || cls->VMType == nullptr) return -1;
	PFunction *func = AsFunction(cls->VMType->Symbols.FindSymbol(FName(funcname), false));
	if (func == nullptr || func->Variants.Array[0].Implementation == nullptr) return -1;
	uint32_t index = func->Variants.Array[0].Implementation->VirtualIndex;
	return index == ~0u ? -1 : int(index);
}

static bool ArgumentMatches(FName name, int index, PType *mine, PType *slot, bool relaxedPointerArgs)
{
	if (mine == slot) return true;
	if (relaxedPointerArgs && mine != nullptr && (mine->Flags & TypeFlag_Pointer))
	{
		if (slot != nullptr && (slot->Flags & TypeFlag_Pointer))
		{
			return static_cast<PPointer *>(mine)->PointedType == static_cast<PPointer *>(slot)->PointedType;
		}
	}
	return ActorDefinitionService->AllowMorphOverrideArgument(name, index, mine, slot);
}

// An argument passed by reference in one and by value in the other holds an address where the
// other reads a value: calling such an override through the slot would read the wrong thing.
static bool PassedAlike(const FuncVariant &mine, const VMFunction &slot, unsigned index)
{
	const bool mineOut = index < mine.ArgFlags.Count && (mine.ArgFlags.Array[index] & VARF_Out) != 0;
	const bool slotOut = index < slot.ArgFlags.Count && (slot.ArgFlags.Array[index] & VARF_Out) != 0;
	return mineOut == slotOut;
}

int PClassInfo::FindVirtualSlot(FName name, FuncVariant *variant, PFunction *parentfunc, bool exactReturnType,
                                bool relaxedPointerArgs)
{
	PPrototype *proto = variant->Proto;
	if (proto == nullptr) return -1;
	for (unsigned i = 0; i < Virtuals.Count; i++)
	{
		VMFunction *vf = Virtuals.Array[i];
		if (vf == nullptr || vf->Name != name || vf->Proto == nullptr) continue;
		PPrototype *slotProto = vf->Proto;
		if (proto->ReturnTypes.Count != slotProto->ReturnTypes.Count) continue;
		if (proto->ArgumentTypes.Count > slotProto->ArgumentTypes.Count) continue;

		bool match = true;
		for (unsigned a = 1; a < proto->ArgumentTypes.Count && match; a++)
		{
			match = ArgumentMatches(name, int(a), proto->ArgumentTypes.Array[a],
			                        slotProto->ArgumentTypes.Array[a], relaxedPointerArgs) &&
			        PassedAlike(*variant, *vf, a);
		}
		for (unsigned r = 0; r < proto->ReturnTypes.Count && match; r++)
		{
			PType *slotType = slotProto->ReturnTypes.Array[r];
			PType *myType = proto->ReturnTypes.Array[r];
			if (slotType == myType) continue;
			match =
			    !exactReturnType && ScriptCompilerService->ArePointerTypesCompatible(slotType, myType, false);
		}
		if (!match) continue;

		unsigned have = proto->ArgumentTypes.Count;
		unsigned want = slotProto->ArgumentTypes.Count;
		if (have < want && parentfunc != nullptr && parentfunc->Variants.Count > 0)
		{
			const FuncVariant &parent = parentfunc->Variants.Array[0];
			for (unsigned a = have; a < want; a++)
			{
				if (a >= parent.ArgFlags.Count || !(parent.ArgFlags.Array[a] & VARF_Optional)) return -1;
			}
			TDynArray<PType *> args = proto->ArgumentTypes;
			for (unsigned a = have; a < want; a++)
			{
				args.Push(slotProto->ArgumentTypes.Array[a]);
				variant->ArgFlags.Push(parent.ArgFlags.Array[a]);
				variant->ArgNames.Push(FName(NAME_None));
			}
			variant->Proto = NewPrototype(proto->ReturnTypes, args);
		}
		return int(i);
	}
	return -1;
}

// ---- script fields in savegames ----

void PClassInfo::WriteScriptFields(FSerializer &ar, const void *addr) const
{
	// The root class's fields come first.
	if (ParentClass != nullptr) ParentClass->WriteScriptFields(ar, addr);
	if (VMType == nullptr) return;
	bool saved = false;
	for (unsigned f = 0; f < Fields.Count && !saved; f++)
	{
		saved = !(Fields.Array[f]->Flags & (VARF_Meta | VARF_Transient));
	}
	if (!saved) return;
	FString key;
	key.Format("class:%s", TypeName.GetChars());
	if (ar.BeginObject(key.GetText()))
	{
		VMType->Symbols.WriteFieldValues(ar, addr);
		ar.EndObject();
	}
}

bool PClassInfo::ReadScriptFields(FSerializer &ar, void *addr) const
{
	const char *key = ar.GetKey();
	if (key == nullptr || strcmp(key, "classtype") != 0)
	{
		Printf("\x1cGtrying to read user variables but got a non-object (first key is '%s')\n",
		       key != nullptr ? key : "");
		ar.ErrorCount++;
		return false;
	}
	bool readSome = false;
	bool sawClass = false;
	while ((key = ar.GetKey()) != nullptr && strncmp(key, "class:", 6) == 0)
	{
		sawClass = true;
		PClassInfo *type = FindClass(FName(key + 6, true));
		if (type == nullptr || !IsDescendantOf(type) || type->VMType == nullptr)
		{
			DebugPrintf(1, "Unknown superclass %s of class %s\n", key + 6, TypeName.GetChars());
			continue;
		}
		if (ar.BeginObject(nullptr))
		{
			if (type->VMType->Symbols.ReadFieldValues(ar, addr, TypeName.GetChars())) readSome = true;
			ar.EndObject();
		}
	}
	return readSome || !sawClass;
}
