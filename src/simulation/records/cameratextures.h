// The camera textures of a level: which actor's view each canvas texture shows and at what field
// of view. Scripts bind them (ACS's camera-texture p-code, the script native
// `TexMan.SetCameraToTexture`), the level saves them and marks their viewpoints for the
// collector, and a renderer walks them each frame for the textures that were seen.
#pragma once

#include "framework/utility/dynarray.h"

class AActor;
class FSerializer;
struct FCanvasFlags;
struct FLevelLocals;

class FCameraTextureList
{
public:
	struct Entry
	{
		AActor *Viewpoint = nullptr; // null once the actor is gone
		FCanvasFlags *Texture = nullptr;
		int TextureId = 0;
		double Fov = 90;
	};

	// Binds canvas texture `texnum` to the viewpoint, or rebinds it; a binding that changes the
	// viewpoint or the field of view marks the texture's binding fresh. Ids below 1 are ignored;
	// any other texture that is no canvas prints "%s is not a valid target for a camera".
	void Add(AActor *viewpoint, int texnum, double fov);
	// Calls callback(viewpoint, texture id, fov) for each binding whose viewpoint lives and whose
	// texture wants drawing; a viewpoint being destroyed is dropped on the way.
	template <class F> void UpdateAll(F &&callback)
	{
		for (Entry &entry : Entries)
		{
			if (entry.Viewpoint == nullptr) continue;
			if (ViewpointGone(entry)) continue;
			if (!WantsRender(entry)) continue;
			callback(entry.Viewpoint, entry.TextureId, entry.Fov);
		}
	}
	void Clear() { Entries.Clear(); }
	// With the level snapshot: "canvastextures", an object {"viewpoint", "fov", "texture"} per
	// binding with a live viewpoint (written only when the list holds any).
	void Serialize(FSerializer &arc);
	// The collector's marking of every viewpoint.
	void MarkViewpoints();

	TDynArray<Entry> Entries;

private:
	// True when the entry's viewpoint is being destroyed; the entry forgets it.
	static bool ViewpointGone(Entry &entry);
	static bool WantsRender(const Entry &entry);
};

// The level's list (made on first use; a level that goes empties its own at FreeLevel).
FCameraTextureList &LevelCameraTextures(const FLevelLocals *level);
