// The tag directory's lists, hash chains and iterators, and the `dumptags` command.

#include "simulation/records/tagdirectory.h"

#include "framework/console/dispatch.h"
#include "simulation/records/levellocals.h"
#include "framework/console/output.h"

// Keeps sector tags and line IDs in two lists, each beside an array that maps a target to the
// position of its first entry. The entries of one target lie next to each other as a run, which
// the per-target queries walk, so the tags of one target have to be added in succession. HashTags
// then links the entries of each list into chains by tag, and the iterators follow these from a
// tag to its targets. Start arrays, chains and iterators all hold list positions, so clearing one
// target voids its entries in place instead of removing them.
FTagDirectory::FTagDirectory(FLevelLocals *level) : Level(level)
{
	Clear();
}

void FTagDirectory::Clear()
{
	allTags.Clear();
	allIDs.Clear();
	startForSector.Clear();
	startForLine.Clear();
	// With every head at -1, an iterator made for a nonzero tag before HashTags has run finds
	// nothing.
	for (int i = 0; i < HASH_SIZE; i++)
		TagHashFirst[i] = IDHashFirst[i] = -1;
}

void FTagDirectory::AddEntry(TDynArray<FTagEntry> &list, TDynArray<int32_t> &start, int target, int tag)
{
	if (target < 0) return;
	// Fills the gap with -1, meaning no run: a first entry for target 5 grows an empty array to
	// six elements.
	while (start.Size() <= unsigned(target))
		start.Push(-1);
	// The first entry fixes where the run starts. Later ones are only checked for a duplicate tag
	// within that run, and a repeat is dropped.
	if (start[target] < 0)
		start[target] = int32_t(list.Size());
	else if (RunHas(list, start, target, tag))
		return;
	list.Push({target, tag, -1});
}

int FTagDirectory::RunStart(const TDynArray<int32_t> &start, int target)
{
	if (target < 0 || unsigned(target) >= start.Size()) return -1;
	return start[target];
}

// A run ends at the first entry of another target (void entries included) or at the list's end,
// whether or not the end marker is there yet.
void FTagDirectory::ClearRun(TDynArray<FTagEntry> &list, const TDynArray<int32_t> &start, int target)
{
	int i = RunStart(start, target);
	if (i < 0) return;
	// The next link is left as it is, so a chain already built still leads past a voided entry to
	// those behind it.
	for (; unsigned(i) < list.Size() && list[i].target == target; i++)
		list[i].target = list[i].tag = -1;
}

bool FTagDirectory::RunHas(const TDynArray<FTagEntry> &list, const TDynArray<int32_t> &start, int target,
                           int tag)
{
	int i = RunStart(start, target);
	if (i < 0) return false;
	for (; unsigned(i) < list.Size() && list[i].target == target; i++)
		if (list[i].tag == tag) return true;
	return false;
}

int FTagDirectory::RunLength(const TDynArray<FTagEntry> &list, const TDynArray<int32_t> &start, int target)
{
	int i = RunStart(start, target);
	if (i < 0) return 0;
	int n = 0;
	for (; unsigned(i) < list.Size() && list[i].target == target; i++)
		n++;
	return n;
}

int FTagDirectory::RunEntry(const TDynArray<FTagEntry> &list, const TDynArray<int32_t> &start, int target,
                            int n)
{
	int i = RunStart(start, target);
	if (i < 0 || n < 0) return 0;
	// The sum is 64-bit so that a huge n from a caller cannot wrap to a valid position. With a run
	// of two entries at position 4, n = 1 reads position 5, while n = 2 lands on 6, outside the
	// run, and gives 0.
	int64_t pos = int64_t(i) + n;
	if (pos >= list.Size() || list[pos].target != target) return 0;
	return list[pos].tag;
}

void FTagDirectory::AddSectorTag(int sector, int tag)
{
	// Tag 0 stands for "untagged" in the iterators and is never stored.
	if (tag != 0) AddEntry(allTags, startForSector, sector, tag);
}

void FTagDirectory::AddLineID(int line, int id)
{
	// Here -1 is the value for "no ID". ID 0 is stored like any other, so a 0 from GetLineID can
	// be a real ID or a missing entry; CountLineIDs tells them apart.
	if (id != -1) AddEntry(allIDs, startForLine, line, id);
}

void FTagDirectory::ClearSectorTags(int sector)
{
	ClearRun(allTags, startForSector, sector);
}
void FTagDirectory::ClearLineIDs(int line)
{
	ClearRun(allIDs, startForLine, line);
}

// Walking backwards leaves every chain in ascending list position, so iteration yields targets in
// the order their tags were added.
void FTagDirectory::HashList(TDynArray<FTagEntry> &list, int32_t *heads)
{
	// The end marker's target of -1 matches no real target, so it also closes the last run.
	list.Push({-1, -1, -1});
	for (int i = 0; i < HASH_SIZE; i++)
		heads[i] = -1;
	for (int i = int(list.Size()) - 1; i >= 0; i--)
	{
		// Void entries and the marker stay out of the chains.
		if (list[i].target < 0) continue;
		int bucket = HashBucket(list[i].tag);
		// Entries at positions 3 and 9 in one bucket: 9 is linked first with next -1, then 3 gets
		// next 9 and becomes the head.
		list[i].next = heads[bucket];
		heads[bucket] = i;
	}
}

void FTagDirectory::HashTags()
{
	HashList(allTags, TagHashFirst);
	HashList(allIDs, IDHashFirst);
}

bool FTagDirectory::SectorHasTags(int sector) const
{
	// Looks only at the start array, not at the entries of the run.
	return RunStart(startForSector, sector) >= 0;
}
bool FTagDirectory::SectorHasTags(const Sector *sector) const
{
	return SectorHasTags(sector->Index());
}

int FTagDirectory::GetFirstSectorTag(int sector) const
{
	int i = RunStart(startForSector, sector);
	return i < 0 || unsigned(i) >= allTags.Size() ? 0 : allTags[i].tag;
}
int FTagDirectory::GetFirstSectorTag(const Sector *sector) const
{
	return GetFirstSectorTag(sector->Index());
}

bool FTagDirectory::SectorHasTag(int sector, int tag) const
{
	return RunHas(allTags, startForSector, sector, tag);
}
bool FTagDirectory::SectorHasTag(const Sector *sector, int tag) const
{
	return SectorHasTag(sector->Index(), tag);
}
int FTagDirectory::CountSectorTags(int sector) const
{
	return RunLength(allTags, startForSector, sector);
}
int FTagDirectory::CountSectorTags(const Sector *sector) const
{
	return CountSectorTags(sector->Index());
}
int FTagDirectory::GetSectorTag(int sector, int n) const
{
	return RunEntry(allTags, startForSector, sector, n);
}
int FTagDirectory::GetSectorTag(const Sector *sector, int n) const
{
	return GetSectorTag(sector->Index(), n);
}

int FTagDirectory::GetFirstLineID(int line) const
{
	int i = RunStart(startForLine, line);
	return i < 0 || unsigned(i) >= allIDs.Size() ? 0 : allIDs[i].tag;
}
int FTagDirectory::GetFirstLineID(const Line *line) const
{
	return GetFirstLineID(line->Index());
}
bool FTagDirectory::LineHasID(int line, int id) const
{
	return RunHas(allIDs, startForLine, line, id);
}
bool FTagDirectory::LineHasID(const Line *line, int id) const
{
	return LineHasID(line->Index(), id);
}
int FTagDirectory::CountLineIDs(int line) const
{
	return RunLength(allIDs, startForLine, line);
}
int FTagDirectory::CountLineIDs(const Line *line) const
{
	return CountLineIDs(line->Index());
}
int FTagDirectory::GetLineID(int line, int n) const
{
	return RunEntry(allIDs, startForLine, line, n);
}
int FTagDirectory::GetLineID(const Line *line, int n) const
{
	return GetLineID(line->Index(), n);
}

void FTagDirectory::DumpTags() const
{
	// Prints the raw list, so void entries and the end marker show up as -1.
	for (const FTagEntry &entry : allTags)
		Printf("Sector %d, tag %d\n", entry.target, entry.tag);
	for (const FTagEntry &entry : allIDs)
		Printf("Line %d, ID %d\n", entry.target, entry.tag);
}

FSectorTagIterator::FSectorTagIterator(const FTagDirectory &dir, int tag) : searchtag(tag), directory(&dir)
{
	// For tag 0 the start field counts sector numbers from 0; otherwise it is a position in
	// allTags. Next tells the two apart by searchtag.
	start = tag == 0 ? 0 : dir.TagHashFirst[FTagDirectory::HashBucket(tag)];
}

FSectorTagIterator::FSectorTagIterator(const FTagDirectory &dir, int tag, const Line *line) : directory(&dir)
{
	if (tag != 0)
	{
		searchtag = tag;
		start = dir.TagHashFirst[FTagDirectory::HashBucket(tag)];
	}
	else
	{
		searchtag = BACK_SECTOR_MARKER;
		// A missing line or a one-sided one leaves -1, so the first Next already reports the end.
		start = line == nullptr || line->backsector == nullptr ? -1 : line->backsector->Index();
	}
}

int FSectorTagIterator::Next()
{
	if (searchtag == BACK_SECTOR_MARKER)
	{
		// Hands the back sector out once; the stored -1 ends the walk on the next call.
		int result = start;
		start = -1;
		return result;
	}
	if (searchtag == 0)
	{
		int count = directory->Level != nullptr ? int(directory->Level->sectors.Size()) : 0;
		// Passes over tagged sectors and stops at the next one without a run. Without a level the
		// count is 0 and the walk ends at once.
		while (start < count && directory->SectorHasTags(start))
			start++;
		if (start >= count) return -1;
		return start++;
	}
	const TDynArray<FTagEntry> &list = directory->allTags;
	// A bucket mixes tags whose low eight bits agree, such as 1 and 257, so each entry's own tag
	// has to be compared.
	while (start >= 0 && unsigned(start) < list.Size() && list[start].tag != searchtag)
		start = list[start].next;
	if (start < 0 || unsigned(start) >= list.Size()) return -1;
	int result = list[start].target;
	// Steps on before returning, so the next call resumes behind this entry.
	start = list[start].next;
	return result;
}

int FSectorTagIterator::NextCompat(bool compat, int sector)
{
	if (!compat) return Next();
	int count = directory->Level != nullptr ? int(directory->Level->sectors.Size()) : 0;
	// Searches the runs and not the chains, so it needs no hashing. The result is always above
	// `sector`, and passing -1 starts at sector 0.
	for (int i = sector + 1; i < count; i++)
		if (directory->SectorHasTag(i, searchtag)) return i;
	return -1;
}

FLineIdIterator::FLineIdIterator(const FTagDirectory &dir, int id) : searchtag(id), directory(&dir)
{
	// No ID is special here: 0 is looked up through its bucket like the rest.
	start = dir.IDHashFirst[FTagDirectory::HashBucket(id)];
}

int FLineIdIterator::Next()
{
	const TDynArray<FTagEntry> &list = directory->allIDs;
	// Buckets are shared between IDs, as in the sector iterator, so foreign entries are skipped by
	// comparison.
	while (start >= 0 && unsigned(start) < list.Size() && list[start].tag != searchtag)
		start = list[start].next;
	if (start < 0 || unsigned(start) >= list.Size()) return -1;
	int result = list[start].target;
	start = list[start].next;
	return result;
}

CCMD(dumptags)
{
	if (CurrentLevel == nullptr)
	{
		Printf("No level loaded\n");
		return;
	}
	CurrentLevel->tags.DumpTags();
}
