// Tests of a class descriptor's member tables, with the test playing the script compiler: fields
// added to script classes, the pointer lists the collector and pointer substitution walk, the
// special initialisers, script variables and savegame fields, and the function and virtual-slot
// look-ups (with the script OnDestroy that Destroy calls).
#include <gtest/gtest.h>

#include <string>

#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/memory.h"
#include "objtest_env.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"

// Test classes live at file scope: registration names are program-wide, so they are unique.
class DMemBase : public DObject
{
	DECLARE_CLASS(DMemBase, DObject)
	DECLARE_POINTERS

public:
	// Known to the collector through IMPLEMENT_POINTER and not through a script field. Its entry
	// comes first in the pointer lists of classes under DMemBase and carries no declared type.
	DObject *Link = nullptr;
	// A value other than zero, so a test can tell that the C++ constructor ran and the object was
	// not just cleared memory.
	int Native = 7;
};

// Derives from DObject directly, so a DMemBase object does not fit a pointer declared to this
// class. The substitution test depends on that.
class DMemOther : public DObject
{
	DECLARE_CLASS(DMemOther, DObject)
};

// The native class a test adds a script field to: kept apart from DMemBase, which every other
// test derives from and expects as native code laid it out.
class DMemScriptedNative : public DMemBase
{
	DECLARE_CLASS(DMemScriptedNative, DMemBase)
};

IMPLEMENT_CLASS(DMemBase, false, true)
IMPLEMENT_POINTERS_START(DMemBase)
IMPLEMENT_POINTER(Link)
IMPLEMENT_POINTERS_END
IMPLEMENT_CLASS(DMemOther, false, false)
IMPLEMENT_CLASS(DMemScriptedNative, false, false)

static TDynArray<DObject *> MemRoots;
// Runs during marking and reports the objects a test has pushed to MemRoots. What cannot be
// reached from there, or from another root, is free to be collected.
static void MarkMemRoots()
{
	GC::MarkSlots(MemRoots.Array, MemRoots.Count);
}

// Prepares the object model and the class types, and holds the helpers that make script classes
// and reach their fields. The classes a test makes outlive it, so a test that hangs its own memory
// on a class must take it off again.
class ClassMembersTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ObjTest::EnsureObjectModel();
		// The natives the script classes derive from need their class types, as after compiling.
		NewClassType(RUNTIME_CLASS(DObject));
		NewClassType(RUNTIME_CLASS(DMemBase));
		NewClassType(RUNTIME_CLASS(DMemOther));
		NewClassType(RUNTIME_CLASS(DMemScriptedNative));
		GC::AddMarkerFunc(MarkMemRoots);
		MemRoots.Clear();
	}
	void TearDown() override
	{
		// The roots go first, so the full collection can take the objects the test was holding and
		// the next test does not meet them.
		MemRoots.Clear();
		GC::FullGC();
	}

	// A script class under `parent` with the parent's size, as the compiler makes it before
	// adding fields.
	static PClassInfo *ScriptClass(const char *base, PClassInfo *parent = RUNTIME_CLASS(DMemBase))
	{
		// Class names are registered for the whole program, so a running number is added to keep
		// them apart. The counter is shared by all prefixes: MemFields1 may be followed by
		// MemGrow2.
		static int serial = 0;
		FString name;
		name.Format("%s%d", base, ++serial);
		// The parent's size is copied at this moment. Fields must therefore be added to a parent
		// before its child is made, or the child's fields would overlap them.
		PClassInfo *cls = parent->CreateDerivedClass(FName(name.GetText()), parent->Size);
		EXPECT_NE(cls, nullptr);
		return cls;
	}

	// Reaches a field by its byte offset in the object. T must be the field's real type, as
	// nothing checks it. It does not suit VARF_Meta fields, whose offsets count from the class's
	// Meta block.
	template <class T> static T &At(DObject *obj, const PField *field)
	{
		return *reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(obj) + field->Offset);
	}
};

TEST_F(ClassMembersTest, FieldsAreLaidOutAfterTheParentAndNamesAreUnique)
{
	PClassInfo *cls = ScriptClass("MemFields");
	unsigned base = cls->Size;
	PField *a = cls->AddField(FName("a"), BuiltinUInt8, 0);
	PField *b = cls->AddField(FName("b"), BuiltinSInt32, 0);
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(a->Offset, base);
	// The int is moved up to a multiple of four. With a base of 64, the byte sits at 64 and the
	// class ends at 65, so b goes to (64 + 1 + 3) & ~3 = 68 and the size becomes 72.
	EXPECT_EQ(b->Offset, (base + 1 + 3) & ~3u);
	EXPECT_EQ(cls->Size, b->Offset + 4);
	// A name already taken is refused even with another type, and the refused field leaves no
	// trace in Fields.
	EXPECT_EQ(cls->AddField(FName("a"), BuiltinSInt32, 0), nullptr);
	EXPECT_EQ(cls->Fields.Count, 2u);

	PField *m = cls->AddField(FName("perClass"), BuiltinFloat64, VARF_Meta);
	ASSERT_NE(m, nullptr);
	// Per-class fields have a layout of their own that starts at zero; the object's size is not
	// involved.
	EXPECT_EQ(m->Offset, 0u);
	EXPECT_EQ(cls->MetaSize, 8u);
	EXPECT_EQ(cls->FindSymbol(FName("b"), false), b);
	// Link is a C++ member that was registered by offset alone, so it has no symbol to find.
	EXPECT_EQ(cls->FindSymbol(FName("Link"), false), nullptr);
}

TEST_F(ClassMembersTest, AddingAFieldGrowsTheDefaultsWithZeroes)
{
	PClassInfo *cls = ScriptClass("MemGrow");
	unsigned size = cls->Size;
	cls->Defaults = static_cast<uint8_t *>(M_CheckedMalloc(size));
	// A fill pattern other than zero, so the old bytes can be told from the ones added by growing.
	memset(cls->Defaults, 0xAB, size);
	PField *f = cls->AddField(FName("grown"), BuiltinSInt32, 0);
	ASSERT_NE(f, nullptr);
	// The last old byte must survive the move to a larger block, while the new field beyond it
	// reads as zero.
	EXPECT_EQ(cls->Defaults[size - 1], 0xAB);
	EXPECT_EQ(*reinterpret_cast<int32_t *>(cls->Defaults + f->Offset), 0);
	// A native field is laid out by native code: the block is left alone.
	uint8_t *before = cls->Defaults;
	cls->AddField(FName("nativeOne"), BuiltinSInt32, VARF_Native);
	EXPECT_EQ(cls->Defaults, before);
	// The block came from the test, so the test frees it, and clears the pointer because the class
	// descriptor lives on.
	M_CheckedFree(cls->Defaults);
	cls->Defaults = nullptr;
}

TEST_F(ClassMembersTest, ClassWithOnlyIntegersSharesItsParentsPointerLists)
{
	PClassInfo *parent = RUNTIME_CLASS(DMemBase);
	PClassInfo *cls = ScriptClass("MemInts");
	cls->AddField(FName("x"), BuiltinSInt32, 0);
	cls->AddField(FName("y"), BuiltinSInt32, 0);
	cls->BuildObjectPointerList();
	cls->BuildArrayPointerList();
	cls->BuildMapPointerList();
	// The same address, not an equal copy. A list may thus belong to several classes at once, so
	// it must not be changed or freed through one of them.
	EXPECT_EQ(cls->FlatPointers, parent->FlatPointers);
	// The single entry is Link, inherited from DMemBase.
	EXPECT_EQ(cls->FlatPointersSize, 1u);
	EXPECT_EQ(cls->ArrayPointers, parent->ArrayPointers);
	EXPECT_EQ(cls->MapPointers, parent->MapPointers);
	EXPECT_EQ(cls->ArrayPointersSize, 0u);
	// Building again changes nothing.
	const FClassPointerEntry *list = cls->FlatPointers;
	cls->BuildObjectPointerList();
	EXPECT_EQ(cls->FlatPointers, list);
}

TEST_F(ClassMembersTest, PointerListsStartWithTheParentsEntries)
{
	PClassInfo *cls = ScriptClass("MemPtrs");
	PObjectPointer *toOther = NewObjectPointer(RUNTIME_CLASS(DMemOther));
	PField *p = cls->AddField(FName("target"), toOther, 0);
	PField *arr = cls->AddField(FName("many"), NewDynArray(toOther), 0);
	PField *map = cls->AddField(FName("byNumber"), NewMap(BuiltinSInt32, toOther), 0);
	// This pointer lies in the Meta block. If it got into the object's list, its offset would be
	// applied to the object and hit some other member, so the list must stay at two entries: Link
	// and target.
	cls->AddField(FName("perClassTarget"), toOther, VARF_Meta);
	cls->BuildObjectPointerList();
	cls->BuildArrayPointerList();
	cls->BuildMapPointerList();
	ASSERT_EQ(cls->FlatPointersSize, 2u);
	EXPECT_EQ(cls->FlatPointers[0].first, DMemBase::PointerOffsets[0]);
	// An entry pairs an offset with the declared pointer type. The native entry has no type, and
	// substitution then accepts any object there.
	EXPECT_EQ(cls->FlatPointers[0].second, nullptr);
	EXPECT_EQ(cls->FlatPointers[1].first, p->Offset);
	EXPECT_EQ(cls->FlatPointers[1].second, toOther);
	ASSERT_EQ(cls->ArrayPointersSize, 1u);
	EXPECT_EQ(cls->ArrayPointers[0].first, arr->Offset);
	ASSERT_EQ(cls->MapPointersSize, 1u);
	EXPECT_EQ(cls->MapPointers[0].first, map->Offset);

	// A child adding nothing shares the extended lists.
	PClassInfo *child = ScriptClass("MemPtrsChild", cls);
	child->BuildObjectPointerList();
	EXPECT_EQ(child->FlatPointers, cls->FlatPointers);
}

TEST_F(ClassMembersTest, MarkingFollowsScriptPointersArraysAndMaps)
{
	PClassInfo *cls = ScriptClass("MemMark");
	PObjectPointer *toObj = NewObjectPointer(RUNTIME_CLASS(DObject));
	PField *p = cls->AddField(FName("target"), toObj, 0);
	PField *arr = cls->AddField(FName("many"), NewDynArray(toObj), 0);
	PField *map = cls->AddField(FName("byNumber"), NewMap(BuiltinSInt32, toObj), 0);
	// Arrays and maps need constructing before use, so the list of special fields must be ready
	// before CreateNew. The pointer lists are not built by the test here; marking has to find the
	// fields all the same.
	cls->BuildSpecialInits();

	DObject *holder = cls->CreateNew();
	MemRoots.Push(holder);
	// Three objects are each reachable in one way, through the field, the array or the map. The
	// fourth is referred to by nothing and shows that the collection really does remove objects.
	DObject *viaField = new DMemOther, *viaArray = new DMemOther, *viaMap = new DMemOther,
	        *lost = new DMemOther;
	At<DObject *>(holder, p) = viaField;
	At<TDynArray<DObject *>>(holder, arr).Push(viaArray);
	// Pushed twice so that a slot after the first can be checked later: each element must be
	// cleared, not just the first match.
	At<TDynArray<DObject *>>(holder, arr).Push(viaArray);
	At<KSMapI32_Obj>(holder, map).Insert(5, viaMap);
	GC::FullGC();
	EXPECT_TRUE(ObjTest::InObjectList(viaField));
	EXPECT_TRUE(ObjTest::InObjectList(viaArray));
	EXPECT_TRUE(ObjTest::InObjectList(viaMap));
	EXPECT_FALSE(ObjTest::InObjectList(lost));

	// Pointers to destroyed objects are cleared wherever marking finds them.
	viaField->Destroy();
	viaArray->Destroy();
	viaMap->Destroy();
	GC::FullGC();
	EXPECT_EQ(At<DObject *>(holder, p), nullptr);
	EXPECT_EQ(At<TDynArray<DObject *>>(holder, arr).Array[1], nullptr);
	// The key stays in the map with a null value; it is not removed. Otherwise CheckKey would have
	// no value to point to.
	EXPECT_EQ(*At<KSMapI32_Obj>(holder, map).CheckKey(5), nullptr);
}

TEST_F(ClassMembersTest, PointerSubstitutionHonoursDeclaredTypes)
{
	PClassInfo *cls = ScriptClass("MemSubst");
	PField *typed = cls->AddField(FName("other"), NewObjectPointer(RUNTIME_CLASS(DMemOther)), 0);
	PField *arr = cls->AddField(FName("others"), NewDynArray(NewObjectPointer(RUNTIME_CLASS(DMemOther))), 0);
	PField *map = cls->AddField(FName("otherMap"),
	                            NewMap(BuiltinSInt32, NewObjectPointer(RUNTIME_CLASS(DMemOther))), 0);
	cls->BuildSpecialInits();
	DObject *holder = cls->CreateNew();
	DObject *oldObj = new DMemOther, *fits = new DMemOther, *misfit = new DMemBase;
	// Puts oldObj back in all four places. The array is emptied first so it keeps one element, and
	// inserting key 1 again replaces its value, so the expected counts hold in each round.
	auto reset = [&]
	{
		static_cast<DMemBase *>(holder)->Link = oldObj;
		At<DObject *>(holder, typed) = oldObj;
		At<TDynArray<DObject *>>(holder, arr).Clear();
		At<TDynArray<DObject *>>(holder, arr).Push(oldObj);
		At<KSMapI32_Obj>(holder, map).Insert(1, oldObj);
	};

	reset();
	// The result counts replaced slots: Link, the typed field, one array element and one map
	// value.
	EXPECT_EQ(holder->PointerSubstitution(oldObj, fits, false), 4u);
	EXPECT_EQ(At<DObject *>(holder, typed), fits);
	EXPECT_EQ(At<TDynArray<DObject *>>(holder, arr).Array[0], fits);
	EXPECT_EQ(*At<KSMapI32_Obj>(holder, map).CheckKey(1), fits);

	// A DMemBase cannot stand where DMemOther is declared; the untyped native pointer takes it.
	reset();
	// With the last argument false, slots that cannot hold the new object keep the old one and are
	// not counted, so Link alone makes 1.
	EXPECT_EQ(holder->PointerSubstitution(oldObj, misfit, false), 1u);
	EXPECT_EQ(static_cast<DMemBase *>(holder)->Link, misfit);
	EXPECT_EQ(At<DObject *>(holder, typed), oldObj);
	reset();
	// With the last argument true, slots that cannot hold the new object are set to null instead.
	// They count as changed: Link plus three cleared slots makes 4.
	EXPECT_EQ(holder->PointerSubstitution(oldObj, misfit, true), 4u);
	EXPECT_EQ(At<DObject *>(holder, typed), nullptr);
	EXPECT_EQ(At<TDynArray<DObject *>>(holder, arr).Array[0], nullptr);
	EXPECT_EQ(*At<KSMapI32_Obj>(holder, map).CheckKey(1), nullptr);

	// Null fits every declared pointer type.
	reset();
	EXPECT_EQ(holder->PointerSubstitution(oldObj, nullptr, false), 4u);
	EXPECT_EQ(At<DObject *>(holder, typed), nullptr);
	holder->Destroy();
}

TEST_F(ClassMembersTest, OnlyScriptDeclaredFieldsAreConstructed)
{
	// Native constructors build the native fields; a field a script adds to a native class (a
	// string of the engine's actor class) is constructed from the native class's own list, in its
	// objects and in those of its script subclasses.
	PClassInfo *native = RUNTIME_CLASS(DMemScriptedNative);
	PField *added = native->AddField(FName("addedtext"), BuiltinString, 0);
	ASSERT_NE(added, nullptr);
	native->BuildSpecialInits();
	ASSERT_EQ(native->SpecialInits.Count, 1u);
	EXPECT_EQ(native->SpecialInits.Array[0].second, int(added->Offset));
	// Made after the native class got its extra field, so the copied size already covers that
	// field and "text" is placed behind it.
	PClassInfo *cls = ScriptClass("MemStrings", native);
	PField *s = cls->AddField(FName("text"), BuiltinString, 0);
	PField *n = cls->AddField(FName("number"), BuiltinSInt32, 0);
	cls->BuildSpecialInits();
	// The class's list names just its own string. The inherited string comes from the native
	// class's list, and the integer needs no construction, so it is left out.
	ASSERT_EQ(cls->SpecialInits.Count, 1u);
	EXPECT_EQ(cls->SpecialInits.Array[0].first, BuiltinString);
	EXPECT_EQ(cls->SpecialInits.Array[0].second, int(s->Offset));

	DObject *nativeObj = native->CreateNew();
	EXPECT_EQ(static_cast<DMemBase *>(nativeObj)->Native, 7);
	EXPECT_STREQ(At<FString>(nativeObj, added).GetText(), "");
	At<FString>(nativeObj, added) = "a string of the native object";
	DObject *obj = cls->CreateNew();
	EXPECT_EQ(static_cast<DMemBase *>(obj)->Native, 7);
	// Still empty after the first object's string was assigned, so each object has a string of its
	// own.
	EXPECT_STREQ(At<FString>(obj, added).GetText(), "");
	FString &text = At<FString>(obj, s);
	EXPECT_STREQ(text.GetText(), "");
	text = "a string that must be released with its object";
	EXPECT_EQ(At<int32_t>(obj, n), 0);

	// Measured once both strings hold text. Destroy and the collection must then bring the total
	// down.
	int64_t before = HeapBytesInUse.load();
	obj->Destroy();
	nativeObj->Destroy();
	GC::FullGC();
	// The objects and their strings are gone.
	EXPECT_LT(HeapBytesInUse.load(), before);
	native->SpecialInits.Clear();
}

TEST_F(ClassMembersTest, NewObjectsCopyTheDefaultsAndTheirTransientBit)
{
	PClassInfo *cls = ScriptClass("MemDefaults");
	// As the game's class-defaults set-up does: a native object built in the block and taken
	// out of the collector.
	cls->Defaults = static_cast<uint8_t *>(M_CheckedCalloc(cls->Size, 1));
	// The parent's native constructor builds the object part in place, inside the defaults block.
	// It takes the parent because the script class adds no C++ code of its own.
	cls->ParentClass->ConstructNative(cls->Defaults);
	DObject *image = reinterpret_cast<DObject *>(cls->Defaults);
	image->Release();
	// Defaults exists already, so adding a field grows the block and may move it. Pointers into
	// it, such as `image`, must be taken again afterwards.
	PField *s = cls->AddField(FName("name"), BuiltinString, 0);
	PField *n = cls->AddField(FName("count"), BuiltinSInt32, 0);
	cls->BuildSpecialInits();
	*reinterpret_cast<FString *>(cls->Defaults + s->Offset) = "from the defaults";
	*reinterpret_cast<int32_t *>(cls->Defaults + n->Offset) = 42;
	image = reinterpret_cast<DObject *>(cls->Defaults); // the block may have moved while growing
	image->ObjectFlags |= OF_Transient;

	DObject *obj = cls->CreateNew();
	EXPECT_STREQ(At<FString>(obj, s).GetText(), "from the defaults");
	EXPECT_EQ(At<int32_t>(obj, n), 42);
	EXPECT_TRUE(obj->ObjectFlags & OF_Transient);
	EXPECT_EQ(obj->GetClass(), cls);
	obj->Destroy();
	GC::FullGC();
	// Freeing raw memory runs no destructors, so the string in the block has to be destroyed first
	// or its text would leak.
	cls->DestroySpecialFields(cls->Defaults);
	M_CheckedFree(cls->Defaults);
	cls->Defaults = nullptr;
}

TEST_F(ClassMembersTest, ScriptVariablesAreFoundByNameAndType)
{
	PClassInfo *cls = ScriptClass("MemVars");
	PField *health = cls->AddField(FName("lifeLeft"), BuiltinSInt32, 0);
	PField *meta = cls->AddField(FName("maxHealth"), BuiltinSInt32, VARF_Meta);
	// A per-class variable's address is Meta plus its offset, so the block must exist before the
	// look-up below.
	cls->Meta = static_cast<uint8_t *>(M_CheckedCalloc(cls->MetaSize, 1));
	DObject *obj = cls->CreateNew();
	EXPECT_EQ(obj->GetScriptVariable(FName("lifeLeft"), BuiltinSInt32), &At<int32_t>(obj, health));
	// A null type means that the name alone decides.
	EXPECT_EQ(obj->GetScriptVariable(FName("lifeLeft"), nullptr), &At<int32_t>(obj, health));
	EXPECT_EQ(obj->GetScriptVariable(FName("maxHealth"), BuiltinSInt32), cls->Meta + meta->Offset);
	// A variable of another type is reported with the same words as one that does not exist.
	std::string expected = std::string("Variable lifeLeft not found in ") + cls->TypeName.GetChars() + "\n";
	for (PType *wrong : {static_cast<PType *>(BuiltinFloat64), static_cast<PType *>(BuiltinString)})
	{
		try
		{
			obj->GetScriptVariable(FName("lifeLeft"), wrong);
			// Reached only if no error was thrown, since the throw would skip it.
			ADD_FAILURE() << "no error";
		}
		catch (const CRecoverableError &err)
		{
			EXPECT_EQ(std::string(err.what()), expected);
		}
	}
	EXPECT_THROW(obj->GetScriptVariable(FName("noSuchVariable"), nullptr), CRecoverableError);
	obj->Destroy();
	M_CheckedFree(cls->Meta);
	cls->Meta = nullptr;
}

TEST_F(ClassMembersTest, ScriptFieldsAreSavedPerClassAndLoadedBack)
{
	PClassInfo *cls = ScriptClass("MemSave");
	PField *health = cls->AddField(FName("lifeLeft"), BuiltinSInt32, 0);
	// Marked transient so that the saved text can be searched for its name and must not contain
	// it.
	cls->AddField(FName("scratchpad"), BuiltinSInt32, VARF_Transient);
	PClassInfo *child = ScriptClass("MemSaveChild", cls);
	PField *armor = child->AddField(FName("shieldLeft"), BuiltinSInt32, 0);
	DObject *obj = child->CreateNew();
	At<int32_t>(obj, health) = 55;
	At<int32_t>(obj, armor) = 12;

	FSerializer writer;
	ASSERT_TRUE(writer.OpenWriter(false));
	writer.BeginObject("obj");
	writer.AddString("classtype", child->TypeName.GetChars());
	obj->SerializeScriptFields(writer);
	writer.EndObject();
	std::string text = writer.GetOutput();
	writer.Close();
	// Each class has an object of its own, keyed by class name, which holds just the fields that
	// class added. For a class named MemSave1 this is "class:MemSave1":{"lifeLeft":55}, and the
	// child's entry does not repeat lifeLeft.
	std::string parentKey = std::string("\"class:") + cls->TypeName.GetChars() + "\":{\"lifeLeft\":55}";
	std::string childKey = std::string("\"class:") + child->TypeName.GetChars() + "\":{\"shieldLeft\":12}";
	EXPECT_NE(text.find(parentKey), std::string::npos) << text;
	EXPECT_NE(text.find(childKey), std::string::npos) << text;
	EXPECT_LT(text.find(parentKey), text.find(childKey)) << "ancestors first";
	EXPECT_EQ(text.find("scratchpad"), std::string::npos);
	EXPECT_EQ(text.find("class:MemBase"), std::string::npos) << "a native class declares no script fields";

	// A fresh object, so the 55 and 12 checked below can only have come from the text.
	DObject *loaded = child->CreateNew();
	FSerializer reader;
	ASSERT_TRUE(reader.OpenReader(text.c_str(), text.size()));
	ASSERT_TRUE(reader.BeginObject("obj"));
	loaded->SerializeScriptFields(reader);
	reader.EndObject();
	reader.Close();
	EXPECT_EQ(At<int32_t>(loaded, health), 55);
	EXPECT_EQ(At<int32_t>(loaded, armor), 12);
	obj->Destroy();
	loaded->Destroy();
}

TEST_F(ClassMembersTest, LoadingSkipsClassesThatAreNoLongerAncestors)
{
	PClassInfo *cls = ScriptClass("MemLoad");
	PField *health = cls->AddField(FName("lifeLeft"), BuiltinSInt32, 0);
	DObject *obj = cls->CreateNew();
	std::string name = cls->TypeName.GetChars();
	// "obj" has an entry for MemOther, which is not an ancestor, and one for the class itself. The
	// two lifeLeft values differ, 1 and 9, to show which was read. "bad" has the field directly,
	// without a class object around it.
	std::string text = "{\"obj\":{\"classtype\":\"" + name +
	                   "\",\"class:MemOther\":{\"lifeLeft\":1},\"class:" + name +
	                   "\":{\"lifeLeft\":9}},\"bad\":{\"lifeLeft\":3}}";

	// Raised for the messages expected below and put back at the end, as the level is global.
	int level = DeveloperLevel;
	DeveloperLevel = 1;
	ObjTest::FCapture capture;
	FSerializer reader;
	ASSERT_TRUE(reader.OpenReader(text.c_str(), text.size()));
	ASSERT_TRUE(reader.BeginObject("obj"));
	// An unknown superclass is reported and passed over, and the read still counts as a success:
	// lifeLeft becomes 9, not 1.
	EXPECT_TRUE(cls->ReadScriptFields(reader, obj));
	reader.EndObject();
	EXPECT_EQ(At<int32_t>(obj, health), 9);
	EXPECT_EQ(capture.Take(), "Unknown superclass MemOther of class " + name + "\n");

	ASSERT_TRUE(reader.BeginObject("bad"));
	// A plain value where a class's object belongs makes the read fail, unlike the unknown
	// superclass above, and it adds to the reader's error count.
	EXPECT_FALSE(cls->ReadScriptFields(reader, obj));
	reader.EndObject();
	EXPECT_EQ(capture.Take(),
	          "\x1cGtrying to read user variables but got a non-object (first key is 'lifeLeft')\n");
	EXPECT_EQ(reader.ErrorCount, 1);
	// The counted error comes back as an exception on closing, so loading such text cannot pass
	// unnoticed.
	EXPECT_THROW(reader.Close(), CRecoverableError);
	DeveloperLevel = level;
	obj->Destroy();
}

// ---- functions and virtual slots ----

static VMFunction *MakeFunction(PClassInfo *cls, const char *name, PPrototype *proto,
                                TDynArray<uint32_t> argflags, VMNativeCallFunc routine = nullptr,
                                int virtualIndex = -1)
{
	VMNativeFunction *impl = new VMNativeFunction(routine, FName(name));
	impl->Proto = proto;
	if (virtualIndex >= 0)
	{
		// The slot number is kept in the function, and the function in the table, so the two must
		// agree. The table grows only if the slot lies beyond its end: slot 1 in a table of one
		// makes it two long.
		impl->VirtualIndex = unsigned(virtualIndex);
		if (cls->Virtuals.Count <= unsigned(virtualIndex)) cls->Virtuals.Resize(virtualIndex + 1);
		cls->Virtuals.Array[virtualIndex] = impl;
	}
	// The symbol and the virtual table lead to the same implementation: look-ups by name go
	// through the symbol, calls through the slot.
	PFunction *func = new PFunction(cls->VMType, FName(name));
	TDynArray<FName> argnames;
	for (unsigned i = 0; i < argflags.Count; i++)
	{
		// The arguments get no name, which the override test uses to recognise one taken over from
		// here.
		argnames.Push(FName(NAME_None));
	}
	func->AddVariant(proto, argflags, argnames, impl, VARF_Method | VARF_Virtual, 0);
	cls->VMType->Symbols.AddSymbol(func);
	return impl;
}

static PPrototype *Proto(std::initializer_list<PType *> rets, std::initializer_list<PType *> args)
{
	return NewPrototype(TDynArray<PType *>(rets), TDynArray<PType *>(args));
}

TEST_F(ClassMembersTest, FunctionsAreFoundThroughTheClassAndItsAncestors)
{
	PClassInfo *cls = ScriptClass("MemFuncs");
	PClassInfo *child = ScriptClass("MemFuncsChild", cls);
	PType *self = NewPointer(cls->VMType);
	VMFunction *tick = MakeFunction(cls, "Tick", Proto({}, {self}), {0}, nullptr, 0);
	// A symbol that exists but is not a function: FindFunction must answer null and not treat the
	// field as one.
	cls->AddField(FName("notAFunction"), BuiltinSInt32, 0);

	EXPECT_EQ(PClassInfo::FindFunction(cls->TypeName, FName("Tick")), tick);
	// Found from the child, though the function belongs to its parent, and with different letter
	// case.
	EXPECT_EQ(PClassInfo::FindFunction(child->TypeName, FName("tick")), tick);
	EXPECT_EQ(PClassInfo::FindFunction(cls->TypeName, FName("notAFunction")), nullptr);
	EXPECT_EQ(PClassInfo::FindFunction(FName("NoSuchClassHere"), FName("Tick")), nullptr);
	EXPECT_EQ(GetVirtualIndex(cls, "Tick"), 0);

	unsigned remembered = PClassInfo::FunctionPtrList.Count;
	// A marker value that is compared and not followed. A failed look-up must leave the variable
	// as it was and remember nothing.
	VMFunction *var = reinterpret_cast<VMFunction *>(uintptr_t(0x1234));
	PClassInfo::FindFunctionAndRemember(&var, FName("NoSuchClassHere"), FName("Tick"));
	EXPECT_EQ(var, reinterpret_cast<VMFunction *>(uintptr_t(0x1234)));
	EXPECT_EQ(PClassInfo::FunctionPtrList.Count, remembered);
	// Static because FunctionPtrList keeps the variable's address after the test has ended; a
	// local would leave it pointing into a dead stack frame.
	static VMFunction *kept = nullptr;
	PClassInfo::FindFunctionAndRemember(&kept, child->TypeName, FName("Tick"));
	EXPECT_EQ(kept, tick);
	ASSERT_EQ(PClassInfo::FunctionPtrList.Count, remembered + 1);
	EXPECT_EQ(PClassInfo::FunctionPtrList.Array[remembered], &kept);
}

TEST_F(ClassMembersTest, OverrideSearchMatchesPrototypesAndCompletesOptionalArguments)
{
	PClassInfo *cls = ScriptClass("MemVirt");
	PType *self = NewPointer(cls->VMType);
	PType *obj = NewPointer(RUNTIME_CLASS(DMemOther)->VMType);
	PType *constObj = NewPointer(RUNTIME_CLASS(DMemOther)->VMType, true);
	// Takes slot 0, so the slot expected for Hit is 1 and cannot be confused with a default of
	// zero.
	MakeFunction(cls, "Other", Proto({}, {self}), {0}, nullptr, 0);
	VMFunction *hit = MakeFunction(cls, "Hit", Proto({BuiltinSInt32}, {self, obj, BuiltinFloat64}),
	                               {0, 0, VARF_Optional}, nullptr, 1);
	PFunction *parentHit = static_cast<PFunction *>(cls->FindSymbol(FName("Hit"), false));
	ASSERT_NE(parentHit, nullptr);
	ASSERT_EQ(cls->Virtuals.Array[1], hit);

	// Made after both functions were added, so it starts with the parent's two slots.
	PClassInfo *child = ScriptClass("MemVirtChild", cls);
	ASSERT_EQ(child->Virtuals.Count, 2u);
	PType *childSelf = NewPointer(child->VMType);

	// Builds a variant as the compiler would hand it over. There must be one flag for each
	// argument of the prototype. The name "arg" sets given arguments apart from one filled in
	// later, which is unnamed.
	auto variant = [](PPrototype *proto, std::initializer_list<uint32_t> flags)
	{
		FuncVariant v;
		v.Proto = proto;
		for (uint32_t f : flags)
		{
			v.ArgFlags.Push(f);
			v.ArgNames.Push(FName("arg"));
		}
		return v;
	};

	FuncVariant same = variant(Proto({BuiltinSInt32}, {childSelf, obj, BuiltinFloat64}), {0, 0, 0});
	// Matches although the first argument is a pointer to the child and not the parent: the type
	// of self may differ. The last argument's missing optional flag does not matter either.
	EXPECT_EQ(child->FindVirtualSlot(FName("Hit"), &same, parentHit, true, false), 1);
	FuncVariant wrongArg =
	    variant(Proto({BuiltinSInt32}, {childSelf, BuiltinSInt32, BuiltinFloat64}), {0, 0, 0});
	EXPECT_EQ(child->FindVirtualSlot(FName("Hit"), &wrongArg, parentHit, true, false), -1);
	FuncVariant wrongReturns = variant(Proto({}, {childSelf, obj, BuiltinFloat64}), {0, 0, 0});
	EXPECT_EQ(child->FindVirtualSlot(FName("Hit"), &wrongReturns, parentHit, true, false), -1);
	EXPECT_EQ(child->FindVirtualSlot(FName("Miss"), &same, parentHit, true, false), -1);

	// A read-only pointer to the same class only matches with relaxed pointer arguments.
	FuncVariant relaxed = variant(Proto({BuiltinSInt32}, {childSelf, constObj, BuiltinFloat64}), {0, 0, 0});
	EXPECT_EQ(child->FindVirtualSlot(FName("Hit"), &relaxed, parentHit, true, false), -1);
	EXPECT_EQ(child->FindVirtualSlot(FName("Hit"), &relaxed, parentHit, true, true), 1);

	// Leaving out the optional last argument: the variant is completed from the parent.
	FuncVariant shorter = variant(Proto({BuiltinSInt32}, {childSelf, obj}), {0, 0});
	// The look-up changes the variant it is given. Two arguments become three: the float type and
	// its optional flag are taken from the parent's Hit.
	EXPECT_EQ(child->FindVirtualSlot(FName("Hit"), &shorter, parentHit, true, false), 1);
	ASSERT_EQ(shorter.Proto->ArgumentTypes.Count, 3u);
	EXPECT_EQ(shorter.Proto->ArgumentTypes.Array[2], BuiltinFloat64);
	// The override keeps its own self type, so the parent's prototype is not simply put in its
	// place.
	EXPECT_EQ(shorter.Proto->ArgumentTypes.Array[0], childSelf);
	ASSERT_EQ(shorter.ArgFlags.Count, 3u);
	EXPECT_EQ(shorter.ArgFlags.Array[2], uint32_t(VARF_Optional));
	ASSERT_EQ(shorter.ArgNames.Count, 3u);
	EXPECT_EQ(shorter.ArgNames.Array[2], FName(NAME_None));

	// Leaving out a required argument fails.
	FuncVariant tooShort = variant(Proto({BuiltinSInt32}, {childSelf}), {0});
	// The missing second argument is not optional, so the search fails and the variant stays as it
	// was passed, with one argument.
	EXPECT_EQ(child->FindVirtualSlot(FName("Hit"), &tooShort, parentHit, true, false), -1);
	EXPECT_EQ(tooShort.Proto->ArgumentTypes.Count, 1u);
}

// Written by ScriptOnDestroy and read by the test below, as a native routine has no other way to
// report back here.
static DObject *OnDestroySelf = nullptr;
static int OnDestroyScriptCalls = 0;
static int EmptyOnDestroy(VMValue *, int, VMReturn *, int)
{
	return 0;
}
// Records the object only when exactly one argument arrives, so comparing OnDestroySelf with the
// object checks the argument count too.
static int ScriptOnDestroy(VMValue *params, int numparams, VMReturn *, int)
{
	OnDestroyScriptCalls++;
	OnDestroySelf = numparams == 1 ? static_cast<DObject *>(params[0].a) : nullptr;
	return 0;
}

TEST_F(ClassMembersTest, DestroyCallsTheScriptOnDestroyWhileTheVMIsOperational)
{
	PClassInfo *root = RUNTIME_CLASS(DObject);
	// The root class is shared by the whole program, so the function is added just once. Taking
	// the current table length as its slot puts it at the end and leaves existing slots alone.
	if (root->FindSymbol(FName("OnDestroy"), false) == nullptr)
	{
		MakeFunction(root, "OnDestroy", Proto({}, {NewPointer(root->VMType)}), {0}, EmptyOnDestroy,
		             int(root->Virtuals.Count));
	}
	int index = GetVirtualIndex(root, "OnDestroy");
	ASSERT_GE(index, 0);
	// As the compiler would: the native class inherits the root's table, the script class
	// overrides the slot.
	RUNTIME_CLASS(DMemOther)->Virtuals = root->Virtuals;
	// The new class copies the table, so DMemOther must have it before this call.
	PClassInfo *cls = ScriptClass("MemDestroy", RUNTIME_CLASS(DMemOther));
	ASSERT_GT(cls->Virtuals.Count, unsigned(index));
	// Only the slot is replaced and no symbol is added, so a call that reaches ScriptOnDestroy
	// must have gone through the virtual table.
	cls->Virtuals.Array[index] = new VMNativeFunction(ScriptOnDestroy, FName("OnDestroy"));

	OnDestroyScriptCalls = 0;
	DObject *obj = cls->CreateNew();
	obj->Destroy();
	EXPECT_EQ(OnDestroyScriptCalls, 0) << "not before the VM is operational";
	PClassInfo::bVMOperational = true;
	obj->Destroy();
	EXPECT_EQ(OnDestroyScriptCalls, 1);
	EXPECT_EQ(OnDestroySelf, obj);
	// The inherited empty handler runs, and a class without the slot calls nothing.
	DObject *plain = RUNTIME_CLASS(DMemOther)->CreateNew();
	plain->Destroy();
	DObject *none = RUNTIME_CLASS(DMemBase)->CreateNew();
	none->Destroy();
	EXPECT_EQ(OnDestroyScriptCalls, 1);
	// The flag is global: left on, destroying objects in other tests would call script handlers.
	PClassInfo::bVMOperational = false;
}
