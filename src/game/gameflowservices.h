// What the game flow calls through slots: the demo recorder and player, the joystick, and (from
// the menus' own header) the screen-job runner. Each slot starts on a null implementation with
// which a game runs headless: no demo runs and the joystick stands still.
#pragma once

#include <cstdint>

#include "common/utility/fstring.h"
#include "common/utility/name.h"
#include "common/utility/services/serviceslot.h"
#include "menus/screenjobservice.h"
#include "records/usercmd.h"

struct FLevelLocals;

// The demo recorder and player: the per-tic body reader and writer and the status check that ends
// a playing or recording demo.
class FDemoService
{
public:
	virtual ~FDemoService() = default;
	// Reads the player's command of this tic from the demo body, onto cmd.
	virtual void ReadTic(UserCmd *cmd, int player) = 0;
	// Appends the player's command of this tic (and the net commands of its slot) to the body.
	virtual void WriteTic(TicCmd *newcmd, int player, int slot) = 0;
	// Ends a playing demo, finishes a recording; true when a demo was running.
	virtual bool CheckStatus() = 0;
};

class FNullDemoService : public FDemoService
{
public:
	void ReadTic(UserCmd *, int) override {}
	void WriteTic(TicCmd *, int, int) override {}
	bool CheckStatus() override { return false; }
};

inline constinit FNullDemoService NullDemoService;
inline constinit TServiceSlot<FDemoService> DemoService{NullDemoService};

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
