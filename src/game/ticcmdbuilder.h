// The local tic command builder: every local tic the console player's held buttons, key turning,
// mouse motion and pending requests become one TicCmd; requests that are not movement (pause,
// crouch, centring the view...) are written into the net command stream of the same tic.
#pragma once

#include <cstdint>

#include "simulation/records/gameglobals.h"
#include "simulation/records/usercmd.h"

// The button bits of a UserCmd.
enum EUserCmdButton : uint32_t
{
	BT_ATTACK = 0x1,
	BT_USE = 0x2,
	BT_JUMP = 0x4,
	BT_CROUCH = 0x8,
	BT_TURN180 = 0x10,
	BT_ALTATTACK = 0x20,
	BT_RELOAD = 0x40,
	BT_ZOOM = 0x80,
	BT_SPEED = 0x100,
	BT_STRAFE = 0x200,
	BT_MOVERIGHT = 0x400,
	BT_MOVELEFT = 0x800,
	BT_BACK = 0x1000,
	BT_FORWARD = 0x2000,
	BT_RIGHT = 0x4000,
	BT_LEFT = 0x8000,
	BT_LOOKUP = 0x10000,
	BT_LOOKDOWN = 0x20000,
	BT_MOVEUP = 0x40000,
	BT_MOVEDOWN = 0x80000,
	BT_SHOWSCORES = 0x100000,
	BT_USER1 = 0x200000,
	BT_USER2 = 0x400000,
	BT_USER3 = 0x800000,
	BT_USER4 = 0x1000000,
	BT_RUN = 0x2000000,
};

// Turning and looking since the last command, as 32-bit binary angles.
extern int32_t LocalViewAngle; // LocalViewPitch is with the game globals
extern bool LocalTurnFromKeys;
extern int32_t turnkeytics;
extern float mousemovex, mousemovey;
extern int32_t forwardsteps[2], sidesteps[2];

// Requests the next built command consumes.
extern bool pendingland, pendingpause, pendingturn180;

class AActor;
// An item the console player asked to use or drop, by its inventory number; or, for a use, the
// whole inventory.
struct FPendingItem
{
	bool Pending = false;
	bool All = false;
	uint32_t InventoryID = 0;
	// A null item leaves no request.
	void Set(AActor *item);
	void SetAll();
};
extern FPendingItem pendingitemuse, pendingitemdrop;
extern int32_t pendingitemdropamount; // -1: the item's own amount
// Drops every request and the turning and mouse motion not yet sent: a level is entered afresh.
void G_ClearPendingInput();

// Builds the console player's command of localtic into cmd.
void G_BuildLocalTicCmd(TicCmd *cmd);
// amount as a 16.16 angle step, wrapped to 32 bits.
int32_t ScaleLocalTurn(int amount);
void AddLocalViewPitch(int amount, bool mouse);
void AddLocalViewAngle(int amount, bool mouse);
// The pitch step of the mouse and joystick, which the title level ignores.
void AddLocalViewPitchUnlessTitle(int amount, bool mouse);
// Whether the "mlook" and "strafe" buttons are held (the mouse hook reads them).
bool G_MouseLookHeld();
bool G_StrafeHeld();
const TicCmd &GetZeroTicCmd();
// A rule that forbids spying ends it: every player looks through their own body again.
void G_EndForbiddenSpying();
