// The pickup message of inventory items: printed for the local view's pickups only, once per
// game tic for the same text unless the game definition merges no messages.
#pragma once

struct FLevelLocals;

// `text` (a "$" text from the string table) when `localview` is set; `level` gives the game tic.
void PrintPickupMessage(FLevelLocals *level, bool localview, const char *text);
