// The game's answers that its session service and the engine hook table pass to the shared
// layers: the crash report text, the game filter, the language refresh with the window title,
// and the hooks the main unit fills itself.
#include "game/sessionanswers.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/console/enginehooks.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/menu/menu.h"
#include "framework/platform/screengeometry.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "presentation/hud/statusbar.h"
#include "presentation/hud/statusbarcore.h"
#include "game/configcommands.h"
#include "game/iwads.h"
#include "game/enginemain.h"
#include "framework/filesystem/filesystem.h"
#include "game/gameconfigfile.h"
#include "framework/platform/discord.h"
#include "framework/platform/system.h"
#include "framework/console/output.h"
#include "framework/utility/programargs.h"
#include "framework/utility/version.h"
#include "game/framedisplay.h"
#include "game/gameflow.h"
#include "game/gameinput.h"
#include "game/mainloop.h"
#include "presentation/hud/automap.h"
#include "presentation/renderview/viewsetup.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/records/eventmanager.h"
#include "presentation/menus/gamemenus.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/actors/viewoffset.h"
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"

EXTERN_CVAR(Int, vid_rendermode);

// Values other than 1 and 2 all behave like 0, because I_SetWindowTitleFromGame tests for those
// two only. A change takes effect at once through the callback.
CUSTOM_CVAR(Int, I_FriendlyWindowTitle, 1, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig,
            "0 the program's own window title, 1 level and game, 2 the game only")
{
	I_SetWindowTitleFromGame();
}
CUSTOM_CVAR(Bool, i_discordrpc, false, CVF_Archive | CVF_GlobalConfig,
            "show the game in the rich-presence service")
{
	I_SetWindowTitleFromGame();
}

namespace
{
	// Appends to a buffer that keeps two bytes spare and always stays terminated.
	struct FBoundedText
	{
		char *Buffer;
		// The highest value Length may reach, and so the last index where a terminator may be
		// written; it is not the buffer size. A 10-byte buffer gets Limit 8: up to eight
		// characters, a terminator at index 8 at the latest, and index 9 untouched.
		size_t Limit;
		size_t Length = 0;

		void Add(const char *format, ...) __attribute__((format(printf, 2, 3)))
		{
			// Once the text is full, later additions are dropped silently, so callers need no
			// check of their own.
			if (Length >= Limit) return;
			va_list args;
			va_start(args, format);
			// The size given to vsnprintf includes the terminator, hence the + 1. With Limit 8 and
			// Length 5 it may write 4 bytes: three characters and the zero at index 8.
			int n = vsnprintf(Buffer + Length, Limit - Length + 1, format, args);
			va_end(args);
			// A negative result is a formatting error. Terminating at the old Length discards
			// whatever was partly written and keeps the earlier text.
			if (n < 0)
			{
				Buffer[Length] = 0;
				return;
			}
			// vsnprintf returns the length the whole text would have needed, not what it stored.
			// With Limit 8 and Length 5, a 20-character addition gives 25, which must be cut back
			// to 8 before it is used as an index.
			Length += size_t(n);
			if (Length > Limit) Length = Limit;
			Buffer[Length] = 0;
		}
	};
} // namespace

// Fills the buffer with the report, cutting it off when space runs out. The prefix goes in front
// of an entry and acts as the separator, so a newline prefix starts a new line and a doubled one
// leaves a blank line between sections.
void D_GetCrashInfo(char *buffer, size_t size, const char *prefix)
{
	if (buffer == nullptr || size == 0) return;
	buffer[0] = 0;
	// With size 1, the size - 2 below would wrap round to a huge unsigned limit. Size 2 is
	// accepted but gives Limit 0, so the report stays empty.
	if (size < 2) return;
	if (prefix == nullptr) prefix = "";
	FBoundedText text{buffer, size - 2};
	text.Add("Tarvex version %s (%s)", GetVersionString(), GetRevisionString());
	text.Add("%sCommand line:", prefix);
	for (int i = 0; i < ProgramArgs.NumArgs(); i++)
		text.Add(" %s", ProgramArgs.GetArg(i));
	for (unsigned i = 0; i < fileSystem.Files.Size(); i++)
	{
		text.Add("%sWad %u: %s", prefix, i, fileSystem.GetResourceFileFullName(int(i)));
	}
	const FLevelLocals *level = CurrentLevel;
	if ((gamestate == GameState_Level || gamestate == GameState_TitleLevel) && level != nullptr)
	{
		text.Add("%s%sCurrent map: %s", prefix, prefix, level->MapName.GetText());
		// The view is the one the last frame of this level was set up from; until a frame of it
		// is drawn there is none. Only plain values are read (this runs in a signal handler).
		const FRenderViewpoint &view = ScreenViewpoint;
		if (view.ViewLevel == level)
		{
			text.Add("%s%sviewx = %f", prefix, prefix, view.Pos.X);
			text.Add("%sviewy = %f", prefix, view.Pos.Y);
			text.Add("%sviewz = %f", prefix, view.Pos.Z);
			text.Add("%sviewangle = %f", prefix, view.Yaw);
		}
		else
		{
			text.Add("%s%sView not active.", prefix, prefix);
		}
	}
	else
	{
		text.Add("%s%sNot in a level.", prefix, prefix);
	}
	// Ends the last entry with the separator too, since entries only carry it in front.
	text.Add("%s", prefix);
}

// Describes where the console player's camera is, for use as the benchmark header. The result is
// empty outside a running level or when the player has neither a camera nor a body.
FString D_GetLocationText()
{
	const FLevelLocals *level = CurrentLevel;
	// The range test on consoleplayer has to come before players is indexed below.
	if (level == nullptr || gamestate != GameState_Level || consoleplayer < 0 || consoleplayer >= MAXPLAYERS)
		return FString();
	const AActor *camera = players[consoleplayer].camera;
	if (camera == nullptr) camera = players[consoleplayer].mo;
	if (camera == nullptr) return FString();
	// The player's eye height applies only when the camera is the player's own body and viewz is
	// below the 1e37 bound. Otherwise the camera's own Z is used, which includes the case where
	// camera was null and mo took its place.
	const double z =
	    players[consoleplayer].camera == players[consoleplayer].mo && players[consoleplayer].viewz < 1e37
	        ? players[consoleplayer].viewz
	        : camera->pos.Z;
	FString out;
	out.Format("Map %s: \"%s\",\nx = %1.4f, y = %1.4f, z = %1.4f, angle = %1.4f, pitch = %1.4f\n%llu fps\n\n",
	           level->MapName.GetText(), level->LevelName.GetText(), camera->pos.X, camera->pos.Y, z,
	           camera->angle, camera->pitch, (unsigned long long)FrameTimeStats.fps);
	return out;
}

bool D_CheckGameFilter(const char *name)
{
	// Game type 0 accepts every name, even a null one, so this test must stay ahead of the null
	// check.
	if (RunningGame.GameType == 0) return true;
	return name != nullptr && strcasecmp(name, D_GameTypeName(RunningGame.GameType)) == 0;
}

void D_RefreshForLanguage()
{
	// Read without making the primary level: before the first level there is nothing to rename.
	if (FLevelLocals *level = CurrentLevel; level != nullptr && level->info != nullptr)
		level->LevelName = level->info->LookupLevelName();
	// The title is built from LevelName, so this has to follow the renaming above.
	I_SetWindowTitleFromGame();
}

bool D_IsTitleState()
{
	return gamestate == GameState_TitlePage || gamestate == GameState_TitleLevel;
}

bool D_UsesSpecialUiFont()
{
	// The conversation CVar belongs to a menu that a mod may leave out; absent reads as off.
	auto on = [](const char *name)
	{
		FBaseCVar *cvar = FindConsoleVariable(name);
		return cvar != nullptr && cvar->GetValueAs(CVAR_Bool).Bool;
	};
	// Any one of these settles the answer as true, whatever menu is open.
	if (generic_ui || on("log_vgafont") || on("dlg_vgafont") || ConsoleState != ConsoleUp || multiplayer)
		return true;
	if (menuactive != MENU_On || CurrentMenu == nullptr) return false;
	static const FName conversation("ConversationMenu");
	// Walks up the parent classes, so a menu derived from the conversation menu is excepted as
	// well.
	for (const PClassInfo *cls = CurrentMenu->GetClass(); cls != nullptr; cls = cls->ParentClass)
	{
		if (cls->TypeName == conversation) return false;
	}
	return true;
}

void D_OnStatusBarScaleChange()
{
	if (StatusBar != nullptr) StatusBarService->RecalculateGeometry(StatusBar);
	// Raised even when there is no status bar to recalculate.
	ViewSizeChanged = true;
}

void D_StartupSoundByName(const char *name)
{
	S_StartUnattachedSound(name, 4, 0, 1.0, 0.0);
}

bool D_IsSoftwareRenderMode()
{
	// Every value except 4 counts as software.
	return *vid_rendermode != 4;
}

void D_NotifyScreenSizeChange()
{
	ST_ScreenSizeChanged();
	if (DAutomap *map = AM_PrimaryAutomap()) map->OnScreenResize();
}

const char *D_PlayerNameOf(int player)
{
	// An invalid index gives an empty string, never null. For a valid one the pointer refers to
	// the player's own UserName text, so it should not be kept across a name change.
	if (player < 0 || player >= MAXPLAYERS) return "";
	return players[player].UserName.GetText();
}

void D_InstallEngineHooks()
{
	G_InstallInputResponder();
	EngineHooks.IsTitleState = D_IsTitleState;
	EngineHooks.StartupCue = D_StartupSoundByName;
	EngineHooks.NeedsLargeMinimum = D_UsesSpecialUiFont;
	EngineHooks.IsSoftwareRenderMode = D_IsSoftwareRenderMode;
	EngineHooks.ScreenResized = D_NotifyScreenSizeChange;
	EngineHooks.ViewWindowRect = R_ViewRectangle;
	EngineHooks.GetBenchmarkHeader = D_GetLocationText;
	EngineHooks.PlayerNameOf = D_PlayerNameOf;
	M_InstallGameMenuHooks();
	// These assignments run after M_InstallGameMenuHooks and would replace the same entries if it
	// had set them.
	EngineHooks.ConsoleStateChanged = D_OnConsoleStateChange;
	EngineHooks.RequestFullConsole = D_RequestFullConsole;
	EngineHooks.StartCutscene = G_StartCutsceneState;
	EngineHooks.SetTransition = D_SetWipeRequest;
	EngineHooks.StatusBarScaleChanged = D_OnStatusBarScaleChange;
}

// Mode 1 with level "Entry" and game "Demo" gives "Entry - Demo", or just "Demo" when the level
// name is null or empty. Mode 2 gives "Demo", and any other mode an empty string.
FString D_WindowTitleText(int mode, const char *levelName, const char *gameName)
{
	FString raw;
	if (mode == 1)
	{
		if (levelName != nullptr && *levelName != 0)
			raw.Format("%s - %s", levelName, gameName);
		else
			raw = gameName;
	}
	else if (mode == 2)
	{
		raw = gameName;
	}
	else
	{
		return FString();
	}
	return C_TerminalText(raw.GetText(), false);
}

void I_SetWindowTitleFromGame()
{
	// Both CVar references are tested before they are read: a missing mode counts as 1, its
	// declared default, and a missing i_discordrpc as off.
	const int mode = I_FriendlyWindowTitle != nullptr ? int(*I_FriendlyWindowTitle) : 1;
	if (mode != 1 && mode != 2)
	{
		// Without a friendly title, presence is switched off too, even if i_discordrpc is set.
		I_UpdateDiscordPresence(false, nullptr, StartupSettings.DiscordAppId.GetText(),
		                        StartupSettings.SteamAppId.GetText());
		I_SetWindowTitle(nullptr);
		return;
	}
	// Read without making the primary level: before the first level there is none to name.
	const FLevelLocals *level = CurrentLevel;
	const char *levelName = level != nullptr ? level->LevelName.GetText() : "";
	// Kept in a named local because both calls below take pointers into its text.
	const FString title = D_WindowTitleText(mode, levelName, StartupSettings.Name.GetText());
	if (i_discordrpc != nullptr && *i_discordrpc)
		I_UpdateDiscordPresence(true, title.GetText(), StartupSettings.DiscordAppId.GetText(),
		                        StartupSettings.SteamAppId.GetText());
	else
		I_UpdateDiscordPresence(false, nullptr, nullptr, nullptr);
	I_SetWindowTitle(title.GetText());
}
