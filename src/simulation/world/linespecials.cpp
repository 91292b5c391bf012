// The line-special table and its dispatch. Each family's handlers live with the effects they
// start (specialhandlers.h); numbers without an action of their own (the map-only specials and
// the unassigned numbers) run the shared do-nothing handler.

#include "simulation/world/linespecials.h"

#include "simulation/world/internal/lightspecials.h"
#include "simulation/world/internal/scrollspecials.h"
#include "simulation/world/specialhandlers.h"

namespace
{
	// Shared handler for numbers with no action of their own. It has the same signature as the
	// real handlers, so ExecuteSpecial can call through the table without testing the entry. Its
	// parameters are unnamed because it reads none of them.
	int LS_NOP(FLevelLocals *, Line *, AActor *, bool, int32_t, int32_t, int32_t, int32_t, int32_t)
	{
		// Zero tells the caller that the special had no effect, the same answer ExecuteSpecial
		// gives for a number outside the table.
		return 0;
	}

	// Builds the whole table as a constant expression. The assignments are grouped by family, not
	// by number, and no number is assigned twice, so their order doesn't matter. A number added
	// twice would compile without complaint and the later assignment would win, so search for the
	// number before adding one.
	constexpr std::array<LineSpecialFunc, NUM_LINE_SPECIALS> BuildLineSpecials()
	{
		// Value-initialised, so at this point the entries are null function pointers.
		std::array<LineSpecialFunc, NUM_LINE_SPECIALS> table{};
		// Has to come before the assignments, because it overwrites the whole array. Without it
		// the gaps, such as 0, 1, 5 and 9, would stay null and ExecuteSpecial would call through a
		// null pointer. Numbers that the map-start pass handles and that have no entry below, such
		// as 16, 48, 57 and 190, also end up on the do-nothing handler.
		table.fill(LS_NOP);
		table[10] = LS_Door_Close;
		table[11] = LS_Door_Open;
		table[12] = LS_Door_Raise;
		table[13] = LS_Door_LockedRaise;
		table[105] = LS_Door_WaitRaise;
		table[106] = LS_Door_WaitClose;
		table[202] = LS_Generic_Door;
		table[249] = LS_Door_CloseWaitOpen;
		table[14] = LS_Door_Animated;
		table[274] = LS_Door_AnimatedClose;
		table[20] = LS_Floor_LowerByValue;
		table[21] = LS_Floor_LowerToLowest;
		table[22] = LS_Floor_LowerToNearest;
		table[23] = LS_Floor_RaiseByValue;
		table[24] = LS_Floor_RaiseToHighest;
		table[25] = LS_Floor_RaiseToNearest;
		table[28] = LS_Floor_RaiseAndCrush;
		table[35] = LS_Floor_RaiseByValueTimes8;
		table[36] = LS_Floor_LowerByValueTimes8;
		table[37] = LS_Floor_MoveToValue;
		table[46] = LS_Floor_CrushStop;
		table[66] = LS_Floor_LowerInstant;
		table[67] = LS_Floor_RaiseInstant;
		table[68] = LS_Floor_MoveToValueTimes8;
		table[99] = LS_Floor_RaiseAndCrushDoom;
		table[200] = LS_Generic_Floor;
		table[238] = LS_Floor_RaiseToLowestCeiling;
		table[239] = LS_Floor_RaiseByValueTxTy;
		table[240] = LS_Floor_RaiseByTexture;
		table[241] = LS_Floor_LowerToLowestTxTy;
		table[242] = LS_Floor_LowerToHighest;
		table[250] = LS_Floor_Donut;
		table[256] = LS_Floor_LowerToHighestEE;
		table[257] = LS_Floor_RaiseToLowest;
		table[258] = LS_Floor_LowerToLowestCeiling;
		table[259] = LS_Floor_RaiseToCeiling;
		table[260] = LS_Floor_ToCeilingInstant;
		table[261] = LS_Floor_LowerByTexture;
		table[275] = LS_Floor_Stop;
		table[279] = LS_Floor_MoveToValueAndCrush;
		table[40] = LS_Ceiling_LowerByValue;
		table[41] = LS_Ceiling_RaiseByValue;
		table[42] = LS_Ceiling_CrushAndRaise;
		table[43] = LS_Ceiling_LowerAndCrush;
		table[44] = LS_Ceiling_CrushStop;
		table[45] = LS_Ceiling_CrushRaiseAndStay;
		table[47] = LS_Ceiling_MoveToValue;
		table[69] = LS_Ceiling_MoveToValueTimes8;
		table[97] = LS_Ceiling_LowerAndCrushDist;
		table[104] = LS_Ceiling_CrushAndRaiseSilentDist;
		table[168] = LS_Ceiling_CrushAndRaiseDist;
		table[169] = LS_Generic_Crusher2;
		table[192] = LS_Ceiling_LowerToHighestFloor;
		table[193] = LS_Ceiling_LowerInstant;
		table[194] = LS_Ceiling_RaiseInstant;
		table[195] = LS_Ceiling_CrushRaiseAndStayA;
		table[196] = LS_Ceiling_CrushAndRaiseA;
		table[197] = LS_Ceiling_CrushAndRaiseSilentA;
		table[198] = LS_Ceiling_RaiseByValueTimes8;
		table[199] = LS_Ceiling_LowerByValueTimes8;
		table[201] = LS_Generic_Ceiling;
		table[205] = LS_Generic_Crusher;
		table[252] = LS_Ceiling_RaiseToNearest;
		table[253] = LS_Ceiling_LowerToLowest;
		table[254] = LS_Ceiling_LowerToFloor;
		table[255] = LS_Ceiling_CrushRaiseAndStaySilA;
		table[262] = LS_Ceiling_RaiseToHighest;
		table[263] = LS_Ceiling_ToHighestInstant;
		table[264] = LS_Ceiling_LowerToNearest;
		table[265] = LS_Ceiling_RaiseToLowest;
		table[266] = LS_Ceiling_RaiseToHighestFloor;
		table[267] = LS_Ceiling_ToFloorInstant;
		table[268] = LS_Ceiling_RaiseByTexture;
		table[269] = LS_Ceiling_LowerByTexture;
		table[276] = LS_Ceiling_Stop;
		table[280] = LS_Ceiling_MoveToValueAndCrush;
		// 284 is the last index the table has with NUM_LINE_SPECIALS at 285. A higher index here
		// makes the constant evaluation fail, so the build stops until the constant in the header
		// is raised with it.
		table[284] = LS_Generic_CrusherDist;
		table[60] = LS_Plat_PerpetualRaise;
		table[61] = LS_Plat_Stop;
		// FMapStartSpecials::SpawnLineSpecials also looks for 62, 64, 172, 206 and, with a fourth
		// argument of 1, 203 to mark sectors as lifts. A new platform number that should be marked
		// the same way has to be added to that switch too; an entry here isn't enough.
		table[62] = LS_Plat_DownWaitUpStay;
		table[63] = LS_Plat_DownByValue;
		table[64] = LS_Plat_UpWaitDownStay;
		table[65] = LS_Plat_UpByValue;
		table[172] = LS_Plat_UpNearestWaitDownStay;
		table[203] = LS_Generic_Lift;
		table[206] = LS_Plat_DownWaitUpStayLip;
		table[207] = LS_Plat_PerpetualRaiseLip;
		table[228] = LS_Plat_RaiseAndStayTx0;
		table[230] = LS_Plat_UpByValueStayTx;
		table[231] = LS_Plat_ToggleCeiling;
		table[29] = LS_Pillar_Build;
		table[30] = LS_Pillar_Open;
		table[94] = LS_Pillar_BuildAndCrush;
		table[26] = LS_Stairs_BuildDown;
		table[27] = LS_Stairs_BuildUp;
		table[31] = LS_Stairs_BuildDownSync;
		table[32] = LS_Stairs_BuildUpSync;
		table[217] = LS_Stairs_BuildUpDoom;
		table[270] = LS_Stairs_BuildDownDoom;
		table[271] = LS_Stairs_BuildUpDoomSync;
		table[272] = LS_Stairs_BuildDownDoomSync;
		table[273] = LS_Stairs_BuildUpDoomCrush;
		table[204] = LS_Generic_Stairs;
		table[245] = LS_Elevator_RaiseToNearest;
		table[247] = LS_Elevator_LowerToNearest;
		// 246 is listed after 247 here, so take the number from the index and not from the
		// position in the list.
		table[246] = LS_Elevator_MoveToFloor;
		table[2] = LS_Polyobj_RotateLeft;
		table[3] = LS_Polyobj_RotateRight;
		table[90] = LS_Polyobj_OR_RotateLeft;
		table[91] = LS_Polyobj_OR_RotateRight;
		table[4] = LS_Polyobj_Move;
		table[6] = LS_Polyobj_MoveTimes8;
		table[92] = LS_Polyobj_OR_Move;
		table[93] = LS_Polyobj_OR_MoveTimes8;
		table[7] = LS_Polyobj_DoorSwing;
		table[8] = LS_Polyobj_DoorSlide;
		table[87] = LS_Polyobj_Stop;
		table[88] = LS_Polyobj_MoveTo;
		table[89] = LS_Polyobj_OR_MoveTo;
		table[86] = LS_Polyobj_MoveToSpot;
		table[59] = LS_Polyobj_OR_MoveToSpot;
		table[283] = LS_Polyobj_StopSound;
		table[70] = LS_Teleport;
		table[154] = LS_Teleport_NoStop;
		table[71] = LS_Teleport_NoFog;
		table[39] = LS_Teleport_ZombieChanger;
		table[76] = LS_TeleportOther;
		table[77] = LS_TeleportGroup;
		table[78] = LS_TeleportInSector;
		table[215] = LS_Teleport_Line;
		table[95] = LS_FloorAndCeiling_LowerByValue;
		table[96] = LS_FloorAndCeiling_RaiseByValue;
		table[251] = LS_FloorAndCeiling_LowerRaise;
		table[138] = LS_Floor_Waggle;
		table[38] = LS_Ceiling_Waggle;
		table[235] = LS_Floor_TransferTrigger;
		table[236] = LS_Floor_TransferNumeric;
		table[110] = LS_Light_RaiseByValue;
		table[111] = LS_Light_LowerByValue;
		table[112] = LS_Light_ChangeToValue;
		table[113] = LS_Light_Fade;
		table[114] = LS_Light_Glow;
		table[115] = LS_Light_Flicker;
		table[116] = LS_Light_Strobe;
		table[117] = LS_Light_Stop;
		table[232] = LS_Light_StrobeDoom;
		table[233] = LS_Light_MinNeighbor;
		table[234] = LS_Light_MaxNeighbor;
		table[109] = LS_Light_ForceLightning;
		table[52] = LS_Scroll_Wall;
		// 221, 223 and 224 are also read from lines at map start. SpawnScrollLine returns false
		// for these three, so the line loses its number in that pass, and these handlers serve
		// later calls that pass the number to ExecuteSpecial.
		table[221] = LS_Scroll_Texture_Both;
		table[223] = LS_Scroll_Floor;
		table[224] = LS_Scroll_Ceiling;
		// Lines that carry 218 or 220 at map start are turned into pushers by SpawnPushers, which
		// then zeroes their special. The entries here serve calls made with the number after that.
		table[218] = LS_Sector_SetWind;
		table[220] = LS_Sector_SetCurrent;
		table[212] = LS_Sector_SetColor;
		table[213] = LS_Sector_SetFade;
		table[277] = LS_Sector_SetFloorGlow;
		table[278] = LS_Sector_SetCeilingGlow;
		// In the panning, scale and alignment pairs the ceiling has the lower number: 186 ceiling
		// and 187 floor, 188 and 189, 170 and 171, 183 and 184. The glow pair is the other way
		// round, 277 floor and 278 ceiling, so check the number when copying a pair.
		table[187] = LS_Sector_SetFloorPanning;
		table[186] = LS_Sector_SetCeilingPanning;
		table[189] = LS_Sector_SetFloorScale;
		table[188] = LS_Sector_SetCeilingScale;
		table[171] = LS_Sector_SetFloorScale2;
		table[170] = LS_Sector_SetCeilingScale2;
		table[185] = LS_Sector_SetRotation;
		table[159] = LS_Sector_SetPlaneReflection;
		table[98] = LS_Sector_SetTranslucent;
		// Map start handles a line with 51 as well when its first argument is 0, but leaves the
		// number on the line, so the same line can still reach this handler afterwards.
		table[51] = LS_Sector_SetLink;
		table[216] = LS_Sector_SetGravity;
		table[214] = LS_Sector_SetDamage;
		// SpawnFriction consumes the lines that carry 219 at map start and zeroes their special,
		// as SpawnPushers does for wind and current.
		table[219] = LS_Sector_SetFriction;
		table[140] = LS_Sector_ChangeSound;
		table[54] = LS_Sector_ChangeFlags;
		table[53] = LS_Line_SetTextureOffset;
		table[56] = LS_Line_SetTextureScale;
		table[55] = LS_Line_SetBlocking;
		table[281] = LS_Line_SetAutomapFlags;
		table[282] = LS_Line_SetAutomapStyle;
		table[208] = LS_TranslucentLine;
		table[184] = LS_Line_AlignFloor;
		table[183] = LS_Line_AlignCeiling;
		table[19] = LS_Thing_Stop;
		table[119] = LS_Thing_Damage;
		table[18] = LS_StartConversation;
		table[79] = LS_Thing_SetConversation;
		table[133] = LS_Thing_Destroy;
		table[17] = LS_Thing_Raise;
		table[173] = LS_NoiseAlert;
		table[49] = LS_GlassBreak;
		table[151] = LS_Sector_SetHealth;
		table[150] = LS_Line_SetHealth;
		table[72] = LS_ThrustThing;
		table[128] = LS_ThrustThingZ;
		table[73] = LS_DamageThing;
		table[248] = LS_HealThing;
		table[176] = LS_Thing_ChangeTID;
		table[132] = LS_Thing_Remove;
		table[125] = LS_Thing_Move;
		table[107] = LS_Line_SetPortalTarget;
		table[135] = LS_Thing_Spawn;
		table[137] = LS_Thing_SpawnNoFog;
		table[139] = LS_Thing_SpawnFacing;
		table[134] = LS_Thing_Projectile;
		table[136] = LS_Thing_ProjectileGravity;
		table[178] = LS_Thing_ProjectileAimed;
		table[174] = LS_SendToCommunicator;
		table[175] = LS_Thing_ProjectileIntercept;
		table[127] = LS_Thing_SetSpecial;
		table[130] = LS_Thing_Activate;
		table[131] = LS_Thing_Deactivate;
		table[180] = LS_Thing_SetTranslation;
		table[177] = LS_Thing_Hate;
		table[229] = LS_Thing_SetGoal;
		table[237] = LS_ChangeCamera;
		table[33] = LS_ForceField;
		table[34] = LS_ClearForceField;
		table[191] = LS_SetPlayerProperty;
		table[129] = LS_UsePuzzleItem;
		table[80] = LS_ACS_Execute;
		table[226] = LS_ACS_ExecuteAlways;
		table[84] = LS_ACS_ExecuteWithResult;
		table[83] = LS_ACS_LockedExecute;
		table[85] = LS_ACS_LockedExecuteDoor;
		table[81] = LS_ACS_Suspend;
		table[82] = LS_ACS_Terminate;
		table[158] = LS_FS_Execute;
		table[243] = LS_Exit_Normal;
		table[244] = LS_Exit_Secret;
		table[74] = LS_Teleport_NewMap;
		table[75] = LS_Teleport_EndGame;
		table[15] = LS_Autosave;
		table[179] = LS_ChangeSkill;
		table[157] = LS_SetGlobalFogParameter;
		table[120] = LS_Radius_Quake;
		// Returned by value, which costs nothing at run time because the call is evaluated while
		// compiling.
		return table;
	}
} // namespace

// constinit makes the compiler reject the table unless it can be built at compile time. It is
// therefore filled before any dynamic initialiser runs, and code in other translation units may
// dispatch through it during start-up. The extern declaration in the header gives this const
// object external linkage.
constinit const std::array<LineSpecialFunc, NUM_LINE_SPECIALS> LineSpecials = BuildLineSpecials();

// Looks the number up and forwards the arguments unchanged, then hands back the handler's result.
// The line and the activator are passed on without a check, so a caller that has neither relies on
// the handler to cope with null.
int ExecuteSpecial(FLevelLocals *level, int special, Line *line, AActor *activator, bool backSide,
                   int32_t arg0, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4)
{
	// The cast covers both ends of the range with one comparison. A special of -1 becomes
	// 4294967295 and is refused like 285 or 301, the portal number that only map start reads.
	if (unsigned(special) >= NUM_LINE_SPECIALS) return 0;
	return LineSpecials[special](level, line, activator, backSide, arg0, arg1, arg2, arg3, arg4);
}
