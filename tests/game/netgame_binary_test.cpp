// Two tarvex processes play one game over UDP on 127.0.0.1: the host and its guest print the
// handshake's lines and the state-digest mod's lines, which must agree tic for tic.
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
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// A port nobody holds right now: the system picks it for a socket bound to port 0.
	int FreeUdpPort()
	{
		const int fd = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in sa{};
		sa.sin_family = AF_INET;
		sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		// The zeroed sin_port is the request for a free port; getsockname then overwrites sa with
		// the port the system chose, in network byte order.
		bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
		socklen_t size = sizeof(sa);
		getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &size);
		// Closed before returning, so that the host process can bind the same number itself.
		close(fd);
		return ntohs(sa.sin_port);
	}

	// A file that cannot be opened reads as an empty string, so a process that left no log fails
	// the searches for its lines.
	std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}

	std::vector<std::string> DigestLines(const std::string &output)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("digest ", 0) == 0) lines.push_back(line);
		return lines;
	}

	// The parentheses make a subshell: the cd stays inside it, and an " &" put after it sends the
	// whole command to the background. Its status is that of `timeout`, which is 124 when the 90
	// seconds run out. The log is truncated on each run.
	std::string Command(const std::filesystem::path &home, const std::string &args, const std::string &log)
	{
		return "(cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() +
		       "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 90 '" TARVEX_BINARY
		       "' -iwad freedoom2.wad -rngseed 1 -file '" TARVEX_SOURCE_DIR "/tests/game/digest_fixture' " +
		       args + " +map MAP01 -exec run.cfg > '" + log + "' 2>&1)";
	}
} // namespace

TEST(NetGameBinary, HostAndGuestPrintTheSameDigestLines)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");

	const std::filesystem::path hosthome = testhome::Make("tarvex_nethost_");
	const std::filesystem::path guesthome = testhome::Make("tarvex_netguest_");
	// Both sides get the same script, whose waits add up to 735 before it quits by itself.
	for (const auto &home : {hosthome, guesthome})
		std::ofstream(home / "run.cfg") << "wait 35; +forward\nwait 140; -forward; +right\nwait 210; -right\n"
		                                   "wait 350; quit\n";
	const int port = FreeUdpPort();
	const std::string hostlog = (hosthome / "out.txt").string();
	const std::string guestlog = (guesthome / "out.txt").string();
	// Both processes run under the watchdog of `timeout`; the guest joins while the host waits.
	std::ofstream(hosthome / "run.sh")
	    << Command(hosthome, "-host 2 -port " + std::to_string(port), hostlog) << " &\nhost=$!\n"
	    << Command(guesthome, "-join 127.0.0.1:" + std::to_string(port), guestlog)
	    << "\nguest=$?\nwait $host\necho \"status $? $guest\"\n";
	// The script returns only when both processes have ended, so the logs are complete when read.
	// It saves the guest's status before `wait`, which replaces $? with the host's; "status 0 0"
	// is thus host, then guest.
	const commandrun::FCommandResult run = commandrun::Run("bash '" + (hosthome / "run.sh").string() + "'");
	const std::string host = ReadFile(hostlog);
	const std::string guest = ReadFile(guestlog);
	EXPECT_NE(run.Output.find("status 0 0"), std::string::npos) << run.Output << host << guest;

	EXPECT_NE(host.find("Got connect from node 1."), std::string::npos) << host;
	EXPECT_NE(host.find("Total players: 2"), std::string::npos) << host;
	EXPECT_NE(guest.find("Total players: 2"), std::string::npos) << guest;
	EXPECT_NE(host.find("player 1 of 2 (2 nodes)"), std::string::npos) << host;
	EXPECT_NE(guest.find("player 2 of 2 (2 nodes)"), std::string::npos) << guest;

	const std::vector<std::string> hostlines = DigestLines(host);
	const std::vector<std::string> guestlines = DigestLines(guest);
	EXPECT_GE(hostlines.size(), 8u) << host;
	EXPECT_GE(guestlines.size(), 8u) << guest;
	// One side may print more lines than the other, so only the shared beginning is compared. The
	// minimum of 8 lines on each side keeps empty logs from passing as equal.
	const size_t common = std::min(hostlines.size(), guestlines.size());
	for (size_t i = 0; i < common; i++)
		EXPECT_EQ(hostlines[i], guestlines[i]);
	// Reached after failed checks too, since EXPECT macros do not leave the test.
	std::filesystem::remove_all(hosthome);
	std::filesystem::remove_all(guesthome);
}

TEST(NetGameBinary, StartUpRefusesBadHostAndJoinArguments)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testhome::Make("tarvex_netargs_");
	std::ofstream(home / "run.cfg") << "quit\n";
	// Command puts "+map MAP01" after these arguments, so the bare -join is followed by a +
	// command and the last case by another option: neither may be taken for an address.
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
		// The exit status is ignored; the message in the log decides. Had the arguments been
		// accepted, run.cfg would quit the game.
		commandrun::Run(Command(home, c.Args, log));
		const std::string output = ReadFile(log);
		EXPECT_NE(output.find(c.Message), std::string::npos) << c.Args << "\n" << output;
	}
	std::filesystem::remove_all(home);
}
