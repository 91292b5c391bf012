// The line-special names: every special's number, name and argument counts, sorted by name on
// first use for the look-ups of the definitions, the map loaders and the scripts. The handlers
// and the dispatch are the world's (src/simulation/world/linespecials.h).
#include "simulation/records/linespecialnames.h"

#include <cstdlib>
#include <mutex>
#include <strings.h>

namespace
{
	// Must be at least the largest number in the table below, now 301 for Line_QuickPortal. It
	// sizes the index and bounds the look-up by number, so a row with a higher number needs this
	// raised with it.
	constexpr int HIGHEST_NAMED_SPECIAL = 301;
	// Points into LineSpecialNames, so it holds no copies and owns nothing. Static storage starts
	// it out all null, and a slot without a row stays null: 0, 108 and 122 to 124, for example.
	const FLineSpecial *SpecialsByNumber[HIGHEST_NAMED_SPECIAL + 1];
	// Guards the one sort. Its constructor is constexpr, so the flag is ready even when another
	// file's static initialiser makes the first look-up.
	std::once_flag SpecialsSorted;

	// Puts the table into name order for the binary search, then builds the index by number. It
	// runs inside call_once and so must not call the look-ups below: they would enter the same
	// flag again and never return.
	void SortSpecials()
	{
		// qsort moves the records as raw bytes, which suits a struct of one pointer and a few
		// integers; a member with a constructor or destructor of its own would rule it out. The
		// array bound comes from the header, so NUM_LINE_SPECIAL_NAMES has to equal the number of
		// rows: with fewer rows the remaining records would have null names, and those would reach
		// strcasecmp here.
		qsort(LineSpecialNames, NUM_LINE_SPECIAL_NAMES, sizeof(FLineSpecial),
		      [](const void *a, const void *b)
		      {
			      // The search in FindLineSpecialByName must compare with this same function.
			      // strcasecmp compares as if in lower case, which puts the underscore before the
			      // letters: Teleport_NewMap comes before TeleportGroup. An order that folded to
			      // upper case would reverse the two, and the search could then miss names that
			      // are in the table.
			      return strcasecmp(static_cast<const FLineSpecial *>(a)->name,
			                        static_cast<const FLineSpecial *>(b)->name);
		      });
		// Has to follow the sort: the index stores addresses, and a pointer taken earlier would
		// refer to whatever record the sort moved into that place. The number is used as a
		// subscript unchecked, so each row's number must lie between 0 and HIGHEST_NAMED_SPECIAL.
		// If two rows shared a number, the one later in name order would win.
		for (const FLineSpecial &special : LineSpecialNames)
			SpecialsByNumber[special.number] = &special;
	}
} // namespace

// Number order here; sorted by name at start-up.
FLineSpecial LineSpecialNames[NUM_LINE_SPECIAL_NAMES] = {
    {"Polyobj_StartLine", 1, -1, -1, 4},
    {"Polyobj_RotateLeft", 2, 3, 3, 3},
    {"Polyobj_RotateRight", 3, 3, 3, 3},
    {"Polyobj_Move", 4, 4, 4, 4},
    {"Polyobj_ExplicitLine", 5, -1, -1, 5},
    {"Polyobj_MoveTimes8", 6, 4, 4, 4},
    {"Polyobj_DoorSwing", 7, 4, 4, 4},
    {"Polyobj_DoorSlide", 8, 5, 5, 5},
    {"Line_Horizon", 9, -1, 0, 0},
    {"Door_Close", 10, 2, 3, 3},
    {"Door_Open", 11, 2, 3, 3},
    {"Door_Raise", 12, 3, 4, 4},
    {"Door_LockedRaise", 13, 4, 5, 5},
    {"Door_Animated", 14, 4, 4, 4},
    {"Autosave", 15, 0, 0, 0},
    {"Transfer_WallLight", 16, -1, -1, 2},
    {"Thing_Raise", 17, 1, 2, 2},
    {"StartConversation", 18, 1, 2, 2},
    {"Thing_Stop", 19, 1, 1, 1},
    {"Floor_LowerByValue", 20, 3, 4, 4},
    {"Floor_LowerToLowest", 21, 2, 3, 3},
    {"Floor_LowerToNearest", 22, 2, 3, 3},
    {"Floor_RaiseByValue", 23, 3, 5, 5},
    {"Floor_RaiseToHighest", 24, 2, 5, 5},
    {"Floor_RaiseToNearest", 25, 2, 4, 4},
    {"Stairs_BuildDown", 26, 5, 5, 5},
    {"Stairs_BuildUp", 27, 5, 5, 5},
    {"Floor_RaiseAndCrush", 28, 3, 4, 4},
    {"Pillar_Build", 29, 3, 3, 3},
    {"Pillar_Open", 30, 4, 4, 4},
    {"Stairs_BuildDownSync", 31, 4, 4, 4},
    {"Stairs_BuildUpSync", 32, 4, 4, 4},
    {"ForceField", 33, 0, 0, 0},
    {"ClearForceField", 34, 1, 1, 1},
    {"Floor_RaiseByValueTimes8", 35, 3, 5, 5},
    {"Floor_LowerByValueTimes8", 36, 3, 4, 4},
    {"Floor_MoveToValue", 37, 3, 4, 5},
    {"Ceiling_Waggle", 38, 5, 5, 5},
    {"Teleport_ZombieChanger", 39, 2, 2, 2},
    {"Ceiling_LowerByValue", 40, 3, 5, 5},
    {"Ceiling_RaiseByValue", 41, 3, 4, 4},
    {"Ceiling_CrushAndRaise", 42, 3, 4, 4},
    {"Ceiling_LowerAndCrush", 43, 3, 4, 4},
    {"Ceiling_CrushStop", 44, 1, 2, 2},
    {"Ceiling_CrushRaiseAndStay", 45, 3, 4, 4},
    {"Floor_CrushStop", 46, 1, 1, 1},
    {"Ceiling_MoveToValue", 47, 3, 5, 5},
    {"Sector_Attach3dMidtex", 48, -1, -1, 3},
    {"GlassBreak", 49, 0, 1, 2},
    {"ExtraFloor_LightOnly", 50, -1, -1, 2},
    {"Sector_SetLink", 51, 4, 4, 4},
    {"Scroll_Wall", 52, 5, 5, 5},
    {"Line_SetTextureOffset", 53, 5, 5, 5},
    {"Sector_ChangeFlags", 54, 3, 3, 3},
    {"Line_SetBlocking", 55, 3, 3, 3},
    {"Line_SetTextureScale", 56, 5, 5, 5},
    {"Sector_SetPortal", 57, -1, -1, 5},
    {"Sector_CopyScroller", 58, -1, -1, 2},
    {"Polyobj_OR_MoveToSpot", 59, 3, 3, 3},
    {"Plat_PerpetualRaise", 60, 3, 3, 3},
    {"Plat_Stop", 61, 1, 2, 2},
    {"Plat_DownWaitUpStay", 62, 3, 3, 3},
    {"Plat_DownByValue", 63, 4, 4, 4},
    {"Plat_UpWaitDownStay", 64, 3, 3, 3},
    {"Plat_UpByValue", 65, 4, 4, 4},
    {"Floor_LowerInstant", 66, 3, 4, 4},
    {"Floor_RaiseInstant", 67, 3, 5, 5},
    {"Floor_MoveToValueTimes8", 68, 4, 5, 5},
    {"Ceiling_MoveToValueTimes8", 69, 4, 5, 5},
    {"Teleport", 70, 1, 3, 3},
    {"Teleport_NoFog", 71, 1, 4, 4},
    {"ThrustThing", 72, 2, 4, 4},
    {"DamageThing", 73, 1, 2, 2},
    {"Teleport_NewMap", 74, 2, 3, 3},
    {"Teleport_EndGame", 75, 0, 0, 0},
    {"TeleportOther", 76, 3, 3, 3},
    {"TeleportGroup", 77, 5, 5, 5},
    {"TeleportInSector", 78, 4, 5, 5},
    {"Thing_SetConversation", 79, 2, 2, 2},
    {"ACS_Execute", 80, 1, 5, 5},
    {"ACS_Suspend", 81, 2, 2, 2},
    {"ACS_Terminate", 82, 2, 2, 2},
    {"ACS_LockedExecute", 83, 5, 5, 5},
    {"ACS_ExecuteWithResult", 84, 1, 5, 5},
    {"ACS_LockedExecuteDoor", 85, 5, 5, 5},
    {"Polyobj_MoveToSpot", 86, 3, 3, 3},
    {"Polyobj_Stop", 87, 1, 1, 1},
    {"Polyobj_MoveTo", 88, 4, 4, 4},
    {"Polyobj_OR_MoveTo", 89, 4, 4, 4},
    {"Polyobj_OR_RotateLeft", 90, 3, 3, 3},
    {"Polyobj_OR_RotateRight", 91, 3, 3, 3},
    {"Polyobj_OR_Move", 92, 4, 4, 4},
    {"Polyobj_OR_MoveTimes8", 93, 4, 4, 4},
    {"Pillar_BuildAndCrush", 94, 4, 5, 5},
    {"FloorAndCeiling_LowerByValue", 95, 3, 3, 3},
    {"FloorAndCeiling_RaiseByValue", 96, 3, 3, 3},
    {"Ceiling_LowerAndCrushDist", 97, 3, 5, 5},
    {"Sector_SetTranslucent", 98, 3, 4, 4},
    {"Floor_RaiseAndCrushDoom", 99, 3, 4, 4},
    {"Scroll_Texture_Left", 100, -1, -1, 2},
    {"Scroll_Texture_Right", 101, -1, -1, 2},
    {"Scroll_Texture_Up", 102, -1, -1, 2},
    {"Scroll_Texture_Down", 103, -1, -1, 2},
    {"Ceiling_CrushAndRaiseSilentDist", 104, 3, 5, 5},
    {"Door_WaitRaise", 105, 4, 5, 5},
    {"Door_WaitClose", 106, 4, 5, 5},
    {"Line_SetPortalTarget", 107, 2, 2, 2},
    {"Light_ForceLightning", 109, 1, 1, 1},
    {"Light_RaiseByValue", 110, 2, 2, 2},
    {"Light_LowerByValue", 111, 2, 2, 2},
    {"Light_ChangeToValue", 112, 2, 2, 2},
    {"Light_Fade", 113, 3, 3, 3},
    {"Light_Glow", 114, 4, 4, 4},
    {"Light_Flicker", 115, 3, 3, 3},
    {"Light_Strobe", 116, 5, 5, 5},
    {"Light_Stop", 117, 1, 1, 1},
    {"Plane_Copy", 118, -1, -1, 5},
    {"Thing_Damage", 119, 2, 3, 3},
    {"Radius_Quake", 120, 5, 5, 5},
    {"Line_SetIdentification", 121, -1, -1, 5},
    {"Thing_Move", 125, 2, 3, 3},
    {"Thing_SetSpecial", 127, 5, 5, 5},
    {"ThrustThingZ", 128, 4, 4, 4},
    {"UsePuzzleItem", 129, 2, 5, 5},
    {"Thing_Activate", 130, 1, 1, 1},
    {"Thing_Deactivate", 131, 1, 1, 1},
    {"Thing_Remove", 132, 1, 1, 1},
    {"Thing_Destroy", 133, 1, 3, 3},
    {"Thing_Projectile", 134, 5, 5, 5},
    {"Thing_Spawn", 135, 3, 4, 4},
    {"Thing_ProjectileGravity", 136, 5, 5, 5},
    {"Thing_SpawnNoFog", 137, 3, 4, 4},
    {"Floor_Waggle", 138, 5, 5, 5},
    {"Thing_SpawnFacing", 139, 2, 4, 4},
    {"Sector_ChangeSound", 140, 2, 2, 2},
    {"Line_SetHealth", 150, 2, 2, 2},
    {"Sector_SetHealth", 151, 3, 3, 3},
    {"Teleport_NoStop", 154, 2, 3, 3},
    {"Line_SetPortal", 156, -1, -1, 4},
    {"SetGlobalFogParameter", 157, 2, 2, 2},
    {"FS_Execute", 158, 1, 4, 4},
    {"Sector_SetPlaneReflection", 159, 3, 3, 3},
    {"Sector_Set3DFloor", 160, -1, -1, 5},
    {"Sector_SetContents", 161, -1, -1, 3},
    {"Ceiling_CrushAndRaiseDist", 168, 3, 5, 5},
    {"Generic_Crusher2", 169, 5, 5, 5},
    {"Sector_SetCeilingScale2", 170, 3, 3, 3},
    {"Sector_SetFloorScale2", 171, 3, 3, 3},
    {"Plat_UpNearestWaitDownStay", 172, 3, 3, 3},
    {"NoiseAlert", 173, 2, 2, 2},
    {"SendToCommunicator", 174, 4, 4, 4},
    {"Thing_ProjectileIntercept", 175, 5, 5, 5},
    {"Thing_ChangeTID", 176, 2, 2, 2},
    {"Thing_Hate", 177, 2, 3, 3},
    {"Thing_ProjectileAimed", 178, 4, 5, 5},
    {"ChangeSkill", 179, 1, 1, 1},
    {"Thing_SetTranslation", 180, 2, 2, 2},
    {"Plane_Align", 181, -1, -1, 3},
    {"Line_Mirror", 182, -1, 0, 0},
    {"Line_AlignCeiling", 183, 2, 2, 2},
    {"Line_AlignFloor", 184, 2, 2, 2},
    {"Sector_SetRotation", 185, 3, 3, 3},
    {"Sector_SetCeilingPanning", 186, 5, 5, 5},
    {"Sector_SetFloorPanning", 187, 5, 5, 5},
    {"Sector_SetCeilingScale", 188, 5, 5, 5},
    {"Sector_SetFloorScale", 189, 5, 5, 5},
    {"Static_Init", 190, -1, -1, 4},
    {"SetPlayerProperty", 191, 3, 3, 3},
    {"Ceiling_LowerToHighestFloor", 192, 2, 4, 5},
    {"Ceiling_LowerInstant", 193, 3, 5, 5},
    {"Ceiling_RaiseInstant", 194, 3, 4, 4},
    {"Ceiling_CrushRaiseAndStayA", 195, 4, 5, 5},
    {"Ceiling_CrushAndRaiseA", 196, 4, 5, 5},
    {"Ceiling_CrushAndRaiseSilentA", 197, 4, 5, 5},
    {"Ceiling_RaiseByValueTimes8", 198, 3, 4, 4},
    {"Ceiling_LowerByValueTimes8", 199, 3, 5, 5},
    {"Generic_Floor", 200, 5, 5, 5},
    {"Generic_Ceiling", 201, 5, 5, 5},
    {"Generic_Door", 202, 5, 5, 5},
    {"Generic_Lift", 203, 5, 5, 5},
    {"Generic_Stairs", 204, 5, 5, 5},
    {"Generic_Crusher", 205, 5, 5, 5},
    {"Plat_DownWaitUpStayLip", 206, 4, 5, 5},
    {"Plat_PerpetualRaiseLip", 207, 4, 4, 4},
    {"TranslucentLine", 208, 2, 3, 3},
    {"Transfer_Heights", 209, -1, -1, 2},
    {"Transfer_FloorLight", 210, -1, -1, 1},
    {"Transfer_CeilingLight", 211, -1, -1, 1},
    {"Sector_SetColor", 212, 4, 5, 5},
    {"Sector_SetFade", 213, 4, 4, 4},
    {"Sector_SetDamage", 214, 3, 5, 5},
    {"Teleport_Line", 215, 2, 3, 3},
    {"Sector_SetGravity", 216, 3, 3, 3},
    {"Stairs_BuildUpDoom", 217, 5, 5, 5},
    {"Sector_SetWind", 218, 4, 4, 4},
    {"Sector_SetFriction", 219, 2, 2, 2},
    {"Sector_SetCurrent", 220, 4, 4, 4},
    {"Scroll_Texture_Both", 221, 5, 5, 5},
    {"Scroll_Texture_Model", 222, -1, -1, 2},
    {"Scroll_Floor", 223, 4, 4, 5},
    {"Scroll_Ceiling", 224, 4, 4, 5},
    {"Scroll_Texture_Offsets", 225, -1, -1, 4},
    {"ACS_ExecuteAlways", 226, 1, 5, 5},
    {"PointPush_SetForce", 227, -1, -1, 4},
    {"Plat_RaiseAndStayTx0", 228, 2, 3, 3},
    {"Thing_SetGoal", 229, 3, 4, 4},
    {"Plat_UpByValueStayTx", 230, 3, 3, 3},
    {"Plat_ToggleCeiling", 231, 1, 1, 1},
    {"Light_StrobeDoom", 232, 3, 3, 3},
    {"Light_MinNeighbor", 233, 1, 1, 1},
    {"Light_MaxNeighbor", 234, 1, 1, 1},
    {"Floor_TransferTrigger", 235, 1, 1, 1},
    {"Floor_TransferNumeric", 236, 1, 1, 1},
    {"ChangeCamera", 237, 3, 3, 3},
    {"Floor_RaiseToLowestCeiling", 238, 2, 4, 5},
    {"Floor_RaiseByValueTxTy", 239, 3, 3, 3},
    {"Floor_RaiseByTexture", 240, 2, 4, 4},
    {"Floor_LowerToLowestTxTy", 241, 2, 2, 2},
    {"Floor_LowerToHighest", 242, 3, 4, 4},
    {"Exit_Normal", 243, 1, 1, 1},
    {"Exit_Secret", 244, 1, 1, 1},
    {"Elevator_RaiseToNearest", 245, 2, 2, 2},
    {"Elevator_MoveToFloor", 246, 2, 2, 2},
    {"Elevator_LowerToNearest", 247, 2, 2, 2},
    {"HealThing", 248, 1, 2, 2},
    {"Door_CloseWaitOpen", 249, 3, 4, 4},
    {"Floor_Donut", 250, 3, 3, 3},
    {"FloorAndCeiling_LowerRaise", 251, 3, 4, 4},
    {"Ceiling_RaiseToNearest", 252, 2, 3, 3},
    {"Ceiling_LowerToLowest", 253, 2, 4, 4},
    {"Ceiling_LowerToFloor", 254, 2, 4, 5},
    {"Ceiling_CrushRaiseAndStaySilA", 255, 4, 5, 5},
    {"Floor_LowerToHighestEE", 256, 2, 3, 3},
    {"Floor_RaiseToLowest", 257, 1, 3, 3},
    {"Floor_LowerToLowestCeiling", 258, 2, 3, 3},
    {"Floor_RaiseToCeiling", 259, 2, 4, 5},
    {"Floor_ToCeilingInstant", 260, 1, 3, 4},
    {"Floor_LowerByTexture", 261, 2, 3, 3},
    {"Ceiling_RaiseToHighest", 262, 2, 3, 3},
    {"Ceiling_ToHighestInstant", 263, 1, 3, 3},
    {"Ceiling_LowerToNearest", 264, 2, 4, 4},
    {"Ceiling_RaiseToLowest", 265, 2, 3, 3},
    {"Ceiling_RaiseToHighestFloor", 266, 2, 3, 3},
    {"Ceiling_ToFloorInstant", 267, 1, 3, 4},
    {"Ceiling_RaiseByTexture", 268, 2, 3, 3},
    {"Ceiling_LowerByTexture", 269, 2, 4, 4},
    {"Stairs_BuildDownDoom", 270, 5, 5, 5},
    {"Stairs_BuildUpDoomSync", 271, 4, 4, 4},
    {"Stairs_BuildDownDoomSync", 272, 4, 4, 4},
    {"Stairs_BuildUpDoomCrush", 273, 5, 5, 5},
    {"Door_AnimatedClose", 274, 4, 4, 4},
    {"Floor_Stop", 275, 1, 1, 1},
    {"Ceiling_Stop", 276, 1, 1, 1},
    {"Sector_SetFloorGlow", 277, 5, 5, 5},
    {"Sector_SetCeilingGlow", 278, 5, 5, 5},
    {"Floor_MoveToValueAndCrush", 279, 4, 5, 5},
    {"Ceiling_MoveToValueAndCrush", 280, 4, 5, 5},
    {"Line_SetAutomapFlags", 281, 3, 3, 3},
    {"Line_SetAutomapStyle", 282, 2, 2, 2},
    {"Polyobj_StopSound", 283, 1, 1, 1},
    {"Generic_CrusherDist", 284, 5, 5, 5},
    {"Line_QuickPortal", 301, -1, -1, 1},
};

// Code that walks LineSpecialNames directly and relies on name order has to call this first; the
// two look-ups below do so themselves. Once it has run, the records must stay where they are,
// since both the search and the index depend on their positions.
void InitLineSpecials()
{
	// Threads that arrive during the sort wait here until it is finished, so none of them searches
	// a half-sorted table. Later calls only check the flag.
	std::call_once(SpecialsSorted, SortSpecials);
}

// Turns a number into its record with one array access. The result points into the static table,
// so it stays valid for the whole run and is not the caller's to free. 70 gives the record of
// Teleport, while 108, 302 and -1 give null.
const FLineSpecial *GetLineSpecialInfo(int number)
{
	// Before the sort has run the index is all null, and every number would look like an unnamed
	// special.
	InitLineSpecials();
	// The unsigned comparison covers both ends at once: -1 turns into 4294967295, which is above
	// 301 and is refused like any number that is too large.
	if (unsigned(number) > unsigned(HIGHEST_NAMED_SPECIAL)) return nullptr;
	// May still be null, for a number inside the range that no row uses.
	return SpecialsByNumber[number];
}

// The bound is inclusive: a loop over all specials runs up to and including this value and has to
// skip the numbers for which GetLineSpecialInfo gives null. It is a constant, so no sort is needed
// first.
int GetMaxLineSpecial()
{
	return HIGHEST_NAMED_SPECIAL;
}

// Binary search by name without regard to case, then one alias outside the table. The name must
// not be null; either output may be. A special that cannot be called by name is found all the
// same: Polyobj_StartLine returns 1 and sets both counts to -1, so a caller that wants to call the
// special has to check max_args as well as the result.
int FindLineSpecialByName(const char *name, int *min_args, int *max_args)
{
	// The halving below relies on name order, and until the sort has run the table is in number
	// order.
	InitLineSpecials();
	int lo = 0, hi = NUM_LINE_SPECIAL_NAMES - 1;
	// The range from lo to hi, both included, holds the rows still possible. With 262 rows it is
	// empty after nine probes at most. ACS_Execute, first in name order, is found on the eighth,
	// after probes at 130, 64, 31, 15, 7, 3 and 1.
	while (lo <= hi)
	{
		const int mid = (lo + hi) / 2;
		const int cmp = strcasecmp(name, LineSpecialNames[mid].name);
		if (cmp == 0)
		{
			// The counts are stored in 8 bits and widened with their sign, so -1 arrives as -1.
			if (min_args != nullptr) *min_args = LineSpecialNames[mid].min_args;
			if (max_args != nullptr) *max_args = LineSpecialNames[mid].max_args;
			return LineSpecialNames[mid].number;
		}
		// Both branches leave mid itself out, so the range shrinks on every pass and the loop
		// ends. hi can drop to -1 for a name that sorts before the first row, which is why the
		// bounds are signed.
		if (cmp < 0)
			hi = mid - 1;
		else
			lo = mid + 1;
	}
	// The old name of Teleport, still used by scripts.
	if (strcasecmp(name, "TeleportSpecial") == 0)
	{
		// These counts and the 70 below repeat the Teleport row by hand, so a change to that row
		// has to be made here too. The alias has no record of its own: GetLineSpecialInfo(70)
		// shows the name Teleport.
		if (min_args != nullptr) *min_args = 1;
		if (max_args != nullptr) *max_args = 3;
		return 70;
	}
	// No row has the number 0, so this result cannot be mistaken for a special.
	return 0;
}
