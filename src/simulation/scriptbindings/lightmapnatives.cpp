// The script side of lightmaps: maps change the sun the next bake uses and ask for every tile to
// be baked again, through the lightmap service; between levels nothing happens.
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/detmath.h"
#include "simulation/records/actor.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/lightmapservice.h"

namespace
{
	void Lightmap_SetSunColor(DVector3 color)
	{
		LightmapScripts->SetSunColor(FVector3(float(color.X), float(color.Y), float(color.Z)));
	}

	// Two angles in degrees: the first turns about the vertical, the second raises the sun; the
	// direction is the one its light travels.
	void Lightmap_SetSunDirection(DVector2 angles)
	{
		const uint32_t a = det_BinaryAngle(double(float(angles.X)) * det_DegToBam);
		const uint32_t b = det_BinaryAngle(double(float(angles.Y)) * det_DegToBam);
		const double cb = FQuarterSineTable::Cos(b);
		FVector3 direction(float(-FQuarterSineTable::Cos(a) * cb), float(-FQuarterSineTable::Sin(a) * cb),
		                   float(FQuarterSineTable::Sin(b)));
		const float length = direction.Length();
		if (length > 0.0f) direction = direction / length;
		LightmapScripts->SetSunDirection(direction);
	}

	void Lightmap_Invalidate()
	{
		if (!LightmapScripts->Invalidate() || CurrentLevel == nullptr) return;
		// Every actor's light is sampled again, as the baked light under it changes.
		TThinkerIterator<AActor> it(CurrentLevel, MAX_STATNUM + 1);
		while (AActor *actor = it.Next())
			actor->LightSamplePos.X = -1e80;
	}
} // namespace

DEFINE_NATIVE_STATIC(_Lightmap, SetSunColor, Lightmap_SetSunColor);
DEFINE_NATIVE_STATIC(_Lightmap, SetSunDirection, Lightmap_SetSunDirection);
DEFINE_NATIVE_STATIC(_Lightmap, Invalidate, Lightmap_Invalidate);
