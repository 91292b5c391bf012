// Where a model stands: the object-to-world matrix of an actor's model frame, from the
// definition's scales, offsets and rotations and from the actor's place, angles and motion.
#pragma once

#include <cstdint>

#include "common/models/model.h"
#include "common/utility/matrix.h"

class DActorModelData;
struct ModelFrameDef;

// What the matrix takes of the actor and the level, worked out by the caller (angles already
// interpolated, the rotating model's turn from its clock).
struct FModelPlacement
{
	double x = 0, y = 0, h = 0;          // world position: horizontal x and y, height h
	double yaw = 0, pitch = 0, roll = 0; // degrees
	double scaleX = 1, scaleY = 1;       // the actor's scale
	double velX = 0, velY = 0, velZ = 0; // for the pitch from momentum
	double spriteRotation = 0;           // degrees
	double rotationAngle = 0;            // a rotating model's turn, degrees
	float pixelStretch = 1.2f;           // the level's
	float stretchFactor = 1;             // the slot-0 model's answer to the stretch; 1 without one
};

// The model's pitch: from the motion with MDL_PITCHFROMMOMENTUM, then the actor's own with
// MDL_USEACTORPITCH (added instead of subtracted with MDL_BADROTATION).
double ModelPitch(uint32_t flags, const FModelPlacement &p);
// The object-to-world matrix; `mirrored` tells whether the scales turn the model inside out.
FMatrix4 ModelObjectToWorld(const ModelFrameDef &def, uint32_t flags, const FModelPlacement &p,
                            bool *mirrored);

// Draws every model slot of `def` (and of the actor's model data `data`, which may be null)
// through `renderer`: each slot's model, skin and surface skins after the per-actor overrides,
// its frame, blended by `inter` towards the same slot of `next` when there is one and its frame
// differs. Decoupled actors (`decoupled`) draw no frame of a definition.
void RenderModelSlots(FModelRenderer *renderer, const ModelFrameDef &def, const ModelFrameDef *next,
                      double inter, const DActorModelData *data, FTranslationHandle translation,
                      bool decoupled);
