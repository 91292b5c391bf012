// The damage, death and friendship tests' level: one 512-square text-map room with the fixture
// classes of spawntest.h, the death routine installed, and player records reset around each
// test so that pawns made here never leak into another test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/records/actordeathservice.h"
#include "simulation/actors/damage.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "movetest_helpers.h"
#include "simulation/records/player.h"
#include "spawntest.h"

namespace damagetest
{
	inline std::string Room()
	{
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		       "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";
	}

	inline void ResetPlayers()
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			players[i] = player_t();
			players[i].playernum = i;
		}
	}

	class FDamageTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			spawntest::EnsureGame();
			Actors_InstallDeathService();
			ResetPlayers();
			Map = std::make_unique<movetest::FMoveMap>(Room());
			Level = Map->operator->();
			Level->maptime = 10;
			Level->time = 10;
		}
		void TearDown() override
		{
			ResetPlayers();
			Map.reset();
			ActorDeathService.Install(nullptr);
			spawntest::ReleaseGame();
		}

		AActor *Spawn(const char *cls, double x = 256, double y = 256)
		{
			PClassInfo *type = PClassInfo::FindClass(cls);
			EXPECT_NE(type, nullptr) << cls;
			return AActor::Spawn(Level, type, DVector3(x, y, ONFLOORZ), false);
		}
		// A pawn of player `n`, in the game, with 100 health.
		AActor *Pawn(int n, double x = 128, double y = 128)
		{
			AActor *pawn = Spawn("PlayerPawn", x, y);
			pawn->health = 100;
			players[n].mo = pawn;
			players[n].health = 100;
			players[n].playerstate = PST_LIVE;
			pawn->player = &players[n];
			return pawn;
		}
		FState *State(AActor *a, const char *label) { return a->GetClass()->FindStateByString(label, true); }

		std::unique_ptr<movetest::FMoveMap> Map;
		FLevelLocals *Level = nullptr;
	};
} // namespace damagetest
