// The SDL joysticks, their polling into keys and game axes, and their settings in the game
// configuration ("Joy:" and the device id, only the values that differ from the defaults).
#include "framework/platform/joystick.h"

#include <SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/platform/eventqueue.h"
#include "framework/platform/input.h"
#include "framework/utility/configfile.h"
#include "framework/utility/services/gamesessionservice.h"

// Read at every poll and every axis query but not at start-up: joysticks are opened even while
// this is off, so switching it on takes effect at the next pass without a restart.
CVAR(Bool, use_joystick, false, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall,
     "enables input from the joystick if it is present");

namespace
{
	// Must equal the initial deadZone in JoyAxisState: ResetToDefaults leaves that initial value
	// in place, while AxisDeadZoneIsDefault compares with this one to decide what is saved.
	constexpr float DefaultDeadZone = 0.25f;
	// Kept above zero because Joy_ApplyDeadZone counts a value equal to the dead zone as past it;
	// with a dead zone of 0, an axis at rest would hold its plus key down.
	constexpr float MinimumDeadZone = 0.000001f;
	constexpr int DefaultAxisMaps[5] = {3, 2, -1, 0, 1};

	// Null until the layer starts or a device is added.
	TDynArray<IInputJoystick *> *JoystickList = nullptr;
	// Only a layer that started SDL's joystick subsystem stops it.
	bool SdlJoysticksStarted = false;
	// The devices whose settings were read from the configuration; one that never was holds
	// defaults, which would overwrite the settings it has there.
	std::unordered_set<IInputJoystick *> SettingsRead;

	// A setting read from the file: NaN and infinities leave the default.
	bool ReadFloat(const char *text, float &out)
	{
		if (text == nullptr) return false;
		const double value = strtod(text, nullptr);
		// The limit lies just below the largest float, so the narrowing below cannot overflow.
		if (!std::isfinite(value) || std::fabs(value) > 3.0e38) return false;
		out = float(value);
		return true;
	}
} // namespace

int Joy_DefaultAxisMap(int axis)
{
	return axis >= 0 && axis < 5 ? DefaultAxisMaps[axis] : -1;
}

// ---- the device ----

SDLInputJoystick::SDLInputJoystick(int sdlIndex) : SdlIndex(sdlIndex)
{
	Handle = SDL_JoystickOpen(sdlIndex);
	if (Handle == nullptr) return;
	AxisCount = SDL_JoystickNumAxes(Handle);
	HatCount = SDL_JoystickNumHats(Handle);
	if (AxisCount < 0) AxisCount = 0;
	if (HatCount < 0) HatCount = 0;
	// Needs both counts set first, since it creates one axis state for each of GetNumAxes.
	ResetToDefaults();
}

SDLInputJoystick::~SDLInputJoystick()
{
	if (Handle == nullptr) return;
	// A device whose settings were never read (a run that ended before the menus were built)
	// holds only defaults, and saving them would erase the settings it has in the file.
	if (SettingsRead.count(this) != 0) Joy_SaveConfig(this);
	SettingsRead.erase(this);
	SDL_JoystickClose(Handle);
}

FString SDLInputJoystick::GetName()
{
	const char *name = Handle != nullptr ? SDL_JoystickName(Handle) : nullptr;
	return name != nullptr ? FString(name) : FString();
}

float SDLInputJoystick::GetAxisDeadZone(int axis)
{
	return ValidAxis(axis) ? Axes[axis].deadZone : DefaultDeadZone;
}

int SDLInputJoystick::GetAxisMap(int axis)
{
	return ValidAxis(axis) ? Axes[axis].mappedAxis : -1;
}

const char *SDLInputJoystick::GetAxisName(int axis)
{
	return ValidAxis(axis) ? Axes[axis].name.GetText() : "";
}

float SDLInputJoystick::GetAxisScale(int axis)
{
	return ValidAxis(axis) ? Axes[axis].scale : 1.0f;
}

void SDLInputJoystick::SetAxisDeadZone(int axis, float deadZone)
{
	if (!ValidAxis(axis)) return;
	// Tested before the clamping because NaN fails both comparisons below and would be stored.
	if (!std::isfinite(deadZone)) deadZone = DefaultDeadZone;
	if (deadZone < MinimumDeadZone) deadZone = MinimumDeadZone;
	if (deadZone > 1.0f) deadZone = 1.0f;
	Axes[axis].deadZone = deadZone;
}

void SDLInputJoystick::SetAxisMap(int axis, int gameAxis)
{
	if (ValidAxis(axis))
		Axes[axis].mappedAxis = gameAxis >= -1 && gameAxis < JOYSTICK_GAME_AXES ? gameAxis : -1;
}

void SDLInputJoystick::SetAxisScale(int axis, float scale)
{
	if (ValidAxis(axis)) Axes[axis].scale = std::isfinite(scale) ? scale : 1.0f;
}

bool SDLInputJoystick::AxisDeadZoneIsDefault(int axis)
{
	return GetAxisDeadZone(axis) == DefaultDeadZone;
}

bool SDLInputJoystick::AxisMapIsDefault(int axis)
{
	return GetAxisMap(axis) == Joy_DefaultAxisMap(axis);
}

bool SDLInputJoystick::AxisScaleIsDefault(int axis)
{
	return GetAxisScale(axis) == 1.0f;
}

void SDLInputJoystick::ResetToDefaults()
{
	Axes.Clear();
	for (int i = 0; i < GetNumAxes(); i++)
	{
		JoyAxisState axis;
		// Hats follow the real axes as x, y pairs, the order Poll writes them in. With two axes
		// and one hat, index 2 is "Hat 1 (x)" and index 3 is "Hat 1 (y)". The default maps go by
		// this combined index, so that hat's y gets the default of axis 3.
		if (i < AxisCount)
			axis.name.Format("Axis %d", i + 1);
		else
			axis.name.Format("Hat %d (%c)", (i - AxisCount) / 2 + 1, ((i - AxisCount) & 1) ? 'y' : 'x');
		axis.mappedAxis = Joy_DefaultAxisMap(i);
		Axes.Push(axis);
	}
}

FString SDLInputJoystick::GetConfigId()
{
	FString id;
	id.Format("JS:%d", SdlIndex);
	return id;
}

void SDLInputJoystick::Poll()
{
	if (Handle == nullptr) return;
	for (int i = 0; i < AxisCount; i++)
	{
		uint8_t bits = 0;
		const double raw = SDL_JoystickGetAxis(Handle, i) / 32767.0;
		Axes[i].position = Joy_ApplyDeadZone(raw, Axes[i].deadZone, &bits);
		// Axes 0 and 1 of a stick go together as one set of directions below; axes from the
		// ninth on have no keys.
		if (AxisCount == 1 || (i >= 2 && i <= 7))
		{
			// Each axis has a plus and a minus key, two codes apart from the next axis: axis 2
			// uses 416 and 417. The bits are kept so that the next poll posts only what changed.
			Joy_PostButtonChanges(Axes[i].buttonBits, bits, 2, KEY_JOYAXIS1PLUS + 2 * i);
			Axes[i].buttonBits = bits;
		}
	}
	if (AxisCount > 1)
	{
		// Both positions have already passed their dead zones, so a stick at rest is exactly 0, 0
		// and presses nothing. The four directions take the codes 412 to 415, which are the key
		// pairs of axes 0 and 1, and the state of both axes is kept in Axes[0] alone.
		const uint8_t bits = Joy_StickToDirections(Axes[0].position, Axes[1].position);
		Joy_PostButtonChanges(Axes[0].buttonBits, bits, 4, KEY_JOYAXIS1PLUS);
		Axes[0].buttonBits = bits;
	}
	for (int h = 0; h < HatCount; h++)
	{
		const uint8_t state = SDL_JoystickGetHat(Handle, h);
		JoyAxisState &x = Axes[AxisCount + 2 * h];
		JoyAxisState &y = Axes[AxisCount + 2 * h + 1];
		// Up is negative, as on a stick's y axis, so a hat mapped to a game axis pushes it the
		// same way as a stick would.
		y.position = (state & SDL_HAT_UP) ? -1.0 : (state & SDL_HAT_DOWN) ? 1.0 : 0.0;
		x.position = (state & SDL_HAT_RIGHT) ? 1.0 : (state & SDL_HAT_LEFT) ? -1.0 : 0.0;
		// Four hats use up the codes 392 to 407; a fifth would start at 408, which is
		// KEY_MWHEELUP. Further hats still move their game axes.
		if (h <= 3)
		{
			// SDL's hat bits are up 1, right 2, down 4 and left 8, so the keys from the base on
			// follow that order.
			Joy_PostButtonChanges(x.buttonBits, state, 4, KEY_JOYPOV1_UP + 4 * h);
			x.buttonBits = state;
		}
	}
}

void SDLInputJoystick::AddAxes(float axes[JOYSTICK_GAME_AXES])
{
	for (int j = 0; j < GetNumAxes(); j++)
	{
		const int mapped = Axes[j].mappedAxis;
		if (mapped < 0 || mapped >= JOYSTICK_GAME_AXES) continue;
		// Subtracted, so pushing a stick up, which SDL reports as negative, raises the game axis.
		// Several axes mapped to one game axis add up, and the sum is not limited here.
		axes[mapped] -= float(Sensitivity * Axes[j].position * Axes[j].scale);
	}
}

// ---- the layer ----

void I_StartJoystickLayer()
{
	if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
	SdlJoysticksStarted = true;
	// The list may already exist, because I_AddJoystick can be called before the layer starts.
	if (JoystickList == nullptr) JoystickList = new TDynArray<IInputJoystick *>;
	const int count = SDL_NumJoysticks();
	for (int i = 0; i < count; i++)
	{
		auto *joystick = new SDLInputJoystick(i);
		if (joystick->IsOpen())
			JoystickList->Push(joystick);
		else
			delete joystick;
	}
}

void I_ShutdownInput()
{
	// The joysticks go first, since their destructors look into SettingsRead to decide on saving
	// and close their SDL handles, which needs the subsystem still running. A second call finds no
	// list and does nothing.
	if (JoystickList == nullptr) return;
	for (IInputJoystick *joystick : *JoystickList)
		delete joystick;
	delete JoystickList;
	JoystickList = nullptr;
	// Drops the pointers of deleted devices; a new device at the same address would otherwise
	// count as already read.
	SettingsRead.clear();
	if (SdlJoysticksStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
	SdlJoysticksStarted = false;
}

void I_AddJoystick(IInputJoystick *device)
{
	if (device == nullptr) return;
	if (JoystickList == nullptr) JoystickList = new TDynArray<IInputJoystick *>;
	JoystickList->Push(device);
}

int I_JoystickCount()
{
	return JoystickList != nullptr ? int(JoystickList->Size()) : 0;
}

void I_ListJoysticks(TDynArray<IJoystickConfig *> &out)
{
	out.Clear();
	if (JoystickList == nullptr) return;
	for (IInputJoystick *joystick : *JoystickList)
	{
		// Listing loads the settings anew, so axis changes not yet written by
		// I_StoreJoystickSettings give way to the file's values or the defaults. The pointers
		// handed out stay owned by the list and end with I_ShutdownInput.
		Joy_LoadConfig(joystick);
		// Marked even when the file has no section for the device: its defaults are then the right
		// state, and later changes must be saved.
		SettingsRead.insert(joystick);
		out.Push(joystick);
	}
}

void I_StoreJoystickSettings()
{
	if (JoystickList == nullptr) return;
	for (IInputJoystick *joystick : *JoystickList)
		if (SettingsRead.count(joystick) != 0) Joy_SaveConfig(joystick);
}

void I_GetJoystickAxes(float axes[JOYSTICK_GAME_AXES])
{
	// Cleared before the test below, so the caller gets zeros rather than old values when
	// joysticks are off.
	for (int i = 0; i < JOYSTICK_GAME_AXES; i++)
		axes[i] = 0;
	if (!*use_joystick || JoystickList == nullptr) return;
	// A disabled device is not polled and keeps what it last gave.
	for (IInputJoystick *joystick : *JoystickList)
		joystick->AddAxes(axes);
}

void I_PollInputDevices()
{
	if (!*use_joystick || JoystickList == nullptr) return;
	// Refreshes the state that SDL's axis and hat queries return, so it has to come before the
	// polling. It is skipped when the list holds only added devices and SDL's subsystem was not
	// started here.
	if (SdlJoysticksStarted) SDL_JoystickUpdate();
	for (IInputJoystick *joystick : *JoystickList)
	{
		if (joystick->GetEnabled()) joystick->Poll();
	}
}

// ---- the shared pieces ----

double Joy_ApplyDeadZone(double value, double deadZone, uint8_t *bits)
{
	uint8_t result = 0;
	double out = 0;
	// The rest of the range is stretched so that output starts at 0 on the edge instead of
	// jumping. With a dead zone of 0.25, 0.2 gives 0, 0.625 gives 0.5 with bit 1, and -1 gives -1
	// with bit 2.
	if (deadZone <= std::fabs(value))
	{
		if (value < 0)
		{
			out = (value + deadZone) / (1 - deadZone);
			result = 2;
		}
		else
		{
			out = (value - deadZone) / (1 - deadZone);
			result = 1;
		}
	}
	if (bits != nullptr) *bits = result;
	return out;
}

uint8_t Joy_StickToDirections(double x, double y)
{
	static const uint8_t octants[8] = {1, 5, 4, 6, 2, 10, 8, 9};
	// atan2 gives 0 for a centred stick, which would read as pointing to +x.
	if (x == 0 && y == 0) return 0;
	double angle = atan2(y, x);
	if (angle < 0) angle += 2 * M_PI;
	// Adding an eighth of pi centres each 45 degree sector on its direction, and the mask wraps
	// the last half sector back to 0. For x 0, y -1 the angle is 270 degrees, the octant 6 and the
	// result 8; at 350 degrees the division gives 8, which wraps to 0, plain +x.
	const int octant = int((angle + M_PI / 8) * (4 / M_PI)) & 7;
	return octants[octant];
}

void Joy_PostButtonChanges(uint8_t oldBits, uint8_t newBits, int count, int baseKey)
{
	if (oldBits == newBits) return;
	// Only bits that differ post an event, lowest first. Going from 1 to 5 with base 412 posts one
	// press, of key 414; key 412 stays down without a repeat.
	const uint8_t changed = oldBits ^ newBits;
	for (int i = 0; i < count; i++)
	{
		const uint8_t bit = uint8_t(1 << i);
		if ((changed & bit) == 0) continue;
		InputEventData event;
		event.type = (newBits & bit) ? EV_KeyDown : EV_KeyUp;
		event.data1 = int16_t(baseKey + i);
		D_PostEvent(&event);
	}
}

// Works as Joy_PostButtonChanges does, but for keys whose codes are not consecutive: bit i posts
// keys[i], so the table needs `count` entries.
void Joy_PostButtonChangesFromKeys(uint8_t oldBits, uint8_t newBits, int count, const int *keys)
{
	if (oldBits == newBits) return;
	const uint8_t changed = oldBits ^ newBits;
	for (int i = 0; i < count; i++)
	{
		const uint8_t bit = uint8_t(1 << i);
		if ((changed & bit) == 0) continue;
		InputEventData event;
		event.type = (newBits & bit) ? EV_KeyDown : EV_KeyUp;
		event.data1 = int16_t(keys[i]);
		D_PostEvent(&event);
	}
}

bool Joy_SelectConfigSection(IJoystickConfig *joy, bool create, FConfigFile *config)
{
	// Without a configuration, loading leaves the defaults and saving writes nothing.
	if (config == nullptr || joy == nullptr) return false;
	FString section = "Joy:";
	section += joy->GetConfigId();
	return config->SelectSection(section.GetText(), create);
}

bool Joy_LoadConfig(IJoystickConfig *joy)
{
	// The file holds only what differs from the defaults, so an absent axis key has to mean the
	// default and not whatever was set before.
	joy->ResetToDefaults();
	FConfigFile *config = GameSessionService->GameConfig();
	if (!Joy_SelectConfigSection(joy, false, config)) return false;
	if (const char *value = config->GetValue("Enabled")) joy->SetEnabled(atoi(value) != 0);
	if (joy->AllowsEnabledInBackground())
	{
		if (const char *value = config->GetValue("EnabledInBackground"))
			joy->SetEnabledInBackground(atoi(value) != 0);
	}
	float number;
	if (ReadFloat(config->GetValue("Sensitivity"), number)) joy->SetSensitivity(number);
	char key[32];
	for (int i = 0; i < joy->GetNumAxes(); i++)
	{
		// Keys count axes from 0 while the displayed names count from 1: "Axis0deadzone" belongs
		// to "Axis 1". The setter then brings the number into range.
		snprintf(key, sizeof(key), "Axis%udeadzone", unsigned(i));
		if (ReadFloat(config->GetValue(key), number)) joy->SetAxisDeadZone(i, number);
		snprintf(key, sizeof(key), "Axis%uscale", unsigned(i));
		if (ReadFloat(config->GetValue(key), number)) joy->SetAxisScale(i, number);
		snprintf(key, sizeof(key), "Axis%umap", unsigned(i));
		if (const char *value = config->GetValue(key))
		{
			const long map = strtol(value, nullptr, 10);
			// Checked while still a long, so a huge number becomes -1, no game axis, instead of
			// being cut down to some valid one.
			joy->SetAxisMap(i, map >= -1 && map <= 4 ? int(map) : -1);
		}
	}
	return true;
}

void Joy_SaveConfig(IJoystickConfig *joy)
{
	FConfigFile *config = GameSessionService->GameConfig();
	if (!Joy_SelectConfigSection(joy, true, config)) return;
	// A setting put back to its default is not written below, so its old value must be removed
	// here or the next load would bring it back.
	config->EmptyCurrentSection();
	if (!joy->GetEnabled()) config->SetValue("Enabled", "0");
	if (joy->AllowsEnabledInBackground() && joy->GetEnabledInBackground())
		config->SetValue("EnabledInBackground", "1");
	char key[32], value[32];
	if (!joy->SensitivityIsDefault())
	{
		snprintf(value, sizeof(value), "%g", double(joy->GetSensitivity()));
		config->SetValue("Sensitivity", value);
	}
	for (int i = 0; i < joy->GetNumAxes(); i++)
	{
		if (!joy->AxisDeadZoneIsDefault(i))
		{
			snprintf(key, sizeof(key), "Axis%udeadzone", unsigned(i));
			snprintf(value, sizeof(value), "%g", double(joy->GetAxisDeadZone(i)));
			config->SetValue(key, value);
		}
		if (!joy->AxisScaleIsDefault(i))
		{
			snprintf(key, sizeof(key), "Axis%uscale", unsigned(i));
			snprintf(value, sizeof(value), "%g", double(joy->GetAxisScale(i)));
			config->SetValue(key, value);
		}
		// Compared with this axis's own default: -1 is written for axis 0, whose default is 3, but
		// not for axis 2, whose default is -1.
		if (!joy->AxisMapIsDefault(i))
		{
			snprintf(key, sizeof(key), "Axis%umap", unsigned(i));
			snprintf(value, sizeof(value), "%d", joy->GetAxisMap(i));
			config->SetValue(key, value);
		}
	}
	// Selecting with `create` may have made the section just now; a device with nothing but
	// defaults leaves none behind.
	if (config->CurrentSectionIsEmpty()) config->RemoveCurrentSection();
}
