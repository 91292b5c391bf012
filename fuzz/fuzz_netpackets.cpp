// libFuzzer harness for the packets other machines send: the first byte picks the reader, the
// rest is one datagram. Tic packets go through the loopback slot into the receive path as a
// known node's, or over a loopback socket to a packet server's guest as its arbitrator's, and
// each is followed by the sends that answer it (the values a packet leaves behind are read
// there: a resend request becomes the first tic sent); set-up packets go over the socket into
// the exchange, as seen by a host and by a guest, which then sends its own.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gameharness.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/engineerrors.h"
#include "game/netgame.h"
#include "game/netstartup.h"
#include "game/nettransport.h"
#include "game/ticrunner.h"

namespace
{
	// The arbitrator's end: a plain socket the harness sends from, bound once.
	int ArbitratorSocket()
	{
		static const int fd = []
		{
			const int s = socket(AF_INET, SOCK_DGRAM, 0);
			sockaddr_in sa{};
			sa.sin_family = AF_INET;
			sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
			return s;
		}();
		return fd;
	}

	uint16_t PortOf(int fd)
	{
		sockaddr_in sa{};
		socklen_t size = sizeof(sa);
		getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &size);
		return sa.sin_port;
	}

	// A datagram from the arbitrator's socket to this node's transport.
	void SendFromArbitrator(const uint8_t *packet, int length)
	{
		sockaddr_in to{};
		to.sin_family = AF_INET;
		to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		to.sin_port = htons(NetTransport.LocalPort());
		sendto(ArbitratorSocket(), packet, size_t(length), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
	}

	// What this node sent to the arbitrator's socket, thrown away so the next run starts empty.
	void DrainArbitratorSocket()
	{
		uint8_t buffer[TRANSMIT_SIZE];
		while (recv(ArbitratorSocket(), buffer, sizeof(buffer), MSG_DONTWAIT) > 0)
		{
		}
	}

	// The transport open with the arbitrator's socket as node 1 of `nodes`; the other nodes
	// send nothing.
	void OpenTransport(int nodes)
	{
		if (!NetTransport.IsOpen()) NetTransport.Net_OpenSocket(true, 0);
		NetTransport.NumNodes = nodes;
		for (int node = 1; node < nodes; node++)
			NetTransport.Nodes[node] = FNodeAddress{htonl(INADDR_LOOPBACK), PortOf(ArbitratorSocket())};
	}

	// Player 2's node of a three-player packet server whose arbitrator (player 0) is node 1;
	// node 2 is the other guest (player 1).
	void ReceiveAsServerGuest(const uint8_t *packet, int length)
	{
		OpenTransport(3);
		netgame = multiplayer = true;
		netmode = 1;
		consoleplayer = 2;
		Net_Arbitrator = 0;
		doomcom.numnodes = 3;
		const int players[3] = {2, 0, 1};
		for (int node = 0; node < 3; node++)
		{
			nodeactive[node] = true;
			nodeplayer[node] = players[node];
			playernode[players[node]] = node;
			playeringame[node] = true;
		}
		for (int pass = 0; pass < 2; pass++)
		{
			SendFromArbitrator(packet, length);
			Net_ReceivePackets();
			Net_SendTicPackets(pass == 1);
		}
		netgame = multiplayer = false;
		DrainArbitratorSocket();
	}

	// The set-up exchange of a two-node game on the host (player 0, the guest node 1 being the
	// arbitrator's socket) or on the guest player 1 (the host node 1 being that socket): the
	// packet arrives twice, each time followed by the poll's own sends.
	void ExchangeSetup(bool host, const uint8_t *packet, int length)
	{
		OpenTransport(2);
		netgame = multiplayer = true;
		Net_Arbitrator = 0;
		consoleplayer = host ? 0 : 1;
		doomcom.numnodes = 2;
		Net_NumberNodes(consoleplayer, 2, host);
		playeringame[consoleplayer] = true;
		FSetupExchange exchange;
		if (host)
		{
			exchange.detected[0] = 1u << consoleplayer;
			exchange.gotsetup[0] = 0x80;
		}
		for (int pass = 0; pass < 2; pass++)
		{
			SendFromArbitrator(packet, length);
			if (Net_ExchangeGameInfo(&exchange)) break;
		}
		netgame = multiplayer = false;
		DrainArbitratorSocket();
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	GameHarness::Init();
	if (size < 2 || size - 1 > MAX_MSGLEN) return 0;
	const uint8_t *packet = data + 1;
	const int length = int(size - 1);
	Net_StartLocalGame();
	try
	{
		if ((data[0] & 5) == 4)
		{
			if (length <= TRANSMIT_SIZE) ReceiveAsServerGuest(packet, length);
		}
		else if ((data[0] & 1) == 0)
		{
			// Two packets in a row, so the second meets the state the first left.
			// Two packets in a row, so the second meets the state the first left, each followed
			// by the sends that answer it.
			for (int pass = 0; pass < 2; pass++)
			{
				memcpy(doomcom.data, packet, size_t(length));
				Net_SendPacket(0, length);
				Net_ReceivePackets();
				Net_SendTicPackets(pass == 1);
			}
		}
		else if ((data[0] & 8) == 0)
		{
			const bool host = (data[0] & 2) == 0;
			consoleplayer = host ? 0 : 2;
			Net_NumberNodes(consoleplayer, 4, host);
			FSetupExchange exchange;
			Net_ReadSetupPacket(exchange, 1 + (data[0] >> 4) % 3, packet, length);
		}
		else if (length <= TRANSMIT_SIZE)
		{
			ExchangeSetup((data[0] & 2) == 0, packet, length);
		}
	}
	catch (const CRecoverableError &)
	{
	}
	catch (const CFatalError &)
	{
		HasFatalError = InFatalError = false;
	}
	for (int i = 1; i < 8; i++)
		playeringame[i] = false;
	GC::FullGC();
	return 0;
}
