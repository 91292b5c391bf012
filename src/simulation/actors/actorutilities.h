// Small operations on actors that several parts of the play simulation share: carrying an
// actor or a point through linked plane portals, the sector enter and exit actions, the
// display names and the level totals (the AActor members are defined in actorutilities.cpp).
#pragma once

#include "simulation/actors/portalqueries.h"
#include "simulation/records/activationflags.h"

class AActor;
struct Sector;

// The plane-portal question the portal walks ask; PlanePortalPassage answers for the level.
typedef bool (*FPlanePassageQuery)(const Sector *sector, int plane, FPlanePassage &out);

// AActor::CheckPortalTransition and GetPortalEyePosition with the plane portals `query`
// reports. Both stop at a portal group they have already passed through: a ceiling portal
// whose far side leads back down would otherwise be crossed for ever.
void CheckPortalTransition(AActor *actor, bool islinked, FPlanePassageQuery query);
DVector3 GetPortalEyePosition(const AActor *actor, double height, Sector **outSector,
                              FPlanePassageQuery query);
