// The software renderer's half of a level's precache: the sprites the level's classes can show
// join the texture hit list, the image reader caches every hit texture's source for one pass,
// each hit texture's pixels are made in the current mode and the unused ones are unloaded.
#include <atomic>
#include <cstdint>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/texturemanager.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/swtexture.h"

namespace
{
	constexpr uint8_t SpriteHit = 8;

	// The mode variable belongs to the program's video set-up, above this library: read by name.
	bool TrueColorMode()
	{
		FBaseCVar *mode = FindConsoleVariable("vid_rendermode");
		const int value = mode != nullptr ? mode->GetValueAs(CVAR_Int).Int : 4;
		return value == 1 || value == 4;
	}

	// The software texture of an id, or null for one the precache leaves alone: none, the null
	// texture, a camera's canvas (drawn afresh by its camera, never from an image), or, unless
	// `create`, one that has no software texture yet (nothing of it is cached to give back).
	FSoftwareTexture *PrecacheCandidate(int id, bool create)
	{
		FGameTexture *texture = id >= 0 && id < TexMan.NumTextures() ? TexMan.GetGameTexture(id) : nullptr;
		if (texture == nullptr || texture->UseType == ETextureUse::Null ||
		    texture->UseType == ETextureUse::SoftwareCanvas)
			return nullptr;
		FTexture *base = texture->GetTexture();
		if (base == nullptr || base->CanvasAspectRatio() != nullptr) return nullptr;
		if (!create && texture->SoftwareTexture.load(std::memory_order_acquire) == nullptr) return nullptr;
		return GetSoftwareTexture(texture);
	}

	bool HasModePixels(const FSoftwareTexture *texture, bool trueColor)
	{
		if (trueColor) return texture->pixelsBgra.Size() > 0;
		return texture->pixels[0].Size() > 0 || texture->pixels[1].Size() > 0;
	}

	void MarkClassSprites(TDynArray<uint8_t> &hits, const TMap<PClassInfo *, bool> &classes)
	{
		const unsigned spriteCount = SpriteDefTable.Size();
		TDynArray<uint8_t> usedSprites;
		usedSprites.Resize(spriteCount);
		for (unsigned i = 0; i < spriteCount; i++)
			usedSprites[i] = 0;
		TMapIterator<PClassInfo *, bool, const TMap<PClassInfo *, bool>> it(classes);
		const TMap<PClassInfo *, bool>::Node *pair;
		while (it.Next(pair))
		{
			const ActorInfo *info = pair->Key != nullptr ? pair->Key->GetActorInfo() : nullptr;
			if (info == nullptr) continue;
			for (int32_t i = 0; i < info->NumOwnedStates; i++)
			{
				const int32_t sprite = info->OwnedStates[i].sprite;
				if (sprite >= 0 && unsigned(sprite) < spriteCount) usedSprites[sprite] = 1;
			}
		}
		const unsigned frameCount = SpriteFrameTable.Size();
		for (unsigned s = spriteCount; s-- > 0;)
		{
			if (usedSprites[s] == 0) continue;
			const FSpriteDef &def = SpriteDefTable[s];
			for (unsigned f = 0; f < def.numframes; f++)
			{
				const unsigned frame = unsigned(def.spriteframes) + f;
				if (frame >= frameCount) break;
				for (int32_t id : SpriteFrameTable[frame].Texture)
				{
					if (id > 0 && unsigned(id) < hits.Size()) hits[id] = SpriteHit;
				}
			}
		}
	}
} // namespace

void FSoftwareRenderer::PrecacheTextures(TDynArray<uint8_t> &hits, const TMap<PClassInfo *, bool> &classes)
{
	MarkClassSprites(hits, classes);
	const bool trueColor = TrueColorMode();
	const int count = TexMan.NumTextures();
	auto hitOf = [&](int id) { return unsigned(id) < hits.Size() ? hits[id] : uint8_t(0); };

	BeginPrecaching();
	for (int id = count; id-- > 0;)
	{
		const uint8_t hit = hitOf(id);
		FSoftwareTexture *texture = PrecacheCandidate(id, hit != 0);
		if (texture == nullptr) continue;
		if (HasModePixels(texture, trueColor))
		{
			if (hit == 0) texture->Unload();
		}
		else if (hit != 0)
		{
			CollectForPrecache(texture->GetGameTexture()->GetImageSource(), trueColor);
		}
	}
	// The default style draws the plain palette indices, never the luminance variant.
	const int style = trueColor ? 2 : 0;
	for (int id = count; id-- > 0;)
	{
		if (hitOf(id) == 0) continue;
		FSoftwareTexture *texture = PrecacheCandidate(id, true);
		if (texture == nullptr) continue;
		if (!texture->IsCurrent(style, RenderRunId)) texture->RefreshStyle(style, RenderRunId);
	}
	EndPrecaching();
}
