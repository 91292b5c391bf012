// The frame's field of view from the console player's camera: the player's own FOV for its body
// (a zoom), a camera actor's CameraFOV, and 90 with nothing to look through.
#include <gtest/gtest.h>

#include <memory>

#include "damagetest.h"
#include "declaredcvars.h"
#include "framework/console/cvars.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/input.h"
#include "game/framedisplay.h"
#include "simulation/actors/viewoffset.h"
#include "simulation/records/gameglobals.h"

namespace
{
	// Stands in for a real window: a fixed 640 by 400 size, never full screen, with nothing to
	// initialise.
	class FQuietDevice : public DFrameBuffer
	{
	public:
		FQuietDevice() : DFrameBuffer(640, 400) {}
		void InitializeState() override {}
		bool IsFullscreen() override { return false; }
		int GetClientWidth() override { return 640; }
		int GetClientHeight() override { return 400; }
	};

	class ViewFov : public damagetest::FDamageTest
	{
	protected:
		void SetUp() override
		{
			FDamageTest::SetUp();
			testsupport::RegisterDeclaredCVarsOnce();
			C_RunCVarCallbacks();
			Device = std::make_unique<FQuietDevice>();
			Saved = RenderDevice;
			// The global holds only a borrowed pointer; Device keeps ownership, so TearDown must
			// put the saved one back before the fixture's members are destroyed.
			RenderDevice = Device.get();
			SavedList = Screen2D;
			Screen2D = &List;
			OldState = gamestate;
			WindowHasFocus = true;
			consoleplayer = 0;
		}
		void TearDown() override
		{
			RenderDevice = Saved;
			Screen2D = SavedList;
			gamestate = OldState;
			// The viewpoint is a global that outlives the fixture, so the last frame's angle would
			// otherwise carry into later tests.
			ScreenViewpoint.FovDegrees = 90;
			FDamageTest::TearDown();
		}
		// Draws one frame with default display steps and reads back the angle it left in the
		// global viewpoint. Both states are set equal, so the frame sees no change of state.
		double FrameFov()
		{
			gamestate = GameState_FullConsole;
			wipe_from_state = gamestate;
			D_DisplayWith(FDisplaySteps{});
			return ScreenViewpoint.FovDegrees;
		}

		std::unique_ptr<FQuietDevice> Device;
		DFrameBuffer *Saved = nullptr;
		FDrawList2D List;
		FDrawList2D *SavedList = nullptr;
		int OldState = 0;
	};

	TEST_F(ViewFov, TheFrameSeesAsWideAsItsCamera)
	{
		AActor *pawn = Pawn(0);
		players[0].FOV = 60;
		players[0].cheats |= CF_NOFOVINTERP;
		EXPECT_DOUBLE_EQ(FrameFov(), 60) << "the player's zoomed body";

		AActor *camera = Spawn("SpawnWeightless", 300, 300);
		camera->CameraFOV = 120;
		// With previous and current angles equal, any blend between them is still 120.
		camera->PrevFOV = 120;
		players[0].camera = camera;
		EXPECT_DOUBLE_EQ(FrameFov(), 120) << "a camera actor of its own field of view";

		players[0].camera = nullptr;
		players[0].mo = nullptr;
		// The frame before left 120, so 90 here has to be set afresh rather than left over.
		EXPECT_DOUBLE_EQ(FrameFov(), 90) << "nothing to look through";
		players[0].mo = pawn;
	}
} // namespace
