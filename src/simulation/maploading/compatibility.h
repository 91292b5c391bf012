// Map compatibility: the table of published maps, known by the MD5 checksum of their data, that
// need old engine behaviours or repairs, read from "compatibility.txt".
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/utility/tmap.h"

// The three words an entry forces: compatibility flags, second compatibility flags, map fixes.
struct MapCompatFlags
{
	uint32_t CompatFlags[3] = {};
};

struct FMD5Holder
{
	uint32_t Words[4] = {};

	bool operator==(const FMD5Holder &other) const { return memcmp(Words, other.Words, sizeof(Words)) == 0; }
};

template <> struct THashTraits<FMD5Holder>
{
	static uint32_t Hash(const FMD5Holder &key) { return key.Words[0]; }
	static bool Equal(const FMD5Holder &a, const FMD5Holder &b) { return a == b; }
};

using FCompatibilityTable = TMap<FMD5Holder, MapCompatFlags>;
extern FCompatibilityTable CompatibilityTable;

// Empties the table and reads it again from "compatibility.txt". A malformed checksum or a
// missing "}" is the tokenizer's script error; a missing lump is a file-system error.
void LoadCompatibilityTable();
