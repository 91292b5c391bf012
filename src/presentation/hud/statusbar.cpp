// The current status bar and the status bar service. Script virtuals are called by name when the
// bar's class defines them; the native bodies stand in otherwise.
#include "presentation/hud/statusbar.h"

#include <algorithm>
#include <cstdlib>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/utility/printf.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/textures/gametexture.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "presentation/hud/automap.h"
#include "presentation/hud/automapcolors.h"
#include "presentation/hud/hudmessages.h"
#include "presentation/hud/mugshot.h"
#include "presentation/hud/sbarinfo.h"
#include "presentation/hud/scoreboard.h"
#include "presentation/hud/statusbarcore.h"
#include "presentation/hud/statuspopups.h"
#include "presentation/hud/viewborder.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

// Creates, ticks and draws the one current status bar and answers the engine's status bar service
// on its behalf. ST_CreateStatusBar chooses the bar's class from the game info, an SBARINFO script
// or the game type and sets it up; ST_Tick and ST_DrawStatusBar then drive it.
// HUD_InstallStatusBarService connects the service object and the message callbacks. The shared
// state is StatusBar, which is null before a bar is made and after ST_ClearStatusBar, so outside
// entry points test it first. Drawing order matters: ST_DrawStatusBarIn paints from back to front.
CVAR(Int, crosshair, 1, CVF_Archive, "crosshair number when the weapon has none");
CVAR(Bool, crosshairon, true, CVF_Archive, "draw the crosshair");
CVAR(Bool, crosshairforce, false, CVF_Archive, "ignore the weapon's crosshair");
CVAR(Bool, idmypos, false, 0, "show the player's position every frame");
// Read by name by the map-name formatter of the automap title and the scripts.
CUSTOM_CVAR(Int, am_showmaplabel, 2, CVF_Archive,
            "automap title: 0 no map name, 1 the map name before it, 2 the same outside hubs")
{
	// Setting 7 stores 2. The new value fails this test, so a callback run again by the assignment
	// ends at once.
	if (self > 2) self = 2;
}
CVAR(Bool, hud_althud, false, CVF_Archive, "show the alternative HUD in place of the full-screen HUD");
CVAR(Int, hud_althudscale, 0, CVF_Archive, "UI scale of the alternative HUD in old-scale mode");

// The alternative HUD's choices, read by its script by name.
CVAR(Bool, map_point_coordinates, true, CVF_Archive | CVF_GlobalConfig,
     "on the automap, the coordinates are those of the map's centre, not the player's");
CVAR(Int, hudcolor_stats, 3, CVF_Archive, "text colour of the alternative HUD's counts");
CVAR(Int, hudcolor_statnames, 6, CVF_Archive, "text colour of the names of the alternative HUD's counts");
CVAR(Int, hudcolor_xyco, 3, CVF_Archive, "text colour of the alternative HUD's coordinates");
CVAR(Int, hudcolor_ttim, 5, CVF_Archive, "text colour of the alternative HUD's total time");
CVAR(Int, hudcolor_ltim, 8, CVF_Archive, "text colour of the alternative HUD's level time");
CVAR(Int, hudcolor_time, 6, CVF_Archive, "text colour of the alternative HUD's clock");
CVAR(Int, hudcolor_titl, 10, CVF_Archive, "text colour of the map's title on the alternative HUD's automap");
CVAR(Bool, hud_showangles, false, CVF_Archive,
     "the alternative HUD's coordinates show the view's angles too");
CVAR(Bool, hud_berserk_health, true, CVF_Archive,
     "the alternative HUD's health shows berserk's icon while it lasts");
CVAR(Int, hud_armor_green, 100, CVF_Archive, "armour at or above which the alternative HUD shows it green");
CVAR(Int, hud_armor_yellow, 50, CVF_Archive, "armour at or above which the alternative HUD shows it yellow");
CVAR(Int, hud_armor_red, 25, CVF_Archive, "armour at or above which the alternative HUD shows it orange");
CVAR(Int, hud_health_green, 100, CVF_Archive, "health at or above which the alternative HUD shows it green");
CVAR(Int, hud_health_yellow, 50, CVF_Archive, "health at or above which the alternative HUD shows it yellow");
CVAR(Int, hud_health_red, 25, CVF_Archive, "health at or above which the alternative HUD shows it orange");
CVAR(Bool, hud_swaphealtharmor, false, CVF_Archive, "the alternative HUD puts armour below health");
CVAR(Int, hud_ammo_yellow, 50, CVF_Archive, "percent of the maximum below which ammunition shows yellow");
CVAR(Int, hud_ammo_red, 25, CVF_Archive, "percent of the maximum below which ammunition shows red");
CVAR(Int, hud_ammo_order, 0, CVF_Archive,
     "0 lists the alternative HUD's ammunition as carried, 1 the other way");
CVAR(Int, hud_showlag, 0, CVF_Archive,
     "network delay on the alternative HUD: 0 never, 1 in net games, 2 always");
CVAR(Int, hud_timecolor, 5, CVF_Archive, "text colour of the alternative HUD's time counts");
CVAR(Int, hud_showtimestat, 0, CVF_Archive,
     "time among the alternative HUD's counts: 0 none, 1 level, 2 total");
CVAR(Int, hud_showtime, 0, CVF_Archive,
     "time at the alternative HUD's top right: 0 none, 1 level, 2 total, 3 both");
CVAR(Int, hud_showammo, 2, CVF_Archive,
     "the alternative HUD's ammunition: 0 the weapon's, 1 of carried weapons, 2 all carried");
CVAR(Bool, am_showcluster, false, CVF_Archive, "the automap's title names the map's cluster");
CVAR(Bool, am_showepisode, false, CVF_Archive, "the automap's title names the map's episode");
CVAR(Bool, hud_showweapons, true, CVF_Archive, "the alternative HUD shows the carried weapons");
CVAR(Bool, hud_showscore, false, CVF_Archive, "the alternative HUD shows the score");
CVAR(Bool, hud_showstats, false, CVF_Archive, "the alternative HUD shows the level's counts");
CVAR(Bool, hud_showitems, false, CVF_Archive, "the alternative HUD's counts include items");
CVAR(Bool, hud_showmonsters, true, CVF_Archive, "the alternative HUD's counts include monsters");
CVAR(Bool, hud_showsecrets, true, CVF_Archive, "the alternative HUD's counts include secrets");

DBaseStatusBar *StatusBar = nullptr;
// The current bar, for ui code that asks it where it ends or what it shows.
DEFINE_NATIVE_GLOBAL(StatusBar);

CUSTOM_CVAR(Bool, hud_althud_forceinternal, false, CVF_Archive | CVF_NoInitCall,
            "use the engine's alternative HUD even where the game names its own")
{
	// Rebuilds the alternative HUD at once, so a change works in a running game. Without a bar
	// there is nothing to rebuild, and ST_CreateStatusBar reads the setting when it makes one.
	if (StatusBar != nullptr) ST_SetupAltHud(StatusBar);
}

// Game types of the IWAD descriptions (the game library's numbering).
static constexpr int GameDoom = 1, GameHeretic = 2, GameHexen = 4, GameStrife = 8, GameChex = 16;

namespace
{
	bool RootRegistered = false;

	// StatusBar is a plain global pointer; marking it as a root keeps the collector from freeing a
	// bar that no other object refers to.
	void MarkStatusBar()
	{
		GC::Mark(StatusBar);
	}

	// Null means either no object or no script override. Callers then run the native body or skip
	// the step, and may pass a null bar.
	VMFunction *Virtual(DObject *bar, const char *name)
	{
		return bar != nullptr ? ScriptVirtualOverride(bar, FName(name)) : nullptr;
	}

	// The bar's script says whether the engine draws the log; a bar without the function leaves it
	// to the engine.
	bool MustDrawLog(DObject *bar, int state)
	{
		VMFunction *func = Virtual(bar, "MustDrawLog");
		if (func == nullptr) return true;
		// Starts at the same answer that a bar without the function gives.
		int result = 1;
		VMValue params[2] = {VMValue(static_cast<const void *>(bar)), VMValue(state)};
		VMReturn ret(&result);
		VMCall(func, params, 2, &ret, 1);
		return result != 0;
	}

	// For script functions that take nothing but self. No native body stands in: a class without
	// the function is passed over silently.
	void CallPlain(DObject *bar, const char *name)
	{
		if (VMFunction *func = Virtual(bar, name))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(bar))};
			VMCall(func, params, 1, nullptr, 0);
		}
	}

	// The cast isn't checked, so cls must be BaseStatusBar or a descendant of it; the callers test
	// that or name the base class itself.
	DBaseStatusBar *NewBar(PClassInfo *cls)
	{
		return static_cast<DBaseStatusBar *>(cls->CreateNew());
	}

	// Needs the BaseStatusBar class to exist, which ST_CreateStatusBar checks before any bar is
	// made.
	DBaseStatusBar *CreateBaseStatusBar()
	{
		DBaseStatusBar *bar = NewBar(PClassInfo::FindClass("BaseStatusBar"));
		SBarCore::SetSize(bar, 0, 320, 200, -1, -1);
		return bar;
	}

	// Null sends the caller on to its next choice. ST_CreateStatusBar may try this more than once
	// for one bar, so report is cleared after the first message and a bad class name is printed
	// only once.
	DBaseStatusBar *CreateGameInfoStatusBar(bool &report)
	{
		const FName name = gameinfo.statusbarclass;
		PClassInfo *cls = name != NAME_None ? PClassInfo::FindClass(name) : nullptr;
		PClassInfo *base = PClassInfo::FindClass("BaseStatusBar");
		if (cls != nullptr && base != nullptr && cls->IsDescendantOf(base)) return NewBar(cls);
		if (report && name != NAME_None)
		{
			if (cls == nullptr)
				Printf("\x1cGUnknown status bar class \"%s\"\n", name.GetChars());
			else
				Printf("\x1cGStatus bar class \"%s\" is not derived from BaseStatusBar\n", name.GetChars());
			report = false;
		}
		return nullptr;
	}

	// Null, without a message, for a game type not listed here or when the loaded scripts don't
	// define the class; ST_CreateStatusBar then falls back to the base bar.
	DBaseStatusBar *CreateByGameType()
	{
		const char *name = nullptr;
		switch (gameinfo.gametype)
		{
		case GameDoom:
		case GameChex:
			name = "DoomStatusBar";
			break;
		case GameHeretic:
			name = "HereticStatusBar";
			break;
		case GameHexen:
			name = "HexenStatusBar";
			break;
		case GameStrife:
			name = "StrifeStatusBar";
			break;
		default:
			break;
		}
		PClassInfo *cls = name != nullptr ? PClassInfo::FindClass(name) : nullptr;
		PClassInfo *base = PClassInfo::FindClass("BaseStatusBar");
		if (cls != nullptr && base != nullptr && cls->IsDescendantOf(base)) return NewBar(cls);
		return nullptr;
	}

	// The alternative HUD object of that class, its Init run; none, with the reason printed,
	// for a class that is unknown or not an AltHud.
	DObject *CreateAltHud(FName name)
	{
		// A game that names no class of its own is a normal case and prints nothing.
		if (name == NAME_None) return nullptr;
		PClassInfo *cls = PClassInfo::FindClass(name);
		PClassInfo *base = PClassInfo::FindClass("AltHud");
		if (cls == nullptr || base == nullptr)
		{
			Printf("\x1cGUnknown alternative HUD class \"%s\"\n", name.GetChars());
			return nullptr;
		}
		if (!cls->IsDescendantOf(base))
		{
			Printf("\x1cGAlternative HUD class \"%s\" is not derived from AltHud\n", name.GetChars());
			return nullptr;
		}
		DObject *hud = cls->CreateNew();
		CallPlain(hud, "Init");
		return hud;
	}

	// The alternative HUD on a virtual screen of the HUD scale's size, for the bar's player.
	void DrawAltHud()
	{
		// The alternative HUD shows no inventory bar: one left open would make the next use of
		// the selected item only close it.
		if (consoleplayer >= 0 && consoleplayer < MAXPLAYERS) players[consoleplayer].inventorytics = 0;
		DObject *hud = StatusBar->AltHudObject;
		VMFunction *func = Virtual(hud, "Draw");
		if (func == nullptr || StatusBar->CPlayer == nullptr) return;
		const int W = Screen2D->GetWidth(), H = Screen2D->GetHeight();
		int width, height;
		if (*hud_oldscale)
		{
			// The old scale divides the screen by a whole number: 1920x1080 at 3 gives 640x360.
			const int u = std::max(1, V_GetUIScale(*Screen2D, *hud_althudscale));
			width = W / u;
			height = H / u;
		}
		else
		{
			// The lower limit keeps the division from failing at 0. A larger factor means a
			// smaller virtual screen and so a bigger HUD. Factor 0.5 gives a width of 1280, and on
			// 1920x1080 a height of 1080 * 1280 / 1920 = 720; the 64-bit product can't overflow on
			// the way.
			const double factor = std::max(double(*hud_scalefactor), 1e-3);
			width = int(std::min(640 / factor, 1e6));
			height = W > 0 ? int(int64_t(H) * width / W) : H;
		}
		// Fewer virtual lines over the same screen make each one taller: 720 becomes 600.
		if (*hud_aspectscale) height = height * 5 / 6;
		VMValue params[4] = {VMValue(static_cast<const void *>(hud)),
		                     VMValue(static_cast<const void *>(StatusBar->CPlayer)), VMValue(width),
		                     VMValue(height)};
		VMCall(func, params, 4, nullptr, 0);
	}

	// The engine's own message kinds have no script overrides to look for.
	bool EngineMessage(const DHUDMessageBase *msg)
	{
		const PClassInfo *cls = msg->GetClass();
		return cls == RUNTIME_CLASS(DHUDMessage) || cls == RUNTIME_CLASS(DHUDMessageFadeOut) ||
		       cls == RUNTIME_CLASS(DHUDMessageFadeInOut) || cls == RUNTIME_CLASS(DHUDMessageTypeOnFadeOut);
	}

	void DrawMessageLayer(int layer, int bottom)
	{
		// Tells the message what is on screen: 1 for the view alone, 5 for the view with the
		// automap over it, 2 for the automap alone, 0 for neither.
		const int visibility = viewVisible ? (automapVisible ? 5 : 1) : (automapVisible ? 2 : 0);
		// Built once and kept, since this runs for each message in each frame.
		static const FScriptHook drawHook("Draw");
		// Next is read after the message has drawn, so drawing must not take the message off the
		// list.
		for (DHUDMessageBase *msg = StatusBar->Messages[layer]; msg != nullptr; msg = msg->Next)
		{
			if (VMFunction *func = EngineMessage(msg) ? nullptr : ScriptVirtualOverride(msg, drawHook))
			{
				VMValue params[3] = {VMValue(static_cast<const void *>(msg)), VMValue(bottom),
				                     VMValue(visibility)};
				VMCall(func, params, 3, nullptr, 0);
			}
			else
			{
				msg->Draw(bottom, visibility);
			}
		}
	}
} // namespace

// False covers three cases: no bar, a bar class without DrawPaused, and a script that answered 0.
bool ST_CallDrawPaused(int player)
{
	VMFunction *func = Virtual(StatusBar, "DrawPaused");
	if (func == nullptr) return false;
	int result = 0;
	VMValue params[2] = {VMValue(static_cast<const void *>(StatusBar)), VMValue(player)};
	VMReturn ret(&result);
	VMCall(func, params, 2, &ret, 1);
	return result != 0;
}

void ST_CallAttachToPlayer(int playernum)
{
	if (StatusBar == nullptr || playernum < 0 || playernum >= MAXPLAYERS) return;
	// Set before the script runs, so an AttachToPlayer override already finds the new player in
	// CPlayer. An invalid number has returned above and leaves the old player attached.
	StatusBar->CPlayer = &players[playernum];
	if (VMFunction *func = Virtual(StatusBar, "AttachToPlayer"))
	{
		VMValue params[2] = {VMValue(static_cast<const void *>(StatusBar)),
		                     VMValue(static_cast<const void *>(&players[playernum]))};
		VMCall(func, params, 2, nullptr, 0);
	}
}

void ST_CreateStatusBar(bool useBase)
{
	// The old bar goes first, so the early return below leaves no bar at all rather than a stale
	// one.
	ST_ClearStatusBar();
	// Bars are made many times in a run, but the marker is registered once; it reads the global,
	// so it serves each later bar too.
	if (!RootRegistered)
	{
		GC::AddMarkerFunc(MarkStatusBar);
		RootRegistered = true;
	}
	bool report = true;
	if (PClassInfo::FindClass("BaseStatusBar") == nullptr) return; // no scripts compiled
	if (useBase)
	{
		StatusBar = CreateBaseStatusBar();
	}
	else
	{
		const int infoFile = gameinfo.statusbarfile, classFile = gameinfo.statusbarclassfile;
		const int sbarFile = SBarInfo_LumpFile();
		// The named class wins at once only if its file number is at least that of both the
		// SBARINFO lump and the game info's statusbar file. With class 5, SBARINFO 3 and file 4 it
		// does; with SBARINFO 6 the custom script below is tried first.
		if (gameinfo.statusbarclass != NAME_None && classFile >= std::max(sbarFile, infoFile))
			StatusBar = CreateGameInfoStatusBar(report);
		if (StatusBar == nullptr && SBarInfo_HasCustomScript())
		{
			StatusBar = SBarInfo_CreateCustomStatusBar();
			if (StatusBar == nullptr) StatusBar = CreateGameInfoStatusBar(report);
		}
		// A class that lost on file numbers still gets its turn here when no custom script gave a
		// bar.
		if (StatusBar == nullptr && gameinfo.statusbarclass != NAME_None)
			StatusBar = CreateGameInfoStatusBar(report);
		if (StatusBar == nullptr) StatusBar = CreateByGameType();
		// The last resort can be made whenever the check above passed, so StatusBar isn't null
		// from here on and the setup below needs no test.
		if (StatusBar == nullptr) StatusBar = CreateBaseStatusBar();
	}
	ST_SetupAltHud(StatusBar);
	// The order matters to scripts: Init prepares the bar, the player is attached next, and
	// NewGame can then read CPlayer.
	CallPlain(StatusBar, "Init");
	ST_CallAttachToPlayer(consoleplayer);
	CallPlain(StatusBar, "NewGame");
	StatusBar->MugShot.Reset();
}

// The bar must not be null. The old HUD object is destroyed before the new one is made, so a
// repeated call leaves just one.
void ST_SetupAltHud(DBaseStatusBar *bar)
{
	if (bar->AltHudObject != nullptr)
	{
		bar->AltHudObject->Destroy();
		bar->AltHudObject = nullptr;
	}
	DObject *hud = *hud_althud_forceinternal ? nullptr : CreateAltHud(gameinfo.althudclass);
	// Reached when the engine's HUD is forced, the game names none or its class was refused. If
	// this fails too, AltHudObject stays null and DrawAltHud draws nothing.
	if (hud == nullptr) hud = CreateAltHud(FName("AltHud"));
	bar->AltHudObject = hud;
	// Tells the collector of the new reference. In the middle of a collection the bar may already
	// have been scanned, and the HUD could then be freed while still in use.
	GC::WriteBarrier(bar, hud);
}

void ST_ClearStatusBar()
{
	if (StatusBar != nullptr)
	{
		StatusBar->Destroy();
		StatusBar = nullptr;
	}
	// Done even when there was no bar; ST_DrawCrosshair loads the picture again when it is next
	// needed.
	SBarCore::UnloadCrosshair();
}

void ST_Tick()
{
	if (StatusBar == nullptr) return;
	if (VMFunction *func = Virtual(StatusBar, "Tick"))
	{
		VMValue params[1] = {VMValue(static_cast<const void *>(StatusBar))};
		VMCall(func, params, 1, nullptr, 0);
	}
	else
	{
		StatusBar->Tick();
	}
	// Runs after either kind of tick, so a script Tick that never calls the native one doesn't
	// stop the face.
	MugShot::Tick(StatusBar->MugShot, static_cast<player_t *>(StatusBar->CPlayer));
}

namespace
{
	int ScreenBlocks()
	{
		FBaseCVar *blocks = FindConsoleVariable("screenblocks");
		// Without the cvar the size counts as 10, which ST_HudState takes as the ordinary status
		// bar.
		return blocks != nullptr ? blocks->GetValueAs(CVAR_Int).Int : 10;
	}
} // namespace

int ST_HudState()
{
	const int n = ScreenBlocks();
	// A view shorter than the screen leaves the bar its strip at the bottom.
	const bool fullHeight = Screen2D == nullptr || ViewWindowHeight >= Screen2D->GetHeight();
	// With the alternative HUD off and the view visible at full height, size 10 gives
	// HUD_StatusBar, 11 HUD_Fullscreen and 12 HUD_None. The alternative HUD is tested before the
	// map, so it stays on over the full-screen map.
	if (n <= 10 || !fullHeight) return HUD_StatusBar;
	// The bar and add-ons are told the alternative HUD is on at every size above 10, though it
	// shows above 11 only over the full-screen map (see ST_DrawStatusBarIn).
	if (*hud_althud) return HUD_AltHud;
	// The full-screen map stops at the bar's top: the bar fills the strip below it, where the
	// hidden view would otherwise show.
	if (!viewVisible) return HUD_StatusBar;
	return n == 11 ? HUD_Fullscreen : HUD_None;
}

namespace
{
	// The crosshair the console player's view shows: crosshair, unless the ready weapon names its
	// own and crosshairforce is off.
	int PlayerCrosshairNumber()
	{
		player_t *player = &players[consoleplayer];
		int number = *crosshair;
		if (!*crosshairforce)
		{
			// The weapon is found through the camera, so watching another player shows the
			// crosshair of that player's weapon.
			AActor *camera = AActor::Checked(player->camera);
			if (camera != nullptr && camera->player != nullptr)
			{
				AActor *weapon = AActor::Checked(camera->player->ReadyWeapon);
				if (weapon != nullptr)
				{
					PSymbol *sym = weapon->GetClass()->FindSymbol(FName("Crosshair"), true);
					if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)))
					{
						const int own = *reinterpret_cast<int *>(reinterpret_cast<uint8_t *>(weapon) +
						                                         static_cast<PField *>(sym)->Offset);
						// A field value of 0 means that the weapon names none, and the user's
						// number stays.
						if (own != 0) number = own;
					}
				}
			}
		}
		// A negative number from the cvar or the weapon becomes 0.
		return std::max(0, number);
	}
} // namespace

// ST_DrawCrosshair passes false at each draw, so a change of weapon or setting is picked up there;
// a change of screen size passes true.
void ST_LoadPlayerCrosshair(bool force)
{
	SBarCore::LoadCrosshair(PlayerCrosshairNumber(), force);
}

void ST_ScreenSizeChanged()
{
	if (StatusBar != nullptr)
	{
		if (VMFunction *func = Virtual(StatusBar, "ScreenSizeChanged"))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(StatusBar))};
			VMCall(func, params, 1, nullptr, 0);
		}
		else
		{
			StatusBar->ScreenSizeChanged();
		}
	}
	// The crosshair's picture depends on the screen's width (the small or the big one).
	ST_LoadPlayerCrosshair(true);
}

void ST_DrawCrosshair()
{
	if (StatusBar == nullptr || !*crosshairon) return;
	player_t *player = &players[consoleplayer];
	if (player->cheats & 0x20) return;
	ST_LoadPlayerCrosshair(false);
	if (gamestate == GameState_TitleLevel) return;
	// Nothing over the view of a body that is dead.
	AActor *view = AActor::Checked(player->camera);
	if (view != nullptr && view->health <= 0) return;
	auto *sbplayer = static_cast<player_t *>(StatusBar->CPlayer);
	// The health below is read from the bar's player and the starting health from that player's
	// pawn class, so both the player and the pawn are needed.
	if (sbplayer == nullptr || sbplayer->mo == nullptr) return;
	// The share of the health the pawn's class starts with, whatever its most.
	const auto *defaults = reinterpret_cast<const AActor *>(sbplayer->mo->GetClass()->Defaults);
	// A class that starts with 200 and a player at 100 give 100 * 100 / 200 = 50. Where the class
	// has no positive starting health, 100 stands in and the division can't be by zero.
	const int startHealth = defaults != nullptr && defaults->health > 0 ? defaults->health : 100;
	const int health = sbplayer->health * 100 / startHealth;
	int left = ViewWindowLeft, top = ViewWindowTop, width = ViewWindowWidth, height = ViewWindowHeight;
	// Without a usable view window the crosshair is centred on the screen above the bar, or on the
	// whole screen if the bar has no top.
	if (width <= 0 || height <= 0)
	{
		left = top = 0;
		width = Screen2D->GetWidth();
		height = StatusBar->StatusBarTop > 0 ? StatusBar->StatusBarTop : Screen2D->GetHeight();
	}
	SBarCore::DrawCrosshairImage(health, left + width / 2, top + height / 2, StatusBar->CrosshairSize, 0);
}

void ST_DrawStatusBar(double ticFrac)
{
	ST_DrawStatusBarIn(ST_HudState(), ticFrac);
}

// The state comes from the caller and need not match the current settings. Later calls paint over
// earlier ones: the underlay, message layer 1, the alternative HUD, the bar, the demo warning,
// powerups, layer 2 over a full-screen map, layer 0, the overlay, the net lines and last the log.
// Moving a call changes what covers what.
void ST_DrawStatusBarIn(int state, double ticFrac)
{
	if (StatusBar == nullptr || StatusBar->CPlayer == nullptr) return;
	const int H = Screen2D->GetHeight();
	// Add-ons draw under the bar and every message (a weapon's scope over the view).
	if (CurrentLevel != nullptr) CurrentLevel->localEventManager.RenderUnderlay(state);
	// Messages are laid out down to the bar's top while the bar is shown, and down to the screen's
	// edge in the other states.
	DrawMessageLayer(1, state != HUD_StatusBar ? H : StatusBar->StatusBarTop);
	// The alternative HUD and the crosshair go under what the bar draws in that state (an
	// SBARINFO bar's popups).
	if (state == HUD_AltHud)
	{
		if (ScreenBlocks() <= 11 || automapVisible) DrawAltHud();
		ClearClipRect(*Screen2D);
		// Over the map a crosshair aims at nothing; it marks the view of a player's body only.
		AActor *camera = AActor::Checked(players[consoleplayer].camera);
		if (!automapVisible && camera != nullptr && camera->player != nullptr) ST_DrawCrosshair();
	}
	if (VMFunction *func = Virtual(StatusBar, "Draw"))
	{
		VMValue params[3] = {VMValue(static_cast<const void *>(StatusBar)), VMValue(state), VMValue(ticFrac)};
		VMCall(func, params, 3, nullptr, 0);
	}
	else
	{
		StatusBar->Draw(state, ticFrac);
	}
	// A clip rectangle left set by the bar's drawing would cut off everything drawn after it.
	ClearClipRect(*Screen2D);
	// The bar's Draw may have switched to another resolution or to full-screen layout; this brings
	// back the base one for the demo warning and the powerups.
	SBarCore::BeginStatusBar(StatusBar, false, StatusBar->BaseStatusBarHorizontalResolution,
	                         StatusBar->BaseStatusBarVerticalResolution, StatusBar->BaseRelTop);
	ST_DrawDemoWarning(StatusBar->StatusBarTop);
	// The automap as an overlay on the view doesn't count; message layer 2 is shown only over the
	// full-screen map.
	const bool mapOnly = automapVisible && !viewVisible;
	if (state == HUD_AltHud)
	{
		if (mapOnly) DrawMessageLayer(2, H);
	}
	else
	{
		// DrawPowerups places its icons by full-screen offsets in each state that calls it. The
		// flag is put back afterwards so that the bar's own later drawing isn't shifted.
		const bool saved = StatusBar->fullscreenOffsets;
		StatusBar->fullscreenOffsets = true;
		CallPlain(StatusBar, "DrawPowerups");
		StatusBar->fullscreenOffsets = saved;
		if (mapOnly) DrawMessageLayer(2, state != HUD_StatusBar ? H : StatusBar->StatusBarTop);
	}
	DrawMessageLayer(0, state == HUD_AltHud || state != HUD_StatusBar ? H : StatusBar->StatusBarTop);
	// Add-ons draw over the bar and the messages.
	if (CurrentLevel != nullptr) CurrentLevel->localEventManager.RenderOverlay(state);
	ST_DrawNetLines();
	// ShowLog is tested first, so the script is asked only while the log is open.
	ST_DrawLog(static_cast<const player_t *>(StatusBar->CPlayer),
	           StatusBar->ShowLog && MustDrawLog(StatusBar, state));
}

namespace
{
	// Stands between engine code and the bar: drawing calls go on to SBarCore with the bar they
	// were given, while calls without a bar argument act on the current StatusBar and do nothing,
	// or return a neutral value, when there is none.
	class FHudStatusBarService final : public FNullStatusBarService
	{
	public:
		// An unchecked cast: the object passed in must really be a status bar.
		static DStatusBarCore *Core(DObject *bar) { return static_cast<DStatusBarCore *>(bar); }

		void DrawGraphic(DObject *bar, int texid, int flags, int style, int color, int translation, double x,
		                 double y, double alpha, double bw, double bh, double sx, double sy,
		                 double clip) override
		{
			SBarCore::DrawGraphic(Core(bar), texid, flags, style, uint32_t(color), translation, x, y, alpha,
			                      bw, bh, sx, sy, clip);
		}
		void DrawRotated(DObject *bar, int texid, int flags, int color, int translation, int style, double x,
		                 double y, double angle, double alpha, double sx, double sy) override
		{
			SBarCore::DrawRotated(Core(bar), texid, flags, uint32_t(color), translation, style, x, y, angle,
			                      alpha, sx, sy);
		}
		void DrawString(DObject *bar, DHUDFont *font, const FString &text, int flags, int colorrange,
		                int wrapwidth, double x, double y, double alpha, double sx, double sy,
		                int linespacing, int translation, int style) override
		{
			// The service and SBarCore take these arguments in different orders. Many are plain
			// ints and doubles that would convert silently if swapped, so a change to either list
			// has to be matched here by hand.
			SBarCore::DrawString(Core(bar), font, text, x, y, flags, colorrange, alpha, wrapwidth,
			                     linespacing, sx, sy, translation, style);
		}
		void Fill(DObject *bar, int color, double x, double y, double w, double h, int flags) override
		{
			SBarCore::Fill(Core(bar), uint32_t(color), x, y, w, h, flags);
		}
		void SetClipRect(DObject *bar, double x, double y, double w, double h, int flags) override
		{
			SBarCore::SetClipRect(Core(bar), x, y, w, h, flags);
		}
		void TransformRect(DObject *bar, double &x, double &y, double &w, double &h, int flags) override
		{
			SBarCore::TransformRect(Core(bar), x, y, w, h, flags);
		}
		void StatusbarToRealCoords(DObject *bar, double &x, double &y, double &w, double &h) override
		{
			SBarCore::StatusbarToRealCoords(Core(bar), x, y, w, h);
		}
		void GetHUDScale(DObject *bar, double *scale) override
		{
			// The caller's pointer must have room for two doubles, the horizontal scale and then
			// the vertical one.
			SBarCore::GetHUDScale(Core(bar), scale[0], scale[1]);
		}
		void SetSize(DObject *bar, int reltop, int hres, int vres, int hhres, int hvres) override
		{
			SBarCore::SetSize(Core(bar), reltop, hres, vres, hhres, hvres);
		}
		void BeginStatusBar(DObject *bar, int hres, int vres, int reltop, bool forcescaled) override
		{
			SBarCore::BeginStatusBar(Core(bar), forcescaled, hres, vres, reltop);
		}
		void BeginHUD(DObject *bar, int hres, int vres, bool forcescaled, double alpha) override
		{
			// Here too the order changes: alpha and forcescaled come ahead of the resolution.
			SBarCore::BeginHUD(Core(bar), alpha, forcescaled, hres, vres);
		}
		void RecalculateGeometry(DObject *bar) override { SBarCore::RecalculateGeometry(Core(bar)); }
		// The bar's position readout while idmypos is on; over the view, the crosshair of a
		// player's camera; over the automap, the bar's own automap HUD.
		void DrawNative(DObject *bar, int state, double ticFrac) override
		{
			// The alternative HUD is left out because ST_DrawStatusBarIn draws its crosshair
			// itself; drawing here as well would paint it twice. Calls from a bar that isn't the
			// current one are ignored.
			if (state == HUD_AltHud || bar != StatusBar || StatusBar->CPlayer == nullptr) return;
			// The background comes first, since the position readout may lie over it.
			if (state == HUD_StatusBar) ST_RefreshBackground(StatusBar);
			if (*idmypos) CallPlain(StatusBar, "DrawMyPos");
			auto *player = static_cast<player_t *>(StatusBar->CPlayer);
			// With the automap laid over the view this branch is taken, so DrawAutomapHUD runs
			// only for the full-screen map.
			if (viewVisible)
			{
				AActor *camera = AActor::Checked(player->camera);
				if (camera != nullptr && camera->player != nullptr) ST_DrawCrosshair();
			}
			else if (automapVisible)
			{
				if (VMFunction *func = Virtual(StatusBar, "DrawAutomapHUD"))
				{
					VMValue params[2] = {VMValue(static_cast<const void *>(StatusBar)), VMValue(ticFrac)};
					VMCall(func, params, 2, nullptr, 0);
				}
			}
		}
		int GetMugShot(DObject *bar, int accuracy, int stateflags, const char *defaultFace) override
		{
			auto *sb = static_cast<DBaseStatusBar *>(bar);
			FGameTexture *face = MugShot::GetFace(sb->MugShot, static_cast<player_t *>(sb->CPlayer),
			                                      defaultFace, accuracy, stateflags);
			// Scripts get a texture id; -1 says that there is no face to draw.
			return face != nullptr ? face->Id : -1;
		}
		void SetBarMugShotState(DObject *bar, const char *state, bool waitTillDone, bool reset) override
		{
			// Changes the face of the bar passed in, directly. SetMugShotState below goes to the
			// current bar instead and lets its script override decide.
			MugShot::SetState(static_cast<DBaseStatusBar *>(bar)->MugShot, state, waitTillDone, reset);
		}
		void SetMugShotState(const char *state, bool waitTillDone, bool reset) override
		{
			if (StatusBar == nullptr) return;
			if (VMFunction *func = Virtual(StatusBar, "SetMugShotState"))
			{
				// The VM takes a string argument by the address of an FString, so this local has
				// to live until the call returns.
				FString name = state;
				VMValue params[4] = {VMValue(static_cast<const void *>(StatusBar)), VMValue(&name),
				                     VMValue(int(waitTillDone)), VMValue(int(reset))};
				VMCall(func, params, 4, nullptr, 0);
			}
			else
			{
				MugShot::SetState(StatusBar->MugShot, state, waitTillDone, reset);
			}
		}
		void CallAttachToPlayer(int playernum) override { ST_CallAttachToPlayer(playernum); }
		int AttachedPlayer() override
		{
			if (StatusBar == nullptr || StatusBar->CPlayer == nullptr) return -1;
			// The slot is the pointer's distance from the start of players, as CPlayer is set from
			// that array: &players[2] gives 2.
			return int(static_cast<player_t *>(StatusBar->CPlayer) - players);
		}
		void MidPrint(const char *text) override { C_MidPrint(nullptr, text, false); }
		void MidPrintFont(const char *text, const char *font, bool bold) override
		{
			// A null or empty font name passes on a null font, the same as MidPrint does.
			FFont *f = font != nullptr && *font != 0 ? FontService->GetFont(font) : nullptr;
			C_MidPrint(f, text, bold);
		}
		void AttachHudMessage(const FHudMessageRecord &record, uint32_t id, int layer) override
		{
			HUD_AttachMessage(record, id, layer);
		}
		void FlashCrosshair() override
		{
			if (StatusBar == nullptr) return;
			// There is no native body for this: a bar class without the function simply doesn't
			// flash.
			if (VMFunction *func = Virtual(StatusBar, "FlashCrosshair"))
			{
				VMValue self(static_cast<const void *>(StatusBar));
				VMCall(func, &self, 1, nullptr, 0);
			}
		}
		void FlashItem(PClassInfo *itemClass) override
		{
			if (StatusBar == nullptr) return;
			if (VMFunction *func = Virtual(StatusBar, "FlashItem"))
			{
				VMValue params[2] = {VMValue(static_cast<const void *>(StatusBar)),
				                     VMValue(static_cast<const void *>(itemClass))};
				VMCall(func, params, 2, nullptr, 0);
			}
		}
		void ClearStatusBar() override { ST_ClearStatusBar(); }
		void DeactivateAutomap() override
		{
			if (automapVisible) AM_Deactivate();
		}
		FGameTexture *CrosshairImage() override { return SBarCore::CrosshairImage(); }
		bool ParseAutomapColors(FMapInfoParser &parser, bool overlay) override
		{
			AM_ParseAutomapColors(parser.sc, overlay);
			return true;
		}
		int GetMaxAmount(DObject *bar, void *itemClass) override
		{
			auto *item = static_cast<PClassInfo *>(itemClass);
			if (item == nullptr) return 0;
			auto *player = static_cast<player_t *>(static_cast<DBaseStatusBar *>(bar)->CPlayer);
			PSymbol *sym = item->FindSymbol(FName("MaxAmount"), true);
			if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return 0;
			// One offset serves both the carried object and the class defaults, since they share
			// the class's layout.
			const size_t offset = static_cast<PField *>(sym)->Offset;
			if (player != nullptr && player->mo != nullptr)
			{
				// The carried item's own limit comes first, since it can differ from its class's:
				// a default of 200 with a carried item raised to 400 gives 400.
				if (AActor *carried = player->mo->FindInventory(item, false))
					return *reinterpret_cast<int *>(reinterpret_cast<uint8_t *>(carried) + offset);
			}
			// For an item that isn't carried, or a bar without a player or pawn, the class default
			// is the answer.
			return item->Defaults != nullptr ? *reinterpret_cast<int *>(item->Defaults + offset) : 0;
		}
		int StatusBarTop(int screenHeight) override
		{
			// A top of 0 or less means that the bar takes no strip, so the whole height is free.
			// Otherwise a top of 1040 gives 1040 on a screen 1080 high, but 600 on one 600 high.
			if (StatusBar == nullptr || StatusBar->StatusBarTop <= 0) return screenHeight;
			return std::min(StatusBar->StatusBarTop, screenHeight);
		}
		double WeaponDisplacement() override { return StatusBar != nullptr ? StatusBar->Displacement : 0; }
	};

	FHudStatusBarService HudStatusBarService;
} // namespace

namespace
{
	// True means that the message has expired. A script's Tick gives the same answer as the native
	// one, so whoever calls this needn't know which of them ran.
	bool TickMessage(DHUDMessageBase *msg)
	{
		static const FScriptHook hook("Tick");
		if (VMFunction *func = EngineMessage(msg) ? nullptr : ScriptVirtualOverride(msg, hook))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(msg))};
			int expired = 0;
			VMReturn ret(&expired);
			VMCall(func, params, 1, &ret, 1);
			return expired != 0;
		}
		return msg->Tick();
	}

	void ResizeMessage(DHUDMessageBase *msg)
	{
		// An override replaces the native resize completely; the two never both run.
		if (VMFunction *func = Virtual(msg, "ScreenSizeChanged"))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(msg))};
			VMCall(func, params, 1, nullptr, 0);
			return;
		}
		msg->ScreenSizeChanged();
	}
} // namespace

// Until this runs, the service calls don't reach the code above and the two callbacks aren't set
// to the functions here. HudStatusBarService has static storage, so the pointer handed over stays
// valid.
void HUD_InstallStatusBarService()
{
	StatusBarService.Install(&HudStatusBarService);
	HUDMessageTicker = TickMessage;
	HUDMessageResizer = ResizeMessage;
}

CCMD(showpop)
{
	// The count includes the command's own name, so exactly one argument makes 2.
	if (argv.argc() != 2)
	{
		Printf("Usage: showpop <popnumber>\n");
		return;
	}
	if (StatusBar == nullptr) return;
	// Text that doesn't begin with a number reads as 0, and negative numbers are raised to 0; the
	// bar's script still gets that 0.
	int popnum = int(strtol(argv[1], nullptr, 10));
	if (popnum < 0) popnum = 0;
	// Bars know popups 1 to 3; a larger number would read past their table.
	if (popnum > 3) return;
	if (VMFunction *func = Virtual(StatusBar, "ShowPop"))
	{
		VMValue params[2] = {VMValue(static_cast<const void *>(StatusBar)), VMValue(popnum)};
		VMCall(func, params, 2, nullptr, 0);
	}
}
