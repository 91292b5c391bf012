// libFuzzer harness for the SNDINFO reader: the input is one lump's text, read into a fresh sound
// table of the game's engine over an empty lump directory; every entry is then resolved as the
// engine resolves it (player sounds, aliases, random lists, lengths without a back end).
// Script errors may be raised; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "framework/utility/engineerrors.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "simulation/gamesound/sndinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (TheSoundEngine == nullptr) TheSoundEngine = new DoomSoundEngine;
	S_ClearSoundData();
	TheSoundEngine->AddSoundLump("{ no sound }", -1, 0);
	try
	{
		S_ParseSndInfoText("fuzz:SNDINFO", reinterpret_cast<const char *>(data), size);
	}
	catch (const CRecoverableError &)
	{
	}
	TheSoundEngine->HashSounds();
	const unsigned count = TheSoundEngine->GetNumSounds();
	for (unsigned id = 0; id < count; id++)
	{
		const char *name = TheSoundEngine->GetSoundName(int(id));
		if (id > 0 && TheSoundEngine->FindSound(name) == 0) __builtin_trap();
		S_ResolvePlayerSound(nullptr, int(id));
		S_GetSoundLength(int(id));
		float attenuation = 1;
		int resolved = TheSoundEngine->ResolveSound(nullptr, SOURCE_None, int(id), attenuation);
		if (resolved >= 0 && unsigned(resolved) >= count) __builtin_trap();
	}
	for (int number = -1; number < 300; number++)
		S_FindAmbient(number);
	S_ClearSoundData();
	return 0;
}
