// Class replacements: a class that "replaces" another is spawned in its place. The links are set
// while class defaults are initialised; PClassInfo::GetReplacement and GetReplacee (declared with
// the class descriptor) follow them, together with the current skill's replacements and the
// level's event handlers.
#pragma once

#include "framework/utility/name.h"

class PClassInfo;

// Makes `cls` replace the actor class named `replaced`. None replaces nothing and succeeds;
// false when no actor class has that name.
bool SetReplacement(PClassInfo *cls, FName replaced);
