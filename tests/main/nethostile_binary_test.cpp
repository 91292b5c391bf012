// A real tarvex host against a hostile guest: a Python peer on loopback sockets of its own that
// joins through the real handshake and set-up exchange and then does what a modified engine
// could, while the host prints the state-digest mod's lines and its console's answers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

	struct FHostileRun
	{
		int Status = -1; // the host's
		std::string Host, Peer, Guest;
		std::filesystem::path Home;
	};

	class NetHostileBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;

		void SetUp() override
		{
			const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
			TARVEX_REQUIRE(testsupport::RunCommand("python3 -c 'print(1)'").Status == 0,
			               "python3 is missing");
			Home = testsupport::MakeHome("tarvex_nethostile_");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		// A host of `hostargs` running the console script `script` (each line's waits count from the
		// start), and the peer of `peerargs` (its scenario and options) beside it; with a
		// `guestscript`, a tarvex guest running it joins too. Each run starts in a fresh home.
		FHostileRun Play(const std::string &hostargs, const std::string &script, const std::string &peerargs,
		                 const std::string &guestscript = "")
		{
			std::filesystem::remove_all(Home / "home");
			std::filesystem::create_directories(Home / "home/.config/tarvex");
			std::filesystem::copy(Home / ".config/tarvex", Home / "home/.config/tarvex",
			                      std::filesystem::copy_options::recursive);
			const std::filesystem::path home = Home / "home";
			std::ofstream(home / "run.cfg") << script;
			const int port = FreeUdpPort();
			auto tarvex = [&](const std::filesystem::path &in, const std::string &args)
			{
				return testsupport::FProgramRun("-iwad freedoom2.wad -rngseed 1 -file '" TARVEX_SOURCE_DIR
				                                "/tests/game/digest_fixture' " +
				                                args + " +map MAP01 -exec run.cfg > '" +
				                                (in / "out.txt").string() + "' 2>&1")
				    .TimeLimit(90)
				    .Home(in)
				    .Command();
			};
			std::ofstream run(home / "run.sh");
			run << "(" << tarvex(home, "-port " + std::to_string(port) + " " + hostargs) << ") &\nhost=$!\n";
			const std::filesystem::path guest = home / "guest";
			if (!guestscript.empty())
			{
				std::filesystem::create_directories(guest / ".config/tarvex");
				std::filesystem::copy(Home / ".config/tarvex", guest / ".config/tarvex",
				                      std::filesystem::copy_options::recursive);
				std::ofstream(guest / "run.cfg") << guestscript;
				run << "(" << tarvex(guest, "-join 127.0.0.1:" + std::to_string(port)) << ") &\nguest=$!\n";
			}
			run << "timeout 80 python3 '" TARVEX_SOURCE_DIR << "/tests/game/netrelay/hostilepeer.py' " << port
			    << " " << peerargs << " > '" << (home / "peer.txt").string() << "' 2>&1\nwait $host\n"
			    << "echo \"status $?\"\n"
			    << (guestscript.empty() ? "" : "wait $guest\n");
			run.close();
			const testsupport::FCommandResult result =
			    testsupport::RunCommand("bash '" + (home / "run.sh").string() + "'");
			FHostileRun out;
			const size_t at = result.Output.rfind("status ");
			if (at != std::string::npos) out.Status = std::stoi(result.Output.substr(at + 7));
			out.Host = ReadFile(home / "out.txt");
			out.Peer = ReadFile(home / "peer.txt");
			if (!guestscript.empty()) out.Guest = ReadFile(guest / "out.txt");
			out.Home = home;
			return out;
		}
	};

	// Every digest line the host printed is of MAP01, and there are at least `count`.
	void ExpectPlayedOnMap01(const FHostileRun &run, size_t count, const std::string &what)
	{
		const std::vector<std::string> lines = DigestLines(run.Host);
		EXPECT_GE(lines.size(), count) << what << "\n" << run.Host;
		for (const std::string &line : lines)
			EXPECT_EQ(line.rfind("digest MAP01 ", 0), 0u) << what << ": " << line;
	}
} // namespace

TEST_F(NetHostileBinary, ResendRequestsForTicsTheHostNeverHeldLeaveItRunning)
{
	// The same resend byte in the guest's first 60 packets: early it names a tic before the
	// first, later one older than the host keeps.
	const FHostileRun run = Play("-host 2", "wait 140; quit\n", "resend");
	EXPECT_EQ(run.Status, 0) << run.Host << run.Peer;
	EXPECT_NE(run.Peer.find("joined"), std::string::npos) << run.Peer;
	ExpectPlayedOnMap01(run, 4, "resend");
}

TEST_F(NetHostileBinary, TheHostTakesTheGameAndItsOwnPlayerFromNoGuest)
{
	// Each case is one set-up packet only the host may send, from the guest in its stead. Before
	// the game the host's console lists the players it starts with.
	for (const char *scenario : {"setup-info", "setup-mask", "setup-settings", "setup-go"})
	{
		const FHostileRun run = Play("-host 2", "wait 35; playerinfo\nwait 105; quit\n", scenario);
		EXPECT_EQ(run.Status, 0) << scenario << "\n" << run.Host << run.Peer;
		ExpectPlayedOnMap01(run, 3, scenario);
		// The guest was seen in the exchange, before the game started.
		const size_t found = run.Host.find("Found Hostile (node 1, player 2)");
		EXPECT_NE(found, std::string::npos) << scenario << "\n" << run.Host;
		EXPECT_LT(found, run.Host.find("player 1 of 2 (2 nodes)")) << scenario << "\n" << run.Host;
		EXPECT_NE(run.Host.find("0. Player\n1. Hostile\n"), std::string::npos) << scenario << "\n"
		                                                                       << run.Host;
	}
}

TEST_F(NetHostileBinary, APacketServerRelaysGuestsWhoseTicsCarryTooManyCommands)
{
	// Three guests each send one tic of 7,000 bytes of print commands: relayed whole, two of
	// them would not fit in the packet to the third. The first guest's short print later must
	// still reach the other two.
	const FHostileRun run = Play("-host 4 -netmode 1", "wait 175; quit\n", "relay --guests 3 --server");
	EXPECT_EQ(run.Status, 0) << run.Host << run.Peer;
	EXPECT_EQ(run.Host.find("do not fit in a packet"), std::string::npos) << run.Host;
	for (int player = 2; player <= 4; player++)
		EXPECT_NE(run.Host.find("Net commands of player " + std::to_string(player) +
		                        " dropped: one tic's commands may take at most 360 bytes\n"),
		          std::string::npos)
		    << player << "\n"
		    << run.Host;
	EXPECT_EQ(run.Host.find("AAAAAAAA"), std::string::npos);
	ExpectPlayedOnMap01(run, 5, "relay");
	// The commands within the cap go on to the others, also those of tics the host ran before
	// it relayed them.
	EXPECT_NE(run.Host.find("relayed by the host\n"), std::string::npos) << run.Host;
	EXPECT_NE(run.Peer.find("every other guest got the first guest's relayed commands"), std::string::npos)
	    << run.Peer;
}

TEST_F(NetHostileBinary, OnlyTheArbitratorAndControllersChangeTheGameForEveryone)
{
	// Cheats are refused too, as sv_cheats stays off; the battery below shows that the summon and
	// the warp leave the game as it was.
	// The music change names a FIFO of this machine, which a host that opened it would wait on
	// for ever.
	const std::filesystem::path fifo = Home / "song";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const FHostileRun run = Play("-host 2", "wait 140; sv_cheats; net_listcontrollers\nwait 175; quit\n",
	                             "commands --music '/" + fifo.string() + "'");
	EXPECT_EQ(run.Status, 0) << run.Host << run.Peer;
	ExpectPlayedOnMap01(run, 5, "commands");
	EXPECT_NE(run.Host.find("\"sv_cheats\" is \"false\""), std::string::npos) << run.Host;
	EXPECT_NE(run.Host.find("The following players can change the game settings:\n- Player\n"),
	          std::string::npos)
	    << run.Host;
	for (const char *change : {"sv_cheats changed", "added to the controller list", "Removed all bots",
	                           "FOV set", "Robot", "monsters of type", "actors of type"})
		EXPECT_EQ(run.Host.find(change), std::string::npos) << change << "\n" << run.Host;
	EXPECT_NE(run.Host.find("Music \"" + fifo.string() + "\" not found"), std::string::npos) << run.Host;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(run.Home))
		EXPECT_NE(entry.path().extension(), ".kds") << entry.path();
}

TEST_F(NetHostileBinary, ANetCommandNoEngineKnowsEndsTheGuestsTicNotTheGame)
{
	// The commands before the unknown id run; the rest of the tic is not taken, and the game goes
	// on.
	const FHostileRun run = Play("-host 2", "wait 210; quit\n", "unknown");
	EXPECT_EQ(run.Status, 0) << run.Host << run.Peer;
	EXPECT_NE(run.Host.find("before the unknown command\n"), std::string::npos) << run.Host;
	EXPECT_NE(run.Host.find("Net commands of player 2 dropped: Unknown net command: 22\n"), std::string::npos)
	    << run.Host;
	EXPECT_EQ(run.Host.find("after the unknown command"), std::string::npos) << run.Host;
	ExpectPlayedOnMap01(run, 5, "unknown");
}

TEST_F(NetHostileBinary, APeersPrintReachesTheHostsTerminalWithoutItsControls)
{
	const FHostileRun run = Play("-host 2", "wait 140; quit\n", "escapes");
	EXPECT_EQ(run.Status, 0) << run.Host << run.Peer;
	EXPECT_NE(run.Host.find("]2;retitled[2J"), std::string::npos) << run.Host;
	EXPECT_NE(run.Host.find("2Jplain text\n"), std::string::npos) << run.Host;
	for (const char *control : {"\x1b", "\x07", "\xc2\x9b"})
		EXPECT_EQ(run.Host.find(control), std::string::npos) << run.Host;
	ExpectPlayedOnMap01(run, 4, "escapes");
}

TEST_F(NetHostileBinary, AGuestSetsTheWeaponSlotsOfNoOtherPlayer)
{
	const FHostileRun run = Play("-host 2", "wait 140; setslot\nwait 175; quit\n", "slots");
	EXPECT_EQ(run.Status, 0) << run.Host << run.Peer;
	EXPECT_NE(run.Host.find("Slot[3]=Shotgun "), std::string::npos) << run.Host;
	ExpectPlayedOnMap01(run, 4, "slots");
}

TEST_F(NetHostileBinary, APacketServersGuestTakesTicsOnlyFromTheServer)
{
	// The hostile guest sends the tarvex guest tics of its own, with a print the host never gets:
	// taken, they would have the two guests play different games.
	const FHostileRun run =
	    Play("-host 3 -netmode 1", "wait 245; quit\n", "direct --server", "wait 245; quit\n");
	EXPECT_EQ(run.Status, 0) << run.Host << run.Peer;
	EXPECT_NE(run.Peer.find("joined"), std::string::npos) << run.Peer;
	EXPECT_EQ(run.Guest.find("forged for one guest"), std::string::npos) << run.Guest;
	EXPECT_EQ(run.Host.find("forged for one guest"), std::string::npos) << run.Host;
	ExpectPlayedOnMap01(run, 5, "direct");
	// The two played the same game for as long as both were in it.
	std::vector<std::string> guest = DigestLines(run.Guest), host = DigestLines(run.Host);
	const size_t both = std::min(guest.size(), host.size());
	EXPECT_GE(both, 4u) << run.Guest;
	guest.resize(both);
	host.resize(both);
	EXPECT_EQ(guest, host) << run.Guest;
}

TEST_F(NetHostileBinary, BotsCannotBeAddedToTheControllerList)
{
	std::ofstream(Home / ".config/tarvex/bots.cfg") << "{\n\tname \"Alpha\"\n\taiming 60\n}\n";
	const FHostileRun run = Play("-host 2",
	                             "wait 35; addbot Alpha\nwait 140; net_addcontroller 2\nwait 175; "
	                             "net_listcontrollers\nwait 210; quit\n",
	                             "quiet");
	EXPECT_EQ(run.Status, 0) << run.Host << run.Peer;
	EXPECT_NE(run.Host.find("Alpha joined the game"), std::string::npos) << run.Host;
	EXPECT_NE(run.Host.find("Bots cannot be added to the controller list.\n"), std::string::npos) << run.Host;
	EXPECT_EQ(run.Host.find("Alpha has been added"), std::string::npos) << run.Host;
	EXPECT_NE(run.Host.find("The following players can change the game settings:\n- Player\n"),
	          std::string::npos)
	    << run.Host;
}

TEST_F(NetHostileBinary, TheHostsMenuGoesOnWhileTheGameWaitsForAGuest)
{
	// A menu of the host's counts the tics it gets while the game's tic stands still: the guest
	// falls silent for two seconds while the menu is open.
	const std::filesystem::path probe = Home / "probe";
	std::filesystem::create_directories(probe);
	std::ofstream(probe / "KSCRIPT") << R"(version "4.13"
class TicProbeMenu : GenericMenu
{
	int LastTic, Waiting;
	override void Ticker()
	{
		if (gametic == LastTic && ++Waiting == 20) Console.Printf("the menu ticks while the game waits");
		LastTic = gametic;
	}
}
)";
	const FHostileRun run = Play("-host 2 -file '" + probe.string() + "'",
	                             "wait 20; openmenu TicProbeMenu\nwait 210; quit\n", "stall");
	EXPECT_EQ(run.Status, 0) << run.Host << run.Peer;
	EXPECT_NE(run.Peer.find("joined"), std::string::npos) << run.Peer;
	EXPECT_NE(run.Host.find("the menu ticks while the game waits"), std::string::npos) << run.Host;
	ExpectPlayedOnMap01(run, 4, "stall");
}

TEST_F(NetHostileBinary, AGuestsBatteryOfHostilePacketsLeavesTheHostsGameAsItWas)
{
	// The same host plays once beside a quiet guest and once beside the battery: every fault
	// above together with the malformed datagrams the receive path refuses.
	// The host gives no input: a live key command reaches the game at a tic that depends on the
	// machine's pace.
	const std::string script = "wait 350; quit\n";
	const FHostileRun quiet = Play("-host 2", script, "quiet");
	ASSERT_EQ(quiet.Status, 0) << quiet.Host << quiet.Peer;
	const FHostileRun run = Play("-host 2", script, "battery");
	EXPECT_EQ(run.Status, 0) << run.Host << run.Peer;
	EXPECT_NE(run.Peer.find("joined"), std::string::npos) << run.Peer;
	EXPECT_NE(run.Peer.find(" crafted packets"), std::string::npos) << run.Peer;
	EXPECT_NE(run.Host.find("Found Hostile (node 1, player 2)"), std::string::npos) << run.Host;
	EXPECT_NE(run.Host.find("Net decompression failed (zlib error Buffer Error)\n"), std::string::npos)
	    << run.Host;
	const std::vector<std::string> lines = DigestLines(run.Host);
	EXPECT_GE(lines.size(), 9u) << run.Host;
	EXPECT_EQ(lines, DigestLines(quiet.Host)) << run.Host;
}
