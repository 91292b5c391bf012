// The handlers of the line-special table, one family per file (moverspecials.cpp for doors,
// floors, ceilings, lifts, pillars, stairs, elevators and waggles; propertyspecials.cpp for
// sector and line properties); linespecials.cpp puts them in the table. Internal to the world.
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/utility/name.h"

// Declares the functions that carry out line specials, all with one signature, so a single pointer
// type can hold them in a table and one call can run any of them. Arguments reach a handler as
// five plain 32-bit integers without units; the inline helpers here turn such raw numbers into
// speeds, tics, change bits and crush damage, so that handlers using them agree on the meaning.
// The helpers keep no state and give a defined result for any int32_t. Between the handlers stands
// one ordinary function, P_ThingSpawn, which spawning code can share.
struct FLevelLocals;
// The signatures use these types only through pointers, so naming them is enough here. A file that
// looks inside a line, level or actor has to include the record headers itself.
struct Line;
class AActor;

// LINE_SPECIAL_HANDLER(Door_Open) becomes int LS_Door_Open(FLevelLocals *level, Line *ln, AActor
// *it, bool backSide, and arg0 to arg4). Followed by a semicolon it declares the handler, followed
// by a body it defines it, so a change to the parameter list here reaches declarations and
// definitions together. The maybe_unused marks let a handler ignore parameters without a warning.
// No parameter tells which special is running, so variants of one action each get a function of
// their own.
#define LINE_SPECIAL_HANDLER(name)                                                                           \
	int LS_##name(                                                                                           \
	    [[maybe_unused]] FLevelLocals *level, [[maybe_unused]] Line *ln, [[maybe_unused]] AActor *it,        \
	    [[maybe_unused]] bool backSide, [[maybe_unused]] int32_t arg0, [[maybe_unused]] int32_t arg1,        \
	    [[maybe_unused]] int32_t arg2, [[maybe_unused]] int32_t arg3, [[maybe_unused]] int32_t arg4)

// A damage type by its number in the damage specials; "None" for an unknown number
// (propertyspecials.cpp).
FName SpecialDamageType(int32_t number);

// Speed arguments are eighths of a map unit per tic.
inline double SpecialSpeed(int32_t arg)
{
	// The divisor is a double, so fractions survive: 16 gives 2 units per tic and 1 gives 0.125.
	// Dividing by an integer 8 would turn arguments 1 to 7 into 0. The sign is kept, and eighths
	// are exact in binary, so comparing a result with a whole speed is reliable.
	return arg / 8.0;
}

// Delays in eighths of a second, to tics: ×35/8 in 64 bits, truncated, saturated to 32 bits.
inline int32_t OctToTics(int32_t arg)
{
	// 8 gives 35 tics, one second; 1 gives 4 (from 4.375), and -1 gives -4, since integer division
	// truncates toward zero. Multiplying first matters: dividing by 8 first would make 1 to 7
	// vanish. The product leaves 32 bits from 61356676 on, hence the 64-bit step, and the result
	// itself is capped from 490853406 on. The clamp has to come before the cast, which would
	// otherwise wrap a large delay.
	return int32_t(std::clamp<int64_t>(int64_t(arg) * 35 / 8, INT32_MIN, INT32_MAX));
}

// A change argument (texture and special change) 0 to 7 as the movers' change bits.
inline int SpecialChange(int32_t arg)
{
	// The order is not regular, so the argument cannot be used as the bits directly: 2 gives 5, 4
	// gives 7 and 5 gives 2. Both 0 and 7 give no change, and no argument gives 4.
	static constexpr int table[8] = {0, 1, 5, 3, 7, 2, 6, 0};
	// The range test guards the index, because the argument can be any integer. A value outside 0
	// to 7 means no change rather than a refused special.
	return arg >= 0 && arg < 8 ? table[arg] : 0;
}

// A crush argument: the damage when positive, else no crushing.
inline int SpecialCrush(int32_t arg)
{
	// No crushing is -1, not 0, the same value stairs.cpp stores in m_Crush for a step that does
	// not crush. An argument left at 0 therefore gives -1, and 10 stays 10.
	return arg > 0 ? arg : -1;
}

// Each line from here on expands to one prototype, and their order has no effect. The spelling
// must match the definition exactly. A declaration without a definition still compiles, and fails
// only at link time once something calls the handler or takes its address.
LINE_SPECIAL_HANDLER(Door_Close);
LINE_SPECIAL_HANDLER(Door_Open);
LINE_SPECIAL_HANDLER(Door_Raise);
LINE_SPECIAL_HANDLER(Door_LockedRaise);
LINE_SPECIAL_HANDLER(Door_WaitRaise);
LINE_SPECIAL_HANDLER(Door_WaitClose);
LINE_SPECIAL_HANDLER(Door_CloseWaitOpen);
LINE_SPECIAL_HANDLER(Generic_Door);
LINE_SPECIAL_HANDLER(Door_Animated);
LINE_SPECIAL_HANDLER(Door_AnimatedClose);
LINE_SPECIAL_HANDLER(Floor_LowerByValue);
LINE_SPECIAL_HANDLER(Floor_LowerToLowest);
LINE_SPECIAL_HANDLER(Floor_LowerToNearest);
LINE_SPECIAL_HANDLER(Floor_RaiseByValue);
LINE_SPECIAL_HANDLER(Floor_RaiseToHighest);
LINE_SPECIAL_HANDLER(Floor_RaiseToNearest);
LINE_SPECIAL_HANDLER(Floor_RaiseAndCrush);
LINE_SPECIAL_HANDLER(Floor_RaiseByValueTimes8);
LINE_SPECIAL_HANDLER(Floor_LowerByValueTimes8);
LINE_SPECIAL_HANDLER(Floor_MoveToValue);
LINE_SPECIAL_HANDLER(Floor_LowerInstant);
LINE_SPECIAL_HANDLER(Floor_RaiseInstant);
LINE_SPECIAL_HANDLER(Floor_MoveToValueTimes8);
LINE_SPECIAL_HANDLER(Floor_RaiseAndCrushDoom);
LINE_SPECIAL_HANDLER(Floor_RaiseToLowestCeiling);
LINE_SPECIAL_HANDLER(Floor_RaiseByValueTxTy);
LINE_SPECIAL_HANDLER(Floor_RaiseByTexture);
LINE_SPECIAL_HANDLER(Floor_LowerToLowestTxTy);
LINE_SPECIAL_HANDLER(Floor_LowerToHighest);
LINE_SPECIAL_HANDLER(Floor_LowerToHighestEE);
LINE_SPECIAL_HANDLER(Floor_RaiseToLowest);
LINE_SPECIAL_HANDLER(Floor_LowerToLowestCeiling);
LINE_SPECIAL_HANDLER(Floor_RaiseToCeiling);
LINE_SPECIAL_HANDLER(Floor_ToCeilingInstant);
LINE_SPECIAL_HANDLER(Floor_LowerByTexture);
LINE_SPECIAL_HANDLER(Floor_MoveToValueAndCrush);
LINE_SPECIAL_HANDLER(Generic_Floor);
LINE_SPECIAL_HANDLER(Floor_CrushStop);
LINE_SPECIAL_HANDLER(Floor_Stop);
LINE_SPECIAL_HANDLER(Floor_Donut);
LINE_SPECIAL_HANDLER(Ceiling_LowerByValue);
LINE_SPECIAL_HANDLER(Ceiling_RaiseByValue);
LINE_SPECIAL_HANDLER(Ceiling_CrushAndRaise);
LINE_SPECIAL_HANDLER(Ceiling_LowerAndCrush);
LINE_SPECIAL_HANDLER(Ceiling_CrushStop);
LINE_SPECIAL_HANDLER(Ceiling_CrushRaiseAndStay);
LINE_SPECIAL_HANDLER(Ceiling_MoveToValue);
LINE_SPECIAL_HANDLER(Ceiling_MoveToValueTimes8);
LINE_SPECIAL_HANDLER(Ceiling_LowerAndCrushDist);
LINE_SPECIAL_HANDLER(Ceiling_CrushAndRaiseSilentDist);
LINE_SPECIAL_HANDLER(Ceiling_CrushAndRaiseDist);
LINE_SPECIAL_HANDLER(Generic_Crusher2);
LINE_SPECIAL_HANDLER(Ceiling_LowerToHighestFloor);
LINE_SPECIAL_HANDLER(Ceiling_LowerInstant);
LINE_SPECIAL_HANDLER(Ceiling_RaiseInstant);
LINE_SPECIAL_HANDLER(Ceiling_CrushRaiseAndStayA);
LINE_SPECIAL_HANDLER(Ceiling_CrushAndRaiseA);
LINE_SPECIAL_HANDLER(Ceiling_CrushAndRaiseSilentA);
LINE_SPECIAL_HANDLER(Ceiling_RaiseByValueTimes8);
LINE_SPECIAL_HANDLER(Ceiling_LowerByValueTimes8);
LINE_SPECIAL_HANDLER(Generic_Ceiling);
LINE_SPECIAL_HANDLER(Generic_Crusher);
LINE_SPECIAL_HANDLER(Ceiling_RaiseToNearest);
LINE_SPECIAL_HANDLER(Ceiling_LowerToLowest);
LINE_SPECIAL_HANDLER(Ceiling_LowerToFloor);
LINE_SPECIAL_HANDLER(Ceiling_CrushRaiseAndStaySilA);
LINE_SPECIAL_HANDLER(Ceiling_RaiseToHighest);
LINE_SPECIAL_HANDLER(Ceiling_ToHighestInstant);
LINE_SPECIAL_HANDLER(Ceiling_LowerToNearest);
LINE_SPECIAL_HANDLER(Ceiling_RaiseToLowest);
LINE_SPECIAL_HANDLER(Ceiling_RaiseToHighestFloor);
LINE_SPECIAL_HANDLER(Ceiling_ToFloorInstant);
LINE_SPECIAL_HANDLER(Ceiling_RaiseByTexture);
LINE_SPECIAL_HANDLER(Ceiling_LowerByTexture);
LINE_SPECIAL_HANDLER(Ceiling_Stop);
LINE_SPECIAL_HANDLER(Ceiling_MoveToValueAndCrush);
LINE_SPECIAL_HANDLER(Generic_CrusherDist);
LINE_SPECIAL_HANDLER(Plat_PerpetualRaise);
LINE_SPECIAL_HANDLER(Plat_Stop);
LINE_SPECIAL_HANDLER(Plat_DownWaitUpStay);
LINE_SPECIAL_HANDLER(Plat_DownByValue);
LINE_SPECIAL_HANDLER(Plat_UpWaitDownStay);
LINE_SPECIAL_HANDLER(Plat_UpByValue);
LINE_SPECIAL_HANDLER(Plat_UpNearestWaitDownStay);
LINE_SPECIAL_HANDLER(Generic_Lift);
LINE_SPECIAL_HANDLER(Plat_DownWaitUpStayLip);
LINE_SPECIAL_HANDLER(Plat_PerpetualRaiseLip);
LINE_SPECIAL_HANDLER(Plat_RaiseAndStayTx0);
LINE_SPECIAL_HANDLER(Plat_UpByValueStayTx);
LINE_SPECIAL_HANDLER(Plat_ToggleCeiling);
LINE_SPECIAL_HANDLER(Pillar_Build);
LINE_SPECIAL_HANDLER(Pillar_Open);
LINE_SPECIAL_HANDLER(Pillar_BuildAndCrush);
// A handler that builds through EV_StartStairs has more to supply than five arguments hold: tag,
// direction, delay, reset, step size, speed, texture rule and flags. What the arguments lack, the
// handler must fix itself. Direction 0 builds up and any other value down; delay and reset are
// counted in tics. The time per step is size divided by speed, so size 8 with SpecialSpeed(16),
// which is 2, takes 4 tics. With tag 0 the staircase starts behind the line, and a null line
// starts nothing.
LINE_SPECIAL_HANDLER(Stairs_BuildDown);
LINE_SPECIAL_HANDLER(Stairs_BuildUp);
// STAIRS_SYNC makes EV_StartStairs scale the speed of each step after the first by its own travel.
// With size 8 and speed 2 on a level floor, the first step rises 8 at speed 2 and the second 16 at
// speed 4, so both need 4 tics. Going down, travel and size are both negative and the speed stays
// positive.
LINE_SPECIAL_HANDLER(Stairs_BuildDownSync);
LINE_SPECIAL_HANDLER(Stairs_BuildUpSync);
LINE_SPECIAL_HANDLER(Stairs_BuildUpDoom);
LINE_SPECIAL_HANDLER(Stairs_BuildDownDoom);
LINE_SPECIAL_HANDLER(Stairs_BuildUpDoomSync);
LINE_SPECIAL_HANDLER(Stairs_BuildDownDoomSync);
// STAIRS_CRUSH touches just the first step of a staircase. Later steps crush with damage 10 when
// they are found by texture and the speed equals 4 exactly, which SpecialSpeed(32) yields without
// rounding.
LINE_SPECIAL_HANDLER(Stairs_BuildUpDoomCrush);
LINE_SPECIAL_HANDLER(Generic_Stairs);
LINE_SPECIAL_HANDLER(Elevator_RaiseToNearest);
LINE_SPECIAL_HANDLER(Elevator_LowerToNearest);
LINE_SPECIAL_HANDLER(Elevator_MoveToFloor);
LINE_SPECIAL_HANDLER(FloorAndCeiling_LowerByValue);
LINE_SPECIAL_HANDLER(FloorAndCeiling_RaiseByValue);
LINE_SPECIAL_HANDLER(FloorAndCeiling_LowerRaise);
LINE_SPECIAL_HANDLER(Floor_Waggle);
LINE_SPECIAL_HANDLER(Ceiling_Waggle);
LINE_SPECIAL_HANDLER(Floor_TransferTrigger);
LINE_SPECIAL_HANDLER(Floor_TransferNumeric);
// Sector and line properties (propertyspecials.cpp).
LINE_SPECIAL_HANDLER(Sector_SetColor);
LINE_SPECIAL_HANDLER(Sector_SetFade);
LINE_SPECIAL_HANDLER(Sector_SetFloorGlow);
LINE_SPECIAL_HANDLER(Sector_SetCeilingGlow);
LINE_SPECIAL_HANDLER(Sector_SetFloorPanning);
LINE_SPECIAL_HANDLER(Sector_SetCeilingPanning);
LINE_SPECIAL_HANDLER(Sector_SetFloorScale);
LINE_SPECIAL_HANDLER(Sector_SetCeilingScale);
LINE_SPECIAL_HANDLER(Sector_SetFloorScale2);
LINE_SPECIAL_HANDLER(Sector_SetCeilingScale2);
LINE_SPECIAL_HANDLER(Sector_SetRotation);
LINE_SPECIAL_HANDLER(Sector_SetPlaneReflection);
LINE_SPECIAL_HANDLER(Sector_SetTranslucent);
LINE_SPECIAL_HANDLER(Sector_SetLink);
LINE_SPECIAL_HANDLER(Sector_SetGravity);
LINE_SPECIAL_HANDLER(Sector_SetDamage);
LINE_SPECIAL_HANDLER(Sector_SetFriction);
LINE_SPECIAL_HANDLER(Sector_ChangeSound);
LINE_SPECIAL_HANDLER(Sector_ChangeFlags);
LINE_SPECIAL_HANDLER(Line_SetTextureOffset);
LINE_SPECIAL_HANDLER(Line_SetTextureScale);
LINE_SPECIAL_HANDLER(Line_SetBlocking);
LINE_SPECIAL_HANDLER(Line_SetAutomapFlags);
LINE_SPECIAL_HANDLER(Line_SetAutomapStyle);
LINE_SPECIAL_HANDLER(TranslucentLine);
LINE_SPECIAL_HANDLER(Line_AlignFloor);
LINE_SPECIAL_HANDLER(Line_AlignCeiling);
LINE_SPECIAL_HANDLER(Sector_SetHealth);
LINE_SPECIAL_HANDLER(Line_SetHealth);
// Things and players (thingspecials.cpp).
LINE_SPECIAL_HANDLER(Thing_Stop);
// Arguments are integers, so a damage type can arrive only as a number. SpecialDamageType is the
// shared way to turn that number into a name, which keeps the numbering the same across damage
// specials.
LINE_SPECIAL_HANDLER(Thing_Damage);
LINE_SPECIAL_HANDLER(Thing_Destroy);
LINE_SPECIAL_HANDLER(Thing_Raise);
LINE_SPECIAL_HANDLER(NoiseAlert);
// Breaking glass (glassbreak.cpp).
LINE_SPECIAL_HANDLER(GlassBreak);
LINE_SPECIAL_HANDLER(ThrustThing);
LINE_SPECIAL_HANDLER(ThrustThingZ);
LINE_SPECIAL_HANDLER(DamageThing);
LINE_SPECIAL_HANDLER(HealThing);
LINE_SPECIAL_HANDLER(Thing_ChangeTID);
LINE_SPECIAL_HANDLER(Thing_Remove);
// P_ThingSpawn, declared below, takes the fog, the new tid and the angle as parameters, so spawns
// that differ in these can share it. Its bool turns into 1 or 0 when a handler returns it as int.
LINE_SPECIAL_HANDLER(Thing_Spawn);
LINE_SPECIAL_HANDLER(Thing_SpawnNoFog);
LINE_SPECIAL_HANDLER(Thing_SpawnFacing);
LINE_SPECIAL_HANDLER(Thing_Projectile);
LINE_SPECIAL_HANDLER(Thing_ProjectileGravity);
LINE_SPECIAL_HANDLER(Thing_ProjectileAimed);
LINE_SPECIAL_HANDLER(Thing_ProjectileIntercept);
// Moving a thing to another (thingmovespecials.cpp).
LINE_SPECIAL_HANDLER(Thing_Move);
// portals.cpp
LINE_SPECIAL_HANDLER(Line_SetPortalTarget);
// A thing of `spawnNumber` at every actor with `tid` (the activator for 0), facing `angle`
// (1000000: as the spot faces), with the destination fog on `fog`; true when any was spawned.
bool P_ThingSpawn(FLevelLocals *level, int tid, AActor *activator, int spawnNumber, bool fog, int newtid,
                  double angle);
LINE_SPECIAL_HANDLER(Thing_SetSpecial);
LINE_SPECIAL_HANDLER(Thing_Activate);
LINE_SPECIAL_HANDLER(Thing_Deactivate);
LINE_SPECIAL_HANDLER(Thing_SetTranslation);
LINE_SPECIAL_HANDLER(Thing_Hate);
LINE_SPECIAL_HANDLER(Thing_SetGoal);
LINE_SPECIAL_HANDLER(ChangeCamera);
LINE_SPECIAL_HANDLER(ForceField);
LINE_SPECIAL_HANDLER(ClearForceField);
LINE_SPECIAL_HANDLER(SetPlayerProperty);
LINE_SPECIAL_HANDLER(UsePuzzleItem);
// Scripts, game settings and exits (scriptspecials.cpp).
LINE_SPECIAL_HANDLER(ACS_Execute);
LINE_SPECIAL_HANDLER(ACS_ExecuteAlways);
// Handlers return int rather than bool, so a result may carry more than success or failure. A
// caller that narrows it to a bool loses that value.
LINE_SPECIAL_HANDLER(ACS_ExecuteWithResult);
LINE_SPECIAL_HANDLER(ACS_LockedExecute);
LINE_SPECIAL_HANDLER(ACS_LockedExecuteDoor);
LINE_SPECIAL_HANDLER(ACS_Suspend);
LINE_SPECIAL_HANDLER(ACS_Terminate);
LINE_SPECIAL_HANDLER(FS_Execute);
// SwitchSoundName in switches.cpp knows this handler and the next three by special number (243,
// 244, 74 and 75) and gives their switches the exit sound. Renumbering them in the table means
// changing that list too.
LINE_SPECIAL_HANDLER(Exit_Normal);
LINE_SPECIAL_HANDLER(Exit_Secret);
LINE_SPECIAL_HANDLER(Teleport_NewMap);
LINE_SPECIAL_HANDLER(Teleport_EndGame);
LINE_SPECIAL_HANDLER(Autosave);
LINE_SPECIAL_HANDLER(ChangeSkill);
LINE_SPECIAL_HANDLER(SetGlobalFogParameter);
// Earthquakes (earthquakes.cpp).
LINE_SPECIAL_HANDLER(Radius_Quake);
// Conversations (conversationspecial.cpp).
LINE_SPECIAL_HANDLER(StartConversation);
LINE_SPECIAL_HANDLER(Thing_SetConversation);
LINE_SPECIAL_HANDLER(SendToCommunicator);
// Polyobjects (polyspecials.cpp).
LINE_SPECIAL_HANDLER(Polyobj_RotateLeft);
LINE_SPECIAL_HANDLER(Polyobj_RotateRight);
LINE_SPECIAL_HANDLER(Polyobj_OR_RotateLeft);
LINE_SPECIAL_HANDLER(Polyobj_OR_RotateRight);
LINE_SPECIAL_HANDLER(Polyobj_Move);
LINE_SPECIAL_HANDLER(Polyobj_MoveTimes8);
LINE_SPECIAL_HANDLER(Polyobj_OR_Move);
LINE_SPECIAL_HANDLER(Polyobj_OR_MoveTimes8);
LINE_SPECIAL_HANDLER(Polyobj_DoorSwing);
LINE_SPECIAL_HANDLER(Polyobj_DoorSlide);
LINE_SPECIAL_HANDLER(Polyobj_Stop);
LINE_SPECIAL_HANDLER(Polyobj_MoveTo);
LINE_SPECIAL_HANDLER(Polyobj_OR_MoveTo);
LINE_SPECIAL_HANDLER(Polyobj_MoveToSpot);
LINE_SPECIAL_HANDLER(Polyobj_OR_MoveToSpot);
LINE_SPECIAL_HANDLER(Polyobj_StopSound);
// Teleports (teleportspecials.cpp).
LINE_SPECIAL_HANDLER(Teleport);
LINE_SPECIAL_HANDLER(Teleport_NoStop);
LINE_SPECIAL_HANDLER(Teleport_NoFog);
LINE_SPECIAL_HANDLER(Teleport_ZombieChanger);
// The macro pastes the name letter for letter: this becomes LS_TeleportOther, without the
// underscore that LS_Teleport_NoFog has.
LINE_SPECIAL_HANDLER(TeleportOther);
LINE_SPECIAL_HANDLER(TeleportGroup);
LINE_SPECIAL_HANDLER(TeleportInSector);
LINE_SPECIAL_HANDLER(Teleport_Line);
