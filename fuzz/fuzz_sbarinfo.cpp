// libFuzzer harness for the SBARINFO reader: the input is one lump's text, parsed into a script
// with its face states; every bar block of it is ticked without a player, and the mug shot is run
// over the faces for a few tics at changing health, as a bar would. Script errors may be raised;
// nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "framework/console/cvars.h"
#include "framework/utility/engineerrors.h"
#include "presentation/hud/mugshot.h"
#include "presentation/hud/sbarinfo.h"
#include "presentation/hud/sbarinfoscript.h"
#include "simulation/records/player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The face rules read the status bar's settings.
	static const bool registered = (RegisterDeclaredCVars(), true);
	(void)registered;
	SBarInfo_Unload();
	try
	{
		ParseSBarInfoText("fuzz:SBARINFO", reinterpret_cast<const char *>(data), int(size));
	}
	catch (const CRecoverableError &)
	{
	}
	if (SBarInfo *script = SBarInfoScript[0])
	{
		for (SBarInfoMainBlock *block : script->huds)
			for (int tic = 0; tic < 3; tic++)
				block->Tick(nullptr, nullptr, tic == 0);
		script->ResetHuds();
	}
	static player_t player;
	FMugShot shot;
	const int healths[] = {100, 79, 120, 0, -50};
	for (int health : healths)
	{
		player.health = health;
		player.damagecount = health < 100 ? 5 : 0;
		MugShot::Tick(shot, &player);
		MugShot::ChooseState(shot, &player, int(size & 0x7f));
		MugShot::HealthLevel(health, int(size % 7), int(size % 11) - 1);
	}
	SBarInfo_Unload();
	return 0;
}
