// FRendererService: what the play simulation tells the renderer about its actors: the view
// interpolation a camera keeps. The renderer installs its implementation at start-up
// (R_InstallRendererService); without it FNullRendererService keeps no view interpolation, so
// there is nothing to drop.
#pragma once

#include "common/utility/services/serviceslot.h"

class AActor;

class FRendererService
{
public:
	virtual ~FRendererService() = default;

	// Drops the view interpolation record of a camera actor; null drops the view's own.
	virtual void ClearViewInterpolationFor(AActor *) {}
};

class FNullRendererService : public FRendererService
{
};

inline constinit FNullRendererService NullRendererService;
inline constinit TServiceSlot<FRendererService> RendererService{NullRendererService};

inline void R_ClearViewInterpolationFor(AActor *camera)
{
	RendererService->ClearViewInterpolationFor(camera);
}
