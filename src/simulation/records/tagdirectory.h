// The level's one store of sector tags and line IDs: the map loaders and the special translator
// fill it, the level post-processor may edit it, line grouping hashes it once, and specials,
// sector effects and scripts read it for the rest of the level's life.
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"

struct FLevelLocals;
struct Sector;
struct Line;

// One stored tag (or line ID). A void entry and the end marker hold -1 in target and tag.
struct FTagEntry
{
	int32_t target;
	int32_t tag;
	int32_t next;
};

class FTagDirectory
{
public:
	static constexpr int HASH_SIZE = 256;

	explicit FTagDirectory(FLevelLocals *level);

	void AddSectorTag(int sector, int tag);
	void AddLineID(int line, int id);
	void ClearSectorTags(int sector);
	void ClearLineIDs(int line);
	// Once per level, after the post-processor has run: entries added later are seen by the
	// per-sector queries but by no iterator.
	void HashTags();

	bool SectorHasTags(int sector) const;
	bool SectorHasTags(const Sector *sector) const;
	int GetFirstSectorTag(int sector) const;
	int GetFirstSectorTag(const Sector *sector) const;
	bool SectorHasTag(int sector, int tag) const;
	bool SectorHasTag(const Sector *sector, int tag) const;
	int CountSectorTags(const Sector *sector) const;
	int CountSectorTags(int sector) const;
	int GetSectorTag(const Sector *sector, int n) const;
	int GetSectorTag(int sector, int n) const;

	int GetFirstLineID(const Line *line) const;
	int GetFirstLineID(int line) const;
	bool LineHasID(int line, int id) const;
	bool LineHasID(const Line *line, int id) const;
	int CountLineIDs(const Line *line) const;
	int CountLineIDs(int line) const;
	int GetLineID(const Line *line, int n) const;
	int GetLineID(int line, int n) const;

	void DumpTags() const;

	// Forgets everything, for the level's freeing.
	void Clear();

	FLevelLocals *Level;
	TDynArray<FTagEntry> allTags;
	TDynArray<FTagEntry> allIDs;
	TDynArray<int32_t> startForSector;
	TDynArray<int32_t> startForLine;
	int32_t TagHashFirst[HASH_SIZE];
	int32_t IDHashFirst[HASH_SIZE];

	static int HashBucket(int tag) { return int(uint32_t(tag) & (HASH_SIZE - 1)); }

private:
	static void AddEntry(TDynArray<FTagEntry> &list, TDynArray<int32_t> &start, int target, int tag);
	static int RunStart(const TDynArray<int32_t> &start, int target);
	static void ClearRun(TDynArray<FTagEntry> &list, const TDynArray<int32_t> &start, int target);
	static bool RunHas(const TDynArray<FTagEntry> &list, const TDynArray<int32_t> &start, int target,
	                   int tag);
	static int RunLength(const TDynArray<FTagEntry> &list, const TDynArray<int32_t> &start, int target);
	static int RunEntry(const TDynArray<FTagEntry> &list, const TDynArray<int32_t> &start, int target, int n);
	static void HashList(TDynArray<FTagEntry> &list, int32_t *heads);
};

// Walks the sectors with one tag. Tag 0 walks the untagged sectors; tag 0 with a line yields
// only that line's back sector (the "this door" convention of the specials).
class FSectorTagIterator
{
public:
	static constexpr int32_t BACK_SECTOR_MARKER = INT32_MIN;

	FSectorTagIterator(const FTagDirectory &dir, int tag);
	FSectorTagIterator(const FTagDirectory &dir, int tag, const Line *line);

	// The next sector index, -1 when done.
	int Next();
	// With the flag set, the first sector after `sector` carrying the tag, found by a scan that
	// leaves the iterator's own position alone (the stair builder's compatibility search).
	int NextCompat(bool compat, int sector);

	int32_t searchtag;
	int32_t start;
	const FTagDirectory *directory;
};

class FLineIdIterator
{
public:
	FLineIdIterator(const FTagDirectory &dir, int id);

	// The next line index, -1 when done.
	int Next();

	int32_t searchtag;
	int32_t start;
	const FTagDirectory *directory;
};
