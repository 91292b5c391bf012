// DeHackEd code-pointer wrappers over the base archive's support data and the real Doom classes:
// a state whose pointer is an MBF or MBF21 alias calls the engine function with the state's misc
// values or frame arguments as constants.
#include <gtest/gtest.h>

#include <string>

#include "dehsnapshot.h"
#include "actionfixture.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/records/actorflags.h"
#include "framework/scriptruntime/vm/builtinnatives.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "simulation/gamedata/dehacked/dehinternal.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/random.h"
#include "objtest_env.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/vm/vm.h"

namespace
{
	using namespace actiontest;

	class DehWrappers : public ActionTest
	{
	protected:
		void TearDown() override
		{
			Deh_ResetForTests();
			DehSnapshot::Restore(Snapshots);
			ActionTest::TearDown();
		}

		// Applies an extended patch with the base archive mounted; what it printed.
		std::string Apply(const std::string &body)
		{
			if (Snapshots.empty())
			{
				EXPECT_TRUE(DehSnapshot::Take(Snapshots, {"ZombieMan", "Pistol"}));
			}
			Deh_ResetForTests();
			const std::string patch =
			    "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n\n" + body;
			ObjTest::FCapture capture;
			EXPECT_TRUE(Deh_ProcessText("wrappers.deh", patch.data(), patch.size(), 0));
			Deh_PostProcess();
			return capture.Take();
		}

		static std::vector<DehSnapshot::FClassSnapshot> Snapshots;
	};
	std::vector<DehSnapshot::FClassSnapshot> DehWrappers::Snapshots;

	// Frame n of the zombieman's run (174 is its first state); the support data is gone once
	// the patches are post-processed.
	FState *ZombieFrame(int n)
	{
		return PClassInfo::FindClass("ZombieMan")->GetActorInfo()->OwnedStates + (n - 174);
	}

	// The state's own function, called as a state would call it: self (and for an action
	// function the caller and no state information).
	FState *RunState(FState *state, AActor *self, AActor *invoker = nullptr)
	{
		VMFunction *func = state->ActionFunc;
		EXPECT_NE(func, nullptr);
		if (func == nullptr) return nullptr;
		VMValue params[3] = {VMValue(static_cast<void *>(self)),
		                     VMValue(static_cast<void *>(invoker != nullptr ? invoker : self)),
		                     VMValue(static_cast<void *>(nullptr))};
		FState *result = nullptr;
		VMReturn ret(reinterpret_cast<void **>(&result));
		VMCall(func, params, func->ImplicitArgs, &ret,
		       func->Proto != nullptr && func->Proto->ReturnTypes.Size() > 0 ? 1 : 0);
		return result;
	}

	TEST_F(DehWrappers, FrameArgumentsAndMiscValuesBecomeTheCallsConstants)
	{
		FActionMap map(ActionMap);
		const std::string out = Apply("Frame 174\nArgs1 = 2\nArgs2 = 4\n\n"
		                              "Frame 175\nArgs1 = 2\n\n"
		                              "Frame 176\nUnknown 1 = 90\n\n"
		                              "Frame 177\nUnknown 1 = 180\nUnknown 2 = 256\n\n"
		                              "[CODEPTR]\nFrame 174 = AddFlags\nFrame 175 = RemoveFlags\n"
		                              "Frame 176 = Face\nFrame 177 = RandomJump\n");
		EXPECT_EQ(out.find("Unknown code pointer"), std::string::npos) << out;
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		probe->flags &= ~AF1_SOLID;

		FState *add = ZombieFrame(174);
		ASSERT_NE(add, nullptr);
		EXPECT_STREQ(add->ActionFunc->PrintableName, "Dehacked.A_AddFlags.0.0");
		RunState(add, probe);
		EXPECT_NE(probe->flags & AF1_SOLID, 0u);
		EXPECT_TRUE(CheckActorFlagByName(probe, "NOTARGET"));
		// Without Args2 the second mask is 0: NOTARGET stays.
		RunState(ZombieFrame(175), probe);
		EXPECT_EQ(probe->flags & AF1_SOLID, 0u);
		EXPECT_TRUE(CheckActorFlagByName(probe, "NOTARGET"));

		EXPECT_STREQ(ZombieFrame(176)->ActionFunc->PrintableName, "Dehacked.A_SetAngle.90.0");
		probe->angle = 0;
		RunState(ZombieFrame(176), probe);
		EXPECT_EQ(probe->angle, 90.0);

		// A_RandomJump: chance Misc2 (256 always), to frame Misc1.
		EXPECT_EQ(RunState(ZombieFrame(177), probe), ZombieFrame(180));
	}

	TEST_F(DehWrappers, TooManyArgsAreReportedAndTheLaterPointerWins)
	{
		FActionMap map(ActionMap);
		const std::string out = Apply("Frame 174\nArgs1 = 2\nArgs3 = 1\n\n"
		                              "[CODEPTR]\nFrame 174 = AddFlags\nFrame 174 = A_RemoveFlags\n");
		EXPECT_NE(out.find("Too many args for A_...Flags\n"), std::string::npos) << out;
		FState *state = ZombieFrame(174);
		EXPECT_STREQ(state->ActionFunc->PrintableName, "Dehacked.A_RemoveFlags.0.0");
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		probe->flags |= AF1_SOLID;
		RunState(state, probe);
		EXPECT_EQ(probe->flags & AF1_SOLID, 0u);
	}
	// MBF21's radius damage takes Args1 and Args2 (0 and 0 without them); MBF's turn its misc
	// angle; the health jump its frame and threshold.
	TEST_F(DehWrappers, RadiusDamageTurnAndHealthJumpTakeTheirArguments)
	{
		FActionMap map(ActionMap);
		const std::string out = Apply("Frame 178\nArgs1 = 64\nArgs2 = 128\n\n"
		                              "Frame 181\nUnknown 1 = 45\n\n"
		                              "Frame 182\nArgs1 = 180\nArgs2 = 50\n\n"
		                              "[CODEPTR]\nFrame 178 = A_RadiusDamage\nFrame 179 = A_RadiusDamage\n"
		                              "Frame 181 = Turn\nFrame 182 = A_JumpIfHealthBelow\n");
		EXPECT_EQ(out.find("Unknown code pointer"), std::string::npos) << out;
		AActor *bomb = map.Spawn("ActionProbe", 64, 64);
		AActor *victim = map.Spawn("ActionProbe", 96, 64);
		bomb->flags &= ~AF1_SHOOTABLE;
		victim->flags |= AF1_SHOOTABLE;
		victim->health = 1000;
		bomb->target = bomb;
		RunState(ZombieFrame(179), bomb);
		EXPECT_EQ(victim->health, 1000);
		RunState(ZombieFrame(178), bomb);
		EXPECT_LT(victim->health, 1000);
		EXPECT_GT(victim->health, 1000 - 64 - 1);

		bomb->angle = 10;
		RunState(ZombieFrame(181), bomb);
		EXPECT_EQ(bomb->angle, 55.0);

		bomb->health = 60;
		bomb->SetState(ZombieFrame(174));
		RunState(ZombieFrame(182), bomb);
		EXPECT_EQ(bomb->curstate, ZombieFrame(174));
		bomb->health = 49;
		RunState(ZombieFrame(182), bomb);
		EXPECT_EQ(bomb->curstate, ZombieFrame(180));
	}
	// A missile by thing number, turned by Args2 degrees (fixed point), its tracer the target.
	TEST_F(DehWrappers, MonsterProjectileFiresTheNumberedThingAtTheTarget)
	{
		FActionMap map(ActionMap);
		const std::string out = Apply("Frame 183\nArgs1 = 32\nArgs2 = 5898240\n\n"
		                              "[CODEPTR]\nFrame 183 = A_MonsterProjectile\n");
		EXPECT_EQ(out.find("Unknown code pointer"), std::string::npos) << out;
		AActor *shooter = map.Spawn("ActionProbe", 64, 64);
		AActor *target = map.Spawn("ActionProbe", 512, 64);
		shooter->target = target;
		RunState(ZombieFrame(183), shooter);
		FThinkerIterator it(map.Get(), PClassInfo::FindClass("DoomImpBall"));
		auto *ball = static_cast<AActor *>(it.Next());
		ASSERT_NE(ball, nullptr);
		EXPECT_EQ(ball->target, shooter);
		EXPECT_EQ(ball->tracer, target);
		EXPECT_NEAR(ball->angle, 90.0, 1e-6);
		EXPECT_NEAR(ball->Vel.Y, ball->Speed, 1e-6);
	}
	// A weapon frame's A_ConsumeAmmo takes Args1 rounds, or the weapon's use per shot without it.
	TEST_F(DehWrappers, ConsumeAmmoTakesItsArgumentOrTheUsePerShot)
	{
		FActionMap map(ActionMap);
		const std::string out = Apply("Frame 14\nArgs1 = 3\n\n"
		                              "[CODEPTR]\nFrame 14 = A_ConsumeAmmo\nFrame 15 = A_ConsumeAmmo\n");
		EXPECT_EQ(out.find("Unknown code pointer"), std::string::npos) << out;
		AActor *body = map.Spawn("ActionProbe", 64, 64);
		player_t &player = players[0];
		player_t saved = player;
		player.mo = body;
		body->player = &player;
		AActor *clip = body->GiveInventoryType(PClassInfo::FindClass("Clip"));
		player.ReadyWeapon = body->GiveInventoryType(PClassInfo::FindClass("Pistol"));
		ASSERT_NE(clip, nullptr);
		ASSERT_NE(player.ReadyWeapon, nullptr);
		int &amount = Field<int>(clip, "Amount");
		amount = 10;
		FState *fire = PClassInfo::FindClass("Pistol")->GetActorInfo()->OwnedStates;
		RunState(fire + 4, body); // frame 14
		EXPECT_EQ(amount, 7);
		RunState(fire + 5, body); // frame 15: the pistol's 1 per shot
		EXPECT_EQ(amount, 6);
		amount = 2;
		RunState(fire + 4, body);
		EXPECT_EQ(amount, 0);
		body->player = nullptr;
		player = saved;
	}

	// Every MBF and MBF21 name of the support data's aliases, and the plain MBF pointers, has a
	// function behind it: each frame gets a wrapper (or the pointer itself) and nothing is unknown.
	TEST_F(DehWrappers, EveryAliasAndMbfPointerHasAFunction)
	{
		const char *const aliases[] = {"Mushroom",
		                               "Spawn",
		                               "Turn",
		                               "Face",
		                               "Scratch",
		                               "PlaySound",
		                               "RandomJump",
		                               "LineEffect",
		                               "SpawnObject",
		                               "MonsterProjectile",
		                               "MonsterBulletAttack",
		                               "MonsterMeleeAttack",
		                               "RadiusDamage",
		                               "HealChase",
		                               "SeekTracer",
		                               "FindTracer",
		                               "JumpIfHealthBelow",
		                               "JumpIfTargetInSight",
		                               "JumpIfTargetCloser",
		                               "JumpIfTracerInSight",
		                               "JumpIfTracerCloser",
		                               "WeaponProjectile",
		                               "WeaponBulletAttack",
		                               "WeaponMeleeAttack",
		                               "WeaponSound",
		                               "WeaponJump",
		                               "ConsumeAmmo",
		                               "CheckAmmo",
		                               "RefireTo",
		                               "GunFlashTo",
		                               "JumpIfFlagsSet",
		                               "AddFlags",
		                               "RemoveFlags"};
		std::string patch = "Frame 175\nUnknown 1 = 2\n\n[CODEPTR]\n";
		int frame = 174;
		for (const char *name : aliases)
			patch += "Frame " + std::to_string(frame++) + " = A_" + name + "\n";
		patch += "Frame 10 = A_Detonate\nFrame 11 = FireOldBFG\nFrame 12 = A_WeaponAlert\n";
		const std::string out = Apply(patch);
		EXPECT_EQ(out.find("Unknown code pointer"), std::string::npos) << out;
		EXPECT_EQ(out.find("Incompatible"), std::string::npos) << out;
		for (int n = 174; n < frame; n++)
		{
			FState *state = ZombieFrame(n);
			ASSERT_NE(state->ActionFunc, nullptr) << n;
			EXPECT_EQ(std::string(state->ActionFunc->PrintableName).rfind("Dehacked.", 0), 0u)
			    << n << " " << state->ActionFunc->PrintableName;
		}
		FState *pistol = PClassInfo::FindClass("Pistol")->GetActorInfo()->OwnedStates;
		for (int i = 0; i < 3; i++)
			EXPECT_NE(pistol[i].ActionFunc, nullptr) << i;
	}

	// The bullets of a monster and of a weapon deal (random % damagemod + 1) * damagebase each,
	// one draw for the damage and two for each spread, from their own generators.
	TEST_F(DehWrappers, BulletAttacksDealTheDamageTheirGeneratorsPredict)
	{
		FActionMap map(ActionMap);
		const std::string out = Apply("Frame 174\nArgs3 = 3\nArgs4 = 4\nArgs5 = 6\n\n"
		                              "Frame 13\nArgs3 = 2\nArgs4 = 7\nArgs5 = 2\n\n"
		                              "[CODEPTR]\nFrame 174 = A_MonsterBulletAttack\n"
		                              "Frame 13 = A_WeaponBulletAttack\n");
		EXPECT_EQ(out.find("Unknown code pointer"), std::string::npos) << out;
		struct Case
		{
			const char *generator;
			int bullets, base, mod;
		};
		for (const Case &c : {Case{"MonsterBulletAttack", 3, 4, 6}, Case{"WeaponBulletAttack", 2, 7, 2}})
		{
			SCOPED_TRACE(c.generator);
			const bool weapon = c.generator[0] == 'W';
			AActor *shooter = map.Spawn("ActionProbe", 64, 64);
			AActor *victim = map.Spawn("ActionProbe", 256, 64);
			victim->health = 1000;
			shooter->target = victim;
			player_t &player = players[0];
			player_t saved = player;
			if (weapon)
			{
				player.mo = shooter;
				shooter->player = &player;
			}
			FNamedRNG *rng = FNamedRNG::FindOrCreate(c.generator);
			rng->Reseed(11);
			int expected = 0;
			for (int i = 0; i < c.bullets; i++)
			{
				expected += (BuiltinRandomDraw(rng, 0, 255) % c.mod + 1) * c.base;
				BuiltinRandom2Draw(rng, 255);
				BuiltinRandom2Draw(rng, 255);
			}
			rng->Reseed(11);
			RunState(weapon ? PClassInfo::FindClass("Pistol")->GetActorInfo()->OwnedStates + 3
			                : ZombieFrame(174),
			         shooter);
			EXPECT_EQ(victim->health, 1000 - expected);
			shooter->player = nullptr;
			player = saved;
			shooter->Destroy();
			victim->Destroy();
		}
	}

	// The monster's melee strikes only within its range argument (fixed point), with exactly
	// base damage when damagemod is 1.
	TEST_F(DehWrappers, MonsterMeleeHitsOnlyWithinItsRange)
	{
		FActionMap map(ActionMap);
		const std::string out = Apply("Frame 174\nArgs1 = 10\nArgs2 = 1\nArgs4 = 6553600\n\n"
		                              "[CODEPTR]\nFrame 174 = A_MonsterMeleeAttack\n");
		EXPECT_EQ(out.find("Unknown code pointer"), std::string::npos) << out;
		AActor *biter = map.Spawn("ActionProbe", 64, 64);
		for (const auto &[x, health] : {std::pair{150.0, 90}, std::pair{300.0, 100}})
		{
			AActor *victim = map.Spawn("ActionProbe", x, 64);
			biter->target = victim;
			RunState(ZombieFrame(174), biter);
			EXPECT_EQ(victim->health, health) << x;
			victim->Destroy();
		}
	}

	// A seeker turns half the way past its threshold, at most its maximum turn, and all the way
	// within the threshold.
	TEST_F(DehWrappers, SeekTracerTurnsTowardItsTracer)
	{
		FActionMap map(ActionMap);
		const std::string out = Apply("Frame 174\nArgs1 = 655360\nArgs2 = 327680\n\n"
		                              "[CODEPTR]\nFrame 174 = A_SeekTracer\n");
		EXPECT_EQ(out.find("Unknown code pointer"), std::string::npos) << out;
		AActor *ball = map.Spawn("DoomImpBall", 64, 64);
		AActor *dest = map.Spawn("ActionProbe", 64, 448);
		ball->angle = 0;
		ball->tracer = dest;
		RunState(ZombieFrame(174), ball);
		EXPECT_NEAR(ball->angle, 5.0, 1e-9);
		EXPECT_NEAR(ball->Vel.X, ball->Speed * cos(5.0 * M_PI / 180), 1e-5);
		EXPECT_NEAR(ball->Vel.Y, ball->Speed * sin(5.0 * M_PI / 180), 1e-5);
		ball->angle = 85;
		RunState(ZombieFrame(174), ball);
		EXPECT_NEAR(ball->angle, 90.0, 1e-9);
	}

	// A missile without a tracer takes the nearest enemy of its shooter within its field of view
	// and range; without a field of view the nearest one all around.
	TEST_F(DehWrappers, FindTracerTakesTheNearestEnemyInViewAndRange)
	{
		FActionMap map(ActionMap);
		const std::string out = Apply("Frame 174\nArgs1 = 5898240\nArgs2 = 3\n\n"
		                              "Frame 175\nArgs2 = 3\n\n"
		                              "[CODEPTR]\nFrame 174 = A_FindTracer\nFrame 175 = A_FindTracer\n");
		EXPECT_EQ(out.find("Unknown code pointer"), std::string::npos) << out;
		AActor *shooter = map.Spawn("ActionProbe", 40, 64);
		SetActorFlagByName(shooter, "FRIENDLY", true);
		AActor *ball = map.Spawn("DoomImpBall", 200, 64);
		ball->target = shooter;
		ball->angle = 0;
		AActor *behind = map.Spawn("ActionProbe", 120, 64);
		AActor *ahead = map.Spawn("ActionProbe", 340, 64);
		AActor *far = map.Spawn("ActionProbe", 200, 460);
		AActor *friendOfShooter = map.Spawn("ActionProbe", 230, 64);
		SetActorFlagByName(friendOfShooter, "FRIENDLY", true);
		(void)far;
		RunState(ZombieFrame(174), ball);
		EXPECT_EQ(ball->tracer, ahead);
		// One is enough: a tracer is kept.
		RunState(ZombieFrame(175), ball);
		EXPECT_EQ(ball->tracer, ahead);
		ball->tracer = nullptr;
		RunState(ZombieFrame(175), ball);
		EXPECT_EQ(ball->tracer, behind);
		// Out of range (3 blocks of 128) and out of view, nothing is found.
		behind->Destroy();
		ahead->Destroy();
		ball->tracer = nullptr;
		ball->angle = 180;
		RunState(ZombieFrame(174), ball);
		EXPECT_EQ(ball->tracer, nullptr);
	}

	// The weapon jumps move the weapon layer: always for a chance of 256, on too little
	// ammunition, and while the attack button is held.
	TEST_F(DehWrappers, WeaponJumpsFollowChanceAmmoAndTheAttackButton)
	{
		FActionMap map(ActionMap);
		// Frame 15 has no action of its own, so a jump there stays there.
		const std::string out = Apply("Frame 13\nArgs1 = 15\nArgs2 = 256\n\n"
		                              "Frame 14\nArgs1 = 15\nArgs2 = 5\n\n"
		                              "Frame 16\nArgs1 = 15\n\n"
		                              "[CODEPTR]\nFrame 13 = A_WeaponJump\nFrame 14 = A_CheckAmmo\n"
		                              "Frame 16 = A_RefireTo\n");
		EXPECT_EQ(out.find("Unknown code pointer"), std::string::npos) << out;
		AActor *body = map.Spawn("ActionProbe", 64, 64);
		player_t &player = players[0];
		player_t saved = player;
		player.mo = body;
		body->player = &player;
		AActor *clip = body->GiveInventoryType(PClassInfo::FindClass("Clip"));
		player.ReadyWeapon = body->GiveInventoryType(PClassInfo::FindClass("Pistol"));
		ASSERT_NE(clip, nullptr);
		ASSERT_NE(player.ReadyWeapon, nullptr);
		FState *pistol = PClassInfo::FindClass("Pistol")->GetActorInfo()->OwnedStates;
		// Frame 17, the flash, whose action does nothing here: the ready frame's would lower the
		// weapon.
		FState *ready = pistol + 7;
		FState *target = pistol + 5; // frame 15
		DPSprite *psp = player.GetPSprite(PSP_WEAPON);
		ASSERT_NE(psp, nullptr);
		auto runFrom = [&](int frame)
		{
			psp->SetState(ready);
			RunState(pistol + (frame - 10), body);
			return psp->CurState;
		};
		EXPECT_EQ(runFrom(13), target);
		int &amount = Field<int>(clip, "Amount");
		amount = 10;
		EXPECT_EQ(runFrom(14), ready);
		amount = 4;
		EXPECT_EQ(runFrom(14), target);
		amount = 10;
		player.health = 100;
		player.PendingWeapon = WeaponNoChange();
		player.cmd.ucmd.buttons = 0;
		EXPECT_EQ(runFrom(16), ready);
		player.cmd.ucmd.buttons = 1; // the attack button
		EXPECT_EQ(runFrom(16), target);
		// The patch took the pistol's only attack, and with it its use per shot: give it one back.
		Field<int>(player.ReadyWeapon, "AmmoUse1") = 1;
		amount = 0;
		EXPECT_EQ(runFrom(16), ready);
		body->player = nullptr;
		player = saved;
	}

	// The spawner places its thing by offsets along the caller's turned facing and gives a missile
	// the caller as shooter; the mushroom lobs a square of fat shots 8 apart over the caller's
	// damage, slowed by half and falling.
	TEST_F(DehWrappers, SpawnObjectAndMushroomPlaceTheirThings)
	{
		FActionMap map(ActionMap);
		const std::string out = Apply("Frame 174\nArgs1 = 32\nArgs2 = 5898240\nArgs3 = 1048576\n"
		                              "Args5 = 524288\nArgs6 = 131072\n\n"
		                              "[CODEPTR]\nFrame 174 = A_SpawnObject\nFrame 175 = A_Mushroom\n");
		EXPECT_EQ(out.find("Unknown code pointer"), std::string::npos) << out;
		AActor *caller = map.Spawn("ActionProbe", 64, 64);
		AActor *foe = map.Spawn("ActionProbe", 400, 64);
		caller->angle = 0;
		caller->target = foe;
		RunState(ZombieFrame(174), caller);
		FThinkerIterator balls(map.Get(), PClassInfo::FindClass("DoomImpBall"));
		auto *ball = static_cast<AActor *>(balls.Next());
		ASSERT_NE(ball, nullptr);
		EXPECT_NEAR(ball->pos.X, 64, 1e-6);
		EXPECT_NEAR(ball->pos.Y, 80, 1e-6);
		EXPECT_NEAR(ball->pos.Z, 8, 1e-6);
		EXPECT_NEAR(ball->Vel.X, 0, 1e-6);
		EXPECT_NEAR(ball->Vel.Y, 2, 1e-6);
		EXPECT_EQ(ball->target, caller);
		EXPECT_EQ(ball->tracer, foe);

		AActor *shot = map.Spawn("FatShot", 128, 400);
		RunState(ZombieFrame(175), shot);
		FThinkerIterator fats(map.Get(), PClassInfo::FindClass("FatShot"));
		int count = 0;
		bool sawEast = false;
		for (auto *mo = static_cast<AActor *>(fats.Next()); mo != nullptr;
		     mo = static_cast<AActor *>(fats.Next()))
		{
			if (mo == shot) continue;
			count++;
			EXPECT_EQ(mo->flags & AF1_NOGRAVITY, 0u);
			EXPECT_EQ(mo->target, shot);
			// The shot 8 east: its rough distance 8 rises 32 in one step, at half speed. (The
			// middle one, at no distance, also heads east, level.)
			if (std::abs(mo->Vel.Y) < 1e-6 && mo->Vel.X > 0 && mo->Vel.Z != 0)
			{
				sawEast = true;
				EXPECT_NEAR(mo->Vel.X, mo->Speed / 2, 1e-5);
				EXPECT_NEAR(mo->Vel.Z, 16, 1e-5);
			}
		}
		EXPECT_EQ(count, 9); // the fat shot's damage 8: -8, 0 and 8 each way
		EXPECT_TRUE(sawEast);
	}

	// The weapon melee strikes only within its range with its damage; MBF's prototype BFG takes
	// its cell (a clip here) and throws two plasma balls.
	TEST_F(DehWrappers, WeaponMeleeReachAndOldBfgAmmunition)
	{
		FActionMap map(ActionMap);
		const std::string out = Apply("Frame 13\nArgs1 = 7\nArgs2 = 1\nArgs5 = 6553600\n\n"
		                              "[CODEPTR]\nFrame 13 = A_WeaponMeleeAttack\nFrame 14 = FireOldBFG\n");
		EXPECT_EQ(out.find("Unknown code pointer"), std::string::npos) << out;
		AActor *body = map.Spawn("ActionProbe", 64, 64);
		body->angle = 0;
		player_t &player = players[0];
		player_t saved = player;
		player.mo = body;
		body->player = &player;
		AActor *clip = body->GiveInventoryType(PClassInfo::FindClass("Clip"));
		player.ReadyWeapon = body->GiveInventoryType(PClassInfo::FindClass("Pistol"));
		ASSERT_NE(clip, nullptr);
		ASSERT_NE(player.ReadyWeapon, nullptr);
		FState *pistol = PClassInfo::FindClass("Pistol")->GetActorInfo()->OwnedStates;
		for (const auto &[x, health] : {std::pair{150.0, 93}, std::pair{300.0, 100}})
		{
			AActor *victim = map.Spawn("ActionProbe", x, 64);
			RunState(pistol + 3, body, player.ReadyWeapon);
			EXPECT_EQ(victim->health, health) << x;
			victim->Destroy();
		}

		int &amount = Field<int>(clip, "Amount");
		amount = 10;
		RunState(pistol + 4, body, player.ReadyWeapon);
		EXPECT_EQ(amount, 9);
		FThinkerIterator balls(map.Get(), PClassInfo::FindClass("PlasmaBall"));
		int count = 0;
		while (balls.Next() != nullptr)
			count++;
		EXPECT_EQ(count, 2);
		body->player = nullptr;
		player = saved;
	}
} // namespace
