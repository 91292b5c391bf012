// The names shown on the screen for a moment when the player picks an inventory item or a
// weapon: a fading HUD message on the status bar, each kind replacing its own last one. The
// `displaynametags` bits choose which kinds show.
#pragma once

class AActor;

// AActor.DisplayNameTag: the actor's tag low on the screen (bit 1 of `displaynametags`).
void DisplayNameTag(AActor *actor);
// The chosen weapon's tag a little lower (bit 2).
void DisplayWeaponNameTag(AActor *weapon);
