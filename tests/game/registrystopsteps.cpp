// What the program's restart takes down before its class registry goes, done for this program's
// tests whenever one of them takes the registry down: the screens the game flow left running, the
// text screens' controllers, the status bar, the players' weapon layers and no-change markers and
// the level. Each of them is held by a root of the collector, so it would outlive its class, and
// the next collection after the registry came back would walk the freed class's pointer tables.
#include "game/gameflow.h"
#include "presentation/hud/statusbar.h"
#include "presentation/menus/intermissioncontroller.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include <gtest/gtest.h>
#include "testscope.h"

namespace
{
	void ReleaseRootedObjects()
	{
		if (RUNTIME_CLASS(DObject) == nullptr) return;
		G_DropScreenJobs();
		F_DestroyAllControllers();
		ST_ClearStatusBar();
		for (player_t &player : players)
		{
			player.DestroyPSprites();
			player.mo = nullptr;
		}
		DropWeaponNoChangeMarkers();
		G_PrimaryLevel()->FreeLevel(true);
	}

	[[maybe_unused]] const bool Registered = (RegistryStopHooks().push_back(ReleaseRootedObjects), true);
} // namespace
