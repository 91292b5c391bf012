// LightmapScriptService: what scripts ask of the current level's lightmaps (the sun of the next
// bake, a fresh bake of every tile). The lightmap subsystem installs it while a level has a level
// mesh; between levels the null service ignores everything.
#pragma once

#include "framework/utility/services/serviceslot.h"
#include "framework/utility/vectors.h"

class LightmapScriptService
{
public:
	virtual void SetSunColor(const FVector3 &) {}
	virtual void SetSunDirection(const FVector3 &) {}
	// Marks every tile for baking; false when there is no mesh.
	virtual bool Invalidate() { return false; }
};

inline constinit LightmapScriptService NullLightmapScriptService;
inline constinit TServiceSlot<LightmapScriptService> LightmapScripts{NullLightmapScriptService};
