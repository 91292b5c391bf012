// The light names states carry: one list for every class, each state's names in one run that its
// FState::Light points at. The renderer's light definitions read them later by name.
#pragma once

#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

struct FState;

// Index 0 is a None entry, so that Light 0 stays "no lights"; every run of names ends with None.
extern TDynArray<FName> StateLightNames;

// Appends `name` to the list and points the state's Light at its run when it had none. A state's
// names must be added one after the other, before another state gets any.
void AddStateLight(FState *state, const char *name);

// The names of a state's run, in the order they were added.
TDynArray<FName> GetStateLights(const FState *state);
