// The actor utilities as scripts call them: through the natives' VM entries, with the null
// target of CheckFov refused by its parameter name.
#include <gtest/gtest.h>

#include <string>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "objtest_env.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// Builds two bare actors on a level without a map and drives the CheckFov, tag and counter natives
// through VMCall, passing arguments as VMValue arrays and collecting results through VMReturn. The
// actors and the level are shared by the steps in turn, so a tag or flag set early is still there
// later. InitNativeTables has to run before the first call.
extern VMFunction *AActor_CheckFov_VMPtr;
extern VMFunction *AActor_GetTag_VMPtr;
extern VMFunction *AActor_SetTag_VMPtr;
extern VMFunction *AActor_ClearCounters_VMPtr;

namespace
{
	// No map is loaded, so both flags keep the actor out of sector and blockmap links. It keeps a
	// pointer to the caller's level, which must outlive it.
	AActor *NewActor(FLevelLocals &level)
	{
		ObjTest::EnsureObjectModel();
		auto *a = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
		a->Level = &level;
		a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		return a;
	}

	TEST(ActorNatives, CheckFovTagsAndCountersThroughTheVM)
	{
		InitNativeTables();
		FLevelLocals level;
		AActor *self = NewActor(level);
		AActor *target = NewActor(level);
		// Seen from a self left at its default place and facing, (100, 100) bears 45 degrees,
		// exactly the angle passed below, so the edge counts as inside.
		target->pos = DVector3(100, 100, 0);

		VMValue fov[3] = {VMValue(static_cast<const void *>(self)),
		                  VMValue(static_cast<const void *>(target)), VMValue(45.0)};
		int inside = 0;
		VMReturn ret(&inside);
		EXPECT_EQ(VMCall(AActor_CheckFov_VMPtr, fov, 3, &ret, 1), 1);
		EXPECT_EQ(inside, 1);
		VMValue none[3] = {VMValue(static_cast<const void *>(self)),
		                   VMValue(static_cast<const void *>(nullptr)), VMValue(45.0)};
		try
		{
			VMCall(AActor_CheckFov_VMPtr, none, 3, &ret, 1);
			ADD_FAILURE() << "a null target was accepted";
		}
		catch (const CVMAbortException &err)
		{
			// The message must quote the parameter's name, t2, so renaming it breaks this test.
			EXPECT_NE(std::string(err.what()).find("\"t2\""), std::string::npos) << err.what();
		}

		FString imp("Imp"), empty;
		VMValue set[2] = {VMValue(static_cast<const void *>(self)), VMValue(&imp)};
		VMCall(AActor_SetTag_VMPtr, set, 2, nullptr, 0);
		FString tag;
		VMReturn tagRet(&tag);
		VMValue get[2] = {VMValue(static_cast<const void *>(self)), VMValue(&empty)};
		VMCall(AActor_GetTag_VMPtr, get, 2, &tagRet, 1);
		EXPECT_STREQ(tag.GetText(), "Imp");
		VMValue clear[2] = {VMValue(static_cast<const void *>(self)), VMValue(&empty)};
		VMCall(AActor_SetTag_VMPtr, clear, 2, nullptr, 0);
		VMCall(AActor_GetTag_VMPtr, get, 2, &tagRet, 1);
		EXPECT_STREQ(tag.GetText(), "Actor") << "no tag and an empty default: the class name";

		// One counted item leaves the total: 3 becomes 2.
		level.total_items = 3;
		self->flags |= AF1_COUNTITEM;
		VMValue counters[1] = {VMValue(static_cast<const void *>(self))};
		VMCall(AActor_ClearCounters_VMPtr, counters, 1, nullptr, 0);
		EXPECT_EQ(level.total_items, 2);
		self->Destroy();
		target->Destroy();
	}
} // namespace
