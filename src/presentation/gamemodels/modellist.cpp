// The model list and its loader: FindModel picks the format from the file name or the file's
// first bytes and loads each file once. The list is also the savegames' way of naming models.
#include "presentation/gamemodels/modellist.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <utility>

#include "framework/filesystem/filesystem.h"
#include "framework/models/md2model.h"
#include "framework/models/md3model.h"
#include "framework/models/objmodel.h"
#include "framework/models/ue1model.h"
#include "framework/utility/files.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/voxeldefs.h"
#include "presentation/gamemodels/iqmmodel.h"
#include "presentation/gamemodels/modelanimation.h"
#include "presentation/gamemodels/modeldef.h"
#include "presentation/gamemodels/voxelmodel.h"
#include "simulation/records/actor.h"
#include "simulation/records/modelfileservice.h"

// Owns every loaded model and gives out its position in this list as its number. FindModel appends
// a model only once it has loaded, and nothing is removed singly, so a number holds until
// ClearLoadedModels empties the list. The file service puts the same list behind an interface,
// answering bad numbers with false or -1, and also keeps the pose an animation has reached when
// another takes over.
TDynArray<FModel *> LoadedModels;

namespace
{
	// Frees the models at exit. It is defined after LoadedModels in the same source, so it is
	// destroyed first and finds the list still alive.
	struct FLoadedModelsOwner
	{
		~FLoadedModelsOwner() { ClearLoadedModels(); }
	} LoadedModelsOwner;

	// Ignores case. The length is tested first, since the subtraction would wrap for a text
	// shorter than the suffix.
	bool EndsWith(const FString &text, const char *suffix)
	{
		const size_t n = strlen(suffix), length = strlen(text.GetText());
		return length >= n && strcasecmp(text.GetText() + length - n, suffix) == 0;
	}

	bool HasMagic(const FileData &data, const char *magic, size_t length)
	{
		return data.size() >= length && memcmp(data.bytes(), magic, length) == 0;
	}

	class FLoadedModelFiles : public FModelFileService
	{
	public:
		int FindModel(const char *path, const char *name) override { return ::FindModel(path, name); }
		bool ModelFile(int index, FString &path, FString &name) override
		{
			if (index < 0 || unsigned(index) >= LoadedModels.Size()) return false;
			path = LoadedModels[unsigned(index)]->mDirectory;
			name = LoadedModels[unsigned(index)]->mBaseName;
			return true;
		}
		bool HasBaseFrame(const PClassInfo *cls) override { return FindBaseFrame(cls) != nullptr; }
		int BaseFrameModel(const PClassInfo *cls) override
		{
			const ModelFrameDef *base = FindBaseFrame(cls);
			return base != nullptr && base->modelIndices.Size() != 0 ? base->modelIndices[0] : -1;
		}
		int AnimationFirstFrame(int index, FName animation) override
		{
			if (index < 0 || unsigned(index) >= LoadedModels.Size()) return -1;
			return LoadedModels[unsigned(index)]->FindFirstFrame(animation);
		}
		int AnimationEndFrame(int index, FName animation) override
		{
			if (index < 0 || unsigned(index) >= LoadedModels.Size()) return -1;
			return LoadedModels[unsigned(index)]->FindLastFrame(animation);
		}
		double AnimationFramerate(int index, FName animation) override
		{
			if (index < 0 || unsigned(index) >= LoadedModels.Size()) return -1;
			return LoadedModels[unsigned(index)]->FindFramerate(animation);
		}
		// Stores where the running animation stands at `now` as the previous animation, for the
		// next one to blend from. With bit 1 of its flags set, the stored entry stays at its
		// defaults.
		void KeepAnimationPose(DActorModelData &data, const PClassInfo *cls, double now) override
		{
			FModelFrameInfo kept;
			const FModelAnimation &running = data.curAnim;
			if (!(running.flags & 1))
			{
				FModelFrameInterp position;
				float blend = -1;
				FModel *model = nullptr;
				// The running animation is itself still blending in, so two frames cannot describe
				// its pose; the joints have to be worked out from the old prevAnim.
				if (running.startTic > now)
				{
					ModelAnimationFrameBlend(running, now, position, blend);
					// The model whose poses animate the first slot.
					const ModelFrameDef *base = FindBaseFrame(cls);
					int index = data.animationIDs.Size() != 0 ? data.animationIDs[0] : -1;
					if (index < 0 && base != nullptr && base->animationModels.Size() != 0)
						index = base->animationModels[0];
					if (index < 0 && base != nullptr && base->modelIndices.Size() != 0)
						index = base->modelIndices[0];
					if (index >= 0 && unsigned(index) < LoadedModels.Size())
						model = LoadedModels[unsigned(index)];
				}
				else
				{
					ModelAnimationFrameInterp(running, now, position);
				}
				// No model, or one that cannot give a blended pose, leaves just the frames and the
				// fraction.
				if (model == nullptr ||
				    !model->CalculateBlendedPose(data.prevAnim, position.frame1, position.frame2,
				                                 position.inter, model->AttachAnimationData(), blend, kept))
				{
					kept.Kind = FModelFrameInfo::Interpolated;
					kept.inter = position.inter;
					kept.frame1 = position.frame1;
					kept.frame2 = position.frame2;
				}
			}
			// The old pose may be freed only now, because CalculateBlendedPose reads it above;
			// after the assignment its pointer would be lost.
			if (data.prevAnim.Kind == FModelFrameInfo::Precalculated) delete data.prevAnim.Pose;
			data.prevAnim = kept;
		}
	} LoadedModelFiles;
} // namespace

// Answers the model's number in LoadedModels, or -1 after printing a message. A file that is
// already in the list, compared by full name without case, is not read again.
int FindModel(const char *path, const char *name)
{
	FString fullName;
	if (path != nullptr)
		fullName.Format("%s%s", path, name);
	else
		fullName = name;
	const int lump = fileSystem.CheckNumForFullName(fullName.GetText());
	if (lump < 0)
	{
		Printf("FindModel: '%s' not found\n", fullName.GetText());
		return -1;
	}
	for (unsigned i = 0; i < LoadedModels.Size(); i++)
		if (LoadedModels[i]->mFullName.CompareNoCase(fullName.GetText()) == 0) return int(i);
	// Lump lengths are 32-bit signed counts: no lump reaches the 2 GiB that the readers refuse.
	FileData data = fileSystem.ReadFile(lump);
	FModel *model = nullptr;
	// The name decides first: a UE1 file of a pair, whose partner must exist (without one the
	// file can only be a voxel), and an OBJ file, which is text and may begin with anything.
	bool pairless = false;
	for (const auto &[own, other] : {std::pair{"_d.3d", "_a.3d"}, std::pair{"_a.3d", "_d.3d"}})
	{
		if (model != nullptr || pairless || !EndsWith(fullName, own)) continue;
		FString partner = fullName;
		// Both suffixes are five characters long: "tree_d.3d" becomes "tree" and then "tree_a.3d".
		partner.Truncate(strlen(partner.GetText()) - 5);
		if (fileSystem.CheckNumForFullName((partner + other).GetText()) > 0)
			model = new FUE1Model;
		else
			pairless = true;
	}
	// A file without its partner skips the format tests and goes straight to the voxel reader.
	if (model == nullptr && !pairless)
	{
		if (EndsWith(fullName, ".obj"))
			model = new FOBJModel;
		else if (HasMagic(data, "DMDM", 4))
			model = new FDMDModel;
		else if (HasMagic(data, "IDP2", 4))
			model = new FMD2Model;
		else if (HasMagic(data, "IDP3", 4))
			model = new FMD3Model;
		else if (HasMagic(data, "INTERQUAKEMODEL", 16))
			model = new IQMModel;
	}
	if (model == nullptr)
	{
		// Anything else may be a voxel; one without a first level has nothing to draw.
		FVoxel *voxel = ReadKVXVoxel(data.bytes(), data.size(), lump);
		if (voxel == nullptr || voxel->NumMips < 1)
		{
			delete voxel;
			Printf("LoadModel: Unknown model format in '%s'\n", fullName.GetText());
			return -1;
		}
		// Takes the voxel already read, so there is no Load call on this path.
		model = new FVoxelModel(voxel, true);
		model->mFullName = fullName;
		model->mDirectory = path != nullptr ? path : "";
		model->mBaseName = name;
		return int(LoadedModels.Push(model));
	}
	// The OBJ reader's script errors pass through to the caller: the half-made model goes.
	std::unique_ptr<FModel> owned(model);
	if (!model->Load(path, lump, reinterpret_cast<const char *>(data.bytes()), int(data.size()))) return -1;
	// Until here a failed or throwing Load deletes the model; from here on the list owns it.
	owned.release();
	model->mFullName = fullName;
	model->mDirectory = path != nullptr ? path : "";
	model->mBaseName = name;
	return int(LoadedModels.Push(model));
}

void DestroyAllVertexBuffers()
{
	for (unsigned i = LoadedModels.Size(); i-- > 0;)
		LoadedModels[i]->DestroyVertexBuffers();
}

// Numbers given out earlier mean nothing after this, which is why InitModels drops the definitions
// right afterwards.
void ClearLoadedModels()
{
	for (FModel *model : LoadedModels)
		delete model;
	LoadedModels.Clear();
}

void Models_InstallFileService()
{
	// The service object is static, so the installed pointer stays good until the program's
	// statics are destroyed.
	ModelFileService.Install(&LoadedModelFiles);
}
