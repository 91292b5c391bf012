// The camera textures of a level (see cameratextures.h).
#include "simulation/records/cameratextures.h"

#include <memory>

#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/actor.h"

namespace
{
	struct FLevelCameraTextures
	{
		// Serves only as the search key and is compared by address, never dereferenced here.
		const FLevelLocals *Level;
		// Held by pointer so that the list stays put when the array of entries grows: callers hold
		// references to it.
		std::unique_ptr<FCameraTextureList> List;
	};
	void AddOnViewpointsLevel(AActor *viewpoint, int texnum, double fov)
	{
		// The list is found through the actor's level, so a call without an actor changes no
		// binding.
		if (viewpoint == nullptr || viewpoint->Level == nullptr) return;
		LevelCameraTextures(viewpoint->Level).Add(viewpoint, texnum, fov);
	}

	struct FInstallCameraHook
	{
		// Runs during static initialisation, so the hook is set without any explicit install call.
		FInstallCameraHook() { CameraTextureAddHook = AddOnViewpointsLevel; }
	} InstallCameraHook;
} // namespace

FCameraTextureList &LevelCameraTextures(const FLevelLocals *level)
{
	// Few levels live at once; each keeps its list for the run.
	static TDynArray<FLevelCameraTextures> lists;
	for (FLevelCameraTextures &entry : lists)
		if (entry.Level == level) return *entry.List;
	lists.Push({level, std::make_unique<FCameraTextureList>()});
	return *lists[lists.Size() - 1].List;
}

bool FCameraTextureList::ViewpointGone(Entry &entry)
{
	// Forgetting the actor here keeps later passes from looking at it again. An entry that was
	// already null counts as gone too.
	if (entry.Viewpoint != nullptr && entry.Viewpoint->IsDestroyed()) entry.Viewpoint = nullptr;
	return entry.Viewpoint == nullptr;
}

bool FCameraTextureList::WantsRender(const Entry &entry)
{
	return entry.Texture != nullptr && entry.Texture->WantRender;
}

void FCameraTextureList::Add(AActor *viewpoint, int texnum, double fov)
{
	if (texnum < 1) return;
	FCanvasFlags *texture = TextureService->CanvasFlags(texnum);
	if (texture == nullptr)
	{
		const char *name = TextureService->Name(texnum);
		Printf("%s is not a valid target for a camera\n", name != nullptr ? name : "");
		return;
	}
	for (Entry &entry : Entries)
	{
		if (entry.TextureId != texnum) continue;
		AActor *old =
		    entry.Viewpoint != nullptr && entry.Viewpoint->IsDestroyed() ? nullptr : entry.Viewpoint;
		// NaN fields of view never compare equal, so they count as a change.
		if (old != viewpoint || !(entry.Fov == fov)) texture->FreshBinding = true;
		entry.Viewpoint = viewpoint;
		entry.Fov = fov;
		entry.Texture = texture;
		return;
	}
	Entries.Push({viewpoint, texture, texnum, fov});
	texture->FreshBinding = true;
}

void FCameraTextureList::Serialize(FSerializer &arc)
{
	if (arc.isWriting())
	{
		// Only an empty list omits the key; one whose viewpoints are all gone still writes an
		// empty array.
		if (Entries.Size() == 0) return;
		if (!arc.BeginArray("canvastextures")) return;
		for (Entry &entry : Entries)
		{
			if (entry.Texture == nullptr || ViewpointGone(entry)) continue;
			if (!arc.BeginObject(nullptr)) continue;
			FTexHandle texture(entry.TextureId);
			arc("viewpoint", entry.Viewpoint)("fov", entry.Fov)("texture", texture);
			arc.EndObject();
		}
		arc.EndArray();
		return;
	}
	if (!arc.BeginArray("canvastextures")) return;
	const unsigned count = arc.ArraySize();
	for (unsigned i = 0; i < count; i++)
	{
		if (!arc.BeginObject(nullptr)) continue;
		AActor *viewpoint = nullptr;
		double fov = 90;
		FTexHandle texture;
		arc("viewpoint", viewpoint)("fov", fov)("texture", texture);
		arc.EndObject();
		// Loading goes through Add, so a texture that is no longer a canvas is reported and
		// skipped, and an id already in the list is rebound, not duplicated.
		Add(viewpoint, texture.GetIndex(), fov);
	}
	arc.EndArray();
}

void FCameraTextureList::MarkViewpoints()
{
	// The entries hold plain pointers, so the collector learns of these references only through
	// this pass.
	for (Entry &entry : Entries)
		GC::Mark(entry.Viewpoint);
}
