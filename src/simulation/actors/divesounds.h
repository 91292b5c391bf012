// The dive and surface sounds of a player body whose water level changed: the body's class
// plays them in its script override; the engine has no sounds of its own for them.
#pragma once

class AActor;

// Calls the body's override of "PlayDiveOrSurfaceSounds" with the water level it had before,
// when the actor has a player and its class overrides the hook; nothing otherwise.
void PlayDiveOrSurfaceSounds(AActor *body, int oldlevel);
