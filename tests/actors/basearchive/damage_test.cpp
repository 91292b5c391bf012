// The damage routine: the global factors, telefrags against every protection, NODAMAGE targets,
// voodoo dolls, armour, and the pain roll counted against its own random source.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/console/cvars.h"
#include "damagetest.h"
#include "framework/utility/random.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/botrecord.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"

namespace
{
	using damagetest::FDamageTest;
	using Damage = FDamageTest;

	// A copy of a named generator's state: the draws it will make next.
	FSFMTGenerator Copy(const char *name)
	{
		// The named generator is shared by the whole program, so it is copied and not drawn from:
		// a draw here would change the rolls that the tests want to observe.
		FNamedRNG *rng = FNamedRNG::FindOrCreate(name);
		FSFMTGenerator g;
		// Index and state block are both needed. The index says which number of the block comes
		// next, and the block holds the numbers.
		g.idx = rng->idx;
		std::memcpy(g.state, rng->state, sizeof(g.state));
		return g;
	}

	// Equal index and block mean that nothing drew from the generator since the copy was taken, or
	// that the copy made exactly the same draws.
	bool SameState(const FSFMTGenerator &g, const char *name)
	{
		FNamedRNG *rng = FNamedRNG::FindOrCreate(name);
		return g.idx == rng->idx && std::memcmp(g.state, rng->state, sizeof(g.state)) == 0;
	}

	void SetCVar(const char *name, const char *value)
	{
		C_SetCVarFromString(name, value);
	}

	TEST_F(Damage, AHitOfOneIsNeverScaledLargerHitsAreTruncated)
	{
		// With a factor of one half, 3 gives 1.5 and is cut to 1, and 5 gives 2.5 and is cut to 2.
		// A hit of 1 would be cut to 0 but is left at 1.
		SetCVar("sv_damagefactormobj", "0.5");
		struct
		{
			int damage, taken;
		} cases[] = {{1, 1}, {2, 1}, {3, 1}, {5, 2}, {100, 50}};
		for (const auto &c : cases)
		{
			AActor *target = Spawn("HurtTarget");
			// A thousand health keeps even the hit of 100 from killing, so the return value and
			// the health lost can be compared directly.
			target->health = 1000;
			EXPECT_EQ(target->DamageMobj(nullptr, nullptr, c.damage, NAME_None), c.taken) << c.damage;
			EXPECT_EQ(target->health, 1000 - c.taken) << c.damage;
		}
		// Console variables outlive the test, so the factor goes back to 1 or later tests would
		// see halved damage. EXPECT failures do not return early, so this line is still reached.
		SetCVar("sv_damagefactormobj", "1");
	}

	TEST_F(Damage, TelefragsAgainstEveryProtection)
	{
		// Only the two stronger cheats save the player: god2 keeps all 100 health and buddha2
		// leaves 1. Where lives is false, the health column is not read.
		struct
		{
			const char *name;
			uint32_t cheats;
			uint32_t flags2, flags7;
			int dmgflags;
			bool lives;
			int health;
		} cases[] = {
		    {"invulnerable", 0, AF2_INVULNERABLE, 0, 0, false, 0},
		    {"god", CF_GODMODE, 0, 0, 0, false, 0},
		    {"god2", CF_GODMODE2, 0, 0, 0, true, 100},
		    {"buddha", CF_BUDDHA, 0, 0, 0, false, 0},
		    {"buddha2", CF_BUDDHA2, 0, 0, 0, true, 1},
		    {"forced under god2", CF_GODMODE2, 0, 0, Forced, true, 100},
		    {"forced", 0, 0, 0, Forced, false, 0},
		};
		for (const auto &c : cases)
		{
			// The previous case may have left the player dead or with cheats on, so each case
			// starts from reset players and a new pawn.
			damagetest::ResetPlayers();
			AActor *pawn = Pawn(0);
			players[0].cheats = c.cheats;
			pawn->flags2 |= c.flags2;
			pawn->flags7 |= c.flags7;
			pawn->DamageMobj(nullptr, nullptr, TELEFRAG_DAMAGE, FName("Telefrag"), c.dmgflags);
			EXPECT_EQ(players[0].health > 0, c.lives) << c.name;
			if (c.lives)
			{
				EXPECT_EQ(players[0].health, c.health) << c.name;
			}
			EXPECT_EQ(players[0].playerstate == PST_DEAD, !c.lives) << c.name;
		}
		// The player damage factor reaches a telefrag only on a lax target.
		SetCVar("sv_damagefactorplayer", "0");
		// The factor of 0 would cancel the whole hit. A normal target ignores it and dies, while a
		// lax one multiplies the telefrag down to nothing and stays at 100.
		for (bool lax : {false, true})
		{
			damagetest::ResetPlayers();
			AActor *pawn = Pawn(0);
			if (lax) pawn->flags7 |= AF7_LAXTELEFRAGDMG;
			pawn->DamageMobj(nullptr, nullptr, TELEFRAG_DAMAGE, FName("Telefrag"));
			EXPECT_EQ(players[0].health, lax ? 100 : 0) << lax;
		}
		SetCVar("sv_damagefactorplayer", "1");
	}

	TEST_F(Damage, NoDamageTargetsArePushedRollForPainAndTurn)
	{
		// The kickback is a global game setting. It is pinned to 100 so that the expected pushes
		// do not depend on the loaded game, and put back at the end.
		const int kickback = gameinfo.defKickback;
		gameinfo.defKickback = 100;
		AActor *attacker = Spawn("HurtTarget", 100, 256);
		AActor *target = Spawn("HurtTarget", 200, 256);
		target->flags5 |= AF5_NODAMAGE;
		// Taken just before the hit, so any difference afterwards comes from this one call.
		const FSFMTGenerator before = Copy("ActorTakeDamage");
		EXPECT_EQ(target->DamageMobj(attacker, attacker, 40, NAME_None), 0);
		EXPECT_EQ(target->health, 100);
		EXPECT_GT(target->Vel.X, 0) << "pushed away from the attacker";
		// The push is 4000 / 800 = 5 along X, computed from the full 40 points although none of
		// them was taken from the health.
		EXPECT_DOUBLE_EQ(target->Vel.X, 40 * 100 / (8.0 * 100));
		EXPECT_FALSE(SameState(before, "ActorTakeDamage")) << "the pain roll drew";
		// The target turns on its attacker although the hit cost it nothing.
		EXPECT_EQ(target->target, attacker);
		gameinfo.defKickback = kickback;
	}

	// An inflictor that gives its own kickback pushes by it in place of the game's (or a weapon's).
	TEST_F(Damage, AnInflictorsOwnKickbackPushesInPlaceOfTheGames)
	{
		const int kickback = gameinfo.defKickback;
		gameinfo.defKickback = 100;
		// Source and inflictor are separate actors at the same spot, so the direction of the push
		// is the same whichever is used and only the strength can differ.
		AActor *source = Spawn("HurtTarget", 100, 256);
		for (const char *inflictor : {"HurtTarget", "HurtHardPusher"})
		{
			SCOPED_TRACE(inflictor);
			AActor *by = Spawn(inflictor, 100, 256);
			AActor *target = Spawn("HurtTarget", 200, 256);
			target->flags5 |= AF5_NODAMAGE;
			target->DamageMobj(by, source, 40, NAME_None);
			// The game's 100 gives 40 * 100 / 800 = 5, and the inflictor's own 300 gives 40 * 300
			// / 800 = 15.
			const int push = FName(inflictor) == FName("HurtHardPusher") ? 300 : 100;
			EXPECT_DOUBLE_EQ(target->Vel.X, 40 * push / (8.0 * 100));
		}
		gameinfo.defKickback = kickback;
	}

	// A light blow that kills a body standing more than 64 above the inflictor throws it forward,
	// towards the inflictor and four times as hard, on one draw in two; a heavier blow, a body
	// the blow does not kill, one not high enough above, or one with NOFORWARDFALL, never.
	TEST_F(Damage, ALightKillingBlowFromBelowSometimesThrowsTheBodyForward)
	{
		const int kickback = gameinfo.defKickback;
		gameinfo.defKickback = 100;
		// Each row after the first changes one condition. The limits are strict: 40 damage is
		// already too heavy, 64 above is not high enough, and 20 damage against 20 health does not
		// exceed it.
		struct
		{
			const char *what;
			int damage, health;
			double height;
			bool noForwardFall, falls;
		} cases[] = {
		    {"a light killing blow from below", 20, 10, 100, false, true},
		    {"a heavier blow", 40, 10, 100, false, false},
		    {"a blow that does not kill", 20, 20, 100, false, false},
		    {"a body 64 above", 20, 10, 64, false, false},
		    {"a body that does not fall forward", 20, 10, 100, true, false},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.what);
			int forward = 0, back = 0;
			// The forward throw depends on a random draw, so each case is repeated on fresh
			// actors. Around 20 of the 40 should fall each way, and asking for more than 5 leaves
			// a wide margin.
			for (int i = 0; i < 40; i++)
			{
				AActor *by = Spawn("HurtTarget", 100, 256);
				AActor *target = Spawn("HurtTarget", 200, 256);
				target->pos.Z = by->pos.Z + c.height;
				target->health = c.health;
				if (c.noForwardFall) target->flags5 |= AF5_NOFORWARDFALL;
				target->DamageMobj(by, by, c.damage, NAME_None);
				const double push = c.damage * 100 / (8.0 * 100);
				// For 20 damage the push is 2.5 back or -10 forward, both exact in binary, so
				// plain equality works. Any other speed is reported as a failure.
				if (target->Vel.X == -4 * push)
					forward++;
				else if (target->Vel.X == push)
					back++;
				else
					ADD_FAILURE() << "pushed by " << target->Vel.X;
				by->Destroy();
				// Both bodies are removed each round, as the next pair spawns on the same two
				// spots.
				target->Destroy();
			}
			if (c.falls)
			{
				EXPECT_GT(forward, 5);
				EXPECT_GT(back, 5);
			}
			else
			{
				// Every round adds to one counter or fails outright, so zero forward throws means
				// that all 40 bodies went back.
				EXPECT_EQ(forward, 0);
			}
		}
		gameinfo.defKickback = kickback;
	}

	// The doll is a second player body that points at the same player while the pawn stays the
	// real one. The player loses 30 either way; the flag decides only whether the real body's
	// health follows, 70 without it and 100 with it.
	TEST_F(Damage, VoodooDollsFollowTheCompatibilityFlag)
	{
		for (bool zombies : {false, true})
		{
			damagetest::ResetPlayers();
			AActor *pawn = Pawn(0);
			AActor *doll = Spawn("PlayerPawn", 300, 300);
			doll->player = &players[0];
			doll->health = 100;
			if (zombies)
				Level->compatflags2 |= 0x8000;
			else
				Level->compatflags2 &= ~0x8000u;
			doll->DamageMobj(nullptr, nullptr, 30, NAME_None);
			EXPECT_EQ(players[0].health, 70) << zombies;
			EXPECT_EQ(doll->health, 70) << zombies;
			EXPECT_EQ(pawn->health, zombies ? 100 : 70) << zombies;
		}
		Level->compatflags2 &= ~0x8000u;
	}

	TEST_F(Damage, AHurtBotLooksAllRoundEvenWhenTheHitIsBlocked)
	{
		// The second round blocks the hit with god mode. The bot must still be alerted, so the
		// alert cannot depend on health being lost.
		for (uint32_t cheats : {0u, uint32_t(CF_GODMODE)})
		{
			damagetest::ResetPlayers();
			AActor *pawn = Pawn(0);
			players[0].cheats = cheats;
			auto *bot = static_cast<DBot *>(Level->NewThinker(RUNTIME_CLASS(DBot), STAT_BOT));
			bot->ResetState();
			// The link has to be made in both directions, since the damage routine starts from the
			// pawn's player and reaches the bot through it.
			bot->player = &players[0];
			players[0].Bot = bot;
			pawn->DamageMobj(nullptr, nullptr, 10, NAME_None);
			EXPECT_TRUE(bot->allround) << cheats;
			EXPECT_EQ(players[0].health, cheats != 0 ? 100 : 90) << cheats;
			// The player's pointer is cleared before the bot is destroyed, so that it is not left
			// pointing at a dead object.
			players[0].Bot = nullptr;
			bot->Destroy();
		}
	}

	TEST_F(Damage, ArmourSavesItsShareUntilItRunsOut)
	{
		// The saved part is cut to a whole number: a third of 3 saves 1, so 2 are taken and 99
		// armour is left. A share below one point saves nothing. In the last row half of 100 would
		// be 50, but only 10 armour remains, so 90 goes through.
		struct
		{
			double percent;
			int amount, damage, taken, left;
		} cases[] = {{33.335, 100, 1, 1, 100}, {33.335, 100, 3, 2, 99}, {33.335, 100, 100, 67, 67},
		             {50, 100, 1, 1, 100},     {50, 100, 3, 2, 99},     {50, 100, 100, 50, 50},
		             {50, 10, 100, 90, 0}};
		for (const auto &c : cases)
		{
			damagetest::ResetPlayers();
			AActor *pawn = Pawn(0);
			// Player and pawn each hold a health value, and both are raised so that the hit of 100
			// is far from killing.
			pawn->health = players[0].health = 1000;
			// The armour's fields belong to script, so they are reached by name and cast to their
			// script types. The share is stored as a fraction, 50 becoming 0.5.
			AActor *armor = Spawn("HurtArmor", 400, 400);
			*static_cast<double *>(armor->GetScriptVariable(FName("SavePercent"), nullptr)) = c.percent / 100;
			*static_cast<int *>(armor->GetScriptVariable(FName("Amount"), nullptr)) = c.amount;
			*static_cast<AActor **>(armor->GetScriptVariable(FName("Owner"), nullptr)) = pawn;
			// The armour is linked by hand at the head of the pawn's inventory, which must go
			// together with setting its owner, as no pickup code runs here.
			armor->Inv = pawn->Inv;
			pawn->Inv = armor;
			EXPECT_EQ(pawn->DamageMobj(nullptr, nullptr, c.damage, NAME_None), c.taken)
			    << c.percent << " " << c.damage;
			EXPECT_EQ(*static_cast<int *>(armor->GetScriptVariable(FName("Amount"), nullptr)), c.left);
			pawn->Inv = nullptr;
		}
	}

	TEST_F(Damage, PainsEqualTheDrawsBelowTheChance)
	{
		// A chance of 255 still misses when the draw is 255, since the draw has to be below it.
		// The last row sets 128, but the class has its own chance of 255 for fire, and that one
		// counts.
		struct
		{
			int chance;
			const char *type;
		} cases[] = {{0, "None"}, {128, "None"}, {255, "None"}, {128, "Fire"}};
		for (const auto &c : cases)
		{
			AActor *target = Spawn("HurtTarget");
			// A thousand hits of 1 must not come near killing the target, as a death would end the
			// pain rolls.
			target->health = 100000;
			target->PainChance = int16_t(c.chance);
			FState *pain = State(target, "Pain");
			FState *spawn = target->SpawnState;
			const int effective = FName(c.type) == FName("Fire") ? 255 : c.chance;
			// The copy is taken once per case and then advanced in step with the real generator,
			// so it predicts each roll.
			FSFMTGenerator mirror = Copy("ActorTakeDamage");
			int expected = 0, pains = 0;
			for (int i = 0; i < 1000; i++)
			{
				if (int(mirror.GenRand32() & 0xff) < effective) expected++;
				// Back to the spawn state before each hit, or a pain state left from an earlier
				// hit would be counted again.
				target->SetState(spawn);
				target->DamageMobj(nullptr, nullptr, 1, FName(c.type));
				if (target->curstate == pain) pains++;
			}
			EXPECT_EQ(pains, expected) << c.chance << " " << c.type;
			// Equal states after a thousand hits show that each hit drew exactly once, even with a
			// chance of 0.
			EXPECT_TRUE(SameState(mirror, "ActorTakeDamage"));
			if (c.chance == 0)
			{
				EXPECT_EQ(pains, 0);
			}
		}
		// No roll at all: NOPAIN, and a hit below the pain threshold.
		AActor *painless = Spawn("HurtTarget");
		painless->flags5 |= AF5_NOPAIN;
		// A hit of 5 is below this actor's threshold of 10. It still costs 5 health; only the roll
		// is skipped.
		AActor *tough = Spawn("HurtTarget", 300, 300);
		tough->PainThreshold = 10;
		const FSFMTGenerator before = Copy("ActorTakeDamage");
		painless->DamageMobj(nullptr, nullptr, 5, NAME_None);
		tough->DamageMobj(nullptr, nullptr, 5, NAME_None);
		EXPECT_TRUE(SameState(before, "ActorTakeDamage"));
		EXPECT_EQ(tough->health, 95);
	}

	TEST_F(Damage, ZeroDamageWithoutCausePainIsNoHit)
	{
		AActor *attacker = Spawn("HurtTarget", 100, 256);
		AActor *target = Spawn("HurtTarget", 200, 256);
		EXPECT_EQ(target->DamageMobj(attacker, attacker, 0, NAME_None), 0);
		EXPECT_EQ(target->target, nullptr) << "no retaliation";
		// Without the shootable flag even 50 damage returns 0 and leaves the health alone.
		target->flags &= ~AF1_SHOOTABLE;
		EXPECT_EQ(target->DamageMobj(attacker, attacker, 50, NAME_None), 0);
		EXPECT_EQ(target->health, 100);
	}
} // namespace
