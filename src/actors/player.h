// Stand-in for the player record: only what the game serializer reads of it. The play
// simulation replaces it with the real player_t, which keeps this field.
#pragma once

#include <cstdint>

constexpr int MAXPLAYERS = 8;

// A player record; the serializer stores pointers to them as slot numbers.
struct player_t
{
	int32_t playernum;
};
extern player_t players[MAXPLAYERS];
