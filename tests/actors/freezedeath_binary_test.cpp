// The freeze death, in the tarvex program: a monster killed by cold becomes a solid, shootable
// ice statue in the ice colours, which shatters into shards when its time is up or when it is
// hit; a class that resists cold or has a cold death of its own keeps to that; a frozen player
// goes on, view and all, in the shard of the head.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"

namespace
{
	class FreezeDeathBinary : public FModRunTest
	{
	public:
		// The watcher's handler (the shared head and the case's tail) on MAP01 for `tics` tics,
		// with the game running as fast as it can; the program must end cleanly.
		testsupport::FCommandResult RunWatcher(const std::string &tail, int tics)
		{
			Write("KSCRIPT", std::string(FreezeWatcher) + tail);
			Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureFreezeWatcher\"\n}\n");
			std::ofstream(Home / "run.cfg") << "wait " << tics << "; quit\n";
			testsupport::FCommandResult r = Run("-nosound +i_timescale 100000 +map MAP01 -exec run.cfg");
			EXPECT_EQ(r.Status, 0) << r.Output;
			return r;
		}

		static const char *const FreezeWatcher;
	};

	// What every case's watcher prints about a body: whether it is in the generic freeze death,
	// in its class's own cold death or in its plain death, and what it became.
	const char *const FreezeDeathBinary::FreezeWatcher = R"(version "4.13"
class FixtureColdproofImp : DoomImp { Default { +NOICEDEATH } }
class FixtureOwnColdImp : DoomImp { States { Death.Ice: TROO B -1; Stop; } }
class FixtureFreezeWatcher : EventHandler
{
	void Report(String what, Actor a)
	{
		Console.Printf("%s: generic %d own %d plain %d ice %d solid %d shootable %d iced %d height %d", what,
		               a.InStateSequence(a.curstate, a.FindState("GenericFreezeDeath")),
		               a.InStateSequence(a.curstate, a.FindStateByString("Death.Ice", true)),
		               a.InStateSequence(a.curstate, a.FindState("Death")), a.bIceCorpse, a.bSolid,
		               a.bShootable, int(a.Translation) == Translation.GetID('Ice'), int(a.Height));
	}

	int CountShards()
	{
		int n = 0;
		let it = ThinkerIterator.Create("IceShard");
		while (it.Next()) n++;
		return n;
	}
)";

	TEST_F(FreezeDeathBinary, AMonsterKilledByColdStandsAsIceAndShattersIntoShards)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const testsupport::FCommandResult r = RunWatcher(R"(
	Actor waits, struck, proof, own;
	bool waitsGone, struckGone;
	override void WorldTick()
	{
		let mo = players[0].mo;
		int t = level.maptime;
		if (t == 3)
		{
			waits = Actor.Spawn("DoomImp", mo.Vec3Angle(128, mo.angle + 30));
			struck = Actor.Spawn("DoomImp", mo.Vec3Angle(128, mo.angle - 30));
			proof = Actor.Spawn("FixtureColdproofImp", mo.Vec3Angle(200, mo.angle + 15));
			own = Actor.Spawn("FixtureOwnColdImp", mo.Vec3Angle(200, mo.angle - 15));
			for (int i = 0; i < 4; i++)
			{
				Actor a = i == 0 ? waits : i == 1 ? struck : i == 2 ? proof : own;
				a.DamageMobj(null, null, 80, 'Ice');
				Report(a.GetClassName(), a);
			}
		}
		// A shot at a statue cuts its time short: it shatters on the next tic.
		if (t == 10)
		{
			Console.Printf("shards before the blow %d", CountShards());
			struck.DamageMobj(null, null, 5, 'None');
		}
		if (t == 11 && struck == null && !struckGone)
		{
			struckGone = true;
			Console.Printf("the struck statue shattered at once into %d shards", CountShards());
		}
		if (t > 11 && waits == null && !waitsGone)
		{
			waitsGone = true;
			Console.Printf("the waiting statue shattered in time");
		}
	}
}
)",
		                                                 400);
		for (const char *line :
		     {"DoomImp: generic 1 own 0 plain 0 ice 1 solid 1 shootable 1 iced 1 height 56",
		      "FixtureColdproofImp: generic 0 own 0 plain 1 ice 0 solid 1 shootable 0 iced 0 height 14",
		      "FixtureOwnColdImp: generic 0 own 1 plain 0 ice 0 solid 1 shootable 0 iced 0 height 14",
		      "shards before the blow 0", "the waiting statue shattered in time"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
		// Twenty by fifty-six units of imp make 35 shards and up to a quarter more.
		const size_t at = r.Output.find("shattered at once into ");
		ASSERT_NE(at, std::string::npos) << r.Output;
		const int shards = std::stoi(r.Output.substr(at + 23));
		EXPECT_GE(shards, 35);
		EXPECT_LE(shards, 43);
	}

	TEST_F(FreezeDeathBinary, AFrozenPlayerLooksOutOfTheShardOfItsHead)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const testsupport::FCommandResult r = RunWatcher(R"(
	Actor body;
	override void WorldTick()
	{
		int t = level.maptime;
		if (t == 3)
		{
			body = players[0].mo;
			body.DamageMobj(null, null, 150, 'Ice');
			Report("player", body);
		}
		if (t == 10) body.DamageMobj(null, null, 5, 'None');
		if (t == 11)
			Console.Printf("player in %s, camera %s, body %s, health %d, shards %d",
			               players[0].mo.GetClassName(), players[0].camera.GetClassName(),
			               body == null ? "gone" : "left", players[0].mo.health, CountShards() > 0);
	}
}
)",
		                                                 20);
		for (const char *line :
		     {"player: generic 1 own 0 plain 0 ice 1 solid 1 shootable 1 iced 1 height 56",
		      "player in PlayerIceShard, camera PlayerIceShard, body gone, health -50, shards 1"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
	}
} // namespace
