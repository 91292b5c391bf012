// The script side of the world's entries: running a special by number (what KScript, DECORATE
// action specials and the console reach) and activating a line as an actor would.
#include "levellocals.h"
#include "lineactivation.h"
#include "linespecials.h"
#include "nativebinder.h"

namespace
{
	int LevelLocals_ExecuteSpecial(FLevelLocals *self, int special, AActor *activator, Line *linedef,
	                               bool lineside, int arg1, int arg2, int arg3, int arg4, int arg5)
	{
		return ExecuteSpecial(self, special, linedef, activator, lineside, arg1, arg2, arg3, arg4, arg5);
	}

	bool Line_Activate(Line *self, AActor *activator, int side, int type)
	{
		return self->Activate(activator, side, type);
	}

	bool Line_RemoteActivate(Line *self, AActor *activator, int side, int type, DVector3 pos)
	{
		return self->Activate(activator, side, type, &pos);
	}
} // namespace

DEFINE_NATIVE_METHOD(FLevelLocals, ExecuteSpecial, LevelLocals_ExecuteSpecial);
DEFINE_NATIVE_METHOD(_Line, Activate, Line_Activate);
DEFINE_NATIVE_METHOD(_Line, RemoteActivate, Line_RemoteActivate);
