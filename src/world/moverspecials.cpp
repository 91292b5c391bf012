// The line specials that start plane movers: each handler turns its arguments into the
// starter's parameters (speeds in eighths, delays in tics) and returns whether it started.

#include "doors.h"
#include "specialhandlers.h"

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
	return EV_DoDoor(level, arg2 ? DDoor::doorRaise : DDoor::doorOpen, ln, it, arg0, SpecialSpeed(arg1), arg2,
	                 arg3, arg4, false, 0);
}

LINE_SPECIAL_HANDLER(Door_WaitRaise)
{
	return EV_DoDoor(level, DDoor::doorWaitRaise, ln, it, arg0, SpecialSpeed(arg1), arg2, 0, arg4, false,
	                 arg3);
}

LINE_SPECIAL_HANDLER(Door_WaitClose)
{
	return EV_DoDoor(level, DDoor::doorWaitClose, ln, it, arg0, SpecialSpeed(arg1), 0, 0, arg3, false, arg2);
}

LINE_SPECIAL_HANDLER(Door_CloseWaitOpen)
{
	return EV_DoDoor(level, DDoor::doorCloseWaitOpen, ln, it, arg0, SpecialSpeed(arg1), OctToTics(arg2), 0,
	                 arg3, false, 0);
}

LINE_SPECIAL_HANDLER(Generic_Door)
{
	if (arg2 & (4 | 8 | 16 | 32)) return 0;
	static constexpr int types[4] = {DDoor::doorRaise, DDoor::doorOpen, DDoor::doorCloseWaitOpen,
	                                 DDoor::doorClose};
	const int type = types[arg2 & 3];
	const bool backSector = (arg2 & 128) != 0;
	return EV_DoDoor(level, type, ln, it, backSector ? 0 : arg0, SpecialSpeed(arg1), OctToTics(arg3), arg4,
	                 backSector ? arg0 : 0, (arg2 & 64) != 0, 0);
}
