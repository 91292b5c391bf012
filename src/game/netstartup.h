// The network start-up: after the transport has gathered the nodes, every node learns its player,
// the player of every other node, every player's user info and the host's game settings.
#pragma once

#include <cstdint>

struct FSetupExchange
{
	uint32_t detected[8] = {};
	uint8_t gotsetup[8] = {};
};

// False when the set-up was abandoned.
bool D_CheckNetGame();
bool Net_StartGame();
// One poll of the exchange; true ends it.
bool Net_ExchangeGameInfo(void *data);
void Net_SendSetup(uint32_t detected[8], uint8_t gotsetup[8], int length);
// Applies one received set-up packet (the Doomcom buffer) to the exchange; false when it ends the
// exchange (the go packet).
bool Net_ReadSetupPacket(FSetupExchange &exchange, int node, const uint8_t *data, int length);
// Numbers the nodes of a game of `numnodes` as seen from `console`, the host being player 0.
void Net_NumberNodes(int console, int numnodes, bool host);
void Net_ChangeController(int player, bool add);
