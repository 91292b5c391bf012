// The natives of the menu scripts that are not the menu stack's: the screen size and the
// interface sounds.
#include "common/2d/drawlist2d.h"
#include "common/console/c_cvars.h"
#include "common/platform/framebuffer.h"
#include "common/platform/v_video.h"
#include "common/scriptruntime/vm/nativebinder.h"
#include "common/textures/palette.h"
#include "common/utility/services/soundservice.h"

EXTERN_CVAR(Float, snd_menuvolume);

static int Screen_GetWidth()
{
	return Screen2D != nullptr ? Screen2D->GetWidth() : 0;
}
DEFINE_NATIVE_STATIC(_Screen, GetWidth, Screen_GetWidth);

static int Screen_GetHeight()
{
	return Screen2D != nullptr ? Screen2D->GetHeight() : 0;
}
DEFINE_NATIVE_STATIC(_Screen, GetHeight, Screen_GetHeight);

// An index outside the palette gives 0 rather than a neighbour's colour.
static int Screen_PaletteColor(int index)
{
	if (index < 0 || index > 255) return 0;
	return int(GamePalette.BaseColors[index]);
}
DEFINE_NATIVE_STATIC(_Screen, PaletteColor, Screen_PaletteColor);

static double Screen_GetAspectRatio()
{
	if (RenderDevice == nullptr) return 4.0 / 3.0;
	return V_GetActiveAspectRatio(RenderDevice->Width, RenderDevice->Height);
}
DEFINE_NATIVE_STATIC(_Screen, GetAspectRatio, Screen_GetAspectRatio);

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
