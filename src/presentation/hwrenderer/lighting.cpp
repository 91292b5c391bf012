// Light levels and colours of the hardware scene. The dark modes brighten nothing: below 192 a
// level falls off faster, as the classic renderer's diminishing light makes rooms look.
#include "presentation/hwrenderer/lighting.h"

#include <algorithm>
#include <cmath>

#include "framework/console/cvars.h"
#include "framework/rendering/renderstate.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/mapgeometry.h"

// R_DistanceFog reads only the tables made from this value, so a change has no effect on fog until
// they are rebuilt. Before the first rebuild they hold zeros, which means no distance fog.
CUSTOM_CVAR(Int, gl_distfog, 70, CVF_Archive | CVF_GlobalConfig, nullptr)
{
	R_RebuildDistanceFogTables();
}
EXTERN_CVAR(Int, gl_fogmode);

namespace
{
	// The first index is 0 for light mode 0 and 1 for the other modes that use a table; the second
	// is the light level.
	float DistanceFogTables[2][256];
	constexpr uint32_t LevelHasFadeTable = 0x8;

	// The light-mode CVars belong to the game rules; read by name.
	int IntVariable(const char *name, int fallback)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : fallback;
	}
} // namespace

int R_HardwareLightMode(const FLevelLocals *level)
{
	// The level's own question, which only reads it.
	if (level != nullptr) return const_cast<FLevelLocals *>(level)->GetLightMode(true);
	// Without a level, the map's variable goes before the user's choice, and -1 means that it sets
	// nothing.
	const int map = IntVariable("gl_maplightmode", -1);
	if (map != -1) return map;
	const int user = IntVariable("gl_lightmode", 1);
	// The user's setting is a choice, not a mode: 1 gives mode 8, 2 gives mode 16 and anything
	// else mode 2.
	return user == 1 ? 8 : user == 2 ? 16 : 2;
}

// A level of 0 or less stays 0 whatever `rel` adds; any other result is kept from 1 to 255, so 0
// marks only a surface without light.
int R_ComputeLightLevel(int mode, int level, int rel, bool weapon, int blend)
{
	if (level <= 0) return 0;
	const bool dark = mode == 2 || mode == 3 || (R_IsSoftwareLightMode(mode) && blend > 0);
	int light;
	// The two dark slopes nearly meet: level 100 gives 20 and level 101 gives 22. Level 150 gives
	// 113, and from 192 up the level is kept.
	if (dark && level < 192 && !weapon)
	{
		if (level <= 100)
			light = (level + rel) / 5;
		else
		{
			light = int(std::nearbyint(192.0 - (192 - level) * 1.87)) + rel;
			// Below 20 the fall is slowed to a fifth: level 101 with `rel` -10 comes to 12 and is
			// raised to 19.
			if (light < 20) light = 20 + (light - 20) / 5;
		}
	}
	else
		light = level + rel;
	return std::clamp(light, 1, 255);
}

uint32_t R_ComputeLightColor(int mode, int light, uint32_t color, int blend)
{
	const int r = int((color >> 16) & 0xff), g = int((color >> 8) & 0xff), b = int(color & 0xff);
	int out[3];
	if (blend == 0)
	{
		// The colour goes out unlit here, because R_ApplySurfaceColor passes the light on
		// separately in LightLevel for this case.
		if (R_IsSoftwareLightMode(mode)) return color;
		out[0] = r * light / 255, out[1] = g * light / 255, out[2] = b * light / 255;
	}
	else
	{
		const int channel[3] = {r, g, b};
		// `blend` mixes from grey light at 0 to the pure colour at 255, where the light no longer
		// counts: light 128, blend 128 and channel 200 give 164.
		for (int i = 0; i < 3; i++)
			out[i] = (light * (255 - blend) + blend * channel[i]) / 255;
	}
	return 0xff000000u | uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | uint32_t(out[2]);
}

bool HW_BandFogApplies(const FLightListEntry &band)
{
	return band.caster != nullptr && (band.caster->flags & FF_FADEWALLS) &&
	       (band.extra_colormap.FadeColor & 0xffffff) != 0;
}

void HW_TakeBandLight(const FLightListEntry &band, const Sector *real, int &lightlevel,
                      SectorColormap &colormap)
{
	// A band that points at the real sector's own light level brings nothing new, so the caller's
	// value stays; it may differ from the real sector's. Hence the comparison of addresses, not of
	// values.
	if (band.p_lightlevel != nullptr && (real == nullptr || band.p_lightlevel != &real->lightlevel))
		lightlevel = std::clamp(int(*band.p_lightlevel), 0, 255);
	colormap.LightColor = band.extra_colormap.LightColor;
	colormap.Desaturation = band.extra_colormap.Desaturation;
	colormap.BlendFactor = band.extra_colormap.BlendFactor;
	// Without fog of its own the band leaves the surface its fade colour and density, while light
	// colour, desaturation and blend are always taken.
	if (HW_BandFogApplies(band))
	{
		colormap.FadeColor = band.extra_colormap.FadeColor;
		colormap.FogDensity = band.extra_colormap.FogDensity;
	}
}

void R_ApplySurfaceColor(FRenderState &state, int mode, int lightlevel, int rel, bool fullbright, float alpha,
                         uint32_t lightColor, int desaturation, int blend, bool weapon)
{
	if (fullbright)
	{
		// Sector colour, desaturation and light are all left out; only the alpha gets through.
		state.mSurfaceUniforms.DesaturationFactor = 0;
		state.SetColor(1, 1, 1, alpha);
		state.mSurfaceUniforms.LightLevel = R_IsSoftwareLightMode(mode) ? 1.0f : -1.0f;
		return;
	}
	const int light = R_ComputeLightLevel(mode, lightlevel, rel, weapon, blend);
	const uint32_t c = R_ComputeLightColor(mode, light, lightColor, blend);
	state.SetColor(float((c >> 16) & 0xff) / 255, float((c >> 8) & 0xff) / 255, float(c & 0xff) / 255, alpha);
	state.mSurfaceUniforms.DesaturationFactor = float(desaturation) / 255;
	// The plain level is passed on only where the colour was left unlit, so light is not applied
	// twice: 160 with `rel` 16 gives 176 / 255. Elsewhere -1 says that the colour already carries
	// it.
	state.mSurfaceUniforms.LightLevel =
	    R_IsSoftwareLightMode(mode) && blend == 0 ? float(std::clamp(lightlevel + rel, 0, 255)) / 255 : -1.0f;
}

// Fog thins as the light level rises. At the default of 70 the first table falls from 105 at level
// 0 to 35 at 164 and to 0 at 230; the second falls from 227 at level 0 to 42 at 127, drops to 7 at
// 128 and ends at 216. The divisions between integers round down.
void R_RebuildDistanceFogTables()
{
	const int c = *gl_distfog;
	for (int i = 0; i < 256; i++)
	{
		if (i < 164)
			DistanceFogTables[0][i] = float((c >> 1) + (164 - i) * c / 164);
		else if (i < 230)
			DistanceFogTables[0][i] = float((c >> 1) - (i - 164) * (c >> 1) / 66);
		else
			DistanceFogTables[0][i] = 0;
		if (i < 128)
			DistanceFogTables[1][i] = float((c >> 1) + (128 - i) * c / 48) + 6.0f;
		else if (i < 216)
			DistanceFogTables[1][i] = (216.0f - float(i)) / 88.0f * float(c) / 10.0f;
		else
			DistanceFogTables[1][i] = 0;
	}
}

float R_DistanceFog(int table, int lightlevel)
{
	// Levels outside 0 to 255 take the nearest end, which also keeps the index inside the table.
	return DistanceFogTables[table != 0 ? 1 : 0][std::clamp(lightlevel, 0, 255)];
}

namespace
{
	bool OutsideFogActive(const FLevelLocals *level, uint32_t &colour)
	{
		// `colour` is not written on this path, so callers set it beforehand and use it only when
		// the answer is true.
		if (level == nullptr || level->outsidefogdensity == 0 || level->info == nullptr) return false;
		colour = level->info->outsidefog;
		return (colour >> 24) < 0xff;
	}
} // namespace

// The first rule that applies wins: mode 4, the sector's density, the outside fog, the level's
// density, then one derived from the light level. Black fog skips the middle ones and gets either
// none or the distance table.
float R_ComputeFogDensity(const FLevelLocals *level, int mode, int lightlevel, uint32_t fogcolor,
                          int sectordensity, int blend)
{
	// Turned into mode 2, a blended surface gets past the test for modes 8 and 16 below and can
	// reach the distance table.
	if (R_IsSoftwareLightMode(mode) && blend > 0) mode = 2;
	if (mode == 4) return level != nullptr && level->fogdensity != 0 ? float(level->fogdensity) : 18.0f;
	if (sectordensity != 0) return float(sectordensity);
	if ((fogcolor & 0xffffff) != 0)
	{
		uint32_t outside = 0;
		if (OutsideFogActive(level, outside) && (outside & 0xffffff) == (fogcolor & 0xffffff))
			return float(level->outsidefogdensity);
		if (level != nullptr && level->fogdensity != 0) return float(level->fogdensity);
		if (lightlevel < 0) return 255;
		// Darker sectors have thicker fog: level 200 gives 55, level 240 is held at 30, and from
		// 248 up there is none.
		if (lightlevel <= 247) return float(std::max(30, 255 - lightlevel));
		return 0;
	}
	// A level that asks for no light fade (MAPINFO "nolightfade") keeps its far walls as bright
	// as its near ones: black fog has no distance fade there.
	if (mode == 8 || mode == 16 || (level != nullptr && (level->flags3 & LEVEL3_NOLIGHTFADE))) return 0;
	return R_DistanceFog(mode == 0 ? 0 : 1, lightlevel);
}

// A boundary is needed where the front sector has fog and the back one has none. The tests repeat
// the rules of R_ComputeFogDensity, such as the limit of 247, and have to change along with them.
bool R_HasFogBoundary(const FLevelLocals *level, const Sector *front, const Sector *back, int mode)
{
	if (front == back || front == nullptr || back == nullptr) return false;
	const uint32_t f = front->Colormap.FadeColor, b = back->Colormap.FadeColor;
	if ((f & 0xffffff) == 0) return false;
	uint32_t outside = 0;
	const bool active = OutsideFogActive(level, outside);
	const bool levelDensity = level != nullptr && level->fogdensity != 0;
	bool decided = false;
	if ((f >> 24) == 0)
	{
		if (active && (outside & 0xffffff) == (f & 0xffffff))
		{
			// The back sector has fog as well, so the view does not pass from fog into clear air.
			if ((b & 0xffffff) != 0 && ((b & 0xffffff) == (outside & 0xffffff) || levelDensity || mode == 4 ||
			                            back->lightlevel <= 247))
				return false;
			// The test of the back sector has just been made, so the one below is skipped.
			decided = true;
		}
		else if (!levelDensity && mode != 4 && front->lightlevel > 247)
			return false;
	}
	// For a front fog not settled above, a back sector that is foggy by any of these rules again
	// means no boundary.
	if (!decided && (b & 0xffffff) != 0)
	{
		if ((active && (b & 0xffffff) == (outside & 0xffffff)) || levelDensity || mode == 4 ||
		    back->lightlevel <= 247)
			return false;
	}
	const int sky = TextureService->SkyFlat();
	return !(front->GetTexture(SECTOR_CEILING).GetIndex() == sky &&
	         back->GetTexture(SECTOR_CEILING).GetIndex() == sky);
}

// Call this after R_ApplySurfaceColor: the bright fog case at the end raises LightLevel, which
// that function would otherwise overwrite.
void R_ApplySurfaceFog(FRenderState &state, const FLevelLocals *level, int mode, int lightlevel, int rel,
                       bool fullbright, const SectorColormap *colormap, bool additive, bool inSkybox)
{
	uint32_t colour = 0;
	float density = 0;
	// The level's flag overrides sector fog and applies to fullbright surfaces too, which get no
	// fog in the other branch.
	if (level != nullptr && (level->flags & LevelHasFadeTable))
	{
		colour = 0x808080;
		density = inSkybox ? 105.0f : 70.0f;
	}
	else if (colormap != nullptr && !fullbright)
	{
		colour = colormap->FadeColor & 0xffffff;
		density =
		    R_ComputeFogDensity(level, mode, lightlevel, colour, colormap->FogDensity, colormap->BlendFactor);
		if (inSkybox) density *= 1.5f;
	}
	if (density == 0 || *gl_fogmode == 0)
	{
		state.SetFog(0, 0);
		for (float &c : state.mSurfaceUniforms.FogColor)
			c = 0;
		state.mSurfaceUniforms.FogDensity = -0.0f;
		return;
	}
	float factor = 1.0f, distance = 0.0f;
	const int blend = colormap != nullptr ? colormap->BlendFactor : 0;
	const bool black = colour == 0;
	// Black fog in the dark modes makes near surfaces brighter than their darkened level. Level
	// 128 is darkened to 72, so the factor is (128 / 72 - 1) * 0.75 + 1, about 1.58, over a
	// distance of 256; level 48 gives 8.25 over 192.
	if ((mode == 2 && black) || (R_IsSoftwareLightMode(mode) && blend > 0 && black))
	{
		const int l = R_ComputeLightLevel(mode, lightlevel, rel, false, blend);
		// A light of 0 would divide by zero, so the neutral factor stays.
		if (l > 0)
		{
			const int o = lightlevel;
			const int r = std::max(o, 96);
			factor = (float(r) / float(l) - 1.0f) * 0.75f + 1.0f;
			distance = o < 96 ? 128.0f + float(o) * 256.0f / 96.0f * 0.5f : 256.0f;
			// Where the level was not darkened, as at 192 with no `rel`, there is nothing to
			// brighten near the eye.
			if (factor == 1.0f) distance = 0;
		}
	}
	else if (mode == 5)
	{
		factor = 0.2f * density;
		distance = 1.0f / 31.0f;
	}
	state.mSurfaceUniforms.LightFactor = factor;
	state.mSurfaceUniforms.LightDist = distance;
	// An additive surface is added to a picture that already has its fog, so its own fog fades to
	// black; the fog colour would be added twice.
	const uint32_t shown = additive ? 0 : colour;
	state.SetFog(shown, 1);
	state.mSurfaceUniforms.FogColor[0] = float((shown >> 16) & 0xff) / 255.0f;
	state.mSurfaceUniforms.FogColor[1] = float((shown >> 8) & 0xff) / 255.0f;
	state.mSurfaceUniforms.FogColor[2] = float(shown & 0xff) / 255.0f;
	state.mSurfaceUniforms.FogColor[3] = 0;
	if (density >= 0) state.mSurfaceUniforms.FogDensity = density * -2.2542063e-5f;
	// A level's bright fog lights what it covers in the software-style modes, as the classic
	// renderer's fog colour maps do: the surface keeps its full light and only the fog dims it.
	if (R_IsSoftwareLightMode(mode) && colormap != nullptr && colormap->BlendFactor == 0 &&
	    level != nullptr && level->brightfog > 0 && colour != 0)
		state.mSurfaceUniforms.LightLevel = 1.0f;
}

void HW_SetAddColor(FRenderState &state, uint32_t rgb)
{
	float *add = state.mSurfaceUniforms.AddColor;
	add[0] = float((rgb >> 16) & 0xff) / 255;
	add[1] = float((rgb >> 8) & 0xff) / 255;
	add[2] = float(rgb & 0xff) / 255;
	// The fourth value says whether there is anything to add.
	add[3] = (rgb & 0xffffff) != 0 ? 1.0f : 0.0f;
}

namespace
{
	void SetRGB(float *out, uint32_t rgb, float scale = 1.0f / 255)
	{
		out[0] = float((rgb >> 16) & 0xff) * scale;
		out[1] = float((rgb >> 8) & 0xff) * scale;
		out[2] = float(rgb & 0xff) * scale;
	}
} // namespace

// Each call replaces the colours left by the surface before. Clearing ObjectColor2 also ends any
// gradient, so HW_SetSurfaceGradient has to come after this.
void HW_SetSurfaceColors(FRenderState &state, uint32_t tint, uint32_t add, const TextureColorization *effect)
{
	SurfaceUniforms &u = state.mSurfaceUniforms;
	SetRGB(u.ObjectColor, tint);
	u.ObjectColor[3] = 1.0f;
	std::fill(u.ObjectColor2, u.ObjectColor2 + 4, 0.0f);
	HW_SetAddColor(state, add);
	if (effect == nullptr || effect->Mode() == 0)
	{
		// Mode 0 switches the colorization off; the other texture values are not cleared and keep
		// what an earlier surface set.
		u.TextureAddColor[3] = 0;
		return;
	}
	SetRGB(u.TextureAddColor, effect->AddColor);
	u.TextureAddColor[3] = float(effect->Mode());
	// The modulation's top byte scales it: 1 keeps the colour as it stands.
	SetRGB(u.TextureModulateColor, effect->ModulateColor, float(effect->ModulateColor >> 24) / 255);
	u.TextureModulateColor[3] = effect->Desaturation;
	SetRGB(u.TextureBlendColor, effect->BlendColor);
	// The top byte of the blend colour becomes its strength, from 0 to 1.
	u.TextureBlendColor[3] = float(effect->BlendColor >> 24) / 255;
}

// The fourth value of 1 marks the gradient as present, against the 0 from HW_SetSurfaceColors.
// Both planes are expected in the layout of HW_PackPlane.
void HW_SetSurfaceGradient(FRenderState &state, uint32_t lower, const float top[4], const float bottom[4])
{
	SurfaceUniforms &u = state.mSurfaceUniforms;
	SetRGB(u.ObjectColor2, lower);
	u.ObjectColor2[3] = 1.0f;
	std::copy(top, top + 4, u.GradientTopPlane);
	std::copy(bottom, bottom + 4, u.GradientBottomPlane);
}

void HW_ResetSurfaceColors(FRenderState &state)
{
	// White leaves the texels as they are when multiplied, and black adds nothing.
	HW_SetSurfaceColors(state, 0xffffff, 0, nullptr);
}

// The third value is negiC, not the normal's Z, so a height follows without a division as (X * x +
// Y * y + D) * negiC. A level ceiling at 128 packs as 0, 0, 1, 128.
void HW_PackPlane(const Secplane &plane, float packed[4])
{
	packed[0] = float(plane.normal.X);
	packed[1] = float(plane.normal.Y);
	packed[2] = float(plane.negiC);
	packed[3] = float(plane.D);
}
