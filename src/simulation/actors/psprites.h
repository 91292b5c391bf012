// The weapon sprite layers' behaviour beside their record (psprite.h): the play ticker's reset
// of every layer's interpolation and the text of the "psprites" statistics page.
#pragma once

#include "framework/utility/fstring.h"

class AActor;
class DPSprite;
struct player_t;

// Before anything thinks in a tic: every layer of every player in the game takes its current
// offsets as the previous ones and has its pending action run again this tic.
void P_ResetLayerInterpolation();

// "[psprites] player: N | layers: " and the layer numbers in list order, a line per player.
FString PSpritesStatText();

// A new layer in the owner's sorted list with the caller's default flags and scale; one with the
// same non-zero number is replaced.
DPSprite *P_NewPSprite(player_t *owner, AActor *caller, int id);
