// The builder of the console player's tic commands and the game's input commands.
#include "game/ticcmdbuilder.h"

#include "game/savegame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/platform/joystick.h"
#include "framework/console/buttons.h"
#include "framework/console/cvars.h"
#include "simulation/records/actor.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/actors/actorscriptfields.h"
#include "framework/console/dispatch.h"
#include "game/gameflowservices.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "game/ticrunner.h"
#include "framework/utility/services/statusbarservice.h"
#include "presentation/hud/hudmessages.h"
#include "simulation/records/dmflags.h"
#include "simulation/gamesound/doomsoundengine.h"

EXTERN_CVAR(Int, dmflags);

// Turning gathered since the last command, in 1/65536 parts of the command's yaw unit. The upper
// 16 bits go into the command, then the sum is cleared.
int32_t LocalViewAngle = 0;
// Tells which device made the last turn that was not zero: true for keys and joystick, false for
// the mouse.
bool LocalTurnFromKeys = false;
int32_t turnkeytics = 0;
float mousemovex = 0, mousemovey = 0;
// Index 0 walks and 1 runs. The turbo variable rewrites both tables, and forwardsteps[1] is also
// the limit for forward and side movement in a built command.
int32_t forwardsteps[2] = {0x19, 0x32}, sidesteps[2] = {0x18, 0x28};
// One-shot requests: a console command raises them and the next built command consumes them.
bool pendingland = false, pendingpause = false, pendingturn180 = false;
FPendingItem pendingitemuse, pendingitemdrop;
// The value -1 stands for a drop command that named no amount.
int32_t pendingitemdropamount = -1;

namespace
{
	const int32_t lookstep[2] = {450, 512};
	const int32_t flystep[2] = {256, 768};
	const TicCmd zeroticcmd;
	constexpr int GameState_TitleLevelValue = 7;

	void ClampTurnSpeed(FIntCVar &self)
	{
		if (self <= 0) self = 1;
	}
} // namespace

CUSTOM_CVAR(Int, turnspeedwalkfast, 640, CVF_Archive | CVF_GlobalConfig, "turn speed walking")
{
	ClampTurnSpeed(self);
}
CUSTOM_CVAR(Int, turnspeedsprintfast, 1280, CVF_Archive | CVF_GlobalConfig, "turn speed running")
{
	ClampTurnSpeed(self);
}
CUSTOM_CVAR(Int, turnspeedwalkslow, 320, CVF_Archive | CVF_GlobalConfig, "turn speed walking, first tics")
{
	ClampTurnSpeed(self);
}
CUSTOM_CVAR(Int, turnspeedsprintslow, 320, CVF_Archive | CVF_GlobalConfig, "turn speed running, first tics")
{
	ClampTurnSpeed(self);
}

CVAR(Bool, cl_run, true, CVF_Archive | CVF_GlobalConfig, "run unless the speed button is held");
CVAR(Bool, freelook, true, CVF_Archive | CVF_GlobalConfig, "mouse vertical motion looks");
CVAR(Bool, lookstrafe, false, CVF_Archive | CVF_GlobalConfig, "mouse and joystick turning strafes");
CVAR(Float, m_forward, 1.f, CVF_Archive | CVF_GlobalConfig, "mouse forward scale");
CVAR(Float, m_side, 2.f, CVF_Archive | CVF_GlobalConfig, "mouse strafe scale");
CUSTOM_CVAR(Float, turbo, 100.f, CVF_NoInitCall, "move speed in percent")
{
	if (self < 10.f)
	{
		self = 10.f;
	}
	else if (self > 255.f)
	{
		// The limit matters for the 16-bit move fields: a normal run step of 50 at 255 percent
		// becomes 127, and 127 shifted left by 8 is 32512, which still fits a signed 16-bit value.
		self = 255.f;
	}
	else
	{
		// Fractions are cut off: at 150 percent a step of 25 becomes 37, not 37.5.
		const double scale = double(float(self)) * 0.01;
		for (int i = 0; i < 2; i++)
		{
			forwardsteps[i] = int32_t(gameinfo.normforwardmove[i] * scale);
			sidesteps[i] = int32_t(gameinfo.normsidemove[i] * scale);
		}
	}
}

namespace
{
	// In table order: index = run + 2 x slow. The CVar pointers exist only once registered.
	FIntCVar *TurnSpeed(int index)
	{
		FIntCVar *const speeds[4] = {turnspeedwalkfast, turnspeedsprintfast, turnspeedwalkslow,
		                             turnspeedsprintslow};
		// There is no range check, so callers must pass 0 to 3.
		return speeds[index];
	}

	// The game's buttons by their table index, looked up once.
	struct FButtonIndexes
	{
		int Attack, Use, Jump, Crouch, AltAttack, Reload, Zoom, Speed, Strafe, MoveRight, MoveLeft, Back,
		    Forward, Right, Left, LookUp, LookDown, MoveUp, MoveDown, ShowScores, User1, User2, User3, User4,
		    KLook, MLook;
	};

	const FButtonIndexes &Buttons()
	{
		// Built on the first call and kept for the rest of the run, so the button names must be in
		// place before anything here asks for a button.
		static const FButtonIndexes indexes = []
		{
			auto find = [](const char *name)
			{
				for (int i = 0; i < 32; i++)
					if (strcmp(GameButtonNames[i], name) == 0) return i;
				// A name that is not in the table yields -1, which Held and
				// PressedSinceLastCommand treat as a button that is up.
				return -1;
			};
			// The values are matched to the members by position, so this order must stay the same
			// as the declaration's.
			return FButtonIndexes{find("attack"),    find("use"),       find("jump"),     find("crouch"),
			                      find("altattack"), find("reload"),    find("zoom"),     find("speed"),
			                      find("strafe"),    find("moveright"), find("moveleft"), find("back"),
			                      find("forward"),   find("right"),     find("left"),     find("lookup"),
			                      find("lookdown"),  find("moveup"),    find("movedown"), find("showscores"),
			                      find("user1"),     find("user2"),     find("user3"),    find("user4"),
			                      find("klook"),     find("mlook")};
		}();
		return indexes;
	}

	bool Held(int index)
	{
		return index >= 0 && index < ButtonTable.NumButtons() && ButtonTable.GetButton(index)->IsDown;
	}

	bool PressedSinceLastCommand(int index)
	{
		return index >= 0 && index < ButtonTable.NumButtons() && ButtonTable.GetButton(index)->JustPressed;
	}

	bool InTitleLevel()
	{
		return gamestate == GameState_TitleLevelValue;
	}

	int16_t ShiftedMove(int value)
	{
		// Shifting as unsigned keeps negative moves well defined: -50 becomes 0xCE00, which reads
		// back as -12800, or -50 times 256.
		return int16_t(uint16_t(uint32_t(value) << 8));
	}

	int32_t WrapAdd(int32_t a, int32_t b)
	{
		// Signed overflow is undefined in C++, so the sum is made unsigned; an angle may wrap past
		// a full circle.
		return int32_t(uint32_t(a) + uint32_t(b));
	}

	// The integer next to v away from zero. An axis outside -1..1 (or not a number) from a broken
	// device is taken at the nearest end, so every product stays a small integer.
	int Outward(float v)
	{
		// NaN is the one value unequal to itself. For ordinary values the rounding lets a slight
		// push of the stick count: 0.3 gives 1 and -0.3 gives -1, while 0 stays 0.
		if (!(v == v)) return 0;
		const float rounded = v > 0.f ? std::ceil(v) : std::floor(v);
		return int(rounded);
	}

	float AxisValue(float v)
	{
		if (!(v == v)) return 0.f;
		return v > 1.f ? 1.f : v < -1.f ? -1.f : v;
	}

	// The console player's body, null without one.
	AActor *ConsolePawn()
	{
		return AActor::Checked(players[consoleplayer].mo);
	}

	// The item of the console player's inventory of that class, or of a subclass of it.
	AActor *FindOwnItem(const char *name, bool subclass)
	{
		AActor *pawn = ConsolePawn();
		if (pawn == nullptr) return nullptr;
		FName type(name, true);
		// A typed word that is not a known name ends the search here, before the inventory is
		// looked at.
		if (type == NAME_None) return nullptr;
		return pawn->FindInventoryByName(type, subclass);
	}

	// A "true" word, or a number other than 0.
	bool SubclassWord(const char *word)
	{
		// atoi gives 0 for text that is not a number, so "2" counts as true and "yes" as false.
		return strcasecmp(word, "true") == 0 || atoi(word) != 0;
	}
} // namespace

const TicCmd &GetZeroTicCmd()
{
	return zeroticcmd;
}

namespace
{
	// The step times a scale, truncated, and held to the 32-bit range.
	int32_t ScaledStep(int32_t step, double scale)
	{
		// The work is done in double because converting an out-of-range or NaN value straight to
		// an integer is undefined.
		const double v = std::trunc(double(step) * scale);
		if (std::isnan(v)) return 0;
		return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
	}
} // namespace

// Shifts an amount into the upper 16 bits of a step and applies the weapon's zoom: 640 becomes
// 41943040, and a single scale of 0.5 brings that to 20971520, which the command sees as 320.
int32_t ScaleLocalTurn(int amount)
{
	// Through 64 bits: a turn speed of 32768 or more would overflow the 16.16 step.
	int32_t step = int32_t(uint32_t(uint64_t(int64_t(amount) * 65536)));
	// A zoomed weapon slows the turn; a dead player's view turns freely.
	player_t &me = players[consoleplayer];
	if (me.playerstate == PST_DEAD) return step;
	AActor *weapon = AActor::Checked(me.ReadyWeapon);
	if (weapon == nullptr) return step;
	static const FName nameFOVScale("FOVScale"), nameLookScale("LookScale");
	// The two scales multiply, so 0.5 and 0.5 leave a quarter of the turn. A scale of 0 or less is
	// skipped and does not stop the turn.
	for (const FName &name : {nameFOVScale, nameLookScale})
	{
		const double scale = ActorScriptDouble(weapon, name, 0);
		if (scale > 0) step = ScaledStep(step, scale);
	}
	return step;
}

bool G_MouseLookHeld()
{
	return Held(Buttons().MLook);
}

bool G_StrafeHeld()
{
	return Held(Buttons().Strafe);
}

// A positive amount turns right, which lowers the angle. A step of zero leaves LocalTurnFromKeys
// alone, so an idle device does not claim the turn.
void AddLocalViewAngle(int amount, bool mouse)
{
	if (InTitleLevel()) return;
	const int32_t step = ScaleLocalTurn(amount);
	LocalViewAngle = WrapAdd(LocalViewAngle, -step);
	if (step != 0) LocalTurnFromKeys = !mouse;
}

void AddLocalViewPitchUnlessTitle(int amount, bool mouse)
{
	if (!InTitleLevel()) AddLocalViewPitch(amount, mouse);
}

void AddLocalViewPitch(int amount, bool mouse)
{
	const int32_t a = ScaleLocalTurn(amount);
	// DF_NOFREELOOK wins over everything; DF_ALLOWFREELOOK only lifts a ban set by the level.
	const int flags = *dmflags;
	const bool levelForbids = CurrentLevel != nullptr && (CurrentLevel->flags & LEVEL_FREELOOK_NO);
	if ((flags & DF_NOFREELOOK) || (!(flags & DF_ALLOWFREELOOK) && levelForbids))
	{
		// Pitch gathered earlier for this command is thrown away too, not just the new amount.
		LocalViewPitch = 0;
		if (a != 0) LocalTurnFromKeys = !mouse;
		return;
	}
	if (a == 0) return;
	// Unlike the angle, pitch must not wrap, or looking far up would flip to looking down. The
	// 64-bit sum is held to 0x78000000 either way, which is 30720 in the command.
	const int64_t sum = int64_t(LocalViewPitch) + a;
	if (a > 0)
		LocalViewPitch = sum > 0x78000000 ? 0x78000000 : int32_t(sum);
	else
		LocalViewPitch = sum < -0x78000000 ? -0x78000000 : int32_t(sum);
	LocalTurnFromKeys = !mouse;
}

// Turns the current buttons, axes, mouse motion and pending requests into one command. It consumes
// what it reads: view sums, mouse motion, press marks and requests are cleared on the way, so a
// second call for the same tic would miss them.
void G_BuildLocalTicCmd(TicCmd *cmd)
{
	const FButtonIndexes &b = Buttons();
	*cmd = zeroticcmd;
	const int dup = dupfactor > 0 ? dupfactor : 1;
	// With a dup of 2, tics 74 and 75 share one entry: both divide to 37, which is slot 1 of the
	// 36.
	cmd->consistency = consistencytable[consoleplayer][(localtic / dup) % 36];

	// The speed button inverts cl_run: with cl_run on, holding it walks.
	const int run = (Held(b.Speed) != bool(*cl_run)) ? 1 : 0;
	const bool strafe = Held(b.Strafe);
	int side = 0, forward = 0, fly = 0;
	const bool title = InTitleLevel();

	if (Held(b.Right) || Held(b.Left))
		turnkeytics += dup;
	else
		turnkeytics = 0;
	if (strafe)
	{
		if (Held(b.Right)) side += sidesteps[run];
		if (Held(b.Left)) side -= sidesteps[run];
	}
	else if (!title)
	{
		// The first five tics of a held turn key use the slow speeds, so a tap turns finely. With
		// the default values a walking player turns by 320 up to a count of 5 and by 640 from 6
		// on. A dup of 2 counts 2, 4, 6, so the third command is already fast.
		const int speed = *TurnSpeed(run + (turnkeytics <= 5 ? 2 : 0));
		if (Held(b.Right))
		{
			const int32_t step = ScaleLocalTurn(speed);
			LocalViewAngle = WrapAdd(LocalViewAngle, -step);
			if (step != 0) LocalTurnFromKeys = true;
		}
		if (Held(b.Left))
		{
			const int32_t step = ScaleLocalTurn(-speed);
			LocalViewAngle = WrapAdd(LocalViewAngle, -step);
			if (step != 0) LocalTurnFromKeys = true;
		}
	}

	if (!title)
	{
		if (Held(b.LookUp)) AddLocalViewPitch(lookstep[run], false);
		if (Held(b.LookDown)) AddLocalViewPitch(-lookstep[run], false);
	}
	if (Held(b.MoveUp)) fly = flystep[run];
	if (Held(b.MoveDown)) fly -= flystep[run];

	// With this button held, forward and back tilt the view instead of moving the player; in a
	// title level they then do neither.
	if (Held(b.KLook))
	{
		if (!title)
		{
			if (Held(b.Forward)) AddLocalViewPitch(lookstep[run], false);
			if (Held(b.Back)) AddLocalViewPitch(-lookstep[run], false);
		}
	}
	else
	{
		if (Held(b.Forward)) forward = forwardsteps[run];
		if (Held(b.Back)) forward -= forwardsteps[run];
	}
	// Adds to what the turn keys gave while strafing, so both together can reach 80 at the default
	// run step of 40. The limit further down cuts that to 50.
	if (Held(b.MoveRight)) side += sidesteps[run];
	if (Held(b.MoveLeft)) side -= sidesteps[run];

	struct ButtonBit
	{
		int Index;
		uint32_t Bit;
	};
	// These bits report the raw buttons, whatever the strafe and look modes made of them above.
	const ButtonBit bits[] = {
	    {b.Attack, BT_ATTACK},       {b.Use, BT_USE},
	    {b.Jump, BT_JUMP},           {b.Crouch, BT_CROUCH},
	    {b.AltAttack, BT_ALTATTACK}, {b.Reload, BT_RELOAD},
	    {b.Zoom, BT_ZOOM},           {b.Speed, BT_SPEED},
	    {b.Strafe, BT_STRAFE},       {b.MoveRight, BT_MOVERIGHT},
	    {b.MoveLeft, BT_MOVELEFT},   {b.Back, BT_BACK},
	    {b.Forward, BT_FORWARD},     {b.Right, BT_RIGHT},
	    {b.Left, BT_LEFT},           {b.LookUp, BT_LOOKUP},
	    {b.LookDown, BT_LOOKDOWN},   {b.MoveUp, BT_MOVEUP},
	    {b.MoveDown, BT_MOVEDOWN},   {b.ShowScores, BT_SHOWSCORES},
	    {b.User1, BT_USER1},         {b.User2, BT_USER2},
	    {b.User3, BT_USER3},         {b.User4, BT_USER4},
	};
	// A click shorter than a tic (pressed and released in two drains between two commands) still
	// reaches the command it fell in, once.
	for (const ButtonBit &bit : bits)
	{
		if (Held(bit.Index) || PressedSinceLastCommand(bit.Index)) cmd->ucmd.buttons |= bit.Bit;
		if (bit.Index >= 0 && bit.Index < ButtonTable.NumButtons())
			ButtonTable.GetButton(bit.Index)->JustPressed = false;
	}
	// BT_SPEED tells that the button is down, BT_RUN that the player really runs after cl_run is
	// counted in.
	if (Held(b.Speed) != bool(*cl_run)) cmd->ucmd.buttons |= BT_RUN;

	float axes[NUM_JOYAXIS];
	// The axis reader fills the whole array, so its idea of the axis count must match the size
	// declared here.
	static_assert(int(NUM_JOYAXIS) == JOYSTICK_GAME_AXES);
	I_GetJoystickAxes(axes);
	for (float &axis : axes)
		axis = AxisValue(axis);
	// The turning axis replaces the side axis rather than adding to it, and is then zeroed so the
	// same push does not also turn the player.
	if (strafe || (Held(b.MLook) && *lookstrafe))
	{
		axes[JOYAXIS_Side] = axes[JOYAXIS_Yaw];
		axes[JOYAXIS_Yaw] = 0.f;
	}
	if (Held(b.MLook))
	{
		axes[JOYAXIS_Pitch] = axes[JOYAXIS_Forward];
		axes[JOYAXIS_Forward] = 0.f;
	}
	if (axes[JOYAXIS_Pitch] != 0.f)
		AddLocalViewPitchUnlessTitle(Outward(axes[JOYAXIS_Pitch] * 2048.f), false);
	if (axes[JOYAXIS_Yaw] != 0.f && !title)
	{
		// The factor is negative because a positive axis value means left: 0.5 gives -640, the
		// same as a walking player's left key at full speed. The side axis is subtracted below for
		// the same reason.
		const int32_t step = ScaleLocalTurn(Outward(axes[JOYAXIS_Yaw] * -1280.f));
		LocalViewAngle = WrapAdd(LocalViewAngle, -step);
		if (step != 0) LocalTurnFromKeys = true;
	}
	side -= Outward(float(sidesteps[run]) * axes[JOYAXIS_Side]);
	forward += Outward(float(forwardsteps[run]) * axes[JOYAXIS_Forward]);
	const int upmove = Outward(2048.f * axes[JOYAXIS_Up]) + fly;

	if (!Held(b.MLook) && !*freelook) forward += int(std::nearbyint(double(float(*m_forward)) * mousemovey));
	if (strafe || *lookstrafe) side += int(std::nearbyint(double(float(*m_side)) * mousemovex));
	// Cleared even when neither line above used it; otherwise motion made while looking would turn
	// into a sudden move once the mode changes.
	mousemovex = 0;
	mousemovey = 0;

	// Takes the upper 16 bits, so a sum of 41943040 is sent as 640. The fraction below them is
	// dropped with the reset and not carried into the next command.
	cmd->ucmd.pitch = int16_t(uint32_t(LocalViewPitch) >> 16);
	cmd->ucmd.yaw = int16_t(uint32_t(LocalViewAngle) >> 16);
	LocalViewPitch = 0;
	LocalViewAngle = 0;

	if (pendingland)
	{
		pendingland = false;
		// Replaces any flying movement of this tic. Stick and keys together reach at most 2816
		// either way, so this value cannot arise from ordinary flying.
		cmd->ucmd.upmove = -32768;
	}
	else
	{
		cmd->ucmd.upmove = int16_t(upmove);
	}

	// The forward run step limits sideways movement as well, which lets combined strafing exceed
	// the plain side step but not the forward run.
	const int limit = forwardsteps[1];
	forward = forward > limit ? limit : forward < -limit ? -limit : forward;
	side = side > limit ? limit : side < -limit ? -limit : side;
	cmd->ucmd.forwardmove = ShiftedMove(cmd->ucmd.forwardmove + forward);
	cmd->ucmd.sidemove = ShiftedMove(cmd->ucmd.sidemove + side);

	if (pendingturn180)
	{
		pendingturn180 = false;
		cmd->ucmd.buttons |= BT_TURN180;
	}
	// From here on requests go into the net stream as their own messages instead of into the
	// command's fields.
	if (pendingpause)
	{
		pendingpause = false;
		Net_WriteInt8(NetPause);
	}
	if (savependingsend)
	{
		savependingsend = false;
		Net_WriteInt8(NetSaveGame);
		Net_WriteString(requestedsavefile.GetText());
		// The names are copied before the request is cleared below, so they remain known after the
		// message has gone out.
		sentsavefile = requestedsavefile;
		sentsavetitle = requestedsavetitle;
		Net_WriteString(requestedsavetitle.GetText());
		requestedsavefile = "";
	}
	if (pendingitemuse.Pending)
	{
		if (pendingitemuse.All)
		{
			Net_WriteInt8(NetInvUseAll);
		}
		else
		{
			Net_WriteInt8(NetInvUse);
			// Sends the inventory number rather than a pointer, which would mean nothing on
			// another machine.
			Net_WriteInt32(int32_t(pendingitemuse.InventoryID));
		}
		pendingitemuse = FPendingItem();
	}
	if (pendingitemdrop.Pending)
	{
		Net_WriteInt8(NetInvDrop);
		Net_WriteInt32(int32_t(pendingitemdrop.InventoryID));
		Net_WriteInt32(pendingitemdropamount);
		pendingitemdrop = FPendingItem();
	}
}

// Drops input that has not reached a command yet. The drop amount can stay, since it is read only
// with a pending drop and the drop command sets it anew.
void G_ClearPendingInput()
{
	pendingitemuse = FPendingItem();
	pendingitemdrop = FPendingItem();
	mousemovex = mousemovey = 0;
	pendingland = pendingturn180 = pendingpause = false;
	LocalViewAngle = LocalViewPitch = 0;
}

void FPendingItem::Set(AActor *item)
{
	// The request keeps the item's inventory number, not the item: a collection between the
	// command and the next built tic may free it.
	*this = FPendingItem();
	// The reset above has already happened, so asking for an item the player does not have also
	// cancels an earlier request.
	if (item == nullptr) return;
	Pending = true;
	InventoryID = item->InventoryID;
}

void FPendingItem::SetAll()
{
	*this = FPendingItem();
	Pending = true;
	All = true;
}

// ---- the game's input commands ----

CCMD(turnspeeds)
{
	if (argv.argc() <= 1)
	{
		Printf("Current turn speeds:\n");
		for (int i = 0; i < 4; i++)
			Printf("\x1c"
			       "H %s: \x1c"
			       "D %d\n",
			       TurnSpeed(i)->GetName(), int(*TurnSpeed(i)));
		return;
	}
	// Declared outside the loop because its final value, one more than the number of speeds given,
	// decides below which ones are derived. Arguments after the fourth are ignored.
	int i;
	for (i = 1; i <= 4 && i < argv.argc(); i++)
	{
		*TurnSpeed(i - 1) = atoi(argv[i]);
	}
	// Missing speeds follow from the given ones: "turnspeeds 600" leaves i at 2 and sets 1200 for
	// running, then 300 for both slow speeds. The order matters, as the last line reads the slow
	// walking speed just set.
	if (i <= 2) *turnspeedsprintfast = int(*turnspeedwalkfast) * 2;
	if (i <= 3) *turnspeedwalkslow = int(*turnspeedwalkfast) / 2;
	if (i <= 4) *turnspeedsprintslow = int(*turnspeedwalkslow);
}

CCMD(land)
{
	pendingland = true;
}

CCMD(pause)
{
	pendingpause = true;
}

CCMD(turn180)
{
	pendingturn180 = true;
}

CCMD(crouch)
{
	Net_WriteInt8(NetCrouch);
}

// A totally frozen player keeps the view a script left them with.
CCMD(centerview)
{
	if (consoleplayer >= 0 && consoleplayer < MAXPLAYERS &&
	    (players[consoleplayer].cheats & CF_TOTALLYFROZEN))
		return;
	Net_WriteInt8(NetCenterView);
}

CCMD(invuseall)
{
	pendingitemuse.SetAll();
}

CCMD(use)
{
	if (argv.argc() < 2 || ConsolePawn() == nullptr) return;
	pendingitemuse.Set(FindOwnItem(argv[1], argv.argc() > 2 && SubclassWord(argv[2])));
}

// Hexen's quick use: the pawn's script picks the flechette its class throws.
CCMD(useflechette)
{
	AActor *pawn = ConsolePawn();
	if (pawn == nullptr) return;
	VMFunction *choose = pawn->GetClass()->FindFunctionByName(FName("GetFlechetteItem"));
	if (choose == nullptr) return;
	void *item = nullptr;
	VMValue self(static_cast<const void *>(pawn));
	// The script's result is written into item through this return slot, so item must outlive the
	// call.
	VMReturn ret(&item);
	VMCall(choose, &self, 1, &ret, 1);
	auto *object = static_cast<DObject *>(item);
	// The result comes from a script, so null, destroyed and non-actor objects are all turned away
	// before the cast.
	if (object != nullptr && !object->IsDestroyed() && object->IsKindOf(RUNTIME_CLASS(AActor)))
		pendingitemuse.Set(static_cast<AActor *>(object));
}

CCMD(drop)
{
	if (argv.argc() < 2 || ConsolePawn() == nullptr) return;
	// The subclass word is the third argument here, after the amount, so it can be given only
	// together with an amount.
	pendingitemdrop.Set(FindOwnItem(argv[1], argv.argc() > 3 && SubclassWord(argv[3])));
	pendingitemdropamount = argv.argc() > 2 ? atoi(argv[2]) : -1;
}

// ---- spying: the console player looks through another player's eyes ----

CVAR(Bool, bot_allowspy, false, 0, "deathmatch spying may also watch bots");
CVAR(Bool, chasedemo, false, 0, "a demo is watched through the chase camera");

EXTERN_CVAR(Int, dmflags2);
EXTERN_CVAR(Int, deathmatch);

namespace
{
	// The listener and the bar follow the console player's view, and the bar names whom it shows
	// where that may be someone else.
	void FollowConsoleCamera(int shown)
	{
		// Reads the camera from the player, so callers must set it before they call this.
		S_UpdateSounds(players[consoleplayer].camera);
		StatusBarService->CallAttachToPlayer(shown);
		if (demoplayback || multiplayer) ST_ShowPlayerName();
	}

	// In deathmatch only teammates of the console player may be watched.
	bool IsTeammateOfConsolePlayer(int other)
	{
		AActor *me = AActor::Checked(players[consoleplayer].mo);
		AActor *them = AActor::Checked(players[other].mo);
		return me != nullptr && them != nullptr && me->isTeammate(them);
	}

	// Mode 0 returns to the player's own view, 1 goes to the next player and 2 to the previous
	// one.
	void ChangeSpyTarget(int mode)
	{
		if (gamestate != GameState_Level) return;
		player_t &me = players[consoleplayer];
		AActor *camera = AActor::Checked(me.camera);
		if (camera == nullptr) return; // nothing to look away from
		if (camera->player == nullptr)
		{
			// A camera that is not a player is given up through the net stream, not changed here;
			// during a demo nothing is written.
			if (!demoplayback) Net_WriteInt8(NetRevertCamera);
			return;
		}
		if (*dmflags2 & DF2_DISALLOWSPYING) return;
		const bool dm = *deathmatch != 0 && !demoplayback;
		// The player's own view is the answer for a cancel, and also when the search comes round
		// without finding anyone.
		int chosen = consoleplayer;
		if (mode != 0)
		{
			// Adding MAXPLAYERS - 1 steps back by one without a negative remainder: with 8 slots,
			// slot 0 leads to 7.
			const int step = mode == 1 ? 1 : MAXPLAYERS - 1;
			// The loop needs no end condition: a step of one either way visits each slot in turn
			// and so must meet consoleplayer.
			for (int i = int(camera->player - players);;)
			{
				i = (i + step) % MAXPLAYERS;
				if (i == consoleplayer) break;
				if (!playeringame[i]) continue;
				if (!dm || IsTeammateOfConsolePlayer(i) || (*bot_allowspy && players[i].Bot != nullptr))
				{
					chosen = i;
					break;
				}
			}
		}
		me.camera = AActor::Checked(players[chosen].mo);
		FollowConsoleCamera(chosen);
	}
} // namespace

void G_EndForbiddenSpying()
{
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		player_t &p = players[i];
		// A camera already on the player's own body is left alone, even when both are null; a
		// destroyed body falls through and is looked up again.
		if (p.camera == p.mo && (p.camera == nullptr || !p.camera->IsDestroyed())) continue;
		p.camera = AActor::Checked(p.mo);
		// The listener and the bar are the console's; another player's camera is only data.
		if (i == consoleplayer) FollowConsoleCamera(i);
	}
}

CCMD(spynext)
{
	ChangeSpyTarget(1);
}

CCMD(spyprev)
{
	ChangeSpyTarget(2);
}

CCMD(spycancel)
{
	ChangeSpyTarget(0);
}
