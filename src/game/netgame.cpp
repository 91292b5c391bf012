// Tic packets of the network game, peer to peer or through a packet server, with node 0
// looping back to itself. Every read of a received packet stays inside its length: a packet
// whose walked size disagrees with its length is dropped before anything reads it.
#include "game/netgame.h"

#include "game/nettransport.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/systemclock.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "game/ticrunner.h"
#include "game/demo.h"
#include "framework/console/cvars.h"

EXTERN_CVAR(Int, net_extratic);

doomcom_t doomcom;
int32_t nodetics[MAXNETNODES];
bool nodeactive[MAXNETNODES];
bool nodeleaving[MAXNETNODES];
bool needresend[MAXNETNODES];
int32_t sendfrom[MAXNETNODES];
int32_t resendwait[MAXNETNODES];
int32_t nodeplayer[MAXNETNODES];
int32_t nodedelay[MAXNETNODES][BACKUPTICS];
int32_t playernode[8];
TicCmd playercmds[8][BACKUPTICS];
int64_t prevrecvms[8], lastrecvms[8];

uint8_t netmode = 0;

namespace
{
	constexpr int MaxPacketsPerPass = 256;
	// A packet server lists a departed player in its packets for two seconds of sends, not
	// once: a guest that lost the one packet would otherwise wait for that player for ever.
	constexpr int LeaveAnnouncementPasses = 70;
	int LeaveAnnouncements[MAXNETNODES];
	// The net commands each player's tics carried, for a packet server's relay: running a tic
	// empties its playerstreams, and the arbitrator runs a tic as soon as every node's has come,
	// before its next packets relay it.
	NetCommandBuffer RelayStreams[MAXPLAYERS][BACKUPTICS];
	uint8_t LoopbackPacket[MAX_MSGLEN];
	int LoopbackLength = 0; // 0: the slot is empty

	int Slot(int tic)
	{
		return ((tic % BACKUPTICS) + BACKUPTICS) % BACKUPTICS;
	}

	// The header of a tic packet up to the tic data; false when it does not fit in `length`.
	// `fromServer`: the packet is a packet server's arbitrator speaking to another node, which
	// carries its lowest delivered tic and may relay other players' sections.
	struct FTicHeader
	{
		int Flags = 0;
		int FirstLow = 0;
		int ArbitratorLow = -1;
		int Retransmit = -1;
		int NumTics = 0;
		int Delay = 0;
		int Sections = 1;
		int SectionPlayers[MAXPLAYERS] = {};
		int DataStart = 0;
		TDynArray<int> Quitters;
	};

	bool ReadTicHeader(const uint8_t *data, int length, bool fromServer, FTicHeader &header)
	{
		int k = 0;
		auto next = [&](int &value) -> bool
		{
			if (k >= length) return false;
			value = data[k++];
			return true;
		};
		if (!next(header.Flags) || !next(header.FirstLow)) return false;
		if (fromServer && !next(header.ArbitratorLow)) return false;
		if ((header.Flags & NCMD_RETRANSMIT) && !next(header.Retransmit)) return false;
		header.NumTics = header.Flags & NCMD_XTICS;
		if (header.NumTics == 3)
		{
			int extra;
			if (!next(extra)) return false;
			header.NumTics += extra;
		}
		if (header.Flags & NCMD_QUITTERS)
		{
			int count;
			if (!next(count)) return false;
			for (int i = 0; i < count; i++)
			{
				int player;
				if (!next(player)) return false;
				header.Quitters.Push(player);
			}
		}
		if (!next(header.Delay)) return false;
		if (header.Flags & NCMD_MULTI)
		{
			// Only a packet server's arbitrator relays other players, at most one section each.
			if (!fromServer || !next(header.Sections) || header.Sections < 1 || header.Sections > MAXPLAYERS)
				return false;
			for (int i = 1; i < header.Sections; i++)
			{
				if (!next(header.SectionPlayers[i])) return false;
				if (header.SectionPlayers[i] >= MAXPLAYERS) return false;
			}
		}
		header.DataStart = k;
		return true;
	}

	// Whether a packet from `node` is the arbitrator of a packet server speaking to this node.
	bool IsFromServer(int node)
	{
		return netmode == 1 && node != 0 && (nodeplayer[node] & 0x7F) == Net_Arbitrator &&
		       Net_Arbitrator != consoleplayer;
	}

	// Players that count for the packet server's relay: humans in the game. A bot whose record is
	// being destroyed is dropped from its player here.
	bool IsRelayedHuman(int p)
	{
		if (!playeringame[p]) return false;
		if (players[p].Bot != nullptr && players[p].Bot->IsDestroyed()) players[p].Bot = nullptr;
		return players[p].Bot == nullptr;
	}

	// Whether a player can take over as arbitrator: a human still in the game. A player that has
	// left stays in `playeringame` until the next game tic removes it, and a game that waits for
	// the others runs no tic: without these checks nodes that heard of the departures at
	// different moments would choose different arbitrators, or one that is gone, and wait for it
	// for ever.
	bool IsRemainingHuman(int p)
	{
		if (!playeringame[p] || players[p].Bot != nullptr || players[p].playerstate == PST_GONE) return false;
		if (p == consoleplayer) return true;
		const int node = playernode[p];
		return node > 0 && node < MAXNETNODES && nodeactive[node];
	}

	// A tic another node names as where to send from: it cannot have missed tics that were never
	// sent, nor tics before the first (near the start a low byte far ahead of the local tic
	// expands below 0).
	int32_t SentTic(int32_t tic)
	{
		const int32_t newest = localtic / dupfactor;
		return tic > newest ? newest : tic < 0 ? 0 : tic;
	}

	int32_t ReadBigEndian32(const uint8_t *p)
	{
		return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
	}

	void WriteBigEndian32(uint8_t *p, int32_t value)
	{
		const uint32_t v = uint32_t(value);
		p[0] = uint8_t(v >> 24);
		p[1] = uint8_t(v >> 16);
		p[2] = uint8_t(v >> 8);
		p[3] = uint8_t(v);
	}

	// One line of the debug log for a packet sent (`get` false) or received: its kind, the tics
	// it carries and every byte, the tic data set apart by '|'.
	void LogPacket(bool get, int node, const uint8_t *data, int length)
	{
		const char *verb = get ? " get" : "send";
		if (length > 0 && (data[0] & (NCMD_EXIT | NCMD_SETUP)))
		{
			fprintf(debugfile, "%i/%i %s %i = %s [%3i]", gametic, localtic, verb, node,
			        (data[0] & NCMD_EXIT) ? "EXIT" : "SETUP", length);
			for (int i = 0; i < length; i++)
				fprintf(debugfile, " %2x", data[i]);
		}
		else
		{
			FTicHeader header;
			// A packet server's packets to other nodes carry its lowest delivered tic.
			const bool server =
			    get ? IsFromServer(node) : netmode == 1 && consoleplayer == Net_Arbitrator && node != 0;
			const bool whole = ReadTicHeader(data, length, server, header);
			const int start = whole ? header.DataStart : length;
			fprintf(debugfile, "%i/%i %s %i = (%i + %i, R %i) [%3i]", gametic, localtic, verb, node,
			        Net_ExpandTic(header.FirstLow), header.NumTics,
			        header.Retransmit >= 0 ? Net_ExpandTic(header.Retransmit) : -1, length);
			for (int i = 0; i < length; i++)
				fprintf(debugfile, "%c%2x", i == start ? '|' : ' ', data[i]);
			if (get && whole && header.NumTics > 0)
			{
				// What this node expects of each player the packet speaks for, at the first tic
				// it still needs from that player's node.
				header.SectionPlayers[0] = nodeplayer[node] & 0x7F;
				for (int s = 0; s < header.Sections; s++)
				{
					const int player = header.SectionPlayers[s];
					const int pn = s == 0 ? node : playernode[player];
					if (player < MAXPLAYERS && pn >= 0 && pn < MAXNETNODES)
						fprintf(debugfile, " <<%4x>>",
						        uint16_t(consistencytable[player][Slot(nodetics[pn])]));
				}
			}
		}
		if (get)
		{
			fprintf(debugfile, "\n");
			return;
		}
		fprintf(debugfile, " [[ ");
		for (int i = 0; i < doomcom.numnodes; i++)
		{
			if (nodeactive[i])
				fprintf(debugfile, "%d ", nodetics[i]);
			else
				fprintf(debugfile, "--- ");
		}
		fprintf(debugfile, "]]\n");
	}

	// The most bytes one user command takes packed, with its marker.
	constexpr int MaxUserCmdBytes = 32;
	// A tic packet is kept small enough to go on the wire uncompressed.
	constexpr int MaxTicPacket = 8000;

	// The net command bytes of one tic command: the bytes up to its user-command marker.
	bool SkipNetCommands(const uint8_t **stream, const uint8_t *end)
	{
		while (*stream < end)
		{
			const int id = **stream;
			if (id == UserCmdMarker_Packed || id == UserCmdMarker_Same) return true;
			++*stream;
			if (!Net_SkipCommand(id, stream, end)) return false;
		}
		return false;
	}

	// The bytes of the whole commands at the front of one tic's `start` to `end` that stay
	// within the cap of a local tic and that this engine knows. A packet server relays every
	// other player's tic in one packet, which holds only so many capped tics; the rest is dropped
	// where it is received, so every node runs the same commands. An id the dispatcher does not
	// know would end the game on every node when the tic runs: another machine's bytes must not
	// do that, so the tic's commands end before it.
	int KeptCommandBytes(const uint8_t *start, const uint8_t *end, int player)
	{
		for (const uint8_t *p = start; p < end;)
		{
			if (!Net_IsAssignedCommand(*p))
			{
				Printf("Net commands of player %d dropped: Unknown net command: %d\n", player + 1, *p);
				return int(p - start);
			}
			const uint8_t *args = p + 1;
			Net_SkipCommand(*p, &args, end);
			if (args - start > NET_MAXTICCOMMANDBYTES)
			{
				Printf("Net commands of player %d dropped: one tic's commands may take at most %d bytes\n",
				       player + 1, NET_MAXTICCOMMANDBYTES);
				return int(p - start);
			}
			p = args;
		}
		return int(end - start);
	}
} // namespace

void Net_StartLocalGame()
{
	dupfactor = 1;
	netgame = false;
	multiplayer = false;
	netmode = 0;
	Net_Arbitrator = 0;
	consoleplayer = 0;
	doomcom.id = 0x12345678;
	doomcom.numnodes = 1;
	doomcom.ticdup = 1;
	doomcom.consoleplayer = 0;
	doomcom.numplayers = 1;
	for (bool &inGame : playeringame)
		inGame = false;
	playeringame[0] = true;
	Net_ResetState();
}

// ---- sending ----

void Net_SendPacket(int node, int length)
{
	if (node == 0)
	{
		memcpy(LoopbackPacket, doomcom.data, size_t(length));
		LoopbackLength = length;
		return;
	}
	if (debugfile != nullptr) LogPacket(false, node, doomcom.data, length);
	if (demoplayback) return;
	if (!netgame) ThrowRecoverableError("Tried to transmit to another node");
	doomcom.command = 1;
	doomcom.remotenode = int16_t(node);
	doomcom.datalength = int16_t(length);
	Net_TransportCommand();
}

void Net_SendTicPackets(bool resendonly)
{
	const bool server = netmode == 1;
	const bool arbitrator = consoleplayer == Net_Arbitrator;
	int count = 1, quitcount = 0;
	// The players listed as leaving in every packet of this pass: fixed before the counts go
	// down, so the list always holds as many players as its count byte says.
	uint8_t quitters[MAXNETNODES];
	if (server && arbitrator)
	{
		count = 0;
		for (int p = 0; p < MAXPLAYERS; p++)
			if (IsRelayedHuman(p)) count++;
		count--;
		for (int j = 0; j < doomcom.numnodes; j++)
		{
			if (nodeleaving[j])
			{
				if (count == 0)
					Net_PlayerLeft(j, nodeplayer[j] & 0x7F);
				else
					LeaveAnnouncements[j] = LeaveAnnouncementPasses;
			}
		}
		// Past the node count too: the last node leaving trims the count at once.
		for (int j = 0; j < MAXNETNODES; j++)
		{
			if (LeaveAnnouncements[j] > 0)
			{
				quitters[quitcount++] = uint8_t(nodeplayer[j] & 0x7F);
				if (!resendonly) LeaveAnnouncements[j]--;
			}
		}
		if (count <= 0) count = 1;
	}

	for (int i = 0; i < doomcom.numnodes; i++)
	{
		if (!nodeactive[i]) continue;
		if (server && !arbitrator && i != 0 && i != playernode[Net_Arbitrator]) continue;
		if (resendonly && resendwait[i] <= 0 && !needresend[i] && nodetics[i] != 0) continue;

		int32_t lowtic = localtic / dupfactor;
		const bool relay = server && arbitrator && i != 0;
		if (relay)
		{
			// The others' commands go out only as far as every other node has delivered them.
			for (int j = 1; j < doomcom.numnodes; j++)
				if (j != i && nodeactive[j] && nodetics[j] < lowtic) lowtic = nodetics[j];
		}
		// Each node builds at most 17 tics past its game, so a node in the game never needs more
		// than 34 tics back: a request for tics older than the ring holds comes from no node that
		// plays along, and gets the oldest held instead of ending the game for everyone.
		const int32_t first = lowtic - sendfrom[i] > BACKUPTICS ? lowtic - BACKUPTICS : sendfrom[i];
		int32_t numtics = lowtic > first ? lowtic - first : 0;

		// The players whose sections follow the sender's own: only the arbitrator relays.
		int sectionplayers[MAXPLAYERS];
		int sections = 1;
		sectionplayers[0] = consoleplayer;
		if (relay && count > 1)
		{
			for (int p = 0; p < MAXPLAYERS && sections < count; p++)
				// A departed player's tics past its last packet are not known: it gets none.
				if (IsRelayedHuman(p) && p != (nodeplayer[i] & 0x7F) && p != consoleplayer &&
				    nodeactive[playernode[p]])
					sectionplayers[sections++] = p;
		}

		// Tics that would not fit in one datagram go in the next packet.
		const int headerbytes = 8 + quitcount + sections;
		int fitting = 0;
		for (int bytes = headerbytes; fitting < numtics; fitting++)
		{
			const int32_t t = first + fitting;
			int length = 0;
			Net_OutgoingBytes(t, &length);
			int ticbytes = 2 + length + MaxUserCmdBytes;
			for (int s = 1; s < sections; s++)
				ticbytes += 2 + RelayStreams[sectionplayers[s]][Slot(t)].Size() + MaxUserCmdBytes;
			if (fitting > 0 && bytes + ticbytes > MaxTicPacket) break;
			bytes += ticbytes;
		}

		switch (*net_extratic)
		{
		case 1:
			sendfrom[i] = lowtic > 0 ? lowtic - 1 : 0;
			break;
		case 2:
			sendfrom[i] = nodetics[i];
			break;
		default:
			sendfrom[i] = lowtic;
			break;
		}
		if (fitting < numtics)
		{
			numtics = fitting;
			if (sendfrom[i] > first + numtics) sendfrom[i] = first + numtics;
		}
		if (numtics == 0 && resendonly && !needresend[i] && nodetics[i] != 0) continue;

		uint8_t *p = doomcom.data;
		uint8_t *flags = p++;
		*flags = 0;
		*p++ = uint8_t(first);
		if (relay) *p++ = uint8_t(lowtic);
		if (needresend[i])
		{
			*flags |= NCMD_RETRANSMIT;
			*p++ = uint8_t(nodetics[i]);
		}
		if (numtics < 3)
		{
			*flags |= uint8_t(numtics);
		}
		else
		{
			*flags |= NCMD_XTICS;
			*p++ = uint8_t(numtics - 3);
		}
		if (quitcount > 0)
		{
			*flags |= NCMD_QUITTERS;
			*p++ = uint8_t(quitcount);
			memcpy(p, quitters, size_t(quitcount));
			p += quitcount;
		}
		*p++ = uint8_t((localtic - numtics - gametic) / dupfactor);
		if (numtics > 0 && sections > 1)
		{
			*flags |= NCMD_MULTI;
			*p++ = uint8_t(sections);
			for (int s = 1; s < sections; s++)
				*p++ = uint8_t(sectionplayers[s]);
		}
		if (numtics == 0) sections = 1;

		for (int32_t t = first; t < first + numtics; t++)
		{
			const TicCmd &cmd = localring[(int64_t(t) * dupfactor) % LOCALCMDTICS];
			WriteInt16(cmd.consistency, &p);
			int length = 0;
			const uint8_t *bytes = Net_OutgoingBytes(t, &length);
			// A tic's commands larger than the packet can hold are a program fault, not input.
			if ((p - doomcom.data) + length + 20 > MAX_MSGLEN)
				ThrowRecoverableError("NetUpdate: the net commands of tic %d do not fit in a packet", t);
			memcpy(p, bytes, size_t(length));
			p += length;
			const UserCmd *basis =
			    t > 0 ? &localring[(int64_t(t - 1) * dupfactor) % LOCALCMDTICS].ucmd : nullptr;
			WriteUserCmd(cmd.ucmd, basis, &p);
		}
		for (int s = 1; s < sections; s++)
		{
			const int player = sectionplayers[s];
			for (int32_t t = first; t < first + numtics; t++)
			{
				const TicCmd &cmd = playercmds[player][Slot(t)];
				WriteInt16(cmd.consistency, &p);
				const NetCommandBuffer &stream = RelayStreams[player][Slot(t)];
				int length = 0;
				const uint8_t *bytes = stream.GetData(&length);
				if ((p - doomcom.data) + length + 20 > MAX_MSGLEN)
					ThrowRecoverableError("NetUpdate: the net commands of tic %d do not fit in a packet", t);
				if (bytes != nullptr) memcpy(p, bytes, size_t(length));
				p += length;
				const UserCmd *basis = t > 0 ? &playercmds[player][Slot(t - 1)].ucmd : nullptr;
				WriteUserCmd(cmd.ucmd, basis, &p);
			}
		}
		Net_SendPacket(i, int(p - doomcom.data));
	}
}

// ---- receiving ----

bool Net_GetPacket()
{
	if (LoopbackLength > 0)
	{
		memcpy(doomcom.data, LoopbackPacket, size_t(LoopbackLength));
		doomcom.datalength = int16_t(LoopbackLength);
		doomcom.remotenode = 0;
		LoopbackLength = 0;
	}
	else
	{
		if (!netgame || demoplayback) return false;
		doomcom.command = 2;
		Net_TransportCommand();
		if (doomcom.remotenode == -1) return false;
	}
	const int length = doomcom.datalength;
	if (debugfile != nullptr && length > 0) LogPacket(true, doomcom.remotenode, doomcom.data, length);
	if (length > 0 && !(doomcom.data[0] & (NCMD_EXIT | NCMD_SETUP)))
	{
		const int calculated = Net_PacketLength();
		if (calculated != length)
		{
			Printf("Bad packet length %i (calculated %i)\n", length, calculated);
			if (debugfile != nullptr)
				fprintf(debugfile, "---bad packet length %i (calculated %i)\n", length, calculated);
			return false;
		}
	}
	return length > 0;
}

int32_t Net_PacketLength()
{
	const uint8_t *data = doomcom.data;
	const int length = doomcom.datalength;
	FTicHeader header;
	if (!ReadTicHeader(data, length, IsFromServer(doomcom.remotenode), header))
		return header.DataStart > length ? header.DataStart : length + 1;
	const int count = header.NumTics * header.Sections;
	const int minimum = header.DataStart + 3 * count;
	if (length < minimum) return minimum;
	const int walked = Net_SkipTicCmd(data + header.DataStart, data + length, count);
	// A walk that runs off the packet can never equal its length.
	return walked < 0 ? length + 1 : header.DataStart + walked;
}

int32_t Net_ExpandTic(int low)
{
	const int32_t m = localtic / dupfactor;
	const int32_t d = low - (m & 0xFF);
	if (d > 64) return (m & ~0xFF) - 256 + low;
	if (d < -64) return (m & ~0xFF) + 256 + low;
	return (m & ~0xFF) + low;
}

bool Net_ReadTicCmd(const uint8_t **stream, const uint8_t *end, int player, int tic)
{
	const int slot = Slot(tic);
	if (end - *stream < 3) return false;
	TicCmd &cmd = playercmds[player][slot];
	cmd.consistency = int16_t(ReadInt16(stream));
	const uint8_t *start = *stream;
	if (!SkipNetCommands(stream, end)) return false;
	const int kept = KeptCommandBytes(start, *stream, player);
	playerstreams[player][slot].SetData(start, kept);
	RelayStreams[player][slot].SetData(start, kept);

	const UserCmd *basis = tic > 0 ? &playercmds[player][Slot(tic - 1)].ucmd : nullptr;
	const int marker = ReadInt8(stream);
	if (marker == UserCmdMarker_Packed)
	{
		if (PackedUserCmdSize(*stream, int(end - *stream)) == 0) return false;
		UnpackUserCmd(cmd.ucmd, basis, stream);
	}
	else
	{
		cmd.ucmd = basis != nullptr ? *basis : UserCmd();
	}
	return true;
}

int Net_SkipTicCmd(const uint8_t *stream, const uint8_t *end, int count)
{
	const uint8_t *p = stream;
	for (int i = 0; i < count; i++)
	{
		if (end - p < 3) return -1;
		p += 2;
		if (!SkipNetCommands(&p, end)) return -1;
		if (*p++ == UserCmdMarker_Packed)
		{
			const int size = PackedUserCmdSize(p, int(end - p));
			if (size == 0) return -1;
			p += size;
		}
	}
	return int(p - stream);
}

void Net_ReceivePackets()
{
	// A flood of datagrams must not hold the tic runner in one pass.
	for (int count = 0; count < MaxPacketsPerPass && Net_GetPacket(); count++)
	{
		const uint8_t *data = doomcom.data;
		const int length = doomcom.datalength;
		const int node = doomcom.remotenode;
		if (data[0] & NCMD_SETUP)
		{
			if (consoleplayer == Net_Arbitrator && node != 0)
			{
				doomcom.data[0] = 0x23;
				Net_SendPacket(node, 1);
			}
			continue;
		}
		const int player = nodeplayer[node] & 0x7F;
		if (player >= 8) continue;
		prevrecvms[player] = lastrecvms[player];
		lastrecvms[player] = int64_t(I_ClockMilliseconds());

		if (data[0] & NCMD_EXIT)
		{
			if (!nodeactive[node]) continue;
			if (netmode == 0 || player == Net_Arbitrator)
			{
				const bool wasArbitrator = player == Net_Arbitrator;
				Net_PlayerLeft(node, player);
				// A departing packet server tells every node where its stream to them stopped.
				if (netmode == 1 && wasArbitrator)
				{
					int k = 2;
					for (int p = 0; p < MAXPLAYERS && k + 4 <= length; p++)
					{
						if (!playeringame[p] || p == player) continue;
						const int32_t from = ReadBigEndian32(data + k);
						k += 4;
						if (p != consoleplayer && playernode[p] > 0 && playernode[p] < MAXNETNODES)
							sendfrom[playernode[p]] = from < 0 ? 0 : from;
					}
				}
			}
			else
			{
				// A guest of the packet server left: the others hear of it in the next packets.
				nodeactive[node] = false;
				nodeleaving[node] = true;
			}
			continue;
		}

		// A packet server's guest takes tics from the server alone. Another guest sends it none,
		// and one that did could tell each node a different story of its own tics, which the
		// server's relay exists to rule out.
		if (netmode == 1 && consoleplayer != Net_Arbitrator && node != 0 && player != Net_Arbitrator)
			continue;

		FTicHeader header;
		const bool fromServer = IsFromServer(node);
		if (!ReadTicHeader(data, length, fromServer, header)) continue;
		if (fromServer) arbitratortics = Net_ExpandTic(header.ArbitratorLow);
		// Only a packet server's arbitrator speaks for other nodes, and never for this one.
		const bool fromArbitrator = netmode == 1 && player == Net_Arbitrator;
		for (unsigned i = 0; fromArbitrator && i < header.Quitters.Size(); i++)
		{
			const int p = header.Quitters[i];
			if (p >= 0 && p < 8 && p != consoleplayer) Net_PlayerLeft(playernode[p], p);
		}
		nodedelay[node][Slot(nodetics[node] + 1)] = header.Delay;

		const int32_t start = Net_ExpandTic(header.FirstLow);
		const int32_t end = start + header.NumTics;
		playernode[player] = node;

		if (resendwait[node] <= 0 && header.Retransmit >= 0)
		{
			sendfrom[node] = SentTic(Net_ExpandTic(header.Retransmit));
			if (debugfile != nullptr) fprintf(debugfile, "retransmit from %i\n", sendfrom[node]);
			resendwait[node] = 10;
		}
		else
		{
			resendwait[node]--;
		}

		if (end == nodetics[node]) continue;
		if (end < nodetics[node])
		{
			if (debugfile != nullptr)
				fprintf(debugfile, "out of order packet (%i + %i)\n", start, header.NumTics);
			continue;
		}
		if (start > nodetics[node])
		{
			if (debugfile != nullptr)
				fprintf(debugfile, "missed tics from %i (%i to %i)\n", node, nodetics[node], start);
			needresend[node] = true;
			continue;
		}
		// Tics past the ring would overwrite commands not yet run.
		if (end - gametic / dupfactor > BACKUPTICS)
		{
			if (debugfile != nullptr) fprintf(debugfile, "too far ahead from %i (%i)\n", node, end);
			continue;
		}
		needresend[node] = false;

		// A relayed section must name another player in the game on another node, once.
		header.SectionPlayers[0] = player;
		bool valid = true;
		for (int s = 1; s < header.Sections && valid; s++)
		{
			const int p = header.SectionPlayers[s];
			valid = playeringame[p] && p != consoleplayer && playernode[p] > 0 && playernode[p] < MAXNETNODES;
			for (int r = 0; r < s && valid; r++)
				valid = header.SectionPlayers[r] != p;
		}
		if (!valid) continue;

		const uint8_t *stream = data + header.DataStart;
		const uint8_t *dataEnd = data + length;
		for (int section = 0; section < header.Sections; section++)
		{
			const int p = header.SectionPlayers[section];
			const int pn = section == 0 ? node : playernode[p];
			// A section whose node is behind the packet's first tic would leave a gap: its tics
			// are only passed over, and the stall check asks for them again.
			const bool gap = nodetics[pn] < start;
			bool whole = true;
			for (int32_t tic = start; tic < end && whole; tic++)
			{
				if (gap || tic < nodetics[pn])
				{
					const int skipped = Net_SkipTicCmd(stream, dataEnd, 1);
					whole = skipped >= 0;
					if (whole) stream += skipped;
				}
				else
				{
					whole = Net_ReadTicCmd(&stream, dataEnd, p, tic);
				}
			}
			if (!whole) break;
			if (!gap && nodetics[pn] < end) nodetics[pn] = end;
		}
	}
}

// ---- slow and departing nodes ----

void Net_CheckStall(int counts)
{
	lastadvancetic = I_TicCount(GameTicRate);
	if (netmode == 1 && consoleplayer != Net_Arbitrator)
	{
		// A packet server's guest hears only from the arbitrator.
		const int arbitratorNode = playernode[Net_Arbitrator];
		if (debugfile != nullptr && !players[Net_Arbitrator].waiting)
			fprintf(debugfile, "Arbitrator is slow (%i to %i)\n", nodetics[arbitratorNode], gametic + counts);
		stalled = true;
		players[Net_Arbitrator].waiting = true;
		if (arbitratorNode >= 0 && arbitratorNode < MAXNETNODES) needresend[arbitratorNode] = true;
		return;
	}
	for (int i = 0; i < doomcom.numnodes; i++)
	{
		const int player = nodeplayer[i] & 0x7F;
		if (player >= 8) continue;
		if (nodeactive[i] && nodetics[i] <= gametic + counts)
		{
			if (debugfile != nullptr && !players[player].waiting)
				fprintf(debugfile, "%i is slow (%i to %i)\n", i, nodetics[i], gametic + counts);
			if (i != 0)
			{
				stalled = true;
				needresend[i] = true;
				players[player].waiting = true;
			}
		}
		else
		{
			players[player].waiting = false;
		}
	}
}

void Net_PlayerLeft(int node, int player)
{
	if (node < 0 || node >= MAXNETNODES || player < 0 || player >= 8) return;
	if (nodeactive[node])
	{
		bool later = false;
		for (int i = node + 1; i < doomcom.numnodes; i++)
			later = later || nodeactive[i];
		if (!later) doomcom.numnodes = int16_t(node);
		if (playeringame[player]) players[player].playerstate = 4;
		nodeactive[node] = false;
		nodeleaving[node] = false;
	}
	else if (nodeleaving[node])
	{
		if (node + 1 == doomcom.numnodes) doomcom.numnodes = int16_t(node);
		if (playeringame[player]) players[player].playerstate = 4;
		nodeleaving[node] = false;
	}
	else
	{
		return;
	}
	if (player == Net_Arbitrator)
	{
		for (int p = 0; p < 8; p++)
		{
			if (p != player && IsRemainingHuman(p))
			{
				Net_Arbitrator = p;
				players[p].settings_controller = true;
				Printf("%s is the new arbitrator\n", players[p].UserName.GetText());
				break;
			}
		}
		if (netmode == 1 && debugfile != nullptr)
		{
			if (Net_Arbitrator == consoleplayer)
				fprintf(debugfile, "I am the new master!\n");
			else
				fprintf(debugfile, "Node %d is the new master!\n", playernode[Net_Arbitrator]);
		}
	}
	// A demo holds no departures: a recording that went on would give the departed player's
	// commands to a body its playback still has, and the playback would part from the game.
	if (demorecording) G_CheckDemoStatus();
}

void Net_QuitGame()
{
	// The exit notice is sent a few times: one lost datagram must not leave the others stalled.
	if (netgame && !demoplayback && consoleplayer >= 0)
	{
		const bool guest = netmode == 1 && consoleplayer != Net_Arbitrator;
		for (int repeat = 0; repeat < 4; repeat++)
		{
			if (repeat > 0) std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 70));
			doomcom.data[0] = NCMD_EXIT;
			doomcom.data[1] = 0;
			int length = 2;
			if (netmode == 1 && !guest)
			{
				// Where the stream to each other player stopped, for whoever carries on.
				for (int p = 0; p < MAXPLAYERS; p++)
				{
					if (!playeringame[p] || p == consoleplayer) continue;
					WriteBigEndian32(doomcom.data + length, sendfrom[playernode[p]]);
					length += 4;
				}
			}
			// A packet server's guest tells the other guests too, the arbitrator first: should the
			// arbitrator leave at the same moment, a guest that takes over would otherwise never
			// hear of this departure and wait for this node's tics for ever.
			const int arbitratorNode = playernode[Net_Arbitrator];
			const bool toArbitrator = guest && arbitratorNode > 0 && arbitratorNode < doomcom.numnodes &&
			                          nodeactive[arbitratorNode];
			if (toArbitrator) Net_SendPacket(arbitratorNode, length);
			for (int i = 1; i < doomcom.numnodes; i++)
				if (nodeactive[i] && !(toArbitrator && i == arbitratorNode)) Net_SendPacket(i, length);
		}
	}
	if (debugfile != nullptr)
	{
		fclose(debugfile);
		debugfile = nullptr;
	}
}

void Net_ResetState()
{
	for (TicCmd &cmd : localring)
		cmd = TicCmd();
	for (auto &row : playercmds)
		for (TicCmd &cmd : row)
			cmd = TicCmd();
	for (auto *streams : {&playerstreams, &RelayStreams})
		for (auto &row : *streams)
			for (NetCommandBuffer &buffer : row)
				buffer.SetData(nullptr, 0);
	memset(consistencytable, 0, sizeof(consistencytable));
	memset(nodeactive, 0, sizeof(nodeactive));
	memset(nodeleaving, 0, sizeof(nodeleaving));
	memset(LeaveAnnouncements, 0, sizeof(LeaveAnnouncements));
	memset(needresend, 0, sizeof(needresend));
	memset(nodetics, 0, sizeof(nodetics));
	memset(playernode, 0, sizeof(playernode));
	memset(nodeplayer, 0, sizeof(nodeplayer));
	memset(sendfrom, 0, sizeof(sendfrom));
	memset(resendwait, 0, sizeof(resendwait));
	memset(prevrecvms, 0, sizeof(prevrecvms));
	memset(lastrecvms, 0, sizeof(lastrecvms));
	LoopbackLength = 0;
	nodeactive[0] = true;
	gametic = 0;
	localtic = 0;
	prevrunnertic = runnertic;
	lastadvancetic = 0;
	// The outgoing stream starts again at tic 0: bytes left in its buffers from before the reset
	// would otherwise be sent again as the commands of the new tics.
	Net_ResetOutgoing();
	Net_NewOutTic();
}
