// The network game protocol of the one-node game: the Doomcom buffer, the per-node and
// per-player tables, tic packets written and read, and the loopback slot through which node 0
// sends its packets to itself, so a single-player game runs through the same receive path as a
// network game. Remote nodes and the transport come with the network game.
#pragma once

#include <cstdint>
#include <cstdio>

#include "simulation/records/gameglobals.h"
#include "game/netcommands.h"
#include "simulation/records/usercmd.h"

constexpr int MAXNETNODES = 8;
constexpr int MAX_MSGLEN = 14000;

struct doomcom_t
{
	uint32_t id;
	int16_t command; // 1 send, 2 receive
	int16_t remotenode;
	int16_t datalength;
	int16_t numnodes;
	int16_t ticdup;
	int16_t consoleplayer;
	int16_t numplayers;
	uint8_t data[MAX_MSGLEN];
};
extern doomcom_t doomcom;

// Tic packet flags.
enum
{
	NCMD_EXIT = 0x80,
	NCMD_RETRANSMIT = 0x40,
	NCMD_SETUP = 0x20,
	NCMD_MULTI = 0x10,
	NCMD_QUITTERS = 0x08,
	NCMD_COMPRESSED = 0x04,
	NCMD_XTICS = 0x03,
};

extern int32_t nodetics[MAXNETNODES];
extern bool nodeactive[MAXNETNODES];
extern bool nodeleaving[MAXNETNODES];
extern bool needresend[MAXNETNODES];
extern int32_t sendfrom[MAXNETNODES];
extern int32_t resendwait[MAXNETNODES];
extern int32_t nodeplayer[MAXNETNODES];
extern int32_t nodedelay[MAXNETNODES][BACKUPTICS];
extern int32_t playernode[8];
extern TicCmd playercmds[8][BACKUPTICS];
extern int64_t prevrecvms[8], lastrecvms[8];

extern uint8_t netmode; // 0 peer to peer, 1 packet server

// The network start-up of a game of one node: dupfactor 1, node 0 active, player 0 in game and
// the outgoing net command buffer of tic 0 open.
void Net_StartLocalGame();

void Net_SendPacket(int node, int length);
bool Net_GetPacket();
int32_t Net_PacketLength();
// Sends the tic packets of a NetUpdate; with resendonly only nodes that need a retransmission.
void Net_SendTicPackets(bool resendonly);
void Net_ReceivePackets();
// The full transmitted tic of a packet's low byte, near the local transmitted tic.
int32_t Net_ExpandTic(int low);
void Net_PlayerLeft(int node, int player);
void Net_CheckStall(int counts);
void Net_QuitGame();
void Net_ResetState();

// One tic command of a player from a packet; the cursor moves past it. False when it runs past
// `end`.
bool Net_ReadTicCmd(const uint8_t **stream, const uint8_t *end, int player, int tic);
// The bytes of `count` tic commands in a row, or -1 when they run past `end`.
int Net_SkipTicCmd(const uint8_t *stream, const uint8_t *end, int count);
