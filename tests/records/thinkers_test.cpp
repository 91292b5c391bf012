// The thinker lists: linking by statnum, the order of a tic, destruction during a tic, clean-up,
// iteration, the collector's view, the profile command, the walks' memo of actor classes and the
// actor walks' remembered order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorclassmemo.h"
#include "simulation/records/levellocals.h"
#include "objtest_env.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace
{
	std::string Log;

	// A native thinker whose hooks write to Log and run an optional action on tick.
	class DLogThinker : public DThinker
	{
		DECLARE_CLASS(DLogThinker, DThinker)
	public:
		void Tick() override
		{
			Log += Tag;
			Log += ' ';
			if (OnTick) OnTick(this);
		}
		void PostBeginPlay() override
		{
			Log += "pbp:";
			Log += Tag;
			Log += ' ';
		}
		std::string Tag;
		std::function<void(DLogThinker *)> OnTick;
	};
	IMPLEMENT_CLASS(DLogThinker, false, false)

	class Thinkers : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			ObjTest::EnsureObjectModel();
			World_InstallService();
		}
		void SetUp() override { Log.clear(); }
		void TearDown() override
		{
			Level.Thinkers.DestroyAllThinkers(false);
			for (int stat : {STAT_TRAVELLING, STAT_STATIC})
			{
				Level.Thinkers.Thinkers[stat].DestroyAll();
				Level.Thinkers.FreshThinkers[stat].DestroyAll();
			}
			GC::FullGC();
		}

		DLogThinker *Make(const char *tag, int statnum = STAT_DEFAULT)
		{
			auto *t = static_cast<DLogThinker *>(Level.NewThinker(RUNTIME_CLASS(DLogThinker), statnum));
			t->Tag = tag;
			return t;
		}

		FLevelLocals Level;
	};

	TEST_F(Thinkers, AThinkerMadeDuringATicRunsAfterTheNormalListsWithPostBeginPlayFirst)
	{
		DLogThinker *scroller = Make("s", STAT_SCROLLER);
		Make("a");
		Level.Thinkers.RunThinkers(&Level);
		EXPECT_EQ(Log, "pbp:s s pbp:a a ");

		Log.clear();
		scroller->OnTick = [this](DLogThinker *self)
		{
			Make("new");
			self->OnTick = nullptr;
		};
		Make("b", STAT_SECTOREFFECT);
		Level.Thinkers.RunThinkers(&Level);
		// "new" is made at 100 while 32 ticks, yet runs after 101's fresh thinker too: the fresh
		// pass comes after every normal list.
		EXPECT_EQ(Log, "s a pbp:new new pbp:b b ");
		EXPECT_EQ(ThinkStats.ThinkerCount, 4);
		Log.clear();
		Level.Thinkers.RunThinkers(&Level);
		EXPECT_EQ(Log, "s a new b ");
	}

	TEST_F(Thinkers, StatnumsOutsideTheRangeMeanTheLastList)
	{
		const struct
		{
			int asked, got;
		} cases[] = {{-1, 127}, {200, 127}, {128, 127}, {50, 50}, {0, 0}, {127, 127}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.asked);
			DLogThinker *t = Make("t");
			t->ChangeStatNum(c.asked);
			EXPECT_EQ(Level.Thinkers.FirstThinker(c.got), t);
			t->Destroy();
		}
		DLogThinker *t = Make("t", 300);
		EXPECT_EQ(Level.Thinkers.FirstThinker(-5), t);
	}

	TEST_F(Thinkers, UnthinkingListsDropJustSpawnedExceptTheTravellingOne)
	{
		DLogThinker *stored = Make("stored", 10);
		DLogThinker *travelling = Make("travel", STAT_TRAVELLING);
		EXPECT_FALSE(stored->ObjectFlags & OF_JustSpawned);
		EXPECT_TRUE(travelling->ObjectFlags & OF_JustSpawned);
		Level.Thinkers.RunThinkers(&Level);
		EXPECT_EQ(Log, "");

		travelling->ChangeStatNum(STAT_DEFAULT);
		EXPECT_EQ(Level.Thinkers.FreshThinkers[STAT_DEFAULT].GetHead(), travelling);
		Level.Thinkers.RunThinkers(&Level);
		EXPECT_EQ(Log, "pbp:travel travel ");
		EXPECT_TRUE(travelling->ObjectFlags & OF_Spawned);
		EXPECT_EQ(Level.Thinkers.Thinkers[STAT_DEFAULT].GetHead(), travelling);
	}

	TEST_F(Thinkers, DestroyingOrMovingTheNextThinkerKeepsTheLoopGoing)
	{
		for (bool move : {false, true})
		{
			SCOPED_TRACE(move);
			Log.clear();
			DLogThinker *a = Make("a");
			DLogThinker *b = Make("b");
			Make("c");
			Level.Thinkers.RunThinkers(&Level);
			Log.clear();
			a->OnTick = [b, move](DLogThinker *)
			{
				if (move)
					b->ChangeStatNum(STAT_SCROLLER);
				else
					b->Destroy();
			};
			Level.Thinkers.RunThinkers(&Level);
			EXPECT_EQ(Log, "a c ");
			Level.Thinkers.DestroyAllThinkers(false);
		}
	}

	TEST_F(Thinkers, AThinkerThatDestroysItselfStopsNothing)
	{
		DLogThinker *a = Make("a");
		Make("b");
		a->OnTick = [](DLogThinker *self) { self->Destroy(); };
		Level.Thinkers.RunThinkers(&Level);
		EXPECT_EQ(Log, "pbp:a a pbp:b b ");
		Log.clear();
		Level.Thinkers.RunThinkers(&Level);
		EXPECT_EQ(Log, "b ");
	}

	TEST_F(Thinkers, ATickedThinkerInAFreshListIsAnError)
	{
		DLogThinker *t = Make("t");
		t->ObjectFlags &= ~OF_JustSpawned;
		try
		{
			Level.Thinkers.RunThinkers(&Level);
			FAIL() << "no error";
		}
		catch (const CRecoverableError &e)
		{
			EXPECT_STREQ(e.what(), "There is a thinker in the fresh list that has already ticked.\n");
		}
	}

	TEST_F(Thinkers, IteratorWalksNormalThenFreshThenStartsOver)
	{
		DLogThinker *old = Make("old", 50);
		Level.Thinkers.RunThinkers(&Level);
		DLogThinker *fresh = Make("fresh", 50);
		Make("other", 60);
		FThinkerIterator it(&Level, RUNTIME_CLASS(DLogThinker), 50);
		EXPECT_EQ(it.Next(), old);
		EXPECT_EQ(it.Next(), fresh);
		EXPECT_EQ(it.Next(), nullptr);
		EXPECT_EQ(it.Next(), old);

		// All thinking lists, never the stored ones; exact skips base-class thinkers.
		Make("stored", 3);
		DThinker *plain = Level.NewThinker(RUNTIME_CLASS(DThinker));
		FThinkerIterator all(&Level, RUNTIME_CLASS(DLogThinker));
		int count = 0;
		while (DThinker *t = all.Next())
		{
			count++;
			EXPECT_NE(static_cast<DLogThinker *>(t)->Tag, "stored");
		}
		EXPECT_EQ(count, 3);
		FThinkerIterator exact(&Level, RUNTIME_CLASS(DThinker));
		EXPECT_EQ(exact.Next(true), plain);
		EXPECT_EQ(exact.Next(true), nullptr);
		FThinkerIterator none(&Level, nullptr);
		EXPECT_EQ(none.Next(), nullptr);
	}

	TEST_F(Thinkers, LevelEndKeepsTravellersAndStaticThinkers)
	{
		DLogThinker *travel = Make("t", STAT_TRAVELLING);
		DLogThinker *keep = Make("s", STAT_STATIC);
		DLogThinker *gone = Make("g");
		Level.Thinkers.DestroyAllThinkers(true);
		EXPECT_FALSE(travel->IsDestroyed());
		EXPECT_FALSE(keep->IsDestroyed());
		EXPECT_FALSE(ObjTest::InObjectList(gone));
		EXPECT_TRUE(Level.Thinkers.FreshThinkers[STAT_DEFAULT].IsEmpty());
		// Linked thinkers are reachable through their lists alone.
		GC::FullGC();
		EXPECT_TRUE(ObjTest::InObjectList(travel));
		EXPECT_EQ(Level.Thinkers.FirstThinker(STAT_STATIC), keep);
	}

	TEST_F(Thinkers, ErrorsWhileDestroyingAreReportedAndTheListStillEmpties)
	{
		class DFailingThinker : public DThinker
		{
		public:
			void OnDestroy() override { I_Error("no"); }
		};
		FThinkerList list;
		DThinker *plain = Level.NewThinker(RUNTIME_CLASS(DThinker));
		plain->Unlink();
		list.AddTail(plain);
		ObjTest::FCapture capture;
		EXPECT_FALSE(list.DestroyAll());
		EXPECT_TRUE(list.IsEmpty());

		// A failing one is deleted at once; the error is reported and the result says so.
		auto *mem = DObject::operator new(sizeof(DFailingThinker));
		auto *failing = new (mem) DFailingThinker;
		list.AddTail(failing);
		EXPECT_TRUE(list.DestroyAll());
		EXPECT_NE(capture.Take().find("Error in DestroyThinkers: no\n"), std::string::npos);
		EXPECT_FALSE(ObjTest::InObjectList(failing));
	}

	TEST_F(Thinkers, AThrowingInitLeavesTheThinkerDestroyedForTheCollector)
	{
		DThinker *made = nullptr;
		EXPECT_THROW(Level.NewThinker(RUNTIME_CLASS(DLogThinker), STAT_DEFAULT,
		                              [&](DThinker *t)
		                              {
			                              made = t;
			                              I_Error("broken");
		                              }),
		             CRecoverableError);
		ASSERT_NE(made, nullptr);
		EXPECT_TRUE(made->IsDestroyed());
		EXPECT_FALSE(made->IsLinked());
		EXPECT_TRUE(ObjTest::InObjectList(made));
		EXPECT_EQ(Level.Thinkers.FirstThinker(STAT_DEFAULT), nullptr);
		GC::FullGC();
		EXPECT_FALSE(ObjTest::InObjectList(made));
	}

	TEST_F(Thinkers, TheWorldServiceAnswersWithTheThinkerClass)
	{
		EXPECT_EQ(WorldService->ThinkerClass(), RUNTIME_CLASS(DThinker));
		DThinker *t = Make("t");
		EXPECT_TRUE(WorldService->IsThinkerLinked(t));
		t->Unlink();
		EXPECT_FALSE(WorldService->IsThinkerLinked(t));
		t->Destroy();
	}

	TEST_F(Thinkers, TheScriptChangeStatNumRefusesTheVisualThinkerList)
	{
		DLogThinker *t = Make("t");
		DThinker_ChangeStatNum(t, STAT_VISUALTHINKER);
		EXPECT_EQ(Level.Thinkers.FirstThinker(STAT_DEFAULT), t);
		DThinker_ChangeStatNum(t, 50);
		EXPECT_EQ(Level.Thinkers.FirstThinker(50), t);
	}

	TEST_F(Thinkers, ProfileThinkersPrintsItsUsageAndOneTicOfRows)
	{
		std::string usage = ObjTest::RunCommand("profilethinkers");
		EXPECT_EQ(usage.substr(0, 100), "Usage: profilethinkers [+|-][t|a|#|c] [limit]\n"
		                                "       profilethinkers [1..8] [limit]\n\nSorting modes:\n");
		EXPECT_NE(usage.find("\034Kc +c 1  \034-actor class, ascending\n"), std::string::npos);
		EXPECT_NE(usage.find("\034K  -t 8  \034-total time, descending\n"), std::string::npos);

		for (int i = 0; i < 3; i++)
			Make("x");
		Level.NewThinker(RUNTIME_CLASS(DThinker));
		ObjTest::RunCommand("profilethinkers -t 1");
		EXPECT_EQ(ThinkStats.ProfileMode, 8);
		EXPECT_EQ(ThinkStats.ProfileLimit, 1);
		ObjTest::FCapture capture;
		Level.Thinkers.RunThinkers(&Level);
		std::string table = capture.Take();
		EXPECT_EQ(table.find("\034KTotal, ms   Averg, ms   Calls   Actor class\n"), 0u) << table;
		// One row, total column in K, the others in J.
		EXPECT_NE(table.find("\034K"), std::string::npos);
		size_t rows = 0;
		for (size_t p = table.find("\034J"); p != std::string::npos; p = table.find("\034J", p + 1))
			rows++;
		EXPECT_EQ(rows, 3u) << table;
		EXPECT_EQ(ThinkStats.ProfileMode, 0);
		capture.Take();
		Level.Thinkers.RunThinkers(&Level);
		EXPECT_EQ(capture.Take(), "");
		EXPECT_EQ(ParseThinkerProfileMode("+c"), 1);
		EXPECT_EQ(ParseThinkerProfileMode("-#"), 4);
		EXPECT_EQ(ParseThinkerProfileMode("a"), 5);
		EXPECT_EQ(ParseThinkerProfileMode("3"), 3);
	}
	// The memo answers as the ancestry test does, for actors, other thinkers and a thinker's own
	// subclass, whatever the classes were asked in between.
	TEST_F(Thinkers, TheActorClassMemoAnswersAsTheAncestryTest)
	{
		DThinker *plain = Level.NewThinker(RUNTIME_CLASS(DThinker));
		DThinker *logged = Make("a");
		auto *actor = static_cast<AActor *>(Level.NewThinker(RUNTIME_CLASS(AActor)));
		actor->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		FActorClassMemo memo;
		for (int round = 0; round < 3; round++)
		{
			EXPECT_FALSE(memo.IsActor(plain));
			EXPECT_TRUE(memo.IsActor(actor));
			EXPECT_FALSE(memo.IsActor(logged));
			// Another question to each class, which takes the place of its own remembered answer.
			EXPECT_TRUE(actor->IsKindOf(RUNTIME_CLASS(DThinker)));
			EXPECT_FALSE(logged->IsKindOf(RUNTIME_CLASS(AActor)));
		}
	}
	// The tags an actor walk hands out (the thinkers tagged "x" left out), and those of a plain
	// walk of the same lists, which the remembered order must always match.
	std::string ActorWalk(FThinkerLists &lists, int first,
	                      const std::function<void(DLogThinker *)> &visit = nullptr)
	{
		std::string tags;
		lists.ForEachActorFrom(
		    first, [](const DThinker *t) { return static_cast<const DLogThinker *>(t)->Tag != "x"; },
		    [&](DThinker *t)
		    {
			    auto *logged = static_cast<DLogThinker *>(t);
			    tags += logged->Tag + ' ';
			    if (visit) visit(logged);
		    },
		    [](const DThinker *) {});
		return tags;
	}
	std::string PlainWalk(FThinkerLists &lists, int first)
	{
		std::string tags;
		lists.ForEachFrom(first,
		                  [&](DThinker *t)
		                  {
			                  auto *logged = static_cast<DLogThinker *>(t);
			                  if (logged->Tag != "x") tags += logged->Tag + ' ';
		                  });
		return tags;
	}

	// Each change of the lists between two walks: the walk after it meets what the lists hold
	// then, not the order it remembered, from either statnum it starts at.
	TEST_F(Thinkers, AnActorWalkAfterAChangeOfTheListsMeetsWhatTheyHold)
	{
		const std::pair<const char *, std::function<void(std::vector<DLogThinker *> &)>> changes[] = {
		    {"a thinker made", [this](std::vector<DLogThinker *> &) { Make("n", STAT_SCROLLER); }},
		    {"a thinker destroyed", [](std::vector<DLogThinker *> &made) { made[1]->Destroy(); }},
		    {"a statnum changed",
		     [](std::vector<DLogThinker *> &made) { made[0]->ChangeStatNum(STAT_DECAL); }},
		    {"a thinker moved to the end",
		     [](std::vector<DLogThinker *> &made) { made[2]->ChangeStatNum(STAT_DEFAULT); }},
		    {"every thinker gone",
		     [this](std::vector<DLogThinker *> &) { Level.Thinkers.DestroyAllThinkers(false); }},
		};
		for (const auto &[name, change] : changes)
		{
			Level.Thinkers.DestroyAllThinkers(false);
			std::vector<DLogThinker *> made = {Make("a", STAT_DECAL), Make("b"), Make("c", STAT_SCROLLER),
			                                   Make("x"), Make("d")};
			// Ticked once, so that the fresh lists are empty and the lists stand still.
			Level.Thinkers.RunThinkers(&Level);
			for (int first : {0, int(STAT_FIRST_THINKING)})
			{
				EXPECT_EQ(ActorWalk(Level.Thinkers, first), PlainWalk(Level.Thinkers, first)) << name;
				EXPECT_EQ(ActorWalk(Level.Thinkers, first), PlainWalk(Level.Thinkers, first)) << name;
			}
			change(made);
			for (int first : {int(STAT_FIRST_THINKING), 0})
				EXPECT_EQ(ActorWalk(Level.Thinkers, first), PlainWalk(Level.Thinkers, first)) << name;
		}
	}

	// A visit that makes and destroys other thinkers while the walk reads its remembered order:
	// the rest of the walk meets the lists as they stand, as a walk of the links does.
	TEST_F(Thinkers, AnActorWalkWhoseVisitChangesTheListsGoesOnThroughThem)
	{
		DLogThinker *a = Make("a");
		Make("b");
		DLogThinker *c = Make("c");
		Make("d", STAT_SCROLLER);
		Level.Thinkers.RunThinkers(&Level);
		EXPECT_EQ(ActorWalk(Level.Thinkers, 0), "d a b c ");
		EXPECT_EQ(ActorWalk(Level.Thinkers, 0,
		                    [&](DLogThinker *visited)
		                    {
			                    if (visited != a) return;
			                    c->Destroy();
			                    Make("e");
			                    Make("x");
		                    }),
		          "d a b e ");
		EXPECT_EQ(ActorWalk(Level.Thinkers, STAT_FIRST_THINKING), "d a b e ");
		EXPECT_EQ(ActorWalk(Level.Thinkers, STAT_FIRST_THINKING),
		          PlainWalk(Level.Thinkers, STAT_FIRST_THINKING));
	}
} // namespace
