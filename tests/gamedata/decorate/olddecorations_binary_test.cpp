// Decorations written in the old keyword format, in the tarvex program: a pickup runs the map
// thing's special for whoever takes it and is never carried, and comes back only when it says
// "Respawns"; a breakable object burnt to death keeps its burnt height and stops blocking; one
// frozen to death turns to ice and shatters through the base actor's freeze actions.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"

namespace
{
	class OldDecorationsBinary : public FModRunTest
	{
	};

	const char *const OldDecorations = R"(PICKUP FixtureOldPickup
{
	Sprite MEDI
	Frames "A"
	PickupMessage "fixture pickup taken"
	Respawns
}

PICKUP FixtureStayingPickup
{
	Sprite STIM
	Frames "A"
}

BREAKABLE FixtureOldBreakable
{
	Sprite COLU
	Frames "A"
	DeathFrames "A"
	BurnDeathFrames "A"
	Health 10
	DeathHeight 5
	BurnHeight 3
}
)";

	// The player walks over the pickup, which carries DamageThing (10) as its special.
	TEST_F(OldDecorationsBinary, AnOldPickupRunsItsSpecialForTheTakerAndIsNotCarried)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", OldDecorations);
		Write("KSCRIPT", R"(version "4.13"
class FixturePickupProbe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 3)
		{
			let item = Actor.Spawn("FixtureOldPickup", mo.Vec3Angle(24, mo.angle));
			item.special = 73;
			item.args[0] = 10;
		}
		if (level.maptime == 20)
		{
			int carried = 0;
			for (let i = mo.Inv; i != null; i = i.Inv)
				if (i is "FakeInventory") carried++;
			Console.Printf("fixture carried %d health %d", carried, mo.health);
		}
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixturePickupProbe\"\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 4; +forward; wait 10; -forward; wait 10; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("fixture pickup taken"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("fixture carried 0 health 90"), std::string::npos) << r.Output;
	}

	// With items respawning, only the pickup that says "Respawns" comes back.
	TEST_F(OldDecorationsBinary, OnlyAnOldPickupThatSaysRespawnsComesBack)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", OldDecorations);
		Write("KSCRIPT", R"(version "4.13"
class FixtureRespawnProbe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let respawning = Inventory(Actor.Spawn("FixtureOldPickup", (0, 0, 0)));
		let staying = Inventory(Actor.Spawn("FixtureStayingPickup", (0, 0, 0)));
		Console.Printf("fixture respawns %d %d", respawning.ShouldRespawn(), staying.ShouldRespawn());
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureRespawnProbe\"\n}\n");
		for (const char *rules : {"+dmflags 16384", "+dmflags 0"})
		{
			SCOPED_TRACE(rules);
			const testsupport::FCommandResult r =
			    Run(std::string("-nosound ") + rules + " +map MAP01 -exec run.cfg");
			ASSERT_EQ(r.Status, 0) << r.Output;
			const bool itemsRespawn = std::string(rules) == "+dmflags 16384";
			EXPECT_NE(r.Output.find(itemsRespawn ? "fixture respawns 1 0" : "fixture respawns 0 0"),
			          std::string::npos)
			    << r.Output;
		}
	}

	// A single burn frame plays the burning cry and leaves a corpse that no longer blocks, as the
	// single death frame does.
	TEST_F(OldDecorationsBinary, ABreakableBurntToDeathKeepsItsBurntHeight)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", OldDecorations);
		Write("KSCRIPT", R"(version "4.13"
class FixtureBurnProbe : EventHandler
{
	Actor burnt, broken;
	override void WorldTick()
	{
		if (level.maptime == 2)
		{
			burnt = Actor.Spawn("FixtureOldBreakable", (0, 0, 0));
			broken = Actor.Spawn("FixtureOldBreakable", (64, 0, 0));
			burnt.bSolid = true;
			broken.bSolid = true;
			burnt.DamageMobj(null, null, 100, 'Fire');
			broken.DamageMobj(null, null, 100, 'None');
		}
		if (level.maptime == 4)
			Console.Printf("fixture heights %.1f %.1f solid %d %d", burnt.Height, broken.Height, burnt.bSolid,
				broken.bSolid);
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureBurnProbe\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("fixture heights 3.0 5.0 solid 0 0"), std::string::npos) << r.Output;
	}

	// The ice death's two actions and the generic ice death's state are the base actor's: the
	// definitions load without a report, and a breakable killed by cold freezes in its own ice
	// frames into a statue that shatters when struck, or in the generic freeze death.
	TEST_F(OldDecorationsBinary, AnOldIceDeathFreezesWithTheBaseActorsActions)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", R"(BREAKABLE FixtureIceBreakable
{
	Sprite COLU
	Frames "A"
	Health 10
	DeathFrames "AB"
	IceDeathFrames "AB"
}

BREAKABLE FixtureGenericIce
{
	Sprite COLU
	Frames "A"
	Health 10
	DeathFrames "A"
	GenericIceDeath
}
)");
		Write("KSCRIPT", R"(version "4.13"
class FixtureIceProbe : EventHandler
{
	Actor own, generic;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 3)
		{
			own = Actor.Spawn("FixtureIceBreakable", mo.Vec3Angle(128, mo.angle + 30));
			generic = Actor.Spawn("FixtureGenericIce", mo.Vec3Angle(128, mo.angle - 30));
			own.DamageMobj(null, null, 20, 'Ice');
			generic.DamageMobj(null, null, 20, 'Ice');
			Console.Printf("fixture generic ice %d",
			               generic.InStateSequence(generic.curstate, generic.FindState("GenericFreezeDeath")));
		}
		if (level.maptime == 20)
		{
			Console.Printf("fixture ice corpse %d solid %d", own.bIceCorpse, own.bSolid);
			own.DamageMobj(null, null, 5, 'None');
		}
		if (level.maptime == 21) Console.Printf("fixture ice statue %s", own == null ? "shattered" : "stands");
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureIceProbe\"\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 30; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +i_timescale 100000 +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		for (const char *word : {"Unknown action function", "GenericIceDeath does nothing"})
			EXPECT_EQ(r.Output.find(word), std::string::npos) << word << "\n" << r.Output;
		for (const char *line :
		     {"fixture generic ice 1", "fixture ice corpse 1 solid 1", "fixture ice statue shattered"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
	}
} // namespace
