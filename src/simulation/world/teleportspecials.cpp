// The teleport line specials: each turns its arguments into the flags and operands of the
// teleport starters (teleporters.h). Thing ID 0 in a destination argument means any spot in the
// tagged sectors; the activator is the thing that moves.
#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/specialhandlers.h"
#include "simulation/world/teleporters.h"

namespace
{
	// How the silent teleport's angle argument keeps the traveller's heading: 0 as it was (with
	// its velocity), 1 the destination's, 2 and 3 turned by the entry line one way or the other
	// (without a line, as a script calls it, the destination's).
	int NoFogFlags(int32_t useAngle, bool haveLine, int32_t keepHeight)
	{
		int flags = 0;
		switch (useAngle)
		{
		case 0:
			flags = TELF_KEEPORIENTATION;
			break;
		case 2:
			if (haveLine) flags = TELF_KEEPORIENTATION | TELF_ROTATEBOOM;
			break;
		case 3:
			if (haveLine) flags = TELF_KEEPORIENTATION | TELF_ROTATEBOOMINVERSE;
			break;
		default:
			break;
		}
		if (keepHeight != 0) flags |= TELF_KEEPHEIGHT;
		return flags;
	}
} // namespace

LINE_SPECIAL_HANDLER(Teleport)
{
	const int flags = TELF_DESTFOG | TELF_FDCOMPAT | (arg2 != 0 ? 0 : TELF_SOURCEFOG);
	return EV_Teleport(level, arg0, arg1, ln, backSide, it, flags);
}

LINE_SPECIAL_HANDLER(Teleport_NoStop)
{
	const int flags = TELF_DESTFOG | TELF_KEEPVELOCITY | (arg2 != 0 ? 0 : TELF_SOURCEFOG);
	return EV_Teleport(level, arg0, arg1, ln, backSide, it, flags);
}

LINE_SPECIAL_HANDLER(Teleport_NoFog)
{
	return EV_Teleport(level, arg0, arg2, ln, backSide, it, NoFogFlags(arg1, ln != nullptr, arg3));
}

// The thing is put in pain whether or not it went anywhere.
LINE_SPECIAL_HANDLER(Teleport_ZombieChanger)
{
	if (it == nullptr) return 0;
	EV_Teleport(level, arg0, arg1, ln, backSide, it, 0);
	if (it->health >= 0) PlaySimService->SetActorState(it, it->GetClass()->FindStateByString("Pain"));
	return 1;
}

LINE_SPECIAL_HANDLER(TeleportOther)
{
	return EV_TeleportOther(level, arg0, arg1, arg2 != 0);
}

LINE_SPECIAL_HANDLER(TeleportGroup)
{
	return EV_TeleportGroup(level, arg0, it, arg1, arg2, arg3 != 0, arg4 != 0);
}

LINE_SPECIAL_HANDLER(TeleportInSector)
{
	return EV_TeleportInSector(level, arg0, arg1, arg2, arg3 != 0, arg4);
}

// The first argument (this line's own ID) only marks the line; the exit is found by the second.
LINE_SPECIAL_HANDLER(Teleport_Line)
{
	return EV_TeleportLine(level, ln, backSide, it, arg1, arg2 != 0);
}
