// The script side of the world's entries: running a special by number (what KScript, DECORATE
// action specials and the console reach), counting a found secret, activating a line as an
// actor would, and the sector properties scripts read and change.
#include "simulation/records/levellocals.h"
#include "simulation/world/lineactivation.h"
#include "simulation/world/linespecials.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/world/sectorproperties.h"
#include "simulation/world/sectorspecials.h"
#include "framework/scriptruntime/vm/vmerrors.h"

namespace
{
	// Scripts pass the activator before the line, while ExecuteSpecial takes the line first, so
	// the two change places here. Both are pointers of different types, and the order has to be
	// kept when an argument is added.
	int LevelLocals_ExecuteSpecial(FLevelLocals *self, int special, AActor *activator, Line *linedef,
	                               bool lineside, int arg1, int arg2, int arg3, int arg4, int arg5)
	{
		return ExecuteSpecial(self, special, linedef, activator, lineside, arg1, arg2, arg3, arg4, arg5);
	}

	void LevelLocals_GiveSecret(FLevelLocals *self, AActor *activator, bool printmessage, bool playsound)
	{
		// The last argument is fixed at -1 and is not offered to scripts.
		GiveSecret(self, activator, printmessage, playsound, -1);
	}

	bool Line_Activate(Line *self, AActor *activator, int side, int type)
	{
		return self->Activate(activator, side, type);
	}

	bool Line_RemoteActivate(Line *self, AActor *activator, int side, int type, DVector3 pos)
	{
		// The address is that of this call's own copy of the position, so it holds good only until
		// Activate returns. Line_Activate leaves the argument out.
		return self->Activate(activator, side, type, &pos);
	}

	bool Line_GetMidTexturePosition(Line *self, int side, TNativeResult<double> top,
	                                TNativeResult<double> bottom)
	{
		// Only sides 0 and 1 exist. A script that passes -1 or 2 is aborted here, before the
		// number reaches the lookup or either result is written.
		if (side < 0) ThrowAbortException(X_ARRAY_OUT_OF_BOUNDS, "side is negative");
		if (side > 1) ThrowAbortException(X_ARRAY_OUT_OF_BOUNDS, "side is greater than one");
		// Both start at 0 because the results are written even when the lookup answers false, and
		// the script then still reads defined numbers.
		double t = 0, b = 0;
		const bool found = self->GetMidTexturePosition(side, &t, &b);
		*top = t;
		*bottom = b;
		return found;
	}

	void LevelLocals_ReplaceTextures(FLevelLocals *self, const FString &from, const FString &to, int flags)
	{
		self->ReplaceTextures(from.GetText(), to.GetText(), flags);
	}

	int Sector_GetFloorLight(Sector *self)
	{
		return self->GetFloorLight();
	}
	int Sector_GetCeilingLight(Sector *self)
	{
		return self->GetCeilingLight();
	}
	void Sector_SetColor(Sector *self, int color, int desaturation)
	{
		// Script integers are signed, and the cast keeps all 32 bits: a colour of 0xFF000000
		// arrives as -16777216 and becomes 0xFF000000 again.
		self->SetColor(uint32_t(color), desaturation);
	}
	void Sector_SetFade(Sector *self, int color)
	{
		self->SetFade(uint32_t(color));
	}
	void Sector_SetFogDensity(Sector *self, int density)
	{
		self->SetFogDensity(density);
	}
	void Sector_TransferSpecial(Sector *self, TNotNull<Sector, "model"> model)
	{
		self->TransferSpecial(model);
	}
	int Sector_GetTerrain(Sector *self, int pos)
	{
		// Any number other than SECTOR_CEILING reads the floor, so a stray plane number from a
		// script never reaches GetTerrain.
		return self->GetTerrain(pos == SECTOR_CEILING ? SECTOR_CEILING : SECTOR_FLOOR);
	}
	double Sector_GetFriction(Sector *self, int plane, TNativeResult<double> movefactor)
	{
		// Taking the address of the dereferenced result gives GetFriction a plain double pointer,
		// so the move factor goes straight to the script's second result.
		return self->GetFriction(plane == SECTOR_CEILING ? SECTOR_CEILING : SECTOR_FLOOR, &*movefactor);
	}
	void Sector_RemoveForceField(Sector *self)
	{
		self->RemoveForceField();
	}
	void Sector_AdjustFloorClip(Sector *self)
	{
		self->AdjustFloorClip();
	}
	int Sector_Index(Sector *self)
	{
		return self->sectornum;
	}
	double Sector_CenterFloor(Sector *self)
	{
		// On a sloped floor the height differs from place to place, and this one holds for the
		// centre spot only. Sector_CenterCeiling measures at the same spot, so the two can be
		// subtracted to get the opening there.
		return self->floorplane.ZatPoint(self->centerspot);
	}
	double Sector_CenterCeiling(Sector *self)
	{
		return self->ceilingplane.ZatPoint(self->centerspot);
	}
} // namespace

// The wrappers sit in an unnamed namespace, so these entries are their only way out of this
// source. A new wrapper needs its own entry with the script class, the method name and the
// function.
DEFINE_NATIVE_METHOD(FLevelLocals, ExecuteSpecial, LevelLocals_ExecuteSpecial);
DEFINE_NATIVE_METHOD(FLevelLocals, GiveSecret, LevelLocals_GiveSecret);
DEFINE_NATIVE_METHOD(_Line, Activate, Line_Activate);
DEFINE_NATIVE_METHOD(_Line, RemoteActivate, Line_RemoteActivate);
DEFINE_NATIVE_METHOD(_Line, GetMidTexturePosition, Line_GetMidTexturePosition);
DEFINE_NATIVE_METHOD(FLevelLocals, ReplaceTextures, LevelLocals_ReplaceTextures);
DEFINE_NATIVE_METHOD(_Sector, GetFloorLight, Sector_GetFloorLight);
DEFINE_NATIVE_METHOD(_Sector, GetCeilingLight, Sector_GetCeilingLight);
DEFINE_NATIVE_METHOD(_Sector, SetColor, Sector_SetColor);
DEFINE_NATIVE_METHOD(_Sector, SetFade, Sector_SetFade);
DEFINE_NATIVE_METHOD(_Sector, SetFogDensity, Sector_SetFogDensity);
DEFINE_NATIVE_METHOD(_Sector, TransferSpecial, Sector_TransferSpecial);
DEFINE_NATIVE_METHOD(_Sector, GetTerrain, Sector_GetTerrain);
DEFINE_NATIVE_METHOD(_Sector, GetFriction, Sector_GetFriction);
DEFINE_NATIVE_METHOD(_Sector, RemoveForceField, Sector_RemoveForceField);
DEFINE_NATIVE_METHOD(_Sector, AdjustFloorClip, Sector_AdjustFloorClip);
DEFINE_NATIVE_METHOD(_Sector, Index, Sector_Index);
DEFINE_NATIVE_METHOD(_Sector, CenterFloor, Sector_CenterFloor);
DEFINE_NATIVE_METHOD(_Sector, CenterCeiling, Sector_CenterCeiling);
