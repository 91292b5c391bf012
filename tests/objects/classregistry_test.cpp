// Tests of the class registry: native registration and look-up by name, instance creation, script
// classes and placeholders, the "dumpclasses" listing and a full shutdown and restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <string>

#include "framework/utility/engineerrors.h"
#include "objtest_env.h"
#include "framework/scriptruntime/objects/symbols.h"

// Test classes live at file scope: registration names are program-wide, so they are unique.
// A small native tree: RegTreeA with children RegTreeB and RegTreeC, and RegTreeD under B.
class DRegTreeA : public DObject
{
	DECLARE_CLASS(DRegTreeA, DObject)
public:
	int Value = 7;
};
class DRegTreeB : public DRegTreeA
{
	DECLARE_CLASS(DRegTreeB, DRegTreeA)
};
class DRegTreeC : public DRegTreeA
{
	DECLARE_CLASS(DRegTreeC, DRegTreeA)
};
class DRegTreeD : public DRegTreeB
{
	DECLARE_CLASS(DRegTreeD, DRegTreeB)
public:
	double Extra = 0;
};
// Only the listing test uses this tree, so nothing else hangs classes under it:
// DumpA with children DumpB and DumpC, and DumpD under DumpB.
class DDumpA : public DObject
{
	DECLARE_CLASS(DDumpA, DObject)
};
class DDumpB : public DDumpA
{
	DECLARE_CLASS(DDumpB, DDumpA)
};
class DDumpC : public DDumpA
{
	DECLARE_CLASS(DDumpC, DDumpA)
};
class DDumpD : public DDumpB
{
	DECLARE_CLASS(DDumpD, DDumpB)
};
class DRegAbstract : public DObject
{
	DECLARE_CLASS(DRegAbstract, DObject)
};

class ClassRegistryTest : public ::testing::Test
{
protected:
	void SetUp() override { ObjTest::EnsureObjectModel(); }
	void TearDown() override { GC::FullGC(); }
};

// A class name no earlier run of a test has used (tests may be repeated in one process).
static FName FreshName(const char *base)
{
	static int serial = 0;
	FString name;
	name.Format("%s%d", base, ++serial);
	return FName(name.GetText());
}

static std::string ErrorOf(void (*f)())
{
	try
	{
		f();
	}
	catch (const CRecoverableError &err)
	{
		return err.what();
	}
	return "(no error)";
}
IMPLEMENT_CLASS(DRegTreeA, false, false)
IMPLEMENT_CLASS(DRegTreeB, false, false)
IMPLEMENT_CLASS(DRegTreeC, false, false)
IMPLEMENT_CLASS(DRegTreeD, false, false)
IMPLEMENT_CLASS(DRegAbstract, true, false)
IMPLEMENT_CLASS(DDumpA, false, false)
IMPLEMENT_CLASS(DDumpB, false, false)
IMPLEMENT_CLASS(DDumpC, false, false)
IMPLEMENT_CLASS(DDumpD, false, false)

using ObjTest::RunCommand;

TEST_F(ClassRegistryTest, NativeClassesAreFoundByNameIgnoringCase)
{
	PClassInfo *root = RUNTIME_CLASS(DObject);
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(root->TypeName, FName("Object"));
	EXPECT_EQ(root->ParentClass, nullptr);
	for (const char *name : {"Object", "object", "OBJECT"})
	{
		EXPECT_EQ(PClassInfo::FindClass(name), root) << name;
	}
	for (const char *name : {"RegTreeD", "regtreed", "REGTREED"})
	{
		EXPECT_EQ(PClassInfo::FindClass(name), RUNTIME_CLASS(DRegTreeD)) << name;
	}
	EXPECT_EQ(PClassInfo::FindClass(FName(NAME_None)), nullptr);
	// The registration name keeps its first letter; the class name drops it.
	EXPECT_EQ(PClassInfo::FindClass("DRegTreeD"), nullptr);
	EXPECT_EQ(PClassInfo::FindClass("NoSuchClassAnywhere"), nullptr);

	PClassInfo *d = RUNTIME_CLASS(DRegTreeD);
	EXPECT_EQ(d->ParentClass, RUNTIME_CLASS(DRegTreeB));
	EXPECT_EQ(d->ParentClass->ParentClass, RUNTIME_CLASS(DRegTreeA));
	EXPECT_EQ(d->Size, sizeof(DRegTreeD));
	EXPECT_FALSE(d->bRuntimeClass);
	EXPECT_NE(d->ConstructNative, nullptr);
	EXPECT_EQ(RUNTIME_CLASS(DRegAbstract)->ConstructNative, nullptr);
	EXPECT_EQ(d->FindInAncestry(FName("RegTreeA")), RUNTIME_CLASS(DRegTreeA));
	EXPECT_EQ(d->FindInAncestry(FName("RegTreeC")), nullptr);
	EXPECT_EQ(d->NearestNativeClass(), d);
}

TEST_F(ClassRegistryTest, AllClassesAreSortedByName)
{
	auto &all = PClassInfo::AllClasses;
	ASSERT_GT(all.Count, 5u);
	// Only the natives are sorted: classes made later are appended.
	unsigned natives = 0;
	while (natives < all.Count && !all.Array[natives]->bRuntimeClass)
	{
		natives++;
	}
	for (unsigned i = 1; i < natives; i++)
	{
		EXPECT_LT(strcmp(all.Array[i - 1]->TypeName.GetChars(), all.Array[i]->TypeName.GetChars()), 0);
	}
	EXPECT_NE(SampleObject, nullptr);
	EXPECT_TRUE(SampleObject->ObjectFlags & OF_Released);
	EXPECT_EQ(SampleObject->GetClass(), RUNTIME_CLASS(DObject));
}

TEST_F(ClassRegistryTest, CreateNewBuildsAnObjectOfTheClass)
{
	DObject *obj = RUNTIME_CLASS(DRegTreeD)->CreateNew();
	ASSERT_NE(obj, nullptr);
	EXPECT_EQ(obj->GetClass(), RUNTIME_CLASS(DRegTreeD));
	EXPECT_EQ(static_cast<DRegTreeD *>(obj)->Value, 7); // the native constructor ran
	EXPECT_EQ(GC::Root, obj);
	obj->Destroy();

	EXPECT_EQ(ErrorOf([] { RUNTIME_CLASS(DRegAbstract)->CreateNew(); }),
	          "Attempt to instantiate abstract class RegAbstract.");
	// "Symbol" is a native class without a constructor.
	PClassInfo *symbol = PClassInfo::FindClass("Symbol");
	ASSERT_NE(symbol, nullptr);
	EXPECT_EQ(ErrorOf([] { PClassInfo::FindClass("Symbol")->CreateNew(); }),
	          "Attempt to instantiate abstract class Symbol.");
}

TEST_F(ClassRegistryTest, DuplicateRegistrationIsRefused)
{
	EXPECT_EQ(ErrorOf(
	              []
	              {
		              PClassInfo *dup = new PClassInfo;
		              dup->TypeName = FName("RegTreeA");
		              PClassInfo::AllClasses.Pop(); // keep the registry's list clean whatever happens
		              try
		              {
			              dup->RegisterClass();
		              }
		              catch (...)
		              {
			              delete dup;
			              throw;
		              }
	              }),
	          "Tried to register class 'RegTreeA' more than once.\n");
	EXPECT_EQ(PClassInfo::FindClass("RegTreeA"), RUNTIME_CLASS(DRegTreeA));
}

TEST_F(ClassRegistryTest, DerivedClassUnderATakenNameIsRefused)
{
	unsigned count = PClassInfo::AllClasses.Count;
	bool created = true;
	EXPECT_EQ(RUNTIME_CLASS(DObject)->CreateDerivedClass(FName("RegTreeB"), 64, &created), nullptr);
	EXPECT_FALSE(created);
	EXPECT_EQ(PClassInfo::AllClasses.Count, count);
	EXPECT_EQ(PClassInfo::FindClass("RegTreeB"), RUNTIME_CLASS(DRegTreeB));
}

TEST_F(ClassRegistryTest, ScriptClassDerivesFromANativeOne)
{
	PClassInfo *base = RUNTIME_CLASS(DRegTreeA);
	bool created = false;
	FName kid = FreshName("RegScriptKid");
	PClassInfo *cls = base->CreateDerivedClass(kid, base->Size + 16, &created);
	ASSERT_NE(cls, nullptr);
	EXPECT_TRUE(created);
	EXPECT_TRUE(cls->bRuntimeClass);
	EXPECT_EQ(cls->ParentClass, base);
	EXPECT_EQ(cls->Size, base->Size + 16);
	EXPECT_EQ(cls->ConstructNative, base->ConstructNative);
	EXPECT_NE(cls->VMType, nullptr);
	EXPECT_EQ(PClassInfo::FindClass(kid), cls);
	EXPECT_EQ(cls->NearestNativeClass(), base);

	DObject *obj = cls->CreateNew();
	EXPECT_EQ(obj->GetClass(), cls);
	EXPECT_EQ(obj->StaticClass(), base);
	EXPECT_EQ(static_cast<DRegTreeA *>(obj)->Value, 7);
	obj->Destroy();
}

TEST_F(ClassRegistryTest, PlaceholderKeepsItsDescriptorWhenDefined)
{
	PClassInfo *a = RUNTIME_CLASS(DRegTreeA);
	static FName later;
	later = FreshName("RegLaterDefined");
	PClassInfo *ph = a->FindOrCreatePlaceholder(later);
	ASSERT_NE(ph, nullptr);
	EXPECT_TRUE(ph->IsPlaceholder());
	EXPECT_TRUE(ph->bRuntimeClass);
	EXPECT_EQ(ph->ParentClass, a);
	EXPECT_EQ(a->FindOrCreatePlaceholder(later), ph);
	EXPECT_EQ(a->FindOrCreatePlaceholder(FName("RegTreeC")), RUNTIME_CLASS(DRegTreeC));
	EXPECT_EQ(a->FindOrCreatePlaceholder(FName(NAME_None)), nullptr);
	EXPECT_EQ(ErrorOf([] { PClassInfo::FindClass(later)->CreateNew(); }),
	          "Attempt to instantiate abstract class " + std::string(later.GetChars()) + ".");

	unsigned count = PClassInfo::AllClasses.Count;
	bool created = false;
	// Defined under a descendant of the placeholder's parent: allowed.
	PClassInfo *def = RUNTIME_CLASS(DRegTreeB)->CreateDerivedClass(later, 80, &created);
	EXPECT_EQ(def, ph);
	EXPECT_TRUE(created);
	EXPECT_FALSE(ph->IsPlaceholder());
	EXPECT_EQ(ph->ParentClass, RUNTIME_CLASS(DRegTreeB));
	EXPECT_EQ(PClassInfo::AllClasses.Count, count);
	EXPECT_EQ(PClassInfo::FindClass(later), ph);
}

TEST_F(ClassRegistryTest, PlaceholderUnderAnotherParentCannotBeDefinedHere)
{
	static FName wrong;
	wrong = FreshName("RegWrongParent");
	RUNTIME_CLASS(DRegTreeB)->FindOrCreatePlaceholder(wrong);
	EXPECT_EQ(ErrorOf([] { RUNTIME_CLASS(DRegTreeC)->CreateDerivedClass(wrong, 80); }),
	          std::string(wrong.GetChars()) + " must inherit from RegTreeB but doesn't.");
	// A class whose size is still open is made without a class type and stays a placeholder.
	PClassInfo *open = RUNTIME_CLASS(DRegTreeC)->CreateDerivedClass(FreshName("RegOpenSize"), UINT32_MAX);
	ASSERT_NE(open, nullptr);
	EXPECT_EQ(open->VMType, nullptr);
	EXPECT_TRUE(open->IsPlaceholder());
}

TEST_F(ClassRegistryTest, DumpClassesListsTheTree)
{
	std::string all = RunCommand("dumpclasses");
	std::string summary = std::to_string(PClassInfo::AllClasses.Count) + " classes shown, 0 omitted\n";
	ASSERT_GE(all.size(), summary.size());
	EXPECT_EQ(all.substr(all.size() - summary.size()), summary);
	EXPECT_EQ(all.substr(0, 9), "  Object\n");
	EXPECT_NE(all.find("\n    DumpA\n"), std::string::npos);

	// Children are put in front of their siblings; each level is two columns deeper.
	std::string omitted = std::to_string(PClassInfo::AllClasses.Count - 4);
	EXPECT_EQ(RunCommand("dumpclasses dumpa"),
	          "  DumpA\n    DumpC\n    DumpB\n      DumpD\n4 classes shown, " + omitted + " omitted\n");
	EXPECT_EQ(RunCommand("dumpclasses DumpD"),
	          "  DumpD\n1 classes shown, " + std::to_string(PClassInfo::AllClasses.Count - 1) + " omitted\n");
	EXPECT_EQ(RunCommand("dumpclasses NoSuchClassAtAll"), "Class 'NoSuchClassAtAll' not found\n");
}

// The shutdown tears down every descriptor, so it runs in a child process of its own.
TEST_F(ClassRegistryTest, ShutdownAndRestartRegisterTheNativesAgain)
{
	EXPECT_EXIT(
	    {
		    PClassInfo *oldA = RUNTIME_CLASS(DRegTreeA);
		    int failures = 0;
		    static VMFunction *remembered;
		    remembered = reinterpret_cast<VMFunction *>(&failures);
		    PClassInfo::FunctionPtrList.Push(&remembered);
		    new DRegTreeA; // unreachable: collected by the shutdown
		    static DObject *kept;
		    kept = new DRegTreeB; // still rooted when the descriptors go
		    GC::AddMarkerFunc([] { GC::Mark(kept); });
		    PClassInfo::StaticShutdown();
		    // The exit path collects once more; the collector must not touch freed descriptors.
		    GC::FullGC();
		    kept = nullptr;
		    GC::FullGC();
		    if (!PClassInfo::bShutdown) failures |= 1;
		    if (remembered != nullptr) failures |= 2;
		    if (PClassInfo::AllClasses.Count != 0 || RUNTIME_CLASS(DRegTreeA) != nullptr) failures |= 4;
		    if (SampleObject != nullptr) failures |= 8;
		    if (GC::CountObjects() != 0) failures |= 16;
		    // The restart clean-up's part, then a new start.
		    GC::DeletePinSentinel();
		    PClassInfo::bShutdown = false;
		    PClassInfo::StaticInit();
		    InitBasicTypes();
		    PClassInfo *newA = PClassInfo::FindClass("RegTreeA");
		    if (newA == nullptr || newA != RUNTIME_CLASS(DRegTreeA)) failures |= 32;
		    (void)oldA;
		    if (newA != nullptr && newA->ParentClass != RUNTIME_CLASS(DObject)) failures |= 64;
		    DObject *obj = RUNTIME_CLASS(DRegTreeD)->CreateNew();
		    if (obj->GetClass() != RUNTIME_CLASS(DRegTreeD)) failures |= 128;
		    // _exit: the child ends without the leak check of a registry that is still up.
		    _exit(failures);
	    },
	    ::testing::ExitedWithCode(0), "");
}

// A restart after objects were pinned: the pin sentinel outlives the shutdown, and deleting it
// must take it out of the object list, or the new start's first collection walks freed memory.
TEST_F(ClassRegistryTest, RestartAfterPinningCollectsCleanly)
{
	EXPECT_EXIT(
	    {
		    GC::PinObject(new DRegTreeA);
		    PClassInfo::StaticShutdown();
		    GC::DeletePinSentinel();
		    PClassInfo::bShutdown = false;
		    PClassInfo::StaticInit();
		    InitBasicTypes();
		    int failures = 0;
		    for (DObject *p = GC::Root; p != nullptr; p = p->ObjNext)
		    {
			    if (p->GetClass() == nullptr) failures |= 1;
		    }
		    new DRegTreeB;
		    GC::FullGC();
		    GC::FullGC();
		    if (GC::SoftRoots != nullptr) failures |= 2;
		    _exit(failures);
	    },
	    ::testing::ExitedWithCode(0), "");
}
