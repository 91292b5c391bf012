// The script side of the world's lightning and actor pointer selection: LevelLocals.ForceLightning
// and Actor.GetPointer.
#include "actor.h"
#include "levellocals.h"
#include "lightning.h"
#include "nativebinder.h"

namespace
{
	void LevelLocals_ForceLightning(FLevelLocals *self, int mode, int tempSound)
	{
		ForceLightning(self, mode, FSoundIndex(tempSound));
	}

	AActor *Actor_GetPointer(AActor *self, int selector)
	{
		return self->GetPointer(selector);
	}
} // namespace

DEFINE_NATIVE_METHOD(FLevelLocals, ForceLightning, LevelLocals_ForceLightning);
DEFINE_NATIVE_METHOD(AActor, GetPointer, Actor_GetPointer);
