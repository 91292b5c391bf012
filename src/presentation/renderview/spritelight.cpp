// The sprite light and shadow rules (see spritelight.h).
#include "presentation/renderview/spritelight.h"

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"

namespace
{
	// Read by name: a program may ask before the declared CVars are made.
	int ShadowSetting()
	{
		FBaseCVar *var = FindConsoleVariable("r_actorspriteshadow");
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : 1;
	}

	// The blend operations of a render style that draw over what is behind.
	constexpr uint8_t BlendOpAdd = 1, BlendOpShadow = 8;
} // namespace

int SpriteSectorLight(const Sector *sector)
{
	const int sky = TextureService->SkyFlat();
	return sector->planes[SECTOR_CEILING].Texture.GetIndex() == sky ? sector->GetCeilingLight()
	                                                                : sector->GetFloorLight();
}

uint32_t SpriteLightColorOf(const SectorColormap &colors, uint32_t special, const FLevelLocals *level)
{
	uint32_t light = colors.LightColor;
	if (level != nullptr && (level->flags3 & LEVEL3_NOCOLOREDSPRITELIGHTING))
	{
		const uint32_t r = (light >> 16) & 255, g = (light >> 8) & 255, b = light & 255;
		const uint32_t grey = (2 * (r + g + b) + 765) / 9;
		light = (light & 0xFF000000u) | grey * 0x010101u;
	}
	uint32_t color;
	if ((special & 0xFFFFFF) == 0xFFFFFF)
		color = light;
	else if ((light & 0xFFFFFF) == 0xFFFFFF)
		color = special;
	else
	{
		auto channel = [&](int shift)
		{ return ((((light >> shift) & 255) * ((special >> shift) & 255)) / 255) << shift; };
		color = (light & 0xFF000000u) | channel(16) | channel(8) | channel(0);
	}
	return color;
}

uint32_t SpriteLightColor(const Sector *sector)
{
	return SpriteLightColorOf(sector->Colormap, sector->SpecialColors[4], sector->Level);
}

bool ThingCastsSpriteShadow(const AActor *thing)
{
	if (thing == nullptr || (thing->renderflags & (ARF1_WALLSPRITE | ARF1_FLATSPRITE))) return false;
	switch (ShadowSetting())
	{
	case 1:
		return (thing->renderflags & ARF1_CASTSPRITESHADOW) != 0;
	case 2:
	{
		if (thing->renderflags & ARF1_CASTSPRITESHADOW) return true;
		if (thing->renderflags & ARF1_NOSPRITESHADOW) return false;
		if (!(thing->flags3 & AF3_ISMONSTER) && thing->player == nullptr) return false;
		// Drawn over what is behind it (add or shadow) and covering it (inverse alpha or none).
		const FBlendStyle &style = thing->RenderStyle;
		return (style.BlendOp == BlendOpAdd || style.BlendOp == BlendOpShadow) &&
		       (style.DestAlpha == 3 || style.DestAlpha == 0);
	}
	default:
		return false;
	}
}
