// The icons of the alternative HUD: the health and berserk icons of the game information record
// and the per-item icons of the inventory classes, set at the end of the actor load from the
// game type and then from every ALTHUDCF lump.
#pragma once

// Sets the game's default health and berserk icons, then reads every ALTHUDCF lump in lump
// order. Unknown and non-inventory classes are printed and skipped; a syntax error is the
// scanner's script error.
void LoadAltHUDIcons();
