// Key bindings: every key, mouse button, joystick control and pad control has a code from 1 to
// 451; a table maps codes to command text. A press runs the bound text; the release of a "+"
// binding runs it again with "-", which holds and lets go of the action buttons. Bindings that
// game data or scripts made are marked unsafe: they run in the unsafe context and are never
// written to the configuration as the user's own.
#pragma once

#include <cstdint>

#include "framework/console/commandline.h"
#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FConfigFile;

constexpr int NUM_KEYS = 452;

// One input event as the input layer queues it: type 1 key down and 2 key up (data1 the key
// code, data2 the character the key types, 0 for none), type 4 a console (GUI) event with its
// subtype (1 key down, 2 repeat, 4 character, 10 paste of the selection, 16/17 wheel) and data3
// the modifier bits (1 Shift, 2 Ctrl).
struct InputEventData
{
	uint8_t type = 0;
	uint8_t subtype = 0;
	int16_t data1 = 0;
	int16_t data2 = 0;
	int16_t data3 = 0;
	// Mouse motion, scaled by the sensitivities: fractions of a step are kept, so a slow mouse
	// under a low sensitivity still turns.
	float x = 0;
	float y = 0;
};

enum EInputEventType
{
	EV_KeyDown = 1,
	EV_KeyUp = 2,
	EV_Mouse = 3, // x and y the motion
	EV_GUI = 4,
};

// A GUI event as the scripts' UiEvent takes it (the menus' and the UI processors' handlers): its
// layout is that script struct's. Mouse events carry the position in screen pixels, key events
// their GUI key code, character events the character typed.
struct FUiEvent
{
	int32_t Type = 0;
	FString KeyString;
	int32_t KeyChar = 0;
	int32_t MouseX = 0, MouseY = 0;
	bool IsShift = false, IsCtrl = false, IsAlt = false;
	explicit FUiEvent(const InputEventData &event);
};

// Any other event as the scripts' InputEvent takes it (event handlers, menus, the screen jobs'
// runner): its layout is that script struct's.
struct FInputEvent
{
	int32_t Type = 0;
	int32_t KeyScan = 0;
	FString KeyString;
	int32_t KeyChar = 0;
	int32_t MouseX = 0, MouseY = 0;
	explicit FInputEvent(const InputEventData &event);
};

// The code for a name ("#n" for any number n), 0 when none. The configuration form also takes
// "LeftBracket", "RightBracket", "Equals", "KP-Equals" and "Key_n".
int KeyCodeForName(const char *name);
int KeyCodeForConfigName(const char *name);
// The key under which a configuration file stores the code; every code reads back as itself.
const char *ConfigNameForKey(int code);
// The code's name, or "Key_" and the number.
const char *KeyDisplayName(int code);

class FKeyBindings
{
public:
	void SetBind(int code, const char *command, bool unsafe = false);
	void SetBindByKeyName(const char *keyName, const char *command, bool unsafe = false);
	void UnbindKeyByName(const char *keyName);
	void UnbindKey(int code);
	void UnbindAll();
	void RunBindCommand(FCommandLine &argv, const char *title);
	void BindIfUnused(const char *keyName, const char *command);
	// Without a filter writes every binding of the user's own into the configuration's current
	// section (the keys a filtered write already placed are left out once and then forgotten);
	// with one, only the keys bound to that command, remembering them.
	void ArchiveBindings(FConfigFile *config, const char *filter = nullptr);
	int GetKeysForCommand(const char *command, int *first, int *second) const;
	TDynArray<int> GetAllKeysForCommand(const char *command) const;
	void UnbindACommand(const char *command);
	const FString &GetBinding(int code) const { return Binds[code]; }
	bool IsUnsafe(int code) const { return (UnsafeBits[code >> 5] >> (code & 31)) & 1; }

private:
	void SetUnsafe(int code, bool unsafe);

	FString Binds[NUM_KEYS];
	uint32_t UnsafeBits[(NUM_KEYS + 31) / 32] = {};
	// Keys that a filtered ArchiveBindings wrote into a key section.
	uint32_t ArchivedBits[(NUM_KEYS + 31) / 32] = {};
};

extern FKeyBindings Bindings;
extern FKeyBindings DoubleBindings;
extern FKeyBindings AutomapBindings;

FString NameKeys(int first, int second);
FString NameAllKeys(const TDynArray<int> &codes, bool colors);

void UnbindAllTables();
// Reads one binding file; `unsafe` marks what it binds as game data's, not the user's.
void ReadBindingLump(int lump, bool override, bool unsafe);
// The same over text (the fuzzer and tests read bytes that are no lump).
void ReadBindingText(const char *name, const char *text, size_t length, bool override, bool unsafe);
void LoadBindingFiles(const char *presetFile);
void LoadPresetBindings();
void C_SetDefaultBindings();
// Runs the binding of a key event; true when the event was used.
bool C_HandleKeyBinding(const InputEventData *event, FKeyBindings *binds, FKeyBindings *doubleBinds);

// True while the chat line is open (the chat input installs it); mouse and pad keys then do
// nothing.
extern bool (*BindingChatOpen)();

// The table of a number, as the configuration file stores them: 0 normal, 1 double-click, 2
// automap (any other number: the normal one).
FKeyBindings *C_BindingTable(int table);
// The table a script's binding object stands for (Bindings or AutomapBindings); anything else is
// taken for the normal one.
FKeyBindings *C_ScriptBindingTable(void *bindings);
