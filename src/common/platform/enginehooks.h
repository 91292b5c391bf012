// The record of callbacks through which the shared layers ask the game for answers (is a network
// game running, may the mouse be captured, what goes into a crash report...). The game's main
// unit fills it from its own constant table at start-up (d_main.cpp); every entry may be null and
// its callers then do without it.
#pragma once

#include <cstddef>

#include "fstring.h"

struct InputEventData;
struct IntRect;
class FConfigFile;
class FRenderState;
class FGameTexture;

// 34 entries in a fixed order; the slot number of each is part of the contract. Every entry
// starts null, so a table names only the slots it fills.
struct FEngineHooks
{
	// 0: offers an input event to the game; true when the game took it.
	bool (*Responder)(const InputEventData *event) = nullptr;
	// 1: the menus, the console, the chat line or a UI event handler want the input.
	bool (*WantGuiCapture)() = nullptr;
	// 2: the title page or the title level is showing.
	bool (*IsTitleState)() = nullptr;
	// 3: a network game is running.
	bool (*NetGameRunning)() = nullptr;
	// 4: a script event handler wants the system mouse.
	bool (*HandlersRequireMouse)() = nullptr;
	// 5: the game state and mouse_capturemode allow capturing the mouse.
	bool (*MouseCaptureAllowed)() = nullptr;
	// 6: writes the crash report text into buffer (at most size - 2 characters, always
	// terminated), each line begun with `prefix`. Runs inside a signal handler.
	void (*WriteCrashInfo)(char *buffer, size_t size, const char *prefix) = nullptr;
	// 7: plays a start-up sound by name.
	void (*StartupCue)(const char *name) = nullptr;
	// 8: the special user-interface font is in use, so the screen must be at least 640x400.
	bool (*NeedsLargeMinimum)() = nullptr;
	// 9: texture filtering is off (the software render mode).
	bool (*IsSoftwareRenderMode)() = nullptr;
	// 10: the screen size changed.
	void (*ScreenResized)() = nullptr;
	// 11: the 3D view window inside the screen.
	IntRect (*ViewWindowRect)() = nullptr;
	// 12: the location header of a benchmark report.
	FString (*GetBenchmarkHeader)() = nullptr;
	// 13: dims the screen behind a menu.
	void (*DimScreenForMenu)() = nullptr;
	// 14: the name of a player slot.
	const char *(*PlayerNameOf)(int player) = nullptr;
	// 15: true when a posted event is used up before it reaches the queue.
	bool (*FilterPostedEvent)(InputEventData *event) = nullptr;
	// 16: a filter or game name applies to the running game.
	bool (*IsGameNamed)(const char *name) = nullptr;
	// 17: the menus were closed.
	void (*NotifyMenusClosed)() = nullptr;
	// 18: a named menu option ("ReadThis", "Swapmenu") is on.
	bool (*IsMenuOptionSet)(const char *option) = nullptr;
	// 19: the console changed its state.
	void (*ConsoleStateChanged)(int state) = nullptr;
	// 20: a renderer's texture binding; true when the hook handled it.
	bool (*TextureBindHook)(FRenderState &state, FGameTexture *&texture, int &useKind, int &scaleFlags,
	                        int &clampMode, int &translation, int &overrideShader) = nullptr;
	// 21: reserved for the fonts.
	void (*FontHook)() = nullptr;
	// 22: switch to the full-screen console.
	void (*RequestFullConsole)() = nullptr;
	// 23: a cutscene ended without being played; the flag's low byte picks the locked kind.
	void (*CutsceneSkipped)(int flag) = nullptr;
	// 24: forces a wipe of the given type at the next state change.
	void (*ForceWipe)(int type) = nullptr;
	// 25: cheats are refused (a message has been printed).
	bool (*CheatsBlocked)(bool printMessage) = nullptr;
	// 26: the status bar's scaling changed.
	void (*StatusBarScaleChanged)(int scale, int aspect) = nullptr;
	// 27: a menu is about to open by name; false when the hook handled it (it may change the name).
	bool (*PrepareMenuOpen)(FString *name, int parameter) = nullptr;
	// 28: a menu was activated.
	void (*NotifyMenusActivated)(bool makeSound) = nullptr;
	// 29: the language changed.
	void (*LanguageChanged)() = nullptr;
	// 30: a menu item is drawn as a graphic rather than localised text.
	bool (*OkForLocalization)(int texture, const char *text) = nullptr;
	// 31: the game's configuration object, or null.
	FConfigFile *(*GetGameConfig)() = nullptr;
	// 32: escape goes past the menus.
	bool (*EscapeBypassesMenus)() = nullptr;
	// 33: maps a custom translation id.
	int (*MapTranslation)(int id) = nullptr;
};

// The global record; all null until the game copies its table in.
inline FEngineHooks EngineHooks{};
