// The automap's portal overlay on two rooms stacked through linked plane portals: the group it
// draws in place is the one the camera's eye looks from, carried through a ceiling portal.
#include <gtest/gtest.h>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/dispatch.h"
#include "presentation/hud/automap.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "linkedportalrooms.h"
#include "portalservices.h"
#include "worldtest_helpers.h"

namespace
{
	TEST(AutomapPortalOverlay, TheGroupDrawnInPlaceIsTheOneTheCamerasEyeLooksFrom)
	{
		worldtest::FPortalServices services;
		worldtest::LoadedMap map(portalrooms::StackedRooms());
		ASSERT_NE(map->sectors[0].PortalGroup, map->sectors[1].PortalGroup);
		FDrawList2D list;
		list.Begin(1280, 800);
		FDrawList2D *const oldScreen = Screen2D;
		Screen2D = &list;
		const int oldState = gamestate;
		gamestate = GameState_Level;
		player_t &player = players[consoleplayer];
		AActor *const oldCamera = player.camera;
		const double oldViewHeight = player.viewheight;
		player.viewheight = 41;
		DAutomap *automap = AM_Create(map.get());
		AM_ToggleMap();
		ASSERT_TRUE(automapVisible);
		struct FCase
		{
			double Z;
			int Room; // whose group the eye is in
		} cases[] = {{0, 0}, {60, 0}, {100, 1}};
		for (const FCase &c : cases)
		{
			// In L, its feet at `Z`: from 100 the eye (141) is above L's ceiling portal, in U.
			AActor *camera = worldtest::LinkedThing(map.get(), 64, 64, c.Z);
			player.camera = camera;
			list.ClearCommands();
			automap->DrawMap(800, 0);
			EXPECT_EQ(automap->portal_group, map->sectors[c.Room].PortalGroup) << "feet at " << c.Z;
		}
		AM_Deactivate();
		AM_Destroy(map.get());
		player.camera = oldCamera;
		player.viewheight = oldViewHeight;
		gamestate = oldState;
		Screen2D = oldScreen;
	}
} // namespace
