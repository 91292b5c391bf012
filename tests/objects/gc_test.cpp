// Tests of the incremental collector: what survives a cycle and what goes, the colour rules
// around Destroy, pinning and the write barrier, the full collection, the "gc" command and the
// "gc" statistics page.
#include <gtest/gtest.h>

#include <string>

#include "framework/utility/memory.h"
#include "objtest_env.h"
#include "framework/utility/stats.h"

// Test classes live at file scope: registration names are program-wide, so they are unique.
class DGCNode : public DObject
{
	DECLARE_CLASS(DGCNode, DObject)
	DECLARE_POINTERS

public:
	DGCNode *Next = nullptr;
	DObject *Other = nullptr;
	static inline int OnDestroyCalls = 0;

	void OnDestroy() override { OnDestroyCalls++; }
};

// The test roots: everything in here survives every cycle.
static TDynArray<DObject *> Roots;
static void MarkTestRoots()
{
	GC::MarkSlots(Roots.Array, Roots.Count);
}

class GCTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ObjTest::EnsureObjectModel();
		GC::AddMarkerFunc(MarkTestRoots);
		Roots.Clear();
		GC::FullGC();
		Baseline = GC::CountObjects();
		DGCNode::OnDestroyCalls = 0;
	}
	void TearDown() override
	{
		Roots.Clear();
		GC::FullGC();
		EXPECT_EQ(GC::CountObjects(), Baseline);
	}

	int Baseline = 0;
};
IMPLEMENT_CLASS(DGCNode, false, true)
IMPLEMENT_POINTERS_START(DGCNode)
IMPLEMENT_POINTER(Next)
IMPLEMENT_POINTER(Other)
IMPLEMENT_POINTERS_END

using ObjTest::InObjectList;
using ObjTest::RunCommand;
using ObjTest::RunCycle;

TEST_F(GCTest, UnreachableObjectsAreFreedOverManyBoundedSteps)
{
	DGCNode *kept = new DGCNode;
	kept->Next = new DGCNode;
	Roots.Push(kept);
	for (int i = 0; i < 200; i++)
	{
		new DGCNode;
	}
	ASSERT_EQ(GC::CountObjects(), Baseline + 202);

	// With an empty allocation history every step has the minimum budget.
	int32_t count = GC::AllocHistoryCount;
	GC::AllocHistoryCount = 0;
	int steps = 0;
	while (GC::CountObjects() > Baseline + 2 && steps < 100000)
	{
		GC::Step();
		steps++;
	}
	GC::AllocHistoryCount = count;
	EXPECT_EQ(GC::CountObjects(), Baseline + 2);
	// 200 objects cannot go in one step: the sweep visits at most 40 per single step, and a
	// step's budget is used up long before 200 objects have been swept.
	EXPECT_GT(steps, 5);
	EXPECT_TRUE(InObjectList(kept));
	EXPECT_TRUE(InObjectList(kept->Next));
	EXPECT_FALSE(kept->IsDestroyed());
	EXPECT_EQ(DGCNode::OnDestroyCalls, 200);
}

TEST_F(GCTest, UnreachableObjectIsDestroyedThenKeptOneCycleThenFreed)
{
	DGCNode *lost = new DGCNode;
	RunCycle();
	EXPECT_EQ(DGCNode::OnDestroyCalls, 1);
	ASSERT_TRUE(InObjectList(lost));
	EXPECT_TRUE(lost->IsDestroyed());
	// The destroy phase left its colour alone: it is the white that becomes current next.
	RunCycle();
	EXPECT_TRUE(InObjectList(lost));
	RunCycle();
	EXPECT_FALSE(InObjectList(lost));
	EXPECT_EQ(DGCNode::OnDestroyCalls, 1);
}

TEST_F(GCTest, ObjectDestroyedWhilePropagatingSurvivesThatCycle)
{
	DGCNode *root = new DGCNode;
	DGCNode *victim = new DGCNode;
	root->Next = victim;
	Roots.Push(root);

	GC::StepOnce(); // roots marked
	ASSERT_EQ(GC::State, GC::GCS_Propagate);
	ASSERT_TRUE(GC::IsWhite(victim));
	root->Next = nullptr;
	victim->Destroy();
	EXPECT_TRUE(GC::IsGray(victim));
	do
	{
		GC::StepOnce();
	} while (GC::State != GC::GCS_Pause);
	EXPECT_TRUE(InObjectList(victim));

	RunCycle();
	EXPECT_FALSE(InObjectList(victim));
}

TEST_F(GCTest, MarkingClearsPointersToDestroyedObjects)
{
	DGCNode *root = new DGCNode;
	root->Next = new DGCNode;
	root->Other = root->Next;
	Roots.Push(root);
	root->Next->Destroy();
	RunCycle();
	EXPECT_EQ(root->Next, nullptr);
	EXPECT_EQ(root->Other, nullptr);
}

TEST_F(GCTest, FixedObjectsAreNeverFreed)
{
	DGCNode *fixed = new DGCNode;
	fixed->ObjectFlags |= OF_Fixed;
	for (int i = 0; i < 4; i++)
	{
		RunCycle();
	}
	EXPECT_TRUE(InObjectList(fixed));
	EXPECT_FALSE(fixed->IsDestroyed());
	fixed->Destroy();
	EXPECT_FALSE(fixed->ObjectFlags & OF_Fixed);
	GC::FullGC();
	EXPECT_FALSE(InObjectList(fixed));
}

TEST_F(GCTest, PinnedObjectsAndWhatTheyReachSurvive)
{
	DGCNode *pinned = new DGCNode;
	pinned->Next = new DGCNode;
	DGCNode *reached = pinned->Next;
	GC::PinObject(pinned);
	EXPECT_TRUE(pinned->ObjectFlags & OF_Pinned);
	ASSERT_NE(GC::SoftRoots, nullptr);
	EXPECT_TRUE(GC::SoftRoots->ObjectFlags & OF_Fixed);

	GC::FullGC();
	EXPECT_TRUE(InObjectList(pinned));
	EXPECT_TRUE(InObjectList(reached));
	EXPECT_EQ(DGCNode::OnDestroyCalls, 0);

	GC::UnpinObject(pinned);
	EXPECT_FALSE(pinned->ObjectFlags & OF_Pinned);
	EXPECT_EQ(GC::Root, pinned);
	GC::FullGC();
	EXPECT_FALSE(InObjectList(pinned));
	EXPECT_FALSE(InObjectList(reached));
	// The sentinel stays until it is deleted; it is a fixed object and counts in the list.
	GC::DeletePinSentinel();
	EXPECT_EQ(GC::SoftRoots, nullptr);
	Baseline = GC::CountObjects();
}

TEST_F(GCTest, WriteBarrierKeepsAWhiteObjectStoredIntoABlackOne)
{
	DGCNode *root = new DGCNode;
	Roots.Push(root);
	GC::StepOnce();
	while (GC::Gray != nullptr)
	{
		GC::StepOnce();
	}
	ASSERT_EQ(GC::State, GC::GCS_Propagate);
	ASSERT_TRUE(GC::IsBlack(root));

	DGCNode *late = new DGCNode;
	ASSERT_TRUE(GC::IsWhite(late));
	root->Next = late;
	GC::WriteBarrier(root, late);
	EXPECT_TRUE(GC::IsGray(late));
	// A second barrier on the same object must not push it twice.
	GC::WriteBarrier(root, late);
	do
	{
		GC::StepOnce();
	} while (GC::State != GC::GCS_Pause);
	EXPECT_TRUE(InObjectList(late));
	EXPECT_FALSE(late->IsDestroyed());
	RunCycle();
	EXPECT_EQ(root->Next, late);
	EXPECT_FALSE(late->IsDestroyed());
}

TEST_F(GCTest, WriteBarrierOutsidePropagationWhitensThePointingObject)
{
	DGCNode *obj = new DGCNode;
	DGCNode *other = new DGCNode;
	obj->ObjectFlags = (obj->ObjectFlags & ~OF_MarkBits) | OF_Black;
	GC::WriteBarrier(obj, other);
	EXPECT_EQ(obj->ObjectFlags & OF_MarkBits, GC::CurrentWhite & OF_WhiteBits);
}

TEST_F(GCTest, MarkerFunctionsAreRegisteredOnce)
{
	static int calls = 0;
	struct Local
	{
		static void Count() { calls++; }
	};
	GC::AddMarkerFunc(Local::Count);
	GC::AddMarkerFunc(Local::Count);
	calls = 0;
	GC::MarkRootSet();
	EXPECT_EQ(calls, 1);
	while (GC::State != GC::GCS_Pause)
	{
		GC::StepOnce();
	}
}

TEST_F(GCTest, FullCommandReturnsToBaselineAfterTenThousandObjects)
{
	for (int i = 0; i < 10000; i++)
	{
		DGCNode *n = new DGCNode;
		if (i & 1) n->Next = new DGCNode;
	}
	EXPECT_EQ(GC::CountObjects(), Baseline + 15000);
	EXPECT_EQ(RunCommand("gc full"), "");
	EXPECT_EQ(GC::CountObjects(), Baseline);
	EXPECT_EQ(GC::State, GC::GCS_Pause);
}

TEST_F(GCTest, FullCollectionFinishesACycleInProgress)
{
	DGCNode *root = new DGCNode;
	Roots.Push(root);
	new DGCNode;
	GC::StepOnce();
	GC::StepOnce();
	ASSERT_EQ(GC::State, GC::GCS_Propagate);
	GC::FullGC();
	EXPECT_EQ(GC::State, GC::GCS_Pause);
	EXPECT_EQ(GC::CountObjects(), Baseline + 1);
	EXPECT_TRUE(InObjectList(root));
}

TEST_F(GCTest, CommandUsageAndSettings)
{
	EXPECT_EQ(RunCommand("gc"), "Usage: gc stop|now|full|count|pause [size]|stepmul [size]\n");
	EXPECT_EQ(RunCommand("gc whatever"), "");

	int32_t pause = GC::Pause, stepmul = GC::StepMul;
	struct
	{
		const char *command;
		int32_t *setting;
		int32_t expected;
	} cases[] = {
	    {"gc pause 0", &GC::Pause, 1},         {"gc PAUSE 200", &GC::Pause, 200},
	    {"gc pause -5", &GC::Pause, 1},        {"gc stepmul 50", &GC::StepMul, 100},
	    {"gc StepMul 750", &GC::StepMul, 750},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(RunCommand(c.command), "") << c.command;
		EXPECT_EQ(*c.setting, c.expected) << c.command;
	}
	EXPECT_EQ(RunCommand("gc pause"), "Current GC pause is 1\n");
	EXPECT_EQ(RunCommand("gc stepmul"), "Current GC stepmul is 750\n");
	GC::Pause = pause;
	GC::StepMul = stepmul;

	std::string counted = std::to_string(GC::CountObjects()) + " active objects counted\n";
	EXPECT_EQ(RunCommand("gc count"), counted);
}

TEST_F(GCTest, StopKeepsNewCyclesFromStartingButFinishesTheRunningOne)
{
	uint64_t threshold = GC::Threshold;
	GC::StepOnce();
	ASSERT_EQ(GC::State, GC::GCS_Propagate);
	RunCommand("gc stop");
	EXPECT_EQ(GC::Threshold, UINT64_MAX - 2);
	for (int i = 0; i < 100000 && GC::State != GC::GCS_Pause; i++)
	{
		GC::UpdateAllocationHistory();
	}
	EXPECT_EQ(GC::State, GC::GCS_Pause);
	// The finished cycle set a new threshold; stop again and nothing starts.
	RunCommand("gc stop");
	for (int i = 0; i < 50; i++)
	{
		GC::UpdateAllocationHistory();
	}
	EXPECT_EQ(GC::State, GC::GCS_Pause);

	RunCommand("gc now");
	// The allocated total at the time of the command (give or take the command's own memory).
	EXPECT_NEAR(double(GC::Threshold), double(HeapBytesInUse.load()), 65536.0);
	uint64_t now = GC::Threshold;
	void *block = M_CheckedMalloc(1 << 20);
	GC::UpdateAllocationHistory();
	// A cycle started: it is running, or it was short enough to end and set a new threshold.
	EXPECT_TRUE(GC::State != GC::GCS_Pause || GC::Threshold != now);
	M_CheckedFree(block);
	GC::FullGC();
	GC::Threshold = threshold;
}

TEST_F(GCTest, StepBudgetFollowsTheAllocationRate)
{
	int32_t count = GC::AllocHistoryCount;
	uint64_t sum = GC::AllocHistorySum;
	GC::AllocHistoryCount = 0;
	GC::AllocHistorySum = 0;
	EXPECT_EQ(GC::StepBudget(), 640u);
	GC::AllocHistoryCount = 4;
	GC::AllocHistorySum = 4 * 100; // 100 x 600 = 60000: not above 64099
	EXPECT_EQ(GC::StepBudget(), 640u);
	GC::AllocHistorySum = 4 * 1000; // 600000 / 100
	EXPECT_EQ(GC::StepBudget(), 6000u);
	GC::AllocHistoryCount = count;
	GC::AllocHistorySum = sum;
}

TEST_F(GCTest, AllocationHistoryIsARingOf512)
{
	GC::FCycleStats saved = GC::CurrentStats;
	uint64_t threshold = GC::Threshold;
	GC::Threshold = UINT64_MAX - 2;
	for (int i = 0; i < 600; i++)
	{
		HeapBytesAllocated.store(10);
		GC::UpdateAllocationHistory();
	}
	EXPECT_EQ(GC::AllocHistoryCount, 512);
	EXPECT_EQ(GC::AllocHistorySum, 5120u);
	EXPECT_EQ(HeapBytesAllocated.load(), 0);
	GC::Threshold = threshold;
	GC::CurrentStats = saved;
}

TEST_F(GCTest, StatisticsPageText)
{
	FStat *page = FStat::Find("gc");
	ASSERT_NE(page, nullptr);

	int32_t count = GC::AllocHistoryCount;
	uint64_t sum = GC::AllocHistorySum, threshold = GC::Threshold;
	GC::FCycleStats prev = GC::PrevStats, cur = GC::CurrentStats;

	GC::PrevStats = GC::FCycleStats();
	GC::PrevStats.States[GC::GCS_Propagate] = {0.004, 2048, 2};
	GC::PrevStats.States[GC::GCS_Sweep] = {0.001, 1, 0};
	GC::PrevStats.States[GC::GCS_Destroy] = {0.0, 1025, 1};
	GC::CurrentStats = GC::FCycleStats();
	GC::AllocHistoryCount = 0;
	GC::AllocHistorySum = 0;
	GC::Threshold = UINT64_MAX - 2;

	std::string text = page->GetText().GetText();
	std::string expectPrev = "\x1cN[P     2K    2*2.00ms]\x1cK[S     1K    0*1.00ms]\x1c"
	                         "B[D     2K    1*0.00ms]";
	std::string expectCur = "\x1cN[P     0K    0*0.00ms]\x1cK[S     0K    0*0.00ms]\x1c"
	                        "B[D     0K    0*0.00ms]";
	ASSERT_EQ(text.substr(0, expectPrev.size() + 1), expectPrev + "\n");
	EXPECT_EQ(text.substr(expectPrev.size() + 1, expectCur.size() + 1), expectCur + "\n");
	std::string last = text.substr(expectPrev.size() + expectCur.size() + 2);
	// An empty history: no rate, the minimum budget of 640 bytes shown as 1K; the threshold
	// of "gc stop" is shown, not wrapped round to 0.
	EXPECT_EQ(last.substr(0, 39), "0.00ms [  Pause  ] Rate:  0K (  1K)  Al");
	EXPECT_NE(last.find("Thresh:18014398509481984K"), std::string::npos) << last;

	GC::AllocHistoryCount = 1;
	GC::AllocHistorySum = 100000;
	text = page->GetText().GetText();
	EXPECT_NE(text.find("Rate: 98K (586K)"), std::string::npos) << text;

	GC::AllocHistoryCount = count;
	GC::AllocHistorySum = sum;
	GC::Threshold = threshold;
	GC::PrevStats = prev;
	GC::CurrentStats = cur;
}

TEST_F(GCTest, StepKeepsStatisticsPerState)
{
	GC::FullGC();
	Roots.Push(new DGCNode);
	GC::Step(); // starts a cycle: the root set resets the current record
	EXPECT_GE(GC::CurrentStats.States[GC::GCS_Propagate].StepCount, 1);
	while (GC::State != GC::GCS_Pause)
	{
		GC::Step();
	}
	EXPECT_GT(GC::CurrentStats.States[GC::GCS_Sweep].Work, 0u);
	EXPECT_GE(GC::CurrentStats.States[GC::GCS_Sweep].StepCount, 1);
	EXPECT_GE(GC::LastStepTime, 0.0);
}
