// The custom "user_" keys a text map gives its lines, sides and sectors: the records the level
// keeps per element for scripts to read. The text-map reader fills them; the look-ups that search
// them are beside the level record (customkeys.h), where the script natives reach them.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

enum EUserKeyType : int32_t
{
	USERKEY_INT = 0,
	USERKEY_FLOAT = 1,
	USERKEY_STRING = 2,
};

struct UserKey
{
	int32_t key = NAME_None; // name index of the whole key, "user_" included
	int32_t type = USERKEY_INT;
	int32_t intValue = 0;
	double floatValue = 0;
	FString stringValue;
};

// The custom keys of one line, side or sector. Sorted on the first look-up, so repeated script
// queries are a binary search; never changed after that.
struct UserKeyList
{
	TDynArray<UserKey> keys;
	bool sorted = false;

	const UserKey *Find(FName key);
};

// The element kinds of the level's userKeyTables.
enum EUserKeyElement
{
	USERKEYS_LINES = 0,
	USERKEYS_SIDES = 1,
	USERKEYS_SECTORS = 2,
	USERKEYS_KINDS = 3,
};
