// The tab-completion list's storage and upkeep. Commands and CVars are constructed during static
// initialisation, so the list is plain zero-filled data grown with the checked allocator.
#include "framework/console/tabcomplete.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <strings.h>

#include "framework/utility/memory.h"
#include "framework/utility/name.h"

FCompletionList CompletionNames;

namespace
{
	// Every live name in CompletionNames.Names, with its index there. Made on first use, since
	// names are added from static constructors in any order.
	std::unordered_map<int32_t, uint32_t> *Positions;
	// Removed names stay in the array with a use count of 0 until the next search packs it, so
	// that adding and removing many names costs no more than sorting them once.
	uint32_t RemovedCount;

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

	// Drops the removed names and sorts the ones added since the last search into their places.
	void SortPending()
	{
		FCompletionList &list = CompletionNames;
		if (list.SortedCount == list.Count && RemovedCount == 0)
		{
			return;
		}
		uint32_t kept = 0;
		uint32_t keptSorted = 0;
		for (uint32_t i = 0; i < list.Count; i++)
		{
			if (list.Names[i].UseCount > 0)
			{
				list.Names[kept++] = list.Names[i];
				if (i < list.SortedCount)
				{
					keptSorted++;
				}
			}
		}
		list.Count = kept;
		RemovedCount = 0;
		std::sort(list.Names + keptSorted, list.Names + list.Count, ComesBefore);
		std::inplace_merge(list.Names, list.Names + keptSorted, list.Names + list.Count, ComesBefore);
		list.SortedCount = list.Count;
		auto &positions = PositionMap();
		for (uint32_t i = 0; i < list.Count; i++)
		{
			positions[list.Names[i].Name] = i;
		}
	}
} // namespace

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
		list.Names[found->second].UseCount++;
		return;
	}
	if (list.Count == list.Capacity)
	{
		const uint32_t grown = list.Capacity < 16 ? 16 : list.Capacity + list.Capacity / 2;
		list.Names =
		    static_cast<FCompletionName *>(M_CheckedRealloc(list.Names, grown * sizeof(FCompletionName)));
		list.Capacity = grown;
	}
	list.Names[list.Count] = {1, index};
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
	if (--list.Names[found->second].UseCount > 0)
	{
		return;
	}
	positions.erase(found);
	RemovedCount++;
}

void ClearCompletionNames()
{
	M_CheckedFree(CompletionNames.Names);
	CompletionNames = {};
	delete Positions;
	Positions = nullptr;
	RemovedCount = 0;
}
