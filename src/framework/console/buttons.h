// Action buttons: the held inputs of the game (moving, attacking, automap panning...). The
// executor presses and releases them for the words "+name" and "-name"; key bindings do it per
// key, so a button stays down while any key holding it is down. The game reads them by index.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

struct FActionButton
{
	static constexpr int MaxKeys = 6;
	static constexpr uint16_t ConsoleKey = 0xFFFF; // the pseudo key of a press not made by a key

	uint16_t HeldBy[MaxKeys]; // keys now holding the button; 0 is a free slot
	bool IsDown;
	bool JustPressed;  // went down since the triggers were last cleared
	bool JustReleased; // was released since then
	bool KeepOnReset;  // ResetButtonStates leaves it held
	void (*OnPress)();
	void (*OnRelease)();

	// The key 0 means the console, a script or a file. True when the button has just gone down.
	bool PressKey(int key);
	// True when the button has just come up. A release with key 0 lets go of every key.
	bool ReleaseKey(int key);
};

class FActionButtons
{
public:
	// Rebuilds the table from the game's names, in index order; every button starts released.
	void Initialize(const char *const *names, int count);
	// The button's index, or -1; names are matched ignoring case and are never added to the name
	// table. A length of -1 takes a zero-terminated name.
	int FindButtonIndex(const char *name, int length = -1) const;
	FActionButton *FindButton(const char *name, int length = -1);
	FActionButton *GetButton(int index) { return &Buttons[index]; }
	const FString &GetName(int index) const { return Names[index]; }
	int NumButtons() const { return int(Buttons.Size()); }

	void ClearTriggers();
	// Releases every button without KeepOnReset and clears all triggers (focus loss, chat, menus).
	void ResetButtonStates();
	// Prints "+name" and "-name" of the buttons matching the pattern (null: all); returns the count.
	int ListActionCommands(const char *pattern);
	void AddCompletions();

	TDynArray<FActionButton> Buttons;
	TDynArray<FString> Names;
	TMap<FName, int32_t> Index;
};

extern FActionButtons ButtonTable;

// The game's 32 buttons, in the index order it addresses them by.
extern const char *const GameButtonNames[32];
