// Limits the text readers share against hostile lumps: how deep a recursive reader may nest, and
// how many includes the reading of one lump may make however they fan out, so that a crafted
// lump ends in a script error rather than a stack overflow or a parse that never ends.
#pragma once

#include "framework/utility/scanner.h"

// One level of a recursive reader, counted in `depth` for as long as it lives (an error thrown
// inside unwinds the count with it).
class FNestingGuard
{
public:
	FNestingGuard(int &depth, int limit) : Depth(depth), TooDeep(++depth > limit) {}
	~FNestingGuard() { Depth--; }
	FNestingGuard(const FNestingGuard &) = delete;
	FNestingGuard &operator=(const FNestingGuard &) = delete;

private:
	int &Depth;

public:
	// True when this level is past the limit; the reader reports it.
	const bool TooDeep;
};

// The includes made while one top-level lump is read, nested ones included: eight includes a
// level, thirteen levels deep, stays within any depth limit yet asks for 8^13 parses.
struct FIncludeBudget
{
	// Far above what real lumps use.
	static constexpr int MaxIncludes = 1024;
	int Includes = 0;

	// Counts the include of `name`; past the limit a script error at the include.
	void Take(FScriptScanner &sc, const char *name)
	{
		if (++Includes > MaxIncludes)
			sc.ScriptError("include file '%s' goes past the limit of %d includes in one lump", name,
			               MaxIncludes);
	}
};
