// Bots in the real binary: bots.cfg in the test's home, the -bots queue, bots that walk, pick
// things up and shoot each other on Freedoom 2's MAP01 (printed by the bot-watch mod), the same
// lines on a second run and from the game's own demo, and the console commands' messages.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	const char *const BotsConfig = R"({
	name "Alpha"
	aiming 60
	perfection 50
	reaction 70
	isp 60
}
{
	name "Bravo"
	aiming 80
	reaction 90
	isp 80
}
{
	name Charlie
	aiming 40
	reaction 50
	isp 30
}
)";

	class BotsBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;

		void SetUp() override
		{
			const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
			Home = testsupport::MakeHome("tarvex_bots_");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		void WriteBots(const std::string &text) { std::ofstream(Home / ".config/tarvex/bots.cfg") << text; }

		testsupport::FCommandResult Run(const std::string &args, const std::string &script)
		{
			std::ofstream(Home / "run.cfg") << script << "\n";
			return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file '" TARVEX_SOURCE_DIR
			                                "/tests/game/botwatch_fixture' " +
			                                args + " -exec run.cfg")
			    .TimeLimit(120)
			    .Home(Home)
			    .Run();
		}
	};

	// bots.cfg with `count` definitions named Bot1, Bot2 and on, with no other keys.
	std::string NumberedBots(int count)
	{
		std::string text;
		for (int i = 1; i <= count; i++)
			text += "{\n\tname \"Bot" + std::to_string(i) + "\"\n}\n";
		return text;
	}

	std::vector<std::string> WatchLines(const std::string &output)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("watch ", 0) == 0) lines.push_back(line);
		return lines;
	}

	struct PlayerSeen
	{
		int x, y, health;
	};

	// The players of one watch line by number.
	std::map<int, PlayerSeen> Players(const std::string &line)
	{
		std::map<int, PlayerSeen> seen;
		size_t at = 0;
		while ((at = line.find(" | p", at)) != std::string::npos)
		{
			at += 4;
			int n = 0, x = 0, y = 0, h = 0;
			if (sscanf(line.c_str() + at, "%d %d %d h%d", &n, &x, &y, &h) == 4) seen[n] = {x, y, h};
		}
		return seen;
	}

	const std::string BotGame =
	    "-deathmatch -nomonsters -rngseed 1 +sv_noexit 1 +map MAP01 -bots Alpha Bravo "
	    "Charlie +i_timescale 100000";

	TEST_F(BotsBinary, QueuedBotsJoinOneByOneThenWalkAndFight)
	{
		WriteBots(BotsConfig);
		const auto first = Run(BotGame, "wait 2100; listbots; quit");
		ASSERT_EQ(first.Status, 0) << first.Output;
		EXPECT_NE(first.Output.find("3 bots read from bots.cfg"), std::string::npos) << first.Output;
		for (const char *name : {"Alpha", "Bravo", "Charlie"})
			EXPECT_NE(first.Output.find(std::string(name) + " joined the game"), std::string::npos) << name;
		// The queue asks for one bot 80 tics after the start and each further one 80 tics later;
		// each request is a net command, which reaches the game a few tics later in a live game
		// (the local command builder's lead depends on the machine's pace), so the bots join one
		// at a time, none before the first request and all three by tic 280.
		const auto lines = WatchLines(first.Output);
		ASSERT_GE(lines.size(), 55u) << first.Output;
		EXPECT_EQ(Players(lines[2]).size(), 1u) << lines[2]; // maptime 70
		for (size_t i = 1; i < lines.size(); i++)
		{
			const size_t before = Players(lines[i - 1]).size(), now = Players(lines[i]).size();
			EXPECT_TRUE(now == before || now == before + 1) << lines[i - 1] << "\n" << lines[i];
		}
		EXPECT_EQ(Players(lines[8]).size(), 4u) << lines[8]; // 280
		// Every bot walks, and somebody gets hurt by somebody: the bots shoot.
		const auto start = Players(lines[8]);
		std::set<int> moved;
		bool hurt = false;
		for (const std::string &line : lines)
		{
			for (const auto &[n, p] : Players(line))
			{
				if (n == 0) continue;
				auto s = start.find(n);
				if (s != start.end() && (s->second.x != p.x || s->second.y != p.y)) moved.insert(n);
				if (p.health < 100) hurt = true;
			}
		}
		EXPECT_EQ(moved, (std::set<int>{1, 2, 3})) << first.Output;
		EXPECT_TRUE(hurt) << first.Output;
		EXPECT_NE(first.Output.find("Alpha (active)"), std::string::npos);
		EXPECT_NE(first.Output.find("> 3 bots"), std::string::npos);
		// That the game replays alike is the recorded game's test: two live games need not get
		// their join commands at the same tic.
	}

	// Seven bots on one small map die and are reborn often, so reborn bodies land in sectors
	// that still hold the corpses they replace: the game must run to its end, not hang.
	TEST_F(BotsBinary, SevenBotsKillAndAreRebornUntilTheGameEnds)
	{
		const std::vector<std::string> names = {"Alpha", "Bravo",   "Charlie", "Delta",
		                                        "Echo",  "Foxtrot", "Golf"};
		std::string config, args = "-deathmatch -nomonsters -rngseed 1 +sv_noexit 1 +map MAP01 -bots";
		for (const std::string &name : names)
		{
			config += "{\n\tname \"" + name + "\"\n\taiming 60\n\treaction 70\n\tisp 60\n}\n";
			args += " " + name;
		}
		WriteBots(config);
		const auto run = Run(args + " +i_timescale 100000", "wait 6000; quit");
		ASSERT_EQ(run.Status, 0) << run.Output;
		for (const std::string &name : names)
			EXPECT_NE(run.Output.find(name + " joined the game"), std::string::npos) << name;
		// Deaths as the watch lines show them: a player's health falling from above 0 to 0 or
		// below between two lines.
		std::map<int, int> deaths, last;
		for (const std::string &line : WatchLines(run.Output))
		{
			for (const auto &[n, p] : Players(line))
			{
				auto before = last.find(n);
				if (before != last.end() && before->second > 0 && p.health <= 0) deaths[n]++;
				last[n] = p.health;
			}
		}
		int rebornAndDeadAgain = 0;
		for (const auto &[n, count] : deaths)
			if (n != 0 && count >= 2) rebornAndDeadAgain++;
		EXPECT_GE(rebornAndDeadAgain, 3) << run.Output;
		// The watch mod prints every 35 tics right up to the quit.
		EXPECT_GE(WatchLines(run.Output).size(), 165u) << run.Output;
	}

	TEST_F(BotsBinary, ARecordedBotGamePlaysBackToTheSameLines)
	{
		WriteBots(BotsConfig);
		const auto recorded = Run(BotGame + " -record botgame", "wait 1400; quit");
		ASSERT_EQ(recorded.Status, 0) << recorded.Output;
		const auto lines = WatchLines(recorded.Output);
		ASSERT_GE(lines.size(), 35u) << recorded.Output;
		ASSERT_TRUE(std::filesystem::exists(Home / "botgame.lmp")) << recorded.Output;
		const auto played = Run("-timedemo botgame.lmp", "");
		const auto again = WatchLines(played.Output);
		ASSERT_GE(again.size(), lines.size() - 1) << played.Output;
		for (size_t i = 0; i + 1 < lines.size(); i++)
			EXPECT_EQ(again[i], lines[i]) << i;
	}

	TEST_F(BotsBinary, TheAnnouncerPrintsItsOwnObituariesOnlyWhenSwitchedOn)
	{
		WriteBots(BotsConfig);
		// The endings of the announcer's texts in the base archive.
		const std::vector<std::string> endings = {"came to a sorry end.",
		                                          "took care of ",
		                                          "with the scenery.",
		                                          "others' work for them.",
		                                          "where that was aimed.",
		                                          "for the other side.",
		                                          " but bones.",
		                                          "'s line for good.",
		                                          " like a pancake.",
		                                          " down to a tenth.",
		                                          " apart.",
		                                          " into cubes.",
		                                          " all over the floor.",
		                                          " flat.",
		                                          " rough justice.",
		                                          " mind.",
		                                          " down.",
		                                          " into mince.",
		                                          "the floor with ",
		                                          " in pieces.",
		                                          " going-over.",
		                                          " open.",
		                                          "slaughtered ",
		                                          " to bits.",
		                                          "humiliated ",
		                                          " across the walls.",
		                                          " like a bug.",
		                                          "the life out of ",
		                                          "wasted ",
		                                          "short work of ",
		                                          " packing.",
		                                          " will not forget.",
		                                          " the way out.",
		                                          " into next week.",
		                                          "ran rings round ",
		                                          "outclassed ",
		                                          " off.",
		                                          "stepped right into "};
		auto announced = [&](const std::string &output)
		{
			int count = 0;
			std::istringstream in(output);
			for (std::string line; std::getline(in, line);)
				for (const std::string &e : endings)
					if (line.find(e) != std::string::npos && line.rfind("watch ", 0) != 0)
					{
						count++;
						break;
					}
			return count;
		};
		const auto on = Run(BotGame + " +cl_bbannounce 1 -record announced", "wait 2800; quit");
		ASSERT_EQ(on.Status, 0) << on.Output;
		// How many deaths the game has depends on the tic each bot joins at, which goes out with the
		// next tic command built and so varies with the machine's pace: one announcement shows it.
		EXPECT_GE(announced(on.Output), 1) << on.Output;
		// Off (the setting is kept in the configuration, so it is given), the announcer still draws
		// its numbers, so the game itself plays the same: the recording of the announced game,
		// played back with the announcer off, gives the same lines and announces nothing.
		const auto off = Run("-timedemo announced.lmp +cl_bbannounce 0", "");
		EXPECT_EQ(announced(off.Output), 0) << off.Output;
		const auto lines = WatchLines(on.Output), again = WatchLines(off.Output);
		ASSERT_GE(again.size() + 1, lines.size()) << off.Output;
		for (size_t i = 0; i + 1 < lines.size(); i++)
			EXPECT_EQ(again[i], lines[i]) << i;
	}

	TEST_F(BotsBinary, TheAnnouncerSparesAFemaleVictimTheMaleOnlyWorldDeath)
	{
		WriteBots("{\n\tname Alpha\n}\n");
		// A thing that kills the first player with no one to blame, as a world death.
		std::filesystem::create_directories(Home / "worldkiller");
		std::ofstream(Home / "worldkiller/kscript.txt") << R"(version "4.10"
class WorldKiller : Actor
{
	override void PostBeginPlay()
	{
		if (players[0].mo) players[0].mo.DamageMobj(null, null, 100000, 'None', DMG_FORCED);
		Destroy();
	}
}
)";
		// The bot makes it a multiplayer game, where the dead player is reborn in the level.
		std::string script = "wait 5; addbot Alpha; wait 30";
		for (int i = 0; i < 15; i++)
			script += "; summon WorldKiller; wait 20; +use; wait 3; -use; wait 5";
		const auto r = Run("-deathmatch -nomonsters -rngseed 1 +sv_noexit 1 +sv_cheats 1 +map MAP01 "
		                   "+i_timescale 100000 +cl_bbannounce 1 +gender female -file '" +
		                       (Home / "worldkiller").string() + "'",
		                   script + "; quit");
		ASSERT_EQ(r.Status, 0) << r.Output;
		int worldDeaths = 0;
		std::istringstream in(r.Output);
		for (std::string line; std::getline(in, line);)
			for (const char *text : {"Player came to a sorry end.", "The level itself took care of Player.",
			                         "Player lost an argument with the scenery."})
				if (line == text) worldDeaths++;
		EXPECT_GE(worldDeaths, 3) << r.Output;
		// The third world-death entry is for a male (gender 0) victim only.
		EXPECT_EQ(r.Output.find("lost an argument with the scenery."), std::string::npos) << r.Output;
	}

	TEST_F(BotsBinary, TheBotCommandsRefuseWithTheirMessages)
	{
		// Outside a level, and without bots.cfg.
		const auto outside = Run("", "addbot; wait 2; quit");
		EXPECT_NE(outside.Output.find("Bots cannot be added when not in a game!"), std::string::npos)
		    << outside.Output;
		const auto none = Run("+map MAP01 +i_timescale 100000", "wait 2; addbot; wait 20; quit");
		EXPECT_NE(none.Output.find("Couldn't spawn bot; no bot left in bots.cfg"), std::string::npos)
		    << none.Output;

		// Nine definitions: seven bots fill the slots beside the player, the eighth finds none.
		WriteBots(NumberedBots(9));
		// A net command runs a few tics after the console wrote it, when its tic comes round.
		std::string script = "wait 2; addbot one two; addbot Nobody; addbot Bot1; wait 20; addbot Bot1; ";
		for (int i = 2; i <= 8; i++)
			script += "addbot Bot" + std::to_string(i) + "; wait 20; ";
		script += "listbots; wait 2; quit";
		const auto full = Run("+map MAP01 +i_timescale 100000", script);
		ASSERT_EQ(full.Status, 0) << full.Output;
		for (const char *text :
		     {"addbot [botname] : add a bot to the game", "couldn't find Nobody in bots.cfg",
		      "Bot1 joined the game", "Bot1 is already in the thick", "Bot7 joined the game",
		      "The maximum of 8 players/bots has been reached", "Bot9\n", "Bot1 (active)", "> 9 bots"})
			EXPECT_NE(full.Output.find(text), std::string::npos) << text << "\n" << full.Output;
		// The refused eighth is free again, so it is not listed as playing.
		EXPECT_EQ(full.Output.find("Bot8 (active)"), std::string::npos) << full.Output;
		EXPECT_NE(full.Output.find("Bot8\n"), std::string::npos) << full.Output;
		// The definitions are listed in reverse file order.
		EXPECT_LT(full.Output.find("Bot9\n"), full.Output.find("Bot1 (active)")) << full.Output;
	}

	// Eight bots asked for at once: one tic's commands hold only five of the requests, and the
	// ones that find no room are left free, so that asking again later brings them in.
	TEST_F(BotsBinary, ABotAskedForInATicWithoutRoomCanBeAskedForAgain)
	{
		WriteBots(NumberedBots(9));
		std::string script = "wait 2; ";
		for (int i = 1; i <= 8; i++)
			script += "addbot Bot" + std::to_string(i) + "; ";
		script += "wait 20; addbot Bot8; wait 20; listbots; wait 2; quit";
		const auto r = Run("+map MAP01 +i_timescale 100000", script);
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Net command 16 dropped: one tic's commands may take at most 360 bytes"),
		          std::string::npos)
		    << r.Output;
		for (const char *text : {"Bot1 joined the game", "Bot5 joined the game", "Bot8 joined the game",
		                         "Bot8 (active)", "Bot6\n", "Bot7\n"})
			EXPECT_NE(r.Output.find(text), std::string::npos) << text << "\n" << r.Output;
		EXPECT_EQ(r.Output.find("Bot6 joined the game"), std::string::npos) << r.Output;
	}

	// A saved bot game loaded into a fresh process without bots: the saved bots come back in
	// their slots, under their names and with their definitions playing, and play on. (The game
	// does not go on exactly as the unbroken one: the bot manager's item cursor and aim markers
	// are not part of a save.)
	TEST_F(BotsBinary, ASavedBotGameLoadsWithItsBotsWhoPlayOnAsBefore)
	{
		WriteBots(BotsConfig);
		const auto first = Run(BotGame, "wait 700; save botsave\nwait 1400; quit");
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_NE(first.Output.find("Game saved."), std::string::npos) << first.Output;
		int savedAt = 0;
		for (const std::string &line : WatchLines(first.Output))
			if (first.Output.find(line) < first.Output.find("Game saved."))
				savedAt = std::stoi(line.substr(line.find(' ', 6) + 1));

		const auto second = Run("-loadgame botsave +i_timescale 100000", "wait 500; listbots; quit");
		ASSERT_EQ(second.Status, 0) << second.Output;
		const auto after = WatchLines(second.Output);
		ASSERT_GE(after.size(), 10u) << second.Output;
		for (const std::string &line : after)
		{
			EXPECT_GT(std::stoi(line.substr(line.find(' ', 6) + 1)), savedAt) << line;
			EXPECT_EQ(Players(line).size(), 4u) << line;
		}
		// Every bot still walks after the load.
		const auto start = Players(after.front()), end = Players(after.back());
		for (int n = 1; n <= 3; n++)
		{
			ASSERT_TRUE(start.count(n) && end.count(n)) << n;
			EXPECT_TRUE(start.at(n).x != end.at(n).x || start.at(n).y != end.at(n).y) << n;
		}
		for (const char *name : {"Alpha (active)", "Bravo (active)", "Charlie (active)", "> 3 bots"})
			EXPECT_NE(second.Output.find(name), std::string::npos) << name << "\n" << second.Output;
		EXPECT_EQ(second.Output.find("joined the game"), std::string::npos) << second.Output;
	}

	// A bot gets the game's KEYCONF slot commands, but not the slots of this machine's
	// configuration, which are the human player's. The probe prints a player's slots whenever they
	// change; the slot commands of a new body run a few tics after it is set up.
	TEST_F(BotsBinary, ABotGetsTheKeyconfWeaponSlotsButNotTheUsersOwn)
	{
		WriteBots("{\n\tname \"Alpha\"\n}\n");
		std::ofstream(Home / ".config/tarvex/tarvex.ini", std::ios::app)
		    << "[DoomPlayer.Weapons]\nSlot[4]=BFG9000\n";
		std::filesystem::create_directories(Home / "slots");
		std::ofstream(Home / "slots/KEYCONF") << "setslot 3 Pistol Chaingun\n";
		std::ofstream(Home / "slots/MAPINFO") << "GameInfo { AddEventHandlers = \"BotSlotProbe\" }\n";
		std::ofstream(Home / "slots/KSCRIPT") << R"(version "4.13"
class BotSlotProbe : EventHandler
{
	String Shown[MAXPLAYERS];
	override void WorldTick()
	{
		for (int n = 0; n < MAXPLAYERS; n++)
		{
			if (!playeringame[n] || players[n].mo == null) continue;
			let p = players[n];
			String text = String.Format("slots of %s:", p.Bot != null ? "bot" : "human");
			for (int s = 3; s <= 4; s++)
			{
				text = text .. " " .. s .. "=";
				for (int i = 0; i < p.weapons.SlotSize(s); i++)
					text = text .. p.weapons.GetWeapon(s, i).GetClassName() .. ",";
			}
			if (text == Shown[n]) continue;
			Shown[n] = text;
			Console.Printf("%s", text);
		}
	}
}
)";
		const auto r =
		    Run("-file slots +map MAP01 +i_timescale 100000", "wait 2; addbot Alpha; wait 135; quit");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("slots of human: 3=Pistol,Chaingun, 4=BFG9000,\n"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("slots of bot: 3=Pistol,Chaingun, 4=Chaingun,\n"), std::string::npos)
		    << r.Output;
	}
	// A bot that walks onto the item it went for gives that item up as its destination before the
	// item reacts to the touch: a deathmatch item stays behind hidden, and would hold the bot.
	TEST_F(BotsBinary, ABotForgetsTheItemItWentForWhenItTouchesIt)
	{
		WriteBots("{\n\tname \"Alpha\"\n}\n");
		std::filesystem::create_directories(Home / "dest");
		std::ofstream(Home / "dest/MAPINFO") << "GameInfo { AddEventHandlers = \"BotDestProbe\" }\n";
		std::ofstream(Home / "dest/KSCRIPT") << R"(version "4.13"
class BotDestCharm : Clip
{
	override void Touch(Actor toucher)
	{
		if (toucher.player != null && toucher.player.Bot != null)
			Console.Printf("charm touched by the bot, its destination still %d", toucher.player.Bot.dest == self);
		Super.Touch(toucher);
	}
}
// The charm is the only item on the map, so the bot goes for it.
class BotDestProbe : EventHandler
{
	bool Placed;
	override void WorldLoaded(WorldEvent e)
	{
		let it = ThinkerIterator.Create("Inventory");
		Inventory item;
		while ((item = Inventory(it.Next())) != null)
			if (item.Owner == null) item.Destroy();
	}
	override void WorldTick()
	{
		for (int n = 0; n < MAXPLAYERS && !Placed; n++)
		{
			if (!playeringame[n] || players[n].mo == null || players[n].Bot == null) continue;
			let mo = players[n].mo;
			Actor.Spawn("BotDestCharm", mo.Vec3Angle(64, mo.angle));
			Placed = true;
			Console.Printf("charm placed");
		}
	}
}
)";
		const auto r = Run("-deathmatch -nomonsters -rngseed 1 -file dest +map MAP01 +i_timescale 100000",
		                   "wait 2; addbot Alpha; wait 400; quit");
		ASSERT_EQ(r.Status, 0) << r.Output;
		ASSERT_NE(r.Output.find("charm placed"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("charm touched by the bot, its destination still 0"), std::string::npos)
		    << r.Output;
		EXPECT_EQ(r.Output.find("charm touched by the bot, its destination still 1"), std::string::npos)
		    << r.Output;
	}
} // namespace
