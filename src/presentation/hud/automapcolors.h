// The automap's colour roles, the three fixed family sets, the user's colour variables in their
// full-screen and overlay groups, the MAPINFO sets and the choice of the active set each frame.
#pragma once

#include <cstdint>

class FScriptScanner;

enum EAutomapColor
{
	AMC_Background,
	AMC_YourColor,
	AMC_WallColor,
	AMC_TwoSidedWallColor,
	AMC_FloorDiffWallColor,
	AMC_CeilingDiffWallColor,
	AMC_ExtraFloorWallColor,
	AMC_ThingColor,
	AMC_ThingColor_Item,
	AMC_ThingColor_CountItem,
	AMC_ThingColor_Monster,
	AMC_ThingColor_NocountMonster,
	AMC_ThingColor_Friend,
	AMC_SpecialWallColor,
	AMC_SecretWallColor,
	AMC_GridColor,
	AMC_XHairColor,
	AMC_NotSeenColor,
	AMC_LockedColor,
	AMC_IntraTeleportColor,
	AMC_InterTeleportColor,
	AMC_SecretSectorColor,
	AMC_UnexploredSecretColor,
	AMC_PortalColor,
	AMC_AlmostBackgroundColor,
	AMC_Count
};

struct FAutomapColorSet
{
	uint32_t colors[AMC_Count] = {};
	bool showlocks = false;
	uint8_t unused = 0;
	bool defined = false;
};

// The set the current frame draws with, and the two sets MAPINFO blocks define.
extern FAutomapColorSet AutomapActiveColors;
extern FAutomapColorSet AutomapMapinfoColors;
extern FAutomapColorSet AutomapMapinfoOverlayColors;

// The key of role `index` in a MAPINFO block (`WallColor`, ...), or null past the roles.
const char *AM_ColorKeyName(int index);
// A fixed family set: 0 Doom, 1 Strife, 2 Raven.
FAutomapColorSet AM_FamilyColorSet(int family);
// Each colour byte moved 16 toward the middle, opaque: the arrow of a partly invisible player.
uint32_t AM_AlmostBackground(uint32_t rgb);
// Fills the active set for a frame of the overlay or of the full-screen map.
void AM_SelectColorSet(bool overlay);
// Puts the normal group, then the overlay group, of colour variables back to their defaults.
void AM_RestoreColors();
void AM_ClearMapinfoColors();
// Reads one MAPINFO block, the scanner standing after its keyword, into the normal or overlay
// set; faults are the scanner's script errors.
void AM_ParseAutomapColors(FScriptScanner &sc, bool overlay);
