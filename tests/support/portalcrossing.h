// The eye's paths of the tests of a camera that has just walked through a line portal, for both
// renderers: the camera's own sprite stands right before the eye carried through the portal.
#pragma once

#include <vector>

#include "framework/utility/vectors.h"

namespace testsupport
{
	// One frame: the piece of this tic's path the eye is on (from `start` to `end`), whether the
	// camera asks to be drawn, and whether its sprite is to be seen through the portal.
	struct FPortalCrossingCase
	{
		DVector3 start, end;
		bool drawCamera, seen;
	};

	// With the eye at `eye`, on the way from `before` to `met` on the portal's line: no crossing
	// in this tic, the eye on the piece that crosses the portal, a chase camera on it, and the eye
	// off that piece.
	inline std::vector<FPortalCrossingCase> PortalCrossingCases(const DVector3 &eye, const DVector3 &before,
	                                                            const DVector3 &met)
	{
		const DVector3 aside(0, 72, 0);
		return {{eye, eye, false, true},
		        {before, met, false, false},
		        {before, met, true, true},
		        {before + aside, met + aside, false, true}};
	}
} // namespace testsupport
