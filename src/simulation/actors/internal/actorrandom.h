// The named random sources that more than one file of the play simulation draws from, defined
// once in actorrandom.cpp. A name must belong to one generator only: a savegame restores each
// name's state into the first generator of that name, so a second one would come back freshly
// seeded and the loaded game would draw other numbers than the saved one.
#pragma once

#include "framework/utility/random.h"

extern FNamedRNG pr_chunk;
extern FNamedRNG pr_multiclasschoice;
extern FNamedRNG pr_newchasedir;
extern FNamedRNG pr_statetics;
extern FNamedRNG pr_trywalk;
