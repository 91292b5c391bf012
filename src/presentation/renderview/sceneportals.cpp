// The portal rules of both renderers' walks (see sceneportals.h).
#include "presentation/renderview/sceneportals.h"

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/portals.h"
#include "simulation/actors/viewoffset.h"
#include "simulation/world/portals.h"

FSectorPortal *PlanePortalInEffect(FLevelLocals *level, const Sector *sector, int pos, bool skyFlat)
{
	if (level == nullptr || pos < 0 || pos > 1) return nullptr;
	// A negative or too large index ends in null before the array is read, and the type rules
	// below are checked only on a portal that exists.
	const int index = sector->Portals[pos];
	if (index < 0 || unsigned(index) >= level->sectorPortals.Size()) return nullptr;
	FSectorPortal *portal = &level->sectorPortals[unsigned(index)];
	if ((portal->mFlags & PORTSF_SKYFLATONLY) && !skyFlat) return nullptr;
	switch (portal->mType)
	{
	case PORTS_SKYVIEWPOINT:
		// Render threads only read the portal: a destroyed sky box is passed over, not cleared.
		if (portal->mSkybox == nullptr || portal->mSkybox->IsDestroyed()) return nullptr;
		break;
	case PORTS_LINKEDPORTAL:
		if (sector->planes[pos].Flags & (PLANEF_NORENDER | PLANEF_DISABLED | PLANEF_OBSTRUCTED))
			return nullptr;
		break;
	default:
		break;
	}
	return portal;
}

bool R_CameraCrossesPortalExit(const FRenderViewpoint &vp, const Line *exit)
{
	if (vp.DrawCameraActor || vp.ViewActor == nullptr || exit == nullptr) return false;
	const DVector3 &a = vp.SegmentStart, &b = vp.SegmentEnd, &p = vp.Pos;
	// The eye counts as on the segment when its distances to both ends add up to less than the
	// segment's length plus 1. With ends 10 apart, an eye on the line gives 10 and passes; one 3
	// to the side of the middle gives about 11.7 and fails. Equal ends, as set when no portal path
	// was blended, lie on one side and give false.
	const double along = (a - b).Length();
	return (PortalLineSide(DVector2(a.X, a.Y), exit) > 0) != (PortalLineSide(DVector2(b.X, b.Y), exit) > 0) &&
	       along > 1.0 / 65536 && along + 1 > (p - a).Length() + (p - b).Length();
}
