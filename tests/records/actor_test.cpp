// The actor record's native side: construction on top of the class defaults, the tear-down and
// its morph links, networking, weak pointers, the collector's view of the pointer fields and
// the model override object.
#include <gtest/gtest.h>

#include <cstring>

#include "simulation/records/actor.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/memory.h"
#include "objtest_env.h"
#include "framework/scriptruntime/vm/vmerrors.h"

namespace
{
	// Goes through the class record's CreateNew and hands over no level, unlike
	// FLevelLocals::NewThinker, which the tests needing a thinker list call instead. The object
	// model must be up before RUNTIME_CLASS is used. Each caller ends the actor with Destroy.
	AActor *NewActor()
	{
		ObjTest::EnsureObjectModel();
		return static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
	}

	TEST(Actor, ConstructionKeepsTheClassDefaultsAndResetsWhatItOwns)
	{
		ObjTest::EnsureObjectModel();
		PClassInfo *cls = RUNTIME_CLASS(AActor);
		// The test puts its own block into the shared class record and sets it back to null at the
		// end, so a block already there would be lost.
		ASSERT_EQ(cls->Defaults, nullptr);
		// A default instance as the actor definitions fill it in.
		cls->Defaults = static_cast<uint8_t *>(M_CheckedMalloc(cls->Size));
		// Zeroing comes before ConstructNative: the allocated bytes are undefined, and clearing
		// them afterwards would wipe what the constructor set up.
		memset(cls->Defaults, 0, cls->Size);
		cls->ConstructNative(cls->Defaults);
		auto *def = reinterpret_cast<AActor *>(cls->Defaults);
		def->pos = DVector3(1, 2, 3);
		def->Scale = DVector2(0.5, 2);
		def->Species = FName("Imp");
		def->SeeSound = FSoundIndex(7);
		def->picnum = FTexHandle(12);
		def->health = 60;
		def->Gravity = 0.25;
		def->LandingSpeed = -8;
		def->LightSamplePos = DVector3(4, 5, 6);
		// Differs from the expected 0, so a value copied from the defaults cannot pass for a reset
		// one.
		def->LightSample = 99;

		auto *a = static_cast<AActor *>(cls->CreateNew());
		EXPECT_EQ(a->pos, DVector3(1, 2, 3));
		EXPECT_EQ(a->Scale, DVector2(0.5, 2));
		EXPECT_EQ(a->Species, FName("Imp"));
		EXPECT_EQ(a->SeeSound, FSoundIndex(7));
		EXPECT_EQ(a->picnum, FTexHandle(12));
		EXPECT_EQ(a->health, 60);
		EXPECT_EQ(a->Gravity, 0.25);
		EXPECT_EQ(a->LandingSpeed, -8);
		// Never sampled, whatever the defaults say, so the first frame samples its light.
		EXPECT_EQ(a->LightSamplePos,
		          DVector3(ACTOR_LIGHT_UNSAMPLED, ACTOR_LIGHT_UNSAMPLED, ACTOR_LIGHT_UNSAMPLED));
		EXPECT_EQ(a->LightSample, 0u);
		EXPECT_EQ(a->NextThinker, nullptr);
		EXPECT_EQ(a->PrevThinker, nullptr);
		EXPECT_EQ(a->AttachedLights.Size(), 0u);
		EXPECT_EQ(a->UserLights.Size(), 0u);
		EXPECT_EQ(a->GetClass(), cls);
		a->Destroy();

		// The instance was constructed inside a raw block, so its destructor is called by hand
		// before the block is freed. The null pointer then keeps later actors of this class from
		// being built on freed memory.
		def->~AActor();
		M_CheckedFree(cls->Defaults);
		cls->Defaults = nullptr;
	}

	TEST(Actor, DestroyingTheMorphedFormDestroysTheStowedForm)
	{
		AActor *morphed = NewActor();
		AActor *stowed = NewActor();
		// The two links mirror each other, so this flag is the only thing set here that tells the
		// stowed form from the morphed one.
		stowed->flags |= AF1_UNMORPHED;
		morphed->alternative = stowed;
		stowed->alternative = morphed;

		morphed->Destroy();
		// Destroy ends an object but leaves its memory to the collector, so its fields can still
		// be read until a collection runs.
		EXPECT_TRUE(stowed->IsDestroyed());
		EXPECT_EQ(morphed->alternative, nullptr);
		EXPECT_EQ(stowed->alternative, nullptr);
	}

	TEST(Actor, DestroyingTheStowedFormLeavesTheMorphedFormAlone)
	{
		AActor *morphed = NewActor();
		AActor *stowed = NewActor();
		stowed->flags |= AF1_UNMORPHED;
		morphed->alternative = stowed;
		stowed->alternative = morphed;

		stowed->Destroy();
		EXPECT_FALSE(morphed->IsDestroyed());
		// A raw read on purpose: AActor::Checked would null a pointer to a destroyed actor and
		// hide that the link was left in place.
		EXPECT_EQ(morphed->alternative, stowed);
		// The morphed form's own end then finds a destroyed alternative and only drops it.
		morphed->Destroy();
		EXPECT_EQ(morphed->alternative, nullptr);
	}

	TEST(Actor, TearDownLeavesNoIdNoListsNoInventory)
	{
		ObjTest::EnsureObjectModel();
		FLevelLocals level;
		auto *a = static_cast<AActor *>(level.NewThinker(RUNTIME_CLASS(AActor)));
		// The first item went already; the rest of the chain goes with the owner all the same.
		AActor *item0 = NewActor();
		// Destroyed before it is linked: the tear-down of an actor takes its Inv chain along, so
		// the other order would end item1 and item2 too early.
		item0->Destroy();
		AActor *item1 = NewActor();
		AActor *item2 = NewActor();
		a->Inv = item0;
		item0->Inv = item1;
		item1->Inv = item2;
		// In a thing-id bucket and a sector thing list of one.
		AActor *bucket = a;
		a->tid = 5;
		// The back link holds the address of the pointer that leads to this actor, here the local
		// bucket. Unlinking writes the next actor through it, so bucket goes from a to null.
		a->TIDHashPrevLink = &bucket;
		AActor *thinglist = a;
		a->sprev = &thinglist;
		AActor *view = NewActor();
		// An actor stands in for the view position, since the test only looks at whether it is
		// destroyed and the field cleared.
		a->ViewPos = reinterpret_cast<DViewPosition *>(view);

		a->Destroy();
		EXPECT_EQ(a->tid, 0);
		EXPECT_EQ(bucket, nullptr);
		EXPECT_EQ(thinglist, nullptr);
		EXPECT_EQ(a->sprev, nullptr);
		EXPECT_EQ(a->Inv, nullptr);
		EXPECT_TRUE(item1->IsDestroyed());
		EXPECT_TRUE(item2->IsDestroyed());
		EXPECT_TRUE(view->IsDestroyed());
		EXPECT_EQ(a->ViewPos, nullptr);
		EXPECT_EQ(a->flags & (AF1_NOSECTOR | AF1_NOBLOCKMAP), AF1_NOSECTOR | AF1_NOBLOCKMAP);
		EXPECT_FALSE(a->IsLinked());
	}

	TEST(Actor, TearDownKeepsTheRestOfAThingIdBucket)
	{
		AActor *first = NewActor();
		AActor *middle = NewActor();
		AActor *last = NewActor();
		// The chain is bucket, first, middle, last. Each back link is the address of the pointer
		// before it: bucket for first, the previous actor's TIDHashNext for the others.
		AActor *bucket = first;
		first->TIDHashPrevLink = &bucket;
		first->TIDHashNext = middle;
		middle->TIDHashPrevLink = &first->TIDHashNext;
		middle->TIDHashNext = last;
		last->TIDHashPrevLink = &middle->TIDHashNext;

		middle->Destroy();
		EXPECT_EQ(first->TIDHashNext, last);
		EXPECT_EQ(last->TIDHashPrevLink, &first->TIDHashNext);
		// Now the head goes: last moves up into bucket, and its back link changes from first's
		// TIDHashNext to bucket itself.
		first->Destroy();
		EXPECT_EQ(bucket, last);
		EXPECT_EQ(last->TIDHashPrevLink, &bucket);
		// Its back link still points at the local bucket, so it has to go before this function
		// returns.
		last->Destroy();
	}

	TEST(Actor, DisablingNetworkingAbortsAndKeepsTheActorNetworked)
	{
		AActor *a = NewActor();
		a->EnableNetworking(true);
		ASSERT_TRUE(a->ObjectFlags & OF_Networked);
		uint32_t id = a->GetNetworkID();
		try
		{
			a->EnableNetworking(false);
			// Reached only when the call returns normally. It records the failure without leaving
			// the test, so the checks and the Destroy below still run.
			ADD_FAILURE() << "no abort";
		}
		catch (const CVMAbortException &e)
		{
			EXPECT_NE(std::string(e.what()).find(
			              "Cannot disable networking on Actors. Consider a Thinker instead."),
			          std::string::npos)
			    << e.what();
		}
		EXPECT_TRUE(a->ObjectFlags & OF_Networked);
		EXPECT_EQ(a->GetNetworkID(), id);
		a->Destroy();
	}

	TEST(Actor, PostBeginPlayArmsTheNoDelayStepAndRemembersTheAngles)
	{
		AActor *a = NewActor();
		// Three different values, so a mix-up between the axes would show.
		a->pitch = 10;
		a->angle = 90;
		a->roll = -5;
		a->PostBeginPlay();
		EXPECT_TRUE(a->flags7 & AF7_HANDLENODELAY);
		EXPECT_EQ(a->PrevPitch, 10);
		EXPECT_EQ(a->PrevAngle, 90);
		EXPECT_EQ(a->PrevRoll, -5);
		// Nothing can have lights before the light definitions exist.
		EXPECT_FALSE(a->flags8 & AF8_LIGHTSDIRTY);
		a->Destroy();
	}

	TEST(Actor, BeginPlayWakesADormantActor)
	{
		AActor *a = NewActor();
		a->flags2 |= AF2_DORMANT;
		a->CallBeginPlay();
		EXPECT_FALSE(a->flags2 & AF2_DORMANT);
		a->Destroy();
	}

	TEST(Actor, ANativeActorWithoutTheHookHasMaxHealth100)
	{
		AActor *a = NewActor();
		EXPECT_EQ(a->GetMaxHealth(false), 100);
		EXPECT_EQ(a->GetMaxHealth(true), 100);
		a->Destroy();
	}

	TEST(Actor, APointerToADestroyedActorReadsAsNullAndIsCleared)
	{
		AActor *a = NewActor();
		AActor *b = NewActor();
		a->target = b;
		EXPECT_EQ(AActor::Checked(a->target), b);
		b->Destroy();
		// Checked goes first, so the raw read after it sees the field as Checked left it.
		EXPECT_EQ(AActor::Checked(a->target), nullptr);
		EXPECT_EQ(a->target, nullptr);
		a->Destroy();
	}

	TEST(Actor, TheCollectorKeepsWhatTheActorPointsAtAndDropsDestroyedTargets)
	{
		ObjTest::EnsureObjectModel();
		// The level's thinker lists are the collector's roots.
		World_InstallService();
		FLevelLocals level;
		auto *a = static_cast<AActor *>(level.NewThinker(RUNTIME_CLASS(AActor)));
		AActor *tracer = NewActor();
		AActor *victim = NewActor();
		// The level's list leads to a, and only this field leads on to tracer, so tracer outlives
		// the collection only if the collector follows the actor's pointers.
		a->tracer = tracer;
		a->target = victim;
		victim->Destroy();
		GC::FullGC();
		EXPECT_TRUE(ObjTest::InObjectList(tracer));
		EXPECT_FALSE(tracer->IsDestroyed());
		EXPECT_EQ(a->target, nullptr);
		a->Destroy();
		tracer->Destroy();
		GC::FullGC();
	}

	TEST(ActorModelData, StartsEmptyWithTheFirstAnimationFlagAndEmptiesOnDestroy)
	{
		ObjTest::EnsureObjectModel();
		auto *md = static_cast<DActorModelData *>(RUNTIME_CLASS(DActorModelData)->CreateNew());
		EXPECT_EQ(md->modelDef, nullptr);
		EXPECT_EQ(md->flags, 0);
		EXPECT_EQ(md->curAnim.flags, 1);
		EXPECT_EQ(md->curAnim.firstFrame, 0);
		EXPECT_EQ(md->curAnim.framerate, 0.0f);
		EXPECT_EQ(md->prevAnim.Kind, FModelFrameInfo::None);
		md->models.Push(FModelOverride{3, {1, 2}});
		md->skinIDs.Push(4);
		md->animationIDs.Push(-1);
		md->modelFrameGenerators.Push(0);
		md->prevAnim.Kind = FModelFrameInfo::Precalculated;
		// The model data owns this buffer from here on; a delete in the test would free it twice.
		md->prevAnim.Pose = new TDynArray<float>{1.f, 2.f};
		md->Destroy();
		// These reads must stay ahead of the collection below, which may free md.
		EXPECT_EQ(md->models.Size(), 0u);
		EXPECT_EQ(md->skinIDs.Size(), 0u);
		EXPECT_EQ(md->animationIDs.Size(), 0u);
		EXPECT_EQ(md->modelFrameGenerators.Size(), 0u);
		// The pose buffer goes with the memory (the leak checker of the asan build watches it).
		GC::FullGC();
	}
} // namespace
