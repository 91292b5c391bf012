// MODELDEF: the text language that replaces actors' sprite frames with 3D models. Each binding
// of a sprite frame becomes a ModelFrameDef, indexed by class, sprite and frame; the renderers
// ask FindModelFrame which definition, if any, replaces an actor's frame.
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"

class AActor;
class DActorModelData;
class PClassInfo;
struct player_t;

enum EModelFlags : uint32_t
{
	MDL_IGNORETRANSLATION = 0x1,
	MDL_PITCHFROMMOMENTUM = 0x2,
	MDL_ROTATING = 0x4,
	MDL_INTERPOLATEDOUBLEDFRAMES = 0x8,
	MDL_NOINTERPOLATION = 0x10,
	MDL_USEACTORPITCH = 0x20,
	MDL_USEACTORROLL = 0x40,
	MDL_BADROTATION = 0x80, // with 0x20: the actor's pitch is added instead of subtracted
	MDL_DONTCULLBACKFACES = 0x100,
	MDL_USEROTATIONCENTER = 0x200,
	MDL_NOPERPIXELLIGHTING = 0x400,
	MDL_SCALEWEAPONFOV = 0x800,
	MDL_MODELSAREATTACHMENTS = 0x1000,
	MDL_CORRECTPIXELSTRETCH = 0x2000,
	MDL_FORCECULLBACKFACES = 0x4000,
};

struct ModelFrameDef
{
	uint8_t slotCount = 0;
	TDynArray<int> modelIndices;
	TDynArray<int> skinTextures;
	TDynArray<int> surfaceSkinTextures; // 32 per slot
	TDynArray<int> frameNumbers;
	TDynArray<int> animationModels;
	float scale[3] = {1, 1, 1};
	float offset[3] = {};
	float rotationVector[3] = {};
	float rotationCenter[3] = {};
	float rotationRate = 0;
	uint32_t flags = 0;
	PClassInfo *actorClass = nullptr;
	int16_t sprite = 0;
	int16_t frame = 0;
	int hashNext = -1;
	float angleOffset = 0, pitchOffset = 0, rollOffset = 0;
	bool fromVoxel = false;
};

extern TDynArray<ModelFrameDef> ModelFrameDefs;

// The start-up step, once the sprites, skins and actor classes exist: forgets every model and
// definition, reads every MODELDEF lump in directory order and indexes the definitions.
void InitModels();
// The definition of a class's sprite frame (its base frame for decoupled animations); null for
// none.
ModelFrameDef *FindModelFrameRaw(const PClassInfo *cls, int sprite, int frame, bool dropped);
// The same for an actor, through its per-actor model class; null for no actor.
ModelFrameDef *FindModelFrame(AActor *actor, int sprite, int frame, bool dropped);
// The class's base frame, null when MODELDEF gave it none.
ModelFrameDef *FindBaseFrame(const PClassInfo *cls);
// Whether any of the player's weapon layers is drawn as a model (the layers up to the first
// destroyed one, and below the engine's reserved top numbers).
bool HasHUDModel(const player_t *player);
// The definition's flags after the per-actor overrides.
uint32_t GetModelFlags(const ModelFrameDef *def, const DActorModelData *data);
