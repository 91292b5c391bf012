// What the game flow calls through a slot: (from the menus' own header) the screen-job runner;
// and the game's names of the joystick's axes.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/services/serviceslot.h"
#include "presentation/menus/screenjobservice.h"
#include "simulation/records/usercmd.h"

struct FLevelLocals;

// The joystick's five axes, each in -1..1, as the tic builder reads them from the platform's
// joystick layer.
enum EJoystickAxis
{
	JOYAXIS_Yaw,
	JOYAXIS_Pitch,
	JOYAXIS_Forward,
	JOYAXIS_Side,
	JOYAXIS_Up,
	NUM_JOYAXIS,
};
