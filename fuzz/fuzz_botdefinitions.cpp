// libFuzzer harness for the two texts the bots read: the first byte picks bots.cfg's definition
// blocks (even) or a BOTSUPP lump's weapon hints (odd), the rest is the text. Neither may crash,
// read past the text or loop; script errors end the text as they do at start-up.
#include <cstddef>
#include <cstdint>

#include "gameharness.h"
#include "game/bots.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	GameHarness::Init();
	if (size < 1) return 0;
	FScriptScanner sc;
	sc.OpenMem("fuzz", reinterpret_cast<const char *>(data + 1), size - 1);
	FBotManager manager;
	try
	{
		if ((data[0] & 1) == 0)
		{
			const int count = manager.ParseBotDefinitions(sc);
			int listed = 0;
			for (const FBotDefinition *d = manager.definitions; d != nullptr; d = d->next)
				listed++;
			if (listed != count) __builtin_trap();
		}
		else
		{
			ParseBotWeaponInfo(sc);
		}
	}
	catch (const CRecoverableError &)
	{
	}
	catch (const CFatalError &)
	{
		HasFatalError = InFatalError = false;
	}
	manager.ClearBotInfo();
	return 0;
}
