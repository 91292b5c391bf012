// Light levels and colours of the hardware scene. The dark modes brighten nothing: below 192 a
// level falls off faster, as the classic renderer's diminishing light makes rooms look.
#include "rendering/hardware/hw_lighting.h"

#include <algorithm>
#include <cmath>

#include "common/console/c_cvars.h"
#include "common/rendering/hw_renderstate.h"
#include "gamedata/mapinfo/levelinfo.h"
#include "records/levellocals.h"

namespace
{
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
	// Reached only without a level: gl_maplightmode wins unless it is -1, then the user's choice
	// counts, where 1 gives mode 8, 2 gives 16 and anything else 2.
	const int map = IntVariable("gl_maplightmode", -1);
	if (map != -1) return map;
	const int user = IntVariable("gl_lightmode", 1);
	return user == 1 ? 8 : user == 2 ? 16 : 2;
}

int R_ComputeLightLevel(int mode, int level, int rel, bool weapon, int blend)
{
	// A level of 0 or less stays black whatever rel adds; above that the result is at least 1.
	if (level <= 0) return 0;
	const bool dark = mode == 2 || mode == 3 || (R_IsSoftwareLightMode(mode) && blend > 0);
	int light;
	if (dark && level < 192 && !weapon)
	{
		if (level <= 100)
			light = (level + rel) / 5;
		else
		{
			// Level 101 gives 192 - 91 * 1.87, rounded to 22, close to the 20 that level 100 gets
			// above, so the two slopes nearly meet. Under 20 the shortfall counts a fifth: with
			// rel -12, 22 becomes 10 and then 18.
			light = int(std::nearbyint(192.0 - (192 - level) * 1.87)) + rel;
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
		// The light is not multiplied in here: R_ApplySurfaceColor passes it in LightLevel for
		// just this case.
		if (R_IsSoftwareLightMode(mode)) return color;
		out[0] = r * light / 255, out[1] = g * light / 255, out[2] = b * light / 255;
	}
	else
	{
		const int channel[3] = {r, g, b};
		// Blend weighs the colour against plain light: light 100, blend 51 and channel 200 give
		// (20400 + 10200) / 255 = 120.
		for (int i = 0; i < 3; i++)
			out[i] = (light * (255 - blend) + blend * channel[i]) / 255;
	}
	return 0xff000000u | uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | uint32_t(out[2]);
}

void R_ApplySurfaceColor(FRenderState &state, int mode, int lightlevel, int rel, bool fullbright, float alpha,
                         uint32_t lightColor, int desaturation, int blend, bool weapon)
{
	if (fullbright)
	{
		state.mSurfaceUniforms.DesaturationFactor = 0;
		state.SetColor(1, 1, 1, alpha);
		state.mSurfaceUniforms.LightLevel = R_IsSoftwareLightMode(mode) ? 1.0f : -1.0f;
		return;
	}
	const int light = R_ComputeLightLevel(mode, lightlevel, rel, weapon, blend);
	const uint32_t c = R_ComputeLightColor(mode, light, lightColor, blend);
	state.SetColor(float((c >> 16) & 0xff) / 255, float((c >> 8) & 0xff) / 255, float(c & 0xff) / 255, alpha);
	state.mSurfaceUniforms.DesaturationFactor = float(desaturation) / 255;
	// Set to a real level only when the colour above carries no light, or the light would count
	// twice. It uses the unscaled level plus rel, not `light`.
	state.mSurfaceUniforms.LightLevel =
	    R_IsSoftwareLightMode(mode) && blend == 0 ? float(std::clamp(lightlevel + rel, 0, 255)) / 255 : -1.0f;
}
