// The line-special table: special numbers to handlers, names and argument counts, and the one
// dispatch entry every caller (lines, actors, scripts, translators, the console) goes through.
#pragma once

#include <cstdint>

struct FLevelLocals;
struct Line;
class AActor;

constexpr int NUM_LINE_SPECIALS = 285;
constexpr int NUM_LINE_SPECIAL_NAMES = 262;

// Nonzero when the special took effect; callers treat it as a boolean.
using LineSpecialFunc = int (*)(FLevelLocals *level, Line *line, AActor *activator, bool backSide,
                                int32_t arg0, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4);

struct FLineSpecial
{
	const char *name;
	int32_t number;
	// Argument counts accepted by name: -1 in max args means not callable by name at all.
	int8_t min_args;
	int8_t max_args;
	// Leading arguments a map line is expected to set; later nonzero ones are reported.
	int8_t map_args;
};

extern LineSpecialFunc LineSpecials[NUM_LINE_SPECIALS];
// Sorted by name (case-insensitively) at start-up; in number order before that.
extern FLineSpecial LineSpecialNames[NUM_LINE_SPECIAL_NAMES];

// Sorts the names and builds the by-number index. Idempotent; the lookups below call it on first
// use so code running before start-up still gets answers.
void InitLineSpecials();

int ExecuteSpecial(FLevelLocals *level, int special, Line *line, AActor *activator, bool backSide,
                   int32_t arg0, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4);

// Null for a number with no record or one outside the index.
const FLineSpecial *GetLineSpecialInfo(int number);
// Index size minus one.
int GetMaxLineSpecial();
// The special's number, or 0 for an unknown name (outputs untouched then).
int FindLineSpecialByName(const char *name, int *min_args = nullptr, int *max_args = nullptr);
