// The tab-completion list's storage and upkeep. Commands and CVars are constructed during static
// initialisation, so the list is plain zero-filled data grown with the checked allocator.
#include "c_tabcomplete.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <strings.h>

#include "memory.h"
#include "name.h"

FCompletionList CompletionNames;

namespace
{
	// Every name in CompletionNames.Names, with its index there. Made on first use, since names
	// are added from static constructors in any order. A removal shifts the names after it; the
	// indices are then trusted again only after the next search renumbers them, so that removing
	// many names costs no more than it did in a plain array.
	std::unordered_map<int32_t, uint32_t> *Positions;
	bool PositionsStale;

	std::unordered_map<int32_t, uint32_t> &PositionMap()
	{
		if (Positions == nullptr)
		{
			Positions = new std::unordered_map<int32_t, uint32_t>;
		}
		return *Positions;
	}

	bool ComesBefore(const FCompletionName &a, const FCompletionName &b)
	{
		return strcasecmp(GNameTable.GetText(a.Name), GNameTable.GetText(b.Name)) < 0;
	}

	// Sorts the names added since the last search into their places.
	void SortPending()
	{
		FCompletionList &list = CompletionNames;
		if (list.SortedCount == list.Count && !PositionsStale)
		{
			return;
		}
		std::sort(list.Names + list.SortedCount, list.Names + list.Count, ComesBefore);
		std::inplace_merge(list.Names, list.Names + list.SortedCount, list.Names + list.Count, ComesBefore);
		list.SortedCount = list.Count;
		auto &positions = PositionMap();
		for (uint32_t i = 0; i < list.Count; i++)
		{
			positions[list.Names[i].Name] = i;
		}
		PositionsStale = false;
	}

	// The index of a name known to be in the list.
	uint32_t PositionOf(int32_t name, uint32_t mapped)
	{
		if (!PositionsStale)
		{
			return mapped;
		}
		uint32_t i = 0;
		while (CompletionNames.Names[i].Name != name)
		{
			i++;
		}
		return i;
	}
}

bool LocateCompletion(const char *text, int &position, int length)
{
	SortPending();
	// The first entry whose first `length` characters are not below the text.
	uint32_t low = 0;
	uint32_t high = CompletionNames.Count;
	while (low < high)
	{
		const uint32_t mid = low + (high - low) / 2;
		if (strncasecmp(GNameTable.GetText(CompletionNames.Names[mid].Name), text, size_t(length)) < 0)
		{
			low = mid + 1;
		}
		else
		{
			high = mid;
		}
	}
	position = int(low);
	return low < CompletionNames.Count &&
		strncasecmp(GNameTable.GetText(CompletionNames.Names[low].Name), text, size_t(length)) == 0;
}

void AddCompletionName(const char *name)
{
	FCompletionList &list = CompletionNames;
	const int32_t index = FName(name).GetIndex();
	auto &positions = PositionMap();
	if (auto found = positions.find(index); found != positions.end())
	{
		list.Names[PositionOf(index, found->second)].UseCount++;
		return;
	}
	if (list.Count == list.Capacity)
	{
		const uint32_t grown = list.Capacity < 16 ? 16 : list.Capacity + list.Capacity / 2;
		list.Names = static_cast<FCompletionName *>(M_CheckedRealloc(list.Names, grown * sizeof(FCompletionName)));
		list.Capacity = grown;
	}
	list.Names[list.Count] = { 1, index };
	positions[index] = list.Count;
	list.Count++;
}

void RemoveCompletionName(const char *name)
{
	FCompletionList &list = CompletionNames;
	if (list.Count == 0)
	{
		return;
	}
	const int index = FName(name, true).GetIndex();
	if (index == 0)
	{
		return;
	}
	auto &positions = PositionMap();
	auto found = positions.find(index);
	if (found == positions.end())
	{
		return;
	}
	const uint32_t i = PositionOf(index, found->second);
	if (--list.Names[i].UseCount > 0)
	{
		return;
	}
	positions.erase(found);
	memmove(list.Names + i, list.Names + i + 1, (list.Count - i - 1) * sizeof(FCompletionName));
	list.Count--;
	if (i < list.SortedCount)
	{
		list.SortedCount--;
	}
	if (i < list.Count)
	{
		PositionsStale = true;
	}
}

void ClearCompletionNames()
{
	M_CheckedFree(CompletionNames.Names);
	CompletionNames = {};
	delete Positions;
	Positions = nullptr;
	PositionsStale = false;
}
