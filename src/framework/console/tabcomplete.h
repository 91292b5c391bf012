// The tab-completion list: every command, alias, button word and CVar name the console can
// complete, sorted and counted by use. Commands (dispatch.h) and CVars (cvars.h) add their
// names when made and remove them when destroyed; the input line reads the list.
#pragma once

#include <cstdint>

struct FCompletionName
{
	int32_t UseCount;
	int32_t Name; // FName index
};

// The list is plain storage usable from the first static constructor on, never destroyed.
struct FCompletionList
{
	FCompletionName *Names;
	uint32_t Count;
	uint32_t Capacity;
	// Names[0, SortedCount) are in order; names added since wait at the end, and removed ones
	// stay behind with a use count of 0, until the list is next searched (LocateCompletion), so
	// that creating or deleting many names costs no more than sorting them once.
	uint32_t SortedCount;
};
extern FCompletionList CompletionNames;

// Finds the text's entry (true, its index) or, comparing the first `length` characters, the
// first entry not below it (the result tells whether that entry begins with the text).
bool LocateCompletion(const char *text, int &position, int length);
// Adds a use of the name (a new entry at its sorted place on the first use).
void AddCompletionName(const char *name);
// Drops a use of the name; the entry goes with its last use. Unknown names change nothing.
void RemoveCompletionName(const char *name);
void ClearCompletionNames();
