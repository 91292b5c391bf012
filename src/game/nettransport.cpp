// The UDP transport and its handshake. Datagrams arrive from anywhere: every field is read inside
// the datagram, node and player bytes are range-checked before they index a table, and inflation
// stops at the packet buffer.
#include "game/nettransport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include "framework/utility/engineerrors.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "framework/utility/startupscreen.h"

FUdpTransport NetTransport;
uint16_t gameport = 5029;

namespace
{
	// A pass of the handshake reads at most this many datagrams, so a flood cannot hold it.
	constexpr int MaxDatagramsPerPoll = 64;

	sockaddr_in ToSockaddr(const FNodeAddress &address)
	{
		sockaddr_in sa;
		memset(&sa, 0, sizeof(sa));
		sa.sin_family = AF_INET;
		sa.sin_addr.s_addr = address.Address;
		sa.sin_port = address.Port;
		return sa;
	}

	void SetupMessage(const char *text)
	{
		Printf("\r%-40s\n", text);
	}

	// What the network answered about an earlier send (an unreachable port, host or network): it
	// is no fault of this socket, and the socket reports it at its next call.
	bool IsNetworkAnswer(int error)
	{
		switch (error)
		{
		case ECONNREFUSED:
		case ECONNRESET:
		case EHOSTUNREACH:
		case EHOSTDOWN:
		case ENETUNREACH:
		case ENETDOWN:
		case EMSGSIZE:
		case EPROTO:
		case ETIMEDOUT:
			return true;
		default:
			return false;
		}
	}
} // namespace

FUdpTransport::~FUdpTransport()
{
	Close();
}

void FUdpTransport::Net_OpenSocket(bool guest, uint16_t port)
{
	Close();
	Socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
	if (Socket < 0) ThrowFatalError("can't create socket: %s", strerror(errno));
	sockaddr_in sa;
	memset(&sa, 0, sizeof(sa));
	sa.sin_family = AF_INET;
	sa.sin_addr.s_addr = htonl(INADDR_ANY);
	sa.sin_port = htons(guest ? 0 : port);
	if (bind(Socket, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0)
	{
		const int error = errno;
		Close();
		ThrowFatalError("BindToPort: %s", strerror(error));
	}
	const int flags = fcntl(Socket, F_GETFL, 0);
	fcntl(Socket, F_SETFL, flags | O_NONBLOCK);
	// A machine whose engine has gone answers with "port unreachable"; only a socket that asks
	// for such errors hears of them, and with the address they concern.
	const int on = 1;
	setsockopt(Socket, IPPROTO_IP, IP_RECVERR, &on, sizeof(on));
	ForgetSendErrors();
}

void FUdpTransport::Close()
{
	if (Socket >= 0) close(Socket);
	Socket = -1;
}

uint16_t FUdpTransport::LocalPort() const
{
	sockaddr_in sa;
	socklen_t size = sizeof(sa);
	if (Socket < 0 || getsockname(Socket, reinterpret_cast<sockaddr *>(&sa), &size) != 0) return 0;
	return ntohs(sa.sin_port);
}

int FUdpTransport::Net_FindNode(const FNodeAddress &address) const
{
	for (int i = 0; i < NumNodes && i < MAXNETNODES; i++)
		if (Nodes[i].Address == address.Address && Nodes[i].Port == address.Port) return i;
	return -1;
}

void FUdpTransport::Net_ResolveAddress(FNodeAddress &address, const char *text, uint16_t defaultport) const
{
	char host[256];
	snprintf(host, sizeof(host), "%s", text);
	uint16_t port = defaultport;
	if (char *colon = strchr(host, ':'))
	{
		*colon = 0;
		const long value = strtol(colon + 1, nullptr, 10);
		if (value <= 0 || value > 65535)
			Printf("Weird port: %s (using %d)\n", colon + 1, defaultport);
		else
			port = uint16_t(value);
	}
	address.Port = htons(port);
	bool numeric = host[0] != 0;
	for (const char *c = host; *c != 0; c++)
		numeric = numeric && ((*c >= '0' && *c <= '9') || *c == '.');
	in_addr parsed;
	if (numeric && inet_aton(host, &parsed) != 0)
	{
		address.Address = parsed.s_addr;
		Printf("Node number %d, address %s\n", NumNodes, text);
		return;
	}
	addrinfo hints;
	memset(&hints, 0, sizeof(hints));
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_DGRAM;
	addrinfo *found = nullptr;
	const int error = getaddrinfo(host, nullptr, &hints, &found);
	if (error != 0 || found == nullptr)
		ThrowFatalError("gethostbyname: couldn't find %s\n%s", host, gai_strerror(error));
	address.Address = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
	freeaddrinfo(found);
	Printf("Node number %d, hostname %s\n", NumNodes, text);
}

// ---- game packets ----

void FUdpTransport::SendTo(const FNodeAddress &to, const uint8_t *data, int length)
{
	if (Socket < 0) return;
	const sockaddr_in sa = ToSockaddr(to);
	// A full send queue loses the datagram like the network would; retransmission covers it. The
	// network's answer to an earlier send to another node fails one send without sending: that
	// datagram goes again at once.
	for (int tries = 0; tries < 2; tries++)
		if (sendto(Socket, data, size_t(length), 0, reinterpret_cast<const sockaddr *>(&sa), sizeof(sa)) >=
		        0 ||
		    !IsNetworkAnswer(errno))
			return;
}

int FUdpTransport::ReadSendErrors(bool mark)
{
	int tries = 0;
	for (; tries < MaxDatagramsPerPoll; tries++)
	{
		sockaddr_in to;
		uint8_t payload[16];
		alignas(cmsghdr) uint8_t control[256];
		iovec iov{payload, sizeof(payload)};
		msghdr message{};
		message.msg_name = &to;
		message.msg_namelen = sizeof(to);
		message.msg_iov = &iov;
		message.msg_iovlen = 1;
		message.msg_control = control;
		message.msg_controllen = sizeof(control);
		if (recvmsg(Socket, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
		bool refused = false;
		for (cmsghdr *c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
		{
			if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
			sock_extended_err error;
			memcpy(&error, CMSG_DATA(c), sizeof(error));
			refused = error.ee_errno == ECONNREFUSED;
		}
		// The error names the datagram's destination: the node that is gone.
		if (!mark || !refused || message.msg_namelen < sizeof(to)) continue;
		const int node = Net_FindNode(FNodeAddress{to.sin_addr.s_addr, to.sin_port});
		if (node > 0 && !Dropped[node]) Dropped[node] = DropPending[node] = true;
	}
	return tries;
}

void FUdpTransport::ForgetSendErrors()
{
	if (Socket >= 0) ReadSendErrors(false);
	memset(Dropped, 0, sizeof(Dropped));
	memset(DropPending, 0, sizeof(DropPending));
}

void FUdpTransport::Net_TransportSend(int node, const uint8_t *data, int length)
{
	if (length > MAX_MSGLEN) ThrowFatalError("Netbuffer overflow!");
	if (node <= 0 || node >= NumNodes || node >= MAXNETNODES || length <= 0) return;
	if (length > 9)
	{
		TransmitBuffer[0] = data[0] | NCMD_COMPRESSED;
		uLongf size = TRANSMIT_SIZE - 1;
		const int result = compress2(TransmitBuffer + 1, &size, data + 1, uLong(length - 1), 9);
		if (result == Z_OK && int(size) + 1 < length)
		{
			SendTo(Nodes[node], TransmitBuffer, int(size) + 1);
			return;
		}
		if (length > TRANSMIT_SIZE) ThrowRecoverableError("Net compression failed (zlib error %d)", result);
	}
	SendTo(Nodes[node], data, length);
}

int FUdpTransport::Net_TransportGet(uint8_t *data, int &length)
{
	length = 0;
	if (Socket < 0) return -1;
	for (int tries = 0; tries < MaxDatagramsPerPoll; tries++)
	{
		sockaddr_in from;
		socklen_t fromsize = sizeof(from);
		const ssize_t got = recvfrom(Socket, TransmitBuffer, TRANSMIT_SIZE, 0,
		                             reinterpret_cast<sockaddr *>(&from), &fromsize);
		if (got < 0)
		{
			const int error = errno;
			if (error == EWOULDBLOCK || error == EAGAIN)
			{
				// A node that stopped listening leaves the game once every datagram it sent
				// before has been read: its own exit notice, when it sent one, comes first.
				ReadSendErrors(true);
				for (int node = 1; node < NumNodes && node < MAXNETNODES; node++)
				{
					if (!DropPending[node]) continue;
					DropPending[node] = false;
					const FNodeAddress &gone = Nodes[node];
					in_addr a;
					a.s_addr = gone.Address;
					Printf("The connection from %s:%d was dropped.\n", inet_ntoa(a), int(ntohs(gone.Port)));
					data[0] = NCMD_EXIT;
					length = 1;
					return node;
				}
				return -1;
			}
			if (ReadSendErrors(true) > 0 || IsNetworkAnswer(error) || error == EINTR) continue;
			ThrowRecoverableError("GetPacket: %s", strerror(error));
		}
		FNodeAddress address{from.sin_addr.s_addr, from.sin_port};
		const int node = Net_FindNode(address);
		if (node <= 0)
		{
			if (!(got == 2 && TransmitBuffer[0] == SETUP_DATAGRAM && TransmitBuffer[1] == PRE_DISCONNECT))
				DebugPrintf(2, "Dropped packet: Unknown host (%s:%d)\n", inet_ntoa(from.sin_addr),
				            ntohs(from.sin_port));
			continue;
		}
		if (got == 0) continue;
		data[0] = TransmitBuffer[0];
		if (TransmitBuffer[0] & NCMD_COMPRESSED)
		{
			data[0] &= ~NCMD_COMPRESSED;
			uLongf size = MAX_MSGLEN - 1;
			const int result = uncompress(data + 1, &size, TransmitBuffer + 1, uLong(got - 1));
			if (result != Z_OK)
			{
				Printf("Net decompression failed (zlib error %s)\n", ZLibErrorString(result).GetText());
				continue;
			}
			length = int(size) + 1;
		}
		else
		{
			memcpy(data + 1, TransmitBuffer + 1, size_t(got - 1));
			length = int(got);
		}
		// A node that said it is leaving has left: the closed port it leaves behind says
		// nothing more.
		if (data[0] & NCMD_EXIT) Dropped[node] = true;
		return node;
	}
	return -1;
}

// ---- handshake ----

void FUdpTransport::PreSend(int node, const uint8_t *data, int length)
{
	if (node <= 0 || node >= MAXNETNODES) return;
	SendTo(Nodes[node], data, length);
}

int FUdpTransport::Net_PreGet(uint8_t *data, FNodeAddress &from, bool contacting)
{
	if (Socket < 0) return 0;
	for (int tries = 0; tries < MaxDatagramsPerPoll; tries++)
	{
		sockaddr_in sa;
		socklen_t size = sizeof(sa);
		uint8_t buffer[MAX_SETUP_DATAGRAM];
		const ssize_t got =
		    recvfrom(Socket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&sa), &size);
		if (got < 0)
		{
			const int error = errno;
			if (error == EWOULDBLOCK || error == EAGAIN) return 0;
			// Unreachable ports met during the handshake are kept by no node table yet.
			const bool answer = ReadSendErrors(false) > 0 || IsNetworkAnswer(error);
			if (answer && contacting) return 0;
			if (answer || error == EINTR) continue;
			ThrowRecoverableError("PreGet: %s", strerror(error));
		}
		// Anything that is not a set-up datagram is not part of the handshake.
		if (got < 2 || buffer[0] != SETUP_DATAGRAM) continue;
		memcpy(data, buffer, size_t(got));
		from = FNodeAddress{sa.sin_addr.s_addr, sa.sin_port};
		return int(got);
	}
	return 0;
}

void FUdpTransport::RemoveNode(int node)
{
	for (int i = node; i + 1 < NumNodes; i++)
		Nodes[i] = Nodes[i + 1];
	NumNodes--;
}

void FUdpTransport::Net_SendConnectAck(int present, int needed)
{
	const uint8_t message[4] = {SETUP_DATAGRAM, PRE_CONACK, uint8_t(needed), uint8_t(present)};
	for (int node = 1; node < NumNodes; node++)
		PreSend(node, message, 4);
	StartupNetProgress(NumNodes);
}

bool FUdpTransport::Net_HostWaitForGuests(int players)
{
	uint8_t data[MAX_SETUP_DATAGRAM];
	FNodeAddress from;
	int length;
	while ((length = Net_PreGet(data, from)) > 0)
	{
		const int node = Net_FindNode(from);
		if (data[1] == PRE_CONNECT)
		{
			if (node < 0)
			{
				if (NumNodes >= players || NumNodes >= MAXNETNODES)
				{
					in_addr a;
					a.s_addr = from.Address;
					const uint32_t bytes = ntohl(from.Address);
					(void)a;
					Printf("Got extra connect from %d.%d.%d.%d:%d\n", int(bytes >> 24),
					       int((bytes >> 16) & 255), int((bytes >> 8) & 255), int(bytes & 255),
					       int(ntohs(from.Port)));
					const uint8_t full[2] = {SETUP_DATAGRAM, PRE_ALLFULL};
					SendTo(from, full, 2);
					continue;
				}
				Nodes[NumNodes] = from;
				Printf("Got connect from node %d.\n", NumNodes);
				NumNodes++;
			}
			else if (node == 0 || NumNodes >= players)
			{
				// A full game tells a guest already in it nothing new; the all-here message
				// that follows answers it.
				continue;
			}
			Net_SendConnectAck(NumNodes, players);
		}
		else if (data[1] == PRE_DISCONNECT && node > 0)
		{
			RemoveNode(node);
			Printf("Got disconnect from node %d.\n", node);
			Net_SendConnectAck(NumNodes, players);
		}
	}
	if (NumNodes < players)
	{
		Net_SendConnectAck(NumNodes, players);
		return false;
	}
	return true;
}

bool FUdpTransport::Net_HostSendAllHere()
{
	for (int k = 1; k < NumNodes; k++)
	{
		uint8_t message[MAX_SETUP_DATAGRAM] = {SETUP_DATAGRAM, PRE_ALLHERE, 0, uint8_t(k)};
		int length = 4;
		if (!AllHereAcked[k])
		{
			// Six entries at most: byte 2 + 2 must stay within eight nodes.
			for (int m = 1; m < NumNodes && length + 8 <= MAX_SETUP_DATAGRAM; m++)
			{
				if (m == k) continue;
				memcpy(message + length, &Nodes[m].Address, 4);
				memcpy(message + length + 4, &Nodes[m].Port, 2);
				message[length + 6] = uint8_t(m);
				message[length + 7] = 0;
				length += 8;
				message[2]++;
			}
		}
		PreSend(k, message, length);
	}
	uint8_t data[MAX_SETUP_DATAGRAM];
	FNodeAddress from;
	while (Net_PreGet(data, from) > 0)
	{
		const int node = Net_FindNode(from);
		if (node <= 0 || data[1] != PRE_ALLHEREACK) continue;
		if (!AllHereAcked[node])
		{
			AllHereAcked[node] = true;
			AckedCount++;
		}
		PreSend(node, data, 2);
	}
	return AckedCount >= NumNodes - 1;
}

bool FUdpTransport::Net_GuestContactHost()
{
	const uint8_t connect[2] = {SETUP_DATAGRAM, PRE_CONNECT};
	PreSend(1, connect, 2);
	uint8_t data[MAX_SETUP_DATAGRAM];
	FNodeAddress from;
	int length;
	while ((length = Net_PreGet(data, from, true)) > 0)
	{
		if (Net_FindNode(from) != 1) continue;
		if (data[1] == PRE_CONACK && length >= 4)
		{
			Printf("Total players: %d\n", data[2]);
			StartupNetInit("Waiting for other players", data[2]);
			StartupNetProgress(data[3]);
			return true;
		}
		if (data[1] == PRE_DISCONNECT)
		{
			NumNodes = 0;
			ThrowFatalError("The host cancelled the game.");
		}
		if (data[1] == PRE_ALLFULL)
		{
			NumNodes = 0;
			ThrowFatalError("The game is full.");
		}
	}
	StartupNetProgress(0);
	return false;
}

bool FUdpTransport::Net_GuestWaitForOthers()
{
	uint8_t data[MAX_SETUP_DATAGRAM];
	FNodeAddress from;
	int length;
	while ((length = Net_PreGet(data, from)) > 0)
	{
		if (Net_FindNode(from) != 1) continue;
		switch (data[1])
		{
		case PRE_DISCONNECT:
			ThrowFatalError("The host cancelled the game.");
		case PRE_ALLHERE:
		{
			if (length < 4) break;
			const int entries = data[2];
			// The host is player 0, so a guest is 1 to 7; the entries must be in the datagram and
			// leave room for this node and the host.
			if (NumNodes == 2 && entries <= MAXNETNODES - 2 && length >= 4 + 8 * entries && data[3] >= 1 &&
			    data[3] < MAXNETNODES)
			{
				ConsolePlayer = data[3];
				NodePlayers[0] = uint8_t(ConsolePlayer);
				NumNodes = entries + 2;
				Printf("Console player number: %d\n", ConsolePlayer);
				for (int k = 0; k < entries; k++)
				{
					const uint8_t *entry = data + 4 + 8 * k;
					memcpy(&Nodes[k + 2].Address, entry, 4);
					memcpy(&Nodes[k + 2].Port, entry + 4, 2);
					NodePlayers[k + 2] = entry[6] & 7;
				}
			}
			SetupMessage("Received All Here, sending ACK.");
			const uint8_t ack[2] = {SETUP_DATAGRAM, PRE_ALLHEREACK};
			PreSend(1, ack, 2);
			break;
		}
		case PRE_CONACK:
			if (length >= 4) StartupNetProgress(data[3]);
			break;
		case PRE_GO:
			SetupMessage("Received \"Go.\"");
			return true;
		default:
			break;
		}
	}
	const uint8_t alive[2] = {SETUP_DATAGRAM, PRE_KEEPALIVE};
	PreSend(1, alive, 2);
	return false;
}

void FUdpTransport::Net_SendAbort()
{
	if (NumNodes < 2) return;
	const uint8_t message[2] = {SETUP_DATAGRAM, PRE_DISCONNECT};
	for (int i = 0; i < 4; i++)
	{
		if (ConsolePlayer != 0)
			PreSend(1, message, 2);
		else
			for (int node = 1; node < NumNodes; node++)
				PreSend(node, message, 2);
	}
}

// ---- start-up from the command line ----

namespace
{
	bool HostPoll(void *data)
	{
		return NetTransport.Net_HostWaitForGuests(*static_cast<int *>(data));
	}
	bool AllHerePoll(void *)
	{
		return NetTransport.Net_HostSendAllHere();
	}
	bool ContactPoll(void *)
	{
		return NetTransport.Net_GuestContactHost();
	}
	bool WaitPoll(void *)
	{
		return NetTransport.Net_GuestWaitForOthers();
	}

	void OneNodeGame(bool multi)
	{
		netgame = false;
		multiplayer = multi;
		doomcom.id = 0x12345678;
		doomcom.numnodes = 1;
		doomcom.consoleplayer = 0;
		doomcom.numplayers = 1;
	}

	bool Net_HostGame(int option)
	{
		int players = 2;
		if (option + 1 < ProgramArgs.NumArgs())
		{
			const int value = atoi(ProgramArgs.GetArg(option + 1));
			if (value != 0) players = value;
		}
		if (players > MAXNETNODES)
			ThrowFatalError("You cannot host a game with %d players. The limit is currently %d.", players,
			                MAXNETNODES);
		if (players <= 1)
		{
			OneNodeGame(true);
			return true;
		}
		netgame = multiplayer = true;
		NetTransport.Net_OpenSocket(false, gameport);
		NetTransport.ConsolePlayer = 0;
		NetTransport.NumNodes = 1;
		Printf("Console player number: %d\n", 0);
		StartupNetInit("Waiting for players", players);
		if (!StartupNetLoop(HostPoll, &players))
		{
			NetTransport.Net_SendAbort();
			return false;
		}
		SetupMessage("Sending all here.");
		StartupNetInit("Done waiting", 1);
		if (!StartupNetLoop(AllHerePoll, nullptr))
		{
			NetTransport.Net_SendAbort();
			return false;
		}
		SetupMessage("Go");
		const uint8_t go[2] = {SETUP_DATAGRAM, PRE_GO};
		for (int i = 0; i < 8; i++)
			for (int node = 1; node < NetTransport.NumNodes; node++)
				NetTransport.PreSend(node, go, 2);
		Printf("Total players: %d\n", NetTransport.NumNodes);
		NetTransport.ForgetSendErrors();
		doomcom.id = 0x12345678;
		doomcom.numnodes = int16_t(NetTransport.NumNodes);
		doomcom.numplayers = int16_t(NetTransport.NumNodes);
		doomcom.consoleplayer = 0;
		for (int k = 0; k < MAXNETNODES; k++)
			NetTransport.NodePlayers[k] = uint8_t(k);
		return true;
	}

	bool Net_JoinGame(int option)
	{
		const char *address = option + 1 < ProgramArgs.NumArgs() ? ProgramArgs.GetArg(option + 1) : nullptr;
		if (address == nullptr || address[0] == '-' || address[0] == '+')
			ThrowFatalError("You need to specify the host machine's address");
		netgame = multiplayer = true;
		NetTransport.Net_OpenSocket(true, gameport);
		NetTransport.NumNodes = 1;
		NetTransport.Net_ResolveAddress(NetTransport.Nodes[1], address, gameport);
		NetTransport.NodePlayers[1] = 0;
		NetTransport.NumNodes = 2;
		StartupNetInit("Contacting host", 0);
		if (!StartupNetLoop(ContactPoll, nullptr) || !StartupNetLoop(WaitPoll, nullptr))
		{
			NetTransport.Net_SendAbort();
			return false;
		}
		Printf("Total players: %d\n", NetTransport.NumNodes);
		NetTransport.ForgetSendErrors();
		doomcom.id = 0x12345678;
		doomcom.numnodes = int16_t(NetTransport.NumNodes);
		doomcom.numplayers = int16_t(NetTransport.NumNodes);
		doomcom.consoleplayer = int16_t(NetTransport.ConsolePlayer);
		return true;
	}
} // namespace

int I_InitNetwork()
{
	memset(&doomcom, 0, sizeof(doomcom));
	doomcom.ticdup = 1;
	if (const char *dup = ProgramArgs.OptionValue("-dup"))
	{
		const int n = atoi(dup);
		doomcom.ticdup = int16_t(n <= 0 ? 1 : n > 5 ? 5 : n);
	}
	if (const char *port = ProgramArgs.OptionValue("-port"))
	{
		gameport = uint16_t(atoi(port));
		Printf("using alternate port %i\n", gameport);
	}
	if (const int host = ProgramArgs.FindOption("-host"); host > 0) return Net_HostGame(host) ? 0 : -1;
	if (const int join = ProgramArgs.FindOption("-join"); join > 0) return Net_JoinGame(join) ? 0 : -1;
	OneNodeGame(false);
	return 0;
}

void Net_TransportCommand()
{
	if (doomcom.command == 1)
	{
		NetTransport.Net_TransportSend(doomcom.remotenode, doomcom.data, doomcom.datalength);
	}
	else if (doomcom.command == 2)
	{
		int length = 0;
		doomcom.remotenode = int16_t(NetTransport.Net_TransportGet(doomcom.data, length));
		doomcom.datalength = int16_t(length);
	}
	else
	{
		ThrowRecoverableError("Bad net cmd: %i\n", doomcom.command);
	}
}

void Net_CloseSocket()
{
	NetTransport.Close();
}
