// One game the launcher offers: the IWAD's file and the title shown for it.
#pragma once

#include "framework/utility/fstring.h"

struct WadStuff
{
	FString Path; // only the part after its last "/" is shown
	FString Name;
};
