// The menus behind the game flow's menu service: start-up, input, tic, frame and restart, and the
// savegame list's notification of a new save.
#include "presentation/menus/menuservice.h"

#include "framework/console/console.h"
#include "framework/menu/dynamicmenus.h"
#include "framework/menu/joystickmenu.h"
#include "framework/menu/menu.h"
#include "framework/menu/menudef.h"
#include "framework/menu/menudescriptor.h"
#include "framework/menu/savegamemanager.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/menuservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "presentation/menus/gamemenus.h"
#include "presentation/menus/gamesavegames.h"
#include "presentation/menus/intermissiondefs.h"

namespace
{
	// Same test as IsActive below, but as a free function, so that the console's hook can hold it
	// without the service object.
	bool ConsoleMenuActive()
	{
		return menuactive != MENU_Off;
	}

	class FGameMenuService : public FMenuService
	{
	public:
		// The :: picks the global counter; inside this class the bare name means the method
		// itself.
		int MenuCallDepth() override { return ::MenuCallDepth; }
		bool Responder(const InputEventData *event) override { return M_Responder(event); }
		void Ticker() override { M_Ticker(); }
		void Drawer() override { M_Drawer(); }
		bool WantsAnimation() override { return M_MenuWantsAnimation(); }
		bool IsActive() override { return menuactive != MENU_Off; }
		void OpenMainMenu() override
		{
			M_ActivateMenus(true, false);
			M_OpenMenu(FName("Mainmenu"), -1);
		}
		void ClearMenus() override { M_ClearMenus(); }
		void StartUp() override { M_StartUpMenus(); }
		// The menus go down before the savegame list is emptied. The list is skipped when no
		// manager was ever created, so shutting down before start-up finished is covered here.
		void Shutdown() override
		{
			M_ShutdownMenus();
			if (SavegameManager != nullptr) SavegameManager->ClearSaveGames();
		}
		void UpdateJoystickMenu() override { M_UpdateJoystickMenu(nullptr); }
		void NotifyNewSave(const FString &file, const char *title, bool okForQuicksave,
		                   bool forceQuicksave) override
		{
			if (SavegameManager != nullptr)
				SavegameManager->NotifyNewSave(file, title, okForQuicksave, forceQuicksave);
		}
		bool ParseIntermission(FMapInfoParser &parser) override
		{
			ParseIntermissionBlock(parser);
			return true;
		}
		bool ParseEndGame(FMapInfoParser &parser, FName &descriptor) override
		{
			// The caller's name is overwritten in every case, with None when the form names no
			// sequence; the return value does not tell the two apart.
			descriptor = ParseEndGameForm(parser);
			return true;
		}
		FName CreateEndPicIntermission(const char *picture) override
		{
			return CreateEndPicIntermissionDescriptor(picture);
		}
		// Without the :: this would call itself without end instead of the function that empties
		// the table.
		void ClearIntermissionDescriptors() override { ::ClearIntermissionDescriptors(); }
		void ClearSaveGames() override
		{
			if (SavegameManager != nullptr) SavegameManager->ClearSaveGames();
		}
	};

	// The service is installed by address, so the object has static storage and lasts as long as
	// the program.
	FGameMenuService GameMenus;
} // namespace

void M_LoadMenuDefinitions()
{
	try
	{
		M_ReadMenuDefLumps();
	}
	catch (CVMAbortException &error)
	{
		// Both handlers clear the delegate before the error goes on, so nothing that runs
		// afterwards finds one left from a half-finished read.
		menuDelegate = nullptr;
		error.PrintMessageOnce();
		PrintfEx(1224, "%s", VMAbortTraceToPrint().GetText());
		I_FatalError("Failed to initialize menus");
	}
	catch (...)
	{
		menuDelegate = nullptr;
		throw;
	}
	// Reached only when every lump was read. These two steps stand outside the try block, so an
	// exception from them passes neither handler.
	M_RegisterMenuRoots();
	M_BuildDynamicMenus();
}

void M_StartUpMenus()
{
	// The game info must be loaded by now, since the message box class and the blur amount are
	// taken from it. A game that names no class gets MessageBoxMenu.
	MessageBoxClassName =
	    gameinfo.MessageBoxClass != NAME_None ? gameinfo.MessageBoxClass : FName("MessageBoxMenu");
	MenuBlurAmount = gameinfo.bluramount;
	M_InitMenuClasses();
	M_LoadMenuDefinitions();
	M_CreateGameMenus();
	M_UpdateJoystickMenu(nullptr);
}

void M_InstallMenus()
{
	M_InstallSavegameList();
	MenuService.Install(&GameMenus);
	ConsoleGameHooks.MenuActive = ConsoleMenuActive;
}
