// Sector and line specials in the running program: a health special reaches the line's health
// group, a floor rising under a linked-portal ceiling goes on past it, and a damaging floor that
// hits its terrain splashes; a projectile launched from a spot is heard as it leaves.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "modrun.h"
#include "skipunlessci.h"
#include "roommapprobe.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	using testsupport::ReplaceOnce;

	// The tests start the real program on this game file, so each of them asks for it before it
	// builds anything.
	bool HaveFreedoom2()
	{
		return std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR "/") + "freedoom2.wad");
	}
} // namespace

TEST(WorldSpecialsBinary, LineSetHealthSetsTheHealthGroupOfItsLines)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	std::string map = testsupport::RoomWithBoxesTextMap({});
	// Both walls get id 7 and health group 3 and start at 100, so a 5 on both lines and on the
	// group shows that the special reached all three.
	for (const char *wall : {"v1 = 0; v2 = 1;", "v1 = 1; v2 = 2;"})
		ReplaceOnce(map, wall, std::string(wall) + " id = 7; health = 100; healthgroup = 3;");
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 1) return;
		level.ExecuteSpecial(150, null, null, false, 7, 5);
		Console.Printf("health %d %d group %d", level.lines[0].GetHealth(), level.lines[1].GetHealth(),
			level.FindHealthGroup(3).health);
	}
}
)";
	// The map must run past the tic the probe acts on: it prints at tic 1, and the run waits 3.
	const auto r = testsupport::RunMapWithProbe("tarvex_linehealth_", map, probe, "wait 3");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The newline is part of the text searched for, so a longer number such as 50 could not pass
	// for the 5.
	EXPECT_NE(r.Output.find("health 5 5 group 5\n"), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, AFloorRisesThroughALinkedPortalCeiling)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The room's ceiling (128) is a linked portal into box 1 above it; the player waits in box 2.
	std::string map = testsupport::RoomWithBoxesTextMap(
	    {"special = 57; arg0 = 1; arg1 = 6; arg2 = 1; arg3 = 1;", ""}, "", {{1, 732, 32}});
	// The box's line and this wall of the room name the same portal type and number and differ in
	// the last argument, which makes them the two ends of one portal.
	ReplaceOnce(map, "v1 = 0; v2 = 1;", "v1 = 0; v2 = 1; special = 57; arg0 = 1; arg1 = 6; arg2 = 1;");
	// Raises the floor by 200 from 0, well past the ceiling at 128. Speed 64 is 8 units a tic, so
	// it takes 25 tics from tic 2, inside the 40 waited for. Heights are printed only when they
	// change, and the check needs only the last one.
	const std::string probe = R"(class Probe : EventHandler
{
	double last;
	override void WorldTick()
	{
		let room = level.sectors[0];
		if (level.maptime == 1)
			Console.Printf("ceiling linked %d", room.PortalIsLinked(1));
		if (level.maptime == 2) level.ExecuteSpecial(23, null, null, false, 1, 64, 200);
		if (level.maptime > 2 && room.CenterFloor() != last) Console.Printf("floor %.0f", room.CenterFloor());
		last = room.CenterFloor();
	}
}
)";
	const auto r = testsupport::RunMapWithProbe("tarvex_portalfloor_", map, probe, "wait 40");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("ceiling linked 1\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("floor 200\n"), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, ADamagingFloorWithTheTerrainEffectSplashes)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// Ties a floor texture to a liquid terrain whose splash spawns the probe's own actor class, so
	// that splashes can be counted by class.
	const std::string terrain = "splash Probe { smallclass ProbeSplash baseclass ProbeSplash }\n"
	                            "terrain ProbeWet { splash Probe liquid }\n"
	                            "floor FLOOR0_1 ProbeWet\n";
	// The splash actor's only frame lasts forever, so one spawned on any earlier tic is still
	// there to be counted at tic 6.
	const std::string probe = R"(class ProbeSplash : Actor { States { Spawn: TNT1 A -1; Stop; } }
class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 6) return;
		int splashes = 0;
		let it = ThinkerIterator.Create("ProbeSplash");
		while (it.Next() != null) splashes++;
		Console.Printf("splashes %d", splashes);
	}
}
)";
	// The two runs differ only in the terrain key; the run without it shows that plain floor
	// damage makes no splash.
	for (bool effect : {false, true})
	{
		const std::string keys = std::string("damageamount = 1; damageinterval = 1;") +
		                         (effect ? " damageterraineffect = true;" : "");
		const auto r =
		    testsupport::RunMapWithProbe("tarvex_terraineffect_", testsupport::RoomWithBoxesTextMap({}, keys),
		                                 probe, "wait 8", "", {{"TERRAIN", terrain}});
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t at = r.Output.find("splashes ");
		ASSERT_NE(at, std::string::npos) << r.Output;
		// "splashes 0" and its newline are 11 characters. Any other count passes as a splash, as
		// the exact number is not what is tested.
		EXPECT_EQ(r.Output.compare(at, 11, "splashes 0\n") != 0, effect) << r.Output;
	}
}

TEST(WorldSpecialsBinary, ScriptsMovePlanesAndReadTheSectorsEffects)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// A script's own mover steps the box's floor (32) up by 8 a tic to 56, and its ceiling (96)
	// down to 80; an engine floor raised by a special shows in the room's floor slot.
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		let room = level.sectors[0];
		let box = level.sectors[1];
		if (level.maptime == 1)
		{
			level.ExecuteSpecial(23, null, null, false, 1, 8, 16);
			let mover = room.floordata;
			Console.Printf("room floordata %s %d %d ceiling %d group %d", mover.GetClassName(),
				mover.GetSector().Index(), mover.m_Sector.Index(), room.ceilingdata == null, room.PortalGroup);
		}
		if (level.maptime >= 1 && level.maptime <= 5)
		{
			int f = box.MoveFloor(8, -56, -1, 1, false);
			int c = box.MoveCeiling(8, 80, -1, -1, false);
			Console.Printf("step %d %d floor %.0f ceiling %.0f", f, c, box.CenterFloor(), box.CenterCeiling());
		}
	}
}
)";
	// In the probe the floor's target is -56 because a floor plane stores its height negated,
	// while the ceiling's target of 80 is given as it is. The directions are 1 for up and -1 for
	// down.
	const auto r = testsupport::RunMapWithProbe("tarvex_scriptmover_",
	                                            testsupport::RoomWithBoxesTextMap({""}), probe, "wait 8");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("room floordata Floor 0 0 ceiling 1 group 0\n"), std::string::npos) << r.Output;
	// A step returns 0 while the plane is still under way and 2 once it is at its target. The
	// ceiling goes 96, 88, 80 and arrives on the second step; the floor goes 32, 40, 48, 56 and
	// arrives on the third.
	EXPECT_NE(r.Output.find("step 0 0 floor 40 ceiling 88\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("step 0 2 floor 48 ceiling 80\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("step 2 2 floor 56 ceiling 80\n"), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, AHandlerHearsOfALockedLineBeforeItsLock)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The box's line lowers the room's floor and wants the red keycard, which the player lacks:
	// a handler that cancels the first try spares the locked message, the second try gets it.
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldLinePreActivated(WorldEvent e)
	{
		Console.Printf("pre %d", level.maptime);
		if (level.maptime == 2) e.ShouldActivate = false;
	}
	override void WorldTick()
	{
		if (level.maptime != 2 && level.maptime != 4) return;
		bool done = level.sectors[1].lines[0].Activate(players[0].mo, 0, SPAC_Cross);
		Console.Printf("tried %d %d", level.maptime, done);
	}
}
)";
	// The lock number sits on a line that the player may cross, so the only thing that can stop
	// the second try is the missing key.
	const auto r = testsupport::RunMapWithProbe(
	    "tarvex_lockedpre_",
	    testsupport::RoomWithBoxesTextMap(
	        {"special = 20; arg0 = 1; arg1 = 8; arg2 = 16; playercross = true; locknumber = 1;"}),
	    probe, "wait 8");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// One search for both lines proves that nothing was printed between them, the locked message
	// included.
	const size_t first = r.Output.find("pre 2\ntried 2 0\n");
	const size_t second = r.Output.find("pre 4\n");
	const size_t locked = r.Output.find("Only the red keycard works this.");
	ASSERT_NE(first, std::string::npos) << r.Output;
	ASSERT_NE(second, std::string::npos) << r.Output;
	EXPECT_NE(locked, std::string::npos) << r.Output;
	// find() returns the first occurrence, so a position behind the second "pre" also means that
	// the cancelled try printed no message.
	EXPECT_GT(locked, second) << r.Output;
	// The second try fails as well: the handler let it through, but the lock did not.
	EXPECT_NE(r.Output.find("tried 4 0\n"), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, ScriptsOverrideTheTeleportAndSecretHooks)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// A thing that refuses teleports past x 200 and is told of the others, and a player class
	// frozen 5 tics by a teleport that keeps its found secrets quiet.
	const std::string probe = R"(class Jumper : Actor
{
	override bool PreTeleport(Vector3 destpos, double destangle, int flags)
	{
		Console.Printf("pre %.0f", destpos.x);
		return destpos.x < 200;
	}
	override void PostTeleport(Vector3 destpos, double destangle, int flags)
	{
		Console.Printf("post %.0f", pos.x);
	}
	States { Spawn: TNT1 A -1; Stop; }
}
class ProbePlayer : DoomPlayer
{
	override int GetTeleportFreezeTime() { return 5; }
	override bool OnGiveSecret(bool printmsg, bool playsound)
	{
		Console.Printf("secret %d %d", printmsg, playsound);
		return false;
	}
}
class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let j = Actor.Spawn("Jumper", (64, 256, 0));
		Console.Printf("far %d", j.Teleport((300, 256, 0), 0, 0));
		Console.Printf("near %d", j.Teleport((150, 256, 0), 0, 0));
		let mo = players[0].mo;
		mo.Teleport((256, 128, 0), 0, 1);
		Console.Printf("frozen %d", mo.reactiontime);
		mo.GiveSecret();
		Console.Printf("found %d", level.found_secrets);
	}
}
)";
	// The last argument adds the player class to the game info, so that the pawn in the map is a
	// ProbePlayer and its overrides are the ones called.
	const auto r =
	    testsupport::RunMapWithProbe("tarvex_teleporthooks_", testsupport::RoomWithBoxesTextMap({}), probe,
	                                 "wait 6", "", {}, "PlayerClasses = \"ProbePlayer\"");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The refused jump to x 300 shows "pre" but no "post", and the call returns 0; the one to x
	// 150 runs both hooks, and by the second the thing has already moved.
	EXPECT_NE(r.Output.find("pre 300\nfar 0\npre 150\npost 150\nnear 1\n"), std::string::npos) << r.Output;
	// The hook's false only silences the message: the secret is still counted, and the freeze time
	// lands in the pawn's reaction time.
	EXPECT_NE(r.Output.find("frozen 5\nsecret 1 1\nfound 1\n"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("You have found a secret area!"), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, ScriptsFindTheNeighbourWithASpecial)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The rooms are sectors 0 and 1, and only the second has special 26. The helper's map has no
	// player, so a start is added that is valid for each skill.
	const std::string map =
	    testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
	                                "heightfloor = 0; heightceiling = 128; special = 26;") +
	    "thing { x = 64.0; y = 64.0; type = 1; skill1 = true; skill2 = true; skill3 = true; "
	    "skill4 = true; skill5 = true; single = true; }\n";
	// The search goes on behind the sector it is given: from null it finds the neighbour, from
	// that neighbour it must come to an end, and special 27 finds nothing at all.
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 1) return;
		let west = level.sectors[0];
		let found = west.NextSpecialSector(26, null);
		Console.Printf("next %d %d %d", found ? found.Index() : -1, west.NextSpecialSector(26, found) == null,
			west.NextSpecialSector(27, null) == null);
	}
}
)";
	const auto r = testsupport::RunMapWithProbe("tarvex_nextspecial_", map, probe, "wait 3");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The first number is the index of the sector found, the other two are the truth of the null
	// checks.
	EXPECT_NE(r.Output.find("next 1 1 1\n"), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, AHandlerSeesTheActivatedLineBeforeItsSpecialIsCleared)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The box's line lowers the room's floor once; the handler hears of it with the special
	// still on the line, which loses it afterwards.
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldLineActivated(WorldEvent e)
	{
		Console.Printf("activated special %d", e.ActivatedLine.special);
	}
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let ln = level.sectors[1].lines[0];
		bool done = ln.Activate(players[0].mo, 0, SPAC_Cross);
		Console.Printf("done %d special %d", done, ln.special);
	}
}
)";
	// The line has no repeat key, so a successful activation uses its special up.
	const auto r = testsupport::RunMapWithProbe(
	    "tarvex_activatedline_",
	    testsupport::RoomWithBoxesTextMap(
	        {"special = 20; arg0 = 1; arg1 = 8; arg2 = 16; playercross = true;"}),
	    probe, "wait 6");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Searched for as one piece: the handler must have printed 20 before Activate returned, and by
	// then the line's special is 0.
	EXPECT_NE(r.Output.find("activated special 20\ndone 1 special 0\n"), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, ABotLeavesAWaitingDoorOpen)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The east room is a shut door that the joining line raises; once it waits open, a player
	// using the line again closes it at once, a bot does not.
	std::string map = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
	                                              "heightfloor = 0; heightceiling = 0;");
	// The line must be repeatable, as it is used three times. The wait of 150 tics keeps the door
	// open from soon after tic 30 until past the last use at tic 66, so it cannot close by itself
	// in between.
	ReplaceOnce(
	    map, "twosided = true; }",
	    "twosided = true; special = 12; arg1 = 255; arg2 = 150; playeruse = true; repeatspecial = true; }");
	// Index 7 of the text is the digit of the thing type, which gives the two player starts
	// different y positions, 32 and 96, so that player and bot do not stand in each other.
	for (const char *start : {"type = 1;", "type = 2;"})
		map += std::string("thing { x = 64.0; y = ") + (start[7] == '1' ? "32" : "96") + ".0; " + start +
		       " skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; "
		       "coop = true; dm = true; }\n";
	// The order of the uses matters: the bot's comes first, and the ceiling read at tic 64 shows
	// the door still open before the player's use closes it. If the bot has not joined by tic 60
	// nothing is printed for it and the check fails.
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		let door = level.lines[6];
		if (level.maptime == 30) Console.Printf("open %d", door.Activate(players[0].mo, 0, SPAC_Use));
		if (level.maptime == 60 && playeringame[1] && players[1].Bot)
			Console.Printf("bot use %d", door.Activate(players[1].mo, 0, SPAC_Use));
		if (level.maptime == 64) Console.Printf("ceiling %.0f", level.sectors[1].CenterCeiling());
		if (level.maptime == 66) Console.Printf("player use %d", door.Activate(players[0].mo, 0, SPAC_Use));
	}
}
)";
	// The folder is put together by hand because this run also needs a bot list and a command
	// script of its own, besides the map and the probe.
	const std::filesystem::path home = testsupport::MakeHome("tarvex_botdoor_");
	testsupport::WriteWad(home / "level.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
	std::filesystem::create_directories(home / "probe");
	std::ofstream(home / "probe" / "KSCRIPT") << "version \"4.13\"\n" << probe;
	std::ofstream(home / "probe" / "MAPINFO") << "gameinfo { AddEventHandlers = \"Probe\" }\n";
	std::filesystem::create_directories(home / ".config/tarvex");
	std::ofstream(home / ".config/tarvex/bots.cfg") << "{\n\tname Partner\n}\n";
	// The bot is added after 3 tics, long before its use at tic 60, and the 130 tics that follow
	// reach past the last probe line at tic 66.
	std::ofstream(home / "run.cfg") << "wait 3; addbot\nwait 130; quit\n";
	const auto r = testsupport::FProgramRun(
	                   "-nosound -iwad freedoom2.wad -file level.wad probe +map MAP01 -exec run.cfg")
	                   .Home(home)
	                   .Run();
	// Removed before the checks, since the result is already held in memory and a failed check
	// should leave no folder behind.
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("open 1\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("bot use 0\n"), std::string::npos) << r.Output;
	// A raised door stops 4 units below the lowest neighbouring ceiling: 128 - 4 = 124.
	EXPECT_NE(r.Output.find("ceiling 124\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("player use 1\n"), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, HealThingStopsAtThePatchedSoulsphereMaximum)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let mo = players[0].mo;
		level.ExecuteSpecial(248, mo, null, false, 100, 1);
		Console.Printf("healed to %d", mo.health);
	}
}
)";
	// The patch lowers the maximum from 200 to 150. The player starts at 100, so healing by 100
	// would reach 200 unpatched and must now stop at 150.
	const std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 21\nPatch format = 6\n\n"
	                          "Misc 0\nMax Soulsphere = 150\n";
	const auto r = testsupport::RunMapWithProbe("tarvex_healthing_", testsupport::RoomWithBoxesTextMap({}),
	                                            probe, "wait 4", "", {{"DEHACKED", patch}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("healed to 150\n"), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, AnAutosaveSpecialTakesASlotOfItsOwn)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The map's autosave hint would let the next save overwrite the first; the special's
	// saves each take the next slot.
	const std::string mapinfo =
	    "gameinfo { AddEventHandlers = \"Probe\" }\nmap MAP01 \"Test\" { noautosavehint }\n";
	// The probe class is empty because the work is done from the console. The waits of 70 and 140
	// tics give each save time to be made before the next command reads or changes the slot
	// number.
	const auto r = testsupport::RunMapWithProbe(
	    "tarvex_autosavespecial_", testsupport::RoomWithBoxesTextMap({}), "class Probe : EventHandler {}\n",
	    "wait 5; special Autosave\nwait 70; special Autosave\nwait 140; autosavenum", "",
	    {{"MAPINFO", mapinfo}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("\"autosavenum\" is \"2\""), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, TheCommunicatorShowsItsSubtitle)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The probe defines the item itself and gives it to the player before the special runs, so the
	// message has somebody to go to.
	const std::string probe = R"(class Communicator : Inventory {}
class Probe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 2)
		{
			mo.GiveInventoryType("Communicator");
			int done = level.ExecuteSpecial(174, mo, null, false, 5);
			Console.Printf("sent %d subtitle %s for %d", done, players[0].SubtitleText, players[0].SubtitleCounter);
		}
	}
}
)";
	// The number 5 is joined to the label TXT_SUB_LOG, and the player record keeps that label, not
	// the text behind it. The counter of 245 is 7 seconds of 35 tics.
	const auto r = testsupport::RunMapWithProbe(
	    "tarvex_communicator_", testsupport::RoomWithBoxesTextMap({}), probe, "wait 4", "",
	    {{"LANGUAGE", "[enu default]\nTXT_SUB_LOG5 = \"Report in.\";\n"}});
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("sent 1 subtitle $TXT_SUB_LOG5 for 245\n"), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, APowerupGiversStrengthGoesOverToItsPower)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// Regeneration heals by its strength once a second: 5 of its own, 20 from the giver.
	const std::string probe = R"(class ProbeRegenGiver : PowerupGiver
{
	Default { Powerup.Type "PowerRegeneration"; Powerup.Strength 20; }
}
class Probe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 1)
		{
			mo.A_SetHealth(50);
			mo.GiveInventory("ProbeRegenGiver", 1);
		}
		if (level.maptime == 40) Console.Printf("health %d", mo.health);
	}
}
)";
	const auto r = testsupport::RunMapWithProbe("tarvex_regengiver_", testsupport::RoomWithBoxesTextMap({}),
	                                            probe, "wait 42");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Starting from 50, a single heal by tic 40 gives 70 with the giver's strength of 20; the
	// power's own 5 would have given 55.
	EXPECT_NE(r.Output.find("health 70\n"), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, ARadiationSuitTakesNoDrowningDamage)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime != 2) return;
		mo.GiveInventory("RadSuit", 1);
		int drowned = mo.DamageMobj(null, null, 10, 'Drowning');
		int burnt = mo.DamageMobj(null, null, 10, 'Fire');
		Console.Printf("drowning %d fire %d health %d", drowned, burnt, mo.health);
	}
}
)";
	const auto r = testsupport::RunMapWithProbe("tarvex_suitdrown_", testsupport::RoomWithBoxesTextMap({}),
	                                            probe, "wait 4");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The fire damage is the control: it takes its full 10 from the starting 100, so the 0 comes
	// from the suit and the damage type and not from a player who cannot be hurt.
	EXPECT_NE(r.Output.find("drowning 0 fire 10 health 90\n"), std::string::npos) << r.Output;
}

TEST(WorldSpecialsBinary, ARadiationSuitKeepsADamagingFloorOffAllButItsLeak)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The room's floor hurts by 5 every tic; the suit of the probe item, if any, is given at the
	// first tic, and the health of the second tic is printed beside that of the eighth. A giver's
	// mode goes over to the suit it gives.
	const std::string probe = R"(class ProbeFullSuit : PowerIronFeet { Default { Powerup.Mode "Full"; } }
class ProbeFullSuitGiver : PowerupGiver { Default { Powerup.Type "PowerIronFeet"; Powerup.Mode "Full"; } }
class ProbeNoSuit : Inventory {}
class Probe : EventHandler
{
	int before;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 1) mo.GiveInventory(ProbeItem, 1);
		if (level.maptime == 2) before = mo.health;
		if (level.maptime == 8) Console.Printf("health %s", mo.health == before ? "kept" : "lost");
	}
}
)";
	// One run of the game: the item given, how leaky the floor is, and whether the health is
	// expected to drop.
	struct FCase
	{
		const char *Item;
		int Leak;
		bool Hurt;
	};
	// The first row shows that the floor does hurt. A leak of 256 gets through a plain suit but
	// not through one in "Full" mode, whether the item is that power itself or a giver that hands
	// its mode on.
	const FCase cases[] = {{"ProbeNoSuit", 0, true},
	                       {"RadSuit", 0, false},
	                       {"RadSuit", 256, true},
	                       {"ProbeFullSuit", 256, false},
	                       {"ProbeFullSuitGiver", 256, false}};
	for (const FCase &c : cases)
	{
		std::string kscript = probe;
		// ProbeItem is no class of the script but a mark in its text, which must occur there only
		// once; it is replaced by the quoted class name of the case.
		ReplaceOnce(kscript, "ProbeItem", std::string("\"") + c.Item + "\"");
		const std::string keys =
		    "damageamount = 5; damageinterval = 1; leakiness = " + std::to_string(c.Leak) + ";";
		const auto r = testsupport::RunMapWithProbe(
		    "tarvex_radsuit_", testsupport::RoomWithBoxesTextMap({}, keys), kscript, "wait 10");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t at = r.Output.find("health ");
		ASSERT_NE(at, std::string::npos) << c.Item << " " << r.Output;
		// "health lost" and its newline are 12 characters. The comparison starts at tic 2 because
		// the floor may already have hurt the player before the suit was put on.
		EXPECT_EQ(r.Output.compare(at, 12, "health lost\n") == 0, c.Hurt)
		    << c.Item << " over a leak of " << c.Leak << ": " << r.Output.substr(at, 12);
	}
}

namespace
{
	// Adds nothing to the mod fixture; it only gives the tests below a suite name that belongs to
	// this file.
	class WorldSpecialsMod : public FModRunTest
	{
	};
} // namespace

// Thing_Projectile plays the projectile's see sound as it leaves the spot: from the projectile
// itself, or from the spot for a projectile that wants its spawner to sound it. The run keeps
// sound on (the silent output) so that the sounds are started.
TEST_F(WorldSpecialsMod, ThingProjectilePlaysTheProjectilesSpawnSound)
{
	TARVEX_REQUIRE(HaveFreedoom2(), "freedoom2.wad is missing");
	// The projectile special names its class by a spawn number, so both probe classes need one:
	// 250 for the first shot and 251 for the second.
	Write("MAPINFO",
	      "GameInfo { AddEventHandlers = \"Probe\" }\nSpawnNums { 250 = LoudShot 251 = SpotShot }\n");
	// Each pass makes a spot with its own tid, 20 or 21, on either side of the player and launches
	// from it. The iterator is asked for the exact class, because SpotShot derives from LoudShot
	// and could otherwise be taken for it.
	Write("KSCRIPT", R"(version "4.13"
class LoudShot : Actor
{
	Default { Radius 6; Height 8; Speed 10; Projectile; SeeSound "imp/attack"; }
	States { Spawn: BAL1 A -1; Stop; }
}
class SpotShot : LoudShot { Default { +SPAWNSOUNDSOURCE } }
class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let pawn = players[consoleplayer].mo;
		for (int i = 0; i < 2; i++)
		{
			let spot = Actor.Spawn("MapSpot", pawn.pos + (64, 64 - 128 * i, 0));
			spot.ChangeTid(20 + i);
			level.ExecuteSpecial(134, pawn, null, false, 20 + i, 250 + i, 0, 80, 0);
			let shot = Actor(ThinkerIterator.Create(i == 0 ? "LoudShot" : "SpotShot").Next(true));
			Console.Printf("shot %d: launched %d, shot heard %d, spot heard %d", i, shot != null,
				shot && shot.IsActorPlayingSound(CHAN_VOICE), spot.IsActorPlayingSound(CHAN_WEAPON));
		}
	}
}
)");
	const testsupport::FCommandResult r = Run("+map MAP01 -exec run.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The two shots must give opposite answers: the first is heard on its own voice channel with
	// the spot silent, the second on the spot's weapon channel with the shot silent.
	EXPECT_NE(r.Output.find("shot 0: launched 1, shot heard 1, spot heard 0\n"), std::string::npos)
	    << r.Output;
	EXPECT_NE(r.Output.find("shot 1: launched 1, shot heard 0, spot heard 1\n"), std::string::npos)
	    << r.Output;
}
