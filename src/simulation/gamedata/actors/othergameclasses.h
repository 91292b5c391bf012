// The actor classes of Heretic, Hexen and Strife by name. The base archive defines the Doom
// games' classes only, so a definition that derives from or replaces one of these classes is
// told which game's class it named instead of only that the name is unknown.
#pragma once

#include "framework/utility/name.h"

// "Heretic", "Hexen", "Strife" (or "Heretic and Hexen") for a class of that game the base
// archive lacks; null for a name of no such class.
const char *OtherGameOfClass(FName name);
