// The script natives behind the MBF21 flag code pointers, in DeHackEd's bit numbering, and the
// item a patched pickup stands for.
#include "simulation/records/actor.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "simulation/gamedata/dehacked/mbf21flags.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"

namespace
{
	void Actor_MBF21_AddFlags(AActor *self, int flags, int flags2)
	{
		MBF21_AddFlags(self, flags, flags2);
	}

	void Actor_MBF21_RemoveFlags(AActor *self, int flags, int flags2)
	{
		MBF21_RemoveFlags(self, flags, flags2);
	}

	void Actor_MBF21_JumpIfFlagsSet(AActor *self, FState *state, int flags, int flags2)
	{
		if (MBF21_CheckFlags(self, flags, flags2)) self->SetState(state);
	}

	// The class whose pickup sprite the actor shows now (a patch may have given it another).
	PClassInfo *DehackedPickup_DetermineType(AActor *self)
	{
		if (self->sprite < 0 || unsigned(self->sprite) >= SpriteDefTable.Size()) return nullptr;
		return Deh_PickupTypeForSprite(SpriteDefTable[unsigned(self->sprite)].name);
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, MBF21_AddFlags, Actor_MBF21_AddFlags);
DEFINE_NATIVE_METHOD(AActor, MBF21_RemoveFlags, Actor_MBF21_RemoveFlags);
DEFINE_NATIVE_METHOD(AActor, MBF21_JumpIfFlagsSet, Actor_MBF21_JumpIfFlagsSet);
DEFINE_NATIVE_METHOD(ADehackedPickup, DetermineType, DehackedPickup_DetermineType);
