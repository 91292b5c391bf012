// A light of a loaded level for the hardware scene's tests, standing where a test puts it and
// linked to the walls and flats it reaches, as a light actor's light is.
#pragma once

#include "simulation/actors/lightsources.h"
#include "simulation/records/levellocals.h"

namespace hwtests
{
	// Of one colour: red, green or blue by `channel`, of radius 64 unless a test says otherwise;
	// its values live here, as a light actor's do.
	struct FSceneLight
	{
		int32_t Args[5] = {0, 0, 0, 64, 0};
		int32_t Flags = 0;
		FLightSource *Light = nullptr;

		FSceneLight(FLevelLocals &level, const DVector3 &at, int channel, int32_t flags, int radius = 64)
		    : Flags(flags)
		{
			Args[channel] = 255;
			Args[LIGHTARG_INTENSITY] = radius;
			Light = NewLightSource(&level);
			Light->Args = Args;
			Light->LightFlags = &Flags;
			Light->Active = true;
			Light->Pos = at;
			Light->Sector = level.PointInSector(at.X, at.Y);
			Light->CurrentRadius = float(Args[LIGHTARG_INTENSITY]);
			Light->SizeFactor = LightSizeFactor(Light->CurrentRadius);
			Light->LinkRadius = 2 * Light->CurrentRadius;
			Light->LinkToWorld();
		}
		~FSceneLight()
		{
			Light->UnlinkAll();
			Light->Release();
		}
		FSceneLight(const FSceneLight &) = delete;
		FSceneLight &operator=(const FSceneLight &) = delete;
	};
} // namespace hwtests
