// ActorInfo in the class metadata: the field "*" added to Actor, the record a subclass starts
// with (inherited lists copied, drop items shared, numbers and states its own), its release, and
// the defaults object a class gets from its parent's.
#include <gtest/gtest.h>

#include <cstring>

#include "actortest.h"

using namespace ActorTest;

namespace
{
	// EnsureActorClass has already put the field on Actor, so this test looks at a finished class
	// and then tries to add the field a second time.
	TEST(ActorInfo, TheFieldStarIsActorsFirstMetadataFieldAndOnlyAddedOnce)
	{
		PClassInfo *actor = EnsureActorClass();
		auto *field = static_cast<PField *>(actor->FindSymbol(FName(ActorInfoFieldName), false));
		ASSERT_NE(field, nullptr);
		// Offset 0 makes the address of the record the same as the start of the Meta block, which
		// the GetActorInfo check below relies on.
		EXPECT_EQ(field->Offset, 0u);
		EXPECT_NE(field->Flags & VARF_Meta, 0u);
		EXPECT_EQ(field->Type->Size, sizeof(ActorInfo));
		EXPECT_EQ(field->Type->Align, 8u);
		// The field is there already, so a second call must refuse and return false; another
		// record in the metadata would move the layout that subclasses build on.
		EXPECT_FALSE(AddActorInfoField(actor));
		EXPECT_EQ(actor->GetActorInfo(), reinterpret_cast<ActorInfo *>(actor->Meta));
		// Classes outside the actor tree have none.
		EXPECT_EQ(RUNTIME_CLASS(DObject)->GetActorInfo(), nullptr);
	}

	TEST(ActorInfo, ASubclassInheritsFactorsChancesAndDropsButNotNumbersStatesOrLinks)
	{
		PClassInfo *parent = MakeActorClass(UniqueName("InfoParent").c_str());
		Define(parent, "Spawn:\nTROO A\nStop\n");
		ActorInfo *p = parent->GetActorInfo();
		// The records keep only the address of this item, so it has static storage instead of
		// living on the test's stack.
		static FDropItem drop = {nullptr, FName("Clip"), 255, -1};
		p->DamageFactors.Push({FName("Fire"), 0.5});
		p->PainChances.Push({FName("Ice"), 64});
		p->VisibleToPlayerClass.Push(parent);
		p->DropItems = &drop;
		p->DisplayName = "Parent";
		p->DefaultStateUsage = SUF_ACTOR | SUF_ITEM;
		// These values all differ from those of a fresh record, so a number or link wrongly copied
		// to the child shows up in the checks below.
		p->DoomEdNum = 3004;
		p->SpawnID = 4;
		p->ConversationID = 9;
		p->GameMask = 1;
		p->Replacement = parent;
		p->Replacee = parent;
		p->InfightingGroup = 2;

		// The parent's record has to be filled in before this call, because the child is given its
		// lists as it is created.
		PClassInfo *child = MakeActorClass(UniqueName("InfoChild").c_str(), parent);
		ActorInfo *c = child->GetActorInfo();
		ASSERT_NE(c, nullptr);
		ASSERT_NE(c, p);
		ASSERT_EQ(c->DamageFactors.Size(), 1u);
		EXPECT_EQ(c->DamageFactors[0].first, FName("Fire"));
		EXPECT_EQ(c->DamageFactors[0].second, 0.5);
		ASSERT_EQ(c->PainChances.Size(), 1u);
		EXPECT_EQ(c->PainChances[0].second, 64);
		EXPECT_EQ(c->VisibleToPlayerClass.Size(), 1u);
		// The same address, not an equal copy: drop items are shared between the two classes,
		// unlike the arrays above.
		EXPECT_EQ(c->DropItems, &drop);
		EXPECT_STREQ(c->DisplayName.GetText(), "Parent");
		EXPECT_EQ(c->DefaultStateUsage, SUF_ACTOR | SUF_ITEM);

		// A fresh record starts with DoomEdNum at -1, while the other numbers start at 0.
		EXPECT_EQ(c->DoomEdNum, -1);
		EXPECT_EQ(c->SpawnID, 0);
		EXPECT_EQ(c->ConversationID, 0);
		EXPECT_EQ(c->GameMask, 0);
		EXPECT_EQ(c->InfightingGroup, 0);
		EXPECT_EQ(c->Replacement, nullptr);
		EXPECT_EQ(c->Replacee, nullptr);
		// Define gave the parent a Spawn state, so null here shows that the child does not point
		// at its parent's states.
		EXPECT_EQ(c->OwnedStates, nullptr);
		EXPECT_EQ(c->NumOwnedStates, 0);
		EXPECT_EQ(c->StateList, nullptr);

		// The copies are the child's own.
		c->DamageFactors[0].second = 2.0;
		c->PainChances.Push({FName("Fire"), 10});
		EXPECT_EQ(p->DamageFactors[0].second, 0.5);
		EXPECT_EQ(p->PainChances.Size(), 1u);
	}

	TEST(ActorInfo, TheTypeConstructsCopiesAndDestroysRecords)
	{
		EnsureActorClass();
		auto *type = static_cast<PType *>(
		    static_cast<PField *>(GetActorBaseClass()->FindSymbol(FName(ActorInfoFieldName), false))->Type);
		// Plain aligned bytes, so the compiler runs no constructor or destructor; the type's own
		// calls must do both, in matching pairs.
		alignas(ActorInfo) uint8_t parentbytes[sizeof(ActorInfo)];
		alignas(ActorInfo) uint8_t childbytes[sizeof(ActorInfo)];
		FSpecialInitList inits;
		type->SetDefaultValue(parentbytes, 0, &inits);
		// Besides constructing the record, SetDefaultValue notes it in the list, once, with the
		// type that has to handle it.
		ASSERT_EQ(inits.Size(), 1u);
		EXPECT_EQ(inits[0].first, type);
		auto *parent = reinterpret_cast<ActorInfo *>(parentbytes);
		EXPECT_EQ(parent->DoomEdNum, -1);
		parent->DamageFactors.Push({NAME_None, 0.25});
		parent->DisplayName = "Imp";
		// A tree of two levels, so releasing the parent must also reach the list hanging from the
		// first label.
		parent->StateList = FStateLabelList::Allocate(2);
		parent->StateList->Labels()[0].Children = FStateLabelList::Allocate(1);

		// The label tree must stay behind: had the child taken the pointer, the two DestroyValue
		// calls would release one tree twice.
		type->InitializeValue(childbytes, parentbytes);
		auto *child = reinterpret_cast<ActorInfo *>(childbytes);
		EXPECT_EQ(child->DamageFactors.Size(), 1u);
		EXPECT_STREQ(child->DisplayName.GetText(), "Imp");
		EXPECT_EQ(child->StateList, nullptr);
		// The sanitizer's leak check sees the label tree and the lists released here.
		type->DestroyValue(childbytes);
		type->DestroyValue(parentbytes);
	}

	TEST(ActorInfo, TheDefaultsStartAsTheParentsExceptTheHeader)
	{
		PClassInfo *actor = EnsureActorClass();
		// The 8 extra bytes are data of the parent's own, behind everything Actor has, where a
		// pattern can be written without touching Actor's fields.
		PClassInfo *parent =
		    actor->CreateDerivedClass(FName(UniqueName("DefaultsParent").c_str()), actor->Size + 8);
		InitializeActorDefaults(parent);
		memset(parent->Defaults + actor->Size, 0x5A, 8);
		auto *pobj = reinterpret_cast<DObject *>(parent->Defaults);
		pobj->ObjectFlags |= OF_Transient | OF_Pinned;

		PClassInfo *child =
		    parent->CreateDerivedClass(FName(UniqueName("DefaultsChild").c_str()), parent->Size + 8);
		InitializeActorDefaults(child);
		auto *cobj = reinterpret_cast<DObject *>(child->Defaults);
		// Copying the parent's bytes whole would leave the parent's class in the child's header,
		// so the header has to be the child's own.
		EXPECT_EQ(cobj->GetClass(), child);
		EXPECT_EQ(pobj->GetClass(), parent);
		EXPECT_EQ(memcmp(child->Defaults + actor->Size, parent->Defaults + actor->Size, 8), 0);
		// The child's own bytes have no counterpart in the parent and must start as zero.
		for (unsigned i = parent->Size; i < child->Size; i++)
			EXPECT_EQ(child->Defaults[i], 0) << i;
		// Only the never-saved mark comes along; defaults stay out of the collector's lists.
		EXPECT_NE(cobj->ObjectFlags & OF_Transient, 0u);
		EXPECT_EQ(cobj->ObjectFlags & OF_Pinned, 0u);
		EXPECT_FALSE(ObjTest::InObjectList(cobj));
		// The flag was set only for the check above, so it is taken off the parent's defaults
		// again.
		pobj->ObjectFlags &= ~OF_Pinned;
	}
} // namespace
