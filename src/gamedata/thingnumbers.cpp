// The editor, spawn and conversation number tables, the spawn-number look-up of scripts and
// specials, and the console listings of the three tables.
#include "thingnumbers.h"

#include <algorithm>
#include <cstdint>

#include "c_dispatch.h"
#include "dobjtype.h"
#include "printf.h"
#include "tarray.h"

// Keeps three tables from numbers to classes or map-thing entries, resolves spawn numbers to
// classes, and prints the tables in number order. The clearing functions empty the tables that the
// look-up and the console commands read. This array names the entries that have a special number
// instead of a class: the special is the index, so 9 gives "$DeathmatchStart", and index 0 is null
// because 0 is no special.
const char *const SpecialMapThingNames[26] = {nullptr,
                                              "$Player1Start",
                                              "$Player2Start",
                                              "$Player3Start",
                                              "$Player4Start",
                                              "$Player5Start",
                                              "$Player6Start",
                                              "$Player7Start",
                                              "$Player8Start",
                                              "$DeathmatchStart",
                                              "$SSeqOverride",
                                              "$PolyAnchor",
                                              "$PolySpawn",
                                              "$PolySpawnCrush",
                                              "$PolySpawnHurt",
                                              "$SlopeFloorPointLine",
                                              "$SlopeCeilingPointLine",
                                              "$SetFloorSlope",
                                              "$SetCeilingSlope",
                                              "$VavoomFloor",
                                              "$VavoomCeiling",
                                              "$CopyFloorPlane",
                                              "$CopyCeilingPlane",
                                              "$VertexFloorZ",
                                              "$VertexCeilingZ",
                                              "$EDThing"};

TMap<int, MapThingTypeEntry> EditorNumberTable;
TMap<int, PClassInfo *> SpawnNumberTable;
TMap<int, PClassInfo *> ConversationIDTable;

void ClearNumberTables()
{
	EditorNumberTable.Clear();
	SpawnNumberTable.Clear();
	ConversationIDTable.Clear();
}

// Empties the conversation table alone, leaving the editor and spawn numbers in place.
void ClearConversationIDs()
{
	ConversationIDTable.Clear();
}

// Takes two kinds of number: zero and above is a key of the spawn table, while a negative one is a
// negated name index, so -500 means the class whose name has index 500. Null comes back when
// nothing matches.
PClassInfo *GetSpawnableType(int number)
{
	if (number >= 0)
	{
		PClassInfo **cls = SpawnNumberTable.CheckKey(number);
		return cls != nullptr ? *cls : nullptr;
	}
	// Widened before negating, because the negation of the lowest int does not fit in an int.
	const int64_t index = -int64_t(number);
	// Must come before the cast below, which would otherwise make a name from an index outside the
	// name table.
	if (index >= GNameTable.NumNames()) return nullptr;
	PClassInfo *cls = PClassInfo::FindClass(FName(ENamedName(index)));
	// A name can belong to a class of any sort, so this path accepts only actors; an entry from
	// the spawn table is returned as stored.
	return cls != nullptr && cls->IsDescendantOf(NAME_Actor) ? cls : nullptr;
}

namespace
{
	// The numbers of a table in ascending order.
	template <class Value> TDynArray<int> SortedNumbers(TMap<int, Value> &table)
	{
		TDynArray<int> numbers;
		// Map iteration follows the hash layout, so the keys are collected and sorted to give
		// listings a stable order.
		TMapIterator<int, Value> it(table);
		typename TMapIterator<int, Value>::Pair *pair;
		while (it.Next(pair))
			numbers.Push(pair->Key);
		std::sort(numbers.begin(), numbers.end());
		return numbers;
	}

	void DumpClassTable(TMap<int, PClassInfo *> &table)
	{
		for (int number : SortedNumbers(table))
		{
			// The key was just taken from this same table, so the look-up cannot miss; the class
			// stored under it may still be null.
			PClassInfo *cls = *table.CheckKey(number);
			Printf("%d %s\n", number, cls != nullptr ? cls->GetTypeName() : "none");
		}
	}
} // namespace

CCMD(dumpmapthings)
{
	if (EditorNumberTable.CountUsed() == 0)
	{
		Printf("No map things registered\n");
		return;
	}
	for (int number : SortedNumbers(EditorNumberTable))
	{
		const MapThingTypeEntry &entry = *EditorNumberTable.CheckKey(number);
		// A class takes precedence over a special. The 1 to 25 test below keeps the index inside
		// SpecialMapThingNames and off its null first entry.
		if (entry.Type != nullptr)
			Printf("%6d %s\n", number, entry.Type->GetTypeName());
		else if (entry.Special >= 1 && entry.Special <= 25)
			Printf("%6d %s\n", number, SpecialMapThingNames[entry.Special]);
		else
			Printf("%6d none\n", number);
	}
}

CCMD(dumpspawnables)
{
	DumpClassTable(SpawnNumberTable);
}

CCMD(dumpconversationids)
{
	DumpClassTable(ConversationIDTable);
}
