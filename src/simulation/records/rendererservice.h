// FRendererService: what the play simulation tells the renderer about its actors: the view
// interpolation a camera keeps and the path the console player's camera took through line
// portals this tic. The renderer installs its implementation at start-up
// (R_InstallRendererService); without it FNullRendererService keeps no view interpolation, so
// there is nothing to drop.
#pragma once

#include "framework/utility/services/serviceslot.h"
#include "framework/utility/vectors.h"

class AActor;

class FRendererService
{
public:
	virtual ~FRendererService() = default;

	// Drops the view interpolation record of a camera actor; null drops the view's own.
	virtual void ClearViewInterpolationFor(AActor *) {}
	// A point of the console player's camera's path through a line portal: where it met the
	// portal, then the same point carried through it, with the turn the portal gave (degrees).
	virtual void AppendInterpolationPoint(const DVector3 &, double) {}
	// A new tic starts a new path.
	virtual void EmptyInterpolationPath() {}
	// The next frame blends over its tic again, whatever asked the view to jump before it.
	virtual void AllowViewInterpolation() {}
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
