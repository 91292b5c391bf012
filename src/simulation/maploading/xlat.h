// Line translators: the rule lumps that map Doom-format line types, sector types and line flags
// onto the engine's specials, their stored form, the parser of their language and the cache of
// loaded ones. The level applies a translator through FLevelLocals::TranslateLineDef and
// FLevelLocals::TranslateSectorSpecial (xlattranslate.cpp).
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

// One line type's rule. Argument kinds sit two bits per argument from bit 20 of `flags`.
struct FLineTypeEntry
{
	int32_t newspecial = 0; // 0: no entry
	int32_t flags = 0;
	int32_t args[5] = {};
};

enum EXlatArgKind
{
	XLATARG_CONSTANT = 0,
	XLATARG_TAG = 1,
	XLATARG_EXPRESSION = 2,
	XLATARG_ZERO = 3,
};

enum EXlatOpcode
{
	XLATOP_CONSTANT,
	XLATOP_TAG,
	XLATOP_ADD,
	XLATOP_SUB,
	XLATOP_MUL,
	XLATOP_DIV,
	XLATOP_MOD,
	XLATOP_AND,
	XLATOP_OR,
	XLATOP_XOR,
	XLATOP_NEG,
};

// One rule of a generalised range: sets an argument (targets 0..3 = arguments 2..5) or the
// six-bit trigger field of the line flags (target 4).
struct FBoomArgRule
{
	bool orExisting = false;
	bool useConstant = false;
	uint8_t listSize = 0;
	uint8_t target = 0;
	uint8_t constant = 0;
	uint16_t andMask = 0;
	uint16_t filters[15] = {};
	uint8_t results[15] = {};
};

struct FBoomRange
{
	uint16_t firstType = 0, lastType = 0;
	uint16_t newSpecial = 0;
	TDynArray<FBoomArgRule> rules;
};

struct FSectorTypeEntry
{
	int32_t newtype = 0;
	bool masksAllowed = false;
};

enum ESectorMaskOp
{
	SECMASK_SHIFTRIGHT = -1,
	SECMASK_KEEP = 0, // with amount 1: drop
	SECMASK_SHIFTLEFT = 1,
};

struct FSectorMaskEntry
{
	int32_t mask = 0;
	int32_t op = 0;
	int32_t amount = 0;
};

struct FLineFlagEntry
{
	int32_t newvalue = 0;
	bool isMask = false;
};

// One binary operator of the expressions, in wrapping 32-bit arithmetic. A division or
// remainder by zero gives 0 and sets `divisionByZero` for the caller's message.
int32_t XlatBinaryOperation(int op, int32_t left, int32_t right, bool &divisionByZero);

struct FLineTranslator
{
	static constexpr int MAX_BOOM_RANGES = 16;
	// Tables stop at the largest 16-bit type: line and sector types are 16-bit in the map, so a
	// larger table could never be read, only fill memory.
	static constexpr int MAX_TABLE_SIZE = 65536;

	bool loaded = false;
	TDynArray<FLineTypeEntry> lineTypes;
	TDynArray<int32_t> expressionPool;
	FBoomRange boomRanges[MAX_BOOM_RANGES];
	int32_t numBoomRanges = 0;
	TDynArray<FSectorTypeEntry> sectorTypes;
	TDynArray<FSectorMaskEntry> sectorMasks;
	FLineFlagEntry lineFlags[16];

	// Evaluates the pool expression whose root opcode is at `pos`, for a line of type `linetype`
	// with tag `tag`. `constant` is cleared when the expression reads the tag. Arithmetic wraps.
	int32_t Evaluate(int pos, int linetype, int32_t tag, bool *constant = nullptr) const;
};

// The translator of a lump name (full name, falling back to the short name): loaded once per
// program run and cached. Never fails; problems are printed and what parsed stays.
FLineTranslator *LoadLineTranslator(const char *lumpname);

// The translator lump of a map without BEHAVIOR: the map information's translator, else the lump
// named by "-xlat" on the command line, else the game's default. The caller loads it with
// LoadLineTranslator and keeps it as the level's translator.
struct LevelInfo;
const char *LineTranslatorName(const LevelInfo *info);

// Parses a translator from text in memory (includes still come from the lump directory), for
// the fuzz harness.
void ParseLineTranslatorText(FLineTranslator &xlat, const char *name, const char *text, size_t length);

// Forgets every cached translator (tests, and mods reloaded by a restart).
void ClearLineTranslators();
