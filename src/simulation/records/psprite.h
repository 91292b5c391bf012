// A weapon sprite layer: one of the pictures stacked in front of a player's view (the weapon, its
// flash, the hands, the targeter crosshairs, overlays), with its own state sequence. A player's
// layers form one list sorted by layer number. The record and its savegame form live here; the
// state machine and the script natives live with the play simulation.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/vectors.h"

class AActor;
struct FState;
struct player_t;

// The layer numbers with a fixed role.
enum EPSpriteLayer : int32_t
{
	PSP_STRIFEHANDS = -1,
	PSP_WEAPON = 1,
	PSP_FLASH = 1000,
	PSP_TARGETCENTER = 2147483645,
	PSP_TARGETLEFT = 2147483646,
	PSP_TARGETRIGHT = 2147483647,
};

// The layer flags (`Flags`).
enum EPSpriteFlags : int32_t
{
	PSPF_ADDWEAPON = 0x1,
	PSPF_ADDBOB = 0x2,
	PSPF_POWDOUBLE = 0x4,
	PSPF_CVARFAST = 0x8,
	PSPF_ALPHA = 0x10,
	PSPF_RENDERSTYLE = 0x20,
	PSPF_FLIP = 0x40,
	PSPF_FORCEALPHA = 0x80,
	PSPF_FORCESTYLE = 0x100,
	PSPF_MIRROR = 0x200,
	PSPF_PLAYERTRANSLATED = 0x400,
	PSPF_PIVOTPERCENT = 0x800,
	PSPF_INTERPOLATE = 0x1000,
	// What weapon and pawn layers start with.
	PSPF_WEAPONDEFAULTS = PSPF_ADDWEAPON | PSPF_ADDBOB | PSPF_POWDOUBLE | PSPF_CVARFAST | PSPF_PIVOTPERCENT,
};

struct FFloatPair
{
	float X = 0, Y = 0;
};

class DPSprite : public DObject
{
	DECLARE_CLASS(DPSprite, DObject)
	DECLARE_POINTERS
public:
	DPSprite() = default;

	void Serialize(FSerializer &arc) override;
	// Leaves the owner's list.
	void OnDestroy() override;

	// The layer's offset and corners of the previous tic become the current ones.
	void ResetInterpolation();

	// Enters the state: zero-tic states chain in the same tic (capped like an actor's chain),
	// their actions running with the owner's body as self and the caller as invoker; a null or
	// unusable state destroys the layer. Defined with the play simulation.
	void SetState(FState *state, bool pending = false);
	// One tic of the layer: unless its state was entered this tic without the pending mark,
	// the count-down to the next state.
	void Tick();
	// How much lower a weapon's layer is drawn: the weapon's YAdjust in full screen, scaled by
	// the status bar's displacement otherwise; 0 for other callers (src/simulation/actors/weaponbob.cpp).
	float GetYAdjust(bool fullscreen);
	// The style and alpha the layer is drawn with under its owner's body's style and alpha: the
	// layer's own style and alpha where its flags ask for them, mixed with the body's otherwise
	// (src/simulation/actors/weaponbob.cpp). Both renderers draw with it.
	struct FDrawStyle
	{
		FBlendStyle Style;
		float Alpha;
	};
	FDrawStyle GetRenderStyle(FBlendStyle ownerStyle, double ownerAlpha) const;
	// The colour translation the layer is drawn with: its owner's body's when the layer asks to
	// be player-translated, else its own (psprite.cpp).
	int32_t GetTranslation(const AActor *owner) const;

	int32_t HAlign = 0, VAlign = 0;
	DVector2 baseScale = {1.0, 1.2};
	double rotation = 0;
	DVector2 pivot = {0, 0};
	DVector2 scale = {1, 1};
	double x = 0, y = 0;
	double alpha = 1;
	double oldx = 0, oldy = 0;
	bool InterpolateTic = false;
	DVector2 Coord0 = {0, 0}, Coord1 = {0, 0}, Coord2 = {0, 0}, Coord3 = {0, 0};
	FFloatPair InterpPrev[4], InterpCur[4];
	bool firstTic = true;
	int32_t Tics = 0;
	uint32_t Translation = 0;
	int32_t Flags = 0;
	FBlendStyle RenderStyle = {1, 2, 3, 2}; // legacy style 1, normal
	AActor *Caller = nullptr;
	DPSprite *Next = nullptr;
	player_t *Owner = nullptr;
	FState *CurState = nullptr;
	int32_t Sprite = 0, Frame = 0;
	int32_t ID = 0;
	bool processPending = true;
};
