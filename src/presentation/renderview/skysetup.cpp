/*
 * Settles the sky of the current level and keeps its two layers scrolling. R_SetupLevelSky stores
 * the textures, the double-sky flag and the stretch flag in the level itself; the CVar callback
 * and the installed SkyMapHook both lead to it. R_UpdateSkyScroll turns frame time into SkyScroll
 * and leaves the level alone. TextureEdgeColors works apart from these, from a cache tied to the
 * texture manager's ResetCount.
 */
#include "presentation/renderview/skysetup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/textures/colorutils.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/levelsky.h"

CUSTOM_CVAR(Int, r_skymode, 2, CVF_Archive | CVF_NoInitCall,
            "sky mode: 1 stretched, 2 faded to the edge colours")
{
	R_InitSkyMapForPrimaryLevel();
}

namespace
{
	constexpr uint32_t DoubleSkyFlag = 0x4, NoSkyStretchFlag = 0x2000, NoFreelookFlag = 0x10000;

	int DmFlags()
	{
		FBaseCVar *var = FindConsoleVariable("dmflags");
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0;
	}

	FGameTexture *SkyTexture(FTexHandle handle)
	{
		const int id = handle.GetIndex();
		return id >= 0 && id < TexMan.NumTextures() ? TexMan.GetGameTexture(id) : nullptr;
	}
} // namespace

void R_SetupLevelSky(FLevelLocals *level)
{
	if (level == nullptr) return;
	const int noFlat = TexMan.CheckForTexture("-noflat-", ETextureUse::Any, TEXMAN_TryAnyType);
	if (level->skytexture1.GetIndex() <= 0) level->skytexture1 = FTexHandle(noFlat);
	if (level->skytexture2.GetIndex() <= 0) level->skytexture2 = FTexHandle(noFlat);
	// A double sky's front layer is its single patch as the patch stands, without the offset
	// its texture places it at.
	if (level->flags & DoubleSkyFlag)
		level->skytexture1 = FTexHandle(TexMan.GetRawTexture(level->skytexture1.GetIndex(), false));
	FGameTexture *first = SkyTexture(level->skytexture1), *second = SkyTexture(level->skytexture2);
	// Leaving here keeps skyStretched as it was, although fallback handles may already be stored
	// in the level.
	if (first == nullptr || second == nullptr) return;
	const double h = first->DisplayHeight;
	if ((level->flags & DoubleSkyFlag) && second->DisplayHeight != h)
	{
		Printf("\x1c+Both sky textures must be the same height.\x1c-\n");
		// Unequal heights make this a single sky showing the second texture. With the flag
		// cleared, a later run no longer swaps the first texture for its raw patch.
		level->flags &= ~DoubleSkyFlag;
		level->skytexture1 = level->skytexture2;
	}
	bool stretch = false;
	// Bit 0x40000 wins over everything below. Bit 0x80000 comes next and cancels the level's
	// no-freelook flag, so that such a level stretches unless NoSkyStretchFlag is set.
	if (*r_skymode == 1 && h >= 128 && h <= 256)
	{
		const int dm = DmFlags();
		if (dm & 0x40000)
			stretch = false;
		else if (!(dm & 0x80000) && (level->flags & NoFreelookFlag))
			stretch = false;
		else
			stretch = !(level->flags & NoSkyStretchFlag);
	}
	level->skyStretched = stretch;
}

void R_InitSkyMapForPrimaryLevel()
{
	R_SetupLevelSky(CurrentLevel);
}

FSkyScroll SkyScroll;

void R_UpdateSkyScroll(uint64_t t)
{
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr) return;
	for (int i = 0; i < 2; i++)
	{
		const double speed = level->skyScrollSpeed[i];
		SkyScroll.position[i] = 65536.0 * double(t) * speed;
		// Wrapping at 1024 before narrowing to float keeps the angle precise after a long run: a
		// product of 1536 leaves 512, and 512 * 0.3515625 (360 / 1024) is 180 degrees.
		SkyScroll.hardwareAngle[i] = float(std::fmod(speed * double(t), 1024.0) * 0.3515625);
	}
}

void R_InstallSkySetup()
{
	SkyMapHook = R_SetupLevelSky;
}

namespace
{
	// Kept while the texture manager keeps its textures: after a restart the same id names
	// another picture.
	struct FEdgeColorEntry
	{
		int32_t id;
		FTextureEdgeColors colors;
	};
	std::vector<FEdgeColorEntry> EdgeColorCache;
	uint32_t EdgeColorCacheTextures = 0;
} // namespace

FTextureEdgeColors TextureEdgeColors(FGameTexture *texture)
{
	if (texture == nullptr) return {};
	if (EdgeColorCacheTextures != TexMan.ResetCount)
	{
		EdgeColorCache.clear();
		EdgeColorCacheTextures = TexMan.ResetCount;
	}
	for (const FEdgeColorEntry &e : EdgeColorCache)
		if (e.id == texture->Id) return e.colors;
	FTextureEdgeColors colors;
	if (FTexture *base = texture->GetTexture())
	{
		const FPixelBuffer pixels = base->GetBgraBitmap(nullptr, nullptr);
		const int w = pixels.Width, h = pixels.Height;
		if (w > 0 && h > 0 && pixels.Data() != nullptr)
		{
			const int rows = std::min(h, 30);
			colors.top = AverageColor(pixels.Data(), w * rows, 0);
			// With 128 rows the bottom mean starts at row 98.
			colors.bottom =
			    h > 30 ? AverageColor(pixels.Data() + size_t(w) * size_t(h - 30), w * 30, 0) : colors.top;
		}
	}
	// A texture that gave no pixels is stored as well, with both colours 0, so it is not fetched
	// again until the cache is cleared.
	EdgeColorCache.push_back({texture->Id, colors});
	return colors;
}
