// The statistics screen's start and natives: the choice of the script class by the kind of game,
// its "Start" under the classic 320x200 clean scale, the fixed text layout of the two classic
// classes, the multiplayer-table natives (the scoreboard's own functions) and the screen's CVars.
#include "presentation/menus/statusscreen.h"

#include <algorithm>

#include "simulation/actors/actorspawn.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/platform/screengeometry.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "presentation/hud/scoreboard.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"

// Read in SetClassicTextLayout, which runs once as a screen is created, so a change shows from the
// next statistics screen on.
CVAR(Bool, wi_cleantextscale, false, CVF_Archive, "scale the classic statistics screens' text as the menus'");
CVAR(Int, wi_autoadvance, 0, CVF_ServerInfo,
     "seconds after the count before the statistics screen goes on (0 never)");
CVAR(Bool, wi_showtotaltime, true, CVF_Archive, "show the game's total time on the statistics screen");
CVAR(Bool, wi_percents, true, CVF_Archive, "show the statistics as percentages rather than counts");

// wi_noautostartmap is a player setting, declared with the user information.

IMPLEMENT_CLASS(DStatusScreen, false, false)

DEFINE_NATIVE_FIELD(DStatusScreen, wbs);
// Scripts see the player records inside the screen's own Data as plrs. While wbs points at Data,
// these are the same records that wbs reaches through plyr.
DEFINE_NATIVE_FIELD_NAMED(DStatusScreen, Data.plyr, plrs);

DEFINE_NATIVE_FIELD_X(_WBPlayerStruct, WBPlayerStruct, skills);
DEFINE_NATIVE_FIELD_X(_WBPlayerStruct, WBPlayerStruct, sitems);
DEFINE_NATIVE_FIELD_X(_WBPlayerStruct, WBPlayerStruct, ssecret);
DEFINE_NATIVE_FIELD_X(_WBPlayerStruct, WBPlayerStruct, stime);
DEFINE_NATIVE_FIELD_X(_WBPlayerStruct, WBPlayerStruct, frags);
DEFINE_NATIVE_FIELD_X(_WBPlayerStruct, WBPlayerStruct, fragcount);

DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, finished_ep);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, next_ep);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, current);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, next);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, nextname);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, thisname);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, nextauthor);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, thisauthor);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, LName0);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, LName1);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, totalkills);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, maxkills);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, maxitems);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, maxsecret);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, maxfrags);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, partime);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, sucktime);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, totaltime);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, pnum);
DEFINE_NATIVE_FIELD_X(_WBStartStruct, WBStartStruct, plyr);

namespace
{
	PClassInfo *ScreenBase()
	{
		return PClassInfo::FindClass("StatusScreen");
	}

	// The class of the game information for this kind of game, or the built-in one.
	PClassInfo *ScreenClass()
	{
		// Deathmatch is tested before multiplayer, here and in the fallback below, so a deathmatch
		// game takes the deathmatch screen even though it is a multiplayer game too.
		const bool dm = GameRuleInt("deathmatch") != 0;
		const FName wanted = dm            ? gameinfo.statusscreen_dm
		                     : multiplayer ? gameinfo.statusscreen_coop
		                                   : gameinfo.statusscreen_single;
		PClassInfo *base = ScreenBase();
		PClassInfo *cls = wanted != NAME_None ? PClassInfo::FindClass(wanted) : nullptr;
		// StartStatusScreen casts the new object to DStatusScreen without a test of its own, so a
		// class that does not descend from the base must not get past this line.
		if (cls != nullptr && base != nullptr && cls->IsDescendantOf(base)) return cls;
		// A game information entry left at NAME_None comes here as well, and the message then has
		// an empty name.
		Printf("Status screen class %s not found - reverting to default\n",
		       wanted != NAME_None ? wanted.GetChars() : "");
		cls = PClassInfo::FindClass(dm            ? "DeathmatchStatusScreen"
		                            : multiplayer ? "CoopStatusScreen"
		                                          : "RavenStatusScreen");
		// The fallback class must pass the same descent test. Without the base class no screen can
		// be made, so the game stops with an error instead of returning a null class.
		if (cls == nullptr || base == nullptr || !cls->IsDescendantOf(base))
			I_FatalError("Cannot create status screen");
		return cls;
	}

	// A script field of the screen, written as the type the script gave it.
	void SetField(DObject *screen, const char *name, double value)
	{
		PSymbol *sym = screen->GetClass()->FindSymbol(FName(name), true);
		// A class without a field of that name is left as it is, so the caller need not know which
		// fields a screen's script declares.
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return;
		auto *field = static_cast<PField *>(sym);
		uint8_t *at = reinterpret_cast<uint8_t *>(screen) + field->Offset;
		if (field->Type == nullptr) return;
		if (field->Type->isFloat())
		{
			// Size tells a double from a float; writing eight bytes into a four-byte field would
			// overwrite whatever follows it in the object. The integer branch checks the size for
			// the same reason, and a field of another type or width is not written.
			if (field->Type->Size == sizeof(double))
				*reinterpret_cast<double *>(at) = value;
			else
				*reinterpret_cast<float *>(at) = float(value);
		}
		else if (field->Type->isIntCompatible() && field->Type->Size == sizeof(int32_t))
		{
			*reinterpret_cast<int32_t *>(at) = int32_t(value);
		}
	}

	// Null for a missing or destroyed screen, so the callers below have only the returned function
	// to test before a call.
	VMFunction *Method(DObject *screen, const char *name)
	{
		return screen != nullptr && !screen->IsDestroyed() ? ScriptVirtualOverride(screen, FName(name))
		                                                   : nullptr;
	}

	int CallBool(VMFunction *func, VMValue *params, int count)
	{
		// The script's bool comes back through an int. Starting at 0 makes the answer false if the
		// call stores nothing.
		int result = 0;
		VMReturn ret(&result);
		VMCall(func, params, count, &ret, 1);
		return result;
	}

	// The classic screens are laid out for 320x200 and keep that text size unless asked not to.
	void SetClassicTextLayout(DObject *screen)
	{
		const FName name = screen->GetClass()->TypeName;
		// The names are compared exactly, so a class derived from one of these two keeps the
		// layout its own script set.
		if (*wi_cleantextscale || (name != FName("DoomStatusScreen") && name != FName("RavenStatusScreen")))
			return;
		int width = 320;
		if (Screen2D != nullptr && Screen2D->GetWidth() > 0 && Screen2D->GetHeight() > 0)
		{
			const float ratio = V_GetActiveAspectRatio(Screen2D->GetWidth(), Screen2D->GetHeight());
			// The wrap width follows the screen's shape at a height of 240 units: a ratio of 4:3
			// gives 320, and 16:9 gives 426. Widths above 336 then lose 16 as a margin, so 426
			// becomes 410 while 320 stays whole.
			width = int(double(ratio) * 0.75 * 320);
			if (width > 336) width -= 16;
		}
		SetField(screen, "cwidth", 320);
		SetField(screen, "cheight", 200);
		SetField(screen, "scalemode", 3);
		SetField(screen, "scalefactorx", 1);
		SetField(screen, "scalefactory", 1);
		SetField(screen, "wrapwidth", width);
	}
} // namespace

DStatusScreen *StartStatusScreen(const WBStartStruct &wbs)
{
	PClassInfo *cls = ScreenClass();
	auto *screen = static_cast<DStatusScreen *>(cls->CreateNew());
	screen->Data = wbs;
	// Scripts read the record through this pointer, and Start gets the same one as its argument,
	// so both refer to the screen's copy and not to the caller's record.
	screen->wbs = &screen->Data;

	// The clean scale is global and other drawing uses it, so the four values are kept here and
	// put back when the function returns.
	const int saved[4] = {CleanXfac, CleanYfac, CleanWidth, CleanHeight};
	if (Screen2D != nullptr && Screen2D->GetWidth() > 0 && Screen2D->GetHeight() > 0)
	{
		V_CalcCleanScale(320, 200, Screen2D->GetWidth(), Screen2D->GetHeight(), &CleanXfac, &CleanYfac);
		// Guards the divisions. With factors of 5 on a 1920x1080 screen, the clean size becomes
		// 384 by 216.
		if (CleanXfac > 0 && CleanYfac > 0)
		{
			CleanWidth = Screen2D->GetWidth() / CleanXfac;
			CleanHeight = Screen2D->GetHeight() / CleanYfac;
		}
	}
	// Restoring in a destructor also covers an exception thrown out of the script's Start. The
	// array it points to is declared earlier and so outlives it.
	struct FRestore
	{
		const int *Saved;
		~FRestore()
		{
			CleanXfac = Saved[0];
			CleanYfac = Saved[1];
			CleanWidth = Saved[2];
			CleanHeight = Saved[3];
		}
	} restore{saved};

	if (VMFunction *func = Method(screen, "Start"))
	{
		VMValue params[2] = {VMValue(static_cast<const void *>(screen)),
		                     VMValue(static_cast<const void *>(screen->wbs))};
		VMCall(func, params, 2, nullptr, 0);
	}
	// Comes after Start, so these values replace the ones Start stored in the same fields.
	SetClassicTextLayout(screen);
	return screen;
}

bool StatusScreen_Ticker(DStatusScreen *screen)
{
	VMFunction *func = Method(screen, "Ticker");
	// A screen that is destroyed or has no Ticker gives the same answer as one that is over.
	if (func == nullptr) return false;
	VMValue params[1] = {VMValue(static_cast<const void *>(screen))};
	return CallBool(func, params, 1) != 0;
}

void StatusScreen_Drawer(DStatusScreen *screen)
{
	if (VMFunction *func = Method(screen, "Drawer"))
	{
		VMValue params[1] = {VMValue(static_cast<const void *>(screen))};
		VMCall(func, params, 1, nullptr, 0);
	}
}

bool StatusScreen_Responder(DStatusScreen *screen, const InputEventData *event)
{
	// A key or a button speeds the screen on; releases and motion are not its business.
	if (event == nullptr || event->type != EV_KeyDown) return false;
	VMFunction *func = Method(screen, "KeyPressed");
	if (func == nullptr) return false;
	// Only the key number goes to the script, widened to int; the event's character is not passed
	// on.
	VMValue params[2] = {VMValue(static_cast<const void *>(screen)), VMValue(int(event->data1))};
	return CallBool(func, params, 2) != 0;
}

namespace
{
	void StatusScreen_GetPlayerWidths(TNativeResult<int> namewidth, TNativeResult<int> iconwidth,
	                                  TNativeResult<int> iconheight)
	{
		int name = 0, icon = 0, height = 0;
		ScoreboardMeasureColumns(name, icon, height);
		*namewidth = name;
		*iconwidth = icon;
		*iconheight = height;
	}

	// The colour is the scoreboard's own choice, so rows look alike in both tables.
	int StatusScreen_GetRowColor(player_t *player, bool highlight)
	{
		return ScoreboardRowColor(player, highlight);
	}

	// All eight slots, in play or not, from player-number order; the script skips absent ones.
	void StatusScreen_GetSortedPlayers(TNotNull<TDynArray<int>, "sorted"> sorted, bool teamplay)
	{
		player_t *order[MAXPLAYERS];
		for (int i = 0; i < MAXPLAYERS; i++)
			order[i] = &players[i];
		// Sorts the pointers in place; the players themselves do not move.
		ScoreboardSortPlayers(order, teamplay);
		sorted->Resize(MAXPLAYERS);
		// The distance from the start of the players array is the player number: if the sort puts
		// &players[3] first, the first entry is 3.
		for (int i = 0; i < MAXPLAYERS; i++)
			(*sorted)[i] = int(order[i] - players);
	}
} // namespace

DEFINE_NATIVE_STATIC(DStatusScreen, GetPlayerWidths, StatusScreen_GetPlayerWidths);
DEFINE_NATIVE_STATIC(DStatusScreen, GetRowColor, StatusScreen_GetRowColor);
DEFINE_NATIVE_STATIC(DStatusScreen, GetSortedPlayers, StatusScreen_GetSortedPlayers);
