// FMenuService: what the game flow, the script natives and the MAPINFO reader need of the menus
// and the intermission and finale sequences: the menus' input, tic, frame and start-up, the
// depth of running menu code, the savegame list, and the intermission reader with its
// descriptor table. The menu subsystem installs its implementation at start-up; until then
// FNullMenuService answers as if no menu ran and no intermission reader existed.
#pragma once

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/services/serviceslot.h"

class FMapInfoParser;
struct InputEventData;

class FMenuService
{
public:
	virtual ~FMenuService() = default;

	// How deeply menu code is running right now (its script calls nest); 0 outside menu code.
	// Script natives that change user settings refuse, or mark the change, while it is 0.
	virtual int MenuCallDepth() = 0;

	// M_Responder: true when the menus took the event.
	virtual bool Responder(const InputEventData *event) = 0;
	// M_Ticker, once per game tic (also at the title).
	virtual void Ticker() = 0;
	// M_Drawer, last in the frame.
	virtual void Drawer() = 0;
	// Whether a menu wants frames drawn while the game is paused.
	virtual bool WantsAnimation() = 0;
	// Whether menu mode is on.
	virtual bool IsActive() = 0;
	// Opens the main menu (a key at the title).
	virtual void OpenMainMenu() = 0;
	virtual void ClearMenus() = 0;
	// The start-up step "M_Init": the menu classes, MENUDEF and the generated menus.
	virtual void StartUp() = 0;
	// M_ShutdownMenus, at an engine restart.
	virtual void Shutdown() = 0;
	// The joystick menu after a device change.
	virtual void UpdateJoystickMenu() = 0;
	// The savegame writer wrote a game.
	virtual void NotifyNewSave(const FString &file, const char *title, bool okForQuicksave,
	                           bool forceQuicksave) = 0;

	// Reads an `intermission` block of MAPINFO, the parser after its keyword in the new syntax;
	// false when there is no intermission reader (the MAPINFO reader then skips the block).
	virtual bool ParseIntermission(FMapInfoParser &parser) = 0;
	// Whether the string the parser just read is an end-game form of a `next` value (further
	// tokens consumed as needed); sets `descriptor` to the intermission it names, or NAME_None
	// when it is no such form. False when there is no intermission reader: the MAPINFO reader
	// then keeps the word as a map name, since the end-game forms are this reader's alone.
	virtual bool ParseEndGame(FMapInfoParser &parser, FName &descriptor) = 0;
	// Makes the intermission that shows one end picture and returns its name.
	virtual FName CreateEndPicIntermission(const char *picture) = 0;
	// Deletes every intermission descriptor.
	virtual void ClearIntermissionDescriptors() = 0;
	// FSavegameManagerBase::ClearSaveGames: the load and save menus forget the savegames they
	// listed.
	virtual void ClearSaveGames() = 0;
};

class FNullMenuService : public FMenuService
{
public:
	int MenuCallDepth() override { return 0; }
	bool Responder(const InputEventData *) override { return false; }
	void Ticker() override {}
	void Drawer() override {}
	bool WantsAnimation() override { return false; }
	bool IsActive() override { return false; }
	void OpenMainMenu() override {}
	void ClearMenus() override {}
	void StartUp() override {}
	void Shutdown() override {}
	void UpdateJoystickMenu() override {}
	void NotifyNewSave(const FString &, const char *, bool, bool) override {}
	bool ParseIntermission(FMapInfoParser &) override { return false; }
	bool ParseEndGame(FMapInfoParser &, FName &) override { return false; }
	// The name "@EndPic_" + picture, with no descriptor behind it.
	FName CreateEndPicIntermission(const char *picture) override
	{
		return FName(FString::MakeFormatted("@EndPic_%s", picture).GetText());
	}
	void ClearIntermissionDescriptors() override {}
	void ClearSaveGames() override {}
};

inline constinit FNullMenuService NullMenuService;
inline constinit TServiceSlot<FMenuService> MenuService{NullMenuService};
