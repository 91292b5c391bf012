// The receiving end of the summon commands: what the console's `summon` family sends, run on
// every node when its tic is played.
#pragma once

#include <cstdint>

// Runs summon net command `id` (26, 37, 44, 52-54, 58) of `player` from its payload at `p`,
// which the caller has already checked to lie whole before the stream's end.
void Net_RunSummonCommand(int id, const uint8_t *p, int player);
