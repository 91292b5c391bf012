// Model animation time: decoupled animations' frames from the level time, state interpolation
// and the rotation of rotating models.
#include "presentation/gamemodels/modelanimation.h"

#include <algorithm>
#include <cmath>

#include "simulation/records/actor.h"

// Turns times into drawing positions: a fractional animation position becomes two frames and a
// fraction, and state progress and model rotation are worked out from tics.
// ModelAnimationFrameBlend builds on ModelAnimationFrameInterp, and only FModelRotationClock keeps
// anything between calls.
double ModelAnimationFrameInterp(const FModelAnimation &anim, double time, FModelFrameInterp &out)
{
	bool looped = false;
	const double v = ModelAnimationFrame(anim, time, &looped);
	out.frame1 = int(std::floor(v));
	out.inter = float(v - out.frame1);
	out.frame2 = int(std::ceil(v));
	const int first = looped ? anim.loopFrame : int(anim.startFrame);
	// Once looped, position 20.5 with lastFrame 20 and loopFrame 5 blends frame 20 towards frame
	// 5.
	if (out.frame1 < first) out.frame1 = anim.lastFrame;
	if (out.frame2 > anim.lastFrame) out.frame2 = first;
	return std::ceil(v);
}

double ModelAnimationFrameBlend(const FModelAnimation &anim, double time, FModelFrameInterp &out,
                                float &blend)
{
	if (time < anim.startTic)
	{
		// With startTic 100 and switchOffset 10, time 95 gives (95 - 90) / 10 = 0.5.
		blend = anim.switchOffset > 0
		            ? float((time - (anim.startTic - anim.switchOffset)) / anim.switchOffset)
		            : 1.f;
		return ModelAnimationFrameInterp(anim, anim.startTic, out);
	}
	blend = -1;
	return ModelAnimationFrameInterp(anim, time, out);
}

double ModelStateFraction(int stateTics, int remainingTics, double ticFraction)
{
	if (stateTics < remainingTics || stateTics <= 0) return -1;
	return (stateTics - remainingTics + ticFraction) / stateTics;
}

double FModelRotationClock::Angle(double now, bool paused, float rate)
{
	double t = now;
	if (paused)
	{
		if (Held == 0) Held = now;
		t = Held;
	}
	else
	{
		Held = 0;
	}
	if (std::fabs(rate) <= 1e-10) return 0;
	// At rate 1, t = 250 is 1.25 turns, which leaves 90 degrees.
	const double q = t / (200.0 / rate);
	return (q - std::floor(q)) * 360.0;
}
