// What the game menus need of the game flow, which sits above them: filled by the game when it
// installs the menus; an empty entry does nothing (or answers as written beside it).
#pragma once

#include "framework/utility/fstring.h"

class FSerializer;
struct FStrifeDialogueReply;
struct player_t;

struct FGameMenuFlow
{
	// A new game with the class (null: none chosen), episode and skill at the next tic.
	void (*DeferedInitNew)(const char *playerClass, int episode, int skill) = nullptr;
	// The running game is one the player may save (false without a hook).
	bool (*UserGame)() = nullptr;
	// The level forbids saving.
	bool (*LevelNoSave)() = nullptr;
	void (*RequestSave)(const char *file, const char *description) = nullptr;
	void (*RequestLoad)(const char *file, bool hidden) = nullptr;
	FString (*SaveDirectory)() = nullptr;
	FString (*BuildSavegamePath)(const char *name) = nullptr;
	bool (*CheckSaveGameWads)(FSerializer &info, bool print) = nullptr;
	void (*DoQuickSave)() = nullptr;
	void (*ReturnToTitle)() = nullptr;
	// Ends a demo being recorded.
	void (*CheckDemoStatus)() = nullptr;
	bool (*ShiftHeld)() = nullptr;
	bool (*HudHidden)() = nullptr;
	void (*ToggleHud)() = nullptr;
	bool (*IsMenuPaused)() = nullptr;
	void (*SetViewSize)(int blocks) = nullptr;
	// Reads the configuration file's settings again.
	void (*ReloadConfig)() = nullptr;
	// Sets the game action that starts the queued new game.
	void (*StartNewGameAction)() = nullptr;
	// The loaded IWAD's file name.
	FString (*IwadFileName)() = nullptr;
	// The console player's user information.
	void (*SetUserColor)(int color) = nullptr;
	void (*SetUserColorSet)(int set) = nullptr;
	void (*SetUserPlayerClass)(const char *name) = nullptr;
	void (*SetUserSkin)(int skin) = nullptr;
	// The conversation menu's reply, sent as the net command (page -1 ends the talk, -2 lets the
	// speaker go); and whether a reply is left out for the player.
	void (*SendConversationReply)(int page, int reply) = nullptr;
	bool (*ShouldSkipReply)(const FStrifeDialogueReply *reply, player_t *player) = nullptr;
};

extern FGameMenuFlow GameMenuFlow;
