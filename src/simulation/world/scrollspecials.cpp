// The scroll and push specials: each retunes, creates or removes scrollers through the two setters and
// reports success, whether or not anything had the tag or line ID. Speeds are computed in double
// so that no argument difference overflows.

#include "simulation/world/internal/scrollspecials.h"

#include "simulation/world/pushers.h"
#include "simulation/world/scrollers.h"

LINE_SPECIAL_HANDLER(Scroll_Wall)
{
	if (arg0 == 0) return 0;
	SetSideScroller(level, arg0, arg3 != 0 ? 1 : 0, arg4, arg1 / 65536.0, arg2 / 65536.0);
	return 1;
}

LINE_SPECIAL_HANDLER(Scroll_Texture_Both)
{
	if (arg0 == 0) return 0;
	// A negative line ID picks the back side; the lowest one has no positive ID to name.
	if (arg0 == INT32_MIN) return 1;
	SetSideScroller(level, arg0 < 0 ? -arg0 : arg0, arg0 < 0 ? 1 : 0, 7, (double(arg1) - arg2) / 64,
	                (double(arg4) - arg3) / 64);
	return 1;
}

LINE_SPECIAL_HANDLER(Scroll_Floor)
{
	const bool texture = arg3 == 0 || arg3 == 2, carry = arg3 > 0;
	SetSectorScroller(level, arg0, 1, texture ? -double(arg1) / 32 : 0, texture ? arg2 / 32.0 : 0);
	SetSectorScroller(level, arg0, 3, carry ? arg1 / 32.0 : 0, carry ? arg2 / 32.0 : 0);
	return 1;
}

LINE_SPECIAL_HANDLER(Scroll_Ceiling)
{
	SetSectorScroller(level, arg0, 2, -double(arg1) / 32, arg2 / 32.0);
	return 1;
}

LINE_SPECIAL_HANDLER(Sector_SetWind)
{
	if (arg3 != 0) return 0;
	RetunePushers(level, arg0, arg1, arg2, true);
	return 1;
}

LINE_SPECIAL_HANDLER(Sector_SetCurrent)
{
	if (arg3 != 0) return 0;
	RetunePushers(level, arg0, arg1, arg2, false);
	return 1;
}
