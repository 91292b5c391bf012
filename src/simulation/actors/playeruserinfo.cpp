// What scripts read of a player's own settings (the user-info getters of PlayerInfo), the skin
// change, the subtitle shown with a spoken line, and the pitch limits a player's view allows.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/actors/actorspawn.h"
#include "simulation/gamedata/teaminfo.h"
#include "simulation/records/gameglobals.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/netcommandservice.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/gamesound/sndinfo.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/utility/stringtable.h"

namespace
{
	// Gives scripts read access to a player's user-info variables and to teams, and works out the
	// view limits the local player may use. Each getter goes through a typed helper that turns the
	// player pointer into a number and looks the variable up by name, giving zero or false when
	// there is none. The pitch path starts from a change of either console variable or from a
	// script call, and ends in a three-byte net command. The subtitle path only stores a text key
	// and a tic count on the player. The bindings after each group of wrappers connect them to
	// their script names.
	constexpr int RenderMode_Hardware = 4;
	// Subtitles stay at least this long, and this long when no sound goes with them.
	constexpr int SubtitleMinMilliseconds = 7000;
	constexpr int SubtitleDefaultTics = 245;

	// Subtracting the array start gives the index, so &players[2] yields 2. A pointer outside the
	// array yields -1, which UserValue passes on to GetCVar.
	int PlayerNumberOf(const player_t *p)
	{
		const ptrdiff_t n = p - players;
		return n >= 0 && n < MAXPLAYERS ? int(n) : -1;
	}

	// The player's copy of the user-info variable named by `key` (the local one while the player
	// has no copies yet); null when no such variable exists.
	FBaseCVar *UserValue(const player_t *p, const char *key)
	{
		return GetCVar(PlayerNumberOf(p), key);
	}

	// A missing variable reads as 0, so a caller can't tell it from one that is set to 0.
	int UserInt(const player_t *p, const char *key)
	{
		FBaseCVar *var = UserValue(p, key);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0;
	}

	double UserDouble(const player_t *p, const char *key)
	{
		FBaseCVar *var = UserValue(p, key);
		return var != nullptr ? double(var->GetValueAs(CVAR_Float).Float) : 0.0;
	}

	bool UserBool(const player_t *p, const char *key)
	{
		FBaseCVar *var = UserValue(p, key);
		return var != nullptr && var->GetValueAs(CVAR_Bool).Bool;
	}

	// The fallback covers only a variable that doesn't exist; an existing one is returned as it
	// stands, without a range check.
	int IntCVar(const char *name, int fallback)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : fallback;
	}

	// The console player's number is checked before it indexes players, so an out-of-range number
	// simply matches nobody.
	bool IsConsolePlayer(const player_t *p)
	{
		const int me = GameSessionService->ConsolePlayer();
		return me >= 0 && me < MAXPLAYERS && p == &players[me];
	}
} // namespace

CUSTOM_CVAR(Bool, cl_oldfreelooklimit, false, CVF_Archive | CVF_NoInitCall,
            "limit looking up to the old software renderer's range")
{
	// Only into a game being played: a demo played back keeps its player's own limits, and a
	// level's start sends them anyway.
	if (gamestate != GameState_Level || demoplayback) return;
	const int me = GameSessionService->ConsolePlayer();
	if (me >= 0 && me < MAXPLAYERS) players[me].SendPitchLimits();
}

CUSTOM_CVAR(Float, maxviewpitch, 90.f, CVF_Archive | CVF_ServerInfo | CVF_NoInitCall,
            "how far up and down the view may look, in degrees")
{
	// The send sits in the last branch, so a pass that corrects the value doesn't send: 120 is set
	// to 90 and that pass ends. NaN fails both comparisons and reaches the send, where
	// MostViewPitch turns it into 90.
	if (self < -90.f)
		self = -90.f;
	else if (self > 90.f)
		self = 90.f;
	else
	{
		const int me = GameSessionService->ConsolePlayer();
		if (me >= 0 && me < MAXPLAYERS) players[me].SendPitchLimits();
	}
}

// Read by the intermission through the player's getter.
CVAR(Int, wi_noautostartmap, 0, CVF_Archive | CVF_UserInfo, "wait for a key before the next map starts");

// Non-finite input has to be caught first, because NaN would fail both comparisons below and come
// out unchanged. Finite values are held to 5 through 179, so 2 gives 5 and 200 gives 179.
float player_t::ClampedFOV(double fov)
{
	if (!std::isfinite(fov)) return 90.f;
	return float(fov < 5 ? 5 : fov > 179 ? 179 : fov);
}

// The result is a whole number of degrees from 0 to 90. Fractions are cut off, so 72.9 gives 72; a
// negative setting gives 0, and a missing or non-finite one gives 90.
int player_t::MostViewPitch()
{
	FBaseCVar *maxpitch = FindConsoleVariable("maxviewpitch");
	const float m = maxpitch != nullptr ? maxpitch->GetValueAs(CVAR_Float).Float : 90.f;
	// Out-of-range values saturate: the limits travel as single bytes.
	return std::isfinite(m) ? int(std::fmin(std::fmax(m, 0.f), 90.f)) : 90;
}

void player_t::SendPitchLimits() const
{
	// Calling this for another player does nothing, so callers needn't check whose limits they are
	// sending.
	if (!IsConsolePlayer(this)) return;
	const int most = MostViewPitch();
	FBaseCVar *oldlimit = FindConsoleVariable("cl_oldfreelooklimit");
	const bool old = oldlimit != nullptr && oldlimit->GetValueAs(CVAR_Bool).Bool;
	int up, down;
	// A missing vid_rendermode counts as hardware. In that mode both directions follow
	// maxviewpitch and cl_oldfreelooklimit has no effect.
	if (IntCVar("vid_rendermode", RenderMode_Hardware) == RenderMode_Hardware)
	{
		up = down = most;
	}
	else if (most < 56)
	{
		// Below 56 the general limit rules both directions, and the old limit can only lower the
		// upward one. With the old limit on, 40 gives down 40 and up 32, while 20 gives 20 for
		// both.
		down = most;
		up = old && most > 32 ? 32 : most;
	}
	else
	{
		// From 56 upwards the downward limit stays at 56, even when maxviewpitch is 90.
		down = 56;
		up = old ? 32 : 56;
	}
	// The order is command, up, down. The byte casts lose nothing because both limits lie between
	// 0 and 90.
	const uint8_t bytes[3] = {NetPitchLimits, uint8_t(up), uint8_t(down)};
	NetCommandService->WriteCommand(bytes, sizeof(bytes));
}

void player_t::SetSubtitleNumber(int num, int soundid)
{
	// Both early returns leave the text and counter of an earlier subtitle untouched.
	if (gameinfo.flags & GAMEFLAG_SHAREWARE) return;
	FString name;
	name.Format("TXT_SUB_LOG%d", num);
	if (GStringTable.FindLanguageString(name.GetText(), LANGID_Default) == nullptr) return;
	// What is stored is the key with a dollar sign, not the text found above: number 12 stores
	// "$TXT_SUB_LOG12".
	SubtitleText = "$" + name;
	if (soundid == 0)
	{
		SubtitleCounter = SubtitleDefaultTics;
		return;
	}
	const int64_t milliseconds = std::max<int64_t>(S_GetSoundLength(soundid), SubtitleMinMilliseconds);
	// Converts at 35 tics a second: 10000 ms gives 350 tics, and the 7000 ms minimum gives 245,
	// the same as the default. The 64-bit product keeps a long sound from overflowing before the
	// division.
	SubtitleCounter = int(milliseconds * 35 / 1000);
}

namespace
{
	int PlayerInfo_GetTeam(player_t *self)
	{
		return UserInt(self, "Team");
	}
	int PlayerInfo_GetColor(player_t *self)
	{
		return UserInt(self, "Color");
	}
	int PlayerInfo_GetColorSet(player_t *self)
	{
		return UserInt(self, "ColorSet");
	}
	int PlayerInfo_GetSkin(player_t *self)
	{
		return UserInt(self, "Skin");
	}
	int PlayerInfo_GetGender(player_t *self)
	{
		return UserInt(self, "Gender");
	}
	double PlayerInfo_GetAutoaim(player_t *self)
	{
		return UserDouble(self, "Autoaim");
	}
	bool PlayerInfo_GetNeverSwitch(player_t *self)
	{
		return UserBool(self, "NeverSwitchOnPickup");
	}
	double PlayerInfo_GetMoveBob(player_t *self)
	{
		return UserDouble(self, "MoveBob");
	}
	double PlayerInfo_GetStillBob(player_t *self)
	{
		return UserDouble(self, "StillBob");
	}
	bool PlayerInfo_GetFViewBob(player_t *self)
	{
		return UserBool(self, "FViewBob");
	}
	double PlayerInfo_GetWBobSpeed(player_t *self)
	{
		return UserDouble(self, "WBobSpeed");
	}
	double PlayerInfo_GetWBobFire(player_t *self)
	{
		return UserDouble(self, "WBobFire");
	}
	bool PlayerInfo_GetClassicFlight(player_t *self)
	{
		return UserBool(self, "ClassicFlight");
	}
	int PlayerInfo_GetPlayerClassNum(player_t *self)
	{
		return UserInt(self, "PlayerClass");
	}
	int PlayerInfo_GetNoAutostartMap(player_t *self)
	{
		return UserInt(self, "Wi_NoAutostartMap");
	}

	int PlayerInfo_SetSkin(player_t *self, int skin)
	{
		// An index outside PlayerSkins returns -1 and changes nothing. The negative test comes
		// first so that the unsigned cast is sound.
		if (skin < 0 || unsigned(skin) >= PlayerSkins.Size()) return -1;
		// The setting is written as the skin's label, not its index. The result is then read back
		// from the player's value instead of echoing the argument.
		if (FBaseCVar *local = FindConsoleVariable("skin"))
			local->SetValue(PlayerSkins[unsigned(skin)].Label.GetText());
		return UserInt(self, "Skin");
	}

	void PlayerInfo_SendPitchLimits(player_t *self)
	{
		self->SendPitchLimits();
	}

	void PlayerInfo_SetSubtitleNumber(player_t *self, int num, int soundid)
	{
		self->SetSubtitleNumber(num, soundid);
	}
} // namespace

// The wrappers above reach scripts through these entries, so a wrapper and its entry must be
// added, renamed or removed together.
DEFINE_NATIVE_METHOD(_PlayerInfo, GetTeam, PlayerInfo_GetTeam);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetColor, PlayerInfo_GetColor);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetColorSet, PlayerInfo_GetColorSet);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetSkin, PlayerInfo_GetSkin);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetGender, PlayerInfo_GetGender);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetAutoaim, PlayerInfo_GetAutoaim);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetNeverSwitch, PlayerInfo_GetNeverSwitch);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetMoveBob, PlayerInfo_GetMoveBob);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetStillBob, PlayerInfo_GetStillBob);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetFViewBob, PlayerInfo_GetFViewBob);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetWBobSpeed, PlayerInfo_GetWBobSpeed);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetWBobFire, PlayerInfo_GetWBobFire);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetClassicFlight, PlayerInfo_GetClassicFlight);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetPlayerClassNum, PlayerInfo_GetPlayerClassNum);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetNoAutostartMap, PlayerInfo_GetNoAutostartMap);
DEFINE_NATIVE_METHOD(_PlayerInfo, SetSkin, PlayerInfo_SetSkin);
DEFINE_NATIVE_METHOD(_PlayerInfo, SendPitchLimits, PlayerInfo_SendPitchLimits);
DEFINE_NATIVE_METHOD(_PlayerInfo, SetSubtitleNumber, PlayerInfo_SetSubtitleNumber);

// True means the team really changed. A refused request and a player already on that team both
// give false.
bool FTeam::ChangeTeam(int player, int team)
{
	if (!netgame || GameRuleInt("teamplay") == 0) return false;
	// The range test must precede the playeringame lookup, which would otherwise read outside the
	// array.
	if (player < 0 || player >= MAXPLAYERS || !playeringame[player]) return false;
	if (!FTeam::IsValid(team)) return false;
	// Only the player's own copy changes; without copies there is nobody's team to change.
	FBaseCVar *var = GetCVar(player, "team");
	if (var == nullptr || var == FindConsoleVariable("team")) return false;
	if (var->GetValueAs(CVAR_Int).Int == team) return false;
	UCVarValue value;
	value.Int = team;
	// The new team has to be stored before the translation is rebuilt, or the rebuild would still
	// see the old one.
	var->SetValueFrom(value, CVAR_Int);
	// In a team game the team decides the player's colours.
	GameSessionService->RebuildPlayerTranslation(player);
	return true;
}

namespace
{
	bool Team_ChangeTeam(int player, int team)
	{
		return FTeam::ChangeTeam(player, team);
	}
	bool Team_IsValid(int team)
	{
		return FTeam::IsValid(team);
	}
	int Team_GetPlayerColor(FTeam *self)
	{
		return self->GetPlayerColor();
	}
	bool Team_AllowsCustomPlayerColor(FTeam *self)
	{
		return self->AllowsCustomPlayerColor();
	}
	FString Team_GetLogoName(FTeam *self)
	{
		return self->GetLogoName();
	}
	int Team_GetLogo(FTeam *self)
	{
		return self->GetLogo();
	}
	int Team_GetTextColor(FTeam *self)
	{
		return self->GetTextColor();
	}
} // namespace

DEFINE_NATIVE_GLOBAL(Teams);
DEFINE_NATIVE_FIELD_X(_Team, FTeam, mName);
// These two are bound as statics because their wrappers take plain numbers; the methods below need
// a team object as self.
DEFINE_NATIVE_STATIC(_Team, ChangeTeam, Team_ChangeTeam);
DEFINE_NATIVE_STATIC(_Team, IsValid, Team_IsValid);
DEFINE_NATIVE_METHOD(_Team, GetPlayerColor, Team_GetPlayerColor);
DEFINE_NATIVE_METHOD(_Team, AllowsCustomPlayerColor, Team_AllowsCustomPlayerColor);
DEFINE_NATIVE_METHOD(_Team, GetLogoName, Team_GetLogoName);
DEFINE_NATIVE_METHOD(_Team, GetLogo, Team_GetLogo);
DEFINE_NATIVE_METHOD(_Team, GetTextColor, Team_GetTextColor);
