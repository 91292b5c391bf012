// LevelLocals.ForceLightning and Actor.GetPointer through their VM entries: a null level is
// refused as "self", a forced flash creates the level's lightning, and a selector resolves as
// the world resolves it.
#include <gtest/gtest.h>

#include <string>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/lightning.h"
#include "objtest_env.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// The two natives are called directly with hand-built argument arrays, self first, on a level that
// lives on the test's stack, so no map is loaded.
extern VMFunction *FLevelLocals_ForceLightning_VMPtr;
extern VMFunction *AActor_GetPointer_VMPtr;

TEST(WorldEffectNatives, ForceLightningAndGetPointerThroughTheVM)
{
	ObjTest::EnsureObjectModel();
	InitNativeTables();
	FLevelLocals level;
	VMValue none[3] = {VMValue(static_cast<const void *>(nullptr)), VMValue(0), VMValue(0)};
	// A try block instead of EXPECT_THROW, because the message must name the argument too; an
	// exception of another type is not caught here and fails the test.
	try
	{
		VMCall(FLevelLocals_ForceLightning_VMPtr, none, 3, nullptr, 0);
		ADD_FAILURE() << "a null level was accepted";
	}
	catch (const CVMAbortException &err)
	{
		EXPECT_NE(std::string(err.what()).find("\"self\""), std::string::npos) << err.what();
	}
	VMValue force[3] = {VMValue(static_cast<const void *>(&level)), VMValue(2), VMValue(0)};
	VMCall(FLevelLocals_ForceLightning_VMPtr, force, 3, nullptr, 0);
	TThinkerIterator<DLightningThinker> it(&level, STAT_LIGHTNING);
	DLightningThinker *lightning = it.Next();
	ASSERT_NE(lightning, nullptr);
	EXPECT_TRUE(lightning->Stopped);
	// The thinker found above is destroyed here, so `lightning` must not be used past this point.
	level.Thinkers.DestroyAllThinkers(true);

	auto *self = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
	auto *master = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
	self->Level = &level;
	self->master = master;
	// Starts null, so a call that stores nothing fails the comparison with `master`.
	AActor *result = nullptr;
	VMReturn ret(reinterpret_cast<void **>(&result));
	// Selector 4 must give the `master` set above, not `self` or null.
	VMValue get[2] = {VMValue(static_cast<const void *>(self)), VMValue(4)};
	EXPECT_EQ(VMCall(AActor_GetPointer_VMPtr, get, 2, &ret, 1), 1);
	EXPECT_EQ(result, master);
	// `self` points at the local level, so the actors are destroyed while it still exists.
	self->Destroy();
	master->Destroy();
}
