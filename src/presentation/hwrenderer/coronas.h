// Coronas: glows drawn over the finished view at the centre of light-emitting things (those of
// the "Corona" class and its descendants), fading in while nothing stands between them and the
// eye and out while something does.
#pragma once

#include "framework/console/cvars.h"

EXTERN_CVAR(Bool, gl_coronas);

class AActor;

// A corona's fade, 0 to 1, as the last corona pass that saw it left it. The fades are the
// renderer's own: play state never holds them, so how often a view is drawn leaves the game
// untouched.
double HW_CoronaFade(const AActor *actor);
// The fade as the pass of distance-to-eye and fade would draw it: the thing's alpha times its fade,
// weakened near the eye and towards the corona's reach `range`.
double HW_CoronaAlpha(double alpha, double fade, double distance, double range);
