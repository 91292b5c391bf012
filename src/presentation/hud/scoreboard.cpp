// The multiplayer scoreboard's measures, row colours and sort order, and its drawing over the
// view; the chat line's drawing asks for it, the statistics screen reuses the first three.
#include "presentation/hud/scoreboard.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "simulation/actors/actorspawn.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/console/buttons.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/stringtable.h"
#include "presentation/hud/statusbar.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/gamedata/teaminfo.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"

// Measures, colours, sorts and draws the multiplayer score table from the players array and the
// scoreboard cvars. ScoreboardDraw runs the whole path: it picks font and scale, checks the game
// mode's enable cvar, sorts all player slots, measures the columns, then draws the time left, the
// team totals, the headings and the rows. Font and scale are file-level state read by the text,
// colour bar and row helpers, so they have to be set before those helpers run. ScoreboardWanted
// only answers whether a frame should show the table and draws nothing itself.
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

	// The slot comes from the pointer's distance to the start of the array, so &players[3] gives
	// 3. Pass pointers into players, not the address of a copied player_t.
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
		// Only a field has an offset to read; a symbol of another kind under this name counts as
		// no icon.
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		// The texture id is read straight from the pawn's memory as an int, so the script field
		// has to stay int-sized. It is the pawn's own value, not the class default, so two players
		// of one class may show different icons.
		const int id = *reinterpret_cast<const int *>(reinterpret_cast<const uint8_t *>(pawn) +
		                                              static_cast<PField *>(sym)->Offset);
		if (id <= 0 || id >= TexMan.NumTextures()) return nullptr;
		return TexMan.GetGameTexture(id);
	}

	// Case is ignored, so "Bob" and "BOB" compare equal and qsort may leave them in either order.
	int CompareNames(const player_t *a, const player_t *b)
	{
		return strcasecmp(a->UserName.GetText(), b->UserName.GetText());
	}
} // namespace

// The number isn't checked against Teams, so code that indexes the table with it tests
// FTeam::IsValid first.
int ScoreboardPlayerTeam(const player_t *player)
{
	FBaseCVar *var = GetCVar(PlayerIndex(player), "team");
	return var != nullptr ? var->GetValueAs(CVAR_Int).Int : -1;
}

// Results are in unscaled pixels; ScoreboardDraw multiplies them by the font scale or the clean
// factor. Slots out of the game are skipped, so a long name left in an empty slot can't widen the
// table.
void ScoreboardMeasureColumns(int &maxNameWidth, int &maxScoreWidth, int &maxIconHeight)
{
	FFont *font = NewSmallFont;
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
			// How far the icon reaches right of its drawing point: a left offset moves the picture
			// left and so shortens the reach. The 2.5 adds two pixels and rounds. A width of 24
			// with offset 4 at scale 2 gives 24 - 2 + 2.5 = 24.5, cut to 24.
			maxScoreWidth =
			    std::max(maxScoreWidth, int(icon->DisplayWidth - icon->LeftOffset[0] / icon->ScaleX + 2.5));
			maxIconHeight =
			    std::max(maxIconHeight, int(icon->DisplayHeight - icon->TopOffset[0] / icon->ScaleY + 0.5));
		}
	}
}

// Team deathmatch is decided first, so highlight has no effect on the colour there, and a player
// without a valid team gets 2.
int ScoreboardRowColor(const player_t *player, bool highlight)
{
	const bool dm = Deathmatch();
	if (Teamplay() && dm)
	{
		const int team = ScoreboardPlayerTeam(player);
		return FTeam::IsValid(team) ? Teams[unsigned(team)].GetTextColor() : 2;
	}
	if (highlight) return dm ? *sb_deathmatch_yourplayercolor : *sb_cooperative_yourplayercolor;
	// Reached only for a row that isn't highlighted, that is, when the demo is being watched
	// through another player.
	if (demoplayback && PlayerIndex(player) == consoleplayer) return 5;
	return dm ? *sb_deathmatch_otherplayercolor : *sb_cooperative_otherplayercolor;
}

// qsort passes the addresses of array elements, which are themselves player pointers, hence the
// double indirection.
int ScoreboardComparePoints(const void *a, const void *b)
{
	const player_t *p1 = *static_cast<player_t *const *>(a);
	const player_t *p2 = *static_cast<player_t *const *>(b);
	const bool dm = Deathmatch();
	const int k1 = dm ? p1->fragcount : p1->killcount, k2 = dm ? p2->fragcount : p2->killcount;
	// Comparing instead of subtracting keeps the sign right for any two counts, where a difference
	// could overflow.
	if (k1 != k2) return k1 > k2 ? -1 : 1;
	return CompareNames(p1, p2);
}

// Lower team numbers come first, so players whose team is -1 stand ahead of team 0.
int ScoreboardCompareTeams(const void *a, const void *b)
{
	const player_t *p1 = *static_cast<player_t *const *>(a);
	const player_t *p2 = *static_cast<player_t *const *>(b);
	const int t1 = ScoreboardPlayerTeam(p1), t2 = ScoreboardPlayerTeam(p2);
	if (t1 != t2) return t1 < t2 ? -1 : 1;
	if (p1->fragcount != p2->fragcount) return p1->fragcount > p2->fragcount ? -1 : 1;
	return CompareNames(p1, p2);
}

// The comparators dereference every entry, so the caller has to fill the whole array, slots out of
// the game included, and skip those when it draws.
void ScoreboardSortPlayers(player_t *sorted[8], bool teams)
{
	qsort(sorted, MAXPLAYERS, sizeof(player_t *), teams ? ScoreboardCompareTeams : ScoreboardComparePoints);
}

namespace
{
	// Both are set again by each ScoreboardDraw; with a null font the text helpers measure 0 and
	// draw nothing.
	FFont *ScoreboardFont = nullptr;
	int ScoreboardFontScale = 1;

	// A label missing from the string table is shown as its own name, so the result is null only
	// if name is.
	const char *Text(const char *name)
	{
		const char *text = GStringTable.GetString(name);
		return text != nullptr ? text : name;
	}

	int TextWidth(FFont *font, const char *text)
	{
		return font != nullptr ? font->StringWidth(text) : 0;
	}

	// Takes real screen pixels and draws on a virtual screen s times smaller, which enlarges the
	// font by s. At 1600x900 and scale 2 the virtual screen is 800x450, and x = 301 becomes 150,
	// that is, real pixel 300.
	void ScoreboardDrawText(int color, const char *text, int x, int y)
	{
		if (ScoreboardFont == nullptr) return;
		const int s = ScoreboardFontScale;
		DrawText(Screen2D, ScoreboardFont, color, x / s, y / s, text, DTAG_VirtualWidth,
		         Screen2D->GetWidth() / s, DTAG_VirtualHeight, Screen2D->GetHeight() / s, TAG_DONE);
	}

	// The colour the player is shown in (a colour set's representative colour, or a team's
	// tint in team play), not the raw user setting, so the swatch matches the player's sprite.
	void ScoreboardDrawColorBar(int x, int y, int height, int playernum)
	{
		// The colour's top byte is dropped and replaced by 0xFF, so the swatch is opaque whatever
		// that byte held.
		const uint32_t rgb = uint32_t(LevelFlowService->GetDisplayColor(playernum)) & 0xFFFFFF;
		FillRect(*Screen2D, x, y, x + 24 * ScoreboardFontScale, y + height, -1, 0xFF000000u | rgb);
	}

	// x and y are the row's top left corner, at the colour swatch; col2 to col5 are offsets from
	// x, already scaled.
	void DrawRow(player_t *p, bool highlight, int x, int y, int lineheight, int textInset, int col2, int col3,
	             int col4, int col5, int maxNameWidth)
	{
		const int s = ScoreboardFontScale;
		// Drawn before anything else in the row so that the tint lies under the text and icons.
		if (highlight)
			Dim(*Screen2D, 0xC8F5FF, x - 12 * s, y - 1, col5 + (maxNameWidth + 24) * s, lineheight + 2,
			    0.125f, 1);
		const int color = ScoreboardRowColor(p, highlight);
		const int num = PlayerIndex(p);
		ScoreboardDrawColorBar(x, y, lineheight, num);
		const bool dm = Deathmatch();
		FString score = FString::MakeFormatted("%d", dm ? p->fragcount : p->killcount);
		// Only outside deathmatch does a dead player's count give way to this word; frags stay
		// visible.
		if (!dm && p->playerstate == PST_DEAD) score = "DEAD";
		ScoreboardDrawText(color, score.GetText(), x + col2, y + textInset);
		if (FGameTexture *icon = ScoreIcon(p))
			DrawTexture(Screen2D, icon, x + col3, y, DTAG_CleanNoMove, 1, TAG_DONE);
		ScoreboardDrawText(color, p->UserName.GetText(), x + col4, y + textInset);
		const FString delay = FString::MakeFormatted("%d", GameSessionService->PlayerDelay(num));
		ScoreboardDrawText(color, delay.GetText(), x + col5, y + textInset);
		const int team = ScoreboardPlayerTeam(p);
		// The logo hangs left of the table and takes no column: 16 pixels wide at CleanXfac 3, it
		// starts (2 + 16) * 3 = 54 pixels before x.
		if (Teamplay() && FTeam::IsValid(team) && !Teams[unsigned(team)].GetLogoName().IsEmpty())
		{
			const int id = Teams[unsigned(team)].GetLogo();
			if (FGameTexture *logo = id > 0 ? TexMan.GetGameTexture(id) : nullptr)
				DrawTexture(Screen2D, logo, x - (2 + int(logo->DisplayWidth)) * CleanXfac, y,
				            DTAG_CleanNoMove, 1, TAG_DONE);
		}
	}
} // namespace

FString ScoreboardTimeLeftText(int tics)
{
	const int t = std::max(0, tics);
	// At 35 tics a second, 2100 tics are a minute and 126000 an hour. 130000 tics give 1 hour,
	// then 4000 left give 1 minute, then 1900 left give 54 seconds: "1:01:54". Part of a second is
	// dropped.
	const int hours = t / 126000, minutes = (t % 126000) / 2100, seconds = (t % 126000 % 2100) / 35;
	return hours > 0 ? FString::MakeFormatted("Level ends in %d:%02d:%02d", hours, minutes, seconds)
	                 : FString::MakeFormatted("Level ends in %d:%02d", minutes, seconds);
}

bool ScoreboardWanted()
{
	player_t *player = &players[consoleplayer];
	AActor *camera = AActor::Checked(player->camera);
	// Without a camera the answer is no, even when the scoreboard is toggled on.
	if (camera == nullptr) return false;
	const FActionButton *scores = ButtonTable.FindButton("showscores");
	return ScoreboardToggled || (scores != nullptr && scores->IsDown) || camera->health < 1;
}

void ScoreboardDraw(player_t *player)
{
	if (player == nullptr) return;
	ScoreboardFont = NewSmallFont;
	// Whole steps only: a height of 1080 gives 2, and less than 400 is raised to 1 so that later
	// divisions by the scale hold.
	ScoreboardFontScale = std::max(1, Screen2D->GetHeight() / 400);
	const bool dm = Deathmatch(), teams = Teamplay();
	// Team deathmatch has its own switch; the cooperative one also needs a multiplayer game, so
	// single player shows nothing.
	if (dm ? !(teams ? *sb_teamdeathmatch_enable : *sb_deathmatch_enable)
	       : !(*sb_cooperative_enable && multiplayer))
		return;
	// While another player's view is watched, that player's row is the highlighted one.
	AActor *camera = AActor::Checked(player->camera);
	if (camera != nullptr && camera->player != nullptr) player = camera->player;

	player_t *sorted[MAXPLAYERS];
	// Relies on player pointing into players: the loop then skips exactly one slot and leaves the
	// last entry free for it.
	for (int i = 0, j = 0; i < MAXPLAYERS; i++)
		if (&players[i] != player) sorted[j++] = &players[i];
	sorted[MAXPLAYERS - 1] = player;
	ScoreboardSortPlayers(sorted, teams && dm);

	const int headingColor = dm ? (teams ? *sb_teamdeathmatch_headingcolor : *sb_deathmatch_headingcolor)
	                            : *sb_cooperative_headingcolor;
	int maxNameWidth, maxScoreWidth, maxIconHeight;
	ScoreboardMeasureColumns(maxNameWidth, maxScoreWidth, maxIconHeight);
	const int s = ScoreboardFontScale;
	const int height = (ScoreboardFont != nullptr ? ScoreboardFont->GetHeight() : 0) * s;
	// Rows fit the taller of text and icon, with the text centred. Text 16 high beside an icon of
	// 10 at CleanYfac 2 gives a line of 20 and an inset of (20 - 16 + 1) / 2 = 2.
	const int lineheight = std::max(height, maxIconHeight * CleanYfac);
	const int textInset = (lineheight - height + 1) / 2;
	const int W = Screen2D->GetWidth();
	int bottom =
	    StatusBar != nullptr && StatusBar->StatusBarTop > 0 ? StatusBar->StatusBarTop : Screen2D->GetHeight();
	// Centres eight text rows above the bottom, but no higher than 48 clean pixels. With bottom
	// 1000, height 16 and CleanYfac 3 that is (1000 - 8 * 20) / 2 = 420.
	int y = std::max(48 * CleanYfac, (bottom - 8 * (height + CleanYfac + 1)) / 2);

	FBaseCVar *limit = FindConsoleVariable("timelimit");
	const float timelimit = limit != nullptr ? limit->GetValueAs(CVAR_Float).Float : 0.f;
	if (dm && timelimit != 0 && gamestate == GameState_Level)
	{
		const int maptime = CurrentLevel != nullptr ? CurrentLevel->maptime : 0;
		// Computed as a double and capped, since a very large time limit in tics wouldn't fit an
		// int. Ten minutes are 21000 tics.
		const double limitTics = double(timelimit) * 35 * 60;
		const int total = limitTics >= 2147483647.0 ? 2147483647 : int(limitTics);
		const int t = std::max(0, total - maptime);
		const FString text = ScoreboardTimeLeftText(t);
		ScoreboardDrawText(2, text.GetText(), W / 2 - (TextWidth(ScoreboardFont, text.GetText()) / 2) * s,
		                   bottom - height);
	}

	if (teams && dm && BigFont != nullptr)
	{
		// The totals go above the headings; y is put back after them so that the table starts at
		// the same height with or without totals.
		y -= (BigFont->GetHeight() + 8) * CleanYfac;
		TDynArray<int> count, score;
		count.Resize(Teams.Size());
		score.Resize(Teams.Size());
		for (unsigned i = 0; i < Teams.Size(); i++)
			count[i] = score[i] = 0;
		for (player_t *p : sorted)
		{
			const int team = ScoreboardPlayerTeam(p);
			// sorted also holds empty slots, and the team number must be valid before it indexes
			// the two arrays.
			if (!playeringame[PlayerIndex(p)] || !FTeam::IsValid(team)) continue;
			count[unsigned(team)]++;
			score[unsigned(team)] += p->fragcount;
		}
		int present = 0;
		for (int c : count)
			if (c > 0) present++;
		// The totals are spread evenly about the middle. With W = 1600 and 3 teams present the
		// step is 200, the first centre (1600 - 400) / 2 = 600, then 800 and 1000.
		const int scorexwidth = W / std::max(8, present);
		int scorex = (W - scorexwidth * (present - 1)) / 2;
		for (unsigned i = 0; i < Teams.Size(); i++)
		{
			if (count[i] == 0) continue;
			const FString text = FString::MakeFormatted("%d", score[i]);
			DrawText(Screen2D, BigFont, Teams[i].GetTextColor(),
			         scorex - TextWidth(BigFont, text.GetText()) * CleanXfac / 2, y, text.GetText(),
			         DTAG_CleanNoMove, 1, TAG_DONE);
			scorex += scorexwidth;
		}
		y += (BigFont->GetHeight() + 8) * CleanYfac;
	}

	const char *colorHeading = Text("SCORE_COLOR");
	const char *scoreHeading = Text(dm ? "SCORE_FRAGS" : "SCORE_KILLS");
	const char *nameHeading = Text("SCORE_NAME");
	const char *delayHeading = Text("SCORE_DELAY");
	// Each offset builds on the one before. The colour heading only reserves its width here; no
	// title is drawn over the swatches.
	const int col2 = (TextWidth(ScoreboardFont, colorHeading) + 16) * s;
	const int col3 = col2 + (TextWidth(ScoreboardFont, scoreHeading) + 16) * s;
	const int col4 = col3 + maxScoreWidth * s;
	const int col5 = col4 + (maxNameWidth + 16) * s;
	const int x = (W >> 1) - ((col5 + TextWidth(ScoreboardFont, delayHeading) * s) >> 1);
	ScoreboardDrawText(headingColor, scoreHeading, x + col2, y);
	ScoreboardDrawText(headingColor, nameHeading, x + col4, y);
	ScoreboardDrawText(headingColor, delayHeading, x + col5, y);
	y += height + 6 * CleanYfac;
	// A row starts only while at least one text height is left above the old bottom; players
	// further down the order aren't drawn.
	bottom -= height;
	for (int i = 0; i < MAXPLAYERS && y <= bottom; i++)
	{
		player_t *p = sorted[i];
		// Skipped without moving y, so empty slots leave no gap.
		if (!playeringame[PlayerIndex(p)]) continue;
		DrawRow(p, p == player, x, y, lineheight, textInset, col2, col3, col4, col5, maxNameWidth);
		y += lineheight + CleanYfac;
	}
}

CCMD(togglescoreboard)
{
	ScoreboardToggled = !ScoreboardToggled;
}
