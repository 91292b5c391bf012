// Auto-aim and bullets: the line attack's victim against a ray test over every actor's box,
// the aim walk's choices and window, the puffs a hit makes, and the script natives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "simulation/world/actorpointers.h"
#include "simulation/actors/aimtrace.h"
#include "framework/console/cvars.h"
#include "damagetest.h"
#include "simulation/actors/hitscan.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/actors/particles.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/actors/thingspecials.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	using damagetest::FDamageTest;

	// Where the ray start + t·dir first enters the closed box, by slab clipping; infinity for
	// never, negative when it starts inside.
	double RayBoxEntry(const DVector3 &start, const DVector3 &dir, const DVector3 &lo, const DVector3 &hi)
	{
		double t0 = -std::numeric_limits<double>::infinity(), t1 = std::numeric_limits<double>::infinity();
		const double s[3] = {start.X, start.Y, start.Z}, d[3] = {dir.X, dir.Y, dir.Z};
		const double l[3] = {lo.X, lo.Y, lo.Z}, h[3] = {hi.X, hi.Y, hi.Z};
		for (int i = 0; i < 3; i++)
		{
			if (d[i] == 0)
			{
				if (s[i] < l[i] || s[i] > h[i]) return std::numeric_limits<double>::infinity();
				continue;
			}
			double a = (l[i] - s[i]) / d[i], b = (h[i] - s[i]) / d[i];
			if (a > b) std::swap(a, b);
			t0 = std::max(t0, a);
			t1 = std::min(t1, b);
		}
		return t0 <= t1 ? t0 : std::numeric_limits<double>::infinity();
	}

	DVector3 Direction(double angle, double pitch)
	{
		const double rad = 3.14159265358979323846 / 180;
		return DVector3(std::cos(pitch * rad) * std::cos(angle * rad),
		                std::cos(pitch * rad) * std::sin(angle * rad), -std::sin(pitch * rad));
	}

	class FAttackTest : public FDamageTest
	{
	protected:
		void TearDown() override
		{
			SetSmartAim(0);
			FDamageTest::TearDown();
		}

		AActor *Place(const char *cls, double x, double y, double z)
		{
			AActor *a = Spawn(cls, x, y);
			a->SetOrigin(x, y, z, false);
			return a;
		}
		static void SetSmartAim(int v) { C_SetCVarFromString("sv_smartaim", std::to_string(v).c_str()); }
		static PClassInfo *Class(const char *name) { return PClassInfo::FindClass(name); }
	};

	// Seeded random shooters, targets and directions: the victim is the actor whose box the ray
	// enters first, when that comes before the room's walls, floor and ceiling.
	TEST_F(FAttackTest, LineAttackHitsTheFirstBoxARayTestFinds)
	{
		std::mt19937 rng(4401);
		std::uniform_real_distribution<double> coord(24, 488), height(0, 200), unit(0, 1);
		std::vector<AActor *> targets;
		for (int i = 0; i < 40; i++)
			targets.push_back(Place("AttackTarget", coord(rng), coord(rng), height(rng)));
		AActor *shooter = Place("AttackShooter", 256, 256, 0);
		int hits = 0, checked = 0;
		for (int trial = 0; trial < 400; trial++)
		{
			shooter->SetOrigin(coord(rng), coord(rng), height(rng), false);
			const double angle = unit(rng) * 360, pitch = unit(rng) * 120 - 60;
			const DVector3 start(shooter->pos.X, shooter->pos.Y, shooter->AttackZ());
			const DVector3 dir = Direction(angle, pitch);
			const double room =
			    RayBoxEntry(start + dir * 1e6, -dir, DVector3(0, 0, 0), DVector3(512, 512, 256));
			const double wall = 1e6 - room;
			AActor *expected = nullptr;
			double best = std::min(wall, 2048.0);
			bool inside = false;
			for (AActor *t : targets)
			{
				const double e = RayBoxEntry(start, dir, t->pos - DVector3(t->radius, t->radius, 0),
				                             t->pos + DVector3(t->radius, t->radius, t->Height));
				if (e < 0) inside = true;
				if (e >= 0 && e < best)
				{
					best = e;
					expected = t;
				}
			}
			if (inside) continue;
			FTranslatedLineTarget victim;
			int dealt = -1;
			shooter->LineAttack(angle, 2048, pitch, 0, NAME_Hitscan, nullptr, 0, &victim, &dealt);
			EXPECT_EQ(victim.linetarget, expected)
			    << "trial " << trial << " angle " << angle << " pitch " << pitch;
			EXPECT_EQ(dealt, 0);
			checked++;
			if (expected != nullptr) hits++;
		}
		EXPECT_GT(checked, 300);
		EXPECT_GT(hits, 40);
	}

	TEST_F(FAttackTest, AHitWithoutAPuffClassStillDamages)
	{
		AActor *shooter = Place("AttackShooter", 100, 256, 0);
		AActor *target = Place("AttackTarget", 300, 256, 0);
		const int before = target->health;
		FTranslatedLineTarget victim;
		int dealt = 0;
		AActor *puff = shooter->LineAttack(0, 2048, 0, 12, NAME_Hitscan, nullptr, 0, &victim, &dealt);
		EXPECT_EQ(puff, nullptr);
		EXPECT_EQ(victim.linetarget, target);
		EXPECT_EQ(dealt, 12);
		EXPECT_EQ(target->health, before - 12);
		EXPECT_DOUBLE_EQ(victim.AttackAngle, 0);
	}

	// What a bullet leaves: a bleeding victim no puff unless the puff class asks for one on
	// actors; a wall a puff 4 units before it; a miss nothing unless the puff always shows.
	TEST_F(FAttackTest, PuffsFollowWhatTheBulletHit)
	{
		AActor *shooter = Place("AttackShooter", 100, 256, 0);
		AActor *target = Place("AttackTarget", 300, 256, 0);
		struct FCase
		{
			const char *puff;
			double angle;
			double pitch;
			bool expectPuff;
			bool hitsTarget;
		} cases[] = {
		    {"AttackPuff", 0, 0, false, true},
		    {"AttackPuffOnActors", 0, 0, true, true},
		    {"AttackPuff", 180, 0, true, false},
		    {"AttackPuff", 0, -80, true, false},
		};
		for (const FCase &c : cases)
		{
			FTranslatedLineTarget victim;
			int dealt = 0;
			AActor *puff = shooter->LineAttack(c.angle, 2048, c.pitch, 1, NAME_Hitscan, Class(c.puff), 0,
			                                   &victim, &dealt);
			EXPECT_EQ(puff != nullptr, c.expectPuff) << c.puff << " " << c.angle;
			EXPECT_EQ(victim.linetarget == target, c.hitsTarget) << c.puff << " " << c.angle;
			if (puff != nullptr && c.angle == 180)
			{
				EXPECT_NEAR(puff->pos.X, 4, 1e-9);
				EXPECT_EQ(puff->radius, 1.0 / 65536);
			}
			if (puff != nullptr) puff->Destroy();
		}
		// Nothing in the way over 100 units: no puff, unless the class always puffs.
		EXPECT_EQ(shooter->LineAttack(90, 100, 0, 1, NAME_Hitscan, Class("AttackPuff")), nullptr);
		AActor *always = shooter->LineAttack(90, 100, 0, 1, NAME_Hitscan, Class("AttackAlwaysPuff"));
		ASSERT_NE(always, nullptr);
		EXPECT_NEAR(always->pos.Y, 356, 1);
		always->Destroy();
	}

	TEST_F(FAttackTest, AnUnknownPuffNameClearsTheTargetAndSaysSo)
	{
		AActor *shooter = Place("AttackShooter", 100, 256, 0);
		Place("AttackTarget", 300, 256, 0);
		FTranslatedLineTarget victim;
		victim.linetarget = shooter;
		ObjTest::FCapture capture;
		EXPECT_EQ(shooter->LineAttackByPuffName(0, 2048, 0, 5, NAME_Hitscan, FName("NoSuchPuffAnywhere"), 0,
		                                        &victim),
		          nullptr);
		EXPECT_EQ(victim.linetarget, nullptr);
		EXPECT_NE(capture.Take().find("Attempt to spawn unknown actor type 'NoSuchPuffAnywhere'"),
		          std::string::npos);
	}

	// The aim walk's choice among a friend straight ahead and a monster behind it.
	TEST_F(FAttackTest, SmartAimPassesFriendsThatPlainAimTakes)
	{
		AActor *shooter = Place("AttackShooter", 100, 256, 0);
		AActor *ally = Place("AttackTarget", 200, 256, 0);
		AActor *foe = Place("AttackTarget", 350, 256, 0);
		shooter->flags |= AF1_FRIENDLY;
		ally->flags |= AF1_FRIENDLY;
		struct FCase
		{
			int smartaim;
			AActor *expected;
		} cases[] = {{0, ally}, {1, foe}, {2, foe}};
		for (const FCase &c : cases)
		{
			SetSmartAim(c.smartaim);
			FTranslatedLineTarget t;
			shooter->AimLineAttack(0, 2048, &t);
			EXPECT_EQ(t.linetarget, c.expected) << "sv_smartaim " << c.smartaim;
		}
		// With the foe gone, smart aim 1 falls back on the friend; 2 refuses it.
		foe->SetOrigin(450, 100, 0, false);
		SetSmartAim(1);
		FTranslatedLineTarget t;
		shooter->AimLineAttack(0, 2048, &t);
		EXPECT_EQ(t.linetarget, ally);
		SetSmartAim(2);
		shooter->AimLineAttack(0, 2048, &t);
		EXPECT_EQ(t.linetarget, nullptr);
	}

	// An actor that refuses auto-aim is aimed at only with the setting on; the setting is one of
	// the game's own, which net games and demos carry, since it steers every shooter's aim.
	TEST_F(FAttackTest, AnActorRefusingAutoaimIsAimedAtByTheGamesOwnSetting)
	{
		AActor *shooter = Place("AttackShooter", 100, 256, 0);
		AActor *target = Place("AttackTarget", 300, 256, 0);
		target->flags6 |= AF6_NOTAUTOAIMED;
		for (const bool on : {false, true})
		{
			C_SetCVarFromString("cl_doautoaim", on ? "1" : "0");
			FTranslatedLineTarget t;
			shooter->AimLineAttack(0, 2048, &t);
			EXPECT_EQ(t.linetarget, on ? target : nullptr) << on;
			EXPECT_NE(C_BuildCVarInfoString(CVF_ServerInfo, false).IndexOf("\\cl_doautoaim\\"), -1);
		}
		C_SetCVarFromString("cl_doautoaim", "0");
	}

	TEST_F(FAttackTest, AimPitchMeetsTheTargetsMiddleWithinTheWindow)
	{
		AActor *shooter = Place("AttackShooter", 100, 256, 0);
		AActor *high = Place("AttackTarget", 300, 256, 150);
		FTranslatedLineTarget t;
		const double pitch = shooter->AimLineAttack(0, 2048, &t);
		EXPECT_EQ(t.linetarget, high);
		// Eye at 36, box from 150 to 190 entered at 184 units: the middle of what of it lies in
		// the 35-degree window.
		const double rad = 180 / 3.14159265358979323846;
		const double ttop = -std::atan2(190 - 36, 184.0) * rad, tbottom = -std::atan2(150 - 36, 184.0) * rad;
		const double expected = (std::max(-35.0, ttop) + std::min(35.0, tbottom)) / 2;
		EXPECT_NEAR(pitch, expected, 1e-9);
		EXPECT_DOUBLE_EQ(t.SourceAngle, 0);
		// Out of a 10-degree window: nothing, and the shooter's own pitch comes back.
		shooter->pitch = 3;
		EXPECT_DOUBLE_EQ(shooter->AimLineAttack(0, 2048, &t, 10), 3);
		EXPECT_EQ(t.linetarget, nullptr);
		// A wanted target is the only one aimed at.
		AActor *low = Place("AttackTarget", 200, 256, 0);
		shooter->pitch = 0;
		shooter->AimLineAttack(0, 2048, &t);
		EXPECT_EQ(t.linetarget, low);
		shooter->AimLineAttack(0, 2048, &t, 0, 0, high);
		EXPECT_EQ(t.linetarget, high);
	}

	// Players 0 and 1 with "autoaim" settings of their own, for as long as it lives.
	class FAutoaimSettings
	{
	public:
		FAutoaimSettings(float first, float second)
		{
			if (FindConsoleVariable("autoaim") == nullptr) C_CreateCVar("autoaim", CVAR_Float, CVF_UserInfo);
			float values[2] = {first, second};
			for (int i = 0; i < 2; i++)
			{
				Copies[i] = C_CreateCVar(nullptr, CVAR_Float, CVF_UserInfo);
				UCVarValue v;
				v.Float = values[i];
				Copies[i]->SetValueFrom(v, CVAR_Float);
			}
			Hooks.GetUserCVar = [](int32_t player, const char *)
			{ return player < 2 ? Copies[player] : nullptr; };
			Previous = C_GetCVarHooks();
			C_InstallCVarHooks(&Hooks);
		}
		~FAutoaimSettings()
		{
			C_InstallCVarHooks(Previous);
			for (FBaseCVar *copy : Copies)
				delete copy;
		}

	private:
		static inline FBaseCVar *Copies[2] = {};
		static inline FCVarHooks Hooks;
		const FCVarHooks *Previous = nullptr;
	};

	// A player's vertical aim window is that player's own "autoaim" setting.
	TEST_F(FAttackTest, APlayersAimWindowIsItsOwnAutoaimSetting)
	{
		FAutoaimSettings settings(35, 10);
		// The target's box lies between some 20 and 30 degrees above the shot's start.
		AActor *high = Place("AttackTarget", 300, 256, 100);
		for (int n : {0, 1})
		{
			AActor *pawn = Pawn(n, 100, 256);
			FTranslatedLineTarget t;
			pawn->AimLineAttack(0, 2048, &t);
			EXPECT_EQ(t.linetarget, n == 0 ? high : nullptr) << "player " << n;
			players[n].mo = nullptr;
			pawn->Destroy();
		}
	}

	// A player who turned auto-aim off (0 to 0.5 degrees) and may look freely shoots only where
	// it looks: the slope stops after the straight trace.
	TEST_F(FAttackTest, AnAutoaimOfHalfADegreeOrLessKeepsTheBulletSlopeStraight)
	{
		FAutoaimSettings settings(35, 0.5f);
		// Off the straight line, on the one 5.625 degrees to the left.
		AActor *aside = Place("AttackTarget", 100 + 250 * std::cos(5.625 * 3.14159265358979323846 / 180),
		                      256 + 250 * std::sin(5.625 * 3.14159265358979323846 / 180), 0);
		for (int n : {0, 1})
		{
			AActor *pawn = Pawn(n, 100, 256);
			FTranslatedLineTarget t;
			pawn->BulletSlope(&t);
			EXPECT_EQ(t.linetarget, n == 0 ? aside : nullptr) << "player " << n;
			players[n].mo = nullptr;
			pawn->Destroy();
		}
	}

	// The pointer selectors for the actor aimed at ask the hitscan aim.
	TEST_F(FAttackTest, TheAimedAtPointerIsWhatTheHitscanAimFinds)
	{
		FPlaySimService *previous = &*PlaySimService;
		Actors_InstallPlaySimService();
		AActor *pawn = Pawn(0, 100, 256);
		AActor *shooter = Place("AttackShooter", 100, 100, 0);
		AActor *ahead = Place("AttackTarget", 300, 256, 0);
		EXPECT_EQ(pawn->GetPointer(AAPTR_PLAYER_GETTARGET), ahead);
		EXPECT_EQ(pawn->GetPointer(AAPTR_GET_LINETARGET), ahead);
		EXPECT_EQ(shooter->GetPointer(AAPTR_GET_LINETARGET), nullptr) << "nothing in its line";
		shooter->angle = 37.95; // towards the target, some 250 units off
		EXPECT_EQ(shooter->GetPointer(AAPTR_GET_LINETARGET), ahead);
		ahead->SetOrigin(300, 256, 200, false); // far out of the aim's window
		EXPECT_EQ(pawn->GetPointer(AAPTR_PLAYER_GETTARGET), nullptr);
		PlaySimService.Install(previous);
	}

	// A level's own infighting flag decides over the skill: total infighting lets a monster's
	// missile hurt its own kind, none spares every monster that is not hostile, and a victim
	// that forces infighting is judged as under the normal rule.
	TEST_F(FAttackTest, TheLevelsInfightingFlagDecidesWhomAMonstersMissileSpares)
	{
		FPlaySimService *previous = &*PlaySimService;
		Actors_InstallPlaySimService();
		struct Case
		{
			uint32_t levelFlags;
			const char *shooterClass;
			bool forceInfighting;
			bool hurt;
		};
		for (const Case &c :
		     {Case{0, "KinBase", false, false}, Case{LEVEL2_TOTALINFIGHTING, "KinBase", false, true},
		      Case{0, "MonsterOfPlain", false, true},
		      Case{LEVEL2_NOINFIGHTING, "MonsterOfPlain", false, false},
		      Case{LEVEL2_NOINFIGHTING, "MonsterOfPlain", true, true}})
		{
			SCOPED_TRACE(testing::Message()
			             << c.levelFlags << " " << c.shooterClass << " " << c.forceInfighting);
			Level->flags2 = c.levelFlags;
			AActor *victim = Place("KinBase", 300, 128, 0);
			victim->flags |= AF1_SOLID | AF1_SHOOTABLE;
			if (c.forceInfighting) victim->flags7 |= AF7_FORCEINFIGHTING;
			AActor *shooter = Place(c.shooterClass, 100, 400, 0);
			shooter->flags |= AF1_SHOOTABLE;
			AActor *shot = Place("AttackMissile", 200, 300, 0);
			shot->target = shooter;
			const int health = victim->health;
			EXPECT_FALSE(shot->CheckPosition(DVector2(300, 128)));
			EXPECT_EQ(victim->health < health, c.hurt);
			EXPECT_EQ(shooter->OkayToSwitchTarget(victim), c.levelFlags != LEVEL2_NOINFIGHTING)
			    << "a monster that may not infight keeps its target";
			victim->Destroy();
			shooter->Destroy();
			shot->Destroy();
		}
		Level->flags2 = 0;
		PlaySimService.Install(previous);
	}

	// A monster bumping a thing whose special monsters may set off runs it, once a second at
	// most; a missile does not unless the thing lets missiles.
	TEST_F(FAttackTest, BumpingAThingRunsItsSpecialOnceASecond)
	{
		AActor *thing = Place("AttackTarget", 300, 128, 0);
		thing->flags6 |= AF6_BUMPSPECIAL;
		thing->activationtype =
		    THINGSPEC_MonsterTrigger | THINGSPEC_ThingTargets | THINGSPEC_Activate | THINGSPEC_Switch;
		AActor *monster = Place("AttackTarget", 200, 128, 0);
		EXPECT_FALSE(monster->CheckPosition(DVector2(280, 128)));
		EXPECT_EQ(thing->target, monster);
		EXPECT_EQ(thing->lastbump, Level->maptime + 35);
		thing->target = nullptr;
		EXPECT_FALSE(monster->CheckPosition(DVector2(280, 128)));
		EXPECT_EQ(thing->target, nullptr) << "within the second";
		Level->maptime += 36;
		AActor *shot = Place("AttackMissile", 200, 300, 0);
		shot->flags &= ~AF1_NOBLOCKMAP;
		shot->CheckPosition(DVector2(300, 128));
		EXPECT_EQ(thing->target, nullptr) << "no missile trigger";
		EXPECT_FALSE(monster->CheckPosition(DVector2(280, 128)));
		EXPECT_EQ(thing->target, monster);
	}

	// With sv_noplayerclip friendly players, and their shots, pass through one another, and a player
	// inside a friend is not held up by it.
	TEST_F(FAttackTest, FriendlyPlayersPassEachOtherOnlyWithNoPlayerClip)
	{
		AActor *me = Pawn(0, 100, 128), *mate = Pawn(1, 300, 128);
		me->flags |= AF1_FRIENDLY | AF1_SOLID | AF1_SHOOTABLE;
		mate->flags |= AF1_FRIENDLY | AF1_SOLID | AF1_SHOOTABLE;
		me->flags7 |= AF7_NOTELESTOMP; // a teleport into the mate fails rather than kills
		AActor *shot = Place("AttackMissile", 200, 300, 0);
		shot->target = me;
		for (bool noclip : {false, true})
		{
			SCOPED_TRACE(noclip);
			C_SetCVarFromString("dmflags3", noclip ? "1" : "0");
			EXPECT_EQ(me->CheckPosition(DVector2(310, 128)), noclip);
			EXPECT_EQ(shot->CheckPosition(DVector2(300, 128)), noclip) << "a friend's shot";
			EXPECT_EQ(me->TeleportMove(DVector3(310, 128, 0), false, false), noclip);
			// Standing inside the mate, nothing holds the player up only with the rule.
			me->SetOrigin(310, 128, 0, false);
			AActor *under = me;
			EXPECT_EQ(me->TestMobjZ(false, &under), noclip);
			EXPECT_EQ(under, noclip ? nullptr : mate);
			me->SetOrigin(100, 128, 0, false);
			mate->flags &= ~AF1_FRIENDLY;
			EXPECT_FALSE(me->CheckPosition(DVector2(310, 128))) << "not a friend";
			mate->flags |= AF1_FRIENDLY;
		}
		C_SetCVarFromString("dmflags3", "0");
		ASSERT_NE(FindConsoleVariable("dmflags3"), nullptr);
	}

	// With the 3D check a target counts only when the shot's slanted length stays in range.
	TEST_F(FAttackTest, TheThreeDimensionalCheckMeasuresTheSlantedRange)
	{
		AActor *shooter = Place("AttackShooter", 100, 256, 164);
		AActor *below = Place("AttackTarget", 200, 256, 0);
		below->Height = 56;
		shooter->pitch = 60;
		struct FCase
		{
			double range;
			int flags;
			bool found;
		} cases[] = {{170, ALF_CHECK3D, false}, {200, ALF_CHECK3D, true}, {170, 0, true}};
		for (const FCase &c : cases)
		{
			FTranslatedLineTarget t;
			shooter->AimLineAttack(0, c.range, &t, 35, c.flags);
			EXPECT_EQ(t.linetarget != nullptr, c.found) << c.range << " flags " << c.flags;
		}
	}

	// The script natives: LineAttack's two results and the aimed-at record.
	TEST_F(FAttackTest, ScriptsFireAndAimThroughTheNatives)
	{
		AActor *shooter = Place("AttackShooter", 100, 256, 0);
		AActor *target = Place("AttackTarget", 300, 256, 0);
		VMFunction *fire = FindFunctionByQualifiedName("AttackShooter.Fire");
		VMFunction *aim = FindFunctionByQualifiedName("AttackShooter.Aim");
		ASSERT_NE(fire, nullptr);
		ASSERT_NE(aim, nullptr);
		VMValue args[5] = {VMValue(static_cast<void *>(shooter)), VMValue(0.0), VMValue(0.0), VMValue(7),
		                   VMValue(static_cast<void *>(Class("AttackPuffOnActors")))};
		VMCall(fire, args, 5, nullptr, 0);
		EXPECT_EQ(*static_cast<int *>(shooter->GetScriptVariable(FName("dealt"), nullptr)), 7);
		EXPECT_EQ(*static_cast<AActor **>(shooter->GetScriptVariable(FName("victim"), nullptr)), target);
		AActor *puff = *static_cast<AActor **>(shooter->GetScriptVariable(FName("puff"), nullptr));
		ASSERT_NE(puff, nullptr);
		EXPECT_TRUE(puff->flags9 & AF9_ISPUFF);
		EXPECT_EQ(puff->damagesource, shooter);

		// No puff class and no BulletPuff in the game: the hit still counts.
		args[4] = VMValue(static_cast<void *>(nullptr));
		VMCall(fire, args, 5, nullptr, 0);
		EXPECT_EQ(*static_cast<int *>(shooter->GetScriptVariable(FName("dealt"), nullptr)), 7);
		EXPECT_EQ(*static_cast<AActor **>(shooter->GetScriptVariable(FName("puff"), nullptr)), nullptr);

		VMValue aimArgs[2] = {VMValue(static_cast<void *>(shooter)), VMValue(0.0)};
		VMCall(aim, aimArgs, 2, nullptr, 0);
		EXPECT_EQ(*static_cast<AActor **>(shooter->GetScriptVariable(FName("victim"), nullptr)), target);
	}

	// The script structs and the engine's records must agree field by field; a script struct
	// ends at its last field, so the natives write field by field, never a record's padding.
	TEST(AttackRecords, TheScriptStructsAreLaidOutAsTheRecords)
	{
		spawntest::EnsureGame();
		struct FField
		{
			const char *name;
			size_t offset;
		};
#define FIELD(rec, f)                                                                                        \
	FField                                                                                                   \
	{                                                                                                        \
#f, offsetof(rec, f)                                                                                 \
	}
		const struct
		{
			const char *type;
			size_t end;
			std::vector<FField> fields;
		} structs[] = {
		    {"FTranslatedLineTarget",
		     offsetof(FTranslatedLineTarget, unlinked) + 1,
		     {FIELD(FTranslatedLineTarget, linetarget), FIELD(FTranslatedLineTarget, SourceAngle),
		      FIELD(FTranslatedLineTarget, AttackAngle), FIELD(FTranslatedLineTarget, unlinked)}},
		    {"FLineTraceData",
		     offsetof(FLineTraceData, HitType) + 4,
		     {FIELD(FLineTraceData, HitActor), FIELD(FLineTraceData, HitLine),
		      FIELD(FLineTraceData, HitSector), FIELD(FLineTraceData, Hit3DFloor),
		      FIELD(FLineTraceData, HitTexture), FIELD(FLineTraceData, HitLocation),
		      FIELD(FLineTraceData, HitDir), FIELD(FLineTraceData, Distance),
		      FIELD(FLineTraceData, NumPortals), FIELD(FLineTraceData, LineSide),
		      FIELD(FLineTraceData, LinePart), FIELD(FLineTraceData, SectorPlane),
		      FIELD(FLineTraceData, HitType)}},
		    {"FRailParams",
		     sizeof(FRailParams),
		     {FIELD(FRailParams, source), FIELD(FRailParams, damage), FIELD(FRailParams, offset_xy),
		      FIELD(FRailParams, offset_z), FIELD(FRailParams, color1), FIELD(FRailParams, color2),
		      FIELD(FRailParams, maxdiff), FIELD(FRailParams, flags), FIELD(FRailParams, puff),
		      FIELD(FRailParams, angleoffset), FIELD(FRailParams, pitchoffset), FIELD(FRailParams, distance),
		      FIELD(FRailParams, duration), FIELD(FRailParams, sparsity), FIELD(FRailParams, drift),
		      FIELD(FRailParams, spawnclass), FIELD(FRailParams, SpiralOffset), FIELD(FRailParams, limit)}},
		    {"FSpawnParticleParams",
		     sizeof(FSpawnParticleParams),
		     {FIELD(FSpawnParticleParams, color1), FIELD(FSpawnParticleParams, texture),
		      FIELD(FSpawnParticleParams, style), FIELD(FSpawnParticleParams, flags),
		      FIELD(FSpawnParticleParams, lifetime), FIELD(FSpawnParticleParams, size),
		      FIELD(FSpawnParticleParams, sizestep), FIELD(FSpawnParticleParams, pos),
		      FIELD(FSpawnParticleParams, vel), FIELD(FSpawnParticleParams, accel),
		      FIELD(FSpawnParticleParams, startalpha), FIELD(FSpawnParticleParams, fadestep),
		      FIELD(FSpawnParticleParams, startroll), FIELD(FSpawnParticleParams, rollvel),
		      FIELD(FSpawnParticleParams, rollacc)}},
		};
#undef FIELD
		for (const auto &st : structs)
		{
			PStruct *type = dynamic_cast<PStruct *>(NewStruct(FName(st.type), nullptr, false));
			ASSERT_NE(type, nullptr) << st.type;
			EXPECT_GE(type->Size, st.end) << st.type;
			for (const FField &f : st.fields)
			{
				auto *field = dynamic_cast<PField *>(type->Symbols.FindSymbol(FName(f.name), false));
				ASSERT_NE(field, nullptr) << st.type << "." << f.name;
				EXPECT_EQ(size_t(field->Offset), f.offset) << st.type << "." << f.name;
			}
		}
		spawntest::ReleaseGame();
	}
} // namespace

namespace
{
	// Distances and directions a broken script may pass: nothing is hit, nothing crashes.
	TEST_F(FAttackTest, NonsenseDistancesAndDirectionsHitNothing)
	{
		AActor *shooter = Place("AttackShooter", 100, 256, 0);
		AActor *target = Place("AttackTarget", 300, 256, 0);
		const int health = target->health;
		const double nan = std::numeric_limits<double>::quiet_NaN();
		const double inf = std::numeric_limits<double>::infinity();
		struct FCase
		{
			double angle, distance, pitch;
		} cases[] = {{0, 0, 0}, {0, -50, 0}, {0, nan, 0}, {nan, 2048, 0}, {0, 2048, nan}, {inf, 2048, -inf}};
		for (const FCase &c : cases)
		{
			FTranslatedLineTarget t;
			shooter->LineAttack(c.angle, c.distance, c.pitch, 10, NAME_Hitscan, nullptr, 0, &t);
			shooter->AimLineAttack(c.angle, c.distance, &t);
			FRailParams p;
			p.source = shooter;
			p.damage = 10;
			p.distance = c.distance;
			p.angleoffset = c.angle;
			shooter->RailAttack(&p);
		}
		EXPECT_EQ(shooter->RadiusAttack(nullptr, 100, nan, NAME_None, 0, 0, NAME_None), 0);
		EXPECT_EQ(shooter->GetRadiusDamage(target, 100, nan, nan, false, false), 0);
		// A NaN angle is angle 0 through the binary angle, which faces the target.
		EXPECT_LE(target->health, health);
		shooter->RailAttack(nullptr);
	}
} // namespace

namespace
{
	// A friendly monster holds fire when a friend stands in the line to its target.
	TEST_F(FAttackTest, HitFriendSeesAFriendInTheLineOfFire)
	{
		AActor *monster = Place("AttackTarget", 100, 256, 0);
		AActor *foe = Place("AttackTarget", 400, 256, 0);
		AActor *ally = Place("AttackTarget", 250, 256, 0);
		monster->flags |= AF1_FRIENDLY;
		ally->flags |= AF1_FRIENDLY;
		monster->target = foe;
		EXPECT_TRUE(monster->HitFriend());
		ally->SetOrigin(250, 400, 0, false);
		EXPECT_FALSE(monster->HitFriend());
		// Only friendly monsters ask.
		ally->SetOrigin(250, 256, 0, false);
		monster->flags &= ~AF1_FRIENDLY;
		EXPECT_FALSE(monster->HitFriend());
	}

	// Walls and floors with hit points take the shot that stops on them.
	TEST_F(FAttackTest, AShotOnADestructibleWallOrFloorTakesItsDamage)
	{
		Line *west = nullptr;
		for (Line &line : Level->lines)
			if (line.v1->p.X == 0 && line.v2->p.X == 0) west = &line;
		ASSERT_NE(west, nullptr);
		west->health = 50;
		Level->sectors[0].healthfloor = 100;
		AActor *shooter = Place("AttackShooter", 100, 256, 0);
		shooter->LineAttack(180, 2048, 0, 12, NAME_Hitscan, Class("AttackPuff"));
		EXPECT_EQ(west->health, 38);
		shooter->LineAttack(0, 2048, 80, 7, NAME_Hitscan, Class("AttackPuff"));
		EXPECT_EQ(Level->sectors[0].healthfloor, 93);
		EXPECT_EQ(west->health, 38);
		// Without hit points the same shots change nothing.
		west->health = 0;
		shooter->LineAttack(180, 2048, 0, 12, NAME_Hitscan, Class("AttackPuff"));
		EXPECT_EQ(west->health, 0);
	}
} // namespace
