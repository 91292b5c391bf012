// Which service slots are still on their null implementation once start-up has installed every
// provider the program has: each name stands for a subsystem that is not built yet, or not wired.
#pragma once

#include "framework/utility/dynarray.h"

// The names of the slots that hold their null implementation, in alphabetical order.
TDynArray<const char *> D_NullServiceSlots();
// Prints them at developer level 1; run by D_InitGame at the end of start-up.
void D_ReportNullServiceSlots();
