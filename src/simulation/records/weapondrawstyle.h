// How a player's weapon sprite is to be drawn as far as the carried items decide it: the record
// the renderers hand to P_AlterWeaponSprite before they draw a layer (script struct
// WeaponDrawStyle, field for field).
#pragma once

#include "simulation/records/psprite.h"

class AActor;

// The style number that leaves the layer's own style as it is.
constexpr int WeaponStyleUnchanged = 19;

struct FWeaponDrawStyle
{
	bool Invert = false;
	int RenderStyle = WeaponStyleUnchanged; // a legacy style number
	double Alpha = 1;
};

// Lets every item of the body's inventory change `style`, from the last item of the chain to
// the first (the first has the last word); a destroyed item ends the chain and is cut off.
void P_AlterWeaponSprite(AActor *body, FWeaponDrawStyle *style);

// The items' say over how one of the body's layers is drawn (the targeter's excepted), applied
// to the style and alpha the layer worked out: their alpha unless the layer forces its own, their
// style unless it forces its own. True when they ask for the inverted picture.
bool P_AlterWeaponLayer(AActor *body, const DPSprite *layer, DPSprite::FDrawStyle &drawn);
