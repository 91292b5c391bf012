// The line-special table: special numbers to handlers, and the one dispatch entry every caller
// (lines, actors, scripts, translators, the console) goes through. Names and argument counts are
// in linespecialnames.h.
#pragma once

#include <array>
#include <cstdint>

#include "simulation/records/linespecialnames.h"

struct FLevelLocals;
struct Line;
class AActor;

constexpr int NUM_LINE_SPECIALS = 285;

// Nonzero when the special took effect; callers treat it as a boolean.
using LineSpecialFunc = int (*)(FLevelLocals *level, Line *line, AActor *activator, bool backSide,
                                int32_t arg0, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4);

extern const std::array<LineSpecialFunc, NUM_LINE_SPECIALS> LineSpecials;

int ExecuteSpecial(FLevelLocals *level, int special, Line *line, AActor *activator, bool backSide,
                   int32_t arg0, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4);
