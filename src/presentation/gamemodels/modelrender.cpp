// The actor model matrix. Every step multiplies on the right, so the last one written acts
// first on a model vertex: the definition's own turns, its offset, its scale, the rotation of a
// rotating model, the actor's angles, then the move to the actor's place. The model's axes are
// x east, y up, z north, so the world's (x, y, height) go in as (x, height, y).
#include "presentation/gamemodels/modelrender.h"

#include <algorithm>
#include <cmath>

#include "framework/console/cvars.h"
#include "presentation/gamemodels/iqmmodel.h"
#include "presentation/gamemodels/modelanimation.h"
#include "presentation/gamemodels/modeldef.h"
#include "presentation/gamemodels/modellist.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/textures/texturemanager.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"

CVAR(Bool, gl_interpolate_model_frames, true, CVF_Archive, "blend model frames between states");
CVAR(Float, cl_scaleweaponfov, 1.0f, CVF_Archive, "how much weapon models follow the field of view");

FModelGameState (*ModelGameStateHook)() = nullptr;

namespace
{
	// The one clock of every rotating model, held while the game is paused.
	FModelRotationClock RotationClock;

	FModelGameState CurrentGameState(const FLevelLocals *level, double ticFraction)
	{
		if (ModelGameStateHook != nullptr) return ModelGameStateHook();
		FModelGameState state;
		state.ticTime = (level != nullptr ? level->maptime : 0) + ticFraction;
		return state;
	}

	// Whether the actor stands still in a frozen level (the players' own time freezers aside).
	bool Frozen(const AActor *actor)
	{
		if (actor->flags5 & AF5_NOTIMEFREEZE) return false;
		const FLevelLocals *level = actor->Level;
		if (level == nullptr || level->frozen == 0) return false;
		const player_t *player = actor->player;
		if (player == nullptr || (player->Bot != nullptr && !player->Bot->IsDestroyed())) return true;
		return (level->frozen & 1) && player->timefreezer == 0;
	}

	// The difference of two angles wrapped to -180..180 through a binary angle, as the
	// simulation turns them.
	double AngleBetween(double from, double to, double fraction)
	{
		const auto bam = [](double degrees)
		{ return uint32_t(int64_t(std::llround(std::fmod(degrees, 360.0) * (4294967296.0 / 360.0)))); };
		return from + int32_t(bam(to) - bam(from)) * (360.0 / 4294967296.0) * fraction;
	}

} // namespace

const DActorModelData *LiveModelData(AActor *actor)
{
	if (actor == nullptr) return nullptr;
	if (actor->modelData != nullptr && actor->modelData->IsDestroyed()) actor->modelData = nullptr;
	return actor->modelData;
}

double ModelPitch(uint32_t flags, const FModelPlacement &p)
{
	double pitch = 0;
	if ((flags & MDL_PITCHFROMMOMENTUM) && p.velX * p.velX + p.velY * p.velY + p.velZ * p.velZ > 1.0 / 65536)
	{
		// atan2 of a non-negative horizontal speed: straight up or down is +-90 without a
		// division by zero.
		pitch = atan2(p.velZ, sqrt(p.velX * p.velX + p.velY * p.velY)) * (180 / M_PI);
		if (fabs(p.velX) > 1.0 / 65536 || fabs(p.velY) > 1.0 / 65536)
		{
			const double yaw = p.yaw * (M_PI / 180);
			if (p.velX * cos(yaw) + p.velY * sin(yaw) < 0) pitch = -pitch;
		}
		else
		{
			pitch = fabs(pitch);
		}
	}
	if (flags & MDL_USEACTORPITCH) pitch += (flags & MDL_BADROTATION) ? p.pitch : -p.pitch;
	return pitch;
}

FMatrix4 ModelObjectToWorld(const ModelFrameDef &def, uint32_t flags, const FModelPlacement &p,
                            bool *mirrored)
{
	const double sx = def.scale[0] * p.scaleX, sy = def.scale[1] * p.scaleX, sz = def.scale[2] * p.scaleY;
	const double pitch = ModelPitch(flags, p);
	const double roll = (flags & MDL_USEACTORROLL) ? -p.roll : -0.0;
	const double angle = -(p.yaw + p.spriteRotation);

	FMatrix4 m;
	m.Translate(float(p.x), float(p.h), float(p.y));
	const float stretch = p.pixelStretch, factor = p.stretchFactor;
	float k = 1;
	if (flags & MDL_CORRECTPIXELSTRETCH)
	{
		k = factor / stretch;
		m.Scale(1, k, 1);
	}
	const float *center = def.rotationCenter;
	if (flags & MDL_USEROTATIONCENTER) m.Translate(center[0], center[2] / k, center[1]);
	m.Rotate(float(angle), 0, 1, 0);
	m.Rotate(float(pitch), 0, 0, 1);
	m.Rotate(float(roll), 1, 0, 0);
	if (flags & MDL_USEROTATIONCENTER) m.Translate(-center[0], -center[2] / k, -center[1]);
	if (flags & MDL_ROTATING)
	{
		m.Translate(center[0], center[1] / k, center[2]);
		m.Rotate(float(p.rotationAngle), def.rotationVector[0], def.rotationVector[1], def.rotationVector[2]);
		m.Translate(-center[0], -center[1] / k, -center[2]);
	}
	m.Scale(float(sx), float(sz), float(sy));
	// The offsets are in world units, before the scale: a zero scale (which draws nothing)
	// takes no offset rather than an infinite one.
	const auto unscaled = [](float offset, float scale) { return scale != 0 ? offset / scale : 0.f; };
	m.Translate(unscaled(def.offset[0], def.scale[0]), unscaled(def.offset[2], k * def.scale[2]),
	            unscaled(def.offset[1], def.scale[1]));
	m.Rotate(-def.angleOffset, 0, 1, 0);
	m.Rotate(def.pitchOffset, 0, 0, 1);
	m.Rotate(-def.rollOffset, 1, 0, 0);
	if (!(flags & MDL_CORRECTPIXELSTRETCH)) m.Scale(1, factor / stretch, 1);
	if (mirrored != nullptr) *mirrored = sx * sy * sz < 0;
	return m;
}

namespace
{
	template <class T> T Entry(const TDynArray<T> &list, unsigned index, T missing)
	{
		return index < list.Size() ? list[index] : missing;
	}
} // namespace

DBoneComponents *ActorBoneComponents(AActor *actor)
{
	if (actor == nullptr) return nullptr;
	if (actor->boneComponentData != nullptr && actor->boneComponentData->IsDestroyed())
		actor->boneComponentData = nullptr;
	if (actor->boneComponentData == nullptr)
	{
		auto *bones = new DBoneComponents;
		actor->boneComponentData = bones;
		GC::WriteBarrier(actor, bones);
	}
	return actor->boneComponentData;
}

void RenderModelSlots(FModelRenderer *renderer, const ModelFrameDef &def, const ModelFrameDef *next,
                      double inter, const DActorModelData *data, FTranslationHandle translation,
                      bool decoupled, const FModelFrameInterp *animation, AActor *boneOwner, float blend)
{
	const unsigned slots = std::max(unsigned(def.slotCount), data != nullptr ? data->models.Size() : 0u);
	const TDynArray<FMatrix4> noBones;
	// Attachments (and a decoupled actor's models) are posed by one skeleton: the first skeletal
	// slot's bones, uploaded once, serve every slot after it.
	const bool bonesOncePerDraw = decoupled || (GetModelFlags(&def, data) & MDL_MODELSAREATTACHMENTS);
	TDynArray<FMatrix4> posed;
	int boneStart = -1;
	bool posedThisDraw = false;
	for (unsigned n = 0; n < slots; n++)
	{
		// The actor's own model for the slot, -2 to hide the slot, else the definition's.
		int model = Entry(def.modelIndices, n, -1);
		if (data != nullptr && n < data->models.Size())
		{
			const int own = data->models[n].modelID;
			if (own == -2) continue;
			if (own >= 0) model = own;
		}
		if (model < 0 || unsigned(model) >= LoadedModels.Size()) continue;

		int frame1 = -1, frame2 = -1;
		if (!decoupled)
		{
			const int generator = data != nullptr ? Entry(data->modelFrameGenerators, n, -1) : -1;
			if (generator >= 0 && Entry(def.frameNumbers, unsigned(generator), -1) >= 0)
			{
				frame1 = def.frameNumbers[unsigned(generator)];
				if (next != nullptr)
				{
					frame2 = Entry(next->frameNumbers, unsigned(generator), -1);
					if (frame2 < 0) frame2 = Entry(next->frameNumbers, n, -1);
				}
			}
			else
			{
				frame1 = Entry(def.frameNumbers, n, -1);
				if (next != nullptr) frame2 = Entry(next->frameNumbers, n, -1);
			}
		}

		int skinId = Entry(def.skinTextures, n, 0);
		if (data != nullptr && Entry(data->skinIDs, n, 0) > 0) skinId = data->skinIDs[n];
		FTexHandle surfaceSkins[32];
		const FTexHandle *surfaces = nullptr;
		const TDynArray<int32_t> *own =
		    data != nullptr && n < data->models.Size() && data->models[n].surfaceSkinIDs.Size() != 0
		        ? &data->models[n].surfaceSkinIDs
		        : nullptr;
		if (own != nullptr || def.surfaceSkinTextures.Size() >= (n + 1) * 32)
		{
			for (unsigned e = 0; e < 32; e++)
			{
				const int mine = own != nullptr ? Entry(*own, e, 0) : 0;
				surfaceSkins[e] = FTexHandle(mine > 0 ? mine : Entry(def.surfaceSkinTextures, n * 32 + e, 0));
			}
			surfaces = surfaceSkins;
		}
		FGameTexture *skin = skinId > 0 && skinId < TexMan.NumTextures()
		                         ? TexMan.GetGameTexture(TexMan.ShownTexture(skinId))
		                         : nullptr;

		FModel *shown = LoadedModels[unsigned(model)];
		shown->BuildVertexBuffer(renderer);
		const bool interpolate = next != nullptr && frame2 != frame1;
		// A skeletal model is posed by its animation model's frames (its own without one).
		if (!(bonesOncePerDraw && posedThisDraw) && shown->AttachAnimationData() != nullptr &&
		    (!decoupled || animation != nullptr))
		{
			const FModelFrameInterp *position = animation;
			if (decoupled) frame1 = position->frame1, frame2 = position->frame2;
			int animationModel = Entry(def.animationModels, n, -1);
			if (data != nullptr && Entry(data->animationIDs, n, -1) >= 0)
				animationModel = data->animationIDs[n];
			FModel *animating = animationModel >= 0 && unsigned(animationModel) < LoadedModels.Size()
			                        ? LoadedModels[unsigned(animationModel)]
			                        : shown;
			const bool frames = decoupled ? frame2 != frame1 : interpolate;
			const float fraction = decoupled ? position->inter : float(inter);
			const FModelFrameInfo *previous = decoupled && data != nullptr ? &data->prevAnim : nullptr;
			posed = shown->CalculateBones(frame1, frames ? frame2 : frame1, frames ? fraction : -1.f,
			                              animating->AttachAnimationData(), ActorBoneComponents(boneOwner),
			                              int(n), previous, decoupled ? blend : -1.f);
			boneStart = posed.Size() != 0 ? renderer->SelectFrames(animating, 0, 0, 0, posed, -1) : -1;
			posedThisDraw = true;
		}
		else if (!bonesOncePerDraw)
		{
			posed.Clear();
			boneStart = -1;
		}
		shown->RenderFrame(renderer, skin, frame1, interpolate ? frame2 : frame1, interpolate ? inter : -1,
		                   translation, surfaces, posed.Size() != 0 ? posed : noBones, boneStart);
	}
}

const ModelFrameDef *ModelInterpolationTarget(AActor *actor, const FState *state, int remainingTics,
                                              uint32_t flags, double ticFraction, double *inter)
{
	*inter = 0;
	if (state == nullptr || !*gl_interpolate_model_frames || (flags & MDL_NOINTERPOLATION)) return nullptr;
	const FState *next = state->NextState;
	if (next == nullptr || next == state) return nullptr;
	double i = ModelStateFraction(state->Tics, remainingTics, ticFraction);
	if (i < 0) return nullptr;
	if (flags & MDL_INTERPOLATEDOUBLEDFRAMES)
	{
		// The state before this one only counts inside the same class's table.
		const PClassInfo *owner = FState::FindOwner(state);
		const ActorInfo *info = owner != nullptr ? owner->GetActorInfo() : nullptr;
		if (info != nullptr && state > info->OwnedStates && info->OwnsState(state - 1) &&
		    state[-1].sprite == state->sprite && state[-1].Frame == state->Frame)
			i = i * 0.5 + 0.5;
		if (next->sprite == state->sprite && next->Frame == state->Frame)
		{
			i *= 0.5;
			next = next->NextState;
			if (next == nullptr) return nullptr;
		}
	}
	if (i == 0) return nullptr;
	*inter = i;
	return FindModelFrame(actor, next->sprite, next->Frame, false);
}

void RenderModel(FModelRenderer *renderer, FLevelLocals *level, const ModelFrameDef *def, const FState *state,
                 int remainingTics, FTranslationHandle translation, AActor *actor, double ticFraction)
{
	if (def == nullptr) return;
	const DActorModelData *data = LiveModelData(actor);
	const uint32_t flags = GetModelFlags(def, data);
	const FModelGameState game = CurrentGameState(level, ticFraction);
	if (actor != nullptr && (actor->flags9 & AF9_DECOUPLEDANIMATIONS))
	{
		// A decoupled actor draws its class's base frame; its animation runs on the level's
		// clock and poses the bones of skeletal models, which alone draw it.
		const PClassInfo *cls =
		    data != nullptr && data->modelDef != nullptr ? data->modelDef : actor->GetClass();
		const ModelFrameDef *base = FindBaseFrame(cls);
		if (base == nullptr) return;
		// A stopped animation (or none) leaves the model in its rest pose.
		if (data == nullptr || (data->curAnim.flags & 1))
		{
			RenderModelSlots(renderer, *base, nullptr, -1, data, translation, true, nullptr, actor);
			return;
		}
		const bool moving = game.running && !Frozen(actor);
		const double fraction = moving ? ticFraction : 0;
		const double time = level != nullptr ? level->AnimationTime(fraction) : fraction;
		FModelFrameInterp position;
		float blend = -1;
		ModelAnimationFrameBlend(data->curAnim, time, position, blend);
		RenderModelSlots(renderer, *base, nullptr, -1, data, translation, true, &position, actor, blend);
		return;
	}
	const double fraction = game.running && (level == nullptr || level->frozen == 0) ? ticFraction : 0;
	double inter = 0;
	const ModelFrameDef *next =
	    ModelInterpolationTarget(actor, state, remainingTics, flags, fraction, &inter);
	RenderModelSlots(renderer, *def, next, next != nullptr ? inter : -1, data, translation, false, nullptr,
	                 actor);
}

void RenderActorModel(FModelRenderer &renderer, const ModelFrameDef *def, AActor *actor, double x, double y,
                      double h, double ticFraction)
{
	if (def == nullptr || actor == nullptr) return;
	const DActorModelData *data = LiveModelData(actor);
	const uint32_t flags = GetModelFlags(def, data);
	const FTranslationHandle translation =
	    (flags & MDL_IGNORETRANSLATION) ? FTranslationHandle() : actor->Translation;

	FModelPlacement place;
	place.x = x, place.y = y, place.h = h;
	place.yaw = actor->angle, place.pitch = actor->pitch, place.roll = actor->roll;
	if (actor->renderflags & ARF1_INTERPOLATEANGLES)
	{
		place.yaw = AngleBetween(actor->PrevAngle, actor->angle, ticFraction);
		place.pitch = AngleBetween(actor->PrevPitch, actor->pitch, ticFraction);
		place.roll = AngleBetween(actor->PrevRoll, actor->roll, ticFraction);
	}
	place.scaleX = actor->Scale.X, place.scaleY = actor->Scale.Y;
	place.velX = actor->Vel.X, place.velY = actor->Vel.Y, place.velZ = actor->Vel.Z;
	place.spriteRotation = actor->SpriteRotation;
	if (flags & MDL_ROTATING)
	{
		const FModelGameState game = CurrentGameState(actor->Level, ticFraction);
		// Only a pause holds the turn: a menu that leaves the game running (as in a net game)
		// leaves the model turning with it.
		place.rotationAngle = RotationClock.Angle(game.ticTime, game.paused, def->rotationRate);
	}
	place.pixelStretch = actor->Level != nullptr ? actor->Level->pixelstretch : 1.2f;
	const int first = def->modelIndices.Size() != 0 ? def->modelIndices[0] : -1;
	place.stretchFactor = first >= 0 && unsigned(first) < LoadedModels.Size()
	                          ? LoadedModels[unsigned(first)]->GetStretchFactor(place.pixelStretch)
	                          : 1.f;
	bool mirrored = false;
	const FMatrix4 matrix = ModelObjectToWorld(*def, flags, place, &mirrored);
	const FBlendStyle style = actor->RenderStyle;
	const int styleWord = int(uint32_t(style.BlendOp) | uint32_t(style.SrcAlpha) << 8 |
	                          uint32_t(style.DestAlpha) << 16 | uint32_t(style.Flags) << 24);
	renderer.StartActorDraw(styleWord, int(flags), matrix, mirrored);
	RenderModel(&renderer, actor->Level, def, actor->curstate, actor->tics, translation, actor, ticFraction);
	renderer.FinishActorDraw(styleWord, int(flags));
}

void RenderHUDModel(FModelRenderer &renderer, DPSprite *layer, const ModelFrameDef *def,
                    const float translation[3], const float rotation[3], const float pivot[3],
                    double ticFraction)
{
	if (layer == nullptr || def == nullptr || layer->Owner == nullptr) return;
	player_t *player = layer->Owner;
	AActor *camera = player->camera;
	// The layer's frames, its definition and the model data that overrides the definition's flags
	// belong to the actor that runs it (the weapon), as they do where the layer was found to be a
	// model; the player's own model data is the pawn's, not the weapon's.
	AActor *caller = layer->Caller != nullptr && !layer->Caller->IsDestroyed() ? layer->Caller : nullptr;
	if (camera == nullptr || camera->IsDestroyed() || caller == nullptr) return;
	AActor *owner = player->mo != nullptr && !player->mo->IsDestroyed() ? player->mo : nullptr;
	const uint32_t flags = GetModelFlags(def, LiveModelData(caller));

	FMatrix4 m = renderer.InverseViewMatrix();
	float u = 1;
	if (flags & MDL_SCALEWEAPONFOV)
		u = float(1 + (std::tan(player->FOV * M_PI / 360) - 1) * *cl_scaleweaponfov);
	const bool flipped = (layer->Flags & PSPF_FLIP) != 0;
	m.Scale(flipped ? -def->scale[0] : def->scale[0], def->scale[2], def->scale[1] / u);
	const auto unscaled = [](float offset, float scale) { return scale != 0 ? offset / scale : 0.f; };
	m.Translate(unscaled(def->offset[0], def->scale[0]), unscaled(def->offset[2], def->scale[2]),
	            unscaled(def->offset[1], def->scale[1]));
	m.Translate(pivot[0], pivot[1], pivot[2]);
	m.Rotate(rotation[0], 0, 1, 0);
	m.Rotate(rotation[1], 1, 0, 0);
	m.Rotate(rotation[2], 0, 0, 1);
	m.Translate(-pivot[0], -pivot[1], -pivot[2]);
	m.Translate(translation[0], translation[1], translation[2]);
	m.Rotate(90, 0, 1, 0);
	m.Rotate(-def->angleOffset, 0, 1, 0);
	m.Rotate(def->pitchOffset, 0, 0, 1);
	m.Rotate(-def->rollOffset, 1, 0, 0);

	const FBlendStyle style = camera->RenderStyle;
	const int styleWord = int(uint32_t(style.BlendOp) | uint32_t(style.SrcAlpha) << 8 |
	                          uint32_t(style.DestAlpha) << 16 | uint32_t(style.Flags) << 24);
	renderer.StartWeaponDraw(styleWord, m, def->scale[0] * def->scale[1] * def->scale[2] < 0, int(flags));
	const FTranslationHandle colours = FTranslationHandle(layer->GetTranslation(owner));
	RenderModel(&renderer, camera->Level, def, layer->CurState, layer->Tics, colours, caller, ticFraction);
	renderer.FinishWeaponDraw(styleWord, int(flags));
}
