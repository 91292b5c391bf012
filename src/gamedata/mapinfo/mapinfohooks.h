// Where the line-special look-up of the world plugs into the MAPINFO reader. The world fills the
// entry at start-up; an empty entry gives the stand-in behaviour noted beside it.
#pragma once

struct FMapInfoHooks
{
	// The number of a line special and its least argument count; 0 when unknown. Empty: every
	// name is unknown.
	int (*FindLineSpecial)(const char *name, int *minargs, int *maxargs) = nullptr;
};

extern FMapInfoHooks MapInfoHooks;
