// libFuzzer harness for the net command stream and the user-info text: the input is one
// player's commands of a tic, run through the dispatcher as a node runs them, and then the same
// bytes as a user-info text. Commands run against an empty game; an unknown id ends the input
// with its recoverable error.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "gameharness.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "game/userinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	GameHarness::Init();
	if (size == 0) return 0;

	// The first byte picks the sender, the arbitrator or another player.
	const int player = data[0] & 7;
	playeringame[0] = playeringame[player] = true;
	const uint8_t *p = data + 1;
	const uint8_t *end = data + size;
	try
	{
		while (p < end)
		{
			const int id = *p++;
			Net_ExecuteCommand(id, &p, end, player);
		}
	}
	catch (const CRecoverableError &)
	{
	}
	const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
	UserInfo_ReadString(player, text.c_str(), true);
	(void)UserInfo_BuildString(player, data[0] & 8);
	for (int i = 1; i < MAXPLAYERS; i++)
		playeringame[i] = false;
	GC::FullGC();
	return 0;
}
