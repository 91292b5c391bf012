// The state-light name list.
#include "simulation/gamedata/actors/statelights.h"

#include "simulation/gamedata/actors/states.h"

TDynArray<FName> StateLightNames;

void AddStateLight(FState *state, const char *name)
{
	if (StateLightNames.Size() == 0) StateLightNames.Push(NAME_None);
	if (state->Light == 0)
	{
		// Light is 16 bits wide: once the list is that long, further states get no lights rather
		// than an index that wraps into another state's run.
		if (StateLightNames.Size() + 2 > 0x7fff) return;
		state->Light = int16_t(StateLightNames.Size());
		StateLightNames.Push(FName(name));
	}
	else
	{
		// The state's run is the newest one: its closing None makes room for the name.
		StateLightNames.Last() = FName(name);
	}
	StateLightNames.Push(NAME_None);
}

TDynArray<FName> GetStateLights(const FState *state)
{
	TDynArray<FName> names;
	if (state->Light <= 0) return names;
	for (unsigned i = unsigned(state->Light); i < StateLightNames.Size() && StateLightNames[i] != NAME_None;
	     i++)
		names.Push(StateLightNames[i]);
	return names;
}
