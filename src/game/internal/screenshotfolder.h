// Where automatically named screenshots go, and the command that opens that folder.
#pragma once

#include "framework/utility/fstring.h"

// "-shotdir", else screenshot_dir, else the user's screenshot folder; ends in a slash and is made
// when missing.
FString G_GetScreenshotDirectory();
