// The script side of 3D floors: a floor's textures, a sector's 3D floors and the sectors that
// use it as a model, and the actor's hits on 3D-floor planes.
#include "simulation/records/actor.h"
#include "simulation/records/ffloor.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	int F3DFloor_GetTexture(F3DFloor *self, int part)
	{
		const FTexHandle *texture = part == 0 ? self->top.texture : self->bottom.texture;
		return texture != nullptr ? texture->GetIndex() : -1;
	}

	int Sector_Get3DFloorCount(Sector *self)
	{
		return self->e != nullptr ? int(self->e->ffloors.Size()) : 0;
	}

	F3DFloor *Sector_Get3DFloor(Sector *self, int index)
	{
		if (self->e == nullptr || index < 0 || unsigned(index) >= self->e->ffloors.Size()) return nullptr;
		return self->e->ffloors[unsigned(index)];
	}

	int Sector_GetAttachedCount(Sector *self)
	{
		return self->e != nullptr ? int(self->e->attached.Size()) : 0;
	}

	Sector *Sector_GetAttached(Sector *self, int index)
	{
		if (self->e == nullptr || index < 0 || unsigned(index) >= self->e->attached.Size()) return nullptr;
		return self->e->attached[unsigned(index)];
	}

	bool Actor_CheckFor3DFloorHit(AActor *self, double z, bool trigger)
	{
		return self->CheckFor3DFloorHit(z, trigger);
	}

	bool Actor_CheckFor3DCeilingHit(AActor *self, double z, bool trigger)
	{
		return self->CheckFor3DCeilingHit(z, trigger);
	}
} // namespace

// A plane reference reads as its plane.
DEFINE_NATIVE_FIELD_NAMED_X(_F3DFloor, F3DFloor, bottom.plane, bottom);
DEFINE_NATIVE_FIELD_NAMED_X(_F3DFloor, F3DFloor, top.plane, top);
DEFINE_NATIVE_METHOD(_F3DFloor, GetTexture, F3DFloor_GetTexture);
DEFINE_NATIVE_METHOD(_Sector, Get3DFloorCount, Sector_Get3DFloorCount);
DEFINE_NATIVE_METHOD(_Sector, Get3DFloor, Sector_Get3DFloor);
DEFINE_NATIVE_METHOD(_Sector, GetAttachedCount, Sector_GetAttachedCount);
DEFINE_NATIVE_METHOD(_Sector, GetAttached, Sector_GetAttached);
DEFINE_NATIVE_METHOD(AActor, CheckFor3DFloorHit, Actor_CheckFor3DFloorHit);
DEFINE_NATIVE_METHOD(AActor, CheckFor3DCeilingHit, Actor_CheckFor3DCeilingHit);
