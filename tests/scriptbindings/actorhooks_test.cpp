// The script hooks the actor utilities call: the damage adjusters of a class that overrides
// them, and the sector action's TriggerAction on leaving and entering a sector with the plane
// hits that go with entering.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "enginestart.h"

namespace
{
	// Checks that native callers reach script overrides, using two small script classes compiled
	// once for the suite. The damage test calls the dispatchers and compares what the overrides
	// return. The sector test hangs recording probes on two sectors, runs the transition for an
	// actor at several heights and reads the recorded calls back from the probes' script fields.
	class ActorHooks : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Engine.CompileScripts(
			    "version \"4.13\"\n"
			    "class HookedDamage : Actor\n"
			    "{\n"
			    "\toverride int DoSpecialDamage(Actor target, int damage, Name damagetype)\n"
			    "\t{ return damagetype == 'Fire' ? damage * 2 : damage + 1; }\n"
			    "\toverride int TakeSpecialDamage(Actor inflictor, Actor source, int "
			    "damage, Name damagetype)\n"
			    "\t{ return source == self ? 0 : damage - 3; }\n"
			    "}\n"
			    "class ActionProbe : SectorAction\n"
			    "{\n"
			    "\tint calls;\n"
			    "\tint lastKind;\n"
			    "\tActor lastBy;\n"
			    "\toverride bool TriggerAction(Actor triggerer, int activationType)\n"
			    "\t{ calls++; lastKind = activationType; lastBy = triggerer; "
			    "return true; }\n"
			    "}\n");
		}
		static void TearDownTestSuite() { Engine.Stop(); }

		static AActor *Make(const char *cls)
		{
			PClassInfo *type = PClassInfo::FindClass(cls);
			EXPECT_NE(type, nullptr) << cls;
			return static_cast<AActor *>(type->CreateNew());
		}
		static int Int(AActor *a, const char *field)
		{
			return *static_cast<int *>(a->GetScriptVariable(FName(field), nullptr));
		}

		static inline testsupport::FEngineStart Engine;
	};

	TEST_F(ActorHooks, TheDamageAdjustersOfAScriptClassAnswerTheDispatchers)
	{
		AActor *a = Make("HookedDamage");
		// Each branch gives its own number from 10: doubled to 20 for Fire, 11 otherwise, 0 when
		// the source is the actor itself, and 7 for another source. Null actors are fine because
		// the overrides only compare them or ignore them.
		EXPECT_EQ(a->CallDoSpecialDamage(nullptr, 10, FName("Fire")), 20);
		EXPECT_EQ(a->CallDoSpecialDamage(nullptr, 10, NAME_None), 11);
		EXPECT_EQ(a->CallTakeSpecialDamage(nullptr, a, 10, NAME_None), 0);
		EXPECT_EQ(a->CallTakeSpecialDamage(nullptr, nullptr, 10, NAME_None), 7);
		a->Destroy();
	}

	TEST_F(ActorHooks, LeavingAndEnteringASectorTriggerItsActionsWithThePlaneHits)
	{
		Sector from, to, heights;
		from.floorplane.SetAtHeight(0, 0);
		from.ceilingplane.SetAtHeight(128, 1);
		to.floorplane.SetAtHeight(16, 0);
		to.ceilingplane.SetAtHeight(72, 1);
		heights.floorplane.SetAtHeight(16, 0);
		AActor *exitAction = Make("ActionProbe");
		AActor *enterAction = Make("ActionProbe");
		from.SecActTarget = exitAction;
		to.SecActTarget = enterAction;
		AActor *mover = Make("Actor");
		// Exactly the gap between floor 16 and ceiling 72, so at z 16 the actor touches both.
		mover->Height = 56;
		// The mover is already in the new sector when the transition runs; the argument names the
		// one it left.
		mover->CurSector = &to;
		struct Case
		{
			const char *what;
			double z;
			bool heightsec;
			// Bit 1 is entering, 4 is z at or below the floor, 8 is the top at or above the
			// ceiling, and 0x400 is the height sector's floor. At z 17 the top is 73, past 72, so
			// 1 | 8; at z 10 it is 66, so 1 | 4.
			int kind;
		} cases[] = {
		    {"standing on the floor, top at the ceiling", 16, false, 1 | 4 | 8},
		    {"above the floor, head past the ceiling", 17, false, 1 | 8},
		    {"sunk below the floor, head under the ceiling", 10, false, 1 | 4},
		    {"on the height sector's floor", 16, true, 1 | 4 | 8 | 0x400},
		};
		int calls = 0;
		for (const Case &c : cases)
		{
			mover->pos = DVector3(0, 0, c.z);
			to.heightsec = c.heightsec ? &heights : nullptr;
			mover->RunSectorTransitionActions(&from);
			calls++;
			EXPECT_EQ(Int(exitAction, "calls"), calls) << c.what;
			EXPECT_EQ(Int(exitAction, "lastKind"), 2) << c.what;
			EXPECT_EQ(Int(enterAction, "calls"), calls) << c.what;
			EXPECT_EQ(Int(enterAction, "lastKind"), c.kind) << c.what;
		}
		// A destroyed action is no target; no old sector, no exit.
		exitAction->Destroy();
		mover->RunSectorTransitionActions(&from);
		EXPECT_EQ(from.SecActTarget, nullptr);
		mover->RunSectorTransitionActions(nullptr);
		// Both extra runs still enter the new sector, hence two more calls.
		EXPECT_EQ(Int(enterAction, "calls"), calls + 2);
		enterAction->Destroy();
		mover->Destroy();
	}
} // namespace
