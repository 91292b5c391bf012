// libFuzzer harness for demo playback: the input is a demo file, read through G_ReadDemoHeader
// and, when the header is accepted, 200 tics of its body for every player it names. Net
// commands of the body run against an empty game; a recoverable error ends the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gameharness.h"
#include "framework/scriptruntime/objects/collector.h"
#include "game/demo.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	GameHarness::Init();

	G_SetDemoBytes(data, size);
	FString map;
	try
	{
		if (!G_ReadDemoHeader(map))
		{
			for (int tic = 0; tic < 200 && demoplayback; tic++)
			{
				for (int i = 0; i < MAXPLAYERS && demoplayback; i++)
					if (playeringame[i]) G_ReadDemoTic(&players[i].cmd.ucmd, i);
			}
		}
	}
	catch (const CRecoverableError &)
	{
	}
	if (demoplayback) G_CheckDemoStatus();
	demoplayback = netgame = multiplayer = false;
	GC::FullGC();
	return 0;
}
