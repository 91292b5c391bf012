// The UDP transport on loopback: the handshake between transports of this process, the wire
// form of game packets, and datagrams from strangers and broken ones that must be dropped. Every
// socket binds port 0, so tests never depend on a free fixed port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "framework/console/cvars.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/engineerrors.h"
#include "game/netstartup.h"
#include "game/gameservices.h"
#include "game/nettransport.h"
#include "simulation/records/player.h"
#include "game/ticrunner.h"
#include "declaredcvars.h"

namespace
{
	// A plain UDP socket standing in for a hostile or foreign machine.
	struct FRawSocket
	{
		int Fd = -1;
		FRawSocket()
		{
			Fd = socket(AF_INET, SOCK_DGRAM, 0);
			sockaddr_in sa{};
			sa.sin_family = AF_INET;
			sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			bind(Fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
		}
		~FRawSocket() { close(Fd); }
		void SendTo(uint16_t port, const std::vector<uint8_t> &bytes) const
		{
			sockaddr_in sa{};
			sa.sin_family = AF_INET;
			sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			sa.sin_port = htons(port);
			sendto(Fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
		}
		// The datagram waiting, or none.
		std::vector<uint8_t> Receive() const
		{
			uint8_t buffer[MAX_MSGLEN];
			const ssize_t n = recv(Fd, buffer, sizeof(buffer), MSG_DONTWAIT);
			return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>();
		}
		uint16_t Port() const
		{
			sockaddr_in sa{};
			socklen_t size = sizeof(sa);
			getsockname(Fd, reinterpret_cast<sockaddr *>(&sa), &size);
			return ntohs(sa.sin_port);
		}
	};

	FNodeAddress Loopback(uint16_t port)
	{
		return FNodeAddress{htonl(INADDR_LOOPBACK), htons(port)};
	}

	void Pause()
	{
		usleep(2000);
	}

	// A host of `players` and its guests, joined through the real handshake messages.
	struct FLoopbackGame
	{
		FUdpTransport Host;
		std::vector<FUdpTransport> Guests;

		explicit FLoopbackGame(int players) : Guests(size_t(players - 1))
		{
			Host.Net_OpenSocket(false, 0);
			Host.NumNodes = 1;
			for (FUdpTransport &guest : Guests)
			{
				guest.Net_OpenSocket(true, 0);
				guest.Nodes[1] = Loopback(Host.LocalPort());
				guest.NumNodes = 2;
			}
			const int total = players;
			bool gathered = false;
			std::vector<bool> contacted(Guests.size());
			for (int round = 0; round < 500 && !gathered; round++)
			{
				for (size_t g = 0; g < Guests.size(); g++)
					if (!contacted[g]) contacted[g] = Guests[g].Net_GuestContactHost();
				Pause();
				gathered = Host.Net_HostWaitForGuests(total);
			}
			EXPECT_TRUE(gathered);
			std::vector<bool> told(Guests.size());
			bool acked = false;
			for (int round = 0; round < 500 && !acked; round++)
			{
				acked = Host.Net_HostSendAllHere();
				Pause();
				for (size_t g = 0; g < Guests.size(); g++)
					Guests[g].Net_GuestWaitForOthers();
				Pause();
			}
			EXPECT_TRUE(acked);
			const uint8_t go[2] = {SETUP_DATAGRAM, PRE_GO};
			for (int node = 1; node < Host.NumNodes; node++)
				Host.PreSend(node, go, 2);
			Pause();
			for (FUdpTransport &guest : Guests)
			{
				bool went = false;
				for (int round = 0; round < 100 && !went; round++)
				{
					went = guest.Net_GuestWaitForOthers();
					Pause();
				}
				EXPECT_TRUE(went);
			}
		}
	};

	int ReceiveWithin(FUdpTransport &transport, uint8_t *data, int &length)
	{
		for (int round = 0; round < 200; round++)
		{
			const int node = transport.Net_TransportGet(data, length);
			if (node >= 0) return node;
			Pause();
		}
		return -1;
	}
} // namespace

TEST(NetTransport, FourNodesLearnEveryAddressAndTheirPlayerNumbers)
{
	FLoopbackGame game(4);
	EXPECT_EQ(game.Host.NumNodes, 4);
	for (size_t g = 0; g < game.Guests.size(); g++)
	{
		FUdpTransport &guest = game.Guests[g];
		EXPECT_EQ(guest.NumNodes, 4);
		EXPECT_GE(guest.ConsolePlayer, 1);
		// Every guest reaches every other node by the address the host passed on.
		for (int node = 2; node < guest.NumNodes; node++)
		{
			bool known = false;
			for (size_t o = 0; o < game.Guests.size(); o++)
				known = known || (o != g && htons(game.Guests[o].LocalPort()) == guest.Nodes[node].Port);
			EXPECT_TRUE(known) << "guest " << g << " node " << node;
		}
	}
	// The guests' player numbers are 1, 2 and 3, each once.
	int seen = 0;
	for (FUdpTransport &guest : game.Guests)
		seen |= 1 << guest.ConsolePlayer;
	EXPECT_EQ(seen, 0b1110);
}

TEST(NetTransport, ThirdGuestOfTwoPlayerHostIsToldTheGameIsFull)
{
	FLoopbackGame game(2);
	FUdpTransport late;
	late.Net_OpenSocket(true, 0);
	late.Nodes[1] = Loopback(game.Host.LocalPort());
	late.NumNodes = 2;
	std::string message;
	for (int round = 0; round < 200 && message.empty(); round++)
	{
		try
		{
			late.Net_GuestContactHost();
			Pause();
			game.Host.Net_HostWaitForGuests(2);
			Pause();
		}
		catch (const CFatalError &error)
		{
			message = error.what();
			HasFatalError = InFatalError = false;
		}
	}
	EXPECT_EQ(message, "The game is full.");
	EXPECT_EQ(game.Host.NumNodes, 2);
}

// A guest that asks again before the host has answered: while the game still lacks players it
// hears the count again, and once its connect filled the game it is told nothing more.
TEST(NetTransport, ARepeatedConnectIsAcknowledgedOnlyWhileTheGameLacksPlayers)
{
	for (int players : {2, 3})
	{
		SCOPED_TRACE(players);
		FUdpTransport host;
		host.Net_OpenSocket(false, 0);
		host.NumNodes = 1;
		FRawSocket guest;
		guest.SendTo(host.LocalPort(), {SETUP_DATAGRAM, PRE_CONNECT});
		guest.SendTo(host.LocalPort(), {SETUP_DATAGRAM, PRE_CONNECT});
		Pause();
		EXPECT_EQ(host.Net_HostWaitForGuests(players), players == 2);
		EXPECT_EQ(host.NumNodes, 2);
		int acks = 0;
		for (std::vector<uint8_t> got = guest.Receive(); !got.empty(); got = guest.Receive())
		{
			ASSERT_EQ(got.size(), 4u);
			EXPECT_EQ(got[1], PRE_CONACK);
			EXPECT_EQ(got[2], players);
			EXPECT_EQ(got[3], 2);
			acks++;
		}
		// One for the accepted connect; with room left, one for the repeat and one for the
		// poll that ends still waiting.
		EXPECT_EQ(acks, players == 2 ? 1 : 3);
	}
}

TEST(NetTransport, GamePacketsArriveWholeRawOrDeflated)
{
	FLoopbackGame game(2);
	FUdpTransport &guest = game.Guests[0];
	struct
	{
		std::vector<uint8_t> Packet;
	} cases[] = {
	    {{0x01, 0x05, 0x00, 0x11}},            // short: goes raw
	    {std::vector<uint8_t>(9, 0x02)},       // 9 bytes: never compressed
	    {std::vector<uint8_t>(3000, 0x03)},    // compresses well
	    {std::vector<uint8_t>(MAX_MSGLEN, 0)}, // the largest packet, deflated below the datagram size
	};
	for (auto &c : cases)
	{
		game.Host.Net_TransportSend(1, c.Packet.data(), int(c.Packet.size()));
		std::vector<uint8_t> data(MAX_MSGLEN);
		int length = 0;
		EXPECT_EQ(ReceiveWithin(guest, data.data(), length), 1);
		ASSERT_EQ(length, int(c.Packet.size()));
		EXPECT_EQ(0, memcmp(data.data(), c.Packet.data(), c.Packet.size()));
	}
	// Packets beyond the protocol's buffer are a program fault.
	std::vector<uint8_t> huge(MAX_MSGLEN + 1, 0);
	EXPECT_THROW(game.Host.Net_TransportSend(1, huge.data(), int(huge.size())), CFatalError);
	HasFatalError = InFatalError = false;
}

TEST(NetTransport, StrangersAndBrokenDatagramsAreDropped)
{
	FLoopbackGame game(2);
	FUdpTransport &guest = game.Guests[0];
	FRawSocket stranger;
	uint8_t data[MAX_MSGLEN];
	int length = 0;

	// A machine that is not a node is never heard, whatever it sends.
	stranger.SendTo(guest.LocalPort(), {0x01, 0x00, 0x00, 0x00, 0x00});
	stranger.SendTo(guest.LocalPort(), {SETUP_DATAGRAM, PRE_DISCONNECT});
	Pause();
	EXPECT_EQ(guest.Net_TransportGet(data, length), -1);

	// The host's own node sending broken deflate data, or data that would inflate past the
	// packet buffer: both dropped, the next good packet still arrives.
	FUdpTransport &host = game.Host;
	std::vector<uint8_t> bomb(MAX_MSGLEN * 4, 0);
	std::vector<uint8_t> deflated(compressBound(uLong(bomb.size())) + 1);
	uLongf size = uLongf(deflated.size() - 1);
	ASSERT_EQ(compress2(deflated.data() + 1, &size, bomb.data(), uLong(bomb.size()), 9), Z_OK);
	deflated[0] = NCMD_COMPRESSED | 1;
	deflated.resize(size + 1);
	const std::vector<std::vector<uint8_t>> hostile = {
	    {NCMD_COMPRESSED},
	    {NCMD_COMPRESSED, 0x78, 0x9C, 0xFF, 0xFF, 0xFF},
	    deflated,
	};
	for (const auto &bytes : hostile)
		host.PreSend(1, bytes.data(), int(bytes.size()));
	const uint8_t good[3] = {0x01, 0x02, 0x03};
	host.Net_TransportSend(1, good, 3);
	EXPECT_EQ(ReceiveWithin(guest, data, length), 1);
	EXPECT_EQ(length, 3);
	EXPECT_EQ(data[2], 0x03);
}

// A node whose engine is gone answers with "port unreachable": the transport hands the protocol
// an exit packet from that node once, after every datagram the node sent before it, and the
// other nodes still get what is sent to them. A node that sent its own exit notice first is not
// reported again.
TEST(NetTransport, ANodeThatStoppedListeningLeavesAfterItsLastDatagrams)
{
	FLoopbackGame game(4);
	FUdpTransport &host = game.Host;
	FUdpTransport &gone = game.Guests[0];
	FUdpTransport &staying = game.Guests[1];
	FUdpTransport &quitter = game.Guests[2];
	ASSERT_EQ(host.NumNodes, 4);
	const int goneNode = host.Net_FindNode(Loopback(gone.LocalPort()));
	const int stayingNode = host.Net_FindNode(Loopback(staying.LocalPort()));
	const int quitterNode = host.Net_FindNode(Loopback(quitter.LocalPort()));
	ASSERT_GT(goneNode, 0);
	ASSERT_GT(stayingNode, 0);
	ASSERT_GT(quitterNode, 0);

	uint8_t data[MAX_MSGLEN];
	int length = 0;
	// The handshake's last datagrams go first.
	while (ReceiveWithin(host, data, length) >= 0)
	{
	}
	while (ReceiveWithin(staying, data, length) >= 0)
	{
	}

	const uint8_t notice[2] = {NCMD_EXIT, 0};
	quitter.Net_TransportSend(1, notice, 2);
	quitter.Close();
	ASSERT_EQ(ReceiveWithin(host, data, length), quitterNode);
	EXPECT_EQ(length, 2);
	host.Net_TransportSend(quitterNode, notice, 2);

	const uint8_t last[3] = {0x01, 0x07, 0x00};
	gone.Net_TransportSend(1, last, 3);
	gone.Close();
	const uint8_t tic[3] = {0x01, 0x08, 0x00};
	for (int i = 0; i < 3; i++)
	{
		host.Net_TransportSend(goneNode, tic, 3);
		host.Net_TransportSend(stayingNode, tic, 3);
	}

	ASSERT_EQ(ReceiveWithin(host, data, length), goneNode);
	EXPECT_EQ(length, 3);
	EXPECT_EQ(data[1], 0x07);
	ASSERT_EQ(ReceiveWithin(host, data, length), goneNode);
	EXPECT_EQ(length, 1);
	EXPECT_EQ(data[0], NCMD_EXIT);
	// Told once: the packets still on their way to it before the protocol heard add nothing.
	host.Net_TransportSend(goneNode, tic, 3);
	EXPECT_EQ(ReceiveWithin(host, data, length), -1);

	int received = 0;
	while (ReceiveWithin(staying, data, length) == 1)
		received++;
	EXPECT_EQ(received, 3);
}

// A guest started before its host meets the host's closed port: its contact goes on asking.
TEST(NetTransport, AGuestKeepsContactingAHostThatIsNotUpYet)
{
	FRawSocket closed;
	const uint16_t port = closed.Port();
	close(closed.Fd);
	closed.Fd = -1;
	FUdpTransport guest;
	guest.Net_OpenSocket(true, 0);
	guest.Nodes[1] = Loopback(port);
	guest.NumNodes = 2;
	for (int round = 0; round < 5; round++)
	{
		EXPECT_FALSE(guest.Net_GuestContactHost());
		Pause();
	}
	EXPECT_FALSE(guest.Net_GuestWaitForOthers());
	Pause();
	EXPECT_FALSE(guest.Net_GuestWaitForOthers());
}

TEST(NetTransport, AllHereThatDoesNotFitItsDatagramIsRefused)
{
	// A fake host: the guest's node 1 is a raw socket that answers with crafted all-here messages.
	FRawSocket fakehost;
	FUdpTransport guest;
	guest.Net_OpenSocket(true, 0);
	guest.Nodes[1] = Loopback(fakehost.Port());
	guest.NumNodes = 2;
	const std::vector<std::vector<uint8_t>> bad = {
	    {SETUP_DATAGRAM, PRE_ALLHERE, 1, 1}, // promises an entry it lacks
	    {SETUP_DATAGRAM, PRE_ALLHERE, 7, 1}, // more entries than eight nodes allow
	    {SETUP_DATAGRAM, PRE_ALLHERE, 0, 9}, // a player number past 7
	    {SETUP_DATAGRAM, PRE_ALLHERE, 0, 0}, // the host's own player number
	    {SETUP_DATAGRAM, PRE_ALLHERE},       // too short for its fields
	    {SETUP_DATAGRAM, PRE_CONACK},        // too short for its fields
	};
	for (const auto &bytes : bad)
	{
		fakehost.SendTo(guest.LocalPort(), bytes);
		Pause();
		EXPECT_FALSE(guest.Net_GuestWaitForOthers());
		EXPECT_EQ(guest.NumNodes, 2);
		EXPECT_EQ(guest.ConsolePlayer, 0);
	}
}

TEST(NetStartup, GuestNumbersItsNodesAroundItsOwnPlayer)
{
	// Player 2 of four nodes: itself on node 0, the host's player 0 on node 1, then 1 and 3.
	Net_NumberNodes(2, 4, false);
	EXPECT_EQ(nodeplayer[0], 2);
	EXPECT_EQ(nodeplayer[1], 0);
	EXPECT_EQ(nodeplayer[2], 1);
	EXPECT_EQ(nodeplayer[3], 3);
	Net_NumberNodes(0, 4, true);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(nodeplayer[i], i);
}

TEST(NetStartup, SetupPacketsAreReadWithinTheirLength)
{
	Net_NumberNodes(0, 2, true);
	consoleplayer = 0;
	Net_Arbitrator = 0;
	memset(nodeactive, 0, sizeof(nodeactive));
	for (bool &p : playeringame)
		p = false;
	FSetupExchange exchange;
	struct
	{
		std::vector<uint8_t> Bytes;
		const char *What;
	} cases[] = {
	    {{0x20, 1, 0xFF, 0x00, 0xEB, 0, 0, 0}, "shorter than its header"},
	    {{0x20, 9, 0xFF, 0x00, 0xEB, 0, 0, 0, 3, 0x80, '\\', 0}, "a player past 7"},
	    {{0x20, 5, 0xFF, 0x00, 0xEB, 0, 0, 0, 3, 0x80, '\\', 0}, "speaks for another node's player"},
	    {{0x22, 1, 0, 'M', 'A', 'P'}, "map name without its end"},
	    {{0x22, 1, 0, 0, 1}, "seed cut short"},
	};
	for (auto &c : cases)
	{
		EXPECT_TRUE(Net_ReadSetupPacket(exchange, 1, c.Bytes.data(), int(c.Bytes.size()))) << c.What;
		EXPECT_FALSE(nodeactive[1]) << c.What;
		EXPECT_EQ(exchange.gotsetup[0], 0) << c.What;
	}
	for (int p = 1; p < 8; p++)
		EXPECT_FALSE(playeringame[p]);

	// The guest's own packet makes its node active and its player present.
	const std::vector<uint8_t> hello = {0x20, 1, 0xFF, 0x00, 0xEB, 0, 0, 0, 2, 0x80, 0};
	EXPECT_TRUE(Net_ReadSetupPacket(exchange, 1, hello.data(), int(hello.size())));
	EXPECT_TRUE(nodeactive[1]);
	EXPECT_TRUE(playeringame[1]);
	EXPECT_EQ(exchange.detected[1], 2u);
	EXPECT_EQ(exchange.detected[0], 2u);
	EXPECT_EQ(exchange.gotsetup[1], 0x80);

	// Another version's protocol bytes are refused.
	nodeactive[1] = false;
	const std::vector<uint8_t> other = {0x20, 1, 0xFF, 0x01, 0xEB, 0, 0, 0, 2, 0x80, 0};
	EXPECT_THROW(Net_ReadSetupPacket(exchange, 1, other.data(), int(other.size())), CRecoverableError);
	memset(nodeactive, 0, sizeof(nodeactive));
	for (bool &p : playeringame)
		p = false;
	playeringame[0] = true;
	nodeactive[0] = true;
}

namespace
{
	// A two-node game in this process: node 1 is a raw socket that sends crafted tic packets.
	struct FRemoteNodeGame
	{
		FRawSocket Remote;
		FRemoteNodeGame()
		{
			Net_StartLocalGame();
			netgame = multiplayer = true;
			NetTransport.Net_OpenSocket(true, 0);
			NetTransport.NumNodes = 2;
			NetTransport.Nodes[1] = Loopback(Remote.Port());
			doomcom.numnodes = 2;
			nodeactive[1] = true;
			nodeplayer[1] = 1;
			playernode[1] = 1;
			playeringame[1] = true;
		}
		~FRemoteNodeGame()
		{
			NetTransport.Close();
			NetTransport.NumNodes = 0;
			Net_StartLocalGame();
			playeringame[1] = false;
		}
		void Deliver(const std::vector<uint8_t> &packet)
		{
			Remote.SendTo(NetTransport.LocalPort(), packet);
			Pause();
			Net_ReceivePackets();
		}
	};

	// A tic packet of `count` tics from `first`, every tic an unchanged command.
	std::vector<uint8_t> TicPacket(int first, int count, uint8_t extraflags = 0, uint8_t delay = 0)
	{
		std::vector<uint8_t> p;
		p.push_back(uint8_t((count < 3 ? count : 3) | extraflags));
		p.push_back(uint8_t(first));
		if (count >= 3) p.push_back(uint8_t(count - 3));
		p.push_back(delay);
		for (int i = 0; i < count; i++)
			p.insert(p.end(), {0x00, 0x00, 0x02});
		return p;
	}
} // namespace

TEST(NetProtocol, RemoteTicsArriveOnceAndAGapAsksForAResend)
{
	FRemoteNodeGame game;
	game.Deliver(TicPacket(0, 2));
	EXPECT_EQ(nodetics[1], 2);
	// The same packet again changes nothing.
	game.Deliver(TicPacket(0, 2));
	EXPECT_EQ(nodetics[1], 2);
	EXPECT_FALSE(needresend[1]);
	// Tics from 5 on leave 2 to 4 missing: a resend is asked for and nothing is taken.
	game.Deliver(TicPacket(5, 1));
	EXPECT_EQ(nodetics[1], 2);
	EXPECT_TRUE(needresend[1]);
	// The retransmission fills the gap.
	game.Deliver(TicPacket(2, 4));
	EXPECT_EQ(nodetics[1], 6);
	EXPECT_FALSE(needresend[1]);
}

// The delay a packet reports is the node's sample for its tic; the session hands the mean of the
// 36 samples, in milliseconds, to the scoreboard.
TEST(NetProtocol, APlayersDelayIsTheMeanOfItsNodesSamplesInMilliseconds)
{
	FRemoteNodeGame game;
	D_InstallGameServices();
	memset(nodedelay, 0, sizeof(nodedelay));
	game.Deliver(TicPacket(0, 1, 0, 72));
	EXPECT_EQ(nodedelay[1][1], 72);
	EXPECT_EQ(GameSessionService->PlayerDelay(1), 72 / 36 * 28);
	EXPECT_EQ(GameSessionService->PlayerDelay(0), 0);
	// Each sample counts transmitted tics of dupfactor game tics.
	for (int k = 0; k < BACKUPTICS; k++)
		nodedelay[1][k] = k;
	const int savedDup = dupfactor;
	dupfactor = 2;
	EXPECT_EQ(GameSessionService->PlayerDelay(1), 17 * 2 * 28);
	dupfactor = savedDup;
	EXPECT_EQ(GameSessionService->PlayerDelay(-1), 0);
	EXPECT_EQ(GameSessionService->PlayerDelay(8), 0);
	memset(nodedelay, 0, sizeof(nodedelay));
	GameSessionService.Install(nullptr);
}

TEST(NetProtocol, CraftedPacketsFromANodeAreRefused)
{
	FRemoteNodeGame game;
	game.Deliver(TicPacket(0, 1));
	ASSERT_EQ(nodetics[1], 1);
	std::vector<uint8_t> leavers = TicPacket(1, 0, NCMD_QUITTERS);
	leavers.insert(leavers.begin() + 2, {2, 0, 9}); // this node's player and one past 7
	std::vector<uint8_t> several = TicPacket(1, 1, NCMD_MULTI);
	several.insert(several.begin() + 3, {2}); // two sections
	const std::vector<std::pair<std::vector<uint8_t>, const char *>> cases = {
	    {{0x01}, "flags only"},
	    {{0x01, 0x01, 0x00}, "a tic promised, none there"},
	    {{0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0xFF}, "a user command cut short"},
	    {{0x03, 0x01, 0xFF, 0x00}, "258 tics in four bytes"},
	    {TicPacket(1, 40), "tics past the ring"},
	    {leavers, "another node's player leaving"},
	    {several, "player sections from a peer"},
	    {{0x41, 0x01}, "a resend request without its tic"},
	};
	for (const auto &[packet, what] : cases)
	{
		game.Deliver(packet);
		EXPECT_EQ(nodetics[1], 1) << what;
		EXPECT_TRUE(nodeactive[0]) << what;
		EXPECT_TRUE(nodeactive[1]) << what;
		EXPECT_EQ(doomcom.numnodes, 2) << what;
	}
	// The node still plays on.
	game.Deliver(TicPacket(1, 1));
	EXPECT_EQ(nodetics[1], 2);
}

TEST(NetProtocol, ExpandTicFollowsTheLocalTicAcross256)
{
	Net_StartLocalGame();
	struct
	{
		int Local, Low, Expected;
	} cases[] = {
	    {250, 4, 260}, {260, 250, 250}, {256, 0, 256},   {300, 44, 300},
	    {0, 255, -1},  {128, 190, 190}, {128, 200, -56},
	};
	for (auto &c : cases)
	{
		localtic = c.Local;
		EXPECT_EQ(Net_ExpandTic(c.Low), c.Expected) << c.Local << " " << c.Low;
	}
	Net_StartLocalGame();
}

TEST(NetProtocol, OnlyTheLastNodeLeavingShrinksTheNodeCount)
{
	Net_StartLocalGame();
	doomcom.numnodes = 4;
	for (int i = 1; i < 4; i++)
	{
		nodeactive[i] = true;
		nodeplayer[i] = i;
		playernode[i] = i;
	}
	Net_PlayerLeft(2, 2);
	EXPECT_EQ(doomcom.numnodes, 4);
	// The count drops to the leaving node, not past the gap before it.
	Net_PlayerLeft(3, 3);
	EXPECT_EQ(doomcom.numnodes, 3);
	Net_StartLocalGame();
}

namespace
{
	// A packet server of three players seen from player 2's node: node 1 is the arbitrator
	// (player 0, the raw socket) and node 2 the other guest (player 1), whose tics come only
	// through the arbitrator.
	struct FServerGuestGame : FRemoteNodeGame
	{
		FServerGuestGame()
		{
			netmode = 1;
			consoleplayer = 2;
			Net_Arbitrator = 0;
			doomcom.numnodes = 3;
			nodeactive[2] = true;
			nodeplayer[0] = 2;
			nodeplayer[1] = 0;
			nodeplayer[2] = 1;
			playernode[2] = 0;
			playernode[0] = 1;
			playernode[1] = 2;
			for (int p = 0; p < 3; p++)
				playeringame[p] = true;
		}
	};

	// A packet of the arbitrator: `count` tics from `first` for itself and for each of
	// `relayed`, with `lowest` as its lowest delivered tic.
	std::vector<uint8_t> ServerPacket(int first, int count, int lowest, const std::vector<uint8_t> &relayed)
	{
		std::vector<uint8_t> p = {uint8_t(count | (relayed.empty() ? 0 : NCMD_MULTI)), uint8_t(first),
		                          uint8_t(lowest), 0};
		if (!relayed.empty())
		{
			p.push_back(uint8_t(relayed.size() + 1));
			p.insert(p.end(), relayed.begin(), relayed.end());
		}
		for (size_t s = 0; s <= relayed.size(); s++)
			for (int i = 0; i < count; i++)
				p.insert(p.end(), {0x00, 0x00, 0x02});
		return p;
	}
} // namespace

TEST(NetProtocol, APacketServerGuestTakesRelayedTicsAndRefusesBadSections)
{
	FServerGuestGame game;
	game.Deliver(ServerPacket(0, 2, 2, {1}));
	EXPECT_EQ(nodetics[1], 2);
	EXPECT_EQ(nodetics[2], 2);
	EXPECT_EQ(arbitratortics, 2);
	std::vector<uint8_t> noArbitratorByte = ServerPacket(2, 1, 3, {1});
	noArbitratorByte.erase(noArbitratorByte.begin() + 2);
	const std::vector<std::pair<std::vector<uint8_t>, const char *>> cases = {
	    {ServerPacket(2, 1, 3, {2}), "this node's own player"},
	    {ServerPacket(2, 1, 3, {5}), "a player not in the game"},
	    {ServerPacket(2, 1, 3, {0}), "the arbitrator's own player again"},
	    {ServerPacket(2, 1, 3, {1, 1}), "one player twice"},
	    {ServerPacket(2, 1, 3, {1, 0, 0, 0, 0, 0, 0, 0, 0}), "more sections than players"},
	    {noArbitratorByte, "no lowest delivered tic"},
	};
	for (const auto &[packet, what] : cases)
	{
		game.Deliver(packet);
		EXPECT_EQ(nodetics[1], 2) << what;
		EXPECT_EQ(nodetics[2], 2) << what;
	}
	game.Deliver(ServerPacket(2, 1, 3, {1}));
	EXPECT_EQ(nodetics[1], 3);
	EXPECT_EQ(nodetics[2], 3);
}

EXTERN_CVAR(Int, net_extratic);

TEST(NetProtocol, TheArbitratorRelaysTheOtherPlayersOnlyWhenThereAreSome)
{
	// The sender reads how far back packets start.
	testsupport::RegisterDeclaredCVarsOnce();
	FRemoteNodeGame game;
	FRawSocket second;
	netmode = 1;
	NetTransport.NumNodes = 3;
	NetTransport.Nodes[2] = Loopback(second.Port());
	nodeactive[2] = true;
	nodeplayer[2] = 2;
	playernode[2] = 2;
	localtic = 1;
	nodetics[1] = nodetics[2] = 1;
	struct
	{
		int Players;
		std::vector<uint8_t> Header; // flags, first tic, lowest delivered tic, delay, sections...
	} cases[] = {
	    {2, {0x01, 0x00, 0x01, 0x00}},
	    {3, {0x11, 0x00, 0x01, 0x00, 0x02, 0x02}},
	};
	for (auto &c : cases)
	{
		doomcom.numnodes = int16_t(c.Players);
		playeringame[2] = c.Players == 3;
		sendfrom[1] = sendfrom[2] = 0;
		Net_SendTicPackets(false);
		Pause();
		const std::vector<uint8_t> sent = game.Remote.Receive();
		ASSERT_GE(sent.size(), c.Header.size()) << c.Players;
		EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + long(c.Header.size())), c.Header)
		    << c.Players;
		second.Receive();
	}
	playeringame[2] = false;
}

TEST(NetProtocol, TheNewArbitratorIsAHumanThatHasNotLeft)
{
	// A packet server of four seen from player 3's node; player 1, the arbitrator, leaves.
	struct
	{
		bool FirstGone;     // player 0 left and the game ticker has not removed it yet
		bool SecondLeaving; // player 2's own exit notice came before the arbitrator's
		int Expected;
	} cases[] = {
	    {false, false, 0},
	    {true, false, 2},
	    {true, true, 3},
	};
	for (auto &c : cases)
	{
		Net_StartLocalGame();
		netmode = 1;
		consoleplayer = 3;
		Net_Arbitrator = 1;
		doomcom.numnodes = 4;
		nodeplayer[0] = 3;
		playernode[3] = 0;
		for (int n = 1; n < 4; n++)
		{
			nodeactive[n] = true;
			nodeplayer[n] = n - 1;
			playernode[n - 1] = n;
		}
		for (int p = 0; p < 4; p++)
		{
			playeringame[p] = true;
			players[p].playerstate = PST_LIVE;
		}
		if (c.FirstGone) players[0].playerstate = PST_GONE;
		if (c.SecondLeaving)
		{
			nodeactive[3] = false;
			nodeleaving[3] = true;
		}
		Net_PlayerLeft(playernode[1], 1);
		EXPECT_EQ(Net_Arbitrator, c.Expected) << c.FirstGone << c.SecondLeaving;
		EXPECT_TRUE(players[c.Expected].settings_controller);
	}
	for (int p = 0; p < 4; p++)
	{
		players[p].playerstate = PST_LIVE;
		players[p].settings_controller = p == 0;
	}
	Net_StartLocalGame();
}

TEST(NetProtocol, EveryPacketAnnouncingALeavingGuestListsItsPlayer)
{
	testsupport::RegisterDeclaredCVarsOnce();
	// The arbitrator of three players: node 1 plays on, node 2's exit notice has come.
	FRemoteNodeGame game;
	FRawSocket second;
	netmode = 1;
	NetTransport.NumNodes = 3;
	NetTransport.Nodes[2] = Loopback(second.Port());
	doomcom.numnodes = 3;
	nodeplayer[2] = 2;
	playernode[2] = 2;
	playeringame[2] = true;
	nodeleaving[2] = true;
	int announced = 0;
	for (int pass = 0; pass < 100; pass++)
	{
		Net_SendTicPackets(false);
		// The arbitrator's own packet takes the player out of its game.
		Net_ReceivePackets();
		Pause();
		const std::vector<uint8_t> sent = game.Remote.Receive();
		ASSERT_GE(sent.size(), 4u) << pass;
		// Flags, first tic, lowest delivered tic, [leaving count and players], delay: no tics.
		if (sent[0] & NCMD_QUITTERS)
		{
			announced++;
			ASSERT_EQ(sent.size(), 6u) << pass;
			EXPECT_EQ(sent[3], 1) << pass;
			EXPECT_EQ(sent[4], 2) << pass;
		}
		else
		{
			EXPECT_EQ(sent.size(), 4u) << pass;
		}
	}
	EXPECT_GT(announced, 1);
	EXPECT_LT(announced, 100);
	EXPECT_EQ(players[2].playerstate, PST_GONE);
	EXPECT_FALSE(nodeleaving[2]);
	players[2].playerstate = PST_LIVE;
	playeringame[2] = false;
}

TEST(NetProtocol, TheGetLogShowsTheExpectedConsistencyOfEverySection)
{
	FServerGuestGame game;
	game.Deliver(ServerPacket(0, 2, 2, {1}));
	ASSERT_EQ(nodetics[1], 2);
	// The arbitrator's own tics are expected from 2 on, the relayed player's from 1 on.
	nodetics[2] = 1;
	consistencytable[0][2] = 0x1234;
	consistencytable[1][1] = int16_t(0xBEEF);
	debugfile = tmpfile();
	ASSERT_NE(debugfile, nullptr);
	game.Deliver(ServerPacket(2, 1, 3, {1}));
	rewind(debugfile);
	char line[512] = {};
	std::string log;
	while (fgets(line, sizeof(line), debugfile) != nullptr)
		log += line;
	fclose(debugfile);
	debugfile = nullptr;
	const size_t get = log.find(" get 1 = (2 + 1, R -1)");
	ASSERT_NE(get, std::string::npos) << log;
	const std::string entry = log.substr(get, log.find('\n', get) - get);
	EXPECT_NE(entry.find("| 0  0  2  0  0  2 <<1234>> <<beef>>"), std::string::npos) << entry;
}
