// The natives of the menu scripts that are not the menu stack's: the interface sounds.
#include "framework/console/cvars.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/services/soundservice.h"

EXTERN_CVAR(Float, snd_menuvolume);

// Menu sounds play unattached on the interface channel at the menus' own volume.
void M_MenuSound(const char *name)
{
	if (name == nullptr || *name == 0) return;
	SoundService->StartUnattachedSound(name, 2, 32, double(float(*snd_menuvolume)), 0);
}

static void Menu_MenuSound(int sound)
{
	const char *name = SoundService->SoundName(sound);
	if (name != nullptr) M_MenuSound(name);
}
DEFINE_NATIVE_STATIC(DMenu, MenuSound, Menu_MenuSound);
