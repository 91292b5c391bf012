// Two tarvex processes play one game over UDP on 127.0.0.1: the host and its guest print the
// handshake's lines and the state-digest mod's lines, which must agree tic for tic.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "commandrun.h"
#include "loopbackport.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	using loopbackport::DigestLines;
	using loopbackport::FreeUdpPort;
	using loopbackport::ReadFile;

	std::string Command(const std::filesystem::path &home, const std::string &args, const std::string &log)
	{
		return "(" +
		       testsupport::FProgramRun("-iwad freedoom2.wad -rngseed 1 -file '" TARVEX_SOURCE_DIR
		                                "/tests/game/digest_fixture' " +
		                                args + " +map MAP01 -exec run.cfg > '" + log + "'")
		           .TimeLimit(90)
		           .Home(home)
		           .Command() +
		       ")";
	}
} // namespace

namespace
{
	// The shell lines that start the seeded relay towards the host's `port`, dropping and holding
	// packets as `dropAndDelay` says ("share seconds"), and wait until it has written the port the
	// guests are to join, the first line of `log`; `$relay` is its process.
	std::string StartRelay(int port, const char *dropAndDelay, const std::string &log)
	{
		return "python3 '" TARVEX_SOURCE_DIR "/tests/game/netrelay/udprelay.py' " + std::to_string(port) +
		       " " + dropAndDelay + " 80 7 > '" + log + "' &\nrelay=$!\n" + "for i in $(seq 100); do [ -s '" +
		       log + "' ] && break; sleep 0.05; done\n";
	}

	// Runs a host of `players` and its guests, each in its own home under `timeout`, and returns
	// every process's output, the host's first; `status` gets each exit status. `scripts` gives
	// node i its own console script; without one it walks and turns. `hostConfig` is added to the
	// host's configuration file, `hostBots` is the host's bots.cfg, and every node runs with
	// `everyargs`.
	std::vector<std::string> PlayGame(int players, const std::string &hostargs, std::vector<int> &status,
	                                  const std::vector<std::string> &scripts = {},
	                                  const std::string &hostConfig = "", const std::string &everyargs = "",
	                                  const std::string &hostBots = "")
	{
		std::vector<std::filesystem::path> homes;
		for (int i = 0; i < players; i++)
		{
			homes.push_back(testsupport::MakeHome("tarvex_net" + std::to_string(i) + "_"));
			if (i == 0)
				std::ofstream(homes.back() / ".config/tarvex/tarvex.ini", std::ios::app) << hostConfig;
			if (i == 0 && !hostBots.empty())
				std::ofstream(homes.back() / ".config/tarvex/bots.cfg") << hostBots;
			std::ofstream(homes.back() / "run.cfg")
			    << (size_t(i) < scripts.size() ? scripts[size_t(i)]
			                                   : "wait 35; +forward\nwait 140; -forward; +right\n"
			                                     "wait 210; -right\nwait 350; quit\n");
		}
		const int port = FreeUdpPort();
		std::ofstream script(homes[0] / "run.sh");
		script << Command(homes[0],
		                  everyargs + " -host " + std::to_string(players) + " -port " + std::to_string(port) +
		                      " " + hostargs,
		                  (homes[0] / "out.txt").string())
		       << " &\npids=$!\n";
		for (int i = 1; i < players; i++)
			script << Command(homes[i], everyargs + " -join 127.0.0.1:" + std::to_string(port),
			                  (homes[i] / "out.txt").string())
			       << " &\npids=\"$pids $!\"\n";
		script << "for p in $pids; do wait $p; echo \"status $?\"; done\n";
		script.close();
		const testsupport::FCommandResult run =
		    testsupport::RunCommand("bash '" + (homes[0] / "run.sh").string() + "'");
		std::istringstream in(run.Output);
		status.clear();
		for (std::string word, value; in >> word >> value;)
			if (word == "status") status.push_back(std::stoi(value));
		std::vector<std::string> outputs;
		for (const auto &home : homes)
		{
			outputs.push_back(ReadFile(home / "out.txt"));
			std::filesystem::remove_all(home);
		}
		return outputs;
	}
} // namespace

namespace
{
	// A home folder holding the add-on "probe", whose MAPINFO adds the event handler `handler`
	// that `kscript` defines; the folder goes with the caller.
	std::filesystem::path WriteProbe(const std::string &prefix, const std::string &handler,
	                                 const std::string &kscript)
	{
		const std::filesystem::path home = testsupport::MakeHome(prefix);
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe/KSCRIPT") << kscript;
		std::ofstream(home / "probe/MAPINFO") << "gameinfo { AddEventHandlers = \"" << handler << "\" }\n";
		return home;
	}

	// The argument that loads a probe WriteProbe made.
	std::string ProbeFile(const std::filesystem::path &home)
	{
		return "-file '" + (home / "probe").string() + "'";
	}
} // namespace

TEST(NetGameBinary, HostAndGuestPrintTheSameDigestLines)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	std::vector<int> status;
	const std::vector<std::string> out = PlayGame(2, "", status);
	const std::string &host = out[0];
	const std::string &guest = out[1];
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << host << guest;

	EXPECT_NE(host.find("Got connect from node 1."), std::string::npos) << host;
	EXPECT_NE(host.find("Total players: 2"), std::string::npos) << host;
	EXPECT_NE(guest.find("Total players: 2"), std::string::npos) << guest;
	EXPECT_NE(host.find("player 1 of 2 (2 nodes)"), std::string::npos) << host;
	EXPECT_NE(guest.find("player 2 of 2 (2 nodes)"), std::string::npos) << guest;

	const std::vector<std::string> hostlines = DigestLines(host);
	EXPECT_GE(hostlines.size(), 8u) << host;
	EXPECT_EQ(DigestLines(guest), hostlines);
}

TEST(NetGameBinary, FourNodesAndDupTwoAgreeTicForTic)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	struct
	{
		int Players;
		const char *HostArgs;
	} cases[] = {{4, ""}, {4, "-netmode 1"}, {2, "-dup 2"}};
	for (auto &c : cases)
	{
		std::vector<int> status;
		// Through a packet server the guests leave before the host: guests left behind by the
		// arbitrator can stall (a known fault of the server's departure).
		std::vector<std::string> scripts;
		if (std::string(c.HostArgs) == "-netmode 1")
		{
			const std::string walk = "wait 35; +forward\nwait 140; -forward; +right\nwait 210; -right\n";
			scripts.push_back(walk + "wait 380; quit\n");
			for (int i = 1; i < c.Players; i++)
				scripts.push_back(walk + "wait 350; quit\n");
		}
		const std::vector<std::string> out = PlayGame(c.Players, c.HostArgs, status, scripts);
		EXPECT_EQ(status, std::vector<int>(size_t(c.Players), 0)) << c.Players << " " << c.HostArgs;
		const std::vector<std::string> hostlines = DigestLines(out[0]);
		EXPECT_GE(hostlines.size(), 8u) << out[0];
		for (int i = 1; i < c.Players; i++)
		{
			EXPECT_NE(out[size_t(i)].find("of " + std::to_string(c.Players) + " (" +
			                              std::to_string(c.Players) + " nodes)"),
			          std::string::npos)
			    << out[size_t(i)];
			// A host that stays longer prints more lines: the guest's are the host's first ones.
			const std::vector<std::string> lines = DigestLines(out[size_t(i)]);
			EXPECT_GE(lines.size(), 8u) << out[size_t(i)];
			const size_t n = std::min(lines.size(), hostlines.size());
			EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(n)),
			          std::vector<std::string>(hostlines.begin(), hostlines.begin() + long(n)))
			    << "node " << i << " " << c.HostArgs;
		}
	}
}

TEST(NetGameBinary, GuestsOfAPacketServerGoOnWhenTheArbitratorQuitsFirst)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	// The guests quit with the host, or play on after it; each game is played a few times, as
	// whether a guest hears of the host's departure before its own tics run out is a race.
	// The script's clock starts before the others have joined.
	struct
	{
		int HostTics, GuestTics, Rounds;
	} cases[] = {{420, 420, 3}, {350, 560, 2}};
	for (auto &c : cases)
	{
		for (int round = 0; round < c.Rounds; round++)
		{
			std::vector<std::string> scripts;
			for (int i = 0; i < 4; i++)
				scripts.push_back("wait 35; +forward\nwait 70; -forward; +right\nwait 35; -right\nwait " +
				                  std::to_string((i == 0 ? c.HostTics : c.GuestTics) - 140) + "; quit\n");
			std::vector<int> status;
			const std::vector<std::string> out = PlayGame(4, "-netmode 1", status, scripts);
			EXPECT_EQ(status, std::vector<int>(4, 0)) << c.GuestTics << " round " << round;
			const std::vector<std::string> hostlines = DigestLines(out[0]);
			EXPECT_GE(hostlines.size(), 3u) << out[0];
			for (size_t i = 1; i < out.size(); i++)
			{
				const std::vector<std::string> lines = DigestLines(out[i]);
				const size_t n = std::min(lines.size(), hostlines.size());
				EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(n)),
				          std::vector<std::string>(hostlines.begin(), hostlines.begin() + long(n)))
				    << "node " << i;
				if (c.GuestTics > c.HostTics)
				{
					EXPECT_NE(out[i].find(" is the new arbitrator\n"), std::string::npos) << out[i];
					EXPECT_GT(lines.size(), hostlines.size()) << out[i];
				}
			}
		}
	}
}

TEST(NetGameBinary, TheHostChangesAServerCVarEverywhereAndAGuestIsRefused)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	std::vector<int> status;
	const std::vector<std::string> out =
	    PlayGame(2, "", status,
	             {"wait 70; dmflags 4\nwait 280; quit\n",
	              "wait 105; sv_cheats 1\nwait 35; sv_cheats\nwait 210; quit\n"});
	const std::string &host = out[0];
	const std::string &guest = out[1];
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << host << guest;
	for (const std::string *node : {&host, &guest})
	{
		EXPECT_NE(node->find("dmflags changed to 4\n"), std::string::npos) << *node;
		EXPECT_EQ(node->find("sv_cheats changed"), std::string::npos) << *node;
	}
	EXPECT_NE(guest.find("Only setting controllers can change server CVAR sv_cheats\n"), std::string::npos)
	    << guest;
	EXPECT_EQ(host.find("Only setting controllers"), std::string::npos) << host;
	EXPECT_NE(guest.find("\"sv_cheats\" is \"false\""), std::string::npos) << guest;
}

// A net game runs on one clock: a time scale the host gives on its command line is refused as the
// console refuses it, and the CVar goes back to 1.
TEST(NetGameBinary, AHostsCommandLineTimeScaleIsRefused)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	std::vector<int> status;
	const std::vector<std::string> out =
	    PlayGame(2, "+i_timescale 20", status,
	             {"wait 35; i_timescale\nwait 70; quit\n", "wait 35; i_timescale\nwait 70; quit\n"});
	const std::string &host = out[0];
	const std::string &guest = out[1];
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << host << guest;
	EXPECT_NE(host.find("Time scale cannot be changed in net games.\n"), std::string::npos) << host;
	EXPECT_EQ(guest.find("Time scale cannot be changed"), std::string::npos) << guest;
	for (const std::string *node : {&host, &guest})
		EXPECT_NE(node->find("\"i_timescale\" is \"1\""), std::string::npos) << *node;
}

// A demo would take the place of the net game on the node that plays it: a guest's playdemo and
// timedemo are refused alike, and the guest plays on to the end with the host.
TEST(NetGameBinary, AGuestCannotPlayADemoInTheMiddleOfTheGame)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_netdemo_");
	std::ofstream(home / "run.cfg") << "wait 30; quit\n";
	const std::string demo = (home / "short").string();
	const testsupport::FCommandResult recorded =
	    testsupport::FProgramRun("-iwad freedoom2.wad -nosound +map MAP01 -record '" + demo +
	                             "' -exec run.cfg")
	        .Home(home)
	        .Run();
	ASSERT_EQ(recorded.Status, 0) << recorded.Output;
	ASSERT_TRUE(std::filesystem::exists(demo + ".lmp")) << recorded.Output;

	std::vector<int> status;
	const std::vector<std::string> out =
	    PlayGame(2, "", status,
	             {"wait 210; quit\n", "wait 35; timedemo " + demo + "; playdemo " + demo +
	                                      "\nwait 140; echo guest still here\nwait 280; quit\n"});
	std::filesystem::remove_all(home);
	const std::string &host = out[0];
	const std::string &guest = out[1];
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << host << guest;
	EXPECT_EQ(testsupport::CountInOutput(guest, "End your current netgame first!"), 2u) << guest;
	EXPECT_NE(guest.find("guest still here"), std::string::npos) << guest;
	EXPECT_EQ(guest.find("Playing demo"), std::string::npos) << guest;
	EXPECT_EQ(host.find("has quit the game"), std::string::npos) << host;
}

// The configuration keeps the rules of the last net game its player hosted apart from the
// single-player ones; a net game starts with them, and its host's reach every node.
TEST(NetGameBinary, ANetGameTakesTheHostsSavedNetRules)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	std::vector<int> status;
	const std::vector<std::string> out =
	    PlayGame(2, "", status, {"wait 35; dmflags\nwait 70; quit\n", "wait 35; dmflags\nwait 70; quit\n"},
	             "[Doom.LocalServerInfo]\ndmflags=8\n[Doom.NetServerInfo]\ndmflags=4\n");
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << out[0] << out[1];
	for (const std::string &node : out)
		EXPECT_NE(node.find("\"dmflags\" is \"4\""), std::string::npos) << node;
}

TEST(NetGameBinary, StartUpRefusesBadHostAndJoinArguments)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_netargs_");
	std::ofstream(home / "run.cfg") << "quit\n";
	struct
	{
		const char *Args;
		const char *Message;
	} cases[] = {
	    {"-host 9", "You cannot host a game with 9 players. The limit is currently 8."},
	    {"-join", "You need to specify the host machine's address"},
	    {"-join -nomonsters", "You need to specify the host machine's address"},
	};
	for (auto &c : cases)
	{
		const std::string log = (home / "out.txt").string();
		testsupport::RunCommand(Command(home, c.Args, log));
		const std::string output = ReadFile(log);
		EXPECT_NE(output.find(c.Message), std::string::npos) << c.Args << "\n" << output;
	}
	std::filesystem::remove_all(home);
}

TEST(NetGameBinary, LossAndDelayOnTheWireStillAgreeAndAskForResends)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	TARVEX_REQUIRE(testsupport::RunCommand("python3 -c 'print(1)'").Status == 0, "python3 is missing");
	// Three nodes play through the packet server, where every tic goes by the host.
	struct
	{
		int Players;
		const char *HostArgs;
	} cases[] = {{2, ""}, {2, "-netmode 1"}, {3, "-netmode 1"}};
	for (auto &c : cases)
	{
		std::vector<std::filesystem::path> homes;
		// The host quits last, so every guest's lines are the first of the host's.
		for (int i = 0; i < c.Players; i++)
		{
			homes.push_back(testsupport::MakeHome("tarvex_netloss" + std::to_string(i) + "_"));
			std::ofstream(homes.back() / "run.cfg") << "wait 35; +forward\nwait 140; -forward; +right\n"
			                                           "wait 210; -right\nwait 350; "
			                                        << (i == 0 ? "wait 140; " : "") << "quit\n";
		}
		const int port = FreeUdpPort();
		const std::string relaylog = (homes[0] / "relay.txt").string();
		// The guests talk to a seeded relay that drops 10% of the game packets and delays each 30 ms.
		std::ofstream script(homes[0] / "run.sh");
		script << StartRelay(port, "0.1 0.03", relaylog)
		       << Command(homes[0],
		                  "-host " + std::to_string(c.Players) + " " + c.HostArgs + " -debugfile -port " +
		                      std::to_string(port),
		                  (homes[0] / "out.txt").string())
		       << " &\npids=$!\n";
		for (int i = 1; i < c.Players; i++)
			script << Command(homes[size_t(i)], "-debugfile -join 127.0.0.1:$(head -1 '" + relaylog + "')",
			                  (homes[size_t(i)] / "out.txt").string())
			       << " &\npids=\"$pids $!\"\n";
		script << "for p in $pids; do wait $p; echo \"status $?\"; done\nkill $relay\n";
		script.close();
		const testsupport::FCommandResult run =
		    testsupport::RunCommand("bash '" + (homes[0] / "run.sh").string() + "'");
		std::string status, logs;
		for (int i = 0; i < c.Players; i++)
			status += "status 0\n";
		const std::string host = ReadFile(homes[0] / "out.txt");
		EXPECT_NE(run.Output.find(status), std::string::npos) << c.HostArgs << run.Output << host;
		const std::vector<std::string> hostlines = DigestLines(host);
		EXPECT_GE(hostlines.size(), 8u) << host;
		for (int i = 0; i < c.Players; i++)
		{
			const std::string out = ReadFile(homes[size_t(i)] / "out.txt");
			if (i > 0)
			{
				// Every line a guest printed the host printed at the same tic.
				const std::vector<std::string> lines = DigestLines(out);
				EXPECT_GE(lines.size(), 8u) << out;
				ASSERT_LE(lines.size(), hostlines.size()) << out;
				EXPECT_EQ(lines,
				          std::vector<std::string>(hostlines.begin(), hostlines.begin() + lines.size()))
				    << c.Players << " " << c.HostArgs << "\n"
				    << out;
				if (*c.HostArgs != 0)
				{
					EXPECT_NE(out.find("packet server"), std::string::npos) << out;
				}
			}
			for (const auto &entry : std::filesystem::directory_iterator(homes[size_t(i)]))
				if (entry.path().filename().string().rfind("debug", 0) == 0) logs += ReadFile(entry.path());
		}
		EXPECT_NE(logs.find("retransmit from"), std::string::npos) << c.Players << " " << c.HostArgs;
		// Every packet is logged both ways, the tic data after a '|'.
		for (const char *line : {" get 1 = (", "send 1 = (", "|", " [[ "})
			EXPECT_NE(logs.find(line), std::string::npos) << line << " " << c.HostArgs;
		for (const auto &home : homes)
			std::filesystem::remove_all(home);
	}
}

// The skill a map change names and the teamplay setting of the next map's definition are taken by
// every node as it enters the map: no guest is told it may not change them, and each node ends
// on the same values.
TEST(NetGameBinary, EveryNodeEntersTheNextMapWithItsSkillAndTeamplay)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path mod = testsupport::MakeHome("tarvex_netentry_");
	std::ofstream(mod / "MAPINFO") << "map MAP01 \"One\" { next = \"MAP02\" nointermission }\n"
	                                  "map MAP02 \"Team on\" { teamplayon }\n";
	std::vector<int> status;
	const std::vector<std::string> out = PlayGame(
	    2, "", status,
	    {"wait 40; changeskill 3; changemap MAP02\nwait 150; echo now $skill $teamplay; wait 20; quit\n",
	     "wait 150; echo now $skill $teamplay; wait 60; quit\n"},
	    "", "-file '" + mod.string() + "'");
	std::filesystem::remove_all(mod);
	const std::string &host = out[0];
	const std::string &guest = out[1];
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << host << guest;
	for (const std::string *node : {&host, &guest})
	{
		EXPECT_NE(node->find("MAP02 - Team on"), std::string::npos) << *node;
		EXPECT_NE(node->find("now 3 true\n"), std::string::npos) << *node;
		EXPECT_EQ(node->find("Only setting controllers"), std::string::npos) << *node;
	}
}

// A give cheat is carried out on every node; the nodes of the other players say who gave what.
TEST(NetGameBinary, TheOtherNodesHearWhatAGiveCheatGave)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	std::vector<int> status;
	const std::vector<std::string> out = PlayGame(
	    2, "", status, {"wait 35; sv_cheats 1\nwait 70; give shotgun\nwait 210; quit\n", "wait 315; quit\n"});
	const std::string &host = out[0];
	const std::string &guest = out[1];
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << host << guest;
	EXPECT_NE(guest.find("Player cheats: give shotgun\n"), std::string::npos) << guest;
	EXPECT_EQ(host.find("cheats: give"), std::string::npos) << host;
}

// With FOV changes forbidden only the arbitrator changes its field of view: a guest on the
// setting controller list is refused as any other guest. A probe asks each node's own player for
// a new field of view, then prints what every player's is.
TEST(NetGameBinary, OnlyTheArbitratorChangesItsFieldOfViewWhileFOVChangesAreForbidden)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path probe = WriteProbe("tarvex_netfov_", "FovProbe", R"(version "4.13"
class FovProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime == 140) players[consoleplayer].SetFOV(100);
		if (level.maptime == 210) Console.Printf("fov %.0f %.0f", players[0].DesiredFOV, players[1].DesiredFOV);
	}
}
)");
	std::vector<int> status;
	const std::vector<std::string> out =
	    PlayGame(2, "", status,
	             {"wait 35; sv_nofov 1\nwait 35; net_addcontroller 1\nwait 350; quit\n", "wait 490; quit\n"},
	             "", ProbeFile(probe));
	std::filesystem::remove_all(probe);
	const std::string &host = out[0];
	const std::string &guest = out[1];
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << host << guest;
	EXPECT_NE(guest.find("Player has been added to the controller list.\n"), std::string::npos) << guest;
	EXPECT_NE(guest.find("A setting controller has disabled FOV changes.\n"), std::string::npos) << guest;
	EXPECT_EQ(host.find("disabled FOV changes"), std::string::npos) << host;
	for (const std::string *node : {&host, &guest})
		EXPECT_NE(node->find("fov 100 90\n"), std::string::npos) << *node;
}

// A new body starts with its player's own field of view, the same on every node: the host's
// setting is not the guest's.
TEST(NetGameBinary, EveryNodeGivesANewBodyItsPlayersOwnFieldOfView)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path probe = WriteProbe("tarvex_netbodyfov_", "BodyFovProbe", R"(version "4.13"
class BodyFovProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime == 35) Console.Printf("fov %.0f %.0f", players[0].DesiredFOV, players[1].DesiredFOV);
	}
}
)");
	std::vector<int> status;
	const std::vector<std::string> out =
	    PlayGame(2, "+fov 110", status, {"wait 105; quit\n", "wait 105; quit\n"}, "", ProbeFile(probe));
	std::filesystem::remove_all(probe);
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << out[0] << out[1];
	for (const std::string &node : out)
		EXPECT_NE(node.find("fov 110 90\n"), std::string::npos) << node;
}

// A player's own cl_blockcheats refuses that player's cheats only: the cheat of another player
// runs on that player's node too, or the nodes' games would part.
TEST(NetGameBinary, ACheatRunsOnTheNodeOfAPlayerWhoBlocksCheats)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	std::vector<int> status;
	const std::vector<std::string> out =
	    PlayGame(2, "", status,
	             {"wait 35; sv_cheats 1\nwait 70; give shotgun\nwait 210; quit\n",
	              "cl_blockcheats 1\nwait 315; quit\n"});
	const std::string &host = out[0];
	const std::string &guest = out[1];
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << host << guest;
	EXPECT_NE(guest.find("Player cheats: give shotgun\n"), std::string::npos) << guest;
	// Each node stops at its own quit: the lines both printed agree.
	std::vector<std::string> hostlines = DigestLines(host), guestlines = DigestLines(guest);
	const size_t both = std::min(hostlines.size(), guestlines.size());
	EXPECT_GE(both, 6u) << host << guest;
	hostlines.resize(both);
	guestlines.resize(both);
	EXPECT_EQ(guestlines, hostlines);
}

// A guest whose tics reach the host late runs its own player ahead of the game (prediction). The
// moves run ahead must tell no script of a collision or a landing: those scripts would act on the
// guest's machine alone, and its game would part from the host's. The guest's player walks into a
// solid probe and jumps in a sector with a floor-hit action; both probes count what they heard.
TEST(NetGameBinary, APredictedPlayerTellsNoScriptOfItsBumpsAndLandings)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	TARVEX_REQUIRE(testsupport::RunCommand("python3 -c 'print(1)'").Status == 0, "python3 is missing");
	std::vector<std::filesystem::path> homes;
	for (int i = 0; i < 2; i++)
	{
		homes.push_back(testsupport::MakeHome("tarvex_netpredict" + std::to_string(i) + "_"));
		std::filesystem::create_directories(homes.back() / "probe");
		std::ofstream(homes.back() / "probe/KSCRIPT") << R"(version "4.13"
class BumpProbe : Actor
{
	int bumps;
	Default { Radius 20; Height 56; +SOLID; }
	States { Spawn: TNT1 A -1; Stop; }
	override void CollidedWith(Actor other, bool passive)
	{
		if (other.player != null) bumps++;
	}
}
class LandingProbe : SecActHitFloor
{
	int landings;
	override bool TriggerAction(Actor triggerer, int activationType)
	{
		if ((activationType & SECSPAC_HitFloor) && triggerer != null && triggerer.player != null) landings++;
		return false;
	}
}
class PredictProbe : EventHandler
{
	BumpProbe bump;
	LandingProbe landing;
	override void WorldTick()
	{
		let body = players[1].mo;
		if (body == null) return;
		if (level.maptime == 1)
		{
			bump = BumpProbe(Actor.Spawn("BumpProbe", body.Vec3Angle(40, body.angle)));
			landing = LandingProbe(Actor.Spawn("LandingProbe", body.pos));
		}
		if (level.maptime == 245)
			Console.Printf("probes heard %d bumps and %d landings", bump.bumps, landing.landings);
	}
}
)";
		std::ofstream(homes.back() / "probe/MAPINFO") << "gameinfo { AddEventHandlers = \"PredictProbe\" }\n";
		std::ofstream(homes.back() / "run.cfg")
		    << (i == 0 ? "wait 420; quit\n" : "wait 35; +forward; +jump\nwait 280; quit\n");
	}
	const int port = FreeUdpPort();
	const std::string relaylog = (homes[0] / "relay.txt").string();
	// Every packet is held 60 ms, two tics: the guest always runs its player ahead.
	std::ofstream script(homes[0] / "run.sh");
	script << StartRelay(port, "0 0.06", relaylog)
	       << Command(homes[0],
	                  "-file '" + (homes[0] / "probe").string() + "' -host 2 -port " + std::to_string(port),
	                  (homes[0] / "out.txt").string())
	       << " &\npids=$!\n"
	       << Command(homes[1],
	                  "-file '" + (homes[1] / "probe").string() + "' -join 127.0.0.1:$(head -1 '" + relaylog +
	                      "')",
	                  (homes[1] / "out.txt").string())
	       << " &\npids=\"$pids $!\"\n"
	       << "for p in $pids; do wait $p; echo \"status $?\"; done\nkill $relay\n";
	script.close();
	const testsupport::FCommandResult run =
	    testsupport::RunCommand("bash '" + (homes[0] / "run.sh").string() + "'");
	const std::string host = ReadFile(homes[0] / "out.txt");
	const std::string guest = ReadFile(homes[1] / "out.txt");
	for (const auto &home : homes)
		std::filesystem::remove_all(home);
	EXPECT_NE(run.Output.find("status 0\nstatus 0\n"), std::string::npos) << run.Output << host << guest;
	const auto heard = [](const std::string &out)
	{
		const size_t at = out.find("probes heard ");
		return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
	};
	ASSERT_FALSE(heard(host).empty()) << host;
	// The probes heard something, so the test means what it says.
	EXPECT_EQ(heard(host).find("heard 0 bumps"), std::string::npos) << heard(host);
	EXPECT_EQ(heard(host).find(" 0 landings"), std::string::npos) << heard(host);
	EXPECT_EQ(heard(guest), heard(host)) << guest;
	const std::vector<std::string> hostlines = DigestLines(host), guestlines = DigestLines(guest);
	ASSERT_GE(guestlines.size(), 6u) << guest;
	EXPECT_EQ(guestlines, std::vector<std::string>(hostlines.begin(), hostlines.begin() + guestlines.size()));
}

// A guest who quits is out of the game by the time the host's handlers hear of it, while its body
// is still in the world: a handler that counts the players in the game counts only those who stay.
TEST(NetGameBinary, TheHandlersHearOfADepartingGuestOnceItIsOutOfTheGame)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path probe = WriteProbe("tarvex_netleave_", "LeaveProbe", R"(version "4.13"
class LeaveProbe : EventHandler
{
	override void PlayerDisconnected(PlayerEvent e)
	{
		int staying = 0;
		for (int i = 0; i < MAXPLAYERS; i++)
			if (playeringame[i]) staying++;
		Console.Printf("leave %d ingame %d staying %d body %d", e.PlayerNumber, playeringame[e.PlayerNumber],
			staying, players[e.PlayerNumber].mo != null);
	}
}
)");
	std::vector<int> status;
	const std::vector<std::string> out =
	    PlayGame(2, "", status, {"wait 280; quit\n", "wait 70; quit\n"}, "", ProbeFile(probe));
	std::filesystem::remove_all(probe);
	const std::string &host = out[0];
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << host << out[1];
	EXPECT_EQ(testsupport::CountInOutput(host, "leave "), 1u) << host;
	EXPECT_NE(host.find("leave 1 ingame 0 staying 1 body 1\n"), std::string::npos) << host;
}

// A bot's commands are built alike on every node and carry no check value: the consistency check
// passes over bots, or every bot of a network game would be listed as out of sync all game long.
// The probe prints each player's out-of-sync mark every two seconds.
TEST(NetGameBinary, ABotInANetGameIsNeverMarkedOutOfSync)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path probe = WriteProbe("tarvex_netsync_", "SyncProbe", R"(version "4.13"
class SyncProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime % 70 != 0) return;
		for (int i = 0; i < MAXPLAYERS; i++)
			if (playeringame[i]) Console.Printf("sync %d player %d marked %d", level.maptime, i, players[i].inconsistent);
	}
}
)");
	std::vector<int> status;
	const std::vector<std::string> out =
	    PlayGame(2, "", status, {"wait 20; addbot Bot1\nwait 420; quit\n", "wait 490; quit\n"}, "",
	             ProbeFile(probe), "{\n\tname \"Bot1\"\n}\n");
	std::filesystem::remove_all(probe);
	const std::string &host = out[0];
	const std::string &guest = out[1];
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << host << guest;
	for (const std::string *node : {&host, &guest})
	{
		// The bot played long past the first 36 tics, after which a mark can be set.
		EXPECT_NE(node->find("sync 350 player 2 marked 0\n"), std::string::npos) << *node;
		std::istringstream in(*node);
		for (std::string line; std::getline(in, line);)
		{
			const bool marked = line.rfind("sync ", 0) == 0 && line.find(" marked 0") == std::string::npos;
			EXPECT_FALSE(marked) << line;
		}
	}
}

// A demo holds no departures: the host's recording ends when its guest leaves, and its playback
// prints the lines the game printed up to then. A recording that went on would give the guest's
// player to the playback for good while the game had removed its body.
TEST(NetGameBinary, AHostsRecordingEndsWhenItsGuestLeavesAndPlaysBackAsTheGameWent)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path folder = testsupport::MakeHome("tarvex_netdemo_");
	const std::string demo = (folder / "net.lmp").string();
	std::vector<int> status;
	const std::vector<std::string> out =
	    PlayGame(2, "-record '" + demo + "'", status,
	             {"wait 35; +forward\nwait 140; -forward; +right\nwait 210; -right\nwait 420; quit\n",
	              "wait 35; +forward\nwait 200; quit\n"});
	const std::string &host = out[0];
	EXPECT_EQ(status, (std::vector<int>{0, 0})) << host << out[1];
	const size_t left = host.find("Player has quit the game.\n");
	const size_t recorded = host.find("Demo " + demo + " recorded\n");
	ASSERT_NE(left, std::string::npos) << host;
	ASSERT_NE(recorded, std::string::npos) << host;
	// The recording ended with the departure: only lines printed before it are in the demo.
	std::vector<std::string> before = DigestLines(host.substr(0, recorded));
	ASSERT_GE(before.size(), 5u) << host;
	EXPECT_GT(DigestLines(host).size(), before.size() + 3) << host;

	std::ofstream(folder / "run.cfg") << "wait 500; quit\n";
	std::filesystem::copy_file(wad, folder / "freedoom2.wad");
	const testsupport::FCommandResult playback =
	    testsupport::FProgramRun("-iwad freedoom2.wad -rngseed 1 -file '" TARVEX_SOURCE_DIR
	                             "/tests/game/digest_fixture' -playdemo '" +
	                             demo + "' -exec run.cfg")
	        .TimeLimit(90)
	        .Home(folder)
	        .Run();
	std::filesystem::remove_all(folder);
	EXPECT_EQ(playback.Status, 0) << playback.Output;
	EXPECT_NE(playback.Output.find("Demo ended.\n"), std::string::npos) << playback.Output;
	// The demo's last tic may end after the last digest line the host printed before it.
	const std::vector<std::string> replayed = DigestLines(playback.Output);
	ASSERT_GE(replayed.size(), before.size()) << playback.Output;
	EXPECT_LE(replayed.size(), before.size() + 1) << playback.Output;
	const std::vector<std::string> all = DigestLines(host);
	EXPECT_EQ(replayed, std::vector<std::string>(all.begin(), all.begin() + long(replayed.size())))
	    << playback.Output;
}

// A guest whose engine is killed sends no exit notice; its machine answers the host's next
// packets with "port unreachable", and the host plays on without it instead of waiting for its
// tics for ever.
TEST(NetGameBinary, AHostPlaysOnWhenItsGuestsEngineIsKilled)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path host = testsupport::MakeHome("tarvex_netkilled0_");
	const std::filesystem::path guest = testsupport::MakeHome("tarvex_netkilled1_");
	std::ofstream(host / "run.cfg") << "wait 420; quit\n";
	std::ofstream(guest / "run.cfg") << "wait 35; +forward\n";
	const int port = FreeUdpPort();
	const std::string guestlog = (guest / "out.txt").string();
	// The guest's subshell becomes its engine, without `timeout`, so that the engine is the
	// process killed; the script kills it in every case.
	std::ofstream script(host / "run.sh");
	script << Command(host, "-host 2 -port " + std::to_string(port), (host / "out.txt").string())
	       << " &\nhostpid=$!\n"
	       << "(cd '" << guest.string() << "' && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME='"
	       << guest.string()
	       << "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' '" TARVEX_BINARY
	          "' -iwad freedoom2.wad -rngseed 1 -file '"
	       << TARVEX_SOURCE_DIR "/tests/game/digest_fixture' -join 127.0.0.1:" << port
	       << " +map MAP01 -exec run.cfg > '" << guestlog << "' 2>&1) &\nguestpid=$!\n"
	       << "for i in $(seq 1200); do grep -q '^digest MAP01 70 ' '" << guestlog
	       << "' && break; sleep 0.05; done\n"
	       << "kill -KILL $guestpid; wait $guestpid\nwait $hostpid; echo \"status $?\"\n";
	script.close();
	const testsupport::FCommandResult run =
	    testsupport::RunCommand("bash '" + (host / "run.sh").string() + "'");
	const std::string hostout = ReadFile(host / "out.txt");
	const std::string guestout = ReadFile(guestlog);
	std::filesystem::remove_all(host);
	std::filesystem::remove_all(guest);
	EXPECT_NE(run.Output.find("status 0"), std::string::npos) << run.Output << hostout;
	const size_t dropped = hostout.find("The connection from 127.0.0.1:");
	ASSERT_NE(dropped, std::string::npos) << hostout;
	EXPECT_NE(hostout.find(" was dropped.\n", dropped), std::string::npos) << hostout;
	EXPECT_NE(hostout.find("Player has quit the game.\n", dropped), std::string::npos) << hostout;
	// The host ran its script to the end: the game went on well past the guest's last tic.
	const std::vector<std::string> lines = DigestLines(hostout);
	EXPECT_GE(lines.size(), 11u) << hostout;
	EXPECT_GE(DigestLines(guestout).size(), 3u) << guestout;
}
