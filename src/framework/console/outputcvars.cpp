// The CVars of the console output: "developer", "msg", "show_messages", the scroll-back size and
// the print-level colours. Their callbacks hand the values to output.h's plain variables, which
// the print path reads; the notify lines read "show_messages" by name.
#include "framework/console/cvars.h"
#include "framework/console/output.h"

CUSTOM_CVAR(Int, developer, 0, CVF_Archive | CVF_GlobalConfig, nullptr)
{
	C_SetDeveloperLevel(self);
}

CUSTOM_CVAR(Int, msg, 0, CVF_Archive, "Filters HUD message by importance")
{
	MessageLevel = self;
}

CVAR(Bool, show_messages, true, CVF_Archive | CVF_GlobalConfig, "enable/disable showing messages");

// How many logical lines the scroll-back keeps; negative keeps them all.
CUSTOM_CVAR(Int, con_buffersize, -1, CVF_Archive | CVF_GlobalConfig, nullptr)
{
	// Fewer lines than a screenful would drop what was only just printed.
	if (self >= 0 && self < 128)
	{
		self = 128;
		return;
	}
	ScrollbackLimit = self;
}

// Defaults as in PrintColorSettings, which the print path starts out with.
#define TX_PRINTCOLOR_CVAR(name, entry, def)                                                                 \
	CUSTOM_CVAR(Int, name, def, CVF_Archive, nullptr)                                                        \
	{                                                                                                        \
		C_SetPrintColor(entry, self);                                                                        \
	}

TX_PRINTCOLOR_CVAR(msg0color, 0, 11)
TX_PRINTCOLOR_CVAR(msg1color, 1, 5)
TX_PRINTCOLOR_CVAR(msg2color, 2, 2)
TX_PRINTCOLOR_CVAR(msg3color, 3, 3)
TX_PRINTCOLOR_CVAR(msg4color, 4, 3)
TX_PRINTCOLOR_CVAR(msgmidcolor, 5, 11)
TX_PRINTCOLOR_CVAR(msgmidcolor2, 6, 4)
