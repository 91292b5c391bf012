// Benchmarks of the object model: a full collection and the longest single incremental step of a
// collection cycle, each with 100,000 live objects reachable from one root.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "benchcheck.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"

class DBenchNode : public DObject
{
	DECLARE_CLASS(DBenchNode, DObject)
	DECLARE_POINTERS

public:
	DBenchNode *Next = nullptr;
	DObject *Other = nullptr;
};

IMPLEMENT_CLASS(DBenchNode, false, true)
IMPLEMENT_POINTERS_START(DBenchNode)
IMPLEMENT_POINTER(Next)
IMPLEMENT_POINTER(Other)
IMPLEMENT_POINTERS_END

static DBenchNode *BenchRoot;

static void MarkBenchRoot()
{
	GC::Mark(BenchRoot);
}

// A chain of `count` live objects, each also pointing back at the root.
static void BuildLiveSet(int count)
{
	if (RUNTIME_CLASS(DObject) == nullptr) PClassInfo::StaticInit();
	GC::AddMarkerFunc(MarkBenchRoot);
	BenchRoot = nullptr;
	GC::FullGC();
	BenchRoot = new DBenchNode;
	DBenchNode *tail = BenchRoot;
	for (int i = 1; i < count; i++)
	{
		tail->Next = new DBenchNode;
		tail->Next->Other = BenchRoot;
		tail = tail->Next;
	}
	GC::FullGC();
}

// The chain's length: every object of it must survive the collections.
static int64_t LiveChainLength()
{
	int64_t n = 0;
	for (DBenchNode *node = BenchRoot; node != nullptr; node = node->Next)
		n++;
	return n;
}

static void TearDownLiveSet()
{
	BenchRoot = nullptr;
	GC::FullGC();
}

static void BM_FullGC(benchmark::State &state)
{
	BuildLiveSet(int(state.range(0)));
	for (auto _ : state)
	{
		GC::FullGC();
	}
	state.counters["objects"] = double(GC::CountObjects());
	CheckResult(state, LiveChainLength(), state.range(0), "objects of the live chain");
	CheckResult(state, int64_t(GC::CountObjects()) >= state.range(0), true,
	            "the live objects are all still counted");
	TearDownLiveSet();
}
BENCHMARK(BM_FullGC)->Arg(100000)->Unit(benchmark::kMillisecond);

// One whole cycle in budgeted steps per iteration; reports the median over the cycles of each
// cycle's longest step, and the longest step of all. The second argument
// is the allocation per tic (bytes) that the history pretends, which sets the step budget: 0 is the
// minimum budget of 640 bytes of work.
static void BM_WorstIncrementalStep(benchmark::State &state)
{
	BuildLiveSet(int(state.range(0)));
	int32_t savedCount = GC::AllocHistoryCount;
	uint64_t savedSum = GC::AllocHistorySum;
	if (state.range(1) > 0)
	{
		GC::AllocHistoryCount = 1;
		GC::AllocHistorySum = uint64_t(state.range(1));
	}
	else
	{
		GC::AllocHistoryCount = 0;
		GC::AllocHistorySum = 0;
	}
	// Each cycle's longest step; the median over the cycles keeps a stray preemption of the
	// process from standing in for the collector's own worst case.
	std::vector<double> worstPerCycle;
	double worst = 0;
	long steps = 0;
	for (auto _ : state)
	{
		double cycleWorst = 0;
		do
		{
			auto start = std::chrono::steady_clock::now();
			GC::Step();
			double us =
			    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
			cycleWorst = std::max(cycleWorst, us);
			steps++;
		} while (GC::State != GC::GCS_Pause);
		worstPerCycle.push_back(cycleWorst);
		worst = std::max(worst, cycleWorst);
	}
	std::sort(worstPerCycle.begin(), worstPerCycle.end());
	state.counters["median_longest_step_us"] = worstPerCycle[worstPerCycle.size() / 2];
	state.counters["longest_step_us"] = worst;
	CheckResult(state, LiveChainLength(), state.range(0), "objects of the live chain");
	state.counters["steps_per_cycle"] = double(steps) / double(state.iterations());
	GC::AllocHistoryCount = savedCount;
	GC::AllocHistorySum = savedSum;
	TearDownLiveSet();
}
BENCHMARK(BM_WorstIncrementalStep)->Args({100000, 0})->Args({100000, 65536})->Unit(benchmark::kMillisecond);
