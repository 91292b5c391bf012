// The stereo layouts of vr_mode: how many eyes a view draws, where each eye sits beside the
// viewpoint and how its projection is shifted and squeezed.
#pragma once

#include "framework/utility/vectors.h"

struct StereoEye
{
	float Offset = 0;       // in interpupillary distances, negative for the left eye
	float AspectFactor = 1; // scales the projection's width

	// The eye's signed distance from the viewpoint in metres (vr_ipd, vr_swap_eyes).
	double SignedDistance() const;
	// The projection of the eye (column by column): a plain perspective for the middle eye, an
	// asymmetric frustum converging at vr_screendist for the others, or an orthographic box.
	void BuildProjection(float *m, bool orthographic, float fov, float ratio, float fovratio) const;
	// How far the eye stands from the viewpoint, in map units, for a view of this yaw (degrees):
	// sideways, to the right for a positive distance.
	DVector3 ViewOffset(double yaw) const;
};

struct StereoMode
{
	int EyeCount = 1;
	float WeaponScale = 1; // the share of the screen's width the weapon layer's projection covers
	StereoEye Eyes[2];

	// The projection of the screen-space layers of a view (the weapon): a box of the screen's
	// height and its width divided by WeaponScale, centred.
	void WeaponProjection(float *m, int width, int height) const;
};

// The layout a view draws with: mono unless it goes to the screen in the hardware mode.
const StereoMode &SelectStereoMode(bool toscreen);
// The layout of one vr_mode value (negative and unknown values are mono).
const StereoMode &StereoModeOf(int mode);
