// Line activation on a loaded row of rooms: who may trigger a line by which kind of activation
// (players, monsters on strict and lax levels, projectiles), what a used special leaves behind,
// locks asked as local doors or remote switches, the developer message, and friction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/actorlinkservice.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/console/cvars.h"
#include "simulation/world/lineactivation.h"
#include "simulation/gamedata/locks.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/statusbarservice.h"
#include "worldtest_helpers.h"

EXTERN_CVAR(Bool, cl_predict_specials);

namespace
{
	using worldtest::Room;

	// Three rooms 0..128 high; the middle one is the door sector behind line 0, room 2 is
	// tagged 1. Ten lines: the two shared walls, then the outer walls.
	std::vector<Room> ThreeRooms()
	{
		// Only room 2 has a tag, so a special whose first argument is 1 acts on it, while a door
		// with 0 acts on the room behind its line.
		return {{128, 0, 128, 0, 160}, {128, 0, 0, 0, 160}, {128, 0, 128, 1, 160}};
	}

	// Makes bare actors and owns them until the test ends. Each test declares it after its map, so
	// the actors are deleted while the map still exists.
	struct Actors
	{
		std::vector<AActor *> Made;
		AActor *Make(uint32_t flags = 0, bool player = false)
		{
			ObjTest::EnsureObjectModel();
			auto *a = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
			// The actor is released from the object system because the destructor deletes it
			// directly.
			a->Release();
			// The tests do not link these actors into the map, so they are marked as absent from
			// the sector lists and the blockmap.
			a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP | flags;
			// The player pointer is what makes the actor count as a player; players made here
			// share the first player slot.
			if (player) a->player = &players[0];
			Made.push_back(a);
			return a;
		}
		~Actors()
		{
			for (AActor *a : Made)
				delete a;
		}
	};

	struct Case
	{
		const char *What;
		// The ways in which the line accepts being triggered. Type below is the one way tried on
		// it, and the two differ in rows such as a use line that is crossed.
		uint32_t Activation;
		uint32_t LineFlags;
		int Special;
		int Arg0, Arg1;
		int Side;
		int Type;
		// The order must match the who array in the test, which is indexed by these values.
		enum Who
		{
			Nobody,
			Player,
			Monster,
			Missile,
			WallUser
		} Activator;
		bool Lax;
		bool Passes;
	};
} // namespace

TEST(LineActivation, WhoMayTriggerALine)
{
	worldtest::LoadedMap map(worldtest::RowMap(ThreeRooms()));
	Actors actors;
	AActor *player = actors.Make(0, true);
	AActor *monster = actors.Make();
	AActor *missile = actors.Make(AF1_MISSILE);
	AActor *walluser = actors.Make();
	walluser->flags4 |= AF4_CANUSEWALLS;
	// Many rows come in pairs that differ in one respect, so a failure points at one rule. For a
	// door, the second argument is the speed: 63 still counts as slow and 64 does not.
	const Case cases[] = {
	    {"a player uses a use line", SPAC_Use, 0, 12, 0, 16, 0, SPAC_Use, Case::Player, false, true},
	    {"nobody uses a use line", SPAC_Use, 0, 12, 0, 16, 0, SPAC_Use, Case::Nobody, false, true},
	    {"the back of a first-side-only line", SPAC_Use, ML_FIRSTSIDEONLY, 12, 0, 16, 1, SPAC_Use,
	     Case::Player, false, false},
	    {"its front", SPAC_Use, ML_FIRSTSIDEONLY, 12, 0, 16, 0, SPAC_Use, Case::Player, false, true},
	    {"a line without a special", SPAC_Use, 0, 0, 0, 16, 0, SPAC_Use, Case::Player, false, false},
	    {"a use line crossed", SPAC_Use, 0, 12, 0, 16, 0, SPAC_Cross, Case::Player, false, false},
	    // Monsters open slow untagged doors, and only on lax levels.
	    {"a monster at a fast door", SPAC_Use, 0, 12, 0, 64, 0, SPAC_Use, Case::Monster, true, false},
	    {"a monster at a slow door", SPAC_Use, 0, 12, 0, 63, 0, SPAC_Use, Case::Monster, true, true},
	    {"a monster at a tagged slow door", SPAC_Use, 0, 12, 1, 63, 0, SPAC_Use, Case::Monster, true, false},
	    {"a monster at a secret slow door", SPAC_Use, ML_SECRET, 12, 0, 63, 0, SPAC_Use, Case::Monster, true,
	     false},
	    {"a monster at a slow door, strict level", SPAC_Use, 0, 12, 0, 63, 0, SPAC_Use, Case::Monster, false,
	     false},
	    {"a monster at a monster door", SPAC_Use, ML_MONSTERSCANACTIVATE, 12, 0, 64, 0, SPAC_Use,
	     Case::Monster, false, true},
	    {"monster use without player use", SPAC_MUse, 0, 12, 0, 64, 0, SPAC_Use, Case::Player, false, false},
	    {"a wall user at a monster-use line", SPAC_MUse, 0, 20, 1, 8, 0, SPAC_Use, Case::WallUser, false,
	     true},
	    {"a monster at a monster-use line", SPAC_MUse, 0, 20, 1, 8, 0, SPAC_Use, Case::Monster, false, false},
	    // Monsters crossing player lines: teleporters on lax levels only.
	    {"a monster crosses a teleporter, lax", SPAC_Cross, 0, 70, 1, 0, 0, SPAC_MCross, Case::Monster, true,
	     true},
	    {"a monster crosses a teleporter, strict", SPAC_Cross, 0, 70, 1, 0, 0, SPAC_MCross, Case::Monster,
	     false, false},
	    {"a monster crosses a floor line, lax", SPAC_Cross, 0, 20, 1, 8, 0, SPAC_MCross, Case::Monster, true,
	     false},
	    {"a monster crosses a monster line", SPAC_MCross, 0, 20, 1, 8, 0, SPAC_MCross, Case::Monster, false,
	     true},
	    {"any cross by a monster", SPAC_AnyCross, 0, 20, 1, 8, 0, SPAC_MCross, Case::Monster, false, true},
	    {"a projectile through a teleporter", SPAC_Cross, 0, 70, 1, 0, 0, SPAC_PCross, Case::Missile, false,
	     true},
	    {"a monster as a projectile crossing", SPAC_Cross, 0, 70, 1, 0, 0, SPAC_PCross, Case::Monster, false,
	     false},
	    {"a shot at an impact line", SPAC_Impact, 0, 20, 1, 8, 0, SPAC_Impact, Case::Missile, false, true},
	    {"a push by a player", SPAC_Push, 0, 20, 1, 8, 0, SPAC_Push, Case::Player, false, true},
	    {"a monster push, strict", SPAC_Push, 0, 20, 1, 8, 0, SPAC_Push, Case::Monster, false, false},
	    {"a pass-on use line", SPAC_UseThrough, 0, 20, 1, 8, 0, SPAC_Use, Case::Player, false, true},
	    {"a use from the back", SPAC_UseBack, 0, 20, 1, 8, 1, SPAC_UseBack, Case::Player, false, true},
	};
	Line &line = map->lines[0];
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.What);
		line.activation = c.Activation;
		// Clears just the flags that the rows use and keeps what the map loader set. Without this,
		// the first-side-only flag of one row would leak into the next.
		line.flags = (line.flags & ~(ML_FIRSTSIDEONLY | ML_SECRET | ML_MONSTERSCANACTIVATE)) | c.LineFlags;
		line.special = c.Special;
		line.args[0] = c.Arg0;
		line.args[1] = c.Arg1;
		// Set or cleared for each row, so a strict row that follows a lax one is really strict.
		if (c.Lax)
			map->flags2 |= LEVEL2_LAXMONSTERACTIVATION;
		else
			map->flags2 &= ~LEVEL2_LAXMONSTERACTIVATION;
		AActor *who[] = {nullptr, player, monster, missile, walluser};
		EXPECT_EQ(line.TestActivation(who[c.Activator], c.Side, c.Type), c.Passes);
	}
}

TEST(LineActivation, WalkingLinesCountOnlyActorsOnTheirFloor)
{
	worldtest::LoadedMap map(worldtest::RowMap(ThreeRooms()));
	Actors actors;
	AActor *player = actors.Make(0, true);
	Line &line = map->lines[0];
	// SPAC_Walking narrows the crossing to actors that stand on something. At height 8 above a
	// floor of 0 the player does not count, until AF2_ONMOBJ says that another actor carries it.
	line.activation = SPAC_Cross | SPAC_Walking;
	line.special = 20;
	player->floorz = 0;
	player->pos.Z = 0;
	EXPECT_TRUE(line.TestActivation(player, 0, SPAC_Cross));
	player->pos.Z = 8;
	EXPECT_FALSE(line.TestActivation(player, 0, SPAC_Cross));
	player->flags2 |= AF2_ONMOBJ;
	EXPECT_TRUE(line.TestActivation(player, 0, SPAC_Cross));
}

TEST(LineActivation, AMonsterOpensASlowDoorOnALaxLevel)
{
	worldtest::LoadedMap map(worldtest::RowMap(ThreeRooms()));
	Actors actors;
	AActor *monster = actors.Make();
	map->flags2 |= LEVEL2_LAXMONSTERACTIVATION;
	Line &line = map->lines[0];
	line.activation = SPAC_Use;
	line.special = 12;
	line.args[0] = 0;
	line.args[1] = 64;
	line.args[2] = 150;
	EXPECT_FALSE(line.Activate(monster, 0, SPAC_Use));
	// A refused activation must also leave no mover on the door sector. Speed 64 is refused here
	// and 63 starts the door.
	EXPECT_EQ(map.sector(1).ceilingdata, nullptr);
	line.args[1] = 63;
	EXPECT_TRUE(line.Activate(monster, 0, SPAC_Use));
	EXPECT_NE(map.sector(1).ceilingdata, nullptr);
}

TEST(LineActivation, AUsedLineKeepsItsSpecialOnlyWhenItRepeats)
{
	worldtest::LoadedMap map(worldtest::RowMap(ThreeRooms()));
	Line &line = map->lines[0];
	line.activation = SPAC_Use;
	line.special = 20; // Floor_LowerByValue of room 2
	line.args[0] = 1;
	line.args[1] = 8;
	line.args[2] = 16;
	// The first half depends on the loaded line being repeatable, so this is checked before
	// anything else.
	ASSERT_TRUE(line.flags & ML_REPEAT_SPECIAL);
	EXPECT_TRUE(line.Activate(nullptr, 0, SPAC_Use));
	EXPECT_EQ(line.special, 20);
	// Gives the floor time to finish its 16 units. While it is still moving, a second activation
	// would start nothing, as the last part of this test shows.
	map.Tick(20);
	line.flags &= ~ML_REPEAT_SPECIAL;
	EXPECT_TRUE(line.Activate(nullptr, 0, SPAC_Use));
	EXPECT_EQ(line.special, 0);
	map.Tick(20);
	// Two lowerings of 16 from a floor at 0.
	EXPECT_EQ(worldtest::FloorZ(map.sector(2)), -32);
	// A special that starts nothing stays.
	line.special = 20;
	// A mover started directly on room 2 keeps its floor busy, so the line's special fails and
	// must not be used up, although the line no longer repeats.
	CreateFloor(map.get(), &map.sector(2), DFloor::floorRaiseByValue, nullptr, -1, 0, 1, 64, false, false);
	EXPECT_FALSE(line.Activate(nullptr, 0, SPAC_Use));
	EXPECT_EQ(line.special, 20);
}

TEST(LineActivation, AShotSwitchOfADoomMapWhoseTagFindsNoSectorIsUsedUp)
{
	worldtest::LoadedMap map(worldtest::RowMap(ThreeRooms()));
	Line &line = map->lines[0];
	line.activation = SPAC_Impact;
	line.flags &= ~ML_REPEAT_SPECIAL;
	line.special = 20;
	line.args[0] = 7; // no sector carries it
	line.args[1] = 8;
	line.args[2] = 16;
	// The line gets the same number as its ID that its first argument names as a tag, while no
	// sector answers to it.
	map->tags.AddLineID(0, 7);
	EXPECT_FALSE(line.Activate(nullptr, 0, SPAC_Impact));
	EXPECT_EQ(line.special, 20) << "only Doom-format maps";
	// The same shot is tried again with only this flag changed. Activate still returns false, yet
	// the special is now cleared.
	map->flags2 |= LEVEL2_DUMMYSWITCHES;
	EXPECT_FALSE(line.Activate(nullptr, 0, SPAC_Impact));
	EXPECT_EQ(line.special, 0);
}

namespace
{
	// Collects the messages with a semicolon after each, so a message shown twice would not pass
	// for one.
	std::string Told;
	// Names the actor whose view is the local one, so that the player in the test counts as the
	// person at the screen.
	struct FakeView : FNullActorLinkService
	{
		AActor *View = nullptr;
		bool IsLocalView(AActor *actor) override { return actor == View; }
	};
	struct FakeMessages : FNullStatusBarService
	{
		void MidPrint(const char *text) override { Told += std::string(text) + ";"; }
	};
} // namespace

TEST(LineActivation, LocksAreLocalForDoorsAndRemoteForOtherSpecials)
{
	worldtest::LoadedMap map(worldtest::RowMap(ThreeRooms()));
	Locks.SetKeyClasses(nullptr, nullptr);
	Locks.Clear();
	{
		// The lock lists no key, and the player is still refused; what differs between the two
		// specials is the message.
		const std::string text = "lock 1 { message \"local\" remotemessage \"remote\" }";
		FScriptScanner sc;
		sc.OpenMem("LOCKDEFS", text.data(), text.size());
		Locks.Parse(sc);
		Locks.Finish();
	}
	Actors actors;
	AActor *player = actors.Make(0, true);
	FakeView view;
	view.View = player;
	FakeMessages messages;
	ActorLinkService.Install(&view);
	StatusBarService.Install(&messages);
	Line &line = map->lines[0];
	line.activation = SPAC_Use;
	line.locknumber = 1;
	// The first row is an untagged door for special 12, the second a floor move on tag 1 for
	// special 20.
	const int args[][3] = {{0, 16, 150}, {1, 8, 16}};
	for (int special : {12, 20})
	{
		const int *a = args[special == 12 ? 0 : 1];
		line.special = special;
		line.args[0] = a[0];
		line.args[1] = a[1];
		line.args[2] = a[2];
		Told.clear();
		EXPECT_FALSE(line.Activate(player, 0, SPAC_Use));
		EXPECT_EQ(Told, special == 12 ? "local;" : "remote;");
	}
	// The lock has to stop the special itself, not just print a message.
	EXPECT_EQ(map.Movers(), 0);
	// Both services point at local objects and the locks are global, so all of them are reset
	// before the test returns.
	ActorLinkService.Install(nullptr);
	StatusBarService.Install(nullptr);
	Locks.Clear();
}

TEST(LineActivation, DeveloperFourPrintsTheActivatedSpecialAndLine)
{
	worldtest::LoadedMap map(worldtest::RowMap(ThreeRooms()));
	// Uses a line other than the first, so the number in the message shows that it is the line's
	// index.
	Line &line = map->lines[7];
	ASSERT_EQ(line.Index(), 7);
	line.activation = SPAC_Use;
	// The line is activated twice, so its special has to survive the first time.
	line.flags |= ML_REPEAT_SPECIAL;
	line.special = 280; // Ceiling_MoveToValueAndCrush of room 2
	line.args[0] = 1;
	line.args[1] = 8;
	line.args[2] = 64;
	line.args[3] = 10;
	// The hook is a plain function pointer and its lambda cannot capture, so the text is kept in a
	// static and cleared in case the test runs again.
	static std::string printed;
	printed.clear();
	PrintStringFunc old = SetPrintStringHook(
	    [](int, const char *text)
	    {
		    printed += text;
		    return int(strlen(text));
	    });
	const int savedLevel = DeveloperLevel;
	// Level 3 is one below the level that prints, so the special must run without a word.
	DeveloperLevel = 3;
	EXPECT_TRUE(line.Activate(nullptr, 0, SPAC_Use));
	EXPECT_EQ(printed, "");
	// Lets the first ceiling move end. The new height of 32 then gives the second activation
	// somewhere to go from 64.
	map.Tick(200);
	DeveloperLevel = 4;
	line.args[2] = 32;
	EXPECT_TRUE(line.Activate(nullptr, 0, SPAC_Use));
	DeveloperLevel = savedLevel;
	SetPrintStringHook(old);
	EXPECT_EQ(printed, "Line special 280 activated on line 7\n");
}

TEST(SectorFriction, TheAmountBecomesFrictionAndMoveFactor)
{
	// 100 * 7864 is 786400, and the integer division by 128 gives 6143. Adding 53249 makes 59392,
	// which is 0.90625 of 65536: the normal friction.
	EXPECT_EQ(FrictionFromAmount(100), (786400 / 128 + 53249) / 65536.0);
	// For normal friction, 65682 - 59392 is 6290, which scales to 1480. With 568 added this is
	// 2048 / 65536, or 1/32.
	EXPECT_EQ(FrictionToMoveFactor(0.90625), ((65682 - 65536 * 0.90625) * 1024 / 4352 + 568) / 65536);
	// Low friction does not follow the formula above, which would give about 0.127 here; the
	// expected result is 32 / 65536.
	EXPECT_EQ(FrictionToMoveFactor(0.5), 1.0 / 2048);
	// Past 32 bits the product is still exact.
	EXPECT_EQ(FrictionFromAmount(INT32_MAX), double(int64_t(INT32_MAX) * 7864 / 128 + 53249) / 65536);

	worldtest::LoadedMap map(worldtest::RowMap(ThreeRooms()));
	Sector &room = map.sector(2);
	// This amount works out to about -937, so friction is held at 0. The opposite amount below
	// gives about 938 and is held at 1.
	SetSectorFriction(map.get(), 1, -1000000, true);
	EXPECT_EQ(room.friction, 0);
	EXPECT_EQ(room.movefactor, 1.0 / 2048);
	EXPECT_TRUE(room.Flags & SECF_FRICTION);
	SetSectorFriction(map.get(), 1, 1000000, true);
	EXPECT_EQ(room.friction, 1);
	EXPECT_EQ(room.movefactor, 0.009191176470588236);
	// The amount that gives the normal friction clears the flag.
	SetSectorFriction(map.get(), 1, 100, true);
	EXPECT_EQ(room.friction, FrictionFromAmount(100));
	EXPECT_EQ(room.friction, 0.90625);
	EXPECT_FALSE(room.Flags & SECF_FRICTION);
	// 200 * 7864 / 128 is 12287 in integers, and with 53249 that is 65536: a friction of exactly
	// 1, so the flag comes back.
	SetSectorFriction(map.get(), 1, 200, true);
	EXPECT_EQ(room.movefactor, FrictionToMoveFactor(room.friction));
	EXPECT_TRUE(room.Flags & SECF_FRICTION);
	EXPECT_EQ(map.sector(0).friction, 0.90625) << "other tags keep theirs";
}

TEST(LineActivation, OnlyTeleportLinesArePredicted)
{
	worldtest::LoadedMap map(worldtest::RowMap(ThreeRooms()));
	Actors actors;
	AActor *player = actors.Make(0, true);
	Line &line = map->lines[0];
	line.activation = SPAC_Cross;
	line.special = 20;
	line.args[0] = 1;
	line.args[1] = 8;
	line.args[2] = 16;
	// The activation type matches the line, so the refusal comes from the special alone.
	EXPECT_FALSE(line.PredictActivation(player, 0, SPAC_Cross));
	EXPECT_EQ(map.Movers(), 0) << "a floor line is not run ahead";
	line.special = 70;
	EXPECT_TRUE(line.PredictActivation(player, 0, SPAC_Cross));
	EXPECT_FALSE(line.PredictActivation(player, 0, SPAC_Use)) << "not how the line is triggered";
	// A lock rules out prediction even for a teleporter. It is taken off again below, so that the
	// next refusal is due to the console variable alone.
	line.locknumber = 1;
	EXPECT_FALSE(line.PredictActivation(player, 0, SPAC_Cross));
	line.locknumber = 0;
	*cl_predict_specials = false;
	EXPECT_FALSE(line.PredictActivation(player, 0, SPAC_Cross));
	*cl_predict_specials = true;
	EXPECT_EQ(line.special, 70) << "prediction never uses a line up";
}
