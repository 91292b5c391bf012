// libFuzzer harness for the packets other machines send: the first byte picks the reader, the
// rest is one datagram. Tic packets go through the loopback slot into the receive path as a
// known node's; set-up packets go to the exchange reader as seen by a host and by a guest.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gameharness.h"
#include "collector.h"
#include "engineerrors.h"
#include "netgame.h"
#include "netstartup.h"
#include "ticrunner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	GameHarness::Init();
	if (size < 2 || size - 1 > MAX_MSGLEN) return 0;
	const uint8_t *packet = data + 1;
	const int length = int(size - 1);
	Net_StartLocalGame();
	try
	{
		if ((data[0] & 1) == 0)
		{
			// Two packets in a row, so the second meets the state the first left.
			for (int pass = 0; pass < 2; pass++)
			{
				memcpy(doomcom.data, packet, size_t(length));
				Net_SendPacket(0, length);
				Net_ReceivePackets();
			}
		}
		else
		{
			const bool host = (data[0] & 2) == 0;
			consoleplayer = host ? 0 : 2;
			Net_NumberNodes(consoleplayer, 4, host);
			FSetupExchange exchange;
			Net_ReadSetupPacket(exchange, 1 + (data[0] >> 2) % 3, packet, length);
		}
	}
	catch (const CRecoverableError &)
	{
	}
	catch (const CFatalError &)
	{
		HasFatalError = InFatalError = false;
	}
	for (int i = 1; i < 8; i++)
		playeringame[i] = false;
	GC::FullGC();
	return 0;
}
