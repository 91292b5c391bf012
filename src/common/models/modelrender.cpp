// The actor model matrix. Every step multiplies on the right, so the last one written acts
// first on a model vertex: the definition's own turns, its offset, its scale, the rotation of a
// rotating model, the actor's angles, then the move to the actor's place. The model's axes are
// x east, y up, z north, so the world's (x, y, height) go in as (x, height, y).
#include "common/models/modelrender.h"

#include <cmath>

#include "common/models/modeldef.h"

double ModelPitch(uint32_t flags, const FModelPlacement &p)
{
	double pitch = 0;
	if ((flags & MDL_PITCHFROMMOMENTUM) && p.velX * p.velX + p.velY * p.velY + p.velZ * p.velZ > 1.0 / 65536)
	{
		// atan2 of a non-negative horizontal speed: straight up or down is +-90 without a
		// division by zero.
		pitch = atan2(p.velZ, sqrt(p.velX * p.velX + p.velY * p.velY)) * (180 / M_PI);
		if (fabs(p.velX) > 1.0 / 65536 || fabs(p.velY) > 1.0 / 65536)
		{
			const double yaw = p.yaw * (M_PI / 180);
			if (p.velX * cos(yaw) + p.velY * sin(yaw) < 0) pitch = -pitch;
		}
		else
		{
			pitch = fabs(pitch);
		}
	}
	if (flags & MDL_USEACTORPITCH) pitch += (flags & MDL_BADROTATION) ? p.pitch : -p.pitch;
	return pitch;
}

FMatrix4 ModelObjectToWorld(const ModelFrameDef &def, uint32_t flags, const FModelPlacement &p, bool *mirrored)
{
	const double sx = def.scale[0] * p.scaleX, sy = def.scale[1] * p.scaleX, sz = def.scale[2] * p.scaleY;
	const double pitch = ModelPitch(flags, p);
	const double roll = (flags & MDL_USEACTORROLL) ? -p.roll : -0.0;
	const double angle = -(p.yaw + p.spriteRotation);

	FMatrix4 m;
	m.Translate(float(p.x), float(p.h), float(p.y));
	const float stretch = p.pixelStretch, factor = p.stretchFactor;
	float k = 1;
	if (flags & MDL_CORRECTPIXELSTRETCH)
	{
		k = factor / stretch;
		m.Scale(1, k, 1);
	}
	const float *center = def.rotationCenter;
	if (flags & MDL_USEROTATIONCENTER) m.Translate(center[0], center[2] / k, center[1]);
	m.Rotate(float(angle), 0, 1, 0);
	m.Rotate(float(pitch), 0, 0, 1);
	m.Rotate(float(roll), 1, 0, 0);
	if (flags & MDL_USEROTATIONCENTER) m.Translate(-center[0], -center[2] / k, -center[1]);
	if (flags & MDL_ROTATING)
	{
		m.Translate(center[0], center[1] / k, center[2]);
		m.Rotate(float(p.rotationAngle), def.rotationVector[0], def.rotationVector[1], def.rotationVector[2]);
		m.Translate(-center[0], -center[1] / k, -center[2]);
	}
	m.Scale(float(sx), float(sz), float(sy));
	// The offsets are in world units, before the scale: a zero scale (which draws nothing)
	// takes no offset rather than an infinite one.
	const auto unscaled = [](float offset, float scale) { return scale != 0 ? offset / scale : 0.f; };
	m.Translate(unscaled(def.offset[0], def.scale[0]), unscaled(def.offset[2], k * def.scale[2]),
	            unscaled(def.offset[1], def.scale[1]));
	m.Rotate(-def.angleOffset, 0, 1, 0);
	m.Rotate(def.pitchOffset, 0, 0, 1);
	m.Rotate(-def.rollOffset, 1, 0, 0);
	if (!(flags & MDL_CORRECTPIXELSTRETCH)) m.Scale(1, factor / stretch, 1);
	if (mirrored != nullptr) *mirrored = sx * sy * sz < 0;
	return m;
}
