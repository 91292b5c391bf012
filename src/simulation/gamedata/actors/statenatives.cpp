// The script natives of the state record (fields and methods of the struct State). Arguments
// come from scripts, so every index into the sprite tables is checked before it is read.
#include <climits>

#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/scriptruntime/objects/dobject.h"

// Empty until skins are loaded; GetSpriteTexture below checks each skin number against its size.
TDynArray<FSkinRecord> PlayerSkins;

FSpriteTexture GetSpriteTexture(const FState *state, int rotation, int skin, double scalex, double scaley,
                                int sprite, int frame)
{
	// Starts from texture -1 and the caller's scale, so each early return reports no picture but
	// still a usable scale.
	FSpriteTexture out;
	out.ScaleX = scalex;
	out.ScaleY = scaley;
	if (sprite == -1) sprite = state->sprite;
	if (frame == -1) frame = state->Frame;
	// A valid skin replaces the sprite and the scale, even a sprite the caller passed explicitly;
	// the frame is kept. Zero, negative and too large numbers leave the plain sprite.
	if (skin != 0 && skin > 0 && unsigned(skin) < PlayerSkins.Size())
	{
		sprite = PlayerSkins[skin].SpriteIndex;
		out.ScaleX = PlayerSkins[skin].ScaleX;
		out.ScaleY = PlayerSkins[skin].ScaleY;
	}
	if (sprite < 0 || unsigned(sprite) >= SpriteDefTable.Size() || frame < 0 || rotation < 0 || rotation > 15)
		return out;
	const FSpriteDef &def = SpriteDefTable[sprite];
	if (frame >= def.numframes) return out;
	// The frame count alone does not prove that the record exists, so the sum is checked against
	// the frame table as well.
	const unsigned index = unsigned(def.spriteframes) + unsigned(frame);
	if (index >= SpriteFrameTable.Size()) return out;
	const FSpriteFrame &f = SpriteFrameTable[index];
	out.Texture = f.Texture[rotation];
	// Flip holds one bit per rotation: rotation 3 tests the mask 8.
	out.Mirrored = (f.Flip & (1u << rotation)) != 0;
	return out;
}

DEFINE_NATIVE_FIELD(FState, NextState);
DEFINE_NATIVE_FIELD(FState, sprite);
DEFINE_NATIVE_FIELD(FState, Tics);
DEFINE_NATIVE_FIELD(FState, TicRange);
DEFINE_NATIVE_FIELD(FState, Frame);
DEFINE_NATIVE_FIELD(FState, UseFlags);
DEFINE_NATIVE_FIELD(FState, Misc1);
DEFINE_NATIVE_FIELD(FState, Misc2);
// These seven names are single bits of the same StateFlags member, each selected by its mask.
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bSlow, STF_SLOW);
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bFast, STF_FAST);
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bFullbright, STF_FULLBRIGHT);
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bNoDelay, STF_NODELAY);
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bSameFrame, STF_SAMEFRAME);
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bCanRaise, STF_CANRAISE);
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bDehacked, STF_DEHACKED);

static int State_DistanceTo(FState *self, FState *other)
{
	// Both states must lie in one class's array, as the pointer difference has no meaning
	// otherwise. From index 5 to index 2 the answer is -3; INT_MIN stands for no distance, since
	// negative results are ordinary.
	PClassInfo *owner = FState::FindOwner(self);
	if (owner == nullptr || other == nullptr) return INT_MIN;
	const ActorInfo *info = owner->GetActorInfo();
	return info->OwnsState(other) ? int(other - self) : INT_MIN;
}

static bool State_ValidateSpriteFrame(FState *self)
{
	// The range tests must come first, because they guard the table read after them. A sprite with
	// 0 frames fails for every frame.
	return self->sprite >= 0 && unsigned(self->sprite) < SpriteDefTable.Size() &&
	       self->Frame < SpriteDefTable[self->sprite].numframes;
}

DEFINE_NATIVE_METHOD(FState, DistanceTo, State_DistanceTo);
DEFINE_NATIVE_METHOD(FState, ValidateSpriteFrame, State_ValidateSpriteFrame);

// Three results: the texture, whether it is mirrored, and the scale.
static int State_GetSpriteTexture(FState *self, int rotation, int skin, double scalex, double scaley,
                                  int spritenum, int framenum, TNativeResult<bool> mirrored,
                                  TNativeResult<DVector2> scale)
{
	// A spritenum or framenum of -1 selects the state's own value.
	const FSpriteTexture tex = GetSpriteTexture(self, rotation, skin, scalex, scaley, spritenum, framenum);
	*mirrored = tex.Mirrored;
	*scale = DVector2(tex.ScaleX, tex.ScaleY);
	return tex.Texture;
}

DEFINE_NATIVE_METHOD_VM_ONLY(FState, GetSpriteTexture, State_GetSpriteTexture);

// ---- state look-ups of actors ----

static FState *Actor_FindState(DObject *self, int label, bool exact)
{
	// The object's own class is passed on, so name labels are looked up in that class's list; a
	// plain pointer label yields its stored state whatever the class.
	return PClassInfo::FindStateByLabelIndex(label, self->GetClass(), exact);
}

static FState *Actor_FindStateByString(DObject *self, const FString &label, bool exact)
{
	return self->GetClass()->FindStateByString(label.GetText(), exact);
}

DEFINE_NATIVE_METHOD(AActor, FindState, Actor_FindState);
DEFINE_NATIVE_METHOD(AActor, FindStateByString, Actor_FindStateByString);

// With no invoker there is no class to look in: no state.
static FState *Actor_ResolveState(DObject *self, DObject *invoker, FStateParamInfo *stateinfo, int label)
{
	(void)self;
	(void)stateinfo;
	// This test comes before the label is read, so even a label that holds a direct state pointer
	// gives null without an invoker.
	if (invoker == nullptr) return nullptr;
	// The class is the invoker's, not self's, and the inexact search accepts the nearest parent
	// label.
	return PClassInfo::FindStateByLabelIndex(label, invoker->GetClass(), false);
}

DEFINE_NATIVE_METHOD(AActor, ResolveState, Actor_ResolveState);
