// The tarvex program with add-ons written as released ones are: the names of the language's
// global scope, the classes they derive from or place, the scopes ui code calls in, the compiler's
// rules for class-typed defaults and for array sizes named through another class, CVARINFO's
// numeric bools, and the errors that name the language or the game an add-on assumed. Each
// fixture loads with neither an error nor a warning; those that play show what the names do.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	using testsupport::CountInOutput;

	// Runs the built program on small add-ons and judges it by its exit status and printed lines.
	// Write puts an add-on's files in place and Run starts the program on them. Fixtures that only
	// have to load stand in the LoadCases table; those that play register an event handler through
	// mapinfo.txt, or supply a status bar, and are ended by a run.cfg that waits and quits. Files
	// written earlier in a test stay for its next Run, so a test that changes to another add-on
	// has to overwrite or remove them first.
	class AddonLanguage : public FModRunTest
	{
	};

	// A row is a label and the files of one add-on, as pairs of file name and text. The version
	// line is part of the case: the last row sets bMISSILEEVENMORE from a 4.6 script and must stay
	// silent, while ADeprecatedFieldWarnsWithTheVersionThatDeprecatedIt sets it from a 4.13 script
	// and expects a warning. Raising a row's version can therefore change what the row tests. Rows
	// cannot be merged into one add-on either, as two of them declare a class AlConsts.
	const FModCase LoadCases[] = {
	    {"play-scope actor queries and sounds called from ui code",
	     {{"kscript.txt", "version \"4.5\"\n"
	                      "class AlUi ui\n{\n"
	                      "\tstatic void F(Actor a, Actor b)\n\t{\n"
	                      "\t\tint n = a.CountInv(\"Clip\") + a.GetMaxHealth() + a.SpawnHealth();\n"
	                      "\t\tdouble d = a.Distance3D(b);\n"
	                      "\t\tVector3 v = a.Vec3Offset(0, 0, 8);\n"
	                      "\t\ta.A_StartSound(\"misc/chat\", CHAN_AUTO, CHANF_UI);\n"
	                      "\t\tEventHandler.SendNetworkEvent(\"x\");\n\t}\n}\n"}}},
	    {"a psprite looked up from a const clearscope method, and bDestroyed",
	     {{"kscript.txt", "version \"4.7\"\n"
	                      "class AlPsp play\n{\n\tActor owner;\n"
	                      "\tclearscope PSprite P() const { return owner.player.FindPSprite(1); }\n"
	                      "\tbool D() { return owner.bDestroyed; }\n}\n"}}},
	    {"a CVARINFO bool whose default is a number",
	     {{"cvarinfo.txt", "server bool al_exit = 0;\nuser bool al_on = 1;\n"}}},
	    {"GetDefaultByType typed by the class it is given",
	     {{"kscript.txt", "version \"4.5\"\n"
	                      "class AlDefaults\n{\n"
	                      "\tstatic int F(Class<Weapon> type)\n\t{\n"
	                      "\t\treadonly<Weapon> def = GetDefaultByType(type);\n"
	                      "\t\treturn def.SlotNumber + def.AmmoUse1;\n\t}\n}\n"}}},
	    {"a FastProjectile subclass",
	     {{"kscript.txt", "version \"4.13\"\nclass AlTracer : FastProjectile "
	                      "{ Default { Speed 100; MissileType \"BulletPuff\"; } }\n"}}},
	    {"the global constants",
	     {{"kscript.txt",
	       "version \"4.13\"\n"
	       "class AlConsts play\n{\n"
	       "\tstatic int T() { return TICRATE; }\n"
	       "\tstatic double R() { return PLAYERMISSILERANGE + ORIG_FRICTION + ORIG_FRICTION_FACTOR; }\n"
	       "\tstatic void S(String s, out Array<String> a) { s.Split(a, \",\", TOK_SkipEmpty); }\n"
	       "\tstatic bool H(FLineTraceData d) { return d.HitType == TRACE_HitActor; }\n"
	       "\tstatic int I(Actor a) { return a.GetPlayerInput(MODINPUT_SIDEMOVE) + "
	       "MODINPUT_BUTTONS + INPUT_YAW; }\n}\n"}}},
	    {"a MapMarker subclass",
	     {{"kscript.txt", "version \"4.6\"\nclass AlMarker : MapMarker { Default { Scale 0.5; } "
	                      "States { Spawn: AMRK A -1; Stop; } }\n"}}},
	    {"an array sized by a constant of a class declared later",
	     {{"kscript.txt", "version \"4.5\"\nstruct AlQueue { bool queue[AlHolder.slots]; }\n"
	                      "class AlHolder { const slots = 10; }\n"}}},
	    {"an SBARINFO full-screen bar counting from the bottom edge",
	     {{"sbarinfo.txt", "Base Doom;\nHeight 0;\nResolution 320, 200;\n"
	                       "StatusBar Fullscreen, FullscreenOffsets\n{\n"
	                       "\tDrawImage \"MEDIA0\", 20, -40;\n\tDrawImage \"MEDIA0\", 20, 20;\n}\n"
	                       "StatusBar Normal {}\n"}}},
	    {"the lights, spots and link context add-ons use, and the view-angle properties",
	     {{"kscript.txt",
	       "version \"4.13\"\n"
	       "class AlSpot : SpotLightAttenuated {}\n"
	       "class AlFlicker : PointLightFlickerRandomAdditive {}\n"
	       "class AlPlace : SpecialSpot {}\n"
	       "class AlSeen : Actor { Default { VisibleAngles -45, 45; VisiblePitch -10, 20; } }\n"
	       "class AlLinks { LinkContext ctx; }\n"},
	      {"decorate.txt", "actor AlSeenD { VisibleAngles 10, 20 }\nactor AlLamp : PointLight {}\n"}}},
	    {"the flag words and actions the released add-ons call",
	     {{"kscript.txt",
	       "version \"4.10\"\n"
	       "class AlFlags : Actor\n{\n"
	       "\tconst ALL = TRF_ALLACTORS | DMG_FORCED | ALF_PORTALRESTRICT | Line.ML_TWOSIDED "
	       "| TRACE_HitSky | TRACE_Continue;\n"
	       "\tvoid F(Line l)\n\t{\n"
	       "\t\tl.Activate(self, Line.front, SPAC_Impact);\n"
	       "\t\tif (AimTarget() != null) A_Die(\"safe\");\n"
	       "\t\tA_Warp(AAPTR_TRACER, 0, 0, 32, flags: WARPF_ABSOLUTEOFFSET);\n"
	       "\t\tif (IsPointerEqual(AAPTR_TARGET, AAPTR_MASTER) && floorsector != ceilingsector) "
	       "A_ClearTarget();\n"
	       "\t\tWeapon w = player != null ? player.ReadyWeapon : null;\n"
	       "\t\tif (w != null && (player.WeaponState & WF_WEAPONREADY)) w = player.PendingWeapon;\n\t}\n"
	       "}\n"},
	      {"decorate.txt", "actor AlExec : CustomInventory\n{\n\tstates\n\t{\n\tPickup:\n"
	                       "\t\tTNT1 A 0 ACS_NamedExecuteAlways(\"AlScript\", 0)\n\t\tstop\n\t}\n}\n"}}},
	    {"texture ids kept in an array, and a class named by a string for an item look-up",
	     {{"kscript.txt", "version \"4.5\"\nclass AlIcons ui\n{\n\tArray<TextureID> icons;\n"
	                      "\tvoid Add() { TextureID t; t.SetInvalid(); icons.Push(t); icons.Insert(0, t); "
	                      "if (icons.Find(t) != 0) icons.Pop(); }\n}\n"
	                      "class AlTokens : Actor\n{\n\tbool Has(Actor a) { string cls = \"AlToken\"; "
	                      "Inventory tok = a.FindInventory(cls, true); return tok != null; }\n}\n"}}},
	    {"the flag constants of the look-ups, the chase, the rail, sight, lumps, textures, sectors "
	     "and ui events",
	     {{"kscript.txt",
	       "version \"4.8\"\nclass AlConsts : Actor\n{\n"
	       "\tconst ALL = GZF_ABSOLUTEANG | GZF_CEILING | RGF_NORANDOMPUFFZ | SF_IGNOREWATERBOUNDARY "
	       "| CHF_DONTTURN | CPXF_ANCESTOR | CPXF_NOZ | TexMan.NOT_FLOOR | Sector.SECMF_UNDERWATERMASK;\n"
	       "\tdouble Probe() { return GetZAt(16, 0, 45, GZF_ABSOLUTEANG | GZF_CEILING); }\n"
	       "\tint Lump() { return Wads.FindLump(\"PLAYPAL\", 0, Wads.ANYNAMESPACE); }\n"
	       "\tdouble Stretch() { return level.pixelstretch; }\n}\n"
	       "class AlKeys ui\n{\n\tstatic bool Down(UiEvent e) { return e.Type == UiEvent.Type_KeyDown "
	       "|| e.Type == UiEvent.Type_WheelUp; }\n}\n"}}},
	    {"ui code asking the actor queries that only read",
	     {{"kscript.txt", "version \"4.10\"\nclass AlReader ui\n{\n"
	                      "\tstatic double Read(Actor a, State s)\n\t{\n"
	                      "\t\tVector2 v = Actor.AngleToVector(30, 2);\n"
	                      "\t\tif (a.InStateSequence(s, a.SpawnState)) a.DisplayNameTag();\n"
	                      "\t\treturn Actor.deltaangle(10, 20) + a.GetSpawnHealth() + v.x;\n\t}\n}\n"}}},
	    {"a flag deprecated in 4.13 set by a script written for 4.6",
	     {{"kscript.txt", "version \"4.6\"\nclass AlThug : ZombieMan\n{\n"
	                      "\tvoid Tune() { bMISSILEEVENMORE = true; }\n}\n"}}},
	};

	TEST_F(AddonLanguage, AddOnNamesLoadWithoutAnErrorOrAWarning)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// Function bodies are compiled at load, as the uncalled method in
		// ErrorsNameTheGameAndTheLanguage shows, so the names used inside a row's methods are
		// checked without anything calling them.
		ExpectEachLoadsClean(LoadCases);
	}

	// In a game: the constants' values, the array size, the properties, bDestroyed, the spot
	// list, the marker's thinker list, a fast projectile's flight into the first wall it meets,
	// and the numeric CVARINFO bools.
	TEST_F(AddonLanguage, TheNamesHoldWhatAddOnsReadOfThem)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// One default of each value is needed: a parser that read every number as the same bool
		// would still get one of the two right.
		Write("cvarinfo.txt", "server bool al_zero = 0;\nserver bool al_one = 1;\n");
		// The handler runs only because GameInfo lists it. Without this entry the script would
		// still compile, but none of the lines expected below would be printed.
		Write("mapinfo.txt", "GameInfo { AddEventHandlers = \"AlProbe\" }\n");
		// WorldLoaded prints what needs no time to pass. WorldTick counts tics: at 2 it sends the
		// bolt off from 32 units above the player's position at speed 400, and at 8 it looks where
		// the bolt is. Six tics of free flight would cover about 2400 units, so a distance under
		// 1200 together with the Death state means that something stopped it. The Death frame
		// lasts 10 tics, which keeps the bolt in that state until the check. UiTick waits until
		// StatusBar exists and then sets adjusted, so its line is printed once.
		Write(
		    "kscript.txt",
		    "version \"4.13\"\n"
		    "struct AlQueue { bool queue[AlHolder.slots]; }\n"
		    "class AlHolder { const slots = 2 * 5; }\n"
		    "class AlSeen : Actor { Default { VisibleAngles -45, 45; VisiblePitch -10, 20; } }\n"
		    "class AlPlace : SpecialSpot {}\n"
		    "class AlMark : MapMarker {}\n"
		    "class AlBolt : FastProjectile { Default { Radius 2; Height 2; Speed 400; Damage 0; } "
		    "States { Spawn: TNT1 A -1; Stop; Death: TNT1 A 10; Stop; } }\n"
		    "class AlProbe : EventHandler\n{\n"
		    "\tAlBolt bolt;\n\tVector3 from;\n\tint tics;\n"
		    "\toverride void WorldLoaded(WorldEvent e)\n\t{\n"
		    "\t\tAlQueue q;\n"
		    "\t\tConsole.Printf(\"consts %d %d %.5f %.5f %d %d %d\", TICRATE, PLAYERMISSILERANGE, "
		    "ORIG_FRICTION, ORIG_FRICTION_FACTOR, TOK_SkipEmpty, TRACE_HitActor, MODINPUT_SIDEMOVE);\n"
		    "\t\tConsole.Printf(\"array %d\", q.queue.Size());\n"
		    "\t\tArray<String> parts;\n\t\tString ab = \"a,,b\";\n\t\tab.Split(parts, \",\", "
		    "TOK_SkipEmpty);\n"
		    "\t\tConsole.Printf(\"split %d\", parts.Size());\n"
		    "\t\tlet seen = Actor.Spawn(\"AlSeen\", (0, 0, 0));\n"
		    "\t\tConsole.Printf(\"seen %.0f %.0f %.0f %.0f\", seen.VisibleStartAngle, seen.VisibleEndAngle, "
		    "seen.VisibleStartPitch, seen.VisibleEndPitch);\n"
		    "\t\tseen.Destroy();\n"
		    "\t\tConsole.Printf(\"destroyed %d\", seen.bDestroyed);\n"
		    "\t\tlet a = Actor.Spawn(\"AlPlace\", (0, 0, 0));\n"
		    "\t\tlet b = Actor.Spawn(\"AlPlace\", (64, 0, 0));\n"
		    "\t\tlet spots = level.GetSpotState();\n"
		    "\t\tlet first = spots.GetNextInList(\"AlPlace\", 0);\n"
		    "\t\tlet second = spots.GetNextInList(\"AlPlace\", 0);\n"
		    "\t\tb.Destroy();\n"
		    "\t\tlet third = spots.GetNextInList(\"AlPlace\", 0);\n"
		    "\t\tConsole.Printf(\"spots %d %d %d\", first == a, second == b, third == a);\n"
		    "\t\tlet mark = Actor.Spawn(\"AlMark\", (0, 0, 0));\n"
		    "\t\tlet listed = ThinkerIterator.Create(\"AlMark\", Thinker.STAT_MAPMARKER).Next();\n"
		    "\t\tConsole.Printf(\"marker listed %d\", listed == mark);\n"
		    "\t\tCVar zero = CVar.FindCVar(\"al_zero\"), one = CVar.FindCVar(\"al_one\");\n"
		    "\t\tConsole.Printf(\"cvars %d %d\", zero.GetBool(), one.GetBool());\n"
		    "\t\tConsole.Printf(\"fonts %d %d %d\", Font.GetFont(\"INDEXFONT\") != null, "
		    "Font.GetFont(\"CONFONT\") != null, WEAPONBOTTOM - WEAPONTOP);\n"
		    "\t}\n"
		    "\toverride void WorldTick()\n\t{\n"
		    "\t\tlet mo = players[consoleplayer].mo;\n"
		    "\t\tif (++tics == 2)\n\t\t{\n"
		    "\t\t\tfrom = mo.pos + (0, 0, 32);\n"
		    "\t\t\tbolt = AlBolt(Actor.Spawn(\"AlBolt\", from));\n"
		    "\t\t\tbolt.angle = mo.angle;\n\t\t\tbolt.target = mo;\n"
		    "\t\t\tbolt.Vel3DFromAngle(bolt.Speed, mo.angle, 0);\n\t\t}\n"
		    "\t\tif (tics == 8 && bolt != null)\n"
		    "\t\t\tConsole.Printf(\"bolt stopped %d within %d\", bolt.InStateSequence(bolt.curstate, "
		    "bolt.FindState(\"Death\")), (bolt.pos - from).Length() < 1200);\n"
		    "\t}\n"
		    // A box drawn right and bottom aligned starts its width left and its height up.
		    "\tui bool adjusted;\n"
		    "\toverride void UiTick()\n\t{\n"
		    "\t\tif (StatusBar == null || adjusted) return;\n"
		    "\t\tadjusted = true;\n"
		    "\t\tVector2 at;\n\t\tint flags;\n"
		    "\t\t[at, flags] = StatusBar.AdjustPosition((100, 50), StatusBarCore.DI_ITEM_RIGHT_BOTTOM | "
		    "StatusBarCore.DI_SCREEN_RIGHT, 20, 10);\n"
		    "\t\tConsole.Printf(\"adjusted %.0f %.0f %d\", at.x, at.y, flags == "
		    "(StatusBarCore.DI_ITEM_LEFT_TOP "
		    "| StatusBarCore.DI_SCREEN_RIGHT));\n"
		    "\t}\n}\n");
		// The wait has to outlast the check at tic 8 in WorldTick; with a shorter one the game
		// would quit before the bolt line is printed.
		std::ofstream(Home / "run.cfg") << "wait 12; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		// The array has 2 * 5 = 10 elements, and "a,,b" splits into 2 parts because the empty
		// middle one is skipped. The spot calls return a, then b, and after b is destroyed a
		// again, so a removed spot has left the list. The adjusted position is 100 - 20 = 80 and
		// 50 - 10 = 40. The newline that ends each string keeps "array 10" from matching a longer
		// number, and the count of one also catches a line printed twice.
		for (const char *line :
		     {"consts 35 8192 0.90625 0.03125 0 4 14\n", "array 10\n", "split 2\n", "seen -45 45 -10 20\n",
		      "destroyed 1\n", "spots 1 1 1\n", "marker listed 1\n", "cvars 0 1\n", "fonts 1 1 96\n",
		      "bolt stopped 1 within 1\n", "adjusted 80 40 1\n"})
			EXPECT_EQ(CountInOutput(r.Output, line), 1u) << line << r.Output;
	}

	// In a game: texture ids pushed into, inserted into and found in an array (by a script of a
	// language before the containers' own method signatures and by one after), an item found by
	// a class named in a string, the level's pixel stretch, a lump only outside the global
	// namespace found with ANYNAMESPACE, and GetZAt's ceiling flag.
	TEST_F(AddonLanguage, TheArgumentsAndFlagsAddOnsPassDoWhatTheySay)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("mapinfo.txt", "GameInfo { AddEventHandlers = \"AlApiProbe\" }\n");
		for (const char *version : {"4.8", "4.13"})
		{
			SCOPED_TRACE(version);
			// After two pushes and the insertion at 0 the array is none, t, t: size 3, t at index
			// 1, and Find gives 1, the first match. The class name goes through the variable cls,
			// so FindInventory gets a string and not a literal the compiler could turn into a
			// class by itself. PLAYA1 is a sprite, so the plain look-up has to miss it and only
			// the one with ANYNAMESPACE finds it, which gives "0 1".
			Write("kscript.txt", std::string("version \"") + version + "\"\n" + R"(
class AlApiProbe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Array<TextureID> icons;
		TextureID t = TexMan.CheckForTexture("STARTAN3", TexMan.Type_Wall);
		TextureID none;
		none.SetNull();
		icons.Push(t);
		icons.Push(t);
		icons.Insert(0, none);
		Console.Printf("icons %d %d %d", icons.Size(), icons[1] == t, icons.Find(t));
		let mo = players[consoleplayer].mo;
		string cls = "Pistol";
		Inventory gun = mo.FindInventory(cls);
		Console.Printf("found %s", gun != null ? gun.GetClassName() : 'None');
		Console.Printf("stretch %.2f", level.pixelstretch);
		Console.Printf("sprite lump %d %d", Wads.FindLump("PLAYA1", 0) >= 0, Wads.FindLump("PLAYA1", 0, Wads.ANYNAMESPACE) >= 0);
		Console.Printf("ceiling above %d", mo.GetZAt(0, 0, 0, GZF_CEILING) > mo.GetZAt());
	}
}
)");
			// Two tics are enough here, since each expected line is printed from WorldLoaded.
			std::ofstream(Home / "run.cfg") << "wait 2; quit\n";
			const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
			EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
			for (const char *line : {"icons 3 1 1\n", "found Pistol\n", "stretch 1.20\n", "sprite lump 0 1\n",
			                         "ceiling above 1\n"})
				EXPECT_EQ(CountInOutput(r.Output, line), 1u) << line << r.Output;
		}
	}

	// A status bar that names an item class no add-on loaded defines goes on with the inventory
	// class, warned of; the game plays.
	TEST_F(AddonLanguage, AnUnknownItemClassInAStatusBarIsAWarning)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("sbarinfo.txt",
		      "Base Doom;\nStatusBar Fullscreen, FullscreenOffsets\n{\n"
		      "\tInInventory AlNoSuchRune || AlNoSuchHud { DrawImage \"MEDIA0\", 20, -40; }\n}\n");
		// With screenblocks at 11 the view fills the screen and the Fullscreen bar is the one in
		// use, so the block with the unknown classes is drawn while the game runs.
		std::ofstream(Home / "run.cfg") << "screenblocks 11\nwait 5; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		// InInventory stands on the fourth line of the file written above, after the Base line,
		// the StatusBar line and the brace. Only the warning for the first class is counted; the
		// test says nothing of AlNoSuchHud.
		EXPECT_EQ(CountInOutput(r.Output,
		                        "Script warning, \"mod:sbarinfo.txt\" line 4:\n'AlNoSuchRune' is not a "
		                        "type of inventory item.\n"),
		          1u)
		    << r.Output;
	}

	// A script of the version that deprecated a field is told, with the version it was deprecated
	// in and what to use instead.
	TEST_F(AddonLanguage, ADeprecatedFieldWarnsWithTheVersionThatDeprecatedIt)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// The script's version equals the one that deprecated the field, so this is the lowest
		// version that has to warn. The LoadCases row with the same assignment covers a version
		// below it.
		Write("kscript.txt", "version \"4.13\"\nclass AlThug : ZombieMan\n{\n"
		                     "\tvoid Tune() { bMISSILEEVENMORE = true; }\n}\n");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		// The warning does not turn the run into a failed load: it ends with 57, while the loads
		// with errors in ErrorsNameTheGameAndTheLanguage end with 255.
		EXPECT_EQ(r.Status, 57) << r.Output;
		EXPECT_EQ(CountInOutput(r.Output,
		                        "Accessing deprecated member variable bMISSILEEVENMORE - deprecated "
		                        "since 4.13.0, Use missilechancemult property instead"),
		          1u)
		    << r.Output;
	}

	// An override that takes what its virtual takes by reference as a value is told the
	// declaration it must have.
	TEST_F(AddonLanguage, AMismatchedOverrideIsToldTheDeclarationItMustHave)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("kscript.txt", "version \"4.13\"\nclass AlPickup : Inventory\n{\n"
		                     "\toverride bool TryPickup(Actor toucher) { return false; }\n}\n");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		// The message has to spell out the whole declaration, including the "out" that the script
		// above leaves off its Actor parameter, since that is the only difference between the two.
		EXPECT_NE(
		    r.Output.find("Override of virtual function TryPickup differs from it in its arguments or how "
		                  "they are passed; it must be declared as: bool TryPickup(out Actor)"),
		    std::string::npos)
		    << r.Output;
	}

	// An add-on that assumes another game's classes is told which game, once; a KScript body's
	// errors are counted as KScript's.
	TEST_F(AddonLanguage, ErrorsNameTheGameAndTheLanguage)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// Freedoom is played as Doom, so the classes of Strife, Heretic and Hexen are not there to
		// derive from, and the message has to say where the name belongs.
		Write("decorate.txt", "ACTOR AlCeiling : Stalagmite {}\n");
		testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_EQ(r.Status, 255) << r.Output;
		// A missing parent must give a single error; follow-on errors about AlCeiling itself would
		// raise this count.
		EXPECT_EQ(CountInOutput(r.Output, "Script error"), 1u) << r.Output;
		EXPECT_NE(r.Output.find("Parent type 'Stalagmite' of AlCeiling is a Strife class"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("1 errors while parsing DECORATE scripts"), std::string::npos) << r.Output;

		// A weapon mod's replacement of a fourth weapon comes from Hexen.
		std::filesystem::remove_all(Home / "mod");
		Write("decorate.txt", "ACTOR AlQuietus : FWeapQuietus {}\n");
		r = Run("-nosound -norun");
		EXPECT_EQ(r.Status, 255) << r.Output;
		EXPECT_NE(r.Output.find("Parent type 'FWeapQuietus' of AlQuietus is a Hexen class"),
		          std::string::npos)
		    << r.Output;

		// The decorate.txt of the previous step has to go before a kscript.txt is written, or the
		// error about FWeapQuietus would turn up in this run as well.
		std::filesystem::remove_all(Home / "mod");
		Write("kscript.txt", "version \"4.13\"\nclass AlWings : ArtiFly {}\n");
		r = Run("-nosound -norun");
		EXPECT_EQ(r.Status, 255) << r.Output;
		// ArtiFly belongs to two games, so both must be named. KScript words the error differently
		// from DECORATE's "Parent type" message, which is why it is checked separately.
		EXPECT_NE(r.Output.find("unknown base class ArtiFly: it is a Heretic and Hexen class"),
		          std::string::npos)
		    << r.Output;

		std::filesystem::remove_all(Home / "mod");
		// F is never called, so the unknown name can only be reported by the compilation of the
		// body.
		Write("kscript.txt", "version \"4.13\"\nclass AlBody { static int F() { return alnosuch; } }\n");
		r = Run("-nosound -norun");
		EXPECT_EQ(r.Status, 255) << r.Output;
		EXPECT_NE(r.Output.find("1 errors while compiling KScript function bodies"), std::string::npos)
		    << r.Output;
		// The add-on holds no DECORATE at this point, so the word in the output would mean that
		// the error was counted under the wrong language.
		EXPECT_EQ(r.Output.find("DECORATE"), std::string::npos) << r.Output;
	}
} // namespace
