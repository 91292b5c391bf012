#include "game/gameinput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "framework/console/enginehooks.h"
#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/utility/services/menuservice.h"
#include "framework/console/dispatch.h"
#include "game/cheats.h"
#include "game/gameaction.h"
#include "game/gameflowservices.h"
#include "framework/drawing2d/screenjobrunner.h"
#include "framework/console/console.h"
#include "framework/menu/menu.h"
#include "framework/platform/eventqueue.h"
#include "framework/platform/input.h"
#include "framework/platform/joystick.h"
#include "framework/platform/window.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "game/gameflow.h"
#include "game/netgame.h"
#include "presentation/hud/automap.h"
#include "simulation/records/levellocals.h"
#include "presentation/hud/chatline.h"
#include "game/ticcmdbuilder.h"

EXTERN_CVAR(Bool, freelook);
EXTERN_CVAR(Bool, lookstrafe);
EXTERN_CVAR(Float, m_yaw);
EXTERN_CVAR(Float, m_pitch);
EXTERN_CVAR(String, vid_cursor);
EXTERN_CVAR(Int, mouse_capturemode);

namespace
{
	// The bindings a key may still run while the title cycle or a demo plays: they open the
	// menus and console, change the view or take a picture, but never act in a game.
	bool RunsDuringTitle(const FString &binding)
	{
		static const char *const allowed[] = {"toggleconsole", "sizeup",    "sizedown", "togglemap",
		                                      "spynext",       "spyprev",   "chase",    "+showscores",
		                                      "bumpgamma",     "screenshot"};
		const char *text = binding.GetText();
		if (strncmp(text, "menu_", 5) == 0) return true;
		for (const char *name : allowed)
			if (strcmp(text, name) == 0) return true;
		return false;
	}

	bool ShiftKeyHeld = false;

	bool IsKeyEvent(const InputEventData *event)
	{
		return event->type == EV_KeyDown || event->type == EV_KeyUp;
	}

	// Any key during the title cycle or a demo belongs to the title: a few bindings still run,
	// and every other key is the one that would call up the main menu.
	bool TitleResponder(const InputEventData *event)
	{
		if (!IsKeyEvent(event) || event->data1 <= 0 || event->data1 >= NUM_KEYS) return false;
		const FString &binding = Bindings.GetBinding(event->data1);
		if (event->type == EV_KeyDown)
		{
			if (!binding.IsEmpty() && RunsDuringTitle(binding))
				return C_HandleKeyBinding(event, &Bindings, &DoubleBindings);
			MenuService->OpenMainMenu();
			return true;
		}
		if (!binding.IsEmpty() && binding[0] == '+')
			return C_HandleKeyBinding(event, &Bindings, &DoubleBindings);
		return false;
	}
} // namespace

namespace
{
	// The console, a menu, the chat line or a script's UI event handler wants keys as GUI events
	// with their characters. A menu waiting for a key to bind wants the raw key instead, which
	// only a UI event handler can take from it.
	bool WantGuiCapture()
	{
		// Read without making the primary level: before the first level no handler can want it.
		const FLevelLocals *level = CurrentLevel;
		const auto uiProcessors = [level]
		{ return level != nullptr && level->localEventManager.CheckUiProcessors(); };
		if (menuactive == MENU_On || menuactive == MENU_OnNoPause) return true;
		if (menuactive != MENU_Off) return uiProcessors();
		if (ConsoleState == ConsoleDown || ConsoleState == ConsoleFalling || ChatLineOpen()) return true;
		return uiProcessors();
	}

	// A UI event handler that asked for the mouse gets the system pointer.
	bool HandlersRequireMouse()
	{
		const FLevelLocals *level = CurrentLevel;
		return level != nullptr && level->localEventManager.CheckRequireMouse();
	}

	// Mouse motion turns and looks as soon as it is posted, so the view follows the mouse at the
	// frame rate and not only at the next tic command; what it does not use (strafing, moving)
	// stays in the event for the tic command builder.
	// Whole view units of a motion: a huge one (a huge sensitivity) is held at the ends of the
	// range rather than converted undefined.
	int MotionUnits(double value)
	{
		if (std::isnan(value)) return 0;
		return int(std::clamp(value, -2147483648.0, 2147483647.0));
	}

	bool FilterMouseEvent(InputEventData *event)
	{
		if (IsKeyEvent(event) && (event->data1 == 0x2A || event->data1 == 0x36))
		{
			ShiftKeyHeld = event->type == EV_KeyDown;
			return false;
		}
		if (event->type != EV_Mouse || menuactive != 0 || ConsoleState != ConsoleUp) return false;
		// The scripts' input handlers see the motion before it turns the view (the game's
		// responder leaves motion to this filter); what they take is used up.
		if (FLevelLocals *level = CurrentLevel;
		    level != nullptr && level->localEventManager.Responder(*event))
			return true;
		if (paused != 0) return false;
		if (G_MouseLookHeld() || *freelook)
		{
			AddLocalViewPitchUnlessTitle(MotionUnits(double(float(*m_pitch)) * double(event->y) * 16), true);
			event->y = 0;
		}
		if (!G_StrafeHeld() && !*lookstrafe)
		{
			AddLocalViewAngle(MotionUnits(double(event->x) * double(float(*m_yaw)) * 16), true);
			event->x = 0;
		}
		return event->x == 0 && event->y == 0;
	}

	// Never while a demo plays back or the game is paused; otherwise as mouse_capturemode says:
	// 1 in a level and in a cutscene, 2 always, any other value only in a level.
	bool MouseCaptureAllowed()
	{
		if (demoplayback || paused) return false;
		switch (*mouse_capturemode)
		{
		case 1:
			return gamestate == GameState_Level || gamestate == GameState_Cutscene;
		case 2:
			return true;
		default:
			return gamestate == GameState_Level;
		}
	}

} // namespace

void G_InstallInputResponder()
{
	EngineHooks.Responder = GameInputResponder;
	EngineHooks.WantGuiCapture = WantGuiCapture;
	EngineHooks.HandlersRequireMouse = HandlersRequireMouse;
	EngineHooks.MouseCaptureAllowed = MouseCaptureAllowed;
	EngineHooks.FilterPostedEvent = FilterMouseEvent;
}

bool I_SetCursorFromTexture(FGameTexture *texture)
{
	if (texture == nullptr || texture->UseType == ETextureUse::Null || texture->GetTexture() == nullptr)
		return I_SetCursorPixels(nullptr, 0, 0);
	const FPixelBuffer pixels = texture->GetTexture()->GetBgraBitmap(nullptr, nullptr);
	return I_SetCursorPixels(pixels.Data(), pixels.Width, pixels.Height);
}

void G_ApplyCursorSetting()
{
	if (!I_VideoRunning()) return;
	// A picture the archives lack is no picture (the system's cursor), not the warning and the
	// placeholder of a texture look-up.
	const auto picture = [](const char *name) -> FGameTexture *
	{
		const int id = name != nullptr && *name != 0
		                   ? TexMan.CheckForTexture(name, ETextureUse::Graphic, TEXMAN_TryAnyType)
		                   : -1;
		return id > 0 ? TexMan.GetGameTexture(id) : nullptr;
	};
	const char *name = *vid_cursor;
	// "None", the default, is the game's own cursor when GAMEINFO names one, else none at all.
	if (strcasecmp(name, "None") == 0)
		name = gameinfo.CursorPic.IsEmpty() ? nullptr : gameinfo.CursorPic.GetText();
	if (!I_SetCursorFromTexture(picture(name))) I_SetCursorFromTexture(picture("cursor"));
}

bool G_ShiftHeld()
{
	return ShiftKeyHeld;
}

bool GameInputResponder(const InputEventData *event)
{
	if (event == nullptr) return false;
	// Either Shift key; the menu shortcuts read it (sizeup with Shift scales the HUD).
	if (IsKeyEvent(event) && (event->data1 == 0x2A || event->data1 == 0x36))
		ShiftKeyHeld = event->type == EV_KeyDown;
	// The scripts' input handlers see every event before the game does, and may take it; mouse
	// motion they saw as it was posted.
	if (event->type != EV_Mouse)
		if (FLevelLocals *level = G_PrimaryLevel();
		    level != nullptr && level->localEventManager.Responder(*event))
			return true;
	// Cutscenes take their own input.
	if (gamestate == GameState_LockedCutscene || gamestate == GameState_Cutscene)
		return ScreenJob_OnEvent(event);
	const bool title = gamestate == GameState_TitlePage || gamestate == GameState_TitleLevel || demoplayback;
	if (gameaction == GameAction_None && title) return TitleResponder(event);
	// An open chat line keeps its keys whatever the screen shows, so text typed over an
	// intermission or the full console is not taken as bound keys.
	if (ChatResponder(event)) return true;
	if (gamestate == GameState_Level && Cheat_Responder(event)) return true;
	// The full-screen map takes its keys before the ordinary bindings, the overlay after them.
	const bool inLevel = gamestate == GameState_Level;
	if (inLevel && automapVisible && !viewVisible && AM_Responder(event, false)) return true;
	const bool overlay = inLevel && automapVisible && viewVisible;
	switch (event->type)
	{
	case EV_KeyDown:
		if (C_HandleKeyBinding(event, &Bindings, &DoubleBindings)) return true;
		if (overlay && AM_Responder(event, true)) return true;
		break;
	case EV_KeyUp:
		C_HandleKeyBinding(event, &Bindings, &DoubleBindings);
		if (overlay) AM_Responder(event, true);
		break;
	case EV_Mouse:
		mousemovex = float(event->x);
		mousemovey = float(event->y);
		break;
	default:
		return false;
	}
	return event->type != EV_KeyUp;
}
