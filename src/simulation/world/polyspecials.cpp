// The polyobject line specials: byte arguments to the starters' units.
#include "simulation/world/polyobjects.h"
#include "simulation/world/specialhandlers.h"
#include "simulation/world/thingiterator.h"

namespace
{
	// Converts the byte arguments of the polyobject line specials and passes them to the EV_
	// starters, whose result becomes that of the special. Speeds of slides go through SpecialSpeed
	// and headings through the factor below, while turning speeds go in raw because the starters
	// scale them. The OR_ forms pass true for overRide and so take over a busy polyobject.
	constexpr double ByteAngleToDegrees = 1.40625;

	// Uses the first actor the iterator finds and only its X and Y. A tid of 0 or one without an
	// actor returns 0 before any polyobject is looked up.
	int MoveToSpot(FLevelLocals *level, Line *ln, int32_t po, int32_t speed, int32_t tid, bool overRide)
	{
		if (tid == 0) return 0;
		FActorTidIterator it(level, tid);
		AActor *spot = it.Next();
		if (spot == nullptr) return 0;
		return EV_MovePolyTo(level, ln, po, SpecialSpeed(speed), DVector2(spot->pos.X, spot->pos.Y),
		                     overRide);
	}
} // namespace

// A direction of 1 makes the angle grow, which is counterclockwise; RotateRight passes -1.
LINE_SPECIAL_HANDLER(Polyobj_RotateLeft)
{
	return EV_RotatePoly(level, ln, arg0, arg1, arg2, 1, false);
}

LINE_SPECIAL_HANDLER(Polyobj_RotateRight)
{
	return EV_RotatePoly(level, ln, arg0, arg1, arg2, -1, false);
}

LINE_SPECIAL_HANDLER(Polyobj_OR_RotateLeft)
{
	return EV_RotatePoly(level, ln, arg0, arg1, arg2, 1, true);
}

LINE_SPECIAL_HANDLER(Polyobj_OR_RotateRight)
{
	return EV_RotatePoly(level, ln, arg0, arg1, arg2, -1, true);
}

LINE_SPECIAL_HANDLER(Polyobj_Move)
{
	return EV_MovePoly(level, ln, arg0, SpecialSpeed(arg1), arg2 * ByteAngleToDegrees, arg3, false);
}

// The factor extends the reach of a byte: arg3 of 32 moves 256 units.
LINE_SPECIAL_HANDLER(Polyobj_MoveTimes8)
{
	return EV_MovePoly(level, ln, arg0, SpecialSpeed(arg1), arg2 * ByteAngleToDegrees, arg3 * 8.0, false);
}

LINE_SPECIAL_HANDLER(Polyobj_OR_Move)
{
	return EV_MovePoly(level, ln, arg0, SpecialSpeed(arg1), arg2 * ByteAngleToDegrees, arg3, true);
}

LINE_SPECIAL_HANDLER(Polyobj_OR_MoveTimes8)
{
	return EV_MovePoly(level, ln, arg0, SpecialSpeed(arg1), arg2 * ByteAngleToDegrees, arg3 * 8.0, true);
}

// The distance is 0 because a swing is measured by its angle alone.
LINE_SPECIAL_HANDLER(Polyobj_DoorSwing)
{
	return EV_OpenPolyDoor(level, ln, arg0, arg1, arg2 * ByteAngleToDegrees, arg3, 0, PODOOR_SWING);
}

// Here arg3 is the distance and arg4 the delay, the reverse of the starter's parameter order.
LINE_SPECIAL_HANDLER(Polyobj_DoorSlide)
{
	return EV_OpenPolyDoor(level, ln, arg0, SpecialSpeed(arg1), arg2 * ByteAngleToDegrees, arg4, arg3,
	                       PODOOR_SLIDE);
}

LINE_SPECIAL_HANDLER(Polyobj_Stop)
{
	return EV_StopPoly(level, arg0);
}

LINE_SPECIAL_HANDLER(Polyobj_MoveTo)
{
	return EV_MovePolyTo(level, ln, arg0, SpecialSpeed(arg1), DVector2(arg2, arg3), false);
}

LINE_SPECIAL_HANDLER(Polyobj_OR_MoveTo)
{
	return EV_MovePolyTo(level, ln, arg0, SpecialSpeed(arg1), DVector2(arg2, arg3), true);
}

LINE_SPECIAL_HANDLER(Polyobj_MoveToSpot)
{
	return MoveToSpot(level, ln, arg0, arg1, arg2, false);
}

LINE_SPECIAL_HANDLER(Polyobj_OR_MoveToSpot)
{
	return MoveToSpot(level, ln, arg0, arg1, arg2, true);
}

// Succeeds whether or not the polyobject exists.
LINE_SPECIAL_HANDLER(Polyobj_StopSound)
{
	// Silences the first polyobject with the tag; its action keeps running.
	for (Polyobj &po : level->Polyobjects)
		if (po.tag == arg0)
		{
			S_StopPolyobjectSequence(&po);
			break;
		}
	return 1;
}
