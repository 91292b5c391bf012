// The menus' way into the game flow: what the game menus may ask of it (new games, saves, the
// title), and where the game hands the menus its input, tics and frames.
#include "game/menurequests.h"

#include "framework/console/enginehooks.h"
#include "framework/drawing2d/screenjobrunner.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/music/musicplayer.h"
#include "framework/music/soundfonts.h"
#include "framework/sound/oalsound/oalsoundrenderer.h"
#include "framework/menu/dynamicmenus.h"
#include "framework/menu/joystickmenu.h"
#include "framework/menu/menudescriptor.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "kmusic/kmusic.h"
#include "framework/platform/eventqueue.h"
#include "framework/utility/services/menuservice.h"
#include "game/configcommands.h"
#include "game/conversation.h"
#include "game/enginemain.h"
#include "game/demo.h"
#include "game/framedisplay.h"
#include "game/gameconfigfile.h"
#include "game/gameflow.h"
#include "game/gameinput.h"
#include "game/mainloop.h"
#include "game/savegame.h"
#include "game/userinfo.h"
#include "game/gameaction.h"
#include "game/gameflowservices.h"
#include "presentation/menus/gamemenuflow.h"
#include "presentation/menus/intermissioncontroller.h"
#include "presentation/menus/screenjobs.h"
#include "presentation/menus/menuservice.h"
#include "presentation/renderview/viewsetup.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

// Fills the tables of callbacks through which menu code reaches the game, so that the menus call
// stored functions rather than the game's own by name. G_InstallMenus sets the entries of
// GameMenuFlow, then those of DynamicMenuSources, and only then runs M_InstallMenus and sets the
// input and device hooks, which go through MenuService. Many entries are game functions stored as
// they are; the small functions and lambdas here adapt the rest. The lambdas look at globals such
// as consoleplayer, gamestate and hud_hidden when they are called, not when they are installed.
FString SavegameSubfolder;

namespace
{
	void NewGame(const char *playerClass, int episode, int skill)
	{
		FNewGameStartup startup;
		// A null class goes on as hasPlayerClass false with PlayerClass left unset, so "no class
		// chosen" stays distinct from a class with an empty name.
		startup.hasPlayerClass = playerClass != nullptr;
		if (playerClass != nullptr) startup.PlayerClass = playerClass;
		startup.Episode = episode;
		startup.Skill = skill;
		G_DeferedInitNew(&startup);
	}

	bool LevelNoSave()
	{
		FLevelLocals *level = G_PrimaryLevel();
		// Without a primary level the answer is false: it says only that no level forbids saving,
		// not that a save is possible.
		return level != nullptr && (level->tvxflags & LEVELTVX_NOUSERSAVE) != 0;
	}

	FString IwadFileName()
	{
		const int file = fileSystem.IwadLastFile;
		// Both a negative file index and a file without a name end as an empty string, so callers
		// never have to deal with null.
		const char *name = file >= 0 ? fileSystem.GetResourceFileName(file) : nullptr;
		return name != nullptr ? name : "";
	}

	void ReloadConfig()
	{
		if (ActiveConfig == nullptr) return;
		// The flag is raised for this reload alone and lowered again at the end, so that other
		// reads of the config do not run with it.
		ActiveConfig->KeepUnchangedSettings = true;
		ActiveConfig->DoGlobalSetup();
		ActiveConfig->ReadCVars(RunningGame.ConfigName.GetText());
		ActiveConfig->ReadModCVarSections(RunningGame.ConfigName.GetText());
		ActiveConfig->KeepUnchangedSettings = false;
	}

	void AppendNames(FOptionValues *list, const TDynArray<FString> &names)
	{
		for (const FString &name : names)
		{
			FOptionValues::Pair pair;
			// The name is both what is stored and what is shown. Entries are only added: a caller
			// that wants a fresh list clears it first.
			pair.Value = OptionStringValue;
			pair.TextValue = name;
			pair.Text = name;
			list->mValues.Push(pair);
		}
	}

	void InstallDynamicMenuSources()
	{
		FDynamicMenuSources &sources = DynamicMenuSources;
		sources.SoundFonts = [](TDynArray<FDynamicMenuSources::FSoundFont> &fonts)
		{
			for (const FSoundFontInfo &font : SoundFonts.GetList())
				fonts.Push({font.Name, font.Kind});
		};
		sources.OplBanks = [](TDynArray<FString> &names)
		{
			int count = 0;
			const char *const *banks = KMusic_GetADLBanks(&count);
			// The pointer is tested along with the count, so a null bank array adds no names.
			for (int i = 0; banks != nullptr && i < count; i++)
				names.Push(banks[i]);
		};
		sources.MidiDevices = [](FOptionValues *list)
		{
			TDynArray<FMIDIDeviceOption> devices;
			S_AddMIDIDeviceOptions(devices);
			for (const FMIDIDeviceOption &device : devices)
			{
				// These options are chosen by number, so TextValue stays unset, unlike in the
				// lists that AppendNames fills. The list is not cleared here: entries it already
				// holds stay in front.
				FOptionValues::Pair pair;
				pair.Value = device.Value;
				pair.Text = device.Text;
				list->mValues.Push(pair);
			}
		};
		sources.OpenALDevices = [](FOptionValues *list)
		{
			TDynArray<FString> names;
			S_AddOpenALDeviceOptions(names);
			// AppendNames only adds, so without this a list filled twice would show its devices
			// twice.
			list->mValues.Clear();
			AppendNames(list, names);
		};
		sources.OpenALLoaded = LoadOpenALModule;
		sources.OpenALResamplers = [](FOptionValues *list)
		{
			TDynArray<FString> names;
			S_AddOpenALResamplerOptions(names);
			list->mValues.Clear();
			AppendNames(list, names);
		};
		sources.VulkanDevices = G_AddVulkanDeviceOptions;
	}

	bool MenuResponder(const InputEventData *event)
	{
		return MenuService->Responder(event);
	}
} // namespace

void G_AddVulkanDeviceOptions(FOptionValues *list)
{
	const TDynArray<FString> names = VulkanDeviceNames();
	for (unsigned i = 0; i < names.Size(); i++)
	{
		FOptionValues::Pair pair;
		// Two identical cards have the same text but stay apart by value, as 0.0 and 1.0.
		pair.Value = double(i);
		pair.Text = names[i];
		list->mValues.Push(pair);
	}
}

void G_InstallMenus()
{
	FGameMenuFlow &flow = GameMenuFlow;
	flow.DeferedInitNew = NewGame;
	flow.UserGame = [] { return userstartedgame; };
	flow.LevelNoSave = LevelNoSave;
	flow.RequestSave = G_RequestSaveGame;
	flow.RequestLoad = G_RequestLoadGame;
	flow.SaveDirectory = G_GetSaveDirectory;
	flow.BuildSavegamePath = G_BuildSavegamePath;
	flow.CheckSaveGameWads = G_CheckSaveGameWads;
	flow.DoQuickSave = G_DoQuickSave;
	flow.ReturnToTitle = [] { D_StartTitleCycle(); };
	flow.CheckDemoStatus = [] { G_CheckDemoStatus(); };
	flow.HudHidden = [] { return hud_hidden; };
	flow.ToggleHud = D_ToggleHud;
	flow.IsMenuPaused = P_IsMenuPaused;
	flow.SetViewSize = R_RequestViewSize;
	flow.ReloadConfig = ReloadConfig;
	// This only leaves a request in gameaction; the new game does not start inside the menu's
	// call.
	flow.StartNewGameAction = [] { gameaction = GameAction_NewGame; };
	flow.IwadFileName = IwadFileName;
	flow.ShiftHeld = G_ShiftHeld;
	// consoleplayer is read at each call, so the change goes to whoever is at the console then.
	// The three setters below work the same way.
	flow.SetUserColor = [](int color) { UserInfo_Of(consoleplayer).SetColor(color); };
	flow.SetUserColorSet = [](int set) { UserInfo_Of(consoleplayer).SetColorSet(set); };
	flow.SetUserPlayerClass = [](const char *name) { UserInfo_Of(consoleplayer).SetPlayerClass(name); };
	flow.SetUserSkin = [](int skin) { UserInfo_Of(consoleplayer).SetSkinNum(skin); };
	flow.SendConversationReply = SendConversationReply;
	flow.ShouldSkipReply = ShouldSkipReply;
	InstallDynamicMenuSources();
	M_InstallMenus();
	MenuResponderHook = MenuResponder;
	DeviceChangedHook = [] { MenuService->UpdateJoystickMenu(); };

	// The screens between levels and the finales.
	IntermissionHooks.SetWipe = D_SetWipeState;
	// This is the first player's body, whoever is at the console, and null while that player has
	// none, as after D_RestartCleanup.
	IntermissionHooks.PlayerBody = []() -> AActor * { return players[0].mo; };
	IntermissionHooks.RunController = [](DIntermissionController *controller)
	{
		// When the screens are over the game goes back to where it was: to its level, or to
		// the title, rather than staying in a cutscene with nothing to show.
		static int before = GameState_Level;
		// Noted before the transition is built, which may change the state. The variable is static
		// because the completion lambda captures nothing and may run after this function has
		// returned; it holds one value, that of the latest controller.
		before = gamestate;
		G_BuildMapTransition(nullptr, nullptr, controller, nullptr,
		                     [](bool)
		                     {
			                     // A level is resumed at once: its state is put back and a pending
			                     // action dropped, so nothing leads away from it. From another
			                     // state, such as the title, only the title loop is requested and
			                     // gamestate is left alone.
			                     if (before == GameState_Level)
			                     {
				                     gamestate = GameState_Level;
				                     gameaction = GameAction_None;
			                     }
			                     else
				                     gameaction = GameAction_TitleLoop;
		                     });
	};
}
