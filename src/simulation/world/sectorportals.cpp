// What a sector plane's and a line's portal look like from outside: the portal of a plane by
// its index, the view test of a linked portal (the other blocking tests are in line, in
// mapgeometry.h), clearing a plane's portal, and the two flag tests of a line portal.
#include "simulation/world/portals.h"

namespace
{
	bool ValidPlane(int plane)
	{
		return plane == SECTOR_FLOOR || plane == SECTOR_CEILING;
	}
} // namespace

int Sector::GetPortalType(int plane) const
{
	const FSectorPortal *portal = GetSectorPortal(this, plane);
	return portal != nullptr ? portal->mType : PORTS_SKYVIEWPOINT;
}

bool Sector::PortalIsLinked(int plane) const
{
	return GetPortalType(plane) == PORTS_LINKEDPORTAL;
}

double Sector::GetPortalPlaneZ(int plane) const
{
	const FSectorPortal *portal = GetSectorPortal(this, plane);
	return portal != nullptr ? portal->mPlaneZ : PORTAL_NO_PLANE;
}

DVector2 Sector::GetPortalDisplacement(int plane) const
{
	const FSectorPortal *portal = GetSectorPortal(this, plane);
	return portal != nullptr ? portal->mDisplacement : DVector2(0, 0);
}

int Sector::GetOppositePortalGroup(int plane) const
{
	// A sky box shows no place of the map: its side is this sector's own group.
	const FSectorPortal *portal = GetSectorPortal(this, plane);
	return portal != nullptr && portal->mDestination != nullptr ? portal->mDestination->PortalGroup
	                                                            : PortalGroup;
}

bool Sector::PortalBlocksView(int plane) const
{
	if (!PortalIsLinked(plane)) return false;
	return (planes[plane].Flags & (PLANEF_NORENDER | PLANEF_DISABLED | PLANEF_OBSTRUCTED)) != 0;
}

void Sector::ClearPortal(int plane)
{
	if (!ValidPlane(plane)) return;
	Portals[plane] = 0;
	planePortalGroups[plane] = nullptr;
}

bool Line::isVisualPortal() const
{
	const FLinePortal *portal = GetLinePortal(this);
	return portal != nullptr && (portal->mFlags & PORTF_VISIBLE) != 0;
}

bool Line::isLinePortal() const
{
	const FLinePortal *portal = GetLinePortal(this);
	return portal != nullptr && (portal->mFlags & PORTF_PASSABLE) != 0;
}
