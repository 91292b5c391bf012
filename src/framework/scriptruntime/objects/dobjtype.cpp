// The class registry: native classes registered from their "creg" records, script classes and
// placeholders made by the compilers, instance creation, the shutdown that tears it all down for
// a restart, and the "dumpclasses" command. The member tables are in classmembers.cpp.
#include "framework/scriptruntime/objects/dobjtype.h"

#include <algorithm>
#include <cstring>

#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/registrygeneration.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/vm/jitservice.h"
#include "framework/scriptruntime/vm/enginenatives.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/memory.h"
#include "framework/utility/printf.h"
#include "framework/utility/recordheap.h"
#include "framework/scriptruntime/vm/scriptcvars.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"

// Every descriptor pushes itself here from its constructor. StaticInit sorts the native classes by
// name; classes made later are appended in creation order. StaticShutdown walks this list to
// delete them all.
TDynArray<PClassInfo *> PClassInfo::AllClasses;
TMap<FName, PClassInfo *> PClassInfo::ClassMap;
// Addresses of variables that hold a VMFunction pointer; StaticShutdown nulls those variables
// before it deletes the functions.
TDynArray<VMFunction **> PClassInfo::FunctionPtrList;
bool PClassInfo::bShutdown = false;
bool PClassInfo::bVMOperational = false;
unsigned ClassRegistryGeneration = 1;

FMemoryArena ClassDataAllocator(32768);
DObject *SampleObject = nullptr;

PClassInfo::PClassInfo() : Size(sizeof(DObject))
{
	AllClasses.Push(this);
}

// A class at this address later is another class: nothing it was asked may be remembered.
PClassInfo::~PClassInfo()
{
	LinkGeneration++;
}

// A class's ancestry links count only while its LinkValid equals this number, so one increment
// invalidates the links of all classes without visiting them.
unsigned PClassInfo::LinkGeneration = 1;
unsigned PClassInfo::VirtualsGeneration = 1;

// Gives each class its depth and a jump link to a farther ancestor, so that AncestorAtDepth need
// not climb parent by parent. Where the parent's jump and the jump after it span equal distances,
// the two are merged into one; otherwise the link is the parent itself. For depths 1 to 7 the
// jumps lead to depths 0, 1, 0, 3, 4, 3, 0.
void PClassInfo::EnsureAncestryLinks() const
{
	// Only the class's own parent is compared. A new parent further up goes unnoticed here, so
	// whoever moves a class that may have descendants must raise LinkGeneration.
	auto holds = [](const PClassInfo *c)
	{ return c->LinkValid == LinkGeneration && c->LinkParent == c->ParentClass; };
	if (holds(this)) return;
	// The classes up to the first whose links hold, then made from the top down.
	TDynArray<const PClassInfo *> pending;
	for (const PClassInfo *c = this; c != nullptr && !holds(c); c = c->ParentClass)
		pending.Push(c);
	// Ancestors come first because a class's depth and jump are computed from its parent's
	// finished links.
	for (unsigned i = pending.Size(); i-- > 0;)
	{
		const PClassInfo *c = pending[i];
		const PClassInfo *p = c->ParentClass;
		c->LinkParent = p;
		c->LinkValid = LinkGeneration;
		if (p == nullptr)
		{
			c->LinkDepth = 0;
			c->LinkJump = nullptr;
			continue;
		}
		c->LinkDepth = p->LinkDepth + 1;
		const PClassInfo *j = p->LinkJump;
		if (j != nullptr && j->LinkJump != nullptr &&
		    p->LinkDepth - j->LinkDepth == j->LinkDepth - j->LinkJump->LinkDepth)
			c->LinkJump = j->LinkJump;
		else
			c->LinkJump = p;
	}
}

bool PClassInfo::IsDescendantOf(FName name) const
{
	// The map turns the name into a descriptor, which the other overload can test; the walk by
	// name below serves names the map does not resolve.
	if (const PClassInfo *named = FindClass(name); named != nullptr && named->TypeName == name)
		return IsDescendantOf(named);
	for (const PClassInfo *p = this; p != nullptr; p = p->ParentClass)
	{
		if (p->TypeName == name) return true;
	}
	return false;
}

unsigned PClassInfo::InheritanceDepth() const
{
	EnsureAncestryLinks();
	return LinkDepth;
}

// Takes the jump link whenever it does not overshoot, else the parent. From depth 6 to depth 1 the
// path is 6, 3 by jump, 2 by parent (3 jumps to 0, too far), then 1. A depth below this class
// gives null, its own depth gives the class itself.
const PClassInfo *PClassInfo::AncestorAtDepth(unsigned depth) const
{
	EnsureAncestryLinks();
	if (depth > LinkDepth) return nullptr;
	const PClassInfo *c = this;
	while (c->LinkDepth > depth)
		c = c->LinkJump != nullptr && c->LinkJump->LinkDepth >= depth ? c->LinkJump : c->ParentClass;
	return c;
}

// Registers the parent on demand, so the records may come in any order; a record already
// registered just returns its class.
PClassInfo *ClassReg::RegisterClass()
{
	if (MyClass != nullptr) return MyClass;
	PClassInfo *cls = new PClassInfo;
	MyClass = cls;
	// Drops the first letter of the C++ name: "DObject" is registered as "Object".
	cls->TypeName = FName(Name + 1);
	cls->Size = SizeOf;
	cls->Pointers = Pointers;
	cls->ConstructNative = ConstructNative;
	cls->RegisterClass();
	if (ParentType != nullptr) cls->ParentClass = ParentType->RegisterClass();
	PClassInfo::LinkGeneration++;
	return cls;
}

void PClassInfo::RegisterClass()
{
	if (ClassMap.CheckKey(TypeName) != nullptr)
	{
		ThrowRecoverableError("Tried to register class '%s' more than once.\n", TypeName.GetChars());
	}
	ClassMap.Insert(TypeName, this);
}

void PClassInfo::StaticInit()
{
	NamespaceManager.NewNamespace(0);
	AutoSegs::TypeInfos.ForEach<ClassReg>([](ClassReg *reg) { reg->RegisterClass(); });
	std::sort(AllClasses.Array, AllClasses.Array + AllClasses.Count,
	          [](PClassInfo *a, PClassInfo *b)
	          { return strcmp(a->TypeName.GetChars(), b->TypeName.GetChars()) < 0; });
	SampleObject = new DObject(RUNTIME_CLASS(DObject));
	// Out of the collector's lists, the sample object survives every collection until
	// StaticShutdown deletes it.
	SampleObject->Release();
}

void PClassInfo::StaticShutdown()
{
	// Must precede the deletion of the classes, since the destructor still uses the object's class
	// to destroy its special fields.
	delete SampleObject;
	SampleObject = nullptr;
	ClearServiceClasses();
	C_ReleaseScriptCVarHandlers();
	for (unsigned i = 0; i < FunctionPtrList.Count; i++)
	{
		*FunctionPtrList.Array[i] = nullptr;
	}
	FunctionPtrList.Clear();
	for (unsigned i = 0; i < AllVMFunctions.Count; i++)
	{
		delete AllVMFunctions.Array[i];
	}
	AllVMFunctions.Clear();
	JitService->ReleaseAll();
	// Cleared before the collections below: Destroy would otherwise call script OnDestroy
	// functions that have just been deleted. The native hooks still run.
	bVMOperational = false;

	// A pinned object would outlive the descriptors it points to; the restart takes everything.
	GC::UnpinAllObjects();
	// Twice: the first collection destroys the unreachable objects, the second frees them.
	GC::FullGC();
	GC::FullGC();

	NamespaceManager.DestroyAll();
	for (unsigned i = 0; i < AllClasses.Count; i++)
	{
		PClassInfo *cls = AllClasses.Array[i];
		if (cls->Meta != nullptr) cls->DestroyMetaFields(cls->Meta);
		// The defaults own the strings and arrays their special fields hold.
		if (cls->Defaults != nullptr) cls->DestroySpecialFields(cls->Defaults);
	}
	for (unsigned i = 0; i < AllClasses.Count; i++)
	{
		PClassInfo *cls = AllClasses.Array[i];
		M_CheckedFree(cls->Defaults);
		M_CheckedFree(cls->Meta);
		cls->Defaults = nullptr;
		cls->Meta = nullptr;
		delete cls;
	}
	// Set only after the collections, because from here on DObject's destructor and PropagateMark
	// return at once and special fields would no longer be released.
	bShutdown = true;
	ClassRegistryGeneration++;
	TypeTable.Clear();
	ClassDataAllocator.FreeMemory();
	AllClasses.Clear();
	ClassMap.Clear();
	// RegisterClass returns early for a record with a class, so a restart gets new descriptors
	// only once these are null.
	AutoSegs::TypeInfos.ForEach<ClassReg>([](ClassReg *reg) { reg->MyClass = nullptr; });
}

// Can return a placeholder, which is entered in the map like any other class.
PClassInfo *PClassInfo::FindClass(FName name)
{
	if (name == NAME_None) return nullptr;
	PClassInfo **found = ClassMap.CheckKey(name);
	return found != nullptr ? *found : nullptr;
}

DObject *PClassInfo::CreateNew()
{
	// A placeholder has no size yet; allocating its marker size would be a 4 GiB request.
	if (IsPlaceholder() || ConstructNative == nullptr || bAbstract)
	{
		ThrowRecoverableError("Attempt to instantiate abstract class %s.", TypeName.GetChars());
	}
	uint8_t *mem = static_cast<uint8_t *>(M_RecordAlloc(Size));
	if (Defaults != nullptr)
		memcpy(mem, Defaults, Size);
	else
		memset(mem, 0, Size);
	// The constructor runs over the copied defaults and rewrites the header: Link sets new flags
	// and Class becomes null. That is why the transient flag and the class are set afterwards.
	ConstructNative(mem);
	DObject *obj = reinterpret_cast<DObject *>(mem);
	if (Defaults != nullptr)
		obj->ObjectFlags |= reinterpret_cast<DObject *>(Defaults)->ObjectFlags & OF_Transient;
	obj->SetClass(this);
	// The memcpy duplicated only the raw bytes of the special fields, whose contents still belong
	// to the defaults.
	InitSpecialFields(obj, Defaults, INIT_Special);
	return obj;
}

// A class made at run time, defined or placeholder, takes its parent's native constructor and
// metadata size; `size` is its instance size (UINT32_MAX for a placeholder).
static void SetRuntimeParent(PClassInfo *type, PClassInfo *parent, FName name, uint32_t size)
{
	type->ParentClass = parent;
	type->TypeName = name;
	type->bRuntimeClass = true;
	type->ConstructNative = parent->ConstructNative;
	type->Size = size;
	type->MetaSize = parent->MetaSize;
}

// Returns null if the name belongs to a class already defined. A placeholder is filled in place,
// so pointers to it stay good, and it too is reported as newly created. With a size of UINT32_MAX
// the result remains a placeholder.
PClassInfo *PClassInfo::CreateDerivedClass(FName name, unsigned size, bool *newlycreated, int fileno)
{
	PClassInfo *existing = FindClass(name);
	if (newlycreated != nullptr) *newlycreated = false;
	PClassInfo *type;
	if (existing != nullptr)
	{
		if (!existing->IsPlaceholder()) return nullptr;
		// A placeholder made under B may be defined under B or a descendant of B, as code may
		// already rely on it being a B.
		if (!IsDescendantOf(existing->ParentClass))
		{
			ThrowRecoverableError(
			    "%s must inherit from %s but doesn't.", name.GetChars(),
			    existing->ParentClass != nullptr ? existing->ParentClass->TypeName.GetChars() : "None");
		}
		DebugPrintf(4, "Defining placeholder class %s\n", name.GetChars());
		type = existing;
		LinkGeneration++; // its descendants' initialiser walks now pass its new parent
	}
	else
	{
		type = new PClassInfo;
	}
	SetRuntimeParent(type, this, name, size);
	if (size == UINT32_MAX)
	{
		type->bOptional = false;
	}
	else
	{
		NewClassType(type, fileno);
		if (newlycreated != nullptr) *newlycreated = true;
		if (type != this)
		{
			// Starting from the parent's table keeps an inherited index on the same slot, which
			// DObject::Destroy relies on for OnDestroy.
			type->Virtuals = Virtuals;
			VirtualsGeneration++;
		}
	}
	// A former placeholder is already in the map, and registering it again would throw.
	if (existing == nullptr) type->RegisterClass();
	return type;
}

// An existing class is returned whatever its parent, so the result need not descend from this
// class.
PClassInfo *PClassInfo::FindOrCreatePlaceholder(FName name)
{
	if (name == NAME_None) return nullptr;
	PClassInfo *existing = FindClass(name);
	if (existing != nullptr) return existing;
	PClassInfo *type = new PClassInfo;
	SetRuntimeParent(type, this, name, UINT32_MAX);
	DebugPrintf(4, "Creating placeholder class %s : %s\n", name.GetChars(), TypeName.GetChars());
	type->RegisterClass();
	return type;
}

// Returns the class itself when it is native.
PClassInfo *PClassInfo::NearestNativeClass()
{
	PClassInfo *p = this;
	while (p != nullptr && p->bRuntimeClass)
	{
		p = p->ParentClass;
	}
	return p;
}

PClassInfo *PClassInfo::FindInAncestry(FName name)
{
	for (PClassInfo *p = this; p != nullptr; p = p->ParentClass)
	{
		if (p->TypeName == name) return p;
	}
	return nullptr;
}

// ---- "dumpclasses" ----

namespace
{
	struct FClassTreeNode
	{
		PClassInfo *Class;
		FClassTreeNode *FirstChild = nullptr;
		FClassTreeNode *NextSibling = nullptr;
	};

	class FClassTree
	{
	public:
		// Root is declared before Nodes and ByClass, so it is assigned in the body, once the
		// containers that Add fills have been constructed.
		explicit FClassTree(PClassInfo *root) { Root = Add(root, nullptr); }
		~FClassTree()
		{
			for (unsigned i = 0; i < Nodes.Count; i++)
			{
				delete Nodes.Array[i];
			}
		}

		// Places `cls` under its parent's node, placing missing ancestors first.
		FClassTreeNode *Place(PClassInfo *cls)
		{
			if (cls == Root->Class) return Root;
			FClassTreeNode **known = ByClass.CheckKey(cls);
			if (known != nullptr) return *known;
			// A class outside the root's tree cannot occur; hang it off the root rather than
			// loop.
			FClassTreeNode *parent = cls->ParentClass != nullptr ? Place(cls->ParentClass) : Root;
			return Add(cls, parent);
		}

		void Print(const FClassTreeNode *node, int width) const
		{
			// The padding is the whole indent: 2 columns for the root, 4 for its children, 6 below
			// them.
			Printf("%*c%s\n", width, ' ', node->Class->TypeName.GetChars());
			for (const FClassTreeNode *c = node->FirstChild; c != nullptr; c = c->NextSibling)
			{
				Print(c, width + 2);
			}
		}

		FClassTreeNode *Root;

	private:
		FClassTreeNode *Add(PClassInfo *cls, FClassTreeNode *parent)
		{
			FClassTreeNode *node = new FClassTreeNode{cls};
			Nodes.Push(node);
			ByClass.Insert(cls, node);
			if (parent != nullptr)
			{
				// Inserting at the head makes siblings print in the reverse of the order they were
				// added.
				node->NextSibling = parent->FirstChild;
				parent->FirstChild = node;
			}
			return node;
		}

		TDynArray<FClassTreeNode *> Nodes;
		TMap<PClassInfo *, FClassTreeNode *> ByClass;
	};
} // namespace

CCMD(dumpclasses)
{
	PClassInfo *root = RUNTIME_CLASS(DObject);
	PClassInfo *filter = nullptr;
	if (argv.argc() > 1)
	{
		filter = PClassInfo::FindClass(FName(argv.argv(1), true));
		if (filter == nullptr)
		{
			Printf("Class '%s' not found\n", argv.argv(1));
			return;
		}
		root = filter;
	}
	// Null until StaticInit has registered the root class.
	if (root == nullptr) return;
	FClassTree tree(root);
	int shown = 0, omitted = 0;
	for (unsigned i = 0; i < PClassInfo::AllClasses.Count; i++)
	{
		PClassInfo *cls = PClassInfo::AllClasses.Array[i];
		// Needed before Place, which would climb past the filter class and hang unrelated classes
		// under it.
		if (filter != nullptr && !cls->IsDescendantOf(filter))
		{
			omitted++;
			continue;
		}
		tree.Place(cls);
		shown++;
	}
	tree.Print(tree.Root, 2);
	Printf("%d classes shown, %d omitted\n", shown, omitted);
}
