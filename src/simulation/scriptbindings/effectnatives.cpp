// The natives of the visual effects scripts reach: the screen blend of an actor's player and the
// decal an actor's class leaves on walls. None of them changes the game.
#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/world/decallibrary.h"
#include "simulation/world/flashfader.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/narrowing.h"

namespace
{
	void SplitColor(int color, float *rgb)
	{
		// -1 is how scripts say black.
		const uint32_t c = color == -1 ? 0 : uint32_t(color);
		rgb[0] = float((c >> 16) & 255) / 255.f;
		rgb[1] = float((c >> 8) & 255) / 255.f;
		rgb[2] = float(c & 255) / 255.f;
	}

	void Actor_A_SetBlend(AActor *self, int color1, double alpha1, int tics, int color2, double alpha2)
	{
		if (self->Level == nullptr) return;
		float from[3], to[3];
		SplitColor(color1, from);
		SplitColor(color2, to);
		// The fader counts its seconds back into tics by truncation, and tics / 35 rounded to a
		// float often lies just under the exact value: 37 tics would fade in 36. The duration is
		// nudged up by the least step that gives the asked-for count back.
		float seconds = float(tics) / 35.f;
		while (ClampToInt(double(seconds) * 35) < tics)
			seconds = std::nextafter(seconds, INFINITY);
		P_StartFlashFader(self->Level, self, true, from[0], from[1], from[2], ClampToFloat(alpha1), to[0],
		                  to[1], to[2], ClampToFloat(alpha2), seconds);
	}

	FName Actor_GetDecalName(AActor *self)
	{
		const FDecalBase *generator = self->DecalGenerator;
		// A generator still holding a name (the library not read yet) counts as none.
		if (generator == nullptr || reinterpret_cast<uintptr_t>(generator) < uintptr_t(GNameTable.NumNames()))
			return NAME_None;
		return generator->Name;
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, A_SetBlend, Actor_A_SetBlend);
DEFINE_NATIVE_METHOD(AActor, GetDecalName, Actor_GetDecalName);
