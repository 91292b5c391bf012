// The hardware renderer's half of a level's precache: the pictures the level's sectors, sides
// and sky use, and the sprites its actor classes can show under each class's own translation,
// are uploaded to the render device before the first frame needs them.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/material.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/actor.h"
#include "presentation/hwrenderer/renderview.h"

CVAR(Bool, gl_precache, true, CVF_Archive, "upload a level's textures when it starts");

namespace
{
	// Only image-based pictures are uploaded: a camera's or the software renderer's canvas is drawn.
	FGameTexture *Uploadable(int id)
	{
		FGameTexture *texture = id > 0 && id < TexMan.NumTextures() ? TexMan.GetGameTexture(id) : nullptr;
		if (texture == nullptr || texture->UseType == ETextureUse::Null ||
		    texture->UseType == ETextureUse::SoftwareCanvas || texture->GetImageSource() == nullptr)
			return nullptr;
		return texture;
	}

	void AddKey(std::vector<int> &keys, int key)
	{
		if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
	}
} // namespace

void R_PrecacheLevelTextures(const TDynArray<uint8_t> &hits, const TMap<PClassInfo *, bool> &classes)
{
	DFrameBuffer *device = RenderDevice;
	if (device == nullptr || device->RenderState() == nullptr) return;
	const int count = TexMan.NumTextures();

	// The translations under which each sprite shows: the default one of every class that has it.
	std::vector<std::vector<int>> spriteKeys(SpriteDefTable.Size());
	TMapIterator<PClassInfo *, bool, const TMap<PClassInfo *, bool>> it(classes);
	const TMap<PClassInfo *, bool>::Node *pair;
	while (it.Next(pair))
	{
		const ActorInfo *info = pair->Key != nullptr ? pair->Key->GetActorInfo() : nullptr;
		if (info == nullptr) continue;
		const auto *defaults = reinterpret_cast<const AActor *>(pair->Key->Defaults);
		const int key = defaults != nullptr ? int(defaults->Translation.index()) : 0;
		for (int32_t i = 0; i < info->NumOwnedStates; i++)
		{
			const int32_t sprite = info->OwnedStates[i].sprite;
			if (sprite >= 0 && size_t(sprite) < spriteKeys.size()) AddKey(spriteKeys[size_t(sprite)], key);
		}
	}
	// Each rotation picture of those sprites with the sprite's translations.
	std::vector<const std::vector<int> *> linked(size_t(std::max(count, 0)), nullptr);
	for (size_t s = spriteKeys.size(); s-- > 0;)
	{
		if (spriteKeys[s].empty()) continue;
		const FSpriteDef &def = SpriteDefTable[unsigned(s)];
		for (unsigned f = 0; f < def.numframes; f++)
		{
			const unsigned frame = unsigned(def.spriteframes) + f;
			if (frame >= SpriteFrameTable.Size()) break;
			for (int32_t id : SpriteFrameTable[frame].Texture)
				if (id > 0 && id < count) linked[size_t(id)] = &spriteKeys[s];
		}
	}
	if (!*gl_precache) return;

	const double start = I_CycleSeconds();
	auto hitOf = [&](int id) { return unsigned(id) < hits.Size() ? hits[unsigned(id)] : uint8_t(0); };
	BeginPrecaching();
	for (int id = count; id-- > 1;)
	{
		FGameTexture *texture = Uploadable(id);
		if (texture == nullptr) continue;
		const bool plain =
		    linked[size_t(id)] != nullptr &&
		    std::find(linked[size_t(id)]->begin(), linked[size_t(id)]->end(), 0) != linked[size_t(id)]->end();
		if (hitOf(id) != 0 || plain) CollectForPrecache(texture->GetImageSource(), true);
	}
	// The scene draws every material with scale flags 0: those are the pictures it will ask for.
	for (int id = count; id-- > 1;)
	{
		FGameTexture *texture = Uploadable(id);
		if (texture == nullptr) continue;
		if (hitOf(id) != 0) device->PrecacheMaterial(device->GetMaterial(texture, 0), 0);
		if (const std::vector<int> *keys = linked[size_t(id)])
			for (int key : *keys)
				device->PrecacheMaterial(device->GetMaterial(texture, 0), key);
	}
	EndPrecaching();
	DebugPrintf(3, "Textures precached in %.3f ms\n", (I_CycleSeconds() - start) * 1000.0);
}
