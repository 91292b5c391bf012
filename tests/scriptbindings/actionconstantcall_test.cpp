// Frames whose action is a native called with constant arguments run the native straight from the
// engine, without the VM code built for the frame: the frames that qualify, and games of such
// frames played once that way and once through the VM code, which must not differ in anything.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "actionfixture.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/random.h"
#include "framework/scriptruntime/vm/vmconstantcall.h"

namespace
{
	using namespace actiontest;

	using ActionConstantCall = ActionTest;

	FState *StateOf(const char *cls, const char *label, int offset = 0)
	{
		PClassInfo *type = PClassInfo::FindClass(cls);
		EXPECT_NE(type, nullptr) << cls;
		if (type == nullptr) return nullptr;
		FName name(label);
		FState *state = type->FindState(1, &name, true);
		EXPECT_NE(state, nullptr) << cls << "." << label;
		return state != nullptr ? state + offset : nullptr;
	}

	const VMConstantNativeCall *DirectCallOf(const FState *state)
	{
		if (state == nullptr || state->ActionFunc == nullptr || (state->ActionFunc->VarFlags & VARF_Native))
			return nullptr;
		return static_cast<VMScriptFunction *>(state->ActionFunc)->ConstantCall;
	}

	// Takes every direct call away while it lives, so that state code runs its VM code.
	class FThroughTheVM
	{
	public:
		FThroughTheVM()
		{
			for (VMFunction *func : AllVMFunctions)
			{
				if (func->VarFlags & VARF_Native) continue;
				auto *script = static_cast<VMScriptFunction *>(func);
				if (script->ConstantCall == nullptr) continue;
				Taken.push_back({script, script->ConstantCall});
				script->ConstantCall = nullptr;
			}
		}
		~FThroughTheVM()
		{
			for (auto &[func, call] : Taken)
				func->ConstantCall = call;
		}
		size_t Count() const { return Taken.size(); }

	private:
		std::vector<std::pair<VMScriptFunction *, const VMConstantNativeCall *>> Taken;
	};

	TEST_F(ActionConstantCall, OnlyAFrameThatCallsOneNativeWithConstantArgumentsCallsItDirectly)
	{
		struct FCase
		{
			const char *cls, *label;
			int offset;
			const char *native; // null: the frame runs its VM code
		};
		const FCase cases[] = {
		    {"ConstantShooter", "Spawn", 0, "A_SpawnProjectile"},
		    {"ConstantShooter", "Spawn", 1, "A_Jump"},
		    {"ConstantShooter", "Spawn", 2, nullptr}, // an argument drawn at random
		    {"ConstantShooter", "Spawn", 3, nullptr}, // labels gathered into a list first
		    {"ConstantShooter", "Aimed", 0, "A_SpawnProjectile"},
		    {"ConstantShooter", "Aimed", 1, nullptr}, // a block of two calls
		    {"ConstantShooter", "Offset", 0, "A_SpawnProjectile"},
		    {"ConstantShooter", "Offset", 1, "A_Recoil"},
		    {"ConstantShooter", "Speak", 0, "A_Log"}, // a string constant
		    {"RandomWalker", "Weave", 0, "A_Weave"},
		    {"RandomWalker", "Debris", 0, "A_SpawnDebris"},
		    {"RandomWalker", "Hop", 0, "A_Teleport"},
		};
		for (const FCase &c : cases)
		{
			const VMConstantNativeCall *call = DirectCallOf(StateOf(c.cls, c.label, c.offset));
			SCOPED_TRACE(std::string(c.cls) + "." + c.label + "+" + std::to_string(c.offset));
			if (c.native == nullptr)
			{
				EXPECT_EQ(call, nullptr);
				continue;
			}
			EXPECT_NE(call, nullptr);
			if (call != nullptr)
			{
				EXPECT_STREQ(call->Target->Name.GetChars(), c.native);
			}
		}
	}

	uint64_t Mix(uint64_t hash, double value)
	{
		uint64_t bits;
		std::memcpy(&bits, &value, sizeof bits);
		return (hash ^ bits) * 1099511628211ull;
	}

	// Shooters firing at walkers for `tics` tics from one seed: every actor's position, velocity,
	// angle, pitch, health, state and target, in thinker order, and the next draw of the jump
	// generator.
	uint64_t PlayShooters(int tics, int *balls)
	{
		FActionMap map(ActionMap);
		rngseed = 4242;
		FNamedRNG::ReseedAll();
		std::vector<AActor *> walkers;
		for (int i = 0; i < 12; i++)
			walkers.push_back(map.Spawn("RandomWalker", 40 + (i % 4) * 50, 360 + (i / 4) * 40, i * 15.0));
		for (int i = 0; i < 8; i++)
		{
			AActor *shooter = map.Spawn("ConstantShooter", 60 + i * 50, 60, 90);
			shooter->target = walkers[size_t(i) % walkers.size()];
		}
		for (int t = 0; t < tics; t++)
		{
			map->Thinkers.RunThinkers(map.Get());
			map->time++;
			map->maptime++;
		}
		uint64_t hash = 14695981039346656037ull;
		*balls = 0;
		TThinkerIterator<AActor> it(map.Get());
		while (AActor *mo = it.Next())
		{
			for (double v : {mo->pos.X, mo->pos.Y, mo->pos.Z, mo->Vel.X, mo->Vel.Y, mo->Vel.Z, mo->angle,
			                 mo->pitch, double(mo->health), double(mo->tics)})
				hash = Mix(hash, v);
			hash = Mix(hash, double(mo->curstate != nullptr
			                            ? mo->curstate - mo->GetClass()->GetActorInfo()->OwnedStates
			                            : -1));
			hash = Mix(hash, double(mo->target != nullptr ? mo->target->pos.X : -1));
			if (mo->GetClass()->IsDescendantOf(PClassInfo::FindClass("AttackBall"))) ++*balls;
		}
		return Mix(hash, double(FNamedRNG::FindOrCreate("CustomJump")->GenRand32()));
	}

	TEST_F(ActionConstantCall, DirectCallsPlayTheSameGameAsTheVMCode)
	{
		int directBalls = 0, vmBalls = 0;
		const uint64_t direct = PlayShooters(140, &directBalls);
		uint64_t vm = 0;
		{
			FThroughTheVM through;
			EXPECT_GE(through.Count(), 6u) << "the fixture's frames were called directly";
			vm = PlayShooters(140, &vmBalls);
		}
		EXPECT_GT(directBalls, 0) << "the shooters fired";
		EXPECT_EQ(directBalls, vmBalls);
		EXPECT_EQ(direct, vm);
	}

	TEST_F(ActionConstantCall, ADirectCallPassesItsStringConstantAsTheVMCodeDoes)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ConstantShooter", 100, 100);
		FState *speak = StateOf("ConstantShooter", "Speak");
		ASSERT_NE(DirectCallOf(speak), nullptr);
		std::string direct, vm;
		{
			maptest::PrintCapture capture;
			speak->CallActionFunction(self, self, nullptr);
			direct = capture.Output();
		}
		{
			FThroughTheVM through;
			maptest::PrintCapture capture;
			speak->CallActionFunction(self, self, nullptr);
			vm = capture.Output();
		}
		EXPECT_NE(direct.find("volley"), std::string::npos) << direct;
		EXPECT_EQ(direct, vm);
	}
} // namespace
