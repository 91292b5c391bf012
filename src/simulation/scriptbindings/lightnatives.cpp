// The script natives of dynamic lights: DynamicLight's own light and the lights that scripts
// attach to actors by name.
#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/actors/attachedlights.h"
#include "simulation/actors/lightsources.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	bool Finite(std::initializer_list<double> values)
	{
		for (double v : values)
			if (!std::isfinite(v)) return false;
		return true;
	}

	bool Actor_A_AttachLight(AActor *self, FName lightid, int type, int color, int radius1, int radius2,
	                         int flags, DVector3 ofs, double param, double spoti, double spoto, double spotp)
	{
		// A NaN spot pitch would fall outside -90..90 and follow the owner, which is what any
		// other out-of-range pitch does; the other values are stored as they stand.
		if (!Finite({ofs.X, ofs.Y, ofs.Z, param, spoti, spoto})) return false;
		return P_AttachLight(self, lightid, type, color, radius1, radius2, flags, ofs, param, spoti, spoto,
		                     spotp);
	}

	bool Actor_A_AttachLightDef(AActor *self, FName lightid, FName lightdef)
	{
		return P_AttachLightDef(self, lightid, lightdef);
	}

	bool Actor_A_RemoveLight(AActor *self, FName lightid)
	{
		return P_RemoveLight(self, lightid);
	}

	void DynamicLight_SetOffsetNative(AActor *self, DVector3 offset)
	{
		DynamicLight_SetOffset(self, offset);
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, A_AttachLight, Actor_A_AttachLight);
DEFINE_NATIVE_METHOD(AActor, A_AttachLightDef, Actor_A_AttachLightDef);
DEFINE_NATIVE_METHOD(AActor, A_RemoveLight, Actor_A_RemoveLight);
DEFINE_NATIVE_METHOD(ADynamicLight, AttachLight, DynamicLight_AttachLight);
DEFINE_NATIVE_METHOD(ADynamicLight, ActivateLight, DynamicLight_ActivateLights);
DEFINE_NATIVE_METHOD(ADynamicLight, DeactivateLight, DynamicLight_DeactivateLights);
DEFINE_NATIVE_METHOD(ADynamicLight, SetOffset, DynamicLight_SetOffsetNative);
