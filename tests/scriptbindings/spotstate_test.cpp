// The special-spot lists: picks in turn with skipped turns, by distance, at random, and what a
// removed or destroyed spot does to the turn; the level's spot state made on demand and dropped
// with its level; and the natives as a script calls them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/scriptruntime/objects/collector.h"
#include "simulation/records/levellocals.h"
#include "nativecalls.h"
#include "enginestart.h"
#include "simulation/scriptbindings/spotstate.h"

namespace
{
	// Drives the spot lists first from C++ on a bare DSpotState, then through GetSpotState on a
	// level, and last from this script. The fixture compiles the script once for the suite, so its
	// classes are found by name in each test, while actors and states are made per test. In
	// Activate, each answer goes into text before the final AddSpot(null), so the results can
	// still be read after that call aborts.
	const char *const Script = R"(version "4.13"
class SpotOne : Actor {}
class SpotTwo : Actor {}
class SpotProbe : Actor
{
	String text;
	override void Activate(Actor other)
	{
		SpotState spots = level.GetSpotState(false);
		text = String.Format("%d", spots == null);
		spots = level.GetSpotState();
		spots.AddSpot(other);
		spots.AddSpot(other);
		Actor first = spots.GetNextInList('SpotOne', 0);
		text.AppendFormat(" %d %d", first == other, spots.GetRandomSpot('SpotOne', true) == null);
		spots.AddSpot(null);
	}
}
)";

	class SpotStateTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// The script names native classes and calls their functions, so the object model and
			// native structs are set up before it is compiled.
			ObjTest::EnsureObjectModel();
			nativecalls::EnsureNativeStructs();
			Engine.CompileScripts(Script);
		}
		static void TearDownTestSuite() { Engine.Stop(); }

		void TearDown() override
		{
			// Tests destroy some spots themselves, as the turn test does with b, so destroyed ones
			// are skipped here.
			for (AActor *a : Made)
				if (!a->IsDestroyed()) a->Destroy();
			if (State != nullptr && !State->IsDestroyed()) State->Destroy();
		}

		AActor *Spot(const char *cls, double x, double y)
		{
			auto *a = static_cast<AActor *>(PClassInfo::FindClass(cls)->CreateNew());
			a->pos = DVector3(x, y, 0);
			// Spots are made without a level to be linked into, so they are flagged as being in
			// neither the sector lists nor the blockmap.
			a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			Made.push_back(a);
			return a;
		}
		DSpotState *NewState()
		{
			// State keeps only the latest one; a test that makes a second must destroy the first
			// itself.
			State = static_cast<DSpotState *>(RUNTIME_CLASS(DSpotState)->CreateNew());
			return State;
		}

		static inline testsupport::FEngineStart Engine;
		std::vector<AActor *> Made;
		DSpotState *State = nullptr;
	};

	TEST_F(SpotStateTest, TurnsSkipWrapAndStepBackOverARemovedSpot)
	{
		DSpotState *state = NewState();
		PClassInfo *one = PClassInfo::FindClass("SpotOne");
		AActor *a = Spot("SpotOne", 0, 0), *b = Spot("SpotOne", 10, 0), *c = Spot("SpotOne", 20, 0);
		EXPECT_EQ(state->GetNextInList(one, 0), nullptr) << "an empty list, made by asking";
		ASSERT_EQ(state->SpotLists.Size(), 1u);
		EXPECT_EQ(state->FindSpotList(nullptr), nullptr);
		// The repeated a must not add a fourth entry, or the turns below would hand it out twice
		// in a round.
		for (AActor *s : {a, b, c, a})
			state->AddSpot(s);
		ASSERT_EQ(state->SpotLists.Size(), 1u);
		EXPECT_EQ(state->FindSpotList(one), &state->SpotLists[0]);
		EXPECT_EQ(state->SpotLists[0].Spots.Size(), 3u) << "a spot is listed once";

		EXPECT_EQ(state->GetNextInList(one, 2), nullptr);
		EXPECT_EQ(state->GetNextInList(one, 2), nullptr);
		EXPECT_EQ(state->GetNextInList(one, 2), a) << "the third call with two skips hands out";
		EXPECT_EQ(state->GetNextInList(one, 0), b);
		EXPECT_EQ(state->GetNextInList(one, 0), c);
		EXPECT_EQ(state->GetNextInList(one, 0), a) << "wraps after the last";
		// Only calls that hand out a spot count: a, b, c, a make 4, while the empty-list call and
		// the two skipped turns add nothing.
		EXPECT_EQ(state->SpotLists[0].NumCalls, 4u);

		// The turn stands on b; removing a (before it) keeps it on b.
		state->RemoveSpot(a);
		EXPECT_EQ(state->GetNextInList(one, 0), b);
		b->Destroy();
		EXPECT_EQ(state->GetNextInList(one, 0), c) << "a destroyed spot is passed over";
		EXPECT_EQ(state->GetNextInList(PClassInfo::FindClass("SpotTwo"), 0), nullptr);
	}

	TEST_F(SpotStateTest, DistanceAndRandomPicks)
	{
		DSpotState *state = NewState();
		PClassInfo *two = PClassInfo::FindClass("SpotTwo");
		AActor *near = Spot("SpotTwo", 10, 0), *far = Spot("SpotTwo", 300, 0);
		state->AddSpot(near);
		state->AddSpot(far);
		const double nan = std::numeric_limits<double>::quiet_NaN();
		// Repeated so that a pick that varies between calls still has to respect the range each
		// time; near is 10 away and far is 300.
		for (int i = 0; i < 8; i++)
		{
			EXPECT_EQ(state->GetSpotWithMinMaxDistance(two, 0, 0, 100, 0), far)
			    << "maximum 0: any beyond 100";
			EXPECT_EQ(state->GetSpotWithMinMaxDistance(two, 0, 0, 0, 50), near);
		}
		EXPECT_EQ(state->GetSpotWithMinMaxDistance(two, 0, 0, 400, 0), nullptr);
		// With a real x, the bounds 0 and 0 would admit both spots; a NaN distance fits no range.
		EXPECT_EQ(state->GetSpotWithMinMaxDistance(two, nan, 0, 0, 0), nullptr);
		EXPECT_EQ(state->GetRandomSpot(two, true), nullptr) << "spots of the class were handed out";

		DSpotState *fresh = NewState();
		fresh->AddSpot(near);
		fresh->AddSpot(far);
		AActor *pick = fresh->GetRandomSpot(two, true);
		EXPECT_TRUE(pick == near || pick == far);
		EXPECT_EQ(fresh->GetRandomSpot(two, true), nullptr) << "once: only while none was handed out";
		EXPECT_EQ(fresh->GetRandomSpot(two, false), nullptr) << "the flag does not change the answer";
		state->Destroy();
	}

	TEST_F(SpotStateTest, TheLevelMakesOneOnDemandAndDropsItWithTheLevel)
	{
		FLevelLocals level;
		EXPECT_EQ(GetSpotState(&level, false), nullptr);
		DSpotState *made = GetSpotState(&level, true);
		ASSERT_NE(made, nullptr);
		EXPECT_EQ(GetSpotState(&level, false), made);
		// No collector root reaches this level: the level's hold alone must keep the lists.
		GC::FullGC();
		EXPECT_EQ(GetSpotState(&level, false), made);
		EXPECT_FALSE(made->IsDestroyed());
		// Raising the count alone makes the level's state count as stale; the object itself still
		// exists and is destroyed by hand below.
		LevelsFreed++;
		EXPECT_EQ(GetSpotState(&level, false), nullptr) << "a freed level's spots are gone";
		made->Destroy();
	}

	TEST_F(SpotStateTest, ScriptsPickAndANullSpotAbortsByName)
	{
		FLevelLocals level;
		FLevelLocals *const before = CurrentLevel;
		// The script's level is this local one, so the old pointer is put back before it goes out
		// of scope.
		CurrentLevel = &level;
		auto *probe = static_cast<AActor *>(PClassInfo::FindClass("SpotProbe")->CreateNew());
		probe->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		Made.push_back(probe);
		AActor *spot = Spot("SpotOne", 5, 5);
		std::string aborted;
		ObjTest::FCapture capture;
		try
		{
			probe->CallActivate(spot);
		}
		catch (const CVMAbortException &err)
		{
			// The argument's name may be in the exception or in the captured output, so both are
			// searched. Without an abort the string stays empty and the check below fails.
			aborted = err.what() + capture.Take();
		}
		// In order: no state existed before one was asked for, the first turn gave the added spot,
		// and the random pick was null because that turn had already handed one out.
		EXPECT_EQ(
		    std::string(static_cast<FString *>(probe->GetScriptVariable(FName("text"), nullptr))->GetText()),
		    "1 1 1");
		EXPECT_NE(aborted.find("\"spot\""), std::string::npos) << aborted;
		if (auto *state = GetSpotState(&level, false)) state->Destroy();
		EXPECT_EQ(GetSpotState(&level, false), nullptr) << "a destroyed spot state is dropped";
		CurrentLevel = before;
	}
} // namespace
