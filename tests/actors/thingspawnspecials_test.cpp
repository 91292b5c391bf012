// The thing-spawning specials on a one-room text map, with spawning and the position check
// done by a fake play service: a thing at every free spot with the thing id, turned by the
// byte angle or as the spot faces, the fog only when asked, the new thing id given, and a
// blocked spot leaving nothing behind; projectiles launched from the spots along the byte angle.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/world/linespecials.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/thingiterator.h"
#include "simulation/gamedata/thingnumbers.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;

namespace
{
	// All three take a spot's thing id, a spawn number, a third argument and the new thing id. For
	// the first two the third is a byte angle; for the facing form it is a switch that suppresses
	// the fog when nonzero, as the angle comes from the spot.
	constexpr int THING_SPAWN = 135, THING_SPAWN_NO_FOG = 137, THING_SPAWN_FACING = 139;
	// Their arguments after the spawn number are the byte angle, the speed and the vertical speed,
	// both speeds in eighths of a unit per tic.
	constexpr int THING_PROJECTILE = 134, THING_PROJECTILE_GRAVITY = 136;
	// The slot that SetUp fills. The slot after it has to stay empty, since a test uses it as the
	// unknown number.
	constexpr int SPAWN_NUMBER = 250;

	PClassInfo *ProbeClass(const char *name)
	{
		// Classes outlive the fixture, so from the second test on the lookup finds the one made
		// before and no duplicate is derived.
		PClassInfo *cls = PClassInfo::FindClass(name);
		return cls != nullptr
		           ? cls
		           : RUNTIME_CLASS(AActor)->CreateDerivedClass(FName(name), RUNTIME_CLASS(AActor)->Size);
	}

	// Spawns linked things; a thing standing at x = BlockedX does not fit.
	class FSpawningPlaySim : public FNullPlaySimService
	{
	public:
		// Compared exactly, so only a spot placed at precisely this x is blocked. Things already
		// standing somewhere never block a spawn, which lets tests use one spot repeatedly.
		static constexpr double BlockedX = 96;
		PClassInfo *Fog = nullptr;
		// Everything spawned is kept, including things the special destroyed again; that is how a
		// test sees that a blocked spawn was undone.
		std::vector<AActor *> Fogs, Things;
		bool Missiles = false;
		std::vector<double> MissileChecks;

		AActor *SpawnActor(FLevelLocals *level, PClassInfo *type, const DVector3 &pos, bool) override
		{
			AActor *mo = worldtest::LinkedThing(level, pos.X, pos.Y, pos.Z, type);
			mo->player = nullptr;
			// The special takes the fog's class from the thing it spawned, and the fog then comes
			// through this same function, to be sorted by class on the next line.
			mo->TeleFogDestType = Fog;
			(type == Fog ? Fogs : Things).push_back(mo);
			// The probe class has no missile flag of its own, so it is set here, before the
			// special gets the thing back and picks between the missile check and the location
			// test.
			if (Missiles && type != Fog) mo->flags |= AF1_MISSILE;
			return mo;
		}
		bool TestMobjLocation(AActor *actor) override { return actor->pos.X != BlockedX; }
		bool CheckMissileSpawn(AActor *, double maxdist) override
		{
			// Every missile passes; what matters is the distance the special handed over.
			MissileChecks.push_back(maxdist);
			return true;
		}
	};

	class ThingSpawnSpecials : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Map = std::make_unique<LoadedMap>(RowMap({Room()}));
			Spawned = ProbeClass("SpawnProbeThing");
			Service.Fog = ProbeClass("SpawnProbeFog");
			SpawnNumberTable[SPAWN_NUMBER] = Spawned;
			PlaySimService.Install(&Service);
		}
		void TearDown() override
		{
			// The table is global, so the entry would leak into other tests. The map goes next,
			// while the service is still installed: left to the destructors, Service would die
			// before Map, being declared after it.
			SpawnNumberTable.Remove(SPAWN_NUMBER);
			Map.reset();
			PlaySimService.Install(nullptr);
		}
		AActor *Spot(double x, double y, int tid, double angle)
		{
			AActor *spot = worldtest::LinkedThing(Map->get(), x, y);
			spot->player = nullptr;
			spot->ChangeTid(tid);
			spot->angle = angle;
			return spot;
		}
		int Run(int special, int a0, int a1, int a2, int a3, AActor *activator = nullptr)
		{
			// No line, front side, and a fifth argument fixed at 0; a test that needs the fifth
			// calls ExecuteSpecial itself.
			return ExecuteSpecial(Map->get(), special, nullptr, activator, false, a0, a1, a2, a3, 0);
		}
		std::vector<AActor *> WithTid(int tid)
		{
			std::vector<AActor *> found;
			FActorTidIterator it(Map->get(), tid);
			while (AActor *a = it.Next())
				found.push_back(a);
			return found;
		}

		std::unique_ptr<LoadedMap> Map;
		FSpawningPlaySim Service;
		PClassInfo *Spawned = nullptr;
	};
} // namespace

TEST_F(ThingSpawnSpecials, EveryFreeSpotGetsAThingTurnedByTheByteAngleWithItsFog)
{
	Spot(32, 32, 5, 45);
	Spot(FSpawningPlaySim::BlockedX, 32, 5, 0);
	// Byte angle 64 is 64 * 360 / 256 = 90 degrees, and it replaces the 45 the spot faces. One
	// free spot out of two is enough for a result of 1.
	ASSERT_EQ(Run(THING_SPAWN, 5, SPAWN_NUMBER, 64, 9), 1);
	std::vector<AActor *> made = WithTid(9);
	ASSERT_EQ(made.size(), 1u);
	ASSERT_EQ(Service.Things.size(), 2u);
	for (AActor *mo : Service.Things)
		EXPECT_EQ(mo->IsDestroyed(), mo->pos.X == FSpawningPlaySim::BlockedX)
		    << "the blocked spot keeps nothing";
	EXPECT_EQ(made[0]->GetClass(), Spawned);
	EXPECT_EQ(made[0]->pos.X, 32);
	EXPECT_EQ(made[0]->angle, 90);
	EXPECT_EQ(made[0]->flags2 & AF2_CANPASS, 0u) << "the fit test's flag is taken back";
	ASSERT_EQ(Service.Fogs.size(), 1u);
	EXPECT_EQ(Service.Fogs[0]->target, made[0]);

	ASSERT_EQ(Run(THING_SPAWN_NO_FOG, 5, SPAWN_NUMBER, 0, 10), 1);
	EXPECT_EQ(WithTid(10).size(), 1u);
	EXPECT_EQ(Service.Fogs.size(), 1u) << "no fog";
}

TEST_F(ThingSpawnSpecials, FacingCopiesEachSpotsAngleAndItsArgumentTurnsTheFogOff)
{
	Spot(32, 32, 5, 45);
	Spot(80, 32, 5, 270);
	ASSERT_EQ(Run(THING_SPAWN_FACING, 5, SPAWN_NUMBER, 1, 9), 1);
	std::vector<AActor *> made = WithTid(9);
	ASSERT_EQ(made.size(), 2u);
	for (AActor *mo : made)
		EXPECT_EQ(mo->angle, mo->pos.X == 32 ? 45 : 270);
	EXPECT_TRUE(Service.Fogs.empty());
	// The same two spots with the switch at 0 now give one fog each.
	ASSERT_EQ(Run(THING_SPAWN_FACING, 5, SPAWN_NUMBER, 0, 11), 1);
	EXPECT_EQ(Service.Fogs.size(), 2u);
}

TEST_F(ThingSpawnSpecials, NoSpotNoActivatorAnUnknownNumberOrOnlyBlockedSpotsSpawnNothing)
{
	Spot(FSpawningPlaySim::BlockedX, 32, 5, 0);
	// Four ways to get 0, in order: no spot has id 7; id 0 stands for the activator and there is
	// none; number 251 has no class; the only spot is blocked.
	EXPECT_EQ(Run(THING_SPAWN, 7, SPAWN_NUMBER, 0, 9), 0);
	EXPECT_EQ(Run(THING_SPAWN, 0, SPAWN_NUMBER, 0, 9), 0);
	EXPECT_EQ(Run(THING_SPAWN, 5, SPAWN_NUMBER + 1, 0, 9), 0);
	EXPECT_EQ(Run(THING_SPAWN, 5, SPAWN_NUMBER, 0, 9), 0);
	EXPECT_TRUE(WithTid(9).empty());
	// With an activator, id 0 works: the thing appears where the activator stands, at x 64.
	AActor *activator = Spot(64, 64, 0, 0);
	EXPECT_EQ(Run(THING_SPAWN_NO_FOG, 0, SPAWN_NUMBER, 0, 9, activator), 1);
	ASSERT_EQ(WithTid(9).size(), 1u);
	EXPECT_EQ(WithTid(9)[0]->pos.X, 64);
}

TEST_F(ThingSpawnSpecials, ProjectilesLeaveEverySpotAlongTheByteAngleWithOrWithoutGravity)
{
	AActor *spot = Spot(32, 32, 5, 0);
	spot->pos.Z = 24;
	spot->Floorclip = 8;
	spot->radius = 20;
	Service.Missiles = true;
	// Speed 80 is 80 / 8 = 10, and byte angle 64 points it along +y, so the velocity is (0, 10).
	// The spot's height of 24 less its floor clip of 8 gives z 16.
	ASSERT_EQ(Run(THING_PROJECTILE, 5, SPAWN_NUMBER, 64, 80), 1);
	ASSERT_EQ(Service.Things.size(), 1u);
	AActor *mo = Service.Things[0];
	EXPECT_EQ(mo->pos, DVector3(32, 32, 16)) << "at the spot, lowered by its floor clip";
	EXPECT_EQ(mo->angle, 90);
	EXPECT_NEAR(mo->Vel.X, 0, 1e-12);
	EXPECT_NEAR(mo->Vel.Y, 10, 1e-12);
	EXPECT_EQ(mo->target, spot);
	EXPECT_NE(mo->flags & AF1_NOGRAVITY, 0u);
	EXPECT_NEAR(mo->Speed, 10, 1e-12);
	EXPECT_EQ(Service.MissileChecks, std::vector<double>{20}) << "checked over the spot's radius";

	// A thing that is no missile is kept only where it fits.
	Service.Missiles = false;
	// Called directly because the vertical speed is the fifth argument: 8 / 8 = 1 eastwards and 16
	// / 8 = 2 upwards.
	ExecuteSpecial(Map->get(), THING_PROJECTILE_GRAVITY, nullptr, nullptr, false, 5, SPAWN_NUMBER, 0, 8, 16);
	ASSERT_EQ(Service.Things.size(), 2u);
	mo = Service.Things[1];
	EXPECT_EQ(mo->flags & AF1_NOGRAVITY, 0u);
	EXPECT_EQ(mo->Gravity, 0.125);
	EXPECT_NEAR(mo->Vel.X, 1, 1e-12);
	EXPECT_EQ(mo->Vel.Z, 2);
	EXPECT_FALSE(mo->IsDestroyed());
	// Unlinked before the move and linked after it, because the world lists an actor is in depend
	// on its position.
	spot->UnlinkFromWorld();
	spot->pos.X = FSpawningPlaySim::BlockedX;
	spot->LinkToWorld(nullptr);
	EXPECT_EQ(Run(THING_PROJECTILE, 5, SPAWN_NUMBER, 0, 8), 0);
	EXPECT_TRUE(Service.Things.back()->IsDestroyed());
}
