// The multiplayer scoreboard: the players sorted by score with their colour, score, icon, name
// and delay, the team totals and the time left. The measuring, row-colour and sorting functions
// are shared with the statistics screen's natives.
#pragma once

#include "framework/utility/fstring.h"

struct player_t;

// Flipped by togglescoreboard; one of the chat line's reasons to draw the scoreboard.
extern bool ScoreboardToggled;

// The widest name (at least "Name") in NewSmallFont, and the widest and tallest score icon of
// the players in the game; 0 for the icons when none has one.
void ScoreboardMeasureColumns(int &maxNameWidth, int &maxScoreWidth, int &maxIconHeight);
// The text colour range of a player's row: the team's colour in team deathmatch, else the own
// or other row colour of the game mode (5 for the console player of a demo played back).
int ScoreboardRowColor(const player_t *player, bool highlight);
// qsort comparators over pointers to players: a higher score first (frags in deathmatch, kills
// otherwise), or by team, then frags; ties by name without case.
int ScoreboardComparePoints(const void *a, const void *b);
int ScoreboardCompareTeams(const void *a, const void *b);
// The eight player slots from `sorted` (in the game or not), sorted in place with the team or
// the points comparator.
void ScoreboardSortPlayers(player_t *sorted[8], bool teams);
// The team a player's user-info "team" names; -1 when there is no such setting.
int ScoreboardPlayerTeam(const player_t *player);
// Draws the scoreboard as that player sees it, over the whole screen (Screen2D must be open):
// nothing unless the game mode allows it; the time left, the team totals, the headings and a
// row per player down to the status bar's top.
void ScoreboardDraw(player_t *player);
// Whether the frame shows the scoreboard for the console player: toggled on, or the player's
// camera dead.
bool ScoreboardWanted();
// The time-left line for that many tics left (none below 0).
FString ScoreboardTimeLeftText(int tics);
