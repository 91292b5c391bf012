// The team list of team games, read from the TEAMINFO lumps at start-up, with the per-team
// queries that scripts, the player set-up and the scoreboard use. The actor properties check
// team numbers against it.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

struct FTeam
{
	// Team-play counters of a running game, zero when the team is defined.
	int32_t PlayerCount = 0;
	int32_t Score = 0;
	int32_t Present = 0;

	FString mName;
	int32_t PlayerColor = 0; // 0xRRGGBB
	FString TextColor;       // "[name]": the bracketed form of a text-colour escape
	FString Logo;            // texture name, may be empty
	bool AllowCustomPlayerColor = false;

	// Whether 0 <= team < the number of teams.
	static bool IsValid(int team);
	// Puts `player` on `team`: only in a network game with team play on, for a player in the
	// game, a valid team and one the player is not on yet; false, and nothing changes, otherwise.
	// Defined with the players' user-info getters (src/simulation/actors/playeruserinfo.cpp).
	static bool ChangeTeam(int player, int team);

	int GetPlayerColor() const { return PlayerColor; }
	bool AllowsCustomPlayerColor() const { return AllowCustomPlayerColor; }
	const FString &GetLogoName() const { return Logo; }
	// The logo's texture id; -1 for no logo.
	int GetLogo() const;
	// The colour range of the text colour; 11 when it is empty or names no colour (printing
	// "GetTextColor: Undefined color '%s' in definition of team '%s'.\n" for the latter).
	int GetTextColor() const;
};

constexpr int MaxTeams = 16;

// In definition order; empty until TEAMINFO is read.
extern TDynArray<FTeam> Teams;

// Reads every TEAMINFO lump in lump order. Syntax errors are script errors with the lump and
// line; fewer than two or more than MaxTeams teams afterwards are fatal.
void ParseTeamInfo();
