// The line specials that start plane movers: each handler turns its arguments into the
// starter's parameters (speeds in eighths, delays in tics) and returns whether it started.

#include "simulation/world/animateddoors.h"
#include "simulation/world/ceilings.h"
#include "simulation/world/doors.h"
#include "simulation/world/elevators.h"
#include "simulation/world/floors.h"
#include "simulation/gamedata/locks.h"
#include "simulation/world/pillars.h"
#include "simulation/world/plats.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/world/specialhandlers.h"
#include "simulation/world/stairs.h"
#include "simulation/world/waggles.h"

// As in most handlers here, arg0 is the tag and arg1 the speed in eighths, so 16 means 2 map units
// per tic. A close needs no delay and no lock, hence the two zeros; arg2 goes to the slot after
// the lock.
LINE_SPECIAL_HANDLER(Door_Close)
{
	return EV_DoDoor(level, DDoor::doorClose, ln, it, arg0, SpecialSpeed(arg1), 0, 0, arg2, false, 0);
}

LINE_SPECIAL_HANDLER(Door_Open)
{
	return EV_DoDoor(level, DDoor::doorOpen, ln, it, arg0, SpecialSpeed(arg1), 0, 0, arg2, false, 0);
}

LINE_SPECIAL_HANDLER(Door_Raise)
{
	return EV_DoDoor(level, DDoor::doorRaise, ln, it, arg0, SpecialSpeed(arg1), arg2, 0, arg3, false, 0);
}

// A delay of 0 selects the door that opens and stays, since there is no time after which it would
// close. Any other arg2 gives a raise that waits that long. The lock number comes from arg3.
LINE_SPECIAL_HANDLER(Door_LockedRaise)
{
	return EV_DoDoor(level, arg2 ? DDoor::doorRaise : DDoor::doorOpen, ln, it, arg0, SpecialSpeed(arg1), arg2,
	                 arg3, arg4, false, 0);
}

// Two waits are passed: arg2 in the usual delay slot and arg3 as the final parameter.
// Door_WaitClose has only the second kind and takes it from arg2.
LINE_SPECIAL_HANDLER(Door_WaitRaise)
{
	return EV_DoDoor(level, DDoor::doorWaitRaise, ln, it, arg0, SpecialSpeed(arg1), arg2, 0, arg4, false,
	                 arg3);
}

LINE_SPECIAL_HANDLER(Door_WaitClose)
{
	return EV_DoDoor(level, DDoor::doorWaitClose, ln, it, arg0, SpecialSpeed(arg1), 0, 0, arg3, false, arg2);
}

// Unlike the delay of Door_Raise, which is passed on as it is, this one goes through OctToTics
// first.
LINE_SPECIAL_HANDLER(Door_CloseWaitOpen)
{
	return EV_DoDoor(level, DDoor::doorCloseWaitOpen, ln, it, arg0, SpecialSpeed(arg1), OctToTics(arg2), 0,
	                 arg3, false, 0);
}

LINE_SPECIAL_HANDLER(Generic_Door)
{
	// With one of these four bits set the special refuses to run and reports that nothing started.
	if (arg2 & (4 | 8 | 16 | 32)) return 0;
	static constexpr int types[4] = {DDoor::doorRaise, DDoor::doorOpen, DDoor::doorCloseWaitOpen,
	                                 DDoor::doorClose};
	// The low two bits index the table. An arg2 of 66 is 64 + 2: it passes the test above, picks
	// doorCloseWaitOpen and sets the flag taken from bit 64.
	const int type = types[arg2 & 3];
	// Bit 128 changes the meaning of arg0: the door tag becomes 0 and arg0 moves to the slot that
	// Door_Close fills from its arg2.
	const bool backSector = (arg2 & 128) != 0;
	return EV_DoDoor(level, type, ln, it, backSector ? 0 : arg0, SpecialSpeed(arg1), OctToTics(arg3), arg4,
	                 backSector ? arg0 : 0, (arg2 & 64) != 0, 0);
}

// The sliding doors take their speed in tics per frame, unscaled.
LINE_SPECIAL_HANDLER(Door_Animated)
{
	// The key check comes before the door starts, so a failed check leaves the door untouched.
	// Lock 0 skips it. CheckKeys is also told whether the special names a tag.
	if (arg3 != 0 && !CheckKeys(it, arg3, arg0 != 0, false)) return 0;
	return EV_DoAnimatedDoor(level, ln, it, arg0, arg1, arg2, DAnimatedDoor::adOpenClose);
}

LINE_SPECIAL_HANDLER(Door_AnimatedClose)
{
	// There is no delay argument; -1 stands where Door_Animated passes arg2.
	return EV_DoAnimatedDoor(level, ln, it, arg0, arg1, -1, DAnimatedDoor::adClose);
}

namespace
{
	// The game type of Hexen, as the game-session service reports it.
	constexpr int GAMETYPE_HEXEN = 4;

	// The floor crush selector: 2 holds (Hexen's way), 1 pushes on (Doom's), anything else the
	// game's own way.
	bool FloorHexenCrush(int32_t selector)
	{
		return selector == 2 || (selector != 1 && GameSessionService->GameType() == GAMETYPE_HEXEN);
	}

	// Multiplying by 8.0 does the work in floating point, so a large argument such as 300000000
	// gives 2400000000 rather than overflowing a 32-bit integer.
	double Times8(int32_t arg)
	{
		return arg * 8.0;
	}

	// Lets the handlers leave out the last two flags, which are then false. Raising handlers
	// mostly pass true for hexencrush whatever the game is; those with a selector argument go
	// through FloorHexenCrush.
	bool Floor(FLevelLocals *level, int type, Line *ln, int tag, int crush, int change, double speed,
	           double height, bool hexencrush = false, bool hereticlower = false)
	{
		return EV_StartFloor(level, type, ln, tag, crush, change, speed, height, hexencrush, hereticlower);
	}
} // namespace

// Lowering handlers pass -1 for crush because they have no argument for it. The texture and type
// change still comes from an argument, through SpecialChange.
LINE_SPECIAL_HANDLER(Floor_LowerByValue)
{
	return Floor(level, DFloor::floorLowerByValue, ln, arg0, -1, SpecialChange(arg3), SpecialSpeed(arg1),
	             arg2);
}

LINE_SPECIAL_HANDLER(Floor_LowerToLowest)
{
	return Floor(level, DFloor::floorLowerToLowest, ln, arg0, -1, SpecialChange(arg2), SpecialSpeed(arg1), 0);
}

LINE_SPECIAL_HANDLER(Floor_LowerToNearest)
{
	return Floor(level, DFloor::floorLowerToNearest, ln, arg0, -1, SpecialChange(arg2), SpecialSpeed(arg1),
	             0);
}

LINE_SPECIAL_HANDLER(Floor_RaiseByValue)
{
	return Floor(level, DFloor::floorRaiseByValue, ln, arg0, SpecialCrush(arg4), SpecialChange(arg3),
	             SpecialSpeed(arg1), arg2, true);
}

LINE_SPECIAL_HANDLER(Floor_RaiseToHighest)
{
	return Floor(level, DFloor::floorRaiseToHighest, ln, arg0, SpecialCrush(arg3), SpecialChange(arg2),
	             SpecialSpeed(arg1), 0, true);
}

LINE_SPECIAL_HANDLER(Floor_RaiseToNearest)
{
	return Floor(level, DFloor::floorRaiseToNearest, ln, arg0, SpecialCrush(arg3), SpecialChange(arg2),
	             SpecialSpeed(arg1), 0, true);
}

// The crush amount is arg2 as it stands, without the SpecialCrush conversion used by the other
// raising handlers, so an argument of 0 reaches the starter as 0.
LINE_SPECIAL_HANDLER(Floor_RaiseAndCrush)
{
	return Floor(level, DFloor::floorRaiseAndCrush, ln, arg0, arg2, 0, SpecialSpeed(arg1), 0,
	             FloorHexenCrush(arg3));
}

LINE_SPECIAL_HANDLER(Floor_RaiseByValueTimes8)
{
	return Floor(level, DFloor::floorRaiseByValue, ln, arg0, SpecialCrush(arg4), SpecialChange(arg3),
	             SpecialSpeed(arg1), Times8(arg2), true);
}

LINE_SPECIAL_HANDLER(Floor_LowerByValueTimes8)
{
	return Floor(level, DFloor::floorLowerByValue, ln, arg0, -1, SpecialChange(arg3), SpecialSpeed(arg1),
	             Times8(arg2));
}

// The height is absolute, and arg3 supplies its sign: arg2 = 64 with arg3 = 1 means -64.
// Converting to double before negating keeps the extreme integer in range.
LINE_SPECIAL_HANDLER(Floor_MoveToValue)
{
	return Floor(level, DFloor::floorMoveToValue, ln, arg0, -1, SpecialChange(arg4), SpecialSpeed(arg1),
	             arg3 ? -double(arg2) : double(arg2));
}

// Speed 0 is what marks the instant movers, so arg1 is not read at all.
LINE_SPECIAL_HANDLER(Floor_LowerInstant)
{
	return Floor(level, DFloor::floorLowerInstant, ln, arg0, -1, SpecialChange(arg3), 0, Times8(arg2));
}

LINE_SPECIAL_HANDLER(Floor_RaiseInstant)
{
	return Floor(level, DFloor::floorRaiseInstant, ln, arg0, SpecialCrush(arg4), SpecialChange(arg3), 0,
	             Times8(arg2), true);
}

// The sign is applied after scaling: arg2 = 8 with arg3 = 1 gives -64.
LINE_SPECIAL_HANDLER(Floor_MoveToValueTimes8)
{
	return Floor(level, DFloor::floorMoveToValue, ln, arg0, -1, SpecialChange(arg4), SpecialSpeed(arg1),
	             arg3 ? -Times8(arg2) : Times8(arg2));
}

LINE_SPECIAL_HANDLER(Floor_RaiseAndCrushDoom)
{
	return Floor(level, DFloor::floorRaiseAndCrushDoom, ln, arg0, arg2, 0, SpecialSpeed(arg1), 0,
	             FloorHexenCrush(arg3));
}

LINE_SPECIAL_HANDLER(Floor_RaiseToLowestCeiling)
{
	return Floor(level, DFloor::floorRaiseToLowestCeiling, ln, arg0, SpecialCrush(arg3), SpecialChange(arg2),
	             SpecialSpeed(arg1), 0, true);
}

// Change is 0 because the floor type itself stands for the change, so there is no argument to
// choose one.
LINE_SPECIAL_HANDLER(Floor_RaiseByValueTxTy)
{
	return Floor(level, DFloor::floorRaiseAndChange, ln, arg0, -1, 0, SpecialSpeed(arg1), arg2);
}

LINE_SPECIAL_HANDLER(Floor_RaiseByTexture)
{
	return Floor(level, DFloor::floorRaiseByTexture, ln, arg0, SpecialCrush(arg3), SpecialChange(arg2),
	             SpecialSpeed(arg1), 0, true);
}

LINE_SPECIAL_HANDLER(Floor_LowerToLowestTxTy)
{
	return Floor(level, DFloor::floorLowerAndChange, ln, arg0, -1, 0, SpecialSpeed(arg1), arg2);
}

// The offset is stored with a bias of 128: 136 means 8, 128 means 0 and 120 means -8. An arg2 left
// at 0 therefore means -128, not "no offset". Only an arg3 of exactly 1 turns on hereticlower.
LINE_SPECIAL_HANDLER(Floor_LowerToHighest)
{
	return Floor(level, DFloor::floorLowerToHighest, ln, arg0, -1, 0, SpecialSpeed(arg1), double(arg2) - 128,
	             false, arg3 == 1);
}

// Uses the same floor type as Floor_LowerToHighest but without the biased offset; arg2 is the
// change here, so the two specials' arguments are not interchangeable.
LINE_SPECIAL_HANDLER(Floor_LowerToHighestEE)
{
	return Floor(level, DFloor::floorLowerToHighest, ln, arg0, -1, SpecialChange(arg2), SpecialSpeed(arg1),
	             0);
}

// The speed is a fixed 2, already in map units and not in eighths. Nothing reads arg1.
LINE_SPECIAL_HANDLER(Floor_RaiseToLowest)
{
	return Floor(level, DFloor::floorRaiseToLowest, ln, arg0, SpecialCrush(arg3), SpecialChange(arg2), 2, 0,
	             true);
}

LINE_SPECIAL_HANDLER(Floor_LowerToLowestCeiling)
{
	return Floor(level, DFloor::floorLowerToLowestCeiling, ln, arg0, -1, SpecialChange(arg2),
	             SpecialSpeed(arg1), arg4, true);
}

LINE_SPECIAL_HANDLER(Floor_RaiseToCeiling)
{
	return Floor(level, DFloor::floorRaiseToCeiling, ln, arg0, SpecialCrush(arg3), SpecialChange(arg2),
	             SpecialSpeed(arg1), arg4, true);
}

// With no speed argument the others move down one place: change is arg1, crush arg2 and the height
// arg3. The lowering type is used with speed 0.
LINE_SPECIAL_HANDLER(Floor_ToCeilingInstant)
{
	return Floor(level, DFloor::floorLowerToCeiling, ln, arg0, SpecialCrush(arg2), SpecialChange(arg1), 0,
	             arg3, true);
}

LINE_SPECIAL_HANDLER(Floor_LowerByTexture)
{
	return Floor(level, DFloor::floorLowerByTexture, ln, arg0, -1, SpecialChange(arg2), SpecialSpeed(arg1), 0,
	             true);
}

// Crush is stored one too high so that 0 can mean "none given": 1 becomes 0, 11 becomes 10, and 0
// or less becomes -2, which is not the -1 the other handlers use.
LINE_SPECIAL_HANDLER(Floor_MoveToValueAndCrush)
{
	return Floor(level, DFloor::floorMoveToValue, ln, arg0, arg3 > 0 ? arg3 - 1 : -2, 0, SpecialSpeed(arg1),
	             arg2, FloorHexenCrush(arg4));
}

// The two tables must stay in step, since arg3 picks the same target in both and bit 8 of arg4
// only picks the direction.
LINE_SPECIAL_HANDLER(Generic_Floor)
{
	static constexpr int up[7] = {DFloor::floorRaiseByValue,         DFloor::floorRaiseToHighest,
	                              DFloor::floorRaiseToLowest,        DFloor::floorRaiseToNearest,
	                              DFloor::floorRaiseToLowestCeiling, DFloor::floorRaiseToCeiling,
	                              DFloor::floorRaiseByTexture};
	static constexpr int down[7] = {DFloor::floorLowerByValue,         DFloor::floorLowerToHighest,
	                                DFloor::floorLowerToLowest,        DFloor::floorLowerToNearest,
	                                DFloor::floorLowerToLowestCeiling, DFloor::floorLowerToCeiling,
	                                DFloor::floorLowerByTexture};
	// Values outside 1 to 6 fall back to entry 0, the move by arg2, which also keeps the index
	// inside the tables.
	const int target = arg3 >= 1 && arg3 <= 6 ? arg3 : 0;
	// An arg3 of 2 with arg4 = 25 (16 + 8 + 1) gives floorRaiseToLowest, a crush of 20 and change
	// 1.
	const int type = (arg4 & 8) ? up[target] : down[target];
	return Floor(level, type, ln, arg0, (arg4 & 16) ? 20 : -1, arg4 & 7, SpecialSpeed(arg1), arg2, true);
}

LINE_SPECIAL_HANDLER(Floor_CrushStop)
{
	return EV_StopRaiseAndCrush(level, arg0, ln);
}

LINE_SPECIAL_HANDLER(Floor_Stop)
{
	return EV_RemoveFloors(level, arg0, ln);
}

// Two speeds are given, both in eighths, because a donut moves two floors.
LINE_SPECIAL_HANDLER(Floor_Donut)
{
	return EV_StartDonut(level, arg0, ln, SpecialSpeed(arg1), SpecialSpeed(arg2));
}

namespace
{
	// A crush-mode argument: 1, 2 and 3 pick Doom's, Hexen's and the slow-down mode, anything
	// else the special's default, which in Hexen is always Hexen's.
	int CrushMode(int32_t arg, int otherGames)
	{
		// Subtracting 1 relies on the three crush modes being numbered from 0 in the order Doom,
		// Hexen, slow-down. Renumbering them in DCeiling would break map arguments.
		if (arg >= 1 && arg <= 3) return arg - 1;
		return GameSessionService->GameType() == GAMETYPE_HEXEN ? DCeiling::crushHexen : otherGames;
	}

	// The second speed matters to ceilings that come back; one-way handlers mostly pass 0 for it.
	// The handlers here give silent as 0, 1 or 2.
	bool Ceiling(FLevelLocals *level, int type, Line *ln, int tag, double speed, double speed2, double height,
	             int crush, int silent, int change, int crushmode)
	{
		return EV_StartCeiling(level, type, ln, tag, speed, speed2, height, crush, silent, change, crushmode);
	}

	// The value is widened before it is negated, so the lowest 32-bit integer does not overflow.
	double Signed(int32_t value, int32_t negate)
	{
		return negate ? -double(value) : double(value);
	}
} // namespace

LINE_SPECIAL_HANDLER(Ceiling_LowerByValue)
{
	return Ceiling(level, DCeiling::ceilLowerByValue, ln, arg0, SpecialSpeed(arg1), 0, arg2,
	               SpecialCrush(arg4), 0, SpecialChange(arg3), 0);
}

LINE_SPECIAL_HANDLER(Ceiling_RaiseByValue)
{
	return Ceiling(level, DCeiling::ceilRaiseByValue, ln, arg0, SpecialSpeed(arg1), 0, arg2,
	               SpecialCrush(arg4), 0, SpecialChange(arg3), 0);
}

// The way back up runs at half speed: arg1 = 16 gives 2 down and 1 up. The 8 is passed as the
// height, for which this special has no argument.
LINE_SPECIAL_HANDLER(Ceiling_CrushAndRaise)
{
	return Ceiling(level, DCeiling::ceilCrushAndRaise, ln, arg0, SpecialSpeed(arg1), arg1 / 16.0, 8, arg2, 0,
	               0, CrushMode(arg3, DCeiling::crushDoom));
}

// Both directions share one speed. An arg1 of exactly 8, one unit per tic, makes slow-down the
// default mode; an arg3 of 1 to 3 or a Hexen game overrides that.
LINE_SPECIAL_HANDLER(Ceiling_LowerAndCrush)
{
	return Ceiling(level, DCeiling::ceilLowerAndCrush, ln, arg0, SpecialSpeed(arg1), SpecialSpeed(arg1), 8,
	               arg2, 0, 0, CrushMode(arg3, arg1 == 8 ? DCeiling::crushSlowdown : DCeiling::crushDoom));
}

// An arg1 of 2 removes the crushers and 1 only pauses them. With any other value Hexen removes and
// the other games pause.
LINE_SPECIAL_HANDLER(Ceiling_CrushStop)
{
	const bool remove = arg1 == 2 || (arg1 != 1 && GameSessionService->GameType() == GAMETYPE_HEXEN);
	return EV_PauseCeilings(level, arg0, remove);
}

LINE_SPECIAL_HANDLER(Ceiling_CrushRaiseAndStay)
{
	return Ceiling(level, DCeiling::ceilCrushRaiseAndStay, ln, arg0, SpecialSpeed(arg1), arg1 / 16.0, 8, arg2,
	               0, 0, CrushMode(arg3, DCeiling::crushDoom));
}

LINE_SPECIAL_HANDLER(Ceiling_MoveToValue)
{
	return Ceiling(level, DCeiling::ceilMoveToValue, ln, arg0, SpecialSpeed(arg1), 0, Signed(arg2, arg3), -1,
	               0, SpecialChange(arg4), 0);
}

// Signed returns a double, so the scaling by 8 cannot overflow. An arg2 of 8 with arg3 set gives
// -64.
LINE_SPECIAL_HANDLER(Ceiling_MoveToValueTimes8)
{
	return Ceiling(level, DCeiling::ceilMoveToValue, ln, arg0, SpecialSpeed(arg1), 0, Signed(arg2, arg3) * 8,
	               -1, 0, SpecialChange(arg4), 0);
}

// The distance given in arg3 replaces the fixed 8 of Ceiling_LowerAndCrush, which pushes the mode
// selector back to arg4.
LINE_SPECIAL_HANDLER(Ceiling_LowerAndCrushDist)
{
	return Ceiling(level, DCeiling::ceilLowerAndCrush, ln, arg0, SpecialSpeed(arg1), SpecialSpeed(arg1), arg3,
	               arg2, 0, 0, CrushMode(arg4, arg1 == 8 ? DCeiling::crushSlowdown : DCeiling::crushDoom));
}

// The argument order differs from the crushers above: arg1 is the distance and arg2 the speed, so
// the test for the slow-down default looks at arg2. Silent is 1 here and 0 in the next handler;
// the rest is the same.
LINE_SPECIAL_HANDLER(Ceiling_CrushAndRaiseSilentDist)
{
	return Ceiling(level, DCeiling::ceilCrushAndRaise, ln, arg0, SpecialSpeed(arg2), SpecialSpeed(arg2), arg1,
	               arg3, 1, 0, CrushMode(arg4, arg2 == 8 ? DCeiling::crushSlowdown : DCeiling::crushDoom));
}

LINE_SPECIAL_HANDLER(Ceiling_CrushAndRaiseDist)
{
	return Ceiling(level, DCeiling::ceilCrushAndRaise, ln, arg0, SpecialSpeed(arg2), SpecialSpeed(arg2), arg1,
	               arg3, 0, 0, CrushMode(arg4, arg2 == 8 ? DCeiling::crushSlowdown : DCeiling::crushDoom));
}

// The mode is Hexen's in every game. A nonzero arg3 asks for silent level 2, not the 1 used by the
// silent specials.
LINE_SPECIAL_HANDLER(Generic_Crusher2)
{
	return Ceiling(level, DCeiling::ceilCrushAndRaise, ln, arg0, SpecialSpeed(arg1), SpecialSpeed(arg2), 0,
	               arg4, arg3 ? 2 : 0, 0, DCeiling::crushHexen);
}

LINE_SPECIAL_HANDLER(Ceiling_LowerToHighestFloor)
{
	return Ceiling(level, DCeiling::ceilLowerToHighestFloor, ln, arg0, SpecialSpeed(arg1), 0, arg4,
	               SpecialCrush(arg3), 0, SpecialChange(arg2), 0);
}

// Speed 0 marks the instant move, as with floors, and arg2 counts in steps of 8 units.
LINE_SPECIAL_HANDLER(Ceiling_LowerInstant)
{
	return Ceiling(level, DCeiling::ceilLowerInstant, ln, arg0, 0, 0, arg2 * 8.0, SpecialCrush(arg4), 0,
	               SpecialChange(arg3), 0);
}

LINE_SPECIAL_HANDLER(Ceiling_RaiseInstant)
{
	return Ceiling(level, DCeiling::ceilRaiseInstant, ln, arg0, 0, 0, arg2 * 8.0, -1, 0, SpecialChange(arg3),
	               0);
}

// Separate speeds down and up come from arg1 and arg2, and the height is 0 where
// Ceiling_CrushRaiseAndStay passes 8.
LINE_SPECIAL_HANDLER(Ceiling_CrushRaiseAndStayA)
{
	return Ceiling(level, DCeiling::ceilCrushRaiseAndStay, ln, arg0, SpecialSpeed(arg1), SpecialSpeed(arg2),
	               0, arg3, 0, 0, CrushMode(arg4, DCeiling::crushDoom));
}

namespace
{
	// Both speeds must be exactly 8 for slow-down; 8 down with 16 up is already Doom's mode.
	int CrusherADefault(int32_t down, int32_t up)
	{
		return down == 8 && up == 8 ? DCeiling::crushSlowdown : DCeiling::crushDoom;
	}
} // namespace

LINE_SPECIAL_HANDLER(Ceiling_CrushAndRaiseA)
{
	return Ceiling(level, DCeiling::ceilCrushAndRaise, ln, arg0, SpecialSpeed(arg1), SpecialSpeed(arg2), 0,
	               arg3, 0, 0, CrushMode(arg4, CrusherADefault(arg1, arg2)));
}

LINE_SPECIAL_HANDLER(Ceiling_CrushAndRaiseSilentA)
{
	return Ceiling(level, DCeiling::ceilCrushAndRaise, ln, arg0, SpecialSpeed(arg1), SpecialSpeed(arg2), 0,
	               arg3, 1, 0, CrushMode(arg4, CrusherADefault(arg1, arg2)));
}

// The crush slot is -1 in both scaled by-value ceilings, although the unscaled
// Ceiling_LowerByValue and Ceiling_RaiseByValue read theirs from arg4.
LINE_SPECIAL_HANDLER(Ceiling_RaiseByValueTimes8)
{
	return Ceiling(level, DCeiling::ceilRaiseByValue, ln, arg0, SpecialSpeed(arg1), 0, arg2 * 8.0, -1, 0,
	               SpecialChange(arg3), 0);
}

LINE_SPECIAL_HANDLER(Ceiling_LowerByValueTimes8)
{
	return Ceiling(level, DCeiling::ceilLowerByValue, ln, arg0, SpecialSpeed(arg1), 0, arg2 * 8.0, -1, 0,
	               SpecialChange(arg3), 0);
}

// Follows the argument layout of Generic_Floor: target in arg3, and change, direction and crush
// packed into arg4. The two tables must keep the same target order.
LINE_SPECIAL_HANDLER(Generic_Ceiling)
{
	static constexpr int up[7] = {DCeiling::ceilRaiseByValue,        DCeiling::ceilRaiseToHighest,
	                              DCeiling::ceilRaiseToLowest,       DCeiling::ceilRaiseToNearest,
	                              DCeiling::ceilRaiseToHighestFloor, DCeiling::ceilRaiseToFloor,
	                              DCeiling::ceilRaiseByTexture};
	static constexpr int down[7] = {DCeiling::ceilLowerByValue,        DCeiling::ceilLowerToHighest,
	                                DCeiling::ceilLowerToLowest,       DCeiling::ceilLowerToNearest,
	                                DCeiling::ceilLowerToHighestFloor, DCeiling::ceilLowerToFloor,
	                                DCeiling::ceilLowerByTexture};
	const int target = arg3 >= 1 && arg3 <= 6 ? arg3 : 0;
	// With arg3 = 4 and arg4 = 8 this is ceilRaiseToHighestFloor with no change and crush -1.
	// Clear bit 8 and the same target becomes ceilLowerToHighestFloor.
	const int type = (arg4 & 8) ? up[target] : down[target];
	return Ceiling(level, type, ln, arg0, SpecialSpeed(arg1), SpecialSpeed(arg1), arg2, (arg4 & 16) ? 20 : -1,
	               0, arg4 & 7, 0);
}

namespace
{
	// Generic crushers slower than 25 in both directions are Boom's slow crushers.
	int GenericCrusherMode(int32_t down, int32_t up)
	{
		// The limit is on the raw arguments in eighths: 24 and 24 are slow, 24 and 25 are not.
		return down < 25 && up < 25 ? DCeiling::crushSlowdown : DCeiling::crushDoom;
	}
} // namespace

// There is no mode argument and CrushMode is not called, so even in Hexen the speeds alone decide
// the mode.
LINE_SPECIAL_HANDLER(Generic_Crusher)
{
	return Ceiling(level, DCeiling::ceilCrushAndRaise, ln, arg0, SpecialSpeed(arg1), SpecialSpeed(arg2), 0,
	               arg4, arg3 ? 2 : 0, 0, GenericCrusherMode(arg1, arg2));
}

LINE_SPECIAL_HANDLER(Ceiling_RaiseToNearest)
{
	return Ceiling(level, DCeiling::ceilRaiseToNearest, ln, arg0, SpecialSpeed(arg1), 0, 0, -1, 0,
	               SpecialChange(arg2), 0);
}

LINE_SPECIAL_HANDLER(Ceiling_LowerToLowest)
{
	return Ceiling(level, DCeiling::ceilLowerToLowest, ln, arg0, SpecialSpeed(arg1), 0, 0, SpecialCrush(arg3),
	               0, SpecialChange(arg2), 0);
}

LINE_SPECIAL_HANDLER(Ceiling_LowerToFloor)
{
	return Ceiling(level, DCeiling::ceilLowerToFloor, ln, arg0, SpecialSpeed(arg1), 0, arg4,
	               SpecialCrush(arg3), 0, SpecialChange(arg2), 0);
}

// Same as Ceiling_CrushRaiseAndStayA except that silent is 1.
LINE_SPECIAL_HANDLER(Ceiling_CrushRaiseAndStaySilA)
{
	return Ceiling(level, DCeiling::ceilCrushRaiseAndStay, ln, arg0, SpecialSpeed(arg1), SpecialSpeed(arg2),
	               0, arg3, 1, 0, CrushMode(arg4, DCeiling::crushDoom));
}

LINE_SPECIAL_HANDLER(Ceiling_RaiseToHighest)
{
	return Ceiling(level, DCeiling::ceilRaiseToHighest, ln, arg0, SpecialSpeed(arg1), 0, 0, -1, 0,
	               SpecialChange(arg2), 0);
}

// Called instant, but it runs at a fixed 2 units rather than speed 0. Having no speed argument, it
// takes change from arg1 and crush from arg2.
LINE_SPECIAL_HANDLER(Ceiling_ToHighestInstant)
{
	return Ceiling(level, DCeiling::ceilLowerToHighest, ln, arg0, 2, 0, 0, SpecialCrush(arg2), 0,
	               SpecialChange(arg1), 0);
}

LINE_SPECIAL_HANDLER(Ceiling_LowerToNearest)
{
	return Ceiling(level, DCeiling::ceilLowerToNearest, ln, arg0, SpecialSpeed(arg1), 0, 0,
	               SpecialCrush(arg3), 0, SpecialChange(arg2), 0);
}

LINE_SPECIAL_HANDLER(Ceiling_RaiseToLowest)
{
	return Ceiling(level, DCeiling::ceilRaiseToLowest, ln, arg0, SpecialSpeed(arg1), 0, 0, -1, 0,
	               SpecialChange(arg2), 0);
}

LINE_SPECIAL_HANDLER(Ceiling_RaiseToHighestFloor)
{
	return Ceiling(level, DCeiling::ceilRaiseToHighestFloor, ln, arg0, SpecialSpeed(arg1), 0, 0, -1, 0,
	               SpecialChange(arg2), 0);
}

// Uses the raising type at the same fixed speed of 2, with arg3 as the height and the other
// arguments placed as in Ceiling_ToHighestInstant.
LINE_SPECIAL_HANDLER(Ceiling_ToFloorInstant)
{
	return Ceiling(level, DCeiling::ceilRaiseToFloor, ln, arg0, 2, 0, arg3, SpecialCrush(arg2), 0,
	               SpecialChange(arg1), 0);
}

LINE_SPECIAL_HANDLER(Ceiling_RaiseByTexture)
{
	return Ceiling(level, DCeiling::ceilRaiseByTexture, ln, arg0, SpecialSpeed(arg1), 0, 0, -1, 0,
	               SpecialChange(arg2), 0);
}

LINE_SPECIAL_HANDLER(Ceiling_LowerByTexture)
{
	return Ceiling(level, DCeiling::ceilLowerByTexture, ln, arg0, SpecialSpeed(arg1), 0, 0,
	               SpecialCrush(arg3), 0, SpecialChange(arg2), 0);
}

LINE_SPECIAL_HANDLER(Ceiling_Stop)
{
	return EV_RemoveCeilings(level, arg0, ln);
}

// No argument holds a sign, unlike Ceiling_MoveToValue, so a target below zero has to be given as
// a negative arg2. An arg1 of 8 again makes slow-down the default mode.
LINE_SPECIAL_HANDLER(Ceiling_MoveToValueAndCrush)
{
	return Ceiling(level, DCeiling::ceilMoveToValue, ln, arg0, SpecialSpeed(arg1), 0, arg2,
	               SpecialCrush(arg3), 0, 0,
	               CrushMode(arg4, arg1 == 8 ? DCeiling::crushSlowdown : DCeiling::crushDoom));
}

// Generic_Crusher with a height of 8 instead of 0.
LINE_SPECIAL_HANDLER(Generic_CrusherDist)
{
	return Ceiling(level, DCeiling::ceilCrushAndRaise, ln, arg0, SpecialSpeed(arg1), SpecialSpeed(arg2), 8,
	               arg4, arg3 ? 2 : 0, 0, GenericCrusherMode(arg1, arg2));
}

namespace
{
	constexpr int GAMETYPE_HERETIC = 2;

	// The tag comes before the line here, the reverse of Floor and Ceiling. Both are followed by
	// the type, so check the order when copying a call between families.
	bool Plat(FLevelLocals *level, int tag, Line *ln, int type, double height, double speed, int delay,
	          int lip, int change = 0)
	{
		return EV_StartPlat(level, tag, ln, type, height, speed, delay, lip, change);
	}
} // namespace

// The final 8 is the lip. Plat_PerpetualRaiseLip starts the same type with the lip taken from
// arg3.
LINE_SPECIAL_HANDLER(Plat_PerpetualRaise)
{
	return Plat(level, arg0, ln, DPlat::platPerpetualRaise, 0, SpecialSpeed(arg1), arg2, 8);
}

// Reports success even when no plat has the tag, because the result of the stop call is not used.
// The choice between removing and pausing follows the same rule as Ceiling_CrushStop.
LINE_SPECIAL_HANDLER(Plat_Stop)
{
	const bool remove = arg1 == 2 || (arg1 != 1 && GameSessionService->GameType() == GAMETYPE_HEXEN);
	EV_StopPlats(level, arg0, remove);
	return 1;
}

LINE_SPECIAL_HANDLER(Plat_DownWaitUpStay)
{
	return Plat(level, arg0, ln, DPlat::platDownWaitUpStay, 0, SpecialSpeed(arg1), arg2, 8);
}

// The delay is arg2 and the height arg3, in steps of 8 units: an arg3 of 4 means 32.
LINE_SPECIAL_HANDLER(Plat_DownByValue)
{
	return Plat(level, arg0, ln, DPlat::platDownByValue, arg3 * 8.0, SpecialSpeed(arg1), arg2, 0);
}

LINE_SPECIAL_HANDLER(Plat_UpWaitDownStay)
{
	return Plat(level, arg0, ln, DPlat::platUpWaitDownStay, 0, SpecialSpeed(arg1), arg2, 0);
}

LINE_SPECIAL_HANDLER(Plat_UpByValue)
{
	return Plat(level, arg0, ln, DPlat::platUpByValue, arg3 * 8.0, SpecialSpeed(arg1), arg2, 0);
}

LINE_SPECIAL_HANDLER(Plat_UpNearestWaitDownStay)
{
	return Plat(level, arg0, ln, DPlat::platUpNearestWaitDownStay, 0, SpecialSpeed(arg1), arg2, 0);
}

LINE_SPECIAL_HANDLER(Generic_Lift)
{
	int type;
	// An arg3 of 0 or above 4 ends in the default, a rise by arg4 times 8.
	switch (arg3)
	{
	case 1:
		type = DPlat::platDownWaitUpStay;
		break;
	case 2:
		type = DPlat::platDownToNearestFloor;
		break;
	case 3:
		type = DPlat::platDownToLowestCeiling;
		break;
	case 4:
		type = DPlat::platPerpetualRaise;
		break;
	default:
		type = DPlat::platUpByValue;
		break;
	}
	// The delay is converted by OctToTics, while the plain Plat specials pass theirs unconverted.
	// The height is passed for all five types.
	return Plat(level, arg0, ln, type, arg4 * 8.0, SpecialSpeed(arg1), OctToTics(arg2), 0);
}

LINE_SPECIAL_HANDLER(Plat_DownWaitUpStayLip)
{
	return Plat(level, arg0, ln, arg4 ? DPlat::platDownWaitUpStayStone : DPlat::platDownWaitUpStay, 0,
	            SpecialSpeed(arg1), arg2, arg3);
}

LINE_SPECIAL_HANDLER(Plat_PerpetualRaiseLip)
{
	return Plat(level, arg0, ln, DPlat::platPerpetualRaise, 0, SpecialSpeed(arg1), arg2, arg3);
}

LINE_SPECIAL_HANDLER(Plat_RaiseAndStayTx0)
{
	// The game sets the default first and arg3 may then override it: 1 forces the plain type even
	// in Heretic and 2 forces the lockout type elsewhere.
	int type = GameSessionService->GameType() == GAMETYPE_HERETIC ? DPlat::platRaiseAndStayLockout
	                                                              : DPlat::platRaiseAndStay;
	if (arg3 == 1) type = DPlat::platRaiseAndStay;
	if (arg3 == 2) type = DPlat::platRaiseAndStayLockout;
	return Plat(level, arg0, ln, type, 0, SpecialSpeed(arg1), 0, 0, 1);
}

// Change 2 is passed here and 1 in Plat_RaiseAndStayTx0. The height sits in arg2, since there is
// no delay to take that place.
LINE_SPECIAL_HANDLER(Plat_UpByValueStayTx)
{
	return Plat(level, arg0, ln, DPlat::platUpByValueStay, arg2 * 8.0, SpecialSpeed(arg1), 0, 0, 2);
}

// Speed, delay and height are all 0, and only the tag is read.
LINE_SPECIAL_HANDLER(Plat_ToggleCeiling)
{
	return Plat(level, arg0, ln, DPlat::platToggle, 0, 0, 0, 0);
}

// Building takes one height and passes 0 for the second; Pillar_Open fills both, from arg2 and
// arg3. Neither crushes, hence the -1 and false.
LINE_SPECIAL_HANDLER(Pillar_Build)
{
	return EV_StartPillar(level, DPillar::pillarBuild, ln, arg0, -1, false, SpecialSpeed(arg1), arg2, 0);
}

LINE_SPECIAL_HANDLER(Pillar_Open)
{
	return EV_StartPillar(level, DPillar::pillarOpen, ln, arg0, -1, false, SpecialSpeed(arg1), arg2, arg3);
}

// Crush is arg3 unconverted, so 0 is passed as 0 and not as the -1 of Pillar_Build.
LINE_SPECIAL_HANDLER(Pillar_BuildAndCrush)
{
	return EV_StartPillar(level, DPillar::pillarBuild, ln, arg0, arg3, FloorHexenCrush(arg4),
	                      SpecialSpeed(arg1), arg2, 0);
}

// The third parameter is the direction, 1 for down and 0 for up. STAIRS_BY_SPECIALS separates this
// group from the Doom-style stairs below, which leave that flag out.
LINE_SPECIAL_HANDLER(Stairs_BuildDown)
{
	return EV_StartStairs(level, arg0, 1, ln, arg3, arg4, arg2, SpecialSpeed(arg1), 0, STAIRS_BY_SPECIALS);
}

LINE_SPECIAL_HANDLER(Stairs_BuildUp)
{
	return EV_StartStairs(level, arg0, 0, ln, arg3, arg4, arg2, SpecialSpeed(arg1), 0, STAIRS_BY_SPECIALS);
}

// The synchronised stairs have no arg3 of the kind the plain ones use, so 0 fills that slot and
// their own arg3 goes where the plain ones put arg4.
LINE_SPECIAL_HANDLER(Stairs_BuildDownSync)
{
	return EV_StartStairs(level, arg0, 1, ln, 0, arg3, arg2, SpecialSpeed(arg1), 0,
	                      STAIRS_BY_SPECIALS | STAIRS_SYNC);
}

LINE_SPECIAL_HANDLER(Stairs_BuildUpSync)
{
	return EV_StartStairs(level, arg0, 0, ln, 0, arg3, arg2, SpecialSpeed(arg1), 0,
	                      STAIRS_BY_SPECIALS | STAIRS_SYNC);
}

LINE_SPECIAL_HANDLER(Stairs_BuildUpDoom)
{
	return EV_StartStairs(level, arg0, 0, ln, arg3, arg4, arg2, SpecialSpeed(arg1), 0, 0);
}

LINE_SPECIAL_HANDLER(Stairs_BuildDownDoom)
{
	return EV_StartStairs(level, arg0, 1, ln, arg3, arg4, arg2, SpecialSpeed(arg1), 0, 0);
}

LINE_SPECIAL_HANDLER(Stairs_BuildUpDoomSync)
{
	return EV_StartStairs(level, arg0, 0, ln, 0, arg3, arg2, SpecialSpeed(arg1), 0, STAIRS_SYNC);
}

LINE_SPECIAL_HANDLER(Stairs_BuildDownDoomSync)
{
	return EV_StartStairs(level, arg0, 1, ln, 0, arg3, arg2, SpecialSpeed(arg1), 0, STAIRS_SYNC);
}

// The upward Doom stairs with one flag added; the arguments keep the same places as in
// Stairs_BuildUpDoom.
LINE_SPECIAL_HANDLER(Stairs_BuildUpDoomCrush)
{
	return EV_StartStairs(level, arg0, 0, ln, arg3, arg4, arg2, SpecialSpeed(arg1), 0, STAIRS_CRUSH);
}

LINE_SPECIAL_HANDLER(Generic_Stairs)
{
	// Bit 1 of arg3 means up and bit 2 is passed on separately. Only a successful start flips bit
	// 1 on the line, so a failed use keeps its direction: 3 builds up, then becomes 2 and builds
	// down. The test of the line's special protects the arguments of a line that carries a
	// different one.
	const bool started =
	    EV_StartStairs(level, arg0, (arg3 & 1) ? 0 : 1, ln, 0, arg4, arg2, SpecialSpeed(arg1), arg3 & 2, 0);
	// A repeatable line builds the other way next time.
	if (started && ln != nullptr && (ln->flags & ML_REPEAT_SPECIAL) && ln->special == 204) ln->args[3] ^= 1;
	return started;
}

LINE_SPECIAL_HANDLER(Elevator_RaiseToNearest)
{
	return EV_StartElevator(level, ln, DElevator::ElevatorToNextHigherFloor, arg0, SpecialSpeed(arg1), 0);
}

LINE_SPECIAL_HANDLER(Elevator_LowerToNearest)
{
	return EV_StartElevator(level, ln, DElevator::ElevatorToNextLowerFloor, arg0, SpecialSpeed(arg1), 0);
}

LINE_SPECIAL_HANDLER(Elevator_MoveToFloor)
{
	// The target is tied to the activating line, so the line matters here beyond finding sectors.
	return EV_StartElevator(level, ln, DElevator::ElevatorToLineFloor, arg0, SpecialSpeed(arg1), 0);
}

// The elevator starter moves both planes together, and arg2 is the distance; the three elevator
// specials above pass 0 there because their target sets it.
LINE_SPECIAL_HANDLER(FloorAndCeiling_LowerByValue)
{
	return EV_StartElevator(level, ln, DElevator::ElevatorLowerByValue, arg0, SpecialSpeed(arg1), arg2);
}

LINE_SPECIAL_HANDLER(FloorAndCeiling_RaiseByValue)
{
	return EV_StartElevator(level, ln, DElevator::ElevatorRaiseByValue, arg0, SpecialSpeed(arg1), arg2);
}

LINE_SPECIAL_HANDLER(FloorAndCeiling_LowerRaise)
{
	// The ceiling is tried first because its result decides whether the floor is tried at all when
	// arg3 is 1998. Its speed is arg2, the floor's is arg1.
	const bool ceiling =
	    EV_StartCeiling(level, DCeiling::ceilRaiseToHighest, ln, arg0, SpecialSpeed(arg2), 0, 0, 0, 0, 0, 0);
	// Boom's own line moved only the ceiling when it could.
	if (arg3 == 1998 && ceiling) return 1;
	// Kept in its own statement so that the floor starts even when the ceiling already did;
	// folding the call into the || below would skip it.
	const bool floor = Floor(level, DFloor::floorLowerToLowest, ln, arg0, -1, 0, SpecialSpeed(arg1), 0);
	return ceiling || floor;
}

// The four arguments go through unscaled, without SpecialSpeed. The final flag picks the plane:
// false for the floor, true for the ceiling.
LINE_SPECIAL_HANDLER(Floor_Waggle)
{
	return EV_StartPlaneWaggle(level, arg0, ln, arg1, arg2, arg3, arg4, false);
}

LINE_SPECIAL_HANDLER(Ceiling_Waggle)
{
	return EV_StartPlaneWaggle(level, arg0, ln, arg1, arg2, arg3, arg4, true);
}

// The number after the line selects the source of the change: 0 here for trigger, 1 in the next
// handler for numeric.
LINE_SPECIAL_HANDLER(Floor_TransferTrigger)
{
	return EV_ChangeFloor(level, ln, 0, arg0);
}

LINE_SPECIAL_HANDLER(Floor_TransferNumeric)
{
	return EV_ChangeFloor(level, ln, 1, arg0);
}
