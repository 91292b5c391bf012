// Benchmarks of the script natives as the VM calls them (through VMCall and the VM wrappers):
// inserting many keys into maps of integers and of objects, the latter also while the collector
// propagates, where every Insert owes the map's objects a write barrier.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "benchcheck.h"
#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	void StartRegistry()
	{
		static bool started = false;
		if (started) return;
		started = true;
		if (RUNTIME_CLASS(DObject) == nullptr) PClassInfo::StaticInit();
		if (BuiltinSInt32 == nullptr) InitBasicTypes();
		InitNativeTables();
		// Types and functions live until the registry shuts down, as at an engine restart.
		std::atexit([] { PClassInfo::StaticShutdown(); });
	}

	VMFunction *MapNative(PMap *map, const char *method)
	{
		AFuncDesc *desc = FindNativeFunction(map->BackingType, method);
		return desc != nullptr ? *desc->VMPointer : nullptr;
	}

	// The benchmark's objects stay reachable through this root while it runs.
	std::vector<DObject *> RootedObjects;
	void MarkRootedObjects()
	{
		GC::MarkSlots(RootedObjects.data(), RootedObjects.size());
	}

	PType *ObjectPointer()
	{
		if (RUNTIME_CLASS(DObject)->VMType == nullptr) NewClassType(RUNTIME_CLASS(DObject));
		return NewObjectPointer(RUNTIME_CLASS(DObject), false);
	}

	// Inserts keys 0 .. n-1 with values from `value` into a fresh map value per iteration.
	template <class F> void InsertKeys(benchmark::State &state, PMap *type, F &&value)
	{
		VMFunction *insert = MapNative(type, "Insert");
		VMFunction *countUsed = MapNative(type, "CountUsed");
		const int n = int(state.range(0));
		// Spread the keys so that they collide like real ids do; some are equal.
		auto key = [](int i) { return int(i * 2654435761u >> 7); };
		std::unordered_set<int> distinct;
		for (int i = 0; i < n; i++)
			distinct.insert(key(i));
		alignas(8) uint8_t storage[32];
		int count = 0;
		for (auto _ : state)
		{
			type->InitializeValue(storage, nullptr);
			for (int i = 0; i < n; i++)
			{
				VMValue params[3] = {VMValue(static_cast<const void *>(storage)), VMValue(key(i)), value(i)};
				VMCall(insert, params, 3, nullptr, 0);
			}
			benchmark::DoNotOptimize(storage);
			VMValue self(static_cast<const void *>(storage));
			VMReturn ret(&count);
			VMCall(countUsed, &self, 1, &ret, 1);
			type->DestroyValue(storage);
		}
		CheckResult(state, size_t(count), distinct.size(), "keys in the map");
		state.SetItemsProcessed(int64_t(state.iterations()) * n);
		state.SetComplexityN(n);
	}
} // namespace

static void BM_MapInsertInts(benchmark::State &state)
{
	StartRegistry();
	InsertKeys(state, NewMap(BuiltinSInt32, BuiltinSInt32), [](int i) { return VMValue(i); });
}
BENCHMARK(BM_MapInsertInts)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// propagating = 1: the collector is in its propagation phase throughout, so every Insert owes
// the objects already in the map a barrier.
static void BM_MapInsertObjects(benchmark::State &state)
{
	StartRegistry();
	const bool propagating = state.range(1) != 0;
	GC::AddMarkerFunc(&MarkRootedObjects);
	std::vector<DObject *> &objects = RootedObjects;
	objects.resize(size_t(state.range(0)));
	for (auto &obj : objects)
		obj = new DObject;
	if (propagating)
	{
		GC::FullGC();
		GC::StepOnce();
	}
	InsertKeys(state, NewMap(BuiltinSInt32, ObjectPointer()),
	           [&](int i) { return VMValue(static_cast<const void *>(objects[size_t(i)])); });
	objects.clear();
	while (GC::State != GC::GCS_Pause)
		GC::StepOnce();
	GC::FullGC();
}
BENCHMARK(BM_MapInsertObjects)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// ---- the string formatter and the dynamic-array natives (natarrays) ----

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	AFuncDesc *StringNative(const char *method)
	{
		return FindNativeFunction(BuiltinStringStruct, method);
	}

	constexpr const char *TypicalMessage = "Player picked up 20 shells (40.0% of max)";

	// What pushing 0 .. n-1 and summing the array must give.
	int64_t PushedSum(int n)
	{
		return int64_t(n) * (n - 1) / 2;
	}

	AFuncDesc *IntArrayNative(const char *method)
	{
		return FindNativeFunction(NewDynArray(BuiltinSInt32)->BackingType, method);
	}
} // namespace

// A typical pickup message through the String.Format native, as a script calls it.
static void BM_FormatTypicalMessage(benchmark::State &state)
{
	StartRegistry();
	VMFunction *format = *StringNative("Format")->VMPointer;
	FString fmt = "%s picked up %d shells (%.1f%% of max)";
	FString name = "Player";
	const uint8_t types[] = {REGT_STRING, REGT_STRING, REGT_INT, REGT_FLOAT};
	VMValue params[] = {VMValue(&fmt), VMValue(&name), VMValue(20), VMValue(40.0),
	                    VMValue(static_cast<const void *>(types))};
	FString result;
	VMReturn ret(&result);
	for (auto _ : state)
	{
		VMCall(format, params, 5, &ret, 1);
		benchmark::DoNotOptimize(result.GetText());
	}
	CheckResult(state, std::string(result.GetText()), std::string(TypicalMessage), "message");
}
BENCHMARK(BM_FormatTypicalMessage);

// The same text from FString's own printf: the floor under the formatter's checks.
static void BM_FormatTypicalMessage_FStringFormat(benchmark::State &state)
{
	FString name = "Player";
	FString result;
	for (auto _ : state)
	{
		result.Format("%s picked up %d shells (%.1f%% of max)", name.GetText(), 20, 40.0);
		benchmark::DoNotOptimize(result.GetText());
	}
	CheckResult(state, std::string(result.GetText()), std::string(TypicalMessage), "message");
}
BENCHMARK(BM_FormatTypicalMessage_FStringFormat);

// Pushing n ints and summing them: through the direct-call form that compiled code uses, through
// the VM wrapper (one VMCall per push), and with std::vector.
static void BM_ArrayPushIterate_Direct(benchmark::State &state)
{
	StartRegistry();
	using PushFunc = unsigned (*)(TDynArray<int32_t> *, int);
	auto push = reinterpret_cast<PushFunc>(IntArrayNative("Push")->DirectNative);
	const int n = int(state.range(0));
	int64_t sum = 0;
	for (auto _ : state)
	{
		TDynArray<int32_t> a;
		for (int i = 0; i < n; i++)
			push(&a, i);
		sum = 0;
		for (unsigned i = 0; i < a.Count; i++)
			sum += a.Array[i];
		benchmark::DoNotOptimize(sum);
	}
	CheckResult(state, sum, PushedSum(n), "sum of the pushed values");
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_ArrayPushIterate_Direct)->Arg(1000)->Arg(100000);

static void BM_ArrayPushIterate_VMCall(benchmark::State &state)
{
	StartRegistry();
	VMFunction *push = *IntArrayNative("Push")->VMPointer;
	const int n = int(state.range(0));
	int64_t sum = 0;
	for (auto _ : state)
	{
		TDynArray<int32_t> a;
		VMValue params[2] = {VMValue(static_cast<const void *>(&a)), VMValue(0)};
		for (int i = 0; i < n; i++)
		{
			params[1].i = i;
			VMCall(push, params, 2, nullptr, 0);
		}
		sum = 0;
		for (unsigned i = 0; i < a.Count; i++)
			sum += a.Array[i];
		benchmark::DoNotOptimize(sum);
	}
	CheckResult(state, sum, PushedSum(n), "sum of the pushed values");
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_ArrayPushIterate_VMCall)->Arg(1000)->Arg(100000);

static void BM_ArrayPushIterate_StdVector(benchmark::State &state)
{
	const int n = int(state.range(0));
	int64_t sum = 0;
	for (auto _ : state)
	{
		std::vector<int32_t> a;
		for (int i = 0; i < n; i++)
			a.push_back(i);
		sum = 0;
		for (int32_t v : a)
			sum += v;
		benchmark::DoNotOptimize(sum);
	}
	CheckResult(state, sum, PushedSum(n), "sum of the pushed values");
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_ArrayPushIterate_StdVector)->Arg(1000)->Arg(100000);
