// What the player carries in the running program: the game definition's class becomes the body
// with its start items, the weapon keys change weapons through the net commands, and a picked-up
// item leaves the world until it is dropped again.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "roommap.h"
#include "savedlevel.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	// Prints, every 10 tics, the body's class, the weapon in hand and what it carries; and once
	// a Shotgun lies in front of it, where the shotgun is: its owner, whether the block walk around
	// the body finds it, and its links.
	const char *const ProbeMod = R"(version "4.13"
class CarryProbe : Thinker
{
	Actor gun;

	static bool Near(Actor pawn, Actor thing)
	{
		let it = BlockThingsIterator.Create(pawn, 64);
		while (it.Next())
		{
			if (it.thing == thing) return true;
		}
		return false;
	}

	override void Tick()
	{
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		if (level.maptime == 100)
			gun = Actor.Spawn("Shotgun", (pawn.pos.x + 48 * cos(pawn.angle), pawn.pos.y + 48 * sin(pawn.angle), pawn.pos.z));
		// EXTRA
		if ((level.maptime % 10) != 5) return;
		String inv = "";
		for (Actor held = pawn.Inv; held != null; held = held.Inv)
			inv.AppendFormat(" %s:%d", held.GetClassName(), Inventory(held).Amount);
		let ready = pawn.player.ReadyWeapon;
		String text = String.Format("carry %d %s ready %s inv%s", level.maptime, pawn.GetClassName(),
		                            ready != null ? ready.GetClassName() : 'none', inv);
		if (gun != null)
		{
			let item = Inventory(gun);
			text.AppendFormat(" gun owner %s near %d unlinked %d", item.Owner != null ? item.Owner.GetClassName() : 'none',
			                  Near(pawn, gun), gun.bNoSector && gun.bNoBlockmap);
		}
		Console.Printf("%s", text);
	}
}
class CarryProbeStarter : TechPillar replaces TechPillar
{
	override void BeginPlay()
	{
		Super.BeginPlay();
		if (ThinkerIterator.Create("CarryProbe").Next() == null) new("CarryProbe");
	}
}
)";

	// The probe with two items the inventory bar shows, carried from the first tic: the
	// selection walks those and not the weapons and ammunition.
	std::string BarItemsMod()
	{
		std::string mod = ProbeMod;
		mod.replace(mod.find("// EXTRA"), 8,
		            "if (level.maptime == 1) { pawn.GiveInventory(\"BarFlask\", 1); "
		            "pawn.GiveInventory(\"BarMap\", 3); }");
		return mod + R"(class BarFlask : Inventory
{
	Default { Tag "Flask"; Inventory.MaxAmount 5; +INVENTORY.INVBAR }
}
class BarMap : BarFlask
{
	Default { Tag "Map"; }
}
)";
	}

	class PlayerInventoryBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;

		void SetUp() override
		{
			const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
			Home = testsupport::MakeHome("tarvex_carry_");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		testsupport::FCommandResult Run(const std::string &args, const std::string &script)
		{
			std::ofstream(Home / "run.cfg") << script << "\n";
			return testsupport::FProgramRun("-iwad freedoom2.wad -nosound " + args + " -exec run.cfg")
			    .Home(Home)
			    .Run();
		}

		void WriteMod(const std::string &folder, const std::string &name, const std::string &text)
		{
			std::filesystem::create_directories(Home / folder);
			std::ofstream(Home / folder / name) << text;
		}

		// The probe's line for maptime `tic`, without its "carry N " head; empty when missing.
		static std::string LineAt(const std::string &output, int tic)
		{
			const std::string head = "carry " + std::to_string(tic) + " ";
			std::istringstream in(output);
			for (std::string line; std::getline(in, line);)
			{
				if (line.rfind(head, 0) == 0) return line.substr(head.size());
			}
			return "";
		}
	};

	// On freedoom2 MAP01 the body is the game definition's DoomPlayer with the fist, the pistol
	// in hand and 50 bullets. The number keys and weapnext change weapons; a shotgun walked
	// over is picked up, leaves the world and comes into the hand; dropped, it is back in the
	// world and the best weapon left comes up.
	TEST_F(PlayerInventoryBinary, Map01BodyStartsArmedSwitchesWeaponsAndCarriesItemsOutOfTheWorld)
	{
		WriteMod("probe", "KSCRIPT", ProbeMod);
		const auto r = Run("-file probe +map MAP01 +i_timescale 100000",
		                   "wait 2; playerclasses\nwait 10; slot 1\nwait 50; weapnext\nwait 95; +forward\n"
		                   "wait 110; -forward\nwait 145; weapprev\nwait 290; drop Shotgun\nwait 350; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("  0: Class = DoomPlayer, Name = Marine\n"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("aborted"), std::string::npos) << r.Output;
		struct Expect
		{
			int Tic;
			const char *Line;
		};
		const Expect expected[] = {
		    {5, "DoomPlayer ready Pistol inv Pistol:1 Fist:1 Clip:50"},
		    // slot 1 at tic 10: the pistol goes down and the fist comes up.
		    {45, "DoomPlayer ready Fist inv Pistol:1 Fist:1 Clip:50"},
		    // weapnext at tic 50: from the fist in slot 1 to the pistol in slot 2.
		    {85, "DoomPlayer ready Pistol inv Pistol:1 Fist:1 Clip:50"},
		    // walked over at tic 95 to 110, the shotgun comes to hand; weapprev at tic 145 goes back
		    // to the pistol.
		    {135,
		     "DoomPlayer ready Shotgun inv Shotgun:1 Shell:8 Pistol:1 Fist:1 Clip:50 gun owner DoomPlayer "
		     "near 0 unlinked 1"},
		    {185,
		     "DoomPlayer ready Pistol inv Shotgun:1 Shell:8 Pistol:1 Fist:1 Clip:50 gun owner DoomPlayer "
		     "near 0 unlinked 1"},
		};
		for (const Expect &e : expected)
			EXPECT_EQ(LineAt(r.Output, e.Tic), e.Line) << "maptime " << e.Tic << "\n" << r.Output;
		// drop at tic 290 while the pistol is in hand: the shotgun lies in the world again, by the
		// player. The command lands some tics after its wait (later under the sanitizer), so the
		// first line that shows it dropped is the one to read.
		std::string dropped;
		for (int tic = 295; tic <= 345 && dropped.empty(); tic += 10)
		{
			const std::string line = LineAt(r.Output, tic);
			if (line.find("gun owner None") != std::string::npos) dropped = line;
		}
		EXPECT_EQ(
		    dropped,
		    "DoomPlayer ready Pistol inv Shell:8 Pistol:1 Fist:1 Clip:50 gun owner None near 1 unlinked 0")
		    << r.Output;
	}

	// A game definition's class list: a name that is no class is reported and left out, and the
	// class that remains starts with its own start items. The first weapon listed is in hand,
	// and start weapons bring no ammunition of their own.
	TEST_F(PlayerInventoryBinary, TheGameDefinitionsPlayerClassStartsWithItsOwnItems)
	{
		WriteMod("scout", "MAPINFO",
		         "gameinfo\n{\n\tplayerclasses = \"NoSuchScout\", \"CarryTestScout\"\n}\n");
		WriteMod("scout", "KSCRIPT", std::string(ProbeMod) + R"(
class CarryTestScout : DoomPlayer
{
	Default
	{
		Player.DisplayName "Scout";
		Player.StartItem "Shotgun";
		Player.StartItem "Chaingun";
		Player.StartItem "Clip", 7;
	}
}
)");
		const auto r =
		    Run("-file scout +map MAP01 +i_timescale 100000", "wait 2; playerclasses\nwait 20; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Unknown player class 'NoSuchScout'\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("  0: Class = CarryTestScout, Name = Scout\n"), std::string::npos)
		    << r.Output;
		EXPECT_EQ(r.Output.find("  1: Class"), std::string::npos) << r.Output;
		EXPECT_EQ(LineAt(r.Output, 5), "CarryTestScout ready Shotgun inv Shotgun:1 Chaingun:1 Clip:7")
		    << r.Output;
	}

	// Using a weapon the player does not have, or a slot without weapons, changes nothing. An
	// emptied pistol is not chosen by its key, and firing it dry brings up the fist.
	TEST_F(PlayerInventoryBinary, EmptyOrMissingWeaponsAreNotChosen)
	{
		std::string mod = ProbeMod;
		mod.replace(mod.find("// EXTRA"), 8,
		            "if (level.maptime == 20) Inventory(pawn.FindInventory(\"Clip\")).Amount = 0;");
		WriteMod("probe", "KSCRIPT", mod);
		const auto r =
		    Run("-file probe +map MAP01 +i_timescale 100000",
		        "wait 2; use Chaingun; slot 7\nwait 30; +attack\nwait 80; -attack; slot 2\nwait 100; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(LineAt(r.Output, 25), "DoomPlayer ready Pistol inv Pistol:1 Fist:1 Clip:0") << r.Output;
		EXPECT_EQ(LineAt(r.Output, 75), "DoomPlayer ready Fist inv Pistol:1 Fist:1 Clip:0") << r.Output;
		EXPECT_EQ(LineAt(r.Output, 95), "DoomPlayer ready Fist inv Pistol:1 Fist:1 Clip:0") << r.Output;
	}

	// PickNewWeapon from a script: with a weapon in hand the best one with ammunition becomes
	// the pending weapon and comes up in its place; an ammunition type picks a weapon it feeds
	// first.
	TEST_F(PlayerInventoryBinary, PickNewWeaponGoesToTheBestWeaponOrOneTheAmmunitionFeeds)
	{
		std::string mod = ProbeMod;
		mod.replace(mod.find("// EXTRA"), 8,
		            "if (level.maptime == 20) pawn.GiveInventory(\"Shotgun\", 1);\n"
		            "\t\tif (level.maptime == 30) Console.Printf(\"picked %s\", "
		            "pawn.PickNewWeapon(null).GetClassName());\n"
		            "\t\tif (level.maptime == 80) Console.Printf(\"picked for clips %s\", "
		            "pawn.PickNewWeapon(\"Clip\").GetClassName());");
		WriteMod("probe", "KSCRIPT", mod);
		const auto r = Run("-file probe +map MAP01 +i_timescale 100000", "wait 140; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(LineAt(r.Output, 25),
		          "DoomPlayer ready Pistol inv Shotgun:1 Shell:8 Pistol:1 Fist:1 Clip:50")
		    << r.Output;
		EXPECT_NE(r.Output.find("picked Shotgun\n"), std::string::npos) << r.Output;
		EXPECT_EQ(LineAt(r.Output, 75),
		          "DoomPlayer ready Shotgun inv Shotgun:1 Shell:8 Pistol:1 Fist:1 Clip:50")
		    << r.Output;
		EXPECT_NE(r.Output.find("picked for clips Pistol\n"), std::string::npos) << r.Output;
		// The probe's own shotgun lies in the world from tic 100.
		EXPECT_EQ(LineAt(r.Output, 125),
		          "DoomPlayer ready Pistol inv Shotgun:1 Shell:8 Pistol:1 Fist:1 Clip:50 "
		          "gun owner None near 1 unlinked 0")
		    << r.Output;
	}

	// The record's natives from a script: the name cut by characters, the slots held, a view
	// change through the net command clamped to 179, the log text printed, and a dead player
	// brought back with the pistol raised.
	TEST_F(PlayerInventoryBinary, PlayerInfoNativesActOnTheRecord)
	{
		WriteMod("info", "KSCRIPT", R"(version "4.13"
class InfoProbe : Thinker
{
	override void Tick()
	{
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		let player = pawn.player;
		if (level.maptime == 5)
		{
			String name = player.GetUserName();
			Console.Printf("info name %d %s %s", name.Length() > 0, player.GetUserName(name.CodePointCount()) == name ? "whole" : "cut",
			               player.GetUserName(1) == name.Left(1) .. "..." ? "cut" : "whole");
			Console.Printf("info slots %d %d %d %d %d", player.HasWeaponsInSlot(1), player.HasWeaponsInSlot(2),
			               player.HasWeaponsInSlot(3), player.HasWeaponsInSlot(10), player.HasWeaponsInSlot(-1));
			player.SetFOV(200);
			player.SetLogText("a note for the log");
			pawn.DamageMobj(null, null, 1000, 'None');
		}
		if (level.maptime == 20)
		{
			Console.Printf("info fov %d", int(player.DesiredFOV));
			double big = 1e300;
			player.SetFOV(big * big - big * big);
		}
		if (level.maptime == 30) Console.Printf("info fov after nan %d", int(player.DesiredFOV));
		if (level.maptime == 40)
		{
			Console.Printf("info dead %d %d", player.playerstate, player.health);
			bool back = player.Resurrect();
			Console.Printf("info back %d %d %d %d", back, player.playerstate, player.health, pawn.health);
		}
		if (level.maptime == 70)
			Console.Printf("info ready %s %d", player.ReadyWeapon.GetClassName(), int(player.FindPSprite(PSP_WEAPON).y));
	}
}
class InfoProbeStarter : TechPillar replaces TechPillar
{
	override void BeginPlay()
	{
		Super.BeginPlay();
		if (ThinkerIterator.Create("InfoProbe").Next() == null) new("InfoProbe");
	}
}
)");
		const auto r = Run("-file info +map MAP01 +i_timescale 100000", "wait 80; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		for (const char *line : {"info name 1 whole cut\n", "info slots 1 1 0 0 0\n", "a note for the log\n",
		                         "info fov 179\n", "info fov after nan 179\n", "info dead 1 0\n",
		                         "info back 1 0 100 100\n", "info ready Pistol 32\n"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
	}
	// A player's hitscan aim: a target just off the straight line is found by the trace 5.625
	// degrees aside; with free look and no auto-aim wanted only the straight trace runs.
	TEST_F(PlayerInventoryBinary, BulletSlopeTriesTheSidesUnlessFreeLookWantsNoAutoAim)
	{
		testsupport::WriteRoomMap(Home / "room.wad", 1024, {{1, 64, 512}, {9001, 64, 64}});
		WriteMod("aim", "KSCRIPT", R"(version "4.13"
class AimDummy : Actor
{
	Default { Health 1000; Radius 16; Height 56; +SOLID +SHOOTABLE }
	States { Spawn: TNT1 A -1; Stop; }
}
class AimProbe : MapSpot replaces MapSpot
{
	override void Tick()
	{
		Super.Tick();
		if (level.maptime != 3) return;
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		pawn.angle = 0;
		Spawn("AimDummy", (pawn.pos.x + 300, pawn.pos.y + 30, pawn.pos.z));
		FTranslatedLineTarget t;
		pawn.BulletSlope(t);
		Console.Printf("aim %s", t.linetarget != null ? t.linetarget.GetClassName() : 'none');
	}
}
)");
		for (const char *rule : {"", " +sv_noautoaim true"})
		{
			const auto r = Run(std::string("-file room.wad aim +map MAP01") + rule, "wait 8; quit");
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find(*rule != 0 ? "aim None\n" : "aim AimDummy\n"), std::string::npos)
			    << rule << r.Output;
		}
	}
	// The inventory selection walks the items the bar shows, never the weapons or the bullets;
	// a selected item is queried, used (the first use after a select only shuts the bar it
	// opened; the bullets have no use anyway and stay) and dropped, which leaves nothing selected.
	TEST_F(PlayerInventoryBinary, TheInventorySelectionMovesIsQueriedUsedAndDropped)
	{
		WriteMod("probe", "KSCRIPT", BarItemsMod());
		const auto r =
		    Run("-file probe +map MAP01 +i_timescale 100000",
		        "wait 10; invnext; invquery\nwait 14; invnext; invquery\nwait 18; invprev; invquery\n"
		        "wait 22; select Clip; invquery\nwait 26; invuse\nwait 30; invdrop\n"
		        "wait 80; invquery; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		size_t at = 0;
		// Without a selection the first item of the bar is taken (the newest carried comes first).
		for (const char *line : {"Map (3x)\n", "Flask (1x)\n", "Map (3x)\n", "Bullets (50x)\n"})
		{
			at = r.Output.find(line, at);
			ASSERT_NE(at, std::string::npos) << line << r.Output;
			at++;
		}
		EXPECT_EQ(LineAt(r.Output, 25),
		          "DoomPlayer ready Pistol inv BarMap:3 BarFlask:1 Pistol:1 Fist:1 Clip:50")
		    << r.Output;
		// The drop is a net command: the local commands run ahead of the game by as much as the
		// machine's pace gives them, so it is looked for well after the tic it was typed in.
		EXPECT_EQ(LineAt(r.Output, 75), "DoomPlayer ready Pistol inv BarMap:3 BarFlask:1 Pistol:1 Fist:1")
		    << r.Output;
		EXPECT_EQ(r.Output.find("Bullets (50x)", r.Output.find("carry 25 ")), std::string::npos) << r.Output;
	}

	// An item a script destroys while it is carried leaves its owner's list with it: the rest of
	// the inventory stays carried and the weapon goes on working.
	TEST_F(PlayerInventoryBinary, ACarriedItemDestroyedByAScriptLeavesTheRestCarried)
	{
		std::string mod = BarItemsMod();
		mod.replace(
		    mod.find("pawn.GiveInventory(\"BarMap\", 3); }"), 34,
		    "pawn.GiveInventory(\"BarMap\", 3); }\n"
		    "\t\tif (level.maptime == 12) { let flask = pawn.FindInventory(\"BarFlask\"); if (flask != null) "
		    "flask.Destroy(); }");
		WriteMod("probe", "KSCRIPT", mod);
		const auto r = Run("-file probe +map MAP01 +i_timescale 100000",
		                   "wait 20; +attack\nwait 40; -attack\nwait 80; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		EXPECT_EQ(LineAt(r.Output, 5),
		          "DoomPlayer ready Pistol inv BarMap:3 BarFlask:1 Pistol:1 Fist:1 Clip:50")
		    << r.Output;
		EXPECT_EQ(LineAt(r.Output, 15), "DoomPlayer ready Pistol inv BarMap:3 Pistol:1 Fist:1 Clip:50")
		    << r.Output;
		// The shots of the held trigger come out of the same carried clip.
		const std::string later = LineAt(r.Output, 75);
		EXPECT_EQ(later.rfind("DoomPlayer ready Pistol inv BarMap:3 Pistol:1 Fist:1 Clip:", 0), 0u)
		    << r.Output;
		EXPECT_NE(later, "DoomPlayer ready Pistol inv BarMap:3 Pistol:1 Fist:1 Clip:50") << r.Output;
	}

	// A cycled weapon and a cycled item show their names on the status bar for a moment, the
	// weapon's lower, each under its own id; with the CVar's bit off the weapon shows none. The
	// messages are read back from the saves, where the status bar keeps them.
	TEST_F(PlayerInventoryBinary, CycledWeaponsAndItemsShowTheirNamesOnTheStatusBar)
	{
		WriteMod("probe", "KSCRIPT", BarItemsMod());
		const auto r = Run("-file probe +map MAP01",
		                   "wait 2; weapnext\nwait 4; save a\nwait 6; invnext\nwait 8; save b\n"
		                   "wait 100; displaynametags 1; weapnext\nwait 102; save c\nwait 160; quit");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const auto shown = [&](const char *save)
		{
			return testsupport::SavedLevelObjects(
			    Home / ".config/tarvex/savegames/doom.freedoom.phase2" / (std::string(save) + ".kds"),
			    "map01", "HUDMessageFadeOut",
			    "\"%x %.1f %s %d\" % (o[\"sbarid\"], o[\"top\"], o[\"sourcetext\"], o[\"textcolor\"])");
		};
		// "WEPN" and "SINV", the newest first; Freedoom's own patch names the fist in lower case.
		EXPECT_EQ(shown("a"), "4e504557 0.9 fist 5\n");
		EXPECT_EQ(shown("b"), "564e4953 0.8 Map 5\n4e504557 0.9 fist 5\n");
		EXPECT_EQ(shown("c"), "");
	}

	// A dying monster lets fall what its class drops, where it stood and marked as dropped: the
	// zombie's clip, the sergeant's shotgun. The dropped clip gives half its bullets.
	TEST_F(PlayerInventoryBinary, KilledMonstersDropTheirItemsAndADroppedClipGivesHalf)
	{
		WriteMod("drops", "KSCRIPT", R"(version "4.13"
class DropProbe : EventHandler
{
	override void WorldTick()
	{
		Actor pawn = players[0].mo;
		if (level.maptime == 5)
		{
			Actor z = Actor.Spawn("ZombieMan", pawn.pos + (0, 0, 0));
			Actor s = Actor.Spawn("ShotgunGuy", pawn.pos + (160, 0, 0));
			z.DamageMobj(null, null, 1000, 'None');
			s.DamageMobj(null, null, 1000, 'None');
		}
		if (level.maptime == 90)
		{
			let it = ThinkerIterator.Create("Inventory");
			Inventory a, clip;
			while ((a = Inventory(it.Next())) != null)
			{
				if (!a.bDropped) continue;
				Console.Printf("dropped %s owned %d", a.GetClassName(), a.Owner != null);
				if (a is "Clip") clip = a;
			}
			if (clip != null) clip.CallTryPickup(pawn);
			Console.Printf("bullets %d", pawn.CountInv("Clip"));
		}
	}
}
)");
		WriteMod("drops", "MAPINFO", "gameinfo { AddEventHandlers = \"DropProbe\" }\n");
		const auto r = Run("-file drops +map MAP01", "wait 95; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("dropped Shotgun owned 0\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("dropped Clip owned 0\n"), std::string::npos) << r.Output;
		// 50 and half of a clip's 10.
		EXPECT_NE(r.Output.find("bullets 55\n"), std::string::npos) << r.Output;
	}
} // namespace
