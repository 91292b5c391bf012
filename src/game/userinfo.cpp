// The per-player user-info store, its text forms, teams, the CVar hooks and `playerinfo`.
#include "game/userinfo.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/engineerrors.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "game/savegamepresentation.h"
#include "framework/utility/services/statusbarservice.h"
#include "game/skins.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamesound/sndinfo.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerclasses.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/teaminfo.h"
#include "simulation/actors/actorspawn.h"
#include "framework/utility/random.h"
#include "framework/textures/colorutils.h"
#include "framework/textures/palette.h"
#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "simulation/records/dmflags.h"

#include <algorithm>

// Keeps a separate copy of the user-info settings for each player slot and turns it into text and
// back for net commands, demos and savegames. Local changes leave as escaped text, and received
// text is split into fields and applied entry by entry to the stored copies. Name and class are
// mirrored into the players table, so a setter that touches them has to write both places. A store
// with no entries is a legal state: reading, writing and saving then fall back to the player
// record itself. Reset must fill a store before entries other than the name can be received. Team
// choice, frag sums and display colours are all worked out from the same stores.
CVAR(String, name, "Player", CVF_Archive | CVF_UserInfo, "the player's name");
CVAR(Color, color, 0x40CF00, CVF_Archive | CVF_UserInfo, "the player's colour");
CVAR(Int, colorset, 0, CVF_Archive | CVF_UserInfo, "the player's colour set");
CVAR(String, skin, "base", CVF_Archive | CVF_UserInfo, "the player's skin");
CVAR(Int, team, 255, CVF_Archive | CVF_UserInfo, "the player's team (255 for none)");
CVAR(String, gender, "male", CVF_Archive | CVF_UserInfo, "male, female, neutral or other");
CVAR(String, playerclass, "Fighter", CVF_Archive | CVF_UserInfo, "the class to play");
CVAR(Float, autoaim, 35.f, CVF_Archive | CVF_UserInfo, "vertical auto-aim in degrees");
CVAR(Float, movebob, 0.25f, CVF_Archive | CVF_UserInfo, "view bob while moving");
CVAR(Float, stillbob, 0.f, CVF_Archive | CVF_UserInfo, "view bob while standing");
CVAR(Bool, fviewbob, true, CVF_Archive | CVF_UserInfo, "bob the view");
CVAR(Float, wbobspeed, 1.f, CVF_Archive | CVF_UserInfo, "weapon bob speed");
CVAR(Float, wbobfire, 0.f, CVF_Archive | CVF_UserInfo, "weapon bob while firing");
CVAR(Bool, neverswitchonpickup, false, CVF_Archive | CVF_UserInfo, "keep the weapon when picking one up");
CVAR(Bool, classicflight, false, CVF_Archive | CVF_UserInfo, "fly without moving up and down with the view");
CVAR(Bool, vertspread, false, CVF_Archive | CVF_UserInfo, "spread shots vertically too");

namespace
{
	FNamedRNG pr_pickteam("PickRandomTeam");

	// The CVars above spell these names in lower case, so every comparison with these constants
	// relies on FName ignoring case.
	const FName Entry_Name("Name"), Entry_Skin("Skin"), Entry_Gender("Gender"),
	    Entry_PlayerClass("PlayerClass"), Entry_Team("Team"), Entry_Color("Color"),
	    Entry_ColorSet("ColorSet");

	// The name a skin number travels and is saved under: the skin table's own, so that the
	// receiver finds the same skin again; "base" for a number the table does not name.
	FString SkinName(int skin)
	{
		if (skin < 0 || unsigned(skin) >= PlayerSkins.Size() || PlayerSkins[unsigned(skin)].Label.IsEmpty())
			return "base";
		return PlayerSkins[unsigned(skin)].Label;
	}

	// Indexed like players, so slot n here and players[n] describe the same player.
	FUserInfo Store[MAXPLAYERS];

	// Entries whose CVar is text but whose stored copy is a number: an index for skin and class, a
	// code for gender. ValueText turns them back into names.
	bool IntEntry(FName name)
	{
		return name == Entry_Skin || name == Entry_Gender || name == Entry_PlayerClass;
	}

	// Builds a player's private copy, created without a CVar name and identified by NameId
	// instead. CVF_Archive and CVF_UserInfo are not carried over to it. The caller owns the
	// result.
	FBaseCVar *CopyOf(const FBaseCVar &source, FName name)
	{
		const uint32_t flags =
		    (source.GetFlags() & CVF_Mod) |
		    ((source.GetFlags() & CVF_ScriptHandled) ? uint32_t(CVF_ScriptHandledCopy) : 0u);
		FBaseCVar *copy;
		ECVarType type = source.GetRealType();
		if (IntEntry(name)) type = CVAR_Int;
		switch (type)
		{
		case CVAR_Bool:
			copy = new FBoolCVar(nullptr, source.GetDefaultAs(CVAR_Bool).Bool, flags);
			break;
		case CVAR_Int:
			// The default of a skin, gender or class CVar is a word such as "base", which is no
			// index, so these copies start at 0 instead.
			copy = new FIntCVar(nullptr, IntEntry(name) ? 0 : source.GetDefaultAs(CVAR_Int).Int, flags);
			break;
		case CVAR_Float:
			copy = new FFloatCVar(nullptr, flags, nullptr, nullptr, source.GetDefaultAs(CVAR_Float).Float);
			break;
		case CVAR_Color:
			copy = new FColorCVar(nullptr, source.GetDefaultAs(CVAR_Int).Int, flags);
			break;
		default:
			copy = new FStringCVar(nullptr, source.GetDefaultAs(CVAR_String).String, flags);
			break;
		}
		// The copy only refers to its source CVar here; deleting the copy must leave the source
		// alone.
		if (flags & CVF_ScriptHandledCopy) copy->SetExtraData(const_cast<FBaseCVar *>(&source));
		copy->NameId = name;
		return copy;
	}

	// Hands the text over as a string value and leaves the conversion to the CVar's own type, so
	// one call serves numbers, colours and plain text.
	void SetFrom(FBaseCVar *var, const char *text)
	{
		UCVarValue v;
		v.String = text;
		var->SetValueFrom(v, CVAR_String);
	}

	// A colour escape (byte 28) left open at the end of a value, cut off.
	FString CutOpenColorEscape(const FString &text)
	{
		// Three endings are cut: a lone byte 28, byte 28 with "[", and byte 28 with "[" and a
		// colour name that has no "]". With ESC for byte 28, "BobESC[Red" becomes "Bob", while
		// "BobESC[Red]" is kept whole. An open escape would otherwise swallow the start of
		// whatever is printed after the value.
		const char *s = text.GetText();
		size_t n = strlen(s);
		if (n >= 1 && uint8_t(s[n - 1]) == 28) return FString(s, n - 1);
		if (n >= 2 && s[n - 2] == 28 && s[n - 1] == '[') return FString(s, n - 2);
		const char *open = strrchr(s, 28);
		if (open != nullptr && open[1] == '[' && strchr(open, ']') == nullptr)
			return FString(s, size_t(open - s));
		return text;
	}

	// A key without a translation is shown as itself, so the result is never null.
	const char *Localized(const char *key)
	{
		const char *text = GStringTable.GetString(key);
		return text != nullptr ? text : key;
	}

	FString TeamName(int team)
	{
		return FTeam::IsValid(team) ? Teams[unsigned(team)].mName : FString("None");
	}

	// The lock holds only for a player who already has a valid team, so a first choice still goes
	// through. The flag counts in deathmatch, or anywhere when alwaysapplydmflags is set.
	bool TeamChangeLocked(const FUserInfo &info)
	{
		return (GameRuleInt("dmflags2") & DF2_NOTEAMSWITCH) &&
		       (GameRuleInt("alwaysapplydmflags") != 0 || GameRuleInt("deathmatch") != 0) &&
		       FTeam::IsValid(info.GetTeam());
	}

	// Applies one received field. The value arrives still escaped and is unescaped here once,
	// after the text was split, so a backslash inside it cannot be taken for a separator.
	void ApplyEntry(int player, FName entry, const FString &escaped, bool announce)
	{
		FUserInfo &info = Store[player];
		player_t &p = players[player];
		const FString value = UserInfo_Unescape(escaped.GetText());
		if (info.Count() == 0)
		{
			// Not set up: the record's name is the one entry.
			if (entry != Entry_Name) return;
			const FString cut = CutOpenColorEscape(value);
			if (announce && cut.Compare(p.UserName.GetText()) != 0)
				Printf("%s is now known as %s\n", p.UserName.GetText(), cut.GetText());
			p.UserName = cut;
			return;
		}
		// The setters below create a missing entry through GetOrAddCVar. Stopping here keeps
		// received text from adding entries, which would shift the positions the compact form
		// depends on.
		if (info.Find(entry) == nullptr) return;
		if (entry == Entry_Skin)
		{
			info.SetSkin(value.GetText(), p.CurrentPlayerClass);
			// A body standing in its spawn sprite would keep the old skin until its next state.
			R_ShowWornSkin(AActor::Checked(p.mo), player);
		}
		else if (entry == Entry_Team)
		{
			// Checked before anything is stored; the return also skips the translation and status
			// bar updates, since nothing changed.
			if (TeamChangeLocked(info))
			{
				Printf("%s\n", Localized("TXT_NO_TEAM_CHANGE"));
				return;
			}
			const int old = info.GetTeam();
			const int wanted = int(strtol(value.GetText(), nullptr, 10));
			// A number that names no team is turned into 255. In team play SetTeam replaces 255
			// with a picked team, so the result can differ from the number received. Text without
			// digits reads as 0, not as "no team".
			const int now = info.SetTeam(FTeam::IsValid(wanted) ? wanted : 255);
			if (!FTeam::IsValid(now)) info.SetTeam(255);
			if (announce && info.GetTeam() != old)
			{
				FString text = Localized(FTeam::IsValid(info.GetTeam()) ? "TXT_JOINED_TEAM" : "TXT_LONER");
				text.Substitute("%t", TeamName(info.GetTeam()).GetText());
				text.Substitute("%s", p.UserName.GetText());
				// Printed through "%s" rather than as the format itself, because player and team
				// names may contain percent signs.
				Printf("%s\n", text.GetText());
			}
		}
		else if (entry == Entry_Gender)
		{
			info.SetGender(value.GetText());
		}
		else if (entry == Entry_PlayerClass)
		{
			info.SetPlayerClass(value.GetText());
		}
		else if (entry == Entry_Color)
		{
			info.SetColorText(value.GetText());
		}
		else
		{
			const FString cut = CutOpenColorEscape(value);
			// The comparison and the message need the old name, so they come before SetText, which
			// overwrites UserName.
			if (entry == Entry_Name && announce && cut.Compare(p.UserName.GetText()) != 0)
				Printf("%s is now known as %s\n", p.UserName.GetText(), cut.GetText());
			info.SetText(entry, cut.GetText());
		}
		// What the player looks like follows the colour, the skin and the team.
		if (p.mo != nullptr &&
		    (entry == Entry_Color || entry == Entry_ColorSet || entry == Entry_Skin || entry == Entry_Team))
			R_BuildPlayerTranslation(player);
		// A bar showing the player takes the new colours up, as when it first showed the player.
		if ((entry == Entry_Color || entry == Entry_ColorSet || entry == Entry_Team) &&
		    StatusBarService->AttachedPlayer() == player)
			StatusBarService->CallAttachToPlayer(player);
	}
} // namespace

// ---- the store ----

FUserInfo::~FUserInfo()
{
	Clear();
}

// The store owns its CVars. Pointers obtained earlier from Find, CVarAt or GetOrAddCVar dangle
// after this call, and Reset calls it too.
void FUserInfo::Clear()
{
	for (FEntry &e : Entries)
		delete e.Var;
	Entries.Clear();
}

void FUserInfo::Reset(int player)
{
	Clear();
	Player = player;
	// Gathered in name order, which is the order of both string forms.
	for (FBaseCVar *source : C_GatherCVars(CVF_UserInfo))
	{
		// UserInfo_SetupAll skips hidden CVars in the same way; if only one of them did, it would
		// add entries the other never made.
		if (source->GetFlags() & CVF_Hidden) continue;
		const FName entry(source->GetName());
		FBaseCVar *copy = CopyOf(*source, entry);
		copy->PlayerNum = player;
		Entries.Push(FEntry{entry, source->GetName(), copy});
	}
	if (player >= 0 && player < MAXPLAYERS)
	{
		// Read from the entry itself, since ValueText would return the record's UserName, the very
		// field being refreshed.
		players[player].UserName = GetOrAddCVar(Entry_Name)->GetValueText(-1);
		// The class copy starts at 0, so a reset player has class 0 whatever the default text of
		// playerclass says.
		players[player].UserPlayerClass = GetPlayerClassNum();
	}
}

FBaseCVar *FUserInfo::Find(FName name) const
{
	for (const FEntry &e : Entries)
		if (e.Name == name) return e.Var;
	return nullptr;
}

// Never returns null. A created entry is a text CVar even when its caller goes on to store a
// number in it.
FBaseCVar *FUserInfo::GetOrAddCVar(FName name)
{
	if (FBaseCVar *var = Find(name)) return var;
	FBaseCVar *var = new FStringCVar(nullptr, "", 0);
	var->NameId = name;
	var->PlayerNum = Player;
	unsigned at = 0;
	// Finds the sorted position, because the compact form identifies values by place alone. Adding
	// "Skin" to "Name" and "Team" puts it at index 1.
	while (at < Entries.Size() && strcasecmp(Entries[at].Name.GetChars(), name.GetChars()) < 0)
		at++;
	Entries.Insert(at, FEntry{name, name.GetChars(), var});
	return var;
}

// The fallback is for a missing entry only; an entry that exists is converted to a number whatever
// type it holds.
int FUserInfo::IntValue(FName name, int fallback) const
{
	const FBaseCVar *var = Find(name);
	return var != nullptr ? var->GetValueAs(CVAR_Int).Int : fallback;
}

void FUserInfo::SetInt(FName name, int value)
{
	UCVarValue v;
	v.Int = value;
	GetOrAddCVar(name)->SetValueFrom(v, CVAR_Int);
}

int FUserInfo::SetSkinNum(int skinnum)
{
	SetInt(Entry_Skin, skinnum);
	return skinnum;
}

int FUserInfo::SetColorSet(int set)
{
	SetInt(Entry_ColorSet, set);
	return set;
}

int FUserInfo::SetColor(int value)
{
	SetInt(Entry_Color, value);
	return value;
}

int FUserInfo::SetGender(const char *text)
{
	const int g = D_GenderToInt(text);
	SetInt(Entry_Gender, g);
	return g;
}

// The entry and the record's UserPlayerClass change together. "Random" stores -1 and an unknown
// name stores 0.
int FUserInfo::SetPlayerClass(const char *classname)
{
	const int n = UserInfo_ClassNumber(classname);
	SetInt(Entry_PlayerClass, n);
	if (Player >= 0 && Player < MAXPLAYERS) players[Player].UserPlayerClass = n;
	return n;
}

// The lookup takes the class as well as the name, so the same skin name can give another number
// for another class. Set the class before the skin.
int FUserInfo::SetSkin(const char *skinname, int playerclass)
{
	return SetSkinNum(R_FindSkin(skinname, playerclass));
}

// Returns what was stored, which in team play may be a picked team instead of the value passed in.
// Callers that report the team must use the result or GetTeam.
int FUserInfo::SetTeam(int value)
{
	if (GameRuleInt("teamplay") != 0 && !FTeam::IsValid(value)) value = Team_PickRandom();
	SetInt(Entry_Team, value);
	return value;
}

int FUserInfo::SetColorText(const char *text)
{
	FBaseCVar *var = Find(Entry_Color);
	if (var == nullptr)
	{
		// Creates the entry first, so that var is not null when the text is applied.
		SetInt(Entry_Color, 0);
		var = Find(Entry_Color);
	}
	SetFrom(var, text);
	return var->GetValueAs(CVAR_Int).Int;
}

void FUserInfo::SetText(FName entry, const char *text)
{
	if (entry == Entry_Gender)
	{
		SetGender(text);
		return;
	}
	if (entry == Entry_PlayerClass)
	{
		SetPlayerClass(text);
		return;
	}
	if (entry == Entry_Skin)
	{
		// No class is known here, so the skin is looked up for class 0. Callers that know the
		// player's class call SetSkin directly.
		SetSkin(text, 0);
		return;
	}
	if (entry == Entry_Team)
	{
		SetTeam(int(strtol(text, nullptr, 10)));
		return;
	}
	SetFrom(GetOrAddCVar(entry), text);
	if (entry == Entry_Name && Player >= 0 && Player < MAXPLAYERS) players[Player].UserName = text;
}

// 255 stands for no team, also when the entry is missing.
int FUserInfo::GetTeam() const
{
	return IntValue(Entry_Team, 255);
}

int FUserInfo::GetColor() const
{
	return IntValue(Entry_Color, 0);
}

int FUserInfo::GetColorSet() const
{
	return IntValue(Entry_ColorSet, -1);
}

int FUserInfo::GetGender() const
{
	return IntValue(Entry_Gender, 0);
}

int FUserInfo::GetSkin() const
{
	return IntValue(Entry_Skin, 0);
}

// A missing entry reads as -1, the number also used for a random class.
int FUserInfo::GetPlayerClassNum() const
{
	return IntValue(Entry_PlayerClass, -1);
}

FString FUserInfo::ValueText(unsigned i) const
{
	const FName entry = Entries[i].Name;
	if (entry == Entry_Gender)
	{
		const int g = GetGender();
		return D_GenderName(g);
	}
	if (entry == Entry_Skin) return SkinName(GetSkin());
	if (entry == Entry_PlayerClass)
	{
		const int n = GetPlayerClassNum();
		// Any number outside the class table is written as "Random", which UserInfo_ClassNumber
		// reads back as -1.
		if (n < 0 || unsigned(n) >= PlayerClasses.Size()) return "Random";
		return GetPrintableDisplayName(PlayerClasses[unsigned(n)].Type);
	}
	// The record's name is used, not the entry's, so a name assigned straight to the record is the
	// one sent and saved.
	if (entry == Entry_Name && Player >= 0 && Player < MAXPLAYERS) return players[Player].UserName;
	return Entries[i].Var->GetValueText(-1);
}

void FUserInfo::Serialize(FSerializer &arc)
{
	if (!arc.BeginObject("userinfo")) return;
	for (unsigned i = 0; i < Entries.Size(); i++)
	{
		// ReadSaved lowers the keys in the same way; the two have to agree or saved values are not
		// found.
		FString key = Entries[i].Text;
		key.ToLower();
		FString value = ValueText(i);
		arc(key.GetText(), value);
	}
	arc.EndObject();
}

void FUserInfo::ReadSaved(FSerializer &arc, FString &skinname)
{
	if (!arc.BeginObject("userinfo")) return;
	// Walks the store's entries, not the saved keys: a saved key without an entry is ignored, and
	// an entry without a saved key keeps its present value.
	for (unsigned i = 0; i < Entries.Size(); i++)
	{
		FString key = Entries[i].Text;
		key.ToLower();
		const FName entry = Entries[i].Name;
		const char *text = arc.GetString(key.GetText());
		int32_t number = 0;
		if (text == nullptr)
		{
			// Older games kept the class as its number; other keys of another type are passed over.
			if (entry == Entry_PlayerClass && arc.GetInt(key.GetText(), number))
			{
				SetInt(Entry_PlayerClass, number);
				if (Player >= 0 && Player < MAXPLAYERS) players[Player].UserPlayerClass = number;
			}
			continue;
		}
		// The skin is only handed back, because finding it needs the player's current class, which
		// the caller has.
		if (entry == Entry_Skin)
			skinname = text;
		else if (entry == Entry_PlayerClass)
			SetPlayerClass(text);
		else if (entry == Entry_Team)
			SetTeam(int(strtol(text, nullptr, 10)));
		else
			SetText(entry, text);
	}
	arc.EndObject();
}

void UserInfo_SerializePlayer(FSerializer &arc, player_t &player)
{
	// Only a record that lies inside the players array has a slot in Store; its index comes from
	// its position there.
	const bool inTable = &player >= players && &player < players + MAXPLAYERS;
	FUserInfo *info = inTable ? &Store[&player - players] : nullptr;
	if (info == nullptr || info->Count() == 0)
	{
		// A record outside the table (a loaded game's players are read into such records first),
		// or one whose user info is not set up: what the record holds itself. The class may have
		// been saved as its name or as its number.
		if (!arc.BeginObject("userinfo")) return;
		if (arc.isWriting())
		{
			arc("name", player.UserName);
			arc("playerclass", player.UserPlayerClass);
		}
		else
		{
			if (const char *text = arc.GetString("name")) player.UserName = text;
			int32_t number = 0;
			if (arc.GetInt("playerclass", number))
				player.UserPlayerClass = number;
			else if (const char *text = arc.GetString("playerclass"))
				player.UserPlayerClass = UserInfo_ClassNumber(text);
		}
		arc.EndObject();
		return;
	}
	if (arc.isWriting())
	{
		info->Serialize(arc);
		return;
	}
	FString skinname;
	info->ReadSaved(arc, skinname);
	// Done after all entries are read, with the record's own class instead of the class 0 that
	// SetText would use.
	info->SetSkin(skinname.GetText(), player.CurrentPlayerClass);
}

FUserInfo &UserInfo_Of(int player)
{
	// Raises an error instead of clamping, so a returned reference always lies inside Store.
	if (player < 0 || player >= MAXPLAYERS) ThrowRecoverableError("Bad player number %d", player);
	return Store[player];
}

// ---- the text forms ----

FString UserInfo_TakeField(const char *&p)
{
	// From "name\Bob" the first call returns "name" and leaves the cursor on "Bob"; the second
	// returns "Bob" and stops at the end. At the end it returns an empty text without moving, so
	// loops have to test the cursor themselves.
	const char *start = p;
	while (*p != 0 && *p != '\\')
		p++;
	FString value(start, size_t(p - start));
	if (*p == '\\') p++;
	return value;
}

// The result contains no backslash, which leaves that character free to separate fields. The
// percent sign is doubled so that a literal "%/" survives: it becomes "%%/" and is read back as
// "%/".
FString UserInfo_Escape(const char *text)
{
	FString out;
	for (const char *p = text; *p != 0; p++)
	{
		if (*p == '\\')
			out += "%/";
		else if (*p == '%')
			out += "%%";
		else
			out += *p;
	}
	return out;
}

FString UserInfo_Unescape(const char *text)
{
	FString out;
	for (const char *p = text; *p != 0; p++)
	{
		// Pairs are taken from left to right and both characters are consumed. In "%%/" the first
		// two give "%" and the slash is then an ordinary character.
		if (p[0] == '%' && p[1] == '/')
		{
			out += '\\';
			p++;
		}
		else if (p[0] == '%' && p[1] == '%')
		{
			out += '%';
			p++;
		}
		else
		{
			out += *p;
		}
	}
	return out;
}

// The sounds of a player follow the skin and gender of their user info.
static const bool PlayerSoundLookInstalled = []
{
	// Installed while the program's globals are initialised, so no setup call is needed. The store
	// is read at each call, so a changed skin or gender counts from the next lookup.
	PlayerSoundLookHook = [](int playernum)
	{
		const FUserInfo &info = UserInfo_Of(playernum);
		return FPlayerSoundLook{info.GetSkin(), info.GetGender()};
	};
	return true;
}();

int UserInfo_ClassNumber(const char *text)
{
	if (strcasecmp(text, "Random") == 0) return -1;
	for (unsigned i = 0; i < PlayerClasses.Size(); i++)
	{
		PClassInfo *cls = PlayerClasses[i].Type;
		// An empty slot is passed over but still counts, since the result is an index into
		// PlayerClasses.
		if (cls == nullptr) continue;
		if (strcasecmp(GetPrintableDisplayName(cls).GetText(), text) == 0) return int(i);
	}
	return 0;
}

// For the entries name "Bob" and team 1 alone, the full form is \name\Bob\team\1 and the compact
// form is \\Bob\1. The second backslash at the front is how UserInfo_ReadString tells them apart.
FString UserInfo_BuildString(int player, bool compact)
{
	FString out;
	if (player < 0 || player >= MAXPLAYERS) return out;
	if (compact) out += '\\';
	const FUserInfo &info = Store[player];
	if (info.Count() == 0)
	{
		// Without entries the name is the only value: \name\Bob or \\Bob.
		out += compact ? "\\" : "\\name\\";
		out += UserInfo_Escape(players[player].UserName.GetText());
		return out;
	}
	for (unsigned i = 0; i < info.Count(); i++)
	{
		out += '\\';
		if (!compact)
		{
			out += info.TextAt(i);
			out += '\\';
		}
		// Every value is escaped, not only names of skins and classes: a backslash in any value
		// would shift every later field.
		out += UserInfo_Escape(info.ValueText(i).GetText());
	}
	return out;
}

void UserInfo_ReadString(int player, const char *text, bool announce)
{
	if (text == nullptr || text[0] != '\\' || player < 0 || player >= MAXPLAYERS) return;
	const char *p = text + 1;
	if (*p == '\\')
	{
		p++;
		// The compact form carries no names, so value k belongs to entry k of this player's store.
		// Sender and receiver must hold the same entries in the same order.
		TDynArray<FName> names;
		if (Store[player].Count() == 0)
			names.Push(Entry_Name);
		else
			for (unsigned i = 0; i < Store[player].Count(); i++)
				names.Push(Store[player].NameAt(i));
		for (FName entry : names)
		{
			// A text that ends early leaves the remaining entries as they were.
			if (*p == 0) break;
			ApplyEntry(player, entry, UserInfo_TakeField(p), announce);
		}
		return;
	}
	while (*p != 0)
	{
		// Taken in a statement of its own: the order in which call arguments are evaluated is not
		// fixed, and the value must be read after the name.
		const FString entry = UserInfo_TakeField(p);
		// A last name without its value sets that entry to an empty text.
		ApplyEntry(player, FName(entry.GetText()), UserInfo_TakeField(p), announce);
	}
}

void D_ReadUserInfoStrings(int player, const uint8_t **stream, const uint8_t *end, bool announce)
{
	const uint8_t *start = *stream;
	// The search stays within the stream. Only a text whose zero was found is passed on, as
	// UserInfo_ReadString runs until that zero; an unterminated rest is dropped.
	const uint8_t *zero =
	    start < end ? static_cast<const uint8_t *>(memchr(start, 0, size_t(end - start))) : nullptr;
	if (zero == nullptr)
	{
		*stream = end;
		return;
	}
	*stream = zero + 1;
	UserInfo_ReadString(player, reinterpret_cast<const char *>(start), announce);
}

void UserInfo_SetupAll()
{
	// All slots are reset before any setting is applied, because SetTeam may pick a team by
	// counting the teams of the other players.
	for (int i = 0; i < MAXPLAYERS; i++)
		Store[i].Reset(i);
	if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return;
	FUserInfo &info = Store[consoleplayer];
	for (FBaseCVar *source : C_GatherCVars(CVF_UserInfo))
	{
		if (source->GetFlags() & CVF_Hidden) continue;
		const FName entry(source->GetName());
		const FString value = source->GetValueText(-1);
		if (entry == Entry_Team)
			info.SetTeam(source->GetValueAs(CVAR_Int).Int);
		else if (entry == Entry_Skin)
			info.SetSkin(value.GetText(), players[consoleplayer].CurrentPlayerClass);
		else
			info.SetText(entry, value.GetText());
	}
}

// ---- teams ----

int Team_PickRandom()
{
	// 255 when no teams are defined, which callers treat as no team.
	const int teams = int(Teams.Size());
	if (teams <= 0) return 255;
	int counts[MaxTeams] = {};
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		const int t = Store[i].GetTeam();
		if (FTeam::IsValid(t) && t < MaxTeams) counts[t]++;
	}
	int withPlayers = 0;
	for (int t = 0; t < teams; t++)
		if (counts[t] > 0) withPlayers++;
	if (withPlayers < 2)
	{
		// Fewer than two teams in use: an empty one, which exists since there are at least two.
		for (;;)
		{
			// The low byte of the draw, wrapped to the number of teams: 200 with three teams gives
			// 2. A team in use is drawn again, so the number of draws taken from pr_pickteam
			// varies.
			const int t = int(pr_pickteam.GenRand32() & 255) % teams;
			if (counts[t] == 0) return t;
		}
	}
	int fewest = MAXPLAYERS + 1;
	// Empty teams are left out once two are in use. Counts of 3, 1, 1 and 0 give fewest 1 and ties
	// of teams 1 and 2; a random byte of 77 then gives 77 % 2 = 1, which is team 2.
	for (int t = 0; t < teams; t++)
		if (counts[t] > 0 && counts[t] < fewest) fewest = counts[t];
	int ties[MaxTeams], tied = 0;
	for (int t = 0; t < teams; t++)
		if (counts[t] == fewest) ties[tied++] = t;
	return ties[int(pr_pickteam.GenRand32() & 255) % tied];
}

int Team_SumFrags(player_t *player)
{
	if (player == nullptr) return 0;
	const int pnum = int(player - players);
	// A record outside the players table counts as having no team, so it gets its own frags back.
	const int t = pnum >= 0 && pnum < MAXPLAYERS ? Store[pnum].GetTeam() : 255;
	if (GameRuleInt("teamplay") == 0 || !FTeam::IsValid(t)) return player->fragcount;
	int sum = 0;
	for (int i = 0; i < MAXPLAYERS; i++)
		if (playeringame[i] && Store[i].GetTeam() == t) sum += players[i].fragcount;
	return sum;
}

// ---- the player's display colour ----

namespace
{
	void RGBToHSV(float r, float g, float b, float *h, float *s, float *v)
	{
		const float top = std::max(r, std::max(g, b));
		const float bottom = std::min(r, std::min(g, b));
		const float range = top - bottom;
		*v = top;
		*s = top > 0 ? range / top : 0;
		// All three channels are equal, so there is no hue, and the divisions by range below would
		// be by zero.
		if (range <= 0)
		{
			*h = 0;
			return;
		}
		float hue;
		// Exact comparison works because top is a copy of one of the channels. Red 1, green 0.5,
		// blue 0 gives 0.5, or 30 degrees; red 1, green 0, blue 0.5 gives -30, which becomes 330.
		if (r == top)
			hue = (g - b) / range;
		else if (g == top)
			hue = 2 + (b - r) / range;
		else
			hue = 4 + (r - g) / range;
		hue *= 60;
		if (hue < 0) hue += 360;
		*h = hue;
	}

	// A hue outside a turn is taken back into it, and no saturation is grey.
	void HSVToRGB(float h, float s, float v, float *r, float *g, float *b)
	{
		if (s <= 0)
		{
			*r = *g = *b = v;
			return;
		}
		::HSVtoRGB(r, g, b, std::fmod(std::max(h, 0.f), 360.f), s, v);
	}

	// Clamps to 0 to 255 and drops the fraction, so 0.5 becomes 127.
	int ToByte(float value)
	{
		const float scaled = value * 255;
		return scaled >= 255 ? 255 : scaled <= 0 ? 0 : int(scaled);
	}
} // namespace

// The player number is not checked here and h, s and v must not be null; only colorset may be.
void D_GetPlayerColor(int player, float *h, float *s, float *v, const FPlayerColorSet **colorset)
{
	const FUserInfo &info = Store[player];
	const FPlayerColorSet *set = nullptr;
	// Colour sets belong to the pawn's class, so a player without a pawn is shown in the "Color"
	// setting.
	if (AActor *pawn = AActor::Checked(players[player].mo))
		set = P_GetPlayerColorSet(pawn->GetClass(), info.GetColorSet());
	const uint32_t color =
	    set != nullptr ? GamePalette.BaseColors[set->RepresentativeColor] : uint32_t(info.GetColor());
	RGBToHSV(float((color >> 16) & 255) / 255, float((color >> 8) & 255) / 255, float(color & 255) / 255, h,
	         s, v);
	const int team = info.GetTeam();
	if (GameRuleInt("teamplay") != 0 && FTeam::IsValid(team) && !Teams[team].AllowsCustomPlayerColor())
	{
		// The hue becomes the team's, while saturation and value stay within 0.075 and 0.25 of the
		// team's, so team mates still differ a little. A player value of 0.8 with a team value of
		// 0.5 gives 0.4 + 0.5 - 0.25 = 0.65.
		const uint32_t tint = uint32_t(Teams[team].GetPlayerColor());
		float th, ts, tv;
		RGBToHSV(float((tint >> 16) & 255) / 255, float((tint >> 8) & 255) / 255, float(tint & 255) / 255,
		         &th, &ts, &tv);
		*h = th;
		*s = std::clamp(*s * 0.15f + ts - 0.075f, 0.f, 1.f);
		*v = std::clamp(*v * 0.5f + tv - 0.25f, 0.f, 1.f);
		// The tinted colour is no longer the set's, so the caller is told that no set applies.
		set = nullptr;
	}
	if (colorset != nullptr) *colorset = set;
}

int GetDisplayColor(int player)
{
	if (player < 0 || player >= MAXPLAYERS) return 0;
	float h, s, v, r, g, b;
	D_GetPlayerColor(player, &h, &s, &v, nullptr);
	HSVToRGB(h, s, v, &r, &g, &b);
	return (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
}

// ---- the CVar hooks ----

FBaseCVar *UserInfo_GetUserCVar(int32_t player, const char *cvarname)
{
	FBaseCVar *local = FindConsoleVariable(cvarname);
	if (player < 0 || player >= MAXPLAYERS) return local;
	// The store owns this copy, and the next Reset of the player deletes it, so the pointer should
	// not be kept.
	FBaseCVar *copy = Store[player].Find(FName(cvarname));
	return copy != nullptr ? copy : local;
}

void UserInfo_SendChange(FBaseCVar *var)
{
	if (var == nullptr || var->GetName() == nullptr) return;
	const FString escaped = UserInfo_Escape(var->GetValueText(-1));
	// Measured after escaping, where each backslash or percent sign takes two characters. Name and
	// escaped value together may have at most 252.
	const size_t length = strlen(var->GetName()) + escaped.Length() + 4;
	if (length > 256) ThrowRecoverableError("User info descriptor too big");
	FString text;
	text.Format("\\%s\\%s", var->GetName(), escaped.GetText());
	// Nothing is written until the length check has passed, so a change that is too long leaves no
	// half-written command behind.
	Net_WriteInt8(NetUserInfoChanged);
	Net_WriteString(text.GetText());
}

// ---- playerinfo ----

CCMD(playerinfo)
{
	if (argv.argc() < 2)
	{
		for (int i = 0; i < MAXPLAYERS; i++)
			if (playeringame[i]) Printf("%d. %s\n", i, players[i].UserName.GetText());
		return;
	}
	// An argument without digits reads as 0 and shows player 0.
	const int i = int(strtol(argv[1], nullptr, 10));
	if (i < 0 || i >= MAXPLAYERS)
	{
		Printf("Bad player number\n");
		return;
	}
	if (!playeringame[i])
	{
		// Octal 034 is byte 28, the colour escape, and the "I" after it selects the colour.
		Printf("\034IPlayer %d is not in the game\n", i);
		return;
	}
	const FUserInfo &info = Store[i];
	Printf("%20s: %s\n", "Name", players[i].UserName.GetText());
	Printf("%20s: %s (%d)\n", "Team", TeamName(info.GetTeam()).GetText(), info.GetTeam());
	Printf("%20s: %s (%d)\n", "Skin", SkinName(info.GetSkin()).GetText(), info.GetSkin());
	const int g = info.GetGender();
	Printf("%20s: %s (%d)\n", "Gender", D_GenderName(g), g);
	const int cls = info.GetPlayerClassNum();
	const FString clsname = cls < 0 || unsigned(cls) >= PlayerClasses.Size()
	                            ? FString("Random")
	                            : GetPrintableDisplayName(PlayerClasses[unsigned(cls)].Type);
	Printf("%20s: %s (%d)\n", "PlayerClass", clsname.GetText(), cls);
	// Lists what is left after the entries printed above with their numbers.
	for (unsigned k = 0; k < info.Count(); k++)
	{
		const FName entry = info.NameAt(k);
		if (entry == Entry_Name || entry == Entry_Team || entry == Entry_Skin || entry == Entry_Gender ||
		    entry == Entry_PlayerClass)
			continue;
		Printf("%20s: %s\n", info.TextAt(k), info.ValueText(k).GetText());
	}
}
