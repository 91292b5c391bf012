// The tarvex program with camera, HUD and map-marker add-ons written as released ones are: the
// names they read of the weapon layer, the pawn, the sectors and 3D floors, the sky flat, the
// player starts and the clock. Each fixture loads with neither an error nor a warning; the one
// that plays shows what the names answer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "modrun.h"

namespace
{
	using testsupport::CountInOutput;

	class AddonSupport : public FModRunTest
	{
	};

	const FModCase LoadCases[] = {
	    {"a 3D floor's and a sector's flags, and the sky flat",
	     {{"kscript.txt",
	       "version \"3.0\"\n"
	       "class AsFlags play\n{\n"
	       "\tstatic bool Solid(F3DFloor f)\n\t{\n"
	       "\t\treturn (f.flags & (F3DFloor.FF_EXISTS | F3DFloor.FF_SOLID)) != 0;\n\t}\n"
	       "\tstatic bool Shown(Sector s)\n\t{\n"
	       "\t\tbool secret = s.Flags & (Sector.SECF_SECRET | Sector.SECF_WASSECRET);\n"
	       "\t\treturn secret || (s.MoreFlags & Sector.SECMF_DRAWN) || s.GetTexture(1) == skyflatnum;\n"
	       "\t}\n}\n"}}},
	    {"a ui handler reading the weapon layer's sliding and keeping the pawn's bob",
	     {{"kscript.txt", "version \"4.8\"\n"
	                      "class AsView : EventHandler\n{\n"
	                      "\toverride void RenderUnderlay(RenderEvent e)\n\t{\n"
	                      "\t\tlet psp = players[consoleplayer].FindPSprite(PSP_WEAPON);\n"
	                      "\t\tbool slide = psp != null && (psp.InterpolateTic || psp.bInterpolate);\n\t}\n"
	                      "\toverride void WorldTick()\n\t{\n"
	                      "\t\tlet mo = PlayerPawn(players[consoleplayer].mo);\n"
	                      "\t\tif (mo == null) return;\n"
	                      "\t\tdouble prevBob = mo.curbob;\n"
	                      "\t\tVector2 bob = mo.BobWeapon(1);\n"
	                      "\t\tmo.curbob = prevBob;\n\t}\n}\n"}}},
	    {"the pain flash, the player start, seconds and a typed ready weapon",
	     {{"kscript.txt", "version \"3.2\"\n"
	                      "class AsPlay play\n{\n"
	                      "\tstatic int F(PlayerInfo p)\n\t{\n"
	                      "\t\tColor pain = PlayerPawn(p.mo).GetPainFlash();\n"
	                      "\t\tVector3 start;\n\t\tint angle;\n"
	                      "\t\t[start, angle] = Object.G_PickPlayerStart(0);\n"
	                      "\t\tWeapon w = p.ReadyWeapon;\n"
	                      "\t\tClass<Weapon> type = w.GetClass();\n"
	                      "\t\treturn pain.a + angle + Thinker.Tics2Seconds(70);\n"
	                      "\t}\n}\n"}}},
	};

	TEST_F(AddonSupport, EachFixtureLoadsWithNoErrorOrWarning)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		ExpectEachLoadsClean(LoadCases);
	}

	// On MAP01: the ready bits, clear while the pistol is raised and set once it is ready, the
	// pain flash of a pawn that took no typed damage (the players' red, which its class does not
	// change) and of one hurt by the type its class flashes for, the start the player stands on, the sky
	// flat, whole seconds, and the ready weapon as a weapon.
	TEST_F(AddonSupport, TheNamesAnswerWhatAddOnsAskOfThem)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("mapinfo.txt", "GameInfo { AddEventHandlers = \"AsProbe\" PlayerClasses = \"AsPawn\" }\n");
		Write("kscript.txt",
		      "version \"4.13\"\n"
		      "class AsPawn : DoomPlayer { Default { Player.DamageScreenColor \"00 00 FF\", 1.0, \"Fire\"; } "
		      "}\n"
		      "class AsProbe : EventHandler\n{\n"
		      "\tint tics;\n"
		      "\toverride void WorldTick()\n\t{\n"
		      "\t\tlet mo = PlayerPawn(players[consoleplayer].mo);\n"
		      "\t\tint state = players[consoleplayer].WeaponState;\n"
		      "\t\tif (++tics == 40)\n"
		      "\t\t\tConsole.Printf(\"ready %d %d\", (state & Weapon.WF_WEAPONREADY) != 0, "
		      "(state & Weapon.WF_WEAPONREADYALT) != 0);\n"
		      "\t\tif (tics != 2) return;\n"
		      "\t\tConsole.Printf(\"raising %d\", (state & Weapon.WF_WEAPONREADY) != 0);\n"
		      "\t\tConsole.Printf(\"pain %d\", mo.GetPainFlash() == mo.DamageFade);\n"
		      "\t\tColor hurt = mo.GetPainFlash();\n"
		      "\t\tConsole.Printf(\"hurt %d %d %d %d\", hurt.r, hurt.g, hurt.b, hurt.a);\n"
		      "\t\tmo.DamageTypeReceived = 'Fire';\n"
		      "\t\tColor fire = mo.GetPainFlash();\n"
		      "\t\tConsole.Printf(\"fire %d %d %d\", fire.r, fire.g, fire.b);\n"
		      "\t\tVector3 start;\n\t\tint angle;\n"
		      "\t\t[start, angle] = Object.G_PickPlayerStart(consoleplayer);\n"
		      "\t\tConsole.Printf(\"start %d\", start.xy == mo.pos.xy);\n"
		      "\t\tConsole.Printf(\"sky %d\", skyflatnum == TexMan.CheckForTexture(\"F_SKY1\", "
		      "TexMan.Type_Flat));\n"
		      "\t\tConsole.Printf(\"seconds %d %d\", Thinker.Tics2Seconds(70), Thinker.Tics2Seconds(104));\n"
		      "\t\tWeapon w = players[consoleplayer].ReadyWeapon;\n"
		      "\t\tConsole.Printf(\"weapon %s\", w != null ? w.GetClassName() : 'None');\n"
		      "\t}\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 42; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		for (const char *line :
		     {"raising 0\n", "ready 1 1\n", "pain 1\n", "hurt 255 0 0 255\n", "fire 0 0 255\n", "start 1\n",
		      "sky 1\n", "seconds 2 2\n", "weapon Pistol\n"})
			EXPECT_EQ(CountInOutput(r.Output, line), 1u) << line << r.Output;
	}

	// A handler that puts its own item in place of each key lying on the map, as weapon mods do
	// for their HUD's key pictures, knows a key by DONTGIB: a summoned key card must carry it.
	TEST_F(AddonSupport, AKeyInTheWorldCarriesTheFlagKeyReplacersLookFor)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("mapinfo.txt", "GameInfo { AddEventHandlers = \"AsKeys\" }\n");
		Write("kscript.txt",
		      "version \"4.0\"\n"
		      "class AsKeys : EventHandler\n{\n"
		      "\toverride void WorldThingSpawned(WorldEvent e)\n\t{\n"
		      "\t\tif (e.thing is \"Key\" && !Key(e.thing).owner)\n"
		      "\t\t\tConsole.Printf(\"key %s dontgib %d\", e.thing.GetClassName(), e.thing.bDONTGIB);\n"
		      "\t}\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 3; summon BlueCard; summon RedSkull; wait 3; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_EQ(CountInOutput(r.Output, "key BlueCard dontgib 1\n"), 1u) << r.Output;
		EXPECT_EQ(CountInOutput(r.Output, "key RedSkull dontgib 1\n"), 1u) << r.Output;
	}

	// An add-on's pickup that takes a map item in its place ends that item with GoAwayAndDie and
	// then destroys it itself: the item must still be there for the second call, hidden and no
	// longer touchable, and an item only sent away must be gone from the level a tic later.
	TEST_F(AddonSupport, AnItemSentAwayStaysUntilItsNextTic)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("mapinfo.txt", "GameInfo { AddEventHandlers = \"AsTaken\" }\n");
		Write("kscript.txt",
		      "version \"4.0\"\n"
		      "class AsTaken : EventHandler\n{\n"
		      "\tInventory left;\n"
		      "\toverride void NetworkProcess(ConsoleEvent e)\n\t{\n"
		      "\t\tif (e.Name == \"take\")\n\t\t{\n"
		      "\t\t\tlet item = Inventory(Actor.Spawn(\"Clip\", players[0].mo.pos + (64, 0, 0)));\n"
		      "\t\t\titem.GoAwayAndDie();\n"
		      "\t\t\tConsole.Printf(\"taken %d special %d\", item != null, item.bSpecial);\n"
		      "\t\t\titem.Destroy();\n"
		      "\t\t\tleft = Inventory(Actor.Spawn(\"Shell\", players[0].mo.pos + (64, 0, 0)));\n"
		      "\t\t\tleft.GoAwayAndDie();\n"
		      "\t\t}\n"
		      "\t\telse Console.Printf(\"left %d\", left != null);\n"
		      "\t}\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 3; netevent take; wait 5; netevent look; wait 5; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("VM execution aborted"), std::string::npos) << r.Output;
		EXPECT_EQ(CountInOutput(r.Output, "taken 1 special 0\n"), 1u) << r.Output;
		EXPECT_EQ(CountInOutput(r.Output, "left 0\n"), 1u) << r.Output;
	}

	// Released add-ons send actors to the label "Null" of every class to make them vanish, and use
	// a jump there as a plain yes or no: the label names a state of one tic that ends the actor,
	// usable from an item's state chain too.
	TEST_F(AddonSupport, EveryClassHasANullStateThatEndsTheActor)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("decorate.txt", R"(actor AsVanisher
{
	states
	{
	Spawn:
		TNT1 A 1
		TNT1 A 1 { if (A_Jump(256, "Null")) { A_Log("null is a state"); } }
		TNT1 A 1 A_JumpIf(true, "Null")
		TNT1 A 1 A_Log("not vanished")
		stop
	}
}
actor AsNullPickup : CustomInventory
{
	states
	{
	Spawn:
		TNT1 A -1
		stop
	Pickup:
		TNT1 A 0 A_Jump(256, "Null")
		TNT1 A 0 A_Log("chain went on")
		stop
	}
}
)");
		std::ofstream(Home / "run.cfg") << "wait 3; summon AsVanisher; give AsNullPickup; wait 10; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(CountInOutput(r.Output, "null is a state\n"), 1u) << r.Output;
		EXPECT_EQ(r.Output.find("not vanished"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("invalid state"), std::string::npos) << r.Output;
		// An item's chain may end there as well.
		EXPECT_EQ(r.Output.find("chain went on"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("not flagged"), std::string::npos) << r.Output;
	}
} // namespace
