// The multiplayer scoreboard's measures, row colours and sort order, and its drawing over the
// view; the chat line's drawing asks for it, the statistics screen reuses the first three.
#include "hud/scoreboard.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "actors/actorspawn.h"
#include "common/2d/fonts/font.h"
#include "common/console/c_cvars.h"
#include "common/console/c_dispatch.h"
#include "common/scriptruntime/objects/dobjtype.h"
#include "common/scriptruntime/objects/symbols.h"
#include "common/textures/gametexture.h"
#include "common/textures/texturemanager.h"
#include "common/utility/services/fontservice.h"
#include "gamedata/teaminfo.h"
#include "records/actor.h"
#include "records/gameglobals.h"
#include "records/player.h"

// Turns the state of the players array into what a scoreboard needs: column widths, a colour for
// each row and a sorted list of players. The settings here give the colours and permissions for
// each kind of game. Cooperative and deathmatch play are told apart by reading the game rules
// afresh on each call, so nothing has to be reset when the rules change. Team lookups go through
// the player's index in the players array, so the pointers passed in must point into that array.
// Sorting rearranges an array of pointers and leaves the players where they are.
CVAR(Bool, sb_cooperative_enable, true, CVF_Archive, "allow the scoreboard in cooperative games");
CVAR(Int, sb_cooperative_headingcolor, 6, CVF_Archive, "scoreboard heading colour in cooperative games");
CVAR(Int, sb_cooperative_yourplayercolor, 3, CVF_Archive, "own scoreboard row colour in cooperative games");
CVAR(Int, sb_cooperative_otherplayercolor, 2, CVF_Archive,
     "other scoreboard rows' colour in cooperative games");
CVAR(Bool, sb_deathmatch_enable, true, CVF_Archive, "allow the scoreboard in deathmatch");
CVAR(Int, sb_deathmatch_headingcolor, 6, CVF_Archive, "scoreboard heading colour in deathmatch");
CVAR(Int, sb_deathmatch_yourplayercolor, 3, CVF_Archive, "own scoreboard row colour in deathmatch");
CVAR(Int, sb_deathmatch_otherplayercolor, 2, CVF_Archive, "other scoreboard rows' colour in deathmatch");
CVAR(Bool, sb_teamdeathmatch_enable, true, CVF_Archive, "allow the scoreboard in team deathmatch");
CVAR(Int, sb_teamdeathmatch_headingcolor, 6, CVF_Archive, "scoreboard heading colour in team deathmatch");

// Flipped by the togglescoreboard console command.
bool ScoreboardToggled = false;

namespace
{
	bool Deathmatch()
	{
		return GameRuleInt("deathmatch") != 0;
	}

	bool Teamplay()
	{
		return GameRuleInt("teamplay") != 0;
	}

	// Gives the player's position in the players array, or -1 for a pointer that falls outside it.
	int PlayerIndex(const player_t *player)
	{
		const ptrdiff_t n = player - players;
		return n >= 0 && n < MAXPLAYERS ? int(n) : -1;
	}

	// The pawn's "ScoreIcon" texture, null for none (an id of 0 or less).
	FGameTexture *ScoreIcon(const player_t *player)
	{
		AActor *pawn = player->mo;
		if (pawn == nullptr) return nullptr;
		PSymbol *sym = pawn->GetClass()->FindSymbol(FName("ScoreIcon"), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		// Offset counts bytes from the start of the pawn object, hence the byte pointer before the
		// value is read as an int.
		const int id = *reinterpret_cast<const int *>(reinterpret_cast<const uint8_t *>(pawn) +
		                                              static_cast<PField *>(sym)->Offset);
		if (id <= 0 || id >= TexMan.NumTextures()) return nullptr;
		return TexMan.GetGameTexture(id);
	}

	// Compares names without regard to case. It is the last tie-break of both sort orders, and two
	// equal names give 0, which leaves their order to qsort.
	int CompareNames(const player_t *a, const player_t *b)
	{
		return strcasecmp(a->UserName.GetText(), b->UserName.GetText());
	}
} // namespace

// Reads the player's own "team" variable; -1 means that the variable was not found.
int ScoreboardPlayerTeam(const player_t *player)
{
	FBaseCVar *var = GetCVar(PlayerIndex(player), "team");
	return var != nullptr ? var->GetValueAs(CVAR_Int).Int : -1;
}

void ScoreboardMeasureColumns(int &maxNameWidth, int &maxScoreWidth, int &maxIconHeight)
{
	FFont *font = NewSmallFont;
	// The heading sets the least width, so the column still fits it when each player's name is
	// shorter.
	maxNameWidth = font != nullptr ? font->StringWidth("Name") : 0;
	maxScoreWidth = 0;
	maxIconHeight = 0;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		if (font != nullptr)
			maxNameWidth = std::max(maxNameWidth, font->StringWidth(players[i].UserName.GetText()));
		if (FGameTexture *icon = ScoreIcon(&players[i]))
		{
			// The left offset is converted to display units before it is taken off. Adding 2.5
			// rounds to the nearest unit and leaves two more: a width of 20 with no offset gives
			// 22.
			maxScoreWidth =
			    std::max(maxScoreWidth, int(icon->DisplayWidth - icon->LeftOffset[0] / icon->ScaleX + 2.5));
			maxIconHeight =
			    std::max(maxIconHeight, int(icon->DisplayHeight - icon->TopOffset[0] / icon->ScaleY + 0.5));
		}
	}
}

// Team colours win over the highlight, but they apply only when both deathmatch and teamplay are
// on. A player without a valid team then gets colour 2.
int ScoreboardRowColor(const player_t *player, bool highlight)
{
	const bool dm = Deathmatch();
	if (Teamplay() && dm)
	{
		const int team = ScoreboardPlayerTeam(player);
		return FTeam::IsValid(team) ? Teams[unsigned(team)].GetTextColor() : 2;
	}
	if (highlight) return dm ? *sb_deathmatch_yourplayercolor : *sb_cooperative_yourplayercolor;
	// During demo playback the console player's row stands out even if the caller did not ask for
	// a highlight.
	if (demoplayback && PlayerIndex(player) == consoleplayer) return 5;
	return dm ? *sb_deathmatch_otherplayercolor : *sb_cooperative_otherplayercolor;
}

int ScoreboardComparePoints(const void *a, const void *b)
{
	// qsort passes the addresses of the array's elements, which are themselves player pointers, so
	// one more dereference is needed.
	const player_t *p1 = *static_cast<player_t *const *>(a);
	const player_t *p2 = *static_cast<player_t *const *>(b);
	const bool dm = Deathmatch();
	const int k1 = dm ? p1->fragcount : p1->killcount, k2 = dm ? p2->fragcount : p2->killcount;
	// The higher count comes first: 5 frags against 3 returns -1.
	if (k1 != k2) return k1 > k2 ? -1 : 1;
	return CompareNames(p1, p2);
}

// Groups players by ascending team number, so a team of -1 comes before team 0. Within a team the
// higher frag count comes first.
int ScoreboardCompareTeams(const void *a, const void *b)
{
	const player_t *p1 = *static_cast<player_t *const *>(a);
	const player_t *p2 = *static_cast<player_t *const *>(b);
	const int t1 = ScoreboardPlayerTeam(p1), t2 = ScoreboardPlayerTeam(p2);
	if (t1 != t2) return t1 < t2 ? -1 : 1;
	if (p1->fragcount != p2->fragcount) return p1->fragcount > p2->fragcount ? -1 : 1;
	return CompareNames(p1, p2);
}

// Sorts MAXPLAYERS entries whatever the number of players in the game. The comparisons dereference
// each entry, so none may be null.
void ScoreboardSortPlayers(player_t *sorted[8], bool teams)
{
	qsort(sorted, MAXPLAYERS, sizeof(player_t *), teams ? ScoreboardCompareTeams : ScoreboardComparePoints);
}

CCMD(togglescoreboard)
{
	ScoreboardToggled = !ScoreboardToggled;
}
