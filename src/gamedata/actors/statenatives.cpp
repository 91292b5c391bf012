// The script natives of the state record (fields and methods of the struct State). Arguments
// come from scripts, so every index into the sprite tables is checked before it is read.
#include <climits>

#include "spritetable.h"
#include "states.h"
#include "vmnatives.h"
#include "actorinfo.h"
#include "dobject.h"

// Exposes the state record to scripts and answers their questions about it: which texture a state
// shows, how far apart two states lie and which state a label leads to. The script entry points
// unpack their arguments and pass them to plain C++ functions, which do the checks and the work.
// Texture look-ups go from an optional entry in PlayerSkins to SpriteDefTable and on to
// SpriteFrameTable, and nothing here changes those tables. Bad input gives a plain "no result"
// value instead of raising an error.
TDynArray<FPlayerSkin> PlayerSkins;

FSpriteTexture GetSpriteTexture(const FState *state, int rotation, int skin, double scalex, double scaley,
                                int sprite, int frame)
{
	FSpriteTexture out;
	out.ScaleX = scalex;
	out.ScaleY = scaley;
	// Only -1 means "take it from the state"; another negative number stays as it is and fails the
	// range check below.
	if (sprite == -1) sprite = state->sprite;
	if (frame == -1) frame = state->Frame;
	// Skin 0 leaves sprite and scale alone. A valid skin comes after the -1 defaults, so it
	// overrides even a sprite the caller named, and its scale replaces the caller's; the frame is
	// kept.
	if (skin != 0 && skin > 0 && unsigned(skin) < PlayerSkins.Size())
	{
		sprite = PlayerSkins[skin].sprite;
		out.ScaleX = PlayerSkins[skin].ScaleX;
		out.ScaleY = PlayerSkins[skin].ScaleY;
	}
	// On this and the later early returns the caller still gets the scale chosen so far, with
	// Texture and Mirrored as FSpriteTexture initialises them.
	if (sprite < 0 || unsigned(sprite) >= SpriteDefTable.Size() || frame < 0 || rotation < 0 || rotation > 15)
		return out;
	const FSpriteDef &def = SpriteDefTable[sprite];
	if (frame >= def.numframes) return out;
	// A sprite's frames lie in one run of the shared frame table: with a run starting at 40, frame
	// 2 is entry 42.
	const unsigned index = unsigned(def.spriteframes) + unsigned(frame);
	if (index >= SpriteFrameTable.Size()) return out;
	const FSpriteFrame &f = SpriteFrameTable[index];
	out.Texture = f.Texture[rotation];
	// Flip holds one bit per rotation, so rotation 3 tests the value 8.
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
// These script booleans are single bits of the one StateFlags word.
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bSlow, STF_SLOW);
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bFast, STF_FAST);
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bFullbright, STF_FULLBRIGHT);
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bNoDelay, STF_NODELAY);
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bSameFrame, STF_SAMEFRAME);
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bCanRaise, STF_CANRAISE);
DEFINE_NATIVE_FIELD_BIT(FState, FState, StateFlags, bDehacked, STF_DEHACKED);

static int State_DistanceTo(FState *self, FState *other)
{
	PClassInfo *owner = FState::FindOwner(self);
	// INT_MIN stands for "no distance", because zero and negative numbers are real answers.
	if (owner == nullptr || other == nullptr) return INT_MIN;
	const ActorInfo *info = owner->GetActorInfo();
	// Subtracting pointers has meaning only within one array, hence the ownership test first. The
	// result counts states, not bytes: from the fifth state to the second it is -3.
	return info->OwnsState(other) ? int(other - self) : INT_MIN;
}

static int State_ValidateSpriteFrame(FState *self)
{
	// The sprite range is tested first because the last operand indexes the table with it.
	return self->sprite >= 0 && unsigned(self->sprite) < SpriteDefTable.Size() &&
	       self->Frame < SpriteDefTable[self->sprite].numframes;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FState, DistanceTo, State_DistanceTo)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FState);
	NATIVE_PARAM_POINTER(other, FState);
	NATIVE_RETURN_INT(State_DistanceTo(self, other));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FState, ValidateSpriteFrame, State_ValidateSpriteFrame)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FState);
	NATIVE_RETURN_BOOL(State_ValidateSpriteFrame(self));
}

DEFINE_NATIVE_FUNCTION(FState, GetSpriteTexture)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FState);
	NATIVE_PARAM_INT(rotation);
	NATIVE_PARAM_INT(skin);
	NATIVE_PARAM_FLOAT(scalex);
	NATIVE_PARAM_FLOAT(scaley);
	NATIVE_PARAM_INT(spritenum);
	NATIVE_PARAM_INT(framenum);
	const FSpriteTexture tex = GetSpriteTexture(self, rotation, skin, scalex, scaley, spritenum, framenum);
	// A script may take fewer than three results, so each slot is written only if the caller
	// supplied it.
	if (numret > 0) ret[0].SetInt(tex.Texture);
	if (numret > 1) ret[1].SetInt(tex.Mirrored);
	if (numret > 2)
	{
		const double scale[2] = {tex.ScaleX, tex.ScaleY};
		ret[2].SetVector(scale, 2);
	}
	// Reports how many slots were filled: 2 when two were asked for, 3 when five were.
	return numret < 3 ? numret : 3;
}

// ---- state look-ups of actors ----

static FState *Actor_FindState(DObject *self, int label, int exact)
{
	return PClassInfo::FindStateByLabelIndex(label, self->GetClass(), exact != 0);
}

static FState *Actor_FindStateByString(DObject *self, const FString &label, int exact)
{
	return self->GetClass()->FindStateByString(label.GetText(), exact != 0);
}

DEFINE_NATIVE_FUNCTION_DIRECT(AActor, FindState, Actor_FindState)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	NATIVE_PARAM_INT(label);
	NATIVE_PARAM_BOOL(exact);
	NATIVE_RETURN_POINTER(Actor_FindState(self, label, exact));
}

DEFINE_NATIVE_FUNCTION_DIRECT(AActor, FindStateByString, Actor_FindStateByString)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	NATIVE_PARAM_STRING(label);
	NATIVE_PARAM_BOOL(exact);
	NATIVE_RETURN_POINTER(Actor_FindStateByString(self, label, exact));
}

// With no invoker there is no class to look in: no state.
static FState *Actor_ResolveState(DObject *self, DObject *invoker, FStateParamInfo *stateinfo, int label)
{
	(void)self;
	(void)stateinfo;
	if (invoker == nullptr) return nullptr;
	// The label is searched from the invoker's class, not self's: when a weapon's state runs on
	// its holder, self is the holder and has other states.
	return PClassInfo::FindStateByLabelIndex(label, invoker->GetClass(), false);
}

DEFINE_NATIVE_FUNCTION_DIRECT(AActor, ResolveState, Actor_ResolveState)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	NATIVE_PARAM_OBJECT(invoker, DObject);
	NATIVE_PARAM_POINTER(stateinfo, FStateParamInfo);
	NATIVE_PARAM_INT(label);
	NATIVE_RETURN_POINTER(Actor_ResolveState(self, invoker, stateinfo, label));
}
