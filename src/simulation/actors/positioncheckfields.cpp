// The position-check record as scripts see it: its fields, and the natives that make, free and
// reset the record a script keeps in a local. The record's storage is the script's frame, so the
// constructor builds a whole record there and the destructor gives back what it holds.
#include <new>

#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "simulation/actors/positioncheck.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	[[maybe_unused]] const bool CheckPositionLayoutSet =
	    (CheckPositionLayout = {unsigned(sizeof(FCheckPosition)), unsigned(alignof(FCheckPosition))}, true);

	void CheckPosition_Constructor(FCheckPosition *self)
	{
		new (self) FCheckPosition();
	}

	void CheckPosition_Destructor(FCheckPosition *self)
	{
		self->~FCheckPosition();
	}

	// The map is given up entirely (not just emptied), so a record reused for many moves keeps no
	// storage from its biggest rip.
	void CheckPosition_ClearLastRipped(FCheckPosition *self)
	{
		self->LastRipped = FRippedActors();
	}
} // namespace

DEFINE_NATIVE_METHOD(_FCheckPosition, _Constructor, CheckPosition_Constructor);
DEFINE_NATIVE_METHOD(_FCheckPosition, _Destructor, CheckPosition_Destructor);
DEFINE_NATIVE_METHOD(_FCheckPosition, ClearLastRipped, CheckPosition_ClearLastRipped);

DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, thing);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, pos);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, cursector);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, floorz);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, ceilingz);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, dropoffz);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, floorpic);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, floorterrain);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, floorsector);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, ceilingpic);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, ceilingsector);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, touchmidtex);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, abovemidtex);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, floatok);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, FromPMove);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, ceilingline);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, stepthing);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, DoRipping);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, portalstep);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, portalgroup);
DEFINE_NATIVE_FIELD_X(_FCheckPosition, FCheckPosition, PushTime);
