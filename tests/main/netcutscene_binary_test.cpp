// A cutscene in a two-node game over UDP on 127.0.0.1: the outro of MAP01 ends by itself on the
// host only (its job waits for a key on the guest), and the end command the host sends ends the
// sequence on both nodes, which enter MAP02 at the same tic.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "loopbackport.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	using loopbackport::FreeUdpPort;
	using loopbackport::ReadFile;

	// HostOnlyJob calls Finish() only where consoleplayer is 0, once ticks reaches 20, so the
	// guest's copy cannot end by itself. MapClock prints the gametic of each level load, which
	// gives the two nodes' outputs a value to compare.
	const char *const Mod = R"(version "4.13"
class HostOnlyJob : ScreenJob
{
	override void OnTick()
	{
		if (consoleplayer == 0 && ticks >= 20) Finish();
	}
}

class NetCut ui
{
	static void Outro(ScreenJobRunner runner)
	{
		runner.Append(new("HostOnlyJob"));
	}
}

class MapClock : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Console.Printf("cut: %s at gametic %d", level.MapName, gametic);
	}
}
)";

	// Returns the text from the first match of the prefix up to, but not including, the newline,
	// or an empty string when the prefix is absent. On a last line without a newline, find gives
	// npos and substr stops at the end of the output.
	std::string Line(const std::string &output, const std::string &prefix)
	{
		const size_t at = output.find(prefix);
		if (at == std::string::npos) return "";
		return output.substr(at, output.find('\n', at) - at);
	}
} // namespace

TEST(NetCutsceneBinary, TheHostsEndOfACutsceneEndsItOnBothNodesAtOneTic)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	// Only the host asks for MAP02; the guest just waits and quits, so its arrival there has to
	// come through the game they share.
	const char *scripts[2] = {"wait 10; changemap MAP02\nwait 60; quit\n", "wait 70; quit\n"};
	std::vector<std::filesystem::path> homes;
	for (int i = 0; i < 2; i++)
	{
		homes.push_back(testsupport::MakeHome("tarvex_netcut" + std::to_string(i) + "_"));
		std::filesystem::create_directories(homes.back() / "mod");
		std::ofstream(homes.back() / "mod" / "KSCRIPT") << Mod;
		std::ofstream(homes.back() / "mod" / "MAPINFO")
		    << "gameinfo { AddEventHandlers = \"MapClock\" }\n"
		       "map MAP01 \"First\" { next = \"MAP02\" nointermission outro { function = \"NetCut.Outro\" } "
		       "}\n";
		std::ofstream(homes.back() / "run.cfg") << scripts[i];
	}
	const int port = FreeUdpPort();
	// The parentheses let the script put a node's whole command in the background with one "&".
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
	// Each $! is saved before the next "&" replaces it. Waiting by process id prints the host's
	// status first, whichever node ends first.
	script << command(0, "-host 2 -port " + std::to_string(port)) << " &\nhost=$!\n"
	       << command(1, "-join 127.0.0.1:" + std::to_string(port)) << " &\nguest=$!\n"
	       << "wait $host; echo \"status $?\"; wait $guest; echo \"status $?\"\n";
	// Closing flushes the script to disk before bash reads it.
	script.close();
	const testsupport::FCommandResult run =
	    testsupport::RunCommand("bash '" + (homes[0] / "run.sh").string() + "'");
	const std::string host = ReadFile(homes[0] / "out.txt");
	const std::string guest = ReadFile(homes[1] / "out.txt");
	// The outputs are already in memory, so the homes go before any assertion can leave the test
	// early.
	for (const auto &home : homes)
		std::filesystem::remove_all(home);
	EXPECT_NE(run.Output.find("status 0\nstatus 0\n"), std::string::npos) << run.Output << host << guest;
	const std::string hostEntry = Line(host, "cut: MAP02 at gametic ");
	// Without this check, two nodes that both missed MAP02 would compare equal as empty strings.
	ASSERT_FALSE(hostEntry.empty()) << host;
	EXPECT_EQ(Line(guest, "cut: MAP02 at gametic "), hostEntry) << host << guest;
	// MAP01 started the game on both at one tic too.
	EXPECT_EQ(Line(guest, "cut: MAP01 at gametic "), Line(host, "cut: MAP01 at gametic ")) << host << guest;
}
