// The automap object: the window arithmetic, marks, showing and hiding, the console commands
// and settings, and the line pass that puts the level's lines on the 2D draw list.
#include "presentation/hud/automap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/console/bindings.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/console/buttons.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/locks.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "presentation/hud/automapshapes.h"
#include "presentation/hud/statusbar.h"
#include "presentation/hud/automapcolors.h"
#include "simulation/records/dmflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/polyobj.h"
#include "presentation/renderview/polyobjpieces.h"
#include "simulation/records/linespecialnames.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/activationflags.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/player.h"
#include "simulation/scriptbindings/levelsupport.h"

// AM_ToggleMap walks through these values: with 1 the presses go overlay, full screen, off; with 0
// or 2 the second press already closes the map.
CUSTOM_CVAR(Int, am_overlay, 0, CVF_Archive,
            "0 full-screen map only, 1 overlay then full screen, 2 overlay only")
{
	// Switching the overlay off while it shows closes the map.
	if (self == 0 && automapVisible && viewVisible) AM_Deactivate();
}
// DrawMap turns the setting into `rotating` at the start of each frame it draws; the drawing code
// reads that flag and not the variable, so one frame keeps one orientation throughout.
CVAR(Int, am_rotate, 0, CVF_Archive, "automap rotation: 0 never, 1 always, 2 only in the overlay");
CVAR(Bool, am_followplayer, true, CVF_Archive, "the automap follows the player");
// ZoomStep uses the value once and puts it back to 0. A positive value enlarges the map, a
// negative one shrinks it, and either takes precedence over held zoom buttons.
CVAR(Float, am_zoomdir, 0, CVF_Archive, "one-shot zoom factor of the next automap frame");
CVAR(Bool, am_showgrid, false, CVF_Archive, "automap grid");
CVAR(Bool, am_textured, true, CVF_Archive, "textured floors on the full-screen automap");
CUSTOM_CVAR(Int, am_emptyspacemargin, 0, CVF_Archive, "percent of the automap frame left around the level")
{
	// The cap of 90 keeps the factor 1 - margin / 100 in LimitScales at 0.1 or more, so the margin
	// can't drive the smallest scale to zero or below.
	if (self < 0)
		self = 0;
	else if (self > 90)
		self = 90;
	else if (DAutomap *map = AM_PrimaryAutomap())
		map->OnScreenResize();
}
// Any value but 0 makes LineColor treat unmapped lines as seen. 1 to 3 and negative values also
// bring back hidden lines, things are drawn above 1 except at 4, and 3 and 6 add a box of each
// thing's radius.
CUSTOM_CVAR(Int, am_cheat, 0, 0, "automap reveal level 0..6")
{
	// Without an sv_cheats variable cheating counts as allowed. The limit holds in net games only,
	// and a value that is already 0 is not assigned again.
	FBaseCVar *cheats = FindConsoleVariable("sv_cheats");
	const bool allowed = cheats == nullptr || CVar_ToInt(cheats->GetValueAs(CVAR_Int), CVAR_Int) != 0;
	if (netgame && !allowed && self != 0) self = 0;
}
// The outcome is cached in `show_all`, so a change has to recompute it here; LineColor does not
// read this variable.
CUSTOM_CVAR(Int, am_showalllines, -1, CVF_NoInitCall, "automap full-map switch by the share of hidden lines")
{
	if (DAutomap *map = AM_PrimaryAutomap()) map->RefreshFullMapSwitch();
}
// A negative number, or one past the level's last subsector, draws no outline.
CVAR(Int, am_showsubsector, -1, 0, "subsector outlined on the automap");
CVAR(Bool, am_portaloverlay, true, CVF_Archive, "automap draws other portal groups displaced");
CVAR(Bool, am_showkeys, true, CVF_Archive, "automap draws keys in their lock colour");
CVAR(Bool, am_showkeys_always, false, CVF_Archive, "automap always draws keys");
// The modes are steps of fallback in PaintThingSprite: 3 picks the view that fits the thing's
// angle, 2 the first view of its current frame, 1 the first view of the sprite's frame 0. The
// triangle is drawn when none of them gives a picture.
CVAR(Int, am_showthingsprites, 0, CVF_Archive, "automap things: 0 triangles, 1..3 sprites");
CVAR(Int, am_showtriggerlines, 0, CVF_Archive, "automap trigger lines: 0 off, 1 all but doors, 2 all");
CVAR(Int, am_drawmapback, 1, CVF_Archive,
     "automap background picture: 0 never, 2 with Raven or MAPINFO colours");
CVAR(Int, am_map_secrets, 1, CVF_Archive, "automap secret sectors: 0 off, 1 found, 2 all");
CVAR(Bool, am_thingrenderstyles, true, CVF_Archive, "automap sprites keep their render style");
CVAR(Int, am_lineantialiasing, 1, CVF_Archive, "automap lines softened by offset copies");
CVAR(Int, am_linethickness, 2, CVF_Archive, "automap line width in pixels");
CVAR(Float, am_linealpha, 1.0, CVF_Archive, "automap line opacity");
CVAR(String, am_markfont, "AMMNUMx", CVF_Archive, "font of automap mark numbers");
CVAR(Int, am_markcolor, 2, CVF_Archive, "text colour of automap mark numbers");
CVAR(Bool, am_showtime, true, CVF_Archive, "automap HUD shows the level time");
CVAR(Bool, am_showtotaltime, false, CVF_Archive, "automap HUD shows the total time");
CVAR(Bool, am_showitems, true, CVF_Archive, "automap HUD shows the items");
CVAR(Bool, am_showmonsters, true, CVF_Archive, "automap HUD shows the monsters");
CVAR(Bool, am_showsecrets, true, CVF_Archive, "automap HUD shows the secrets");

EXTERN_CVAR(Int, am_colorset);
EXTERN_CVAR(Bool, am_customcolors);
EXTERN_CVAR(Bool, hud_althud);

// This flag and `viewVisible` together hold the map's state: closed is false and true, overlay is
// true and true, full screen is true and false. Change them as a pair, as AM_ToggleMap and
// AM_Deactivate do.
bool automapVisible = false;
// Overlays drawn by ui code leave the full-screen map alone.
DEFINE_NATIVE_GLOBAL_NAMED(automapVisible, automapactive);
bool viewVisible = true;

namespace
{
	constexpr int ToggleMapAction = 16;
	constexpr double LargestFloat = 3.4028234663852886e38;

	// The one automap and its sole owner. AM_Create and AM_Destroy free the object, so a pointer
	// from AM_PrimaryAutomap must not be kept across a level change.
	std::unique_ptr<DAutomap> PrimaryMap;

	// A width of 0 means there is no 2D screen yet. The scale code has to live with that, because
	// a level can be set up before the screen exists.
	int ScreenWidth()
	{
		return Screen2D != nullptr ? Screen2D->GetWidth() : 0;
	}
	int ScreenHeight()
	{
		return Screen2D != nullptr ? Screen2D->GetHeight() : 0;
	}

	// PlaceMark refuses a mark in the default mark font when this is false, and EraseMarks hands
	// the result on so that the console message is left out too.
	bool MarkGraphicExists()
	{
		return TextureService->CheckForTexture("AMMNUM0", 8, 1) >= 0;
	}

	// A button name that the table does not know counts as not held.
	bool ButtonDown(const char *name)
	{
		FActionButton *button = ButtonTable.FindButton(name);
		return button != nullptr && button->IsDown;
	}

	// A yaw change wrapped into [-180, 180) as a 32-bit angle would wrap it.
	double WrappedTurn(double degrees)
	{
		// The factor is 2^32 / 360, so a full turn is the whole 32-bit range and the casts do the
		// wrapping. A change from 350 to 10 degrees comes in as -340, becomes -4056358002 units,
		// wraps to 238609294 and comes out as +20. The fmod keeps a large input within the 64-bit
		// range.
		const double units = std::nearbyint(std::fmod(degrees, 360.0) * 11930464.711111112);
		return int32_t(uint32_t(int64_t(units))) * 8.381903171539307e-8;
	}
	double InterpolatedYaw(const AActor &a, double f)
	{
		// The turn goes the short way round. The result is not brought back into 0 to 360: from
		// 350 to 10 at fraction 0.5 it is 360, which is fine for sines and for the wrapped angles
		// the callers build.
		return a.PrevAngle + WrappedTurn(a.angle - a.PrevAngle) * f;
	}
	DVector2 InterpolatedPos(const AActor &a, double f)
	{
		// Such an actor is shown at its current position at once, whatever the fraction. For the
		// others fraction 0 gives the previous position and 1 the current one.
		if (a.renderflags & ARF1_NOINTERPOLATE) return {a.pos.X, a.pos.Y};
		return {a.Prev.X + (a.pos.X - a.Prev.X) * f, a.Prev.Y + (a.pos.Y - a.Prev.Y) * f};
	}
	// Positive degrees turn counter-clockwise with Y pointing up: (1, 0) turned by 90 becomes (0,
	// 1).
	DVector2 Rotated(DVector2 v, double degrees)
	{
		const double rad = degrees * (3.14159265358979323846 / 180);
		const double c = std::cos(rad), s = std::sin(rad);
		return {v.X * c - v.Y * s, v.X * s + v.Y * c};
	}
	bool PlanesDiffer(const Secplane &a, const Secplane &b)
	{
		// An exact comparison without tolerance: the smallest step in height or slope makes the
		// line between the two sectors count as a difference.
		return a.normal.X != b.normal.X || a.normal.Y != b.normal.Y || a.normal.Z != b.normal.Z || a.D != b.D;
	}

	constexpr int MaxChainSteps = 4096;

	// The first sector action of a line's sectors that `matches` (its special and arguments): in
	// the front sector only the actions a player's use sets off unless the line has a back,
	// then every action of the back sector. Dormant actions do not count.
	template <class Match> const AActor *SectorActionOf(const Line &line, Match matches)
	{
		auto search = [&](const Sector *sector, bool useOnly) -> const AActor *
		{
			if (sector == nullptr) return nullptr;
			// Read only: the map does not clear the links to destroyed actions, it stops at them.
			auto alive = [](const AActor *a) { return a != nullptr && !a->IsDestroyed() ? a : nullptr; };
			// A chain a script led back into itself is walked a bounded number of steps.
			int steps = 0;
			for (const AActor *action = alive(sector->SecActTarget);
			     action != nullptr && steps++ < MaxChainSteps; action = alive(action->tracer))
			{
				// A sector action keeps the bits of what sets it off in its `health` field, so
				// this is a test of activation and not of hit points.
				if (useOnly && (action->health & (SECSPAC_Use | SECSPAC_UseWall)) == 0) continue;
				if ((action->flags2 & AF2_DORMANT) == 0 && matches(action->special, action->args))
					return action;
			}
			return nullptr;
		};
		// The front sector wins when both hold a match. The second argument limits a one-sided
		// line to use actions; the back sector is searched without that limit.
		if (const AActor *found = search(line.frontsector, line.backsector == nullptr)) return found;
		return line.backsector != nullptr ? search(line.backsector, false) : nullptr;
	}

	bool PlayerActivated(const Line &line)
	{
		return (line.activation & 0x4db) != 0;
	}

	// The line, or one of its sectors' actions, runs one of the specials of `set`.
	bool SpecialSearch(const Line &line, std::initializer_list<int> set)
	{
		auto inSet = [&](int special, const int32_t *)
		{ return std::find(set.begin(), set.end(), special) != set.end(); };
		if (PlayerActivated(line) && inSet(line.special, line.args)) return true;
		// The activation test belongs to the line's own special alone. A line that no player can
		// set off still matches through an action in one of its sectors.
		return SectorActionOf(line, inSet) != nullptr;
	}

	// The lock a special asks for: its lock argument, -1 for the locked specials that name none,
	// 0 for none.
	int LockOfSpecial(int special, const int32_t *args)
	{
		// The specials keep their lock number in different arguments. The first three are locked
		// even with a 0 there and give -1: special 13 with args[3] of 0 yields -1, while special
		// 14 with the same argument yields 0. LineColor paints a negative lock in the general
		// locked colour.
		switch (special)
		{
		case 13:
			return args[3] != 0 ? args[3] : -1; // locked even with no lock number
		case 83:
		case 85:
			return args[4] != 0 ? args[4] : -1;
		case 14:
			return args[3];
		case 202:
			return args[4];
		case 158:
			return args[2];
		default:
			return 0;
		}
	}

	// The lock a line asks for, 0 for none.
	int LockOf(const Line &line)
	{
		// The line's own lock number goes before its special, and the special before the sector
		// actions, so a later source can't override an earlier one.
		if (line.locknumber != 0) return line.locknumber;
		if (PlayerActivated(line))
			if (const int lock = LockOfSpecial(line.special, line.args); lock != 0) return lock;
		const AActor *action = SectorActionOf(line, [](int special, const int32_t *args)
		                                      { return LockOfSpecial(special, args) != 0; });
		// The search returns the action and not its lock, so the lock is worked out a second time.
		// It can't be 0 here, since the search accepted the action for having one.
		return action != nullptr ? LockOfSpecial(action->special, action->args) : 0;
	}

	// A line that runs a special when a player does something to it, or whose sectors' actions
	// run one; with `am_showtriggerlines` 1 the doors are left out.
	bool IsTrigger(const Line &line)
	{
		auto triggers = [](int special, const int32_t *)
		{
			// Special 0 means no special. It has to be refused here because the search also offers
			// actions that carry none.
			if (special == 0) return false;
			const FLineSpecial *info = GetLineSpecialInfo(special);
			if (info == nullptr || info->max_args < 0) return false;
			if (*am_showtriggerlines == 1)
				for (int door : {10, 11, 12, 14, 202, 249})
					if (special == door) return false;
			return true;
		};
		if (PlayerActivated(line) && triggers(line.special, line.args)) return true;
		return SectorActionOf(line, triggers) != nullptr;
	}

	// Gives 0 for nothing to show, 1 for a secret already found and 2 for one still unfound. The
	// front sector is asked first, and the first sector that gives an answer settles it.
	int SecretState(const Line &line)
	{
		const int m = *am_map_secrets;
		for (const Sector *sector : {line.frontsector, line.backsector})
		{
			if (sector == nullptr || m == 0 || (sector->Flags & SECF_WASSECRET) == 0) continue;
			// A sector that was a secret and has lost the SECF_SECRET flag has been found. With
			// `am_map_secrets` at 1 an unfound one passes both tests and leaves the result at 0.
			if ((sector->Flags & SECF_SECRET) == 0) return 1;
			// A line flagged as secret does not give away the unfound sector beside it, even when
			// all secrets are asked for.
			if (m == 2 && (line.flags & ML_SECRET) == 0) return 2;
		}
		return 0;
	}

	// The 3D floors of a sector a map line shows a difference of: those that exist, are not
	// marked as lying inside another and have some opacity.
	bool CountedFloor(const F3DFloor *floor)
	{
		return (floor->flags & FF_EXISTS) != 0 && (floor->flags & FF_THISINSIDE) == 0 && floor->alpha != 0;
	}

	// Whether the two sides of a line hold different sets of 3D floors: a different count, or a
	// floor in front that no floor behind matches in model and flags.
	bool ExtraFloorsDiffer(const Line &line)
	{
		// The shared empty list lets `floorsOf` return a reference for a sector without 3D floor
		// data. Both sectors of the line must exist: LineColor has already returned for one-sided
		// lines before it calls this.
		static const TDynArray<F3DFloor *> none;
		auto floorsOf = [](const Sector *sector) -> const TDynArray<F3DFloor *> &
		{ return sector->e != nullptr ? sector->e->ffloors : none; };
		const TDynArray<F3DFloor *> &front = floorsOf(line.frontsector), &back = floorsOf(line.backsector);
		auto counted = [](const TDynArray<F3DFloor *> &list) {
			return std::count_if(list.begin(), list.end(), [](const F3DFloor *f) { return CountedFloor(f); });
		};
		if (counted(front) != counted(back)) return true;
		for (const F3DFloor *f : front)
		{
			if (!CountedFloor(f)) continue;
			const bool matched =
			    std::any_of(back.begin(), back.end(),
			                [&](const F3DFloor *b)
			                { return CountedFloor(b) && b->model == f->model && b->flags == f->flags; });
			if (!matched) return true;
		}
		return false;
	}

	uint32_t StyleColor(int style)
	{
		// The -1 only fills slot 0, so that styles count from 1: style 1 is the wall colour and
		// style 9 the locked colour. The caller must check for 1 to 13 first, as nothing here
		// guards the index.
		static const int roles[14] = {-1,
		                              AMC_WallColor,
		                              AMC_TwoSidedWallColor,
		                              AMC_FloorDiffWallColor,
		                              AMC_CeilingDiffWallColor,
		                              AMC_ExtraFloorWallColor,
		                              AMC_SpecialWallColor,
		                              AMC_SecretWallColor,
		                              AMC_NotSeenColor,
		                              AMC_LockedColor,
		                              AMC_IntraTeleportColor,
		                              AMC_InterTeleportColor,
		                              AMC_UnexploredSecretColor,
		                              AMC_PortalColor};
		return AutomapActiveColors.colors[roles[style]];
	}
} // namespace

IMPLEMENT_CLASS(DAutomapBase, true, false)
IMPLEMENT_CLASS(DAutomap, false, false)

DAutomap::DAutomap(FLevelLocals *owner) : level(owner)
{
	Release();
	// An X of -1 marks an empty slot. PaintUserMarks tests for exactly this value, and EraseMarks
	// writes it again.
	for (DVector2 &mark : markpoints)
		mark = {-1, 0};
}

DAutomap *AM_PrimaryAutomap()
{
	return PrimaryMap.get();
}

// Replaces and frees the map of the level before. The level's vertices, lines and info must
// already be loaded, since SetupForLevel measures them at once.
DAutomap *AM_Create(FLevelLocals *level)
{
	PrimaryMap = std::make_unique<DAutomap>(level);
	PrimaryMap->SetupForLevel();
	return PrimaryMap.get();
}

void AM_Destroy(FLevelLocals *level)
{
	// The level is compared so that tearing down an old level can't take away a map already made
	// for the next one.
	if (PrimaryMap != nullptr && PrimaryMap->level == level) PrimaryMap.reset();
}

// The map's lower edge in screen pixels. Without a status bar, or with one whose top is not
// positive, the map reaches down to the screen's bottom.
int AM_StatusBarTop()
{
	return StatusBar != nullptr && StatusBar->StatusBarTop > 0 ? StatusBar->StatusBarTop : ScreenHeight();
}

void DAutomap::MeasureLevel()
{
	// Each bound is taken on its own: a coordinate that only ever falls must still set the
	// maximum, so the two tests are not chained.
	min_x = min_y = LargestFloat;
	// The bounds start inverted, so the first vertex sets all four of them.
	max_x = max_y = -LargestFloat;
	for (const Vertex &v : level->vertexes)
	{
		min_x = std::min(min_x, v.fX());
		max_x = std::max(max_x, v.fX());
		min_y = std::min(min_y, v.fY());
		max_y = std::max(max_y, v.fY());
	}
	// Without vertices the inverted start values would survive and give a huge negative size; a
	// level of zero size is something LimitScales can handle.
	if (level->vertexes.Size() == 0) min_x = min_y = max_x = max_y = 0;
	max_w = max_x - min_x;
	max_h = max_y - min_y;
	min_w = min_h = 32;
}

void DAutomap::LimitScales()
{
	// scale_mtof is in pixels per map unit, and a margin of 10 leaves 0.9 of the fitting scale. On
	// a screen of 1280 x 800 without a bar and with no margin, a level of 2560 x 3200 gives 0.5
	// across and 0.25 down.
	const double f = 1 - *am_emptyspacemargin / 100.0;
	// A level of no width or height is measured by its other side (or the smallest window).
	const double w = max_w > 0 ? max_w : min_w, h = max_h > 0 ? max_h : min_h;
	// The sizes used are remembered so that PrepareOpen and DrawMap can tell when the limits are
	// out of date.
	limits_w = ScreenWidth();
	limits_top = AM_StatusBarTop();
	// The smaller ratio makes the whole level fit: 0.25 in the example above. The largest scale
	// there is 800 / 32 = 25, which shows 32 map units over the screen's height.
	min_scale_mtof = std::min(ScreenWidth() / w * f, AM_StatusBarTop() / h * f);
	max_scale_mtof = ScreenHeight() / 32.0;
	// Written as a negated test so that NaN is caught too. With a screen the fallback is 0.2;
	// without one it is 0, which OnScreenResize reads as limits not yet taken.
	if (!(min_scale_mtof > 0)) min_scale_mtof = 0.2 * (max_scale_mtof > 0 ? 1 : 0);
}

void DAutomap::ClampScale()
{
	if (scale_mtof < min_scale_mtof)
		scale_mtof = min_scale_mtof;
	else if (scale_mtof > max_scale_mtof)
		scale_mtof = max_scale_mtof;
	// The two scales are reciprocals. Code that changes scale_mtof must renew scale_ftom with it,
	// or the window and the drawn lines no longer agree.
	scale_ftom = 1 / scale_mtof;
}

void DAutomap::SetupForLevel()
{
	// The conditional yields a temporary string, which the reference keeps alive to the end of the
	// function.
	const FString &back = level->info != nullptr ? level->info->MapBackground : FString();
	mapback = TextureService->CheckForTexture(back.IsEmpty() ? "AUTOPAGE" : back.GetText(), 8, 1);
	EraseMarks();
	// The measuring has to come before InitialScale, whose limits are worked out from the level's
	// width and height.
	MeasureLevel();
	InitialScale();
	RefreshFullMapSwitch();
}

void DAutomap::InitialScale()
{
	LimitScales();
	// Dividing by 0.7 starts the map closer than the full fit: a smallest scale of 0.25 gives
	// about 0.357, so the window spans 70 percent of what the full fit would. If that passes the
	// upper limit, the full fit is used.
	scale_mtof = min_scale_mtof / 0.7;
	if (scale_mtof > max_scale_mtof) scale_mtof = min_scale_mtof;
	// Without a screen both limits are 0; a positive scale is still needed, because the next line
	// divides by it.
	if (!(scale_mtof > 0)) scale_mtof = 0.2;
	scale_ftom = 1 / scale_mtof;
}

void DAutomap::OnScreenResize()
{
	if (min_scale_mtof == 0)
	{
		// A level set up before the screen had a size has no limits yet: they are taken now.
		if (level != nullptr && ScreenWidth() > 0 && ScreenHeight() > 0) InitialScale();
		return;
	}
	// LimitScales overwrites the smallest scale, so the old one is saved to carry the zoom over in
	// proportion. With a scale of 0.5 and a smallest scale that goes from 0.25 to 0.4, the new
	// scale is 0.8.
	const double old = min_scale_mtof;
	LimitScales();
	scale_mtof *= min_scale_mtof / old;
	ClampScale();
	frame_w = ScreenWidth();
	frame_h = AM_StatusBarTop();
	WindowFromScale();
}

void DAutomap::WindowFromScale()
{
	// The centre is read before the size changes. The window then grows or shrinks around it,
	// which keeps the middle of the map in place while zooming.
	const DVector2 centre = GetViewCenter();
	win_w = frame_w * scale_ftom;
	win_h = frame_h * scale_ftom;
	win_x = centre.X - win_w / 2;
	win_y = centre.Y - win_h / 2;
	win_x2 = win_x + win_w;
	win_y2 = win_y + win_h;
}

// Works out `show_all`, which lets LineColor show lines hidden by the level. A setting of 0
// switches it on, a negative one off, and a positive one is the percentage of hidden lines from
// which it is on.
void DAutomap::RefreshFullMapSwitch()
{
	const int v = *am_showalllines;
	if (v == 0)
	{
		show_all = true;
		return;
	}
	if (v < 0)
	{
		show_all = false;
		return;
	}
	int counted = 0, hidden = 0;
	for (const Line &line : level->lines)
	{
		// Lines with the same sector on both sides are no boundaries and would distort the share,
		// so neither count includes them.
		if (line.backsector == line.frontsector) continue;
		// Lines in front of sectors that carry 3D floors or lend their planes to one are left out
		// of the share: they are mostly control geometry, which a map hides whatever its intent.
		if (const Sector *front = line.frontsector;
		    front != nullptr && front->e != nullptr &&
		    (front->e->ffloors.Size() > 0 || front->e->attached.Size() > 0))
			continue;
		counted++;
		if (line.flags & ML_DONTDRAW) hidden++;
	}
	// Whole-number percentages: 3 hidden of 10 counted gives 30 and meets a setting of 30. The
	// first test also prevents a division by zero when no line counted.
	show_all = counted > 0 && hidden * 100 / counted >= v;
}

void DAutomap::ZoomStep(double dt)
{
	// Positive and negative values undo each other: 2 multiplies the scale by 2.04, and -2 by
	// 0.9804 / 2 = 0.4902, whose product is 1. The second constant is 1 / 1.02.
	const double q = *am_zoomdir;
	double factor = 1;
	if (q > 0)
		factor = q * 1.02;
	else if (q < 0)
		factor = 0.9803921568627451 / -q;
	else if (ButtonDown("am_zoomin"))
		factor = 1 + dt;
	else if (ButtonDown("am_zoomout"))
		factor = 1 - 0.8 * dt;
	*am_zoomdir = 0.f;
	scale_mtof *= factor;
	// A very long frame can make the zoom-out factor zero or negative; the clamp then brings the
	// scale back to the smallest one. The window itself follows later, when DrawMap calls
	// WindowFromScale.
	ClampScale();
}

void DAutomap::LocationStep()
{
	// Panning by hand ends following, otherwise the next frame would pull the window back to the
	// player.
	if (pan_step_x != 0 || pan_step_y != 0)
	{
		*am_followplayer = false;
		ResetFollowAnchor();
	}
	// The steps are given for a screen of 320 x 200: on one 1280 pixels wide a horizontal step
	// counts four times. This keeps the speed across the screen equal at any resolution.
	const DVector2 plain(pan_step_x * ScreenWidth() / 320, pan_step_y * ScreenHeight() / 200);
	// A pan is meant in screen directions, so on a rotated map it is turned into map directions.
	// At a reference angle of 90 the two agree.
	const DVector2 inc = rotating ? Rotated(plain, ref_angle - 90) : plain;
	const double oldX = win_x, oldY = win_y;
	win_x += inc.X;
	win_y += inc.Y;
	// Holds the window's centre inside the level's bounds, which leaves at most half a window of
	// empty space beside the level. A rotated map is not held.
	if (!rotating)
	{
		const DVector2 centre = GetViewCenter();
		if (centre.X > max_x)
			win_x = max_x - win_w / 2;
		else if (centre.X < min_x)
			win_x = min_x - win_w / 2;
		if (centre.Y > max_y)
			win_y = max_y - win_h / 2;
		else if (centre.Y < min_y)
			win_y = min_y - win_h / 2;
	}
	win_x2 = win_x + win_w;
	win_y2 = win_y + win_h;
	// The background moves only along an axis on which the window moved, so it stands still when
	// the window is held at the level's edge. It takes the unrotated step because it scrolls in
	// screen directions, with Y pointing down.
	ScrollBackground(win_x != oldX ? plain.X : 0, win_y != oldY ? -plain.Y : 0);
}

namespace
{
	// The console player's camera, or the player's own body when no camera is set. It can be null,
	// so callers have to check.
	AActor *ConsoleCamera()
	{
		if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return nullptr;
		player_t &player = players[consoleplayer];
		return player.camera != nullptr ? player.camera : player.mo;
	}
} // namespace

void DAutomap::FollowStep()
{
	AActor *camera = ConsoleCamera();
	if (camera == nullptr) return;
	const DVector2 p = InterpolatedPos(*camera, frame_fraction);
	// An unmoved camera leaves the window and the background as they are.
	if (p == follow_anchor) return;
	// Y is flipped because the background scrolls in screen directions, where down is positive. On
	// a rotated map the movement is turned as well.
	DVector2 d(p.X - follow_anchor.X, follow_anchor.Y - p.Y);
	win_x = p.X - win_w / 2;
	win_y = p.Y - win_h / 2;
	win_x2 = win_x + win_w;
	win_y2 = win_y + win_h;
	if (rotating) d = Rotated(d, ref_angle - 90);
	ScrollBackground(d.X, d.Y);
	follow_anchor = p;
}

// The first call saves the window and shows the whole level, the second goes back. On the way out
// only the scale is set; WindowFromScale fits the window to it in the next drawn frame.
void DAutomap::ToggleZoomOut()
{
	bigstate = !bigstate;
	if (bigstate)
	{
		saved_w = win_w;
		saved_h = win_h;
		saved_x = win_x;
		saved_y = win_y;
		scale_mtof = min_scale_mtof;
		scale_ftom = 1 / scale_mtof;
		return;
	}
	win_w = saved_w;
	win_h = saved_h;
	// When the map follows the player, the saved position is out of date by now. Only the saved
	// size is used then, centred on the camera.
	AActor *camera = ConsoleCamera();
	if (!*am_followplayer || camera == nullptr)
	{
		win_x = saved_x;
		win_y = saved_y;
	}
	else
	{
		win_x = camera->pos.X - win_w / 2;
		win_y = camera->pos.Y - win_h / 2;
	}
	win_x2 = win_x + win_w;
	win_y2 = win_y + win_h;
	// The scale comes from the restored width: a frame of 1280 pixels over a window of 2560 units
	// gives 0.5. A width of 0 keeps the present scale and avoids the division.
	if (win_w > 0) scale_mtof = frame_w / win_w;
	scale_ftom = 1 / scale_mtof;
}

int DAutomap::PlaceMark()
{
	if (FString(*am_markfont).CompareNoCase("AMMNUMx") == 0 && !MarkGraphicExists()) return -1;
	// The ten slots are used in a ring, so the eleventh mark replaces mark 0. The slot used is
	// returned for the message, and -1 when no mark was set.
	const int slot = markpointnum;
	markpoints[slot] = GetViewCenter();
	markpointnum = (markpointnum + 1) % 10;
	return slot;
}

// The marks are cleared in either case. The result only says whether the mark graphics exist,
// which am_clearmarks uses to decide on its message.
bool DAutomap::EraseMarks()
{
	for (DVector2 &mark : markpoints)
		mark.X = -1;
	markpointnum = 0;
	return MarkGraphicExists();
}

void DAutomap::PrepareOpen()
{
	// Limits that were not taken yet, or were taken for another screen or status bar size, must be
	// renewed first, since the window below is built from the scale.
	if (!(min_scale_mtof > 0) || limits_w != ScreenWidth() || limits_top != AM_StatusBarTop())
		OnScreenResize();
	ResetFollowAnchor();
	// Steps left over from an earlier session would make LocationStep move the window and switch
	// following off.
	pan_step_x = pan_step_y = 0;
	win_w = ScreenWidth() * scale_ftom;
	win_h = ScreenHeight() * scale_ftom;
	int who = consoleplayer;
	// If the console player is not in the game, the first player who is serves as the centre. With
	// no players the window stays where it was.
	if (who < 0 || who >= MAXPLAYERS || !playeringame[who])
	{
		who = -1;
		for (int i = 0; i < MAXPLAYERS && who < 0; i++)
			if (playeringame[i]) who = i;
	}
	if (who >= 0)
	{
		AActor *camera = players[who].camera != nullptr ? players[who].camera : players[who].mo;
		if (camera != nullptr)
		{
			win_x = camera->pos.X - win_w / 2;
			win_y = camera->pos.Y - win_h / 2;
		}
	}
	// With the pan steps at 0 this only brings the centre back into the level's bounds and sets
	// the window's far edges.
	LocationStep();
	// Keeps a valid window to return to when `bigstate` is still set from before: the next
	// ToggleZoomOut restores what is saved here.
	saved_w = win_w;
	saved_h = win_h;
	saved_x = win_x;
	saved_y = win_y;
}

void DAutomap::TickMap()
{
	if (!automapVisible) return;
	// A level can forbid the map while it is open. With `am_overlay` at 1 an overlay first goes to
	// full screen and closes at the next call.
	if (level->tvxflags & LEVELTVX_NOAUTOMAP) AM_ToggleMap();
}

void AM_ToggleMap()
{
	FBaseCVar *rules = FindConsoleVariable("dmflags2");
	const int flags2 = rules != nullptr ? CVar_ToInt(rules->GetValueAs(CVAR_Int), CVAR_Int) : 0;
	// Nothing happens outside a level, under the rule that bans the automap, or before a map
	// exists. The last test also protects the uses of PrimaryMap below.
	if (gamestate != GameState_Level || (flags2 & DF2_NOAUTOMAP) || PrimaryMap == nullptr) return;
	if (automapVisible)
	{
		if (*am_overlay == 1 && viewVisible)
			viewVisible = false;
		else
			AM_Deactivate();
		DebugPrintf(2, "Automap %s\n", automapVisible ? "full screen" : "off");
		return;
	}
	// Tested after the closing branch, so the level flag blocks opening but not closing.
	if (PrimaryMap->level->tvxflags & LEVELTVX_NOAUTOMAP) return;
	// A key released while the map was closed may have left its button down. Clearing the states
	// keeps the map from panning or zooming by itself when it opens.
	for (const char *name :
	     {"am_panleft", "am_panright", "am_panup", "am_pandown", "am_zoomin", "am_zoomout"})
		if (FActionButton *button = ButtonTable.FindButton(name))
		{
			button->IsDown = false;
			button->JustPressed = false;
			button->JustReleased = false;
		}
	// The window is set up before the map is declared visible, so no drawing starts from an old
	// one.
	PrimaryMap->PrepareOpen();
	automapVisible = true;
	viewVisible = *am_overlay != 0;
	DebugPrintf(2, "Automap %s\n", viewVisible ? "over the view" : "full screen");
}

void AM_Deactivate()
{
	automapVisible = false;
	viewVisible = true;
}

// ---- drawing ----

uint32_t DAutomap::LineColor(const Line &line, bool fullMap, bool portalLine) const
{
	// The tests below run in order of precedence and the first match decides the colour. A result
	// of 0 means the line is not drawn.
	const uint32_t *colors = AutomapActiveColors.colors;
	const int c = *am_cheat;
	const bool hidden = (line.flags & ML_DONTDRAW) != 0;
	// Hidden lines come back with the full-map switch, unless cheats are refused in this game.
	const bool hiddenShown = show_all && !GameSessionService->CheckCheatmode(false, false);
	// A line the player has not seen shows only through the computer map or its own revealed flag,
	// in the colour for unseen lines. Nothing further down is asked, so its type is not given
	// away.
	if (c == 0 && !(line.flags & ML_MAPPED))
	{
		if ((fullMap || (line.flags & ML_REVEALED)) && (!hidden || hiddenShown))
			return colors[AMC_NotSeenColor];
		return 0;
	}
	// Levels 4 to 6 are left out on purpose of the rules below: they pass the test for seen lines,
	// but hidden lines stay hidden and a line's own style still counts.
	const bool cheatAll = (c >= 1 && c <= 3) || c < 0;
	if (hidden && !cheatAll && !hiddenShown) return 0;
	if (!cheatAll && line.automapstyle >= 1 && line.automapstyle <= 13) return StyleColor(line.automapstyle);

	if (portalLine) return colors[AMC_PortalColor];
	// A colour of 0 in the set switches its category off. The line then falls through to the next
	// test and does not vanish.
	if (colors[AMC_SecretSectorColor] != 0)
	{
		const int state = SecretState(line);
		if (state == 1) return colors[AMC_SecretSectorColor];
		if (state == 2) return colors[AMC_UnexploredSecretColor];
	}
	// A secret line passes for a plain wall, so that a hidden door does not stand out. Only the
	// revealing cheat levels give it a colour of its own, and only when it has two sides.
	if (line.flags & ML_SECRET)
		return cheatAll && line.backsector != nullptr ? colors[AMC_SecretWallColor] : colors[AMC_WallColor];
	if (colors[AMC_IntraTeleportColor] != 0 && SpecialSearch(line, {39, 215, 70, 71}))
		return colors[AMC_IntraTeleportColor];
	if (colors[AMC_InterTeleportColor] != 0 && SpecialSearch(line, {74, 75, 243, 244}))
		return colors[AMC_InterTeleportColor];
	if (const int lock = LockOf(line); lock != 0)
	{
		// A lock of -1 has no number to look up, and a numbered lock may have no map colour; both
		// end in the general locked colour.
		if (AutomapActiveColors.showlocks && lock > 0)
		{
			const int color = GetMapColorForLock(lock);
			if (color >= 0) return 0xff000000u | uint32_t(color);
		}
		return colors[AMC_LockedColor];
	}
	if (*am_showtriggerlines != 0 && colors[AMC_SpecialWallColor] != 0 && IsTrigger(line))
		return colors[AMC_SpecialWallColor];
	// From here on both sectors exist, which the plane and 3D floor comparisons need.
	if (line.backsector == nullptr || line.frontsector == nullptr) return colors[AMC_WallColor];
	if (PlanesDiffer(line.frontsector->floorplane, line.backsector->floorplane))
		return colors[AMC_FloorDiffWallColor];
	if (PlanesDiffer(line.frontsector->ceilingplane, line.backsector->ceilingplane))
		return colors[AMC_CeilingDiffWallColor];
	if (ExtraFloorsDiffer(line)) return colors[AMC_ExtraFloorWallColor];
	// A two-sided line without any visible difference appears at cheat levels 1 to 3 only.
	if (c >= 1 && c <= 3) return colors[AMC_TwoSidedWallColor];
	return 0;
}

void DAutomap::DrawMapLine(FDrawList2D &list, DVector2 a, DVector2 b, uint32_t color) const
{
	auto outside = [&](const DVector2 &p) {
		return (p.Y > win_y2 ? 8 : 0) | (p.Y < win_y ? 4 : 0) | (p.X < win_x ? 1 : 0) |
		       (p.X > win_x2 ? 2 : 0);
	};
	// A cheap test in map units: if both ends lie beyond the same edge, no part of the line can be
	// inside the window.
	if (outside(a) & outside(b)) return;

	// Frame coordinates, truncated toward zero.
	int64_t ax = int64_t((a.X - win_x) * scale_mtof), ay = int64_t(frame_h - (a.Y - win_y) * scale_mtof);
	int64_t bx = int64_t((b.X - win_x) * scale_mtof), by = int64_t(frame_h - (b.Y - win_y) * scale_mtof);
	const int64_t fw = frame_w, fh = frame_h;
	// Cohen-Sutherland outcodes in frame pixels: 8 above, 4 below, 2 right, 1 left. A shared bit
	// means the line misses the frame, and two zeros mean it is fully inside.
	auto code = [&](int64_t x, int64_t y)
	{ return (y < 0 ? 8 : 0) | (y >= fh ? 4 : 0) | (x >= fw ? 2 : 0) | (x < 0 ? 1 : 0); };
	int ca = code(ax, ay), cb = code(bx, by);
	// Every step moves one end onto a frame edge, so four rounds per end suffice.
	for (int round = 0; round < 8 && !(ca & cb); round++)
	{
		if (ca == 0 && cb == 0) break;
		const bool moveA = ca != 0;
		const int outcode = moveA ? ca : cb;
		int64_t x = 0, y = 0;
		if (outcode & 8)
		{
			y = 0;
			// The line from (10, -20) to (50, 20) meets the top edge at x = 10 + (-20 * 40) / -40
			// = 30. The divisor can't be 0, because only one end lies above the edge. The 64-bit
			// integers leave room for the products on a map zoomed far in.
			x = ax + ay * (bx - ax) / (ay - by);
		}
		else if (outcode & 4)
		{
			y = fh - 1;
			x = ax + (ay - fh) * (bx - ax) / (ay - by);
		}
		else if (outcode & 2)
		{
			x = fw - 1;
			y = ay + (by - ay) * (fw - 1 - ax) / (bx - ax);
		}
		else
		{
			x = 0;
			y = ay + (by - ay) * (-ax) / (bx - ax);
		}
		if (moveA)
		{
			ax = x;
			ay = y;
			ca = code(ax, ay);
		}
		else
		{
			bx = x;
			by = y;
			cb = code(bx, by);
		}
	}
	// A line that slipped past a corner still has an end outside after the rounds and is dropped.
	if ((ca & cb) || ca != 0 || cb != 0) return;

	const double from[2] = {double(ax + frame_x), double(ay + frame_y)};
	const double to[2] = {double(bx + frame_x), double(by + frame_y)};
	const int alpha = int(255 * double(*am_linealpha)) & 255;
	const int t = *am_linethickness;
	const int rgb = int(color & 0xffffff);
	if (*am_lineantialiasing == 0)
	{
		if (t <= 1)
			list.AddLine(from, to, nullptr, rgb, uint8_t(alpha));
		else
			list.AddThickLine(from, to, t, uint32_t(rgb), uint8_t(alpha));
		return;
	}
	// Thin copies go to the list in one run: they share colour and set-up.
	auto thinCopies = [&](const int(*offsets)[2], int n, int a8)
	{
		// Room for both ends of nine lines, the most that are passed in below.
		double ends[18][2];
		for (int i = 0; i < n; i++)
		{
			ends[2 * i][0] = from[0] + offsets[i][0], ends[2 * i][1] = from[1] + offsets[i][1];
			ends[2 * i + 1][0] = to[0] + offsets[i][0], ends[2 * i + 1][1] = to[1] + offsets[i][1];
		}
		list.AddLines(ends, n, nullptr, rgb, uint8_t(a8));
	};
	// Softening lays offset copies over each other: five in the shape of a plus at half the
	// opacity. With an alpha of 255 each copy has 127 and the middle builds up to the strongest.
	if (t <= 2)
	{
		static const int offsets[5][2] = {{0, -1}, {-1, 0}, {1, 0}, {0, 0}, {0, 1}};
		thinCopies(offsets, 5, (alpha / 2) & 255);
		return;
	}
	static const int square[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0},
	                                 {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
	if (t == 3)
	{
		thinCopies(square, 9, (alpha / 3) & 255);
		return;
	}
	// Nine copies of a line two pixels thinner, each shifted by up to one pixel, give the full
	// width with soft edges. A width of 5 uses lines of 3.
	for (const auto &o : square)
	{
		const double f[2] = {from[0] + o[0], from[1] + o[1]}, e[2] = {to[0] + o[0], to[1] + o[1]};
		list.AddThickLine(f, e, t - 2, uint32_t(rgb), uint8_t((alpha / 3) & 255));
	}
}

void DAutomap::PaintLines(FDrawList2D &list, bool fullMap) const
{
	// With the portal overlay every other group is drawn displaced into the view's group, then
	// the view's own group last.
	const int groups = *am_portaloverlay ? level->Displacements.size : 0;
	auto groupOf = [&](const Line &line)
	{
		if (line.sidedef[0] != nullptr && (line.sidedef[0]->Flags & 0x40))
		{
			const DVector2 mid = line.v1->p + line.delta * 0.5;
			const Subsector *sub = level->FindSubsectorAt(mid.X, mid.Y);
			if (sub != nullptr && sub->sector != nullptr) return int(sub->sector->PortalGroup);
		}
		return line.frontsector != nullptr ? int(line.frontsector->PortalGroup) : 0;
	};
	// Pass -1 stands for the view's own group. With three groups and the view in group 1 the
	// passes are 2, 0 and -1, so the own lines lie on top. Without the overlay only pass -1 runs
	// and draws each line in place, whatever its group.
	for (int pass = groups - 1; pass >= -1; pass--)
	{
		if (pass == portal_group) continue;
		const DVector2 shift = pass >= 0 ? level->GroupDisplacementTable(pass, portal_group) : DVector2(0, 0);
		for (const Line &line : level->lines)
		{
			if (groups > 0)
			{
				const int g = groupOf(line);
				if (g != (pass >= 0 ? pass : portal_group)) continue;
			}
			// Lines of the other groups are passed as portal lines and so get the portal colour,
			// unless an earlier rule of LineColor decides first.
			const uint32_t color = LineColor(line, fullMap, pass >= 0);
			if (color == 0) continue;
			DrawMapLine(list, Displayed(line.v1->p + shift), Displayed(line.v2->p + shift), color);
		}
	}
}

namespace
{
	// Points along +X, the direction of angle 0, so a thing's yaw can be used as it is.
	// PaintThings draws it at a scale of 16.
	const FMapShape ThingTriangle = {
	    {{-0.5, -0.7}, {1, 0}}, {{1, 0}, {-0.5, 0.7}}, {{-0.5, 0.7}, {-0.5, -0.7}}};
	const FMapShape ThingBox = {
	    {{-1, -1}, {1, -1}}, {{1, -1}, {1, 1}}, {{1, 1}, {-1, 1}}, {{-1, 1}, {-1, -1}}};

	bool IsKey(const AActor &thing)
	{
		return GameBaseClasses.Key != nullptr && thing.IsKindOf(GameBaseClasses.Key);
	}
	bool KeysEverywhere()
	{
		return G_SkillPropertyInt(9) != 0 || *am_showkeys_always;
	}
	uint32_t KeyColor(AActor *key)
	{
		const int c = GetMapColorForKey(key);
		// A key without a colour of its own is shown in the colour of counted items. Colours found
		// for a lock carry no opacity, so it is added here.
		return c < 0 ? AutomapActiveColors.colors[AMC_ThingColor_CountItem] : 0xff000000u | uint32_t(c);
	}

	uint32_t ThingColorOf(const AActor &thing)
	{
		const uint32_t *colors = AutomapActiveColors.colors;
		// A corpse skips the monster colours and goes on to the later tests. A friend is
		// recognised before the kill count is asked.
		if ((thing.flags3 & AF3_ISMONSTER) && !(thing.flags & AF1_CORPSE))
		{
			if (thing.flags & AF1_FRIENDLY) return colors[AMC_ThingColor_Friend];
			return colors[(thing.flags & AF1_COUNTKILL) ? AMC_ThingColor_Monster
			                                            : AMC_ThingColor_NocountMonster];
		}
		if (thing.flags & AF1_SPECIAL)
			return colors[(thing.flags & AF1_COUNTITEM) ? AMC_ThingColor_CountItem : AMC_ThingColor_Item];
		return colors[AMC_ThingColor];
	}

} // namespace

DVector2 DAutomap::RotatePoint(DVector2 p) const
{
	const DVector2 centre = GetViewCenter();
	// Turns the map around the window's centre so that the reference direction points up: a camera
	// that faces east, angle 0, turns it by 90 degrees.
	return Rotated(p - centre, 90 - ref_angle) + centre;
}

static void DrawShape(const DAutomap &map, FDrawList2D &list, const FMapShape &shape, uint32_t color,
                      double scale, double angle, DVector2 at)
{
	const double rad = angle * (3.14159265358979323846 / 180);
	const double c = std::cos(rad), s = std::sin(rad);
	for (const FMapShapeLine &line : shape)
	{
		DVector2 a = line.a, b = line.b;
		// A scale of 0 means the shape keeps its own size, as the arrows and keys do; it does not
		// shrink it to a point.
		if (scale != 0) a = a * scale, b = b * scale;
		if (angle != 0)
		{
			a = DVector2(a.X * c - a.Y * s, a.X * s + a.Y * c);
			b = DVector2(b.X * c - b.Y * s, b.X * s + b.Y * c);
		}
		map.DrawMapLine(list, a + at, b + at, color);
	}
}

void DAutomap::PaintGrid(FDrawList2D &list) const
{
	const uint32_t color = AutomapActiveColors.colors[AMC_GridColor];
	const DVector2 origin = level->blockmapOrigin;
	// The window's diagonal, so that a rotated window is still covered.
	const double d = std::sqrt(win_w * win_w + win_h * win_h);
	// The grid covers a square with the diagonal as its side, centred on the window. A window of
	// 300 x 400 has a diagonal of 500, so the lines reach 100 units past it at the sides and 50 at
	// top and bottom.
	const double ex = (d - win_w) / 2, ey = (d - win_h) / 2;
	// The first line is the first multiple of 128 from the blockmap's origin inside that area:
	// with the origin at 0 and a left edge of 100 it is at 128.
	for (double x = std::ceil((win_x - ex - origin.X) / 128) * 128 + origin.X; x < win_x + d - ex; x += 128)
		DrawMapLine(list, Displayed({x, win_y - ey}), Displayed({x, win_y - ey + d}), color);
	for (double y = std::ceil((win_y - ey - origin.Y) / 128) * 128 + origin.Y; y < win_y + d - ey; y += 128)
		DrawMapLine(list, Displayed({win_x - ex, y}), Displayed({win_x - ex + d, y}), color);
}

bool DAutomap::PaintThingSprite(FDrawList2D &list, const AActor &thing, DVector2 at, double yaw) const
{
	int mode = *am_showthingsprites;
	if (mode <= 0 || thing.sprite <= 0 || unsigned(thing.sprite) >= SpriteDefTable.Size()) return false;
	const FSpriteDef &sprite = SpriteDefTable[unsigned(thing.sprite)];
	if (sprite.numframes <= 0) return false;
	// Each mode that finds no usable picture falls back to the next lower one. Returning false
	// makes PaintThings draw a triangle.
	for (; mode >= 1; mode--)
	{
		const int frameIndex = mode == 1 ? 0 : thing.frame;
		if (frameIndex < 0 || frameIndex >= sprite.numframes) continue;
		const unsigned record = unsigned(sprite.spriteframes) + unsigned(frameIndex);
		if (record >= SpriteFrameTable.Size()) continue;
		const FSpriteFrame &frame = SpriteFrameTable[record];
		double angle = 270 - yaw - thing.SpriteRotation;
		// Where the first two pictures differ, half of a 22.5 degree step is added, so that
		// cutting off the low bits below rounds to the nearest view.
		if (frame.Texture[0] != frame.Texture[1]) angle += 11.25;
		if (rotating) angle += ref_angle - 90;
		// Through the 32-bit angle of a turn, which wraps any multiple of it away.
		const uint32_t turn = uint32_t(int64_t(angle * (4294967296.0 / 360)));
		// The top four bits of the angle number the sixteen views: 90 degrees is 0x40000000 and
		// gives 4.
		const int rotation = int(turn >> 28);
		const int texture = frame.Texture[mode >= 3 ? rotation : 0];
		if (texture <= 0) continue;
		const bool flip = (frame.Flip >> rotation) & 1;
		const double scaleX = thing.Scale.X * 0.625 * scale_mtof, scaleY = thing.Scale.Y * 0.625 * scale_mtof;
		static const FBlendStyle normal = LegacyRenderStyle(1);
		if (*am_thingrenderstyles)
			PaintPicture(list, texture, 0, flip, thing.Translation.index(), thing.fillcolor, at, scaleX,
			             scaleY, thing.Alpha, &thing.RenderStyle);
		else
			PaintPicture(list, texture, 0, flip, thing.Translation.index(), 0, at, scaleX, scaleY, 1,
			             &normal);
		return true;
	}
	return false;
}

void DAutomap::PaintThings(FDrawList2D &list) const
{
	const int c = *am_cheat;
	const double f = frame_fraction;
	for (const Sector &sector : level->sectors)
		for (AActor *thing = sector.thinglist; thing != nullptr; thing = thing->snext)
		{
			// Things that ask to stay off the automap are shown once a cheat level is set.
			if (c <= 0 && (thing->flags6 & AF6_NOTONAUTOMAP)) continue;
			const DVector2 base =
			    InterpolatedPos(*thing, f) + level->GroupDisplacementTable(sector.PortalGroup, portal_group);
			DVector2 at(float(base.X + thing->AutomapOffsets.X), float(base.Y + thing->AutomapOffsets.Y));
			const double yaw = InterpolatedYaw(*thing, f);
			// The point goes in unrotated, because PaintPicture applies the map's rotation itself.
			// The shapes below take a rotated point, so it is turned only after this call.
			if (PaintThingSprite(list, *thing, at, yaw)) continue;
			double angle = yaw;
			if (rotating)
			{
				at = RotatePoint(at);
				angle += 90 - ref_angle;
			}
			uint32_t color = ThingColorOf(*thing);
			if ((thing->flags & AF1_SPECIAL) && IsKey(*thing))
			{
				// In this mode DrawMap has already had PaintKeys draw the keys.
				if (KeysEverywhere()) continue;
				if (*am_showkeys)
				{
					DrawShape(*this, list, AutomapShapes.cheatKey, KeyColor(thing), 0, 0, at);
					// The key's shape is already drawn; a colour of 0 keeps the triangle from
					// being put over it.
					color = 0;
				}
				else
					// A key a mod also counts as an item is still shown as a key would be.
					color = AutomapActiveColors.colors[AMC_ThingColor_Item];
			}
			if (color == 0) continue;
			DrawShape(*this, list, ThingTriangle, color, 16, angle, at);
			// Taking the yaw off leaves only the map's rotation, so the box stays aligned with the
			// map's axes whichever way the thing faces.
			if (c == 3 || c == 6) DrawShape(*this, list, ThingBox, color, thing->radius, angle - yaw, at);
		}
}

// Gives a player's colour as RGB; the opacity is added by the caller. Until a function is set
// here, arrows in multiplayer are white.
uint32_t (*AutomapPlayerColor)(int player) = nullptr;

void DAutomap::PaintPlayerArrows(FDrawList2D &list) const
{
	const int c = *am_cheat;
	// At these cheat levels PaintThings draws the players' bodies as sprites, so an arrow would
	// cover them.
	if (c > 1 && c != 4 && *am_showthingsprites > 0) return;
	const double f = frame_fraction;
	if (!multiplayer)
	{
		if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return;
		const AActor *body = players[consoleplayer].mo;
		if (body == nullptr) return;
		DVector2 at = InterpolatedPos(*body, f);
		double angle = InterpolatedYaw(*body, f);
		if (rotating)
		{
			at = RotatePoint(at);
			// The map is turned by the camera's yaw, so the player's arrow simply points up.
			angle = 90;
		}
		const FMapShape &shape = c != 0 && !AutomapShapes.cheatMapArrow.empty() ? AutomapShapes.cheatMapArrow
		                                                                        : AutomapShapes.mapArrow;
		DrawShape(*this, list, shape, AutomapActiveColors.colors[AMC_YourColor], 0, angle, at);
		return;
	}
	FBaseCVar *rules = FindConsoleVariable("dmflags2");
	const int flags2 = rules != nullptr ? CVar_ToInt(rules->GetValueAs(CVAR_Int), CVAR_Int) : 0;
	AActor *me = consoleplayer >= 0 && consoleplayer < MAXPLAYERS ? players[consoleplayer].mo : nullptr;
	const AActor *camera =
	    consoleplayer >= 0 && consoleplayer < MAXPLAYERS ? players[consoleplayer].camera : nullptr;
	FBaseCVar *dm = FindConsoleVariable("deathmatch");
	const bool deathmatchOn = dm != nullptr && CVar_ToInt(dm->GetValueAs(CVAR_Int), CVAR_Int) != 0;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		AActor *body = players[i].mo;
		if (!playeringame[i] || body == nullptr) continue;
		if ((flags2 & DF2_NOAUTOMAPALLIES) && i != consoleplayer) continue;
		// In deathmatch opponents stay off the map. Exceptions are the player's own arrow,
		// teammates, the player whose eyes the camera uses, and demo playback.
		if (deathmatchOn && !demoplayback && i != consoleplayer && (me == nullptr || !me->isTeammate(body)) &&
		    (camera == nullptr || camera->player != &players[i]))
			continue;
		uint32_t color;
		// A partly transparent player is drawn close to the background colour, so that the map
		// does not undo the invisibility.
		if (body->Alpha < 1.0)
			color = AutomapActiveColors.colors[AMC_AlmostBackgroundColor];
		else
			color = 0xff000000u | (AutomapPlayerColor != nullptr ? AutomapPlayerColor(i) : 0xffffffu);
		DVector2 at = InterpolatedPos(*body, f);
		// A player in another portal group is moved by that group's displacement, so the arrow
		// lands where PaintLines puts the group's lines.
		if (level->Displacements.size > 1)
			if (const Subsector *sub = level->FindSubsectorAt(at.X, at.Y);
			    sub != nullptr && sub->sector != nullptr && sub->sector->PortalGroup != portal_group)
				at += level->GroupDisplacementTable(sub->sector->PortalGroup, portal_group);
		double angle = InterpolatedYaw(*body, f);
		if (rotating)
		{
			at = RotatePoint(at);
			angle = angle - ref_angle + 90;
		}
		DrawShape(*this, list, AutomapShapes.mapArrow, color, 0, angle, at);
	}
}

void DAutomap::PaintKeys(FDrawList2D &list) const
{
	if (GameBaseClasses.Key == nullptr) return;
	FThinkerIterator it(level, GameBaseClasses.Key);
	while (DThinker *t = it.Next())
	{
		AActor *key = static_cast<AActor *>(t);
		// Keys that can't be picked up at the moment are passed over.
		if (!(key->flags & AF1_SPECIAL)) continue;
		DVector2 at = DVector2(key->pos.X, key->pos.Y) +
		              level->GroupDisplacementTable(
		                  key->CurSector != nullptr ? key->CurSector->PortalGroup : 0, portal_group);
		DrawShape(*this, list, AutomapShapes.easyKey, KeyColor(key), 0, 0, Displayed(at));
	}
}

void DAutomap::PaintMapMarkers(FDrawList2D &list) const
{
	PClassInfo *markerClass = PClassInfo::FindClass("MapMarker");
	if (markerClass == nullptr) return;
	// Every list: the base archive has no marker class that files itself under a list of its own.
	FThinkerIterator it(level, markerClass);
	while (DThinker *t = it.Next())
	{
		AActor *marker = static_cast<AActor *>(t);
		// A dormant marker is skipped, which lets a level switch it on and off.
		if (marker->flags2 & AF2_DORMANT) continue;
		int texture = -1;
		bool flip = false;
		if (marker->picnum.GetIndex() > 0)
		{
			texture = marker->picnum.GetIndex();
			// A picture that is one view of a rotated sprite frame stands for the whole frame:
			// the map shows the frame's front view, mirrored as the frame mirrors it.
			const FGameTexture *picture = TexMan.GetGameTexture(texture);
			if (picture != nullptr && picture->SpriteFrame < SpriteFrameTable.Size())
			{
				const FSpriteFrame &frame = SpriteFrameTable[picture->SpriteFrame];
				texture = frame.Texture[0];
				flip = (frame.Flip & 1) != 0;
			}
		}
		else
		{
			if (marker->sprite < 0 || unsigned(marker->sprite) >= SpriteDefTable.Size()) continue;
			const FSpriteDef &sprite = SpriteDefTable[unsigned(marker->sprite)];
			if (marker->frame >= sprite.numframes) continue;
			const FSpriteFrame &frame = SpriteFrameTable[unsigned(sprite.spriteframes) + marker->frame];
			texture = frame.Texture[0];
			flip = (frame.Flip & 1) != 0;
		}
		DVector2 scale = marker->Scale;
		// With args[2] at 1 the picture grows and shrinks with the zoom; otherwise it keeps its
		// size on screen.
		if (marker->args[2] == 1) scale = scale * scale_mtof;
		auto paint = [&](AActor *target)
		{
			const int when = marker->args[1];
			// With args[1] at 0 the marker is drawn in any case, and at 1 only if the target's
			// subsector has the flag tested here. Any other value draws nothing.
			if (when != 0 && (when != 1 || target->subsector == nullptr || !(target->subsector->flags & 2)))
				return;
			PaintPicture(list, texture, 0, flip, marker->Translation.index(), marker->fillcolor,
			             DVector2(target->pos.X, target->pos.Y), scale.X, scale.Y, marker->Alpha,
			             &marker->RenderStyle);
		};
		// args[0] names the actors to mark by their tid, and 0 marks the marker itself. Several
		// tids can share a hash chain, so each actor's own tid is compared as well.
		const int tid = marker->args[0];
		if (tid == 0)
			paint(marker);
		else
			for (AActor *a = level->TIDHash[tid & (FLevelLocals::TID_HASH_SIZE - 1)]; a != nullptr;
			     a = a->TIDHashNext)
				if (a->tid == tid) paint(a);
	}
}

void DAutomap::PaintPicture(FDrawList2D &list, int texture, int yAdjust, bool flip, int translation,
                            uint32_t fillColor, DVector2 at, double scaleX, double scaleY, double alpha,
                            const FBlendStyle *style) const
{
	FGameTexture *tex = texture >= 0 ? ResolveDrawTexture(texture, true) : nullptr;
	if (tex == nullptr) return;
	// A negative width stands for a mirrored picture. It becomes a positive width with the flip
	// reversed, so a picture that was already flipped comes out unflipped.
	if (scaleX < 0)
	{
		scaleX = -scaleX;
		flip = !flip;
	}
	// The rotation is applied here, so callers must pass points that have not been rotated yet.
	at = Displayed(at);
	const double x = frame_x + int((at.X - win_x) * scale_mtof);
	const double y = int(frame_h - (at.Y - win_y) * scale_mtof) + yAdjust + frame_y;
	const double w = scaleX * CleanXfac * tex->DisplayWidth, h = scaleY * CleanYfac * tex->DisplayHeight;
	// Without a style the fill colour is not passed on either, so it has an effect only together
	// with a style.
	if (style != nullptr)
		DrawTexture(&list, tex, x, y, DTAG_DestWidthF, w, DTAG_DestHeightF, h, DTAG_ClipLeft, frame_x,
		            DTAG_ClipTop, frame_y, DTAG_ClipRight, frame_x + frame_w, DTAG_ClipBottom,
		            frame_y + frame_h, DTAG_FlipX, flip ? 1 : 0, DTAG_Translation, translation, DTAG_Alpha,
		            alpha, DTAG_FillColor, int(fillColor), DTAG_RenderStyle, *style, TAG_DONE);
	else
		DrawTexture(&list, tex, x, y, DTAG_DestWidthF, w, DTAG_DestHeightF, h, DTAG_ClipLeft, frame_x,
		            DTAG_ClipTop, frame_y, DTAG_ClipRight, frame_x + frame_w, DTAG_ClipBottom,
		            frame_y + frame_h, DTAG_FlipX, flip ? 1 : 0, DTAG_Translation, translation, DTAG_Alpha,
		            alpha, TAG_DONE);
}

void DAutomap::PaintUserMarks(FDrawList2D &list) const
{
	const bool graphic = FString(*am_markfont).CompareNoCase("AMMNUMx") == 0;
	FFont *font = nullptr;
	bool looked = false;
	for (int i = 0; i < 10; i++)
	{
		if (markpoints[i].X == -1) continue;
		// The font is looked up at most once per call, even if it is not found. In that case the
		// marks fall back to the graphics.
		if (!graphic && !looked)
		{
			font = V_GetFont(*am_markfont);
			looked = true;
		}
		if (font == nullptr)
		{
			PaintPicture(list, AutomapShapes.markGraphics[i], -3, false, 0, 0, markpoints[i], 1, 1, 1,
			             nullptr);
			continue;
		}
		const DVector2 at = Displayed(markpoints[i]);
		const char digit[2] = {char('0' + i), 0};
		DrawText(&list, font, *am_markcolor, double(frame_x + int((at.X - win_x) * scale_mtof)),
		         double(int(frame_h - (at.Y - win_y) * scale_mtof) + frame_y), digit, TAG_DONE);
	}
}

void DAutomap::DrawInspectionOutline(FDrawList2D &list) const
{
	const int n = *am_showsubsector;
	if (n < 0 || unsigned(n) >= level->subsectors.Size()) return;
	const Subsector &sub = level->subsectors[unsigned(n)];
	for (uint32_t i = 0; i < sub.numlines; i++)
	{
		const Seg &seg = sub.firstline[i];
		DrawMapLine(list, Displayed(seg.v1->p), Displayed(seg.v2->p), 0xffffff00u);
	}
	// The parts of the polyobjects' outlines that stand in the subsector, made as they are drawn.
	PolyobjPieces.Update(level, true);
	for (const Polyobj &poly : level->Polyobjects)
	{
		for (const FPolyPiece *piece = PolyobjPieces.OfPolyobj(level, &poly); piece != nullptr;
		     piece = piece->snext)
		{
			// A polyobject can be cut into pieces that lie in several subsectors; only those in
			// the inspected one are outlined.
			if (piece->subsector != &sub) continue;
			for (const FPolySeg &seg : piece->segs)
				DrawMapLine(list, Displayed(seg.start), Displayed(seg.end), 0xffff0000u);
		}
	}
}

void DAutomap::ClearFrame(FDrawList2D &list) const
{
	const int back = *am_drawmapback;
	// A setting of 2 shows the picture only with custom colours that MAPINFO defined or with
	// colour set 3; any other value but 0 shows it in all colour sets.
	const bool useBack =
	    mapback >= 0 &&
	    ((back != 0 && back != 2) ||
	     (back == 2 && ((*am_customcolors && AutomapMapinfoColors.defined) || *am_colorset == 3)));
	FGameTexture *tex = useBack ? ResolveDrawTexture(mapback, false) : nullptr;
	if (tex != nullptr)
	{
		const int tw = int(CleanXfac * tex->DisplayWidth), th = int(CleanYfac * tex->DisplayHeight);
		// A tile smaller than one pixel would make the loops below endless; the plain fill takes
		// over then.
		if (tw > 0 && th > 0)
		{
			// ScrollBackground keeps the offsets between minus one tile and 0, so the first tile
			// starts at or before the frame's corner and no gap opens there.
			for (double y = parallax_y; y < frame_h; y += th)
				for (double x = parallax_x; x < frame_w; x += tw)
					DrawTexture(&list, tex, x, y, DTAG_ClipBottom, frame_h, DTAG_TopOffset, 0,
					            DTAG_LeftOffset, 0, DTAG_DestWidth, tw, DTAG_DestHeight, th, TAG_DONE);
			return;
		}
	}
	FillRect(list, 0, 0, frame_w, frame_h, -1, AutomapActiveColors.colors[AMC_Background]);
}

void DAutomap::ScrollBackground(double dx, double dy)
{
	// The limit of 40000 pixels bounds the number of rounds the loops below need after a large
	// jump.
	parallax_x = std::clamp(parallax_x - dx * scale_mtof, -40000.0, 40000.0);
	parallax_y = std::clamp(parallax_y - dy * scale_mtof, -40000.0, 40000.0);
	FGameTexture *tex = mapback >= 0 ? ResolveDrawTexture(mapback, false) : nullptr;
	if (tex == nullptr) return;
	const int tw = int(CleanXfac * tex->DisplayWidth), th = int(CleanYfac * tex->DisplayHeight);
	if (tw <= 0 || th <= 0) return;
	// Brings the offset into the range above -tw and up to 0: with tiles 320 wide an offset of 10
	// becomes -310, which looks the same.
	while (parallax_x > 0)
		parallax_x -= tw;
	while (parallax_x <= -tw)
		parallax_x += tw;
	while (parallax_y > 0)
		parallax_y -= th;
	while (parallax_y <= -th)
		parallax_y += th;
}

void DAutomap::DrawMap(int height, double dt)
{
	if (!automapVisible || Screen2D == nullptr) return;
	FDrawList2D &list = *Screen2D;
	// A screen or status bar that changed size since the limits were taken re-fits the map, as
	// the resize hook would.
	if (limits_w != ScreenWidth() || limits_top != AM_StatusBarTop()) OnScreenResize();
	AActor *camera = ConsoleCamera();
	// Settled before the follow, pan and location steps, which all read `rotating` and
	// `ref_angle`. Without a camera the angle is 90, which leaves the map unturned.
	rotating = *am_rotate == 1 || (*am_rotate == 2 && viewVisible);
	ref_angle = camera != nullptr ? InterpolatedYaw(*camera, frame_fraction) : 90;
	if (*am_followplayer)
		FollowStep();
	else
	{
		// Four pixels for each of 35 steps a second, turned into map units and scaled by the frame
		// time, so the speed does not depend on the frame rate. Opposite buttons held together
		// cancel out.
		const double step = 4 * scale_ftom * dt * 35;
		pan_step_x = pan_step_y = 0;
		if (ButtonDown("am_panleft")) pan_step_x = -step;
		if (ButtonDown("am_panright")) pan_step_x += step;
		if (ButtonDown("am_panup")) pan_step_y = step;
		if (ButtonDown("am_pandown")) pan_step_y -= step;
	}
	if (ButtonDown("am_zoomin") || ButtonDown("am_zoomout") || *am_zoomdir != 0) ZoomStep(dt);
	LocationStep();

	const bool fullMap = level->allmap;
	bool scanner = false;
	// The scanner is looked for only once the computer map is there; it makes things visible
	// without a cheat.
	if (fullMap && consoleplayer >= 0 && consoleplayer < MAXPLAYERS && players[consoleplayer].mo != nullptr)
		if (PClassInfo *power = PClassInfo::FindClass("PowerScanner"))
			scanner = players[consoleplayer].mo->FindInventory(power, true) != nullptr;
	// The group the eye looks from: above a ceiling portal that is the space over it, not the
	// sector under the camera's feet.
	portal_group = 0;
	if (*am_portaloverlay && camera != nullptr && consoleplayer >= 0 && consoleplayer < MAXPLAYERS)
	{
		Sector *eyeSector = nullptr;
		camera->GetPortalEyePosition(players[consoleplayer].viewheight, &eyeSector);
		if (eyeSector != nullptr) portal_group = eyeSector->PortalGroup;
	}

	AM_SelectColorSet(viewVisible);
	if (viewVisible && ViewWindowWidth > 0 && ViewWindowHeight > 0)
	{
		frame_x = ViewWindowLeft;
		frame_y = ViewWindowTop;
		frame_w = ViewWindowWidth;
		frame_h = ViewWindowHeight;
	}
	else
	{
		// The overlay covers the whole screen until a renderer reports its view window.
		frame_x = frame_y = 0;
		frame_w = list.GetWidth();
		frame_h = height;
		if (!viewVisible) ClearFrame(list);
	}
	// The frame and the scale may both have changed above, so the window is fitted to them before
	// anything is drawn. The painters then work from back to front, each one covering those before
	// it.
	WindowFromScale();
	if (*am_textured && !viewVisible) DrawTexturedFill(list);
	if (*am_showgrid) PaintGrid(list);
	PaintLines(list, fullMap);
	PaintPlayerArrows(list);
	if (KeysEverywhere()) PaintKeys(list);
	const int c = *am_cheat;
	if ((c > 1 && c != 4) || scanner) PaintThings(list);
	PaintMapMarkers(list);
	if (!viewVisible)
		list.AddPixel(frame_w / 2, (frame_h + 1) / 2, AutomapActiveColors.colors[AMC_XHairColor]);
	PaintUserMarks(list);
	DrawInspectionOutline(list);
}

void DAutomap::Serialize(FSerializer &arc)
{
	arc("markpointnum", markpointnum);
	if (arc.BeginArray("markpoints"))
	{
		// At most the twenty coordinates the ten marks hold; a shorter array leaves the rest.
		const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), 20u) : 20u;
		for (unsigned i = 0; i < n; i++)
			arc(nullptr, (i & 1) ? markpoints[i / 2].Y : markpoints[i / 2].X);
		arc.EndArray();
	}
	arc("scale_mtof", scale_mtof)("scale_ftom", scale_ftom)("bigstate", bigstate);
	arc("min_x", min_x)("min_y", min_y)("max_x", max_x)("max_y", max_y);
	arc("min_w", min_w)("min_h", min_h)("max_w", max_w)("max_h", max_h);
	arc("min_scale_mtof", min_scale_mtof)("max_scale_mtof", max_scale_mtof);
	// Both are set up again with the level; they are kept for readers of the file.
	FTexHandle back(mapback);
	arc("mapback", back);
	if (arc.isReading() && back.GetIndex() >= 0) mapback = back.GetIndex();
	// A local copy goes to the archive, so reading can't make this map point to another level.
	FLevelLocals *owner = level;
	arc.SerializeLevel("level", owner);
	if (!arc.isReading()) return;
	// The cast turns a negative number into a huge one, so a single test catches both ends of the
	// range.
	if (uint32_t(markpointnum) >= 10u) markpointnum = 0;
	// Limits written before the screen had a size (a run without a window) are zero: they are
	// measured again from the level, and the saved scale stays. A damaged scale is measured again
	// too; where the screen still has no size it is the constructed one.
	if (!std::isfinite(min_scale_mtof) || !(min_scale_mtof > 0) || !std::isfinite(max_scale_mtof))
	{
		MeasureLevel();
		LimitScales();
	}
	if (!std::isfinite(scale_mtof) || !(scale_mtof > 0))
	{
		MeasureLevel();
		LimitScales();
		scale_mtof = min_scale_mtof > 0 ? min_scale_mtof : 0.2;
	}
	// Worked out again and not taken from the file, so the two scales agree even if the saved
	// values did not. `show_all` is not saved at all and is renewed below.
	scale_ftom = 1 / scale_mtof;
	RefreshFullMapSwitch();
}

void AM_SerializeLevel(FSerializer &arc, FLevelLocals *level)
{
	// The map is saved only with the level it belongs to. The full-map flag below is handled for
	// any level.
	DAutomap *map = PrimaryMap != nullptr && PrimaryMap->level == level ? PrimaryMap.get() : nullptr;
	if (map != nullptr && arc.BeginObject("automap"))
	{
		map->Serialize(arc);
		arc.EndObject();
	}
	// The computer map's flag, which the level record itself does not keep; older files read false.
	bool fullMap = level->allmap;
	if (arc.isReading()) fullMap = false;
	arc("automapfullmap", fullMap);
	level->allmap = fullMap;
}

void AM_InstallHooks()
{
	LevelAutomapPosition = [](FLevelLocals *level) -> DVector2
	{
		// For a level that is not the one on the map the position is (0, 0).
		DAutomap *map = AM_PrimaryAutomap();
		return map != nullptr && map->level == level ? map->GetViewCenter() : DVector2(0, 0);
	};
}

void AM_DrawFrame()
{
	if (!automapVisible || PrimaryMap == nullptr) return;
	const uint64_t now = I_ClockMilliseconds();
	DAutomap &map = *PrimaryMap;
	map.frame_fraction = I_TicFraction(GameTicRate > 0 ? GameTicRate : 35);
	// The first frame has no earlier time to measure from and counts as 0 seconds, so it neither
	// pans nor zooms by held buttons.
	const double dt = map.last_frame_ms != 0 ? (now - map.last_frame_ms) * 0.001 : 0;
	// The alternative HUD over a view of the screen's whole height leaves no bar at the bottom:
	// the map takes the whole screen.
	const bool noBar = *hud_althud && ViewWindowHeight == ScreenHeight();
	map.DrawMap(noBar ? ScreenHeight() : AM_StatusBarTop(), dt);
	map.last_frame_ms = now;
}

// Returns true when the event is used up. While the map is visible its own bindings are tried on a
// key; a false result leaves the key to the ordinary ones.
bool DAutomap::HandleInput(const InputEventData *event, bool last)
{
	if (!automapVisible || event == nullptr || (event->type != EV_KeyDown && event->type != EV_KeyUp))
		return false;
	const int key = event->data1;
	if (key < 0 || key > 451) return false;
	// Panning keys are ignored while following.
	if (*am_followplayer && AutomapBindings.GetBinding(key).Left(7).CompareNoCase("+am_pan") == 0)
		return false;
	if (!C_HandleKeyBinding(event, &AutomapBindings, nullptr)) return false;
	if (event->type == EV_KeyDown || last) return true;
	// The key-up of a held button of the ordinary bindings still has to reach them.
	const FString &normal = Bindings.GetBinding(key);
	return normal.IsEmpty() || normal[0] != '+';
}

bool AM_Responder(const InputEventData *event, bool last)
{
	return PrimaryMap != nullptr && PrimaryMap->HandleInput(event, last);
}

// ---- console commands ----

namespace
{
	const char *Text(const char *key)
	{
		return GStringTable.GetString(key);
	}
	// The message is chosen after the switch, so it names the new state.
	void Flip(FBoolCVar *var, const char *on, const char *off)
	{
		*var = !*var;
		Printf("%s\n", Text(*var ? on : off));
	}
} // namespace

CCMD(togglemap)
{
	// The toggle is requested as a game action and not carried out here. If another action is
	// already waiting, the key press is dropped.
	if (gameaction == 0) gameaction = ToggleMapAction;
}
CCMD(am_togglefollow)
{
	Flip(am_followplayer, "AMSTR_FOLLOWON", "AMSTR_FOLLOWOFF");
	// Following may have just been switched on with an anchor from an older position, so the
	// anchor is renewed.
	if (DAutomap *map = AM_PrimaryAutomap()) map->ResetFollowAnchor();
}
CCMD(am_togglegrid)
{
	Flip(am_showgrid, "AMSTR_GRIDON", "AMSTR_GRIDOFF");
}
CCMD(am_toggletexture)
{
	Flip(am_textured, "AMSTR_TEXON", "AMSTR_TEXOFF");
}
CCMD(am_setmark)
{
	DAutomap *map = AM_PrimaryAutomap();
	if (map == nullptr) return;
	const int slot = map->PlaceMark();
	if (slot >= 0) Printf("%s %d\n", Text("AMSTR_MARKEDSPOT"), slot);
}
CCMD(am_clearmarks)
{
	DAutomap *map = AM_PrimaryAutomap();
	if (map != nullptr && map->EraseMarks()) Printf("%s\n", Text("AMSTR_MARKSCLEARED"));
}
CCMD(am_gobig)
{
	if (DAutomap *map = AM_PrimaryAutomap()) map->ToggleZoomOut();
}
CCMD(am_zoom)
{
	// Text that is not a number reads as 0, which ZoomStep takes as no zoom.
	if (argv.argc() >= 2) *am_zoomdir = float(atof(argv[1]));
}
CCMD(am_restorecolors)
{
	AM_RestoreColors();
}
