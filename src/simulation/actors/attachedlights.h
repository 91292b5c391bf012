// The lights attached to actors (attachedlights.cpp): the script actions behind A_AttachLight,
// A_AttachLightDef and A_RemoveLight, and the natives of DynamicLight actors.
#pragma once

#include "framework/utility/name.h"
#include "framework/utility/vectors.h"

class AActor;
class FLightDefaults;
struct FLightSource;

// Each sets the actor's pending-light mark and returns true, or false when the name or the
// definition is unknown; the lights change at the actor's next update.
bool P_AttachLight(AActor *self, FName lightName, int type, int color, int radius1, int radius2, int flags,
                   const DVector3 &offset, double param, double spotInner, double spotOuter,
                   double spotPitch);
bool P_AttachLightDef(AActor *self, FName lightName, FName defName);
bool P_RemoveLight(AActor *self, FName lightName);

void DynamicLight_DeactivateLights(AActor *self);
void DynamicLight_SetOffset(AActor *self, const DVector3 &offset);
