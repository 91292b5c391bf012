// The ACS string pool (texts scripts make while running, numbered 0x7FF00000 | index), the live
// value stacks its collector scans, and the world and global variables and arrays that live
// across levels. The pool is reclaimed by marking every place ACS values live, plus per-level
// locks for levels asleep in a hub snapshot.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/utility/fstring.h"
#include "framework/utility/tmap.h"

class FSerializer;

constexpr uint32_t ACSStringPoolModule = 0x7FF;
constexpr uint32_t ACSPoolStringBase = ACSStringPoolModule << 20;

inline bool ACS_IsPoolString(int32_t number)
{
	return (uint32_t(number) >> 20) == ACSStringPoolModule;
}

// A world or global array: element index to value; a missing element reads as 0.
using ACSSparseArray = TMap<int32_t, int32_t>;

class FACSStringPool
{
public:
	FACSStringPool();
	// The most texts the pool holds: the index field of a string number.
	static constexpr uint32_t MaxStrings = 0x100000;
	// The longest text the pool keeps; longer ones are cut there with a console line.
	static constexpr size_t MaxLength = 1 << 20;

	int32_t AddString(const char *text);
	int32_t AddString(const FString &text) { return AddString(text.GetText(), text.Length()); }
	int32_t AddString(const char *text, size_t length);
	const char *GetString(int32_t number) const;
	void LockString(int levelnum, int32_t number);
	void LockStringArray(int levelnum, const int32_t *values, size_t count);
	void MarkString(int32_t number);
	void MarkStringArray(const int32_t *values, size_t count);
	void MarkStringMap(const ACSSparseArray &map);
	void UnlockForLevel(int levelnum);
	void UnlockAll();
	void PurgeStrings();
	void CollectGarbage();
	void Clear();
	void Dump() const;
	void WriteStrings(FSerializer &arc, const char *key);
	void ReadStrings(FSerializer &arc, const char *key);
	unsigned Size() const { return unsigned(Pool.size()); }
	unsigned UsedCount() const;
	uint32_t FirstFree() const { return FirstFreeEntry; }

private:
	static constexpr int Buckets = 251;
	struct Entry
	{
		FString Str;
		uint32_t Hash = 0;
		int32_t Next = -2; // -1 the chain's end, -2 a free slot
		bool Mark = false;
		std::vector<int32_t> Locks;
	};
	int32_t InsertString(const char *text, size_t length, uint32_t hash, int bucket);
	void FindFirstFree(uint32_t from);
	void Link(uint32_t index);

	std::vector<Entry> Pool;
	int32_t PoolBuckets[Buckets];
	uint32_t FirstFreeEntry = 0;
	size_t Capacity = 0; // the entry array's capacity by the engine's growth rule
};

extern FACSStringPool GlobalACSStrings;

// A value stack of one interpreter call, registered for the collector while it lives.
struct FACSValueStack
{
	static constexpr int Slots = 4096;
	int32_t Values[Slots];
	int Count = 0;
	FACSValueStack *NextLive = nullptr;
	FACSValueStack();
	~FACSValueStack();
	FACSValueStack(const FACSValueStack &) = delete;
	FACSValueStack &operator=(const FACSValueStack &) = delete;
};

extern int32_t ACS_WorldVars[256];
extern int32_t ACS_GlobalVars[64];
extern ACSSparseArray ACS_WorldArrays[256];
extern ACSSparseArray ACS_GlobalArrays[64];

// The most elements one world or global array takes; a store of a new element past it is
// dropped with a console line.
constexpr unsigned ACSSparseArrayLimit = 1 << 20;
// The most elements all world and global arrays take together: each of the 320 filled to its
// own limit would take gigabytes.
constexpr unsigned ACSSparseArraysTotalLimit = 1 << 22;
// Whether `array` (one of the world or global arrays) has room for an element at `index`: one
// it holds already, or a new one within both limits.
bool ACS_SparseArrayHasRoom(const ACSSparseArray &array, int32_t index);

void P_ClearACSVars(bool alsoGlobals);
void MarkWorldVarStrings();
void MarkGlobalVarStrings();
// The level whose strings a collection marks: the level being loaded while one is, else the
// level in play.
struct FLevelLocals;
extern FLevelLocals *ACS_CollectingLevel;

// The savegame's game-wide part (globals.json): world and global variables and arrays, and the
// pool.
void P_WriteACSVars(FSerializer &arc);
void P_ReadACSVars(FSerializer &arc);
// Releases the pool's locks held under a level number (a hub level entered again).
void ACS_UnlockLevelStrings(int levelnum);
