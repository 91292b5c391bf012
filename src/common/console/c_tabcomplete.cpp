// The tab-completion list's storage and upkeep. Commands and CVars are constructed during static
// initialisation, so the list is plain zero-filled data grown with the checked allocator.
#include "c_tabcomplete.h"

#include <cstring>
#include <strings.h>

#include "memory.h"
#include "name.h"

FCompletionList CompletionNames;

bool LocateCompletion(const char *text, int &position, int length)
{
	const int name = FName(text).GetIndex();
	for (uint32_t i = 0; i < CompletionNames.Count; i++)
	{
		const FCompletionName &entry = CompletionNames.Names[i];
		if (entry.Name == name)
		{
			position = int(i);
			return true;
		}
		const int cmp = strncasecmp(GNameTable.GetText(entry.Name), text, size_t(length));
		if (cmp >= 0)
		{
			position = int(i);
			return cmp == 0;
		}
	}
	position = int(CompletionNames.Count);
	return false;
}

void AddCompletionName(const char *name)
{
	int pos;
	if (LocateCompletion(name, pos, int(strlen(name))))
	{
		CompletionNames.Names[pos].UseCount++;
		return;
	}
	FCompletionList &list = CompletionNames;
	if (list.Count == list.Capacity)
	{
		const uint32_t grown = list.Capacity < 16 ? 16 : list.Capacity + list.Capacity / 2;
		list.Names = static_cast<FCompletionName *>(M_CheckedRealloc(list.Names, grown * sizeof(FCompletionName)));
		list.Capacity = grown;
	}
	memmove(list.Names + pos + 1, list.Names + pos, (list.Count - uint32_t(pos)) * sizeof(FCompletionName));
	list.Names[pos] = { 1, FName(name).GetIndex() };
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
	for (uint32_t i = 0; i < list.Count; i++)
	{
		if (list.Names[i].Name == index)
		{
			if (--list.Names[i].UseCount <= 0)
			{
				memmove(list.Names + i, list.Names + i + 1, (list.Count - i - 1) * sizeof(FCompletionName));
				list.Count--;
			}
			return;
		}
	}
}

void ClearCompletionNames()
{
	M_CheckedFree(CompletionNames.Names);
	CompletionNames = {};
}
