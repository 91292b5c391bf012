// Which service slots are still on their null implementation once start-up has installed every
// provider the program has, and which seams answer with their defaults: each name stands for a
// subsystem that is not built yet, or not wired, or one whose default is the behaviour.
#pragma once

#include "framework/utility/dynarray.h"

// The names of the slots that hold their null implementation, in alphabetical order.
TDynArray<const char *> D_NullServiceSlots();
// "Slot.Virtual" for each virtual an installed provider leaves to its null implementation, and
// "Table.Entry" for each entry of the game's hook tables left null, in the order of the table.
TDynArray<const char *> D_SeamsAtDefaults();
// Prints both lists at developer level 1; run by D_InitGame at the end of start-up.
void D_ReportNullServiceSlots();
