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
// The 3D bob of weapon layer `layer` as the ready weapon's ModifyBobLayer3D moves it, in place;
// left as it is unless the weapon's class overrides Weapon's own.
void P_ModifyBobLayer3D(player_t *player, DVector3 &translation, DVector3 &rotation, int layer,
                        double ticfrac);
// The pivot of that layer's 3D bob as the ready weapon's ModifyBobPivotLayer3D moves it; `pivot`
// itself likewise.
DVector3 P_ModifyBobPivotLayer3D(player_t *player, const DVector3 &pivot, int layer, double ticfrac);
// The ready weapon's BobPivot3D, the point its model turns about in the 3D bob; zeros without a
// weapon.
DVector3 P_BobPivot3D(player_t *player);
