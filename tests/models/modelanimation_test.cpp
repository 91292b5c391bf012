// The time arithmetic of model drawing against the numbers worked out by hand: a looping
// animation's frame, a state's fraction, and a rotating model's turn with the game paused.
#include <gtest/gtest.h>

#include "presentation/gamemodels/modelanimation.h"
#include "simulation/records/actor.h"

namespace
{
	FModelAnimation Loop()
	{
		FModelAnimation a{};
		a.firstFrame = 0;
		a.lastFrame = 10;
		a.loopFrame = 5;
		a.framerate = 35; // one frame a tic
		a.startFrame = 0;
		a.flags = 2;
		a.startTic = 100;
		a.switchOffset = 10;
		return a;
	}

	TEST(ModelAnimation, ALoopRestartsAtItsLoopFrame)
	{
		const FModelAnimation a = Loop();
		bool looped = false;
		EXPECT_EQ(ModelAnimationFrame(a, 104, &looped), 4);
		EXPECT_FALSE(looped);
		// Twelve frames on: ten to the end, then two past the loop frame.
		EXPECT_EQ(ModelAnimationFrame(a, 112, &looped), 7);
		EXPECT_TRUE(looped);
		FModelFrameInterp at;
		EXPECT_EQ(ModelAnimationFrameInterp(a, 103.5, at), 4);
		EXPECT_EQ(at.frame1, 3);
		EXPECT_EQ(at.frame2, 4);
		EXPECT_FLOAT_EQ(at.inter, 0.5f);
		// Without looping the animation holds its last frame.
		FModelAnimation once = a;
		once.flags = 0;
		EXPECT_EQ(ModelAnimationFrame(once, 200, &looped), 10);
		// A frame rate of 0 shows the start frame.
		once.framerate = 0;
		once.startFrame = 3;
		EXPECT_EQ(ModelAnimationFrame(once, 200, &looped), 3);
	}

	TEST(ModelAnimation, ThePreviousAnimationBlendsInBeforeTheStart)
	{
		const FModelAnimation a = Loop();
		FModelFrameInterp at;
		float blend = 0;
		ModelAnimationFrameBlend(a, 95, at, blend);
		EXPECT_FLOAT_EQ(blend, 0.5f);
		EXPECT_EQ(at.frame1, 0);
		ModelAnimationFrameBlend(a, 101, at, blend);
		EXPECT_EQ(blend, -1);
	}

	TEST(ModelAnimation, AStateOfFourTicsWithOneLeftIsThreeQuartersOn)
	{
		EXPECT_EQ(ModelStateFraction(4, 1, 0), 0.75);
		EXPECT_EQ(ModelStateFraction(4, 4, 0.5), 0.125);
		EXPECT_EQ(ModelStateFraction(4, 5, 0), -1);
	}

	TEST(ModelAnimation, ARotatingModelTurnsOnceIn200TicsAndNotWhilePaused)
	{
		FModelRotationClock clock;
		EXPECT_EQ(clock.Angle(0, false, 1), 0);
		EXPECT_EQ(clock.Angle(50, false, 1), 90);
		EXPECT_EQ(clock.Angle(200, false, 1), 0);
		EXPECT_EQ(clock.Angle(250, false, 2), 180);
		// Paused at 100: the angle stays there however long the pause lasts.
		EXPECT_EQ(clock.Angle(100, true, 1), 180);
		EXPECT_EQ(clock.Angle(160, true, 1), 180);
		EXPECT_EQ(clock.Angle(160, false, 1), 288);
		EXPECT_EQ(clock.Angle(160, false, 0), 0);
	}
} // namespace
