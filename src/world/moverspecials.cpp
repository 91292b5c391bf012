// The line specials that start plane movers: each handler turns its arguments into the
// starter's parameters (speeds in eighths, delays in tics) and returns whether it started.

#include "doors.h"
#include "floors.h"
#include "services/gamesessionservice.h"
#include "specialhandlers.h"

// Translates the raw arguments of door and floor line specials into calls on the routines that
// start or stop the movement, and returns their result to the special dispatch. Door handlers call
// EV_DoDoor directly, while most floor handlers go through the local Floor wrapper to
// EV_StartFloor. No handler keeps state, so each call depends on its arguments and, for two crush
// specials and one more with a selector, possibly on the game type. The same argument number means
// different things in different specials, so the position each one is passed in is what matters
// here.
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

LINE_SPECIAL_HANDLER(Door_LockedRaise)
{
	// arg2 both selects the type and is passed on: 150 gives doorRaise with 150, while 0 gives
	// doorOpen, which stays a plain opening.
	return EV_DoDoor(level, arg2 ? DDoor::doorRaise : DDoor::doorOpen, ln, it, arg0, SpecialSpeed(arg1), arg2,
	                 arg3, arg4, false, 0);
}

LINE_SPECIAL_HANDLER(Door_WaitRaise)
{
	// arg3 goes to the last parameter here, so arg4 takes the place that arg3 has in Door_Raise.
	return EV_DoDoor(level, DDoor::doorWaitRaise, ln, it, arg0, SpecialSpeed(arg1), arg2, 0, arg4, false,
	                 arg3);
}

LINE_SPECIAL_HANDLER(Door_WaitClose)
{
	return EV_DoDoor(level, DDoor::doorWaitClose, ln, it, arg0, SpecialSpeed(arg1), 0, 0, arg3, false, arg2);
}

LINE_SPECIAL_HANDLER(Door_CloseWaitOpen)
{
	// Unlike Door_Raise, which hands arg2 over as it is, this special converts it with OctToTics
	// first.
	return EV_DoDoor(level, DDoor::doorCloseWaitOpen, ln, it, arg0, SpecialSpeed(arg1), OctToTics(arg2), 0,
	                 arg3, false, 0);
}

LINE_SPECIAL_HANDLER(Generic_Door)
{
	// Any of these four bits refuses the special before a door is touched: arg2 = 5 has bit 4 set
	// and returns 0.
	if (arg2 & (4 | 8 | 16 | 32)) return 0;
	static constexpr int types[4] = {DDoor::doorRaise, DDoor::doorOpen, DDoor::doorCloseWaitOpen,
	                                 DDoor::doorClose};
	// The mask keeps the index within the four entries. For example, arg2 = 194 (128 + 64 + 2)
	// gives doorCloseWaitOpen with both the 128 and the 64 option on.
	const int type = types[arg2 & 3];
	// With bit 128 set, arg0 no longer selects the door: 0 is passed in its usual place and arg0
	// moves to the parameter that is otherwise 0.
	const bool backSector = (arg2 & 128) != 0;
	return EV_DoDoor(level, type, ln, it, backSector ? 0 : arg0, SpecialSpeed(arg1), OctToTics(arg3), arg4,
	                 backSector ? arg0 : 0, (arg2 & 64) != 0, 0);
}

namespace
{
	// The game type of Hexen, as the game-session service reports it.
	constexpr int GAMETYPE_HEXEN = 4;

	// The floor crush selector: 2 holds (Hexen's way), 1 pushes on (Doom's), anything else the
	// game's own way.
	bool FloorHexenCrush(int32_t selector)
	{
		// The service is asked only when the selector is neither 1 nor 2, so selector 0 holds in
		// Hexen and pushes on elsewhere.
		return selector == 2 || (selector != 1 && GameSessionService->GameType() == GAMETYPE_HEXEN);
	}

	double Times8(int32_t arg)
	{
		// Multiplying as double keeps large arguments from overflowing: 300000000 becomes
		// 2400000000, which an int32_t cannot hold.
		return arg * 8.0;
	}

	// Callers that leave out the last two parameters get both behaviours switched off; a raising
	// special that wants hexencrush has to pass true itself.
	bool Floor(FLevelLocals *level, int type, Line *ln, int tag, int crush, int change, double speed,
	           double height, bool hexencrush = false, bool hereticlower = false)
	{
		return EV_StartFloor(level, type, ln, tag, crush, change, speed, height, hexencrush, hereticlower);
	}
} // namespace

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

LINE_SPECIAL_HANDLER(Floor_RaiseAndCrush)
{
	// arg2 is the crush amount itself and skips SpecialCrush, and the texture change is fixed at 0
	// because this special has no argument for it.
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

LINE_SPECIAL_HANDLER(Floor_MoveToValue)
{
	// arg3 carries the sign: arg2 = 64 with arg3 = 1 targets -64. Converting before negating keeps
	// even the lowest int32_t value from overflowing.
	return Floor(level, DFloor::floorMoveToValue, ln, arg0, -1, SpecialChange(arg4), SpecialSpeed(arg1),
	             arg3 ? -double(arg2) : double(arg2));
}

LINE_SPECIAL_HANDLER(Floor_LowerInstant)
{
	// The instant specials have no speed argument and pass 0, which leaves arg1 unread.
	return Floor(level, DFloor::floorLowerInstant, ln, arg0, -1, SpecialChange(arg3), 0, Times8(arg2));
}

LINE_SPECIAL_HANDLER(Floor_RaiseInstant)
{
	return Floor(level, DFloor::floorRaiseInstant, ln, arg0, SpecialCrush(arg4), SpecialChange(arg3), 0,
	             Times8(arg2), true);
}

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

LINE_SPECIAL_HANDLER(Floor_LowerToHighest)
{
	// arg2 is stored with an offset of 128, so 128 means no offset, 136 means +8 and 120 means -8.
	// Only an arg3 of exactly 1 turns on hereticlower.
	return Floor(level, DFloor::floorLowerToHighest, ln, arg0, -1, 0, SpecialSpeed(arg1), double(arg2) - 128,
	             false, arg3 == 1);
}

LINE_SPECIAL_HANDLER(Floor_LowerToHighestEE)
{
	// Shares its type with Floor_LowerToHighest, but arg2 is the change selector here and the
	// height is always 0, with no 128 offset.
	return Floor(level, DFloor::floorLowerToHighest, ln, arg0, -1, SpecialChange(arg2), SpecialSpeed(arg1),
	             0);
}

LINE_SPECIAL_HANDLER(Floor_RaiseToLowest)
{
	// The speed is fixed at 2, already in the starter's units, so arg1 is ignored.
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

LINE_SPECIAL_HANDLER(Floor_ToCeilingInstant)
{
	// With no speed argument, change, crush and height each sit one place earlier than in
	// Floor_RaiseToCeiling's order of change and crush.
	return Floor(level, DFloor::floorLowerToCeiling, ln, arg0, SpecialCrush(arg2), SpecialChange(arg1), 0,
	             arg3, true);
}

LINE_SPECIAL_HANDLER(Floor_LowerByTexture)
{
	return Floor(level, DFloor::floorLowerByTexture, ln, arg0, -1, SpecialChange(arg2), SpecialSpeed(arg1), 0,
	             true);
}

LINE_SPECIAL_HANDLER(Floor_MoveToValueAndCrush)
{
	// arg3 is the crush plus one, so that a crush of 0 can be asked for: 1 gives 0, 11 gives 10,
	// and 0 or less gives -2.
	return Floor(level, DFloor::floorMoveToValue, ln, arg0, arg3 > 0 ? arg3 - 1 : -2, 0, SpecialSpeed(arg1),
	             arg2, FloorHexenCrush(arg4));
}

LINE_SPECIAL_HANDLER(Generic_Floor)
{
	// The two tables run in parallel: the same index names the same kind of target in both, so an
	// entry added or moved in one must be matched in the other.
	static constexpr int up[7] = {DFloor::floorRaiseByValue,         DFloor::floorRaiseToHighest,
	                              DFloor::floorRaiseToLowest,        DFloor::floorRaiseToNearest,
	                              DFloor::floorRaiseToLowestCeiling, DFloor::floorRaiseToCeiling,
	                              DFloor::floorRaiseByTexture};
	static constexpr int down[7] = {DFloor::floorLowerByValue,         DFloor::floorLowerToHighest,
	                                DFloor::floorLowerToLowest,        DFloor::floorLowerToNearest,
	                                DFloor::floorLowerToLowestCeiling, DFloor::floorLowerToCeiling,
	                                DFloor::floorLowerByTexture};
	// Values outside 1 to 6 fall back to entry 0, the move by value, which also keeps the index
	// inside both tables.
	const int target = arg3 >= 1 && arg3 <= 6 ? arg3 : 0;
	// Bit 8 picks the direction. With arg3 = 2 and arg4 = 27 (16 + 8 + 3) the result is
	// floorRaiseToLowest, crush 20 and change 3.
	const int type = (arg4 & 8) ? up[target] : down[target];
	return Floor(level, type, ln, arg0, (arg4 & 16) ? 20 : -1, arg4 & 7, SpecialSpeed(arg1), arg2, true);
}

LINE_SPECIAL_HANDLER(Floor_CrushStop)
{
	// The stop calls take the tag before the line, the reverse of the order Floor uses.
	return EV_StopRaiseAndCrush(level, arg0, ln);
}

LINE_SPECIAL_HANDLER(Floor_Stop)
{
	return EV_RemoveFloors(level, arg0, ln);
}

LINE_SPECIAL_HANDLER(Floor_Donut)
{
	return EV_StartDonut(level, arg0, ln, SpecialSpeed(arg1), SpecialSpeed(arg2));
}
