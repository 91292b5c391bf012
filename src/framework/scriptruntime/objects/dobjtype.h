// The class registry: one PClassInfo descriptor per class, native (registered from the ClassReg
// records that IMPLEMENT_CLASS places in the "creg" section) or script-made. Descriptors carry
// the member tables that the collector, pointer substitution and the VM walk (classmembers.cpp);
// their script-side type objects belong to the type system (types.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "framework/utility/autosegs.h"
#include "framework/utility/memarena.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

class DObject;
class PType;
class PField;
class PSymbol;
class PClassType;
class PDynArray;
class PMap;
class PFunction;
class FSerializer;
class VMFunction;
class PClassInfo;
struct FuncVariant;
struct ActorInfo;
struct FLevelLocals;
struct FState;

// (type, byte offset) of a value that needs construction and destruction; the same list type as
// a script function's special inits (vm.h declares the identical aliases).
using FTypeAndOffset = std::pair<PType *, int>;
using FSpecialInitList = TDynArray<FTypeAndOffset>;

// (offset from the object's start, declared type) entries of the three pointer lists. The type
// is a PObjectPointer (null for a native pointer field), a PDynArray or a PMap respectively; the
// type system's Collect* operations append them.
using FClassPointerEntry = std::pair<size_t, PType *>;
using FClassPointerList = TDynArray<FClassPointerEntry>;

// One native class's registration record, placed in the "creg" section by IMPLEMENT_CLASS.
struct ClassReg
{
	PClassInfo *MyClass;             // filled in by registration, null in the table
	const char *Name;                // the native class name, e.g. "DObject", "AActor"
	ClassReg *ParentType;            // null for DObject
	void *Reserved1;                 // never read
	const size_t *Pointers;          // native object-pointer offsets, ended by ~0; null when none
	void (*ConstructNative)(void *); // in-place constructor; null for abstract classes
	void *Reserved2;                 // never read
	uint32_t SizeOf;

	// The record's descriptor, created and registered (with its ancestors) on first use.
	PClassInfo *RegisterClass();
};

// Which initialiser list PClassInfo::InitSpecialFields walks.
enum EInitList
{
	INIT_Special, // instance fields
	INIT_Meta,    // metadata fields
};

class PClassInfo
{
public:
	// Zeroes everything, takes the root object's size and appends itself to AllClasses.
	PClassInfo();
	~PClassInfo();
	PClassInfo(const PClassInfo &) = delete;
	PClassInfo &operator=(const PClassInfo &) = delete;

	// ---- registry (dobjtype.cpp) ----
	static void StaticInit();
	static void StaticShutdown();
	void RegisterClass();
	static PClassInfo *FindClass(FName name);
	static PClassInfo *FindClass(const char *name) { return FindClass(FName(name, true)); }
	DObject *CreateNew();
	PClassInfo *CreateDerivedClass(FName name, unsigned size, bool *newlycreated = nullptr, int fileno = 0);
	PClassInfo *FindOrCreatePlaceholder(FName name);
	PClassInfo *NearestNativeClass();
	PClassInfo *FindInAncestry(FName name);

	// The ancestry tests take time logarithmic in the chain's length (see AncestorAtDepth): a long
	// chain of classes asks them of every class in it.
	// The class's last question is remembered: walks and casts ask one class the same one again
	// and again (is it an actor?).
	bool IsDescendantOf(const PClassInfo *ti) const
	{
		if (ti == nullptr) return false;
		if (ti == this) return true;
		if (DescentAsked == ti && DescentValid == LinkGeneration && LinkParent == ParentClass)
			return DescentAnswer;
		const bool answer = AncestorAtDepth(ti->InheritanceDepth()) == ti;
		DescentAsked = ti;
		DescentValid = LinkGeneration;
		DescentAnswer = answer;
		return answer;
	}
	// Through the registered class of that name when there is one (names are unique).
	bool IsDescendantOf(FName name) const;
	bool IsAncestorOf(const PClassInfo *ti) const { return ti != nullptr && ti->IsDescendantOf(this); }
	bool IsPlaceholder() const { return Size == UINT32_MAX; }
	const char *GetTypeName() const { return TypeName.GetChars(); }

	// ---- member tables (classmembers.cpp) ----
	PField *AddField(FName name, PType *type, uint32_t flags, int fileno = 0);
	void BuildSpecialInits();
	void InitSpecialFields(void *addr, const void *defaults, EInitList which) const;
	void DestroySpecialFields(void *addr) const;
	void DestroyMetaFields(void *meta) const;
	const PClassInfo *NextWithInits(EInitList which) const;
	// How many ancestors the class has (0 for the root), and its ancestor that many levels from
	// the root (itself at its own depth; null past it).
	unsigned InheritanceDepth() const;
	const PClassInfo *AncestorAtDepth(unsigned depth) const;
	// Bumped whenever what a class remembers about its ancestors may change (an initialiser list
	// becomes non-empty, an existing class is given another parent): every link is stale then.
	static unsigned LinkGeneration;
	void BuildObjectPointerList();
	void BuildArrayPointerList();
	void BuildMapPointerList();
	// The three pointer lists, built on first use (marking and substitution walk them).
	void EnsurePointerLists()
	{
		if (FlatPointers == nullptr) BuildObjectPointerList();
		if (ArrayPointers == nullptr) BuildArrayPointerList();
		if (MapPointers == nullptr) BuildMapPointerList();
	}
	PSymbol *FindSymbol(FName name, bool searchparents) const;
	static VMFunction *FindFunction(FName clsname, FName funcname);
	// The implementation of the first variant of the function symbol `name` (this class or an
	// ancestor); null when none.
	VMFunction *FindFunctionByName(FName name) const;
	static void FindFunctionAndRemember(VMFunction **pptr, FName clsname, FName funcname);
	int FindVirtualSlot(FName name, FuncVariant *variant, PFunction *parentfunc, bool exactReturnType,
	                    bool relaxedPointerArgs);

	// ---- defined by the actor definitions (gamedata), never called from this library ----
	// The class's ActorInfo at the start of its metadata; null for classes not derived from Actor
	// and for those without metadata.
	ActorInfo *GetActorInfo() const;
	// The state a label path names (Death, Fire for Death.Fire): without `exact`, the deepest
	// label found along the path; with it, null unless every name matched.
	FState *FindState(int numnames, const FName *names, bool exact = false) const;
	// The same for a dotted label text (old death names translated).
	FState *FindStateByString(const char *name, bool exact = false) const;
	// The state a StateLabel value names for `cls` (may be null: only fixed states answer).
	static FState *FindStateByLabelIndex(int label, const PClassInfo *cls, bool exact = false);
	// The class spawned in this class's place: its replacement chain followed to the end, after
	// the current skill's replacement (unless `lookskill` is false) and with the say of `level`'s
	// event handlers (none asked without a level). A chain leading back ends where it started.
	PClassInfo *GetReplacement(FLevelLocals *level, bool lookskill = true);
	// The reverse: the class this one ends up standing in for.
	PClassInfo *GetReplacee(FLevelLocals *level, bool lookskill = true);
	// Enters the class's editor number, spawn ID and conversation ID into the number tables.
	void RegisterIDs();

	// Savegame fields of script classes (Serialize of the symbol tables).
	void WriteScriptFields(FSerializer &ar, const void *addr) const;
	bool ReadScriptFields(FSerializer &ar, void *addr) const;

	// ---- the descriptor, in this order ----
	PClassInfo *ParentClass = nullptr;                // null only for the root class "Object"
	const size_t *Pointers = nullptr;                 // this class's native pointer offsets, ~0-ended
	size_t FlatPointersSize = 0;                      // object pointers of this class and its ancestors
	const FClassPointerEntry *FlatPointers = nullptr; // null until built
	size_t ArrayPointersSize = 0;                     // dynamic arrays of object pointers
	const FClassPointerEntry *ArrayPointers = nullptr;
	size_t MapPointersSize = 0; // maps with object-pointer values
	const FClassPointerEntry *MapPointers = nullptr;
	uint8_t *Defaults = nullptr; // default instance image, or null
	uint8_t *Meta = nullptr;     // per-class metadata block, or null
	uint32_t Size;               // instance size; UINT32_MAX = placeholder
	uint32_t MetaSize = 0;
	FName TypeName; // "Object" for DObject, "Actor" for AActor
	FName SourceLumpName;
	bool bRuntimeClass = false; // made by a script compiler
	bool bDecorateClass = false;
	bool bAbstract = false;
	bool bSealed = false;
	bool bFinal = false;
	bool bOptional = false; // a placeholder that may stay undefined
	// NextWithInits' remembered answers per list kind, valid while their generation is current.
	mutable const PClassInfo *InitLink[2] = {nullptr, nullptr};
	mutable unsigned InitLinkValid[2] = {0, 0};
	// The ancestry links: the depth, a jump pointer further up (skew-binary, so that any
	// ancestor is reached in a logarithmic number of steps), and the parent they were made for.
	mutable unsigned LinkDepth = 0;
	mutable const PClassInfo *LinkJump = nullptr;
	mutable const PClassInfo *LinkParent = nullptr;
	mutable unsigned LinkValid = 0;
	// IsDescendantOf's last question and answer, valid while the links' generation is current.
	mutable const PClassInfo *DescentAsked = nullptr;
	mutable unsigned DescentValid = 0;
	mutable bool DescentAnswer = false;
	void EnsureAncestryLinks() const;
	TDynArray<VMFunction *> Virtuals; // script virtual table, by virtual index
	// Whoever changes any class's Virtuals bumps this, which forgets every remembered override.
	static unsigned VirtualsGeneration;
	// The script overrides native code asked for by name (ScriptVirtualOverride), remembered:
	// the look-up walks the symbol tables, and the play code asks on every move and hit, for
	// every pair of actors a move meets. Each name asked for gets a small number of its own at
	// its first question, which indexes this table.
	struct FOverrideAnswer
	{
		VMFunction *Func = nullptr;
		bool HasSlot = false;
		bool Known = false;
	};
	mutable TDynArray<FOverrideAnswer> OverrideAnswers;
	mutable unsigned OverrideAnswersValid = 0;
	FSpecialInitList MetaInits;
	FSpecialInitList SpecialInits;
	TDynArray<PField *> Fields;
	TDynArray<FName> SealedRestriction;
	PClassType *VMType = nullptr;
	void (*ConstructNative)(void *) = nullptr;

	// ---- registry state ----
	static TDynArray<PClassInfo *> AllClasses; // creation order, sorted by name after StaticInit
	static TMap<FName, PClassInfo *> ClassMap;
	static TDynArray<VMFunction **> FunctionPtrList; // remembered by FindFunctionAndRemember
	static bool bShutdown;                           // set at the end of StaticShutdown
	static bool bVMOperational;                      // all scripts compiled: Destroy calls OnDestroy
};

// Pointer lists, namespace levels and type objects: freed as a whole at StaticShutdown.
extern FMemoryArena ClassDataAllocator;

// A plain root-class object released from the collector, made at StaticInit: a distinguished
// non-null object value (the serializer writes it as -1).
extern DObject *SampleObject;

// The script virtual index of a function that `cls` itself declares; -1 when it declares none.
int GetVirtualIndex(PClassInfo *cls, const char *funcname);
