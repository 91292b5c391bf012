// The play simulation's services that linked portals need in a test's level: the map start's
// portal set-up, the links and point look-ups that moves and plane portal walks use.
#pragma once

#include "simulation/actors/sectorcrush.h"
#include "simulation/actors/worldlinks.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/records/actorlinkservice.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/world/playsimservice.h"

namespace worldtest
{
	// Installed for its lifetime; the null services come back after it.
	struct FPortalServices
	{
		FPortalServices()
		{
			World_InstallMapStartService();
			Actors_InstallPlaySimService();
			Actors_InstallLinkService();
		}
		~FPortalServices()
		{
			PlaySimService.Install(nullptr);
			ActorLinkService.Install(nullptr);
			MapStartService.Install(nullptr);
		}
		FPortalServices(const FPortalServices &) = delete;
		FPortalServices &operator=(const FPortalServices &) = delete;
	};
} // namespace worldtest
