// The automap's colour sets: the fixed family tables, the colour variables, the MAPINFO blocks
// and the per-frame choice between them.
#include "presentation/hud/automapcolors.h"

#include "framework/console/cvars.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/textureservice.h"

// Only the full-screen map consults this, and only when no honoured MAPINFO set is defined. 1 to 3
// pick a row of FamilyTables, and 0 or any number outside that range falls through to the colour
// variables below.
CVAR(Int, am_colorset, 0, CVF_Archive, "automap colour set: 0 own colours, 1 Doom, 2 Strife, 3 Raven");
// Tested when a set is chosen, not when a block is parsed. The parsed sets therefore survive
// switching this off, and come back at the next AM_SelectColorSet after it is switched on again.
CVAR(Bool, am_customcolors, true, CVF_Archive, "automap honours MAPINFO colours");

// Values are 0xRRGGBB without alpha; FromVariables adds the opaque top byte. The background, grid
// and centre dot have no overlay twin, so changing one of those three alters both groups.
CVAR(Color, am_backcolor, 0x6c5440, CVF_Archive, "automap background");
CVAR(Color, am_yourcolor, 0xfce8d8, CVF_Archive, "automap arrow of the player");
CVAR(Color, am_wallcolor, 0x2c1808, CVF_Archive, "automap one-sided walls");
CVAR(Color, am_tswallcolor, 0x888888, CVF_Archive, "automap two-sided lines without a step");
CVAR(Color, am_fdwallcolor, 0x887058, CVF_Archive, "automap floor steps");
CVAR(Color, am_cdwallcolor, 0x4c3820, CVF_Archive, "automap ceiling steps");
CVAR(Color, am_efwallcolor, 0x665555, CVF_Archive, "automap 3D-floor differences");
CVAR(Color, am_thingcolor, 0xfcfcfc, CVF_Archive, "automap things");
CVAR(Color, am_thingcolor_item, 0xfcfcfc, CVF_Archive, "automap pickups");
CVAR(Color, am_thingcolor_citem, 0xfcfcfc, CVF_Archive, "automap counted pickups");
CVAR(Color, am_thingcolor_monster, 0xfcfcfc, CVF_Archive, "automap counted monsters");
CVAR(Color, am_thingcolor_ncmonster, 0xfcfcfc, CVF_Archive, "automap other monsters");
CVAR(Color, am_thingcolor_friend, 0xfcfcfc, CVF_Archive, "automap friends");
CVAR(Color, am_specialwallcolor, 0xffffff, CVF_Archive, "automap trigger lines");
CVAR(Color, am_secretwallcolor, 0x000000, CVF_Archive, "automap secret lines");
CVAR(Color, am_gridcolor, 0x8b5a2b, CVF_Archive, "automap grid");
CVAR(Color, am_xhaircolor, 0x808080, CVF_Archive, "automap centre dot");
CVAR(Color, am_notseencolor, 0x6c6c6c, CVF_Archive, "automap lines the computer map reveals");
CVAR(Color, am_lockedcolor, 0x007800, CVF_Archive, "automap locked doors");
CVAR(Color, am_intralevelcolor, 0x0000ff, CVF_Archive, "automap teleporters");
CVAR(Color, am_interlevelcolor, 0xff0000, CVF_Archive, "automap exits");
CVAR(Color, am_secretsectorcolor, 0xff00ff, CVF_Archive, "automap found secret sectors");
CVAR(Color, am_unexploredsecretcolor, 0xff00ff, CVF_Archive, "automap undiscovered secret sectors");
CVAR(Color, am_portalcolor, 0x404040, CVF_Archive, "automap lines of other portal groups");

CVAR(Color, am_ovyourcolor, 0xfce8d8, CVF_Archive, "overlay arrow of the player");
CVAR(Color, am_ovwallcolor, 0x00ff00, CVF_Archive, "overlay one-sided walls");
CVAR(Color, am_ovotherwallscolor, 0x008844, CVF_Archive, "overlay two-sided lines without a step");
CVAR(Color, am_ovfdwallcolor, 0x008844, CVF_Archive, "overlay floor steps");
CVAR(Color, am_ovcdwallcolor, 0x008844, CVF_Archive, "overlay ceiling steps");
CVAR(Color, am_ovefwallcolor, 0x008844, CVF_Archive, "overlay 3D-floor differences");
CVAR(Color, am_ovthingcolor, 0xe88800, CVF_Archive, "overlay things");
CVAR(Color, am_ovthingcolor_item, 0xe88800, CVF_Archive, "overlay pickups");
CVAR(Color, am_ovthingcolor_citem, 0xe88800, CVF_Archive, "overlay counted pickups");
CVAR(Color, am_ovthingcolor_monster, 0xe88800, CVF_Archive, "overlay counted monsters");
CVAR(Color, am_ovthingcolor_ncmonster, 0xe88800, CVF_Archive, "overlay other monsters");
CVAR(Color, am_ovthingcolor_friend, 0xe88800, CVF_Archive, "overlay friends");
CVAR(Color, am_ovspecialwallcolor, 0xffffff, CVF_Archive, "overlay trigger lines");
CVAR(Color, am_ovsecretwallcolor, 0x008844, CVF_Archive, "overlay secret lines");
CVAR(Color, am_ovunseencolor, 0x00226e, CVF_Archive, "overlay lines the computer map reveals");
CVAR(Color, am_ovlockedcolor, 0x008844, CVF_Archive, "overlay locked doors");
CVAR(Color, am_ovtelecolor, 0xffff00, CVF_Archive, "overlay teleporters");
CVAR(Color, am_ovinterlevelcolor, 0xffff00, CVF_Archive, "overlay exits");
CVAR(Color, am_ovsecretsectorcolor, 0x00ffff, CVF_Archive, "overlay found secret sectors");
CVAR(Color, am_ovunexploredsecretcolor, 0x00ffff, CVF_Archive, "overlay undiscovered secret sectors");
CVAR(Color, am_ovportalcolor, 0x004022, CVF_Archive, "overlay lines of other portal groups");

// Rewritten in place by every AM_SelectColorSet call. Its `defined` flag is never set here,
// because both ways of filling it leave that field alone.
FAutomapColorSet AutomapActiveColors;
// This set and the overlay one are filled by AM_ParseAutomapColors and are ignored while `defined`
// is false. The two are independent: a block for one does not make the other count.
FAutomapColorSet AutomapMapinfoColors;
FAutomapColorSet AutomapMapinfoOverlayColors;

namespace
{
	// Indexed by EAutomapColor, so the order must match the enum exactly. A role added to the enum
	// without a string here would leave a null pointer at the end, which the parser would then
	// hand to CompareNoCase.
	const char *const ColorKeys[AMC_Count] = {"Background",
	                                          "YourColor",
	                                          "WallColor",
	                                          "TwoSidedWallColor",
	                                          "FloorDiffWallColor",
	                                          "CeilingDiffWallColor",
	                                          "ExtraFloorWallColor",
	                                          "ThingColor",
	                                          "ThingColor_Item",
	                                          "ThingColor_CountItem",
	                                          "ThingColor_Monster",
	                                          "ThingColor_NocountMonster",
	                                          "ThingColor_Friend",
	                                          "SpecialWallColor",
	                                          "SecretWallColor",
	                                          "GridColor",
	                                          "XHairColor",
	                                          "NotSeenColor",
	                                          "LockedColor",
	                                          "IntraTeleportColor",
	                                          "InterTeleportColor",
	                                          "SecretSectorColor",
	                                          "UnexploredSecretColor",
	                                          "PortalColor",
	                                          "AlmostBackgroundColor"};

	// The triple (1, 0, 0) stands for "no colour".
	struct FRGB
	{
		// Kept as separate bytes so that the tables read as plain triples; AM_FamilyColorSet packs
		// them into the 32-bit form used everywhere else.
		uint8_t r, g, b;
	};
	// Since the triple is recognised by its value, no family can have 1, 0, 0 as a real colour.
	// Black stays available as 0, 0, 0.
	constexpr FRGB None{1, 0, 0};

	// The first index is the family (am_colorset minus one) and the second the EAutomapColor role,
	// so rows must follow the enum's order. The last entry of each family is a literal of its own
	// and is not computed by AM_AlmostBackground: Doom's black background goes with 0x40 grey
	// here, where the function would give 0x10.
	const FRGB FamilyTables[3][AMC_Count] = {
	    // Doom
	    {{0x00, 0x00, 0x00},
	     {0xff, 0xff, 0xff},
	     {0xfc, 0x00, 0x00},
	     {0x80, 0x80, 0x80},
	     {0xbc, 0x78, 0x48},
	     {0xfc, 0xfc, 0x00},
	     {0xbc, 0x78, 0x48},
	     {0x74, 0xfc, 0x6c},
	     {0x74, 0xfc, 0x6c},
	     {0x74, 0xfc, 0x6c},
	     {0x74, 0xfc, 0x6c},
	     {0x74, 0xfc, 0x6c},
	     {0x74, 0xfc, 0x6c},
	     None,
	     None,
	     {0x4c, 0x4c, 0x4c},
	     {0x80, 0x80, 0x80},
	     {0x6c, 0x6c, 0x6c},
	     {0xfc, 0xfc, 0x00},
	     None,
	     None,
	     None,
	     None,
	     {0x10, 0x10, 0x10},
	     {0x40, 0x40, 0x40}},
	    // Strife
	    {{0x00, 0x00, 0x00},
	     {0xef, 0xef, 0x00},
	     {0xc7, 0xc3, 0xc3},
	     {0x77, 0x73, 0x73},
	     {0x37, 0x3b, 0x5b},
	     {0x77, 0x73, 0x73},
	     {0x37, 0x3b, 0x5b},
	     {0xbb, 0x3b, 0x00},
	     {0xdb, 0xab, 0x00},
	     {0xdb, 0xab, 0x00},
	     {0xfc, 0x00, 0x00},
	     {0xfc, 0x00, 0x00},
	     {0xfc, 0x00, 0x00},
	     None,
	     None,
	     {0x4c, 0x4c, 0x4c},
	     {0x80, 0x80, 0x80},
	     {0x6c, 0x6c, 0x6c},
	     {0x77, 0x73, 0x73},
	     None,
	     None,
	     None,
	     None,
	     {0x10, 0x10, 0x10},
	     {0x40, 0x40, 0x40}},
	    // Raven
	    {{0x6c, 0x54, 0x40},
	     {0xff, 0xff, 0xff},
	     {0x4b, 0x32, 0x10},
	     {0x58, 0x5d, 0x56},
	     {0xd0, 0xb0, 0x85},
	     {0x67, 0x3b, 0x1f},
	     {0xd0, 0xb0, 0x85},
	     {0xec, 0xec, 0xec},
	     {0xec, 0xec, 0xec},
	     {0xec, 0xec, 0xec},
	     {0xec, 0xec, 0xec},
	     {0xec, 0xec, 0xec},
	     {0xec, 0xec, 0xec},
	     None,
	     None,
	     {0x4b, 0x32, 0x10},
	     {0x00, 0x00, 0x00},
	     {0x00, 0x00, 0x00},
	     {0x67, 0x3b, 0x1f},
	     None,
	     None,
	     None,
	     None,
	     {0x10, 0x10, 0x10},
	     {0x50, 0x50, 0x50}},
	};
	// Same family order as FamilyTables. Of the three, only Raven turns showlocks on.
	const bool FamilyShowLocks[3] = {false, false, true};

	// The variables of roles 0..23, full-screen group then overlay group.
	FColorCVar **const NormalVars[AMC_Count - 1] = {&am_backcolor,
	                                                &am_yourcolor,
	                                                &am_wallcolor,
	                                                &am_tswallcolor,
	                                                &am_fdwallcolor,
	                                                &am_cdwallcolor,
	                                                &am_efwallcolor,
	                                                &am_thingcolor,
	                                                &am_thingcolor_item,
	                                                &am_thingcolor_citem,
	                                                &am_thingcolor_monster,
	                                                &am_thingcolor_ncmonster,
	                                                &am_thingcolor_friend,
	                                                &am_specialwallcolor,
	                                                &am_secretwallcolor,
	                                                &am_gridcolor,
	                                                &am_xhaircolor,
	                                                &am_notseencolor,
	                                                &am_lockedcolor,
	                                                &am_intralevelcolor,
	                                                &am_interlevelcolor,
	                                                &am_secretsectorcolor,
	                                                &am_unexploredsecretcolor,
	                                                &am_portalcolor};
	// Must run parallel to NormalVars, role by role. Entries 0, 15 and 16 are the same variables
	// as in that table. Both tables hold the addresses of the variable pointers, so the pointers
	// themselves are read only at the time of use, which is why FromVariables dereferences twice.
	FColorCVar **const OverlayVars[AMC_Count - 1] = {&am_backcolor,
	                                                 &am_ovyourcolor,
	                                                 &am_ovwallcolor,
	                                                 &am_ovotherwallscolor,
	                                                 &am_ovfdwallcolor,
	                                                 &am_ovcdwallcolor,
	                                                 &am_ovefwallcolor,
	                                                 &am_ovthingcolor,
	                                                 &am_ovthingcolor_item,
	                                                 &am_ovthingcolor_citem,
	                                                 &am_ovthingcolor_monster,
	                                                 &am_ovthingcolor_ncmonster,
	                                                 &am_ovthingcolor_friend,
	                                                 &am_ovspecialwallcolor,
	                                                 &am_ovsecretwallcolor,
	                                                 &am_gridcolor,
	                                                 &am_xhaircolor,
	                                                 &am_ovunseencolor,
	                                                 &am_ovlockedcolor,
	                                                 &am_ovtelecolor,
	                                                 &am_ovinterlevelcolor,
	                                                 &am_ovsecretsectorcolor,
	                                                 &am_ovunexploredsecretcolor,
	                                                 &am_ovportalcolor};

	// The parameter is a reference to an array of exactly AMC_Count - 1 entries, so a table that
	// falls out of step with the enum's size does not compile. `defined` is left as it was.
	void FromVariables(FAutomapColorSet &set, FColorCVar **const (&vars)[AMC_Count - 1])
	{
		// Stops one short because the last role has no variable. Masking to 24 bits before setting
		// the top byte makes each colour opaque whatever the variable holds there, so a variable
		// can never yield the 0 that means "no colour".
		for (int i = 0; i < AMC_Count - 1; i++)
			set.colors[i] = 0xff000000u | (uint32_t(int(**vars[i])) & 0xffffff);
		// Derived from am_backcolor for both groups, which fits because role 0 is am_backcolor in
		// both tables. With the default 0x6c5440 the result is 0xff5c4430.
		set.colors[AMC_AlmostBackgroundColor] = AM_AlmostBackground(uint32_t(int(*am_backcolor)));
		// There is no variable for this flag, so a set built from variables always has it on.
		set.showlocks = true;
	}

	// Deliberately narrower than a struct assignment: `defined` is not carried over. The parser
	// depends on that, because a family set arrives with `defined` false and a full assignment for
	// a `base` line would clear the flag it has just set, leaving the whole block ignored.
	void Copy(FAutomapColorSet &to, const FAutomapColorSet &from)
	{
		for (int i = 0; i < AMC_Count; i++)
			to.colors[i] = from.colors[i];
		to.showlocks = from.showlocks;
	}
} // namespace

const char *AM_ColorKeyName(int index)
{
	// Negative indices are covered as well as those from AMC_Count up, so a caller can count
	// upward from 0 until it gets null.
	return index >= 0 && index < AMC_Count ? ColorKeys[index] : nullptr;
}

// Builds the set afresh by value, so callers may change the result without touching the tables.
// `defined` stays false in it.
FAutomapColorSet AM_FamilyColorSet(int family)
{
	FAutomapColorSet set;
	// Any number outside the three rows becomes Doom, which keeps both table lookups below in
	// bounds.
	if (family < 0 || family > 2) family = 0;
	for (int i = 0; i < AMC_Count; i++)
	{
		const FRGB c = FamilyTables[family][i];
		const bool none = c.r == None.r && c.g == None.g && c.b == None.b;
		// "No colour" becomes 0, whose alpha byte is zero, while real black becomes 0xff000000, so
		// the two remain distinguishable. Doom's wall colour fc, 00, 00 packs to 0xfffc0000.
		set.colors[i] = none ? 0 : 0xff000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
	}
	set.showlocks = FamilyShowLocks[family];
	return set;
}

// Works on each byte separately, so no borrow or carry can leak from one channel into its
// neighbour. The top byte of the input is ignored and the result is always opaque.
uint32_t AM_AlmostBackground(uint32_t rgb)
{
	uint32_t out = 0xff000000u;
	for (int shift = 0; shift <= 16; shift += 8)
	{
		const uint32_t b = (rgb >> shift) & 0xff;
		// Bytes of 16 and more go down and smaller ones go up, so neither case can leave 0 to 255.
		// 0x10 becomes 0x00 and 0x0f becomes 0x1f; a black background gives 0xff101010.
		out |= (b >= 16 ? b - 16 : b + 16) << shift;
	}
	return out;
}

// Must run before drawing with AutomapActiveColors whenever the view or a colour variable has
// changed, since the active set is a copy and does not follow later edits. An honoured MAPINFO set
// takes precedence over the user's own choice in both views.
void AM_SelectColorSet(bool overlay)
{
	if (overlay)
	{
		// The overlay has no family sets: without a MAPINFO overlay block it goes straight to its
		// variables, whatever am_colorset says.
		if (*am_customcolors && AutomapMapinfoOverlayColors.defined)
			Copy(AutomapActiveColors, AutomapMapinfoOverlayColors);
		else
			FromVariables(AutomapActiveColors, OverlayVars);
		return;
	}
	if (*am_customcolors && AutomapMapinfoColors.defined)
	{
		Copy(AutomapActiveColors, AutomapMapinfoColors);
		return;
	}
	// Read once, so the range test and the row lookup use the same number. Setting 1 is family 0,
	// and 3 is family 2.
	const int set = *am_colorset;
	if (set >= 1 && set <= 3)
		Copy(AutomapActiveColors, AM_FamilyColorSet(set - 1));
	else
		FromVariables(AutomapActiveColors, NormalVars);
}

// Resets colour variables only; am_colorset, am_customcolors and the MAPINFO sets keep their
// values. The variables shared by both tables are reset twice, the second time to the same
// default. The active set shows the change after the next AM_SelectColorSet.
void AM_RestoreColors()
{
	for (FColorCVar **var : NormalVars)
		(*var)->ResetToDefault();
	for (FColorCVar **var : OverlayVars)
		(*var)->ResetToDefault();
}

// Dropping the flags is enough to take the sets out of use, because AM_SelectColorSet tests them
// before it reads any colour. The old colours stay in memory until another block is parsed.
void AM_ClearMapinfoColors()
{
	AutomapMapinfoColors.defined = false;
	AutomapMapinfoOverlayColors.defined = false;
}

// Writes straight into the global set while reading, so the lines take effect in order and a later
// line for the same role replaces an earlier one.
void AM_ParseAutomapColors(FScriptScanner &sc, bool overlay)
{
	FAutomapColorSet &set = overlay ? AutomapMapinfoOverlayColors : AutomapMapinfoColors;
	// Starting values for roles the block does not name: black background, everything else opaque
	// white. They are written on each call, so a second block of the same kind does not inherit
	// the colours of the first. AlmostBackgroundColor is not derived from Background here; it
	// needs its own key or a `base`.
	set.colors[0] = 0xff000000u;
	for (int i = 1; i < AMC_Count; i++)
		set.colors[i] = 0xffffffffu;
	// Set before any line is read, so even an empty block counts as defined and displaces the
	// variables.
	set.defined = true;
	// Guards `base`, which overwrites every role and would silently discard colours given above
	// it.
	bool colorSeen = false;

	sc.MustGetToken('{');
	while (sc.GetToken())
	{
		if (sc.TokenKind == '}') return;
		sc.RequireToken(TK_Identifier);
		// Held in a string of its own because the scanner moves on to the '=' before the key is
		// compared.
		const FString key = sc.TokenText;
		sc.MustGetToken('=');
		if (key.CompareNoCase("base") == 0)
		{
			if (colorSeen) sc.ScriptError("'base' must be specified before the first color");
			sc.MustGetString();
			int family = -1;
			if (sc.CurrentEquals("doom"))
				family = 0;
			else if (sc.CurrentEquals("strife"))
				family = 1;
			else if (sc.CurrentEquals("raven"))
				family = 2;
			else
				sc.ScriptError("Unknown value for 'base'. Must be 'Doom', 'Strife' or 'Raven'.");
			// Brings in the family's showlocks along with its colours, so a `showlocks` line has
			// to follow `base` to have the last word. This is also the only way a MAPINFO set can
			// obtain "no colour" entries.
			Copy(set, AM_FamilyColorSet(family));
		}
		else if (key.CompareNoCase("showlocks") == 0)
		{
			sc.MustGetString();
			if (sc.CurrentEquals("false"))
				set.showlocks = false;
			else if (sc.CurrentEquals("true"))
				set.showlocks = true;
			else
				sc.ScriptError("Expected 'true' or 'false' for 'showlocks'");
		}
		else
		{
			// The keys come from ColorKeys and are compared without regard to case, so the index
			// found is the role itself. `base` and `showlocks` are handled earlier and never reach
			// this search.
			int role = -1;
			for (int i = 0; i < AMC_Count; i++)
				if (key.CompareNoCase(ColorKeys[i]) == 0) role = i;
			// Must stay ahead of the write below, which uses `role` as an array index and needs it
			// within 0 to AMC_Count - 1.
			if (role < 0) sc.ScriptError("Unknown key '%s'", key.GetText());
			sc.MustGetString();
			FString text = sc.TokenText;
			// A known colour name is replaced by its definition; an empty result means the text
			// was not a name, and it is parsed as written.
			const FString named = TextureService->LookupColorName(text.GetText());
			if (!named.IsEmpty()) text = named;
			// The alpha byte is forced on, so a colour line always gives a visible colour, and
			// black is stored as 0xff000000.
			set.colors[role] = 0xff000000u | (uint32_t(V_ParseColorString(text.GetText())) & 0xffffff);
			colorSeen = true;
		}
	}
}
