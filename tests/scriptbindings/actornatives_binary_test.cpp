// Actor natives in the running program: a script reads back through Actor.ViewPos the view offset
// SetViewPos gave and the camera height of a class that sets none; an argument counted down
// without a state argument, from DECORATE and from KScript, sends its actor to Death once it has
// run out; the raise flags mods name bring a corpse back where another body stands, from KScript
// and from DECORATE.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class ActorNativesBinary : public FModRunTest
	{
	};

	TEST_F(ActorNativesBinary, AScriptReadsTheViewOffsetSetViewPosGave)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"ViewPosProbe\" }\n");
		// The second call keeps the flags (negative) and drops a component too small to draw.
		Write("KSCRIPT", R"(version "4.13"
class ViewPosProbe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let mo = players[consoleplayer].mo;
		Console.Printf("probe: before %d", mo.ViewPos == null);
		mo.SetViewPos((1, 2, 3), 5);
		mo.SetViewPos((4, 1e-39, 6), -1);
		Console.Printf("probe: offset %.1f %.1f %.1f flags %d", mo.ViewPos.Offset.x, mo.ViewPos.Offset.y, mo.ViewPos.Offset.z, mo.ViewPos.Flags);
		// A class that gives no camera height sees from half its height.
		let z = Actor.Spawn("ZombieMan", mo.pos + (128, 0, 0));
		double unset = z.GetCameraHeight();
		z.CameraHeight = 10;
		Console.Printf("probe: camera height %.1f then %.1f", unset, z.GetCameraHeight());
	}
}
)");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("probe: before 1"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("probe: offset 4.0 0.0 6.0 flags 5"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("probe: camera height 28.0 then 10.0"), std::string::npos) << r.Output;
	}

	TEST_F(ActorNativesBinary, ACountdownWithoutAStateEndsInDeathFromDecorateAndKScript)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"CountdownProbe\" }\n");
		// Each counter fires on the call that finds its argument at 0, leaving it at -1.
		Write("DECORATE", R"(actor DecorateCounter
{
	+SHOOTABLE
	Health 50
	States
	{
	Spawn:
		TNT1 A 1 A_CountdownArg(0)
		Loop
	Death:
		TNT1 A -1 A_Log("probe: decorate counter died")
		Stop
	}
}
)");
		Write("KSCRIPT", R"(version "4.13"
class ScriptCounter : Actor
{
	Default { +SHOOTABLE Health 50; }
	States
	{
	Spawn:
		TNT1 A 1 A_CountdownArg(0);
		Loop;
	Death:
		TNT1 A -1 { Console.Printf("probe: script counter died at %d", args[0]); }
		Stop;
	}
}
class CountdownProbe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let mo = players[consoleplayer].mo;
		Actor.Spawn("DecorateCounter", mo.pos + (64, 0, 0)).args[0] = 2;
		Actor.Spawn("ScriptCounter", mo.pos + (-64, 0, 0)).args[0] = 2;
	}
}
)");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("probe: decorate counter died"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("probe: script counter died at -1"), std::string::npos) << r.Output;
	}

	TEST_F(ActorNativesBinary, TheRaiseFlagsRaiseACorpseUnderAnotherBody)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"RaiseProbe\" }\n");
		// The caller stands on its master's corpse and raises it one tic after it appears.
		Write("DECORATE", R"(actor RaiseProbeCaller
{
	+SOLID
	Radius 16
	Height 40
	States
	{
	Spawn:
		TNT1 A 1
		TNT1 A -1 A_RaiseMaster(RF_NOCHECKPOSITION)
		Stop
	}
}
)");
		Write("KSCRIPT", R"(version "4.13"
class RaiseProbeBody : Actor
{
	Default { Health 10; Radius 16; Height 40; +SOLID +SHOOTABLE }
	States
	{
	Spawn:
	Death:
		TNT1 A -1;
		Stop;
	Raise:
		TNT1 A -1 { Console.Printf("probe: %s raised", GetTag()); }
		Stop;
	}
}
class RaiseProbe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let mo = players[consoleplayer].mo;
		let body = Actor.Spawn("RaiseProbeBody", mo.pos + (128, 0, 0));
		body.SetTag("script body");
		body.DamageMobj(null, null, 100, 'None');
		let raiser = Actor.Spawn("RaiseProbeBody", body.pos);
		raiser.bFriendly = true;
		Console.Printf("probe: blocked raise %d", raiser.RaiseActor(body));
		Console.Printf("probe: forced raise %d friendly %d", raiser.RaiseActor(body, RF_NOCHECKPOSITION | RF_TRANSFERFRIENDLINESS), body.bFriendly);

		let other = Actor.Spawn("RaiseProbeBody", mo.pos + (-128, 0, 0));
		other.SetTag("decorate body");
		other.DamageMobj(null, null, 100, 'None');
		Actor.Spawn("RaiseProbeCaller", other.pos).master = other;
	}
}
)");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("probe: blocked raise 0"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("probe: forced raise 1 friendly 1"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("probe: script body raised"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("probe: decorate body raised"), std::string::npos) << r.Output;
	}

	// A follower warped each tic with WARPF_COPYINTERPOLATION takes the reference's last move as
	// its own, from Warp and from A_Warp, so it is drawn in step with what it follows; without the
	// flag its interpolation is reset, and WARPF_INTERPOLATE leaves it as it was.
	TEST_F(ActorNativesBinary, AWarpThatCopiesInterpolationTakesTheReferencesLastMove)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"WarpFollowProbe\" }\n");
		Write("KSCRIPT", R"(version "4.13"
class WarpFollowProbe : EventHandler
{
	static void Show(string what, Actor a)
	{
		vector3 d = a.Prev - a.pos;
		Console.Printf("probe: %s %.1f %.1f %.1f", what, d.x, d.y, d.z);
	}
	override void WorldLoaded(WorldEvent e)
	{
		let mo = players[consoleplayer].mo;
		let ref = Actor.Spawn("MapSpot", mo.pos + (128, 0, 0));
		ref.Prev = ref.pos - (5, 6, 7);
		let a = Actor.Spawn("MapSpot", mo.pos + (64, 64, 0));
		a.Warp(ref, 16, flags: WARPF_COPYINTERPOLATION | WARPF_NOCHECKPOSITION);
		Show("copied", a);
		let b = Actor.Spawn("MapSpot", mo.pos + (64, 64, 0));
		b.tracer = ref;
		b.A_Warp(AAPTR_TRACER, 0, 16, 32, flags: WARPF_ABSOLUTEOFFSET | WARPF_COPYINTERPOLATION | WARPF_NOCHECKPOSITION);
		Show("action copied", b);
		let c = Actor.Spawn("MapSpot", mo.pos + (64, 64, 0));
		c.Warp(ref, 16, flags: WARPF_NOCHECKPOSITION);
		Show("reset", c);
		let k = Actor.Spawn("MapSpot", mo.pos + (64, 64, 0));
		k.Prev = k.pos - (1, 2, 3);
		k.Warp(ref, 16, flags: WARPF_INTERPOLATE | WARPF_NOCHECKPOSITION);
		vector3 kept = k.Prev - (mo.pos + (64, 64, 0));
		Console.Printf("probe: kept %.1f %.1f %.1f", kept.x, kept.y, kept.z);
	}
}
)");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		for (const char *line : {"probe: copied -5.0 -6.0 -7.0\n", "probe: action copied -5.0 -6.0 -7.0\n",
		                         "probe: reset 0.0 0.0 0.0\n", "probe: kept -1.0 -2.0 -3.0\n"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
	}
} // namespace
