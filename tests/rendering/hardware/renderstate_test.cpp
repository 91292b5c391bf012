// The render state's depth-bias tracking: the back end sends the bias again only when the flag
// says it changed.
#include <gtest/gtest.h>

#include "recordingrenderstate.h"

TEST(FRenderState, OnlyADepthBiasThatDiffersIsMarkedChanged)
{
	FRecordingRenderState state;
	// The back end clears the flag once it has sent the bias.
	auto changedBy = [&](float factor, float units)
	{
		state.mBias.mChanged = false;
		state.SetDepthBias(factor, units);
		return state.mBias.mChanged;
	};
	EXPECT_FALSE(changedBy(0, 0)) << "clearing a zero bias";
	EXPECT_TRUE(changedBy(1, 128));
	EXPECT_FALSE(changedBy(1, 128)) << "the same bias again";
	EXPECT_TRUE(changedBy(1, 16)) << "new units";
	EXPECT_TRUE(changedBy(-1, 16)) << "a new factor";
	EXPECT_TRUE(changedBy(0, 0)) << "clearing the bias";
	EXPECT_EQ(state.mBias.mFactor, 0.0f);
	EXPECT_EQ(state.mBias.mUnits, 0.0f);
}
