// The set-up exchange of a network game and the setting-controller commands. Set-up packets come
// from other machines: each is read within its length, player bytes are below 8, the game's
// settings and the start are taken only from the host, and a guest's packet speaks only for the
// guest's own player.
#include "game/netstartup.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/random.h"
#include "game/configcommands.h"
#include "game/gameconfigfile.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "game/nettransport.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "game/savegame.h"
#include "framework/utility/startupscreen.h"
#include "framework/platform/ttystartupscreen.h"
#include "game/ticrunner.h"
#include "game/userinfo.h"

EXTERN_CVAR(Int, net_extratic);
extern FString start_map;
extern bool StartupBatch;

namespace
{
	constexpr uint8_t ProtocolBytes[3] = {0xFF, 0x00, 0xEB};

	const char *ModeName(int mode)
	{
		return mode ? "packet server" : "peer to peer";
	}

	void WriteUInt32(uint8_t *p, uint32_t value)
	{
		p[0] = uint8_t(value >> 24);
		p[1] = uint8_t(value >> 16);
		p[2] = uint8_t(value >> 8);
		p[3] = uint8_t(value);
	}
	uint32_t ReadUInt32(const uint8_t *p)
	{
		return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
	}

	// Appends a zero-terminated text at `pos`; false when it would pass `limit`.
	bool PutText(uint8_t *buffer, int &pos, int limit, const char *text)
	{
		const int length = int(strlen(text)) + 1;
		if (pos + length > limit) return false;
		memcpy(buffer + pos, text, size_t(length));
		pos += length;
		return true;
	}

	// The length of the zero-terminated text at `p` within `end`, or -1 when it has no terminator.
	int TextLength(const uint8_t *p, const uint8_t *end)
	{
		const void *zero = memchr(p, 0, size_t(end - p));
		return zero == nullptr ? -1 : int(static_cast<const uint8_t *>(zero) - p);
	}

	void ApplyUserInfo(int player, const uint8_t *p, const uint8_t *end)
	{
		if (TextLength(p, end) < 0) return;
		const uint8_t *stream = p;
		D_ReadUserInfoStrings(player, &stream, end, false);
	}

	int SetupPacketHeader(uint8_t kind, int player, uint32_t detected)
	{
		uint8_t *d = doomcom.data;
		d[0] = kind;
		d[1] = uint8_t(player);
		memcpy(d + 2, ProtocolBytes, 3);
		WriteUInt32(d + 5, detected);
		return 9;
	}
} // namespace

void Net_NumberNodes(int console, int numnodes, bool host)
{
	nodeplayer[0] = console;
	playernode[console] = 0;
	for (int i = 1; i < numnodes && i < MAXNETNODES; i++)
	{
		int player;
		if (host)
			player = i;
		else if (i == 1)
			player = 0;
		else
			player = i - 1 < console ? i - 1 : i;
		nodeplayer[i] = player;
		playernode[player] = i;
	}
}

bool Net_ReadSetupPacket(FSetupExchange &exchange, int node, const uint8_t *data, int length)
{
	if (length < 1 || node <= 0 || node >= MAXNETNODES) return true;
	const uint8_t *end = data + length;
	// The host speaks for the game; a guest only for its own player. On a guest node 1 is the
	// host, but on the host node 1 is the first guest, so the node alone does not say who sent it.
	const bool fromHost = consoleplayer != Net_Arbitrator && node == 1;
	switch (data[0])
	{
	case NCMD_EXIT:
		ThrowFatalError("The game was aborted.");
	case 0x20:
	case 0x21:
	{
		if (length < 10) return true;
		const int player = data[1];
		if (player >= 8) return true;
		// A guest speaks only for its own player; relayed players come from the host alone.
		if (data[0] == 0x20 && nodeplayer[node] != player) return true;
		if (data[0] == 0x21 && !fromHost) return true;
		// A relayed player may be this node's own: the host then tells it what the host has seen.
		const int source = data[0] == 0x20 ? node : playernode[player];
		if (source < 0 || source >= MAXNETNODES) return true;
		exchange.detected[source] = ReadUInt32(data + 5);
		if (data[0] == 0x20) exchange.gotsetup[source] = data[9] & 0x80;
		const int infoStart = data[0] == 0x20 ? 10 : 9;
		if (infoStart < length) ApplyUserInfo(player, data + infoStart, end);
		if (!nodeactive[source])
		{
			if (memcmp(data + 2, ProtocolBytes, 3) != 0)
				ThrowRecoverableError("Different Tarvex versions cannot play a net game");
			playeringame[player] = true;
			nodeactive[source] = true;
			exchange.detected[0] |= 1u << player;
			Printf("Found %s (node %d, player %d)\n", players[player].UserName.GetText(), source, player + 1);
		}
		return true;
	}
	case 0x22:
	{
		if (length < 3 || !fromHost) return true;
		const uint8_t *p = data + 3;
		const int mapLength = TextLength(p, end);
		if (mapLength < 0 || end - (p + mapLength + 1) < 4) return true;
		exchange.gotsetup[0] = 0x80;
		const int dup = data[1];
		dupfactor = dup <= 0 ? 1 : dup > 5 ? 5 : dup;
		doomcom.ticdup = int16_t(dupfactor);
		netmode = data[2] != 0;
		start_map = reinterpret_cast<const char *>(p);
		p += mapLength + 1;
		rngseed = ReadUInt32(p);
		p += 4;
		if (TextLength(p, end) >= 0) C_ApplySettingsText(reinterpret_cast<const char *>(p), CVF_ServerInfo);
		return true;
	}
	case 0x23:
		return !fromHost;
	default:
		// Handshake datagrams still in flight and anything else are not part of the exchange.
		return true;
	}
}

void Net_SendSetup(uint32_t detected[8], uint8_t gotsetup[8], int length)
{
	if (consoleplayer != Net_Arbitrator)
	{
		if (detected[1] & (1u << consoleplayer)) length = 10;
		Net_SendPacket(1, length);
		return;
	}
	for (int i = 1; i < doomcom.numnodes; i++)
		if (gotsetup[i] == 0 || doomcom.data[0] == 0x23) Net_SendPacket(i, length);
}

bool Net_ExchangeGameInfo(void *data)
{
	FSetupExchange &exchange = *static_cast<FSetupExchange *>(data);
	// A bounded number of packets a poll, so a flood cannot hold the start-up in one pass.
	for (int count = 0; count < 64 && Net_GetPacket(); count++)
	{
		if (doomcom.remotenode == 0) continue;
		if (!Net_ReadSetupPacket(exchange, doomcom.remotenode, doomcom.data, doomcom.datalength)) return true;
	}
	const int numnodes = doomcom.numnodes;
	if (consoleplayer == Net_Arbitrator)
	{
		const uint32_t all = (1u << numnodes) - 1;
		bool done = true;
		for (int i = 0; i < numnodes; i++)
			done = done && exchange.detected[i] == all && exchange.gotsetup[i] != 0;
		if (done) return true;
		for (int i = 1; i < numnodes; i++)
		{
			for (int j = 0; j < 8; j++)
			{
				const uint32_t bit = 1u << j;
				if (!(exchange.detected[0] & bit) || (exchange.detected[i] & bit)) continue;
				int pos = SetupPacketHeader(0x21, j, exchange.detected[0]);
				if (!PutText(doomcom.data, pos, MAX_MSGLEN, UserInfo_BuildString(j, true).GetText()))
					continue;
				Net_SendPacket(i, pos);
			}
		}
		uint8_t *d = doomcom.data;
		d[0] = 0x22;
		d[1] = uint8_t(doomcom.ticdup);
		d[2] = netmode;
		int pos = 3;
		if (PutText(d, pos, MAX_MSGLEN - 4, start_map.GetText()))
		{
			WriteUInt32(d + pos, rngseed);
			pos += 4;
			if (PutText(d, pos, MAX_MSGLEN, C_BuildCVarInfoString(CVF_ServerInfo, false).GetText()))
				Net_SendSetup(exchange.detected, exchange.gotsetup, pos);
		}
	}
	else
	{
		int pos = SetupPacketHeader(0x20, consoleplayer, exchange.detected[0]);
		doomcom.data[pos++] = exchange.gotsetup[0];
		if (PutText(doomcom.data, pos, MAX_MSGLEN, UserInfo_BuildString(consoleplayer, true).GetText()))
			Net_SendSetup(exchange.detected, exchange.gotsetup, pos);
	}
	return false;
}

bool Net_StartGame()
{
	if (doomcom.numnodes <= 1) return true;
	FSetupExchange exchange;
	const bool host = consoleplayer == Net_Arbitrator;
	Net_NumberNodes(consoleplayer, doomcom.numnodes, host);
	playeringame[consoleplayer] = true;
	if (host)
	{
		exchange.detected[0] = 1u << consoleplayer;
		exchange.gotsetup[0] = 0x80;
	}
	StartupNetInit("Exchanging game information", 1);
	if (!StartupNetLoop(Net_ExchangeGameInfo, &exchange)) return false;
	// Every node plays from the host's seed.
	staticrngseed = rngseed;
	use_staticrng = true;
	FNamedRNG::ReseedAll();
	if (host)
	{
		doomcom.data[0] = 0x23;
		for (int i = 0; i < 4; i++)
			Net_SendSetup(exchange.detected, exchange.gotsetup, 1);
	}
	if (debugfile != nullptr)
		for (int i = 0; i < doomcom.numnodes; i++)
			fprintf(debugfile, "player %d is on node %d\n", nodeplayer[i], i);
	StartupNetDone();
	return true;
}

bool D_CheckNetGame()
{
	if (StartupScreen == nullptr) StartupScreen = I_TerminalStartupScreen();
	memset(nodetics, 0, sizeof(nodetics));
	memset(nodeactive, 0, sizeof(nodeactive));
	memset(needresend, 0, sizeof(needresend));
	memset(sendfrom, 0, sizeof(sendfrom));

	const char *mode = ProgramArgs.OptionValue("-netmode");
	if (mode != nullptr && atoi(mode) != 0)
		Printf("\034KNotice: Using PacketServer (netmode 1) over the internet is prone to running too slow "
		       "on some "
		       "internet configurations.\nIf the game is running well below expected speeds, use netmode 0 "
		       "(P2P) "
		       "instead.\n");

	if (I_InitNetwork() == -1) return false;
	if (doomcom.id != 0x12345678) ThrowFatalError("Doomcom buffer invalid!");
	consoleplayer = doomcom.consoleplayer;
	players[0].settings_controller = true;
	netmode = 0;
	if (consoleplayer == Net_Arbitrator)
	{
		netmode = mode != nullptr && atoi(mode) != 0;
		if (mode != nullptr && doomcom.numnodes > 1)
			Printf("Selected \034H%s\034- networking mode. (%s)\n", ModeName(netmode), "forced");
		else if (doomcom.numnodes > 1)
			Printf("Selected \034H%s\034- networking mode. (%s)\n", ModeName(netmode), "auto");
		if (ProgramArgs.FindOption("-extratic") > 0) *net_extratic = 1;
	}
	UserInfo_SetupAll();
	if (ProgramArgs.FindOption("-debugfile") > 0)
	{
		char name[32];
		snprintf(name, sizeof(name), "debug%i.txt", consoleplayer);
		debugfile = fopen(name, "w");
		Printf("debug output to: %s\n", name);
	}
	if (netgame)
	{
		// The rules of a net game are the ones its host kept from the last net game it hosted,
		// not the single-player ones read at start-up.
		if (ActiveConfig != nullptr) ActiveConfig->ReadNetServerInfo();
		if (!Net_StartGame()) return false;
	}

	dupfactor = doomcom.ticdup;
	for (int i = 0; i < 8; i++)
		playeringame[i] = i < doomcom.numplayers;
	for (int i = 0; i < MAXNETNODES; i++)
		nodeactive[i] = i < doomcom.numnodes;
	if (consoleplayer != Net_Arbitrator && doomcom.numnodes > 1)
		Printf("Arbitrator selected \034H%s\034- networking mode.\n", ModeName(netmode));
	if (!StartupBatch)
		Printf("player %i of %i (%i nodes)\n", consoleplayer + 1, int(doomcom.numplayers),
		       int(doomcom.numnodes));
	return true;
}

void Net_ChangeController(int player, bool add)
{
	if (consoleplayer != Net_Arbitrator)
	{
		Printf("This command is only accessible to the net arbitrator.\n");
		return;
	}
	if (player < 0 || player >= 8)
	{
		Printf("Player (%d) not found!\n", player);
		return;
	}
	if (add && players[player].settings_controller)
	{
		Printf("%s is already on the setting controller list.\n", players[player].UserName.GetText());
		return;
	}
	if (!add && !players[player].settings_controller)
	{
		Printf("%s is not on the setting controller list.\n", players[player].UserName.GetText());
		return;
	}
	if (!playeringame[player])
	{
		Printf("Player (%d) not found!\n", player);
		return;
	}
	// A bot sends no commands of its own, and its record is destroyed with the bot.
	if (players[player].Bot != nullptr && !players[player].Bot->IsDestroyed())
	{
		Printf("Bots cannot be added to the controller list.\n");
		return;
	}
	if (player == Net_Arbitrator)
	{
		Printf("The net arbitrator cannot have their status changed on this list.\n");
		return;
	}
	Net_WriteInt8(add ? 48 : 49);
	Net_WriteInt8(uint8_t(player));
}

CCMD(net_addcontroller)
{
	if (!netgame)
	{
		Printf("This command can only be used when playing a net game.\n");
		return;
	}
	if (argv.argc() < 2)
	{
		Printf("Usage: net_addcontroller <player>\n");
		return;
	}
	Net_ChangeController(atoi(argv[1]), true);
}

CCMD(net_removecontroller)
{
	if (!netgame)
	{
		Printf("This command can only be used when playing a net game.\n");
		return;
	}
	if (argv.argc() < 2)
	{
		Printf("Usage: net_removecontroller <player>\n");
		return;
	}
	Net_ChangeController(atoi(argv[1]), false);
}

CCMD(net_listcontrollers)
{
	if (!netgame)
	{
		Printf("This command can only be used when playing a net game.\n");
		return;
	}
	Printf("The following players can change the game settings:\n");
	for (int i = 0; i < 8; i++)
		if (playeringame[i] && players[i].settings_controller)
			Printf("- %s\n", players[i].UserName.GetText());
}

CCMD(pings)
{
	for (int i = 0; i < 8; i++)
		if (playeringame[i])
			Printf("% 4ld %s\n", long(lastrecvms[i] - prevrecvms[i]), players[i].UserName.GetText());
}
