// The game flow's shared variables and their script globals (kscript/gameglobals.txt).
#include "simulation/records/gameglobals.h"

#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/player.h"
#include "framework/scriptruntime/vm/vmnatives.h"

int32_t Net_Arbitrator = 0;
bool netgame = false;
bool multiplayer = false;
bool playeringame[8];
int32_t consoleplayer = 0;
bool demoplayback = false;
int32_t gametic = 0;
FILE *debugfile = nullptr;
int32_t gameaction = 0;
int32_t LocalViewPitch = 0;

DEFINE_NATIVE_GLOBAL(players);
DEFINE_NATIVE_GLOBAL(playeringame);
DEFINE_NATIVE_GLOBAL(consoleplayer);
DEFINE_NATIVE_GLOBAL(Net_Arbitrator);
DEFINE_NATIVE_GLOBAL(gametic);
DEFINE_NATIVE_GLOBAL(gamestate);
DEFINE_NATIVE_GLOBAL(gameaction);
DEFINE_NATIVE_GLOBAL(multiplayer);
DEFINE_NATIVE_GLOBAL(netgame);
DEFINE_NATIVE_GLOBAL(demoplayback);
DEFINE_NATIVE_GLOBAL(LocalViewPitch);
// The sample object, which the player code stores as its pending weapon to mean no change.
DEFINE_NATIVE_GLOBAL_NAMED(SampleObject, WP_NOCHANGE);
