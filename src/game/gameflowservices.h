// What the game flow calls through slots: the joystick, and (from the menus' own header) the
// screen-job runner. Each slot starts on a null implementation with which a game runs headless:
// the joystick stands still.
#pragma once

#include <cstdint>

#include "common/utility/fstring.h"
#include "common/utility/name.h"
#include "common/utility/services/serviceslot.h"
#include "menus/screenjobservice.h"
#include "records/usercmd.h"

struct FLevelLocals;

// The joystick's five axes, each in -1..1.
enum EJoystickAxis
{
	JOYAXIS_Yaw,
	JOYAXIS_Pitch,
	JOYAXIS_Forward,
	JOYAXIS_Side,
	JOYAXIS_Up,
	NUM_JOYAXIS,
};

class FJoystickService
{
public:
	virtual ~FJoystickService() = default;
	// Reads the devices; the main loop does it once for every game tic that passed.
	virtual void Poll() = 0;
	virtual void GetAxes(float axes[NUM_JOYAXIS]) = 0;
};

class FNullJoystickService : public FJoystickService
{
public:
	void Poll() override {}
	void GetAxes(float axes[NUM_JOYAXIS]) override
	{
		for (int i = 0; i < NUM_JOYAXIS; i++)
			axes[i] = 0.f;
	}
};

inline constinit FNullJoystickService NullJoystickService;
inline constinit TServiceSlot<FJoystickService> JoystickService{NullJoystickService};
