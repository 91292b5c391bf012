// The UDP transport of the network game: one non-blocking socket, the address of every node, the
// small handshake through which a host gathers its guests and tells each the addresses of the
// others, and the deflate form of game packets on the wire. Every datagram comes from another
// machine and is read only within its own length.
#pragma once

#include <cstdint>

#include "game/netgame.h"

constexpr int TRANSMIT_SIZE = 8000;
constexpr uint8_t SETUP_DATAGRAM = 0x30;
constexpr int MAX_SETUP_DATAGRAM = 68;

// The messages of the handshake datagrams (byte 1).
enum
{
	PRE_CONNECT = 0,
	PRE_KEEPALIVE = 1,
	PRE_DISCONNECT = 2,
	PRE_ALLHERE = 3,
	PRE_CONACK = 4,
	PRE_ALLFULL = 5,
	PRE_ALLHEREACK = 6,
	PRE_GO = 7,
};

struct FNodeAddress
{
	uint32_t Address = 0; // network order
	uint16_t Port = 0;    // network order
};

class FUdpTransport
{
public:
	~FUdpTransport();

	// Opens the socket: the host binds `port`, a guest any free port. Fatal errors on failure.
	void Net_OpenSocket(bool guest, uint16_t port);
	void Close();
	bool IsOpen() const { return Socket >= 0; }
	// The local port in host order, as the system bound it.
	uint16_t LocalPort() const;

	// The node whose address matches, -1 when none.
	int Net_FindNode(const FNodeAddress &address) const;
	// Fills `address` from "host[:port]"; prints the node number line.
	void Net_ResolveAddress(FNodeAddress &address, const char *text, uint16_t defaultport) const;

	// Game packets. Send compresses as the wire form allows; Receive fills `data` (up to
	// MAX_MSGLEN bytes) and returns the source node, or -1 when nothing usable arrived.
	void Net_TransportSend(int node, const uint8_t *data, int length);
	int Net_TransportGet(uint8_t *data, int &length);

	// Handshake datagrams: PreSend sends raw bytes to a node; PreGet returns the length of a
	// received set-up datagram (0 when none) with its sender.
	void PreSend(int node, const uint8_t *data, int length);
	int Net_PreGet(uint8_t *data, FNodeAddress &from, bool contacting = false);

	// The handshake's polls; each returns true when its stage is over.
	bool Net_HostWaitForGuests(int players);
	bool Net_HostSendAllHere();
	bool Net_GuestContactHost();
	bool Net_GuestWaitForOthers();
	void Net_SendAbort();
	void Net_SendConnectAck(int present, int needed);
	// The handshake is over: send errors from before it name no departure of the game.
	void ForgetSendErrors();

	// The handshake's outcome and the node table. Node 0 is this machine; on a guest node 1 is
	// the host.
	int NumNodes = 0;
	int ConsolePlayer = 0;
	FNodeAddress Nodes[MAXNETNODES];
	uint8_t NodePlayers[MAXNETNODES] = {};
	bool AllHereAcked[MAXNETNODES] = {};
	int AckedCount = 0;

private:
	void SendTo(const FNodeAddress &to, const uint8_t *data, int length);
	void RemoveNode(int node);
	// Reads the socket's queued send errors and returns how many; with `mark`, the nodes that no
	// longer listen are marked as dropped.
	int ReadSendErrors(bool mark);

	// Nodes whose machine answered a packet with "port unreachable": told to the protocol once,
	// as a departure, when no datagram is left to read before it.
	bool Dropped[MAXNETNODES] = {};
	bool DropPending[MAXNETNODES] = {};

	int Socket = -1;
	uint8_t TransmitBuffer[TRANSMIT_SIZE];
};

extern FUdpTransport NetTransport;
extern uint16_t gameport;

// Starts the transport from the command line (-dup, -port, -host, -join); -1 when the handshake
// failed or was abandoned.
int I_InitNetwork();
// Performs doomcom.command: 1 send, 2 receive.
void Net_TransportCommand();
void Net_CloseSocket();
