// The one table through which the shared layers (console, input, video, 2D, menus, status bar
// core) ask the game: 34 entries in a fixed order, each null until the game's start-up fills it
// (D_InstallEngineHooks), and every caller tests an entry before it calls it. It sits here, the
// lowest library all its callers link, so that none of them reaches up into the game. Entries
// 3, 6, 25, 29 and 31 are answered through the game session service
// (services/gamesessionservice.h), which the same layers already ask; their places stay empty
// here rather than hold a second way to the same answer.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"

struct InputEventData;
struct IntRect;
class FRenderState;
class FGameTexture;

struct FEngineHooks
{
	// 0: offers an input event to the game; true when it took it. Null: the game takes no event.
	bool (*Responder)(const InputEventData *event) = nullptr;
	// 1: menus, console, chat or a UI event handler want the input as GUI events. Null: no.
	bool (*WantGuiCapture)() = nullptr;
	// 2: a title page or a title map is showing. Null: no.
	bool (*IsTitleState)() = nullptr;
	// 3: whether a network game runs (asked through the session service's NetGame).
	// 4: a script event handler wants the system mouse. Null: none does.
	bool (*HandlersRequireMouse)() = nullptr;
	// 5: the game state and mouse_capturemode allow the mouse to be captured. Null: never.
	bool (*MouseCaptureAllowed)() = nullptr;
	// 6: the crash report's text (asked through the session service's WriteCrashInfo).
	// 7: plays a start screen's sound by name, at full volume without attenuation. Null: silence.
	void (*StartupCue)(const char *name) = nullptr;
	// 8: whether the screen must be at least 640 x 400: the generic user-interface font is what
	// the screen's text uses now (a menu, the console, a multiplayer game). Null counts as yes.
	bool (*NeedsLargeMinimum)() = nullptr;
	// 9: texture filtering is off because a software render mode runs; for the render back ends.
	// Null: filtering as the settings say.
	bool (*IsSoftwareRenderMode)() = nullptr;
	// 10: the game re-fits the status bar and the automap to a new screen size. Null: nothing
	// re-fits.
	void (*ScreenResized)() = nullptr;
	// 11: the 3D view window inside the screen. Null: the whole screen.
	IntRect (*ViewWindowRect)() = nullptr;
	// 12: the benchmark report's first lines: the map, the view and the frame rate. Null: no map
	// header.
	FString (*GetBenchmarkHeader)() = nullptr;
	// 13: dims the screen behind a menu. Null: no dim.
	void (*DimScreenForMenu)() = nullptr;
	// 14: a player's name, for the network start window. Null: no names.
	const char *(*PlayerNameOf)(int player) = nullptr;
	// 15: true drops a posted event before it is queued (the game may change it, e.g. use up
	// mouse motion as turning). Null: every event is queued whole.
	bool (*FilterPostedEvent)(InputEventData *event) = nullptr;
	// 16: whether the running game has this name (MENUDEF's ifgame). Null: never.
	bool (*IsGameNamed)(const char *name) = nullptr;
	// 17: the last menu closed. Null (this game sets none): nothing happens.
	void (*NotifyMenusClosed)() = nullptr;
	// 18: whether a MENUDEF `ifoption` name holds for the game. Null: only the platform's names.
	bool (*IsMenuOptionSet)(const char *option) = nullptr;
	// 19: the console's state changed (1 on the title screens, 2 opening, 3 closing). Null: no
	// notice.
	void (*ConsoleStateChanged)(int state) = nullptr;
	// 20: binds a texture for a model renderer (all but the render state in and out); true when
	// it handled the binding. Null: the renderer binds it itself.
	bool (*TextureBindHook)(FRenderState &state, FGameTexture *&texture, int useKind, int &scaleFlags,
	                        int &clampMode, int &translation, int &overrideShader) = nullptr;
	// 21: a glyph-building font made a glyph texture from a source texture. Null: nothing to do.
	void (*FontCharacterHook)(FGameTexture *source, FGameTexture *glyph) = nullptr;
	// 22: switches to the full-screen console. Null: the console only opens.
	void (*RequestFullConsole)() = nullptr;
	// 23: a cutscene runner was validated: the cutscene game state starts (locked: the console
	// cannot leave it). Null: the state stays as it is.
	void (*StartCutscene)(bool locked) = nullptr;
	// 24: a script asked a transition of a wipe type. Null: no wipe.
	void (*SetTransition)(int type) = nullptr;
	// 25: whether cheats are refused (asked through the session service's CheckCheatmode).
	// 26: a HUD scale setting changed; the game re-fits the status bar and sets the view up again.
	// Null: only the view is set up again.
	void (*StatusBarScaleChanged)() = nullptr;
	// 27: runs before a menu opens by name; may change the name; false when it handled the
	// request. Null: every menu opens as named.
	bool (*PrepareMenuOpen)(FName *name, int param) = nullptr;
	// 28: a menu was activated (with or without its sound). Null: no activation sound.
	void (*NotifyMenusActivated)(bool makeSound) = nullptr;
	// 29: the language changed (told through the session service's LanguageChanged).
	// 30: whether a menu may show the graphic for the text (the game menus' answer, also the
	// script native TexMan.OkForLocalization's). Null: the text is shown.
	bool (*OkForLocalization)(int texture, const char *text) = nullptr;
	// 31: the configuration file (asked through the session service's GameConfig).
	// 32: true lets the escape key pass the console and the menus to the game. Null (this game
	// sets none): escape goes to the console and the menus.
	bool (*EscapeBypassesMenus)() = nullptr;
	// 33: maps a translation id read from a savegame to the one loaded now. Null: ids stay.
	int32_t (*TranslationRemapHook)(int32_t translation) = nullptr;
};

inline FEngineHooks EngineHooks;
