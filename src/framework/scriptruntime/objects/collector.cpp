// The incremental collector: marking from the marker callbacks and pinned objects, the budgeted
// steps paced by the allocation history, the full collection, the "gc" statistics page and the
// "gc" console command. Objects themselves (links, Destroy, Release) are in dobject.cpp.
#include "framework/scriptruntime/objects/collector.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/fstring.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/memory.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"
#include "framework/utility/dynarray.h"

namespace GC
{
	int State = GCS_Pause;
	// The two whites take turns: Atomic flips them, so an object that marking never reached still
	// bears the old one. The flip leaves OF_Fixed set here, which is why painting an object masks
	// this value with OF_WhiteBits.
	uint32_t CurrentWhite = OF_White0 | OF_Fixed;
	DObject *Root = nullptr;
	DObject *Gray = nullptr;
	// Address of the link to the next object to sweep, so an object can be cut out without knowing
	// its predecessor. Code that relinks objects must keep it inside the list.
	DObject **SweepPos = nullptr;
	DObject *ToDestroy = nullptr;
	DObject *SoftRoots = nullptr;
	bool HadToDestroy = false;
	uint64_t Estimate = 0;
	uint64_t Threshold = 0;
	// Both settings are percentages. At 150 the next cycle waits for a heap of one and a half
	// times Estimate; at 600 a step may do six bytes of work for each byte of the average
	// allocation.
	int32_t Pause = 150;
	int32_t StepMul = 600;
	FCycleStats CurrentStats;
	FCycleStats PrevStats;
	double LastStepTime = 0;

	uint64_t AllocHistory[AllocHistorySize];
	uint64_t AllocHistorySum = 0;
	int32_t AllocHistoryCount = 0;
	int32_t AllocHistoryIndex = 0;

	static TDynArray<GCMarkerFunc> MarkerFuncs;

	// Work is counted in bytes; freeing and destroying have a fixed cost besides the size.
	constexpr size_t SweepCost = 75;
	constexpr size_t DestroyCost = 15;
	constexpr int ObjectsPerStep = 40;
	constexpr uint64_t MinStepBudget = 640;

	static uint64_t AllocatedTotal()
	{
		int64_t n = HeapBytesInUse.load(std::memory_order_relaxed);
		// A counter below zero reads as an empty heap; a bare cast would turn it into a huge total
		// that passes nearly any Threshold.
		return n > 0 ? uint64_t(n) : 0;
	}

	static size_t InstanceSize(const DObject *obj)
	{
		// After the registry's shutdown the descriptors are gone; objects still listed must not
		// reach for them.
		if (PClassInfo::bShutdown) return sizeof(DObject);
		PClassInfo *cls = obj->GetClass();
		return cls != nullptr ? cls->Size : sizeof(DObject);
	}

	static void Subtract(uint64_t &from, uint64_t amount)
	{
		// The estimate is only an estimate: freeing more than it holds must not wrap it.
		from = amount < from ? from - amount : 0;
	}

	// Takes the address of the reference because a reference to a destroyed object is cleared on
	// the spot. Holders must pass their own slot: with a copy, the stale pointer would stay
	// behind.
	void Mark(DObject **obj)
	{
		DObject *o = *obj;
		if (o == nullptr || (o->ObjectFlags & OF_Released)) return;
		if (o->ObjectFlags & OF_Destroyed)
		{
			*obj = nullptr;
			return;
		}
		GrayIfWhite(o);
	}

	void MarkSlots(DObject **objs, size_t count)
	{
		for (size_t i = 0; i < count; i++)
		{
			Mark(&objs[i]);
		}
	}

	void WriteBarrier(DObject *pointing, DObject *pointed)
	{
		if (pointed == nullptr || (pointed->ObjectFlags & OF_Released)) return;
		// A black object is not scanned again in this cycle, so a target stored into it during
		// marking must turn gray now or it would be swept while still in use.
		if (State == GCS_Propagate)
		{
			GrayIfWhite(pointed);
		}
		else if (pointing != nullptr)
		{
			// Outside marking, the holder gets the current white instead, a colour that a sweep in
			// progress keeps.
			pointing->ObjectFlags = (pointing->ObjectFlags & ~OF_MarkBits) | (CurrentWhite & OF_WhiteBits);
		}
	}

	void AddMarkerFunc(GCMarkerFunc func)
	{
		// Find answers with Count or more when the callback is absent, so registering one twice
		// has no effect.
		if (MarkerFuncs.Find(func) >= MarkerFuncs.Count) MarkerFuncs.Push(func);
	}

	void MarkRootSet()
	{
		PrevStats = CurrentStats;
		CurrentStats = FCycleStats();
		Gray = nullptr;
		for (unsigned i = 0; i < MarkerFuncs.Count; i++)
		{
			MarkerFuncs.Array[i]();
		}
		if (SoftRoots != nullptr)
		{
			for (DObject *p = SoftRoots->ObjNext; p != nullptr; p = p->ObjNext)
			{
				// Destroyed objects must be filtered out here: Mark would null `p` itself, and the
				// loop would then step through a null pointer.
				if ((p->ObjectFlags & (OF_Pinned | OF_Destroyed)) == OF_Pinned) Mark(&p);
			}
		}
		State = GCS_Propagate;
	}

	static size_t BlackenNext()
	{
		DObject *obj = Gray;
		Gray = obj->GCNext;
		obj->GCNext = nullptr;
		obj->ObjectFlags |= OF_Black;
		// A destroyed object's references are not followed; its size still counts as work.
		if (obj->ObjectFlags & OF_Destroyed) return InstanceSize(obj);
		return obj->PropagateMark();
	}

	static void Atomic()
	{
		// From here the old white means unreachable. The flip must come after the gray list is
		// empty, or objects still waiting to be scanned could lose what they refer to.
		CurrentWhite ^= OF_WhiteBits;
		SweepPos = &Root;
		Estimate = AllocatedTotal();
		State = GCS_Sweep;
	}

	static size_t SweepList()
	{
		size_t work = 0;
		// Zeroed here and read after the loop, so that Estimate drops by what was freed in
		// between.
		HeapBytesFreed.store(0, std::memory_order_relaxed);
		const uint32_t dead = OtherWhite();
		for (int i = 0; i < ObjectsPerStep && *SweepPos != nullptr; i++)
		{
			DObject *obj = *SweepPos;
			work += InstanceSize(obj);
			// Inverting both white bits clears the dead one just in objects that bear it. A black
			// object has neither white, gets both, and so passes as alive.
			if (((obj->ObjectFlags ^ OF_WhiteBits) & dead) != 0)
			{
				obj->ObjectFlags = (obj->ObjectFlags & ~OF_MarkBits) | (CurrentWhite & OF_WhiteBits);
				SweepPos = &obj->ObjNext;
			}
			else if (obj->ObjectFlags & OF_Destroyed)
			{
				*SweepPos = obj->ObjNext;
				obj->ObjNext = nullptr;
				obj->ObjectFlags |= OF_Sweeping;
				delete obj;
				work += SweepCost;
			}
			else
			{
				// Unreachable but not yet destroyed: it is queued through GCNext and stays in the
				// object list, since a later sweep has to find it there to delete it.
				obj->GCNext = ToDestroy;
				ToDestroy = obj;
				SweepPos = &obj->ObjNext;
			}
		}
		Subtract(Estimate, uint64_t(HeapBytesFreed.load(std::memory_order_relaxed)));
		if (*SweepPos == nullptr)
		{
			HadToDestroy = ToDestroy != nullptr;
			State = HadToDestroy ? GCS_Destroy : GCS_Done;
		}
		return work;
	}

	static size_t DestroyList()
	{
		size_t work = 0;
		for (int i = 0; i < ObjectsPerStep && ToDestroy != nullptr; i++)
		{
			DObject *obj = ToDestroy;
			// The head moves on before Destroy runs, so the queue no longer refers to the object
			// while its clean-up code executes.
			ToDestroy = obj->GCNext;
			obj->GCNext = nullptr;
			if (!(obj->ObjectFlags & OF_Destroyed))
			{
				work += InstanceSize(obj) + DestroyCost;
				obj->Destroy();
			}
		}
		Subtract(Estimate, work);
		if (ToDestroy == nullptr) State = GCS_Done;
		return work;
	}

	size_t StepOnce()
	{
		switch (State)
		{
		case GCS_Pause:
			MarkRootSet();
			return 0;
		case GCS_Propagate:
			if (Gray != nullptr) return BlackenNext();
			Atomic();
			return 0;
		case GCS_Sweep:
			return SweepList();
		case GCS_Destroy:
			return DestroyList();
		case GCS_Done:
		default:
		{
			const uint64_t total = AllocatedTotal();
			uint64_t base = Estimate < total ? Estimate : total;
			State = GCS_Pause;
			// Dividing first keeps the product small at the cost of up to 99 bytes of base:
			// 1,000,050 bytes at 150 give 10,000 * 150 = 1,500,000.
			Threshold = (base / 100) * uint64_t(Pause);
			return 0;
		}
		}
	}

	uint64_t StepBudget()
	{
		if (AllocHistoryCount == 0) return MinStepBudget;
		uint64_t average = AllocHistorySum / uint64_t(AllocHistoryCount);
		uint64_t product = average * uint64_t(int64_t(StepMul));
		// 64099 is the largest product that still divides down to 640, so the minimum holds
		// without a jump. An average of 10,000 bytes at 600 gives 60,000; an average of 100 gives
		// 640.
		return product > 64099 ? product / 100 : MinStepBudget;
	}

	void Step()
	{
		double stepStart = I_MonotonicSeconds();
		LastStepTime = 0;
		int state = State;
		CurrentStats.States[state].StepCount++;
		double stateStart = stepStart;
		uint64_t budget = StepBudget();
		for (;;)
		{
			// The work is charged to `state`, taken before the call, because StepOnce may already
			// have moved State on.
			size_t work = StepOnce();
			// MarkRootSet may just have started a new statistics record: account in the live one.
			CurrentStats.States[state].Work += work;
			bool spent = false;
			if (work < budget)
				budget -= work;
			else
				spent = true;
			if (State != state)
			{
				double now = I_MonotonicSeconds();
				CurrentStats.States[state].Time += now - stateStart;
				state = State;
				CurrentStats.States[state].StepCount++;
				stateStart = now;
				// A step ends with its cycle even when budget is left, so it never runs into a
				// second one.
				if (state == GCS_Pause) break;
			}
			if (spent) break;
		}
		double now = I_MonotonicSeconds();
		CurrentStats.States[state].Time += now - stateStart;
		LastStepTime = now - stepStart;
	}

	void UpdateAllocationHistory()
	{
		// Wrapping by mask requires AllocHistorySize to be a power of two. Once the ring is full,
		// this slot holds the oldest entry, which must leave the sum before it is overwritten.
		AllocHistoryIndex = (AllocHistoryIndex + 1) & (AllocHistorySize - 1);
		if (AllocHistoryCount == AllocHistorySize)
			AllocHistorySum -= AllocHistory[AllocHistoryIndex];
		else
			AllocHistoryCount++;
		int64_t allocated = HeapBytesAllocated.exchange(0, std::memory_order_relaxed);
		uint64_t amount = allocated > 0 ? uint64_t(allocated) : 0;
		AllocHistory[AllocHistoryIndex] = amount;
		AllocHistorySum += amount;
		// Threshold matters only while paused; a cycle under way gets a step on each call,
		// whatever the heap's size.
		if (State != GCS_Pause || AllocatedTotal() >= Threshold) Step();
	}

	void FullGC()
	{
		bool hadDestroy;
		do
		{
			// Abandons a half-done marking: a sweep without the colour flip turns black objects
			// back to the current white, so the marking below starts afresh.
			if (State == GCS_Pause || State == GCS_Propagate)
			{
				SweepPos = &Root;
				Gray = nullptr;
				State = GCS_Sweep;
			}
			while (State != GCS_Pause)
			{
				StepOnce();
			}
			hadDestroy = false;
			do
			{
				// Called directly, because the loop below stops at GCS_Pause and could not start a
				// cycle itself.
				MarkRootSet();
				while (State != GCS_Pause)
				{
					StepOnce();
				}
				// Destroying objects can release others, so cycles repeat until one finds nothing
				// to destroy. The outer loop then goes round again because destroyed objects need
				// a further sweep to be deleted.
				if (HadToDestroy) hadDestroy = true;
			} while (HadToDestroy);
		} while (hadDestroy);
	}

	// The link that points at `obj` in the object list, or null when it is not there.
	static DObject **FindLink(DObject *obj)
	{
		DObject **link = &Root;
		while (*link != nullptr && *link != obj)
		{
			link = &(*link)->ObjNext;
		}
		return *link != nullptr ? link : nullptr;
	}

	bool Unlink(DObject *obj)
	{
		DObject **link = FindLink(obj);
		if (link == nullptr) return false;
		// A sweep waiting at this object's own link would leave the list with it, so it steps back
		// to the link that now leads to the successor.
		if (SweepPos == &obj->ObjNext) SweepPos = link;
		*link = obj->ObjNext;
		obj->ObjNext = nullptr;
		return true;
	}

	// The list runs from ordinary objects through the sentinel to the pinned ones. Pinning an
	// object again just moves it to the front of the pinned part.
	void PinObject(DObject *obj)
	{
		if (obj == nullptr || (obj->ObjectFlags & OF_Released)) return;
		if (SoftRoots == nullptr)
		{
			DObject *sentinel = new DObject(RUNTIME_CLASS(DObject));
			sentinel->ObjectFlags |= OF_Fixed;
			Unlink(sentinel);
			DObject **end = &Root;
			while (*end != nullptr)
			{
				end = &(*end)->ObjNext;
			}
			*end = sentinel;
			SoftRoots = sentinel;
		}
		if (obj == SoftRoots || !Unlink(obj)) return;
		obj->ObjNext = SoftRoots->ObjNext;
		SoftRoots->ObjNext = obj;
		obj->ObjectFlags |= OF_Pinned;
		// MarkRootSet has already walked the pinned objects of this cycle, so a late arrival must
		// be grayed here.
		if (State == GCS_Propagate) GrayIfWhite(obj);
	}

	void UnpinObject(DObject *obj)
	{
		if (obj == nullptr || !(obj->ObjectFlags & OF_Pinned)) return;
		obj->ObjectFlags &= ~OF_Pinned;
		if (!Unlink(obj)) return;
		obj->ObjNext = Root;
		Root = obj;
	}

	void UnpinAllObjects()
	{
		if (SoftRoots == nullptr) return;
		// Everything behind the sentinel goes back to the head of the list as ordinary objects.
		DObject *p = SoftRoots->ObjNext;
		SoftRoots->ObjNext = nullptr;
		while (p != nullptr)
		{
			DObject *next = p->ObjNext;
			// A sweep in progress that stands behind this object now ends at the sentinel.
			if (SweepPos == &p->ObjNext) SweepPos = &SoftRoots->ObjNext;
			p->ObjectFlags &= ~OF_Pinned;
			p->ObjNext = Root;
			Root = p;
			p = next;
		}
	}

	void DeletePinSentinel()
	{
		if (SoftRoots == nullptr) return;
		// After StaticShutdown the destructor no longer unlinks objects, so the sentinel leaves
		// the object list here; otherwise the next collection (a restart) walks freed memory.
		if (!(SoftRoots->ObjectFlags & OF_Released)) SoftRoots->Release();
		SoftRoots->ObjectFlags |= OF_FreeAllowed;
		delete SoftRoots;
		// Back to null, so that the next PinObject makes a new sentinel.
		SoftRoots = nullptr;
	}

	// Pinned objects count too, and so does the sentinel while it is in the list.
	int CountObjects()
	{
		int count = 0;
		for (DObject *p = Root; p != nullptr; p = p->ObjNext)
		{
			count++;
		}
		return count;
	}

	const char *StateName(int state)
	{
		// Indexed by state number, so the order must follow the state constants. The equal widths
		// keep the statistics line from shifting.
		static const char *const names[] = {"  Pause  ", "Propagate", "  Sweep  ", " Destroy ", "  Done   "};
		return state >= 0 && state < GCS_COUNT ? names[state] : "";
	}
} // namespace GC

// Whole KiB, rounded up; "gc stop" sets the threshold near 2^64, so the sum must not wrap.
static size_t KiB(uint64_t bytes)
{
	// For example, 1025 bytes give 2 and 0 bytes give 0.
	return size_t(bytes / 1024 + (bytes % 1024 != 0));
}

static void AppendCycleLine(FString &out, const GC::FCycleStats &stats)
{
	static const char colours[] = {'N', 'K', 'B'};
	static const char letters[] = {'P', 'S', 'D'};
	for (int i = 0; i < 3; i++)
	{
		// Relies on the propagate, sweep and destroy states being numbered consecutively. Work is
		// shown as the cycle's total, time as the average per step.
		const GC::FStateStats &s = stats.States[GC::GCS_Propagate + i];
		double ms = s.Time * 1000.0;
		if (s.StepCount > 0) ms /= s.StepCount;
		out.AppendFormat("\x1c%c[%c%6zuK %4d*%.2fms]", colours[i], letters[i], KiB(s.Work), int(s.StepCount),
		                 ms);
	}
}

class Stat_gc : public FStat
{
public:
	Stat_gc() : FStat("gc") {}

	FString GetText() override
	{
		FString out;
		AppendCycleLine(out, GC::PrevStats);
		out += "\n";
		AppendCycleLine(out, GC::CurrentStats);
		uint64_t average =
		    GC::AllocHistoryCount > 0 ? GC::AllocHistorySum / uint64_t(GC::AllocHistoryCount) : 0;
		out.AppendFormat("\n%.2fms [%s] Rate:%3zuK (%3zuK)  Alloc:%6zuK  Est:%6zuK  Thresh:%6zuK",
		                 GC::State == GC::GCS_Pause ? 0.0 : GC::LastStepTime * 1000.0,
		                 GC::StateName(GC::State), KiB(average), KiB(GC::StepBudget()),
		                 KiB(GC::AllocatedTotal()), KiB(GC::Estimate), KiB(GC::Threshold));
		return out;
	}
};

static Stat_gc GCStatPage;

// "gc pause" and "gc stepmul": without a value they show the setting, with one they set it,
// held to at least `minimum`.
static void GCSetting(FCommandLine &argv, const char *name, int32_t &setting, long minimum)
{
	if (argv.argc() < 3)
	{
		Printf("Current GC %s is %d\n", name, setting);
	}
	else
	{
		long value = strtol(argv.argv(2), nullptr, 10);
		// Text that is not a number parses as 0 and therefore sets the minimum.
		setting = value < minimum ? int32_t(minimum) : value > INT32_MAX ? INT32_MAX : int32_t(value);
	}
}

CCMD(gc)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: gc stop|now|full|count|pause [size]|stepmul [size]\n");
		return;
	}
	const char *sub = argv.argv(1);
	if (strcasecmp(sub, "stop") == 0)
	{
		GC::Threshold = UINT64_MAX - 2;
	}
	else if (strcasecmp(sub, "now") == 0)
	{
		// Collects nothing by itself: a paused collector starts its cycle at the next
		// UpdateAllocationHistory, provided the heap has not shrunk by then.
		GC::Threshold = GC::AllocatedTotal();
	}
	else if (strcasecmp(sub, "full") == 0)
	{
		GC::FullGC();
	}
	else if (strcasecmp(sub, "count") == 0)
	{
		Printf("%d active objects counted\n", GC::CountObjects());
	}
	else if (strcasecmp(sub, "pause") == 0)
	{
		GCSetting(argv, "pause", GC::Pause, 1);
	}
	else if (strcasecmp(sub, "stepmul") == 0)
	{
		// At the minimum of 100 a step's budget still matches the average allocation.
		GCSetting(argv, "stepmul", GC::StepMul, 100);
	}
}
