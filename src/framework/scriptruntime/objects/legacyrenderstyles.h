// The legacy render-style table: the 19 four-byte blend styles that definitions, DeHackEd and
// scripts name by number (1 Normal, 6 Translucent, 7 Add, ...), beside the style record itself so
// that the definitions and the 2D draws read one table.
#pragma once

#include "framework/scriptruntime/objects/serializer.h"

// {operation, source factor, destination factor, flags} by legacy style number.
inline constexpr FBlendStyle LegacyRenderStyleTable[19] = {
    {0, 0, 0, 0}, {1, 2, 3, 2},  {4, 2, 3, 0}, {1, 2, 3, 1}, {5, 2, 3, 0}, {1, 2, 3, 10}, {1, 2, 3, 0},
    {1, 2, 1, 0}, {1, 2, 3, 12}, {1, 2, 3, 8}, {8, 0, 0, 0}, {3, 2, 1, 0}, {1, 2, 1, 8},  {1, 2, 1, 12},
    {1, 6, 0, 0}, {1, 7, 0, 0},  {1, 4, 5, 0}, {1, 1, 0, 0}, {1, 4, 1, 0},
};
