// The line-special table and its dispatch. The handlers of the special families land with the
// sector effects they start; until then every number runs the shared do-nothing handler, which
// is also what numbers without an action of their own keep for good.

#include "linespecials.h"

namespace
{
	int LS_NOP(FLevelLocals *, Line *, AActor *, bool, int32_t, int32_t, int32_t, int32_t, int32_t)
	{
		return 0;
	}
} // namespace

LineSpecialFunc LineSpecials[NUM_LINE_SPECIALS] = {
#define NOP4 LS_NOP, LS_NOP, LS_NOP, LS_NOP
#define NOP16 NOP4, NOP4, NOP4, NOP4
    NOP16, NOP16, NOP16, NOP16, NOP16, NOP16, NOP16, NOP16, NOP16, NOP16,  NOP16,
    NOP16, NOP16, NOP16, NOP16, NOP16, NOP16, NOP4,  NOP4,  NOP4,  LS_NOP, // 17 x 16 + 3 x 4 + 1 = 285
#undef NOP16
#undef NOP4
};

int ExecuteSpecial(FLevelLocals *level, int special, Line *line, AActor *activator, bool backSide,
                   int32_t arg0, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4)
{
	if (unsigned(special) >= NUM_LINE_SPECIALS) return 0;
	return LineSpecials[special](level, line, activator, backSide, arg0, arg1, arg2, arg3, arg4);
}
