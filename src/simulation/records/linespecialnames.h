// The line-special names: numbers to names and argument counts, for every reader that turns a
// special's name into its number (MAPINFO, the line translators, EDF, DECORATE and scripts).
// The handlers and the one dispatch entry are the world's (src/simulation/world/linespecials.h).
#pragma once

#include <cstdint>

constexpr int NUM_LINE_SPECIAL_NAMES = 262;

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

// Sorted by name (case-insensitively) at start-up; in number order before that.
extern FLineSpecial LineSpecialNames[NUM_LINE_SPECIAL_NAMES];

// Sorts the names and builds the by-number index. Idempotent; the lookups below call it on first
// use so code running before start-up still gets answers.
void InitLineSpecials();

// Null for a number with no record or one outside the index.
const FLineSpecial *GetLineSpecialInfo(int number);
// Index size minus one.
int GetMaxLineSpecial();
// The special's number, or 0 for an unknown name (outputs untouched then).
int FindLineSpecialByName(const char *name, int *min_args = nullptr, int *max_args = nullptr);
