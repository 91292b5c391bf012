// The 3D floor records' ownership: the sectors' extended data hold them until the level goes.
#include "simulation/records/ffloor.h"

void Delete3DFloors(TDynArray<SectorExtras> &extras)
{
	for (SectorExtras &e : extras)
	{
		for (F3DFloor *rover : e.ffloors)
			delete rover;
		e.ffloors.Clear();
		e.lightlist.Clear();
		e.attached.Clear();
	}
}
