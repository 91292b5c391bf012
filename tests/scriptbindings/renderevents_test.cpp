// Render events from the status bar's drawing: each handler that hears them gets the screen's
// viewpoint as it stands when the event is sent.
#include <gtest/gtest.h>

#include <string>

#include "actionfixture.h"
#include "simulation/scriptbindings/eventhandlers.h"
#include "simulation/actors/viewoffset.h"

namespace
{
	using namespace actiontest;

	class RenderEvents : public ActionTest
	{
	};

	TEST_F(RenderEvents, OverlayAndUnderlayCarryTheScreensViewpointAtTheTimeOfTheCall)
	{
		FActionMap map(ActionMap);
		AActor *camera = map.Spawn("ActionProbe", 100, 100);
		FEventManager manager;
		PClassInfo *probe = PClassInfo::FindClass("RenderProbe");
		ASSERT_NE(probe, nullptr);
		ASSERT_TRUE(manager.RegisterHandlerClass(probe));
		const FRenderViewpoint saved = ScreenViewpoint;
		ScreenViewpoint.Pos = DVector3(12, 34, 41);
		ScreenViewpoint.Yaw = 90;
		ScreenViewpoint.Pitch = -10;
		ScreenViewpoint.Roll = 2.5;
		ScreenViewpoint.TicFrac = 0.25;
		ScreenViewpoint.ViewActor = camera;
		std::string printed;
		{
			maptest::PrintCapture capture;
			manager.RenderOverlay(3);
			ScreenViewpoint.Yaw = 180;
			manager.RenderUnderlay(3);
			printed = capture.Output();
		}
		EXPECT_EQ(printed, "overlay 12.0 41.0 90.0 -10.0 2.5 0.25 1\nunderlay 180.0\n");
		EXPECT_EQ(SetupRenderEvent(7).HudState, 7);
		ScreenViewpoint = saved;
		manager.Shutdown();
	}
} // namespace
