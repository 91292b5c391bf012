// The icon the status bars show for an inventory item: its own icon, its alternative HUD icon,
// or a picture of it from its spawn state (or, for a weapon, its Ready state), as the bar's flags
// choose.
#pragma once

struct AActor;
struct FState;

// The choice itself, from the two icon numbers and the states whose sprites may stand in for
// them (`ready` only for weapons, else null). `applyScale` is set when the spawn state's sprite
// was taken, so the bar scales it to its box.
int ChooseInventoryIcon(int icon, int altIcon, const FState *spawn, const FState *ready, int flags,
                        bool &applyScale);
// The icon of `item` (0 for none), reading its `Icon` and `AltHUDIcon`.
int GetInventoryIcon(AActor *item, int flags, bool &applyScale);
