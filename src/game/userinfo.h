// Player user info: every player's own copy of each user-info CVar (name, colour, team, gender,
// class, skin and the personal preferences), the text form in which it travels in demos and net
// commands (backslash-separated names and values, backslashes and percent signs escaped), teams,
// the CVar hooks that send the local changes as net commands, and `playerinfo`.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class FBaseCVar;
class FSerializer;
struct player_t;

// One player's user info. The entries are kept in the case-insensitive order of their names,
// the order of both string forms. The record's `UserName` and `UserPlayerClass` mirror the
// "Name" and "PlayerClass" entries, for the code that reads the record.
class FUserInfo
{
public:
	FUserInfo() = default;
	FUserInfo(const FUserInfo &) = delete;
	FUserInfo &operator=(const FUserInfo &) = delete;
	~FUserInfo();

	// A fresh copy of every user-info CVar at its default, for that player.
	void Reset(int player);
	void Clear();
	FBaseCVar *Find(FName name) const;
	// The entry, created as an empty text when missing.
	FBaseCVar *GetOrAddCVar(FName name);
	unsigned Count() const { return Entries.Size(); }
	FName NameAt(unsigned i) const { return Entries[i].Name; }
	// The entry's name as its CVar spells it (the string forms and listings use it).
	const char *TextAt(unsigned i) const { return Entries[i].Text.GetText(); }
	FBaseCVar *CVarAt(unsigned i) const { return Entries[i].Var; }

	int SetSkinNum(int skin);
	int SetColorSet(int set);
	int SetColor(int color);
	int SetGender(const char *gender);
	int SetPlayerClass(const char *classname);
	int SetSkin(const char *skinname, int playerclass);
	int SetTeam(int team);
	int SetColorText(const char *text);
	// Sets any entry from text; "Name" and "PlayerClass" also reach the player record.
	void SetText(FName name, const char *text);

	int GetTeam() const;
	int GetColor() const;
	int GetColorSet() const;
	int GetGender() const;
	int GetSkin() const;
	int GetPlayerClassNum() const;
	// The value as the string forms carry it: gender and class by name, the skin's name.
	FString ValueText(unsigned i) const;

	// The "userinfo" object of a player in savegames.
	void Serialize(FSerializer &arc);
	void ReadSaved(FSerializer &arc, FString &skin);

private:
	struct FEntry
	{
		FName Name;
		FString Text;
		FBaseCVar *Var;
	};
	int IntValue(FName name, int fallback) const;
	void SetInt(FName name, int value);
	TDynArray<FEntry> Entries;
	int Player = -1;
};

// The savegame form of a player record's user info (PlayerUserInfoSerializer): every entry as
// text; a record outside the player table or without user info keeps its name and class.
void UserInfo_SerializePlayer(FSerializer &arc, player_t &player);
// Player n's user info (0 to 7); the store outlives every level and game.
FUserInfo &UserInfo_Of(int player);

// The text up to the next backslash or the end; the cursor moves past that backslash.
FString UserInfo_TakeField(const char *&p);
// "\" becomes "%/" and "%" becomes "%%"; Unescape turns both back and keeps any other "%x".
FString UserInfo_Escape(const char *text);
FString UserInfo_Unescape(const char *text);
// The class number of a display or class name; -1 for "Random", 0 for an unknown name.
int UserInfo_ClassNumber(const char *name);
// Full form: "\name\value" per entry; compact: "\\" and the values in name order.
FString UserInfo_BuildString(int player, bool compact);
// Applies a user-info text to the player; a text not starting with "\" and a player above 7 are
// ignored. announce prints name and team changes.
void UserInfo_ReadString(int player, const char *text, bool announce);
// Reads a zero-terminated user-info text from a stream that ends at end and applies it; the
// cursor moves past the text and its terminator (to end when there is none).
void D_ReadUserInfoStrings(int player, const uint8_t **stream, const uint8_t *end, bool announce);
// Every player's user info from the defaults, the console player's from the local settings.
void UserInfo_SetupAll();

// A team for a joining player: an empty team at random while fewer than two have players, else
// the emptiest (ties drawn with one byte of "PickRandomTeam").
int Team_PickRandom();
// The player's frags, or in team play the whole team's.
int Team_SumFrags(player_t *player);

// The colour the player is shown in, as hue (degrees), saturation and value: the representative
// colour of the pawn class's colour set the player chose, else the "Color" setting; in team play
// a team that allows no colours of its own tints it. `colorset`, when given, gets the set used
// (null for none).
struct FPlayerColorSet;
void D_GetPlayerColor(int player, float *h, float *s, float *v, const FPlayerColorSet **colorset);
// The same as 0xRRGGBB.
int GetDisplayColor(int player);

// The CVar hooks: the player's copy of a user-info CVar (the local one while the player has
// none), and a local change sent as net command 8 ("User info descriptor too big" past 256 bytes).
FBaseCVar *UserInfo_GetUserCVar(int32_t player, const char *name);
void UserInfo_SendChange(FBaseCVar *var);
