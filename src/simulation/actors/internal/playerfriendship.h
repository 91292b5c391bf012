// The user settings of a player that friendship, teams, obituaries and flight read: the team (255
// for none), the gender index of the pronoun table (0 to 3), the name and the flying view bob.
#pragma once

#include "framework/utility/fstring.h"

struct player_t;

int PlayerTeam(const player_t *player);
int PlayerGender(const player_t *player);
FString PlayerName(const player_t *player);
// The "FViewBob" setting: whether the player's view bobs while flying.
bool PlayerFlyingViewBobs(const player_t *player);
