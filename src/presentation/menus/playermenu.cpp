// The natives of the player set-up menu: every change goes into the console player's user
// information and out as a console command or CVar, so that a net game hears of it too.
#include <cstdio>

#include "simulation/actors/playerclasses.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/menu/menu.h"
#include "framework/menu/menudescriptor.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "presentation/menus/gamemenuflow.h"
#include "presentation/menus/playermenu.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"

namespace
{
	// The natives that change a setting ask this first and return without any effect when no menu
	// call is running, so a script cannot alter the player's settings from elsewhere through them.
	bool FromMenuCode()
	{
		return MenuCallDepth > 0;
	}

	int Clamp255(int v)
	{
		return v < 0 ? 0 : v > 255 ? 255 : v;
	}

	void SetCVarBool(const char *name, bool on)
	{
		C_SetCVarFromString(name, on ? "true" : "false");
	}
} // namespace

void PlayerMenu_ColorChanged(int r, int g, int b)
{
	if (!FromMenuCode()) return;
	// Clamping comes first because the packed colour gives each component eight bits and the
	// command two hex digits. For example 300, -5, 16 becomes 255, 0, 16, which is packed as
	// 0xff0010 and sent as color "ff 00 10". That text is 16 characters long, so it fits the
	// buffer with its terminator.
	r = Clamp255(r);
	g = Clamp255(g);
	b = Clamp255(b);
	if (GameMenuFlow.SetUserColor != nullptr) GameMenuFlow.SetUserColor(r << 16 | g << 8 | b);
	char command[24];
	snprintf(command, sizeof(command), "color \"%02x %02x %02x\"", r, g, b);
	C_DoCommand(command);
}
DEFINE_NATIVE_STATIC(DPlayerMenu, ColorChanged, PlayerMenu_ColorChanged);

void PlayerMenu_PlayerNameChanged(const FString &name)
{
	if (!FromMenuCode()) return;
	FString command = "name \"";
	// The name travels inside a quoted argument, so a quote or backslash in it needs a backslash
	// before it; a bare quote would end the argument early. The name a"b is sent as name "a\"b".
	for (const char *p = name.GetText(); *p != 0; p++)
	{
		if (*p == '"' || *p == '\\') command += '\\';
		command += *p;
	}
	command += '"';
	C_DoCommand(command.GetText());
}
DEFINE_NATIVE_STATIC(DPlayerMenu, PlayerNameChanged, PlayerMenu_PlayerNameChanged);

void PlayerMenu_ColorSetChanged(int set)
{
	if (!FromMenuCode()) return;
	// The number goes on as given. The list built by NewPlayerMenu_UpdateColorsets uses -1 for its
	// custom entry and the class's own set numbers for the rest.
	if (GameMenuFlow.SetUserColorSet != nullptr) GameMenuFlow.SetUserColorSet(set);
	FString command;
	command.Format("colorset %d", set);
	C_DoCommand(command.GetText());
}
DEFINE_NATIVE_STATIC(DPlayerMenu, ColorSetChanged, PlayerMenu_ColorSetChanged);

void PlayerMenu_GenderChanged(int gender)
{
	static const char *const names[] = {"male", "female", "neutral", "other"};
	// The cast turns a negative number into a huge one, so a single comparison rejects both ends
	// of the range before the table is indexed.
	if (!FromMenuCode() || unsigned(gender) > 3) return;
	C_SetCVarFromString("gender", names[gender]);
}
DEFINE_NATIVE_STATIC(DPlayerMenu, GenderChanged, PlayerMenu_GenderChanged);

// An index of -1 means a random class, and cls is then ignored. Otherwise cls alone picks the
// class, and one that is out of range or has no type leaves everything unchanged.
void PlayerMenu_ClassChanged(int index, int cls)
{
	if (!FromMenuCode()) return;
	FString name;
	if (index == -1)
		name = "Random";
	else if (unsigned(cls) < PlayerClasses.Size() && PlayerClasses[unsigned(cls)].Type != nullptr)
		name = GetPrintableDisplayName(PlayerClasses[unsigned(cls)].Type);
	else
		return;
	// The hook may be unset, in which case only the CVar changes. Both get the printable name, not
	// the class number.
	if (GameMenuFlow.SetUserPlayerClass != nullptr) GameMenuFlow.SetUserPlayerClass(name.GetText());
	C_SetCVarFromString("playerclass", name.GetText());
}
DEFINE_NATIVE_STATIC(DPlayerMenu, ClassChanged, PlayerMenu_ClassChanged);

void PlayerMenu_SkinChanged(int skin)
{
	// A skin the list does not have changes nothing.
	if (!FromMenuCode() || unsigned(skin) >= PlayerSkins.Size()) return;
	if (GameMenuFlow.SetUserSkin != nullptr) GameMenuFlow.SetUserSkin(skin);
	C_SetCVarFromString("skin", PlayerSkins[unsigned(skin)].Label.GetText());
}
DEFINE_NATIVE_STATIC(DPlayerMenu, SkinChanged, PlayerMenu_SkinChanged);

static void PlayerMenu_SwitchOnPickupChanged(int on)
{
	if (FromMenuCode()) SetCVarBool("neverswitchonpickup", on != 0);
}
DEFINE_NATIVE_STATIC(DPlayerMenu, SwitchOnPickupChanged, PlayerMenu_SwitchOnPickupChanged);

static void PlayerMenu_AlwaysRunChanged(int on)
{
	if (FromMenuCode()) SetCVarBool("cl_run", on != 0);
}
DEFINE_NATIVE_STATIC(DPlayerMenu, AlwaysRunChanged, PlayerMenu_AlwaysRunChanged);

static void PlayerMenu_TeamChanged(int team)
{
	if (!FromMenuCode()) return;
	FString value;
	// Choice 0 is stored as 255 and the others move down by one: 1 becomes team 0, 2 becomes team
	// 1.
	value.Format("%d", team == 0 ? 255 : team - 1);
	C_SetCVarFromString("team", value.GetText());
}
DEFINE_NATIVE_STATIC(DPlayerMenu, TeamChanged, PlayerMenu_TeamChanged);

static void PlayerMenu_AutoaimChanged(double value)
{
	if (!FromMenuCode()) return;
	FString text;
	// %g drops trailing zeros, so 35.0 is written as 35 and 0.5 stays 0.5.
	text.Format("%g", value);
	C_SetCVarFromString("autoaim", text.GetText());
}
DEFINE_NATIVE_STATIC(DPlayerMenu, AutoaimChanged, PlayerMenu_AutoaimChanged);

// Rebuilds the PlayerColors list for one class. Entry 0 is the custom colour and the class's sets
// follow, so sets 0 and 2 give the values -1, 0, 2. A class out of range leaves only the custom
// entry.
void NewPlayerMenu_UpdateColorsets(int cls)
{
	FOptionValues *list = M_GetOptionValues(FName("PlayerColors"));
	if (list == nullptr) return;
	TDynArray<int> sets;
	if (unsigned(cls) < PlayerClasses.Size()) PlayerClasses[unsigned(cls)].EnumColorSets(sets);
	// Resizing keeps old entries, so each one must have both its value and its text rewritten
	// below.
	list->mValues.Resize(sets.Size() + 1);
	list->mValues[0].Value = -1;
	list->mValues[0].Text = "$OPTVAL_CUSTOM";
	PClassInfo *type = unsigned(cls) < PlayerClasses.Size() ? PlayerClasses[unsigned(cls)].Type : nullptr;
	for (unsigned i = 0; i < sets.Size(); i++)
	{
		const FPlayerColorSet *set = P_GetPlayerColorSet(type, sets[i]);
		list->mValues[i + 1].Value = sets[i];
		// A set number without a record still gets its row, labelled with a question mark, so the
		// rows stay in step with the set numbers.
		list->mValues[i + 1].Text = set != nullptr ? set->Name.GetChars() : "?";
	}
}
DEFINE_NATIVE_STATIC(DNewPlayerMenu, UpdateColorsets, NewPlayerMenu_UpdateColorsets);

void NewPlayerMenu_UpdateSkinOptions(int cls)
{
	FOptionValues *list = M_GetOptionValues(FName("PlayerSkin"));
	if (list == nullptr) return;
	list->mValues.Clear();
	// The range check on consoleplayer must come before the array access. With a random class the
	// whole skin list is offered, whatever cls says.
	const bool random =
	    consoleplayer >= 0 && consoleplayer < MAXPLAYERS && players[consoleplayer].UserPlayerClass == -1;
	// A class that wears no skins offers only its own look.
	const PClassInfo *type =
	    unsigned(cls) < PlayerClasses.Size() ? PlayerClasses[unsigned(cls)].Type : nullptr;
	// The flag is read from the class's default actor, so no actor has to be spawned to learn
	// whether the class takes skins.
	const auto *defaults = type != nullptr ? reinterpret_cast<const AActor *>(type->Defaults) : nullptr;
	const bool noskin = defaults != nullptr && (defaults->flags4 & AF4_NOSKIN);
	if (!random && !noskin)
	{
		for (unsigned i = 0; i < PlayerSkins.Size(); i++)
		{
			FOptionValues::Pair pair;
			// The value is the index into PlayerSkins, which is what PlayerMenu_SkinChanged
			// expects back.
			pair.Value = i;
			pair.Text = PlayerSkins[i].Label.GetText();
			list->mValues.Push(pair);
		}
		return;
	}
	FOptionValues::Pair def;
	// PlayerMenu_SkinChanged rejects -1 as out of range, so picking this entry keeps the stored
	// skin.
	def.Value = -1;
	def.Text = "$OPTVAL_DEFAULT";
	list->mValues.Push(def);
}
DEFINE_NATIVE_STATIC(DNewPlayerMenu, UpdateSkinOptions, NewPlayerMenu_UpdateSkinOptions);
