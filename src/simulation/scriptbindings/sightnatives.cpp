// The script side of the sight check and of the sector links: Actor.CheckSight and
// Sector.isLinked.
#include "simulation/scriptbindings/internal/actorparams.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/actors/sight.h"

namespace
{
	bool Actor_CheckSight(AActor *self, TRequiredActor<"target"> target, int flags)
	{
		return CheckSight(self, target.Get(self), flags);
	}

	bool Sector_isLinked(Sector *self, Sector *other, bool ceiling)
	{
		return self->IsLinked(other, ceiling);
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, CheckSight, Actor_CheckSight);
DEFINE_NATIVE_METHOD(_Sector, isLinked, Sector_isLinked);
