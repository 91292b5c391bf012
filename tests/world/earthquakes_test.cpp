// Earthquakes: the plain quake hurts and shoves only players on the ground, the scaled run peaks
// in its middle, the tremor radius and the start rules, quakes without a length, and a quake
// saved mid-run into a fresh load.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/world/earthquakes.h"
#include "framework/utility/random.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;

namespace
{
	constexpr int Radius_Quake = 120;

	// Takes the place of the play simulation so that damage is recorded and not dealt. Each call
	// also checks that a quake names no inflictor or source and uses the "Quake" damage type.
	struct FDamageLog : FNullPlaySimService
	{
		// Reading with [] adds an empty entry for an actor, so the tests ask count() when they
		// mean "never hurt".
		std::map<AActor *, std::vector<int>> Hits;
		int DamageMobj(AActor *target, AActor *inflictor, AActor *source, int damage, FName mod, int) override
		{
			EXPECT_EQ(inflictor, nullptr);
			EXPECT_EQ(source, nullptr);
			EXPECT_STREQ(mod.GetChars(), "Quake");
			Hits[target].push_back(damage);
			return damage;
		}
	};

	class Earthquakes : public ::testing::Test
	{
	protected:
		void SetUp() override { PlaySimService.Install(&Damage); }
		void TearDown() override
		{
			// The service must be let go before the fixture's Damage member dies. The player's
			// body belonged to a map local to the test, which is gone by now, and players outlives
			// both.
			PlaySimService.Install(nullptr);
			players[0].mo = nullptr;
		}

		AActor *Thing(LoadedMap &map, double x, double y, double z = 0)
		{
			// The actor is made directly as a thinker, so the fields a quake reads are filled in
			// by hand. With floorz at 0, a z of 0 means standing on the ground.
			auto *a = static_cast<AActor *>(map->NewThinker(RUNTIME_CLASS(AActor), STAT_DEFAULT));
			a->pos = DVector3(x, y, z);
			a->floorz = 0;
			a->Vel = DVector3(0, 0, 0);
			a->angle = 0;
			return a;
		}
		AActor *PlayerBody(LoadedMap &map, double x, double y, double z = 0)
		{
			AActor *body = Thing(map, x, y, z);
			// The link has to be set both ways, from the body to the player and back.
			body->player = &players[0];
			players[0].mo = body;
			return body;
		}
		static DEarthquake *First(LoadedMap &map)
		{
			// Null when no quake is running, which is how the tests see that one has ended.
			TThinkerIterator<DEarthquake> it(map.get(), STAT_EARTHQUAKE);
			return it.Next();
		}

		FDamageLog Damage;
	};

	std::string Wide()
	{
		Room room;
		room.width = 1024;
		return RowMap({room});
	}
} // namespace

TEST_F(Earthquakes, PlainQuakeHurtsAndShovesOnlyPlayersOnTheGround)
{
	LoadedMap map(Wide());
	AActor *spot = Thing(map, 64, 64);
	AActor *player = PlayerBody(map, 200, 64);
	AActor *monster = Thing(map, 100, 64);
	// Shootable and only 36 units from the spot, so the monster is spared for not being a player
	// and for no other reason.
	monster->flags |= AF1_SHOOTABLE;
	// Intensity 4 for 2,000 tics, with damage within 512 units and tremor within 1,024; the player
	// stands 136 away.
	EXPECT_TRUE(StartQuake(map.get(), spot, 0, 4, 2000, 512, 1024, FSoundIndex()));
	for (int tic = 0; tic < 2000; tic++)
	{
		// Reset before each tic, so the speed measured afterwards is one shove and not a sum of
		// them.
		player->Vel = DVector3(0, 0, 0);
		map.Tick();
		// The tic that ends the quake is left out of the shove check.
		if (tic == 1999) break;
		// Shoved by half the intensity, in some direction.
		EXPECT_NEAR(std::hypot(player->Vel.X, player->Vel.Y), 2.0, 1e-6) << "tic " << tic;
	}
	EXPECT_EQ(First(map), nullptr) << "the quake ends with its duration";
	EXPECT_EQ(monster->Vel.X, 0);
	EXPECT_EQ(Damage.Hits.count(monster), 0u);
	const std::vector<int> &hits = Damage.Hits[player];
	// 50 in 256 of 2,000 tics is about 390.
	EXPECT_GT(hits.size(), 300u);
	// The count is random with a standard deviation of about 18 (the root of 390 * 206 / 256), so
	// both limits lie some five deviations from the mean.
	EXPECT_LT(hits.size(), 480u);
	for (int amount : hits)
	{
		EXPECT_GE(amount, 1);
		EXPECT_LE(amount, 8);
	}

	// In the air nothing reaches the player.
	player->pos.Z = 10;
	player->Vel = DVector3(0, 0, 0);
	// Emptied so that a count of 0 below speaks for the second quake alone.
	Damage.Hits.clear();
	StartQuake(map.get(), spot, 0, 4, 200, 512, 1024, FSoundIndex());
	map.Tick(200);
	EXPECT_EQ(player->Vel.X, 0);
	EXPECT_EQ(Damage.Hits.count(player), 0u);
}

TEST_F(Earthquakes, ScaledQuakePeaksHalfWayAndFullIntensityDoublesIt)
{
	LoadedMap map(Wide());
	AActor *spot = Thing(map, 64, 64);
	for (int flags : {QF_SCALEUP | QF_SCALEDOWN, QF_SCALEUP | QF_SCALEDOWN | QF_FULLINTENSITY})
	{
		ASSERT_TRUE(StartQuakeEx(map.get(), spot, 0, 12, 1, 0, 100, 0, 256, FSoundIndex(), flags, 0, 0, 0, 0,
		                         0, 0, 0, 1, 0.5, 0));
		DEarthquake *quake = First(map);
		ASSERT_NE(quake, nullptr);
		EXPECT_EQ(quake->m_Intensity.X, 9) << "intensities are clamped to 9";
		double peak = 0;
		int peakCountdown = 0;
		// The quake is looked up again on each pass, because the tick at the end of its run
		// destroys it and an old pointer would dangle.
		while ((quake = First(map)) != nullptr)
		{
			const double v = quake->ScaledIntensity(1);
			// The strict comparison keeps the first tic that reaches the peak. Scaling up and down
			// rises to the middle and falls again: with 100 tics, 75 left gives 0.5, 50 left gives
			// 1 and 25 left gives 0.5.
			if (v > peak) peak = v, peakCountdown = quake->m_Countdown;
			EXPECT_LE(quake->ScaledIntensity(1, true), 1.0) << "the fake value is never doubled";
			map.Tick();
		}
		EXPECT_EQ(peakCountdown, 50);
		EXPECT_EQ(peak, (flags & QF_FULLINTENSITY) ? 2.0 : 1.0) << "2 × 50 / 100, doubled at full intensity";
	}
}

TEST_F(Earthquakes, TremorRadiusIsStrictAndTheStartRulesHold)
{
	LoadedMap map(Wide());
	AActor *spot = Thing(map, 64, 64);
	AActor *edge = Thing(map, 64 + 256, 64);
	AActor *inside = Thing(map, 64 + 255, 64);
	ASSERT_TRUE(StartQuake(map.get(), spot, 0, 3, 50, 0, 256, FSoundIndex()));
	QuakeShake shake;
	// At exactly 256 units the actor is outside the radius; one unit nearer it counts.
	EXPECT_EQ(GetQuakeShake(edge, shake, 0), 0);
	EXPECT_EQ(GetQuakeShake(inside, shake, 0), 1);
	// The shake is twice the quake's intensity, 3 * 2 = 6, and a plain quake has no vertical part.
	EXPECT_EQ(shake.Intensity.X, 6);
	EXPECT_EQ(shake.Intensity.Z, 0);

	EXPECT_FALSE(StartQuake(map.get(), nullptr, 0, 3, 50, 0, 256, FSoundIndex()))
	    << "tid 0 needs an activator";
	EXPECT_FALSE(StartQuake(map.get(), spot, 99, 3, 50, 0, 256, FSoundIndex())) << "nobody carries tid 99";
	edge->ChangeTid(99);
	inside->ChangeTid(99);
	// Both actors now carry tid 99, so this one call starts a quake at each. With the quake from
	// above that makes three.
	EXPECT_EQ(ExecuteSpecial(map.get(), Radius_Quake, nullptr, nullptr, false, 2, 10, 0, 4, 99), 1);
	int quakes = 0;
	TThinkerIterator<DEarthquake> it(map.get(), STAT_EARTHQUAKE);
	while (DEarthquake *q = it.Next())
	{
		quakes++;
		// The first quake has its own length of 50 tics, so it is left out of these checks.
		if (q->m_Spot != spot)
		{
			EXPECT_EQ(q->m_TremorRadius, 256) << "radii in steps of 64";
			EXPECT_EQ(q->m_Countdown, 10);
		}
	}
	EXPECT_EQ(quakes, 3);
	edge->ChangeTid(0);
	inside->ChangeTid(0);
}

TEST_F(Earthquakes, QuakeWithoutLengthEndsAtOnceAndZeroDividerShakesNothing)
{
	LoadedMap map(Wide());
	AActor *spot = Thing(map, 64, 64);
	StartQuakeEx(map.get(), spot, 0, 5, 5, 5, 0, 0, 256, FSoundIndex(), QF_SCALEDOWN, 0, 0, 0, 0, 0, 0, 0, 1,
	             0.5, 0);
	// Asked before the first tick, while the quake still exists: its length of 0 is what the
	// scaling would divide by.
	EXPECT_EQ(First(map)->ScaledIntensity(5), 0) << "a zero divider shakes nothing";
	map.Tick();
	EXPECT_EQ(First(map), nullptr);
	StartQuake(map.get(), spot, 0, 5, -3, 0, 256, FSoundIndex());
	map.Tick();
	EXPECT_EQ(First(map), nullptr);
	// A spot that is gone ends its quake.
	StartQuake(map.get(), spot, 0, 5, 100, 0, 256, FSoundIndex());
	// The quake has 100 tics to go, but with its spot destroyed it ends on the next one.
	spot->Destroy();
	map.Tick();
	EXPECT_EQ(First(map), nullptr);
}

TEST_F(Earthquakes, QuakeSavedMidRunRunsTheSameAfterLoading)
{
	// The actors' own keys need the game's actor save, so the spot stands at the origin, which an
	// actor loaded without them keeps, and the victim is made anew in each level.
	LoadedMap saved(Wide()), loaded(Wide());
	AActor *spot = Thing(saved, 0, 0);
	AActor *victim = PlayerBody(saved, 40, 0);
	// The three intensities, wave speeds and damage settings mostly differ from each other, so
	// values mixed up on loading would show.
	ASSERT_TRUE(StartQuakeEx(saved.get(), spot, 0, 3, 2, 1, 400, 256, 512, FSoundIndex(),
	                         QF_SCALEUP | QF_SCALEDOWN, 1, 2, 3, 20, 100, 2, 1, 3, 0.25, 0));
	saved.Tick(37);
	worldtest::SaveAndLoadThinkers(saved, loaded, {});
	// Runs a level for 200 tics and writes down, for each, the quake's state and what it does to
	// the body: shake, speed and number of hits. Two runs are alike when the texts match. With 400
	// - 37 = 363 tics left, the quake outlasts the run.
	auto digest = [&](LoadedMap &map, AActor *body)
	{
		std::string out;
		for (int tic = 0; tic < 200; tic++)
		{
			map.Tick();
			DEarthquake *q = First(map);
			QuakeShake shake;
			const int n = GetQuakeShake(body, shake, 0.25);
			out += q == nullptr ? std::string("-")
			                    : std::to_string(q->m_Countdown) + ":" + std::to_string(q->m_MiniCount) +
			                          ":" + std::to_string(q->m_DamageMultiplier) + ":" +
			                          std::to_string(q->m_ThrustMultiplier);
			out += " " + std::to_string(n) + ":" + std::to_string(shake.Offset.X) + ":" +
			       std::to_string(shake.Offset.Z) + ":" + std::to_string(shake.RollIntensity) + " " +
			       std::to_string(body->Vel.X) + "," + std::to_string(body->Vel.Y) + " " +
			       std::to_string(Damage.Hits[body].size()) + "\n";
		}
		return out;
	};
	DEarthquake *restored = First(loaded);
	ASSERT_NE(restored, nullptr);
	EXPECT_EQ(restored->m_DamageMultiplier, 3);
	EXPECT_EQ(restored->m_ThrustMultiplier, 0.25);
	EXPECT_EQ(restored->m_Countdown, First(saved)->m_Countdown);
	EXPECT_EQ(restored->m_WaveSpeed.Z, 3);
	AActor *twin = Thing(loaded, 40, 0);
	// The victim has been open to shoves for 37 tics, so its twin must start with the same speed
	// for the texts to agree.
	twin->Vel = victim->Vel;
	TDynArray<FRNGSavedState> rngs;
	// Shoves and hits draw random numbers. The generators' states are kept here and put back
	// before the second run, so both levels see the same sequence.
	FNamedRNG::GetSavedStates(rngs);
	Damage.Hits.clear();
	const std::string expected = digest(saved, victim);
	FNamedRNG::RestoreSavedStates(rngs);
	Damage.Hits.clear();
	// The one player moves over to the twin. The saved level is not ticked again, so its victim no
	// longer needs it.
	victim->player = nullptr;
	twin->player = &players[0];
	players[0].mo = twin;
	EXPECT_EQ(digest(loaded, twin), expected);
}

TEST_F(Earthquakes, HostileSavedQuakeShakesNothingAndEndsAtOnce)
{
	LoadedMap saved(Wide()), loaded(Wide());
	AActor *spot = Thing(saved, 0, 0);
	StartQuakeEx(saved.get(), spot, 0, 3, 3, 3, 100, 0, 512, FSoundIndex(), QF_SCALEUP | QF_SCALEDOWN, 0, 0,
	             0, 0, 0, 0, 0, 1, 0.5, 0);
	// The last argument edits the serialized text between saving and loading, which puts values
	// into the quake that no start call here produces.
	worldtest::SaveAndLoadThinkers(saved, loaded, {},
	                               [](std::string &text)
	                               {
		                               // Replaces what stands between the key's colon and the next
		                               // comma or closing brace, so it suits plain numbers only.
		                               // The quotes are part of the search, which keeps
		                               // "countdown" from matching "countdownstart".
		                               auto replace = [&](const std::string &key, const std::string &value)
		                               {
			                               const size_t at = text.find("\"" + key + "\"");
			                               ASSERT_NE(at, std::string::npos) << key;
			                               const size_t colon = text.find(':', at),
			                                            end = text.find_first_of(",}", colon);
			                               text.replace(colon + 1, end - colon - 1, value);
		                               };
		                               replace("countdown", "-5");
		                               replace("countdownstart", "0");
		                               // These two sit at the ends of the int range, where
		                               // negating the first or adding one to the second no longer
		                               // fits.
		                               replace("highpoint", "-2147483648");
		                               replace("minicount", "2147483647");
	                               });
	DEarthquake *quake = First(loaded);
	ASSERT_NE(quake, nullptr);
	EXPECT_EQ(quake->ScaledIntensity(3), 0) << "a zero divider shakes nothing";
	AActor *victim = Thing(loaded, 10, 0);
	QuakeShake shake;
	GetQuakeShake(victim, shake, 0.5);
	// A division by the zero start value would show up here as infinity or NaN.
	EXPECT_TRUE(std::isfinite(shake.Intensity.X));
	loaded.Tick();
	EXPECT_EQ(First(loaded), nullptr) << "a countdown of 0 or less ends the quake";
}

// A quake beyond a linked portal reaches what stands near it on the other side: the distance is
// taken with the offset between the two portal groups, for the shake and for the shove alike.
TEST_F(Earthquakes, QuakeReachesThroughALinkedPortalByTheGroupOffset)
{
	Room room;
	room.width = 1024;
	LoadedMap map(RowMap({room, room}));
	AActor *spot = Thing(map, 64, 64);
	// Thing leaves the sector unset, and the portal group is taken from it, so both actors get
	// theirs by hand.
	spot->CurSector = &map->sectors[0];
	AActor *player = PlayerBody(map, 1900, 64);
	player->CurSector = &map->sectors[1];
	// Group 1's x of 1900 is group 0's x of 100: 36 units from the spot.
	map->sectors[1].PortalGroup = 1;
	map->Displacements.Create(2);
	// The two offsets are opposites, one for each direction. Going from group 1 to group 0 turns
	// 1900 into 1900 - 1800 = 100.
	map->Displacements.At(1, 0) = FGroupOffset{DVector2(-1800, 0), true, 1};
	map->Displacements.At(0, 1) = FGroupOffset{DVector2(1800, 0), true, 1};

	ASSERT_TRUE(StartQuake(map.get(), spot, 0, 4, 10, 512, 256, FSoundIndex()));
	QuakeShake shake;
	EXPECT_EQ(GetQuakeShake(player, shake, 0), 1);
	EXPECT_EQ(shake.Intensity.X, 8);
	map.Tick();
	EXPECT_NEAR(std::hypot(player->Vel.X, player->Vel.Y), 2.0, 1e-6) << "shoved from beyond the portal";

	// Without the portal the player stands 1,836 units away, out of both radii.
	map->sectors[1].PortalGroup = 0;
	player->Vel = DVector3(0, 0, 0);
	QuakeShake none;
	EXPECT_EQ(GetQuakeShake(player, none, 0), 0);
	map.Tick();
	EXPECT_EQ(player->Vel.X, 0);
}
