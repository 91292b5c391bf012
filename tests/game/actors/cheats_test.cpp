// Cheats as every node runs them: the console's cheat and gift commands queue net commands, and
// the dispatcher runs those on a text-map room against a player's pawn (god mode, the health of
// the god cheat, gifts through the pawn's script, the suicider), with the cheat gate asked again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include "simulation/gamedata/actors/spritetable.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/bindings.h"
#include "game/cheats.h"
#include "game/gameflow.h"
#include "simulation/records/gameglobals.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "damagetest.h"
#include "game/framedisplay.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "framework/utility/stringtable.h"
#include "game/ticrunner.h"
#include "framework/drawing2d/drawlist2d.h"
#include "presentation/hud/automap.h"
#include "presentation/renderview/viewsetup.h"

namespace
{
	// The bytes `command` queues for the tic being built.
	std::vector<uint8_t> Queued(const char *command, std::string *printed = nullptr)
	{
		const int oldDup = dupfactor;
		const int oldState = gamestate;
		gamestate = GameState_Level;
		dupfactor = 1;
		Net_ResetOutgoing();
		Net_NewOutTic();
		{
			ObjTest::FCapture capture;
			C_DoCommand(command);
			if (printed != nullptr) *printed = capture.Take();
		}
		int length = 0;
		const uint8_t *bytes = Net_OutgoingBytes(0, &length);
		std::vector<uint8_t> out(bytes, bytes + length);
		Net_ResetOutgoing();
		dupfactor = oldDup;
		gamestate = oldState;
		return out;
	}

	// Runs every queued command for player 0 as the game ticker would.
	void RunQueued(const std::vector<uint8_t> &bytes)
	{
		const uint8_t *stream = bytes.data();
		const uint8_t *end = stream + bytes.size();
		while (stream < end)
		{
			const int id = *stream++;
			Net_ExecuteCommand(id, &stream, end, 0);
		}
		EXPECT_EQ(stream, end);
	}

	class Cheats : public damagetest::FDamageTest
	{
	protected:
		void SetUp() override
		{
			FDamageTest::SetUp();
			consoleplayer = 0;
			playeringame[0] = true;
			OldLevel = CurrentLevel;
			CurrentLevel = Level;
		}
		void TearDown() override
		{
			CurrentLevel = OldLevel;
			FindConsoleVariable("deathmatch")->SetValue("0");
			FindConsoleVariable("sv_cheats")->SetValue("0");
			FindConsoleVariable("dmflags2")->SetValue("0");
			FDamageTest::TearDown();
		}
		FLevelLocals *OldLevel = nullptr;
	};

	TEST_F(Cheats, CommandsQueueTheirNetCommands)
	{
		const struct
		{
			const char *Command;
			std::vector<uint8_t> Bytes;
		} cases[] = {
		    {"god", {NetGenericCheat, 0}},
		    {"iddqd", {NetGenericCheat, 18}},
		    {"noclip2", {NetGenericCheat, 50}},
		    {"give shells 20", {NetGiveCheat, 's', 'h', 'e', 'l', 'l', 's', 0, 0, 0, 0, 20}},
		    {"take all", {NetTakeCheat, 'a', 'l', 'l', 0, 0, 0, 0, 0}},
		    {"setinv clip 500 1", {NetTakeInventory, 'c', 'l', 'i', 'p', 0, 0, 0, 1, 0xf4, 1}},
		    {"puke -5 2 3", {NetRunScriptAlways, 0, 5, 2, 0, 0, 0, 2, 0, 0, 0, 3}},
		    {"puke 0 1", {}},
		    {"pukename s always 1 2 3 4",
		     {NetRunNamedScript, 's', 0, 0x84, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}},
		    {"pukename s 1 2 3 4 5",
		     {NetRunNamedScript, 's', 0, 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}},
		    {"warp 10 20", {NetWarp, 0, 10, 0, 20, 0x80, 0}},
		    {"warp -1 70000 3", {NetWarp, 0xff, 0xff, 0x11, 0x70, 0, 3}},
		    {"mdk", {NetKillCheat, 0}},
		    {"morphme", {NetGenericCheat, 22}},
		};
		for (const auto &c : cases)
			EXPECT_EQ(Queued(c.Command), c.Bytes) << c.Command;
	}

	TEST_F(Cheats, RefusedCheatsPrintTheirReasonAndSendNothing)
	{
		std::string printed;
		FindConsoleVariable("deathmatch")->SetValue("1");
		EXPECT_TRUE(Queued("god", &printed).empty());
		EXPECT_EQ(printed, "sv_cheats must be true to enable this command.\n");
		FindConsoleVariable("deathmatch")->SetValue("0");
		netgame = true;
		EXPECT_TRUE(Queued("god", &printed).empty());
		EXPECT_EQ(printed, "sv_cheats must be true to enable this command.\n");
		netgame = false;
		FindConsoleVariable("cl_blockcheats")->SetValue("2");
		EXPECT_TRUE(Queued("god", &printed).empty());
		EXPECT_EQ(printed, "");
		FindConsoleVariable("cl_blockcheats")->SetValue("0");
		EXPECT_TRUE(Queued("warp 1", &printed).empty());
		EXPECT_EQ(printed, "Usage: warp <x> <y> [z]\n");
		EXPECT_TRUE(Queued("puke", &printed).empty());
		EXPECT_EQ(printed, "Usage: puke <script> [arg1] [arg2] [arg3] [arg4]\n");
	}

	TEST_F(Cheats, GodThroughTheDispatcherTogglesTheBitAndIddqdRestoresHealth)
	{
		AActor *pawn = Pawn(0);
		RunQueued(Queued("god"));
		EXPECT_TRUE(players[0].cheats & CF_GODMODE);
		RunQueued(Queued("god"));
		EXPECT_FALSE(players[0].cheats & CF_GODMODE);

		pawn->health = players[0].health = 7;
		RunQueued(Queued("iddqd"));
		EXPECT_EQ(pawn->health, 100);
		EXPECT_EQ(players[0].health, 100);
		EXPECT_TRUE(players[0].cheats & CF_GODMODE);

		// The receiver asks the gate itself: a command that reaches it in deathmatch does nothing.
		const std::vector<uint8_t> god = Queued("god");
		FindConsoleVariable("deathmatch")->SetValue("1");
		RunQueued(god);
		EXPECT_TRUE(players[0].cheats & CF_GODMODE);
	}

	TEST_F(Cheats, GiveAllFillsThePawnThroughItsScript)
	{
		AActor *pawn = Pawn(0);
		// The keys given are those whose pictures the data has; this harness loads no textures, so
		// every sprite is given a frame as the program's texture manager would.
		std::vector<uint8_t> frames;
		for (FSpriteDef &sprite : SpriteDefTable)
		{
			frames.push_back(sprite.numframes);
			sprite.numframes = std::max<uint8_t>(sprite.numframes, 1);
		}
		RunQueued(Queued("give all"));
		for (unsigned i = 0; i < frames.size() && i < SpriteDefTable.Size(); i++)
			SpriteDefTable[i].numframes = frames[i];
		for (const char *item : {"Shotgun", "Chaingun", "BFG9000", "Clip", "Shell", "RedCard", "BlueSkull"})
		{
			PClassInfo *type = PClassInfo::FindClass(item);
			ASSERT_NE(type, nullptr) << item;
			EXPECT_NE(pawn->FindInventory(type), nullptr) << item;
		}
		RunQueued(Queued("take weapons"));
		EXPECT_EQ(pawn->FindInventory(PClassInfo::FindClass("Shotgun")), nullptr);
		EXPECT_NE(pawn->FindInventory(PClassInfo::FindClass("RedCard")), nullptr);

		pawn->health = players[0].health = 40;
		RunQueued(Queued("give health 5"));
		EXPECT_EQ(pawn->health, 45);
		EXPECT_EQ(players[0].health, 45);
	}

	TEST_F(Cheats, NumberedCheatsOfTheTable)
	{
		AActor *pawn = Pawn(0);
		// 24 heals only the living and prints nothing for the dead.
		players[0].playerstate = PST_DEAD;
		pawn->health = players[0].health = 3;
		Cheat_Execute(&players[0], 24);
		EXPECT_EQ(pawn->health, 3);
		players[0].playerstate = PST_LIVE;
		Cheat_Execute(&players[0], 24);
		EXPECT_EQ(pawn->health, pawn->GetClass()->Defaults != nullptr
		                            ? reinterpret_cast<AActor *>(pawn->GetClass()->Defaults)->health
		                            : 100);

		// 35 does nothing for a living player, and brings a dead one back on the spot.
		const uint32_t before = players[0].cheats;
		Cheat_Execute(&players[0], 35);
		EXPECT_EQ(players[0].cheats, before);
		const DVector3 where = pawn->pos;
		players[0].playerstate = PST_DEAD;
		pawn->health = players[0].health = -20;
		Cheat_Execute(&players[0], 35);
		EXPECT_EQ(players[0].playerstate, PST_LIVE);
		EXPECT_GT(pawn->health, 0);
		EXPECT_EQ(players[0].health, pawn->health);
		EXPECT_EQ(pawn->pos, where);
		EXPECT_EQ(players[0].mo, pawn) << "the same body, not a new one";

		// 50 sets both bits and nudges a body at rest; turning it off clears both.
		pawn->Vel.X = 0;
		Cheat_Execute(&players[0], 50);
		EXPECT_EQ(players[0].cheats & 0x40000001u, 0x40000001u);
		EXPECT_EQ(pawn->Vel.X, 1.0 / 65536);
		Cheat_Execute(&players[0], 50);
		EXPECT_EQ(players[0].cheats & 0x40000001u, 0u);

		// Numbers past the table are ignored.
		const uint32_t now = players[0].cheats;
		Cheat_Execute(&players[0], 54);
		Cheat_Execute(&players[0], 255);
		EXPECT_EQ(players[0].cheats, now);
	}

	TEST_F(Cheats, MassacreCountsItsVictimsInTheMessage)
	{
		Pawn(0);
		const char *monster = nullptr;
		for (const char *name : {"ZombieMan", "Zombieman"})
		{
			if (PClassInfo::FindClass(name) != nullptr) monster = name;
		}
		ASSERT_NE(monster, nullptr);
		Spawn(monster, 300, 300);
		Spawn(monster, 400, 400);
		const std::string language = "[enu default]\nTXT_MONSTERS_KILLED = \"%d fell.\";\n";
		GStringTable.ParseLanguage(0, language.c_str(), language.size());
		GStringTable.UpdateLanguage("enu");
		ObjTest::FCapture capture;
		Cheat_Execute(&players[0], 19);
		EXPECT_EQ(capture.Take(), "2 fell.\n");
	}

	TEST_F(Cheats, TheSuiciderKillsItsPawnOrOnlyGoesWhenThePawnWent)
	{
		AActor *pawn = Pawn(0);
		pawn->flags2 |= AF2_INVULNERABLE;
		Cheat_Suicide(&players[0]);
		Level->Thinkers.RunThinkers(Level);
		EXPECT_LE(pawn->health, 0);
		EXPECT_FALSE(pawn->flags & AF1_SHOOTABLE);

		AActor *second = Pawn(1, 300, 300);
		Cheat_Suicide(&players[1]);
		second->Destroy();
		players[1].mo = nullptr;
		Level->Thinkers.RunThinkers(Level);
		FThinkerIterator it(Level, RUNTIME_CLASS(DSuicider));
		EXPECT_EQ(it.Next(), nullptr);
	}

	// The sender's "kill" sends nothing while the rule forbids suicide; a node given the command
	// anyway, from a machine that did not ask the rule, refuses it too.
	TEST_F(Cheats, TheRuleThatForbidsSuicideHoldsForTheSuicideCommand)
	{
		AActor *pawn = Pawn(0);
		FindConsoleVariable("dmflags2")->SetValue("4194304");
		RunQueued({NetSuicide});
		Level->Thinkers.RunThinkers(Level);
		EXPECT_GT(pawn->health, 0);
		FindConsoleVariable("dmflags2")->SetValue("0");
		RunQueued({NetSuicide});
		Level->Thinkers.RunThinkers(Level);
		EXPECT_LE(pawn->health, 0);
	}

	// Types the text as key presses; the consumed flags, one per key, and what was queued.
	std::string TypeCode(const char *text, std::vector<uint8_t> &queued)
	{
		const int oldDup = dupfactor;
		dupfactor = 1;
		Net_ResetOutgoing();
		Net_NewOutTic();
		std::string consumed;
		for (const char *p = text; *p != 0; p++)
		{
			InputEventData ev;
			ev.type = EV_KeyDown;
			ev.data2 = int16_t(*p);
			consumed += Cheat_Responder(&ev) ? 'T' : 'F';
		}
		int length = 0;
		const uint8_t *bytes = Net_OutgoingBytes(0, &length);
		queued.assign(bytes, bytes + length);
		Net_ResetOutgoing();
		dupfactor = oldDup;
		return consumed;
	}

	TEST_F(Cheats, TypedCodesSendTheirCheatAndTakeKeysFromTheThirdMatchedByte)
	{
		AActor *pawn = Pawn(0);
		const int oldType = gameinfo.gametype;
		gameinfo.gametype = GAMETYPE_DOOM;
		Cheat_ResetCodes();
		std::vector<uint8_t> queued;
		EXPECT_EQ(TypeCode("iddqd", queued), "FFTTT");
		EXPECT_EQ(queued, (std::vector<uint8_t>{NetGenericCheat, 18}));

		// The help of "idbehold" prints, and its last key still goes: the longer codes took it.
		{
			ObjTest::FCapture capture;
			EXPECT_EQ(TypeCode("idbehold", queued), "FFTTTTTT");
			EXPECT_NE(capture.Take(), "");
		}
		EXPECT_TRUE(queued.empty());
		EXPECT_EQ(TypeCode("v", queued), "T");
		EXPECT_EQ(queued, (std::vector<uint8_t>{NetGenericCheat, 6}));
		RunQueued(queued);
		PClassInfo *invulnerable = PClassInfo::FindClass("PowerInvulnerable");
		ASSERT_NE(invulnerable, nullptr);
		EXPECT_NE(pawn->FindInventory(invulnerable, true), nullptr);

		// Outside the automap "iddt" does nothing and leaves its last key to the game.
		EXPECT_EQ(TypeCode("iddt", queued), "FFTF");
		EXPECT_TRUE(queued.empty());

		// A code the gate refuses says why and leaves its key; "nocheats" stops every code.
		FindConsoleVariable("deathmatch")->SetValue("1");
		{
			ObjTest::FCapture capture;
			EXPECT_EQ(TypeCode("iddqd", queued), "FFTTF");
			EXPECT_EQ(capture.Take(), "sv_cheats must be true to enable this command.\n");
		}
		EXPECT_TRUE(queued.empty());
		FindConsoleVariable("deathmatch")->SetValue("0");
		FindConsoleVariable("nocheats")->SetValue("1");
		EXPECT_EQ(TypeCode("iddqd", queued), "FFFFF");
		EXPECT_TRUE(queued.empty());
		FindConsoleVariable("nocheats")->SetValue("0");
		gameinfo.gametype = oldType;
		Cheat_ResetCodes();
	}

	// In the map, "iddt" steps the reveal level 0, 1, 2 and back to 0, and takes its last key.
	TEST_F(Cheats, IddtInTheAutomapStepsTheRevealLevel)
	{
		const int oldType = gameinfo.gametype;
		gameinfo.gametype = GAMETYPE_DOOM;
		Cheat_ResetCodes();
		FBaseCVar *cheat = FindConsoleVariable("am_cheat");
		ASSERT_NE(cheat, nullptr);
		cheat->SetValue("0");
		automapVisible = true;
		viewVisible = false;
		std::vector<uint8_t> queued;
		for (const char *expected : {"1", "2", "0"})
		{
			EXPECT_EQ(TypeCode("iddt", queued), "FFTT");
			EXPECT_STREQ(cheat->GetValueText(0), expected);
			EXPECT_TRUE(queued.empty());
		}
		AM_Deactivate();
		EXPECT_EQ(TypeCode("iddt", queued), "FFTF");
		EXPECT_STREQ(cheat->GetValueText(0), "0");
		gameinfo.gametype = oldType;
		Cheat_ResetCodes();
	}

	// "idbeholda" sends the computer-map cheat, and every node that runs it turns the level's full
	// map, the one the automap draws unseen lines by, on and then off again.
	TEST_F(Cheats, IdbeholdaTurnsTheLevelsFullMapOnAndOff)
	{
		Pawn(0);
		const int oldType = gameinfo.gametype;
		gameinfo.gametype = GAMETYPE_DOOM;
		Cheat_ResetCodes();
		Level->allmap = false;
		const uint32_t flags2 = Level->flags2;
		std::vector<uint8_t> queued;
		for (const bool expected : {true, false})
		{
			TypeCode("idbeholda", queued);
			EXPECT_EQ(queued, (std::vector<uint8_t>{NetGenericCheat, 10}));
			ObjTest::FCapture capture;
			RunQueued(queued);
			EXPECT_EQ(Level->allmap, expected);
			EXPECT_EQ(capture.Take(), std::string(GStringTable.GetString("STSTR_BEHOLDX")) + "\n");
		}
		EXPECT_EQ(Level->flags2, flags2) << "no other level flag changes with it";
		gameinfo.gametype = oldType;
		Cheat_ResetCodes();
	}

	// At the reveal levels 2 and 3 (and 5 and 6) every thing is a triangle in its colour by kind,
	// at 3 and 6 with its box; 1 and 4 draw none.
	TEST_F(Cheats, TheAutomapsRevealLevelsDrawThingsByKind)
	{
		Spawn("ZombieMan", 100, 100);
		Spawn("Clip", 200, 100);
		Spawn("ArmorBonus", 300, 100);
		Spawn("Column", 400, 100);
		const std::pair<const char *, uint32_t> colors[] = {{"am_thingcolor_monster", 0x110000},
		                                                    {"am_thingcolor_item", 0x001100},
		                                                    {"am_thingcolor_citem", 0x000011},
		                                                    {"am_thingcolor", 0x111111}};
		for (const auto &[name, rgb] : colors)
		{
			char text[16];
			std::snprintf(text, sizeof text, "%02x %02x %02x", rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff);
			FindConsoleVariable(name)->SetValue(text);
		}
		for (const char *name : {"am_colorset", "am_lineantialiasing", "am_linethickness", "am_followplayer"})
			FindConsoleVariable(name)->SetValue("0");
		FindConsoleVariable("am_linethickness")->SetValue("1");
		FDrawList2D list;
		list.Begin(640, 400);
		Screen2D = &list;
		DAutomap *map = AM_Create(Level);
		automapVisible = true;
		viewVisible = false;
		map->frame_w = 640, map->frame_h = 400;
		map->win_x = 0, map->win_y = 0, map->scale_mtof = 1, map->scale_ftom = 1;
		map->win_w = 640, map->win_h = 400;
		for (const auto &[cheat, perThing] :
		     {std::pair{"1", 0}, {"2", 3}, {"3", 7}, {"4", 0}, {"5", 3}, {"6", 7}})
		{
			SCOPED_TRACE(cheat);
			FindConsoleVariable("am_cheat")->SetValue(cheat);
			list.ClearCommands();
			map->win_x = 0, map->win_y = 0; // the level box keeps the centre inside it
			map->DrawMap(400, 0);
			std::map<uint32_t, int> counts;
			for (const F2DCommand &cmd : list.Commands)
				if (cmd.DrawType == F2DCommand::DrawTypeLines)
					for (int i = 0; i < cmd.VertCount; i += 2)
						counts[list.Vertices[unsigned(cmd.VertIndex + i)].color0 & 0xffffff]++;
			for (const auto &[name, rgb] : colors)
				EXPECT_EQ(counts[rgb], perThing) << name;
		}
		AM_Deactivate();
		AM_Destroy(Level);
		Screen2D = nullptr;
		for (const char *name :
		     {"am_cheat", "am_colorset", "am_lineantialiasing", "am_linethickness", "am_followplayer",
		      "am_thingcolor_monster", "am_thingcolor_item", "am_thingcolor_citem", "am_thingcolor"})
			FindConsoleVariable(name)->ResetToDefault();
	}

	TEST_F(Cheats, StrifesScootNamesTheWholeCurrentMapHoweverLongItsName)
	{
		Pawn(0);
		const int oldType = gameinfo.gametype;
		const bool oldStarted = userstartedgame;
		gameinfo.gametype = GAMETYPE_STRIFE;
		userstartedgame = true;
		Cheat_ResetCodes();
		// Longer than the command line a 64-byte format would leave room for.
		const std::string name = "maps/" + std::string(70, 'q');
		const FString oldName = Level->MapName;
		Level->MapName = name.c_str();
		std::vector<uint8_t> queued;
		std::string printed;
		const int oldState = gamestate;
		gamestate = GameState_Level;
		{
			ObjTest::FCapture capture;
			EXPECT_EQ(TypeCode("scoot5", queued), "FFTTTT");
			printed = capture.Take();
		}
		gamestate = oldState;
		EXPECT_EQ(printed, "No map " + name + "\n");
		Level->MapName = oldName;
		gameinfo.gametype = oldType;
		userstartedgame = oldStarted;
		Cheat_ResetCodes();
	}

	TEST_F(Cheats, MapAndSkillCommandsRefuseWhatTheyCannotDo)
	{
		std::string printed;
		const bool oldStarted = userstartedgame;
		userstartedgame = false;
		EXPECT_TRUE(Queued("changemap MAP01", &printed).empty());
		EXPECT_EQ(printed, "Use the map command when not in a game.\n");
		Pawn(0);
		userstartedgame = true;
		Level->NextMap = "enDSeQ0123";
		EXPECT_TRUE(Queued("changemap +", &printed).empty());
		EXPECT_EQ(printed, "No map +\n");
		EXPECT_TRUE(Queued("changemap", &printed).empty());
		EXPECT_EQ(printed, "Usage: changemap <map name> [position]\n");
		EXPECT_TRUE(Queued("changeskill -1", &printed).empty());
		EXPECT_EQ(printed, "Skill -1 is out of range.\n");
		EXPECT_TRUE(Queued("changeskill", &printed).empty());
		EXPECT_EQ(printed, "Usage: changeskill <skill>\n");
		EXPECT_TRUE(Queued("idclev 1", &printed).empty());
		EXPECT_TRUE(Queued("idclev 123", &printed).empty());
		EXPECT_EQ(printed, "");
		EXPECT_TRUE(Queued("monsternum", &printed).empty());
		EXPECT_EQ(printed, "0 match(s) found.\n");
		EXPECT_TRUE(Queued("actorlist 5x", &printed).empty());
		EXPECT_EQ(printed, "5x is not an actor class.\n");
		userstartedgame = oldStarted;
	}

	TEST_F(Cheats, ChangemapOpensAMapFileOnlyForTheUsersOwnTyping)
	{
		const std::filesystem::path dir = std::filesystem::temp_directory_path() /
		                                  ("tarvex_changemap_" + std::to_string(getpid()) + "_" +
		                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
		std::filesystem::create_directories(dir);
		const std::string path = (dir / "m.wad").string();
		const std::string textmap =
		    "namespace = \"Doom\";\n"
		    "vertex { x = 0; y = 0; } vertex { x = 64; y = 0; } vertex { x = 64; y = 64; }\n"
		    "sector { heightceiling = 128; texturefloor = \"F\"; textureceiling = \"C\"; }\n"
		    "sidedef { sector = 0; } sidedef { sector = 0; } sidedef { sector = 0; }\n"
		    "linedef { v1 = 0; v2 = 1; sidefront = 0; } linedef { v1 = 1; v2 = 2; sidefront = 1; }\n"
		    "linedef { v1 = 2; v2 = 0; sidefront = 2; }\n";
		const std::vector<uint8_t> wad =
		    testsupport::BuildWad({{"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(textmap)}, {"ENDMAP", {}}});
		std::ofstream(path, std::ios::binary)
		    .write(reinterpret_cast<const char *>(wad.data()), std::streamsize(wad.size()));
		Pawn(0);
		const bool oldStarted = userstartedgame;
		userstartedgame = true;
		const std::string command = "changemap file:" + path;
		std::string printed;
		std::vector<uint8_t> expected{NetChangeMap};
		for (char c : "file:" + path)
			expected.push_back(uint8_t(c));
		expected.push_back(0);
		EXPECT_EQ(Queued(command.c_str(), &printed), expected) << printed;
		{
			// Game data (an alias or a binding it made) may not send the game to a file on disk.
			FUnsafeContextGuard unsafe(true);
			EXPECT_TRUE(Queued(command.c_str(), &printed).empty());
		}
		EXPECT_EQ(printed, "No map file:" + path + "\n");
		userstartedgame = oldStarted;
		std::filesystem::remove_all(dir);
	}

	// Each toggle of the chase camera makes the next frame start from the camera's new place.
	TEST_F(Cheats, ChaseDuringADemoTurnsOnlyTheViewBitOfEveryPlayerAndSendsNothing)
	{
		Pawn(0);
		const uint32_t before0 = players[0].cheats | CF_GODMODE, before1 = players[1].cheats;
		players[0].cheats = before0;
		demoplayback = true;
		SkipViewInterpolation = false;
		EXPECT_TRUE(Queued("chase").empty());
		EXPECT_EQ(players[0].cheats, before0 | CF_CHASECAM);
		EXPECT_EQ(players[1].cheats, before1 | CF_CHASECAM);
		EXPECT_TRUE(SkipViewInterpolation);
		SkipViewInterpolation = false;
		EXPECT_TRUE(Queued("chase").empty());
		EXPECT_EQ(players[0].cheats, before0 & ~uint32_t(CF_CHASECAM));
		EXPECT_EQ(players[1].cheats, before1 & ~uint32_t(CF_CHASECAM));
		EXPECT_TRUE(SkipViewInterpolation);
		demoplayback = false;
		// In a game it is the chase cheat, sent to every node.
		EXPECT_EQ(Queued("chase"), (std::vector<uint8_t>{NetGenericCheat, 20}));
		SkipViewInterpolation = false;
		Cheat_Execute(&players[0], 20);
		EXPECT_TRUE(players[0].cheats & CF_CHASECAM);
		EXPECT_TRUE(SkipViewInterpolation);
		SkipViewInterpolation = false;
		players[0].cheats &= ~uint32_t(CF_GODMODE | CF_CHASECAM);
	}

	// The artifact cheats give the artifacts one at a time, 25 and 16 times.
	TEST_F(Cheats, TheArtifactCheatsGiveOneArtifactAtATime)
	{
		AActor *pawn = Spawn("GiftCountPawn");
		pawn->health = 100;
		players[0].mo = pawn;
		players[0].health = 100;
		players[0].playerstate = PST_LIVE;
		pawn->player = &players[0];
		int &gifts = *static_cast<int *>(pawn->GetScriptVariable(FName("gifts"), nullptr));
		int &total = *static_cast<int *>(pawn->GetScriptVariable(FName("total"), nullptr));
		for (const auto &[number, times] : {std::pair{28, 25}, std::pair{48, 16}})
		{
			gifts = total = 0;
			Cheat_Execute(&players[0], number);
			EXPECT_EQ(gifts, times) << number;
			EXPECT_EQ(total, times) << number;
		}
	}

	// The piece cheat asks the game's Sigil for a piece: the Sigil becomes the weapon to raise
	// until the fifth piece, which takes it away; the dead get nothing.
	TEST_F(Cheats, ThePieceCheatGivesSigilPiecesThroughTheSigilsScript)
	{
		AActor *pawn = Pawn(0);
		PClassInfo *sigil = PClassInfo::FindClass("Sigil");
		ASSERT_NE(sigil, nullptr);
		pawn->health = players[0].health = -1;
		Cheat_Execute(&players[0], 34);
		EXPECT_EQ(pawn->FindInventory(sigil), nullptr);
		pawn->health = players[0].health = 100;
		for (int piece = 1; piece <= 4; piece++)
		{
			Cheat_Execute(&players[0], 34);
			AActor *item = pawn->FindInventory(sigil);
			ASSERT_NE(item, nullptr) << piece;
			EXPECT_EQ(players[0].PendingWeapon, item) << piece;
		}
		players[0].PendingWeapon = nullptr;
		Cheat_Execute(&players[0], 34);
		EXPECT_EQ(pawn->FindInventory(sigil), nullptr);
		EXPECT_EQ(players[0].PendingWeapon, nullptr);
	}

	TEST_F(Cheats, InformationCommandsPrintTheirTables)
	{
		std::string printed;
		Queued("angleconvtest", &printed);
		EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 41);
		EXPECT_NE(printed.find(
		              "Angle = 90.00000: xs_RoundToInt = 40000000, unsigned cast = 40000000, signed cast = "
		              "40000000\n"),
		          std::string::npos)
		    << printed;
		EXPECT_NE(printed.find("Angle = -900.00000: xs_RoundToInt = 80000000"), std::string::npos) << printed;

		Queued("r_showcaps", &printed);
		EXPECT_NE(printed.find("  RFF_VOXELS        : No  (Voxels)\n"), std::string::npos) << printed;
		// The bits come from the display code's flags, one line each in bit order.
		RendererCapabilityFlags = 0x1001;
		Queued("r_showcaps", &printed);
		RendererCapabilityFlags = 0;
		EXPECT_NE(
		    printed.find(
		        "Renderer capabilities:\n  RFF_FLATSPRITES   : Yes (Flat Sprites)\n  RFF_MODELS        : No  "
		        "(3D Models)\n"),
		    std::string::npos)
		    << printed;
		EXPECT_NE(printed.find("  RFF_VOXELS        : Yes (Voxels)\n"), std::string::npos) << printed;
		EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 14);

		AActor *pawn = Pawn(0, 100.5, 200.25);
		pawn->angle = -90;
		Queued("currentpos", &printed);
		EXPECT_EQ(printed.rfind("Current player position: (100.500,200.250,", 0), 0u) << printed;
		EXPECT_NE(printed.find("), angle: 270.000, floorheight: "), std::string::npos) << printed;
		EXPECT_NE(printed.find(", sector:0, sector lightlevel: "), std::string::npos) << printed;

		Queued("dumpactors", &printed);
		EXPECT_NE(printed.find(" object class types total\nActor\tEd Num\tSpawnID\tFilter\tSource\n"),
		          std::string::npos);
		EXPECT_NE(printed.find("\nPlayerPawn\t"), std::string::npos);

		Queued("dump3df 0", &printed);
		EXPECT_EQ(printed, "");
		Queued("dump3df 1", &printed);
		EXPECT_EQ(printed, "Sector 1 does not exist.\n");
	}
} // namespace
