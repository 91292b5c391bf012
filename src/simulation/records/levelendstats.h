// The statistics record of a level's end: what the game flow fills when a level is completed and
// the statistics screen between levels shows (kills, items, secrets and times of every player).
// It sits here, below the game flow, because the script declarations size it and the menus read it.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"

struct WBPlayerStruct
{
	int32_t skills = 0, sitems = 0, ssecret = 0, stime = 0;
	int32_t frags[8] = {};
	int32_t fragcount = 0;
};
struct WBStartStruct
{
	int32_t finished_ep = 0, next_ep = 0;
	FString current, next, nextname, thisname, nextauthor, thisauthor;
	int32_t LName0 = -1, LName1 = -1;
	int32_t totalkills = 0, maxkills = 0, maxitems = 0, maxsecret = 0, maxfrags = 0;
	int32_t partime = 0, sucktime = 0, totaltime = 0;
	int32_t pnum = 0;
	WBPlayerStruct plyr[8];
};
