// Thinkers: everything in a level that changes from tic to tic. A level keeps its thinkers in
// circular lists numbered by status number; the lists decide which thinkers run each tic and in
// which order, and they are how thinkers are saved, found by class and destroyed at level end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

struct FLevelLocals;
class FSerializer;

// Status numbers the engine's own classes use. 0 to 31 are never ticked; 32 to 127 tick in
// ascending order.
enum EStatNum
{
	STAT_FIRST_THINKING = 32,
	STAT_DECAL = 1,
	STAT_AUTODECAL = 2,
	STAT_TRAVELLING = 4,
	STAT_STATIC = 5,
	STAT_SCROLLER = 32,
	STAT_PLAYER = 33,
	STAT_LIGHTNING = 35,
	STAT_DECALTHINKER = 36,
	STAT_INVENTORY = 37,
	STAT_LIGHT = 38,
	STAT_LIGHTTRANSFER = 39,
	STAT_EARTHQUAKE = 40,
	STAT_DEFAULT = 100,
	STAT_SECTOREFFECT = 101,
	STAT_ACTORMOVER = 102,
	STAT_SCRIPTS = 103,
	STAT_BOT = 104,
	STAT_VISUALTHINKER = 105,
	MAX_STATNUM = 127
};

class DThinker : public DObject
{
	DECLARE_CLASS(DThinker, DObject)
public:
	DThinker() = default;

	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	size_t PropagateMark() override;

	// Script-visible hooks; the base bodies are empty.
	virtual void Tick();
	virtual void PostBeginPlay();
	// Sets `spawned`, then runs PostBeginPlay with its script override.
	virtual void CallPostBeginPlay();
	// Called after the thinker was read from a saved level and relinked.
	virtual void PostSerialize();

	// Runs Tick with its script override.
	void CallTick();
	// Moves a linked thinker to another list; a statnum outside 0 to 127 means 127.
	void ChangeStatNum(int statnum);
	// Takes the thinker out of its list.
	void Unlink();
	bool IsLinked() const { return NextThinker != nullptr && PrevThinker != nullptr; }

	DThinker *NextThinker = nullptr;
	DThinker *PrevThinker = nullptr;
	FLevelLocals *Level = nullptr;
};

// Counts every change of any thinker list's links (from 1 on), so that what a walk of the lists
// found can be known to hold still.
extern uint64_t ThinkerLinkChanges;
// Counts the recordings of every lists' actor array.
extern uint64_t ThinkerWalkRecords;

// Asks for the cache lines at the given offsets of a record, for a walk over many records whose
// next one is known before this one is done. A prefetch reads nothing and cannot fault, so the
// offsets may lie past the end of a smaller record.
template <size_t N> inline void PrefetchRecordLines(const void *record, const size_t (&offsets)[N])
{
	for (size_t offset : offsets)
		__builtin_prefetch(reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(record) + offset));
}

// One circular list behind a sentinel thinker, created on the first append.
struct FThinkerList
{
	DThinker *Sentinel = nullptr;

	void AddTail(DThinker *thinker);
	DThinker *GetHead() const;
	DThinker *GetTail() const;
	bool IsEmpty() const { return Sentinel == nullptr || Sentinel->NextThinker == Sentinel; }
	// Ticks every thinker of the list; `dest` is the normal list that a fresh list's thinkers
	// move to. Returns the number of thinkers visited.
	int TickThinkers(FThinkerList *dest);
	int ProfileThinkers(FThinkerList *dest);
	// True when destroying some thinker raised an error; the list is empty afterwards.
	bool DestroyAll();
	void DestroyThinkers();
	void SaveList(FSerializer &arc);
};

// The lists of one level: a normal and a fresh list for every statnum.
struct FThinkerLists
{
	FThinkerLists();
	~FThinkerLists();
	FThinkerLists(const FThinkerLists &) = delete;
	FThinkerLists &operator=(const FThinkerLists &) = delete;

	void Link(DThinker *thinker, int statnum);
	DThinker *FirstThinker(int statnum);
	void RunThinkers(FLevelLocals *level);
	// What a tic of a held world still does: the actors marked for new lights get them.
	void RefreshMarkedLights(FLevelLocals *level);
	void DestroyAllThinkers(bool fullCollect);
	void SerializeThinkers(FSerializer &arc, bool hubLoad);
	void MarkRoots();
	// Every thinker of the statnums from `first` on, in the order a thinker iterator hands them
	// out: each statnum's list, then its fresh list. For the walks made every tic over the
	// whole level, which a per-thinker call would slow; `visit` must not link or unlink any.
	template <class F> void ForEachFrom(int first, F &&visit)
	{
		ForEachFrom(first, visit, [](const DThinker *) {});
	}
	// The same, with `ahead(next)` called before each visit on the thinker the walk meets next
	// (the list's sentinel at its end), to ask for its memory while the visit runs.
	template <class F, class A> void ForEachFrom(int first, F &&visit, A &&ahead)
	{
		WalkListsFrom(
		    first * 2, nullptr, [](const DThinker *) { return true; }, visit, ahead, false);
	}
	// The thinkers of the same walk for which `isActor` holds, handed to `visit` in the same
	// order. A walk of linked lists waits on each record's link before it can ask for the next
	// record; the actors met are remembered in the walk's order while no list changes, so that
	// the next such walk reads them from an array and asks for the records `WalkLookAhead`
	// visits ahead. `visit` may link or unlink other thinkers (the walk then goes on through
	// the lists, as the plain walk does), but never the one it visits.
	template <class P, class F, class A> void ForEachActorFrom(int first, P &&isActor, F &&visit, A &&ahead)
	{
		if (WalkStamp != ThinkerLinkChanges || WalkFirst > first)
		{
			const uint64_t stamp = ThinkerLinkChanges;
			WalkActors.Clear();
			WalkRecord = ++ThinkerWalkRecords;
			WalkFirst = first;
			const bool whole = WalkListsFrom(first * 2, nullptr, isActor, visit, ahead, true);
			// The walk recorded every actor of the lists only when none changed on the way.
			WalkStamp = whole && stamp == ThinkerLinkChanges ? stamp : 0;
			return;
		}
		const unsigned end = WalkActors.Size();
		for (unsigned i = WalkActorStart[first * 2]; i < end; i++)
		{
			if (i + WalkLookAhead < end) ahead(WalkActors[i + WalkLookAhead]);
			DThinker *const t = WalkActors[i];
			visit(t);
			if (WalkStamp != ThinkerLinkChanges)
			{
				// A list changed: the rest of the walk follows the links from here on.
				int list = first * 2;
				while (WalkActorStart[list + 1] <= i)
					list++;
				WalkStamp = 0;
				WalkListsFrom(list, t, isActor, visit, ahead, false);
				return;
			}
		}
	}

	// The walk behind both: from the list numbered `list` (a statnum's list is 2 × statnum, its
	// fresh list the one after), starting after `after` in it when given. With `record`, the
	// kept thinkers go into `WalkActors` and each list's first index into `WalkActorStart`;
	// false when a visit changed a list, which leaves the record unfinished.
	template <class P, class F, class A>
	bool WalkListsFrom(int list, DThinker *after, P &&keep, F &&visit, A &&ahead, bool record)
	{
		const uint64_t stamp = ThinkerLinkChanges;
		for (; list < ThinkerListCount; list++)
		{
			if (record) WalkActorStart[list] = WalkActors.Size();
			FThinkerList &l = (list & 1) ? FreshThinkers[list >> 1] : Thinkers[list >> 1];
			if (l.IsEmpty()) continue;
			DThinker *t = after != nullptr ? after->NextThinker : l.Sentinel->NextThinker;
			after = nullptr;
			for (; t != l.Sentinel; t = t->NextThinker)
			{
				ahead(static_cast<const DThinker *>(t->NextThinker));
				if (!keep(t)) continue;
				if (record)
				{
					if (stamp == ThinkerLinkChanges)
						WalkActors.Push(t);
					else
						record = false;
				}
				visit(t);
			}
		}
		if (record) WalkActorStart[ThinkerListCount] = WalkActors.Size();
		return record && stamp == ThinkerLinkChanges;
	}

	static constexpr int ThinkerListCount = (MAX_STATNUM + 1) * 2;
	// How many actors ahead of its visit the array walk asks for a record's lines.
	static constexpr unsigned WalkLookAhead = 4;

	FThinkerList Thinkers[MAX_STATNUM + 1];
	FThinkerList FreshThinkers[MAX_STATNUM + 1];

	// Whether an actor may have been marked for new lights since the last walk over the actors
	// looking for marks: every place that sets the mark sets this, so a tic without it skips
	// the walk. A fresh or loaded set of lists may hold marked actors.
	bool ActorLightsPending = true;

	// The actors of the last full actor walk from the statnum `WalkFirst` on, in its order, and
	// where each list's actors start; they hold while `ThinkerLinkChanges` is still `WalkStamp`
	// (0: never).
	TDynArray<DThinker *> WalkActors;
	unsigned WalkActorStart[ThinkerListCount + 1] = {};
	uint64_t WalkStamp = 0;
	int WalkFirst = 0;
	// Which recording of the array it holds, unique among all lists (0: none), for what is
	// kept beside it.
	uint64_t WalkRecord = 0;

	// Every live set of lists, for the collector's root marking.
	FThinkerLists *NextLists = nullptr;
	FThinkerLists *PrevLists = nullptr;
};

class FThinkerIterator
{
public:
	FThinkerIterator(FLevelLocals *level, PClassInfo *type, int statnum = MAX_STATNUM + 1);
	FThinkerIterator(FLevelLocals *level, PClassInfo *type, int statnum, DThinker *prev);
	void InitAfter(FLevelLocals *level, PClassInfo *type, int statnum, DThinker *prev);
	void Reinit();
	DThinker *Next(bool exact = false);
	// The thinker the next step starts from; the script iterator hands it to the collector.
	DThinker *&Upcoming() { return m_CurrThinker; }

private:
	PClassInfo *m_ParentType = nullptr;
	FLevelLocals *Level = nullptr;
	DThinker *m_CurrThinker = nullptr;
	uint8_t m_Stat = 0;
	bool m_SearchStats = false;
	bool m_SearchingFresh = false;
};

template <class T> class TThinkerIterator : public FThinkerIterator
{
public:
	TThinkerIterator(FLevelLocals *level, int statnum = MAX_STATNUM + 1)
	    : FThinkerIterator(level, RUNTIME_CLASS(T), statnum)
	{
	}
	T *Next(bool exact = false) { return static_cast<T *>(FThinkerIterator::Next(exact)); }
};

// The state of the tick loop, shown by the "think" page.
struct FThinkStats
{
	double ThinkTime = 0;  // seconds, last tic
	int ThinkerCount = 0;  // thinkers ticked in the last tic
	double ActionTime = 0; // seconds spent in action functions, last tic
	int ProfileMode = 0;   // pending profile request, 1 to 8; 0 none
	int ProfileLimit = 0;  // rows to print; 0 all
};
extern FThinkStats ThinkStats;

// Profile requests of the console command: the mode of the first argument (0 none), or -1
// when the text is no mode at all.
int ParseThinkerProfileMode(const char *arg);
// The text of the "think" page.
FString ThinkStatText();

// The script native ChangeStatNum: refuses 105 and visual thinkers.
void DThinker_ChangeStatNum(DThinker *self, int statnum);

// The world's answers to the object model that the records give themselves: the thinker class
// and its links, the line-special names and new thinkers of the current level. The world library
// extends it with what it owns (the decal library).
class FThinkerWorldService : public FNullWorldService
{
public:
	PClassInfo *ThinkerClass() override;
	bool IsThinkerLinked(DObject *thinker) override;
	int FindLineSpecialByName(const char *name, int &minargs, int &maxargs) override;
	DObject *NewLevelThinker(PClassInfo *cls) override;
};

// Installs `service` as the world's answers to the object model and the collector's root marking
// of the thinker lists; without an argument, the records' own answers.
void World_InstallService(FThinkerWorldService &service);
void World_InstallService();
