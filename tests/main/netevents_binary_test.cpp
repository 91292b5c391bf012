// Network events in a two-node game over UDP on 127.0.0.1: an event or a command that one node
// sends runs on both, in the same tic, with the sender's player number.
#include <gtest/gtest.h>

#include <arpa/inet.h>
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
	using loopbackport::FreeUdpPort;
	using loopbackport::ReadFile;

	// Keeps the order of printing, so comparing two results also compares the order of events. The
	// prefix must open the line: "ev: net fromhost 5" is kept as "net fromhost 5", and engine
	// messages are passed over.
	std::vector<std::string> EventLines(const std::string &output)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("ev: ", 0) == 0) lines.push_back(line.substr(4));
		return lines;
	}

	// Each printed line ends in level.maptime, so equal text from both nodes means the same tic as
	// well as the same data. ConsoleProcess prints nothing itself; it sends a buffer and an event
	// on. NetworkCommandProcess must read the int before the string, the order in which they were
	// added.
	const char *const Mod = R"(version "4.13"
class NetProbe : EventHandler
{
	override void NetworkProcess(ConsoleEvent e)
	{
		Console.Printf("ev: net %s %d player %d manual %d at %d", e.Name, e.Args[0], e.Player, e.IsManual, level.maptime);
	}
	override void ConsoleProcess(ConsoleEvent e)
	{
		let buf = new("NetworkBuffer");
		buf.AddInt(e.Args[0]);
		buf.AddString(e.Name);
		EventHandler.SendNetworkBuffer('probe', buf);
		EventHandler.SendNetworkEvent("scripted", e.Args[0] + 1);
	}
	override void NetworkCommandProcess(NetworkCommand cmd)
	{
		int n = cmd.ReadInt();
		Console.Printf("ev: command %s %d %s player %d at %d", cmd.Command, n, cmd.ReadString(), cmd.Player, level.maptime);
	}
}
)";
} // namespace

TEST(NetEventsBinary, AnEventSentByOneNodeRunsOnBothInTheSameTic)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	// Both scripts wait 180 in all (40 + 140 and 60 + 120), so neither node is due to quit long
	// before the other has run the last events.
	const char *scripts[2] = {"wait 40; netevent fromhost 5\nwait 140; quit\n",
	                          "wait 60; netevent fromguest 7; event local 9\nwait 120; quit\n"};
	std::vector<std::filesystem::path> homes;
	for (int i = 0; i < 2; i++)
	{
		homes.push_back(testsupport::MakeHome("tarvex_netev" + std::to_string(i) + "_"));
		std::filesystem::create_directories(homes.back() / "mod");
		// The temporary stream closes at the end of the statement, so the file is complete before
		// a node starts.
		std::ofstream(homes.back() / "mod" / "KSCRIPT") << Mod;
		std::ofstream(homes.back() / "mod" / "MAPINFO") << "gameinfo { AddEventHandlers = \"NetProbe\" }\n";
		std::ofstream(homes.back() / "run.cfg") << scripts[i];
	}
	const int port = FreeUdpPort();
	auto command = [&](int i, const std::string &args)
	{
		return "(" +
		       testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod " + args +
		                                " +map MAP01 -exec run.cfg > out.txt")
		           .TimeLimit(90)
		           .Home(homes[i])
		           .Command() +
		       ")";
	};
	std::ofstream script(homes[0] / "run.sh");
	// $! names only the latest background job, so it is saved before the next one starts. Waiting
	// for the host first fixes the order of the status lines.
	script << command(0, "-host 2 -port " + std::to_string(port)) << " &\nhost=$!\n"
	       << command(1, "-join 127.0.0.1:" + std::to_string(port)) << " &\nguest=$!\n"
	       << "wait $host; echo \"status $?\"; wait $guest; echo \"status $?\"\n";
	// Closing flushes the script to disk before bash reads it.
	script.close();
	const testsupport::FCommandResult run =
	    testsupport::RunCommand("bash '" + (homes[0] / "run.sh").string() + "'");
	const std::string host = ReadFile(homes[0] / "out.txt");
	const std::string guest = ReadFile(homes[1] / "out.txt");
	for (const auto &home : homes)
		std::filesystem::remove_all(home);
	EXPECT_NE(run.Output.find("status 0\nstatus 0\n"), std::string::npos) << run.Output << host << guest;

	const std::vector<std::string> hostlines = EventLines(host);
	EXPECT_EQ(EventLines(guest), hostlines) << host << guest;
	// The prefixes stop before the tic, which may differ from run to run.
	auto has = [&](const std::string &prefix)
	{
		for (const std::string &line : hostlines)
			if (line.rfind(prefix, 0) == 0) return true;
		return false;
	};
	EXPECT_TRUE(has("net fromhost 5 player 0 manual 1 at ")) << host;
	EXPECT_TRUE(has("net fromguest 7 player 1 manual 1 at ")) << host;
	// The guest's console event is its own; what its handler sends reaches both nodes.
	EXPECT_TRUE(has("command probe 9 local player 1 at ")) << host;
	// The guest's "event local 9" sends 9 + 1, and manual is 0 because a script sent it.
	EXPECT_TRUE(has("net scripted 10 player 1 manual 0 at ")) << host;
	// Two netevents, one command and one scripted event: a fifth line would mean that something
	// ran twice.
	EXPECT_EQ(hostlines.size(), 4u) << host;
}
