// The process-wide name table behind FName (name.h): texts packed into 4 KB blocks, one entry
// array indexed by name, an open-addressing index over a case-folding hash of its own. Its memory comes
// from the counted allocator (memory.h) and goes back at program exit.
#include "framework/utility/name.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sys/mman.h>
#include "framework/utility/engineerrors.h"
#include "framework/utility/memory.h"
#include "framework/utility/superfasthash.h"

FNameTable GNameTable;

namespace
{
	const char *const PredefinedNames[] = {
#define xx(n) #n,
#define xy(n, s) s,
#include "framework/utility/namedefs.h"
#undef xx
#undef xy
	};
	static_assert(std::size(PredefinedNames) == NUM_PREDEFINED_NAMES);

	bool ExitHandlerInstalled;

	void ReleaseGlobalTable()
	{
		GNameTable.Release();
	}

	// ASCII folding as in the C locale, whatever locale the process has selected: the comparison
	// must fold exactly as the hash does, or equal names could land in two entries.
	inline unsigned FoldCase(char ch)
	{
		unsigned c = (unsigned char)ch;
		return c - 'A' < 26u ? c + ('a' - 'A') : c;
	}

	// The same folding for eight bytes at once. Bytes above 127 are left alone; no byte carries
	// into its neighbour, as every sum stays below 0x100.
	inline uint64_t FoldCase8(uint64_t w)
	{
		constexpr uint64_t ones = 0x0101010101010101ull;
		uint64_t low7 = w & (0x7F * ones);
		uint64_t atLeastA = low7 + (0x80 - 'A') * ones;
		uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * ones;
		uint64_t upper = (atLeastA ^ aboveZ) & ~w & (0x80 * ones);
		return w | (upper >> 2);
	}

	inline uint64_t Load8(const char *p)
	{
		uint64_t w;
		memcpy(&w, p, 8);
		return w;
	}

	// Whether `length` bytes of two texts agree ignoring ASCII case. Both hold at least that many
	// bytes. Compared a word at a time, the last word overlapping the one before: a byte loop
	// whose exit branch mispredicts on every look-up costs more than the memory it reads.
	inline bool SameTextNoCase(const char *a, const char *b, size_t length)
	{
		if (length < 8)
		{
			unsigned diff = 0;
			for (size_t i = 0; i < length; i++)
				diff |= FoldCase(a[i]) ^ FoldCase(b[i]);
			return diff == 0;
		}
		uint64_t diff = 0;
		for (size_t i = 0; i + 8 < length; i += 8)
			diff |= FoldCase8(Load8(a + i)) ^ FoldCase8(Load8(b + i));
		diff |= FoldCase8(Load8(a + length - 8)) ^ FoldCase8(Load8(b + length - 8));
		return diff == 0;
	}
} // namespace

int FNameTable::Lookup(const char *text, bool noCreate)
{
	if (!TableReady) Initialize();
	if (text == nullptr) return NAME_None;
	return Find(text, strlen(text), noCreate);
}

int FNameTable::LookupN(const char *text, size_t length, bool noCreate)
{
	if (!TableReady) Initialize();
	if (text == nullptr) return NAME_None;
	// Adding bytes past a NUL would store a text that reads shorter than its hash says, and the
	// same name looked up through Lookup would then get a second entry.
	return Find(text, strnlen(text, length), noCreate);
}

// The hash's low bits cluster for names that differ only in their last characters, and linear
// probing turns clusters into long runs; a multiplicative spread takes the high bits instead.
inline uint32_t FNameTable::HomeSlot(uint32_t hash) const
{
	return (uint32_t)(((uint64_t)(hash * 0x9E3779B1u) * (SlotMask + 1ull)) >> 32);
}

// The index's own hash: case-folded eight bytes at a time and mixed by multiplication. It never
// leaves the table, and costs a fraction of the per-character string hash on the texts names
// usually have.
static uint32_t NameHash(const char *text, size_t length)
{
	uint64_t h = 0x243F6A8885A308D3ull ^ length;
	size_t i = 0;
	for (; i + 8 <= length; i += 8)
	{
		h = (h ^ FoldCase8(Load8(text + i))) * 0x9E3779B97F4A7C15ull;
		h ^= h >> 29;
	}
	if (i < length)
	{
		uint64_t tail = 0;
		memcpy(&tail, text + i, length - i);
		h = (h ^ FoldCase8(tail)) * 0x9E3779B97F4A7C15ull;
	}
	h ^= h >> 32;
	h *= 0xD6E8FEB86659FD93ull;
	return uint32_t(h >> 32);
}

static FNameTable::NameSlot MakeSlot(const FNameTable::NameEntry &entry, int32_t index)
{
	uint16_t lengthTag = entry.Length < 0xFFFF ? uint16_t(entry.Length) : uint16_t(0xFFFF);
	return {uint16_t(entry.Hash >> 16), lengthTag, index, entry.Text};
}

// The slot array of a big table spans tens of megabytes that look-ups touch at random, so with
// ordinary pages nearly every look-up also misses the TLB. Large arrays are aligned for, and
// offered to, transparent huge pages.
static FNameTable::NameSlot *AllocSlots(uint32_t count)
{
	constexpr size_t HugePage = size_t(2) << 20;
	size_t bytes = count * sizeof(FNameTable::NameSlot);
	void *p = nullptr;
	if (posix_memalign(&p, bytes >= 2 * HugePage ? HugePage : 64, bytes) != 0 || p == nullptr)
	{
		I_FatalError("Could not malloc %zu bytes", bytes);
	}
#ifdef MADV_HUGEPAGE
	if (bytes >= 2 * HugePage) madvise(p, bytes, MADV_HUGEPAGE);
#endif
	auto slots = static_cast<FNameTable::NameSlot *>(p);
	for (uint32_t i = 0; i < count; i++)
		slots[i] = {0, 0, -1, nullptr};
	return slots;
}

int FNameTable::Find(const char *text, size_t length, bool noCreate)
{
	uint32_t hash = NameHash(text, length);
	const uint16_t tag = uint16_t(hash >> 16);
	const uint16_t lengthTag = length < 0xFFFF ? uint16_t(length) : uint16_t(0xFFFF);
	for (uint32_t slot = HomeSlot(hash);; slot = (slot + 1) & SlotMask)
	{
		const NameSlot &s = Slots[slot];
		if (s.Index < 0)
		{
			return noCreate ? int(NAME_None) : Append(text, length, hash, slot);
		}
		// The tags settle almost every mismatch without touching the text; the text is compared
		// only at the same length, so no comparison reads past a shorter stored name. Most
		// look-ups spell a name as it was first added, and the plain comparison settles those.
		if (s.HashTag == tag && s.LengthTag == lengthTag &&
		    (lengthTag != 0xFFFF || Entries[s.Index].Length == length) &&
		    (memcmp(s.Text, text, length) == 0 || SameTextNoCase(s.Text, text, length)))
		{
			return s.Index;
		}
	}
}

int FNameTable::Append(const char *text, size_t length, uint32_t hash, uint32_t slot)
{
	// The fit test leaves the block's last byte unused: 4078 characters fit an empty block,
	// 4079 need one of their own.
	if (TextBlocks == nullptr || TextBlocks->NextFree + length + 1 > BlockSize - 1)
	{
		NewTextBlock(length + 1);
	}
	char *copy = (char *)TextBlocks + TextBlocks->NextFree;
	memcpy(copy, text, length);
	copy[length] = 0;
	TextBlocks->NextFree += length + 1;

	if (EntryCount == EntryCapacity)
	{
		// By half again, not by a fixed step: a step moves the whole table every few hundred names,
		// which for a configuration of millions of names costs time and memory by the square.
		EntryCapacity = EntryCapacity == 0 ? NUM_PREDEFINED_NAMES + 256 : EntryCapacity + EntryCapacity / 2;
		Entries = (NameEntry *)M_CheckedRealloc(Entries, (size_t)EntryCapacity * sizeof(NameEntry));
	}

	int32_t index = EntryCount++;
	Entries[index] = {copy, hash, (uint32_t)length};
	Slots[slot & SlotMask] = MakeSlot(Entries[index], index);

	if ((uint32_t)EntryCount * 2 > SlotMask + 1) GrowSlots();
	return index;
}

// Re-enters every entry into twice as many slots.
void FNameTable::GrowSlots()
{
	uint32_t count = (SlotMask + 1) * 2;
	free(Slots);
	Slots = AllocSlots(count);
	SlotMask = count - 1;
	for (int32_t i = 0; i < EntryCount; i++)
	{
		uint32_t slot = HomeSlot(Entries[i].Hash);
		while (Slots[slot].Index >= 0)
			slot = (slot + 1) & SlotMask;
		Slots[slot] = MakeSlot(Entries[i], i);
	}
}

void FNameTable::Initialize()
{
	if (TableReady) return;
	TableReady = true;
	if (this == &GNameTable && !ExitHandlerInstalled)
	{
		// Registered at the first use rather than at this unit's static initialisation: exit
		// processing then releases the table only after the destructors of every static object
		// constructed after that first use, and those may still look names up.
		ExitHandlerInstalled = true;
		atexit(ReleaseGlobalTable);
	}

	SlotMask = InitialSlots - 1;
	Slots = AllocSlots(InitialSlots);
	for (const char *name : PredefinedNames)
		Find(name, strlen(name), false);
}

FNameTable::NameBlock *FNameTable::NewTextBlock(size_t minSize)
{
	size_t size = minSize + sizeof(NameBlock) > BlockSize ? minSize + sizeof(NameBlock) : BlockSize;
	auto block = (NameBlock *)M_CheckedMalloc(size);
	block->NextFree = sizeof(NameBlock);
	block->NextBlock = TextBlocks;
	TextBlocks = block;
	return block;
}

void FNameTable::Release()
{
	for (NameBlock *block = TextBlocks; block != nullptr;)
	{
		NameBlock *next = block->NextBlock;
		M_CheckedFree(block);
		block = next;
	}
	M_CheckedFree(Entries);
	free(Slots);
	// Back to the zero state, so that a look-up from a later exit handler or static destructor
	// sets the table up again instead of walking freed memory.
	TextBlocks = nullptr;
	Entries = nullptr;
	EntryCount = 0;
	EntryCapacity = 0;
	Slots = nullptr;
	SlotMask = 0;
	TableReady = false;
}
