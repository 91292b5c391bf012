// Tests of DObject itself: birth into the collector's list, Destroy and its hooks, Release and
// freeing outside the collector, pointer substitution over native pointer fields, the network id
// table, header serialization and the serialization check.
#include <gtest/gtest.h>

#include <string>

#include "framework/utility/engineerrors.h"
#include "objtest_env.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// Test classes live at file scope: registration names are program-wide, so they are unique.
class DObjTestNode : public DObject
{
	DECLARE_CLASS(DObjTestNode, DObject)
	DECLARE_POINTERS

public:
	// Both fields are listed with IMPLEMENT_POINTER below, so PointerSubstitution finds them
	// through the class's offset list.
	DObject *First = nullptr;
	DObject *Second = nullptr;
	DObject *Untracked = nullptr; // not listed: substitution leaves it alone
	// Shared by all instances, so a test that checks it counts every hook call since SetUp reset
	// it.
	static inline int OnDestroyCalls = 0;

	void OnDestroy() override { OnDestroyCalls++; }
};

// Forgets to call its base's Serialize.
class DObjTestBadSave : public DObject
{
	DECLARE_CLASS(DObjTestBadSave, DObject)

public:
	// Since DObject::Serialize never runs, OF_Serialized stays unset and a later CheckSerialized
	// throws.
	void Serialize(FSerializer &) override {}
};

// Leak check around each test: the number of objects in the collector's list must be the same
// after a test as before it. Released objects are no longer in that list, so a test that calls
// Release must delete the object itself.
class DObjectTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ObjTest::EnsureObjectModel();
		GC::FullGC();
		// Counted after the full collection, so garbage left by earlier tests is not part of the
		// baseline.
		Baseline = GC::CountObjects();
		// Reset last, because the collection above may itself run OnDestroy on leftover nodes.
		DObjTestNode::OnDestroyCalls = 0;
	}
	void TearDown() override
	{
		// Destroy alone leaves an object in the list; this collection is what frees the nodes the
		// tests destroyed or simply dropped.
		GC::FullGC();
		EXPECT_EQ(GC::CountObjects(), Baseline);
	}
	int Baseline = 0;
};
IMPLEMENT_CLASS(DObjTestNode, false, true)
IMPLEMENT_POINTERS_START(DObjTestNode)
IMPLEMENT_POINTER(First)
IMPLEMENT_POINTER(Second)
IMPLEMENT_POINTERS_END
IMPLEMENT_CLASS(DObjTestBadSave, false, false)

using ObjTest::InObjectList;

TEST_F(DObjectTest, NewObjectIsWhiteAtTheHeadOfTheList)
{
	DObjTestNode *obj = new DObjTestNode;
	EXPECT_EQ(GC::Root, obj);
	// Compares the whole flag word, not one bit: a new object carries the current white and no
	// other flag.
	EXPECT_EQ(obj->ObjectFlags, GC::CurrentWhite & OF_WhiteBits);
	// GCNext links the gray list, and a white object is not on it.
	EXPECT_EQ(obj->GCNext, nullptr);
	EXPECT_EQ(obj->GetNetworkID(), 0u);
	// Natively created objects take their class from StaticClass on first use.
	EXPECT_EQ(obj->GetClass(), RUNTIME_CLASS(DObjTestNode));
	EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(DObject)));
	EXPECT_TRUE(obj->IsKindOf(FName("Object")));
	EXPECT_EQ(RUNTIME_CLASS(DObjTestNode)->Size, sizeof(DObjTestNode));
	obj->Destroy();
}

TEST_F(DObjectTest, DestroyRunsTheHookEveryTimeAndClearsFixed)
{
	DObjTestNode *obj = new DObjTestNode;
	obj->ObjectFlags |= OF_Fixed;
	obj->Destroy();
	EXPECT_TRUE(obj->IsDestroyed());
	// If the flag stayed set, the collection below would keep the object and the list check after
	// it would fail.
	EXPECT_FALSE(obj->ObjectFlags & OF_Fixed);
	EXPECT_EQ(DObjTestNode::OnDestroyCalls, 1);
	// No guard of its own: a second Destroy runs the hook again.
	obj->Destroy();
	EXPECT_EQ(DObjTestNode::OnDestroyCalls, 2);
	// Destroyed is not freed: the object stays linked, and readable, until a collection sweeps it.
	EXPECT_TRUE(InObjectList(obj));
	GC::FullGC();
	EXPECT_FALSE(InObjectList(obj));
	// The collector does not run the hook again for an object that is already destroyed, so the
	// count stays at 2.
	EXPECT_EQ(DObjTestNode::OnDestroyCalls, 2);
}

TEST_F(DObjectTest, ReleasedObjectLeavesTheCollectorAndIsFreedSilently)
{
	DObjTestNode *obj = new DObjTestNode;
	// From here the test owns the object.
	obj->Release();
	EXPECT_TRUE(obj->ObjectFlags & OF_Released);
	EXPECT_FALSE(InObjectList(obj));
	EXPECT_EQ(obj->ObjNext, nullptr);
	GC::FullGC();
	// Reading obj after a full collection is valid only because Release took it out of the list.
	// The collector neither destroyed nor freed it.
	EXPECT_FALSE(obj->IsDestroyed());

	ObjTest::FCapture capture;
	delete obj;
	EXPECT_EQ(capture.Take(), "");
}

TEST_F(DObjectTest, FreeingACollectedObjectDirectlyWarnsButUnlinks)
{
	DObjTestNode *obj = new DObjTestNode;
	// Makes the object take its class now. Without this call the warning could not name it and
	// would print the placeholder seen at the end of this test.
	obj->GetClass();
	ObjTest::FCapture capture;
	delete obj;
	// The printed name is the class name without its leading D.
	EXPECT_EQ(capture.Take(), "Warning: 'ObjTestNode' is freed outside the GC process.\n");
	EXPECT_EQ(GC::CountObjects(), Baseline);

	DObjTestNode *allowed = new DObjTestNode;
	// This flag silences the warning even though the object is still in the collector's list.
	allowed->ObjectFlags |= OF_FreeAllowed;
	delete allowed;
	EXPECT_EQ(capture.Take(), "");

	// Without a class there is no name to give.
	DObject *anonymous = new DObject;
	delete anonymous;
	EXPECT_EQ(capture.Take(), "Warning: '==some object==' is freed outside the GC process.\n");
}

TEST_F(DObjectTest, ReleaseMovesTheSweepPositionBack)
{
	DObjTestNode *a = new DObjTestNode;
	DObjTestNode *b = new DObjTestNode;
	DObjTestNode *c = new DObjTestNode; // the list: c, b, a
	// The test points the sweep position into the list by hand, so the real one must be put back
	// before TearDown collects.
	DObject **saved = GC::SweepPos;
	// SweepPos is the address of a link, not of an object. This link lives inside b, so once b is
	// unlinked the sweep would go on from an object outside the list. Release therefore moves it
	// to the link that pointed at b, which is c->ObjNext.
	GC::SweepPos = &b->ObjNext;
	b->Release();
	EXPECT_EQ(GC::SweepPos, &c->ObjNext);
	EXPECT_EQ(c->ObjNext, a);
	GC::SweepPos = &c->ObjNext;
	c->Release();
	// c is the head, so the link that pointed at it is GC::Root itself.
	EXPECT_EQ(GC::SweepPos, &GC::Root);
	GC::SweepPos = saved;
	// Only a is left for the collector; b and c were released.
	delete b;
	delete c;
}

TEST_F(DObjectTest, ReleaseTakesAGrayObjectOffTheGrayList)
{
	DObjTestNode *a = new DObjTestNode;
	DObjTestNode *b = new DObjTestNode;
	GC::MarkRootSet();
	// Mark takes the address of a DObject pointer, because it can clear a pointer to a destroyed
	// object. The typed pointers a and b cannot be passed that way, hence the copies.
	DObject *pa = a, *pb = b;
	GC::Mark(&pa);
	GC::Mark(&pb);
	// Mark pushes at the head, so the gray list is b, then a.
	ASSERT_EQ(GC::Gray, b);
	b->Release();
	EXPECT_EQ(GC::Gray, a);
	EXPECT_EQ(b->GCNext, nullptr);
	// Finishes the cycle begun by MarkRootSet. Had b stayed on the gray list, the collector would
	// still reach it after its release.
	GC::FullGC();
	delete b;
}

TEST_F(DObjectTest, PointerSubstitutionReplacesListedNativePointers)
{
	DObjTestNode *holder = new DObjTestNode;
	DObjTestNode *oldObj = new DObjTestNode;
	DObjTestNode *newObj = new DObjTestNode;
	holder->First = oldObj;
	holder->Second = oldObj;
	holder->Untracked = oldObj;
	// The result is the number of fields changed: First and Second, but not Untracked.
	EXPECT_EQ(holder->PointerSubstitution(oldObj, newObj, false), 2u);
	EXPECT_EQ(holder->First, newObj);
	EXPECT_EQ(holder->Second, newObj);
	EXPECT_EQ(holder->Untracked, oldObj);
	// A native pointer has no declared type: null is stored like any other object.
	EXPECT_EQ(holder->PointerSubstitution(newObj, nullptr, true), 2u);
	EXPECT_EQ(holder->First, nullptr);
	// No listed field holds newObj any more, so nothing matches and the count is 0.
	EXPECT_EQ(holder->PointerSubstitution(newObj, oldObj, true), 0u);

	PClassInfo *cls = RUNTIME_CLASS(DObjTestNode);
	ASSERT_NE(cls->FlatPointers, nullptr);
	EXPECT_EQ(cls->FlatPointersSize, 2u);
	// Each entry pairs a field's offset with its declared type. Entries follow the
	// IMPLEMENT_POINTER order, so entry 0 is First.
	EXPECT_EQ(cls->FlatPointers[0].first, DObjTestNode::PointerOffsets[0]);
	EXPECT_EQ(cls->FlatPointers[0].second, nullptr);
	// The root class lists nothing and shares the empty list.
	EXPECT_EQ(RUNTIME_CLASS(DObject)->FlatPointersSize, 0u);
	holder->Destroy();
	oldObj->Destroy();
	newObj->Destroy();
}

TEST_F(DObjectTest, NetworkIdsAreHandedOutAndReusedNewestFirst)
{
	// Keeps ids 0 to 8 back, so AddToNetwork hands out 9 or higher.
	DObject::ReservedNetworkIDs = 9;
	DObject::ResetNetworkTable();
	// Id 0 means "not networked" and never finds an object.
	EXPECT_EQ(DObject::LookupNetworkEntity(0), nullptr);

	DObjTestNode *a = new DObjTestNode;
	DObjTestNode *b = new DObjTestNode;
	DObjTestNode *c = new DObjTestNode;
	a->AddToNetwork();
	b->AddToNetwork();
	uint32_t ida = a->GetNetworkID(), idb = b->GetNetworkID();
	EXPECT_GE(ida, 9u);
	EXPECT_NE(ida, idb);
	EXPECT_TRUE(a->ObjectFlags & OF_Networked);
	EXPECT_EQ(DObject::LookupNetworkEntity(ida), a);
	EXPECT_EQ(DObject_GetNetworkEntity(idb), b);
	EXPECT_EQ(DObject_GetNetworkID(b), int32_t(idb));
	a->AddToNetwork(); // already networked: nothing changes
	EXPECT_EQ(a->GetNetworkID(), ida);

	a->RemoveFromNetwork();
	// The order matters below: ida is freed first and idb second, so c gets idb and a then gets
	// ida back.
	b->RemoveFromNetwork();
	EXPECT_EQ(a->GetNetworkID(), 0u);
	EXPECT_FALSE(a->ObjectFlags & OF_Networked);
	EXPECT_EQ(DObject::LookupNetworkEntity(ida), nullptr);
	c->AddToNetwork();
	EXPECT_EQ(c->GetNetworkID(), idb); // the id freed last comes back first
	DObject_EnableNetworking(a, true);
	EXPECT_EQ(a->GetNetworkID(), ida);
	DObject_EnableNetworking(a, false);
	EXPECT_EQ(a->GetNetworkID(), 0u);

	// Destroy takes an object out of the table.
	c->Destroy();
	EXPECT_EQ(c->GetNetworkID(), 0u);
	EXPECT_EQ(DObject::LookupNetworkEntity(idb), nullptr);
	// An id far beyond those handed out yields null.
	EXPECT_EQ(DObject::LookupNetworkEntity(0xFFFFFF), nullptr);
	a->Destroy();
	b->Destroy();
}

TEST_F(DObjectTest, PlayerSlotIdsSwapWithTheirHolder)
{
	DObject::ReservedNetworkIDs = 9;
	DObject::ResetNetworkTable();
	DObjTestNode *a = new DObjTestNode;
	DObjTestNode *b = new DObjTestNode;
	// Slots count from 0 but id 0 means none, so slot n has id n + 1: slot 0 becomes id 1.
	a->SetNetworkID(0);
	EXPECT_EQ(a->GetNetworkID(), 1u);
	EXPECT_EQ(DObject::LookupNetworkEntity(1), a);
	// Asking again for a slot the object already holds changes nothing.
	a->SetNetworkID(0);
	EXPECT_EQ(a->GetNetworkID(), 1u);

	b->AddToNetwork();
	uint32_t idb = b->GetNetworkID();
	// A true swap: b held idb and a held 1; afterwards b holds 1 and a holds idb, and the table
	// entries move with them.
	b->SetNetworkID(0);
	EXPECT_EQ(b->GetNetworkID(), 1u);
	EXPECT_EQ(a->GetNetworkID(), idb);
	EXPECT_EQ(DObject::LookupNetworkEntity(1), b);
	EXPECT_EQ(DObject::LookupNetworkEntity(idb), a);

	// An object without an id takes a slot from its holder: the holder gets a fresh id, not 0.
	DObjTestNode *c = new DObjTestNode;
	c->SetNetworkID(0);
	EXPECT_EQ(c->GetNetworkID(), 1u);
	EXPECT_NE(b->GetNetworkID(), 0u);
	EXPECT_EQ(DObject::LookupNetworkEntity(b->GetNetworkID()), b);

	a->Destroy();
	b->Destroy();
	c->Destroy();
	EXPECT_EQ(DObject::LookupNetworkEntity(1), nullptr);
}

TEST_F(DObjectTest, HeaderFlagsRoundTripAndNetworkedObjectsGetAFreshId)
{
	DObject::ReservedNetworkIDs = 9;
	DObject::ResetNetworkTable();
	DObjTestNode *src = new DObjTestNode;
	src->ObjectFlags |= OF_JustSpawned;
	src->AddToNetwork();
	DObjTestNode *plain = new DObjTestNode;

	FSerializer writer;
	ASSERT_TRUE(writer.OpenWriter(false));
	// Each object is written under its own key, so the flags of one cannot be read back into the
	// other.
	writer.BeginObject("a");
	src->Serialize(writer);
	writer.EndObject();
	writer.BeginObject("b");
	plain->Serialize(writer);
	writer.EndObject();
	std::string text = writer.GetOutput();
	EXPECT_NE(text.find("\"justspawned\":256"), std::string::npos) << text;
	EXPECT_NE(text.find("\"networked\":16384"), std::string::npos) << text;
	// The quotes in the pattern keep it from matching inside "justspawned". A flag that is not set
	// writes no key.
	EXPECT_EQ(text.find("\"spawned\""), std::string::npos) << text;
	EXPECT_TRUE(src->ObjectFlags & OF_Serialized);
	writer.Close();

	DObjTestNode *loaded = new DObjTestNode;
	DObjTestNode *loadedPlain = new DObjTestNode;
	FSerializer reader;
	ASSERT_TRUE(reader.OpenReader(text.c_str(), text.size()));
	ASSERT_TRUE(reader.BeginObject("a"));
	loaded->Serialize(reader);
	reader.EndObject();
	ASSERT_TRUE(reader.BeginObject("b"));
	loadedPlain->Serialize(reader);
	reader.EndObject();
	reader.Close();
	EXPECT_TRUE(loaded->ObjectFlags & OF_JustSpawned);
	EXPECT_TRUE(loaded->ObjectFlags & OF_Networked);
	EXPECT_TRUE(loaded->ObjectFlags & OF_Serialized);
	EXPECT_NE(loaded->GetNetworkID(), 0u);
	// src is still networked and keeps its id, so the loaded copy must be given another one.
	EXPECT_NE(loaded->GetNetworkID(), src->GetNetworkID());
	EXPECT_EQ(DObject::LookupNetworkEntity(loaded->GetNetworkID()), loaded);
	EXPECT_EQ(loadedPlain->GetNetworkID(), 0u);
	EXPECT_FALSE(loadedPlain->ObjectFlags & OF_Networked);

	src->Destroy();
	plain->Destroy();
	loaded->Destroy();
	loadedPlain->Destroy();
}

TEST_F(DObjectTest, SerializeWithoutBaseCallIsReportedWithTheNativeClassName)
{
	DObjTestBadSave *obj = new DObjTestBadSave;
	FSerializer writer;
	ASSERT_TRUE(writer.OpenWriter(false));
	// The missing base call raises nothing here; only the separate CheckSerialized call reports
	// it.
	obj->Serialize(writer);
	try
	{
		obj->CheckSerialized();
		// Reached only if nothing was thrown. It records the failure without leaving the test, so
		// the cleanup below still runs.
		ADD_FAILURE() << "no error";
	}
	catch (const CRecoverableError &err)
	{
		EXPECT_STREQ(
		    err.what(),
		    "BUG: ObjTestBadSave::Serialize\n(or one of its superclasses) needs to call\nSuper::Serialize\n");
	}
	writer.Close();
	obj->Destroy();
}

extern VMFunction *DObject_GetNetworkID_VMPtr;
extern VMFunction *DObject_GetNetworkEntity_VMPtr;
extern VMFunction *DObject_EnableNetworking_VMPtr;
extern VMFunction *DObject_MSTime_VMPtr;
extern VMFunction *DObject_MSTimef_VMPtr;
extern VMFunction *DObject_Destroy_VMPtr;

TEST_F(DObjectTest, ScriptNativesOfTheRootClass)
{
	// The natives' function objects die with every registry shutdown; make them afresh.
	InitNativeTables();
	ASSERT_NE(DObject_Destroy_VMPtr, nullptr);
	DObject::ReservedNetworkIDs = 9;
	DObject::ResetNetworkTable();
	DObjTestNode *obj = new DObjTestNode;

	// The object itself comes first, as the native's self, then the enable flag. Later calls pass
	// a count of 1 to use self alone.
	VMValue args[2] = {VMValue(static_cast<const void *>(obj)), VMValue(1)};
	// VMCall returns the number of results written, which is 0 here.
	EXPECT_EQ(VMCall(DObject_EnableNetworking_VMPtr, args, 2, nullptr, 0), 0);
	ASSERT_NE(obj->GetNetworkID(), 0u);
	int id = -1;
	VMReturn ret(&id);
	EXPECT_EQ(VMCall(DObject_GetNetworkID_VMPtr, args, 1, &ret, 1), 1);
	EXPECT_EQ(id, int(obj->GetNetworkID()));
	// No result is written when none is asked for.
	id = -1;
	EXPECT_EQ(VMCall(DObject_GetNetworkID_VMPtr, args, 1, &ret, 0), 0);
	EXPECT_EQ(id, -1);

	void *found = nullptr;
	VMReturn pret(&found);
	VMValue idArg[1] = {VMValue(int(obj->GetNetworkID()))};
	VMCall(DObject_GetNetworkEntity_VMPtr, idArg, 1, &pret, 1);
	EXPECT_EQ(found, obj);
	idArg[0] = VMValue(0);
	VMCall(DObject_GetNetworkEntity_VMPtr, idArg, 1, &pret, 1);
	EXPECT_EQ(found, nullptr);

	// Starts negative so that a native that writes nothing fails the check below.
	double ms = -1;
	VMReturn fret(&ms);
	EXPECT_EQ(VMCall(DObject_MSTimef_VMPtr, nullptr, 0, &fret, 1), 1);
	EXPECT_GE(ms, 0.0);
	int msi = -1;
	VMReturn iret(&msi);
	EXPECT_EQ(VMCall(DObject_MSTime_VMPtr, nullptr, 0, &iret, 1), 1);
	EXPECT_GE(msi, 0);

	VMValue none[1] = {VMValue(nullptr)};
	// These three take an object as self, so each must abort on null before doing any work.
	for (VMFunction *f : {DObject_GetNetworkID_VMPtr, DObject_EnableNetworking_VMPtr, DObject_Destroy_VMPtr})
	{
		try
		{
			// Two arguments are always built, but only EnableNetworking is passed both.
			VMValue two[2] = {none[0], VMValue(0)};
			VMCall(f, two, f == DObject_EnableNetworking_VMPtr ? 2 : 1, nullptr, 0);
			ADD_FAILURE() << "no abort";
		}
		catch (const CVMAbortException &err)
		{
			EXPECT_NE(std::string(err.what()).find("In function parameter \"self\""), std::string::npos)
			    << err.what();
		}
	}

	// Destroy comes last because the calls above need a live, networked object. It also removes
	// the object from the network table, as the native method does.
	EXPECT_EQ(VMCall(DObject_Destroy_VMPtr, args, 1, nullptr, 0), 0);
	EXPECT_TRUE(obj->IsDestroyed());
	EXPECT_EQ(obj->GetNetworkID(), 0u);
}
