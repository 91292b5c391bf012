// A corona's alpha by its distance from the eye: weakened inside a tenth of its reach and over
// the far half of it.
#include <gtest/gtest.h>

#include "presentation/hwrenderer/coronas.h"

namespace
{
	TEST(HWCoronaAlpha, ACoronaIsHalvedAtHalfItsNearSpanAndThreeQuartersOfItsReach)
	{
		// Reach 200: the near span is 20, the far half begins at 100.
		const struct
		{
			double distance, alpha;
		} cases[] = {
		    {10, 0.5}, {0, 0}, {20, 1}, {60, 1}, {99.9, 1}, {100, 1}, {150, 0.5}, {200, 0},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.distance);
			EXPECT_NEAR(HW_CoronaAlpha(1.0, 1.0, c.distance, 200), c.alpha, 1e-12);
		}
		// The thing's alpha and the fade multiply it.
		EXPECT_NEAR(HW_CoronaAlpha(0.5, 0.4, 60, 200), 0.2, 1e-12);
	}
} // namespace
