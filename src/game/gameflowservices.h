// The game flow's names of the joystick's axes, which the tic builder reads.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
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
