// The look-ups of the custom "user_" keys of lines, sides and sectors (customkeys.h).

#include "simulation/records/customkeys.h"

#include <algorithm>

// The first look-up sorts the keys, later ones only search; the returned pointer leads into the
// array and lasts only until that changes.
const UserKey *UserKeyList::Find(FName key)
{
	if (!sorted)
	{
		// Ordered by name index, not alphabetically, to match the comparisons of the search below.
		std::stable_sort(keys.begin(), keys.end(),
		                 [](const UserKey &a, const UserKey &b) { return a.key < b.key; });
		// Code that adds a key later must clear this, or the search may miss keys.
		sorted = true;
	}
	// An empty list starts with hi at -1, so the loop is skipped.
	int lo = 0, hi = int(keys.Size()) - 1;
	while (lo <= hi)
	{
		int mid = (lo + hi) / 2;
		int32_t k = keys[mid].key;
		if (k == key.GetIndex()) return &keys[mid];
		if (k < key.GetIndex())
			lo = mid + 1;
		else
			hi = mid - 1;
	}
	return nullptr;
}

namespace
{
	const UserKey *FindUserKey(FLevelLocals *level, int kind, int index, FName key)
	{
		// Scripts pass the kind; only the three tables exist.
		if (level == nullptr || kind < 0 || kind >= USERKEYS_KINDS) return nullptr;
		UserKeyList *list = level->userKeyTables[kind].CheckKey(index);
		return list != nullptr ? list->Find(key) : nullptr;
	}
} // namespace

// A result of 0 can mean a stored zero as well as a missing key.
int32_t GetUDMFInt(FLevelLocals *level, int kind, int index, FName key)
{
	const UserKey *found = FindUserKey(level, kind, index, key);
	return found != nullptr ? found->intValue : 0;
}

double GetUDMFFloat(FLevelLocals *level, int kind, int index, FName key)
{
	const UserKey *found = FindUserKey(level, kind, index, key);
	return found != nullptr ? found->floatValue : 0.0;
}

FString GetUDMFString(FLevelLocals *level, int kind, int index, FName key)
{
	const UserKey *found = FindUserKey(level, kind, index, key);
	return found != nullptr ? found->stringValue : FString();
}
