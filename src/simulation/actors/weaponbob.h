// The weapon bob for the drawing code: the pawn's script BobWeapon and BobWeapon3D, changed by
// every carried item that overrides ModifyBob or ModifyBob3D, in single precision.
#pragma once

#include "framework/utility/vectors.h"

struct player_t;

// The 2D bob offset `ticfrac` (0..1) of the way into the tic; zeros for a body class without
// BobWeapon, or a player without a body.
DVector2 P_BobWeapon(player_t *player, double ticfrac);
// The 3D bob's translation and rotation; zeros likewise.
void P_BobWeapon3D(player_t *player, double ticfrac, DVector3 &translation, DVector3 &rotation);
// The bob of weapon layer `layer` as the player's ready weapon's ModifyBobLayer moves it; `bob`
// itself unless the weapon's class overrides Weapon's own.
DVector2 P_ModifyBobLayer(player_t *player, const DVector2 &bob, int layer, double ticfrac);
