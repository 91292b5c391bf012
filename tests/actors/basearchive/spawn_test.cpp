// Spawning and map things on Freedoom's MAP01 with fixture classes: the mode filters, start
// spots, sound-sequence overrides and per-thing properties; the spawn heights, counters and
// spawn flags; thing ids with utid; and the inventory walks over dead and looping links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/actors/actorspawn.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "maptest_helpers.h"
#include "simulation/records/player.h"
#include "framework/utility/services/netcommandservice.h"
#include "spawntest.h"
#include "simulation/records/weapondrawstyle.h"

namespace
{
	// Runs the command `name` with the whole command line `text`.
	void RunCommand(const char *name, const char *text)
	{
		// Runs a registered console command directly. `text` is the whole line with the command's
		// own name as its first word, e.g. "utid 1 10".
		FConsoleCommand *cmd = FindConsoleCommand(name);
		// A failed ASSERT here leaves only this helper. The calling test goes on, so a missing
		// command also shows up as a failure in the checks that follow the call.
		ASSERT_NE(cmd, nullptr) << name;
		FCommandLine line(text);
		cmd->Run(line, 0);
	}

	// MAP01 without its things, and editor numbers for the fixture classes from 30001 on.
	class Spawning : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The steps depend on their order: the game data and the WAD come first, then the map
			// loads with a spawner that only captures its things, and the real map-thing service
			// goes in last. With the real service installed before SetupLevel, MAP01's own
			// monsters and starts would upset the counts the tests check.
			spawntest::EnsureGame();
			const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
			ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
			maptest::Mount({path});
			// Static because the service is given its address, which has to stay valid after this
			// function returns.
			static spawntest::FCapturingSpawner none;
			MapThingService.Install(&none);
			Level.MapName = "MAP01";
			Level.SetupLevel(0, true);
			Actors_InstallMapThingService();
			// The position in this list is the contract with the tests: entry i gets number 30001
			// + i, so 30001 is SpawnMonster, 30005 SpawnDies and 30008 the plain Actor. Add new
			// names at the end and raise the loop's count with them.
			const char *names[] = {"SpawnMonster", "SpawnFloater", "SpawnWeightless",
			                       "SpawnWatcher", "SpawnDies",    "SpawnVetoed",
			                       "SpawnItem",    "Actor",        "SpawnFrameless"};
			for (int i = 0; i < 9; i++)
			{
				MapThingTypeEntry entry;
				entry.Type = PClassInfo::FindClass(names[i]);
				ASSERT_NE(entry.Type, nullptr) << names[i];
				EditorNumberTable[30001 + i] = entry;
			}
			// An entry with a special but no class: a thing of number 1400 acts on its sector and
			// leaves no actor behind.
			MapThingTypeEntry sseq;
			sseq.Special = 10;
			EditorNumberTable[1400] = sseq;
			Room = &Level.sectors[0];
			// Everything is placed at this spot unless a test moves it, so the floor and ceiling
			// heights the tests expect are those of sector 0.
			Centre = Room->centerspot;
		}
		void TearDown() override
		{
			// The level goes first, while the game data its actors' classes come from is still
			// held.
			Level.FreeLevel(true);
			spawntest::ReleaseGame();
		}

		// Builds a thing that passes the filters by default: all three game modes and every skill
		// bit. A test then narrows the one field it is about.
		MapThing Thing(int ednum, uint32_t flags = MTF_SINGLE | MTF_COOPERATIVE | MTF_DEATHMATCH)
		{
			MapThing t;
			t.EdNum = int16_t(ednum);
			// The table is read now, so a number has to be registered before Thing is called for
			// it. For an unregistered one such as 12345 there is no entry to point to.
			t.info = EditorNumberTable.CheckKey(ednum);
			t.pos = DVector3(Centre.X, Centre.Y, 0);
			t.SkillFilter = 0xffff;
			t.flags = flags;
			return t;
		}

		// `z` is a height or one of the markers ONFLOORZ, ONCEILINGZ and FLOATRANDZ, which the
		// spawn turns into a real height.
		DVector3 At(double z) const { return DVector3(Centre.X, Centre.Y, z); }

		FLevelLocals Level;
		Sector *Room = nullptr;
		DVector2 Centre;
	};

	TEST_F(Spawning, TheGameModeDecidesWhichThingsExist)
	{
		struct Case
		{
			const char *what;
			uint32_t flags;
			bool deathmatch, net, spawnmulti;
			bool spawned;
		} cases[] = {
		    {"single-only thing in single player", MTF_SINGLE, false, false, false, true},
		    {"single-only thing in cooperative play", MTF_SINGLE, false, true, false, false},
		    {"coop-only thing in single player", MTF_COOPERATIVE, false, false, false, false},
		    {"coop-only thing in single player on a spawnmulti skill", MTF_COOPERATIVE, false, false, true,
		     true},
		    {"coop-only thing in cooperative play", MTF_COOPERATIVE, false, true, false, true},
		    {"deathmatch-only thing in deathmatch", MTF_DEATHMATCH, true, true, false, true},
		    {"single and coop thing in deathmatch", MTF_SINGLE | MTF_COOPERATIVE, true, true, false, false},
		};
		for (const Case &c : cases)
		{
			spawntest::SetGame(3, c.deathmatch, c.net);
			// Skill 3 is entry 2 of the table, which counts from 0. SetGame picks the skill, this
			// line changes what it allows.
			SkillInfos[2].SpawnMulti = c.spawnmulti;
			MapThing t = Thing(30008, c.flags);
			AActor *a = Level.SpawnMapThing(&t, 0);
			EXPECT_EQ(a != nullptr, c.spawned) << c.what;
			if (a != nullptr) a->Destroy();
		}
		// The skill table is global and outlives the fixture's level, so the last case's setting
		// must not reach the next test.
		SkillInfos[2].SpawnMulti = false;
		spawntest::SetGame(3, false, false);
		// The skill filter: a thing of skill 4 only is not on skill 3.
		MapThing t = Thing(30008);
		// Bit n - 1 stands for skill n, so 0x8 is skill 4 and does not overlap skill 3's bit, 0x4.
		t.SkillFilter = 0x8;
		EXPECT_EQ(Level.SpawnMapThing(&t, 0), nullptr);
	}

	TEST_F(Spawning, ThePlayersClassesDecideWhichClassThingsExist)
	{
		PClassInfo *pawn = GameBaseClasses.PlayerPawn;
		ASSERT_NE(pawn, nullptr);
		PSymbol *sym = pawn->FindSymbol(FName("SpawnMask"), true);
		ASSERT_NE(sym, nullptr);
		// The spawn mask is patched straight into the pawn class's defaults, at the offset of its
		// script field.
		const unsigned offset = static_cast<PField *>(sym)->Offset;
		int32_t savedMask;
		// The class defaults, the class list and the players' classes are all global, so each is
		// saved before it is changed and put back at the end. The ASSERTs stand before the first
		// change and only EXPECTs follow, so a failing check cannot skip the restoring.
		memcpy(&savedMask, pawn->Defaults + offset, sizeof(savedMask));
		const int32_t mask = 2;
		memcpy(pawn->Defaults + offset, &mask, sizeof(mask));
		const TDynArray<FPlayerClass> savedClasses = PlayerClasses;
		PlayerClasses.Clear();
		FPlayerClass entry;
		entry.Type = pawn;
		PlayerClasses.Push(entry);
		const uint8_t saved0 = players[0].CurrentPlayerClass, saved1 = players[1].CurrentPlayerClass;
		// Class 0 is the list's only entry, the patched pawn, which is why the player's mask reads
		// 2.
		players[0].CurrentPlayerClass = 0;
		EXPECT_EQ(players[0].GetSpawnMask(), 2);
		// A thing appears when its filter shares a bit with the players' masks. With mask 2,
		// filter 0x1 gives 0 and is refused, while 0x2 and 0x3 both keep bit 2. A player whose
		// class number is past the list, 9 here, has no mask and so lets the thing in for
		// everybody.
		struct Case
		{
			const char *what;
			bool deathmatch, net;
			uint8_t secondClass; // past the list: a class without a mask
			uint16_t filter;
			bool spawned;
		} cases[] = {
		    {"single player, another class's thing", false, false, 0, 0x1, false},
		    {"single player, the class's own thing", false, false, 0, 0x2, true},
		    {"single player, a thing of two classes", false, false, 0, 0x3, true},
		    {"cooperative play, both of the class", false, true, 0, 0x1, false},
		    {"cooperative play, one player without a mask", false, true, 9, 0x1, true},
		    {"deathmatch has no class filter", true, true, 0, 0x1, true},
		};
		for (const Case &c : cases)
		{
			spawntest::SetGame(3, c.deathmatch, c.net);
			spawntest::Session.Players = c.net ? 2 : 1;
			players[1].CurrentPlayerClass = c.secondClass;
			MapThing t = Thing(30008);
			t.ClassFilter = c.filter;
			AActor *a = Level.SpawnMapThing(&t, 0);
			EXPECT_EQ(a != nullptr, c.spawned) << c.what;
			if (a != nullptr) a->Destroy();
		}
		spawntest::Session.Players = 1;
		spawntest::SetGame(3, false, false);
		players[0].CurrentPlayerClass = saved0;
		players[1].CurrentPlayerClass = saved1;
		PlayerClasses = savedClasses;
		memcpy(pawn->Defaults + offset, &savedMask, sizeof(savedMask));
	}

	TEST_F(Spawning, StartSpotsAreRecordedAndTheLaterStartOfAPlayerWins)
	{
		// Numbers 1 and 2 are the starts of the first two players, and 11 is a deathmatch start. A
		// player's start is stored at its number less 1.
		MapThing first = Thing(1), second = Thing(1), other = Thing(2), dm = Thing(11);
		second.pos.X += 64;
		second.angle = 90;
		EXPECT_EQ(Level.SpawnMapThing(&first, 0), nullptr);
		EXPECT_EQ(Level.SpawnMapThing(&second, 0), nullptr);
		EXPECT_EQ(Level.playerstarts[0].pos.X, Centre.X + 64);
		EXPECT_EQ(Level.playerstarts[0].angle, 90);
		EXPECT_EQ(Level.playerstarts[0].type, 1);
		// The second start took over the first one's entry in the full list as well, so the list
		// holds one start and not two.
		ASSERT_EQ(Level.AllPlayerStarts.Size(), 1u);
		EXPECT_EQ(Level.AllPlayerStarts[0].pos.X, Centre.X + 64);
		// A start of another position is not this load's.
		MapThing elsewhere = Thing(1);
		// The first argument of a start is the position it belongs to. This load passes position 0
		// to SpawnMapThing, so a start for position 3 must leave the recorded one alone.
		elsewhere.args[0] = 3;
		Level.SpawnMapThing(&elsewhere, 0);
		EXPECT_EQ(Level.playerstarts[0].pos.X, Centre.X + 64);
		// In deathmatch a player's start is recorded and nothing spawns.
		spawntest::SetGame(3, true, true);
		EXPECT_EQ(Level.SpawnMapThing(&other, 0), nullptr);
		EXPECT_EQ(Level.playerstarts[1].type, 2);
		// One entry for each of players 1 and 2: the repeated start of player 1 did not add a
		// third.
		EXPECT_EQ(Level.AllPlayerStarts.Size(), 2u);
		EXPECT_EQ(Level.SpawnMapThing(&dm, 0), nullptr);
		ASSERT_EQ(Level.deathmatchstarts.Size(), 1u);
		EXPECT_EQ(Level.deathmatchstarts[0].type, 0);
		// With random player starts every start is kept.
		Level.flags2 |= 0x1;
		Level.SpawnMapThing(&first, 0);
		// Player 1 already has an entry. Without the flag this start would replace it and the list
		// would stay at 2.
		EXPECT_EQ(Level.AllPlayerStarts.Size(), 3u);
	}

	TEST_F(Spawning, UnknownNumbersAndSoundSequenceOverridesAreReported)
	{
		MapThing unknown = Thing(12345);
		// The quarter unit makes the coordinate fractional, so the check also covers the rounding
		// to one decimal in the message.
		unknown.pos = DVector3(Centre.X + 0.25, Centre.Y, 0);
		maptest::PrintCapture capture;
		AActor *a = Level.SpawnMapThing(&unknown, 0);
		char expected[128];
		snprintf(expected, sizeof expected, "Unknown type 12345 at (%.1f, %.1f)\n", Centre.X + 0.25,
		         Centre.Y);
		EXPECT_NE(capture.Output().find(expected), std::string::npos) << capture.Output();
		// The unknown number is reported and still gives an actor, of the class Unknown, so the
		// gap can be seen in the map.
		ASSERT_NE(a, nullptr);
		EXPECT_EQ(a->GetClass()->TypeName, FName("Unknown"));

		// 255 clears the override to -1, and 0 to 63 are taken as they are. Anything else becomes
		// 63 with a message, below the range as well as above it: -1 ends up at 63 just as 64
		// does.
		struct Case
		{
			int arg;
			int seq;
			bool message;
		} cases[] = {{255, -1, false}, {5, 5, false}, {63, 63, false}, {64, 63, true}, {-1, 63, true}};
		Sector *sector = Level.PointInSector(Centre.X, Centre.Y);
		for (const Case &c : cases)
		{
			MapThing seq = Thing(1400);
			seq.args[0] = c.arg;
			// A fresh capture for each case, so that a message from an earlier case cannot satisfy
			// a later one.
			maptest::PrintCapture out;
			EXPECT_EQ(Level.SpawnMapThing(&seq, 0), nullptr);
			EXPECT_EQ(sector->seqType, c.seq) << c.arg;
			EXPECT_EQ(out.Output().find("Sound sequence " + std::to_string(c.arg) + " out of range\n") !=
			              std::string::npos,
			          c.message)
			    << c.arg;
		}
	}

	TEST_F(Spawning, AThingsOwnPropertiesReachItsActor)
	{
		MapThing t = Thing(30001);
		t.thingid = 77;
		// A negative gravity is the gravity itself with its sign dropped, so -0.5 arrives as 0.5.
		t.Gravity = -0.5;
		t.Alpha = 0.5;
		t.ScaleX = 2;
		t.score = 9;
		// A map thing's z counts from the floor under it, so 24 ends up at floorz + 24.
		t.pos.Z = 24;
		t.angle = 45;
		t.special = 80;
		t.args[1] = 3;
		// A positive health is a factor on the class's own health: 2.5 times 100 is 250, and
		// StartHealth gets the same figure.
		t.Health = 2.5;
		AActor *a = Level.SpawnMapThing(&t, 0);
		ASSERT_NE(a, nullptr);
		EXPECT_EQ(a->Gravity, 0.5);
		EXPECT_EQ(a->Alpha, 0.5);
		EXPECT_EQ(a->Scale.X, 2);
		EXPECT_EQ(a->Score, 9);
		EXPECT_EQ(a->pos.Z, a->floorz + 24);
		// The spawn point keeps the map's own coordinates, with z still relative to the floor. The
		// respawn of an item works from this form.
		EXPECT_EQ(a->SpawnPoint, t.pos);
		EXPECT_EQ(a->angle, 45);
		EXPECT_EQ(a->special, 80);
		EXPECT_EQ(a->args[1], 3);
		EXPECT_EQ(a->health, 250);
		EXPECT_EQ(a->StartHealth, 250);
		EXPECT_EQ(a->tid, 77);
		// Setting the id must also enter the actor in the level's id lookup. The field alone would
		// leave searches by id blind to it.
		EXPECT_TRUE(Level.IsTIDUsed(77));
		// The map was loaded without its things, so this one monster is the whole count.
		EXPECT_EQ(Level.total_monsters, 1);
		// Map things do not animate in step: the first tics are 1 to the state's 4.
		EXPECT_GE(a->tics, 1);
		EXPECT_LE(a->tics, 4);

		MapThing weightless = Thing(30008);
		weightless.Gravity = 0;
		AActor *w = Level.SpawnMapThing(&weightless, 0);
		ASSERT_NE(w, nullptr);
		// A gravity of 0 has to set the flag as well as the number.
		EXPECT_TRUE(w->flags & AF1_NOGRAVITY);
		EXPECT_EQ(w->Gravity, 0);

		// Health 0: the DieFromSpawn state when the class has one, else alive at 0.
		MapThing dies = Thing(30005), alive = Thing(30008);
		dies.Health = alive.Health = 0;
		AActor *d = Level.SpawnMapThing(&dies, 0);
		ASSERT_NE(d, nullptr);
		EXPECT_EQ(d->curstate, d->GetClass()->FindStateByString("DieFromSpawn", true));
		AActor *l = Level.SpawnMapThing(&alive, 0);
		ASSERT_NE(l, nullptr);
		EXPECT_EQ(l->health, 0);
		EXPECT_EQ(l->curstate, l->SpawnState);
		// A negative health is the health itself; a huge factor stays inside the int range.
		MapThing absolute = Thing(30001), huge = Thing(30001);
		absolute.Health = -30;
		huge.Health = 1e300;
		EXPECT_EQ(Level.SpawnMapThing(&absolute, 0)->health, 30);
		// 1e300 times the class's health is far beyond an int, and converting such a double is
		// undefined in C++, so the result has to be limited first. The limit is 2^31 - 1.
		EXPECT_EQ(Level.SpawnMapThing(&huge, 0)->health, 2147483647);

		// SpawnVetoed overrides the ShouldSpawn hook. When the hook refuses, the caller gets null
		// and has to be ready for it.
		MapThing vetoed = Thing(30006);
		EXPECT_EQ(Level.SpawnMapThing(&vetoed, 0), nullptr);
	}

	// A light thing's own settings reach its light actor before its BeginPlay: a colour name gives
	// its colour; a spot light's first argument is its colour as 0xRRGGBB and its next two its
	// inner and outer angles; then the soft-shadow radius (5 when the map gives none), the
	// linearity when the map gives one, and the three switches as light flags.
	TEST_F(Spawning, ALightThingsOwnLightSettingsReachItsActor)
	{
		PClassInfo *baked = PClassInfo::FindClass("SpawnBakedLight"),
		           *plain = PClassInfo::FindClass("SpawnLight");
		ASSERT_NE(baked, nullptr);
		ASSERT_NE(plain, nullptr);
		for (const auto &[ednum, cls] : {std::pair{30101, baked}, std::pair{30102, plain}})
		{
			MapThingTypeEntry entry;
			entry.Type = cls;
			EditorNumberTable[ednum] = entry;
		}
		// GetScriptVariable gives a bare address, so the cast must match the script field's type:
		// a double for the angles, radius and linearity, a 32-bit integer for the flags.
		auto field = [](AActor *a, const char *name)
		{ return *static_cast<double *>(a->GetScriptVariable(FName(name), nullptr)); };
		auto flags = [](AActor *a)
		{ return *static_cast<int32_t *>(a->GetScriptVariable(FName("lightflags"), nullptr)); };

		MapThing named = Thing(30101);
		const int32_t args[5] = {1, 2, 3, 96, 0};
		std::copy(args, args + 5, named.args);
		// The colour name replaces the first three arguments only: #ff8000 becomes 255, 128, 0
		// over the 1, 2, 3 given above, while 96 and 0 stay in place.
		named.arg0str = FName("#ff8000");
		named.LightLinearity = 0.5;
		named.LightNoShadowMap = named.LightDontLightMap = true;
		AActor *a = Level.SpawnMapThing(&named, 0);
		ASSERT_NE(a, nullptr);
		EXPECT_EQ(std::vector<int>(a->args, a->args + 5), (std::vector<int>{255, 128, 0, 96, 0}));
		EXPECT_EQ(flags(a), 0x200 | 0x10 | 0x100) << "the switches beside the baked light's own flag";
		EXPECT_EQ(field(a, "SoftShadowRadius"), 5.0);
		EXPECT_EQ(field(a, "LightLinearity"), 0.5);

		// A spot light: the class's own flags say so.
		auto *spotFlags = [&]
		{
			PSymbol *sym = plain->FindSymbol(FName("lightflags"), true);
			return reinterpret_cast<int32_t *>(plain->Defaults + static_cast<PField *>(sym)->Offset);
		}();
		// The flag goes into SpawnLight's class defaults, where every later actor of the class
		// would start with it. It is put back directly after the spawn, ahead of the ASSERT that
		// may leave the test, and the last light below needs it gone to read flags of 0.
		const int32_t savedFlags = *spotFlags;
		*spotFlags = 0x40;
		MapThing spot = Thing(30102);
		// 0x4080ff is split into 0x40, 0x80 and 0xff, which fill the first three arguments. The 10
		// and 30 they overwrite must be read out as angles before that, and 64 keeps its place.
		const int32_t spotArgs[5] = {0x4080ff, 10, 30, 64, 0};
		std::copy(spotArgs, spotArgs + 5, spot.args);
		spot.SoftShadowRadius = 2;
		spot.LightLinearity = -1;
		spot.LightDontLightActors = true;
		AActor *s = Level.SpawnMapThing(&spot, 0);
		*spotFlags = savedFlags;
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(std::vector<int>(s->args, s->args + 5), (std::vector<int>{0x40, 0x80, 0xff, 64, 0}));
		EXPECT_EQ(field(s, "SpotInnerAngle"), 10.0);
		EXPECT_EQ(field(s, "SpotOuterAngle"), 30.0);
		EXPECT_EQ(field(s, "SoftShadowRadius"), 2.0);
		EXPECT_EQ(field(s, "LightLinearity"), 0.0) << "a linearity not above 0 is not taken";
		// 0x40 is the class's own flag and 0x20 comes from the thing's LightDontLightActors. The
		// thing adds to the flags and does not replace them.
		EXPECT_EQ(flags(s), 0x40 | 0x20);

		// Neither a colour name nor a spot: the arguments are the colour as they stand.
		MapThing point = Thing(30102);
		std::copy(args, args + 5, point.args);
		AActor *p = Level.SpawnMapThing(&point, 0);
		ASSERT_NE(p, nullptr);
		EXPECT_EQ(std::vector<int>(p->args, p->args + 5), (std::vector<int>{1, 2, 3, 96, 0}));
		EXPECT_EQ(flags(p), 0);
		EditorNumberTable.Remove(30101);
		EditorNumberTable.Remove(30102);
	}

	TEST_F(Spawning, SpawnFlagsTranslucencyDormancyAndCounting)
	{
		MapThing both = Thing(30008, MTF_SINGLE | MTF_SHADOW | MTF_ALTSHADOW);
		AActor *a = Level.SpawnMapThing(&both, 0);
		ASSERT_NE(a, nullptr);
		EXPECT_TRUE(a->flags & AF1_SHADOW);
		EXPECT_EQ(a->Alpha, 0.25);
		EXPECT_EQ(a->RenderStyle, LegacyRenderStyleTable[6]);

		MapThing dormant = Thing(30004, MTF_SINGLE | MTF_DORMANT);
		AActor *w = Level.SpawnMapThing(&dormant, 0);
		ASSERT_NE(w, nullptr);
		// A dormant thing still begins play and is deactivated besides: both script variables read
		// 1.
		EXPECT_EQ(*static_cast<int *>(w->GetScriptVariable(FName("deactivated"), nullptr)), 1);
		EXPECT_EQ(*static_cast<int *>(w->GetScriptVariable(FName("begun"), nullptr)), 1);

		MapThing friendMonster = Thing(30001, MTF_SINGLE | MTF_FRIENDLY);
		const int before = Level.total_monsters;
		AActor *f = Level.SpawnMapThing(&friendMonster, 0);
		ASSERT_NE(f, nullptr);
		EXPECT_TRUE(f->flags & AF1_FRIENDLY);
		// Turning friendly takes away the kill-count flag too, so the monster total stays what it
		// was before the spawn.
		EXPECT_FALSE(f->flags & AF1_COUNTKILL);
		EXPECT_EQ(Level.total_monsters, before);

		MapThing secret = Thing(30008, MTF_SINGLE | MTF_COUNTSECRET);
		Level.SpawnMapThing(&secret, 0);
		// No secret was counted before this one, since the map's own things were left out.
		EXPECT_EQ(Level.total_secrets, 1);
		MapThing uncounted = Thing(30001, MTF_SINGLE | MTF_NOKILLCOUNT);
		AActor *u = Level.SpawnMapThing(&uncounted, 0);
		EXPECT_FALSE(u->flags & AF1_COUNTKILL);
		EXPECT_EQ(Level.total_monsters, before);
	}

	TEST_F(Spawning, SpawnHeightsHealthAndAllies)
	{
		// A room 48 units taller than the floater puts it on the floor; 49 gives a height of
		// floor + 40 + byte * 9 / 256.
		const double floor = Room->floorplane.ZatPoint(Centre);
		for (double extra : {48.0, 49.0})
		{
			// The floater is 56 high, so the room left above it is exactly `extra`. 48 and 49 lie
			// on either side of the limit above which the height is drawn at random.
			Room->ceilingplane.SetAtHeight(floor + 56 + extra, 1);
			AActor *a = AActor::Spawn(&Level, PClassInfo::FindClass("SpawnFloater"), At(FLOATRANDZ), false);
			ASSERT_NE(a, nullptr);
			ASSERT_EQ(a->CurSector, Room);
			if (extra == 48)
				EXPECT_EQ(a->pos.Z, floor);
			else
			{
				EXPECT_GE(a->pos.Z, floor + 40);
				// The largest byte gives 255 * 9 / 256, about 8.96, hence the upper bound of
				// 48.96.
				EXPECT_LE(a->pos.Z, floor + 48.96);
				// Undoing the formula must give back the whole byte that was drawn. Any fraction
				// means the height was worked out in another way.
				const double steps = (a->pos.Z - floor - 40) * 256 / 9;
				EXPECT_EQ(steps, std::floor(steps));
			}
		}
		AActor *ceiling = AActor::Spawn(&Level, PClassInfo::FindClass("SpawnFloater"), At(ONCEILINGZ), false);
		EXPECT_EQ(ceiling->pos.Z, ceiling->ceilingz - 56);

		AActor *weightless =
		    AActor::Spawn(&Level, PClassInfo::FindClass("SpawnWeightless"), At(ONFLOORZ), false);
		EXPECT_TRUE(weightless->flags & AF1_NOGRAVITY);
		// An actor takes the level's counter as its order and the counter then moves on, so the
		// newest actor is one behind it.
		EXPECT_EQ(weightless->SpawnOrder + 1, Level.spawnindex);

		// No allies: a friendly monster spawns unfriendly and counts.
		Level.flags |= 0x20000000;
		const int before = Level.total_monsters;
		PClassInfo *monster = PClassInfo::FindClass("SpawnMonster");
		auto *defaults = reinterpret_cast<AActor *>(monster->Defaults);
		// The friendly flag goes into the class defaults for this one spawn and is cleared
		// straight after, or later SpawnMonster actors would start with it.
		defaults->flags |= AF1_FRIENDLY;
		AActor *m = AActor::Spawn(&Level, monster, At(ONFLOORZ), false);
		defaults->flags &= ~AF1_FRIENDLY;
		EXPECT_FALSE(m->flags & AF1_FRIENDLY);
		EXPECT_EQ(Level.total_monsters, before + 1);

		// A health factor that rounds to 0 gives 1.
		SkillInfos[2].MonsterHealth = 0.1;
		// 5 * 0.1 is 0.5, which would be 0 as a whole number and so a monster that starts out
		// dead.
		m->StartHealth = 5;
		EXPECT_EQ(m->SpawnHealth(), 1);
		SkillInfos[2].MonsterHealth = 1;

		// A missing class, an unknown name and a name whose class is no actor, such as Object, all
		// raise the recoverable error and do not return null.
		EXPECT_THROW(AActor::Spawn(&Level, nullptr, At(ONFLOORZ), false), CRecoverableError);
		EXPECT_THROW(P_FindSpawnableClass(FName("NoSuchSpawnClass")), CRecoverableError);
		EXPECT_THROW(P_FindSpawnableClass(FName("Object")), CRecoverableError);
		EXPECT_EQ(P_FindSpawnableClass(FName("Unknown")), PClassInfo::FindClass("Unknown"));
	}

	// A monster's spawn draws its first look from the bot source while bots decide their moves, so
	// what a bot does leaves the game's own spawn sequence where it was; otherwise from the plain
	// source.
	TEST_F(Spawning, SpawnsWhileBotsThinkDrawFromTheBotSource)
	{
		FNamedRNG *plain = FNamedRNG::FindOrCreate("SpawnActor");
		FNamedRNG *bot = FNamedRNG::FindOrCreate("BotSpawnActor");
		// Reads the first number that seed 7 gives. This uses the number up, so both sources are
		// seeded again below before the spawn.
		const auto firstDraw = [](FNamedRNG *rng)
		{
			rng->Reseed(7);
			return rng->GenRand32();
		};
		for (bool thinking : {false, true})
		{
			SCOPED_TRACE(thinking ? "bots thinking" : "no bots thinking");
			FNamedRNG *drawn = thinking ? bot : plain;
			FNamedRNG *untouched = thinking ? plain : bot;
			const uint32_t drawnFresh = firstDraw(drawn);
			const uint32_t untouchedFresh = firstDraw(untouched);
			drawn->Reseed(7);
			untouched->Reseed(7);
			Level.BotsThinking = thinking;
			ASSERT_NE(AActor::Spawn(&Level, PClassInfo::FindClass("SpawnMonster"), At(ONFLOORZ), false),
			          nullptr);
			Level.BotsThinking = false;
			// If the spawn left this source alone, its next number is still the first one of the
			// seed. The source that was drawn from has moved past it.
			EXPECT_EQ(untouched->GenRand32(), untouchedFresh);
			EXPECT_NE(drawn->GenRand32(), drawnFresh);
		}
	}

	// A level made for the old bobbing keeps a bobber's height above the floor under it, so the
	// bobber follows that floor; elsewhere the height offset is placed once and stays.
	TEST_F(Spawning, ABobberOfAnOldBobbingLevelKeepsItsHeightAboveTheFloor)
	{
		auto *defaults = reinterpret_cast<AActor *>(PClassInfo::FindClass("SpawnWeightless")->Defaults);
		// The bobbing flag is set on the class, since the spawn itself must see it to decide how
		// the height is kept. It is cleared after the loop.
		defaults->flags2 |= AF2_FLOATBOB;
		const double floor = Room->floorplane.ZatPoint(Centre);
		for (bool oldBob : {false, true})
		{
			if (oldBob) Level.ForcedMapFixFlags |= MAPFIX_FLOATBOB;
			MapThing t = Thing(30003);
			t.pos.Z = 24;
			AActor *a = Level.SpawnMapThing(&t, 0);
			ASSERT_NE(a, nullptr);
			EXPECT_EQ(a->pos.Z, floor + 24);
			// The old way stores the height above the floor, 24, in specialf1. The plain way
			// leaves 0 there.
			EXPECT_EQ(a->specialf1, oldBob ? 24 : 0);
			a->floorz = floor + 8; // the floor under it rose
			a->Vel.Z = 0;
			// The argument is the floor height from before the rise. The old bobber goes to floor
			// + 8 + 24 = floor + 32, the plain one stays at floor + 24. The speed was set to 0
			// above, so none of the change comes from movement.
			a->ZMovement(floor);
			EXPECT_EQ(a->pos.Z, oldBob ? floor + 32 : floor + 24) << (oldBob ? "old bobbing" : "plain");
			a->Destroy();
		}
		defaults->flags2 &= ~AF2_FLOATBOB;
		Level.ForcedMapFixFlags &= ~MAPFIX_FLOATBOB;
	}

	TEST_F(Spawning, AMapThingStandsOnTheTerrainOfItsSector)
	{
		const int oldTerrain = Room->terrainnum[0];
		// Two different terrains show that the number is read from the sector: a value merely left
		// at its default could match only one of them.
		for (int terrain : {0, 2})
		{
			Room->terrainnum[0] = terrain;
			AActor *a =
			    AActor::Spawn(&Level, PClassInfo::FindClass("SpawnMonster"), At(ONFLOORZ), false, true);
			ASSERT_NE(a, nullptr);
			EXPECT_EQ(a->floorterrain, terrain);
			a->Destroy();
		}
		Room->terrainnum[0] = oldTerrain;
	}

	TEST_F(Spawning, ASpawnedActorStartsItsStateWithinTheTicRange)
	{
		FState state;
		// A random 0 to TicRange is added to the base tics, so 3 with a range of 2 gives 3, 4 or
		// 5. Comparing the whole set checks both ends at once, and 200 draws make it practically
		// certain that each value turns up.
		state.Tics = 3;
		state.TicRange = 2;
		std::set<int> seen;
		for (int i = 0; i < 200; i++)
			seen.insert(StateSpawnTics(&state));
		EXPECT_EQ(seen, (std::set<int>{3, 4, 5}));
		// The actor core's named sources exist before anything draws from them.
		bool found = false;
		for (FNamedRNG *rng = FNamedRNG::First(); rng != nullptr; rng = rng->Next)
			found = found || rng->NameCRC == RNGNameCRC("RestorePos");
		EXPECT_TRUE(found);
	}

	TEST_F(Spawning, HooksRunThroughTheVMOnlyForClassesThatOverrideThem)
	{
		// The class's defaults are laid out like an object of the class, so the hook lookup can be
		// asked without spawning one.
		auto defaults = [](const char *name)
		{ return reinterpret_cast<const DObject *>(PClassInfo::FindClass(name)->Defaults); };
		// Null means that the class does not override the hook, so the spawn can do without a call
		// into the VM.
		EXPECT_EQ(ScriptVirtualOverride(defaults("SpawnMonster"), FName("ShouldSpawn")), nullptr);
		EXPECT_NE(ScriptVirtualOverride(defaults("SpawnVetoed"), FName("ShouldSpawn")), nullptr);
		EXPECT_EQ(ScriptVirtualOverride(defaults("SpawnMonster"), FName("BeginPlay")), nullptr);
		EXPECT_NE(ScriptVirtualOverride(defaults("SpawnWatcher"), FName("BeginPlay")), nullptr);
		EXPECT_NE(ScriptVirtualOverride(defaults("SpawnArmor"), FName("AbsorbDamage")), nullptr);
	}

	TEST_F(Spawning, DumpSpawnedThingsPrintsEveryThingWithItsClass)
	{
		C_SetCVarFromString("dumpspawnedthings", "1");
		MapThing t = Thing(30001, MTF_SINGLE), none = Thing(2), frameless = Thing(30009, MTF_SINGLE);
		t.pos = DVector3(1, 2, 3);
		frameless.pos = DVector3(4, 5, 0);
		maptest::PrintCapture capture;
		// The first argument is the thing's number in the map, which opens the printed line: 7
		// here, padded to five places. The position is the map's own, not the spawned height.
		Level.SpawnNumberedMapThing(7, &t, 0);
		Level.SpawnNumberedMapThing(8, &none, 0);
		// A class whose spawn sprite has no frames: the Unknown thing stands in for it.
		Level.SpawnNumberedMapThing(9, &frameless, 0);
		// The setting is global, so it is switched off before the checks. The quiet spawn at the
		// end relies on this too.
		C_SetCVarFromString("dumpspawnedthings", "0");
		const std::string &out = capture.Output();
		EXPECT_NE(out.find("    7: (1.000000, 2.000000, 3.000000), doomednum = 30001, flags = 0100, "
		                   "type = SpawnMonster\n"),
		          std::string::npos)
		    << out;
		EXPECT_NE(out.find("    8: ("), std::string::npos) << out;
		// A player start has no class to spawn, so its type is printed as (none).
		EXPECT_NE(out.find("doomednum =     2, flags = 0700, type = (none)\n"), std::string::npos) << out;
		// The warning and the thing's own line are matched as one string, which fixes their order:
		// the warning comes first.
		EXPECT_NE(out.find("SpawnFrameless at (4.0, 5.0) has no frames\n    9: "), std::string::npos) << out;
		EXPECT_NE(out.find("doomednum = 30009, flags = 0100, type = Unknown\n"), std::string::npos) << out;

		// Switched off, the same spawn prints nothing.
		maptest::PrintCapture quiet;
		Level.SpawnNumberedMapThing(10, &t, 0);
		EXPECT_EQ(quiet.Output().find("doomednum"), std::string::npos) << quiet.Output();
	}

	TEST_F(Spawning, ARespawningItemGoesBackToItsSpawnSpot)
	{
		MapThing t = Thing(30001);
		t.pos.Z = 8;
		AActor *a = Level.SpawnMapThing(&t, 0);
		ASSERT_NE(a, nullptr);
		const Sector *home = a->CurSector;
		// Moved sideways and far up, so that a restore which forgot one of the coordinates would
		// show.
		a->SetOrigin(a->pos.X + 40, a->pos.Y + 24, a->pos.Z + 100, true);
		a->A_RestoreSpecialPosition();
		// The height is worked out again as floor plus the thing's 8. It is not a stored absolute
		// z.
		EXPECT_EQ(a->pos, DVector3(t.pos.X, t.pos.Y, a->floorz + 8));
		EXPECT_EQ(a->CurSector, home);
		// The previous position has to follow, or the actor would seem to have crossed the room in
		// one tic.
		EXPECT_EQ(a->Prev, a->pos);
	}

	TEST_F(Spawning, ThingIdsAndUtid)
	{
		PClassInfo *cls = PClassInfo::FindClass("Actor");
		AActor *a = AActor::Spawn(&Level, cls, At(ONFLOORZ), false);
		AActor *b = AActor::Spawn(&Level, cls, At(ONFLOORZ), false);
		a->ChangeTid(1);
		b->ChangeTid(129); // the same bucket
		EXPECT_TRUE(Level.IsTIDUsed(1));
		EXPECT_TRUE(Level.IsTIDUsed(129));
		// 257 falls into the bucket of 1 and 129 as well, so the lookup has to compare the ids
		// themselves and not just find the bucket occupied.
		EXPECT_FALSE(Level.IsTIDUsed(257));
		// The second argument is how many ids to try. From 1, the first is taken and 2 is free.
		// With one try only 1 is looked at, and the answer 0 means that none was found.
		EXPECT_EQ(Level.FindUniqueTid(1, 3), 2);
		EXPECT_EQ(Level.FindUniqueTid(1, 1), 0);
		EXPECT_EQ(Level.FindUniqueTid(1, 0), 0);
		// Start plus limit would overflow an int here, so the search has to stop at the largest id
		// without computing past it.
		EXPECT_EQ(Level.FindUniqueTid(2147483647, 5), 2147483647);
		// Taking a new id gives up the old one, so from here on b is found under 2147483647 only.
		b->ChangeTid(2147483647);
		EXPECT_EQ(Level.FindUniqueTid(2147483646, 100), 2147483646);
		// From a start of 0 the ids are picked at random. A negative limit allows no try and gives
		// 0, while a limit of 0 still finds a positive id.
		EXPECT_EQ(Level.FindUniqueTid(0, -1), 0);
		const int random = Level.FindUniqueTid(0, 0);
		EXPECT_GT(random, 0);
		a->Destroy();
		EXPECT_FALSE(Level.IsTIDUsed(1));
		EXPECT_TRUE(Level.IsTIDUsed(2147483647));

		// The command reads the global current level, which is borrowed for the two blocks below
		// and then put back.
		FLevelLocals *old = CurrentLevel;
		CurrentLevel = nullptr;
		{
			maptest::PrintCapture capture;
			RunCommand("utid", "utid");
			EXPECT_NE(capture.Output().find("No level loaded\n"), std::string::npos);
		}
		CurrentLevel = &Level;
		{
			maptest::PrintCapture capture;
			RunCommand("utid", "utid 1 10");
			// Id 1 is free again because its actor was destroyed above.
			EXPECT_NE(capture.Output().find("MAP01, 1\n"), std::string::npos) << capture.Output();
			RunCommand("utid", "utid 5");
			// Without a second number the limit is 0, and with a start above 0 that allows no try,
			// so the answer is 0 although id 5 is free.
			EXPECT_NE(capture.Output().find("MAP01, 0\n"), std::string::npos) << capture.Output();
		}
		CurrentLevel = old;
	}

	TEST_F(Spawning, RocketsLeaveAPuffEveryFourthTicAndGrenadesEveryEighth)
	{
		PClassInfo *cls = PClassInfo::FindClass("SpawnFloater");
		AActor *rocket = AActor::Spawn(&Level, cls, At(ONFLOORZ), false);
		AActor *grenade = AActor::Spawn(&Level, cls, At(ONFLOORZ), false);
		rocket->effects |= AEF_ROCKETTRAIL;
		grenade->effects |= AEF_GRENADETRAIL;
		// Only the rocket moves. The grenade stays where it is and still has to leave its puffs.
		rocket->Vel = DVector3(4, 0, 1);
		auto count = [&](const char *name)
		{
			int n = 0;
			FThinkerIterator it(&Level, PClassInfo::FindClass(name));
			while (it.Next() != nullptr)
				n++;
			return n;
		};
		double firstPuffX = 0;
		for (int tic = 1; tic <= 16; tic++)
		{
			// The puff is left one tic of travel behind where the rocket starts its tic.
			if (tic == 4) firstPuffX = rocket->pos.X - rocket->Vel.X;
			// The two actors are ticked directly and the level is not. The puffs therefore never
			// age or vanish, and the counts can only grow: tic 16 ends with 4 rocket puffs and 2
			// grenade puffs.
			rocket->Tick();
			grenade->Tick();
			EXPECT_EQ(count("RocketSmokeTrail"), tic / 4) << tic;
			EXPECT_EQ(count("GrenadeSmokeTrail"), tic / 8) << tic;
		}
		FThinkerIterator it(&Level, PClassInfo::FindClass("RocketSmokeTrail"));
		// The puffs come out in the order they were made, so the first one is that of tic 4, whose
		// place was noted above.
		auto *puff = static_cast<AActor *>(it.Next());
		ASSERT_NE(puff, nullptr);
		EXPECT_EQ(puff->pos.X, firstPuffX);
		EXPECT_GE(puff->tics, 1);
		EXPECT_TRUE(puff->renderflags & ARF1_INVISIBLE);
	}

	// The items change the weapon sprite's style from the last to the first, which has the last
	// word, all sharing one changed count; a destroyed item ends the chain there.
	TEST_F(Spawning, ItemsAlterTheWeaponSpriteLastToFirst)
	{
		PClassInfo *tint = PClassInfo::FindClass("SpawnTint"), *plain = PClassInfo::FindClass("SpawnItem");
		AActor *owner = AActor::Spawn(&Level, PClassInfo::FindClass("Actor"), At(ONFLOORZ), false);
		AActor *first = AActor::Spawn(&Level, tint, At(ONFLOORZ), false);
		AActor *middle = AActor::Spawn(&Level, plain, At(ONFLOORZ), false);
		AActor *last = AActor::Spawn(&Level, tint, At(ONFLOORZ), false);
		// The chain is linked by hand as first, middle, last. The middle item is a plain one that
		// does not touch the style, which shows that the walk passes through it.
		owner->Inv = first;
		first->Inv = middle;
		middle->Inv = last;
		*static_cast<double *>(first->GetScriptVariable(FName("tint"), nullptr)) = 0.25;
		*static_cast<double *>(last->GetScriptVariable(FName("tint"), nullptr)) = 0.75;
		const auto seen = [](AActor *item)
		{ return *static_cast<int *>(item->GetScriptVariable(FName("seen"), nullptr)); };

		FWeaponDrawStyle style;
		style.Alpha = 1;
		P_AlterWeaponSprite(owner, &style);
		// The last item sets 0.75 while the count is still 0. The first then sees a count of 1 and
		// overwrites it with 0.25.
		EXPECT_EQ(style.Alpha, 0.25);
		EXPECT_TRUE(style.Invert);
		EXPECT_EQ(style.RenderStyle, 3);
		EXPECT_EQ(seen(last), 0);
		EXPECT_EQ(seen(first), 1);

		middle->Destroy();
		FWeaponDrawStyle again;
		P_AlterWeaponSprite(owner, &again);
		EXPECT_EQ(again.Alpha, 0.25);
		// With the middle item gone, the last one is no longer reached. The first is now the only
		// item to act and so sees a count of 0, and its dead link is cleared during the walk.
		EXPECT_EQ(seen(first), 0);
		EXPECT_EQ(first->Inv, nullptr);

		// No items, no body: the style stays as it was.
		FWeaponDrawStyle untouched;
		// The middle item is destroyed by now and carries nothing, so it serves as the owner
		// without items.
		P_AlterWeaponSprite(middle, &untouched);
		P_AlterWeaponSprite(nullptr, &untouched);
		EXPECT_EQ(untouched.RenderStyle, WeaponStyleUnchanged);
		EXPECT_FALSE(untouched.Invert);
		EXPECT_EQ(untouched.Alpha, 1);
	}

	TEST_F(Spawning, InventoryWalksEndAtDeadAndLoopingLinks)
	{
		PClassInfo *item = PClassInfo::FindClass("SpawnItem"), *armor = PClassInfo::FindClass("SpawnArmor");
		AActor *owner = AActor::Spawn(&Level, PClassInfo::FindClass("Actor"), At(ONFLOORZ), false);
		AActor *items[3];
		for (AActor *&i : items)
			i = AActor::Spawn(&Level, item, At(ONFLOORZ), false);
		AActor *shield = AActor::Spawn(&Level, armor, At(ONFLOORZ), false);
		owner->Inv = shield;
		shield->Inv = items[0];
		items[0]->Inv = items[1];
		items[1]->Inv = items[2];
		// The chain is built directly through Inv, without the pickup rules that would set Owner,
		// so the owner has to be filled in by hand.
		for (AActor *i : {shield, items[0], items[1], items[2]})
			*static_cast<AActor **>(i->GetScriptVariable(FName("Owner"), nullptr)) = owner;
		EXPECT_EQ(owner->FindInventory(nullptr), nullptr);
		// Without the second argument only the exact class matches. With it subclasses match too,
		// so asking for Inventory gives the first item of the chain, the shield.
		EXPECT_EQ(owner->FindInventory(item), items[0]);
		EXPECT_EQ(owner->FindInventory(PClassInfo::FindClass("Inventory"), true), shield);
		EXPECT_FALSE(items[0]->IsNotOwnedInventory());
		EXPECT_TRUE(owner->IsNotOwnedInventory());
		// The shield takes half of the damage: 20 leaves 10, and 8 further down leaves 4.
		EXPECT_EQ(owner->AbsorbDamage(20, NAME_None, nullptr, nullptr, 0), 10);

		// A loop back into the chain is cut where it closes.
		items[2]->Inv = items[0];
		EXPECT_EQ(owner->FindInventoryByName(FName("NoSuchItemClass")), nullptr);
		EXPECT_EQ(owner->AbsorbDamage(8, NAME_None, nullptr, nullptr, 0), 4);
		// The walk cuts the link that closes the loop and keeps the rest of the chain. Without
		// this it would go round forever.
		EXPECT_EQ(items[2]->Inv, nullptr);
		// The loop is closed again for DestroyAllInventory. The search for the armor ends at the
		// head of the chain, so it does not get as far as the loop.
		items[2]->Inv = items[0];
		EXPECT_EQ(owner->FindInventory(armor), shield);

		owner->DestroyAllInventory();
		EXPECT_EQ(owner->Inv, nullptr);
		for (AActor *i : {shield, items[0], items[1], items[2]})
		{
			EXPECT_TRUE(i->IsDestroyed());
			// Each item must let go of its neighbour and its owner, or a pointer kept to a
			// destroyed item would still lead into the old inventory.
			EXPECT_EQ(i->Inv, nullptr);
			EXPECT_EQ(*static_cast<AActor **>(i->GetScriptVariable(FName("Owner"), nullptr)), nullptr);
		}

		// A destroyed item ends the chain; the search clears the link to it.
		AActor *dead = AActor::Spawn(&Level, item, At(ONFLOORZ), false);
		owner->Inv = dead;
		dead->Destroy();
		EXPECT_EQ(owner->FindInventory(item), nullptr);
		EXPECT_EQ(owner->Inv, nullptr);

		// Giving an item offers it to the item rules, which put it at the head of the owner's list.
		AActor *given = owner->GiveInventoryType(item);
		ASSERT_NE(given, nullptr);
		EXPECT_EQ(owner->Inv, given);
		EXPECT_EQ(*static_cast<AActor **>(given->GetScriptVariable(FName("Owner"), nullptr)), owner);
		// A carried item must lose the flag that makes it react to touch, or it could be picked up
		// a second time.
		EXPECT_FALSE(given->flags & AF1_SPECIAL);
	}
} // namespace

namespace
{
	class FRecordedNetCommands : public FNetCommandService
	{
	public:
		void WriteCommand(const uint8_t *bytes, size_t length) override
		{
			// The bytes are copied, so a recorded command stays valid whatever the caller does
			// with its buffer afterwards.
			Commands.emplace_back(bytes, bytes + length);
		}
		std::vector<std::vector<uint8_t>> Commands;
	};

	TEST(Summon, TheCommandsQueueTheirShortAndLongFormsAndRefuseUnknownClasses)
	{
		spawntest::EnsureGame();
		FRecordedNetCommands net;
		// The service now points to a local object, so it must be uninstalled before this test
		// returns.
		NetCommandService.Install(&net);
		{
			maptest::PrintCapture capture;
			RunCommand("summon", "summon NoSuchThing");
			EXPECT_NE(capture.Output().find("Unknown actor 'NoSuchThing'\n"), std::string::npos);
			RunCommand("summon", "summon Object");
			EXPECT_NE(capture.Output().find("Unknown actor 'Object'\n"), std::string::npos);
			// Without a class name nothing may be queued. The check for an empty list below covers
			// this together with the two refused names.
			RunCommand("summon", "summon");
		}
		EXPECT_TRUE(net.Commands.empty());
		// Typed in lower case on purpose: the queued command carries the class's own spelling,
		// "Unknown".
		RunCommand("summon", "summon unknown");
		RunCommand("summonfoe", "summonfoe Unknown 90 7 80 1 -2");
		RunCommand("summonmbf", "summonmbf Unknown");
		RunCommand("summonfriend", "summonfriend Unknown 1");
		ASSERT_EQ(net.Commands.size(), 4u);
		// The short form is the command's byte followed by the class name and its closing zero.
		EXPECT_EQ(net.Commands[0], (std::vector<uint8_t>{26, 'U', 'n', 'k', 'n', 'o', 'w', 'n', 0}));
		// The long form goes on after the name with the angle 90 and the id 7 as two bytes each,
		// the special 80 as one byte and five arguments of four bytes each, high byte first: -2 is
		// ff ff ff fe. Arguments that were not given are zeros, which makes 9 + 2 + 2 + 1 + 20 =
		// 34 bytes.
		const std::vector<uint8_t> foe = {44 + 10, 'U', 'n', 'k', 'n', 'o', 'w',  'n',  0,    0,    90, 0,
		                                  7,       80,  0,   0,   0,   1,   0xff, 0xff, 0xff, 0xfe, 0,  0,
		                                  0,       0,   0,   0,   0,   0,   0,    0,    0,    0};
		EXPECT_EQ(net.Commands[1], foe);
		EXPECT_EQ(net.Commands[2][0], 58);
		EXPECT_EQ(net.Commands[3][0], 53);
		// A single number after the class name is enough for the long form. It always has its full
		// length, with zeros for the id, the special and the arguments.
		EXPECT_EQ(net.Commands[3].size(), foe.size());
		NetCommandService.Install(nullptr);
		spawntest::ReleaseGame();
	}
} // namespace
