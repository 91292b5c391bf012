// The line-special table and its dispatch. Each family's handlers live with the effects they
// start (specialhandlers.h); numbers without an action of their own run the shared do-nothing
// handler, as do the families not built yet.

#include "linespecials.h"

#include "specialhandlers.h"

namespace
{
	int LS_NOP(FLevelLocals *, Line *, AActor *, bool, int32_t, int32_t, int32_t, int32_t, int32_t)
	{
		return 0;
	}

	constexpr std::array<LineSpecialFunc, NUM_LINE_SPECIALS> BuildLineSpecials()
	{
		std::array<LineSpecialFunc, NUM_LINE_SPECIALS> table{};
		table.fill(LS_NOP);
		table[10] = LS_Door_Close;
		table[11] = LS_Door_Open;
		table[12] = LS_Door_Raise;
		table[13] = LS_Door_LockedRaise;
		table[105] = LS_Door_WaitRaise;
		table[106] = LS_Door_WaitClose;
		table[202] = LS_Generic_Door;
		table[249] = LS_Door_CloseWaitOpen;
		return table;
	}
} // namespace

constinit const std::array<LineSpecialFunc, NUM_LINE_SPECIALS> LineSpecials = BuildLineSpecials();

int ExecuteSpecial(FLevelLocals *level, int special, Line *line, AActor *activator, bool backSide,
                   int32_t arg0, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4)
{
	if (unsigned(special) >= NUM_LINE_SPECIALS) return 0;
	return LineSpecials[special](level, line, activator, backSide, arg0, arg1, arg2, arg3, arg4);
}
