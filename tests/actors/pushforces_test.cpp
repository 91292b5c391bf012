// Pushers and thrusters acting on things in a text map: a point puller and pusher through the
// play service's search and sight check, wind and current over plain floors and water, the
// things that qualify, var_pushers, and the thruster's location and group masks with its saved
// form.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levelserializer.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/pushers.h"
#include "simulation/actors/sectorcrush.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;

namespace
{

	// Forced: a server CVar set the plain way waits for the network.
	void SetPushers(bool on)
	{
		UCVarValue v;
		v.Bool = on;
		FindConsoleVariable("var_pushers")->ForceSet(v, CVAR_Bool);
	}

	// The things a search finds and what the sight check answers, set by the test.
	class FFakePlaySim : public FNullPlaySimService
	{
	public:
		bool Sight = true;
		std::vector<AActor *> Around;
		bool CheckSight(AActor *, AActor *, int) override { return Sight; }
		// The radius is ignored and everything in Around is handed over, so tests with this
		// service check which things qualify and how fast they go, not how far the search reaches.
		void ThingsAround(AActor *center, double, ThingVisitor visit, void *context) override
		{
			for (AActor *thing : Around)
				visit(context, thing, DVector2(center->pos.X, center->pos.Y));
		}
	};

	// Each test gets three rooms in a row, 128 units wide, with SECF_PUSH set on every sector and
	// the fake service answering for sight and search.
	class PushForces : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Map = std::make_unique<LoadedMap>(RowMap({Room(), Room(), Room()}));
			PlaySimService.Install(&Fake);
			for (Sector &s : (*Map)->sectors)
				s.Flags |= SECF_PUSH;
		}
		void TearDown() override
		{
			// The map goes while a service is still installed. The service is then cleared because
			// the fake dies with the fixture, and var_pushers is switched back on because it is
			// global and would carry over to later tests.
			Map.reset();
			PlaySimService.Install(nullptr);
			SetPushers(true);
		}

		AActor *Thing(double x, double y, double z = 0, PClassInfo *cls = RUNTIME_CLASS(AActor))
		{
			return worldtest::LinkedThing(Map->get(), x, y, z, cls);
		}
		static PClassInfo *Puller()
		{
			// The class table outlives a single test, so the class is looked up first and created
			// only once.
			PClassInfo *cls = PClassInfo::FindClass("PointPuller");
			if (cls == nullptr)
				cls = RUNTIME_CLASS(AActor)->CreateDerivedClass(FName("PointPuller"),
				                                                RUNTIME_CLASS(AActor)->Size);
			return cls;
		}

		FFakePlaySim Fake;
		std::unique_ptr<LoadedMap> Map;
	};
} // namespace

TEST_F(PushForces, APointPullerDrawsAThingInSightBySpeedFromItsDistance)
{
	AActor *source = Thing(64, 64, 0, Puller());
	AActor *thing = Thing(128, 64);
	thing->flags2 |= AF2_WINDTHRUST;
	Fake.Around = {thing};
	DPusher *pusher = CreatePusher(Map->get(), DPusher::p_push, nullptr, 100, 0, source, 0);
	// The reach is twice the magnitude, which is where the speed, magnitude less half the
	// distance, comes down to zero: 100 - 200 / 2.
	EXPECT_EQ(pusher->m_Radius, 200);
	pusher->Tick();
	// 64 units away: (100 - 64 / 2) / 256 = 0.265625, negative because the puller lies to the
	// west.
	EXPECT_DOUBLE_EQ(thing->Vel.X, -(100.0 - 32) / 256);
	EXPECT_DOUBLE_EQ(thing->Vel.Y, 0);

	// Out of sight, or pushers off: nothing.
	Fake.Sight = false;
	pusher->Tick();
	Fake.Sight = true;
	SetPushers(false);
	pusher->Tick();
	SetPushers(true);
	// Neither of the two ticks above added to the speed of the first.
	EXPECT_DOUBLE_EQ(thing->Vel.X, -(100.0 - 32) / 256);

	// A plain pusher pushes away; beyond twice the magnitude the speed is not positive.
	AActor *pushSource = Thing(128, 0);
	DPusher *push = CreatePusher(Map->get(), DPusher::p_push, nullptr, 32, 0, pushSource, 0);
	thing->Vel.X = 0;
	push->Tick();
	// The thing is 64 north of this source, so 32 - 64 / 2 leaves exactly nothing.
	EXPECT_DOUBLE_EQ(thing->Vel.Y, (32.0 - 32) / 256);
	// Setting the position directly is enough, since the fake search does not go through the block
	// links. At 48 units the speed is (32 - 24) / 256 = 0.03125, northwards and so away from the
	// source.
	thing->pos.Y = 48;
	push->Tick();
	EXPECT_DOUBLE_EQ(thing->Vel.Y, (32.0 - 24) / 256);
	EXPECT_EQ(thing->Vel.X, 0);

	// The source gone: the pusher goes too.
	source->Destroy();
	// The pusher notices the loss of its source on its own next tick, not at the moment of the
	// Destroy.
	pusher->Tick();
	EXPECT_TRUE(pusher->IsDestroyed());
}

TEST_F(PushForces, OnlyWindthrustThingsQualifyUnlessMbfMonsterMoveIsOn)
{
	AActor *source = Thing(64, 64);
	AActor *shootable = Thing(128, 64);
	shootable->flags |= AF1_SHOOTABLE;
	AActor *ghost = Thing(128, 64);
	// The ghost has the wind flag and is still passed over, before and after the rule changes,
	// because of its NOCLIP.
	ghost->flags2 |= AF2_WINDTHRUST;
	ghost->flags |= AF1_NOCLIP;
	player_t flyer;
	AActor *body = Thing(128, 64);
	body->flags |= AF1_SHOOTABLE | AF1_NOGRAVITY;
	body->player = &flyer;
	Fake.Around = {shootable, ghost, body};
	DPusher *pusher = CreatePusher(Map->get(), DPusher::p_push, nullptr, 100, 0, source, 0);
	pusher->Tick();
	for (AActor *a : Fake.Around)
		EXPECT_EQ(a->Vel.X, 0);
	(*Map)->compatflags |= 0x1000000;
	// With this compatibility bit set, being shootable is enough to qualify, so the same thing
	// that stood still a tick ago now moves east.
	pusher->Tick();
	EXPECT_GT(shootable->Vel.X, 0);
	EXPECT_EQ(ghost->Vel.X, 0);
	EXPECT_EQ(body->Vel.X, 0) << "a flying player is never pushed under the MBF rule";
	(*Map)->compatflags &= ~0x1000000u;
	// The player record lives on this function's stack, while the actor lasts until the map is
	// torn down; the link must be cut before the function returns.
	body->player = nullptr;
}

TEST_F(PushForces, WindAndCurrentPushTheThingsTouchingTheSector)
{
	// Sector 1 is x 128..256. A thing on the floor gets half the wind, one in the air all of
	// it; a thing straddling from sector 0 is touched too. The push vector is (0, 50).
	DPusher *wind = CreatePusher(Map->get(), DPusher::p_wind, nullptr, 50, 64, nullptr, 1);
	AActor *standing = Thing(192, 64);
	AActor *flying = Thing(192, 32, 20);
	AActor *straddling = Thing(120, 64);
	// Stands in the windy sector but lacks the wind flag, so it must stay still.
	AActor *still = Thing(192, 96);
	for (AActor *a : {standing, flying, straddling})
		a->flags2 |= AF2_WINDTHRUST;
	wind->Tick();
	// The 64 given as angle is a quarter turn of 256, so the wind blows along y. On the floor that
	// gives 50 * 0.5 / 128 = 0.1953125, and in the air twice as much.
	EXPECT_DOUBLE_EQ(standing->Vel.Y, 50 * 0.5 / 128);
	EXPECT_DOUBLE_EQ(flying->Vel.Y, 50.0 / 128);
	EXPECT_DOUBLE_EQ(straddling->Vel.Y, 50 * 0.5 / 128);
	EXPECT_EQ(still->Vel.Y, 0);
	// Removed so that only the current acts in the second half.
	wind->Destroy();

	// A current pushes only what is at or below the floor.
	for (AActor *a : {standing, flying, straddling})
		a->Vel = DVector3(0, 0, 0);
	CreatePusher(Map->get(), DPusher::p_current, nullptr, 50, 0, nullptr, 1)->Tick();
	// A current is not halved on the floor as the wind is: the full 50 / 128, along x for angle 0.
	EXPECT_DOUBLE_EQ(standing->Vel.X, 50.0 / 128);
	EXPECT_EQ(flying->Vel.X, 0);
}

TEST_F(PushForces, WindOverWaterSparesASubmergedPlayerAndHalvesForAWaderOne)
{
	// Sector 2 is the height sector of sector 1: its floor at 40 is the water surface.
	Sector &water = (*Map)->sectors[2];
	water.floorplane.SetAtHeight(40, SECTOR_FLOOR);
	(*Map)->sectors[1].heightsec = &water;
	DPusher *wind = CreatePusher(Map->get(), DPusher::p_wind, nullptr, 64, 0, nullptr, 1);
	player_t diver, wader;
	// The eye height against the surface at 40 decides for a player whose feet are below it: at 30
	// the diver is under and gets nothing, at 50 the wader gets half. The third thing, at 41, is
	// above the water and gets the full 64 / 128 = 0.5.
	diver.viewz = 30;
	wader.viewz = 50;
	AActor *under = Thing(160, 64);
	AActor *wading = Thing(200, 64);
	AActor *above = Thing(230, 64, 41);
	under->player = &diver;
	wading->player = &wader;
	for (AActor *a : {under, wading, above})
		a->flags2 |= AF2_WINDTHRUST;
	wind->Tick();
	EXPECT_EQ(under->Vel.X, 0);
	EXPECT_DOUBLE_EQ(wading->Vel.X, 64 * 0.5 / 128);
	EXPECT_DOUBLE_EQ(above->Vel.X, 64.0 / 128);

	// The height sector's water ignored: the plain floor rule.
	(*Map)->sectors[1].MoreFlags |= 0x10;
	// Only the diver's speed is reset, as it is the only one checked again. Standing on the real
	// floor at 0, it now gets half the wind like any grounded thing.
	under->Vel.X = 0;
	wind->Tick();
	EXPECT_DOUBLE_EQ(under->Vel.X, 64 * 0.5 / 128);
	under->player = wading->player = nullptr;
}

TEST_F(PushForces, AThrusterMovesTheGroupsAndLocationsItNames)
{
	player_t player;
	struct Case
	{
		const char *What;
		// Both are bit masks. Groups: 1 static, 2 player, 4 monster, 8 projectile, 0x10
		// windthrust. Locations: 1 ground, 2 air, 4 ceiling. A thing moves only if its group and
		// its location are both named, so 3 covers ground and air but not the hanging thing.
		int Group, Location;
		bool Moves;
		AActor *Thing;
	};
	AActor *grounded = Thing(160, 64);
	AActor *airborne = Thing(170, 64, 10);
	AActor *hanging = Thing(180, 64, 72);
	hanging->flags |= AF1_NOGRAVITY | AF1_SPAWNCEILING;
	AActor *floating = Thing(190, 64, 20);
	floating->flags |= AF1_NOGRAVITY;
	AActor *monster = Thing(200, 64);
	monster->flags3 |= AF3_ISMONSTER;
	AActor *body = Thing(210, 64);
	body->player = &player;
	AActor *missile = Thing(220, 64, 30);
	missile->flags |= AF1_MISSILE | AF1_NOGRAVITY;
	// Both a monster and a windthrust thing: it answers to 0x10 and not to 4, since the wind flag
	// is looked at first.
	AActor *windy = Thing(230, 64);
	windy->flags2 |= AF2_WINDTHRUST;
	windy->flags3 |= AF3_ISMONSTER;
	// Named by every group and location bit in its case and still left alone.
	AActor *ghost = Thing(240, 64);
	ghost->flags |= AF1_NOCLIP;
	const Case cases[] = {
	    {"grounded, static on the ground", 1, 1, true, grounded},
	    {"grounded, air only", 1, 2, false, grounded},
	    {"airborne", 1, 2, true, airborne},
	    {"airborne, ground only", 1, 1, false, airborne},
	    {"hanging needs the ceiling bit", 1, 3, false, hanging},
	    {"hanging", 1, 4, true, hanging},
	    {"floating is airborne", 1, 2, true, floating},
	    {"monster", 4, 1, true, monster},
	    {"monster is not static", 1, 1, false, monster},
	    {"player", 2, 1, true, body},
	    {"projectile", 8, 2, true, missile},
	    {"windthrust before monster", 4, 1, false, windy},
	    {"windthrust", 0x10, 1, true, windy},
	    {"noclip never", 0x1f, 7, false, ghost},
	};
	// A thruster also moves other matching things in the sector, so the speed of the case's own
	// thing is cleared first, and the thruster is destroyed before the next case.
	for (const Case &c : cases)
	{
		c.Thing->Vel = DVector3(0, 0, 0);
		DThruster *thruster = CreateThruster(Map->get(), &(*Map)->sectors[1], c.Group, c.Location, 1.5, -2);
		thruster->Tick();
		thruster->Destroy();
		// The push is added whole, with no scaling by distance or by a divisor as the pushers
		// have.
		EXPECT_EQ(c.Thing->Vel.X, c.Moves ? 1.5 : 0) << c.What;
		EXPECT_EQ(c.Thing->Vel.Y, c.Moves ? -2 : 0) << c.What;
	}
	body->player = nullptr;
}

TEST_F(PushForces, AThrusterSavedIntoAFreshLoadKeepsItsKeysAndAMissingSectorDestroysIt)
{
	// Type 6 is players and monsters (2 + 4), location 3 is ground and air (1 + 2).
	CreateThruster(Map->get(), &(*Map)->sectors[2], 6, 3, 0.25, 4);
	FLevelSerializer arc(Map->get());
	arc.SoundsByName = true;
	ASSERT_TRUE(arc.OpenWriter(false));
	(*Map)->Thinkers.SerializeThinkers(arc, false);
	// The text is taken while the writer is still open.
	const std::string json = arc.GetOutput();
	arc.Close();
	for (const char *key : {"\"type\":6", "\"location\":3", "\"pushvec\":[0.25,4", "\"sector\":2"})
		EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;

	auto load = [&](const std::string &text)
	{
		// A new map with the same three rooms, so the saved sector index 2 has a sector to refer
		// to. The caller owns the returned map, and everything loaded goes with it.
		auto fresh = std::make_unique<LoadedMap>(RowMap({Room(), Room(), Room()}));
		FLevelSerializer in(fresh->get());
		in.SoundsByName = true;
		EXPECT_TRUE(in.OpenReader(text.c_str(), text.size()));
		in.ReadObjects(false);
		(*fresh)->Thinkers.SerializeThinkers(in, false);
		in.Close();
		return fresh;
	};
	{
		auto loaded = load(json);
		TThinkerIterator<DThruster> it(loaded->get());
		DThruster *t = it.Next();
		ASSERT_NE(t, nullptr);
		// The index must lead to the sector of the new map, not to the one the thruster was made
		// with.
		EXPECT_EQ(t->m_Sector, &(*loaded)->sectors[2]);
		EXPECT_EQ(t->m_Type, 6);
		EXPECT_EQ(t->m_Location, 3);
		EXPECT_EQ(t->m_PushVec[0], 0.25);
		EXPECT_EQ(t->m_PushVec[1], 4);
	}
	std::string hostile = json;
	const size_t at = hostile.find("\"sector\":2");
	// Ten characters are the key with its one-digit value. The map has sectors 0 to 2, so 77 names
	// none.
	hostile.replace(at, 10, "\"sector\":77");
	auto loaded = load(hostile);
	// The check comes after a tick of the whole map, by which time the thruster without a sector
	// must be gone.
	loaded->Tick();
	TThinkerIterator<DThruster> it(loaded->get());
	EXPECT_EQ(it.Next(), nullptr);
}

TEST_F(PushForces, TheActorsBlockmapSearchFindsWhatAPointPullerReaches)
{
	// Takes the place of the fake, so the real search and sight check run here. TearDown clears it
	// as it does the fake.
	Actors_InstallPlaySimService();
	AActor *source = Thing(64, 64, 0, Puller());
	AActor *near = Thing(128, 64);
	AActor *far = Thing(350, 64); // past the 200-unit reach, in the third room
	near->flags2 |= AF2_WINDTHRUST;
	far->flags2 |= AF2_WINDTHRUST;
	CreatePusher(Map->get(), DPusher::p_push, nullptr, 100, 0, source, 0)->Tick();
	// The same 0.265625 as with the fake search, so the real one finds the thing at the same
	// distance of 64. The far one is 286 away.
	EXPECT_DOUBLE_EQ(near->Vel.X, -(100.0 - 32) / 256);
	EXPECT_EQ(far->Vel.X, 0);
}
