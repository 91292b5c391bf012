// DECORATE's damage-type blocks in the tarvex program: the factor a block gives its type scales
// the damage every actor takes of it, unless the actor's class lists a factor of its own.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class DamageTypeBlocksBinary : public FModRunTest
	{
	};

	// Each actor takes 10 of a type; what it has left of its 100 says which factor applied.
	TEST_F(DamageTypeBlocksBinary, ABlocksFactorScalesTheDamageOfItsType)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", R"(DamageType FixtureQuarter
{
	Factor 0.25
}
DamageType FixtureDouble
{
	Factor 2.0
	ReplaceFactor
}

ACTOR FixturePlain
{
	Health 100
	+SHOOTABLE
}
ACTOR FixtureHalved : FixturePlain
{
	DamageFactor "Normal", 0.5
}
ACTOR FixtureOwnFactor : FixturePlain
{
	DamageFactor "FixtureQuarter", 3.0
}
)");
		Write("KSCRIPT", R"(version "4.13"
class FixtureDamageProbe : EventHandler
{
	static void Hit(class<Actor> cls, Name type)
	{
		let mo = Actor.Spawn(cls, (0, 0, 0));
		mo.DamageMobj(null, null, 10, type);
		Console.Printf("fixture %s %s %d", cls.GetClassName(), type, mo.health);
	}
	override void WorldLoaded(WorldEvent e)
	{
		Hit("FixturePlain", 'FixtureQuarter');
		Hit("FixtureHalved", 'FixtureQuarter');
		Hit("FixtureHalved", 'FixtureDouble');
		Hit("FixtureHalved", 'FixtureUndefined');
		Hit("FixtureOwnFactor", 'FixtureQuarter');
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureDamageProbe\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		for (const char *left : {
		         "fixture FixturePlain FixtureQuarter 98",     // 10 x 0.25
		         "fixture FixtureHalved FixtureQuarter 99",    // 10 x 0.25 x 0.5
		         "fixture FixtureHalved FixtureDouble 80",     // 10 x 2, the generic 0.5 replaced
		         "fixture FixtureHalved FixtureUndefined 95",  // 10 x the generic 0.5
		         "fixture FixtureOwnFactor FixtureQuarter 70", // the class's own 3.0
		     })
			EXPECT_NE(r.Output.find(left), std::string::npos) << left << "\n" << r.Output;
	}
} // namespace
