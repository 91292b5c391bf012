// The joystick options menu, rebuilt from its template "JoystickOptionsDefaults" for the
// connected devices.
#pragma once

#include "framework/platform/joystick.h"
#include "framework/utility/dynarray.h"

// The devices the menu lists now; the platform owns them.
extern TDynArray<IJoystickConfig *> Joysticks;
// Where the device list comes from; tests put fakes in its place.
extern void (*MenuJoystickSource)(TDynArray<IJoystickConfig *> &out);

// Rebuilds "JoystickOptions"; the entry of `selected` (or of the last device) is chosen, and an
// open configuration menu of a device no longer present closes.
void M_UpdateJoystickMenu(IJoystickConfig *selected);
