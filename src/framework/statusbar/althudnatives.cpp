// The script side of the alternative HUD: the network latency it shows.
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/services/gamesessionservice.h"

namespace
{
	int AltHUD_GetLatency(TNativeResult<int> localdelay, TNativeResult<int> arbitratordelay)
	{
		int local = 0, arbitrator = 0;
		const int severity = GameSessionService->GetLatency(&local, &arbitrator);
		*localdelay = local;
		*arbitratordelay = arbitrator;
		return severity;
	}
} // namespace

DEFINE_NATIVE_STATIC(_AltHUD, GetLatency, AltHUD_GetLatency);
