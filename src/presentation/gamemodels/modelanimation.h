// The time arithmetic of model drawing: where a decoupled animation stands at a time, how far a
// state has run towards the next one, and the turn of a rotating model with its clock that
// stands still while the game is paused.
#pragma once

struct FModelAnimation;

// Where an animation stands: `inter` from frame1 towards frame2.
struct FModelFrameInterp
{
	float inter = 0;
	int frame1 = 0;
	int frame2 = 0;
};

// The frame position itself is ModelAnimationFrame (simulation/records/actor.h).
// The frame position split into the two frames and the fraction between them; answers the position
// rounded up.
double ModelAnimationFrameInterp(const FModelAnimation &anim, double time, FModelFrameInterp &out);
// Before the animation's start tic the previous one still blends in: `blend` is how far (0 to 1)
// and the frames are those of the start; from the start on `blend` is -1.
double ModelAnimationFrameBlend(const FModelAnimation &anim, double time, FModelFrameInterp &out,
                                float &blend);
// How far a state of `stateTics` has run with `remainingTics` left and `ticFraction` of the
// current tic gone; -1 (no interpolation) when more tics remain than the state has.
double ModelStateFraction(int stateTics, int remainingTics, double ticFraction);

// The rotation of `rotating` models: `rate` turns every 200 tics. While paused the clock keeps
// the time at which the pause began.
class FModelRotationClock
{
public:
	// The angle in degrees for the time `now` (tics with the fraction).
	double Angle(double now, bool paused, float rate);

private:
	double Held = 0; // 0 = not held
};
