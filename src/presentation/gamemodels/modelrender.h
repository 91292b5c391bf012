// The drawing entry the renderers call for actors and weapon layers shown as models, and where a
// model stands: the object-to-world matrix of an actor's model frame, from the definition's
// scales, offsets and rotations and from the actor's place, angles and motion.
#pragma once

#include <cstdint>

#include "framework/models/model.h"
#include "framework/utility/matrix.h"

class AActor;
class DActorModelData;
class DPSprite;
struct FLevelLocals;
struct FState;
struct ModelFrameDef;

// The drawing entry of an actor shown as a model, called by the renderer's thing drawing: the
// flags, the (interpolated) angles, the pitch, the turn of a rotating model and the
// object-to-world matrix, then every slot between the renderer's StartActorDraw and
// FinishActorDraw. x and y are the actor's horizontal place and h its height, as the renderer
// interpolated them; `ticFraction` is how far the current tic has run.
void RenderActorModel(FModelRenderer &renderer, const ModelFrameDef *def, AActor *actor, double x, double y,
                      double h, double ticFraction);
// The same for a player's weapon layer drawn as a model, placed in front of the eye through the
// renderer's InverseViewMatrix: `translation`, `rotation` (three angles, degrees) and `pivot` are
// the layer's own placement.
void RenderHUDModel(FModelRenderer &renderer, DPSprite *layer, const ModelFrameDef *def,
                    const float translation[3], const float rotation[3], const float pivot[3],
                    double ticFraction);

// What model drawing needs of the game's flow, which the models library cannot see: whether the
// game runs (a level or the title level shown, no menu stopping it), whether it is paused, and
// the time in tics with the fraction, which keeps running while the game is paused (the
// rotation of `rotating` models holds against it).
struct FModelGameState
{
	bool running = true;
	bool paused = false;
	double ticTime = 0;
};
// Filled by the game at start-up; without it the game counts as running and the time is the
// drawn actor's level time.
extern FModelGameState (*ModelGameStateHook)();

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

// The actor's own model data, null when it has none (a destroyed one is dropped here).
const DActorModelData *LiveModelData(AActor *actor);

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
// Where an actor's state stands between its frame and the next state's: the definition to
// blend towards (null for none) and the fraction, for an actor that is not decoupled. `flags`
// are the definition's after the actor's overrides; `ticFraction` counts only while the game
// runs and the level is not frozen (the caller decides).
const ModelFrameDef *ModelInterpolationTarget(AActor *actor, const FState *state, int remainingTics,
                                              uint32_t flags, double ticFraction, double *inter);
// The common part of actor and weapon drawing: the definition's slots (a decoupled actor's base
// frame), each blended towards the next state's frame, through RenderModelSlots.
void RenderModel(FModelRenderer *renderer, FLevelLocals *level, const ModelFrameDef *def, const FState *state,
                 int remainingTics, FTranslationHandle translation, AActor *actor, double ticFraction);

// `animation`, for a decoupled actor, is where its animation stands: it poses skeletal models.
// `boneOwner` keeps the last poses of the skeletal models it is drawn with between draws (null:
// this draw's alone). While a decoupled thing's new animation starts, its old one (the model
// data's previous animation) blends into it by `blend`.
void RenderModelSlots(FModelRenderer *renderer, const ModelFrameDef &def, const ModelFrameDef *next,
                      double inter, const DActorModelData *data, FTranslationHandle translation,
                      bool decoupled, const struct FModelFrameInterp *animation = nullptr,
                      AActor *boneOwner = nullptr, float blend = -1);
// The thing's bone components, made on the first draw of one of its skeletal models (again when
// they were destroyed); null for no thing.
DBoneComponents *ActorBoneComponents(AActor *actor);
