// The incremental tri-colour mark-and-sweep collector that owns every DObject (dobject.h). It
// runs in budgeted steps from the tic runner (GC::UpdateAllocationHistory), finds live objects
// from the marker callbacks other subsystems register and the pinned objects, and walks each
// object's pointer fields through its class descriptor's lists (dobjtype.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"

namespace GC
{
	enum EGCState
	{
		GCS_Pause = 0,
		GCS_Propagate = 1,
		GCS_Sweep = 2,
		GCS_Destroy = 3,
		GCS_Done = 4,
		GCS_COUNT
	};

	using GCMarkerFunc = void (*)();

	// Work and time of one state within a cycle.
	struct FStateStats
	{
		double Time = 0;   // seconds
		uint64_t Work = 0; // bytes
		int32_t StepCount = 0;
	};
	struct FCycleStats
	{
		FStateStats States[GCS_COUNT];
	};

	// ---- collector state ----
	extern int State;
	extern uint32_t CurrentWhite; // white bit plus OF_Fixed; XOR 3 at every atomic step
	extern DObject *Root;         // list of all collected objects, newest first
	extern DObject *Gray;
	extern DObject **SweepPos; // the link at which the sweep continues
	extern DObject *ToDestroy;
	extern DObject *SoftRoots; // pinned-object sentinel, null until the first pin
	extern bool HadToDestroy;
	extern uint64_t Estimate;
	extern uint64_t Threshold;
	extern int32_t Pause;   // percent, default 150
	extern int32_t StepMul; // percent, default 600
	extern FCycleStats CurrentStats;
	extern FCycleStats PrevStats;
	extern double LastStepTime; // seconds

	// The 512-tic ring of bytes allocated per tic.
	constexpr int AllocHistorySize = 512;
	extern uint64_t AllocHistory[AllocHistorySize];
	extern uint64_t AllocHistorySum;
	extern int32_t AllocHistoryCount;
	extern int32_t AllocHistoryIndex;

	// The colour the dead objects of the running sweep carry (it keeps OF_Fixed, so fixed
	// objects never count as dead).
	inline uint32_t OtherWhite()
	{
		return CurrentWhite ^ OF_WhiteBits;
	}
	inline bool IsWhite(const DObject *obj)
	{
		return (obj->ObjectFlags & OF_WhiteBits) != 0;
	}
	inline bool IsBlack(const DObject *obj)
	{
		return (obj->ObjectFlags & OF_Black) != 0;
	}
	inline bool IsGray(const DObject *obj)
	{
		return (obj->ObjectFlags & OF_MarkBits) == 0;
	}

	// A white object turns gray and joins the gray list; any other is left alone (pushing a gray
	// one again would tie the list into a loop).
	inline void GrayIfWhite(DObject *obj)
	{
		if (obj->ObjectFlags & OF_WhiteBits)
		{
			obj->ObjectFlags &= ~OF_WhiteBits;
			obj->GCNext = Gray;
			Gray = obj;
		}
	}

	// Marks the object the pointer points to; a pointer to a destroyed object is set to null.
	void Mark(DObject **obj);
	template <class T> inline void Mark(T *&obj)
	{
		DObject *o = obj;
		Mark(&o);
		if (o == nullptr) obj = nullptr;
	}
	void MarkSlots(DObject **objs, size_t count);

	// For storing `pointed` into `pointing` (or into no object) while the collector may be
	// propagating: keeps a white object from being lost behind a black one.
	void WriteBarrier(DObject *pointing, DObject *pointed);
	inline void WriteBarrier(DObject *pointed)
	{
		WriteBarrier(nullptr, pointed);
	}

	// Root callbacks, called in registration order at the start of every cycle; a callback is
	// registered once however often it is added.
	void AddMarkerFunc(GCMarkerFunc func);

	// Once per tic: records the tic's allocation and steps the collector when due.
	void UpdateAllocationHistory();
	// One step within the budget that the allocation rate gives.
	void Step();
	// One indivisible piece of work in the current state; returns its amount of work.
	size_t StepOnce();
	void MarkRootSet();
	// Collects everything unreachable, destroying and freeing it.
	void FullGC();
	// The budget of one Step (never below 640 bytes of work) and the figure the page shows.
	uint64_t StepBudget();

	// Takes the object out of the object list, keeping a running sweep's place; false when it
	// was not there.
	bool Unlink(DObject *obj);

	void PinObject(DObject *obj);
	void UnpinObject(DObject *obj);
	// Unpins every pinned object (the registry's shutdown: nothing may outlive the descriptors).
	void UnpinAllObjects();
	void DeletePinSentinel();

	// The number of objects in the object list (what "gc count" prints).
	int CountObjects();
	// "  Pause  ", "Propagate", ... as the statistics page shows them.
	const char *StateName(int state);
} // namespace GC
