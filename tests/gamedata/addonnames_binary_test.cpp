// The tarvex program with add-ons of the shapes released ones have: a lump that ends inside an
// open comment loads with one warning; the service classes, the player cheat bits, the armour
// properties and the precache virtual exist under the names add-ons use, and work as they expect;
// and an add-on laid out as the public ones are (nested script folders, an unquoted version,
// includes, MAPINFO event handlers) loads and its handler runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "modrun.h"
#include "simulation/records/player.h"

namespace
{
	using testsupport::CountInOutput;

	// Adds nothing to its base but the name the tests are grouped under. Each test writes the
	// lumps of a mod, runs the program on them and judges the run by its exit status and printed
	// text alone.
	class AddonNamesBinary : public FModRunTest
	{
	};

	// Each lump kind read at start-up with its scanner, ending in an open comment.
	struct FOpenCommentLump
	{
		const char *Lump;
		const char *Source; // the source name the warning gives
		// Well-formed text that the open comment is appended to. It ends in a newline in every
		// row, so the comment starts a line of its own and its line number follows from the
		// newlines before it.
		const char *Text;
	};
	const FOpenCommentLump OpenCommentLumps[] = {
	    {"KSCRIPT", "mod:kscript", "version \"4.13\"\nclass OpenCommentK : Actor {}\n"},
	    {"DECORATE", "mod:decorate", "actor OpenCommentD {}\n"},
	    {"MAPINFO", "mod:mapinfo", "map MAP01 \"open comments\" { }\n"},
	    {"ANIMDEFS", "mod:animdefs", "flat FWATER1 range FWATER4 tics 8\n"},
	    {"TEXTURES", "mod:textures", "\n"},
	    {"LOCKDEFS", "mod:lockdefs", "\n"},
	    {"TERRAIN", "mod:terrain", "\n"},
	    {"TEAMINFO", "mod:teaminfo", "\n"},
	    {"CVARINFO", "mod:cvarinfo", "server int opencomment_x = 1;\n"},
	    {"DECALDEF", "mod:decaldef", "\n"},
	    {"ALTHUDCF", "mod:althudcf", "\n"},
	    {"LANGUAGE", "LANGUAGE", "[enu default]\nOPENCOMMENT_X = \"y\";\n"},
	};

	// All the lumps go into one mod, so each run also shows that a warning in one lump does not
	// keep the next ones from being read.
	TEST_F(AddonNamesBinary, ALumpEndingInAnOpenCommentLoadsWithOneWarningAtItsLine)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// The second tail goes on over further lines. It tells a warning that names the line where
		// the comment opens from one that names the line where the lump ends; with the first tail
		// the two are the same.
		for (const char *tail : {"/*", "/* the rest of the lump\nis never read\n"})
		{
			for (const FOpenCommentLump &lump : OpenCommentLumps)
				Write(lump.Lump, std::string(lump.Text) + tail);
			const testsupport::FCommandResult r = Run("-nosound -norun");
			// With -norun, a load that gets through ends with status 57. The test of the open
			// string below depends on the same number to see that a load was stopped.
			EXPECT_EQ(r.Status, 57) << r.Output;
			EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
			for (const FOpenCommentLump &lump : OpenCommentLumps)
			{
				const int line = int(CountInOutput(lump.Text, "\n")) + 1;
				const std::string warning = std::string("Script warning, \"") + lump.Source + "\" line " +
				                            std::to_string(line) + ":\nUnterminated comment\n";
				// The text searched for holds both source and line, so each lump is counted apart
				// from the others. Exactly 1 rules out a missing warning as well as one repeated
				// when a lump is scanned more than once.
				EXPECT_EQ(CountInOutput(r.Output, warning), 1u)
				    << lump.Lump << " with tail '" << tail << "'\n"
				    << r.Output;
			}
		}
	}

	// The counterpart of the test above: leniency is for comments only. An open string swallows
	// text that was meant as definitions, so it has to remain an error that ends the load.
	TEST_F(AddonNamesBinary, AnOpenStringStillStopsTheLoad)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", "actor OpenStringD\n{\n\tObituary \"never closed\n}\n");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_NE(r.Status, 57) << r.Output;
		// The quote opens on the third line of the lump, after the actor's name and the brace, and
		// the error must name that line although more lines follow it.
		EXPECT_NE(r.Output.find("Script error, \"mod:decorate\" line 3:\nUnterminated string constant"),
		          std::string::npos)
		    << r.Output;
	}

	// Every name of the interface, called and overridden as add-ons do.
	const char *const NamesAddon = R"(version "4.13"
class NamesService : Service
{
	override String GetString(String request, String stringArg, int intArg, double doubleArg, Object objectArg, Name nameArg) { return request; }
	override String GetStringUI(String request, String stringArg, int intArg, double doubleArg, Object objectArg, Name nameArg) { return stringArg; }
	override int GetInt(String request, String stringArg, int intArg, double doubleArg, Object objectArg, Name nameArg) { return intArg; }
	override int GetIntUI(String request, String stringArg, int intArg, double doubleArg, Object objectArg, Name nameArg) { return intArg + 1; }
	override double GetDouble(String request, String stringArg, int intArg, double doubleArg, Object objectArg, Name nameArg) { return doubleArg; }
	override double GetDoubleUI(String request, String stringArg, int intArg, double doubleArg, Object objectArg, Name nameArg) { return doubleArg * 2; }
	override Object GetObject(String request, String stringArg, int intArg, double doubleArg, Object objectArg, Name nameArg) { return objectArg; }
	override Object GetObjectUI(String request, String stringArg, int intArg, double doubleArg, Object objectArg, Name nameArg) { return self; }
	override Name GetName(String request, String stringArg, int intArg, double doubleArg, Object objectArg, Name nameArg) { return nameArg; }
}
class NamesCaller : Actor
{
	const FROZEN = CF_TOTALLYFROZEN | CF_FROZEN;
	const ALLCHEATS = CF_NOCLIP | CF_GODMODE | CF_NOVELOCITY | CF_NOTARGET | CF_FLY | CF_CHASECAM | CF_REVERTPLEASE | CF_STEPLEFT | CF_STEPRIGHT | CF_INSTANTWEAPSWITCH | CF_PREDICTING | CF_INTERPVIEW | CF_INFINITEAMMO | CF_BUDDHA | CF_BUDDHA2 | CF_NOCLIP2 | CF_GODMODE2 | CF_FRIGHTENING | CF_EXTREMELYDEAD;
	override void MarkPrecacheSounds() { Super.MarkPrecacheSounds(); MarkSound("misc/chat"); }
	void CallEverything()
	{
		ACS_Execute(1, 0);
		CallACS("names");
		let spots = level.GetSpotState();
		if (spots != null) spots.AddSpot(self);
		let s = ServiceIterator.Find("names").Next();
		if (s != null) Console.Printf("%s %d %f", s.GetString("a", "b", 1, 2.0, self, 'c'), s.GetInt("a"), s.GetDouble("a", "", 0, 1.5));
		let o = s != null ? s.GetObject("a", "", 0, 0, self) : null;
		Name n = s != null ? s.GetName("a", "", 0, 0, null, 'x') : 'None';
		let f = Service.Find("NamesService");
		if (player != null && (player.cheats & FROZEN)) player.cheats &= ~ALLCHEATS;
		let armor = BasicArmor(FindInventory("BasicArmor"));
		if (armor != null) Console.Printf("%d %d %d %d %f %s", armor.AbsorbCount, armor.MaxAbsorb, armor.MaxFullAbsorb, armor.BonusCount, armor.SavePercent, armor.ArmorType);
		let sec = CurSector;
		sec.lightlevel = sec.lightlevel + sec.special + sec.damageamount + sec.damageinterval + sec.leakydamage;
		sec.gravity = sec.friction * sec.movefactor + sec.centerspot.x;
		if (sec.thinglist != null && sec.SoundTarget == null && sec.heightsec == null && sec.damagetype == 'None') sec.Flags |= sec.MoreFlags;
		let ln = level.lines[0];
		ln.args[0] = ln.special + ln.flags + ln.activation + ln.locknumber + int(ln.alpha + ln.delta.x);
		if (ln.sidedef[0] != null && ln.sidedef[1] == null) ln.flags = 0;
		level.total_monsters = level.killed_monsters + level.total_items + level.found_items + level.total_secrets + level.found_secrets;
		level.gravity = level.totaltime + level.levelnum + level.cluster + level.MusicVolume;
		String next = level.NextMap .. level.NextSecretMap;
		int carried = CheckInventory("Clip", 0) + CheckClass("Actor", AAPTR_DEFAULT, true) + GetAge();
		A_SetSpeed(Speed);
		if (player != null && player.GetFOV() > 0) player.BringUpWeapon();
		A_Overlay(PSP_WEAPON + 1, null);
		if (ln.Activate(self, 0, SPAC_Use) || (ln.activation & SPAC_PlayerActivate)) carried++;
		if (sec.lines.Size() > 0 && sec.lines[0] != null && AllClasses.Size() + AllActorClasses.Size() > 0) carried++;
		let tex = TexMan.CheckForTexture("SKY1", TexMan.Type_Any, TexMan.TryAny);
		let user = new("Thinker");
		user.ChangeStatNum(Thinker.STAT_USER + 1);
		let hexen = HexenArmor(FindInventory("HexenArmor"));
		if (hexen != null) Console.Printf("%f %f", hexen.Slots[4], hexen.SlotsIncrement[0]);
	}
}
class NamesOverlay : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		S_StartSound("misc/chat", CHAN_AUTO);
		if (S_GetLength("misc/chat") > 0) S_ChangeMusic("D_RUNNIN");
	}
	override void RenderOverlay(RenderEvent e)
	{
		let shape = new("Shape2D");
		shape.PushVertex((0, 0));
		shape.PushCoord((0, 0));
		shape.PushTriangle(0, 0, 0);
		let turn = new("Shape2DTransform");
		turn.Clear();
		turn.Scale((2, 2));
		turn.Rotate(10);
		turn.Translate((1, 1));
		shape.SetTransform(turn);
		Screen.SetTransform(turn);
		Screen.DrawShape(TexMan.CheckForTexture("SKY1"), false, shape);
		Screen.DrawShapeFill(Color(255, 0, 0), 1.0, shape);
		Canvas c = TexMan.GetCanvas("NAMESCNV");
		if (c != null) c.Clear(0, 0, 1, 1, 0);
		BrokenLines lines = SmallFont.BreakLines("two words", 10);
		if (lines.Count() > 0 && lines.StringWidth(0) > 0) Console.MidPrint(SmallFont, lines.StringAt(0));
	}
	override void RenderUnderlay(RenderEvent e) {}
}
class NamesBar : BaseStatusBar
{
	override void Draw(int state, double TicFrac)
	{
		DrawInventoryBar(InventoryBarState.Create(), (0, 0), 7, 0);
		DrawString(HUDFont.Create(SmallFont), "names", (0, 0));
		HUDMessageBase msg = null;
		AttachMessage(msg, 0);
	}
}
class NamesVest : BasicArmorPickup { Default { Armor.SaveAmount 100; Armor.SavePercent 50; Armor.MaxAbsorb 10; Armor.MaxFullAbsorb 5; } }
class NamesShard : BasicArmorBonus { Default { Armor.SaveAmount 1; Armor.MaxSaveAmount 200; Armor.SavePercent 33; Armor.MaxAbsorb 10; Armor.MaxFullAbsorb 2; Armor.MaxBonus 1; Armor.MaxBonusMax 20; } }
class NamesPiece : HexenArmor { Default { Health 2; Inventory.Amount 3; } }
class NamesHexenPlayer : PlayerPawn { Default { Player.HexenArmor 10, 20, 25, 15, 30; } }
)";

	// The armour properties of the script add-on once more, in DECORATE syntax. Script Default
	// blocks and DECORATE bodies are written differently, so a property has to be accepted in
	// both; a new one belongs in both texts.
	const char *const NamesDecorate = R"(
actor NamesDecorateVest : BasicArmorPickup
{
	Armor.SaveAmount 50
	Armor.SavePercent 25
	Armor.MaxAbsorb 8
	Armor.MaxFullAbsorb 4
}
actor NamesDecorateBonus : BasicArmorBonus
{
	Armor.SaveAmount 2
	Armor.MaxSaveAmount 150
	Armor.SavePercent 30
	Armor.MaxAbsorb 6
	Armor.MaxFullAbsorb 1
	Armor.MaxBonus 2
	Armor.MaxBonusMax 10
}
actor NamesDecoratePiece : HexenArmor
{
	Health 1
	Inventory.Amount 2
}
)";

	// Shows only that the names resolve and that the overrides fit what they override. The run
	// stops before a game starts, so what the names do is left to the running add-on further down.
	TEST_F(AddonNamesBinary, AnAddonCallingAndOverridingEveryNameCompilesWithNoMessage)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// Both lumps load in one run, which works because no class name of the one occurs in the
		// other.
		Write("KSCRIPT", NamesAddon);
		Write("DECORATE", NamesDecorate);
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_EQ(r.Status, 57) << r.Output;
		// The first letter is left off so that "Error" and "error" are both found; the search for
		// warnings does the same.
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("arning"), std::string::npos) << r.Output;
	}

	// Bits the engine's own player code tests, by the names add-ons use for them.
	struct FCheatBit
	{
		// The name as a script spells it; it is pasted into the generated script and also printed
		// as the label of its value.
		const char *Name;
		// The value the C++ side uses, which the number printed by the script is compared with.
		uint32_t Bit;
	};
	// The order of the rows is the order of the values in the printed line. The script's format,
	// its arguments and the expected text are all built by walking this table, so a row added here
	// is tested without further changes.
	const FCheatBit CheatBits[] = {
	    {"CF_NOCLIP", CF_NOCLIP},
	    {"CF_GODMODE", CF_GODMODE},
	    {"CF_NOVELOCITY", CF_NOVELOCITY},
	    {"CF_NOTARGET", CF_NOTARGET},
	    {"CF_FLY", CF_FLY},
	    {"CF_CHASECAM", CF_CHASECAM},
	    {"CF_FROZEN", CF_FROZEN},
	    {"CF_REVERTPLEASE", CF_REVERTPLEASE},
	    {"CF_STEPRIGHT", CF_STEPRIGHT},
	    {"CF_STEPLEFT", CF_STEPLEFT},
	    {"CF_FRIGHTENING", CF_FRIGHTENING},
	    {"CF_INSTANTWEAPSWITCH", CF_INSTANTWEAPSWITCH},
	    {"CF_TOTALLYFROZEN", CF_TOTALLYFROZEN},
	    {"CF_PREDICTING", CF_PREDICTING},
	    {"CF_INTERPVIEW", CF_INTERPVIEW},
	    {"CF_INTERPVIEWANGLES", CF_INTERPVIEWANGLES},
	    {"CF_NOFOVINTERP", CF_NOFOVINTERP},
	    {"CF_NOVIEWPOSINTERP", CF_NOVIEWPOSINTERP},
	    {"CF_EXTREMELYDEAD", CF_EXTREMELYDEAD},
	    {"CF_INFINITEAMMO", CF_INFINITEAMMO},
	    {"CF_BUDDHA2", CF_BUDDHA2},
	    {"CF_GODMODE2", CF_GODMODE2},
	    {"CF_BUDDHA", CF_BUDDHA},
	    {"CF_NOCLIP2", CF_NOCLIP2},
	};

	// What the running game shows: the cheat bits by name, a service found by part of its name,
	// and the player's armour after hits, from a handler of an add-on laid out as released ones
	// are. `version` is the root file's version line.
	void WriteRunningAddon(FModRunTest &test, const std::string &version)
	{
		// Builds a single Printf call whose line starts "cheats CF_NOCLIP=%d CF_GODMODE=%d". The
		// format must be complete before the first argument, hence two passes over the table; both
		// use the same order, or values would be printed under the wrong names.
		std::string cheats = "\t\tConsole.Printf(\"cheats";
		for (const FCheatBit &bit : CheatBits)
			cheats += std::string(" ") + bit.Name + "=%d";
		cheats += "\"";
		for (const FCheatBit &bit : CheatBits)
			cheats += std::string(", ") + bit.Name;
		cheats += ");\n";

		// The root file holds just the version line and the includes, and the included files carry
		// no version of their own. The handler lies one folder deeper than the service, so paths
		// of different depth are both followed from the root.
		test.Write("kscript.txt", version + "\n#include \"kscript/greeter/service.ks\"\n"
		                                    "#include \"kscript/greeter/deep/handler.ks\"\n");
		// The answer is put together from the arguments, so the printed text proves that they
		// arrived: "you" and 7 give "greeted you 7". OtherService is there to be passed over by
		// the search for "GREETER".
		test.Write(
		    "kscript/greeter/service.ks",
		    "class GreeterService : Service\n{\n"
		    "\toverride String GetString(String request, String stringArg, int intArg, double doubleArg, "
		    "Object objectArg, Name nameArg)\n\t{\n\t\treturn \"greeted \" .. request .. \" \" .. "
		    "intArg;\n\t}\n}\n"
		    "class OtherService : Service {}\n");
		// WorldLoaded prints the look-ups; WorldTick then plays the armour steps, one group per
		// tic, because the limit on saved damage counts per tic. Health and armour carry over from
		// step to step, so changing one hit changes all later numbers: from 100 and 100 the four
		// hits leave 92/88, 72/88, 64/76 and 36/64. In tic 5 the bonus comes first, then health
		// goes back to 100 and the armour to 0, so that the last hit meets the Hexen piece alone:
		// 20 less 4 saved leaves 84.
		test.Write(
		    "kscript/greeter/deep/handler.ks",
		    "class GreeterHandler : EventHandler\n{\n"
		    "\toverride void WorldLoaded(WorldEvent e)\n\t{\n" +
		        cheats +
		        "\t\tlet it = ServiceIterator.Find(\"GREETER\");\n"
		        "\t\tfor (let s = it.Next(); s != null; s = it.Next())\n"
		        "\t\t\tConsole.Printf(\"service %s: %s\", s.GetClassName(), s.GetString(\"you\", \"\", 7));\n"
		        "\t\tlet none = ServiceIterator.Find(\"nobody\");\n"
		        "\t\tConsole.Printf(\"no service %d\", none.Next() == null);\n"
		        "\t\tlet sec = players[0].mo.CurSector;\n"
		        "\t\tint touching = 0;\n"
		        "\t\tfor (int i = 0; i < level.lines.Size(); i++)\n"
		        "\t\t\tif (level.lines[i].frontsector == sec || level.lines[i].backsector == sec) "
		        "touching++;\n"
		        "\t\tbool listed = true;\n"
		        "\t\tfor (int i = 0; i < sec.lines.Size(); i++)\n"
		        "\t\t\tif (sec.lines[i].frontsector != sec && sec.lines[i].backsector != sec) listed = "
		        "false;\n"
		        "\t\tConsole.Printf(\"sector lines %d of %d, all its own %d\", sec.lines.Size(), touching, "
		        "listed);\n"
		        "\t\tbool doomplayer = false;\n"
		        "\t\tfor (int i = 0; i < AllActorClasses.Size(); i++)\n"
		        "\t\t\tif (AllActorClasses[i] == \"DoomPlayer\") doomplayer = true;\n"
		        "\t\tConsole.Printf(\"actor classes hold the player %d, all classes more %d\", doomplayer, "
		        "AllClasses.Size() > AllActorClasses.Size());\n"
		        "\t\tlet direct = Service.Find(\"GreeterService\");\n"
		        "\t\tConsole.Printf(\"direct %s\", direct != null ? direct.GetString(\"me\") : \"none\");\n"
		        "\t}\n"
		        "\tvoid Hit(Actor mo, int damage, String what)\n\t{\n"
		        "\t\tmo.DamageMobj(null, null, damage, 'None');\n"
		        "\t\tlet armor = BasicArmor(mo.FindInventory(\"BasicArmor\"));\n"
		        "\t\tConsole.Printf(\"%s: health %d armour %d\", what, mo.health, armor != null ? "
		        "armor.Amount : -1);\n"
		        "\t}\n"
		        "\toverride void WorldTick()\n\t{\n"
		        "\t\tlet mo = players[0].mo;\n"
		        "\t\tif (mo == null) return;\n"
		        "\t\tif (level.maptime == 2)\n\t\t{\n"
		        "\t\t\tmo.GiveInventory(\"ArmourVest\", 1);\n"
		        "\t\t\tHit(mo, 20, \"first\");\n"
		        "\t\t\tHit(mo, 20, \"same tic\");\n"
		        "\t\t}\n"
		        "\t\tif (level.maptime == 3) Hit(mo, 20, \"next tic\");\n"
		        "\t\tif (level.maptime == 4) Hit(mo, 40, \"capped\");\n"
		        "\t\tif (level.maptime == 5)\n\t\t{\n"
		        "\t\t\tmo.GiveInventory(\"ArmourShard\", 1);\n"
		        "\t\t\tlet armor = BasicArmor(mo.FindInventory(\"BasicArmor\"));\n"
		        "\t\t\tConsole.Printf(\"bonus: armour %d above %d\", armor.Amount, armor.BonusCount);\n"
		        "\t\t\tmo.A_SetHealth(100);\n"
		        "\t\t\tarmor.Amount = 0;\n"
		        "\t\t\tInventory(Actor.Spawn(\"ArmourPiece\", mo.pos)).CallTryPickup(mo);\n"
		        "\t\t\tHit(mo, 20, \"piece\");\n"
		        "\t\t}\n"
		        "\t}\n}\n");
		// Registers the handler by its class name. Without this line the class would compile but
		// its WorldLoaded and WorldTick would not be called, and none of the expected lines would
		// be printed.
		test.Write("MAPINFO", "gameinfo { AddEventHandlers = \"GreeterHandler\" }\n");
		// The armour in DECORATE: a suit that saves the first 5 points of a tic whole and half of
		// the rest, at most 12 points a tic; a bonus that raises the limit; a Hexen piece of 4
		// units (20 points) in slot 1.
		test.Write("DECORATE", "actor ArmourVest : BasicArmorPickup\n{\n\tArmor.SaveAmount 100\n"
		                       "\tArmor.SavePercent 50\n\tArmor.MaxAbsorb 12\n\tArmor.MaxFullAbsorb 5\n}\n"
		                       "actor ArmourShard : BasicArmorBonus\n{\n\tArmor.SaveAmount 10\n"
		                       "\tArmor.MaxSaveAmount 50\n\tArmor.MaxBonus 3\n\tArmor.MaxBonusMax 9\n}\n"
		                       "actor ArmourPiece : HexenArmor\n{\n\tHealth 1\n\tInventory.Amount 4\n}\n");
	}

	// The same add-on is run twice, with the version number bare and in quotes, and both runs must
	// give the same output.
	TEST_F(AddonNamesBinary, AnAddonOfTheReleasedShapeLoadsAndItsHandlerSeesTheNames)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *version : {"version 4.5", "version \"4.12\""})
		{
			WriteRunningAddon(*this, version);
			// This run enters a map, so the handler's events do happen, and its proper end is
			// status 0 instead of the 57 of a load alone. A failure stops the test here, since the
			// checks of the output would only repeat it.
			const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
			ASSERT_EQ(r.Status, 0) << version << "\n" << r.Output;

			// The expected line is made from the C++ constants. The cast to int matches the
			// script's %d, which would print a bit in the sign position as a negative number.
			std::string cheats = "cheats";
			for (const FCheatBit &bit : CheatBits)
				cheats += std::string(" ") + bit.Name + "=" + std::to_string(int(bit.Bit));
			// The newline ends the last value; without it an expected 4 would also be found at the
			// start of a printed 40.
			EXPECT_NE(r.Output.find(cheats + "\n"), std::string::npos) << r.Output;

			// Only the one class whose name holds the text, in any case, answering through its
			// override; Service.Find takes the class itself.
			EXPECT_NE(r.Output.find("service GreeterService: greeted you 7\n"), std::string::npos)
			    << r.Output;
			EXPECT_EQ(r.Output.find("service OtherService"), std::string::npos) << r.Output;
			// A search without a match still gives an iterator, whose first Next is null; the
			// comparison prints as 1.
			EXPECT_NE(r.Output.find("no service 1\n"), std::string::npos) << r.Output;
			// The script passes only "me" here, so the 0 is the default of intArg.
			EXPECT_NE(r.Output.find("direct greeted me 0\n"), std::string::npos) << r.Output;
			// A sector's lines as scripts read them are the ones the level's lines give it.
			const size_t lines = r.Output.find("sector lines ");
			// The position is added to the text's pointer next, so a line that was not found has
			// to stop the test first.
			ASSERT_NE(lines, std::string::npos) << r.Output;
			int listed = 0, touching = 0, own = 0;
			ASSERT_EQ(std::sscanf(r.Output.c_str() + lines, "sector lines %d of %d, all its own %d", &listed,
			                      &touching, &own),
			          3);
			// With no lines at all the other two checks would pass by themselves: 0 equals 0, and
			// the script's flag starts as true and is cleared only inside its loop.
			EXPECT_GT(listed, 0);
			// The script counts touching by going through all lines of the level, and one with the
			// sector on both sides adds 1, not 2. A list that held such a line twice would
			// therefore come out longer.
			EXPECT_EQ(listed, touching);
			// Equal counts alone could hide a foreign line standing in for one of the sector's
			// own; this flag says that each listed line has the sector in front or behind.
			EXPECT_EQ(own, 1);
			// DoomPlayer has to be among the actor classes, and the list of all classes has to be
			// the longer one, as it also holds classes that are not actors, such as the services.
			EXPECT_NE(r.Output.find("actor classes hold the player 1, all classes more 1\n"),
			          std::string::npos)
			    << r.Output;

			// 20 points: 5 whole, then half of 15 (7): 12 saved, which is also the tic's most.
			EXPECT_NE(r.Output.find("first: health 92 armour 88\n"), std::string::npos) << r.Output;
			// The same tic: the most is reached, nothing more is saved.
			EXPECT_NE(r.Output.find("same tic: health 72 armour 88\n"), std::string::npos) << r.Output;
			// A new tic saves again.
			EXPECT_NE(r.Output.find("next tic: health 64 armour 76\n"), std::string::npos) << r.Output;
			// 40 points would save 5 + 17; the most of 12 holds.
			EXPECT_NE(r.Output.find("capped: health 36 armour 64\n"), std::string::npos) << r.Output;
			// The bonus adds nothing above its own limit of 50, but raises the limit by 3.
			EXPECT_NE(r.Output.find("bonus: armour 64 above 3\n"), std::string::npos) << r.Output;
			// The piece's 20 points save 20 percent of the hit.
			EXPECT_NE(r.Output.find("piece: health 84 armour 0\n"), std::string::npos) << r.Output;
			// Looked for after the checks of single lines and in each of the two runs, so it also
			// catches errors printed while the map was running, not just those of the load.
			EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		}
	}
} // namespace
