// FModelFileService: how a model override's saved models are named, and what the named
// animations of decoupled actors ask of the classes' model definitions. A savegame names each model
// by its file's path and name, which the models' own table (above the records) knows; until it
// is installed FNullModelFileService knows no models, so a slot saves without a model and reads
// back with none (-1).
#pragma once

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/services/serviceslot.h"

class DActorModelData;
class PClassInfo;

class FModelFileService
{
public:
	virtual ~FModelFileService() = default;

	// The index of the model file at `path` + `name`, loading it on first use; -1 when none.
	virtual int FindModel(const char *path, const char *name) = 0;
	// The path and file name of model `index`; false for an index that names no model.
	virtual bool ModelFile(int index, FString &path, FString &name) = 0;
	// Whether MODELDEF gave the class a base frame, on which decoupled animations play.
	virtual bool HasBaseFrame(const PClassInfo *) { return false; }
	// The model of the base frame's first slot; -1 for none.
	virtual int BaseFrameModel(const PClassInfo *) { return -1; }
	// The first frame of the named animation of model `index`; -1 when it has none of that name.
	virtual int AnimationFirstFrame(int, FName) { return -1; }
	// One past the named animation's last frame; -1 when it has none of that name.
	virtual int AnimationEndFrame(int, FName) { return -1; }
	// The named animation's frames per second; -1 when it has none of that name.
	virtual double AnimationFramerate(int, FName) { return -1; }
	// Before a decoupled thing's animation changes without switching at once: where the
	// running one stands at time `now` (tics) becomes the model data's previous animation, which
	// blends into the next; while the running one is itself still blending in, the blended pose
	// of its skeletal model is kept. Without models nothing is kept.
	virtual void KeepAnimationPose(DActorModelData &, const PClassInfo *, double) {}
};

class FNullModelFileService : public FModelFileService
{
public:
	int FindModel(const char *, const char *) override { return -1; }
	bool ModelFile(int, FString &, FString &) override { return false; }
};

inline constinit FNullModelFileService NullModelFileService;
inline constinit TServiceSlot<FModelFileService> ModelFileService{NullModelFileService};

// The part of the coming tic that a ui script's animation starts at: the frame's place between
// tics while the game runs, 0 while the console or a pausing menu covers it. The game installs
// it; without it a ui script starts its animations where a play script would, a tic ahead.
extern double (*AnimationUiTicFractionHook)();
