// The base archive's share of movement: the generic crush state every actor has and the gibs a
// crusher leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/actors/corpses.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/world/playsimservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "movetest_helpers.h"
#include "spawntest.h"

namespace
{
	// One square room of `size` units, floor 0, ceiling 128.
	std::string Room(int size)
	{
		// Textmap coordinates are written as floats, so 256 becomes "256.0". The four corners run
		// clockwise from the origin, which puts the front of each wall inside the room, and all
		// four walls share the single sidedef.
		const std::string s = std::to_string(size) + ".0";
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = " +
		       s + "; }\nvertex { x = " + s + "; y = " + s + "; } vertex { x = " + s +
		       "; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"F\"; textureceiling = \"F\"; "
		       "}\n"
		       "sidedef { sector = 0; texturemiddle = \"W\"; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";
	}

	// One state on the base class serves the whole hierarchy, and the gibs point at that very
	// state.
	TEST(MovementArchive, EveryActorHasTheHeldGenericCrushStateAndGibsUseIt)
	{
		spawntest::EnsureGame();
		const FName generic("GenericCrush");
		FState *crush = RUNTIME_CLASS(AActor)->FindState(1, &generic, true);
		ASSERT_NE(crush, nullptr);
		// A duration of -1 tics means the state never advances by itself.
		EXPECT_EQ(crush->Tics, -1);
		EXPECT_STREQ(SpriteDefTable[crush->sprite].name, "POL5");
		EXPECT_EQ(crush->Frame, 0);
		PClassInfo *gibs = PClassInfo::FindClass("RealGibs");
		ASSERT_NE(gibs, nullptr);
		// Defaults is the raw memory block that new actors of the class start from, read here as
		// an actor. The comparison below is of state pointers, so an equal copy of the state would
		// fail.
		const auto *defaults = reinterpret_cast<const AActor *>(gibs->Defaults);
		EXPECT_EQ(defaults->SpawnState, crush);
		EXPECT_TRUE(defaults->flags & AF1_CORPSE);
		spawntest::ReleaseGame();
	}

	// Both passes must leave a flat, non-solid corpse that can't be gibbed; only the state it ends
	// in depends on the game setting.
	TEST(MovementArchive, ACrushedCorpseTurnsFlatThroughTheGenericCrushOrJustFlat)
	{
		spawntest::EnsureGame();
		const int pol5 = FindOrAddSprite("POL5", false);
		ASSERT_GE(pol5, 0);
		// The sprite table is global, so the frame count is kept here and put back after the map
		// is gone.
		const uint8_t frames = SpriteDefTable[pol5].numframes;
		{
			// The inner scope destroys the map and its actors before the game data is released.
			movetest::FMoveMap map(Room(256));
			const FName generic("GenericCrush");
			for (const bool dontcrunch : {false, true})
			{
				// With one frame set by hand, the result doesn't depend on the art that the loaded
				// data has for this sprite.
				SpriteDefTable[pol5].numframes = 1;
				gameinfo.dontcrunchcorpses = dontcrunch;
				// The corpse of the first pass stays on this spot, but by then it is not solid and
				// has no height.
				AActor *corpse = map.Monster(128, 128);
				corpse->flags |= AF1_CORPSE;
				corpse->flags &= ~AF1_SHOOTABLE;
				corpse->health = -10;
				EXPECT_FALSE(CallGrind(corpse, true)) << "a ground corpse no longer holds the crusher";
				EXPECT_FALSE(corpse->flags & AF1_SOLID);
				EXPECT_TRUE(corpse->flags3 & AF3_DONTGIB);
				EXPECT_EQ(corpse->Height, 0);
				// Two truth values are compared: with dontcrunch false the corpse must be in the
				// crush state, with dontcrunch true it must be in some other one.
				EXPECT_EQ(corpse->curstate == RUNTIME_CLASS(AActor)->FindState(1, &generic, true),
				          !dontcrunch);
			}
			gameinfo.dontcrunchcorpses = false;
			AActor *alive = map.Monster(64, 64);
			EXPECT_TRUE(CallGrind(alive, true)) << "a solid shootable monster is crushed";
		}
		SpriteDefTable[pol5].numframes = frames;
		spawntest::ReleaseGame();
	}

	// The corpse lies at (400, 400) while its spawn point is (100, 100), so a position alone tells
	// whether an actor or a fog belongs to the old place or the new one.
	TEST(MovementArchive, AMonsterRespawnsAtItsSpotUnlessSomeoneStandsThere)
	{
		spawntest::EnsureGame();
		// The fogs are spawned through the play simulation.
		FPlaySimService *previous = &*PlaySimService;
		// The service in use was remembered above and is installed again at the end, so later
		// tests find what was there before.
		Actors_InstallPlaySimService();
		{
			movetest::FMoveMap map(Room(512));
			PClassInfo *monster = PClassInfo::FindClass("SpawnMonster");
			ASSERT_NE(monster, nullptr);
			// Solid, so that a monster on its spot is in its way.
			auto *defaults = reinterpret_cast<AActor *>(monster->Defaults);
			// These flags belong to the class and reach every actor spawned from it afterwards, so
			// they have to be put back.
			const uint32_t savedFlags = defaults->flags;
			defaults->flags |= AF1_SOLID;
			// The occupied pass comes first and cleans up after itself. In the other order the
			// revived monster would already stand on the spot, and the survivor count below would
			// no longer describe a single respawn.
			for (const bool occupied : {true, false})
			{
				AActor *corpse = AActor::Spawn(map.operator->(), monster, DVector3(400, 400, 0), false);
				ASSERT_NE(corpse, nullptr);
				corpse->SpawnPoint = DVector3(100, 100, 0);
				corpse->SpawnAngle = 90;
				corpse->flags &= ~(AF1_SOLID | AF1_SHOOTABLE);
				corpse->flags |= AF1_CORPSE;
				// Ten units from the spawn point is near enough for the two bodies to overlap.
				AActor *blocker = occupied ? map.Monster(110, 100) : nullptr;
				// The total is read after the blocker has been spawned, so the difference comes
				// from the respawn alone.
				const int totalBefore = map->total_monsters;
				NightmareRespawn(corpse);
				EXPECT_EQ(map->total_monsters, totalBefore + (occupied ? 0 : 1))
				    << "a failed respawn leaves the totals as they were";
				EXPECT_EQ(corpse->IsDestroyed(), !occupied);
				if (occupied)
				{
					// A failed try is counted too, and the corpse stays for another one.
					EXPECT_EQ(corpse->skillrespawncount, 1);
					corpse->Destroy();
					blocker->Destroy();
				}
			}
			int alive = 0;
			std::vector<DVector2> fogs;
			PClassInfo *fog = PClassInfo::FindClass("TeleportFog");
			// The map has a single sector, so its thing list reaches the things linked anywhere in
			// the room.
			for (AActor *a = map->sectors[0].thinglist; a != nullptr; a = a->snext)
			{
				if (fog != nullptr && a->GetClass()->IsDescendantOf(fog) && !a->IsDestroyed())
					fogs.push_back(DVector2(a->pos.X, a->pos.Y));
				if (a->GetClass() != monster || a->IsDestroyed()) continue;
				alive++;
				EXPECT_EQ(a->pos, DVector3(100, 100, 0));
				EXPECT_EQ(a->angle, 90);
				// The new actor carries the count on instead of starting again from zero.
				EXPECT_EQ(a->skillrespawncount, 1);
				EXPECT_EQ(a->reactiontime, 18);
				a->Destroy();
			}
			EXPECT_EQ(alive, 1);
			// Fog where the corpse lay and where the monster came back; none for the failed try.
			ASSERT_NE(fog, nullptr);
			// The thing list has no order to rely on, so the fogs are sorted by x before they are
			// compared with (100, 100) and (400, 400).
			std::sort(fogs.begin(), fogs.end(),
			          [](const DVector2 &a, const DVector2 &b) { return a.X < b.X; });
			EXPECT_EQ(fogs, (std::vector<DVector2>{DVector2(100, 100), DVector2(400, 400)}));
			defaults->flags = savedFlags;
		}
		PlaySimService.Install(previous);
		spawntest::ReleaseGame();
	}
} // namespace
