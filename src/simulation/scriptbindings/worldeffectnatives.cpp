// The script side of the world's lightning, actor pointer selection and teleports:
// LevelLocals.ForceLightning, Actor.GetPointer, Actor.Teleport and Actor.SpawnTeleportFog.
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/lightning.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/world/teleporters.h"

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

	bool Actor_Teleport(AActor *self, DVector3 pos, double angle, int flags)
	{
		// The old height rule is a map compatibility setting the line specials pass on; a
		// script asking for it would change how a map it did not make plays.
		return self->Teleport(pos, angle, flags & ~TELF_FDCOMPAT);
	}

	void Actor_SpawnTeleportFog(AActor *self, DVector3 pos, bool beforeTele, bool setTarget)
	{
		self->SpawnTeleportFog(pos, beforeTele, setTarget);
	}
} // namespace

DEFINE_NATIVE_METHOD(FLevelLocals, ForceLightning, LevelLocals_ForceLightning);
DEFINE_NATIVE_METHOD(AActor, GetPointer, Actor_GetPointer);
DEFINE_NATIVE_METHOD(AActor, Teleport, Actor_Teleport);
DEFINE_NATIVE_METHOD(AActor, SpawnTeleportFog, Actor_SpawnTeleportFog);
