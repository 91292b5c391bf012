// The script side of the portal records: struct SectorPortal, struct LinePortal, the level's
// two portal arrays and its sky box look-up.
#include "actor.h"
#include "levellocals.h"
#include "nativebinder.h"

namespace
{
	// Casts the level's result to int, the return type this native is bound with.
	int GetSkyboxPortal(FLevelLocals *self, AActor *actor)
	{
		return int(self->GetSkyboxPortal(actor));
	}
} // namespace

// These bindings name the C++ members directly, so renaming or removing a member of the struct
// needs the same change here.
DEFINE_NATIVE_FIELD(FSectorPortal, mType);
DEFINE_NATIVE_FIELD(FSectorPortal, mFlags);
DEFINE_NATIVE_FIELD(FSectorPortal, mPartner);
DEFINE_NATIVE_FIELD(FSectorPortal, mPlane);
DEFINE_NATIVE_FIELD(FSectorPortal, mOrigin);
DEFINE_NATIVE_FIELD(FSectorPortal, mDestination);
DEFINE_NATIVE_FIELD(FSectorPortal, mDisplacement);
DEFINE_NATIVE_FIELD(FSectorPortal, mPlaneZ);
DEFINE_NATIVE_FIELD(FSectorPortal, mSkybox);

DEFINE_NATIVE_FIELD(FLinePortal, mOrigin);
DEFINE_NATIVE_FIELD(FLinePortal, mDestination);
DEFINE_NATIVE_FIELD(FLinePortal, mDisplacement);
DEFINE_NATIVE_FIELD(FLinePortal, mType);
DEFINE_NATIVE_FIELD(FLinePortal, mFlags);
DEFINE_NATIVE_FIELD(FLinePortal, mDefFlags);
DEFINE_NATIVE_FIELD(FLinePortal, mAlign);
DEFINE_NATIVE_FIELD(FLinePortal, mAngleDiff);
DEFINE_NATIVE_FIELD(FLinePortal, mSinRot);
DEFINE_NATIVE_FIELD(FLinePortal, mCosRot);

// A sector portal's mPartner is an index into sectorPortals, with 0 meaning no partner, so scripts
// that follow it need this array.
DEFINE_NATIVE_FIELD(FLevelLocals, sectorPortals);
DEFINE_NATIVE_FIELD(FLevelLocals, linePortals);
// The first GetSkyboxPortal is the name bound on the level, the second the wrapper above.
DEFINE_NATIVE_METHOD(FLevelLocals, GetSkyboxPortal, GetSkyboxPortal);
