// A hash index beside a definition list, so that readers which look every new entry up by its
// name or number stay linear in the size of the list. The list stays the record of order and
// contents; the index only remembers where the first entry of each key lies.
#pragma once

#include "framework/utility/tmap.h"

// Entries appended since the last look-up are indexed on the next one. A list that shrank, or a
// hit whose entry no longer has the key, makes the index start over; an entry must have its
// key before the next look-up, and a caller that deletes entries from the middle calls Reset.
template <class K> class TListIndex
{
public:
	// The first entry of `list` whose key (`keyOf(entry)`) is `key`, or -1.
	template <class List, class KeyOf> int Find(const List &list, const K &key, KeyOf keyOf)
	{
		for (int attempt = 0; attempt < 2; attempt++)
		{
			if (Indexed > list.Size()) Reset();
			for (; Indexed < list.Size(); Indexed++)
			{
				const K entryKey = keyOf(list[Indexed]);
				if (Index.CheckKey(entryKey) == nullptr) Index[entryKey] = Indexed;
			}
			const unsigned *at = Index.CheckKey(key);
			if (at == nullptr) return -1;
			if (*at < list.Size() && THashTraits<K>::Equal(keyOf(list[*at]), key)) return int(*at);
			Reset();
		}
		return -1;
	}

	void Reset()
	{
		Index.Clear();
		Indexed = 0;
	}

private:
	TMap<K, unsigned> Index;
	unsigned Indexed = 0;
};
