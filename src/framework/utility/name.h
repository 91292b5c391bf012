// Interned, case-insensitive names: an FName is a 32-bit index into one process-wide table of
// unique texts (FNameTable). The first indices are the predefined names of namedefs.h, usable as
// NAME_<id> constants. The string hashes the table uses are in superfasthash.h.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

// A fixed underlying type: an index is converted to the enumeration wherever a name is read
// back from an int, and names made at run time go far past the predefined ones.
enum ENamedName : int
{
#define xx(n) NAME_##n,
#define xy(n, s) NAME_##n,
#include "framework/utility/namedefs.h"
#undef xx
#undef xy
	NUM_PREDEFINED_NAMES
};
static_assert(NUM_PREDEFINED_NAMES == 1035);

// The table is plain data with no constructor or destructor of its own: the global instance is
// zero-filled before any static constructor runs, and the first look-up of any kind sets it up,
// whichever unit's static initialisation gets there first. Entries are never removed, so an index
// and its text stay valid for the whole run. Not thread-safe: one thread at a time.
struct FNameTable
{
	struct NameEntry
	{
		const char *Text; // inside a text block, NUL-terminated, spelled as first added
		uint32_t Hash;    // the table's hash of the text (case-folded)
		uint32_t Length;  // of the text
	};

	// One slot of the open-addressing index. The slot carries the hash and the text pointer, so
	// a look-up touches the slot and the text and nothing else; a large table costs two cache
	// misses per look-up.
	struct NameSlot
	{
		uint16_t HashTag;   // the high half of the hash
		uint16_t LengthTag; // the text's length, or 0xFFFF for 65535 and longer
		int32_t Index;      // -1 for an empty slot
		const char *Text;   // the entry's text
	};

	// Texts are packed after this 16-byte header; blocks are never freed while the program runs.
	struct NameBlock
	{
		size_t NextFree;      // offset of the next free byte from the start of the block
		NameBlock *NextBlock; // older block
	};
	static_assert(sizeof(NameBlock) == 16);

	static constexpr size_t BlockSize = 4096;
	static constexpr int InitialSlots = 4096;

	NameBlock *TextBlocks; // newest first
	NameEntry *Entries;    // indexed by name
	int32_t EntryCount;
	int32_t EntryCapacity;
	NameSlot *Slots; // SlotMask + 1 slots, linear probing, at most half full
	uint32_t SlotMask;
	bool TableReady;

	// Index of a text, matched ignoring ASCII case; a null text is 0. An absent text is added,
	// or gives 0 when noCreate is set.
	int Lookup(const char *text, bool noCreate);
	// The same for the first `length` characters of `text`, which need not end there. The text
	// is taken to end at a NUL inside those characters, as a name can hold no NUL.
	int LookupN(const char *text, size_t length, bool noCreate);
	// Adds `length` characters of `text` as a new entry in the empty slot `slot`; the hash must be
	// the table's hash of those characters. Look-ups call it for absent names.
	int Append(const char *text, size_t length, uint32_t hash, uint32_t slot);
	// Sets up a table that is not ready: an empty index, then the predefined names in list order,
	// each at its fixed index. A table that is ready is left as it is.
	void Initialize();
	// A new head block able to hold `minSize` bytes of text.
	NameBlock *NewTextBlock(size_t minSize);

	// Text of an index; an index the table never gave out reads as an empty text.
	const char *GetText(int index)
	{
		if (!TableReady) Initialize();
		return (uint32_t)index < (uint32_t)EntryCount ? Entries[index].Text : "";
	}
	int NumNames()
	{
		if (!TableReady) Initialize();
		return EntryCount;
	}

	// Frees every block and the arrays and returns the table to its zero state; a later look-up
	// sets it up afresh. The global table does this at program exit.
	void Release();

private:
	int Find(const char *text, size_t length, bool noCreate);
	void GrowSlots();
	uint32_t HomeSlot(uint32_t hash) const;
};

extern FNameTable GNameTable;

class FName
{
public:
	FName() = default;
	FName(const char *text) : Index(GNameTable.Lookup(text, false)) {}
	FName(const char *text, bool noCreate) : Index(GNameTable.Lookup(text, noCreate)) {}
	FName(const char *text, size_t length, bool noCreate) : Index(GNameTable.LookupN(text, length, noCreate))
	{
	}
	constexpr FName(ENamedName index) : Index(index) {}
	// FName(text, n) with a count and no noCreate flag would silently take the count as the flag.
	template <std::integral T>
	requires(!std::same_as<T, bool>) FName(const char *, T)
	= delete;

	constexpr int GetIndex() const { return Index; }
	const char *GetChars() const { return GNameTable.GetText(Index); }

	constexpr bool operator==(const FName &other) const = default;
	constexpr bool operator==(ENamedName other) const { return Index == other; }

private:
	int32_t Index = NAME_None;
};
