// The table through which the engine-agnostic layers reach behaviour of the game and of later
// subsystems (which game is running, what to refresh when the language changes). The game
// fills the entries at start-up; until it does, every entry is null and callers skip the step.
#pragma once

struct SystemCallbacks
{
	// True when the name is that of the running game ("ifgame" conditions and the filter
	// column of LANGUAGE lumps). Null: such entries and rows are skipped.
	bool (*CheckGame)(const char *gamename);
	// Called by the "language" CVar after the string table and the fonts were switched, with
	// the new value; the game refreshes the texts it caches.
	void (*LanguageChanged)(const char *language);
	// Re-chooses the language-neutral fonts for the current language (the 2D layer's
	// V_UpdateGenericUI), given the value of "ui_generic".
	void (*UpdateGenericUI)(bool generic);
	// The cheat gate: true when cheats are refused (prints its own message when printmsg).
	bool (*CheckCheatmode)(bool printmsg, bool singleplayeronly);
};

// Zero-initialised, so usable from any static initialiser.
inline SystemCallbacks sysCallbacks;
