// The string pool's insertion, collection and savegame form; the world and global variables
// with theirs. Savegame values are outside input: an index or array number out of range
// refuses the file naming its key.
#include "simulation/levelscripts/acsstrings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/superfasthash.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/records/levellocals.h"

// Keeps the texts scripts make at run time in numbered slots found through hash chains, and frees
// them by mark and sweep. AddString returns the number of an equal text or has InsertString take
// the lowest free slot, sometimes after a CollectGarbage. That marks what the live stacks, the
// level's modules and the world and global variables refer to, and PurgeStrings then frees entries
// with neither mark nor lock. Variables hold plain integers, so a number kept anywhere else needs
// a lock to outlive a sweep.
FACSStringPool GlobalACSStrings;
int32_t ACS_WorldVars[256];
int32_t ACS_GlobalVars[64];
ACSSparseArray ACS_WorldArrays[256];
ACSSparseArray ACS_GlobalArrays[64];
FLevelLocals *ACS_CollectingLevel = nullptr;

namespace
{
	FACSValueStack *LiveStacks = nullptr;
	bool LongTextReported = false;
} // namespace

FACSValueStack::FACSValueStack() : NextLive(LiveStacks)
{
	LiveStacks = this;
}

// Walks by the address of each link, so unlinking the head needs no special case and stacks may be
// destroyed in any order.
FACSValueStack::~FACSValueStack()
{
	for (FACSValueStack **p = &LiveStacks; *p != nullptr; p = &(*p)->NextLive)
		if (*p == this)
		{
			*p = NextLive;
			break;
		}
}

FACSStringPool::FACSStringPool()
{
	std::fill(std::begin(PoolBuckets), std::end(PoolBuckets), -1);
}

int32_t FACSStringPool::AddString(const char *text)
{
	if (text == nullptr) text = "";
	return AddString(text, strlen(text));
}

// Gives equal texts one number: a match in the chain is reused, and slot 5 comes back as
// 0x7FF00005. Length is compared as well as bytes, so a text may contain zero bytes.
int32_t FACSStringPool::AddString(const char *text, size_t length)
{
	if (text == nullptr) text = "", length = 0;
	if (length > MaxLength)
	{
		if (!LongTextReported) Printf("An ACS text of %zu characters was cut to %zu.\n", length, MaxLength);
		LongTextReported = true;
		length = MaxLength;
	}
	// Hashed after the cut, so two long texts that agree up to MaxLength share one entry.
	const uint32_t hash = SuperFastHash(text, length);
	const int bucket = int(hash % Buckets);
	for (int32_t i = PoolBuckets[bucket]; i >= 0; i = Pool[i].Next)
	{
		const Entry &e = Pool[i];
		if (e.Hash == hash && e.Str.Length() == length && memcmp(e.Str.GetText(), text, length) == 0)
			return int32_t(ACSPoolStringBase | uint32_t(i));
	}
	return InsertString(text, length, hash, bucket);
}

// The caller must have found no equal text already. Returns -1 when the 20-bit index space is used
// up; ACS_IsPoolString does not take -1 for a pool number.
int32_t FACSStringPool::InsertString(const char *text, size_t length, uint32_t hash, int bucket)
{
	uint32_t i = FirstFreeEntry;
	FString copy;
	// A sweep is tried when the first free index meets the tracked capacity: with 100 slots all in
	// use, the next new text collects before it grows the pool.
	if (i >= 100 && i == Capacity)
	{
		// The text may live in the pool itself, and the sweep could free it.
		copy = FString(text, length);
		text = copy.GetText();
		CollectGarbage();
		i = FirstFreeEntry;
	}
	if (i > 0xFFFFF) return -1;
	if (i == Pool.size())
	{
		const size_t need = Pool.size() + 100;
		// Starting from nothing, the capacity goes 100, 200, 300, then 450, while the array itself
		// grows by 100 slots at a time.
		if (need > Capacity) Capacity = std::max(need, Capacity < 16 ? size_t(16) : Capacity + Capacity / 2);
		Pool.resize(need);
		FirstFreeEntry = i + 1;
	}
	else
	{
		FindFirstFree(i + 1);
	}
	Entry &e = Pool[i];
	e.Str = FString(text, length);
	e.Hash = hash;
	e.Mark = false;
	e.Locks.clear();
	// The head is read here and not earlier, because a sweep above rebuilds the chains.
	e.Next = PoolBuckets[bucket];
	PoolBuckets[bucket] = int32_t(i);
	return int32_t(ACSPoolStringBase | i);
}

// Keeps FirstFreeEntry the lowest free slot, provided none below `from` is free. With no free slot
// it ends at the pool size, which InsertString takes as the sign to grow.
void FACSStringPool::FindFirstFree(uint32_t from)
{
	uint32_t i = from;
	while (i < Pool.size() && Pool[i].Next != -2)
		i++;
	FirstFreeEntry = i;
}

// Looks at the low 20 bits alone and leaves testing the module part to the caller. Null means a
// free or out-of-range slot; the pointer must not be kept across a sweep.
const char *FACSStringPool::GetString(int32_t number) const
{
	const uint32_t index = uint32_t(number) & 0xFFFFF;
	return index < Pool.size() && Pool[index].Next != -2 ? Pool[index].Str.GetText() : nullptr;
}

void FACSStringPool::LockString(int levelnum, int32_t number)
{
	if (!ACS_IsPoolString(number)) return;
	const uint32_t index = uint32_t(number) & 0xFFFFF;
	if (index >= Pool.size() || Pool[index].Next == -2) return;
	std::vector<int32_t> &locks = Pool[index].Locks;
	// A level is listed once at most, so UnlockForLevel can stop at its first match.
	if (std::find(locks.begin(), locks.end(), levelnum) == locks.end()) locks.push_back(levelnum);
}

void FACSStringPool::LockStringArray(int levelnum, const int32_t *values, size_t count)
{
	for (size_t i = 0; i < count; i++)
		LockString(levelnum, values[i]);
}

// A mark protects an entry through the next PurgeStrings, which clears it again. An ordinary
// integer that happens to look like a pool number keeps a text alive too.
void FACSStringPool::MarkString(int32_t number)
{
	if (!ACS_IsPoolString(number)) return;
	const uint32_t index = uint32_t(number) & 0xFFFFF;
	if (index < Pool.size() && Pool[index].Next != -2) Pool[index].Mark = true;
}

void FACSStringPool::MarkStringArray(const int32_t *values, size_t count)
{
	for (size_t i = 0; i < count; i++)
		MarkString(values[i]);
}

void FACSStringPool::MarkStringMap(const ACSSparseArray &map)
{
	TMapConstIterator<int32_t, int32_t> it(map);
	const ACSSparseArray::Pair *pair;
	while (it.Next(pair))
		MarkString(pair->Value);
}

// Frees nothing itself: a text that loses its last lock stays until a sweep finds it unmarked.
void FACSStringPool::UnlockForLevel(int levelnum)
{
	for (Entry &e : Pool)
	{
		if (e.Next == -2) continue;
		auto it = std::find(e.Locks.begin(), e.Locks.end(), levelnum);
		if (it != e.Locks.end()) e.Locks.erase(it);
	}
}

void FACSStringPool::UnlockAll()
{
	for (Entry &e : Pool)
	{
		e.Mark = false;
		e.Locks.clear();
	}
}

// Puts the entry at the head of its chain. The hash must be set and the entry in no chain yet;
// hash 500 goes to bucket 249.
void FACSStringPool::Link(uint32_t index)
{
	const int bucket = int(Pool[index].Hash % Buckets);
	Pool[index].Next = PoolBuckets[bucket];
	PoolBuckets[bucket] = int32_t(index);
}

// Marks must be complete before this runs: an unmarked, unlocked entry loses its text, and its
// number can go to another. The chains are rebuilt from the survivors, which saves unlinking the
// dead ones.
void FACSStringPool::PurgeStrings()
{
	std::fill(std::begin(PoolBuckets), std::end(PoolBuckets), -1);
	for (uint32_t i = 0; i < Pool.size(); i++)
	{
		Entry &e = Pool[i];
		// Next still holds its old value here, so it tells used slots from free ones; Link
		// overwrites it afterwards.
		if (e.Next == -2) continue;
		if (!e.Locks.empty() || e.Mark)
		{
			e.Mark = false;
			Link(i);
		}
		else
		{
			e.Next = -2;
			e.Str = FString();
			if (i < FirstFreeEntry) FirstFreeEntry = i;
		}
	}
}

void FACSStringPool::CollectGarbage()
{
	for (FACSValueStack *stack = LiveStacks; stack != nullptr; stack = stack->NextLive)
		MarkStringArray(stack->Values, size_t(std::clamp(stack->Count, 0, FACSValueStack::Slots)));
	FLevelLocals *level = ACS_CollectingLevel != nullptr ? ACS_CollectingLevel : CurrentLevel;
	if (FACSModuleSet *modules = ACS_FindLevelModules(level)) modules->MarkStrings();
	MarkWorldVarStrings();
	MarkGlobalVarStrings();
	PurgeStrings();
}

void FACSStringPool::Clear()
{
	Pool.clear();
	Pool.shrink_to_fit();
	Capacity = 0;
	std::fill(std::begin(PoolBuckets), std::end(PoolBuckets), -1);
	FirstFreeEntry = 0;
}

unsigned FACSStringPool::UsedCount() const
{
	return unsigned(std::count_if(Pool.begin(), Pool.end(), [](const Entry &e) { return e.Next != -2; }));
}

void FACSStringPool::Dump() const
{
	for (uint32_t i = 0; i < Pool.size(); i++)
		if (Pool[i].Next != -2)
			Printf("%4u. (%2d) \"%s\"\n", i, int(Pool[i].Locks.size()), Pool[i].Str.GetText());
	Printf("First free %u\n", FirstFreeEntry);
}

// An empty pool writes no key, which ReadStrings turns into an empty pool. Free slots are skipped,
// so each text carries its index: saved variables refer to it by that number. Hashes and chains
// are computed anew on reading.
void FACSStringPool::WriteStrings(FSerializer &arc, const char *key)
{
	if (UsedCount() == 0) return;
	if (!arc.BeginObject(key)) return;
	int32_t poolsize = int32_t(Pool.size());
	arc("poolsize", poolsize);
	if (arc.BeginArray("pool"))
	{
		for (uint32_t i = 0; i < Pool.size(); i++)
		{
			Entry &e = Pool[i];
			if (e.Next == -2 || !arc.BeginObject(nullptr)) continue;
			int32_t index = int32_t(i);
			arc("index", index)("string", e.Str);
			if (!e.Locks.empty() && arc.BeginArray("locks"))
			{
				for (int32_t &lock : e.Locks)
					::Serialize(arc, nullptr, lock, nullptr);
				arc.EndArray();
			}
			arc.EndObject();
		}
		arc.EndArray();
	}
	arc.EndObject();
}

void FACSStringPool::ReadStrings(FSerializer &arc, const char *key)
{
	Clear();
	if (arc.BeginObject(key))
	{
		int32_t poolsize = 0;
		arc("poolsize", poolsize);
		if (poolsize < 0 || uint32_t(poolsize) > MaxStrings)
		{
			arc.EndObject();
			ThrowRecoverableError("Savegame value out of range: %s.poolsize", key);
		}
		Pool.resize(size_t(poolsize));
		Capacity = Pool.size();
		if (arc.BeginArray("pool"))
		{
			const unsigned count = arc.ArraySize();
			for (unsigned i = 0; i < count; i++)
			{
				if (!arc.BeginObject(nullptr)) continue;
				int32_t index = -1;
				arc("index", index);
				if (index < 0 || index >= poolsize)
				{
					arc.EndObject();
					arc.EndArray();
					arc.EndObject();
					ThrowRecoverableError("Savegame value out of range: %s.pool.index", key);
				}
				Entry &e = Pool[index];
				arc("string", e.Str);
				// Cut before the hash is taken below, or AddString could not find the text again.
				if (e.Str.Length() > MaxLength) e.Str.Truncate(MaxLength);
				e.Locks.clear();
				if (arc.BeginArray("locks"))
				{
					const unsigned n = arc.ArraySize();
					for (unsigned j = 0; j < n; j++)
					{
						int32_t lock = 0;
						::Serialize(arc, nullptr, lock, nullptr);
						if (std::find(e.Locks.begin(), e.Locks.end(), lock) == e.Locks.end())
							e.Locks.push_back(lock);
					}
					arc.EndArray();
				}
				e.Hash = SuperFastHash(e.Str.GetText(), e.Str.Length());
				e.Mark = false;
				e.Next = -1; // in use; linked below
				arc.EndObject();
			}
			arc.EndArray();
		}
		arc.EndObject();
	}
	// The chains are made once every record is in: a file may name an index twice.
	std::fill(std::begin(PoolBuckets), std::end(PoolBuckets), -1);
	for (uint32_t i = 0; i < Pool.size(); i++)
		if (Pool[i].Next != -2) Link(i);
	FindFirstFree(0);
}

// ---- world and global storage ----

void MarkWorldVarStrings()
{
	GlobalACSStrings.MarkStringArray(ACS_WorldVars, 256);
	for (const ACSSparseArray &array : ACS_WorldArrays)
		GlobalACSStrings.MarkStringMap(array);
}

void MarkGlobalVarStrings()
{
	GlobalACSStrings.MarkStringArray(ACS_GlobalVars, 64);
	for (const ACSSparseArray &array : ACS_GlobalArrays)
		GlobalACSStrings.MarkStringMap(array);
}

namespace
{
	// At most this many elements were added since the last exact count of all the arrays: each
	// look at an array adds one element at most, so the total stays below the last count plus
	// this, and the arrays are only counted again once that sum reaches the limit.
	uint64_t SparseCountedTotal = 0, SparseLooksSinceCount = 0;
} // namespace

// Avoids counting all 320 arrays at every store. After a count of 4000000, the next 194303 looks
// at arrays below their own limit pass without another, as the sum stays under 4194304. Clearing
// arrays leaves the sum too high, which merely brings the next exact count sooner.
bool ACS_SparseArrayHasRoom(const ACSSparseArray &array, int32_t index)
{
	if (array.CountUsed() < ACSSparseArrayLimit &&
	    SparseCountedTotal + ++SparseLooksSinceCount < ACSSparseArraysTotalLimit)
		return true;
	// Overwriting an element adds nothing, so it is allowed even when a limit is reached.
	if (array.CheckKey(index) != nullptr) return true;
	if (array.CountUsed() >= ACSSparseArrayLimit) return false;
	uint64_t total = 0;
	for (const ACSSparseArray &a : ACS_WorldArrays)
		total += a.CountUsed();
	for (const ACSSparseArray &a : ACS_GlobalArrays)
		total += a.CountUsed();
	SparseCountedTotal = total;
	SparseLooksSinceCount = 0;
	return total < ACSSparseArraysTotalLimit;
}

// With globals kept, the global variables' texts and locked ones survive the purge. Stacks and
// level modules are not marked here, so numbers held there lose their texts unless a lock or a
// global variable keeps them.
void P_ClearACSVars(bool alsoGlobals)
{
	std::fill(std::begin(ACS_WorldVars), std::end(ACS_WorldVars), 0);
	for (ACSSparseArray &array : ACS_WorldArrays)
		array.Clear();
	if (alsoGlobals)
	{
		std::fill(std::begin(ACS_GlobalVars), std::end(ACS_GlobalVars), 0);
		for (ACSSparseArray &array : ACS_GlobalArrays)
			array.Clear();
		GlobalACSStrings.Clear();
	}
	else
	{
		MarkGlobalVarStrings();
		GlobalACSStrings.PurgeStrings();
	}
}

namespace
{
	void WriteVars(FSerializer &arc, const char *key, int32_t *values, int count)
	{
		int last = count - 1;
		// Trailing zeros are dropped: 5, 0, 7, 0, 0 is written as three values. ReadVars zeroes
		// the whole range first, which restores the rest.
		while (last >= 0 && values[last] == 0)
			last--;
		if (last < 0 || !arc.BeginArray(key)) return;
		for (int i = 0; i <= last; i++)
			::Serialize(arc, nullptr, values[i], nullptr);
		arc.EndArray();
	}

	void ReadVars(FSerializer &arc, const char *key, int32_t *values, int count)
	{
		std::fill(values, values + count, 0);
		if (!arc.BeginArray(key)) return;
		const unsigned n = std::min(arc.ArraySize(), unsigned(count));
		for (unsigned i = 0; i < n; i++)
			::Serialize(arc, nullptr, values[i], nullptr);
		arc.EndArray();
	}

	void WriteArrays(FSerializer &arc, const char *key, ACSSparseArray *arrays, int count)
	{
		if (std::none_of(arrays, arrays + count, [](const ACSSparseArray &a) { return a.CountUsed() != 0; }))
			return;
		if (!arc.BeginObject(key)) return;
		for (int i = 0; i < count; i++)
		{
			if (arrays[i].CountUsed() == 0 || !arc.BeginObject(FString::MakeFormatted("%d", i).GetText()))
				continue;
			TMapIterator<int32_t, int32_t> it(arrays[i]);
			ACSSparseArray::Pair *pair;
			while (it.Next(pair))
				arc(FString::MakeFormatted("%d", pair->Key).GetText(), pair->Value);
			arc.EndObject();
		}
		arc.EndObject();
	}

	// A decimal key naming a number in [low, high], else the savegame is refused.
	int32_t ParseKey(const char *key, int64_t low, int64_t high, const char *what)
	{
		char *end = nullptr;
		const long long value = strtoll(key, &end, 10);
		// Text such as 12x stops short of the end and is refused, as is an empty key. A number too
		// long for 64 bits comes back as the nearest limit, which the range test rejects.
		if (end == key || *end != 0 || value < low || value > high)
			ThrowRecoverableError("Savegame value out of range: %s.%s", what, key);
		return int32_t(value);
	}

	void ReadArrays(FSerializer &arc, const char *key, ACSSparseArray *arrays, int count)
	{
		for (int i = 0; i < count; i++)
			arrays[i].Clear();
		if (!arc.BeginObject(key)) return;
		while (const char *arrayKey = arc.GetKey())
		{
			const FString name = arrayKey;
			int32_t number = 0;
			try
			{
				number = ParseKey(name.GetText(), 0, count - 1, key);
			}
			catch (...)
			{
				// One object is open here and two in the inner loop; each handler closes as many
				// before passing the error on.
				arc.EndObject();
				throw;
			}
			if (!arc.BeginObject(nullptr)) continue;
			while (const char *elementKey = arc.GetKey())
			{
				const FString element = elementKey;
				int32_t index = 0;
				try
				{
					index = ParseKey(element.GetText(), INT32_MIN, INT32_MAX, key);
				}
				catch (...)
				{
					arc.EndObject();
					arc.EndObject();
					throw;
				}
				int32_t value = 0;
				::Serialize(arc, nullptr, value, nullptr);
				// Elements beyond the limits are dropped and the load goes on, unlike a bad key,
				// which ends it.
				if (ACS_SparseArrayHasRoom(arrays[number], index)) arrays[number].Insert(index, value);
			}
			arc.EndObject();
		}
		arc.EndObject();
	}
} // namespace

void P_WriteACSVars(FSerializer &arc)
{
	WriteVars(arc, "acsworldvars", ACS_WorldVars, 256);
	WriteVars(arc, "acsglobalvars", ACS_GlobalVars, 64);
	WriteArrays(arc, "acsworldarrays", ACS_WorldArrays, 256);
	WriteArrays(arc, "acsglobalarrays", ACS_GlobalArrays, 64);
	GlobalACSStrings.WriteStrings(arc, "acsglobalstrings");
}

// The variables come back as raw numbers, which mean the right texts only once ReadStrings has
// refilled the same slots.
void P_ReadACSVars(FSerializer &arc)
{
	ReadVars(arc, "acsworldvars", ACS_WorldVars, 256);
	ReadVars(arc, "acsglobalvars", ACS_GlobalVars, 64);
	ReadArrays(arc, "acsworldarrays", ACS_WorldArrays, 256);
	ReadArrays(arc, "acsglobalarrays", ACS_GlobalArrays, 64);
	GlobalACSStrings.ReadStrings(arc, "acsglobalstrings");
}

void ACS_UnlockLevelStrings(int levelnum)
{
	GlobalACSStrings.UnlockForLevel(levelnum);
}
