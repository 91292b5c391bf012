// Thinkers and their lists: linking, the per-tic run, destruction, iteration, saving and the
// thinkers' script natives.
#include "simulation/records/dthinker.h"
#include "simulation/records/interpolation.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/records/actortickservice.h"
#include "framework/console/dispatch.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/lightservice.h"
#include "simulation/records/linespecialnames.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/stats.h"
#include "framework/utility/tmap.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/objects/worldservice.h"

IMPLEMENT_CLASS(DThinker, false, false)

FThinkStats ThinkStats;

uint64_t ThinkerLinkChanges = 1;
uint64_t ThinkerWalkRecords = 0;

namespace
{
	// The thinker the running tick loop visits next; Unlink moves it past a thinker it takes
	// out, so a thinker may destroy or move its successor while it ticks.
	DThinker *NextToThink = nullptr;

	// Every live set of thinker lists, for the collector's roots.
	FThinkerLists *AllLists = nullptr;

	double Seconds()
	{
		using namespace std::chrono;
		return duration<double>(steady_clock::now().time_since_epoch()).count();
	}

	bool IsVisualThinkerClass(PClassInfo *cls)
	{
		return cls != nullptr && cls->IsDescendantOf(FName(NAME_VisualThinker));
	}

	int ClampStatNum(int statnum)
	{
		return (statnum < 0 || statnum > MAX_STATNUM) ? MAX_STATNUM : statnum;
	}

	// A script hook of DThinker: its virtual index, looked up again only when the script classes
	// were rebuilt, and the native's own function, which needs no trip through the VM.
	struct FThinkerHook
	{
		const char *Name;
		PClassType *SeenType = nullptr;
		int Index = -1;
		VMFunction *Native = nullptr;

		// The script override of `thinker`'s class, or null when the native slot serves.
		VMFunction *Override(DThinker *thinker)
		{
			PClassInfo *base = RUNTIME_CLASS(DThinker);
			if (base->VMType != SeenType)
			{
				SeenType = base->VMType;
				Index = GetVirtualIndex(base, Name);
				Native = (Index >= 0 && unsigned(Index) < base->Virtuals.Count) ? base->Virtuals.Array[Index]
				                                                                : nullptr;
			}
			if (Index < 0) return nullptr;
			PClassInfo *cls = thinker->GetClass();
			if (unsigned(Index) >= cls->Virtuals.Count) return nullptr;
			VMFunction *func = cls->Virtuals.Array[Index];
			return func == Native ? nullptr : func;
		}
	};
	FThinkerHook TickHook{"Tick"};
	FThinkerHook PostBeginPlayHook{"PostBeginPlay"};

	// Where a hook's call goes for one thinker: its class's native slot, a native override's
	// direct form, or the VM.
	struct FHookTarget
	{
		enum EKind : uint8_t
		{
			Unknown,
			NativeSlot,
			Direct,
			Script,
		};
		EKind Kind = Unknown;
		union
		{
			void (*Direct)(AActor *);
			VMFunction *Func;
		} To = {nullptr};
	};

	FHookTarget FindHookTarget(FThinkerHook &hook, DThinker *thinker)
	{
		FHookTarget target;
		target.Kind = FHookTarget::NativeSlot;
		if (VMFunction *func = hook.Override(thinker))
		{
			// The hooks take nothing but the thinker and give nothing back, so a native override
			// with a direct form (an item's tic, on every item of a map each tic) is called by it,
			// without unpacking the parameter. Only an actor's: the natives of actor classes take
			// their self as an actor, and a call through a pointer of another function type is
			// undefined however alike the two types are.
			void *direct = nullptr;
			if ((func->VarFlags & VARF_Native) && thinker->IsKindOf(RUNTIME_CLASS(AActor)))
				direct = static_cast<VMNativeFunction *>(func)->DirectCall;
			if (direct != nullptr)
			{
				target.Kind = FHookTarget::Direct;
				target.To.Direct = reinterpret_cast<void (*)(AActor *)>(direct);
			}
			else
			{
				target.Kind = FHookTarget::Script;
				target.To.Func = func;
			}
		}
		return target;
	}

	void CallHookTarget(const FHookTarget &target, DThinker *thinker, void (DThinker::*native)())
	{
		switch (target.Kind)
		{
		case FHookTarget::Direct:
			target.To.Direct(static_cast<AActor *>(thinker));
			break;
		case FHookTarget::Script:
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(thinker))};
			VMCall(target.To.Func, params, 1, nullptr, 0);
			break;
		}
		default:
			(thinker->*native)();
			break;
		}
	}

	void CallHook(FThinkerHook &hook, DThinker *thinker, void (DThinker::*native)())
	{
		CallHookTarget(FindHookTarget(hook, thinker), thinker, native);
	}

	// ---- profiling ----

	struct FProfileEntry
	{
		int Calls = 0;
		double Seconds = 0;
	};
	TMap<FName, FProfileEntry> Profile;

	void PrintProfile()
	{
		struct Row
		{
			FName Name;
			int Calls;
			double TotalMs;
		};
		TDynArray<Row> rows;
		TMapIterator<FName, FProfileEntry> it(Profile);
		TMapIterator<FName, FProfileEntry>::Pair *pair;
		while (it.Next(pair))
		{
			rows.Push({pair->Key, pair->Value.Calls, pair->Value.Seconds * 1000.0});
		}
		int mode = ThinkStats.ProfileMode;
		if (mode < 1 || mode > 8) mode = 8;
		const bool ascending = (mode & 1) != 0;
		const int column = (mode - 1) / 2; // 0 class, 1 calls, 2 average, 3 total
		auto key = [column](const Row &r, const Row &o) -> int
		{
			switch (column)
			{
			case 0:
				return strcasecmp(r.Name.GetChars(), o.Name.GetChars());
			case 1:
				return (r.Calls > o.Calls) - (r.Calls < o.Calls);
			case 2:
			{
				double a = r.TotalMs / r.Calls, b = o.TotalMs / o.Calls;
				return (a > b) - (a < b);
			}
			default:
				return (r.TotalMs > o.TotalMs) - (r.TotalMs < o.TotalMs);
			}
		};
		std::stable_sort(rows.begin(), rows.end(),
		                 [&](const Row &a, const Row &b)
		                 { return ascending ? key(a, b) < 0 : key(a, b) > 0; });

		auto colour = [column](int c) { return c == column ? "\034K" : "\034J"; };
		Printf("\034KTotal, ms   Averg, ms   Calls   Actor class\n");
		Printf("\034K----------  ----------  ------  --------------------\n");
		unsigned limit = ThinkStats.ProfileLimit;
		if (limit == 0 || limit > rows.Size()) limit = rows.Size();
		for (unsigned i = 0; i < limit; i++)
		{
			const Row &r = rows[i];
			Printf("%s%10.6f  %s%10.6f  %s%6d  %s%s\n", colour(3), r.TotalMs, colour(2), r.TotalMs / r.Calls,
			       colour(1), r.Calls, colour(0), r.Name.GetChars());
		}
	}

	class Stat_think : public FStat
	{
	public:
		Stat_think() : FStat("think") {}
		FString GetText() override { return ThinkStatText(); }
	};
	Stat_think ThinkPage;

	// ---- the object model's view of the world ----

	FThinkerWorldService ThinkerWorldService;

	void MarkAllThinkerLists()
	{
		for (FThinkerLists *lists = AllLists; lists != nullptr; lists = lists->NextLists)
		{
			lists->MarkRoots();
		}
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// DThinker

void DThinker::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc.SerializeLevel("level", Level);
}

void DThinker::OnDestroy()
{
	if (NextThinker != nullptr || PrevThinker != nullptr) Unlink();
	Super::OnDestroy();
}

size_t DThinker::PropagateMark()
{
	GC::Mark(NextThinker);
	GC::Mark(PrevThinker);
	return Super::PropagateMark();
}

void DThinker::Tick() {}

void DThinker::PostBeginPlay() {}

void DThinker::PostSerialize() {}

void DThinker::CallPostBeginPlay()
{
	ObjectFlags |= OF_Spawned;
	CallHook(PostBeginPlayHook, this, &DThinker::PostBeginPlay);
}

void DThinker::CallTick()
{
	CallHook(TickHook, this, &DThinker::Tick);
}

void DThinker::Unlink()
{
	if (NextToThink == this) NextToThink = NextThinker;
	if (NextThinker == nullptr && PrevThinker == nullptr) return;
	ThinkerLinkChanges++;
	if (PrevThinker != nullptr)
	{
		PrevThinker->NextThinker = NextThinker;
		if (NextThinker != nullptr) GC::WriteBarrier(PrevThinker, NextThinker);
	}
	if (NextThinker != nullptr)
	{
		NextThinker->PrevThinker = PrevThinker;
		if (PrevThinker != nullptr) GC::WriteBarrier(NextThinker, PrevThinker);
	}
	NextThinker = PrevThinker = nullptr;
}

void DThinker::ChangeStatNum(int statnum)
{
	Unlink();
	if (Level != nullptr) Level->Thinkers.Link(this, ClampStatNum(statnum));
}

void DThinker_ChangeStatNum(DThinker *self, int statnum)
{
	if (statnum == STAT_VISUALTHINKER || IsVisualThinkerClass(self->GetClass())) return;
	self->ChangeStatNum(statnum);
}

// ---------------------------------------------------------------------------------------------
// FThinkerList

void FThinkerList::AddTail(DThinker *thinker)
{
	if (Sentinel == nullptr)
	{
		Sentinel = static_cast<DThinker *>(RUNTIME_CLASS(DThinker)->CreateNew());
		Sentinel->ObjectFlags |= OF_Sentinel;
		Sentinel->NextThinker = Sentinel->PrevThinker = Sentinel;
		if (GC::State == GC::GCS_Propagate && GC::IsBlack(Sentinel)) GC::WriteBarrier(Sentinel);
	}
	ThinkerLinkChanges++;
	DThinker *tail = Sentinel->PrevThinker;
	thinker->PrevThinker = tail;
	thinker->NextThinker = Sentinel;
	tail->NextThinker = thinker;
	Sentinel->PrevThinker = thinker;
	GC::WriteBarrier(thinker, tail);
	GC::WriteBarrier(thinker, Sentinel);
	GC::WriteBarrier(tail, thinker);
	GC::WriteBarrier(Sentinel, thinker);
}

DThinker *FThinkerList::GetHead() const
{
	return IsEmpty() ? nullptr : Sentinel->NextThinker;
}

DThinker *FThinkerList::GetTail() const
{
	return IsEmpty() ? nullptr : Sentinel->PrevThinker;
}

namespace
{
	// The lines at the record's front that an actor's tic reads (the position, the flags, the
	// motion and the state, the player, the blocking fields, the last drawn place). Most
	// thinkers of a level are actors, and their records do not stay in the cache from one tic
	// to the next: the next thinker's are asked for while this one ticks; a thinker that is no
	// actor only costs the requests.
	_Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"");
	constexpr size_t ActorTicLines[] = {offsetof(AActor, pos), offsetof(AActor, Vel),
	                                    offsetof(AActor, DamageFunc), offsetof(AActor, BlockingMobj),
	                                    offsetof(AActor, LastRenderPos)};
	// The lines a live monster's tic reads besides: its links and floor, its speeds and step
	// heights, its targets and counters, its states and reach (the chase and the look).
	constexpr size_t MonsterTicLines[] = {offsetof(AActor, blockNode), offsetof(AActor, Speed),
	                                      offsetof(AActor, target), offsetof(AActor, goal),
	                                      offsetof(AActor, SpawnState)};
	_Pragma("GCC diagnostic pop");

	// While no list has changed since the last actor walk, the tick loop knows the actors it
	// will meet from that walk's array, and asks for the lines of the one `TickLookAhead`
	// actors ahead rather than waiting on each record's link for the next.
	struct FTickLookAhead
	{
		const FThinkerLists *Lists = nullptr;
		unsigned Next = 0;
		// Where each actor of the array ticks through, found at its first tic from the array:
		// the call through its class's table waits on the class's lines, which the walks over
		// the level's records push out of the cache every tic. Null when none are kept.
		FHookTarget *Targets = nullptr;
		// The target of the thinker the loop visits now, when it is the array's.
		FHookTarget *Current = nullptr;
	};
	// The targets of the array of the lists whose walk made `Record`, for the script classes of
	// `Type`; an actor's class never changes, and the array holds the same actors while its
	// record stands.
	struct FTickTargets
	{
		uint64_t Record = 0;
		PClassType *Type = nullptr;
		std::vector<FHookTarget> Targets;
	};
	FTickTargets TickTargets;
	FTickLookAhead TickAhead;
	constexpr unsigned TickLookAhead = 3;

	void LookAheadOfTick(const DThinker *node)
	{
		TickAhead.Current = nullptr;
		const FThinkerLists *lists = TickAhead.Lists;
		if (lists == nullptr) return;
		const unsigned next = TickAhead.Next;
		if (lists->WalkStamp != ThinkerLinkChanges || next >= lists->WalkActors.Size())
		{
			TickAhead.Lists = nullptr;
			return;
		}
		if (lists->WalkActors[next] != node)
		{
			// The array holds the actors alone: the sector movers, lights and scrollers ticked
			// between them leave it where it was. An actor out of its place means the lists are
			// not walked in the array's order (a fresh list the array holds and the tick skips).
			if (node->IsKindOf(RUNTIME_CLASS(AActor))) TickAhead.Lists = nullptr;
			return;
		}
		if (next + TickLookAhead < lists->WalkActors.Size())
		{
			const DThinker *ahead = lists->WalkActors[next + TickLookAhead];
			__builtin_prefetch(ahead);
			PrefetchRecordLines(ahead, ActorTicLines);
		}
		// The actor after this one had its first lines asked for visits ago: whether it is a
		// live monster is read from them, and only then are its monster lines asked for.
		if (next + 1 < lists->WalkActors.Size())
		{
			const AActor *soon = static_cast<const AActor *>(lists->WalkActors[next + 1]);
			if ((soon->flags3 & AF3_ISMONSTER) && soon->health > 0)
				PrefetchRecordLines(soon, MonsterTicLines);
			// Every tic reads its sector's flags, height sector and 3D floors: the sector's
			// lines were asked for a visit ago, and its 3D floor list now.
			if (const Sector *sector = soon->CurSector; sector != nullptr && sector->e != nullptr)
				__builtin_prefetch(&sector->e->ffloors);
		}
		if (next + 2 < lists->WalkActors.Size())
		{
			const AActor *later = static_cast<const AActor *>(lists->WalkActors[next + 2]);
			if (const Sector *sector = later->CurSector)
			{
				__builtin_prefetch(&sector->e);
				__builtin_prefetch(&sector->heightsec);
				__builtin_prefetch(&sector->MoreFlags);
			}
		}
		// A walk made during this tic may have recorded the array anew.
		if (lists->WalkRecord != TickTargets.Record) TickAhead.Targets = nullptr;
		if (TickAhead.Targets != nullptr) TickAhead.Current = &TickAhead.Targets[next];
		TickAhead.Next = next + 1;
	}

	void TickThrough(DThinker *thinker)
	{
		FHookTarget *target = TickAhead.Current;
		if (target == nullptr)
		{
			thinker->CallTick();
			return;
		}
		if (target->Kind == FHookTarget::Unknown) *target = FindHookTarget(TickHook, thinker);
		CallHookTarget(*target, thinker, &DThinker::Tick);
	}
} // namespace

// One visit of the tick loop: a thinker that has not ticked moves out of its fresh list and runs
// PostBeginPlay first.
template <class TickFunc> static int TickList(FThinkerList &list, FThinkerList *dest, TickFunc &&tick)
{
	if (list.IsEmpty()) return 0;
	DThinker *sentinel = list.Sentinel;
	int count = 0;
	DThinker *node = sentinel->NextThinker;
	while (node != sentinel)
	{
		++count;
		NextToThink = node->NextThinker;
		// The record after the next one, which the loop will read: its links and flags; and the
		// lines of the next one that its tic reads first.
		if (NextToThink != sentinel)
		{
			__builtin_prefetch(NextToThink->NextThinker);
			PrefetchRecordLines(NextToThink, ActorTicLines);
		}
		LookAheadOfTick(node);
		if (node->ObjectFlags & OF_JustSpawned)
		{
			if (dest != nullptr)
			{
				node->Unlink();
				dest->AddTail(node);
			}
			node->CallPostBeginPlay();
		}
		else if (dest != nullptr)
		{
			NextToThink = nullptr;
			I_Error("There is a thinker in the fresh list that has already ticked.\n");
		}
		if (!(node->ObjectFlags & OF_Destroyed))
		{
			ThinkStats.ThinkerCount++;
			tick(node);
			// Most thinkers ticked before: leaving their flags unwritten keeps their memory clean.
			if (node->ObjectFlags & OF_JustSpawned) node->ObjectFlags &= ~OF_JustSpawned;
		}
		node = NextToThink;
	}
	NextToThink = nullptr;
	return count;
}

int FThinkerList::TickThinkers(FThinkerList *dest)
{
	return TickList(*this, dest, [](DThinker *t) { TickThrough(t); });
}

int FThinkerList::ProfileThinkers(FThinkerList *dest)
{
	return TickList(*this, dest,
	                [](DThinker *t)
	                {
		                FName name = t->GetClass()->TypeName;
		                double start = Seconds();
		                t->CallTick();
		                FProfileEntry &e = Profile[name];
		                e.Calls++;
		                e.Seconds += Seconds() - start;
	                });
}

bool FThinkerList::DestroyAll()
{
	if (Sentinel == nullptr) return false;
	ThinkerLinkChanges++;
	TDynArray<DThinker *> collected;
	for (DThinker *t = Sentinel->NextThinker; t != Sentinel && t != nullptr;)
	{
		DThinker *next = t->NextThinker;
		t->NextThinker = t->PrevThinker = nullptr;
		collected.Push(t);
		t = next;
	}
	Sentinel->NextThinker = Sentinel->PrevThinker = nullptr;
	Sentinel->Destroy();
	Sentinel = nullptr;

	bool failed = false;
	for (DThinker *t : collected)
	{
		try
		{
			t->Destroy();
			continue;
		}
		catch (CVMAbortException &err)
		{
			Printf("VM exception in DestroyThinkers:\n");
			err.PrintMessageOnce();
			PrintfEx(PRINT_HIGHLIGHT | PRINT_NONOTIFY, "%s", VMAbortTraceToPrint().GetText());
		}
		catch (CRecoverableError &err)
		{
			PrintfEx(PRINT_HIGHLIGHT | PRINT_NONOTIFY, "Error in DestroyThinkers: %s\n", err.what());
		}
		t->ObjectFlags |= OF_FreeAllowed;
		delete t;
		failed = true;
	}
	return failed;
}

void FThinkerList::DestroyThinkers()
{
	if (DestroyAll()) I_Error("DestroyThinkers failed");
}

void FThinkerList::SaveList(FSerializer &arc)
{
	if (IsEmpty()) return;
	for (DThinker *t = Sentinel->NextThinker; t != Sentinel; t = t->NextThinker)
	{
		DObject *ref = t;
		::Serialize(arc, nullptr, ref, static_cast<DObject **>(nullptr));
	}
}

// ---------------------------------------------------------------------------------------------
// FThinkerLists

FThinkerLists::FThinkerLists()
{
	NextLists = AllLists;
	if (AllLists != nullptr) AllLists->PrevLists = this;
	AllLists = this;
}

FThinkerLists::~FThinkerLists()
{
	if (PrevLists != nullptr)
		PrevLists->NextLists = NextLists;
	else if (AllLists == this)
		AllLists = NextLists;
	if (NextLists != nullptr) NextLists->PrevLists = PrevLists;
}

void FThinkerLists::Link(DThinker *thinker, int statnum)
{
	// An actor coming from another level's lists (travel) keeps its mark.
	if (!ActorLightsPending && thinker->IsKindOf(RUNTIME_CLASS(AActor)) &&
	    (static_cast<AActor *>(thinker)->flags8 & AF8_LIGHTSDIRTY))
		ActorLightsPending = true;
	if ((thinker->ObjectFlags & OF_JustSpawned) && statnum >= STAT_FIRST_THINKING)
	{
		FreshThinkers[statnum].AddTail(thinker);
		return;
	}
	if (statnum != STAT_TRAVELLING) thinker->ObjectFlags &= ~OF_JustSpawned;
	Thinkers[statnum].AddTail(thinker);
}

DThinker *FThinkerLists::FirstThinker(int statnum)
{
	statnum = ClampStatNum(statnum);
	if (DThinker *t = Thinkers[statnum].GetHead()) return t;
	return FreshThinkers[statnum].GetHead();
}

// Clears every actor's mark for new lights, updating the marked actors' lights when `updateLights`.
static void ClearActorLightMarks(FThinkerLists &lists, bool updateLights)
{
	// The lists are walked straight, in the order an actor iterator would take, without its call
	// per thinker.
	PClassInfo *const actorClass = RUNTIME_CLASS(AActor);
	for (int stat = STAT_FIRST_THINKING; stat <= MAX_STATNUM; stat++)
	{
		for (FThinkerList *list : {&lists.Thinkers[stat], &lists.FreshThinkers[stat]})
		{
			if (list->IsEmpty()) continue;
			DThinker *const sentinel = list->Sentinel;
			for (DThinker *t = sentinel->NextThinker; t != sentinel;)
			{
				DThinker *const next = t->NextThinker;
				if (t->IsKindOf(actorClass))
				{
					AActor *actor = static_cast<AActor *>(t);
					if (actor->flags8 & AF8_LIGHTSDIRTY)
					{
						actor->flags8 &= ~AF8_LIGHTSDIRTY;
						if (updateLights) LightService->UpdateAttachedLights(actor);
					}
				}
				t = next;
			}
		}
	}
}

void FThinkerLists::RunThinkers(FLevelLocals *level)
{
	ThinkStats.ThinkTime = 0;
	ThinkStats.ThinkerCount = 0;
	ThinkStats.ActionTime = 0;
	const double start = Seconds();

	const bool profiling = ThinkStats.ProfileMode != 0;
	if (profiling) Profile.Clear();
	const bool lights = level != nullptr && LightService->LightsUpdated(level);
	// Actors that ask for new lights during this tic mark the level again.
	if (level != nullptr) level->flags3 &= ~LEVEL3_LIGHTCREATED;
	auto tick = [profiling](FThinkerList &list, FThinkerList *dest)
	{ return profiling ? list.ProfileThinkers(dest) : list.TickThinkers(dest); };

	// With the lists as the last actor walk found them, the fresh lists are empty (a new thinker
	// changes the lists), and the normal lists meet the walk's actors in its order.
	// An error thrown out of a tic leaves no look-ahead behind for lists that may be gone.
	struct FLookAheadScope
	{
		~FLookAheadScope() { TickAhead = {}; }
	} scope;
	if (WalkStamp == ThinkerLinkChanges && WalkFirst <= STAT_FIRST_THINKING)
	{
		PClassType *const type = RUNTIME_CLASS(DThinker)->VMType;
		if (TickTargets.Record != WalkRecord || TickTargets.Type != type)
		{
			TickTargets.Record = WalkRecord;
			TickTargets.Type = type;
			TickTargets.Targets.assign(WalkActors.Size(), FHookTarget());
		}
		TickAhead = {this, WalkActorStart[STAT_FIRST_THINKING * 2], TickTargets.Targets.data()};
	}
	for (int i = STAT_FIRST_THINKING; i <= MAX_STATNUM; i++)
	{
		tick(Thinkers[i], nullptr);
	}
	TickAhead = {};
	// Thinkers made while others ticked run in this tic too, after every normal list; a pass
	// may make more, so passes repeat until one finds nothing.
	int visited;
	do
	{
		visited = 0;
		for (int i = STAT_FIRST_THINKING; i <= MAX_STATNUM; i++)
		{
			visited += tick(FreshThinkers[i], &Thinkers[i]);
		}
	} while (visited != 0);

	if (level != nullptr)
	{
		// Most tics of a lit map mark an actor or two, so the walk for the marks is most often
		// made together with the walk of the actor effects.
		bool passed = false;
		if (ActorLightsPending)
		{
			ActorLightsPending = false;
			passed = ActorTickService->AfterThinkersClearingLightMarks(level, lights);
			if (!passed) ClearActorLightMarks(*this, lights);
		}
		if (!passed) ActorTickService->AfterThinkers(level);
	}
	if (lights)
	{
		const double lightStart = profiling ? Seconds() : 0;
		const int count = LightService->TickLights(level);
		if (profiling)
		{
			FProfileEntry &e = Profile[FName("InternalDynamicLight")];
			e.Calls += count;
			e.Seconds += Seconds() - lightStart;
		}
	}

	if (profiling)
	{
		PrintProfile();
		ThinkStats.ProfileMode = 0;
		ThinkStats.ProfileLimit = 0;
	}
	ThinkStats.ThinkTime = Seconds() - start;
}

void FThinkerLists::RefreshMarkedLights(FLevelLocals *level)
{
	if (!ActorLightsPending) return;
	ActorLightsPending = false;
	ClearActorLightMarks(*this, level != nullptr && LightService->LightsUpdated(level));
}

void FThinkerLists::DestroyAllThinkers(bool fullCollect)
{
	bool failed = false;
	for (int i = 0; i <= MAX_STATNUM; i++)
	{
		if (i == STAT_TRAVELLING || i == STAT_STATIC) continue;
		failed |= Thinkers[i].DestroyAll();
		failed |= FreshThinkers[i].DestroyAll();
	}
	if (fullCollect)
	{
		try
		{
			GC::FullGC();
		}
		catch (CEngineError &)
		{
			VMPopAllFrames();
			I_Error("DestroyAllThinkers failed");
		}
	}
	else if (failed)
	{
		VMPopAllFrames();
		I_FatalError("DestroyAllThinkers failed");
	}
}

void FThinkerLists::SerializeThinkers(FSerializer &arc, bool hubLoad)
{
	if (arc.isWriting())
	{
		arc.BeginArray("thinkers");
		for (int i = 0; i <= MAX_STATNUM; i++)
		{
			arc.BeginArray(nullptr);
			Thinkers[i].SaveList(arc);
			FreshThinkers[i].SaveList(arc);
			arc.EndArray();
		}
		arc.EndArray();
		return;
	}
	if (!arc.isReading() || !arc.BeginArray("thinkers")) return;
	ActorLightsPending = true; // the saved actors keep their marks
	const unsigned lists = arc.ArraySize();
	for (unsigned i = 0; i <= MAX_STATNUM && i < lists; i++)
	{
		if (!arc.BeginArray(nullptr)) continue;
		if (hubLoad && i == STAT_STATIC)
		{
			arc.EndArray();
			continue;
		}
		const unsigned count = arc.ArraySize();
		for (unsigned j = 0; j < count; j++)
		{
			DObject *ref = nullptr;
			::Serialize(arc, nullptr, ref, static_cast<DObject **>(nullptr));
			// A damaged save may name some other kind of object here.
			if (ref == nullptr || !ref->IsKindOf(RUNTIME_CLASS(DThinker))) continue;
			auto *thinker = static_cast<DThinker *>(ref);
			if (thinker->IsLinked()) thinker->Unlink();
			if (thinker->IsDestroyed()) continue;
			if (thinker->ObjectFlags & OF_JustSpawned)
				FreshThinkers[i].AddTail(thinker);
			else
				Thinkers[i].AddTail(thinker);
			thinker->PostSerialize();
		}
		arc.EndArray();
	}
	arc.EndArray();
}

void FThinkerLists::MarkRoots()
{
	for (int i = 0; i <= MAX_STATNUM; i++)
	{
		GC::Mark(Thinkers[i].Sentinel);
		GC::Mark(FreshThinkers[i].Sentinel);
	}
}

// ---------------------------------------------------------------------------------------------
// FLevelLocals

FLevelLocals *CurrentLevel = nullptr;

DThinker *FLevelLocals::NewThinker(PClassInfo *cls, int statnum)
{
	auto *thinker = static_cast<DThinker *>(cls->CreateNew());
	thinker->ObjectFlags |= OF_JustSpawned;
	if (IsVisualThinkerClass(cls)) statnum = STAT_VISUALTHINKER;
	Thinkers.Link(thinker, ClampStatNum(statnum));
	thinker->Level = this;
	return thinker;
}

void FLevelLocals::AbandonThinker(DThinker *thinker)
{
	thinker->Unlink();
	thinker->ObjectFlags = (thinker->ObjectFlags & ~OF_Fixed) | OF_Destroyed;
}

// ---------------------------------------------------------------------------------------------
// FThinkerIterator

FThinkerIterator::FThinkerIterator(FLevelLocals *level, PClassInfo *type, int statnum)
{
	InitAfter(level, type, statnum, nullptr);
}

FThinkerIterator::FThinkerIterator(FLevelLocals *level, PClassInfo *type, int statnum, DThinker *prev)
{
	InitAfter(level, type, statnum, prev);
}

void FThinkerIterator::InitAfter(FLevelLocals *level, PClassInfo *type, int statnum, DThinker *prev)
{
	Level = level;
	m_ParentType = type;
	if (unsigned(statnum) > MAX_STATNUM)
	{
		m_Stat = STAT_FIRST_THINKING;
		m_SearchStats = true;
	}
	else
	{
		m_Stat = uint8_t(statnum);
		m_SearchStats = false;
	}
	if (prev != nullptr && prev->NextThinker != nullptr && !(prev->NextThinker->ObjectFlags & OF_Sentinel))
	{
		m_CurrThinker = prev->NextThinker;
		m_SearchingFresh = false;
	}
	else
	{
		Reinit();
	}
}

void FThinkerIterator::Reinit()
{
	m_CurrThinker = Level != nullptr ? Level->Thinkers.Thinkers[m_Stat].GetHead() : nullptr;
	m_SearchingFresh = false;
}

DThinker *FThinkerIterator::Next(bool exact)
{
	if (m_ParentType == nullptr || Level == nullptr) return nullptr;
	for (;;)
	{
		while (m_CurrThinker != nullptr && !(m_CurrThinker->ObjectFlags & OF_Sentinel))
		{
			DThinker *t = m_CurrThinker;
			m_CurrThinker = t->NextThinker;
			PClassInfo *cls = t->GetClass();
			// Most walks ask for the class most of their thinkers have: no ancestry look-up then.
			if (cls == m_ParentType || (!exact && cls->IsDescendantOf(m_ParentType))) return t;
		}
		// The end of one list: the fresh list of the same statnum follows the normal one.
		m_SearchingFresh = !m_SearchingFresh;
		if (m_SearchingFresh)
		{
			m_CurrThinker = Level->Thinkers.FreshThinkers[m_Stat].GetHead();
			continue;
		}
		if (m_SearchStats && m_Stat < MAX_STATNUM)
		{
			m_Stat++;
			m_CurrThinker = Level->Thinkers.Thinkers[m_Stat].GetHead();
			continue;
		}
		if (m_SearchStats) m_Stat = STAT_FIRST_THINKING;
		Reinit();
		return nullptr;
	}
}

// ---------------------------------------------------------------------------------------------
// Profile requests and the "think" page

int ParseThinkerProfileMode(const char *arg)
{
	const char *p = arg;
	bool descending = false;
	if (*p == '+' || *p == '-')
	{
		descending = *p == '-';
		p++;
	}
	int base = 0;
	if (p[0] != 0 && p[1] == 0)
	{
		switch (p[0])
		{
		case 'c':
			base = 1;
			break;
		case '#':
			base = 3;
			break;
		case 'a':
			base = 5;
			break;
		case 't':
			base = 7;
			break;
		default:
			break;
		}
	}
	if (base != 0) return base + (descending ? 1 : 0);
	return int(strtol(arg, nullptr, 10));
}

FString ThinkStatText()
{
	FString out;
	out.Format("Think time = %04.2f ms - %d thinkers, Action = %04.2f ms", ThinkStats.ThinkTime * 1000.0,
	           ThinkStats.ThinkerCount, ThinkStats.ActionTime * 1000.0);
	return out;
}

CCMD(profilethinkers)
{
	const int argc = argv.argc();
	if (argc < 2 || argc > 3)
	{
		Printf("Usage: profilethinkers [+|-][t|a|#|c] [limit]\n");
		Printf("       profilethinkers [1..8] [limit]\n\n");
		Printf("Sorting modes:\n");
		static const char *const descriptions[] = {
		    "actor class, ascending",      "actor class, descending", "number of calls, ascending",
		    "number of calls, descending", "average time, ascending", "average time, descending",
		    "total time, ascending",       "total time, descending"};
		static const char letters[] = {'c', '#', 'a', 't'};
		for (int mode = 1; mode <= 8; mode++)
		{
			const bool ascending = (mode & 1) != 0;
			const char letter = letters[(mode - 1) / 2];
			if (ascending)
				Printf("\034K%c %c%c %d  \034-%s\n", letter, '+', letter, mode, descriptions[mode - 1]);
			else
				Printf("\034K  %c%c %d  \034-%s\n", '-', letter, mode, descriptions[mode - 1]);
		}
		return;
	}
	ThinkStats.ProfileMode = ParseThinkerProfileMode(argv[1]);
	ThinkStats.ProfileLimit = argc == 3 ? int(strtol(argv[2], nullptr, 10)) : 0;
}

// ---------------------------------------------------------------------------------------------
// Start-up

PClassInfo *FThinkerWorldService::ThinkerClass()
{
	return RUNTIME_CLASS(DThinker);
}

bool FThinkerWorldService::IsThinkerLinked(DObject *thinker)
{
	return thinker != nullptr && static_cast<DThinker *>(thinker)->IsLinked();
}

int FThinkerWorldService::FindLineSpecialByName(const char *name, int &minargs, int &maxargs)
{
	return ::FindLineSpecialByName(name, &minargs, &maxargs);
}

DObject *FThinkerWorldService::NewLevelThinker(PClassInfo *cls)
{
	return CurrentLevel != nullptr ? CurrentLevel->NewThinker(cls) : nullptr;
}

void World_InstallService()
{
	World_InstallService(ThinkerWorldService);
}

void World_InstallService(FThinkerWorldService &service)
{
	WorldService.Install(&service);
	GC::AddMarkerFunc(MarkAllThinkerLists);
	GC::AddMarkerFunc(MarkAllInterpolationLists);
}

// ---------------------------------------------------------------------------------------------
// Script natives

static void Thinker_Tick(DThinker *self)
{
	self->Tick();
}

static void Thinker_PostBeginPlay(DThinker *self)
{
	self->PostBeginPlay();
}

DEFINE_NATIVE_METHOD_VM_ONLY(DThinker, Tick, Thinker_Tick);
DEFINE_NATIVE_METHOD_VM_ONLY(DThinker, PostBeginPlay, Thinker_PostBeginPlay);
DEFINE_NATIVE_METHOD(DThinker, ChangeStatNum, DThinker_ChangeStatNum);
