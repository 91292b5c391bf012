// The actions by which a script changes one actor's 3D model at run time: model files, skins,
// animation files and frame generators per slot, model flag overrides, and the named animations
// of actors whose model animation runs apart from their states. All of them work on the actor's
// model override object, which the model renderer reads in place of the class's MODELDEF data.
#include <algorithm>
#include <cmath>
#include <utility>

#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/models/model.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/modelfileservice.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/vm/vmerrors.h"

namespace
{
	// Model slots, skins and animations beyond this are refused: the arrays would grow to any
	// index a script names.
	constexpr int MaxModelIndex = 255;

	// Hands back the actor's override object, making one on first use, so callers never get null.
	// A pointer to an object already destroyed is dropped first, because writing overrides into
	// that object would have no lasting effect.
	DActorModelData *ModelDataOf(AActor *actor)
	{
		if (actor->modelData != nullptr && actor->modelData->IsDestroyed()) actor->modelData = nullptr;
		if (actor->modelData == nullptr)
		{
			auto *data = new DActorModelData;
			// Bit 0 remembers whether the actor had a model before this object existed. It has to
			// be read here, since hasmodel is set to 1 two lines further down.
			data->flags = actor->hasmodel != 0 ? 1 : 0;
			data->modelDef = nullptr;
			actor->hasmodel = 1;
			actor->modelData = data;
			// The actor may already have been marked in the running collection. Without the
			// barrier the collector could miss the new reference and free the object while the
			// actor still points at it.
			GC::WriteBarrier(actor, data);
		}
		return actor->modelData;
	}

	// Throws instead of returning, so the script call is aborted before the caller has created or
	// changed any model data.
	void CheckDecoupled(AActor *self)
	{
		if (!(self->flags9 & AF9_DECOUPLEDANIMATIONS))
			ThrowAbortException(X_OTHER, "Cannot set animation for non-decoupled actors");
	}

	// A folder path ends in "/".
	FString AsFolder(const FString &path)
	{
		// "models/imp" becomes "models/imp/", while an empty path stays empty and is not turned
		// into the root "/".
		FString folder = path;
		if (folder.Length() > 0 && folder[folder.Length() - 1] != '/') folder += "/";
		return folder;
	}

	enum
	{
		CMDL_WEAPONTOPLAYER = 1,
		CMDL_HIDEMODEL = 2,
		CMDL_USESURFACESKIN = 4,
	};

	// Works in three stages: check the arguments, look up the files, then grow the arrays and
	// write. A call refused in the first stage has not yet created an override object, so the
	// actor keeps exactly what it had.
	void Actor_A_ChangeModel(AActor *self, AActor *stateowner, FStateParamInfo *info, FName modeldef,
	                         int modelindex, const FString &modelpath, FName model, int skinindex,
	                         const FString &skinpath, FName skin, int flags, int generatorindex,
	                         int animationindex, const FString &animationpath, FName animation)
	{
		PClassInfo *cls = nullptr;
		if (modeldef != NAME_None)
		{
			// Only an actor class is accepted. With no name given, cls stays null, and storing it
			// further down removes a model definition set by an earlier call.
			cls = PClassInfo::FindClass(modeldef);
			if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
			{
				Printf("Attempt to pass invalid modeldef name %s in %s.\n", modeldef.GetChars(),
				       self->GetCharacterName().GetText());
				return;
			}
		}
		// The checks come before any padding, because the loops below fill the arrays up to the
		// index given, and the same indices are then used directly as subscripts.
		if (modelindex < 0 || modelindex > MaxModelIndex || skinindex < 0 || skinindex > MaxModelIndex ||
		    animationindex < 0 || animationindex > MaxModelIndex)
		{
			DebugPrintf(1, "A_ChangeModel: slot %d, skin %d or animation %d is outside 0 to %d\n", modelindex,
			            skinindex, animationindex, MaxModelIndex);
			return;
		}

		// The actor changed is normally the state owner, or the caller when there is none. In a
		// player sprite state CMDL_WEAPONTOPLAYER redirects the change to the player's body, and
		// in a state chain the caller itself is changed.
		AActor *mobj = stateowner != nullptr ? stateowner : self;
		if (info != nullptr && info->StateKind == STATE_Psprite && (flags & CMDL_WEAPONTOPLAYER) &&
		    self->player != nullptr && self->player->mo != nullptr)
			mobj = self->player->mo;
		else if (info != nullptr && info->StateKind == STATE_StateChain)
			mobj = self;

		const FString modelFolder = AsFolder(modelpath);
		const FString skinFolder = AsFolder(skinpath);
		const FString animationFolder = AsFolder(animationpath);

		DActorModelData *data = ModelDataOf(mobj);
		// -1 means "leave the slot's model as it is" and -2 means "hide it". Hiding wins over a
		// model name given in the same call, and then no model file is looked up.
		int modelValue = -1;
		if (flags & CMDL_HIDEMODEL)
			modelValue = -2;
		else if (model != NAME_None)
			modelValue = ModelFileService->FindModel(modelFolder.GetText(), model.GetChars());
		const int animationValue =
		    animation != NAME_None
		        ? ModelFileService->FindModel(animationFolder.GetText(), animation.GetChars())
		        : -1;
		// Skin 0 stands for no skin named. Unlike the model's -1, it is written into the slot
		// below, so a call without a skin name replaces the skin stored at skinindex.
		const int skinValue =
		    skin != NAME_None ? LoadModelSkin(skinFolder.GetText(), skin.GetChars()).GetIndex() : 0;

		data->modelDef = cls;
		// Pads the slots before the wanted one with "no override". With an empty array and
		// modelindex 3 this pushes slots 0, 1 and 2, and slot 3 itself is added further down.
		while (int(data->models.Size()) < modelindex)
			data->models.Push(FModelOverride{-1, {}});
		while (int(data->modelFrameGenerators.Size()) < modelindex)
			data->modelFrameGenerators.Push(-1);
		while (int(data->animationIDs.Size()) < animationindex)
			data->animationIDs.Push(-1);

		// After the padding the size is at least modelindex, so equality means the slot is new and
		// a larger size means it already exists.
		if (int(data->models.Size()) == modelindex)
		{
			FModelOverride slot{modelValue, {}};
			if (flags & CMDL_USESURFACESKIN)
			{
				// Fills the skins before the wanted surface with 0: skinindex 2 gives the list 0,
				// 0, skinValue.
				for (int i = 0; i <= skinindex; i++)
					slot.surfaceSkinIDs.Push(i == skinindex ? skinValue : 0);
			}
			data->models.Push(slot);
		}
		else
		{
			// An existing slot is changed in place. Its other surface skins survive, and without
			// CMDL_USESURFACESKIN the whole list is left alone.
			FModelOverride &slot = data->models[modelindex];
			if (flags & CMDL_USESURFACESKIN)
			{
				while (int(slot.surfaceSkinIDs.Size()) <= skinindex)
					slot.surfaceSkinIDs.Push(0);
				slot.surfaceSkinIDs[skinindex] = skinValue;
			}
			// Lets a script change only the skin or the animation of a slot without naming its
			// model again.
			if (modelValue != -1) slot.modelID = modelValue;
		}
		// The generators grow with the slots; a savegame may have left them shorter.
		while (int(data->modelFrameGenerators.Size()) < modelindex)
			data->modelFrameGenerators.Push(-1);
		// A new slot takes the generator even when it is -1, to keep this array in step with the
		// slots. In an existing slot -1 leaves the earlier generator in place.
		if (int(data->modelFrameGenerators.Size()) == modelindex)
			data->modelFrameGenerators.Push(generatorindex);
		else if (generatorindex != -1)
			data->modelFrameGenerators[modelindex] = generatorindex;

		// Here -1 is stored as well, so a call that names no animation clears the entry at
		// animationindex, which is 0 or whatever the script passed.
		if (int(data->animationIDs.Size()) == animationindex)
			data->animationIDs.Push(animationValue);
		else
			data->animationIDs[animationindex] = animationValue;

		// These skins have their own index, independent of modelindex. With CMDL_USESURFACESKIN
		// the skin has already gone into the slot's surface list, and this array is not touched.
		if (!(flags & CMDL_USESURFACESKIN))
		{
			while (int(data->skinIDs.Size()) < skinindex)
				data->skinIDs.Push(0);
			if (int(data->skinIDs.Size()) == skinindex)
				data->skinIDs.Push(skinValue);
			else
				data->skinIDs[skinindex] = skinValue;
		}

		if (!(mobj->flags9 & AF9_DECOUPLEDANIMATIONS) && data->models.Size() == 0 &&
		    data->modelFrameGenerators.Size() == 0 && data->skinIDs.Size() == 0 &&
		    data->animationIDs.Size() == 0 && data->modelDef == nullptr && data->flags < 2)
		{
			mobj->hasmodel = uint8_t(data->flags & 1);
			data->Destroy();
			mobj->modelData = nullptr;
		}
	}

	// The set and clear masks never share a bit: each of the two calls removes from one mask what
	// it adds to the other, so the later call wins. Setting 4 and then clearing 4 leaves 0 in the
	// set mask and 4 in the clear mask.
	void Actor_SetModelFlag(AActor *self, AActor *, FStateParamInfo *, int flag)
	{
		DActorModelData *data = ModelDataOf(self);
		data->overrideFlagsSet |= flag;
		data->overrideFlagsClear &= ~flag;
		// Bit 1 marks that flag overrides are in force. It is kept apart from bit 0, which
		// ModelDataOf uses for the actor's earlier hasmodel.
		data->flags |= 2;
	}

	void Actor_ClearModelFlag(AActor *self, AActor *, FStateParamInfo *, int flag)
	{
		DActorModelData *data = ModelDataOf(self);
		data->overrideFlagsClear |= flag;
		data->overrideFlagsSet &= ~flag;
		data->flags |= 2;
	}

	// Goes to the pointer directly instead of through ModelDataOf, since an actor without
	// overrides has nothing to reset and should not gain an object for it. Models, skins and
	// animations stay as they are.
	void Actor_ResetModelFlags(AActor *self)
	{
		if (self->modelData != nullptr && self->modelData->IsDestroyed()) self->modelData = nullptr;
		DActorModelData *data = self->modelData;
		if (data == nullptr) return;
		data->flags &= ~2;
		data->overrideFlagsSet = 0;
		data->overrideFlagsClear = 0;
	}

	// "Now" for a play script is the time the next drawn frame shows: the whole coming tic, unless
	// the level stands frozen. The console and the menus are left out of it: they are one
	// peer's, and a play script's clock must be every peer's.
	double PlayAnimationNow(const AActor *self)
	{
		const FLevelLocals *level = self->Level;
		return level != nullptr ? level->AnimationTime(level->frozen != 0 ? 0 : 1) : 0;
	}

	// The clock for interface code: it adds the fraction of the tic supplied by the hook, so its
	// value can differ between peers. Without a hook it gives the same time as PlayAnimationNow.
	double UiAnimationNow(const AActor *self)
	{
		const FLevelLocals *level = self->Level;
		if (level == nullptr) return 0;
		if (level->frozen != 0) return level->AnimationTime(0);
		return level->AnimationTime(AnimationUiTicFractionHook != nullptr ? AnimationUiTicFractionHook() : 1);
	}

	// Shared by the play and interface calls, which differ only in the time they pass. In the
	// flags, 1 switches without blending, 4 leaves the same animation running and 2 is stored with
	// the animation. A curAnim.flags of exactly 1 means that nothing plays, and since only 0 or 2
	// is stored for a running animation, the two cannot be confused.
	void SetAnimationAt(AActor *self, double now, FName animation, double framerate, int startFrame,
	                    int loopFrame, int endFrame, int interpolateTics, int flags)
	{
		// Tested before ModelDataOf, so an actor refused here does not gain an override object.
		if (!ModelFileService->HasBaseFrame(self->GetClass()))
			ThrowAbortException(X_OTHER,
			                    "Actor class is missing a MODELDEF definition or a MODELDEF BaseFrame");
		DActorModelData *data = ModelDataOf(self);
		if (animation == NAME_None)
		{
			data->curAnim.flags = 1;
			return;
		}
		// A model put into slot 0 by A_ChangeModel supplies the animation. A slot that is hidden
		// (-2) or has no model of its own (-1) falls back to the model of the class's base frame.
		const int model = data->models.Size() != 0 && data->models[0].modelID >= 0
		                      ? data->models[0].modelID
		                      : ModelFileService->BaseFrameModel(self->GetClass());
		const int first = model >= 0 ? ModelFileService->AnimationFirstFrame(model, animation) : -1;
		if (first < 0)
		{
			Printf("Could not find animation %s\n", animation.GetChars());
			data->curAnim.flags = 1;
			return;
		}
		// The same animation already playing goes on untouched when asked.
		if ((flags & 4) && data->curAnim.flags != 1 && data->curAnim.firstFrame == first) return;
		// Both branches must run before curAnim is rewritten below, while it still describes the
		// outgoing animation.
		if (flags & 1)
		{
			// Switched at once: nothing blends in.
			if (data->prevAnim.Kind == FModelFrameInfo::Precalculated) delete data->prevAnim.Pose;
			// Resetting the whole record also drops the pointer to the pose just deleted, so
			// nothing can read it or delete it a second time.
			data->prevAnim = FModelFrameInfo();
		}
		else
		{
			// Where the running animation stands blends into the new one.
			ModelFileService->KeepAnimationPose(*data, self->GetClass(), now);
		}
		// The end is one past the last frame. With first 40 and end 50 the count is 10, and a
		// script may name frames 0 to 9.
		const int end = ModelFileService->AnimationEndFrame(model, animation);
		if (framerate < 0) framerate = ModelFileService->AnimationFramerate(model, animation);
		const int count = end - first;
		// A negative frame passes the check, because it asks for the default. A frame past the end
		// stops the animation, and by then the old one has already been dropped or kept as a pose.
		const std::pair<int, const char *> checks[] = {
		    {startFrame, "startFrame"}, {loopFrame, "loopFrame"}, {endFrame, "endFrame"}};
		for (const auto &[frame, what] : checks)
			if (frame >= count)
			{
				Printf("frame %d (%s) is past the end of animation %s\n", frame, what, animation.GetChars());
				data->curAnim.flags = 1;
				return;
			}
		// Scripts count frames from the start of the animation, while the record holds frames of
		// the model file. With first 40 and end 50, startFrame 3, loopFrame -1 and endFrame 7
		// become 43, 40 and 47.
		FModelAnimation &anim = data->curAnim;
		anim.firstFrame = first;
		anim.lastFrame = endFrame < 0 ? end - 1 : first + endFrame;
		anim.loopFrame = loopFrame < 0 ? first : first + loopFrame;
		anim.framerate = float(framerate);
		anim.startFrame = startFrame < 0 ? first : first + startFrame;
		anim.flags = flags & 2;
		if (flags & 1)
		{
			anim.startTic = now;
			anim.switchOffset = 0;
		}
		else
		{
			// The new animation starts on a whole tic, at least one tic boundary ahead, and the
			// old pose blends in until then. At time 100.25 with interpolateTics 4 it starts at
			// 104 with a switchOffset of 3.75. With interpolateTics 0 it starts at 101 with 0.75.
			anim.startTic = std::floor(now) + std::max(1, interpolateTics);
			anim.switchOffset = anim.startTic - now;
		}
	}

	void Actor_SetAnimation(AActor *self, AActor *, FStateParamInfo *, FName animation, double framerate,
	                        int startFrame, int loopFrame, int endFrame, int interpolateTics, int flags)
	{
		CheckDecoupled(self);
		SetAnimationAt(self, PlayAnimationNow(self), animation, framerate, startFrame, loopFrame, endFrame,
		               interpolateTics, flags);
	}

	// For interface code: the start is measured on the clock of the drawn frame, not on the one
	// play scripts use.
	void Actor_SetAnimationUI(AActor *self, AActor *, FStateParamInfo *, FName animation, double framerate,
	                          int startFrame, int loopFrame, int endFrame, int interpolateTics, int flags)
	{
		CheckDecoupled(self);
		SetAnimationAt(self, UiAnimationNow(self), animation, framerate, startFrame, loopFrame, endFrame,
		               interpolateTics, flags);
	}

	void SetAnimationFrameRateAt(AActor *self, double now, double rate)
	{
		DActorModelData *data = ModelDataOf(self);
		// Comes before the check of the rate, so with no animation running even a negative rate is
		// ignored without an error.
		if (data->curAnim.flags == 1) return;
		if (rate < 0) ThrowAbortException(X_OTHER, "Cannot set negative framerate");
		FModelAnimation &anim = data->curAnim;
		// A running animation goes on from the frame it stands at: the new rate counts from
		// now, not from the start, which would make it jump.
		if (now > anim.startTic)
		{
			// The frame must be worked out first, while startTic and framerate still hold the old
			// values it depends on.
			anim.startFrame = ModelAnimationFrame(anim, now, nullptr);
			anim.switchOffset = 0;
			anim.startTic = now;
		}
		// An animation still blending in has its startTic ahead of now, so only its rate changes
		// and its planned start stays.
		anim.framerate = float(rate);
	}

	void Actor_SetAnimationFrameRate(AActor *self, AActor *, FStateParamInfo *, double rate)
	{
		CheckDecoupled(self);
		SetAnimationFrameRateAt(self, PlayAnimationNow(self), rate);
	}

	void Actor_SetAnimationFrameRateUI(AActor *self, AActor *, FStateParamInfo *, double rate)
	{
		CheckDecoupled(self);
		SetAnimationFrameRateAt(self, UiAnimationNow(self), rate);
	}
} // namespace

// Lies outside the unnamed namespace so that other code can install it. While it is null,
// UiAnimationNow counts the whole coming tic.
double (*AnimationUiTicFractionHook)() = nullptr;

DEFINE_NATIVE_METHOD(AActor, A_ChangeModel, Actor_A_ChangeModel);
DEFINE_NATIVE_METHOD(AActor, SetModelFlag, Actor_SetModelFlag);
DEFINE_NATIVE_METHOD(AActor, ClearModelFlag, Actor_ClearModelFlag);
DEFINE_NATIVE_METHOD(AActor, ResetModelFlags, Actor_ResetModelFlags);
DEFINE_NATIVE_METHOD(AActor, SetAnimation, Actor_SetAnimation);
DEFINE_NATIVE_METHOD(AActor, SetAnimationUI, Actor_SetAnimationUI);
DEFINE_NATIVE_METHOD(AActor, SetAnimationFrameRate, Actor_SetAnimationFrameRate);
DEFINE_NATIVE_METHOD(AActor, SetAnimationFrameRateUI, Actor_SetAnimationFrameRateUI);
