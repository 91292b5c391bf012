// Joysticks: every SDL joystick present at start-up is one SDLInputJoystick behind the
// device-neutral IJoystickConfig that the joystick menu and scripts read and change. Each pass of
// the main loop polls the enabled devices: positions become the five analogue game axes, and a
// dead zone crossed or a hat pressed becomes a key ("Axis1Plus", "POV1Up") that binds like a key.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FConfigFile;
struct _SDL_Joystick;

class IJoystickConfig
{
public:
	virtual ~IJoystickConfig() = default;

	virtual FString GetName() = 0;
	virtual float GetSensitivity() = 0;
	virtual void SetSensitivity(float scale) = 0;
	virtual int GetNumAxes() = 0;
	virtual float GetAxisDeadZone(int axis) = 0;
	virtual int GetAxisMap(int axis) = 0;
	virtual const char *GetAxisName(int axis) = 0;
	virtual float GetAxisScale(int axis) = 0;
	virtual void SetAxisDeadZone(int axis, float deadZone) = 0;
	virtual void SetAxisMap(int axis, int gameAxis) = 0;
	virtual void SetAxisScale(int axis, float scale) = 0;
	virtual bool GetEnabled() = 0;
	virtual void SetEnabled(bool enabled) = 0;
	virtual bool AllowsEnabledInBackground() = 0;
	virtual bool GetEnabledInBackground() = 0;
	virtual void SetEnabledInBackground(bool enabled) = 0;
	virtual bool SensitivityIsDefault() = 0;
	virtual bool AxisDeadZoneIsDefault(int axis) = 0;
	virtual bool AxisMapIsDefault(int axis) = 0;
	virtual bool AxisScaleIsDefault(int axis) = 0;
	virtual void ResetToDefaults() = 0;
	virtual FString GetConfigId() = 0;
};

// The five game axes the tic builder reads.
constexpr int JOYSTICK_GAME_AXES = 5;

struct JoyAxisState
{
	FString name;
	float deadZone = 0.25f;
	float scale = 1.0f;
	int mappedAxis = -1;
	double position = 0;
	uint8_t buttonBits = 0;
};

// One device of the layer's list: an SDL joystick, or a test's stand-in for one.
class IInputJoystick : public IJoystickConfig
{
public:
	// Reads the device's axes and hats and posts the key changes.
	virtual void Poll() = 0;
	// What this device adds to the game axes.
	virtual void AddAxes(float axes[JOYSTICK_GAME_AXES]) = 0;
};

class SDLInputJoystick : public IInputJoystick
{
public:
	// Opens SDL's joystick `sdlIndex`; IsOpen tells whether it did.
	explicit SDLInputJoystick(int sdlIndex);
	// Saves the settings when the device is open, and closes it.
	~SDLInputJoystick() override;

	bool IsOpen() const { return Handle != nullptr; }
	void Poll() override;
	void AddAxes(float axes[JOYSTICK_GAME_AXES]) override;

	FString GetName() override;
	float GetSensitivity() override { return Sensitivity; }
	void SetSensitivity(float scale) override { Sensitivity = scale; }
	int GetNumAxes() override { return AxisCount + 2 * HatCount; }
	float GetAxisDeadZone(int axis) override;
	int GetAxisMap(int axis) override;
	const char *GetAxisName(int axis) override;
	float GetAxisScale(int axis) override;
	void SetAxisDeadZone(int axis, float deadZone) override;
	void SetAxisMap(int axis, int gameAxis) override;
	void SetAxisScale(int axis, float scale) override;
	bool GetEnabled() override { return Enabled; }
	void SetEnabled(bool enabled) override { Enabled = enabled; }
	bool AllowsEnabledInBackground() override { return false; }
	bool GetEnabledInBackground() override { return false; }
	void SetEnabledInBackground(bool) override {}
	bool SensitivityIsDefault() override { return Sensitivity == 1.0f; }
	bool AxisDeadZoneIsDefault(int axis) override;
	bool AxisMapIsDefault(int axis) override;
	bool AxisScaleIsDefault(int axis) override;
	void ResetToDefaults() override;
	FString GetConfigId() override;

private:
	bool ValidAxis(int axis) const { return axis >= 0 && unsigned(axis) < Axes.Size(); }

	int SdlIndex;
	_SDL_Joystick *Handle = nullptr;
	float Sensitivity = 1.0f;
	bool Enabled = true;
	TDynArray<JoyAxisState> Axes;
	int AxisCount = 0;
	int HatCount = 0;
};

// The game axis pseudo-axis `axis` drives by default: strafe, forward, none, turn, look; none
// from the sixth on.
int Joy_DefaultAxisMap(int axis);

// Starts SDL's joystick subsystem and opens every joystick there is; called once by main.
void I_StartJoystickLayer();
// Deletes every joystick (saving its settings) and stops the joystick subsystem.
void I_ShutdownInput();
// Appends a device to the list, which owns it from then on (I_ShutdownInput deletes it).
void I_AddJoystick(IInputJoystick *device);
// Every joystick in SDL's order, its settings loaded from the game configuration.
void I_ListJoysticks(TDynArray<IJoystickConfig *> &out);
// Writes the current settings of every joystick whose settings were read into the game
// configuration, as shutting the layer down does; a configuration saved while the layer runs
// keeps what the menu changed.
void I_StoreJoystickSettings();
// The five game axes, all 0 while use_joystick is off.
void I_GetJoystickAxes(float axes[JOYSTICK_GAME_AXES]);
// Polls the enabled joysticks while use_joystick is on; once per main-loop pass.
void I_PollInputDevices();
// The number of joysticks the layer opened.
int I_JoystickCount();

bool Joy_LoadConfig(IJoystickConfig *joy);
void Joy_SaveConfig(IJoystickConfig *joy);
bool Joy_SelectConfigSection(IJoystickConfig *joy, bool create, FConfigFile *config);
// The value past the dead zone, scaled back to -1..1; `bits` gets 1 (positive) or 2 (negative)
// when the dead zone is reached, 0 inside it.
double Joy_ApplyDeadZone(double value, double deadZone, uint8_t *bits);
// The directions a stick points to: 1 +x, 2 -x, 4 +y, 8 -y; diagonals press two.
uint8_t Joy_StickToDirections(double x, double y);
// Posts a key press or release of `baseKey` + i for each of the `count` bits that changed.
void Joy_PostButtonChanges(uint8_t oldBits, uint8_t newBits, int count, int baseKey);
void Joy_PostButtonChangesFromKeys(uint8_t oldBits, uint8_t newBits, int count, const int *keys);
