// The hardware renderer's half of a level's precache: the GPU copies of pictures and the model
// buffers the new level does not use are given back, and with gl_precache the pictures its
// sectors, sides and sky use, the sprites its actor classes can show under each class's own
// translation, the models' skins and the models' vertex buffers are made before the first frame
// needs them.
#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/material.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/skyboxtexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"
#include "framework/textures/upscaling.h"
#include "presentation/gamemodels/modeldef.h"
#include "presentation/gamemodels/modellist.h"
#include "presentation/hwrenderer/models.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/actor.h"
#include "presentation/hwrenderer/renderview.h"

CVAR(Bool, gl_precache, true, CVF_Archive, nullptr);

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

	// The pictures whose GPU copies a precache may give back: font characters stay, as do the
	// canvases and special textures above the defined ones.
	bool Releasable(const FGameTexture *texture)
	{
		return texture != nullptr && texture->GetImageSource() != nullptr &&
		       uint8_t(texture->UseType) <= uint8_t(ETextureUse::FirstDefined) &&
		       texture->UseType != ETextureUse::FontChar && texture->UseType != ETextureUse::Null;
	}

	void AddKey(std::vector<int> &keys, int key)
	{
		if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
	}

	// The models a class's frames show: their explicit skins go into the hit list, the others'
	// own skins through the model; every model met is marked used.
	void MarkModelFrame(const ModelFrameDef *def, std::vector<uint8_t> &hits, std::vector<bool> &usedModels)
	{
		for (unsigned n = 0; n < def->slotCount; n++)
		{
			const int model = n < def->modelIndices.Size() ? def->modelIndices[n] : -1;
			const int skin = n < def->skinTextures.Size() ? def->skinTextures[n] : 0;
			const bool hasModel = model >= 0 && unsigned(model) < LoadedModels.Size();
			if (skin > 0)
			{
				if (size_t(skin) < hits.size()) hits[size_t(skin)] |= 2;
			}
			else if (hasModel)
			{
				FTexHandle surfaceSkins[32];
				const bool withSurfaces = def->surfaceSkinTextures.Size() >= (n + 1) * 32;
				if (withSurfaces)
					for (unsigned e = 0; e < 32; e++)
						surfaceSkins[e] = FTexHandle(def->surfaceSkinTextures[n * 32 + e]);
				LoadedModels[unsigned(model)]->AddSkins(hits.data(), withSurfaces ? surfaceSkins : nullptr);
			}
			if (hasModel) usedModels[size_t(model)] = true;
		}
	}
} // namespace

void R_PrecacheLevelTextures(const TDynArray<uint8_t> &levelHits, const TMap<PClassInfo *, bool> &classes)
{
	DFrameBuffer *device = RenderDevice;
	if (device == nullptr || device->RenderState() == nullptr) return;
	const int count = TexMan.NumTextures();
	if (count <= 0) return;
	// The level's hits, which the sky boxes and the models' skins add to.
	std::vector<uint8_t> hits(size_t(count), 0);
	for (unsigned i = 0; i < levelHits.Size() && i < hits.size(); i++)
		hits[i] = levelHits[i];

	// Every picture whose copies may be given back, and a sky box's faces as the sky's pictures.
	std::vector<FTexture *> pictures;
	std::unordered_set<FTexture *> collected;
	std::vector<FTexture *> sets;
	for (int id = 1; id < count; id++)
	{
		FGameTexture *texture = TexMan.GetGameTexture(id);
		if (Releasable(texture))
		{
			sets.clear();
			texture->CollectTextureSets(sets);
			for (FTexture *set : sets)
				if (collected.insert(set).second) pictures.push_back(set);
		}
		if (texture == nullptr || (hits[size_t(id)] & 4) == 0) continue;
		if (const auto *skybox = dynamic_cast<const FSkyBox *>(texture->GetTexture()))
			for (const FGameTexture *face : skybox->faces)
				if (face != nullptr && face->Id > 0 && face->Id < count) hits[size_t(face->Id)] |= 2;
	}

	// The translations under which each sprite shows: the default one of every class that has it.
	// The models of the classes' frames, with their skins.
	std::vector<std::vector<int>> spriteKeys(SpriteDefTable.Size());
	std::vector<bool> usedModels(LoadedModels.Size(), false);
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
			const FState &state = info->OwnedStates[i];
			if (state.sprite >= 0 && size_t(state.sprite) < spriteKeys.size())
				AddKey(spriteKeys[size_t(state.sprite)], key);
			if (const ModelFrameDef *def = FindModelFrameRaw(pair->Key, state.sprite, state.Frame, false))
				MarkModelFrame(def, hits, usedModels);
		}
	}
	// Each rotation picture of those sprites with the sprite's translations.
	std::vector<const std::vector<int> *> linked(size_t(count), nullptr);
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
	// Models the level does not show give their buffers back.
	for (unsigned m = 0; m < LoadedModels.Size(); m++)
		if (!usedModels[m]) LoadedModels[m]->DestroyVertexBuffers();

	device->BeginPrecache();
	// The scene draws walls and flats with scale flags 0 and the things' pictures framed: those
	// are the pictures it will ask for, and the copies the release keeps.
	std::set<std::pair<FTexture *, int>> used;
	auto markLayers = [&](FMaterial *material, int translation)
	{
		if (material == nullptr) return;
		for (int i = 0; i < material->NumLayers(); i++)
			if (FTexture *layer = material->GetLayerInfo(i).layerTexture) used.insert({layer, translation});
	};
	for (int id = count; id-- > 1;)
	{
		FGameTexture *texture = Uploadable(id);
		if (texture == nullptr) continue;
		if (hits[size_t(id)] != 0)
			markLayers(device->GetMaterial(texture, UpscaleFlagFor(texture, UF_Texture)), 0);
		if (const std::vector<int> *keys = linked[size_t(id)])
			for (int key : *keys)
				markLayers(device->GetMaterial(texture, CTF_AddBorder | UpscaleFlagFor(texture, UF_Sprite)),
				           key);
	}
	// Given back whether or not the level's pictures are uploaded after.
	device->ReleaseUnusedTextures(pictures, used);
	if (!*gl_precache) return;

	const double start = I_CycleSeconds();
	BeginPrecaching();
	for (int id = count; id-- > 1;)
	{
		FGameTexture *texture = Uploadable(id);
		if (texture == nullptr) continue;
		const bool plain =
		    linked[size_t(id)] != nullptr &&
		    std::find(linked[size_t(id)]->begin(), linked[size_t(id)]->end(), 0) != linked[size_t(id)]->end();
		if (hits[size_t(id)] != 0 || plain) CollectForPrecache(texture->GetImageSource(), true);
	}
	for (int id = count; id-- > 1;)
	{
		FGameTexture *texture = Uploadable(id);
		if (texture == nullptr) continue;
		if (hits[size_t(id)] != 0)
			device->PrecacheMaterial(device->GetMaterial(texture, UpscaleFlagFor(texture, UF_Texture)), 0);
		if (const std::vector<int> *keys = linked[size_t(id)])
			for (int key : *keys)
				device->PrecacheMaterial(
				    device->GetMaterial(texture, CTF_AddBorder | UpscaleFlagFor(texture, UF_Sprite)), key);
	}
	EndPrecaching();
	// The used models' buffers, built without a view.
	{
		FHWModelRenderer renderer(nullptr, *device->RenderState(), -1);
		for (unsigned m = 0; m < LoadedModels.Size(); m++)
			if (usedModels[m]) LoadedModels[m]->BuildVertexBuffer(&renderer);
	}
	DebugPrintf(3, "Textures precached in %.3f ms\n", (I_CycleSeconds() - start) * 1000.0);
}
