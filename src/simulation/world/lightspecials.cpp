// The light specials: each hands its arguments to a light starter and reports success, whether
// or not any sector had the tag.

#include "simulation/world/internal/lightspecials.h"

#include "simulation/world/lighteffects.h"
#include "simulation/world/lightning.h"

LINE_SPECIAL_HANDLER(Light_RaiseByValue)
{
	EV_AdjustLight(level, arg0, arg1);
	return 1;
}

LINE_SPECIAL_HANDLER(Light_LowerByValue)
{
	// Negated in 64 bits: the lowest argument has no 32-bit negation.
	EV_AdjustLight(level, arg0, int32_t(std::clamp<int64_t>(-int64_t(arg1), INT32_MIN, INT32_MAX)));
	return 1;
}

LINE_SPECIAL_HANDLER(Light_ChangeToValue)
{
	EV_BrightenTagLights(level, arg0, arg1);
	return 1;
}

LINE_SPECIAL_HANDLER(Light_MaxNeighbor)
{
	EV_BrightenTagLights(level, arg0, -1);
	return 1;
}

LINE_SPECIAL_HANDLER(Light_MinNeighbor)
{
	EV_DimTagLights(level, arg0);
	return 1;
}

LINE_SPECIAL_HANDLER(Light_Fade)
{
	EV_FadeLight(level, arg0, arg1, arg2);
	return 1;
}

LINE_SPECIAL_HANDLER(Light_Glow)
{
	EV_StartGlow(level, arg0, arg1, arg2, arg3);
	return 1;
}

LINE_SPECIAL_HANDLER(Light_Flicker)
{
	EV_StartFlicker(level, arg0, arg1, arg2);
	return 1;
}

LINE_SPECIAL_HANDLER(Light_Strobe)
{
	EV_StartStrobe(level, arg0, arg1, arg2, arg3, arg4);
	return 1;
}

LINE_SPECIAL_HANDLER(Light_StrobeDoom)
{
	EV_StartDoomStrobe(level, arg0, arg1, arg2);
	return 1;
}

LINE_SPECIAL_HANDLER(Light_Stop)
{
	EV_RemoveLightEffects(level, arg0);
	return 1;
}

LINE_SPECIAL_HANDLER(Light_ForceLightning)
{
	ForceLightning(level, arg0, FSoundIndex());
	return 1;
}
