// The render-style checks (see renderstyles.h).
#include "framework/textures/renderstyles.h"

#include <algorithm>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/objects/serializer.h"

CVAR(Int, r_drawfuzz, 1, CVF_Archive, "0: fuzzy things translucent (with r_drawtrans), 1: fuzz, 2: shadow");
CVAR(Int, r_vanillatrans, 0, CVF_Archive,
     "draw things opaque as the original games did: 0 never, 1 always, 2 and 3 by the loaded files");

bool VanillaTranslucencyInEffect = false;
uint32_t RendererCapabilityFlags = 0;

namespace
{
	constexpr uint8_t OP_NONE = 0, OP_ADD = 1, OP_REVSUB = 3;
	constexpr uint8_t FACTOR_ZERO = 0, FACTOR_ONE = 1, FACTOR_SRCALPHA = 2, FACTOR_INVSRCALPHA = 3;
	constexpr uint8_t FLAG_ALPHA1 = 2;

	// Starts true so that the first R_CheckVanillaTranslucency call does the scan.
	bool TranslucencyScanPending = true;
	bool HaveDehacked = false, HaveDecorate = false;

	// A variable that is not found yields the fallback.
	int SettingInt(const char *name, int fallback)
	{
		const FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : fallback;
	}
} // namespace

double GetBlendFactor(int factor, double alpha)
{
	switch (factor)
	{
	case FACTOR_ZERO:
		return 0;
	case FACTOR_ONE:
		return 1;
	case FACTOR_SRCALPHA:
		return alpha;
	case FACTOR_INVSRCALPHA:
		return 1 - alpha;
	default:
		return 0.5;
	}
}

// Weighs the source first, then the destination. Source alpha paired with one minus alpha, at
// alpha 0, adds nothing and multiplies the destination by 1, so it is invisible; at 0.5 the source
// counts and the answer is true at once.
bool IsVisible(const FBlendStyle &style, double alpha)
{
	if (style.BlendOp == OP_NONE) return false;
	// Operations other than adding and reverse subtraction are not analysed and count as visible.
	if (style.BlendOp != OP_ADD && style.BlendOp != OP_REVSUB) return true;
	// With this flag alpha is taken as 1, so a source factor of one minus alpha weighs 0.
	if (style.Flags & FLAG_ALPHA1)
	{
		if (style.SrcAlpha == FACTOR_SRCALPHA) return true;
		alpha = 1;
	}
	else
	{
		alpha = std::clamp(alpha, 0.0, 1.0);
	}
	const uint8_t src = style.SrcAlpha;
	if ((src == FACTOR_SRCALPHA && alpha != 0) || (src == FACTOR_INVSRCALPHA && 1 - alpha != 0) ||
	    (src != FACTOR_ZERO && src != FACTOR_SRCALPHA && src != FACTOR_INVSRCALPHA))
		return true;
	// The source adds nothing: only what happens to the destination can show.
	switch (style.DestAlpha)
	{
	// A zero factor wipes what was on screen, which shows even when the source adds nothing.
	case FACTOR_ZERO:
		return true;
	case FACTOR_ONE:
		return false;
	case FACTOR_SRCALPHA:
		return alpha != 1;
	case FACTOR_INVSRCALPHA:
		return 1 - alpha != 1;
	default:
		return true;
	}
}

void CheckFuzz(FBlendStyle &style)
{
	// Every glyph of a text passes here: the settings are looked up only for the operations
	// that read them.
	if (style.BlendOp < 5 || style.BlendOp > 7) return;
	const int fuzz = SettingInt("r_drawfuzz", 1);
	const bool translucent = SettingInt("r_drawtrans", 1) != 0 && fuzz == 0;
	// Indexed by operation minus 5, so 6 becomes 2. No result falls within 5..7, so a style
	// already resolved passes through unchanged.
	static constexpr uint8_t Translucent[3] = {1, 2, 3};
	style.BlendOp = translucent ? Translucent[style.BlendOp - 5] : fuzz == 2 ? 8 : 4;
}

void R_MarkTranslucencyCheckNeeded()
{
	TranslucencyScanPending = true;
}

bool R_CheckVanillaTranslucency()
{
	// The scan runs whatever the mode is, so changing r_vanillatrans later needs no new one.
	if (TranslucencyScanPending)
	{
		TranslucencyScanPending = false;
		// An add-on written in the script language means what it draws.
		int last = 0;
		// Both calls share last, so the second search continues after the first hit and succeeds
		// only with another lump.
		const bool ownScripts =
		    fileSystem.FindLump("KSCRIPT", &last) >= 0 && fileSystem.FindLump("KSCRIPT", &last) >= 0;
		HaveDehacked = !ownScripts && fileSystem.CheckNumForName("DEHACKED") >= 0;
		HaveDecorate = !ownScripts && fileSystem.CheckNumForName("DECORATE") >= 0;
	}
	const int mode = r_vanillatrans != nullptr ? *r_vanillatrans : 0;
	if (mode == 0) return false;
	if (mode == 1) return true;
	if (HaveDehacked || HaveDecorate) return HaveDehacked;
	return mode == 3;
}
