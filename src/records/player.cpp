// Storage of the stand-in player records; the play simulation fills them.
#include "player.h"

player_t players[MAXPLAYERS];
