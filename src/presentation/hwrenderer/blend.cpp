// The screen blends. The pain flash grows fast with the first points of damage and slowly after,
// through its table; the hazard flash can blink instead of holding with paletteflash bit 8.
#include "presentation/hwrenderer/blend.h"

#include <algorithm>

#include "simulation/actors/playerclasses.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "simulation/records/ffloor.h"
#include "simulation/actors/viewoffset.h"
#include "framework/textures/palette.h"

CVAR(Int, paletteflash, 0, CVF_Archive, nullptr);
CVAR(Float, pickup_fade_scalar, 1.0f, CVF_Archive, nullptr);
CVAR(Float, blood_fade_scalar, 1.0f, CVF_Archive, nullptr);
CVAR(Float, underwater_fade_scalar, 1.0f, CVF_Archive, nullptr);
CVAR(Bool, gl_enhanced_nightvision, false, CVF_Archive | CVF_NoInitCall, nullptr);

namespace
{
	const uint8_t PainFlashTable[114] = {
	    0,   8,   16,  23,  30,  36,  42,  47,  53,  58,  62,  67,  71,  75,  79,  83,  87,  90,  94,
	    97,  100, 103, 107, 109, 112, 115, 118, 120, 123, 125, 128, 130, 133, 135, 137, 139, 141, 143,
	    145, 147, 149, 151, 153, 155, 157, 159, 160, 162, 164, 165, 167, 169, 170, 172, 173, 175, 176,
	    178, 179, 181, 182, 183, 185, 186, 187, 189, 190, 191, 192, 194, 195, 196, 197, 198, 200, 201,
	    202, 203, 204, 205, 206, 207, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221,
	    221, 222, 223, 224, 225, 226, 227, 228, 229, 229, 230, 231, 232, 233, 234, 235, 235, 236, 237};

	void AddColour(FViewBlend &blend, uint32_t colour, float alpha)
	{
		AddBlend(blend, float((colour >> 16) & 0xff) / 255, float((colour >> 8) & 0xff) / 255,
		         float(colour & 0xff) / 255, alpha);
	}

	// Where a script virtual of a base class lies in the class tables and which function is the
	// base's own; found again whenever the script classes were rebuilt.
	struct FVirtualHook
	{
		PClassInfo *FGameBaseClasses::*Base;
		const char *Name;
		PClassType *SeenType = nullptr;
		int Index = -1;
		VMFunction *Empty = nullptr;

		bool Refresh()
		{
			PClassInfo *base = GameBaseClasses.*Base;
			if (base == nullptr) return false;
			if (base->VMType != SeenType)
			{
				SeenType = base->VMType;
				Index = GetVirtualIndex(base, Name);
				Empty = Index >= 0 && unsigned(Index) < base->Virtuals.Count ? base->Virtuals.Array[Index]
				                                                             : nullptr;
			}
			return Index >= 0;
		}
		// The function a descendant of the base holds for it, null for none.
		VMFunction *Of(PClassInfo *cls)
		{
			if (!Refresh() || !cls->IsDescendantOf(GameBaseClasses.*Base) ||
			    unsigned(Index) >= cls->Virtuals.Count)
				return nullptr;
			return cls->Virtuals.Array[unsigned(Index)];
		}
	};
	// The items' colour hook; the base's own lays nothing.
	FVirtualHook ItemBlendHook{&FGameBaseClasses::Inventory, "GetBlend"};
	FVirtualHook PainFlashHook{&FGameBaseClasses::PlayerPawn, "GetPainFlash"};

	// The body's pain colour: what its script says (a mod may override it), else its class's
	// flash for the damage it took, else its DamageFade.
	uint32_t PainColour(AActor *body)
	{
		PClassInfo *cls = body->GetClass();
		if (VMFunction *func = PainFlashHook.Of(cls))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(body))};
			int colour = 0;
			VMReturn ret(&colour);
			VMCall(func, params, 1, &ret, 1);
			return uint32_t(colour);
		}
		uint32_t colour = GetPainFlash(cls, body->DamageTypeReceived);
		if (colour != 0) return colour;
		static const FName nameDamageFade("DamageFade");
		PSymbol *sym = body->GetClass()->FindSymbol(nameDamageFade, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return 0;
		return *static_cast<uint32_t *>(body->GetScriptVariable(nameDamageFade, nullptr));
	}

	// The blends the body's items ask for, each raising the limit of the whole blend to its own
	// alpha. A link to a destroyed item is cut and ends the walk.
	void AddItemBlends(AActor *body, FViewBlend &blend, float &maxItemAlpha)
	{
		if (!ItemBlendHook.Refresh()) return;
		const unsigned index = unsigned(ItemBlendHook.Index);
		AActor **link = &body->Inv;
		while (AActor *item = *link)
		{
			if (item->IsDestroyed())
			{
				*link = nullptr;
				break;
			}
			link = &item->Inv;
			PClassInfo *cls = item->GetClass();
			if (index >= cls->Virtuals.Count) continue;
			VMFunction *func = cls->Virtuals.Array[index];
			if (func == nullptr || func == ItemBlendHook.Empty) continue;
			VMValue params[1] = {VMValue(static_cast<const void *>(item))};
			int colour = 0;
			VMReturn ret(&colour);
			VMCall(func, params, 1, &ret, 1);
			const uint32_t c = uint32_t(colour);
			if ((c >> 24) == 0) continue;
			const float alpha = float(c >> 24) / 255;
			AddColour(blend, c, alpha);
			maxItemAlpha = std::max(maxItemAlpha, alpha);
		}
	}
} // namespace

void AddBlend(FViewBlend &blend, float r, float g, float b, float a)
{
	if (a <= 0) return;
	const float alpha = blend.a + a * (1 - blend.a);
	const float k = blend.a / alpha;
	blend.r = blend.r * k + r * (1 - k);
	blend.g = blend.g * k + g * (1 - k);
	blend.b = blend.b * k + b * (1 - k);
	blend.a = alpha;
}

void AddPlayerBlends(const player_t *player, FViewBlend &blend, int maxPainAlpha, float maxItemAlpha)
{
	AActor *body = player->mo;
	if (body != nullptr) AddItemBlends(body, blend, maxItemAlpha);
	if (player->bonuscount != 0)
	{
		const int n = int(float(player->bonuscount * 8) * *pickup_fade_scalar);
		AddColour(blend, gameinfo.pickupcolor, n > 128 ? 0.5f : float(n) / 255);
	}
	if (body != nullptr)
	{
		const uint32_t pain = PainColour(body);
		const int p = int(pain >> 24);
		if (p != 0)
		{
			const int product = p * player->damagecount;
			const int v = product > 29069 ? 237 : PainFlashTable[std::clamp(product / 255, 0, 113)];
			const int n = int(float(v) * *blood_fade_scalar);
			if (n != 0) AddColour(blend, pain, float(std::min(n, maxPainAlpha)) / 255);
		}
	}
	if (player->poisoncount != 0)
	{
		const int c = std::min(player->poisoncount, 64);
		if (*paletteflash & 2)
			AddBlend(blend, 0.172549f, 0.360784f, 0.141176f, float((c + 7) >> 3) * 0.1f);
		else
			AddBlend(blend, 0.04f, 0.2571f, 0.0f, float(c) / 93.25714f);
	}
	if (const int h = player->hazardcount; h != 0)
	{
		const LevelInfo *info = body != nullptr && body->Level != nullptr ? body->Level->info : nullptr;
		if (*paletteflash & 8)
		{
			if (h > 560 || (h & 8))
				AddColour(blend, info != nullptr ? info->hazardflash : 0xff00ff00u, 0.125f);
		}
		else
			AddColour(blend, info != nullptr ? info->hazardcolor : 0xff004200u,
			          h > 519 ? 0.6862745f : float(h / 8) / 93.25714f);
	}
	// Frozen: the body died of cold (its death type, not the last hurt it took, which would tint
	// a living player blue for good after one cold hit).
	if (body != nullptr && body->DamageType == NAME_Ice)
	{
		if (*paletteflash & 4)
			AddBlend(blend, 0, 0, 0.8784314f, 0.5f);
		else
			AddBlend(blend, 0.25f, 0.25f, 0.853f, 0.4f);
	}
	if (blend.a > maxItemAlpha) blend.a = maxItemAlpha;
}

uint32_t R_SectorTint(const Sector *sector, double x, double y, double z)
{
	if (sector == nullptr) return 0;
	if (sector->e != nullptr && sector->e->ffloors.Size() > 0 && sector->e->lightlist.Size() > 0)
	{
		const TDynArray<FLightListEntry> &layers = sector->e->lightlist;
		for (unsigned i = 0; i < layers.Size(); i++)
		{
			const double lower = i + 1 < layers.Size() ? layers[i + 1].plane.ZatPoint(x, y)
			                                           : sector->floorplane.ZatPoint(x, y);
			if (lower >= z) continue;
			const F3DFloor *floor = layers[i].lightsource;
			if (floor != nullptr && (floor->flags & FF_FADEWALLS)) continue;
			return layers[i].blend;
		}
		return 0;
	}
	const Sector *h = sector->heightsec;
	if (h == nullptr || (sector->MoreFlags & SECMF_IGNOREHEIGHTSEC)) return uint32_t(sector->colormap);
	if (z < h->floorplane.ZatPoint(x, y)) return uint32_t(h->bottommap);
	if (z > h->ceilingplane.ZatPoint(x, y)) return uint32_t(h->topmap);
	return uint32_t(h->midmap);
}

namespace
{
	bool ColourMapsBecomeTints()
	{
		FBaseCVar *mode = FindConsoleVariable("vid_rendermode");
		const int m = mode != nullptr ? mode->GetValueAs(CVAR_Int).Int : 4;
		return m == 4 || m == 1;
	}

	bool HardwareRenderer()
	{
		FBaseCVar *mode = FindConsoleVariable("vid_rendermode");
		return mode == nullptr || mode->GetValueAs(CVAR_Int).Int == 4;
	}

	// The colour a torch or a light amplifier multiplies a fixed-light view with; the last such
	// item of the body's inventory wins. A torch flickers with the fixed light level the hardware
	// renderer draws at.
	uint32_t NightVisionModulation(const player_t *player, uint32_t modulation)
	{
		static const FName nameTorch("PowerTorch"), nameLightAmp("PowerLightAmp");
		for (AActor *item = player->mo != nullptr ? player->mo->Inv : nullptr; item != nullptr;
		     item = item->Inv)
		{
			if (item->IsDestroyed()) break;
			PClassInfo *cls = item->GetClass();
			if (cls->IsDescendantOf(nameTorch))
			{
				int l = 255;
				if (HardwareRenderer())
				{
					const double factor = (7 - player->fixedlightlevel) / 70.0 + 0.8;
					l = factor > 1 ? 255 : int(factor * 255);
				}
				const uint32_t blue = *gl_enhanced_nightvision ? uint32_t(3 * l / 4) : uint32_t(l);
				modulation = 0xff000000u | uint32_t(l) << 16 | uint32_t(l) << 8 | blue;
			}
			else if (cls->IsDescendantOf(nameLightAmp) && *gl_enhanced_nightvision)
				modulation = 0xff68ff68u;
		}
		return modulation;
	}
} // namespace

FViewBlend R_GetViewBlend(Sector *viewSector, uint32_t *modulation)
{
	FViewBlend blend;
	if (modulation != nullptr) *modulation = 0xffffffffu;
	const player_t *console =
	    consoleplayer >= 0 && consoleplayer < MAXPLAYERS ? &players[consoleplayer] : nullptr;
	AActor *camera = console != nullptr ? console->camera : nullptr;
	const player_t *player = camera != nullptr ? camera->player : nullptr;
	// A fixed colour map or light (invulnerability, light amplification) replaces the tint.
	const bool tinted = player == nullptr || (player->fixedcolormap == -1 && player->fixedlightlevel == -1 &&
	                                          player->extralight != int32_t(0x80000000u));
	if (tinted && viewSector != nullptr)
	{
		const DVector3 &eye = ScreenViewpoint.Pos;
		uint32_t t = R_SectorTint(viewSector, eye.X, eye.Y, eye.Z);
		if (t != 0 && (t & 0xff000000u) == 0 && ColourMapsBecomeTints()) t = R_ColormapBlendColor(t);
		const uint32_t a = t >> 24;
		if (a == 255)
		{
			if ((t & 0xffffff) != 0 && modulation != nullptr) *modulation = t;
		}
		else if (a != 0)
			AddColour(blend, t, float(int(float(a) * *underwater_fade_scalar)) / 255);
	}
	if (player != nullptr && player->fixedcolormap == -1 && player->fixedlightlevel != -1 &&
	    modulation != nullptr)
		*modulation = NightVisionModulation(player, *modulation);
	if (player != nullptr) AddPlayerBlends(player, blend, 175, 0.5f);
	const player_t *scripted = player != nullptr ? player : console;
	if (scripted != nullptr && scripted->BlendA > 0)
		AddBlend(blend, scripted->BlendR, scripted->BlendG, scripted->BlendB, scripted->BlendA);
	blend.r = std::clamp(blend.r * 255, 0.0f, 255.0f);
	blend.g = std::clamp(blend.g * 255, 0.0f, 255.0f);
	blend.b = std::clamp(blend.b * 255, 0.0f, 255.0f);
	return blend;
}

void R_DrawScreenBlend(Sector *viewSector)
{
	uint32_t modulation = 0xffffffffu;
	const FViewBlend blend = R_GetViewBlend(viewSector, &modulation);
	if (Screen2D == nullptr) return;
	// Legacy style 14: the view multiplied by the colour.
	if (modulation != 0xffffffffu)
		Dim(*Screen2D, modulation | 0xff000000u, 0, 0, Screen2D->Width, Screen2D->Height, 1.0f, 14);
	if (blend.a <= 0) return;
	const uint32_t colour =
	    0xff000000u | uint32_t(blend.r) << 16 | uint32_t(blend.g) << 8 | uint32_t(blend.b);
	// Legacy style 6: blended by the colour's alpha.
	Dim(*Screen2D, colour, 0, 0, Screen2D->Width, Screen2D->Height, blend.a, 6);
}
