// The noise alert over a row of rooms: a noise crosses open lines and at most one sound-blocking
// line, stops at a shut door, and a monster that heard it wakes on its next look. The specials
// that raise noise, raise corpses and massacre monsters reach the same code through the table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "damagetest.h"
#include "simulation/world/linespecials.h"
#include "simulation/actors/monsterai.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/gamedata/terrain.h"

namespace
{
	// Five 256-wide rooms in a row along x: A | B, then B | C and C | D through sound-blocking
	// lines; E, behind A's west wall, is a shut door (floor and ceiling both at 0).
	std::string Rooms()
	{
		// The vertex at column i of row r gets the number r * 6 + i. Column 2 of row 1 is vertex
		// 8, at x = -256 + 2 * 256 = 256 and y = 256.
		std::string map = "namespace = \"Korva\";\n";
		// Vertices 0..5 along y = 0 and 6..11 along y = 256, for x = -256, 0, 256, ..., 1024.
		for (int row = 0; row < 2; row++)
			for (int i = 0; i < 6; i++)
				map += "vertex { x = " + std::to_string(-256 + i * 256) +
				       ".0; y = " + std::to_string(row * 256) + ".0; }\n";
		// Sectors are numbered from west to east, so index 0 is the shut door E and 1 to 4 are A
		// to D.
		const char *ceilings[] = {"0", "256", "256", "256", "256"};
		for (int s = 0; s < 5; s++)
			map += std::string("sector { heightfloor = 0; heightceiling = ") + ceilings[s] +
			       "; texturefloor = \"FLAT\"; textureceiling = \"FLAT\"; }\n";
		// A textmap numbers its sidedefs by their order in the text, so this counter must go up
		// once for each one written.
		int side = 0;
		auto sidedef = [&](int sector)
		{
			map += "sidedef { sector = " + std::to_string(sector) + "; texturemiddle = \"WALL\"; }\n";
			return side++;
		};
		auto wall = [&](int v1, int v2, int sector)
		{
			const int s = sidedef(sector);
			map += "linedef { v1 = " + std::to_string(v1) + "; v2 = " + std::to_string(v2) +
			       "; sidefront = " + std::to_string(s) + "; blocking = true; }\n";
		};
		// Sector k spans vertices k..k+1 (south) and k+6..k+7 (north); sector 0 is E.
		for (int k = 0; k < 5; k++)
		{
			// For room A (k = 1) this runs from vertex 2 back to vertex 1, while the north wall
			// runs forward from 7 to 8.
			wall(k + 1, k, k);     // south wall, facing into the room
			wall(k + 6, k + 7, k); // north wall
		}
		wall(6, 0, 0);  // E's west wall
		wall(5, 11, 4); // D's east wall
		// Entry k - 1 belongs to the line between sectors k - 1 and k: E | A and A | B are plain,
		// B | C and C | D block sound.
		const char *blocks[] = {"", "", " blocksound = true;", " blocksound = true;"};
		for (int k = 1; k < 5; k++)
		{
			// The two declarators are evaluated in order, so the front side gets the lower number,
			// the one written first.
			const int front = sidedef(k - 1), back = sidedef(k);
			map += "linedef { v1 = " + std::to_string(k) + "; v2 = " + std::to_string(k + 6) +
			       "; sidefront = " + std::to_string(front) + "; sideback = " + std::to_string(back) +
			       "; twosided = true;" + blocks[k - 1] + " }\n";
		}
		return map;
	}

	// SetUp does the whole preparation itself instead of calling the base version, because the
	// rooms and the play simulation service are needed in place of the base fixture's. TearDown
	// does call the base.
	class NoiseAlert : public damagetest::FDamageTest
	{
	protected:
		void SetUp() override
		{
			spawntest::EnsureGame();
			Actors_InstallDeathService();
			Actors_InstallPlaySimService();
			damagetest::ResetPlayers();
			Map = std::make_unique<movetest::FMoveMap>(Rooms());
			Level = Map->operator->();
			Level->maptime = 10;
		}
		void TearDown() override
		{
			// The base cleans up while the play simulation service is still installed; only then
			// is the service taken out.
			FDamageTest::TearDown();
			PlaySimService.Install(nullptr);
		}
		// A listener in the middle of room k (1 A, 2 B, 3 C, 4 D).
		AActor *InRoom(int k, const char *cls = "HurtPlain") { return Spawn(cls, -256 + k * 256 + 128, 128); }
	};

	// Listeners use the sector numbers as indices, with slot 0 left empty for the door. From A the
	// noise reaches B freely and C through its first blocking line; D would need a second one.
	TEST_F(NoiseAlert, ANoiseCrossesOneSoundBlockingLineButNotTwoNorAShutDoor)
	{
		AActor *pawn = Pawn(0, 40, 128);
		AActor *listeners[5] = {nullptr, InRoom(1), InRoom(2), InRoom(3), InRoom(4)};
		pawn->SoundAlert(pawn);
		const bool hears[5] = {false, true, true, true, false};
		for (int k = 1; k < 5; k++)
		{
			// The alert leaves its mark twice, on the actor that heard it and on the sector it
			// passed through.
			EXPECT_EQ(listeners[k]->LastHeard, hears[k] ? pawn : nullptr) << "room " << k;
			EXPECT_EQ(Level->sectors[k].SoundTarget, hears[k] ? pawn : nullptr) << "room " << k;
		}
		EXPECT_EQ(Level->sectors[0].SoundTarget, nullptr) << "the shut door keeps the noise out";
		EXPECT_EQ(pawn->LastHeard, nullptr) << "the one the noise is about does not hear it";

		// From the far side the same rule runs the other way: D and C hear it, B does not.
		AActor *far = Pawn(1, 900, 128);
		// Only the listeners are cleared. The sectors keep the first noise's target, so the second
		// half checks the listeners alone.
		for (int k = 1; k < 5; k++)
			listeners[k]->LastHeard = nullptr;
		// The pawn at x = 900 stands in D (768 to 1024), so C lies behind one blocking line and B
		// behind two.
		far->SoundAlert(far);
		EXPECT_EQ(listeners[2]->LastHeard, nullptr);
		EXPECT_EQ(listeners[3]->LastHeard, far);
		EXPECT_EQ(listeners[4]->LastHeard, far);
	}

	// All three stand in room A, so no line takes part. The near one is 80 units from the pawn and
	// the other about 194 (180 across, 72 up), so a limit of 100 falls between them. A limit of 0
	// means none.
	TEST_F(NoiseAlert, NoTargetDistanceAndSplashLimitWhoHears)
	{
		AActor *pawn = Pawn(0, 40, 128);
		AActor *near = Spawn("HurtPlain", 120, 128);
		AActor *farther = Spawn("HurtPlain", 220, 200);
		struct
		{
			const char *what;
			bool notarget, splash, deafToSplash;
			double maxdist;
			bool nearHears, fartherHears;
		} cases[] = {
		    {"plain", false, false, false, 0, true, true},
		    {"notarget", true, false, false, 0, false, false},
		    {"within 100", false, false, false, 100, true, false},
		    {"a splash the near one ignores", false, true, true, 0, false, true},
		    {"no splash: the flag does not matter", false, false, true, 0, true, true},
		};
		for (const auto &c : cases)
		{
			// The same actors serve every row, so what they heard, the cheat and the splash flag
			// are each written again, including back to off.
			near->LastHeard = farther->LastHeard = nullptr;
			players[0].cheats = c.notarget ? uint32_t(CF_NOTARGET) : 0u;
			if (c.deafToSplash)
				near->flags4 |= AF4_NOSPLASHALERT;
			else
				near->flags4 &= ~AF4_NOSPLASHALERT;
			pawn->SoundAlert(pawn, c.splash, c.maxdist);
			EXPECT_EQ(near->LastHeard != nullptr, c.nearHears) << c.what;
			EXPECT_EQ(farther->LastHeard != nullptr, c.fartherHears) << c.what;
		}
	}

	// The player must be the one who splashes, the call must ask for an alert and the splash
	// record must not be quiet; each of the last three rows breaks one of these.
	TEST_F(NoiseAlert, APlayerSplashingIntoWaterAlertsMonstersUnlessTheSplashIsQuiet)
	{
		// Both tables are global, so copies are kept and assigned back at the end.
		const TDynArray<FSplashRecord> oldSplashes = Splashes;
		const TDynArray<FTerrainDef> oldTerrains = Terrains;
		Splashes.Clear();
		Splashes.Push(FSplashRecord());
		FSplashRecord quiet;
		quiet.NoAlert = true;
		Splashes.Push(quiet);
		Terrains.Clear();
		Terrains.Push(FTerrainDef());
		// Terrain 0 is the plain one pushed above. The loop adds terrain 1 with the ordinary
		// splash 0 and terrain 2 with the quiet splash 1.
		for (int splash : {0, 1})
		{
			FTerrainDef water;
			water.Splash = splash;
			water.IsLiquid = true;
			Terrains.Push(water);
		}
		AActor *pawn = Pawn(0, 40, 128);
		AActor *monster = Spawn("HurtPlain", 120, 128);
		// Pawn and monster are both in room A, so changing this one floor's terrain serves
		// whichever of them splashes.
		Sector *sector = pawn->CurSector;
		const int oldTerrain = sector->terrainnum[0];
		struct
		{
			const char *what;
			AActor *splasher;
			int terrain;
			bool alert, heard;
		} cases[] = {
		    {"a player's splash", pawn, 1, true, true},
		    {"a splash that makes no alert", pawn, 2, true, false},
		    {"a splash that is not to alert", pawn, 1, false, false},
		    {"a monster's own splash", monster, 1, true, false},
		};
		for (const auto &c : cases)
		{
			monster->LastHeard = nullptr;
			sector->terrainnum[0] = c.terrain;
			c.splasher->HitWater(sector, c.splasher->pos, false, c.alert, true);
			// The expected value is the pawn itself, so an alert that named the monster as its
			// target would fail as well.
			EXPECT_EQ(monster->LastHeard, c.heard ? pawn : nullptr) << c.what;
		}
		sector->terrainnum[0] = oldTerrain;
		Splashes = oldSplashes;
		Terrains = oldTerrains;
	}

	// The dry and the wet floor differ only in the terrain number; with water below, the bounce
	// flags decide between vanishing, bouncing and dying.
	TEST_F(NoiseAlert, ABouncerGoesUnderALiquidFloorUnlessItMayBounceOnWater)
	{
		const TDynArray<FSplashRecord> oldSplashes = Splashes;
		const TDynArray<FTerrainDef> oldTerrains = Terrains;
		Splashes.Clear();
		Splashes.Push(FSplashRecord());
		Terrains.Clear();
		Terrains.Push(FTerrainDef());
		FTerrainDef water;
		water.Splash = 0;
		water.IsLiquid = true;
		Terrains.Push(water);
		struct
		{
			const char *what;
			int terrain;
			uint32_t flags;
			bool destroyed, dead;
		} cases[] = {
		    {"a bouncer on a dry floor bounces", 0, 0, false, false},
		    {"a bouncer in water goes under", 1, 0, true, false},
		    {"one that may bounce on water bounces", 1, ABF_CANBOUNCEWATER, false, false},
		    {"one that explodes on water dies there", 1, ABF_EXPLODEONWATER, false, true},
		};
		for (const auto &c : cases)
		{
			// Each row needs a new ball, since a row can end with it destroyed or dead.
			AActor *ball = Spawn("HurtPlain", 120, 128);
			Sector *sector = ball->CurSector;
			const int oldTerrain = sector->terrainnum[0];
			sector->terrainnum[0] = c.terrain;
			// Plain assignment drops whatever bounce flags the class gave, so that only the row's
			// flag varies.
			ball->BounceFlags = ABF_BOUNCEONFLOORS | c.flags;
			ball->Vel = DVector3(0, 0, -8);
			const bool ended = ball->BouncePlane(sector->floorplane);
			// The floor is put back at once, before the checks and before the ball is destroyed.
			sector->terrainnum[0] = oldTerrain;
			EXPECT_EQ(ball->IsDestroyed(), c.destroyed) << c.what;
			// The return value and the flags are checked only for a ball that still exists. For
			// those, true means that the flight ended in death and false that it goes on.
			if (!ball->IsDestroyed())
			{
				EXPECT_EQ((ball->flags & AF1_CORPSE) != 0, c.dead) << c.what;
				EXPECT_EQ(ended, c.dead) << c.what;
				if (!c.dead)
				{
					// The ball came down at -8, so a positive speed shows that the bounce turned
					// it round.
					EXPECT_GT(ball->Vel.Z, 0) << c.what << ": it went back up";
				}
				ball->Destroy();
			}
		}
		Splashes = oldSplashes;
		Terrains = oldTerrains;
	}

	// Hearing only stores the target. The change of state comes with the monster's own next
	// A_Look, which is why the looks are called by hand here.
	TEST_F(NoiseAlert, AMonsterThatHeardTheNoiseWakesOnItsNextLookAndOneBehindTheBlocksSleeps)
	{
		AActor *pawn = Pawn(0, 40, 128);
		// Both face away from the player and stand out of its sight.
		AActor *nextRoom = InRoom(2, "Chaser");
		AActor *beyond = InRoom(4, "Chaser");
		// Angle 0 is east, and the player is to the west of both.
		nextRoom->angle = beyond->angle = 0;
		// This look before the noise shows that the monster does not find the player by sight;
		// otherwise the target found later would prove nothing about hearing.
		nextRoom->A_Look();
		EXPECT_EQ(nextRoom->target, nullptr) << "nothing heard yet";
		// The pawn is passed as the activator and so becomes the target that the noise is about.
		ExecuteSpecial(Level, 173, nullptr, pawn, false, 0, 0, 0, 0, 0);
		nextRoom->A_Look();
		beyond->A_Look();
		EXPECT_EQ(nextRoom->target, pawn);
		EXPECT_EQ(nextRoom->curstate, nextRoom->SeeState);
		EXPECT_EQ(beyond->target, nullptr);
		EXPECT_NE(beyond->curstate, beyond->SeeState);
	}

	// The two halves share an actor: the corpse raised in the first is the ordinary living monster
	// that the massacre kills in the second.
	TEST_F(NoiseAlert, ThingRaiseAndTheMassacreFormOfThingDestroy)
	{
		AActor *corpse = InRoom(2, "RaisedCorpse");
		// The special finds its thing by this number, so it has to be set before the first call.
		corpse->ChangeTid(7);
		EXPECT_EQ(ExecuteSpecial(Level, 17, nullptr, nullptr, false, 7, 0, 0, 0, 0), 0)
		    << "a living thing stays";
		// No inflictor or source is given, and 1000 damage is meant to kill outright. The
		// assertion below stops the test if no corpse came of it.
		corpse->CallDamageMobj(nullptr, nullptr, 1000, NAME_None);
		ASSERT_TRUE(corpse->flags & AF1_CORPSE);
		EXPECT_EQ(ExecuteSpecial(Level, 17, nullptr, nullptr, false, 7, 0, 0, 0, 0), 1);
		EXPECT_EQ(corpse->curstate, State(corpse, "Raise"));
		// Raising gives health back as well as changing the state, and the massacre check further
		// down relies on a living start.
		EXPECT_GT(corpse->health, 0);

		AActor *friendly = InRoom(3, "HurtPlain");
		friendly->flags |= AF1_FRIENDLY;
		AActor *dormant = InRoom(4, "HurtPlain");
		dormant->flags2 |= AF2_DORMANT;
		AActor *pawn = Pawn(0, 40, 128);
		EXPECT_EQ(ExecuteSpecial(Level, 133, nullptr, pawn, false, 0, 0, 0, 0, 0), 1);
		EXPECT_LE(corpse->health, 0);
		EXPECT_LE(friendly->health, 0) << "the special spares no friends";
		// A dormant monster is passed over, though it is otherwise the same class as the friendly
		// one that dies.
		EXPECT_GT(dormant->health, 0);
		EXPECT_GT(pawn->health, 0) << "the player is no monster";
	}

	// In these calls the third argument picks the property and the second turns it on with 1 or
	// off with 0. The other player goes first, while the map is still hidden, so a wrong reveal
	// would show.
	TEST_F(NoiseAlert, PlayerPropertyNineShowsTheWholeMapToTheConsolePlayerOnly)
	{
		AActor *pawn = Pawn(0, 40, 128);
		AActor *other = Pawn(1, 80, 128);
		// The special reports success for the other player too, though the flag for the whole map
		// is left alone.
		EXPECT_EQ(ExecuteSpecial(Level, 191, nullptr, other, false, 0, 1, 9, 0, 0), 1);
		EXPECT_FALSE(Level->allmap) << "another player's map is not ours";
		EXPECT_EQ(ExecuteSpecial(Level, 191, nullptr, pawn, false, 0, 1, 9, 0, 0), 1);
		EXPECT_TRUE(Level->allmap);
		ExecuteSpecial(Level, 191, nullptr, pawn, false, 0, 0, 9, 0, 0);
		EXPECT_FALSE(Level->allmap);
	}
} // namespace

namespace
{
	// The rooms serve the terrain under a thing's feet as well.
	using FloorClip = NoiseAlert;

	// The first half checks the clip given at spawning, the second the correction when a player's
	// clip changes while it lives.
	TEST_F(FloorClip, AThingSpawnedOnAClippingFloorSinksAndAPlayersViewRisesBack)
	{
		const TDynArray<FTerrainDef> oldTerrains = Terrains;
		Terrains.Clear();
		Terrains.Push(FTerrainDef());
		FTerrainDef mud;
		mud.FootClip = 10;
		Terrains.Push(mud);
		Sector *room = &Level->sectors[2];
		const int oldTerrain = room->terrainnum[0];
		room->terrainnum[0] = 1;
		PClassInfo *cls = PClassInfo::FindClass("HurtPlain");
		// The clip is worked out during the spawn, so the flags have to be in the class defaults
		// beforehand; setting them on the finished actor would be too late.
		auto *defaults = reinterpret_cast<AActor *>(cls->Defaults);
		const uint32_t flags2 = defaults->flags2, flags3 = defaults->flags3;
		struct
		{
			const char *what;
			uint32_t flags2, flags3;
			double clip;
		} cases[] = {
		    {"a thing that does not clip", 0, 0, 0},
		    {"a clipping thing", AF2_FLOORCLIP, 0, 10},
		    {"a thing that sets its own clip", AF2_FLOORCLIP, AF3_SPECIALFLOORCLIP, 0},
		};
		for (const auto &c : cases)
		{
			// The tested bit is cleared before the row's value is added, so a class that has it by
			// default can't spoil the first row.
			defaults->flags2 = (flags2 & ~uint32_t(AF2_FLOORCLIP)) | c.flags2;
			defaults->flags3 = (flags3 & ~uint32_t(AF3_SPECIALFLOORCLIP)) | c.flags3;
			AActor *thing = InRoom(2);
			EXPECT_EQ(thing->Floorclip, c.clip) << c.what;
			thing->Destroy();
		}
		// The defaults are put back before the pawn is spawned; the pawn gets its flags directly.
		defaults->flags2 = flags2;
		defaults->flags3 = flags3;

		// A player walking in: the view height makes up for the clip at once, so that the eyes
		// stay where they were, and is sent back over eight tics: the view sinks smoothly.
		AActor *pawn = Pawn(0, 128 + 256, 128);
		pawn->flags2 |= AF2_FLOORCLIP;
		pawn->flags3 &= ~uint32_t(AF3_SPECIALFLOORCLIP);
		pawn->Floorclip = 0; // as it stood outside
		players[0].viewheight = 41;
		// A crouch offset of zero keeps crouching out of the expected view speed below.
		players[0].crouchviewdelta = 0;
		// This points into the pawn, so the resting view height is read from the actor and not
		// assumed here.
		const double *view =
		    static_cast<const double *>(pawn->GetScriptVariable(FName("ViewHeight"), nullptr));
		ASSERT_NE(view, nullptr);
		pawn->AdjustFloorClip();
		EXPECT_EQ(pawn->Floorclip, 10);
		// The clip went from 0 to 10, so the view height gains the same 10: 41 + 10 = 51. With a
		// resting height of 41 the speed below would be (41 - 51) / 8 = -1.25 per tic.
		EXPECT_EQ(players[0].viewheight, 51);
		EXPECT_DOUBLE_EQ(players[0].deltaviewheight, (*view - 51) / 8);
		room->terrainnum[0] = oldTerrain;
		Terrains = oldTerrains;
	}
} // namespace
