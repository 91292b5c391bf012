// Storage of the stand-in player records; the play simulation fills them.
#include "player.h"

player_t players[MAXPLAYERS];
bool playeringame[MAXPLAYERS];
int consoleplayer;
bool netgame;
bool multiplayer;
